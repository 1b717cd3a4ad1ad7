// Small pictures for the conversion tests, their colours as the raster core reads them,
// and dumps that scripts beside the tests check with independent tools.
#ifndef PIX_PICTURE_UTIL_H
#define PIX_PICTURE_UTIL_H

#include <string>
#include <vector>

#include "pixhub.h"

struct Rgb {
    BYTE r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb &o) const { return !(*this == o); }
};

// A depth x width x height picture with pseudo-random pixels (seeded); palette depths get
// a table of `entries` distinct colours (0 = the depth's full table).
BMIF *MakePicture(int depth, int width, int height, unsigned seed, int entries = 0);
// Raw pixel value at image position (x, y), y = 0 the top row.
DWORD GetPixel(const BMIF *b, int x, int y);
void SetPixel(BMIF *b, int x, int y, DWORD v);
// Colour at (x, y): palette colour, 16-bit channels widened as 8c + 7, or B, G, R bytes.
Rgb ColourAt(const BMIF *b, int x, int y);
// Alpha value at image position (x, y) of a plane belonging to a width x height picture.
inline BYTE PlaneAt(const BYTE *plane, int width, int height, int x, int y)
{
    return plane[(size_t)(height - 1 - y) * width + x];
}
// A plane with pseudo-random values.
std::vector<BYTE> MakePlane(int width, int height, unsigned seed);

// Files in the test program's scratch folder: the picture's colours as a binary PPM, a
// plane as a binary PGM (top row first).
void WritePpm(const std::string &rel, const BMIF *b);
void WritePgm(const std::string &rel, const BYTE *plane, int width, int height);
// Adds a line to <folder>/checks.txt, the list of checks a script runs with outside tools.
void AddCheck(const std::string &folder, const std::string &line);
// Empties <folder>/checks.txt.
void ResetChecks(const std::string &folder);

#endif
