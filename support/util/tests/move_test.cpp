// zlvutil's file moves and paste into a folder, on real files.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui_testutil.h"
#include "zlvutil.h"

namespace {

std::string WorkDir()
{
    char path[MAX_PATH];
    GetCurrentDirectoryA(sizeof(path), path);
    return path;
}

void Write(const std::string &path, const std::string &text)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    WriteFile(h, text.data(), (DWORD)text.size(), &n, nullptr);
    CloseHandle(h);
}

std::string Read(const std::string &path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<missing>";
    char buf[256];
    DWORD n = 0;
    ReadFile(h, buf, sizeof(buf), &n, nullptr);
    CloseHandle(h);
    return std::string(buf, n);
}

bool Exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::string &path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveDirectoryA(path.c_str());
        DeleteFileA(path.c_str());
        return;
    }
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string n = fd.cFileName;
            if (n == "." || n == "..")
                continue;
            std::string p = path + "\\" + n;
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTree(p);
            else {
                SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (!DeleteFileA(p.c_str()))
                    RemoveDirectoryA(p.c_str());
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

// Names in folder (files and folders), sorted.
std::vector<std::string> Entries(const std::string &folder)
{
    std::vector<std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    do {
        if (strcmp(fd.cFileName, ".") && strcmp(fd.cFileName, ".."))
            out.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    std::sort(out.begin(), out.end());
    return out;
}

// The host's path of a path on Wine's Z: drive (the host's root).
std::string UnixPath(std::string p)
{
    p = p.substr(2);
    for (char &c : p)
        if (c == '\\')
            c = '/';
    return p;
}

// Runs a host program (Wine's start /unix) and waits for it.
bool HostCommand(const std::string &args)
{
    std::string cmd = "start.exe /wait /unix " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}

// A symbolic link made by the host (Wine shows it as a reparse point).
bool HostSymlink(const std::string &target, const std::string &link)
{
    if (!HostCommand("/bin/ln -s " + UnixPath(target) + " " + UnixPath(link)))
        return false;
    for (int i = 0; i < 50 && !Exists(link); i++)
        Sleep(100);
    return Exists(link);
}

// Removes a link made by HostSymlink (Wine's own calls do not take it away).
void HostUnlink(const std::string &link)
{
    HostCommand("/bin/rm -f " + UnixPath(link));
}

std::vector<std::string> g_notified;
int CALLBACK Notify(const char *source, const char *target)
{
    g_notified.push_back(std::string(source) + ">" + target);
    return 1;
}
int CALLBACK CancelAlways(int)
{
    return 1;
}

class ZlvUtilMove : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZlvUtilChgOption(0, 0);
        g_notified.clear();
        root = WorkDir() + "\\moves";
        RemoveTree(root);
        src = root + "\\src";
        dst = root + "\\dst";
        CreateDirectoryA(root.c_str(), nullptr);
        CreateDirectoryA(src.c_str(), nullptr);
        CreateDirectoryA(dst.c_str(), nullptr);
    }
    void TearDown() override { RemoveTree(root); }
    int Paste(int move, int *action, const std::string &source, const std::string &dest, char *out = nullptr,
              int allowCopy = 1, ZlvPasteCancelProc cancel = nullptr)
    {
        return DlgDirPasteFileRtn(move, allowCopy, 1, action, source.c_str(), nullptr, dest.c_str(), nullptr, Notify,
                                  nullptr, cancel, out);
    }
    std::string root, src, dst;
};

TEST_F(ZlvUtilMove, MoveAndCopyOfAFileIntoAFolder)
{
    Write(src + "\\a.txt", "A");
    Write(src + "\\b.txt", "B");
    int action = 0;
    char target[512];
    EXPECT_NE(Paste(1, &action, src + "\\a.txt", dst, target), 0);
    EXPECT_EQ(std::string(target), dst + "\\a.txt");
    EXPECT_FALSE(Exists(src + "\\a.txt"));
    EXPECT_EQ(Read(dst + "\\a.txt"), "A");
    EXPECT_NE(Paste(0, &action, src + "\\b.txt", dst + "\\"), 0);  // a trailing backslash is fine
    EXPECT_EQ(Read(src + "\\b.txt"), "B");
    EXPECT_EQ(Read(dst + "\\b.txt"), "B");
    EXPECT_EQ(Entries(dst), (std::vector<std::string>{"a.txt", "b.txt"})) << "no temporary file is left";
    ASSERT_EQ(g_notified.size(), 2u);
    EXPECT_EQ(g_notified[0], src + "\\a.txt>" + dst + "\\a.txt");
    // a mapped name replaces the source's name
    EXPECT_NE(DlgDirPasteFileRtn(0, 1, 0, &action, (src + "\\b.txt").c_str(), "c.txt", dst.c_str(), nullptr, nullptr,
                                 nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(Read(dst + "\\c.txt"), "B");
    EXPECT_EQ(Paste(0, &action, src + "\\b.txt", ""), 0) << "no destination";
}

TEST_F(ZlvUtilMove, OwnFolderMoveDoesNothingAndSaveAsNumbersTheCopies)
{
    Write(src + "\\cat.jpg", "C");
    int action = 0;
    EXPECT_EQ(Paste(1, &action, src + "\\cat.jpg", src), 1);
    EXPECT_EQ(Entries(src), (std::vector<std::string>{"cat.jpg"}));
    // the question answered "SaveAs" (a single item: Update, SaveAs, No)
    {
        DialogAnswerer a([](HWND d) { ClickButton(d, 1004); });
        EXPECT_EQ(DlgDirPasteFileRtn(0, 1, 0, &action, (src + "\\cat.jpg").c_str(), nullptr, src.c_str(), nullptr,
                                     nullptr, nullptr, nullptr, nullptr),
                  1);
        EXPECT_TRUE(a.Wait());
    }
    EXPECT_EQ(action, 0);
    action = ZLV_PASTE_SAVEAS_ALL;  // no question any more
    EXPECT_EQ(Paste(0, &action, src + "\\cat.jpg", src), 1);
    EXPECT_EQ(Entries(src), (std::vector<std::string>{"Copy(00001)cat.jpg", "Copy(00002)cat.jpg", "cat.jpg"}));
    EXPECT_EQ(Read(src + "\\Copy(00002)cat.jpg"), "C");
}

TEST_F(ZlvUtilMove, StopAndCancelSkipEverything)
{
    Write(src + "\\a.txt", "A");
    int action = ZLV_PASTE_STOP;
    EXPECT_EQ(Paste(1, &action, src + "\\a.txt", dst), 1);
    action = 0;
    EXPECT_EQ(Paste(1, &action, src + "\\a.txt", dst, nullptr, 1, CancelAlways), 1);
    EXPECT_TRUE(Exists(src + "\\a.txt"));
    EXPECT_TRUE(Entries(dst).empty());
    // "Cancel" at a clash stops the remaining items of the drop
    Write(dst + "\\a.txt", "old");
    DialogAnswerer a([](HWND d) { ClickButton(d, IDCANCEL); });
    EXPECT_EQ(Paste(0, &action, src + "\\a.txt", dst), 1);
    EXPECT_TRUE(a.Wait());
    EXPECT_EQ(action, ZLV_PASTE_STOP);
    EXPECT_EQ(Read(dst + "\\a.txt"), "old");
}

TEST_F(ZlvUtilMove, OverwriteReplacesAReadOnlyTargetOnlyWithACompleteCopy)
{
    Write(src + "\\a.txt", "new");
    Write(dst + "\\a.txt", "old");
    SetFileAttributesA((dst + "\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    int action = ZLV_PASTE_OVERWRITE_ALL;
    EXPECT_NE(Paste(0, &action, src + "\\a.txt", dst), 0);
    EXPECT_EQ(Read(dst + "\\a.txt"), "new");
    EXPECT_EQ(Entries(dst), (std::vector<std::string>{"a.txt"}));

    // a copy that cannot be made leaves the old file as it was: the source is held open
    // without sharing, so it cannot be read
    Write(src + "\\b.txt", "unreadable");
    Write(dst + "\\b.txt", "keep me");
    HANDLE lock = CreateFileA((src + "\\b.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    {
        DialogAnswerer a([](HWND d) { ClickButton(d, IDOK); });
        EXPECT_EQ(Paste(0, &action, src + "\\b.txt", dst), 0);
        ASSERT_TRUE(a.Wait());
        EXPECT_TRUE(a.seen.HasText(L"Can't copy ."));
        EXPECT_EQ(a.seen.caption, L"Copy File");
    }
    CloseHandle(lock);
    EXPECT_EQ(Read(dst + "\\b.txt"), "keep me") << "the old file is never deleted before the new one exists";

    // a move over an existing file replaces it in one step
    Write(src + "\\c.txt", "moved");
    Write(dst + "\\c.txt", "old");
    EXPECT_NE(Paste(1, &action, src + "\\c.txt", dst), 0);
    EXPECT_EQ(Read(dst + "\\c.txt"), "moved");
    EXPECT_FALSE(Exists(src + "\\c.txt"));
}

TEST_F(ZlvUtilMove, FolderIntoItsOwnChildIsRefusedInBothLanguages)
{
    CreateDirectoryA((src + "\\sub").c_str(), nullptr);
    Write(src + "\\sub\\x.txt", "X");
    struct {
        int language;
        const wchar_t *text, *caption;
    } cases[] = {{0, L"Can't copy or move to own child directory.", L"Move Folder"},
                 {1, L"自分の子ディレクトリには、コピーや移動は出来ません。", L"フォルダの移動"}};
    for (auto &c : cases) {
        ZlvUtilChgOption(c.language, 0);
        int action = 0;
        DialogAnswerer a([](HWND d) { ClickButton(d, IDOK); }, c.language ? "own_child_j" : "own_child_e");
        EXPECT_EQ(Paste(1, &action, src, src + "\\sub"), 0);
        ASSERT_TRUE(a.Wait());
        EXPECT_TRUE(a.seen.HasText(c.text));
        EXPECT_EQ(a.seen.caption, c.caption);
    }
    ZlvUtilChgOption(0, 0);
    EXPECT_EQ(Entries(src + "\\sub"), (std::vector<std::string>{"x.txt"}));
}

// A folder is never put into itself through another spelling of its path (another case,
// its short name, a link to it on the way): the drop shows the own-child failure, the
// plain move refuses, and nothing has moved. (The entry-by-entry fallback would nest the
// folder in itself level after level, moving the user's files into the nesting.)
TEST_F(ZlvUtilMove, FolderIntoItselfThroughAnotherSpellingIsRefused)
{
    std::string folder = root + "\\FolderWithALongName";
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "\\sub").c_str(), nullptr);
    Write(folder + "\\a.txt", "A");
    Write(folder + "\\sub\\b.txt", "B");
    char shortBuf[MAX_PATH] = "";
    ASSERT_NE(GetShortPathNameA(folder.c_str(), shortBuf, sizeof(shortBuf)), 0u);
    std::string shortName = shortBuf;
    ASSERT_NE(shortName.substr(shortName.rfind('\\')), "\\FolderWithALongName");
    std::string upper = folder;
    CharUpperA(&upper[0]);
    std::string link = root + "\\link";
    ASSERT_TRUE(HostSymlink(folder, link));
    ASSERT_NE(GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u) << "the link shows as a folder";

    struct {
        std::string destination;
        int move;
    } rows[] = {
        {upper + "\\SUB", 1},    {shortName + "\\sub", 1}, {link + "\\sub", 1},
        {link, 1},               {shortName + "\\sub", 0}, {link + "\\sub", 0},
    };
    for (auto &r : rows) {
        int action = 0;
        {
            DialogAnswerer a([](HWND d) { ClickButton(d, IDOK); });
            EXPECT_EQ(Paste(r.move, &action, folder, r.destination), 0) << r.destination;
            ASSERT_TRUE(a.Wait()) << r.destination;
            EXPECT_TRUE(a.seen.HasText(L"Can't copy or move to own child directory.")) << r.destination;
            EXPECT_EQ(a.seen.caption, r.move ? L"Move Folder" : L"Copy Folder") << r.destination;
        }
        if (r.move) {
            EXPECT_EQ(moveFileWithAllowAnotherDrive(folder.c_str(), (r.destination + "\\inner").c_str(), 1,
                                                    nullptr, nullptr),
                      0)
                << r.destination;
        }
        EXPECT_EQ(Entries(folder), (std::vector<std::string>{"a.txt", "sub"})) << r.destination;
        EXPECT_EQ(Entries(folder + "\\sub"), (std::vector<std::string>{"b.txt"})) << r.destination;
    }
    // the folder's own place spelt another way: nothing to do
    int action = 0;
    EXPECT_EQ(Paste(1, &action, folder, shortName.substr(0, shortName.rfind('\\'))), 1);
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"a.txt", "sub"}));
    HostUnlink(link);

    // elsewhere, through another spelling, the move goes on
    std::string upperDst = dst;
    CharUpperA(&upperDst[0]);
    EXPECT_EQ(Paste(1, &action, folder, upperDst), 1);
    EXPECT_FALSE(Exists(folder));
    EXPECT_EQ(Read(dst + "\\FolderWithALongName\\sub\\b.txt"), "B");
}

TEST_F(ZlvUtilMove, FolderCopyAndEntryByEntryMoveDoNotFollowJunctions)
{
    std::string outside = root + "\\outside";
    CreateDirectoryA(outside.c_str(), nullptr);
    Write(outside + "\\secret.txt", "S");
    std::string tree = src + "\\tree";
    CreateDirectoryA(tree.c_str(), nullptr);
    CreateDirectoryA((tree + "\\sub").c_str(), nullptr);
    Write(tree + "\\sub\\p.txt", "P");
    ASSERT_TRUE(HostSymlink(outside, tree + "\\link"));
    ASSERT_NE(GetFileAttributesA((tree + "\\link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

    // copy: the folder's own files are copied, the link is not entered (and reported)
    int action = 0;
    {
        DialogAnswerer a([](HWND d) { ClickButton(d, IDOK); });
        EXPECT_EQ(Paste(0, &action, tree, dst), 0);
        ASSERT_TRUE(a.Wait());
        EXPECT_EQ(a.seen.caption, L"Copy Folder");
    }
    EXPECT_EQ(Read(dst + "\\tree\\sub\\p.txt"), "P");
    EXPECT_FALSE(Exists(dst + "\\tree\\link\\secret.txt"));

    // move entry by entry (the target folder exists, so a plain rename fails): the link
    // stays where it is, its target's contents with it, and the source folder is kept
    std::string merged = root + "\\merged";
    CreateDirectoryA(merged.c_str(), nullptr);
    EXPECT_EQ(moveFileWithAllowAnotherDrive(tree.c_str(), merged.c_str(), 1, nullptr, nullptr), 0);
    EXPECT_EQ(Read(merged + "\\sub\\p.txt"), "P");
    EXPECT_FALSE(Exists(merged + "\\link"));
    EXPECT_EQ(Read(outside + "\\secret.txt"), "S");
    EXPECT_NE(GetFileAttributesA((tree + "\\link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    HostUnlink(tree + "\\link");
}

TEST_F(ZlvUtilMove, MoveFallsBackToCopyOnlyWhenAllowed)
{
    Write(src + "\\a.txt", "A");
    // a move onto an existing folder's name fails; without allowCopy nothing happens
    CreateDirectoryA((dst + "\\a.txt").c_str(), nullptr);
    EXPECT_EQ(moveFileWithAllowAnotherDrive((src + "\\a.txt").c_str(), (dst + "\\a.txt").c_str(), 0, nullptr,
                                            nullptr),
              0);
    EXPECT_EQ(Read(src + "\\a.txt"), "A");
    EXPECT_EQ(moveFileWithAllowAnotherDrive((src + "\\a.txt").c_str(), (dst + "\\b.txt").c_str(), 0, nullptr,
                                            nullptr),
              1);
    EXPECT_EQ(Read(dst + "\\b.txt"), "A");
}

}  // namespace
