// The deleter's walk: every "mv.mvsd", "Sketchery.mvsd", "Sketchery.NLIST" and
// "Sketchery.PLIST" in the tree, and each folder's store file where the raster core
// keeps it (in the folder or in its mirror folder) with the index file beside it.
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "listdel_walk.h"
#include "pixhub.h"
#include "zlvdir.h"

namespace {

const int kPath = 1040;

const char *const kListNames[] = {"mv.mvsd", "Sketchery.mvsd", "Sketchery.NLIST", "Sketchery.PLIST"};

bool Join(char *out, const char *folder, const char *name)
{
    size_t n = strlen(folder);
    bool slash = n > 0 && folder[n - 1] == '\\' && !(n >= 2 && IsDBCSLeadByte((BYTE)folder[n - 2]));
    int w = snprintf(out, kPath, "%s%s%s", folder, slash ? "" : "\\", name);
    return w > 0 && w < kPath;
}

bool IsListName(const char *name)
{
    for (const char *n : kListNames)
        if (lstrcmpiA(name, n) == 0)
            return true;
    return false;
}

bool Exists(const char *path)
{
    DWORD status[3];
    return ZlvGetFileStatus(path, status) != 0;
}

// True when folder holds no entry other than "." and "..".
bool IsEmptyFolder(const char *folder)
{
    char pattern[kPath];
    if (!Join(pattern, folder, "*.*"))
        return false;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool empty = true;
    do {
        if (strcmp(fd.cFileName, ".") && strcmp(fd.cFileName, ".."))
            empty = false;
    } while (empty && FindNextFileA(h, &fd));
    FindClose(h);
    return empty;
}

int Walk(const char *folder, ListDelLogProc log, void *context)
{
    int count = 0;
    bool deletedHere = false;
    char pattern[kPath];
    if (Join(pattern, folder, "*.*")) {
        BYTE record[ZLV_FIND_RECORD_SIZE];
        HANDLE find = nullptr;
        if (ZlvFindFirstFile(&find, pattern, record)) {
            do {
                const char *name = ZlvFindGetFname(record);
                char path[kPath];
                if (!strcmp(name, ".") || !strcmp(name, "..") || !Join(path, folder, name))
                    continue;
                if (ZlvFindChkAttribute(record, ZLV_ATTR_FOLDER)) {
                    // a junction's contents belong to another place: never entered
                    DWORD a = GetFileAttributesA(path);
                    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_REPARSE_POINT))
                        continue;
                    count += Walk(path, log, context);
                } else if (IsListName(name) && DeleteFileA(path)) {
                    deletedHere = true;
                    if (log)
                        log(path, context);
                    count++;
                }
            } while (ZlvFindNextFile(find, record));
            ZlvFindClose(find);
        }
    }
    // then the folder's own store file, wherever the raster core keeps it
    char store[kPath];
    if (!RasSamnairGetFname(store, folder) || !store[0])
        return count;
    char storeFolder[kPath];
    snprintf(storeFolder, sizeof(storeFolder), "%s", store);
    char *cut = strrchr(storeFolder, '\\');
    if (!cut)
        return count;
    *cut = 0;
    bool here = lstrcmpiA(storeFolder, folder) == 0;
    bool deleted = deletedHere && here;
    if (Exists(store) && DeleteFileA(store)) {
        deleted = true;
        if (log)
            log(store, context);
        count++;
    }
    char index[kPath];
    if (Join(index, storeFolder, "mv.mvis") && DeleteFileA(index))
        deleted = true;
    // only a folder this walk emptied goes; a folder that was empty before stays
    if (deleted && IsEmptyFolder(storeFolder))
        RemoveDirectoryA(storeFolder);
    return count;
}

}  // namespace

int ListDelWalk(const char *folder, ListDelLogProc log, void *context)
{
    if (!folder || !folder[0])
        return 0;
    return Walk(folder, log, context);
}
