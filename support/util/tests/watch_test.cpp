// zlvutil's folder-change watcher: real change notifications of the system, polled.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "pixhub.h"
#include "zlvutil.h"

namespace {

std::string WorkDir()
{
    char path[MAX_PATH];
    GetCurrentDirectoryA(sizeof(path), path);
    return path;
}

// The names of the last poll, one string each.
std::vector<std::string> Names(void *w)
{
    std::vector<std::string> out;
    char *names = nullptr;
    int n = DSGetNamesHandleSync(w, &names);
    for (const char *p = names; p && *p; p += strlen(p) + 1)
        out.push_back(p);
    EXPECT_EQ(n, (int)out.size());
    if (names)
        RasFree(names);
    return out;
}

// Polls every 100 ms until the watcher reports a change (at most ms).
bool PollUntilChanged(void *w, DWORD ms)
{
    for (DWORD t = 0; t < ms; t += 100) {
        if (DSWaitForHandleSync(w))
            return true;
        Sleep(100);
    }
    return false;
}

struct Watcher {
    Watcher() : w(DSOpenMngSync(0)) {}
    ~Watcher()
    {
        DSDelHandleSync(w);
        DSCloseMngSync(w);
    }
    void *w;
};

TEST(ZlvUtilWatch, FolderMadeInAWatchedFolderIsReportedOnceWhateverTheCase)
{
    std::string dir = WorkDir() + "\\watched";
    RemoveDirectoryA((dir + "\\new").c_str());
    CreateDirectoryA(dir.c_str(), nullptr);
    Watcher k;
    ASSERT_TRUE(k.w);
    std::string upper = dir;
    CharUpperA(&upper[0]);
    // folder names only: the folder itself is watched
    EXPECT_EQ(DSAddHandleSync(dir.c_str(), 0, FILE_NOTIFY_CHANGE_DIR_NAME, k.w), 1);
    EXPECT_EQ(DSAddHandleSync(upper.c_str(), 0, FILE_NOTIFY_CHANGE_DIR_NAME, k.w), 1);
    EXPECT_EQ(DSWaitForHandleSync(k.w), 0);
    char *names = (char *)1;
    EXPECT_EQ(DSGetNamesHandleSync(k.w, &names), 0);
    EXPECT_EQ(names, nullptr);

    ASSERT_TRUE(CreateDirectoryA((dir + "\\new").c_str(), nullptr));
    ASSERT_TRUE(PollUntilChanged(k.w, 5000));
    std::vector<std::string> got = Names(k.w);
    ASSERT_EQ(got.size(), 1u) << "the same folder in another case is one entry";
    EXPECT_EQ(got[0], dir);
    // a signalled watch stays signalled until it is re-armed
    EXPECT_EQ(DSWaitForHandleSync(k.w), 1);
    EXPECT_EQ(DSDelHandleSync(k.w), 0);
    EXPECT_EQ(DSWaitForHandleSync(k.w), 0);
    EXPECT_EQ(DSAddHandleSync(dir.c_str(), 0, FILE_NOTIFY_CHANGE_DIR_NAME, k.w), 1);
    EXPECT_EQ(DSWaitForHandleSync(k.w), 0);
    ASSERT_TRUE(RemoveDirectoryA((dir + "\\new").c_str()));
    EXPECT_TRUE(PollUntilChanged(k.w, 5000)) << "a removed folder is reported too";
}

TEST(ZlvUtilWatch, FileViewWatchesTheWholeDriveOnTheNTFamily)
{
    // a file made or deleted on drive c: is reported for the folder watched there
    char folder[64], file[64];
    snprintf(folder, sizeof(folder), "c:\\zlvutil_watch_%lu", GetCurrentProcessId());
    snprintf(file, sizeof(file), "c:\\zlvutil_watch_%lu.tmp", GetCurrentProcessId());
    CreateDirectoryA(folder, nullptr);
    ASSERT_TRUE(ZlvGetWindowsKind() & 0x20);
    Watcher k;
    EXPECT_EQ(DSAddHandleSyncForFileView(folder, 0, 0, k.w), 1);
    EXPECT_EQ(DSWaitForHandleSync(k.w), 0);
    HANDLE h = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    ASSERT_TRUE(PollUntilChanged(k.w, 5000)) << "a file made in c:\\ is a change of the drive";
    std::vector<std::string> got = Names(k.w);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], folder);
    DSDelHandleSync(k.w);
    EXPECT_EQ(DSAddHandleSyncForFileView(folder, 0, 1, k.w), 1);
    ASSERT_TRUE(DeleteFileA(file));
    EXPECT_TRUE(PollUntilChanged(k.w, 5000)) << "and so is its deletion";
    RemoveDirectoryA(folder);
}

TEST(ZlvUtilWatch, UnwatchablePathsAreReportedEverySixthQuietPoll)
{
    Watcher k;
    std::string missing = WorkDir() + "\\no_such_folder";
    EXPECT_EQ(DSAddHandleSync(missing.c_str(), 0, FILE_NOTIFY_CHANGE_DIR_NAME, k.w), 1);
    // a network path is not watched at all with a file view's filter
    EXPECT_EQ(DSAddHandleSyncForFileView("\\\\server\\share", 0, 0, k.w), 1);
    std::vector<int> reports;
    for (int poll = 1; poll <= 12; poll++)
        if (DSWaitForHandleSync(k.w))
            reports.push_back(poll);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], 6);
    EXPECT_EQ(reports[1], 12);
    DSDelHandleSync(k.w);
    DSAddHandleSync(missing.c_str(), 0, FILE_NOTIFY_CHANGE_DIR_NAME, k.w);
    for (int poll = 1; poll <= 5; poll++)
        EXPECT_EQ(DSWaitForHandleSync(k.w), 0);
    EXPECT_EQ(DSWaitForHandleSync(k.w), 1);
    std::vector<std::string> got = Names(k.w);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], missing);
}

// The threads of this process, as the system lists them.
int ThreadCount()
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return -1;
    int n = 0;
    THREADENTRY32 t;
    t.dwSize = sizeof(t);
    for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t))
        if (t.th32OwnerProcessID == GetCurrentProcessId())
            n++;
    CloseHandle(snap);
    return n;
}

TEST(ZlvUtilWatch, ChangesAndClosingNeverDisturbTheCallersThread)
{
    // The system completes a notification (a change, or its cancelling when the handle is
    // closed) in the thread that asked for it. The caller's thread here stays busy, never
    // waiting, while both happen: it must go on as itself, and closing the watcher must
    // end the thread the watcher keeps.
    std::string dir = WorkDir() + "\\watched_busy";
    CreateDirectoryA(dir.c_str(), nullptr);
    RemoveDirectoryA((dir + "\\new").c_str());
    const DWORD self = GetCurrentThreadId();
    const int threadsBefore = ThreadCount();
    void *w = DSOpenMngSync(0);
    ASSERT_TRUE(w);
    EXPECT_EQ(ThreadCount(), threadsBefore + 1);
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(DSAddHandleSync(dir.c_str(), 0, FILE_NOTIFY_CHANGE_DIR_NAME, w), 1);
        BOOL changed = round % 2 ? RemoveDirectoryA((dir + "\\new").c_str())
                                 : CreateDirectoryA((dir + "\\new").c_str(), nullptr);
        ASSERT_TRUE(changed) << "round " << round << " error " << GetLastError();
        volatile unsigned spin = 0;
        DWORD start = GetTickCount();
        bool seen = false;
        while (!seen && GetTickCount() - start < 5000) {
            for (int i = 0; i < 100000; i++)
                spin = spin + i;
            seen = DSWaitForHandleSync(w) == 1;
        }
        EXPECT_TRUE(seen) << "round " << round;
        EXPECT_EQ(GetCurrentThreadId(), self) << "round " << round;
        DSDelHandleSync(w);
        EXPECT_EQ(GetCurrentThreadId(), self) << "round " << round;
    }
    // closing also closes watches still open
    ASSERT_EQ(DSAddHandleSync(dir.c_str(), 0, FILE_NOTIFY_CHANGE_DIR_NAME, w), 1);
    EXPECT_EQ(DSCloseMngSync(w), 1);
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_EQ(GetCurrentThreadId(), self);
    RemoveDirectoryA((dir + "\\new").c_str());
}

TEST(ZlvUtilWatch, NullWatcher)
{
    char *names = (char *)1;
    EXPECT_EQ(DSWaitForHandleSync(nullptr), 0);
    EXPECT_EQ(DSGetNamesHandleSync(nullptr, &names), 0);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(DSAddHandleSync("c:\\", 1, 2, nullptr), 0);
    EXPECT_EQ(DSCloseMngSync(nullptr), 0);
    EXPECT_EQ(DSDelHandleSync(nullptr), 0);
}

}  // namespace
