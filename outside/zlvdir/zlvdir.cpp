// zlvDir: folder search and file status over the system's find and attribute calls.
#include "zlvdir.h"
#include <string.h>

namespace {

// Layout of the caller's 536-byte search record.
struct FindRecord {
    WIN32_FIND_DATAA data;  // the current match
    DWORD valid;            // nonzero once data holds a match
};
// The find data takes 320 bytes and the flag 4, so 324 of the 536 are used.
static_assert(sizeof(FindRecord) <= ZLV_FIND_RECORD_SIZE, "search record fits the caller's buffer");

// 100-ns file time ticks of 1980-01-01 00:00 UTC.
const ULONGLONG kEpoch1980 = 119600064000000000ULL;

// The time word: half-second ticks since 1980 (unsigned), so rewriting a file a moment
// later changes it and later files compare greater until the year 2048.
DWORD TimeWord(const FILETIME &ft)
{
    // Times before 1980 become 0, since the unsigned subtraction below would otherwise wrap to a
    // huge value. One tick is 5,000,000 units of 100 ns: 1.2 seconds after the epoch gives 2.
    ULONGLONG t = ((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    if (t < kEpoch1980)
        return 0;
    return (DWORD)((t - kEpoch1980) / 5000000ULL);
}

// Translates bit by bit because the numbering differs from the system's: a hidden folder is 0x12
// there and 0x6 here.
DWORD StatusBits(DWORD attrs)
{
    DWORD s = 0;
    if (attrs & FILE_ATTRIBUTE_READONLY)
        s |= ZLV_STATUS_READONLY;
    if (attrs & FILE_ATTRIBUTE_DIRECTORY)
        s |= ZLV_STATUS_FOLDER;
    if (attrs & FILE_ATTRIBUTE_HIDDEN)
        s |= ZLV_STATUS_HIDDEN;
    if (attrs & FILE_ATTRIBUTE_SYSTEM)
        s |= ZLV_STATUS_SYSTEM;
    return s;
}

FindRecord *Rec(void *record) { return static_cast<FindRecord *>(record); }
const FindRecord *Rec(const void *record) { return static_cast<const FindRecord *>(record); }

// Shared ending of both search openers. On failure *find receives INVALID_HANDLE_VALUE, which
// ZlvFindNextFile and ZlvFindClose both turn away.
int Start(HANDLE *find, void *record, HANDLE h)
{
    *find = h;
    if (h == INVALID_HANDLE_VALUE) {
        Rec(record)->valid = 0;
        return 0;
    }
    Rec(record)->valid = 1;
    return 1;
}

}  // namespace

extern "C" {

int WINAPI ZlvFindFirstFile(HANDLE *find, const char *pattern, void *record)
{
    if (!find || !pattern || !record)
        return 0;
    return Start(find, record, FindFirstFileA(pattern, &Rec(record)->data));
}

int WINAPI ZlvFindFirstFileEx(HANDLE *find, const char *pattern, void *record)
{
    if (!find || !pattern || !record)
        return 0;
    // The directory limit is only a hint that a file system may ignore, so plain files can still
    // turn up; ZlvFindChkAttribute tells them apart.
    HANDLE h = FindFirstFileExA(pattern, FindExInfoStandard, &Rec(record)->data,
                                FindExSearchLimitToDirectories, nullptr, 0);
    return Start(find, record, h);
}

// Returns 0 at the end of the list and on an error alike. The handle stays open either way and
// still needs ZlvFindClose.
int WINAPI ZlvFindNextFile(HANDLE find, void *record)
{
    if (!record || find == INVALID_HANDLE_VALUE || !find)
        return 0;
    int ok = FindNextFileA(find, &Rec(record)->data) != 0;
    Rec(record)->valid = ok;
    return ok;
}

void WINAPI ZlvFindClose(HANDLE find)
{
    if (find && find != INVALID_HANDLE_VALUE)
        FindClose(find);
}

// The name points into the record itself, so the next search call on that record can overwrite it;
// copy it to keep it.
const char *WINAPI ZlvFindGetFname(const void *record)
{
    return record ? Rec(record)->data.cFileName : "";
}

int WINAPI ZlvFindChkAttribute(const void *record, int code)
{
    if (!record || code != ZLV_ATTR_FOLDER)
        return 0;
    return (Rec(record)->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DWORD WINAPI ZlvFindGetFileSizeLow(const void *record)
{
    return record ? Rec(record)->data.nFileSizeLow : 0;
}

// The upper 32 bits of the size: a 5 GiB file gives 1 here and 0x40000000 from
// ZlvFindGetFileSizeLow.
DWORD WINAPI ZlvFindGetFileSizeHigh(const void *record)
{
    return record ? Rec(record)->data.nFileSizeHigh : 0;
}

DWORD WINAPI ZlvFindGetTimeWrite(const void *record)
{
    return record ? TimeWord(Rec(record)->data.ftLastWriteTime) : 0;
}

int WINAPI ZlvGetFileStatus(const char *path, DWORD *status3)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!path || !*path || !GetFileAttributesExA(path, GetFileExInfoStandard, &a))
        return 0;
    // A null status3 turns the call into a plain existence check.
    if (status3) {
        status3[0] = StatusBits(a.dwFileAttributes);
        status3[1] = TimeWord(a.ftLastWriteTime);
        // One word cannot hold sizes of 4 GiB and more, so they are reported as 0xFFFFFFFF.
        status3[2] = a.nFileSizeHigh ? 0xFFFFFFFFu : a.nFileSizeLow;
    }
    return 1;
}

int WINAPI ZlvGetCurrentDirectory(int size, char *buffer)
{
    if (!buffer || size <= 0)
        return 0;
    DWORD n = GetCurrentDirectoryA((DWORD)size, buffer);
    // When the buffer is too small the system returns the size it needs, terminator included,
    // which is not below size and so yields 0.
    return n > 0 && n < (DWORD)size;
}

int WINAPI ZlvSetCurrentDirectory(const char *path)
{
    return path && *path && SetCurrentDirectoryA(path);
}

int WINAPI ZlvAlreadyDirectory(const char *path)
{
    if (!path || !*path)
        return 0;
    DWORD a = GetFileAttributesA(path);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so a missing path
    // would pass as a folder without the first test.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Enters the folder named by the first `length` bytes of path (its drive too).
int WINAPI ZlvChangeDiskAndDir(const char *path, int length)
{
    if (!path || length <= 0)
        return 0;
    char folder[MAX_PATH + 1];
    // Lets a caller pass a full file name with the length of its folder part: "C:\pics\a.bmp" with
    // length 7 enters "C:\pics". A terminator before that length ends the name earlier.
    size_t n = strnlen(path, (size_t)length);
    if (n == 0 || n > MAX_PATH)
        return 0;
    memcpy(folder, path, n);
    folder[n] = 0;
    return SetCurrentDirectoryA(folder) != 0;
}

}  // extern "C"
