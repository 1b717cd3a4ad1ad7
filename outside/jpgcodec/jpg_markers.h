// The walk over a JPEG file's segments: what the decoder needs from the markers, every
// length checked against the bytes the file holds.
#ifndef JPG_MARKERS_H
#define JPG_MARKERS_H

#include <stdint.h>

// Texts are left inside the file bytes; these point at them (not owned).
struct JpgTextRef {
    const uint8_t *bytes;  // first byte of the text (after any prefix), or null
    int32_t length;        // bytes up to the first NUL or the segment's end
};

enum { JpgTextAuthor, JpgTextTitle, JpgTextCopyright, JpgTextSoftware, JpgTextCount };

// Plain comments are joined into the Description; this many are kept at most.
#define JPG_MAX_PLAIN_COMMENTS 16

struct JpgMarkers {
    int32_t width;             // from the frame header
    int32_t height;
    int32_t components;        // 1, 3 or 4
    int progressive;           // the frame is progressive (SOF2, 6, 10, 14)
    int densityUnit;           // JFIF unit, 0 when no JFIF header
    int32_t xDensity;          // JFIF densities (0 when no JFIF header)
    int32_t yDensity;
    JpgTextRef texts[JpgTextCount];                  // prefixed comments
    JpgTextRef plain[JPG_MAX_PLAIN_COMMENTS];        // comments without a prefix
    int32_t plainCount;
    const uint8_t *exif;       // first Exif APP1 payload, or null
    int32_t exifLength;
};

// Walks from SOI through every segment and entropy-coded scan to EOI. 1 when the file is
// whole and sane (one frame header before the first scan, sizes in range, EOI reached);
// 0 for a damaged, truncated or unsupported file.
int JpgParseMarkers(const uint8_t *data, int32_t size, JpgMarkers *out);

// The COM prefix of each prefixed text ("Author: ", ...).
extern const char *const kJpgTextPrefix[JpgTextCount];

#endif
