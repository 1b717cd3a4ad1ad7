// fmtPCX: PCX pictures of 1, 4 (four bit planes), 8 and 24 bits (three planes), plain or
// run-length packed; writes run-length packed files of 8 and 24 bits.
#include <string.h>

#include "fmtcopyright.h"
#include "fmtentry.h"
#include "fmtframe.h"
#include "fmtpcx.h"
#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"

namespace {

const int kHeaderSize = 128;
const int kPaletteSize = 768;  // the 256-colour palette at the end of 8-bit files
const int kMaxRun = 63;

// The header fields the plug-in uses.
struct PcxHeader {
    int manufacturer;  // 10
    int version;       // 0, 2, 3, 4 or 5
    int encoding;      // 1 = run-length packed
    int bits;          // bits per pixel in one plane
    int xmin, ymin;    // top-left corner
    int xmax, ymax;    // bottom-right corner, inclusive
    int dpiX, dpiY;    // dots per inch, 0 when not known
    const uint8_t *colours16;  // the 16 header colours, R, G, B (48 bytes)
    int planes;        // colour planes
    int bytesPerLine;  // bytes of one plane of one row
};

void ReadHeader(const uint8_t *p, PcxHeader *h)
{
    PixReader r;
    PixReaderInit(&r, p, kHeaderSize);
    h->manufacturer = PixReadU8(&r);
    h->version = PixReadU8(&r);
    h->encoding = PixReadU8(&r);
    h->bits = PixReadU8(&r);
    h->xmin = PixReadU16LE(&r);
    h->ymin = PixReadU16LE(&r);
    h->xmax = PixReadU16LE(&r);
    h->ymax = PixReadU16LE(&r);
    h->dpiX = PixReadU16LE(&r);
    h->dpiY = PixReadU16LE(&r);
    h->colours16 = p + 16;
    PixReaderSeek(&r, 65);
    h->planes = PixReadU8(&r);
    h->bytesPerLine = PixReadU16LE(&r);
}

int HeaderAccepted(const PcxHeader *h)
{
    int v = h->version, b = h->bits;
    return h->manufacturer == 10 && (v == 0 || v == 2 || v == 3 || v == 4 || v == 5) &&
           (b == 1 || b == 2 || b == 4 || b == 8) && h->planes >= 1 && h->planes <= 4;
}

// The picture depth for the header's planes and bits; 0 for combinations not read.
int DepthOf(const PcxHeader *h)
{
    if (h->planes == 1 && h->bits == 1)
        return 1;
    if (h->planes == 4 && h->bits == 1)
        return 4;
    if (h->planes == 1 && h->bits == 8)
        return 8;
    if (h->planes == 3 && h->bits == 8)
        return 24;
    return 0;
}

// Decodes the pixel data; a run may continue into the next plane or row.
struct PcxUnpacker {
    PixReader r;     // the data after the header
    int packed;      // encoding 1
    int runLeft;     // copies of runValue still to give
    uint8_t runValue;
    int ended;       // the data is used up
};

// One plane of one row: n bytes into out. Bytes past the end of the data stay as they are.
void PcxUnpackRow(PcxUnpacker *u, uint8_t *out, int32_t n)
{
    int32_t i = 0;
    while (i < n && !u->ended) {
        if (u->runLeft > 0) {
            out[i++] = u->runValue;
            u->runLeft--;
            continue;
        }
        uint8_t b = PixReadU8(&u->r);
        if (u->r.failed) {
            u->ended = 1;
            break;
        }
        if (u->packed && b >= 0xC0) {
            u->runValue = PixReadU8(&u->r);
            if (u->r.failed) {
                u->ended = 1;
                break;
            }
            u->runLeft = b - 0xC0;
            continue;
        }
        out[i++] = b;
    }
}

// Packs one plane of one row (n bytes) into out; returns the bytes written (at most 2 n).
int32_t PcxPackRow(const uint8_t *in, int32_t n, uint8_t *out)
{
    int32_t o = 0;
    for (int32_t i = 0; i < n;) {
        uint8_t v = in[i];
        int count = 1;
        while (count < kMaxRun && i + count < n && in[i + count] == v)
            count++;
        if (count > 1 || v >= 0xC0)
            out[o++] = (uint8_t)(0xC0 + count);
        out[o++] = v;
        i += count;
    }
    return o;
}

}  // namespace

extern "C" {

void WINAPI LibVerPCX(char *version) { strcpy(version, "1.20.00"); }
void WINAPI LibCopyrightPCX(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextPCX(char *japanese, char *english)
{
    strcpy(japanese, "Zsoft PCX (ﾋﾟｰｼｰｴｯｸｽ)");
    strcpy(english, "Zsoft PCX (PCX)");
}
DWORD WINAPI LibBitPerPixelPCX(void) { return 0x800080; }
RasLibraryFlags WINAPI LibTypePCX(void) { return 0; }
void WINAPI LibDefDotPer100InchPCX(int32_t *x, int32_t *y)
{
    if (x)
        *x = 30000;
    if (y)
        *y = 30000;
}

int WINAPI ChkPCX(const char *path)
{
    uint8_t head[kHeaderSize];
    if (GetRasFileSize(path) <= kHeaderSize || !LoadRasFile(path, head, kHeaderSize))
        return 0;
    PcxHeader h;
    ReadHeader(head, &h);
    return HeaderAccepted(&h);
}

int WINAPI LoadPCX(const char *path, RasFileData *data)
{
    if (!data)
        return 0;
    uint8_t *file = nullptr, *line = nullptr;
    BMIF *image = nullptr;
    int ok = 0, error = RasErrReadFailed;
    PcxHeader h;
    int depth = 0;
    int32_t width = 0, height = 0, stride = 0, rowBytes = 0;
    int32_t size = GetRasFileSize(path);
    if (size <= 0) {
        error = RasErrOpenFailed;
        goto done;
    }
    if (size <= kHeaderSize)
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
    depth = DepthOf(&h);
    width = h.xmax - h.xmin + 1;
    height = h.ymax - h.ymin + 1;
    if (!HeaderAccepted(&h) || depth == 0 || width <= 0 || height <= 0)
        goto done;
    if (depth == 8 && size < kHeaderSize + kPaletteSize)
        goto done;  // no room for the palette at the end
    image = RasCreateClearBMIFStruct(1, depth, width, height);
    rowBytes = PixImageBytes(width, height, depth);
    if (!image || rowBytes < 0) {
        error = RasErrNoMemory;
        goto done;
    }
    memset(RasBmifBits(image), 0, (size_t)rowBytes);
    stride = RasStride(width, depth);
    {
        RGBQUAD *table = RasBmifPalette(image);
        if (depth == 1) {
            memset(table, 0, 8);
            table[1].rgbBlue = table[1].rgbGreen = table[1].rgbRed = 255;
        } else if (depth == 4) {
            for (int i = 0; i < 16; i++) {
                table[i].rgbRed = h.colours16[3 * i];
                table[i].rgbGreen = h.colours16[3 * i + 1];
                table[i].rgbBlue = h.colours16[3 * i + 2];
                table[i].rgbReserved = 0;
            }
        } else if (depth == 8) {
            const uint8_t *p = file + size - kPaletteSize;
            for (int i = 0; i < 256; i++) {
                table[i].rgbRed = p[3 * i];
                table[i].rgbGreen = p[3 * i + 1];
                table[i].rgbBlue = p[3 * i + 2];
                table[i].rgbReserved = 0;
            }
        }
    }
    {
        // One row of every plane; the header's bytes per line may be shorter or longer
        // than the picture's row.
        int32_t planeBytes = h.bytesPerLine;
        int32_t need = (int32_t)(((int64_t)width * h.bits + 7) / 8);
        int32_t lineBytes = PixSizeMulAdd(h.planes, planeBytes > need ? planeBytes : need, 0);
        line = lineBytes > 0 ? (uint8_t *)RasMalloc(lineBytes) : nullptr;
        if (!line) {
            error = RasErrNoMemory;
            goto done;
        }
        PcxUnpacker u;
        PixReaderInit(&u.r, file + kHeaderSize, size - kHeaderSize);
        u.packed = h.encoding == 1;
        u.runLeft = 0;
        u.runValue = 0;
        u.ended = 0;
        BYTE *rows = RasBmifBits(image);
        for (int32_t y = 0; y < height && !u.ended; y++) {
            BYTE *row = rows + (int64_t)(height - 1 - y) * stride;
            memset(line, 0, (size_t)lineBytes);
            for (int p = 0; p < h.planes; p++)
                PcxUnpackRow(&u, line + (int64_t)p * planeBytes, planeBytes);
            int32_t use = planeBytes < need ? planeBytes : need;
            if (depth == 1 || depth == 8) {
                memcpy(row, line, (size_t)use);
            } else if (depth == 4) {
                // Four bit planes: plane p gives bit p of each pixel's index.
                for (int32_t x = 0; x < width; x++) {
                    int v = 0;
                    for (int p = 0; p < 4; p++)
                        v |= ((line[(int64_t)p * planeBytes + x / 8] >> (7 - x % 8)) & 1) << p;
                    if (x / 8 >= use)
                        v = 0;
                    row[x / 2] = (BYTE)(x & 1 ? row[x / 2] | v : v << 4);
                }
            } else {
                for (int32_t x = 0; x < use; x++) {
                    row[3 * x + 2] = line[x];
                    row[3 * x + 1] = line[planeBytes + x];
                    row[3 * x] = line[2 * (int64_t)planeBytes + x];
                }
            }
        }
    }
    if (!FmtSetSingleFrame(data, image, h.xmin, h.ymin, h.xmax + 1, h.ymax + 1)) {
        error = RasErrNoMemory;
        goto done;
    }
    image = nullptr;
    data->resX = h.dpiX * 100;
    data->resY = h.dpiY * 100;
    ok = 1;
done:
    RasFree(image);
    RasFree(line);
    RasFree(file);
    if (!ok)
        RasSetErrorAndWarningCode(error);
    return ok;
}

int WINAPI SavePCX(const char *path, RasFileData *data)
{
    if (!data || data->komaCount < 1 || !data->koma || !data->koma[0].image) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    // Compact depth: a full table for 8-bit pictures, 8 bits for 24-bit ones of few colours.
    if (data->flags & RAS_FILE_COMPACTBPP)
        RasConvColormapBMIF(&data->koma[0].image);
    BMIF *image = data->koma[0].image;
    int depth = image->biBitCount;
    int32_t width = image->biWidth, height = image->biHeight;
    if ((depth != 8 && depth != 24) || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    int planes = depth == 8 ? 1 : 3;
    uint8_t head[kHeaderSize];
    memset(head, 0, sizeof(head));
    head[0] = 10;
    head[1] = 5;
    head[2] = 1;
    head[3] = 8;
    int dpiX = (data->resX + 50) / 100, dpiY = (data->resY + 50) / 100;
    int values[] = {0, 0, width - 1, height - 1, dpiX, dpiY};
    for (int i = 0; i < 6; i++) {
        head[4 + 2 * i] = (uint8_t)(values[i] & 0xFF);
        head[5 + 2 * i] = (uint8_t)((values[i] >> 8) & 0xFF);
    }
    head[65] = (uint8_t)planes;
    head[66] = (uint8_t)(width & 0xFF);
    head[67] = (uint8_t)(width >> 8);
    head[68] = 1;

    // One plane of one row, and its packed form for all planes (at most twice as long).
    uint8_t *plane = (uint8_t *)RasMalloc(width);
    int32_t packedRoom = PixSizeMulAdd(2 * planes, width, 0);
    uint8_t *packed = packedRoom > 0 ? (uint8_t *)RasMalloc(packedRoom) : nullptr;
    int ok = 0, done = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!plane || !packed) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        goto finish;
    }
    file = OpenRasFile(path, 1);
    if (file == INVALID_HANDLE_VALUE || !WriteRasFile(file, head, kHeaderSize, &done))
        goto finish;
    {
        int32_t stride = RasStride(width, depth);
        const BYTE *rows = RasBmifBits(image);
        for (int32_t y = 0; y < height; y++) {
            const BYTE *row = rows + (int64_t)(height - 1 - y) * stride;
            int32_t n = 0;
            if (depth == 8) {
                n = PcxPackRow(row, width, packed);
            } else {
                for (int p = 0; p < 3; p++) {
                    for (int32_t x = 0; x < width; x++)
                        plane[x] = row[3 * x + 2 - p];
                    n += PcxPackRow(plane, width, packed + n);
                }
            }
            if (!WriteRasFile(file, packed, n, &done))
                goto finish;
        }
    }
    if (depth == 8) {
        uint8_t trailer[1 + kPaletteSize];
        memset(trailer, 0, sizeof(trailer));
        trailer[0] = 0x0C;
        int colours = RasGetColorCntFromBMIF(image);
        const RGBQUAD *table = RasBmifPalette(image);
        for (int i = 0; i < colours && i < 256; i++) {
            trailer[1 + 3 * i] = table[i].rgbRed;
            trailer[2 + 3 * i] = table[i].rgbGreen;
            trailer[3 + 3 * i] = table[i].rgbBlue;
        }
        if (!WriteRasFile(file, trailer, sizeof(trailer), &done))
            goto finish;
    }
    ok = 1;
finish:
    if (file != INVALID_HANDLE_VALUE)
        CloseRasFile(file);
    RasFree(plane);
    RasFree(packed);
    return ok;
}

}  // extern "C"
