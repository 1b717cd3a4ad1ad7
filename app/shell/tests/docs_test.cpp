// The document store: the table, frames made from pictures, the canvas fit, removal and
// renumbering, titles, and the queued frame images of effect previews.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "shell.h"
#include "services.h"
#include "../../history/hist.h"

namespace {

// A w x h picture of the depth with a pattern of palette indices or colours.
BMIF *Picture(int bits, int w, int h, int seed = 0)
{
    BMIF *b = RasCreateClearBMIFStruct(1, bits, w, h);
    if (!b)
        return nullptr;
    RGBQUAD *pal = (RGBQUAD *)((BYTE *)b + b->biSize);
    int colours = RasGetColorCntFromBMIF(b);
    for (int i = 0; i < colours; i++)
        pal[i] = {(BYTE)(i * 7 + seed), (BYTE)(i * 13), (BYTE)(255 - i), 0};
    BYTE *bits0 = RasBmifBits(b);
    int stride = RasStride(w, bits);
    for (int y = 0; y < h; y++)
        for (int i = 0; i < stride; i++)
            bits0[y * stride + i] = (BYTE)(i * 31 + y * 17 + seed);
    return b;
}

// The pixel bytes of a 24-bit picture's rows, without their padding.
std::vector<BYTE> PixelBytes(const BMIF *d)
{
    std::vector<BYTE> v;
    int stride = RasStride(d->biWidth, 24);
    for (int y = 0; y < d->biHeight; y++)
        v.insert(v.end(), RasBmifBits(d) + y * stride, RasBmifBits(d) + y * stride + d->biWidth * 3);
    return v;
}

std::vector<BYTE> FrameRows(const KomaRecord *k)
{
    BMIF *d = TileImageToDib(k->image);
    std::vector<BYTE> v;
    if (d) {
        v = PixelBytes(d);
        RasFree(d);
    }
    return v;
}

// The same picture brought to 24 bits by the raster core.
std::vector<BYTE> Rows24(const BMIF *b)
{
    BMIF *c = RasConvOneDataBitPerPixel((BMIF *)b, 0, nullptr, 24);
    std::vector<BYTE> v;
    if (c) {
        v = PixelBytes(c);
        if (c != b)
            RasFree(c);
    }
    return v;
}

class DocStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&AppIni, 0, sizeof AppIni);
        AppSetSettingsHooks(nullptr);
        IniSetDefaults(24);
        DocTableInit();
    }
    void TearDown() override
    {
        DocSetConvertersForTest(nullptr, nullptr);
        DocTableFree();
    }
    int AddDocWithFrame(int w, int h)
    {
        EXPECT_TRUE(DocAddSlot());
        int doc = DocCount() - 1;
        BMIF *p = Picture(24, w, h);
        EXPECT_TRUE(DocAddFrame(doc, p, nullptr, 0, 0, 0, 0, 0, 600, 0, 0, nullptr, 0, 0, 0));
        RasFree(p);
        return doc;
    }
};

TEST_F(DocStore, TheThirdDocumentDoublesTheTableAndKeepsTheFirstTwo)
{
    ASSERT_TRUE(DocAddSlot());
    ASSERT_TRUE(DocAddSlot());
    lstrcpyA(DocGet(0)->name, "C:\\first.bmp");
    lstrcpyA(DocGet(1)->name, "C:\\second.bmp");
    DocGet(1)->canvasWidth = 77;
    ASSERT_TRUE(DocAddSlot());
    EXPECT_EQ(DocCount(), 3);
    EXPECT_STREQ(DocGet(0)->name, "C:\\first.bmp");
    EXPECT_STREQ(DocGet(1)->name, "C:\\second.bmp");
    EXPECT_EQ(DocGet(1)->canvasWidth, 77);
    EXPECT_EQ(DocGet(2)->name[0], 0);
    EXPECT_EQ(DocGet(2)->frameCount, 0);
    EXPECT_EQ(DocGet(3), nullptr);
    EXPECT_EQ(DocGet(-1), nullptr);
}

// Every depth becomes the same 24-bit pixels the raster core's conversion gives, at widths
// around the tile size.
TEST_F(DocStore, FramesHoldThePicturesPixelsInTwentyFourBits)
{
    ASSERT_TRUE(DocAddSlot());
    int n = 0;
    for (int bits : {1, 4, 8, 16, 24, 32})
        for (int w : {1, 255, 256, 257, 513}) {
            BMIF *p = Picture(bits, w, 3 + w % 5, bits);
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(DocAddFrame(0, p, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
            KomaRecord *k = DocGetFrame(0, n++);
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(k->width, w);
            EXPECT_EQ(k->height, 3 + w % 5);
            EXPECT_EQ(k->sourceBits, bits);
            EXPECT_EQ(FrameRows(k), Rows24(p)) << bits << " bits, width " << w;
            RasFree(p);
        }
    EXPECT_EQ(DocGet(0)->frameCount, 30);
    EXPECT_GE(DocGet(0)->frameCap, 30);
}

TEST_F(DocStore, FrameAttributesAlphaAndCommentAreCopies)
{
    ASSERT_TRUE(DocAddSlot());
    BMIF *p = Picture(8, 5, 4);
    BYTE alpha[20];
    for (int i = 0; i < 20; i++)
        alpha[i] = (BYTE)(i * 12);
    char comment[] = "first frame";
    struct Case {
        int interlace, transparent, userInput, disposal;
        uint32_t flags;
    } cases[] = {
        {0, 0, 0, 0, 0x00}, {1, 0, 0, 0, 0x04}, {0, 1, 0, 0, 0x01}, {0, 0, 1, 0, 0x02},
        {0, 0, 0, 3, 0x18}, {1, 1, 1, 7, 0x3F}, {3, 3, 3, 9, 0x0F}, // only the low bits count
    };
    int n = 0;
    for (const Case &c : cases) {
        ASSERT_TRUE(DocAddFrame(0, p, alpha, -5, 7, c.interlace, c.transparent, RGB(1, 2, 3), 1234, c.userInput,
                                c.disposal, comment, 0, 0, 0));
        KomaRecord *k = DocGetFrame(0, n++);
        EXPECT_EQ(k->flags, c.flags) << n;
        EXPECT_EQ(k->x, -5);
        EXPECT_EQ(k->y, 7);
        EXPECT_EQ(k->keyColor, RGB(1, 2, 3));
        EXPECT_EQ(k->delay, 1234);
    }
    comment[0] = 'X';
    alpha[0] = 99;
    KomaRecord *k = DocGetFrame(0, 0);
    ASSERT_NE(k->comment, nullptr);
    EXPECT_STREQ(k->comment, "first frame");
    BYTE *back = PlaneToBytes(k->alpha);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back[19], 19 * 12);
    RasFree(back);
    // an empty comment is no comment
    ASSERT_TRUE(DocAddFrame(0, p, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, "", 0, 0, 0));
    EXPECT_EQ(DocGetFrame(0, n)->comment, nullptr);
    EXPECT_EQ(DocGetFrame(0, n)->alpha, nullptr);
    RasFree(p);
}

Plane *NoPlane(int, int, const BYTE *) { return nullptr; }
TileImage *NoTiles(const BMIF *) { return nullptr; }
int g_bigMade;
// A 12 MB image (pixels not written): 400 of them do not fit in the address space.
TileImage *BigTiles(const BMIF *)
{
    TileImage *t = TileImageCreate(24, 2000, 2000, 0, nullptr);
    g_bigMade += t != nullptr;
    return t;
}

// A frame whose plane cannot be made is not added and keeps nothing: its image is freed
// (were it kept, the images of 400 failed adds would not fit in memory).
TEST_F(DocStore, AFrameWhosePlaneFailsFreesItsImage)
{
    ASSERT_TRUE(DocAddSlot());
    BMIF *p = Picture(24, 30, 20);
    BYTE alpha[30 * 20] = {0};
    DocSetConvertersForTest(BigTiles, NoPlane);
    g_bigMade = 0;
    for (int i = 0; i < 400; i++)
        ASSERT_FALSE(DocAddFrame(0, p, alpha, 0, 0, 0, 0, 0, 0, 0, 0, "comment", 0, 0, 0));
    EXPECT_EQ(g_bigMade, 400);
    EXPECT_EQ(DocGet(0)->frameCount, 0);
    DocSetConvertersForTest(NoTiles, nullptr);
    EXPECT_FALSE(DocAddFrame(0, p, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
    EXPECT_EQ(DocGet(0)->frameCount, 0);
    RasFree(p);
}

TEST_F(DocStore, FittingTheCanvasMovesNegativeOffsetsAndSkipsDeletedFrames)
{
    ASSERT_TRUE(DocAddSlot());
    BMIF *a = Picture(24, 10, 6), *b = Picture(24, 4, 9), *c = Picture(24, 50, 50);
    ASSERT_TRUE(DocAddFrame(0, a, nullptr, -5, 3, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
    ASSERT_TRUE(DocAddFrame(0, b, nullptr, 2, -4, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
    ASSERT_TRUE(DocAddFrame(0, c, nullptr, -100, -100, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
    DocGetFrame(0, 2)->flags |= KOMA_DELETED;
    DocFitCanvas(0);
    EXPECT_EQ(DocGetFrame(0, 0)->x, 0);
    EXPECT_EQ(DocGetFrame(0, 0)->y, 7);
    EXPECT_EQ(DocGetFrame(0, 1)->x, 7);
    EXPECT_EQ(DocGetFrame(0, 1)->y, 0);
    EXPECT_EQ(DocGetFrame(0, 2)->x, -100); // deleted: neither moved nor counted
    EXPECT_EQ(DocGet(0)->canvasWidth, 11);  // max(0 + 10, 7 + 4)
    EXPECT_EQ(DocGet(0)->canvasHeight, 13); // max(7 + 6, 0 + 9)
    // no frames: 0 x 0
    ASSERT_TRUE(DocAddSlot());
    DocGet(1)->canvasWidth = 5;
    DocFitCanvas(1);
    EXPECT_EQ(DocGet(1)->canvasWidth, 0);
    EXPECT_EQ(DocGet(1)->canvasHeight, 0);
    RasFree(a), RasFree(b), RasFree(c);
}

TEST_F(DocStore, DeletingAFrameClosesTheGapAndFreesWhatItOwns)
{
    ASSERT_TRUE(DocAddSlot());
    for (int i = 0; i < 3; i++) {
        BMIF *p = Picture(24, 10 + i, 5);
        ASSERT_TRUE(DocAddFrame(0, p, nullptr, i, 0, 0, 0, 0, 0, 0, 0, "c", 0, 0, 0));
        RasFree(p);
    }
    HistAddOffset(0, 1, 0, 0, 3, 3);
    DocGetFrame(0, 1)->compShown = TileImageCreate(24, 4, 4, 0, nullptr);
    EXPECT_FALSE(DocDeleteFrame(0, 3));
    EXPECT_FALSE(DocDeleteFrame(0, -1));
    EXPECT_FALSE(DocDeleteFrame(5, 0));
    EXPECT_TRUE(DocDeleteFrame(0, 1));
    EXPECT_EQ(DocGet(0)->frameCount, 2);
    EXPECT_EQ(DocGetFrame(0, 1)->width, 12);
    EXPECT_EQ(DocGetFrame(0, 1)->x, 2);
    EXPECT_EQ(DocGetFrame(0, 2), nullptr);
}

// Removing document 1 of 3 moves document 2 down, and its views name index 1.
TEST_F(DocStore, RemovingADocumentRenumbersTheLaterOnesAndTheirViews)
{
    for (int i = 0; i < 3; i++) {
        AddDocWithFrame(8 + i, 8);
        char name[32];
        wsprintfA(name, "C:\\doc%d.bmp", i);
        lstrcpyA(DocGet(i)->name, name);
    }
    // a view record of document 2 without a window
    ViewRecordHead *view = (ViewRecordHead *)RasMalloc(sizeof(ViewRecordHead));
    memset(view, 0, sizeof *view);
    view->document = 2;
    ASSERT_TRUE(DocAddView(2, (ViewRecord *)view));
    DocGet(1)->author = (char *)RasMalloc(8);
    lstrcpyA(DocGet(1)->author, "me");
    DocDestroy(1, OptFileDlgRecord());
    EXPECT_EQ(DocCount(), 2);
    EXPECT_STREQ(DocGet(0)->name, "C:\\doc0.bmp");
    EXPECT_STREQ(DocGet(1)->name, "C:\\doc2.bmp");
    EXPECT_EQ(DocGetFrame(1, 0)->width, 10);
    EXPECT_EQ(view->document, 1);
    EXPECT_EQ(DocGet(1)->views[0], (ViewRecord *)view);
    DocRemoveView(1, (ViewRecord *)view);
    EXPECT_EQ(DocGet(1)->viewCount, 0);
    RasFree(view);
}

TEST_F(DocStore, TitlesNumberSameNamesAndShowSizeFrameAndDeletion)
{
    int a = AddDocWithFrame(40, 30);
    DocFitCanvas(a);
    DocSetName(a, "C:\\pics\\a.gif");
    char t[1200];
    DocMakeTitle(a, 0, t, sizeof t);
    EXPECT_STREQ(t, "C:\\pics\\a.gif [ 40 X 30 ]");
    // ten frames, the view on the fourth with a comment
    ASSERT_TRUE(DocAddSlot());
    int b = DocCount() - 1;
    for (int i = 0; i < 10; i++) {
        BMIF *p = Picture(24, 5 + i, 6);
        ASSERT_TRUE(DocAddFrame(b, p, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, i == 3 ? "hello" : nullptr, 0, 0, 0));
        RasFree(p);
    }
    DocFitCanvas(b);
    DocSetName(b, "c:\\PICS\\A.GIF");
    ViewRecordHead v1 = {b, 3, nullptr, 0}, v2 = {b, 4, nullptr, 0};
    ASSERT_TRUE(DocAddView(b, (ViewRecord *)&v1));
    DocMakeTitle(b, 0, t, sizeof t);
    EXPECT_STREQ(t, "(2)c:\\PICS\\A.GIF [ 14 X 6 ( 8 X 6 , 00003 / 10 , hello ) ]");
    DocMakeTitle(a, 0, t, sizeof t);
    EXPECT_STREQ(t, "(1)C:\\pics\\a.gif [ 40 X 30 ]");
    // a second view: ":2" after the name; a deleted frame says so
    ASSERT_TRUE(DocAddView(b, (ViewRecord *)&v2));
    DocGetFrame(b, 4)->flags |= KOMA_DELETED;
    DocMakeTitle(b, 1, t, sizeof t);
    EXPECT_STREQ(t, "(2)c:\\PICS\\A.GIF:2 [ 14 X 6 ( 9 X 6 , 00004 / 10 ) , Delete ]");
    DocRemoveView(b, (ViewRecord *)&v1);
    DocRemoveView(b, (ViewRecord *)&v2);
    // closing one of the two: the other loses its number
    DocDestroy(a, nullptr);
    DocMakeTitle(0, 0, t, sizeof t);
    EXPECT_STREQ(t, "c:\\PICS\\A.GIF [ 14 X 6 ( 5 X 6 , 00000 / 10 ) ]");
    // a frame comment longer than any title is cut, nothing overruns
    std::string longComment(5000, 'c');
    BMIF *p = Picture(24, 3, 3);
    ASSERT_TRUE(DocAddFrame(0, p, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, longComment.c_str(), 0, 0, 0));
    RasFree(p);
    ViewRecordHead v3 = {0, 10, nullptr, 0};
    ASSERT_TRUE(DocAddView(0, (ViewRecord *)&v3));
    char small[40];
    DocMakeTitle(0, 0, small, sizeof small);
    EXPECT_EQ(strlen(small), sizeof small - 1);
    DocMakeTitle(0, 0, t, sizeof t);
    std::string head = "c:\\PICS\\A.GIF [ 14 X 6 ( 3 X 3 , 00010 / 11 , ccc";
    EXPECT_EQ(std::string(t).substr(0, head.size()), head);
    EXPECT_LT(strlen(t), sizeof t);
    DocRemoveView(0, (ViewRecord *)&v3);
    // a document without frames shows its name alone
    ASSERT_TRUE(DocAddSlot());
    DocSetName(1, "untitled");
    DocMakeTitle(1, 0, t, sizeof t);
    EXPECT_STREQ(t, "untitled");
}

// An effect's queued picture goes into the frame at once; one that cannot be converted
// keeps the old image and stays queued until it can.
TEST_F(DocStore, AQueuedPictureIsPutIntoTheFrameAtOnce)
{
    int doc = AddDocWithFrame(20, 10);
    BYTE alpha[200];
    memset(alpha, 128, sizeof alpha);
    BMIF *p = Picture(24, 20, 10);
    ASSERT_TRUE(DocAddFrame(doc, p, alpha, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
    BMIF *next = Picture(8, 30, 12, 5);
    std::vector<BYTE> want = Rows24(next);
    EXPECT_TRUE(DocQueueFrameImage(doc, 1, next));
    KomaRecord *k = DocGetFrame(doc, 1);
    EXPECT_EQ(k->queuedImage, nullptr);
    EXPECT_EQ(k->queuedFlags & KOMA_QUEUED, 0u);
    EXPECT_EQ(k->width, 30);
    EXPECT_EQ(k->height, 12);
    EXPECT_EQ(k->alpha, nullptr);
    EXPECT_EQ(FrameRows(k), want);
    // memory short: the frame keeps its picture and the queued one waits
    std::vector<BYTE> old = FrameRows(k);
    DocSetConvertersForTest(NoTiles, nullptr);
    BMIF *third = Picture(24, 7, 7, 9);
    EXPECT_FALSE(DocQueueFrameImage(doc, 1, third));
    k = DocGetFrame(doc, 1);
    EXPECT_EQ(k->queuedImage, third);
    EXPECT_TRUE(k->queuedFlags & KOMA_QUEUED);
    EXPECT_EQ(FrameRows(k), old);
    DocApplyAllQueued();
    EXPECT_EQ(k->queuedImage, third);
    // memory back: the next chance puts it in
    DocSetConvertersForTest(nullptr, nullptr);
    std::vector<BYTE> thirdRows = Rows24(third);
    DocApplyAllQueued();
    EXPECT_EQ(k->queuedImage, nullptr);
    EXPECT_EQ(k->width, 7);
    EXPECT_EQ(FrameRows(k), thirdRows);
    // queueing again drops a waiting one
    DocSetConvertersForTest(NoTiles, nullptr);
    EXPECT_FALSE(DocQueueFrameImage(doc, 0, Picture(24, 3, 3)));
    EXPECT_NE(DocGetFrame(doc, 0)->queuedImage, nullptr);
    EXPECT_FALSE(DocQueueFrameImage(doc, 1, Picture(24, 4, 4)));
    EXPECT_EQ(DocGetFrame(doc, 0)->queuedImage, nullptr);
    EXPECT_NE(DocGetFrame(doc, 1)->queuedImage, nullptr);
    DocDropQueuedImages();
    EXPECT_EQ(DocGetFrame(doc, 1)->queuedImage, nullptr);
    RasFree(p);
}

TEST_F(DocStore, ProgressCallbackStopsWithoutAnIndicator)
{
    EXPECT_EQ(DocAddFrameProgress(4, 2, 6, 3), 0);
    EXPECT_EQ(DocLoadProgress(10, 5), 0);
}

} // namespace
