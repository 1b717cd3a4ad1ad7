/*
 * The image effects as pure pixel operations (library skfx): no windows, no documents,
 * no history. The effect commands, their dialogs and redo of effect records (skshell)
 * call these; so do the blur and sharpen pens of the drawing engine.
 *
 * Pictures are packed DIBs (BMIF, pixhub.h): bottom-up rows padded to 32 bits; 24-bit
 * pixels are three bytes blue, green, red, each channel treated alike. Every function
 * returns a new RasMalloc block (caller frees with RasFree) or null, and never frees or
 * changes its input, unless it says otherwise. Sizes that can pass 32 bits are computed
 * in size_t / int64_t, so the library builds for x86-64 as it is.
 *
 * Which dialog (skshell) uses what:
 *   FxBlurImage                       the blur command, the blur pen, redo of blur records
 *   FxColorToneImage                  ChgColorDlg (preview), redo of colour-tone records
 *   FxRotateWithAlpha                 ChgAngleDlg (thumbnails), FxRotateFrame
 *   FxEmbossImage, FxShiftImage       EnbColorDlg, redo of emboss records
 *   FxSharpenImage                    ShpColorDlg, the sharpen pen, redo of sharpen records
 *   FxToneCurve*                      ToneCurveDlg and its curve editor, redo
 *   FxButtonImage, FxButtonStart      MkBtnDlg, redo of button records
 *   FxOutlineImage                    FxOutlineFrame / FxOutlinePreview (GetOutExtDlg), redo
 *   FxConvertDibDepth                 ChgColCntDlg, the frame manager, redo of colour counts
 *   FxColorPutImage                   FxInvertFrame, FxColorPutFrame, redo of their records
 *   FxResizeImage, FxMagPercentToSize ChgMagDlg / FxResizeFrame, paste, redo of resizes
 */
#ifndef SK_FX_H
#define SK_FX_H

#include <windows.h>
#include <stdint.h>

#include "pixhub.h"
#include "tiles.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ helpers */

/* A 24-bit copy of the picture (any depth converted through the raster core); null for
   null or when memory runs out. Caller frees. */
BMIF *FxCopy24(const BMIF *dib);

/* ------------------------------------------------------------------ blur, tone, rotation */

/* 3 x 3 box blur: each byte becomes (S + 4) / 9, S the sum over the pixel and its eight
   neighbours, a neighbour outside the picture counting with the centre's own value.
   Any depth is taken (converted to 24 bits first); the result is 24-bit. The mode is only
   carried into the blur record: the picture does not depend on it. */
BMIF *FxBlurImage(const BMIF *dib, int mode);

/* Colour tone: with mono the grey picture of the raster core first (RasCreateMonoChgBMIF),
   then each channel offset (-255..255) added and clamped (RasCreateColorChgBMIF). */
BMIF *FxColorToneImage(const BMIF *dib, int mono, int red, int green, int blue);

/* Quarter turn of the picture and, when alpha (biWidth x biHeight bytes, rows as the
   picture's memory rows) is given, of the alpha plane, background 0: *outImage a new
   TileImage (TileImageFree) and *outPlane a new Plane (PlaneFree) or null without alpha.
   1 when an image was made; 0 with both outs null otherwise. */
int FxRotateWithAlpha(TileImage **outImage, Plane **outPlane, const BMIF *dib, const BYTE *alpha, int degrees);

/* ------------------------------------------------------------------ emboss */

/* The picture moved by 2 x dx pixels right and 2 x dy pixels down (dx, dy in -1..1), the
   uncovered strips keeping their own pixels; horizontal step first, then vertical. 24-bit
   input only (null otherwise). Returns dib itself when dx and dy are both 0. */
BMIF *FxShiftImage(const BMIF *dib, int dx, int dy);

/* Relief against the pixel two steps back along the direction (right, down): force gives
   a relief per channel, else one grey relief; oil painting adds it to the neighbour's
   colour (and the depth counts one more) instead of to the offset. Result 24-bit. */
BMIF *FxEmbossImage(const BMIF *dib, int force, int oil, int offset, int right, int down, int depth);

/* ------------------------------------------------------------------ sharpen */

/* 3 x 3 Laplacian: out = I + strength x (8 I - N) / 8 per channel (force), or the same
   correction, the three channels' sum divided by 3, for all three (no force); rounded
   halves up, clamped. Neighbours outside count as the centre. Result 24-bit. */
BMIF *FxSharpenImage(const BMIF *dib, int force, int strength);

/* ------------------------------------------------------------------ tone curve */

/* Copy of a 24-bit picture with every byte mapped through table when all three flags are
   set, else only the first flagged channel of red, green, blue. Null for another depth. */
BMIF *FxToneCurveImage(const BMIF *dib, const BYTE *table, int red, int green, int blue);

/* The 256-entry table of the control points (count points; the points are sorted by x in
   place and exact repeats of the point kept before dropped: *count shrinks). Identity for
   2 points or fewer. */
void FxToneCurveBuildTable(POINT *points, int *count, BYTE *table);

/* An editor client position to curve coordinates for a client area of width x height
   (5-pixel margin). */
void FxToneCurveFromWindow(int px, int py, int width, int height, int *x, int *y);

/* Pen points simplified into a polyline in place (*count updated): a point is kept when
   the last kept point lies at least 0.7 (squared distance) off the line to it. */
void FxToneCurveSimplify(POINT *points, int *count);

/* The curve editor's state (ToneCurveDlg). */
typedef struct FxToneCurve {
    BYTE table[256];     /* output value for every input value */
    POINT points[256];   /* the control points (pen form: the 256 pairs (i, table[i])) */
    int32_t count;       /* control points in use, 2..256 */
    int32_t penForm;     /* 0 polyline, 1 pen */
    int32_t lastX;       /* curve position of the last edit */
    int32_t lastY;       /* (the same, y) */
} FxToneCurve;

/* Starting state: identity table, points (0, 0) and (255, 255), polyline form. */
void FxToneCurveInit(FxToneCurve *curve);
/* One edit at curve position (x, y) (already converted), drag nonzero while dragging.
   1 when something was done (a drag to the last position does nothing). */
int FxToneCurveEdit(FxToneCurve *curve, int x, int y, int drag);

/* ------------------------------------------------------------------ button form */

/* The dialog's starting values from the settings: colour delta 60 when outside 1..255,
   border width 10 when outside 1..1024. */
void FxButtonStart(int settingDelta, int settingWidth, int *delta, int *width);
/* Bevel of a border band: +delta on the top and left faces, -delta on the bottom and
   right ones, the corner diagonals stressed. 24-bit input only (null otherwise). */
BMIF *FxButtonImage(const BMIF *dib, int delta, int borderWidth);

/* ------------------------------------------------------------------ outline extraction */

/* Progress of a long job: position 0..1000; 0 stops the job (the result is then null). */
typedef int (*FxProgressProc)(void *context, int position);

/* Flat colour regions of a 24-bit picture (threshold 0..255): the regions filled with
   their mean colours (fill) or their outlines on white. progress (may be null) is called
   after each row of each pass when the position changed. Null for another depth, lack of
   memory or a stop. Region sums are 64-bit. */
BMIF *FxOutlineImage(const BMIF *dib, int fill, int threshold, FxProgressProc progress, void *context);

/* ------------------------------------------------------------------ colours */

/* Copy converted to bits per pixel through the raster core (one-frame record and
   RasConvDataBitPerPixel); bits <= 0 gives a plain copy. */
BMIF *FxConvertDibDepth(const BMIF *dib, int bits);

/* mode 0 the negative; mode 1 colour from (0x00BBGGRR) replaced by colour to
   (RasCreateColorPutOrInvBMIF: null also when no pixel has colour from). */
BMIF *FxColorPutImage(const BMIF *dib, int mode, COLORREF from, COLORREF to);

/* ------------------------------------------------------------------ resize */

#define FX_MAX_SIDE 32000 /* the largest picture side of the application */

/* old x percent / 100 to the nearest integer (halves up), in integers: at least 1, at most
   FX_MAX_SIDE. Percent 1..3200000. */
int FxMagPercentToSize(int oldSize, int percent);

/* The frame picture at a new size. Stretch: resampled by the raster core when both ratios
   are below 1 or smooth is set (*resampled = 1), else a nearest-neighbour blit; no stretch:
   a canvas change, the old picture at the top left on white. The plane (may be null)
   follows (new pixels 255). key: three bytes B, G, R used with keyFlag. 1 with the new
   TileImage and Plane (null without plane) in the outs; 0 and nothing made otherwise. */
int FxResizeImage(TileImage **outImage, Plane **outPlane, const TileImage *image, const Plane *plane, int newWidth,
                  int newHeight, int oldWidth, int oldHeight, int stretch, int smooth, int keyFlag, const BYTE *key,
                  int *resampled);

#ifdef __cplusplus
}
#endif

#endif
