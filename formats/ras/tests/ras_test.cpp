/*
 * Checks the Sun raster plugin from both sides, loading and saving. Stored fixtures are compared
 * with reference pixels, while the Sun builder makes small rasters whose bytes can be followed by
 * hand, including damaged ones that must fail with a zeroed record and an error code. For saving,
 * MakePicture supplies an image, the written bytes are compared with the expected layout, and the
 * file is loaded again. Some saved files are left beside a PPM of the intended pixels for a
 * comparison outside these tests.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "fmtmade.h"

namespace {

struct Ras {
    // Each test constructs its own plugin object, so no test builds on the plugin another one
    // used.
    Plugin p{"fmtRAS.DLL", "RAS"};
};

// Big-endian header words and raw bytes of a hand-made raster.
struct Sun {
    std::vector<uint8_t> b;
    // Each builder method appends to b and returns the object, which lets a file be written as one
    // chain. The order of the calls is the order of the bytes.
    Sun &be32(uint32_t v)
    {
        for (int i = 3; i >= 0; i--)
            b.push_back((uint8_t)(v >> (8 * i)));
        return *this;
    }
    Sun &bytes(std::initializer_list<int> v)
    {
        for (int x : v)
            b.push_back((uint8_t)x);
        return *this;
    }
    Sun &header(int w, int h, int depth, int type, int mapType, int mapLength)
    {
        // The data length is written as 0, so every raster built this way also shows that loading
        // does not depend on it. A negative size wraps: -1 is stored as 0xFFFFFFFF.
        return be32(0x59A66A95).be32(w).be32(h).be32(depth).be32(0).be32(type).be32(mapType).be32(mapLength);
    }
};

TEST(Ras, FixturesLoadAsNetpbmReadsThem)
{
    Ras r;
    // Stops the test here if the plugin did not load, before its entries are called.
    ASSERT_NE(r.p.module, nullptr);
    std::istringstream names(ReadText(FixturePath("ras/manifest.txt")));
    std::string name;
    int n = 0;
    while (names >> name) {
        SCOPED_TRACE(name);
        n++;
        std::string path = FixturePath("ras/" + name + ".ras");
        EXPECT_EQ(r.p.Chk()(path.c_str()), 1);
        PluginLoaded l(r.p, path);
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.d.komaCount, 1);
        EXPECT_EQ(l.d.width, l.Image()->biWidth);
        EXPECT_EQ(l.d.height, l.Image()->biHeight);
        RgbImage want = ReadPpm(FixturePath("ras/" + name + ".ppm"));
        ASSERT_GT(want.width, 0);
        EXPECT_EQ(CountDiff(FrameToRgb(l.Image()), want), 0);
    }
    // Guards against a missing or shortened manifest, with which the loop would pass without
    // testing much.
    EXPECT_GE(n, 7);
}

struct HandCase {
    const char *name;
    Sun file;
    int bits;                       // depth of the loaded image
    std::vector<std::string> row0;  // pixels of the top row, as rrggbb
    std::vector<std::string> row1;  // of the second row (empty: no second row checked)
};

TEST(Ras, HandMadeFiles)
{
    Ras r;
    // Standard 24 and 32-bit pixels are stored blue first, so the bytes 10 20 30 are expected as
    // 302010, while type 3 keeps FF 00 00 as red. In the 1-bit cases the leftmost pixel is the
    // highest bit: 0xA0 is 1010, black and white in turn, and 0x40 is 01, the first map entry and
    // then the second.
    std::vector<HandCase> cases = {
        {"depth32_pad_dropped",
         Sun().header(2, 1, 32, 1, 0, 0).bytes({0xEE, 0x10, 0x20, 0x30, 0xEE, 0x40, 0x50, 0x60}), 24,
         {"302010", "605040"}, {}},
        {"type3_red", Sun().header(3, 1, 24, 3, 0, 0).bytes({0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0}), 24,
         {"ff0000", "ff0000", "ff0000"}, {}},
        {"depth24_row_pad", Sun().header(1, 2, 24, 1, 0, 0).bytes({1, 2, 3, 0xAA, 4, 5, 6, 0xBB}), 24, {"030201"},
         {"060504"}},
        // without a map a set bit is black (as netpbm and ImageMagick read it)
        {"depth1_no_map_set_is_black", Sun().header(4, 1, 1, 1, 0, 0).bytes({0xA0, 0}), 1,
         {"000000", "ffffff", "000000", "ffffff"}, {}},
        {"depth1_map", Sun().header(2, 1, 1, 1, 1, 6).bytes({10, 20, 30, 40, 50, 60, 0x40, 0}), 1,
         {"0a1e32", "14283c"}, {}},
        {"depth8_grey_default", Sun().header(2, 1, 8, 0, 0, 0).bytes({7, 200}), 8, {"070707", "c8c8c8"}, {}},
        {"depth8_raw_map_skipped", Sun().header(2, 1, 8, 1, 2, 6).bytes({1, 2, 3, 4, 5, 6, 9, 10}), 8,
         {"090909", "0a0a0a"}, {}},
        {"depth8_index_past_map", Sun().header(3, 1, 8, 1, 1, 6).bytes({10, 20, 30, 40, 50, 60, 1, 9, 0, 0}), 8,
         {"14283c", "0a1e32", "0a1e32"}, {}},
        {"byte_encoded_runs", Sun().header(5, 2, 8, 2, 0, 0).bytes({0x80, 3, 9, 0x80, 0, 0, 0x80, 5, 1}), 8,
         {"090909", "090909", "090909", "090909", "808080"}, {"010101", "010101", "010101", "010101", "010101"}},
        {"data_ends_early", Sun().header(2, 2, 24, 1, 0, 0).bytes({1, 2, 3, 4, 5, 6, 7, 8}), 24,
         {"030201", "060504"}, {"000000", "000000"}},
    };
    // In byte_encoded_runs a row is 5 pixels and a pad byte. 80 03 09 gives four 9s, 80 00 the
    // pixel 0x80, the plain 0 is the pad, and 80 05 01 gives six 1s, the second row with its pad:
    // 4 + 1 + 1 + 6 = 12 bytes.
    for (const HandCase &c : cases) {
        SCOPED_TRACE(c.name);
        PluginLoaded l(r.p, WriteMade(std::string(c.name) + ".ras", c.file));
        ASSERT_EQ(l.ok, 1);
        EXPECT_EQ(l.Image()->biBitCount, c.bits);
        RgbImage img = FrameToRgb(l.Image());
        for (size_t x = 0; x < c.row0.size(); x++)
            EXPECT_EQ(Px(img, (int)x, 0), c.row0[x]) << "x " << x;
        // For data_ends_early the first row uses 6 of the 8 bytes. The 2 left over are less than a
        // pixel, so the second row is expected black.
        for (size_t x = 0; x < c.row1.size(); x++)
            EXPECT_EQ(Px(img, (int)x, 1), c.row1[x]) << "x " << x;
    }
}

TEST(Ras, ByteEncodedFlatPictureLoadsCompletely)
{
    Ras r;
    // 300 x 200 of one index: three bytes per run of 256
    Sun s;
    s.header(300, 200, 8, 2, 1, 3).bytes({0x33, 0x66, 0xCC});
    // The count byte is one less than the run. 60000 pixels take 234 runs of 256 and a last one of
    // 96, stored as 95. Rows of 300 bytes need no padding, and the runs pass over row ends.
    for (int left = 300 * 200; left > 0; left -= 256)
        s.bytes({0x80, (left >= 256 ? 256 : left) - 1, 0});
    // 35 bytes of header and map and 235 runs of 3 make 740 bytes, under the limit of 1200, so the
    // picture can only be complete if the runs are expanded.
    ASSERT_LT(s.b.size(), 300u * 200 * 2 / 100);
    PluginLoaded l(r.p, WriteMade("flat.ras", s));
    ASSERT_EQ(l.ok, 1);
    RgbImage img = FrameToRgb(l.Image());
    EXPECT_EQ(Px(img, 0, 0), "3366cc");
    EXPECT_EQ(Px(img, 299, 199), "3366cc");
}

TEST(Ras, BadFilesFailWithRecordClear)
{
    Ras r;
    // Most entries break one header field. The first has the magic in reversed byte order,
    // height_negative arrives as 4294967295, huge has sizes that are valid alone but too large
    // together, and map_past_end claims a map far longer than the file.
    std::vector<std::pair<const char *, Sun>> bad = {
        {"magic", Sun().be32(0x956AA659).be32(1).be32(1).be32(8).be32(0).be32(1).be32(0).be32(0).bytes({0, 0})},
        {"type4", Sun().header(1, 1, 8, 4, 0, 0).bytes({0, 0})},
        {"maptype3", Sun().header(1, 1, 8, 1, 3, 0).bytes({0, 0})},
        {"depth16", Sun().header(1, 1, 16, 1, 0, 0).bytes({0, 0})},
        {"depth4", Sun().header(1, 1, 4, 1, 0, 0).bytes({0, 0})},
        {"width0", Sun().header(0, 1, 8, 1, 0, 0).bytes({0, 0})},
        {"height_negative", Sun().header(1, -1, 8, 1, 0, 0).bytes({0, 0})},
        {"huge", Sun().header(0x7FFFFFFF, 0x7FFFFFFF, 24, 1, 0, 0).bytes({0, 0})},
        {"map_past_end", Sun().header(1, 1, 8, 1, 1, 0x7FFFFFFE).bytes({0, 0})},
        {"header_only", Sun().header(1, 1, 8, 1, 0, 0)},
    };
    for (auto &b : bad) {
        SCOPED_TRACE(b.first);
        RasFileData d{};
        // The code outlives a call, so without this reset the value left by one case could satisfy
        // the check of the next.
        RasSetErrorAndWarningCode(0);
        EXPECT_EQ(r.p.Load()(WriteMade(std::string("bad_") + b.first + ".ras", b.second).c_str(), &d), 0);
        EXPECT_TRUE(RecordIsZero(d));
        EXPECT_NE(RasGetErrorAndWarningCode(), 0);
    }
}

TEST(Ras, CheckWantsMagicAndMoreThan32Bytes)
{
    Ras r;
    Sun s;
    s.header(1, 1, 8, 1, 0, 0);
    EXPECT_EQ(r.p.Chk()(WriteMade("c32.ras", s).c_str()), 0);
    // One byte beyond the header is enough for the check, even though the picture needs two with
    // its padding.
    s.bytes({0});
    EXPECT_EQ(r.p.Chk()(WriteMade("c33.ras", s).c_str()), 1);
    s.b[0] = 0;
    EXPECT_EQ(r.p.Chk()(WriteMade("c33bad.ras", s).c_str()), 0);
}

uint32_t Be32(const std::vector<unsigned char> &f, size_t at)
{
    // The bytes are widened before the shift, since a top byte of 0x80 or more would not fit a
    // signed int when moved up 24 bits. The caller makes sure that at + 3 is inside the file.
    return ((uint32_t)f[at] << 24) | ((uint32_t)f[at + 1] << 16) | ((uint32_t)f[at + 2] << 8) | f[at + 3];
}

// A picture of the depth with a colour table of `colours` entries and varied pixels.
BMIF *MakePicture(int w, int h, int bits, int colours)
{
    // The caller owns the result; the tests hand it to a record and free it with that. At 1 and 8
    // bits colours must be from 1 to 256, the size of the local table.
    BMIF *b;
    if (bits <= 8) {
        RGBQUAD table[256];
        for (int i = 0; i < colours; i++)
            table[i] = {(BYTE)(i * 37), (BYTE)(255 - i * 11), (BYTE)(i * 90 % 256), 0};
        b = RasCreateSameParamBMIF(table, colours, w, h, bits);
    } else {
        b = RasCreateClearBMIFStruct(1, bits, w, h);
    }
    int32_t stride = RasStride(w, bits);
    uint8_t *rows = RasBmifBits(b);
    // Clears the row padding as well, and the 1-bit branch needs it because it only sets bits.
    memset(rows, 0, (size_t)stride * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t *row = rows + (size_t)y * stride;
            if (bits == 1) {
                if ((x + 2 * y) % 3 == 0)
                    row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
            } else if (bits == 8) {
                // The remainder keeps the indices inside the table, so loading the saved file has
                // none to replace.
                row[x] = (uint8_t)((x * 7 + y * 3) % colours);
            } else {
                row[x * 3] = (uint8_t)(x * 20);
                row[x * 3 + 1] = (uint8_t)(y * 25);
                row[x * 3 + 2] = (uint8_t)(255 - x * y);
            }
        }
    return b;
}

TEST(Ras, SavesHeaderMapAndRows)
{
    Ras r;
    struct Case {
        const char *name;
        int w, h, bits, colours;
        // rowBytes is the expected file row, rounded up to an even count: 17 pixels at 1 bit need
        // 3 bytes and take 4, and 5 pixels at 24 bits need 15 and take 16.
        uint32_t rowBytes, mapType;
    } cases[] = {
        {"w3_8bit_16colours", 3, 5, 8, 16, 4, 1},
        {"w13_colours_1bit", 13, 7, 1, 2, 2, 1},
        {"w17_1bit", 17, 3, 1, 2, 4, 1},
        {"w31_8bit_256", 31, 9, 8, 256, 32, 1},
        {"w5_24bit", 5, 4, 24, 0, 16, 0},
        {"w32_24bit", 32, 11, 24, 0, 96, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BMIF *src = MakePicture(c.w, c.h, c.bits, c.colours);
        // Taken before saving, because the source picture is freed before the file is read back.
        RgbImage meant = FrameToRgb(src);
        RasFileData d = OneFrame(src);
        std::string path = TestWorkPath(std::string("saved/") + c.name + ".ras");
        ASSERT_NE(r.p.Save()(path.c_str(), &d), 0);
        RasFileFreeData(&d);
        ASSERT_TRUE(WritePpm(TestWorkPath(std::string("saved/") + c.name + ".ppm"), meant));
        std::vector<unsigned char> f = TestReadFile(path);
        ASSERT_GE(f.size(), 32u);
        EXPECT_EQ(Be32(f, 0), 0x59A66A95u);
        EXPECT_EQ(Be32(f, 4), (uint32_t)c.w);
        EXPECT_EQ(Be32(f, 8), (uint32_t)c.h);
        EXPECT_EQ(Be32(f, 12), (uint32_t)c.bits);
        EXPECT_EQ(Be32(f, 16), c.rowBytes * c.h);
        EXPECT_EQ(Be32(f, 20), 1u);
        EXPECT_EQ(Be32(f, 24), c.mapType);
        EXPECT_EQ(Be32(f, 28), (uint32_t)c.colours * 3);
        // The exact size shows that nothing follows the rows. For w3_8bit_16colours it is 32 + 48
        // + 4 x 5 = 100 bytes.
        EXPECT_EQ(f.size(), 32 + c.colours * 3 + c.rowBytes * c.h);
        PluginLoaded l(r.p, path);
        ASSERT_EQ(l.ok, 1);
        EXPECT_EQ(CountDiff(FrameToRgb(l.Image()), meant), 0);
    }
}

// A 1-bit raster made by pnmtorast (no colour map) loads with netpbm's pixels, and what
// we write of it (with a map) reads in rasttopnm as those pixels again: the saved pair is
// checked by fmtras_saves_independent.
TEST(Ras, OneBitRasterWithoutMapRoundTripsWithNetpbm)
{
    Ras r;
    PluginLoaded l(r.p, FixturePath("ras/pbm_1.ras"));
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.Image()->biBitCount, 1);
    RgbImage want = ReadPpm(FixturePath("ras/pbm_1.ppm"));
    RgbImage got = FrameToRgb(l.Image());
    ASSERT_EQ(CountDiff(got, want), 0);
    std::string path = TestWorkPath("saved/from_pnmtorast_1bit.ras");
    // Saves the loaded record as it is, so the default black and white table becomes a real map in
    // the new file.
    ASSERT_NE(r.p.Save()(path.c_str(), &l.d), 0);
    ASSERT_TRUE(WritePpm(TestWorkPath("saved/from_pnmtorast_1bit.ppm"), want));
    PluginLoaded back(r.p, path);
    ASSERT_EQ(back.ok, 1);
    EXPECT_EQ(CountDiff(FrameToRgb(back.Image()), want), 0);
}

TEST(Ras, SaveRefusesWhatItCannotWrite)
{
    Ras r;
    // A zeroed record has no frame, so the save must refuse it before touching an image.
    RasFileData empty{};
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(r.p.Save()(TestWorkPath("made/empty.ras").c_str(), &empty), 0);
    EXPECT_NE(RasGetErrorAndWarningCode(), 0);
    RasFileData d = OneFrame(RasCreateClearBMIFStruct(1, 4, 4, 4));  // the core picks 1, 8 or 24
    EXPECT_EQ(r.p.Save()(TestWorkPath("made/four.ras").c_str(), &d), 0);
    // A refused save does not take over the record, so the test still has to free it.
    RasFileFreeData(&d);
}

}  // namespace
