/*
 * Exercises the raster core's file calls on real files in the test work folder: load and save by
 * name, and open, read, write, seek, truncate and size through a handle. MakeFile lays down a
 * known byte pattern, and the tests compare bytes, sizes, positions and the error code left
 * behind. Progress goes through Record, which logs into g_calls and cancels according to
 * g_answerAfter. Both are shared by the tests, so a test that uses Record sets them first, and one
 * that asked for a cancel puts g_answerAfter back to -1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pixhub.h"
#include "testutil.h"

namespace {

struct Call {
    int total, done;
};
std::vector<Call> g_calls;
int g_answerAfter = -1;  // answer 0 once this many calls were made; -1 never

// The call is logged before the count is tested, so g_answerAfter = 1 already makes the first call
// answer 0. Answering 0 stops the reader, 1 lets it go on.
int CALLBACK Record(int total, int done)
{
    g_calls.push_back({total, done});
    return (g_answerAfter >= 0 && (int)g_calls.size() >= g_answerAfter) ? 0 : 1;
}

std::string MakeFile(const std::string &name, int size)
{
    std::vector<unsigned char> bytes(size);
    // Byte i is (i * 13 + 7) mod 256, that is 7, 20, 33 and so on, so a read that starts a byte
    // off gives other contents.
    for (int i = 0; i < size; i++)
        bytes[i] = (unsigned char)(i * 13 + 7);
    std::string path = TestWorkPath("files/" + name);
    EXPECT_TRUE(TestWriteFile(path, bytes.data(), bytes.size()));
    return path;
}

TEST(FileAccess, ReadsInPiecesWithProgress)
{
    // A piece is 65536 bytes and done is the running total. A file that exactly fills a piece
    // brings one call, not a second empty one, while a single byte more brings a second call with
    // done = 65537.
    struct Case {
        int size;
        std::vector<Call> calls;
    } cases[] = {
        {65536, {{65536, 65536}}},
        {65537, {{65537, 65536}, {65537, 65537}}},
        {10, {{10, 10}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        std::string path = MakeFile("piece" + std::to_string(c.size), c.size);
        std::vector<unsigned char> buf(c.size);
        g_calls.clear();
        g_answerAfter = -1;
        EXPECT_NE(LoadRasFile2(path.c_str(), buf.data(), c.size, Record), 0);
        // This has to be an ASSERT, because the loop below indexes g_calls by the expected count.
        ASSERT_EQ(g_calls.size(), c.calls.size());
        for (size_t i = 0; i < c.calls.size(); i++) {
            EXPECT_EQ(g_calls[i].total, c.calls[i].total);
            EXPECT_EQ(g_calls[i].done, c.calls[i].done);
        }
        EXPECT_EQ(buf, TestReadFile(path));
    }
}

TEST(FileAccess, CancelStopsAfterFirstPiece)
{
    const int size = 200 * 1024;
    std::string path = MakeFile("cancel", size);
    HANDLE h = OpenRasFile(path.c_str(), 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The fill marks bytes the read must not touch. The file holds 7 at offset 65536, so an 0xEE
    // still there cannot be file data.
    std::vector<unsigned char> buf(size, 0xEE);
    g_calls.clear();
    g_answerAfter = 1;
    RasSetErrorAndWarningCode(5);
    int done = -1;
    EXPECT_EQ(ReadRasFile2(h, buf.data(), size, &done, Record), 0);
    EXPECT_EQ(done, 65536);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(RasGetErrorAndWarningCode(), 5);  // a cancel is not an error
    EXPECT_EQ(buf[65535], (unsigned char)(65535 * 13 + 7));
    EXPECT_EQ(buf[65536], 0xEE);
    // Moving by 0 from the current position (origin 1) just reports it: a cancelled read leaves
    // the handle right behind the piece it delivered.
    EXPECT_EQ(SeekRasFile(h, 0, 1), 65536);
    CloseRasFile(h);
    g_answerAfter = -1;
}

TEST(FileAccess, ShortReadAndMissingFile)
{
    std::string path = MakeFile("six", 6);
    unsigned char buf[10];
    RasSetErrorAndWarningCode(0);
    // The file has 6 bytes and 10 are asked for; a partly filled buffer counts as a failed read.
    EXPECT_EQ(LoadRasFile(path.c_str(), buf, 10), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrReadFailed);
    EXPECT_NE(LoadRasFile(path.c_str(), buf, 6), 0);
    EXPECT_NE(LoadRasFile(path.c_str(), buf, 0), 0);  // nothing to read is success

    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(LoadRasFile(TestWorkPath("files/missing.bin").c_str(), buf, 1), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrOpenFailed);
    EXPECT_EQ(GetRasFileSize(TestWorkPath("files/missing.bin").c_str()), 0);
    EXPECT_EQ(GetRasFileSize(path.c_str()), 6);
    EXPECT_EQ(OpenRasFile(nullptr, 0), INVALID_HANDLE_VALUE);
}

// The size of a plain name, a folder, a missing name and a search pattern (the first
// file it finds), as a directory search would give them.
TEST(FileAccess, FileSizeOfNamesAndPatterns)
{
    std::string sized = MakeFile("sizeonly_one.bin", 1234);
    std::string empty = MakeFile("sizeonly_empty.bin", 0);
    std::string folder = TestWorkPath("files/sizeonly_dir");
    // The result is not looked at, so a folder left by an earlier run will do.
    CreateDirectoryA(folder.c_str(), nullptr);
    struct Case {
        std::string path;
        int size;
    } cases[] = {
        {sized, 1234},
        {empty, 0},
        {folder, 0},
        {folder + "\\", 0},
        {TestWorkPath("files/sizeonly_missing.bin"), 0},
        {TestWorkPath("files/sizeonly_o*.bin"), 1234},
        {TestWorkPath("files/sizeonly_one.b?n"), 1234},
        {TestWorkPath("files/sizeonly_n*.bin"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetRasFileSize(c.path.c_str()), c.size);
    }
    EXPECT_EQ(GetRasFileSize(nullptr), 0);
    EXPECT_EQ(GetRasFileSize(""), 0);
}

TEST(FileAccess, TruncateVersusKeep)
{
    std::string path = MakeFile("keep", 100);
    HANDLE h = OpenRasFileRW(path.c_str());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetSizeRasFile(h), 100);
    CloseRasFile(h);
    EXPECT_EQ(TestReadFile(path).size(), 100u);

    // With 1 as the second argument the open itself empties the file: the size is 0 before
    // anything is written.
    h = OpenRasFile(path.c_str(), 1);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetSizeRasFile(h), 0);
    CloseRasFile(h);
    EXPECT_EQ(TestReadFile(path).size(), 0u);

    std::string fresh = TestWorkPath("files/fresh_rw");
    // A file left by an earlier run would hide whether the open creates one.
    DeleteFileA(fresh.c_str());
    h = OpenRasFileRW(fresh.c_str());  // created when missing
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseRasFile(h);
    EXPECT_TRUE(GetFileAttributesA(fresh.c_str()) != INVALID_FILE_ATTRIBUTES);
}

TEST(FileAccess, SeekOriginsAndTruncate)
{
    std::string path = MakeFile("seek", 1000);
    HANDLE h = OpenRasFileRW(path.c_str());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The cases share one handle and build on each other, so their order matters: 100 from the
    // start, 50 on to 150, 10 before the end of 1000 is 990, the unknown origin 7 counts from the
    // start and gives 25, and 5 back from there is 20.
    struct Case {
        int offset, origin, expect;
    } cases[] = {
        {100, 0, 100}, {50, 1, 150}, {-10, 2, 990}, {25, 7, 25}, {-5, 1, 20},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SeekRasFile(h, c.offset, c.origin), c.expect) << c.offset << "," << c.origin;
    // The position is 20 here, yet the file ends up 300 long: the length comes from the argument,
    // not from the position.
    EXPECT_NE(TruncateFile(h, 300), 0);
    EXPECT_EQ(GetSizeRasFile(h), 300);
    CloseRasFile(h);
    EXPECT_EQ(GetRasFileSize(path.c_str()), 300);
}

TEST(FileAccess, WriteAndSaveRoundTrip)
{
    std::vector<unsigned char> data(150000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (unsigned char)(i >> 3);
    std::string path = TestWorkPath("files/saved.bin");
    EXPECT_NE(SaveRasFile(path.c_str(), data.data(), (int)data.size()), 0);
    EXPECT_EQ(TestReadFile(path), data);

    // Writing through a handle opened for reading fails with -33.
    HANDLE h = OpenRasFile(path.c_str(), 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    RasSetErrorAndWarningCode(0);
    int done = 0;
    EXPECT_EQ(WriteRasFile(h, data.data(), 10, &done), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrWriteFailed);
    CloseRasFile(h);

    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(SaveRasFile("Z:/no/such/folder/x.bin", data.data(), 10), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrOpenFailed);
}

TEST(FileAccess, SharedReadRetry)
{
    std::string path = MakeFile("shared", 16);
    // Another reader that shares reading: the first exclusive try fails, the retry works.
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    unsigned char buf[16];
    EXPECT_NE(LoadRasFile(path.c_str(), buf, 16), 0);
    // A writer holds it exclusively: reading fails with -3.
    CloseHandle(other);
    // Share mode 0 shuts out other opens for as long as the handle lives, so the retry that shares
    // reading fails too.
    other = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(LoadRasFile(path.c_str(), buf, 16), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrOpenFailed);
    CloseHandle(other);
}

TEST(FileAccess, CheckWithoutCallbackContinues)
{
    // Without a callback the answer is 1, go on; with one, its own answer is passed back.
    EXPECT_EQ(RasFileRWchk(10, 5, nullptr), 1);
    g_calls.clear();
    g_answerAfter = 1;
    EXPECT_EQ(RasFileRWchk(10, 5, Record), 0);
    g_answerAfter = -1;
}

}  // namespace
