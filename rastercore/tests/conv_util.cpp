/*
 * Builds small test pictures, edits and reads their pixels, and saves them as BMP or PPM files.
 * Rows are stored bottom-up, so the pixel accessors flip y and callers count from the top row.
 * ColourAt reduces a pixel of any depth to one 0x00RRGGBB value, by way of the palette, by
 * widening 5-bit channels or from the raw bytes, and WritePpm relies on it. The accessors check no
 * bounds, so coordinates must lie inside the picture.
 */
#include "conv_util.h"

#include <cstring>

#include "testutil.h"

static int Stride(const BMIF *b) { return RasStride(b->biWidth, b->biBitCount); }

BMIF *MakePic(int bits, int w, int h, const std::vector<DWORD> &palette)
{
    BMIF *b;
    if (bits <= 8 && !palette.empty()) {
        std::vector<RGBQUAD> table(palette.size());
        for (size_t i = 0; i < palette.size(); i++) {
            table[i].rgbRed = (BYTE)(palette[i] >> 16);
            table[i].rgbGreen = (BYTE)(palette[i] >> 8);
            table[i].rgbBlue = (BYTE)palette[i];
            table[i].rgbReserved = 0;
        }
        // Room for every entry, even more than the depth's table holds.
        b = RasCreateSameParamBMIF(table.data(), (int)table.size(), w, h, bits);
    } else {
        b = RasCreateClearBMIFStruct(1, bits, w, h);
    }
    if (!b)
        return nullptr;
    // Clears the padding at the end of each row as well, so whole records can be compared or
    // written with known bytes.
    memset(RasBmifBits(b), 0, (size_t)Stride(b) * h);
    return b;
}

BYTE *PixAt(BMIF *b, int x, int y)
{
    // In a picture 3 rows high, y = 0 lands on stored row 2. Below 8 bits the x term becomes 0,
    // which is why the index functions address bytes themselves.
    return RasBmifBits(b) + (size_t)(b->biHeight - 1 - y) * Stride(b) + (size_t)x * (b->biBitCount / 8);
}

void SetRgb(BMIF *b, int x, int y, DWORD rgb)
{
    BYTE *p = PixAt(b, x, y);
    p[0] = (BYTE)rgb;
    p[1] = (BYTE)(rgb >> 8);
    p[2] = (BYTE)(rgb >> 16);
}

void Set32(BMIF *b, int x, int y, DWORD value) { memcpy(PixAt(b, x, y), &value, 4); }

DWORD Get32(BMIF *b, int x, int y)
{
    DWORD v;
    memcpy(&v, PixAt(b, x, y), 4);
    return v;
}

void SetIndex(BMIF *b, int x, int y, int v)
{
    BYTE *row = RasBmifBits(b) + (size_t)(b->biHeight - 1 - y) * Stride(b);
    switch (b->biBitCount) {
    case 8:
        row[x] = (BYTE)v;
        break;
    case 4:
        // Even x is the high nibble, so x = 5 is the low half of byte 2. v must be 0..15, as it is
        // not masked.
        row[x / 2] = (x & 1) ? (BYTE)((row[x / 2] & 0xF0) | v) : (BYTE)((row[x / 2] & 0x0F) | (v << 4));
        break;
    default:
        // The leftmost pixel is the top bit: x = 10 is mask 0x20 in byte 1.
        if (v)
            row[x / 8] |= (BYTE)(0x80 >> (x & 7));
        else
            row[x / 8] &= (BYTE) ~(0x80 >> (x & 7));
    }
}

int GetIndex(const BMIF *b, int x, int y)
{
    const BYTE *row = RasBmifBits(b) + (size_t)(b->biHeight - 1 - y) * Stride(b);
    switch (b->biBitCount) {
    case 8:
        return row[x];
    case 4:
        return (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
    default:
        return (row[x / 8] >> (7 - (x & 7))) & 1;
    }
}

DWORD PalAt(const BMIF *b, int i)
{
    const RGBQUAD &q = RasBmifPalette(b)[i];
    return Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// 1 becomes 15 and 31 becomes 255, while 0 stays 0 so that black remains black.
static int Expand5(int c) { return c ? c * 8 + 7 : 0; }

DWORD ColourAt(const BMIF *b, int x, int y)
{
    if (b->biBitCount <= 8)
        return PalAt(b, GetIndex(b, x, y));
    const BYTE *p = PixAt(const_cast<BMIF *>(b), x, y);
    if (b->biBitCount == 16) {
        int w = p[0] | (p[1] << 8);
        return Rgb(Expand5((w >> 10) & 31), Expand5((w >> 5) & 31), Expand5(w & 31));
    }
    return Rgb(p[2], p[1], p[0]);
}

bool WriteBmp(const std::string &path, const BMIF *b)
{
    int size = RasGetBMIFSize(b);
    std::vector<unsigned char> file(14 + size);
    // Measured from the record itself, so it holds for any palette length.
    int offset = 14 + (int)((BYTE *)RasBmifBits(b) - (BYTE *)b);
    file[0] = 'B';
    file[1] = 'M';
    DWORD total = (DWORD)file.size();
    memcpy(&file[2], &total, 4);
    memcpy(&file[10], &offset, 4);
    memcpy(&file[14], b, size);
    return TestWriteFile(path, file.data(), file.size());
}

bool WritePpm(const std::string &path, const BMIF *b)
{
    std::string head = "P6\n" + std::to_string(b->biWidth) + " " + std::to_string(b->biHeight) + "\n255\n";
    std::vector<unsigned char> file(head.begin(), head.end());
    for (int y = 0; y < b->biHeight; y++)
        for (int x = 0; x < b->biWidth; x++) {
            DWORD c = ColourAt(b, x, y);
            file.push_back((unsigned char)(c >> 16));
            file.push_back((unsigned char)(c >> 8));
            file.push_back((unsigned char)c);
        }
    return TestWriteFile(path, file.data(), file.size());
}

void MakeRecord(RasFileData *rec, int n, int w, int h)
{
    memset(rec, 0, sizeof(*rec));
    rec->komaCount = n;
    rec->koma = (RasFileKoma *)RasMalloc(n * (int)sizeof(RasFileKoma));
    // Frames start with a null image and no flags, so a test sets just the fields it needs.
    memset(rec->koma, 0, n * sizeof(RasFileKoma));
    rec->width = w;
    rec->height = h;
    rec->mark = RAS_LAYOUT_MARK;
}
