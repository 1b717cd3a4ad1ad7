/*
 * Painting of the edit views through the screen-sized back buffer and each view's render
 * cache, the view area window that holds them, invalidation after changes, making a view
 * current, and placing new view windows.
 */
#include "view_internal.h"

#include <shellapi.h>
#include <string.h>

// Paints views in steps: the picture or composite is drawn into one shared back buffer, kept from
// there in the view's render cache, covered with the tool preview and copied to the window. Later
// paints start from the cache until it is marked stale or dropped. The view area window creates
// the back buffer and background pattern and frees them when it is destroyed; without the buffer
// ViewPaint draws nothing. The invalidation functions choose which views repaint, and activation
// moves a view to the end of the shared list.
static DibSection *g_back;     // the views' back buffer (screen size, 24-bit)
static HBITMAP g_viewBack;     // the ViewBack pattern
static int g_viewBackW, g_viewBackH;

DibSection *ViewBackBuffer(void) { return g_back; }

// ---- background ----

// The ViewBack pattern: the resource when the module has one, else a small grey check
// drawn here.
static void LoadViewBack(void)
{
    g_viewBack = LoadBitmapA(AppModule(), "ViewBack");
    if (!g_viewBack) {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        g_viewBack = CreateCompatibleBitmap(screen, 16, 16);
        HGDIOBJ old = SelectObject(dc, g_viewBack);
        UiFillRect(dc, RGB(0x90, 0x90, 0x90), 0, 0, 16, 16);
        // The two lighter squares lie on the diagonal, so the 16 by 16 tile repeats as a check of
        // 8 pixel squares.
        UiFillRect(dc, RGB(0xA8, 0xA8, 0xA8), 0, 0, 8, 8);
        UiFillRect(dc, RGB(0xA8, 0xA8, 0xA8), 8, 8, 16, 16);
        // GDI lets a bitmap be selected into only one DC at a time, so it must leave this one
        // before ViewFillBackground can use it.
        SelectObject(dc, old);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
    }
    BITMAP bm;
    // Zeroed first, so that without a bitmap the size stays 0 and ViewFillBackground returns
    // early.
    memset(&bm, 0, sizeof bm);
    if (g_viewBack)
        GetObjectA(g_viewBack, sizeof bm, &bm);
    g_viewBackW = bm.bmWidth;
    g_viewBackH = bm.bmHeight;
}

// Tiles the pattern over a rectangle given by its corners. The pattern is anchored to the scrolled
// picture and moves with it; without a view it starts at 0, 0.
void ViewFillBackground(HDC dc, ViewRecord *view, int left, int top, int right, int bottom)
{
    if (!g_viewBack || g_viewBackW <= 0 || g_viewBackH <= 0 || right <= left || bottom <= top)
        return;
    int ax = view ? -ViewFromImage(view, view->scrollX) : 0;
    int ay = view ? -ViewFromImage(view, view->scrollY) : 0;
    // first pattern position at or before the rectangle's corner
    int sx = left - ((left - ax) % g_viewBackW + g_viewBackW) % g_viewBackW;
    // The remainder in C can be negative, so the height is added and the remainder taken again.
    // With top 20, ay -10 and height 16 it is 14, and sy becomes 6, one tile below ay.
    int sy = top - ((top - ay) % g_viewBackH + g_viewBackH) % g_viewBackH;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, g_viewBack);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // A result of 1 means that the DC had a clip region, now copied into clip. Otherwise null is
    // selected below, which removes the clipping again.
    int hadClip = GetClipRgn(dc, clip);
    // The tiles begin before the rectangle and run past it, so clipping is what keeps them inside.
    IntersectClipRect(dc, left, top, right, bottom);
    for (int y = sy; y < bottom; y += g_viewBackH)
        for (int x = sx; x < right; x += g_viewBackW)
            BlitCopy(dc, x, y, g_viewBackW, g_viewBackH, mem, 0, 0, SRCCOPY);
    SelectClipRgn(dc, hadClip == 1 ? clip : nullptr);
    DeleteObject(clip);
    SelectObject(mem, old);
    DeleteDC(mem);
}

// Takes a position and a size, while both fill functions want corners. The setting -1 selects the
// pattern instead of a plain colour.
void ViewFillMargin(HDC dc, ViewRecord *view, int x, int y, int width, int height)
{
    int32_t colour = VIniEditViewColor();
    if (colour == -1)
        ViewFillBackground(dc, view, x, y, x + width, y + height);
    else
        UiFillRect(dc, (COLORREF)colour, x, y, x + width, y + height);
}

// Fills only the strips around the picture and leaves the picture itself to ViewOnPaint, which
// keeps it from flickering.
void ViewOnEraseBackground(HWND window, ViewRecord *view, HDC dc)
{
    // The strips are measured from the origin, so it has to match the present client size first.
    ViewCentreOrigin(window);
    int cw, ch, w, h;
    ViewGetClientSize(view, &cw, &ch);
    ViewShownSize(view->document, view->frame, &w, &h);
    // The scrolled-off part is taken away first, so zw and zh reach from the origin to the
    // picture's right and bottom edges.
    int zw = ViewFromImage(view, w - view->scrollX), zh = ViewFromImage(view, h - view->scrollY);
    int ox = view->originX, oy = view->originY;
    if (!DocGetFrame(view->document, view->frame)) {
        ViewFillMargin(dc, view, 0, 0, cw, ch);
        return;
    }
    if (ox > 0)
        ViewFillMargin(dc, view, 0, 0, ox, ch);
    // There is a strip on the right only when the picture's edge falls inside the client area.
    // With origin 100, zw 300 and a client 500 wide it starts at 400 and is 101 wide.
    if (ox + zw >= 0 && ox + zw <= cw)
        ViewFillMargin(dc, view, ox + zw, 0, cw - zw - ox + 1, ch);
    if (oy > 0)
        ViewFillMargin(dc, view, 0, 0, cw, oy);
    if (oy + zh >= 0 && oy + zh <= ch)
        ViewFillMargin(dc, view, 0, oy + zh, cw, ch - zh - oy + 1);
}

// ---- rendering ----

void ViewPaintGeometry(ViewRecord *view, const RECT *area, int *px, int *py, int *pw, int *ph, int *bx, int *by)
{
    // Turns a client area into the picture part to draw and its zoomed place relative to the
    // origin. The start is rounded to a whole picture pixel, so the block may begin before the
    // area. At zoom 200 with origin and scroll 0, an area from 7 to 20 gives px 3, bx 6 and pw 7 +
    // 1 = 8.
    int w, h;
    ViewShownSize(view->document, view->frame, &w, &h);
    *px = ViewToImage(view, area->left - view->originX) + view->scrollX;
    *py = ViewToImage(view, area->top - view->originY) + view->scrollY;
    // An area that begins in the margin gives a negative start, which is moved to the picture's
    // edge.
    if (*px < 0)
        *px = 0;
    if (*py < 0)
        *py = 0;
    *bx = ViewFromImage(view, *px - view->scrollX);
    *by = ViewFromImage(view, *py - view->scrollY);
    *pw = ViewToImage(view, area->right - view->originX - *bx + 1) + 1;
    *ph = ViewToImage(view, area->bottom - view->originY - *by + 1) + 1;
    // Limits the part to the picture. The result can be 0 or less when the area lies outside it,
    // and ViewOnPaint then skips the drawing.
    if (*pw > w - *px)
        *pw = w - *px;
    if (*ph > h - *py)
        *ph = h - *py;
}

static void ViewDrawImage(HDC mem, ViewRecord *view, const TileImage *image, int bx, int by, int bw, int bh, int px,
                          int py, int pw, int ph)
{
    if (view->zoom == 100) {
        TileImageDrawToDc(mem, bx, by, bw, bh, image, px, py, pw, ph, SRCCOPY);
        return;
    }
    int mode = COLORONCOLOR;
    int max = VIniHalfToneMax();
    // Averaging pixels only helps when shrinking and is slow for large pictures, hence the size
    // limit. Enlarged pictures keep hard pixel edges.
    if (view->zoom < 100 && VIniFlag(INIF_viewWithHalfTone) && image->width <= max && image->height <= max)
        mode = HALFTONE;
    int old = SetStretchBltMode(mem, mode);
    // Windows requires the brush origin to be set after choosing HALFTONE, or the brush pattern
    // may be misaligned.
    if (mode == HALFTONE)
        SetBrushOrgEx(mem, 0, 0, nullptr);
    TileImageDrawToDc(mem, bx, by, bw, bh, image, px, py, pw, ph, SRCCOPY);
    SetStretchBltMode(mem, old);
}

// Draws lines at multiples of the grid size in picture pixels, so the grid stays fixed to the
// picture while scrolling.
static void ViewDrawGrid(HDC mem, ViewRecord *view, int px, int py, int pw, int ph)
{
    int g = VIniGridSize();
    if (g < 1)
        return;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
    HGDIOBJ old = SelectObject(mem, pen);
    int top = ViewFromImage(view, py - view->scrollY), bottom = ViewFromImage(view, py + ph - view->scrollY);
    int left = ViewFromImage(view, px - view->scrollX), right = ViewFromImage(view, px + pw - view->scrollX);
    // Rounds up to the first multiple inside the part: px 10 with a grid of 8 gives 17 / 8 * 8 =
    // 16.
    for (int x = (px + g - 1) / g * g; x <= px + pw; x += g) {
        int sx = ViewFromImage(view, x - view->scrollX);
        MoveToEx(mem, sx, top, nullptr);
        // LineTo leaves out its end point, so one more pixel is needed to reach the bottom.
        LineTo(mem, sx, bottom + 1);
    }
    for (int y = (py + g - 1) / g * g; y <= py + ph; y += g) {
        int sy = ViewFromImage(view, y - view->scrollY);
        MoveToEx(mem, left, sy, nullptr);
        LineTo(mem, right + 1, sy);
    }
    // The pen must be out of the DC before it is deleted.
    SelectObject(mem, old);
    DeleteObject(pen);
}

static void ViewDrawMaskOverlay(HDC mem, ViewRecord *view, int bx, int by, int bw, int bh, int px, int py, int pw,
                                int ph)
{
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    if (!k || !VIniFlag(INIF_viewChgColorBefore) || (!k->keyMask && !k->alpha))
        return;
    // The part is given in canvas pixels while the mask and alpha belong to the frame's image, so
    // the frame's offset is taken off. SRCINVERT combines the colour with what is already drawn by
    // XOR.
    TileDrawMaskToDc(mem, bx, by, bw, bh, k->keyMask, k->alpha, px - k->x, py - k->y, pw, ph, VIniBeforeViewColor(),
                     SRCINVERT);
}

// Renders the picture area into the back buffer (and the render cache); 0 when nothing
// could be kept in the cache.
static int ViewRender(HDC mem, ViewRecord *view, int full, int bx, int by, int bw, int bh, int px, int py, int pw,
                      int ph)
{
    // Cleared before drawing, so a change that marks the view again later is not lost.
    view->stale = 0;
    int drew = 0;
    if (ViewShowsBefore(view)) {
        TileImage **slot = ViewGetComposite(view);
        // The composite may be missing when memory is short, in which case nothing is drawn.
        if (slot && *slot) {
            ViewDrawImage(mem, view, *slot, bx, by, bw, bh, px, py, pw, ph);
            ViewDrawMaskOverlay(mem, view, bx, by, bw, bh, px, py, pw, ph);
            drew = 1;
        }
    } else {
        KomaRecord *k = DocGetFrame(view->document, view->frame);
        if (k && k->image) {
            ViewDrawImage(mem, view, k->image, bx, by, bw, bh, px, py, pw, ph);
            drew = 1;
        }
    }
    // In a partial refresh nothing drawn means nothing to store, and the old cache content stays.
    if (!full && !drew)
        return 0;
    // The grid is left out when its cells would be 3 screen pixels or less: a size of 1 shows at
    // zoom 400 but not at 300.
    if (VIniFlag(INIF_EditViewOnGrid) && ViewFromImage(view, VIniGridSize()) > 3)
        ViewDrawGrid(mem, view, px, py, pw, ph);
    if (!view->renderCache) {
        // Only a full render may create the cache. A partial one would leave the rest of a new
        // cache unpainted.
        if (!full)
            return 0;
        int cw, ch;
        ViewGetClientSize(view, &cw, &ch);
        view->renderCache = TileImageCreate(24, cw + 1, ch + 1, 0, nullptr);
        if (!view->renderCache)
            return 0;
    }
    // The block is stored at the same place it has in the back buffer, grid and mask overlay
    // included, so both use positions relative to the origin.
    TileImagePutDib(view->renderCache, bx, by, bw, bh, &g_back->header, g_back->bits, bx, by);
    return 1;
}

// Draws one block of the view. The b values are zoomed pixels relative to the origin and the p
// values are picture pixels, as ViewPaintGeometry gives them.
void ViewPaint(void *drawDib, HDC dc, ViewRecord *view, int bx, int by, int bw, int bh, int px, int py, int pw, int ph)
{
    (void)drawDib; // the back buffer is copied with GDI on every display depth we run on
    if (!g_back)
        return;
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    // A picture still waiting must go into the frame before the caches are looked at, or the old
    // one would be shown.
    if (k && (k->queuedFlags & KOMA_QUEUED))
        DocApplyQueuedImage(view->document, view->frame);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, g_back->bitmap);
    // Without a cache everything is rendered, a stale one has this block rendered again, and
    // otherwise the block is just copied back. Since a refresh covers this block alone, a changed
    // area must be invalidated in full.
    if (!view->renderCache)
        ViewRender(mem, view, 1, bx, by, bw, bh, px, py, pw, ph);
    else if (view->stale)
        ViewRender(mem, view, 0, bx, by, bw, bh, px, py, pw, ph);
    else
        TileImageDrawToDc(mem, bx, by, bw, bh, view->renderCache, bx, by, bw, bh, SRCCOPY);
    // The preview is drawn after the cache was filled or read, so it never becomes part of the
    // cache and vanishes with the next repaint.
    ToolPreviewPaint(mem, view, px, py, pw, ph);
    int cx, cy;
    // The back buffer knows nothing of the centring, so the origin is added only for the copy to
    // the window.
    ViewToClient(view, &cx, &cy, bx, by);
    BlitCopy(dc, cx, cy, bw, bh, mem, bx, by, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

// Outlines the frame's place on the canvas with two rectangles that lie just outside its pixels.
static void ViewDrawFrameBorder(HDC dc, ViewRecord *view, const RECT *update)
{
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    if (!k)
        return;
    int left = ViewFromImage(view, k->x - view->scrollX) + view->originX;
    int right = ViewFromImage(view, k->x + k->width - view->scrollX) + view->originX;
    int top = ViewFromImage(view, k->y - view->scrollY) + view->originY;
    int bottom = ViewFromImage(view, k->y + k->height - view->scrollY) + view->originY;
    int save = SaveDC(dc);
    // XOR drawn twice over the same pixel restores it, so the lines must stay within the area that
    // was just repainted.
    IntersectClipRect(dc, update->left, update->top, update->right, update->bottom);
    SetROP2(dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xC0, 0xC0, 0xC0));
    SelectObject(dc, pen);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (int i = 1; i <= 2; i++) {
        // The first pass runs one pixel outside the frame, from left - 1 to right, and the second
        // one from left - 2 to right + 1.
        POINT p[5] = {{left - i, top - i}, {right + i - 1, top - i}, {right + i - 1, bottom + i - 1},
                      {left - i, bottom + i - 1}, {left - i, top - i}};
        Polyline(dc, p, 5);
    }
    // Restoring the DC also selects its former pen, so the new one can be deleted afterwards.
    RestoreDC(dc, save);
    DeleteObject(pen);
}

void ViewOnPaint(HWND window, ViewRecord *view)
{
    RECT update;
    // Must come before BeginPaint, which validates the update region and so empties it.
    if (!GetUpdateRect(window, &update, FALSE))
        return;
    ViewCentreOrigin(window);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    if (k && k->image) {
        RECT area = ps.rcPaint;
        // A missing cache is filled from the whole client area, because later paints will take any
        // part from it. The DC still limits the output to the update region.
        if (!view->renderCache)
            GetClientRect(window, &area);
        int px, py, pw, ph, bx, by;
        ViewPaintGeometry(view, &area, &px, &py, &pw, &ph, &bx, &by);
        if (pw > 0 && ph > 0)
            ViewPaint(nullptr, dc, view, bx, by, ViewFromImage(view, pw), ViewFromImage(view, ph), px, py, pw, ph);
    }
    if (ViewShowsBefore(view))
        ViewDrawFrameBorder(dc, view, &ps.rcPaint);
    EndPaint(window, &ps);
    // ViewUpdateScroll compares these values with the present ones to decide whether the render
    // cache still fits.
    view->paintedScrollX = view->scrollX;
    view->paintedScrollY = view->scrollY;
    view->paintedZoom = view->zoom;
}

// ---- invalidation ----

void ViewInvalidate(ViewRecord *view)
{
    if (view && view->window)
        InvalidateRect(view->window, nullptr, TRUE);
}

// Views on later frames are included because their composites are built on the earlier ones.
void ViewInvalidateFrom(int document, int firstFrame)
{
    DocRecord *d = DocGet(document);
    for (int i = 0; d && i < d->viewCount; i++)
        if (d->views[i]->frame >= firstFrame)
            ViewInvalidate(d->views[i]);
}

void ViewRefresh(ViewRecord *view, int reset)
{
    // Scrolling is settled first, since it may drop the render cache that the following repaint
    // would use.
    ViewUpdateScroll(view, reset);
    ViewInvalidate(view);
}

void ViewRefreshFrom(int document, int firstFrame, int reset)
{
    DocRecord *d = DocGet(document);
    for (int i = 0; d && i < d->viewCount; i++)
        if (d->views[i]->frame >= firstFrame)
            ViewRefresh(d->views[i], reset);
}

// Takes two opposite corners in canvas pixels, in either order, and invalidates them in the client
// area with some margin.
void ViewInvalidateRect(ViewRecord *view, int x1, int y1, int x2, int y2)
{
    if (!view || !view->window)
        return;
    // Such a view shows the frame's image alone from its own corner, so the frame's offset is
    // taken off.
    if (!ViewShowsBefore(view)) {
        KomaRecord *k = DocGetFrame(view->document, view->frame);
        if (k) {
            x1 -= k->x, x2 -= k->x;
            y1 -= k->y, y2 -= k->y;
        }
    }
    // The margin is 3 picture pixels plus 3 screen pixels on each side, which also covers
    // rounding. At zoom 200 without scroll, x from 10 to 20 becomes 7 * 2 - 3 = 11 to 23 * 2 + 3 =
    // 49.
    int left = ViewFromImage(view, (x1 < x2 ? x1 : x2) - view->scrollX - 3) - 3;
    int top = ViewFromImage(view, (y1 < y2 ? y1 : y2) - view->scrollY - 3) - 3;
    int right = ViewFromImage(view, (x1 > x2 ? x1 : x2) - view->scrollX + 3) + 3;
    int bottom = ViewFromImage(view, (y1 > y2 ? y1 : y2) - view->scrollY + 3) + 3;
    RECT wr;
    GetWindowRect(view->window, &wr);
    int ww = wr.right - wr.left, wh = wr.bottom - wr.top;
    // The limits are relative to the origin and cut at the window's size, and a rectangle that
    // ends up empty invalidates nothing.
    left = left < 0 ? 0 : left > ww ? ww : left;
    right = right < 0 ? 0 : right > ww ? ww : right;
    top = top < 0 ? 0 : top > wh ? wh : top;
    bottom = bottom < 0 ? 0 : bottom > wh ? wh : bottom;
    if (right <= left || bottom <= top)
        return;
    RECT r = {left + view->originX, top + view->originY, right + view->originX, bottom + view->originY};
    InvalidateRect(view->window, &r, TRUE);
}

// The rectangle is relative to the given frame's image and is moved to canvas pixels by that
// frame's offset, whichever frame each view shows.
void ViewInvalidateImageRect(int document, int firstFrame, int frame, int x1, int y1, int x2, int y2)
{
    DocRecord *d = DocGet(document);
    KomaRecord *k = DocGetFrame(document, frame);
    if (!k)
        return;
    for (int i = 0; i < d->viewCount; i++)
        if (d->views[i]->frame >= firstFrame)
            ViewInvalidateRect(d->views[i], x1 + k->x, y1 + k->y, x2 + k->x, y2 + k->y);
}

void ViewInvalidateChangedRect(int document, int firstFrame, int frame, int x1, int y1, int x2, int y2)
{
    ViewInvalidateImageRect(document, firstFrame, frame, x1, y1, x2, y2);
}

// Drops the caches as well, so this also suits a changed colour or setting that is drawn into
// them. Scroll ranges stay; ViewRefreshAll updates those too.
void ViewRedrawAll(void)
{
    for (int d = 0; d < DocCount(); d++) {
        ViewDropDocCaches(d);
        ViewInvalidateFrom(d, 0);
    }
}

void ViewRefreshAll(int reset)
{
    for (int d = 0; d < DocCount(); d++) {
        ViewDropDocCaches(d);
        ViewRefreshFrom(d, 0, reset);
    }
}

// ---- activation ----

void ViewSendNcActivate(int index, int flag)
{
    ViewRecord *v = ViewAt(index);
    // Makes the window draw its caption as active or inactive without changing the real
    // activation. An index outside the list does nothing.
    if (v && v->window)
        SendMessageA(v->window, WM_NCACTIVATE, flag, 0);
}

// Loads the current view's document and frame settings into the bars.
static void PushFrameSettings(ViewRecord *view, int forceType)
{
    DocRecord *d = DocGet(view->document);
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    if (!d)
        return;
    // Loading the settings into the bars is no edit, so the modified flag is kept here and put
    // back at the end whatever the setters did to it.
    uint32_t modified = d->flags & DOC_MODIFIED;
    // Held off while several settings change, and switched on again only after the last of them.
    AttrEnableRefresh(0);
    CmdSetTypeRefresh(0); // (the view draws itself)
    CmdSelectFileType(d->saveType, forceType);
    CmdSetTypeRefresh(1);
    if (k) {
        AttrSetInterlace((k->flags & KOMA_INTERLACE) != 0);
        AttrSetTransColor(k->keyColor);
        AttrSetTransparent((k->flags & KOMA_TRANSPARENT) != 0);
    }
    CmdSetChecked(68, (d->flags & DOC_LOOP) != 0);
    CmdSetChecked(70, (d->flags & DOC_LOCALPALETTE) != 0);
    AttrShowZoom(view->zoom);
    AttrEnableRefresh(1);
    d = DocGet(view->document); // (the setters may have touched the table)
    if (d)
        d->flags = (d->flags & ~(uint32_t)DOC_MODIFIED) | modified;
    // Type refresh was off above, so the repaint has to be asked for here.
    ViewInvalidate(view);
}

static const LONG kFrameStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Makes a view current, moves it to the end of the list and brings its window to the front.
// Indices held by a caller may name other views afterwards, so the new index is returned.
int ViewActivateIndex(int index, int forceType)
{
    ViewList *list = ViewGetList();
    // The old view must lose its active caption before the reordering, while current still points
    // to it.
    if (list->current >= 0 && list->current < list->count)
        ViewSendNcActivate(list->current, FALSE);
    list->current = index;
    if (index >= 0 && index < list->count) {
        // With four views and index 1, the views at 2 and 3 move down and the chosen one goes to
        // 3.
        if (index != list->count - 1) {
            ViewRecord *v = list->views[index];
            memmove(&list->views[index], &list->views[index + 1], sizeof(ViewRecord *) * (size_t)(list->count - index - 1));
            list->views[list->count - 1] = v;
        }
        list->current = list->count - 1;
    }
    ViewRecord *view = ViewCurrent();
    if (view && view->window) {
        // SWP_NOACTIVATE changes only the stacking order and leaves the keyboard focus alone.
        SetWindowPos(view->window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        PushFrameSettings(view, forceType);
    }
    ViewSendNcActivate(list->current, TRUE);
    if (view && view->window) {
        // Maximizing is a state of the whole area: a view that becomes current takes it on, except
        // that one with windowState 1 ends it instead.
        if (AppIsViewMaximized()) {
            if (view->windowState == 1) {
                AppSetViewMaximized(0);
            } else {
                RECT wr, ar;
                GetWindowRect(view->window, &wr);
                GetClientRect(GetParent(view->window), &ar);
                // The expected size is the parent's client plus one, as WM_SIZE of the view area
                // sets it. A difference of one pixel is accepted, so small deviations cause no new
                // resizing.
                int dw = (wr.right - wr.left) - (ar.right + 1), dh = (wr.bottom - wr.top) - (ar.bottom + 1);
                if (view->windowState != 2 || dw > 1 || dw < -1 || dh > 1 || dh < -1) {
                    if (view->windowState == 2) {
                        // Showing an already maximized window as maximized may leave its size
                        // alone, so it is restored first.
                        ShowWindow(view->window, SW_RESTORE);
                        ShowWindow(view->window, SW_SHOWMAXIMIZED);
                    } else {
                        ShowWindow(view->window, SW_SHOWMAXIMIZED);
                    }
                }
            }
        } else if (view->windowState == 2) {
            // The caption and border styles are put back before the window returns to its normal
            // size.
            SetWindowLongA(view->window, GWL_STYLE, GetWindowLongA(view->window, GWL_STYLE) | kFrameStyle);
            ShowWindow(view->window, SW_SHOWNORMAL);
        }
        DocRetitle(view->document);
    }
    MenuRefresh();
    return list->current;
}

void ViewActivate(int index) { ViewActivateIndex(index, 0); }

void ViewActivateRecord(ViewRecord *view)
{
    // Looked up anew because every activation can shift the indices. A record that is not in the
    // list is ignored.
    int index = ViewIndexOf(view);
    if (index >= 0)
        ViewActivate(index);
}

// ---- new views ----

void ViewPlaceNew(HWND parent, int width, int height, int *x, int *y, int *w, int *h)
{
    *x = *y = 0;
    *w = width;
    *h = height;
    // The last view in the list is the one activated most recently, and the new window is placed
    // 15 pixels right of and below it.
    ViewList *list = ViewGetList();
    if (list->count > 0 && list->views[list->count - 1]->window) {
        RECT r;
        GetWindowRect(list->views[list->count - 1]->window, &r);
        POINT p = {r.left, r.top};
        ScreenToClient(parent, &p);
        *x = p.x + 15;
        *y = p.y + 15;
    }
    RECT pr;
    GetClientRect(parent, &pr);
    // Shrinks the window first and moves it to the corner only if it still does not fit. In an
    // area 400 wide, a width of 380 at x 30 is cut to 370 and ends exactly at 400, so it stays.
    if (*x + *w > pr.right || *y + *h > pr.bottom) {
        if (*w > pr.right - 30)
            *w = pr.right - 30;
        if (*h > pr.bottom - 30)
            *h = pr.bottom - 30;
        if (*x + *w > pr.right || *y + *h > pr.bottom)
            *x = *y = 0;
    }
}

HWND ViewCreate(HWND parent, int document, int frame)
{
    if (!parent)
        return nullptr;
    DocRecord *d = DocGet(document);
    if (!d || !DocGetFrame(document, frame))
        return nullptr;
    // Set before the window is made, because CreateWindowExA gets no creation parameter here and
    // sends WM_CREATE before it returns.
    ViewSetCreation(document, frame);
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    // The class is registered with the first view; later calls find it and skip this.
    if (!GetClassInfoA(AppModule(), VIEW_CLASS, &wc)) {
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ViewWndProc;
        wc.hInstance = AppModule();
        wc.hIcon = LoadIconA(AppModule(), "VEDITICON");
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = VIEW_CLASS;
        RegisterClassA(&wc);
    }
    // The window is sized so that its client area holds the canvas at zoom 100, before
    // ViewPlaceNew limits it to the parent.
    RECT r = {0, 0, d->canvasWidth, d->canvasHeight};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    int x, y, w, h;
    ViewPlaceNew(parent, r.right - r.left + 1, r.bottom - r.top + 1, &x, &y, &w, &h);
    return CreateWindowExA(WS_EX_LEFT, VIEW_CLASS, "",
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                               WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_HSCROLL | WS_VSCROLL,
                           x, y, w, h, parent, nullptr, AppModule(), nullptr);
}

int ViewDestroy(HWND window)
{
    if (window)
        DestroyWindow(window);
    return 1;
}

// ---- the view area ----

int ViewPanBackBufferTooSmall(int w, int h)
{
    // A missing buffer counts as too small.
    return !g_back || g_back->header.biWidth < w || g_back->header.biHeight < h;
}

void ViewPanNewBackBuffer(int w, int h)
{
    // The new buffer is made before the old one is freed, so that a failure leaves painting
    // possible.
    DibSection *n = DibCreateSection(24, w, h, 0, nullptr);
    if (!n)
        return; // the old buffer stays
    DibFreeSection(g_back);
    g_back = n;
    for (int i = 0; i < ViewGetList()->count; i++)
        ViewDropCache(ViewAt(i));
}

static void PanPaint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT r;
    GetClientRect(window, &r);
    int32_t colour = VIniBackViewColor();
    // No view is passed, so the pattern of the area stays fixed and does not follow any picture's
    // scrolling.
    if (colour == -1)
        ViewFillBackground(dc, nullptr, 0, 0, r.right, r.bottom);
    else
        UiFillRect(dc, (COLORREF)colour, 0, 0, r.right, r.bottom);
    EndPaint(window, &ps);
}

// Handles the window that holds the views. Its creation and destruction set the lifetime of the
// pattern, the back buffer and the floating selection.
LRESULT CALLBACK ViewPanWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: {
        SelFloatingInit();
        ToolPreviewClearAll();
        LoadViewBack();
        int sw, sh;
        ScrGetScreenSize(&sw, &sh);
        DibFreeSection(g_back);
        // The buffer has the size of the screen because all views share it and any of them may be
        // maximized.
        g_back = DibCreateSection(24, sw, sh, 0, nullptr);
        DragAcceptFiles(window, TRUE);
        return 0;
    }
    case WM_DESTROY:
        if (g_viewBack)
            DeleteObject(g_viewBack);
        // Set to null so that a later ViewFillBackground or ViewPaint returns at once instead of
        // using a freed object.
        g_viewBack = nullptr;
        DibFreeSection(g_back);
        g_back = nullptr;
        SelFloatingFree();
        return 1;
    case WM_SIZE:
        // A maximized view follows the area, one pixel larger each way: an area of 800 by 600
        // gives 801 by 601.
        if (AppIsViewMaximized() && ViewCurrent() && ViewCurrent()->window)
            SetWindowPos(ViewCurrent()->window, nullptr, 0, 0, LOWORD(lp) + 1, HIWORD(lp) + 1,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    case WM_PAINT:
        PanPaint(window);
        return 1;
    case WM_ERASEBKGND:
        // Reports the background as erased, since PanPaint covers the whole client area itself and
        // erasing before it would flicker.
        return 1;
    case WM_KEYDOWN:
        // A key that no command takes goes on to the default handling.
        if (CmdKeyDown((int)wp))
            return 1;
        break;
    case WM_MOUSEMOVE: {
        // The cast to short keeps the sign, since positions left of or above the client area are
        // negative. With no view passed, the position is stored relative to this window.
        ViewSetMousePos(nullptr, (short)LOWORD(lp), (short)HIWORD(lp));
        SetCursor(CmdGetCursor((short)LOWORD(lp), (short)HIWORD(lp)));
        return 1;
    }
    case WM_RBUTTONUP:
        CmdPopupMenu(window, (short)LOWORD(lp), (short)HIWORD(lp));
        return 1;
    case WM_DROPFILES:
        ViewDropFiles((HDROP)wp);
        return 1;
    }
    return DefWindowProcA(window, msg, wp, lp);
}
