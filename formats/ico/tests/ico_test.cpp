#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fmtico.h"
#include "fmttest.h"
#include "icontest.h"

namespace {

struct Loaded {
    RasFileData d{};
    int ok = 0;
    explicit Loaded(const std::string &path)
    {
        d.mark = RAS_LAYOUT_MARK;
        ok = LoadICO(path.c_str(), &d);
    }
    ~Loaded() { RasFileFreeData(&d); }
};

// Icons made by icotool and ImageMagick load as icoutils sees them: colours where the
// mask is clear, the frame's own transparent colour where it is set.
TEST(IcoLoad, IndependentFixtures)
{
    std::vector<ManifestLine> lines = ReadManifest(FixturePath("ico/manifest.txt"));
    ASSERT_EQ(lines.size(), 4u);
    for (const ManifestLine &m : lines) {
        SCOPED_TRACE(m.name);
        Loaded l(FixturePath("ico/" + m.name + ".ico"));
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.d.komaCount, m.frames);
        EXPECT_EQ(l.d.width, 0);
        EXPECT_EQ(l.d.resX, 0);
        for (int f = 0; f < m.frames; f++) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const RasFileKoma &k = l.d.koma[f];
            EXPECT_EQ(k.image->biBitCount, 8);
            EXPECT_EQ(k.x, 0);
            EXPECT_EQ(k.y, 0);
            EXPECT_EQ((k.flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT, 3u);
            std::string base = FixturePath("ico/" + m.name + ".f" + std::to_string(f));
            ExpectFrameMatches(k, ReadPpm(base + ".ppm"), ReadPpm(base + ".pgm"));
        }
    }
}

// Sixteen colours all in use: the table grows to 17 entries and masked pixels take 16.
TEST(IcoLoad, FullSixteenColoursGetSeventeenthEntry)
{
    Loaded l(FixturePath("ico/tool_full16.ico"));
    ASSERT_EQ(l.ok, 1);
    const BMIF *b = l.d.koma[0].image;
    EXPECT_EQ(RasGetColorCntFromBMIF(b), 17);
    ASSERT_TRUE(l.d.koma[0].flags & RAS_KOMA_KEYVALID);
    // the bottom image row (the first memory row) is masked, and only that row
    const uint8_t *rows = RasBmifBits(b);
    DWORD counts[256] = {};
    for (int i = 0; i < 16 * 16; i++)
        counts[rows[i]]++;
    for (int x = 0; x < 16; x++)
        EXPECT_EQ(rows[x], 16) << x;
    EXPECT_EQ(counts[16], 16u);
    for (int i = 0; i < 16; i++)
        EXPECT_GT(counts[i], 0u) << "the icon uses every index " << i;
}

// A 2-colour icon using both colours, fully masked: the extra entry takes the first
// candidate colour that no pixel uses (white is in use, so 255, 255, 192).
TEST(IcoLoad, TwoColoursFullMaskPicksNextCandidate)
{
    RGBQUAD table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::vector<int> px(8 * 2);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (int)(i & 1);
    std::vector<int> mask(px.size(), 1);
    Bytes f = IconFile(1, {IconImageBytes(8, 2, 1, table, 2, px, mask)});
    std::string path = WriteMade("two.ico", f);
    Loaded l(path);
    ASSERT_EQ(l.ok, 1);
    const RasFileKoma &k = l.d.koma[0];
    EXPECT_EQ(RasGetColorCntFromBMIF(k.image), 3);
    ASSERT_TRUE(k.flags & RAS_KOMA_KEYVALID);
    EXPECT_EQ(k.keyRed, 255);
    EXPECT_EQ(k.keyGreen, 255);
    EXPECT_EQ(k.keyBlue, 192);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(RasBmifBits(k.image)[(i / 8) * 8 + i % 8], 2);
}

// Every index of a 256-colour icon in use: the least used one (255, once) gives its
// pixel to the nearest colour (254) and becomes the transparent entry.
TEST(IcoLoad, FullTableFreesLeastUsedIndex)
{
    RGBQUAD table[256];
    for (int i = 0; i < 256; i++)
        table[i] = {0, 0, (BYTE)i, 0};
    const int w = 32, h = 16;
    std::vector<int> px(w * h), mask(w * h, 0);
    for (int i = 0; i < w * h; i++)
        px[i] = i % 256;
    px[w * h - 1] = 100;  // index 255 now used once
    mask[3] = 1;          // (3, 0) of the bottom memory row
    Bytes f = IconFile(1, {IconImageBytes(w, h, 8, table, 256, px, mask)});
    Loaded l(WriteMade("full256.ico", f));
    ASSERT_EQ(l.ok, 1);
    const BMIF *b = l.d.koma[0].image;
    EXPECT_EQ(RasGetColorCntFromBMIF(b), 256);
    const RGBQUAD *pal = RasBmifPalette(b);
    EXPECT_EQ(pal[255].rgbRed, 255);
    EXPECT_EQ(pal[255].rgbGreen, 255);
    EXPECT_EQ(pal[255].rgbBlue, 255);
    const uint8_t *rows = RasBmifBits(b);
    EXPECT_EQ(rows[255], 254);  // memory row 0, x 255 - 224 ... the once-used pixel was 255
    EXPECT_EQ(rows[3], 255);
    EXPECT_TRUE(l.d.koma[0].flags & RAS_KOMA_KEYVALID);
}

// A directory entry whose image lies beyond the file ends the walk; frames before stay.
TEST(IcoLoad, EntryBeyondFileEndsWalk)
{
    RGBQUAD table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::vector<int> px(16, 1), mask(16, 0);
    std::vector<uint8_t> img = IconImageBytes(4, 4, 1, table, 2, px, mask);
    Bytes f = IconFile(1, {img, img, img});
    f.put32(6 + 16 + 12, 100000);  // second entry's offset
    Loaded l(WriteMade("beyond.ico", f));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(l.d.komaCount, 1);
}

// Damaged headers fail with the record untouched and the error code set.
TEST(IcoLoad, BadFilesFail)
{
    RGBQUAD table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::vector<int> px(16, 1), mask(16, 0);
    std::vector<uint8_t> img = IconImageBytes(4, 4, 1, table, 2, px, mask);
    struct Case {
        const char *name;
        size_t at;
        uint32_t value;
        int width;
    } cases[] = {
        {"type 2", 2, 2, 2},
        {"count 0", 4, 0, 2},
        {"width too large", 22 + 4, 40000, 4},
        {"depth 3", 22 + 14, 3, 2},
        {"compressed", 22 + 16, 1, 4},
        {"image far past the data", 22 + 4, 3000, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = IconFile(1, {img});
        if (c.width == 2)
            f.b[c.at] = (uint8_t)c.value, f.b[c.at + 1] = (uint8_t)(c.value >> 8);
        else
            f.put32(c.at, c.value);
        RasFileData d{};
        RasSetErrorAndWarningCode(0);
        EXPECT_EQ(LoadICO(WriteMade("bad.ico", f).c_str(), &d), 0);
        EXPECT_TRUE(RecordIsZero(d));
        EXPECT_NE(RasGetErrorAndWarningCode(), 0);
    }
}

TEST(IcoExports, CheckTypeAndChk)
{
    EXPECT_EQ(IcoChkType(0, 1), 1);
    EXPECT_EQ(IcoChkType(0, 2), 0);
    EXPECT_EQ(IcoChkType(1, 1), 0);
    EXPECT_EQ(ChkICO(FixturePath("ico/tool_multi.ico").c_str()), 1);
    Bytes tiny;
    tiny.u16(0).u16(1);
    EXPECT_EQ(ChkICO(WriteMade("tiny.ico", tiny).c_str()), 0);
}

// One icon image decoded on its own, as the EXE plug-in hands in icon resources.
TEST(IcoExports, DecompFromBmpif)
{
    RGBQUAD table[2] = {{0, 0, 255, 0}, {0, 255, 0, 0}};
    std::vector<int> px = {0, 1, 1, 0, 1, 1, 1, 1};
    std::vector<int> mask = {0, 0, 0, 1, 0, 0, 0, 0};
    std::vector<uint8_t> img = IconImageBytes(4, 2, 1, table, 2, px, mask);
    RasFileData d{};
    ASSERT_EQ(IcoDecompFromBMPIF(&d, img.data()), 1);
    ASSERT_EQ(d.komaCount, 1);
    const RasFileKoma &k = d.koma[0];
    EXPECT_TRUE(k.flags & RAS_KOMA_KEYVALID);
    const uint8_t *rows = RasBmifBits(k.image);
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[1], 1);
    EXPECT_EQ(rows[3], 2);
    RasFileFreeData(&d);
}

// Three frames, one of them using 20 colours: all are written at 8 bits per pixel with
// colour count byte 0; icoutils and ImageMagick read back what the frames held.
TEST(IcoSave, TwentyColoursMakeEveryFrame8Bit)
{
    RasFileData d = MakeRecord({MakeFrame(16, 16, 5, 1), MakeFrame(24, 12, 20, 2), MakeFrame(32, 32, 3, 3)});
    std::string path = SavedPath("three.ico");
    ASSERT_EQ(SaveICO(path.c_str(), &d), 1);
    WriteExpected(path, d);
    std::vector<unsigned char> f = TestReadFile(path);
    ASSERT_GT(f.size(), 6u + 3 * 16);
    EXPECT_EQ(f[4], 3);
    for (int i = 0; i < 3; i++) {
        const unsigned char *e = &f[6 + 16 * i];
        EXPECT_EQ(e[2], 0) << i;
        uint32_t at = e[12] | (e[13] << 8) | (e[14] << 16) | ((uint32_t)e[15] << 24);
        EXPECT_EQ(f[at + 14], 8) << i;
    }
    EXPECT_EQ(f[6], 16);
    EXPECT_EQ(f[6 + 16], 24);
    EXPECT_EQ(f[6 + 17], 12);
    RasFileFreeData(&d);
}

// Few colours: 4 bits per pixel, colour count byte 16; the file loads back the same.
TEST(IcoSave, FewColoursWrite4BitAndRoundTrip)
{
    RasFileData d = MakeRecord({MakeFrame(20, 10, 7, 4), MakeFrame(32, 32, 16, 5)});
    std::string path = SavedPath("four.ico");
    ASSERT_EQ(SaveICO(path.c_str(), &d), 1);
    WriteExpected(path, d);
    std::vector<unsigned char> f = TestReadFile(path);
    EXPECT_EQ(f[6 + 2], 16);
    EXPECT_EQ(f[6 + 16 + 2], 16);
    Loaded l(path);
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.komaCount, 2);
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(CountDiff(FrameToRgb(l.d.koma[i].image), FrameToRgb(d.koma[i].image)), 0) << i;
    RasFileFreeData(&d);
}

// A transparent frame whose key is red at index 5: red's pixels go to index 0 (black,
// masked), the old colour of index 0 moves to index 5 (20 colours: written at 8 bits, so
// the table keeps its order).
TEST(IcoSave, TransparentColourBecomesMaskedIndexZero)
{
    RasFileData d = MakeRecord({MakeFrame(8, 8, 20, 6)});
    RGBQUAD *pal = RasBmifPalette(d.koma[0].image);
    pal[5] = {0, 0, 255, 0};
    RGBQUAD old0 = pal[0];
    RasFileKoma &k = d.koma[0];
    k.flags |= RAS_KOMA_KEYVALID;
    k.keyRed = 255;
    k.keyGreen = 0;
    k.keyBlue = 0;
    std::string path = SavedPath("keyed.ico");
    RgbImage before = FrameToRgb(k.image);
    ASSERT_EQ(SaveICO(path.c_str(), &d), 1);
    // expected for the independent check: red pixels are transparent
    RgbImage alpha;
    alpha.width = 8;
    alpha.height = 8;
    alpha.rgb.assign(8 * 8 * 3, 255);
    for (int i = 0; i < 64; i++)
        if (before.rgb[i * 3] == 255 && before.rgb[i * 3 + 1] == 0 && before.rgb[i * 3 + 2] == 0)
            alpha.rgb[i * 3] = alpha.rgb[i * 3 + 1] = alpha.rgb[i * 3 + 2] = 0;
    std::string base = path.substr(0, path.size() - 4);
    WritePpm(base + ".f0.ppm", before);
    WritePpm(base + ".f0.pgm", alpha);

    std::vector<unsigned char> f = TestReadFile(path);
    const unsigned char *head = &f[6 + 16];
    ASSERT_EQ(head[14], 8);
    const unsigned char *t = head + 40;
    EXPECT_EQ(t[0] | t[1] | t[2], 0);  // index 0 black
    EXPECT_EQ(t[5 * 4 + 0], old0.rgbBlue);
    EXPECT_EQ(t[5 * 4 + 1], old0.rgbGreen);
    EXPECT_EQ(t[5 * 4 + 2], old0.rgbRed);
    const unsigned char *rows = t + 256 * 4;
    const unsigned char *mask = rows + 8 * 8;
    int masked = 0;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            int v = rows[y * 8 + x];
            int m = (mask[y * 4] >> (7 - x)) & 1;
            EXPECT_EQ(m, v == 0 ? 1 : 0) << x << "," << y;
            masked += m;
        }
    EXPECT_GT(masked, 0);
    RasFileFreeData(&d);
}

// At 4 bits per pixel too the transparent colour's pixels come back transparent, and
// only they.
TEST(IcoSave, TransparentFrameAtFourBitsRoundTrips)
{
    RasFileData d = MakeRecord({MakeFrame(8, 8, 8, 6)});
    RasFileKoma &k = d.koma[0];
    RGBQUAD key = RasBmifPalette(k.image)[5];
    k.flags |= RAS_KOMA_KEYVALID;
    k.keyRed = key.rgbRed;
    k.keyGreen = key.rgbGreen;
    k.keyBlue = key.rgbBlue;
    std::string path = SavedPath("keyed4.ico");
    WriteExpected(path, d);
    RgbImage before = FrameToRgb(k.image);
    ASSERT_EQ(SaveICO(path.c_str(), &d), 1);
    Loaded l(path);
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(TestReadFile(path)[6 + 16 + 14], 4);
    const RasFileKoma &got = l.d.koma[0];
    ASSERT_TRUE(got.flags & RAS_KOMA_KEYVALID);
    RgbImage after = FrameToRgb(got.image);
    for (int i = 0; i < 64; i++) {
        const uint8_t *b = &before.rgb[i * 3], *a = &after.rgb[i * 3];
        bool wasKey = b[0] == key.rgbRed && b[1] == key.rgbGreen && b[2] == key.rgbBlue;
        bool isKey = a[0] == got.keyRed && a[1] == got.keyGreen && a[2] == got.keyBlue;
        EXPECT_EQ(wasKey, isKey) << i;
        if (!wasKey) {
            EXPECT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << i;
        }
    }
    RasFileFreeData(&d);
}

TEST(IcoSave, EmptyRecordFails)
{
    RasFileData d{};
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(SaveICO(SavedPath("none.ico").c_str(), &d), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrCannotSave);
}

}  // namespace
