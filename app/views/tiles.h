/*
 * The tiled raster store in its least form: the 24-bit tiled colour image (TileImage) and
 * the 8-bit tiled plane (Plane), with the operations the image lists use. Pictures are
 * cut into tiles of 256 x 256 pixels (the last column and the last row smaller), tile
 * row 0 at the top; each colour tile is a small bottom-up DIB, each plane tile rows of
 * bytes bottom-up without padding. Every block comes from RasMalloc.
 *
 * The edit views replace the insides of tile_least.cpp and add the rest of the store.
 */
#ifndef SK_TILES_H
#define SK_TILES_H

#include <windows.h>
#include <stdint.h>

#include "pixhub.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TILE_SIZE 256

/* One colour tile: a DIB header with its palette, and the rows. */
typedef struct TileImageTile {
    BITMAPINFOHEADER *header; /* header and palette (RasMalloc) */
    BYTE *bits;               /* tile height rows of stride bytes, bottom row first (RasMalloc) */
} TileImageTile;

/* A tiled colour image. */
typedef struct TileImage {
    int32_t tileSize;     /* always TILE_SIZE */
    int32_t width;        /* pixels, > 0 */
    int32_t height;       /* pixels, > 0 */
    int32_t tileCount;    /* tiles across x tiles down */
    TileImageTile *tiles; /* row-major, tile row 0 at the top (RasMalloc) */
} TileImage;

/* One plane tile. */
typedef struct PlaneTile {
    int32_t width;  /* pixels */
    int32_t height; /* pixels */
    BYTE *bytes;    /* width x height bytes, rows bottom-up (RasMalloc) */
} PlaneTile;

/* A tiled 8-bit plane (alpha: 255 opaque). */
typedef struct Plane {
    int32_t tileSize;  /* always TILE_SIZE */
    int32_t width;     /* pixels, > 0 */
    int32_t height;    /* pixels, > 0 */
    int32_t tileCount; /* tiles across x tiles down */
    PlaneTile *tiles;  /* row-major, tile row 0 at the top (RasMalloc) */
} Plane;

/* Piece callback of TileImageForEachPiece: the piece's destination rectangle, the tile's
   header and bits, and the piece's source rectangle inside the tile (row counted from
   the top). */
typedef void (*TilePieceProc)(void *context, int x, int y, int width, int height, const BITMAPINFOHEADER *header,
                              const BYTE *bits, int sourceX, int sourceY, int sourceWidth, int sourceHeight);

/* New image (depth normalised to 1, 4, 8, 16, 24 or 32; palette entries copied); pixels
   not cleared. Null when a size is <= 0 or memory runs out. Free with TileImageFree. */
TileImage *TileImageCreate(int bits, int width, int height, int paletteCount, const RGBQUAD *palette);
void TileImageFree(TileImage *image);
/* Writes the DIB rectangle at source x, y (any depth, bottom-up rows) into the 24-bit
   image at x, y, clipped on both sides. */
void TileImagePutDib(TileImage *image, int x, int y, int width, int height, const BITMAPINFOHEADER *header,
                     const BYTE *bits, int sourceX, int sourceY);
/* New packed 24-bit DIB of the whole image (caller frees with RasFree); null on failure. */
BMIF *TileImageToDib(const TileImage *image);
/* Maps the source rectangle onto the destination rectangle at any scale, calling back
   once per tile piece; nothing for a null callback or image or a size <= 0. */
void TileImageForEachPiece(void *context, int x, int y, int width, int height, const TileImage *image, int sourceX,
                           int sourceY, int sourceWidth, int sourceHeight, TilePieceProc callback);

/* New plane, bytes not cleared; null when a size is <= 0 or memory runs out. */
Plane *PlaneCreate(int width, int height);
/* New plane from width x height bytes, rows bottom-up; null for a null buffer. */
Plane *PlaneFromBytes(int width, int height, const BYTE *bytes);
void PlaneFree(Plane *plane);
/* New width x height byte buffer, rows bottom-up (caller frees with RasFree); null for null. */
BYTE *PlaneToBytes(const Plane *plane);
/* Copies the source rectangle into the destination rectangle, nearest neighbour when the
   sizes differ; clipped to both planes. */
void PlaneStretchBlit(Plane *destination, int x, int y, int width, int height, const Plane *source, int sourceX,
                      int sourceY, int sourceWidth, int sourceHeight);

#ifdef __cplusplus
}
#endif

#endif /* SK_TILES_H */
