// The tiled store meets GDI: DIB sections, drawing images onto device contexts, raster
// operations between images, the transparency-mask overlay, and GDI drawing lent to the
// tiles one piece at a time (with the draw origin that keeps patterns aligned).
#include "tile_internal.h"

#include "pixsize.h"

using namespace tilestore;

namespace {

// Shared by the whole module: the drawing functions below set it to a piece's top left corner in
// image coordinates around each callback and put the old value back afterwards.
int g_originX, g_originY; // the draw origin

// Rounds up to the next depth a DIB can have: 5 bits become 8, 17 become 24, anything above 24
// becomes 32, and zero or less becomes 1.
int NormalDepth(int bits)
{
    return bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : bits <= 16 ? 16 : bits <= 24 ? 24 : 32;
}

// Row y (from the top) of a section, or of a bottom-up DIB of that header.
BYTE *SectionRow(const DibSection *s, int y)
{
    // Rows are stored bottom first, so in a section 100 rows high the top row, y = 0, lies 99
    // strides into the bits.
    return s->bits + (size_t)Stride(s->header.biWidth, s->header.biBitCount) * (s->header.biHeight - 1 - y);
}

// A memory DC compatible with the screen with the section selected; the old object in *old.
HDC SectionDc(DibSection *s, HGDIOBJ *old)
{
    // When no context can be made, *old is left untouched, so callers start it at nullptr and test
    // the returned handle.
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc)
        *old = SelectObject(dc, s->bitmap);
    return dc;
}

// Has to run before DibFreeSection, because GDI does not delete a bitmap that is still selected
// into a device context. A null context is accepted.
void ReleaseSectionDc(HDC dc, HGDIOBJ old)
{
    if (dc) {
        SelectObject(dc, old);
        DeleteDC(dc);
    }
}

// Copies a piece of a tile into the section at 0, 0 (24-bit tiles by rows, others by GDI).
void TileToSection(const TileImageTile &t, int px, int py, int pw, int ph, DibSection *s, HDC dc)
{
    if (Is24(t)) {
        // GDI may still hold queued drawing for the section. Flushing first keeps late drawing
        // from landing on top of the bytes copied here.
        GdiFlush();
        int stride = Stride(t.header->biWidth, 24);
        for (int r = 0; r < ph; r++)
            memcpy(SectionRow(s, r), t.bits + (size_t)stride * (t.header->biHeight - 1 - (py + r)) + px * 3,
                   (size_t)pw * 3);
    } else {
        // GDI converts the other depths to the section's format on the way, so dc must be the
        // context that has s selected.
        BlitDib(dc, 0, 0, pw, ph, px, py, pw, ph, t.bits, (const BITMAPINFO *)t.header, DIB_RGB_COLORS, SRCCOPY);
    }
}

// Copies the section's piece at 0, 0 back into a 24-bit tile.
void SectionToTile(const DibSection *s, const TileImageTile &t, int px, int py, int pw, int ph)
{
    // Tiles of other depths are never written back: whatever was drawn on the section for them is
    // dropped and the tile keeps its pixels.
    if (!Is24(t))
        return;
    // The callback's or blit's drawing must have reached the section's memory before its bytes are
    // read.
    GdiFlush();
    int stride = Stride(t.header->biWidth, 24);
    for (int r = 0; r < ph; r++)
        memcpy(t.bits + (size_t)stride * (t.header->biHeight - 1 - (py + r)) + px * 3, SectionRow(s, r),
               (size_t)pw * 3);
}

// Equal-size raster operations done on the bytes (the results GDI gives on 24-bit DIBs).
bool ByteRop(DWORD rop)
{
    // These four treat each bit by itself, so they can run over raw bytes without regard to
    // channels. Other codes go through GDI in TileImageRopBlit.
    return rop == SRCCOPY || rop == SRCAND || rop == SRCPAINT || rop == SRCINVERT;
}

// n counts bytes, not pixels, so callers pass three times the width. Codes other than the three
// combining ones end in a plain copy, which is why callers test ByteRop first.
void RopBytes(BYTE *d, const BYTE *s, int n, DWORD rop)
{
    switch (rop) {
    case SRCAND:
        for (int i = 0; i < n; i++)
            d[i] &= s[i];
        break;
    case SRCPAINT:
        for (int i = 0; i < n; i++)
            d[i] |= s[i];
        break;
    case SRCINVERT:
        for (int i = 0; i < n; i++)
            d[i] ^= s[i];
        break;
    default:
        memcpy(d, s, (size_t)n);
        break;
    }
}

// The mask overlay: per piece a buffer of the tile's size, the colour where transparent.
struct MaskWalk {
    HDC dc;
    // Either this or plane may be null, but not both. When both are given, a pixel is transparent
    // if either says so.
    const TileImage *keyMask;
    const Plane *plane;
    // Blue first, the byte order of 24-bit DIB pixels.
    BYTE bgr[3];
    DWORD rop;
    // Owned by TileDrawMaskToDc and reused for each piece, so only the part belonging to the
    // current piece holds valid pixels.
    BYTE *buffer; // 256 x 256 x 3 bytes
    int lines;    // scan lines drawn
};

// Callback for MapPieces: px, py, pw and ph give the piece inside tile (column, row), while x, y,
// width and height give its place on the device context.
void MaskPiece(void *context, int x, int y, int width, int height, int column, int row, int px, int py, int pw,
               int ph)
{
    MaskWalk *w = (MaskWalk *)context;
    int tileWidth = w->keyMask ? TileExtent(w->keyMask->width, column) : TileExtent(w->plane->width, column);
    int tileHeight = w->keyMask ? TileExtent(w->keyMask->height, row) : TileExtent(w->plane->height, row);
    int stride = Stride(tileWidth, 24);
    for (int r = 0; r < ph; r++) {
        // Back from tile to picture coordinates: with tiles of 256, row 1 and py 10 start at
        // picture row 266.
        int picY = row * TILE_SIZE + py + r;
        BYTE *out = w->buffer + (size_t)stride * (tileHeight - 1 - (py + r)) + px * 3;
        for (int c = 0; c < pw; c++, out += 3) {
            int picX = column * TILE_SIZE + px + c;
            // A pixel that neither source can supply counts as not transparent and turns black.
            bool clear = false;
            if (w->plane) {
                const BYTE *a = PlanePixelPtr(w->plane, picX, picY);
                clear = a && *a == 0;
            }
            // The two sources have opposite senses: a plane byte of 0 means transparent, whereas
            // in the key mask a pixel with any non-zero channel does.
            if (w->keyMask && !clear) {
                const BYTE *k = TileImagePixelPtr(w->keyMask, picX, picY);
                clear = k && (k[0] | k[1] | k[2]) != 0;
            }
            // Black is the neutral value for SRCPAINT and SRCINVERT, so with those the opaque
            // pixels leave the target as it is. With SRCCOPY they would paint it black.
            if (clear)
                memcpy(out, w->bgr, 3);
            else
                out[0] = out[1] = out[2] = 0;
        }
    }
    // The header describes the whole tile although only the piece was filled in, because the blit
    // addresses the piece by its position in the tile. At 24 bits no palette is needed, so a bare
    // header can stand in for a BITMAPINFO.
    BITMAPINFOHEADER h = {};
    h.biSize = 40;
    h.biWidth = tileWidth;
    h.biHeight = tileHeight;
    h.biPlanes = 1;
    h.biBitCount = 24;
    int r = BlitDib(w->dc, x, y, width, height, px, py, pw, ph, w->buffer, (const BITMAPINFO *)&h, DIB_RGB_COLORS,
                    w->rop);
    if (r > 0)
        w->lines += r;
}

} // namespace

extern "C" {

/* ---- DIB sections ---- */

DibSection *DibCreateSection(int bits, int width, int height, int paletteCount, const RGBQUAD *palette)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    int depth = NormalDepth(bits);
    // A negative size means the dimensions do not fit, and such a section is refused before
    // anything is allocated.
    int32_t bytes = PixImageBytes(width, height, depth);
    if (bytes < 0)
        return nullptr;
    // the record holds 256 entries: a longer palette is cut there
    if (paletteCount < 0)
        paletteCount = 0;
    if (paletteCount > 256)
        paletteCount = 256;
    DibSection *s = (DibSection *)RasMalloc(sizeof(DibSection));
    if (!s)
        return nullptr;
    // Zeroing also selects uncompressed pixels (BI_RGB is 0) and makes the palette entries that
    // are not supplied black.
    memset(s, 0, sizeof *s);
    s->header.biSize = 40;
    s->header.biWidth = width;
    s->header.biHeight = height;
    s->header.biPlanes = 1;
    s->header.biBitCount = (WORD)depth;
    s->header.biSizeImage = (DWORD)bytes;
    s->header.biClrUsed = s->header.biClrImportant = (DWORD)paletteCount;
    if (palette && paletteCount)
        memcpy(s->palette, palette, (size_t)paletteCount * 4);
    HDC screen = GetDC(nullptr);
    void *pixels = nullptr;
    // GDI reads the colour table straight after the header, so palette has to follow header in the
    // record. The positive height makes the section bottom-up, as SectionRow expects.
    s->bitmap = CreateDIBSection(screen, (BITMAPINFO *)&s->header, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!s->bitmap || !pixels) {
        if (s->bitmap)
            DeleteObject(s->bitmap);
        RasFree(s);
        return nullptr;
    }
    // The pixels belong to the bitmap and go away with it, so they are never freed separately.
    s->bits = (BYTE *)pixels;
    return s;
}

// Accepts null. Any device context holding the bitmap must have let go of it first, see
// ReleaseSectionDc.
void DibFreeSection(DibSection *section)
{
    if (!section)
        return;
    if (section->bitmap)
        DeleteObject(section->bitmap);
    RasFree(section);
}

// Builds one block of header, palette and pixel rows, which the caller owns. The rows stay
// bottom-up, and the section itself is unchanged.
BMIF *DibSectionToPacked(const DibSection *section)
{
    if (!section || !section->bits)
        return nullptr;
    int entries = RasGetColorCntFromBMIF(&section->header);
    int32_t bytes = PixImageBytes(section->header.biWidth, section->header.biHeight, section->header.biBitCount);
    // The sum is done with an overflow check, and -1 from either step ends in nullptr. A 24-bit
    // picture of 10 x 4 without palette entries takes 4 rows of 32 bytes plus 40, so 168 bytes.
    int32_t total = bytes < 0 ? -1 : PixSizeMulAdd(entries, 4, (int64_t)bytes + 40);
    if (total < 0)
        return nullptr;
    BMIF *out = (BMIF *)RasMalloc(total);
    if (!out)
        return nullptr;
    GdiFlush();
    memcpy(out, &section->header, 40);
    out->biSizeImage = (DWORD)bytes;
    memcpy((BYTE *)out + 40, section->palette, (size_t)entries * 4);
    memcpy((BYTE *)out + 40 + entries * 4, section->bits, (size_t)bytes);
    return out;
}

// The result has the size asked for even when the rectangle sticks out of the section. Only 24-bit
// sections are accepted, and the caller owns the block.
BMIF *DibSectionCopyRect(const DibSection *section, int x, int y, int width, int height)
{
    if (!section || !section->bits || section->header.biBitCount != 24 || width <= 0 || height <= 0)
        return nullptr;
    BMIF *out = RasCreateClearBMIFStruct(1, 24, width, height);
    if (!out)
        return nullptr;
    BYTE *rows = RasBmifBits(out);
    int stride = Stride(width, 24);
    int dx = 0, dy = 0, w = width, h = height;
    // Clipping moves both corners together: x = -10 with width 30 on a section 100 wide gives dx =
    // 10, x = 0 and w = 20, so the first ten columns of the result stay black.
    bool any = TileClipRectPair(&dx, &dy, width, height, &x, &y, section->header.biWidth, section->header.biHeight,
                                &w, &h);
    if (!any || w < width || h < height)
        memset(rows, 0, (size_t)stride * height); // the parts outside stay black
    GdiFlush();
    if (any)
        for (int j = 0; j < h; j++)
            memcpy(rows + (size_t)stride * (height - 1 - (dy + j)) + dx * 3, SectionRow(section, y + j) + x * 3,
                   (size_t)w * 3);
    return out;
}

/* ---- images onto device contexts ---- */

int TileImageDrawToDc(HDC dc, int x, int y, int width, int height, const TileImage *image, int sourceX, int sourceY,
                      int sourceWidth, int sourceHeight, DWORD rop)
{
    // The result differs by path: at equal size it is 1 or 0 for drawn or not, when scaling it is
    // the sum of the scan lines of the pieces. Callers can rely only on zero against non-zero.
    if (!image || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return 0;
    int across = Across(image->width);
    if (width == sourceWidth && height == sourceHeight) {
        int w = width, h = height;
        // The context's own size is not known here, so the rectangle's far edges serve as its
        // limits and the cut comes from the image: sourceX = -5 moves x right by 5.
        if (!TileClipRectPair(&x, &y, x + width, y + height, &sourceX, &sourceY, image->width, image->height, &w,
                              &h))
            return 0;
        int drew = 0;
        // The block's tile numbers are inclusive. With tiles of 256, sourceX = 200 and w = 100
        // touch columns 0 and 1, giving pieces 56 and 44 pixels wide, drawn at x and x + 56.
        TileBlock b = BlockOf(image->width, image->height, sourceX, sourceY, w, h);
        for (int row = b.row0; row <= b.row1; row++) {
            int py0 = Max(sourceY, row * TILE_SIZE), py1 = Min(sourceY + h, row * TILE_SIZE + TILE_SIZE);
            for (int col = b.col0; col <= b.col1; col++) {
                int px0 = Max(sourceX, col * TILE_SIZE), px1 = Min(sourceX + w, col * TILE_SIZE + TILE_SIZE);
                const TileImageTile &t = image->tiles[col + row * across];
                int r = BlitDib(dc, x + (px0 - sourceX), y + (py0 - sourceY), px1 - px0, py1 - py0,
                                px0 - col * TILE_SIZE, py0 - row * TILE_SIZE, px1 - px0, py1 - py0, t.bits,
                                (const BITMAPINFO *)t.header, DIB_RGB_COLORS, rop);
                if (r > 0)
                    drew = 1;
            }
        }
        return drew;
    }
    // The factors come from the rectangles as passed, before the source is clipped below, so the
    // part that remains keeps its scale and its place.
    double hs = (double)width / sourceWidth, vs = (double)height / sourceHeight;
    int x0 = Max(0, sourceX), y0 = Max(0, sourceY);
    int x1 = Min(image->width, sourceX + sourceWidth), y1 = Min(image->height, sourceY + sourceHeight);
    if (x1 <= x0 || y1 <= y0)
        return 0;
    int sum = 0;
    TileBlock b = BlockOf(image->width, image->height, x0, y0, x1 - x0, y1 - y0);
    for (int row = b.row0; row <= b.row1; row++) {
        // Unlike in the equal-size branch, py1 and px1 are the last row and column themselves, not
        // one past them.
        int py0 = Max(y0, row * TILE_SIZE), py1 = Min(y1, row * TILE_SIZE + TILE_SIZE) - 1;
        int top = y + Round(vs * (py0 - sourceY)), bottom = y + Round(vs * (py1 - sourceY + 1)) - 1;
        for (int col = b.col0; col <= b.col1; col++) {
            int px0 = Max(x0, col * TILE_SIZE), px1 = Min(x1, col * TILE_SIZE + TILE_SIZE) - 1;
            // Both edges are rounded from the same origin, so neighbouring pieces meet without gap
            // or overlap. At a factor of 1.5 with x and sourceX 0, the tile border at 256 maps to
            // 384: the left piece ends at 383 and the right one starts at 384.
            int left = x + Round(hs * (px0 - sourceX)), right = x + Round(hs * (px1 - sourceX + 1)) - 1;
            const TileImageTile &t = image->tiles[col + row * across];
            int r = BlitDib(dc, left, top, right - left + 1, bottom - top + 1, px0 - col * TILE_SIZE,
                            py0 - row * TILE_SIZE, px1 - px0 + 1, py1 - py0 + 1, t.bits, (const BITMAPINFO *)t.header,
                            DIB_RGB_COLORS, rop);
            if (r > 0)
                sum += r;
        }
    }
    return sum;
}

int TileImageRopBlit(TileImage *destination, int x, int y, int width, int height, const TileImage *source,
                     int sourceX, int sourceY, int sourceWidth, int sourceHeight, DWORD rop)
{
    if (!destination || !source || sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0)
        return 0;
    if (width == sourceWidth && height == sourceHeight && ByteRop(rop)) {
        // same scale: the bytes combine directly, as GDI would combine them
        int w = width, h = height;
        if (!TileClipRectPair(&x, &y, destination->width, destination->height, &sourceX, &sourceY, source->width,
                              source->height, &w, &h))
            return 0;
        // A plain copy is left to TileImageBlit and reported as done. The loop below handles just
        // the three combining operations.
        if (rop == SRCCOPY) {
            TileImageBlit(destination, x, y, w, h, source, sourceX, sourceY);
            return 1;
        }
        TileImage *copy = nullptr;
        // With one image as both source and target, pixels already combined could be read again as
        // source. Working from a copy of the source piece, whose corner is then 0, 0, prevents
        // that.
        if (source == destination) {
            copy = TileImageCloneRect(source, sourceX, sourceY, w, h);
            if (!copy)
                return 0;
            source = copy;
            sourceX = sourceY = 0;
        }
        // Room for one row of a piece, which is never wider than a tile.
        BYTE *row = (BYTE *)RasMalloc(TILE_SIZE * 3);
        if (!row) {
            TileImageFree(copy);
            return 0;
        }
        TileBlock b = BlockOf(destination->width, destination->height, x, y, w, h);
        for (int tr = b.row0; tr <= b.row1; tr++) {
            int py0 = Max(y, tr * TILE_SIZE), py1 = Min(y + h, tr * TILE_SIZE + TILE_SIZE);
            for (int tc = b.col0; tc <= b.col1; tc++) {
                int px0 = Max(x, tc * TILE_SIZE), px1 = Min(x + w, tc * TILE_SIZE + TILE_SIZE);
                // Only 24-bit target tiles are combined; others keep their pixels.
                if (!Is24(destination->tiles[tc + tr * Across(destination->width)]))
                    continue;
                for (int py = py0; py < py1; py++) {
                    // the source row of the piece may cross a source tile border
                    int n = px1 - px0, sx = sourceX + (px0 - x), sy = sourceY + (py - y);
                    BYTE *out = row;
                    while (n > 0) {
                        const TileImageTile &t = source->tiles[sx / TILE_SIZE + (sy / TILE_SIZE) * Across(source->width)];
                        // A run stops at the source tile's edge: with tiles of 256, sx = 250 and n
                        // = 20, the row is gathered as 6 pixels and then 14 from the next tile.
                        int run = Min(n, t.header->biWidth - sx % TILE_SIZE);
                        // Source tiles of other depths count as black, which leaves the target
                        // alone for SRCPAINT and SRCINVERT but blackens it for SRCAND.
                        if (Is24(t))
                            memcpy(out, Pixel24(source, sx, sy), (size_t)run * 3);
                        else
                            memset(out, 0, (size_t)run * 3);
                        sx += run, n -= run, out += run * 3;
                    }
                    RopBytes(Pixel24(destination, px0, py), row, (px1 - px0) * 3, rop);
                }
            }
        }
        RasFree(row);
        TileImageFree(copy);
        return 1;
    }
    TileRect d = {x, y, width, height}, s = {sourceX, sourceY, sourceWidth, sourceHeight};
    if (!TileRectClipScaled(&d, destination->width, destination->height, source->width, source->height, &s))
        return 0;
    // One section, no larger than a tile, serves all pieces in turn; each uses its top left part.
    DibSection *section = DibCreateSection(24, Min(TILE_SIZE, d.width), Min(TILE_SIZE, d.height), 0, nullptr);
    if (!section)
        return 0;
    HGDIOBJ old = nullptr;
    HDC dc = SectionDc(section, &old);
    if (!dc) {
        DibFreeSection(section);
        return 0;
    }
    // COLORONCOLOR drops or repeats rows and columns without blending, so no new colours arise
    // from the scaling.
    int mode = SetStretchBltMode(dc, COLORONCOLOR);
    double sx = (double)d.width / s.width, sy = (double)d.height / s.height;
    // d0x and d0y are where source pixel 0, 0 would land. With d.x = 100, s.x = 10 and a factor of
    // 2, d0x is 80, so target column 120 comes from source column (120 - 80) / 2 = 20.
    double d0x = d.x - sx * s.x, d0y = d.y - sy * s.y;
    int result = 0;
    TileBlock b = BlockOf(destination->width, destination->height, d.x, d.y, d.width, d.height);
    for (int tr = b.row0; tr <= b.row1; tr++) {
        int top = Max(d.y, tr * TILE_SIZE), bottom = Min(d.y + d.height, tr * TILE_SIZE + TILE_SIZE) - 1;
        // the source rows that map onto the piece's rows
        int fy = Max(s.y, Round((top - d0y) / sy)), ly = Min(s.y + s.height, Round((bottom + 1 - d0y) / sy)) - 1;
        for (int tc = b.col0; tc <= b.col1; tc++) {
            int left = Max(d.x, tc * TILE_SIZE), right = Min(d.x + d.width, tc * TILE_SIZE + TILE_SIZE) - 1;
            int fx = Max(s.x, Round((left - d0x) / sx)), lx = Min(s.x + s.width, Round((right + 1 - d0x) / sx)) - 1;
            const TileImageTile &t = destination->tiles[tc + tr * Across(destination->width)];
            if (!Is24(t))
                continue;
            int pw = right - left + 1, ph = bottom - top + 1;
            int px = left - tc * TILE_SIZE, py = top - tr * TILE_SIZE;
            // At strong enlargement a narrow piece can cover less than half a source pixel and the
            // range comes out empty: at a factor of 8, two columns from the start give fx = 0 and
            // lx = -1. One source pixel is then used.
            if (lx < fx)
                lx = fx;
            if (ly < fy)
                ly = fy;
            // The other operations read the target, so its present pixels have to be in the
            // section first. A plain copy overwrites them anyway.
            if (rop != SRCCOPY)
                TileToSection(t, px, py, pw, ph, section, dc);
            result = TileImageDrawToDc(dc, 0, 0, pw, ph, source, fx, fy, lx - fx + 1, ly - fy + 1, rop);
            SectionToTile(section, t, px, py, pw, ph);
        }
    }
    SetStretchBltMode(dc, mode);
    ReleaseSectionDc(dc, old);
    DibFreeSection(section);
    return result;
}

// Returns the number of scan lines drawn, 0 when there is no mask at all or no memory.
int TileDrawMaskToDc(HDC dc, int x, int y, int width, int height, const TileImage *keyMask, const Plane *plane,
                     int sourceX, int sourceY, int sourceWidth, int sourceHeight, COLORREF colour, DWORD rop)
{
    if (!keyMask && !plane)
        return 0;
    // A COLORREF holds red in its lowest byte, so the bytes are picked in reverse: 0x408080 gives
    // blue 0x40, green 0x80 and red 0x80.
    MaskWalk w = {dc, keyMask, plane, {(BYTE)(colour >> 16), (BYTE)(colour >> 8), (BYTE)colour}, rop, nullptr, 0};
    // Enough for any tile: 256 pixels make 768 bytes, already a multiple of 4, so the padded rows
    // of narrower tiles fit as well.
    w.buffer = (BYTE *)RasMalloc(TILE_SIZE * TILE_SIZE * 3);
    if (!w.buffer)
        return 0;
    int imageWidth = keyMask ? keyMask->width : plane->width, imageHeight = keyMask ? keyMask->height : plane->height;
    MapPieces(&w, x, y, width, height, imageWidth, imageHeight, sourceX, sourceY, sourceWidth, sourceHeight,
              MaskPiece);
    RasFree(w.buffer);
    return w.lines;
}

/* ---- GDI drawing on tiles ---- */

void TileSetDrawOrigin(int x, int y)
{
    g_originX = x;
    g_originY = y;
}

// Either pointer may be null when only the other coordinate is wanted.
void TileGetDrawOrigin(int *x, int *y)
{
    if (x)
        *x = g_originX;
    if (y)
        *y = g_originY;
}

// Calls imageProc for each piece with a context holding that piece at 0, 0 and the piece's
// position in the image, so the procedure has to subtract px0, py0 from image coordinates. Returns
// 1 once the pieces were walked, even if the filter turned them all down.
int TileImageDrawGdi(TileImage *image, Plane *mask, int x, int y, int width, int height, TileGdiProc imageProc,
                     TileGdiProc maskProc, TileGdiFilter filter)
{
    if (!image || !imageProc)
        return 0;
    int sx = x, sy = y;
    if (!TileClipRectPair(&x, &y, image->width, image->height, &sx, &sy, image->width, image->height, &width,
                          &height))
        return 0;
    static const RGBQUAD blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    int sw = Min(TILE_SIZE, width), sh = Min(TILE_SIZE, height);
    DibSection *colour = DibCreateSection(24, sw, sh, 0, nullptr);
    // The mask is drawn only when both the plane and its procedure are given. In this 8-bit
    // section any non-zero index marks a pixel.
    DibSection *marks = mask && maskProc ? DibCreateSection(8, sw, sh, 2, blackWhite) : nullptr;
    HGDIOBJ oldColour = nullptr, oldMarks = nullptr;
    HDC colourDc = colour ? SectionDc(colour, &oldColour) : nullptr;
    HDC marksDc = marks ? SectionDc(marks, &oldMarks) : nullptr;
    int ran = 0;
    // If a mask is wanted but its section or context could not be made, nothing is drawn, so image
    // and mask do not drift apart.
    if (colourDc && (!mask || !maskProc || marksDc)) {
        ran = 1;
        TileBlock b = BlockOf(image->width, image->height, x, y, width, height);
        for (int row = b.row0; row <= b.row1; row++) {
            int py0 = Max(y, row * TILE_SIZE), py1 = Min(y + height, row * TILE_SIZE + TILE_SIZE);
            for (int col = b.col0; col <= b.col1; col++) {
                int px0 = Max(x, col * TILE_SIZE), px1 = Min(x + width, col * TILE_SIZE + TILE_SIZE);
                int pw = px1 - px0, ph = py1 - py0;
                // The filter sees image coordinates, and a refused piece is skipped for the image
                // and the mask alike.
                if (filter && !filter(px0, py0, pw, ph))
                    continue;
                const TileImageTile &t = image->tiles[col + row * Across(image->width)];
                int tx = px0 - col * TILE_SIZE, ty = py0 - row * TILE_SIZE;
                // The procedure draws over the picture as it is, so pixels it does not touch
                // return to the tile unchanged.
                TileToSection(t, tx, ty, pw, ph, colour, colourDc);
                int ox = g_originX, oy = g_originY;
                // Brush patterns can be aligned to the image through this origin; without it each
                // piece would start its pattern afresh and seams would show at tile borders.
                TileSetDrawOrigin(px0, py0);
                imageProc(colourDc, px0, py0, pw, ph);
                TileSetDrawOrigin(ox, oy);
                SectionToTile(colour, t, tx, ty, pw, ph);
                if (marksDc) {
                    GdiFlush();
                    // The section still holds the marks of the previous piece, which would
                    // otherwise be set again at this piece's position.
                    for (int r = 0; r < ph; r++)
                        memset(SectionRow(marks, r), 0, (size_t)pw);
                    TileSetDrawOrigin(px0, py0);
                    maskProc(marksDc, px0, py0, pw, ph);
                    TileSetDrawOrigin(ox, oy);
                    GdiFlush();
                    for (int r = 0; r < ph; r++) {
                        const BYTE *m = SectionRow(marks, r);
                        // Marks only ever add: marked pixels become 255 in the mask and unmarked
                        // ones keep their value.
                        for (int c = 0; c < pw; c++)
                            if (m[c]) {
                                BYTE *p = PlanePixelPtr(mask, px0 + c, py0 + r);
                                if (p)
                                    *p = 255;
                            }
                    }
                }
            }
        }
    }
    // The contexts go first, so that the bitmaps are no longer selected when their sections are
    // freed.
    if (marksDc)
        ReleaseSectionDc(marksDc, oldMarks);
    if (colourDc)
        ReleaseSectionDc(colourDc, oldColour);
    DibFreeSection(marks);
    DibFreeSection(colour);
    return ran;
}

// Draws the shape as marks and applies value to the marked bytes: mode 1 adds it, mode 2 subtracts
// it and any other mode stores it. Unmarked bytes stay as they are.
int PlaneDrawGdi(Plane *plane, int x, int y, int width, int height, int mode, int value, TileGdiProc proc,
                 TileGdiFilter filter)
{
    if (!plane || !proc)
        return 0;
    int sx = x, sy = y;
    if (!TileClipRectPair(&x, &y, plane->width, plane->height, &sx, &sy, plane->width, plane->height, &width,
                          &height))
        return 0;
    if (value < 0)
        value = 0;
    if (value > 255)
        value = 255;
    static const RGBQUAD blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    DibSection *marks = DibCreateSection(8, Min(TILE_SIZE, width), Min(TILE_SIZE, height), 2, blackWhite);
    HGDIOBJ old = nullptr;
    HDC dc = marks ? SectionDc(marks, &old) : nullptr;
    if (!dc) {
        DibFreeSection(marks);
        return 0;
    }
    TileBlock b = BlockOf(plane->width, plane->height, x, y, width, height);
    for (int row = b.row0; row <= b.row1; row++) {
        int py0 = Max(y, row * TILE_SIZE), py1 = Min(y + height, row * TILE_SIZE + TILE_SIZE);
        for (int col = b.col0; col <= b.col1; col++) {
            int px0 = Max(x, col * TILE_SIZE), px1 = Min(x + width, col * TILE_SIZE + TILE_SIZE);
            int pw = px1 - px0, ph = py1 - py0;
            if (filter && !filter(px0, py0, pw, ph))
                continue;
            // Drawing queued for the previous piece must finish before the rows are cleared
            // directly in memory.
            GdiFlush();
            for (int r = 0; r < ph; r++)
                memset(SectionRow(marks, r), 0, (size_t)pw);
            int ox = g_originX, oy = g_originY;
            TileSetDrawOrigin(px0, py0);
            proc(dc, px0, py0, pw, ph);
            TileSetDrawOrigin(ox, oy);
            GdiFlush();
            for (int r = 0; r < ph; r++) {
                const BYTE *m = SectionRow(marks, r);
                for (int c = 0; c < pw; c++) {
                    if (!m[c])
                        continue;
                    BYTE *p = PlaneByte(plane, px0 + c, py0 + r);
                    // The sums are made as int and held within 0 to 255 before they are stored:
                    // 200 plus 100 gives 255, and in mode 2, 50 less 100 gives 0, with no wrapping
                    // round.
                    if (mode == 1)
                        *p = (BYTE)Min(255, *p + value);
                    else if (mode == 2)
                        *p = (BYTE)Max(0, *p - value);
                    else
                        *p = (BYTE)value;
                }
            }
        }
    }
    ReleaseSectionDc(dc, old);
    DibFreeSection(marks);
    return 1;
}

} // extern "C"
