/*
 * Runs the PSD plugin through its entry points, on stored fixtures and on small documents built
 * byte by byte. MakePsd lays out such a document, WriteMade turns it into a file, and Loaded loads
 * it and frees the record when the test scope ends. Good files are judged by their decoded pixels.
 * Refused ones must return 0, leave the record zeroed and set an error code, so the tests of
 * refusals clear that code before each load.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "fmtmade.h"

namespace {

// The plugin is constructed on the first call and then shared by the tests here, so a test must
// not depend on being the first to use it.
const Plugin &Psd()
{
    static Plugin p("fmtPSD.DLL", "PSD");
    return p;
}

struct Loaded {
    RasFileData d{};
    int ok = 0;
    // The record is zeroed before the load, and the destructor frees it whether or not the load
    // worked. Pointers from image() therefore die with this object.
    explicit Loaded(const std::string &path) { ok = Psd().Load()(path.c_str(), &d); }
    ~Loaded() { RasFileFreeData(&d); }
    BMIF *image() const { return d.koma ? d.koma[0].image : nullptr; }
};

// A document of the given header with empty sections except the colour mode data.
Be MakePsd(int channels, int w, int h, int depth, int mode, const std::vector<uint8_t> &modeData,
           int compression, const std::vector<uint8_t> &pixels)
{
    Be f;
    // Height goes before width. These fields take 26 bytes, so the length of the colour mode data
    // sits at bytes 26 to 29, which DamagedHeadersFail relies on.
    f.raw({'8', 'B', 'P', 'S'}).u16(1).u16(0).u16(0).u16(0).u16(channels).u32((uint32_t)h).u32((uint32_t)w);
    f.u16(depth).u16(mode).u32((uint32_t)modeData.size()).raw(modeData);
    f.u32(0).u32(0).u16(compression).raw(pixels);
    return f;
}

// Every document ImageMagick wrote loads with the pixels it reads back (or was given).
TEST(PsdLoad, IndependentFixtures)
{
    std::vector<unsigned char> text = TestReadFile(FixturePath("psd/manifest.txt"));
    ASSERT_FALSE(text.empty()) << "fixtures missing";
    std::istringstream manifest(std::string(text.begin(), text.end()));
    std::string name;
    int n = 0;
    while (manifest >> name) {
        SCOPED_TRACE(name);
        RgbImage want = ReadPpm(FixturePath("psd/" + name + ".ppm"));
        ASSERT_GT(want.width, 0);
        std::string path = FixturePath("psd/" + name + ".psd");
        EXPECT_EQ(Psd().Chk()(path.c_str()), 1);
        Loaded l(path);
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.d.komaCount, 1);
        EXPECT_EQ(l.d.koma[0].x, 0);
        EXPECT_EQ(l.d.koma[0].alpha, nullptr);
        EXPECT_EQ(l.d.width, want.width);
        EXPECT_EQ(l.d.height, want.height);
        BMIF *img = l.image();
        // The prefix of the fixture's name decides the expected depth: rgb, wide and layers give
        // 24 bits, other names 8.
        bool rgb = name.compare(0, 3, "rgb") == 0 || name.compare(0, 4, "wide") == 0 ||
                   name.compare(0, 6, "layers") == 0;
        EXPECT_EQ(img->biBitCount, rgb ? 24 : 8);
        if (name.compare(0, 4, "gray") == 0) {
            const RGBQUAD *pal = RasBmifPalette(img);
            ASSERT_EQ(RasGetColorCntFromBMIF(img), 256);
            for (int i = 0; i < 256; i++)
                ASSERT_TRUE(pal[i].rgbRed == i && pal[i].rgbGreen == i && pal[i].rgbBlue == i) << i;
        }
        EXPECT_EQ(CountDiff(FrameToRgb(img), want), 0);
        n++;
    }
    // Without a minimum count, a manifest that was cut short would pass with hardly any file
    // tested.
    EXPECT_GE(n, 11);
}

TEST(PsdLoad, RefusedKinds)
{
    struct Case {
        const char *file;
        // Check and load may disagree: the CMYK file is turned down by both, while the 16-bit one
        // passes the check and fails only on loading.
        int chk;
    } cases[] = {{"psd/cmyk.psd", 0}, {"psd/rgb16.psd", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = FixturePath(c.file);
        EXPECT_EQ(Psd().Chk()(path.c_str()), c.chk);
        RasSetErrorAndWarningCode(0);
        Loaded l(path);
        EXPECT_EQ(l.ok, 0);
        EXPECT_TRUE(RecordIsZero(l.d));
        EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrReadFailed);
    }
}

// PackBits rows: a run that crosses the row's width is cut there, the next row starts
// with the next flag byte; 128 is a no-op.
TEST(PsdLoad, PackBitsRunCutAtWidth)
{
    // The counts claim 4 and 3 bytes, but the rows really take 3 and 4. A loader that went by them
    // would start row 2 at the 1 instead of the flag byte 2. 0xFD asks for 257 - 253 = 4 copies,
    // of which the row keeps 3.
    std::vector<uint8_t> px = {0, 4, 0, 3,        // byte counts (skipped, not trusted)
                               0x80, 0xFD, 7,     // no-op, then 4 x 7 for a 3-wide row
                               2, 1, 2, 3};       // row 2: literal 1, 2, 3
    Loaded l(WriteMade("cut.psd", MakePsd(1, 3, 2, 8, 1, {}, 1, px)));
    ASSERT_EQ(l.ok, 1);
    RgbImage got = FrameToRgb(l.image());
    const int want[2][3] = {{7, 7, 7}, {1, 2, 3}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(got.At(x, y)[0], want[y][x]) << x << "," << y;
}

TEST(PsdLoad, IndexedPaletteFromThirdsAndIndicesPastTable)
{
    // two entries: (10, 20, 30) and (40, 50, 60); index 5 is past the table
    std::vector<uint8_t> mode = {10, 40, 20, 50, 30, 60};
    Loaded l(WriteMade("idx.psd", MakePsd(1, 3, 1, 8, 2, mode, 0, {1, 0, 5})));
    ASSERT_EQ(l.ok, 1);
    BMIF *img = l.image();
    ASSERT_EQ(RasGetColorCntFromBMIF(img), 2);
    RgbImage got = FrameToRgb(img);
    EXPECT_EQ(got.At(0, 0)[0], 40);
    EXPECT_EQ(got.At(0, 0)[2], 60);
    EXPECT_EQ(got.At(1, 0)[1], 20);
    EXPECT_EQ(got.At(2, 0)[0], 10);  // entry 0
}

TEST(PsdLoad, ShortDataLeavesZeros)
{
    // RGB 2 x 2 raw: red channel complete, green only one byte, blue missing
    Loaded l(WriteMade("short.psd", MakePsd(3, 2, 2, 8, 3, {}, 0, {1, 2, 3, 4, 9})));
    ASSERT_EQ(l.ok, 1);
    RgbImage got = FrameToRgb(l.image());
    // Channels lie one after another, 4 bytes each here, so the fifth byte, 9, is the green of
    // pixel (0, 0).
    EXPECT_EQ(got.At(1, 1)[0], 4);
    EXPECT_EQ(got.At(0, 0)[1], 9);
    EXPECT_EQ(got.At(1, 0)[1], 0);
    EXPECT_EQ(got.At(0, 0)[2], 0);
}

TEST(PsdLoad, DamagedHeadersFail)
{
    Be badComp = MakePsd(1, 2, 2, 8, 1, {}, 2, {0, 0, 0, 0});
    Be longSection = MakePsd(1, 2, 2, 8, 1, {}, 0, {0, 0, 0, 0});
    // The length grows from 0 to 80, while the whole file has only 44 bytes.
    longSection.b[29] = 0x50;  // colour mode data length past the file
    Be noCompression = MakePsd(1, 2, 2, 8, 1, {}, 0, {});
    // With no pixels the compression field is the end of the file, so dropping two bytes removes
    // exactly that field.
    noCompression.b.resize(noCompression.b.size() - 2);
    Be zeroWidth = MakePsd(1, 0, 2, 8, 1, {}, 0, {0, 0});
    // 30000 x 30000 x 3 is 2,700,000,000 bytes, more than a signed 32-bit size can hold, hence the
    // memory error and not the read error.
    Be huge = MakePsd(3, 30000, 30000, 8, 3, {}, 0, {0});
    struct Case {
        const char *name;
        Be *file;
        int error;
    } cases[] = {{"comp2", &badComp, RasErrReadFailed},
                 {"longsection", &longSection, RasErrReadFailed},
                 {"nocomp", &noCompression, RasErrReadFailed},
                 {"zerowidth", &zeroWidth, RasErrReadFailed},
                 {"huge", &huge, RasErrNoMemory}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RasSetErrorAndWarningCode(0);
        Loaded l(WriteMade(std::string(c.name) + ".psd", *c.file));
        EXPECT_EQ(l.ok, 0);
        EXPECT_TRUE(RecordIsZero(l.d));
        EXPECT_EQ(RasGetErrorAndWarningCode(), c.error);
    }
}

TEST(PsdEntries, Identity)
{
    // The entries receive no buffer sizes, so these arrays must be large enough for the texts.
    char ver[16] = {}, copy[256] = {}, ja[128] = {}, en[128] = {};
    ((RasLibVerProc)Psd().Entry("LibVer"))(ver);
    ((RasLibCopyrightProc)Psd().Entry("LibCopyright"))(copy);
    ((RasLibTypeTextProc)Psd().Entry("LibTypeText"))(ja, en);
    EXPECT_STREQ(ver, "1.00.02");
    EXPECT_STREQ(en, "Adobe PSD (PSD)");
    EXPECT_GT(strlen(ja), 0u);
    EXPECT_GT(strlen(copy), 0u);
    EXPECT_EQ(((RasLibBitPerPixelProc)Psd().Entry("LibBitPerPixel"))(), 0x800080u);
    EXPECT_EQ(((RasLibTypeProc)Psd().Entry("LibType"))(), 0x11u);
    EXPECT_EQ(Psd().Save(), nullptr);
}

}  // namespace
