// The JPG and AVI plug-ins as the raster core uses them: registered from the shipped
// folder (LibInit included), reached by extension and alias, read whole and frame by
// frame, written through the save front end's depth negotiation.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "fmtmade.h"

namespace {

// Exercises the raster core's generic load, save and multi-frame calls, leaving the core to pick
// the plug-in from the file name. Loading tests work on fixtures copied under a chosen name.
// Saving tests build a record by hand, write it, free it and read the file back into a fresh
// record. Frames and records obtained here are released by the test.
class FrontEnd : public PixHubSuite {};

TEST_F(FrontEnd, JpegLoadsAlikeUnderItsThreeExtensions)
{
    std::vector<unsigned char> first;
    for (const char *name : {"a.jpg", "a.jpeg", "a.jpe", "A.JPEG"}) {
        std::string path = CopyTo(FixturePath("jpg/exif.jpg"), name);
        RasFileData d{};
        ASSERT_EQ(RasFileLoadData(path.c_str(), nullptr, 0, &d), 1) << name;
        ASSERT_EQ(d.komaCount, 1);
        EXPECT_EQ(d.infoKind, 1) << name;
        const BMIF *b = d.koma[0].image;
        std::vector<unsigned char> bytes((const unsigned char *)b, (const unsigned char *)b + RasGetBMIFSize(b));
        // The first name supplies the reference bytes and the later ones must match them, header
        // included.
        if (first.empty())
            first = bytes;
        EXPECT_EQ(bytes, first) << name;
        RasFileFreeData(&d);
    }
}

TEST_F(FrontEnd, PaletteRecordSavesAsJpegThroughTheDepthNegotiation)
{
    RasFileData d{};
    d.mark = RAS_LAYOUT_MARK;
    d.jpegQuality = 90;
    d.komaCount = 1;
    // The array comes from RasMalloc because RasFileFreeData releases it together with the record.
    d.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    memset(d.koma, 0, sizeof(RasFileKoma));
    RGBQUAD table[16] = {};
    for (int i = 0; i < 16; ++i)
        table[i] = {(BYTE)(i * 16), (BYTE)(255 - i * 16), 128, 0};
    d.koma[0].image = RasCreateSameParamBMIF(table, 16, 40, 30, 4);
    // Each byte 0x5A holds the 4-bit indices 5 and 10, so the picture alternates between two table
    // colours.
    memset(RasBmifBits(d.koma[0].image), 0x5A, (size_t)RasStride(40, 4) * 30);
    d.width = 40;
    d.height = 30;
    std::string path = TestWorkPath("fe/palette.jpg");
    ASSERT_NE(RasFileSaveData(path.c_str(), 0, &d), 0);
    RasFileFreeData(&d);
    RasFileData back{};
    ASSERT_EQ(RasFileLoadData(path.c_str(), nullptr, 0, &back), 1);
    EXPECT_EQ(back.width, 40);
    // The source has 4 bits per pixel, so reading back 24 shows that the depth was converted on
    // the way to JPEG.
    EXPECT_EQ(back.koma[0].image->biBitCount, 24);
    RasFileFreeData(&back);
}

TEST_F(FrontEnd, AviReadsWholeAndFrameByFrameAlike)
{
    std::string path = CopyTo(FixturePath("avi/raw2997.avi"), "v.avi");
    RasFileData d{};
    ASSERT_EQ(RasFileLoadData(path.c_str(), nullptr, 0, &d), 1);
    ASSERT_EQ(d.komaCount, 12);
    const int delays[5] = {200, 200, 200, 200, 201};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(d.koma[i].delay, delays[i]);
    RasFileMultiData m{};
    ASSERT_NE(RasFileMultiOpen(path.c_str(), nullptr, &m), 0);
    for (int i = 0; i < 12; ++i) {
        BMIF *b = RasFileMultiGetFrame(&m, i);
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(memcmp(b, d.koma[i].image, RasGetBMIFSize(b)), 0) << i;
        RasFree(b);
    }
    RasFileMultiClose(&m);
    RasFileFreeData(&d);
}

TEST_F(FrontEnd, AnimationSavesAsAviAndReadsBack)
{
    RasFileData d{};
    d.mark = RAS_LAYOUT_MARK;
    d.komaCount = 3;
    d.koma = (RasFileKoma *)RasMalloc(3 * sizeof(RasFileKoma));
    memset(d.koma, 0, 3 * sizeof(RasFileKoma));
    for (int i = 0; i < 3; ++i) {
        d.koma[i].image = RasCreateClearBMIFStruct(1, 24, 20, 12);
        // The fills 40, 80 and 120 keep the frames different. Identical neighbours would collapse
        // into one when read back, and the count of 3 would fail.
        memset(RasBmifBits(d.koma[i].image), 40 * (i + 1), (size_t)RasStride(20, 24) * 12);
        // Delays are in 1/6000 s, so 1200 is a fifth of a second.
        d.koma[i].delay = 1200;
    }
    d.width = 20;
    d.height = 12;
    std::string path = TestWorkPath("fe/anim.avi");
    ASSERT_NE(RasFileSaveData(path.c_str(), 0, &d), 0);
    RasFileFreeData(&d);
    RasFileData back{};
    ASSERT_EQ(RasFileLoadData(path.c_str(), nullptr, 0, &back), 1);
    EXPECT_EQ(back.komaCount, 3);
    EXPECT_EQ(back.koma[1].delay, 1200);
    RasFileFreeData(&back);
}

}  // namespace
