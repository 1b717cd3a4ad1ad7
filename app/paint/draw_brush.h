/*
 * Pens and brushes of the drawing engine: selection and restoration of GDI pens and
 * brushes, the brush picture (a file, by default "brushpic.bmp" in the program folder,
 * cached by name), pattern fills that stay continuous across the 256-pixel tiles of an
 * image (patterns are anchored at the image origin through the draw origin of tiles.h),
 * the brush fill of any shape given by three functions, brush samples, the pattern zoom
 * previews draw with, and the mark colour that contrasts with the button colours.
 *
 * Brush type 0 solid, 1 hatched, 2 picture; hatch kind 0..5 (others: vertical lines).
 */
#ifndef SK_DRAW_BRUSH_H
#define SK_DRAW_BRUSH_H

#include <windows.h>
#include <stdint.h>
#include "tiles.h"

/* A brush selected into a DC, and what it replaced. */
typedef struct PenBrushSel {
    int32_t type;         /* 0 solid, 1 hatched, 2 DIB pattern */
    HBRUSH brush;         /* the brush made (deleted by PenRestoreBrush); null when it failed */
    HGDIOBJ previous;     /* the brush it replaced; null when nothing was selected */
    int32_t previousMode; /* background mode replaced (type 1 only) */
    COLORREF previousBack;/* background colour replaced (type 1 only) */
} PenBrushSel;

/* The shape of PenFillWithBrush, given by three functions over the caller's context. */
/* Its box x, y, width, height in DC pixels; 0 when there is none. */
typedef int (*PenShapeBoundsProc)(void *context, int *x, int *y, int *width, int *height);
/* Paints the shape with the DC's current pen and brush. */
typedef void (*PenShapeDrawProc)(void *context, HDC dc);
/* Moves the shape by (dx, dy). */
typedef void (*PenShapeOffsetProc)(void *context, int dx, int dy);

/* GDI hatch style of a hatch kind. */
int PenHatchStyle(int hatchKind);
/* Creates a pen and selects it; the pen (null when it could not be made; *previous then null). */
HPEN PenSelectNew(HDC dc, int style, int width, COLORREF colour, HGDIOBJ *previous);
/* Selects the previous pen back and deletes the pen (unless null or the previous one). */
void PenRestore(HDC dc, HPEN pen, HGDIOBJ previous);
void PenSelectSolidBrush(HDC dc, COLORREF colour, PenBrushSel *sel);
/* type 0 solid of colour; 1 hatched in hatchColour on an opaque background of colour;
   2 pattern of the packed DIB. */
void PenSelectBrush(HDC dc, int type, int hatchKind, const BMIF *pattern, COLORREF hatchColour, COLORREF colour,
                    PenBrushSel *sel);
void PenRestoreBrush(HDC dc, PenBrushSel *sel);

/* The brush picture of a file ("" = brushpic.bmp beside the program), 24-bit; owned by
   the cache (do not free; valid until the next load of another name). A file that cannot
   be read gives the built-in blue-on-red cross hatch; null only when memory runs out. */
BMIF *PenLoadBrushPicture(const char *file);
/* New 8 x 8 24-bit picture of a hatch pattern (caller frees with RasFree); null on failure. */
BMIF *PenMakeHatchPicture(int hatchKind, COLORREF hatchColour, COLORREF backColour);
/* Fills 24-bit bottom-up DIB bits of width x height with the pattern as seen at DC (x, y). */
void PenFillPattern(BYTE *bits, int width, int height, int brushType, int hatchKind, const BMIF *picture,
                    COLORREF hatchColour, COLORREF backColour, int x, int y);
/* Paints the shape with the brush: inside the target gets the pattern, outside is unchanged. */
void PenFillWithBrush(HDC dc, int brushType, int hatchKind, const BMIF *picture, COLORREF lineColour,
                      COLORREF fillColour, void *context, PenShapeBoundsProc bounds, PenShapeDrawProc draw,
                      PenShapeOffsetProc offset);
void PenFillPolygon(HDC dc, int count, const POINT *points, int brushType, int hatchKind, const BMIF *picture,
                    COLORREF lineColour, COLORREF fillColour);
/* Tiles the brush picture of the file over the inclusive rectangle (fit: shrink one
   picture to fit it, never enlarge). */
void PenTilePicture(HDC dc, int x0, int y0, int x1, int y1, const char *file, int fit);
void PenTilePictureAt(HDC dc, int x0, int y0, int x1, int y1, const char *file);
/* The brush sample of an option panel: the pattern starts at the sample's corner. */
void PenDrawBrushSample(HDC dc, int x, int y, int right, int bottom, int brushType, int hatchKind,
                        const char *file, COLORREF lineColour, COLORREF fillColour);
void PenSetPatternZoom(double xFactor, double yFactor);
void PenGetPatternZoom(double *xFactor, double *yFactor);

/* Pure red, green or blue, whichever stands out most from the button colours. */
COLORREF DrawMarkColor(void);
COLORREF DrawMarkColor2(void);
/* Per pure colour, the summed squared RGB distances from the button shadow and highlight. */
void DrawMarkDistances(int *red, int *green, int *blue);

#endif
