// Helpers shared by the pixel conversions of the raster core (not exported).
#ifndef RAS_CONV_H
#define RAS_CONV_H

#include "pixhub.h"
#include "pixsize.h"

// Colours inside the conversions are 32-bit values 0x00RRGGBB: the bytes B, G, R, 0 of
// a palette entry or a key colour read as a little-endian word.
static inline DWORD RasRgb(int r, int g, int b)
{
    return ((DWORD)r << 16) | ((DWORD)g << 8) | (DWORD)b;
}
static inline int RasRedOf(DWORD c) { return (int)((c >> 16) & 0xFF); }
static inline int RasGreenOf(DWORD c) { return (int)((c >> 8) & 0xFF); }
static inline int RasBlueOf(DWORD c) { return (int)(c & 0xFF); }

// 8-bit channel to 5 bits: 0 stays 0, v becomes (v - 1) div 8.
static inline int RasTo5(int v) { return v ? (v - 1) >> 3 : 0; }
// 5-bit channel to 8 bits: 0 stays 0, c becomes 8c + 7.
static inline int RasTo8(int c) { return c ? (c << 3) | 7 : 0; }

// Colour of a 16-bit pixel word (bit 15 ignored).
static inline DWORD RasColourOf16(WORD w)
{
    return RasRgb(RasTo8((w >> 10) & 31), RasTo8((w >> 5) & 31), RasTo8(w & 31));
}
// 16-bit pixel word of a colour (bit 15 written as 0).
static inline WORD RasWordOf(DWORD c)
{
    return (WORD)((RasTo5(RasRedOf(c)) << 10) | (RasTo5(RasGreenOf(c)) << 5) | RasTo5(RasBlueOf(c)));
}
// Colour cell of a colour: R5 * 1024 + G5 * 32 + B5.
static inline int RasCellOf(DWORD c) { return RasWordOf(c); }

// Key colour bytes (B, G, R, fourth byte) as a colour; the fourth byte is not part of it.
static inline DWORD RasKeyColour(const BYTE *key)
{
    return RasRgb(key[2], key[1], key[0]);
}
static inline void RasSetKeyColour(BYTE *key, DWORD c)
{
    key[0] = (BYTE)RasBlueOf(c);
    key[1] = (BYTE)RasGreenOf(c);
    key[2] = (BYTE)RasRedOf(c);
}

// True for the depths the conversions read: 1, 4, 8, 16, 24, 32.
static inline bool RasDepthSupported(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A picture the conversions can read: known depth, positive size that fits.
bool RasPictureUsable(const BMIF *bmif);

// The 256 colours a palette picture's indices stand for. An index at or beyond the
// palette length stands for entry 0 (black when there is no palette at all), so a
// lookup never reads past the table.
void RasPaletteColours(const BMIF *bmif, DWORD colours[256]);

// Palette index of pixel x in a row of a 1-, 4- or 8-bit picture.
static inline int RasIndexAt(const BYTE *row, int x, int bits)
{
    if (bits == 8)
        return row[x];
    if (bits == 4)
        return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}
// Writes index v of pixel x into a row of a 1-, 4- or 8-bit picture (1 bit: set when v
// is nonzero).
static inline void RasPutIndex(BYTE *row, int x, int bits, int v)
{
    if (bits == 8) {
        row[x] = (BYTE)v;
    } else if (bits == 4) {
        BYTE *p = &row[x >> 1];
        *p = (x & 1) ? (BYTE)((*p & 0xF0) | (v & 0x0F)) : (BYTE)((*p & 0x0F) | (v << 4));
    } else {
        BYTE bit = (BYTE)(0x80 >> (x & 7));
        if (v)
            row[x >> 3] |= bit;
        else
            row[x >> 3] &= (BYTE)~bit;
    }
}

// Pixels of each palette index of a 1-, 4- or 8-bit picture; pixels whose index is at or
// beyond the palette length are counted on entry 0.
void RasIndexHistogram(const BMIF *bmif, DWORD hist[256]);

// Colours of one memory row of width pixels (any supported depth) into out;
// palette is RasPaletteColours of the picture (used for depths up to 8).
void RasRowColours(const BYTE *row, int width, int bits, const DWORD *palette, DWORD *out);

// ---- exact colour list ----

// One colour of the exact list: colour (0x00RRGGBB) and its pixel count.
struct RasExactColor {
    DWORD colour; // B, G, R, 0
    DWORD count;  // pixels of this colour
};

// Binary search in a list sorted ascending by red, then green, then blue. Returns 1 and
// the entry's position when found, else 0 and the position where it would go.
int RasExactColorFind(const RasExactColor *list, int count, DWORD colour, int *position);
// Finds or inserts colour; 0 when it is missing and the list already holds capacity.
int RasExactColorAdd(RasExactColor *list, int capacity, int *count, DWORD colour, int *position);
// Every distinct colour of a picture of 4 to 32 bits, with pixel counts; 0 when there
// are more than capacity colours or the picture is 1 bit deep.
int RasCollectExactColors(RasExactColor *list, int capacity, int *count, const BMIF *bmif);

// ---- colour quantiser ----

// One cell of the 32 x 32 x 32 colour grid.
struct RasColorCell {
    DWORD colour; // colour given to the cell (the key colour, for the key's cell)
    DWORD count;  // pixels of the picture in this cell
    int index;    // palette index the cell's pixels take
};
#define RAS_CELLS 32768

// Quantises bmif to wanted colours (wanted - 1 plus the key colour when keyflag is
// nonzero). On success returns 1, fills list (count entries) and hands back the cell
// table (caller frees with RasFree). When the key colour had to move to a free cell, the
// key bytes and the source's key-coloured pixels are rewritten, only once everything
// else has succeeded.
int RasQuantizeWithKey(RasExactColor *list, int wanted, int *count, BMIF *bmif, int keyflag, BYTE *key,
                       RasColorCell **cells, int *ncells);
int RasQuantizeColors(RasExactColor *list, int wanted, int *count, BMIF *bmif, RasColorCell **cells,
                      int *ncells);
// Recolours the old key colour to the new one in place (pixels, or palette entries).
void RasReplaceKeyColor(BMIF *bmif, DWORD newKey, int newCell, DWORD oldKey, int oldCell);
// Palette index of the cell of a colour.
int RasCellIndexOf(const RasColorCell *cells, int r, int g, int b);
// Writes the target pixels of a quantised reduction through the cell table.
void RasConvPixelsQuantized(const BMIF *src, const DWORD *palette, BMIF *dst, int targetBits,
                            const RasColorCell *cells);

// Alpha blend of picture colour p over canvas colour c with alpha a (1..255); the
// fourth byte of the result is 0.
static inline DWORD RasBlend(DWORD p, DWORD c, int a)
{
    DWORD out = 0;
    for (int s = 0; s < 24; s += 8) {
        int pv = (int)((p >> s) & 0xFF);
        int cv = (int)((c >> s) & 0xFF);
        int v = ((255 - a) * cv + a * pv + 127) / 255; // trunc(0.5 + x / 255)
        if (v > 255)
            v = 255;
        out |= (DWORD)v << s;
    }
    return out;
}

// ---- frame canvas walk ----

// Per-frame step of the walk. A step sets *keepClear when disposal 2 must restore the
// rectangle the frame had before the step (rather than the one it has after it).
typedef int (*RasWalkStep)(int width, int height, DWORD *canvas, RasFileKoma *koma, void *arg, bool *keepClear);
// The canvas walk behind RasWalkKomas, with an internal step.
int RasWalkKomasEx(RasFileData *rec, RasWalkStep step, void *arg);
// True when some pixel of a 32-bit picture equals value in all four bytes.
bool RasHasColour32(const BMIF *img, DWORD value);

#endif
