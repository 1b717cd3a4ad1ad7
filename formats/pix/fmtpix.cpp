// fmtPIX: run-length coded grey (8-bit) and true-colour (24-bit) pictures behind a
// 10-byte big-endian header: width, height, x offset, y offset, bits per pixel.
#include <string.h>

#include "fmtcopyright.h"
#include "fmtentry.h"
#include "fmtframe.h"
#include "fmtpix.h"
#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"

namespace {

const int kHeaderSize = 10;
const int kMaxRun = 255;

// The 10-byte header.
struct PixHeader {
    int width;   // pixels, not 0
    int height;  // pixels, not 0
    int x;       // frame x offset
    int y;       // frame y offset
    int bits;    // 8 or 24
};

void ReadHeader(const uint8_t *p, PixHeader *h)
{
    PixReader r;
    PixReaderInit(&r, p, kHeaderSize);
    h->width = PixReadU16BE(&r);
    h->height = PixReadU16BE(&r);
    h->x = PixReadU16BE(&r);
    h->y = PixReadU16BE(&r);
    h->bits = PixReadU16BE(&r);
}

int HeaderAccepted(const PixHeader *h)
{
    return h->width != 0 && h->height != 0 && (h->bits == 8 || h->bits == 24);
}

int IsLeadByte(uint8_t b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// True when p starts with ".pix" in any case.
int AtDotPix(const char *p)
{
    return p[0] == '.' && (p[1] | 0x20) == 'p' && (p[2] | 0x20) == 'i' && (p[3] | 0x20) == 'x';
}

// The file name (after the last folder separator) ends in ".pix" with something before
// the dot, or holds ".pix." (a further extension follows, as in "photo.pix.bak").
int NamePassesExtensionRule(const char *path)
{
    if (!path)
        return 0;
    const char *name = path;
    for (const char *p = path; *p; p++) {
        if (IsLeadByte((uint8_t)*p) && p[1]) {
            p++;  // the second byte of a double-byte character is never a separator
            continue;
        }
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    }
    size_t n = strlen(name);
    if (n >= 5 && AtDotPix(name + n - 4))
        return 1;
    // (a '.' is never the second byte of a double-byte character, so a byte match is safe)
    for (size_t i = 0; i + 5 <= n; i++)
        if (AtDotPix(name + i) && name[i + 4] == '.')
            return 1;
    return 0;
}

// Runs of one row (w pixels of 1 or 3 bytes, B, G, R for colour) into out; returns the
// bytes written (at most 2 w or 4 w).
int32_t PackRow(const uint8_t *row, int32_t w, int bytes, uint8_t *out)
{
    int32_t o = 0;
    for (int32_t x = 0; x < w;) {
        const uint8_t *v = row + (int64_t)x * bytes;
        int count = 1;
        while (count < kMaxRun && x + count < w && memcmp(row + (int64_t)(x + count) * bytes, v, (size_t)bytes) == 0)
            count++;
        out[o++] = (uint8_t)count;
        memcpy(out + o, v, (size_t)bytes);
        o += bytes;
        x += count;
    }
    return o;
}

// 1 when every colour-table entry is a grey (blue = green = red).
int PaletteIsGrey(const BMIF *image)
{
    const RGBQUAD *t = RasBmifPalette(image);
    int n = RasGetColorCntFromBMIF(image);
    for (int i = 0; i < n; i++)
        if (t[i].rgbBlue != t[i].rgbGreen || t[i].rgbBlue != t[i].rgbRed)
            return 0;
    return 1;
}

}  // namespace

extern "C" {

void WINAPI LibVerPIX(char *version) { strcpy(version, "1.00.00"); }
void WINAPI LibCopyrightPIX(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextPIX(char *japanese, char *english)
{
    strcpy(japanese, "Inset Systems Pix (ﾋﾟｯｸｽ)");
    strcpy(english, "Inset Systems Pix (PIX)");
}
DWORD WINAPI LibBitPerPixelPIX(void) { return 0x800080; }
RasLibraryFlags WINAPI LibTypePIX(void) { return 0; }

int WINAPI ChkPIX(const char *path)
{
    uint8_t head[kHeaderSize];
    if (!NamePassesExtensionRule(path) || GetRasFileSize(path) <= kHeaderSize ||
        !LoadRasFile(path, head, kHeaderSize))
        return 0;
    PixHeader h;
    ReadHeader(head, &h);
    return HeaderAccepted(&h);
}

int WINAPI LoadPIX(const char *path, RasFileData *data)
{
    if (!data)
        return 0;
    uint8_t *file = nullptr;
    BMIF *image = nullptr;
    int ok = 0, error = RasErrReadFailed;
    PixHeader h;
    int32_t rowBytes = 0;
    int32_t size = GetRasFileSize(path);
    if (size <= 0) {
        error = RasErrOpenFailed;
        goto done;
    }
    if (size <= kHeaderSize || !NamePassesExtensionRule(path))
        goto done;
    file = (uint8_t *)RasMalloc(size);
    if (!file) {
        error = RasErrNoMemory;
        goto done;
    }
    if (!LoadRasFile2(path, file, size, data->progress)) {
        error = RasGetErrorAndWarningCode() ? RasGetErrorAndWarningCode() : RasErrReadFailed;
        goto done;
    }
    ReadHeader(file, &h);
    if (!HeaderAccepted(&h))
        goto done;
    image = RasCreateClearBMIFStruct(1, h.bits, h.width, h.height);
    rowBytes = PixImageBytes(h.width, h.height, h.bits);
    if (!image || rowBytes < 0) {
        error = RasErrNoMemory;
        goto done;
    }
    memset(RasBmifBits(image), 0, (size_t)rowBytes);
    if (h.bits == 8) {
        RGBQUAD *t = RasBmifPalette(image);
        for (int i = 0; i < 256; i++) {
            t[i].rgbBlue = t[i].rgbGreen = t[i].rgbRed = (BYTE)i;
            t[i].rgbReserved = 0;
        }
    }
    {
        int bytes = h.bits / 8;
        int32_t stride = RasStride(h.width, h.bits);
        BYTE *rows = RasBmifBits(image);
        PixReader r;
        PixReaderInit(&r, file + kHeaderSize, size - kHeaderSize);
        for (int32_t y = 0; y < h.height && PixReaderLeft(&r) >= 1 + bytes; y++) {
            BYTE *row = rows + (int64_t)(h.height - 1 - y) * stride;
            int32_t x = 0;
            // Runs until the row is full; a run longer than the rest of the row is cut.
            while (x < h.width && PixReaderLeft(&r) >= 1 + bytes) {
                int count = PixReadU8(&r);
                const uint8_t *v = PixReaderTake(&r, bytes);
                for (int i = 0; i < count && x < h.width; i++, x++)
                    memcpy(row + (int64_t)x * bytes, v, (size_t)bytes);
            }
        }
    }
    if (!FmtSetSingleFrame(data, image, h.x, h.y, h.width, h.height)) {
        error = RasErrNoMemory;
        goto done;
    }
    image = nullptr;
    ok = 1;
done:
    RasFree(image);
    RasFree(file);
    if (!ok)
        RasSetErrorAndWarningCode(error);
    return ok;
}

int WINAPI SavePIX(const char *path, RasFileData *data)
{
    if (!data || data->komaCount < 1 || !data->koma || !data->koma[0].image) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    RasFileKoma *koma = &data->koma[0];
    BMIF *image = koma->image;
    BMIF *converted = nullptr;  // a 24-bit copy of a colour-mapped frame, freed here
    uint8_t *grey = nullptr;    // grey level of each colour-table index
    uint8_t *packed = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;
    int ok = 0, done = 0;
    if ((image->biBitCount != 8 && image->biBitCount != 24) || image->biWidth <= 0 || image->biHeight <= 0 ||
        image->biWidth > 0xFFFF || image->biHeight > 0xFFFF) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    if (image->biBitCount == 8 && !PaletteIsGrey(image)) {
        converted = RasConvOneDataBitPerPixel(image, 0, nullptr, 24);
        if (!converted)
            return 0;
        image = converted;
    }
    {
        int32_t w = image->biWidth, h = image->biHeight;
        int bits = image->biBitCount, bytes = bits / 8;
        uint8_t levels[256];
        uint8_t head[kHeaderSize];
        int values[5] = {w, h, koma->x, koma->y, bits};
        for (int i = 0; i < 5; i++) {
            head[2 * i] = (uint8_t)((values[i] >> 8) & 0xFF);
            head[2 * i + 1] = (uint8_t)(values[i] & 0xFF);
        }
        if (bits == 8) {
            // Each index written as its grey level; indices past the table take entry 0's.
            const RGBQUAD *t = RasBmifPalette(image);
            int n = RasGetColorCntFromBMIF(image);
            for (int i = 0; i < 256; i++)
                levels[i] = n > 0 ? t[i < n ? i : 0].rgbBlue : 0;
            grey = (uint8_t *)RasMalloc(w);
            if (!grey) {
                RasSetErrorAndWarningCode(RasErrNoMemory);
                goto finish;
            }
        }
        int32_t room = PixSizeMulAdd(w, 1 + bytes, 0);
        packed = room > 0 ? (uint8_t *)RasMalloc(room) : nullptr;
        if (!packed) {
            RasSetErrorAndWarningCode(RasErrNoMemory);
            goto finish;
        }
        file = OpenRasFile(path, 1);
        if (file == INVALID_HANDLE_VALUE || !WriteRasFile(file, head, kHeaderSize, &done))
            goto finish;
        int32_t stride = RasStride(w, bits);
        const BYTE *rows = RasBmifBits(image);
        for (int32_t y = 0; y < h; y++) {
            const BYTE *row = rows + (int64_t)(h - 1 - y) * stride;
            if (grey) {
                for (int32_t x = 0; x < w; x++)
                    grey[x] = levels[row[x]];
                row = grey;
            }
            int32_t n = PackRow(row, w, bytes, packed);
            if (!WriteRasFile(file, packed, n, &done))
                goto finish;
        }
        ok = 1;
    }
finish:
    if (file != INVALID_HANDLE_VALUE)
        CloseRasFile(file);
    RasFree(grey);
    RasFree(packed);
    if (converted && converted != koma->image)
        RasFree(converted);
    return ok;
}

}  // extern "C"
