/*
 * Checks the log from its unset state through naming, deleting and appending to refusing an empty
 * name. The log path is state shared by the whole process, so the tests depend on running in the
 * order written.
 */
#include <gtest/gtest.h>

#include <string>

#include "testutil.h"
#include "zlvlog.h"

namespace {

std::string LogText()
{
    char path[MAX_PATH];
    if (!zlvlogGetPath(path, sizeof path))
        return std::string();
    std::vector<unsigned char> bytes = TestReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Must stay ahead of any test that calls zlvlogInit successfully, as nothing resets the path
// afterwards.
TEST(ZlvLog, NothingIsWrittenBeforeInit)
{
    char path[MAX_PATH];
    EXPECT_EQ(zlvlogGetPath(path, sizeof path), 0);
    EXPECT_EQ(zlvlogWrite("lost"), 0);
}

TEST(ZlvLog, LinesAppendToTheProgramsOwnLogAndDeleteStartsAfresh)
{
    ASSERT_EQ(zlvlogInit("Glimmo"), 1);
    char path[MAX_PATH];
    ASSERT_GT(zlvlogGetPath(path, sizeof path), 0);
    std::string p(path);
    // The backslash, six letters and ".log" make 11 characters.
    EXPECT_EQ(p.substr(p.size() - 11), "\\Glimmo.log");

    zlvlogWrite("old line");
    ASSERT_EQ(zlvlogDelete(), 1);
    EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(zlvlogSysInfoWrite(), 1);
    ASSERT_EQ(zlvlogWrite(" SetCommand : Pen"), 1);
    // The trail byte of the double-byte character equals a backslash; it must reach the file
    // unchanged.
    ASSERT_EQ(zlvlogWrite("    load ini : C:\\x\\\x95\x5c.ini"), 1);

    std::string text = LogText();
    EXPECT_EQ(text.find("old line"), std::string::npos);
    size_t first = text.find("\r\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.substr(0, first).find("Windows"), std::string::npos);
    // The system line varies by machine, so only the text after its line end is compared exactly.
    EXPECT_EQ(text.substr(first + 2),
              " SetCommand : Pen\r\n    load ini : C:\\x\\\x95\x5c.ini\r\n");
    EXPECT_EQ(zlvlogDelete(), 1);
    EXPECT_EQ(zlvlogDelete(), 1);  // nothing left to delete is no failure
}

TEST(ZlvLog, EmptyNameIsRefused)
{
    EXPECT_EQ(zlvlogInit(""), 0);
    EXPECT_EQ(zlvlogInit(nullptr), 0);
}

}  // namespace
