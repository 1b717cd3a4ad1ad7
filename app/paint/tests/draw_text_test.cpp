// Text of the paint engine: the glyph path and the text-out path draw inside the box
// TextMeasure gives, with Latin and Japanese TrueType faces, turned, scaled, with shadow,
// extrusion and an opaque background; double-byte pairs stay whole (the platform's own
// TextOutW of the same string is the reference); blank glyphs advance; the copies of a
// style lie where they belong; glyph outlines become the polygons they describe.
//
// Fonts: "DejaVu Sans" (fonts-dejavu-core) and "ＭＳ ゴシック", which the test prefix
// replaces by IPA Gothic (fonts-ipafont-gothic), as the program's own session does.
// The text-out path is the path of systems outside the NT family: this program answers
// the system family itself (TextSystemKind below), so both paths run here.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "draw_text.h"

// The system family the text code sees (bit 0x20: NT family, the glyph path).
static int g_systemKind = 0x20;
extern "C" int TextSystemKind(void)
{
    return g_systemKind;
}

namespace {

const char kLatin[] = "DejaVu Sans";
const char kJapanese[] = "ＭＳ ゴシック";

struct Box {
    int left, top, right, bottom; // inclusive; right < left when empty
    bool Empty() const { return right < left || bottom < top; }
};

// A white 24-bit canvas with a memory DC.
class Canvas {
public:
    Canvas(int w, int h, COLORREF fill = RGB(255, 255, 255)) : width(w), height(h)
    {
        section = DibCreateSection(24, w, h, 0, nullptr);
        dc = CreateCompatibleDC(nullptr);
        if (section && dc) {
            old = SelectObject(dc, section->bitmap);
            Fill(fill);
        }
    }
    ~Canvas()
    {
        if (dc) {
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        DibFreeSection(section);
    }
    bool Ok() const { return section && dc; }
    void Fill(COLORREF c)
    {
        HBRUSH b = CreateSolidBrush(c);
        RECT r = {0, 0, width, height};
        FillRect(dc, &r, b);
        DeleteObject(b);
        GdiFlush();
    }
    COLORREF At(int x, int y) const
    {
        const BYTE *p = section->bits + (size_t)(height - 1 - y) * RasStride(width, 24) + x * 3;
        return RGB(p[2], p[1], p[0]);
    }
    // Bounding box of the pixels that are not the colour (or, with match, that are).
    Box Where(COLORREF c, bool match) const
    {
        GdiFlush();
        Box b = {width, height, -1, -1};
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                if ((At(x, y) == c) == match) {
                    b.left = x < b.left ? x : b.left, b.right = x > b.right ? x : b.right;
                    b.top = y < b.top ? y : b.top, b.bottom = y > b.bottom ? y : b.bottom;
                }
        return b;
    }
    Box Ink(COLORREF background = RGB(255, 255, 255)) const { return Where(background, false); }
    int Count(COLORREF c) const
    {
        GdiFlush();
        int n = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                n += At(x, y) == c;
        return n;
    }
    int width, height;
    DibSection *section = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
};

// The font the text code makes for a request, selected into a DC for the platform's own
// drawing and metrics.
struct PlainFont {
    PlainFont(HDC dc, const char *face, int height, int weight = FW_NORMAL, int italic = 0) : dc(dc)
    {
        LOGFONTA lf;
        memset(&lf, 0, sizeof lf);
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfItalic = (BYTE)italic;
        lf.lfCharSet = DEFAULT_CHARSET;
        lstrcpynA(lf.lfFaceName, face, LF_FACESIZE);
        font = CreateFontIndirectA(&lf);
        old = SelectObject(dc, font);
    }
    ~PlainFont()
    {
        SelectObject(dc, old);
        DeleteObject(font);
    }
    HDC dc;
    HFONT font;
    HGDIOBJ old;
};

std::wstring Wide(const char *sjis)
{
    wchar_t buf[256];
    int n = MultiByteToWideChar(932, 0, sjis, -1, buf, 256);
    return n > 0 ? std::wstring(buf, (size_t)n - 1) : std::wstring();
}

class TextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_systemKind = 0x20;
        // Shift-JIS texts are texts of the Japanese code page
        ASSERT_EQ(932u, GetACP());
        // the pinned faces are there and are TrueType (the glyph path needs outlines)
        Canvas c(8, 8);
        ASSERT_TRUE(c.Ok());
        for (const char *face : {kLatin, kJapanese}) {
            PlainFont f(c.dc, face, 20);
            TEXTMETRICA tm;
            ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
            EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE) << face;
            char got[LF_FACESIZE] = "";
            GetTextFaceA(c.dc, sizeof got, got);
            if (face == kJapanese)
                EXPECT_EQ(SHIFTJIS_CHARSET, tm.tmCharSet) << got;
            else
                EXPECT_STREQ(face, got);
        }
    }
    void TearDown() override { g_systemKind = 0x20; }
};

// ------------------------------------------------------------------ inside the measured box

struct InsideCase {
    const char *name;
    int systemKind;     // 0x20 glyph path, 0x10 text-out path
    const char *face;
    const char *text;
    int height, weight, italic, angle;
    double scale;
    int opaque, style, dx, dy;
};

TEST_F(TextTest, DrawsInsideTheMeasuredBox)
{
    const InsideCase cases[] = {
        {"latin glyph", 0x20, kLatin, "Hello, gjy World!", 24, 400, 0, 0, 1.0, 0, 0, 0, 0},
        {"latin glyph bold italic 30", 0x20, kLatin, "Wolf fjord", 28, 700, 1, 300, 1.0, 0, 0, 0, 0},
        {"japanese glyph two lines", 0x20, kJapanese, "表示の確認\r\n表計算ソフト", 24, 400, 0, 0, 1.0, 0, 0, 0, 0},
        {"latin glyph eight lines", 0x20, kLatin, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\ngjy8", 19, 400, 0, 0, 1.0, 0, 0,
         0, 0},
        {"japanese text-out eight lines", 0x10, kJapanese, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n表8", 17, 400, 0, 0,
         1.0, 0, 0, 0, 0},
        {"japanese glyph 90", 0x20, kJapanese, "縦書き表\r\nABC", 22, 400, 0, 900, 1.0, 0, 0, 0, 0},
        {"japanese glyph 225", 0x20, kJapanese, "ソ表\\示", 22, 400, 0, 2250, 1.0, 0, 0, 0, 0},
        {"latin glyph shadow", 0x20, kLatin, "Shadow", 24, 400, 0, 0, 1.0, 0, 1, -3, 2},
        {"japanese glyph extrusion", 0x20, kJapanese, "立体表示", 24, 400, 0, 0, 1.0, 0, 2, 4, 3},
        {"latin glyph extrusion up-left 60", 0x20, kLatin, "Deep", 30, 400, 0, 600, 1.0, 0, 2, -5, -4},
        {"latin glyph opaque", 0x20, kLatin, "Opaque fy", 24, 400, 0, 0, 1.0, 1, 0, 0, 0},
        {"japanese glyph opaque 45", 0x20, kJapanese, "背景あり表", 20, 400, 0, 450, 1.0, 1, 0, 0, 0},
        {"latin glyph half", 0x20, kLatin, "Preview at half", 32, 400, 0, 0, 0.5, 0, 0, 0, 0},
        {"japanese glyph half extrusion", 0x20, kJapanese, "縮小表示", 32, 400, 0, 0, 0.5, 0, 2, 6, 4},
        {"latin text-out", 0x10, kLatin, "Hello, gjy World!", 24, 400, 0, 0, 1.0, 0, 0, 0, 0},
        {"latin text-out 45", 0x10, kLatin, "Turned text", 24, 400, 0, 450, 1.0, 0, 0, 0, 0},
        {"japanese text-out two lines", 0x10, kJapanese, "表示の確認\r\n表計算", 24, 400, 0, 0, 1.0, 0, 0, 0, 0},
        {"japanese text-out opaque", 0x10, kJapanese, "背景表", 24, 400, 0, 0, 1.0, 1, 0, 0, 0},
        {"latin text-out shadow", 0x10, kLatin, "Shadow", 24, 400, 0, 0, 1.0, 0, 1, 3, -2},
        {"latin text-out half", 0x10, kLatin, "Preview at half", 32, 400, 0, 0, 0.5, 0, 0, 0, 0},
        {"japanese text-out half 90", 0x10, kJapanese, "縮小表", 32, 400, 0, 900, 0.5, 0, 2, 4, 4},
    };
    for (const InsideCase &t : cases) {
        SCOPED_TRACE(t.name);
        g_systemKind = t.systemKind;
        Canvas c(480, 480);
        ASSERT_TRUE(c.Ok());
        const int x = 200, y = 220;
        int ox, oy, sx, sy;
        TextMeasure(c.dc, t.text, t.scale, t.scale, 0, t.height, t.weight, t.italic, t.angle, t.face, t.style, t.dx,
                    t.dy, &ox, &oy, &sx, &sy);
        ASSERT_GT(sx, 0);
        ASSERT_GT(sy, 0);
        TextDraw(c.dc, x, y, t.text, t.scale, t.scale, 0, t.height, t.weight, t.italic, t.angle, t.face, t.opaque,
                 RGB(0, 0, 160), RGB(200, 40, 40), t.style, t.dx, t.dy);
        Box ink = c.Ink();
        ASSERT_FALSE(ink.Empty());
        EXPECT_GE(ink.left, x + ox);
        EXPECT_GE(ink.top, y + oy);
        EXPECT_LT(ink.right, x + ox + sx);
        EXPECT_LT(ink.bottom, y + oy + sy);
        // and the box is the text's, not just any large box: no side more than a line away
        int slack = (int)(t.height * t.scale) + 2;
        EXPECT_LE(ink.left - (x + ox), slack);
        EXPECT_LE(ink.top - (y + oy), slack);
        EXPECT_LE(x + ox + sx - 1 - ink.right, slack);
        EXPECT_LE(y + oy + sy - 1 - ink.bottom, slack);
        // both colours where a style or the background asks for the second one
        if (t.style || t.opaque) {
            EXPECT_GT(c.Count(RGB(200, 40, 40)), 0);
        }
        EXPECT_GT(c.Count(RGB(0, 0, 160)), 0);
    }
}

// A turned text reads along its angle: at 90 degrees the line runs upward from the
// reference point, at 180 to the left of it.
TEST_F(TextTest, TurnedLinesRunAlongTheAngle)
{
    for (int kind : {0x20, 0x10}) {
        SCOPED_TRACE(kind);
        g_systemKind = kind;
        Canvas up(300, 300), left(300, 300);
        ASSERT_TRUE(up.Ok() && left.Ok());
        TextDraw(up.dc, 150, 150, "ABCDEFG", 1, 1, 0, 20, 400, 0, 900, kLatin, 0, 0, 0, 0, 0, 0);
        TextDraw(left.dc, 150, 150, "ABCDEFG", 1, 1, 0, 20, 400, 0, 1800, kLatin, 0, 0, 0, 0, 0, 0);
        Box u = up.Ink(), l = left.Ink();
        ASSERT_FALSE(u.Empty());
        ASSERT_FALSE(l.Empty());
        EXPECT_GT(u.bottom - u.top, 3 * (u.right - u.left)); // tall and thin
        EXPECT_LE(u.bottom, 150);                            // above the reference point
        EXPECT_GE(u.left, 150);                              // the text's foot to the right
        EXPECT_GT(l.right - l.left, 3 * (l.bottom - l.top));
        EXPECT_LE(l.right, 150);
        EXPECT_LE(l.bottom, 150);
    }
}

// ------------------------------------------------------------------ double-byte text

// The glyph path draws a Shift-JIS string as the platform draws the same characters:
// the same ink box as TextOutW of the Unicode text in the same font. A split pair (a
// lone lead byte, then the trail byte as a backslash) would draw other glyphs.
TEST_F(TextTest, GlyphPathKeepsDoubleBytePairsWhole)
{
    const char *texts[] = {"表", "表\\表", "a表ソb", "ソ十能表申"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        Canvas ours(400, 80), theirs(400, 80);
        ASSERT_TRUE(ours.Ok() && theirs.Ok());
        TextDraw(ours.dc, 10, 10, text, 1, 1, 0, 32, 400, 0, 0, kJapanese, 0, 0, 0, 0, 0, 0);
        TEXTMETRICA tm;
        {
            PlainFont f(theirs.dc, kJapanese, 32);
            GetTextMetricsA(theirs.dc, &tm);
            SetBkMode(theirs.dc, TRANSPARENT);
            std::wstring w = Wide(text);
            // (our baseline lies half the internal leading above the cell's)
            TextOutW(theirs.dc, 10, 10 - tm.tmInternalLeading / 2, w.c_str(), (int)w.size());
        }
        Box a = ours.Ink(), b = theirs.Ink();
        ASSERT_FALSE(b.Empty());
        ASSERT_FALSE(a.Empty());
        EXPECT_NEAR(a.left, b.left, 1);
        EXPECT_NEAR(a.right, b.right, 1);
        EXPECT_NEAR(a.top, b.top, 1);
        EXPECT_NEAR(a.bottom, b.bottom, 1);
    }
}

// The line width sums double-byte characters as one code each: the extent of "表\" is
// the platform's extent of those two characters (texts without overhangs).
TEST_F(TextTest, ExtentCountsPairsAsOneCharacter)
{
    Canvas c(8, 8);
    ASSERT_TRUE(c.Ok());
    struct Case {
        const char *face;
        const char *texts[3];
    } cases[] = {{kJapanese, {"表\\", "表表", "ア表\\イ"}}, {kLatin, {"Wool\\word", "abc", "m\\n"}}};
    for (const Case &k : cases) {
        const char *face = k.face;
        SCOPED_TRACE(face);
        PlainFont f(c.dc, face, 30);
        TEXTMETRICA tm;
        GetTextMetricsA(c.dc, &tm);
        for (const char *text : k.texts) {
            SCOPED_TRACE(text);
            SIZE ours;
            int firstA;
            // (as a TrueType line is measured: the advance of the last character counted whole)
            TextExtent(c.dc, text, (int)strlen(text), &tm, 0, 1, &ours, &firstA);
            EXPECT_EQ(0, firstA);
            std::wstring w = Wide(text);
            SIZE theirs;
            GetTextExtentPoint32W(c.dc, w.c_str(), (int)w.size(), &theirs);
            EXPECT_NEAR(theirs.cx, ours.cx, 1);
            EXPECT_EQ(theirs.cy, ours.cy);
        }
    }
}

// ------------------------------------------------------------------ blank glyphs

// A blank glyph (the full-width space, the space) paints nothing but advances by its
// cell: the character after it lands where the platform puts it.
TEST_F(TextTest, BlankGlyphsAdvance)
{
    struct Case {
        const char *face;
        const char *text;
    } cases[] = {
        {kJapanese, "　表"},      // full-width space (0x81 0x40)
        {kJapanese, "表　　表"},
        {kLatin, "A B"},
        {kLatin, "  X"},
    };
    for (double scale : {1.0, 0.5}) {
        for (const Case &t : cases) {
            SCOPED_TRACE(std::string(t.text) + (scale == 1.0 ? " unscaled" : " half"));
            Canvas ours(400, 80), theirs(400, 80);
            ASSERT_TRUE(ours.Ok() && theirs.Ok());
            TextDraw(ours.dc, 10, 10, t.text, scale, scale, 0, 32, 400, 0, 0, t.face, 0, 0, 0, 0, 0, 0);
            PlainFont f(theirs.dc, t.face, 32);
            TEXTMETRICA tm;
            GetTextMetricsA(theirs.dc, &tm);
            std::wstring w = Wide(t.text);
            SetBkMode(theirs.dc, TRANSPARENT);
            TextOutW(theirs.dc, 10, 10 - tm.tmInternalLeading / 2, w.c_str(), (int)w.size());
            Box a = ours.Ink(), b = theirs.Ink();
            ASSERT_FALSE(a.Empty());
            ASSERT_FALSE(b.Empty());
            if (scale == 1.0) {
                EXPECT_NEAR(a.left, b.left, 1);
                EXPECT_NEAR(a.right, b.right, 1);
            } else {
                EXPECT_NEAR(a.left - 10, (b.left - 10) / 2, 2);
                EXPECT_NEAR(a.right - 10, (b.right - 10) / 2, 2);
            }
        }
    }
}

// ------------------------------------------------------------------ shadow and extrusion

TEST_F(TextTest, CopyOffsetsOfTheStyles)
{
    struct Case {
        int style, dx, dy;
        std::vector<std::pair<int, int>> offsets;
    } cases[] = {
        {TEXT_STYLE_PLAIN, 4, 3, {}},
        {7, 4, 3, {}},
        {TEXT_STYLE_SHADOW, -3, 2, {{0, 2}}},
        {TEXT_STYLE_SHADOW, 5, 6, {{5, 6}}},
        {TEXT_STYLE_EXTRUDE, 4, 3, {{1, 1}, {2, 2}, {3, 2}, {4, 3}}},
        // towards a negative offset the copies run back to the origin (the text moves)
        {TEXT_STYLE_EXTRUDE, -4, -3, {{3, 2}, {2, 1}, {1, 1}, {0, 0}}},
        {TEXT_STYLE_EXTRUDE, 1, 1, {{1, 1}}},
        {TEXT_STYLE_EXTRUDE, 0, 0, {{0, 0}}},
        // a zero offset on one axis keeps every copy on the origin's line of that axis
        {TEXT_STYLE_EXTRUDE, 0, 3, {{0, 1}, {0, 2}, {0, 3}}},
        {TEXT_STYLE_EXTRUDE, 3, 0, {{1, 0}, {2, 0}, {3, 0}}},
        {TEXT_STYLE_EXTRUDE, 0, -2, {{0, 1}, {0, 0}}},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(testing::Message() << t.style << " " << t.dx << "," << t.dy);
        int n = TextShadowOffsets(t.style, t.dx, t.dy, nullptr, 0);
        std::vector<TextOffset> got((size_t)(n > 0 ? n : 1));
        n = TextShadowOffsets(t.style, t.dx, t.dy, got.data(), n);
        ASSERT_EQ(t.offsets.size(), (size_t)n);
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(t.offsets[(size_t)i].first, got[(size_t)i].x) << i;
            EXPECT_EQ(t.offsets[(size_t)i].second, got[(size_t)i].y) << i;
        }
    }
}

// Pixels of a drawn text: the set of positions in a colour.
std::vector<std::pair<int, int>> PixelsOf(const Canvas &c, COLORREF colour)
{
    GdiFlush();
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++)
            if (c.At(x, y) == colour)
                out.push_back({x, y});
    return out;
}

// Shadow (-3, 2): the shadow 2 below the origin, the text 3 right of it; the text is
// exactly the plain text moved by (3, 0) and the visible shadow lies within the plain
// text moved by (0, 2). Both paths.
TEST_F(TextTest, ShadowWithANegativeOffsetMovesTheText)
{
    for (int kind : {0x20, 0x10}) {
        SCOPED_TRACE(kind);
        g_systemKind = kind;
        Canvas plain(300, 80), styled(300, 80);
        ASSERT_TRUE(plain.Ok() && styled.Ok());
        const COLORREF ink = RGB(0, 0, 0), shade = RGB(255, 0, 0);
        TextDraw(plain.dc, 20, 20, "Kanji 表", 1, 1, 0, 30, 700, 0, 0, kJapanese, 0, ink, shade, 0, 0, 0);
        TextDraw(styled.dc, 20, 20, "Kanji 表", 1, 1, 0, 30, 700, 0, 0, kJapanese, 0, ink, shade, 1, -3, 2);
        auto reference = PixelsOf(plain, ink);
        ASSERT_FALSE(reference.empty());
        auto text = PixelsOf(styled, ink);
        ASSERT_EQ(reference.size(), text.size());
        for (size_t i = 0; i < text.size(); i++) {
            ASSERT_EQ(reference[i].first + 3, text[i].first);
            ASSERT_EQ(reference[i].second, text[i].second);
        }
        for (auto p : PixelsOf(styled, shade))
            ASSERT_EQ(ink, plain.At(p.first, p.second - 2)) << p.first << "," << p.second;
    }
}

// Extrusion with no horizontal offset: the copies lie straight below the text, in the
// same columns (no copy one pixel to the left).
TEST_F(TextTest, ExtrusionWithoutHorizontalOffsetStaysInTheTextsColumns)
{
    for (int kind : {0x20, 0x10}) {
        SCOPED_TRACE(kind);
        g_systemKind = kind;
        Canvas c(300, 80);
        ASSERT_TRUE(c.Ok());
        const COLORREF ink = RGB(0, 0, 0), shade = RGB(255, 0, 0);
        TextDraw(c.dc, 20, 20, "Il 表", 1, 1, 0, 30, 400, 0, 0, kJapanese, 0, ink, shade, 2, 0, 4);
        Box text = c.Where(ink, true), copies = c.Where(shade, true);
        ASSERT_FALSE(text.Empty());
        ASSERT_FALSE(copies.Empty());
        EXPECT_EQ(text.left, copies.left);
        EXPECT_EQ(text.right, copies.right);
        EXPECT_EQ(text.bottom + 4, copies.bottom);
    }
}

// ------------------------------------------------------------------ scaled text-out

// The scaled text-out path paints through a keyed bitmap: the key colour never reaches
// the picture, whatever the two colours are.
TEST_F(TextTest, ScaledTextOutLeavesTheBackgroundAlone)
{
    const COLORREF background = RGB(90, 200, 120);
    const COLORREF pairs[][2] = {{RGB(0, 0, 0), RGB(0, 0, 0)},
                                 {RGB(0, 0, 0), RGB(255, 255, 255)},
                                 {RGB(128, 128, 128), RGB(130, 120, 140)},
                                 {RGB(255, 0, 0), RGB(0, 0, 255)}};
    for (int kind : {0x10, 0x20}) {
        for (const auto &p : pairs) {
            SCOPED_TRACE(testing::Message() << kind << " " << std::hex << p[0] << " " << p[1]);
            g_systemKind = kind;
            Canvas c(300, 100, background);
            ASSERT_TRUE(c.Ok());
            TextDraw(c.dc, 10, 10, "Zoomed 表示", 0.5, 0.5, 0, 40, 400, 0, 0, kJapanese, 0, p[0], p[1], 0, 0, 0);
            GdiFlush();
            int painted = 0, stray = 0;
            for (int y = 0; y < c.height; y++)
                for (int x = 0; x < c.width; x++) {
                    COLORREF v = c.At(x, y);
                    painted += v == p[0];
                    stray += v != p[0] && v != p[1] && v != background;
                }
            EXPECT_GT(painted, 20);
            EXPECT_EQ(0, stray);
        }
    }
}

// ------------------------------------------------------------------ measuring

TEST_F(TextTest, TrailingLineBreakMeasuresOneMoreLine)
{
    Canvas c(8, 8);
    ASSERT_TRUE(c.Ok());
    // lines lie one font height apart, as they are drawn (this face is 21 pixels high
    // when 20 are asked for)
    int pitch;
    {
        PlainFont f(c.dc, kJapanese, 20);
        TEXTMETRICA tm;
        ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
        pitch = tm.tmHeight;
    }
    for (const char *text : {"One line", "表\r\n二行目"}) {
        std::string more = std::string(text) + "\r\n";
        int ox, oy, sx, sy, ox2, oy2, sx2, sy2;
        TextMeasure(c.dc, text, 1, 1, 0, 20, 400, 0, 0, kJapanese, 0, 0, 0, &ox, &oy, &sx, &sy);
        TextMeasure(c.dc, more.c_str(), 1, 1, 0, 20, 400, 0, 0, kJapanese, 0, 0, 0, &ox2, &oy2, &sx2, &sy2);
        // the empty last line starts one pitch further down and reaches the requested
        // height below that
        int lines = 1 + (strchr(text, '\r') != nullptr);
        EXPECT_EQ(ox, ox2);
        EXPECT_EQ(oy, oy2);
        EXPECT_EQ(sx, sx2);
        EXPECT_LT(oy + sy, oy2 + sy2);
        EXPECT_EQ(lines * pitch + 20 + 1, oy2 + sy2);
    }
    int ox, oy, sx, sy;
    TextMeasure(c.dc, "", 1, 1, 0, 20, 400, 0, 0, kLatin, 0, 0, 0, &ox, &oy, &sx, &sy);
    EXPECT_EQ(0, ox);
    EXPECT_EQ(0, oy);
    EXPECT_EQ(0, sx);
    EXPECT_EQ(20, sy);
}

// A text that ends in a lead byte (a cut double-byte character) is measured and drawn
// without reading past its end.
TEST_F(TextTest, CutPairAtTheEnd)
{
    Canvas c(200, 60);
    ASSERT_TRUE(c.Ok());
    const char cut[] = {'A', (char)0x95, 0};
    int ox, oy, sx, sy;
    TextMeasure(c.dc, cut, 1, 1, 0, 20, 400, 0, 0, kJapanese, 0, 0, 0, &ox, &oy, &sx, &sy);
    EXPECT_GT(sx, 0);
    TextDraw(c.dc, 5, 5, cut, 1, 1, 0, 20, 400, 0, 0, kJapanese, 0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(c.Ink().Empty());
}

// The DC comes back as it was given.
TEST_F(TextTest, RestoresTheDc)
{
    for (int kind : {0x20, 0x10}) {
        g_systemKind = kind;
        Canvas c(100, 50);
        ASSERT_TRUE(c.Ok());
        HGDIOBJ font = GetCurrentObject(c.dc, OBJ_FONT), pen = GetCurrentObject(c.dc, OBJ_PEN),
                brush = GetCurrentObject(c.dc, OBJ_BRUSH);
        SetTextColor(c.dc, RGB(1, 2, 3));
        SetBkColor(c.dc, RGB(4, 5, 6));
        SetBkMode(c.dc, OPAQUE);
        TextDraw(c.dc, 2, 2, "ab表", 0.5, 0.5, 0, 20, 400, 0, 300, kJapanese, 1, 0xFF, 0xFF00, 2, 3, 3);
        EXPECT_EQ(font, GetCurrentObject(c.dc, OBJ_FONT));
        EXPECT_EQ(pen, GetCurrentObject(c.dc, OBJ_PEN));
        EXPECT_EQ(brush, GetCurrentObject(c.dc, OBJ_BRUSH));
        EXPECT_EQ(RGB(1, 2, 3), GetTextColor(c.dc));
        EXPECT_EQ(RGB(4, 5, 6), GetBkColor(c.dc));
        EXPECT_EQ(OPAQUE, GetBkMode(c.dc));
    }
}

// ------------------------------------------------------------------ glyph outlines

// A GGO_NATIVE buffer made by hand: one contour from (1, 2) with a line to (10, 2) and a
// quadratic record of three points (two control points, one end).
std::vector<BYTE> Outline(uint32_t cbOverride = 0)
{
    auto fx = [](double v) { return TextFixed(v); };
    std::vector<BYTE> out;
    auto put = [&](const void *p, size_t n) { out.insert(out.end(), (const BYTE *)p, (const BYTE *)p + n); };
    TTPOLYGONHEADER head;
    head.cb = 0;
    head.dwType = TT_POLYGON_TYPE;
    head.pfxStart.x = fx(1.75);
    head.pfxStart.y = fx(2.25);
    put(&head, sizeof head);
    WORD line[2] = {TT_PRIM_LINE, 1};
    put(line, 4);
    POINTFX p1 = {fx(10.5), fx(2.0)};
    put(&p1, sizeof p1);
    WORD curve[2] = {TT_PRIM_QSPLINE, 3};
    put(curve, 4);
    POINTFX q[3] = {{fx(12.0), fx(6.0)}, {fx(8.0), fx(10.0)}, {fx(2.0), fx(9.5)}};
    put(q, sizeof q);
    uint32_t cb = cbOverride ? cbOverride : (uint32_t)out.size();
    memcpy(out.data(), &cb, 4);
    return out;
}

TEST(TextOutlineTest, ContoursBecomeClosedPolygons)
{
    std::vector<BYTE> buf = Outline();
    POINT *points;
    int *counts, pointCount, contourCount;
    ASSERT_EQ(1, TextOutlineToPolygons(buf.data(), (DWORD)buf.size(), &points, &pointCount, &counts, &contourCount));
    ASSERT_EQ(1, contourCount);
    // line: (10.5, 2) -> 11 (halves round up); curve: B0 (12, 6) with the midpoint of B0
    // and B1 (10, 8), then B1 (8, 10) with the end (2, 9.5 -> 10); then the start's
    // integer part (1, 2) and the first point again; y negated
    const POINT want[] = {{11, -2}, {12, -6}, {10, -8}, {8, -10}, {2, -10}, {1, -2}, {11, -2}};
    ASSERT_EQ(7, pointCount);
    EXPECT_EQ(7, counts[0]);
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(want[i].x, points[i].x) << i;
        EXPECT_EQ(want[i].y, points[i].y) << i;
    }
    RasFree(points);
    RasFree(counts);
}

TEST(TextOutlineTest, MalformedBuffersAreRefused)
{
    std::vector<BYTE> good = Outline();
    POINT *points;
    int *counts, pointCount, contourCount;
    // a contour longer than the buffer
    std::vector<BYTE> longer = Outline((uint32_t)good.size() + 8);
    EXPECT_EQ(0, TextOutlineToPolygons(longer.data(), (DWORD)longer.size(), &points, &pointCount, &counts,
                                       &contourCount));
    EXPECT_EQ(nullptr, points);
    // a record announcing more points than its contour holds
    std::vector<BYTE> cut = good;
    cut.resize(cut.size() - 4);
    uint32_t cb = (uint32_t)cut.size();
    memcpy(cut.data(), &cb, 4);
    EXPECT_EQ(0, TextOutlineToPolygons(cut.data(), (DWORD)cut.size(), &points, &pointCount, &counts, &contourCount));
    // a header smaller than itself
    std::vector<BYTE> tiny = Outline(4);
    EXPECT_EQ(0, TextOutlineToPolygons(tiny.data(), (DWORD)tiny.size(), &points, &pointCount, &counts,
                                       &contourCount));
}

TEST(TextOutlineTest, FixedPointRounding)
{
    const struct {
        double v;
        int rounded;
    } cases[] = {{0.0, 0}, {2.5, 3}, {2.49, 2}, {-2.5, -2}, {-2.51, -3}, {-0.25, 0}, {100.75, 101}};
    for (const auto &t : cases) {
        FIXED f = TextFixed(t.v);
        int32_t raw = (int32_t)(((uint32_t)(uint16_t)f.value << 16) | f.fract);
        EXPECT_EQ(t.rounded, TextFixedRound(raw)) << t.v;
    }
}

// Several offsets of an unscaled glyph become one mask holding every copy: the union of
// the glyph moved by each offset, in the box from the least to the greatest offset.
TEST(TextMaskTest, CopiesAtOffsetsInOneMask)
{
    // a 3 x 2 glyph, rows top-down padded to 32 bits: X.X / .X.
    const BYTE rows[8] = {0xA0, 0, 0, 0, 0x40, 0, 0, 0};
    BMIF *glyph = TextGlyphBitmap(rows, 3, 2);
    ASSERT_NE(nullptr, glyph);
    const TextOffset offsets[] = {{-1, 0}, {0, 1}, {2, 2}};
    BMIF *all = TextMaskAtOffsets(glyph, 3, offsets, -1, 0, 3 + 3, 2 + 2);
    ASSERT_NE(nullptr, all);
    ASSERT_EQ(6, all->biWidth);
    ASSERT_EQ(4, all->biHeight);
    const char *want[4] = {"X.X...", ".X.X..", "..XX.X", "....X."};
    const BYTE *bits = RasBmifBits(all);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++) {
            const BYTE *row = bits + (size_t)(3 - y) * RasStride(6, 1);
            int set = (row[x / 8] >> (7 - x % 8)) & 1;
            EXPECT_EQ(want[y][x] == 'X', set == 1) << x << "," << y;
        }
    RasFree(all);
    RasFree(glyph);
}

}  // namespace
