/*
 * Builds repeatable pseudo-random pictures and alpha planes, reads and writes single pixels at
 * each depth, and dumps pictures and planes for outside tools. Callers count y from the top row,
 * while pictures and planes are stored bottom row first; RowOf and PlaneAt translate. MakePicture
 * writes through SetPixel, and ColourAt turns what GetPixel returns into a colour for WritePpm.
 * The generator's state is a local of the caller, so equal arguments give equal pixels.
 */
#include "picture_util.h"

#include <stdio.h>
#include <string.h>

#include "testutil.h"

namespace {

// The low 8 bits of the state are dropped because they repeat after short periods. That leaves 24
// random bits, which is why a 32-bit pixel takes a second draw for its top byte.
unsigned Next(unsigned &s)
{
    s = s * 1103515245u + 12345u;
    return s >> 8;
}

BYTE *RowOf(const BMIF *b, int y)
{
    // In a picture 4 rows high, y = 0 lies 3 strides in. The cast makes the product a size_t, so a
    // large picture does not overflow an int.
    return RasBmifBits(b) + (size_t)(b->biHeight - 1 - y) * RasStride(b->biWidth, b->biBitCount);
}

}  // namespace

BMIF *MakePicture(int depth, int width, int height, unsigned seed, int entries)
{
    BMIF *b;
    if (depth <= 8) {
        int n = entries ? entries : 1 << depth;
        std::vector<RGBQUAD> table(n);
        unsigned s = seed ^ 0x9E3779B9u;
        for (int i = 0; i < n; i++) {
            // Distinct colours: the index is spread over the channels.
            table[i].rgbRed = (BYTE)(i * 37 + 11);
            table[i].rgbGreen = (BYTE)(Next(s) & 0xFF);
            // Blue differs for each index up to 255, so no two entries are equal whatever green
            // turns out to be.
            table[i].rgbBlue = (BYTE)(255 - i);
            table[i].rgbReserved = 0;
        }
        b = RasCreateSameParamBMIF(table.data(), n, width, height, depth);
    } else {
        b = RasCreateClearBMIFStruct(1, depth, width, height);
    }
    if (!b)
        return nullptr;
    int stride = RasStride(width, depth);
    // This also clears the padding at the row ends, which SetPixel does not reach, so whole
    // buffers can be compared.
    memset(RasBmifBits(b), 0, (size_t)stride * height);
    // Indexes stay inside the table: with 10 entries at depth 8 the pixels run from 0 to 9.
    int limit = depth <= 8 ? (entries ? entries : 1 << depth) : 0;
    unsigned s = seed;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            DWORD v = Next(s);
            if (depth <= 8)
                v %= limit;
            else if (depth == 16)
                v &= 0xFFFF;  // bit 15 set at random: readers must ignore it
            else if (depth == 24)
                v &= 0xFFFFFF;
            else
                v = v | (Next(s) << 24);
            SetPixel(b, x, y, v);
        }
    }
    return b;
}

DWORD GetPixel(const BMIF *b, int x, int y)
{
    const BYTE *row = RowOf(b, y);
    switch (b->biBitCount) {
    // The leftmost pixel sits in the highest bit: x = 10 is byte 1, shifted right by 5.
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    case 8: return row[x];
    case 16: return row[2 * x] | (row[2 * x + 1] << 8);
    case 24: return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
    default: return row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16) | ((DWORD)row[4 * x + 3] << 24);
    }
}

// Bits of v beyond the depth are dropped, and at 1 and 4 bits the other pixels in the same byte
// are kept.
void SetPixel(BMIF *b, int x, int y, DWORD v)
{
    BYTE *row = RowOf(b, y);
    switch (b->biBitCount) {
    case 1:
        row[x / 8] = (BYTE)((row[x / 8] & ~(0x80 >> (x % 8))) | ((v & 1) << (7 - x % 8)));
        break;
    case 4:
        if (x % 2)
            row[x / 2] = (BYTE)((row[x / 2] & 0xF0) | (v & 15));
        else
            row[x / 2] = (BYTE)((row[x / 2] & 0x0F) | ((v & 15) << 4));
        break;
    case 8: row[x] = (BYTE)v; break;
    case 16: row[2 * x] = (BYTE)v; row[2 * x + 1] = (BYTE)(v >> 8); break;
    case 24: row[3 * x] = (BYTE)v; row[3 * x + 1] = (BYTE)(v >> 8); row[3 * x + 2] = (BYTE)(v >> 16); break;
    default:
        row[4 * x] = (BYTE)v; row[4 * x + 1] = (BYTE)(v >> 8);
        row[4 * x + 2] = (BYTE)(v >> 16); row[4 * x + 3] = (BYTE)(v >> 24);
        break;
    }
}

Rgb ColourAt(const BMIF *b, int x, int y)
{
    DWORD v = GetPixel(b, x, y);
    if (b->biBitCount <= 8) {
        // The index is not checked against the table, so the picture must hold no index beyond its
        // palette.
        RGBQUAD q = RasBmifPalette(b)[v];
        return Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue};
    }
    if (b->biBitCount == 16) {
        // Zero stays 0, 1 becomes 15 and 31 becomes 255, so both ends of the range are reached.
        // Bit 15 is masked away.
        auto up = [](int c) { return (BYTE)(c ? c * 8 + 7 : 0); };
        return Rgb{up((v >> 10) & 31), up((v >> 5) & 31), up(v & 31)};
    }
    return Rgb{(BYTE)(v >> 16), (BYTE)(v >> 8), (BYTE)v};
}

std::vector<BYTE> MakePlane(int width, int height, unsigned seed)
{
    std::vector<BYTE> p((size_t)width * height);
    unsigned s = seed;
    for (BYTE &v : p)
        v = (BYTE)Next(s);
    return p;
}

void WritePpm(const std::string &rel, const BMIF *b)
{
    char header[64];
    int n = snprintf(header, sizeof header, "P6\n%d %d\n255\n", (int)b->biWidth, (int)b->biHeight);
    std::vector<BYTE> out(header, header + n);
    for (int y = 0; y < b->biHeight; y++) {
        for (int x = 0; x < b->biWidth; x++) {
            Rgb c = ColourAt(b, x, y);
            out.push_back(c.r);
            out.push_back(c.g);
            out.push_back(c.b);
        }
    }
    TestWriteFile(TestWorkPath(rel), out.data(), out.size());
}

void WritePgm(const std::string &rel, const BYTE *plane, int width, int height)
{
    char header[64];
    int n = snprintf(header, sizeof header, "P5\n%d %d\n255\n", width, height);
    std::vector<BYTE> out(header, header + n);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            out.push_back(PlaneAt(plane, width, height, x, y));
    TestWriteFile(TestWorkPath(rel), out.data(), out.size());
}

void ResetChecks(const std::string &folder)
{
    TestWriteFile(TestWorkPath(folder + "/checks.txt"), "", 0);
}

void AddCheck(const std::string &folder, const std::string &line)
{
    // Lines gather at the end of the file, over several runs too, until ResetChecks empties it. If
    // the file cannot be opened the line is dropped without a sign.
    FILE *f = fopen(TestWorkPath(folder + "/checks.txt").c_str(), "ab");
    if (!f)
        return;
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
}
