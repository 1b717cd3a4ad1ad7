/*
 * Calls the Photo CD plug-in's entries directly, without the front end, and compares the decoded
 * pictures with PPM references. Most tests go through a holder that loads a fixture when built and
 * frees the record at the end of its scope, so pixels must be read while it lives. Failure tests
 * zero the shared error code first, then read it straight after the load.
 */
#include <gtest/gtest.h>

#include "fmttest.h"

namespace {

const Plugin &Pcd()
{
    // Built on the first call, then shared by every test in the program.
    static Plugin p("fmtPCD.DLL", "PCD");
    return p;
}

struct Loaded {
    RasFileData d{};
    int ok = 0;
    Loaded(const std::string &path, DWORD flags)
    {
        // Set before the call, since LoadPCD picks the plane size from the flags.
        d.flags = flags;
        ok = Pcd().Load()(path.c_str(), &d);
    }
    // Runs after a failed load too, which is why d starts zeroed.
    ~Loaded() { RasFileFreeData(&d); }
    BMIF *image() const { return d.koma ? d.koma[0].image : nullptr; }
};

TEST(PcdLoad, FourBaseAndBase)
{
    struct Case {
        DWORD flags;
        const char *want;
        int width, height;
    } cases[] = {{0, "pcd/pack.ppm", 1536, 1024}, {RAS_FILE_FIRSTONLY, "pcd/base.ppm", 768, 512}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        RgbImage want = ReadPpm(FixturePath(c.want));
        ASSERT_EQ(want.width, c.width);
        Loaded l(FixturePath("pcd/pack.pcd"), c.flags);
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.d.komaCount, 1);
        EXPECT_GE(RasVMsize(l.d.koma), 5 * (int)sizeof(RasFileKoma));
        EXPECT_EQ(l.d.koma[1].image, nullptr);
        // The record keeps the full canvas size even when the frame itself is only 768 x 512.
        EXPECT_EQ(l.d.width, 1536);
        EXPECT_EQ(l.d.height, 1024);
        BMIF *img = l.image();
        EXPECT_EQ(img->biBitCount, 24);
        EXPECT_EQ(img->biWidth, c.width);
        EXPECT_EQ(img->biHeight, c.height);
        EXPECT_EQ(CountDiff(FrameToRgb(img), want), 0);
    }
}

// Neutral and extreme samples through the colour conversion.
TEST(PcdLoad, ColourConversionEdges)
{
    Loaded l(FixturePath("pcd/edges.pcd"), RAS_FILE_FIRSTONLY);
    ASSERT_EQ(l.ok, 1);
    RgbImage got = FrameToRgb(l.image());
    struct Row {
        int y;
        // Zero samples give green, not black: red and blue fall below 0 and clamp, while green is
        // 797250 / 4096 = 194.
        uint8_t r, g, b;
    } rows[] = {{0, 0, 194, 0}, {171, 0, 194, 0}, {172, 174, 174, 174}, {343, 174, 174, 174}, {344, 255, 255, 255},
                {511, 255, 255, 255}};
    for (const Row &r : rows)
        for (int x : {0, 1, 400, 767}) {
            const uint8_t *p = got.At(x, r.y);
            EXPECT_TRUE(p[0] == r.r && p[1] == r.g && p[2] == r.b)
                << x << "," << r.y << ": " << (int)p[0] << " " << (int)p[1] << " " << (int)p[2];
        }
}

// A pack without its 4Base section still gives its Base picture to a thumbnail load.
TEST(PcdLoad, BaseOnlyPack)
{
    Loaded base(FixturePath("pcd/im.pcd"), RAS_FILE_FIRSTONLY);
    EXPECT_EQ(base.ok, 1);
    RasSetErrorAndWarningCode(0);
    Loaded full(FixturePath("pcd/im.pcd"), 0);
    EXPECT_EQ(full.ok, 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrReadFailed);
}

TEST(PcdLoad, DamagedResidualsFail)
{
    // These must fail before the data runs out, because ApplyResiduals treats a stream that simply
    // ends as a success.
    for (const char *name : {"pcd/badplane.pcd", "pcd/badtable.pcd", "pcd/badcode.pcd"}) {
        SCOPED_TRACE(name);
        RasSetErrorAndWarningCode(0);
        RasFileData d{};
        EXPECT_EQ(Pcd().Load()(FixturePath(name).c_str(), &d), 0);
        // LoadPCD fills the record only once the picture is made, so a failure leaves it
        // untouched.
        EXPECT_TRUE(RecordIsZero(d));
        EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrReadFailed);
        // (the Base picture is still there for a thumbnail)
        Loaded base(FixturePath(name), RAS_FILE_FIRSTONLY);
        EXPECT_EQ(base.ok, 1);
    }
}

TEST(PcdChk, SignatureAnyCase)
{
    // The smallest size ChkPCD accepts: one sector and 16 bytes.
    std::vector<uint8_t> f(2048 + 16, 0);
    memcpy(&f[2048], "pcd_Ipi", 7);
    std::string path = TestWorkPath("made/lower.pcd");
    ASSERT_TRUE(TestWriteFile(path, f.data(), f.size()));
    EXPECT_EQ(Pcd().Chk()(path.c_str()), 1);
    // Replaces the underscore; only letters are folded, so other characters must match exactly.
    f[2048 + 3] = '-';
    ASSERT_TRUE(TestWriteFile(path, f.data(), f.size()));
    EXPECT_EQ(Pcd().Chk()(path.c_str()), 0);
    EXPECT_EQ(Pcd().Chk()(FixturePath("pcd/base.ppm").c_str()), 0);
    EXPECT_EQ(Pcd().Chk()(FixturePath("pcd/pack.pcd").c_str()), 1);
}

TEST(PcdEntries, Identity)
{
    // The entries copy with strcpy and get no size, so each buffer must hold the whole text.
    char ver[16] = {}, copy[256] = {}, ja[128] = {}, en[128] = {};
    ((RasLibVerProc)Pcd().Entry("LibVer"))(ver);
    ((RasLibCopyrightProc)Pcd().Entry("LibCopyright"))(copy);
    ((RasLibTypeTextProc)Pcd().Entry("LibTypeText"))(ja, en);
    EXPECT_STREQ(ver, "1.00.00");
    EXPECT_STREQ(en, "PhotoCD (Kodak PhotoCD)");
    EXPECT_GT(strlen(ja), 0u);
    EXPECT_GT(strlen(copy), 0u);
    EXPECT_EQ(((RasLibBitPerPixelProc)Pcd().Entry("LibBitPerPixel"))(), 0x800000u);
    EXPECT_EQ(((RasLibTypeProc)Pcd().Entry("LibType"))(), 0u);
    EXPECT_EQ(Pcd().Save(), nullptr);
}

}  // namespace
