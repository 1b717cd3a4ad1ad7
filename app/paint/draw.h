/*
 * The drawing engine: geometry, stroke points, pens and dashes, curves and shapes,
 * brushes and patterns, seed fill, raster operations, rotation and warp, text, and
 * shapes put into a frame's image and planes. Pure drawing over TileImage and Plane
 * (tiles.h): no windows. One header per concern; this one gathers them.
 */
#ifndef SK_DRAW_H
#define SK_DRAW_H

#include "draw_geom.h"
#include "draw_stroke.h"
#include "draw_brush.h"
#include "draw_fill.h"
#include "draw_raster.h"
#include "draw_warp.h"
#include "draw_text.h"
#include "draw_frame.h"
#include "draw_filterpen.h"

#endif
