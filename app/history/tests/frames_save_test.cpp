// Compact and CellSize on documents opened from GIF files, saved again as GIF: the files
// written are checked afterwards by ImageMagick and gifsicle (check_frames.sh).
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "shell.h"
#include "testutil.h"
#include "../hist.h"
#include "../koma.h"

namespace {

// Loads a five-frame GIF, runs KomaCompactFrames on it and saves it under another name, then
// checks the frame sizes still held in document 0. Run does the shared work, while each test picks
// the source, the mode (1 compacts, 0 gives whole frames) and the expected geometry. Results stay
// in out/ for the outside check.
std::string In(const char *name) { return TestWorkPath(std::string("in/") + name); }
std::string Out(const char *name) { return TestWorkPath(std::string("out/") + name); }

class FramesSave : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PixHubInitialize(1, nullptr, nullptr); }
    static void TearDownTestSuite() { PixHubEpilogue(); }
    void SetUp() override
    {
        ASSERT_GT(RasFileTypeCnt(), 0) << "raster core";
        memset(&AppIni, 0, sizeof AppIni);
        AppSetSettingsHooks(nullptr);
        // Defaults go in before the flags are masked; in the other order they could switch the
        // masked options on again.
        IniSetDefaults(24);
        /* the save writes the frames as the command left them */
        AppIni.flags &= ~(INIF_useCompactData | INIF_NeedBackupFile | INIF_decompactSameBack);
        HistBrushCacheInit();
        HistSetUndoMax(50);
        DocTableInit();
        TestMakeDirs(TestWorkPath("out"));
    }
    void TearDown() override
    {
        DocTableFree();
        HistBrushCacheFree();
    }
    void Run(const char *source, int compact, const char *target)
    {
        // The table is set up afresh for each test, so the added slot is document 0.
        ASSERT_TRUE(DocAddSlot());
        ASSERT_TRUE(DocLoadWhole(nullptr, 0, In(source).c_str())) << source;
        int frames = DocGet(0)->frameCount;
        ASSERT_EQ(frames, 5);
        ASSERT_EQ(KomaCompactFrames(compact), 1);
        ASSERT_EQ(DocGet(0)->frameCount, frames);
        DocSetName(0, Out(target).c_str());
        // Removes an earlier run's output, so a save that writes nothing can't leave an old file
        // to be checked.
        DeleteFileA(Out(target).c_str());
        ASSERT_TRUE(DocSave(nullptr, OptFileDlgRecord())) << RasGetErrorAndWarningCode();
    }
};

TEST_F(FramesSave, CompactedAnimationPlaysTheSame)
{
    Run("anim.gif", 1, "compact.gif");
    DocRecord *d = DocGet(0);
    int cropped = 0;
    // Frame 0 is left out; each later frame narrower than the canvas adds 1, and one is enough.
    for (int f = 1; f < d->frameCount; f++)
        cropped += d->frames[f].width < d->canvasWidth;
    EXPECT_GT(cropped, 0);
}

TEST_F(FramesSave, CellSizeGivesWholeFrames)
{
    Run("packed.gif", 0, "cellsize.gif");
    DocRecord *d = DocGet(0);
    for (int f = 0; f < d->frameCount; f++) {
        EXPECT_EQ(d->frames[f].x, 0) << f;
        EXPECT_EQ(d->frames[f].width, 48) << f;
        EXPECT_EQ(d->frames[f].height, 36) << f;
    }
}

} // namespace
