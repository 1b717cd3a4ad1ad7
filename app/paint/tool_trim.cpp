/*
 * The trim tool (command 85): the user drags a rectangle over the frame, adjusts it by its
 * eight handles and edges, and presses inside it to crop the frame, in place as one undo
 * step or into a new document, as the trim-mode setting says.
 *
 * The rectangle belongs to one frame: a view of another document, or another view of the
 * same document that shows another frame, sees no rectangle at all (zone 9), so a press
 * there never crops a rectangle that view does not show.
 */
#include <string.h>

#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"
#include "../history/hist.h"
#include "../shell/cursors.h"
#include "tool_trim.h"

// ---- the tool's state (one per process) ----

static struct {
    int fixed;                 // 1: a rectangle is fixed and shows handles
    int x, y, width, height;   // the fixed rectangle, frame pixels (0 x 0 when none)
    ViewRecord *owner;         // view whose frame the rectangle belongs to, or null
    ViewRecord *fixedView;     // view where it was last fixed
    int fixedX, fixedY;        // its position then
    int zone;                  // hit zone of the last press
    int grabX, grabY;          // press point minus the rectangle's origin (zone 4)
    int cancel;                // a secondary press came while the zone was 4
    int rubber;                // 1 while the rubber band is shown
    int rx0, ry0, rx1, ry1;    // where it is shown
} g_trim;

// A view pointer kept across messages may have gone with its window.
static ViewRecord *Live(ViewRecord *v) { return v && ViewIndexOf(v) >= 0 ? v : nullptr; }

static void RubberShow(int x0, int y0, int x1, int y1)
{
    g_trim.rx0 = x0, g_trim.ry0 = y0, g_trim.rx1 = x1, g_trim.ry1 = y1;
    g_trim.rubber = 1;
    ToolPreviewRubberRect(x0, y0, x1, y1, 1);
}

static void RubberHide(void)
{
    if (g_trim.rubber)
        ToolPreviewRubberRect(g_trim.rx0, g_trim.ry0, g_trim.rx1, g_trim.ry1, 0);
    g_trim.rubber = 0;
}

static void HandlesHide(ViewRecord *view, int x, int y)
{
    view = Live(view);
    if (view && g_trim.width > 0 && g_trim.height > 0)
        ToolPreviewShowSelFrame(view, x, y, g_trim.width, g_trim.height, 0);
}

void TrimGetState(TrimStateInfo *out)
{
    out->fixed = g_trim.fixed;
    out->x = g_trim.x, out->y = g_trim.y, out->width = g_trim.width, out->height = g_trim.height;
    out->owner = Live(g_trim.owner);
    out->zone = g_trim.zone;
}

// ---- hit test ----

int TrimHitTest(ViewRecord *view, int x, int y)
{
    (void)x, (void)y;  // the edit views' last mouse position counts, in the view's own scale
    ViewRecord *owner = Live(g_trim.owner);
    // the rectangle is the owner's frame's: another document, or another frame of the
    // same document, shows none
    if (!g_trim.fixed || !owner || !view || owner->document != view->document || owner->frame != view->frame)
        return 9;
    if (PenPointsCount() > 0)
        return g_trim.zone;  // a drag keeps the zone of its press
    int px, py;
    ViewGetMousePos(&px, &py);
    int ox = 0, oy = 0;
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    if (k && ViewShowsBefore(view) && DocGet(view->document)->frameCount > 0)
        ox = k->x, oy = k->y;
    int d = ViewFromImage(view, g_trim.x + ox - view->scrollX);
    int e = ViewFromImage(view, g_trim.y + oy - view->scrollY);
    int f = ViewFromImage(view, g_trim.width);
    int g = ViewFromImage(view, g_trim.height);
    int hx = f < 20 ? f / 2 : 10, hy = g < 20 ? g / 2 : 10;
    if (px < d - 3 || px >= d + f + 3 || py < e - 3 || py >= e + g + 3)
        return 9;
    int column = px < d + hx - 3 ? 0 : px < d + f - hx + 3 ? 1 : 2;
    int row = py < e + hy - 3 ? 0 : py < e + g - hy + 3 ? 1 : 2;
    return 3 * row + column;
}

int ToolTrimingCursor(int x, int y)
{
    ViewRecord *v = ViewCurrent();
    switch (TrimHitTest(v, x, y)) {
    case 0: case 8: return CurGet(1, (const char *)IDC_SIZENWSE);
    case 2: case 6: return CurGet(1, (const char *)IDC_SIZENESW);
    case 1: case 7: return CurGet(1, (const char *)IDC_SIZENS);
    case 3: case 5: return CurGet(1, (const char *)IDC_SIZEWE);
    case 4: return CurGet(0, "TrimExecCur");  // 0 when missing: the command's own cursor
    default: return 0;
    }
}

// ---- the gesture ----

// Points 0 and 1 from the fixed rectangle, moved by the pointer as the zone says.
static void DragPoints(int zone, int px, int py)
{
    int x0 = g_trim.x, y0 = g_trim.y;
    int x1 = g_trim.x + g_trim.width - 1, y1 = g_trim.y + g_trim.height - 1;
    switch (zone) {
    case 0: x0 = px < x1 ? px : x1; y0 = py < y1 ? py : y1; break;
    case 1: y0 = py < y1 ? py : y1; break;
    case 2: y0 = py < y1 ? py : y1; x1 = px > x0 ? px : x0; break;
    case 3: x0 = px < x1 ? px : x1; break;
    case 4:
        x0 = px - g_trim.grabX, y0 = py - g_trim.grabY;
        x1 = x0 + g_trim.width - 1, y1 = y0 + g_trim.height - 1;
        break;
    case 5: x1 = px > x0 ? px : x0; break;
    case 6: x0 = px < x1 ? px : x1; y1 = py > y0 ? py : y0; break;
    case 7: y1 = py > y0 ? py : y0; break;
    case 8: x1 = px > x0 ? px : x0; y1 = py > y0 ? py : y0; break;
    default: break;
    }
    PenPointsClear();
    PenPointsAdd(x0, y0);
    PenPointsAdd(x1, y1);
}

static int StartRectangle(int x, int y)
{
    PenPointsClear();
    PenPointsAdd(x, y);
    PenPointsAdd(x, y);
    g_trim.owner = ViewCurrent();
    RubberShow(x, y, x, y);
    AttrShowPosSize(x, y, g_trim.width, g_trim.height);
    return 1;
}

int ToolTrimingDown(HWND v, int x, int y, int button)
{
    (void)v;
    g_trim.cancel = 0;
    if (!button) {
        if (g_trim.fixed && g_trim.zone == 4)
            g_trim.cancel = 1;
        ToolTrimingDeselect();
        return 0;
    }
    if (!g_trim.fixed)
        return StartRectangle(x, y);
    ViewRecord *current = ViewCurrent();
    g_trim.zone = TrimHitTest(current, x, y);
    if (g_trim.zone == 9) {
        ToolTrimingDeselect();
        return StartRectangle(x, y);
    }
    if (g_trim.zone == 4)
        g_trim.grabX = x - g_trim.x, g_trim.grabY = y - g_trim.y;
    HandlesHide(g_trim.owner, g_trim.x, g_trim.y);
    g_trim.owner = current;
    DragPoints(g_trim.zone, x, y);
    POINT *p = PenPointsData();
    RubberShow(p[0].x, p[0].y, p[1].x, p[1].y);
    AttrShowPosSize(x, y, g_trim.width, g_trim.height);
    if (g_trim.zone == 4) {
        int rx = g_trim.x, ry = g_trim.y, rw = g_trim.width, rh = g_trim.height;
        ToolTrimingDeselect();
        TrimExecute(rx, ry, rw, rh);
    }
    return 1;
}

int ToolTrimingMove(HWND v, int x, int y, int inside)
{
    if (PenPointsCount() < 1) {
        ToolTrimingDeselect();
        return 0;
    }
    if (g_trim.fixed && g_trim.zone == 4)
        return 1;
    RubberHide();
    if (!inside) {
        // the drag goes on in another edit view under the pointer, maybe of another document
        int ox, oy;
        ViewRecord *other = ViewGetUnderCursor(&ox, &oy);
        if (other && other->window != v) {
            ReleaseCapture();
            if (g_trim.fixed)
                HandlesHide(g_trim.owner, g_trim.x, g_trim.y);
            ViewActivateRecord(other);
            SetCapture(other->window);
            x = ox, y = oy;
        }
    }
    if (g_trim.fixed) {
        DragPoints(g_trim.zone, x, y);
        g_trim.owner = ViewCurrent();
    } else {
        PenPointsSet(1, x, y);
        g_trim.owner = ViewCurrent();
    }
    POINT *p = PenPointsData();
    RubberShow(p[0].x, p[0].y, p[1].x, p[1].y);
    AttrShowPosSize(p[0].x, p[0].y, p[1].x - p[0].x + 1, p[1].y - p[0].y + 1);
    return 1;
}

int ToolTrimingUp(HWND v, int x, int y, int flag)
{
    (void)v, (void)x, (void)y, (void)flag;
    if (PenPointsCount() < 2) {
        ToolTrimingDeselect();
        return 0;
    }
    if (g_trim.fixed && g_trim.zone == 4)
        return 1;
    RubberHide();
    POINT *p = PenPointsData();
    int x0 = p[0].x < p[1].x ? p[0].x : p[1].x, x1 = p[0].x < p[1].x ? p[1].x : p[0].x;
    int y0 = p[0].y < p[1].y ? p[0].y : p[1].y, y1 = p[0].y < p[1].y ? p[1].y : p[0].y;
    g_trim.x = x0, g_trim.y = y0, g_trim.width = x1 - x0 + 1, g_trim.height = y1 - y0 + 1;
    ViewRecord *current = ViewCurrent();
    if (!g_trim.fixed) {
        g_trim.fixed = 1;
        KomaRecord *k = current ? DocGetFrame(current->document, current->frame) : nullptr;
        int fw = k ? k->width : 0, fh = k ? k->height : 0;
        if (g_trim.x < 0)
            g_trim.width += g_trim.x, g_trim.x = 0;
        if (g_trim.x + g_trim.width > fw)
            g_trim.width = fw - g_trim.x;
        if (g_trim.y < 0)
            g_trim.height += g_trim.y, g_trim.y = 0;
        if (g_trim.y + g_trim.height > fh)
            g_trim.height = fh - g_trim.y;
        PenPointsSet(0, g_trim.x, g_trim.y);
        PenPointsSet(1, g_trim.x + g_trim.width - 1, g_trim.y + g_trim.height - 1);
        AttrShowPosSize(g_trim.x, g_trim.y, g_trim.width, g_trim.height);
    }
    if (g_trim.width > 0 && g_trim.height > 0 && current) {
        ToolPreviewShowSelFrame(current, g_trim.x, g_trim.y, g_trim.width, g_trim.height, 1);
        g_trim.owner = g_trim.fixedView = current;
    } else if (g_trim.width <= 0 || g_trim.height <= 0) {
        g_trim.owner = nullptr;  // nothing of the frame: no rectangle to press into
    }
    PenPointsClear();
    g_trim.fixedX = g_trim.x, g_trim.fixedY = g_trim.y;
    return 1;
}

int ToolTrimingDeselect(void)
{
    int cmd = CmdGetCurrent();
    if ((cmd >= 2 && cmd <= 7) || cmd == 9 || cmd == 88)
        return 0;  // the selection edit commands run over the tools: keep the rectangle
    RubberHide();
    if (g_trim.fixed) {
        if (g_trim.cancel)
            HandlesHide(g_trim.fixedView, g_trim.fixedX, g_trim.fixedY);
        else
            HandlesHide(g_trim.owner, g_trim.x, g_trim.y);
    }
    g_trim.fixed = 0;
    PenPointsClear();
    g_trim.x = g_trim.y = g_trim.width = g_trim.height = 0;
    g_trim.owner = g_trim.fixedView = nullptr;
    g_trim.cancel = 0;
    AttrShowPosSize((int)0x80000000, (int)0x80000000, 0, 0);
    return 1;
}

// ---- cropping ----

// The cropped picture as a new document "untitled" with one frame and a view of its own.
// A document slot that cannot get its frame or its view is removed again.
static void TrimToNewDocument(int doc, int frame, int x, int y, int width, int height)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    BMIF *picture = TileImageToDibRect(k->image, x, y, width, height);
    BYTE *alpha = k->alpha ? PlaneRectToBytes(k->alpha, x, y, width, height) : nullptr;
    if (!picture || (k->alpha && !alpha) || !DocAddSlot()) {
        if (picture)
            RasFree(picture);
        if (alpha)
            RasFree(alpha);
        return;
    }
    int nd = DocCount() - 1;
    k = DocGetFrame(doc, frame);  // the table may have moved
    DocSetName(nd, "untitled");
    int flags = (int)k->flags;
    int added = DocAddFrame(nd, picture, alpha, 0, 0, (flags & KOMA_INTERLACE) != 0, (flags & KOMA_TRANSPARENT) != 0,
                            k->keyColor, k->delay, (flags & KOMA_USERINPUT) != 0,
                            (flags & KOMA_DISPOSE_MASK) >> KOMA_DISPOSE_SHIFT, nullptr, 0, 0, 0);
    RasFree(picture);
    if (alpha)
        RasFree(alpha);
    if (!added) {
        DocDestroy(nd, nullptr);
        return;
    }
    DocRecord *source = DocGet(doc), *d = DocGet(nd);
    d->saveType = source->saveType;
    d->resX = source->resX, d->resY = source->resY;
    d->flags = (d->flags & ~(uint32_t)DOC_LOCALPALETTE) | (source->flags & DOC_LOCALPALETTE);
    DocFitCanvas(nd);
    if (source->author && source->author[0]) {
        size_t n = strlen(source->author) + 1;
        char *copy = (char *)RasMalloc((int)n);
        if (copy) {
            memcpy(copy, source->author, n);
            d->author = copy;
        }
    }
    if (!ViewCreate(AppViewArea(), nd, 0)) {
        DocDestroy(nd, nullptr);
        return;
    }
    d = DocGet(nd);
    d->flags |= DOC_MODIFIED;
    HistMarkSaved(nd);
    ViewRefreshFrom(nd, 0, 1);
}

static void TrimInPlace(int doc, int frame, int x, int y, int width, int height)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    if (x == 0 && y == 0 && width == k->width && height == k->height)
        return;  // the whole frame: nothing changes, nothing recorded
    TileImage *image = TileImageCloneRect(k->image, x, y, width, height);
    Plane *plane = k->alpha ? PlaneCloneRect(k->alpha, x, y, width, height) : nullptr;
    if (!image || (k->alpha && !plane)) {
        TileImageFree(image);
        PlaneFree(plane);
        return;
    }
    HistBeginGroup(doc, frame);
    k = DocGetFrame(doc, frame);
    HistAddResize(doc, frame, k->image, k->alpha, width, height, 0, 0);  // takes the old picture
    k = DocGetFrame(doc, frame);
    k->image = image;
    k->alpha = plane;
    k->width = width;
    k->height = height;
    HistAddPatchFwd(doc, frame, image, plane, 0, 0, width, height, 1);
    HistEndGroup(doc, frame);
    DocFitCanvas(doc);
    DocRetitle(doc);
    MenuRefresh();
    ViewDropDocCaches(doc);
    ViewRefreshFrom(doc, frame, 0);
}

void TrimExecute(int x, int y, int width, int height)
{
    int doc = ViewCurrentDoc(), frame = ViewCurrentFrame();
    KomaRecord *k = ViewCurrent() ? DocGetFrame(doc, frame) : nullptr;
    if (!k || !k->image)
        return;
    DocApplyQueuedImage(doc, frame);
    k = DocGetFrame(doc, frame);
    if (x < 0)
        width += x, x = 0;
    if (y < 0)
        height += y, y = 0;
    if (width > k->width - x)
        width = k->width - x;
    if (height > k->height - y)
        height = k->height - y;
    if (width <= 0 || height <= 0)
        return;
    if (IniGetTrimOpt() == 1)
        TrimToNewDocument(doc, frame, x, y, width, height);
    else
        TrimInPlace(doc, frame, x, y, width, height);
}
