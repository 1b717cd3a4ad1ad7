// The AVI plug-in's reader, called directly, on videos made by ffmpeg and compared with
// the frames ffmpeg decodes from them.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "fmtavi.h"
#include "fmttest.h"
#include "jpgtestutil.h"

namespace {

// Checks whole-file loading against frames that ffmpeg decoded, then uses those loads as the
// reference for frame-by-frame reading. Library setup and teardown surround the run through a
// global test environment. The remaining tests cover file recognition, identity values, damaged
// files and copies of good fixtures with one header field rewritten. Whole loads mostly go through
// a small holder whose destructor releases the record, while frames fetched one at a time belong
// to the test, which frees them before closing the reader.
std::string Fixture(const std::string &name) { return std::string(AVI_FIXTURES) + "/" + name; }

class AviEnv : public ::testing::Environment {
public:
    void SetUp() override { LibInitAVI(); }
    void TearDown() override { LibEpilogueAVI(); }
};
// Initialising this constant registers the environment before the tests start. GoogleTest takes
// ownership of the object, so it must not be deleted here.
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new AviEnv);

// Ties one load to a scope, so the record is released even when a failed ASSERT leaves the test
// early. The record starts zeroed, which lets the destructor run after a failed load too.
struct Loaded {
    RasFileData d{};
    int ok = 0;
    explicit Loaded(const std::string &path, DWORD flags = 0)
    {
        d.mark = RAS_LAYOUT_MARK;
        d.flags = flags;
        ok = LoadAVI(path.c_str(), &d);
    }
    ~Loaded() { RasFileFreeData(&d); }
};

// Largest channel difference between a frame and ffmpeg's decode, after dropping `shift`
// low bits (16-bit frames are compared on their 5 bits); -1 when the sizes differ.
int FrameDiff(const BMIF *b, const std::string &ppm, int shift)
{
    RgbPicture want;
    if (!ReadPnm(ppm, &want))
        return -1;
    RgbImage got = FrameToRgb(b);
    if (got.width != want.width || got.height != want.height)
        return -1;
    int m = 0;
    for (size_t i = 0; i < got.rgb.size(); ++i) {
        // Both values are shifted before subtracting, so the result counts steps of the reduced
        // depth. With shift 3, 200 and 207 both become 25 and differ by 0, while 200 and 208
        // differ by 1.
        int d = abs((got.rgb[i] >> shift) - (want.rgb[i] >> shift));
        m = d > m ? d : m;
    }
    return m;
}

// Reference files are numbered from 1, unlike koma indices: n = 1 gives ".01.ppm", so callers
// holding a zero-based frame add 1.
std::string RefName(const char *video, int n)
{
    char buf[16];
    snprintf(buf, sizeof buf, ".%02d.ppm", n);
    return Fixture(std::string(video) + buf);
}

struct VideoCase {
    const char *name;
    int sourceFrames;         // frames ffmpeg wrote
    uint32_t scale, rate;     // the stream's time base
    std::vector<int> delays;  // the first delays, where the source frames all differ
    int tolerance;            // largest channel difference from ffmpeg's frames
};

// Delay of source frame j in 1/6000 s, so that the delays add up to the true times.
int SourceDelay(uint32_t scale, uint32_t rate, int j)
{
    // Subtracts two truncated running totals instead of rounding each delay, so the error never
    // accumulates. At 1001/30000 a frame lasts 200.2 units: the totals run 200, 400, 600, 800,
    // 1001, making the fifth delay 201. The cast precedes the multiplication to keep it in 64
    // bits.
    return (int)((int64_t)scale * (j + 1) * 6000 / rate - (int64_t)scale * j * 6000 / rate);
}

class AviLoad : public ::testing::TestWithParam<VideoCase> {};

// Every run of frames that ffmpeg decodes identically is one frame with their delays
// summed; the pixels are ffmpeg's.
TEST_P(AviLoad, FramesAndDelaysAsFfmpegSeesThem)
{
    const VideoCase &c = GetParam();
    std::vector<std::vector<unsigned char>> refs;
    std::vector<int> firstOf, delays;
    for (int j = 0; j < c.sourceFrames; ++j) {
        refs.push_back(TestReadFile(RefName(c.name, j + 1)));
        // Without this stop, two missing references would compare equal and pass for a repeated
        // frame.
        ASSERT_FALSE(refs.back().empty());
        // Only neighbours are compared, so a picture that returns after a different one starts a
        // new entry.
        if (j > 0 && refs[j] == refs[j - 1]) {
            delays.back() += SourceDelay(c.scale, c.rate, j);
        } else {
            firstOf.push_back(j);
            delays.push_back(SourceDelay(c.scale, c.rate, j));
        }
    }
    Loaded l(Fixture(std::string(c.name) + ".avi"));
    ASSERT_TRUE(l.ok);
    // This has to be an ASSERT, because the loops below index delays and firstOf by the loaded
    // frame number.
    ASSERT_EQ(l.d.komaCount, (int)firstOf.size());
    EXPECT_EQ(l.d.width, 64);
    EXPECT_EQ(l.d.height, 48);
    // These literal values check the reader independently of SourceDelay. An empty list skips the
    // loop, and a list must not be longer than the frames expected after collapsing.
    for (size_t i = 0; i < c.delays.size(); ++i)
        EXPECT_EQ(l.d.koma[i].delay, c.delays[i]) << "frame " << i;
    for (int i = 0; i < l.d.komaCount; ++i) {
        const BMIF *b = l.d.koma[i].image;
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(l.d.koma[i].x, 0);
        EXPECT_EQ(l.d.koma[i].y, 0);
        EXPECT_EQ(l.d.koma[i].delay, delays[i]) << "frame " << i;
        // A 16-bit frame is compared on 5 bits per channel, so its tolerance counts steps of 8 in
        // the original values.
        int shift = b->biBitCount == 16 ? 3 : 0;
        int diff = FrameDiff(b, RefName(c.name, firstOf[i] + 1), shift);
        // FrameDiff reports a size mismatch as -1, which would satisfy the upper bound below, so
        // the lower bound is needed as well.
        EXPECT_GE(diff, 0) << "frame " << i;
        EXPECT_LE(diff, c.tolerance) << c.name << " frame " << i << " depth " << b->biBitCount;
    }
}

// The last argument names each case after its video, so names must be unique and hold only
// characters GoogleTest accepts. At 25 frames a second a delay is 6000 / 25 = 240. Only cvid25 is
// allowed a pixel difference, up to 8 per channel.
INSTANTIATE_TEST_SUITE_P(
    Videos, AviLoad,
    ::testing::Values(VideoCase{"raw25", 12, 1, 25, {240, 240, 240}, 0},
                      VideoCase{"raw2997", 12, 1001, 30000, {200, 200, 200, 200, 201, 200, 200, 200, 200, 201}, 0},
                      VideoCase{"msvc2997", 12, 1001, 30000, {}, 0},
                      VideoCase{"cvid25", 12, 1, 25, {}, 8},
                      VideoCase{"audiofirst", 5, 1, 25, {240, 240, 240, 240, 240}, 0}),
    [](const ::testing::TestParamInfo<VideoCase> &i) { return std::string(i.param.name); });

TEST(AviReader, IdenticalFramesCollapseIntoOneWithTheirDelaysSummed)
{
    Loaded l(Fixture("still.avi"));
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.d.komaCount, 3);
    // 2400 is ten delays of 240: the first frame stands for source frames 1 to 10, and the second
    // starts at 11. That is why the pictures are compared with references 10 and 11.
    EXPECT_EQ(l.d.koma[0].delay, 2400);
    EXPECT_EQ(l.d.koma[1].delay, 240);
    EXPECT_EQ(l.d.koma[2].delay, 240);
    EXPECT_EQ(FrameDiff(l.d.koma[0].image, RefName("still", 10), 0), 0);
    EXPECT_EQ(FrameDiff(l.d.koma[1].image, RefName("still", 11), 0), 0);
}

TEST(AviReader, FirstFrameOnlyStopsAtTwo)
{
    Loaded l(Fixture("raw25.avi"), RAS_FILE_FIRSTONLY);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.d.komaCount, 2);
    // The limit of two counts frames after collapsing. The first ten source frames here are one
    // picture, so stopping after two source frames would give a count of 1.
    Loaded s(Fixture("still.avi"), RAS_FILE_FIRSTONLY);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.d.komaCount, 2);
}

TEST(AviReader, CheckWantsAnAviRiffWithAList)
{
    EXPECT_EQ(ChkAVI(Fixture("raw25.avi").c_str()), 1);
    EXPECT_EQ(ChkAVI(Fixture("cvid25.avi").c_str()), 1);
    // WAV is a RIFF format too, so the RIFF signature alone must not be enough to accept a file.
    EXPECT_EQ(ChkAVI(Fixture("notavideo.wav").c_str()), 0);
    EXPECT_EQ(ChkAVI(Fixture("raw25.01.ppm").c_str()), 0);
    EXPECT_EQ(ChkAVI(Fixture("missing.avi").c_str()), 0);
}

TEST(AviReader, IdentityEntries)
{
    // The entry points receive no buffer length, so these arrays must be large enough for the
    // texts and their terminators.
    char ver[16], ja[128], en[128];
    LibVerAVI(ver);
    EXPECT_STREQ(ver, "1.07.00");
    LibTypeTextAVI(ja, en);
    EXPECT_STREQ(ja, "AVI (ｴｰﾌﾞｲｱｲ)");
    EXPECT_STREQ(en, "AVI");
    EXPECT_EQ(LibBitPerPixelAVI(), 0x80808089u);
    EXPECT_EQ(LibTypeAVI(), 0xE080A3u);
    EXPECT_EQ(LibDelayOneSecAVI(), 1000);
}

// Frame by frame gives what the whole-file load gives.
TEST(AviReader, FrameByFrameMatchesTheWholeLoad)
{
    for (const char *name : {"raw25.avi", "msvc2997.avi", "cvid25.avi", "still.avi", "audiofirst.avi"}) {
        Loaded whole(Fixture(name));
        ASSERT_TRUE(whole.ok) << name;
        RasFileMultiData m{};
        m.mark = RAS_LAYOUT_MARK;
        ASSERT_EQ(MultiOpenAVI(Fixture(name).c_str(), &m), 1) << name;
        // No frame has been handed out yet, so the position is one before the first.
        EXPECT_EQ(m.current, -1);
        // The total counts source frames and may exceed the number of frames returned, since
        // identical neighbours collapse.
        EXPECT_GE(m.totalFrames, whole.d.komaCount);
        std::vector<BMIF *> frames;
        for (int i = 0;; ++i) {
            // The end is found by asking until null comes back. Each success moves current to i
            // and extends the known directory by one entry.
            BMIF *b = MultiGetFrameAVI(&m, i);
            if (!b)
                break;
            frames.push_back(b);
            EXPECT_EQ(m.current, i);
            EXPECT_EQ(m.known, i + 1);
        }
        EXPECT_NE(m.endReached, 0) << name;
        ASSERT_EQ((int)frames.size(), whole.d.komaCount) << name;
        for (int i = 0; i < whole.d.komaCount; ++i) {
            const BMIF *a = whole.d.koma[i].image;
            // Sizes must match before memcmp, which then compares header, colour table and pixels
            // with one length.
            ASSERT_EQ(RasGetBMIFSize(frames[i]), RasGetBMIFSize(a)) << name << " " << i;
            EXPECT_EQ(memcmp(frames[i], a, RasGetBMIFSize(a)), 0) << name << " frame " << i;
            EXPECT_EQ(m.koma[i].delay, whole.d.koma[i].delay) << name << " frame " << i;
            EXPECT_EQ(m.koma[i].x, whole.d.koma[i].x);
            EXPECT_EQ(m.koma[i].y, whole.d.koma[i].y);
        }
        EXPECT_EQ(m.width, whole.d.width);
        EXPECT_EQ(m.height, whole.d.height);
        // the last directory entry counts every source frame read
        EXPECT_EQ((intptr_t)m.koma[m.known - 1].alpha, (intptr_t)m.totalFrames) << name;
        // Going back from frame 7 to frame 3 must give the same picture as sequential reading.
        // Shorter clips have no index 7 and skip this.
        if (whole.d.komaCount > 7) {
            BMIF *seven = MultiGetFrameAVI(&m, 7);
            BMIF *three = MultiGetFrameAVI(&m, 3);
            ASSERT_NE(three, nullptr);
            EXPECT_EQ(m.current, 3);
            EXPECT_EQ(memcmp(three, whole.d.koma[3].image, RasGetBMIFSize(three)), 0) << name;
            RasFree(seven);
            RasFree(three);
        }
        EXPECT_EQ(MultiGetFrameAVI(&m, -1), nullptr);
        EXPECT_EQ(MultiGetFrameAVI(&m, m.known + 1), nullptr);
        EXPECT_EQ(MultiGetFrameAVI(&m, m.known), nullptr);  // past the end
        for (BMIF *b : frames)
            RasFree(b);
        MultiCloseAVI(&m);
        // Closing has to clear the whole record, so it is compared byte for byte with a zeroed
        // one.
        RasFileMultiData zero{};
        EXPECT_EQ(memcmp(&m, &zero, sizeof m), 0);
    }
}

TEST(AviReader, DamagedFilesFailWithTheRecordLeftAsGiven)
{
    const char *bad[] = {"bad_trunc_half.avi", "bad_trunc_head.avi", "bad_riffsize.avi",
                         "bad_length.avi",     "bad_rate.avi",       "bad_width.avi",
                         "bad_strhsize.avi",   "bad_index.avi",      "bad_streamcount.avi", "notavideo.wav",
                         "missing.avi"};
    for (const char *f : bad) {
        RasFileData d{};
        d.mark = RAS_LAYOUT_MARK;
        // Taken before the call, so the comparison catches any byte a failed load leaves changed,
        // pointers included.
        RasFileData want = d;
        EXPECT_EQ(LoadAVI(Fixture(f).c_str(), &d), 0) << f;
        EXPECT_EQ(memcmp(&d, &want, sizeof d), 0) << f;
        RasFileFreeData(&d);
        RasFileMultiData m{};
        EXPECT_EQ(MultiOpenAVI(Fixture(f).c_str(), &m), 0) << f;
        EXPECT_EQ(m.state, nullptr) << f;
        MultiCloseAVI(&m);
    }
}

// A copy of a fixture with one 32-bit field changed: the field at `offset` in the data of
// the `nth` chunk with id `tag` (counted from 0), or, with a negative offset, the id of
// that chunk itself.
struct FieldChange {
    const char *fixture;
    const char *tag;
    int nth;
    int offset;
    uint32_t value;
    const char *why;
};

// Finds the tag by searching raw bytes rather than walking chunks, so nth counts matches anywhere
// in the file, including inside data. Returns an empty string when the tag is not found, the field
// would run past the end, or the copy cannot be written.
std::string WithField(const FieldChange &c, const std::string &name)
{
    std::vector<unsigned char> f = TestReadFile(Fixture(c.fixture));
    size_t at = 0;
    for (int n = 0;; n++) {
        std::string text(f.begin(), f.end());
        at = text.find(c.tag, n == 0 ? 0 : at + 1);
        if (at == std::string::npos)
            return "";
        if (n == c.nth)
            break;
    }
    // The 8 skips the chunk's four-byte id and four-byte size, so offset 0 is the first data byte.
    size_t field = c.offset < 0 ? at : at + 8 + c.offset;
    if (field + 4 > f.size())
        return "";
    // Written low byte first: 0x62643130 becomes the bytes 30 31 64 62, which read "01db".
    for (int i = 0; i < 4; i++)
        f[field + i] = (unsigned char)(c.value >> (8 * i));
    std::string path = TestWorkPath("fields/" + name + ".avi");
    return TestWriteFile(path, f.data(), f.size()) ? path : "";
}

// Header values the system's AVI reader cannot take: handed such a file it stops the
// process (an assertion, or a read where nothing is mapped). Each one is refused.
TEST(AviReader, HeaderValuesTheSystemReaderCannotTakeAreRefused)
{
    // A raw25 frame is 64 * 48 * 3 = 9216 bytes, or 0x2400, so 0x2401 is the smallest sample size
    // above one frame. Cinepak codes 4 x 4 blocks, and 13 is not a multiple of 4.
    const FieldChange kRefused[] = {
        {"raw25.avi", "strh", 0, 44, 0x01000000u, "a sample size that reaches past the chunks"},
        {"raw25.avi", "strh", 0, 44, 0xFFFFFFFFu, "a sample size of all ones"},
        {"raw25.avi", "strh", 0, 44, 0x00002401u, "a sample size one more than a frame"},
        {"raw25.avi", "strf", 0, 4, 0x00001200u, "a picture wider than its chunks"},
        {"raw25.avi", "avih", 0, 24, 0u, "no streams"},
        {"audiofirst.avi", "avih", 0, 24, 1u, "fewer streams than stream lists"},
        {"raw25.avi", "idx1", 0, 0, 0x62643130u, "an index entry naming the stream past the last (01db)"},
        {"audiofirst.avi", "idx1", 0, 0, 0xFFFFFFFFu, "an index entry naming no stream"},
        {"raw25.avi", "strh", 0, 28, 2u, "a video that starts past its first frame"},
        {"cvid25.avi", "strf", 0, 4, 13u, "a Cinepak picture 13 wide: its decoder writes whole blocks"},
    };
    for (const FieldChange &c : kRefused) {
        // The file name is built from tag, offset and value but not the fixture, so entries
        // sharing all three would write to the same path.
        std::string path = WithField(c, std::string(c.tag) + std::to_string(c.offset) + "_" + std::to_string(c.value));
        ASSERT_FALSE(path.empty()) << c.why;
        RasFileData d{};
        d.mark = RAS_LAYOUT_MARK;
        RasFileData want = d;
        EXPECT_EQ(LoadAVI(path.c_str(), &d), 0) << c.why;
        EXPECT_EQ(memcmp(&d, &want, sizeof d), 0) << c.why;
        RasFileFreeData(&d);
        RasFileMultiData m{};
        EXPECT_EQ(MultiOpenAVI(path.c_str(), &m), 0) << c.why;
        MultiCloseAVI(&m);
    }
}

// What the system's reader does take still loads: a sample size of exactly one frame (as
// some old writers stored it), a buffer size of any value.
TEST(AviReader, HeaderValuesTheSystemReaderTakesStillLoad)
{
    const FieldChange kTaken[] = {
        {"raw25.avi", "strh", 0, 44, 64 * 48 * 3, "a sample size of one frame"},
        {"raw25.avi", "strh", 0, 36, 0xFFFFFFFFu, "a suggested buffer of all ones"},
        {"raw25.avi", "strh", 0, 36, 0u, "no suggested buffer"},
        {"raw25.avi", "avih", 0, 28, 0x7FFFFFFFu, "the file's suggested buffer"},
    };
    for (const FieldChange &c : kTaken) {
        std::string path = WithField(c, std::string(c.tag) + std::to_string(c.offset) + "_" + std::to_string(c.value));
        ASSERT_FALSE(path.empty()) << c.why;
        Loaded l(path);
        EXPECT_EQ(l.ok, 1) << c.why;
        EXPECT_GT(l.d.komaCount, 0) << c.why;
    }
}

TEST(AviReader, BitFlipsInFrameDataLoadOrFailCleanly)
{
    for (const char *f : {"flip0.avi", "flip1.avi"}) {
        Loaded l(Fixture(f));
        // Either outcome is accepted, but it must be consistent: success gives at least one frame,
        // and failure leaves no frame array.
        if (l.ok)
            EXPECT_GT(l.d.komaCount, 0) << f;
        else
            EXPECT_EQ(l.d.koma, nullptr) << f;
    }
}

}  // namespace
