// The fill tool, the colour pickers, the text tool and its font dialog on edit views inside
// the shell's main window. What a tool commits is compared byte for byte with what the
// drawing engine draws for the same input, and one undo must give the picture back.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "shell_fixture.h"
#include "testutil.h"
#include "../../history/hist.h"
#include "../../views/views.h"
#include "../../views/view_tools.h"
#include "../draw_fill.h"
#include "../draw_frame.h"
#include "../tool_ptext.h"

namespace {

std::vector<BYTE> Pixels(const TileImage *t)
{
    BMIF *d = TileImageToDib(t);
    std::vector<BYTE> v((BYTE *)d, (BYTE *)d + RasGetBMIFSize(d));
    RasFree(d);
    return v;
}

// A w x h picture: white, a black rectangle outline (2..w-3, 2..h-3), a black circle of
// radius r round (cx, cy) and a red square at (4, 4) to (9, 9).
BMIF *Picture(int w, int h, int cx, int cy, int r)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    int stride = ((w * 3 + 3) / 4) * 4;
    BYTE *bits = (BYTE *)b + b->biSize;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            BYTE *p = bits + (size_t)(h - 1 - y) * stride + x * 3;
            int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            bool black = ((x == 2 || x == w - 3) && y >= 2 && y <= h - 3) ||
                         ((y == 2 || y == h - 3) && x >= 2 && x <= w - 3) ||
                         (d2 >= (r - 1) * (r - 1) && d2 <= r * r);
            bool red = x >= 4 && x <= 9 && y >= 4 && y <= 9;
            p[0] = black || red ? 0 : 255, p[1] = black || red ? 0 : 255, p[2] = black ? 0 : 255;
        }
    return b;
}

BMIF *Solid(int w, int h, COLORREF c)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    int stride = ((w * 3 + 3) / 4) * 4;
    BYTE *bits = (BYTE *)b + b->biSize;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            BYTE *p = bits + (size_t)y * stride + x * 3;
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    return b;
}

// Puts the pointer on frame pixel (x, y) of the view.
void PointAt(ViewRecord *v, int x, int y)
{
    int ox = 0, oy = 0;
    KomaRecord *k = DocGetFrame(v->document, v->frame);
    if (k && ViewShowsBefore(v))
        ox = k->x, oy = k->y;
    int cx, cy;
    ViewToClient(v, &cx, &cy, ViewFromImage(v, x + ox - v->scrollX), ViewFromImage(v, y + oy - v->scrollY));
    POINT p = {cx + ViewFromImage(v, 1) / 2, cy + ViewFromImage(v, 1) / 2};
    ClientToScreen(v->window, &p);
    SetCursorPos(p.x, p.y);
    PumpFor(30);
}

class PaintTools : public ShellTest {
protected:
    void Start(int japanese)
    {
        ShellOptions o;
        o.japanese = japanese;
        StartShell(o);
        HistBrushCacheInit();
        HistSetUndoMax(50);
        PenPointsInit();
        AppIni.flags &= ~INIF_viewWithBefore;
    }
    void TearDown() override
    {
        if (CmdGetCurrent() == 27)
            ToolTextDeselect();
        DocCloseAll(AppMainWindow());
        HistBrushCacheFree();
        PenPointsFree();
        ShellTest::TearDown();
    }
    // A document of the picture with a view of its frame; the view.
    ViewRecord *Open(BMIF *picture)
    {
        EXPECT_TRUE(DocAddSlot());
        int doc = DocCount() - 1;
        EXPECT_TRUE(DocAddFrame(doc, picture, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
        RasFree(picture);
        DocFitCanvas(doc);
        HWND w = ViewCreate(AppViewArea(), doc, 0);
        EXPECT_NE(w, nullptr);
        PumpFor(100);
        return ViewFromWindow(w);
    }
};

// ---------------------------------------------------------------------------
// Fill
// ---------------------------------------------------------------------------

// Both buttons: the primary fills the clicked colour's region, the secondary the region
// bounded by the background colour (inside the black circle with black as background).
// The frame equals the engine's fill of the same seed, and one undo gives the picture back.
TEST_F(PaintTools, FillCommitsWhatTheEngineFillsAndOneUndoRestores)
{
    Start(0);
    struct Case { int x, y, button; COLORREF fore, back; } cases[] = {
        {20, 20, 1, RGB(0, 160, 0), RGB(255, 255, 255)},
        {60, 40, 0, RGB(30, 60, 200), RGB(0, 0, 0)},
        {5, 5, 1, RGB(250, 250, 0), RGB(255, 255, 255)}, // the red square
    };
    for (const Case &c : cases) {
        ViewRecord *v = Open(Picture(100, 80, 60, 40, 15));
        KomaRecord *k = DocGetFrame(v->document, 0);
        std::vector<BYTE> before = Pixels(k->image);
        TileImage *expected = TileImageClone(k->image);
        AttrSetForeColor(c.fore);
        AttrSetBackColor(c.back);
        ASSERT_EQ(AttrGetForeColor(), c.fore) << "the attribute bar keeps the colours";
        int x0, y0, x1, y1;
        ASSERT_TRUE(FillFlood(expected, c.x, c.y, c.fore, c.back, c.button ? FILL_NO_BORDER : c.back,
                              IniGetBrushType(), IniGetBrushHatch(), IniGetFillWidth(), IniGetFillSD(), nullptr, &x0,
                              &y0, &x1, &y1, 0, nullptr));
        PointAt(v, c.x, c.y);
        EXPECT_EQ(ToolFillUp(v->window, c.x, c.y, c.button), 1);
        k = DocGetFrame(v->document, 0);
        EXPECT_TRUE(Pixels(k->image) == Pixels(expected)) << c.x << "," << c.y;
        EXPECT_FALSE(Pixels(k->image) == before);
        TileImageFree(expected);
        ASSERT_TRUE(HistCanUndo(v->document, 0));
        ASSERT_EQ(UndoRunStep(0), 1);
        EXPECT_TRUE(Pixels(DocGetFrame(v->document, 0)->image) == before);
        EXPECT_FALSE(HistCanUndo(v->document, 0));
        DocCloseAll(AppMainWindow());
    }
}

// A click outside the frame picture, or released with the pointer outside the view,
// changes nothing and records nothing.
TEST_F(PaintTools, FillOutsideDoesNothing)
{
    Start(0);
    ViewRecord *v = Open(Picture(60, 40, 30, 20, 8));
    std::vector<BYTE> before = Pixels(DocGetFrame(0, 0)->image);
    PointAt(v, 10, 10);
    for (POINT p : {POINT{-1, 5}, POINT{60, 5}, POINT{5, 40}})
        EXPECT_EQ(ToolFillUp(v->window, p.x, p.y, 1), 1);
    SetCursorPos(0, 0);
    EXPECT_EQ(ToolFillUp(v->window, 20, 20, 1), 1);
    EXPECT_TRUE(Pixels(DocGetFrame(0, 0)->image) == before);
    EXPECT_FALSE(HistCanUndo(0, 0));
}

// ---------------------------------------------------------------------------
// Pickers
// ---------------------------------------------------------------------------

static COLORREF g_picked = (COLORREF)-2;
static void Picked(COLORREF c) { g_picked = c; }

// The pickers read the pixel under the pointer: Spoid into the setter it is given, the
// secondary button into the background colour; the tip shows the colour of the pixel.
TEST_F(PaintTools, PickersTakeThePixelUnderThePointer)
{
    Start(1);
    ViewRecord *v = Open(Picture(60, 40, 30, 20, 8));
    EXPECT_EQ(SpoidPickColour(v, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(SpoidPickColour(v, 2, 10), RGB(0, 0, 0));
    EXPECT_EQ(SpoidPickColour(v, 20, 10), RGB(255, 255, 255));
    PointAt(v, 6, 7);
    EXPECT_EQ(SpoidApply(v->window, 0, 0, Picked), 1);
    EXPECT_EQ(g_picked, RGB(255, 0, 0));
    EXPECT_EQ(ToolSpoidUp(v->window, 6, 7, 0), 1);
    EXPECT_EQ(AttrGetBackColor(), RGB(255, 0, 0));
    EXPECT_EQ(ToolSpoidSelect(), 1);
    ToolSpoidHover(v->window, 6, 7, 1);
    EXPECT_STREQ(PopupHelpText(), "RGB(255, 0, 0)");
    PointAt(v, 2, 7);
    ToolSpoidHover(v->window, 2, 7, 1);
    EXPECT_STREQ(PopupHelpText(), "RGB(0, 0, 0)");
    EXPECT_EQ(ToolSpoidDeselect(), 1);
}

// Spoid2 records the transparent colour for undo only when it changes it.
TEST_F(PaintTools, TransparentPickerRecordsAChangeOnly)
{
    Start(0);
    ViewRecord *v = Open(Picture(60, 40, 30, 20, 8));
    KomaRecord *k = DocGetFrame(0, 0);
    k->flags |= KOMA_TRANSPARENT;
    k->keyColor = RGB(255, 0, 0);
    PointAt(v, 6, 6);
    EXPECT_EQ(ToolSpoid2Up(v->window, 6, 6, 1), 1);
    EXPECT_FALSE(HistCanUndo(0, 0)) << "already that colour";
    PointAt(v, 20, 10);
    EXPECT_EQ(ToolSpoid2Up(v->window, 20, 10, 1), 1);
    EXPECT_TRUE(HistCanUndo(0, 0));
}

// Beside the frame picture (x = its width, y = its height) the colour comes from the
// picture the view shows, never from the pixel just outside the frame.
TEST_F(PaintTools, PickerBesideTheFrameReadsTheShownPicture)
{
    Start(0);
    PixHubInitialize(1, nullptr, nullptr);
    int type = -1;
    for (int i = 0; i < RasFileTypeCnt() && type < 0; i++)
        if (DocTypeShowsBefore(i))
            type = i;
    ASSERT_GE(type, 0) << "a type that shows earlier frames";
    AppIni.flags |= INIF_viewWithBefore;
    ASSERT_TRUE(DocAddSlot());
    BMIF *back = Solid(60, 40, RGB(0, 0, 255)), *front = Solid(20, 10, RGB(255, 0, 0));
    ASSERT_TRUE(DocAddFrame(0, back, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
    ASSERT_TRUE(DocAddFrame(0, front, nullptr, 10, 5, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
    RasFree(back), RasFree(front);
    DocFitCanvas(0);
    DocGet(0)->saveType = type;
    HWND w = ViewCreate(AppViewArea(), 0, 1);
    ASSERT_NE(w, nullptr);
    UpdateWindow(w);
    PumpFor(200);
    ViewRecord *v = ViewFromWindow(w);
    ASSERT_TRUE(ViewShowsBefore(v));
    ASSERT_NE(ViewGetShownImage(0, 1), nullptr) << "the composite is built by the paint";
    EXPECT_EQ(SpoidPickColour(v, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(SpoidPickColour(v, 20, 3), RGB(0, 0, 255));
    EXPECT_EQ(SpoidPickColour(v, 3, 10), RGB(0, 0, 255));
    EXPECT_EQ(SpoidPickColour(v, -1, 0), RGB(0, 0, 255));
    EXPECT_EQ(SpoidPickColour(v, 200, 0), (COLORREF)-1) << "beyond the canvas too";
    AppIni.flags &= ~INIF_viewWithBefore;
    PixHubEpilogue();
}

// ---------------------------------------------------------------------------
// Text tool
// ---------------------------------------------------------------------------

void SetText(const char *text)
{
    SetDlgItemTextA(FontChangeDlgWindow(), 1157, text);
    PumpFor(20);
}

// Puts a box down at (x, y) with a click.
void Place(ViewRecord *v, int x, int y, int button = 1)
{
    ASSERT_EQ(ToolTextDown(v->window, x, y, button), 1);
    ASSERT_EQ(ToolTextUp(v->window, x, y, button), 1);
}

// The stamped text is the engine's text at the same place with the same settings (shadow
// and extrusion styles, a turned text, Japanese text), recorded as one undo step; undo
// gives the picture back.
TEST_F(PaintTools, TextCommitsWhatTheEngineDrawsAndOneUndoRestores)
{
    Start(1);
    struct Case { int style, dx, dy, angle, button; const char *text; } cases[] = {
        {1, 3, 2, 0, 1, "Ab\x95\x5c"}, // Ab表
        {2, 12, 9, 300, 0, "Wy"},
        {1, -6, 14, 0, 1, "q"},
    };
    for (const Case &c : cases) {
        ViewRecord *v = Open(Solid(120, 90, RGB(255, 255, 255)));
        int doc = v->document;
        AttrSetForeColor(RGB(200, 0, 0));
        AttrSetBackColor(RGB(0, 0, 160));
        lstrcpyA(AppIni.EditFontName, "DejaVu Sans");
        AppIni.EditFontHeight = 20, AppIni.EditFontWidth = 8, AppIni.EditFontWeight = 700;
        AppIni.EditFontStyle = c.style, AppIni.EditFontStyleOffX = c.dx, AppIni.EditFontStyleOffY = c.dy;
        AppIni.FontAngle = c.angle;
        CmdSetCurrentRaw(27);
        ASSERT_EQ(ToolTextSelect(), 1);
        ASSERT_NE(FontChangeDlgWindow(), nullptr);
        Place(v, 20, 30, c.button);
        EXPECT_TRUE(TextIsPlaced());
        SetText(c.text);
        EXPECT_STREQ(TextBuffer(), c.text);
        EXPECT_EQ(TextPreviewText(), TextBuffer()) << "the placed text is previewed";
        KomaRecord *k = DocGetFrame(doc, 0);
        std::vector<BYTE> before = Pixels(k->image);
        TileImage *expected = TileImageClone(k->image);
        COLORREF text = c.button ? RGB(200, 0, 0) : RGB(0, 0, 160), second = c.button ? RGB(0, 0, 160) : RGB(200, 0, 0);
        DrawImageText(expected, nullptr, 20, 30, c.text, 1.0, 1.0, 8, 20, 700, 0, c.angle, "DejaVu Sans",
                      IniGetCopyType(), text, second, c.style, c.dx, c.dy);
        ASSERT_EQ(ToolTextDeselect(), 1);
        CmdSetCurrentRaw(CMD_PAN);
        EXPECT_EQ(FontChangeDlgWindow(), nullptr);
        EXPECT_EQ(TextBuffer(), nullptr) << "the buffer goes with the dialog";
        k = DocGetFrame(doc, 0);
        EXPECT_TRUE(Pixels(k->image) == Pixels(expected)) << c.text;
        EXPECT_FALSE(Pixels(k->image) == before);
        TileImageFree(expected);
        ViewActivateRecord(v);
        ASSERT_EQ(UndoRunStep(0), 1);
        EXPECT_TRUE(Pixels(DocGetFrame(doc, 0)->image) == before) << c.text;
        EXPECT_FALSE(HistCanUndo(doc, 0));
        DocCloseAll(AppMainWindow());
    }
    AppIni.FontAngle = 0;
}

// An empty box stamps nothing when the user presses elsewhere; a new box starts there.
// A press inside a placed box drags it (keeping the press's offset) without stamping.
TEST_F(PaintTools, EmptyBoxStampsNothingAndAPlacedBoxDrags)
{
    Start(0);
    ViewRecord *v = Open(Solid(120, 70, RGB(255, 255, 255)));
    CmdSetCurrentRaw(27);
    ToolTextSelect();
    std::vector<BYTE> before = Pixels(DocGetFrame(0, 0)->image);
    Place(v, 10, 10);
    Place(v, 60, 40);
    EXPECT_FALSE(HistCanUndo(0, 0));
    int x, y;
    TextGetPosition(&x, &y);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 40);
    SetText("Hi");
    ASSERT_TRUE(TextHitTest(v, 62, 42));
    ASSERT_EQ(ToolTextDown(v->window, 62, 42, 1), 1);
    ASSERT_EQ(ToolTextMove(v->window, 72, 47, 1), 1);
    ASSERT_EQ(ToolTextUp(v->window, 72, 47, 1), 1);
    TextGetPosition(&x, &y);
    EXPECT_EQ(x, 70);
    EXPECT_EQ(y, 45);
    EXPECT_TRUE(TextIsPlaced());
    EXPECT_TRUE(Pixels(DocGetFrame(0, 0)->image) == before) << "nothing stamped by the drag";
    EXPECT_STREQ(TextBuffer(), "Hi");
}

// A text placed in one document is stamped into its own frame as soon as a dialog setting
// changes while a view of another document is current; the text box is empty afterwards.
TEST_F(PaintTools, SettingChangeWithAnotherDocumentCurrentStampsTheText)
{
    Start(0);
    ViewRecord *a = Open(Solid(80, 50, RGB(255, 255, 255)));
    ViewRecord *b = Open(Solid(80, 50, RGB(255, 255, 255)));
    ViewActivateRecord(a);
    CmdSetCurrentRaw(27);
    ToolTextSelect();
    Place(a, 5, 5);
    SetText("x");
    ViewActivateRecord(b);
    PumpFor(50);
    HWND dialog = FontChangeDlgWindow();
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1018, BN_CLICKED), (LPARAM)GetDlgItem(dialog, 1018));
    EXPECT_TRUE(HistCanUndo(a->document, 0));
    EXPECT_FALSE(HistCanUndo(b->document, 0));
    EXPECT_FALSE(TextIsPlaced());
    char text[16] = "?";
    GetDlgItemTextA(dialog, 1157, text, sizeof text);
    EXPECT_STREQ(text, "");
    AppIni.flags &= ~INIF_EditFontItalic;
}

// The buffer can be replaced while a text is previewed: the preview lets go of the old
// block first and never holds a freed one; the text survives the growth.
TEST_F(PaintTools, GrowingTheBufferTurnsThePreviewOffFirst)
{
    Start(0);
    ViewRecord *v = Open(Solid(80, 50, RGB(255, 255, 255)));
    CmdSetCurrentRaw(27);
    ToolTextSelect();
    Place(v, 5, 5);
    SetText("abc");
    const char *old = TextBuffer();
    ASSERT_EQ(TextPreviewText(), old);
    ASSERT_EQ(TextGrowBuffer(TextBufferSize() + 4096), 1);
    EXPECT_NE(TextBuffer(), old);
    EXPECT_TRUE(TextPreviewText() == nullptr || TextPreviewText() == TextBuffer());
    EXPECT_STREQ(TextBuffer(), "abc");
}

// ---------------------------------------------------------------------------
// Font list and dialog
// ---------------------------------------------------------------------------

static int g_enumCalls;
// Faces in no order, some differing only in case; the last one fills the whole face field
// of its LOGFONT with no terminator, and more bytes follow it.
static int FakeFonts(HDC dc, FONTENUMPROCA callback, LPARAM data)
{
    (void)dc;
    g_enumCalls++;
    struct { LOGFONTA lf; char after[16]; } f;
    const char *faces[] = {"Zeta", "alpha", "Beta", "ALPHA", "beta", "Mid"};
    for (const char *face : faces) {
        memset(&f, 0, sizeof f);
        lstrcpyA(f.lf.lfFaceName, face);
        TEXTMETRICA tm = {};
        if (!callback(&f.lf, &tm, face[0] == 'Z' ? 4 : 0, data))
            return 0;
    }
    memset(&f, 'Q', sizeof f);
    memcpy(f.lf.lfFaceName, "LongFaceNameThatFillsAllBytes32", 31);
    f.lf.lfFaceName[31] = 'X';
    TEXTMETRICA tm = {};
    callback(&f.lf, &tm, 4, data);
    return 1;
}
static int NoFonts(HDC, FONTENUMPROCA, LPARAM)
{
    g_enumCalls++;
    return 1;
}

// One enumeration, sorted with case ignored, each name once; the face of a full LOGFONT
// field is kept to 31 bytes and its terminator; no face at all ends too.
TEST_F(PaintTools, FontListIsEnumeratedOnceSortedWithoutDuplicates)
{
    Start(0);
    FontListFree();
    g_enumCalls = 0;
    ASSERT_EQ(FontListBuild(NoFonts), 0);
    EXPECT_EQ(g_enumCalls, 1);
    g_enumCalls = 0;
    ASSERT_EQ(FontListBuild(FakeFonts), 5);
    EXPECT_EQ(g_enumCalls, 1);
    std::vector<std::string> names;
    for (int i = 0; i < FontListCount(); i++)
        names.push_back(FontListAt(i)->face);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "LongFaceNameThatFillsAllBytes32", "Mid", "Zeta"}));
    EXPECT_EQ(FontListAt(4)->type, 4);
    ASSERT_EQ(FontListBuild(FakeFonts), 5) << "built once";
    EXPECT_EQ(g_enumCalls, 1);
    // the long face chosen in the dialog is the setting, whole and terminated
    AppIni.EditFontName[0] = 0;
    CmdSetCurrentRaw(27);
    ToolTextSelect();
    HWND dialog = FontChangeDlgWindow();
    ASSERT_NE(dialog, nullptr);
    HWND combo = GetDlgItem(dialog, 1014);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 5);
    SendMessageA(combo, CB_SETCURSEL, 2, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1014, CBN_SELCHANGE), (LPARAM)combo);
    EXPECT_STREQ(AppIni.EditFontName, "LongFaceNameThatFillsAllBytes32");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1106))) << "TrueType";
    SendMessageA(combo, CB_SETCURSEL, 3, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1014, CBN_SELCHANGE), (LPARAM)combo);
    EXPECT_STREQ(AppIni.EditFontName, "Mid");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1106))) << "no rotation for other faces";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1139)));
    ToolTextDeselect();
    CmdSetCurrentRaw(CMD_PAN);
    FontListFree();
}

int BarPos(HWND dialog, int id)
{
    int pos = 0;
    GetScrollParam(GetDlgItem(dialog, id), SB_CTL, &pos, nullptr, nullptr, nullptr);
    return pos;
}

void MoveBar(HWND dialog, int id, int pos)
{
    SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos), (LPARAM)GetDlgItem(dialog, id));
}

// The synchronised size bar scales both sizes from the last ones set one by one; a typed
// height beyond the range is clamped in the edit and the bar. In both languages, with a
// shot of the dialog for a person to look at.
TEST_F(PaintTools, FontDialogBarsAndEditsInBothLanguages)
{
    for (int japanese = 0; japanese < 2; japanese++) {
        Start(japanese);
        AppIni.EditFontHeight = 30, AppIni.EditFontWidth = 6;
        CmdSetCurrentRaw(27);
        ToolTextSelect();
        HWND d = FontChangeDlgWindow();
        ASSERT_NE(d, nullptr);
        char title[64] = "";
        GetWindowTextA(d, title, sizeof title);
        EXPECT_STREQ(title, japanese ? "\x83\x74\x83\x48\x83\x93\x83\x67\x82\xcc\x90\xdd\x92\xe8" : "Set font type");
        MoveBar(d, 1100, 10);
        MoveBar(d, 1101, 20);
        EXPECT_EQ(BarPos(d, 1103), 20);
        MoveBar(d, 1103, 40);
        EXPECT_EQ(AppIni.EditFontHeight, 20);
        EXPECT_EQ(AppIni.EditFontWidth, 40);
        MoveBar(d, 1103, 20);
        EXPECT_EQ(AppIni.EditFontHeight, 10);
        EXPECT_EQ(AppIni.EditFontWidth, 20);
        // shadow offsets about their centre 250
        MoveBar(d, 1102, 250 + 4);
        MoveBar(d, 1104, 250 - 2);
        MoveBar(d, 1105, 250 + 8);
        EXPECT_EQ(AppIni.EditFontStyleOffX, 8);
        EXPECT_EQ(AppIni.EditFontStyleOffY, -4);
        SetDlgItemTextA(d, 1015, "2000");
        PumpFor(20);
        char text[16] = "";
        GetDlgItemTextA(d, 1015, text, sizeof text);
        EXPECT_STREQ(text, "1000");
        EXPECT_EQ(BarPos(d, 1100), 1000);
        EXPECT_EQ(AppIni.EditFontHeight, 1000);
        SaveWindowShot(d, japanese ? "fontdlg_ja" : "fontdlg_en");
        ToolTextDeselect();
        CmdSetCurrentRaw(CMD_PAN);
        TearDown();
    }
}

// The close box leaves Text for the command before it (Pen when that was Text itself);
// the dialog opens again where it was last moved.
TEST_F(PaintTools, CloseBoxSwitchesToThePreviousCommandAndPlaceIsKept)
{
    Start(0);
    Open(Solid(40, 30, RGB(255, 255, 255))); // (the tools need a document)
    CmdRedrawAllButtons();
    PumpFor(50);
    ASSERT_TRUE(CmdClick(27));
    PumpFor(50);
    ASSERT_EQ(CmdGetCurrent(), 27);
    HWND d = FontChangeDlgWindow();
    ASSERT_NE(d, nullptr);
    SetWindowPos(d, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PumpFor(30);
    SendMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpFor(50);
    EXPECT_EQ(FontChangeDlgWindow(), nullptr);
    EXPECT_NE(CmdGetCurrent(), 27);
    ASSERT_TRUE(CmdClick(27));
    PumpFor(50);
    d = FontChangeDlgWindow();
    ASSERT_NE(d, nullptr);
    RECT r;
    GetWindowRect(d, &r);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 200);
    CmdSetPrevious(27);
    SendMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpFor(50);
    EXPECT_EQ(CmdGetCurrent(), 20) << "Pen";
}

} // namespace
