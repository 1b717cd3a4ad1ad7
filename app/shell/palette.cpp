/*
 * The four tool palettes: button layout, enable states, drawing, the click protocol on
 * real mouse input, the option panels of the current command, the column drag of the
 * vertical palette and the command pop-up menu. The format bar's save-type list is the
 * one control item.
 */
#include "shell.h"
#include "services.h"
#include <stdio.h>
#include <string.h>

// Each record holds the placed entries, the x and y where the next one goes, the extents from
// Recount and the window that shows it. ClearLayout resets a record but keeps its window.
static PalLayout g_pal[4];          // layout records, one per palette
static HFONT g_font;                // palette font
static int g_created;               // palette windows created (the n-th becomes palette n)
static int g_formatBarWidth = 10000; // width the format bar was laid out for
static unsigned g_panelBits;        // option panels shown
static HWND g_panelParent;          // palette that holds them

// Mouse state of one palette. dragLeft, dragFrom, dragRect and drawn matter during an edge drag;
// dragRect and drawn must agree with the screen, since the outline is erased by drawing it again.
typedef struct PalTrack {
    int hot;        // hot or pressed command, -1 none, 1000+ edge codes
    int pressing;   // a button is held down
    int dragging;   // edge drag of palette 3 runs
    int dragLeft;   // the drag moves the left edge
    POINT dragFrom; // screen point of the press
    RECT dragRect;  // outline drawn last (screen)
    int drawn;      // the outline is on the screen
} PalTrack;
static PalTrack g_track[4] = {{-1}, {-1}, {-1}, {-1}};

#define EDGE_CODE 1000

PalLayout *CmdGetPaletteLayout(int p) { return p >= 0 && p < 4 ? &g_pal[p] : nullptr; }
int CmdPaletteWindowCount(void) { return g_created; }
void CmdResetPaletteWindowCount(void) { g_created = 0; }
HFONT CmdGetPaletteFont(void) { return g_font; }

void CmdCreatePaletteFont(void)
{
    if (g_font)
        return;
    LOGFONTA lf;
    // one face that carries both scripts, so a language switch needs no new font
    UiMakeLogFont(&lf, 0, -12, FW_NORMAL, 0, 0, "MS UI Gothic");
    g_font = CreateFontIndirectA(&lf);
}

void CmdDeletePaletteFont(void)
{
    if (g_font)
        DeleteObject(g_font);
    g_font = nullptr;
}

void CmdSetPaletteWnd(HWND w, int p)
{
    if (p >= 0 && p < 4)
        g_pal[p].window = w;
}
HWND CmdGetPaletteWnd(int p) { return p >= 0 && p < 4 ? g_pal[p].window : nullptr; }

// Works out the extent over the entries. An anchored entry's x is a distance back from the right
// edge, so it can't be used for the width; the widths of such entries are added up instead, with 4
// more pixels: five of 24 add 124.
static void Recount(PalLayout *l)
{
    l->width = l->height = 0;
    int anchoredW = 0;
    for (int i = 0; i < l->count; i++) {
        const CmdRecord *r = CmdGetRecord(l->entries[i].id);
        if (l->entries[i].anchored) {
            anchoredW += r->width;
            if (l->entries[i].y + r->height > l->height)
                l->height = l->entries[i].y + r->height;
            continue;
        }
        if (l->entries[i].x + r->width > l->width)
            l->width = l->entries[i].x + r->width;
        if (l->entries[i].y + r->height > l->height)
            l->height = l->entries[i].y + r->height;
    }
    if (anchoredW)
        l->width += anchoredW + 4;
    l->maxW = l->width;
    l->maxH = l->height;
}

static int Columns(void)
{
    int c = AppIni.ToolCmdVRow;
    return c < 1 ? 1 : c;
}

static void Place(int p, int id, int x, int y, int anchored)
{
    PalLayout *l = &g_pal[p];
    CmdRecord *r = CmdGetRecord(id);
    PalEntry *e = &l->entries[l->count];
    memset(e, 0, sizeof *e);
    e->id = id;
    e->x = x;
    e->y = y;
    if (anchored) {
        e->anchored = 1;
        e->xr = x;
    }
    // The first placement owns the command: its record points at this palette and slot until
    // ClearLayout releases it, and later placements leave it alone. The slot is taken before count
    // goes up.
    if (r->palette < 0) {
        r->palette = p;
        r->slot = l->count;
    }
    l->count++;
    Recount(l);
}

// Places a command at the layout's current position and moves that position on. An unknown
// command, one with no size, or a full palette is ignored.
void CmdPaletteAdd(int p, int id, int grows)
{
    PalLayout *l = CmdGetPaletteLayout(p);
    CmdRecord *r = CmdGetRecord(id);
    if (!l || !r || r->width <= 0 || r->height <= 0 || l->count >= PAL_MAX_ENTRIES)
        return;
    if (p == 3) {
        int cols = Columns();
        Place(p, id, l->x, l->y, 0);
        l->slot++;
        // Palette 3 is a grid. With 2 columns, the entry that brings slot to 2 completes the row,
        // so x goes back to 4 and y moves down by the button height.
        if (l->slot % cols == 0) {
            l->x = 4;
            l->y += r->height;
        } else {
            l->x += r->width;
        }
        return;
    }
    // Keeps 8 pixels free at the right: at a bar width of 300 the limit is 292, so a 24 pixel
    // button at x 270 would end at 294 and starts a new row instead. The count test keeps the
    // first button from being wrapped.
    if (p == 1 && l->count > 0 && l->x + r->width > g_formatBarWidth - 8) {
        l->x = 4;
        l->y += r->height + 2;
    }
    Place(p, id, l->x, l->y, 0);
    l->slot++;
    l->x += r->width;
}

// Leaves a space after the last entry and marks that entry as followed by a separator, which
// PaintPalette draws. A gap in an empty palette does nothing, and one after a single entry leaves
// space without the mark.
void CmdPaletteAddGap(int p)
{
    PalLayout *l = CmdGetPaletteLayout(p);
    if (!l || l->count == 0)
        return;
    if (l->count >= 2)
        l->entries[l->count - 1].separator = 1;
    if (p != 3) {
        l->x += 8;
        return;
    }
    int cols = Columns();
    const CmdRecord *last = CmdGetRecord(l->entries[l->count - 1].id);
    // A row that was cut short is filled up by count, so that the next row starts on a multiple of
    // cols: with 4 columns, slot 6 becomes 8 and y moves by a button height plus 4. After a full
    // row CmdPaletteAdd has already moved y down, so just the 4 are added.
    if (l->slot % cols != 0) {
        l->slot += cols - l->slot % cols;
        l->y += last->height + 4;
    } else {
        l->y += 4;
    }
    l->x = 4;
}

void CmdPaletteAddOrGap(int id)
{
    if (id < 0)
        CmdPaletteAddGap(1);
    else
        CmdPaletteAdd(1, id, 0);
}

// Empties a palette's layout for a new one that starts at 4, 2. Records owned by this palette are
// released so that Place can assign them again; those owned by another palette are left alone.
static void ClearLayout(int p)
{
    HWND w = g_pal[p].window;
    for (int i = 0; i < g_pal[p].count; i++) {
        CmdRecord *r = CmdGetRecord(g_pal[p].entries[i].id);
        if (r && r->palette == p)
            r->palette = r->slot = -1;
    }
    memset(&g_pal[p], 0, sizeof g_pal[p]);
    g_pal[p].window = w;
    g_pal[p].x = 4;
    g_pal[p].y = 2;
}

void CmdLayoutFormatBar(void)
{
    ClearLayout(1);
    CmdPaletteAdd(1, 54, 0);
}

int CmdOnFormatBar(int id)
{
    for (int i = 0; i < g_pal[1].count; i++)
        if (g_pal[1].entries[i].id == id)
            return 1;
    return 0;
}

void CmdLayoutPalettes(int vertical)
{
    // The four are cleared before anything is placed: a command can move between palettes when the
    // orientation changes, and Place assigns a record only while it has no owner.
    for (int p = 0; p < 4; p++)
        ClearLayout(p);
    static const int file[] = {76, 77, 78, 79, 80, -1, 81, -1, 82, 83, -1, 104, 105, 106, 107};
    for (int id : file)
        id < 0 ? CmdPaletteAddGap(0) : CmdPaletteAdd(0, id, 0);
    CmdLayoutFormatCommands(CmdGetFileType());
    if (!vertical) {
        static const int main[] = {74, 0, 1, 75, -1, 2, 3, 4, 88, 5, 6, 7, 8, 9, 10, 12, 11, 13, 14, 86};
        for (int id : main)
            id < 0 ? CmdPaletteAddGap(2) : CmdPaletteAdd(2, id, 0);
        static const int views[] = {49, 50, 51, 52, 53};
        int sum = 0;
        for (int id : views)
            sum += CmdGetRecord(id)->width;
        // The view buttons hang on the right edge. With five of 24 pixels, sum is 120 and x starts
        // at -124; the last one sits at -28 and ends 4 pixels before the edge.
        int x = -sum - 4;
        for (int id : views) {
            const CmdRecord *r = CmdGetRecord(id);
            if (r->width <= 0)
                continue;
            Place(2, id, x, 2, 1);
            x += r->width;
        }
        static const int vert[] = {15, 16, 17, 18, 87, 19, 20, 21, 22, 23, 24, 25, 26, 27, -1, 31,
                                   32, 84, 85, 89, 33, 34, 35, 36, 37, 38, 90, 91, 39, 40};
        for (int id : vert)
            id < 0 ? CmdPaletteAddGap(3) : CmdPaletteAdd(3, id, 0);
    } else {
        static const int vert[] = {74, 75, 0, 1, -1, 2, 3, 4, 88, 5, 6, 7, 8, 9, 10, 12, 11, 13,
                                   14, 86, -1, 15, 16, 17, 18, 87, 19, 20, 21, 22, 23, 24, 25, 26,
                                   27, -1, 31, 32, 84, 85, 89, 33, 34, 35, 36, 37, 38, -1, 90, 91,
                                   39, 40, -1, 49, 50, 51, 52, 53};
        for (int id : vert)
            id < 0 ? CmdPaletteAddGap(3) : CmdPaletteAdd(3, id, 0);
    }
}

// Gives the size a palette needs, or returns 0 with both sizes 0 when it has no entries. A new
// width for palette 1 can move its rows, so it is laid out again first; an unchanged width skips
// that.
int CmdGetPaletteExtent(int p, int windowWidth, int *w, int *h)
{
    PalLayout *l = CmdGetPaletteLayout(p);
    *w = *h = 0;
    if (!l)
        return 0;
    if (p == 1 && windowWidth > 0 && windowWidth != g_formatBarWidth) {
        g_formatBarWidth = windowWidth;
        CmdLayoutFormatCommands(CmdGetFileType());
    }
    if (l->count == 0)
        return 0;
    *w = l->width + 4 + (p == 2 ? 12 : 0);
    *h = l->height + 2;
    return 1;
}

// Returns the state asked for, unless one of the command's conditions isn't met, which gives
// disabled.
int CmdComputeState(int id, int state)
{
    const CmdRecord *r = CmdGetRecord(id);
    if (!r)
        return state;
    uint32_t c = r->condition;
    if ((c & CMDB_DOC) && DocCount() == 0)
        return CmdStateDisabled;
    if ((c & CMDB_SEL) && !SelHasFloating())
        return CmdStateDisabled;
    if ((c & CMDB_CLIP) && !CopyBufCanPaste())
        return CmdStateDisabled;
    int doc = ViewCurrentDoc(), frame = ViewCurrentFrame();
    if ((c & CMDB_UNDO) && !HistCanUndo(doc, frame))
        return CmdStateDisabled;
    if ((c & CMDB_REDO) && !HistCanRedo(doc, frame))
        return CmdStateDisabled;
    // The PREV, NEXT and UNVIEWED conditions are asked of the last view in the list; with no view
    // open they are passed over.
    if (ViewCount() > 0) {
        HWND v = ViewWindowAt(ViewCount() - 1);
        if ((c & CMDB_PREV) && !KomaHasPrev(v))
            return CmdStateDisabled;
        if ((c & CMDB_NEXT) && !KomaHasNext(v))
            return CmdStateDisabled;
        if ((c & CMDB_UNVIEWED) && !KomaHasUnviewed(v))
            return CmdStateDisabled;
    }
    return state;
}

// Where the entry of a command is drawn (anchored entries follow the right edge).
static int EntryRect(int id, int *palette, RECT *rc)
{
    const CmdRecord *r = CmdGetRecord(id);
    if (!r || r->palette < 0 || r->palette > 3)
        return 0;
    PalLayout *l = &g_pal[r->palette];
    if (r->slot < 0 || r->slot >= l->count || l->entries[r->slot].id != id)
        return 0;
    PalEntry *e = &l->entries[r->slot];
    // Recomputed on each call, so the button follows a resized window: with a client width of 500
    // and xr of -124, x is 376.
    if (e->anchored && l->window) {
        RECT client;
        GetClientRect(l->window, &client);
        e->x = client.right + e->xr;
    }
    *palette = r->palette;
    SetRect(rc, e->x, e->y, e->x + r->width, e->y + r->height);
    return 1;
}

int CmdGetButtonRect(int id, int *palette, RECT *r) { return EntryRect(id, palette, r); }

int CmdFindButton(int id, int *palette, int *slot)
{
    for (int p = 0; p < 4; p++)
        for (int i = 0; i < g_pal[p].count; i++)
            if (g_pal[p].entries[i].id == id) {
                *palette = p;
                *slot = i;
                return 1;
            }
    return 0;
}

// Records the new state even when there is no dc or the command isn't placed, so that
// CmdDrawIfChanged can compare with it later. Control items are left out before that.
void CmdDrawButton(HDC dc, int id, int state)
{
    CmdRecord *r = CmdGetRecord(id);
    if (!r || (r->flags & CMDF_CONTROL))
        return;
    r->prevState = r->state;
    r->state = state;
    int p;
    RECT rc;
    if (!dc || !EntryRect(id, &p, &rc))
        return;
    // The current command looks checked too, unless disabled; a command with a single image group
    // falls back to its normal images.
    int checkedLook = ((r->flags & CMDF_TOGGLE) && (r->flags & CMDF_CHECKED)) ||
                      (id == CmdGetCurrent() && state != CmdStateDisabled);
    const int32_t *e = (checkedLook && r->imageGroups > 1) ? r->checked : r->normal;
    int k = state == CmdStatePressed ? 0 : state == CmdStateHot ? 1 : state == CmdStateDisabled ? 3 : 2;
    const BMIF *image = ImgListGetImage(CmdImageList(), e[k], nullptr, nullptr);
    CmdDrawButtonBmif(dc, image, rc.left, rc.top, r->width, r->height);
}

// Compares with the last two states, so a change is drawn twice before it settles: going from up
// to disabled, the first call draws because state differs, the second because prevState is still
// up, and the third does nothing.
void CmdDrawIfChanged(HDC dc, int id, int state)
{
    const CmdRecord *r = CmdGetRecord(id);
    if (r && (state != r->state || state != r->prevState))
        CmdDrawButton(dc, id, state);
}

void CmdDrawButtonState(HDC dc, int id, int state) { CmdDrawButton(dc, id, CmdComputeState(id, state)); }

void CmdRedrawButton(int id, int state)
{
    const CmdRecord *r = CmdGetRecord(id);
    if (!r)
        return;
    HWND w = r->palette >= 0 ? g_pal[r->palette].window : nullptr;
    HDC dc = w ? GetDC(w) : nullptr;
    CmdDrawButtonState(dc, id, state);
    if (dc)
        ReleaseDC(w, dc);
}

void CmdInvalidateButton(int id)
{
    for (int p = 0; p < 4; p++)
        for (int i = 0; i < g_pal[p].count; i++) {
            if (g_pal[p].entries[i].id != id || !g_pal[p].window)
                continue;
            int pal;
            RECT rc;
            if (EntryRect(id, &pal, &rc))
                InvalidateRect(g_pal[p].window, &rc, FALSE);
        }
}

static int TrackedState(int p, int id)
{
    if (g_track[p].hot == id)
        return g_track[p].pressing ? CmdStatePressed : CmdStateHot;
    return CmdStateUp;
}

void CmdRedrawAllButtons(void)
{
    for (int p = 0; p < 4; p++) {
        HWND w = g_pal[p].window;
        HDC dc = w ? GetDC(w) : nullptr;
        for (int i = 0; i < g_pal[p].count; i++)
            CmdDrawButtonState(dc, g_pal[p].entries[i].id, TrackedState(p, g_pal[p].entries[i].id));
        if (dc)
            ReleaseDC(w, dc);
    }
}

void CmdRefreshClipboardButtons(void)
{
    for (int p = 0; p < 4; p++) {
        HWND w = g_pal[p].window;
        HDC dc = w ? GetDC(w) : nullptr;
        for (int i = 0; i < g_pal[p].count; i++) {
            int id = g_pal[p].entries[i].id;
            if (CmdGetRecord(id)->condition & CMDB_CLIP)
                CmdDrawIfChanged(dc, id, CmdComputeState(id, TrackedState(p, id)));
        }
        if (dc)
            ReleaseDC(w, dc);
    }
}

// ---- option panels ----
void CmdDestroyOptionBars(void)
{
#define SK_DESTROY_PANEL(n) Tool##n##PanelDestroy();
    SK_PANEL_LIST(SK_DESTROY_PANEL)
    g_panelBits = 0;
    g_panelParent = nullptr;
}

// Shows the option panels a command asks for on the palette that owns it. When bits and parent are
// unchanged the panels stay as they are; otherwise the old ones are destroyed first, and a command
// with no palette window ends up with none.
void CmdShowOptionBars(int id)
{
    const CmdRecord *r = CmdGetRecord(id);
    if (!r)
        return;
    unsigned want = r->condition & CMDB_PANELS;
    HWND parent = r->palette >= 0 ? g_pal[r->palette].window : nullptr;
    if (want == g_panelBits && parent == g_panelParent)
        return;
    CmdDestroyOptionBars();
    if (!parent)
        return;
    const PalLayout *l = &g_pal[r->palette];
    int vertical = r->palette == 3;
    int x = vertical ? 4 : l->maxW, y = vertical ? l->maxH : 2, rowH = 0;
    int row = vertical ? l->maxW : l->maxH;
    // x, y and rowH are handed by address from one call to the next, so the order of these lines,
    // which isn't the order of the bits, can decide where panels go. The last argument tells two
    // uses of one panel apart: 0x4 and 0x20 both create the line pattern panel, with 1 and 0.
    if (want & 0x800) ToolTrimOptPanelCreate(parent, 4, row, &x, &y, &rowH, 0);
    if (want & 0x400) ToolCopyTypePanelCreate(parent, 4, row, &x, &y, &rowH, vertical);
    if (want & 0x4) ToolLinePatternPanelCreate(parent, 4, row, &x, &y, &rowH, 1);
    if (want & 0x20) ToolLinePatternPanelCreate(parent, 4, row, &x, &y, &rowH, 0);
    if (want & 0x1) ToolLineWidthPanelCreate(parent, 4, row, &x, &y, &rowH, 1);
    if (want & 0x8) ToolLineWidthPanelCreate(parent, 4, row, &x, &y, &rowH, 0);
    if (want & 0x40) ToolFillTypePanelCreate(parent, 4, row, &x, &y, &rowH, 0);
    if (want & 0x200) ToolBrushTypePanelCreate(parent, 4, row, &x, &y, &rowH, 0);
    if (want & 0x80) ToolFillWidthPanelCreate(parent, 4, row, &x, &y, &rowH, 0);
    if (want & 0x100) ToolFillSDPanelCreate(parent, 4, row, &x, &y, &rowH, 0);
    if (want & 0x2) ToolLineEndPanelCreate(parent, 4, row, &x, &y, &rowH, 1);
    if (want & 0x10) ToolLineEndPanelCreate(parent, 4, row, &x, &y, &rowH, 0);
    g_panelBits = want;
    g_panelParent = parent;
}

// Destroying first clears the remembered bits and parent, so CmdShowOptionBars doesn't take the
// panels as up to date.
void CmdResetOptionBars(void)
{
    CmdDestroyOptionBars();
    CmdShowOptionBars(CmdGetCurrent());
}

// Runs a command as a click on the middle of its button. SendMessageA returns after the palette
// has handled the message, so press and release are finished on return; 1 means they were sent,
// not that the command ran, as OnButtonDown ignores a disabled one.
int CmdClick(int id)
{
    int p;
    RECT rc;
    if (!EntryRect(id, &p, &rc) || !g_pal[p].window)
        return 0;
    LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    SendMessageA(g_pal[p].window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(g_pal[p].window, WM_LBUTTONUP, 0, at);
    return 1;
}

void CmdClampToButton(int id, POINT *pt)
{
    int p;
    RECT rc;
    if (!EntryRect(id, &p, &rc))
        return;
    if (pt->x < rc.left || pt->x >= rc.right)
        pt->x = (rc.left + rc.right) / 2;
    if (pt->y < rc.top || pt->y >= rc.bottom)
        pt->y = (rc.top + rc.bottom) / 2;
}

// ---- command pop-up menu ----
HMENU CmdBuildPopupMenu(void)
{
    HMENU menu = CreatePopupMenu();
    for (int g = 1; g <= 8; g++) {
        HMENU sub = CreatePopupMenu();
        int items = 0, enabled = 0;
        for (int p = 0; p < 4; p++)
            for (int i = 0; i < g_pal[p].count; i++) {
                int id = g_pal[p].entries[i].id;
                const CmdRecord *r = CmdGetRecord(id);
                // Taking a command from the slot its record names lists it once even when it is
                // placed on several palettes.
                if (r->group != g || (r->flags & CMDF_CONTROL) || r->palette != p || r->slot != i)
                    continue;
                UINT f = MF_STRING;
                if (CmdComputeState(id, CmdStateUp) == CmdStateDisabled)
                    f |= MF_GRAYED;
                else
                    enabled++;
                if ((r->flags & CMDF_TOGGLE) && (r->flags & CMDF_CHECKED))
                    f |= MF_CHECKED;
                // Ids are shifted by 1 because the menu returns 0 for no choice and command 0
                // exists; CmdRunPopupChoice takes the 1 off again.
                AppendMenuA(sub, f, (UINT_PTR)(id + 1), r->displayName);
                items++;
            }
        if (g == 8) {
            AppendMenuA(sub, MF_SEPARATOR, 0, nullptr);
            for (int e = 108; e <= 109; e++) {
                char key[64], label[160];
                CmdKeyFormat(key, e);
                snprintf(label, sizeof label, "%s  %s", CmdKeyEntryName(e), key);
                AppendMenuA(sub, MF_STRING, (UINT_PTR)(e + 1), label);
            }
        }
        UINT f = MF_POPUP | MF_STRING;
        if (items == 0 || enabled == 0)
            f |= MF_GRAYED;
        AppendMenuA(menu, f, (UINT_PTR)sub, CmdGroupName(g));
    }
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    // Id 0 makes Cancel the same as closing the menu: CmdRunPopupChoice turns it into -1, which
    // matches nothing.
    AppendMenuA(menu, MF_STRING, 0, AppIsJapanese() ? "ｷｬﾝｾﾙ" : "Cancel");
    return menu;
}

int CmdRunPopupChoice(int choice)
{
    int id = choice - 1;
    if (id >= 0 && id < CMD_COUNT)
        return CmdClick(id);
    // a view action runs itself: its stored key may meanwhile belong to a command
    if (id == 108 || id == 109)
        return CmdKeyViewAction(id);
    return 0;
}

int CmdPopupMenu(HWND w, int x, int y)
{
    HMENU menu = CmdBuildPopupMenu();
    POINT pt = {x, y};
    ClientToScreen(w, &pt);
    // (zlvutil destroys the menu, chosen or not)
    int choice = ZlvTrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, 0,
                                   AppMainWindow() ? AppMainWindow() : w, nullptr);
    return CmdRunPopupChoice(choice);
}

// ---- the palette window ----
static int PaletteOf(HWND w) { return (int)GetWindowLongPtrA(w, GWLP_USERDATA); }

// Right and bottom edges are outside, so adjoining buttons don't both match. Testing pal against p
// ignores an entry whose command is owned by another palette. Disabled buttons are found too, and
// OnButtonDown sorts them out.
static int HitButton(int p, int x, int y)
{
    PalLayout *l = &g_pal[p];
    for (int i = 0; i < l->count; i++) {
        int id = l->entries[i].id;
        const CmdRecord *r = CmdGetRecord(id);
        if (r->flags & CMDF_CONTROL)
            continue;
        int pal;
        RECT rc;
        if (EntryRect(id, &pal, &rc) && pal == p && x >= rc.left && x < rc.right && y >= rc.top &&
            y < rc.bottom)
            return id;
    }
    return -1;
}

// A 10 pixel strip at either side of palette 3 can be dragged. Buttons start at x 4 and overlap
// the left strip, so the callers try HitButton first.
static int HitEdge(HWND w, int p, int x)
{
    if (p != 3)
        return -1;
    RECT rc;
    GetClientRect(w, &rc);
    if (x < 10)
        return EDGE_CODE;
    if (x >= rc.right - 10)
        return EDGE_CODE + 1;
    return -1;
}

static void PaintPalette(HWND w, int p)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT rc;
    GetClientRect(w, &rc);
    UiFillRect(dc, GetSysColor(COLOR_BTNFACE), 0, 0, rc.right, rc.bottom);
    UiDrawBevel(dc, 0, 0, rc.right, rc.bottom, 1, GetSysColor(COLOR_BTNHIGHLIGHT),
                GetSysColor(COLOR_BTNSHADOW));
    PalLayout *l = &g_pal[p];
    for (int i = 0; i < l->count; i++)
        CmdDrawButtonState(dc, l->entries[i].id, TrackedState(p, l->entries[i].id));
    COLORREF sh = GetSysColor(COLOR_BTNSHADOW), hi = GetSysColor(COLOR_BTNHIGHLIGHT);
    for (int i = 0; i < l->count; i++) {
        if (!l->entries[i].separator)
            continue;
        const CmdRecord *r = CmdGetRecord(l->entries[i].id);
        const PalEntry *e = &l->entries[i];
        if (p == 3) {
            int y = e->y + r->height + 1;
            if (y + 2 <= rc.bottom) {
                UiFillRect(dc, sh, 8, y, rc.right - 8, y + 1);
                UiFillRect(dc, hi, 8, y + 1, rc.right - 8, y + 2);
            }
        } else if (i + 1 < l->count && l->entries[i + 1].x != 4) {
            // The lines sit inside the 8 pixel gap: a button at 100, 24 wide, gets them at 127 and
            // 128, with the next button at 132. When the next entry has x 4 it began a new row,
            // and no line is drawn.
            int x = e->x + r->width + 3;
            UiFillRect(dc, sh, x, e->y + 2, x + 1, e->y + r->height - 2);
            UiFillRect(dc, hi, x + 1, e->y + 2, x + 2, e->y + r->height - 2);
        }
    }
    EndPaint(w, &ps);
}

// Redraws just the two buttons concerned. The range tests keep -1 and edge codes from being used
// as commands, and the current command isn't given the hot look here.
static void SetHot(HWND w, int p, int id)
{
    PalTrack *t = &g_track[p];
    if (t->hot == id)
        return;
    int old = t->hot;
    t->hot = id;
    if (old >= 0 && old < CMD_COUNT)
        CmdRedrawButton(old, CmdStateUp);
    if (id >= 0 && id < CMD_COUNT && id != CmdGetCurrent())
        CmdRedrawButton(id, CmdStateHot);
}

// The outline is drawn by XOR, so a second call with the same dragRect removes it. dragRect must
// not change while drawn is set.
static void DrawDragOutline(PalTrack *t)
{
    HDC dc = GetDC(nullptr);
    DrawXorRect(dc, t->dragRect.left, t->dragRect.top, t->dragRect.right, t->dragRect.bottom);
    ReleaseDC(nullptr, dc);
    t->drawn = !t->drawn;
}

static void Hover(HWND w, int p, int x, int y)
{
    PalTrack *t = &g_track[p];
    int id = HitButton(p, x, y);
    if (id >= 0) {
        SetHot(w, p, id);
        int pal;
        RECT rc;
        EntryRect(id, &pal, &rc);
        PopupHelpShow(w, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2, CmdGetDisplayName(id),
                      rc.left, rc.top, rc.right - 1, rc.bottom - 1,
                      (AppIni.flags & INIF_CommandHelp) != 0);
        // Capturing the mouse lets the palette see it leave, even into another window, so that the
        // hot look can be taken back.
        if (GetCapture() != w)
            SetCapture(w);
        return;
    }
    SetHot(w, p, -1);
    PopupHelpHide();
    if (GetCapture() == w)
        ReleaseCapture();
    t->hot = -1;
    int edge = HitEdge(w, p, x);
    SetCursor(LoadCursorA(nullptr, edge >= 0 ? IDC_SIZEWE : IDC_ARROW));
}

static void OnMouseMove(HWND w, int p, int x, int y)
{
    PalTrack *t = &g_track[p];
    if (PopupPickerIsOpen())
        return;
    if (t->dragging) {
        // (the point of the message, not the pointer's place now: a busy program may
        // read the move late)
        POINT now = {x, y};
        ClientToScreen(w, &now);
        RECT win;
        GetWindowRect(w, &win);
        int dx = now.x - t->dragFrom.x;
        RECT r = win;
        if (t->dragLeft)
            r.left = win.left + dx > win.right ? win.right : win.left + dx;
        else
            r.right = win.right + dx < win.left ? win.left : win.right + dx;
        if (t->drawn)
            DrawDragOutline(t);
        t->dragRect = r;
        DrawDragOutline(t);
        SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
        return;
    }
    if (t->pressing) {
        if (HitButton(p, x, y) == t->hot)
            return;
        // Leaving the button gives up the press for good; coming back with the mouse button still
        // held makes it hot, not pressed.
        int id = t->hot;
        t->pressing = 0;
        t->hot = -1;
        CmdRedrawButton(id, CmdStateUp);
        ReleaseCapture();
        return;
    }
    Hover(w, p, x, y);
}

static void OnButtonDown(HWND w, int p, int x, int y)
{
    PalTrack *t = &g_track[p];
    if (PopupPickerIsOpen())
        return;
    PopupHelpHide();
    int id = HitButton(p, x, y);
    if (id < 0) {
        if (HitEdge(w, p, x) < 0)
            return;
        RECT rc;
        GetClientRect(w, &rc);
        t->dragging = 1;
        t->dragLeft = x < rc.right / 2;
        t->dragFrom.x = x;
        t->dragFrom.y = y;
        ClientToScreen(w, &t->dragFrom);
        GetWindowRect(w, &t->dragRect);
        t->drawn = 0;
        SetCapture(w);
        return;
    }
    const CmdRecord *r = CmdGetRecord(id);
    if (CmdComputeState(id, CmdStateUp) == CmdStateDisabled)
        return;
    // The current tool isn't pressed again; OnButtonUp sees that no press is under way and runs
    // its click anyway.
    if (id == CmdGetCurrent() && !(r->flags & CMDF_TOGGLE))
        return;
    SetCapture(w);
    t->pressing = 1;
    t->hot = id;
    CmdRedrawButton(id, CmdStatePressed);
}

static void OnButtonUp(HWND w, int p, int x, int y)
{
    PalTrack *t = &g_track[p];
    if (t->dragging) {
        OnMouseMove(w, p, x, y); // the outline to where the button went up
        // Cleared before ReleaseCapture, as the WM_CAPTURECHANGED it sends would otherwise take
        // the finished drag for one broken off.
        t->dragging = 0;
        if (t->drawn)
            DrawDragOutline(t);
        ReleaseCapture();
        int width = t->dragRect.right - t->dragRect.left;
        // One column per 24 pixels after the first 3, rounded down: a width of 74 gives 2 columns,
        // 75 gives 3.
        AppSetToolColumns(AppMainWindow(), (width - 3) / 24);
        return;
    }
    int id = HitButton(p, x, y);
    // Counts as a click only when released over the pressed button. pressing goes off first, so
    // that redraws during the command don't show it held down.
    if (t->pressing && id == t->hot && id >= 0) {
        t->pressing = 0;
        if (CmdGetRecord(id)->flags & CMDF_TOGGLE)
            CmdToggleProtocol(id);
        else
            CmdClickProtocol(id);
    } else if (!t->pressing && id >= 0 && id == CmdGetCurrent()) {
        CmdClickProtocol(id); // the current tool again: its panels are shown again
    }
    t->pressing = 0;
    if (GetCapture() == w)
        ReleaseCapture();
    if (PopupPickerIsOpen()) {
        PopupHelpHide();
        return;
    }
    // The real pointer position is asked for, because the click may come from CmdClick while the
    // pointer is elsewhere.
    POINT now;
    GetCursorPos(&now);
    ScreenToClient(w, &now);
    t->hot = -1;
    RECT rc;
    GetClientRect(w, &rc);
    if (PtInRect(&rc, now))
        Hover(w, p, now.x, now.y);
    else
        PopupHelpHide();
}

LRESULT CALLBACK ToolPaletteWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    int p = PaletteOf(w);
    switch (msg) {
    case WM_CREATE: {
        // Creation order decides which palette a window becomes, counted modulo 4. Controls are
        // created here for entries already laid out, so the layout has to come before the window.
        int n = g_created++ % 4;
        SetWindowLongPtrA(w, GWLP_USERDATA, n);
        g_pal[n].window = w;
        g_track[n].hot = -1;
        for (int i = 0; i < g_pal[n].count; i++) {
            const CmdRecord *r = CmdGetRecord(g_pal[n].entries[i].id);
            if ((r->flags & CMDF_CONTROL) && r->ctlCreate)
                r->ctlCreate(w, g_pal[n].entries[i].x, g_pal[n].entries[i].y);
        }
        return 0;
    }
    case WM_PAINT:
        PaintPalette(w, p);
        return 0;
    case WM_COMMAND:
        if (wp >= 0x10000)
            for (int i = 0; i < g_pal[p].count; i++) {
                const CmdRecord *r = CmdGetRecord(g_pal[p].entries[i].id);
                if ((r->flags & CMDF_CONTROL) && r->ctlCommand)
                    r->ctlCommand();
            }
        return 0;
    case WM_MOUSEMOVE:
        // The short casts keep negative coordinates, which come in while the mouse is captured and
        // left of or above the window.
        OnMouseMove(w, p, (short)LOWORD(lp), (short)HIWORD(lp));
        return 0;
    case WM_LBUTTONDOWN:
        OnButtonDown(w, p, (short)LOWORD(lp), (short)HIWORD(lp));
        return 0;
    case WM_LBUTTONUP:
        OnButtonUp(w, p, (short)LOWORD(lp), (short)HIWORD(lp));
        return 0;
    case WM_CAPTURECHANGED:
        if ((HWND)lp != w && g_track[p].dragging) {
            // another window took the mouse: the edge drag ends without a change
            g_track[p].dragging = 0;
            if (g_track[p].drawn)
                DrawDragOutline(&g_track[p]);
            return 0;
        }
        if ((HWND)lp != w && !g_track[p].dragging && !g_track[p].pressing) {
            int old = g_track[p].hot;
            g_track[p].hot = -1;
            if (old >= 0 && old < CMD_COUNT)
                CmdRedrawButton(old, CmdStateUp);
        }
        return 0;
    case WM_DESTROY:
        // Compared first, so that a newer window registered for the palette isn't forgotten when
        // an old one goes.
        if (g_pal[p].window == w)
            g_pal[p].window = nullptr;
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}
