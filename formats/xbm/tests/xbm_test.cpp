/*
 * Exercises the XBM plug-in through its check, load and save entry points, with every test opening
 * its own plug-in object. Loading is compared with reference pictures and with short texts whose
 * black pixels are listed by hand. Saving starts from pictures built in memory, wraps them in a
 * one-frame record, and then either compares the written text or loads it back and compares
 * pixels. Bad texts and an empty record must be refused. Where later steps depend on a result, an
 * ASSERT ends the test; elsewhere an EXPECT lets it go on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "fmtmade.h"

namespace {

struct Xbm {
    Plugin p{"fmtXBM.DLL", "XBM"};
};

// A 1-bit picture with the given palette and pixels set where on(x, y) says.
BMIF *MakeMono(int w, int h, RGBQUAD c0, RGBQUAD c1, const std::function<bool(int, int)> &on)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 1, w, h);
    RGBQUAD *pal = RasBmifPalette(b);
    pal[0] = c0;
    pal[1] = c1;
    int32_t stride = RasStride(w, 1);
    // The pixel loop only ORs bits in, so the rows, padding included, must start at zero.
    memset(RasBmifBits(b), 0, (size_t)stride * h);
    // Rows are stored bottom-up and the leftmost pixel is the high bit. With h = 2, pixel (9, 0)
    // goes to stored row 1, byte 1, mask 0x40.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (on(x, y))
                RasBmifBits(b)[(size_t)(h - 1 - y) * stride + x / 8] |= (uint8_t)(0x80 >> (x % 8));
    return b;
}

const RGBQUAD kWhite = {255, 255, 255, 0};
const RGBQUAD kBlack = {0, 0, 0, 0};

bool IsBlack(const RgbImage &img, int x, int y)
{
    const uint8_t *p = img.At(x, y);
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

TEST(Xbm, FixturesLoadAsNetpbmReadsThem)
{
    Xbm x;
    ASSERT_NE(x.p.module, nullptr);
    std::istringstream names(ReadText(FixturePath("xbm/manifest.txt")));
    std::string name;
    int n = 0;
    // Names are split at white space, so a fixture name cannot contain a blank.
    while (names >> name) {
        SCOPED_TRACE(name);
        n++;
        EXPECT_EQ(x.p.Chk()(FixturePath("xbm/" + name + ".xbm").c_str()), 1);
        PluginLoaded l(x.p, FixturePath("xbm/" + name + ".xbm"));
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.d.komaCount, 1);
        const BMIF *b = l.Image();
        EXPECT_EQ(b->biBitCount, 1);
        EXPECT_EQ(l.d.width, b->biWidth);
        EXPECT_EQ(l.d.height, b->biHeight);
        // The palette order is fixed as well as the look: index 0 must be white (3 * 255 = 765)
        // and index 1 black.
        const RGBQUAD *pal = RasBmifPalette(b);
        EXPECT_EQ(pal[0].rgbRed + pal[0].rgbGreen + pal[0].rgbBlue, 765);
        EXPECT_EQ(pal[1].rgbRed + pal[1].rgbGreen + pal[1].rgbBlue, 0);
        RgbImage want = ReadPpm(FixturePath("xbm/" + name + ".ppm"));
        // A reference without pixels must stop the test here, before it is compared with the
        // loaded frame.
        ASSERT_GT(want.width, 0);
        EXPECT_EQ(CountDiff(FrameToRgb(b), want), 0);
    }
    // Without this count, a missing or empty manifest would run no iteration and the test would
    // pass.
    EXPECT_GE(n, 6);
}

// One source text and what loading it must give; x and y are the frame position, taken from the
// hot spot defines, or 0 without them.
struct TextCase {
    const char *name;
    const char *text;
    int width, height, x, y;
    std::vector<std::pair<int, int>> black;  // every black pixel
};

TEST(Xbm, HandMadeTexts)
{
    Xbm x;
    // In XBM the lowest bit is the leftmost pixel. In x11_w10 the second byte 0x02 blackens x = 9,
    // while 0x80 in row 1 would be x = 15, outside the width. In x10_w16 the 16-bit value 0x0100
    // blackens x = 8. Rows without data stay white, as in short_array. In the last case two char
    // values make one 9-pixel row; taken as shorts, the first value alone would fill the row and
    // leave it white.
    const TextCase cases[] = {
        {"x11_w10", "#define a_width 10\n#define a_height 2\nstatic char a_bits[] = {\n0x01, 0x02, 0x00, 0x80 };\n",
         10, 2, 0, 0, {{0, 0}, {9, 0}}},
        {"x10_w16", "#define a_width 16\n#define a_height 2\nstatic short a_bits[] = { 0x0001, 0x0100};", 16, 2, 0,
         0, {{0, 0}, {8, 1}}},
        {"hotspot", "#define c_width 8\n#define c_height 1\n#define c_x_hot 3\n#define c_y_hot 4\n"
                    "static unsigned char c_bits[] = { 0xff};",
         8, 1, 3, 4, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}},
        {"short_array", "#define s_width 8\n#define s_height 3\nstatic char s_bits[] = { 0x01 };", 8, 3, 0, 0,
         {{0, 0}}},
        {"decimal_and_brace", "#define d_width 8\n#define d_height 2\nstatic char d_bits[] = {\n3,\n2}, 255, 255\n",
         8, 2, 0, 0, {{0, 0}, {1, 0}, {1, 1}}},
        {"other_defines", "#define ZZ 5\n#define q_width 3\n#define q_other 9\n#define q_height 1\n"
                          "/* \x95\x5c comment */ static char q_bits[] = { 0X04};",
         3, 1, 0, 0, {{2, 0}}},
        {"char_after_short_wins", "#define w_width 9\n#define w_height 1\nstatic short char w_bits[] = { 0x00,0x01};",
         9, 1, 0, 0, {{8, 0}}},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        PluginLoaded l(x.p, WriteText(std::string(c.name) + ".xbm", c.text));
        ASSERT_EQ(l.ok, 1);
        EXPECT_EQ(l.d.koma[0].x, c.x);
        EXPECT_EQ(l.d.koma[0].y, c.y);
        RgbImage img = FrameToRgb(l.Image());
        // The size must match before the listed coordinates are used to index the picture.
        ASSERT_EQ(img.width, c.width);
        ASSERT_EQ(img.height, c.height);
        // The count and the list work together: the listed pixels are distinct, so if all are
        // black and the totals agree, no other pixel is black.
        int blacks = 0;
        for (int yy = 0; yy < img.height; yy++)
            for (int xx = 0; xx < img.width; xx++)
                blacks += IsBlack(img, xx, yy);
        EXPECT_EQ(blacks, (int)c.black.size());
        for (auto &b : c.black)
            EXPECT_TRUE(IsBlack(img, b.first, b.second)) << b.first << "," << b.second;
    }
}

TEST(Xbm, BadTextsFailWithRecordClear)
{
    Xbm x;
    const char *bad[] = {
        "#define a_width 8\nstatic char a_bits[] = {0x01};\n",                     // no height
        "#define a_width 8\n#define a_height 0\nstatic char a_bits[] = {0x01};",   // height 0
        "#define a_width -8\n#define a_height 2\nstatic char a_bits[] = {0x01};",  // negative width
        "#define a_width 8\n#define a_height 2\nstatic char a_bits[] = 0x01;",     // no "{"
        "#define a_width 8\n#define a_height 2\n",                                 // no array
        " #define a_width 8\n#define a_height 2\nstatic char a_bits[] = {1};",     // not at the start
        "#define a_width 99999999\n#define a_height 99999999\nstatic char b[] = {1};",  // too large
    };
    int i = 0;
    for (const char *t : bad) {
        SCOPED_TRACE(t);
        RasFileData d{};
        // Cleared before each load, so a code found afterwards comes from this text and not from
        // the one before.
        RasSetErrorAndWarningCode(0);
        EXPECT_EQ(x.p.Load()(WriteText("bad" + std::to_string(i++) + ".xbm", t).c_str(), &d), 0);
        EXPECT_TRUE(RecordIsZero(d));
        EXPECT_NE(RasGetErrorAndWarningCode(), 0);
    }
}

TEST(Xbm, CheckWantsDefineAndMoreThan16Bytes)
{
    Xbm x;
    // This text is exactly 16 bytes and is refused; one more digit makes 17 and passes. The
    // upper-case text also has 17 bytes, so only its letter case can fail it. The last path is not
    // written by these tests.
    EXPECT_EQ(x.p.Chk()(WriteText("c16", "#define a_w 1234").c_str()), 0);
    EXPECT_EQ(x.p.Chk()(WriteText("c17", "#define a_w 12345").c_str()), 1);
    EXPECT_EQ(x.p.Chk()(WriteText("cup", "#DEFINE a_w 12345").c_str()), 0);
    EXPECT_EQ(x.p.Chk()(TestWorkPath("made/none.xbm").c_str()), 0);
}

// The values part of a saved text: everything after the "{" line.
std::string Values(const std::string &text)
{
    size_t at = text.find("{\r\n");
    // The 3 skips the brace, CR and LF. A text without them gives an empty string, which matches
    // none of the expected values.
    return at == std::string::npos ? "" : text.substr(at + 3);
}

TEST(Xbm, SavedTextLayout)
{
    Xbm x;
    // The cases fix details of the layout: twelve values go on a line, and a full last line has no
    // comma before the closing brace, while the shorter last lines here keep one. The extension is
    // dropped from the array name in any letter case, but .bmp stays. A hot spot define appears
    // only for a non-zero coordinate, so logo.bmp has y alone.
    struct Case {
        const char *file;  // saved under made/
        int w, h, x, y;
        // Left empty, it skips the header comparison for that case.
        std::string head;    // the text up to the values
        std::string values;  // the text after "{" CR LF
    } cases[] = {
        {"twelve.xbm", 8, 12, 0, 0,
         "#define twelve_width 8\r\n#define twelve_height 12\r\nstatic unsigned char twelve_bits[] = {\r\n",
         "  0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00};\r\n"},
        {"thirteen.XBM", 8, 13, 0, 0, "",
         "  0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00,\r\n  0x01,};\r\n"},
        {"logo.Xbm", 3, 1, 3, 4,
         "#define logo_width 3\r\n#define logo_height 1\r\n#define logo_x_hot 3\r\n#define logo_y_hot 4\r\n"
         "static unsigned char logo_bits[] = {\r\n",
         "  0x01,};\r\n"},
        // a double-byte name whose second byte is a backslash stays whole
        {"\x95\x5c.xbm", 3, 1, 0, 0,
         "#define \x95\x5c_width 3\r\n#define \x95\x5c_height 1\r\nstatic unsigned char \x95\x5c_bits[] = {\r\n",
         "  0x01,};\r\n"},
        {"logo.bmp", 3, 1, 0, 2,
         "#define logo.bmp_width 3\r\n#define logo.bmp_height 1\r\n#define logo.bmp_y_hot 2\r\n"
         "static unsigned char logo.bmp_bits[] = {\r\n",
         "  0x01,};\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // leftmost pixel black on every other row, from the top
        RasFileData d = OneFrame(MakeMono(c.w, c.h, kWhite, kBlack, [](int px, int py) { return px == 0 && py % 2 == 0; }),
                                 c.x, c.y);
        std::string path = TestWorkPath(std::string("made/") + c.file);
        EXPECT_NE(x.p.Save()(path.c_str(), &d), 0);
        RasFileFreeData(&d);
        std::string text = ReadText(path);
        if (!c.head.empty()) {
            EXPECT_EQ(text.substr(0, c.head.size()), c.head);
        }
        EXPECT_EQ(Values(text), c.values);
    }
}

TEST(Xbm, SavesDarkerColourAsSetBitsAndRoundTrips)
{
    Xbm x;
    // The second term adds pixels the first misses: (3, 3) gives 24 % 7 = 3 and is set only
    // because px == py.
    auto pattern = [](int px, int py) { return (px * 3 + py * 5) % 7 < 3 || px == py; };
    // RGBQUAD starts with blue, so {128, 0, 0, 0} is navy. Its sum of squares, 16384, is below the
    // grey's 120000, so index 0 is the dark one there. None of the widths 37 and 20 fills its last
    // byte, which covers partial bytes.
    struct Case {
        const char *name;
        int w, h;
        RGBQUAD c0, c1;
    } cases[] = {
        {"plain_37x23", 37, 23, kWhite, kBlack},
        {"inverted_palette_20x9", 20, 9, kBlack, kWhite},
        {"grey_on_navy_8x5", 8, 5, {128, 0, 0, 0}, {200, 200, 200, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BMIF *src = MakeMono(c.w, c.h, c.c0, c.c1, pattern);
        // Taken for its size and storage; the loop below overwrites every pixel with the expected
        // black or white.
        RgbImage meant = FrameToRgb(src);
        // the darker colour becomes black, the brighter white
        bool c0Dark = c.c0.rgbRed * c.c0.rgbRed + c.c0.rgbGreen * c.c0.rgbGreen + c.c0.rgbBlue * c.c0.rgbBlue <
                      c.c1.rgbRed * c.c1.rgbRed + c.c1.rgbGreen * c.c1.rgbGreen + c.c1.rgbBlue * c.c1.rgbBlue;
        for (int py = 0; py < c.h; py++)
            for (int px = 0; px < c.w; px++) {
                // A set pattern pixel has colour c1, a clear one c0. With c0 dark, a clear pixel
                // gives false != true and becomes 0; with c1 dark, a set pixel does.
                uint8_t v = (pattern(px, py) != c0Dark) ? 0 : 255;
                uint8_t *o = &meant.rgb[((size_t)py * c.w + px) * 3];
                o[0] = o[1] = o[2] = v;
            }
        RasFileData d = OneFrame(src);
        std::string path = TestWorkPath(std::string("saved/") + c.name + ".xbm");
        ASSERT_NE(x.p.Save()(path.c_str(), &d), 0);
        RasFileFreeData(&d);
        ASSERT_TRUE(WritePpm(TestWorkPath(std::string("saved/") + c.name + ".ppm"), meant));
        PluginLoaded l(x.p, path);
        ASSERT_EQ(l.ok, 1);
        EXPECT_EQ(CountDiff(FrameToRgb(l.Image()), meant), 0);
    }
}

TEST(Xbm, SavesDeeperFramesThroughConversion)
{
    Xbm x;
    BMIF *b = RasCreateClearBMIFStruct(1, 24, 12, 6);
    int32_t stride = RasStride(12, 24);
    // Columns 0 to 5 are black and 6 to 11 white in every row, so the bottom-up row order does not
    // matter here.
    for (int y = 0; y < 6; y++)
        for (int xx = 0; xx < 12; xx++)
            memset(RasBmifBits(b) + (size_t)y * stride + xx * 3, xx < 6 ? 0 : 255, 3);
    RasFileData d = OneFrame(b);
    std::string path = TestWorkPath("made/deep.xbm");
    ASSERT_NE(x.p.Save()(path.c_str(), &d), 0);
    EXPECT_EQ(d.koma[0].image->biBitCount, 1);  // the record's frame was converted in place
    RasFileFreeData(&d);
    PluginLoaded l(x.p, path);
    ASSERT_EQ(l.ok, 1);
    RgbImage img = FrameToRgb(l.Image());
    // Opposite corners, one from each half, show that the dark side stayed dark after conversion,
    // saving and loading.
    EXPECT_TRUE(IsBlack(img, 0, 0));
    EXPECT_FALSE(IsBlack(img, 11, 5));

    // A zeroed record has no frame to write, so saving must report failure.
    RasFileData empty{};
    EXPECT_EQ(x.p.Save()(TestWorkPath("made/empty.xbm").c_str(), &empty), 0);
}

}  // namespace
