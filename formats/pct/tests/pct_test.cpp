#include <gtest/gtest.h>

#include <sstream>

#include "fmtmade.h"

namespace {

const Plugin &Pct()
{
    static Plugin p("fmtPCT.DLL", "PCT");
    return p;
}

struct Loaded {
    RasFileData d{};
    int ok = 0;
    explicit Loaded(const std::string &path) { ok = Pct().Load()(path.c_str(), &d); }
    ~Loaded() { RasFileFreeData(&d); }
    BMIF *image() const { return d.koma ? d.koma[0].image : nullptr; }
};

// Version-2 picture start: file header, size, frame, version, header opcode (ends even).
Be Version2(int w, int h)
{
    Be f;
    f.zeros(512).u16(0).rect(0, 0, h, w).u16(0x0011).u16(0x02FF).u16(0x0C00).zeros(24);
    return f;
}

// An 8-bit pixel map opcode 0x98 of w x 1 with the given table entries (index, grey).
Be &PixMap8(Be &f, int w, int flags, const std::vector<std::pair<int, int>> &table, const std::vector<uint8_t> &row)
{
    f.u16(0x98).u16(0x8000 | 8).rect(0, 0, 1, w);
    f.u16(0).u16(0).u32(0).u32(0).u32(0).u16(0).u16(8).u16(1).u16(8).u32(0).u32(0).u32(0);
    f.u32(0).u16(flags).u16((int)table.size() - 1);
    for (auto &e : table)
        f.u16(e.first).u16(e.second * 257).u16(e.second * 257).u16(e.second * 257);
    f.rect(0, 0, 1, w).rect(0, 0, 1, w).u16(0);
    f.u8((int)row.size() + 1).u8((int)row.size() - 1);  // one literal run
    for (uint8_t v : row)
        f.u8(v);
    return f;
}

// Pictures ImageMagick and netpbm wrote, and the hand-made ones, load with the pixels
// they hold and the last long comment before the picture as the description.
TEST(PctLoad, Fixtures)
{
    std::vector<unsigned char> text = TestReadFile(FixturePath("pct/manifest.txt"));
    ASSERT_FALSE(text.empty()) << "fixtures missing";
    std::istringstream manifest(std::string(text.begin(), text.end()));
    std::string name;
    int n = 0;
    while (manifest >> name) {
        SCOPED_TRACE(name);
        RgbImage want = ReadPpm(FixturePath("pct/" + name + ".ppm"));
        ASSERT_GT(want.width, 0);
        std::string path = FixturePath("pct/" + name + ".pct");
        EXPECT_EQ(Pct().Chk()(path.c_str()), 1);
        Loaded l(path);
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.d.komaCount, 1);
        EXPECT_EQ(l.d.width, want.width);
        EXPECT_EQ(l.d.height, want.height);
        BMIF *img = l.image();
        bool direct = name.find("rgb") != std::string::npos || name.find("16bit") != std::string::npos ||
                      name.find("32bit") != std::string::npos;
        EXPECT_EQ(img->biBitCount, direct ? 32 : 8);
        EXPECT_EQ(CountDiff(FrameToRgb(img), want), 0);
        std::vector<unsigned char> comment = TestReadFile(FixturePath("pct/" + name + ".txt"));
        if (comment.empty()) {
            EXPECT_EQ(l.d.description, nullptr);
        } else {
            ASSERT_NE(l.d.description, nullptr);
            EXPECT_EQ(std::string(l.d.description), std::string(comment.begin(), comment.end()));
        }
        n++;
    }
    EXPECT_GE(n, 14);
}

TEST(PctLoad, DrawingOnlyPictureFails)
{
    std::string path = FixturePath("pct/vector.pct");
    EXPECT_EQ(Pct().Chk()(path.c_str()), 1);
    RasSetErrorAndWarningCode(0);
    Loaded l(path);
    EXPECT_EQ(l.ok, 0);
    EXPECT_TRUE(RecordIsZero(l.d));
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrReadFailed);
}

// Indices past the colour table show entry 0; a table given by value places its entries.
TEST(PctLoad, TableByValueAndIndicesPastIt)
{
    Be f = Version2(4, 1);
    PixMap8(f, 4, 0, {{2, 100}, {0, 50}}, {2, 0, 1, 9}).u16(0x00FF);
    Loaded l(WriteMade("byvalue.pct", f));
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(RasGetColorCntFromBMIF(l.image()), 3);
    RgbImage got = FrameToRgb(l.image());
    EXPECT_EQ(got.At(0, 0)[0], 100);
    EXPECT_EQ(got.At(1, 0)[0], 50);
    EXPECT_EQ(got.At(2, 0)[0], 0);   // entry 1 was never given
    EXPECT_EQ(got.At(3, 0)[0], 50);  // 9 is past the table: entry 0
}

// A reserved opcode of 0x0100 to 0x7FFF carries twice its high byte of data, whatever its
// low byte: the picture after it loads. (ImageMagick adds a byte when the low byte is 0x80
// or more and then finds no picture; for low bytes below 0x80 it agrees, which the
// fixture hand_v2_reserved_low checks.)
TEST(PctLoad, ReservedOpcodesSkipTwiceTheirHighByte)
{
    struct Case {
        int op, length;
    } cases[] = {{0x0100, 2}, {0x0180, 2}, {0x01FF, 2}, {0x0280, 4}, {0x0C80, 24}, {0x7F80, 254}, {0x7FFF, 254}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        Be f = Version2(4, 1);
        f.u16(c.op);
        for (int i = 0; i < c.length; i++)
            f.u8(i % 2 ? 0x98 : 0x00);  // data that reads as image opcodes when misaligned
        PixMap8(f, 4, 0x8000, {{0, 10}, {1, 20}, {2, 30}}, {2, 1, 0, 2}).u16(0x00FF);
        char name[32];
        snprintf(name, sizeof(name), "reserved_%04x.pct", c.op);
        Loaded l(WriteMade(name, f));
        ASSERT_EQ(l.ok, 1);
        RgbImage got = FrameToRgb(l.image());
        ASSERT_EQ(got.width, 4);
        EXPECT_EQ(got.At(0, 0)[0], 30);
        EXPECT_EQ(got.At(1, 0)[0], 20);
        EXPECT_EQ(got.At(2, 0)[0], 10);
        EXPECT_EQ(got.At(3, 0)[0], 30);
    }
}

TEST(PctLoad, DamagedPicturesFail)
{
    Be pattern = Version2(4, 1);
    pattern.u16(0x12).u16(3).zeros(8);  // pattern type 3
    PixMap8(pattern, 4, 0x8000, {{0, 1}}, {0, 0, 0, 0}).u16(0xFF);
    Be index256 = Version2(4, 1);
    PixMap8(index256, 4, 0, {{256, 1}}, {0, 0, 0, 0}).u16(0xFF);
    Be endFirst = Version2(4, 1);
    endFirst.u16(0xFF);
    PixMap8(endFirst, 4, 0x8000, {{0, 1}}, {0, 0, 0, 0});
    Be badVersion = Version2(4, 1);
    badVersion.b[512 + 2 + 8 + 2] = 0x03;
    Be longSkip = Version2(4, 1);
    longSkip.u16(0x8200).u32(0x7FFFFFF0);  // data past the end of the file
    Be emptyBounds = Version2(4, 1);
    PixMap8(emptyBounds, 4, 0x8000, {{0, 1}}, {0, 0, 0, 0});
    emptyBounds.b[512 + 2 + 8 + 4 + 26 + 2 + 2 + 4] = 0;  // bounds bottom 1 -> 0
    emptyBounds.b[512 + 2 + 8 + 4 + 26 + 2 + 2 + 5] = 0;
    struct Case {
        const char *name;
        Be *file;
        int chk;
    } cases[] = {{"pattern3", &pattern, 1},  {"index256", &index256, 1}, {"endfirst", &endFirst, 1},
                 {"version3", &badVersion, 0}, {"longskip", &longSkip, 1}, {"emptybounds", &emptyBounds, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteMade(std::string(c.name) + ".pct", *c.file);
        EXPECT_EQ(Pct().Chk()(path.c_str()), c.chk);
        RasSetErrorAndWarningCode(0);
        Loaded l(path);
        EXPECT_EQ(l.ok, 0);
        EXPECT_TRUE(RecordIsZero(l.d));
        EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrReadFailed);
    }
}

// Rows that run out after the picture was made leave the rest unwritten; the load holds.
TEST(PctLoad, RowsCutShortStillLoad)
{
    Be f = Version2(4, 1);
    PixMap8(f, 4, 0x8000, {{0, 10}, {1, 20}}, {1, 1, 1, 1});
    f.b.resize(f.b.size() - 3);
    Loaded l(WriteMade("cutrows.pct", f));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(l.d.width, 4);
}

TEST(PctEntries, Identity)
{
    char ver[16] = {}, copy[256] = {}, ja[128] = {}, en[128] = {};
    ((RasLibVerProc)Pct().Entry("LibVer"))(ver);
    ((RasLibCopyrightProc)Pct().Entry("LibCopyright"))(copy);
    ((RasLibTypeTextProc)Pct().Entry("LibTypeText"))(ja, en);
    EXPECT_STREQ(ver, "1.00.00");
    EXPECT_STREQ(en, "Macintosh PCT (Pict)");
    EXPECT_STREQ(ja, "Macintosh PCT (Pict)");
    EXPECT_GT(strlen(copy), 0u);
    EXPECT_EQ(((RasLibBitPerPixelProc)Pct().Entry("LibBitPerPixel"))(), 0x800080u);
    EXPECT_EQ(((RasLibTypeProc)Pct().Entry("LibType"))(), 0x2002000u);
    EXPECT_EQ(Pct().Save(), nullptr);
    EXPECT_EQ(Pct().Chk()(FixturePath("pct/src.ppm").c_str()), 0);
}

}  // namespace
