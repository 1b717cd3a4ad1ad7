/*
 * Checks loading, header recognition and saving of PCX on fixtures and on small files built byte
 * by byte, by looking at the pixels, the record, the error code or the written bytes. Header makes
 * the first 128 bytes, a test appends coded data, WriteMade puts it on disk, and Loaded loads it
 * and frees the record when it leaves scope. Pictures saved under saved/ get a PPM of the same
 * base name, so a script can compare the two later; the names must stay paired. The last test goes
 * through the DLL's entries instead of calling the functions directly.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "fmtpcx.h"
#include "fmtmade.h"

namespace {

// Holds the record from the load until the destructor frees it, so it must stay a local and not be
// copied. image() is null when no frame was made; tests assert ok before they read through it.
struct Loaded {
    RasFileData d{};
    int ok = 0;
    explicit Loaded(const std::string &path) { ok = LoadPCX(path.c_str(), &d); }
    ~Loaded() { RasFileFreeData(&d); }
    BMIF *image() const { return d.koma ? d.koma[0].image : nullptr; }
};

// A 128-byte header.
Bytes Header(int encoding, int bits, int w, int h, int planes, int bpl, int xmin = 0, int ymin = 0, int dpi = 0)
{
    Bytes f;
    // The far corner is inclusive: xmin 10 with a width of 100 stores 109.
    f.u8(10).u8(5).u8(encoding).u8(bits).u16(xmin).u16(ymin).u16(xmin + w - 1).u16(ymin + h - 1);
    f.u16(dpi).u16(dpi);
    for (int i = 0; i < 48; i++)
        f.u8(i * 5);
    // These land at offsets 64 to 69, with the planes at 65 and the bytes per line at 66, where
    // the save tests read them back.
    f.u8(0).u8(planes).u16(bpl).u16(1);
    while (f.b.size() < 128)
        f.u8(0);
    return f;
}

// Every fixture loads with the pixels netpbm (or ImageMagick) sees; saved back, the file
// decodes the same in both (checked by the script test on saved/).
TEST(PcxLoad, IndependentFixtures)
{
    std::vector<unsigned char> text = TestReadFile(FixturePath("pcx/manifest.txt"));
    ASSERT_FALSE(text.empty()) << "fixtures missing";
    std::istringstream manifest(std::string(text.begin(), text.end()));
    std::string name;
    int shift = 0, n = 0;
    while (manifest >> name >> shift) {
        SCOPED_TRACE(name);
        RgbImage want = ReadPpm(FixturePath("pcx/" + name + ".ppm"));
        ASSERT_GT(want.width, 0);
        Loaded l(FixturePath("pcx/" + name + ".pcx"));
        // This has to stop the test on a failed load, because the lines below read through the
        // frame.
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.d.komaCount, 1);
        EXPECT_EQ(CountDiff(FrameToRgb(l.image()), want), 0);
        if (l.image()->biBitCount < 8)
            continue;  // the core converts these to 8 bits before saving
        std::string out = TestWorkPath("saved/fx_" + name);
        ASSERT_EQ(SavePCX((out + ".pcx").c_str(), &l.d), 1);
        EXPECT_TRUE(WritePpm(out + ".ppm", FrameToRgb(l.image())));
        n++;
    }
    // Fixtures under 8 bits leave the loop before the count, so n is the number that were also
    // saved. The bound keeps the save half from passing with nothing tried.
    EXPECT_GE(n, 6);
}

TEST(PcxLoad, FramePlacedAtTheCornerOnTheCanvas)
{
    Loaded l(FixturePath("pcx/nb_placed.pcx"));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(l.d.koma[0].x, 10);
    EXPECT_EQ(l.d.koma[0].y, 20);
    EXPECT_EQ(l.image()->biWidth, 37);
    EXPECT_EQ(l.image()->biHeight, 23);
    // The canvas runs from the origin to the frame's far corner: 10 + 37 = 47 across and 20 + 23 =
    // 43 down.
    EXPECT_EQ(l.d.width, 47);
    EXPECT_EQ(l.d.height, 43);

    Bytes f = Header(1, 8, 100, 200, 3, 100, 10, 20, 150);
    // A single coded byte is enough, since the sizes and resolution come from the header; 150 dots
    // per inch becomes 15000 per 100 inches.
    Loaded big(WriteMade("corner.pcx", f.u8(0xC1).u8(0)));
    ASSERT_EQ(big.ok, 1);
    EXPECT_EQ(big.image()->biWidth, 100);
    EXPECT_EQ(big.image()->biHeight, 200);
    EXPECT_EQ(big.d.width, 110);
    EXPECT_EQ(big.d.height, 220);
    EXPECT_EQ(big.d.resX, 15000);
    EXPECT_EQ(big.d.resY, 15000);
}

TEST(PcxLoad, ZeroDpiLeavesTheResolutionToTheTypeDefault)
{
    // 0xC6 is a run of 6, which fills 2 pixels in 3 planes; the resolution is left at Header's
    // default of 0.
    Loaded l(WriteMade("nodpi.pcx", Header(1, 8, 2, 1, 3, 2).u8(0xC6).u8(9)));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(l.d.resX, 0);
    EXPECT_EQ(l.d.resY, 0);
    int32_t x = 0, y = 0;
    LibDefDotPer100InchPCX(&x, &y);
    EXPECT_EQ(x, 30000);
    EXPECT_EQ(y, 30000);
}

TEST(PcxLoad, DataEndingEarlyLeavesTheRestZero)
{
    // 3 x 3 at 8 bits: the first row and one byte of the second, then nothing.
    Bytes f = Header(1, 8, 3, 3, 1, 3);
    // 0xC3 repeats 7 three times for the first row; 5 is below 0xC0 and so stands for itself.
    f.u8(0xC3).u8(7).u8(5);
    std::string path = WriteMade("short.pcx", f);
    Loaded l(path);
    ASSERT_EQ(l.ok, 0);  // no room for the palette: not an 8-bit file
    Bytes g = Header(1, 8, 3, 3, 3, 3);
    // A row is 3 planes of 3 bytes, so the run of 9 makes the whole first row 200. The run of 2
    // then reaches just the first plane, channel 0, of pixels 0 and 1 in the second row.
    g.u8(0xC9).u8(200).u8(0xC2).u8(100);
    Loaded rgb(WriteMade("short24.pcx", g));
    ASSERT_EQ(rgb.ok, 1);
    RgbImage img = FrameToRgb(rgb.image());
    EXPECT_EQ(img.At(2, 0)[0], 200);
    EXPECT_EQ(img.At(2, 0)[2], 200);
    EXPECT_EQ(img.At(0, 1)[0], 100);
    EXPECT_EQ(img.At(1, 1)[0], 100);
    EXPECT_EQ(img.At(2, 1)[0], 0);
    EXPECT_EQ(img.At(0, 2)[0], 0);
}

TEST(PcxCheck, HeaderTest)
{
    struct Case {
        const char *name;
        int manufacturer, version, bits, planes;
        int want;
    } cases[] = {
        {"ok.pcx", 10, 5, 8, 1, 1},      {"v0.pcx", 10, 0, 1, 1, 1},     {"v1.pcx", 10, 1, 8, 1, 0},
        {"v6.pcx", 10, 6, 8, 1, 0},      {"man.pcx", 11, 5, 8, 1, 0},    {"bits3.pcx", 10, 5, 3, 1, 0},
        {"planes0.pcx", 10, 5, 8, 0, 0}, {"planes5.pcx", 10, 5, 1, 5, 0}, {"twobit.pcx", 10, 5, 2, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = Header(1, c.bits, 4, 4, c.planes, 4);
        f.b[0] = (uint8_t)c.manufacturer;
        f.b[1] = (uint8_t)c.version;
        // One byte past the header meets the length test, so the result depends on the header
        // fields alone. Passing this check does not promise a load: 2 bits in one plane is
        // accepted here, while a 2-bit fixture is refused by LoadPCX below.
        f.u8(0);
        EXPECT_EQ(ChkPCX(WriteMade(c.name, f).c_str()), c.want);
    }
    Bytes bare = Header(1, 8, 4, 4, 1, 4);
    EXPECT_EQ(ChkPCX(WriteMade("bare.pcx", bare).c_str()), 0);  // header only
}

TEST(PcxLoad, FailuresLeaveTheRecordZero)
{
    // Most cases carry one coded run after the header so that they are not refused for their
    // length; header_only leaves it out on purpose. In xmax_below_xmin, xmin 5 and width -2 give
    // an xmax of 2. The huge picture would need about 12.9 billion bytes, far past a 32-bit size.
    std::vector<std::pair<std::string, Bytes>> cases = {
        {"hand_2bit", Bytes().raw(TestReadFile(FixturePath("pcx/hand_2bit.pcx")))},
        {"four_planes_of_8", Header(1, 8, 4, 4, 4, 4).u8(0xC1).u8(0)},
        {"two_planes_of_1", Header(1, 1, 4, 4, 2, 4).u8(0xC1).u8(0)},
        {"xmax_below_xmin", Header(1, 8, -2, 4, 3, 4, 5).u8(0xC1).u8(0)},
        {"header_only", Header(1, 8, 4, 4, 3, 4)},
        {"huge", Header(1, 8, 0xFFFF, 0xFFFF, 3, 0xFFFF).u8(0xC1).u8(0)},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.first);
        std::string path = WriteMade(c.first + ".pcx", c.second);
        RasFileData d{};
        // Cleared first, so a nonzero code afterwards must come from this load and not from an
        // earlier case.
        RasSetErrorAndWarningCode(0);
        EXPECT_EQ(LoadPCX(path.c_str(), &d), 0);
        EXPECT_TRUE(RecordIsZero(d));
        EXPECT_NE(RasGetErrorAndWarningCode(), 0);
    }
}

TEST(PcxSave, HeaderAndRunLengthPacking)
{
    NewPictureRecord r(100, 2, 8);
    RGBQUAD *t = RasBmifPalette(r.image());
    t[1].rgbRed = 11;
    t[1].rgbGreen = 22;
    t[1].rgbBlue = 33;
    memset(r.row(0), 1, 100);
    // 0xC5 has both top bits set and would be read back as a run count, so even a single one must
    // be written as a run of 1.
    r.row(1)[0] = 0xC5;
    r.d.resX = 7200;
    // 14949 is 149.49 dots per inch, which must be stored as 149; 7200 divides evenly to 72.
    r.d.resY = 14949;
    std::string out = TestWorkPath("saved/runs");
    ASSERT_EQ(SavePCX((out + ".pcx").c_str(), &r.d), 1);
    WritePpm(out + ".ppm", FrameToRgb(r.image()));
    std::vector<unsigned char> f = TestReadFile(out + ".pcx");
    // Past the header, an 8-bit file ends in 769 bytes: a marker and 256 colours of 3 bytes. The
    // iterators below need at least that much.
    ASSERT_GT(f.size(), 128u + 769);
    EXPECT_EQ(f[0], 10);
    EXPECT_EQ(f[1], 5);
    EXPECT_EQ(f[2], 1);
    EXPECT_EQ(f[3], 8);
    EXPECT_EQ(f[8] | f[9] << 8, 99);
    EXPECT_EQ(f[10] | f[11] << 8, 1);
    EXPECT_EQ(f[12] | f[13] << 8, 72);
    EXPECT_EQ(f[14] | f[15] << 8, 149);
    EXPECT_EQ(f[65], 1);
    EXPECT_EQ(f[66] | f[67] << 8, 100);
    EXPECT_EQ(f[68], 1);
    // row 0: 63 + 37 ones; row 1: a lone 0xC5, then 99 zeros as 63 + 36
    std::vector<unsigned char> rows(f.begin() + 128, f.end() - 769);
    // A count byte is 0xC0 plus the length, at most 63: 37 gives 0xE5 and 36 gives 0xE4. Runs
    // start afresh at a new row.
    std::vector<unsigned char> want = {0xFF, 1, 0xE5, 1, 0xC1, 0xC5, 0xFF, 0, 0xE4, 0};
    EXPECT_EQ(rows, want);
    EXPECT_EQ(f[f.size() - 769], 0x0C);
    // Entry 1 starts 3 bytes into the table, and the file holds red, green, blue, the reverse of
    // RGBQUAD's order.
    EXPECT_EQ(f[f.size() - 768 + 3], 11);
    EXPECT_EQ(f[f.size() - 768 + 4], 22);
    EXPECT_EQ(f[f.size() - 768 + 5], 33);
}

TEST(PcxSave, OddWidthKeepsItsBytesPerLine)
{
    NewPictureRecord r(7, 3, 24);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 7; x++) {
            // The values differ by column, by row and by channel, so a shifted row or swapped
            // planes would show up after reloading.
            BYTE *p = r.row(y) + 3 * x;
            p[0] = (BYTE)(x * 30);
            p[1] = (BYTE)(y * 80);
            p[2] = (BYTE)(200 + x);
        }
    std::string out = TestWorkPath("saved/odd7");
    ASSERT_EQ(SavePCX((out + ".pcx").c_str(), &r.d), 1);
    WritePpm(out + ".ppm", FrameToRgb(r.image()));
    std::vector<unsigned char> f = TestReadFile(out + ".pcx");
    ASSERT_GT(f.size(), 128u);
    EXPECT_EQ(f[65], 3);
    // The line length stays 7 and is not rounded up to an even number.
    EXPECT_EQ(f[66] | f[67] << 8, 7);
    Loaded back(out + ".pcx");
    ASSERT_EQ(back.ok, 1);
    EXPECT_EQ(CountDiff(FrameToRgb(back.image()), FrameToRgb(r.image())), 0);
}

TEST(PcxSave, CompactDepthWritesFewColoursAtEightBits)
{
    NewPictureRecord r(9, 4, 24);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 9; x++)
            r.row(y)[3 * x + (x + y) % 3] = 250;
    // Taken before the save, because SavePCX replaces the record's 24-bit frame with the 8-bit
    // one.
    RgbImage want = FrameToRgb(r.image());
    r.d.flags = RAS_FILE_COMPACTBPP;
    std::string out = TestWorkPath("saved/compact");
    ASSERT_EQ(SavePCX((out + ".pcx").c_str(), &r.d), 1);
    EXPECT_EQ(r.image()->biBitCount, 8);  // the record holds the converted picture
    WritePpm(out + ".ppm", want);
    std::vector<unsigned char> f = TestReadFile(out + ".pcx");
    ASSERT_GT(f.size(), 128u);
    EXPECT_EQ(f[65], 1);
}

TEST(PcxSave, RefusesWhatItCannotWrite)
{
    // A zero record has no frame at all; the second case has a frame, but at 4 bits.
    RasFileData empty{};
    EXPECT_EQ(SavePCX(TestWorkPath("made/none.pcx").c_str(), &empty), 0);
    NewPictureRecord four(4, 4, 4);
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(SavePCX(TestWorkPath("made/four.pcx").c_str(), &four.d), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrCannotSave);
}

TEST(PcxEntries, IdentityAndCapabilities)
{
    Plugin p("fmtPCX.DLL", "PCX");
    // The entries are looked up in the loaded module, so nothing below can run without it.
    ASSERT_NE(p.module, nullptr);
    char ver[16] = {}, ja[128] = {}, en[128] = {};
    ((RasLibVerProc)p.Entry("LibVer"))(ver);
    EXPECT_STREQ(ver, "1.20.00");
    ((RasLibTypeTextProc)p.Entry("LibTypeText"))(ja, en);
    EXPECT_STREQ(ja, "Zsoft PCX (ﾋﾟｰｼｰｴｯｸｽ)");
    EXPECT_STREQ(en, "Zsoft PCX (PCX)");
    EXPECT_EQ(((RasLibBitPerPixelProc)p.Entry("LibBitPerPixel"))(), 0x800080u);
    EXPECT_EQ(((RasLibTypeProc)p.Entry("LibType"))(), 0u);
}

}  // namespace
