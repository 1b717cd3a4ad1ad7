// The thumbnail store in memory: recording and replacing thumbnails, the small thumbnail
// made from the big one, removal, and where a folder's store file is placed.
#include <gtest/gtest.h>

#include <string>

#include "pixhub.h"
#include "testutil.h"

namespace {

// Takes the string by value, so the caller's path keeps its slashes. The backslash form is needed
// because the last test compares whole paths as text.
std::string Win(std::string p)
{
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}

// A 24-bit picture with a gradient (caller frees).
BMIF *Picture(int w, int h, int bits = 24)
{
    BMIF *b = RasCreateClearBMIFStruct(1, bits, w, h);
    // Only 24-bit pictures get the gradient. At another depth the bitmap stays as created, and a
    // failed creation is returned as null.
    if (b && bits == 24) {
        BYTE *p = RasBmifBits(b);
        int stride = RasStride(w, 24);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // The ramp depends on the column and the next byte on the row, so pixels differ by
                // place. The division keeps values below 255: at w = 120 the last column gets 119
                // * 255 / 120 = 252.
                p[y * stride + x * 3] = (BYTE)(x * 255 / w);
                p[y * stride + x * 3 + 1] = (BYTE)(y * 255 / h);
                p[y * stride + x * 3 + 2] = 128;
            }
    }
    return b;
}

// The null check here is only an EXPECT and does not stop a test, so each caller asserts the
// result again before using it. The caller also closes the store.
RasSamnair *EmptyStore()
{
    std::string folder = Win(TestWorkPath("empty"));
    RasSamnair *s = RasSamnairOpen(folder.c_str(), 0);
    EXPECT_NE(s, nullptr);
    return s;
}

TEST(Samnair, EntriesStaySortedWithoutRegardToCase)
{
    RasSamnair *s = EmptyStore();
    ASSERT_NE(s, nullptr);
    const char *names[] = {"b.bmp", "A.gif", "c.jpg", "a.GIF", "B.BMP"};
    // Five puts leave three records, because a name that differs only in case finds the existing
    // one. The later spelling wins: "a.GIF" takes over from "A.gif", and "B.BMP" from "b.bmp".
    for (const char *n : names)
        RasSamnairPut2(1, s, n, 7, 1000, 300, 200, 1, 0, 0, 0, 0, 0, Picture(120, 80));
    ASSERT_EQ(s->count, 3);
    EXPECT_STREQ(s->entries[0]->name, "a.GIF");
    EXPECT_STREQ(s->entries[1]->name, "B.BMP");
    EXPECT_STREQ(s->entries[2]->name, "c.jpg");
    EXPECT_EQ(RasSamnairGet(s, "C.JPG"), s->entries[2]);
    EXPECT_EQ(RasSamnairGet(s, "d.jpg"), nullptr);
    EXPECT_EQ(s->capacity, 16);
    // Twenty more names make 23 entries, more than the 16 slots, so the table has to grow while
    // keeping its order.
    for (int i = 0; i < 20; i++) {
        std::string n = "p" + std::to_string(i) + ".bmp";
        RasSamnairPut2(0, s, n.c_str(), 1, 1, 10, 10, 1, 0, 0, 0, 0, 0, Picture(10, 10));
    }
    EXPECT_EQ(s->count, 23);
    EXPECT_EQ(s->capacity, 32);
    // Strictly less, so this rules out names equal but for case as well as a wrong order.
    for (int i = 1; i < s->count; i++)
        EXPECT_LT(lstrcmpiA(s->entries[i - 1]->name, s->entries[i]->name), 0);
    EXPECT_EQ(RasSamnairClose(s, nullptr, 0, 1), 1);
}

// For an unchanged picture, size decides whether a new thumbnail is taken. A different
// display-size bit or a different file time overrides that.
TEST(Samnair, StoredThumbnailIsReplacedOnlyByALargerOne)
{
    RasSamnair *s = EmptyStore();
    ASSERT_NE(s, nullptr);
    // as read from a store file: position and offset
    RasSamnairEntry *e = RasSamnairPutFOST2(1, s, "a.bmp", 50, 4000, 640, 480, 1, 0, 0, 0, 0, 1, 120, 90, 24, 64, 128);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->position, 64u);
    EXPECT_EQ(e->big.offset, 128u);
    // The exact comparison also shows that RAS_SLOT_CHANGED is clear: a thumbnail recorded from
    // its place in a file has nothing to write back.
    EXPECT_EQ(e->big.flags, (DWORD)(RAS_SLOT_BIG | RAS_SLOT_BIGSIZE));
    BMIF *smaller = Picture(96, 72);
    // 96 x 72 is below the recorded 120 x 90, so the put returns null. The slot's image stays
    // null, since only the thumbnail's offset is known.
    EXPECT_EQ(RasSamnairPutCMP(1, s, "a.bmp", 50, 4000, 640, 480, 1, 0, 0, 1, 96, 72, 24, smaller), nullptr);
    EXPECT_EQ(e->big.width, 120);
    EXPECT_EQ(e->big.image, nullptr);
    RasFree(smaller);  // (not taken: still the caller's)
    BMIF *larger = Picture(160, 120);
    // When the put succeeds, the store keeps this very pointer and not a copy, so the test must
    // not free it.
    EXPECT_EQ(RasSamnairPutCMP(1, s, "a.bmp", 50, 4000, 640, 480, 1, 0, 0, 1, 160, 120, 24, larger), e);
    EXPECT_EQ(e->big.width, 160);
    EXPECT_EQ(e->big.image, larger);
    EXPECT_TRUE(e->big.flags & RAS_SLOT_CHANGED);
    // a different display-size bit replaces even a smaller one
    BMIF *other = Picture(60, 40);
    EXPECT_EQ(RasSamnairPutCMP(1, s, "a.bmp", 50, 4000, 640, 480, 1, 0, 0, 0, 60, 40, 24, other), e);
    EXPECT_EQ(e->big.image, other);
    // a changed picture (other time) loses both thumbnails but keeps its record
    RasSamnairPutFOST2(0, s, "a.bmp", 50, 4000, 640, 480, 1, 0, 0, 0, 0, 1, 80, 60, 24, 64, 512);
    EXPECT_EQ(e->small.offset, 512u);
    BMIF *fresh = Picture(100, 75);
    // Only the time differs, 51 against 50. The same entry comes back, so e can still be read, but
    // the small thumbnail's offset drops to 0 although the new image is a big one.
    EXPECT_EQ(RasSamnairPutCMP(1, s, "a.bmp", 51, 4000, 640, 480, 1, 0, 0, 1, 100, 75, 24, fresh), e);
    EXPECT_EQ(e->small.offset, 0u);
    EXPECT_TRUE(e->small.flags & RAS_SLOT_CHANGED);
    EXPECT_EQ(e->time, 51u);
    EXPECT_EQ(RasSamnairClose(s, nullptr, 0, 0), 1);
}

TEST(Samnair, SmallThumbnailOfAMemoryOnlyEntryReplacesTheEntry)
{
    RasSamnair *s = EmptyStore();
    ASSERT_NE(s, nullptr);
    // The entry has an image but no position in a store file. Its big thumbnail is therefore lost
    // when the small one is put below.
    RasSamnairEntry *e = RasSamnairPut2(1, s, "x.gif", 1, 2, 300, 300, 1, 1, 0, 0, 0, 1, Picture(150, 150));
    ASSERT_NE(e, nullptr);
    // The pointer is taken again from the call, so the checks below do not rely on the entry
    // returned before.
    e = RasSamnairPut2(0, s, "x.gif", 1, 2, 300, 300, 1, 1, 0, 0, 0, 0, Picture(50, 50));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->big.image, nullptr);
    EXPECT_EQ(e->big.width, 0);
    ASSERT_NE(e->small.image, nullptr);
    EXPECT_EQ(e->flags, (DWORD)RAS_SN_ANIMATION);
    // Asking for the big thumbnail gives null, though a small one is there: the small one does not
    // stand in for it.
    EXPECT_EQ(RasSamnairGetBMIF(1, 1, e), nullptr);
    EXPECT_EQ(RasSamnairGetBMIF(0, 0, e), nullptr);  // nothing wanted
    EXPECT_EQ(RasSamnairGetBMIF(0, 1, nullptr), nullptr);
    // nothing to record: no image, no position
    EXPECT_EQ(RasSamnairPut2(1, s, "y.gif", 1, 2, 3, 4, 1, 0, 0, 0, 0, 0, nullptr), nullptr);
    // A position of 64 is not enough by itself. With offset 0 there is no stored thumbnail to
    // record.
    EXPECT_EQ(RasSamnairPutFOST2(1, s, "y.gif", 1, 2, 3, 4, 1, 0, 0, 0, 0, 0, 9, 9, 8, 64, 0), nullptr);
    EXPECT_EQ(RasSamnairPut2(1, nullptr, "y.gif", 1, 2, 3, 4, 1, 0, 0, 0, 0, 0, nullptr), nullptr);
    RasSamnairClose(s, nullptr, 0, 0);
}

// The small size fits a 100 x 100 box in proportion, rounded to nearest: 150 x 301 gives 150 * 100
// / 301 = 49.8, so 50 wide. A picture that already fits, such as 80 x 60, is not enlarged.
TEST(Samnair, SmallThumbnailIsMadeFromTheBigOne)
{
    struct Case {
        int bw, bh, sw, sh;
    } cases[] = {{300, 150, 100, 50}, {80, 60, 80, 60}, {150, 301, 50, 100}, {101, 3, 100, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bw) + " x " + std::to_string(c.bh));
        RasSamnair *s = EmptyStore();
        ASSERT_NE(s, nullptr);
        BMIF *big = Picture(c.bw, c.bh);
        RasSamnairEntry *e = RasSamnairPut2(1, s, "p.bmp", 1, 2, 1000, 1000, 1, 0, 0, 0, 0, 1, big);
        ASSERT_NE(e, nullptr);
        // Only a big thumbnail was put, so this call makes the small one. It keeps one in the
        // entry and hands out a separate bitmap, which the caller frees.
        BMIF *small = RasSamnairGetBMIF(0, 1, e);
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(small->biWidth, c.sw);
        EXPECT_EQ(small->biHeight, c.sh);
        EXPECT_NE(small, big);
        ASSERT_NE(e->small.image, nullptr);
        EXPECT_NE(e->small.image, small);
        EXPECT_EQ(e->small.width, c.sw);
        EXPECT_EQ(e->small.height, c.sh);
        // The display-size bit carries over from the big slot, which was put with 1, while
        // RAS_SLOT_BIG stays clear.
        EXPECT_TRUE(e->small.flags & RAS_SLOT_BIGSIZE);
        EXPECT_FALSE(e->small.flags & RAS_SLOT_BIG);
        if (c.bw == c.sw && c.bh == c.sh) {
            // With equal sizes, header and pixels must match byte for byte, so no resampling may
            // touch them.
            EXPECT_EQ(memcmp(small, big, RasGetBMIFSize(big)), 0);
        }
        RasFree(small);
        // the big one is handed out as a copy
        BMIF *copy = RasSamnairGetBMIF(1, 1, e);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, big);
        EXPECT_EQ(memcmp(copy, big, RasGetBMIFSize(big)), 0);
        RasFree(copy);
        RasSamnairClose(s, nullptr, 0, 0);
    }
}

TEST(Samnair, DeletingAndTheLzwBits)
{
    RasSamnair *s = EmptyStore();
    ASSERT_NE(s, nullptr);
    RasSamnairPut2(1, s, "a.gif", 1, 2, 30, 30, 1, 0, 0, 0, 0, 0, Picture(30, 30));
    RasSamnairPut2(1, s, "b.gif", 1, 2, 30, 30, 1, 0, 0, 0, 0, 0, Picture(30, 30));
    // Recorded by position and offset only, without an image, so that there is a stored thumbnail
    // to drop further down.
    RasSamnairPutFOST2(0, s, "c.gif", 1, 2, 30, 30, 1, 0, 0, 0, 0, 0, 30, 30, 8, 64, 192);
    RasSamnairEntry *a = RasSamnairGet(s, "a.gif");
    // The entry is returned only when its bits change. Null means either that they were already so
    // or that the name is unknown.
    EXPECT_EQ(RasSamnairResetUseLZW(s, "A.GIF", 1), a);
    EXPECT_EQ(a->flags, (DWORD)(RAS_SN_LZWKNOWN | RAS_SN_USELZW));
    EXPECT_EQ(RasSamnairResetUseLZW(s, "a.gif", 1), nullptr);  // already so
    EXPECT_EQ(RasSamnairResetUseLZW(s, "a.gif", 0), a);
    // Clearing the use bit leaves the known bit set, so a known "no" is still recorded.
    EXPECT_EQ(a->flags, (DWORD)RAS_SN_LZWKNOWN);
    EXPECT_EQ(RasSamnairResetUseLZW(s, "zz.gif", 0), nullptr);
    // dropping a stored thumbnail marks it changed for the next write-back
    RasSamnairEntry *c = RasSamnairGet(s, "c.gif");
    // Drops the thumbnail but not the record: c stays readable, and the count of 2 below still
    // includes it.
    EXPECT_EQ(RasSamnairDeleteInfo(s, 0, "c.gif"), 1);
    EXPECT_EQ(c->small.offset, 0u);
    EXPECT_TRUE(c->small.flags & RAS_SLOT_CHANGED);
    EXPECT_EQ(RasSamnairDeleteInfo(s, 1, "nothing"), 0);
    // A null store counts as success, while a missing name in a real store gives 0.
    // RasSamnairDelete follows the same rule.
    EXPECT_EQ(RasSamnairDeleteInfo(nullptr, 1, "nothing"), 1);
    EXPECT_EQ(RasSamnairDelete(s, "B.gif"), 1);
    EXPECT_EQ(RasSamnairDelete(s, "B.gif"), 0);
    EXPECT_EQ(RasSamnairDelete(nullptr, "B.gif"), 1);
    EXPECT_EQ(s->count, 2);
    // Removes "a.gif" by index, and "c.gif" moves down to index 0.
    RasSamnairOneFree(s, 0);
    RasSamnairOneFree(s, 5);  // (outside: nothing)
    ASSERT_EQ(s->count, 1);
    EXPECT_STREQ(s->entries[0]->name, "c.gif");
    RasSamnairClose(s, nullptr, 0, 0);
    EXPECT_EQ(RasSamnairClose(nullptr, nullptr, 0, 1), 1);
}

TEST(Samnair, StoreInTheMirrorOfAFixedDiskFolderMovesIntoTheFolder)
{
    std::string folder = Win(TestWorkPath("fixed/pics"));
    TestMakeDirs(folder);
    char mirror[1040];
    ASSERT_EQ(RasPDgetAppDir(mirror, folder.c_str()), 1) << "the test folder lies on a fixed disk";
    std::string inMirror = std::string(mirror) + "\\MV.MVSD";
    std::string inFolder = folder + "\\MV.MVSD";
    // A store left in the folder by an earlier run would hide whether the move took place, so it
    // goes first.
    DeleteFileA(inFolder.c_str());
    TestMakeDirs(mirror);
    ASSERT_TRUE(TestWriteFile(inMirror, "SKMV2.56", 8));
    char out[1040];
    // The folder is passed with a trailing backslash, and the result must still hold a single
    // separator before the file name.
    ASSERT_EQ(RasSamnairGetFname(out, (folder + "\\").c_str()), 1);
    EXPECT_STREQ(out, inFolder.c_str());
    // The 8 bytes are those written to the mirror, so the file was moved and not created anew.
    EXPECT_EQ(TestReadFile(inFolder).size(), 8u);
    EXPECT_EQ(GetFileAttributesA(inMirror.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(mirror), INVALID_FILE_ATTRIBUTES) << "the empty mirror folder is removed";
    EXPECT_TRUE(GetFileAttributesA(inFolder.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    // an empty store of the folder (no reading) names that file
    RasSamnair *s = RasSamnairOpen(folder.c_str(), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->path, inFolder.c_str());
    EXPECT_STREQ(s->folder, folder.c_str());
    EXPECT_EQ(s->count, 0);
    RasSamnairClose(s, nullptr, 0, 1);
    SetFileAttributesA(inFolder.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(inFolder.c_str());
}

}  // namespace
