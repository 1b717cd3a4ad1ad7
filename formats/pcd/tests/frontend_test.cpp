// The PSD, PICT and Photo CD plug-ins as the raster core uses them: registered from the
// shipped folder, picked by extension or (PICT, asked last) by content, read whole or,
// for thumbnails, as the first frame only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fmtmade.h"

namespace {

class LoadOnlyFrontEnd : public PixHubSuite {};

TEST_F(LoadOnlyFrontEnd, WholeLoadsByExtensionAndContent)
{
    struct Case {
        const char *fixture, *name;
        int width, height, bits;
        const char *description;
    } cases[] = {
        {"psd/rgb_rle.psd", "a.psd", 37, 23, 24, nullptr},
        {"psd/indexed.psd", "b.PSD", 37, 23, 8, nullptr},
        {"pct/hand_v2_comment.pct", "c.pct", 20, 6, 8, "odd comment!!"},
        {"pct/im_rgb.pct", "d.pct", 37, 23, 32, nullptr},
        // no extension of its own: found by the PICT check, which is asked last
        {"pct/hand_v2_comment.pct", "pict.dat", 20, 6, 8, "odd comment!!"},
        {"pcd/pack.pcd", "e.pcd", 1536, 1024, 24, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = CopyTo(FixturePath(c.fixture), c.name);
        RasFileData d{};
        ASSERT_EQ(RasFileLoadData(path.c_str(), nullptr, 0, &d), 1);
        ASSERT_EQ(d.komaCount, 1);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.koma[0].image->biBitCount, c.bits);
        if (c.description) {
            ASSERT_NE(d.description, nullptr);
            EXPECT_STREQ(d.description, c.description);
        }
        RasFileFreeData(&d);
    }
}

TEST_F(LoadOnlyFrontEnd, PhotoCdThumbnailIsTheBasePicture)
{
    std::string path = CopyTo(FixturePath("pcd/pack.pcd"), "thumb.pcd");
    int32_t type = -1, more = -1, interlaced = -1;
    BMIF *b = RasFileLoadFirstData(path.c_str(), nullptr, &type, &more, &interlaced);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->biWidth, 768);
    EXPECT_EQ(b->biHeight, 512);
    EXPECT_EQ(more, 0);
    EXPECT_EQ(CountDiff(FrameToRgb(b), ReadPpm(FixturePath("pcd/base.ppm"))), 0);
    RasFree(b);
}

}  // namespace
