// Pictures for the JPEG tests: binary PNM files (as djpeg writes them) and BMIF records.
#ifndef JPGTESTUTIL_H
#define JPGTESTUTIL_H

#include <string>
#include <vector>

#include "pixhub.h"

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // top row first, R, G, B per pixel
};

// Reads a binary P5 or P6 file of depth 255 (grey becomes R = G = B); false when unreadable.
bool ReadPnm(const std::string &path, RgbPicture *out);
// Writes a P6 file.
bool WritePpm(const std::string &path, const RgbPicture &pic);
// The pixels of a 24-bit BMIF, top row first.
RgbPicture FromBmif(const BMIF *bmif);
// A new 24-bit BMIF of the picture (caller frees with RasFree).
BMIF *ToBmif(const RgbPicture &pic);
// Largest difference of one channel between two pictures of one size; -1 when sizes differ.
int MaxChannelDiff(const RgbPicture &a, const RgbPicture &b);
// Mean absolute channel difference; -1 when sizes differ.
double MeanChannelDiff(const RgbPicture &a, const RgbPicture &b);

#endif
