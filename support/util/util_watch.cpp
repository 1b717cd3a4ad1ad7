// The folder-change watcher: a polled set of change notifications, no callbacks and no
// blocking waits. A caller adds folders, polls at its own pace, fetches the names of the
// folders that changed and re-arms by dropping every watch and adding them again.
//
// The notifications are asked for by a thread of the watcher's own that does nothing but
// wait for the next request. Wine completes a notification (a change, or its cancelling
// when the handle is closed) by a call into the thread that asked for it, and interrupts
// that thread with a signal when it is busy; under the emulated 32-bit Wine a thread so
// interrupted was seen to go on with another thread's thread block and then hang. A thread
// that is always waiting takes these calls inside its wait, without a signal, and the
// caller's thread is never interrupted.
#include <windows.h>
#include <string.h>

#include "pixhub.h"
#include "zlvutil.h"

namespace {

// One watched path.
struct WatchEntry {
    DWORD mark;  // bit 0: reported changed by the last poll
    char *path;  // own RasMalloc copy
};

// The watcher record (one zeroed RasMalloc block, owned by the caller).
struct Watcher {
    WatchEntry *entries;  // every path added, in order
    int entryCount;
    int entryCap;
    HANDLE *handles;      // change notifications ...
    int *handleEntry;     // ... and the entry each one belongs to
    int handleCount;
    int handleCap;        // capacity of handles
    int handleEntryCap;   // capacity of handleEntry
    int *unwatched;       // entries that got no notification: reported now and then
    int unwatchedCount;
    int unwatchedCap;
    int idle;             // polls since the last change
    // The asking thread (every field null when it could not be started: the caller's
    // thread then asks itself).
    HANDLE askThread;     // the thread
    HANDLE askRequest;    // auto-reset event: a request (or the end) is ready
    HANDLE askDone;       // auto-reset event: the request was carried out
    int askEnd;           // 1: the thread is to end
    const char *askPath;  // the request: FindFirstChangeNotification's arguments ...
    BOOL askSubtree;
    DWORD askFilter;
    HANDLE askResult;     // ... and its result
};

// Polls without a change after which the unwatched entries are reported (the 6th poll).
const int kIdleReport = 5;
const DWORD kFilterDirName = FILE_NOTIFY_CHANGE_DIR_NAME;

// Makes room for one more element in a growable array of elemSize bytes (first 8, then
// doubling); false when memory ran out (the array is left as it was).
bool Grow(void **array, int count, int *cap, int elemSize)
{
    if (count < *cap)
        return true;
    int newCap = *cap ? *cap * 2 : 8;
    if (newCap > 0x7FFFFFFF / elemSize)
        return false;
    void *bigger = RasMalloc(newCap * elemSize);
    if (!bigger)
        return false;
    if (*array) {
        memcpy(bigger, *array, (size_t)count * elemSize);
        RasFree(*array);
    }
    *array = bigger;
    *cap = newCap;
    return true;
}

bool IsNetworkPath(const char *path)
{
    return path[0] == '\\' && path[1] == '\\';
}

bool HasDriveLetter(const char *path)
{
    return ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':';
}

DWORD WINAPI AskThread(void *param)
{
    Watcher *w = (Watcher *)param;
    for (;;) {
        WaitForSingleObject(w->askRequest, INFINITE);
        if (w->askEnd)
            break;
        w->askResult = FindFirstChangeNotificationA(w->askPath, w->askSubtree, w->askFilter);
        SetEvent(w->askDone);
    }
    return 0;
}

void CloseAsking(Watcher *w)
{
    if (w->askThread) {
        w->askEnd = 1;
        SetEvent(w->askRequest);
        WaitForSingleObject(w->askThread, INFINITE);
        CloseHandle(w->askThread);
    }
    if (w->askRequest)
        CloseHandle(w->askRequest);
    if (w->askDone)
        CloseHandle(w->askDone);
    w->askThread = w->askRequest = w->askDone = nullptr;
}

void StartAsking(Watcher *w)
{
    w->askRequest = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    w->askDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (w->askRequest && w->askDone)
        w->askThread = CreateThread(nullptr, 64 * 1024, AskThread, w, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!w->askThread)
        CloseAsking(w);
}

// FindFirstChangeNotification through the asking thread; INVALID_HANDLE_VALUE on failure.
HANDLE AskNotification(Watcher *w, const char *path, BOOL subtree, DWORD filter)
{
    if (!w->askThread)
        return FindFirstChangeNotificationA(path, subtree, filter);
    w->askPath = path;
    w->askSubtree = subtree;
    w->askFilter = filter;
    w->askResult = INVALID_HANDLE_VALUE;
    SetEvent(w->askRequest);
    HANDLE both[2] = {w->askDone, w->askThread};
    if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) {
        // the thread is gone (the process is ending): ask here from now on
        CloseHandle(w->askThread);
        w->askThread = nullptr;
        CloseAsking(w);
        return FindFirstChangeNotificationA(path, subtree, filter);
    }
    return w->askResult;
}

}  // namespace

extern "C" {

void *WINAPI DSOpenMngSync(int ignored)
{
    (void)ignored;
    Watcher *w = (Watcher *)RasMalloc(sizeof(Watcher));
    if (!w)
        return nullptr;
    memset(w, 0, sizeof(*w));
    StartAsking(w);
    return w;
}

int WINAPI DSCloseMngSync(void *watcher)
{
    Watcher *w = (Watcher *)watcher;
    if (!w)
        return 0;
    DSDelHandleSync(w);  // (closed before the thread that asked for them ends)
    CloseAsking(w);
    RasFree(w);
    return 1;
}

int WINAPI DSDelHandleSync(void *watcher)
{
    Watcher *w = (Watcher *)watcher;
    if (!w)
        return 0;
    for (int i = 0; i < w->handleCount; i++)
        FindCloseChangeNotification(w->handles[i]);
    for (int i = 0; i < w->entryCount; i++)
        RasFree(w->entries[i].path);
    if (w->entries)
        RasFree(w->entries);
    if (w->handles)
        RasFree(w->handles);
    if (w->handleEntry)
        RasFree(w->handleEntry);
    if (w->unwatched)
        RasFree(w->unwatched);
    w->entries = nullptr;
    w->entryCount = w->entryCap = 0;
    w->handles = nullptr;
    w->handleEntry = nullptr;
    w->handleCount = w->handleCap = w->handleEntryCap = 0;
    w->unwatched = nullptr;
    w->unwatchedCount = w->unwatchedCap = 0;
    w->idle = 0;
    return 0;
}

int WINAPI DSAddHandleSync(const char *path, int subtree, DWORD filter, void *watcher)
{
    Watcher *w = (Watcher *)watcher;
    if (!w || !path)
        return 0;
    for (int i = 0; i < w->entryCount; i++)
        if (lstrcmpiA(w->entries[i].path, path) == 0)
            return 1;
    if (!Grow((void **)&w->entries, w->entryCount, &w->entryCap, sizeof(WatchEntry)))
        return 0;
    size_t len = strlen(path);
    char *copy = (char *)RasMalloc((int)len + 1);
    if (!copy)
        return 1;  // a path that cannot be copied is not added
    memcpy(copy, path, len + 1);
    int index = w->entryCount++;
    w->entries[index].mark = 0;
    w->entries[index].path = copy;

    // On the NT family a change anywhere on the drive is reported for the path: the
    // drive root is watched with its subtree. A network path is not watched at all.
    char root[4];
    const char *watchPath = path;
    if ((ZlvGetWindowsKind() & 0x20) && filter != kFilterDirName) {
        if (HasDriveLetter(path)) {
            root[0] = path[0];
            root[1] = ':';
            root[2] = '\\';
            root[3] = 0;
            watchPath = root;
        } else if (IsNetworkPath(path)) {
            return 1;
        }
        subtree = 1;
    }
    HANDLE h = AskNotification(w, watchPath, subtree ? TRUE : FALSE, filter);
    if (h != INVALID_HANDLE_VALUE && h) {
        if (!Grow((void **)&w->handles, w->handleCount, &w->handleCap, sizeof(HANDLE)) ||
            !Grow((void **)&w->handleEntry, w->handleCount, &w->handleEntryCap, sizeof(int))) {
            FindCloseChangeNotification(h);
            return 0;
        }
        w->handles[w->handleCount] = h;
        w->handleEntry[w->handleCount] = index;
        w->handleCount++;
        return 1;
    }
    if (IsNetworkPath(path) && filter != kFilterDirName)
        return 1;  // left unwatched and unpolled
    if (!Grow((void **)&w->unwatched, w->unwatchedCount, &w->unwatchedCap, sizeof(int)))
        return 0;
    w->unwatched[w->unwatchedCount++] = index;
    return 1;
}

int WINAPI DSAddHandleSyncForFileView(const char *path, int subtree, int withFolderNames, void *watcher)
{
    DWORD filter = withFolderNames ? 27 : 25;
    return DSAddHandleSync(path, subtree, filter, watcher);
}

int WINAPI DSWaitForHandleSync(void *watcher)
{
    Watcher *w = (Watcher *)watcher;
    if (!w)
        return 0;
    for (int i = 0; i < w->entryCount; i++)
        w->entries[i].mark &= ~1u;
    bool signalled = false;
    for (int i = 0; i < w->handleCount; i++) {
        if (WaitForSingleObject(w->handles[i], 0) == WAIT_OBJECT_0) {
            w->entries[w->handleEntry[i]].mark |= 1;
            w->idle = 0;
            signalled = true;
        }
    }
    w->idle++;
    if (!signalled && w->unwatchedCount > 0 && w->idle > kIdleReport) {
        w->idle = 0;
        for (int i = 0; i < w->unwatchedCount; i++)
            w->entries[w->unwatched[i]].mark |= 1;
        return 1;
    }
    return signalled ? 1 : 0;
}

int WINAPI DSGetNamesHandleSync(void *watcher, char **names)
{
    Watcher *w = (Watcher *)watcher;
    if (names)
        *names = nullptr;
    if (!w || !names)
        return 0;
    int count = 0;
    unsigned long long bytes = 1;
    for (int i = 0; i < w->entryCount; i++) {
        if (w->entries[i].mark & 1) {
            count++;
            bytes += strlen(w->entries[i].path) + 1;
        }
    }
    if (count == 0 || bytes > 0x7FFFFFFF)
        return count;
    char *block = (char *)RasMalloc((int)bytes);
    if (!block)
        return count;
    char *p = block;
    for (int i = 0; i < w->entryCount; i++) {
        if (w->entries[i].mark & 1) {
            size_t n = strlen(w->entries[i].path) + 1;
            memcpy(p, w->entries[i].path, n);
            p += n;
        }
    }
    *p = 0;
    *names = block;
    return count;
}

}  // extern "C"
