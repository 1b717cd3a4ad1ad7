// ImgListAddTiled: an image-list entry made from a tiled picture. In an object file of
// its own, so that programs without the tiled store (viewpick) link the lists alone.
#include "imglist.h"

#include <string.h>

#include "tiles.h"

namespace {

struct PieceWalk {
    TileImage *fitted; // the picture being made, of the fitted size
    bool failed;       // a piece could not be made
};

// A tile piece as its own BMIF, resized smoothly to the piece's destination size and
// written into the fitted picture.
void PutPiece(void *context, int x, int y, int width, int height, const BITMAPINFOHEADER *header,
              const BYTE *bits, int sourceX, int sourceY, int sourceWidth, int sourceHeight)
{
    PieceWalk *walk = (PieceWalk *)context;
    int colours = header->biClrUsed ? (int)header->biClrUsed : (header->biBitCount <= 8 ? 1 << header->biBitCount : 0);
    BMIF *piece = RasCreateSameParamBMIF((const RGBQUAD *)((const BYTE *)header + header->biSize), colours,
                                         sourceWidth, sourceHeight, header->biBitCount);
    if (!piece) {
        walk->failed = true;
        return;
    }
    // Rows of the piece, bottom-up like the tile's; pieces start on whole bytes only at
    // 8 bits and more, which is what the tiles hold.
    int bpp = header->biBitCount;
    int tileStride = RasStride(header->biWidth, bpp), pieceStride = RasStride(sourceWidth, bpp);
    BYTE *rows = (BYTE *)piece + piece->biSize + RasGetColorCntFromBMIF(piece) * 4;
    for (int r = 0; r < sourceHeight; r++) {
        const BYTE *from = bits + (size_t)tileStride * (header->biHeight - 1 - (sourceY + r)) + sourceX * bpp / 8;
        memcpy(rows + (size_t)pieceStride * (sourceHeight - 1 - r), from, (size_t)(sourceWidth * bpp + 7) / 8);
    }
    BMIF *sized = RasConvOneDataMagSize(piece, width, height, RAS_MAG_SMOOTH, nullptr);
    RasFree(piece);
    if (!sized) {
        walk->failed = true;
        return;
    }
    TileImagePutDib(walk->fitted, x, y, width, height, sized,
                    (const BYTE *)sized + sized->biSize + RasGetColorCntFromBMIF(sized) * 4, 0, 0);
    RasFree(sized);
}

} // namespace

extern "C" int ImgListAddTiled(int list, const TileImage *image, const Plane *alpha, int *outWidth, int *outHeight)
{
    int cellWidth = 0, cellHeight = 0;
    ImgListGetEntry(list, 0, nullptr, nullptr, &cellWidth, &cellHeight);
    if (!image || cellWidth <= 0 || cellHeight <= 0)
        return 0;
    int w = 0, h = 0;
    ImgListFitSize(image->width, image->height, cellWidth, cellHeight, &w, &h);
    PieceWalk walk = {TileImageCreate(24, w, h, 0, nullptr), false};
    if (!walk.fitted)
        return 0;
    TileImageForEachPiece(&walk, 0, 0, w, h, image, 0, 0, image->width, image->height, PutPiece);
    BMIF *picture = walk.failed ? nullptr : TileImageToDib(walk.fitted);
    TileImageFree(walk.fitted);
    if (!picture)
        return 0;
    BYTE *bytes = nullptr;
    if (alpha) {
        Plane *small = PlaneCreate(w, h);
        if (small) {
            PlaneStretchBlit(small, 0, 0, w, h, alpha, 0, 0, alpha->width, alpha->height);
            bytes = PlaneToBytes(small);
            PlaneFree(small);
        }
        if (!bytes) {
            RasFree(picture);
            return 0;
        }
    }
    int entry = ImgListStoreEntry(list, picture, bytes);
    if (entry) {
        if (outWidth)
            *outWidth = w;
        if (outHeight)
            *outHeight = h;
    }
    return entry;
}
