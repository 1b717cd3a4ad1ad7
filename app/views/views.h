/*
 * The edit views: one child window per shown frame of an open document, inside the view
 * area window. A view converts between its client pixels and picture pixels, scrolls and
 * zooms (1 to 3200 percent), paints through a screen-sized back buffer and a per-view
 * render cache, shows earlier animation frames under the edited one (the before-view,
 * drawn from per-frame composite caches) and hands every mouse message to the current
 * tool command's handlers in picture coordinates of its frame.
 *
 * Everything here lives inside sksub; nothing is exported.
 */
#ifndef SK_VIEWS_H
#define SK_VIEWS_H

#include <windows.h>
#include <shellapi.h>
#include <stdint.h>
#include "tiles.h"

/* One edit view (RasMalloc, made at WM_CREATE of its window, freed at WM_DESTROY). */
typedef struct ViewRecord {
    int32_t document;        /* index of the document shown */
    int32_t frame;           /* index of the frame of that document */
    HWND window;             /* the view window */
    int32_t windowState;           /* 0 normal, 1 minimised, 2 maximised */
    int32_t originX, originY; /* client position where the picture starts (centred when smaller) */
    int32_t scrollX, scrollY; /* picture pixel shown at the origin */
    int32_t zoom;            /* percent, 1..3200 */
    int32_t paintedScrollX, paintedScrollY; /* scroll of the last paint (-1 forces a render) */
    int32_t paintedZoom;     /* zoom of the last paint (0 forces a render) */
    TileImage *renderCache;  /* rendered picture area of the client (owned), null when not built */
    int32_t stale;           /* 1 when parts of the render cache are out of date */
} ViewRecord;

/* The view list: every view, the current one last. */
typedef struct ViewList {
    ViewRecord **views;      /* RasMalloc array of capacity entries */
    int32_t count;           /* views listed */
    int32_t capacity;        /* 8, doubled when full */
    int32_t current;         /* index of the current view (count - 1), -1 without views */
} ViewList;

#define VIEW_ZOOM_MIN 1
#define VIEW_ZOOM_MAX 3200
#define VIEW_CMD_NEXT 40152  /* main-window command: next view current */
#define VIEW_CMD_PREV 40153  /* main-window command: previous view current */
#define VIEW_SYS_NEXT 40140  /* the views' system-menu item "Next Window" */

/* ---- view list, coordinates, scrolling and caches (view_list.cpp) ---- */
ViewList *ViewGetList(void);
int ViewListAppend(HWND window, ViewRecord *view);
void ViewListRemove(ViewRecord *view);
ViewRecord *ViewFromWindow(HWND window);
ViewRecord *ViewCurrent(void);                  /* the current view or null */
ViewRecord *ViewAt(int index);                  /* null outside the list */
int ViewIndexOf(const ViewRecord *view);        /* -1 when not listed */
void ViewReset(ViewRecord *view, int markSaved, int resetZoom);
int ViewToImage(const ViewRecord *view, int v);
int ViewToImage(HWND window, int v);
int ViewFromImage(const ViewRecord *view, int v);
void ViewToClient(const ViewRecord *view, int *x, int *y, int vx, int vy);
void ViewFromClient(const ViewRecord *view, int *x, int *y, int cx, int cy);
void ViewClientToPicture(const ViewRecord *view, int cx, int cy, int *x, int *y);
void ViewSetMousePos(ViewRecord *view, int x, int y);
void ViewGetMousePos(int *x, int *y);
ViewRecord *ViewGetUnderCursor(int *x, int *y);
int ViewShowsBefore(const ViewRecord *view);    /* 1 when the view shows a composite */
void ViewShownSize(int document, int frame, int *width, int *height);
void ViewCentreOrigin(HWND window);
void ViewGetClientSize(const ViewRecord *view, int *width, int *height);
void ViewUpdateScroll(ViewRecord *view, int reset);
void ViewDropCache(ViewRecord *view);
int ViewBuildComposite(int document, int frame, int width, int height, COLORREF background, int kind);
TileImage **ViewGetComposite(ViewRecord *view);
TileImage *ViewGetShownImage(int document, int frame);
void ViewUpdateChangedRect(ViewRecord *view, int x1, int y1, int x2, int y2);
int ViewCheckCacheSizes(int document);
void ViewDropDocCaches(int document);
int ViewReleaseFrameCaches(int document, int frame);
void ViewQueueFrameImage(BMIF *dib);
void ViewDropQueuedImages(void);
COLORREF ViewEditColor(void);                   /* editViewColor; -1 counts as white for composites */

/* ---- the view window and mouse dispatch (view_wnd.cpp) ---- */
LRESULT CALLBACK ViewWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
void ViewScrollCallback(HWND window, int vertical, int code, int position);
void ViewScrollTo(HWND window, ViewRecord *view);
void ViewDropFiles(HDROP drop);
void ViewFocusUnderMouse(HWND window, int cx, int cy);
int ViewIsCaptured(void);                       /* 1 while a tool drag holds the capture */
void ViewSetCreation(int document, int frame);

/* ---- painting, invalidation, activation, placement (view_paint.cpp) ---- */
void ViewPaintGeometry(ViewRecord *view, const RECT *area, int *px, int *py, int *pw, int *ph, int *bx, int *by);
void ViewPaint(void *drawDib, HDC dc, ViewRecord *view, int bx, int by, int bw, int bh, int px, int py, int pw,
               int ph);
void ViewOnPaint(HWND window, ViewRecord *view);
void ViewOnEraseBackground(HWND window, ViewRecord *view, HDC dc);
void ViewFillMargin(HDC dc, ViewRecord *view, int x, int y, int width, int height);
void ViewFillBackground(HDC dc, ViewRecord *view, int left, int top, int right, int bottom);
void ViewInvalidate(ViewRecord *view);
void ViewInvalidateFrom(int document, int firstFrame);
void ViewRefresh(ViewRecord *view, int reset);
void ViewRefreshFrom(int document, int firstFrame, int reset);
void ViewInvalidateImageRect(int document, int firstFrame, int frame, int x1, int y1, int x2, int y2);
void ViewInvalidateChangedRect(int document, int firstFrame, int frame, int x1, int y1, int x2, int y2);
void ViewInvalidateRect(ViewRecord *view, int x1, int y1, int x2, int y2);
void ViewRedrawAll(void);
void ViewRefreshAll(int reset);
int ViewActivateIndex(int index, int forceType);
void ViewActivate(int index);
void ViewActivateRecord(ViewRecord *view);
void ViewSendNcActivate(int index, int flag);
HWND ViewCreate(HWND parent, int document, int frame);
int ViewDestroy(HWND window);
void ViewPlaceNew(HWND parent, int width, int height, int *x, int *y, int *w, int *h);
DibSection *ViewBackBuffer(void);

/* ---- zoom and pan (view_zoom.cpp) ---- */
int ViewZoomStepIn(int zoom);
int ViewZoomStepOut(int zoom);
int ViewZoomQuantise(int z);
void ViewZoomTo(ViewRecord *view, int x1, int y1, int x2, int y2, int cw, int ch, int step, int in);
void ViewZoomFitRecord(ViewRecord *view);

/* ---- frame compositing and the animation preview (view_anim.cpp) ---- */
void AnimMakeKeyMask(const TileImage *image, int keyOn, COLORREF key, TileImage **mask, TileImage **keyed);
void AnimDrawFrame(TileImage *canvas, int document, int frame, const TileImage *image, const Plane *alpha, int x,
                   int y, int width, int height, int sourceWidth, int sourceHeight, int keyOn, COLORREF key,
                   int disposal, TileImage **maskSlot);
void ViewComposeFrame(TileImage *canvas, int document, int frame, int x, int y, const TileImage *image,
                      const Plane *alpha, int keyOn, COLORREF key, int disposal, TileImage **maskSlot);
void AnimRunPreview(HWND owner);
void AnimFitRect(int cw, int ch, int canvasW, int canvasH, int x, int y, int w, int h, int *ox, int *oy, int *ow,
                 int *oh, int keepAspect);

#endif /* SK_VIEWS_H */
