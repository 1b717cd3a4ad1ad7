// StrResolveLink against shortcut files made by the platform's own shell link object.
#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>
#include <string>

#include "strutil.h"
#include "testutil.h"

namespace {

// Makes a work path absolute; GetFullPathNameA also turns the forward slashes into backslashes, so
// the target stored in a shortcut and the text compared with it are spelled alike. The full path
// must fit in MAX_PATH bytes.
std::string Full(const std::string &path)
{
    char full[MAX_PATH];
    GetFullPathNameA(path.c_str(), sizeof(full), full, nullptr);
    return full;
}

// COM must already be initialized on this thread, which the fixture's SetUp does. The answer is
// true only when Save succeeded, and each interface obtained is released whichever step fails.
bool MakeShortcut(const std::string &link, const std::string &target)
{
    IShellLinkA *shell = nullptr;
    IPersistFile *file = nullptr;
    bool ok = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&shell))) {
        shell->SetPath(target.c_str());
        if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, (void **)&file))) {
            WCHAR wide[MAX_PATH];
            // IPersistFile takes a wide path even beside the ANSI IShellLinkA; the length -1
            // converts the NUL as well.
            MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
            ok = SUCCEEDED(file->Save(wide, TRUE));
            file->Release();
        }
        shell->Release();
    }
    return ok;
}

class StrLink : public ::testing::Test {
protected:
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(StrLink, ShortcutBecomesItsTarget)
{
    std::string target = Full(TestWorkPath("pictures/表ソ.bmp"));
    ASSERT_TRUE(TestWriteFile(target, "BM", 2));
    std::string link = Full(TestWorkPath("links/to picture.LNK"));
    ASSERT_TRUE(MakeShortcut(link, target));
    char path[512];
    lstrcpyA(path, link.c_str());
    ASSERT_EQ(1, StrResolveLink(path, sizeof(path)));
    EXPECT_EQ(target, path);
}

TEST_F(StrLink, OtherPathsStayAsTheyAre)
{
    std::string fake = Full(TestWorkPath("links/not a shortcut.lnk"));
    ASSERT_TRUE(TestWriteFile(fake, "text", 4));
    // In turn: a .lnk name without shortcut contents, a plain picture, .lnk inside a name, .lnk on
    // a folder, the bare extension, and no text.
    const std::string rows[] = {fake, Full(TestWorkPath("pictures/表ソ.bmp")), "C:\\x.lnk.bmp", "a.lnk\\b", ".lnk", ""};
    for (const std::string &r : rows) {
        char path[512];
        lstrcpyA(path, r.c_str());
        EXPECT_EQ(0, StrResolveLink(path, sizeof(path))) << r;
        EXPECT_EQ(r, path);
    }
    EXPECT_EQ(0, StrResolveLink(nullptr, 10));
}

} // namespace
