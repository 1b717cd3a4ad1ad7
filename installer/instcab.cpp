// Extraction of the cabinet through the platform's cabinet library (FDI, cabinet.dll).
#include "instcore.h"

#include <fcntl.h>
#include <fdi.h>
#include <stdio.h>
#include <string.h>

// State of one extraction, handed to the notification callback.
struct ExtractState {
    const char *folder;       // target folder ("" for the current folder)
    InstFilterFn filter;      // members to extract (null: all)
    InstProgressFn progress;  // size report before each member (may be null)
    void *context;            // progress callback's context
};

static int g_reason = INST_REASON_NONE;  // why the last extraction failed
static char g_reasonName[INST_PATH_SIZE];  // the member name that caused it

int InstLastReason(void)
{
    return g_reason;
}

const char *InstLastReasonName(void)
{
    return g_reasonName;
}

static void SetReason(int reason, const char *name)
{
    g_reason = reason;
    g_reasonName[0] = 0;
    if (name)
        lstrcpynA(g_reasonName, name, sizeof g_reasonName);
}

// ---- Callbacks of the decompression context: process heap and file handles ----

static FNALLOC(CabAlloc)
{
    return HeapAlloc(GetProcessHeap(), 0, cb ? cb : 1);
}

static FNFREE(CabFree)
{
    if (pv)
        HeapFree(GetProcessHeap(), 0, pv);
}

static FNOPEN(CabOpen)
{
    DWORD access = GENERIC_READ;
    DWORD create = OPEN_EXISTING;
    int mode = oflag & (_O_RDONLY | _O_WRONLY | _O_RDWR);
    if (mode == _O_WRONLY)
        access = GENERIC_WRITE;
    else if (mode == _O_RDWR)
        access = GENERIC_READ | GENERIC_WRITE;
    if (oflag & _O_CREAT)
        create = (oflag & _O_EXCL) ? CREATE_NEW : ((oflag & _O_TRUNC) ? CREATE_ALWAYS : OPEN_ALWAYS);
    else if (oflag & _O_TRUNC)
        create = TRUNCATE_EXISTING;
    DWORD flags = FILE_ATTRIBUTE_NORMAL | ((oflag & _O_SEQUENTIAL) ? FILE_FLAG_SEQUENTIAL_SCAN : 0);
    HANDLE h = CreateFileA(pszFile, access, FILE_SHARE_READ, nullptr, create, flags, nullptr);
    return h == INVALID_HANDLE_VALUE ? -1 : (INT_PTR)h;
}

static FNREAD(CabRead)
{
    DWORD got = 0;
    if (!ReadFile((HANDLE)hf, pv, cb, &got, nullptr))
        return (UINT)-1;
    return got;
}

static FNWRITE(CabWrite)
{
    DWORD put = 0;
    if (!WriteFile((HANDLE)hf, pv, cb, &put, nullptr))
        return (UINT)-1;
    return put;
}

static FNCLOSE(CabClose)
{
    return CloseHandle((HANDLE)hf) ? 0 : -1;
}

static FNSEEK(CabSeek)
{
    DWORD method = seektype == SEEK_CUR ? FILE_CURRENT : (seektype == SEEK_END ? FILE_END : FILE_BEGIN);
    DWORD pos = SetFilePointer((HANDLE)hf, dist, nullptr, method);
    return pos == INVALID_SET_FILE_POINTER ? -1 : (__LONG32)pos;
}

int InstMemberTime(uint16_t date, uint16_t time, FILETIME *utc)
{
    FILETIME local;
    return DosDateTimeToFileTime(date, time, &local) && LocalFileTimeToFileTime(&local, utc) ? 1 : 0;
}

// ---- Member names ----

int InstIsReservedName(const char *name)
{
    return lstrcmpiA(name, "$") == 0 || lstrcmpiA(name, "$bmp") == 0 ||
           lstrcmpiA(name, "$mask") == 0;
}

int InstIsSafeMemberName(const char *name)
{
    if (!name || !name[0] || name[0] == '\\' || name[0] == '/')
        return 0;
    // Walk the parts between separators; a part made of dots (and blanks, which the
    // system strips from the end of a name) alone could climb out of the folder.
    int partStart = 1;
    int onlyDots = 1;
    int dots = 0;
    for (int i = 0;; i++) {
        unsigned char c = (unsigned char)name[i];
        if (c == 0 || c == '\\' || c == '/') {
            if (!partStart && onlyDots && dots >= 2)
                return 0;
            if (c == 0)
                break;
            partStart = 1;
            onlyDots = 1;
            dots = 0;
            continue;
        }
        if (c == ':')
            return 0;  // a drive letter, or a stream of another file
        if (IsDBCSLeadByte(c) && name[i + 1]) {
            i++;  // the pair stands whole (its trail byte may be 0x5C)
            onlyDots = 0;
            partStart = 0;
            continue;
        }
        partStart = 0;
        if (c == '.')
            dots++;
        else if (c != ' ')
            onlyDots = 0;
    }
    return 1;
}

// Creates every folder of the member's relative path below the target folder that does
// not exist yet, one level at a time. path = folder + member name.
static int MakeMemberFolders(const char *path, size_t folderLength)
{
    char part[INST_PATH_SIZE];
    size_t n = strlen(path);
    if (n >= sizeof part)
        return 0;
    for (size_t i = folderLength; i < n; i++) {
        unsigned char c = (unsigned char)path[i];
        if (IsDBCSLeadByte(c) && path[i + 1]) {
            i++;
            continue;
        }
        if (c != '\\' && c != '/')
            continue;
        if (i == 0 || path[i - 1] == '\\' || path[i - 1] == '/')
            continue;
        memcpy(part, path, i);
        part[i] = 0;
        DWORD attr = GetFileAttributesA(part);
        if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        if (!CreateDirectoryA(part, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return 0;
    }
    return 1;
}

static INT_PTR CopyFileNotice(ExtractState *state, FDINOTIFICATION *note)
{
    const char *name = note->psz1;
    if (state->filter && !state->filter(name))
        return 0;  // skip the member
    if (!InstIsSafeMemberName(name)) {
        SetReason(INST_REASON_UNSAFE_NAME, name);
        return -1;
    }
    char path[INST_PATH_SIZE];
    if (!InstJoinPath(path, sizeof path, state->folder, name))
        return -1;
    size_t folderLength = strlen(path) - strlen(name);
    if (!MakeMemberFolders(path, folderLength))
        return -1;
    if (state->progress)
        state->progress(state->context, (uint32_t)note->cb);
    DWORD attr = GetFileAttributesA(path);
    if (attr != INVALID_FILE_ATTRIBUTES) {
        if (attr & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesA(path, attr & ~FILE_ATTRIBUTE_READONLY);
        DeleteFileA(path);
    }
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return h == INVALID_HANDLE_VALUE ? -1 : (INT_PTR)h;
}

static INT_PTR CloseFileNotice(ExtractState *state, FDINOTIFICATION *note)
{
    CloseHandle((HANDLE)note->hf);
    char path[INST_PATH_SIZE];
    if (!InstJoinPath(path, sizeof path, state->folder, note->psz1))
        return FALSE;
    // Creation time: the member's (local) date and time; last write: now.
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        FILETIME created, now;
        SYSTEMTIME st;
        if (InstMemberTime(note->date, note->time, &created)) {
            GetSystemTime(&st);
            SystemTimeToFileTime(&st, &now);
            SetFileTime(h, &created, nullptr, &now);
        }
        CloseHandle(h);
    }
    DWORD attr = note->attribs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    SetFileAttributesA(path, attr ? attr : FILE_ATTRIBUTE_NORMAL);
    return TRUE;
}

static FNFDINOTIFY(CabNotify)
{
    ExtractState *state = (ExtractState *)pfdin->pv;
    switch (fdint) {
    case fdintCOPY_FILE:
        return CopyFileNotice(state, pfdin);
    case fdintCLOSE_FILE_INFO:
        return CloseFileNotice(state, pfdin);
    default:
        return 0;
    }
}

int InstExtractCabinet(const char *cabPath, const char *targetFolder, InstFilterFn filter,
                       InstProgressFn progress, void *context)
{
    SetReason(INST_REASON_NONE, nullptr);
    ERF erf;
    memset(&erf, 0, sizeof erf);
    HFDI fdi = FDICreate(CabAlloc, CabFree, CabOpen, CabRead, CabWrite, CabClose, CabSeek,
                         cpuUNKNOWN, &erf);
    if (!fdi)
        return 0;
    int ok = 0;
    do {
        INT_PTR hf = CabOpen((char *)cabPath, _O_BINARY | _O_RDONLY | _O_SEQUENTIAL, 0);
        if (hf == -1)
            break;
        FDICABINETINFO info;
        BOOL isCab = FDIIsCabinet(fdi, hf, &info);
        CabClose(hf);
        if (!isCab)
            break;
        // FDI takes the cabinet as a folder (with its backslash) and a file name.
        char folder[INST_PATH_SIZE];
        char name[INST_PATH_SIZE];
        size_t n = strlen(cabPath);
        if (n >= sizeof folder)
            break;
        int cut = StrFindChar(cabPath, (int)n, '\\', 0);
        memcpy(folder, cabPath, cut + 1);
        folder[cut + 1] = 0;
        lstrcpynA(name, cabPath + cut + 1, sizeof name);
        ExtractState state;
        state.folder = targetFolder ? targetFolder : "";
        state.filter = filter;
        state.progress = progress;
        state.context = context;
        ok = FDICopy(fdi, name, folder, 0, CabNotify, nullptr, &state) ? 1 : 0;
    } while (0);
    if (!FDIDestroy(fdi))
        ok = 0;
    return ok;
}

static int NotReserved(const char *name)
{
    return !InstIsReservedName(name);
}

static int SplashOnly(const char *name)
{
    return lstrcmpiA(name, "$bmp") == 0 || lstrcmpiA(name, "$mask") == 0;
}

// Length of the root of a folder: "C:\" (3), "\\server\" (up to its backslash), or 0.
static int RootLength(const char *folder)
{
    int n = (int)strlen(folder);
    int first = StrFindChar(folder, n, '\\', 1);
    if (first == 2 && folder[1] == ':')
        return 3;
    if (n > 2 && folder[0] == '\\' && folder[1] == '\\') {
        int next = StrFindChar(folder + 2, n - 2, '\\', 1);
        if (next >= 0)
            return next + 3;
    }
    return 0;
}

int InstInstallFiles(const InstHalf *half, const char *cabPath, InstProgressFn progress,
                     void *context)
{
    const char *folder = half->folder;
    int n = (int)strlen(folder);
    // The folder below its root, one level at a time.
    char part[INST_PATH_SIZE];
    if (n >= (int)sizeof part)
        return 0;
    for (int i = RootLength(folder); i <= n; i++) {
        unsigned char c = (unsigned char)folder[i];
        if (c && IsDBCSLeadByte(c) && folder[i + 1]) {
            i++;
            continue;
        }
        if (c && c != '\\' && c != '/')
            continue;
        if (i == 0 || folder[i - 1] == '\\' || folder[i - 1] == '/')
            continue;
        memcpy(part, folder, i);
        part[i] = 0;
        if (!CreateDirectoryA(part, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            DWORD attr = GetFileAttributesA(part);
            if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY))
                return 0;
        }
    }
    return InstExtractCabinet(cabPath, folder, NotReserved, progress, context);
}

int InstExtractSplash(char *picturePath, char *maskPath, const char *cabPath)
{
    picturePath[0] = 0;
    maskPath[0] = 0;
    char folder[INST_PATH_SIZE];
    lstrcpynA(folder, cabPath, sizeof folder);
    int cut = StrFindChar(folder, (int)strlen(folder), '\\', 0);
    folder[cut + 1] = 0;  // (no backslash: the current folder)
    int ok = InstJoinPath(picturePath, INST_PATH_SIZE, folder, "$bmp") &&
             InstJoinPath(maskPath, INST_PATH_SIZE, folder, "$mask");
    if (ok) {
        InstExtractCabinet(cabPath, folder, SplashOnly, nullptr, nullptr);
        ok = GetFileAttributesA(picturePath) != INVALID_FILE_ATTRIBUTES &&
             GetFileAttributesA(maskPath) != INVALID_FILE_ATTRIBUTES;
    }
    if (!ok) {
        if (picturePath[0])
            DeleteFileA(picturePath);
        if (maskPath[0])
            DeleteFileA(maskPath);
        picturePath[0] = 0;
        maskPath[0] = 0;
    }
    return ok;
}
