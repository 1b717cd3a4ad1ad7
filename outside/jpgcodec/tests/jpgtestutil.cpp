/*
 * Moves pictures between binary PNM files, 24-bit BMIF records and RgbPicture, and measures how
 * far two pictures differ. RgbPicture is the common form: ReadPnm and FromBmif fill one, WritePpm
 * and ToBmif consume one, and the two difference functions compare a pair byte by byte. The BMIF
 * converters mirror each other, flipping the row order and swapping red and blue.
 */
#include "jpgtestutil.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "testutil.h"

namespace {

// Next header number of a PNM file, stepping over blanks and comments.
bool PnmNumber(const std::vector<unsigned char> &b, size_t *pos, int *value)
{
    // A comment is skipped up to its newline, which the next pass takes as a blank, so several
    // comment lines in a row are passed over.
    while (*pos < b.size()) {
        if (b[*pos] == '#') {
            while (*pos < b.size() && b[*pos] != '\n')
                ++*pos;
        } else if (b[*pos] == ' ' || b[*pos] == '\t' || b[*pos] == '\r' || b[*pos] == '\n') {
            ++*pos;
        } else {
            break;
        }
    }
    if (*pos >= b.size() || b[*pos] < '0' || b[*pos] > '9')
        return false;
    *value = 0;
    // Stops on the byte after the last digit, without consuming it; ReadPnm relies on that to find
    // the pixels.
    while (*pos < b.size() && b[*pos] >= '0' && b[*pos] <= '9')
        *value = *value * 10 + (b[(*pos)++] - '0');
    return true;
}

}  // namespace

bool ReadPnm(const std::string &path, RgbPicture *out)
{
    std::vector<unsigned char> b = TestReadFile(path);
    if (b.size() < 3 || b[0] != 'P' || (b[1] != '5' && b[1] != '6'))
        return false;
    int channels = b[1] == '6' ? 3 : 1;
    size_t pos = 2;
    int w, h, maxval;
    if (!PnmNumber(b, &pos, &w) || !PnmNumber(b, &pos, &h) || !PnmNumber(b, &pos, &maxval) || maxval != 255)
        return false;
    // Exactly one separator byte follows the depth. Skipping blanks here would eat pixels whose
    // value happens to equal a blank.
    ++pos;
    size_t n = (size_t)w * h * channels;
    // A short file is refused before out is touched, so a failed read leaves the caller's picture
    // as it was.
    if (b.size() < pos + n)
        return false;
    out->width = w;
    out->height = h;
    out->rgb.resize((size_t)w * h * 3);
    // For pixel 2, a colour file supplies bytes 6, 7 and 8 after the header, while a grey file
    // supplies byte 2 three times.
    for (size_t i = 0; i < (size_t)w * h; ++i)
        for (int c = 0; c < 3; ++c)
            out->rgb[i * 3 + c] = b[pos + i * channels + (channels == 3 ? c : 0)];
    return true;
}

bool WritePpm(const std::string &path, const RgbPicture &pic)
{
    char head[64];
    int n = snprintf(head, sizeof head, "P6\n%d %d\n255\n", pic.width, pic.height);
    // Takes n characters, leaving out the terminator: a 3 x 2 picture gets an 11-byte header.
    std::vector<unsigned char> bytes(head, head + n);
    bytes.insert(bytes.end(), pic.rgb.begin(), pic.rgb.end());
    return TestWriteFile(path, bytes.data(), bytes.size());
}

// A null or non-24-bit record yields an empty 0 x 0 picture.
RgbPicture FromBmif(const BMIF *bmif)
{
    RgbPicture p;
    if (!bmif || bmif->biBitCount != 24)
        return p;
    p.width = bmif->biWidth;
    p.height = bmif->biHeight;
    p.rgb.resize((size_t)p.width * p.height * 3);
    int stride = RasStride(p.width, 24);
    const BYTE *bits = RasBmifBits(bmif);
    for (int y = 0; y < p.height; ++y) {
        // BMIF rows are stored bottom first: with height 3, picture row 0 comes from stored row 2.
        const BYTE *row = bits + (size_t)(p.height - 1 - y) * stride;
        for (int x = 0; x < p.width; ++x) {
            unsigned char *d = &p.rgb[((size_t)y * p.width + x) * 3];
            // Stored pixels are in B, G, R order.
            d[0] = row[3 * x + 2];
            d[1] = row[3 * x + 1];
            d[2] = row[3 * x];
        }
    }
    return p;
}

BMIF *ToBmif(const RgbPicture &pic)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, pic.width, pic.height);
    if (!b)
        return nullptr;
    int stride = RasStride(pic.width, 24);
    BYTE *bits = RasBmifBits(b);
    // Clears the padding at the row ends too, which the pixel loop never writes.
    memset(bits, 0, (size_t)stride * pic.height);
    for (int y = 0; y < pic.height; ++y) {
        BYTE *row = bits + (size_t)(pic.height - 1 - y) * stride;
        for (int x = 0; x < pic.width; ++x) {
            const unsigned char *s = &pic.rgb[((size_t)y * pic.width + x) * 3];
            row[3 * x] = s[2];
            row[3 * x + 1] = s[1];
            row[3 * x + 2] = s[0];
        }
    }
    return b;
}

// For channels 10, 20, 30 against 10, 23, 36 the result is 6. Two empty pictures give 0.
int MaxChannelDiff(const RgbPicture &a, const RgbPicture &b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return -1;
    int m = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        int d = abs((int)a.rgb[i] - (int)b.rgb[i]);
        if (d > m)
            m = d;
    }
    return m;
}

// The same example averages (0 + 3 + 6) / 3 = 3. Empty pictures give -1, which also avoids
// dividing by zero.
double MeanChannelDiff(const RgbPicture &a, const RgbPicture &b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.empty() || a.rgb.size() != b.rgb.size())
        return -1;
    double s = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        s += abs((int)a.rgb[i] - (int)b.rgb[i]);
    return s / a.rgb.size();
}
