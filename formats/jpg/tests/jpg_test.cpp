// The JPG plug-in's entries, called directly, on files of the independent libjpeg tools;
// what SaveJPG writes is checked by check_jpg_saves.sh afterwards.
#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "fmtjpg.h"
#include "jpgcodec.h"
#include "jpgtestutil.h"
#include "testutil.h"
#include "zlvlog.h"

namespace {

std::string Fixture(const std::string &name) { return std::string(JPG_FIXTURES) + "/" + name; }

// A record as the load front end hands it over: cleared, with the mark set.
struct Loaded {
    RasFileData d{};
    int ok = 0;
    // presetRes fills both resolution fields before the load, which shows whether LoadJPG
    // overwrote them or left them alone.
    explicit Loaded(const std::string &path, int32_t presetRes = 0)
    {
        d.mark = RAS_LAYOUT_MARK;
        d.resX = d.resY = presetRes;
        ok = LoadJPG(path.c_str(), &d);
    }
    // Runs on every way out of a test, including an early return from a failed ASSERT, so the
    // tests need no cleanup of their own for a loaded record.
    ~Loaded() { RasFileFreeData(&d); }
};

// Texts placed in a record must come from RasMalloc, because RasFileFreeData releases them with
// the rest.
char *Dup(const char *s)
{
    char *t = (char *)RasMalloc((int)strlen(s) + 1);
    strcpy(t, s);
    return t;
}

TEST(JpgPlugin, IdentityEntries)
{
    char ver[16], ja[128], en[128], copy[256];
    LibVerJPG(ver);
    EXPECT_STREQ(ver, "2.17.00");
    LibTypeTextJPG(ja, en);
    EXPECT_STREQ(ja, "JPG (ｼﾞｪｲﾍﾟｸﾞ)");
    EXPECT_STREQ(en, "JPG (JPEG)");
    LibCopyrightJPG(copy);
    EXPECT_GT(strlen(copy), 0u);
    EXPECT_EQ(LibBitPerPixelJPG(), 0x800000u);
    // Ties the plain number returned by the plug-in to the named flags: interlace, the five text
    // fields and quality.
    EXPECT_EQ(LibTypeJPG(), (DWORD)(RAS_LIB_INTERLACE | RAS_LIB_FILEAUTHOR | RAS_LIB_FILETITLE |
                                    RAS_LIB_FILECOPYRIGHT | RAS_LIB_FILESOFTWARE |
                                    RAS_LIB_FILEDESCRIPTION | RAS_LIB_QUALITY));
}

TEST(JpgPlugin, CheckWantsMoreThanTheTwoStartBytes)
{
    // The three files cover the two halves of the check: the right bytes but too short, one byte
    // more, and long enough but with the start bytes at offset 2 instead of 0.
    std::string two = TestWorkPath("chk/two.jpg"), three = TestWorkPath("chk/three.jpg"),
                other = TestWorkPath("chk/other.jpg");
    ASSERT_TRUE(TestWriteFile(two, "\xFF\xD8", 2));
    ASSERT_TRUE(TestWriteFile(three, "\xFF\xD8\xFF", 3));
    ASSERT_TRUE(TestWriteFile(other, "BM\xFF\xD8", 4));
    EXPECT_EQ(ChkJPG(two.c_str()), 0);
    EXPECT_EQ(ChkJPG(three.c_str()), 1);
    EXPECT_EQ(ChkJPG(other.c_str()), 0);
    EXPECT_EQ(ChkJPG(Fixture("base.jpg").c_str()), 1);
    EXPECT_EQ(ChkJPG(TestWorkPath("chk/missing.jpg").c_str()), 0);
}

TEST(JpgPlugin, LoadsOneFrameLikeDjpegAndLogsTheLoad)
{
    ASSERT_EQ(zlvlogInit("jpgtest"), 1);
    zlvlogDelete();
    for (const char *name : {"full.jpg", "fullprog.jpg", "prog.jpg"}) {
        Loaded l(Fixture(name));
        ASSERT_TRUE(l.ok) << name;
        ASSERT_EQ(l.d.komaCount, 1);
        BMIF *img = l.d.koma[0].image;
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->biBitCount, 24);
        EXPECT_EQ(l.d.width, 67);
        EXPECT_EQ(l.d.height, 45);
        EXPECT_EQ(l.d.koma[0].x, 0);
        EXPECT_EQ(l.d.koma[0].y, 0);
        // The fixture's name tells what to expect: fullprog.jpg and prog.jpg contain "prog" and
        // must come back flagged, full.jpg must not.
        bool prog = strstr(name, "prog") != nullptr;
        EXPECT_EQ((l.d.koma[0].flags & RAS_KOMA_INTERLACE) != 0, prog) << name;
        std::string ref(name);
        RgbPicture want;
        // Cutting the four characters of ".jpg" leads from full.jpg to its reference picture
        // full.ref.pnm.
        ASSERT_TRUE(ReadPnm(Fixture(ref.substr(0, ref.size() - 4) + ".ref.pnm"), &want));
        RgbPicture got = FromBmif(img);
        // One step of difference per channel is allowed, so the two decoders need not round alike.
        EXPECT_LE(MaxChannelDiff(got, want), 1) << name;
    }
    char path[MAX_PATH];
    ASSERT_GT(zlvlogGetPath(path, sizeof path), 0);
    std::vector<unsigned char> log = TestReadFile(path);
    std::string text(log.begin(), log.end());
    // The search includes the whole path and the line end, so the line logged for fullprog.jpg
    // cannot pass for that of full.jpg or prog.jpg.
    EXPECT_NE(text.find("   start LoadJPG : " + Fixture("full.jpg") + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("   start LoadJPG : " + Fixture("prog.jpg") + "\r\n"), std::string::npos);
}

TEST(JpgPlugin, DensityBecomesResolution)
{
    // Each row holds the resolution expected after a load that started from 1234. d0 keeps the
    // preset, d72 gives 72 * 100, d28 gives 28 * 254 = 7112, and d300x150 has unequal axes so that
    // swapping them would show.
    struct {
        const char *file;
        int32_t resX, resY;
    } cases[] = {{"d0.jpg", 1234, 1234}, {"d72.jpg", 7200, 7200}, {"d28.jpg", 7112, 7112},
                 {"d300x150.jpg", 30000, 15000}};
    for (auto &c : cases) {
        Loaded l(Fixture(c.file), 1234);  // unit 0 leaves what the record held
        ASSERT_TRUE(l.ok) << c.file;
        EXPECT_EQ(l.d.resX, c.resX) << c.file;
        EXPECT_EQ(l.d.resY, c.resY) << c.file;
    }
}

TEST(JpgPlugin, CommentAndExifComeWithTheLoad)
{
    // A JPEG comment lands in the description alone; the author stays null, and without Exif data
    // there is no picture information either.
    Loaded c(Fixture("comment.jpg"));
    ASSERT_TRUE(c.ok);
    ASSERT_NE(c.d.description, nullptr);
    EXPECT_STREQ(c.d.description, "Hello from wrjpgcom");
    EXPECT_EQ(c.d.author, nullptr);
    EXPECT_EQ(c.d.info, nullptr);
    EXPECT_EQ(c.d.infoKind, 0);
    Loaded e(Fixture("exif.jpg"));
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.d.infoKind, JPG_INFO_EXIF);
    ASSERT_NE(e.d.info, nullptr);
    // The identifier starts at byte 4 of the information block. It holds zero bytes, so it is
    // compared with memcmp rather than as a string.
    EXPECT_EQ(memcmp((char *)e.d.info + 4, "Exif\0\0", 6), 0);
}

// A failed load leaves the record as it was given: no frame array, no texts, no
// picture information, so that the fallback retry starts clean.
TEST(JpgPlugin, FailedLoadsLeaveTheRecordAsGiven)
{
    // missing.jpg fails at the size check, before anything is allocated; the others are damaged in
    // different places, such as the header, a segment length or the end of the data.
    const char *bad[] = {"bad_hugesize.jpg", "bad_zeroheight.jpg", "bad_seglength.jpg",
                         "bad_components.jpg", "bad_trunc_half.jpg", "bad_trunc_head.jpg",
                         "bad_no_eoi.jpg", "bad_two_bytes.jpg", "bad_prog_trunc.jpg", "missing.jpg"};
    for (const char *f : bad) {
        RasFileData d{};
        d.mark = RAS_LAYOUT_MARK;
        d.flags = RAS_FILE_FIRSTONLY;
        // A bytewise copy taken before the call. Comparing it afterwards checks pointers by value,
        // so a text or information pointer left behind by the decoder would show, as would a
        // changed flag or size.
        RasFileData want = d;
        EXPECT_EQ(LoadJPG(Fixture(f).c_str(), &d), 0) << f;
        EXPECT_EQ(memcmp(&d, &want, sizeof d), 0) << f;
        RasFileFreeData(&d);
    }
}

TEST(JpgPlugin, BitFlippedFilesLoadOrFailCleanly)
{
    // Either result is accepted for flipped bits, but nothing in between: one complete frame on
    // success, no frame array and a count of 0 on failure.
    for (const char *f : {"flip0.jpg", "flip1.jpg", "flip2.jpg"}) {
        Loaded l(Fixture(f));
        if (l.ok) {
            EXPECT_EQ(l.d.komaCount, 1) << f;
        } else {
            EXPECT_EQ(l.d.koma, nullptr) << f;
            EXPECT_EQ(l.d.komaCount, 0) << f;
        }
    }
}

// A record with one 24-bit frame of the fixture picture.
void MakeRecord(RasFileData *d, bool texts)
{
    RgbPicture src;
    ASSERT_TRUE(ReadPnm(Fixture("src.ppm"), &src));
    // Callers may pass an uninitialised record, so everything is cleared first; fields not set
    // below, such as jpegQuality and the resolution, start at 0.
    memset(d, 0, sizeof *d);
    d->mark = RAS_LAYOUT_MARK;
    d->komaCount = 1;
    d->koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    memset(d->koma, 0, sizeof(RasFileKoma));
    d->koma[0].image = ToBmif(src);
    d->width = src.width;
    d->height = src.height;
    if (texts) {
        d->author = Dup("A. Writer");
        d->title = Dup("Plasma");
        d->copyright = Dup("(C) Nobody");
        d->software = Dup("Sketchery");
        d->description = Dup("Saved by the plug-in");
    }
}

struct SaveCase {
    // Used both as the saved file's name and as the test's name, so it may hold only letters,
    // digits and underscores.
    const char *name;
    DWORD mark;
    int quality;
    int32_t resX, resY;
    bool progressive;
    bool texts;
};

class JpgSave : public ::testing::TestWithParam<SaveCase> {};

// The file comes back through our own load as it was meant; the script test checks it
// with the independent tools (names carry what it expects).
TEST_P(JpgSave, WritesWhatTheRecordSays)
{
    const SaveCase &c = GetParam();
    RasFileData d;
    MakeRecord(&d, c.texts);
    d.mark = c.mark;
    d.jpegQuality = (WORD)c.quality;
    d.resX = c.resX;
    d.resY = c.resY;
    if (c.progressive)
        d.koma[0].flags |= RAS_KOMA_INTERLACE;
    std::string path = TestWorkPath(std::string("saved/") + c.name + ".jpg");
    ASSERT_NE(SaveJPG(path.c_str(), &d), 0);
    RasFileFreeData(&d);

    // The preset 555 comes back only when the saved file carries no density, which tells "left
    // alone" from "written as 0".
    Loaded l(path, 555);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ((l.d.koma[0].flags & RAS_KOMA_INTERLACE) != 0, c.progressive);
    // Follows SaveJPG's rounding: 7199 / 100 * 100 gives 7100. wantY also asks for c.resX, because
    // SaveJPG writes no density at all when resX is 0, whatever resY says.
    int32_t wantX = c.resX ? c.resX / 100 * 100 : 555, wantY = c.resX ? c.resY / 100 * 100 : 555;
    EXPECT_EQ(l.d.resX, wantX);
    EXPECT_EQ(l.d.resY, wantY);
    if (c.texts) {
        EXPECT_STREQ(l.d.author, "A. Writer");
        EXPECT_STREQ(l.d.title, "Plasma");
        EXPECT_STREQ(l.d.copyright, "(C) Nobody");
        EXPECT_STREQ(l.d.software, "Sketchery");
        EXPECT_STREQ(l.d.description, "Saved by the plug-in");
    } else {
        EXPECT_EQ(l.d.description, nullptr);
    }
}

// The last case has a mark below RAS_LAYOUT_MARK, so SaveJPG ignores its quality of 20 and uses
// 75, as the name says. The 71 dpi case covers a resolution that is not a multiple of 100.
INSTANTIATE_TEST_SUITE_P(
    Records, JpgSave,
    ::testing::Values(SaveCase{"q85_72dpi_texts", RAS_LAYOUT_MARK, 85, 7200, 7200, false, true},
                      SaveCase{"q85_72dpi_texts_prog", RAS_LAYOUT_MARK, 85, 7200, 7200, true, true},
                      SaveCase{"q60_71dpi", RAS_LAYOUT_MARK, 60, 7199, 7199, false, false},
                      SaveCase{"q90_nodensity", RAS_LAYOUT_MARK, 90, 0, 0, false, false},
                      SaveCase{"oldmark_q75", 0, 20, 30000, 15000, false, false}),
    [](const ::testing::TestParamInfo<SaveCase> &i) { return std::string(i.param.name); });

TEST(JpgPlugin, ProgressiveLoadSavesBackProgressiveWithItsExif)
{
    Loaded l(Fixture("exif.jpg"));
    ASSERT_TRUE(l.ok);
    l.d.koma[0].flags |= RAS_KOMA_INTERLACE;  // as a progressive load marks it
    // LoadJPG does not fill in jpegQuality, and with the current mark SaveJPG takes it as it
    // stands, so it has to be set before saving or it would be 0.
    l.d.jpegQuality = 85;
    std::string path = TestWorkPath("saved/q85_exif_prog.jpg");
    ASSERT_NE(SaveJPG(path.c_str(), &l.d), 0);
    Loaded again(path);
    ASSERT_TRUE(again.ok);
    EXPECT_NE(again.d.koma[0].flags & RAS_KOMA_INTERLACE, 0u);
    EXPECT_EQ(again.d.infoKind, JPG_INFO_EXIF);

    // The second half sets no flag by hand: the one the load derived from the file itself must
    // carry through the save.
    Loaded p(Fixture("prog.jpg"));
    ASSERT_TRUE(p.ok);
    p.d.jpegQuality = 85;
    std::string back = TestWorkPath("saved/q85_fromprog_prog.jpg");
    ASSERT_NE(SaveJPG(back.c_str(), &p.d), 0);
    Loaded q(back);
    ASSERT_TRUE(q.ok);
    EXPECT_NE(q.d.koma[0].flags & RAS_KOMA_INTERLACE, 0u);
}

TEST(JpgPlugin, SaveWritesFrameZeroOnly)
{
    RasFileData d;
    MakeRecord(&d, false);
    RasFileKoma *two = (RasFileKoma *)RasMalloc(2 * sizeof(RasFileKoma));
    memset(two, 0, 2 * sizeof(RasFileKoma));
    // Copies the frame with its image pointer, so the image now belongs to the new array. That is
    // why only the old array is freed below, and not the record with RasFileFreeData.
    two[0] = d.koma[0];
    two[1].image = RasCreateClearBMIFStruct(1, 24, 5, 5);
    memset(RasBmifBits(two[1].image), 0, (size_t)RasStride(5, 24) * 5);
    RasFree(d.koma);
    d.koma = two;
    d.komaCount = 2;
    d.jpegQuality = 80;
    std::string path = TestWorkPath("saved/q80_twoframes.jpg");
    ASSERT_NE(SaveJPG(path.c_str(), &d), 0);
    RasFileFreeData(&d);
    Loaded l(path);
    ASSERT_TRUE(l.ok);
    // The second frame is 5 x 5, so a size of 67 x 45 proves that frame 0 was the one written.
    EXPECT_EQ(l.d.width, 67);
    EXPECT_EQ(l.d.height, 45);
}

TEST(JpgPlugin, PaletteFramesAreWidenedTo24BitsBeforeSaving)
{
    RasFileData d{};
    d.mark = RAS_LAYOUT_MARK;
    d.jpegQuality = 95;
    d.komaCount = 1;
    d.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    memset(d.koma, 0, sizeof(RasFileKoma));
    // RGBQUAD lists blue first, so {0, 0, 255, 0} is red.
    RGBQUAD table[2] = {{0, 0, 255, 0}, {255, 255, 255, 0}};  // red, white
    BMIF *b = RasCreateSameParamBMIF(table, 2, 32, 16, 1);
    BYTE *bits = RasBmifBits(b);
    // At 1 bit per pixel a row of 32 pixels takes 4 bytes: bytes 0 and 1 are pixels 0 to 15 with
    // index 0, bytes 2 and 3 are pixels 16 to 31 with index 1.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 4; ++x)
            bits[y * 4 + x] = x < 2 ? 0x00 : 0xFF;  // left half red, right half white
    d.koma[0].image = b;
    d.width = 32;
    d.height = 16;
    std::string path = TestWorkPath("saved/q95_palette.jpg");
    ASSERT_NE(SaveJPG(path.c_str(), &d), 0);
    EXPECT_EQ(d.koma[0].image->biBitCount, 24);  // converted in place
    RasFileFreeData(&d);
    Loaded l(path);
    ASSERT_TRUE(l.ok);
    RgbPicture got = FromBmif(l.d.koma[0].image);
    // Samples row 8 at x 4 and x 28, well away from the colour edge at x 16, where lossy coding
    // blurs. The wide limits of 230 and 25 allow for that loss too.
    const unsigned char *red = &got.rgb[(8 * 32 + 4) * 3], *white = &got.rgb[(8 * 32 + 28) * 3];
    EXPECT_GT(red[0], 230);
    EXPECT_LT(red[1], 25);
    EXPECT_GT(white[1], 230);
}

TEST(JpgPlugin, SaveFailsWithoutFramesAndWritesNothing)
{
    RasFileData d{};
    d.mark = RAS_LAYOUT_MARK;
    std::string path = TestWorkPath("failed/none.jpg");
    // The folder is made first, so a missing file afterwards means SaveJPG wrote none, not that it
    // had nowhere to write.
    TestMakeDirs(TestWorkPath("failed"));
    EXPECT_EQ(SaveJPG(path.c_str(), &d), 0);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
