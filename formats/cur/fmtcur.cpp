// fmtCUR: Windows cursor files, one frame per image placed by its hot spot, and the
// cursor decoders and builder the ANI and EXE plug-ins link.
//
// A frame whose cursor has its hot spot at (hx, hy) sits at (32 - hx, 32 - hy), so that
// the hot spots of all frames meet at (32, 32) on the canvas; the writer turns the offset
// back into the hot spot the same way.
#include <string.h>

#include "fmtcopyright.h"
#include "fmtcur.h"
#include "fmtentry.h"
#include "iconimage.h"
#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"

namespace {

const int kDirHeader = 6;    // reserved, type, count
const int kDirEntry = 16;    // one directory entry
const int kInfoHeader = 40;  // BITMAPINFOHEADER
const int kHotSpotMeet = 32; // where the hot spots meet on the canvas
const int32_t kMaxSide = 32000;

// Decodes one cursor image with hot spot (hx, hy) into a new frame appended to the
// record (frame array room: capacity). entryBytes: the directory's size of the image (0
// when not known), which tells a full colour table from one of colours-important
// entries. 1 on success; 0 with the error code set.
int CurDecodeImage(RasFileData *data, int32_t capacity, const uint8_t *block, int32_t avail, uint32_t entryBytes,
                   int hx, int hy)
{
    IconImage img;
    if (!IconImageLocate(&img, block, avail, kMaxSide, 1, entryBytes))
        return 0;
    BMIF *out = nullptr;
    int ok = 0;
    if (img.bits != 1 && img.bits != 4 && img.bits != 8) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        goto done;
    }
    {
        int n = (img.important > 0 && img.important <= (uint32_t)img.tableLen) ? (int)img.important : img.tableLen;
        RGBQUAD table[256];
        memset(table, 0, sizeof(table));
        memcpy(table, img.base + img.tableAt, (size_t)(4 * n));
        for (int i = 0; i < n; i++)
            table[i].rgbReserved = 0;
        int entries = n < 256 ? n + 1 : 256;
        out = RasCreateSameParamBMIF(table, entries, img.width, img.height, 8);
        if (!out)
            goto done;
        IconExpandRows(&img, n, out);
        RGBQUAD *pal = RasBmifPalette(out);
        int trans;
        int taken[256];
        if (n < 256) {
            // The extra last entry: a colour none of the cursor's colours has.
            trans = n;
            for (int i = 0; i < n; i++)
                taken[i] = 1;
            pal[trans] = IconPickColour(pal, n, taken);
        } else {
            // A full table has no spare entry: an unused index, or the least used one
            // merged into its nearest colour, so no visible pixel changes colour.
            DWORD counts[256];
            IconCountIndices(out, counts);
            trans = IconFindFreeIndex(out, counts, 256);
            for (int i = 0; i < 256; i++)
                taken[i] = counts[i] != 0;
            pal[trans] = IconPickColour(pal, 256, taken);
        }
        RasFileKoma *k = IconAddFrame(data, capacity, &img, out, trans);
        if (!k)
            goto done;
        out = nullptr;
        k->x = kHotSpotMeet - hx;
        k->y = kHotSpotMeet - hy;
        ok = 1;
    }
done:
    RasFree(out);
    IconImageFree(&img);
    return ok;
}

// Removes the frames a cursor cannot hold (other sizes than 16 x 16 and 32 x 32, other
// depths than 1, 4, 8), freeing their blocks; the others close up in order. 0 when none
// is left.
int CurKeepEligible(RasFileData *data)
{
    int kept = 0;
    for (int i = 0; i < data->komaCount; i++) {
        RasFileKoma *k = &data->koma[i];
        const BMIF *b = k->image;
        int side = b ? b->biWidth : 0;
        int depth = b ? b->biBitCount : 0;
        if (b && (side == 16 || side == 32) && b->biHeight == side && (depth == 1 || depth == 4 || depth == 8)) {
            data->koma[kept++] = *k;
            continue;
        }
        RasFree(k->image);
        RasFree(k->alpha);
        RasFree(k->comment);
    }
    if (kept < data->komaCount)
        memset(&data->koma[kept], 0, sizeof(RasFileKoma) * (size_t)(data->komaCount - kept));
    data->komaCount = kept;
    return kept > 0;
}

// Turns an 8-bit frame's transparent colour into a mask plane (w x h bytes, 1 = masked;
// RasMalloc, caller frees): masked pixels become black, the table is cut down to the
// colours in use (in index order) with black at index 0 when anything is masked, and the
// frame's transparent flag is cleared. Null with -2 when out of memory.
uint8_t *CurMakeMask(RasFileKoma *k)
{
    BMIF *b = k->image;
    int32_t w = b->biWidth, h = b->biHeight;
    int32_t planeBytes = PixPlaneBytes(w, h);
    uint8_t *mask = planeBytes > 0 ? (uint8_t *)RasMalloc(planeBytes) : nullptr;
    if (!mask) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return nullptr;
    }
    memset(mask, 0, (size_t)planeBytes);
    RGBQUAD *pal = RasBmifPalette(b);
    int colours = RasGetColorCntFromBMIF(b);
    int32_t stride = RasStride(w, 8);
    uint8_t *rows = RasBmifBits(b);
    int masked = 0, black = -1;
    if (k->flags & RAS_KOMA_KEYVALID) {
        RGBQUAD key = {k->keyBlue, k->keyGreen, k->keyRed, 0};
        RGBQUAD zero = {0, 0, 0, 0};
        int t = -1;
        for (int i = 0; i < colours && t < 0; i++)
            if (IconSameColour(&pal[i], &key))
                t = i;
        if (t >= 0) {
            for (int i = 0; i < colours && black < 0; i++)
                if (i != t && IconSameColour(&pal[i], &zero))
                    black = i;
            if (black < 0)
                black = t;
            pal[t] = zero;
            for (int32_t y = 0; y < h; y++)
                for (int32_t x = 0; x < w; x++) {
                    uint8_t *p = rows + (int64_t)y * stride + x;
                    if (*p == t) {
                        *p = (uint8_t)black;
                        mask[(int64_t)y * w + x] = 1;
                        masked = 1;
                    }
                }
        }
    }
    // The table cut down to the colours the pixels use.
    DWORD counts[256];
    IconCountIndices(b, counts);
    int map[256];
    RGBQUAD table[256];
    int n = 0;
    for (int i = 0; i < 256; i++) {
        map[i] = 0;
        if (counts[i] && i < colours) {
            map[i] = n;
            table[n++] = pal[i];
        }
    }
    if (n == 0) {  // every pixel past the table: they all show entry 0
        memset(&table[0], 0, sizeof(RGBQUAD));
        if (colours > 0)
            table[0] = pal[0];
        n = 1;
    }
    if (masked && map[black] != 0) {
        int at = map[black];
        RGBQUAD c = table[0];
        table[0] = table[at];
        table[at] = c;
        for (int i = 0; i < 256; i++)
            map[i] = map[i] == at ? 0 : map[i] == 0 ? at : map[i];
    }
    BMIF *cut = RasCreateSameParamBMIF(table, n, w, h, 8);
    if (!cut) {
        RasFree(mask);
        return nullptr;
    }
    uint8_t *dst = RasBmifBits(cut);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            dst[(int64_t)y * stride + x] = (uint8_t)map[rows[(int64_t)y * stride + x]];
    RasFree(b);
    k->image = cut;
    k->flags &= ~(DWORD)RAS_KOMA_KEYVALID;
    return mask;
}

// The cursor file of the record's frames (all at bits per pixel) with their mask planes,
// one zeroed RasMalloc block (caller frees); null with -2.
uint8_t *CurBuildFile(const RasFileData *data, uint8_t *const *masks, int bits, int32_t *sizeOut)
{
    int tableLen = 1 << bits;
    int64_t total = kDirHeader;
    for (int i = 0; i < data->komaCount; i++) {
        const BMIF *b = data->koma[i].image;
        total += kDirEntry + kInfoHeader + 4 * tableLen + (int64_t)PixImageBytes(b->biWidth, b->biHeight, bits) +
                 PixImageBytes(b->biWidth, b->biHeight, 1);
    }
    int32_t size;
    uint8_t *file = IconNewFile(total, 2, data->komaCount, &size);
    if (!file)
        return nullptr;
    int64_t at = kDirHeader + (int64_t)kDirEntry * data->komaCount;
    for (int i = 0; i < data->komaCount; i++) {
        const RasFileKoma *k = &data->koma[i];
        const BMIF *b = k->image;
        int32_t w = b->biWidth, h = b->biHeight;
        int32_t colour = PixImageBytes(w, h, bits), maskBytes = PixImageBytes(w, h, 1);
        int32_t imageBytes = kInfoHeader + 4 * tableLen + colour + maskBytes;
        uint8_t *entry = file + kDirHeader + kDirEntry * i;
        entry[0] = (uint8_t)w;
        entry[1] = (uint8_t)h;
        IconPutU16(entry + 4, kHotSpotMeet - k->x);
        IconPutU16(entry + 6, kHotSpotMeet - k->y);
        IconPutU32(entry + 8, (uint32_t)imageBytes);
        IconPutU32(entry + 12, (uint32_t)at);
        uint8_t *rows = IconWriteImage(file + at, b, bits, tableLen, colour, nullptr);
        IconPackMask(w, h, masks[i], rows + colour);
        at += imageBytes;
    }
    *sizeOut = size;
    return file;
}

}  // namespace

extern "C" {

void WINAPI LibVerCUR(char *version) { strcpy(version, "1.03.03"); }
void WINAPI LibCopyrightCUR(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextCUR(char *japanese, char *english)
{
    strcpy(japanese, "Windows CUR (ｶｰｿﾙ)");
    strcpy(english, "Windows CUR (Cursor)");
}
DWORD WINAPI LibBitPerPixelCUR(void) { return 0x89; }
RasLibraryFlags WINAPI LibTypeCUR(void)
{
    return RAS_LIB_MULTIKOMA | RAS_LIB_TRANSPARENT | RAS_LIB_OFFSET | RAS_LIB_USEMOVEOFFSET;
}
int WINAPI LibDelayOneSecCUR(void) { return 60; }

int WINAPI CurChkType(WORD reserved, WORD type) { return reserved == 0 && type == 2; }

int WINAPI ChkCUR(const char *path) { return IconChkFile(path, CurChkType); }

int WINAPI CurDecompFromHeader(RasFileData *data, const void *file, int size)
{
    PixReader r;
    int count = IconOpenDirectory(data, file, size, CurChkType, &r);
    if (!count)
        return 0;
    const uint8_t *bytes = (const uint8_t *)file;
    for (int i = 0; i < count; i++) {
        PixReaderSeek(&r, kDirHeader + (int64_t)kDirEntry * i);
        int w = PixReadU8(&r), h = PixReadU8(&r);
        PixReadU8(&r);
        int res = PixReadU8(&r);
        int hx = PixReadU16LE(&r), hy = PixReadU16LE(&r);
        uint32_t entryBytes = PixReadU32LE(&r);
        uint32_t offset = PixReadU32LE(&r);
        if (r.failed || w == 0 || h == 0 || w > 32 || h > 32 || res != 0 || offset >= (uint32_t)size) {
            RasSetErrorAndWarningCode(RasErrReadFailed);
            break;
        }
        // (a bad image is skipped)
        CurDecodeImage(data, count, bytes + offset, size - (int32_t)offset, entryBytes, hx, hy);
    }
    return IconKeepFrames(data);
}

int WINAPI CurDecompFromBMPIF(RasFileData *data, const void *resource)
{
    if (!data || !resource) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        return 0;
    }
    if (!IconMakeFrames(data, 1))
        return 0;
    const uint8_t *p = (const uint8_t *)resource;
    int hx = p[0] | (p[1] << 8), hy = p[2] | (p[3] << 8);
    // The caller vouches for the block: it holds the whole image its header describes.
    // Its size is not known, so a colours-important field gives the table's entries.
    CurDecodeImage(data, 1, p + 4, INT32_MAX - ICON_SPARE_BYTES, 0, hx, hy);
    return IconKeepFrames(data);
}

int WINAPI CurCompToHeader(RasFileData *data, int unused, void **block, int *size)
{
    (void)unused;
    if (!data || !block || !size || data->komaCount < 1 || !data->koma) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    *block = nullptr;
    *size = 0;
    if (!CurKeepEligible(data)) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    if (!RasConvDataBitPerPixel(data, 8)) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    int32_t masksBytes = PixSizeMulAdd(data->komaCount, sizeof(uint8_t *), 0);
    uint8_t **masks = (uint8_t **)RasMalloc(masksBytes);
    if (!masks) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    memset(masks, 0, (size_t)masksBytes);
    int ok = 0, most = 0;
    for (int i = 0; i < data->komaCount; i++) {
        masks[i] = CurMakeMask(&data->koma[i]);
        if (!masks[i])
            goto done;
        int n = RasGetColorCntFromBMIF(data->koma[i].image);
        if (n > most)
            most = n;
    }
    {
        int bits = most > 16 ? 8 : most < 3 ? 1 : 4;
        if (!RasConvDataBitPerPixel(data, bits)) {
            RasSetErrorAndWarningCode(RasErrNoMemory);
            goto done;
        }
        int32_t fileSize = 0;
        uint8_t *file = CurBuildFile(data, masks, bits, &fileSize);
        if (!file)
            goto done;
        *block = file;
        *size = fileSize;
        ok = 1;
    }
done:
    for (int i = 0; i < data->komaCount; i++)
        RasFree(masks[i]);
    RasFree(masks);
    return ok;
}

int WINAPI LoadCUR(const char *path, RasFileData *data) { return IconLoadFile(path, data, CurDecompFromHeader); }

int WINAPI SaveCUR(const char *path, RasFileData *data)
{
    void *file = nullptr;
    int size = 0;
    if (!CurCompToHeader(data, 0, &file, &size))
        return 0;
    int ok = SaveRasFile(path, file, size);
    RasFree(file);
    return ok;
}

}  // extern "C"
