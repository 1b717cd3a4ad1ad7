/*
 * In-progress shape previews: one process-wide record per preview kind that a mouse tool
 * sets while its gesture is under way, and the renderers that draw every active record
 * over a view's back buffer when the view paints (tool_render.cpp). A record never draws
 * by itself: its setter's caller invalidates the area afterwards (the show functions
 * invalidate their own).
 *
 * The paint tools that set them (line, shapes, spline, pens) share a few helpers here:
 * the colour source, the view a handler works in, and the invalidation margins.
 */
#ifndef SK_TOOL_PREVIEW_H
#define SK_TOOL_PREVIEW_H

#include <windows.h>
#include <stdint.h>
#include "pixhub.h"
#include "../views/views.h"

/* ---- the preview kinds ---- */
enum ToolPreviewKind {
    ToolPreviewDot,
    ToolPreviewPolyline,
    ToolPreviewSpline,
    ToolPreviewOugi,
    ToolPreviewPolygon,
    ToolPreviewOval,
    ToolPreviewRect,
    ToolPreviewText,
    ToolPreviewBlur,
    ToolPreviewSharp,
    ToolPreviewSpray,
    ToolPreviewFloat,
    ToolPreviewWarp,
    ToolPreviewFloatRotated,
    ToolPreviewFloatGradat,
    ToolPreviewSelFrame,
    ToolPreviewRotRect,
    ToolPreviewKindCount
};

/* One preview record. Every kind uses the two indices and the fields its setter names;
   the others stay 0. Not shared across libraries. */
typedef struct ToolPreviewRecord {
    int32_t document;      /* document index, -1 when the kind is off */
    int32_t frame;         /* frame index, -1 when the kind is off */
    POINT *points;         /* point kinds: own copy (RasMalloc), null when none */
    int32_t count;         /* points held in points */
    int32_t x0, y0;        /* dot centre, text origin, box's top-left, placement x, y */
    int32_t x1, y1;        /* box's bottom-right (normalised); placement width, height */
    int32_t width;         /* pen width */
    int32_t pattern;       /* dash pattern 0..4 */
    int32_t lineEnd;       /* line end 0 square, 1 round (dot: the round flag) */
    int32_t fillType;      /* 0 outline, 1 fill with outline, 2 fill only */
    int32_t brushType;     /* 0 solid, 1 hatched, 2 picture */
    int32_t hatch;         /* hatch kind 0..5 */
    const BMIF *picture;   /* brush picture, not owned; null when none */
    COLORREF colour;       /* line (or only) colour; the text colour */
    COLORREF fillColour;   /* fill colour; the text's second colour */
    int32_t xorFlag;       /* 1: outline drawn inverting */
    int32_t accumulate;    /* polyline: 1 writes the painted piece into the render cache */
    int32_t endFlag;       /* spline: 1 stops halfway between the last two points */
    int32_t wholeCurve;    /* spline: always 1 */
    const char *text;      /* text: the text tool's own buffer, not copied */
    int32_t charWidth, charHeight, weight; /* text: font size and weight */
    uint8_t italic;        /* text: italic flag */
    int32_t angle;         /* text: 1/10 degree */
    const char *face;      /* text: face name, not copied */
    int32_t copyType;      /* text: 0 transparent background, 1 copy all */
    int32_t style;         /* text: 0 plain, 1 shadow, 2 extrusion */
    int32_t shadowX, shadowY; /* text: shadow offset */
    POINT pivot;           /* rotated rectangle: pivot point */
    double rotAngle;       /* rotated rectangle: degrees */
} ToolPreviewRecord;

/* The record of a kind (tests and the renderers read it); null outside the kinds. */
const ToolPreviewRecord *ToolPreviewGet(int kind);
/* 1 when the kind is on for that document and frame. */
int ToolPreviewActive(int kind, int document, int frame);

/* ---- setters: the last argument 1 stores and turns the kind on, 0 turns it off ---- */
void ToolPreviewSetDot(int document, int frame, int x, int y, int width, int round, COLORREF colour, int show);
void ToolPreviewSetPolyline(int document, int frame, const POINT *points, int count, int width, int pattern,
                            int lineEnd, COLORREF colour, int show);
void ToolPreviewSetStrokeTail(int document, int frame, const POINT *points, int count, int width, int pattern,
                              int lineEnd, COLORREF colour, int show);
void ToolPreviewSetSpline(int document, int frame, int count, const POINT *points, int width, int pattern,
                          int lineEnd, COLORREF colour, int endFlag, int wholeCurve, int show);
void ToolPreviewSetOugi(int document, int frame, int count, const POINT *points, int width, int pattern,
                        int fillType, int brushType, int hatch, const BMIF *picture, COLORREF lineColour,
                        COLORREF fillColour, int show);
void ToolPreviewSetPolygon(int document, int frame, int count, const POINT *points, int width, int pattern,
                           int fillType, int brushType, int hatch, const BMIF *picture, COLORREF lineColour,
                           COLORREF fillColour, int xorFlag, int show);
void ToolPreviewSetOval(int document, int frame, int x0, int y0, int x1, int y1, int width, int pattern,
                        int fillType, int brushType, int hatch, const BMIF *picture, COLORREF lineColour,
                        COLORREF fillColour, int xorFlag, int show);
void ToolPreviewSetRect(int document, int frame, int x0, int y0, int x1, int y1, int width, int pattern,
                        int fillType, int brushType, int hatch, const BMIF *picture, COLORREF lineColour,
                        COLORREF fillColour, int xorFlag, int show);
void ToolPreviewSetText(int document, int frame, int x, int y, const char *text, int width, int height, int weight,
                        int italic, int angle, const char *face, int copyType, COLORREF textColour,
                        COLORREF secondColour, int style, int shadowX, int shadowY, int show);
void ToolPreviewSetBlurTail(int document, int frame, const POINT *points, int count, int width, int pattern,
                            int lineEnd, int show);
void ToolPreviewSetSharpTail(int document, int frame, const POINT *points, int count, int width, int pattern,
                             int lineEnd, int show);
void ToolPreviewSetSprayTail(int document, int frame, const POINT *points, int count, int width, COLORREF colour,
                             int show);
void ToolPreviewSetFloat(int document, int frame, int x, int y, int width, int height, int show);
void ToolPreviewSetWarp(int document, int frame, int x, int y, int width, int height, int show);
void ToolPreviewSetFloatRotated(int document, int frame, int x, int y, int width, int height, int show);
void ToolPreviewSetFloatGradat(int document, int frame, int x, int y, int width, int height, int show);
void ToolPreviewSetSelFrame(int document, int frame, int x, int y, int width, int height, int show);
void ToolPreviewSetRotRect(int document, int frame, int x, int y, int width, int height, const POINT *pivot,
                           double angle, int show);

/* ---- show functions: pick the document and frame and invalidate their own area ---- */
void ToolPreviewRubberRect(int x0, int y0, int x1, int y1, int show);
void ToolPreviewShowSelFrame(ViewRecord *view, int x, int y, int width, int height, int show);
void ToolPreviewShowRotRect(ViewRecord *view, int x, int y, int width, int height, const POINT *pivot, double angle,
                            int show);
void ToolPreviewClearAll(void);
int ToolPreviewRubberShown(void);

/* ---- renderers (tool_render.cpp) ---- */
void ToolPreviewPaint(HDC dc, ViewRecord *view, int x, int y, int width, int height);
/* 1 when the view shows the before-view of a frame whose transparent colour is in use:
   shapes in that colour preview as what a transparent pixel shows. */
int ToolPreviewKeyShows(const ViewRecord *view);

/* ---- what the paint tools share ---- */
/* The drawing colours: the attribute bar's foreground (fore 1) or background colour.
   Tests may put a source of their own (null restores the attribute bar's). */
typedef COLORREF (*ToolColourSource)(int fore);
void ToolSetColourSource(ToolColourSource source);
COLORREF ToolColour(int fore);
/* The document and frame the shape tools draw into: the current view's, 0 and 0 without
   a view. */
void ToolCurrentTarget(int *document, int *frame);
/* 1 when the pointer is inside the view window's client area. */
int ToolPointerInside(HWND view);
/* When the pointer is over another view window of the same document and frame as the
   current view, the capture moves there and *x, *y become its picture point: 1 then. */
int ToolFollowPointer(int *x, int *y);
/* ---- the tools' draw functions (commit 0: preview with show; 1: into the frame) ---- */
void ToolLineDraw(int commit, int show, int x0, int y0, int x1, int y1);
void ToolRectDraw(int commit, int show, int x0, int y0, int x1, int y1);
void ToolCircleDraw(int commit, int show, int x0, int y0, int x1, int y1);
void ToolOugiDraw(int commit, int show);
void ToolPolyDraw(int commit, int show);
void ToolSplineDraw(int endFlag, int wholeFlag, int commit, int show);
void ToolSplineBounds(int count, const POINT *points, int *l, int *t, int *r, int *b);
/* The oval's box (inclusive corners): the corners ordered, or with circle set the circle
   about (x0, y0) through (x1, y1). */
void ToolCircleBox(int x0, int y0, int x1, int y1, RECT *box, int circle);
/* The fan's shape points from the stroke point list (at most 4 written); their count. */
int ToolOugiPoints(POINT *out, int shift);
void ToolPenStroke(ViewRecord *view, int count, const POINT *points, int commit, int show);
void ToolAirBrushStroke(ViewRecord *view, int count, const POINT *points, int commit, int show);
void ToolFilterPenStroke(int blur, ViewRecord *view, int count, const POINT *points, int commit, int show);
/* Paints every view of the frame now, so that a stroke tail's newest piece reaches the
   render caches before the next one replaces it in the preview. */
void ToolPaintNow(int document, int frame);
void ToolPenShowDot(ViewRecord *view, int x, int y, int show);
void ToolPenRefresh(HWND window);
void ToolAirBrushRefresh(HWND window);

/* The attribute bar's position and size fields. */
void AttrShowPosSize(int x, int y, int width, int height);

#endif
