// The folder-change watcher (DS*) and the per-file paste routine (DlgDirPasteFileRtn) of
// zlvutil, as the folder tree calls them. They are looked up in this library's own export
// table by name, so the tree works (unwatched, without drops) in a build that lacks them.
#ifndef UTIL_TREECALLS_H
#define UTIL_TREECALLS_H

#include <windows.h>

#include "util_internal.h"

namespace utilwatch {

template <typename F> F Entry(const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(UtilModule(), name)));
}

}  // namespace utilwatch

inline void *TreeWatchOpen(int ignored)
{
    auto f = utilwatch::Entry<void *(WINAPI *)(int)>("DSOpenMngSync");
    return f ? f(ignored) : nullptr;
}
inline int TreeWatchClose(void *watcher)
{
    auto f = utilwatch::Entry<int(WINAPI *)(void *)>("DSCloseMngSync");
    return f ? f(watcher) : 0;
}
inline int TreeWatchAdd(const char *path, int subtree, int withFolderNames, void *watcher)
{
    auto f = utilwatch::Entry<int(WINAPI *)(const char *, int, int, void *)>("DSAddHandleSyncForFileView");
    return f ? f(path, subtree, withFolderNames, watcher) : 0;
}
inline int TreeWatchDrop(void *watcher)
{
    auto f = utilwatch::Entry<int(WINAPI *)(void *)>("DSDelHandleSync");
    return f ? f(watcher) : 0;
}
inline int TreeWatchPoll(void *watcher)
{
    auto f = utilwatch::Entry<int(WINAPI *)(void *)>("DSWaitForHandleSync");
    return f ? f(watcher) : 0;
}

typedef int(CALLBACK *UtilPasteNotify)(const char *source, const char *target);
typedef HWND(CALLBACK *UtilPasteOwner)(void);
typedef int(CALLBACK *UtilPasteCancel)(int action);
inline int TreePasteFile(int move, int allowCopy, int multiple, int *action, const char *source,
                              const char *mappedName, const char *destination, HWND owner,
                              UtilPasteNotify notify, UtilPasteOwner ownerCb, UtilPasteCancel cancel,
                              char *targetOut)
{
    auto f = utilwatch::Entry<int(WINAPI *)(int, int, int, int *, const char *, const char *, const char *, HWND,
                                             UtilPasteNotify, UtilPasteOwner, UtilPasteCancel, char *)>(
        "DlgDirPasteFileRtn");
    return f ? f(move, allowCopy, multiple, action, source, mappedName, destination, owner, notify, ownerCb,
                 cancel, targetOut)
             : 0;
}

#endif
