// shapekit: what the constructors keep, the boxes they compute, and the pixels rendering
// gives where the drawing rules fix them exactly.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ras_registry.h"
#include "sk_objects.h"

namespace {

// Map gives each of these four colours its own character, so they must stay distinct.
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);
// The value 160 is repeated as a raw byte in the picture copying test, and the blended values
// expected there derive from it. Changing it means changing those numbers too.
const COLORREF kGreen = RGB(0, 160, 0);
const COLORREF kWhite = RGB(255, 255, 255);

// Holds one vector record and one raster record per test. Constructors fill vec, VecMakeToRas
// turns it into out, and the helpers below read colours back from the frames of out.
class Shapekit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ShapekitInitialize(), 1);
        // Constructors expect a zero-filled record. Zeroing both also lets TearDown release them
        // when a test stopped before building or rendering anything.
        ZeroMemory(&vec, sizeof(vec));
        ZeroMemory(&out, sizeof(out));
    }
    void TearDown() override
    {
        // The order of the two calls does not matter, because rendering copies the texts and
        // pixels it takes from vec.
        RasFileFreeData(&out);
        VecFileFreeData(&vec);
    }
    // Renders at scale 1: the record's size is the page's box, the box one larger.
    void RenderOne()
    {
        // Needs at least one page whose core already holds an object, since the size is taken from
        // that core's box. With the box one larger than the differences, both factors come out as
        // exactly 1.
        VecCore *core = vec.pages[0].core;
        vec.width = core->box.right - core->box.left;
        vec.height = core->box.bottom - core->box.top;
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on to
        // read out.koma.
        ASSERT_EQ(VecMakeToRas(&out, vec.width + 1, vec.height + 1, 0, &vec), 1);
        ASSERT_EQ(out.komaCount, 1);
    }
    // Each core points back to this record, so it must stay at the same address while cores exist.
    VecFileData vec;
    RasFileData out;
};

// Colour of a 24-bit picture at (x, y), y = 0 the top row, as a COLORREF.
COLORREF At(const BMIF *b, int x, int y)
{
    // Rows are stored bottom-up and padded, so the top row is the last one in memory: in a picture
    // of height 2, y = 0 reads memory row 1.
    const BYTE *row = (const BYTE *)b + b->biSize + (size_t)(b->biHeight - 1 - y) * RasStride(b->biWidth, 24);
    // Pixel bytes lie in the order blue, green, red, the reverse of the arguments of RGB.
    return RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
}

// The picture drawn as one character per pixel: '.' white, the letter of a known colour,
// '?' anything else.
std::string Map(const BMIF *b)
{
    std::string s;
    for (int y = 0; y < b->biHeight; y++) {
        for (int x = 0; x < b->biWidth; x++) {
            COLORREF c = At(b, x, y);
            // The comparison is exact, so a blended or slightly shifted colour shows up as '?' and
            // fails the expected map.
            s += c == kWhite ? '.' : c == kRed ? 'R' : c == kBlue ? 'B' : c == kGreen ? 'G' : '?';
        }
        s += '\n';
    }
    return s;
}

// Counts exact matches only, so pixels blended at a smoothed edge are left out.
int CountColour(const BMIF *b, COLORREF colour)
{
    int n = 0;
    for (int y = 0; y < b->biHeight; y++)
        for (int x = 0; x < b->biWidth; x++)
            n += At(b, x, y) == colour;
    return n;
}

// Constructors return opaque pointers; the cast works because each of them points at a VecObject.
RECT BoxOf(void *obj)
{
    return ((VecObject *)obj)->box;
}

TEST_F(Shapekit, RecordLayoutMatchesTheLoadRecordTail)
{
    // From the layout mark on the vector record repeats the load/save record.
    EXPECT_EQ(offsetof(VecFileData, mark) - offsetof(RasFileData, mark), 24u);
    // An equal distance at a later field shows that the fields between mark and description take
    // the same space in both records, not just that they start alike.
    EXPECT_EQ(offsetof(VecFileData, description) - offsetof(RasFileData, description), 24u);
    // The reserved bytes must end the record with no padding after them, or its size would differ
    // from what the raster core allocates for it.
    EXPECT_EQ(offsetof(VecFileData, reserved) + 24, sizeof(VecFileData));
    // The raster core's front end fills the record by these offsets.
    EXPECT_EQ(sizeof(VecFileData), (size_t)RAS_VEC_SIZE);
    EXPECT_EQ(offsetof(VecFileData, width), (size_t)RAS_VEC_WIDTH);
    EXPECT_EQ(offsetof(VecFileData, height), (size_t)RAS_VEC_HEIGHT);
    EXPECT_EQ(offsetof(VecFileData, mark), (size_t)RAS_VEC_MARK);
    EXPECT_EQ(offsetof(VecFileData, flags), (size_t)RAS_VEC_FLAGS);
    EXPECT_EQ(offsetof(VecFileData, typeIndex), (size_t)RAS_VEC_TYPE);
    EXPECT_EQ(offsetof(VecFileData, owner), (size_t)RAS_VEC_OWNER);
    EXPECT_EQ(offsetof(VecFileData, progress), (size_t)RAS_VEC_PROGRESS);
}

// Boxes are inclusive, have their corners sorted, and grow on every side by half the pen width,
// rounded down. Pen 3 adds 1 and pen 5 adds 2, so the polyline spanning -2 to 7 gets -4 to 9.
TEST_F(Shapekit, BoxesFollowTheObjectAndItsPen)
{
    VecCore *core = VecCreatePageCore(&vec, "page");
    ASSERT_NE(core, nullptr);
    LOGBRUSH solid = {BS_SOLID, kRed, 0};
    POINT line[3] = {{5, 9}, {-2, 4}, {7, 1}};
    // The picture is handed over to VecCreateDib below, so the test must not free it. Its box has
    // no pen margin: starting at 10 with width 8 it ends at 17.
    BMIF *pic = RasCreateClearBMIFStruct(1, 24, 4, 3);
    struct Case {
        const char *what;
        void *obj;
        RECT box;
    } cases[] = {
        {"rectangle corners swapped, pen 3", VecCreateRect(core, 10, 20, 0, 0, kRed, kRed, &solid, PS_SOLID, 3),
         {-1, -1, 11, 21}},
        {"ellipse, pen 4", VecCreateEllipse(core, 3, 8, 1, 2, kRed, kRed, nullptr, PS_SOLID, 4), {-1, 0, 5, 10}},
        {"arc, pen 1", VecCreateArc(core, 2, 0, 0, 6, 4, 0, 0, 6, 0, kRed, kRed, nullptr, PS_SOLID, 1),
         {0, 0, 6, 4}},
        {"rounded rectangle", VecCreateRRect(core, 1, 1, 5, 5, 2, 2, kRed, kRed, nullptr, PS_SOLID, 2),
         {0, 0, 6, 6}},
        {"polyline, pen 5", VecCreateLine(core, 3, line, kRed, PS_SOLID, 5), {-4, -1, 9, 11}},
        {"pixel", VecCreatePixel(core, 7, 8, kRed), {7, 8, 7, 8}},
        {"flood fill", VecCreateFloodFill(core, -3, 4, kRed), {-3, 4, -3, 4}},
        {"picture", VecCreateDib(core, 0, 0, 4, 3, 10, 20, 8, 6, pic, SRCCOPY), {10, 20, 17, 25}},
    };
    // The objects were built in the order of the table, because a braced list is evaluated from
    // left to right. All eight are already in the core here.
    for (const Case &c : cases) {
        ASSERT_NE(c.obj, nullptr) << c.what;
        RECT b = BoxOf(c.obj);
        EXPECT_EQ(b.left, c.box.left) << c.what;
        EXPECT_EQ(b.top, c.box.top) << c.what;
        EXPECT_EQ(b.right, c.box.right) << c.what;
        EXPECT_EQ(b.bottom, c.box.bottom) << c.what;
    }
    EXPECT_EQ(core->objectCount, 8);
    // The core's box covers them all; background objects do not count.
    ASSERT_NE(VecCreateBkColor(core, kRed), nullptr);
    // Each side can come from a different object: left from the polyline, right and bottom from
    // the picture.
    EXPECT_EQ(core->box.left, -4);
    EXPECT_EQ(core->box.top, -1);
    EXPECT_EQ(core->box.right, 17);
    EXPECT_EQ(core->box.bottom, 25);
}

// Every case measures the four characters "abcd" anchored at (100, 50). With a font width of 6 the
// box is 24 wide, and the alignment then shifts it against the anchor.
TEST_F(Shapekit, TextBoxesFollowFontAndAlignment)
{
    VecCore *core = VecCreatePageCore(&vec, "t");
    struct Case {
        int height, width, italic, escapement, align;
        RECT box;
    } cases[] = {
        {20, 0, 0, 0, TA_TOP | TA_LEFT, {100, 50, 140, 70}},      // width (20+1)/2 = 10 per character
        {20, 6, 0, 0, TA_TOP | TA_LEFT, {100, 50, 124, 70}},      // width from the font
        {20, 6, 1, 0, TA_TOP | TA_LEFT, {94, 50, 130, 70}},       // italic: 2 more characters, one to the left
        {18, 6, 0, 0, TA_BASELINE, {100, 36, 124, 54}},           // up 7/9 of the height
        {18, 6, 0, 0, TA_BOTTOM | TA_CENTER, {88, 36, 112, 54}},  // bottom wins over centre for the height
        {18, 6, 0, 0, TA_CENTER, {88, 41, 112, 59}},              // centre: half the width and height
        {10, 5, 0, 900, TA_TOP, {100, 30, 110, 50}},              // turned a quarter about the anchor
    };
    // In the italic case six character widths are counted instead of four, 36 in all, starting one
    // width left of the anchor: 94 to 130. For height 18, baseline and bottom both lift the box by
    // 18 * 7 / 9 = 14, from 50 to 36.
    for (const Case &c : cases) {
        LOGFONTA lf;
        ZeroMemory(&lf, sizeof(lf));
        lf.lfHeight = c.height;
        lf.lfWidth = c.width;
        lf.lfItalic = (BYTE)c.italic;
        // The escapement is in tenths of a degree, so 900 is a quarter turn counter-clockwise. The
        // box of 20 x 10 right of and below the anchor becomes 10 wide and 20 high, standing above
        // it.
        lf.lfEscapement = c.escapement;
        void *obj = VecCreateText(core, 100, 50, 0, 0, 0, 0, "abcd", &lf, c.align, 1, 0, 0, kRed);
        ASSERT_NE(obj, nullptr);
        RECT b = BoxOf(obj);
        SCOPED_TRACE(testing::Message() << "height " << c.height << " align " << c.align << " esc " << c.escapement);
        // A turned box goes through sine and cosine, where rounding may move an edge by one;
        // unturned boxes must match exactly.
        EXPECT_NEAR(b.left, c.box.left, c.escapement ? 1 : 0);
        EXPECT_NEAR(b.top, c.box.top, c.escapement ? 1 : 0);
        EXPECT_NEAR(b.right, c.box.right, c.escapement ? 1 : 0);
        EXPECT_NEAR(b.bottom, c.box.bottom, c.escapement ? 1 : 0);
    }
}

// The three texts differ only in the flags extended and noRect. The rectangle passed in has no
// zero side, so a zero in the stored clip shows that it was not kept.
TEST_F(Shapekit, ClipRectangleKeptOnlyForExtendedTextWithRectangle)
{
    VecCore *core = VecCreatePageCore(&vec, "t");
    LOGFONTA lf;
    ZeroMemory(&lf, sizeof(lf));
    lf.lfHeight = 10;
    VecObject *plain = (VecObject *)VecCreateText(core, 0, 0, 1, 2, 3, 4, "x", &lf, 0, 0, 0, 0, kRed);
    VecObject *ext = (VecObject *)VecCreateText(core, 0, 0, 1, 2, 3, 4, "x", &lf, 0, 0, 1, 0, kRed);
    VecObject *noRect = (VecObject *)VecCreateText(core, 0, 0, 1, 2, 3, 4, "x", &lf, 0, 0, 1, 1, kRed);
    ASSERT_TRUE(plain && ext && noRect);
    EXPECT_EQ(plain->clip.right, 0);
    EXPECT_EQ(ext->clip.left, 1);
    EXPECT_EQ(ext->clip.bottom, 4);
    EXPECT_EQ(noRect->clip.right, 0);
}

TEST_F(Shapekit, PolygonsAreClosedAndBadCountsRefused)
{
    VecCore *core = VecCreatePageCore(&vec, "p");
    POINT open[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    POINT closed[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 0}};
    // The first point is appended only if the last one differs from it: the open square grows from
    // 4 to 5 points, while the list that already returns to its start stays at 4.
    VecObject *a = (VecObject *)VecCreatePolygon(core, 4, open, kRed, kRed, nullptr, PS_SOLID, 1);
    VecObject *b = (VecObject *)VecCreatePolygon(core, 4, closed, kRed, kRed, nullptr, PS_SOLID, 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pointCount, 5);
    EXPECT_EQ(a->points[4].x, 0);
    EXPECT_EQ(a->points[4].y, 0);
    EXPECT_EQ(b->pointCount, 4);
    // A missing brush is kept as hollow.
    EXPECT_EQ(a->brush.lbStyle, (UINT)BS_HOLLOW);
    int counts[2] = {3, 2};
    EXPECT_EQ(VecCreatePolyPolygon(core, 0, counts, open, kRed, kRed, nullptr, PS_SOLID, 1), nullptr);
    EXPECT_EQ(VecCreatePolyPolygon(core, -1, counts, open, kRed, kRed, nullptr, PS_SOLID, 1), nullptr);
    EXPECT_NE(VecCreatePolyPolygon(core, 2, counts, open, kRed, kRed, nullptr, PS_SOLID, 1), nullptr);
    // Null core and null picture give nothing.
    EXPECT_EQ(VecCreatePixel(nullptr, 0, 0, kRed), nullptr);
    // A refused call must also leave the object list untouched, which the count at the end checks.
    EXPECT_EQ(VecCreateDib(core, 0, 0, 1, 1, 0, 0, 1, 1, nullptr, SRCCOPY), nullptr);
    EXPECT_EQ(core->objectCount, 3);
}

// Core names are compared without regard to case. A page is added on every call, while a core is
// added only for a new name, which gives 3 pages on 2 cores.
TEST_F(Shapekit, PagesOfOneNameShareOneCore)
{
    VecCore *a = VecCreatePageCore(&vec, "Sheet");
    VecCore *b = VecCreatePageCore(&vec, "sHEET");
    VecCore *c = VecCreatePageCore(&vec, "other");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(vec.pageCount, 3);
    EXPECT_EQ(vec.coreCount, 2);
    EXPECT_EQ(a->userCount, 2);
    ASSERT_NE(VecCreatePixel(a, 1, 1, kRed), nullptr);
    // More pages than the first page array holds keep every earlier page.
    for (int i = 0; i < 20; i++)
        ASSERT_EQ(VecCreatePageCore(&vec, "Sheet"), a);
    // Two users from the first calls and 20 from the loop; every page counts as a user of its
    // core, even when the name repeats.
    EXPECT_EQ(a->userCount, 22);
    EXPECT_EQ(vec.pages[0].core, a);
    EXPECT_EQ(vec.pages[2].core, c);
    EXPECT_EQ(VecFileFreeData(&vec), 1);
    BYTE zero[sizeof(VecFileData)] = {};
    // Releasing leaves the record zeroed, so it can be filled again, and the second release in
    // TearDown finds nothing to free.
    EXPECT_EQ(memcmp(&vec, zero, sizeof(vec)), 0);
    EXPECT_EQ(VecFileFreeData(nullptr), 0);
}

// The constructor takes over both pictures, so the test frees neither. Only an 8-bit source needs
// converting; a 24-bit one is stored by pointer.
TEST_F(Shapekit, PictureTakesTheImageAtTwentyFourBits)
{
    VecCore *core = VecCreatePageCore(&vec, "p");
    BMIF *grey = RasCreateClearBMIFStruct(1, 8, 3, 2);
    ASSERT_NE(grey, nullptr);
    VecObject *obj = (VecObject *)VecCreateDib(core, 0, 0, 3, 2, 0, 0, 3, 2, grey, SRCCOPY);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->image->biBitCount, 24);
    // Only the addresses are compared, because the old block may no longer be read.
    EXPECT_NE(obj->image, grey);  // the 8-bit picture was freed
    BMIF *deep = RasCreateClearBMIFStruct(1, 24, 3, 2);
    obj = (VecObject *)VecCreateDib(core, 0, 0, 3, 2, 0, 0, 3, 2, deep, SRCCOPY);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->image, deep);  // kept as it is
}

// Corners 0,0 and 7,4 must give 8 x 5 filled pixels. The far corner belongs to the shape, although
// a plain GDI rectangle call leaves out its right and bottom edges.
TEST_F(Shapekit, FilledRectangleInItsBrushColourCoversItsCorners)
{
    VecCore *core = VecCreatePageCore(&vec, "p");
    LOGBRUSH solid = {BS_SOLID, kBlue, 0};  // the record's colour is not the one used
    ASSERT_NE(VecCreateRect(core, 0, 0, 7, 4, kRed, kRed, &solid, PS_SOLID, 1), nullptr);
    RenderOne();
    const BMIF *b = out.koma[0].image;
    EXPECT_EQ(Map(b), "RRRRRRRR\n"
                      "RRRRRRRR\n"
                      "RRRRRRRR\n"
                      "RRRRRRRR\n"
                      "RRRRRRRR\n");
}

// The blue brush colour must not appear, because a null brush makes the inside hollow and the
// white surface stays visible.
TEST_F(Shapekit, HollowRectangleDrawsOnlyItsOutline)
{
    VecCore *core = VecCreatePageCore(&vec, "p");
    ASSERT_NE(VecCreateRect(core, 0, 0, 5, 3, kRed, kBlue, nullptr, PS_SOLID, 1), nullptr);
    RenderOne();
    EXPECT_EQ(Map(out.koma[0].image), "RRRRRR\n"
                                      "R....R\n"
                                      "R....R\n"
                                      "RRRRRR\n");
}

// The zero colour inside the brush record would show as '?' in the map if it were used in place of
// the blue argument.
TEST_F(Shapekit, FilledRectangleWithOtherPenColourGetsAnOutline)
{
    VecCore *core = VecCreatePageCore(&vec, "p");
    LOGBRUSH solid = {BS_SOLID, 0, 0};
    ASSERT_NE(VecCreateRect(core, 0, 0, 5, 4, kRed, kBlue, &solid, PS_SOLID, 1), nullptr);
    RenderOne();
    EXPECT_EQ(Map(out.koma[0].image), "RRRRRR\n"
                                      "RBBBBR\n"
                                      "RBBBBR\n"
                                      "RBBBBR\n"
                                      "RRRRRR\n");
}

TEST_F(Shapekit, PixelsScaleToFilledCells)
{
    VecCore *core = VecCreatePageCore(&vec, "p");
    ASSERT_NE(VecCreatePixel(core, 0, 0, kRed), nullptr);
    ASSERT_NE(VecCreatePixel(core, 2, 1, kBlue), nullptr);
    vec.width = 2;
    // The page's box of 3 x 2 pixels matches the record's size plus one, so the exact box of 9 x 6
    // below gives the factor 3 in both directions.
    vec.height = 1;
    // At scale 1 each is one pixel.
    ASSERT_EQ(VecMakeToRas(&out, 3, 2, 1, &vec), 1);
    EXPECT_EQ(Map(out.koma[0].image), "R..\n"
                                      "..B\n");
    // VecMakeToRas clears the record without freeing it, so the first frame has to be released
    // before rendering again.
    RasFileFreeData(&out);
    // At scale 3 each covers its whole 3 x 3 cell.
    ASSERT_EQ(VecMakeToRas(&out, 9, 6, 1, &vec), 1);
    EXPECT_EQ(Map(out.koma[0].image), "RRR......\n"
                                      "RRR......\n"
                                      "RRR......\n"
                                      "......BBB\n"
                                      "......BBB\n"
                                      "......BBB\n");
}

TEST_F(Shapekit, EllipseInOneColourHasNoOtherColour)
{
    VecCore *core = VecCreatePageCore(&vec, "p");
    LOGBRUSH solid = {BS_SOLID, 0, 0};
    ASSERT_NE(VecCreateEllipse(core, 0, 0, 20, 14, kRed, kRed, &solid, PS_SOLID, 3), nullptr);
    RenderOne();
    const BMIF *b = out.koma[0].image;
    // Any third colour, such as a white seam turned grey or a black brush, would make the sum fall
    // short of the pixel count.
    int red = CountColour(b, kRed), white = CountColour(b, kWhite);
    EXPECT_EQ(red + white, b->biWidth * b->biHeight);
    // Pen 3 widens the box by 1, so the frame starts at -1 and the ellipse's centre (10, 7) lies
    // at frame pixel (11, 8). With pen 1 further down there is no shift and the centre is read at
    // (10, 7).
    EXPECT_EQ(At(b, 11, 8), kRed);   // centre filled
    EXPECT_EQ(At(b, 0, 0), kWhite);  // corner untouched
    // With a blue pen the outline comes on top of the red fill.
    VecFileFreeData(&vec);
    RasFileFreeData(&out);
    core = VecCreatePageCore(&vec, "p");
    ASSERT_NE(VecCreateEllipse(core, 0, 0, 20, 14, kBlue, kRed, &solid, PS_SOLID, 1), nullptr);
    RenderOne();
    b = out.koma[0].image;
    // The outline's exact pixels depend on how GDI traces the curve, so only a lower bound is
    // checked.
    EXPECT_GT(CountColour(b, kBlue), 30);
    EXPECT_EQ(At(b, 10, 7), kRed);
}

// The circle has its centre at (15, 15) and the pie runs from the right-hand point to the top,
// covering the upper right quarter. Pixel (22, 8) lies 7 right of and 7 above the centre, about
// 9.9 away, well inside the radius of 15.
TEST_F(Shapekit, HollowPieDrawsOnlyItsOutline)
{
    VecCore *core = VecCreatePageCore(&vec, "p");
    ASSERT_NE(VecCreateArc(core, 2, 0, 0, 30, 30, 30, 15, 15, 0, kRed, kBlue, nullptr, PS_SOLID, 1), nullptr);
    RenderOne();
    const BMIF *b = out.koma[0].image;
    EXPECT_EQ(CountColour(b, kBlue), 0);
    EXPECT_GT(CountColour(b, kRed), 20);
    EXPECT_EQ(At(b, 22, 8), kWhite);  // inside the pie's quarter, not filled
    // Filled, the same pie colours its inside.
    VecFileFreeData(&vec);
    RasFileFreeData(&out);
    core = VecCreatePageCore(&vec, "p");
    LOGBRUSH solid = {BS_SOLID, 0, 0};
    ASSERT_NE(VecCreateArc(core, 2, 0, 0, 30, 30, 30, 15, 15, 0, kRed, kBlue, &solid, PS_SOLID, 1), nullptr);
    RenderOne();
    EXPECT_EQ(At(out.koma[0].image, 22, 8), kBlue);
}

// The point at (4, 4) draws nothing but still counts in the box. The frame therefore covers x 0 to
// 6 and y 1 to 4, which explains the three empty rows below the line.
TEST_F(Shapekit, RepeatedPointsAreDropped)
{
    VecCore *core = VecCreatePageCore(&vec, "p");
    POINT same[3] = {{4, 4}, {4, 4}, {4, 4}};
    POINT line[4] = {{0, 1}, {0, 1}, {6, 1}, {6, 1}};
    ASSERT_NE(VecCreateLine(core, 3, same, kBlue, PS_SOLID, 1), nullptr);
    ASSERT_NE(VecCreateLine(core, 4, line, kRed, PS_SOLID, 1), nullptr);
    RenderOne();
    // The one-point line draws nothing; the other from its first to before its last point.
    EXPECT_EQ(Map(out.koma[0].image), "RRRRRR.\n"
                                      ".......\n"
                                      ".......\n"
                                      ".......\n");
}

TEST_F(Shapekit, PictureCopiedWithItsSourceRectangle)
{
    VecCore *core = VecCreatePageCore(&vec, "p");
    BMIF *pic = RasCreateClearBMIFStruct(1, 24, 3, 2);
    ASSERT_NE(pic, nullptr);
    BYTE *bits = (BYTE *)pic + pic->biSize;
    // Three pixels take 9 bytes and are padded to 12, so the upper picture row starts 12 bytes
    // after the lower one.
    int stride = RasStride(3, 24);
    // Top row red red blue, bottom row green (memory rows are bottom-up).
    const COLORREF top[3] = {kRed, kRed, kBlue};
    for (int x = 0; x < 3; x++) {
        BYTE *t = bits + stride + x * 3, *u = bits + x * 3;
        t[0] = GetBValue(top[x]), t[1] = GetGValue(top[x]), t[2] = GetRValue(top[x]);
        u[0] = 0, u[1] = 160, u[2] = 0;
    }
    ASSERT_NE(VecCreateDib(core, 0, 0, 3, 2, 0, 0, 3, 2, pic, SRCCOPY), nullptr);
    RenderOne();
    // Up to scale 1 the picture goes through the smooth resize, which at the same size
    // takes 1/17 of the right and lower neighbours into every pixel but the last ones.
    const BMIF *b = out.koma[0].image;
    // Sixteen seventeenths of red 255 give 240, and one seventeenth of the green 160 below gives
    // 9.
    EXPECT_EQ(At(b, 0, 0), RGB(240, 9, 0));
    EXPECT_EQ(At(b, 2, 0), RGB(0, 9, 240));
    // The upper row holds blended colours that Map shows as '?', so its three characters and the
    // line break are skipped.
    EXPECT_EQ(Map(b).substr(4), "GGG\n");
    // Doubled, the picture is stretched as a whole.
    RasFileFreeData(&out);
    // The record still has the size 2 x 1 set by RenderOne, so a box of 6 x 4 doubles both
    // directions.
    ASSERT_EQ(VecMakeToRas(&out, 6, 4, 1, &vec), 1);
    EXPECT_EQ(Map(out.koma[0].image), "RRRRBB\n"
                                      "RRRRBB\n"
                                      "GGGGGG\n"
                                      "GGGGGG\n");
}

// Takes one row starting at source row 1 of a picture that is red above blue. Counting from the
// bottom would select the red row instead.
TEST_F(Shapekit, PictureSourceRowCountsFromTheTop)
{
    VecCore *core = VecCreatePageCore(&vec, "p");
    BMIF *pic = RasCreateClearBMIFStruct(1, 24, 2, 2);
    BYTE *bits = (BYTE *)pic + pic->biSize;
    int stride = RasStride(2, 24);
    memset(bits + stride, 0, 6);          // top row: red
    bits[stride + 2] = bits[stride + 5] = 255;
    memset(bits, 0, 6);                   // bottom row: blue
    bits[0] = bits[3] = 255;
    ASSERT_NE(VecCreateDib(core, 0, 1, 2, 1, 0, 0, 2, 1, pic, SRCCOPY), nullptr);
    // A picture of two columns and one row has the size 1 x 0 in inclusive differences, so the box
    // of 2 x 1 renders it at scale 1.
    vec.width = 1;
    vec.height = 0;
    ASSERT_EQ(VecMakeToRas(&out, 2, 1, 0, &vec), 1);
    EXPECT_EQ(Map(out.koma[0].image), "BB\n");
}

TEST_F(Shapekit, TextIsDrawnInItsColour)
{
    VecCore *core = VecCreatePageCore(&vec, "p");
    LOGFONTA lf;
    ZeroMemory(&lf, sizeof(lf));
    lf.lfHeight = 24;
    lf.lfWeight = FW_BOLD;
    lstrcpyA(lf.lfFaceName, "Arial");
    ASSERT_NE(VecCreateText(core, 0, 0, 0, 0, 0, 0, "HH", &lf, TA_TOP | TA_LEFT, 1, 0, 0, kRed), nullptr);
    ASSERT_NE(VecCreateText(core, 0, 0, 0, 0, 0, 0, "", &lf, TA_TOP | TA_LEFT, 1, 1, 1, kRed), nullptr);
    RenderOne();
    // Glyph shapes and smoothing depend on the system's fonts, so the test asks only for a minimum
    // of pure red pixels.
    EXPECT_GT(CountColour(out.koma[0].image, kRed), 20);
}

TEST_F(Shapekit, ZeroHeightTextStaysOnOneRow)
{
    VecCore *core = VecCreatePageCore(&vec, "p");
    // This white rectangle without a pen fixes the page's box at 0 to 30 by 0 to 10, so frame rows
    // equal picture rows and the text's anchor lies on row 5.
    ASSERT_NE(VecCreateRect(core, 0, 0, 30, 10, kWhite, kWhite, nullptr, PS_NULL, 0), nullptr);
    LOGFONTA lf;
    ZeroMemory(&lf, sizeof(lf));
    // The font height stays zero from the clearing above, and that is the case under test.
    lstrcpyA(lf.lfFaceName, "Arial");
    ASSERT_NE(VecCreateText(core, 2, 5, 0, 0, 0, 0, "HHHH", &lf, TA_TOP | TA_LEFT, 0, 0, 0, kRed), nullptr);
    RenderOne();
    const BMIF *b = out.koma[0].image;
    for (int y = 0; y < b->biHeight; y++) {
        // Row 5 may hold whatever the text draws there; every other row has to stay white,
        // including any background painted behind the text.
        if (y == 5)
            continue;
        for (int x = 0; x < b->biWidth; x++)
            EXPECT_EQ(At(b, x, y), kWhite) << x << "," << y;
    }
}

// ---- rendering into boxes ----

struct ScaleCase {
    int boxW, boxH, exact;
    int frameW, frameH;
};

// In the last case the width factor is 1 and the height factor 240 / 480 = 0.5; the smaller one
// applies to both, giving 320 x 240.
TEST_F(Shapekit, ScalesFitTheBox)
{
    const ScaleCase cases[] = {
        {1280, 1024, 0, 640, 480},  // fits: not enlarged
        {320, 320, 0, 320, 240},    // shrunk to the smaller factor
        {320, 320, 1, 320, 320},    // stretched to fill
        {640, 240, 0, 320, 240},    // height decides
    };
    VecCore *core = VecCreatePageCore(&vec, "p");
    // The two corner pixels stretch the page's box to the full 640 x 480, because a frame is sized
    // from that box and not from the record.
    ASSERT_NE(VecCreatePixel(core, 0, 0, kRed), nullptr);
    ASSERT_NE(VecCreatePixel(core, 639, 479, kBlue), nullptr);
    vec.width = 639;
    vec.height = 479;
    for (const ScaleCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.boxW << "x" << c.boxH << " exact " << c.exact);
        ASSERT_EQ(VecMakeToRas(&out, c.boxW, c.boxH, c.exact, &vec), 1);
        ASSERT_EQ(out.komaCount, 1);
        EXPECT_EQ(out.koma[0].image->biWidth, c.frameW);
        EXPECT_EQ(out.koma[0].image->biHeight, c.frameH);
        EXPECT_EQ(out.width, c.frameW);
        EXPECT_EQ(out.height, c.frameH);
        // Even at half scale a single picture pixel must still cover at least one frame pixel.
        EXPECT_EQ(At(out.koma[0].image, 0, 0), kRed);
        RasFileFreeData(&out);
    }
}

// The record claims 101 x 101 units, but a core without objects has no box, so the frame falls
// back to the smallest surface.
TEST_F(Shapekit, EmptyPageIsOneWhitePixel)
{
    ASSERT_NE(VecCreatePageCore(&vec, "empty"), nullptr);
    vec.width = 100;
    vec.height = 100;
    ASSERT_EQ(VecMakeToRas(&out, 1280, 1024, 0, &vec), 1);
    ASSERT_EQ(out.komaCount, 1);
    EXPECT_EQ(out.koma[0].image->biWidth, 1);
    EXPECT_EQ(out.koma[0].image->biHeight, 1);
    EXPECT_EQ(out.koma[0].image->biBitCount, 24);
    EXPECT_EQ(At(out.koma[0].image, 0, 0), kWhite);
}

// Frames are placed from the smallest page origin: the second page lies above the first,
// and no frame may land at a negative offset or reach past the canvas.
TEST_F(Shapekit, PagesBecomeFramesPlacedFromTheSmallestOrigin)
{
    VecCore *a = VecCreatePageCore(&vec, "a");
    VecCore *b = VecCreatePageCore(&vec, "b");
    ASSERT_NE(VecCreateRect(a, 10, 20, 19, 29, kRed, kRed, nullptr, PS_SOLID, 1), nullptr);
    ASSERT_NE(VecCreateRect(b, 40, 5, 49, 9, kBlue, kBlue, nullptr, PS_SOLID, 1), nullptr);
    vec.pages[1].text = (char *)RasMalloc(6);
    lstrcpyA(vec.pages[1].text, "second");
    vec.title = (char *)RasMalloc(8);
    lstrcpyA(vec.title, "a title");
    vec.width = 100;
    vec.height = 100;
    ASSERT_EQ(VecMakeToRas(&out, 1280, 1024, 0, &vec), 1);
    ASSERT_EQ(out.komaCount, 2);
    // The origins are (10, 20) and (40, 5), so the common origin is (10, 5), one coordinate from
    // each page. Subtracting it gives (0, 15) and (30, 0).
    EXPECT_EQ(out.koma[0].x, 0);
    EXPECT_EQ(out.koma[0].y, 15);
    EXPECT_EQ(out.koma[1].x, 30);
    EXPECT_EQ(out.koma[1].y, 0);
    // The furthest edges are 50 to the right and 30 at the bottom; less the common origin they
    // leave 40 x 25.
    EXPECT_EQ(out.width, 40);
    EXPECT_EQ(out.height, 25);
    for (int i = 0; i < out.komaCount; i++) {
        const RasFileKoma &k = out.koma[i];
        EXPECT_GE(k.x, 0) << "frame " << i;
        EXPECT_GE(k.y, 0) << "frame " << i;
        EXPECT_LE(k.x + k.image->biWidth, out.width) << "frame " << i;
        EXPECT_LE(k.y + k.image->biHeight, out.height) << "frame " << i;
    }
    EXPECT_EQ(out.koma[0].comment, nullptr);
    ASSERT_NE(out.koma[1].comment, nullptr);
    EXPECT_STREQ(out.koma[1].comment, "second");
    EXPECT_NE(out.koma[1].comment, vec.pages[1].text);
    ASSERT_NE(out.title, nullptr);
    EXPECT_STREQ(out.title, "a title");
    // The texts must be separate copies, because TearDown releases both records and a shared
    // pointer would be freed twice.
    EXPECT_NE(out.title, vec.title);
    EXPECT_EQ(out.author, nullptr);
}

TEST_F(Shapekit, NoPageGivesNothing)
{
    // Filling the record with junk shows that it is cleared before the call refuses. TearDown
    // relies on this, since it would otherwise free junk pointers.
    memset(&out, 0x55, sizeof(out));
    EXPECT_EQ(VecMakeToRas(&out, 100, 100, 0, &vec), 0);
    BYTE zero[sizeof(RasFileData)] = {};
    EXPECT_EQ(memcmp(&out, zero, sizeof(out)), 0);
}

// A cell that refers to a name not yet present creates a second core for it, even when loading the
// file fails. Releasing the record must free that core as well.
TEST_F(Shapekit, CellOfAnUnknownNameDrawsNothingAndIsFreedWithItsCore)
{
    VecCore *core = VecCreatePageCore(&vec, "p");
    VecObject *cell = (VecObject *)VecCreateCell(core, 3, 4, 2.0, 2.0, "Z:\\no\\such\\file.wmf");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->loadResult, 0);
    EXPECT_EQ(vec.coreCount, 2);
    EXPECT_EQ(cell->box.left, 3);
    EXPECT_EQ(cell->box.top, 4);
    EXPECT_EQ(VecFileFreeData(&vec), 1);
    EXPECT_EQ(vec.coreCount, 0);
}

// A valid device context is passed, so the zero result can come only from the null core.
TEST_F(Shapekit, DrawToHdcRefusesANullCore)
{
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(VecDrawToHDC(dc, 0, 0, 1.0, 1.0, nullptr), 0);
    DeleteDC(dc);
}

}  // namespace
