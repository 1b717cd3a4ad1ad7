// The frame compaction engine without windows: the 32-bit pictures it hands the raster
// core, and its frames against the raster core's compaction of the 24-bit record the
// frames are saved with.
#include <gtest/gtest.h>
#include <string.h>
#include "frame_compact.h"

namespace {

// A w x h 24-bit picture of pseudo-random bytes (deterministic).
BMIF *Noise(int w, int h, unsigned seed)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    int stride = RasStride(w, 24);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w * 3; x++) {
            seed = seed * 1103515245u + 12345u;
            RasBmifBits(b)[(size_t)y * stride + x] = (BYTE)(seed >> 16);
        }
    return b;
}

// Rows of a 24-bit picture equal (padding left out).
bool SamePixels24(const BMIF *a, const BMIF *b)
{
    if (a->biWidth != b->biWidth || a->biHeight != b->biHeight || a->biBitCount != 24 || b->biBitCount != 24)
        return false;
    int stride = RasStride(a->biWidth, 24);
    for (int y = 0; y < a->biHeight; y++)
        if (memcmp(RasBmifBits(a) + (size_t)y * stride, RasBmifBits(b) + (size_t)y * stride, a->biWidth * 3))
            return false;
    return true;
}

// Tiles to a 32-bit picture and back, for sizes inside one tile and across tile edges
// (TILE_SIZE is 256), and widths that are not a multiple of the four-pixel step.
TEST(FrameCompact, ThirtyTwoBitPictureHoldsTheTilesPixels)
{
    const int sizes[][2] = {{1, 1}, {3, 2}, {7, 5}, {255, 3}, {257, 2}, {513, 4}, {5, 300}};
    for (const auto &s : sizes) {
        BMIF *source = Noise(s[0], s[1], (unsigned)(s[0] * 31 + s[1]));
        TileImage *tiles = TileImageFromDib(source);
        ASSERT_NE(tiles, nullptr);
        BMIF *wide = TileImageToDib32(tiles);
        ASSERT_NE(wide, nullptr);
        ASSERT_EQ(wide->biBitCount, 32);
        ASSERT_EQ(wide->biWidth, s[0]);
        ASSERT_EQ(wide->biHeight, s[1]);
        int stride = RasStride(s[0], 24), bad = 0;
        for (int y = 0; y < s[1]; y++)
            for (int x = 0; x < s[0]; x++) {
                const BYTE *p = RasBmifBits(source) + (size_t)y * stride + 3 * x;
                DWORD got = ((const DWORD *)RasBmifBits(wide))[(size_t)y * s[0] + x];
                bad += got != ((DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16);
            }
        EXPECT_EQ(bad, 0) << s[0] << " x " << s[1];
        // and the 32-bit picture read back into tiles gives the same pixels
        TileImage *back = TileImageFromDib(wide);
        ASSERT_NE(back, nullptr);
        BMIF *narrow = TileImageToDib(back);
        EXPECT_TRUE(SamePixels24(narrow, source)) << s[0] << " x " << s[1];
        RasFree(narrow);
        TileImageFree(back);
        RasFree(wide);
        TileImageFree(tiles);
        RasFree(source);
    }
}

// A five-frame animation with what changes the compaction: a patch that moves, disposal
// to background and to previous, a small offset frame with alpha, a transparent colour,
// and a frame equal to the one before.
class Animation : public ::testing::Test {
protected:
    KomaRecord frames[5];
    void SetUp() override
    {
        memset(frames, 0, sizeof frames);
        const struct {
            int w, h, x, y, disposal, transparent, alpha;
            unsigned seed;
        } spec[5] = {{40, 30, 0, 0, 1, 0, 0, 1}, {40, 30, 0, 0, 2, 0, 0, 1}, {12, 10, 5, 4, 3, 0, 1, 7},
                     {40, 30, 0, 0, 1, 1, 0, 1}, {40, 30, 0, 0, 1, 1, 0, 1}};
        for (int i = 0; i < 5; i++) {
            BMIF *p = Noise(spec[i].w, spec[i].h, spec[i].seed);
            int stride = RasStride(spec[i].w, 24);
            if (spec[i].w == 40) // a patch of one colour that moves with the frame index
                for (int y = 8; y < 14; y++)
                    memset(RasBmifBits(p) + (size_t)y * stride + 3 * (4 * i), 0x50 + i, 18);
            if (spec[i].transparent) // the transparent colour on a few pixels
                for (int x = 20; x < 26; x++)
                    memcpy(RasBmifBits(p) + (size_t)20 * stride + 3 * x, "\x03\x02\x01", 3);
            KomaRecord *k = &frames[i];
            k->image = TileImageFromDib(p);
            ASSERT_NE(k->image, nullptr);
            if (spec[i].alpha) {
                BYTE a[12 * 10];
                for (int j = 0; j < 120; j++)
                    a[j] = (BYTE)(j % 3 == 0 ? 0 : j % 3 == 1 ? 255 : j * 2);
                k->alpha = PlaneFromBytes(12, 10, a);
                ASSERT_NE(k->alpha, nullptr);
            }
            k->x = spec[i].x;
            k->y = spec[i].y;
            k->width = spec[i].w;
            k->height = spec[i].h;
            k->flags = (uint32_t)spec[i].disposal << KOMA_DISPOSE_SHIFT | (spec[i].transparent ? KOMA_TRANSPARENT : 0);
            k->keyColor = RGB(1, 2, 3);
            k->delay = 600;
            RasFree(p);
        }
    }
    void TearDown() override
    {
        KomaSetCompactorsForTest(nullptr, nullptr);
        for (KomaRecord &k : frames) {
            TileImageFree(k.image);
            PlaneFree(k.alpha);
        }
    }
};

// The engine's frames are the raster core's compaction and widening of the 24-bit record
// (what the frames are saved with), byte for byte, place, disposal and key included.
TEST_F(Animation, EngineGivesTheRasterCoresFrames)
{
    for (int mode = 0; mode < 3; mode++) { // compact, widen, widen with the same background
        RasFileData want;
        ASSERT_TRUE(KomaFramesToRecord(frames, 5, 40, 30, KOMA_TRANSPARENT | KOMA_DISPOSE_MASK, &want));
        ASSERT_TRUE(mode == 0 ? RasCompactData(&want) : RasDecompactData(&want, mode == 2));
        KomaCompactOut out[5];
        ASSERT_EQ(KomaCompactList(frames, 5, 40, 30, mode == 0, mode == 2, out), 1);
        int cropped = 0;
        for (int i = 0; i < 5; i++) {
            const RasFileKoma *e = &want.koma[i];
            EXPECT_EQ(out[i].x, e->x) << mode << " " << i;
            EXPECT_EQ(out[i].y, e->y) << mode << " " << i;
            EXPECT_EQ(out[i].disposal, (int)((e->flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT));
            EXPECT_EQ(out[i].transparent, (int)(e->flags & RAS_KOMA_KEYVALID)) << mode << " " << i;
            EXPECT_EQ(out[i].keyColor, RGB(e->keyRed, e->keyGreen, e->keyBlue)) << mode << " " << i;
            TileImage *t = TileImageFromDib(e->image);
            BMIF *a = TileImageToDib(t), *b = TileImageToDib(out[i].image);
            EXPECT_TRUE(SamePixels24(a, b)) << mode << " " << i;
            cropped += out[i].image->width < 40;
            ASSERT_EQ(out[i].alpha != nullptr, e->alpha != nullptr) << mode << " " << i;
            if (e->alpha) {
                BYTE *got = PlaneToBytes(out[i].alpha);
                EXPECT_EQ(memcmp(got, e->alpha, (size_t)e->image->biWidth * e->image->biHeight), 0) << mode << " " << i;
                RasFree(got);
            }
            RasFree(a);
            RasFree(b);
            TileImageFree(t);
        }
        EXPECT_EQ(cropped > 0, mode == 0) << mode;
        KomaCompactOutFree(out, 5);
        RasFileFreeData(&want);
    }
}

// Compaction of frames against the raster core's compaction of their 24-bit record: every
// frame's place, size, pixels, alpha and key. label names the case in failures.
void ExpectCompactionAsRasterCore(const KomaRecord *frames, int n, int W, int H, const char *label)
{
    RasFileData want;
    ASSERT_TRUE(KomaFramesToRecord(frames, n, W, H, KOMA_TRANSPARENT | KOMA_DISPOSE_MASK, &want)) << label;
    ASSERT_TRUE(RasCompactData(&want)) << label;
    KomaCompactOut out[8];
    ASSERT_LE(n, 8);
    ASSERT_EQ(KomaCompactList(frames, n, W, H, 1, 0, out), 1) << label;
    for (int i = 0; i < n; i++) {
        const RasFileKoma *e = &want.koma[i];
        EXPECT_EQ(out[i].x, e->x) << label << " frame " << i;
        EXPECT_EQ(out[i].y, e->y) << label << " frame " << i;
        EXPECT_EQ(out[i].image->width, e->image->biWidth) << label << " frame " << i;
        EXPECT_EQ(out[i].image->height, e->image->biHeight) << label << " frame " << i;
        EXPECT_EQ(out[i].transparent, (int)(e->flags & RAS_KOMA_KEYVALID)) << label << " frame " << i;
        EXPECT_EQ(out[i].disposal, (int)((e->flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT)) << label;
        TileImage *t = TileImageFromDib(e->image);
        BMIF *a = TileImageToDib(t), *b = TileImageToDib(out[i].image);
        EXPECT_TRUE(SamePixels24(a, b)) << label << " frame " << i;
        ASSERT_EQ(out[i].alpha != nullptr, e->alpha != nullptr) << label << " frame " << i;
        if (e->alpha) {
            BYTE *got = PlaneToBytes(out[i].alpha);
            EXPECT_EQ(memcmp(got, e->alpha, (size_t)e->image->biWidth * e->image->biHeight), 0)
                << label << " frame " << i;
            RasFree(got);
        }
        RasFree(a);
        RasFree(b);
        TileImageFree(t);
    }
    KomaCompactOutFree(out, n);
    RasFileFreeData(&want);
}

// The compaction's cases one at a time, each against the raster core: frames that reach
// past the canvas on every side, a lone frame with and without its transparent colour
// on its pixels, disposal to background over transparent and half-transparent pixels,
// alpha over a canvas where nothing is shown yet, repeated frames, and changes across
// tile edges (tiles are 256 pixels).
TEST(FrameCompactCases, CompactionIsTheRasterCoresOnEveryCase)
{
    struct Frame {
        int w, h, x, y, disposal;
        int key;   // 0 none; 1 transparent colour set and painted on a block; 2 set, on no pixel
        int alpha; // 0 none; 1 a pattern of 0, 255 and partial values
        unsigned seed;
        int patch; // a block of one colour at (patch, patch / 2) when > 0
    };
    const struct {
        const char *label;
        int W, H, n;
        Frame f[4];
    } cases[] = {
        {"past every edge", 30, 20, 3, {{34, 26, -3, -2, 1, 0, 0, 5, 0}, {34, 26, -3, -2, 1, 0, 0, 5, 9},
                                         {20, 10, 18, 14, 1, 1, 0, 6, 2}}},
        {"lone frame", 20, 12, 1, {{20, 12, 0, 0, 0, 0, 0, 3, 0}}},
        {"lone keyed frame", 20, 12, 1, {{20, 12, 0, 0, 0, 1, 0, 3, 0}}},
        {"lone key on no pixel", 20, 12, 1, {{20, 12, 0, 0, 0, 2, 0, 3, 0}}},
        {"background disposal", 24, 16, 4, {{24, 16, 0, 0, 2, 1, 0, 4, 3}, {10, 8, 6, 4, 2, 1, 1, 8, 0},
                                             {24, 16, 0, 0, 1, 0, 0, 4, 5}, {24, 16, 0, 0, 1, 0, 0, 4, 5}}},
        {"alpha over nothing", 16, 16, 2, {{8, 8, 4, 4, 1, 0, 1, 2, 0}, {16, 16, 0, 0, 1, 0, 1, 2, 0}}},
        {"previous disposal, repeats", 16, 10, 4, {{16, 10, 0, 0, 3, 0, 0, 1, 0}, {16, 10, 0, 0, 1, 0, 0, 1, 0},
                                                    {16, 10, 0, 0, 1, 0, 0, 1, 0}, {16, 10, 0, 0, 1, 2, 0, 1, 0}}},
        {"across tile edges", 300, 260, 2, {{300, 260, 0, 0, 1, 0, 0, 9, 0}, {300, 260, 0, 0, 1, 0, 0, 9, 270}}},
    };
    for (const auto &c : cases) {
        KomaRecord frames[4];
        memset(frames, 0, sizeof frames);
        for (int i = 0; i < c.n; i++) {
            const Frame &f = c.f[i];
            BMIF *p = Noise(f.w, f.h, f.seed);
            int stride = RasStride(f.w, 24);
            for (int y = f.patch / 2; f.patch > 0 && y < f.patch / 2 + 5 && y < f.h; y++)
                for (int x = f.patch; x < f.patch + 7 && x < f.w; x++)
                    memcpy(RasBmifBits(p) + (size_t)y * stride + 3 * x, "\x40\x50\x60", 3);
            if (f.key == 1) // the transparent colour on a block of pixels
                for (int y = 1; y < 4 && y < f.h; y++)
                    for (int x = 1; x < 5 && x < f.w; x++)
                        memcpy(RasBmifBits(p) + (size_t)y * stride + 3 * x, "\x03\x02\x01", 3);
            KomaRecord *k = &frames[i];
            k->image = TileImageFromDib(p);
            RasFree(p);
            ASSERT_NE(k->image, nullptr);
            if (f.alpha) {
                BYTE a[16 * 16];
                for (int j = 0; j < f.w * f.h; j++)
                    a[j] = (BYTE)(j % 3 == 0 ? 0 : j % 3 == 1 ? 255 : j * 7);
                k->alpha = PlaneFromBytes(f.w, f.h, a);
                ASSERT_NE(k->alpha, nullptr);
            }
            k->x = f.x;
            k->y = f.y;
            k->width = f.w;
            k->height = f.h;
            k->flags = (uint32_t)f.disposal << KOMA_DISPOSE_SHIFT | (f.key ? KOMA_TRANSPARENT : 0);
            k->keyColor = RGB(1, 2, 3);
        }
        ExpectCompactionAsRasterCore(frames, c.n, c.W, c.H, c.label);
        for (KomaRecord &k : frames) {
            TileImageFree(k.image);
            PlaneFree(k.alpha);
        }
    }
}

int WINAPI Refuse(RasFileData *) { return 0; }

// The record reduced frame by frame as it is made holds what reducing the whole 24-bit
// record afterwards gives (as the GIF writer reduces it): the same 8-bit pixels, palettes
// and key colours, for frames of many colours (a reduced palette, a transparent colour
// among them) and of few (each colour kept, the key too).
TEST_F(Animation, RecordReducedWhileMadeEqualsRecordReducedAfter)
{
    for (int few = 0; few < 2; few++) {
        if (few) // the frames' colours cut to 64 (two bits a channel), the key's pixels kept
            for (KomaRecord &k : frames) {
                BMIF *p = TileImageToDib(k.image);
                ASSERT_NE(p, nullptr);
                int stride = RasStride(p->biWidth, 24);
                for (int y = 0; y < p->biHeight; y++)
                    for (int x = 0; x < p->biWidth * 3; x++) {
                        BYTE *b = RasBmifBits(p) + (size_t)y * stride + x;
                        if (*b > 3)
                            *b &= 0xC0;
                    }
                TileImageFree(k.image);
                k.image = TileImageFromDib(p);
                RasFree(p);
                ASSERT_NE(k.image, nullptr);
            }
        RasFileData want, got;
        const uint32_t mask = KOMA_TRANSPARENT | KOMA_DISPOSE_MASK;
        ASSERT_TRUE(KomaFramesToRecord(frames, 5, 40, 30, mask, &want));
        ASSERT_TRUE(RasConvDataBitPerPixel(&want, 8));
        ASSERT_TRUE(KomaFramesToRecord8(frames, 5, 40, 30, mask, &got));
        for (int i = 0; i < 5; i++) {
            const BMIF *a = want.koma[i].image, *b = got.koma[i].image;
            ASSERT_EQ(b->biBitCount, 8) << few << " " << i;
            int colours = RasGetColorCntFromBMIF(a);
            ASSERT_EQ(RasGetColorCntFromBMIF(b), colours) << few << " " << i;
            if (few) { // every colour kept as it was, not a reduced palette's nearest
                int inexact = 0;
                for (int y = 0; y < b->biHeight; y++)
                    for (int x = 0; x < b->biWidth; x++) {
                        const RGBQUAD &q = RasBmifPalette(b)[RasBmifBits(b)[(size_t)y * RasStride(b->biWidth, 8) + x]];
                        for (BYTE v : {q.rgbBlue, q.rgbGreen, q.rgbRed})
                            inexact += (v & 0x3F) != 0 && v > 3;
                    }
                EXPECT_EQ(inexact, 0) << i;
            }
            EXPECT_EQ(memcmp(RasBmifPalette(a), RasBmifPalette(b), (size_t)colours * 4), 0) << few << " " << i;
            int stride = RasStride(a->biWidth, 8);
            ASSERT_EQ(a->biWidth, b->biWidth);
            ASSERT_EQ(a->biHeight, b->biHeight);
            EXPECT_EQ(memcmp(RasBmifBits(a), RasBmifBits(b), (size_t)stride * a->biHeight), 0) << few << " " << i;
            EXPECT_EQ(memcmp(&want.koma[i].keyBlue, &got.koma[i].keyBlue, 3), 0) << few << " " << i;
            EXPECT_EQ(want.koma[i].flags, got.koma[i].flags) << few << " " << i;
        }
        RasFileFreeData(&want);
        RasFileFreeData(&got);
    }
}

// A refused compaction answers 0 and leaves no frame in the caller's table.
TEST_F(Animation, RefusedCompactionLeavesNothing)
{
    KomaSetCompactorsForTest(Refuse, nullptr);
    KomaCompactOut out[5];
    memset(out, 0x5A, sizeof out);
    EXPECT_EQ(KomaCompactList(frames, 5, 40, 30, 1, 0, out), 0);
    for (const KomaCompactOut &o : out)
        EXPECT_TRUE(o.image == nullptr && o.alpha == nullptr);
}

// A frame count whose table would not fit an int is refused before any frame is read (its
// size in 32 bits wrapped to a few bytes, which were then written far past their end).
TEST_F(Animation, TableTooBigForAnIntIsRefused)
{
    RasFileData data;
    int count = (int)(0x100000000LL / sizeof(RasFileKoma)) + 1; // wraps to one entry's size
    EXPECT_EQ(KomaFramesToRecord(frames, count, 40, 30, KOMA_DISPOSE_MASK, &data), 0);
    EXPECT_EQ(data.koma, nullptr);
    RasFileFreeData(&data);
}

} // namespace
