// Blits to device contexts that can be cut into strips: in strip mode no single GDI call
// reads more than 256 x 256 source pixels, and on an axis enlarged more than 15 times no
// more than 8 (so its destination stays small). Mode 0 tries the whole operation first.
#include "tile_internal.h"

using namespace tilestore;

namespace {

int g_blitMode;                   // 0 whole first, strips as fallback; 1 always strips
int g_screenWidth, g_screenHeight; // kept from BlitInit

int Checked(int lines) { return lines == (int)GDI_ERROR ? -1 : lines; }

// Source pixels per strip on an axis of that scale.
int StripOf(double scale) { return scale > 15 ? 8 : TILE_SIZE; }

// Bytes of the BITMAPINFO the platform reads for this header and colour usage (header,
// then colour masks or the colour table), at most 256 entries.
int InfoBytes(const BITMAPINFOHEADER *h, UINT usage)
{
    int size = h->biSize >= 40 && h->biSize <= 124 ? (int)h->biSize : 40;
    // (a table is read whenever biClrUsed names one, also for deeper pictures)
    int entries = h->biClrUsed ? (int)(h->biClrUsed > 256 ? 256 : h->biClrUsed)
                               : h->biBitCount <= 8 ? 1 << h->biBitCount : 0;
    if (h->biCompression == BI_BITFIELDS && size == 40)
        size += 12;
    return size + entries * (usage == DIB_PAL_COLORS ? 2 : 4);
}

// StretchDIBits of a window of rows: the header copy's height is set to the rows of the
// window and the bits start at its first stored row, so the platform reads nothing else.
// top is counted from the top of the picture.
int DibWindow(HDC dc, int x, int y, int width, int height, int sourceX, int top, int sourceWidth, int rows,
              const BYTE *bits, BITMAPINFO *copy, int fullHeight, bool topDown, int stride, UINT usage, DWORD rop)
{
    const BYTE *first = bits + (size_t)stride * (topDown ? top : fullHeight - rows - top);
    copy->bmiHeader.biHeight = topDown ? -rows : rows;
    copy->bmiHeader.biSizeImage = 0;
    return Checked(StretchDIBits(dc, x, y, width, height, sourceX, 0, sourceWidth, rows, first, copy, usage, rop));
}

// Calls blit(strip...) for each strip of the source rectangle mapped onto the destination
// (source column strips left to right, row strips top to bottom within each); false at
// the first failure.
template <typename F>
bool ForEachStrip(int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                  F blit)
{
    double sx = (double)width / sourceWidth, sy = (double)height / sourceHeight;
    int stepX = StripOf(sx), stepY = StripOf(sy);
    for (int left = sourceX; left < sourceX + sourceWidth; left += stepX) {
        int w = Min(stepX, sourceX + sourceWidth - left);
        int dl = Round(x + sx * (left - sourceX)), dr = Round(x + sx * (left + w - sourceX));
        for (int top = sourceY; top < sourceY + sourceHeight; top += stepY) {
            int h = Min(stepY, sourceY + sourceHeight - top);
            int dt = Round(y + sy * (top - sourceY)), db = Round(y + sy * (top + h - sourceY));
            if (!blit(dl, dt, dr - dl, db - dt, left, top, w, h))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" {

void BlitInit(int width, int height)
{
    g_screenWidth = width;
    g_screenHeight = height;
    g_blitMode = 0;
}

void BlitSetMode(int mode)
{
    if (mode == 0 || mode == 1)
        g_blitMode = mode;
}

int BlitGetMode(void) { return g_blitMode; }

int BlitCopy(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    if (g_blitMode != 0 && g_blitMode != 1)
        return 0;
    if (width <= 0 || height <= 0)
        return 1; // nothing to copy
    if (g_blitMode == 0 && BitBlt(destination, x, y, width, height, source, sourceX, sourceY, rop))
        return 1;
    for (int i = 0; i < width; i += TILE_SIZE)
        for (int j = 0; j < height; j += TILE_SIZE)
            if (!BitBlt(destination, x + i, y + j, Min(TILE_SIZE, width - i), Min(TILE_SIZE, height - j), source,
                        sourceX + i, sourceY + j, rop))
                return 0;
    return 1;
}

int BlitStretch(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop)
{
    if (g_blitMode != 0 && g_blitMode != 1)
        return 0;
    // An empty source or destination has nothing to draw, whichever mode runs.
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return 1;
    if (g_blitMode == 0 &&
        StretchBlt(destination, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, rop))
        return 1;
    return ForEachStrip(x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight,
                        [&](int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
                            return dw <= 0 || dh <= 0 ||
                                   StretchBlt(destination, dx, dy, dw, dh, source, sx, sy, sw, sh, rop) != 0;
                        })
               ? 1
               : 0;
}

int BlitDib(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
            int sourceHeight, const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop)
{
    if ((g_blitMode != 0 && g_blitMode != 1) || !info || !bits)
        return -1;
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return 0; // nothing to draw
    const BITMAPINFOHEADER *h = &info->bmiHeader;
    if (h->biWidth <= 0 || h->biHeight == 0 || h->biHeight == INT32_MIN || h->biBitCount == 0 ||
        h->biBitCount > 32)
        return -1;
    // The platform reads the caller's header through a copy of ours: the caller's record
    // is never written, also when a blit fails half way.
    union {
        BITMAPINFO info;
        BYTE bytes[124 + 256 * 4];
    } copy;
    memcpy(copy.bytes, info, (size_t)InfoBytes(h, usage));
    bool topDown = h->biHeight < 0;
    int fullHeight = topDown ? -h->biHeight : h->biHeight;
    int stride = Stride(h->biWidth, h->biBitCount);
    bool windows = h->biCompression == BI_RGB || h->biCompression == BI_BITFIELDS;
    // Source y is counted from the top of the picture. Each call reads a window of exactly
    // the rows it needs from y 0, which means the same rows however the platform counts
    // y in a bottom-up picture.
    if (!windows) // (compressed rows cannot be cut)
        return g_blitMode == 0 ? Checked(StretchDIBits(dc, x, y, width, height, sourceX, sourceY, sourceWidth,
                                                       sourceHeight, bits, &copy.info, usage, rop))
                               : -1;
    if (g_blitMode == 0 && sourceY >= 0 && sourceY + sourceHeight <= fullHeight) {
        int r = DibWindow(dc, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, (const BYTE *)bits,
                          &copy.info, fullHeight, topDown, stride, usage, rop);
        if (r >= 0)
            return r;
    }
    int lines = 0;
    bool ok = ForEachStrip(x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight,
                           [&](int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
                               if (dw <= 0 || dh <= 0)
                                   return true;
                               // rows outside the picture are not read (nor drawn)
                               int top = Max(0, sy), bottom = Min(fullHeight, sy + sh);
                               if (bottom <= top)
                                   return true;
                               int dt = dy + Round((double)dh * (top - sy) / sh);
                               int db = dy + Round((double)dh * (bottom - sy) / sh);
                               int r = DibWindow(dc, dx, dt, dw, db - dt, sx, top, sw, bottom - top,
                                                 (const BYTE *)bits, &copy.info, fullHeight, topDown, stride, usage,
                                                 rop);
                               if (r < 0)
                                   return false;
                               lines += r;
                               return true;
                           });
    return ok ? lines : -1;
}

int BlitCopyOrStretch(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                      int sourceWidth, int sourceHeight)
{
    int r = width == sourceWidth && height == sourceHeight
                ? BlitCopy(destination, x, y, width, height, source, sourceX, sourceY, SRCCOPY)
                : BlitStretch(destination, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight,
                              SRCCOPY);
    return r ? 1 : 0;
}

int BlitDibScaled(HPALETTE palette, HDC dc, int x, int y, int width, int height, int sourceX, int sourceY,
                  int sourceWidth, int sourceHeight, const void *bits, const BITMAPINFO *info, UINT usage)
{
    if (width == sourceWidth && height == sourceHeight)
        return BlitDib(dc, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, bits, info, usage,
                       SRCCOPY);
    HDC memory = CreateCompatibleDC(dc);
    if (!memory)
        return -1;
    HPALETTE oldPalette = nullptr;
    if (palette) {
        oldPalette = SelectPalette(memory, palette, FALSE);
        RealizePalette(memory);
    }
    int result = -1;
    HBITMAP bitmap = BlitCreateBitmap(dc, width, height);
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        int mode = BlitSetStretchMode(memory, COLORONCOLOR);
        int r = BlitDib(memory, 0, 0, width, height, sourceX, sourceY, sourceWidth, sourceHeight, bits, info, usage,
                        SRCCOPY);
        if (r >= 0 && BlitCopy(dc, x, y, width, height, memory, 0, 0, SRCCOPY))
            result = r;
        BlitSetStretchMode(memory, mode);
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    if (oldPalette)
        SelectPalette(memory, oldPalette, FALSE);
    DeleteDC(memory);
    return result;
}

HBITMAP BlitCreateBitmap(HDC dc, int width, int height)
{
    if (width <= 0 || height <= 0 || width > 32000 || height > 32000)
        return nullptr;
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    if (bitmap)
        return bitmap;
    // a DIB section of the DC's depth instead
    BMIF *header = RasCreateClearBMIFStruct(1, GetDeviceCaps(dc, BITSPIXEL), 1, 1);
    if (!header)
        return nullptr;
    header->biWidth = width;
    header->biHeight = height;
    header->biSizeImage = 0;
    void *bits = nullptr;
    bitmap = CreateDIBSection(dc, (BITMAPINFO *)header, DIB_RGB_COLORS, &bits, nullptr, 0);
    RasFree(header);
    return bitmap;
}

int BlitSetStretchMode(HDC dc, int mode) { return SetStretchBltMode(dc, mode); }

} // extern "C"
