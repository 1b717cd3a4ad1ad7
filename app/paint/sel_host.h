/*
 * The floating selection: its one record, what the selection tools, the selection edit
 * commands, the distortion tool and the preview renderers share of it, and the names of
 * the attribute bar and the previews it calls.
 */
#ifndef SK_SEL_HOST_H
#define SK_SEL_HOST_H

#include <windows.h>
#include "pixhub.h"
#include "tiles.h"
#include "../shell/shell.h"
#include "../views/views.h"

/* ---- the attribute bar and the previews ---- */
#include "attr.h"
#include "tool_preview.h"

/* ---- the floating selection (sel_float.cpp) ---- */

/* The one floating selection of the process; it belongs to one frame of one document. */
typedef struct FloatingSelection {
    int kind;                  /* selection command of the outline (10..14); frozen while floating */
    int floating;              /* 1 while pixels are lifted */
    TileImage *image;          /* lifted pixels at natural size (24 bit); owned */
    TileImage *maskImage;      /* shape mask, black = selected, white = not; owned */
    Plane *alpha;              /* alpha under the selection (255 where the frame had none); owned */
    int naturalWidth, naturalHeight; /* size of image, maskImage and alpha */
    int x, y, width, height;   /* placement in frame coordinates; the size may differ from natural */
    int committedX, committedY; /* position after the last completed gesture */
    int grabDx, grabDy;        /* pointer offset from (x, y) when a move started */
    int zone;                  /* hit zone of the last press, 0..9 */
    ViewRecord *groupView;     /* view whose frame holds the open history group, or null */
    int groupDoc, groupFrame;  /* document and frame the open group was begun on */
    ViewRecord *placedView;    /* view in which the selection was last placed */
    ViewRecord *shownView;     /* view that last showed the floating preview */
    int shownDoc, shownFrame;  /* its document and frame when it showed it (hit tests compare them) */
    int restoreOnCancel;       /* a secondary press after a move puts it back first */
    TileImage *maskedImage;    /* image black where not selected; owned */
    TileImage *maskedMask;     /* mask white where not selected; owned */
    Plane *maskedAlpha;        /* copy of alpha for stamping; owned */
    int maskedCopyType;        /* copy type the masked copies were made for (-1 none) */
    COLORREF maskedBackColour; /* background colour they were made for */
    TileImage *reducedImage, *reducedMask; /* masked copies scaled to width x height; owned */
    Plane *reducedAlpha;       /* alpha scaled alike; owned */
    const void *reducedSource; /* masked image the reduced copies were made from */
    int reducedWidth, reducedHeight, reducedSmooth, reducedKeyFlag; /* and for which size and settings */
    COLORREF reducedKey;       /* and the frame's key colour */
    int picPrimary;            /* Picture select: the press was primary */
    BYTE *picRegion;           /* Picture select: region map between button-up and lift; owned */
    int shownWidth, shownHeight; /* size shown in the attribute bar */
} FloatingSelection;

FloatingSelection *SelState(void);
int SelHasFloating(void);
void SelFloatingInit(void);
void SelFloatingFree(void);
int SelHitTest(ViewRecord *view);
int SelDrop(void);
void SelDisplayImages(int x, int y, int width, int height, TileImage **image, TileImage **mask, Plane **alpha);
void SelOutlinePolygon(const POINT *points, int count, int show);
void SelMaskedCopyRefresh(TileImage *image, TileImage *maskImage, Plane *alpha, TileImage **maskedImage,
                          TileImage **maskedMask, Plane **maskedAlpha, int *copyType, COLORREF *backColour);
void SelClearOutsideFrame(int document, int frame, TileImage *image, TileImage *maskImage, int x, int y,
                          int width, int height);
void SelInvalidateRect(ViewRecord *view, int x, int y, int width, int height);
void SelHideOutline(ViewRecord *view);
void SelShowFloating(ViewRecord *view, int x, int y, int width, int height, int show);
void SelCutSource(ViewRecord *view);
void SelFreeMasked(void);
/* New TileImage of the picture scaled to width x height (raster core resize, area average
   when smooth is allowed and selectSmartZoom is on); caller frees; null on failure. */
TileImage *SelScaleImage(const TileImage *image, int width, int height, int smoothAllowed, int document, int frame);
/* The frame key colour as blue, green, red. */
void SelKeyTriple(const KomaRecord *k, BYTE key[3]);
/* Stamps the selection into a frame at (x, y, width, height) (no history). */
void SelStampInto(int document, int frame, int x, int y, int width, int height);


/* ---- the edit commands (sel_cmds.cpp); each returns what its run did (1 done) ---- */
int SelCutRun(void);
int SelCopyRun(void);
int SelPasteRun(void);
int SelAllRun(void);
int SelReverseRun(void);
int SelMirrorRun(int upsideDown);
/* The drag direction snapped to the angle pitch (degrees; 0 = 0.1 degree steps): the
   nearest multiple, halves up, 360 wrapped to 0. */
double SelSnapAngle(double degrees, int pitch);
/* What the rotation and gradation previews draw (the results stay owned here). */
void SelRotatedResult(TileImage **image, TileImage **mask, Plane **alpha, int smooth);
void SelRotatedPreview(TileImage **image, TileImage **mask, Plane **alpha);
void SelGradatResult(TileImage **image, TileImage **mask, Plane **alpha);

#endif
