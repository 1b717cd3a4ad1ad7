/*
 * Strokes and shapes of the drawing engine.
 *
 * The stroke point list: one process-wide list of the points of the shape a tool is
 * drawing; tools and the edit view read its array directly (PenPointsData), valid until
 * the next call that can grow it. Boxes of point lists, corners and fans, and the margin
 * history adds around a drawn shape.
 *
 * Line primitives: dots, wide polylines with five dash patterns and two line ends, and
 * single segments, drawn with GDI into a DC (a tile piece's DIB section or a preview).
 * Curves (splines) and closed shapes (rectangles, ellipses, fans, polygons) reduce to
 * point lists drawn with those primitives and filled with the brushes of draw_brush.h.
 *
 * Codes: line end 0 square, 1 round; dash pattern 0 solid, 1 dash, 2 dot, 3 dash-dot,
 * 4 dash-dot-dot; fill type 0 outline, 1 fill with a 1-pixel outline, 2 fill only;
 * brush type 0 solid, 1 hatched, 2 picture. Colours are COLORREF 0x00BBGGRR.
 * Every primitive leaves the DC's selected objects as it found them.
 */
#ifndef SK_DRAW_STROKE_H
#define SK_DRAW_STROKE_H

#include <windows.h>
#include <stdint.h>
#include "tiles.h"
#include "draw_geom.h"

/* ------------------------------------------------------------------ records */

/* The stroke point list (one process-wide record). */
typedef struct PenPointList {
    POINT *points;    /* capacity entries (RasMalloc), owned by the list; null when capacity is 0 */
    int32_t count;    /* valid points, 0 when no shape is under way */
    int32_t capacity; /* 0 or 2048 times a power of two; never shrinks while the program runs */
} PenPointList;

/* An inclusive box. */
typedef struct DrawBox {
    int32_t minX; /* left column */
    int32_t minY; /* top row */
    int32_t maxX; /* right column, inclusive */
    int32_t maxY; /* bottom row, inclusive */
} DrawBox;

/* A growing point array (a dash piece, or a shape's outline): 64 entries first, doubling;
   a point equal to the last one is not appended. */
typedef struct DrawPointArray {
    POINT *points;    /* capacity entries (RasMalloc), owned by whoever holds the array */
    int32_t count;    /* valid points */
    int32_t capacity; /* entries allocated */
} DrawPointArray;

/* A growing real point array (curve points). */
typedef struct DrawRealArray {
    DrawRealPoint *points; /* capacity entries (RasMalloc), owned by the holder */
    int32_t count;         /* valid points */
    int32_t capacity;      /* entries allocated */
} DrawRealArray;

/* One step of a dash pattern. */
typedef struct DrawDashStep {
    int32_t drawn;  /* 1 drawn, 0 gap */
    int32_t length; /* base length in pixels (for widths 1 and 2) */
} DrawDashStep;

/* A dash pattern: at most six steps. */
typedef struct DrawDashPattern {
    int32_t steps;         /* steps used */
    DrawDashStep step[6];  /* in order from the start of the line */
} DrawDashPattern;

/* ------------------------------------------------------------------ stroke point list */

/* Start-up: empty list with room for 2048 points; 1, or 0 when memory is missing. */
int PenPointsInit(void);
/* Capacity 0 becomes 2048, any other doubles, keeping every stored entry; 1, or 0 (list unchanged). */
int PenPointsGrow(void);
/* Shutdown: frees the array. */
void PenPointsFree(void);
int PenPointsCount(void);
/* The first PenPointsCount() entries; valid until the next call that can grow the list. */
POINT *PenPointsData(void);
/* Appends a point (growing once when full); 1, or 0 when the growth failed (nothing stored). */
int PenPointsAdd(int x, int y);
void PenPointsDropLast(void);
void PenPointsClear(void);
/* Stores a point at an index, growing as needed; the count is left alone. A negative
   index does nothing and answers 1; 0 when a growth failed. */
int PenPointsSet(int index, int x, int y);

/* ------------------------------------------------------------------ boxes */

void DrawBoundsOfPoints(int count, const POINT *points, int *minX, int *minY, int *maxX, int *maxY);
void DrawBoundsOfPair(int x0, int y0, int x1, int y1, int *minX, int *minY, int *maxX, int *maxY);
/* The same box; the entry history redo uses for rectangle-like records. */
void DrawBoundsOfCorners(int x0, int y0, int x1, int y1, int *minX, int *minY, int *maxX, int *maxY);
/* Box of the fan shape of 1 to 3 points (centre, first radius point, arc end). */
void DrawBoundsOfOugi(int count, const POINT *points, int *minX, int *minY, int *maxX, int *maxY);
/* Grows the box by (|width| + 30) / 2 on every side: history's margin around a shape. */
void DrawGrowBounds(DrawBox *box, int width);

/* ------------------------------------------------------------------ pens and dashes */

/* The five dash patterns' base steps, indexed by pattern code. */
extern const DrawDashPattern DrawDashTable[5];

/* Appends a point unless it equals the last one; 1, or 0 when memory runs out. */
int DrawDashAddPoint(DrawPointArray *array, int x, int y);
/* Appends an empty piece to a piece array; 1, or 0 when memory runs out. */
int DrawDashAddPiece(DrawPointArray **pieces, int *capacity, int *count);
/* One emitted pattern step from p to q: a drawn step adds both ends (rounded) to the
   last piece, a gap starts a new piece when the last one holds a point. 1, or 0 on memory. */
int DrawDashEmit(int drawn, DrawRealPoint p, DrawRealPoint q, DrawPointArray **pieces, int *capacity,
                 int *count);
/* Cuts a polyline into its drawn pieces (pieces and their points: RasMalloc, free with
   DrawFreePieces, also after a failure). 1, or 0 when memory runs out. */
int DrawDashSplit(int count, const POINT *points, int width, int pattern, int *pieceCapacity, int *pieceCount,
                  DrawPointArray **pieces);
void DrawFreePieces(DrawPointArray *pieces, int count);
void DrawFreePointArray(DrawPointArray *array);

int DrawPointsHaveRepeats(int count, const POINT *points);
/* Removes consecutive equal points in place (the first of a run stays); the new count. */
int DrawPointsDropRepeats(int count, POINT *points);

/* The inclusive square of a pen dot of that width centred on (x, y); an even width puts
   the extra pixel right and below. */
void DrawDotBox(int x, int y, int width, DrawBox *box);
void DrawDot(HDC dc, int x, int y, int width, int pattern, int round, COLORREF colour);
void DrawSquareSegment(HDC dc, int x0, int y0, int x1, int y1, int width, int lineEnd, COLORREF colour);
void DrawPieces(HDC dc, int pieceCount, const DrawPointArray *pieces, int width, int pattern, int lineEnd,
                COLORREF colour);
/* The wide, dashed polyline; the caller's array is not changed. */
void DrawPolyline(HDC dc, int count, const POINT *points, int width, int pattern, int lineEnd, COLORREF colour);
void DrawSegment(HDC dc, int x0, int y0, int x1, int y1, int width, int pattern, int lineEnd, COLORREF colour);

/* ------------------------------------------------------------------ splines */

int DrawSplineAddPoint(DrawRealArray *array, DrawRealPoint point);
int DrawSplineAddPair(DrawRealArray *array, DrawRealPoint first, DrawRealPoint second);
void DrawFreeRealArray(DrawRealArray *array);
/* Where the normal to ab at a meets the line b-d, and its distance from a; 0 when parallel. */
int DrawSplineTangentPoint(DrawRealPoint a, DrawRealPoint b, DrawRealPoint d, DrawRealPoint *centre,
                           double *radius);
/* The control point of the half from a to m of the piece bent towards b: either asks for
   recursion (*recurse = 1, *control set) or appends a and m. 0 when memory runs out. */
int DrawSplineHalf(DrawRealPoint a, DrawRealPoint b, DrawRealPoint m, DrawRealArray *array, int depth,
                   DrawRealPoint *control, int *recurse);
/* Appends the points of the piece from a to c bent towards b; depth is shared by the
   whole curve. 0 when memory runs out. */
int DrawSplineSubdivide(DrawRealPoint a, DrawRealPoint b, DrawRealPoint c, DrawRealArray *array, int *depth);
/* The curve's points rounded to pixels, as DrawSpline draws them (out: RasMalloc array,
   caller frees with DrawFreePointArray), and where the straight tail starts. Fewer than
   three control points give no curve points. 1, or 0 when memory ran out (nothing out). */
int DrawSplineCurve(int count, const POINT *points, int straightTail, int wholeCurve, DrawPointArray *out,
                    POINT *tailStart);
void DrawSpline(HDC dc, int count, const POINT *points, int width, int pattern, int lineEnd, COLORREF colour,
                int straightTail, int wholeCurve);

/* ------------------------------------------------------------------ shapes */

/* Outline and/or brush fill of a closed point list. picture: 24-bit brush picture or null. */
void DrawPolygonShape(HDC dc, int count, const POINT *points, int width, int pattern, int fillType,
                      int brushType, int hatchKind, const BMIF *picture, COLORREF lineColour,
                      COLORREF fillColour);
void DrawRectangle(HDC dc, int x0, int y0, int x1, int y1, int width, int pattern, int fillType, int brushType,
                   int hatchKind, const BMIF *picture, COLORREF lineColour, COLORREF fillColour);
void DrawEllipse(HDC dc, int x0, int y0, int x1, int y1, int width, int pattern, int fillType, int brushType,
                 int hatchKind, const BMIF *picture, COLORREF lineColour, COLORREF fillColour);
/* Ellipse outline points (appended to the array, closed). 1, or 0 when memory ran out. */
int DrawEllipsePoints(int x0, int y0, int x1, int y1, DrawPointArray *array);
int DrawEllipseBoxPoints(int x0, int y0, int x1, int y1, DrawPointArray *array);
int DrawEllipseCentrePoints(DrawRealPoint centre, double a, double b, DrawPointArray *array);
/* The outline points of one quadrant's part from start to end degrees. */
int DrawEllipseQuadrant(DrawRealPoint centre, double a, double b, double start, double end,
                        DrawPointArray *array);
/* Circle arc from start counter-clockwise to end about the centre (closed when asked). */
int DrawArcPoints(POINT start, POINT end, POINT centre, int close, DrawPointArray *array);
/* The point at the radius from the centre towards the second point. */
void DrawPointAtRadius(POINT centre, POINT towards, double radius, POINT *out);
/* Fan class of 1..3 points (1 point, 2 segment, 3 arc; 0 for more than 3), its box and arc end. */
int DrawOugiGeometry(int count, const POINT *points, DrawBox *box, POINT *arcEnd);
/* The fan's outline points (out: RasMalloc array, caller frees with RasFree). 1, or 0. */
int DrawOugiPoints(int count, const POINT *points, int sector, int *outCount, POINT **outPoints);
void DrawOugi(HDC dc, int count, const POINT *points, int width, int pattern, int fillType, int brushType,
              int hatchKind, const BMIF *picture, COLORREF lineColour, COLORREF fillColour);

#endif
