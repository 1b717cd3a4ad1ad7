/*
 * The tiled raster store of the editor and its blits.
 *
 * TileImage: a picture cut into tiles of 256 x 256 pixels (the last column and the last
 * row smaller), tile row 0 at the top; each tile is a small bottom-up DIB of its own (a
 * header block with the palette, and a bits block). Every image the editor makes is
 * 24-bit without palette, and the operations that write or address pixels assume 24-bit
 * tiles. Plane: the 8-bit companion on the same tile grid (alpha: 255 opaque, 0
 * transparent; selection masks: 255 selected), rows of bytes bottom-up, no padding.
 * DibSection: an off-screen GDI DIB section with its header and palette.
 *
 * Rectangles are x, y, width, height, origin top left, in pixels. Operations accept null
 * pictures quietly (nothing done, null or 0 returned); creators return null on a size of
 * 0 or less or a failed allocation, after freeing what they had made. Every block comes
 * from RasMalloc and goes back with RasFree; an image or plane owns all its tiles.
 *
 * The blits (Blit*) copy pixels to device contexts through BitBlt, StretchBlt and
 * StretchDIBits, cut into strips of at most 256 x 256 source pixels (8 on an axis
 * enlarged more than 15 times) as the process-wide blit mode asks.
 *
 * Everything here is single-threaded: the draw origin and the blit mode are process-wide.
 */
#ifndef SK_TILES_H
#define SK_TILES_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "pixhub.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TILE_SIZE 256

/* ------------------------------------------------------------------ records */

/* One colour tile: a DIB header with its palette, and the rows. */
typedef struct TileImageTile {
    BITMAPINFOHEADER *header; /* header and palette (RasMalloc): biWidth/biHeight = tile size */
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
    BYTE *bytes;    /* width x height bytes, rows bottom-up, no padding (RasMalloc) */
} PlaneTile;

/* A tiled 8-bit plane (alpha: 255 opaque). Tiles match a TileImage of the same size. */
typedef struct Plane {
    int32_t tileSize;  /* always TILE_SIZE */
    int32_t width;     /* pixels, > 0 */
    int32_t height;    /* pixels, > 0 */
    int32_t tileCount; /* tiles across x tiles down */
    PlaneTile *tiles;  /* row-major, tile row 0 at the top (RasMalloc) */
} Plane;

/* An off-screen DIB section. header and palette sit together, so &header is the
   section's BITMAPINFO. */
typedef struct DibSection {
    HBITMAP bitmap;           /* made by CreateDIBSection (DIB_RGB_COLORS, screen DC) */
    BYTE *bits;               /* its pixel memory: bottom-up rows padded to 32 bits */
    BITMAPINFOHEADER header;  /* biHeight positive; biClrUsed = biClrImportant = palette length */
    RGBQUAD palette[256];     /* the first palette-length entries copied from the caller */
} DibSection;

/* A rectangle x, y, width, height (TileRectClipScaled). */
typedef struct TileRect {
    int32_t x, y, width, height;
} TileRect;

/* (records with pointers: pinned for the 32-bit build, the compiler's layout in 64 bits) */
PIX_LAYOUT32_ASSERT(sizeof(TileImageTile) == 8 && sizeof(TileImage) == 20, "TileImage layout");
PIX_LAYOUT32_ASSERT(sizeof(PlaneTile) == 12 && sizeof(Plane) == 20, "Plane layout");
PIX_LAYOUT32_ASSERT(sizeof(DibSection) == 8 + 40 + 1024, "DibSection layout");
PIX_LAYOUT32_ASSERT(offsetof(DibSection, header) == 8 && offsetof(DibSection, palette) == 48, "DibSection layout");

/* ------------------------------------------------------------------ callbacks */

/* Piece callback of TileImageForEachPiece: the piece's destination rectangle, the tile's
   header and bits, and the piece's source rectangle inside the tile (row counted from
   the top). The context is passed through untouched. */
typedef void (*TilePieceProc)(void *context, int x, int y, int width, int height, const BITMAPINFOHEADER *header,
                              const BYTE *bits, int sourceX, int sourceY, int sourceWidth, int sourceHeight);

/* Progress of TileImageFromDibProgress: (total, base) as the caller passed them, the tiles
   of the picture and the tiles done so far (from 1). 0 stops the conversion. */
typedef int (*TileProgressProc)(int total, int base, int tileCount, int tilesDone);

/* GDI drawing callback of TileImageDrawGdi / PlaneDrawGdi: the piece in picture
   coordinates; the DC's 0, 0 is the piece's top-left (the draw origin). Result unused. */
typedef int (*TileGdiProc)(HDC dc, int x, int y, int width, int height);
/* Filter: 0 skips the piece (picture coordinates). */
typedef int (*TileGdiFilter)(int x, int y, int width, int height);

/* ------------------------------------------------------------------ TileImage */

/* New image (depth normalised: 1; up to 4 -> 4; up to 8 -> 8; up to 16 -> 16; up to 24 ->
   24; more -> 32; palette entries copied, at most 256); pixels not cleared. Null when a
   size is <= 0 or memory runs out. Free with TileImageFree. */
TileImage *TileImageCreate(int bits, int width, int height, int paletteCount, const RGBQUAD *palette);
/* Frees every tile, the tile array and the record; null ignored. */
void TileImageFree(TileImage *image);

/* New 24-bit image of the packed DIB's size holding its pixels (any depth converted);
   null for a null or unusable DIB or when memory runs out. Caller frees. */
TileImage *TileImageFromDib(const BMIF *dib);
/* New 24-bit width x height image filled from the DIB rectangle at source x, y. */
TileImage *TileImageFromDibRect(const BMIF *dib, int sourceX, int sourceY, int width, int height);
/* TileImageFromDib tile by tile, calling progress(total, base, tiles, done) after each
   tile. When the callback answers 0 the work stops, everything made is freed and the
   result is null. Without a callback or with total < 1 it is TileImageFromDib. */
TileImage *TileImageFromDibProgress(const BMIF *dib, TileProgressProc progress, int total, int base);

/* Writes the DIB rectangle at source x, y (1, 4, 8, 16 (5-5-5), 24 or 32 bits, rows
   bottom-up padded to 32 bits; palette right after the 40-byte header) into the 24-bit
   image at x, y, clipped on both sides. Palette indices past the DIB's table take entry 0.
   The header and the bits may be separate blocks. */
void TileImagePutDib(TileImage *image, int x, int y, int width, int height, const BITMAPINFOHEADER *header,
                     const BYTE *bits, int sourceX, int sourceY);
/* TileImagePutDib with the bits that follow the packed DIB's header and palette. */
void TileImagePutPackedDib(TileImage *image, int x, int y, int width, int height, const BMIF *dib, int sourceX,
                           int sourceY);

/* New packed 24-bit DIB (BMIF) of the whole image; caller frees with RasFree; null on failure. */
BMIF *TileImageToDib(const TileImage *image);
/* New packed 24-bit width x height DIB holding that rectangle; parts outside the image
   are not written. */
BMIF *TileImageToDibRect(const TileImage *image, int x, int y, int width, int height);
/* New packed 32-bit DIB of the whole image (fourth bytes 0), the form the raster core's
   frame walks work on; caller frees with RasFree; null on failure. */
BMIF *TileImageToDib32(const TileImage *image);
/* New 24-bit DibSection of width x height holding that rectangle (DibFreeSection). */
DibSection *TileImageToDibSection(const TileImage *image, int x, int y, int width, int height);

/* Same-scale copy of a rectangle, clipped against both images (source and destination may
   be the same image). Destination tiles that are not 24-bit are left alone. */
void TileImageBlit(TileImage *destination, int x, int y, int width, int height, const TileImage *source,
                   int sourceX, int sourceY);
/* New 24-bit width x height image holding that rectangle of the source (pixels that fall
   outside the source are not cleared); null for null. */
TileImage *TileImageCloneRect(const TileImage *source, int x, int y, int width, int height);
/* Whole copy; null for null. */
TileImage *TileImageClone(const TileImage *image);
/* Fills the rectangle (clipped) with the colour (0x00BBGGRR); returns 1 (0 for null). */
int TileImageFill(TileImage *image, COLORREF colour, int x, int y, int width, int height);

/* Address of pixel (x, y)'s three bytes B, G, R; null outside, for null or for a tile
   that is not 24-bit. */
BYTE *TileImagePixelPtr(const TileImage *image, int x, int y);
/* The pixel's tile header, and in the outs the tile bits and the column and row inside
   the tile (row counted from the top); null outside the image. Outs may be null. */
BITMAPINFOHEADER *TileImageLocatePixel(const TileImage *image, int x, int y, BYTE **bits, int *column, int *row);

/* Maps the source rectangle onto the destination rectangle at any scale and calls back
   once per tile piece (pieces meet without gap or overlap); nothing for a null callback
   or image or a size <= 0. */
void TileImageForEachPiece(void *context, int x, int y, int width, int height, const TileImage *image, int sourceX,
                           int sourceY, int sourceWidth, int sourceHeight, TilePieceProc callback);
/* The same operation under its second name. */
void TileImageForEachPieceTwin(void *context, int x, int y, int width, int height, const TileImage *image,
                               int sourceX, int sourceY, int sourceWidth, int sourceHeight, TilePieceProc callback);

/* Draws the source rectangle onto the DC rectangle tile by tile through BlitDib,
   stretched when the sizes differ. Equal sizes: non-zero when any blit drew; different
   sizes: the sum of the blits' results. 0 and nothing drawn when a size is <= 0. */
int TileImageDrawToDc(HDC dc, int x, int y, int width, int height, const TileImage *image, int sourceX, int sourceY,
                      int sourceWidth, int sourceHeight, DWORD rop);
/* Combines a source rectangle into a destination rectangle with a raster operation
   (SRCCOPY, SRCAND, SRCPAINT, SRCINVERT, ...) and scaling (nearest neighbour). 0 and
   nothing done when the source size is <= 0 or nothing is left after clipping. */
int TileImageRopBlit(TileImage *destination, int x, int y, int width, int height, const TileImage *source,
                     int sourceX, int sourceY, int sourceWidth, int sourceHeight, DWORD rop);
/* Paints a transparency mask in a colour onto a DC: colour where a pixel is transparent
   (key-mask pixel not black, or plane byte 0), black elsewhere, with the raster operation
   (the views use SRCINVERT). Either the key mask or the plane may be null. */
int TileDrawMaskToDc(HDC dc, int x, int y, int width, int height, const TileImage *keyMask, const Plane *plane,
                     int sourceX, int sourceY, int sourceWidth, int sourceHeight, COLORREF colour, DWORD rop);

/* Clips a same-scale copy: (destination x, y) into an area of destination width x height,
   from (source x, y) of an area of source width x height, width x height pixels. The
   in-out values come back clipped; the result is 1 when width and height are > 0. */
int TileClipRectPair(int *destinationX, int *destinationY, int destinationWidth, int destinationHeight,
                     int *sourceX, int *sourceY, int sourceWidth, int sourceHeight, int *width, int *height);
/* Clips a scaled copy of the source rectangle (in an image of source width x height) onto
   the destination rectangle (in one of destination width x height); both rectangles are
   in-out. 1 when something is left. */
int TileRectClipScaled(TileRect *destination, int destinationWidth, int destinationHeight, int sourceWidth,
                       int sourceHeight, TileRect *source);

/* ------------------------------------------------------------------ DibSection */

/* New section (depth normalised as for TileImageCreate, palette length limited to 256);
   null when a size is <= 0, memory is short or CreateDIBSection fails. */
DibSection *DibCreateSection(int bits, int width, int height, int paletteCount, const RGBQUAD *palette);
/* Deletes the bitmap and frees the record; null ignored. */
void DibFreeSection(DibSection *section);
/* New packed DIB (BMIF) with the section's header, palette and bits; null for null. */
BMIF *DibSectionToPacked(const DibSection *section);
/* New packed 24-bit width x height DIB with that rectangle of a 24-bit section; parts
   outside the section are not written. Null for another depth. */
BMIF *DibSectionCopyRect(const DibSection *section, int x, int y, int width, int height);

/* ------------------------------------------------------------------ Plane */

/* New plane, bytes not cleared; null when a size is <= 0 or memory runs out. */
Plane *PlaneCreate(int width, int height);
/* PlaneCreate with every byte set to the value. */
Plane *PlaneCreateFilled(int width, int height, int value);
/* Frees the tiles, the array and the record; null ignored. */
void PlaneFree(Plane *plane);
/* New plane from width x height bytes, rows bottom-up; null for a null buffer. */
Plane *PlaneFromBytes(int width, int height, const BYTE *bytes);
/* New width x height plane read from a width x height buffer starting at source x, y. */
Plane *PlaneFromBytesRect(const BYTE *bytes, int sourceX, int sourceY, int width, int height);
/* New width x height byte buffer, rows bottom-up (caller frees with RasFree); null for null. */
BYTE *PlaneToBytes(const Plane *plane);
/* New buffer of the rectangle clipped to the plane (clipped width x clipped height bytes,
   rows bottom-up); null for null or an empty rectangle. */
BYTE *PlaneRectToBytes(const Plane *plane, int x, int y, int width, int height);
/* Same-scale copy, clipped to both planes (source and destination may be the same). */
void PlaneBlit(Plane *destination, int x, int y, int width, int height, const Plane *source, int sourceX,
               int sourceY);
/* Whole copy; null for null. */
Plane *PlaneClone(const Plane *plane);
/* New width x height plane holding that rectangle (bytes outside the source not cleared). */
Plane *PlaneCloneRect(const Plane *plane, int x, int y, int width, int height);
/* Copy with nearest-neighbour scaling; with a key image (of the source plane's size) only
   where the key pixel's first byte (blue) is 0. 1 when copied; 0 and nothing done for a
   null plane, a source size <= 0 or nothing left after clipping. */
int PlaneStretchBlitKeyed(Plane *destination, int x, int y, int width, int height, const Plane *source,
                          const TileImage *key, int sourceX, int sourceY, int sourceWidth, int sourceHeight);
/* PlaneStretchBlitKeyed without key. */
int PlaneStretchBlit(Plane *destination, int x, int y, int width, int height, const Plane *source, int sourceX,
                     int sourceY, int sourceWidth, int sourceHeight);
/* Address of the byte at (x, y); null for null or outside. */
BYTE *PlanePixelPtr(const Plane *plane, int x, int y);

/* Draws the source rectangle into the destination rectangle: through the alpha plane
   (of the source's size: new = floor((dst x (255 - a) + src x a) / 255 + 0.5)), the
   mask image (white = transparent) limiting it; without alpha through the mask (SRCAND
   then SRCPAINT) or as a plain copy. Scaled when the sizes differ. 1 when drawn. */
int TileImageCompose(TileImage *destination, int x, int y, int width, int height, const TileImage *source,
                     const TileImage *mask, const Plane *alpha, int sourceX, int sourceY, int sourceWidth,
                     int sourceHeight);

/* ------------------------------------------------------------------ GDI drawing on tiles */

/* The draw origin: the picture position of the piece a drawing callback is drawing. */
void TileSetDrawOrigin(int x, int y);
void TileGetDrawOrigin(int *x, int *y);
/* Draws on the 24-bit image in the rectangle with GDI, one tile piece at a time through a
   scratch DIB section; with a mask plane and a mask callback, every plane byte of a
   pixel the mask callback draws becomes 255. 1 when it ran, 0 when nothing was done. */
int TileImageDrawGdi(TileImage *image, Plane *mask, int x, int y, int width, int height, TileGdiProc imageProc,
                     TileGdiProc maskProc, TileGdiFilter filter);
/* Draws on a plane: every pixel the callback touches gets the value (0..255) set (mode
   0), added (1, up to 255) or subtracted (2, down to 0). 1 when it ran. */
int PlaneDrawGdi(Plane *plane, int x, int y, int width, int height, int mode, int value, TileGdiProc proc,
                 TileGdiFilter filter);

/* ------------------------------------------------------------------ screen blits */

/* Stores the screen size (unused) and sets blit mode 0. */
void BlitInit(int width, int height);
/* 0 = whole operation first, strips when it fails; 1 = always strips; others ignored. */
void BlitSetMode(int mode);
int BlitGetMode(void);
/* BitBlt in blocks of at most 256 x 256: non-zero on success, 0 on failure or an unknown mode. */
int BlitCopy(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
/* StretchBlt in strips: non-zero on success, 0 on failure or an unknown mode. An empty
   source or destination (a size of 0 or less) draws nothing and answers 1 in every mode. */
int BlitStretch(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop);
/* StretchDIBits in strips (source y counted from the top of the picture): the scan lines
   drawn, -1 on failure or an unknown mode; an empty source or destination draws nothing
   and answers 0. The caller's BITMAPINFO is never written. */
int BlitDib(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
            int sourceHeight, const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop);
/* SRCCOPY: BlitCopy for equal sizes, else BlitStretch; 1 or 0. */
int BlitCopyOrStretch(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                      int sourceWidth, int sourceHeight);
/* Equal sizes: BlitDib SRCCOPY; else stretched (COLORONCOLOR) through a temporary bitmap
   of the destination size, with the palette realised when given. -1 on failure. */
int BlitDibScaled(HPALETTE palette, HDC dc, int x, int y, int width, int height, int sourceX, int sourceY,
                  int sourceWidth, int sourceHeight, const void *bits, const BITMAPINFO *info, UINT usage);
/* A bitmap compatible with the DC, else a DIB section of the DC's depth; null when a size
   is <= 0 or exceeds 32000. Caller deletes it. */
HBITMAP BlitCreateBitmap(HDC dc, int width, int height);
/* SetStretchBltMode; the previous mode. */
int BlitSetStretchMode(HDC dc, int mode);

#ifdef __cplusplus
}
#endif

#endif /* SK_TILES_H */
