// fmtBMP: Windows and OS/2 bitmap files, and the bitmap-in-memory decoder the EXE
// plug-in links for bitmap resources.
#include <string.h>

#include "fmtbmp.h"
#include "fmtcopyright.h"
#include "fmtentry.h"
#include "fmtframe.h"
#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"

namespace {

const int kFileHeader = 14;   // "BM", bfSize, two reserved words, bfOffBits
const int kInfoHeader = 40;   // BITMAPINFOHEADER
const int kCoreHeader = 12;   // OS/2 BITMAPCOREHEADER

enum { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

// The trailer keys, in the order they are written and looked for.
const char *const kTextKeys[5] = {"Author:", "Title:", "Copyright:", "Software:", "Comment:"};

char **TextField(RasFileData *data, int i)
{
    char **fields[5] = {&data->author, &data->title, &data->copyright, &data->software,
                        &data->description};
    return fields[i];
}

int ValidDepth(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Palette length as every BMIF size computation counts it.
int PaletteLength(uint32_t used, uint32_t important, int bits)
{
    int64_t n = used ? used : important ? important : (bits <= 8 ? (1 << bits) : 0);
    return (n < 0 || n > 256) ? 0 : (int)n;
}

// Dots per 100 inches from pixels per metre, and back.
// A resolution that does not fit a 32-bit value is no resolution: 0, "not known".
int32_t RoundedOrUnknown(double v)
{
    v = v < 0 ? v - 0.5 : v + 0.5;
    return (v > 2147483647.0 || v < -2147483648.0) ? 0 : (int32_t)v;
}
int32_t DotsFromPpm(int32_t ppm)
{
    return RoundedOrUnknown(ppm * 2.54);
}
int32_t PpmFromDots(int32_t dots)
{
    return RoundedOrUnknown(dots * 0.39370078740157477);
}

// A new NUL-terminated copy of n bytes (RasMalloc, caller frees); null when out of memory.
char *CopyText(const uint8_t *p, int32_t n)
{
    char *s = (char *)RasMalloc(n + 1);
    if (!s)
        return nullptr;
    memcpy(s, p, (size_t)n);
    s[n] = 0;
    return s;
}

// Texts of the trailer format found over [p, p + n), into the record (a text found
// again replaces the one there).
void BmpReadTextTrailer(RasFileData *data, const uint8_t *p, int32_t n)
{
    PixReader r;
    PixReaderInit(&r, p, n);
    for (int i = 0; i < 5; i++) {
        int32_t klen = (int32_t)strlen(kTextKeys[i]);
        if (PixReaderLeft(&r) <= klen + 1 || memcmp(r.data + r.pos, kTextKeys[i], (size_t)klen) != 0)
            continue;
        PixReaderSkip(&r, klen + 1);
        const uint8_t *start = r.data + r.pos;
        const uint8_t *nul = (const uint8_t *)memchr(start, 0, (size_t)PixReaderLeft(&r));
        int32_t len = nul ? (int32_t)(nul - start) : PixReaderLeft(&r);
        char **field = TextField(data, i);
        RasFree(*field);
        *field = CopyText(start, len);
        PixReaderSkip(&r, len);
        if (PixReaderLeft(&r) > 0)
            PixReaderSkip(&r, 1);
    }
}

// Trailer bytes for the record's texts (RasMalloc, caller frees) and their count, a
// multiple of 4; 0 and null when no text is present. -1 when out of memory.
int32_t BmpMakeTextTrailer(RasFileData *data, uint8_t **out)
{
    *out = nullptr;
    int64_t total = 0;
    for (int i = 0; i < 5; i++) {
        const char *t = *TextField(data, i);
        if (t && t[0])
            total += (int64_t)strlen(kTextKeys[i]) + (int64_t)strlen(t) + 2;
    }
    total = (total + 3) & ~(int64_t)3;
    if (total == 0)
        return 0;
    int32_t size = PixSizeFit(total);
    uint8_t *buf = size > 0 ? (uint8_t *)RasMalloc(size) : nullptr;
    if (!buf) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return -1;
    }
    memset(buf, 0, (size_t)size);
    uint8_t *p = buf;
    for (int i = 0; i < 5; i++) {
        const char *t = *TextField(data, i);
        if (!t || !t[0])
            continue;
        size_t klen = strlen(kTextKeys[i]) + 1, tlen = strlen(t) + 1;
        memcpy(p, kTextKeys[i], klen);
        p += klen;
        memcpy(p, t, tlen);
        p += tlen;
    }
    *out = buf;
    return size;
}

void PutPixel4(uint8_t *rows, int64_t pos, int nibble)
{
    uint8_t *b = rows + pos / 2;
    if ((pos & 1) == 0)
        *b = (uint8_t)(nibble << 4);
    else
        *b = (uint8_t)(*b | (nibble & 0x0F));
}

// Unpacks RLE8 (bits 8) or RLE4 (bits 4) data into zeroed rows of stride x height bytes.
// 1 when the position reached the end of the picture, 0 when the data ran out first.
int BmpUnpackRle(const uint8_t *packed, int32_t packedSize, int bits, int32_t stride, int32_t height,
                 uint8_t *rows)
{
    const int64_t rowLen = bits == 8 ? stride : 2 * (int64_t)stride;
    const int64_t total = rowLen * height;
    PixReader r;
    PixReaderInit(&r, packed, packedSize);
    int64_t pos = 0;
    while (pos < total) {
        int count = PixReadU8(&r);
        int value = PixReadU8(&r);
        if (r.failed)
            return 0;
        if (count > 0) {
            for (int i = 0; i < count && pos < total; i++, pos++) {
                if (bits == 8)
                    rows[pos] = (uint8_t)value;
                else
                    PutPixel4(rows, pos, (i & 1) ? value & 0x0F : value >> 4);
            }
            continue;
        }
        if (value == 0) {  // end of line
            if (pos % rowLen != 0)
                pos = (pos / rowLen + 1) * rowLen;
        } else if (value == 1) {  // end of picture
            pos = total;
        } else if (value == 2) {  // delta
            int dx = PixReadU8(&r);
            int dy = PixReadU8(&r);
            if (r.failed)
                return 0;
            pos += dx + dy * rowLen;
        } else {  // literal run of value pixels, padded to 16 bits
            int32_t bytes = bits == 8 ? value + (value & 1) : 2 * ((value + 3) / 4);
            const uint8_t *lit = PixReaderTake(&r, bytes);
            if (!lit)
                return 0;
            for (int i = 0; i < value && pos < total; i++, pos++) {
                if (bits == 8)
                    rows[pos] = lit[i];
                else
                    PutPixel4(rows, pos, (i & 1) ? lit[i / 2] & 0x0F : lit[i / 2] >> 4);
            }
        }
    }
    return 1;
}

// Indices past the colour table would look colours up in the pixel rows: they become 0.
void ClampIndices(BMIF *image, int colours)
{
    int bits = image->biBitCount;
    if (bits > 8 || colours >= (1 << bits))
        return;
    int32_t stride = RasStride(image->biWidth, bits);
    uint8_t *rows = (uint8_t *)image + kInfoHeader + 4 * colours;
    int perByte = 8 / bits, mask = (1 << bits) - 1;
    for (int32_t y = 0; y < image->biHeight; y++) {
        uint8_t *row = rows + (int64_t)y * stride;
        for (int32_t x = 0; x < image->biWidth; x++) {
            int shift = 8 - bits * (x % perByte + 1);
            uint8_t *b = row + x / perByte;
            if (((*b >> shift) & mask) >= colours)
                *b = (uint8_t)(*b & ~(mask << shift));
        }
    }
}

// Header, table and rows of an OS/2 core bitmap as a new 40-byte-header image (RasMalloc).
BMIF *ConvertCoreHeader(const uint8_t *block, int32_t size, int *error)
{
    PixReader r;
    PixReaderInit(&r, block, size);
    PixReaderSkip(&r, 4);
    int32_t width = PixReadU16LE(&r), height = PixReadU16LE(&r);
    int planes = PixReadU16LE(&r), bits = PixReadU16LE(&r);
    if (r.failed || planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return nullptr;
    int n = bits <= 8 ? 1 << bits : 0;
    int32_t rowBytes = PixImageBytes(width, height, bits);
    int32_t total = rowBytes < 0 ? -1 : PixSizeMulAdd(1, rowBytes, kInfoHeader + 4 * n);
    if (total < 0) {
        if (width > 0 && height > 0)
            *error = RasErrNoMemory;
        return nullptr;
    }
    BMIF *image = (BMIF *)RasMalloc(total);
    if (!image) {
        *error = RasErrNoMemory;
        return nullptr;
    }
    memset(image, 0, (size_t)total);
    image->biSize = kInfoHeader;
    image->biWidth = width;
    image->biHeight = height;
    image->biPlanes = 1;
    image->biBitCount = (WORD)bits;
    image->biSizeImage = (DWORD)rowBytes;
    image->biClrUsed = image->biClrImportant = (DWORD)n;
    RGBQUAD *table = RasBmifPalette(image);
    for (int i = 0; i < n; i++) {
        table[i].rgbBlue = PixReadU8(&r);
        table[i].rgbGreen = PixReadU8(&r);
        table[i].rgbRed = PixReadU8(&r);
    }
    int32_t left = r.failed ? 0 : PixReaderLeft(&r);
    memcpy((uint8_t *)image + kInfoHeader + 4 * n, block + r.pos, (size_t)(left < rowBytes ? left : rowBytes));
    return image;
}

}  // namespace

// Decodes an information header with its colour table and rows into one frame of the
// record. With owned set the block (RasMalloc) is the caller's no more: it becomes the
// frame image or is freed. Bytes past size read as 0. 1 on success; on failure nothing
// is left in the record and the error code is set.
static int BmpDecodeBlock(RasFileData *data, uint8_t *block, int32_t size, int owned)
{
    BMIF *image = nullptr;
    int ok = 0;
    int error = RasErrReadFailed;  // what a failure reports unless memory ran out
    PixReader r;
    PixReaderInit(&r, block, size);
    uint32_t headerSize = PixReadU32LE(&r);
    if (headerSize == kCoreHeader) {
        image = ConvertCoreHeader(block, size, &error);
    } else if (headerSize == kInfoHeader) {
        int32_t width = PixReadI32LE(&r), height = PixReadI32LE(&r);
        PixReadU16LE(&r);
        int bits = PixReadU16LE(&r);
        uint32_t compression = PixReadU32LE(&r), sizeImage = PixReadU32LE(&r);
        PixReaderSkip(&r, 8);
        uint32_t used = PixReadU32LE(&r), important = PixReadU32LE(&r);
        int rle = compression == kRle8 || compression == kRle4;
        int topDown = height < 0;
        int64_t absHeight = topDown ? -(int64_t)height : height;
        int colours = PaletteLength(used, important, bits);
        int32_t rowBytes = PixImageBytes(width, absHeight, bits);
        int32_t head = kInfoHeader + 4 * colours;
        int32_t total = rowBytes < 0 ? -1 : PixSizeMulAdd(1, rowBytes, head);
        if (r.failed || !ValidDepth(bits) || used > 256 || important > 256 || width <= 0 || height == 0 ||
            (rle && (topDown || (compression == kRle8 ? bits != 8 : bits != 4)))) {
            goto done;
        }
        if (total < 0) {  // a real header, but a picture too large for one block
            error = RasErrNoMemory;
            goto done;
        }
        int32_t stride = RasStride(width, bits);
        if (owned && !rle && !topDown && size >= total) {
            image = (BMIF *)block;
            block = nullptr;
        } else {
            image = (BMIF *)RasMalloc(total);
            if (!image) {
                error = RasErrNoMemory;
                goto done;
            }
            memset(image, 0, (size_t)total);
            memcpy(image, block, (size_t)(size < head ? size : head));
            const uint8_t *src = block + head;
            int32_t avail = size > head ? size - head : 0;
            uint8_t *dst = (uint8_t *)image + head;
            if (rle) {
                int32_t packed = (int32_t)sizeImage > 0 ? (int32_t)sizeImage : rowBytes;
                if (!BmpUnpackRle(src, packed < avail ? packed : avail, bits, stride, (int32_t)absHeight, dst))
                    goto done;
                image->biCompression = kRgb;
            } else if (topDown) {
                for (int64_t y = 0; y < absHeight; y++) {
                    int64_t from = (absHeight - 1 - y) * stride;
                    int64_t n = avail - from;
                    if (n > stride)
                        n = stride;
                    if (n > 0)
                        memcpy(dst + y * stride, src + from, (size_t)n);
                }
                image->biHeight = (LONG)absHeight;
            } else {
                memcpy(dst, src, (size_t)(avail < rowBytes ? avail : rowBytes));
            }
        }
        image->biSizeImage = (DWORD)rowBytes;
        if (bits > 8 && colours > 0) {
            memmove((uint8_t *)image + kInfoHeader, (uint8_t *)image + head, (size_t)rowBytes);
            image->biClrUsed = image->biClrImportant = 0;
        }
    }
    if (!image)
        goto done;
    ClampIndices(image, RasGetColorCntFromBMIF(image));
    if (!FmtSetSingleFrame(data, image, 0, 0, image->biWidth, image->biHeight)) {
        error = RasErrNoMemory;
        goto done;
    }
    data->resX = DotsFromPpm(image->biXPelsPerMeter);
    data->resY = DotsFromPpm(image->biYPelsPerMeter);
    image = nullptr;
    ok = 1;
done:
    if (!ok)
        RasSetErrorAndWarningCode(error);
    RasFree(image);
    if (owned)
        RasFree(block);
    return ok;
}

extern "C" {

void WINAPI LibVerBMP(char *version) { strcpy(version, "2.07.05"); }
void WINAPI LibCopyrightBMP(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextBMP(char *japanese, char *english)
{
    strcpy(japanese, "Windows BMP (ﾋﾞｯﾄﾏｯﾌﾟ)");
    strcpy(english, "Windows BMP (Bitmap)");
}
DWORD WINAPI LibBitPerPixelBMP(void) { return 0x80808089; }
RasLibraryFlags WINAPI LibTypeBMP(void)
{
    return RAS_LIB_FILEAUTHOR | RAS_LIB_FILETITLE | RAS_LIB_FILECOPYRIGHT | RAS_LIB_FILESOFTWARE |
           RAS_LIB_FILEDESCRIPTION;
}

int WINAPI ChkBMP(const char *path)
{
    char sig[2];
    if (GetRasFileSize(path) <= 2 || !LoadRasFile(path, sig, 2))
        return 0;
    return sig[0] == 'B' && sig[1] == 'M';
}

int WINAPI BmpDecompFromHeader(RasFileData *data, const void *block, int size)
{
    if (!data || !block || size <= 0) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        return 0;
    }
    return BmpDecodeBlock(data, (uint8_t *)block, size, 0);
}

int WINAPI LoadBMP(const char *path, RasFileData *data)
{
    if (!data)
        return 0;
    const RasFileData entry = *data;  // put back on failure: a failed load leaves nothing behind
    uint8_t head[kFileHeader];
    uint8_t *block = nullptr;
    int ok = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    int done = 0;
    int32_t fileSize = GetRasFileSize(path);
    if (fileSize <= 0) {
        RasSetErrorAndWarningCode(RasErrOpenFailed);
        return 0;
    }
    file = OpenRasFile(path, 0);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    fileSize = GetSizeRasFile(file);
    if (fileSize <= kFileHeader + kInfoHeader) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        goto done;
    }
    if (!ReadRasFile(file, head, kFileHeader, &done))
        goto done;
    if (head[0] != 'B' || head[1] != 'M') {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        goto done;
    }
    {
        int32_t size = fileSize - kFileHeader;
        block = (uint8_t *)RasMalloc(size);
        if (!block || !ReadRasFile2(file, block, size, &done, data->progress))
            goto done;
        CloseRasFile(file);
        file = INVALID_HANDLE_VALUE;

        PixReader r;
        PixReaderInit(&r, head, kFileHeader);
        PixReaderSkip(&r, 2);
        int64_t bfSize = PixReadU32LE(&r);
        PixReaderSkip(&r, 4);
        int64_t bfOffBits = PixReadU32LE(&r);
        PixReaderInit(&r, block, size);
        int bitFields565 = 0;
        if (PixReadU32LE(&r) == kInfoHeader) {
            PixReaderSeek(&r, 14);
            int bits = PixReadU16LE(&r);
            uint32_t compression = PixReadU32LE(&r);
            PixReaderSeek(&r, 32);
            uint32_t used = PixReadU32LE(&r);
            uint32_t important = PixReadU32LE(&r);
            if (important > 256) {
                important = 0;
                memset(block + 36, 0, 4);
            }
            if (bfSize > fileSize)
                bfSize = fileSize;
            int colours = PaletteLength(used, important, bits);
            int64_t tableEnd = kFileHeader + kInfoHeader + 4 * colours;
            int32_t gapLen = 0;
            uint8_t *gap = block + (tableEnd - kFileHeader);
            if (bfOffBits > tableEnd && tableEnd < fileSize) {
                // Bytes between the colour table and the rows: bit-field masks, or texts.
                int64_t gapEnd = bfOffBits < fileSize ? bfOffBits : fileSize;
                gapLen = (int32_t)(gapEnd - tableEnd);
                BmpReadTextTrailer(data, gap, gapLen);
                if (gapLen >= 12 && bits == 16 && compression == kBitFields) {
                    memset(block + 16, 0, 4);  // compression becomes plain rows
                    PixReader m;
                    PixReaderInit(&m, gap, gapLen);
                    uint32_t red = PixReadU32LE(&m), green = PixReadU32LE(&m), blue = PixReadU32LE(&m);
                    bitFields565 = red == 0xF800 && green == 0x07E0 && blue == 0x001F;
                }
            }
            // The trailer behind bfSize; its texts win over those of the gap.
            int64_t from = bfSize > kFileHeader ? bfSize : kFileHeader;
            if (from < fileSize)
                BmpReadTextTrailer(data, block + (from - kFileHeader), (int32_t)(fileSize - from));
            if (gapLen > 0) {
                memmove(gap, gap + gapLen, (size_t)(size - (tableEnd - kFileHeader) - gapLen));
                size -= gapLen;
            }
        }
        ok = BmpDecodeBlock(data, block, size, 1);
        block = nullptr;
        if (ok && bitFields565) {
            BMIF *image = data->koma[0].image;
            uint8_t *rows = RasBmifBits(image);
            int32_t stride = RasStride(image->biWidth, 16);
            for (int32_t y = 0; y < image->biHeight; y++) {
                uint16_t *px = (uint16_t *)(rows + (int64_t)y * stride);
                for (int32_t x = 0; x < image->biWidth; x++)
                    px[x] = (uint16_t)(((px[x] >> 1) & 0x7FE0) | (px[x] & 0x001F));
            }
        }
    }
done:
    if (file != INVALID_HANDLE_VALUE)
        CloseRasFile(file);
    RasFree(block);
    if (!ok) {
        for (int i = 0; i < 5; i++) {
            char **field = TextField(data, i);
            if (*field != *TextField((RasFileData *)&entry, i))
                RasFree(*field);
        }
        *data = entry;
    }
    return ok;
}

int WINAPI SaveBMP(const char *path, RasFileData *data)
{
    if (!data || data->komaCount < 1 || !data->koma || !data->koma[0].image) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    // Compact depth: the table rebuilt from the colours in use, the depth lowered when
    // few remain (the record's frame then holds the new picture).
    if ((data->flags & RAS_FILE_COMPACTBPP) && !RasConvColormapForceBMIF(&data->koma[0].image))
        return 0;
    BMIF *image = data->koma[0].image;
    int bits = image->biBitCount;
    int32_t rowBytes = PixImageBytes(image->biWidth, image->biHeight, bits);
    if (!ValidDepth(bits) || rowBytes < 0) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    uint8_t *trailer = nullptr;
    int32_t trailerSize = BmpMakeTextTrailer(data, &trailer);
    if (trailerSize < 0)
        return 0;
    image->biXPelsPerMeter = PpmFromDots(data->resX);
    image->biYPelsPerMeter = PpmFromDots(data->resY);

    // Whatever coding the frame came with, the rows are plain and the size is theirs.
    int colours = RasGetColorCntFromBMIF(image);
    BITMAPINFOHEADER header = *image;
    header.biSize = kInfoHeader;
    header.biCompression = kRgb;
    header.biSizeImage = (DWORD)rowBytes;
    int32_t head = kInfoHeader + 4 * colours;
    uint8_t fileHeader[kFileHeader] = {'B', 'M'};
    uint32_t bfSize = (uint32_t)(kFileHeader + head) + (uint32_t)rowBytes;
    uint32_t bfOffBits = (uint32_t)(kFileHeader + head);
    memcpy(fileHeader + 2, &bfSize, 4);
    memcpy(fileHeader + 10, &bfOffBits, 4);

    int ok = 0, done = 0;
    HANDLE file = OpenRasFile(path, 1);
    if (file != INVALID_HANDLE_VALUE) {
        ok = WriteRasFile(file, fileHeader, kFileHeader, &done) &&
             WriteRasFile(file, &header, kInfoHeader, &done) &&
             WriteRasFile(file, RasBmifPalette(image), 4 * colours, &done) &&
             WriteRasFile(file, RasBmifBits(image), rowBytes, &done) &&
             WriteRasFile(file, trailer, trailerSize, &done);
        CloseRasFile(file);
    }
    RasFree(trailer);
    return ok;
}

}  // extern "C"
