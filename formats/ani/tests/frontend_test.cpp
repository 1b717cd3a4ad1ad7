// The ICO, CUR and ANI plug-ins as the raster core uses them: registered from the shipped
// folder, picked by extension or by content, and given frames of any depth to save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fmtmade.h"

namespace {

class IconFrontEnd : public PixHubSuite {};

TEST_F(IconFrontEnd, LoadsByExtensionAndContent)
{
    struct Case {
        const char *fixture, *name;
        int frames;
    } cases[] = {
        {"ico/tool_multi.ico", "a.ico", 3}, {"cur/tool_two.cur", "b.CUR", 2}, {"ani/seq.ani", "c.ani", 3},
        {"ico/tool_multi.ico", "icon.dat", 3}, {"cur/tool_two.cur", "cursor.dat", 2},
        {"ani/icons.ani", "anim.dat", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = CopyTo(FixturePath(c.fixture), c.name);
        RasFileData d{};
        ASSERT_EQ(RasFileLoadData(path.c_str(), nullptr, 0, &d), 1);
        EXPECT_EQ(d.komaCount, c.frames);
        RasFileFreeData(&d);
    }
}

// A 24-bit frame reaches the writers at a depth they take; what they wrote loads back.
TEST_F(IconFrontEnd, SavesDeepFrames)
{
    const char *names[] = {"deep.ico", "deep.cur", "deep.ani"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        RasFileData d{};
        d.mark = RAS_LAYOUT_MARK;
        d.komaCount = 2;
        d.koma = (RasFileKoma *)RasMalloc(2 * sizeof(RasFileKoma));
        memset(d.koma, 0, 2 * sizeof(RasFileKoma));
        for (int f = 0; f < 2; f++) {
            BMIF *b = RasCreateClearBMIFStruct(1, 24, 32, 32);
            uint8_t *rows = RasBmifBits(b);
            for (int i = 0; i < 32 * 32 * 3; i++)
                rows[i] = (uint8_t)((i / 3 % 7) * 30 + f * 20 + (i % 3) * 5);
            d.koma[f].image = b;
            d.koma[f].delay = 600 * (f + 1);
        }
        RgbImage want = FrameToRgb(d.koma[1].image);
        std::string path = TestWorkPath("fe/" + std::string(name));
        ASSERT_EQ(RasFileSaveData(path.c_str(), 0, &d), 1);
        RasFileFreeData(&d);
        RasFileData back{};
        ASSERT_EQ(RasFileLoadData(path.c_str(), nullptr, 0, &back), 1);
        ASSERT_EQ(back.komaCount, 2);
        EXPECT_EQ(CountDiff(FrameToRgb(back.koma[1].image), want), 0);
        RasFileFreeData(&back);
    }
}

}  // namespace
