// Thin file layer over system handles: opens with one retry for shared reading, reads
// and writes in 64 KB pieces with a progress-and-cancel callback between pieces, and
// the library-wide last-error code on failure.
#include <string.h>

#include "pixhub.h"
#include "zlvdir.h"

namespace {

const int kPiece = 0x10000;  // bytes per system call

}  // namespace

extern "C" {

HANDLE WINAPI openSubRasFile(const char *path, int write, DWORD disposition)
{
    HANDLE h = INVALID_HANDLE_VALUE;
    if (path) {
        if (!write) {
            h = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE)  // someone else has it open: share reading with them
                h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        } else {
            h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        }
    }
    if (h == INVALID_HANDLE_VALUE)
        RasSetErrorAndWarningCode(RasErrOpenFailed);
    return h;
}

HANDLE WINAPI OpenRasFile(const char *path, int write)
{
    return openSubRasFile(path, write, CREATE_ALWAYS);
}

HANDLE WINAPI OpenRasFileRW(const char *path)
{
    return openSubRasFile(path, 1, OPEN_ALWAYS);
}

void WINAPI CloseRasFile(HANDLE file)
{
    if (file && file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

void WINAPI FlushRasFile(HANDLE file)
{
    FlushFileBuffers(file);
}

int WINAPI SeekRasFile(HANDLE file, int offset, int origin)
{
    DWORD method = origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN;
    return (int)SetFilePointer(file, offset, nullptr, method);
}

int WINAPI TruncateFile(HANDLE file, int length)
{
    if (SetFilePointer(file, length, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return 0;
    return SetEndOfFile(file) != 0;
}

int WINAPI RasFileRWchk(int total, int done, RasProgressProc progress)
{
    return progress ? progress(total, done) : 1;
}

int WINAPI ReadRasFile2(HANDLE file, void *buffer, int count, int *done, RasProgressProc progress)
{
    int local = 0;
    if (!done)
        done = &local;
    *done = 0;
    auto *p = static_cast<BYTE *>(buffer);
    while (*done < count) {
        int remain = count - *done;
        DWORD piece = remain > kPiece - 1 ? kPiece : remain;
        DWORD got = 0;
        if (!ReadFile(file, p, piece, &got, nullptr) || got != piece) {
            RasSetErrorAndWarningCode(RasErrReadFailed);
            return 0;
        }
        *done += piece;
        p += piece;
        if (!RasFileRWchk(count, *done, progress))
            return 0;  // cancelled by the user: no error code
    }
    return 1;
}

int WINAPI ReadRasFile(HANDLE file, void *buffer, int count, int *done)
{
    return ReadRasFile2(file, buffer, count, done, nullptr);
}

int WINAPI WriteRasFile(HANDLE file, const void *buffer, int count, int *done)
{
    int local = 0;
    if (!done)
        done = &local;
    *done = 0;
    auto *p = static_cast<const BYTE *>(buffer);
    while (*done < count) {
        int remain = count - *done;
        DWORD piece = remain > kPiece - 1 ? kPiece : remain;
        DWORD put = 0;
        if (!WriteFile(file, p, piece, &put, nullptr) || put != piece) {
            RasSetErrorAndWarningCode(RasErrWriteFailed);
            return 0;
        }
        *done += piece;
        p += piece;
    }
    return 1;
}

// Sizes of 2 GB or more do not fit the signed 32-bit counts callers use; they get 0,
// which every caller treats as a file it cannot load.
int WINAPI GetSizeRasFile(HANDLE file)
{
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return 0;
    return (high || low > 0x7FFFFFFFu) ? 0 : (int)low;
}

int WINAPI GetRasFileSize(const char *path)
{
    if (!path || !*path)
        return 0;
    // A plain name is asked of the file itself: the same answer as a directory search
    // at a fraction of its cost (under Wine a search opens and reads the folder). A
    // pattern, or a name the system cannot answer for, goes to the search as before.
    // (none of these characters can be the trail byte of a double-byte pair)
    if (!strpbrk(path, "*?<>\"")) {
        WIN32_FILE_ATTRIBUTE_DATA a;
        if (GetFileAttributesExA(path, GetFileExInfoStandard, &a)) {
            if (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                return 0;
            return (a.nFileSizeHigh || a.nFileSizeLow > 0x7FFFFFFFu) ? 0 : (int)a.nFileSizeLow;
        }
    }
    BYTE record[ZLV_FIND_RECORD_SIZE];
    HANDLE find;
    if (!ZlvFindFirstFile(&find, path, record))
        return 0;
    DWORD high = ZlvFindGetFileSizeHigh(record);
    DWORD low = ZlvFindGetFileSizeLow(record);
    ZlvFindClose(find);
    return (high || low > 0x7FFFFFFFu) ? 0 : (int)low;
}

int WINAPI LoadRasFile2(const char *path, void *buffer, int count, RasProgressProc progress)
{
    HANDLE h = OpenRasFile(path, 0);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    int done = 0;
    int ok = ReadRasFile2(h, buffer, count, &done, progress);
    CloseRasFile(h);
    return ok;
}

int WINAPI LoadRasFile(const char *path, void *buffer, int count)
{
    return LoadRasFile2(path, buffer, count, nullptr);
}

int WINAPI SaveRasFile(const char *path, const void *buffer, int count)
{
    HANDLE h = OpenRasFile(path, 1);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    int done = 0;
    int ok = WriteRasFile(h, buffer, count, &done);
    CloseRasFile(h);
    return ok;
}

}  // extern "C"
