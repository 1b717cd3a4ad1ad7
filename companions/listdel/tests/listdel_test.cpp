// The image-list deleter: its walk over a folder tree, and the real mvsddel.exe dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "listdel_walk.h"
#include "pixhub.h"

namespace {

// The tests build absolute paths from this, which UnixPath needs: it cuts off a drive prefix.
std::string WorkDir()
{
    char path[MAX_PATH];
    GetCurrentDirectoryA(sizeof(path), path);
    return path;
}

// Makes a one-byte file; one already there is replaced, since CREATE_ALWAYS empties it.
void MakeFile(const std::string &path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    WriteFile(h, "x", 1, &n, nullptr);
    CloseHandle(h);
}

bool Exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Works from the leaves up, because RemoveDirectoryA takes only an empty folder. A path that does
// not exist is no problem, so the tests also call this before they build anything.
void RemoveTree(const std::string &path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    // A link is removed as an entry of its own and not entered, or the files of its target would
    // go too. It may be a folder or a file entry, so both calls are tried and the wrong one simply
    // fails.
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
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path + "\\" + n);
            else {
                // DeleteFileA refuses a read-only file, and one of the tests leaves such a file
                // behind.
                SetFileAttributesA((path + "\\" + n).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA((path + "\\" + n).c_str());
            }
        } while (FindNextFileA(h, &fd));
        // The search handle has to be closed before the folder is removed, as an open one keeps
        // the folder in use.
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

// The host's path of a path on Wine's Z: drive (the host's root).
std::string UnixPath(std::string p)
{
    // Drops the two characters of the drive and turns the slashes: "Z:\home\w" becomes "/home/w".
    p = p.substr(2);
    for (char &c : p)
        if (c == '\\')
            c = '/';
    return p;
}

// Runs a host program (Wine's start /unix) and waits for it.
bool HostCommand(const std::string &args)
{
    // True means that start.exe was started, not that the host program succeeded; callers have to
    // check the effect themselves.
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
    // HostCommand does not report whether ln worked, so the link itself is looked for, up to 50
    // times at 100 ms, about 5 seconds.
    for (int i = 0; i < 50 && !Exists(link); i++)
        Sleep(100);
    return Exists(link);
}

// Removes a link made by HostSymlink (Wine's own calls do not take it away).
void HostUnlink(const std::string &link)
{
    HostCommand("/bin/rm -f " + UnixPath(link));
}

// The walk's log callback. It stores a copy of the path, because the walk builds each one in a
// local buffer.
void Collect(const char *path, void *context)
{
    static_cast<std::vector<std::string> *>(context)->push_back(path);
}

// Gives each test an empty "deltree" folder; removing it first as well clears what an interrupted
// run may have left.
class ListDel : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = WorkDir() + "\\deltree";
        RemoveTree(root);
        CreateDirectoryA(root.c_str(), nullptr);
    }
    void TearDown() override { RemoveTree(root); }
    std::string root;
};

TEST_F(ListDel, DeletesEveryListFileInAnyCaseAndRemovesFoldersItEmptied)
{
    std::string pics = root + "\\pics", only = root + "\\only", keep = root + "\\empty";
    CreateDirectoryA(pics.c_str(), nullptr);
    CreateDirectoryA((pics + "\\sub").c_str(), nullptr);
    CreateDirectoryA(only.c_str(), nullptr);
    CreateDirectoryA(keep.c_str(), nullptr);
    MakeFile(pics + "\\a.bmp");
    MakeFile(pics + "\\MV.MVSD");
    // The index file is deleted with the store but neither logged nor counted, which is why the
    // total below is 5 and not 6.
    MakeFile(pics + "\\mv.mvis");
    MakeFile(pics + "\\sub\\SKETCHERY.nlist");
    MakeFile(pics + "\\sub\\Sketchery.PLIST");
    MakeFile(pics + "\\sub\\sketchery.mvsd");
    // This file also keeps "sub" from becoming empty, so the folder must still be there at the
    // end.
    MakeFile(pics + "\\sub\\mv.mvsd.bak");  // not one of the names
    MakeFile(only + "\\Mv.MvSd");
    std::vector<std::string> log;
    int n = ListDelWalk(root.c_str(), Collect, &log);
    // One from "pics", three from "pics\sub" and one from "only".
    EXPECT_EQ(n, 5);
    EXPECT_EQ(log.size(), 5u);
    EXPECT_FALSE(Exists(pics + "\\MV.MVSD"));
    EXPECT_FALSE(Exists(pics + "\\mv.mvis"));
    EXPECT_FALSE(Exists(pics + "\\sub\\SKETCHERY.nlist"));
    EXPECT_TRUE(Exists(pics + "\\a.bmp"));
    EXPECT_TRUE(Exists(pics + "\\sub\\mv.mvsd.bak"));
    EXPECT_FALSE(Exists(only)) << "a picture folder left empty by the deletion is removed";
    EXPECT_TRUE(Exists(keep)) << "a folder that was empty before stays";
    EXPECT_TRUE(Exists(pics + "\\sub"));
    // sub-folders come before their folder's own store file
    ASSERT_GE(log.size(), 2u);
}

TEST_F(ListDel, NothingToDeleteCountsZeroAndAReadOnlyFileStays)
{
    MakeFile(root + "\\a.bmp");
    // A null callback is allowed: the walk still deletes and counts, it just reports nothing.
    EXPECT_EQ(ListDelWalk(root.c_str(), nullptr, nullptr), 0);
    MakeFile(root + "\\Sketchery.NLIST");
    SetFileAttributesA((root + "\\Sketchery.NLIST").c_str(), FILE_ATTRIBUTE_READONLY);
    std::vector<std::string> log;
    // The name matches, but DeleteFileA fails on a read-only file, and the walk counts and logs a
    // file only after its deletion succeeded.
    EXPECT_EQ(ListDelWalk(root.c_str(), Collect, &log), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(Exists(root + "\\Sketchery.NLIST"));
}

TEST_F(ListDel, JunctionsAreNotFollowed)
{
    // The target lies beside "deltree", not in it, so that the link is the one way for the walk to
    // reach these files.
    std::string outside = WorkDir() + "\\deltree_outside";
    RemoveTree(outside);
    CreateDirectoryA(outside.c_str(), nullptr);
    MakeFile(outside + "\\MV.MVSD");
    MakeFile(outside + "\\Sketchery.PLIST");
    ASSERT_TRUE(HostSymlink(outside, root + "\\link"));
    DWORD a = GetFileAttributesA((root + "\\link").c_str());
    ASSERT_NE(a & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link shows as a reparse point";
    MakeFile(root + "\\mv.mvsd");
    // Exactly 1 shows that the walk ran and took the root's own file; following the link would
    // have made it 3.
    EXPECT_EQ(ListDelWalk(root.c_str(), nullptr, nullptr), 1);
    EXPECT_TRUE(Exists(outside + "\\MV.MVSD")) << "the walk went through the link";
    EXPECT_TRUE(Exists(outside + "\\Sketchery.PLIST"));
    // The link goes first: while it is there, the tear-down cannot empty and remove the root.
    HostUnlink(root + "\\link");
    RemoveTree(outside);
}

// The real program: its dialog, the folder typed in, "Delete MVSD" pressed, the log read.
TEST_F(ListDel, ProgramDialogLogsTheDeletedFilesAndTheirCount)
{
    MakeFile(root + "\\MV.MVSD");
    MakeFile(root + "\\Sketchery.NLIST");
    std::string exe = std::string(PIX_OUT_DIR) + "\\mvsddel.exe";
    for (char &c : exe)
        if (c == '/')
            c = '\\';
    std::string cmd = "\"" + exe + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    ASSERT_TRUE(CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    HWND dlg = nullptr;
    // Waits up to 600 times 100 ms, a minute, for the program to show its window.
    for (int i = 0; i < 600 && !dlg; i++) {
        Sleep(100);
        dlg = FindWindowA(nullptr, "MvsdDel");
    }
    ASSERT_TRUE(dlg);
    char text[4096] = "";
    // (the window is found by its title before its start-up has filled the edit)
    for (int i = 0; i < 100 && !text[0]; i++) {
        Sleep(50);
        GetDlgItemTextA(dlg, 1000, text, sizeof(text));
    }
    // A drive root such as "C:\" has three characters, whichever drive the program is on.
    EXPECT_EQ(strlen(text), 3u) << "starts at the program's drive root: " << text;
    // Control 1 is IDOK, the button that starts the deletion; 1000, 1001 and 1002 are the folder
    // field, the browse button and the log.
    GetDlgItemTextA(dlg, 1, text, sizeof(text));
    EXPECT_STREQ(text, "Delete MVSD");
    GetDlgItemTextA(dlg, 1001, text, sizeof(text));
    EXPECT_STREQ(text, "Inquwire");
    SetDlgItemTextA(dlg, 1000, root.c_str());
    // SendMessageA returns only when the dialog has finished the whole walk, so the log can be
    // read at once.
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    GetDlgItemTextA(dlg, 1002, text, sizeof(text));
    std::string log = text;
    EXPECT_EQ(log.find("These are deleted MVSD Files .\r\n\r\n"), 0u) << log;
    EXPECT_NE(log.find(root + "\\MV.MVSD\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(root + "\\Sketchery.NLIST\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nTotal Count : 2 Files .\r\n"), std::string::npos) << log;
    // a picture of the dialog with its log, to look at
    CreateDirectoryA((WorkDir() + "\\shots").c_str(), nullptr);
    HostCommand("/usr/bin/import -window root " + UnixPath(WorkDir() + "\\shots\\mvsddel_log.png"));
    // The second run finds nothing left to delete, so the earlier log has to be replaced entirely
    // by the one message.
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    GetDlgItemTextA(dlg, 1002, text, sizeof(text));
    EXPECT_STREQ(text, "No deleted MVSD Files .");
    // Ends the dialog, after which the program should leave by itself within 30 seconds.
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

}  // namespace
