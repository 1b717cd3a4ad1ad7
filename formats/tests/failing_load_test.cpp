// Every failing load, for every plug-in: a missing file, an empty file, a file of another
// type and the fixture cut short at every eighth of its length. A load that fails returns 0,
// sets the last-error code and leaves the 104-byte record all zero; a cut-short file that a
// format still reads (plain bitmap rows, GIF frames completed) gives well-formed frames.
#include <gtest/gtest.h>

#include "fmttest.h"

namespace {

struct Row {
    const char *dll;        // plug-in file in the shipped folder
    const char *code;       // type code: the entry words are followed by it
    const char *fixture;    // a good file of the type, inside the fixture folder
    const char *otherType;  // a good file of another type
    bool cutMayLoad;        // the format reads what a cut-short file still holds
    bool codeFromCoreOnly;  // the plug-in sets no error code of its own: a failure leaves
                            // only what the raster core's file routines set, if anything
};

// Plug-ins add their rows here.
const Row kRows[] = {
    {"fmtBMP.DLL", "BMP", "bmp/ppm_24.bmp", "gif/im_single.gif", true, false},
    {"fmtBMP.DLL", "BMP", "bmp/im_rle8.bmp", "gif/im_anim.gif", false, false},
    {"fmtBMP.DLL", "BMP", "bmp/ppm_os2_8.bmp", "gif/im_single.gif", true, false},
    {"fmtGIF.DLL", "GIF", "gif/im_anim.gif", "bmp/ppm_8.bmp", true, false},
    {"fmtGIF.DLL", "GIF", "gif/gs_texts.gif", "bmp/im_rle8.bmp", true, false},
    {"fmtJPG.DLL", "JPG", "jpg/base.jpg", "bmp/ppm_24.bmp", false, true},
    {"fmtJPG.DLL", "JPG", "jpg/prog.jpg", "gif/im_single.gif", false, true},
    {"fmtJPG.DLL", "JPG", "jpg/exif.jpg", "avi/raw25.avi", false, true},
    {"fmtAVI.DLL", "AVI", "avi/raw25.avi", "jpg/base.jpg", false, true},
    {"fmtAVI.DLL", "AVI", "avi/msvc2997.avi", "avi/notavideo.wav", false, true},
    {"fmtAVI.DLL", "AVI", "avi/cvid25.avi", "bmp/ppm_24.bmp", false, true},
    {"fmtPSD.DLL", "PSD", "psd/rgba_rle.psd", "bmp/ppm_24.bmp", true, false},
    {"fmtXBM.DLL", "XBM", "xbm/pbm_x10.xbm", "gif/im_single.gif", true, false},
    {"fmtPCT.DLL", "PCT", "pct/hand_v2_comment.pct", "psd/rgb_rle.psd", true, false},
    {"fmtICO.DLL", "ICO", "ico/tool_multi.ico", "gif/im_single.gif", true, false},
    {"fmtTGA.DLL", "TGA", "tga/nb_cmap_rle.tga", "bmp/ppm_24.bmp", false, false},
    {"fmtTGA.DLL", "TGA", "tga/two_images.tga", "gif/im_single.gif", true, false},
    {"fmtRAS.DLL", "RAS", "ras/pbm_8map_rle.ras", "xbm/im_17.xbm", true, false},
    {"fmtCUR.DLL", "CUR", "cur/tool_two.cur", "ico/tool_multi.ico", true, false},
    {"fmtPCX.DLL", "PCX", "pcx/nb_8.pcx", "bmp/ppm_24.bmp", true, false},
    {"fmtPCX.DLL", "PCX", "pcx/nb_24.pcx", "gif/im_single.gif", true, false},
    {"fmtPCD.DLL", "PCD", "pcd/pack.pcd", "pct/im_rgb.pct", false, false},
    {"fmtXPM.DLL", "XPM", "xpm/pbm_many_16bit.xpm", "xbm/pbm_x11.xbm", true, false},
    {"fmtANI.DLL", "ANI", "ani/seq.ani", "cur/tool_two.cur", false, false},
    {"fmtPIX.DLL", "PIX", "pix/rgb.pix", "bmp/ppm_24.bmp", true, false},
    {"fmtPIX.DLL", "PIX", "pix/grey_runs.pix", "pcx/nb_8.pcx", true, false},
    {"fmtWMF.DLL", "WMF", "wmf/shapes.wmf", "bmp/ppm_24.bmp", true, false},
    {"fmtEXE.DLL", "EXE", "exe/pics.dll", "bmp/ppm_24.bmp", true, false},
    {"fmtLNK.DLL", "LNK", "lnk/to_bmp.lnk", "bmp/ppm_24.bmp", true, false},
    {"fmtMVSN.DLL", "MVSN", "mvsn/codings.mvsn", "bmp/ppm_24.bmp", false, false},
    {"fmtMVSN.DLL", "MVSN", "mvsn/old_207.mvsn", "gif/im_single.gif", true, false},
};

// The shortcut plug-in loads its target through the raster core's front end, which
// needs the process's plug-in registry: the fallback, BMP (the shortcut's target) and
// the shortcut plug-in itself; a thumbnail database is read through the raster core's
// thumbnail store, which finds the database plug-in in the registry.
class CoreRegistry : public ::testing::Environment {
    void SetUp() override
    {
        char list[64];
        ASSERT_EQ(PixHubCHC2(list, "none.bmp.lnk.mvsn."), 1);
        ASSERT_EQ(PixHubInitialize(1, list, nullptr), 1);
    }
    void TearDown() override { PixHubEpilogue(); }
};
::testing::Environment *const kCoreRegistry = ::testing::AddGlobalTestEnvironment(new CoreRegistry);

// A successful load must hand back frames a caller can use.
void ExpectWellFormed(const RasFileData &d, const std::string &what)
{
    ASSERT_GE(d.komaCount, 1) << what;
    ASSERT_NE(d.koma, nullptr) << what;
    for (int i = 0; i < d.komaCount; i++) {
        const BMIF *b = d.koma[i].image;
        ASSERT_NE(b, nullptr) << what << " frame " << i;
        EXPECT_EQ(b->biSize, 40u) << what;
        EXPECT_GT(b->biWidth, 0) << what;
        EXPECT_GT(b->biHeight, 0) << what;
        EXPECT_GE(RasVMsize((void *)b), RasGetBMIFSize(b)) << what << " frame " << i;
    }
}

class FailingLoad : public ::testing::TestWithParam<Row> {};

TEST_P(FailingLoad, ReturnsZeroAndLeavesRecordZero)
{
    const Row &row = GetParam();
    Plugin p(row.dll, row.code);
    ASSERT_NE(p.module, nullptr) << row.dll;
    PluginSession session(p);
    RasLoadProc load = p.Load();
    ASSERT_NE(load, nullptr);
    std::vector<unsigned char> good = TestReadFile(FixturePath(row.fixture));
    ASSERT_GT(good.size(), 16u) << "fixture missing: " << row.fixture;
    std::string dir = std::string(row.code) + "/";

    struct Variant {
        std::string name, path;
        bool mustFail;
    };
    std::vector<Variant> variants;
    variants.push_back({"missing", TestWorkPath(dir + "no such file." + row.code), true});
    std::string empty = TestWorkPath(dir + "empty");
    TestWriteFile(empty, "", 0);
    variants.push_back({"empty", empty, true});
    variants.push_back({"other type", FixturePath(row.otherType), true});
    for (int k = 1; k < 8; k++) {
        // (named with the type's extension: some types are known by name as well)
        std::string path = TestWorkPath(dir + "cut" + std::to_string(k) + "_" + std::to_string(&row - kRows) + "." +
                                        row.code);
        TestWriteFile(path, good.data(), good.size() * k / 8);
        variants.push_back({"cut at " + std::to_string(k) + "/8", path, !row.cutMayLoad});
    }
    for (const Variant &v : variants) {
        SCOPED_TRACE(std::string(row.fixture) + ": " + v.name);
        RasFileData d{};
        RasSetErrorAndWarningCode(0);
        int ok = load(v.path.c_str(), &d);
        if (ok) {
            EXPECT_FALSE(v.mustFail) << "loaded";
            ExpectWellFormed(d, v.name);
            RasFileFreeData(&d);
            continue;
        }
        EXPECT_EQ(ok, 0);
        EXPECT_TRUE(RecordIsZero(d));
        if (!row.codeFromCoreOnly) {
            EXPECT_NE(RasGetErrorAndWarningCode(), 0);
        }
    }
    // and the good file itself loads
    RasFileData d{};
    ASSERT_NE(load(FixturePath(row.fixture).c_str(), &d), 0);
    ExpectWellFormed(d, "whole file");
    RasFileFreeData(&d);
}

INSTANTIATE_TEST_SUITE_P(Plugins, FailingLoad, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             return std::string(info.param.code) + std::to_string(info.index);
                         });

}  // namespace
