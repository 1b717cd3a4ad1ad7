// The automatic frame generator: every kind of run on a small picture whose pixels name
// their own place, checked pixel by pixel against where each source pixel must land.
#include <gtest/gtest.h>
#include <string.h>
#include "../koma_automake.h"

namespace {

const int W = 100, H = 10;

// Pixel (x, y from the top): blue x, green y, red 7.
BMIF *Picture()
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, W, H);
    int stride = RasStride(W, 24);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            BYTE *p = RasBmifBits(b) + (H - 1 - y) * stride + 3 * x;
            p[0] = (BYTE)x;
            p[1] = (BYTE)y;
            p[2] = 7;
        }
    return b;
}

// (blue, green) of pixel x, y of a 24-bit picture counted from the top.
int At(const BMIF *b, int x, int y)
{
    int h = b->biHeight;
    const BYTE *p = RasBmifBits(b) + (h - 1 - y) * RasStride(b->biWidth, 24) + 3 * x;
    return p[0] | p[1] << 8;
}

struct Source {
    RasFileKoma k;
    Source()
    {
        memset(&k, 0, sizeof k);
        k.x = 30;
        k.y = 40;
        k.image = Picture();
        k.flags = RAS_KOMA_KEYVALID | (2 << RAS_KOMA_DISPOSE_SHIFT);
        k.keyRed = 1;
        k.delay = 600;
        k.comment = (char *)"note";
    }
    ~Source() { RasFree(k.image); }
};

KomaAutoMakeSettings Settings(int count, int kind, int centre, int fade)
{
    KomaAutoMakeSettings s;
    memset(&s, 0, sizeof s);
    s.count = count;
    s.kind = (uint8_t)kind;
    s.centre = (uint8_t)centre;
    s.fade = (uint8_t)fade;
    return s;
}

// Moves: frame i holds the source wrapped by the i-th shift.
TEST(AutoMake, MovesWrapByEqualSteps)
{
    struct Case { int kind, count; int shifts[4]; } cases[] = {
        {KomaMakeMoveRight, 4, {0, 25, 50, 75}},
        {KomaMakeMoveLeft, 4, {0, -25, -50, -75}},
        {KomaMakeMoveDown, 2, {0, 5}},
        {KomaMakeMoveUp, 2, {0, -5}},
    };
    Source src;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        KomaAutoMakeSettings s = Settings(c.count, c.kind, 4, 0);
        RasFileData out;
        int fl = 99;
        ASSERT_EQ(KomaAutoMake(&src.k, &s, &out, &fl), 1);
        EXPECT_EQ(fl, -1);
        ASSERT_EQ(out.komaCount, c.count);
        bool horizontal = c.kind <= KomaMakeMoveRight;
        for (int i = 0; i < c.count; i++) {
            const RasFileKoma &k = out.koma[i];
            EXPECT_EQ(k.x, 30);
            EXPECT_EQ(k.y, 40);
            EXPECT_EQ(k.flags, src.k.flags);
            EXPECT_EQ(k.delay, 600);
            EXPECT_STREQ(k.comment, "note");
            EXPECT_EQ(k.alpha, nullptr);
            int s0 = c.shifts[i];
            for (int y = 0; y < H; y++)
                for (int x = 0; x < W; x += 7) {
                    int sx = horizontal ? ((x - s0) % W + W) % W : x;
                    int sy = horizontal ? y : ((y - s0) % H + H) % H;
                    ASSERT_EQ(At(k.image, x, y), sx | sy << 8) << "frame " << i << " at " << x << "," << y;
                }
        }
        RasFileFreeData(&out);
    }
}

// Rotations: frame 0 is the source itself for both directions, so the run reports -1;
// 180 degrees turns every pixel to the opposite place, the turned box keeps its place.
TEST(AutoMake, RotationsStartFromTheSource)
{
    struct Case { int kind, count, halfTurn; } cases[] = {
        {KomaMakeRotateLeft, 2, 1},
        {KomaMakeRotateRight, 2, 1},
        {KomaMakeRotateRight, 4, 2},
        {KomaMakeRotateLeft, 4, 2},
    };
    Source src;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " x" << c.count);
        KomaAutoMakeSettings s = Settings(c.count, c.kind, 4, 0);
        RasFileData out;
        int fl = 99;
        ASSERT_EQ(KomaAutoMake(&src.k, &s, &out, &fl), 1);
        EXPECT_EQ(fl, -1);
        const RasFileKoma &k0 = out.koma[0];
        EXPECT_EQ(k0.x, 30);
        EXPECT_EQ(k0.y, 40);
        ASSERT_EQ(RasGetBMIFSize(k0.image), RasGetBMIFSize(src.k.image));
        EXPECT_EQ(memcmp(k0.image, src.k.image, RasGetBMIFSize(k0.image)), 0);
        const RasFileKoma &k = out.koma[c.halfTurn];
        ASSERT_EQ(k.image->biWidth, W);
        ASSERT_EQ(abs(k.image->biHeight), H);
        // about the centre (30 + 50, 40 + 5), the box (30, 40)-(129, 49) turns to start at
        // 2 x 80 - 129 and 2 x 45 - 49
        EXPECT_EQ(k.x, 31);
        EXPECT_EQ(k.y, 41);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x += 3)
                ASSERT_EQ(At(k.image, x, y), (W - 1 - x) | (H - 1 - y) << 8);
        if (c.count == 4) { // a quarter turn makes the box upright
            EXPECT_EQ(out.koma[1].image->biWidth, H);
            EXPECT_EQ(out.koma[3].image->biWidth, H);
        }
        RasFileFreeData(&out);
    }
}

// Zooms: sizes by i / (n - 1), placed by the centre point of the 3 x 3 grid.
TEST(AutoMake, ZoomsAboutTheCentrePoint)
{
    struct Case { int kind, centre; int w[3], h[3], x[3], y[3]; int firstLast; } cases[] = {
        {KomaMakeZoomIn, 4, {1, 50, 100}, {1, 5, 10}, {30 + 49, 30 + 25, 30}, {40 + 4, 40 + 2, 40}, 1},
        {KomaMakeZoomOut, 4, {100, 50, 1}, {10, 5, 1}, {30, 30 + 25, 30 + 49}, {40, 40 + 2, 40 + 4}, -1},
        {KomaMakeZoomIn, 0, {1, 50, 100}, {1, 5, 10}, {30, 30, 30}, {40, 40, 40}, 1},
        {KomaMakeZoomIn, 8, {1, 50, 100}, {1, 5, 10}, {30 + 99, 30 + 50, 30}, {40 + 9, 40 + 5, 40}, 1},
    };
    Source src;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " centre " << c.centre);
        KomaAutoMakeSettings s = Settings(3, c.kind, c.centre, 0);
        RasFileData out;
        int fl = 99;
        ASSERT_EQ(KomaAutoMake(&src.k, &s, &out, &fl), 1);
        EXPECT_EQ(fl, c.firstLast);
        for (int i = 0; i < 3; i++) {
            const RasFileKoma &k = out.koma[i];
            EXPECT_EQ(k.image->biWidth, c.w[i]) << i;
            EXPECT_EQ(abs(k.image->biHeight), c.h[i]) << i;
            EXPECT_EQ(k.x, c.x[i]) << i;
            EXPECT_EQ(k.y, c.y[i]) << i;
            EXPECT_EQ(At(k.image, 0, 0), 0); // top-left source pixel
        }
        const RasFileKoma &half = out.koma[1];
        EXPECT_EQ(At(half.image, 10, 3), 20 | 6 << 8);
        RasFileFreeData(&out);
    }
}

// Fades: alpha factors by i / (n - 1), a missing alpha counting as opaque.
TEST(AutoMake, FadesThroughTheAlphaPlane)
{
    struct Case { int fade, kind; int alpha[5]; int firstLast; } cases[] = {
        {KomaFadeOut, KomaMakeCopy, {255, 191, 128, 64, 0}, -1},
        {KomaFadeIn, KomaMakeCopy, {0, 64, 128, 191, 255}, 1},
        {KomaFadeOut, KomaMakeMoveRight, {255, 191, 128, 64, 0}, -1},
    };
    Source src;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fade << "/" << c.kind);
        KomaAutoMakeSettings s = Settings(5, c.kind, 4, c.fade);
        RasFileData out;
        int fl = 99;
        ASSERT_EQ(KomaAutoMake(&src.k, &s, &out, &fl), 1);
        EXPECT_EQ(fl, c.firstLast);
        for (int i = 0; i < 5; i++) {
            ASSERT_NE(out.koma[i].alpha, nullptr);
            for (int p = 0; p < W * H; p += 37)
                ASSERT_EQ(out.koma[i].alpha[p], c.alpha[i]) << "frame " << i;
        }
        EXPECT_EQ(At(out.koma[4].image, 0, 0), c.kind == KomaMakeCopy ? 0 : 20);
        RasFileFreeData(&out);
    }
    // an alpha plane of its own is scaled
    BYTE alpha[W * H];
    memset(alpha, 200, sizeof alpha);
    src.k.alpha = alpha;
    KomaAutoMakeSettings s = Settings(3, KomaMakeCopy, 4, KomaFadeOut);
    RasFileData out;
    int fl;
    ASSERT_EQ(KomaAutoMake(&src.k, &s, &out, &fl), 1);
    EXPECT_EQ(out.koma[0].alpha[5], 200);
    EXPECT_EQ(out.koma[1].alpha[5], 100);
    EXPECT_EQ(out.koma[2].alpha[5], 0);
    RasFileFreeData(&out);
    src.k.alpha = nullptr;
}

// Bad parameters fail with an empty record.
TEST(AutoMake, RefusesBadParameters)
{
    Source src;
    KomaAutoMakeSettings bad[] = {Settings(1, 0, 4, 0), Settings(513, 0, 4, 0), Settings(3, 9, 4, 0),
                                  Settings(3, 5, 9, 0), Settings(3, 0, 4, 3)};
    for (const KomaAutoMakeSettings &s : bad) {
        RasFileData out;
        int fl = 99;
        EXPECT_EQ(KomaAutoMake(&src.k, &s, &out, &fl), 0);
        EXPECT_EQ(out.komaCount, 0);
        EXPECT_EQ(out.koma, nullptr);
    }
    RasFileKoma empty;
    memset(&empty, 0, sizeof empty);
    KomaAutoMakeSettings s = Settings(3, 0, 4, 0);
    RasFileData out;
    int fl;
    EXPECT_EQ(KomaAutoMake(&empty, &s, &out, &fl), 0);
}

} // namespace
