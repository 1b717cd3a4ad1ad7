// Without windows: the Exif data of JPEG files written by exiftool, hostile Exif and
// maker-note blocks, the comment lines, text comparison, and the arithmetic of the option
// and position dialogs.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <utility>
#include <vector>
#include "shell.h"
#include "services.h"
#include "testutil.h"
#include "hist_fixture.h"
#include "../koma_info.h"
#include "../koma_pos.h"
#include "../opt.h"

namespace {

typedef std::vector<std::pair<std::string, std::string>> Rows;

// Context must point to a Rows. Both texts are copied, so a row stays valid when the caller reuses
// its buffers, and calls append without clearing what is there.
void Collect(void *context, const char *item, const char *value)
{
    ((Rows *)context)->push_back({item, value});
}

std::string Find(const Rows &rows, const std::string &item)
{
    for (auto &r : rows)
        if (r.first == item)
            return r.second;
    return "<none>";
}

// ---- real files ----

class ExifFile : public ::testing::TestWithParam<const char *> {
protected:
    static void SetUpTestSuite() { PixHubInitialize(1, nullptr, nullptr); }
    static void TearDownTestSuite() { PixHubEpilogue(); }
    void SetUp() override { HistTestSetUp(); }
    void TearDown() override { HistTestTearDown(); }
};

// Both files must give the same rows whatever their byte order. Whole vectors are compared, so the
// order of the rows counts and an extra row fails as well.
TEST_P(ExifFile, RowsShowWhatExiftoolWrote)
{
    ASSERT_TRUE(DocAddSlot());
    ASSERT_TRUE(DocLoadWhole(nullptr, 0, TestWorkPath(std::string("in\\") + GetParam()).c_str()));
    DocRecord *d = DocGet(0);
    // Kind 1 goes with a CmtExifInfo and kind 2 with a CmtMakerNoteInfo, so the kind is settled
    // before the data is read into e.
    ASSERT_EQ(d->infoKind, 1);
    CmtExifInfo e;
    ASSERT_TRUE(CmtReadInfo(d->infoKind, d->info, &e));
    Rows rows;
    CmtExifRows(&e, d->canvasWidth, d->canvasHeight, Collect, &rows);
    const Rows expected = {
        {"ImageDescription", "A lake at dawn"}, {"Make", "Zelvar Test"}, {"Model", "Model 7"},
        {"XRes", "300/1"}, {"YRes", "150/1"}, {"ResUnits", "2"}, {"Software", "fdlg fixture"},
        {"DateTime", "2026:12:17 10:20:30"}, {"ExposureTime", "1/250 Sec"}, {"FNumber", "F2.8"},
        {"ExposureProgram", "2"}, {"ISO Speed Ratings", "200"}, {"CompressionLevel", "4/1"},
        {"ExposureBias", "EV-0.7"}, {"MeteringMode", "5"}, {"Flash", "16"}, {"FocalLength", "35.00 mm"},
        {"ImageWidth", "40"}, {"ImageHeight", "30"}, {"Whitebalance", "1"}, {"Distance", "3"},
        {"FocalplaneXRes", "4000.0000"}, {"FocalplaneYRes", "3000.0000"}, {"FocalplaneUnits", "2"}};
    EXPECT_EQ(rows, expected);
    // The user comment is not among the rows and needs its own check.
    EXPECT_STREQ(e.userComment, "hello camera");
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ExifFile, ::testing::Values("exif_mm.jpg", "exif_ii.jpg"));

// A TEST_F on the parameterised fixture runs once and has no parameter, so GetParam must not be
// called in it.
TEST_F(ExifFile, APictureWithoutExifHasNoInformation)
{
    ASSERT_TRUE(DocAddSlot());
    ASSERT_TRUE(DocLoadWhole(nullptr, 0, TestWorkPath("in\\plain.jpg").c_str()));
    EXPECT_EQ(DocGet(0)->infoKind, 0);
    CmtExifInfo e;
    EXPECT_FALSE(CmtReadInfo(DocGet(0)->infoKind, DocGet(0)->info, &e));
}

// ---- hostile Exif blocks ----

// A little-endian TIFF structure behind "Exif\0\0", built entry by entry.
struct Tiff {
    std::vector<unsigned char> b;
    // These 14 bytes are the six of the Exif mark, then "II", 42 and the first directory's offset,
    // 8. Offsets count from "II", so the directory starts at b[14], right behind the header.
    Tiff() { b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0}; }
    void U16(uint32_t v) { b.push_back(v & 255), b.push_back(v >> 8 & 255); }
    void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
    // An entry takes 12 bytes. Data of up to four bytes stands in value itself, low bytes first,
    // so a 16-bit 2 can be passed as plain 2; for longer data value is an offset.
    void Entry(uint32_t tag, uint32_t type, uint32_t count, uint32_t value) { U16(tag), U16(type), U32(count), U32(value); }
    uint32_t Here() const { return (uint32_t)b.size() - 6; } // offset from the TIFF header
};

struct HostileCase {
    const char *name;
    std::vector<unsigned char> block;
    // A bad entry is only left out and the block still counts as readable; 0 is for a broken
    // header or a directory that does not fit.
    int readable;              // CmtExifFromApp1's result
    uint32_t present;          // bits expected
    // An item with a null value is still checked, against the 31 letters of the cut make text.
    const char *item, *value;  // one row to check (null: none)
};

std::vector<HostileCase> HostileCases()
{
    std::vector<HostileCase> cases;
    { // the model's offset points past the block
        Tiff t;
        // Twenty bytes do not fit into value, so it is an offset. 0x7FFFFFF0 + 20 is 0x80000004,
        // which is negative as a signed 32-bit sum, so a signed end check could be fooled.
        t.U16(1), t.Entry(0x0110, 2, 20, 0x7FFFFFF0), t.U32(0);
        cases.push_back({"offset past the end", t.b, 1, 0, nullptr, nullptr});
    }
    { // a count whose byte size overflows 32 bits
        Tiff t;
        // Type 5 takes 8 bytes an item, so the size is 0x100000008, which is 8 when cut to 32
        // bits. Offset 26 is 8 + 2 + 12 + 4, the end of the directory.
        t.U16(1), t.Entry(0x011A, 5, 0x20000001, 26), t.U32(0);
        cases.push_back({"count overflowing", t.b, 1, 0, nullptr, nullptr});
    }
    { // a make text without terminator running to the block's end, longer than its field
        Tiff t;
        // The text starts at 26, right behind the directory, and its 60 letters end exactly with
        // the block, so no zero byte follows them.
        t.U16(1), t.Entry(0x010F, 2, 60, 26), t.U32(0);
        for (int i = 0; i < 60; i++)
            t.b.push_back('M');
        cases.push_back({"text without terminator", t.b, 1, 1u << 1, "Make", nullptr}); // 31 letters
    }
    { // more entries announced than the block holds
        Tiff t;
        // 500 entries would need 6000 bytes. The one complete entry is not taken either: the
        // directory is refused as a whole.
        t.U16(500), t.Entry(0x0128, 3, 1, 2);
        cases.push_back({"entry count too large", t.b, 0, 0, nullptr, nullptr});
    }
    { // the Exif directory out of the block, and one pointing at itself
        Tiff t;
        // The bad directory offset comes first, so the resolution unit behind it shows that
        // reading goes on after the failure.
        t.U16(2), t.Entry(0x8769, 4, 1, 0x7FFFFFFF), t.Entry(0x0128, 3, 1, 3), t.U32(0);
        cases.push_back({"exif directory outside", t.b, 1, 1u << 5, "ResUnits", "3"});
        Tiff s;
        // Offset 8 is the first directory itself, so following it without a limit would never end.
        // Offset 38 is 8 + 2 + 2 * 12 + 4, where the pair 28, 0 stands.
        s.U16(2), s.Entry(0x8769, 4, 1, 8), s.Entry(0x829D, 5, 1, 38), s.U32(0), s.U32(28), s.U32(0);
        cases.push_back({"directories in a loop, zero denominator", s.b, 1, 1u << 9, "FNumber", "28/0"});
    }
    { // zero denominators everywhere a quotient is taken
        Tiff t;
        // The pairs start behind the header, the entry count, five entries and the next-directory
        // offset: 8 + 2 + 60 + 4 = 74. Each pair takes 8 bytes, so the entries point to 74, 82,
        // 90, 98 and 106.
        uint32_t data = 8 + 2 + 12 * 5 + 4;
        t.U16(5);
        t.Entry(0x920A, 5, 1, data), t.Entry(0x9204, 10, 1, data + 8), t.Entry(0x9206, 5, 1, data + 16);
        t.Entry(0xA20E, 5, 1, data + 24), t.Entry(0x829A, 5, 1, data + 32), t.U32(0);
        // The pairs stand in the order of the offsets above. The cast keeps the bit pattern of -7,
        // which the signed type 10 of the exposure bias reads back as -7.
        t.U32(35), t.U32(0), t.U32((uint32_t)-7), t.U32(0), t.U32(7), t.U32(0), t.U32(4000), t.U32(0), t.U32(0), t.U32(0);
        cases.push_back({"zero denominators", t.b, 1, (1u << 17) | (1u << 13) | (1u << 23) | (1u << 24) | (1u << 8),
                         "ExposureBias", "-7/0"});
    }
    // The last three blocks each spoil one part of the header: its length, its mark, its byte
    // order. The longer two end with an entry count of zero.
    cases.push_back({"too short", {'E', 'x', 'i', 'f', 0, 0, 'I', 'I'}, 0, 0, nullptr, nullptr});
    cases.push_back({"not exif", {'J', 'F', 'I', 'F', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}, 0, 0, nullptr, nullptr});
    cases.push_back({"bad byte order", {'E', 'x', 'i', 'f', 0, 0, 'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}, 0, 0, nullptr, nullptr});
    return cases;
}

TEST(ExifHostile, BlocksAreReadWithinTheirBoundsAndQuotientsGuarded)
{
    for (const HostileCase &c : HostileCases()) {
        SCOPED_TRACE(c.name);
        // the block in a buffer of its exact size, so that a read past it is a read past
        // the allocation
        BYTE *copy = (BYTE *)RasMalloc((int)c.block.size());
        memcpy(copy, c.block.data(), c.block.size());
        CmtExifInfo e;
        EXPECT_EQ(CmtExifFromApp1(copy, (int)c.block.size(), &e), c.readable);
        // e is not cleared before the call, so a refused block must still set present to 0; the
        // rows made below depend on it.
        EXPECT_EQ(e.present, c.present);
        Rows rows;
        CmtExifRows(&e, 10, 20, Collect, &rows);
        if (c.item && c.value) {
            EXPECT_EQ(Find(rows, c.item), c.value);
        } else if (c.item) { // a text: its field's size less the terminator
            EXPECT_EQ(Find(rows, c.item), std::string(31, 'M'));
        }
        // The checks above are EXPECTs, which go on after a failure, so the copy is freed in that
        // case too.
        RasFree(copy);
    }
}

TEST(ExifHostile, ZeroDenominatorsShowThePairs)
{
    CmtExifInfo e;
    // Clearing the record makes each denominator, the second number of a pair, zero; only
    // numerators are set below.
    memset(&e, 0, sizeof e);
    e.present = (1u << 9) | (1u << 13) | (1u << 17) | (1u << 23) | (1u << 24) | (1u << 25) | (1u << 8);
    // Bias and distance are both stored unsigned but shown differently: the bias as signed, -7,
    // the distance as unsigned, 4294967295.
    e.fNumber[0] = 28, e.bias[0] = (uint32_t)-7, e.focalLength[0] = 35, e.distance[0] = 0xFFFFFFFF;
    e.fpXRes[0] = 4000, e.fpYRes[0] = 1, e.exposureTime[0] = 0;
    Rows rows;
    CmtExifRows(&e, 1, 1, Collect, &rows);
    EXPECT_EQ(Find(rows, "FNumber"), "28/0");
    EXPECT_EQ(Find(rows, "ExposureBias"), "-7/0");
    EXPECT_EQ(Find(rows, "FocalLength"), "35/0");
    EXPECT_EQ(Find(rows, "Distance"), "4294967295/0");
    EXPECT_EQ(Find(rows, "FocalplaneXRes"), "4000/0");
    EXPECT_EQ(Find(rows, "ExposureTime"), "0/0 Sec");
    // a distance larger than a signed number takes its whole part unsigned
    e.distance[1] = 1;
    // Collect appends and Find takes the first match, so without this the old "4294967295/0" would
    // be found again.
    rows.clear();
    CmtExifRows(&e, 1, 1, Collect, &rows);
    EXPECT_EQ(Find(rows, "Distance"), "4294967295");
}

TEST(ExifHostile, TextsStopAtTheirFieldsEnd)
{
    CmtExifInfo e;
    memset(&e, 'A', sizeof e);   // no terminator anywhere
    e.present = 0xFFFFFFFF;
    Rows rows;
    CmtExifRows(&e, 1, 1, Collect, &rows);
    EXPECT_EQ(Find(rows, "ImageDescription"), std::string(64, 'A'));
    EXPECT_EQ(Find(rows, "Make"), std::string(32, 'A'));
    EXPECT_EQ(Find(rows, "Model"), std::string(40, 'A'));
    EXPECT_EQ(Find(rows, "Software"), std::string(40, 'A'));
    EXPECT_EQ(Find(rows, "DateTime"), std::string(36, 'A'));
    // Bits 0 to 26 are 27 rows, less 14, 21 and 22, which leaves 24.
    EXPECT_EQ(rows.size(), 24u) << "rows 14, 21, 22, 27, 28 and above do not exist";

    CmtMakerNoteInfo m;
    memset(&m, 'B', sizeof m);
    rows.clear();
    CmtMakerNoteRows(&m, 7, 9, Collect, &rows);
    ASSERT_EQ(rows.size(), 15u) << "no comment line ends with CR LF";
    EXPECT_EQ(Find(rows, "TimeDate"), std::string(20, 'B'));
    EXPECT_EQ(Find(rows, "ID"), std::string(32, 'B'));
    EXPECT_EQ(Find(rows, "ImageSize"), "7-9");
}

TEST(ExifRows, ExposureTimeIsReducedOnlyWhenTheNumeratorDivides)
{
    // 1000 / 10 leaves no remainder and gives 1/100, while 3 does not divide 1000 and the pair
    // stays. A numerator of 0 must not become a divisor, and 4/2 stays because 4 does not divide
    // 2.
    const struct { uint32_t n, d; const char *shown; } cases[] = {
        {10, 1000, "1/100 Sec"}, {3, 1000, "3/1000 Sec"}, {1, 250, "1/250 Sec"}, {0, 5, "0/5 Sec"}, {4, 2, "4/2 Sec"}};
    for (auto &c : cases) {
        CmtExifInfo e;
        memset(&e, 0, sizeof e);
        e.present = 1u << 8;
        e.exposureTime[0] = c.n, e.exposureTime[1] = c.d;
        Rows rows;
        CmtExifRows(&e, 1, 1, Collect, &rows);
        EXPECT_EQ(Find(rows, "ExposureTime"), c.shown) << c.n << "/" << c.d;
    }
}

TEST(MakerNote, BlockRowsAndCommentLines)
{
    // The block is a 4-byte length followed by the record.
    std::vector<unsigned char> block(4 + sizeof(CmtMakerNoteInfo));
    CmtMakerNoteInfo m;
    memset(&m, 0, sizeof m);
    strcpy(m.timeDate, "2026:12:17");
    m.shutter = 125, m.zoom = 3;
    strcpy(m.fNumber, "F4.0");
    // Of these four lines two become rows: "=hidden" has no key and the last has no line end. With
    // the 15 fixed rows that makes 17.
    strcpy(m.lines, "Quality=SHQ\r\n=hidden\r\nabc\r\nlast=no crlf");
    strcpy(m.userComment, "note");
    uint32_t n = sizeof m;
    memcpy(block.data(), &n, 4);
    memcpy(block.data() + 4, &m, sizeof m);
    CmtMakerNoteInfo out;
    ASSERT_TRUE(CmtReadInfo(2, block.data(), &out));
    Rows rows;
    CmtMakerNoteRows(&out, 640, 480, Collect, &rows);
    ASSERT_EQ(rows.size(), 17u);
    EXPECT_EQ(rows[0], std::make_pair(std::string("TimeDate"), std::string("2026:12:17")));
    EXPECT_EQ(Find(rows, "Shutter"), "125");
    EXPECT_EQ(Find(rows, "ImageSize"), "640-480");
    EXPECT_EQ(Find(rows, "Fnumber"), "F4.0");
    EXPECT_EQ(rows[15], std::make_pair(std::string("Quality"), std::string("SHQ")));
    EXPECT_EQ(rows[16], std::make_pair(std::string("abc"), std::string("")));
    // a block that says it is shorter than the record leaves the rest empty
    n = 20;
    memcpy(block.data(), &n, 4);
    ASSERT_TRUE(CmtReadInfo(2, block.data(), &out));
    EXPECT_EQ(out.shutter, 0);
    EXPECT_STREQ(out.timeDate, "2026:12:17");
}

TEST(MakerNote, CommentLines)
{
    // A line counts only if its CR LF lies within size, and it is split at the first "=", so
    // "k=v=w" gives the value "v=w".
    const struct { const char *text; int size; Rows rows; } cases[] = {
        {"a=1\r\nb=2", 64, {{"a", "1"}}},
        {"=x\r\nabc\r\n", 64, {{"abc", ""}}},
        {"k=v=w\r\n", 64, {{"k", "v=w"}}},
        {"a=1\r\n", 4, {}},               // the CR LF lies past the field
        {"a=1\r\nb=2\r\n", 6, {{"a", "1"}}},
    };
    for (auto &c : cases) {
        // The field is at least 64 zeroed bytes, so in the cases with size 4 and 6 the rest of the
        // text really stands behind the limit, and only size can stop the reader.
        std::vector<char> field(c.size > 64 ? c.size : 64, 0);
        memcpy(field.data(), c.text, strlen(c.text) < field.size() ? strlen(c.text) : field.size());
        Rows rows;
        CmtForEachKeyValue(field.data(), c.size, Collect, &rows);
        EXPECT_EQ(rows, c.rows) << c.text;
    }
    // The key of 300 letters is cut to 255 and its row is kept. The size passed includes the
    // terminator.
    std::string longLine = std::string(300, 'k') + "=v\r\n";
    Rows rows;
    CmtForEachKeyValue(longLine.c_str(), (int)longLine.size() + 1, Collect, &rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, std::string(255, 'k'));
}

TEST(Comment, SameTextTreatsEmptyAsNone)
{
    EXPECT_TRUE(CmtSameText(nullptr, nullptr));
    EXPECT_TRUE(CmtSameText("", nullptr));
    EXPECT_TRUE(CmtSameText(nullptr, ""));
    EXPECT_FALSE(CmtSameText("a", nullptr));
    EXPECT_FALSE(CmtSameText(nullptr, "a"));
    EXPECT_TRUE(CmtSameText("abc", "abc"));
    EXPECT_FALSE(CmtSameText("abc", "abd"));
}

// ---- option arithmetic ----

TEST(Options, AviDepthsAndAniDelays)
{
    EXPECT_TRUE(OptIsAviDepth(24));
    EXPECT_TRUE(OptIsAviDepth(0x10018)) << "only the low 16 bits count";
    EXPECT_FALSE(OptIsAviDepth(15));
    EXPECT_FALSE(OptIsAviDepth(0));
    // 15 is no AVI depth, so the second depth, 16, is taken; if that is 15 too, the answer is 24.
    // A usable depth such as 8 stays whatever the second one is.
    EXPECT_EQ(OptAviDepthFor(15, 16), 16);
    EXPECT_EQ(OptAviDepthFor(15, 15), 24);
    EXPECT_EQ(OptAviDepthFor(8, 32), 8);
    EXPECT_EQ(OptAniDelayToSixtieths(2000), 20);
    EXPECT_EQ(OptAniSixtiethsToDelay(30), 3000);
    EXPECT_EQ(OptAniSixtiethsToDelay(0), 0);
    // 2147483647 / 100 is 21474836; adding to the delay before dividing, for rounding, could pass
    // the int limit.
    EXPECT_EQ(OptAniDelayToSixtieths(0x7FFFFFFF), 21474836) << "no wrap near the limit";
    AppIni.aviSaveBpp = 15;
    AppSetDisplayDepth(16);
    OptFixAviSaveBpp();
    EXPECT_EQ(AppIni.aviSaveBpp, 16);
    AppIni.aviSaveBpp = 15;
    AppSetDisplayDepth(15);
    OptFixAviSaveBpp();
    EXPECT_EQ(AppIni.aviSaveBpp, 24);
    // The display depth outlives the test, so it is not left at 15 for those that follow.
    AppSetDisplayDepth(24);
}

// ---- position arithmetic ----

TEST(Position, PlacementClamp)
{
    // The second case is raised to the least size, 577 x 400. In the third, x becomes 1024 - 600 =
    // 424 and y 768 - 500 = 268. In the last the size is cut to the area, which leaves only 0, 0
    // as position.
    const struct { int x, y, w, h, ex, ey, ew, eh; } cases[] = {
        {50, 50, 577, 510, 50, 50, 577, 510},
        {50, 50, 576, 399, 50, 50, 577, 400},
        {900, 700, 600, 500, 424, 268, 600, 500},   // moved back inside 1024 x 768
        {-30, -40, 2000, 2000, 0, 0, 1024, 768},
    };
    for (auto &c : cases) {
        // The clamp writes through its pointers, so it gets copies and the table stays constant.
        int x = c.x, y = c.y, w = c.w, h = c.h;
        KomaPosClampPlacement(&x, &y, &w, &h, 0, 0, 1024, 768);
        EXPECT_EQ(x, c.ex);
        EXPECT_EQ(y, c.ey);
        EXPECT_EQ(w, c.ew);
        EXPECT_EQ(h, c.eh);
    }
}

TEST(Position, PointsOffsetsAndScrollRanges)
{
    // 129 / 4 is 32 with the remainder dropped. On a canvas of 64 the last point is 63.
    EXPECT_EQ(KomaPosCanvasPoint(0, 129, 4, 64), 32);
    EXPECT_EQ(KomaPosCanvasPoint(10, 500, 1, 64), 63) << "capped at the canvas";
    // A second argument of -32768 leaves the offset as it is, except that a negative one still
    // becomes 0, as with -3 below.
    EXPECT_EQ(KomaPosNewOffset(32, -32768), 32);
    EXPECT_EQ(KomaPosNewOffset(5, 9), 0) << "never negative";
    EXPECT_EQ(KomaPosNewOffset(-3, -32768), 0);
    // scroll goes in as well as out: 20 of the 420 are taken by the bars, the page is 400, the
    // maximum 1280 - 400 = 880, and 900 is pulled back to it.
    int page, maximum, scroll = 900;
    KomaPosScrollRange(420, 1, 1280, &page, &maximum, &scroll);
    EXPECT_EQ(page, 400);
    EXPECT_EQ(maximum, 880);
    EXPECT_EQ(scroll, 880);
    // 10 less the bars would be negative, so the page is held at 1 and the maximum is 64 - 1 = 63.
    KomaPosScrollRange(10, 8, 64, &page, &maximum, &scroll);
    EXPECT_EQ(page, 1) << "a pane narrower than the bars still pages";
    EXPECT_EQ(maximum, 63);
}

} // namespace
