#include <gtest/gtest.h>

#include "fmtcur.h"
#include "fmttest.h"
#include "icontest.h"

namespace {

struct Loaded {
    RasFileData d{};
    int ok = 0;
    explicit Loaded(const std::string &path)
    {
        d.mark = RAS_LAYOUT_MARK;
        ok = LoadCUR(path.c_str(), &d);
    }
    ~Loaded() { RasFileFreeData(&d); }
};

std::pair<int, int> ReadHot(const std::string &path)
{
    std::vector<unsigned char> f = TestReadFile(path);
    std::string s(f.begin(), f.end());
    int x = -1, y = -1;
    sscanf(s.c_str(), "%d %d", &x, &y);
    return {x, y};
}

// Cursors made by icotool load as icoutils sees them, each frame placed so that its hot
// spot lies at (32, 32): hot spot (31, 31) at (1, 1), hot spot (0, 0) at (32, 32). A
// 48 x 48 entry ends the walk with the frames before it kept.
TEST(CurLoad, IndependentFixtures)
{
    std::vector<ManifestLine> lines = ReadManifest(FixturePath("cur/manifest.txt"));
    ASSERT_EQ(lines.size(), 7u);
    for (const ManifestLine &m : lines) {
        SCOPED_TRACE(m.name);
        Loaded l(FixturePath("cur/" + m.name + ".cur"));
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.d.komaCount, m.frames);
        EXPECT_EQ(l.d.width, 0);
        for (int f = 0; f < m.frames; f++) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const RasFileKoma &k = l.d.koma[f];
            std::string base = FixturePath("cur/" + m.name + ".f" + std::to_string(f));
            std::pair<int, int> hot = ReadHot(base + ".hot");
            EXPECT_EQ(k.x, 32 - hot.first);
            EXPECT_EQ(k.y, 32 - hot.second);
            EXPECT_EQ((k.flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT, 3u);
            ExpectFrameMatches(k, ReadPpm(base + ".ppm"), ReadPpm(base + ".pgm"));
        }
    }
    Loaded two(FixturePath("cur/tool_two.cur"));
    ASSERT_EQ(two.d.komaCount, 2);
    EXPECT_EQ(two.d.koma[0].x, 1);
    EXPECT_EQ(two.d.koma[1].x, 32);
    // 1-bit: two colours and the extra transparent entry
    EXPECT_EQ(RasGetColorCntFromBMIF(two.d.koma[1].image), 3);
}

// A cursor whose colours-important field is set loads whether its table holds just that
// many entries with the rows right after it, or all 2^bits entries (the directory's size
// of the image tells which): both show what icotool showed of the cursor they were made
// from, at 8 bits and at 4 and 1 bits.
TEST(CurLoad, ColoursImportantTableEitherLength)
{
    const char *kinds[] = {"short", "full"};
    const struct {
        const char *made, *from;
        int frames;
    } files[] = {{"important_8bit_", "tool_8bit", 1}, {"important_two_", "tool_two", 2}};
    for (const char *kind : kinds)
        for (const auto &f : files) {
            std::string name = std::string(f.made) + kind;
            SCOPED_TRACE(name);
            Loaded l(FixturePath("cur/" + name + ".cur"));
            ASSERT_EQ(l.ok, 1);
            ASSERT_EQ(l.d.komaCount, f.frames);
            for (int i = 0; i < f.frames; i++) {
                SCOPED_TRACE("frame " + std::to_string(i));
                std::string base = FixturePath("cur/" + std::string(f.from) + ".f" + std::to_string(i));
                ExpectFrameMatches(l.d.koma[i], ReadPpm(base + ".ppm"), ReadPpm(base + ".pgm"));
            }
        }
    // The 8-bit cursor keeps just its 151 colours and the transparent entry.
    Loaded s(FixturePath("cur/important_8bit_short.cur"));
    ASSERT_EQ(s.ok, 1);
    EXPECT_EQ(RasGetColorCntFromBMIF(s.d.koma[0].image), 152);
}

// An entry whose image cannot be decoded (24 bits) is skipped; the walk goes on.
TEST(CurLoad, UndecodableImageIsSkipped)
{
    RGBQUAD table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::vector<int> px(16 * 16, 1), mask(16 * 16, 0);
    std::vector<uint8_t> good = IconImageBytes(16, 16, 1, table, 2, px, mask);
    std::vector<uint8_t> bad = good;
    bad[14] = 24;
    Bytes f = IconFile(2, {good, bad, good}, {{1, 1}, {2, 2}, {3, 4}});
    Loaded l(WriteMade("skip.cur", f));
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.komaCount, 2);
    EXPECT_EQ(l.d.koma[1].x, 29);
    EXPECT_EQ(l.d.koma[1].y, 28);
}

// Wrong headers and directories that end before any image fail, record untouched.
TEST(CurLoad, BadFilesFail)
{
    RGBQUAD table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::vector<int> px(16 * 16, 1), mask(16 * 16, 0);
    std::vector<uint8_t> img = IconImageBytes(16, 16, 1, table, 2, px, mask);
    struct Case {
        const char *name;
        size_t at;
        int value;
    } cases[] = {
        {"icon type", 2, 1}, {"count 0", 4, 0}, {"width 0", 6, 0},
        {"height 33", 7, 33}, {"reserved byte", 9, 1}, {"offset past the end", 6 + 14, 0x70},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = IconFile(2, {img});
        f.b[c.at] = (uint8_t)c.value;
        RasFileData d{};
        RasSetErrorAndWarningCode(0);
        EXPECT_EQ(LoadCUR(WriteMade("bad.cur", f).c_str(), &d), 0);
        EXPECT_TRUE(RecordIsZero(d));
        EXPECT_NE(RasGetErrorAndWarningCode(), 0);
    }
}

// A full 256-entry table has no spare entry: the least used index (0, the first of
// equal counts) gives its pixel to the nearest colour (entry 1) and becomes the
// transparent one, so no opaque pixel takes the transparent colour.
TEST(CurLoad, FullTableFreesAnIndexForTransparency)
{
    RGBQUAD table[256];
    for (int i = 0; i < 256; i++)
        table[i] = {(BYTE)i, (BYTE)i, (BYTE)i, 0};
    std::vector<int> px(256), mask(256, 0);
    for (int i = 0; i < 256; i++)
        px[i] = i;
    mask[5] = 1;
    Bytes f = IconFile(2, {IconImageBytes(16, 16, 8, table, 256, px, mask)}, {{8, 8}});
    Loaded l(WriteMade("full256.cur", f));
    ASSERT_EQ(l.ok, 1);
    const RasFileKoma &k = l.d.koma[0];
    ASSERT_TRUE(k.flags & RAS_KOMA_KEYVALID);
    const uint8_t *rows = RasBmifBits(k.image);
    const RGBQUAD *pal = RasBmifPalette(k.image);
    EXPECT_EQ(rows[5], 0);
    EXPECT_EQ(rows[0], 1);
    EXPECT_EQ(pal[0].rgbRed, k.keyRed);
    for (int i = 1; i < 256; i++) {
        if (i == 5)
            continue;
        EXPECT_EQ(rows[i], i);
        EXPECT_FALSE(pal[rows[i]].rgbRed == k.keyRed && pal[rows[i]].rgbGreen == k.keyGreen &&
                     pal[rows[i]].rgbBlue == k.keyBlue);
    }
}

TEST(CurExports, CheckTypeAndResource)
{
    EXPECT_EQ(CurChkType(0, 2), 1);
    EXPECT_EQ(CurChkType(0, 1), 0);
    EXPECT_EQ(ChkCUR(FixturePath("cur/tool_two.cur").c_str()), 1);
    RGBQUAD table[2] = {{0, 0, 255, 0}, {0, 255, 0, 0}};
    std::vector<int> px = {0, 1, 1, 0, 1, 1, 1, 1};
    std::vector<int> mask = {0, 0, 0, 1, 0, 0, 0, 0};
    Bytes res;
    res.u16(5).u16(6).raw(IconImageBytes(4, 2, 1, table, 2, px, mask));
    RasFileData d{};
    ASSERT_EQ(CurDecompFromBMPIF(&d, res.b.data()), 1);
    ASSERT_EQ(d.komaCount, 1);
    EXPECT_EQ(d.koma[0].x, 27);
    EXPECT_EQ(d.koma[0].y, 26);
    EXPECT_EQ(RasBmifBits(d.koma[0].image)[3], 2);
    RasFileFreeData(&d);
}

uint32_t U32(const std::vector<unsigned char> &f, size_t at)
{
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | ((uint32_t)f[at + 3] << 24);
}

// The depth written follows the most colours of any frame: 2 -> 1 bit, 10 -> 4, 40 -> 8.
TEST(CurSave, DepthFromColourCount)
{
    struct Case {
        int colours, bits;
    } cases[] = {{2, 1}, {3, 4}, {10, 4}, {16, 4}, {17, 8}, {40, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colours);
        RasFileData d = MakeRecord({MakeFrame(32, 32, c.colours, c.colours)});
        d.koma[0].x = 10;
        d.koma[0].y = 4;
        std::string path = SavedPath("depth" + std::to_string(c.colours) + ".cur");
        WriteExpected(path, d, true);
        ASSERT_EQ(SaveCUR(path.c_str(), &d), 1);
        std::vector<unsigned char> f = TestReadFile(path);
        ASSERT_GE(f.size(), 6u + 16 + 40);
        EXPECT_EQ(f[2], 2);
        EXPECT_EQ(f[6 + 2], 0);                  // colour count byte
        EXPECT_EQ(f[6 + 4] | (f[6 + 5] << 8), 22);  // hot spot from offset (10, 4)
        EXPECT_EQ(f[6 + 6] | (f[6 + 7] << 8), 28);
        EXPECT_EQ(f[U32(f, 6 + 12) + 14], c.bits);
        EXPECT_EQ(d.koma[0].image->biBitCount, c.bits);
        Loaded l(path);
        ASSERT_EQ(l.ok, 1);
        EXPECT_EQ(CountDiff(FrameToRgb(l.d.koma[0].image), FrameToRgb(d.koma[0].image)), 0);
        EXPECT_EQ(l.d.koma[0].x, 10);
        EXPECT_EQ(l.d.koma[0].y, 4);
        RasFileFreeData(&d);
    }
}

// Only 16 x 16 and 32 x 32 frames go in; the others leave the record.
TEST(CurSave, OtherSizesAreDropped)
{
    RasFileData d = MakeRecord({MakeFrame(32, 32, 5, 1), MakeFrame(20, 20, 5, 2)});
    std::string path = TestWorkPath("made/dropped.cur");
    ASSERT_EQ(SaveCUR(path.c_str(), &d), 1);
    EXPECT_EQ(d.komaCount, 1);
    EXPECT_EQ(d.koma[0].image->biWidth, 32);
    std::vector<unsigned char> f = TestReadFile(path);
    EXPECT_EQ(f[4], 1);
    RasFileFreeData(&d);

    RasFileData none = MakeRecord({MakeFrame(20, 20, 5, 2), MakeFrame(16, 8, 5, 2)});
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(SaveCUR(TestWorkPath("made/none.cur").c_str(), &none), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrCannotSave);
    EXPECT_EQ(none.komaCount, 0);
    RasFileFreeData(&none);
}

// A transparent frame whose transparent colour is blue: black at index 0, blue pixels
// turned black with mask bit 1, black pixels of the picture with mask bit 0.
TEST(CurSave, TransparentColourBecomesMask)
{
    BMIF *b = MakeFrame(16, 16, 6, 3);
    RGBQUAD *pal = RasBmifPalette(b);
    pal[2] = {255, 0, 0, 0};  // blue
    pal[4] = {0, 0, 0, 0};    // black
    RasFileData d = MakeRecord({b});
    RasFileKoma &k = d.koma[0];
    k.flags = RAS_KOMA_KEYVALID;
    k.keyBlue = 255;
    k.x = k.y = 24;
    std::string path = SavedPath("blue.cur");
    WriteExpected(path, d, true);
    RgbImage before = FrameToRgb(k.image);
    ASSERT_EQ(SaveCUR(path.c_str(), &d), 1);
    EXPECT_FALSE(d.koma[0].flags & RAS_KOMA_KEYVALID);
    std::vector<unsigned char> f = TestReadFile(path);
    size_t at = U32(f, 6 + 12);
    ASSERT_EQ(f[at + 14], 4);
    const unsigned char *t = &f[at + 40];
    EXPECT_EQ(t[0] | t[1] | t[2], 0);
    const unsigned char *rows = t + 16 * 4, *mask = rows + 8 * 16;
    int blue = 0, black = 0;
    for (int y = 0; y < 16; y++)  // memory rows; before is top-down
        for (int x = 0; x < 16; x++) {
            const uint8_t *c = before.At(x, 15 - y);
            int v = (rows[y * 8 + x / 2] >> (x % 2 ? 0 : 4)) & 15;
            int m = (mask[y * 4 + x / 8] >> (7 - x % 8)) & 1;
            bool isBlue = c[0] == 0 && c[1] == 0 && c[2] == 255;
            bool isBlack = c[0] == 0 && c[1] == 0 && c[2] == 0;
            EXPECT_EQ(m, isBlue ? 1 : 0) << x << "," << y;
            if (isBlue || isBlack) {
                EXPECT_EQ(v, 0) << x << "," << y;
            }
            blue += isBlue;
            black += isBlack;
        }
    EXPECT_GT(blue, 0);
    EXPECT_GT(black, 0);
    RasFileFreeData(&d);
}

// Two frames of a cursor file, each read back at its place.
TEST(CurSave, TwoFramesRoundTrip)
{
    RasFileData d = MakeRecord({MakeFrame(16, 16, 12, 7), MakeFrame(32, 32, 30, 8)});
    d.koma[0].x = 32;
    d.koma[0].y = 32;
    d.koma[1].x = 1;
    d.koma[1].y = 30;
    std::string path = SavedPath("pair.cur");
    WriteExpected(path, d, true);
    ASSERT_EQ(SaveCUR(path.c_str(), &d), 1);
    Loaded l(path);
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.komaCount, 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(l.d.koma[i].x, d.koma[i].x);
        EXPECT_EQ(l.d.koma[i].y, d.koma[i].y);
        EXPECT_EQ(CountDiff(FrameToRgb(l.d.koma[i].image), FrameToRgb(d.koma[i].image)), 0) << i;
    }
    RasFileFreeData(&d);
}

}  // namespace
