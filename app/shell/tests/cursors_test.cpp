// The cursor cache on real cursor handles: system cursors, cursors of a module's
// resources, cursor files (written here) and the mapping of the system arrow to the file
// the settings name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursors.h"
#include "testutil.h"

namespace {

// A 32 x 32 monochrome cursor file with the given hot spot.
std::vector<unsigned char> CursorFile(int hotX, int hotY)
{
    // Builds the file in memory, low byte first as the format wants. Its parts are a 6-byte
    // directory, one 16-byte entry, the bitmap header, two colours and the two masks.
    std::vector<unsigned char> f;
    auto u16 = [&](int v) { f.push_back((unsigned char)v), f.push_back((unsigned char)(v >> 8)); };
    auto u32 = [&](unsigned v) { u16((int)(v & 0xFFFF)), u16((int)(v >> 16)); };
    // Header 40, two colours of 4 bytes, then two masks of 32 rows with 4 bytes each: 304 bytes in
    // all.
    const unsigned imageSize = 40 + 8 + 128 + 128;
    u16(0), u16(2), u16(1);                           // directory: cursor, one image
    f.push_back(32), f.push_back(32), f.push_back(0), f.push_back(0);
    // In a cursor entry the hot spot takes the two words that hold planes and bit count in an
    // icon. The image starts at 22, after directory and entry (6 + 16).
    u16(hotX), u16(hotY), u32(imageSize), u32(22);    // entry
    // The height is 64, twice the cursor's, because the header counts both masks stacked; 256 is
    // their size together.
    u32(40), u32(32), u32(64), u16(1), u16(1), u32(0), u32(256), u32(0), u32(0), u32(0), u32(0);
    u32(0x000000), u32(0xFFFFFF);                     // black, white
    // Each row has 4 bytes, so the pattern flips from one row to the next.
    for (int i = 0; i < 128; i++)
        f.push_back(i % 8 < 4 ? 0xF0 : 0x0F);         // XOR mask
    for (int i = 0; i < 128; i++)
        f.push_back(0x00);                            // AND mask: all drawn
    return f;
}

// Returns the full path of the written file. A failed write is reported with EXPECT, since ASSERT
// cannot be used in a function that returns a value.
std::string WriteCursor(const std::string &name, int hotX, int hotY)
{
    char full[MAX_PATH];
    std::string path = TestWorkPath(name);
    std::vector<unsigned char> f = CursorFile(hotX, hotY);
    EXPECT_TRUE(TestWriteFile(path, f.data(), f.size()));
    GetFullPathNameA(path.c_str(), sizeof(full), full, nullptr);
    return full;
}

// Gives (-1, -1) for a null or destroyed cursor, which no test expects as a hot spot. GetIconInfo
// creates new bitmaps at each call, and the caller must delete them; a monochrome cursor has no
// colour bitmap.
POINT HotSpot(HCURSOR c)
{
    ICONINFO info;
    POINT p = {-1, -1};
    if (c && GetIconInfo(c, &info)) {
        p.x = (LONG)info.xHotspot;
        p.y = (LONG)info.yHotspot;
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
    }
    return p;
}

// Pushes the file's write time forward, as an edit of the file a little later would.
void Touch(const std::string &path, int seconds)
{
    HANDLE f = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    FILETIME t;
    GetFileTime(f, nullptr, nullptr, &t);
    // File times count units of 100 ns in two 32-bit halves. Adding in 64 bits carries between
    // them; 10 seconds are 100,000,000 units.
    ULARGE_INTEGER v;
    v.LowPart = t.dwLowDateTime, v.HighPart = t.dwHighDateTime;
    v.QuadPart += (ULONGLONG)seconds * 10000000ULL;
    t.dwLowDateTime = v.LowPart, t.dwHighDateTime = v.HighPart;
    SetFileTime(f, nullptr, nullptr, &t);
    CloseHandle(f);
}

// CurInit is given the arrow buffer itself, and the tests rewrite it afterwards to change the
// setting, so it must live until TearDown. Empty means the system arrow. The module passed is the
// one searched when the first argument of CurGet is 0.
class Cursors : public ::testing::Test {
protected:
    char arrow[512] = "";
    void SetUp() override { CurInit(GetModuleHandleA("user32.dll"), arrow); }
    void TearDown() override { CurFreeAll(); }
};

TEST_F(Cursors, SystemWaitCursorWithoutTheHourglassFile)
{
    // With that file present the wait cursor need not be the system's own handle, which is what
    // the test compares.
    if (GetFileAttributesA("c:\\windows\\cursors\\Hourglas.ani") != INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "the hourglass file exists on this system";
    int wait = CurGet(1, IDC_WAIT);
    ASSERT_NE(0, wait);
    // LoadCursorA returns the same shared handle each time for a system cursor, so handles can be
    // compared directly.
    EXPECT_EQ(LoadCursorA(nullptr, IDC_WAIT), CurGetHandle(wait));
    EXPECT_EQ(wait, CurGet(1, IDC_WAIT)) << "found again, not loaded again";
    int cross = CurGet(1, IDC_CROSS);
    EXPECT_NE(wait, cross);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_CROSS), CurGetHandle(cross));
}

TEST_F(Cursors, ArrowFollowsTheSettingsFile)
{
    int plain = CurGet(1, IDC_ARROW);
    ASSERT_NE(0, plain);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), CurGetHandle(plain));
    std::string a = WriteCursor("arrow_a.cur", 5, 7);
    std::string b = WriteCursor("arrow_b.cur", 9, 3);
    // Only the buffer changes, without a new CurInit: the name is looked at on each request for
    // the arrow.
    lstrcpyA(arrow, a.c_str());
    int fromA = CurGet(1, IDC_ARROW);
    ASSERT_NE(0, fromA);
    EXPECT_NE(plain, fromA);
    EXPECT_EQ(5, HotSpot(CurGetHandle(fromA)).x);
    EXPECT_EQ(7, HotSpot(CurGetHandle(fromA)).y);
    lstrcpyA(arrow, b.c_str());
    int fromB = CurGet(1, IDC_ARROW);
    EXPECT_NE(fromA, fromB);
    EXPECT_EQ(9, HotSpot(CurGetHandle(fromB)).x);
    lstrcpyA(arrow, a.c_str());
    // Going back to the first file finds its earlier item, so switching does not drop loaded
    // cursors.
    EXPECT_EQ(fromA, CurGet(1, IDC_ARROW));
    // A file that does not load gives the system arrow.
    lstrcpyA(arrow, (a + ".missing").c_str());
    EXPECT_EQ(plain, CurGet(1, IDC_ARROW));
}

TEST_F(Cursors, FileChangedOnDiskLoadsAsANewItem)
{
    std::string path = WriteCursor("changing.cur", 1, 2);
    int first = CurGetFile(path.c_str());
    ASSERT_NE(0, first);
    EXPECT_EQ(first, CurGetFile(path.c_str()));
    std::vector<unsigned char> f = CursorFile(11, 12);
    ASSERT_TRUE(TestWriteFile(path, f.data(), f.size()));
    // Both versions are 326 bytes long and are written almost at once. The time is moved so that
    // the change shows even where file times are coarse.
    Touch(path, 10);
    int second = CurGetFile(path.c_str());
    ASSERT_NE(0, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(11, HotSpot(CurGetHandle(second)).x);
    EXPECT_EQ(1, HotSpot(CurGetHandle(first)).x) << "the old item stays usable";
    // Two items now share this path, and the lookup must give the newer one.
    EXPECT_EQ(second, CurGetFile(path.c_str()));
    EXPECT_EQ(0, CurGetFile((path + ".none").c_str()));
    EXPECT_EQ(0, CurGetFile(""));
    EXPECT_EQ(0, CurGetFile(nullptr));
}

// 32512 is also the number of IDC_ARROW, but with 0 as first argument it names a resource of the
// module given to CurInit.
TEST_F(Cursors, ResourceCursorsOfTheModule)
{
    // user32 carries the standard cursors as resources of its own.
    int normal = CurGet(0, MAKEINTRESOURCEA(32512));
    ASSERT_NE(0, normal);
    EXPECT_NE(nullptr, CurGetHandle(normal));
    EXPECT_EQ(normal, CurGet(0, MAKEINTRESOURCEA(32512)));
    EXPECT_EQ(0, CurGet(0, "NOSUCHCURSOR"));
    EXPECT_EQ(0, CurGet(0, ""));
    EXPECT_EQ(0, CurGet(0, nullptr));
}

TEST_F(Cursors, SetAndRestoreOnce)
{
    HCURSOR before = LoadCursorA(nullptr, IDC_IBEAM);
    SetCursor(before);
    int wait = CurGet(1, IDC_WAIT);
    // The cursor shown at this moment is what CurRestore brings back.
    CurSet(wait);
    EXPECT_EQ(CurGetHandle(wait), GetCursor());
    CurRestore();
    EXPECT_EQ(before, GetCursor());
    HCURSOR other = LoadCursorA(nullptr, IDC_SIZEALL);
    SetCursor(other);
    // The first restore used up the remembered cursor, so this one must leave the newly set cursor
    // alone.
    CurRestore();
    EXPECT_EQ(other, GetCursor()) << "restored only once";
    CurSet(0);
    CurSet(999);
    EXPECT_EQ(other, GetCursor()) << "an invalid index does nothing";
}

TEST_F(Cursors, FreeAllDestroysLoadedCursors)
{
    std::string path = WriteCursor("freed.cur", 3, 3);
    int file = CurGetFile(path.c_str());
    // The handle is taken before CurFreeAll, because the index gives null afterwards and the
    // handle is needed to see that the cursor itself is gone.
    HCURSOR c = CurGetHandle(file);
    int system = CurGet(1, IDC_HAND);
    ASSERT_NE(nullptr, c);
    CurFreeAll();
    EXPECT_EQ(nullptr, CurGetHandle(file));
    EXPECT_EQ(nullptr, CurGetHandle(system));
    ICONINFO info;
    EXPECT_FALSE(GetIconInfo(c, &info)) << "the file cursor was destroyed";
    EXPECT_TRUE(GetIconInfo(LoadCursorA(nullptr, IDC_HAND), &info)) << "system cursors stay";
    // These bitmaps come from the second GetIconInfo call; the failed first one created none.
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
}

} // namespace
