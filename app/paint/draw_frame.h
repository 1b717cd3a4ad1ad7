/*
 * Shapes into a frame: the entry points through which the paint tools, the transparency
 * tools, the previews and history redo draw into a frame's TileImage and its
 * transparency Plane. Each works out the box the shape can touch and draws the shape
 * with the GDI primitives of draw_stroke.h and draw_text.h through the per-tile drawing
 * of tiles.h (TileImageDrawGdi, PlaneDrawGdi), so nothing outside the picture is read
 * or written. A colour entry point given a plane draws the shape a second time in white
 * into it: every pixel the shape covers becomes opaque (255). With a hatched brush the
 * whole filled area is covered; with a picture brush, the pattern pixels nearer white
 * than black.
 *
 * The entry points return nothing: the callers record history and repaint the views
 * over the shape's box (DrawShapeBox, DrawPointBox, DrawPointsBox; fans: DrawOugiBox;
 * text: DrawTextBox) as the rectangle (left, top, right - left + 2, bottom - top + 2).
 *
 * Plane entry points take the slot where the frame keeps its plane: an empty slot first
 * gets a plane of the frame's size filled with 255. The shape is drawn white with a solid
 * brush, and every byte it covers gets the value: the level with mode 0 (set), 255 -
 * level with mode 1 (add, up to 255) and mode 2 (subtract, down to 0).
 *
 * Codes as in draw_stroke.h. Points are not changed (the passes draw moved copies).
 */
#ifndef SK_DRAW_FRAME_H
#define SK_DRAW_FRAME_H

#include <windows.h>
#include "tiles.h"
#include "draw_stroke.h"

/* ------------------------------------------------------------------ boxes */

/* Orders the corners in place (x0 <= x1, y0 <= y1) and gives their box grown by
   (3 x width + 3) / 4. */
void DrawShapeBox(int *x0, int *y0, int *x1, int *y1, int width, DrawBox *box);
/* A point's box grown by (3 x width + 3) / 4. */
void DrawPointBox(int x, int y, int width, DrawBox *box);
/* The box of a point list (count >= 1) grown by (3 x width + 3) / 4. */
void DrawPointsBox(int count, const POINT *points, int width, DrawBox *box);
/* The fan's box (DrawBoundsOfOugi) grown by (3 x width + 3) / 4 + 30. */
void DrawOugiBox(int count, const POINT *points, int width, DrawBox *box);
/* The box a text covers drawn at (x, y), measured on the screen: its corner and its
   size plus 2, as the inclusive box. */
void DrawTextBox(int x, int y, const char *text, double xScale, double yScale, int fontWidth, int fontHeight,
                 int weight, int italic, int angle, const char *face, int style, int dx, int dy, DrawBox *box);

/* ------------------------------------------------------------------ colour image (and its plane) */

void DrawImageOval(TileImage *image, Plane *plane, int x0, int y0, int x1, int y1, int width, int pattern,
                   int fillType, int brushType, int hatchKind, const BMIF *picture, COLORREF lineColour,
                   COLORREF fillColour);
void DrawImageRect(TileImage *image, Plane *plane, int x0, int y0, int x1, int y1, int width, int pattern,
                   int fillType, int brushType, int hatchKind, const BMIF *picture, COLORREF lineColour,
                   COLORREF fillColour);
/* A pen dot; lineEnd 1 is round. */
void DrawImageDot(TileImage *image, Plane *plane, int x, int y, int width, int pattern, int lineEnd,
                  COLORREF colour);
void DrawImageSegment(TileImage *image, Plane *plane, int x0, int y0, int x1, int y1, int width, int pattern,
                      int lineEnd, COLORREF colour);
void DrawImagePolyline(TileImage *image, Plane *plane, int count, const POINT *points, int width, int pattern,
                       int lineEnd, COLORREF colour);
void DrawImagePolygon(TileImage *image, Plane *plane, int count, const POINT *points, int width, int pattern,
                      int fillType, int brushType, int hatchKind, const BMIF *picture, COLORREF lineColour,
                      COLORREF fillColour);
/* The fan of 1 to 3 points (centre, first radius point, arc end); a fill type other than
   0 closes it as a sector. */
void DrawImageOugi(TileImage *image, Plane *plane, int count, const POINT *points, int width, int pattern,
                   int fillType, int brushType, int hatchKind, const BMIF *picture, COLORREF lineColour,
                   COLORREF fillColour);
void DrawImageSpline(TileImage *image, Plane *plane, int count, const POINT *points, int width, int pattern,
                     int lineEnd, COLORREF colour, int straightTail, int wholeCurve);
/* TextDraw (draw_text.h) into the picture; opaque: the copy type (1 copies the
   background rectangle too). */
void DrawImageText(TileImage *image, Plane *plane, int x, int y, const char *text, double xScale, double yScale,
                   int fontWidth, int fontHeight, int weight, int italic, int angle, const char *face, int opaque,
                   COLORREF textColour, COLORREF secondColour, int style, int dx, int dy);

/* ------------------------------------------------------------------ pixels */

/* The airbrush: the generator seeded with 1 and (x + y of the first point) & 255 draws
   discarded, so the same stroke always sprays the same dots (redo relies on it); each dot
   inside the picture takes the colour and, with a plane, becomes opaque (255) there.
   The dots lie in DrawPointsBox of the stroke. */
void DrawImageSpray(TileImage *image, Plane *plane, int count, const POINT *points, int width, COLORREF colour);
/* The blur (blur nonzero) or sharp pen along the stroke (draw_filterpen.h) on the picture
   around it: the stroke's DrawPointsBox widened by one pixel (clamped to the picture) is
   lent to the pen as a DIB section, so the filter sees the real neighbours inside the
   picture and the repeated edge only at the picture's own edges; only the box is written
   back. The plane is not touched. */
void DrawFilterStroke(int blur, TileImage *image, int count, const POINT *points, int width, int pattern,
                      int lineEnd);
void DrawImageBlurStroke(TileImage *image, int count, const POINT *points, int width, int pattern, int lineEnd);
void DrawImageSharpStroke(TileImage *image, int count, const POINT *points, int width, int pattern, int lineEnd);

/* ------------------------------------------------------------------ transparency plane */

void DrawPlaneOval(Plane **slot, int frameWidth, int frameHeight, int x0, int y0, int x1, int y1, int width,
                   int fillType, int level, int mode);
void DrawPlaneRect(Plane **slot, int frameWidth, int frameHeight, int x0, int y0, int x1, int y1, int width,
                   int fillType, int level, int mode);
void DrawPlaneSegment(Plane **slot, int frameWidth, int frameHeight, int x0, int y0, int x1, int y1, int width,
                      int lineEnd, int level, int mode);
void DrawPlanePolyline(Plane **slot, int frameWidth, int frameHeight, int count, const POINT *points, int width,
                       int lineEnd, int level, int mode);
void DrawPlanePolygon(Plane **slot, int frameWidth, int frameHeight, int count, const POINT *points, int width,
                      int fillType, int level, int mode);
void DrawPlaneOugi(Plane **slot, int frameWidth, int frameHeight, int count, const POINT *points, int width,
                   int fillType, int level, int mode);

/* Softening stroke of the plane: an empty slot gets a new plane filled with 255 and
   nothing else happens; otherwise DrawPlaneSoften. */
void DrawPlaneBlurStroke(Plane **slot, int frameWidth, int frameHeight, int count, const POINT *points,
                         int width);
/* Every plane byte under the stroke (a round-ended polyline of the width) becomes the
   rounded mean of itself and its eight neighbours inside the stroke's box (clamped to the
   plane), as they were before. */
void DrawPlaneSoften(Plane *plane, int count, const POINT *points, int width);

#endif
