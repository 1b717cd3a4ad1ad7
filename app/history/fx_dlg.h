/*
 * The effect commands and their dialogs (skshell): what the command handlers, the dialogs
 * and their tests share. The pixel work is skfx's (fx.h).
 *
 * The live preview: a run takes the frame's picture as its source, shows every change of
 * its parameters by putting the effect of the source into the frame at once (the frame's
 * alpha plane stays), and on OK makes sure the frame shows exactly the confirmed
 * parameters (computing once more when the last preview failed, was stopped or never
 * ran) before it hands the source to the undo record; Cancel puts the source back.
 */
#ifndef SK_FX_DLG_H
#define SK_FX_DLG_H

#include <windows.h>
#include <stdint.h>
#include "pixhub.h"
#include "tiles.h"
#include "zlvutil.h"

/* An effect of the source picture with the parameters (a plain record); null on failure. */
typedef BMIF *(*FxComputeProc)(const BMIF *source, const void *params);

#define FX_PARAMS_MAX 300 /* bytes of the largest parameter record (the tone curve's) */

/* One run of an effect dialog. */
typedef struct FxPreview {
    int32_t doc;                 /* the document the run works on */
    int32_t frame;               /* its frame */
    BMIF *source;                /* the untouched picture (24-bit), owned until handed over; null after */
    FxComputeProc compute;       /* the effect */
    int32_t paramSize;           /* bytes of the parameter record, at most FX_PARAMS_MAX */
    int32_t shownValid;          /* 1 when the frame shows the effect with shown[] */
    BYTE shown[FX_PARAMS_MAX];   /* the parameters of the picture the frame shows */
} FxPreview;

/* The current frame's picture as the source; 0 (nothing taken) without a frame. */
int FxPreviewBegin(FxPreview *p, FxComputeProc compute, int paramSize);
/* Computes the effect and puts it into the frame; 1 when the frame shows it. */
int FxPreviewShow(FxPreview *p, const void *params);
/* Before a record is made: 1 when the frame shows the effect with params (computed once
   more when it does not); 0 when it cannot, and then the source is back in the frame. */
int FxPreviewConfirm(FxPreview *p, const void *params);
/* Puts the source back into the frame (the run no longer owns it). */
void FxPreviewRestore(FxPreview *p);
/* Hands the source over (to an undo record); null when it was already handed over. */
BMIF *FxPreviewTakeSource(FxPreview *p);
/* Frees what the run still owns. */
void FxPreviewEnd(FxPreview *p);

/* Puts a picture into the frame at once (the frame takes it), its alpha plane kept when
   the size is unchanged; views of the frame on are invalidated. 1 when it is in the frame. */
int FxPutFrameImage(int doc, int frame, BMIF *dib);

/* The dialog's remembered position: moved there on creation when one is stored. */
void FxPlaceDialog(HWND dialog, const int32_t *x, const int32_t *y);
void FxStorePlace(HWND dialog, int32_t *x, int32_t *y);

/* A scroll bar control and its edit: the bar's own range; writes the edit when it differs. */
void FxSetDlgInt(HWND dialog, int item, int value);
void FxBarInit(HWND dialog, int bar, int min, int max, int pos);
int FxBarPos(HWND dialog, int bar);
/* A typed number read (clamped to the bar's range) and fed through the bar when it
   differs from it, so that both paths end in callback. */
void FxEditToBar(HWND dialog, int edit, int bar, ZlvScrollProc callback);
/* A push-like check or radio button marked by the dialog itself. */
void FxMark(HWND dialog, int item, int on);
int FxMarked(HWND dialog, int item);

/* The dialogs; each returns TRUE after it closes. */
BOOL ChgColorDlg(HWND parent);
BOOL ChgAngleDlg(HWND parent);
BOOL EnbColorDlg(HWND parent);
BOOL ShpColorDlg(HWND parent);
BOOL MkBtnDlg(HWND parent);
BOOL ChgColCntDlg(HWND parent);
BOOL ToneCurveDlg(HWND parent);
BOOL FxBlurFrame(HWND parent);
BOOL FxInvertFrame(HWND parent);
BOOL FxColorPutFrame(HWND parent);
BOOL FxOutlineFrame(HWND parent);
int FxOutlinePreview(HWND dialog, int fill, int threshold);
int FxAskColorChange(HWND parent, int *colour, int *red, int *green, int *blue);
int FxAskColorDepth(HWND parent, int *bits);
void FxRotateFrame(int degrees);
int FxRunDialog(BOOL (*effect)(HWND parent));
int FxRunMagDialog(int mag);
int FxMagDialog(HWND parent, TileImage **image, Plane **alpha, int32_t *width, int32_t *height, int keyFlag,
                const BYTE *key);
int FxSizeDialog(HWND parent, TileImage **image, Plane **alpha, int32_t *width, int32_t *height, int keyFlag,
                 const BYTE *key);
int FxResizeFrame(TileImage **image, Plane **alpha, int newWidth, int newHeight, int oldWidth, int oldHeight,
                  int keyFlag, const BYTE *key, int mag);

/* The colour-count list: depth of entry i of the effect list (12 entries). */
extern const int16_t FxColorDepths[12];

#endif
