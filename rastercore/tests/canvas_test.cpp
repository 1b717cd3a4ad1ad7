// Frame canvas walk, alpha flattening and key colours.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "conv_util.h"

namespace {

// A 32-bit frame of one colour with an optional alpha plane of one value.
void SetFrame(RasFileKoma *k, int x, int y, int w, int h, DWORD colour, int alpha = -1)
{
    k->x = x;
    k->y = y;
    k->image = MakePic(32, w, h);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            Set32(k->image, i, j, colour);
    if (alpha >= 0) {
        k->alpha = (BYTE *)RasMalloc(w * h);
        memset(k->alpha, alpha, w * h);
    }
}

void SetDisposal(RasFileKoma *k, int d)
{
    k->flags = (k->flags & ~(DWORD)RAS_KOMA_DISPOSE_MASK) | ((DWORD)d << RAS_KOMA_DISPOSE_SHIFT);
}

void SetKey(RasFileKoma *k, DWORD rgb)
{
    k->flags |= RAS_KOMA_KEYVALID;
    k->keyRed = (BYTE)(rgb >> 16);
    k->keyGreen = (BYTE)(rgb >> 8);
    k->keyBlue = (BYTE)rgb;
    k->keyZero = 0;
}

DWORD KeyOf(const RasFileKoma *k) { return Rgb(k->keyRed, k->keyGreen, k->keyBlue); }

TEST(Flatten, OpaqueAlphaPlaneIsDropped)
{
    RasFileData rec;
    MakeRecord(&rec, 1, 4, 3);
    SetFrame(&rec.koma[0], 0, 0, 4, 3, Rgb(10, 20, 30), 255);
    Set32(rec.koma[0].image, 1, 1, Rgb(1, 2, 3));
    EXPECT_EQ(RasFlattenAlphaIfAny(&rec), 1);
    EXPECT_EQ(rec.koma[0].alpha, nullptr);
    EXPECT_EQ(rec.koma[0].flags & RAS_KOMA_KEYVALID, 0u);
    EXPECT_EQ(rec.koma[0].image->biBitCount, 32);
    EXPECT_EQ(ColourAt(rec.koma[0].image, 0, 0), Rgb(10, 20, 30));
    EXPECT_EQ(ColourAt(rec.koma[0].image, 1, 1), Rgb(1, 2, 3));
    RasFileFreeData(&rec);
}

TEST(Flatten, HalfTransparentBlackOverTheUntouchedCanvas)
{
    RasFileData rec;
    MakeRecord(&rec, 1, 2, 1);
    SetFrame(&rec.koma[0], 0, 0, 2, 1, 0, 128);
    EXPECT_EQ(RasFlattenAlpha(&rec), 1);
    EXPECT_EQ(ColourAt(rec.koma[0].image, 0, 0), Rgb(127, 127, 127));
    RasFileFreeData(&rec);
}

TEST(Flatten, FullyTransparentFrameBecomesTheKeyColour)
{
    RasFileData rec;
    MakeRecord(&rec, 1, 3, 3);
    SetFrame(&rec.koma[0], 0, 0, 3, 3, Rgb(255, 255, 255), 0);
    EXPECT_EQ(RasFlattenAlpha(&rec), 1);
    RasFileKoma *k = &rec.koma[0];
    EXPECT_EQ(k->alpha, nullptr);
    EXPECT_NE(k->flags & RAS_KOMA_KEYVALID, 0u);
    EXPECT_EQ(KeyOf(k), Rgb(255, 255, 255));
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(ColourAt(k->image, x, y), Rgb(255, 255, 255));
    RasFileFreeData(&rec);
}

TEST(Flatten, LaterFramesRepeatingTheCanvasBecomeTransparent)
{
    RasFileData rec;
    MakeRecord(&rec, 3, 4, 2);
    SetFrame(&rec.koma[0], 0, 0, 4, 2, Rgb(9, 9, 9), 255);
    SetDisposal(&rec.koma[0], 1);
    // Second frame, no alpha: repeats the canvas except at (0, 0).
    SetFrame(&rec.koma[1], 0, 0, 4, 2, Rgb(9, 9, 9));
    Set32(rec.koma[1].image, 0, 0, Rgb(200, 0, 0));
    SetDisposal(&rec.koma[1], 1);
    // Third frame with an alpha plane repeats what is shown exactly.
    SetFrame(&rec.koma[2], 0, 0, 4, 2, Rgb(9, 9, 9), 255);
    Set32(rec.koma[2].image, 0, 0, Rgb(200, 0, 0));
    EXPECT_EQ(RasFlattenAlphaIfAny(&rec), 1);
    RasFileKoma *k1 = &rec.koma[1], *k2 = &rec.koma[2];
    ASSERT_NE(k1->flags & RAS_KOMA_KEYVALID, 0u);
    EXPECT_EQ(ColourAt(k1->image, 0, 0), Rgb(200, 0, 0));
    for (int x = 1; x < 4; x++)
        EXPECT_EQ(ColourAt(k1->image, x, 1), KeyOf(k1));
    EXPECT_NE(KeyOf(k1), Rgb(200, 0, 0));
    ASSERT_NE(k2->flags & RAS_KOMA_KEYVALID, 0u);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(ColourAt(k2->image, x, y), KeyOf(k2));
    RasFileFreeData(&rec);
}

TEST(Flatten, KeyColourStillShownMovesToAFreeCandidate)
{
    // Frame with key white and alpha: a blended pixel comes out white (255 over white),
    // so the key must move.
    RasFileData rec;
    MakeRecord(&rec, 1, 3, 1);
    SetFrame(&rec.koma[0], 0, 0, 3, 1, Rgb(255, 255, 255), 200);
    Set32(rec.koma[0].image, 0, 0, Rgb(1, 1, 1));
    rec.koma[0].alpha[0] = 0;  // transparent pixel (bottom row = only row)
    SetKey(&rec.koma[0], Rgb(1, 1, 1));
    Set32(rec.koma[0].image, 1, 0, Rgb(255, 255, 255));
    EXPECT_EQ(RasFlattenAlpha(&rec), 1);
    RasFileKoma *k = &rec.koma[0];
    ASSERT_NE(k->flags & RAS_KOMA_KEYVALID, 0u);
    // (0,0) had the key: transparent; (1,0),(2,0) white blended over white: unchanged
    // against the canvas, so transparent too.
    EXPECT_EQ(ColourAt(k->image, 0, 0), KeyOf(k));
    RasFileFreeData(&rec);
}

TEST(KeyColours, FreeCandidateSearchOrder)
{
    BMIF *b = MakePic(32, 3, 1);
    Set32(b, 0, 0, Rgb(255, 255, 255));
    BYTE c[4] = {1, 2, 3, 4};
    EXPECT_EQ(RasFindFreeKeyColor(b, c), 1);
    EXPECT_EQ(Rgb(c[2], c[1], c[0]), Rgb(255, 255, 239));
    EXPECT_EQ(c[3], 0);
    Set32(b, 1, 0, Rgb(255, 255, 239));
    Set32(b, 2, 0, 0xFF000000 | Rgb(255, 255, 223));  // fourth byte set: not the candidate
    EXPECT_EQ(RasFindFreeKeyColor(b, c), 1);
    EXPECT_EQ(Rgb(c[2], c[1], c[0]), Rgb(255, 255, 223));
    RasFree(b);

    // Every candidate present: 0 and the colour unchanged.
    BMIF *all = MakePic(24, 4096, 1);
    for (int i = 0; i < 4096; i++)
        SetRgb(all, i, 0, Rgb((i >> 8) * 16 + 15, ((i >> 4) & 15) * 16 + 15, (i & 15) * 16 + 15));
    BYTE d[4] = {7, 8, 9, 0};
    EXPECT_EQ(RasFindFreeKeyColor(all, d), 0);
    EXPECT_EQ(d[0], 7);
    EXPECT_EQ(d[2], 9);
    RasFree(all);
}

TEST(KeyColours, HasColorComparesTheDepthsBytes)
{
    BMIF *b24 = MakePic(24, 2, 2);
    SetRgb(b24, 1, 1, Rgb(4, 5, 6));
    BYTE yes[4] = {6, 5, 4, 99}, no[4] = {6, 5, 3, 0};
    EXPECT_EQ(RasBMIFHasColor(b24, yes), 1);  // 3 bytes for 24 bits
    EXPECT_EQ(RasBMIFHasColor(b24, no), 0);
    BMIF *b32 = MakePic(32, 2, 2);
    Set32(b32, 1, 1, Rgb(4, 5, 6));
    EXPECT_EQ(RasBMIFHasColor(b32, yes), 0);  // 4 bytes for 32 bits
    yes[3] = 0;
    EXPECT_EQ(RasBMIFHasColor(b32, yes), 1);
    RasFree(b32);
    RasFree(b24);
}

TEST(KeyColours, KeyToAlphaPlane)
{
    RasFileKoma k = {};
    std::vector<DWORD> pal = {Rgb(0, 0, 0), Rgb(10, 200, 30), Rgb(255, 0, 0)};
    k.image = MakePic(8, 3, 2, pal);
    SetIndex(k.image, 0, 0, 1);  // top row, key
    SetIndex(k.image, 2, 1, 2);
    SetKey(&k, Rgb(10, 200, 30));
    EXPECT_EQ(RasKeyColorToAlpha(&k), 1);
    ASSERT_NE(k.alpha, nullptr);
    EXPECT_EQ(k.flags & RAS_KOMA_KEYVALID, 0u);
    EXPECT_EQ(k.image->biBitCount, 8);  // the picture itself is not changed
    // Plane rows follow memory rows: the top image row is the plane's second row.
    const BYTE want[6] = {255, 255, 255, 0, 255, 255};
    EXPECT_EQ(memcmp(k.alpha, want, 6), 0);
    RasFree(k.alpha);

    // Key colour that occurs nowhere: no plane, flag kept.
    k.alpha = nullptr;
    SetKey(&k, Rgb(1, 1, 1));
    EXPECT_EQ(RasKeyColorToAlpha(&k), 1);
    EXPECT_EQ(k.alpha, nullptr);
    EXPECT_NE(k.flags & RAS_KOMA_KEYVALID, 0u);
    RasFree(k.image);
}

TEST(KeyColours, KeyToAlphaFailsWhenThePlaneCannotBeMade)
{
    RasFileData rec;
    MakeRecord(&rec, 2, 4, 4);
    rec.koma[0].image = MakePic(24, 4, 4);
    SetKey(&rec.koma[0], 0);
    rec.koma[1].image = MakePic(24, 4, 4);
    static MemoryHog hog;
    hog.Fill();
    int ok = RasKeyColorToAlphaAll(&rec);
    int code = RasGetErrorAndWarningCode();
    hog.Release();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(code, RasErrNoMemory);
    EXPECT_EQ(rec.koma[0].alpha, nullptr);
    EXPECT_NE(rec.koma[0].flags & RAS_KOMA_KEYVALID, 0u);
    EXPECT_EQ(RasKeyColorToAlphaAll(&rec), 1);
    EXPECT_NE(rec.koma[0].alpha, nullptr);
    RasFileFreeData(&rec);

    // A picture whose plane (and 24-bit copy) would not fit 32 bits fails the same way
    // instead of wrapping (the picture is only a header claiming the size; nothing
    // reads its pixels).
    RasFileKoma big = {};
    big.image = MakePic(1, 1, 1);
    big.image->biWidth = 50000;
    big.image->biHeight = 50000;
    SetKey(&big, 0);
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(RasKeyColorToAlpha(&big), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrNoMemory);
    EXPECT_EQ(big.alpha, nullptr);
    RasFree(big.image);
}

// Canvas seen by the hook before each frame.
std::vector<std::vector<DWORD>> g_seen;
int CALLBACK Record(int w, int h, DWORD *canvas, RasFileKoma *, int arg)
{
    g_seen.emplace_back(canvas, canvas + w * h);
    return arg;
}

TEST(Walk, DisposalAndOffsetsOnTheCanvas)
{
    RasFileData rec;
    MakeRecord(&rec, 4, 4, 3);
    SetFrame(&rec.koma[0], 1, 1, 2, 2, Rgb(1, 1, 1));
    SetDisposal(&rec.koma[0], 1);
    SetFrame(&rec.koma[1], 0, 0, 2, 1, Rgb(2, 2, 2));
    SetDisposal(&rec.koma[1], 2);
    SetFrame(&rec.koma[2], 3, 2, 3, 3, Rgb(3, 3, 3));  // reaches beyond the canvas: clipped
    SetDisposal(&rec.koma[2], 3);
    SetFrame(&rec.koma[3], 0, 0, 1, 1, Rgb(4, 4, 4));
    g_seen.clear();
    EXPECT_EQ(RasWalkKomas(&rec, Record, 1), 1);
    ASSERT_EQ(g_seen.size(), 4u);
    const DWORD N = 0xFFFFFFFF, A = Rgb(1, 1, 1);
    std::vector<DWORD> empty(12, N);
    std::vector<DWORD> after0 = {N, N, N, N, N, A, A, N, N, A, A, N};
    EXPECT_EQ(g_seen[0], empty);
    EXPECT_EQ(g_seen[1], after0);
    EXPECT_EQ(g_seen[2], after0);  // disposal 2 cleared (0,0)-(1,0): nothing was there
    EXPECT_EQ(g_seen[3], after0);  // disposal 3 leaves the canvas
    g_seen.clear();
    EXPECT_EQ(RasWalkKomas(&rec, Record, 0), 0);  // the hook stops the walk
    EXPECT_EQ(g_seen.size(), 1u);
    RasFileFreeData(&rec);
}

TEST(Walk, KeyAndAlphaDrawing)
{
    RasFileData rec;
    MakeRecord(&rec, 3, 3, 1);
    SetFrame(&rec.koma[0], 0, 0, 3, 1, Rgb(100, 100, 100));
    SetDisposal(&rec.koma[0], 1);
    SetFrame(&rec.koma[1], 0, 0, 3, 1, Rgb(0, 0, 0), 255);
    SetKey(&rec.koma[1], Rgb(50, 50, 50));
    Set32(rec.koma[1].image, 0, 0, Rgb(50, 50, 50));  // key: not shown
    rec.koma[1].alpha[1] = 0;                            // transparent
    rec.koma[1].alpha[2] = 128;                          // half over 100
    SetDisposal(&rec.koma[1], 1);
    SetFrame(&rec.koma[2], 0, 0, 1, 1, 0);
    g_seen.clear();
    EXPECT_EQ(RasWalkKomas(&rec, Record, 1), 1);
    ASSERT_EQ(g_seen.size(), 3u);
    std::vector<DWORD> want = {Rgb(100, 100, 100), Rgb(100, 100, 100), Rgb(50, 50, 50)};
    EXPECT_EQ(g_seen[2], want);
    RasFileFreeData(&rec);
}

// A 32-bit frame whose unused fourth byte is set still shows its colour: opaque white
// is not taken for "nothing shown".
TEST(Walk, FourthByteIsIgnored)
{
    RasFileData rec;
    MakeRecord(&rec, 2, 2, 1);
    SetFrame(&rec.koma[0], 0, 0, 2, 1, 0xFFFFFFFF);
    SetDisposal(&rec.koma[0], 1);
    SetFrame(&rec.koma[1], 0, 0, 2, 1, 0xFF000000 | Rgb(5, 5, 5), 255);
    rec.koma[1].alpha[1] = 0;
    g_seen.clear();
    EXPECT_EQ(RasWalkKomas(&rec, Record, 1), 1);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1][0], 0x00FFFFFFu);

    // Flattening: the second frame's transparent pixel shows the white below; the first
    // frame's white stays visible and never equals the key.
    EXPECT_EQ(RasFlattenAlpha(&rec), 1);
    RasFileKoma *k0 = &rec.koma[0], *k1 = &rec.koma[1];
    EXPECT_EQ(k0->flags & RAS_KOMA_KEYVALID, 0u);
    EXPECT_EQ(ColourAt(k0->image, 0, 0), Rgb(255, 255, 255));
    ASSERT_NE(k1->flags & RAS_KOMA_KEYVALID, 0u);
    EXPECT_EQ(ColourAt(k1->image, 0, 0), Rgb(5, 5, 5));
    EXPECT_EQ(ColourAt(k1->image, 1, 0), KeyOf(k1));
    RasFileFreeData(&rec);

    // Single frame: white with the fourth byte set and one transparent pixel; the key
    // chosen must not be white.
    MakeRecord(&rec, 1, 2, 1);
    SetFrame(&rec.koma[0], 0, 0, 2, 1, 0xFFFFFFFF, 255);
    rec.koma[0].alpha[1] = 0;
    EXPECT_EQ(RasFlattenAlpha(&rec), 1);
    ASSERT_NE(rec.koma[0].flags & RAS_KOMA_KEYVALID, 0u);
    EXPECT_NE(KeyOf(&rec.koma[0]), Rgb(255, 255, 255));
    EXPECT_EQ(ColourAt(rec.koma[0].image, 0, 0), Rgb(255, 255, 255));
    EXPECT_EQ(ColourAt(rec.koma[0].image, 1, 0), KeyOf(&rec.koma[0]));
    RasFileFreeData(&rec);
}

TEST(Walk, FramesReturnToTheDeepestDepthWithTheirKey)
{
    RasFileData rec;
    MakeRecord(&rec, 2, 4, 1);
    rec.koma[0].image = MakePic(8, 4, 1, {Rgb(10, 10, 10), Rgb(20, 20, 20)});
    SetIndex(rec.koma[0].image, 1, 0, 1);
    SetDisposal(&rec.koma[0], 1);
    rec.koma[1].image = MakePic(4, 4, 1, {Rgb(30, 30, 30), Rgb(10, 10, 10)});
    SetIndex(rec.koma[1].image, 0, 0, 0);
    SetIndex(rec.koma[1].image, 1, 0, 1);
    SetIndex(rec.koma[1].image, 2, 0, 1);
    SetIndex(rec.koma[1].image, 3, 0, 1);
    rec.koma[1].alpha = (BYTE *)RasMalloc(4);
    memset(rec.koma[1].alpha, 255, 4);
    EXPECT_EQ(RasFlattenAlphaIfAny(&rec), 1);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(rec.koma[i].image->biBitCount, 8) << i;
        EXPECT_EQ(rec.koma[i].alpha, nullptr);
    }
    // Frame 1 pixels 0 and 1 change the canvas, pixels 2 and 3 repeat it.
    RasFileKoma *k = &rec.koma[1];
    ASSERT_NE(k->flags & RAS_KOMA_KEYVALID, 0u);
    EXPECT_EQ(ColourAt(k->image, 0, 0), Rgb(30, 30, 30));
    EXPECT_EQ(ColourAt(k->image, 1, 0), Rgb(10, 10, 10));  // over (20, 20, 20)
    EXPECT_EQ(ColourAt(k->image, 2, 0), KeyOf(k));         // repeats the canvas
    EXPECT_EQ(ColourAt(k->image, 3, 0), KeyOf(k));
    EXPECT_NE(KeyOf(k), Rgb(10, 10, 10));
    RasFileFreeData(&rec);
}

TEST(Walk, CanvasTooLargeFailsAsOutOfMemory)
{
    RasFileData rec;
    MakeRecord(&rec, 1, 70000, 70000);
    SetFrame(&rec.koma[0], 0, 0, 2, 2, 0);
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(RasWalkKomas(&rec, Record, 1), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrNoMemory);
    RasFileFreeData(&rec);
    // A frame whose header gives no usable size stops the walk instead of being read.
    MakeRecord(&rec, 2, 4, 4);
    SetFrame(&rec.koma[0], 0, 0, 2, 2, 0);
    SetFrame(&rec.koma[1], 0, 0, 2, 2, 0);
    rec.koma[1].image->biHeight = -2;
    EXPECT_EQ(RasWalkKomas(&rec, Record, 1), 0);
    EXPECT_EQ(RasCompactData(&rec), 0);
    rec.koma[1].image->biHeight = 2;
    RasFileFreeData(&rec);
    EXPECT_EQ(RasFlattenAlpha(nullptr), 0);
    RasFileData empty = {};
    EXPECT_EQ(RasFlattenAlpha(&empty), 0);
    EXPECT_EQ(RasFlattenAlphaIfAny(&empty), 1);
}

}  // namespace
