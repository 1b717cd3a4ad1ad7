// fmtPCT: QuickDraw pictures (versions 1 and 2), read for their first bit map or pixel
// map. The opcode stream is walked, not drawn: drawing opcodes are stepped over by their
// data lengths, the last long comment before the picture becomes the description. There
// is no writer.
#include <string.h>

#include "fmtcopyright.h"
#include "fmtentry.h"
#include "fmtframe.h"
#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"

namespace {

const int kFileHeader = 512;        // application header in front of the picture
const int32_t kCheckPrefix = 65536; // bytes the type check reads at most

// Data lengths of the opcodes 0x00..0xA1 that have no handling of their own: the bytes
// that follow the opcode, or -1 for a 16-bit length and that many bytes.
int OpcodeDataLength(int op)
{
    static const struct {
        int first, last, length;
    } kTable[] = {
        {0x00, 0x00, 0},   {0x02, 0x02, 8},   {0x03, 0x03, 2},   {0x04, 0x04, 1},   {0x05, 0x05, 2},
        {0x06, 0x07, 4},   {0x08, 0x08, 2},   {0x09, 0x0A, 8},   {0x0B, 0x0C, 4},   {0x0D, 0x0D, 2},
        {0x0E, 0x0F, 4},   {0x10, 0x10, 8},   {0x11, 0x11, 1},   {0x15, 0x16, 2},   {0x17, 0x19, 0},
        {0x1A, 0x1B, 6},   {0x1C, 0x1C, 0},   {0x1D, 0x1D, 6},   {0x1E, 0x1E, 0},   {0x1F, 0x1F, 6},
        {0x20, 0x20, 8},   {0x21, 0x21, 4},   {0x22, 0x22, 6},   {0x23, 0x23, 2},   {0x24, 0x27, -1},
        {0x2C, 0x2F, -1},  {0x30, 0x37, 8},   {0x38, 0x3F, 0},   {0x40, 0x47, 8},   {0x48, 0x4F, 0},
        {0x50, 0x57, 8},   {0x58, 0x5F, 0},   {0x60, 0x67, 12},  {0x68, 0x6F, 4},   {0x78, 0x7F, 0},
        {0x85, 0x8F, 0},   {0x92, 0x97, -1},  {0x9B, 0x9F, -1},  {0xA0, 0xA0, 2},
    };
    for (const auto &e : kTable)
        if (op >= e.first && op <= e.last)
            return e.length;
    return 0;
}

// The rectangle of a bit map or pixel map.
struct PictRect {
    int top, left, bottom, right;
};

PictRect ReadRect(PixReader *r)
{
    PictRect rc;
    rc.top = (int16_t)PixReadU16BE(r);
    rc.left = (int16_t)PixReadU16BE(r);
    rc.bottom = (int16_t)PixReadU16BE(r);
    rc.right = (int16_t)PixReadU16BE(r);
    return rc;
}

// What a bit map or pixel map header says about its rows.
struct PictMap {
    int rowBytes;    // stored row bytes, flag bit cleared
    int isPixMap;    // 1 for a pixel map, 0 for an old bit map
    PictRect bounds; // bounds rectangle
    int pixelSize;   // bits per pixel (1 for bit maps)
    int cmpCount;    // colour components of direct pixels
};

// The pixel map fields after row bytes and bounds.
void ReadPixMapFields(PixReader *r, PictMap *m)
{
    PixReaderSkip(r, 2 + 2 + 4 + 4 + 4 + 2);  // version, pack type, pack size, resolutions, pixel type
    m->pixelSize = PixReadU16BE(r);
    m->cmpCount = PixReadU16BE(r);
    PixReaderSkip(r, 2 + 4 + 4 + 4);  // component size, plane bytes, table handle, reserved
}

// Reads a colour table into table (B, G, R, 0); *entries becomes the highest index + 1.
// 0 when it cannot be read or names an index of 256 or more.
int ReadColourTable(PixReader *r, RGBQUAD *table, int *entries)
{
    PixReaderSkip(r, 4);  // seed
    int flags = PixReadU16BE(r);
    int count = PixReadU16BE(r) + 1;
    *entries = 0;
    for (int i = 0; i < count; i++) {
        int value = PixReadU16BE(r);
        int red = PixReadU16BE(r) >> 8, green = PixReadU16BE(r) >> 8, blue = PixReadU16BE(r) >> 8;
        int index = (flags & 0x8000) ? i : value;
        if (r->failed || index >= 256)
            return 0;
        table[index] = RGBQUAD{(BYTE)blue, (BYTE)green, (BYTE)red, 0};
        if (index + 1 > *entries)
            *entries = index + 1;
    }
    return !r->failed;
}

// Steps over rows of a pattern or picture: unpacked when row bytes is below 8, else
// each row as its byte count and data.
int SkipRows(PixReader *r, int rowBytes, int rows)
{
    for (int y = 0; y < rows && !r->failed; y++) {
        if (rowBytes < 8)
            PixReaderSkip(r, rowBytes);
        else
            PixReaderSkip(r, rowBytes > 250 ? PixReadU16BE(r) : PixReadU8(r));
    }
    return !r->failed;
}

// PackBits data of one row into out (len bytes; what lies beyond is dropped); unit is
// 1 or 2 bytes.
void UnpackBits(const uint8_t *p, int32_t n, int unit, uint8_t *out, int32_t len)
{
    PixReader r;
    PixReaderInit(&r, p, n);
    int32_t at = 0;
    while (PixReaderLeft(&r) > 0) {
        int flag = PixReadU8(&r);
        if (flag < 0x80) {
            const uint8_t *lit = PixReaderTake(&r, (flag + 1) * unit);
            if (!lit)
                return;
            for (int i = 0; i < (flag + 1) * unit; i++, at++)
                if (at < len)
                    out[at] = lit[i];
        } else if (flag > 0x80) {
            const uint8_t *v = PixReaderTake(&r, unit);
            if (!v)
                return;
            for (int i = 0; i < 257 - flag; i++)
                for (int k = 0; k < unit; k++, at++)
                    if (at < len)
                        out[at] = v[k];
        }
    }
}

// The decoded row in row (rowLen bytes) into memory row dst of the image.
void StoreRow(const PictMap *m, int packed, const uint8_t *row, int32_t width, int entries, uint8_t *dst)
{
    int size = m->pixelSize;
    if (size <= 8) {
        int perByte = 8 / size, mask = (1 << size) - 1;
        for (int32_t x = 0; x < width; x++) {
            int v = (row[x / perByte] >> (8 - size * (x % perByte + 1))) & mask;
            dst[x] = (uint8_t)(v < entries ? v : 0);
        }
    } else if (size == 16) {
        for (int32_t x = 0; x < width; x++) {
            int v = (row[2 * x] << 8) | row[2 * x + 1];
            uint8_t *p = dst + 4 * x;
            p[0] = (uint8_t)((v & 31) * 8);
            p[1] = (uint8_t)(((v >> 5) & 31) * 8);
            p[2] = (uint8_t)(((v >> 10) & 31) * 8);
            p[3] = 0;
        }
    } else if (packed) {  // component planes: (alpha,) red, green, blue
        int first = m->cmpCount == 4 ? 1 : 0;
        for (int32_t x = 0; x < width; x++) {
            uint8_t *p = dst + 4 * x;
            p[0] = row[(first + 2) * width + x];
            p[1] = row[(first + 1) * width + x];
            p[2] = row[first * width + x];
            p[3] = 0;
        }
    } else {  // unpacked direct pixels: pad or alpha, red, green, blue
        for (int32_t x = 0; x < width; x++) {
            uint8_t *p = dst + 4 * x;
            p[0] = row[4 * x + 3];
            p[1] = row[4 * x + 2];
            p[2] = row[4 * x + 1];
            p[3] = 0;
        }
    }
}

// Walk state of one load.
struct PictParse {
    PixReader r;        // the whole file
    int version;        // 1 or 2
    char *comment;      // text of the last long comment (RasMalloc), or null
    BMIF *image;        // the picture once decoded
    int outOfMemory;    // an allocation failed
};

// Reads the image of a bit map opcode (op) after the opcode. 1 with p->image set; 0 when
// the map cannot be read or the picture not made.
int ReadImage(PictParse *p, int op)
{
    PixReader *r = &p->r;
    PictMap m = {};
    RGBQUAD table[256];
    memset(table, 0, sizeof(table));
    int entries = 0;
    if (op == 0x9A) {
        PixReaderSkip(r, 4);  // base address
        PixReadU16BE(r);      // row bytes: the default below applies
        m.isPixMap = 1;
        m.bounds = ReadRect(r);
        ReadPixMapFields(r, &m);
    } else {
        int rowBytes = PixReadU16BE(r);
        m.isPixMap = (rowBytes & 0x8000) != 0;
        m.rowBytes = rowBytes & 0x7FFF;
        m.bounds = ReadRect(r);
        if (m.isPixMap) {
            ReadPixMapFields(r, &m);
            if (!ReadColourTable(r, table, &entries))
                return 0;
        } else {
            // old bit map: clear bits white, set bits black
            m.pixelSize = 1;
            table[0] = RGBQUAD{255, 255, 255, 0};
            table[1] = RGBQUAD{0, 0, 0, 0};
            entries = 2;
        }
    }
    PixReaderSkip(r, 18);  // source and destination rectangles, transfer mode
    if (op == 0x91 || op == 0x99) {
        int size = PixReadU16BE(r);  // mask region, counting its own size word
        if (size > 2)
            PixReaderSkip(r, size - 2);
    }
    int64_t width = (int64_t)m.bounds.right - m.bounds.left;
    int64_t height = (int64_t)m.bounds.bottom - m.bounds.top;
    int size = m.pixelSize;
    if (r->failed || width <= 0 || height <= 0 ||
        !(size == 1 || size == 2 || size == 4 || size == 8 || size == 16 || size == 32))
        return 0;
    if (size == 32 && m.cmpCount != 3 && m.cmpCount != 4)
        return 0;
    if (m.rowBytes == 0)
        m.rowBytes = (int)(size <= 8 ? width : width * (size / 8));  // (16-bit bounds: no overflow)
    int64_t needed = size <= 8 ? (width * size + 7) / 8 : size == 16 ? width * 2 : width * 4;
    int32_t rowLen = (int32_t)(m.rowBytes > needed ? m.rowBytes : needed);

    BMIF *image = size <= 8 ? RasCreateSameParamBMIF(table, entries, (int)width, (int)height, 8)
                            : RasCreateClearBMIFStruct(1, 32, (int)width, (int)height);
    uint8_t *row = (uint8_t *)RasMalloc(rowLen);
    if (!image || !row) {
        RasFree(image);
        RasFree(row);
        p->outOfMemory = 1;
        return 0;
    }
    int32_t stride = RasStride((int32_t)width, image->biBitCount);
    uint8_t *bits = RasBmifBits(image);
    memset(bits, 0, (size_t)stride * (size_t)height);
    int packed = m.rowBytes >= 8 && op != 0x90 && op != 0x91;
    for (int64_t y = 0; y < height; y++) {
        memset(row, 0, (size_t)rowLen);
        if (packed) {
            int32_t n = m.rowBytes > 250 ? PixReadU16BE(r) : PixReadU8(r);
            const uint8_t *data = PixReaderTake(r, n);
            if (!data)
                break;
            UnpackBits(data, n, size == 16 ? 2 : 1, row, rowLen);
        } else {
            const uint8_t *data = PixReaderTake(r, m.rowBytes);
            if (!data)
                break;
            memcpy(row, data, (size_t)(m.rowBytes < rowLen ? m.rowBytes : rowLen));
        }
        StoreRow(&m, packed, row, (int32_t)width, entries, bits + (height - 1 - y) * stride);
    }
    RasFree(row);
    p->image = image;
    return 1;
}

// Steps over a colour pattern (opcodes 0x12 to 0x14). 0 for an unknown pattern type.
int SkipPattern(PixReader *r)
{
    int type = PixReadU16BE(r);
    PixReaderSkip(r, 8);  // old pattern
    if (type == 2) {
        PixReaderSkip(r, 5);
        return !r->failed;
    }
    if (type != 1)
        return 0;
    PictMap m = {};
    m.rowBytes = PixReadU16BE(r) & 0x7FFF;
    m.bounds = ReadRect(r);
    ReadPixMapFields(r, &m);
    RGBQUAD table[256];
    int entries;
    if (!ReadColourTable(r, table, &entries))
        return 0;
    return SkipRows(r, m.rowBytes, m.bounds.bottom - m.bounds.top);
}

// Handles one opcode that is not the end. 0 on a failed read or bad data.
int HandleOpcode(PictParse *p, int op)
{
    PixReader *r = &p->r;
    if (op == 0x01) {
        int size = PixReadU16BE(r);
        if (size == 10)
            ReadRect(r);
        else if (size > 2)
            PixReaderSkip(r, size - 2);
    } else if (op >= 0x12 && op <= 0x14) {
        if (!SkipPattern(r))
            return 0;
    } else if (op >= 0x28 && op <= 0x2B) {
        PixReaderSkip(r, op == 0x28 ? 4 : op == 0x2B ? 2 : 1);
        PixReaderSkip(r, PixReadU8(r));
    } else if ((op >= 0x70 && op <= 0x77) || (op >= 0x80 && op <= 0x84)) {
        int size = PixReadU16BE(r);
        if (size >= 3)
            PixReaderSkip(r, size - 2);
    } else if (op == 0x90 || op == 0x91 || op == 0x98 || op == 0x99 || op == 0x9A) {
        return ReadImage(p, op);
    } else if (op == 0xA1) {
        PixReadU16BE(r);  // kind
        int size = PixReadU16BE(r);
        const uint8_t *text = size ? PixReaderTake(r, size) : nullptr;
        if (text) {
            char *copy = (char *)RasMalloc(size + 1);
            if (!copy) {
                p->outOfMemory = 1;
                return 0;
            }
            memcpy(copy, text, (size_t)size);
            copy[size] = 0;
            RasFree(p->comment);
            p->comment = copy;
        }
    } else if (op == 0x0C00) {
        PixReaderSkip(r, 24);
    } else if (op <= 0xA1) {
        int length = OpcodeDataLength(op);
        PixReaderSkip(r, length >= 0 ? length : PixReadU16BE(r));
    } else if (op <= 0xAF) {
        PixReaderSkip(r, PixReadU16BE(r));
    } else if (op <= 0xCF) {
    } else if (op <= 0xFE) {
        PixReaderSkip(r, PixReadU32BE(r));
    } else if (op <= 0x7FFF) {
        // Reserved: twice the high byte, whatever the low byte (a low byte of 0x80 or
        // more must not add a byte).
        PixReaderSkip(r, ((op >> 8) & 0xFF) * 2);
    } else if (op <= 0x80FF) {
    } else {
        PixReaderSkip(r, PixReadU32BE(r));
    }
    return !r->failed;
}

// Reads the file header and version; 1 with r after the version and *version set.
int ReadVersion(PixReader *r, int *version)
{
    PixReaderSkip(r, kFileHeader + 2);
    ReadRect(r);  // picture frame
    int b = PixReadU8(r);
    while (b == 0 && !r->failed)
        b = PixReadU8(r);
    if (r->failed || b != 0x11)
        return 0;
    b = PixReadU8(r);
    if (b == 0x01) {
        *version = 1;
        return !r->failed;
    }
    if (b == 0x02 && PixReadU8(r) == 0xFF && !r->failed) {
        *version = 2;
        return 1;
    }
    return 0;
}

// Walks the opcodes up to the first image. 1 with p->image set.
int Walk(PictParse *p)
{
    PixReader *r = &p->r;
    if (!ReadVersion(r, &p->version))
        return 0;
    for (;;) {
        int op;
        if (p->version == 2) {
            if (r->pos & 1)
                PixReaderSkip(r, 1);
            op = PixReadU16BE(r);
        } else {
            op = PixReadU8(r);
        }
        if (r->failed || op == 0xFF)
            return 0;
        if (!HandleOpcode(p, op))
            return 0;
        if (p->image)
            return 1;
    }
}

}  // namespace

extern "C" {

void WINAPI LibVerPCT(char *version) { strcpy(version, "1.00.00"); }
void WINAPI LibCopyrightPCT(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextPCT(char *japanese, char *english)
{
    strcpy(japanese, "Macintosh PCT (Pict)");
    strcpy(english, "Macintosh PCT (Pict)");
}
DWORD WINAPI LibBitPerPixelPCT(void) { return 0x800080; }
RasLibraryFlags WINAPI LibTypePCT(void) { return RAS_LIB_FILEDESCRIPTION | RAS_LIB_CHECKLAST; }

int WINAPI ChkPCT(const char *path)
{
    int32_t size = GetRasFileSize(path);
    if (size <= kFileHeader + 10)
        return 0;
    if (size > kCheckPrefix)
        size = kCheckPrefix;
    uint8_t *buf = (uint8_t *)RasMalloc(size);
    if (!buf)
        return 0;
    int ok = 0;
    if (LoadRasFile(path, buf, size)) {
        PixReader r;
        PixReaderInit(&r, buf, size);
        int version;
        ok = ReadVersion(&r, &version);
    }
    RasFree(buf);
    return ok;
}

int WINAPI LoadPCT(const char *path, RasFileData *data)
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
    PictParse p;
    memset(&p, 0, sizeof(p));
    PixReaderInit(&p.r, buf, size);
    int ok = Walk(&p);
    RasFree(buf);
    if (!ok || !FmtSetSingleFrame(data, p.image, 0, 0, p.image->biWidth, p.image->biHeight)) {
        RasSetErrorAndWarningCode(ok || p.outOfMemory ? RasErrNoMemory : RasErrReadFailed);
        RasFree(p.image);
        RasFree(p.comment);
        return 0;
    }
    data->description = p.comment;
    return 1;
}

}  // extern "C"
