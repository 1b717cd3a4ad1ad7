/*
 * The distortion tool (command 91): lifts a rectangle (Shift held at the first press) or
 * a region of four clicked points out of the frame and lets the user drag its four
 * corners to any convex quadrilateral; the lifted pixels are warped into the new shape
 * (the engine's four-corner warp) and stamped back when the tool state ends. The lift
 * opens one history group on the frame and the stamp closes it, so that the whole
 * distortion is one undo step.
 *
 * The stamping-ready copies, the clearing of what lies outside the frame and the
 * invalidation are the selection's own (copy type 0 leaves pixels of the background
 * colour out).
 */
#include <string.h>

#include "../shell/shell.h"
#include "../shell/services.h"
#include "../shell/cursors.h"
#include "../views/views.h"
#include "../views/view_tools.h"
#include "../history/hist.h"
#include "draw.h"
#include "tool_trim.h"
#include "sel_host.h"

#define DS_NONE ((LONG)0x80000000)

static int KeyboardShift(void) { return GetKeyState(VK_SHIFT) < 0; }

// ---- the tool's state (one per process) ----

static struct {
    int mode;                  // 13 rectangle region, 12 four clicked points
    int lifted;                // 1 while a region is lifted
    int grabbed;               // corner taken by the last press, 1..4; 0 none
    POINT corners[5];          // current corners, frame pixels; [4] = [0]
    POINT startCorners[5];     // corners at lifting
    POINT shownCorners[5];     // corners of the last shown warped preview
    int x, y, width, height;   // region rectangle
    TileImage *image;          // lifted pixels, natural size (owned)
    TileImage *maskImage;      // shape: black = selected (owned)
    Plane *alpha;              // alpha of the lifted pixels (owned)
    int naturalWidth, naturalHeight;
    TileImage *maskedImage;    // stamping-ready copies (owned)
    TileImage *maskedMask;
    Plane *maskedAlpha;
    int maskedCopyType;        // copy type and background colour they were made for
    COLORREF maskedBack;
    TileImage *warpedImage;    // the masked copies warped to warpedFor (owned)
    TileImage *warpedMask;
    Plane *warpedAlpha;
    POINT warpedFor[5];        // x of [0] DS_NONE: none
    ViewRecord *groupView;     // view whose frame holds the open history group
    ViewRecord *placedView;    // view where the region was lifted
    ViewRecord *shownView;     // view of the last shown preview
    int previewGate;           // 1 only while the warped preview is set or cleared
    int outlineShown;          // 1 while the corner outline is shown
    int rubberShown;           // 1 while the rubber rectangle is shown
    int (*shift)(void);        // reads the Shift key
} g_ds = {13, 0, 0, {}, {}, {}, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, -1, 0,
          nullptr, nullptr, nullptr, {{DS_NONE, 0}}, nullptr, nullptr, nullptr, 0, 0, 0, KeyboardShift};

void DistortionSetShiftReader(int (*reader)(void)) { g_ds.shift = reader ? reader : KeyboardShift; }

static ViewRecord *Live(ViewRecord *v) { return v && ViewIndexOf(v) >= 0 ? v : nullptr; }

void DistortionGetState(DistortionStateInfo *out)
{
    out->mode = g_ds.mode, out->lifted = g_ds.lifted, out->grabbed = g_ds.grabbed;
    memcpy(out->corners, g_ds.corners, sizeof out->corners);
    memcpy(out->startCorners, g_ds.startCorners, sizeof out->startCorners);
    out->x = g_ds.x, out->y = g_ds.y, out->width = g_ds.width, out->height = g_ds.height;
    out->warped = g_ds.warpedImage != nullptr;
}

// ---- corners ----

static void Box(const POINT *p, int count, RECT *r)
{
    int x0, y0, x1, y1;
    DrawPointsExtent(p, count, &x0, &y0, &x1, &y1, nullptr, nullptr);
    r->left = x0, r->top = y0, r->right = x1 + 1, r->bottom = y1 + 1;
}

int DistortionIsConvex(const POINT c[4])
{
    DrawRealPoint a = {(double)c[0].x, (double)c[0].y}, b = {(double)c[2].x, (double)c[2].y};
    DrawRealPoint d = {(double)c[1].x, (double)c[1].y}, e = {(double)c[3].x, (double)c[3].y};
    double t = -1, s = -1;
    if (!DrawSegmentCross(a, b, d, e, nullptr, &t, &s))
        return 0;  // parallel diagonals: a flat quadrilateral
    return t >= 0 && t <= 1 && s >= 0 && s <= 1;
}

static int SameCorners(const POINT *a, const POINT *b)
{
    for (int i = 0; i < 4; i++)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return 0;
    return 1;
}

// Corner of the asking view within 30 client pixels of the last mouse position, 1..4; 0.
static int CornerHit(ViewRecord *view)
{
    ViewRecord *shown = Live(g_ds.shownView);
    // the region is the frame's it was lifted from: a view of another frame sees none
    if (!g_ds.lifted || !view || !shown || view->document != shown->document || view->frame != shown->frame)
        return 0;
    if (PenPointsCount() > 0)
        return g_ds.grabbed;
    int mx, my, ox = 0, oy = 0;
    ViewGetMousePos(&mx, &my);
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    if (k && ViewShowsBefore(view))
        ox = k->x, oy = k->y;
    int best = 0;
    long long bestD = 0;
    for (int i = 0; i < 5; i++) {
        long long dx = ViewFromImage(view, g_ds.corners[i].x + ox - view->scrollX) - mx;
        long long dy = ViewFromImage(view, g_ds.corners[i].y + oy - view->scrollY) - my;
        long long d = dx * dx + dy * dy;
        if (i == 0 || d < bestD)
            best = i, bestD = d;
    }
    return bestD < 901 ? best % 4 + 1 : 0;
}

static void OutlineShow(int show)
{
    if (show == g_ds.outlineShown)
        return;
    SelOutlinePolygon(g_ds.corners, 5, show);
    g_ds.outlineShown = show;
}

// Moves the grabbed corner on a working copy; the copy is taken only while convex.
static void MoveCorner(int px, int py)
{
    if (g_ds.grabbed < 1 || g_ds.grabbed > 4)
        return;
    POINT w[5];
    memcpy(w, g_ds.corners, sizeof w);
    if (g_ds.mode == 13) {
        int left = w[0].x, top = w[0].y, right = w[2].x, bottom = w[2].y;
        switch (g_ds.grabbed) {
        case 1: left = px < right ? px : right; top = py < bottom ? py : bottom; break;
        case 2: right = px > left ? px : left; top = py < bottom ? py : bottom; break;
        case 3: right = px > left ? px : left; bottom = py > top ? py : top; break;
        default: left = px < right ? px : right; bottom = py > top ? py : top; break;
        }
        w[0].x = left, w[0].y = top, w[1].x = right, w[1].y = top;
        w[2].x = right, w[2].y = bottom, w[3].x = left, w[3].y = bottom;
    } else {
        w[g_ds.grabbed - 1].x = px, w[g_ds.grabbed - 1].y = py;
    }
    w[4] = w[0];
    if (DistortionIsConvex(w))
        memcpy(g_ds.corners, w, sizeof w);
}

// ---- pictures ----

static void FreeWarped(void)
{
    TileImageFree(g_ds.warpedImage), TileImageFree(g_ds.warpedMask), PlaneFree(g_ds.warpedAlpha);
    g_ds.warpedImage = g_ds.warpedMask = nullptr, g_ds.warpedAlpha = nullptr;
}

static void FreeMasked(void)
{
    TileImageFree(g_ds.maskedImage), TileImageFree(g_ds.maskedMask), PlaneFree(g_ds.maskedAlpha);
    g_ds.maskedImage = g_ds.maskedMask = nullptr, g_ds.maskedAlpha = nullptr;
}

static void FreeLifted(void)
{
    TileImageFree(g_ds.image), TileImageFree(g_ds.maskImage), PlaneFree(g_ds.alpha);
    g_ds.image = g_ds.maskImage = nullptr, g_ds.alpha = nullptr;
}

// The stamping-ready copies by the selection's rules; the warped pictures made from older
// copies are dropped when they are rebuilt.
static void MaskedCopyRefresh(void)
{
    if (!g_ds.image || !g_ds.maskImage)
        return;
    const TileImage *was = g_ds.maskedImage;
    int type = g_ds.maskedCopyType;
    COLORREF back = g_ds.maskedBack;
    SelMaskedCopyRefresh(g_ds.image, g_ds.maskImage, g_ds.alpha, &g_ds.maskedImage, &g_ds.maskedMask,
                         &g_ds.maskedAlpha, &g_ds.maskedCopyType, &g_ds.maskedBack);
    if (g_ds.maskedImage != was || g_ds.maskedCopyType != type || g_ds.maskedBack != back) {
        FreeWarped();
        g_ds.warpedFor[0].x = DS_NONE;
    }
}

// The warped pictures for the corners: none while the corners are where they started.
static void WarpRefresh(const POINT *corners)
{
    if (SameCorners(corners, g_ds.startCorners)) {
        FreeWarped();
        g_ds.warpedFor[0].x = DS_NONE;
        return;
    }
    if (g_ds.warpedFor[0].x != DS_NONE && SameCorners(corners, g_ds.warpedFor))
        return;
    FreeWarped();
    memcpy(g_ds.warpedFor, corners, sizeof g_ds.warpedFor);
    if (!g_ds.maskedImage || !g_ds.maskedMask)
        return;
    BMIF *image = TileImageToDib(g_ds.maskedImage);
    BMIF *mask = TileImageToDib(g_ds.maskedMask);
    BYTE *alpha = g_ds.maskedAlpha ? PlaneToBytes(g_ds.maskedAlpha) : nullptr;
    RECT sb, tb;
    Box(g_ds.startCorners, 4, &sb);
    Box(corners, 4, &tb);
    POINT source[4], target[4];
    for (int i = 0; i < 4; i++) {
        source[i].x = g_ds.startCorners[i].x - sb.left, source[i].y = g_ds.startCorners[i].y - sb.top;
        target[i].x = corners[i].x - tb.left, target[i].y = corners[i].y - tb.top;
    }
    BMIF *oi = nullptr, *om = nullptr;
    BYTE *oa = nullptr;
    int smooth = (AppIni.flags2 & INIF2_selectSmartZoom) != 0;
    if (image && mask && (alpha || !g_ds.maskedAlpha) &&
        WarpQuad(&oi, &om, &oa, image, mask, alpha, target, source, 0, 0, smooth)) {
        int w = tb.right - tb.left, h = tb.bottom - tb.top;
        g_ds.warpedImage = TileImageFromDib(oi);
        g_ds.warpedMask = TileImageFromDib(om);
        g_ds.warpedAlpha = oa ? PlaneFromBytes(w, h, oa) : nullptr;
        if (!g_ds.warpedImage || !g_ds.warpedMask || (oa && !g_ds.warpedAlpha))
            FreeWarped();
    }
    if (image)
        RasFree(image);
    if (mask)
        RasFree(mask);
    if (alpha)
        RasFree(alpha);
    if (oi)
        RasFree(oi);
    if (om)
        RasFree(om);
    if (oa)
        RasFree(oa);
}

void DistortionDisplayImages(int x, int y, int width, int height, TileImage **image, TileImage **mask,
                             Plane **alpha)
{
    (void)x, (void)y, (void)width, (void)height;
    *image = *mask = nullptr, *alpha = nullptr;
    if (!g_ds.lifted)
        return;
    MaskedCopyRefresh();
    WarpRefresh(g_ds.shownCorners);
    if (g_ds.warpedImage) {
        *image = g_ds.warpedImage, *mask = g_ds.warpedMask, *alpha = g_ds.warpedAlpha;
    } else {
        *image = g_ds.maskedImage, *mask = g_ds.maskedMask, *alpha = g_ds.maskedAlpha;
    }
}

static void InvalidateBox(ViewRecord *v, const RECT *r)
{
    SelInvalidateRect(v, r->left, r->top, r->right - r->left, r->bottom - r->top);
}

// Sets (show 1) or clears the warped preview for the view; the placement changes only
// while the gate is open.
static void WarpPreview(ViewRecord *view, int show)
{
    if (g_ds.previewGate && view) {
        RECT old, now;
        Box(g_ds.shownCorners, 4, &old);
        Box(g_ds.corners, 4, &now);
        memcpy(g_ds.shownCorners, g_ds.corners, sizeof g_ds.shownCorners);
        ToolPreviewSetWarp(view->document, view->frame, now.left, now.top, now.right - now.left,
                           now.bottom - now.top, show);
        UnionRect(&now, &now, &old);
        ViewInvalidateImageRect(view->document, view->frame, view->frame, now.left, now.top, now.right, now.bottom);
    }
    g_ds.shownView = view;
}

static void WarpPreviewGated(ViewRecord *view, int show)
{
    g_ds.previewGate = 1;
    WarpPreview(view, show);
    g_ds.previewGate = 0;
}

// Cuts the region out of the view's frame into the tool's pictures and opens the history
// group that the stamp closes. 0 when the pictures cannot be made (nothing changed).
static int DistortionLift(ViewRecord *view)
{
    FreeLifted();
    FreeMasked();
    FreeWarped();
    g_ds.warpedFor[0].x = DS_NONE;
    int doc = view->document, frame = view->frame, x = g_ds.x, y = g_ds.y, w = g_ds.width, h = g_ds.height;
    KomaRecord *k = DocGetFrame(doc, frame);
    if (!k || !k->image)
        return 0;
    g_ds.naturalWidth = w, g_ds.naturalHeight = h;
    g_ds.image = TileImageCloneRect(k->image, x, y, w, h);
    g_ds.alpha = k->alpha ? PlaneCloneRect(k->alpha, x, y, w, h) : PlaneCreateFilled(w, h, 255);
    g_ds.maskImage = TileImageCreate(24, w, h, 0, nullptr);
    if (g_ds.maskImage && g_ds.mode == 12) {
        POINT p[4];
        for (int i = 0; i < 4; i++)
            p[i].x = g_ds.startCorners[i].x - x, p[i].y = g_ds.startCorners[i].y - y;
        TileImageFill(g_ds.maskImage, RGB(255, 255, 255), 0, 0, w, h);
        DrawImagePolygon(g_ds.maskImage, nullptr, 4, p, 1, 0, 1, 0, 0, nullptr, RGB(0, 0, 0), RGB(0, 0, 0));
        PenPointsClear();
        PenPointsAdd(x, y);
        PenPointsAdd(x + w - 1, y + h - 1);
    } else if (g_ds.maskImage) {
        TileImageFill(g_ds.maskImage, RGB(0, 0, 0), 0, 0, w, h);
    }
    if (!g_ds.image || !g_ds.alpha || !g_ds.maskImage) {
        FreeLifted();
        return 0;
    }
    // what lies outside the frame is not lifted
    SelClearOutsideFrame(doc, frame, g_ds.image, g_ds.maskImage, x, y, w, h);
    MaskedCopyRefresh();
    TileImage *before = TileImageCloneRect(k->image, x, y, w, h);
    Plane *beforeAlpha = k->alpha ? PlaneCloneRect(k->alpha, x, y, w, h) : nullptr;
    if (!g_ds.maskedMask || !before || (k->alpha && !beforeAlpha)) {
        TileImageFree(before), PlaneFree(beforeAlpha);
        FreeLifted();
        FreeMasked();
        return 0;
    }
    DrawCutMasked(k->image, k->alpha, g_ds.maskedMask, x, y, AttrGetBackColor());
    g_ds.groupView = g_ds.placedView = view;
    HistBeginGroup(doc, frame);
    HistAddPatch(doc, frame, before, beforeAlpha, x, y, w, h, 0);
    RECT r = {x, y, x + w, y + h};
    InvalidateBox(view, &r);
    return 1;
}

// Puts the warped (or, with the corners unmoved, the lifted) pixels into the shown
// view's frame and closes the history group the lift opened.
static void DistortionStamp(void)
{
    ViewRecord *v = Live(g_ds.shownView);
    if (!v)
        v = Live(g_ds.placedView);
    if (g_ds.rubberShown) {
        POINT *p = PenPointsData();
        if (PenPointsCount() >= 2)
            ToolPreviewRubberRect(p[0].x, p[0].y, p[1].x, p[1].y, 0);
        g_ds.rubberShown = 0;
    }
    if (!g_ds.lifted && g_ds.mode == 12 && PenPointsCount() >= 2)
        SelOutlinePolygon(PenPointsData(), PenPointsCount(), 0);
    if (!g_ds.lifted || g_ds.width <= 0 || g_ds.height <= 0)
        return;
    OutlineShow(0);
    if (v)
        WarpPreviewGated(v, 0);
    ViewRecord *group = Live(g_ds.groupView);
    KomaRecord *k = v ? DocGetFrame(v->document, v->frame) : nullptr;
    if (g_ds.image && k && k->image) {
        RECT box;
        Box(g_ds.corners, 4, &box);
        int bx = box.left, by = box.top, bw = box.right - box.left, bh = box.bottom - box.top;
        TileImage *before = TileImageCloneRect(k->image, bx, by, bw, bh);
        Plane *beforeAlpha = k->alpha ? PlaneCloneRect(k->alpha, bx, by, bw, bh) : nullptr;
        MaskedCopyRefresh();
        WarpRefresh(g_ds.corners);
        TileImage *image = g_ds.warpedImage ? g_ds.warpedImage : g_ds.maskedImage;
        TileImage *mask = g_ds.warpedImage ? g_ds.warpedMask : g_ds.maskedMask;
        Plane *alpha = g_ds.warpedImage ? g_ds.warpedAlpha : g_ds.maskedAlpha;
        int sw = g_ds.warpedImage ? bw : g_ds.naturalWidth, sh = g_ds.warpedImage ? bh : g_ds.naturalHeight;
        if (before && image && mask) {
            if (alpha && !k->alpha)
                k->alpha = PlaneCreateFilled(k->width, k->height, 255);
            if (alpha && k->alpha)
                PlaneStretchBlitKeyed(k->alpha, bx, by, bw, bh, alpha, mask, 0, 0, sw, sh);
            TileImageRopBlit(k->image, bx, by, bw, bh, mask, 0, 0, sw, sh, SRCAND);
            TileImageRopBlit(k->image, bx, by, bw, bh, image, 0, 0, sw, sh, SRCPAINT);
            HistAddPatch(v->document, v->frame, before, beforeAlpha, bx, by, bw, bh, 0);
        } else {
            TileImageFree(before), PlaneFree(beforeAlpha);
        }
        InvalidateBox(v, &box);
    }
    // the group closes on the frame that opened it, wherever the stamp went
    if (group)
        HistEndGroup(group->document, group->frame);
    g_ds.groupView = nullptr;
}

// ---- handlers ----

int ToolDistortionDeselect(void)
{
    DistortionStamp();
    g_ds.lifted = 0;
    g_ds.grabbed = 0;
    PenPointsClear();
    g_ds.width = g_ds.height = 0;
    FreeLifted();
    FreeWarped();
    g_ds.warpedFor[0].x = DS_NONE;
    g_ds.groupView = g_ds.placedView = g_ds.shownView = nullptr;
    g_ds.outlineShown = g_ds.rubberShown = 0;
    AttrShowPosSize((int)0x80000000, (int)0x80000000, 0, 0);
    FreeMasked();
    g_ds.naturalWidth = g_ds.naturalHeight = 0;
    return 1;
}

int ToolDistortionDown(HWND v, int x, int y, int button)
{
    (void)v;
    if (!g_ds.lifted || g_ds.mode == 13)
        g_ds.mode = g_ds.shift() ? 13 : 12;
    if (!button) {
        if (g_ds.mode == 13 || g_ds.lifted || PenPointsCount() <= 4) {
            ToolDistortionDeselect();
            return 0;
        }
    }
    if (!g_ds.lifted) {
        AttrShowPosSize(x, y, 0, 0);
        if (g_ds.mode == 13) {
            PenPointsClear();
            PenPointsAdd(x, y);
            PenPointsAdd(x, y);
            ToolPreviewRubberRect(x, y, x, y, 1);
            g_ds.rubberShown = 1;
        }
        return 1;
    }
    int corner = CornerHit(ViewCurrent());
    if (!corner) {
        ToolDistortionDeselect();  // applies the distortion
        return ToolDistortionDown(v, x, y, button);
    }
    g_ds.grabbed = corner;
    OutlineShow(0);
    MoveCorner(x, y);
    OutlineShow(1);
    AttrShowPosSize(x, y, 0, 0);
    return 1;
}

int ToolDistortionMove(HWND v, int x, int y, int inside)
{
    (void)v, (void)inside;
    if (g_ds.lifted) {
        OutlineShow(0);
        MoveCorner(x, y);
        OutlineShow(1);
        AttrShowPosSize(x, y, 0, 0);
        return 1;
    }
    int n = PenPointsCount();
    POINT *p = PenPointsData();
    if (g_ds.mode == 13) {
        if (n < 1) {
            ToolDistortionDeselect();
            return 0;
        }
        if (g_ds.rubberShown)
            ToolPreviewRubberRect(p[0].x, p[0].y, p[1].x, p[1].y, 0);
        PenPointsSet(1, x, y);
        p = PenPointsData();
        ToolPreviewRubberRect(p[0].x, p[0].y, x, y, 1);
        g_ds.rubberShown = 1;
        AttrShowPosSize(p[0].x, p[0].y, x - p[0].x + 1, y - p[0].y + 1);
    } else if (n >= 2) {
        SelOutlinePolygon(p, n, 0);
        PenPointsSet(n - 2, x, y);
        SelOutlinePolygon(PenPointsData(), n, 1);
        AttrShowPosSize(x, y, 0, 0);
    }
    return 1;
}

int ToolDistortionUp(HWND v, int x, int y, int flag)
{
    (void)v;
    ViewRecord *view = ViewCurrent();
    if (!g_ds.lifted && g_ds.mode == 12) {
        int n = PenPointsCount();
        if (flag && n < 5) {
            // a vertex: the rubber point is fixed where it was let go and a new one follows
            if (n == 0) {
                PenPointsAdd(x, y), PenPointsAdd(x, y), PenPointsAdd(x, y);
            } else {
                SelOutlinePolygon(PenPointsData(), n, 0);
                PenPointsSet(n - 2, x, y);
                PenPointsSet(n - 1, x, y);
                PenPointsAdd(PenPointsData()[0].x, PenPointsData()[0].y);
            }
            SelOutlinePolygon(PenPointsData(), PenPointsCount(), 1);
            return 0;
        }
        // the fourth click, or a secondary one after the third: the rubber point is the
        // last vertex
        if (n >= 2) {
            SelOutlinePolygon(PenPointsData(), n, 0);
            PenPointsDropLast();
            PenPointsSet(PenPointsCount() - 1, x, y);
        }
        if (PenPointsCount() <= 2)
            PenPointsClear();
    }
    if (!g_ds.lifted && PenPointsCount() < 2) {
        ToolDistortionDeselect();
        return 0;
    }
    if (g_ds.lifted) {
        OutlineShow(0);
    } else if (g_ds.rubberShown) {
        POINT *p = PenPointsData();
        ToolPreviewRubberRect(p[0].x, p[0].y, p[1].x, p[1].y, 0);
        g_ds.rubberShown = 0;
    }
    if (!g_ds.lifted) {
        POINT *p = PenPointsData();
        if (g_ds.mode == 13) {
            KomaRecord *k = view ? DocGetFrame(view->document, view->frame) : nullptr;
            int x0 = p[0].x < p[1].x ? p[0].x : p[1].x, x1 = p[0].x < p[1].x ? p[1].x : p[0].x;
            int y0 = p[0].y < p[1].y ? p[0].y : p[1].y, y1 = p[0].y < p[1].y ? p[1].y : p[0].y;
            int fw = k ? k->width : 0, fh = k ? k->height : 0;
            x0 = x0 < 0 ? 0 : x0, y0 = y0 < 0 ? 0 : y0;
            x1 = x1 >= fw ? fw - 1 : x1, y1 = y1 >= fh ? fh - 1 : y1;
            g_ds.x = x0, g_ds.y = y0, g_ds.width = x1 - x0 + 1, g_ds.height = y1 - y0 + 1;
            PenPointsSet(0, x0, y0);
            PenPointsSet(1, x1, y1);
            POINT s[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            memcpy(g_ds.startCorners, s, sizeof s);
        } else {
            DrawPointsExtent(p, 4, &g_ds.x, &g_ds.y, nullptr, nullptr, &g_ds.width, &g_ds.height);
            memcpy(g_ds.startCorners, p, 4 * sizeof(POINT));
        }
        g_ds.startCorners[4] = g_ds.startCorners[0];
        memcpy(g_ds.corners, g_ds.startCorners, sizeof g_ds.corners);
        memcpy(g_ds.shownCorners, g_ds.startCorners, sizeof g_ds.shownCorners);
        if (g_ds.width > 0 && g_ds.height > 0 && view) {
            if (!DistortionIsConvex(g_ds.startCorners)) {
                ToolDistortionDeselect();
                return 0;
            }
            g_ds.lifted = 1;
            BusySet(view->window, 1);
            int ok = DistortionLift(view);
            BusySet(view->window, 0);
            if (!ok) {
                g_ds.lifted = 0;
                ToolDistortionDeselect();
                return 0;
            }
            AttrShowPosSize(g_ds.x, g_ds.y, 0, 0);
        }
    }
    if (g_ds.width > 0 && g_ds.height > 0 && view) {
        WarpPreviewGated(view, 1);
        OutlineShow(1);
        g_ds.placedView = view;
    }
    PenPointsClear();
    g_ds.grabbed = 0;
    return 1;
}

int ToolDistortionCursor(int x, int y)
{
    (void)x, (void)y;
    if (!g_ds.lifted)
        return 0;
    int ix, iy;
    ViewRecord *v = ViewGetUnderCursor(&ix, &iy);
    return CornerHit(v) ? CurGet(1, (const char *)IDC_SIZEALL) : 0;
}
