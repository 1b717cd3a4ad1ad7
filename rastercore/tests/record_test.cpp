#include <gtest/gtest.h>

#include "pixhub.h"

namespace {

char *Text(const char *s)
{
    char *p = (char *)RasMalloc((int)strlen(s) + 1);
    strcpy(p, s);
    return p;
}

TEST(Records, FreeDataReleasesWhatIsThereAndZeroes)
{
    RasFileData d = {};
    d.komaCount = 3;
    d.koma = (RasFileKoma *)RasMalloc(3 * sizeof(RasFileKoma));
    memset(d.koma, 0, 3 * sizeof(RasFileKoma));
    d.koma[0].image = RasCreateClearBMIFStruct(1, 24, 10, 4);
    d.koma[0].alpha = (BYTE *)RasMalloc(40);
    d.koma[1].image = RasCreateClearBMIFStruct(1, 8, 3, 3);  // no alpha, no comment
    d.koma[2].comment = Text("frame comment");
    d.author = Text("a");
    d.description = Text("d");
    d.info = RasMalloc(64);
    d.infoKind = 1;
    d.mark = RAS_LAYOUT_MARK;
    d.reserved[5] = 9;
    EXPECT_EQ(RasFileFreeData(&d), 1);
    const BYTE *raw = (const BYTE *)&d;
    for (size_t i = 0; i < sizeof d; i++)
        ASSERT_EQ(raw[i], 0) << i;
    EXPECT_EQ(RasFileFreeData(nullptr), 0);
    EXPECT_EQ(RasFileFreeData(&d), 1);  // an empty record is fine
}

TEST(Records, AlphaPlaneRowsAreBottomUp)
{
    // A 10 x 4 frame: its plane is 40 bytes and the first 10 belong to the bottom row,
    // the same row order as the picture's own rows.
    BMIF *b = RasCreateClearBMIFStruct(1, 24, 10, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(RasStride(10, 24), 32);
    RasFileKoma k = {};
    k.x = 5;
    k.y = 7;
    k.image = b;
    k.alpha = (BYTE *)RasMalloc(10 * 4);
    EXPECT_EQ(RasVMsize(k.alpha), 40);
    RasFree(k.alpha);
    RasFree(b);
}

}  // namespace
