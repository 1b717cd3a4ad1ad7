/*
 * Small services of the whole application library: the busy state, message dispatch
 * during long work, fonts, fills and bevels, rectangle union, scaled DIB drawing, bitmap
 * capture, path joining, the application icon, the shared file dialog record and the
 * picker pop-up (a grid of caller-drawn items whose chosen value goes to the caller).
 */
#include "shell.h"
#include "services.h"
#include <commdlg.h>
#include <string.h>

static HWND g_busy;              // window holding the capture while busy
static HCURSOR g_busyPrev;       // cursor before the wait cursor
// Only whether this is null matters here: UiDrawDibSmooth then chooses the stretch mode. Nothing
// in this code draws with the handle or closes it.
static void *g_drawDib;          // DrawDib handle while the display has 8 bits
// Filled on the first call of OptFileDlgRecord; a zero lStructSize means that hasn't happened yet.
static OPENFILENAMEA g_ofn;      // the shared file dialog record
static char g_ofnFile[512], g_ofnTitle[512], g_ofnFolder[512];

// Switches the wait cursor and the mouse capture on for w, or off again. One window at most is
// busy, and calls aren't counted, so one call with on = 0 ends the state after several with on =
// 1.
void BusySet(HWND w, int on)
{
    if (on) {
        // The other window's state is ended first, which restores its cursor. Otherwise the wait
        // cursor would be saved below as the one to go back to.
        if (g_busy && g_busy != w)
            BusySet(g_busy, 0);
        // Going on for the same window would also save the wait cursor as the previous one.
        if (g_busy)
            return;
        g_busy = w;
        SetCapture(w);
        g_busyPrev = SetCursor(CurGetHandle(CurGet(1, (const char *)IDC_WAIT)));
        return;
    }
    // Without a busy window the capture may belong to someone else and must not be released. Past
    // this test w isn't looked at: whichever window is busy is ended.
    if (!g_busy)
        return;
    SetCursor(g_busyPrev);
    ReleaseCapture();
    g_busy = nullptr;
}
HWND BusyWindow(void) { return g_busy; }

// Empties the message queue without waiting. Window procedures run inside this call, so a caller
// in the middle of long work must expect its state to be changed by them.
void UiPumpMessages(void)
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        // PM_REMOVE has already taken the message, so it is posted again. The loop must end here,
        // as the next peek would fetch the same WM_QUIT over and over.
        if (m.message == WM_QUIT) {
            PostQuitMessage((int)m.wParam); // the main loop still has to see it
            return;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void UiMakeLogFont(LOGFONTA *lf, int width, int height, int weight, int italic, int escapement,
                   const char *face)
{
    memset(lf, 0, sizeof *lf);
    lf->lfWidth = width;
    lf->lfHeight = height;
    lf->lfWeight = weight;
    lf->lfItalic = (BYTE)(italic != 0);
    lf->lfEscapement = escapement;
    lf->lfCharSet = DEFAULT_CHARSET;
    // Without a face name GDI chooses by the other fields. A longer name is cut to 31 characters
    // and the NUL.
    if (face)
        lstrcpynA(lf->lfFaceName, face, LF_FACESIZE);
}

// The right and bottom edges are left out: 0, 0, 10, 10 fills pixels 0 to 9 each way.
void UiFillRect(HDC dc, COLORREF colour, int l, int t, int r, int b)
{
    HBRUSH brush = CreateSolidBrush(colour);
    RECT rc = {l, t, r, b};
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

// Draws two joined segments. LineTo leaves out its end point, so the pixel at x2, y2 isn't drawn
// and callers pass a point one step further.
static void Line3(HDC dc, COLORREF c, int x0, int y0, int x1, int y1, int x2, int y2)
{
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    LineTo(dc, x2, y2);
    // A pen can't be deleted properly while it is selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Draws nested frames from the outside in. At the origin with w = h = 10, the first tl line covers
// x = 0 from y = 8 up and the top row to x = 9; br covers the bottom row and x = 9 up to y = 1. So
// the top right pixel is tl and the bottom left one is br.
void UiDrawBevel(HDC dc, int x, int y, int w, int h, int lines, COLORREF tl, COLORREF br)
{
    for (int i = 0; i < lines; i++) {
        Line3(dc, tl, x + i, y + h - 2 - i, x + i, y + i, x + w - i, y + i);
        Line3(dc, br, x + i, y + h - 1 - i, x + w - 1 - i, y + h - 1 - i, x + w - 1 - i, y + i);
    }
}

// Sum of the squared components, 0 for black and 195075 for white: the smaller result is the
// darker colour.
static int Darkness(COLORREF c)
{
    return GetRValue(c) * GetRValue(c) + GetGValue(c) * GetGValue(c) + GetBValue(c) * GetBValue(c);
}

void UiDrawShadeFrame(HDC dc, int x, int y, int w, int h, int lines, COLORREF a, COLORREF b)
{
    // The darker colour gets the top right corner. With w = 10 at the origin and b darker, a stops
    // at x = 8 and b takes the pixel 9, 0. Otherwise a runs to x = 9 and b stops at y = 1.
    int d = Darkness(b) < Darkness(a) ? 1 : 0;
    for (int k = 0; k < lines; k++) {
        Line3(dc, a, x + k, y + h - 1 - d - k, x + k, y + k, x + w - d - k, y + k);
        Line3(dc, b, x - d + k, y + h - 1 - k, x + w - 1 - k, y + h - 1 - k, x + w - 1 - k, y - d + k);
    }
}

// A start value for UiRectUnion: any smaller x or y replaces 32767, and the right and bottom edges
// come to 0. It is therefore neutral for rectangles whose right and bottom edges are at 0 or
// beyond.
void UiRectSetEmpty(UiRect *r)
{
    r->x = r->y = 32767;
    r->w = r->h = -32767;
}

void UiRectUnion(UiRect *r, const UiRect *o)
{
    int64_t l = r->x < o->x ? r->x : o->x, t = r->y < o->y ? r->y : o->y;
    // The edges are added in 64 bits, so a large position plus a large size can't overflow in the
    // comparison.
    int64_t rr = (int64_t)r->x + r->w > (int64_t)o->x + o->w ? (int64_t)r->x + r->w : (int64_t)o->x + o->w;
    int64_t bb = (int64_t)r->y + r->h > (int64_t)o->y + o->h ? (int64_t)r->y + r->h : (int64_t)o->y + o->h;
    r->x = (int32_t)l;
    r->y = (int32_t)t;
    r->w = (int32_t)(rr - l);
    r->h = (int32_t)(bb - t);
}

void UiSetDrawDib(void *handle) { g_drawDib = handle; }

static void Stretch(HDC dc, int mode, int x, int y, int w, int h, const BITMAPINFO *hdr,
                    const void *bits, int sx, int sy, int sw, int sh)
{
    int old = SetStretchBltMode(dc, mode);
    // Windows requires the brush origin to be set again after switching to HALFTONE, or the
    // pattern may be misaligned.
    if (mode == HALFTONE)
        SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, bits, hdr, DIB_RGB_COLORS, SRCCOPY);
    // The device context belongs to the caller, so its stretch mode is put back.
    SetStretchBltMode(dc, old);
}

void UiDrawDib(HDC dc, int x, int y, int w, int h, const BITMAPINFO *hdr, const void *bits,
               int sx, int sy, int sw, int sh)
{
    Stretch(dc, COLORONCOLOR, x, y, w, h, hdr, bits, sx, sy, sw, sh);
}

void UiDrawDibSmooth(HDC dc, int x, int y, int w, int h, const BITMAPINFO *hdr, const void *bits,
                     int sx, int sy, int sw, int sh)
{
    // Shrinking in one direction is enough: 100 x 100 drawn at 50 x 200 takes HALFTONE, which
    // averages pixels instead of dropping them. Enlarging, or a set DrawDib handle, takes
    // COLORONCOLOR.
    int shrink = w < sw || h < sh;
    Stretch(dc, shrink && !g_drawDib ? HALFTONE : COLORONCOLOR, x, y, w, h, hdr, bits, sx, sy, sw, sh);
}

// Makes a DIB with the size and depth of the bitmap but doesn't copy its pixels; UiBitmapToDib
// does that. Returns null for a null or unreadable handle. The caller owns the result.
BMIF *UiNewDibForBitmap(HBITMAP bitmap)
{
    BITMAP bm;
    if (!bitmap || !GetObjectA(bitmap, sizeof bm, &bm))
        return nullptr;
    int bits = bm.bmBitsPixel * bm.bmPlanes;
    return RasCreateClearBMIFStruct(1, bits, bm.bmWidth, bm.bmHeight);
}

BMIF *UiBitmapToDib(HBITMAP bitmap)
{
    BMIF *out = UiNewDibForBitmap(bitmap);
    if (!out)
        return nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Up to 8 bits a full table of 4-byte colours lies between header and pixels: 8 bits give 256
    // entries, so the pixels start 1024 bytes after the header. Deeper images have no table.
    int colours = out->biBitCount <= 8 ? 1 << out->biBitCount : 0;
    BYTE *bits = (BYTE *)out + out->biSize + colours * 4;
    // GetDIBits fills in the colour table as well as the pixels. It returns the number of lines
    // copied, and fewer than the whole height counts as failure.
    int ok = GetDIBits(dc, bitmap, 0, (UINT)out->biHeight, bits, (BITMAPINFO *)out,
                       DIB_RGB_COLORS) == out->biHeight;
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    if (!ok) {
        RasFree(out);
        return nullptr;
    }
    return out;
}

// Joins folder and name with exactly one backslash between them. Returns 0 if the parts don't fit,
// and also if the joined text has two characters or fewer, though out has then been written.
int StrJoinPath(const char *folder, const char *name, char *out, int outSize)
{
    char f[512];
    if (!StrCopyWhole(f, sizeof f, folder)) {
        // The result is emptied so that a caller who ignores the 0 doesn't go on with an old path.
        if (out && outSize > 0)
            out[0] = 0;
        return 0;
    }
    int n = lstrlenA(f);
    // The format below adds a backslash, so one at the end is dropped: "C:\a\" becomes "C:\a". In
    // a double-byte code page the last byte of a character can have the same value as a backslash;
    // such a byte must stay, or the character would be broken.
    if (n > 0 && f[n - 1] == '\\' && !(n >= 2 && TextIsDbcsPair(f + n - 2)))
        f[n - 1] = 0;
    // a join that does not fit is refused whole, never cut to another name
    return StrFormatWhole(out, outSize, "%s\\%s", f, name ? name : "") && lstrlenA(out) > 2;
}

void UiSetAppIcon(HWND w)
{
    HICON icon = LoadIconA(AppLauncherModule(), "SKETCHERYICON");
    if (icon)
        SendMessageA(w, WM_SETICON, ICON_BIG, (LPARAM)icon);
}

// The set-up runs once, so what callers change in the record stays for the next dialog. The
// buffers are static and the pointers to them remain valid.
OPENFILENAMEA *OptFileDlgRecord(void)
{
    if (!g_ofn.lStructSize) {
        g_ofn.lStructSize = sizeof g_ofn;
        g_ofn.lpstrFile = g_ofnFile;
        g_ofn.nMaxFile = sizeof g_ofnFile;
        g_ofn.lpstrFileTitle = g_ofnTitle;
        g_ofn.nMaxFileTitle = sizeof g_ofnTitle;
        g_ofn.lpstrInitialDir = g_ofnFolder;
    }
    return &g_ofn;
}
char *OptFileDlgName(void) { return OptFileDlgRecord()->lpstrFile; }
char *OptFileDlgFolder(void)
{
    OptFileDlgRecord();
    g_ofn.lpstrInitialDir = g_ofnFolder; // the raster core's set-up may have replaced it
    return g_ofnFolder;
}

// ---- picker pop-up ----
static struct {
    HWND window;                  // the pop-up
    // Is repainted when the pop-up closes. The window itself is created under the main window when
    // there is one.
    HWND owner;
    PopupPickerItem *items;       // RasMalloc copy
    int count;
    PopupPickerDrawProc draw;
    PopupPickerSelectProc select;
    int hot;                      // -1 none
    // Only a hot item set by the mouse is dropped when the pointer leaves the cells; one chosen by
    // key stays.
    int hotByMouse;               // the mouse set the hot item
} g_pick = {nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, 0};

int PopupPickerIsOpen(void) { return g_pick.window != nullptr; }
HWND PopupPickerWindow(void) { return g_pick.window; }

// Places the items row by row and returns the size of the window. A column is as wide as its
// widest item and a row as high as its tallest, so cells line up. All edges stored are inclusive.
int PopupPickerLayout(PopupPickerItem *items, int count, int columns, int *w, int *h)
{
    if (columns < 1)
        columns = 1;
    // Rounded up, so a last row that isn't full counts: 7 items in 3 columns give 9 / 3 = 3.
    int rows = (count + columns - 1) / columns;
    int y = 10, maxX = 0;
    for (int r = 0; r < rows; r++) {
        int rowH = 0;
        for (int c = 0; c < columns && r * columns + c < count; c++)
            if (items[r * columns + c].contentH > rowH)
                rowH = items[r * columns + c].contentH;
        int x = 1, bottom = y;
        for (int c = 0; c < columns && r * columns + c < count; c++) {
            int colW = 0;
            // Steps down column c through all rows, so each row finds the same width for it.
            for (int k = c; k < count; k += columns)
                if (items[k].contentW > colW)
                    colW = items[k].contentW;
            PopupPickerItem *it = &items[r * columns + c];
            it->cellL = x;
            it->contL = x + 9;
            it->contR = it->contL + it->contentW - 1;
            it->cellR = it->contL + colW + 8;
            x = it->cellR + 1;
            it->cellT = y + 1;
            it->contT = it->cellT + 2;
            it->contB = it->contT + it->contentH - 1;
            it->cellB = it->contT + rowH + 1;
            bottom = it->cellB;
            if (x > maxX)
                maxX = x;
        }
        // The next cell starts one pixel below this value. With y = 10 and a row height of 10,
        // cells run from 11 to 24 and the next row starts at 25.
        y = bottom;
    }
    *w = maxX;
    *h = y + 10;
    return 1;
}

static int PickAt(int x, int y)
{
    for (int i = 0; i < g_pick.count; i++) {
        const PopupPickerItem *it = &g_pick.items[i];
        if (x >= it->cellL && x <= it->cellR && y >= it->cellT && y <= it->cellB)
            return i;
    }
    return -1;
}

static void PickChoose(int i)
{
    // Destroying the window frees the items in WM_DESTROY, so callback and value are read first.
    // The callback runs after that and can open a new picker. With i = -1 the picker just closes.
    PopupPickerSelectProc sel = g_pick.select;
    int value = i >= 0 ? g_pick.items[i].value : 0;
    DestroyWindow(g_pick.window);
    if (i >= 0 && sel)
        sel(value);
}

static void PickSetHot(HWND w, int i, int byMouse)
{
    // No background erase is asked for, because WM_PAINT fills the whole window itself.
    if (i != g_pick.hot)
        InvalidateRect(w, nullptr, FALSE);
    g_pick.hot = i;
    g_pick.hotByMouse = byMouse;
}

static LRESULT CALLBACK PopupPickerWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        g_pick.window = w;
        // With the capture, clicks outside the pop-up arrive here too and can close it.
        SetCapture(w);
        g_pick.hot = -1;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
        UiFillRect(dc, GetSysColor(COLOR_BTNFACE), 0, 0, r.right, r.bottom);
        UiDrawBevel(dc, 0, 0, r.right, r.bottom, 2, hi, sh);
        UiDrawBevel(dc, 2, 2, r.right - 4, r.bottom - 4, 1, hi, RGB(0, 0, 0));
        for (int i = 0; i < g_pick.count; i++)
            if (g_pick.draw)
                g_pick.draw(dc, &g_pick.items[i]);
        if (g_pick.hot >= 0) {
            const PopupPickerItem *it = &g_pick.items[g_pick.hot];
            HPEN pen = CreatePen(PS_SOLID, 1, 0x40CFC0);
            HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
            // The frame is combined with what lies under it, so it has to come after the items. As
            // each paint starts from a fresh background, it can't cancel an earlier frame.
            int rop = SetROP2(dc, R2_XORPEN);
            // Rectangle leaves out its right and bottom edges while the cell edges are inclusive,
            // hence the + 1.
            Rectangle(dc, it->cellL, it->cellT, it->cellR + 1, it->cellB + 1);
            SetROP2(dc, rop);
            SelectObject(dc, ob);
            SelectObject(dc, op);
            DeleteObject(pen);
        }
        EndPaint(w, &ps);
        return 0;
    }
    case WM_KEYDOWN:
        if (wp == VK_RETURN) {
            PickChoose(g_pick.hot);
        } else if (wp == VK_ESCAPE) {
            DestroyWindow(w);
        } else if (wp == VK_DOWN && g_pick.count > 0) {
            PickSetHot(w, g_pick.hot < 0 ? 0 : (g_pick.hot + 1) % g_pick.count, 0);
        } else if (wp == VK_UP && g_pick.count > 0) {
            // Adding count - 1 steps back without going negative: from 0 with three items, (0 + 3
            // - 1) % 3 = 2.
            PickSetHot(w, g_pick.hot < 0 ? g_pick.count - 1 : (g_pick.hot + g_pick.count - 1) % g_pick.count, 0);
        }
        return 0;
    case WM_MOUSEMOVE: {
        // While the mouse is captured the position can be left of or above the window; the cast to
        // short keeps it negative.
        int i = PickAt((short)LOWORD(lp), (short)HIWORD(lp));
        if (i >= 0)
            PickSetHot(w, i, 1);
        else if (g_pick.hotByMouse)
            PickSetHot(w, -1, 0);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        RECT r;
        GetClientRect(w, &r);
        POINT p = {(short)LOWORD(lp), (short)HIWORD(lp)};
        // A press inside does nothing yet. The choice is made on release, so the user can still
        // move to another item.
        if (!PtInRect(&r, p))
            DestroyWindow(w);
        return 0;
    }
    case WM_LBUTTONUP: {
        RECT r;
        GetClientRect(w, &r);
        POINT p = {(short)LOWORD(lp), (short)HIWORD(lp)};
        if (!PtInRect(&r, p)) {
            DestroyWindow(w);
            return 0;
        }
        int i = PickAt(p.x, p.y);
        // A release on the margin hits no cell and leaves the picker open.
        if (i >= 0)
            PickChoose(i);
        return 0;
    }
    case WM_RBUTTONUP:
        DestroyWindow(w);
        return 0;
    // Each way of closing ends here, so the copy is freed and the state cleared in one place. A
    // new picker can open once window is null.
    case WM_DESTROY:
        if (g_pick.owner)
            InvalidateRect(g_pick.owner, nullptr, TRUE);
        ReleaseCapture();
        if (g_pick.items)
            RasFree(g_pick.items);
        g_pick.items = nullptr;
        g_pick.count = 0;
        g_pick.window = nullptr;
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

// Opens the picker at a point in client coordinates of owner. The items are copied, so the
// caller's array isn't needed afterwards.
int PopupPickerOpen(HWND owner, int x, int y, int columns, int count, const PopupPickerItem *items,
                    PopupPickerDrawProc draw, PopupPickerSelectProc select)
{
    if (g_pick.window || count <= 0 || !items)
        return 0;
    PopupPickerItem *copy = (PopupPickerItem *)RasMalloc(count * (int)sizeof(PopupPickerItem));
    if (!copy)
        return 0;
    memcpy(copy, items, sizeof(PopupPickerItem) * count);
    POINT pt = {x, y};
    ClientToScreen(owner, &pt);
    int w, h;
    PopupPickerLayout(copy, count, columns, &w, &h);
    static int registered;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = PopupPickerWndProc;
        wc.hInstance = AppModule();
        wc.lpszClassName = "SkcPopupDrawClass";
        registered = RegisterClassA(&wc) != 0;
    }
    int wx, wy, ww, wh;
    ScrGetWorkArea(&wx, &wy, &ww, &wh);
    // The left and top limits come last, so a picker larger than the work area still shows its top
    // left corner. Example: with a right end of 1920 and w = 100, x = 1915 becomes 1820.
    if (pt.x + w > wx + ww) pt.x = wx + ww - w;
    if (pt.y + h > wy + wh) pt.y = wy + wh - h;
    if (pt.x < wx) pt.x = wx;
    if (pt.y < wy) pt.y = wy;
    // The state must be complete before the window is created, as its messages already arrive
    // during that call.
    g_pick.owner = owner;
    g_pick.items = copy;
    g_pick.count = count;
    g_pick.draw = draw;
    g_pick.select = select;
    HWND win = CreateWindowExA(WS_EX_TOOLWINDOW, "SkcPopupDrawClass", "", WS_POPUP | WS_VISIBLE,
                               pt.x, pt.y, w, h, AppMainWindow() ? AppMainWindow() : owner, nullptr,
                               AppModule(), nullptr);
    if (!win) {
        RasFree(copy);
        g_pick.items = nullptr;
        g_pick.count = 0;
        return 0;
    }
    return 1;
}
