// Segment walk of a JPEG file with the bounded reader.
#include "jpg_markers.h"

#include <string.h>

#include "pixreader.h"
#include "pixsize.h"

const char *const kJpgTextPrefix[JpgTextCount] = {"Author: ", "Title: ", "Copyright: ",
                                                  "Software: "};

namespace {

// Largest picture side the frame header can state; pictures above 2^26 pixels of data
// per side product are refused by the size check below anyway.
const int32_t kMaxSide = 65535;

void TakeComment(const uint8_t *p, int32_t n, JpgMarkers *out)
{
    const uint8_t *nul = (const uint8_t *)memchr(p, 0, (size_t)n);
    if (nul)
        n = (int32_t)(nul - p);
    for (int t = 0; t < JpgTextCount; ++t) {
        int32_t plen = (int32_t)strlen(kJpgTextPrefix[t]);
        if (n >= plen && memcmp(p, kJpgTextPrefix[t], (size_t)plen) == 0) {
            if (!out->texts[t].bytes) {
                out->texts[t].bytes = p + plen;
                out->texts[t].length = n - plen;
            }
            return;
        }
    }
    if (out->plainCount < JPG_MAX_PLAIN_COMMENTS) {
        out->plain[out->plainCount].bytes = p;
        out->plain[out->plainCount].length = n;
        out->plainCount++;
    }
}

int TakeFrameHeader(int marker, PixReader *seg, JpgMarkers *out)
{
    if (out->components)
        return 0;  // a second frame header: not a single-picture file
    int precision = PixReadU8(seg);
    int32_t height = PixReadU16BE(seg);
    int32_t width = PixReadU16BE(seg);
    int32_t comps = PixReadU8(seg);
    if (seg->failed || precision != 8 || width <= 0 || height <= 0 || width > kMaxSide ||
        height > kMaxSide)
        return 0;  // height 0 (set later by a DNL marker) and 12-bit data are not handled
    if (comps != 1 && comps != 3 && comps != 4)
        return 0;
    if (PixReaderLeft(seg) != 3 * comps)
        return 0;
    for (int i = 0; i < comps; ++i) {
        PixReadU8(seg);
        int sampling = PixReadU8(seg);
        PixReadU8(seg);
        int h = sampling >> 4, v = sampling & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4)
            return 0;
    }
    // The decoded picture must fit a 24-bit record.
    if (PixImageBytes(width, height, 24) < 0 || PixSizeMulAdd(PixImageBytes(width, height, 24), 1, 2048) < 0)
        return 0;
    out->width = width;
    out->height = height;
    out->components = comps;
    out->progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
    return 1;
}

// Steps over entropy-coded data: stops at the first marker other than a stuffed 0xFF 0x00
// or a restart marker, leaving the position on its 0xFF. 0 when the data runs out.
int SkipEntropyData(PixReader *r)
{
    const uint8_t *p = r->data + r->pos;
    const uint8_t *end = r->data + r->size;
    for (;;) {
        const uint8_t *ff = (const uint8_t *)memchr(p, 0xFF, (size_t)(end - p));
        if (!ff)
            return 0;
        const uint8_t *q = ff + 1;
        while (q < end && *q == 0xFF)
            ++q;  // fill bytes
        if (q >= end)
            return 0;
        if (*q == 0x00 || (*q >= 0xD0 && *q <= 0xD7)) {
            p = q + 1;
            continue;
        }
        r->pos = (int32_t)(q - 1 - r->data);
        return 1;
    }
}

}  // namespace

int JpgParseMarkers(const uint8_t *data, int32_t size, JpgMarkers *out)
{
    memset(out, 0, sizeof *out);
    PixReader r;
    PixReaderInit(&r, data, size);
    if (PixReadU8(&r) != 0xFF || PixReadU8(&r) != 0xD8)
        return 0;
    int scans = 0;
    for (;;) {
        if (PixReadU8(&r) != 0xFF)
            return 0;  // garbage where a marker belongs
        int marker = PixReadU8(&r);
        while (marker == 0xFF && !r.failed)
            marker = PixReadU8(&r);
        if (r.failed)
            return 0;  // the file ends before EOI
        if (marker == 0xD9)
            return scans > 0;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // markers without a length
        if (marker == 0xD8 || marker == 0x00)
            return 0;
        int32_t length = PixReadU16BE(&r);
        if (r.failed || length < 2 || length - 2 > PixReaderLeft(&r))
            return 0;
        PixReader seg;
        PixReaderInit(&seg, r.data + r.pos, length - 2);
        r.pos += length - 2;
        const uint8_t *p = seg.data;
        int32_t n = seg.size;
        if (marker == 0xE0 && n >= 14 && memcmp(p, "JFIF\0", 5) == 0 && !out->xDensity) {
            out->densityUnit = p[7];
            out->xDensity = (p[8] << 8) | p[9];
            out->yDensity = (p[10] << 8) | p[11];
        } else if (marker == 0xE1 && n >= 6 && memcmp(p, "Exif\0\0", 6) == 0 && !out->exif) {
            out->exif = p;
            out->exifLength = n;
        } else if (marker == 0xFE) {
            if (n > 0)
                TakeComment(p, n, out);
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                   marker != 0xCC) {
            if (!TakeFrameHeader(marker, &seg, out))
                return 0;
        } else if (marker == 0xDA) {
            int comps = PixReadU8(&seg);
            if (!out->components || comps < 1 || comps > 4 || seg.size != 4 + 2 * comps)
                return 0;
            ++scans;
            if (!SkipEntropyData(&r))
                return 0;  // truncated inside the scan
        }
    }
}
