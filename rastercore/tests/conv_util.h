// Small picture helpers for the conversion tests.
#ifndef PIX_CONV_UTIL_H
#define PIX_CONV_UTIL_H

#include <string>
#include <vector>

#include "pixhub.h"

// Colour as 0x00RRGGBB.
inline DWORD Rgb(int r, int g, int b) { return ((DWORD)r << 16) | ((DWORD)g << 8) | (DWORD)b; }

// A new picture (bits 1..32) of w x h with a palette of the given colours (palette
// depths), pixels zeroed. Caller frees with RasFree.
BMIF *MakePic(int bits, int w, int h, const std::vector<DWORD> &palette = {});
// Pixel byte address of (x, y), y counted from the top image row (byte depths only).
BYTE *PixAt(BMIF *b, int x, int y);
// Sets pixel (x, y from the top) of a 24- or 32-bit picture.
void SetRgb(BMIF *b, int x, int y, DWORD rgb);
// Sets the 32-bit value (B, G, R, fourth byte) of pixel (x, y) of a 32-bit picture.
void Set32(BMIF *b, int x, int y, DWORD value);
DWORD Get32(BMIF *b, int x, int y);
// Sets / gets the palette index of pixel (x, y) of a 1-, 4- or 8-bit picture.
void SetIndex(BMIF *b, int x, int y, int v);
int GetIndex(const BMIF *b, int x, int y);
// Colour of pixel (x, y) of a picture of any depth, read independently of the
// conversions (palette entry, 16-bit expansion, bytes B, G, R).
DWORD ColourAt(const BMIF *b, int x, int y);
// Palette entry i as 0x00RRGGBB.
DWORD PalAt(const BMIF *b, int i);

// Writes the picture as a BMP file; true on success.
bool WriteBmp(const std::string &path, const BMIF *b);
// Writes the picture's colours as a binary PPM (top row first).
bool WritePpm(const std::string &path, const BMIF *b);

// A frame record with n zeroed frames on a w x h canvas; free with RasFileFreeData.
void MakeRecord(RasFileData *rec, int n, int w, int h);

// Takes every byte the allocator will give, in decreasing block sizes; Release gives
// back all of it. While it holds, every RasMalloc fails.
struct MemoryHog {
    static const int kMax = 300000;
    void *blocks[kMax];
    int count = 0;
    void Fill()
    {
        for (int size = 1 << 28; size >= 16; size /= 2)
            while (count < kMax) {
                void *p = RasMalloc(size);
                if (!p)
                    break;
                blocks[count++] = p;
            }
    }
    void Release()
    {
        while (count)
            RasFree(blocks[--count]);
    }
};

#endif
