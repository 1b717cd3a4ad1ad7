// fmtXBM: X Window bitmaps, C source text holding a black-and-white picture. Reads the
// X11 form (char values) and the older X10 form (short values), writes the X11 form. The
// hot spot travels as the frame's offset.
#include <stdio.h>
#include <string.h>

#include "fmtcopyright.h"
#include "fmtentry.h"
#include "fmtfile.h"
#include "fmtframe.h"
#include "fmttext.h"
#include "pixhub.h"
#include "pixsize.h"

namespace {

const int kValuesPerLine = 12;  // values on one line of a written array

// What the text says about the bitmap.
struct XbmHeader {
    int32_t width;      // from "..._width", 0 until defined
    int32_t height;     // from "..._height"
    int32_t xHot;       // from "..._x_hot", 0 when not defined
    int32_t yHot;       // from "..._y_hot"
};

// A "#define NAME VALUE" whose name ends in one of the four known suffixes.
void XbmReadDefine(FmtTokenizer *t, XbmHeader *h)
{
    FmtToken name, value;
    if (!FmtNextToken(t, &name, 0))
        return;
    int32_t *field = FmtTokenEndsWith(&name, "_width")    ? &h->width
                     : FmtTokenEndsWith(&name, "_height") ? &h->height
                     : FmtTokenEndsWith(&name, "_x_hot")  ? &h->xHot
                     : FmtTokenEndsWith(&name, "_y_hot")  ? &h->yHot
                                                          : nullptr;
    if (field && FmtNextToken(t, &value, 0))
        *field = FmtTokenDecimal(&value);
}

// Sets the pixels of one value: value k of the array, bits wide, lowest bit leftmost.
void XbmPutValue(BMIF *image, int64_t k, int64_t perRow, int bits, uint32_t value)
{
    int32_t width = image->biWidth, height = image->biHeight;
    int64_t row = k / perRow;
    if (row >= height)
        return;
    uint8_t *line = RasBmifBits(image) + (int64_t)(height - 1 - row) * RasStride(width, 1);
    int64_t x0 = (k % perRow) * bits;
    for (int b = 0; b < bits; b++) {
        int64_t x = x0 + b;
        if (x < width && (value >> b) & 1)
            line[x / 8] |= (uint8_t)(0x80 >> (x % 8));
    }
}

// The array after "static": type words up to "{", then the values into the image (which
// is white). 0 when there is no "{".
int XbmReadArray(FmtTokenizer *t, BMIF *image)
{
    FmtToken tok;
    int bits = 8;
    for (;;) {
        if (!FmtNextToken(t, &tok, 0))
            return 0;
        if (FmtTokenIs(&tok, "char"))
            bits = 8;
        else if (FmtTokenIs(&tok, "short"))
            bits = 16;
        if (FmtTokenEndsWith(&tok, "{"))
            break;
    }
    int64_t perRow = ((int64_t)image->biWidth + bits - 1) / bits;
    int64_t total = perRow * image->biHeight;
    for (int64_t k = 0; k < total && FmtNextToken(t, &tok, 0);) {
        int32_t close = FmtTokenFind(&tok, '}');
        if (close >= 0)
            tok.len = close;
        if (tok.len > 0) {
            uint32_t v;
            if (tok.len >= 3 && tok.p[0] == '0' && (tok.p[1] == 'x' || tok.p[1] == 'X'))
                v = FmtTokenHex(&tok, 2);
            else
                v = (uint32_t)FmtTokenDecimal(&tok);
            XbmPutValue(image, k, perRow, bits, v);
            k++;
        }
        if (close >= 0)
            break;
    }
    return 1;
}

// A white-on-nothing 1-bit picture: entry 0 white, entry 1 black, every pixel 0.
BMIF *XbmNewImage(int32_t width, int32_t height)
{
    if (PixImageBytes(width, height, 1) < 0) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return nullptr;
    }
    BMIF *image = RasCreateClearBMIFStruct(1, 1, width, height);
    if (!image) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return nullptr;
    }
    RGBQUAD *pal = RasBmifPalette(image);
    pal[0].rgbBlue = pal[0].rgbGreen = pal[0].rgbRed = 255;
    pal[0].rgbReserved = 0;
    pal[1].rgbBlue = pal[1].rgbGreen = pal[1].rgbRed = 0;
    pal[1].rgbReserved = 0;
    memset(RasBmifBits(image), 0, (size_t)PixImageBytes(width, height, 1));
    return image;
}

int Brightness(const RGBQUAD &c)
{
    return c.rgbRed * c.rgbRed + c.rgbGreen * c.rgbGreen + c.rgbBlue * c.rgbBlue;
}

uint8_t ReverseBits(uint8_t v)
{
    v = (uint8_t)(((v & 0xF0) >> 4) | ((v & 0x0F) << 4));
    v = (uint8_t)(((v & 0xCC) >> 2) | ((v & 0x33) << 2));
    return (uint8_t)(((v & 0xAA) >> 1) | ((v & 0x55) << 1));
}

// The X11 text of a 1-bit picture into a new RasMalloc block (caller frees); its length
// in *length. Null with -2 when memory runs out.
char *XbmWrite(const BMIF *image, int32_t xHot, int32_t yHot, const char *ident, int32_t *length)
{
    int32_t width = image->biWidth, height = image->biHeight;
    int colours = RasGetColorCntFromBMIF(image);
    const RGBQUAD *pal = RasBmifPalette(image);
    RGBQUAD white = {255, 255, 255, 0};
    const RGBQUAD &c0 = colours > 0 ? pal[0] : white;
    const RGBQUAD &c1 = colours > 1 ? pal[1] : white;
    // The brighter entry is the background: the darker colour gives the set bits.
    uint8_t flip = Brightness(c0) < Brightness(c1) ? 0xFF : 0x00;
    int64_t perRow = ((int64_t)width + 7) / 8;
    int64_t count = perRow * height;
    int64_t identLen = (int64_t)strlen(ident);
    int32_t size = PixSizeMulAdd(count, 7, 5 * identLen + 400);
    char *text = size > 0 ? (char *)RasMalloc(size) : nullptr;
    if (!text) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return nullptr;
    }
    int32_t n = 0;
    n += sprintf(text + n, "%s %s%s %d\r\n", "#define", ident, "_width", (int)width);
    n += sprintf(text + n, "%s %s%s %d\r\n", "#define", ident, "_height", (int)height);
    if (xHot != 0)
        n += sprintf(text + n, "%s %s%s %d\r\n", "#define", ident, "_x_hot", (int)xHot);
    if (yHot != 0)
        n += sprintf(text + n, "%s %s%s %d\r\n", "#define", ident, "_y_hot", (int)yHot);
    n += sprintf(text + n, "static unsigned char %s_bits[] = {\r\n", ident);
    static const char kHex[] = "0123456789abcdef";
    int32_t stride = RasStride(width, 1);
    int lastBits = width % 8;
    uint8_t lastMask = lastBits ? (uint8_t)(0xFF << (8 - lastBits)) : 0xFF;
    int64_t k = 0;
    for (int32_t y = 0; y < height; y++) {
        const uint8_t *row = RasBmifBits(image) + (int64_t)(height - 1 - y) * stride;
        for (int64_t b = 0; b < perRow; b++, k++) {
            uint8_t v = (uint8_t)(row[b] ^ flip);
            if (b == perRow - 1)
                v &= lastMask;  // bits past the width stay clear
            v = ReverseBits(v);
            if (k % kValuesPerLine == 0) {
                text[n++] = ' ';
                text[n++] = ' ';
            }
            text[n++] = '0';
            text[n++] = 'x';
            text[n++] = kHex[v >> 4];
            text[n++] = kHex[v & 15];
            text[n++] = ',';
            if (k % kValuesPerLine == kValuesPerLine - 1) {
                text[n++] = '\r';
                text[n++] = '\n';
            } else {
                text[n++] = ' ';
            }
        }
    }
    if (count % kValuesPerLine == 0)
        n -= 3;  // the last value ended a line: no comma, the closing brace follows it
    else
        n -= 1;  // only the trailing blank goes
    memcpy(text + n, "};\r\n", 4);
    n += 4;
    *length = n;
    return text;
}

}  // namespace

extern "C" {

void WINAPI LibVerXBM(char *version) { strcpy(version, "1.02.01"); }
void WINAPI LibCopyrightXBM(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextXBM(char *japanese, char *english)
{
    strcpy(japanese, "XBM (Xﾋﾞｯﾄﾏｯﾌﾟ)");
    strcpy(english, "XBM (X Bitmap)");
}
DWORD WINAPI LibBitPerPixelXBM(void) { return 0x1; }

int WINAPI ChkXBM(const char *path)
{
    char head[7];
    if (GetRasFileSize(path) <= 16 || !LoadRasFile(path, head, 7))
        return 0;
    return memcmp(head, "#define", 7) == 0;
}

int WINAPI LoadXBM(const char *path, RasFileData *data)
{
    if (!data)
        return 0;
    int32_t size = 0;
    int ok = 0;
    BMIF *image = nullptr;
    uint8_t *text = FmtReadWholeFile(path, data->progress, &size);
    if (!text)
        return 0;
    XbmHeader h = {0, 0, 0, 0};
    int haveArray = 0;
    FmtTokenizer t;
    FmtToken tok;
    FmtTokenizerInit(&t, text, size);
    if (size < 7 || memcmp(text, "#define", 7) != 0) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        goto done;
    }
    while (!haveArray && FmtNextToken(&t, &tok, 0)) {
        if (FmtTokenIs(&tok, "#define")) {
            XbmReadDefine(&t, &h);
        } else if (h.width > 0 && h.height > 0 && FmtTokenIs(&tok, "static")) {
            image = XbmNewImage(h.width, h.height);
            if (!image)
                goto done;
            haveArray = XbmReadArray(&t, image);
            if (!haveArray)
                break;
        }
    }
    if (!haveArray) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        goto done;
    }
    if (!FmtSetSingleFrame(data, image, h.xHot, h.yHot, h.width, h.height)) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        goto done;
    }
    image = nullptr;
    ok = 1;
done:
    RasFree(image);
    RasFree(text);
    return ok;
}

int WINAPI SaveXBM(const char *path, RasFileData *data)
{
    if (!data || data->komaCount < 1 || !data->koma || !data->koma[0].image) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    if (!RasConvDataBitPerPixel(data, 1))
        return 0;
    const BMIF *image = data->koma[0].image;
    if (!image || image->biBitCount != 1 || PixImageBytes(image->biWidth, image->biHeight, 1) < 0) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    char ident[512];
    FmtArrayName(path, "xbm", ident, sizeof(ident));
    int32_t length = 0;
    char *text = XbmWrite(image, data->koma[0].x, data->koma[0].y, ident, &length);
    if (!text)
        return 0;
    int ok = SaveRasFile(path, text, length);
    RasFree(text);
    return ok;
}

}  // extern "C"
