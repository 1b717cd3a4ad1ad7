/*
 * Checks loading, the name and header rules, and saving of PIX, on fixtures and on files built in
 * memory. Header writes the 10-byte big-endian start, tests append pairs of a count and a value,
 * and Loaded loads the file and frees the record at the end of its scope. The save tests compare
 * exact bytes or reload the result. Pictures put under saved/ have a PPM of the same base name for
 * a later script to compare, so both must be written together. The last test reaches the entries
 * through the DLL.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "fmtpix.h"
#include "fmtmade.h"

namespace {

// Loads on construction and frees the record on destruction, so it must not be copied. image() is
// null after a failed load, which is why ok is asserted before the frame is used.
struct Loaded {
    RasFileData d{};
    int ok = 0;
    explicit Loaded(const std::string &path) { ok = LoadPIX(path.c_str(), &d); }
    ~Loaded() { RasFileFreeData(&d); }
    BMIF *image() const { return d.koma ? d.koma[0].image : nullptr; }
};

// Big-endian header.
Bytes Header(int w, int h, int x, int y, int bits)
{
    Bytes f;
    // High byte first: 300 becomes 0x01, 0x2C. The five values fill bytes 0 to 9, so the low byte
    // of the bit depth is byte 9.
    for (int v : {w, h, x, y, bits})
        f.u8((v >> 8) & 0xFF).u8(v & 0xFF);
    return f;
}

// Every coded fixture loads with the pixels it stands for; saved back, the file decodes
// to the same (checked by the script test on saved/).
TEST(PixLoad, CodedFixtures)
{
    std::vector<unsigned char> text = TestReadFile(FixturePath("pix/manifest.txt"));
    ASSERT_FALSE(text.empty()) << "fixtures missing";
    std::istringstream manifest(std::string(text.begin(), text.end()));
    std::string name;
    int x = 0, y = 0, n = 0;
    while (manifest >> name >> x >> y) {
        SCOPED_TRACE(name);
        RgbImage want = ReadPpm(FixturePath("pix/" + name + ".ppm"));
        ASSERT_GT(want.width, 0);
        Loaded l(FixturePath("pix/" + name + ".pix"));
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.d.komaCount, 1);
        EXPECT_EQ(l.d.koma[0].x, x);
        EXPECT_EQ(l.d.koma[0].y, y);
        // The canvas is the frame's own size; the offsets read from the header are kept in the
        // frame and not added to it.
        EXPECT_EQ(l.d.width, want.width);
        EXPECT_EQ(l.d.height, want.height);
        EXPECT_EQ(CountDiff(FrameToRgb(l.image()), want), 0);
        std::string out = TestWorkPath("saved/fx_" + name);
        ASSERT_NE(SavePIX((out + ".pix").c_str(), &l.d), 0);
        EXPECT_TRUE(WritePpm(out + ".ppm", FrameToRgb(l.image())));
        n++;
    }
    // The count goes up only after a fixture has been loaded, compared and saved, so a shortened
    // manifest fails here.
    EXPECT_EQ(n, 7);
}

TEST(PixLoad, GreyPictureGetsTheGreyPalette)
{
    Loaded l(FixturePath("pix/grey.pix"));
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.image()->biBitCount, 8);
    const RGBQUAD *t = RasBmifPalette(l.image());
    // The file stores no palette, so LoadPIX must fill all 256 entries itself, each index standing
    // for its own grey level.
    ASSERT_EQ(RasGetColorCntFromBMIF(l.image()), 256);
    for (int i = 0; i < 256; i++)
        ASSERT_TRUE(t[i].rgbBlue == i && t[i].rgbGreen == i && t[i].rgbRed == i) << i;
}

// A run of 10 at the last 4 pixels of a row fills them; the next run starts the next row.
TEST(PixLoad, RunIsCutAtTheRowEnd)
{
    Bytes f = Header(6, 2, 0, 0, 8);
    // The runs are 2 of 50, 10 of 90 and 6 of 30. The first row has room for 4 of the 10, and the
    // other 6 are dropped rather than carried over.
    f.u8(2).u8(50).u8(10).u8(90).u8(6).u8(30);
    Loaded l(WriteMade("cut.pix", f));
    ASSERT_EQ(l.ok, 1);
    // Rows are stored bottom up, so the top row of a two-row picture is one stride into the bits.
    const BYTE *top = RasBmifBits(l.image()) + RasStride(6, 8);
    const BYTE *bottom = RasBmifBits(l.image());
    EXPECT_EQ(std::vector<int>(top, top + 6), std::vector<int>({50, 50, 90, 90, 90, 90}));
    EXPECT_EQ(std::vector<int>(bottom, bottom + 6), std::vector<int>({30, 30, 30, 30, 30, 30}));
}

TEST(PixCheck, HeaderAndExtensionRule)
{
    Bytes good = Header(2, 2, 0, 0, 24);
    // One run of 4 pixels is cut after 2 at the end of the first row, and the second row stays
    // zero. The load still counts as a success, as it does whenever runs end early.
    good.u8(4).u8(1).u8(2).u8(3);
    struct Case {
        const char *name;
        Bytes file;
        int want;
    };
    Bytes w0 = good, h0 = good, bits16 = good, tiny = good;
    // Each variant breaks one thing: the low byte of the width or height turns 2 into 0, the depth
    // becomes 16, or the file is cut to the bare header, which must be followed by at least one
    // byte.
    w0.b[1] = 0;
    h0.b[3] = 0;
    bits16.b[9] = 16;
    tiny.b.resize(10);
    // The extension needs a dot with a name before it, or a further dot after it. So ".pix" fails
    // for having nothing in front, and "photo.pixx" because an x follows where a dot is needed.
    std::vector<Case> cases = {
        {"photo.pix", good, 1},  {"PHOTO.PIX", good, 1}, {"photo.pix.bak", good, 1}, {"a.Pix.b.c", good, 1},
        {"pix", good, 0},        {".pix", good, 0},      {"photo.pixx", good, 0},    {"photopix", good, 0},
        {"w0.pix", w0, 0},       {"h0.pix", h0, 0},      {"b16.pix", bits16, 0},     {"tiny.pix", tiny, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteMade(std::string("chk/") + c.name, c.file);
        EXPECT_EQ(ChkPIX(path.c_str()), c.want);
        RasFileData d{};
        // LoadPIX applies the same name and header rules as ChkPIX, so one expected value serves
        // for both.
        int ok = LoadPIX(path.c_str(), &d);
        EXPECT_EQ(ok, c.want);
        if (!ok) {
            EXPECT_TRUE(RecordIsZero(d));
        }
        RasFileFreeData(&d);
    }
    // the folder part does not count: a folder "x.pix" holding a file "pix"
    std::string inFolder = WriteMade("x.pix/pix", good);
    EXPECT_EQ(ChkPIX(inFolder.c_str()), 0);
}

TEST(PixSave, RowOf300GreyPixels)
{
    NewPictureRecord r(300, 1, 8);
    // The table must be grey throughout, or SavePIX would turn the frame into 24 bits and write
    // 4-byte runs.
    RGBQUAD *t = RasBmifPalette(r.image());
    for (int i = 0; i < 256; i++)
        t[i].rgbBlue = t[i].rgbGreen = t[i].rgbRed = (BYTE)i;
    memset(r.row(0), 77, 300);
    r.d.koma[0].x = 258;
    r.d.koma[0].y = 3;
    std::string out = TestWorkPath("saved/row300");
    ASSERT_NE(SavePIX((out + ".pix").c_str(), &r.d), 0);
    WritePpm(out + ".ppm", FrameToRgb(r.image()));
    std::vector<unsigned char> f = TestReadFile(out + ".pix");
    // The header holds 300, 1, 258, 3 and 8. A count byte stops at 255, so 300 equal pixels become
    // runs of 255 and 45.
    std::vector<unsigned char> want = {0x01, 0x2C, 0, 1, 0x01, 0x02, 0, 3, 0, 8, 255, 77, 45, 77};
    EXPECT_EQ(f, want);
}

// A grey table that is not the identity: the grey levels are written, not the indices.
TEST(PixSave, GreyTableWritesLevels)
{
    NewPictureRecord r(3, 1, 8);
    RGBQUAD *t = RasBmifPalette(r.image());
    t[0].rgbBlue = t[0].rgbGreen = t[0].rgbRed = 200;
    t[1].rgbBlue = t[1].rgbGreen = t[1].rgbRed = 10;
    r.image()->biClrUsed = r.image()->biClrImportant = 256;
    // Indices 1, 1, 0 stand for levels 10, 10, 200, which pack to the pairs 2, 10 and 1, 200.
    // Writing the indices would give 2, 1 and 1, 0.
    r.row(0)[0] = 1;
    r.row(0)[1] = 1;
    r.row(0)[2] = 0;
    std::string out = TestWorkPath("saved/levels");
    ASSERT_NE(SavePIX((out + ".pix").c_str(), &r.d), 0);
    WritePpm(out + ".ppm", FrameToRgb(r.image()));
    std::vector<unsigned char> f = TestReadFile(out + ".pix");
    // 10 header bytes and two runs of 2 bytes; at 24 bits the same runs would take 18 in total.
    ASSERT_EQ(f.size(), 14u);
    EXPECT_EQ(std::vector<unsigned char>(f.begin() + 10, f.end()), std::vector<unsigned char>({2, 10, 1, 200}));
}

TEST(PixSave, ColourTableSavesAtTwentyFourBits)
{
    NewPictureRecord r(4, 2, 8);
    RGBQUAD *t = RasBmifPalette(r.image());
    for (int i = 0; i < 256; i++)
        t[i].rgbBlue = t[i].rgbGreen = t[i].rgbRed = (BYTE)i;
    // One entry that is not grey is enough to make SavePIX write the whole picture from a 24-bit
    // copy.
    t[5].rgbBlue = t[5].rgbGreen = 0;
    t[5].rgbRed = 255;
    r.row(0)[1] = 5;
    r.row(1)[3] = 9;
    std::string out = TestWorkPath("saved/red");
    ASSERT_NE(SavePIX((out + ".pix").c_str(), &r.d), 0);
    WritePpm(out + ".ppm", FrameToRgb(r.image()));
    EXPECT_EQ(r.image()->biBitCount, 8);  // the record's frame is left as it was
    std::vector<unsigned char> f = TestReadFile(out + ".pix");
    ASSERT_GT(f.size(), 10u);
    EXPECT_EQ(f[9], 24);
    Loaded back(out + ".pix");
    ASSERT_EQ(back.ok, 1);
    EXPECT_EQ(back.image()->biBitCount, 24);
    // The depths differ, 24 against 8 bits with a table, so the comparison is made on the colours
    // shown.
    EXPECT_EQ(CountDiff(FrameToRgb(back.image()), FrameToRgb(r.image())), 0);
}

TEST(PixSave, RefusesWhatItCannotWrite)
{
    // Both records are refused before the output file is opened: this one has no frame, the next
    // has 4 bits per pixel.
    RasFileData empty{};
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(SavePIX(TestWorkPath("made/none.pix").c_str(), &empty), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrCannotSave);
    NewPictureRecord four(4, 4, 4);
    EXPECT_EQ(SavePIX(TestWorkPath("made/four.pix").c_str(), &four.d), 0);
}

TEST(PixLoad, FailuresLeaveTheRecordZero)
{
    // The header passes the rules, with nonzero sizes and 24 bits, so the failure comes later,
    // when the picture of about 12.9 billion bytes cannot be made. That is why the code is the one
    // for memory and not for reading.
    Bytes huge = Header(0xFFFF, 0xFFFF, 0, 0, 24);
    huge.u8(1).u8(0).u8(0).u8(0);
    std::string path = WriteMade("huge.pix", huge);
    RasFileData d{};
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(LoadPIX(path.c_str(), &d), 0);
    EXPECT_TRUE(RecordIsZero(d));
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrNoMemory);
    // Cleared again, or the code from the huge picture would satisfy the last check.
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(LoadPIX(TestWorkPath("made/missing.pix").c_str(), &d), 0);
    EXPECT_TRUE(RecordIsZero(d));
    EXPECT_NE(RasGetErrorAndWarningCode(), 0);
}

TEST(PixEntries, IdentityAndCapabilities)
{
    Plugin p("fmtPIX.DLL", "PIX");
    // Stops here when the DLL did not load, since the calls below go through its entries.
    ASSERT_NE(p.module, nullptr);
    char ver[16] = {}, ja[128] = {}, en[128] = {};
    ((RasLibVerProc)p.Entry("LibVer"))(ver);
    EXPECT_STREQ(ver, "1.00.00");
    ((RasLibTypeTextProc)p.Entry("LibTypeText"))(ja, en);
    EXPECT_STREQ(ja, "Inset Systems Pix (ﾋﾟｯｸｽ)");
    EXPECT_STREQ(en, "Inset Systems Pix (PIX)");
    EXPECT_EQ(((RasLibBitPerPixelProc)p.Entry("LibBitPerPixel"))(), 0x800080u);
    EXPECT_EQ(((RasLibTypeProc)p.Entry("LibType"))(), 0u);
}

}  // namespace
