// Shapes into a frame's picture and its transparency plane: each entry point holds its
// shape for the passes of the per-tile GDI drawing (tiles.h), which hands every pass a DC
// whose origin lies at the piece's picture position; the shape is drawn moved by minus
// that position. A colour image's plane gets the same shape in white (opaque).
#include <windows.h>
#include <string.h>

#include "draw_filterpen.h"
#include "draw_frame.h"
#include "draw_text.h"
#include "pixhub.h"

namespace {

// The kind decides which fields of FrameShape count and which branch of FrameDrawShape runs. That
// switch has no default, so a new kind draws nothing until it gets its own case there.
enum FrameShapeKind {
    KindOval,
    KindRect,
    KindDot,
    KindPolyline, // also a segment (two points)
    KindPolygon,  // also a fan's outline
    KindSpline,
    KindText,
};

// The shape one entry point draws, held for its passes.
struct FrameShape {
    int kind;              // FrameShapeKind
    // The text kind also keeps its drawing position in x0, y0. Ovals and rectangles hold corners
    // already put in order by DrawShapeBox.
    int x0, y0, x1, y1;    // corners (oval, rectangle), the dot's point in x0, y0
    int count;             // points in points
    // Borrowed for the length of the call, except for a fan: there it is the outline made by
    // FrameOugi, which the entry point has to free itself.
    const POINT *points;   // the caller's points (polyline, polygon, spline)
    // Rewritten from points at the start of every pass, so one buffer serves all pieces and
    // offsets never add up from one pass to the next.
    POINT *moved;          // count points of scratch: the points moved for one pass (RasMalloc)
    int width;             // pen width
    int pattern;           // dash pattern
    int lineEnd;           // 0 square, 1 round
    int fillType;          // 0 outline, 1 filled with a 1-pixel outline, 2 filled
    int brushType;         // 0 solid, 1 hatched, 2 picture
    int hatchKind;         // hatch kind
    const BMIF *picture;   // brush picture or null
    // Used only when the pass is not white; the white pass replaces both colours, which is why the
    // plane entry points leave them at zero.
    COLORREF lineColour;   // line (and text) colour of the colour pass
    COLORREF fillColour;   // fill (and second text) colour of the colour pass
    int straightTail;      // spline: straight last piece
    int wholeCurve;        // spline: every piece, not only the newest
    // text
    const char *text;      // the text
    double xScale, yScale; // its scales
    int fontWidth, fontHeight, weight, italic, angle; // its font request
    const char *face;      // its face
    int opaque;            // opaque background
    int style, dx, dy;     // shadow or extrusion
};

// The shape being drawn (entry points do not nest, but a pass may draw through another
// entry point's scratch picture: each entry point puts the previous one back).
const FrameShape *g_shape = nullptr;

// Margin round a shape for its pen: three quarters of the width, rounded up, so more than the half
// width that lies on either side of the line. Width 1 gives 6 / 4 = 1, width 4 gives 15 / 4 = 3,
// width 10 gives 33 / 4 = 8, width 0 gives 0.
int Grow(int width)
{
    return (3 * width + 3) / 4;
}

// Draws the held shape into a DC whose origin is the picture position (ox, oy), in the
// given colours (white for a plane: a solid brush, nothing of a pattern).
void FrameDrawShape(HDC dc, int ox, int oy, bool white)
{
    // The pass callbacks carry no shape argument, so the shape comes from g_shape, which is set
    // only while FrameDrawImage or FrameDrawPlane is running.
    const FrameShape *s = g_shape;
    if (!s)
        return;
    COLORREF line = white ? RGB(255, 255, 255) : s->lineColour;
    COLORREF fill = white ? RGB(255, 255, 255) : s->fillColour;
    // Stays null for shapes without a point list; the point kinds test it below and draw nothing
    // in that case.
    const POINT *pts = nullptr;
    if (s->count > 0 && s->moved) {
        // Always starts from the untouched points: with a piece at (256, 0), the point (300, 20)
        // becomes (44, 20), and the next piece starts again from (300, 20).
        for (int i = 0; i < s->count; i++) {
            s->moved[i].x = s->points[i].x - ox;
            s->moved[i].y = s->points[i].y - oy;
        }
        pts = s->moved;
    }
    switch (s->kind) {
    case KindOval:
        // Both corners move by the same offset, so the size and the corner order stay as
        // FrameCorners left them.
        DrawEllipse(dc, s->x0 - ox, s->y0 - oy, s->x1 - ox, s->y1 - oy, s->width, s->pattern, s->fillType,
                    s->brushType, s->hatchKind, s->picture, line, fill);
        break;
    case KindRect:
        DrawRectangle(dc, s->x0 - ox, s->y0 - oy, s->x1 - ox, s->y1 - oy, s->width, s->pattern, s->fillType,
                      s->brushType, s->hatchKind, s->picture, line, fill);
        break;
    case KindDot:
        DrawDot(dc, s->x0 - ox, s->y0 - oy, s->width, s->pattern, s->lineEnd, line);
        break;
    case KindPolyline:
        if (pts)
            DrawPolyline(dc, s->count, pts, s->width, s->pattern, s->lineEnd, line);
        break;
    case KindPolygon:
        if (pts)
            DrawPolygonShape(dc, s->count, pts, s->width, s->pattern, s->fillType, s->brushType, s->hatchKind,
                             s->picture, line, fill);
        break;
    case KindSpline:
        if (pts)
            DrawSpline(dc, s->count, pts, s->width, s->pattern, s->lineEnd, line, s->straightTail, s->wholeCurve);
        break;
    case KindText:
        // The second colour of the text travels in fillColour, so in a white pass both text
        // colours turn white.
        TextDraw(dc, s->x0 - ox, s->y0 - oy, s->text, s->xScale, s->yScale, s->fontWidth, s->fontHeight, s->weight,
                 s->italic, s->angle, s->face, s->opaque, line, fill, s->style, s->dx, s->dy);
        break;
    }
}

// Pass callback for the picture. Only the piece's position matters: the whole shape is drawn each
// time with its origin shifted, so the piece's size goes unused.
int FrameColourPass(HDC dc, int x, int y, int width, int height)
{
    FrameDrawShape(dc, x, y, false);
    return 1;
}

// Pass callback for a plane: the same geometry as the colour pass with both colours white, so the
// plane's coverage comes from the very same drawing calls.
int FrameWhitePass(HDC dc, int x, int y, int width, int height)
{
    FrameDrawShape(dc, x, y, true);
    return 1;
}

// Room for the moved points of a point shape; false when memory runs out.
bool FrameHoldPoints(FrameShape *s, int count, const POINT *points)
{
    // Cleared before any test, so a failed call leaves a shape with no points and no scratch,
    // which has nothing to release.
    s->count = 0;
    s->points = nullptr;
    s->moved = nullptr;
    if (count <= 0 || !points)
        return false;
    s->moved = (POINT *)RasMalloc((int)((size_t)count * sizeof(POINT)));
    if (!s->moved)
        return false;
    s->count = count;
    // The list itself is not copied; it must stay valid until the drawing call has returned.
    s->points = points;
    return true;
}

// The colour pass, and with a plane the white pass into it, over the box.
void FrameDrawImage(TileImage *image, Plane *plane, FrameShape *s, const DrawBox &box)
{
    // The earlier shape is saved and put back because the pointer is shared by the whole file;
    // leaving it set would keep the address of a local variable of the entry point after that has
    // returned.
    const FrameShape *previous = g_shape;
    g_shape = s;
    // The box is inclusive, so its plain width would be maxX - minX + 1; the 2 adds one more
    // column and row. A box from 10 to 20 is drawn as 12 pixels, 10 to 21. Callers repaint the
    // same rectangle, so the two must change together.
    TileImageDrawGdi(image, plane, box.minX, box.minY, box.maxX - box.minX + 2, box.maxY - box.minY + 2,
                     FrameColourPass, plane ? FrameWhitePass : nullptr, nullptr);
    g_shape = previous;
}

// The plane of a slot, made (filled with 255) when the slot is empty; null when it
// cannot be made.
Plane *FrameSlotPlane(Plane **slot, int frameWidth, int frameHeight)
{
    if (!slot)
        return nullptr;
    // The new plane is stored in the slot, so it belongs to the frame from then on. If it cannot
    // be made the slot stays null, and a later call tries again.
    if (!*slot)
        *slot = PlaneCreateFilled(frameWidth, frameHeight, 255);
    return *slot;
}

// The shape drawn white into the plane with the mode and the level's value.
void FrameDrawPlane(Plane **slot, int frameWidth, int frameHeight, FrameShape *s, const DrawBox &box, int level,
                    int mode)
{
    Plane *plane = FrameSlotPlane(slot, frameWidth, frameHeight);
    if (!plane)
        return;
    // Dashes, hatching and a brush picture would leave gaps in the white coverage, so they are
    // dropped here. This changes the entry point's own FrameShape, not anything of the caller.
    s->pattern = 0;
    s->brushType = 0;
    s->picture = nullptr;
    const FrameShape *previous = g_shape;
    g_shape = s;
    // The level counts as it is for mode 0 and inverted otherwise: level 200 sets covered bytes to
    // 200 in mode 0, but adds or subtracts 55 in modes 1 and 2.
    PlaneDrawGdi(plane, box.minX, box.minY, box.maxX - box.minX + 2, box.maxY - box.minY + 2, mode,
                 mode == 0 ? level : 255 - level, FrameWhitePass, nullptr);
    g_shape = previous;
}

// Builds an oval or rectangle shape. The corners come by pointer because DrawShapeBox orders them
// in place; the entry points pass the addresses of their own parameters, so their callers see no
// change.
FrameShape FrameCorners(int kind, int *x0, int *y0, int *x1, int *y1, int width, DrawBox *box)
{
    FrameShape s;
    // Zero is the wanted default for whatever the entry point does not set: solid line, solid
    // brush, no picture, and no scratch to release.
    memset(&s, 0, sizeof s);
    s.kind = kind;
    // Has to come before the corners are copied into the shape, since this call may swap them.
    DrawShapeBox(x0, y0, x1, y1, width, box);
    s.x0 = *x0, s.y0 = *y0, s.x1 = *x1, s.y1 = *y1;
    s.width = width;
    return s;
}

// Builds a shape from a point list. When ok comes back false the box has not been written, so
// callers must test ok before they use it; when true, FrameRelease is due after drawing.
FrameShape FramePoints(int kind, int count, const POINT *points, int width, DrawBox *box, bool *ok)
{
    FrameShape s;
    memset(&s, 0, sizeof s);
    s.kind = kind;
    s.width = width;
    *ok = FrameHoldPoints(&s, count, points);
    if (*ok)
        DrawPointsBox(count, points, width, box);
    return s;
}

// A fan's outline as a polygon shape (the points are owned by the shape: RasFree).
FrameShape FrameOugi(int count, const POINT *points, int width, int fillType, DrawBox *box, bool *ok)
{
    FrameShape s;
    memset(&s, 0, sizeof s);
    s.kind = KindPolygon;
    s.width = width;
    s.fillType = fillType;
    *ok = false;
    // A fan is one to three points; anything else returns with ok false and nothing allocated.
    if (count < 1 || count > 3 || !points)
        return s;
    int n = 0;
    POINT *outline = nullptr;
    // A nonzero fill type asks for the closed outline. An empty outline counts as failure, and
    // whatever was allocated is freed on the spot.
    if (!DrawOugiPoints(count, points, fillType != 0, &n, &outline) || n <= 0 || !outline) {
        RasFree(outline);
        return s;
    }
    *ok = FrameHoldPoints(&s, n, outline);
    // The outline passes to the shape only on success, so on this path it has to be freed here.
    if (!*ok) {
        RasFree(outline);
        return s;
    }
    // The box comes from the fan's original points, not from the generated outline.
    DrawOugiBox(count, points, width, box);
    return s;
}

// Frees only the scratch copy. The points usually belong to the caller, so the fan entry points
// free their outline separately.
void FrameRelease(FrameShape *s)
{
    RasFree(s->moved);
    s->moved = nullptr;
}

}  // namespace

// ------------------------------------------------------------------ boxes

void DrawShapeBox(int *x0, int *y0, int *x1, int *y1, int width, DrawBox *box)
{
    // Ordering first makes the growth below go outwards. Corners (30, 5) and (10, 25) with width 4
    // become (10, 5) and (30, 25), and the box runs from (7, 2) to (33, 28).
    if (*x0 > *x1) {
        int t = *x0;
        *x0 = *x1, *x1 = t;
    }
    if (*y0 > *y1) {
        int t = *y0;
        *y0 = *y1, *y1 = t;
    }
    int g = Grow(width);
    box->minX = *x0 - g, box->minY = *y0 - g, box->maxX = *x1 + g, box->maxY = *y1 + g;
}

void DrawPointBox(int x, int y, int width, DrawBox *box)
{
    // Width 1 grows by 1, giving the 3 x 3 pixels round the point.
    int g = Grow(width);
    box->minX = x - g, box->minY = y - g, box->maxX = x + g, box->maxY = y + g;
}

void DrawPointsBox(int count, const POINT *points, int width, DrawBox *box)
{
    // Start values of an empty inclusive box (right below left), kept when there are no points.
    // Growth still widens it, so the entry points here check their list before they call.
    int l = 0, t = 0, r = -1, b = -1;
    if (count >= 1 && points)
        DrawBoundsOfPoints(count, points, &l, &t, &r, &b);
    int g = Grow(width);
    box->minX = l - g, box->minY = t - g, box->maxX = r + g, box->maxY = b + g;
}

void DrawOugiBox(int count, const POINT *points, int width, DrawBox *box)
{
    int l = 0, t = 0, r = -1, b = -1;
    if (count >= 1 && count <= 3 && points)
        DrawBoundsOfOugi(count, points, &l, &t, &r, &b);
    // A fan's margin is the pen's growth plus a fixed 30 pixels: 31 for width 1.
    int g = Grow(width) + 30;
    box->minX = l - g, box->minY = t - g, box->maxX = r + g, box->maxY = b + g;
}

void DrawTextBox(int x, int y, const char *text, double xScale, double yScale, int fontWidth, int fontHeight,
                 int weight, int italic, int angle, const char *face, int style, int dx, int dy, DrawBox *box)
{
    // If no screen DC can be had these stay zero, and the box shrinks to the single point (x, y).
    int ox = 0, oy = 0, sx = 0, sy = 0;
    HDC screen = GetDC(nullptr);
    if (screen) {
        TextMeasure(screen, text, xScale, yScale, fontWidth, fontHeight, weight, italic, angle, face, style, dx, dy,
                    &ox, &oy, &sx, &sy);
        ReleaseDC(nullptr, screen);
    }
    // (its size plus 2; the drawing rectangle adds the 2 of every box)
    box->minX = x + ox, box->minY = y + oy;
    box->maxX = box->minX + sx, box->maxY = box->minY + sy;
}

// ------------------------------------------------------------------ colour image

void DrawImageOval(TileImage *image, Plane *plane, int x0, int y0, int x1, int y1, int width, int pattern,
                   int fillType, int brushType, int hatchKind, const BMIF *picture, COLORREF lineColour,
                   COLORREF fillColour)
{
    DrawBox box;
    FrameShape s = FrameCorners(KindOval, &x0, &y0, &x1, &y1, width, &box);
    s.pattern = pattern, s.fillType = fillType, s.brushType = brushType, s.hatchKind = hatchKind;
    s.picture = picture, s.lineColour = lineColour, s.fillColour = fillColour;
    FrameDrawImage(image, plane, &s, box);
}

void DrawImageRect(TileImage *image, Plane *plane, int x0, int y0, int x1, int y1, int width, int pattern,
                   int fillType, int brushType, int hatchKind, const BMIF *picture, COLORREF lineColour,
                   COLORREF fillColour)
{
    DrawBox box;
    FrameShape s = FrameCorners(KindRect, &x0, &y0, &x1, &y1, width, &box);
    s.pattern = pattern, s.fillType = fillType, s.brushType = brushType, s.hatchKind = hatchKind;
    s.picture = picture, s.lineColour = lineColour, s.fillColour = fillColour;
    FrameDrawImage(image, plane, &s, box);
}

void DrawImageDot(TileImage *image, Plane *plane, int x, int y, int width, int pattern, int lineEnd,
                  COLORREF colour)
{
    // Filled in by hand because a dot has one point and no corners to order; it owns no scratch,
    // so nothing is released afterwards.
    FrameShape s;
    memset(&s, 0, sizeof s);
    s.kind = KindDot;
    s.x0 = x, s.y0 = y, s.width = width, s.pattern = pattern, s.lineEnd = lineEnd, s.lineColour = colour;
    DrawBox box;
    DrawPointBox(x, y, width, &box);
    FrameDrawImage(image, plane, &s, box);
}

void DrawImageSegment(TileImage *image, Plane *plane, int x0, int y0, int x1, int y1, int width, int pattern,
                      int lineEnd, COLORREF colour)
{
    POINT two[2] = {{x0, y0}, {x1, y1}};
    // Equal ends are passed as a single point, so (5, 5) to (5, 5) reaches DrawPolyline with count
    // 1 instead of a segment of no length.
    DrawImagePolyline(image, plane, x0 == x1 && y0 == y1 ? 1 : 2, two, width, pattern, lineEnd, colour);
}

void DrawImagePolyline(TileImage *image, Plane *plane, int count, const POINT *points, int width, int pattern,
                       int lineEnd, COLORREF colour)
{
    DrawBox box;
    bool ok;
    FrameShape s = FramePoints(KindPolyline, count, points, width, &box, &ok);
    // With no points or no memory nothing is drawn, and there is nothing to free.
    if (!ok)
        return;
    s.pattern = pattern, s.lineEnd = lineEnd, s.lineColour = colour;
    FrameDrawImage(image, plane, &s, box);
    FrameRelease(&s);
}

void DrawImagePolygon(TileImage *image, Plane *plane, int count, const POINT *points, int width, int pattern,
                      int fillType, int brushType, int hatchKind, const BMIF *picture, COLORREF lineColour,
                      COLORREF fillColour)
{
    DrawBox box;
    bool ok;
    FrameShape s = FramePoints(KindPolygon, count, points, width, &box, &ok);
    if (!ok)
        return;
    s.pattern = pattern, s.fillType = fillType, s.brushType = brushType, s.hatchKind = hatchKind;
    s.picture = picture, s.lineColour = lineColour, s.fillColour = fillColour;
    FrameDrawImage(image, plane, &s, box);
    FrameRelease(&s);
}

void DrawImageOugi(TileImage *image, Plane *plane, int count, const POINT *points, int width, int pattern,
                   int fillType, int brushType, int hatchKind, const BMIF *picture, COLORREF lineColour,
                   COLORREF fillColour)
{
    DrawBox box;
    bool ok;
    FrameShape s = FrameOugi(count, points, width, fillType, &box, &ok);
    if (!ok)
        return;
    s.pattern = pattern, s.brushType = brushType, s.hatchKind = hatchKind;
    s.picture = picture, s.lineColour = lineColour, s.fillColour = fillColour;
    FrameDrawImage(image, plane, &s, box);
    // The outline was allocated for this call; the cast only takes off the const that the field
    // carries for callers' lists. It must outlive FrameDrawImage, which reads it in every pass.
    RasFree((void *)s.points);
    FrameRelease(&s);
}

void DrawImageSpline(TileImage *image, Plane *plane, int count, const POINT *points, int width, int pattern,
                     int lineEnd, COLORREF colour, int straightTail, int wholeCurve)
{
    DrawBox box;
    bool ok;
    FrameShape s = FramePoints(KindSpline, count, points, width, &box, &ok);
    if (!ok)
        return;
    s.pattern = pattern, s.lineEnd = lineEnd, s.lineColour = colour;
    s.straightTail = straightTail, s.wholeCurve = wholeCurve;
    FrameDrawImage(image, plane, &s, box);
    FrameRelease(&s);
}

void DrawImageText(TileImage *image, Plane *plane, int x, int y, const char *text, double xScale, double yScale,
                   int fontWidth, int fontHeight, int weight, int italic, int angle, const char *face, int opaque,
                   COLORREF textColour, COLORREF secondColour, int style, int dx, int dy)
{
    if (!text)
        return;
    FrameShape s;
    memset(&s, 0, sizeof s);
    s.kind = KindText;
    s.x0 = x, s.y0 = y, s.text = text, s.xScale = xScale, s.yScale = yScale;
    s.fontWidth = fontWidth, s.fontHeight = fontHeight, s.weight = weight, s.italic = italic, s.angle = angle;
    s.face = face, s.opaque = opaque, s.lineColour = textColour, s.fillColour = secondColour;
    s.style = style, s.dx = dx, s.dy = dy;
    DrawBox box;
    // Measured with the same scales, font and style that the pass hands to TextDraw; if the two
    // differed, text could fall outside the box and be cut off.
    DrawTextBox(x, y, text, xScale, yScale, fontWidth, fontHeight, weight, italic, angle, face, style, dx, dy, &box);
    FrameDrawImage(image, plane, &s, box);
}

// ------------------------------------------------------------------ pixels

void DrawImageSpray(TileImage *image, Plane *plane, int count, const POINT *points, int width, COLORREF colour)
{
    if (!image || count <= 0 || !points)
        return;
    // This resets the generator for the whole process, so any sequence another user of DrawRandom
    // had under way starts over.
    DrawRandomSeed(1);
    // Makes strokes from different places differ while each stays repeatable: a first point (200,
    // 100) gives 300 & 255 = 44 discarded draws. The mask also keeps negative sums within 0 to
    // 255.
    for (int i = (points[0].x + points[0].y) & 255; i > 0; i--)
        DrawRandom();
    int n = 0;
    POINT *dots = nullptr;
    // The result is not tested because a list cut short by lack of memory is still worth drawing;
    // n and dots tell what there is.
    DrawSprayPoints(image->width, image->height, count, points, width, &n, &dots);
    for (int i = 0; i < n && dots; i++) {
        if (BYTE *p = TileImagePixelPtr(image, dots[i].x, dots[i].y)) {
            // The pixel bytes are in the order blue, green, red, the reverse of COLORREF's low to
            // high order.
            p[0] = GetBValue(colour), p[1] = GetGValue(colour), p[2] = GetRValue(colour);
        }
        if (BYTE *a = PlanePixelPtr(plane, dots[i].x, dots[i].y))
            *a = 255;
    }
    RasFree(dots);
}

void DrawFilterStroke(int blur, TileImage *image, int count, const POINT *points, int width, int pattern,
                      int lineEnd)
{
    if (!image || count <= 0 || !points)
        return;
    DrawBox box;
    DrawPointsBox(count, points, width, &box);
    // the work rectangle: one more pixel of real neighbours round the box
    int left = box.minX - 1 < 0 ? 0 : box.minX - 1, top = box.minY - 1 < 0 ? 0 : box.minY - 1;
    // The last valid column is width - 1: in a picture 100 wide, a box reaching 120 ends at 99. A
    // stroke wholly outside leaves right below left or bottom below top and ends here.
    int right = box.maxX + 1 > image->width - 1 ? image->width - 1 : box.maxX + 1;
    int bottom = box.maxY + 1 > image->height - 1 ? image->height - 1 : box.maxY + 1;
    if (right < left || bottom < top)
        return;
    int w = right - left + 1, h = bottom - top + 1;
    DibSection *work = TileImageToDibSection(image, left, top, w, h);
    // Each resource is only tried when the one before it succeeded, so testing moved alone tells
    // that all three exist. On failure the picture stays as it was.
    HDC dc = work ? CreateCompatibleDC(nullptr) : nullptr;
    POINT *moved = dc ? (POINT *)RasMalloc((int)((size_t)count * sizeof(POINT))) : nullptr;
    if (moved) {
        for (int i = 0; i < count; i++)
            moved[i].x = points[i].x - left, moved[i].y = points[i].y - top;
        HGDIOBJ old = SelectObject(dc, work->bitmap);
        DrawFilterStrokeDc(blur, dc, count, moved, width, pattern, lineEnd);
        // GDI may hold drawing calls back in a batch; they must be finished before the DIB's bits
        // are read directly below.
        GdiFlush();
        // The bitmap has to leave the DC before it is freed, as GDI does not delete a bitmap that
        // is still selected.
        SelectObject(dc, old);
        // only the box: the widened ring was read, never filtered
        int bl = box.minX < left ? left : box.minX, bt = box.minY < top ? top : box.minY;
        int br = box.maxX > right ? right : box.maxX, bb = box.maxY > bottom ? bottom : box.maxY;
        // The widened rectangle can touch the picture when the box itself does not: with maxX at
        // -1, right is 0 but br is -1, and nothing is written back.
        if (br >= bl && bb >= bt)
            TileImagePutDib(image, bl, bt, br - bl + 1, bb - bt + 1, &work->header, work->bits, bl - left, bt - top);
    }
    RasFree(moved);
    if (dc)
        DeleteDC(dc);
    DibFreeSection(work);
}

void DrawImageBlurStroke(TileImage *image, int count, const POINT *points, int width, int pattern, int lineEnd)
{
    DrawFilterStroke(1, image, count, points, width, pattern, lineEnd);
}

void DrawImageSharpStroke(TileImage *image, int count, const POINT *points, int width, int pattern, int lineEnd)
{
    DrawFilterStroke(0, image, count, points, width, pattern, lineEnd);
}

// ------------------------------------------------------------------ transparency plane

void DrawPlaneOval(Plane **slot, int frameWidth, int frameHeight, int x0, int y0, int x1, int y1, int width,
                   int fillType, int level, int mode)
{
    DrawBox box;
    // No pattern, brush or colour is asked for, since FrameDrawPlane draws in solid white; only
    // the outline or fill choice matters.
    FrameShape s = FrameCorners(KindOval, &x0, &y0, &x1, &y1, width, &box);
    s.fillType = fillType;
    FrameDrawPlane(slot, frameWidth, frameHeight, &s, box, level, mode);
}

void DrawPlaneRect(Plane **slot, int frameWidth, int frameHeight, int x0, int y0, int x1, int y1, int width,
                   int fillType, int level, int mode)
{
    DrawBox box;
    FrameShape s = FrameCorners(KindRect, &x0, &y0, &x1, &y1, width, &box);
    s.fillType = fillType;
    FrameDrawPlane(slot, frameWidth, frameHeight, &s, box, level, mode);
}

void DrawPlaneSegment(Plane **slot, int frameWidth, int frameHeight, int x0, int y0, int x1, int y1, int width,
                      int lineEnd, int level, int mode)
{
    POINT two[2] = {{x0, y0}, {x1, y1}};
    // A segment whose ends coincide goes on as one point, as in DrawImageSegment.
    DrawPlanePolyline(slot, frameWidth, frameHeight, x0 == x1 && y0 == y1 ? 1 : 2, two, width, lineEnd, level,
                      mode);
}

void DrawPlanePolyline(Plane **slot, int frameWidth, int frameHeight, int count, const POINT *points, int width,
                       int lineEnd, int level, int mode)
{
    DrawBox box;
    bool ok;
    FrameShape s = FramePoints(KindPolyline, count, points, width, &box, &ok);
    // Returning here also leaves an empty slot empty, because the plane is only made inside
    // FrameDrawPlane.
    if (!ok)
        return;
    s.lineEnd = lineEnd;
    FrameDrawPlane(slot, frameWidth, frameHeight, &s, box, level, mode);
    FrameRelease(&s);
}

void DrawPlanePolygon(Plane **slot, int frameWidth, int frameHeight, int count, const POINT *points, int width,
                      int fillType, int level, int mode)
{
    DrawBox box;
    bool ok;
    FrameShape s = FramePoints(KindPolygon, count, points, width, &box, &ok);
    if (!ok)
        return;
    s.fillType = fillType;
    FrameDrawPlane(slot, frameWidth, frameHeight, &s, box, level, mode);
    FrameRelease(&s);
}

void DrawPlaneOugi(Plane **slot, int frameWidth, int frameHeight, int count, const POINT *points, int width,
                   int fillType, int level, int mode)
{
    DrawBox box;
    bool ok;
    FrameShape s = FrameOugi(count, points, width, fillType, &box, &ok);
    if (!ok)
        return;
    FrameDrawPlane(slot, frameWidth, frameHeight, &s, box, level, mode);
    // Same ownership as in DrawImageOugi: first the outline, then the scratch copy.
    RasFree((void *)s.points);
    FrameRelease(&s);
}

// ------------------------------------------------------------------ softening

void DrawPlaneBlurStroke(Plane **slot, int frameWidth, int frameHeight, int count, const POINT *points, int width)
{
    if (!slot)
        return;
    // A plane filled with 255 throughout has nothing to soften, as every mean would be 255 again,
    // so the stroke is skipped.
    if (!*slot) {
        *slot = PlaneCreateFilled(frameWidth, frameHeight, 255);
        return;
    }
    DrawPlaneSoften(*slot, count, points, width);
}

void DrawPlaneSoften(Plane *plane, int count, const POINT *points, int width)
{
    if (!plane || count <= 0 || !points)
        return;
    DrawBox box;
    DrawPointsBox(count, points, width, &box);
    // No extra ring is added here, unlike in DrawFilterStroke: the means use only bytes within the
    // clamped box.
    int left = box.minX < 0 ? 0 : box.minX, top = box.minY < 0 ? 0 : box.minY;
    int right = box.maxX > plane->width - 1 ? plane->width - 1 : box.maxX;
    int bottom = box.maxY > plane->height - 1 ? plane->height - 1 : box.maxY;
    if (right < left || bottom < top)
        return;
    int w = right - left + 1, h = bottom - top + 1;
    // The means are read from this copy, so pixels already softened do not feed into their
    // neighbours.
    Plane *copy = PlaneCloneRect(plane, left, top, w, h);
    TileImage *stroke = copy ? TileImageCreate(24, w, h, 0, nullptr) : nullptr;
    POINT *moved = stroke ? (POINT *)RasMalloc((int)((size_t)count * sizeof(POINT))) : nullptr;
    if (moved) {
        // The stroke image serves as a mask: white ground, black stroke. Points are shifted so
        // that the box's corner is at its origin.
        TileImageFill(stroke, RGB(255, 255, 255), 0, 0, w, h);
        for (int i = 0; i < count; i++)
            moved[i].x = points[i].x - left, moved[i].y = points[i].y - top;
        DrawImagePolyline(stroke, nullptr, count, moved, width, 0, 1, RGB(0, 0, 0));
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                const BYTE *p = TileImagePixelPtr(stroke, x, y);
                // Any byte other than 0 means the pixel is outside the black stroke and its plane
                // byte is left alone.
                if (!p || p[0] || p[1] || p[2])
                    continue;
                // Neighbours outside the copy are skipped and not counted, so n is 9 inside the
                // box, 6 along an edge and 4 in a corner. The pixel itself is always in the copy,
                // so n is never 0.
                int sum = 0, n = 0;
                for (int j = y - 1; j <= y + 1; j++)
                    for (int i = x - 1; i <= x + 1; i++)
                        if (const BYTE *b = PlanePixelPtr(copy, i, j))
                            sum += *b, n++;
                // Adding 0.5 before the cast rounds to nearest: a 0 among eight bytes of 255 gives
                // 2040 / 9 = 226.67, stored as 227.
                int v = (int)((double)sum / n + 0.5);
                *PlanePixelPtr(plane, left + x, top + y) = (BYTE)(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    // Cleanup runs on every path from here, including those where one of the allocations failed
    // and the plane was left unchanged.
    RasFree(moved);
    TileImageFree(stroke);
    PlaneFree(copy);
}
