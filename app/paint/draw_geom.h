/*
 * Geometry of the drawing engine: angles in degrees, counter-clockwise on the screen
 * (y grows downwards, so "up" is a positive angle), with sine and cosine exact at every
 * multiple of 90 so that quarter turns and axis-parallel shapes come out exact; rotation
 * of a point about a centre and the intersection of two lines.
 */
#ifndef SK_DRAW_GEOM_H
#define SK_DRAW_GEOM_H

#include <windows.h>
#include "tiles.h"

/* A real point. */
typedef struct DrawRealPoint {
    double x; /* pixels, right positive */
    double y; /* pixels, down positive */
} DrawRealPoint;

/* Pi as the engine uses it everywhere: atan2(0, -100). */
double DrawPi(void);
/* Cosine and sine of an angle in degrees; exact 1, 0, -1 at multiples of 90. */
double DrawCosDeg(double degrees);
double DrawSinDeg(double degrees);

/* The point turned by angle degrees (counter-clockwise on the screen) about the centre. */
void DrawRotatePoint(DrawRealPoint centre, double angle, DrawRealPoint point, DrawRealPoint *out);
/* Direction of p0 -> p1 in degrees, 0 <= a < 360; a zero vector is 0. */
double DrawVectorAngle(POINT p0, POINT p1);
double DrawVectorAngleReal(DrawRealPoint p0, DrawRealPoint p1);
/* Intersection of the line through a along da with the line through b along db:
   1 and the point, or 0 (out untouched) for parallel lines. */
int DrawLineIntersect(DrawRealPoint a, DrawRealPoint da, DrawRealPoint b, DrawRealPoint db, DrawRealPoint *out);

#endif
