// SaveAVI called directly; the files are read back through our reader here and by
// ffprobe and ffmpeg in check_avi_saves.sh (each NAME.avi has NAME.expect with the rate
// and packet positions meant, and NAME.fN.ppm with the pixels of frame N).
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "fmtavi.h"
#include "fmttest.h"
#include "jpgtestutil.h"

namespace {

// A 24-bit picture of w x h filled with one colour and a diagonal of another.
BMIF *Picture(int w, int h, BYTE r, BYTE g, BYTE b)
{
    BMIF *p = RasCreateClearBMIFStruct(1, 24, w, h);
    int32_t stride = RasStride(w, 24);
    BYTE *bits = RasBmifBits(p);
    // Row padding must have a known value too, because one test compares whole pictures with
    // memcmp.
    memset(bits, 0, (size_t)stride * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE *px = bits + (size_t)y * stride + 3 * x;
            // Pixels are stored blue, green, red. The diagonal takes the inverse colour, so a
            // picture that is shifted or has its rows misread does not compare equal.
            bool line = x == y;
            px[0] = line ? 255 - b : b;
            px[1] = line ? 255 - g : g;
            px[2] = line ? 255 - r : r;
        }
    return p;
}

// An 8-bit picture using two palette entries of its own.
BMIF *PalettePicture(int w, int h, RGBQUAD a, RGBQUAD b)
{
    // Every picture uses the same indexes, 3 for the left half and 200 for the right. Only the
    // tables differ, so frames shown under the wrong palette would have wrong colours.
    RGBQUAD table[256] = {};
    table[3] = a;
    table[200] = b;
    BMIF *p = RasCreateSameParamBMIF(table, 256, w, h, 8);
    int32_t stride = RasStride(w, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            RasBmifBits(p)[(size_t)y * stride + x] = x < w / 2 ? 3 : 200;
    return p;
}

// Owns the frame array and the images put into it. Entries start zeroed, with no offset, flags or
// delay, and a test must fill in every image before saving.
struct Record {
    RasFileData d{};
    Record(int w, int h, int frames)
    {
        d.mark = RAS_LAYOUT_MARK;
        d.width = w;
        d.height = h;
        d.komaCount = frames;
        d.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma) * frames);
        memset(d.koma, 0, sizeof(RasFileKoma) * frames);
    }
    ~Record() { RasFileFreeData(&d); }
};

// The folder is made by SetUp of the fixture.
std::string Saved(const std::string &name) { return TestWorkPath("saved/" + name + ".avi"); }

// What the script checks with ffprobe and ffmpeg.
void WriteExpectation(const std::string &name, const char *rate, const char *pts, const RasFileData &d)
{
    // Called after the save, because SaveAVI converts the record's frames in place and the
    // expected pixels are those it actually wrote.
    std::string text = std::string("rate=") + rate + "\npts=" + pts + "\n";
    TestWriteFile(TestWorkPath("saved/" + name + ".expect"), text.data(), text.size());
    for (int i = 0; i < d.komaCount; ++i) {
        RgbImage rgb = FrameToRgb(d.koma[i].image);
        RgbPicture p;
        p.width = rgb.width;
        p.height = rgb.height;
        p.rgb = rgb.rgb;
        WritePpm(TestWorkPath("saved/" + name + ".f" + std::to_string(i) + ".ppm"), p);
    }
}

// Loads in the constructor and frees the frames at the end of the scope; ok has to be tested
// before the frames are used.
struct Loaded {
    RasFileData d{};
    int ok = 0;
    explicit Loaded(const std::string &path)
    {
        d.mark = RAS_LAYOUT_MARK;
        ok = LoadAVI(path.c_str(), &d);
    }
    ~Loaded() { RasFileFreeData(&d); }
};

// Starts and ends the AVI library around each test, as both saving and loading depend on it.
class AviSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        LibInitAVI();
        TestMakeDirs(TestWorkPath("saved"));
    }
    void TearDown() override { LibEpilogueAVI(); }
};

TEST_F(AviSave, DelaysBecomeSamplePositionsOnTheSmallestDelay)
{
    // The smallest delay, 600, is the time base, so the rate is 6000 / 600 = 10. Start times 0,
    // 600 and 1800 divide to positions 0, 1 and 3.
    Record r(32, 24, 3);
    const int delays[3] = {600, 1200, 600};
    for (int i = 0; i < 3; ++i) {
        r.d.koma[i].image = Picture(32, 24, (BYTE)(80 * i), 100, 200);
        r.d.koma[i].delay = delays[i];
    }
    ASSERT_NE(SaveAVI(Saved("delays").c_str(), &r.d), 0);
    WriteExpectation("delays", "10/1", "0,1,3", r.d);
    Loaded l(Saved("delays"));
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.d.komaCount, 3);
    // Frame 1 covers positions 1 and 2. Its 1200 comes back only if the reader sums the repeated
    // picture into one delay.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(l.d.koma[i].delay, delays[i]) << i;
        EXPECT_EQ(memcmp(l.d.koma[i].image, r.d.koma[i].image, RasGetBMIFSize(r.d.koma[i].image)), 0) << i;
    }
    // The record had no title, so the default stream name is read back.
    EXPECT_STREQ(l.d.title, "AVI file #1");
}

TEST_F(AviSave, ZeroDelaysAreWrittenAsTheShortestAndStillGetPositionsOfTheirOwn)
{
    // The delays are left at 0. Each is raised to 6 and the time base to its minimum of 60, which
    // gives rate 100. Start times 0, 6 and 12 all divide to position 0, so the later frames are
    // moved on to 1 and 2.
    Record r(16, 16, 3);
    for (int i = 0; i < 3; ++i)
        r.d.koma[i].image = Picture(16, 16, 10, (BYTE)(90 * i), 10);
    r.d.title = (char *)RasMalloc(80);
    strcpy(r.d.title, "A title that is longer than the sixty-three characters a stream name holds");
    ASSERT_NE(SaveAVI(Saved("zerodelays").c_str(), &r.d), 0);
    // The replacement delay is written back into the caller's record.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.d.koma[i].delay, 6);
    WriteExpectation("zerodelays", "100/1", "0,1,2", r.d);
    Loaded l(Saved("zerodelays"));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.d.komaCount, 3);
    ASSERT_NE(l.d.title, nullptr);
    EXPECT_EQ(std::string(l.d.title), std::string(r.d.title).substr(0, 63));
}

// Delays shorter than the time base would put two frames at one position.
TEST_F(AviSave, ShortDelaysNeverShareAPosition)
{
    // The smallest delay, 30, is raised to the time base 60, so the rate is 100. Start times 0,
    // 600, 630 and 660 divide to 0, 10, 10 and 11; the third frame moves to 11, which pushes the
    // fourth to 12.
    Record r(16, 16, 4);
    const int delays[4] = {600, 30, 30, 600};
    for (int i = 0; i < 4; ++i) {
        r.d.koma[i].image = Picture(16, 16, (BYTE)(60 * i), 0, 0);
        r.d.koma[i].delay = delays[i];
    }
    ASSERT_NE(SaveAVI(Saved("shortdelays").c_str(), &r.d), 0);
    WriteExpectation("shortdelays", "100/1", "0,10,11,12", r.d);
    Loaded l(Saved("shortdelays"));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.d.komaCount, 4);  // no frame lost to another at the same position
}

TEST_F(AviSave, PaletteFramesShareOnePalette)
{
    // The three frames use six colours between them: red, green, blue, white, black and yellow.
    // These fit in 256 entries, so the shared palette must reproduce them exactly.
    Record r(20, 10, 3);
    r.d.koma[0].image = PalettePicture(20, 10, {0, 0, 255, 0}, {0, 255, 0, 0});
    r.d.koma[1].image = PalettePicture(20, 10, {255, 0, 0, 0}, {255, 255, 255, 0});
    r.d.koma[2].image = PalettePicture(20, 10, {0, 0, 0, 0}, {0, 255, 255, 0});
    // Taken before the save, which replaces the record's images.
    std::vector<RgbImage> before;
    for (int i = 0; i < 3; ++i) {
        r.d.koma[i].delay = 600;
        before.push_back(FrameToRgb(r.d.koma[i].image));
    }
    ASSERT_NE(SaveAVI(Saved("palettes").c_str(), &r.d), 0);
    WriteExpectation("palettes", "10/1", "0,1,2", r.d);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(r.d.koma[i].image->biBitCount, 8);
        // 256 entries of 4 bytes each make 1024.
        EXPECT_EQ(memcmp(RasBmifPalette(r.d.koma[i].image), RasBmifPalette(r.d.koma[0].image), 1024), 0);
        EXPECT_EQ(FrameToRgb(r.d.koma[i].image).rgb, before[i].rgb) << "frame " << i;
    }
    Loaded l(Saved("palettes"));
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.d.komaCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FrameToRgb(l.d.koma[i].image).rgb, before[i].rgb) << "frame " << i;
}

TEST_F(AviSave, KeyColourOrOffsetMakesEveryFrameAFullCanvas24BitFrame)
{
    Record r(24, 20, 2);
    r.d.koma[0].image = Picture(24, 20, 0, 0, 255);
    r.d.koma[0].delay = 1200;
    // Smaller than the canvas and moved to (5, 4), so SaveAVI has to expand it. That one frame
    // forces all frames to 24 bits.
    r.d.koma[1].image = PalettePicture(8, 6, {0, 0, 255, 0}, {0, 255, 0, 0});
    r.d.koma[1].x = 5;
    r.d.koma[1].y = 4;
    r.d.koma[1].delay = 1200;
    ASSERT_NE(SaveAVI(Saved("canvas").c_str(), &r.d), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r.d.koma[i].image->biBitCount, 24);
        EXPECT_EQ(r.d.koma[i].image->biWidth, 24);
        EXPECT_EQ(r.d.koma[i].image->biHeight, 20);
        EXPECT_EQ(r.d.koma[i].x, 0);
    }
    // A delay of 1200 gives rate 6000 / 1200 = 5.
    WriteExpectation("canvas", "5/1", "0,1", r.d);
    Loaded l(Saved("canvas"));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.d.width, 24);
    EXPECT_EQ(l.d.height, 20);
}

TEST_F(AviSave, DeepFramesKeepTheirDepthUpTo24Bits)
{
    // 16 bits are kept and 32 are reduced to 24. The delay of 3000 gives rate 2.
    for (int bits : {16, 32}) {
        Record r(12, 8, 2);
        for (int i = 0; i < 2; ++i) {
            BMIF *p = Picture(12, 8, (BYTE)(200 * i), 40, 90);
            r.d.koma[i].image = RasConvOneDataBitPerPixel(p, 0, nullptr, bits);
            // The conversion returned a picture of its own, so the source is freed separately.
            RasFree(p);
            r.d.koma[i].delay = 3000;
        }
        std::string name = "depth" + std::to_string(bits);
        ASSERT_NE(SaveAVI(Saved(name).c_str(), &r.d), 0);
        EXPECT_EQ(r.d.koma[0].image->biBitCount, bits == 32 ? 24 : 16);
        WriteExpectation(name, "2/1", "0,1", r.d);
        Loaded l(Saved(name));
        ASSERT_TRUE(l.ok);
        ASSERT_EQ(l.d.komaCount, 2);
        // Compared with the record as it stands after the save, so any loss from the conversion in
        // SaveAVI is on both sides.
        EXPECT_EQ(FrameToRgb(l.d.koma[1].image).rgb, FrameToRgb(r.d.koma[1].image).rgb) << bits;
    }
}

// Answers the system's compressor choice from the test: the first dialog that appears
// gets the button g_answer.
int g_answer = IDCANCEL;
// Lets a test check that exactly one dialog was shown.
int g_dialogs = 0;
// The hook runs while the window is still being activated. The button press is therefore posted,
// not sent, and reaches the dialog once it handles its messages.
LRESULT CALLBACK AnswerDialogs(int code, WPARAM wParam, LPARAM lParam)
{
    // (only a dialog of this thread: when one of ours closes, this thread activates the
    // next window, which may be another program's dialog)
    if (code == HCBT_ACTIVATE && GetWindowThreadProcessId((HWND)wParam, nullptr) == GetCurrentThreadId()) {
        char cls[32];
        GetClassNameA((HWND)wParam, cls, sizeof cls);
        // The window class of standard system dialogs.
        if (strcmp(cls, "#32770") == 0) {
            ++g_dialogs;
            PostMessageA((HWND)wParam, WM_COMMAND, MAKEWPARAM(g_answer, BN_CLICKED), 0);
        }
    }
    // Passing the call on lets the activation go ahead.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Keeps the hook in place for one scope and this thread only. The counter restarts with each
// object, so each scope counts its own dialogs.
struct DialogAnswer {
    HHOOK hook;
    explicit DialogAnswer(int answer)
    {
        g_answer = answer;
        g_dialogs = 0;
        hook = SetWindowsHookExA(WH_CBT, AnswerDialogs, nullptr, GetCurrentThreadId());
    }
    ~DialogAnswer() { UnhookWindowsHookEx(hook); }
};

// Puts a recognisable file at the target and returns its bytes as read back, for comparison after
// the save.
std::vector<unsigned char> OldTarget(const std::string &path)
{
    const char text[] = "an older file that must survive a failed save";
    TestWriteFile(path, text, sizeof text);
    return TestReadFile(path);
}

TEST_F(AviSave, InteractiveSaveAsksForTheCompressorAndCancelWritesNothing)
{
    std::string path = Saved("interactive_cancel");
    std::vector<unsigned char> old = OldTarget(path);
    Record r(16, 16, 2);
    for (int i = 0; i < 2; ++i) {
        r.d.koma[i].image = Picture(16, 16, 1, 2, (BYTE)(100 * i));
        r.d.koma[i].delay = 600;
    }
    r.d.flags = RAS_FILE_INTERACTIVE;
    {
        // The inner scope removes the hook before the files are examined.
        DialogAnswer answer(IDCANCEL);
        EXPECT_EQ(SaveAVI(path.c_str(), &r.d), 0);
        EXPECT_EQ(g_dialogs, 1);
    }
    EXPECT_EQ(TestReadFile(path), old);
    // A cancelled choice returns before the temporary file is opened.
    EXPECT_EQ(GetFileAttributesA((path + ".TMP.AVI").c_str()), INVALID_FILE_ATTRIBUTES);
    remove(path.c_str());

    std::string chosen = Saved("interactive_ok");
    {
        // The same record is saved again, this time with the choice confirmed.
        DialogAnswer answer(IDOK);
        ASSERT_NE(SaveAVI(chosen.c_str(), &r.d), 0);
        EXPECT_EQ(g_dialogs, 1);
    }
    WriteExpectation("interactive_ok", "10/1", "0,1", r.d);
    Loaded l(chosen);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.d.komaCount, 2);
}

TEST_F(AviSave, AFailedSaveLeavesTheOldFileAsItWasAndNoTemporaryFile)
{
    std::string path = TestWorkPath("locked/target.avi");
    TestMakeDirs(TestWorkPath("locked"));
    // The frames themselves can be written, so this save fails only at the last step, moving the
    // temporary file over the target.
    std::vector<unsigned char> old = OldTarget(path);
    Record r(16, 16, 2);
    for (int i = 0; i < 2; ++i) {
        r.d.koma[i].image = Picture(16, 16, 9, 9, (BYTE)(100 * i));
        r.d.koma[i].delay = 600;
    }
    // the target is held open by someone else, so it cannot be replaced
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Without the handle the target would be free and the next check would test nothing.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SaveAVI(path.c_str(), &r.d), 0);
    CloseHandle(h);
    EXPECT_EQ(TestReadFile(path), old);
    EXPECT_EQ(GetFileAttributesA((path + ".TMP.AVI").c_str()), INVALID_FILE_ATTRIBUTES);

    // and once it is free, the save replaces it
    ASSERT_NE(SaveAVI(path.c_str(), &r.d), 0);
    // The bytes differ from the old text, which shows that the new file took its place.
    EXPECT_NE(TestReadFile(path), old);
    EXPECT_EQ(GetFileAttributesA((path + ".TMP.AVI").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(AviSave, NoFramesNoFile)
{
    // A zeroed record has no frame array, so SaveAVI returns before it opens any file.
    RasFileData d{};
    std::string path = Saved("none");
    EXPECT_EQ(SaveAVI(path.c_str(), &d), 0);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
