// Frame commands without windows: compaction and its expansion back to the canvas on a
// document of three frames, the Move tool's offset arithmetic and the delay conversions.
#include <gtest/gtest.h>
#include <string.h>
#include "shell.h"
#include "../hist.h"
#include "../koma.h"
#include "../frame_compact.h"
#include "hist_fixture.h"

namespace {

// A w x h picture of one colour with an optional patch of another.
BMIF *Picture(int w, int h, COLORREF c, int px = -1, int py = 0, int pw = 0, int ph = 0)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    int stride = RasStride(w, 24);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            COLORREF v = (x >= px && x < px + pw && y >= py && y < py + ph) ? RGB(200, 10, 10) : c;
            BYTE *p = RasBmifBits(b) + (h - 1 - y) * stride + 3 * x;
            p[0] = GetBValue(v), p[1] = GetGValue(v), p[2] = GetRValue(v);
        }
    return b;
}

class Frames : public ::testing::Test {
protected:
    void SetUp() override
    {
        HistTestSetUp();
        HistSetUndoMax(50);
        ASSERT_TRUE(DocAddSlot());
    }
    void TearDown() override
    {
        KomaSetCompactorsForTest(nullptr, nullptr);
        HistTestTearDown();
    }
    void Add(BMIF *p, int disposal = 1)
    {
        ASSERT_TRUE(DocAddFrame(0, p, nullptr, 0, 0, 0, 0, 0, 100, 0, disposal, nullptr, 0, 0, 0));
        RasFree(p);
    }
    // Bytes committed privately in the process: big picture blocks come from virtual
    // memory, so a picture left behind shows here.
    static SIZE_T PrivateBytes()
    {
        SIZE_T total = 0;
        MEMORY_BASIC_INFORMATION m;
        for (BYTE *a = nullptr; VirtualQuery(a, &m, sizeof m) == sizeof m; a = (BYTE *)m.BaseAddress + m.RegionSize) {
            if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE)
                total += m.RegionSize;
            if ((BYTE *)m.BaseAddress + m.RegionSize < a)
                break;
        }
        return total;
    }
};

// Compact crops each later frame to what it changes; CellSize brings every frame back to
// the whole canvas at 0, 0; each frame's change is one undo group of its own.
TEST_F(Frames, CompactThenCellSize)
{
    Add(Picture(40, 30, RGB(0, 0, 255)));
    Add(Picture(40, 30, RGB(0, 0, 255), 10, 5, 6, 4));
    Add(Picture(40, 30, RGB(0, 0, 255), 10, 5, 6, 4));
    ASSERT_EQ(KomaCompactFrames(1), 1);
    DocRecord *d = DocGet(0);
    ASSERT_EQ(d->frameCount, 3);
    EXPECT_EQ(d->frames[0].width, 40);
    KomaRecord *k1 = &d->frames[1];
    EXPECT_LE(k1->width, 6);
    EXPECT_LE(k1->height, 4);
    EXPECT_GE(k1->x, 10);
    EXPECT_GE(k1->y, 5);
    EXPECT_EQ(k1->image->width, k1->width);
    // frames 0 and 2 kept their place and only had their pictures replaced (a group of one
    // record is the record); the moved frame holds one group: offset, picture, ...
    for (int f = 0; f < 3; f += 2) {
        EXPECT_EQ(d->frames[f].histOldest->type, HistReplace) << f;
        EXPECT_EQ(d->frames[f].histCount, 1) << f;
    }
    for (int f = 1; f < 2; f++) {
        KomaRecord *k = &d->frames[f];
        ASSERT_NE(k->histOldest, nullptr) << f;
        EXPECT_EQ(k->histOldest->type, HistGroupBegin) << f;
        EXPECT_EQ(k->histCurrent->type, HistGroupEnd) << f;
        int replaced = 0;
        for (HistRecord *r = k->histOldest; r; r = r->next)
            replaced += r->type == HistReplace;
        EXPECT_EQ(replaced, 1) << f;
    }
    EXPECT_EQ(d->canvasWidth, 40);
    EXPECT_EQ(d->canvasHeight, 30);

    // with SameBack each frame becomes the whole picture seen at that frame
    AppIni.flags |= INIF_decompactSameBack;
    ASSERT_EQ(KomaCompactFrames(0), 1);
    for (int f = 0; f < 3; f++) {
        KomaRecord *k = &d->frames[f];
        EXPECT_EQ(k->x, 0) << f;
        EXPECT_EQ(k->y, 0) << f;
        EXPECT_EQ(k->width, 40) << f;
        EXPECT_EQ(k->height, 30) << f;
    }
    BMIF *last = TileImageToDib(d->frames[2].image);
    BMIF *want = Picture(40, 30, RGB(0, 0, 255), 10, 5, 6, 4);
    ASSERT_EQ(RasGetBMIFSize(last), RasGetBMIFSize(want));
    EXPECT_EQ(memcmp(RasBmifBits(last), RasBmifBits(want), RasStride(40, 24) * 30), 0);
    RasFree(last);
    RasFree(want);
}

int WINAPI FailCompact(RasFileData *) { return 0; }
int WINAPI FailDecompact(RasFileData *, int) { return 0; }

// A compaction the raster core refuses changes no frame and leaves none of its pictures
// behind.
TEST_F(Frames, RefusedCompactionFreesItsRecord)
{
    for (int i = 0; i < 3; i++)
        Add(Picture(700, 500, RGB(i * 50, 0, 0))); // each picture over 1 MB
    KomaSetCompactorsForTest(FailCompact, FailDecompact);
    ASSERT_EQ(KomaCompactFrames(1), 0); // the first run settles the heap
    SIZE_T before = PrivateBytes();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(KomaCompactFrames(1), 0);
        EXPECT_EQ(KomaCompactFrames(0), 0);
    }
    SIZE_T after = PrivateBytes();
    EXPECT_LT(after, before + 4 * 1024 * 1024) << "grew by " << (after - before);
    DocRecord *d = DocGet(0);
    for (int f = 0; f < 3; f++) {
        EXPECT_EQ(d->frames[f].width, 700);
        EXPECT_EQ(d->frames[f].histOldest, nullptr);
    }
}

// Inserted frames go right after the active frame (frame 0 without a view), the latest
// first, and mark the document changed.
TEST_F(Frames, InsertGoesAfterTheActiveFrame)
{
    Add(Picture(20, 10, RGB(1, 1, 1)));
    Add(Picture(20, 10, RGB(2, 2, 2)));
    DocGet(0)->flags &= ~DOC_MODIFIED;
    for (int n = 3; n <= 4; n++) {
        BMIF *p = Picture(8, 6, RGB(n, n, n));
        ASSERT_EQ(KomaInsertFrame(p, nullptr, n, 2 * n, 3, 100 * n, 0, 1, RGB(n, 0, 0), "c"), 1);
        RasFree(p);
    }
    DocRecord *d = DocGet(0);
    ASSERT_EQ(d->frameCount, 4);
    int widths[4] = {20, 8, 8, 20}, delays[4] = {100, 400, 300, 100};
    for (int f = 0; f < 4; f++) {
        EXPECT_EQ(d->frames[f].width, widths[f]) << f;
        EXPECT_EQ(d->frames[f].delay, delays[f]) << f;
    }
    EXPECT_EQ(d->frames[1].x, 4);
    EXPECT_EQ(d->frames[1].y, 8);
    EXPECT_EQ((int)((d->frames[1].flags & KOMA_DISPOSE_MASK) >> KOMA_DISPOSE_SHIFT), 3);
    EXPECT_TRUE(d->frames[1].flags & KOMA_TRANSPARENT);
    EXPECT_STREQ(d->frames[1].comment, "c");
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    EXPECT_EQ(KomaInsertFrame(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(d->frameCount, 4);
}

// The Move tool: the mouse arrives in frame coordinates, which move with the frame; the
// offset follows the mouse on the canvas and holds still while the mouse does.
TEST(KomaMove, OffsetFollowsTheCanvasMouse)
{
    // press at frame point 5 of a frame at 10 (canvas 15); the mouse then stays at canvas
    // 25 while the frame moves under it
    int offset = 10, startOffset = 10, startMouse = 5 + 10;
    for (int step = 0; step < 4; step++) {
        int frameMouse = 25 - offset;
        offset = KomaMoveAxis(startOffset, startMouse, frameMouse, offset);
        EXPECT_EQ(offset, 20) << "step " << step;
    }
    struct Case { int start, startMouse, frameMouse, current, want; } cases[] = {
        {10, 15, 5, 10, 10},   // no move
        {10, 15, -20, 10, 0},  // left of the canvas edge: held at 0
        {0, 3, 40, 0, 37},
        {30, 40, 0, 30, 20},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KomaMoveAxis(c.start, c.startMouse, c.frameMouse, c.current), c.want);
}

// Delay units: a type reporting no unit per second divides by nothing.
TEST(KomaDelay, ConvertsWithoutDividingByZero)
{
    struct Case { int delay, units, shown; } cases[] = {
        {1200, 100, 20}, {2000, 60, 20}, {1200, 1000, 200}, {1200, 0, 0}, {1200, -5, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KomaDelayToUnits(c.delay, c.units), c.shown) << c.units;
    EXPECT_EQ(KomaUnitsToDelay(20, 100), 1200);
    EXPECT_EQ(KomaUnitsToDelay(20, 60), 2000);
    EXPECT_EQ(KomaUnitsToDelay(20, 0), 120000);
    EXPECT_EQ(KomaUnitsToDelay(65535, 1), 65535 * 6000);
}

} // namespace
