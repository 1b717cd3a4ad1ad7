/*
 * Exercises the Targa loader, saver and name check by direct calls, on fixture pictures made by
 * other programs and on small files built byte by byte. A typical load test writes its bytes to a
 * work file, loads it through a holder that frees the record at scope end, and compares frames
 * with known values. Save tests write a record, then inspect the raw bytes or load the file again.
 * Records filled in by hand have no holder and are freed explicitly. Only the last test goes
 * through the plug-in DLL.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "fmtmade.h"
#include "fmttga.h"

namespace {

// The record starts zeroed, so the destructor can run after a failed load too. Keep each load in
// one object: a copy would hold the same frame pointers and free them a second time.
struct Loaded {
    RasFileData d{};
    int ok = 0;
    explicit Loaded(const std::string &path, DWORD flags = 0)
    {
        // Must come before the load, because LoadTGA reads RAS_FILE_FIRSTONLY from the record it
        // is given.
        d.flags = flags;
        ok = LoadTGA(path.c_str(), &d);
    }
    ~Loaded() { RasFileFreeData(&d); }
    BMIF *image(int i = 0) const { return d.koma && i < d.komaCount ? d.koma[i].image : nullptr; }
};

// An 18-byte Targa header.
Bytes Header(int idLength, int mapType, int type, int mapLength, int mapBits, int w, int h, int bits, int desc,
             int x = 0, int y = 0)
{
    Bytes f;
    // The first map entry is fixed at 0. Tests patch single bytes by offset: type at 2, map length
    // at 5, map entry bits at 7, width at 12, pixel bits at 16, descriptor at 17.
    f.u8(idLength).u8(mapType).u8(type).u16(0).u16(mapLength).u8(mapBits);
    return f.u16(x).u16(y).u16(w).u16(h).u8(bits).u8(desc);
}

// A plain 24-bit image of w x h whose pixel (x, y from the bottom row) is (x, y, seed).
Bytes Rgb24(int w, int h, int seed, int x0 = 0, int y0 = 0, const char *id = "")
{
    Bytes f = Header((int)strlen(id), 0, 2, 0, 0, w, h, 24, 0, x0, y0);
    f.str(id);
    // Targa stores blue, green, red, so the seed is the blue byte, y the green and x the red.
    // Descriptor 0 makes the first stored row the bottom one, and rows have no padding.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            f.u8(seed).u8(y).u8(x);
    return f;
}

// The alpha plane top-down, as a PGM would hold it.
std::vector<uint8_t> AlphaTopDown(const RasFileKoma &k)
{
    int w = k.image->biWidth, h = k.image->biHeight;
    std::vector<uint8_t> v((size_t)w * h);
    // The plane is bottom-up with exactly w bytes a row, unlike the padded picture rows. With h =
    // 3, output row 0 comes from plane row 2.
    for (int y = 0; y < h; y++)
        memcpy(&v[(size_t)y * w], k.alpha + (size_t)(h - 1 - y) * w, (size_t)w);
    return v;
}

// Alpha from a binary PGM (maxval 255), top-down; empty when unreadable.
std::vector<uint8_t> ReadPgmPlane(const std::string &path)
{
    RgbImage g = ReadPpm(path);
    std::vector<uint8_t> v;
    // The reader returns three bytes a pixel, so one of each three is enough for grey.
    for (size_t i = 0; i < g.rgb.size(); i += 3)
        v.push_back(g.rgb[i]);
    return v;
}

// The frame must have an alpha plane; callers test for it first.
void WriteAlphaPgm(const std::string &path, const RasFileKoma &k)
{
    std::vector<uint8_t> a = AlphaTopDown(k);
    std::string head = "P5\n" + std::to_string(k.image->biWidth) + " " + std::to_string(k.image->biHeight) + "\n255\n";
    std::vector<unsigned char> f(head.begin(), head.end());
    f.insert(f.end(), a.begin(), a.end());
    TestWriteFile(path, f.data(), f.size());
}

// Every fixture loads with the pixels (and alpha) netpbm and ImageMagick see; saved
// back, the file decodes the same in both (checked by the script test on saved/).
TEST(TgaLoad, IndependentFixtures)
{
    std::vector<unsigned char> text = TestReadFile(FixturePath("tga/manifest.txt"));
    ASSERT_FALSE(text.empty()) << "fixtures missing";
    std::istringstream manifest(std::string(text.begin(), text.end()));
    std::string line;
    int n = 0;
    while (std::getline(manifest, line)) {
        std::istringstream in(line);
        std::string name;
        // Passed on to CountDiff for this fixture; a manifest line with no number leaves it 0.
        int shift = 0;
        in >> name >> shift;
        SCOPED_TRACE(name);
        RgbImage want = ReadPpm(FixturePath("tga/" + name + ".ppm"));
        // Stops on a missing reference picture before anything is compared with it.
        ASSERT_GT(want.width, 0);
        Loaded l(FixturePath("tga/" + name + ".tga"));
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.d.komaCount, 1);
        EXPECT_EQ(l.d.width, want.width);
        EXPECT_EQ(l.d.height, want.height);
        EXPECT_EQ(CountDiff(FrameToRgb(l.image()), want, shift), 0);
        std::vector<uint8_t> wantAlpha = ReadPgmPlane(FixturePath("tga/" + name + ".alpha.pgm"));
        // A fixture has alpha exactly when its .alpha.pgm can be read. Without that file the
        // loader must return no plane at all, not one filled with 255.
        if (!wantAlpha.empty()) {
            ASSERT_NE(l.d.koma[0].alpha, nullptr);
            // A 32-bit Targa pixel is split: three bytes go to a 24-bit picture and the fourth to
            // the plane.
            EXPECT_EQ(l.image()->biBitCount, 24);
            EXPECT_TRUE(AlphaTopDown(l.d.koma[0]) == wantAlpha);
        } else {
            EXPECT_EQ(l.d.koma[0].alpha, nullptr);
        }
        // 16-bit pictures save as 24 bits after the core's depth conversion; here they stay out.
        if (l.image()->biBitCount == 16)
            continue;
        std::string out = TestWorkPath("saved/fx_" + name);
        ASSERT_NE(SaveTGA((out + ".tga").c_str(), &l.d), 0);
        EXPECT_TRUE(WritePpm(out + ".ppm", FrameToRgb(l.image())));
        if (l.d.koma[0].alpha)
            WriteAlphaPgm(out + ".alpha.pgm", l.d.koma[0]);
        n++;
    }
    // Counts only fixtures that were also saved, so 16-bit ones do not add to it. A manifest cut
    // short fails here instead of passing with little tested.
    EXPECT_GE(n, 10);
}

TEST(TgaLoad, IdentificationTextOfALoneImageIsTheDescription)
{
    Loaded l(FixturePath("tga/nb_named.tga"));
    ASSERT_EQ(l.ok, 1);
    ASSERT_NE(l.d.description, nullptr);
    EXPECT_STREQ(l.d.description, "hello_tga");
    // With one frame LoadTGA moves the comment pointer to the description, so the text has a
    // single owner.
    EXPECT_EQ(l.d.koma[0].comment, nullptr);
    // and saving writes it back as the identification text
    std::string out = TestWorkPath("made/named_again.tga");
    ASSERT_NE(SaveTGA(out.c_str(), &l.d), 0);
    std::vector<unsigned char> f = TestReadFile(out);
    // 18 header bytes and the 9 characters of the text.
    ASSERT_GT(f.size(), 27u);
    EXPECT_EQ(f[0], 9);
    EXPECT_EQ(std::string(f.begin() + 18, f.begin() + 27), "hello_tga");
    // SaveTGA borrows the description for a lone frame without a comment, and must not move it
    // into the frame.
    EXPECT_STREQ(l.d.description, "hello_tga");
    EXPECT_EQ(l.d.koma[0].comment, nullptr);
}

// Two images written by netpbm, back to back: two frames with the pixels of each.
TEST(TgaLoad, ImagesBackToBackFromIndependentWriter)
{
    Loaded l(FixturePath("tga/two_images.tga"));
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.komaCount, 2);
    EXPECT_EQ(CountDiff(FrameToRgb(l.image(0)), ReadPpm(FixturePath("tga/nb_rgb.ppm"))), 0);
    EXPECT_EQ(CountDiff(FrameToRgb(l.image(1)), ReadPpm(FixturePath("tga/nb_cmap.ppm"))), 0);
    EXPECT_EQ(l.d.description, nullptr);
    ASSERT_NE(l.d.koma[0].comment, nullptr);
}

TEST(TgaLoad, FramesAtTheirOriginsOnTheLargestCanvas)
{
    Bytes f = Rgb24(6, 2, 10, 3, 4, "one");
    f.raw(Rgb24(2, 5, 20, 7, 1, "two").b);
    Loaded l(WriteMade("two.tga", f));
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.komaCount, 2);
    // The canvas is the largest width and the largest height taken separately, here 6 from the
    // first frame and 5 from the second. Origins do not enlarge it: the second frame reaches x =
    // 9, yet the width stays 6.
    EXPECT_EQ(l.d.width, 6);
    EXPECT_EQ(l.d.height, 5);
    EXPECT_EQ(l.d.koma[0].x, 3);
    EXPECT_EQ(l.d.koma[0].y, 4);
    EXPECT_EQ(l.d.koma[1].x, 7);
    EXPECT_EQ(l.d.koma[1].y, 1);
    EXPECT_STREQ(l.d.koma[0].comment, "one");
    EXPECT_STREQ(l.d.koma[1].comment, "two");
    EXPECT_EQ(l.d.description, nullptr);
    // bottom row first: memory row 0 is stored row 0
    const BYTE *p = RasBmifBits(l.image(1)) + RasStride(2, 24) * 3;
    // Offset 3 in memory row 3 is the pixel x = 1, y = 3, stored as blue 20, green 3, red 1.
    EXPECT_EQ(p[3], 20);
    EXPECT_EQ(p[4], 3);
    EXPECT_EQ(p[5], 1);
}

TEST(TgaLoad, FirstFrameOnlyStopsAtTwo)
{
    Bytes f;
    for (int i = 0; i < 5; i++)
        f.raw(Rgb24(3, 3, i).b);
    std::string path = WriteMade("five.tga", f);
    EXPECT_EQ(Loaded(path).d.komaCount, 5);
    Loaded first(path, RAS_FILE_FIRSTONLY);
    ASSERT_EQ(first.ok, 1);
    // Loading ends once two frames are read, so a count of 2 still tells the caller that the file
    // holds more than one image.
    EXPECT_EQ(first.d.komaCount, 2);
}

TEST(TgaLoad, DamagedSecondImageKeepsTheFirst)
{
    Bytes f = Rgb24(4, 4, 1);
    Bytes cut = Rgb24(4, 4, 2);
    // Leaves the header and 12 of the 48 pixel bytes. ReadImage sees that 48 is more than 12 and
    // fails, and LoadTGA keeps the frame it already has.
    cut.b.resize(30);
    f.raw(cut.b);
    Loaded l(WriteMade("cut_second.tga", f));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(l.d.komaCount, 1);
}

TEST(TgaLoad, FailuresLeaveTheRecordZero)
{
    struct Case {
        const char *name;
        Bytes file;
        int error;
    };
    Bytes shortRows = Rgb24(4, 4, 1);
    shortRows.b.resize(shortRows.b.size() - 1);
    Bytes badType = Rgb24(4, 4, 1);
    badType.b[2] = 4;
    Bytes badDepth = Rgb24(4, 4, 1);
    // HeaderAccepted does not look at the pixel depth, so this file passes ChkTGA and is refused
    // later, in ReadImage. The zero width below takes the same path.
    badDepth.b[16] = 12;
    Bytes mapWithoutType = Rgb24(4, 4, 1);
    mapWithoutType.b[5] = 2;  // map length with map type 0
    Bytes zeroWidth = Rgb24(4, 4, 1);
    zeroWidth.b[12] = 0;
    // At best a packet of 5 bytes gives 128 pixels, so 65535 x 65535 pixels need at least
    // 167,767,045 bytes, and 5 are present. That test comes before the picture is allocated, hence
    // a read error and not an out-of-memory one.
    Bytes huge = Header(0, 0, 10, 0, 0, 0xFFFF, 0xFFFF, 32, 0);
    huge.u8(0xFF).u32(0);  // one run packet: far too little data for the picture
    // Used under two names that do not end in ".tga", so the name alone makes the load fail.
    Bytes good = Rgb24(4, 4, 1);
    std::vector<Case> cases = {
        {"short_rows.tga", shortRows, RasErrReadFailed},   {"bad_type.tga", badType, RasErrReadFailed},
        {"bad_depth.tga", badDepth, RasErrReadFailed},     {"map_no_type.tga", mapWithoutType, RasErrReadFailed},
        {"zero_width.tga", zeroWidth, RasErrReadFailed},   {"huge.tga", huge, RasErrReadFailed},
        {"good_but_named.bin", good, RasErrReadFailed},    {"x.tga.bak", good, RasErrReadFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteMade(c.name, c.file);
        RasFileData d{};
        // Clears the code left by the previous case, which would otherwise satisfy the last check.
        RasSetErrorAndWarningCode(0);
        EXPECT_EQ(LoadTGA(path.c_str(), &d), 0);
        EXPECT_TRUE(RecordIsZero(d));
        EXPECT_EQ(RasGetErrorAndWarningCode(), c.error);
    }
}

TEST(TgaCheck, NameAndFirstHeader)
{
    Bytes good = Rgb24(2, 2, 1);
    Bytes map16 = Header(0, 1, 1, 2, 16, 2, 2, 8, 0);
    map16.u16(0).u16(0x7FFF).u8(0).u8(1).u8(1).u8(0);
    Bytes badMapBits = map16;
    // Entries of 8 bits are not among the accepted 15, 16, 24 and 32.
    badMapBits.b[7] = 8;
    Bytes tiny = good;
    // A complete, valid header with nothing after it: ChkTGA wants the file to be longer than 18
    // bytes.
    tiny.b.resize(18);
    struct Case {
        const char *name;
        const Bytes &file;
        int want;
    } cases[] = {
        {"a.tga", good, 1},        {"B.TGA", good, 1},       {"map16.Tga", map16, 1}, {"a.tgx", good, 0},
        {"badmap.tga", badMapBits, 0}, {"tiny.tga", tiny, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChkTGA(WriteMade(c.name, c.file).c_str()), c.want);
    }
}

TEST(TgaLoad, SixteenBitMapWidensFiveBitChannels)
{
    Bytes f = Header(0, 1, 1, 3, 16, 3, 1, 8, 0);
    // Red is in bits 10-14, green in 5-9, blue in 0-4. The 0x8000 on the second entry shows that
    // the top bit is ignored.
    f.u16(0x7C00).u16(0x03E0 | 0x8000).u16(0x0421);  // red 31; green 31; 1, 1, 1
    f.u8(0).u8(1).u8(2);
    Loaded l(WriteMade("map16.tga", f));
    ASSERT_EQ(l.ok, 1);
    const RGBQUAD *t = RasBmifPalette(l.image());
    EXPECT_EQ(RasGetColorCntFromBMIF(l.image()), 3);
    // Widening is v * 8 + v / 4: 31 gives 248 + 7 = 255, and 1 gives 8 + 0 = 8.
    EXPECT_EQ(t[0].rgbRed, 255);
    EXPECT_EQ(t[0].rgbGreen, 0);
    EXPECT_EQ(t[1].rgbGreen, 255);
    EXPECT_EQ(t[2].rgbRed, 8);
    EXPECT_EQ(t[2].rgbBlue, 8);
}

TEST(TgaLoad, IndicesPastTheMapBecomeZero)
{
    Bytes f = Header(0, 1, 1, 2, 24, 4, 1, 8, 0);
    f.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6);
    // The map has two entries, so 2 is the first index past its end and 200 is far past it.
    f.u8(1).u8(2).u8(200).u8(1);
    Loaded l(WriteMade("past.tga", f));
    ASSERT_EQ(l.ok, 1);
    const BYTE *p = RasBmifBits(l.image());
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 1);
}

// Interleave value 2: stored rows go to every second row first, then the rows between.
TEST(TgaLoad, InterleavedRows)
{
    Bytes f = Header(0, 0, 3, 0, 0, 1, 5, 8, 0x80 | 0x20);
    for (int v : {10, 11, 12, 13, 14})
        f.u8(v);
    Loaded l(WriteMade("interleave.tga", f));
    ASSERT_EQ(l.ok, 1);
    const BYTE *bits = RasBmifBits(l.image());
    int stride = RasStride(1, 8);
    int topDown[5];
    for (int y = 0; y < 5; y++)
        topDown[y] = bits[(4 - y) * stride];
    // With 5 rows the first half is 3 long, so stored rows 0 to 4 land on rows 0, 2, 4, 1, 3
    // counted from the top, because bit 0x20 is set.
    EXPECT_EQ(topDown[0], 10);
    EXPECT_EQ(topDown[2], 11);
    EXPECT_EQ(topDown[4], 12);
    EXPECT_EQ(topDown[1], 13);
    EXPECT_EQ(topDown[3], 14);
}

TEST(TgaSave, TransparentColourBecomesAlphaZero)
{
    RasFileData d{};
    d.komaCount = 1;
    d.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    memset(d.koma, 0, sizeof(RasFileKoma));
    BMIF *b = RasCreateClearBMIFStruct(1, 24, 5, 3);
    BYTE *bits = RasBmifBits(b);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) {
            BYTE *p = bits + y * RasStride(5, 24) + 3 * x;
            // The key colour sits on the diagonal only. Elsewhere blue is a multiple of 40 and
            // green is 50, so no other pixel can match it.
            p[0] = (BYTE)(x == y ? 9 : 40 * x);
            p[1] = (BYTE)(x == y ? 8 : 50);
            p[2] = (BYTE)(x == y ? 7 : 60 + y);
        }
    d.koma[0].image = b;
    // The frame has no plane yet, so saving first makes one of 255 and then clears bytes 0, 6 and
    // 12.
    d.koma[0].flags = RAS_KOMA_KEYVALID;
    d.koma[0].keyBlue = 9;
    d.koma[0].keyGreen = 8;
    d.koma[0].keyRed = 7;
    std::string out = TestWorkPath("saved/keyed");
    ASSERT_NE(SaveTGA((out + ".tga").c_str(), &d), 0);
    ASSERT_NE(d.koma[0].alpha, nullptr);  // the plane stays with the frame
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(d.koma[0].alpha[y * 5 + x], x == y ? 0 : 255);
    std::vector<unsigned char> f = TestReadFile(out + ".tga");
    // Four bytes a pixel because of the new plane, and no identification text since the record has
    // neither comment nor description.
    ASSERT_EQ(f.size(), 18u + 5 * 3 * 4);
    EXPECT_EQ(f[2], 2);
    EXPECT_EQ(f[16], 32);
    EXPECT_EQ(f[17], 0);
    WritePpm(out + ".ppm", FrameToRgb(b));
    WriteAlphaPgm(out + ".alpha.pgm", d.koma[0]);
    // and it loads back as 24 bits with that plane
    Loaded back(out + ".tga");
    ASSERT_EQ(back.ok, 1);
    ASSERT_NE(back.d.koma[0].alpha, nullptr);
    EXPECT_EQ(memcmp(back.d.koma[0].alpha, d.koma[0].alpha, 15), 0);
    RasFileFreeData(&d);
}

TEST(TgaSave, FramesBackToBackWithOffsetsAndComments)
{
    Bytes f = Rgb24(6, 2, 10, 3, 4, "one");
    // The second image is colour-mapped: entry 0 is red and entry 1 green, both stored blue first,
    // followed by six one-byte indices. The file thus mixes 24-bit and 8-bit frames.
    f.raw(Header(0, 1, 1, 2, 24, 3, 2, 8, 0, 1, 2).b).raw({0, 0, 255, 0, 255, 0}).raw({0, 1, 0, 1, 1, 1});
    Loaded l(WriteMade("mixed.tga", f));
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.komaCount, 2);
    std::string out = TestWorkPath("made/mixed_again.tga");
    ASSERT_NE(SaveTGA(out.c_str(), &l.d), 0);
    Loaded back(out);
    ASSERT_EQ(back.ok, 1);
    ASSERT_EQ(back.d.komaCount, 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(back.d.koma[i].x, l.d.koma[i].x);
        EXPECT_EQ(back.d.koma[i].y, l.d.koma[i].y);
        EXPECT_EQ(back.image(i)->biBitCount, l.image(i)->biBitCount);
        EXPECT_EQ(CountDiff(FrameToRgb(back.image(i)), FrameToRgb(l.image(i))), 0);
    }
    EXPECT_STREQ(back.d.koma[0].comment, "one");
    std::vector<unsigned char> bytes = TestReadFile(out);
    // Where the second header starts: 18 header bytes, 3 of text and 36 of pixels make 57.
    size_t second = 18 + 3 + 6 * 2 * 3;
    ASSERT_GT(bytes.size(), second + 18);
    EXPECT_EQ(bytes[second + 1], 1);   // colour map
    EXPECT_EQ(bytes[second + 2], 1);   // colour-mapped
    EXPECT_EQ(bytes[second + 5], 2);   // two map entries
    EXPECT_EQ(bytes[second + 7], 24);  // of 24 bits
}

TEST(TgaSave, RefusesRecordWithoutImage)
{
    RasFileData d{};
    // No frames at all: refused on entry to SaveTGA.
    EXPECT_EQ(SaveTGA(TestWorkPath("made/none.tga").c_str(), &d), 0);
    d.komaCount = 1;
    d.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    memset(d.koma, 0, sizeof(RasFileKoma));
    // The save above has already set the same error code, so it is cleared to prove that the next
    // one sets it too.
    RasSetErrorAndWarningCode(0);
    // One frame with a null image passes the entry test and is refused in PutImage, before any
    // file is written.
    EXPECT_EQ(SaveTGA(TestWorkPath("made/none.tga").c_str(), &d), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrCannotSave);
    RasFileFreeData(&d);
}

TEST(TgaEntries, IdentityAndCapabilities)
{
    Plugin p("fmtTGA.DLL", "TGA");
    ASSERT_NE(p.module, nullptr);
    // The entries copy with strcpy and take no length, so the caller's buffers must be large
    // enough for the text.
    char ver[16] = {}, ja[128] = {}, en[128] = {};
    ((RasLibVerProc)p.Entry("LibVer"))(ver);
    EXPECT_STREQ(ver, "1.02.00");
    ((RasLibTypeTextProc)p.Entry("LibTypeText"))(ja, en);
    EXPECT_STREQ(ja, "TGA (Targa)");
    EXPECT_STREQ(en, "TGA (Targa)");
    EXPECT_EQ(((RasLibBitPerPixelProc)p.Entry("LibBitPerPixel"))(), 0x800080u);
    // Written as a number, with five bits set for the five flags LibTypeTGA combines, so a changed
    // flag value shows up here.
    EXPECT_EQ(((RasLibTypeProc)p.Entry("LibType"))(), 0x4206001u);
}

}  // namespace
