/*
 * Documents that no file stands behind: a new white picture of a chosen size, a capture
 * of the screen or of a dragged rectangle of it, and a picture handed over as a packed
 * DIB (a scanner's delivery through zlvTwain, or a paste with no document open).
 */
#include "shell.h"
#include "services.h"
#include "newpic.h"
#include "zlvtwain.h"
#include "../history/hist.h"
#include <stdio.h>
#include <string.h>

// The values a new picture is made with.
typedef struct NewValues {
    int32_t resX, resY;        // dots per 100 inches; 0 = the BMP type's default
    int32_t x, y;              // frame offset
    int32_t width, height;     // pixels
    int32_t interlace, transparent;
    COLORREF keyColor;         // transparent colour
    int32_t delay;             // 1/6000 s
    int32_t disposal;
} NewValues;

static int BmpType(void) { return GetRasFileType("*.bmp", 0); }

static void Defaults(NewValues *v, int transparencyAllowed)
{
    memset(v, 0, sizeof *v);
    v->delay = AppIni.delayTime;
    v->interlace = (AppIni.flags & INIF_InterlaceUsually) != 0;
    v->transparent = transparencyAllowed && (AppIni.flags & INIF_useTransparent) != 0;
    v->keyColor = AppIni.Transparent;
}

static void NoMemoryMessage(HWND owner)
{
    int jp = AppIsJapanese();
    ZlvMsgBox(owner, jp ? "メモリー不足で新しい画像を作れませんでした。" : "The new picture could not be made: not enough memory.",
              jp ? "新規作成" : "New", MB_ICONHAND, jp);
}

// Copies the screen rectangle at (sx, sy) into the section's top-left corner.
static void CopyScreen(DibSection *s, int sx, int sy, int w, int h)
{
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, s->bitmap);
    BitBlt(mem, 0, 0, w, h, screen, sx, sy, SRCCOPY);
    GdiFlush();
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

static DibSection *g_frozen;  // the screen frozen by a rectangle selection (below)

static void ScrFreeFrozen(void)
{
    DibFreeSection(g_frozen);
    g_frozen = nullptr;
}

// A white (kind 0) or screen-copied (kind 1) 24-bit packed picture of the values' size;
// null when it cannot be made. Caller frees with RasFree.
static BMIF *MakePicture(int kind, const NewValues *v, int sx, int sy)
{
    DibSection *s = DibCreateSection(24, v->width, v->height, 0, nullptr);
    if (!s || !s->bitmap || !s->bits) {
        DibFreeSection(s);
        return nullptr;
    }
    if (kind == DOCNEW_CAPTURE && g_frozen && g_frozen->bitmap) {
        HDC screen = GetDC(nullptr);
        HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
        HGDIOBJ oldFrom = SelectObject(from, g_frozen->bitmap), oldTo = SelectObject(to, s->bitmap);
        BitBlt(to, 0, 0, v->width, v->height, from, sx, sy, SRCCOPY);
        GdiFlush();
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        DeleteDC(from);
        DeleteDC(to);
        ReleaseDC(nullptr, screen);
    } else if (kind == DOCNEW_CAPTURE) {
        CopyScreen(s, sx, sy, v->width, v->height);
    } else {
        size_t stride = (size_t)RasStride(v->width, 24);
        memset(s->bits, 0xFF, stride * (size_t)v->height);
    }
    BMIF *packed = DibSectionToPacked(s);
    DibFreeSection(s);
    return packed;
}

int DocNew(HWND owner, int kind, const BMIF *image, int transparencyAllowed)
{
    NewValues v;
    Defaults(&v, transparencyAllowed);
    int sx = 0, sy = 0;
    if (kind == DOCNEW_BLANK) {
        // asked as for a BMP picture: no interlace, no transparency
        if (!NewSizeDlgForType(owner, BmpType(), &v.resX, &v.resY, &v.x, &v.y, &v.width, &v.height, &v.interlace,
                               &v.transparent, &v.keyColor, &v.delay, &v.disposal))
            return 0;
    } else if (kind == DOCNEW_CAPTURE) {
        if (!ScrPickCaptureArea(owner, &sx, &sy, &v.width, &v.height))
            return 0;
    } else {
        if (!image || image->biWidth <= 0 || image->biHeight == 0)
            return 0;
        v.width = image->biWidth;
        v.height = image->biHeight < 0 ? -image->biHeight : image->biHeight;
        v.resX = (int32_t)(image->biXPelsPerMeter * 2.54 + (image->biXPelsPerMeter >= 0 ? 0.5 : -0.5));
        v.resY = (int32_t)(image->biYPelsPerMeter * 2.54 + (image->biYPelsPerMeter >= 0 ? 0.5 : -0.5));
    }
    // The picture is made before the document: a picture that cannot be made (too big for
    // the memory left) leaves no empty document behind.
    BMIF *made = nullptr;
    const BMIF *picture = image;
    if (kind != DOCNEW_PICTURE) {
        made = MakePicture(kind, &v, sx, sy);
        ScrFreeFrozen();
        if (!made) {
            NoMemoryMessage(owner);
            return 0;
        }
        picture = made;
    }
    if (!DocAddSlot()) {
        if (made)
            RasFree(made);
        NoMemoryMessage(owner);
        return 0;
    }
    int doc = DocCount() - 1;
    OptFileDlgName()[0] = 0;
    DocSetName(doc, "untitled");
    if (!DocAddFrame(doc, picture, nullptr, v.x, v.y, v.interlace, v.transparent, v.keyColor, v.delay, 0,
                     v.disposal, nullptr, 0, 0, 0)) {
        if (made)
            RasFree(made);
        DocDestroy(doc, nullptr);
        NoMemoryMessage(owner);
        return 0;
    }
    DocRecord *d = DocGet(doc);
    d->saveType = BmpType();
    d->resX = v.resX, d->resY = v.resY;
    if (d->resX <= 0 || d->resY <= 0) {
        int32_t dx = 7200, dy = 7200;
        RasGetLibraryDefDotPer100Inch(d->saveType, &dx, &dy);
        d->resX = dx, d->resY = dy;
    }
    if (made)
        RasFree(made);
    DocFitCanvas(doc);
    d->flags = (AppIni.flags & INIF_useGifLocalPalette) ? DOC_LOCALPALETTE : 0;
    d->loopCount = 0;
    if (AppIni.Author[0]) {
        d->author = (char *)RasMalloc(lstrlenA(AppIni.Author) + 1);
        if (d->author)
            lstrcpyA(d->author, AppIni.Author);
    }
    // a document no view shows could not be reached: without its view it goes again
    if (!ViewCreate(AppViewArea(), doc, 0) || !DocGet(doc)->viewCount) {
        DocDestroy(doc, nullptr);
        return 0;
    }
    d = DocGet(doc);
    d->flags |= DOC_MODIFIED;
    HistMarkSaved(doc);
    ViewRefreshFrom(doc, 0, 1);
    DocRetitle(doc);
    MenuRefresh();
    return 1;
}

/* ---------------------------------------------------------------------------
 * The capture rectangle
 * ------------------------------------------------------------------------- */

// The screen as it was when the rectangle selection began: the selection window shows it
// (the screen "shows through", frozen) and the capture copies from it, so the picture is
// the screen the user chose from, whatever repainting the window's closing leaves to do.

static struct {
    int dragging;            // the mouse is captured
    POINT a, b;              // the corners, in the window's client coordinates
    int x, y, w, h;          // the result in screen pixels
} g_pick;

static void XorRect(HWND w)
{
    HDC dc = GetDC(w);
    DrawXorRect(dc, g_pick.a.x, g_pick.a.y, g_pick.b.x, g_pick.b.y);
    ReleaseDC(w, dc);
}

// The screen-sized window goes out of sight before it ends: hidden, out of the topmost
// band and shrunk, so that nothing of it is left over the screen that is read next.
static void EndRectDialog(HWND w, INT_PTR result)
{
    SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE);
    EndDialog(w, result);
}

static INT_PTR CALLBACK RectDlgProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        int sw, sh;
        ScrGetScreenSize(&sw, &sh);
        SetWindowPos(w, HWND_TOPMOST, 0, 0, sw, sh, SWP_SHOWWINDOW);
        g_pick.dragging = 0;
        return TRUE;
    }
    case WM_ERASEBKGND:
        return TRUE;  // the screen shows through
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        if (g_frozen && g_frozen->bitmap) {
            POINT origin = {0, 0};
            ClientToScreen(w, &origin);
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, g_frozen->bitmap);
            RECT r = ps.rcPaint;
            BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, r.left + origin.x, r.top + origin.y, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
            if (g_pick.dragging)
                DrawXorRect(dc, g_pick.a.x, g_pick.a.y, g_pick.b.x, g_pick.b.y);
        }
        EndPaint(w, &ps);
        return TRUE;
    }
    case WM_SETCURSOR:
        SetCursor(CmdGetOwnCursor(13));
        SetWindowLongPtrA(w, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_LBUTTONDOWN:
        g_pick.a.x = g_pick.b.x = (short)LOWORD(lp);
        g_pick.a.y = g_pick.b.y = (short)HIWORD(lp);
        XorRect(w);
        SetCapture(w);
        g_pick.dragging = 1;
        return TRUE;
    case WM_MOUSEMOVE:
        if (!g_pick.dragging)
            return FALSE;
        XorRect(w);
        g_pick.b.x = (short)LOWORD(lp);
        g_pick.b.y = (short)HIWORD(lp);
        XorRect(w);
        return TRUE;
    case WM_LBUTTONUP: {
        if (!g_pick.dragging)
            return FALSE;
        XorRect(w);
        g_pick.b.x = (short)LOWORD(lp);
        g_pick.b.y = (short)HIWORD(lp);
        g_pick.dragging = 0;
        POINT a = g_pick.a, b = g_pick.b;
        ClientToScreen(w, &a);
        ClientToScreen(w, &b);
        g_pick.x = a.x < b.x ? a.x : b.x;
        g_pick.y = a.y < b.y ? a.y : b.y;
        g_pick.w = (a.x > b.x ? a.x - b.x : b.x - a.x) + 1;
        g_pick.h = (a.y > b.y ? a.y - b.y : b.y - a.y) + 1;
        ReleaseCapture();
        EndRectDialog(w, 1);
        return TRUE;
    }
    case WM_CAPTURECHANGED:
        // the drag lost the mouse: its rectangle goes and a new drag can start
        if (g_pick.dragging && (HWND)lp != w) {
            XorRect(w);
            g_pick.dragging = 0;
        }
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDCANCEL) {
            if (g_pick.dragging)
                ReleaseCapture();
            g_pick.dragging = 0;
            EndRectDialog(w, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

static INT_PTR CALLBACK AreaDlgProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        UiSetAppIcon(w);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == 1 || LOWORD(wp) == 1027 || LOWORD(wp) == 2) {
            EndDialog(w, LOWORD(wp));
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// Lets the windows the dialogs covered paint themselves again (the desktop's among them,
// in another process, and the display server's own copy of the screen) before the screen
// is read: about a second, with this thread's messages going on.
static void Settle(void)
{
    RedrawWindow(nullptr, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    for (int i = 0; i < 20; i++) {
        UiPumpMessages();
        Sleep(50);
    }
    UiPumpMessages();
}

// Under Wine on a display without a window manager, a screen-sized window leaves the
// program's other windows unmapped on the display while the system still counts them
// shown; the screen read next would miss them. Shown again, they are back.
static BOOL CALLBACK ShowAgainProc(HWND w, LPARAM)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || IsIconic(w))
        return TRUE;
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(w, nullptr, 0, 0, 0, 0, keep | SWP_HIDEWINDOW);
    SetWindowPos(w, nullptr, 0, 0, 0, 0, keep | SWP_SHOWWINDOW);
    return TRUE;
}

static void ShowAgain(HWND owner)
{
    (void)owner;
    EnumWindows(ShowAgainProc, 0);
}

int ScrPickCaptureArea(HWND owner, int *x, int *y, int *width, int *height)
{
    *x = *y = *width = *height = 0;
    ScrFreeFrozen();
    INT_PTR choice = DialogBoxParamA(AppModule(), DlgMakeName("HARDCOPYAREADLG"), owner, AreaDlgProc, 0);
    Settle();
    if (choice == 1) {
        ScrGetScreenSize(width, height);
        return *width > 0 && *height > 0;
    }
    if (choice != 1027)
        return 0;
    memset(&g_pick, 0, sizeof g_pick);
    ScrFreeFrozen();
    int sw, sh;
    ScrGetScreenSize(&sw, &sh);
    g_frozen = DibCreateSection(24, sw, sh, 0, nullptr);
    if (g_frozen)
        CopyScreen(g_frozen, 0, 0, sw, sh);
    INT_PTR got = DialogBoxParamA(AppModule(), "FIXEDDLG", owner, RectDlgProc, 0);
    ShowAgain(owner);
    Settle();
    if (got != 1 || g_pick.w <= 0 || g_pick.h <= 0) {
        ScrFreeFrozen();
        return 0;
    }
    *x = g_pick.x, *y = g_pick.y, *width = g_pick.w, *height = g_pick.h;
    return 1;
}

/* ---------------------------------------------------------------------------
 * Pictures handed over, and the scanner
 * ------------------------------------------------------------------------- */

int DocTakeDib(HWND owner, HGLOBAL block)
{
    // A handle is looked at only while this instance waits for its own scan: any other
    // process can post this message, and its number would name nothing of ours, or
    // worse, a block of ours that is not a picture.
    if (!block || !AppScanRunning())
        return 0;
    int made = 0;
    SIZE_T size = GlobalSize(block);
    const BMIF *data = size ? (const BMIF *)GlobalLock(block) : nullptr;
    // only a header whose sizes fit within the block it came in is read further
    if (data && AppCheckPackedDib(data, size)) {
        int need = RasGetBMIFSize(data);
        BMIF *copy = need > 0 && (SIZE_T)need <= size ? (BMIF *)RasMalloc(need) : nullptr;
        if (copy) {
            memcpy(copy, data, (size_t)need);
            made = DocNew(owner, DOCNEW_PICTURE, copy, 0);
            RasFree(copy);
        }
    }
    if (data)
        GlobalUnlock(block);
    GlobalFree(block);
    return made;
}

static TwIdentity g_identity;   // the application's TWAIN identity
static int g_identityGiven;     // zlvTwain has it

const void *ScanIdentity(void) { return &g_identity; }

static void GiveIdentity(HWND owner)
{
    if (g_identityGiven)
        return;
    TwIdentity *id = &g_identity;
    memset(id, 0, sizeof *id);
    id->id = 0;
    id->version.majorNum = 1;
    id->version.minorNum = 703;
    id->version.language = 13;  // USA
    id->version.country = 1;    // USA
    lstrcpynA(id->version.info, "TWAIN32 ZlvTwain 1.0.0  1999/7/1", sizeof id->version.info);
    id->protocolMajor = 1;
    id->protocolMinor = 0;
    id->supportedGroups = TW_DG_CONTROL | TW_DG_IMAGE;
    lstrcpynA(id->manufacturer, "Zelvar Creation", sizeof id->manufacturer);
    lstrcpynA(id->productFamily, "TWAIN Interface", sizeof id->productFamily);
    lstrcpynA(id->productName, "ZlvTwain", sizeof id->productName);
    g_identityGiven = ZlvTwainInit(id, owner);
}

void ScanSelectSource(HWND owner)
{
    GiveIdentity(owner);
    ZlvTwainSelect(owner);
}

int ScanAcquire(HWND owner, int flag)
{
    GiveIdentity(owner);
    int before = DocCount();
    EnableWindow(owner, FALSE);
    AppSetScanRunning(1);
    ZlvTwainExec(owner, flag, AppProgramFolder());
    AppSetScanRunning(0);
    EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
    return DocCount() - before;
}
