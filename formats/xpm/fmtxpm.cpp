// fmtXPM: X pixmaps, C source text holding a "static char *" array of strings. Reads one
// 8-bit frame (up to 256 colours) or one 16-bit frame (more); writes the first frame with
// 1, 2 or 3 characters per pixel. Colour names are resolved through the colour-name file
// beside the plug-in, read once at initialisation.
#include <stdio.h>
#include <string.h>

#include "fmtcopyright.h"
#include "fmtentry.h"
#include "fmtframe.h"
#include "fmttext.h"
#include "pixhub.h"
#include "pixsize.h"

namespace {

const char kNameFile[] = "RGBdata.h";
const int kMaxColours = 32768;   // colour lines a file may have, and codes in the table
const int kOpeningBytes = 32;    // bytes the opening test looks at
const uint32_t kUnknownColour = 128;  // red 128, green 0, blue 0: a name not in the table

// The pixel-code characters, in the order codes are made from them.
const char kAlphabet[] = " .*/-+0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const int kAlphabetSize = 68;
static_assert(sizeof(kAlphabet) == kAlphabetSize + 1, "68 code characters");

// One colour name: its text in the pool and its colour.
struct XpmNamePair {
    int32_t name;     // offset of the NUL-terminated name in the pool
    uint32_t colour;  // R | G << 8 | B << 16
};

// The colour-name table read from the name file (module state, built by LibInitXPM,
// freed by LibEpilogueXPM). Both blocks are RasMalloc blocks owned here.
struct XpmNameTable {
    char *pool;            // names, each NUL-terminated
    int32_t poolUsed;      // bytes of pool in use
    int32_t poolCapacity;  // bytes allocated
    XpmNamePair *pairs;    // the names in file order
    int32_t count;         // pairs in use
    int32_t capacity;      // pairs allocated
};

XpmNameTable g_names = {nullptr, 0, 0, nullptr, 0, 0};
char g_codes[kMaxColours][3];  // pixel code n (three characters), built by XpmBuildCodes
int g_codesBuilt = 0;

void XpmBuildCodes()
{
    int p1 = 0, p2 = 0, p3 = 0;
    for (int n = 0; n < kMaxColours; n++) {
        g_codes[n][0] = kAlphabet[p1];
        g_codes[n][1] = kAlphabet[p2];
        g_codes[n][2] = kAlphabet[p3];
        if (++p1 == kAlphabetSize) {
            p1 = 1;
            if (++p2 == kAlphabetSize) {
                p2 = 1;
                p3++;
            }
        }
    }
    g_codesBuilt = 1;
}

void XpmFreeNames()
{
    RasFree(g_names.pool);
    RasFree(g_names.pairs);
    memset(&g_names, 0, sizeof(g_names));
}

// Appends one name and colour; 0 when memory runs out.
int XpmAddName(const uint8_t *name, int32_t len, uint32_t colour)
{
    XpmNameTable *t = &g_names;
    if (t->poolUsed + len + 1 > t->poolCapacity) {
        int64_t cap = t->poolCapacity ? t->poolCapacity : 256;
        while (cap < (int64_t)t->poolUsed + len + 1)
            cap *= 2;
        if (PixSizeFit(cap) < 0)
            return 0;
        char *pool = (char *)RasMalloc((int32_t)cap);
        if (!pool)
            return 0;
        if (t->poolUsed)
            memcpy(pool, t->pool, (size_t)t->poolUsed);
        RasFree(t->pool);
        t->pool = pool;
        t->poolCapacity = (int32_t)cap;
    }
    if (t->count == t->capacity) {
        int64_t cap = t->capacity ? (int64_t)t->capacity * 2 : 16;
        int32_t bytes = PixSizeMulAdd(cap, sizeof(XpmNamePair), 0);
        XpmNamePair *pairs = bytes > 0 ? (XpmNamePair *)RasMalloc(bytes) : nullptr;
        if (!pairs)
            return 0;
        if (t->count)
            memcpy(pairs, t->pairs, sizeof(XpmNamePair) * (size_t)t->count);
        RasFree(t->pairs);
        t->pairs = pairs;
        t->capacity = (int32_t)cap;
    }
    memcpy(t->pool + t->poolUsed, name, (size_t)len);
    t->pool[t->poolUsed + len] = 0;
    t->pairs[t->count].name = t->poolUsed;
    t->pairs[t->count].colour = colour;
    t->poolUsed += len + 1;
    t->count++;
    return 1;
}

// Colour of a name (any case), or kUnknownColour.
uint32_t XpmLookUpName(const uint8_t *name, int32_t len)
{
    FmtToken tok = {name, len, 0};
    for (int32_t i = 0; i < g_names.count; i++)
        if (FmtTokenIsNoCase(&tok, g_names.pool + g_names.pairs[i].name))
            return g_names.pairs[i].colour;
    return kUnknownColour;
}

// Moves the tokenizer past a comment that starts at byte `at` ("/*"): just behind the
// next "*/", or to the end of the text.
void XpmSkipComment(FmtTokenizer *t, int32_t at)
{
    int32_t p = at + 2;
    while (p + 1 < t->size && !(t->text[p] == '*' && t->text[p + 1] == '/'))
        p = FmtStepChar(t->text, t->size, p);
    t->pos = p + 1 < t->size ? p + 2 : t->size;
}

// The next token outside comments, quoted strings without their quotes; 0 at the end.
int XpmNextToken(FmtTokenizer *t, FmtToken *tok)
{
    while (FmtNextToken(t, tok, 1)) {
        if (!tok->quoted && FmtTokenStartsWith(tok, "/*")) {
            XpmSkipComment(t, (int32_t)(tok->p - t->text));
            continue;
        }
        return 1;
    }
    return 0;
}

// A number in the name file at the tokenizer's position: decimal, "0x" hex or "#" hex.
// 0 when there is none there.
int XpmNameFileNumber(FmtTokenizer *t, uint32_t *value)
{
    const uint8_t *s = t->text;
    int32_t p = t->pos;
    while (p < t->size && (s[p] == ' ' || s[p] == '\t'))
        p++;
    uint32_t v = 0;
    int digits = 0;
    if (p < t->size && s[p] == '#') {
        p++;
        for (; p < t->size && FmtHexDigit(s[p]) >= 0; p++, digits++)
            v = (v << 4) | (uint32_t)FmtHexDigit(s[p]);
    } else if (p + 1 < t->size && s[p] == '0' && (s[p + 1] == 'x' || s[p + 1] == 'X')) {
        p += 2;
        for (; p < t->size && FmtHexDigit(s[p]) >= 0; p++, digits++)
            v = (v << 4) | (uint32_t)FmtHexDigit(s[p]);
    } else {
        for (; p < t->size && s[p] >= '0' && s[p] <= '9'; p++, digits++)
            v = v * 10 + (uint32_t)(s[p] - '0');
    }
    if (!digits)
        return 0;
    t->pos = p;
    *value = v;
    return 1;
}

// The value after a define's name: RGB(r, g, b) (any case) or a number. 0 when neither.
int XpmNameFileValue(FmtTokenizer *t, uint32_t *colour)
{
    const uint8_t *s = t->text;
    int32_t p = t->pos;
    while (p < t->size && FmtIsSeparator(s[p]))
        p++;
    t->pos = p;
    if (p + 2 < t->size && (s[p] | 0x20) == 'r' && (s[p + 1] | 0x20) == 'g' && (s[p + 2] | 0x20) == 'b') {
        p += 3;
        while (p < t->size && (s[p] == ' ' || s[p] == '\t'))
            p++;
        if (p >= t->size || s[p] != '(')
            return 0;
        t->pos = p + 1;
        uint32_t c[3];
        for (int i = 0; i < 3; i++) {
            while (t->pos < t->size && (s[t->pos] == ' ' || s[t->pos] == '\t' || s[t->pos] == ','))
                t->pos++;
            if (!XpmNameFileNumber(t, &c[i]))
                return 0;
        }
        *colour = (c[0] & 0xFF) | (c[1] & 0xFF) << 8 | (c[2] & 0xFF) << 16;
        return 1;
    }
    return XpmNameFileNumber(t, colour);
}

// Reads the colour-name file into g_names; a missing file leaves the table empty.
void XpmReadNameFile(const char *path)
{
    int32_t size = GetRasFileSize(path);
    if (size <= 0)
        return;
    uint8_t *text = (uint8_t *)RasMalloc(size);
    if (!text)
        return;
    if (LoadRasFile(path, text, size)) {
        FmtTokenizer t;
        FmtToken tok, name;
        FmtTokenizerInit(&t, text, size);
        while (XpmNextToken(&t, &tok)) {
            if (!FmtTokenIsNoCase(&tok, "#define") || !XpmNextToken(&t, &name))
                continue;
            uint32_t colour;
            if (XpmNameFileValue(&t, &colour) && !XpmAddName(name.p, name.len, colour))
                break;
        }
    }
    RasFree(text);
}

// The opening test over the first bytes of a file: "XPM" inside a leading comment, or
// "static" as the first word outside comments.
int XpmOpeningTest(const uint8_t *head, int32_t size)
{
    FmtTokenizer t;
    FmtToken tok;
    FmtTokenizerInit(&t, head, size < kOpeningBytes ? size : kOpeningBytes);
    int inComment = 0;
    while (FmtNextToken(&t, &tok, 0)) {
        if (!inComment && FmtTokenStartsWith(&tok, "/*")) {
            inComment = 1;
            FmtToken rest = {tok.p + 2, tok.len - 2, 0};
            if (FmtTokenIsNoCase(&rest, "xpm"))
                return 1;
            if (tok.len >= 4 && FmtTokenEndsWith(&tok, "*/"))
                inComment = 0;
            continue;
        }
        if (inComment) {
            if (FmtTokenIsNoCase(&tok, "xpm"))
                return 1;
            if (FmtTokenEndsWith(&tok, "*/"))
                inComment = 0;
            continue;
        }
        return FmtTokenIsNoCase(&tok, "static");
    }
    return 0;
}

// A colour written as "#" with hex digits, else as a name. R | G << 8 | B << 16.
uint32_t XpmColourValue(const uint8_t *s, int32_t len)
{
    if (len < 1 || s[0] != '#') {
        return XpmLookUpName(s, len);
    }
    int d[12] = {0};
    int n = 0;
    for (int32_t i = 1; i < len && FmtHexDigit(s[i]) >= 0; i++, n++)
        if (n < 12)
            d[n] = FmtHexDigit(s[i]);
    uint32_t r, g, b;
    if (n == 3) {
        r = (uint32_t)d[0] * 16;
        g = (uint32_t)d[1] * 16;
        b = (uint32_t)d[2] * 16;
    } else if (n == 6) {
        r = (uint32_t)(d[0] * 16 + d[1]);
        g = (uint32_t)(d[2] * 16 + d[3]);
        b = (uint32_t)(d[4] * 16 + d[5]);
    } else {
        r = (uint32_t)(d[0] * 16 + d[1]);
        g = (uint32_t)(d[4] * 16 + d[5]);
        b = (uint32_t)(d[8] * 16 + d[9]);
    }
    return r | g << 8 | b << 16;
}

// 5 bits of an 8-bit channel as the pixmap reader rounds it.
uint16_t XpmChannel5(uint32_t v)
{
    return (uint16_t)((v != 0 && v % 8 == 0) ? (v - 1) >> 3 : v >> 3);
}

uint16_t XpmValue16(uint32_t colour)
{
    return (uint16_t)(XpmChannel5(colour & 0xFF) << 10 | XpmChannel5((colour >> 8) & 0xFF) << 5 |
                      XpmChannel5((colour >> 16) & 0xFF));
}

// What the reader keeps per colour line and per code place; all RasMalloc blocks.
struct XpmParseState {
    int32_t width, height, colours, cpp;  // the value line
    int codeLength;                        // code characters that count: min(cpp, 3)
    FmtToken *lines;                       // the colour lines
    int16_t number[3][256];                // per code position: character -> number, -1 none
    int32_t distinct[3];                   // numbers given per position (1 for unused ones)
    uint16_t *place;                       // code place -> line number + 1, 0 = none
    uint32_t *lineColour;                  // per line: R | G << 8 | B << 16
};

// The place of a code (its first codeLength characters; missing or unknown characters
// count as the first colour line's, number 0).
int64_t XpmPlace(const XpmParseState *s, const uint8_t *code, int32_t available)
{
    int64_t place = 0, scale = 1;
    for (int k = 0; k < s->codeLength; k++) {
        int n = k < available ? s->number[k][code[k]] : -1;
        if (n < 0)
            n = 0;
        place += n * scale;
        scale *= s->distinct[k];
    }
    return place;
}

// Four numbers of the value line; 0 when it holds fewer.
int XpmValueLine(const FmtToken *tok, XpmParseState *s)
{
    int64_t v[4];
    int n = 0;
    int32_t i = 0;
    while (n < 4) {
        while (i < tok->len && (tok->p[i] == ' ' || tok->p[i] == '\t'))
            i++;
        if (i >= tok->len || tok->p[i] < '0' || tok->p[i] > '9')
            break;
        int64_t x = 0;
        for (; i < tok->len && tok->p[i] >= '0' && tok->p[i] <= '9'; i++)
            if (x < INT32_MAX)
                x = x * 10 + (tok->p[i] - '0');
        v[n++] = x > INT32_MAX ? INT32_MAX : x;
    }
    if (n < 4)
        return 0;
    s->width = (int32_t)v[0];
    s->height = (int32_t)v[1];
    s->colours = (int32_t)v[2];
    s->cpp = (int32_t)v[3];
    return 1;
}

// The colour of a colour line: the second token after its code.
uint32_t XpmLineColour(const XpmParseState *s, const FmtToken *line)
{
    int32_t skip = line->len < s->cpp ? line->len : s->cpp;
    FmtTokenizer t;
    FmtToken key, value;
    FmtTokenizerInit(&t, line->p + skip, line->len - skip);
    if (!FmtNextToken(&t, &key, 0) || !FmtNextToken(&t, &value, 0))
        return XpmColourValue(nullptr, 0);
    return XpmColourValue(value.p, value.len);
}

// Parses the text into a new frame image (caller frees); null with the error code set.
BMIF *XpmParse(const uint8_t *text, int32_t size)
{
    XpmParseState s;
    memset(&s, 0, sizeof(s));
    BMIF *image = nullptr;
    BMIF *result = nullptr;
    int error = RasErrReadFailed;
    FmtTokenizer t;
    FmtToken tok;
    FmtTokenizerInit(&t, text, size);
    int found = 0;
    while (!found && XpmNextToken(&t, &tok))
        found = FmtTokenEndsWith(&tok, "{");
    if (!found || !XpmNextToken(&t, &tok) || !XpmValueLine(&tok, &s) || s.width <= 0 || s.height <= 0 ||
        s.colours <= 0 || s.colours > kMaxColours || s.cpp <= 0)
        goto done;
    s.codeLength = s.cpp < 3 ? s.cpp : 3;
    s.lines = (FmtToken *)RasMalloc((int32_t)sizeof(FmtToken) * s.colours);
    s.lineColour = (uint32_t *)RasMalloc((int32_t)sizeof(uint32_t) * s.colours);
    if (!s.lines || !s.lineColour) {
        error = RasErrNoMemory;
        goto done;
    }
    for (int32_t i = 0; i < s.colours; i++)
        if (!XpmNextToken(&t, &s.lines[i]))
            goto done;
    // first pass: number the characters at each code position in order of appearance
    memset(s.number, 0xFF, sizeof(s.number));
    for (int k = 0; k < 3; k++)
        s.distinct[k] = k < s.codeLength ? 0 : 1;
    for (int32_t i = 0; i < s.colours; i++) {
        for (int k = 0; k < s.codeLength; k++) {
            uint8_t c = k < s.lines[i].len ? s.lines[i].p[k] : ' ';
            if (s.number[k][c] < 0)
                s.number[k][c] = (int16_t)s.distinct[k]++;
        }
    }
    for (int k = 0; k < s.codeLength; k++) {
        if (s.distinct[k] == 0)
            s.distinct[k] = 1;
    }
    {
        // second pass: each line's number and colour at its code's place
        int64_t places = (int64_t)s.distinct[0] * s.distinct[1] * s.distinct[2];
        int32_t bytes = PixSizeMulAdd(places, sizeof(uint16_t), 0);
        s.place = bytes > 0 ? (uint16_t *)RasMalloc(bytes) : nullptr;
        if (!s.place) {
            error = RasErrNoMemory;
            goto done;
        }
        memset(s.place, 0, (size_t)bytes);
        for (int32_t i = 0; i < s.colours; i++) {
            uint8_t code[3] = {' ', ' ', ' '};
            for (int k = 0; k < s.codeLength && k < s.lines[i].len; k++)
                code[k] = s.lines[i].p[k];
            s.place[XpmPlace(&s, code, 3)] = (uint16_t)(i + 1);
            s.lineColour[i] = XpmLineColour(&s, &s.lines[i]);
        }
    }
    {
        int bits = s.colours <= 256 ? 8 : 16;
        int32_t rowBytes = PixImageBytes(s.width, s.height, bits);
        if (rowBytes < 0) {
            error = RasErrNoMemory;
            goto done;
        }
        if (bits == 8) {
            RGBQUAD table[256];
            for (int32_t i = 0; i < s.colours; i++) {
                table[i].rgbRed = (BYTE)(s.lineColour[i] & 0xFF);
                table[i].rgbGreen = (BYTE)((s.lineColour[i] >> 8) & 0xFF);
                table[i].rgbBlue = (BYTE)((s.lineColour[i] >> 16) & 0xFF);
                table[i].rgbReserved = 0;
            }
            image = RasCreateSameParamBMIF(table, s.colours, s.width, s.height, 8);
        } else {
            image = RasCreateClearBMIFStruct(1, 16, s.width, s.height);
        }
        if (!image) {
            error = RasErrNoMemory;
            goto done;
        }
        memset(RasBmifBits(image), 0, (size_t)rowBytes);
        int32_t stride = RasStride(s.width, bits);
        for (int32_t y = 0; y < s.height && XpmNextToken(&t, &tok); y++) {
            uint8_t *row = RasBmifBits(image) + (int64_t)(s.height - 1 - y) * stride;
            for (int32_t x = 0; x < s.width; x++) {
                int64_t at = (int64_t)x * s.cpp;
                if (at >= tok.len)
                    break;  // the rest of a short row stays 0
                int32_t line = s.place[XpmPlace(&s, tok.p + at, (int32_t)(tok.len - at))];
                line = line > 0 ? line - 1 : 0;
                if (bits == 8) {
                    row[x] = (uint8_t)line;
                } else {
                    uint16_t v = XpmValue16(s.lineColour[line]);
                    row[2 * x] = (uint8_t)v;
                    row[2 * x + 1] = (uint8_t)(v >> 8);
                }
            }
        }
    }
    result = image;
    image = nullptr;
done:
    if (!result)
        RasSetErrorAndWarningCode(error);
    RasFree(image);
    RasFree(s.lines);
    RasFree(s.lineColour);
    RasFree(s.place);
    return result;
}

// The pixmap text of an 8- or 16-bit picture into a new RasMalloc block (caller frees),
// its length in *length. Null with the error code set.
char *XpmWrite(const BMIF *image, const char *name, int32_t *length)
{
    int32_t width = image->biWidth, height = image->biHeight;
    int bits = image->biBitCount;
    int32_t stride = RasStride(width, bits);
    const uint8_t *rows = RasBmifBits(image);
    char *text = nullptr;
    int32_t *firstSeen = nullptr;  // 16 bits: 15-bit value -> first-appearance number + 1
    int32_t colours = 0;
    if (bits == 8) {
        colours = RasGetColorCntFromBMIF(image);
    } else {
        firstSeen = (int32_t *)RasMalloc((int32_t)sizeof(int32_t) * kMaxColours);
        if (!firstSeen) {
            RasSetErrorAndWarningCode(RasErrNoMemory);
            return nullptr;
        }
        memset(firstSeen, 0, sizeof(int32_t) * kMaxColours);
        for (int32_t y = 0; y < height; y++) {
            const uint8_t *row = rows + (int64_t)(height - 1 - y) * stride;
            for (int32_t x = 0; x < width; x++) {
                int v = (row[2 * x] | row[2 * x + 1] << 8) & 0x7FFF;
                if (!firstSeen[v])
                    firstSeen[v] = ++colours;
            }
        }
    }
    if (colours <= 0) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        RasFree(firstSeen);
        return nullptr;
    }
    int cpp = colours <= 68 ? 1 : colours <= 4557 ? 2 : 3;
    int32_t size = PixSizeMulAdd(height, (int64_t)width * cpp + 5, (int64_t)colours * 256 + 1283 + strlen(name));
    text = size > 0 ? (char *)RasMalloc(size) : nullptr;
    if (!text) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        RasFree(firstSeen);
        return nullptr;
    }
    int32_t n = 0;
    n += sprintf(text + n, "/* XPM */\r\nstatic char * %s[] = {\r\n", name);
    n += sprintf(text + n, "/* arrdown pixmap\r\n * width height ncolors chars_per_pixel */\r\n");
    n += sprintf(text + n, "\"%d %d %d %d\",\r\n", (int)width, (int)height, (int)colours, cpp);
    if (bits == 8) {
        const RGBQUAD *pal = RasBmifPalette(image);
        for (int32_t i = 0; i < colours; i++) {
            const char *c = g_codes[i];
            n += sprintf(text + n, "\"%c%c%c  c #%02x%02x%02x%02x%02x%02x\",\r\n", c[0], c[1], c[2], pal[i].rgbRed,
                         pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbGreen, pal[i].rgbBlue, pal[i].rgbBlue);
        }
    } else {
        for (int v = 0; v < kMaxColours; v++) {
            if (!firstSeen[v])
                continue;
            const char *c = g_codes[firstSeen[v] - 1];
            int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            r = r ? (r << 3) + 7 : 0;
            g = g ? (g << 3) + 7 : 0;
            b = b ? (b << 3) + 7 : 0;
            n += sprintf(text + n, "\"%c%c%c  c #%02x%02x%02x%02x%02x%02x\",\r\n", c[0], c[1], c[2], r, r, g, g, b, b);
        }
    }
    for (int32_t y = 0; y < height; y++) {
        const uint8_t *row = rows + (int64_t)(height - 1 - y) * stride;
        text[n++] = '"';
        for (int32_t x = 0; x < width; x++) {
            int index = bits == 8 ? row[x] : firstSeen[(row[2 * x] | row[2 * x + 1] << 8) & 0x7FFF] - 1;
            if (bits == 8 && index >= colours)
                index = 0;
            memcpy(text + n, g_codes[index], (size_t)cpp);
            n += cpp;
        }
        text[n++] = '"';
        if (y + 1 < height)
            text[n++] = ',';
        text[n++] = '\r';
        text[n++] = '\n';
    }
    memcpy(text + n, "};\r\n", 4);
    n += 4;
    RasFree(firstSeen);
    *length = n;
    return text;
}

}  // namespace

extern "C" {

void WINAPI LibVerXPM(char *version) { strcpy(version, "1.03.02"); }
void WINAPI LibCopyrightXPM(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextXPM(char *japanese, char *english)
{
    strcpy(japanese, "XPM (Xﾋﾟｯｸｽﾏｯﾌﾟ)");
    strcpy(english, "XPM (X Pixmap)");
}
DWORD WINAPI LibBitPerPixelXPM(void) { return 0x8080; }

int WINAPI LibInitXPM(void)
{
    XpmFreeNames();
    XpmBuildCodes();
    char path[1024];
    DWORD len = GetModuleFileNameA(FmtModuleHandle(), path, sizeof(path));
    if (len == 0 || len >= sizeof(path))
        return 1;
    const uint8_t *p = (const uint8_t *)path;
    int32_t folderEnd = 0;
    for (int32_t i = 0; i < (int32_t)len; i = FmtStepChar(p, (int32_t)len, i))
        if (p[i] == '\\' || p[i] == '/')
            folderEnd = i + 1;
    if (folderEnd + sizeof(kNameFile) > sizeof(path))
        return 1;
    memcpy(path + folderEnd, kNameFile, sizeof(kNameFile));
    XpmReadNameFile(path);
    return 1;
}

int WINAPI LibEpilogueXPM(void)
{
    XpmFreeNames();
    return 1;
}

int WINAPI ChkXPM(const char *path)
{
    uint8_t head[kOpeningBytes];
    if (GetRasFileSize(path) <= kOpeningBytes || !LoadRasFile(path, head, kOpeningBytes))
        return 0;
    return XpmOpeningTest(head, kOpeningBytes);
}

int WINAPI LoadXPM(const char *path, RasFileData *data)
{
    if (!data)
        return 0;
    int32_t size = GetRasFileSize(path);
    if (size <= 0) {
        RasSetErrorAndWarningCode(RasErrOpenFailed);
        return 0;
    }
    uint8_t *text = (uint8_t *)RasMalloc(size);
    if (!text) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    int ok = 0;
    BMIF *image = nullptr;
    if (!LoadRasFile2(path, text, size, data->progress))
        goto done;
    if (!XpmOpeningTest(text, size)) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        goto done;
    }
    image = XpmParse(text, size);
    if (!image)
        goto done;
    if (!FmtSetSingleFrame(data, image, 0, 0, image->biWidth, image->biHeight)) {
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

int WINAPI SaveXPM(const char *path, RasFileData *data)
{
    if (!data || data->komaCount < 1 || !data->koma || !data->koma[0].image) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    int bits = data->koma[0].image->biBitCount;
    if (bits < 8 && !RasConvDataBitPerPixel(data, 8))
        return 0;
    if (bits > 16 && !RasConvDataBitPerPixel(data, 16))
        return 0;
    const BMIF *image = data->koma[0].image;
    if (!image || (image->biBitCount != 8 && image->biBitCount != 16) ||
        PixImageBytes(image->biWidth, image->biHeight, image->biBitCount) < 0) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    if (!g_codesBuilt)
        XpmBuildCodes();
    char name[1024];
    FmtArrayName(path, "xpm", name, sizeof(name));
    int32_t length = 0;
    char *text = XpmWrite(image, name, &length);
    if (!text)
        return 0;
    int ok = SaveRasFile(path, text, length);
    RasFree(text);
    return ok;
}

}  // extern "C"
