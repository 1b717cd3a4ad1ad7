// The metafile plug-in: recognition, the mapping passes, the objects each record makes,
// and whole loads through the raster core and shapekit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fmttest.h"
#include "sk_objects.h"

extern "C" {
// Declared by hand rather than taken from a header. C linkage does not carry parameter types, so a
// changed type of the same size in the plug-in could still link; keep both declarations in step
// with it.
int WINAPI ChkWMF(const char *path);
int WINAPI LoadVectorWMF(const char *path, struct VecFileData *vec);
}

namespace {

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 160, 0);
const COLORREF kBlue = RGB(0, 0, 255);

// One metafile loaded into a vector record, freed at the end.
struct Loaded {
    VecFileData vec;
    int ok;
    explicit Loaded(const std::string &name)
    {
        // The record starts as 0x5A bytes, not zeros, so a zero found after a refused load must
        // have been written by the loader. Clearing it here would make the zero check below pass
        // for nothing.
        memset(&vec, 0x5A, sizeof(vec));
        ok = LoadVectorWMF(FixturePath("wmf/" + name).c_str(), &vec);
    }
    // Runs after refused loads too, so it depends on the loader having cleared the 0x5A filling:
    // left in place, pointers and counts made of it would reach the free call.
    ~Loaded() { VecFileFreeData(&vec); }
    // Looks at the first page only, and gives null when the load made no page.
    VecCore *Core() const { return vec.pageCount ? vec.pages[0].core : nullptr; }
    VecObject *Obj(int i) const
    {
        VecCore *c = Core();
        // An index past the end gives null, which the tests do not check before using it. Assert
        // the object count first, as they do; a negative index is not caught here.
        return c && i < c->objectCount ? c->objects[i] : nullptr;
    }
    // A load without a page counts as 0 objects, so asserting a count above zero also stops a test
    // whose load failed.
    int Count() const { return Core() ? Core()->objectCount : 0; }
};

// Packs the three bytes in the order red, green, blue, so that a pixel compares directly with the
// RGB() constants.
COLORREF At(const RgbImage &img, int x, int y)
{
    const uint8_t *p = img.At(x, y);
    return RGB(p[0], p[1], p[2]);
}

// Compares raw bytes, padding included, so a record passes only if the whole struct was cleared,
// not just its named fields.
bool IsZero(const void *p, size_t n)
{
    const BYTE *b = (const BYTE *)p;
    for (size_t i = 0; i < n; i++)
        if (b[i])
            return false;
    return true;
}

TEST(Wmf, RecognisesPlainAndPlaceableHeaders)
{
    struct Case {
        const char *name;
        int expected;
    } cases[] = {
        {"shapes.wmf", 1}, {"placeable.wmf", 1}, {"pictures.wmf", 1},
        {"version_0200.wmf", 0},  // only versions 0x0100 and 0x0300
        {"bad_placeable.wmf", 0}, // the key, but no metafile header behind it
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChkWMF(FixturePath(std::string("wmf/") + c.name).c_str()), c.expected) << c.name;
    // The 18-byte header alone is too short; one byte more is enough.
    std::vector<unsigned char> good = TestReadFile(FixturePath("wmf/shapes.wmf"));
    std::string path = TestWorkPath("chk/short.wmf");
    // Both cuts come from a file that is accepted whole, and the second write replaces the first,
    // so between 18 and 19 bytes length alone decides the answer.
    TestWriteFile(path, good.data(), 18);
    EXPECT_EQ(ChkWMF(path.c_str()), 0);
    TestWriteFile(path, good.data(), 19);
    EXPECT_EQ(ChkWMF(path.c_str()), 1);
    EXPECT_EQ(ChkWMF(TestWorkPath("chk/none.wmf").c_str()), 0);
}

TEST(Wmf, NotAMetafileLeavesTheRecordZero)
{
    for (const char *name : {"version_0200.wmf", "bad_placeable.wmf", "missing.wmf"}) {
        // The code outlives a call, so without this reset a value left by an earlier file could
        // satisfy the last check.
        RasSetErrorAndWarningCode(0);
        Loaded l(name);
        EXPECT_EQ(l.ok, 0) << name;
        EXPECT_TRUE(IsZero(&l.vec, sizeof(l.vec))) << name;
        EXPECT_NE(RasGetErrorAndWarningCode(), 0) << name;
    }
}

TEST(Wmf, PlainFileMakesObjectsInItsOwnUnits)
{
    Loaded l("shapes.wmf");
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.vec.pageCount, 1);
    // The page's core is named after the full path given to the loader, not the bare file name.
    EXPECT_STREQ(l.Core()->name, FixturePath("wmf/shapes.wmf").c_str());
    ASSERT_EQ(l.Count(), 1);
    VecObject *r = l.Obj(0);
    EXPECT_EQ(r->kind, SkKindRect);
    EXPECT_EQ(r->x1, 10);
    EXPECT_EQ(r->y1, 20);
    EXPECT_EQ(r->x2, 50);
    EXPECT_EQ(r->y2, 40);
    EXPECT_EQ(r->penColour, kRed);
    EXPECT_EQ(r->brushColour, kBlue);
    EXPECT_EQ(r->brush.lbStyle, (UINT)BS_SOLID);
    EXPECT_EQ(r->penWidth, 1);
    // No mapping record: the twips rule with no window extent gives 1000 units.
    EXPECT_EQ(l.vec.unitsX, 1000.0);
    EXPECT_EQ(l.vec.unitsY, 1000.0);
    // The size agrees with the rectangle's span, 50 - 10 = 40 by 40 - 20 = 20, and not with its
    // distance from the origin.
    EXPECT_EQ(l.vec.width, 40);
    EXPECT_EQ(l.vec.height, 20);
}

TEST(Wmf, PlaceableHeaderSetsUnitsAndOriginsOffset)
{
    Loaded l("placeable.wmf");
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(l.vec.unitsX, 14400.0);
    EXPECT_EQ(l.vec.unitsY, 14400.0);
    ASSERT_EQ(l.Count(), 2);
    VecObject *r = l.Obj(0);
    EXPECT_EQ(r->x1, 0);
    EXPECT_EQ(r->y1, 0);
    EXPECT_EQ(r->x2, 40);
    EXPECT_EQ(r->y2, 40);
    EXPECT_EQ(r->penWidth, 2);
    EXPECT_EQ(r->penColour, kGreen);
    // A hollow brush takes the pen colour.
    EXPECT_EQ(r->brush.lbStyle, (UINT)BS_HOLLOW);
    EXPECT_EQ(r->brushColour, kGreen);
    // Line to without move to starts at the start point.
    VecObject *line = l.Obj(1);
    EXPECT_EQ(line->kind, SkKindPolyline);
    // Has to stop the test on failure, as both points are indexed next.
    ASSERT_EQ(line->pointCount, 2);
    EXPECT_EQ(line->points[0].x, 0);
    EXPECT_EQ(line->points[0].y, 0);
    EXPECT_EQ(line->points[1].x, 30);
    EXPECT_EQ(line->points[1].y, 10);
}

TEST(Wmf, UnitsChangingWithinTheFileGoToTheCommonUnit)
{
    Loaded l("mixed.wmf");
    ASSERT_EQ(l.ok, 1);
    // Equality of doubles is fine here: the value is whole and held exactly. 45720000 / 14400 =
    // 3175, so one unit at the placeable file's 14400 becomes 3175 common units; x 3175 and y 6350
    // below are one and two of them.
    EXPECT_EQ(l.vec.unitsX, 45720000.0);
    EXPECT_EQ(l.vec.unitsY, 45720000.0);
    ASSERT_EQ(l.Count(), 1);
    EXPECT_EQ(l.Obj(0)->kind, SkKindPixel);
    EXPECT_EQ(l.Obj(0)->x, 3175);
    EXPECT_EQ(l.Obj(0)->y, 6350);
    EXPECT_EQ(l.Obj(0)->colour, kRed);
}

TEST(Wmf, SavedStatesAndObjectTable)
{
    Loaded l("state.wmf");
    ASSERT_EQ(l.ok, 1);
    // The table below has five rows, matched to objects by index, so the count must hold before
    // the loop.
    ASSERT_EQ(l.Count(), 5);
    struct Expect {
        int kind;
        UINT style;
        COLORREF brush, pen;
        int penWidth;
    } want[] = {
        {SkKindRect, BS_SOLID, kGreen, kBlue, 1},    // restore -1 after two saves: the second
        {SkKindRect, BS_SOLID, kRed, kBlue, 1},      // and again: the first
        {SkKindRect, BS_HOLLOW, kBlue, kBlue, 1},    // current brush deleted: hollow default
        {SkKindPolygon, BS_HOLLOW, kBlue, kBlue, 1}, // hollow: the pen colour fills in
        {SkKindRect, BS_SOLID, kGreen, kGreen, 1},   // new pen current without a select, width 0 -> 1
    };
    for (int i = 0; i < 5; i++) {
        VecObject *o = l.Obj(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(o->kind, want[i].kind);
        EXPECT_EQ(o->brush.lbStyle, want[i].style);
        EXPECT_EQ(o->brushColour, want[i].brush);
        EXPECT_EQ(o->penColour, want[i].pen);
        EXPECT_EQ(o->penWidth, want[i].penWidth);
    }
    // The same saved-state rule reached in one step: where the first two rows above go back one
    // state at a time, this file goes back two at once and must also end on the first.
    Loaded two("restore2.wmf");
    ASSERT_EQ(two.Count(), 1);
    EXPECT_EQ(two.Obj(0)->brushColour, kRed);  // restore -2: the first save
}

TEST(Wmf, ThreeDeclaredObjectsGiveThirtyEightSlots)
{
    Loaded l("slots.wmf");
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.Count(), 4);
    // The red part numbers the brushes in order of creation, so brush n sits in slot n - 1. 38
    // brushes fill slots 0 to 37, and the one that finds no slot leaves brush 38 current.
    EXPECT_EQ(l.Obj(0)->brushColour, RGB(38, 0, 0));  // the 39th brush found no slot
    EXPECT_EQ(l.Obj(1)->brushColour, RGB(38, 0, 0));  // slot 200 is outside the table
    EXPECT_EQ(l.Obj(2)->brushColour, RGB(1, 0, 0));   // slot 0
    // A restore without a save changes nothing, so the brush selected for the object before,
    // number 1, is still current.
    EXPECT_EQ(l.Obj(3)->brushColour, RGB(1, 0, 0));   // restore with nothing saved
}

TEST(Wmf, TextRecords)
{
    Loaded l("text.wmf");
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.Count(), 3);
    struct Expect {
        const char *text;
        int x, y, extended, noRect;
        RECT clip;
    } want[] = {
        {"Hi", 30, 40, 0, 1, {0, 0, 0, 0}},
        {"Ok", 5, 6, 1, 1, {0, 0, 0, 0}},     // options 0: text at p4, no rectangle
        {"Cut", 50, 60, 1, 0, {1, 2, 70, 80}},
    };
    for (int i = 0; i < 3; i++) {
        VecObject *o = l.Obj(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(o->kind, SkKindText);
        EXPECT_STREQ(o->text, want[i].text);
        EXPECT_EQ(o->x, want[i].x);
        EXPECT_EQ(o->y, want[i].y);
        EXPECT_EQ(o->extended, want[i].extended);
        EXPECT_EQ(o->noRect, want[i].noRect);
        // Compared for the rows without a rectangle too, so the loader must leave the clip zeroed
        // there instead of unset.
        EXPECT_EQ(o->clip.left, want[i].clip.left);
        EXPECT_EQ(o->clip.top, want[i].clip.top);
        EXPECT_EQ(o->clip.right, want[i].clip.right);
        EXPECT_EQ(o->clip.bottom, want[i].clip.bottom);
        EXPECT_EQ(o->colour, kGreen);
        EXPECT_EQ(o->transparent, 1);
        // 24 is TA_BASELINE. With TA_UPDATECP (1) and TA_RTLREADING (256) added the record would
        // hold 281, and masking those two gives 24 again.
        EXPECT_EQ(o->alignment, 24);  // update-position and reading-order bits cleared
        EXPECT_EQ(o->font.lfHeight, 20);
        EXPECT_EQ(o->font.lfWidth, 8);
        EXPECT_STREQ(o->font.lfFaceName, "Arial");
    }
}

TEST(Wmf, DrawingRecords)
{
    Loaded l("drawings.wmf");
    ASSERT_EQ(l.ok, 1);
    const int kinds[] = {SkKindPolyline, SkKindPolyline, SkKindPolyPolygon, SkKindRRect, SkKindEllipse,
                         SkKindArc,      SkKindArc,      SkKindArc,         SkKindFloodFill, SkKindPixel};
    // Exact, so a record that makes an extra object or none fails here, before the fixed indexes
    // below are used.
    ASSERT_EQ(l.Count(), 10);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(l.Obj(i)->kind, kinds[i]) << i;
    VecObject *line = l.Obj(0);
    EXPECT_EQ(line->points[0].x, 5);
    EXPECT_EQ(line->points[1].x, 25);
    EXPECT_EQ(line->penWidth, 3);
    EXPECT_EQ(l.Obj(1)->pointCount, 3);
    EXPECT_EQ(l.Obj(2)->polygonCount, 2);
    // Counts the points of both polygons together, not those of one.
    EXPECT_EQ(l.Obj(2)->pointCount, 6);
    VecObject *rr = l.Obj(3);
    EXPECT_EQ(rr->x1, 0);
    EXPECT_EQ(rr->y1, 10);
    EXPECT_EQ(rr->x2, 30);
    EXPECT_EQ(rr->y2, 40);
    EXPECT_EQ(rr->cornerWidth, 8);
    EXPECT_EQ(rr->cornerHeight, 6);
    for (int i = 5; i < 8; i++) {
        // Objects 5, 6 and 7 have the same box and end points and differ in subtype, which runs 0,
        // 1, 2 in the order of the records.
        EXPECT_EQ(l.Obj(i)->subtype, i - 5);
        EXPECT_EQ(l.Obj(i)->x1, 70);
        EXPECT_EQ(l.Obj(i)->y2, 100);
        EXPECT_EQ(l.Obj(i)->startX, 70);
        EXPECT_EQ(l.Obj(i)->startY, 50);
        EXPECT_EQ(l.Obj(i)->endX, 100);
        EXPECT_EQ(l.Obj(i)->endY, 0);
    }
    EXPECT_EQ(l.Obj(8)->x, 50);
    EXPECT_EQ(l.Obj(8)->y, 45);
    // A negative coordinate lands on the positive side.
    EXPECT_EQ(l.Obj(9)->x, 50);
    EXPECT_EQ(l.Obj(9)->y, 7);
    EXPECT_EQ(l.Obj(9)->colour, kGreen);
}

TEST(Wmf, PictureRecords)
{
    Loaded l("pictures.wmf");
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.Count(), 4);  // the last picture is too short
    struct Expect {
        int srcX, srcY, srcW, srcH, dstX, dstY, dstW, dstH, height;
        DWORD rop;
    } want[] = {
        {0, 0, 2, 2, 0, 0, 2, 2, 2, SRCCOPY},
        {0, 0, 2, 2, 10, 10, 4, 4, 2, SRCCOPY},
        {0, 1, 2, 1, 20, 20, 2, 2, 2, SRCCOPY},  // source size: the rest of the picture
        {0, 0, 2, 2, 30, 30, 2, 2, 1, SRCCOPY},  // one scan line
    };
    for (int i = 0; i < 4; i++) {
        VecObject *o = l.Obj(i);
        SCOPED_TRACE(i);
        // Must stop the test for another kind of object, since the image pointer is followed
        // below.
        ASSERT_EQ(o->kind, SkKindPicture);
        EXPECT_EQ(o->srcX, want[i].srcX);
        EXPECT_EQ(o->srcY, want[i].srcY);
        EXPECT_EQ(o->srcWidth, want[i].srcW);
        EXPECT_EQ(o->srcHeight, want[i].srcH);
        EXPECT_EQ(o->dstX, want[i].dstX);
        EXPECT_EQ(o->dstY, want[i].dstY);
        EXPECT_EQ(o->dstWidth, want[i].dstW);
        EXPECT_EQ(o->dstHeight, want[i].dstH);
        EXPECT_EQ(o->rop, want[i].rop);
        EXPECT_EQ(o->image->biBitCount, 24);
        EXPECT_EQ(o->image->biWidth, 2);
        // In the last row the image itself is 1 line high although source and destination heights
        // stay 2: the stored picture holds just the lines the record brought.
        EXPECT_EQ(o->image->biHeight, want[i].height);
    }
    // Top-left red, top-right blue, as coded.
    RgbImage img = FrameToRgb(l.Obj(0)->image);
    EXPECT_EQ(At(img, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(At(img, 1, 0), RGB(0, 0, 255));
    EXPECT_EQ(At(img, 0, 1), RGB(0, 160, 0));
}

TEST(Wmf, DamagedRecordsKeepWhatCameBefore)
{
    Loaded l("damaged_records.wmf");
    ASSERT_EQ(l.ok, 1);
    // A lower bound on purpose: later damaged records may or may not add objects, and the loop
    // below only rules out the kinds built from point lists.
    ASSERT_GE(l.Count(), 1);
    EXPECT_EQ(l.Obj(0)->kind, SkKindRect);
    // Point lists longer than their records make nothing.
    for (int i = 1; i < l.Count(); i++) {
        EXPECT_NE(l.Obj(i)->kind, SkKindPolyPolygon) << i;
        EXPECT_NE(l.Obj(i)->kind, SkKindPolyline) << i;
        EXPECT_NE(l.Obj(i)->kind, SkKindPolygon) << i;
    }
}

class WmfFrontEnd : public ::testing::Test {
protected:
    // Runs once before the first test of this group, and the epilogue once after the last. The
    // plain Wmf tests call the plug-in directly and do without it.
    static void SetUpTestSuite() { ASSERT_EQ(PixHubInitialize(1, nullptr, nullptr), 1); }
    static void TearDownTestSuite() { PixHubEpilogue(); }
};

TEST_F(WmfFrontEnd, LoadsThroughShapekitByExtensionAndContent)
{
    // The same bytes under three names: the extension in lower case, in upper case, and one that
    // says nothing of the format, so the content has to decide.
    for (const char *name : {"a.wmf", "b.WMF", "drawing.dat"}) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> bytes = TestReadFile(FixturePath("wmf/shapes.wmf"));
        std::string path = TestWorkPath(std::string("fe/") + name);
        TestWriteFile(path, bytes.data(), bytes.size());
        RasFileData d{};
        ASSERT_EQ(RasFileLoadData(path.c_str(), nullptr, 0, &d), 1);
        ASSERT_EQ(d.komaCount, 1);
        const BMIF *b = d.koma[0].image;
        ASSERT_EQ(b->biBitCount, 24);
        // One more than the vector width of 40: the outline covers both end columns, 50 - 10 + 1 =
        // 41, and likewise 40 - 20 + 1 = 21 lines.
        EXPECT_EQ(b->biWidth, 41);
        EXPECT_EQ(b->biHeight, 21);
        EXPECT_EQ(d.width, 41);
        EXPECT_EQ(d.height, 21);
        RgbImage img = FrameToRgb(b);
        // The raster starts at the rectangle's corner, so (10, 20) in the file is pixel (0, 0),
        // (50, 40) is (40, 20), and (20, 10) is the middle.
        EXPECT_EQ(At(img, 0, 0), RGB(255, 0, 0));    // outline
        EXPECT_EQ(At(img, 40, 20), RGB(255, 0, 0));
        EXPECT_EQ(At(img, 20, 10), RGB(0, 0, 255));  // fill
        RasFileFreeData(&d);
    }
}

// Renderings for the script beside this test, which compares them with ImageMagick's.
// (restore2.wmf is left out: ImageMagick's reader restores two saves back as one.)
TEST_F(WmfFrontEnd, RendersForTheIndependentCheck)
{
    for (const char *name : {"shapes", "state"}) {
        RasFileData d{};
        ASSERT_EQ(RasFileLoadData(FixturePath(std::string("wmf/") + name + ".wmf").c_str(), nullptr, 0, &d), 1);
        ASSERT_EQ(d.komaCount, 1);
        // Checks only that the file was written; the colours are left to the script.
        EXPECT_TRUE(WritePpm(TestWorkPath(std::string("rendered/") + name + ".ppm"), FrameToRgb(d.koma[0].image)));
        RasFileFreeData(&d);
    }
}

TEST_F(WmfFrontEnd, CellLoadsTheNamedFileIntoItsList)
{
    VecFileData vec;
    // No loader clears this record first, unlike the one in Loaded, so it is zeroed by hand before
    // a page is added.
    ZeroMemory(&vec, sizeof(vec));
    VecCore *core = VecCreatePageCore(&vec, "page");
    ASSERT_NE(core, nullptr);
    std::string path = FixturePath("wmf/shapes.wmf");
    VecObject *cell = (VecObject *)VecCreateCell(core, 5, 6, 2.0, 2.0, path.c_str());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->loadResult, 1);
    // The file's rectangle lands in the page's list before the cell, unscaled.
    ASSERT_EQ(core->objectCount, 2);
    EXPECT_EQ(core->objects[0]->kind, SkKindRect);
    // Scaling by the cell's 2.0 would give 20 and moving by its 5 would give 15, so 10 shows that
    // neither touches the stored object.
    EXPECT_EQ(core->objects[0]->x1, 10);
    // Loaded objects must point to the page they land in, not to a core of their own.
    EXPECT_EQ(core->objects[0]->owner, core);
    EXPECT_EQ(core->objects[1], cell);
    // A second cell of the same name loads nothing more.
    ASSERT_NE(VecCreateCell(core, 0, 0, 1.0, 1.0, path.c_str()), nullptr);
    // Two objects plus the new cell; loading the file again would have made it 4.
    EXPECT_EQ(core->objectCount, 3);
    EXPECT_EQ(VecFileFreeData(&vec), 1);
}

TEST_F(WmfFrontEnd, BigPictureShrinksIntoTheBox)
{
    RasFileData d{};
    ASSERT_EQ(RasFileLoadData(FixturePath("wmf/mixed.wmf").c_str(), nullptr, 0, &d), 1);
    ASSERT_EQ(d.komaCount, 1);
    // Only upper limits are checked, so the exact size after shrinking is left open.
    EXPECT_LE(d.koma[0].image->biWidth, 1280);
    EXPECT_LE(d.koma[0].image->biHeight, 1024);
    RasFileFreeData(&d);
}

}  // namespace
