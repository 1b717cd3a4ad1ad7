/*
 * The frame position dialog. The pane shows an N x N canvas: what lies under the current
 * frame (the frames before it composed with the working offsets, the previous one either
 * as drawn or after its disposal) with the current frame drawn on it. Moving the frame
 * puts back the saved piece under its old rectangle and draws it at the new place, so only
 * a frame switch or a change of the earlier-frame mode composes again.
 */
#include <stdio.h>
#include <string.h>
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "hist.h"
#include "koma.h"
#include "koma_pos.h"
#include "koma_mgr.h"

/* One document frame's working state. */
typedef struct KomaPosEntry {
    // Copied from the document when the dialog opens and written back on OK, so Cancel has nothing
    // to undo.
    int32_t x, y;           /* working offset on the canvas */
    TileImage *keyMask;     /* key-mask slot of frame composing for this frame; owned */
    // Both caches of frame j depend on the offsets of frames 0..j and on no later one. Moving
    // frame j therefore spoils its own caches and those after it, while the earlier ones stay
    // good.
    TileImage *shown;       /* cache: canvas with the frames up to this one, this one as drawn; owned */
    TileImage *after;       /* cache: canvas after this frame was shown and disposed of; owned */
} KomaPosEntry;

// One static record serves the dialog, its pane and the scroll callbacks, so there can be one
// dialog at a time. While composite and saved both exist, composite holds the current frame at its
// working offset and saved holds what that rectangle looked like before; code that changes the
// offset has to keep the two in step.
static struct {
    int open;               /* 1 while the dialog runs */
    HWND window;            /* the dialog */
    HWND pane;              /* KomaOffsetClass window */
    int doc;                /* the document */
    int count;              /* entries (the document's frames at the start) */
    KomaPosEntry *entries;  /* RasMalloc array; owned */
    int current;            /* frame being placed */
    int cursor;             /* 1 for the cursor types: hot spots, 64 x 64 */
    int canvas;             /* N */
    COLORREF background;    /* canvas colour */
    int zoom;               /* 1..8 */
    int scrollX, scrollY;   /* canvas pixel at the pane's top-left corner */
    int force;              /* 1: previous frame as drawn; 0: after its disposal */
    TileImage *composite;   /* background composite with the current frame on it; owned */
    TileImage *saved;       /* the composite's piece under the current frame; owned */
    TileImage *keyImage;    /* key-colour copy of the current frame; owned */
    TileImage *keyMaskCur;  /* its mask; owned */
    int grabX, grabY;       /* pointer inside the frame at the press; -32768 none */
    int changed;            /* OK changed an offset */
    int saveType;           /* type index the dialog works for */
    OPENFILENAMEA *fileDialog; /* passed to the frame manager; null disables "Frame" */
    int childCount;         /* recorded controls */
    HWND children[32];      /* the controls that keep their distance from the right edge */
    int childRight[32];     /* their distance from the client's right edge */
} g_pos;

// A real grab is the pointer minus the frame's offset, taken inside the frame, so it is 0 or more
// and can't collide with this value.
#define NO_GRAB (-32768)

// Null unless the dialog is up: set in WM_INITDIALOG, cleared in WM_DESTROY.
HWND KomaPosWindow(void) { return g_pos.window; }

/* ---------------------------------------------------------------------------
 * Arithmetic
 * ------------------------------------------------------------------------- */

void KomaPosClampPlacement(int *x, int *y, int *w, int *h, int areaX, int areaY, int areaW, int areaH)
{
    // The smallest window is 577 x 400. These minimums come before the work area limits, so on a
    // smaller work area the area wins.
    if (*w <= 576)
        *w = 577;
    if (*h < 400)
        *h = 400;
    if (areaW <= 0 || areaH <= 0) /* no work area known yet: nothing to keep inside */
        return;
    if (*w > areaW)
        *w = areaW;
    if (*h > areaH)
        *h = areaH;
    // The right and bottom edges are pulled in first and the left and top checked last. In a 1024
    // wide area at 0, a 600 wide window at x = 700 moves to 424.
    if (*x + *w > areaX + areaW)
        *x = areaX + areaW - *w;
    if (*y + *h > areaY + areaH)
        *y = areaY + areaH - *h;
    if (*x < areaX)
        *x = areaX;
    if (*y < areaY)
        *y = areaY;
}

// Turns a pane coordinate into a canvas pixel: with scroll 10 and zoom 4, v = 35 gives 10 + 8 =
// 18. The result is held to canvas - 1 at the top but may be negative when a captured pointer is
// left of or above the pane; KomaPosNewOffset cuts that off.
int KomaPosCanvasPoint(int scroll, int v, int zoom, int canvas)
{
    int p = scroll + v / (zoom < 1 ? 1 : zoom);
    return p > canvas - 1 ? canvas - 1 : p;
}

// Keeps the grabbed spot under the pointer: point 50 with grab 7 gives offset 43, and point 3 with
// grab 7 gives 0 instead of -4. Without a grab the frame's corner goes to the pointer itself.
int KomaPosNewOffset(int point, int grab)
{
    int v = grab == NO_GRAB ? point : point - grab;
    return v < 0 ? 0 : v;
}

// Works out one scroll axis in canvas pixels and pulls *scroll into 0..maximum. A 420 pixel pane
// at zoom 2 on a 1280 canvas gives page 200 and maximum 1080.
void KomaPosScrollRange(int pane, int zoom, int canvas, int *page, int *maximum, int *scroll)
{
    // Counting the pane 20 pixels short lets the view scroll a little past the canvas edge. In the
    // example above, scroll 1080 puts the edge at pane pixel 400 of 420.
    int p = (pane - 20) / (zoom < 1 ? 1 : zoom);
    if (p < 1)
        p = 1;
    // A canvas smaller than the page would give a negative maximum: 64 at zoom 4 in a 420 pixel
    // pane is 64 - 100, so it becomes 0 and the scroll position is forced to 0.
    int m = canvas - p;
    if (m < 0)
        m = 0;
    *page = p;
    *maximum = m;
    if (*scroll > m)
        *scroll = m;
    if (*scroll < 0)
        *scroll = 0;
}

/* ---------------------------------------------------------------------------
 * Composites
 * ------------------------------------------------------------------------- */

static TileImage *FilledCanvas(void)
{
    // The caller owns the new image and has to cope with null when it can't be made.
    TileImage *c = TileImageCreate(24, g_pos.canvas, g_pos.canvas, 0, nullptr);
    if (c)
        TileImageFill(c, g_pos.background, 0, 0, g_pos.canvas, g_pos.canvas);
    return c;
}

// Frees both caches of frame from and of the frames after it; a negative from means all of them.
// The key masks stay, since they don't hold composed canvases.
static void DropCaches(int from)
{
    for (int i = from < 0 ? 0 : from; i < g_pos.count; i++) {
        TileImageFree(g_pos.entries[i].shown);
        TileImageFree(g_pos.entries[i].after);
        g_pos.entries[i].shown = g_pos.entries[i].after = nullptr;
    }
}

// Draws frame j at its working offset, not at the one stored in the document, so moves not yet
// confirmed show up under later frames. A frame without an image leaves the canvas as it is.
static void ComposeAt(TileImage *canvas, int j)
{
    KomaRecord *k = DocGetFrame(g_pos.doc, j);
    if (!k || !k->image)
        return;
    int disposal = (int)((k->flags & KOMA_DISPOSE_MASK) >> KOMA_DISPOSE_SHIFT);
    ViewComposeFrame(canvas, g_pos.doc, j, g_pos.entries[j].x, g_pos.entries[j].y, k->image, k->alpha,
                     (k->flags & KOMA_TRANSPARENT) != 0, k->keyColor, disposal, &g_pos.entries[j].keyMask);
}

/* The "after" cache of frame j, built from the nearest earlier cache on. Caches of frames
   more than one before j are let go on the way: each is a whole canvas, and a long
   animation would not fit in memory with all of them. */
static TileImage *KomaPosComposeAfter(int j)
{
    if (j < 0 || j >= g_pos.count)
        return nullptr;
    if (g_pos.entries[j].after)
        return g_pos.entries[j].after;
    // Walk back to the nearest frame whose cache survives; i ends at -1 if there is none, and the
    // loop below then starts from an empty canvas at frame 0.
    int i = j;
    while (i >= 0 && !g_pos.entries[i].after)
        i--;
    for (int m = i + 1; m <= j; m++) {
        TileImage *c = m == 0 ? FilledCanvas() : TileImageClone(g_pos.entries[m - 1].after);
        // The caches finished so far stay in their entries, so a later call can go on from them.
        if (!c)
            return nullptr;
        KomaRecord *k = DocGetFrame(g_pos.doc, m);
        // Disposal 2 leaves the frame's rectangle in the background colour and 3 leaves the canvas
        // as it was before the frame, so neither needs the frame drawn. The other values keep the
        // picture on the canvas. A missing record is treated like 3.
        int disposal = k ? (int)((k->flags & KOMA_DISPOSE_MASK) >> KOMA_DISPOSE_SHIFT) : 3;
        if (disposal == 2)
            TileImageFill(c, g_pos.background, g_pos.entries[m].x, g_pos.entries[m].y, k->width, k->height);
        else if (disposal != 3)
            ComposeAt(c, m);
        g_pos.entries[m].after = c;
        // With j = 4 and nothing cached, step 2 frees cache 0, step 3 frees cache 1 and step 4
        // frees cache 2, which leaves 3 and 4. Frame m - 1 has to stay until m has been cloned
        // from it.
        if (m >= 2 && m - 2 != j) {
            TileImageFree(g_pos.entries[m - 2].after);
            g_pos.entries[m - 2].after = nullptr;
        }
    }
    // The entry keeps ownership. Callers that want to draw on the image must clone it.
    return g_pos.entries[j].after;
}

// Takes the canvas as frame j - 1 leaves it and draws frame j on top without disposing of it. The
// result belongs to the entry, as with KomaPosComposeAfter.
static TileImage *KomaPosComposeShown(int j)
{
    if (j < 0 || j >= g_pos.count)
        return nullptr;
    if (g_pos.entries[j].shown)
        return g_pos.entries[j].shown;
    TileImage *c;
    if (j == 0)
        c = FilledCanvas();
    else {
        TileImage *a = KomaPosComposeAfter(j - 1);
        c = a ? TileImageClone(a) : nullptr;
    }
    if (!c)
        return nullptr;
    ComposeAt(c, j);
    g_pos.entries[j].shown = c;
    return c;
}

// Gives the caller its own copy of what lies under frame k. It has to be a copy because the
// current frame is drawn into it, which would otherwise spoil the cache. Frame 0 has nothing below
// it but the background.
static TileImage *KomaPosMakeBackground(int k)
{
    if (k == 0)
        return FilledCanvas();
    TileImage *source = g_pos.force ? KomaPosComposeShown(k - 1) : KomaPosComposeAfter(k - 1);
    return source ? TileImageClone(source) : nullptr;
}

// Expects a composite without the current frame on it: either fresh from Rebuild or restored by
// MoveTo. Called twice in a row, it would save a piece that already contains the frame.
static void DrawCurrentAt(void)
{
    KomaRecord *k = DocGetFrame(g_pos.doc, g_pos.current);
    TileImageFree(g_pos.saved);
    g_pos.saved = nullptr;
    if (!k || !k->image || !g_pos.composite)
        return;
    int x = g_pos.entries[g_pos.current].x, y = g_pos.entries[g_pos.current].y;
    // The piece has to be taken before the blits below cover it.
    g_pos.saved = TileImageCloneRect(g_pos.composite, x, y, k->width, k->height);
    // Transparent drawing in two steps: the AND clears the places the frame will cover and keeps
    // the rest, then the OR puts the frame's pixels into the cleared places. The order can't be
    // swapped. Without both images the frame is copied as an opaque rectangle.
    if (g_pos.keyImage && g_pos.keyMaskCur) {
        TileImageRopBlit(g_pos.composite, x, y, k->width, k->height, g_pos.keyMaskCur, 0, 0, k->width, k->height,
                         SRCAND);
        TileImageRopBlit(g_pos.composite, x, y, k->width, k->height, g_pos.keyImage, 0, 0, k->width, k->height,
                         SRCPAINT);
    } else
        TileImageRopBlit(g_pos.composite, x, y, k->width, k->height, k->image, 0, 0, k->width, k->height, SRCCOPY);
}

/* Background composite, key mask and the composite with the current frame. */
static void Rebuild(void)
{
    TileImageFree(g_pos.composite);
    TileImageFree(g_pos.saved);
    TileImageFree(g_pos.keyImage);
    TileImageFree(g_pos.keyMaskCur);
    // Cleared before anything is made again, so a step that fails leaves null and not a freed
    // pointer for FreeAll or the next Rebuild.
    g_pos.composite = g_pos.saved = g_pos.keyImage = g_pos.keyMaskCur = nullptr;
    g_pos.composite = KomaPosMakeBackground(g_pos.current);
    KomaRecord *k = DocGetFrame(g_pos.doc, g_pos.current);
    if (k)
        AnimMakeKeyMask(k->image, (k->flags & KOMA_TRANSPARENT) != 0, k->keyColor, &g_pos.keyMaskCur,
                        &g_pos.keyImage);
    // Last, because it draws with the composite and the key mask made above.
    DrawCurrentAt();
}

// Needs g_pos.count to be still that of the entries array, and runs after the dialog has ended,
// when no paint or mouse message can use the images any more.
static void FreeAll(void)
{
    if (g_pos.entries) {
        DropCaches(0);
        for (int i = 0; i < g_pos.count; i++)
            TileImageFree(g_pos.entries[i].keyMask);
        RasFree(g_pos.entries);
    }
    TileImageFree(g_pos.composite);
    TileImageFree(g_pos.saved);
    TileImageFree(g_pos.keyImage);
    TileImageFree(g_pos.keyMaskCur);
    g_pos.entries = nullptr;
    g_pos.composite = g_pos.saved = g_pos.keyImage = g_pos.keyMaskCur = nullptr;
}

/* ---------------------------------------------------------------------------
 * Readouts
 * ------------------------------------------------------------------------- */

static void ShowPair(int id, int x, int y)
{
    char text[32];
    // For cursors the fixed point is canvas pixel 32, 32 and the image moves under it, so the hot
    // spot within the image is 32 minus the offset: an offset of 20 reads as 12. The pointer
    // readout is turned round in the same way.
    if (g_pos.cursor)
        x = 32 - x, y = 32 - y;
    snprintf(text, sizeof text, "%4d, %4d", x, y);
    SetDlgItemTextA(g_pos.window, id, text);
}

static void ShowFrameState(void)
{
    KomaRecord *k = DocGetFrame(g_pos.doc, g_pos.current);
    char text[16];
    // The document's record keeps its old offset until OK, so this field goes on showing the
    // starting position while the one below follows the mouse.
    if (k)
        ShowPair(KPOS_DEFAULT, k->x, k->y);
    ShowPair(KPOS_NOW, g_pos.entries[g_pos.current].x, g_pos.entries[g_pos.current].y);
    snprintf(text, sizeof text, "%05d", g_pos.current);
    SetDlgItemTextA(g_pos.window, KPOS_FRAME_NUMBER, text);
    SetScrollParam(GetDlgItem(g_pos.window, KPOS_FRAME_BAR), SB_CTL, g_pos.current, 0, g_pos.count - 1, 0, TRUE);
}

/* ---------------------------------------------------------------------------
 * The pane
 * ------------------------------------------------------------------------- */

static void SetScroll(void)
{
    // The pane gets a WM_SIZE while CreateWindowExA is still running, before its handle is stored.
    if (!g_pos.pane)
        return;
    RECT r;
    GetClientRect(g_pos.pane, &r);
    int page, maximum;
    // Also corrects scrollX itself, since a larger pane or a smaller zoom can lower the maximum
    // below the present position.
    KomaPosScrollRange(r.right, g_pos.zoom, g_pos.canvas, &page, &maximum, &g_pos.scrollX);
    SetScrollParam(g_pos.pane, SB_HORZ, g_pos.scrollX, 0, maximum, page, TRUE);
    KomaPosScrollRange(r.bottom, g_pos.zoom, g_pos.canvas, &page, &maximum, &g_pos.scrollY);
    SetScrollParam(g_pos.pane, SB_VERT, g_pos.scrollY, 0, maximum, page, TRUE);
}

static void KomaPosDrawHotSpot(HDC dc, int left, int top, int right, int bottom)
{
    // The rectangle is one canvas pixel, so its side equals the zoom. At zoom 1 and 2 it is too
    // small for an outlined shape and two thin lines cross at its corner instead. The XOR pen
    // keeps them visible on most colours.
    if (right - left + 1 < 3 || bottom - top + 1 <= 2) {
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        int rop = SetROP2(dc, R2_XORPEN);
        MoveToEx(dc, left - 20, top, nullptr);
        LineTo(dc, left + 20, top);
        MoveToEx(dc, left, top - 20, nullptr);
        LineTo(dc, left, top + 20);
        SetROP2(dc, rop);
        // The old pen goes back first, because GDI objects must not be deleted while selected into
        // a device context.
        SelectObject(dc, old);
        DeleteObject(pen);
        return;
    }
    // A plus sign as wide as the canvas pixel, with arms 20 pane pixels long whatever the zoom.
    // The last point repeats the first.
    POINT pts[13] = {{left - 20, top},    {left, top},         {left, top - 20},     {right, top - 20},
                     {right, top},        {right + 20, top},   {right + 20, bottom}, {right, bottom},
                     {right, bottom + 20}, {left, bottom + 20}, {left, bottom},       {left - 20, bottom},
                     {left - 20, top}};
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
    Polygon(dc, pts, 13);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

static void PaintPane(HWND w)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    int z = g_pos.zoom, n = g_pos.canvas;
    // One canvas pixel is added on each side so that pixels cut by the edge of the update
    // rectangle are drawn whole. With scroll 10 and zoom 4, an update from 35 to 50 covers canvas
    // pixels 17 to 23, drawn from pane pixel 28 up to 56.
    int x0 = g_pos.scrollX + ps.rcPaint.left / z - 1, y0 = g_pos.scrollY + ps.rcPaint.top / z - 1;
    int x1 = g_pos.scrollX + ps.rcPaint.right / z + 1, y1 = g_pos.scrollY + ps.rcPaint.bottom / z + 1;
    if (x0 < 0)
        x0 = 0;
    if (y0 < 0)
        y0 = 0;
    if (x1 > n - 1)
        x1 = n - 1;
    if (y1 > n - 1)
        y1 = n - 1;
    // The range comes out empty when only the area beyond the canvas needs painting.
    if (g_pos.composite && x1 >= x0 && y1 >= y0)
        TileImageDrawToDc(dc, (x0 - g_pos.scrollX) * z, (y0 - g_pos.scrollY) * z, (x1 - x0 + 1) * z,
                          (y1 - y0 + 1) * z, g_pos.composite, x0, y0, x1 - x0 + 1, y1 - y0 + 1, SRCCOPY);
    // The mark goes on after the composite has covered the old one; with the XOR pen, drawing over
    // a mark still there would wipe it out.
    if (g_pos.cursor)
        KomaPosDrawHotSpot(dc, z * (32 - g_pos.scrollX), z * (32 - g_pos.scrollY), z * (33 - g_pos.scrollX) - 1,
                           z * (33 - g_pos.scrollY) - 1);
    EndPaint(w, &ps);
}

// Fills just the strips to the right of and below the canvas. The canvas area is left alone
// because PaintPane covers it, and erasing it first would make it flicker.
static void EraseOutside(HWND w, HDC dc)
{
    RECT r;
    GetClientRect(w, &r);
    int right = g_pos.zoom * (g_pos.canvas - g_pos.scrollX), bottom = g_pos.zoom * (g_pos.canvas - g_pos.scrollY);
    ViewRecord *active = ViewCurrent();
    if (right < r.right) {
        UiFillRect(dc, GetSysColor(COLOR_APPWORKSPACE), right, 0, r.right, r.bottom);
        ViewFillBackground(dc, active, right, 0, r.right, r.bottom);
    }
    if (bottom < r.bottom) {
        // This strip stops where the right one begins, so the corner isn't filled twice. With a 64
        // canvas at zoom 4 and no scrolling, both edges are at 256.
        UiFillRect(dc, GetSysColor(COLOR_APPWORKSPACE), 0, bottom, right < r.right ? right : r.right, r.bottom);
        ViewFillBackground(dc, active, 0, bottom, right < r.right ? right : r.right, r.bottom);
    }
}

static int WINAPI PaneScrolled(HWND w, int bar, WPARAM wp, int pos)
{
    if (bar == SB_HORZ)
        g_pos.scrollX = pos;
    else
        g_pos.scrollY = pos;
    // The erase flag is needed because scrolling also moves the canvas edges, and with them the
    // strips EraseOutside fills.
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    return 1;
}

// Tests the whole rectangle, so transparent pixels count as part of the frame. The right and
// bottom edges lie outside.
static int HitFrame(int px, int py)
{
    KomaRecord *k = DocGetFrame(g_pos.doc, g_pos.current);
    const KomaPosEntry *e = &g_pos.entries[g_pos.current];
    return k && px >= e->x && px < e->x + k->width && py >= e->y && py < e->y + k->height;
}

/* The frame's rectangle in pane pixels, grown by 5. */
static RECT PaneRect(int x, int y, int w, int h)
{
    RECT r = {(x - g_pos.scrollX) * g_pos.zoom - 5, (y - g_pos.scrollY) * g_pos.zoom - 5,
              (x + w - g_pos.scrollX) * g_pos.zoom + 5, (y + h - g_pos.scrollY) * g_pos.zoom + 5};
    return r;
}

static void MoveTo(int px, int py)
{
    KomaRecord *k = DocGetFrame(g_pos.doc, g_pos.current);
    KomaPosEntry *e = &g_pos.entries[g_pos.current];
    if (!k)
        return;
    // Must come before the offset changes: the saved piece belongs to the old place. Putting it
    // back takes the frame off the composite, as DrawCurrentAt expects.
    if (g_pos.saved && g_pos.composite)
        TileImageBlit(g_pos.composite, e->x, e->y, k->width, k->height, g_pos.saved, 0, 0);
    RECT old = PaneRect(e->x, e->y, k->width, k->height);
    e->x = KomaPosNewOffset(px, g_pos.grabX);
    e->y = KomaPosNewOffset(py, g_pos.grabY);
    ShowPair(KPOS_NOW, e->x, e->y);
    DrawCurrentAt();
    RECT fresh = PaneRect(e->x, e->y, k->width, k->height), both;
    // One repaint covers the old and the new place. No erase is needed, since PaintPane redraws
    // the canvas part, and the immediate update lets the frame keep up with the drag.
    UnionRect(&both, &old, &fresh);
    InvalidateRect(g_pos.pane, &both, FALSE);
    UpdateWindow(g_pos.pane);
}

static LRESULT CALLBACK KomaOffsetProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_PAINT:
        PaintPane(w);
        return 0;
    case WM_ERASEBKGND:
        EraseOutside(w, (HDC)wp);
        return 1;
    case WM_HSCROLL:
        ScrollMessageProc(w, SB_HORZ, wp, PaneScrolled, 1, 1, 0);
        return 0;
    case WM_VSCROLL:
        ScrollMessageProc(w, SB_VERT, wp, PaneScrolled, 1, 1, 0);
        return 0;
    case WM_SIZE:
        SetScroll();
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
        // The hit test and the move both index the entries array.
        if (!g_pos.entries)
            break;
        // The casts keep the sign. With the mouse captured, a position 5 pixels left of the pane
        // would otherwise read as 65531.
        int px = KomaPosCanvasPoint(g_pos.scrollX, (short)LOWORD(lp), g_pos.zoom, g_pos.canvas);
        int py = KomaPosCanvasPoint(g_pos.scrollY, (short)HIWORD(lp), g_pos.zoom, g_pos.canvas);
        if (msg == WM_MOUSEMOVE) {
            SetCursor(LoadCursor(nullptr, HitFrame(px, py) ? IDC_SIZEALL : IDC_ARROW));
            ShowPair(KPOS_POINTER, px, py);
            // Drags with the left button alone; holding another button as well suspends the move.
            if ((wp & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == MK_LBUTTON && GetCapture() == w)
                MoveTo(px, py);
        } else if (msg == WM_LBUTTONDOWN) {
            // Capture keeps the moves and the release coming here when the pointer leaves the
            // pane.
            SetCapture(w);
            if (HitFrame(px, py)) {
                g_pos.grabX = px - g_pos.entries[g_pos.current].x;
                g_pos.grabY = py - g_pos.entries[g_pos.current].y;
            } else
                g_pos.grabX = g_pos.grabY = NO_GRAB;
        } else {
            if (GetCapture() == w)
                ReleaseCapture();
            // Uses the grab from the press, so the grab may be cleared only afterwards.
            MoveTo(px, py);
            g_pos.grabX = g_pos.grabY = NO_GRAB;
        }
        return 0;
    }
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT)
            return TRUE; /* the mouse move sets it */
        break;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

static void RegisterPane(void)
{
    WNDCLASSA c;
    // The class stays registered after the dialog closes, so later openings find it here.
    if (GetClassInfoA(AppModule(), "KomaOffsetClass", &c))
        return;
    // The zeroed fields matter: there is no background brush, as the pane erases for itself, and
    // no double-click style, so a fast second press arrives as another WM_LBUTTONDOWN.
    memset(&c, 0, sizeof c);
    c.lpfnWndProc = KomaOffsetProc;
    c.hInstance = AppModule();
    c.hCursor = LoadCursor(nullptr, IDC_ARROW);
    c.lpszClassName = "KomaOffsetClass";
    RegisterClassA(&c);
}

/* ---------------------------------------------------------------------------
 * The dialog
 * ------------------------------------------------------------------------- */

static void KomaPosSwitchFrame(int j)
{
    if (j == g_pos.current || j < 0 || j >= g_pos.count)
        return;
    // Has to run while current still names the frame being left, since that is the one that may
    // have moved. Going from frame 3 to 5 drops the caches from 3 on, and Rebuild composes them
    // again with the new offset.
    DropCaches(g_pos.current);
    g_pos.current = j;
    Rebuild();
    ShowFrameState();
    InvalidateRect(g_pos.pane, nullptr, TRUE);
}

static void LayoutPane(HWND w)
{
    RECT c;
    GetClientRect(w, &c);
    int leftmost = c.right;
    for (int i = 0; i < g_pos.childCount; i++) {
        RECT r;
        GetWindowRect(g_pos.children[i], &r);
        MapWindowPoints(nullptr, w, (POINT *)&r, 2);
        // Keeps the control's width and its recorded distance: in a 600 pixel client, a control 80
        // wide and 10 from the edge goes to x = 510. Its height on the dialog doesn't change.
        int x = c.right - g_pos.childRight[i] - (r.right - r.left);
        SetWindowPos(g_pos.children[i], nullptr, x, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (x < leftmost)
            leftmost = x;
    }
    // The pane takes what is left of the leftmost control, with a gap of 8 pixels. Its own WM_SIZE
    // then brings the scroll bars up to date.
    if (g_pos.pane)
        MoveWindow(g_pos.pane, 8, 8, leftmost - 8 - 8, c.bottom - 7 - 8, TRUE);
}

static BOOL CALLBACK RecordChild(HWND child, LPARAM lp)
{
    HWND w = (HWND)lp;
    // EnumChildWindows also visits children of children, which move along with their parent and
    // must not be placed separately. Controls beyond the array's 32 are passed over.
    if (GetParent(child) != w || g_pos.childCount >= 32)
        return TRUE;
    RECT c, r;
    GetClientRect(w, &c);
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, w, (POINT *)&r, 2);
    g_pos.children[g_pos.childCount] = child;
    g_pos.childRight[g_pos.childCount] = c.right - r.right;
    g_pos.childCount++;
    return TRUE;
}

// Stores the outer window rectangle, the same measure that WM_INITDIALOG gives back to
// SetWindowPos.
static void StorePlacement(HWND w)
{
    RECT r;
    GetWindowRect(w, &r);
    AppIni.komaPosX = (int16_t)r.left;
    AppIni.komaPosY = (int16_t)r.top;
    AppIni.komaPosWidth = (int16_t)(r.right - r.left);
    AppIni.komaPosHeight = (int16_t)(r.bottom - r.top);
}

static int WINAPI FrameScrolled(HWND bar, int kind, WPARAM wp, int pos)
{
    KomaPosSwitchFrame(pos);
    return 1;
}

static int WINAPI ZoomScrolled(HWND bar, int kind, WPARAM wp, int pos)
{
    // Must stay at 1 or more, because PaintPane divides by it without a check.
    g_pos.zoom = pos < 1 ? 1 : pos > 8 ? 8 : pos;
    SetScroll();
    InvalidateRect(g_pos.pane, nullptr, TRUE);
    return 1;
}

static INT_PTR CALLBACK KomaPosProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        // First, because the readout functions below reach their controls through it.
        g_pos.window = w;
        int ja = AppIsJapanese();
        SetWindowTextA(w, g_pos.cursor ? (ja ? "カーソルのホットスポット設定" : "Set HotSpot of Cursor")
                                       : (ja ? "編集コマの位置設定" : "Position of the editing frame"));
        ShowFrameState();
        ShowPair(KPOS_POINTER, 0, 0);
        // Matches the force = 1 that KomaPositionDlg sets before the dialog opens.
        CheckRadioButton(w, KPOS_FAITHFUL, KPOS_FORCE, KPOS_FORCE);
        SetScrollParam(GetDlgItem(w, KPOS_ZOOM_BAR), SB_CTL, g_pos.zoom, 1, 8, 0, TRUE);
        EnableWindow(GetDlgItem(w, KPOS_FRAME_BUTTON), g_pos.fileDialog != nullptr);
        g_pos.childCount = 0;
        // The distances must be taken at the template's size, before the window is resized, and
        // before the pane exists, or the pane would be recorded as one of the controls.
        EnumChildWindows(w, RecordChild, (LPARAM)w);
        RegisterPane();
        g_pos.pane = CreateWindowExA(WS_EX_CLIENTEDGE, "KomaOffsetClass", "",
                                     WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 8, 8, 100, 100, w,
                                     (HMENU)(INT_PTR)KPOS_PANE, AppModule(), nullptr);
        g_pos.scrollX = g_pos.scrollY = 0;
        int ax, ay, aw, ah;
        AppGetWorkArea(&ax, &ay, &aw, &ah);
        int x = AppIni.komaPosX, y = AppIni.komaPosY, cw = AppIni.komaPosWidth, ch = AppIni.komaPosHeight;
        KomaPosClampPlacement(&x, &y, &cw, &ch, ax, ay, aw, ah);
        SetWindowPos(w, nullptr, x, y, cw, ch, SWP_NOZORDER | SWP_NOACTIVATE);
        // Called directly because SetWindowPos sends no WM_SIZE if the size happens to stay the
        // same.
        LayoutPane(w);
        SetScroll();
        Rebuild();
        return TRUE;
    }
    case WM_WINDOWPOSCHANGING: {
        WINDOWPOS *p = (WINDOWPOS *)lp;
        // A change of neither place nor size, such as one of the stacking order, passes through.
        // For the others, the values the message marks as unused are taken from the present
        // window, so the clamp sees a full rectangle.
        if (!(p->flags & SWP_NOSIZE) || !(p->flags & SWP_NOMOVE)) {
            RECT r;
            GetWindowRect(w, &r);
            int x = p->flags & SWP_NOMOVE ? r.left : p->x, y = p->flags & SWP_NOMOVE ? r.top : p->y;
            int cw = p->flags & SWP_NOSIZE ? r.right - r.left : p->cx, ch = p->flags & SWP_NOSIZE ? r.bottom - r.top : p->cy;
            int ax, ay, aw, ah;
            AppGetWorkArea(&ax, &ay, &aw, &ah);
            KomaPosClampPlacement(&x, &y, &cw, &ch, ax, ay, aw, ah);
            p->x = x, p->y = y, p->cx = cw, p->cy = ch;
        }
        break;
    }
    case WM_SIZE:
        LayoutPane(w);
        return TRUE;
    case WM_EXITSIZEMOVE:
        StorePlacement(w);
        return TRUE;
    case WM_HSCROLL:
        if ((HWND)lp == GetDlgItem(w, KPOS_FRAME_BAR))
            ScrollMessageProc((HWND)lp, SB_CTL, wp, FrameScrolled, 0, 1, 1);
        else if ((HWND)lp == GetDlgItem(w, KPOS_ZOOM_BAR))
            ScrollMessageProc((HWND)lp, SB_CTL, wp, ZoomScrolled, 0, 1, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case KPOS_FRAME_BUTTON:
            if (g_pos.fileDialog) {
                KomaOpenDlg(w, 0, g_pos.current, g_pos.fileDialog, g_pos.saveType, 0);
                // A frame number out of range, or the frame already shown, changes nothing here.
                KomaPosSwitchFrame(KomaOpenGetFrame());
            }
            return TRUE;
        case KPOS_FAITHFUL:
        case KPOS_FORCE:
            CheckRadioButton(w, KPOS_FAITHFUL, KPOS_FORCE, LOWORD(wp));
            // The caches can stay: each entry keeps its shown and after images apart, and the
            // switch only decides which one Rebuild copies. The working offsets aren't touched.
            g_pos.force = LOWORD(wp) == KPOS_FORCE;
            Rebuild();
            InvalidateRect(g_pos.pane, nullptr, TRUE);
            return TRUE;
        case IDOK:
            // Goes through all the frames, since several may have been moved before OK. Those
            // whose offset is unchanged add nothing to the history.
            for (int i = 0; i < g_pos.count; i++) {
                KomaRecord *k = DocGetFrame(g_pos.doc, i);
                if (!k || (k->x == g_pos.entries[i].x && k->y == g_pos.entries[i].y))
                    continue;
                // Takes the old offset from the record, so it has to come before the two
                // assignments.
                HistAddOffset(g_pos.doc, i, k->x, k->y, g_pos.entries[i].x, g_pos.entries[i].y);
                k->x = g_pos.entries[i].x;
                k->y = g_pos.entries[i].y;
                g_pos.changed = 1;
            }
            EndDialog(w, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(w, IDCANCEL);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        g_pos.pane = nullptr;
        g_pos.window = nullptr;
        break;
    }
    return FALSE;
}

int KomaPositionDlg(HWND owner, int frame, OPENFILENAMEA *dialog, int saveType)
{
    // A second call would overwrite the state the open dialog is working with.
    if (g_pos.open)
        return 0;
    int doc = DocCurrent();
    DocRecord *d = DocGet(doc);
    if (!d || frame < 0 || frame >= d->frameCount)
        return 0;
    int cursor = KomaIsCursorType(saveType) ? 1 : 0;
    int ja = AppIsJapanese();
    // Allocated before g_pos is reset, so a failure returns with the shared state as it was.
    KomaPosEntry *entries = (KomaPosEntry *)RasMalloc((int)sizeof(KomaPosEntry) * d->frameCount);
    if (!entries) {
        ZlvMsgBox(owner, ja ? "メモリー不足です。" : "Insufficient memory.",
                  cursor ? (ja ? "カーソルのホットスポット設定" : "Set HotSpot of Cursor")
                         : (ja ? "編集コマの位置設定" : "Position of the editing frame"),
                  MB_OK | MB_ICONSTOP, ja);
        return 0;
    }
    // Drops nothing that is still owned, because FreeAll released the images and entries of the
    // previous run.
    memset(&g_pos, 0, sizeof g_pos);
    g_pos.open = 1;
    g_pos.doc = doc;
    g_pos.count = d->frameCount;
    g_pos.entries = entries;
    for (int i = 0; i < g_pos.count; i++) {
        memset(&entries[i], 0, sizeof entries[i]);
        entries[i].x = d->frames[i].x;
        entries[i].y = d->frames[i].y;
    }
    g_pos.current = frame;
    g_pos.cursor = cursor;
    // For cursors the 64 pixel canvas starts at zoom 4, 256 pane pixels wide, on grey; other types
    // get a 1280 pixel white canvas at zoom 1.
    g_pos.canvas = cursor ? 64 : 1280;
    g_pos.background = cursor ? 0xC0C0C0 : 0xFFFFFF;
    g_pos.zoom = cursor ? 4 : 1;
    g_pos.force = 1;
    g_pos.grabX = g_pos.grabY = NO_GRAB;
    g_pos.saveType = saveType;
    g_pos.fileDialog = dialog;
    DialogBoxParamA(AppModule(), DlgMakeName("KOMAPOSITIONDLG"), owner, KomaPosProc, 0);
    // Set by OK alone, and only if some offset differs, so Cancel, an OK without moves and a
    // dialog that couldn't be created all return 0.
    int changed = g_pos.changed;
    FreeAll();
    g_pos.open = 0;
    // The records already hold the new offsets here, so what is worked out from the document is
    // refreshed after them.
    if (changed) {
        DocFitCanvas(doc);
        ViewDropDocCaches(doc);
        if (DocTypeShowsBefore(saveType) && (AppIni.flags & INIF_viewWithBefore))
            ViewRefreshFrom(doc, ViewCurrentFrame(), 0);
    }
    return changed;
}
