/*
 * Raster operations of the drawing engine on packed DIBs (BMIF), TileImages and planes:
 * masked copies for AND/OR stamping, cutting masked pixels out of a frame, the mask of a
 * colour region, faded, wrapped and zoomed copies with their alpha; the rotation of a
 * picture with its mask and alpha about a pivot, mirroring and the gradation of the
 * selected pixels.
 *
 * Mask pictures have the size of the picture they mask: black (0, 0, 0) marks a selected
 * pixel, white (255, 255, 255) an unselected one; a masked copy is black wherever its
 * mask is white. Alpha byte buffers are width x height bytes, rows bottom-up like DIB
 * rows, no padding, 255 opaque. Copy type 0: pixels of exactly the background colour are
 * left out; 1: every selected pixel is taken. Colours are COLORREF 0x00BBGGRR.
 *
 * Everything made is new and owned by the caller: pictures and buffers freed with
 * RasFree, TileImages with TileImageFree, planes with PlaneFree. Outs are freed and set
 * null first where said.
 */
#ifndef SK_DRAW_RASTER_H
#define SK_DRAW_RASTER_H

#include <windows.h>
#include "tiles.h"
#include "draw_fill.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- raster operations ---- */

/* Masked copy of the rectangle (image and alpha at (x, y), mask at (maskX, maskY)): frees
   what the three outs hold, then *maskedImage = copy of the image rectangle made black
   where the mask is white (and, copy type 0, black where it equals the colour, the mask
   copy then white there), *maskedMask = copy of the mask rectangle, *alphaCopy = copy of
   the alpha rectangle (null without alpha). Returns *maskedImage; with no image or no
   mask nothing is made and the image is returned. */
TileImage *DrawMaskedCopyRect(TileImage *image, const TileImage *mask, const Plane *alpha, int x, int y, int width,
                              int height, int maskX, int maskY, TileImage **maskedImage, TileImage **maskedMask,
                              Plane **alphaCopy, int copyType, COLORREF colour);
/* DrawMaskedCopyRect of the whole image. */
TileImage *DrawMaskedCopy(TileImage *image, const TileImage *mask, const Plane *alpha, TileImage **maskedImage,
                          TileImage **maskedMask, Plane **alphaCopy, int copyType, COLORREF colour);
/* The masking in place on one pair of equally sized DIBs (tiles) of one depth: 24 and 32
   bits (white: first three bytes 255), 16 bits 5-5-5 (white: low 15 bits set; the colour
   compared as 5-5-5 of max(c - 1, 0) / 8), 8, 4 and 1 bits (index 0 is both white and
   the colour). Other depths, or headers that differ in size or depth, change nothing. */
void DrawMaskedCopyTile(const BITMAPINFOHEADER *header, BYTE *bits, const BITMAPINFOHEADER *maskHeader,
                        BYTE *maskBits, int copyType, COLORREF colour);
/* Paints the destination pixels under the black pixels of the mask placed at (x, y) with
   the colour (and sets their plane bytes to 255 when a plane is given). */
void DrawCutMasked(TileImage *destination, Plane *plane, const TileImage *mask, int x, int y, COLORREF colour);
/* The region map of (x, y) (FillFindRegion, tolerance 0: border FILL_NO_BORDER for the
   seed's colour, else the region inside the border colour) and its box; busy state on
   meanwhile. Caller frees the map with RasFree; null for none. */
BYTE *DrawRegionMask(const TileImage *image, int x, int y, COLORREF border, int *minX, int *minY, int *maxX,
                     int *maxY);
/* New 24-bit width x height mask in *mask (old value not freed): pixel (column, row)
   black where map pixel (x + column, y + row) of the image's map is set, white elsewhere
   and outside the image. Returns *mask (null on failure or without image or map). */
TileImage *DrawMaskFromRegion(const TileImage *image, int x, int y, int width, int height, const BYTE *map,
                              TileImage **mask);
/* Byte copy of the picture in *copy and alpha round((1 - factor) x a) (255 for a missing
   alpha) in *alpha, factor clamped to 0..1. 1, or 0 with both outs null. */
int AlphaFadeCopy(BMIF **copy, BYTE **alpha, const BMIF *picture, const BYTE *pictureAlpha, double factor);
/* Copy moved cyclically: horizontal flag set, every row rotated right by shift pixels
   (bytes for depths below 8); else down by shift rows. The alpha (when given) alike.
   1, or 0 with both outs null. */
int DrawCopyWrapped(BMIF **copy, BYTE **alpha, const BMIF *picture, const BYTE *pictureAlpha, int horizontal,
                    int shift);
/* Nearest-neighbour zoom by the factors (new size truncate(size x factor + 0.5), at
   least 1; negative factors count as 0) at any depth 1, 4, 8, 16, 24, 32, with the alpha
   alike. 1, or 0 with both outs null. */
int DrawZoomWithAlpha(BMIF **copy, BYTE **alpha, const BMIF *picture, const BYTE *pictureAlpha, double xFactor,
                      double yFactor);

/* ---- rotation, mirror, gradation ---- */

/* Rotates picture, mask (24-bit, same size) and alpha (or null) by angle degrees
   (counter-clockwise on the screen) about the pivot pixel into new TileImages and a
   plane sized to the rotated box; the old outs are freed first. Copy type 0 leaves the
   background colour out. Smooth: area-weighted (off at right angles). All outs null on
   failure. */
void DrawRotateWithAlpha(const BMIF *image, const BMIF *mask, const BYTE *alpha, TileImage **outImage,
                         TileImage **outMask, Plane **outAlpha, int pivotX, int pivotY, double angle, int copyType,
                         COLORREF background, int smooth);
/* Flips the picture in place: top to bottom with the flag, else left to right. */
void DrawMirror(TileImage *image, int upsideDown);
/* Refills the selected pixels of the picture (16, 24 or 32 bits; mask of the same size
   and depth) with the linear gradient from (startX, startY) in the start colour to
   (endX, endY) in the end colour; unselected pixels become black with a white mask.
   The outs (old values freed) receive the picture, the mask and the alpha unchanged
   (null without alpha). */
void DrawGradation(const BMIF *image, const BMIF *mask, const BYTE *alpha, TileImage **outImage,
                   TileImage **outMask, Plane **outAlpha, int startX, int startY, int endX, int endY,
                   COLORREF startColour, COLORREF endColour);
/* RasCreateSameParamBMIF with the used-colours and important-colours fields 0. */
BMIF *DrawCreateSameBmif(const RGBQUAD *table, int colourCount, int bits, int width, int height);

#ifdef __cplusplus
}
#endif

#endif
