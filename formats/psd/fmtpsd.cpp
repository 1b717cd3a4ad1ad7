// fmtPSD: layered-document files, read for their merged image only (greyscale, indexed
// and RGB colour at 8 bits per channel, raw or PackBits rows). Layers, masks and extra
// channels are stepped over. There is no writer.
#include <string.h>

#include "fmtcopyright.h"
#include "fmtentry.h"
#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"

namespace {

const int kHeaderSize = 26;  // signature .. colour mode

enum { kModeGrey = 1, kModeIndexed = 2, kModeRgb = 3 };
enum { kRaw = 0, kPackBits = 1 };

// The fixed header as read from the first 26 bytes.
struct PsdHeader {
    int channels;    // channel count (colour and extra channels)
    int32_t height;  // rows
    int32_t width;   // columns
    int depth;       // bits per channel
    int mode;        // colour mode
};

// Reads the header; 1 when signature, version and colour mode are ones this reader takes.
int ReadHeader(const uint8_t *p, PsdHeader *h)
{
    PixReader r;
    PixReaderInit(&r, p, kHeaderSize);
    const uint8_t *sig = PixReaderTake(&r, 4);
    int version = PixReadU16BE(&r);
    PixReaderSkip(&r, 6);
    h->channels = PixReadU16BE(&r);
    uint32_t height = PixReadU32BE(&r);
    uint32_t width = PixReadU32BE(&r);
    h->depth = PixReadU16BE(&r);
    h->mode = PixReadU16BE(&r);
    // (sizes past 2^31 are kept negative here and refused by the size check later)
    h->height = (int32_t)height;
    h->width = (int32_t)width;
    if (r.failed || memcmp(sig, "8BPS", 4) != 0 || version != 1)
        return 0;
    return h->mode == kModeGrey || h->mode == kModeIndexed || h->mode == kModeRgb;
}

// A length-prefixed section: its data as a reader of its own, the main reader past it.
// A section that has no room for its length is absent (empty); 0 when the length
// reaches past the data.
int TakeSection(PixReader *r, PixReader *section)
{
    PixReaderInit(section, nullptr, 0);
    if (PixReaderLeft(r) < 4)
        return 1;
    uint32_t length = PixReadU32BE(r);
    if (length > (uint32_t)PixReaderLeft(r))
        return 0;
    const uint8_t *p = PixReaderTake(r, (int32_t)length);
    PixReaderInit(section, p, (int32_t)length);
    return 1;
}

// Steps over the image resource blocks; none of them is used. A block that does not
// parse ends the walk.
void SkipResources(PixReader *r)
{
    while (PixReaderLeft(r) >= 4 && !r->failed) {
        const uint8_t *sig = PixReaderTake(r, 4);
        if (memcmp(sig, "8BIM", 4) != 0)
            return;
        PixReadU16BE(r);                       // resource id
        int nameLen = PixReadU8(r);            // name: length byte and text, padded to even
        PixReaderSkip(r, nameLen + ((nameLen + 1) & 1));
        uint32_t size = PixReadU32BE(r);
        PixReaderSkip(r, (int64_t)size + (size & 1));
    }
}

// One channel row of width bytes: raw, or PackBits cut at the width. 0 when the data ran
// out (what was decoded is in the row).
int ReadRow(PixReader *r, int compression, uint8_t *row, int32_t width)
{
    if (compression == kRaw) {
        int32_t n = PixReaderLeft(r) < width ? PixReaderLeft(r) : width;
        PixReaderBytes(r, row, n);
        return n == width;
    }
    int32_t x = 0;
    while (x < width) {
        int n = PixReadU8(r);
        if (r->failed)
            return 0;
        if (n < 128) {
            for (int i = 0; i <= n; i++) {
                uint8_t v = PixReadU8(r);
                if (r->failed)
                    return 0;
                if (x < width)
                    row[x++] = v;
            }
        } else if (n > 128) {
            uint8_t v = PixReadU8(r);
            if (r->failed)
                return 0;
            for (int i = 0; i < 257 - n && x < width; i++)
                row[x++] = v;
        }
    }
    return 1;
}

// The merged channels into the image: channel c of `colours` goes to byte (colours - 1 - c)
// of each pixel (red to the third byte of a B, G, R pixel). Stops when the data runs out.
void ReadChannels(PixReader *r, int compression, BMIF *image, int colours, uint8_t *row)
{
    int32_t width = image->biWidth, height = image->biHeight;
    int32_t stride = RasStride(width, image->biBitCount);
    uint8_t *bits = RasBmifBits(image);
    for (int c = 0; c < colours; c++) {
        for (int32_t y = 0; y < height; y++) {
            memset(row, 0, (size_t)width);
            int whole = ReadRow(r, compression, row, width);
            uint8_t *dst = bits + (int64_t)(height - 1 - y) * stride + (colours - 1 - c);
            for (int32_t x = 0; x < width; x++)
                dst[(int64_t)x * colours] = row[x];
            if (!whole)
                return;
        }
    }
}

// Indices past a short colour table become 0.
void ClampIndices(BMIF *image, int entries)
{
    if (entries <= 0 || entries >= 256)
        return;
    int32_t stride = RasStride(image->biWidth, 8);
    uint8_t *bits = RasBmifBits(image);
    for (int32_t y = 0; y < image->biHeight; y++) {
        uint8_t *p = bits + (int64_t)y * stride;
        for (int32_t x = 0; x < image->biWidth; x++)
            if (p[x] >= entries)
                p[x] = 0;
    }
}

// Decodes the whole file in buf into one frame of the record. 1 on success; on failure
// the error code to report is in *error and nothing is left in the record.
int Decode(const uint8_t *buf, int32_t size, RasFileData *data, int *error)
{
    PsdHeader h;
    *error = RasErrReadFailed;
    if (size <= kHeaderSize || !ReadHeader(buf, &h))
        return 0;
    if (h.depth != 8 || h.width <= 0 || h.height <= 0)
        return 0;
    PixReader r;
    PixReaderInit(&r, buf, size);
    PixReaderSkip(&r, kHeaderSize);
    PixReader modeData, resources, layers;
    if (!TakeSection(&r, &modeData) || !TakeSection(&r, &resources) || !TakeSection(&r, &layers))
        return 0;
    SkipResources(&resources);
    int compression = PixReadU16BE(&r);
    if (r.failed || (compression != kRaw && compression != kPackBits))
        return 0;

    RGBQUAD table[256];
    memset(table, 0, sizeof(table));
    int entries = 0;
    if (h.mode == kModeGrey) {
        entries = 256;
        for (int i = 0; i < 256; i++)
            table[i] = RGBQUAD{(BYTE)i, (BYTE)i, (BYTE)i, 0};
    } else if (h.mode == kModeIndexed) {
        int third = modeData.size / 3;
        entries = third > 256 ? 256 : third;
        for (int i = 0; i < entries; i++) {
            const uint8_t *m = modeData.data;
            table[i] = RGBQUAD{m[2 * third + i], m[third + i], m[i], 0};
        }
        if (entries == 0)
            entries = 256;  // no colour table at all: every index shows black
    }
    int colours = h.mode == kModeRgb ? 3 : 1;
    BMIF *image = colours == 3 ? RasCreateClearBMIFStruct(1, 24, h.width, h.height)
                               : RasCreateSameParamBMIF(table, entries, h.width, h.height, 8);
    RasFileKoma *koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    uint8_t *row = (uint8_t *)RasMalloc(h.width);
    if (!image || !koma || !row) {
        *error = RasErrNoMemory;
        RasFree(image);
        RasFree(koma);
        RasFree(row);
        return 0;
    }
    memset(RasBmifBits(image), 0, (size_t)PixImageBytes(h.width, h.height, image->biBitCount));
    if (compression == kPackBits)
        PixReaderSkip(&r, (int64_t)h.channels * h.height * 2);  // the per-row byte counts
    ReadChannels(&r, compression, image, colours, row);
    RasFree(row);
    if (colours == 1)
        ClampIndices(image, entries);

    memset(koma, 0, sizeof(*koma));
    koma->image = image;
    data->komaCount = 1;
    data->koma = koma;
    data->width = h.width;
    data->height = h.height;
    return 1;
}

}  // namespace

extern "C" {

void WINAPI LibVerPSD(char *version) { strcpy(version, "1.00.02"); }
void WINAPI LibCopyrightPSD(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextPSD(char *japanese, char *english)
{
    strcpy(japanese, "Adobe PSD (ﾋﾟｰｴｽﾃﾞｲ)");
    strcpy(english, "Adobe PSD (PSD)");
}
DWORD WINAPI LibBitPerPixelPSD(void) { return 0x800080; }
RasLibraryFlags WINAPI LibTypePSD(void) { return RAS_LIB_MULTIKOMA | RAS_LIB_TRANSPARENT; }

int WINAPI ChkPSD(const char *path)
{
    uint8_t head[kHeaderSize];
    PsdHeader h;
    if (GetRasFileSize(path) <= kHeaderSize || !LoadRasFile(path, head, kHeaderSize))
        return 0;
    return ReadHeader(head, &h);
}

int WINAPI LoadPSD(const char *path, RasFileData *data)
{
    if (!data)
        return 0;
    int32_t size = GetRasFileSize(path);
    if (size <= 0) {
        RasSetErrorAndWarningCode(RasErrOpenFailed);
        return 0;
    }
    uint8_t *buf = (uint8_t *)RasMalloc(size);
    if (!buf)
        return 0;
    if (!LoadRasFile2(path, buf, size, data->progress)) {
        RasFree(buf);
        return 0;
    }
    int error = 0;
    int ok = Decode(buf, size, data, &error);
    RasFree(buf);
    if (!ok)
        RasSetErrorAndWarningCode(error);
    return ok;
}

}  // extern "C"
