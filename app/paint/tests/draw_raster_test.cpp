// Raster operations, rotation, mirror and gradation: masking at every depth, region
// masks, faded, wrapped and zoomed copies; mirrors, quarter turns and shifts against
// ImageMagick and netpbm (make_draw_fixtures.py).
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "draw_pnm_util.h"
#include "draw_raster.h"

namespace {

// ---------------------------------------------------------------- masking

struct MaskCase {
    int depth;
    std::vector<BYTE> image, mask;          // one row of four pixels (padded to 4 bytes)
    std::vector<BYTE> image0, mask0;        // after copy type 0
    std::vector<BYTE> image1, mask1;        // after copy type 1
};

BITMAPINFOHEADER RowHeader(int depth)
{
    BITMAPINFOHEADER h = {};
    h.biSize = 40;
    h.biWidth = 4;
    h.biHeight = 1;
    h.biPlanes = 1;
    h.biBitCount = (WORD)depth;
    return h;
}

TEST(DrawRaster, MaskedCopyTileAtEveryDepth)
{
    // Colour RGB(0x10, 0x20, 0x30): bytes 0x30, 0x20, 0x10; as 5-5-5 of (c - 1) / 8:
    // red 1, green 3, blue 5 = 0x0465.
    const COLORREF colour = RGB(0x10, 0x20, 0x30);
    const std::vector<BYTE> W3 = {255, 255, 255}, K3 = {0, 0, 0};
    auto cat = [](std::initializer_list<std::vector<BYTE>> parts) {
        std::vector<BYTE> v;
        for (const auto &p : parts)
            v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    const MaskCase cases[] = {
        // 24: white mask clears pixels 0 and 3; copy type 0 also clears pixel 1 (the
        // colour) and whitens its mask
        {24, cat({{1, 2, 3}, {0x30, 0x20, 0x10}, {4, 5, 6}, {0x30, 0x20, 0x10}}), cat({W3, K3, K3, W3}),
         cat({K3, K3, {4, 5, 6}, K3}), cat({W3, W3, K3, W3}),
         cat({K3, {0x30, 0x20, 0x10}, {4, 5, 6}, K3}), cat({W3, K3, K3, W3})},
        // 32: the fourth byte takes no part in either test; written black 0, white 0x00FFFFFF
        {32, {1, 2, 3, 9, 0x30, 0x20, 0x10, 0x77, 4, 5, 6, 8, 0x30, 0x20, 0x10, 1},
         {255, 255, 255, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0x55},
         {0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6, 8, 0, 0, 0, 0},
         {255, 255, 255, 0x55, 255, 255, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0x55},
         {0, 0, 0, 0, 0x30, 0x20, 0x10, 0x77, 4, 5, 6, 8, 0, 0, 0, 0},
         {255, 255, 255, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0x55}},
        // 16: white when the low 15 bits are set (bit 15 ignored); words little-endian
        {16, {0x34, 0x12, 0x65, 0x84, 0xBC, 0x0A, 0xFF, 0x7F}, {0xFF, 0xFF, 0, 0, 0, 0x80, 0xFF, 0x7F},
         {0, 0, 0, 0, 0xBC, 0x0A, 0, 0}, {0xFF, 0xFF, 0xFF, 0x7F, 0, 0x80, 0xFF, 0x7F},
         {0, 0, 0x65, 0x84, 0xBC, 0x0A, 0, 0}, {0xFF, 0xFF, 0, 0, 0, 0x80, 0xFF, 0x7F}},
        // 8: index 0 in the mask clears; the colour plays no part
        {8, {5, 0, 7, 9}, {0, 3, 0, 1}, {0, 0, 0, 9}, {0, 3, 0, 1}, {0, 0, 0, 9}, {0, 3, 0, 1}},
        // 4: high nibble first
        {4, {0xAB, 0xCD, 0xEE, 0xEE}, {0x01, 0x02, 0, 0}, {0x0B, 0x0D, 0xEE, 0xEE}, {0x01, 0x02, 0, 0},
         {0x0B, 0x0D, 0xEE, 0xEE}, {0x01, 0x02, 0, 0}},
        // 1: most significant bit first; bits past the four pixels untouched
        {1, {0xFF, 0x11, 0x22, 0x33}, {0x50, 0, 0, 0}, {0x5F, 0x11, 0x22, 0x33}, {0x50, 0, 0, 0},
         {0x5F, 0x11, 0x22, 0x33}, {0x50, 0, 0, 0}},
    };
    for (const MaskCase &c : cases) {
        SCOPED_TRACE(c.depth);
        for (int type = 0; type < 2; ++type) {
            BITMAPINFOHEADER h = RowHeader(c.depth);
            std::vector<BYTE> image = c.image, mask = c.mask;
            DrawMaskedCopyTile(&h, image.data(), &h, mask.data(), type, colour);
            EXPECT_EQ(image, type ? c.image1 : c.image0);
            EXPECT_EQ(mask, type ? c.mask1 : c.mask0);
        }
        // headers that disagree change nothing
        BITMAPINFOHEADER h = RowHeader(c.depth), other = RowHeader(c.depth == 8 ? 4 : 8);
        std::vector<BYTE> image = c.image, mask = c.mask;
        DrawMaskedCopyTile(&h, image.data(), &other, mask.data(), 0, colour);
        EXPECT_EQ(image, c.image);
    }
}

TileImage *Plain(int w, int h, COLORREF c)
{
    TileImage *t = TileImageCreate(24, w, h, 0, nullptr);
    TileImageFill(t, c, 0, 0, w, h);
    return t;
}

bool PixelIs(const TileImage *t, int x, int y, COLORREF c)
{
    const BYTE *p = TileImagePixelPtr(t, x, y);
    return p && p[0] == GetBValue(c) && p[1] == GetGValue(c) && p[2] == GetRValue(c);
}

TEST(DrawRaster, MaskedCopyOfTiledPictures)
{
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    // Fully selected white picture, copy type 0 with white background: nothing to stamp.
    TileImage *image = Plain(300, 10, white), *mask = Plain(300, 10, black);
    Plane *alpha = PlaneCreateFilled(300, 10, 77);
    TileImage *mi = nullptr, *mm = nullptr;
    Plane *ma = nullptr;
    EXPECT_EQ(DrawMaskedCopy(image, mask, alpha, &mi, &mm, &ma, 0, white), mi);
    ASSERT_TRUE(mi && mm && ma);
    long bad = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 300; ++x)
            bad += !PixelIs(mi, x, y, black) || !PixelIs(mm, x, y, white) || *PlanePixelPtr(ma, x, y) != 77;
    EXPECT_EQ(bad, 0);
    // Copy type 1 ignores the colour: a rectangle of the mask left unselected comes out
    // black, the rest keeps the picture; the outs are replaced.
    TileImageFill(mask, white, 250, 2, 20, 5);
    EXPECT_EQ(DrawMaskedCopyRect(image, mask, nullptr, 10, 0, 290, 10, 10, 0, &mi, &mm, &ma, 1, white), mi);
    ASSERT_TRUE(mi && mm);
    EXPECT_EQ(ma, nullptr);
    EXPECT_EQ(mi->width, 290);
    bad = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 290; ++x) {
            bool unselected = x + 10 >= 250 && x + 10 < 270 && y >= 2 && y < 7;
            bad += !PixelIs(mi, x, y, unselected ? black : white) || !PixelIs(mm, x, y, unselected ? white : black);
        }
    EXPECT_EQ(bad, 0);
    // Without a mask nothing is made and the picture is handed back.
    EXPECT_EQ(DrawMaskedCopy(image, nullptr, alpha, &mi, &mm, &ma, 0, white), image);
    EXPECT_EQ(mi, nullptr);
    EXPECT_EQ(mm, nullptr);
    PlaneFree(alpha);
    TileImageFree(image);
    TileImageFree(mask);
}

TEST(DrawRaster, CutMaskedPaintsOnlyWhereTheMaskIsBlackInside)
{
    // A 40 x 10 mask, black on its left half, put at places half outside the picture.
    TileImage *mask = Plain(40, 10, RGB(255, 255, 255));
    TileImageFill(mask, RGB(0, 0, 0), 0, 0, 20, 10);
    const POINT places[] = {{280, 15}, {-5, -3}, {250, 0}};
    for (const POINT &at : places) {
        TileImage *dest = Plain(300, 20, RGB(9, 9, 9));
        Plane *plane = PlaneCreateFilled(300, 20, 3);
        DrawCutMasked(dest, plane, mask, at.x, at.y, RGB(200, 100, 50));
        long bad = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 300; ++x) {
                int mx = x - at.x, my = y - at.y;
                bool cut = mx >= 0 && mx < 20 && my >= 0 && my < 10;
                bad += !PixelIs(dest, x, y, cut ? RGB(200, 100, 50) : RGB(9, 9, 9));
                bad += *PlanePixelPtr(plane, x, y) != (cut ? 255 : 3);
            }
        EXPECT_EQ(bad, 0) << at.x << "," << at.y;
        PlaneFree(plane);
        TileImageFree(dest);
    }
    TileImageFree(mask);
}

TEST(DrawRaster, MaskFromRegionReadsTheMapAsTheFillWritesIt)
{
    // Row 1 holds a run of red at columns 0..2 (and 9) among grey: the region of (1, 1)
    // is columns 0..2 of row 1. The fill sets bits from the least significant one; a
    // mask that read them from the most significant one would show columns 5..7.
    TileImage *image = Plain(20, 3, RGB(128, 128, 128));
    TileImageFill(image, RGB(255, 0, 0), 0, 1, 3, 1);
    TileImageFill(image, RGB(255, 0, 0), 9, 1, 1, 1);
    int x0, y0, x1, y1;
    BYTE *map = DrawRegionMask(image, 1, 1, FILL_NO_BORDER, &x0, &y0, &x1, &y1);
    ASSERT_TRUE(map);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(x1, 2);
    const struct {
        int x, y, w, h;
    } rects[] = {{0, 0, 20, 3}, {1, 1, 5, 1}, {-3, -1, 30, 6}};
    for (const auto &r : rects) {
        TileImage *mask = nullptr;
        ASSERT_TRUE(DrawMaskFromRegion(image, r.x, r.y, r.w, r.h, map, &mask));
        ASSERT_TRUE(mask);
        long bad = 0;
        for (int row = 0; row < r.h; ++row)
            for (int col = 0; col < r.w; ++col) {
                int ix = r.x + col, iy = r.y + row;
                bool in = iy == 1 && ix >= 0 && ix <= 2;
                bad += !PixelIs(mask, col, row, in ? RGB(0, 0, 0) : RGB(255, 255, 255));
            }
        EXPECT_EQ(bad, 0) << r.x << "," << r.y;
        TileImageFree(mask);
    }
    RasFree(map);
    // The region inside a border colour: grey pixels reached from (5, 0), all but the reds.
    map = DrawRegionMask(image, 5, 0, RGB(255, 0, 0), &x0, &y0, &x1, &y1);
    ASSERT_TRUE(map);
    EXPECT_EQ(FillMapGet(map, 20, 3, 1), 1);
    EXPECT_EQ(FillMapGet(map, 20, 2, 1), 0);
    EXPECT_EQ(FillMapGet(map, 20, 9, 1), 0);
    RasFree(map);
    EXPECT_EQ(DrawRegionMask(nullptr, 0, 0, FILL_NO_BORDER, &x0, &y0, &x1, &y1), nullptr);
    TileImageFree(image);
}

// ---------------------------------------------------------------- copies

BMIF *Picture(int depth, int w, int h, const std::vector<BYTE> &rowsFromTheBottom)
{
    BMIF *b = RasCreateClearBMIFStruct(1, depth, w, h);
    size_t stride = (((size_t)w * depth + 31) / 32) * 4;
    memset(RasBmifBits(b), 0, stride * h);
    memcpy(RasBmifBits(b), rowsFromTheBottom.data(), std::min(rowsFromTheBottom.size(), stride * h));
    return b;
}

TEST(DrawRaster, AlphaFadeFigures)
{
    BMIF *pic = Picture(24, 2, 1, {1, 2, 3, 4, 5, 6});
    const BYTE given[2] = {200, 1};
    const struct {
        double factor;
        bool withAlpha;
        BYTE a0, a1;
    } cases[] = {
        {0.5, false, 128, 128}, // 127.5 + 0.5 truncated
        {1.7, false, 0, 0},     // clamped to 1: transparent
        {-3, true, 200, 1},     // clamped to 0: the alpha kept
        {0.25, true, 150, 1},   // 0.75 x 200 = 150; 0.75 + 0.5 -> 1
    };
    for (const auto &c : cases) {
        BMIF *copy = nullptr;
        BYTE *alpha = nullptr;
        ASSERT_EQ(AlphaFadeCopy(&copy, &alpha, pic, c.withAlpha ? given : nullptr, c.factor), 1);
        EXPECT_EQ(memcmp(copy, pic, RasGetBMIFSize(pic)), 0);
        EXPECT_EQ(alpha[0], c.a0) << c.factor;
        EXPECT_EQ(alpha[1], c.a1) << c.factor;
        RasFree(copy);
        RasFree(alpha);
    }
    BMIF *copy = (BMIF *)1;
    BYTE *alpha = (BYTE *)1;
    EXPECT_EQ(AlphaFadeCopy(&copy, &alpha, nullptr, nullptr, 0.5), 0);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(alpha, nullptr);
    RasFree(pic);
}

struct Fixture {
    Pnm src, alpha;
    bool Load()
    {
        return ReadPnm(FixturePath("raster/src.ppm"), &src) && ReadPnm(FixturePath("raster/alpha.pgm"), &alpha);
    }
};

// Differences between a packed 24-bit DIB (and alpha) and a PPM (and PGM).
long DibDiffers(const BMIF *b, const BYTE *alpha, const Pnm &p, const Pnm *pa)
{
    if (!b || b->biWidth != p.width || b->biHeight != p.height)
        return -1;
    long n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const BYTE *q = DibPixel(b, x, y);
            const unsigned char *s = p.At(x, y);
            n += q[0] != s[2] || q[1] != s[1] || q[2] != s[0];
            if (pa)
                n += alpha[(size_t)(p.height - 1 - y) * p.width + x] != *pa->At(x, y);
        }
    return n;
}

TEST(DrawRaster, WrappedCopiesEqualImageMagicksRoll)
{
    Fixture f;
    ASSERT_TRUE(f.Load()) << "fixtures missing";
    BMIF *src = BmifFromPnm(f.src);
    BYTE *alpha = AlphaFromPgm(f.alpha);
    const struct {
        int horizontal, shift;
        const char *name;
    } cases[] = {{1, 5, "r5"}, {1, -7, "l7"}, {0, 9, "d9"}, {0, -4, "u4"},
                 {1, 5 + 3 * 300, "r5"}, {0, -4 - 2 * 270, "u4"}}; // many turns round
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shift);
        Pnm want, wantAlpha;
        ASSERT_TRUE(ReadPnm(FixturePath(std::string("raster/src_roll_") + c.name + ".ppm"), &want));
        ASSERT_TRUE(ReadPnm(FixturePath(std::string("raster/alpha_roll_") + c.name + ".pgm"), &wantAlpha));
        BMIF *copy = nullptr;
        BYTE *ca = nullptr;
        ASSERT_EQ(DrawCopyWrapped(&copy, &ca, src, alpha, c.horizontal, c.shift), 1);
        EXPECT_EQ(DibDiffers(copy, ca, want, &wantAlpha), 0);
        RasFree(copy);
        RasFree(ca);
    }
    // Shift 0 copies; without alpha no alpha is made.
    BMIF *copy = nullptr;
    BYTE *ca = (BYTE *)1;
    ASSERT_EQ(DrawCopyWrapped(&copy, &ca, src, nullptr, 1, 0), 1);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DibDiffers(copy, nullptr, f.src, nullptr), 0);
    RasFree(copy);
    RasFree(src);
    RasFree(alpha);
}

TEST(DrawRaster, WrappedCopiesBelowEightBitsTurnWholeBytes)
{
    // 1 bit, 16 pixels: a shift of 8 pixels turns the row by one byte; a shift of 3
    // pixels is 3 / 8 = 0 bytes.
    BMIF *pic = Picture(1, 16, 1, {0xF0, 0x0F, 0xAA, 0xBB}); // padding bytes AA BB
    const struct {
        int shift;
        BYTE b0, b1;
    } cases[] = {{8, 0x0F, 0xF0}, {3, 0xF0, 0x0F}, {-8, 0x0F, 0xF0}};
    for (const auto &c : cases) {
        BMIF *copy = nullptr;
        BYTE *ca = nullptr;
        ASSERT_EQ(DrawCopyWrapped(&copy, &ca, pic, nullptr, 1, c.shift), 1);
        const BYTE *bits = RasBmifBits(copy);
        EXPECT_EQ(bits[0], c.b0) << c.shift;
        EXPECT_EQ(bits[1], c.b1) << c.shift;
        EXPECT_EQ(bits[2], 0xAA); // padding stays
        RasFree(copy);
    }
    RasFree(pic);
}

TEST(DrawRaster, ZoomWithAlpha)
{
    // Enlarging by 3 equals ImageMagick's -sample 300%.
    Pnm small, want;
    ASSERT_TRUE(ReadPnm(FixturePath("raster/small.ppm"), &small));
    ASSERT_TRUE(ReadPnm(FixturePath("raster/small_x3.ppm"), &want));
    BMIF *pic = BmifFromPnm(small);
    BMIF *copy = nullptr;
    BYTE *ca = nullptr;
    ASSERT_EQ(DrawZoomWithAlpha(&copy, &ca, pic, nullptr, 3, 3), 1);
    EXPECT_EQ(ca, nullptr);
    EXPECT_EQ(DibDiffers(copy, nullptr, want, nullptr), 0);
    RasFree(copy);
    RasFree(pic);
    // 0.001 of 100 x 100: one pixel, the top-left one, alpha alike.
    std::vector<BYTE> rows(100 * 300, 0), alpha(100 * 100, 0);
    rows[99 * 300 + 0] = 11, rows[99 * 300 + 1] = 22, rows[99 * 300 + 2] = 33; // top-left
    alpha[99 * 100] = 44;
    pic = Picture(24, 100, 100, rows);
    ASSERT_EQ(DrawZoomWithAlpha(&copy, &ca, pic, alpha.data(), 0.001, 0.001), 1);
    ASSERT_EQ(copy->biWidth, 1);
    ASSERT_EQ(copy->biHeight, 1);
    EXPECT_EQ(RasBmifBits(copy)[0], 11);
    EXPECT_EQ(RasBmifBits(copy)[2], 33);
    EXPECT_EQ(ca[0], 44);
    RasFree(copy);
    RasFree(ca);
    RasFree(pic);
    // Palette depths: new column j takes column truncate(j / factor).
    const struct {
        int depth;
        double factor;
        std::vector<BYTE> in, out;
        int outWidth;
    } cases[] = {
        {8, 0.5, {1, 2, 3, 4}, {1, 3, 0, 0}, 2},
        {4, 2, {0x12, 0, 0, 0}, {0x11, 0x22, 0, 0}, 4},
        {1, 2, {0x80, 0, 0, 0}, {0xC0, 0, 0, 0}, 8}, // pixels 1,0,0,0 -> 1,1,0,0,0,0,0,0
        {16, 1.5, {1, 2, 3, 4, 0, 0, 0, 0}, {1, 2, 1, 2, 3, 4, 0, 0}, 3},
        {32, 0.5, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4}, 1},
    };
    for (const auto &c : cases) {
        int w = c.depth == 1 ? 4 : c.depth == 4 ? 2 : c.depth == 8 ? 4 : 2;
        pic = Picture(c.depth, w, 1, c.in);
        ASSERT_EQ(DrawZoomWithAlpha(&copy, &ca, pic, nullptr, c.factor, 1), 1);
        EXPECT_EQ(copy->biWidth, c.outWidth) << c.depth;
        EXPECT_EQ(std::vector<BYTE>(RasBmifBits(copy), RasBmifBits(copy) + c.out.size()), c.out) << c.depth;
        RasFree(copy);
        RasFree(pic);
    }
}

// ---------------------------------------------------------------- mirror, rotation

TEST(DrawRaster, MirrorsEqualImageMagicksFlipAndFlop)
{
    Fixture f;
    ASSERT_TRUE(f.Load()) << "fixtures missing";
    const struct {
        int upsideDown;
        const char *file;
    } cases[] = {{1, "raster/src_flip.ppm"}, {0, "raster/src_flop.ppm"}};
    for (const auto &c : cases) {
        Pnm want;
        ASSERT_TRUE(ReadPnm(FixturePath(c.file), &want));
        TileImage *t = TileFromPnm(f.src);
        DrawMirror(t, c.upsideDown);
        EXPECT_EQ(TileDiffersFromPnm(t, want), 0) << c.file;
        DrawMirror(t, c.upsideDown);
        EXPECT_EQ(TileDiffersFromPnm(t, f.src), 0) << c.file;
        TileImageFree(t);
    }
    // One pixel wide: left to right changes nothing.
    TileImage *t = Plain(1, 5, RGB(1, 2, 3));
    TileImageFill(t, RGB(4, 5, 6), 0, 0, 1, 1);
    DrawMirror(t, 0);
    EXPECT_TRUE(PixelIs(t, 0, 0, RGB(4, 5, 6)));
    DrawMirror(t, 1);
    EXPECT_TRUE(PixelIs(t, 0, 4, RGB(4, 5, 6)));
    TileImageFree(t);
}

TEST(DrawRaster, QuarterTurnsEqualPamflip)
{
    Fixture f;
    ASSERT_TRUE(f.Load()) << "fixtures missing";
    BMIF *src = BmifFromPnm(f.src);
    BMIF *mask = SelectedMask(f.src.width, f.src.height);
    BYTE *alpha = AlphaFromPgm(f.alpha);
    const struct {
        double angle;
        const char *name;
        int pivotX, pivotY, smooth;
    } cases[] = {{90, "ccw", 0, 0, 0}, {180, "r180", 17, 250, 1}, {270, "cw", 299, 3, 0}, {-90, "cw", 150, 135, 1},
                 {450, "ccw", 5, 5, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        Pnm want, wantAlpha;
        ASSERT_TRUE(ReadPnm(FixturePath(std::string("raster/src_") + c.name + ".ppm"), &want));
        ASSERT_TRUE(ReadPnm(FixturePath(std::string("raster/alpha_") + c.name + ".pgm"), &wantAlpha));
        TileImage *oi = nullptr, *om = nullptr;
        Plane *oa = nullptr;
        DrawRotateWithAlpha(src, mask, alpha, &oi, &om, &oa, c.pivotX, c.pivotY, c.angle, 1, RGB(0, 0, 0), c.smooth);
        ASSERT_TRUE(oi && om && oa);
        EXPECT_EQ(TileDiffersFromPnm(oi, want), 0);
        EXPECT_EQ(PlaneDiffersFromPnm(oa, wantAlpha), 0);
        long unselected = 0;
        for (int y = 0; y < om->height; ++y)
            for (int x = 0; x < om->width; ++x)
                unselected += !PixelIs(om, x, y, RGB(0, 0, 0));
        EXPECT_EQ(unselected, 0);
        TileImageFree(oi);
        TileImageFree(om);
        PlaneFree(oa);
    }
    RasFree(src);
    RasFree(mask);
    RasFree(alpha);
}

TEST(DrawRaster, RotationLeavesTheCornersAndTheBackgroundOut)
{
    // 45 degrees: the output's corners lie outside the turned picture.
    BMIF *src = Picture(24, 40, 30, std::vector<BYTE>(40 * 3 * 30, 200));
    BMIF *mask = SelectedMask(40, 30);
    for (int smooth = 0; smooth < 2; ++smooth) {
        TileImage *oi = nullptr, *om = nullptr;
        Plane *oa = nullptr;
        DrawRotateWithAlpha(src, mask, nullptr, &oi, &om, &oa, 20, 15, 45, 1, RGB(0, 0, 0), smooth);
        ASSERT_TRUE(oi && om);
        EXPECT_EQ(oa, nullptr);
        int w = oi->width, h = oi->height;
        EXPECT_NEAR(w, 70 / sqrt(2.0), 2);
        const POINT corners[] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
        for (const POINT &p : corners) {
            EXPECT_TRUE(PixelIs(oi, p.x, p.y, RGB(0, 0, 0)));
            EXPECT_TRUE(PixelIs(om, p.x, p.y, RGB(255, 255, 255)));
        }
        EXPECT_TRUE(PixelIs(oi, w / 2, h / 2, RGB(200, 200, 200)));
        EXPECT_TRUE(PixelIs(om, w / 2, h / 2, RGB(0, 0, 0)));
        TileImageFree(oi);
        TileImageFree(om);
    }
    // Copy type 0: pixels of the background colour are left out (black, unselected);
    // copy type 1 keeps them.
    for (int type = 0; type < 2; ++type) {
        TileImage *oi = nullptr, *om = nullptr;
        Plane *oa = nullptr;
        DrawRotateWithAlpha(src, mask, nullptr, &oi, &om, &oa, 0, 0, 90, type, RGB(200, 200, 200), 0);
        ASSERT_TRUE(oi && om);
        EXPECT_EQ(oi->width, 30);
        EXPECT_TRUE(PixelIs(oi, 3, 3, type ? RGB(200, 200, 200) : RGB(0, 0, 0)));
        EXPECT_TRUE(PixelIs(om, 3, 3, type ? RGB(0, 0, 0) : RGB(255, 255, 255)));
        TileImageFree(oi);
        TileImageFree(om);
    }
    RasFree(src);
    RasFree(mask);
}

// ---------------------------------------------------------------- gradation

TEST(DrawRaster, GradationAlongItsVector)
{
    const COLORREF from = RGB(10, 20, 30), to = RGB(110, 220, 130);
    for (int depth : {24, 32}) {
        SCOPED_TRACE(depth);
        int bytes = depth / 8, stride = (12 * bytes + 3) & ~3;
        BMIF *pic = Picture(depth, 12, 2, std::vector<BYTE>(stride * 2, 99));
        BMIF *mask = Picture(depth, 12, 2, std::vector<BYTE>(stride * 2, 0));
        memset(RasBmifBits(mask) + stride + 3 * bytes, 255, 3); // (3, 0) unselected (top row)
        BYTE alpha[24];
        for (int i = 0; i < 24; ++i)
            alpha[i] = (BYTE)i;
        TileImage *oi = nullptr, *om = nullptr;
        Plane *oa = nullptr;
        DrawGradation(pic, mask, alpha, &oi, &om, &oa, 0, 0, 10, 0, from, to);
        ASSERT_TRUE(oi && om && oa);
        EXPECT_TRUE(PixelIs(oi, 0, 0, from));
        EXPECT_TRUE(PixelIs(oi, 5, 1, RGB(60, 120, 80))); // halfway, rounded
        EXPECT_TRUE(PixelIs(oi, 1, 0, RGB(20, 40, 40)));
        EXPECT_TRUE(PixelIs(oi, 10, 0, to));
        EXPECT_TRUE(PixelIs(oi, 11, 1, to));
        EXPECT_TRUE(PixelIs(oi, 3, 0, RGB(0, 0, 0)));
        EXPECT_TRUE(PixelIs(om, 3, 0, RGB(255, 255, 255)));
        EXPECT_TRUE(PixelIs(om, 4, 0, RGB(0, 0, 0)));
        EXPECT_EQ(*PlanePixelPtr(oa, 0, 1), 0); // the alpha as it was (bottom row first)
        EXPECT_EQ(*PlanePixelPtr(oa, 11, 0), 23);
        // Start and end at one point: every selected pixel takes the start colour.
        DrawGradation(pic, mask, nullptr, &oi, &om, &oa, 4, 1, 4, 1, from, to);
        ASSERT_TRUE(oi && om);
        EXPECT_EQ(oa, nullptr);
        long bad = 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 12; ++x)
                bad += !PixelIs(oi, x, y, x == 3 && y == 0 ? RGB(0, 0, 0) : from);
        EXPECT_EQ(bad, 0);
        TileImageFree(oi);
        TileImageFree(om);
        RasFree(pic);
        RasFree(mask);
    }
    // 16 bits: unselected mask 0x7FFF, colours as 5-5-5.
    BMIF *pic = Picture(16, 2, 1, {0, 0, 0, 0});
    BMIF *mask = Picture(16, 2, 1, {0, 0x80, 0xFF, 0x7F}); // bit 15 alone still selects
    TileImage *oi = nullptr, *om = nullptr;
    Plane *oa = nullptr;
    DrawGradation(pic, mask, nullptr, &oi, &om, &oa, 0, 0, 0, 0, RGB(255, 255, 255), 0);
    ASSERT_TRUE(oi && om);
    EXPECT_TRUE(PixelIs(oi, 0, 0, RGB(255, 255, 255)));
    EXPECT_TRUE(PixelIs(om, 1, 0, RGB(255, 255, 255)));
    TileImageFree(oi);
    TileImageFree(om);
    RasFree(pic);
    RasFree(mask);
    // Other depths make nothing.
    oi = om = nullptr;
    pic = Picture(8, 4, 1, {1, 2, 3, 4});
    DrawGradation(pic, pic, nullptr, &oi, &om, &oa, 0, 0, 1, 0, 0, 0);
    EXPECT_EQ(oi, nullptr);
    RasFree(pic);
}

}  // namespace
