// The tiled colour image: creation, DIB exchange, copies, fills, pixel addressing, the
// piece mapping and the clipping rules.
#include "tile_internal.h"

#include "pixsize.h"

using namespace tilestore;

namespace {

// Rounds a depth up to the next one a tile can have, so 5 becomes 8 and 15 becomes 16. Zero and
// negative values end at 1, and anything above 24 ends at 32. TileImageCreate relies on this to
// size tile rows and fill the headers with a standard depth.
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

// A DIB read as a source of rows: its size, depth, row stride and the 256 colours its
// indices map to (indices past its colour table take entry 0).
struct DibSource {
    // Filled by OpenDib and only read afterwards. The structure points into the caller's pixel
    // memory instead of copying it, so that memory must stay alive until the last row has been
    // read.
    int width, height; // height > 0
    bool topDown;      // rows stored top row first (negative biHeight)
    int bits;          // bits per pixel
    int stride;        // bytes per stored row
    const BYTE *rows;  // first stored row
    BYTE lut[256][3];  // index -> B, G, R
    DWORD lut32[256];  // index -> B | G << 8 | R << 16 (the same colours, for word-wise rows)
};

// Checks a header and its pixel pointer and fills the row source from them. On false the structure
// may be only partly filled and must not be passed to ReadDibRow.
bool OpenDib(DibSource *s, const BITMAPINFOHEADER *h, const BYTE *bits)
{
    // INT32_MIN is refused because it has no positive counterpart in 32 bits, so the negation for
    // top-down pictures would overflow.
    if (!h || !bits || h->biWidth <= 0 || h->biHeight == 0 || h->biHeight == INT32_MIN)
        return false;
    s->width = h->biWidth;
    s->topDown = h->biHeight < 0;
    s->height = s->topDown ? -h->biHeight : h->biHeight;
    s->bits = h->biBitCount;
    // Depth 0 is measured as 1 bit, matching the default branch of ReadDibRow. A negative result
    // from either size helper means the row or the whole picture cannot be expressed, and the
    // picture is refused before any row offset is computed.
    int32_t stride = PixRowBytes(s->width, s->bits == 0 ? 1 : s->bits);
    if (stride < 0 || PixSizeMulAdd(stride, s->height, 0) < 0)
        return false;
    s->stride = stride;
    s->rows = bits;
    memset(s->lut, 0, sizeof s->lut);
    if (s->bits <= 8) {
        // The colour table right after the 40-byte header; its length as the raster core
        // counts it. An index past it takes entry 0 (black when there is no table).
        const RGBQUAD *table = (const RGBQUAD *)((const BYTE *)h + 40);
        int count = RasGetColorCntFromBMIF(h);
        for (int i = 0; i < 256; i++) {
            // With 16 table entries, index 15 uses its own colour while 16 to 255 repeat entry 0.
            // Filling all 256 slots lets the row readers look up any byte without a range check.
            int e = i < count ? i : 0;
            if (count > 0) {
                s->lut[i][0] = table[e].rgbBlue;
                s->lut[i][1] = table[e].rgbGreen;
                s->lut[i][2] = table[e].rgbRed;
            }
            // The top byte stays 0, and the 8-bit branch of ReadDibRow depends on that: it joins
            // these words without masking them.
            s->lut32[i] = (DWORD)s->lut[i][0] | (DWORD)s->lut[i][1] << 8 | (DWORD)s->lut[i][2] << 16;
        }
    }
    return true;
}

// Converts n pixels of DIB row y (counted from the top), from column x on, into B, G, R.
void ReadDibRow(const DibSource &s, int x, int y, int n, BYTE *out)
{
    // Callers count rows from the top in either layout. In a bottom-up picture 10 rows high, row 0
    // is therefore stored row 9; in a top-down one it is stored row 0.
    const BYTE *line = s.rows + (size_t)s.stride * (s.topDown ? y : s.height - 1 - y);
    switch (s.bits) {
    case 24:
        memcpy(out, line + (size_t)x * 3, (size_t)n * 3);
        return;
    case 32: {
        // (four pixels a step, in whole words: the frame walks hand back 32-bit frames)
        const BYTE *p = line + (size_t)x * 4;
        int i = 0;
        for (; i + 4 <= n; i += 4, p += 16, out += 12) {
            DWORD a, b, c, d;
            memcpy(&a, p, 4), memcpy(&b, p + 4, 4), memcpy(&c, p + 8, 4), memcpy(&d, p + 12, 4);
            // Packs 16 source bytes into 12 by dropping each fourth byte. In memory order the
            // three words hold B0 G0 R0 B1, then G1 R1 B2 G2, then R2 B3 G3 R3. The masks keep the
            // unused byte of a, b and c out of a neighbouring colour, while the shift of d pushes
            // its own out. This counts on little-endian words.
            DWORD o0 = (a & 0xFFFFFF) | (b << 24);
            DWORD o1 = ((b >> 8) & 0xFFFF) | (c << 16);
            DWORD o2 = ((c >> 16) & 0xFF) | (d << 8);
            memcpy(out, &o0, 4), memcpy(out + 4, &o1, 4), memcpy(out + 8, &o2, 4);
        }
        // Takes the up to three pixels left over when n is not a multiple of four. Using the word
        // step here would write past the end of out.
        for (; i < n; i++, p += 4, out += 3)
            out[0] = p[0], out[1] = p[1], out[2] = p[2];
        return;
    }
    case 16:
        for (int i = 0; i < n; i++, out += 3) {
            const BYTE *p = line + (size_t)(x + i) * 2;
            // Each pixel is read as 5 bits per channel with blue lowest, and the top bit is
            // ignored. A channel value c becomes c * 8 + 7, so 1 gives 15 and 31 gives 255, while
            // 0 is kept at 0 so that black stays black.
            unsigned v = p[0] | (unsigned)p[1] << 8;
            unsigned c[3] = {v & 31, (v >> 5) & 31, (v >> 10) & 31};
            for (int k = 0; k < 3; k++)
                out[k] = (BYTE)(c[k] ? c[k] * 8 + 7 : 0);
        }
        return;
    case 8: {
        // (four pixels a step, in whole words: animations are read as 8-bit frames)
        const BYTE *q = line + x;
        int i = 0;
        for (; i + 4 <= n; i += 4, q += 4, out += 12) {
            DWORD a = s.lut32[q[0]], b = s.lut32[q[1]], c = s.lut32[q[2]], d = s.lut32[q[3]];
            // The same packing as for 32-bit rows, but without masks, because the top byte of each
            // lut32 entry is already 0.
            DWORD o0 = a | (b << 24), o1 = (b >> 8) | (c << 16), o2 = (c >> 16) | (d << 8);
            memcpy(out, &o0, 4), memcpy(out + 4, &o1, 4), memcpy(out + 8, &o2, 4);
        }
        for (; i < n; i++, q++, out += 3)
            memcpy(out, s.lut[*q], 3);
        return;
    }
    case 4:
        for (int i = 0; i < n; i++, out += 3) {
            int c = x + i;
            // The even column of a pair sits in the high half of the byte. Column 5 is therefore
            // the low four bits of byte 2.
            memcpy(out, s.lut[(line[c >> 1] >> ((c & 1) ? 0 : 4)) & 15], 3);
        }
        return;
    default: // 1 bit, and any other depth read as 1 bit
        for (int i = 0; i < n; i++, out += 3) {
            int c = x + i;
            // The leftmost pixel is the highest bit, so column 10 is found in byte 1 after a shift
            // by 5. Only entries 0 and 1 of the table are used here.
            memcpy(out, s.lut[(line[c >> 3] >> (7 - (c & 7))) & 1], 3);
        }
        return;
    }
}

// Reads n pixels of image row y from column x on (24-bit tiles) into out.
void ReadImageRow(const TileImage *image, int x, int y, int n, BYTE *out)
{
    while (n > 0) {
        const TileImageTile &t = image->tiles[x / TILE_SIZE + (y / TILE_SIZE) * Across(image->width)];
        int col = x % TILE_SIZE;
        // The tile's own width bounds the run, since the last column of tiles can be narrower than
        // TILE_SIZE. After each run x stands on the first column of the next tile.
        int run = Min(n, t.header->biWidth - col);
        if (Is24(t))
            memcpy(out, Pixel24(image, x, y), (size_t)run * 3);
        x += run, n -= run, out += (size_t)run * 3;
    }
}

// Writes the DIB rectangle (already clipped) of the source into the image rectangle,
// visiting the tiles of the rectangle; with a callback, it is asked after each tile.
// False when the callback stopped the work.
bool PutRows(TileImage *image, int x, int y, int width, int height, const DibSource &s, int sx, int sy,
             TileProgressProc progress, int total, int base)
{
    TileBlock b = BlockOf(image->width, image->height, x, y, width, height);
    // The number of tiles the rectangle touches, not the number in the image. It is handed to the
    // callback so that done / tiles gives the finished share.
    int tiles = (b.col1 - b.col0 + 1) * (b.row1 - b.row0 + 1), done = 0;
    for (int row = b.row0; row <= b.row1; row++) {
        // The part of the rectangle inside this tile row, with the end exclusive. Subtracting x
        // and y from these positions later gives the offset to add to the source origin, which
        // keeps source and target aligned from tile to tile.
        int py0 = Max(y, row * TILE_SIZE), py1 = Min(y + height, row * TILE_SIZE + TILE_SIZE);
        for (int col = b.col0; col <= b.col1; col++) {
            int px0 = Max(x, col * TILE_SIZE), px1 = Min(x + width, col * TILE_SIZE + TILE_SIZE);
            const TileImageTile &t = image->tiles[col + row * Across(image->width)];
            if (Is24(t))
                for (int py = py0; py < py1; py++)
                    ReadDibRow(s, sx + (px0 - x), sy + (py - y), px1 - px0, Pixel24(image, px0, py));
            // Tiles skipped for their depth are counted too, so done reaches tiles at the end. A
            // zero answer stops the work even after the last tile, and FromDib then throws the
            // image away.
            done++;
            if (progress && !progress(total, base, tiles, done))
                return false;
        }
    }
    return true;
}

// Shared worker of the creation functions that read a DIB. The new image is always 24-bit and has
// the requested size, whatever part of it the source covers; the caller owns it. Null comes back
// for an unusable source, a failed allocation or a stop by the callback.
TileImage *FromDib(const BMIF *dib, int sourceX, int sourceY, int width, int height, TileProgressProc progress,
                   int total, int base)
{
    DibSource s;
    if (!dib || !OpenDib(&s, dib, RasBmifBits(dib)))
        return nullptr;
    TileImage *image = TileImageCreate(24, width, height, 0, nullptr);
    if (!image)
        return nullptr;
    int dx = 0, dy = 0, w = width, h = height;
    // The clip runs first and PutRows only when something overlaps, so a source rectangle wholly
    // outside the DIB still returns an image. A sourceX of -5 moves dx to 5, which keeps the
    // remaining columns in their requested place.
    if (TileClipRectPair(&dx, &dy, image->width, image->height, &sourceX, &sourceY, s.width, s.height, &w, &h) &&
        !PutRows(image, dx, dy, w, h, s, sourceX, sourceY, progress, total, base)) {
        // stopped: nothing half made goes back
        TileImageFree(image);
        return nullptr;
    }
    return image;
}

} // namespace

namespace tilestore {

// Splits a scaled copy along the tile edges of the source and reports each piece with its
// destination rectangle and its position inside the tile. Columns and rows are worked out
// separately in two tables and then combined, so all pieces in one tile column share the same
// horizontal limits. If either table cannot be allocated, no callback is made.
void MapPieces(void *context, int x, int y, int width, int height, int imageWidth, int imageHeight, int sourceX,
               int sourceY, int sourceWidth, int sourceHeight, PieceProc callback)
{
    if (!callback || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    double hs = (double)width / sourceWidth, vs = (double)height / sourceHeight;
    if (hs == 0 || vs == 0)
        return;
    TileBlock b = BlockOf(imageWidth, imageHeight, sourceX, sourceY, sourceWidth, sourceHeight);
    if (b.col1 < b.col0 || b.row1 < b.row0)
        return;
    // per tile column (row): first and last source pixel, first and last destination pixel
    struct Span {
        // All four are inclusive, so a span holds last - first + 1 pixels and is empty when last
        // is below first.
        int first, last, dFirst, dLast;
    };
    int columns = b.col1 - b.col0 + 1, rows = b.row1 - b.row0 + 1;
    Span *cs = (Span *)RasMalloc((int)sizeof(Span) * columns);
    Span *rs = (Span *)RasMalloc((int)sizeof(Span) * rows);
    if (cs && rs) {
        for (int k = 0; k < columns; k++) {
            int j = b.col0 + k;
            Span &s = cs[k];
            s.first = Max(j * TILE_SIZE, sourceX);
            s.last = Min(j * TILE_SIZE + TileExtent(imageWidth, j) - 1, sourceX + sourceWidth - 1);
            s.dFirst = x + Round(hs * (s.first - sourceX));
            // The position after the last source pixel is scaled, then 1 is taken off to get an
            // inclusive end. At scale 1.5, a piece ending at source offset 5 gives Round(9) - 1 =
            // 8, and the next piece starts at 9. Scaling the last pixel itself would give a
            // shorter piece and leave a gap.
            s.dLast = x + Round(hs * (s.last - sourceX + 1)) - 1;
            // The start is taken from the previous span, not from its own rounding, so that each
            // destination pixel in the run belongs to exactly one piece.
            if (k > 0) { // no gaps between neighbours
                s.first = cs[k - 1].last + 1;
                s.dFirst = cs[k - 1].dLast + 1;
            }
        }
        for (int k = 0; k < rows; k++) {
            int j = b.row0 + k;
            Span &s = rs[k];
            s.first = Max(j * TILE_SIZE, sourceY);
            s.last = Min(j * TILE_SIZE + TileExtent(imageHeight, j) - 1, sourceY + sourceHeight - 1);
            s.dFirst = y + Round(vs * (s.first - sourceY));
            s.dLast = y + Round(vs * (s.last - sourceY + 1)) - 1;
            if (k > 0) {
                s.first = rs[k - 1].last + 1;
                s.dFirst = rs[k - 1].dLast + 1;
            }
        }
        for (int r = 0; r < rows; r++) {
            const Span &ry = rs[r];
            for (int c = 0; c < columns; c++) {
                const Span &cx = cs[c];
                // Strong shrinking can leave a piece without destination pixels. At scale 0.1,
                // three source pixels from offset 0 give dFirst 0 and dLast -1. The piece is
                // dropped, and the next one starts at dLast + 1, again 0, so nothing is lost from
                // the destination.
                if (cx.last < cx.first || ry.last < ry.first || cx.dLast < cx.dFirst || ry.dLast < ry.dFirst)
                    continue;
                int col = b.col0 + c, row = b.row0 + r;
                // Source positions are made relative to the tile by subtracting its origin,
                // because the callback works on one tile's own bitmap. Pieces are reported row by
                // row from the top, left to right.
                callback(context, cx.dFirst, ry.dFirst, cx.dLast - cx.dFirst + 1, ry.dLast - ry.dFirst + 1, col, row,
                         cx.first - col * TILE_SIZE, ry.first - row * TILE_SIZE, cx.last - cx.first + 1,
                         ry.last - ry.first + 1);
            }
        }
    }
    if (cs)
        RasFree(cs);
    if (rs)
        RasFree(rs);
}

} // namespace tilestore

extern "C" {

// Builds the tile array and gives each tile its own header and pixel block. The result is either a
// complete image owned by the caller, to be released with TileImageFree, or null with everything
// already released.
TileImage *TileImageCreate(int bits, int width, int height, int paletteCount, const RGBQUAD *palette)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    int depth = NormalDepth(bits);
    // The count is limited to 0..256 before it sizes the header blocks and the palette copy. A
    // given palette must hold at least the limited number of entries.
    if (paletteCount < 0)
        paletteCount = 0;
    if (paletteCount > 256)
        paletteCount = 256;
    // Both products go through the checked helper, and a negative count is passed on as a negative
    // byte size. An image with too many tiles thus fails here, before anything is allocated.
    int32_t count = PixSizeMulAdd(Across(width), Down(height), 0);
    int32_t arrayBytes = count < 0 ? -1 : PixSizeMulAdd(count, sizeof(TileImageTile), 0);
    if (arrayBytes < 0)
        return nullptr;
    TileImage *image = (TileImage *)RasMalloc(sizeof(TileImage));
    if (!image)
        return nullptr;
    image->tileSize = TILE_SIZE;
    image->width = width;
    image->height = height;
    // Stored before the tiles are built, since TileImageFree uses it as its loop limit when the
    // building fails halfway.
    image->tileCount = count;
    image->tiles = (TileImageTile *)RasMalloc(arrayBytes);
    if (!image->tiles) {
        RasFree(image);
        return nullptr;
    }
    // Null pointers mark the tiles not built yet. Without this, freeing a half-built image would
    // release garbage addresses.
    memset(image->tiles, 0, (size_t)arrayBytes);
    int across = Across(width);
    for (int i = 0; i < count; i++) {
        // Tiles are numbered row by row. With three tiles across, index 7 is column 1 of row 2.
        // TileExtent gives the shorter size of the tiles at the right and bottom edges.
        int w = TileExtent(width, i % across), h = TileExtent(height, i / across);
        int stride = Stride(w, depth);
        BITMAPINFOHEADER *hd = (BITMAPINFOHEADER *)RasMalloc(40 + paletteCount * 4);
        BYTE *px = (BYTE *)RasMalloc(stride * h);
        // Both pointers are stored before they are tested, so if only one allocation succeeded,
        // TileImageFree still finds and releases it.
        image->tiles[i].header = hd;
        image->tiles[i].bits = px;
        if (!hd || !px) {
            TileImageFree(image);
            return nullptr;
        }
        memset(hd, 0, 40);
        hd->biSize = 40;
        hd->biWidth = w;
        // A positive height marks the tile as bottom-up, so its first stored row is the lowest
        // one.
        hd->biHeight = h;
        hd->biPlanes = 1;
        hd->biBitCount = (WORD)depth;
        hd->biSizeImage = (DWORD)(stride * h);
        hd->biClrUsed = hd->biClrImportant = (DWORD)paletteCount;
        if (paletteCount) {
            // The colours follow the 40-byte header directly, as in a packed DIB. When a count is
            // given without colours, the entries become black.
            if (palette)
                memcpy(hd + 1, palette, (size_t)paletteCount * 4);
            else
                memset(hd + 1, 0, (size_t)paletteCount * 4);
        }
    }
    return image;
}

// Accepts null and images that are only partly built: the tile array and each pointer in it are
// tested before release. The array goes after the tiles because it holds their addresses.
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

// Takes the whole DIB. A negative biHeight only marks the row order, so the sign is removed to get
// the image height.
TileImage *TileImageFromDib(const BMIF *dib)
{
    if (!dib)
        return nullptr;
    int h = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
    return FromDib(dib, 0, 0, dib->biWidth, h, nullptr, 0, 0);
}

TileImage *TileImageFromDibRect(const BMIF *dib, int sourceX, int sourceY, int width, int height)
{
    return FromDib(dib, sourceX, sourceY, width, height, nullptr, 0, 0);
}

TileImage *TileImageFromDibProgress(const BMIF *dib, TileProgressProc progress, int total, int base)
{
    // Without a callback or a positive total there is nothing to report, so the plain conversion
    // is used. Otherwise total and base are passed to the callback unchanged.
    if (!progress || total < 1)
        return TileImageFromDib(dib);
    if (!dib)
        return nullptr;
    int h = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
    return FromDib(dib, 0, 0, dib->biWidth, h, progress, total, base);
}

// Draws part of a DIB into an existing image at its original scale. The header and the pixels come
// separately, so they need not be adjacent; TileImagePutPackedDib serves the case where they are.
// Parts outside either picture are clipped away, and an unreadable source leaves the image as it
// was.
void TileImagePutDib(TileImage *image, int x, int y, int width, int height, const BITMAPINFOHEADER *header,
                     const BYTE *bits, int sourceX, int sourceY)
{
    DibSource s;
    if (!image || !OpenDib(&s, header, bits))
        return;
    if (TileClipRectPair(&x, &y, image->width, image->height, &sourceX, &sourceY, s.width, s.height, &width,
                         &height))
        PutRows(image, x, y, width, height, s, sourceX, sourceY, nullptr, 0, 0);
}

void TileImagePutPackedDib(TileImage *image, int x, int y, int width, int height, const BMIF *dib, int sourceX,
                           int sourceY)
{
    if (dib)
        TileImagePutDib(image, x, y, width, height, dib, RasBmifBits(dib), sourceX, sourceY);
}

// Returns a new 24-bit DIB of exactly the requested size, even when the rectangle reaches past the
// image. The caller owns it.
BMIF *TileImageToDibRect(const TileImage *image, int x, int y, int width, int height)
{
    if (!image || width <= 0 || height <= 0)
        return nullptr;
    BMIF *out = RasCreateClearBMIFStruct(1, 24, width, height);
    if (!out)
        return nullptr;
    BYTE *rows = RasBmifBits(out);
    int stride = Stride(width, 24);
    int dx = 0, dy = 0, w = width, h = height;
    // Here the DIB is the destination and the image the source. The call moves x and y to the
    // first image pixel to read and sets dx and dy to its place in the DIB.
    bool any = TileClipRectPair(&dx, &dy, width, height, &x, &y, image->width, image->height, &w, &h);
    // The whole block is cleared only when the image does not cover it. Otherwise just the bytes
    // between the last pixel and the row end are cleared: for width 5 that is one byte, as 15
    // bytes of pixels fill a 16-byte row.
    if (!any || w < width || h < height)
        memset(rows, 0, (size_t)stride * height); // the parts outside stay black
    else if (stride > width * 3)
        for (int j = 0; j < height; j++) // and the row padding 0
            memset(rows + (size_t)stride * j + width * 3, 0, (size_t)(stride - width * 3));
    if (any)
        for (int j = 0; j < h; j++)
            ReadImageRow(image, x, y + j, w, rows + (size_t)stride * (height - 1 - (dy + j)) + dx * 3);
    return out;
}

BMIF *TileImageToDib(const TileImage *image)
{
    return image ? TileImageToDibRect(image, 0, 0, image->width, image->height) : nullptr;
}

BMIF *TileImageToDib32(const TileImage *image)
{
    if (!image || image->width <= 0 || image->height <= 0)
        return nullptr;
    int w = image->width, h = image->height;
    BMIF *out = RasCreateClearBMIFStruct(1, 32, w, h);
    if (!out)
        return nullptr;
    DWORD *rows = reinterpret_cast<DWORD *>(RasBmifBits(out));
    for (int y = 0; y < h; y++) {
        // A 32-bit row is a whole number of double words and needs no padding, so w is also the
        // row stride. Rows are stored bottom-up.
        DWORD *o = rows + (size_t)w * (h - 1 - y);
        for (int x = 0; x < w;) {
            const TileImageTile &t = image->tiles[x / TILE_SIZE + (y / TILE_SIZE) * Across(w)];
            // A tile without a header has no width to read, so the step goes to the next tile edge
            // or to the end of the row, whichever comes first. That keeps the loop moving and
            // inside the row.
            int run = Min(w - x, t.header ? t.header->biWidth - x % TILE_SIZE : TILE_SIZE - x % TILE_SIZE);
            if (Is24(t)) {
                const BYTE *p = Pixel24(image, x, y);
                for (int i = 0; i < run; i++, p += 3)
                    o[x + i] = (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16);
            } else {
                memset(o + x, 0, (size_t)run * 4); // (as the 24-bit copy: black)
            }
            x += run;
        }
    }
    return out;
}

// Like TileImageToDibRect, but the pixels go into a new GDI section that the caller owns. It is
// returned even when the rectangle misses the image.
DibSection *TileImageToDibSection(const TileImage *image, int x, int y, int width, int height)
{
    if (!image)
        return nullptr;
    DibSection *section = DibCreateSection(24, width, height, 0, nullptr);
    if (!section)
        return nullptr;
    // GDI may hold drawing calls back in a batch. They must be finished before the section's
    // memory is written directly.
    GdiFlush();
    int stride = Stride(width, 24);
    int dx = 0, dy = 0, w = width, h = height;
    if (TileClipRectPair(&dx, &dy, width, height, &x, &y, image->width, image->height, &w, &h))
        for (int j = 0; j < h; j++)
            ReadImageRow(image, x, y + j, w, section->bits + (size_t)stride * (height - 1 - (dy + j)) + dx * 3);
    return section;
}

void TileImageBlit(TileImage *destination, int x, int y, int width, int height, const TileImage *source,
                   int sourceX, int sourceY)
{
    if (!destination || !source)
        return;
    if (!TileClipRectPair(&x, &y, destination->width, destination->height, &sourceX, &sourceY, source->width,
                          source->height, &width, &height))
        return;
    TileImage *copy = nullptr;
    // Tested after clipping, on the rectangles really used. With sourceX 0, x 5 and width 10,
    // columns 5 to 9 are both read and written, so a direct copy could read pixels it had already
    // replaced. Rectangles that only touch do not count as overlapping.
    if (source == destination && x < sourceX + width && sourceX < x + width && y < sourceY + height &&
        sourceY < y + height) {
        // overlapping areas of one image: copy from a snapshot of the source area
        copy = TileImageCloneRect(source, sourceX, sourceY, width, height);
        if (!copy)
            return;
        source = copy;
        // The snapshot holds only the source area, so its pixels start at 0, 0.
        sourceX = sourceY = 0;
    }
    // The walk follows the destination tiles, whose rows are written in place. The source may be
    // divided differently, and ReadImageRow joins its tiles as needed.
    TileBlock b = BlockOf(destination->width, destination->height, x, y, width, height);
    for (int row = b.row0; row <= b.row1; row++) {
        int py0 = Max(y, row * TILE_SIZE), py1 = Min(y + height, row * TILE_SIZE + TILE_SIZE);
        for (int col = b.col0; col <= b.col1; col++) {
            int px0 = Max(x, col * TILE_SIZE), px1 = Min(x + width, col * TILE_SIZE + TILE_SIZE);
            if (!Is24(destination->tiles[col + row * Across(destination->width)]))
                continue;
            for (int py = py0; py < py1; py++)
                ReadImageRow(source, sourceX + (px0 - x), sourceY + (py - y), px1 - px0,
                             Pixel24(destination, px0, py));
        }
    }
    TileImageFree(copy);
}

// The copy is 24-bit whatever the source depth. TileImageBlit does the clipping, so the image
// keeps the requested size even if the source covers only part of it.
TileImage *TileImageCloneRect(const TileImage *source, int x, int y, int width, int height)
{
    if (!source)
        return nullptr;
    TileImage *image = TileImageCreate(24, width, height, 0, nullptr);
    if (image)
        TileImageBlit(image, 0, 0, width, height, source, x, y);
    return image;
}

TileImage *TileImageClone(const TileImage *image)
{
    return image ? TileImageCloneRect(image, 0, 0, image->width, image->height) : nullptr;
}

// Returns 0 only for a null image; a rectangle wholly outside counts as done and returns 1.
int TileImageFill(TileImage *image, COLORREF colour, int x, int y, int width, int height)
{
    if (!image)
        return 0;
    int x0 = Max(x, 0), y0 = Max(y, 0);
    // The sum is made in 64 bits because x + width could overflow an int when a caller passes a
    // huge width to mean everything. After the minimum it fits again. For x -5 and width 20 the
    // filled columns are 0 to 14.
    int x1 = (int)Min((long long)x + width, image->width), y1 = (int)Min((long long)y + height, image->height);
    if (x1 <= x0 || y1 <= y0)
        return 1;
    // A COLORREF keeps red in its lowest byte, while the pixels store blue first. Pure red,
    // 0x0000FF, becomes 0, 0, 255.
    BYTE bgr[3] = {(BYTE)(colour >> 16), (BYTE)(colour >> 8), (BYTE)colour};
    TileBlock b = BlockOf(image->width, image->height, x0, y0, x1 - x0, y1 - y0);
    for (int row = b.row0; row <= b.row1; row++) {
        int py0 = Max(y0, row * TILE_SIZE), py1 = Min(y1, row * TILE_SIZE + TILE_SIZE);
        for (int col = b.col0; col <= b.col1; col++) {
            int px0 = Max(x0, col * TILE_SIZE), px1 = Min(x1, col * TILE_SIZE + TILE_SIZE);
            if (!Is24(image->tiles[col + row * Across(image->width)]))
                continue;
            // the first row of the piece gets the colour, the others copy it
            BYTE *first = Pixel24(image, px0, py0);
            for (int i = 0; i < px1 - px0; i++)
                memcpy(first + i * 3, bgr, 3);
            for (int py = py0 + 1; py < py1; py++)
                memcpy(Pixel24(image, px0, py), first, (size_t)(px1 - px0) * 3);
        }
    }
    return 1;
}

// The address is good for the rest of the row inside that tile only. The next pixel past a tile
// edge lies in a separate block, so the pointer must not be moved across it.
BYTE *TileImagePixelPtr(const TileImage *image, int x, int y)
{
    if (!image || x < 0 || y < 0 || x >= image->width || y >= image->height)
        return nullptr;
    if (!Is24(image->tiles[x / TILE_SIZE + (y / TILE_SIZE) * Across(image->width)]))
        return nullptr;
    return Pixel24(image, x, y);
}

// Unlike TileImagePixelPtr, this works for tiles of any depth, because it returns the tile and the
// position in it instead of a pixel address. Each output may be null, and none is written when the
// point lies outside. The row counts from the top, although TileImageCreate makes tiles that store
// their bottom row first.
BITMAPINFOHEADER *TileImageLocatePixel(const TileImage *image, int x, int y, BYTE **bits, int *column, int *row)
{
    if (!image || x < 0 || y < 0 || x >= image->width || y >= image->height)
        return nullptr;
    const TileImageTile &t = image->tiles[x / TILE_SIZE + (y / TILE_SIZE) * Across(image->width)];
    if (bits)
        *bits = t.bits;
    if (column)
        *column = x % TILE_SIZE;
    if (row)
        *row = y % TILE_SIZE;
    return t.header;
}

void TileImageForEachPiece(void *context, int x, int y, int width, int height, const TileImage *image, int sourceX,
                           int sourceY, int sourceWidth, int sourceHeight, TilePieceProc callback)
{
    if (!callback || !image)
        return;
    // Adapts the two callback forms: MapPieces reports tile numbers, while the caller expects the
    // tile's header and pixels. The structure lives on the stack, which is enough because
    // MapPieces makes its calls before it returns.
    struct Walk {
        void *context;
        const TileImage *image;
        TilePieceProc callback;
        static void Piece(void *w, int dx, int dy, int dw, int dh, int col, int row, int px, int py, int pw, int ph)
        {
            Walk *walk = (Walk *)w;
            const TileImageTile &t = walk->image->tiles[col + row * Across(walk->image->width)];
            walk->callback(walk->context, dx, dy, dw, dh, t.header, t.bits, px, py, pw, ph);
        }
    } walk = {context, image, callback};
    tilestore::MapPieces(&walk, x, y, width, height, image->width, image->height, sourceX, sourceY, sourceWidth,
                         sourceHeight, Walk::Piece);
}

void TileImageForEachPieceTwin(void *context, int x, int y, int width, int height, const TileImage *image,
                               int sourceX, int sourceY, int sourceWidth, int sourceHeight, TilePieceProc callback)
{
    TileImageForEachPiece(context, x, y, width, height, image, sourceX, sourceY, sourceWidth, sourceHeight,
                          callback);
}

// Trims an unscaled copy to both pictures, moving the two origins together so that each pixel
// keeps its partner. The values are changed in place even when nothing is left and 0 is returned,
// so callers must test the result before using them.
int TileClipRectPair(int *destinationX, int *destinationY, int destinationWidth, int destinationHeight,
                     int *sourceX, int *sourceY, int sourceWidth, int sourceHeight, int *width, int *height)
{
    // Near edges come first, since they move the origins the far-edge limits use. With sourceX -2,
    // destinationX -5 and width 20, this step gives 0, -3 and 18, and the destination step then
    // gives 3, 0 and 15. That later step only raises the source origin, so it cannot become
    // negative again.
    if (*sourceX < 0) {
        *width += *sourceX;
        *destinationX -= *sourceX;
        *sourceX = 0;
    }
    if (*sourceY < 0) {
        *height += *sourceY;
        *destinationY -= *sourceY;
        *sourceY = 0;
    }
    if (*destinationX < 0) {
        *width += *destinationX;
        *sourceX -= *destinationX;
        *destinationX = 0;
    }
    if (*destinationY < 0) {
        *height += *destinationY;
        *sourceY -= *destinationY;
        *destinationY = 0;
    }
    *width = Min(*width, sourceWidth - *sourceX);
    *height = Min(*height, sourceHeight - *sourceY);
    *width = Min(*width, destinationWidth - *destinationX);
    *height = Min(*height, destinationHeight - *destinationY);
    return *width > 0 && *height > 0;
}

// The scaled counterpart of TileClipRectPair. Early refusals leave both rectangles alone, but once
// the clipping is done they are overwritten, even if the result is 0 because one of them came out
// empty.
int TileRectClipScaled(TileRect *destination, int destinationWidth, int destinationHeight, int sourceWidth,
                       int sourceHeight, TileRect *source)
{
    if (!destination || !source || source->width <= 0 || source->height <= 0)
        return 0;
    double sx = (double)destination->width / source->width, sy = (double)destination->height / source->height;
    if (sx <= 0 || sy <= 0)
        return 0;
    // the destination rectangle inside the destination picture
    double l = Max(destination->x, 0), t = Max(destination->y, 0);
    double r = Min(destination->x + destination->width, destinationWidth);
    double b = Min(destination->y + destination->height, destinationHeight);
    // back to the source
    double ox = destination->x - source->x * sx, oy = destination->y - source->y * sy;
    double sl = (l - ox) / sx, st = (t - oy) / sy, sw = (r - l) / sx, sh = (b - t) / sy;
    // inside the source picture
    if (sl < 0) {
        sw += sl;
        sl = 0;
    }
    if (st < 0) {
        sh += st;
        st = 0;
    }
    if (sl + sw > sourceWidth)
        sw = sourceWidth - sl;
    if (st + sh > sourceHeight)
        sh = sourceHeight - st;
    // forward again
    destination->x = Round(ox + sx * sl);
    destination->y = Round(oy + sy * st);
    destination->width = Round(sx * sw);
    destination->height = Round(sy * sh);
    source->x = Round(sl);
    source->y = Round(st);
    source->width = Round(sw);
    source->height = Round(sh);
    return destination->width > 0 && destination->height > 0 && source->width > 0 && source->height > 0;
}

} // extern "C"
