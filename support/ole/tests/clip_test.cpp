// File lists on the clipboard. What zlvOle puts there is read back with the platform's
// shell functions (DragQueryFileA/W, SHGetPathFromIDListA on the combined identifier
// lists); what the platform's shell puts there (its own data object) is pasted by zlvOle.
// The per-file walk shared with drops is tested here through the paste. Runs with the
// Japanese code page.
#include <gtest/gtest.h>

#include "ole_test_util.h"

namespace {

UINT Fmt(const char *name)
{
    return RegisterClipboardFormatA(name);
}

class Clip : public ::testing::Test {
protected:
    static HWND window_;

    static void SetUpTestSuite()
    {
        ASSERT_EQ(ClipAndDragInitialize(LogBegin, 11, LogEnd, 22, 33), 1);
        window_ = MakeWindow(10, 10, 200, 100);
        ASSERT_NE(window_, nullptr);
    }
    static void TearDownTestSuite()
    {
        DestroyWindow(window_);
        ClipAndDragEpilogue();
    }
    void SetUp() override
    {
        ResetLog();
        ClipAndDragChgOption(0, 0);
    }

    // Files in a scratch folder whose names hold Shift-JIS pairs with trail byte 0x5C.
    std::vector<std::string> MakeFiles(const std::string &rel, int n)
    {
        std::string base = WorkFolder(rel);
        std::string folder = base + "\\" + SJ_HYO + SJ_SO;
        CreateDirectoryA(folder.c_str(), nullptr);
        std::string sub = folder + "\\" + SJ_NOU;
        CreateDirectoryA(sub.c_str(), nullptr);
        std::vector<std::string> names;
        for (int i = 0; i < n; i++) {
            std::string p = sub + "\\" + std::to_string(i) + SJ_HYO + ".bmp";
            EXPECT_TRUE(TestWriteFile(p, "BM", 2)) << i;
            names.push_back(p);
        }
        return names;
    }

    // Puts raw formats on the clipboard, as another program would.
    static void PutRaw(const std::vector<std::pair<UINT, HGLOBAL>> &formats)
    {
        ASSERT_TRUE(OpenClipboard(window_));
        EmptyClipboard();
        for (const auto &f : formats)
            SetClipboardData(f.first, f.second);
        CloseClipboard();
    }
};
HWND Clip::window_ = nullptr;

std::vector<std::string> QueryFilesA(HDROP drop)
{
    std::vector<std::string> out;
    UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; i++) {
        char name[MAX_PATH * 2];
        DragQueryFileA(drop, i, name, sizeof(name));
        out.push_back(name);
    }
    return out;
}

std::vector<std::string> QueryFilesW(HDROP drop)
{
    std::vector<std::string> out;
    UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; i++) {
        WCHAR name[MAX_PATH];
        DragQueryFileW(drop, i, name, MAX_PATH);
        char a[MAX_PATH * 2];
        WideCharToMultiByte(CP_ACP, 0, name, -1, a, sizeof(a), nullptr, nullptr);
        out.push_back(a);
    }
    return out;
}

// The paths the shell makes of an identifier-list array: folder list + each file's list.
std::vector<std::string> IdListPaths(HGLOBAL block)
{
    std::vector<std::string> out;
    const BYTE *p = (const BYTE *)GlobalLock(block);
    SIZE_T size = GlobalSize(block);
    if (!p || size < 8)
        return out;
    const CIDA *cida = (const CIDA *)p;
    LPCITEMIDLIST folder = (LPCITEMIDLIST)(p + cida->aoffset[0]);
    for (UINT i = 1; i <= cida->cidl; i++) {
        LPITEMIDLIST full = ILCombine(folder, (LPCITEMIDLIST)(p + cida->aoffset[i]));
        char path[MAX_PATH * 2] = "";
        if (!full || !SHGetPathFromIDListA(full, path))
            strcpy(path, "<none>");
        out.push_back(path);
        ILFree(full);
    }
    GlobalUnlock(block);
    return out;
}

TEST_F(Clip, RunsWithTheJapaneseCodePage)
{
    EXPECT_EQ(GetACP(), 932u) << "the Shift-JIS cases need LANG=ja_JP.UTF-8";
}

TEST_F(Clip, CopyPutsThreeFormatsTheShellReads)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide list" : "narrow list");
        std::vector<std::string> files = MakeFiles("copy", 3);
        HGLOBAL list = MakeDropFiles(files, wide);
        ASSERT_EQ(CDSetFileClipboard(window_, list, 0), 1);
        ASSERT_TRUE(OpenClipboard(window_));
        EXPECT_EQ(GetClipboardData(CF_HDROP), list) << "the clipboard owns the caller's block";
        EXPECT_EQ(CountClipboardFormats() >= 3, true);
        HGLOBAL effect = GetClipboardData(Fmt("Preferred DropEffect"));
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(*(const DWORD *)GlobalLock(effect), 5u);
        GlobalUnlock(effect);
        HDROP drop = (HDROP)GetClipboardData(CF_HDROP);
        EXPECT_EQ(QueryFilesA(drop), files);
        EXPECT_EQ(QueryFilesW(drop), files);
        HGLOBAL ids = GetClipboardData(Fmt("Shell IDList Array"));
        ASSERT_NE(ids, nullptr);
        EXPECT_EQ(IdListPaths(ids), files) << "the shell's reading of the identifier lists";
        CloseClipboard();
    }
}

TEST_F(Clip, CutAndPaste)
{
    std::vector<std::string> files = MakeFiles("cut", 2);
    ASSERT_EQ(CDSetFileClipboard(window_, MakeDropFiles(files, false), 1), 1);
    ASSERT_TRUE(OpenClipboard(window_));
    HGLOBAL effect = GetClipboardData(Fmt("Preferred DropEffect"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(*(const DWORD *)GlobalLock(effect), 2u);
    GlobalUnlock(effect);
    CloseClipboard();

    EXPECT_EQ(CDGetFileClipboard(window_, LogDrop), 1);
    ASSERT_EQ(Log().drops.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        const DropCall &c = Log().drops[i];
        EXPECT_EQ(c.source, files[i]);
        EXPECT_EQ(c.move, 1);
        EXPECT_EQ(c.multiple, 1);
        EXPECT_EQ(c.mapped, "<null>");
        EXPECT_EQ(c.window, window_);
        EXPECT_EQ(c.x, 0);
        EXPECT_EQ(c.y, 0);
        EXPECT_EQ(c.v1, 11);
        EXPECT_EQ(c.v2, 22);
        EXPECT_EQ(c.v3, 33);
    }
    ASSERT_EQ(Log().beginTitles.size(), 1u);
    EXPECT_EQ(Log().beginTitles[0], "Move File");
    EXPECT_EQ(Log().ends, 1);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP)) << "a pasted cut empties the clipboard";

    // a copy stays for the next paste
    ResetLog();
    ClipAndDragChgOption(1, 7);
    ASSERT_EQ(CDSetFileClipboard(window_, MakeDropFiles({files[0]}, true), 0), 1);
    EXPECT_EQ(CDGetFileClipboard(window_, LogDrop), 1);
    EXPECT_EQ(CDGetFileClipboard(window_, LogDrop), 1);
    ASSERT_EQ(Log().drops.size(), 2u);
    EXPECT_EQ(Log().drops[0].move, 0);
    EXPECT_EQ(Log().drops[0].multiple, 0);
    EXPECT_EQ(Log().drops[0].option, 7);
    EXPECT_EQ(Log().drops[0].source, files[0]);
    EXPECT_EQ(Log().beginTitles[0], "ファイルコピー");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
}

TEST_F(Clip, NothingToPaste)
{
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 6);
    memcpy(GlobalLock(text), "hello", 6);
    GlobalUnlock(text);
    PutRaw({{CF_TEXT, text}});
    EXPECT_EQ(CDGetFileClipboard(window_, LogDrop), 0);
    EXPECT_TRUE(Log().drops.empty());
    EXPECT_TRUE(Log().beginTitles.empty());
    EXPECT_EQ(Log().ends, 0);
}

// Placing either succeeds whole with the clipboard owning the list, or leaves the
// clipboard as it was and the list with the caller.
TEST_F(Clip, PlacingIsAllOrNothing)
{
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 4);
    memcpy(GlobalLock(text), "old", 4);
    GlobalUnlock(text);
    PutRaw({{CF_TEXT, text}});
    std::vector<std::string> files = MakeFiles("held", 1);
    HGLOBAL list = MakeDropFiles(files, false);

    // another window of another thread holds the clipboard open
    struct Holder {
        HANDLE opened, release;
        static DWORD WINAPI Run(LPVOID p)
        {
            Holder *h = (Holder *)p;
            HWND w = MakeWindow(0, 0, 10, 10);
            BOOL ok = OpenClipboard(w);
            SetEvent(h->opened);
            WaitForSingleObject(h->release, 10000);
            if (ok)
                CloseClipboard();
            DestroyWindow(w);
            return 0;
        }
    } holder = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, Holder::Run, &holder, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(holder.opened, 10000), WAIT_OBJECT_0);
    int r = CDSetFileClipboard(window_, list, 1);
    SetEvent(holder.release);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    EXPECT_EQ(r, 0);
    // the list is still the caller's, unchanged
    ASSERT_EQ(GlobalSize(list), 20 + files[0].size() + 2);
    EXPECT_EQ(QueryFilesA((HDROP)list), files);
    ASSERT_TRUE(OpenClipboard(window_));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
    EXPECT_FALSE(IsClipboardFormatAvailable(Fmt("Preferred DropEffect")));
    const char *old = (const char *)GlobalLock(GetClipboardData(CF_TEXT));
    EXPECT_STREQ(old ? old : "", "old");
    CloseClipboard();
    GlobalFree(list);
    EXPECT_EQ(CDSetFileClipboard(window_, nullptr, 0), 0);
}

// Names from another program's file-name map become the files' names at the target only
// when they are bare names; the client below copies each file into its drop folder.
TEST_F(Clip, FileNameMapNamesAreBareOrIgnored)
{
    std::vector<std::string> files = MakeFiles("map", 8);
    std::string drop = WorkFolder("map/drop");
    std::vector<std::string> map = {
        "ok.bmp", "..\\evil1.bmp", "C:evil2.bmp", "sub/evil3.bmp", "..", ".", std::string(SJ_HYO) + ".bmp",
        std::string(SJ_SO) + "\\evil4.bmp",
    };
    const char *want[] = {"ok.bmp", "<null>", "<null>", "<null>", "<null>", "<null>", SJ_HYO ".bmp", "<null>"};
    Log().copyInto = drop;
    PutRaw({{CF_HDROP, MakeDropFiles(files, false)}, {Fmt("FileNameMap"), MakeNameMap(map)}});
    EXPECT_EQ(CDGetFileClipboard(window_, LogDrop), 1);
    ASSERT_EQ(Log().drops.size(), files.size());
    for (size_t i = 0; i < files.size(); i++)
        EXPECT_EQ(Log().drops[i].mapped, want[i]) << i;
    // nothing outside the drop folder
    std::string parent = WorkFolder("map");
    for (const char *evil : {"evil1.bmp", "evil2.bmp", "evil3.bmp", "evil4.bmp"}) {
        EXPECT_EQ(GetFileAttributesA((parent + "\\" + evil).c_str()), INVALID_FILE_ATTRIBUTES) << evil;
        EXPECT_EQ(GetFileAttributesA((std::string("C:\\") + evil).c_str()), INVALID_FILE_ATTRIBUTES) << evil;
    }
    EXPECT_NE(GetFileAttributesA((drop + "\\ok.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA((drop + "\\" + SJ_HYO + ".bmp").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA((drop + "\\1" + SJ_HYO + ".bmp").c_str()), INVALID_FILE_ATTRIBUTES)
        << "a refused name falls back to the file's own name";

    // the wide map, and a map shorter than the list
    ResetLog();
    std::vector<std::wstring> wmap = {L"\x80fd.bmp", L"x\x00a5y.bmp", L"..\\up.bmp"};
    PutRaw({{CF_HDROP, MakeDropFiles(files, true)}, {Fmt("FileNameMapW"), MakeNameMapW(wmap)}});
    EXPECT_EQ(CDGetFileClipboard(window_, LogDrop), 1);
    ASSERT_EQ(Log().drops.size(), files.size());
    EXPECT_EQ(Log().drops[0].mapped, SJ_NOU ".bmp");
    EXPECT_EQ(Log().drops[1].mapped, "<null>") << "a yen sign must not become a backslash";
    EXPECT_EQ(Log().drops[2].mapped, "<null>");
    EXPECT_EQ(Log().drops[3].mapped, "<null>");
}

TEST_F(Clip, WalkStopsAndFails)
{
    std::vector<std::string> files = MakeFiles("walk", 5);
    // action 3 on the first of five: one call, the end callback still runs
    Log().stopAfter = 0;
    ASSERT_EQ(CDSetFileClipboard(window_, MakeDropFiles(files, false), 0), 1);
    EXPECT_EQ(CDGetFileClipboard(window_, LogDrop), 1);
    EXPECT_EQ(Log().drops.size(), 1u);
    EXPECT_EQ(Log().ends, 1);
    // a begin callback that says no: nothing, and no end callback
    ResetLog();
    Log().beginAnswer = 0;
    EXPECT_EQ(CDGetFileClipboard(window_, LogDrop), 0);
    EXPECT_TRUE(Log().drops.empty());
    EXPECT_EQ(Log().ends, 0);
    // a failing file fails the walk, which goes on
    ResetLog();
    Log().dropAnswer = 0;
    EXPECT_EQ(CDGetFileClipboard(window_, LogDrop), 0);
    EXPECT_EQ(Log().drops.size(), 5u);
    EXPECT_EQ(Log().ends, 1);
    // no drop callback: the result is 0, begin and end still run
    ResetLog();
    EXPECT_EQ(CDGetFileClipboard(window_, nullptr), 0);
    EXPECT_EQ(Log().beginTitles.size(), 1u);
    EXPECT_EQ(Log().ends, 1);
}

// Names are never handed over cut short or changed: a name too long for the client's
// buffer, one cut off by the end of the block.
TEST_F(Clip, DamagedListsHandOverWholeNamesOnly)
{
    std::vector<std::string> files = MakeFiles("damaged", 2);
    std::string tooLong = "C:\\" + std::string(600, 'a') + ".bmp";
    PutRaw({{CF_HDROP, MakeDropFiles({files[0], tooLong, files[1]}, false)}});
    EXPECT_EQ(CDGetFileClipboard(window_, LogDrop), 0);
    ASSERT_EQ(Log().drops.size(), 2u);
    EXPECT_EQ(Log().drops[0].source, files[0]);
    EXPECT_EQ(Log().drops[1].source, files[1]);

    // the last name runs into the end of the block
    ResetLog();
    HGLOBAL list = MakeDropFiles(files, false);
    SIZE_T size = GlobalSize(list);
    HGLOBAL cut = GlobalAlloc(GMEM_MOVEABLE, size - 4);
    memcpy(GlobalLock(cut), GlobalLock(list), size - 4);
    GlobalUnlock(cut);
    GlobalUnlock(list);
    GlobalFree(list);
    PutRaw({{CF_HDROP, cut}});
    EXPECT_EQ(CDGetFileClipboard(window_, LogDrop), 1);
    ASSERT_EQ(Log().drops.size(), 1u);
    EXPECT_EQ(Log().drops[0].source, files[0]);

    // a block too small for a header
    ResetLog();
    HGLOBAL tiny = GlobalAlloc(GMEM_MOVEABLE, 8);
    memset(GlobalLock(tiny), 0, 8);
    GlobalUnlock(tiny);
    PutRaw({{CF_HDROP, tiny}});
    CDGetFileClipboard(window_, LogDrop);
    EXPECT_TRUE(Log().drops.empty());
}

// The platform shell's own data object for files, on the clipboard: zlvOle pastes it.
TEST_F(Clip, PastesWhatTheShellPutThere)
{
    std::vector<std::string> files = MakeFiles("shell", 2);
    std::string folder = files[0].substr(0, files[0].size() - Leaf(files[0]).size() - 1);
    IShellFolder *desktop = nullptr;
    ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
    WCHAR wfolder[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wfolder, MAX_PATH);
    LPITEMIDLIST folderPidl = nullptr;
    ASSERT_EQ(desktop->ParseDisplayName(nullptr, nullptr, wfolder, nullptr, &folderPidl, nullptr), S_OK);
    IShellFolder *sf = nullptr;
    ASSERT_EQ(desktop->BindToObject(folderPidl, nullptr, IID_IShellFolder, (void **)&sf), S_OK);
    std::vector<LPITEMIDLIST> items;
    for (const std::string &f : files) {
        WCHAR w[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, Leaf(f).c_str(), -1, w, MAX_PATH);
        LPITEMIDLIST item = nullptr;
        ASSERT_EQ(sf->ParseDisplayName(nullptr, nullptr, w, nullptr, &item, nullptr), S_OK);
        items.push_back(item);
    }
    IDataObject *data = nullptr;
    ASSERT_EQ(sf->GetUIObjectOf(nullptr, (UINT)items.size(), (LPCITEMIDLIST *)items.data(), IID_IDataObject,
                                nullptr, (void **)&data),
              S_OK);
    ASSERT_EQ(OleSetClipboard(data), S_OK);
    EXPECT_EQ(CDGetFileClipboard(window_, LogDrop), 1);
    ASSERT_EQ(Log().drops.size(), files.size());
    for (size_t i = 0; i < files.size(); i++)
        EXPECT_EQ(Log().drops[i].source, files[i]);
    OleSetClipboard(nullptr);
    data->Release();
    for (LPITEMIDLIST i : items)
        CoTaskMemFree(i);
    sf->Release();
    CoTaskMemFree(folderPidl);
    desktop->Release();
}

// The identifier-list array's own bytes: for C:\a\b\f the folder list holds the
// computer's root item, a 26-byte drive item and one item per folder.
TEST_F(Clip, IdentifierListArrayLayout)
{
    // (folders of the prefix's drive C, made and removed here)
    std::string top = std::string("C:\\zlvole_a");
    std::string sub = top + "\\" + SJ_SO;
    CreateDirectoryA(top.c_str(), nullptr);
    CreateDirectoryA(sub.c_str(), nullptr);
    std::vector<std::string> files = {sub + "\\f1.bmp", sub + "\\" + SJ_NOU + ".bmp"};
    for (const std::string &f : files)
        ASSERT_TRUE(TestWriteFile(f, "BM", 2));
    ASSERT_EQ(CDSetFileClipboard(window_, MakeDropFiles(files, false), 0), 1);
    ASSERT_TRUE(OpenClipboard(window_));
    HGLOBAL ids = GetClipboardData(Fmt("Shell IDList Array"));
    ASSERT_NE(ids, nullptr);
    std::vector<BYTE> b((const BYTE *)GlobalLock(ids), (const BYTE *)GlobalLock(ids) + GlobalSize(ids));
    GlobalUnlock(ids);
    GlobalUnlock(ids);
    EXPECT_EQ(IdListPaths(ids), files);
    CloseClipboard();
    for (const std::string &f : files)
        DeleteFileA(f.c_str());
    RemoveDirectoryA(sub.c_str());
    RemoveDirectoryA(top.c_str());

    auto u16 = [&](size_t at) { return at + 2 <= b.size() ? b[at] | (b[at + 1] << 8) : -1; };
    auto u32 = [&](size_t at) { return at + 4 <= b.size() ? *(const DWORD *)&b[at] : 0xFFFFFFFFu; };
    ASSERT_EQ(u32(0), 2u);
    // the folder list
    size_t at = u32(4);
    LPITEMIDLIST desk = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOPDIRECTORY, &desk), S_OK);
    int rootSize = desk->mkid.cb;
    ASSERT_EQ(u16(at), rootSize);
    EXPECT_EQ(memcmp(&b[at], desk, rootSize), 0) << "the computer's root item";
    CoTaskMemFree(desk);
    at += rootSize;
    ASSERT_EQ(u16(at), 26);
    EXPECT_EQ(b[at + 2], 0x23);
    EXPECT_EQ(std::string((const char *)&b[at + 3], 3), "C:\\");
    at += 26;
    struct {
        std::string longName;
    } folders[] = {{"zlvole_a"}, {SJ_SO}};
    for (const auto &f : folders) {
        int size = u16(at);
        ASSERT_GT(size, 16);
        EXPECT_EQ(size % 2, 0);
        EXPECT_EQ(b[at + 2], 0x31);
        EXPECT_EQ(std::string((const char *)&b[at + 14]), f.longName);
        size_t shortLen = strlen((const char *)&b[at + 14 + f.longName.size() + 1]);
        int want = (int)(f.longName.size() + shortLen + 16);
        EXPECT_EQ(size, want + (want & 1));
        at += size;
    }
    EXPECT_EQ(u16(at), 0) << "the folder list ends";
    // each file: one item, then the end
    for (int i = 0; i < 2; i++) {
        size_t f = u32(8 + 4 * i);
        EXPECT_EQ(b[f + 2], 0x32);
        EXPECT_EQ(std::string((const char *)&b[f + 14]), Leaf(files[i]));
        EXPECT_EQ(u16(f + u16(f)), 0);
    }
}

TEST_F(Clip, NetworkPathItems)
{
    std::vector<std::string> files = {"\\\\srv\\pub\\dir\\f.bmp"};
    ASSERT_EQ(CDSetFileClipboard(window_, MakeDropFiles(files, false), 0), 1);
    ASSERT_TRUE(OpenClipboard(window_));
    HGLOBAL ids = GetClipboardData(Fmt("Shell IDList Array"));
    std::vector<BYTE> b;
    if (ids) {
        const BYTE *p = (const BYTE *)GlobalLock(ids);
        b.assign(p, p + GlobalSize(ids));
        GlobalUnlock(ids);
    }
    CloseClipboard();
    ASSERT_FALSE(b.empty()) << "the array is built for a network path";
    size_t at = *(const DWORD *)&b[4];
    at += b[at] | (b[at + 1] << 8);  // the network's root item
    // server: "\\srv" from byte 5, size = 5 + 8 made even
    EXPECT_EQ(b[at + 2], 0x42);
    EXPECT_EQ(b[at], 14);
    EXPECT_EQ(std::string((const char *)&b[at + 5]), "\\\\srv");
    at += b[at];
    // share: "\\srv\pub", size = 9 + 7 made even
    EXPECT_EQ(b[at + 2], 0xC3);
    EXPECT_EQ(b[at], 16);
    EXPECT_EQ(std::string((const char *)&b[at + 5]), "\\\\srv\\pub");
    at += b[at];
    // the folder "dir" (not found: empty names)
    EXPECT_EQ(b[at + 2], 0x31);
    EXPECT_EQ(b[at], 16);
    at += b[at];
    EXPECT_EQ(b[at] | b[at + 1], 0);
}

}  // namespace
