/*
 * Seed fill of a 24-bit TileImage and of its transparency plane.
 *
 * The connected region around a seed pixel (4-neighbours) is found first as a region
 * map, one bit per pixel of the whole image, then painted. Region of the seed's colour:
 * every pixel reached through neighbours whose colour matches the seed's (tolerance t:
 * t = 0 equal bytes, else dR^2 + dG^2 + dB^2 <= t^2); in neighbour mode (t > 0) each
 * step compares a pixel with the neighbour it is reached from, so the region follows
 * gradual changes. Region inside a border colour: every pixel reached that does not
 * match the border colour. A position outside the image never belongs to a region.
 *
 * Region map: rows of FillMapRowBytes(image width) bytes, row y at y x row bytes, pixel x
 * in byte x / 8 at bit x mod 8 counted from the least significant bit; a set bit is a
 * pixel of the region. Every reader of a map goes through FillMapGet.
 *
 * The search keeps its coordinates in 16 bits: pictures wider or higher than
 * FILL_MAX_SIZE pixels are refused (no region).
 *
 * Colours are COLORREF 0x00BBGGRR; reference colours are three bytes blue, green, red.
 * Boxes are inclusive: minimum and maximum x and y of the marked pixels.
 */
#ifndef SK_DRAW_FILL_H
#define SK_DRAW_FILL_H

#include <windows.h>
#include <stddef.h>
#include "tiles.h"
#include "draw_host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Largest width or height the search addresses. */
#define FILL_MAX_SIZE 32767
/* "No border colour": the region of the seed's colour. */
#define FILL_NO_BORDER ((COLORREF)0xFFFFFFFFu)

/* Bytes of one region map row. */
static inline size_t FillMapRowBytes(int width)
{
    return width > 0 ? ((size_t)width + 7) / 8 : 0;
}
/* 1 when pixel (x, y) of a map for an image of the given width is set. The caller keeps
   x and y inside the image. */
static inline int FillMapGet(const BYTE *map, int width, int x, int y)
{
    return (map[(size_t)y * FillMapRowBytes(width) + ((size_t)x >> 3)] >> (x & 7)) & 1;
}
/* Sets pixel (x, y) of the map. */
static inline void FillMapSet(BYTE *map, int width, int x, int y)
{
    map[(size_t)y * FillMapRowBytes(width) + ((size_t)x >> 3)] |= (BYTE)(1u << (x & 7));
}

/* Fills the region around (x, y) of the image: border FILL_NO_BORDER for the region of
   the seed's colour (tolerance, neighbour flag), any other colour for the region of pixels
   that do not match it (tolerance). Brush type 0 paints the colour; 1 the hatch kind in
   the colour on the second colour; 2 the brush picture; patterns are anchored at the
   image origin. The box of the region is always returned (an empty box at the seed,
   maximum one less than minimum, when there is none). With copy wanted, *copy receives a
   new TileImage of the box's old pixels (caller frees with TileImageFree) before the
   painting, else null. Busy state on meanwhile. Non-zero when a pixel was painted. */
int FillFlood(TileImage *image, int x, int y, COLORREF colour, COLORREF second, COLORREF border, int brushType,
              int hatchKind, int tolerance, int neighbour, const BMIF *brushPicture, int *minX, int *minY,
              int *maxX, int *maxY, int copyWanted, TileImage **copy);

/* Applies the transparency level to the plane in *planeSlot over the region of pixels of
   exactly the seed's colour: mode 0 sets the level, 1 adds 255 - level (up to 255), 2
   subtracts 255 - level (down to 0). A slot without a plane gets a new plane of the
   image's size filled with 255 first. With copy wanted, *copy receives the box of the
   plane as it was (a plane of 255 when there was none; caller frees with PlaneFree).
   The box is always returned. Non-zero when a byte was written. */
int AlphaFillFlood(TileImage *image, Plane **planeSlot, int x, int y, int level, int mode, int *minX, int *minY,
                   int *maxX, int *maxY, int copyWanted, Plane **copy);

/* The region map of (x, y) (see FillFlood for border, tolerance and neighbour) and its
   box; the map is a new block the caller frees with RasFree. Null (and an empty box at
   the seed) when the seed cannot start a region, the picture is too large or memory runs
   out. */
BYTE *FillFindRegion(const TileImage *image, int x, int y, COLORREF border, int tolerance, int neighbour, int *minX,
                     int *minY, int *maxX, int *maxY);

/* 1 when pixel (x, y) exists and matches the reference (blue, green, red) under the
   tolerance. The pixel's address is returned in *pixel in any case (null outside); the
   out may be null. */
int FillColourMatches(const TileImage *image, int x, int y, const BYTE reference[3], int tolerance, BYTE **pixel);

/* Paints the marked pixels of the map (made for this image) inside the box: brush type 0
   the colour, 1 the hatch, 2 the picture (see FillFlood). 1 when a pixel was painted. */
int FillPaintRegion(const BYTE *map, TileImage *image, COLORREF colour, COLORREF second, int brushType, int hatchKind,
                    const BMIF *brushPicture, int minX, int minY, int maxX, int maxY);

/* Writes pixel (x, y) (blue, green, red) when it exists. */
void FillSetPixel(TileImage *image, int x, int y, const BYTE colour[3]);

/* Applies the level (modes as AlphaFillFlood) to the plane bytes marked in the map
   (made for an image of the plane's size) inside the box. 1 when a byte was written. */
int AlphaFillRegion(const BYTE *map, Plane *plane, int level, int mode, int minX, int minY, int maxX, int maxY);

#ifdef __cplusplus
}
#endif

#endif
