// Tool palettes: layout in both forms, enable states (the clipboard one against the
// platform's clipboard), clicks sent to the palette windows, the command pop-up menu.
#include "shell_fixture.h"
#include "../../views/copybuf.h"
#include <stdio.h>
#include <string.h>

namespace {

class PaletteTest : public ShellTest {};

const PalEntry *Entry(int p, int id)
{
    PalLayout *l = CmdGetPaletteLayout(p);
    for (int i = 0; i < l->count; i++)
        if (l->entries[i].id == id)
            return &l->entries[i];
    return nullptr;
}

TEST_F(PaletteTest, HorizontalFormPlacesButtonsGapsAndAnchoredViewButtons)
{
    StartShell({0, 0, 0});
    const PalEntry *first = Entry(2, 74), *undo = Entry(2, 0), *cut = Entry(2, 2);
    ASSERT_TRUE(first && undo && cut);
    EXPECT_EQ(first->x, 4);
    EXPECT_EQ(first->y, 2);
    EXPECT_EQ(undo->x, 28);
    EXPECT_EQ(cut->x, 4 + 4 * 24 + 8); // after the gap
    EXPECT_TRUE(Entry(2, 75)->separator);
    // the five view buttons hang on the right edge, 4 pixels from it
    const PalEntry *v = Entry(2, 49);
    ASSERT_TRUE(v && v->anchored);
    EXPECT_EQ(v->xr, -(5 * 24) - 4);
    RECT r;
    int p;
    ASSERT_TRUE(CmdGetButtonRect(53, &p, &r));
    RECT client;
    GetClientRect(CmdGetPaletteWnd(2), &client);
    EXPECT_EQ(client.right - r.right, 4);
    // the vertical palette holds the paint tools in rows of ToolCmdVRow
    EXPECT_EQ(Entry(3, 15)->x, 4);
    EXPECT_EQ(Entry(3, 87)->x, 4);          // fifth button starts row two
    EXPECT_EQ(Entry(3, 87)->y, 2 + 24);
    // commands of the format bar's types are not placed without a type
    EXPECT_EQ(Entry(1, 44), nullptr);
}

TEST_F(PaletteTest, VerticalFormWrapsAndGapsStartRowsFourPixelsLower)
{
    StartShell({0, 1, 0});
    EXPECT_EQ(CmdGetPaletteLayout(2)->count, 0);
    const PalEntry *allUndo = Entry(3, 74), *cut = Entry(3, 2);
    ASSERT_TRUE(allUndo && cut);
    EXPECT_EQ(allUndo->y, 2);
    EXPECT_EQ(cut->x, 4);
    EXPECT_EQ(cut->y, 2 + 24 + 4); // one full row of four, then the gap
    // 15 select commands: rows of 4 -> the gap after 86 completes the fourth row
    const PalEntry *eraser = Entry(3, 15);
    EXPECT_EQ(eraser->y, cut->y + 4 * 24 + 4);
    int w, h;
    EXPECT_TRUE(CmdGetPaletteExtent(3, 0, &w, &h));
    EXPECT_EQ(w, 4 + 4 * 24 + 4);
    EXPECT_FALSE(CmdGetPaletteExtent(2, 0, &w, &h));
    EXPECT_EQ(w, 0);
}

TEST_F(PaletteTest, ButtonsWithoutADocumentAreDisabledPasteFollowsTheClipboard)
{
    StartShell({0, 0, 1});
    EXPECT_EQ(CmdComputeState(20, CmdStateUp), CmdStateUp);
    EXPECT_EQ(CmdComputeState(0, CmdStateUp), CmdStateDisabled); // no undo history
    EXPECT_EQ(CmdComputeState(2, CmdStateUp), CmdStateDisabled); // no floating selection
    ASSERT_TRUE(OpenClipboard(AppMainWindow()));
    EmptyClipboard();
    CloseClipboard();
    // The program's own copy buffer (a file in the shared temporary folder) also makes Paste
    // possible; a copy left there by another test of this session must not count here.
    char copyFile[MAX_PATH + 32];
    CopyBufPath(copyFile, sizeof copyFile, COPYBUF_PICTURE);
    DeleteFileA(copyFile);
    EXPECT_EQ(CmdComputeState(4, CmdStateUp), CmdStateDisabled);
    BMIF *pic = RasCreateClearBMIFStruct(1, 24, 4, 4);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, RasGetBMIFSize(pic));
    memcpy(GlobalLock(g), pic, RasGetBMIFSize(pic));
    GlobalUnlock(g);
    RasFree(pic);
    ASSERT_TRUE(OpenClipboard(AppMainWindow()));
    EmptyClipboard();
    SetClipboardData(CF_DIB, g);
    CloseClipboard();
    EXPECT_EQ(CmdComputeState(4, CmdStateUp), CmdStateUp);
    OpenClipboard(AppMainWindow());
    EmptyClipboard();
    CloseClipboard();
}

TEST_F(PaletteTest, ClickSentToThePaletteSelectsAToolAndIgnoresDisabledOnes)
{
    StartShell({0, 0, 1});
    ASSERT_EQ(CmdClick(20), 1);
    EXPECT_EQ(CmdGetCurrent(), 20);
    EXPECT_EQ(CmdClick(21), 1);
    EXPECT_EQ(CmdGetCurrent(), 21);
    EXPECT_EQ(CmdClick(0), 1); // Undo: disabled, nothing happens
    EXPECT_EQ(CmdGetCurrent(), 21);
    EXPECT_EQ(CmdRunCount(0), 0);
    EXPECT_EQ(CmdClick(44), 0); // not on any palette
}

TEST_F(PaletteTest, ClickingWithoutADocumentChangesNothing)
{
    StartShell({0, 0, 0});
    CmdClick(20);
    EXPECT_EQ(CmdGetCurrent(), CMD_PAN);
}

TEST_F(PaletteTest, PressDraggedOffTheButtonRunsNothing)
{
    StartShell({0, 0, 1});
    int p;
    RECT r;
    ASSERT_TRUE(CmdGetButtonRect(20, &p, &r));
    HWND pal = CmdGetPaletteWnd(p);
    SendMessageA(pal, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 3, r.top + 3));
    EXPECT_EQ(CmdGetRecord(20)->state, CmdStatePressed);
    SendMessageA(pal, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.left - 40, r.top + 3));
    SendMessageA(pal, WM_LBUTTONUP, 0, MAKELPARAM(r.left - 40, r.top + 3));
    EXPECT_EQ(CmdGetCurrent(), CMD_PAN);
    EXPECT_NE(CmdGetRecord(20)->state, CmdStatePressed);
}

TEST_F(PaletteTest, PopupMenuHoldsTheGroupsAndTheViewActionsRunThemselves)
{
    StartShell({0, 0, 1});
    HMENU m = CmdBuildPopupMenu();
    ASSERT_EQ(GetMenuItemCount(m), 10); // eight groups, a separator, Cancel
    char text[128];
    GetMenuStringA(m, 3, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Paint");
    GetMenuStringA(m, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Undo / Redo");
    HMENU paint = GetSubMenu(m, 3);
    EXPECT_EQ(GetMenuItemID(paint, 0), 16u); // Eraser (15) + 1
    HMENU view = GetSubMenu(m, 7);
    int n = GetMenuItemCount(view);
    EXPECT_EQ(GetMenuItemID(view, n - 2), 109u);
    GetMenuStringA(view, n - 2, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "ZoomIn  Ctrl + 'W'");
    DestroyMenu(m);
    // a command that now owns the view action's key is not what the item runs
    KeyEntry *k = CmdKeyTable();
    k[20].flags = KEYF_CTRL;
    k[20].key = 'W';
    EXPECT_EQ(CmdRunPopupChoice(109), 1);
    EXPECT_EQ(CmdGetCurrent(), CMD_PAN);
    EXPECT_EQ(CmdRunPopupChoice(21), 1); // Pen + 1
    EXPECT_EQ(CmdGetCurrent(), 20);
    EXPECT_EQ(CmdRunPopupChoice(0), 0);  // Cancel
}

TEST_F(PaletteTest, PaletteWindowsAndButtonRectanglesMatchTheLayout)
{
    StartShell({0, 0, 0});
    for (int p = 0; p < 4; p++) {
        HWND w = CmdGetPaletteWnd(p);
        ASSERT_NE(w, nullptr);
        char cls[64];
        GetClassNameA(w, cls, sizeof cls);
        EXPECT_STREQ(cls, "SkcToolClass");
        EXPECT_EQ(GetParent(w), AppMainWindow());
    }
    RECT pen;
    ASSERT_TRUE(ButtonScreenRect(20, &pen));
    EXPECT_EQ(pen.right - pen.left, 24);
    POINT centre = {(pen.left + pen.right) / 2, (pen.top + pen.bottom) / 2};
    EXPECT_EQ(WindowFromPoint(centre), CmdGetPaletteWnd(3));
    // the format combo is a real child of the format bar
    EXPECT_NE(GetDlgItem(CmdGetPaletteWnd(1), 40100), nullptr);
}


// Real X input: the pointer grabs an edge of the vertical palette (below its buttons) and
// drags it; the outline's width gives the new number of columns.
TEST_F(PaletteTest, DraggingAnEdgeOfTheVerticalPaletteSetsItsColumns)
{
    StartShell({0, 0, 0});
    ASSERT_EQ(AppIni.ToolCmdVRow, 4);
    HWND pal = CmdGetPaletteWnd(3);
    RECT w;
    GetWindowRect(pal, &w);
    int y = w.bottom - 15; // below the last row of buttons
    ASSERT_GT(y, w.top + CmdGetPaletteLayout(3)->height);
    struct Case {
        bool left;     // grab the left edge (else the right one)
        int width;     // width of the outline at release
        int columns;   // (width - 3) / 24
    } cases[] = {
        {false, 3 * 24 + 3 + 10, 3}, // right edge pulled in
        {true, 2 * 24 + 3 + 10, 2},  // left edge pushed in
        {false, 5 * 24 + 3 + 10, 5}, // right edge pulled out
    };
    for (const Case &c : cases) {
        GetWindowRect(pal, &w);
        int from = c.left ? w.left + 3 : w.right - 3;
        int dx = c.left ? (w.right - w.left) - c.width : c.width - (w.right - w.left);
        int to = from + dx;
        char step[4][64];
        snprintf(step[0], sizeof step[0], "mousemove %d %d mousedown 1", from, y);
        snprintf(step[1], sizeof step[1], "mousemove %d %d", (from + to) / 2, y);
        snprintf(step[2], sizeof step[2], "mousemove %d %d", to, y);
        snprintf(step[3], sizeof step[3], "mouseup 1");
        for (const char *s : step)
            ASSERT_TRUE(XdoTool(s)) << "xdotool did not run: " << s;
        PumpFor(300);
        EXPECT_EQ(AppIni.ToolCmdVRow, c.columns) << c.width;
        // the palette is laid out again in that many columns
        int pw, ph;
        ASSERT_TRUE(CmdGetPaletteExtent(3, 0, &pw, &ph));
        EXPECT_EQ(pw, 4 + c.columns * 24 + 4);
        GetWindowRect(pal, &w);
        EXPECT_EQ(w.right - w.left, pw);
        const PalLayout *l = CmdGetPaletteLayout(3);
        EXPECT_EQ(l->entries[0].x, 4);
        EXPECT_EQ(l->entries[c.columns - 1].x, 4 + (c.columns - 1) * 24);
        EXPECT_EQ(l->entries[c.columns].x, 4); // wraps after c.columns buttons
        EXPECT_EQ(GetCapture(), nullptr);
    }
    XdoTool("mousemove 5 5");
}

TEST_F(PaletteTest, EdgeDragThatLosesTheCaptureChangesNothing)
{
    StartShell({0, 0, 0});
    HWND pal = CmdGetPaletteWnd(3);
    RECT c;
    GetClientRect(pal, &c);
    POINT at = {c.right - 3, c.bottom - 15};
    ClientToScreen(pal, &at);
    SetCursorPos(at.x, at.y);
    SendMessageA(pal, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.right - 3, c.bottom - 15));
    EXPECT_EQ(GetCapture(), pal);
    SetCapture(AppMainWindow()); // another window takes the mouse
    ReleaseCapture();
    // the pointer moves on and a button goes up over the palette: no drag is running
    SetCursorPos(at.x + 60, at.y);
    SendMessageA(pal, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.right + 57, c.bottom - 15));
    SendMessageA(pal, WM_LBUTTONUP, 0, MAKELPARAM(c.right - 3, c.bottom - 15));
    EXPECT_EQ(AppIni.ToolCmdVRow, 4);
    SetCursorPos(5, 5);
}

} // namespace
