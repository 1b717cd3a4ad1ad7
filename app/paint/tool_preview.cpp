/*
 * The in-progress preview records and their setters. There is one record per kind for
 * the whole process: a second tool that sets a kind replaces the first one's preview.
 * Point kinds keep a private copy of their points; the setters free and replace it.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"
#include "draw.h"
#include "tool_preview.h"

#include <math.h>
#include <string.h>

// Stores what an unfinished shape looks like so that the renderers can draw it over a view later.
// Each setter fetches its record through Rec, then either turns it off or lets On store the target
// and points before the remaining fields are filled in; lines, boxes and placements share one
// helper each. The document and frame indices decide whether a record counts, so the other fields
// may hold old values while they are -1. Setters change only the record, while the show functions
// near the end also invalidate the image area it covers. The table is shared and has no lock.
static ToolPreviewRecord g_preview[ToolPreviewKindCount] = {};
static int g_previewReady; // the records were set to "off" once

// Hands out the live record and prepares the table on first use. The zeroed table would otherwise
// read as previews that are on for document 0, frame 0, which is a real target. The kind is not
// range-checked here: callers pass an enumerator, or come through ToolPreviewGet, which checks it.
static ToolPreviewRecord *Rec(int kind)
{
    if (!g_previewReady) {
        for (int i = 0; i < ToolPreviewKindCount; i++)
            g_preview[i].document = g_preview[i].frame = -1;
        g_previewReady = 1;
    }
    return &g_preview[kind];
}

// The pointer leads into the static table, so it stays valid but its contents change with the next
// setter. Copy the fields first if they are needed after turning the kind off, as DotOff does in
// the pen tools.
const ToolPreviewRecord *ToolPreviewGet(int kind)
{
    if (kind < 0 || kind >= ToolPreviewKindCount)
        return nullptr;
    return Rec(kind);
}

int ToolPreviewActive(int kind, int document, int frame)
{
    const ToolPreviewRecord *r = ToolPreviewGet(kind);
    // The tests against 0 keep a query for document -1, frame -1 from matching a record that is
    // off.
    return r && r->document >= 0 && r->frame >= 0 && r->document == document && r->frame == frame;
}

// Turns a kind off; point kinds free their copy.
static void Off(ToolPreviewRecord *r)
{
    if (r->points)
        RasFree(r->points);
    // Clearing the pointer lets Off run twice in a row without freeing the same block again.
    r->points = nullptr;
    r->count = 0;
    r->document = r->frame = -1;
}

// Turns a kind on with a copy of the points (the last `keep` of them when keep > 0);
// extra room for `spare` points more. Without memory the kind stays on with no points.
static void On(ToolPreviewRecord *r, int document, int frame, const POINT *points, int count, int keep, int spare)
{
    // The old copy goes before the new points are read, so the caller must not pass the record's
    // own points back in.
    if (r->points)
        RasFree(r->points);
    r->points = nullptr;
    r->count = 0;
    // The target is set before the early returns below, because the dot, box and placement kinds
    // pass no points and still have to be turned on.
    r->document = document;
    r->frame = frame;
    if (!points || count <= 0)
        return;
    // With 5 points and keep 2 the pointer moves on by 3, and points 3 and 4 are copied. A list no
    // longer than keep is copied whole.
    if (keep > 0 && count > keep) {
        points += count - keep;
        count = keep;
    }
    // Keeps the byte size within an int: at most 134217727 points of 8 bytes make 1073741816
    // bytes. Subtracting spare on the right avoids overflowing count + spare in the test itself.
    if (count > 0x7FFFFFF - spare)
        return;
    POINT *copy = (POINT *)RasMalloc((count + spare) * (int)sizeof(POINT));
    if (!copy)
        return;
    memcpy(copy, points, (size_t)count * sizeof(POINT));
    r->points = copy;
    // The spare room is not counted; a setter that fills it must raise count itself.
    r->count = count;
}

// Fills the style fields of the filled shapes. The picture is kept as a bare pointer, so it has to
// outlive the preview.
static void Attributes(ToolPreviewRecord *r, int width, int pattern, int fillType, int brushType, int hatch,
                       const BMIF *picture, COLORREF lineColour, COLORREF fillColour, int xorFlag)
{
    r->width = width;
    r->pattern = pattern;
    r->fillType = fillType;
    r->brushType = brushType;
    r->hatch = hatch;
    r->picture = picture;
    r->colour = lineColour;
    r->fillColour = fillColour;
    r->xorFlag = xorFlag;
}

void ToolPreviewSetDot(int document, int frame, int x, int y, int width, int round, COLORREF colour, int show)
{
    ToolPreviewRecord *r = Rec(ToolPreviewDot);
    // Turning off ignores the document and frame given and ends the preview for whichever target
    // holds it. The other setters do the same.
    if (!show) {
        Off(r);
        return;
    }
    On(r, document, frame, nullptr, 0, 0, 0);
    r->x0 = x, r->y0 = y;
    r->width = width;
    r->lineEnd = round;
    r->colour = colour;
}

// Common path of the point kinds that have a line style but no fill. A keep of 0 stores the whole
// list, and 2 stores only the newest segment.
static void SetLine(int kind, int document, int frame, const POINT *points, int count, int keep, int width,
                    int pattern, int lineEnd, COLORREF colour, int accumulate, int show)
{
    ToolPreviewRecord *r = Rec(kind);
    if (!show) {
        Off(r);
        return;
    }
    On(r, document, frame, points, count, keep, 0);
    r->width = width;
    r->pattern = pattern;
    r->lineEnd = lineEnd;
    r->colour = colour;
    // Written on every call because plain polylines and stroke tails share one record: a 1 left
    // over from a pen stroke would make a later line preview write into the render cache.
    r->accumulate = accumulate;
}

void ToolPreviewSetPolyline(int document, int frame, const POINT *points, int count, int width, int pattern,
                            int lineEnd, COLORREF colour, int show)
{
    SetLine(ToolPreviewPolyline, document, frame, points, count, 0, width, pattern, lineEnd, colour, 0, show);
}

// Uses the polyline record with accumulate 1: only the last two points are held, so the earlier
// pieces have to survive in the render cache. The caller must therefore have each piece painted
// before setting the next, which the pen tools do with ToolPaintNow.
void ToolPreviewSetStrokeTail(int document, int frame, const POINT *points, int count, int width, int pattern,
                              int lineEnd, COLORREF colour, int show)
{
    SetLine(ToolPreviewPolyline, document, frame, points, count, 2, width, pattern, lineEnd, colour, 1, show);
}

// A blur stroke carries no colour, so 0 is stored in its place.
void ToolPreviewSetBlurTail(int document, int frame, const POINT *points, int count, int width, int pattern,
                            int lineEnd, int show)
{
    SetLine(ToolPreviewBlur, document, frame, points, count, 2, width, pattern, lineEnd, 0, 0, show);
}

void ToolPreviewSetSharpTail(int document, int frame, const POINT *points, int count, int width, int pattern,
                             int lineEnd, int show)
{
    SetLine(ToolPreviewSharp, document, frame, points, count, 2, width, pattern, lineEnd, 0, 0, show);
}

// The spray has no dash pattern or line end to choose, so pattern 0 and the round end are fixed.
// The first click gives a single point, which is stored as it is.
void ToolPreviewSetSprayTail(int document, int frame, const POINT *points, int count, int width, COLORREF colour,
                             int show)
{
    SetLine(ToolPreviewSpray, document, frame, points, count, 2, width, 0, 1, colour, 0, show);
}

// Here count comes before points, the reverse of the line and tail setters.
void ToolPreviewSetSpline(int document, int frame, int count, const POINT *points, int width, int pattern,
                          int lineEnd, COLORREF colour, int endFlag, int wholeCurve, int show)
{
    (void)wholeCurve; // the preview always shows the whole curve
    SetLine(ToolPreviewSpline, document, frame, points, count, 0, width, pattern, lineEnd, colour, 0, show);
    ToolPreviewRecord *r = Rec(ToolPreviewSpline);
    r->endFlag = endFlag;
    r->wholeCurve = 1;
}

// The points are stored as given, without the closing point that the polygon setter adds, and the
// outline is never inverting.
void ToolPreviewSetOugi(int document, int frame, int count, const POINT *points, int width, int pattern,
                        int fillType, int brushType, int hatch, const BMIF *picture, COLORREF lineColour,
                        COLORREF fillColour, int show)
{
    ToolPreviewRecord *r = Rec(ToolPreviewOugi);
    if (!show) {
        Off(r);
        return;
    }
    On(r, document, frame, points, count, 0, 0);
    Attributes(r, width, pattern, fillType, brushType, hatch, picture, lineColour, fillColour, 0);
}

void ToolPreviewSetPolygon(int document, int frame, int count, const POINT *points, int width, int pattern,
                           int fillType, int brushType, int hatch, const BMIF *picture, COLORREF lineColour,
                           COLORREF fillColour, int xorFlag, int show)
{
    ToolPreviewRecord *r = Rec(ToolPreviewPolygon);
    if (!show) {
        Off(r);
        return;
    }
    // The one spare place is for the closing point below. If the copy could not be made, points is
    // null and the closing is skipped.
    On(r, document, frame, points, count, 0, 1);
    // three or more points whose ends differ are closed
    if (r->points && r->count >= 3 &&
        (r->points[0].x != r->points[r->count - 1].x || r->points[0].y != r->points[r->count - 1].y)) {
        // For example (0,0), (10,0), (10,10) becomes four points ending in (0,0). A list that
        // already ends where it starts is left alone, and two points remain a plain line.
        r->points[r->count] = r->points[0];
        r->count++;
    }
    Attributes(r, width, pattern, fillType, brushType, hatch, picture, lineColour, fillColour, xorFlag);
}

static void SetBox(int kind, int document, int frame, int x0, int y0, int x1, int y1, int width, int pattern,
                   int fillType, int brushType, int hatch, const BMIF *picture, COLORREF lineColour,
                   COLORREF fillColour, int xorFlag, int show)
{
    ToolPreviewRecord *r = Rec(kind);
    if (!show) {
        Off(r);
        return;
    }
    On(r, document, frame, nullptr, 0, 0, 0);
    // A drag may run in either direction, so each axis is sorted on its own: corners (30,5) and
    // (10,20) are stored as (10,5) and (30,20).
    r->x0 = x0 < x1 ? x0 : x1;
    r->x1 = x0 < x1 ? x1 : x0;
    r->y0 = y0 < y1 ? y0 : y1;
    r->y1 = y0 < y1 ? y1 : y0;
    Attributes(r, width, pattern, fillType, brushType, hatch, picture, lineColour, fillColour, xorFlag);
}

void ToolPreviewSetOval(int document, int frame, int x0, int y0, int x1, int y1, int width, int pattern,
                        int fillType, int brushType, int hatch, const BMIF *picture, COLORREF lineColour,
                        COLORREF fillColour, int xorFlag, int show)
{
    SetBox(ToolPreviewOval, document, frame, x0, y0, x1, y1, width, pattern, fillType, brushType, hatch, picture,
           lineColour, fillColour, xorFlag, show);
}

void ToolPreviewSetRect(int document, int frame, int x0, int y0, int x1, int y1, int width, int pattern,
                        int fillType, int brushType, int hatch, const BMIF *picture, COLORREF lineColour,
                        COLORREF fillColour, int xorFlag, int show)
{
    SetBox(ToolPreviewRect, document, frame, x0, y0, x1, y1, width, pattern, fillType, brushType, hatch, picture,
           lineColour, fillColour, xorFlag, show);
    ToolPreviewRecord *r = Rec(ToolPreviewRect);
    // This has to follow SetBox, which has sorted the corners: the growth then falls on the right
    // and bottom whatever the drag direction. An outline from 10 to 30 is stored as 10 to 31, and
    // each call starts again from fresh corners, so it does not add up.
    if (show && xorFlag) {
        // an inverting outline runs round the last pixel, not through it
        r->x1++;
        r->y1++;
    }
}

// Only the pointers to the text and the face name are stored, so both buffers must stay alive
// while the kind is on.
void ToolPreviewSetText(int document, int frame, int x, int y, const char *text, int width, int height, int weight,
                        int italic, int angle, const char *face, int copyType, COLORREF textColour,
                        COLORREF secondColour, int style, int shadowX, int shadowY, int show)
{
    ToolPreviewRecord *r = Rec(ToolPreviewText);
    if (!show) {
        Off(r);
        // Drops the reference to the caller's buffer, which Off does not touch.
        r->text = nullptr;
        return;
    }
    On(r, document, frame, nullptr, 0, 0, 0);
    r->x0 = x, r->y0 = y;
    r->text = text;
    r->charWidth = width, r->charHeight = height, r->weight = weight;
    // Reduced to 0 or 1 before the cast, since a nonzero value such as 256 would become 0 in eight
    // bits.
    r->italic = (uint8_t)(italic != 0);
    r->angle = angle;
    r->face = face;
    r->copyType = copyType;
    r->colour = textColour;
    r->fillColour = secondColour;
    r->style = style;
    r->shadowX = shadowX, r->shadowY = shadowY;
}

// Unlike a box, a placement keeps its width and height in x1 and y1, not a second corner, and
// nothing is sorted.
static void SetPlace(int kind, int document, int frame, int x, int y, int width, int height, int show)
{
    ToolPreviewRecord *r = Rec(kind);
    if (!show) {
        Off(r);
        return;
    }
    On(r, document, frame, nullptr, 0, 0, 0);
    r->x0 = x, r->y0 = y, r->x1 = width, r->y1 = height;
}

void ToolPreviewSetFloat(int document, int frame, int x, int y, int width, int height, int show)
{
    SetPlace(ToolPreviewFloat, document, frame, x, y, width, height, show);
}
void ToolPreviewSetWarp(int document, int frame, int x, int y, int width, int height, int show)
{
    SetPlace(ToolPreviewWarp, document, frame, x, y, width, height, show);
}
void ToolPreviewSetFloatRotated(int document, int frame, int x, int y, int width, int height, int show)
{
    SetPlace(ToolPreviewFloatRotated, document, frame, x, y, width, height, show);
}
void ToolPreviewSetFloatGradat(int document, int frame, int x, int y, int width, int height, int show)
{
    SetPlace(ToolPreviewFloatGradat, document, frame, x, y, width, height, show);
}
void ToolPreviewSetSelFrame(int document, int frame, int x, int y, int width, int height, int show)
{
    SetPlace(ToolPreviewSelFrame, document, frame, x, y, width, height, show);
}

void ToolPreviewSetRotRect(int document, int frame, int x, int y, int width, int height, const POINT *pivot,
                           double angle, int show)
{
    SetPlace(ToolPreviewRotRect, document, frame, x, y, width, height, show);
    ToolPreviewRecord *r = Rec(ToolPreviewRotRect);
    if (show) {
        // The pivot is copied by value, so the caller's POINT may be temporary. Without one, the
        // rectangle turns about its top-left corner.
        r->pivot = pivot ? *pivot : POINT{x, y};
        r->rotAngle = angle;
    }
}

// ---- show functions ----

// `pixels` view pixels of the view in image pixels, at least 1.
static int Margin(const ViewRecord *view, int pixels)
{
    // The margin is given in view pixels so that it covers the same width on screen at different
    // zooms. A result below 1 is raised so the area still reaches past the shape's edge.
    int m = view ? ViewToImage(view, pixels) : 1;
    return m < 1 ? 1 : m;
}

// The invalidated area comes from the arguments and the current view, not from the stored record,
// so a call with show 0 must repeat the corners last shown. It uses the rectangle record and so
// replaces a rectangle tool's preview.
void ToolPreviewRubberRect(int x0, int y0, int x1, int y1, int show)
{
    ViewRecord *v = ViewCurrent();
    int document = v ? v->document : 0, frame = v ? v->frame : 0;
    // A one-pixel, solid, unfilled white outline drawn inverting.
    ToolPreviewSetRect(document, frame, x0, y0, x1, y1, 1, 0, 0, 0, 0, nullptr, 0xFFFFFF, 0xFFFFFF, 1, show);
    int m = Margin(v, 3);
    int l = x0 < x1 ? x0 : x1, r = x0 < x1 ? x1 : x0, t = y0 < y1 ? y0 : y1, b = y0 < y1 ? y1 : y0;
    // The extra 1 covers the pixel that ToolPreviewSetRect adds to an inverting outline. With x
    // from 10 to 30 and a margin of 3, the area runs from 7 to 34.
    ViewInvalidateImageRect(document, frame, frame, l - m, t - m, r + m + 1, b + m + 1);
}

int ToolPreviewRubberShown(void)
{
    const ToolPreviewRecord *r = ToolPreviewGet(ToolPreviewRect);
    // The index is tested first because turning the kind off leaves xorFlag as it was. An ordinary
    // rectangle preview does not count as a rubber band.
    return r->document >= 0 && r->xorFlag;
}

void ToolPreviewShowSelFrame(ViewRecord *view, int x, int y, int width, int height, int show)
{
    // This applies to hiding as well: a negative size or a null view leaves the record unchanged.
    if (width < 0 || height < 0 || !view)
        return;
    ToolPreviewSetSelFrame(view->document, view->frame, x, y, width, height, show);
    int m = Margin(view, 6);
    ViewInvalidateImageRect(view->document, view->frame, view->frame, x - m, y - m, x + width + m, y + height + m);
}

// The rectangle x, y to x + width, y + height turned by the angle about the pivot.
void ToolPreviewRotatedCorners(int x, int y, int width, int height, const POINT *pivot, double angle, POINT out[5])
{
    // The pivot is read without a test, so it must not be null. The corners go round from the
    // top-left through the top-right, which lets the result be drawn as an outline.
    DrawRealPoint c = {(double)pivot->x, (double)pivot->y};
    DrawRealPoint in[4] = {{(double)x, (double)y},
                           {(double)(x + width), (double)y},
                           {(double)(x + width), (double)(y + height)},
                           {(double)x, (double)(y + height)}};
    for (int i = 0; i < 4; i++) {
        DrawRealPoint p;
        DrawRotatePoint(c, angle, in[i], &p);
        // Rounds to the nearest pixel on both sides of zero: -2.7 gives -3, where a bare cast
        // would give -2.
        out[i].x = (LONG)floor(p.x + 0.5);
        out[i].y = (LONG)floor(p.y + 0.5);
    }
    // Repeats the first corner so that the five points form a closed outline.
    out[4] = out[0];
}

void ToolPreviewShowRotRect(ViewRecord *view, int x, int y, int width, int height, const POINT *pivot, double angle,
                            int show)
{
    if (!view)
        return;
    // The missing pivot is settled here because ToolPreviewRotatedCorners needs a real one, and
    // the record and the invalidated area must agree on it.
    POINT at = pivot ? *pivot : POINT{x, y};
    ToolPreviewSetRotRect(view->document, view->frame, x, y, width, height, &at, angle, show);
    POINT c[5];
    ToolPreviewRotatedCorners(x, y, width, height, &at, angle, c);
    int l, t, r, b;
    // Four points are enough, as the fifth repeats the first.
    DrawBoundsOfPoints(4, c, &l, &t, &r, &b);
    int m = Margin(view, 3);
    ViewInvalidateImageRect(view->document, view->frame, view->frame, l - m, t - m, r + m + 1, b + m + 1);
}

void ToolPreviewClearAll(void)
{
    // (the blocks are forgotten, not freed: the view area clears at creation, when a
    // stale block may belong to nobody any more)
    for (int i = 0; i < ToolPreviewKindCount; i++) {
        // The fields are reset by hand because Off would free the points. Nothing is invalidated,
        // so pixels already on screen stay until the next paint.
        ToolPreviewRecord *r = Rec(i);
        r->points = nullptr;
        r->count = 0;
        r->document = r->frame = -1;
    }
}
