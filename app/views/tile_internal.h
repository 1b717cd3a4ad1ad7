// Helpers shared by the tiled store's source files (not part of its interface).
#ifndef SK_TILE_INTERNAL_H
#define SK_TILE_INTERNAL_H

#include "tiles.h"

#include <math.h>
#include <string.h>

namespace tilestore {

inline int Across(int width) { return (width + TILE_SIZE - 1) / TILE_SIZE; }
inline int Down(int height) { return (height + TILE_SIZE - 1) / TILE_SIZE; }
// Width (or height) of tile column (row) index of a picture size pixels wide (high).
inline int TileExtent(int size, int index)
{
    int rest = size - index * TILE_SIZE;
    return rest < TILE_SIZE ? rest : TILE_SIZE;
}
inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }
// Bytes of a row of width pixels at bits per pixel, padded to 32 bits.
inline int Stride(int width, int bits) { return ((width * bits + 31) / 32) * 4; }
// Nearest integer, halves away from zero.
inline int Round(double v) { return (int)(v < 0 ? -floor(-v + 0.5) : floor(v + 0.5)); }

// Address of 24-bit pixel (x, y) of an image (inside, 24-bit tile); no checks.
inline BYTE *Pixel24(const TileImage *image, int x, int y)
{
    const TileImageTile &t = image->tiles[x / TILE_SIZE + (y / TILE_SIZE) * Across(image->width)];
    int row = t.header->biHeight - 1 - y % TILE_SIZE;
    return t.bits + (size_t)Stride(t.header->biWidth, 24) * row + (x % TILE_SIZE) * 3;
}
// Address of plane byte (x, y) (inside); no checks.
inline BYTE *PlaneByte(const Plane *plane, int x, int y)
{
    const PlaneTile &t = plane->tiles[x / TILE_SIZE + (y / TILE_SIZE) * Across(plane->width)];
    int row = t.height - 1 - y % TILE_SIZE;
    return t.bytes + (size_t)row * t.width + x % TILE_SIZE;
}
inline bool Is24(const TileImageTile &t) { return t.header && t.header->biBitCount == 24; }

// The block of tiles a rectangle touches: first and last column and row, limited to the
// picture's tiles; empty when first > last.
struct TileBlock {
    int col0, col1, row0, row1;
};
inline TileBlock BlockOf(int imageWidth, int imageHeight, int x, int y, int width, int height)
{
    TileBlock b;
    b.col0 = Max(0, x / TILE_SIZE);
    b.col1 = Min(Across(imageWidth) - 1, (x + width - 1) / TILE_SIZE);
    b.row0 = Max(0, y / TILE_SIZE);
    b.row1 = Min(Down(imageHeight) - 1, (y + height - 1) / TILE_SIZE);
    if (x + width <= 0 || y + height <= 0 || width <= 0 || height <= 0)
        b.col1 = b.col0 - 1;
    return b;
}

// The piece mapping of TileImageForEachPiece over the tile grid of a picture of
// imageWidth x imageHeight: per piece the destination rectangle, the tile's column and
// row, and the piece inside the tile (row counted from the top).
typedef void (*PieceProc)(void *context, int x, int y, int width, int height, int column, int row, int pieceX,
                          int pieceY, int pieceWidth, int pieceHeight);
void MapPieces(void *context, int x, int y, int width, int height, int imageWidth, int imageHeight, int sourceX,
               int sourceY, int sourceWidth, int sourceHeight, PieceProc callback);

} // namespace tilestore

#endif
