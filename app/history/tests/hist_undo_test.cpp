// Undo and redo of every kind of record: each change is made as its tool or command makes
// it (record first, then the drawing; or the change, then the record), and undo must give
// back the frame's bytes before, redo the bytes after, exactly: picture, alpha plane, size,
// offset, flags and key colour. Also groups, the two frames' own histories, and the faults
// of the records (saved position, merges, failed records, far coordinates, trimming in an
// open group, a restore that fails).
#include <gtest/gtest.h>
#include <string.h>
#include <functional>
#include <string>
#include <vector>
#include "shell.h"
#include "../hist.h"
#include "hist_fixture.h"
#include "draw_fill.h"
#include "draw_frame.h"
#include "fx.h"

namespace {

const int W = 300, H = 40;  // two tiles across

// Left third solid (a region to fill), the rest a pattern that differs by seed.
BMIF *Picture(int w, int h, int seed)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    BYTE *bits = RasBmifBits(b);
    int stride = RasStride(w, 24);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++)
                bits[y * stride + x * 3 + c] = x < w / 3 ? (BYTE)(40 + c * 50) : (BYTE)(x * 3 + y * 11 + c * 7 + seed);
    return b;
}

// Everything undo and redo can change in a frame.
struct State {
    std::vector<BYTE> image, alpha;
    int x = 0, y = 0, w = 0, h = 0;
    uint32_t flags = 0;
    COLORREF key = 0;
};

State Take(const KomaRecord *k)
{
    State s;
    BMIF *d = TileImageToDib(k->image);
    if (d) {
        s.image.assign((BYTE *)d, (BYTE *)d + RasGetBMIFSize(d));
        RasFree(d);
    }
    if (k->alpha) {
        BYTE *a = PlaneToBytes(k->alpha);
        s.alpha.assign(a, a + (size_t)k->alpha->width * k->alpha->height);
        RasFree(a);
    }
    s.x = k->x, s.y = k->y, s.w = k->width, s.h = k->height, s.flags = k->flags & ~(uint32_t)KOMA_TRIMMED;
    s.key = k->keyColor;
    return s;
}

// Where two states differ, in words (empty when equal).
std::string Diff(const State &a, const State &b)
{
    std::string d;
    if (a.image != b.image) {
        size_t i = 0;
        while (i < a.image.size() && i < b.image.size() && a.image[i] == b.image[i])
            i++;
        d += "image (first difference at byte " + std::to_string(i) + ") ";
    }
    if (a.alpha != b.alpha)
        d += "alpha ";
    if (a.x != b.x || a.y != b.y)
        d += "offset ";
    if (a.w != b.w || a.h != b.h)
        d += "size ";
    if (a.flags != b.flags)
        d += "flags ";
    if (a.key != b.key)
        d += "key ";
    return d;
}

class Undo : public ::testing::Test {
protected:
    void SetUp() override
    {
        HistTestSetUp();
        ASSERT_TRUE(DocAddSlot());
        std::vector<BYTE> alpha((size_t)W * H);
        for (size_t i = 0; i < alpha.size(); i++)
            alpha[i] = (BYTE)(200 + i % 50);
        for (int f = 0; f < 2; f++) {
            BMIF *p = Picture(W, H, 1 + f);
            ASSERT_TRUE(DocAddFrame(0, p, alpha.data(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
            RasFree(p);
        }
        HistSetUndoMax(50);
    }
    void TearDown() override
    {
        HistTestTearDown();
    }
    KomaRecord *K(int f = 0) { return DocGetFrame(0, f); }
    int UndoStep(int f = 0, UiRect *rect = nullptr, int *rectFlag = nullptr, int *whole = nullptr)
    {
        UiRect r;
        int rf, wf;
        int done = HistUndoStep(0, f, &K(f)->image, &K(f)->alpha, &r, &rf, &wf);
        if (rect)
            *rect = r;
        if (rectFlag)
            *rectFlag = rf;
        if (whole)
            *whole = wf;
        return done;
    }
    int RedoStep(int f = 0, UiRect *rect = nullptr, int *rectFlag = nullptr, int *whole = nullptr)
    {
        UiRect r;
        int rf, wf;
        int done = HistRedoStep(0, f, &K(f)->image, &K(f)->alpha, &r, &rf, &wf);
        if (rect)
            *rect = r;
        if (rectFlag)
            *rectFlag = rf;
        if (whole)
            *whole = wf;
        return done;
    }
};

// An effect made as the effect commands make it: the result replaces the picture, the
// record takes the picture before.
void Effect(KomaRecord *k, BMIF *(*run)(const BMIF *), void (*record)(BMIF *old))
{
    BMIF *old = TileImageToDib(k->image);
    ASSERT_NE(old, nullptr);
    BMIF *result = run(old);
    ASSERT_NE(result, nullptr);
    record(old);
    TileImage *t = TileImageFromDib(result);
    RasFree(result);
    ASSERT_NE(t, nullptr);
    TileImageFree(k->image);
    k->image = t;
}

struct Case {
    const char *name;
    int type;                               // the record it makes (the newest after it)
    std::function<void(KomaRecord *)> make; // records and changes frame 0
};

std::vector<Case> Cases()
{
    static const POINT pen[4] = {{10, 10}, {60, 30}, {140, 8}, {270, 33}};
    static const POINT poly[4] = {{240, 5}, {290, 12}, {270, 36}, {230, 30}};
    static const POINT ougi[3] = {{150, 20}, {170, 20}, {150, 5}};
    static const POINT corner[3] = {{250, 1}, {W - 1, 0}, {W - 2, H - 1}};
    return {
        {"offset", HistOffset, [](KomaRecord *k) { HistAddOffset(0, 0, k->x, k->y, 12, 7); k->x = 12, k->y = 7; }},
        {"transparency", HistTransparent, [](KomaRecord *k) {
             HistAddTransparent(0, 0, 1, RGB(9, 8, 7));
             k->flags |= KOMA_TRANSPARENT, k->keyColor = RGB(9, 8, 7);
         }},
        {"disposal", HistDisposal, [](KomaRecord *k) {
             HistAddDisposal(0, 0, 2, 0);
             k->flags = (k->flags & ~KOMA_DISPOSE_MASK) | (2 << KOMA_DISPOSE_SHIFT);
         }},
        {"interlace", HistInterlace, [](KomaRecord *k) { HistAddInterlace(0, 0, 1); k->flags |= KOMA_INTERLACE; }},
        {"colour tone", HistColorChange, [](KomaRecord *k) {
             Effect(k, [](const BMIF *b) { return RasCreateColorChgBMIF(b, 30, -40, 50); },
                    [](BMIF *old) { HistAddColorChange(0, 0, 0, 30, -40, 50, old); });
         }},
        {"monochrome tone", HistColorChange, [](KomaRecord *k) {
             Effect(k, [](const BMIF *b) {
                 BMIF *m = RasCreateMonoChgBMIF(b);
                 BMIF *r = RasCreateColorChgBMIF(m, 5, 0, -5);
                 RasFree(m);
                 return r;
             }, [](BMIF *old) { HistAddColorChange(0, 0, 1, 5, 0, -5, old); });
         }},
        {"negative", HistColorPut, [](KomaRecord *k) {
             Effect(k, [](const BMIF *b) { return RasCreateColorPutOrInvBMIF(b, 0, 0, 0); },
                    [](BMIF *old) { HistAddColorPut(0, 0, 0, 0, 0, old); });
         }},
        {"blur", HistBlur, [](KomaRecord *k) {
             Effect(k, [](const BMIF *b) { return FxBlurImage(b, 0); }, [](BMIF *old) { HistAddBlur(0, 0, 0, old); });
         }},
        {"sharpen", HistSharpen, [](KomaRecord *k) {
             Effect(k, [](const BMIF *b) { return FxSharpenImage(b, 1, 40); },
                    [](BMIF *old) { HistAddSharpen(0, 0, 1, 40, old); });
         }},
        {"emboss", HistEmboss, [](KomaRecord *k) {
             Effect(k, [](const BMIF *b) { return FxEmbossImage(b, 1, 0, 2, 1, 1, 3); },
                    [](BMIF *old) { HistAddEmboss(0, 0, 1, 0, 2, 1, 1, 3, old); });
         }},
        {"colour count", HistColorDepth, [](KomaRecord *k) {
             Effect(k, [](const BMIF *b) { return FxConvertDibDepth(b, 4); },
                    [](BMIF *old) { HistAddColorDepth(0, 0, 4, old); });
         }},
        {"button", HistButton, [](KomaRecord *k) {
             Effect(k, [](const BMIF *b) { return FxButtonImage(b, 10, 6); },
                    [](BMIF *old) { HistAddButton(0, 0, 10, 6, old); });
         }},
        {"tone curve", HistToneCurve, [](KomaRecord *k) {
             Effect(k, [](const BMIF *b) {
                 BYTE t[256];
                 for (int i = 0; i < 256; i++)
                     t[i] = (BYTE)(255 - i / 2);
                 return FxToneCurveImage(b, t, 1, 0, 1);
             }, [](BMIF *old) {
                 BYTE t[256];
                 for (int i = 0; i < 256; i++)
                     t[i] = (BYTE)(255 - i / 2);
                 HistAddToneCurve(0, 0, t, 1, 0, 1, old);
             });
         }},
        {"outline", HistOutline, [](KomaRecord *k) {
             Effect(k, [](const BMIF *b) { return FxOutlineImage(b, 1, 20, nullptr, nullptr); },
                    [](BMIF *old) { HistAddOutline(0, 0, 1, 20, old); });
         }},
        {"patch", HistPatch, [](KomaRecord *k) {
             TileImage *before = HistCopyImageRect(k->image, 200, 4, 90, 30);
             Plane *beforeMask = HistCopyPlaneRect(k->alpha, 200, 4, 90, 30);
             BMIF *p = Picture(90, 30, 55);
             TileImage *t = TileImageFromDib(p);
             RasFree(p);
             TileImageBlit(k->image, 200, 4, 90, 30, t, 0, 0);
             TileImageFree(t);
             Plane *pl = PlaneCreateFilled(90, 30, 17);
             PlaneBlit(k->alpha, 200, 4, 90, 30, pl, 0, 0);
             PlaneFree(pl);
             HistAddPatch(0, 0, before, beforeMask, 200, 4, 90, 30, 0);
         }},
        {"fill", HistFill, [](KomaRecord *k) {
             int x0, y0, x1, y1;
             TileImage *copy = nullptr;
             FillFlood(k->image, 5, 5, RGB(200, 10, 10), RGB(0, 0, 0), FILL_NO_BORDER, 1, 2, 0, 0, nullptr, &x0, &y0, &x1,
                       &y1, 1, &copy);
             ASSERT_NE(copy, nullptr);
             HistAddFill(0, 0, copy, 5, 5, RGB(200, 10, 10), RGB(0, 0, 0), FILL_NO_BORDER, 1, 2, 0, 0, nullptr, x0, y0);
         }},
        {"pen", HistPen, [](KomaRecord *k) {
             HistAddPen(0, 0, 5, 0, 1, RGB(1, 2, 250), 4, pen);
             DrawImagePolyline(k->image, k->alpha, 4, pen, 5, 0, 1, RGB(1, 2, 250));
         }},
        {"dashed line", HistLine, [](KomaRecord *k) {
             HistAddLine(0, 0, 3, 35, 296, 2, 9, 1, 0, RGB(0, 250, 0));
             DrawImageSegment(k->image, k->alpha, 3, 35, 296, 2, 9, 1, 0, RGB(0, 250, 0));
         }},
        {"filled polygon", HistPolygon, [](KomaRecord *k) {
             HistAddPolygon(0, 0, 3, 0, 1, 1, 3, nullptr, RGB(10, 20, 30), RGB(240, 240, 0), 4, poly);
             DrawImagePolygon(k->image, k->alpha, 4, poly, 3, 0, 1, 1, 3, nullptr, RGB(10, 20, 30), RGB(240, 240, 0));
         }},
        {"oval", HistCircle, [](KomaRecord *k) {
             HistAddCircle(0, 0, 7, 0, 0, 0, 0, nullptr, RGB(90, 0, 90), 0, 100, 30, 40, 6);
             DrawImageOval(k->image, k->alpha, 40, 6, 100, 30, 7, 0, 0, 0, 0, nullptr, RGB(90, 0, 90), 0);
         }},
        {"spline", HistSpline, [](KomaRecord *k) {
             HistAddSpline(0, 0, 4, 0, 1, RGB(0, 0, 0), 4, pen);
             DrawImageSpline(k->image, k->alpha, 4, pen, 4, 0, 1, RGB(0, 0, 0), 0, 1);
         }},
        {"fan", HistOugi, [](KomaRecord *k) {
             HistAddOugi(0, 0, 3, 0, 2, 0, 0, nullptr, RGB(5, 5, 5), RGB(250, 100, 0), 3, ougi);
             DrawImageOugi(k->image, k->alpha, 3, ougi, 3, 0, 2, 0, 0, nullptr, RGB(5, 5, 5), RGB(250, 100, 0));
         }},
        {"text", HistText, [](KomaRecord *k) {
             HistAddText(0, 0, 0, 18, 700, 0, 0, 0, "DejaVu Sans", RGB(0, 0, 200), RGB(255, 255, 255), 1, 2, 2, 120, 8,
                         "Undo");
             DrawImageText(k->image, k->alpha, 120, 8, "Undo", 1.0, 1.0, 0, 18, 700, 0, 0, "DejaVu Sans", 0,
                           RGB(0, 0, 200), RGB(255, 255, 255), 1, 2, 2);
         }},
        // the filter pens and the airbrush as the pen tools draw them: the record first,
        // then the engine; one stroke runs along the top-right corner of the frame
        {"blur pen", HistBlurPen, [](KomaRecord *k) {
             HistAddBlurPen(0, 0, 7, 0, 1, 4, pen);
             DrawImageBlurStroke(k->image, 4, pen, 7, 0, 1);
         }},
        {"sharpen pen at the corner", HistSharpPen, [](KomaRecord *k) {
             HistAddSharpPen(0, 0, 5, 2, 0, 3, corner);
             DrawImageSharpStroke(k->image, 3, corner, 5, 2, 0);
         }},
        {"airbrush", HistSpray, [](KomaRecord *k) {
             HistAddSpray(0, 0, 12, RGB(250, 0, 250), 4, pen);
             DrawImageSpray(k->image, k->alpha, 4, pen, 12, RGB(250, 0, 250));
         }},
        {"airbrush at the corner", HistSpray, [](KomaRecord *k) {
             HistAddSpray(0, 0, 9, RGB(0, 250, 250), 3, corner);
             DrawImageSpray(k->image, k->alpha, 3, corner, 9, RGB(0, 250, 250));
         }},
        {"transparency fill", HistAlphaFill, [](KomaRecord *k) {
             int x0, y0, x1, y1;
             Plane *copy = nullptr;
             AlphaFillFlood(k->image, &k->alpha, 5, 5, 60, 0, &x0, &y0, &x1, &y1, 1, &copy);
             ASSERT_NE(copy, nullptr);
             HistAddAlphaFill(0, 0, copy, 5, 5, 60, 0, x0, y0);
         }},
        {"transparency pen", HistAlphaPen, [](KomaRecord *k) {
             HistAddAlphaPen(0, 0, 6, 1, 30, 1, 4, pen);
             DrawPlanePolyline(&k->alpha, k->width, k->height, 4, pen, 6, 1, 30, 1);
         }},
        {"transparency line", HistAlphaLine, [](KomaRecord *k) {
             HistAddAlphaLine(0, 0, 0, 0, 299, 39, 3, 1, 10, 0);
             DrawPlaneSegment(&k->alpha, k->width, k->height, 0, 0, 299, 39, 3, 1, 10, 0);
         }},
        {"transparency fan", HistAlphaOugi, [](KomaRecord *k) {
             HistAddAlphaOugi(0, 0, 0, 1, 77, 2, 3, ougi);
             DrawPlaneOugi(&k->alpha, k->width, k->height, 3, ougi, 0, 1, 77, 2);
         }},
        {"transparency polygon", HistAlphaPolygon, [](KomaRecord *k) {
             HistAddAlphaPolygon(0, 0, 4, 0, 0, 0, 4, poly);
             DrawPlanePolygon(&k->alpha, k->width, k->height, 4, poly, 4, 0, 0, 0);
         }},
        {"transparency oval", HistAlphaCircle, [](KomaRecord *k) {
             HistAddAlphaCircle(0, 0, 5, 0, 128, 0, 20, 3, 90, 37);
             DrawPlaneOval(&k->alpha, k->width, k->height, 20, 3, 90, 37, 5, 0, 128, 0);
         }},
        {"transparency softening", HistAlphaBlur, [](KomaRecord *k) {
             HistAddAlphaBlur(0, 0, 9, 4, pen);
             DrawPlaneBlurStroke(&k->alpha, k->width, k->height, 4, pen, 9);
         }},
        {"canvas change", HistResize, [](KomaRecord *k) {
             TileImage *ni = nullptr;
             Plane *nm = nullptr;
             BYTE key[3] = {0, 0, 0};
             int resampled = 0;
             ASSERT_TRUE(FxResizeImage(&ni, &nm, k->image, k->alpha, 320, 50, k->width, k->height, 0, 0, 0, key,
                                       &resampled));
             HistAddResize(0, 0, k->image, k->alpha, 320, 50, 0, 0);  // takes the old ones
             k->image = ni, k->alpha = nm, k->width = 320, k->height = 50;
         }},
        {"stretch", HistResize, [](KomaRecord *k) {
             TileImage *ni = nullptr;
             Plane *nm = nullptr;
             BYTE key[3] = {0, 0, 0};
             int resampled = 0;
             ASSERT_TRUE(FxResizeImage(&ni, &nm, k->image, k->alpha, 150, 20, k->width, k->height, 1, 1, 0, key,
                                       &resampled));
             HistAddStretch(0, 0, k->image, k->alpha, 150, 20);
             k->image = ni, k->alpha = nm, k->width = 150, k->height = 20;
         }},
        {"replace", HistReplace, [](KomaRecord *k) {
             BMIF *p = Picture(120, 30, 77);
             TileImage *ni = TileImageFromDib(p);
             RasFree(p);
             Plane *nm = PlaneCreateFilled(120, 30, 99);
             TileImage *keepImage = HistCopyImageRect(ni, 0, 0, 120, 30);
             Plane *keepMask = HistCopyPlaneRect(nm, 0, 0, 120, 30);
             HistAddReplace(0, 0, k->image, k->alpha, keepImage, keepMask);
             k->image = ni, k->alpha = nm, k->width = 120, k->height = 30;
         }},
        {"group of a pen and a patch", HistGroupEnd, [](KomaRecord *k) {
             HistBeginGroup(0, 0);
             HistAddPen(0, 0, 2, 0, 0, RGB(255, 0, 0), 2, pen);
             DrawImagePolyline(k->image, k->alpha, 2, pen, 2, 0, 0, RGB(255, 0, 0));
             TileImage *before = HistCopyImageRect(k->image, 0, 0, 30, 30);
             Plane *beforeMask = HistCopyPlaneRect(k->alpha, 0, 0, 30, 30);
             BMIF *p = Picture(30, 30, 9);
             TileImage *t = TileImageFromDib(p);
             RasFree(p);
             TileImageBlit(k->image, 0, 0, 30, 30, t, 0, 0);
             TileImageFree(t);
             HistAddPatch(0, 0, before, beforeMask, 0, 0, 30, 30, 0);
             HistEndGroup(0, 0);
         }},
    };
}

// Every kind of record, one after another on the same frame: undo gives back the bytes
// before it, redo the bytes after; then the whole history undone gives the first picture
// and redone the last, while the other frame keeps its own.
TEST_F(Undo, EveryRecordUndoesAndRedoesToTheExactBytes)
{
    std::vector<Case> cases = Cases();
    State first = Take(K()), other = Take(K(1));
    std::vector<State> after;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        State before = Take(K());
        int count = K()->histCount;
        c.make(K());
        ASSERT_NE(K()->histCurrent, nullptr);
        ASSERT_EQ(K()->histCurrent->type, c.type);
        ASSERT_GT(K()->histCount, count);
        State changed = Take(K());
        ASSERT_NE(Diff(before, changed), "") << "the change changed nothing";
        ASSERT_TRUE(UndoStep());
        EXPECT_EQ(Diff(Take(K()), before), "") << "undo";
        ASSERT_TRUE(RedoStep());
        EXPECT_EQ(Diff(Take(K()), changed), "") << "redo";
        after.push_back(changed);
    }
    EXPECT_EQ(Diff(Take(K(1)), other), "");
    // all the way back, one step per case, then forward again
    for (size_t i = cases.size(); i-- > 0;) {
        ASSERT_TRUE(UndoStep()) << cases[i].name;
        EXPECT_EQ(Diff(Take(K()), i ? after[i - 1] : first), "") << "undo all at " << cases[i].name;
    }
    EXPECT_FALSE(UndoStep());
    EXPECT_FALSE(HistCanUndo(0, 0));
    for (size_t i = 0; i < cases.size(); i++) {
        ASSERT_TRUE(RedoStep()) << cases[i].name;
        EXPECT_EQ(Diff(Take(K()), after[i]), "") << "redo all at " << cases[i].name;
    }
    EXPECT_FALSE(RedoStep());
    EXPECT_EQ(Diff(Take(K(1)), other), "");
}

// What a step reports: the union of a group's patches, the whole flag for size and offset,
// nothing to redraw for the interlace flag.
TEST_F(Undo, StepsReportWhatTheViewsMustRedraw)
{
    HistBeginGroup(0, 0);
    for (int i = 0; i < 3; i++) {
        TileImage *before = HistCopyImageRect(K()->image, 10 + 50 * i, 5 + i, 20, 10);
        HistAddPatch(0, 0, before, nullptr, 10 + 50 * i, 5 + i, 20, 10, 0);
    }
    HistEndGroup(0, 0);
    UiRect r;
    int rectFlag, whole;
    ASSERT_TRUE(UndoStep(0, &r, &rectFlag, &whole));
    EXPECT_EQ(rectFlag, 1);
    EXPECT_EQ(whole, 0);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 5);
    EXPECT_EQ(r.w, 120);
    EXPECT_EQ(r.h, 12);
    EXPECT_EQ(K()->histCurrent, nullptr);  // the whole group in one step
    ASSERT_TRUE(RedoStep(0, &r, &rectFlag, &whole));
    EXPECT_EQ(r.w, 120);
    EXPECT_EQ(K()->histCurrent->type, HistGroupEnd);

    HistAddInterlace(0, 0, 1);
    K()->flags |= KOMA_INTERLACE;
    ASSERT_TRUE(UndoStep(0, &r, &rectFlag, &whole));
    EXPECT_EQ(rectFlag, 0);
    EXPECT_EQ(whole, 0);
    EXPECT_FALSE(K()->flags & KOMA_INTERLACE);

    // an offset that went negative: the canvas is refitted so that the smallest is 0
    HistAddOffset(0, 0, 0, 0, -20, 5);
    K()->x = -20, K()->y = 5;
    ASSERT_TRUE(UndoStep(0, &r, &rectFlag, &whole));
    EXPECT_EQ(whole, 1);
    ASSERT_TRUE(RedoStep(0, &r, &rectFlag, &whole));
    EXPECT_EQ(whole, 1);
    EXPECT_EQ(K()->x, 0);
    EXPECT_EQ(K(1)->x, 20);
    EXPECT_EQ(DocGet(0)->canvasWidth, W + 20);
}

// A lone end mark is a step of its own that changes nothing; redo with no current record
// starts at the oldest.
TEST_F(Undo, LoneMarksAndTheEndsOfTheChain)
{
    HistEndGroup(0, 0);  // no begin: pushed as it is
    HistAddInterlace(0, 0, 1);
    K()->flags |= KOMA_INTERLACE;
    ASSERT_TRUE(UndoStep());
    ASSERT_TRUE(UndoStep());  // the lone end mark opens a group that has no begin
    EXPECT_EQ(K()->histCurrent, nullptr);
    EXPECT_TRUE(HistCanRedo(0, 0));
    ASSERT_TRUE(RedoStep());
    EXPECT_EQ(K()->histCurrent, K()->histOldest);
    EXPECT_FALSE(K()->flags & KOMA_INTERLACE);
    ASSERT_TRUE(RedoStep());
    EXPECT_TRUE(K()->flags & KOMA_INTERLACE);
    EXPECT_FALSE(RedoStep());
}

/* ---------------------------------------------------------------------------
 * The faults of the records
 * ------------------------------------------------------------------------- */

// Saved, undone, a new change: the freed record's address can come back for the new
// record, and a comparison of addresses then says "not modified".
TEST_F(Undo, ANewChangeAfterUndoingPastTheSavedPositionIsModified)
{
    for (int i = 0; i < 20; i++) {
        SCOPED_TRACE(i);
        HistAddOffset(0, 0, 0, 0, i + 1, 0);
        HistMarkSaved(0);
        HistRecord *saved = K()->histCurrent;
        EXPECT_FALSE(HistIsModified(0));
        ASSERT_TRUE(UndoStep());
        EXPECT_TRUE(HistIsModified(0));
        HistAddOffset(0, 0, 0, 0, i + 2, 0);  // the saved record is freed by this push
        EXPECT_TRUE(HistIsModified(0));
        int reused = 0;
        for (int j = 0; j < 4; j++) {  // a record made now can get the freed one's address
            HistAddOffset(0, 0, 0, 0, i + 3 + j, 0);
            EXPECT_TRUE(HistIsModified(0)) << j;
            reused |= K()->histCurrent == saved;
        }
        if (i == 19)
            RecordProperty("address_reused", reused);
        HistFreeFrame(0, 0);
        K()->x = 0;
        HistMarkSaved(0);
    }
}

// A change of the key colour right after a save, or after an undo (a redo tail), must make
// a record of its own: folded into the saved record it would be invisible to the close
// check, folded into an undone record it would be lost.
TEST_F(Undo, AttributeChangesFoldOnlyIntoAnUnsavedNewestRecord)
{
    HistAddTransparent(0, 0, 1, RGB(1, 1, 1));
    K()->flags |= KOMA_TRANSPARENT, K()->keyColor = RGB(1, 1, 1);
    HistMarkSaved(0);
    HistAddTransparent(0, 0, 1, RGB(2, 2, 2));
    K()->keyColor = RGB(2, 2, 2);
    EXPECT_TRUE(HistIsModified(0));
    EXPECT_EQ(K()->histCount, 2);
    HistAddTransparent(0, 0, 1, RGB(3, 3, 3));  // this one folds into the unsaved newest
    K()->keyColor = RGB(3, 3, 3);
    EXPECT_EQ(K()->histCount, 2);
    ASSERT_TRUE(UndoStep());
    EXPECT_EQ(K()->keyColor, RGB(1, 1, 1));
    EXPECT_FALSE(HistIsModified(0));

    // a disposal record with a redo tail: a new change replaces the tail, it does not
    // rewrite the record under it
    HistAddDisposal(0, 0, 1, 0);
    HistRecord *first = K()->histCurrent;
    HistAddDisposal(0, 0, 2, 7);
    ASSERT_NE(K()->histCurrent, first);
    ASSERT_TRUE(UndoStep());
    ASSERT_EQ(K()->histCurrent, first);
    HistAddDisposal(0, 0, 3, 0);
    EXPECT_NE(K()->histCurrent, first);
    EXPECT_EQ(((HistDisposalRec *)first)->newMethod, 1);
    EXPECT_EQ(((HistDisposalRec *)K()->histCurrent)->newMethod, 3);
    EXPECT_FALSE(HistCanRedo(0, 0));
}

// A change whose record cannot be made still counts: here the old picture of an effect
// cannot be converted (there is none), and the change has happened.
TEST_F(Undo, AChangeWithoutItsRecordStillMarksTheDocumentModified)
{
    HistMarkSaved(0);
    DocGet(0)->flags &= ~DOC_MODIFIED;
    HistAddBlur(0, 0, 0, nullptr);
    EXPECT_EQ(K()->histCount, 0);
    EXPECT_TRUE(DocGet(0)->flags & DOC_MODIFIED);
    // a stroke wholly outside the frame changes nothing and is not recorded either way
    DocGet(0)->flags &= ~DOC_MODIFIED;
    POINT outside[2] = {{-500, -500}, {-400, -450}};
    HistAddPen(0, 0, 3, 0, 0, 0, 2, outside);
    EXPECT_EQ(K()->histCount, 0);
    EXPECT_FALSE(DocGet(0)->flags & DOC_MODIFIED);
}

// Coordinates above 32767 (a stroke dragged far outside) must not wrap, and the snapshot
// asks for no more than the frame: the record is made, and undo gives the frame back.
TEST_F(Undo, FarCoordinatesNeitherWrapNorAskForHugeSnapshots)
{
    State before = Take(K());
    POINT pts[2] = {{150, 20}, {40000, 70000}};
    HistAddPen(0, 0, 5, 0, 1, RGB(0, 0, 0), 2, pts);
    ASSERT_NE(K()->histCurrent, nullptr);
    HistPenRec *p = (HistPenRec *)K()->histCurrent;
    EXPECT_EQ(p->x, 146);
    EXPECT_EQ(p->y, 16);
    EXPECT_EQ(p->beforeImage->width, W - 146);
    EXPECT_EQ(p->beforeImage->height, H - 16);
    DrawImagePolyline(K()->image, K()->alpha, 2, pts, 5, 0, 1, RGB(0, 0, 0));
    State changed = Take(K());
    ASSERT_TRUE(UndoStep());
    EXPECT_EQ(Diff(Take(K()), before), "");
    ASSERT_TRUE(RedoStep());
    EXPECT_EQ(Diff(Take(K()), changed), "");

    HistAddLine(0, 0, 100, 10, 33000, -33000, 1, 0, 0, 0);
    ASSERT_EQ(K()->histCurrent->type, HistLine);
    HistLineRec *l = (HistLineRec *)K()->histCurrent;
    EXPECT_EQ(l->x1, 33000);
    EXPECT_EQ(l->y1, -33000);
    HistAddOffset(0, 0, 0, 0, 40000, 0);
    EXPECT_EQ(((HistOffsetRec *)K()->histCurrent)->newX, 40000);

    // a patch whose rectangle reaches outside the frame keeps the part inside
    HistFreeFrame(0, 0);
    K()->x = 0;
    before = Take(K());
    TileImage *b = HistCopyImageRect(K()->image, -100, 30, 500, 20);
    BMIF *pic = Picture(500, 20, 33);
    TileImage *t = TileImageFromDib(pic);
    RasFree(pic);
    TileImageBlit(K()->image, -100, 30, 500, 20, t, 0, 0);
    TileImageFree(t);
    HistAddPatch(0, 0, b, HistCopyPlaneRect(K()->alpha, -100, 30, 500, 20), -100, 30, 500, 20, 0);
    ASSERT_NE(K()->histCurrent, nullptr);
    HistPatchRec *patch = (HistPatchRec *)K()->histCurrent;
    EXPECT_EQ(patch->x, 0);
    EXPECT_EQ(patch->y, 30);
    EXPECT_EQ(patch->beforeImage->width, W);
    EXPECT_EQ(patch->beforeImage->height, H - 30);
    EXPECT_EQ(patch->afterImage->width, W);
    EXPECT_EQ(patch->beforeMask->height, H - 30);
    changed = Take(K());
    ASSERT_TRUE(UndoStep());
    EXPECT_EQ(Diff(Take(K()), before), "");
    ASSERT_TRUE(RedoStep());
    EXPECT_EQ(Diff(Take(K()), changed), "");
}

// The undo limit reached inside an open group: nothing is trimmed until the group closes,
// and then never the group that was just made.
TEST_F(Undo, TrimmingWaitsForAnOpenGroupToClose)
{
    HistSetUndoMax(5);
    HistAddInterlace(0, 0, 1);
    K()->flags |= KOMA_INTERLACE;
    HistBeginGroup(0, 0);
    for (int i = 0; i < 6; i++)
        HistAddOffset(0, 0, i, 0, i + 1, 0);
    EXPECT_EQ(K()->histCount, 8);
    EXPECT_EQ(K()->histOldest->type, HistInterlace);
    EXPECT_FALSE(K()->flags & KOMA_TRIMMED);
    HistEndGroup(0, 0);
    // the older record goes; the group, larger than the limit, stays whole
    EXPECT_EQ(K()->histOldest->type, HistGroupBegin);
    EXPECT_EQ(K()->histCount, 8);
    EXPECT_TRUE(K()->flags & KOMA_TRIMMED);
    ASSERT_TRUE(UndoStep());
    EXPECT_EQ(K()->histCurrent, nullptr);
    EXPECT_EQ(K()->x, 0);
}

// A restore that cannot be made leaves the position where it was, so the frame and its
// history keep agreeing and the step can be tried again.
TEST_F(Undo, AFailedRestoreDoesNotMoveThePosition)
{
    HistAddInterlace(0, 0, 1);
    K()->flags |= KOMA_INTERLACE;
    BMIF *old = TileImageToDib(K()->image);
    HistAddColorChange(0, 0, 0, 10, 10, 10, old);
    HistRecord *effect = K()->histCurrent;
    // the record's picture gone (as when it cannot be copied): undo cannot restore it
    HistColorChangeRec *c = (HistColorChangeRec *)effect;
    TileImage *kept = c->oldImage;
    c->oldImage = nullptr;
    EXPECT_FALSE(UndoStep());
    EXPECT_EQ(K()->histCurrent, effect);
    c->oldImage = kept;
    ASSERT_TRUE(UndoStep());
    EXPECT_EQ(K()->histCurrent->type, HistInterlace);
    // and redo likewise
    c->oldImage = nullptr;
    EXPECT_FALSE(RedoStep());
    EXPECT_EQ(K()->histCurrent->type, HistInterlace);
    c->oldImage = kept;
    EXPECT_TRUE(RedoStep());
    EXPECT_EQ(K()->histCurrent, effect);
}

} // namespace
