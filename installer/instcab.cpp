// Extraction of the cabinet through the platform's cabinet library (FDI, cabinet.dll).
#include "instcore.h"

#include <fcntl.h>
#include <fdi.h>
#include <stdio.h>
#include <string.h>

// Size of the buffer the cabinet is read through and of the one a member is gathered in.
// The cabinet library reads and writes in pieces of one data block (at most 32 KB, each
// read with an 8-byte header read and a seek of its own); under Wine every call into the
// system's file functions costs far more than copying the bytes, so they go to the system
// in larger pieces - but, like every file routine of the installer, in pieces of at most
// 64 KB. (Larger buffers were no faster under Wine here; a mapping of the cabinet was
// slower.)
static const DWORD kFileBuffer = 64 * 1024;

struct ExtractState;

// One file opened through the callbacks (the cabinet library's handle is a pointer to
// it). A file opened for reading only (the cabinet) is read through a buffer of its own;
// a member being written is gathered in the extraction's write buffer and written when
// that is full and when the member is closed.
struct CabFile {
    HANDLE handle;     // the open file
    BYTE *buffer;      // read: bytes of the file; write: bytes not yet written; null: none
    DWORD capacity;    // size of buffer
    DWORD filled;      // read: valid bytes in buffer; write: bytes gathered in it
    DWORD bufferPos;   // read: file position of buffer[0]
    DWORD pos;         // read: the position the cabinet library is at
    DWORD handlePos;   // read: the position of the handle itself
    DWORD size;        // read: size of the file (0xFFFFFFFF: not known)
    int writing;       // 1: opened for writing
    int ownsBuffer;    // 1: buffer is freed with the file (else the extraction owns it)
    ExtractState *owner;  // a member's file: the extraction writing it (else null)
    DWORD written;     // write: bytes the cabinet library has handed over
};

// State of one extraction, handed to the notification callback.
struct ExtractState {
    const char *folder;       // target folder ("" for the current folder)
    InstFilterFn filter;      // members to extract (null: all)
    InstProgressFn progress;  // size report before each member (may be null)
    void *context;            // progress callback's context
    BYTE *writeBuffer;        // kFileBuffer bytes shared by the members in turn (may be null)
    int writeBufferInUse;     // 1 while a member's file holds writeBuffer
    char madeFolder[INST_PATH_SIZE];  // the last member's folder, known to exist ("" none)
    CabFile *member;          // the member's file while it is open (null: none)
    char memberTemp[INST_PATH_SIZE];  // the temporary file the member is written to ("" none)
    char memberPath[INST_PATH_SIZE];  // the member's own path, which the temporary file replaces
    DWORD memberSize;         // the member's uncompressed size, as its entry gives it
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

// ---- Files of the callbacks ----

// Wraps an open handle; buffer (may be null) as described at CabFile. Returns the
// library's handle, -1 when out of memory (the handle and an owned buffer are then freed).
static INT_PTR WrapFile(HANDLE h, int writing, BYTE *buffer, int ownsBuffer)
{
    CabFile *file = (CabFile *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof *file);
    if (!file) {
        CloseHandle(h);
        if (ownsBuffer && buffer)
            HeapFree(GetProcessHeap(), 0, buffer);
        return -1;
    }
    file->handle = h;
    file->buffer = buffer;
    file->capacity = buffer ? kFileBuffer : 0;
    file->writing = writing;
    file->ownsBuffer = ownsBuffer;
    if (!writing) {
        DWORD high = 0;
        DWORD low = GetFileSize(h, &high);
        file->size = low == INVALID_FILE_SIZE || high ? 0xFFFFFFFFu : low;
    }
    return (INT_PTR)file;
}

// Writes the gathered bytes of a member. Returns 0 when not all of them were written.
static int FlushFile(CabFile *file)
{
    if (!file->writing || !file->filled)
        return 1;
    DWORD put = 0;
    BOOL ok = WriteFile(file->handle, file->buffer, file->filled, &put, nullptr);
    int whole = ok && put == file->filled;
    file->filled = 0;
    return whole;
}

// Closes the file and frees it; 0 when the last bytes could not be written or the close
// failed. A member's file gives its extraction's write buffer back and is no longer
// its open member.
static int CloseFile(CabFile *file)
{
    int ok = FlushFile(file);
    if (!CloseHandle(file->handle))
        ok = 0;
    if (file->ownsBuffer && file->buffer)
        HeapFree(GetProcessHeap(), 0, file->buffer);
    else if (file->owner && file->buffer)
        file->owner->writeBufferInUse = 0;
    if (file->owner && file->owner->member == file)
        file->owner->member = nullptr;
    HeapFree(GetProcessHeap(), 0, file);
    return ok;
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
    (void)pmode;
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
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    // Only a file opened for reading alone (the cabinet) is read through a buffer; any
    // other goes straight to the system, as does a read without the buffer's memory.
    BYTE *buffer = nullptr;
    if (access == GENERIC_READ)
        buffer = (BYTE *)HeapAlloc(GetProcessHeap(), 0, kFileBuffer);
    return WrapFile(h, access != GENERIC_READ, buffer, 1);
}

// Reads straight from the handle at the library's position.
static UINT ReadDirect(CabFile *file, BYTE *to, UINT cb)
{
    if (file->handlePos != file->pos) {
        if (SetFilePointer(file->handle, (LONG)file->pos, nullptr, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER)
            return (UINT)-1;
        file->handlePos = file->pos;
    }
    DWORD got = 0;
    if (!ReadFile(file->handle, to, cb, &got, nullptr))
        return (UINT)-1;
    file->handlePos += got;
    file->pos += got;
    return got;
}

static FNREAD(CabRead)
{
    CabFile *file = (CabFile *)hf;
    if (file->writing) {
        // (a file opened for writing too: its gathered bytes first)
        DWORD got = 0;
        if (!FlushFile(file) || !ReadFile(file->handle, pv, cb, &got, nullptr))
            return (UINT)-1;
        return got;
    }
    if (!file->buffer)
        return ReadDirect(file, (BYTE *)pv, cb);
    BYTE *to = (BYTE *)pv;
    UINT done = 0;
    while (done < cb) {
        if (file->pos >= file->bufferPos && file->pos - file->bufferPos < file->filled) {
            DWORD at = file->pos - file->bufferPos;
            DWORD n = file->filled - at;
            if (n > cb - done)
                n = cb - done;
            memcpy(to + done, file->buffer + at, n);
            done += n;
            file->pos += n;
            continue;
        }
        if (cb - done >= file->capacity) {
            // (a piece as large as the buffer goes straight into the caller's memory)
            UINT got = ReadDirect(file, to + done, cb - done);
            if (got == (UINT)-1)
                return (UINT)-1;
            done += got;
            break;
        }
        // The buffer refilled from the library's position.
        DWORD start = file->pos;
        file->filled = 0;
        file->bufferPos = start;
        UINT got = ReadDirect(file, file->buffer, file->capacity);
        file->pos = start;  // (nothing handed out yet)
        if (got == (UINT)-1)
            return (UINT)-1;
        file->filled = got;
        if (!got)
            break;  // the end of the file
    }
    return done;
}

static FNWRITE(CabWrite)
{
    CabFile *file = (CabFile *)hf;
    if (!file->writing)
        return (UINT)-1;
    if (file->buffer && cb < file->capacity) {
        if (file->filled + cb > file->capacity && !FlushFile(file))
            return (UINT)-1;
        memcpy(file->buffer + file->filled, pv, cb);
        file->filled += cb;
        file->written += cb;
        return cb;
    }
    DWORD put = 0;
    if (!FlushFile(file) || !WriteFile(file->handle, pv, cb, &put, nullptr))
        return (UINT)-1;
    file->written += put;
    return put;
}

static FNCLOSE(CabClose)
{
    return CloseFile((CabFile *)hf) ? 0 : -1;
}

static FNSEEK(CabSeek)
{
    CabFile *file = (CabFile *)hf;
    if (file->writing) {
        if (!FlushFile(file))
            return -1;
        DWORD method = seektype == SEEK_CUR ? FILE_CURRENT : (seektype == SEEK_END ? FILE_END : FILE_BEGIN);
        DWORD pos = SetFilePointer(file->handle, dist, nullptr, method);
        return pos == INVALID_SET_FILE_POINTER ? -1 : (__LONG32)pos;
    }
    // A file being read keeps the library's position itself; the handle follows at the
    // next read that needs the system.
    LONGLONG base = seektype == SEEK_CUR ? file->pos : (seektype == SEEK_END ? file->size : 0);
    LONGLONG pos = base + dist;
    if ((seektype == SEEK_END && file->size == 0xFFFFFFFFu) || pos < 0 || pos > 0x7FFFFFFF)
        return -1;
    file->pos = (DWORD)pos;
    return (__LONG32)pos;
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

// 1 when the part of a member name (length bytes, no separator) names a device in every
// folder: CON, PRN, AUX, NUL, COM1-9 or LPT1-9 in any case, alone or before an extension,
// with the blanks and dots the system strips from the end of a name. Such a part never
// makes a file: the member's bytes would go to the device.
static int IsDeviceName(const char *part, int length)
{
    int base = 0;
    while (base < length && part[base] != '.')
        base++;
    while (base > 0 && part[base - 1] == ' ')
        base--;
    char upper[4];
    if (base != 3 && base != 4)
        return 0;
    for (int i = 0; i < 3; i++) {
        char c = part[i];
        upper[i] = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
    }
    upper[3] = 0;
    if (base == 3)
        return !strcmp(upper, "CON") || !strcmp(upper, "PRN") || !strcmp(upper, "AUX") ||
               !strcmp(upper, "NUL");
    return part[3] >= '1' && part[3] <= '9' && (!strcmp(upper, "COM") || !strcmp(upper, "LPT"));
}

int InstIsSafeMemberName(const char *name)
{
    if (!name || !name[0] || name[0] == '\\' || name[0] == '/')
        return 0;
    // Walk the parts between separators; a part made of dots (and blanks, which the
    // system strips from the end of a name) alone could climb out of the folder, and a
    // device's name leads out of the file system altogether.
    int partStart = 1;
    int onlyDots = 1;
    int dots = 0;
    int partFrom = 0;
    for (int i = 0;; i++) {
        unsigned char c = (unsigned char)name[i];
        if (c == 0 || c == '\\' || c == '/') {
            if (!partStart && onlyDots && dots >= 2)
                return 0;
            if (IsDeviceName(name + partFrom, i - partFrom))
                return 0;
            if (c == 0)
                break;
            partStart = 1;
            onlyDots = 1;
            dots = 0;
            partFrom = i + 1;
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

// The length of path's folder part: up to its last separator (0 when it has none).
static size_t FolderPartLength(const char *path)
{
    size_t last = 0;
    for (size_t i = 0; path[i]; i++) {
        unsigned char c = (unsigned char)path[i];
        if (IsDBCSLeadByte(c) && path[i + 1]) {
            i++;
            continue;
        }
        if (c == '\\' || c == '/')
            last = i;
    }
    return last;
}

// Creates the file a member is written to: a free name "~inst<n>.tmp" in the folder of
// the member's path (path's first folderLength bytes, its separator included), never the
// member's own name. The name goes to temp (INST_PATH_SIZE). INVALID_HANDLE_VALUE when
// no such file can be made.
static HANDLE CreateMemberTemp(const char *path, size_t folderLength, char *temp)
{
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
    if (folderLength + 32 > INST_PATH_SIZE)
        return INVALID_HANDLE_VALUE;
    memcpy(temp, path, folderLength);
    for (unsigned n = 0; n < 1000; n++) {
        snprintf(temp + folderLength, INST_PATH_SIZE - folderLength, "~inst%u.tmp", n);
        if (lstrcmpiA(temp, path) == 0)
            continue;
        HANDLE h = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, flags, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return h;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    temp[0] = 0;
    return INVALID_HANDLE_VALUE;
}

// Deletes a member's temporary file (which may carry the member's read-only attribute).
static void DeleteMemberTemp(ExtractState *state)
{
    if (!state->memberTemp[0])
        return;
    SetFileAttributesA(state->memberTemp, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(state->memberTemp);
    state->memberTemp[0] = 0;
}

// Puts the complete member's temporary file in the place of its name, replacing a file
// there; a read-only one loses that attribute only for the replacement and gets it back
// when it could not be replaced. 0 when the member could not be put in place.
static int PutMemberInPlace(ExtractState *state)
{
    if (MoveFileExA(state->memberTemp, state->memberPath, MOVEFILE_REPLACE_EXISTING)) {
        state->memberTemp[0] = 0;
        return 1;
    }
    DWORD old = GetFileAttributesA(state->memberPath);
    if (old == INVALID_FILE_ATTRIBUTES || (old & FILE_ATTRIBUTE_DIRECTORY) ||
        !(old & FILE_ATTRIBUTE_READONLY))
        return 0;
    SetFileAttributesA(state->memberPath, old & ~FILE_ATTRIBUTE_READONLY);
    if (MoveFileExA(state->memberTemp, state->memberPath, MOVEFILE_REPLACE_EXISTING)) {
        state->memberTemp[0] = 0;
        return 1;
    }
    SetFileAttributesA(state->memberPath, old);
    return 0;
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
    char *path = state->memberPath;
    if (!InstJoinPath(path, INST_PATH_SIZE, state->folder, name))
        return -1;
    size_t folderLength = strlen(path) - strlen(name);
    // (members come folder by folder: the folders of the one before are there already)
    size_t memberFolder = FolderPartLength(path);
    if (memberFolder != strlen(state->madeFolder) || memcmp(path, state->madeFolder, memberFolder) != 0) {
        if (!MakeMemberFolders(path, folderLength))
            return -1;
        memcpy(state->madeFolder, path, memberFolder);
        state->madeFolder[memberFolder] = 0;
    }
    if (state->progress)
        state->progress(state->context, (uint32_t)note->cb);
    // The member is written beside its place under a temporary name and replaces a file
    // of its name only when it is complete (CloseFileNotice): a cabinet that breaks off
    // inside the member leaves that file as it was.
    int hasSeparator = memberFolder > 0 || path[0] == '\\' || path[0] == '/';
    HANDLE h = CreateMemberTemp(path, hasSeparator ? memberFolder + 1 : 0, state->memberTemp);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    BYTE *buffer = nullptr;
    if (state->writeBuffer && !state->writeBufferInUse) {
        buffer = state->writeBuffer;
        state->writeBufferInUse = 1;
    }
    INT_PTR hf = WrapFile(h, 1, buffer, 0);
    if (hf == -1) {
        if (buffer)
            state->writeBufferInUse = 0;
        DeleteMemberTemp(state);
        return -1;
    }
    state->member = (CabFile *)hf;
    state->member->owner = state;
    state->memberSize = (DWORD)note->cb;
    return hf;
}

static INT_PTR CloseFileNotice(ExtractState *state, FDINOTIFICATION *note)
{
    CabFile *file = (CabFile *)note->hf;
    // The member's last bytes first: a write that fails fails the extraction. A member
    // the library closes short of its size (its data ended early: the cabinet library
    // can report the close of a member it could not finish) is not put in place.
    int ok = FlushFile(file) && file->written == state->memberSize;
    // Through the handle that wrote the member, in one call: creation time the member's
    // (local) date and time, last write now, last access left; the attributes the
    // member's masked to read-only, hidden, system and archive.
    FILE_BASIC_INFO info;
    memset(&info, 0, sizeof info);
    FILETIME created;
    if (InstMemberTime(note->date, note->time, &created)) {
        FILETIME now;
        SYSTEMTIME st;
        GetSystemTime(&st);
        SystemTimeToFileTime(&st, &now);
        info.CreationTime.LowPart = created.dwLowDateTime;
        info.CreationTime.HighPart = (LONG)created.dwHighDateTime;
        info.LastWriteTime.LowPart = now.dwLowDateTime;
        info.LastWriteTime.HighPart = (LONG)now.dwHighDateTime;
    }
    DWORD attr = note->attribs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    info.FileAttributes = attr ? attr : FILE_ATTRIBUTE_NORMAL;
    BOOL set = ok && SetFileInformationByHandle(file->handle, FileBasicInfo, &info, sizeof info);
    if (!CloseFile(file))
        ok = 0;
    if (ok && !set) {
        // (where the handle would not take them: the times through the file opened
        // again, then the attributes by name)
        HANDLE h = CreateFileA(state->memberTemp, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            if (info.CreationTime.QuadPart)
                SetFileTime(h, (FILETIME *)&info.CreationTime, nullptr,
                            (FILETIME *)&info.LastWriteTime);
            CloseHandle(h);
        }
        SetFileAttributesA(state->memberTemp, info.FileAttributes);
    }
    if (ok && !PutMemberInPlace(state))
        ok = 0;
    DeleteMemberTemp(state);  // (only what was not put in place)
    return ok ? TRUE : FALSE;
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
        // (without the memory the members are written piece by piece)
        state.writeBuffer = (BYTE *)HeapAlloc(GetProcessHeap(), 0, kFileBuffer);
        state.writeBufferInUse = 0;
        state.madeFolder[0] = 0;
        state.member = nullptr;
        state.memberTemp[0] = 0;
        state.memberPath[0] = 0;
        state.memberSize = 0;
        ok = FDICopy(fdi, name, folder, 0, CabNotify, nullptr, &state) ? 1 : 0;
        // A member the copy broke off in: its file closed (when the library did not)
        // and removed; the file of its name was never touched.
        if (state.member) {
            CloseFile(state.member);
            ok = 0;
        }
        if (state.memberTemp[0]) {
            DeleteMemberTemp(&state);
            ok = 0;
        }
        if (state.writeBuffer)
            HeapFree(GetProcessHeap(), 0, state.writeBuffer);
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
