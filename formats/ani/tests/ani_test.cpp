/*
 * Exercises the ANI plug-in through its load and save entry points. A global test environment
 * loads the DLL once and leaves the two procedures in file-wide pointers that the load and save
 * tests share. The load tests compare fixtures with text and image files beside them, then feed in
 * damaged copies of a good file. The round-trip save tests build a record in memory, write down
 * what is expected, save, inspect the raw chunks and load the file again.
 */
#include <gtest/gtest.h>

#include "fmttest.h"
#include "icontest.h"

namespace {

// Null until AniEnv::SetUp has run, which googletest does before the first test, so these must not
// be called from static initialisers.
RasLoadProc g_load;
RasSaveProc g_save;

struct AniEnv : ::testing::Environment {
    Plugin *plugin = nullptr;
    void SetUp() override
    {
        plugin = new Plugin("fmtANI.DLL", "ANI");
        g_load = plugin->Load();
        g_save = plugin->Save();
    }
    void TearDown() override { delete plugin; }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new AniEnv);

// Ties a loaded record to a scope: the destructor frees it even when a failed ASSERT leaves the
// test early. The mark has to be set before the load call, since the record is handed over with
// it.
struct Loaded {
    RasFileData d{};
    int ok = 0;
    explicit Loaded(const std::string &path)
    {
        d.mark = RAS_LAYOUT_MARK;
        ok = g_load(path.c_str(), &d);
    }
    ~Loaded() { RasFileFreeData(&d); }
};

// Splits at newlines only. A last line without a newline is still returned, and a final newline
// adds no empty entry.
std::vector<std::string> ReadLines(const std::string &path)
{
    std::vector<unsigned char> f = TestReadFile(path);
    std::istringstream in(std::string(f.begin(), f.end()));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// Animated cursors put together around icotool's icons and cursors: frames in file order
// whatever the sequence chunk says, delays by position from the rate chunk or the default
// rate, icon frames at 16, 16, cursor frames by hot spot, texts, loop flag; files whose
// header lacks the icon flag or that give rates before the header do not load.
TEST(AniLoad, HandMadeFixtures)
{
    ASSERT_NE(g_load, nullptr);
    std::vector<ManifestLine> lines = ReadManifest(FixturePath("ani/manifest.txt"));
    ASSERT_EQ(lines.size(), 7u);
    for (const ManifestLine &m : lines) {
        SCOPED_TRACE(m.name);
        // A manifest line with 0 frames stands for a file that must be refused, with the record
        // left zero.
        if (m.frames == 0) {
            RasFileData d{};
            // Cleared first so that an error code left by an earlier load cannot satisfy the check
            // below.
            RasSetErrorAndWarningCode(0);
            EXPECT_EQ(g_load(FixturePath("ani/" + m.name + ".ani").c_str(), &d), 0);
            EXPECT_TRUE(RecordIsZero(d));
            EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrReadFailed);
            continue;
        }
        Loaded l(FixturePath("ani/" + m.name + ".ani"));
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.d.komaCount, m.frames);
        EXPECT_TRUE(l.d.flags & RAS_FILE_LOOP);
        EXPECT_EQ(l.d.width, 0);
        std::vector<std::string> meta = ReadLines(FixturePath("ani/" + m.name + ".meta"));
        std::string title, author;
        // Text lines are recognised by their prefix, wherever they stand. The frame lines have no
        // prefix and are found by index, so they must come first, one per frame.
        for (const std::string &s : meta) {
            if (s.compare(0, 6, "title ") == 0)
                title = s.substr(6);
            if (s.compare(0, 7, "author ") == 0)
                author = s.substr(7);
        }
        // A missing text is a null pointer in the record and an absent line in the meta file; both
        // compare as an empty string.
        EXPECT_EQ(l.d.title ? l.d.title : "", title);
        EXPECT_EQ(l.d.author ? l.d.author : "", author);
        for (int f = 0; f < m.frames; f++) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const RasFileKoma &k = l.d.koma[f];
            // Reset for each frame, so a line that does not parse leaves -1 rather than the
            // numbers of the frame before.
            int x = -1, y = -1, delay = -1;
            sscanf(meta[f].c_str(), "%d %d %d", &x, &y, &delay);
            EXPECT_EQ(k.x, x);
            EXPECT_EQ(k.y, y);
            EXPECT_EQ(k.delay, delay);
            EXPECT_EQ((k.flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT, 3u);
            std::string base = FixturePath("ani/" + m.name + ".f" + std::to_string(f));
            ExpectFrameMatches(k, ReadPpm(base + ".ppm"), ReadPpm(base + ".pgm"));
        }
    }
}

// Chunk errors and damaged headers in a file that otherwise loads.
TEST(AniLoad, ChunkErrorsFail)
{
    std::vector<unsigned char> good = TestReadFile(FixturePath("ani/icons.ani"));
    ASSERT_GT(good.size(), 100u);
    // Searches byte by byte from 12, just past the RIFF id, the size and the form type. A hit can
    // therefore never be at 0, which leaves 0 free to mean not found.
    auto find = [&](const char *id) {
        for (size_t i = 12; i + 4 <= good.size(); i++)
            if (memcmp(&good[i], id, 4) == 0)
                return i;
        return (size_t)0;
    };
    size_t anih = find("anih");
    ASSERT_GT(anih, 0u);
    // Each case overwrites one 32-bit value. A chunk is a 4-byte id, a 4-byte size and then its
    // data, so anih + 4 is the size and anih + 8 + 4 the second field of the data. Adding 1 to the
    // form type changes its lowest byte, which is stored first: ACON becomes BCON.
    struct Case {
        const char *name;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"not ACON", 8, 0x4E4F4341u + 1},
        {"frame count 0", anih + 8 + 4, 0},
        {"chunk longer than the file", anih + 4, 0x10000},
        {"anih too short", anih + 4, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from the good bytes, so each case carries only its own damage.
        Bytes f;
        f.b.assign(good.begin(), good.end());
        f.put32(c.at, c.value);
        RasFileData d{};
        RasSetErrorAndWarningCode(0);
        EXPECT_EQ(g_load(WriteMade("bad.ani", f).c_str(), &d), 0);
        EXPECT_TRUE(RecordIsZero(d));
        EXPECT_NE(RasGetErrorAndWarningCode(), 0);
    }
    // a second header
    Bytes twice;
    twice.b.assign(good.begin(), good.end());
    // 44 bytes are the 8-byte chunk head and 36 bytes of header data. The RIFF size is then raised
    // to match, so that the copy lies inside the RIFF chunk and not behind its end.
    twice.b.insert(twice.b.end(), good.begin() + anih, good.begin() + anih + 44);
    twice.put32(4, (uint32_t)twice.b.size() - 8);
    RasFileData d{};
    EXPECT_EQ(g_load(WriteMade("twice.ani", twice).c_str(), &d), 0);
    EXPECT_TRUE(RecordIsZero(d));
}

// Little-endian read without a bounds check: at + 4 must not exceed the size. The top byte is cast
// before the shift because 0x80 or more would not fit a signed int.
uint32_t U32(const std::vector<unsigned char> &f, size_t at)
{
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | ((uint32_t)f[at + 3] << 24);
}

// Position of chunk id at the top level or inside lists, or 0.
size_t FindChunk(const std::vector<unsigned char> &f, const char *id)
{
    // Stops 8 bytes before the end so that the size after a found id can be read as well.
    for (size_t i = 12; i + 8 <= f.size(); i++)
        if (memcmp(&f[i], id, 4) == 0)
            return i;
    return 0;
}

// Replaces the last four characters, so the path needs a three-letter extension: equal.ani gives
// equal.want.
void WriteWant(const std::string &path, const std::string &text)
{
    std::string want = path.substr(0, path.size() - 4) + ".want";
    TestWriteFile(want, text.data(), text.size());
}

// Equal delays: default rate only, no rate chunk; loaded back with the same frames.
TEST(AniSave, EqualDelaysWriteNoRateChunk)
{
    RasFileData d = MakeRecord({MakeFrame(32, 32, 5, 1), MakeFrame(32, 32, 30, 2), MakeFrame(32, 32, 2, 3)});
    // The expected rate is the delay divided by 100: 600 gives 6. Positions differ per frame so
    // that swapped frames would show.
    for (int i = 0; i < 3; i++) {
        d.koma[i].delay = 600;
        d.koma[i].x = 10 + i;
        d.koma[i].y = 20 - i;
    }
    d.title = RasText("Clock");
    std::string path = SavedPath("equal.ani");
    WriteExpected(path, d, true);
    WriteWant(path, "frames 3\nrate 6\nrates none\ntitle Clock\nauthor none\n");
    ASSERT_EQ(g_save(path.c_str(), &d), 1);
    std::vector<unsigned char> f = TestReadFile(path);
    EXPECT_EQ(U32(f, 4), f.size() - 8);
    size_t anih = FindChunk(f, "anih");
    ASSERT_GT(anih, 0u);
    // Offset 28 in the header data is its eighth 32-bit field, the default rate.
    EXPECT_EQ(U32(f, anih + 8 + 28), 6u);
    EXPECT_EQ(FindChunk(f, "rate"), 0u);
    Loaded l(path);
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.komaCount, 3);
    ASSERT_NE(l.d.title, nullptr);
    EXPECT_STREQ(l.d.title, "Clock");
    EXPECT_EQ(l.d.author, nullptr);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(l.d.koma[i].delay, 600);
        EXPECT_EQ(l.d.koma[i].x, 10 + i);
        EXPECT_EQ(l.d.koma[i].y, 20 - i);
        EXPECT_EQ(CountDiff(FrameToRgb(l.d.koma[i].image), FrameToRgb(d.koma[i].image)), 0) << i;
    }
    RasFileFreeData(&d);
}

// Different delays: a rate chunk 6, 12; only the 32 x 32 frames are written; a Title of
// 100 characters is cut to 79; a transparent frame comes back with its mask.
TEST(AniSave, RatesSizesTextsAndTransparency)
{
    // The middle frame has the wrong size and a delay of its own, 900. If it were not dropped
    // together with its delay, a 9 would turn up between the rates 6 and 12.
    RasFileData d = MakeRecord({MakeFrame(32, 32, 8, 1), MakeFrame(16, 16, 8, 2), MakeFrame(32, 32, 20, 3)});
    d.koma[0].delay = 600;
    d.koma[1].delay = 900;
    d.koma[2].delay = 1200;
    RasFileKoma &k = d.koma[2];
    RGBQUAD key = RasBmifPalette(k.image)[7];
    k.flags = RAS_KOMA_KEYVALID;
    k.keyRed = key.rgbRed;
    k.keyGreen = key.rgbGreen;
    k.keyBlue = key.rgbBlue;
    d.title = RasText(std::string(100, 'T').c_str());
    d.author = RasText("Somebody");
    std::string path = SavedPath("rates.ani");
    {
        // the expectation holds the written frames only
        RasFileData written{};
        written.komaCount = 2;
        // A shallow copy: the images still belong to d. Only the array is freed here, as
        // RasFileFreeData on both records would free the images twice. It is also done before the
        // save, which changes the entry of the transparent frame.
        written.koma = (RasFileKoma *)RasMalloc(2 * sizeof(RasFileKoma));
        written.koma[0] = d.koma[0];
        written.koma[1] = d.koma[2];
        WriteExpected(path, written, true);
        RasFree(written.koma);
    }
    WriteWant(path, "frames 2\nrate 6\nrates 6 12\ntitle " + std::string(79, 'T') + "\nauthor Somebody\n");
    ASSERT_EQ(g_save(path.c_str(), &d), 1);
    // the written frame's entry came back changed: the transparent colour is now a mask
    EXPECT_FALSE(d.koma[2].flags & RAS_KOMA_KEYVALID);
    std::vector<unsigned char> f = TestReadFile(path);
    size_t inam = FindChunk(f, "INAM");
    ASSERT_GT(inam, 0u);
    // 79 characters and the closing zero byte.
    EXPECT_EQ(U32(f, inam + 4), 80u);
    size_t rate = FindChunk(f, "rate");
    ASSERT_GT(rate, 0u);
    // Two rates of 4 bytes each, one per written frame.
    EXPECT_EQ(U32(f, rate + 4), 8u);
    EXPECT_EQ(U32(f, rate + 8), 6u);
    EXPECT_EQ(U32(f, rate + 12), 12u);
    Loaded l(path);
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.komaCount, 2);
    EXPECT_EQ(l.d.koma[0].delay, 600);
    EXPECT_EQ(l.d.koma[1].delay, 1200);
    EXPECT_EQ(strlen(l.d.title), 79u);
    EXPECT_TRUE(l.d.koma[1].flags & RAS_KOMA_KEYVALID);
    RasFileFreeData(&d);
}

TEST(AniSave, NoThirtyTwoSquareFrameFails)
{
    // The second frame misses the required size by a single row, so a check of the width alone
    // would let it through.
    RasFileData d = MakeRecord({MakeFrame(16, 16, 8, 1), MakeFrame(32, 31, 8, 2)});
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(g_save(TestWorkPath("made/none.ani").c_str(), &d), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrCannotSave);
    EXPECT_EQ(d.komaCount, 2);
    RasFileFreeData(&d);
}

TEST(AniExports, Identity)
{
    Plugin p("fmtANI.DLL", "ANI");
    ASSERT_NE(p.module, nullptr);
    EXPECT_EQ(((RasLibTypeProc)p.Entry("LibType"))(), 0x2486B3u);
    EXPECT_EQ(((RasLibBitPerPixelProc)p.Entry("LibBitPerPixel"))(), 0x88u);
    EXPECT_EQ(((RasLibDelayOneSecProc)p.Entry("LibDelayOneSec"))(), 60);
    // The content check must accept an animated cursor and turn down a plain one.
    EXPECT_EQ(p.Chk()(FixturePath("ani/seq.ani").c_str()), 1);
    EXPECT_EQ(p.Chk()(FixturePath("ani/c1.cur").c_str()), 0);
}

}  // namespace
