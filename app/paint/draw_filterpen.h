/*
 * The blur and sharpen pens and the airbrush spray: per-segment workers that change the
 * pixels under a pen's footprint on any device context whose selected bitmap is the
 * picture, and the random dots of the airbrush (painted by the caller).
 */
#ifndef SK_DRAW_FILTERPEN_H
#define SK_DRAW_FILTERPEN_H

#include <windows.h>
#include <stdint.h>

#include "tiles.h"
#include "draw_stroke.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Blur (blur nonzero) or sharpen the pixels under the stroke (width, pattern and line end
   as DrawPolyline takes them) on the DC; W and H come from the DC's bitmap (nothing
   without one). Each segment is filtered on its own, so segment joints are filtered twice. */
void DrawBlurStrokeDc(HDC dc, int count, const POINT *points, int width, int pattern, int lineEnd);
void DrawSharpStrokeDc(HDC dc, int count, const POINT *points, int width, int pattern, int lineEnd);
void DrawFilterStrokeDc(int blur, HDC dc, int count, const POINT *points, int width, int pattern, int lineEnd);
/* The footprint of the first point only (count ignored). */
void DrawBlurDot(HDC dc, int pictureWidth, int pictureHeight, int count, const POINT *points, int width,
                 int pattern, int lineEnd);
void DrawSharpDot(HDC dc, int pictureWidth, int pictureHeight, int count, const POINT *points, int width,
                  int pattern, int lineEnd);
/* One point: its footprint; more: every pair (i, i + 1) in order. */
void DrawFilterSegments(int blur, HDC dc, int pictureWidth, int pictureHeight, int count, const POINT *points,
                        int width, int pattern, int lineEnd);
/* One segment (1 or 2 points; more are cut to 2). */
void DrawFilterSegment(int blur, HDC dc, int pictureWidth, int pictureHeight, int count, const POINT *points,
                       int width, int pattern, int lineEnd);
/* The block white, then the stroke black (points moved by minus the block's position). */
void DrawStrokeMask(HDC dc, int blockWidth, int blockHeight, int count, const POINT *points, int width, int pattern,
                    int lineEnd, int blockX, int blockY);
/* A 24-bit block holding box (left, top, right, bottom inclusive) with a one-pixel margin:
   where the box touches an edge of the W x H picture, the margin there repeats the
   adjacent inner column or row (corners touching on both sides: the diagonal inner pixel). */
void DrawFilterEdgeFill(DibSection *block, const DrawBox *box, int pictureWidth, int pictureHeight);

/* The process-wide random generator of the spray: state x 214013 + 2531011, draws of
   (state >> 16) & 0x7FFF. */
void DrawRandomSeed(uint32_t seed);
int DrawRandom(void);

/* Airbrush dots of a stroke inside the W x H picture: *outDots a new array (32 entries
   first, doubling; caller frees with RasFree) of *outCount points. On lack of memory the
   dots found so far stay. 1 when the list could be started. */
int DrawSprayPoints(int pictureWidth, int pictureHeight, int count, const POINT *points, int width, int *outCount,
                    POINT **outDots);
/* Dots of one segment (1 or 2 points), appended to the list (capacity, count, dots). */
int DrawSpraySegment(int pictureWidth, int pictureHeight, int count, const POINT *points, int width, int *capacity,
                     int *outCount, POINT **dots);
/* Centres every (width + 1) / 2 + 1 pixels along the segment, the dots around each
   appended; the box is boxWidth x boxHeight from 0, 0. */
int DrawSprayCentres(int boxWidth, int boxHeight, int count, const POINT *points, int width, int *capacity,
                     int *outCount, POINT **dots);
/* The random dots around one centre, inside the box. 0 when memory ran out. */
int DrawSprayAround(int boxWidth, int boxHeight, int width, double centreX, double centreY, int *capacity,
                    int *outCount, POINT **dots);
/* DrawSprayPoints, each dot set to the colour with SetPixel (the generator not seeded). */
void DrawSprayDc(HDC dc, int pictureWidth, int pictureHeight, int count, const POINT *points, int width,
                 COLORREF colour);

#ifdef __cplusplus
}
#endif

#endif
