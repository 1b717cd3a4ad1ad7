// Shell folder names and shortcut targets, against the registry and the platform's own
// shell: shortcuts are made with the shell link object's wide interface, display names
// asked of the shell directly. Runs with the Japanese code page.
#include <gtest/gtest.h>

#include "ole_test_util.h"

namespace {

const char kShellKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A Shell Folders value, put back exactly as it was when the object goes.
class SavedValue {
public:
    SavedValue(HKEY root, const char *name) : root_(root), name_(name)
    {
        HKEY key;
        if (RegOpenKeyExA(root, kShellKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return;
        DWORD size = 0;
        if (RegQueryValueExA(key, name, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
            data_.resize(size);
            present_ = RegQueryValueExA(key, name, nullptr, &type_, data_.data(), &size) == ERROR_SUCCESS;
        }
        RegCloseKey(key);
    }
    ~SavedValue()
    {
        HKEY key;
        if (RegCreateKeyExA(root_, kShellKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        if (present_)
            RegSetValueExA(key, name_, 0, type_, data_.data(), (DWORD)data_.size());
        else
            RegDeleteValueA(key, name_);
        RegCloseKey(key);
    }
    bool Set(const std::string &text)
    {
        HKEY key;
        if (RegCreateKeyExA(root_, kShellKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
        bool ok = RegSetValueExA(key, name_, 0, REG_SZ, (const BYTE *)text.c_str(), (DWORD)text.size() + 1) ==
                  ERROR_SUCCESS;
        RegCloseKey(key);
        return ok;
    }
    bool Remove()
    {
        HKEY key;
        if (RegOpenKeyExA(root_, kShellKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return true;
        LONG r = RegDeleteValueA(key, name_);
        RegCloseKey(key);
        return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
    }

private:
    HKEY root_;
    const char *name_;
    bool present_ = false;
    DWORD type_ = REG_SZ;
    std::vector<BYTE> data_;
};

std::string ShName(int code, int *result)
{
    std::vector<char> out(600, 'x');
    *result = GetSHDisplayName(code, out.data());
    return out.data();
}

TEST(ShellFolders, RunsWithTheJapaneseCodePage)
{
    EXPECT_EQ(GetACP(), 932u) << "the Shift-JIS cases need LANG=ja_JP.UTF-8";
}

TEST(ShellFolders, FromTheShellFoldersValues)
{
    SavedValue appData(HKEY_CURRENT_USER, "AppData");
    SavedValue personal(HKEY_CURRENT_USER, "Personal");
    SavedValue desktop(HKEY_CURRENT_USER, "Desktop");
    SavedValue common(HKEY_LOCAL_MACHINE, "Common AppData");
    SavedValue userCommon(HKEY_CURRENT_USER, "Common AppData");  // a decoy
    std::string sjis = std::string("C:\\") + SJ_HYO + "\\" + SJ_SO;
    struct Case {
        SavedValue *value;
        int code;
        std::string text;  // what the registry holds
        std::string want;  // what comes out
    } cases[] = {
        {&appData, 26, " C:\\app data", "C:\\app data"},   // a blank before: removed
        {&appData, 26, "C:\\app  ", "C:\\app  "},           // blanks after: kept
        {&appData, 26, "   ", ""},                          // blanks alone: nothing
        {&appData, 26, "", ""},
        {&appData, 26, sjis, sjis},
        {&appData, 26, std::string(511, 'a'), std::string(511, 'a')},
        {&appData, 26, std::string(600, 'a'), ""},          // does not fit: nothing, not a cut path
        {&personal, 5, "C:\\docs", "C:\\docs"},
        {&desktop, 16, "  C:\\desk", "C:\\desk"},
        {&common, 0x701A, "C:\\all users", "C:\\all users"},
    };
    ASSERT_TRUE(userCommon.Set("C:\\not this one"));
    for (const Case &c : cases) {
        ASSERT_TRUE(c.value->Set(c.text));
        int r = -1;
        EXPECT_EQ(ShName(c.code, &r), c.want) << c.code << " from \"" << c.text.substr(0, 40) << "\"";
        EXPECT_EQ(r, c.want.empty() ? 0 : 1) << c.code;
    }
    // the machine's value, not the user's
    ASSERT_TRUE(common.Remove());
    int r = -1;
    EXPECT_EQ(ShName(0x701A, &r), "");
    EXPECT_EQ(r, 0);
    ASSERT_TRUE(personal.Remove());
    EXPECT_EQ(ShName(5, &r), "");
    EXPECT_EQ(r, 0);
}

// The shell's own display name of a special folder, asked another way.
std::string ShellDisplayName(int csidl)
{
    LPITEMIDLIST pidl = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &pidl)))
        return "<none>";
    SHFILEINFOA info = {};
    SHGetFileInfoA((const char *)pidl, 0, &info, sizeof(info), SHGFI_PIDL | SHGFI_DISPLAYNAME);
    CoTaskMemFree(pidl);
    return info.szDisplayName;
}

TEST(ShellFolders, SpecialFoldersByDisplayName)
{
    for (int code : {0, 17}) {
        int r = -1;
        std::string name = ShName(code, &r);
        EXPECT_EQ(r, 1) << code;
        EXPECT_FALSE(name.empty()) << code;
        EXPECT_EQ(name, ShellDisplayName(code)) << code;
        EXPECT_EQ(name.find('\\'), std::string::npos) << "a name, not a path: " << name;
    }
    // a folder number the shell does not know gives nothing
    int r = -1;
    EXPECT_EQ(ShName(0x7F, &r), "");
    EXPECT_EQ(r, 0);
}

// The raster core loads the library by its full path and binds the entry by name.
TEST(ShellFolders, LoadedByFullPathAsTheRasterCoreDoes)
{
    std::string path = Win(std::string(PIX_OUT_DIR) + "/zlvOle.dll");
    HMODULE m = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(m, nullptr);
    typedef int(WINAPI * Proc)(int, char *);
    Proc p = (Proc)GetProcAddress(m, "GetSHDisplayName");
    ASSERT_NE(p, nullptr);
    char a[512], b[512];
    EXPECT_EQ(p(17, a), GetSHDisplayName(17, b));
    EXPECT_STREQ(a, b);
    FreeLibrary(m);
}

// ---------------------------------------------------------------------------
// Shortcut targets
// ---------------------------------------------------------------------------

class LinkTarget : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(ClipAndDragInitialize(nullptr, 0, nullptr, 0, 0), 1); }
    static void TearDownTestSuite() { ClipAndDragEpilogue(); }

    // A shortcut made through the shell link object's wide interface.
    static bool MakeShortcutW(const std::string &link, const std::string &target)
    {
        WCHAR wl[MAX_PATH];
        std::vector<WCHAR> wt(target.size() + 1);
        if (MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wl, MAX_PATH) <= 0 ||
            MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, wt.data(), (int)wt.size()) <= 0)
            return false;
        IShellLinkW *shell = nullptr;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    (void **)&shell)))
            return false;
        bool ok = false;
        IPersistFile *file = nullptr;
        if (SUCCEEDED(shell->SetPath(wt.data())) && SUCCEEDED(shell->QueryInterface(IID_IPersistFile, (void **)&file))) {
            ok = SUCCEEDED(file->Save(wl, TRUE));
            file->Release();
        }
        shell->Release();
        return ok;
    }

    // A shortcut file written byte by byte that holds only a link information block with
    // target as its local path (as shortcuts made elsewhere hold targets of any length;
    // the shell link object here keeps no path longer than MAX_PATH).
    static bool WriteLocalPathShortcut(const std::string &link, const std::string &target)
    {
        std::vector<BYTE> b(76, 0);
        auto put32 = [&](size_t at, DWORD v) { memcpy(&b[at], &v, 4); };
        put32(0, 0x4C);                                           // header size
        const BYTE clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
        memcpy(&b[4], clsid, 16);                                 // the shell link class
        put32(20, 0x2);                                           // has link information
        put32(60, 1);                                             // shown normally
        const DWORD infoHeader = 0x1C, volume = 0x11;
        const DWORD pathAt = infoHeader + volume, suffixAt = pathAt + (DWORD)target.size() + 1;
        const DWORD infoSize = suffixAt + 1;
        size_t info = b.size();
        b.resize(info + infoSize, 0);
        put32(info, infoSize);
        put32(info + 4, infoHeader);
        put32(info + 8, 1);                                       // volume and local path
        put32(info + 12, infoHeader);                             // volume block
        put32(info + 16, pathAt);                                 // local path
        put32(info + 20, 0);                                      // no network part
        put32(info + 24, suffixAt);                               // empty suffix
        put32(info + infoHeader, volume);
        put32(info + infoHeader + 4, DRIVE_FIXED);
        put32(info + infoHeader + 12, 0x10);                      // empty volume label
        memcpy(&b[info + pathAt], target.c_str(), target.size() + 1);
        b.resize(b.size() + 4, 0);                                // no extra blocks
        return TestWriteFile(link, b.data(), b.size());
    }
};

TEST_F(LinkTarget, TargetAndFindData)
{
    std::string base = WorkFolder("links");
    std::string folder = base + "\\" + SJ_HYO + "x" + SJ_SO;
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_NE(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    std::string target = folder + "\\" + SJ_NOU + ".bmp";
    ASSERT_TRUE(TestWriteFile(target, "0123456789", 10));
    std::string link = base + "\\" + SJ_HYO + ".lnk";
    ASSERT_TRUE(MakeShortcutW(link, target));
    char out[MAX_PATH];
    memset(out, 'x', sizeof(out));
    WIN32_FIND_DATAA find;
    memset(&find, 0xCC, sizeof(find));
    ASSERT_EQ(GetLinkTargetFile(link.c_str(), out, &find), 1);
    EXPECT_STREQ(out, target.c_str());
    EXPECT_STREQ(find.cFileName, (std::string(SJ_NOU) + ".bmp").c_str());
    EXPECT_EQ(find.nFileSizeLow, 10u);

    // a shortcut to a folder gives the folder
    std::string toFolder = base + "\\folder.lnk";
    ASSERT_TRUE(MakeShortcutW(toFolder, folder));
    ASSERT_EQ(GetLinkTargetFile(toFolder.c_str(), out, &find), 1);
    EXPECT_STREQ(out, folder.c_str());
    EXPECT_TRUE(find.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A target longer than the 260-byte buffer is a failed shortcut, even when a picture sits
// at the name it would be cut to; one that fills the buffer exactly still comes whole.
TEST_F(LinkTarget, TargetThatDoesNotFitIsRefusedNotCut)
{
    std::string base = WorkFolder("longlinks");
    // folders of 40 bytes each until the path is about 200 bytes long
    std::string folder = base;
    while (folder.size() < 200) {
        folder += "\\" + std::string(39, 'd');
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    ASSERT_NE(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    // a name in folder of exactly 259 bytes made of unit (an 'x' first when needed)
    auto fill = [&](const std::string &unit) {
        std::string t = folder + "\\";
        if ((259 - t.size()) % unit.size())
            t += "x";
        while (t.size() < 259)
            t += unit;
        return t;
    };
    const std::string exact = fill("e");
    const std::string ascii = fill("a") + "aaaa.bmp";
    const std::string jp = fill(SJ_HYO) + SJ_SO SJ_NOU ".bmp";
    ASSERT_EQ(exact.size(), 259u);
    ASSERT_EQ(jp.size(), 259u + 8);
    struct Case {
        const char *what;
        std::string target;
        bool byShell;  // made by the shell link object, else written byte by byte
        int whole;
    } cases[] = {
        {"259 bytes", exact, true, 1},
        {"259 bytes, written", exact, false, 1},
        {"267 bytes, written", ascii, false, 0},
        {"double-byte, 267 bytes", jp, true, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        // a picture where the cut name would point
        ASSERT_TRUE(TestWriteFile(c.target.substr(0, 259), "BM", 2)) << c.what;
        std::string link = base + "\\long" + std::to_string(n++) + ".lnk";
        ASSERT_TRUE(c.byShell ? MakeShortcutW(link, c.target) : WriteLocalPathShortcut(link, c.target)) << c.what;
        char out[MAX_PATH + 64];
        memset(out, 'x', sizeof(out));
        WIN32_FIND_DATAA find;
        EXPECT_EQ(GetLinkTargetFile(link.c_str(), out, &find), c.whole) << c.what;
        EXPECT_EQ(std::string(out), c.whole ? c.target : std::string()) << c.what;
        EXPECT_EQ(std::string(out + MAX_PATH, 64), std::string(64, 'x')) << c.what;
    }
}

TEST_F(LinkTarget, NotAShortcut)
{
    std::string base = WorkFolder("links");
    std::string text = base + "\\plain.lnk";
    ASSERT_TRUE(TestWriteFile(text, "not a shortcut at all, just some text", 36));
    std::string empty = base + "\\empty.lnk";
    ASSERT_TRUE(TestWriteFile(empty, "", 0));
    std::string tooLong = base + "\\" + std::string(300, 'a') + ".lnk";
    for (const std::string &p : {text, empty, base + "\\missing.lnk", tooLong, std::string()}) {
        char out[MAX_PATH] = "junk";
        WIN32_FIND_DATAA find;
        EXPECT_EQ(GetLinkTargetFile(p.c_str(), out, &find), 0) << p.substr(0, 60);
        EXPECT_STREQ(out, "");
    }
}

}  // namespace
