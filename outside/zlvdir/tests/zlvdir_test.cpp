/*
 * Checks folder search, file status, the time word and current-folder calls against real files in
 * the test work folder. The fixture rebuilds a small tree before each test, and the expected names
 * and sizes come from it. Searches follow one pattern: open, read the record, step until no match
 * is left, then close the handle.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testutil.h"
#include "zlvdir.h"

namespace {

std::string Work(const std::string &rel) { return TestWorkPath(rel); }

// Overwrites an existing file, so it also serves to renew the write time. A failed ASSERT leaves
// only this helper, not the calling test.
void Touch(const std::string &path, int size)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string bytes(size, 'x');
    DWORD put;
    WriteFile(h, bytes.data(), size, &put, nullptr);
    CloseHandle(h);
}

class ZlvDir : public ::testing::Test {
protected:
    // The listing test expects exactly these names, so an entry added here must be added there as
    // well.
    void SetUp() override
    {
        TestMakeDirs(Work("tree/sub"));
        Touch(Work("tree/a.bmp"), 10);
        Touch(Work("tree/b.gif"), 2000);
        Touch(Work("tree/fmtX.dll"), 1);
    }
};

TEST_F(ZlvDir, ListsAFolderWithSizesAndFolders)
{
    BYTE rec[ZLV_FIND_RECORD_SIZE];
    HANDLE h;
    ASSERT_TRUE(ZlvFindFirstFile(&h, (Work("tree") + "\\*.*").c_str(), rec));
    std::set<std::string> names, folders;
    // The first match is already in the record when the search opens, hence the test at the bottom
    // of the loop.
    do {
        std::string n = ZlvFindGetFname(rec);
        names.insert(n);
        if (ZlvFindChkAttribute(rec, ZLV_ATTR_FOLDER))
            folders.insert(n);
        if (n == "b.gif") {
            EXPECT_EQ(ZlvFindGetFileSizeLow(rec), 2000u);
            EXPECT_EQ(ZlvFindGetFileSizeHigh(rec), 0u);
        }
    } while (ZlvFindNextFile(h, rec));
    ZlvFindClose(h);
    // "*.*" also matches names without a dot, such as sub. Sets keep the check independent of the
    // order in which entries arrive.
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a.bmp", "b.gif", "fmtX.dll", "sub"}));
    EXPECT_EQ(folders, (std::set<std::string>{".", "..", "sub"}));

    ASSERT_TRUE(ZlvFindFirstFile(&h, (Work("tree") + "\\fmt*.dll").c_str(), rec));
    EXPECT_STREQ(ZlvFindGetFname(rec), "fmtX.dll");
    EXPECT_FALSE(ZlvFindNextFile(h, rec));
    ZlvFindClose(h);
    // With no match the search never opens, so there is nothing to close.
    EXPECT_FALSE(ZlvFindFirstFile(&h, (Work("tree") + "\\*.none").c_str(), rec));
}

TEST_F(ZlvDir, FileStatus)
{
    DWORD st[3];
    ASSERT_TRUE(ZlvGetFileStatus(Work("tree/b.gif").c_str(), st));
    EXPECT_EQ(st[0] & ZLV_STATUS_FOLDER, 0u);
    EXPECT_EQ(st[2], 2000u);
    ASSERT_TRUE(ZlvGetFileStatus(Work("tree/sub").c_str(), st));
    EXPECT_NE(st[0] & ZLV_STATUS_FOLDER, 0u);
    EXPECT_FALSE(ZlvGetFileStatus(Work("tree/nothing").c_str(), st));
    EXPECT_TRUE(ZlvAlreadyDirectory(Work("tree/sub").c_str()));
    EXPECT_FALSE(ZlvAlreadyDirectory(Work("tree/a.bmp").c_str()));
}

// The time word counts half seconds, so a pause of 600 ms moves it on by at least one. A pause
// below 500 ms could land in the same tick.
TEST_F(ZlvDir, TimeWordChangesWhenRewrittenSoonAfter)
{
    std::string p = Work("tree/a.bmp");
    DWORD before[3], after[3];
    ASSERT_TRUE(ZlvGetFileStatus(p.c_str(), before));
    // Same as the search record's word.
    BYTE rec[ZLV_FIND_RECORD_SIZE];
    HANDLE h;
    ASSERT_TRUE(ZlvFindFirstFile(&h, p.c_str(), rec));
    EXPECT_EQ(ZlvFindGetTimeWrite(rec), before[1]);
    ZlvFindClose(h);
    Sleep(600);
    Touch(p, 10);
    ASSERT_TRUE(ZlvGetFileStatus(p.c_str(), after));
    EXPECT_GT(after[1], before[1]);
}

TEST_F(ZlvDir, CurrentFolder)
{
    // The current folder belongs to the whole process, so it is saved here and put back before the
    // test ends.
    char saved[512], now[512];
    ASSERT_TRUE(ZlvGetCurrentDirectory(511, saved));
    std::string sub = Work("tree/sub");
    ASSERT_TRUE(ZlvChangeDiskAndDir(sub.c_str(), (int)sub.size()));
    ASSERT_TRUE(ZlvGetCurrentDirectory(512, now));
    EXPECT_NE(std::string(now).find("sub"), std::string::npos);
    // The length may exceed the string, because reading stops at the terminator; the call fails
    // here because the folder is missing.
    EXPECT_FALSE(ZlvChangeDiskAndDir(Work("tree/nothing").c_str(), 512));
    EXPECT_TRUE(ZlvSetCurrentDirectory(saved));
    ASSERT_TRUE(ZlvGetCurrentDirectory(512, now));
    EXPECT_STREQ(now, saved);
    EXPECT_FALSE(ZlvGetCurrentDirectory(2, now));  // too small a buffer
}

}  // namespace
