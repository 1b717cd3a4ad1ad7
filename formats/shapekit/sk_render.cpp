// Rendering a vector record into raster frames: one 24-bit frame per page, drawn on white
// into an offscreen DIB section at the scale that fits the caller's box.
#include <string.h>

#include "pixsize.h"

#include "sk_objects.h"

namespace {

// Gives the frame record its own RasMalloc block, so it can be released apart from the vector
// record. Null means either a null input or a failed allocation, which RenderPage tells apart by
// testing the source first.
char *CopyText(const char *text)
{
    if (!text)
        return nullptr;
    int n = lstrlenA(text);
    char *copy = (char *)RasMalloc(n + 1);
    if (copy)
        memcpy(copy, text, n + 1);
    return copy;
}

// Rounds to the nearest whole number and never goes below 1: 2.4 gives 2, 2.5 gives 3, 0.2 gives
// 1. The floor keeps a strongly shrunk page from asking for an empty surface.
int RoundUp(double v)
{
    int n = (int)(v < 0 ? v - 0.5 : v + 0.5);
    return n < 1 ? 1 : n;
}

// An offscreen 24-bit surface.
struct SkSurface {
    HBITMAP bitmap;  // the DIB section
    BYTE *bits;      // its pixels, bottom-up rows padded to 32 bits
    int width;
    int height;
};

// On success the caller owns the bitmap and must delete it; on failure nothing is left to release.
int CreateSurface(SkSurface *s, int width, int height)
{
    ZeroMemory(s, sizeof(*s));
    int32_t bytes = PixImageBytes(width, height, 24);
    if (bytes < 0)
        return 0;
    BITMAPINFO bi;
    ZeroMemory(&bi, sizeof(bi));
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    // A positive height makes the rows bottom-up, the order SurfaceToPacked copies in a single
    // block.
    bi.bmiHeader.biHeight = height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    s->bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!s->bitmap || !bits) {
        if (s->bitmap)
            DeleteObject(s->bitmap);
        s->bitmap = nullptr;
        return 0;
    }
    s->bits = (BYTE *)bits;
    s->width = width;
    s->height = height;
    memset(s->bits, 0xFF, bytes);
    return 1;
}

// The surface as a packed picture; caller frees with RasFree. Null on failure.
BMIF *SurfaceToPacked(const SkSurface *s)
{
    // GDI may batch drawing calls, so they must be finished before the pixels are read directly
    // from memory.
    GdiFlush();
    BMIF *out = RasCreateClearBMIFStruct(1, 24, s->width, s->height);
    if (!out)
        return nullptr;
    memcpy((BYTE *)out + out->biSize, s->bits, PixImageBytes(s->width, s->height, 24));
    return out;
}

// Renders one page into a frame; 0 when the page fails.
int RenderPage(const VecPage *page, double sx, double sy, RasFileKoma *koma)
{
    ZeroMemory(koma, sizeof(*koma));
    if (page->text) {
        koma->comment = CopyText(page->text);
        if (!koma->comment)
            return 0;
    }
    VecCore *core = page->core;
    RECT box = {0, 0, 0, 0};
    if (core && core->boxSet)
        box = core->box;
    // The box is inclusive, hence the + 1: edges 10 and 19 at scale 1 give 10 pixels. A page
    // without a box keeps the zero rectangle and becomes 1 x 1.
    int width = RoundUp(((double)box.right - box.left + 1) * sx);
    int height = RoundUp(((double)box.bottom - box.top + 1) * sy);
    koma->x = (int)(box.left * sx);
    koma->y = (int)(box.top * sy);
    SkSurface s;
    int ok = 0;
    if (CreateSurface(&s, width, height)) {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        if (dc) {
            HGDIOBJ old = SelectObject(dc, s.bitmap);
            if (core)
                VecDrawToHDC(dc, 0, 0, sx, sy, core);
            // The bitmap has to leave the device context before DeleteObject can free it.
            SelectObject(dc, old);
            DeleteDC(dc);
            koma->image = SurfaceToPacked(&s);
            ok = koma->image != nullptr;
        }
        DeleteObject(s.bitmap);
    }
    // VecMakeToRas reuses the slot of a failed page, so its comment must be released here or it
    // would leak.
    if (!ok && koma->comment) {
        RasFree(koma->comment);
        koma->comment = nullptr;
    }
    return ok;
}

}  // namespace

// Overwrites data without freeing what it held, so a caller must release an earlier result first.
// Pages that fail are skipped, and the call fails only when no page could be rendered.
extern "C" int WINAPI VecMakeToRas(RasFileData *data, int width, int height, int exact, VecFileData *vec)
{
    if (!data)
        return 0;
    ZeroMemory(data, sizeof(*data));
    if (!vec || vec->pageCount <= 0 || !vec->pages)
        return 0;
    // The record's size is also an inclusive difference: a width of 639 means 640 units, so a box
    // of 320 gives the factor 0.5.
    double fx = (double)width / ((double)vec->width + 1);
    double fy = (double)height / ((double)vec->height + 1);
    double sx = fx, sy = fy;
    // Without exact the picture keeps its proportions and is never enlarged. For 640 x 480 units
    // in a 320 x 320 box the factors are 0.5 and 0.667, and both become 0.5.
    if (!exact) {
        sx = 1.0, sy = 1.0;
        if (width < (double)vec->width + 1)
            sx = fx;
        if (height < (double)vec->height + 1)
            sy = fy;
        if (sx < sy)
            sy = sx;
        else
            sx = sy;
    }
    // Bounds the page count before it enters the int multiplication for the frame array.
    if (vec->pageCount > 0x100000)
        return 0;
    data->koma = (RasFileKoma *)RasMalloc(vec->pageCount * (int)sizeof(RasFileKoma));
    if (!data->koma)
        return 0;
    ZeroMemory(data->koma, vec->pageCount * sizeof(RasFileKoma));
    int made = 0;
    for (int i = 0; i < vec->pageCount; i++) {
        RasFileKoma *koma = &data->koma[made];
        if (!RenderPage(&vec->pages[i], sx, sy, koma))
            continue;
        made++;
        int right = koma->x + koma->image->biWidth;
        int bottom = koma->y + koma->image->biHeight;
        // The first frame sets the edge unconditionally, because an edge at a negative position
        // would otherwise lose to the initial zero.
        if (made == 1 || right > data->width)
            data->width = right;
        if (made == 1 || bottom > data->height)
            data->height = bottom;
    }
    data->komaCount = made;
    if (!made) {
        RasFree(data->koma);
        data->koma = nullptr;
        return 0;
    }
    // Frames are placed from the smallest page origin, so that no page lands left of or
    // above the canvas whatever order the pages come in.
    int x0 = data->koma[0].x, y0 = data->koma[0].y;
    for (int i = 1; i < made; i++) {
        if (data->koma[i].x < x0)
            x0 = data->koma[i].x;
        if (data->koma[i].y < y0)
            y0 = data->koma[i].y;
    }
    for (int i = 0; i < made; i++) {
        data->koma[i].x -= x0;
        data->koma[i].y -= y0;
    }
    // Up to here width and height hold the furthest right and bottom edges; taking off the origin
    // turns them into the canvas size.
    data->width -= x0;
    data->height -= y0;
    data->author = CopyText(vec->author);
    data->title = CopyText(vec->title);
    data->copyright = CopyText(vec->copyright);
    data->software = CopyText(vec->software);
    data->description = CopyText(vec->description);
    return 1;
}
