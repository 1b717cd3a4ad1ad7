// The tiled raster store, least form: what the image lists need of it.
#include "tiles.h"

#include <math.h>
#include <string.h>

namespace {

// Keeps pictures and 8-bit planes as grids of separately allocated tiles and converts them to and
// from whole bitmaps or byte buffers. The create functions build the record, then a zeroed tile
// array, then the tile blocks, so that the free functions can undo a half-built object. Pixel
// access goes through two address helpers that turn a top-down position into a tile and a
// bottom-up row inside it; they check no bounds, so the loops that call them clip first.
// TileImageForEachPiece copies no pixels itself but hands each tile piece, with its scaled target
// rectangle, to a callback.
int Across(int width) { return (width + TILE_SIZE - 1) / TILE_SIZE; }
int Down(int height) { return (height + TILE_SIZE - 1) / TILE_SIZE; }
// A size of 600 gives 256 for indexes 0 and 1 and 600 - 512 = 88 for index 2. The index must lie
// inside the grid; past it the result is zero or negative.
int TileExtent(int size, int index)
{
    int rest = size - index * TILE_SIZE;
    return rest < TILE_SIZE ? rest : TILE_SIZE;
}

// Rounds up to the next supported depth, so 5 becomes 8; zero and negative values become 1.
int NormalDepth(int bits)
{
    if (bits <= 1)
        return 1;
    if (bits <= 4)
        return 4;
    if (bits <= 8)
        return 8;
    if (bits <= 16)
        return 16;
    if (bits <= 24)
        return 24;
    return 32;
}

// Colour of pixel (x, y from the top) of a DIB as B, G, R.
void ReadDibPixel(const BITMAPINFOHEADER *h, const BYTE *bits, int x, int y, BYTE *bgr)
{
    // A negative biHeight marks a top-down DIB, whose first stored row is the top one. Otherwise
    // the rows are bottom-up: with height 10, y 0 is stored row 9.
    int height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    int row = h->biHeight < 0 ? y : height - 1 - y;
    const BYTE *line = bits + (size_t)RasStride(h->biWidth, h->biBitCount) * row;
    // The table is found through biSize, so a header longer than 40 bytes still leads to its
    // palette.
    const RGBQUAD *palette = (const RGBQUAD *)((const BYTE *)h + h->biSize);
    // A biClrUsed of 0 means a full table for the depth, such as 16 entries at 4 bits.
    int colours = h->biClrUsed ? (int)h->biClrUsed : (h->biBitCount <= 8 ? 1 << h->biBitCount : 0);
    int index = -1;
    switch (h->biBitCount) {
    case 1:
        // The leftmost pixel sits in the highest bit: x 10 reads byte 1 shifted right by 5.
        index = (line[x >> 3] >> (7 - (x & 7))) & 1;
        break;
    case 4:
        // Even columns are in the high half of the byte, so x 5 takes the low half of byte 2.
        index = (line[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
        break;
    case 8:
        index = line[x];
        break;
    case 16: {
        unsigned v = line[x * 2] | (unsigned)line[x * 2 + 1] << 8;
        // Blue is in the lowest five bits, which gives the B, G, R order of the output; the top
        // bit is ignored.
        unsigned c[3] = {v & 31, (v >> 5) & 31, (v >> 10) & 31};
        // Widens five bits to eight with both ends exact: 0 stays 0, 1 becomes 15 and 31 becomes
        // 255.
        for (int i = 0; i < 3; i++)
            bgr[i] = (BYTE)(c[i] ? c[i] * 8 + 7 : 0);
        return;
    }
    case 24:
        memcpy(bgr, line + x * 3, 3);
        return;
    case 32:
        memcpy(bgr, line + x * 4, 3);
        return;
    default:
        bgr[0] = bgr[1] = bgr[2] = 0;
        return;
    }
    // An index past the table gives black instead of reading beyond the palette.
    if (index < colours) {
        bgr[0] = palette[index].rgbBlue;
        bgr[1] = palette[index].rgbGreen;
        bgr[2] = palette[index].rgbRed;
    } else {
        bgr[0] = bgr[1] = bgr[2] = 0;
    }
}

// In a picture 600 x 300, pixel (300, 10) is in tile 1, column 44, stored row 256 - 1 - 10 = 245.
// A tile of another depth gives null, which the callers take as a pixel to skip.
BYTE *TilePixel24(const TileImage *image, int x, int y)
{
    const TileImageTile &t = image->tiles[x / TILE_SIZE + (y / TILE_SIZE) * Across(image->width)];
    if (t.header->biBitCount != 24)
        return nullptr;
    int row = t.header->biHeight - 1 - y % TILE_SIZE;
    return t.bits + (size_t)RasStride(t.header->biWidth, 24) * row + (x % TILE_SIZE) * 3;
}

// Plane rows have no padding, so the step between rows is the tile's own width, which is smaller
// in a narrow last column.
BYTE *PlaneByte(const Plane *plane, int x, int y)
{
    const PlaneTile &t = plane->tiles[x / TILE_SIZE + (y / TILE_SIZE) * Across(plane->width)];
    int row = t.height - 1 - y % TILE_SIZE;
    return t.bytes + (size_t)row * t.width + x % TILE_SIZE;
}

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, where a plain cast would cut toward zero.
int Round(double v)
{
    return (int)(v < 0 ? -floor(-v + 0.5) : floor(v + 0.5));
}

} // namespace

extern "C" {

TileImage *TileImageCreate(int bits, int width, int height, int paletteCount, const RGBQUAD *palette)
{
    // The limit of 65535 per side keeps the grid to at most 256 x 256 tiles, so the tile count and
    // the array size fit an int.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return nullptr;
    int depth = NormalDepth(bits);
    // A count out of range drops the palette altogether; 300 entries give none, not 256.
    if (paletteCount < 0 || paletteCount > 256)
        paletteCount = 0;
    TileImage *image = (TileImage *)RasMalloc(sizeof(TileImage));
    if (!image)
        return nullptr;
    image->tileSize = TILE_SIZE;
    image->width = width;
    image->height = height;
    image->tileCount = Across(width) * Down(height);
    image->tiles = (TileImageTile *)RasMalloc((int)sizeof(TileImageTile) * image->tileCount);
    if (!image->tiles) {
        RasFree(image);
        return nullptr;
    }
    // Must come before the tile loop: on a failed allocation TileImageFree walks the whole array
    // and relies on null for tiles not yet made.
    memset(image->tiles, 0, sizeof(TileImageTile) * (size_t)image->tileCount);
    for (int i = 0; i < image->tileCount; i++) {
        int w = TileExtent(width, i % Across(width)), h = TileExtent(height, i / Across(width));
        int stride = RasStride(w, depth);
        BITMAPINFOHEADER *hd = (BITMAPINFOHEADER *)RasMalloc(40 + paletteCount * 4);
        BYTE *px = (BYTE *)RasMalloc(stride * h);
        // Both pointers are stored before they are tested, so if only one block was obtained it is
        // still released with the image.
        image->tiles[i].header = hd;
        image->tiles[i].bits = px;
        if (!hd || !px) {
            TileImageFree(image);
            return nullptr;
        }
        memset(hd, 0, 40);
        hd->biSize = 40;
        hd->biWidth = w;
        hd->biHeight = h;
        hd->biPlanes = 1;
        hd->biBitCount = (WORD)depth;
        hd->biSizeImage = (DWORD)(stride * h);
        hd->biClrUsed = hd->biClrImportant = (DWORD)paletteCount;
        if (paletteCount && palette)
            memcpy(hd + 1, palette, (size_t)paletteCount * 4);
    }
    return image;
}

// Also takes an image that is only partly built. The tile blocks go first, since the array holds
// the only pointers to them.
void TileImageFree(TileImage *image)
{
    if (!image)
        return;
    if (image->tiles) {
        for (int i = 0; i < image->tileCount; i++) {
            if (image->tiles[i].header)
                RasFree(image->tiles[i].header);
            if (image->tiles[i].bits)
                RasFree(image->tiles[i].bits);
        }
        RasFree(image->tiles);
    }
    RasFree(image);
}

void TileImagePutDib(TileImage *image, int x, int y, int width, int height, const BITMAPINFOHEADER *header,
                     const BYTE *bits, int sourceX, int sourceY)
{
    if (!image || !header || !bits || width <= 0 || height <= 0)
        return;
    int dibHeight = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    for (int j = 0; j < height; j++) {
        int ty = y + j, sy = sourceY + j;
        if (ty < 0 || ty >= image->height || sy < 0 || sy >= dibHeight)
            continue;
        // Clipping is tested per pixel, so the rest keeps its place: with x -5, the first five
        // columns are skipped and image column 0 takes source column sourceX + 5.
        for (int i = 0; i < width; i++) {
            int tx = x + i, sx = sourceX + i;
            if (tx < 0 || tx >= image->width || sx < 0 || sx >= header->biWidth)
                continue;
            BYTE *p = TilePixel24(image, tx, ty);
            if (p)
                ReadDibPixel(header, bits, sx, sy, p);
        }
    }
}

BMIF *TileImageToDib(const TileImage *image)
{
    if (!image)
        return nullptr;
    BMIF *out = RasCreateClearBMIFStruct(1, 24, image->width, image->height);
    if (!out)
        return nullptr;
    BYTE *rows = (BYTE *)out + out->biSize;
    int stride = RasStride(image->width, 24);
    for (int y = 0; y < image->height; y++) {
        // The output is one bottom-up DIB, so picture row 0 goes into the last stored row.
        BYTE *line = rows + (size_t)stride * (image->height - 1 - y);
        for (int x = 0; x < image->width; x++) {
            // Pixels of tiles that are not 24-bit are not written and keep what the new DIB held.
            const BYTE *p = TilePixel24(image, x, y);
            if (p)
                memcpy(line + x * 3, p, 3);
        }
    }
    return out;
}

void TileImageForEachPiece(void *context, int x, int y, int width, int height, const TileImage *image, int sourceX,
                           int sourceY, int sourceWidth, int sourceHeight, TilePieceProc callback)
{
    if (!callback || !image || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    // Only the tile walk is clipped to the picture; sourceX and sourceY stay as given, because the
    // mapping below measures from them.
    int x0 = sourceX < 0 ? 0 : sourceX, y0 = sourceY < 0 ? 0 : sourceY;
    int x1 = sourceX + sourceWidth, y1 = sourceY + sourceHeight;
    if (x1 > image->width)
        x1 = image->width;
    if (y1 > image->height)
        y1 = image->height;
    double fx = (double)width / sourceWidth, fy = (double)height / sourceHeight;
    for (int row = y0 / TILE_SIZE; row * TILE_SIZE < y1; row++) {
        int py0 = row * TILE_SIZE > y0 ? row * TILE_SIZE : y0;
        int py1 = (row + 1) * TILE_SIZE < y1 ? (row + 1) * TILE_SIZE : y1;
        for (int col = x0 / TILE_SIZE; col * TILE_SIZE < x1; col++) {
            int px0 = col * TILE_SIZE > x0 ? col * TILE_SIZE : x0;
            int px1 = (col + 1) * TILE_SIZE < x1 ? (col + 1) * TILE_SIZE : x1;
            // Both edges go through the same rounding, so neighbouring pieces share an edge. With
            // 512 source pixels drawn 301 wide, the border at 256 maps to 150.5, rounded to 151,
            // and the pieces are 151 and 150 wide.
            int dx0 = x + Round((px0 - sourceX) * fx), dx1 = x + Round((px1 - sourceX) * fx);
            int dy0 = y + Round((py0 - sourceY) * fy), dy1 = y + Round((py1 - sourceY) * fy);
            // Under strong reduction a piece can round to no width or height; it is then left out.
            if (dx1 <= dx0 || dy1 <= dy0 || px1 <= px0 || py1 <= py0)
                continue;
            const TileImageTile &t = image->tiles[col + row * Across(image->width)];
            callback(context, dx0, dy0, dx1 - dx0, dy1 - dy0, t.header, t.bits, px0 - col * TILE_SIZE,
                     py0 - row * TILE_SIZE, px1 - px0, py1 - py0);
        }
    }
}

Plane *PlaneCreate(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return nullptr;
    Plane *plane = (Plane *)RasMalloc(sizeof(Plane));
    if (!plane)
        return nullptr;
    plane->tileSize = TILE_SIZE;
    plane->width = width;
    plane->height = height;
    plane->tileCount = Across(width) * Down(height);
    plane->tiles = (PlaneTile *)RasMalloc((int)sizeof(PlaneTile) * plane->tileCount);
    if (!plane->tiles) {
        RasFree(plane);
        return nullptr;
    }
    // Lets PlaneFree release a plane whose tile loop stopped halfway.
    memset(plane->tiles, 0, sizeof(PlaneTile) * (size_t)plane->tileCount);
    for (int i = 0; i < plane->tileCount; i++) {
        PlaneTile &t = plane->tiles[i];
        t.width = TileExtent(width, i % Across(width));
        t.height = TileExtent(height, i / Across(width));
        t.bytes = (BYTE *)RasMalloc(t.width * t.height);
        if (!t.bytes) {
            PlaneFree(plane);
            return nullptr;
        }
    }
    return plane;
}

Plane *PlaneFromBytes(int width, int height, const BYTE *bytes)
{
    if (!bytes)
        return nullptr;
    Plane *plane = PlaneCreate(width, height);
    if (!plane)
        return nullptr;
    // The buffer is bottom-up over the whole height while PlaneByte flips rows within one tile, so
    // the two flips are separate: at height 300, y 0 comes from buffer row 299.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            *PlaneByte(plane, x, y) = bytes[(size_t)(height - 1 - y) * width + x];
    return plane;
}

void PlaneFree(Plane *plane)
{
    if (!plane)
        return;
    if (plane->tiles) {
        for (int i = 0; i < plane->tileCount; i++)
            if (plane->tiles[i].bytes)
                RasFree(plane->tiles[i].bytes);
        RasFree(plane->tiles);
    }
    RasFree(plane);
}

BYTE *PlaneToBytes(const Plane *plane)
{
    if (!plane)
        return nullptr;
    BYTE *out = (BYTE *)RasMalloc(plane->width * plane->height);
    if (!out)
        return nullptr;
    for (int y = 0; y < plane->height; y++)
        for (int x = 0; x < plane->width; x++)
            out[(size_t)(plane->height - 1 - y) * plane->width + x] = *PlaneByte(plane, x, y);
    return out;
}

void PlaneStretchBlit(Plane *destination, int x, int y, int width, int height, const Plane *source, int sourceX,
                      int sourceY, int sourceWidth, int sourceHeight)
{
    if (!destination || !source || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    for (int j = 0; j < height; j++) {
        int ty = y + j;
        // The product is taken in 64 bits so that it cannot overflow. Two source rows drawn four
        // high give rows 0, 0, 1, 1.
        int sy = sourceY + (int)((long long)j * sourceHeight / height);
        if (ty < 0 || ty >= destination->height || sy < 0 || sy >= source->height)
            continue;
        for (int i = 0; i < width; i++) {
            int tx = x + i;
            int sx = sourceX + (int)((long long)i * sourceWidth / width);
            if (tx < 0 || tx >= destination->width || sx < 0 || sx >= source->width)
                continue;
            *PlaneByte(destination, tx, ty) = *PlaneByte(source, sx, sy);
        }
    }
}

} // extern "C"
