/*
 * The selection tools (picture, drag polygon, point polygon, rectangle and oval select)
 * and the floating selection: an outline lifts the enclosed pixels out of the frame into
 * one floating picture with its own mask and alpha, which is moved (also into another
 * view), resized by its edges, copied by a Ctrl-drag and stamped back into a frame. The
 * lift opens a history group on the frame it came from and the stamp closes that group,
 * so a whole gesture undoes as one step; a lift dropped where it was leaves no trace.
 */
#include "sel_host.h"

#include <string.h>

#include "../shell/services.h"
#include "../views/view_tools.h"
#include "../history/hist.h"
#include "draw.h"

// Turns mouse gestures into one floating selection shared by the tools, the edit commands and the
// previews. A press and its moves collect outline points in the pen point list; the release
// computes their rectangle, lifts the pixels with a mask and cuts them out of the frame. Later
// gestures change only position and shown size, while masked and reduced copies are derived from
// the untouched images for display. SelDrop stamps the result back and closes the history group
// opened by the lift, so a lift must have ended before the next begins.
static FloatingSelection g_sel = {13};

// This is the live state and not a copy: the edit commands write through it and must then drop the
// derived copies with SelFreeMasked.
FloatingSelection *SelState(void) { return &g_sel; }

// The image decides, not the floating flag, as the commands need pixels to work on.
int SelHasFloating(void) { return g_sel.image != nullptr; }

static int IsSelKind(int k) { return k >= 10 && k <= 14; }

// A null or unknown window falls back to the current view; SelAllRun relies on this when it calls
// the handlers without a window.
static ViewRecord *ViewOf(HWND window)
{
    ViewRecord *v = window ? ViewFromWindow(window) : nullptr;
    return v ? v : ViewCurrent();
}

// Three view pixels expressed in image pixels, but at least one, because in a magnified view the
// conversion can round to 0 and the frame line would then not be repainted.
static int Margin(ViewRecord *view)
{
    int m = view ? ViewToImage(view, 3) : 1;
    return m < 1 ? 1 : m;
}

// Replaces the whole point list by two opposite corners. Callers read their coordinates out of the
// old list beforehand, since it is cleared first.
static void SetTwoPoints(int x0, int y0, int x1, int y1)
{
    PenPointsClear();
    PenPointsAdd(x0, y0);
    PenPointsAdd(x1, y1);
}

// Orders two corners given in any direction. Both corners belong to the rectangle, so (20, 5) and
// (10, 9) give x 10, y 5, width 11 and height 5, and a single point gives 1 x 1.
static void Normalise(const POINT *p, int *x, int *y, int *w, int *h)
{
    int x0 = p[0].x < p[1].x ? p[0].x : p[1].x, x1 = p[0].x < p[1].x ? p[1].x : p[0].x;
    int y0 = p[0].y < p[1].y ? p[0].y : p[1].y, y1 = p[0].y < p[1].y ? p[1].y : p[0].y;
    *x = x0, *y = y0, *w = x1 - x0 + 1, *h = y1 - y0 + 1;
}

// The bytes go in the order blue, green, red, as in the pixels of a 24-bit bitmap. A null frame
// gives black.
void SelKeyTriple(const KomaRecord *k, BYTE key[3])
{
    COLORREF c = k ? k->keyColor : 0;
    key[0] = GetBValue(c), key[1] = GetGValue(c), key[2] = GetRValue(c);
}

// Must be called by whoever replaces or edits the image, mask or alpha: SelMaskedCopyRefresh
// compares only the copy type and back colour and would keep copies of the old pixels.
void SelFreeMasked(void)
{
    TileImageFree(g_sel.maskedImage);
    TileImageFree(g_sel.maskedMask);
    PlaneFree(g_sel.maskedAlpha);
    g_sel.maskedImage = g_sel.maskedMask = nullptr;
    g_sel.maskedAlpha = nullptr;
    g_sel.maskedCopyType = -1;
}

// Clearing the source pointer and size along with the images keeps ReducedRefresh from matching
// copies that no longer exist.
static void FreeReduced(void)
{
    TileImageFree(g_sel.reducedImage);
    TileImageFree(g_sel.reducedMask);
    PlaneFree(g_sel.reducedAlpha);
    g_sel.reducedImage = g_sel.reducedMask = nullptr;
    g_sel.reducedAlpha = nullptr;
    g_sel.reducedSource = nullptr;
    g_sel.reducedWidth = g_sel.reducedHeight = 0;
}

// Sets the pointers without freeing what they held, so it belongs before the first use. On a live
// selection it would lose the images; SelFloatingFree is the one that releases them.
void SelFloatingInit(void)
{
    g_sel.image = g_sel.maskImage = nullptr;
    g_sel.alpha = nullptr;
    g_sel.maskedImage = g_sel.maskedMask = nullptr;
    g_sel.maskedAlpha = nullptr;
    g_sel.reducedImage = g_sel.reducedMask = nullptr;
    g_sel.reducedAlpha = nullptr;
    g_sel.picRegion = nullptr;
    g_sel.floating = 0;
    g_sel.naturalWidth = g_sel.naturalHeight = 0;
    g_sel.maskedCopyType = -1;
}

void SelFloatingFree(void)
{
    TileImageFree(g_sel.image);
    TileImageFree(g_sel.maskImage);
    PlaneFree(g_sel.alpha);
    RasFree(g_sel.picRegion);
    SelFreeMasked();
    FreeReduced();
    g_sel.image = g_sel.maskImage = nullptr;
    g_sel.alpha = nullptr;
    g_sel.picRegion = nullptr;
    g_sel.floating = 0;
    // The view pointers are cleared too, since they belong to views that the selection does not
    // own.
    g_sel.groupView = g_sel.placedView = g_sel.shownView = nullptr;
}

// ---------------------------------------------------------------- previews and invalidation

void SelInvalidateRect(ViewRecord *view, int x, int y, int width, int height)
{
    if (!view)
        return;
    // The margin covers the frame line and its handles, which are drawn a little outside the
    // rectangle.
    int m = Margin(view);
    ViewUpdateChangedRect(view, x - m, y - m, x + width + m, y + height + m);
    ViewInvalidateChangedRect(view->document, view->frame, view->frame, x - m, y - m, x + width + m,
                              y + height + m);
}

// Puts the floating picture into the preview of a view or takes it out, and records where it was
// shown. SelHitTest and SelDrop depend on that record to find the frame the selection lies on.
void SelShowFloating(ViewRecord *view, int x, int y, int width, int height, int show)
{
    ViewRecord *at = view ? view : ViewCurrent();
    if (at)
        ToolPreviewSetFloat(at->document, at->frame, x, y, width, height, show);
    // Without a view the preview is still set for the current one, but the record of the last
    // shown place is left alone.
    if (view) {
        ViewInvalidateImageRect(view->document, view->frame, view->frame, x, y, x + width, y + height);
        g_sel.shownView = view;
        g_sel.shownDoc = view->document;
        g_sel.shownFrame = view->frame;
    }
}

static void ShowOval(ViewRecord *view, const POINT *p, int show)
{
    int x, y, w, h;
    Normalise(p, &x, &y, &w, &h);
    ViewRecord *at = view ? view : ViewCurrent();
    // Normalise returns sizes, while the preview wants the inclusive far corner, hence the - 1.
    if (at)
        ToolPreviewSetOval(at->document, at->frame, x, y, x + w - 1, y + h - 1, 1, 0, 0, 0, 0, nullptr,
                           RGB(255, 255, 255), RGB(255, 255, 255), 1, show);
    if (view) {
        int m = Margin(view);
        ViewInvalidateImageRect(view->document, view->frame, view->frame, x - m, y - m, x + w + m, y + h + m);
    }
}

void SelOutlinePolygon(const POINT *points, int count, int show)
{
    if (count < 2 || !points)
        return;
    // Three points whose last equals the first describe a line drawn there and back, so the
    // closing point is left out.
    if (count == 3 && points[0].x == points[2].x && points[0].y == points[2].y)
        count = 2;
    ViewRecord *view = ViewCurrent();
    if (!view)
        return;
    ToolPreviewSetPolygon(view->document, view->frame, count, points, 1, 0, 0, 0, 0, nullptr, RGB(255, 255, 255),
                          RGB(255, 255, 255), 1, show);
    int x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (int i = 1; i < count; i++) {
        x0 = points[i].x < x0 ? points[i].x : x0, x1 = points[i].x > x1 ? points[i].x : x1;
        y0 = points[i].y < y0 ? points[i].y : y0, y1 = points[i].y > y1 ? points[i].y : y1;
    }
    int m = Margin(view);
    // The bounds are inclusive; the extra 1 makes the right and lower edges exclusive, as the
    // other callers pass them.
    ViewInvalidateImageRect(view->document, view->frame, view->frame, x0 - m, y0 - m, x1 + m + 1, y1 + m + 1);
}

// Takes the outline of the current gesture off the screen according to its kind. A floating
// selection is dragged as a rectangle whatever tool made it, so that case is tested first. Kind 12
// has no branch, because its handlers hide their polygon themselves.
void SelHideOutline(ViewRecord *view)
{
    int n = PenPointsCount();
    if (n < 2)
        return;
    POINT *p = PenPointsData();
    if (g_sel.floating || g_sel.kind == 13) {
        ToolPreviewRubberRect(p[0].x, p[0].y, p[1].x, p[1].y, 0);
        int x, y, w, h;
        Normalise(p, &x, &y, &w, &h);
        SelShowFloating(view, x, y, w, h, 0);
    } else if (g_sel.kind == 14)
        ShowOval(view, p, 0);
    else if (g_sel.kind == 11)
        SelOutlinePolygon(p, n, 0);
}

static void ShowFrameAndFloat(ViewRecord *view, int show)
{
    ToolPreviewShowSelFrame(view, g_sel.x, g_sel.y, g_sel.width, g_sel.height, show);
    SelShowFloating(view, g_sel.x, g_sel.y, g_sel.width, g_sel.height, show);
}

// ---------------------------------------------------------------- masked and reduced copies

void SelMaskedCopyRefresh(TileImage *image, TileImage *maskImage, Plane *alpha, TileImage **maskedImage,
                          TileImage **maskedMask, Plane **maskedAlpha, int *copyType, COLORREF *backColour)
{
    int type = IniGetCopyType();
    COLORREF back = AttrGetBackColor();
    // The back colour matters only for copy type 0, so a change of colour under another type does
    // not cause a rebuild.
    if (*maskedImage && *maskedMask && *copyType == type && (type != 0 || *backColour == back))
        return;
    DrawMaskedCopy(image, maskImage, alpha, maskedImage, maskedMask, maskedAlpha, type, back);
    *copyType = type;
    *backColour = back;
}

static void RefreshMasked(void)
{
    // A different image pointer after the refresh shows that the masked copy was rebuilt; the
    // reduced copies made from the old one are then out of date.
    TileImage *oldImage = g_sel.maskedImage;
    SelMaskedCopyRefresh(g_sel.image, g_sel.maskImage, g_sel.alpha, &g_sel.maskedImage, &g_sel.maskedMask,
                         &g_sel.maskedAlpha, &g_sel.maskedCopyType, &g_sel.maskedBackColour);
    if (g_sel.maskedImage != oldImage)
        FreeReduced();
}

// Returns a new image that the caller must free, or null if a conversion fails. The detour through
// a bitmap is needed because the scaling works on bitmaps and not on tiles.
TileImage *SelScaleImage(const TileImage *image, int width, int height, int smoothAllowed, int document, int frame)
{
    KomaRecord *k = DocGetFrame(document, frame);
    BMIF *dib = image ? TileImageToDib(image) : nullptr;
    if (!dib)
        return nullptr;
    int keyOn = k && (k->flags & KOMA_TRANSPARENT);
    BYTE key[3];
    SelKeyTriple(k, key);
    // Bit 1 asks for key colour handling and bit 2 for smoothing, which needs both the caller's
    // consent and the user's setting.
    int flags = (smoothAllowed && (AppIni.flags2 & INIF2_selectSmartZoom) ? 2 : 0) | (keyOn ? 1 : 0);
    BMIF *scaled = RasConvOneDataMagSize(dib, width, height, flags, key);
    RasFree(dib);
    // The scaler receives the key as a writable array, so the frame's key colour is set again from
    // it.
    if (k && keyOn)
        k->keyColor = RGB(key[2], key[1], key[0]);
    TileImage *out = scaled ? TileImageFromDib(scaled) : nullptr;
    RasFree(scaled);
    return out;
}

// The reduced copies for a selection shown at width x height (only smaller both ways).
static void ReducedRefresh(int document, int frame, int width, int height)
{
    g_sel.shownWidth = width, g_sel.shownHeight = height;
    // A natural size of 100 x 80 shown at 50 x 40 gets a reduced copy; at 50 x 80 or at any
    // enlargement there is none, and the callers stretch the masked copy instead.
    if (!(width < g_sel.naturalWidth && height < g_sel.naturalHeight)) {
        FreeReduced();
        return;
    }
    KomaRecord *k = DocGetFrame(document, frame);
    int smooth = (AppIni.flags2 & INIF2_selectSmartZoom) != 0;
    int keyOn = k && (k->flags & KOMA_TRANSPARENT);
    COLORREF key = k ? k->keyColor : 0;
    // The copies are reused only if everything they were made from is unchanged: source, size,
    // smoothing and key colour.
    if (g_sel.reducedImage && g_sel.reducedSource == g_sel.maskedImage && g_sel.reducedWidth == width &&
        g_sel.reducedHeight == height && g_sel.reducedSmooth == smooth && g_sel.reducedKeyFlag == keyOn &&
        g_sel.reducedKey == key)
        return;
    FreeReduced();
    g_sel.reducedImage = SelScaleImage(g_sel.maskedImage, width, height, 1, document, frame);
    // With no reduced image the callers fall back to the masked copy, so a failure here costs
    // quality but not the picture.
    if (!g_sel.reducedImage)
        return;
    g_sel.reducedMask = SelScaleImage(g_sel.maskedMask, width, height, 1, document, frame);
    if (g_sel.maskedAlpha) {
        g_sel.reducedAlpha = PlaneCreate(width, height);
        if (g_sel.reducedAlpha)
            PlaneStretchBlit(g_sel.reducedAlpha, 0, 0, width, height, g_sel.maskedAlpha, 0, 0, g_sel.naturalWidth,
                             g_sel.naturalHeight);
    }
    g_sel.reducedSource = g_sel.maskedImage;
    g_sel.reducedWidth = width, g_sel.reducedHeight = height;
    g_sel.reducedSmooth = smooth, g_sel.reducedKeyFlag = keyOn, g_sel.reducedKey = key;
}

// Supplies the images to draw for a given shown size. They stay owned by the selection and may be
// replaced by the next refresh, so a caller must use them at once and not free them.
void SelDisplayImages(int x, int y, int width, int height, TileImage **image, TileImage **mask, Plane **alpha)
{
    (void)x, (void)y;
    *image = *mask = nullptr;
    *alpha = nullptr;
    if (!g_sel.image)
        return;
    // The masked copies come first, because the reduced ones are made from them and compared
    // against them.
    RefreshMasked();
    ViewRecord *v = g_sel.shownView ? g_sel.shownView : ViewCurrent();
    ReducedRefresh(v ? v->document : 0, v ? v->frame : 0, width, height);
    if (g_sel.reducedImage) {
        *image = g_sel.reducedImage, *mask = g_sel.reducedMask, *alpha = g_sel.reducedAlpha;
    } else {
        *image = g_sel.maskedImage, *mask = g_sel.maskedMask, *alpha = g_sel.maskedAlpha;
    }
}

// 1 when every byte of the plane is 255 (an opaque selection adds no plane to the frame).
static int PlaneOpaque(const Plane *plane, int width, int height)
{
    // No plane means that no transparency was recorded, which counts as opaque.
    if (!plane)
        return 1;
    BYTE *bytes = PlaneRectToBytes(plane, 0, 0, width, height);
    // If the bytes cannot be read the answer is "not opaque", so SelStampInto keeps the alpha and
    // does not drop it unseen.
    if (!bytes)
        return 0;
    size_t n = (size_t)width * height;
    int opaque = 1;
    for (size_t i = 0; i < n && opaque; i++)
        opaque = bytes[i] == 255;
    RasFree(bytes);
    return opaque;
}

// Writes the selection into a frame at the given place and size. It records nothing in the
// history, so callers that need an undo step take their copy of the area beforehand, as SelDrop
// does.
void SelStampInto(int document, int frame, int x, int y, int width, int height)
{
    KomaRecord *k = DocGetFrame(document, frame);
    if (!k || !k->image || !g_sel.image)
        return;
    RefreshMasked();
    ReducedRefresh(document, frame, width, height);
    const TileImage *img, *msk;
    const Plane *alf;
    int sw, sh;
    if (g_sel.reducedImage) {
        // The reduced images already have the target size, so their source rectangle equals the
        // target; the masked ones are read at natural size and stretched.
        img = g_sel.reducedImage, msk = g_sel.reducedMask, alf = g_sel.reducedAlpha;
        sw = width, sh = height;
    } else {
        img = g_sel.maskedImage, msk = g_sel.maskedMask, alf = g_sel.maskedAlpha;
        sw = g_sel.naturalWidth, sh = g_sel.naturalHeight;
    }
    if (!img)
        return;
    // The alpha is skipped only if the frame has no plane and the selection is opaque, because a
    // plane full of 255 would say nothing new.
    if (alf && msk && !(k->alpha == nullptr && PlaneOpaque(alf, sw, sh))) {
        // The new plane starts fully opaque, which keeps the pixels outside the selection as they
        // looked before.
        if (!k->alpha)
            k->alpha = PlaneCreateFilled(k->width, k->height, 255);
        if (k->alpha)
            PlaneStretchBlitKeyed(k->alpha, x, y, width, height, alf, msk, 0, 0, sw, sh);
    }
    if (msk) {
        // AND with the mask clears the selected pixels, where the mask is black, and keeps the
        // rest, where it is white. OR then puts the picture into the cleared places, so the
        // picture must be black wherever the mask is white.
        TileImageRopBlit(k->image, x, y, width, height, msk, 0, 0, sw, sh, SRCAND);
        TileImageRopBlit(k->image, x, y, width, height, img, 0, 0, sw, sh, SRCPAINT);
    } else
        TileImageRopBlit(k->image, x, y, width, height, img, 0, 0, sw, sh, SRCCOPY);
}

// ---------------------------------------------------------------- hit test

int SelHitTest(ViewRecord *view)
{
    // Another view of the same document may show another frame: the rectangle lives on
    // the frame that showed it, so both document and frame must match.
    if (!g_sel.floating || !g_sel.image || !view || !g_sel.shownView || view->document != g_sel.shownDoc ||
        view->frame != g_sel.shownFrame)
        return 9;
    // During a drag the zone found at the press stays valid; otherwise a resize would turn into a
    // move as soon as the pointer crossed another zone.
    if (PenPointsCount() > 0)
        return g_sel.zone;
    int mx, my;
    ViewGetMousePos(&mx, &my);
    int ox = 0, oy = 0;
    // In this mode the frame is drawn at its own offset, which has to be added before converting
    // to view pixels.
    if (ViewShowsBefore(view)) {
        KomaRecord *k = DocGetFrame(view->document, view->frame);
        if (k)
            ox = k->x, oy = k->y;
    }
    int left = ViewFromImage(view, g_sel.x + ox - view->scrollX);
    int top = ViewFromImage(view, g_sel.y + oy - view->scrollY);
    int w = ViewFromImage(view, g_sel.width), h = ViewFromImage(view, g_sel.height);
    // The edge bands are 10 view pixels wide, or half the side if it is under 20, so the opposite
    // bands of a small selection do not overlap.
    int bx = w < 20 ? w / 2 : 10, by = h < 20 ? h / 2 : 10;
    // Points up to 3 view pixels outside still count as a hit, which makes the edges easier to
    // catch.
    if (mx < left - 3 || mx >= left + w + 3 || my < top - 3 || my >= top + h + 3)
        return 9;
    // With left 0 and width 100, pointer positions below 7 fall in column 0, from 7 to 92 in
    // column 1 and from 93 on in column 2.
    int column = mx < left + bx - 3 ? 0 : mx < left + w - bx + 3 ? 1 : 2;
    int row = my < top + by - 3 ? 0 : my < top + h - by + 3 ? 1 : 2;
    // The nine zones are numbered by rows from the upper left: column 2 in row 1 gives 5, the
    // right edge. Zone 4 is the middle, which moves the selection, and 9 means outside.
    return column + 3 * row;
}

int ToolSelCursor(int x, int y)
{
    (void)x, (void)y;
    int cx, cy;
    ViewRecord *v = ViewGetUnderCursor(&cx, &cy);
    // Indexed by zone number, so the order must follow SelHitTest. Opposite edges and corners
    // share a cursor, and zone 9 lies beyond the table and gets 0.
    static const LPCSTR kCursors[9] = {IDC_SIZENWSE, IDC_SIZENS,  IDC_SIZENESW, IDC_SIZEWE,  IDC_SIZEALL,
                                       IDC_SIZEWE,   IDC_SIZENESW, IDC_SIZENS,  IDC_SIZENWSE};
    int zone = SelHitTest(v);
    return zone < 9 ? CurGet(1, kCursors[zone]) : 0;
}

// ---------------------------------------------------------------- lift, stamp, end

void SelClearOutsideFrame(int document, int frame, TileImage *image, TileImage *maskImage, int x, int y,
                          int width, int height)
{
    KomaRecord *k = DocGetFrame(document, frame);
    if (!k || !image || !maskImage)
        return;
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    // The strips of the selection that stick out to the left, above, to the right and below, in
    // selection coordinates. With frame width 100, x 90 and width 20, the right strip starts at 10
    // and is 10 wide; with x at -5 the left strip is 5 wide.
    struct {
        int x, y, w, h;
    } parts[4] = {{0, 0, -x, height},
                  {0, 0, width, -y},
                  {k->width - x, 0, width - (k->width - x), height},
                  {0, k->height - y, width, height - (k->height - y)}};
    for (int i = 0; i < 4; i++) {
        // A strip that is empty or begins beyond the selection means that nothing sticks out on
        // that side.
        if (parts[i].w <= 0 || parts[i].h <= 0 || parts[i].x >= width || parts[i].y >= height)
            continue;
        // A selection lying entirely beyond the right or lower edge gives a negative start, which
        // is raised to 0.
        int px = parts[i].x < 0 ? 0 : parts[i].x, py = parts[i].y < 0 ? 0 : parts[i].y;
        // Black in the image and white in the mask is the pair that SelStampInto leaves without
        // effect, so these pixels never reach a frame.
        TileImageFill(image, black, px, py, parts[i].w, parts[i].h);
        TileImageFill(maskImage, white, px, py, parts[i].w, parts[i].h);
    }
}

// Empties the selected area of the frame and opens the history group that SelDrop or the Cut
// command closes. Image, mask, position and natural size must already be set.
void SelCutSource(ViewRecord *view)
{
    if (!view || !g_sel.image || !g_sel.maskImage)
        return;
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    if (!k)
        return;
    // This edits image and mask in place, so it must precede the rebuild of the masked copies;
    // otherwise the cut would use a mask that still includes the outside.
    SelClearOutsideFrame(view->document, view->frame, g_sel.image, g_sel.maskImage, g_sel.x, g_sel.y,
                         g_sel.naturalWidth, g_sel.naturalHeight);
    SelFreeMasked();
    RefreshMasked();
    // (the history's own copies: its "dropped where it was" test compares whole rows)
    TileImage *before = HistCopyImageRect(k->image, g_sel.x, g_sel.y, g_sel.naturalWidth, g_sel.naturalHeight);
    // The alpha is copied before the cut, like the image, because the cut changes both and the
    // history needs the former state.
    Plane *beforeAlpha =
        k->alpha ? PlaneCloneRect(k->alpha, g_sel.x, g_sel.y, g_sel.naturalWidth, g_sel.naturalHeight) : nullptr;
    if (g_sel.maskedMask)
        DrawCutMasked(k->image, k->alpha, g_sel.maskedMask, g_sel.x, g_sel.y, AttrGetBackColor());
    g_sel.groupView = g_sel.placedView = view;
    g_sel.groupDoc = view->document, g_sel.groupFrame = view->frame;
    // The group is opened before the patch is added, so the cut and the later stamp fall into the
    // same undo step.
    HistBeginGroup(view->document, view->frame);
    HistAddPatch(view->document, view->frame, before, beforeAlpha, g_sel.x, g_sel.y, g_sel.naturalWidth,
                 g_sel.naturalHeight, 0);
    SelInvalidateRect(view, g_sel.x, g_sel.y, g_sel.naturalWidth, g_sel.naturalHeight);
    CmdRedrawAllButtons();
}

// The selection mask for the outline kind at the current placement; null on failure.
static TileImage *MakeMask(ViewRecord *view)
{
    int w = g_sel.naturalWidth, h = g_sel.naturalHeight;
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    TileImage *mask = nullptr;
    // Picture select has no outline; its mask comes from the region that UpRect stored, and
    // without a region there is no mask.
    if (g_sel.kind == 10) {
        if (g_sel.picRegion)
            DrawMaskFromRegion(k->image, g_sel.x, g_sel.y, w, h, g_sel.picRegion, &mask);
        return mask;
    }
    mask = TileImageCreate(24, w, h, 0, nullptr);
    if (!mask)
        return nullptr;
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    // In these masks black means selected. A rectangle is black throughout, while the oval and the
    // polygons are drawn in black on white.
    if (g_sel.kind == 13) {
        TileImageFill(mask, black, 0, 0, w, h);
    } else if (g_sel.kind == 14) {
        TileImageFill(mask, white, 0, 0, w, h);
        DrawImageOval(mask, nullptr, 0, 0, w - 1, h - 1, 1, 0, 1, 0, 0, nullptr, black, black);
    } else {
        TileImageFill(mask, white, 0, 0, w, h);
        int n = PenPointsCount();
        POINT *p = PenPointsData();
        // The points are shifted in place into mask coordinates: with the selection at x 40, a
        // point at 45 becomes 5. This spoils the list as an outline in the frame.
        for (int i = 0; i < n; i++)
            p[i].x -= g_sel.x, p[i].y -= g_sel.y;
        DrawImagePolygon(mask, nullptr, n, p, 1, 0, 1, 0, 0, nullptr, black, black);
        // The shifted polygon is no longer needed, so the list is set to the bounding box in frame
        // coordinates.
        SetTwoPoints(g_sel.x, g_sel.y, g_sel.x + w - 1, g_sel.y + h - 1);
    }
    return mask;
}

// Copies the area and its alpha out of the frame, builds the mask and cuts the source. Position
// and size must be set, and the polygon kinds still need their points. Failure is reported only by
// a null image, which ToolSelUp checks.
static void SelLift(ViewRecord *view)
{
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    if (!k)
        return;
    TileImageFree(g_sel.image);
    TileImageFree(g_sel.maskImage);
    PlaneFree(g_sel.alpha);
    SelFreeMasked();
    FreeReduced();
    g_sel.image = g_sel.maskImage = nullptr;
    g_sel.alpha = nullptr;
    // MakeMask and SelCutSource read the natural size, so it is set before either is called.
    g_sel.naturalWidth = g_sel.width, g_sel.naturalHeight = g_sel.height;
    g_sel.image = TileImageCloneRect(k->image, g_sel.x, g_sel.y, g_sel.width, g_sel.height);
    // A frame without a plane is opaque, so the selection gets a plane of 255; it can then be
    // stamped into a frame that does have one.
    g_sel.alpha = k->alpha ? PlaneCloneRect(k->alpha, g_sel.x, g_sel.y, g_sel.width, g_sel.height)
                           : PlaneCreateFilled(g_sel.width, g_sel.height, 255);
    g_sel.maskImage = g_sel.image ? MakeMask(view) : nullptr;
    if (!g_sel.image || !g_sel.maskImage) {
        TileImageFree(g_sel.image);
        TileImageFree(g_sel.maskImage);
        g_sel.image = g_sel.maskImage = nullptr;
        return;
    }
    SelCutSource(view);
}

// Stamps the floating selection where it lies and closes its history group, but keeps the images.
// A result of 0 means that the selection must stay floating; 1 means that the caller may go on,
// even if there was nothing to stamp.
int SelDrop(void)
{
    int c = CmdGetCurrent();
    // These commands work on or beside the floating selection, Rotate (5) and Gradation (88) among
    // them, so switching to one of them must not stamp it.
    if ((c >= 2 && c <= 7) || c == 9 || c == 88)
        return 0;
    ViewRecord *v = g_sel.shownView;
    // The view it was last shown in may have been closed since, so the pointer is looked up before
    // it is used.
    if (ViewIndexOf(v) < 0)
        v = ViewCurrent();
    SelHideOutline(v);
    if (!g_sel.floating || g_sel.width <= 0 || g_sel.height <= 0)
        return 1;
    // A cancelled move goes back to the view and position that the last release committed,
    // provided that view still exists.
    if (g_sel.restoreOnCancel && ViewIndexOf(g_sel.placedView) >= 0) {
        v = g_sel.placedView;
        g_sel.x = g_sel.committedX, g_sel.y = g_sel.committedY;
    }
    if (v)
        ShowFrameAndFloat(v, 0);
    // The Cut command frees the image before it comes here, so the function leaves without a stamp
    // and without closing the group, which Cut then does itself.
    if (!g_sel.image || !v)
        return 1;
    KomaRecord *k = DocGetFrame(v->document, v->frame);
    if (k) {
        // The area is copied before the stamp overwrites it, and the patch is added while the
        // group is still open, so that it joins the lift.
        TileImage *before = HistCopyImageRect(k->image, g_sel.x, g_sel.y, g_sel.width, g_sel.height);
        Plane *beforeAlpha = k->alpha ? PlaneCloneRect(k->alpha, g_sel.x, g_sel.y, g_sel.width, g_sel.height)
                                      : nullptr;
        SelStampInto(v->document, v->frame, g_sel.x, g_sel.y, g_sel.width, g_sel.height);
        HistAddPatch(v->document, v->frame, before, beforeAlpha, g_sel.x, g_sel.y, g_sel.width, g_sel.height, 0);
    }
    if (g_sel.groupView) {
        // the group ends on the frame it was begun on, wherever the selection went since
        HistEndGroup(g_sel.groupDoc, g_sel.groupFrame);
        g_sel.groupView = nullptr;
    }
    SelInvalidateRect(v, g_sel.x, g_sel.y, g_sel.width, g_sel.height);
    return 1;
}

// Ends the selection: SelDrop stamps it, then the images, points and view records are cleared. If
// SelDrop refuses, nothing is cleared and the selection lives on under the new command.
int ToolSelDeselect(void)
{
    if (!SelDrop())
        return 0;
    g_sel.floating = 0;
    PenPointsClear();
    g_sel.width = g_sel.height = 0;
    g_sel.shownWidth = g_sel.shownHeight = 0;
    TileImageFree(g_sel.image);
    TileImageFree(g_sel.maskImage);
    g_sel.image = g_sel.maskImage = nullptr;
    FreeReduced();
    // With no shown view SelHitTest answers 9, so the pointer no longer finds the old rectangle.
    g_sel.groupView = g_sel.placedView = g_sel.shownView = nullptr;
    g_sel.restoreOnCancel = 0;
    AttrShowPosSize((int)0x80000000, (int)0x80000000, 0, 0);
    CmdRedrawAllButtons();
    CmdUpdateCursor();
    return 1;
}

// ---------------------------------------------------------------- gestures

static void SelDragRect(int x, int y)
{
    // Starts from the stored rectangle, which stays as it was during a drag within one view. Every
    // move is thus computed from the original, and rounding or clamping of an earlier move does
    // not linger.
    int x0 = g_sel.x, y0 = g_sel.y, x1 = g_sel.x + g_sel.width - 1, y1 = g_sel.y + g_sel.height - 1;
#define MIN(a, b) ((a) < (b) ? (a) : (b))
#define MAX(a, b) ((a) > (b) ? (a) : (b))
    switch (g_sel.zone) {
    // The dragged edge stops at the opposite one: with x1 at 50 a pointer at 70 gives x0 50, so
    // the selection keeps at least one pixel and never turns over.
    case 0: x0 = MIN(x, x1), y0 = MIN(y, y1); break;
    case 1: y0 = MIN(y, y1); break;
    case 2: x1 = MAX(x, x0), y0 = MIN(y, y1); break;
    case 3: x0 = MIN(x, x1); break;
    case 4:
        // A move keeps the size and the distance between pointer and corner, so the picture does
        // not jump to the pointer at the press.
        x0 = x - g_sel.grabDx, y0 = y - g_sel.grabDy;
        x1 = x0 + g_sel.width - 1, y1 = y0 + g_sel.height - 1;
        break;
    case 5: x1 = MAX(x, x0); break;
    case 6: x0 = MIN(x, x1), y1 = MAX(y, y0); break;
    case 7: y1 = MAX(y, y0); break;
    case 8: x1 = MAX(x, x0), y1 = MAX(y, y0); break;
    }
#undef MIN
#undef MAX
    // The new rectangle goes into the point list only; ToolSelUp takes it into the selection at
    // the release.
    SetTwoPoints(x0, y0, x1, y1);
}

// Must be called with show 0 before the points change and with show 1 afterwards, because both
// calls take the rectangle from the list.
static void ShowGesture(ViewRecord *view, int show)
{
    if (PenPointsCount() < 2)
        return;
    POINT *p = PenPointsData();
    int x, y, w, h;
    Normalise(p, &x, &y, &w, &h);
    SelShowFloating(view, x, y, w, h, show);
    ToolPreviewRubberRect(p[0].x, p[0].y, p[1].x, p[1].y, show);
}

// Begins an outline, a move or a resize, or cancels, depending on what is floating and which
// button was pressed. A result of 1 means that the gesture goes on and the move and release
// handlers will continue it.
int ToolSelDown(HWND window, int x, int y, int primary)
{
    ViewRecord *view = ViewOf(window);
    g_sel.restoreOnCancel = 0;
    // The second pass is for a press outside a floating selection: the first pass stamps it, and
    // the second finds nothing floating and starts an outline.
    for (int pass = 0; pass < 2; pass++) {
        // While something floats it keeps the kind it was made with, even if another selection
        // tool has become current.
        if (!g_sel.floating)
            g_sel.kind = CmdGetCurrent();
        if (!IsSelKind(g_sel.kind))
            return 0;
        if (!primary) {
            if (g_sel.floating && g_sel.image) {
                // The zone is still that of the drag under way. Only a move is taken back to its
                // committed place; other cases stamp the selection where it lies.
                if (g_sel.zone == 4)
                    g_sel.restoreOnCancel = 1;
                ToolSelDeselect();
                return 0;
            }
            if (g_sel.kind == 12) {
                // The list ends with the moving point and the closing point. Four entries hold
                // only one fixed corner besides the start, too few for an area, so the polygon is
                // given up; with more, the release closes it.
                if (PenPointsCount() <= 4) {
                    SelOutlinePolygon(PenPointsData(), PenPointsCount(), 0);
                    ToolSelDeselect();
                    return 0;
                }
                return 1;
            }
            // Picture select is the one kind that works with either button, and UpRect treats the
            // two differently.
            if (g_sel.kind != 10) {
                ToolSelDeselect();
                return 0;
            }
        }
        if (!g_sel.floating || !g_sel.image) {
            g_sel.floating = 0;
            if (g_sel.kind == 10) {
                g_sel.picPrimary = primary;
                g_sel.shownWidth = g_sel.shownHeight = 0;
                AttrShowPosSize(x, y, 0, 0);
                return 1;
            }
            AttrShowPosSize(x, y, 0, 0);
            // Kind 12 adds no point at the press; its corners are set by ToolSelUp at each
            // release.
            if (g_sel.kind == 11) {
                PenPointsClear();
                PenPointsAdd(x, y);
            } else if (g_sel.kind == 13 || g_sel.kind == 14) {
                SetTwoPoints(x, y, x, y);
                if (g_sel.kind == 13)
                    ToolPreviewRubberRect(x, y, x, y, 1);
                else
                    ShowOval(view, PenPointsData(), 1);
            }
            return 1;
        }
        g_sel.zone = SelHitTest(view);
        if (g_sel.zone == 9) {
            ToolSelDeselect(); // stamps; the same press starts a new outline
            continue;
        }
        break;
    }
    if (!g_sel.floating)
        return 0;
    if (g_sel.zone == 4) {
        // The distance from the corner to the pointer is kept for the whole move, also when it
        // passes into another view.
        g_sel.grabDx = x - g_sel.x, g_sel.grabDy = y - g_sel.y;
        if (GetKeyState(VK_CONTROL) < 0 && view) {
            SelDrop(); // the original stays stamped where it is; a copy is dragged
            // SelDrop has closed the old group but left the images, so the copy continues with
            // them. It needs a group of its own, opened on the frame of this view, for its later
            // stamp.
            g_sel.groupView = g_sel.placedView = g_sel.shownView = view;
            g_sel.groupDoc = view->document, g_sel.groupFrame = view->frame;
            g_sel.shownDoc = view->document, g_sel.shownFrame = view->frame;
            HistBeginGroup(view->document, view->frame);
        }
    }
    // The resting frame is hidden before the rubber rectangle and the moving picture take its
    // place.
    ToolPreviewShowSelFrame(view, g_sel.x, g_sel.y, g_sel.width, g_sel.height, 0);
    SelShowFloating(view, g_sel.x, g_sel.y, g_sel.width, g_sel.height, 0);
    SelDragRect(x, y);
    ShowGesture(view, 1);
    AttrShowPosSize(g_sel.x, g_sel.y, g_sel.width, g_sel.height);
    return 1;
}

// Moves the gesture into the view under the pointer when it left the current one.
static ViewRecord *FollowIntoOtherView(HWND window, ViewRecord *view, int *x, int *y)
{
    int px, py;
    ViewRecord *other = ViewGetUnderCursor(&px, &py);
    // The gesture stays where it is over no view, over the same view or over one without a window.
    if (!other || other == view || other->window == window || !other->window)
        return view;
    // The mouse capture goes along to the other window, so that it receives the further moves and
    // the release.
    ReleaseCapture();
    // Hiding must happen before the position changes, as it uses the coordinates of the old view.
    SelHideOutline(view);
    ToolPreviewShowSelFrame(view, g_sel.x, g_sel.y, g_sel.width, g_sel.height, 0);
    ViewActivateRecord(other);
    SetCapture(other->window);
    // The stored corner is restated in the coordinates of the new view: with the pointer at 50 and
    // a grab distance of 8 it becomes 42.
    g_sel.x = px - g_sel.grabDx, g_sel.y = py - g_sel.grabDy;
    *x = px, *y = py;
    g_sel.shownView = other;
    g_sel.shownDoc = other->document, g_sel.shownFrame = other->frame;
    return other;
}

int ToolSelMove(HWND window, int x, int y, int inside)
{
    ViewRecord *view = ViewOf(window);
    if (!IsSelKind(g_sel.kind))
        return 0;
    int n = PenPointsCount();
    if (g_sel.floating && g_sel.image) {
        if (n < 2)
            return 1;
        // The picture is hidden in the view that last showed it, which after a change of view need
        // not be the one the message came from.
        ShowGesture(g_sel.shownView ? g_sel.shownView : view, 0);
        // Only a move can cross into another view; a resize stays tied to the frame in which its
        // fixed edge lies.
        if (g_sel.zone == 4 && !inside)
            view = FollowIntoOtherView(window, view, &x, &y);
        SelDragRect(x, y);
        ShowGesture(view, 1);
        AttrShowPosSize(x, y, g_sel.width, g_sel.height);
        return 1;
    }
    if (g_sel.kind == 10) {
        AttrShowPosSize(x, y, 0, 0);
        return 1;
    }
    if (g_sel.kind == 12) {
        // The entry before the last follows the pointer and the last one closes the polygon: with
        // P, A, A, P in the list, a move to B makes it P, A, B, P.
        if (n >= 2) {
            SelOutlinePolygon(PenPointsData(), n, 0);
            PenPointsSet(n - 2, x, y);
            SelOutlinePolygon(PenPointsData(), n, 1);
        }
        return 1;
    }
    if (n < 1) {
        ToolSelDeselect();
        return 0;
    }
    if (g_sel.kind == 11) {
        SelOutlinePolygon(PenPointsData(), n, 0);
        // The freehand outline grows by one point per move; closing it is left to the polygon
        // drawing.
        PenPointsAdd(x, y);
        SelOutlinePolygon(PenPointsData(), PenPointsCount(), 1);
        return 1;
    }
    POINT *p = PenPointsData();
    if (g_sel.kind == 13)
        ToolPreviewRubberRect(p[0].x, p[0].y, p[1].x, p[1].y, 0);
    else
        ShowOval(view, p, 0);
    // The first corner stays where the press put it. The pointer to the list is fetched again
    // below, because the list has been cleared and refilled.
    SetTwoPoints(p[0].x, p[0].y, x, y);
    p = PenPointsData();
    if (g_sel.kind == 13)
        ToolPreviewRubberRect(p[0].x, p[0].y, p[1].x, p[1].y, 1);
    else
        ShowOval(view, p, 1);
    AttrShowPosSize(p[0].x, p[0].y, x - p[0].x + 1, y - p[0].y + 1);
    return 1;
}

// The rectangle a button-up ends with; 0 when empty.
static int UpRect(ViewRecord *view, int x, int y, int *rx, int *ry, int *rw, int *rh)
{
    int n = PenPointsCount();
    POINT *p = PenPointsData();
    // A floating selection is dragged as a box, so its two points count even if a polygon tool
    // made it.
    if (g_sel.floating || g_sel.kind == 13 || g_sel.kind == 14) {
        if (n < 2)
            return 0;
        Normalise(p, rx, ry, rw, rh);
        return 1;
    }
    if (g_sel.kind == 11 || g_sel.kind == 12) {
        // Fewer than three points enclose no area, so the gesture ends with an empty result.
        if (n < 3)
            return 0;
        int x0 = p[0].x, y0 = p[0].y, x1 = x0, y1 = y0;
        for (int i = 1; i < n; i++) {
            x0 = p[i].x < x0 ? p[i].x : x0, x1 = p[i].x > x1 ? p[i].x : x1;
            y0 = p[i].y < y0 ? p[i].y : y0, y1 = p[i].y > y1 ? p[i].y : y1;
        }
        *rx = x0, *ry = y0, *rw = x1 - x0 + 1, *rh = y1 - y0 + 1;
        return 1;
    }
    // picture select: the region of the released pixel
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    // The -1 sets a release outside the frame apart from an empty rectangle: ToolSelUp then ends
    // the whole selection at once.
    if (!k || x < 0 || y < 0 || x >= k->width || y >= k->height)
        return -1;
    int x0, y0, x1, y1;
    BusySet(AppMainWindow(), 1);
    RasFree(g_sel.picRegion);
    // The region is kept in the shared state because MakeMask turns it into the mask later in the
    // same release; ToolSelUp frees it afterwards.
    g_sel.picRegion = FillFindRegion(k->image, x, y, g_sel.picPrimary ? (COLORREF)-1 : AttrGetBackColor(), 0, 0, &x0,
                                     &y0, &x1, &y1);
    BusySet(AppMainWindow(), 0);
    if (!g_sel.picRegion || x1 < x0 || y1 < y0)
        return 0;
    *rx = x0, *ry = y0, *rw = x1 - x0 + 1, *rh = y1 - y0 + 1;
    return 1;
}

// Finishes a gesture: hides the outline, computes the rectangle, and then either lifts a new
// selection or takes over the new place and size of a floating one. Point polygons are the
// exception: a primary release only adds a corner.
int ToolSelUp(HWND window, int x, int y, int flag)
{
    ViewRecord *view = ViewOf(window);
    int primary = flag != 0;
    int n = PenPointsCount();
    if (!IsSelKind(g_sel.kind) || !view)
        return 0;
    if (g_sel.kind == 12 && !g_sel.floating) {
        if (primary) {
            if (n > 0) {
                SelOutlinePolygon(PenPointsData(), n, 0);
                POINT *p = PenPointsData();
                // The moving point becomes fixed and a new moving one is added: P, A, P turns into
                // P, A, A, P, where the third entry will follow the pointer.
                PenPointsSet(n - 1, p[n - 2].x, p[n - 2].y);
                p = PenPointsData();
                PenPointsAdd(p[0].x, p[0].y);
                SelOutlinePolygon(PenPointsData(), PenPointsCount(), 1);
            } else {
                // The first release sets three equal points at once: the start, the moving point
                // and the closing point that ToolSelMove expects.
                PenPointsAdd(x, y), PenPointsAdd(x, y), PenPointsAdd(x, y);
            }
            return 0;
        }
        SelOutlinePolygon(PenPointsData(), n, 0);
        // The moving point and the closing point are no corners and go away: P, A, B, B, P leaves
        // the triangle P, A, B.
        PenPointsDropLast();
        PenPointsDropLast();
        if (PenPointsCount() <= 2) {
            PenPointsClear();
            ToolSelDeselect();
            return 1;
        }
        n = PenPointsCount();
    }
    // Picture select collects no points, so an empty list is normal for it and means a lost
    // gesture for the other kinds.
    if (n < 1 && g_sel.kind != 10) {
        ToolSelDeselect();
        return 0;
    }
    if (n >= 2) {
        POINT *p = PenPointsData();
        if (g_sel.floating || g_sel.kind == 13)
            ShowGesture(g_sel.shownView ? g_sel.shownView : view, 0);
        else if (g_sel.kind == 14)
            ShowOval(view, p, 0);
        else if (g_sel.kind == 11)
            SelOutlinePolygon(p, n, 0);
    }
    if (g_sel.floating && g_sel.shownView && ViewIndexOf(g_sel.shownView) >= 0)
        view = g_sel.shownView; // a move into another view ends there
    int rx = 0, ry = 0, rw = 0, rh = 0;
    int got = UpRect(view, x, y, &rx, &ry, &rw, &rh);
    if (got < 0) {
        ToolSelDeselect();
        return 0;
    }
    if (got && !g_sel.floating) {
        KomaRecord *k = DocGetFrame(view->document, view->frame);
        // Only the rectangle is clipped to the frame here: x -5 with width 20 becomes x 0 with
        // width 15. The other kinds keep their full box, because clipping it would distort the
        // shape, and SelClearOutsideFrame removes what sticks out.
        if (g_sel.kind == 13 && k) {
            int x1 = rx + rw, y1 = ry + rh;
            rx = rx < 0 ? 0 : rx, ry = ry < 0 ? 0 : ry;
            x1 = x1 > k->width ? k->width : x1, y1 = y1 > k->height ? k->height : y1;
            rw = x1 - rx, rh = y1 - ry;
            got = rw > 0 && rh > 0;
            if (got)
                SetTwoPoints(rx, ry, x1 - 1, y1 - 1);
        }
        if (got) {
            // The flag and the geometry must be set before SelLift, which reads position and size
            // from the shared state.
            g_sel.floating = 1;
            g_sel.x = rx, g_sel.y = ry, g_sel.width = rw, g_sel.height = rh;
            HWND busy = view->window;
            BusySet(busy, 1);
            SelLift(view);
            BusySet(busy, 0);
            // A failed lift leaves no image, so the flag is taken back; otherwise an empty
            // selection would seem to float.
            if (!g_sel.image) {
                g_sel.floating = 0;
                got = 0;
            }
            g_sel.shownWidth = rw, g_sel.shownHeight = rh;
            AttrShowPosSize(rx, ry, rw, rh);
        }
    } else if (got) {
        // Only position and shown size change; the images keep their natural size and are scaled
        // anew for display and stamp, so shrinking and enlarging again loses nothing.
        g_sel.x = rx, g_sel.y = ry, g_sel.width = rw, g_sel.height = rh;
        g_sel.shownWidth = rw, g_sel.shownHeight = rh;
    }
    // The mask has been made from the region by now, so it is released before the next gesture.
    RasFree(g_sel.picRegion);
    g_sel.picRegion = nullptr;
    if (got) {
        ShowFrameAndFloat(view, 1);
        g_sel.placedView = view;
    }
    PenPointsClear();
    // This is the position that SelDrop returns to when a later move is cancelled.
    g_sel.committedX = g_sel.x, g_sel.committedY = g_sel.y;
    return 1;
}

// No copy has to be dropped here: ReducedRefresh compares the smoothing setting and rebuilds the
// reduced images at the next display.
void ToolSelSZRun(void)
{
    AppIni.flags2 ^= INIF2_selectSmartZoom; // the shell flips the button's checked state
}
