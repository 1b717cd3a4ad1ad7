// Seed fill: regions against an independent flood (make_draw_fixtures.py), painting with
// colours and patterns anchored at the picture origin, the transparency fill, and
// pictures the search cannot address.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "draw_brush.h"
#include "draw_fill.h"
#include "draw_pnm_util.h"

namespace {

struct FillCase {
    char name[32], picture[32];
    int x, y, border, tolerance, neighbour, x0, y0, x1, y1;
};

std::vector<FillCase> ReadFillCases()
{
    std::vector<FillCase> cases;
    std::vector<unsigned char> text = TestReadFile(FixturePath("fill/cases.txt"));
    text.push_back(0);
    const char *p = (const char *)text.data();
    FillCase c;
    int used = 0;
    while (sscanf(p, "%31s %31s %d %d %d %d %d %d %d %d %d%n", c.name, c.picture, &c.x, &c.y, &c.border,
                  &c.tolerance, &c.neighbour, &c.x0, &c.y0, &c.x1, &c.y1, &used) == 11) {
        cases.push_back(c);
        p += used;
    }
    return cases;
}

TEST(DrawFill, RegionsEqualAnIndependentFlood)
{
    std::vector<FillCase> cases = ReadFillCases();
    ASSERT_GE(cases.size(), 20u) << "fixtures missing";
    for (const FillCase &c : cases) {
        SCOPED_TRACE(c.name);
        Pnm pic, want;
        ASSERT_TRUE(ReadPnm(FixturePath(std::string("fill/") + c.picture + ".ppm"), &pic));
        ASSERT_TRUE(ReadPnm(FixturePath(std::string("fill/") + c.name + ".pgm"), &want));
        TileImage *image = TileFromPnm(pic);
        ASSERT_TRUE(image);
        COLORREF border = c.border < 0 ? FILL_NO_BORDER : (COLORREF)c.border;
        int x0 = -9, y0 = -9, x1 = -9, y1 = -9;
        BYTE *map = FillFindRegion(image, c.x, c.y, border, c.tolerance, c.neighbour, &x0, &y0, &x1, &y1);
        EXPECT_EQ(x0, c.x0);
        EXPECT_EQ(y0, c.y0);
        EXPECT_EQ(x1, c.x1);
        EXPECT_EQ(y1, c.y1);
        bool empty = c.x1 < c.x0;
        EXPECT_EQ(map == nullptr, empty);
        long wrong = 0;
        for (int y = 0; map && y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x)
                wrong += FillMapGet(map, pic.width, x, y) != (*want.At(x, y) != 0);
        EXPECT_EQ(wrong, 0);
        RasFree(map);

        // The flood paints exactly the region, and hands back the box's old pixels.
        TileImage *copy = nullptr;
        int painted = FillFlood(image, c.x, c.y, RGB(1, 2, 3), RGB(0, 0, 0), border, 0, 0, c.tolerance, c.neighbour,
                                nullptr, &x0, &y0, &x1, &y1, 1, &copy);
        EXPECT_EQ(painted != 0, !empty);
        EXPECT_EQ(copy == nullptr, empty);
        long bad = 0, badCopy = 0;
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x) {
                const BYTE *q = TileImagePixelPtr(image, x, y);
                const unsigned char *s = pic.At(x, y);
                bool in = *want.At(x, y) != 0;
                bad += in ? !(q[0] == 3 && q[1] == 2 && q[2] == 1) : !(q[0] == s[2] && q[1] == s[1] && q[2] == s[0]);
                if (copy && x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1) {
                    const BYTE *o = TileImagePixelPtr(copy, x - c.x0, y - c.y0);
                    badCopy += !(o[0] == s[2] && o[1] == s[1] && o[2] == s[0]);
                }
            }
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(badCopy, 0);
        if (copy) {
            EXPECT_EQ(copy->width, c.x1 - c.x0 + 1);
            EXPECT_EQ(copy->height, c.y1 - c.y0 + 1);
        }
        TileImageFree(copy);
        TileImageFree(image);
    }
}

// A plain picture with a rectangle drawn in a border colour.
TileImage *FramedPicture(int w, int h, COLORREF inside, COLORREF frame, int fx0, int fy0, int fx1, int fy1)
{
    TileImage *t = TileImageCreate(24, w, h, 0, nullptr);
    TileImageFill(t, inside, 0, 0, w, h);
    TileImageFill(t, frame, fx0, fy0, fx1 - fx0 + 1, 1);
    TileImageFill(t, frame, fx0, fy1, fx1 - fx0 + 1, 1);
    TileImageFill(t, frame, fx0, fy0, 1, fy1 - fy0 + 1);
    TileImageFill(t, frame, fx1, fy0, 1, fy1 - fy0 + 1);
    return t;
}

// A 7 x 5 picture of distinct colours: picture pixel (x, y) is (blue x, green y, red 77)
// at its place from the top.
BMIF *PatternPicture()
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, 7, 5);
    size_t stride = (7 * 3 + 3) & ~3;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            BYTE *q = RasBmifBits(b) + (size_t)(4 - y) * stride + x * 3;
            q[0] = (BYTE)(10 + x), q[1] = (BYTE)(20 + y), q[2] = 77;
        }
    return b;
}

TEST(DrawFill, PicturePatternIsAnchoredAtTheOriginAcrossTiles)
{
    // The inside of a frame from x = 250 to 520 (over the tile edge at 256 and 512) and
    // from y = 3 to 290: every filled pixel (X, Y) is picture pixel (X mod 7, Y mod 5).
    TileImage *t = FramedPicture(600, 300, RGB(200, 200, 200), RGB(0, 0, 0), 250, 3, 520, 290);
    BMIF *pic = PatternPicture();
    int x0, y0, x1, y1;
    ASSERT_TRUE(FillFlood(t, 400, 100, RGB(255, 0, 0), RGB(0, 255, 0), FILL_NO_BORDER, 2, 0, 0, 0, pic, &x0, &y0, &x1,
                          &y1, 0, nullptr));
    EXPECT_EQ(x0, 251);
    EXPECT_EQ(y0, 4);
    EXPECT_EQ(x1, 519);
    EXPECT_EQ(y1, 289);
    long bad = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 600; ++x) {
            const BYTE *q = TileImagePixelPtr(t, x, y);
            bool inside = x > 250 && x < 520 && y > 3 && y < 290;
            bool frame = !inside && x >= 250 && x <= 520 && y >= 3 && y <= 290;
            if (inside)
                bad += !(q[0] == 10 + x % 7 && q[1] == 20 + y % 5 && q[2] == 77);
            else if (frame)
                bad += !(q[0] == 0 && q[1] == 0 && q[2] == 0);
            else
                bad += !(q[0] == 200 && q[1] == 200 && q[2] == 200);
        }
    EXPECT_EQ(bad, 0);
    RasFree(pic);
    TileImageFree(t);
}

TEST(DrawFill, HatchFillHasNoSeamAtTileEdges)
{
    // Hatch kind 2 (diagonal cross) in red on green over a region spanning the tile edge
    // at x = 256: it equals the 8 x 8 hatch picture repeated from the origin.
    TileImage *t = TileImageCreate(24, 520, 40, 0, nullptr);
    TileImageFill(t, RGB(9, 9, 9), 0, 0, 520, 40);
    int x0, y0, x1, y1;
    ASSERT_TRUE(FillFlood(t, 300, 20, RGB(255, 0, 0), RGB(0, 255, 0), FILL_NO_BORDER, 1, 2, 0, 0, nullptr, &x0, &y0,
                          &x1, &y1, 0, nullptr));
    BMIF *hatch = PenMakeHatchPicture(2, RGB(255, 0, 0), RGB(0, 255, 0));
    ASSERT_TRUE(hatch);
    long bad = 0, red = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 520; ++x) {
            const BYTE *q = TileImagePixelPtr(t, x, y), *h = DibPixel(hatch, x % 8, y % 8);
            bad += !(q[0] == h[0] && q[1] == h[1] && q[2] == h[2]);
            red += q[2] == 255 && q[1] == 0;
        }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(red, 0);
    RasFree(hatch);
    TileImageFree(t);
}

TEST(DrawFill, ToleranceAndNeighbourModeOfTheFigures)
{
    // Seed colour (100, 100, 100): a neighbour 5 apart on each channel joins under
    // tolerance 10 (75 <= 100), one 6 apart does not (108 > 100).
    TileImage *t = TileImageCreate(24, 3, 1, 0, nullptr);
    TileImageFill(t, RGB(100, 100, 100), 0, 0, 1, 1);
    TileImageFill(t, RGB(105, 105, 105), 1, 0, 1, 1);
    TileImageFill(t, RGB(106, 106, 106), 2, 0, 1, 1);
    int x0, y0, x1, y1;
    BYTE *map = FillFindRegion(t, 0, 0, FILL_NO_BORDER, 10, 0, &x0, &y0, &x1, &y1);
    ASSERT_TRUE(map);
    EXPECT_EQ(map[0], 0x03); // pixels 0 and 1, least significant bit first
    EXPECT_EQ(x1, 1);
    RasFree(map);
    // In neighbour mode 106 is 1 away from 105: the region takes all three.
    map = FillFindRegion(t, 0, 0, FILL_NO_BORDER, 10, 1, &x0, &y0, &x1, &y1);
    ASSERT_TRUE(map);
    EXPECT_EQ(map[0], 0x07);
    RasFree(map);
    TileImageFree(t);
}

TEST(DrawFill, SeedOutsideOrOnTheBorderColourChangesNothing)
{
    TileImage *t = FramedPicture(20, 10, RGB(50, 60, 70), RGB(255, 0, 0), 0, 0, 19, 9);
    TileImage *before = TileImageClone(t);
    const struct {
        int x, y;
        COLORREF border;
    } seeds[] = {{-1, 0, FILL_NO_BORDER}, {20, 5, FILL_NO_BORDER}, {3, 10, FILL_NO_BORDER}, {0, 0, RGB(255, 0, 0)},
                 {19, 9, RGB(255, 0, 0)}};
    for (const auto &s : seeds) {
        int x0, y0, x1, y1;
        TileImage *copy = (TileImage *)1;
        EXPECT_EQ(FillFlood(t, s.x, s.y, RGB(1, 1, 1), 0, s.border, 0, 0, 0, 0, nullptr, &x0, &y0, &x1, &y1, 1, &copy),
                  0);
        EXPECT_EQ(copy, nullptr);
        EXPECT_EQ(x0, s.x);
        EXPECT_EQ(x1, s.x - 1);
        EXPECT_EQ(y1, s.y - 1);
    }
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(memcmp(TileImagePixelPtr(t, 0, y), TileImagePixelPtr(before, 0, y), 60), 0);
    TileImageFree(before);
    TileImageFree(t);
}

TEST(DrawFill, PicturesBeyondTheSearchRangeAreRefused)
{
    // Coordinates of the search are 16-bit: a picture 40,000 pixels wide would wrap them
    // (and write its map bits far outside the map). It is refused as a whole.
    TileImage *t = TileImageCreate(24, 40000, 2, 0, nullptr);
    ASSERT_TRUE(t);
    TileImageFill(t, RGB(5, 5, 5), 0, 0, 40000, 2);
    int x0, y0, x1, y1;
    EXPECT_EQ(FillFindRegion(t, 39999, 1, FILL_NO_BORDER, 0, 0, &x0, &y0, &x1, &y1), nullptr);
    EXPECT_EQ(FillFlood(t, 39000, 0, RGB(9, 9, 9), 0, FILL_NO_BORDER, 0, 0, 0, 0, nullptr, &x0, &y0, &x1, &y1, 0,
                        nullptr),
              0);
    EXPECT_EQ(TileImagePixelPtr(t, 39000, 0)[0], 5);
    TileImageFree(t);
    // The largest addressable width still fills end to end.
    t = TileImageCreate(24, FILL_MAX_SIZE, 1, 0, nullptr);
    TileImageFill(t, RGB(5, 5, 5), 0, 0, FILL_MAX_SIZE, 1);
    BYTE *map = FillFindRegion(t, FILL_MAX_SIZE - 1, 0, FILL_NO_BORDER, 0, 0, &x0, &y0, &x1, &y1);
    ASSERT_TRUE(map);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(x1, FILL_MAX_SIZE - 1);
    RasFree(map);
    TileImageFree(t);
}

// Records the busy state the fills ask for.
int g_busyDepth, g_busyCalls;
void RecordBusy(int on)
{
    g_busyDepth += on ? 1 : -1;
    ++g_busyCalls;
}

TEST(DrawFill, TransparencyFillModesAndThePlaneItMakes)
{
    // Left half one colour, right half another; the plane starts missing.
    TileImage *t = TileImageCreate(24, 300, 4, 0, nullptr);
    TileImageFill(t, RGB(10, 10, 10), 0, 0, 150, 4);
    TileImageFill(t, RGB(20, 20, 20), 150, 0, 150, 4);
    DrawHostHooks hooks = {};
    hooks.busy = RecordBusy;
    DrawSetHostHooks(&hooks);
    g_busyDepth = g_busyCalls = 0;
    Plane *plane = nullptr, *copy = nullptr;
    int x0, y0, x1, y1;
    // mode 2, level 200: the region's bytes lose 55 (from the new plane's 255)
    ASSERT_TRUE(AlphaFillFlood(t, &plane, 200, 1, 200, 2, &x0, &y0, &x1, &y1, 1, &copy));
    ASSERT_TRUE(plane);
    EXPECT_EQ(plane->width, 300);
    EXPECT_EQ(x0, 150);
    EXPECT_EQ(x1, 299);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->width, 150);
    EXPECT_EQ(*PlanePixelPtr(copy, 0, 0), 255);
    PlaneFree(copy);
    EXPECT_EQ(*PlanePixelPtr(plane, 149, 0), 255);
    EXPECT_EQ(*PlanePixelPtr(plane, 150, 0), 200);
    EXPECT_EQ(g_busyDepth, 0);
    EXPECT_EQ(g_busyCalls, 2);
    const struct {
        int level, mode, before, after;
    } steps[] = {
        {200, 2, 200, 145}, {200, 2, 145, 90}, {100, 2, 90, 0}, // down, never below 0
        {30, 0, 0, 30},                                          // set
        {135, 1, 30, 150}, {0, 1, 150, 255},                    // up by 255 - level, at most 255
    };
    for (const auto &s : steps) {
        EXPECT_EQ(*PlanePixelPtr(plane, 299, 3), s.before);
        copy = nullptr;
        EXPECT_TRUE(AlphaFillFlood(t, &plane, 160, 2, s.level, s.mode, &x0, &y0, &x1, &y1, 1, &copy));
        ASSERT_TRUE(copy);
        EXPECT_EQ(*PlanePixelPtr(copy, 149, 3), s.before); // the old bytes of the box
        PlaneFree(copy);
        EXPECT_EQ(*PlanePixelPtr(plane, 299, 3), s.after);
        EXPECT_EQ(*PlanePixelPtr(plane, 0, 0), 255);
    }
    DrawSetHostHooks(nullptr);
    PlaneFree(plane);
    TileImageFree(t);
}

}  // namespace
