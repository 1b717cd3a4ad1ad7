// Named image lists.
#include "imglist.h"

#include <string.h>

namespace {

// Entries are addressed by number, which is the array index plus one. Growth may move the array,
// but the numbers stay the same. A null image is what marks an entry as free.
struct ImgEntry {
    BMIF *image; // scaled copy (RasMalloc), null while the entry is free
    BYTE *alpha; // width x height bytes (RasMalloc) or null
};

struct ImgList {
    char *name;       // key, compared without regard to case (HeapAlloc); null = free record
    int cellWidth;    // largest stored width
    int cellHeight;   // largest stored height
    ImgEntry *entries; // growable array (8, then doubling)
    int filled;       // entries ever filled (the highest entry number handed out)
    int capacity;     // entries allocated
    int *freed;       // stack of freed entry numbers (16, then doubling)
    int freedCount;   // numbers on the stack
    int freedCapacity; // stack size
};

struct ImgTable {
    HINSTANCE module; // the application's module
    ImgList *lists;   // growable array (8, then doubling)
    int count;        // records in use, free ones among them
    int capacity;     // records allocated
};

// Zeroed at start-up, so every handle is rejected and the first open allocates the array even if
// ImgListInit has not run. A list's handle is its index in lists plus one, which leaves 0 to mean
// failure.
ImgTable g_img;

// New memory is not cleared, so callers must set a record before anything reads it. On failure the
// old block stays valid and still belongs to the caller, which is why callers replace their
// pointer only after checking the result.
void *Grow(void *block, int count, size_t size)
{
    size_t bytes = size * (size_t)count;
    return block ? HeapReAlloc(GetProcessHeap(), 0, block, bytes) : HeapAlloc(GetProcessHeap(), 0, bytes);
}

// The name test rejects a handle in range whose list has been destroyed. The pointer leads into
// the growable array, so it must not be kept across ImgListOpen, which may move the records.
ImgList *ListOf(int handle)
{
    if (handle < 1 || handle > g_img.count || !g_img.lists[handle - 1].name)
        return nullptr;
    return &g_img.lists[handle - 1];
}

// Stores image and alpha (taken over) in the most recently freed entry, else a new one.
int Store(ImgList *l, BMIF *image, BYTE *alpha)
{
    int entry;
    if (l->freedCount > 0) {
        entry = l->freed[--l->freedCount];
    } else {
        if (l->filled == l->capacity) {
            int grown = l->capacity ? l->capacity * 2 : 8;
            ImgEntry *bigger = (ImgEntry *)Grow(l->entries, grown, sizeof(ImgEntry));
            if (!bigger) {
                // Store owns both blocks from the moment it is called, so a failed growth must
                // release them here; callers do nothing more when they get 0.
                RasFree(image);
                if (alpha)
                    RasFree(alpha);
                return 0;
            }
            l->entries = bigger;
            l->capacity = grown;
        }
        // In an empty list the first store grows the array to 8, raises filled to 1, writes index
        // 0 and returns entry 1.
        entry = ++l->filled;
    }
    l->entries[entry - 1].image = image;
    l->entries[entry - 1].alpha = alpha;
    return entry;
}

void FreeList(ImgList *l)
{
    // Entries on the freed stack have both pointers null, so they are passed over and nothing is
    // released twice.
    for (int i = 0; i < l->filled; i++) {
        if (l->entries[i].image)
            RasFree(l->entries[i].image);
        if (l->entries[i].alpha)
            RasFree(l->entries[i].alpha);
    }
    if (l->entries)
        HeapFree(GetProcessHeap(), 0, l->entries);
    if (l->freed)
        HeapFree(GetProcessHeap(), 0, l->freed);
    if (l->name)
        HeapFree(GetProcessHeap(), 0, l->name);
    // Clearing the name turns the record into a free one that ImgListOpen can reuse.
    memset(l, 0, sizeof(*l));
}

void SetOut(int *p, int v)
{
    if (p)
        *p = v;
}

} // namespace

extern "C" {

void ImgListFitSize(int width, int height, int cellWidth, int cellHeight, int *outWidth, int *outHeight)
{
    // The 64-bit type keeps the products below from overflowing int, and sizes under 1 count as 1
    // so that no division is by zero.
    long long w = width > 0 ? width : 1, h = height > 0 ? height : 1;
    long long nw = w, nh = h;
    // Images that already fit keep their size; nothing is ever enlarged.
    if (w > cellWidth || h > cellHeight) {
        // (whole-number arithmetic: cellWidth / width x width is cellWidth exactly)
        if ((long long)cellWidth * h <= (long long)cellHeight * w) {
            // The width is the tighter limit here. For 200 x 100 in a 32 x 32 cell, 3200 <= 6400
            // holds, so the result is 32 wide and 100 * 32 / 200 = 16 high.
            nw = cellWidth;
            nh = h * cellWidth / w;
        } else {
            nh = cellHeight;
            nw = w * cellHeight / h;
        }
    }
    // A very flat image can round down to nothing: 1000 x 10 in a 32 x 32 cell gives 320 / 1000 =
    // 0, which is raised to 1.
    SetOut(outWidth, (int)(nw < 1 ? 1 : nw));
    SetOut(outHeight, (int)(nh < 1 ? 1 : nh));
}

void ImgListInit(HINSTANCE module)
{
    ImgListFreeAll();
    g_img.module = module;
}

// Opening a name that exists returns the same handle and leaves its cell size alone; the sizes
// passed count only for a new list.
int ImgListOpen(const char *name, int cellWidth, int cellHeight)
{
    if (!name || !name[0] || cellWidth <= 0 || cellHeight <= 0)
        return 0;
    // The first free record is only remembered, because the name may still turn up in a later
    // record.
    int freeRecord = 0;
    for (int i = 0; i < g_img.count; i++) {
        const ImgList &l = g_img.lists[i];
        if (!l.name) {
            if (!freeRecord)
                freeRecord = i + 1;
        } else if (lstrcmpiA(l.name, name) == 0) {
            return i + 1;
        }
    }
    if (!freeRecord) {
        if (g_img.count == g_img.capacity) {
            int grown = g_img.capacity ? g_img.capacity * 2 : 8;
            ImgList *bigger = (ImgList *)Grow(g_img.lists, grown, sizeof(ImgList));
            if (!bigger)
                return 0;
            g_img.lists = bigger;
            g_img.capacity = grown;
        }
        memset(&g_img.lists[g_img.count], 0, sizeof(ImgList));
        freeRecord = ++g_img.count;
    }
    ImgList *l = &g_img.lists[freeRecord - 1];
    size_t n = strlen(name) + 1;
    l->name = (char *)HeapAlloc(GetProcessHeap(), 0, n);
    // The record stays counted but nameless, so it is still free and a later open picks it up.
    if (!l->name)
        return 0;
    memcpy(l->name, name, n);
    l->cellWidth = cellWidth;
    l->cellHeight = cellHeight;
    return freeRecord;
}

// Takes over image and alpha in every case, even when it returns 0. The image is stored as it is,
// without being fitted to the cell.
int ImgListStoreEntry(int list, BMIF *image, BYTE *alpha)
{
    ImgList *l = ListOf(list);
    if (!l || !image) {
        if (image)
            RasFree(image);
        if (alpha)
            RasFree(alpha);
        return 0;
    }
    return Store(l, image, alpha);
}

int ImgListAddImage(int list, int smooth, const BMIF *image, const BYTE *alpha, int *outWidth, int *outHeight)
{
    ImgList *l = ListOf(list);
    if (!l || !image || image->biWidth <= 0 || image->biHeight == 0)
        return 0;
    int w = 0, h = 0;
    // A negative height marks a top-down bitmap, so its absolute value is what gets fitted.
    ImgListFitSize(image->biWidth, image->biHeight < 0 ? -image->biHeight : image->biHeight, l->cellWidth,
                   l->cellHeight, &w, &h);
    BMIF *copy = nullptr;
    BYTE *copyAlpha = nullptr;
    if (!RasConvOneDataMagSizeWithAlpha(&copy, alpha ? &copyAlpha : nullptr, image, alpha, w, h,
                                        smooth ? RAS_MAG_SMOOTH : 0, nullptr) ||
        !copy) {
        if (copyAlpha)
            RasFree(copyAlpha);
        return 0;
    }
    int entry = Store(l, copy, copyAlpha);
    if (entry) {
        SetOut(outWidth, w);
        SetOut(outHeight, h);
    }
    return entry;
}

int ImgListAddImageOpaque(int list, int smooth, const BMIF *image, int *outWidth, int *outHeight)
{
    return ImgListAddImage(list, smooth, image, nullptr, outWidth, outHeight);
}

int ImgListAddBitmap(int list, HBITMAP bitmap, HPALETTE palette, int *outWidth, int *outHeight)
{
    ImgList *l = ListOf(list);
    BITMAP info;
    if (!l || !bitmap || !GetObjectA(bitmap, sizeof(info), &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return 0;
    int w = 0, h = 0;
    ImgListFitSize(info.bmWidth, info.bmHeight, l->cellWidth, l->cellHeight, &w, &h);
    int bits = info.bmBitsPixel * info.bmPlanes;
    // The entry is stored without alpha, so a fourth byte per pixel would carry nothing.
    if (bits == 32)
        bits = 24;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24)
        bits = 24;
    int entry = 0;
    BMIF *out = nullptr;
    HBITMAP fitted = nullptr;
    HDC screen = GetDC(nullptr);
    HDC src = screen ? CreateCompatibleDC(screen) : nullptr;
    HDC dst = screen ? CreateCompatibleDC(screen) : nullptr;
    HPALETTE oldPal = nullptr;
    if (src && dst) {
        if (palette) {
            oldPal = SelectPalette(screen, palette, FALSE);
            RealizePalette(screen);
            SelectPalette(src, palette, FALSE);
            SelectPalette(dst, palette, FALSE);
        }
        fitted = CreateCompatibleBitmap(screen, w, h);
    }
    if (fitted) {
        HGDIOBJ oldSrc = SelectObject(src, bitmap);
        HGDIOBJ oldDst = SelectObject(dst, fitted);
        SetStretchBltMode(dst, COLORONCOLOR);
        BOOL drawn = StretchBlt(dst, 0, 0, w, h, src, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        // GetDIBits requires that the bitmap is not selected into a device context, so both are
        // put back before the pixels are read.
        SelectObject(src, oldSrc);
        SelectObject(dst, oldDst);
        out = drawn ? RasCreateClearBMIFStruct(1, bits, w, h) : nullptr;
        if (out) {
            // The pixels follow the header and a colour table of four bytes per colour, so 256
            // colours place them 1024 bytes after the header.
            int colours = RasGetColorCntFromBMIF(out);
            BYTE *pixels = (BYTE *)out + out->biSize + colours * 4;
            // GetDIBits fills the colour table too; its header must say the table size.
            if (GetDIBits(dst, fitted, 0, (UINT)h, pixels, (BITMAPINFO *)out, DIB_RGB_COLORS) != h) {
                RasFree(out);
                out = nullptr;
            }
        }
    }
    if (fitted)
        DeleteObject(fitted);
    // The screen context is shared and must get its palette back before release; the two memory
    // contexts are simply deleted.
    if (palette && screen)
        SelectPalette(screen, oldPal ? oldPal : (HPALETTE)GetStockObject(DEFAULT_PALETTE), FALSE);
    if (src)
        DeleteDC(src);
    if (dst)
        DeleteDC(dst);
    if (screen)
        ReleaseDC(nullptr, screen);
    if (out)
        entry = Store(l, out, nullptr);
    if (entry) {
        SetOut(outWidth, w);
        SetOut(outHeight, h);
    }
    return entry;
}

// The pointers handed out still belong to the list and end with the entry. The cell size is filled
// in for a valid list even when the entry is free.
int ImgListGetEntry(int list, int entry, BMIF **image, BYTE **alpha, int *cellWidth, int *cellHeight)
{
    ImgList *l = ListOf(list);
    bool has = l && entry >= 1 && entry <= l->filled && l->entries[entry - 1].image;
    if (image)
        *image = has ? l->entries[entry - 1].image : nullptr;
    if (alpha)
        *alpha = has ? l->entries[entry - 1].alpha : nullptr;
    SetOut(cellWidth, l ? l->cellWidth : 0);
    SetOut(cellHeight, l ? l->cellHeight : 0);
    return has ? 1 : 0;
}

BMIF *ImgListGetImage(int list, int entry, int *cellWidth, int *cellHeight)
{
    BMIF *image = nullptr;
    ImgListGetEntry(list, entry, &image, nullptr, cellWidth, cellHeight);
    return image;
}

int ImgListRemove(int list, int entry)
{
    ImgList *l = ListOf(list);
    if (!l || entry < 1 || entry > l->filled)
        return 0;
    ImgEntry &e = l->entries[entry - 1];
    // An entry already free is on the stack once: pushing it again would hand the same
    // number to two later adds.
    if (!e.image)
        return 0;
    // Room on the stack is secured before anything is released, so a failed allocation leaves the
    // entry intact.
    if (l->freedCount == l->freedCapacity) {
        int grown = l->freedCapacity ? l->freedCapacity * 2 : 16;
        int *bigger = (int *)Grow(l->freed, grown, sizeof(int));
        if (!bigger)
            return 0;
        l->freed = bigger;
        l->freedCapacity = grown;
    }
    RasFree(e.image);
    if (e.alpha)
        RasFree(e.alpha);
    e.image = nullptr;
    e.alpha = nullptr;
    // The last number freed is reused first: after removing 3 and then 5, the next adds get 5 and
    // then 3.
    l->freed[l->freedCount++] = entry;
    return 1;
}

void ImgListDestroy(int list)
{
    ImgList *l = ListOf(list);
    if (!l)
        return;
    FreeList(l);
    // Only free records at the end are dropped, since moving others would change their handles.
    // With lists 1 to 3, destroying 2 keeps the count at 3; destroying 3 next lowers it to 1.
    while (g_img.count > 0 && !g_img.lists[g_img.count - 1].name)
        g_img.count--;
}

void ImgListFreeAll(void)
{
    for (int i = 0; i < g_img.count; i++)
        if (g_img.lists[i].name)
            FreeList(&g_img.lists[i]);
    if (g_img.lists)
        HeapFree(GetProcessHeap(), 0, g_img.lists);
    // The module outlives the lists, so new ones can be opened without another ImgListInit.
    HINSTANCE module = g_img.module;
    memset(&g_img, 0, sizeof(g_img));
    g_img.module = module;
}

} // extern "C"
