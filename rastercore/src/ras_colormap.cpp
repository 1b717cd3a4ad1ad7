// Colour maps: complete colour tables for formats that want 2, 16 or 256 entries, and
// tables rebuilt from the colours a picture actually uses.
#include "ras_conv.h"

namespace {

// Binary search in a list sorted in descending order of 0x00RRGGBB. Returns 1 and the
// entry when present, else 0 and the insertion place.
int ColormapFind(const DWORD *list, int count, DWORD colour, int *position)
{
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (list[mid] < colour) {
            hi = mid - 1;
        } else if (list[mid] > colour) {
            lo = mid + 1;
        } else {
            *position = mid;
            return 1;
        }
    }
    *position = lo;
    return 0;
}

// Inserts colour at position; 0 when the list is full.
int ColormapInsert(DWORD *list, int *count, int capacity, DWORD colour, int position)
{
    if (*count >= capacity)
        return 0;
    for (int i = *count; i > position; i--)
        list[i] = list[i - 1];
    list[position] = colour;
    (*count)++;
    return 1;
}

// Target depth of a rebuild.
int TargetDepth(int bits)
{
    if (bits <= 1)
        return 1;
    if (bits <= 4)
        return 4;
    return 8;
}

// The colour list of a picture (see RasConvColormapBMIF / RasConvColormapForceBMIF);
// 0 when it cannot be built or holds more than capacity colours.
int ColormapCollect(bool force, DWORD *list, int capacity, const BMIF *bmif, int *count)
{
    *count = 0;
    int bits = bmif->biBitCount;
    if (bits == 1 || !RasPictureUsable(bmif))
        return 0;
    if (bits <= 8) {
        int n = RasGetColorCntFromBMIF(bmif);
        DWORD colours[256];
        RasPaletteColours(bmif, colours);
        if (!force) {
            if (n > capacity)
                return 0;
            for (int i = 0; i < n; i++)
                list[i] = colours[i];
            *count = n;
            return 1;
        }
        DWORD hist[256];
        RasIndexHistogram(bmif, hist);
        for (int i = 0; i < 256; i++) {
            if (!hist[i])
                continue;
            if (*count >= capacity)
                return 0;
            list[(*count)++] = colours[i];
        }
        return 1;
    }
    int w = bmif->biWidth, h = bmif->biHeight, stride = RasStride(w, bits), step = bits / 8;
    const BYTE *rows = RasBmifBits(bmif);
    bool have = false;
    DWORD prev = 0;
    for (int y = h - 1; y >= 0; y--) {
        const BYTE *p = rows + (size_t)y * stride;
        for (int x = 0; x < w; x++, p += step) {
            DWORD c = bits == 16 ? RasColourOf16((WORD)(p[0] | (p[1] << 8))) : RasRgb(p[2], p[1], p[0]);
            if (have && c == prev)
                continue;
            have = true;
            prev = c;
            int pos = 0;
            if (!ColormapFind(list, *count, c, &pos) && !ColormapInsert(list, count, capacity, c, pos))
                return 0;
        }
    }
    return 1;
}

// Pixels of the rebuilt record.
void ColormapRemap(const BMIF *src, BMIF *dst)
{
    int sb = src->biBitCount, db = dst->biBitCount, w = src->biWidth, h = src->biHeight;
    const BYTE *s = RasBmifBits(src);
    BYTE *d = RasBmifBits(dst);
    int ss = RasStride(w, sb), ds = RasStride(w, db);
    int tableLen = 1 << db;
    if (sb == db) {
        int n = RasGetColorCntFromBMIF(src);
        RasMemcpy(RasBmifPalette(dst), RasBmifPalette(src), (n < tableLen ? n : tableLen) * 4);
        RasMemcpy(d, s, ds * h);
        if (n <= 0 || n >= tableLen)
            return;
        // An index beyond the old table stood for entry 0; keep it so now that the
        // padded table has an entry of its own there.
        for (int y = 0; y < h; y++) {
            BYTE *row = d + (size_t)y * ds;
            for (int x = 0; x < w; x++)
                if (RasIndexAt(row, x, db) >= n)
                    RasPutIndex(row, x, db, 0);
        }
        return;
    }
    DWORD table[256];
    const RGBQUAD *pal = RasBmifPalette(dst);
    for (int i = 0; i < tableLen; i++)
        table[i] = RasRgb(pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue);
    int step = sb / 8;
    for (int y = 0; y < h; y++) {
        const BYTE *p = s + (size_t)y * ss;
        BYTE *row = d + (size_t)y * ds;
        bool have = false;
        DWORD prev = 0;
        int pos = 0;
        for (int x = 0; x < w; x++, p += step) {
            DWORD c = sb == 16 ? RasColourOf16((WORD)(p[0] | (p[1] << 8))) : RasRgb(p[2], p[1], p[0]);
            if (!have || c != prev) {
                ColormapFind(table, tableLen, c, &pos);
                have = true;
                prev = c;
            }
            row[x] = (BYTE)pos;
        }
    }
}

// New record with a complete table, or NULL when there is nothing to do or it cannot
// be made.
BMIF *ColormapRebuild(bool force, BMIF *bmif)
{
    int t = TargetDepth(bmif->biBitCount);
    if (force && t == 1)
        return nullptr;
    int capacity = 1 << t;
    DWORD list[256];
    int count = 0;
    if (!ColormapCollect(force, list, capacity, bmif, &count))
        return nullptr;
    if (force && ((t > 1 && count <= 2) || (t > 4 && count <= 16))) {
        BMIF *r = RasConvOneDataBitPerPixel(bmif, 0, nullptr, count <= 2 ? 1 : 4);
        return r == bmif ? nullptr : r;
    }
    int32_t rows = PixImageBytes(bmif->biWidth, bmif->biHeight, t);
    int32_t total = rows < 0 ? -1 : PixSizeMulAdd(capacity, 4, (int64_t)rows + 40);
    BMIF *dst = total < 0 ? nullptr : static_cast<BMIF *>(RasMalloc(total));
    if (!dst)
        return nullptr;
    RasMemcpy(dst, bmif, sizeof(BITMAPINFOHEADER));
    dst->biBitCount = (WORD)t;
    dst->biSizeImage = rows;
    dst->biClrUsed = 0;
    dst->biClrImportant = 0;
    RGBQUAD *pal = RasBmifPalette(dst);
    RasMemset(pal, 0, capacity * 4);
    for (int i = 0; i < count; i++) {
        pal[i].rgbRed = (BYTE)RasRedOf(list[i]);
        pal[i].rgbGreen = (BYTE)RasGreenOf(list[i]);
        pal[i].rgbBlue = (BYTE)RasBlueOf(list[i]);
    }
    ColormapRemap(bmif, dst);
    return dst;
}

int ReplaceWithRebuild(bool force, BMIF **bmif)
{
    BMIF *r = ColormapRebuild(force, *bmif);
    if (r && r != *bmif) {
        RasFree(*bmif);
        *bmif = r;
    }
    return 1;
}

}  // namespace

extern "C" {

int WINAPI RasConvColormapBMIF(BMIF **bmif)
{
    if (!bmif || !*bmif)
        return 0;
    int bits = (*bmif)->biBitCount;
    if (bits <= 8 && RasGetColorCntFromBMIF(*bmif) == (1 << bits))
        return 1;
    return ReplaceWithRebuild(false, bmif);
}

int WINAPI RasConvColormapForceBMIF(BMIF **bmif)
{
    if (!bmif || !*bmif)
        return 0;
    return ReplaceWithRebuild(true, bmif);
}

}  // extern "C"
