// Raster operations: masked copies, cutting masked pixels, region masks, faded, wrapped
// and zoomed copies with alpha (draw_raster.h).
#include "draw_raster.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

namespace {

// Bytes per DIB row, rounded up to a multiple of 4. Width 5 at 24 bits is 120 bits, (120 + 31) /
// 32 = 4 words, so 16 bytes of which 15 hold pixels.
inline size_t StrideOf(int width, int bits)
{
    return (((size_t)width * bits + 31) / 32) * 4;
}

// Width, height and depth of a packed picture the operations here can work on.
bool PictureSize(const BMIF *b, int *width, int *height, int *bits)
{
    // A negative height (top-down rows) is refused because the callers address rows bottom-up, and
    // compressed pictures because rows are addressed by a fixed stride. The outs are written only
    // on success.
    if (!b || b->biWidth <= 0 || b->biHeight <= 0 || b->biCompression != 0)
        return false;
    int d = b->biBitCount;
    if (d != 1 && d != 4 && d != 8 && d != 16 && d != 24 && d != 32)
        return false;
    *width = b->biWidth;
    *height = b->biHeight;
    *bits = d;
    return true;
}

// Index (1, 4, 8 bits) or 0 of pixel x of a row.
inline unsigned IndexAt(const BYTE *row, int bits, int x)
{
    switch (bits) {
    case 1:
        // The leftmost pixel sits in the highest bit: x = 10 is byte 1, shifted right by 7 - 2 =
        // 5.
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default:
        return row[x];
    }
}

// Changes only the bits of pixel x and keeps its neighbours in the same byte, so pixels can be
// written in any order. At 1 bit every nonzero v sets the pixel.
inline void SetIndex(BYTE *row, int bits, int x, unsigned v)
{
    switch (bits) {
    case 1: {
        BYTE m = (BYTE)(0x80u >> (x & 7));
        row[x >> 3] = (BYTE)(v ? row[x >> 3] | m : row[x >> 3] & ~m);
        break;
    }
    case 4:
        row[x >> 1] = (BYTE)((x & 1) ? (row[x >> 1] & 0xF0) | (v & 0x0F) : (row[x >> 1] & 0x0F) | (v << 4));
        break;
    default:
        row[x] = (BYTE)v;
    }
}

// A colour as the 5-5-5 word the masking compares 16-bit pixels with.
inline unsigned Colour555(COLORREF c)
{
    // The test for 0 keeps the unsigned subtraction from wrapping round. 255 gives 254 / 8 = 31,
    // while 8 gives 7 / 8 = 0, one step lower than a plain division by 8.
    auto five = [](unsigned v) { return (v > 0 ? v - 1 : 0) / 8; };
    return five(GetRValue(c)) << 10 | five(GetGValue(c)) << 5 | five(GetBValue(c));
}

}  // namespace

// Works in place on both pictures: pass 1 reads the mask and blackens the picture, pass 2 reads
// the picture and whitens the mask. Both therefore have to be copies the caller can spare, as
// DrawMaskedCopyRect makes them.
void DrawMaskedCopyTile(const BITMAPINFOHEADER *header, BYTE *bits, const BITMAPINFOHEADER *maskHeader,
                        BYTE *maskBits, int copyType, COLORREF colour)
{
    if (!header || !bits || !maskHeader || !maskBits)
        return;
    int width = header->biWidth, height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    int depth = header->biBitCount;
    if (width <= 0 || height <= 0 || maskHeader->biWidth != width || maskHeader->biBitCount != depth ||
        (maskHeader->biHeight < 0 ? -maskHeader->biHeight : maskHeader->biHeight) != height)
        return;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return;
    // One stride serves both pictures, since width and depth were found equal above. Rows are
    // paired by their stored order, so the sign of the two heights plays no part.
    size_t stride = StrideOf(width, depth);
    BYTE cb = GetBValue(colour), cg = GetGValue(colour), cr = GetRValue(colour);
    unsigned c555 = Colour555(colour);
    // Pass 1: black wherever the mask is white.
    for (int r = 0; r < height; ++r) {
        BYTE *p = bits + (size_t)r * stride, *m = maskBits + (size_t)r * stride;
        for (int x = 0; x < width; ++x) {
            switch (depth) {
            case 24:
            case 32: {
                size_t n = (size_t)x * (depth / 8);
                if (m[n] == 255 && m[n + 1] == 255 && m[n + 2] == 255)
                    memset(p + n, 0, depth / 8);
                break;
            }
            case 16: {
                unsigned mw = m[2 * x] | m[2 * x + 1] << 8;
                // Bit 15 carries no colour in 5-5-5, so 0x7FFF and 0xFFFF both count as white.
                if ((mw & 0x7FFF) == 0x7FFF)
                    p[2 * x] = p[2 * x + 1] = 0;
                break;
            }
            default:
                // Any index other than 0 in the mask keeps the picture's pixel.
                if (IndexAt(m, depth, x) == 0)
                    SetIndex(p, depth, x, 0);
            }
        }
    }
    if (copyType != 0)
        return;
    // Pass 2: pixels of the colour become black, their mask white. At palette depths
    // index 0 is both, so nothing changes there.
    if (depth <= 8)
        return;
    for (int r = 0; r < height; ++r) {
        BYTE *p = bits + (size_t)r * stride, *m = maskBits + (size_t)r * stride;
        for (int x = 0; x < width; ++x) {
            if (depth == 16) {
                unsigned pw = p[2 * x] | p[2 * x + 1] << 8;
                // Pixels blackened in pass 1 are compared as well. If the colour is black they
                // match again, which changes nothing visible because their mask is white already.
                if ((pw & 0x7FFF) == c555) {
                    p[2 * x] = p[2 * x + 1] = 0;
                    // Low byte first, this stores 0x7FFF, the white that pass 1 tests for.
                    m[2 * x] = 0xFF;
                    m[2 * x + 1] = 0x7F;
                }
                continue;
            }
            size_t n = (size_t)x * (depth / 8);
            if (p[n] == cb && p[n + 1] == cg && p[n + 2] == cr) {
                memset(p + n, 0, depth / 8);
                m[n] = m[n + 1] = m[n + 2] = 255;
                // White is decided by the first three bytes alone; the fourth byte of the mask
                // pixel is cleared.
                if (depth == 32)
                    m[n + 3] = 0;
            }
        }
    }
}

// The old outs are freed before the sources are read, so image, mask and alpha must not be the
// objects the outs still hold. The masking then runs on the fresh clones, which leaves the sources
// unchanged.
TileImage *DrawMaskedCopyRect(TileImage *image, const TileImage *mask, const Plane *alpha, int x, int y, int width,
                              int height, int maskX, int maskY, TileImage **maskedImage, TileImage **maskedMask,
                              Plane **alphaCopy, int copyType, COLORREF colour)
{
    if (maskedImage) {
        TileImageFree(*maskedImage);
        *maskedImage = nullptr;
    }
    if (maskedMask) {
        TileImageFree(*maskedMask);
        *maskedMask = nullptr;
    }
    if (alphaCopy) {
        PlaneFree(*alphaCopy);
        *alphaCopy = nullptr;
    }
    // Tested only after the outs were cleared, so a caller without image or mask finds null in
    // them and not a freed pointer.
    if (!image || !mask || !maskedImage || !maskedMask)
        return image;
    *maskedImage = TileImageCloneRect(image, x, y, width, height);
    // The alpha is copied as it is: the mask does not change it, not even where the picture turns
    // black.
    if (alpha && alphaCopy)
        *alphaCopy = PlaneCloneRect(alpha, x, y, width, height);
    *maskedMask = TileImageCloneRect(mask, maskX, maskY, width, height);
    TileImage *pi = *maskedImage, *pm = *maskedMask;
    if (pi && pm) {
        // The two copies have one size and so one tiling.
        for (int i = 0; i < pi->tileCount; ++i)
            DrawMaskedCopyTile(pi->tiles[i].header, pi->tiles[i].bits, pm->tiles[i].header, pm->tiles[i].bits,
                               copyType, colour);
    }
    return *maskedImage;
}

TileImage *DrawMaskedCopy(TileImage *image, const TileImage *mask, const Plane *alpha, TileImage **maskedImage,
                          TileImage **maskedMask, Plane **alphaCopy, int copyType, COLORREF colour)
{
    // The size cannot be read from a null image. The empty rectangle is never used: the call
    // clears the outs and hands the image back.
    if (!image || !mask) {
        return DrawMaskedCopyRect(image, mask, alpha, 0, 0, 0, 0, 0, 0, maskedImage, maskedMask, alphaCopy, copyType,
                                  colour);
    }
    return DrawMaskedCopyRect(image, mask, alpha, 0, 0, image->width, image->height, 0, 0, maskedImage, maskedMask,
                              alphaCopy, copyType, colour);
}

void DrawCutMasked(TileImage *destination, Plane *plane, const TileImage *mask, int x, int y, COLORREF colour)
{
    // Picture and mask must have one depth, judged by their first tiles; otherwise nothing is
    // painted.
    if (!destination || !mask || destination->tiles[0].header->biBitCount != mask->tiles[0].header->biBitCount)
        return;
    // Start with the whole mask placed at (x, y). The clip call gets both origins and the size by
    // address, and the loop below uses what it leaves there, so mask pixel (sx + i, sy + j) always
    // belongs to destination pixel (dx + i, dy + j).
    int dx = x, dy = y, sx = 0, sy = 0, w = mask->width, h = mask->height;
    if (!TileClipRectPair(&dx, &dy, destination->width, destination->height, &sx, &sy, mask->width, mask->height, &w,
                          &h))
        return;
    static const BYTE black[3] = {0, 0, 0};
    // Blue, green, red: the byte order of DIB pixels, the reverse of a COLORREF.
    const BYTE c[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            if (!FillColourMatches(mask, sx + i, sy + j, black, 0, nullptr))
                continue;
            FillSetPixel(destination, dx + i, dy + j, c);
            if (BYTE *b = PlanePixelPtr(plane, dx + i, dy + j))
                *b = 255;
        }
    }
}

BYTE *DrawRegionMask(const TileImage *image, int x, int y, COLORREF border, int *minX, int *minY, int *maxX,
                     int *maxY)
{
    if (!image)
        return nullptr;
    // The early return stands before this call, so the busy state is switched on and off in pairs.
    DrawHostBusy(1);
    BYTE *map = FillFindRegion(image, x, y, border, 0, 0, minX, minY, maxX, maxY);
    DrawHostBusy(0);
    return map;
}

TileImage *DrawMaskFromRegion(const TileImage *image, int x, int y, int width, int height, const BYTE *map,
                              TileImage **mask)
{
    if (!mask)
        return nullptr;
    *mask = nullptr;
    if (!image || !map)
        return nullptr;
    TileImage *m = TileImageCreate(24, width, height, 0, nullptr);
    if (!m)
        return nullptr;
    // Starting from white leaves only the set map pixels to paint, and whatever lies outside the
    // image stays unselected.
    TileImageFill(m, RGB(255, 255, 255), 0, 0, width, height);
    // Only the part of the rectangle over the image has bits in the map.
    int c0 = x < 0 ? -x : 0, r0 = y < 0 ? -y : 0;
    // Ends of the columns and rows over the image, in 64 bits because subtracting a negative x
    // could overflow an int. With an image 100 wide, x = 90 and width 20, columns 0 to 9 remain;
    // with x = -5 they are 5 to 19, read from map columns 0 to 14.
    int64_t c1 = (int64_t)image->width - x, r1 = (int64_t)image->height - y;
    if (c1 > width)
        c1 = width;
    if (r1 > height)
        r1 = height;
    // A rectangle wholly beside the image gives an end at or below the start, so the loops do not
    // run and the mask stays white.
    for (int row = r0; row < r1; ++row) {
        for (int col = c0; col < c1; ++col) {
            if (FillMapGet(map, image->width, x + col, y + row)) {
                BYTE *p = TileImagePixelPtr(m, col, row);
                p[0] = p[1] = p[2] = 0;
            }
        }
    }
    *mask = m;
    return m;
}

// The pixels are copied byte for byte; the fading happens in the alpha alone. Unlike the masked
// copies, this overwrites the outs without freeing what they held.
int AlphaFadeCopy(BMIF **copy, BYTE **alpha, const BMIF *picture, const BYTE *pictureAlpha, double factor)
{
    if (copy)
        *copy = nullptr;
    if (alpha)
        *alpha = nullptr;
    int w, h, d;
    // The pixel count has to fit an int because the alpha buffer is allocated with w * h.
    if (!copy || !alpha || !PictureSize(picture, &w, &h, &d) || (int64_t)w * h > INT32_MAX)
        return 0;
    if (!(factor >= 0)) // negative or not a number
        factor = 0;
    if (factor > 1)
        factor = 1;
    double k = 1 - factor;
    int size = RasGetBMIFSize(picture);
    BMIF *c = size > 0 ? (BMIF *)RasMalloc(size) : nullptr;
    BYTE *a = (BYTE *)RasMalloc(w * h);
    if (!c || !a) {
        RasFree(c);
        RasFree(a);
        return 0;
    }
    memcpy(c, picture, (size_t)size);
    BYTE table[256];
    for (int v = 0; v < 256; ++v) {
        // Rounds to the nearest value. With factor 0.25, k is 0.75: alpha 200 becomes 150, and 255
        // becomes trunc(191.25 + 0.5) = 191.
        double r = trunc(k * v + 0.5);
        table[v] = (BYTE)(r < 0 ? 0 : r > 255 ? 255 : r);
    }
    size_t n = (size_t)w * h;
    // Without a source alpha every pixel gets the faded value of 255, so the result has an alpha
    // buffer in either case.
    for (size_t i = 0; i < n; ++i)
        a[i] = table[pictureAlpha ? pictureAlpha[i] : 255];
    *copy = c;
    *alpha = a;
    return 1;
}

int DrawCopyWrapped(BMIF **copy, BYTE **alpha, const BMIF *picture, const BYTE *pictureAlpha, int horizontal,
                    int shift)
{
    if (copy)
        *copy = nullptr;
    if (alpha)
        *alpha = nullptr;
    int w, h, d;
    if (!copy || !alpha || !PictureSize(picture, &w, &h, &d) || (int64_t)w * h > INT32_MAX)
        return 0;
    BMIF *c = RasCreateSameParamBMIF(RasBmifPalette(picture), RasGetColorCntFromBMIF(picture), w, h, d);
    BYTE *a = pictureAlpha ? (BYTE *)RasMalloc(w * h) : nullptr;
    // A missing alpha buffer counts as a failure only when the source has an alpha.
    if (!c || (pictureAlpha && !a)) {
        RasFree(c);
        RasFree(a);
        return 0;
    }
    size_t stride = StrideOf(w, d);
    // Whole bytes of pixels in a row, without padding: 15 of 16 for width 5 at 24 bits. Width 5 at
    // 1 bit gives 0, which is why it is tested before the modulo below.
    size_t rowBytes = (size_t)w * d / 8;
    const BYTE *src = RasBmifBits(picture);
    BYTE *dst = RasBmifBits(c);
    if (shift == 0) {
        memcpy(dst, src, stride * h);
        if (a)
            memcpy(a, pictureAlpha, (size_t)w * h);
    } else if (horizontal) {
        // Each row's pixel bytes turn right (the padding stays where it is).
        size_t s = 0, sa = 0;
        if (rowBytes) {
            // The remainder keeps the sign of the shift, so a negative one is brought into range
            // by adding a row. At 24 bits and width 5, shift -1 is -3 bytes and becomes 12: four
            // pixels right equal one pixel left.
            int64_t bytes = (int64_t)shift * d / 8 % (int64_t)rowBytes;
            s = (size_t)(bytes < 0 ? bytes + (int64_t)rowBytes : bytes);
        }
        int64_t px = (int64_t)shift % w;
        sa = (size_t)(px < 0 ? px + w : px);
        for (int r = 0; r < h; ++r) {
            const BYTE *in = src + (size_t)r * stride;
            BYTE *out = dst + (size_t)r * stride;
            // Brings along the padding and any pixel bits beyond rowBytes; the two copies below
            // then replace only the whole pixel bytes.
            memcpy(out, in, stride);
            if (rowBytes) {
                // With s = 3 and 15 row bytes, the first 12 bytes land at offset 3 and the last 3
                // at offset 0.
                memcpy(out + s, in, rowBytes - s);
                memcpy(out, in + rowBytes - s, s);
            }
            if (a) {
                const BYTE *ain = pictureAlpha + (size_t)r * w;
                BYTE *aout = a + (size_t)r * w;
                memcpy(aout + sa, ain, (size_t)w - sa);
                memcpy(aout, ain + w - sa, sa);
            }
        }
    } else {
        // Stored row r goes to stored row r - shift: the picture moves down.
        int64_t m = (int64_t)shift % h;
        int sh = (int)(m < 0 ? m + h : m);
        for (int r = 0; r < h; ++r) {
            // Rows are stored bottom-up, so a lower index is lower on the screen. With h = 10 and
            // sh = 3, row 5 goes to 2, and row 1 wraps from -2 to 8, near the top.
            int to = r - sh < 0 ? r - sh + h : r - sh;
            memcpy(dst + (size_t)to * stride, src + (size_t)r * stride, stride);
            if (a)
                memcpy(a + (size_t)to * w, pictureAlpha + (size_t)r * w, (size_t)w);
        }
    }
    *copy = c;
    *alpha = a;
    return 1;
}

int DrawZoomWithAlpha(BMIF **copy, BYTE **alpha, const BMIF *picture, const BYTE *pictureAlpha, double xFactor,
                      double yFactor)
{
    if (copy)
        *copy = nullptr;
    if (alpha)
        *alpha = nullptr;
    int w, h, d;
    if (!copy || !alpha || !PictureSize(picture, &w, &h, &d))
        return 0;
    // Written as a negated test so that a factor that is not a number also becomes 0.
    if (!(xFactor > 0))
        xFactor = 0;
    if (!(yFactor > 0))
        yFactor = 0;
    // Sizes stay in double until they have passed the limits below, because a large factor would
    // not fit an int. Width 5 at factor 0.5 gives trunc(3.0) = 3.
    double fw = trunc(w * xFactor + 0.5), fh = trunc(h * yFactor + 0.5);
    if (fw < 1)
        fw = 1;
    if (fh < 1)
        fh = 1;
    // The new picture must stay addressable in one block.
    if (fw > 1e9 || fh > 1e9 || (fw * d + 31) / 8 * fh > (double)INT32_MAX - 4096 || fw * fh > INT32_MAX)
        return 0;
    int nw = (int)fw, nh = (int)fh;
    BMIF *c = RasCreateSameParamBMIF(RasBmifPalette(picture), RasGetColorCntFromBMIF(picture), nw, nh, d);
    if (!c)
        return 0;
    BYTE *a = nullptr;
    if (pictureAlpha) {
        a = (BYTE *)RasMalloc(nw * nh);
        if (!a) {
            RasFree(c);
            return 0;
        }
    }
    // Source column of every new column.
    int *cols = (int *)RasMalloc(nw * (int)sizeof(int));
    if (!cols) {
        RasFree(c);
        RasFree(a);
        return 0;
    }
    for (int j = 0; j < nw; ++j) {
        // At factor 2, new column 5 takes source column 2. Factor 0 leaves a single column, taken
        // from column 0 without dividing by zero. The cap keeps the index inside the row.
        double s = xFactor > 0 ? trunc(j / xFactor) : 0;
        cols[j] = s > w - 1 ? w - 1 : (int)s;
    }
    size_t sstride = StrideOf(w, d), dstride = StrideOf(nw, d);
    const BYTE *src = RasBmifBits(picture);
    BYTE *dst = RasBmifBits(c);
    // SetIndex fills single bits or nibbles, so clearing first gives the row padding and the
    // unused bits of the last byte a fixed value.
    memset(dst, 0, dstride * nh);
    int bytes = d / 8;
    for (int i = 0; i < nh; ++i) { // i counted from the top
        double s = yFactor > 0 ? trunc(i / yFactor) : 0;
        int si = s > h - 1 ? h - 1 : (int)s;
        // Both rows are counted from the top and flipped to stored order. With h = 4 and factor 2,
        // new row i = 3 takes source row 1, so stored row 2 is copied to stored row 4.
        const BYTE *in = src + (size_t)(h - 1 - si) * sstride;
        BYTE *out = dst + (size_t)(nh - 1 - i) * dstride;
        for (int j = 0; j < nw; ++j) {
            if (d >= 16)
                memcpy(out + (size_t)j * bytes, in + (size_t)cols[j] * bytes, bytes);
            else
                SetIndex(out, d, j, IndexAt(in, d, cols[j]));
        }
        // The alpha uses the same row and column choice as the pixels, which keeps the two in
        // step; its rows have no padding, so they are addressed by width.
        if (a) {
            const BYTE *ain = pictureAlpha + (size_t)(h - 1 - si) * w;
            BYTE *aout = a + (size_t)(nh - 1 - i) * nw;
            for (int j = 0; j < nw; ++j)
                aout[j] = ain[cols[j]];
        }
    }
    RasFree(cols);
    *copy = c;
    *alpha = a;
    return 1;
}
