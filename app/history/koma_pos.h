/*
 * The frame position dialog: one frame of the current document placed on the animation
 * canvas with the mouse, over a zoomed picture of the frames before it; for cursor types
 * (ANI, CUR) the same dialog sets the hot spot (shown as 32 minus the offset on a 64 x 64
 * canvas). Offsets are edited on working copies; OK records each change in the frame's
 * history and writes it.
 */
#ifndef SK_KOMA_POS_H
#define SK_KOMA_POS_H

#include <windows.h>
#include <commdlg.h>

/* controls */
#define KPOS_FRAME_BUTTON 1042 /* "Frame": the frame manager chooses another frame */
#define KPOS_FRAME_NUMBER 1040 /* "%05d" */
#define KPOS_FRAME_BAR 1077    /* current frame */
#define KPOS_DEFAULT 1043      /* the document's offset */
#define KPOS_NOW 1038          /* the working offset */
#define KPOS_FAITHFUL 1055     /* earlier frame shown after its disposal */
#define KPOS_FORCE 1056        /* earlier frame shown as drawn */
#define KPOS_ZOOM_BAR 1079     /* 1..8 */
#define KPOS_POINTER 1041      /* canvas point under the pointer */
#define KPOS_PANE 1022         /* the canvas pane (KomaOffsetClass) */

/* Runs the dialog on a frame of the current document; without a file-dialog record the
   "Frame" button is disabled. 1 when OK changed an offset (recorded and written). A call
   while the dialog is open returns 0 at once. */
int KomaPositionDlg(HWND owner, int frame, OPENFILENAMEA *dialog, int saveType);

/* The placement clamp (work area x, y, w, h): a width of 576 or less becomes 577, a height
   below 400 becomes 400, neither larger than the area, the window moved back inside. */
void KomaPosClampPlacement(int *x, int *y, int *w, int *h, int areaX, int areaY, int areaW, int areaH);
/* The canvas pixel under pane pixel v: scroll + v / zoom, at most canvas - 1. */
int KomaPosCanvasPoint(int scroll, int v, int zoom, int canvas);
/* The new offset on one axis: point minus grab (or the point itself without a grab,
   -32768), never negative. */
int KomaPosNewOffset(int point, int grab);
/* The scroll range of one axis: page = (pane - 20) / zoom (at least 1), maximum =
   max(0, canvas - page); *scroll clamped to the maximum. */
void KomaPosScrollRange(int pane, int zoom, int canvas, int *page, int *maximum, int *scroll);

/* tests: the dialog window while it runs (null otherwise) */
HWND KomaPosWindow(void);

#endif
