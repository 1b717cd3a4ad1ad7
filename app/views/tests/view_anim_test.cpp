// Frame composites against ImageMagick's -coalesce of an animated GIF that ImageMagick
// made (offsets, transparency, disposal 1, 2 and 3), the before-view of a view, and the
// animation preview playing the frames with their delays.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "testutil.h"
#include "ui_testutil.h"
#include "view_internal.h"
#include "view_test_util.h"

namespace {

// The raster core with the plug-ins the fixtures need: the fallback, BMP and GIF.
::testing::Environment *const kCoreRegistry = ::testing::AddGlobalTestEnvironment(new CoreRegistry("none.bmp.gif."));

class ViewAnimTest : public ShellTest {
protected:
    void SetUp() override
    {
        StartShell();
        AppIni.flags &= ~INIF_EditViewOnGrid;
        AppIni.editViewColor = 0x408080; // R 0x80, G 0x80, B 0x40
        AppIni.flags |= INIF_viewWithBefore;
        AppIni.flags &= ~INIF_viewForceBefore;
        PenPointsInit();
    }
    void TearDown() override
    {
        DocCloseAll(AppMainWindow());
        ShellTest::TearDown();
        PenPointsFree();
    }
};

TEST_F(ViewAnimTest, CompositesEqualImageMagickCoalesce)
{
    // (made by make_view_fixtures.sh before the test runs)
    std::string gif = TestWorkPath("fixtures/anim.gif");
    ASSERT_TRUE(DocAddSlot());
    int doc = DocCount() - 1;
    ASSERT_TRUE(DocLoadWhole(nullptr, doc, gif.c_str()));
    DocRecord *d = DocGet(doc);
    ASSERT_EQ(d->frameCount, 4);
    ASSERT_EQ(d->canvasWidth, 40);
    ASSERT_EQ(d->canvasHeight, 30);
    for (int n = 0; n < 4; n++) {
        char name[64];
        snprintf(name, sizeof name, "fixtures/coal_%d.ppm", n);
        Rgb want;
        ASSERT_TRUE(ReadPpm(TestWorkPath(name), &want)) << name;
        ASSERT_TRUE(ViewBuildComposite(doc, n, 40, 30, ViewEditColor(), 1));
        const TileImage *c = DocGetFrame(doc, n)->compShown;
        int bad = 0;
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++) {
                const BYTE *p = TileImagePixelPtr(c, x, y);
                if (RGB(p[2], p[1], p[0]) != want.At(x, y) && bad++ < 3)
                    ADD_FAILURE() << "frame " << n << " pixel " << x << ", " << y;
            }
        EXPECT_EQ(bad, 0) << "frame " << n;
    }
    // a view of frame 3 shows the canvas; a change in frame 1 reaches the later composites
    HWND w = ViewCreate(AppViewArea(), doc, 3);
    ASSERT_NE(w, nullptr);
    PumpFor(200);
    ViewRecord *v = ViewFromWindow(w);
    int sw, sh;
    ViewShownSize(doc, 3, &sw, &sh);
    EXPECT_EQ(sw, 40);
    ViewRecord probe = *v;
    probe.frame = 1;
    KomaRecord *f1 = DocGetFrame(doc, 1);
    TileImageFill(f1->image, RGB(0, 0, 0), 0, 0, 2, 2);
    ViewUpdateChangedRect(&probe, 0, 0, 1, 1);
    const BYTE *p = TileImagePixelPtr(DocGetFrame(doc, 1)->compShown, f1->x, f1->y);
    EXPECT_EQ(RGB(p[2], p[1], p[0]), RGB(0, 0, 0));
    SaveScreenShot(ClientOnScreen(AppMainWindow()), "view_before_english");
}

class ViewAnimLanguageTest : public ViewAnimTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        ShellOptions o;
        o.japanese = GetParam();
        StartShell(o);
        AppIni.flags &= ~INIF_EditViewOnGrid;
        PenPointsInit();
    }
};

TEST_P(ViewAnimLanguageTest, PreviewPlaysFramesWithTheirDelays)
{
    // three solid frames shown 300 ms, 600 ms and 300 ms, not looping
    int doc = MakeDocWithDelays({Solid(60, 40, RGB(255, 0, 0)), Solid(60, 40, RGB(0, 255, 0)),
                                 Solid(60, 40, RGB(0, 0, 255))},
                                {1800, 3600, 1800});
    HWND w = ViewCreate(AppViewArea(), doc, 0);
    ASSERT_NE(w, nullptr);
    PumpFor(100);
    PreviewWatch watch;
    watch.shotName = GetParam() ? "preview_japanese" : "preview_english";
    watch.Start(AppIsJapanese() ? nullptr : "Viewing Image", 2000, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)});
    AnimRunPreview(AppMainWindow());
    ASSERT_TRUE(watch.sawDialog);
    // colour changes in order, at the frames' delays
    ASSERT_GE(watch.changes.size(), 3u);
    EXPECT_EQ(watch.changes[0].colour, RGB(255, 0, 0));
    EXPECT_EQ(watch.changes[1].colour, RGB(0, 255, 0));
    EXPECT_EQ(watch.changes[2].colour, RGB(0, 0, 255));
    int first = (int)(watch.changes[1].time - watch.changes[0].time);
    int second = (int)(watch.changes[2].time - watch.changes[1].time);
    EXPECT_NEAR(first, 300, 120);
    EXPECT_NEAR(second, 600, 120);
    SaveScreenShot(ClientOnScreen(AppMainWindow()), GetParam() ? "view_japanese" : "view_english");
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ViewAnimLanguageTest, ::testing::Values(0, 1));

} // namespace
