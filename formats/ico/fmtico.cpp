// fmtICO: Windows icon files, one frame per image of the icon directory, and the icon
// decoders the ANI and EXE plug-ins link.
#include <string.h>

#include "fmtcopyright.h"
#include "fmtentry.h"
#include "fmtico.h"
#include "iconimage.h"
#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"

namespace {

const int kDirHeader = 6;     // reserved, type, count
const int kDirEntry = 16;     // one directory entry
const int kInfoHeader = 40;   // BITMAPINFOHEADER
const int32_t kMaxSide = 32000;

// Decodes one icon image (avail bytes readable at block) into a new frame appended to the
// record, whose frame array has room for capacity entries. 1 on success; 0 with the
// error code set.
int IcoDecodeImage(RasFileData *data, int32_t capacity, const uint8_t *block, int32_t avail, int entryColours)
{
    if (entryColours > 256) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        return 0;
    }
    IconImage img;
    if (!IconImageOpen(&img, block, avail, kMaxSide))
        return 0;
    BMIF *reduced = nullptr;
    BMIF *out = nullptr;
    int ok = 0;
    RGBQUAD table[256];
    int n = 0;
    memset(table, 0, sizeof(table));
    if (img.bits <= 8) {
        n = img.tableLen;
        memcpy(table, img.base + img.tableAt, (size_t)(4 * n));
    } else {
        // Deeper images are reduced to 8 bits; the mask still comes from the file's rows.
        BMIF *deep = RasCreateClearBMIFStruct(1, img.bits, img.width, img.height);
        if (!deep)
            goto done;
        memcpy(RasBmifBits(deep), img.base + img.rowsAt, (size_t)img.colourBytes);
        reduced = RasConvOneDataBitPerPixel(deep, 0, nullptr, 8);
        RasFree(deep);
        if (!reduced) {
            RasSetErrorAndWarningCode(RasErrNoMemory);
            goto done;
        }
        n = RasGetColorCntFromBMIF(reduced);
        memcpy(table, RasBmifPalette(reduced), (size_t)(4 * n));
    }
    for (int i = 0; i < n; i++)
        table[i].rgbReserved = 0;
    {
        int entries = n < 256 ? n + 1 : 256;
        out = RasCreateSameParamBMIF(table, entries, img.width, img.height, 8);
        if (!out)
            goto done;
        if (reduced) {
            int32_t stride = RasStride(img.width, 8);
            const uint8_t *src = RasBmifBits(reduced);
            uint8_t *dst = RasBmifBits(out);
            for (int64_t i = 0; i < (int64_t)stride * img.height; i++)
                dst[i] = src[i] < n ? src[i] : 0;
        } else {
            IconExpandRows(&img, n, out);
        }
        // A free index for the transparent colour: the first unused one, else (a full
        // 8-bit table) the least used one, merged into its nearest colour.
        DWORD counts[256];
        IconCountIndices(out, counts);
        int freeIndex = IconFindFreeIndex(out, counts, entries);
        if (freeIndex >= 0) {
            RGBQUAD *pal = RasBmifPalette(out);
            int taken[256];
            for (int i = 0; i < entries; i++)
                taken[i] = counts[i] != 0;
            pal[freeIndex] = IconPickColour(pal, entries, taken);
        }
        if (!IconAddFrame(data, capacity, &img, out, freeIndex))
            goto done;
        out = nullptr;
        ok = 1;
    }
done:
    RasFree(out);
    RasFree(reduced);
    IconImageFree(&img);
    return ok;
}

// Distinct indices used by an 8-bit picture.
int IcoDistinctIndices(const BMIF *b)
{
    DWORD counts[256];
    IconCountIndices(b, counts);
    int n = 0;
    for (int i = 0; i < 256; i++)
        n += counts[i] != 0;
    return n;
}

// The whole icon file for the record's frames, all at bits per pixel already, in one
// zeroed RasMalloc block (caller frees); null with the error code set.
uint8_t *IcoBuildFile(RasFileData *data, int bits, int32_t *sizeOut)
{
    int tableLen = 1 << bits;
    int64_t total = kDirHeader;
    for (int i = 0; i < data->komaCount; i++) {
        const BMIF *b = data->koma[i].image;
        int32_t colour = PixImageBytes(b->biWidth, b->biHeight, bits);
        int32_t mask = PixImageBytes(b->biWidth, b->biHeight, 1);
        if (colour < 0 || mask < 0) {
            RasSetErrorAndWarningCode(RasErrNoMemory);
            return nullptr;
        }
        total += kDirEntry + kInfoHeader + 4 * tableLen + (int64_t)colour + mask;
    }
    int32_t size;
    uint8_t *file = IconNewFile(total, 1, data->komaCount, &size);
    if (!file)
        return nullptr;
    int64_t at = kDirHeader + (int64_t)kDirEntry * data->komaCount;
    for (int i = 0; i < data->komaCount; i++) {
        const RasFileKoma *k = &data->koma[i];
        const BMIF *b = k->image;
        int32_t w = b->biWidth, h = b->biHeight;
        int32_t colour = PixImageBytes(w, h, bits), mask = PixImageBytes(w, h, 1);
        int32_t imageBytes = kInfoHeader + 4 * tableLen + colour + mask;
        uint8_t *entry = file + kDirHeader + kDirEntry * i;
        entry[0] = (uint8_t)w;
        entry[1] = (uint8_t)h;
        entry[2] = (uint8_t)(bits == 4 ? 16 : 0);
        IconPutU32(entry + 8, (uint32_t)imageBytes);
        IconPutU32(entry + 12, (uint32_t)at);

        int colours = 0;
        uint8_t *rows = IconWriteImage(file + at, b, bits, tableLen, colour, &colours);
        RGBQUAD *pal = (RGBQUAD *)(file + at + kInfoHeader);
        uint8_t *maskRows = rows + colour;

        // The transparent colour goes to index 0, which becomes black under a set mask bit.
        int key = -1;
        if (k->flags & RAS_KOMA_KEYVALID) {
            RGBQUAD want = {k->keyBlue, k->keyGreen, k->keyRed, 0};
            for (int c = 0; c < colours && key < 0; c++)
                if (IconSameColour(&pal[c], &want))
                    key = c;
        }
        if (key >= 0) {
            int32_t stride = RasStride(w, bits), maskStride = RasStride(w, 1);
            int per = 8 / bits, pixMask = (1 << bits) - 1;
            for (int32_t y = 0; y < h; y++) {
                uint8_t *row = rows + (int64_t)y * stride;
                for (int32_t x = 0; x < w; x++) {
                    int shift = 8 - bits * (x % per + 1);
                    uint8_t *p = row + x / per;
                    int v = (*p >> shift) & pixMask;
                    int nv = v == key ? 0 : v == 0 ? key : v;
                    *p = (uint8_t)((*p & ~(pixMask << shift)) | (nv << shift));
                    if (nv == 0)
                        maskRows[(int64_t)y * maskStride + (x >> 3)] |= (uint8_t)(0x80 >> (x & 7));
                }
            }
            pal[key] = pal[0];
            memset(&pal[0], 0, sizeof(RGBQUAD));
        }
        at += imageBytes;
    }
    *sizeOut = size;
    return file;
}

}  // namespace

extern "C" {

void WINAPI LibVerICO(char *version) { strcpy(version, "1.05.00"); }
void WINAPI LibCopyrightICO(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextICO(char *japanese, char *english)
{
    strcpy(japanese, "Windows ICO (ｱｲｺﾝ)");
    strcpy(english, "Windows ICO (Icon)");
}
DWORD WINAPI LibBitPerPixelICO(void) { return 0x88; }
RasLibraryFlags WINAPI LibTypeICO(void) { return RAS_LIB_MULTIKOMA | RAS_LIB_TRANSPARENT; }

int WINAPI IcoChkType(WORD reserved, WORD type) { return reserved == 0 && type == 1; }

int WINAPI ChkICO(const char *path) { return IconChkFile(path, IcoChkType); }

int WINAPI IcoDecompFromHeader(RasFileData *data, const void *file, int size)
{
    PixReader r;
    int count = IconOpenDirectory(data, file, size, IcoChkType, &r);
    if (!count)
        return 0;
    const uint8_t *bytes = (const uint8_t *)file;
    for (int i = 0; i < count; i++) {
        PixReaderSeek(&r, kDirHeader + (int64_t)kDirEntry * i);
        PixReaderSkip(&r, 2);
        int colours = PixReadU8(&r);
        PixReaderSkip(&r, 9);
        uint32_t offset = PixReadU32LE(&r);
        if (r.failed || offset >= (uint32_t)size) {
            RasSetErrorAndWarningCode(RasErrReadFailed);
            break;
        }
        if (!IcoDecodeImage(data, count, bytes + offset, size - (int32_t)offset, colours))
            break;
    }
    return IconKeepFrames(data);
}

int WINAPI IcoDecompFromBMPIF(RasFileData *data, const void *image)
{
    if (!data || !image) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        return 0;
    }
    if (!IconMakeFrames(data, 1))
        return 0;
    // The caller vouches for the block: it holds the whole image its header describes.
    IcoDecodeImage(data, 1, (const uint8_t *)image, INT32_MAX - ICON_SPARE_BYTES, 0);
    return IconKeepFrames(data);
}

int WINAPI LoadICO(const char *path, RasFileData *data) { return IconLoadFile(path, data, IcoDecompFromHeader); }

int WINAPI SaveICO(const char *path, RasFileData *data)
{
    if (!data || data->komaCount < 1 || !data->koma) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    for (int i = 0; i < data->komaCount; i++)
        if (!data->koma[i].image) {
            RasSetErrorAndWarningCode(RasErrCannotSave);
            return 0;
        }
    if (!RasConvDataBitPerPixel(data, 8)) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    // 4 bits unless a frame uses more than 16 indices.
    int bits = 4;
    for (int i = 0; i < data->komaCount && bits == 4; i++)
        if (IcoDistinctIndices(data->koma[i].image) > 16)
            bits = 8;
    if (!RasConvDataBitPerPixel(data, bits)) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    int32_t size = 0;
    uint8_t *file = IcoBuildFile(data, bits, &size);
    if (!file)
        return 0;
    int ok = SaveRasFile(path, file, size);
    RasFree(file);
    return ok;
}

}  // extern "C"
