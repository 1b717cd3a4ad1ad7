// Text layout and drawing: lines, the font cache, the box a text covers, the shadow and
// extrusion copies, and the text-out path (TextOutA with an escapement font; scaled
// previews through a keyed offscreen bitmap). The glyph path is in draw_glyph.cpp.
#include <windows.h>
#include <math.h>
#include <string.h>

#include "draw_text.h"
#include "pixhub.h"

namespace {

// The one cached font and the request it answers.
struct TextFontCache {
    HFONT font;                 // the GDI font, owned here (null when none was made)
    char face[LF_FACESIZE];     // face name asked for
    int width;                  // character width asked for
    int height;                 // character height asked for
    int weight;                 // weight asked for
    int italic;                 // italic flag (low byte of the request)
    int escapement;             // escapement the font was made with (tenths of a degree)
};
TextFontCache g_font;

// 1 when the system is of the NT family (TextDetectSystem).
int g_textNt = 1;
// The text angle (tenths of a degree) the glyph path turns its glyphs by.
int g_glyphAngle = 0;

// What one TextDraw call holds for the passes of its lines.
struct TextPassContext {
    TEXTMETRICA metrics;   // of the selected font
    int trueType;          // the font is TrueType
    int glyphPath;         // lines are drawn from glyph outlines (NT family and TrueType)
    int angle;             // the angle the text is drawn at (tenths of a degree)
    int italic;            // italic flag as asked
    double xScale;         // horizontal scale of a preview (1 when committed)
    double yScale;         // vertical scale
    int depth;             // the baseline's depth below the line top
    COLORREF textColour;   // colour of the text
    COLORREF secondColour; // colour of copies and of the opaque background
    int opaque;            // opaque flag as asked
    int style;             // TEXT_STYLE_*
    int dx, dy;            // copy offset, scaled
};

// Rounding half away from zero.
int TextRound(double v)
{
    return (int)(v >= 0 ? v + 0.5 : v - 0.5);
}

// The vector (px, py) turned by tenths of a degree, counter-clockwise on the screen.
// Everything is turned about (0, 0) and then moved to its place, so that a text drawn
// at another position (another tile piece) is the same text moved, pixel for pixel.
void TextRotatePoint(int angle, int px, int py, int *x, int *y)
{
    if (angle == 0) {
        *x = px, *y = py;
        return;
    }
    POINT zero = {0, 0};
    RasRotateVecsCalc(&zero, angle / 10.0, px, py, px, py, x, y, nullptr, nullptr, nullptr);
}

// The rectangle (x0, y0)-(x1, y1) given relative to (originX, originY), turned about that
// origin: its bounding box and its closed outline, in place (either may be null).
void TextRotateRect(int originX, int originY, int angle, int x0, int y0, int x1, int y1, int *box, POINT *corners)
{
    POINT zero = {0, 0}, c[5];
    int l, t, r, b;
    RasRotateVecsCalc(&zero, angle / 10.0, x0, y0, x1, y1, &l, &t, &r, &b, c);
    if (box)
        box[0] = l + originX, box[1] = t + originY, box[2] = r + originX, box[3] = b + originY;
    if (corners)
        for (int i = 0; i < 5; i++)
            corners[i].x = c[i].x + originX, corners[i].y = c[i].y + originY;
}

bool IsTrueType(const TEXTMETRICA *tm)
{
    return (tm->tmPitchAndFamily & TMPF_TRUETYPE) != 0;
}

// The next line of text[pos..length): its length; *next the start of the line after it,
// or -1 when this is the last line.
int TextNextLine(const char *text, int length, int pos, int *next)
{
    int cr = StrFindChar(text + pos, length - pos, '\r', 1);
    if (cr < 0) {
        *next = -1;
        return length - pos;
    }
    *next = pos + cr + 2 <= length ? pos + cr + 2 : length;
    return cr;
}

// Offsets without repeats: an offset equal to the one before it is dropped (the lists
// are runs that move one way on each axis, so a repeat can only follow its twin).
int TextDropRepeats(TextOffset *offsets, int count)
{
    int kept = 0;
    for (int i = 0; i < count; i++)
        if (kept == 0 || offsets[kept - 1].x != offsets[i].x || offsets[kept - 1].y != offsets[i].y)
            offsets[kept++] = offsets[i];
    return kept;
}

// One axis of an extrusion: its start and end relative to the origin, the direction and
// the span. A zero offset lays every copy on the origin's own line: the copies beside
// it start one pixel off the origin only towards a real offset.
void TextExtrusionAxis(int d, int *start, int *direction, int *span)
{
    if (d > 0) {
        *start = 1, *direction = 1, *span = d - 1;
    } else if (d < 0) {
        *start = -d - 1, *direction = -1, *span = -d - 1;
    } else {
        *start = 0, *direction = 1, *span = 0;
    }
}

// Palette index of an exact colour among the DIB's entries, -1 when absent.
int TextFindPaletteColour(const BMIF *dib, COLORREF colour)
{
    int n = RasGetColorCntFromBMIF(dib);
    const RGBQUAD *pal = RasBmifPalette(dib);
    for (int i = 0; i < n; i++)
        if (RGB(pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue) == (colour & 0xFFFFFF))
            return i;
    return -1;
}

void TextSetPaletteColour(BMIF *dib, int index, COLORREF colour)
{
    if (index < 0 || index >= RasGetColorCntFromBMIF(dib))
        return;
    RGBQUAD *pal = RasBmifPalette(dib);
    pal[index].rgbRed = GetRValue(colour);
    pal[index].rgbGreen = GetGValue(colour);
    pal[index].rgbBlue = GetBValue(colour);
    pal[index].rgbReserved = 0;
}

// Draws a keyed 4-bit picture: pixels of the key colour leave the DC alone, pixels of
// the text and second colours are painted in their colours (AND pass, then OR pass).
void TextBlitKeyed(HDC dc, int x, int y, BMIF *dib, COLORREF key, COLORREF textColour, COLORREF secondColour)
{
    int k = TextFindPaletteColour(dib, key);
    int t = TextFindPaletteColour(dib, textColour);
    int s = TextFindPaletteColour(dib, secondColour);
    TextSetPaletteColour(dib, k, RGB(255, 255, 255));
    TextSetPaletteColour(dib, t, 0);
    TextSetPaletteColour(dib, s, 0);
    DrawBmifToDc(dc, dib, x, y, dib->biWidth, dib->biHeight, SRCAND);
    TextSetPaletteColour(dib, k, 0);
    TextSetPaletteColour(dib, s, secondColour);
    TextSetPaletteColour(dib, t, textColour); // (last: it wins when the two colours are one)
    DrawBmifToDc(dc, dib, x, y, dib->biWidth, dib->biHeight, SRCPAINT);
}

// A 24-bit section turned into a new 4-bit packed DIB of the palette (key, second, text):
// every pixel takes the nearest of the three.
BMIF *TextSectionTo4Bit(const DibSection *section, const RGBQUAD *palette)
{
    int w = section->header.biWidth, h = section->header.biHeight;
    BMIF *out = RasCreateSameParamBMIF(palette, 3, w, h, 4);
    if (!out)
        return nullptr;
    int inStride = RasStride(w, 24), outStride = RasStride(w, 4);
    BYTE *outBits = RasBmifBits(out);
    for (int r = 0; r < h; r++) {
        const BYTE *in = section->bits + (size_t)r * inStride;
        BYTE *o = outBits + (size_t)r * outStride;
        memset(o, 0, (size_t)outStride);
        for (int c = 0; c < w; c++) {
            int best = 0;
            long bestD = -1;
            for (int i = 0; i < 3; i++) {
                long db = in[c * 3] - palette[i].rgbBlue, dg = in[c * 3 + 1] - palette[i].rgbGreen,
                     dr = in[c * 3 + 2] - palette[i].rgbRed;
                long d = db * db + dg * dg + dr * dr;
                if (bestD < 0 || d < bestD)
                    best = i, bestD = d;
            }
            o[c / 2] |= (BYTE)(c % 2 ? best : best << 4);
        }
    }
    return out;
}

// The text-out path at a preview scale: the line drawn unscaled into a keyed offscreen
// bitmap, scaled, and painted at every offset with the key colour left out.
void TextRenderScaled(HDC dc, const TextPassContext *c, int x, int y, const char *line, int length, int count,
                      const TextOffset *offsets, COLORREF colour, int opaque)
{
    SIZE size;
    int firstA;
    TextExtent(dc, line, length, &c->metrics, c->italic, 0, &size, &firstA);
    if (size.cx <= 0 || size.cy <= 0)
        return;
    POINT zero = {0, 0};
    int l, t, r, b;
    RasRotateVecsCalc(&zero, c->angle / 10.0, firstA, 0, firstA + size.cx - 1, size.cy - 1, &l, &t, &r, &b,
                      nullptr);
    int bw = r - l + 1, bh = b - t + 1;
    COLORREF key = TextKeyColour(colour, c->secondColour);
    RGBQUAD palette[3] = {
        {GetBValue(key), GetGValue(key), GetRValue(key), 0},
        {GetBValue(c->secondColour), GetGValue(c->secondColour), GetRValue(c->secondColour), 0},
        {GetBValue(colour), GetGValue(colour), GetRValue(colour), 0},
    };
    DibSection *section = DibCreateSection(g_textNt ? 4 : 24, bw, bh, g_textNt ? 3 : 0, palette);
    HDC mem = section ? CreateCompatibleDC(dc) : nullptr;
    BMIF *dib = nullptr, *scaled = nullptr;
    if (mem) {
        HGDIOBJ oldBitmap = SelectObject(mem, section->bitmap);
        HGDIOBJ oldFont = SelectObject(mem, GetCurrentObject(dc, OBJ_FONT));
        HBRUSH keyBrush = CreateSolidBrush(key);
        RECT all = {0, 0, bw, bh};
        if (keyBrush) {
            FillRect(mem, &all, keyBrush);
            DeleteObject(keyBrush);
        }
        SetTextColor(mem, colour);
        SetBkColor(mem, c->secondColour);
        SetBkMode(mem, opaque ? OPAQUE : TRANSPARENT);
        TextOutA(mem, -l, -t, line, length);
        GdiFlush();
        SelectObject(mem, oldFont);
        SelectObject(mem, oldBitmap);
        DeleteDC(mem);
        dib = g_textNt ? DibSectionToPacked(section) : TextSectionTo4Bit(section, palette);
    }
    DibFreeSection(section);
    if (dib) {
        int sw = TextRound(c->xScale * bw), sh = TextRound(c->yScale * bh);
        scaled = RasConvOneDataMagSize(dib, sw < 1 ? 1 : sw, sh < 1 ? 1 : sh, RAS_MAG_BACK, nullptr);
    }
    if (scaled) {
        int px = x + TextRound(c->xScale * l), py = y + TextRound(c->yScale * t);
        for (int i = 0; i < count; i++)
            TextBlitKeyed(dc, px + offsets[i].x, py + offsets[i].y, scaled, key, colour, c->secondColour);
    }
    RasFree(scaled);
    RasFree(dib);
}

// The text-out path: TextOutA at every offset, or the scaled rendering of a preview.
void TextOutAtOffsets(HDC dc, const TextPassContext *c, int x, int y, const char *line, int length, int count,
                      const TextOffset *offsets, COLORREF colour, int opaque)
{
    if (c->xScale == 1.0 && c->yScale == 1.0) {
        for (int i = 0; i < count; i++)
            TextOutA(dc, x + offsets[i].x, y + offsets[i].y, line, length);
        return;
    }
    TextRenderScaled(dc, c, x, y, line, length, count, offsets, colour, opaque);
}

// One line at a list of offsets (repeats dropped) in the pass colour, by the glyph path
// or the text-out path.
void TextDrawAtOffsets(HDC dc, const TextPassContext *c, int x, int y, const char *line, int length,
                       TextOffset *offsets, int count, COLORREF colour, int opaque)
{
    count = TextDropRepeats(offsets, count);
    if (count <= 0 || length <= 0)
        return;
    if (c->glyphPath)
        TextGlyphLine(dc, x, y, c->depth, count, offsets, line, length, c->xScale, c->yScale, colour);
    else
        TextOutAtOffsets(dc, c, x, y, line, length, count, offsets, colour, opaque);
}

void TextDrawOnce(HDC dc, const TextPassContext *c, int x, int y, const char *line, int length, COLORREF colour,
                  int opaque)
{
    TextOffset zero = {0, 0};
    TextDrawAtOffsets(dc, c, x, y, line, length, &zero, 1, colour, opaque);
}

// First pass of a line: the shadow or extrusion copies in the second colour, or the
// opaque background of a TrueType line.
void TextShadowPass(HDC dc, const TextPassContext *c, int x, int y, const char *line, int length)
{
    if (c->style == TEXT_STYLE_SHADOW || c->style == TEXT_STYLE_EXTRUDE) {
        int count = TextShadowOffsets(c->style, c->dx, c->dy, nullptr, 0);
        TextOffset *offsets = count > 0 ? (TextOffset *)RasMalloc((DWORD)((size_t)count * sizeof(TextOffset))) : nullptr;
        if (!offsets)
            return;
        count = TextShadowOffsets(c->style, c->dx, c->dy, offsets, count);
        TextDrawAtOffsets(dc, c, x, y, line, length, offsets, count, c->secondColour, 0);
        RasFree(offsets);
        return;
    }
    if (!c->trueType || !c->opaque || length <= 0)
        return;
    SIZE size;
    int firstA;
    TextExtent(dc, line, length, &c->metrics, c->italic, c->trueType, &size, &firstA);
    int x0 = TextRound(firstA * c->xScale);
    POINT corners[5];
    TextRotateRect(x, y, c->angle, x0, 0, x0 + TextRound(size.cx * c->xScale), TextRound(size.cy * c->yScale),
                   nullptr, corners);
    HPEN pen = CreatePen(PS_SOLID, 1, c->secondColour);
    HBRUSH brush = CreateSolidBrush(c->secondColour);
    HGDIOBJ oldPen = pen ? SelectObject(dc, pen) : nullptr;
    HGDIOBJ oldBrush = brush ? SelectObject(dc, brush) : nullptr;
    Polygon(dc, corners, 5);
    if (oldBrush)
        SelectObject(dc, oldBrush);
    if (oldPen)
        SelectObject(dc, oldPen);
    if (brush)
        DeleteObject(brush);
    if (pen)
        DeleteObject(pen);
}

// Second pass of a line: the text itself; with a copy towards a negative offset the
// text moves away from the origin instead.
void TextMainPass(HDC dc, const TextPassContext *c, int x, int y, const char *line, int length)
{
    if (c->style == TEXT_STYLE_SHADOW || c->style == TEXT_STYLE_EXTRUDE) {
        if (c->dx < 0)
            x -= c->dx;
        if (c->dy < 0)
            y -= c->dy;
    }
    int opaque = c->opaque && c->style != TEXT_STYLE_SHADOW && c->style != TEXT_STYLE_EXTRUDE;
    TextDrawOnce(dc, c, x, y, line, length, c->textColour, opaque);
}

// Selects a null pen and a new solid brush of the colour; the brush is the caller's to
// delete after putting the previous objects back.
HBRUSH TextSelectPassObjects(HDC dc, COLORREF colour)
{
    SelectObject(dc, GetStockObject(NULL_PEN));
    HBRUSH brush = CreateSolidBrush(colour);
    if (brush)
        SelectObject(dc, brush);
    return brush;
}

}  // namespace

extern "C" {

int TextDetectSystem(void)
{
    g_textNt = (TextSystemKind() & 0x20) != 0;
    return g_textNt;
}

int TextGlyphAngle(void)
{
    return g_glyphAngle;
}

int TextRasterFontAngle(const TEXTMETRICA *metrics, int angle)
{
    return metrics && IsTrueType(metrics) ? angle : 0;
}

COLORREF TextKeyColour(COLORREF textColour, COLORREF secondColour)
{
    COLORREF key = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int t = (int)(textColour >> shift) & 0xFF, s = (int)(secondColour >> shift) & 0xFF;
        int m = (t + s) / 2;
        if (m - t <= 63 && t - m <= 63)
            m = (m + 128) & 0xFF;
        key |= (COLORREF)m << shift;
    }
    return key;
}

HFONT TextMakeFont(int width, int height, int weight, int italic, int escapement, const char *face)
{
    if (!face)
        face = "";
    italic &= 0xFF;
    if (g_font.font && strcmp(g_font.face, face) == 0 && g_font.width == width && g_font.height == height &&
        g_font.weight == weight && g_font.italic == italic && g_font.escapement == escapement)
        return g_font.font;
    if (g_font.font)
        DeleteObject(g_font.font);
    memset(&g_font, 0, sizeof g_font);
    // the shell's logical font: orientation, underline, strike-out, precisions, quality
    // and pitch 0, the default character set
    LOGFONTA lf;
    memset(&lf, 0, sizeof lf);
    lf.lfWidth = width;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = (BYTE)italic;
    lf.lfEscapement = escapement;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(lf.lfFaceName, face, LF_FACESIZE);
    HFONT font = CreateFontIndirectA(&lf);
    if (!font)
        return nullptr;
    g_font.font = font;
    lstrcpynA(g_font.face, face, LF_FACESIZE);
    g_font.width = width, g_font.height = height, g_font.weight = weight, g_font.italic = italic;
    g_font.escapement = escapement;
    return font;
}

HFONT TextSelectFont(HDC dc, TEXTMETRICA *metrics, int width, int height, int weight, int italic, int *angle,
                     const char *face)
{
    memset(metrics, 0, sizeof *metrics);
    int a = angle ? *angle : 0;
    HFONT font = TextMakeFont(width, height, weight, italic, 0, face);
    // (without a font of ours the DC's own is measured and drawn with)
    HFONT previous = font ? (HFONT)SelectObject(dc, font) : (HFONT)GetCurrentObject(dc, OBJ_FONT);
    GetTextMetricsA(dc, metrics);
    a = TextRasterFontAngle(metrics, a);
    if (g_textNt && IsTrueType(metrics)) {
        g_glyphAngle = a;
    } else {
        g_glyphAngle = 0;
        if (a != 0 && font) {
            SelectObject(dc, previous); // (the cache deletes the upright font)
            HFONT turned = TextMakeFont(width, height, weight, italic, a, face);
            SelectObject(dc, turned ? turned : previous);
        }
    }
    if (angle)
        *angle = a;
    return previous;
}

void TextExtent(HDC dc, const char *text, int length, const TEXTMETRICA *metrics, int italic, int trueType,
                SIZE *size, int *firstA)
{
    size->cx = size->cy = 0;
    *firstA = 0;
    if (!text || length <= 0)
        return;
    SIZE whole = {0, 0};
    GetTextExtentPoint32A(dc, text, length, &whole);
    int width = 0, previousC = 0, first = 0;
    bool firstSeen = false;
    for (int i = 0; i < length;) {
        int step = i + 1 < length && TextIsDbcsPair(text + i) ? 2 : 1;
        UINT code = step == 2 ? (UINT)(BYTE)text[i] * 256 + (BYTE)text[i + 1] : (BYTE)text[i];
        ABC abc;
        if (GetCharABCWidthsA(dc, code, code, &abc)) {
            width += abc.abcA + (int)abc.abcB + previousC;
            if (!firstSeen && abc.abcA < 0) {
                first = abc.abcA;
                firstSeen = true;
            }
            previousC = abc.abcC;
        } else {
            INT w = 0;
            if (!GetCharWidth32A(dc, code, code, &w)) {
                SIZE one = {0, 0};
                GetTextExtentPoint32A(dc, text + i, step, &one);
                w = one.cx;
            }
            width += w + previousC;
            previousC = 0;
        }
        i += step;
    }
    if (trueType) {
        first -= metrics->tmExternalLeading;
        width = width + metrics->tmExternalLeading - first;
        if (previousC > 0)
            width += previousC;
    } else if (italic & 0xFF) {
        width += metrics->tmAveCharWidth;
    }
    size->cx = width;
    size->cy = whole.cy;
    *firstA = first;
}

void TextMeasureLine(HDC dc, int originX, int originY, const char *text, int length, double xScale, double yScale,
                     int height, const TEXTMETRICA *metrics, int italic, int trueType, int angle, int style, int dx,
                     int dy, int *x, int *y, int *w, int *h)
{
    int box[4];
    if (length <= 0) {
        TextRotateRect(originX, originY, angle, 0, 0, 0, TextRound(height * yScale), box, nullptr);
        *x = box[0], *y = box[1], *w = box[2] - box[0], *h = box[3] - box[1];
        return;
    }
    SIZE size;
    int firstA;
    TextExtent(dc, text, length, metrics, italic, trueType, &size, &firstA);
    int x0 = TextRound(firstA * xScale);
    TextRotateRect(originX, originY, angle, x0, 0, x0 + TextRound(size.cx * xScale), TextRound(size.cy * yScale),
                   box, nullptr);
    *x = box[0], *y = box[1], *w = box[2] - box[0] + 1, *h = box[3] - box[1] + 1;
    if (style != 0) {
        *w += dx < 0 ? -dx : dx;
        *h += dy < 0 ? -dy : dy;
    }
}

void TextMeasure(HDC dc, const char *text, double xScale, double yScale, int width, int height, int weight,
                 int italic, int angle, const char *face, int style, int dx, int dy, int *offsetX, int *offsetY,
                 int *sizeX, int *sizeY)
{
    *offsetX = *offsetY = *sizeX = *sizeY = 0;
    if (!dc)
        return;
    if (!text)
        text = "";
    TextDetectSystem();
    dx = TextRound(dx * xScale);
    dy = TextRound(dy * yScale);
    TEXTMETRICA tm;
    int a = angle;
    HFONT previous = TextSelectFont(dc, &tm, width, height, weight, italic, &a, face);
    int trueType = IsTrueType(&tm);
    int length = (int)strlen(text);
    // Lines lie one font height apart, as TextDraw puts them: a raster font has heights of
    // its own, so the height asked for may be less than its lines need.
    int pitch = tm.tmHeight;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (int pos = 0, line = 0; pos >= 0; line++) {
        int next;
        int n = TextNextLine(text, length, pos, &next);
        int ox, oy;
        TextRotatePoint(a, 0, TextRound(line * (double)pitch * yScale), &ox, &oy);
        int lx, ly, lw, lh;
        TextMeasureLine(dc, ox, oy, text + pos, n, xScale, yScale, height, &tm, italic, trueType, a, style, dx, dy,
                        &lx, &ly, &lw, &lh);
        if (!any || lx < left)
            left = lx;
        if (!any || ly < top)
            top = ly;
        if (!any || lx + lw > right)
            right = lx + lw;
        if (!any || ly + lh > bottom)
            bottom = ly + lh;
        any = true;
        pos = next;
    }
    SelectObject(dc, previous);
    if (length > 0) {
        *offsetX = left - 1, *offsetY = top - 1;
        *sizeX = right - left + 2, *sizeY = bottom - top + 2;
    } else {
        *offsetX = left, *offsetY = top;
        *sizeX = right - left, *sizeY = bottom - top;
    }
}

int TextShadowOffsets(int style, int dx, int dy, TextOffset *out, int capacity)
{
    if (style == TEXT_STYLE_SHADOW) {
        if (out && capacity >= 1)
            out[0].x = dx > 0 ? dx : 0, out[0].y = dy > 0 ? dy : 0;
        return 1;
    }
    if (style != TEXT_STYLE_EXTRUDE)
        return 0;
    int sx, ux, wx, sy, uy, wy;
    TextExtrusionAxis(dx, &sx, &ux, &wx);
    TextExtrusionAxis(dy, &sy, &uy, &wy);
    int n = wx > wy ? wx : wy;
    int count = 0, lastX = 0, lastY = 0;
    for (int k = 0; k <= n; k++) {
        int x = n == 0 ? sx : sx + ux * TextRound((double)wx * k / n);
        int y = n == 0 ? sy : sy + uy * TextRound((double)wy * k / n);
        // (each axis moves one way, so a repeat can only follow its twin)
        if (count > 0 && x == lastX && y == lastY)
            continue;
        if (out && count < capacity)
            out[count].x = x, out[count].y = y;
        lastX = x, lastY = y;
        count++;
    }
    return count;
}

void TextDraw(HDC dc, int x, int y, const char *text, double xScale, double yScale, int width, int height,
              int weight, int italic, int angle, const char *face, int opaque, COLORREF textColour,
              COLORREF secondColour, int style, int dx, int dy)
{
    if (!dc || !text)
        return;
    TextDetectSystem();
    TextPassContext c;
    memset(&c, 0, sizeof c);
    c.angle = angle;
    HFONT previousFont = TextSelectFont(dc, &c.metrics, width, height, weight, italic, &c.angle, face);
    c.trueType = IsTrueType(&c.metrics);
    c.glyphPath = g_textNt && c.trueType;
    c.italic = italic;
    c.xScale = xScale, c.yScale = yScale;
    c.depth = c.metrics.tmAscent - c.metrics.tmInternalLeading / 2;
    c.textColour = textColour, c.secondColour = secondColour;
    c.opaque = opaque;
    c.style = style == TEXT_STYLE_SHADOW || style == TEXT_STYLE_EXTRUDE ? style : TEXT_STYLE_PLAIN;
    c.dx = TextRound(dx * xScale), c.dy = TextRound(dy * yScale);

    COLORREF oldTextColour = GetTextColor(dc), oldBkColour = GetBkColor(dc);
    int oldBkMode = GetBkMode(dc);
    HGDIOBJ oldPen = GetCurrentObject(dc, OBJ_PEN), oldBrush = GetCurrentObject(dc, OBJ_BRUSH);
    int length = (int)strlen(text);

    for (int pass = 0; pass < 2; pass++) {
        if (pass == 0 && !(c.trueType || c.style != TEXT_STYLE_PLAIN || !opaque))
            continue;
        HBRUSH brush;
        if (pass == 0) {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, secondColour);
            brush = TextSelectPassObjects(dc, secondColour);
        } else {
            brush = TextSelectPassObjects(dc, textColour);
            SetTextColor(dc, textColour);
            if (c.style == TEXT_STYLE_PLAIN && opaque) {
                SetBkMode(dc, OPAQUE);
                SetBkColor(dc, secondColour);
            } else {
                SetBkMode(dc, TRANSPARENT);
            }
        }
        for (int pos = 0, line = 0; pos >= 0; line++) {
            int next;
            int n = TextNextLine(text, length, pos, &next);
            int ox, oy;
            TextRotatePoint(c.angle, 0, TextRound(line * (double)c.metrics.tmHeight * yScale), &ox, &oy);
            ox += x, oy += y;
            if (pass == 0)
                TextShadowPass(dc, &c, ox, oy, text + pos, n);
            else
                TextMainPass(dc, &c, ox, oy, text + pos, n);
            pos = next;
        }
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        if (brush)
            DeleteObject(brush);
    }
    SetTextColor(dc, oldTextColour);
    SetBkColor(dc, oldBkColour);
    SetBkMode(dc, oldBkMode);
    SelectObject(dc, previousFont);
}

}  // extern "C"

void DrawBmifToDc(HDC dc, const BMIF *image, int x, int y, int width, int height, DWORD rop)
{
    if (!dc || !image)
        return;
    BlitDib(dc, x, y, width, height, 0, 0, width, height, RasBmifBits(image), (const BITMAPINFO *)image,
            DIB_RGB_COLORS, rop);
}
