// Bit-depth conversion: widening keeps indices, reductions go through the exact colour
// list when the colours fit the target palette and through the quantiser otherwise.
#include <string.h>

#include "ras_conv.h"

// Converts pictures between bit depths by one of three routes. RasConvDataBitPerPixel takes a
// record frame by frame through RasConvKomaBitPerPixel, which swaps in the picture that
// RasConvOneDataBitPerPixel returns. That routine writes direct colours, copies palette indices,
// or reduces: it first tries to list the exact colours and turns to the quantiser when they do not
// fit. Positions in the sorted list become palette indices, so pixels can get their final index
// only once the list is complete. The source is freed only by the frame wrapper, after the new
// picture exists.
bool RasPictureUsable(const BMIF *bmif)
{
    if (!bmif || !RasDepthSupported(bmif->biBitCount))
        return false;
    return PixImageBytes(bmif->biWidth, bmif->biHeight, bmif->biBitCount) > 0;
}

void RasPaletteColours(const BMIF *bmif, DWORD colours[256])
{
    int n = RasGetColorCntFromBMIF(bmif);
    const RGBQUAD *pal = RasBmifPalette(bmif);
    for (int i = 0; i < n; i++)
        colours[i] = RasRgb(pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue);
    // All 256 slots are filled, so callers can look up any byte without a range check: with 16
    // entries, index 200 gives the colour of entry 0.
    DWORD first = n > 0 ? colours[0] : 0;
    for (int i = n; i < 256; i++)
        colours[i] = first;
}

// The fourth byte of 32-bit pixels is dropped, so their colours have a zero top byte. The palette
// is read only for depths up to 8; callers with deeper rows may pass null.
void RasRowColours(const BYTE *row, int width, int bits, const DWORD *palette, DWORD *out)
{
    switch (bits) {
    case 32:
        for (int x = 0; x < width; x++, row += 4)
            out[x] = RasRgb(row[2], row[1], row[0]);
        break;
    case 24:
        for (int x = 0; x < width; x++, row += 3)
            out[x] = RasRgb(row[2], row[1], row[0]);
        break;
    case 16:
        for (int x = 0; x < width; x++, row += 2)
            out[x] = RasColourOf16((WORD)(row[0] | (row[1] << 8)));
        break;
    case 8:
        for (int x = 0; x < width; x++)
            out[x] = palette[row[x]];
        break;
    default:
        for (int x = 0; x < width; x++)
            out[x] = palette[RasIndexAt(row, x, bits)];
        break;
    }
}

// Comparing whole colour values orders by red, then green, then blue, since red sits in the
// highest byte used. In a list of 0x000010 and 0x00FF00, a search for 0x000100 ends with lo at 1,
// the place between them; a colour above all entries gives count.
int RasExactColorFind(const RasExactColor *list, int count, DWORD colour, int *position)
{
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        DWORD c = list[mid].colour;
        if (colour < c) {
            hi = mid - 1;
        } else if (colour > c) {
            lo = mid + 1;
        } else {
            *position = mid;
            return 1;
        }
    }
    *position = lo;
    return 0;
}

// A new entry starts with a count of 0 and the caller adds its pixels. Inserting moves later
// entries up by one, so positions handed out earlier may no longer be valid. On failure the list
// is unchanged.
int RasExactColorAdd(RasExactColor *list, int capacity, int *count, DWORD colour, int *position)
{
    if (RasExactColorFind(list, *count, colour, position))
        return 1;
    if (*count >= capacity)
        return 0;
    int p = *position;
    for (int i = *count; i > p; i--)
        list[i] = list[i - 1];
    list[p].colour = colour;
    list[p].count = 0;
    (*count)++;
    return 1;
}

// Pixels of each palette index (indices beyond the palette counted on entry 0).
void RasIndexHistogram(const BMIF *bmif, DWORD hist[256])
{
    int bits = bmif->biBitCount, w = bmif->biWidth, h = bmif->biHeight;
    int n = RasGetColorCntFromBMIF(bmif);
    int stride = RasStride(w, bits);
    const BYTE *rows = RasBmifBits(bmif);
    ZeroMemory(hist, 256 * sizeof(DWORD));
    for (int y = 0; y < h; y++) {
        const BYTE *row = rows + (size_t)y * stride;
        if (bits == 8) {
            for (int x = 0; x < w; x++)
                hist[row[x]]++;
        } else {
            for (int x = 0; x < w; x++)
                hist[RasIndexAt(row, x, bits)]++;
        }
    }
    // Indices past the palette are added to entry 0: with 10 entries in a 4-bit picture, the
    // pixels of indices 10 to 15 count there. Without a palette the loop starts at 1, as starting
    // at 0 would double entry 0 and then wipe it.
    for (int i = n > 0 ? n : 1; i < 256; i++) {
        hist[0] += hist[i];
        hist[i] = 0;
    }
}

namespace {

// Colours (0x00RRGGBB) in open addressing: at most 257 of them in 1,024 slots.
struct ExactSet {
    // Has to be a power of two that matches the hash: the shift by 22 leaves 10 bits, 0 to 1023,
    // and the probe wraps with a mask.
    static const int kSlots = 1024;
    static const DWORD kEmpty = 0xFFFFFFFF; // never a colour
    struct Slot {
        DWORD colour; // the colour, or kEmpty
        DWORD count;  // pixels of it, or its list position
    } slots[kSlots];
    // Bytes of 0xFF make each colour kEmpty; the counts become 0xFFFFFFFF as well, so whoever
    // takes a slot must set its count.
    void Clear() { memset(slots, 0xFF, sizeof slots); }
    // The colour's slot, or the empty slot where it would go.
    Slot *Find(DWORD c)
    {
        // The product wraps at 32 bits and its top 10 bits choose the slot, which scatters
        // neighbouring colours: 1 goes to slot 632 and 2 to slot 241.
        unsigned i = (unsigned)((c * 2654435761u) >> 22);
        // The probe ends only at the colour or at an empty slot, so the table must never fill up.
        while (slots[i].colour != c && slots[i].colour != kEmpty)
            i = (i + 1) & (kSlots - 1);
        return &slots[i];
    }
};

}  // namespace

// Palette pictures go through their index histogram, deeper ones through the hash table. The list
// comes out sorted and without duplicates; after a return of 0 it may be partly filled.
int RasCollectExactColors(RasExactColor *list, int capacity, int *count, const BMIF *bmif)
{
    *count = 0;
    int bits = bmif->biBitCount, w = bmif->biWidth, h = bmif->biHeight;
    if (bits == 1 || !RasPictureUsable(bmif))
        return 0;
    int pos = 0;
    if (bits <= 8) {
        DWORD hist[256], colours[256];
        RasIndexHistogram(bmif, hist);
        RasPaletteColours(bmif, colours);
        for (int i = 0; i < 256; i++) {
            if (!hist[i])
                continue;
            if (!RasExactColorAdd(list, capacity, count, colours[i], &pos))
                return 0;
            // Entries with the same colour merge: if entries 3 and 7 are both red with 10 and 5
            // pixels, the list gets one red with 15.
            list[pos].count += hist[i];
        }
        return 1;
    }
    int stride = RasStride(w, bits);
    const BYTE *rows = RasBmifBits(bmif);
    // The colours are counted in a small hash table (never more than capacity + 1 of
    // them) and sorted into the list at the end; a pixel equal to the previous one
    // reuses its slot.
    ExactSet set;
    set.Clear();
    int found = 0;
    ExactSet::Slot *slot = nullptr;
    // No pixel colour has a nonzero top byte, so the first pixel always takes the look-up and slot
    // is set before it is used.
    DWORD prev = 0xFFFFFFFF;
    int bpp = bits / 8;
    for (int y = h - 1; y >= 0; y--) {
        const BYTE *p = rows + (size_t)y * stride;
        for (int x = 0; x < w; x++, p += bpp) {
            DWORD c = bits == 16 ? RasColourOf16((WORD)(p[0] | (p[1] << 8))) : RasRgb(p[2], p[1], p[0]);
            if (c != prev) {
                slot = set.Find(c);
                if (slot->colour != c) {
                    if (found >= capacity)
                        return 0;
                    slot->colour = c;
                    slot->count = 0;
                    found++;
                }
                prev = c;
            }
            slot->count++;
        }
    }
    for (int i = 0; i < ExactSet::kSlots; i++) {
        const ExactSet::Slot &e = set.slots[i];
        if (e.colour == ExactSet::kEmpty)
            continue;
        // Cannot run out of room, since found never went above capacity; pos is used at once,
        // before the next insertion can move the entry.
        RasExactColorAdd(list, capacity, count, e.colour, &pos);
        list[pos].count = e.count;
    }
    return 1;
}

namespace {

// An exact reduction of a 16-, 24- or 32-bit picture to 8 bits in one pass over its
// pixels: each pixel's colour is counted and its byte written at once, as the order in
// which the colour was first met; once the list is sorted those bytes are turned into
// list positions. The result is RasCollectExactColors followed by RasConvPixelsExact
// without a second hash look-up per pixel. 0 (dst's pixels then undefined) when the
// picture has more than capacity colours.
int CollectExactIndices(RasExactColor *list, int capacity, int *count, const BMIF *bmif, BMIF *dst)
{
    *count = 0;
    int bits = bmif->biBitCount, w = bmif->biWidth, h = bmif->biHeight;
    // An order number has to fit in one byte, so a capacity above 256 is refused. found is below
    // capacity when it is stored, thus at most 255.
    if (bits <= 8 || dst->biBitCount != 8 || capacity > 256 || !RasPictureUsable(bmif))
        return 0;
    int stride = RasStride(w, bits), ds = RasStride(w, 8), bpp = bits / 8;
    const BYTE *rows = RasBmifBits(bmif);
    BYTE *out = RasBmifBits(dst);
    ExactSet set;
    set.Clear();
    BYTE order[ExactSet::kSlots];  // per slot: the order its colour was met in
    int found = 0;
    ExactSet::Slot *slot = nullptr;
    BYTE id = 0;
    DWORD prev = 0xFFFFFFFF;
    for (int y = h - 1; y >= 0; y--) {
        const BYTE *p = rows + (size_t)y * stride;
        BYTE *o = out + (size_t)y * ds;
        for (int x = 0; x < w; x++, p += bpp) {
            DWORD c = bits == 16 ? RasColourOf16((WORD)(p[0] | (p[1] << 8))) : RasRgb(p[2], p[1], p[0]);
            if (c != prev) {
                slot = set.Find(c);
                if (slot->colour != c) {
                    if (found >= capacity)
                        return 0;
                    slot->colour = c;
                    slot->count = 0;
                    order[slot - set.slots] = (BYTE)found++;
                }
                id = order[slot - set.slots];
                prev = c;
            }
            slot->count++;
            // For now this is the order number; the place in the sorted list is not known until
            // every colour has been met.
            o[x] = id;
        }
    }
    int pos = 0;
    for (int i = 0; i < ExactSet::kSlots; i++) {
        const ExactSet::Slot &e = set.slots[i];
        if (e.colour == ExactSet::kEmpty)
            continue;
        RasExactColorAdd(list, capacity, count, e.colour, &pos);
        list[pos].count = e.count;
    }
    BYTE map[256];
    // Separate from the loop above because each insertion can still move earlier entries. If
    // 0x0000FF was met first and 0x000010 second, the sorted list puts them at 1 and 0, so map
    // holds 1 for order 0 and 0 for order 1.
    for (int i = 0; i < ExactSet::kSlots; i++)
        if (set.slots[i].colour != ExactSet::kEmpty) {
            RasExactColorFind(list, *count, set.slots[i].colour, &pos);
            map[order[i]] = (BYTE)pos;
        }
    // Only order numbers that were handed out occur in the pixels, so the unset rest of map is
    // never read; row padding is left alone.
    for (int y = 0; y < h; y++) {
        BYTE *o = out + (size_t)y * ds;
        for (int x = 0; x < w; x++)
            o[x] = map[o[x]];
    }
    return 1;
}

// Produced depth for a requested bpp.
int ProducedDepth(int bpp)
{
    // Rounds up to the next depth the code can write: 5 gives 8, 12 gives 16, and anything above
    // 24 gives 32.
    if (bpp <= 1)
        return 1;
    if (bpp <= 4)
        return 4;
    if (bpp <= 8)
        return 8;
    if (bpp <= 16)
        return 16;
    if (bpp <= 24)
        return 24;
    return 32;
}

// New block for the result: header copied from src, depth, size and palette length set.
BMIF *NewResult(const BMIF *src, int bits, int entries)
{
    int32_t rows = PixImageBytes(src->biWidth, src->biHeight, bits);
    int32_t total = rows < 0 ? -1 : PixSizeMulAdd(entries, 4, (int64_t)rows + 40);
    if (total < 0) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return nullptr;
    }
    BMIF *dst = static_cast<BMIF *>(RasMalloc(total));
    if (!dst)
        return nullptr;
    RasMemcpy(dst, src, sizeof(BITMAPINFOHEADER));
    dst->biBitCount = (WORD)bits;
    dst->biSizeImage = rows;
    // 0 for direct colour targets. WidenIndices reads the value back as the number of palette
    // entries it may fill.
    dst->biClrUsed = entries;
    dst->biClrImportant = entries;
    RasMemset(RasBmifPalette(dst), 0, entries * 4);
    // Index rows are written pixel by pixel: start from zeroed padding.
    if (bits <= 8)
        RasMemset(RasBmifBits(dst), 0, rows);
    return dst;
}

// Palette sources widened to a palette depth: indices kept.
void WidenIndices(const BMIF *src, BMIF *dst)
{
    int sb = src->biBitCount, db = dst->biBitCount, w = src->biWidth, h = src->biHeight;
    int ss = RasStride(w, sb), ds = RasStride(w, db);
    const BYTE *s = RasBmifBits(src);
    BYTE *d = RasBmifBits(dst);
    int keep = RasGetColorCntFromBMIF(src);
    int n = (int)dst->biClrUsed;
    RasMemcpy(RasBmifPalette(dst), RasBmifPalette(src), (keep < n ? keep : n) * 4);
    for (int y = 0; y < h; y++) {
        const BYTE *sr = s + (size_t)y * ss;
        BYTE *dr = d + (size_t)y * ds;
        // Equal depths get here when the request lies between two depths, such as 7 for an 8-bit
        // picture.
        if (sb == db) {
            RasMemcpy(dr, sr, ds);
            continue;
        }
        for (int x = 0; x < w; x++)
            RasPutIndex(dr, x, db, RasIndexAt(sr, x, sb));
    }
}

// Direct colour targets (16, 24, 32 bits) from any source.
void WriteDirect(const BMIF *src, BMIF *dst, DWORD *line)
{
    int sb = src->biBitCount, db = dst->biBitCount, w = src->biWidth, h = src->biHeight;
    int ss = RasStride(w, sb), ds = RasStride(w, db);
    const BYTE *s = RasBmifBits(src);
    BYTE *d = RasBmifBits(dst);
    DWORD palette[256];
    if (sb <= 8)
        RasPaletteColours(src, palette);
    for (int y = 0; y < h; y++) {
        const BYTE *sr = s + (size_t)y * ss;
        BYTE *dr = d + (size_t)y * ds;
        // A request of 9 to 15 for a 16-bit picture ends here; copying the words keeps bit 15,
        // which a trip through colours would clear.
        if (sb == 16 && db == 16) {
            RasMemcpy(dr, sr, ds);
            continue;
        }
        if (db == 32 && (sb == 24 || sb == 32)) {
            // (the walks widen every frame this way: one pass, no colour line)
            int step = sb / 8;
            DWORD *o = reinterpret_cast<DWORD *>(dr);
            // Builds 0x00RRGGBB with the fourth byte 0, also for 32-bit sources, whose own fourth
            // byte is not carried over.
            for (int x = 0; x < w; x++, sr += step)
                o[x] = (DWORD)sr[0] | ((DWORD)sr[1] << 8) | ((DWORD)sr[2] << 16);
            continue;
        }
        if (db == 24 && sb == 32) {
            const DWORD *in = reinterpret_cast<const DWORD *>(sr);
            for (int x = 0; x < w; x++, dr += 3) {
                DWORD c = in[x];
                dr[0] = (BYTE)c;
                dr[1] = (BYTE)(c >> 8);
                dr[2] = (BYTE)(c >> 16);
            }
            // dr now stands just past the last pixel: with a width of 5 the 15 colour bytes leave
            // 1 byte of a 16-byte row to clear.
            RasMemset(dr, 0, ds - 3 * w);
            continue;
        }
        if (db == 24 && sb == 24) {
            int step = sb / 8;
            for (int x = 0; x < w; x++, sr += step, dr += 3) {
                dr[0] = sr[0];
                dr[1] = sr[1];
                dr[2] = sr[2];
            }
            RasMemset(dr, 0, ds - 3 * w);
            continue;
        }
        RasRowColours(sr, w, sb, palette, line);
        if (db == 16) {
            WORD *o = reinterpret_cast<WORD *>(dr);
            for (int x = 0; x < w; x++)
                o[x] = RasWordOf(line[x]);
            if (w & 1)
                o[w] = 0;
        } else if (db == 24) {
            for (int x = 0; x < w; x++, dr += 3) {
                dr[0] = (BYTE)RasBlueOf(line[x]);
                dr[1] = (BYTE)RasGreenOf(line[x]);
                dr[2] = (BYTE)RasRedOf(line[x]);
            }
            RasMemset(dr, 0, ds - 3 * w);
        } else {
            DWORD *o = reinterpret_cast<DWORD *>(dr);
            for (int x = 0; x < w; x++)
                o[x] = line[x];
        }
    }
}

}  // namespace

// Pixels of an exact reduction: each source colour's position in the list.
static void RasConvPixelsExact(const BMIF *src, const RasExactColor *list, int count, BMIF *dst, DWORD *line)
{
    int sb = src->biBitCount, db = dst->biBitCount, w = src->biWidth, h = src->biHeight;
    int ss = RasStride(w, sb), ds = RasStride(w, db);
    const BYTE *s = RasBmifBits(src);
    BYTE *d = RasBmifBits(dst);
    if (sb <= 8) {
        DWORD colours[256];
        BYTE map[256];
        RasPaletteColours(src, colours);
        for (int i = 0; i < 256; i++) {
            int pos = 0;
            // A palette colour that no pixel uses may be missing from the list; its 0 is never
            // written, as no pixel's index leads to it.
            map[i] = RasExactColorFind(list, count, colours[i], &pos) ? (BYTE)pos : 0;
        }
        for (int y = 0; y < h; y++) {
            const BYTE *sr = s + (size_t)y * ss;
            BYTE *dr = d + (size_t)y * ds;
            for (int x = 0; x < w; x++)
                RasPutIndex(dr, x, db, map[RasIndexAt(sr, x, sb)]);
        }
        return;
    }
    // Each colour's list position through a hash table (a colour the list lacks takes
    // the position the search ends at, as the list search gives it).
    ExactSet set;
    set.Clear();
    // Here the slot's count field holds the list position, not a number of pixels.
    for (int i = 0; i < count; i++) {
        ExactSet::Slot *e = set.Find(list[i].colour);
        e->colour = list[i].colour;
        e->count = (DWORD)i;
    }
    for (int y = 0; y < h; y++) {
        RasRowColours(s + (size_t)y * ss, w, sb, nullptr, line);
        BYTE *dr = d + (size_t)y * ds;
        DWORD prev = 0;
        int pos = 0;
        bool have = false;
        for (int x = 0; x < w; x++) {
            DWORD c = line[x];
            if (!have || c != prev) {
                const ExactSet::Slot *e = set.Find(c);
                if (e->colour == c)
                    pos = (int)e->count;
                else
                    RasExactColorFind(list, count, c, &pos);
                prev = c;
                have = true;
            }
            if (db == 8)
                dr[x] = (BYTE)pos;
            else
                RasPutIndex(dr, x, db, pos);
        }
    }
}

extern "C" {

// Returns bmif itself when the depth already matches, so a caller must compare pointers before
// freeing; any other non-null result is a new block that the caller owns. The source is never
// freed here, though a reduction that moves the key may recolour its pixels.
BMIF *WINAPI RasConvOneDataBitPerPixel(BMIF *bmif, int keyflag, BYTE *keycolour, int bpp)
{
    if (!bmif || bmif->biBitCount == 0 || bmif->biBitCount > 32)
        return nullptr;
    if (bmif->biBitCount == bpp)
        return bmif;
    if (!RasPictureUsable(bmif))
        return nullptr;
    if (!keycolour)
        keyflag = 0;

    int sb = bmif->biBitCount;
    int target = ProducedDepth(bpp);
    int n = target <= 8 ? (1 << target) : 0;
    int srcLen = RasGetColorCntFromBMIF(bmif);
    // The palette never gets longer than the source's: a 4-bit picture with 16 entries widened to
    // 8 bits keeps 16, and an 8-bit one with 10 entries reduced to 4 bits keeps 10.
    if (srcLen > 0 && srcLen < n)
        n = srcLen;

    BMIF *dst = NewResult(bmif, target, n);
    // Set before the first goto, so the exit at done can release whatever exists by then. C++ does
    // not allow a goto to jump over initialised declarations into their scope, hence the inner
    // block below.
    RasExactColor *list = nullptr;
    DWORD *line = nullptr;
    RasColorCell *cells = nullptr;
    BMIF *result = nullptr;
    if (!dst)
        goto done;
    {
        int32_t lineBytes = PixSizeMulAdd(bmif->biWidth, 4, 0);
        line = lineBytes < 0 ? nullptr : static_cast<DWORD *>(RasMalloc(lineBytes));
        if (!line) {
            RasSetErrorAndWarningCode(RasErrNoMemory);
            goto done;
        }
    }

    if (target > 8) {
        WriteDirect(bmif, dst, line);
        // Expansion changes colour values, so the key has to follow: a channel of 200 becomes 24
        // in 5 bits and then 199, which is what the new pixels hold. Left at 200 it would match
        // none of them.
        if (keyflag && sb == 16 && target >= 24) {
            // The key is the colour the 16-bit key pixels expand to.
            RasSetKeyColour(keycolour, RasColourOf16(RasWordOf(RasKeyColour(keycolour))));
        }
        result = dst;
    } else if (sb <= 8 && sb <= target) {
        WidenIndices(bmif, dst);
        result = dst;
    } else {
        list = static_cast<RasExactColor *>(RasMalloc(256 * sizeof(RasExactColor)));
        if (!list)
            goto done;
        int count = 0;
        // (from direct colours to 8 bits the pixels are written while the colours are counted)
        bool oneGo = sb > 8 && target == 8 && n <= 256;
        if (oneGo ? CollectExactIndices(list, n, &count, bmif, dst) : RasCollectExactColors(list, n, &count, bmif)) {
            if (!oneGo)
                RasConvPixelsExact(bmif, list, count, dst, line);
            RGBQUAD *pal = RasBmifPalette(dst);
            for (int i = 0; i < count; i++) {
                DWORD c = list[i].colour;
                pal[i].rgbBlue = (BYTE)RasBlueOf(c);
                pal[i].rgbGreen = (BYTE)RasGreenOf(c);
                pal[i].rgbRed = (BYTE)RasRedOf(c);
                pal[i].rgbReserved = 0;
            }
            if (keyflag) {
                // A key colour that no pixel has is not in the list: its bytes stay.
                int pos = 0;
                if (RasExactColorFind(list, count, RasKeyColour(keycolour), &pos)) {
                    RasSetKeyColour(keycolour, list[pos].colour);
                    keycolour[3] = 0;
                }
            }
            result = dst;
        } else {
            // A wanted count of 0 (one-entry palette plus a key) has no answer.
            if (keyflag && n - 1 < 1)
                goto done;
            int ncells = 0;
            // n includes the key's entry when there is a key. The call may change the key bytes,
            // so the cell look-up below has to use them as they are afterwards.
            if (!RasQuantizeWithKey(list, n, &count, bmif, keyflag, keycolour, &cells, &ncells))
                goto done;
            DWORD palette[256];
            if (sb <= 8)
                RasPaletteColours(bmif, palette);
            RasConvPixelsQuantized(bmif, palette, dst, target, cells);
            RGBQUAD *pal = RasBmifPalette(dst);
            for (int i = 0; i < count && i < n; i++) {
                DWORD c = list[i].colour;
                pal[i].rgbBlue = (BYTE)RasBlueOf(c);
                pal[i].rgbGreen = (BYTE)RasGreenOf(c);
                pal[i].rgbRed = (BYTE)RasRedOf(c);
                pal[i].rgbReserved = 0;
            }
            // The key takes the colour of the palette entry its cell was given, since that is what
            // its pixels now show. Pure red, for example, falls into cell 31 * 1024 = 31744.
            if (keyflag) {
                int idx = cells[RasCellOf(RasKeyColour(keycolour))].index;
                if (idx >= 0 && idx < n) {
                    RasSetKeyColour(keycolour, RasRgb(pal[idx].rgbRed, pal[idx].rgbGreen, pal[idx].rgbBlue));
                    keycolour[3] = 0;
                }
            }
            result = dst;
        }
    }

done:
    // dst is handed out only through result, so every failure path drops it here.
    if (!result)
        RasFree(dst);
    RasFree(list);
    RasFree(line);
    RasFree(cells);
    return result;
}

// Swaps the picture only after a conversion that worked; on 0 the old one is still in place.
int WINAPI RasConvKomaBitPerPixel(BMIF **image, int keyflag, BYTE *keycolour, int bpp)
{
    if (!image || !*image)
        return 0;
    if ((*image)->biBitCount == bpp)
        return 1;
    BMIF *out = RasConvOneDataBitPerPixel(*image, keyflag, keycolour, bpp);
    if (!out)
        return 0;
    if (out != *image) {
        RasFree(*image);
        *image = out;
    }
    return 1;
}

// Works frame by frame and stops at the first failure, so the frames before it already have the
// new depth. A record without frames succeeds.
int WINAPI RasConvDataBitPerPixel(RasFileData *rec, int bpp)
{
    if (!rec)
        return 0;
    if (rec->komaCount > 0 && !rec->koma)
        return 0;
    for (int i = 0; i < rec->komaCount; i++) {
        RasFileKoma *k = &rec->koma[i];
        // The key is passed as the address of keyBlue and used as four bytes, so the key fields
        // have to stay adjacent and in the order blue, green, red, zero.
        if (!RasConvKomaBitPerPixel(&k->image, (int)(k->flags & RAS_KOMA_KEYVALID), &k->keyBlue, bpp))
            return 0;
    }
    return 1;
}

}  // extern "C"
