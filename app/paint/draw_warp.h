/*
 * Four-corner warp: a 24-bit picture with its 24-bit mask (a pixel is selected where its
 * red byte is 0) and its alpha bytes (width x height, rows bottom-up, or none) resampled
 * so that its four corners land on four target corners. A similarity (rotation with a
 * scale per axis and a shift) is resampled through its exact inverse; any other quad is
 * mapped bilinearly from the target quadrilateral back into the source quadrilateral.
 * Either by nearest neighbour or, smooth, by exact area coverage: each output pixel is
 * the coverage-weighted average of the source pixels its footprint overlaps.
 *
 * Outputs are new 24-bit pictures of the target quad's bounding box (image black, mask
 * white at first) and, when alpha is given, an alpha buffer (0 at first); a written pixel
 * gets its colour, a black mask pixel and its alpha. With the transparent flag, source
 * pixels of exactly the background colour count as not there. Caller frees the outs with
 * RasFree. The progress indicator of the host (draw_host.h) runs over the output rows.
 *
 * Corners are integer pixel positions; a corner stands for its pixel's centre.
 */
#ifndef SK_DRAW_WARP_H
#define SK_DRAW_WARP_H

#include <windows.h>
#include "tiles.h"
#include "draw_geom.h"
#include "draw_host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Warps the picture so that source corner i lands on target corner i (corners in order
   round each quad). 1 with the outs filled; 0 with all outs null. */
int WarpQuad(BMIF **outImage, BMIF **outMask, BYTE **outAlpha, const BMIF *image, const BMIF *mask,
             const BYTE *alpha, const POINT target[4], const POINT source[4], int transparent, COLORREF background,
             int smooth);

/* Resamples into outWidth x outHeight through the forward map from source to output
   x' = sx x cos a + sy y sin a + tx, y' = -sx x sin a + sy y cos a + ty (pixel-edge
   coordinates: pixel (c, r) covers c..c+1, r..r+1). 1, or 0 with all outs null. A large
   output is made in bands of rows on several threads (draw_bands.h), the same pixels. */
int WarpSimilarity(BMIF **outImage, BMIF **outMask, BYTE **outAlpha, const BMIF *image, const BMIF *mask,
                   const BYTE *alpha, int outWidth, int outHeight, int transparent, COLORREF background, int smooth,
                   double angle, double tx, double ty, double sx, double sy);

/* WarpSimilarity made straight into a tiled image, a tiled mask and an alpha plane (the
   same pixels as its pictures through TileImageFromDib and PlaneFromBytes, without them).
   Caller frees the outs with TileImageFree and PlaneFree. 1, or 0 with all outs null. */
int WarpSimilarityTiled(TileImage **outImage, TileImage **outMask, Plane **outAlpha, const BMIF *image,
                        const BMIF *mask, const BYTE *alpha, int outWidth, int outHeight, int transparent,
                        COLORREF background, int smooth, double angle, double tx, double ty, double sx, double sy);

/* Resamples into outWidth x outHeight mapping the target quad (pixel-edge coordinates)
   bilinearly onto the source quad. 1, or 0 with all outs null. */
int WarpBilinear(BMIF **outImage, BMIF **outMask, BYTE **outAlpha, const BMIF *image, const BMIF *mask,
                 const BYTE *alpha, int outWidth, int outHeight, const DrawRealPoint target[4],
                 const DrawRealPoint source[4], int transparent, COLORREF background, int smooth);

/* Area of the intersection of the quad with the unit square [x, x + 1] x [y, y + 1]. */
double WarpCoverage(const DrawRealPoint quad[4], int x, int y);

/* Crossing of the lines AB and CD: 1 with the point and its parameters (A + t (B - A),
   C + s (D - C)); 0 for parallel lines. Outs may be null. */
int DrawSegmentCross(DrawRealPoint a, DrawRealPoint b, DrawRealPoint c, DrawRealPoint d, DrawRealPoint *out,
                     double *t, double *s);

/* Bounding box of a point list; width = greatest x - least x + 1, height likewise. Outs
   may be null; an empty list gives zeros. */
void DrawPointsExtent(const POINT *points, int count, int *leastX, int *leastY, int *greatestX, int *greatestY,
                      int *width, int *height);

#ifdef __cplusplus
}
#endif

#endif
