// Text of the paint engine in raster (bitmap) fonts: a font that is not TrueType is always
// drawn by the text-out path, never turned; its lines must lie inside the box TextMeasure
// gives, in Latin and in Japanese, and a Shift-JIS pair stays one character.
//
// The fonts are the test's own: Windows 3 raster font files (.FNT) written here and added
// to the process alone (AddFontResourceEx, FR_PRIVATE), so that nothing depends on which
// raster fonts a system has. Every glyph but the space is a solid block as wide as its
// cell, so that the ink shows each character cell exactly.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "draw_test_canvas.h"
#include "draw_text.h"

namespace {

// ------------------------------------------------------------------ the fonts

struct RasterFace {
    const char *name; // face name
    BYTE charSet;     // ANSI_CHARSET or SHIFTJIS_CHARSET
    int height;       // pixel height of every cell
    int ascent;       // rows above the baseline
    int first, last;  // character codes held
};

// The faces: a Latin one, and a Japanese one (Shift-JIS character set, the single-byte
// characters including the half-width kana; double-byte characters are not in it and are
// drawn as its default character).
const RasterFace kLatinFace = {"Sketchy Raster", ANSI_CHARSET, 16, 13, 0x20, 0x7E};
const RasterFace kJapaneseFace = {"Sketchy Raster J", SHIFTJIS_CHARSET, 14, 11, 0x20, 0xDF};

// Cell width of a character: a few widths, so that a character counted twice or missed
// shows in the width of a line.
int CellWidth(int code)
{
    return code == ' ' ? 4 : 5 + code % 4;
}

void Put16(std::vector<BYTE> &f, size_t at, int v)
{
    f[at] = (BYTE)v;
    f[at + 1] = (BYTE)(v >> 8);
}

void Put32(std::vector<BYTE> &f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        f[at + i] = (BYTE)(v >> (8 * i));
}

// A version 2 raster font file of the face.
std::vector<BYTE> MakeFnt(const RasterFace &face)
{
    const size_t header = 118;
    int count = face.last - face.first + 1;
    size_t table = header, bits = table + 4 * (size_t)(count + 1); // (one entry more, as the format has)
    std::vector<BYTE> f(bits, 0);
    int maxWidth = 0, widthSum = 0;
    for (int i = 0; i < count; i++) {
        int code = face.first + i, w = CellWidth(code), columns = (w + 7) / 8;
        maxWidth = w > maxWidth ? w : maxWidth;
        widthSum += w;
        Put16(f, table + 4 * (size_t)i, w);
        Put16(f, table + 4 * (size_t)i + 2, (int)f.size());
        // column-major: for every 8 pixel wide column, its rows from the top
        for (int c = 0; c < columns; c++) {
            int inColumn = w - 8 * c < 8 ? w - 8 * c : 8;
            BYTE row = code == ' ' ? 0 : (BYTE)(0xFF << (8 - inColumn));
            for (int r = 0; r < face.height; r++)
                f.push_back(row);
        }
    }
    Put16(f, table + 4 * (size_t)count, 0);
    Put16(f, table + 4 * (size_t)count + 2, (int)f.size());
    size_t faceAt = f.size();
    f.insert(f.end(), face.name, face.name + strlen(face.name) + 1);
    Put16(f, 0, 0x200);                       // version
    Put32(f, 2, (uint32_t)f.size());          // file size
    memcpy(&f[6], "test font", 9);            // copyright
    Put16(f, 66, 0);                          // raster
    Put16(f, 68, face.height * 72 / 96);      // points
    Put16(f, 70, 96);                         // vertical resolution
    Put16(f, 72, 96);                         // horizontal resolution
    Put16(f, 74, face.ascent);                // ascent
    Put16(f, 76, 0);                          // internal leading
    Put16(f, 78, 0);                          // external leading
    Put16(f, 83, FW_NORMAL);                  // weight
    f[85] = face.charSet;                     // character set
    Put16(f, 86, 0);                          // variable pitch
    Put16(f, 88, face.height);                // pixel height
    f[90] = FF_SWISS | 1;                     // (bit 0: variable pitch)
    Put16(f, 91, widthSum / count);           // average width
    Put16(f, 93, maxWidth);                   // maximum width
    f[95] = (BYTE)face.first;
    f[96] = (BYTE)face.last;
    f[97] = (BYTE)('?' - face.first);         // default character
    f[98] = (BYTE)(' ' - face.first);         // break character
    Put16(f, 99, 0);                          // (width bytes: not used by a variable font)
    Put32(f, 105, (uint32_t)faceAt);          // face name
    Put32(f, 113, (uint32_t)bits);            // glyph bits
    return f;
}

// The faces added to this process for the test program's run.
class RasterFonts {
public:
    bool Add(const RasterFace &face)
    {
        char dir[MAX_PATH], path[MAX_PATH];
        if (!GetTempPathA(sizeof dir, dir))
            return false;
        snprintf(path, sizeof path, "%ssk_raster_%lu_%d.fnt", dir, GetCurrentProcessId(), (int)paths_.size());
        std::vector<BYTE> bytes = MakeFnt(face);
        FILE *f = fopen(path, "wb");
        if (!f)
            return false;
        bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        ok = fclose(f) == 0 && ok;
        paths_.push_back(path);
        return ok && AddFontResourceExA(path, FR_PRIVATE, nullptr) > 0;
    }
    ~RasterFonts()
    {
        for (const std::string &p : paths_) {
            RemoveFontResourceExA(p.c_str(), FR_PRIVATE, nullptr);
            DeleteFileA(p.c_str());
        }
    }

private:
    std::vector<std::string> paths_;
};

struct Box {
    int left, top, right, bottom; // inclusive; right < left when empty
    bool Empty() const { return right < left || bottom < top; }
};

// Bounding box of the pixels that are not white.
Box Ink(const TestCanvas &c)
{
    GdiFlush();
    Box b = {c.width, c.height, -1, -1};
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++) {
            const BYTE *p = c.At(x, y);
            if (p[0] != 255 || p[1] != 255 || p[2] != 255) {
                b.left = x < b.left ? x : b.left, b.right = x > b.right ? x : b.right;
                b.top = y < b.top ? y : b.top, b.bottom = y > b.bottom ? y : b.bottom;
            }
        }
    return b;
}

class RasterTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fonts_ = new RasterFonts;
        added_ = fonts_->Add(kLatinFace) && fonts_->Add(kJapaneseFace);
    }
    static void TearDownTestSuite()
    {
        delete fonts_;
        fonts_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(added_);
        ASSERT_EQ(932u, GetACP());
        // the faces are what the text code gets when it asks for them: raster fonts of
        // their heights and character sets
        TestCanvas c(8, 8);
        ASSERT_TRUE(c.Ok());
        for (const RasterFace *face : {&kLatinFace, &kJapaneseFace}) {
            HFONT font = TextMakeFont(0, face->height, FW_NORMAL, 0, 0, face->name);
            ASSERT_NE(nullptr, font);
            HGDIOBJ old = SelectObject(c.dc, font);
            TEXTMETRICA tm;
            char got[LF_FACESIZE] = "";
            GetTextMetricsA(c.dc, &tm);
            GetTextFaceA(c.dc, sizeof got, got);
            SelectObject(c.dc, old);
            EXPECT_STREQ(face->name, got);
            EXPECT_EQ(0, tm.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_VECTOR)) << face->name;
            EXPECT_EQ(face->height, tm.tmHeight) << face->name;
            EXPECT_EQ(face->charSet, tm.tmCharSet) << face->name;
        }
    }
    static RasterFonts *fonts_;
    static bool added_;
};

RasterFonts *RasterTextTest::fonts_ = nullptr;
bool RasterTextTest::added_ = false;

std::wstring Wide(const char *sjis)
{
    wchar_t buf[256];
    int n = MultiByteToWideChar(932, 0, sjis, -1, buf, 256);
    return n > 0 ? std::wstring(buf, (size_t)n - 1) : std::wstring();
}

// ------------------------------------------------------------------ inside the measured box

struct InsideCase {
    const char *name;
    const RasterFace *face;
    const char *text;
    int height;    // requested (a raster font answers with the heights it has)
    int weight, italic, angle;
    double scale;
    int opaque, style, dx, dy;
};

// Every way of drawing a raster font stays inside the box TextMeasure gives for the same
// request, and the box is the text's (no side more than a line away from the ink).
TEST_F(RasterTextTest, DrawsInsideTheMeasuredBox)
{
    const RasterFace *latin = &kLatinFace, *japanese = &kJapaneseFace;
    const InsideCase cases[] = {
        {"latin", latin, "Hello, gjy World!", 16, 400, 0, 0, 1.0, 0, 0, 0, 0},
        {"latin three lines", latin, "one\r\ntwo\r\nthree", 16, 400, 0, 0, 1.0, 0, 0, 0, 0},
        {"latin three lines, taller request", latin, "one\r\ntwo\r\nthree", 24, 400, 0, 0, 1.0, 0, 0, 0, 0},
        {"latin three lines, smaller request", latin, "one\r\ntwo\r\nthree", 10, 400, 0, 0, 1.0, 0, 0, 0, 0},
        {"latin turned (stays level)", latin, "Level text", 16, 400, 0, 450, 1.0, 0, 0, 0, 0},
        {"latin bold italic", latin, "Bold italic", 16, 700, 1, 0, 1.0, 0, 0, 0, 0},
        {"latin opaque", latin, "Opaque", 16, 400, 0, 0, 1.0, 1, 0, 0, 0},
        {"latin shadow", latin, "Shadow", 16, 400, 0, 0, 1.0, 0, 1, -3, 2},
        {"latin extrusion", latin, "Deep", 16, 400, 0, 0, 1.0, 0, 2, 4, 3},
        {"latin half", latin, "Preview at half", 16, 400, 0, 0, 0.5, 0, 0, 0, 0},
        {"latin half two lines turned", latin, "Half\r\nsize", 16, 400, 0, 900, 0.5, 1, 0, 0, 0},
        {"japanese", japanese, "表示の確認", 14, 400, 0, 0, 1.0, 0, 0, 0, 0},
        {"japanese mixed two lines", japanese, "ｶﾅ表\\示\r\nA表B", 14, 400, 0, 0, 1.0, 0, 0, 0, 0},
        {"japanese two lines, smaller request", japanese, "表計算\r\nソフト", 9, 400, 0, 0, 1.0, 0, 0, 0, 0},
        {"japanese opaque turned", japanese, "背景表", 14, 400, 0, 300, 1.0, 1, 0, 0, 0},
        {"japanese extrusion", japanese, "立体表示", 14, 400, 0, 0, 1.0, 0, 2, -4, 3},
        {"japanese half", japanese, "縮小表示", 14, 400, 0, 0, 0.5, 0, 1, 4, 4},
    };
    for (const InsideCase &t : cases) {
        SCOPED_TRACE(t.name);
        TestCanvas c(400, 300);
        ASSERT_TRUE(c.Ok());
        const int x = 150, y = 120;
        int ox, oy, sx, sy;
        TextMeasure(c.dc, t.text, t.scale, t.scale, 0, t.height, t.weight, t.italic, t.angle, t.face->name, t.style,
                    t.dx, t.dy, &ox, &oy, &sx, &sy);
        ASSERT_GT(sx, 0);
        ASSERT_GT(sy, 0);
        TextDraw(c.dc, x, y, t.text, t.scale, t.scale, 0, t.height, t.weight, t.italic, t.angle, t.face->name,
                 t.opaque, RGB(0, 0, 160), RGB(200, 40, 40), t.style, t.dx, t.dy);
        Box ink = Ink(c);
        ASSERT_FALSE(ink.Empty());
        EXPECT_GE(ink.left, x + ox);
        EXPECT_GE(ink.top, y + oy);
        EXPECT_LT(ink.right, x + ox + sx);
        EXPECT_LT(ink.bottom, y + oy + sy);
        int slack = (int)(t.face->height * t.scale) + 2;
        EXPECT_LE(ink.left - (x + ox), slack);
        EXPECT_LE(ink.top - (y + oy), slack);
        EXPECT_LE(x + ox + sx - 1 - ink.right, slack);
        EXPECT_LE(y + oy + sy - 1 - ink.bottom, slack);
    }
}

// ------------------------------------------------------------------ double-byte text

// A Shift-JIS string in a raster font is drawn and measured as the platform draws and
// measures the same characters: the ink of TextOutW of the Unicode text in the same font,
// and its extent. A split pair (a lone lead byte, then the trail byte as a backslash or a
// letter) would draw other characters of other widths.
TEST_F(RasterTextTest, DoubleBytePairsStayWhole)
{
    const char *texts[] = {"表", "表\\表", "a表ソb", "ｱ表ｲ\\", "ソ十能表申"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        TestCanvas ours(300, 60), theirs(300, 60);
        ASSERT_TRUE(ours.Ok() && theirs.Ok());
        TextDraw(ours.dc, 10, 10, text, 1, 1, 0, kJapaneseFace.height, 400, 0, 0, kJapaneseFace.name, 0, 0, 0, 0,
                 0, 0);
        int ox, oy, sx, sy;
        TextMeasure(ours.dc, text, 1, 1, 0, kJapaneseFace.height, 400, 0, 0, kJapaneseFace.name, 0, 0, 0, &ox, &oy,
                    &sx, &sy);
        HFONT font = TextMakeFont(0, kJapaneseFace.height, 400, 0, 0, kJapaneseFace.name);
        HGDIOBJ old = SelectObject(theirs.dc, font);
        SetBkMode(theirs.dc, TRANSPARENT);
        std::wstring w = Wide(text);
        TextOutW(theirs.dc, 10, 10, w.c_str(), (int)w.size());
        SIZE extent = {0, 0};
        GetTextExtentPoint32W(theirs.dc, w.c_str(), (int)w.size(), &extent);
        SelectObject(theirs.dc, old);
        Box a = Ink(ours), b = Ink(theirs);
        ASSERT_FALSE(b.Empty());
        ASSERT_FALSE(a.Empty());
        EXPECT_EQ(b.left, a.left);
        EXPECT_EQ(b.right, a.right);
        EXPECT_EQ(b.top, a.top);
        EXPECT_EQ(b.bottom, a.bottom);
        // the measured box is the extent with a pixel of margin round it
        EXPECT_EQ(-1, ox);
        EXPECT_EQ(-1, oy);
        EXPECT_EQ(extent.cx + 3, sx);
        EXPECT_EQ(extent.cy + 3, sy);
    }
}

// A raster font is never turned: any angle draws exactly the level text.
TEST_F(RasterTextTest, AnglesAreIgnored)
{
    for (const RasterFace *face : {&kLatinFace, &kJapaneseFace}) {
        SCOPED_TRACE(face->name);
        TestCanvas level(300, 200), turned(300, 200);
        ASSERT_TRUE(level.Ok() && turned.Ok());
        TextDraw(level.dc, 100, 100, "Ab表\r\nCd", 1, 1, 0, face->height, 400, 0, 0, face->name, 0, 0, 0, 0, 0, 0);
        TextDraw(turned.dc, 100, 100, "Ab表\r\nCd", 1, 1, 0, face->height, 400, 0, 900, face->name, 0, 0, 0, 0, 0, 0);
        EXPECT_TRUE(level.SameAs(turned));
        EXPECT_FALSE(Ink(level).Empty());
    }
}

}  // namespace
