/*
 * The main window: lays out the four tool palettes, the attribute bar and the view area,
 * dispatches the menu commands, routes unhandled keys to the shortcut table, refreshes
 * the clipboard-dependent buttons every 2000 ms, opens files another start hands over
 * and takes scanned pictures.
 */
#include "shell.h"
#include "services.h"
#include "views.h"
#include "copybuf.h"
#include "newpic.h"
#include "infodlg.h"
#include <commdlg.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>

// Runs the main window and holds the state the rest of the shell reads through small accessors:
// the window handles, the maximized-view flag and the scan flag. WM_CREATE builds the menu bar and
// the child windows. A size change then goes through AppComputeLayout, which calculates the
// rectangles, and AppLayoutChildren, which moves the windows, so code that alters palettes or
// layout flags sends WM_SIZE instead of moving anything itself. Menu choices reach OnCommand,
// which hands the work to the other modules and rebuilds a menu whose check marks changed. The
// last entry of the view list is treated as the current view. WM_DESTROY clears the handles, so
// the accessors return null from then on.
static HWND g_main, g_viewArea, g_attr;
static int g_viewMax;           // maximized-view mode
static int g_captionCmd = 40119; // caption button chosen last in the menu bar
static int g_scanRunning;       // a scan started by this instance is running

HWND AppMainWindow(void) { return g_main; }
HWND AppViewArea(void) { return g_viewArea; }
HWND AppAttrBar(void) { return g_attr; }
int AppIsViewMaximized(void) { return g_viewMax; }
int AppScanRunning(void) { return g_scanRunning; }
void AppSetScanRunning(int on) { g_scanRunning = on; }

// The value is reduced to 0 or 1 before the comparison, so a repeated call with another nonzero
// value does nothing. Without a main window just the flag is stored.
void AppSetViewMaximized(int on)
{
    if (!!on == g_viewMax)
        return;
    g_viewMax = !!on;
    if (!g_main)
        return;
    MenuSetMaxMirror(g_viewMax);
    if (g_viewMax)
        return;
    SetWindowTextA(g_main, AppGetProduct()->displayName);
    // the views shown maximized get their frames back and their own places again
    ViewList *list = ViewGetList();
    for (int i = 0; i < list->count; i++) {
        ViewRecord *v = list->views[i];
        if (!v || !v->window || v->windowState != 2)
            continue;
        // The frame styles go on before the window is shown, so it returns to its normal size with
        // caption and border already in place. Minimized views (windowState 1) are left as they
        // are.
        SetWindowLongA(v->window, GWL_STYLE, GetWindowLongA(v->window, GWL_STYLE) | WS_OVERLAPPEDWINDOW);
        ShowWindow(v->window, SW_SHOWNORMAL);
    }
    if (g_viewArea)
        InvalidateRect(g_viewArea, nullptr, TRUE);
}

// Climbs parents, not owners: a child control gives its top-level window, while a dialog owned by
// the main window gives itself. Null gives null, and a failed lookup gives w back.
HWND AppTopLevelWindow(HWND w)
{
    HWND top = w ? GetAncestor(w, GA_ROOT) : nullptr;
    return top ? top : w;
}

static int Flag(DWORD bit) { return (AppIni.flags & bit) != 0; }

// Tries four side-by-side arrangements of palettes 0 to 2 in a fixed order, takes the first whose
// widths fit, and otherwise stacks the three. Palette 3, the view area and the attribute bar then
// share the remaining height.
void AppComputeLayout(int W, int H, AppLayout *o)
{
    int pw[4], ph[4];
    for (int p = 0; p < 4; p++)
        CmdGetPaletteExtent(p, p == 1 ? W - 2 : 0, &pw[p], &ph[p]);
    if (!Flag(INIF_useFileMenu))
        pw[0] = ph[0] = 0;
    int aw, ah;
    AttrGetBarSize(&aw, &ah);
    memset(o, 0, sizeof *o);
    int y = 1;
    // A hidden file palette counts as W wide, and so does palette 2 when INIF_useMenuV270 is set.
    // W can't be less than L = W - 20, so this rules out the arrangements that would put that
    // palette beside another.
    int F = Flag(INIF_useFileMenu) ? pw[0] : W, M = Flag(INIF_useMenuV270) ? W : pw[2], B = pw[1];
    int L = W - 20;
    int done = 0;
    if (Flag(INIF_able1LowMenu)) {
        // All three in one row. With W = 1000 and widths F = 100, M = 300, B = 400 the sum with 64
        // is 864, below L = 980. Palette 0 starts at x 1, palette 2 at 101 with width 366, and
        // palette 1 at 467 with the remaining 532, ending at 999.
        if (F + M + B + 64 < L) {
            int h = ph[0] > ph[1] ? ph[0] : ph[1];
            h = h > ph[2] ? h : ph[2];
            SetRect(&o->pal[0], 1, 1, pw[0], h);
            SetRect(&o->pal[2], 1 + pw[0], 1, M + 66, h);
            SetRect(&o->pal[1], 1 + pw[0] + M + 66, 1, W - pw[0] - (M + 66) - 2, h);
            y = 1 + h, done = 1;
        } else if (M + F + 64 < L) {
            int h = ph[0] > ph[2] ? ph[0] : ph[2];
            SetRect(&o->pal[0], 1, 1, pw[0], h);
            SetRect(&o->pal[2], 1 + pw[0], 1, W - pw[0] - 2, h);
            SetRect(&o->pal[1], 1, 1 + h, W - 2, ph[1]);
            y = 1 + h + ph[1], done = 1;
        } else if (F + B < L) {
            int h = ph[0] > ph[1] ? ph[0] : ph[1];
            SetRect(&o->pal[0], 1, 1, pw[0], h);
            SetRect(&o->pal[1], 1 + pw[0], 1, W - pw[0] - 2, h);
            SetRect(&o->pal[2], 1, 1 + h, W - 2, ph[2]);
            y = 1 + h + ph[2], done = 1;
        } else if (M + B + 64 < L) {
            // This arrangement also serves a hidden file palette: ph[0] is then 0, so palette 0
            // takes no height and the shared row starts at y 1.
            int h = ph[1] > ph[2] ? ph[1] : ph[2];
            SetRect(&o->pal[0], 1, 1, W - 2, ph[0]);
            SetRect(&o->pal[2], 1, 1 + ph[0], M + 66, h);
            SetRect(&o->pal[1], M + 67, 1 + ph[0], W - (M + 66) - 2, h);
            y = 1 + ph[0] + h, done = 1;
        }
    }
    // One palette per row over the full width. A hidden file palette adds no height here either.
    if (!done) {
        SetRect(&o->pal[0], 1, y, W - 2, ph[0]);
        y += ph[0];
        SetRect(&o->pal[1], 1, y, W - 2, ph[1]);
        y += ph[1];
        SetRect(&o->pal[2], 1, y, W - 2, ph[2]);
        y += ph[2];
    }
    // rectangles hold x, y, width, height
    int rows = y - 1;
    // The column ends exactly where the attribute bar starts. With H = 700, ah = 20 and rows = 50,
    // y is 51 and the height 628, so it ends at 679, which is H - ah - 1. The view area ends on
    // the same line.
    SetRect(&o->pal[3], 1, y, pw[3], H - ah - rows - 2);
    SetRect(&o->attr, 1, H - ah - 1, W - 2, ah);
    SetRect(&o->view, pw[3] + 2, y + 1, W - pw[3] - 3, o->pal[3].bottom - 1);
}

// Client rectangles start at 0,0, so right and bottom are the width and height. The null checks
// let this run while some of the children don't exist.
void AppLayoutChildren(HWND main)
{
    RECT rc;
    GetClientRect(main, &rc);
    AppLayout l;
    AppComputeLayout(rc.right, rc.bottom, &l);
    for (int p = 0; p < 4; p++) {
        HWND w = CmdGetPaletteWnd(p);
        if (w)
            MoveWindow(w, l.pal[p].left, l.pal[p].top, l.pal[p].right, l.pal[p].bottom, TRUE);
    }
    if (g_attr)
        MoveWindow(g_attr, l.attr.left, l.attr.top, l.attr.right, l.attr.bottom, TRUE);
    if (g_viewArea)
        MoveWindow(g_viewArea, l.view.left, l.view.top, l.view.right, l.view.bottom, TRUE);
}

static void RegisterChildClass(const char *name, WNDPROC proc, UINT style)
{
    WNDCLASSA wc = {};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = AppModule();
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

// Limits columns to 2..12 and stops when nothing changes. The order matters: the palettes are laid
// out for the new count, the windows are bound to that layout, and then WM_SIZE measures them
// again and moves all children.
void AppSetToolColumns(HWND main, int columns)
{
    if (columns < 2)
        columns = 2;
    if (columns > 12)
        columns = 12;
    if (columns == AppIni.ToolCmdVRow)
        return;
    AppIni.ToolCmdVRow = columns;
    CmdLayoutPalettes(Flag(INIF_useMenuV270));
    for (int p = 0; p < 4; p++)
        CmdSetPaletteWnd(CmdGetPaletteWnd(p), p);
    CmdResetOptionBars();
    if (main)
        SendMessageA(main, WM_SIZE, 0, 0);
    for (int p = 0; p < 4; p++)
        if (CmdGetPaletteWnd(p))
            InvalidateRect(CmdGetPaletteWnd(p), nullptr, TRUE);
}

/* ---------------------------------------------------------------------------
 * Window > Vertical / Horizontal Alignment
 * ------------------------------------------------------------------------- */

// 1 when view a sorts after view b: by document, then frame.
static int ViewSortsAfter(const ViewRecord *a, const ViewRecord *b)
{
    return a->document != b->document ? a->document > b->document : a->frame > b->frame;
}

// Sorts views highest first (document, then frame); views of the same frame keep their
// order. An insertion sort: there are a few views.
static void AppSortViews(ViewRecord **v, int n)
{
    for (int i = 1; i < n; i++) {
        ViewRecord *x = v[i];
        int j = i;
        // Larger entries move left past smaller ones; the strict comparison stops at an equal one,
        // which keeps equal views in order. Documents 1, 3, 2 become 3, 1, 2 and then 3, 2, 1.
        for (; j > 0 && ViewSortsAfter(x, v[j - 1]); j--)
            v[j] = v[j - 1];
        v[j] = x;
    }
}

static void PlaceView(const ViewRecord *v, int x, int y, int w, int h)
{
    SetWindowPos(v->window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The minimized views (sorted highest first) in rows at the bottom of the area, each in a
// cell the size of the first one's window; *used gets the rows' height. 0 (nothing moved)
// when the rows do not fit the area's height.
static int AppRowViews(const RECT *area, ViewRecord **v, int n, int *used)
{
    *used = 0;
    if (n <= 0)
        return 1;
    RECT r;
    GetWindowRect(v[0]->window, &r);
    int cw = r.right - r.left, ch = r.bottom - r.top;
    if (cw <= 0 || ch <= 0)
        return 0;
    int perRow = area->right / cw;
    if (perRow < 1)
        perRow = 1;
    // Rounds up. An area 1000 wide with cells of 160 takes 6 per row, so 8 views need (8 + 5) / 6
    // = 2 rows.
    int rows = (n + perRow - 1) / perRow;
    if ((long long)rows * ch > area->bottom)
        return 0;
    // The first row lies on the bottom edge and further rows go above it. In that example view 6
    // starts the second row at x 0, two cell heights above the bottom.
    for (int i = 0; i < n; i++)
        SetWindowPos(v[i]->window, nullptr, (i % perRow) * cw, area->bottom - (i / perRow + 1) * ch, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    *used = rows * ch;
    return 1;
}

// The other views (sorted highest first) tile the area above the minimized rows: a grid of
// n rows and k + 1 columns, the views placed lowest first, column by column (vertical) or
// row by row (horizontal); the views left over share the last column or row. 0 (nothing
// moved) when a cell would be smaller than 100 x 100.
static int AppTileViews(const RECT *area, ViewRecord **v, int count, int vertical, int minimizedHeight)
{
    if (count <= 0)
        return 1;
    // (the views reach one pixel past the area, as a maximized view does: their outer
    // border lines fall outside it)
    int width = area->right + 1, height = area->bottom + 1 - minimizedHeight;
    // n becomes the smallest number whose square holds all views, so the grid starts out as a
    // square of n by k + 1 = n.
    int n = 1;
    while (n * n < count)
        n++;
    int k = n - 1;
    // Drops a column (vertical) or a row (horizontal) that would stay empty. Five views start with
    // n = 3 and k = 2: vertical ends with 2 columns, 3 views and 2 views; horizontal ends with 2
    // rows, 3 views and 2 views. Two views end up one above the other when vertical and side by
    // side when horizontal.
    if (vertical) {
        while (n * k >= count)
            k--;
    } else {
        while (n * k >= count)
            n--;
    }
    // every cell at least 100 x 100 pixels of the area itself
    if (area->right < 100 * (k + 1) || area->bottom - minimizedHeight < 100 * n)
        return 0;
    int cellW = width / (k + 1), cellH = height / n;
    int full = vertical ? k * n : (n - 1) * (k + 1); // views in the full columns or rows
    // At least 1, so the divisions by left below are valid. It also doesn't exceed the views in a
    // full column or row, so the shared cells are no smaller than the grid's.
    int left = count - full;                         // views sharing the last column or row
    for (int i = 0; i < count; i++) {
        const ViewRecord *view = v[count - 1 - i]; // lowest document and frame first
        int x, y, w, h;
        if (i < full && vertical) {
            int col = i / n, row = i % n;
            x = col * cellW, w = cellW;
            // The last cell takes the pixels the division leaves over: a height of 1001 in 3 rows
            // gives 333, 333 and 335. The other branches do the same with their last cell.
            y = row * cellH, h = row == n - 1 ? height - row * cellH : cellH;
        } else if (i < full) {
            int row = i / (k + 1), col = i % (k + 1);
            y = row * cellH, h = cellH;
            x = col * cellW, w = col == k ? width - col * cellW : cellW;
        } else if (vertical) {
            int j = i - full, share = height / left;
            x = k * cellW, w = width - x;
            y = j * share, h = j == left - 1 ? height - y : share;
        } else {
            int j = i - full, share = width / left;
            y = (n - 1) * cellH, h = height - y;
            x = j * share, w = j == left - 1 ? width - x : share;
        }
        PlaceView(view, x, y, w, h);
    }
    return 1;
}

// Returns 1 when the views were lined up. With no views or no view area it returns 0 silently;
// other failures end in the message box.
int AppArrangeViews(HWND owner, int vertical)
{
    ViewList *list = ViewGetList();
    // Everything is declared before the first goto, since C++ doesn't allow a jump past an
    // initialization into its scope.
    int count = list->count, ok = 0, nMin = 0, nOther = 0, used = 0;
    ViewRecord **minimized = nullptr, **others = nullptr;
    RECT area = {0, 0, 0, 0};
    if (count <= 0 || !g_viewArea)
        return 0;
    minimized = (ViewRecord **)RasMalloc(count * (int)sizeof(ViewRecord *));
    others = (ViewRecord **)RasMalloc(count * (int)sizeof(ViewRecord *));
    if (!minimized || !others)
        goto done;
    for (int i = 0; i < count; i++) {
        ViewRecord *v = list->views[i];
        if (!v || !v->window)
            continue;
        if (v->windowState == 1)
            minimized[nMin++] = v;
        else
            others[nOther++] = v;
    }
    // Must come before the placing: leaving the mode shows the maximized views at their normal
    // size, which would undo positions set earlier.
    AppSetViewMaximized(0);
    AppSortViews(minimized, nMin);
    AppSortViews(others, nOther);
    GetClientRect(g_viewArea, &area);
    // The minimized rows go first because the tiling needs their height in used. If they don't
    // fit, the tiling isn't tried.
    ok = AppRowViews(&area, minimized, nMin, &used) && AppTileViews(&area, others, nOther, vertical, used);
done:
    if (minimized)
        RasFree(minimized);
    if (others)
        RasFree(others);
    if (!ok) {
        int jp = AppIsJapanese();
        ZlvMsgBox(owner, jp ? "整列できませんでした。" : "Could not line up.", jp ? "ウィンドウ整列" : "Window alignment",
                  MB_ICONHAND, jp);
    }
    return ok;
}

// A hand-over record is a path to open only when it is the open command with a path
// that ends inside its data and fits a path buffer; anything else is dropped. blockSize
// is the size of the whole record block (header and data).
int AppCheckHandOverRecord(const ZlvVMRecord *r, int blockSize)
{
    if (!r || blockSize < ZLVVM_RECORD_SIZE)
        return 0;
    if (r->message != WM_COMMAND || r->wParam != 40144)
        return 0;
    // The size test comes before the search, so memchr stays inside the block. The subtraction
    // can't go negative, as blockSize was checked to hold the header.
    if (r->dataSize == 0 || r->dataSize > (DWORD)(blockSize - ZLVVM_RECORD_SIZE))
        return 0;
    const char *data = (const char *)r + ZLVVM_RECORD_SIZE;
    const void *nul = memchr(data, 0, r->dataSize);
    if (!nul)
        return 0;
    // A length of 0 is an empty path. The limit of 511 characters leaves room for the terminator
    // in the 512-byte buffer that OnArrived copies to.
    size_t len = (size_t)((const char *)nul - data);
    return len > 0 && len < 512;
}

// A packed DIB is taken only when its header and the sizes it claims fit the block.
int AppCheckPackedDib(const void *data, SIZE_T size)
{
    const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)data;
    // The order of the tests matters: the pointer and the size are checked before the first header
    // field is read.
    if (!data || size < sizeof(BITMAPINFOHEADER) || h->biSize < sizeof(BITMAPINFOHEADER) ||
        h->biSize > size)
        return 0;
    if (h->biWidth <= 0 || h->biHeight == 0 || h->biPlanes != 1)
        return 0;
    int bits = h->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    if (h->biCompression != BI_RGB && h->biCompression != BI_BITFIELDS)
        return 0;
    // A biClrUsed of 0 means the full palette up to 8 bits, for example 256 entries at 8 bits, and
    // no palette above that.
    uint64_t colours = h->biClrUsed ? h->biClrUsed : (bits <= 8 ? (1u << bits) : 0);
    if (bits <= 8 && colours > (1u << bits))
        return 0;
    uint64_t table = colours * 4 + (h->biCompression == BI_BITFIELDS ? 12 : 0);
    // A negative height marks a top-down picture. It is widened before the sign changes, because
    // the smallest 32-bit value has no positive counterpart.
    int64_t height = h->biHeight < 0 ? -(int64_t)h->biHeight : h->biHeight;
    // Rows are padded to 4 bytes: 101 pixels at 24 bits are 2424 bits, or 303 bytes, and give 304.
    // The 64-bit type matters, since 65536 x 65536 at 32 bits needs 2^34 bytes, which 32 bits
    // would turn into 0.
    uint64_t stride = (((uint64_t)h->biWidth * bits + 31) / 32) * 4;
    uint64_t need = (uint64_t)h->biSize + table + stride * (uint64_t)height;
    return need <= size;
}

int AppTakeDibBlock(HGLOBAL block) { return DocTakeDib(g_main, block); }

static void ToggleFlag(DWORD bit, int second = 0)
{
    DWORD *w = second ? &AppIni.flags2 : &AppIni.flags;
    *w ^= bit;
}

// To be called after a flag that affects the palettes has changed. WM_SIZE makes AppComputeLayout
// read the flags again, and the palettes are repainted after they have moved.
static void RebindPalettes(void)
{
    for (int p = 0; p < 4; p++)
        CmdSetPaletteWnd(CmdGetPaletteWnd(p), p);
    CmdResetOptionBars();
    SendMessageA(g_main, WM_SIZE, 0, 0);
    for (int p = 0; p < 4; p++)
        if (CmdGetPaletteWnd(p))
            InvalidateRect(CmdGetPaletteWnd(p), nullptr, TRUE);
}

// The language is switched first because the calls after it build their texts from it. The menu
// bar has to be rebuilt as a whole: its popups are looked up by label, and the old labels no
// longer match.
static void SwitchLanguage(void)
{
    int jp = !AppIsJapanese();
    AppSetJapanese(jp);
    ZlvUtilChgOption(jp, 0);
    PixHubChgLanguage(jp);
    MenuRebuild();
    CmdSetDisplayNames();
    // the disposal button's picture follows the language
    char name[16];
    wsprintfA(name, "KomaDMD0%c", jp ? 'j' : 'e');
    CmdSetButtonBitmap(72, name);
    CmdFillFormatCombo(CmdGetPaletteWnd(1));
    // The combo box was just refilled, so the current file type is selected in it again.
    CmdSelectFileType(CmdGetFileType(), 1);
    // The new bar comes without the mirror of a maximized view, so it is put back when that mode
    // is on.
    MenuSetMaxMirror(g_viewMax);
    PopupHelpHide();
    for (int p = 0; p < 4; p++)
        if (CmdGetPaletteWnd(p))
            InvalidateRect(CmdGetPaletteWnd(p), nullptr, TRUE);
}

static void OpenWithDialog(HWND w, int pictureList)
{
    DocOpenCommand(w, g_viewArea, OptFileDlgRecord(), pictureList);
}

static void HelpFile(HWND w)
{
    char path[700];
    const char *folder = AppProgramFolder();
    int n = lstrlenA(folder);
    const char *base = DlgMakeName(AppGetProduct()->shortName);
    snprintf(path, sizeof path, n && folder[n - 1] == '\\' ? "%s%s.hlp" : "%s\\%s.hlp", folder, base);
    WinHelpA(w, path, HELP_FORCEFILE, 0);
}

// Next (the oldest view becomes current) and Prev (the current view goes to the front of
// the list and the one before it becomes current). In maximized-view mode a minimized view
// is passed over: the first (Next) or newest (Prev) view that is not minimized is swapped
// into the place that becomes current; when there is none, maximized-view mode ends.
static void SwapViews(ViewList *list, int a, int b)
{
    ViewRecord *t = list->views[a];
    list->views[a] = list->views[b];
    list->views[b] = t;
}

static void NextView(void)
{
    ViewList *list = ViewGetList();
    if (list->count < 2)
        return;
    if (AppIsViewMaximized()) {
        int found = -1;
        // Stops before the last entry, which is the current view. With A, B, C in the list and A
        // minimized, B is found and swapped to index 0, which is then activated.
        for (int i = 0; i < list->count - 1 && found < 0; i++)
            if (list->views[i]->windowState != 1)
                found = i;
        if (found < 0)
            AppSetViewMaximized(0);
        else
            SwapViews(list, found, 0);
    }
    ViewActivate(0);
}

static void PrevView(void)
{
    ViewList *list = ViewGetList();
    int last = list->count - 1;
    if (list->count < 2)
        return;
    ViewRecord *current = list->views[last];
    // Rotates the list by one: A, B, C with C current becomes C, A, B, and B at the end is
    // activated.
    memmove(&list->views[1], &list->views[0], sizeof(ViewRecord *) * (size_t)last);
    list->views[0] = current;
    list->current = 0;
    if (AppIsViewMaximized()) {
        int found = -1;
        // Starts at the newest and leaves out index 0, where the view that was current now stands.
        // If B is minimized in C, A, B, then A is swapped to the end.
        for (int i = last; i >= 1 && found < 0; i--)
            if (list->views[i]->windowState != 1)
                found = i;
        if (found < 0)
            AppSetViewMaximized(0);
        else
            SwapViews(list, found, last);
    }
    ViewActivate(last);
}

// Save: the current tool lets go of the picture around it; a written file goes first in
// the recent files and becomes the dialog's start folder.
static void SaveCommand(HWND w)
{
    CmdDeselectProc deselect = CmdGetDeselectHandler();
    if (deselect)
        deselect();
    int ok = DocSave(w, OptFileDlgRecord());
    // The tool is selected again whether or not the save succeeded, so it isn't left switched off.
    CmdSelectProc select = CmdGetSelectHandler();
    if (select)
        select();
    if (ok && DocGet(DocCurrent())) {
        // The name is read after saving and put into slot 0 of the recent files. That is why the
        // next call can take the dialog folder from entry 0.
        MenuAddRecentFile(DocGet(DocCurrent())->name);
        DocSetDialogPathFromRecent(0);
    }
    MenuRefresh();
}

// Returns 1 for a command it knows, even when there was nothing to do, and 0 to pass the message
// on to DefWindowProcA. Single commands are matched first, the id ranges of recent files, mirrored
// items and views after them.
static int OnCommand(HWND w, int id)
{
    IniSettings *s = &AppIni;
    switch (id) {
    case 40037: SaveCommand(w); return 1;
    case 40038: DocSaveAs(w, OptFileDlgRecord()); return 1;
    case 40058:
        if (ViewCount() > 0)
            DocClose(w, DocCurrent(), OptFileDlgRecord());
        return 1;
    case 40151: DocCloseAll(w, OptFileDlgRecord()); return 1;
    // 2 is IDCANCEL. Both ids go through WM_CLOSE, so leaving by the menu also closes the
    // documents first and can be stopped there.
    case 2:
    case 40039:
        SendMessageA(w, WM_CLOSE, 0, 0);
        return 1;
    case 40036:
    case 40035:
        OpenWithDialog(w, id == 40035);
        return 1;
    case 40053: HelpFile(w); return 1;
    case 40057: DocNew(w, DOCNEW_BLANK, nullptr, 0); return 1;
    case 40059: DocNew(w, DOCNEW_CAPTURE, nullptr, 0); return 1;
    case 40115: ScanSelectSource(w); return 1;
    case 40116: ScanAcquire(w, 0); return 1;
    case 40070: GifDefaultDlg(w); return 1;
    case 40047: DlgJpegQuality(w); return 1;
    case 40072: DlgRotationPitch(w); return 1;
    case 40110: {
        OPENFILENAMEA *ofn = OptFileDlgRecord();
        char *filter = (char *)ofn->lpstrFilter;
        // The dialog gets the address of the pointer and may replace it, so the result is stored
        // back in the record.
        DlgFileExtCase(w, &filter);
        ofn->lpstrFilter = filter;
        return 1;
    }
    case 40112: {
        int jp = AppIsJapanese();
        int n = GetIntDlg(w, jp ? "縦列ツールメニューの列数変更" : "Change number of lines in V-Tool",
                          jp ? "列数" : "Line Number", 4, 2, 12, s->ToolCmdVRow);
        // The range is tested here because AppSetToolColumns would raise a smaller result to 2
        // instead of leaving the setting alone.
        if (n >= 2 && n <= 12)
            AppSetToolColumns(w, n);
        return 1;
    }
    case 40143: {
        int jp = AppIsJapanese();
        int n = GetIntDlg(w, jp ? "グリッド間隔変更" : "Change Grid-Offset", jp ? "ドット数" : "Dot count", 1, 1,
                          100, s->EditViewGridSize);
        if (n >= 1 && n <= 100 && n != s->EditViewGridSize) {
            s->EditViewGridSize = n;
            if (DocHasFrames(DocCurrent()) && Flag(INIF_EditViewOnGrid))
                ViewRedrawAll();
        }
        return 1;
    }
    // In these toggles the flag changes before the menu is built, because AddItems reads the flag
    // to set the check mark.
    case 40054: ToggleFlag(INIF_CommandHelp); MenuBuildHelp(); return 1;
    case 40142: ToggleFlag(INIF_ViewTitleHelp); MenuBuildHelp(); return 1;
    case 40056: ToggleFlag(INIF_NeedBackupFile); MenuBuildEnvironment(); return 1;
    case 40077:
        ToggleFlag(INIF_EditViewOnGrid);
        MenuBuildEnvironment();
        if (DocHasFrames(DocCurrent()))
            ViewRedrawAll();
        return 1;
    case 41262: ToggleFlag(INIF2_ExpandOpenDir, 1); MenuBuildEnvironment(); return 1;
    case 40078:
        ToggleFlag(INIF_useMenuV270);
        CmdLayoutPalettes(Flag(INIF_useMenuV270));
        MenuBuildEnvironment();
        RebindPalettes();
        return 1;
    case 40117:
        ToggleFlag(INIF_useFileMenu);
        MenuBuildEnvironment();
        RebindPalettes();
        return 1;
    case 40104:
        // This flag affects how AppComputeLayout arranges the palettes, not the palettes
        // themselves, so a WM_SIZE is enough and nothing is bound again.
        ToggleFlag(INIF_able1LowMenu);
        MenuBuildEnvironment();
        SendMessageA(w, WM_SIZE, 0, 0);
        return 1;
    case 40071: AppRestart(nullptr); return 1;
    case 40141: AppStartProgramInFolder("mvsddel.exe", nullptr); return 1;
    case 40084: CmdShowShortCutKeyDlg(w); return 1;
    case 40086: s->useAnimationCursor[0] = 0; return 1;
    case 40146: CmdClick(85); return 1;
    case 41260: CmdClick(91); return 1;
    case 40148: SwitchLanguage(); return 1;
    case 40048: FxCmdMag(); return 1;
    case 40049: FxCmdSize(); return 1;
    case 40050: KomaCmdViewtry(); return 1;
    case 40055: UndoShowMaxDlg(w); return 1;
    case 40081: OptAskAniDelay(w); return 1;
    case 40085: FxCmdColor(); return 1;
    case 40088: FxCmdColsub(); return 1;
    case 40105: OptShowBmpDlg(w); return 1;
    case 40106: FxCmdEnbos(); return 1;
    case 40107: FxCmdSharp(); return 1;
    case 40108: FxCmdColinv(); return 1;
    case 40109: FxCmdColput(); return 1;
    case 40111: OptShowAviDlg(w); return 1;
    case 40145: FxCmdAngle(); return 1;
    case 40147: FxCmdBokashi(); return 1;
    case 41256: FxCmdMkBtn(); return 1;
    case 41257: FxCmdToneCurve(); return 1;
    case 41259: FxCmdOutlineExt(); return 1;
    case 40118:
        AppSetViewMaximized(0);
        // CloseWindow minimizes a window; it doesn't destroy it.
        if (ViewCount() > 0)
            CloseWindow(ViewWindowAt(ViewCount() - 1));
        return 1;
    case 40119: AppSetViewMaximized(0); return 1;
    case 40120:
    case 40150:
        if (ViewCount() > 0)
            SendMessageA(ViewWindowAt(ViewCount() - 1), WM_CLOSE, 0, 0);
        return 1;
    // The three caption buttons are one menu item. WM_DRAWITEM stored the command of the button
    // under the pointer: 40118, 40119 or 40120, so this can't send 40121 to itself again.
    case 40121: SendMessageA(w, WM_COMMAND, (WPARAM)g_captionCmd, 0); return 1;
    case 40149:
        ViewCreate(g_viewArea, DocCurrent(), ViewCount() > 0 ? ViewCurrentFrame() : 0);
        return 1;
    case VIEW_CMD_NEXT: NextView(); return 1;
    case VIEW_CMD_PREV: PrevView(); return 1;
    case 40154:
    case 40155:
        if (ViewCount() > 0)
            AppArrangeViews(w, id == 40154);
        return 1;
    case 40113:
        ShellExecuteA(w, nullptr, "https://zelvar.example/download", nullptr, nullptr, SW_SHOWNORMAL);
        return 1;
    case 41263:
        for (int i = 0; i < ViewCount(); i++)
            ViewZoomFit(ViewWindowAt(i));
        return 1;
    }
    if (AppInfoCommand(w, id))
        return 1;
    if (id >= 40061 && id <= 40068) {
        int n = id - 40061;
        char name[512];
        // A copy is used because adding or removing a recent file moves the entries in FileName.
        lstrcpynA(name, s->FileName[n], sizeof name);
        if (!name[0])
            return 1;
        DocSetDialogPathFromRecent(n);
        int before = DocCount();
        DocOpenNow(name);
        // The entry is dropped only if no document was added and the file is gone. A file that
        // exists but didn't open stays in the list.
        if (DocCount() == before && GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) {
            MenuRemoveRecentFile(name);
            DocSetDialogPathFromRecent(0);
        }
        return 1;
    }
    if (id >= 40123 && id <= 40138) {
        MenuSysMirrorCommand(id);
        return 1;
    }
    // The Window menu lists the newest view first, so the index is turned round: with 3 views, id
    // 40157 gives k = 1 and activates 3 - 1 - 1 = 1. An id beyond the current count is ignored.
    if (id >= 40156 && id <= 41255) {
        int k = id - 40156;
        if (k < ViewCount())
            ViewActivate(ViewCount() - k - 1);
        return 1;
    }
    return 0;
}

static void OnCreate(HWND w)
{
    // Set before anything else, because MenuCreateBar attaches the bar to the window it gets from
    // AppMainWindow.
    g_main = w;
    PixHubSetParentWindow(w);
    ZlvVMPrologue(w);
    // Without this a handle left in the menu module would make MenuCreateBar refresh the File menu
    // instead of building a bar.
    MenuReset();
    MenuCreateBar();
    RegisterChildClass("SkcToolClass", ToolPaletteWndProc, CS_HREDRAW | CS_VREDRAW);
    CmdResetPaletteWindowCount();
    for (int p = 0; p < 4; p++) {
        HWND pal = CreateWindowExA(0, "SkcToolClass", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                                   0, 0, 10, 10, w, nullptr, AppModule(), nullptr);
        CmdSetPaletteWnd(pal, p);
    }
    RegisterChildClass("SkcAttrClass", AttrBarWndProc, CS_HREDRAW | CS_VREDRAW);
    g_attr = CreateWindowExA(0, "SkcAttrClass", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                             10, 10, w, nullptr, AppModule(), nullptr);
    RegisterChildClass("SkcViewPanClass", ViewPanWndProc, 0);
    g_viewArea = CreateWindowExA(0, "SkcViewPanClass", "",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 10,
                                 10, w, nullptr, AppModule(), nullptr);
    // The children were created 10 x 10 at the origin and get their real places here, once they
    // all exist.
    AppLayoutChildren(w);
    AttrSetInterlace((AppIni.flags & INIF_InterlaceUsually) != 0);
    AttrSetTransColor(AppIni.Transparent);
    AttrSetTransparent((AppIni.flags & INIF_useTransparent) != 0);
    UiSetAppIcon(w);
    SetTimer(w, 1, 2000, nullptr);
}

// Stores the window's place and whether it is maximized. A minimized window is skipped, so the
// last useful place is kept.
static void RememberPlace(HWND w, int destroying)
{
    if (IsIconic(w))
        return;
    IniSettings *s = &AppIni;
    WINDOWPLACEMENT wp = {sizeof wp};
    GetWindowPlacement(w, &wp);
    int normal = wp.showCmd == SW_SHOWNORMAL && !IsZoomed(w);
    if (normal)
        s->flags &= ~INIF_useMaximize;
    else
        s->flags |= INIF_useMaximize;
    RECT r;
    GetWindowRect(w, &r);
    // If the window closes while maximized, its normal rectangle is stored next to the maximize
    // flag, not the screen-filling one.
    if (destroying && !normal)
        r = wp.rcNormalPosition;
    s->EditX = r.left, s->EditY = r.top;
    s->EditWidth = r.right - r.left, s->EditHeight = r.bottom - r.top;
}

static void OnArrived(HWND w, WPARAM wp, LPARAM lp)
{
    ZlvVMRecord *record = nullptr;
    if (!ZlvVMTranslateMessage(w, ZLVVM_MSG_ARRIVED, wp, lp, &record) || !record)
        return;
    // (zlvVM hands out only records whose data size matches the file it read)
    if (AppCheckHandOverRecord(record, ZLVVM_RECORD_SIZE + (int)record->dataSize)) {
        char path[512];
        // The path lies inside the record, so it is copied before the record is freed. This
        // function frees the record on both ways out.
        lstrcpynA(path, (const char *)record + ZLVVM_RECORD_SIZE, sizeof path);
        RasFree(record);
        DocOpenByName(path);
        return;
    }
    zlvlogWrite(" HandOver : a message that is not a file to open was dropped");
    RasFree(record);
}

static void DrawMenuBitmap(HDC dc, const char *name, int x, int y)
{
    BMIF *design = CmdLoadBitmapResource(AppModule(), name);
    BMIF *mapped = design ? CmdMapButtonColors(design) : nullptr;
    if (mapped)
        DrawBmifToDc(dc, mapped, x, y, mapped->biWidth, mapped->biHeight, SRCCOPY);
    if (mapped)
        RasFree(mapped);
    if (design)
        RasFree(design);
}

LRESULT CALLBACK AppMainWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        OnCreate(w);
        return 0;
    case WM_SIZE:
        AppLayoutChildren(w);
        InvalidateRect(w, nullptr, TRUE);
        RememberPlace(w, 0);
        return 0;
    case WM_MOVE:
        RememberPlace(w, 0);
        return 1;
    case WM_RENDERFORMAT:
    case WM_RENDERALLFORMATS:
    case WM_DESTROYCLIPBOARD:
        return CopyBufClipboardMessage(w, msg, wp, lp);
    case WM_DESTROY:
        // Comes first, while the window still exists and its handle can be used.
        CopyBufClipboardMessage(w, WM_RENDERALLFORMATS, 0, 0); // a copy stays on the clipboard
        KillTimer(w, 1);
        RememberPlace(w, 1);
        ZlvVMEpilogue(w);
        PostQuitMessage(0);
        g_main = nullptr;
        g_viewArea = g_attr = nullptr;
        MenuReset();
        return 0;
    case WM_CLOSE:
        // The window is destroyed only when DocCloseAll reports success. Returning 0 keeps
        // DefWindowProcA from destroying it otherwise.
        if (DocCloseAll(w, OptFileDlgRecord())) {
            PopupHelpHide();
            DestroyWindow(w);
        }
        return 0;
    case WM_ACTIVATE: {
        HWND other = (HWND)lp;
        if (other && AppTopLevelWindow(other) == w && other != FontChangeDlgWindow()) {
            if (LOWORD(wp) == WA_ACTIVE)
                CmdCallSelect();
            else if (LOWORD(wp) == WA_INACTIVE)
                CmdCallDeselect();
            return 0;
        }
        if (ViewCount() > 0)
            InvalidateRect(ViewWindowAt(ViewCount() - 1), nullptr, FALSE);
        return 0;
    }
    case WM_PALETTECHANGED:
        if (ViewCount() > 0)
            InvalidateRect(ViewWindowAt(ViewCount() - 1), nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        UiDrawBevel(dc, 0, 0, r.right, r.bottom, 1, GetSysColor(COLOR_BTNSHADOW),
                    GetSysColor(COLOR_BTNHIGHLIGHT));
        EndPaint(w, &ps);
        return 0;
    }
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT *m = (MEASUREITEMSTRUCT *)lp;
        // The mirror popup is recognised by the 40139 that MenuSetMaxMirror stored as item data,
        // since the id of a popup item isn't a command number.
        if (m->itemID == 40139 || m->itemData == 40139)
            m->itemWidth = 14, m->itemHeight = 14;
        else
            m->itemWidth = 50, m->itemHeight = 14;
        return TRUE;
    }
    case WM_DRAWITEM: {
        DRAWITEMSTRUCT *d = (DRAWITEMSTRUCT *)lp;
        if (d->itemData == 40139) {
            int x = (d->rcItem.left + d->rcItem.right - 14) / 2, y = (d->rcItem.top + d->rcItem.bottom - 14) / 2;
            DrawMenuBitmap(d->hDC, "vesysBMP", x, y);
            return TRUE;
        }
        int x = d->rcItem.right - 52;
        if (x < d->rcItem.left)
            x = (d->rcItem.left + d->rcItem.right - 50) / 2;
        const char *name = "venBMP";
        if (d->itemState & ODS_SELECTED) {
            POINT p;
            GetCursorPos(&p);
            RECT wr;
            GetWindowRect(w, &wr);
            // The item rectangle is relative to the window, so the window's left edge is taken
            // off. With the window at 100, x = 748 and the pointer at 870, off is 22, which picks
            // the middle button and 40119.
            int off = p.x - wr.left - x;
            name = off < 16 ? "veiBMP" : off < 32 ? "verBMP" : "vecBMP";
            g_captionCmd = off < 16 ? 40118 : off < 32 ? 40119 : 40120;
        }
        DrawMenuBitmap(d->hDC, name, x, d->rcItem.top);
        return TRUE;
    }
    case WM_WINDOWPOSCHANGING: {
        WINDOWPOS *p = (WINDOWPOS *)lp;
        // Keeps the window at least 84 pixels wider than palette 2: with pw = 300 a width of 200
        // becomes 384. Pure moves are skipped, and so is the composition in which that palette has
        // a row to itself.
        if (!(p->flags & SWP_NOSIZE) && !Flag(INIF_useMenuV270)) {
            int pw, ph;
            CmdGetPaletteExtent(2, p->cx, &pw, &ph);
            if (p->cx < pw + 84)
                p->cx = pw + 84;
        }
        break;
    }
    case WM_DISPLAYCHANGE:
        // wp is the new colour depth in bits per pixel. Below 8 the program reports it and asks to
        // close.
        if ((int)wp < 8) {
            AppDepthMessage(w);
            SendMessageA(w, WM_CLOSE, 0, 0);
            return 0;
        }
        AppSetDisplayDepth((int)wp);
        AppRefreshWorkArea();
        {
            int x, y, ww, wh;
            AppGetWorkArea(&x, &y, &ww, &wh);
            // The back buffer is replaced only when the work area has outgrown it, and then in
            // full screen size.
            if (ViewPanBackBufferTooSmall(ww, wh)) {
                int sw, sh;
                ScrGetScreenSize(&sw, &sh);
                ViewPanNewBackBuffer(sw, sh);
            }
        }
        return 0;
    case WM_KEYDOWN:
        if (CmdKeyDown((int)wp))
            return 0;
        break;
    case WM_MOUSEMOVE:
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        return 0;
    case WM_TIMER:
        if (wp != 1)
            break;
        // The timer is stopped during the refresh and started anew afterwards, so the 2000 ms
        // count from the end of the work and ticks can't pile up.
        KillTimer(w, 1);
        CmdRefreshClipboardButtons();
        SetTimer(w, 1, 2000, nullptr);
        return 0;
    case ZLVVM_MSG_ARRIVED:
        OnArrived(w, wp, lp);
        return 1;
    case 0x800:
        AppTakeDibBlock((HGLOBAL)wp);
        return 0;
    case WM_COMMAND:
        if (OnCommand(w, LOWORD(wp)))
            return 0;
        break;
    }
    return DefWindowProcA(w, msg, wp, lp);
}
