/*
 * Drives the XPM plug-in through its own check, load and save entry points and compares the
 * results with expected pixels, text and error codes. Loading is tested on fixture files paired
 * with PPM pictures, on short texts built in the code, and on texts that must be refused. Saving
 * is tested by building bitmaps in memory, writing them under the test work folder, then comparing
 * the text or loading the file back. Tables of up to 256 colours are expected as 8-bit frames and
 * larger ones as 16-bit frames, so expected values for the latter are first reduced to 5 bits per
 * channel.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "fmtmade.h"

namespace {

// The plug-in with its initialisation done (the colour-name file read).
struct Xpm {
    // The order of these two members matters: session is constructed from the plug-in, so the
    // plug-in has to be declared first. Destruction runs the other way, which ends the session
    // while the plug-in still exists.
    Plugin p;
    PluginSession session;
    explicit Xpm(const char *dll = "fmtXPM.DLL") : p(dll, "XPM"), session(p) {}
};

// An 8-bit channel as a 16-bit frame of the reader holds it, widened back as c * 8 + 7.
uint8_t Through5Bits(uint8_t v)
{
    // A nonzero multiple of 8 falls to the step below, other values are simply cut to their top 5
    // bits. So 0xF8 (248) gives 247 >> 3 = 30 and comes back as 0xF7, 0xFF gives 31 and comes back
    // as 0xFF, and 8 gives 0 and comes back as 0 rather than 7.
    int c = (v != 0 && v % 8 == 0) ? (v - 1) >> 3 : v >> 3;
    return (uint8_t)(c ? c * 8 + 7 : 0);
}

// Takes its cases from the manifest, where names are separated by white space and each stands for
// an .xpm file and a .ppm file holding the expected picture. A new fixture needs both files and
// its line in the manifest; no code changes.
TEST(Xpm, FixturesLoadAsTheirMakersReadThem)
{
    Xpm x;
    ASSERT_NE(x.p.module, nullptr);
    std::istringstream names(ReadText(FixturePath("xpm/manifest.txt")));
    std::string name;
    int n = 0;
    while (names >> name) {
        SCOPED_TRACE(name);
        n++;
        std::string path = FixturePath("xpm/" + name + ".xpm");
        EXPECT_EQ(x.p.Chk()(path.c_str()), 1);
        PluginLoaded l(x.p, path);
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.d.komaCount, 1);
        // The fixture's name decides the expected depth, so a picture that loads as 16 bits must
        // carry "_16bit" in its name. Without it the test would expect 8 bits and compare
        // unreduced channels.
        bool deep = name.find("_16bit") != std::string::npos;
        EXPECT_EQ(l.Image()->biBitCount, deep ? 16 : 8);
        EXPECT_EQ(l.d.width, l.Image()->biWidth);
        EXPECT_EQ(l.d.height, l.Image()->biHeight);
        EXPECT_EQ(l.d.resX, 0);
        RgbImage want = ReadPpm(FixturePath("xpm/" + name + ".ppm"));
        // Stops here when the expected picture has no pixels, since a comparison against it would
        // say nothing about the plug-in.
        ASSERT_GT(want.width, 0);
        if (deep)
            for (uint8_t &c : want.rgb)
                c = Through5Bits(c);
        EXPECT_EQ(CountDiff(FrameToRgb(l.Image()), want), 0);
    }
    // A missing or emptied manifest would leave the loop without a single pass and the test green;
    // the lower bound turns that into a failure.
    EXPECT_GE(n, 8);
}

struct TextCase {
    const char *name;
    std::string text;
    int width, height, bits;
    std::vector<std::string> row0;  // top row as rrggbb
    std::vector<std::string> row1;  // second row (empty: not checked)
};

// Each case is written to a file of its own and loaded, then depth, size and the listed pixels are
// compared. The expectations also pin the fallbacks: a colour name that gives no colour becomes
// 800000, and a pixel whose code is unknown or missing from a short row takes the first colour
// line. In the short-row case "ab" supplies one of three pixels, so the row reads 405060, 102030,
// 102030.
TEST(Xpm, HandMadeTexts)
{
    Xpm x;
    const std::string head = "/* XPM */\nstatic char *a[] = {\n";
    std::vector<TextCase> cases = {
        {"hex_forms", head + "\"4 1 4 1\",\n\"a c #fff\",\"b c #ffffffffffff\",\"c c #123456\",\"d c #12345\",\n\"abcd\"};",
         4, 1, 8, {"f0f0f0", "ffffff", "123456", "125000"}, {}},
        {"names_any_case", head + "\"3 1 3 1\",\"a c red\",\"b c NAVY\",\"c c None\",\"abc\"};", 3, 1, 8,
         {"ff0000", "000080", "800000"}, {}},
        {"comments_and_keys", "/* XPM */ static char * b [] = { /* v */ \"2 2 2 1\", /* c \"x\" */\n"
                              "\"a s sym c #010203\",\"b\tm white c #0a0b0c\",/* p */\"ab\",\"ba\"};",
         2, 2, 8, {"800000", "ffffff"}, {"ffffff", "800000"}},
        {"two_char_codes_short_rows", head + "\"3 2 2 2\",\"aa c #102030\",\"ab c #405060\",\"abaa\",\"ab\"};", 3, 2, 8,
         {"405060", "102030", "102030"}, {"405060", "102030", "102030"}},
        {"unknown_code_char_is_first_lines", head + "\"3 1 2 1\",\"x c #111111\",\"y c #222222\",\"yqx\"};", 3, 1, 8,
         {"222222", "111111", "111111"}, {}},
        {"double_byte_code", head + "\"2 1 2 2\",\"\x95\x5c c #00ff00\",\"\x82\xa0 c #0000ff\",\"\x82\xa0\x95\x5c\"};",
         2, 1, 8, {"0000ff", "00ff00"}, {}},
        {"rows_past_height_ignored", head + "\"1 1 1 1\",\"a c #abcdef\",\"a\",\"a\",\"a\"};", 1, 1, 8, {"abcdef"}, {}},
        {"hot_spot_numbers_ignored", head + "\"1 1 1 1 0 0\",\"a c #abcdef\",\"a\"};", 1, 1, 8, {"abcdef"}, {}},
    };
    // 300 colours: a 16-bit frame; #F8F8F8 becomes 30 in each channel, #FFFFFF 31
    std::string many = head + "\"3 1 300 2\",\n";
    // The 298 codes run from "Aa" to "Ll", so they can't collide with "zz" and "zy" added below,
    // which bring the table to the declared 300. The red value repeats after 200 entries, leaving
    // only 202 distinct colours, so the 16-bit depth expected here follows the number of entries
    // and not of different colours.
    for (int i = 0; i < 298; i++) {
        char line[64];
        snprintf(line, sizeof line, "\"%c%c c #%02x0000\",\n", 'A' + i / 26, 'a' + i % 26, i % 200);
        many += line;
    }
    // The last code of the row, "Bc", is entry 1 * 26 + 2 = 28, colour #1c0000. Its red 28 >> 3 =
    // 3 widens to 3 * 8 + 7 = 31, the 1f0000 expected below.
    many += "\"zz c #F8F8F8\",\"zy c #FFFFFF\",\"zzzyBc\"};";
    cases.push_back({"300_colours", many, 3, 1, 16, {"f7f7f7", "ffffff", "1f0000"}, {}});
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        PluginLoaded l(x.p, WriteText(std::string(c.name) + ".xpm", c.text));
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.Image()->biBitCount, c.bits);
        RgbImage img = FrameToRgb(l.Image());
        ASSERT_EQ(img.width, c.width);
        ASSERT_EQ(img.height, c.height);
        for (size_t i = 0; i < c.row0.size(); i++)
            EXPECT_EQ(Px(img, (int)i, 0), c.row0[i]) << "x " << i;
        for (size_t i = 0; i < c.row1.size(); i++)
            EXPECT_EQ(Px(img, (int)i, 1), c.row1[i]) << "x " << i;
    }
}

// Calls the load function directly instead of going through PluginLoaded, because the record
// itself is examined after the failure: it has to be zero throughout, and an error code has to be
// set.
TEST(Xpm, BadTextsFailWithRecordClear)
{
    Xpm x;
    const std::string head = "/* XPM */\nstatic char *a[] = {\n";
    // Declares and supplies 32769 colours, one more than the 32768 values that 15 bits can tell
    // apart. The lines are really there, so the refusal can't be put down to missing colour lines.
    std::string tooMany = head + "\"1 1 32769 3\",";
    for (int i = 0; i < 32769; i++)
        tooMany += "\"abc c #000000\",";
    tooMany += "\"abc\"};";
    // Apart from the fault its name gives, each text is kept as complete as it can be, so that a
    // failure points to one check. "opening_test", for example, has a full set of strings but
    // neither an XPM comment nor the word static.
    const std::pair<const char *, std::string> bad[] = {
        {"no_brace", "/* XPM */\nstatic char *a[] = \"1 1 1 1\",\"a c #000000\",\"a\";"},
        {"three_numbers", head + "\"1 1 1\",\"a c #000000\",\"a\"};"},
        {"zero_width", head + "\"0 1 1 1\",\"a c #000000\",\"a\"};"},
        {"zero_cpp", head + "\"1 1 1 0\",\"a c #000000\",\"a\"};"},
        {"no_colours", head + "\"1 1 0 1\",\"a\"};"},
        {"colour_lines_missing", head + "\"1 1 3 1\",\"a c #000000\""},
        {"opening_test", "/* pixmap */ int a[] = {\"1 1 1 1\",\"a c #000000\",\"a\"};"},
        {"huge", head + "\"2000000000 2000000000 1 1\",\"a c #000000\",\"a\"};"},
        {"too_many_colours", tooMany},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.first);
        RasFileData d{};
        // The code is cleared before each load; otherwise an error left by the previous case would
        // satisfy the check after this one.
        RasSetErrorAndWarningCode(0);
        EXPECT_EQ(x.p.Load()(WriteText(std::string("bad_") + b.first + ".xpm", b.second).c_str(), &d), 0);
        EXPECT_TRUE(RecordIsZero(d));
        EXPECT_NE(RasGetErrorAndWarningCode(), 0);
    }
}

// The check looks at the opening text only, so it accepts texts that could not be loaded, such as
// an array of plain numbers. The two cases with "{}" and "{\"\"}" after the XPM comment sit on
// either side of the length limit: the first is exactly 32 bytes and is refused, the second is 34
// and passes.
TEST(Xpm, OpeningTest)
{
    Xpm x;
    const std::pair<std::string, int> cases[] = {
        {"/* XPM */\nstatic char *a[] = {\"1 1 1 1\"};", 1},
        {"/* xpm */ int a[] = { 1, 2, 3, 4, 5, 6, 7, 8 };", 1},
        {"STATIC char *a[] = {\"1 1 1 1\",\"a c red\"};", 1},
        {"/* some pixmap */ static char *a[] = {};", 1},
        {"/* some pixmap */ const char *a[] = {\"\"};", 0},
        {"static", 0},  // 32 bytes or fewer
        {"/* XPM */ static char *a[] = {};", 0},
        {"/* XPM */ static char *a[] = {\"\"};", 1},
        {"#define a_width 16\n#define a_height 16\n", 0},
    };
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(x.p.Chk()(WriteText("chk" + std::to_string(i++), c.first).c_str()), c.second);
    }
}

// Loads one file twice, first with a copy of the plug-in that has no colour-name file beside it,
// then with the normal one. Only the named colour may differ, 800000 against ff0000; the #00ff00
// pixel shows that numeric colours don't depend on the name file.
TEST(Xpm, WithoutTheNameFileNamesAreRed128)
{
    // the plug-in alone in a folder of its own
    std::string dir = TestWorkPath("alone/");
    std::string dll = dir + "fmtXPM.DLL";
    ASSERT_TRUE(CopyFileA((std::string(PIX_OUT_DIR) + "/fmtXPM.DLL").c_str(), dll.c_str(), FALSE));
    std::string path = WriteText("names.xpm", "/* XPM */\nstatic char *a[] = {\n\"2 1 2 1\",\"a c red\",\"b c #00ff00\",\"ab\"};");
    {
        Xpm alone(dll.c_str());
        ASSERT_NE(alone.p.module, nullptr);
        PluginLoaded l(alone.p, path);
        ASSERT_EQ(l.ok, 1);
        EXPECT_EQ(Px(FrameToRgb(l.Image()), 0, 0), "800000");
        EXPECT_EQ(Px(FrameToRgb(l.Image()), 1, 0), "00ff00");
    }
    Xpm x;
    PluginLoaded l(x.p, path);
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(Px(FrameToRgb(l.Image()), 0, 0), "ff0000");
}

// An 8-bit picture of `colours` table entries, pixel (x, y) = index(x, y).
BMIF *Make8(int w, int h, int colours, const std::function<int(int, int)> &index)
{
    // The table has room for 256 entries, so colours must not exceed that, and index must return
    // values below colours. Green is 255 - i and therefore differs in each entry, which keeps the
    // colours distinct even where the other channels wrap.
    RGBQUAD table[256];
    for (int i = 0; i < colours; i++)
        table[i] = {(BYTE)(i * 3), (BYTE)(255 - i), (BYTE)(i * 77 % 256), 0};
    BMIF *b = RasCreateSameParamBMIF(table, colours, w, h, 8);
    int32_t stride = RasStride(w, 8);
    // Rows are stored bottom-up, so y = 0, the top row, goes to the last stride of the bits.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            RasBmifBits(b)[(size_t)(h - 1 - y) * stride + x] = (uint8_t)index(x, y);
    return b;
}

// A 24-bit picture, pixel (x, y) = rgb(x, y) as 0xRRGGBB.
BMIF *Make24(int w, int h, const std::function<uint32_t(int, int)> &rgb)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    int32_t stride = RasStride(w, 24);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Same bottom-up row order as in Make8, with three bytes per pixel stored blue, green,
            // red.
            uint8_t *p = RasBmifBits(b) + (size_t)(h - 1 - y) * stride + x * 3;
            uint32_t c = rgb(x, y);
            p[0] = (uint8_t)c;
            p[1] = (uint8_t)(c >> 8);
            p[2] = (uint8_t)(c >> 16);
        }
    return b;
}

// Splits at CR LF only, so a lone line feed stays inside its line and shows up in a comparison. A
// final CR LF adds no empty last line.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// Fixes the written text byte for byte. Index 0 is written as a blank and index 1 as a dot, so the
// rows 0 1 0 and 1 0 1 become " . " and ". .". Table entry 1 is blue 3, green 254, red 77, and
// each channel is written twice over: 4d4d fefe 0303.
TEST(Xpm, SavedTextOfASmallPicture)
{
    Xpm x;
    RasFileData d = OneFrame(Make8(3, 2, 2, [](int px, int py) { return (px + py) % 2; }));
    std::string path = TestWorkPath("made/Arrow.XPM");
    ASSERT_NE(x.p.Save()(path.c_str(), &d), 0);
    RasFileFreeData(&d);
    EXPECT_EQ(ReadText(path), "/* XPM */\r\n"
                              "static char * Arrow[] = {\r\n"
                              "/* arrdown pixmap\r\n"
                              " * width height ncolors chars_per_pixel */\r\n"
                              "\"3 2 2 1\",\r\n"
                              "\"     c #0000ffff0000\",\r\n"
                              "\".    c #4d4dfefe0303\",\r\n"
                              "\" . \",\r\n"
                              "\". .\"\r\n"
                              "};\r\n");
}

// The cases stand in pairs around the limits where codes grow: 68 to 69 colours goes from one
// character to two, 4557 to 4558 from two to three. The file names show that only an .xpm ending
// is dropped from the array name, while an inner dot or another extension stays.
TEST(Xpm, CharactersPerPixelAndArrayName)
{
    Xpm x;
    struct Case {
        const char *file;
        int colours;  // 8-bit pictures up to 256, 16-bit ones (from 24 bits) above
        std::string line2;
        int cpp;
    } cases[] = {
        {"c68.xpm", 68, "static char * c68[] = {", 1},
        {"c69.xpm", 69, "static char * c69[] = {", 2},
        {"a.b.xpm", 2, "static char * a.b[] = {", 1},
        {"\x95\x5c.xpm", 2, "static char * \x95\x5c[] = {", 1},  // (the second byte is a backslash)
        {"c4557.xpm", 4557, "static char * c4557[] = {", 2},
        {"c4558.png", 4558, "static char * c4558.png[] = {", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        int w = 20, h = 10;
        BMIF *b;
        if (c.colours <= 256) {
            // The 200 pixels run through the indices in order, so each of the at most 69 table
            // entries used here occurs in the picture.
            b = Make8(w, h, c.colours, [&](int px, int py) { return (py * w + px) % c.colours; });
        } else {
            // one pixel of each of c.colours distinct 15-bit colours (channels 8c + 1 keep c)
            w = c.colours;
            h = 1;
            // The column number is split into three 5-bit channels: column 33 has red 0, green 1,
            // blue 1 and becomes 0x010909. The added 1 keeps channels off multiples of 8, which
            // would drop a step as in Through5Bits and merge neighbouring colours, making the
            // colour count in the header too small.
            b = Make24(w, h, [](int px, int) {
                return (uint32_t)((((px >> 10) & 31) << 3 | 1) << 16 | (((px >> 5) & 31) << 3 | 1) << 8 |
                                  ((px & 31) << 3 | 1));
            });
        }
        RasFileData d = OneFrame(b);
        std::string path = TestWorkPath(std::string("made/") + c.file);
        ASSERT_NE(x.p.Save()(path.c_str(), &d), 0);
        RasFileFreeData(&d);
        std::vector<std::string> lines = Lines(ReadText(path));
        ASSERT_GT(lines.size(), 5u);
        EXPECT_EQ(lines[1], c.line2);
        // Line index 4 is the size line, because the opening comment, the array line and a
        // two-line comment come before it.
        EXPECT_EQ(lines[4], "\"" + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(c.colours) + " " +
                                std::to_string(c.cpp) + "\",");
        PluginLoaded l(x.p, path);
        ASSERT_EQ(l.ok, 1);
        EXPECT_EQ(l.Image()->biBitCount, c.colours <= 256 ? 8 : 16);
    }
}

// Leaves each saved .xpm in the work folder with a .ppm of the picture it should show, and also
// loads it back here. The cpp3 case has 6000 colours, above the 4557 that two characters can hold;
// its largest value, 5999 * 5 = 29995, stays below 32768, so none repeats.
TEST(Xpm, SavesThatOtherProgramsRead)
{
    Xpm x;
    struct Case {
        const char *name;  // "_16bit" names are compared on 5 bits per channel
        BMIF *image;
    } cases[] = {
        {"pal40", Make8(23, 11, 40, [](int px, int py) { return (px * 5 + py * 3) % 40; })},
        {"pal200", Make8(30, 20, 200, [](int px, int py) { return (px * 7 + py * 11) % 200; })},
        {"deep_16bit", Make24(17, 9, [](int px, int py) { return (uint32_t)(px * 15) << 16 | (uint32_t)(py * 28) << 8 | 0xFF; })},
        {"black_white_16bit", Make24(4, 2, [](int px, int) { return px % 2 ? 0xFFFFFFu : 0u; })},
        {"cpp3_16bit", Make24(100, 60, [](int px, int py) {
             uint32_t i = (uint32_t)(py * 100 + px) * 5 % 32768;  // 6000 distinct 15-bit colours
             return ((i >> 10 & 31) << 3 | 1) << 16 | ((i >> 5 & 31) << 3 | 1) << 8 | ((i & 31) << 3 | 1);
         })},
        {"many_16bit", Make24(80, 60, [](int px, int py) { return (uint32_t)(px * 3) << 16 | (uint32_t)(py * 4) << 8 | (uint32_t)((px + py) * 8 % 256); })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RasFileData d = OneFrame(c.image);
        std::string path = TestWorkPath(std::string("saved/") + c.name + ".xpm");
        ASSERT_NE(x.p.Save()(path.c_str(), &d), 0);
        // Saving converts the frame inside the record, so the reference has to be taken after the
        // save and before the record is freed. Taken earlier, it would still hold the 24-bit
        // channels.
        RgbImage meant = FrameToRgb(d.koma[0].image);  // after the conversion to 8 or 16 bits
        ASSERT_TRUE(WritePpm(TestWorkPath(std::string("saved/") + c.name + ".ppm"), meant));
        RasFileFreeData(&d);
        PluginLoaded l(x.p, path);
        ASSERT_EQ(l.ok, 1);
        EXPECT_EQ(CountDiff(FrameToRgb(l.Image()), meant, 3), 0);
    }
    // a 24-bit frame goes out as its 16-bit conversion: channels ffff and 0000
    std::string text = ReadText(TestWorkPath("saved/black_white_16bit.xpm"));
    EXPECT_NE(text.find("c #000000000000\""), std::string::npos);
    EXPECT_NE(text.find("c #ffffffffffff\""), std::string::npos);
}

// Covers a record without frames, which must fail with an error code, and a 1-bit frame, which
// must be saved after conversion.
TEST(Xpm, SaveFailures)
{
    Xpm x;
    RasFileData empty{};
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(x.p.Save()(TestWorkPath("made/empty.xpm").c_str(), &empty), 0);
    EXPECT_NE(RasGetErrorAndWarningCode(), 0);
    // a 1-bit frame is written from its 8-bit conversion
    BMIF *mono = RasCreateClearBMIFStruct(1, 1, 9, 3);
    RGBQUAD *pal = RasBmifPalette(mono);
    pal[0] = {0, 0, 0, 0};
    pal[1] = {255, 255, 255, 0};
    // 0xAA is the bit pattern 10101010, so pixels alternate from palette entry 1, white, to entry
    // 0, black. The rows are identical, so the bottom-up order doesn't affect the result.
    memset(RasBmifBits(mono), 0xAA, (size_t)RasStride(9, 1) * 3);
    RasFileData d = OneFrame(mono);
    std::string path = TestWorkPath("made/mono.xpm");
    ASSERT_NE(x.p.Save()(path.c_str(), &d), 0);
    // The depth is read through the record and not through mono, since the save replaces the
    // frame's content with the 8-bit conversion.
    EXPECT_EQ(d.koma[0].image->biBitCount, 8);
    RasFileFreeData(&d);
    PluginLoaded l(x.p, path);
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(Px(FrameToRgb(l.Image()), 0, 0), "ffffff");
    EXPECT_EQ(Px(FrameToRgb(l.Image()), 1, 0), "000000");
}

}  // namespace
