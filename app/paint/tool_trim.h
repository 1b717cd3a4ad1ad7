/*
 * The trim tool and the distortion tool: what they offer beyond their handlers (which
 * services.h declares), and what they call of the previews, the attribute bar and the
 * selection tools under those parts' own names.
 *
 * Everything here lives inside sksub; nothing is exported.
 */
#ifndef SK_TOOL_TRIM_H
#define SK_TOOL_TRIM_H

#include <windows.h>
#include "../views/views.h"

/* ---- the trim tool (tool_trim.cpp) ---- */

/* Hit zone of the asking view's last mouse position against the fixed rectangle: 0..8
   handles, edges and inside (3 x row + column), 9 outside or no rectangle of this view's
   frame. */
int TrimHitTest(ViewRecord *view, int x, int y);
/* Crops the current view's frame to the rectangle: in place as one undo step (trimopt 0)
   or into a new document "untitled" with a view of its own (trimopt 1). */
void TrimExecute(int x, int y, int width, int height);

/* A copy of the tool's state, for the tests. */
typedef struct TrimStateInfo {
    int fixed;                 /* 1 while a rectangle is fixed */
    int x, y, width, height;   /* the rectangle, frame pixels */
    ViewRecord *owner;         /* view whose frame it belongs to, or null */
    int zone;                  /* zone of the last press */
} TrimStateInfo;
void TrimGetState(TrimStateInfo *out);

/* ---- the distortion tool (tool_distort.cpp) ---- */

/* The pictures the warped-picture preview draws at paint time: the warped pictures for
   the corners last shown, else the stamping-ready copies of the lifted region. The tool
   keeps them; null outs when nothing is lifted. */
void DistortionDisplayImages(int x, int y, int width, int height, TileImage **image, TileImage **mask,
                             Plane **alpha);
/* 1 when the quadrilateral (four corners in order) is convex: its two diagonals cross
   inside both segments. */
int DistortionIsConvex(const POINT corners[4]);

/* A copy of the tool's state, for the tests. */
typedef struct DistortionStateInfo {
    int mode;                  /* 13 rectangle region, 12 four clicked points */
    int lifted;                /* 1 while a region is lifted */
    int grabbed;               /* corner taken by the last press, 1..4, 0 none */
    POINT corners[4];          /* current corners, frame pixels */
    POINT startCorners[4];     /* corners at lifting */
    int x, y, width, height;   /* region rectangle */
    int warped;                /* 1 when warped pictures exist */
} DistortionStateInfo;
void DistortionGetState(DistortionStateInfo *out);
/* Tests: the Shift key as the tool reads it (null: the keyboard's). */
void DistortionSetShiftReader(int (*reader)(void));

/* ---- what the tools call of the other paint parts (by those parts' names; their least
   forms stand in least_preview.cpp, least_select.cpp and least_attr.cpp) ---- */

/* previews: the rubber rectangle (XOR, the current view's frame), the selection frame
   with its handles on a view, the warped-picture placement, the polygon outline */
void ToolPreviewRubberRect(int x0, int y0, int x1, int y1, int show);
void ToolPreviewShowSelFrame(ViewRecord *view, int x, int y, int width, int height, int show);
void ToolPreviewSetWarp(int document, int frame, int x, int y, int width, int height, int show);
void SelOutlinePolygon(const POINT *points, int count, int show);
/* attribute bar: position and size shown; the drawing colours */
void AttrShowPosSize(int x, int y, int width, int height);
COLORREF AttrGetBackColor(void);

#endif
