// Undo history records: pushing, the redo tail, trimming to the undo limit, groups, the
// brush-picture cache, the snapshots of strokes and shapes, and the queries.
#include <gtest/gtest.h>
#include <string.h>
#include <vector>
#include "shell.h"
#include "../hist.h"
#include "hist_fixture.h"

namespace {

BMIF *Picture(int w, int h, int seed)
{
    return RampPicture(w, h, seed, 3, 11);
}

class History : public ::testing::Test {
protected:
    void SetUp() override
    {
        HistTestSetUp();
        ASSERT_TRUE(DocAddSlot());
        BMIF *p = Picture(300, 40, 1);
        ASSERT_TRUE(DocAddFrame(0, p, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
        ASSERT_TRUE(DocAddFrame(0, p, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
        RasFree(p);
        HistSetUndoMax(50);
    }
    void TearDown() override
    {
        HistTestTearDown();
    }
    KomaRecord *K() { return DocGetFrame(0, 0); }
    // The types from the oldest record to the newest, and the current one's index.
    std::vector<int> Types(int *current = nullptr)
    {
        std::vector<int> t;
        int i = 0;
        if (current)
            *current = -1;
        HistRecord *prev = nullptr;
        for (HistRecord *r = K()->histOldest; r; r = r->next, i++) {
            EXPECT_EQ(r->prev, prev);
            prev = r;
            t.push_back(r->type);
            if (current && r == K()->histCurrent)
                *current = i;
        }
        EXPECT_EQ((int)t.size(), K()->histCount);
        return t;
    }
    void Offset(int n) { HistAddOffset(0, 0, n, 0, n + 1, 0); }
};

typedef std::vector<int> V;

TEST_F(History, PushesGoOnTheEndAndUndoneRecordsAreDroppedByTheNextPush)
{
    EXPECT_FALSE(HistCanUndo(0, 0));
    EXPECT_FALSE(HistCanRedo(0, 0));
    Offset(1);
    HistAddInterlace(0, 0, 1);
    HistAddDisposal(0, 0, 2, 0);
    int cur;
    EXPECT_EQ(Types(&cur), (V{HistOffset, HistInterlace, HistDisposal}));
    EXPECT_EQ(cur, 2);
    EXPECT_TRUE(HistCanUndo(0, 0));
    EXPECT_FALSE(HistCanRedo(0, 0));
    // one step back: redo possible; a push drops the tail
    K()->histCurrent = K()->histCurrent->prev;
    EXPECT_TRUE(HistCanRedo(0, 0));
    Offset(5);
    EXPECT_EQ(Types(&cur), (V{HistOffset, HistInterlace, HistOffset}));
    EXPECT_EQ(cur, 2);
    // everything undone: the next push frees the whole history
    K()->histCurrent = nullptr;
    EXPECT_FALSE(HistCanUndo(0, 0));
    EXPECT_TRUE(HistCanRedo(0, 0));
    Offset(9);
    EXPECT_EQ(Types(&cur), (V{HistOffset}));
    EXPECT_EQ(cur, 0);
    // out of range
    EXPECT_FALSE(HistCanUndo(0, 2));
    EXPECT_FALSE(HistCanRedo(1, 0));
    EXPECT_FALSE(HistCanUndo(-1, 0));
}

TEST_F(History, AttributeRecordsSkipNoChangesAndMergeRepeats)
{
    HistAddOffset(0, 0, 3, 4, 3, 4);   // no change
    HistAddInterlace(0, 0, 0);         // already off
    HistAddDisposal(0, 0, 1, 1);
    HistAddTransparent(0, 0, 0, RGB(9, 9, 9)); // off and staying off
    EXPECT_EQ(Types(), V{});
    // three key colours while transparency stays on: one record, the first old values
    K()->keyColor = RGB(1, 1, 1);
    HistAddTransparent(0, 0, 1, RGB(10, 0, 0));
    K()->flags |= KOMA_TRANSPARENT, K()->keyColor = RGB(10, 0, 0);
    HistAddTransparent(0, 0, 1, RGB(20, 0, 0));
    K()->keyColor = RGB(20, 0, 0);
    HistAddTransparent(0, 0, 1, RGB(30, 0, 0));
    ASSERT_EQ(Types(), V{HistTransparent});
    HistTransparentRec *t = (HistTransparentRec *)K()->histCurrent;
    EXPECT_EQ(t->oldFlag, 0);
    EXPECT_EQ(t->oldColor, RGB(1, 1, 1));
    EXPECT_EQ(t->newFlag, 1);
    EXPECT_EQ(t->newColor, RGB(30, 0, 0));
    // disposal changed twice from the same old method: one record
    HistAddDisposal(0, 0, 2, 0);
    HistAddDisposal(0, 0, 3, 0);
    ASSERT_EQ(Types(), (V{HistTransparent, HistDisposal}));
    EXPECT_EQ(((HistDisposalRec *)K()->histCurrent)->newMethod, 3);
    HistAddDisposal(0, 0, 1, 3);
    EXPECT_EQ(Types(), (V{HistTransparent, HistDisposal, HistDisposal}));
}

TEST_F(History, TheUndoLimitDropsTheOldestAndMarksTheFrameTrimmed)
{
    HistSetUndoMax(5);
    for (int i = 0; i < 5; i++)
        Offset(i);
    HistMarkSaved(0);
    EXPECT_FALSE(HistIsModified(0));
    EXPECT_FALSE(K()->flags & KOMA_TRIMMED);
    HistRecord *second = K()->histOldest->next;
    Offset(5);
    EXPECT_EQ(K()->histCount, 5);
    EXPECT_EQ(K()->histOldest, second);
    EXPECT_TRUE(K()->flags & KOMA_TRIMMED);
    // back at the saved position the document still counts as changed until saved
    K()->histCurrent = K()->histCurrent->prev;
    EXPECT_TRUE(HistIsModified(0));
    HistMarkSaved(0);
    EXPECT_TRUE(HistIsModified(0));
    HistClearTrimmed(0);
    EXPECT_FALSE(HistIsModified(0));
    // 1000: nothing is ever dropped
    HistSetUndoMax(1000);
    for (int i = 0; i < 1200; i++)
        Offset(i);
    EXPECT_EQ(K()->histCount, 1204);
}

// Groups are dropped whole: an open group at the old end goes with the record that was due.
TEST_F(History, TrimmingNeverLeavesHalfAGroup)
{
    HistSetUndoMax(4);
    HistBeginGroup(0, 0);
    Offset(1);
    Offset(2);
    HistEndGroup(0, 0);
    EXPECT_EQ(Types(), (V{HistGroupBegin, HistOffset, HistOffset, HistGroupEnd}));
    Offset(3); // five records: the begin mark goes, and with it the whole group
    int cur;
    EXPECT_EQ(Types(&cur), V{HistOffset});
    EXPECT_EQ(cur, 0);
    // an open group larger than the limit: nothing is trimmed while the gesture goes on,
    // and when it closes the older records go but the group stays whole
    HistSetUndoMax(5);
    HistBeginGroup(0, 0);
    for (int i = 0; i < 5; i++)
        Offset(10 + i);
    EXPECT_EQ(Types(), (V{HistOffset, HistGroupBegin, HistOffset, HistOffset, HistOffset, HistOffset, HistOffset}));
    HistEndGroup(0, 0);
    EXPECT_EQ(Types(&cur), (V{HistGroupBegin, HistOffset, HistOffset, HistOffset, HistOffset, HistOffset,
                              HistGroupEnd}));
    EXPECT_EQ(cur, 6);
}

TEST_F(History, GroupsOfNoneOrOneRecordLeaveNoMarks)
{
    Offset(1);
    HistRecord *before = K()->histCurrent;
    HistBeginGroup(0, 0);
    HistEndGroup(0, 0);
    int cur;
    EXPECT_EQ(Types(&cur), V{HistOffset});
    EXPECT_EQ(K()->histCurrent, before);
    HistBeginGroup(0, 0);
    Offset(2);
    HistEndGroup(0, 0);
    EXPECT_EQ(Types(&cur), (V{HistOffset, HistOffset}));
    EXPECT_EQ(cur, 1);
    EXPECT_EQ(K()->histCurrent->prev, before);
    // nested groups keep their marks
    HistBeginGroup(0, 0);
    Offset(3);
    HistBeginGroup(0, 0);
    Offset(4);
    Offset(5);
    HistEndGroup(0, 0);
    HistEndGroup(0, 0);
    EXPECT_EQ(Types(), (V{HistOffset, HistOffset, HistGroupBegin, HistOffset, HistGroupBegin, HistOffset, HistOffset,
                         HistGroupEnd, HistGroupEnd}));
    // an end without a begin is pushed as it is
    HistEndGroup(0, 1);
    KomaRecord *k1 = DocGetFrame(0, 1);
    ASSERT_NE(k1->histCurrent, nullptr);
    EXPECT_EQ(k1->histCurrent->type, HistGroupEnd);
}

// A selection picked up and dropped where it was: two patches that cancel leave nothing.
TEST_F(History, PatchesThatCancelLeaveNoTrace)
{
    Offset(1);
    HistRecord *before = K()->histCurrent;
    TileImage *orig = HistCopyImageRect(K()->image, 10, 5, 20, 8);
    ASSERT_NE(orig, nullptr);
    HistBeginGroup(0, 0);
    // picked up: the rectangle filled
    BMIF *grey = RasCreateClearBMIFStruct(1, 24, 20, 8);
    memset(RasBmifBits(grey), 0x80, RasStride(20, 24) * 8);
    TileImagePutDib(K()->image, 10, 5, 20, 8, grey, RasBmifBits(grey), 0, 0);
    HistAddPatch(0, 0, orig, nullptr, 10, 5, 20, 8, 1);
    // dropped back: the original pixels again
    TileImage *picked = HistCopyImageRect(K()->image, 10, 5, 20, 8);
    BMIF *o = TileImageToDib(orig);
    TileImagePutDib(K()->image, 10, 5, 20, 8, o, RasBmifBits(o), 0, 0);
    HistAddPatch(0, 0, picked, nullptr, 10, 5, 20, 8, 0);
    HistEndGroup(0, 0);
    EXPECT_EQ(Types(), V{HistOffset});
    EXPECT_EQ(K()->histCurrent, before);
    // moved somewhere else: the group stays
    HistBeginGroup(0, 0);
    HistAddPatch(0, 0, orig, nullptr, 10, 5, 20, 8, 1);
    TileImagePutDib(K()->image, 10, 5, 20, 8, grey, RasBmifBits(grey), 0, 0);
    HistAddPatch(0, 0, orig, nullptr, 40, 5, 20, 8, 1);
    HistEndGroup(0, 0);
    EXPECT_EQ(Types(), (V{HistOffset, HistGroupBegin, HistPatch, HistPatch, HistGroupEnd}));
    HistPatchRec *p = (HistPatchRec *)K()->histCurrent->prev;
    EXPECT_EQ(p->x, 40);
    EXPECT_NE(p->afterImage, nullptr);
    EXPECT_EQ(p->afterMask, nullptr); // the frame has no mask
    TileImageFree(orig);
    RasFree(grey), RasFree(o);
}

TEST_F(History, BrushPicturesAreSharedUntilTheLastRecordGoes)
{
    BMIF *brush = Picture(8, 8, 3);
    POINT pts[3] = {{5, 5}, {20, 5}, {20, 20}};
    HistAddPolygon(0, 0, 1, 0, 1, 2, 0, brush, RGB(0, 0, 0), RGB(255, 0, 0), 3, pts);
    HistAddFill(0, 0, HistCopyImageRect(K()->image, 0, 0, 4, 4), 1, 1, 0, 0, (COLORREF)-1, 2, 0, 0, 0, brush, 0, 0);
    HistAddCircle(0, 0, 1, 0, 0, 1, 0, brush, 0, 0, 1, 1, 9, 9); // brush type 1: no entry
    EXPECT_EQ(HistBrushCacheCount(), 1);
    HistShapeRec *shape = (HistShapeRec *)K()->histOldest;
    ASSERT_NE(shape->brush, nullptr);
    EXPECT_EQ(shape->brush->refCount, 2);
    EXPECT_EQ(((HistCircleRec *)K()->histCurrent)->brush, nullptr);
    HistFreeFrame(0, 0);
    EXPECT_EQ(HistBrushCacheCount(), 0);
    EXPECT_EQ(K()->histOldest, nullptr);
    EXPECT_EQ(K()->histCount, 0);
    RasFree(brush);
}

// The snapshot rectangles: points grown by (width + 3) / 2, left and top kept >= 0;
// ovals one pixel wider each side, not grown when filled.
TEST_F(History, StrokesKeepThePixelsTheyWillCover)
{
    struct Case {
        const char *what;
        int type;
        int x, y, w, h;
    };
    POINT pen[3] = {{10, 10}, {30, 12}, {25, 20}};
    HistAddPen(0, 0, 5, 0, 1, RGB(1, 2, 3), 3, pen);              // half 4
    HistAddLine(0, 0, 2, 3, 50, 6, 1, 0, 0, 0);                    // half 2, left and top clipped
    HistAddCircle(0, 0, 3, 0, 0, 0, 0, nullptr, 0, 0, 40, 30, 20, 10); // half 3, +3
    HistAddCircle(0, 0, 3, 0, 2, 0, 0, nullptr, 0, 0, 20, 10, 40, 30); // filled: not grown
    HistAddBlurPen(0, 0, 1, 0, 0, 3, pen);                          // half 2, image only
    HistAddAlphaPen(0, 0, 2, 1, 128, 0, 3, pen);                   // half 2, plane only
    Case want[] = {
        {"pen", HistPen, 6, 6, 29, 19},   {"line", HistLine, 0, 1, 53, 8},
        {"oval", HistCircle, 17, 7, 29, 29}, {"filled oval", HistCircle, 20, 10, 23, 23},
        {"blur pen", HistBlurPen, 8, 8, 25, 15}, {"alpha pen", HistAlphaPen, 8, 8, 25, 15},
    };
    HistRecord *r = K()->histOldest;
    for (const Case &c : want) {
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_EQ(r->type, c.type) << c.what;
        int x = 0, y = 0;
        TileImage *img = nullptr;
        Plane *plane = nullptr;
        switch (r->type) {
        case HistPen: x = ((HistPenRec *)r)->x, y = ((HistPenRec *)r)->y, img = ((HistPenRec *)r)->beforeImage,
                      plane = ((HistPenRec *)r)->beforeMask; break;
        case HistLine: x = ((HistLineRec *)r)->x, y = ((HistLineRec *)r)->y, img = ((HistLineRec *)r)->beforeImage,
                       plane = ((HistLineRec *)r)->beforeMask; break;
        case HistCircle: x = ((HistCircleRec *)r)->x, y = ((HistCircleRec *)r)->y,
                         img = ((HistCircleRec *)r)->beforeImage, plane = ((HistCircleRec *)r)->beforeMask; break;
        case HistBlurPen: x = ((HistPenFxRec *)r)->x, y = ((HistPenFxRec *)r)->y, img = ((HistPenFxRec *)r)->beforeImage; break;
        case HistAlphaPen: x = ((HistAlphaPenRec *)r)->x, y = ((HistAlphaPenRec *)r)->y,
                           plane = ((HistAlphaPenRec *)r)->beforePlane; break;
        }
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
        int w = img ? img->width : plane ? plane->width : -1, h = img ? img->height : plane ? plane->height : -1;
        EXPECT_EQ(w, c.w) << c.what;
        EXPECT_EQ(h, c.h) << c.what;
        if (c.type == HistBlurPen) {
            EXPECT_EQ(plane, nullptr);
        }
        if (c.type == HistAlphaPen) {
            EXPECT_EQ(img, nullptr);
        }
        if (plane && c.type != HistAlphaPen) {
            // no mask on the frame: an opaque plane stands in
            BYTE *b = PlaneToBytes(plane);
            EXPECT_EQ(b[0], 255);
            RasFree(b);
        }
        r = r->next;
    }
    // the pen record keeps its points; the pixels are the frame's
    HistPenRec *p = (HistPenRec *)K()->histOldest;
    ASSERT_EQ(p->count, 3);
    EXPECT_EQ(p->points[2].x, 25);
    EXPECT_EQ(p->points[2].y, 20);
    TileImage *same = HistCopyImageRect(K()->image, 6, 6, 29, 19);
    EXPECT_TRUE(HistTileImagesEqual(same, p->beforeImage));
    TileImageFree(same);
    // a text record keeps its text; face names of the whole setting length
    HistAddText(0, 0, 0, 12, 400, 0, 0, 0, "A face name of thirty-two chars", RGB(0, 0, 0), 0, 0, 0, 0, 4, 4,
                "two\nlines");
    ASSERT_EQ(K()->histCurrent->type, HistText);
    HistTextRec *t = (HistTextRec *)K()->histCurrent;
    EXPECT_STREQ(t->text, "two\nlines");
    EXPECT_STREQ(t->face, "A face name of thirty-two chars");
    EXPECT_GT(t->beforeImage->width, 5);
}

TEST_F(History, EffectRecordsTakeTheOldPicture)
{
    HistAddBlur(0, 0, 2, Picture(300, 40, 1));
    BYTE table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (BYTE)(255 - i);
    HistAddToneCurve(0, 0, table, 1, 0, 1, Picture(300, 40, 2));
    HistAddBlur(0, 5, 2, Picture(4, 4, 1)); // no such frame: nothing, nothing leaked
    ASSERT_EQ(Types(), (V{HistBlur, HistToneCurve}));
    HistToneCurveRec *t = (HistToneCurveRec *)K()->histCurrent;
    EXPECT_EQ(t->table[0], 255);
    EXPECT_EQ(t->red, 1);
    EXPECT_EQ(t->green, 0);
    HistBlurRec *b = (HistBlurRec *)K()->histOldest;
    EXPECT_EQ(b->mode, 2);
    TileImage *now = HistCopyImageRect(K()->image, 0, 0, 300, 40);
    EXPECT_TRUE(HistTileImagesEqual(now, b->oldImage)); // Picture(.., 1) is the frame's picture
    TileImageFree(now);
    EXPECT_GT(K()->histBytes, 2 * 300 * 40 * 3 - 1);
    HistFreeFrame(0, 0);
    EXPECT_EQ(K()->histBytes, 0);
}

} // namespace
