/*
 * Text of the paint engine: multi-line text at any angle (tenths of a degree,
 * counter-clockwise), with a face, size, weight and italic, a text colour and a second
 * colour, an optional opaque background, and a shadow copy or a solid extrusion towards
 * an offset. TextMeasure gives the box the text covers; TextDraw draws it into a DC.
 * Previews draw at a view's zoom through two scale factors; committed text uses 1.0.
 *
 * Texts are single-byte / double-byte strings of the process's code page (Shift-JIS on
 * Japanese systems): a lead byte and its trail byte are one character (TextIsDbcsPair),
 * whatever the trail byte looks like (表 is 0x95 0x5C). Lines end at CR LF.
 *
 * Two drawing paths: on systems of the NT family TrueType text is drawn glyph by glyph
 * from GetGlyphOutline with a rotation matrix and an upright font (the glyph path,
 * draw_glyph.cpp); otherwise, and for raster fonts, with TextOutA and a font whose
 * escapement is the angle (the text-out path). A raster font is never turned.
 *
 * One font is cached for the whole process and replaced only when a request differs.
 * Everything here runs on the user-interface thread.
 */
#ifndef SK_DRAW_TEXT_H
#define SK_DRAW_TEXT_H

#include <windows.h>
#include "tiles.h"
#include "strutil.h" /* TextIsDbcsPair, StrFindChar */

#ifdef __cplusplus
extern "C" {
#endif

/* Text styles. */
#define TEXT_STYLE_PLAIN 0   /* the text alone */
#define TEXT_STYLE_SHADOW 1  /* one copy in the second colour at the offset */
#define TEXT_STYLE_EXTRUDE 2 /* copies in the second colour all the way to the offset */

/* One offset of a line copy, in pixels. */
typedef struct TextOffset {
    int32_t x; /* to the right */
    int32_t y; /* downwards */
} TextOffset;

/* ------------------------------------------------------------------ layout and drawing */

/* Draws text with its top-left reference at (x, y): lines at the font's line pitch,
   turned about (x, y) by angle / 10 degrees; the shadow or extrusion copies (style, dx,
   dy) in the second colour first, then the text in the text colour, over the second
   colour when opaque is set and the style is plain. The DC's font, pen, brush, colours
   and background mode are as they were afterwards. Nothing for a null DC or text. */
void TextDraw(HDC dc, int x, int y, const char *text, double xScale, double yScale, int width, int height,
              int weight, int italic, int angle, const char *face, int opaque, COLORREF textColour,
              COLORREF secondColour, int style, int dx, int dy);

/* The box the text covers relative to its reference point: *offsetX, *offsetY its
   top-left corner, *sizeX, *sizeY its size (with a pixel of margin round a non-empty
   text). Line pitch: the font's height, as drawn. All outs are written (0 for a null DC). */
void TextMeasure(HDC dc, const char *text, double xScale, double yScale, int width, int height, int weight,
                 int italic, int angle, const char *face, int style, int dx, int dy, int *offsetX, int *offsetY,
                 int *sizeX, int *sizeY);

/* Selects the cached font for the request and reads its metrics. *angle: in, the text
   angle; out, the angle the text is drawn at (0 for a font that is not TrueType). On the
   glyph path the font stays upright and the angle is kept for the glyph matrix; on the
   text-out path a non-zero angle becomes the font's escapement. Returns the DC's previous
   font (to be selected back by the caller), null when no font could be made. */
HFONT TextSelectFont(HDC dc, TEXTMETRICA *metrics, int width, int height, int weight, int italic, int *angle,
                     const char *face);
/* The cached font for the request (kept when face (case-sensitive), width, height,
   weight, italic's low byte and escapement are all equal, else made anew); owned by the
   cache: callers never delete it. Null when it cannot be made. */
HFONT TextMakeFont(int width, int height, int weight, int italic, int escapement, const char *face);

/* Width and height of one line of the DC's font: sums of A + B per character (a pair is
   one code) plus the previous character's C; *firstA the first negative A met (else 0).
   trueType: the left overhang and a positive last C are added, the first A reduced by the
   external leading; otherwise an italic line adds the average character width. */
void TextExtent(HDC dc, const char *text, int length, const TEXTMETRICA *metrics, int italic, int trueType,
                SIZE *size, int *firstA);
/* Box of one line whose origin is (originX, originY), turned by angle / 10 degrees:
   *x, *y its corner and *w, *h its size (see TextMeasure). */
void TextMeasureLine(HDC dc, int originX, int originY, const char *text, int length, double xScale, double yScale,
                     int height, const TEXTMETRICA *metrics, int italic, int trueType, int angle, int style, int dx,
                     int dy, int *x, int *y, int *w, int *h);

/* The offsets of a line's copies in the second colour, relative to the line's origin:
   shadow: one copy at the positive parts of (dx, dy); extrusion: a solid run from one
   pixel beside the origin to the offset (see draw_text.cpp), no offset twice in a row.
   Writes at most capacity offsets (out may be null) and returns how many the style has
   (0 for plain). */
int TextShadowOffsets(int style, int dx, int dy, TextOffset *out, int capacity);

/* Key colour of the scaled text-out path: per channel the mean of the two colours, moved
   by 128 (within the byte) where it lies within 63 of the text colour, so that it differs
   from the text colour in every channel. */
COLORREF TextKeyColour(COLORREF textColour, COLORREF secondColour);

/* 1 when the system is of the NT family (refreshed by TextDetectSystem, which TextDraw
   and TextMeasure call first). */
int TextDetectSystem(void);
/* The system family code (bit 0x20 set: NT family). Its own file, so that a test program
   can put another in its place. */
int TextSystemKind(void);
/* The angle a font is drawn at: 0 when the metrics are not those of a TrueType font. */
int TextRasterFontAngle(const TEXTMETRICA *metrics, int angle);

/* ------------------------------------------------------------------ glyph path (draw_glyph.cpp) */

/* Draws one line glyph by glyph at every offset: origin (x, y), the baseline's depth below
   the line top, the scales, the pass colour (the DC's brush is already a solid brush of
   it, with the null pen). The text angle comes from the font cache. */
void TextGlyphLine(HDC dc, int x, int y, int baselineDepth, int offsetCount, const TextOffset *offsets,
                   const char *text, int length, double xScale, double yScale, COLORREF colour);
/* One glyph at every offset, its character cell at (x, y), the baseline (bx, by) from
   it. *incX, *incY: the glyph's cell increments (0 when it cannot be had). A blank glyph
   (nothing to paint: a space) advances and paints nothing. */
void TextGlyph(HDC dc, int x, int y, int bx, int by, int offsetCount, const TextOffset *offsets, unsigned code,
               double xScale, double yScale, COLORREF colour, int *incX, int *incY);
/* The text angle (tenths of a degree) the glyph path turns glyphs by: that of the last
   font selected for the glyph path (TextSelectFont). */
int TextGlyphAngle(void);
/* (0, depth) turned by the remembered text angle. */
void TextBaselineOffset(int depth, int *x, int *y);

/* Real to 16.16 fixed (truncated); 16.16 fixed to the nearest integer. */
FIXED TextFixed(double value);
int TextFixedRound(int32_t value);
/* The glyph matrix of an angle in degrees. */
void TextGlyphMatrix(MAT2 *matrix, double degrees);
/* Contours of a GGO_NATIVE outline (size bytes) to closed polygons with y downwards:
   *points (count *pointCount) and *counts (one per contour, *contourCount), both
   RasMalloc blocks the caller frees. 0 on a malformed buffer or lack of memory (outs
   null / 0). */
int TextOutlineToPolygons(const BYTE *outline, DWORD size, POINT **points, int *pointCount, int **counts,
                          int *contourCount);
/* New 1-bit packed DIB (palette black, white) of a GGO_BITMAP glyph (rows top-down,
   padded to 32 bits); caller frees with RasFree. */
BMIF *TextGlyphBitmap(const BYTE *rows, int width, int height);
/* Paints the set bits of a 1-bit DIB at (x, y) in the colour (AND, then OR). */
void TextBlitMask(HDC dc, int x, int y, COLORREF colour, BMIF *mask);
/* New 1-bit DIB holding the mask ORed in at every offset (moved by minus the offsets'
   least x and y, minX / minY, in a box of width x height). Caller frees. */
BMIF *TextMaskAtOffsets(const BMIF *mask, int offsetCount, const TextOffset *offsets, int minX, int minY, int width,
                        int height);

#ifdef __cplusplus
}

/* Draws a whole packed DIB unscaled at (x, y) with the raster operation, through the
   strip blits (BlitDib). (C++ linkage: the shell declares and calls it so.) */
void DrawBmifToDc(HDC dc, const BMIF *image, int x, int y, int width, int height, DWORD rop);
#endif

#endif
