// zlvVM: window messages with a data block, carried between processes through message
// files in per-window mailbox folders under the shared temporary folder.
#include "zlvvm.h"

#include <stdio.h>
#include <string.h>

#include "pixhub.h"
#include "vm_internal.h"
#include "zlvdir.h"

namespace {

// Room for the temporary folder plus "\zlvvm%08x.vm\vm%d.tmp" or a listing pattern.
const int kPathSize = kVmFolderSize + 64;

char g_windowsDir[kVmFolderSize];  // the Windows folder, read once
char g_tempDir[kVmFolderSize];     // the temporary folder, worked out once
char g_tempFinal[kPathSize];       // the temporary folder's final path, asked once
// Sequence number of the next message file; shared by every window of the process.
int g_sequence = 0;

// The mailbox folder's name in the temporary folder (32 bytes).
void MailboxName(char *out, HWND window)
{
    snprintf(out, 32, "zlvvm%08lx.vm", (unsigned long)(DWORD)(UINT_PTR)window);
}

int MailboxPath(char *out, HWND window)
{
    char name[32];
    MailboxName(name, window);
    return VmJoin(out, kPathSize, ZlvVMgetTempDir(), name);
}

// The message file's path into out and, when rest is not null, its path below the
// temporary folder ("zlvvm<window>.vm\vm<n>.tmp") into rest; both kPathSize bytes.
int MessagePath(char *out, HWND sender, int sequence, char *rest = nullptr)
{
    char box[32];
    char name[32];
    MailboxName(box, sender);
    snprintf(name, sizeof(name), "vm%d.tmp", sequence);
    char below[kPathSize];
    if (!VmJoin(below, sizeof(below), box, name) || !VmJoin(out, kPathSize, ZlvVMgetTempDir(), below))
        return 0;
    if (rest)
        memcpy(rest, below, strlen(below) + 1);
    return 1;
}

// ---- entries of the shared folder ----
// Any process can put a name into the temporary folder, also a link: a reparse point, or
// under Wine a host symbolic link, which Wine follows without showing it (the opened
// file has its target's attributes and its target's final path, and deleting through
// the handle deletes the target). An entry is used or deleted only when it is plain:
// opened without following a reparse point, no reparse point itself, a file with one
// name (or a folder, for mailboxes), and reached where its name says, with no link
// between the temporary folder and it.

// The final path of an open handle into out (kPathSize bytes); 0 when unknown.
bool FinalPath(HANDLE h, char *out)
{
    DWORD n = GetFinalPathNameByHandleA(h, out, kPathSize, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return n > 0 && n < (DWORD)kPathSize;
}

// The temporary folder's own final path (it may itself be reached through a link that
// its owner set up); null when unknown.
const char *TempFinalPath()
{
    if (!g_tempFinal[0]) {
        HANDLE folder = CreateFileA(ZlvVMgetTempDir(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (folder == INVALID_HANDLE_VALUE)
            return nullptr;
        if (!FinalPath(folder, g_tempFinal))
            g_tempFinal[0] = 0;
        CloseHandle(folder);
    }
    return g_tempFinal[0] ? g_tempFinal : nullptr;
}

// 1 when h is a plain file (wantFolder: a plain folder) whose final path is the
// temporary folder's followed by rest.
bool IsPlainEntry(HANDLE h, const char *rest, bool wantFolder)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info))
        return false;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return false;
    if (((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != wantFolder)
        return false;
    if (!wantFolder && info.nNumberOfLinks != 1)
        return false;
    const char *base = TempFinalPath();
    char want[kPathSize], got[kPathSize];
    return base && VmJoin(want, sizeof(want), base, rest) && FinalPath(h, got) && lstrcmpiA(got, want) == 0;
}

// Opens the entry rest of the temporary folder (its path in path) without following a
// reparse point; INVALID_HANDLE_VALUE unless it is plain (left as it is then).
HANDLE OpenPlainEntry(const char *path, const char *rest, bool wantFolder, DWORD access, DWORD flags)
{
    DWORD share = wantFolder ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0;
    flags |= FILE_FLAG_OPEN_REPARSE_POINT | (wantFolder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
    HANDLE h = CreateFileA(path, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h != INVALID_HANDLE_VALUE && !IsPlainEntry(h, rest, wantFolder)) {
        CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
    return h;
}

// Marks an open file to go when its last handle closes: the very file opened, whatever
// its name points at by then.
bool DeleteOnClose(HANDLE file)
{
    FILE_DISPOSITION_INFO gone = {TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof(gone)) != 0;
}

// Deletes the entry when it is a plain file.
void DeletePlainFile(const char *path, const char *rest)
{
    HANDLE file = OpenPlainEntry(path, rest, false, DELETE | FILE_READ_ATTRIBUTES, 0);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DeleteOnClose(file);
    CloseHandle(file);
}

bool IsDotName(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// Calls visit(folder, entry name) for every entry of folder matching pattern that is
// (wantFolders) or is not a folder, "." and ".." left out. Returns the entries visited.
template <typename Visit>
int ForEachEntry(const char *folder, const char *pattern, bool wantFolders, Visit visit)
{
    char spec[kPathSize];
    if (!VmJoin(spec, sizeof(spec), folder, pattern))
        return 0;
    BYTE record[ZLV_FIND_RECORD_SIZE];
    HANDLE find;
    if (!ZlvFindFirstFile(&find, spec, record))
        return 0;
    int count = 0;
    do {
        const char *name = ZlvFindGetFname(record);
        if (IsDotName(name) || (ZlvFindChkAttribute(record, ZLV_ATTR_FOLDER) != 0) != wantFolders)
            continue;
        count++;
        visit(folder, name);
    } while (ZlvFindNextFile(find, record));
    ZlvFindClose(find);
    return count;
}

// Deletes the plain message files of the mailbox folder boxName of the temporary folder,
// then the folder (which stays when anything else is left in it). A mailbox that is not
// a plain folder is not entered and stays.
void DeleteMailbox(const char *boxName)
{
    char box[kPathSize];
    if (!VmJoin(box, sizeof(box), ZlvVMgetTempDir(), boxName))
        return;
    HANDLE folder = OpenPlainEntry(box, boxName, true, FILE_READ_ATTRIBUTES, 0);
    if (folder == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(folder);
    ForEachEntry(box, "vm*.tmp", false, [boxName](const char *in, const char *name) {
        char path[kPathSize], rest[kPathSize];
        if (VmJoin(path, sizeof(path), in, name) && VmJoin(rest, sizeof(rest), boxName, name))
            DeletePlainFile(path, rest);
    });
    RemoveDirectoryA(box);
}

void DeleteMailboxNamed(const char *folder, const char *name)
{
    (void)folder;  // (always the temporary folder)
    DeleteMailbox(name);
}

// Removes the mailboxes of windows that no longer exist; folders whose name does not
// read as a window handle are left alone.
void SweepDeadMailboxes()
{
    ForEachEntry(ZlvVMgetTempDir(), "zlvvm*.vm", true, [](const char *folder, const char *name) {
        DWORD window = 0;
        if (VmMailboxWindow(name, &window) && !IsWindow((HWND)(UINT_PTR)window))
            DeleteMailboxNamed(folder, name);
    });
}

bool WriteAll(HANDLE file, const void *data, DWORD size)
{
    DWORD put = 0;
    return size == 0 || (WriteFile(file, data, size, &put, nullptr) && put == size);
}

bool ReadAll(HANDLE file, void *data, DWORD size)
{
    DWORD got = 0;
    return size == 0 || (ReadFile(file, data, size, &got, nullptr) && got == size);
}

// Writes the message file into sender's mailbox; the sequence number it was written
// under in *sequence. A file that could not be written completely is deleted.
bool WriteMessageFile(HWND sender, HWND receiver, UINT message, WPARAM wParam, LPARAM lParam,
                      const void *data, int size, int *sequence)
{
    char path[kPathSize];
    if (!MessagePath(path, sender, g_sequence))
        return false;
    // (handles and parameters are written as 32 bits: window handles are 32 bits wide
    // between programs, and the parameters zlvVM carries are command numbers and handles)
    DWORD header[ZLVVM_HEADER_SIZE / 4] = {(DWORD)(UINT_PTR)receiver, message, (DWORD)wParam, (DWORD)lParam,
                                           (DWORD)(UINT_PTR)sender, (DWORD)size, 0};
    // (temporary: on Windows the file may live in the cache only, as it is read at once)
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = WriteAll(file, &header, sizeof(header)) && WriteAll(file, data, (DWORD)size);
    ok = CloseHandle(file) && ok;
    if (!ok) {
        DeleteFileA(path);
        return false;
    }
    *sequence = g_sequence++;
    return true;
}

int Deliver(HWND sender, HWND receiver, UINT message, WPARAM wParam, LPARAM lParam,
            const void *data, int size, bool post)
{
    if (!sender || !receiver || size < 0 || (size > 0 && !data))
        return 0;
    int sequence = 0;
    if (!WriteMessageFile(sender, receiver, message, wParam, lParam, data, size, &sequence))
        return 0;
    BOOL delivered;
    if (post)
        delivered = PostMessageA(receiver, ZLVVM_MSG_ARRIVED, (WPARAM)sequence, (LPARAM)sender);
    else
        delivered = SendMessageA(receiver, ZLVVM_MSG_ARRIVED, (WPARAM)sequence, (LPARAM)sender) != 0;
    if (delivered)
        return 1;
    // A receiver that is gone loses its mailbox (and dead windows' mailboxes are swept);
    // one that is alive and merely answered 0 keeps its own.
    if (!IsWindow(receiver))
        ZlvVMEpilogue(receiver);
    return 0;
}

// The message file's header field that holds the data size (the sixth of seven).
const int kDataSizeField = 5;

// Reads an opened message file into a new record; null when the file is not a whole,
// consistent message.
ZlvVMRecord *ReadMessageFile(HANDLE file)
{
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    if ((size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high ||
        size < ZLVVM_HEADER_SIZE || size > 0x7FFFFFFFu - ZLVVM_RECORD_SIZE)
        return nullptr;
    // Any process can write into the shared folder: the header must describe exactly the
    // bytes that follow it before anything is allocated for them.
    DWORD header[ZLVVM_HEADER_SIZE / 4];
    if (!ReadAll(file, header, sizeof(header)) || header[kDataSizeField] != size - ZLVVM_HEADER_SIZE)
        return nullptr;
    // (the block holds the record and the data: the size check above leaves room for both)
    DWORD dataSize = header[kDataSizeField];
    auto *record = static_cast<ZlvVMRecord *>(RasMalloc(ZLVVM_RECORD_SIZE + (int)dataSize));
    if (!record)
        return nullptr;
    // (sign-extended as the platform widens 32-bit handles and parameters)
    record->receiver = (HWND)(LONG_PTR)(LONG)header[0];
    record->message = header[1];
    record->wParam = (WPARAM)header[2];
    record->lParam = (LPARAM)(LONG)header[3];
    record->sender = (HWND)(LONG_PTR)(LONG)header[4];
    record->dataSize = dataSize;
    BYTE *data = (BYTE *)record + ZLVVM_RECORD_SIZE;
    if (!ReadAll(file, data, dataSize)) {
        RasFree(record);
        return nullptr;
    }
    record->data = dataSize ? data : nullptr;
    return record;
}

}  // namespace

extern "C" {

const char *WINAPI ZlvVMgetTempDir(void)
{
    if (!g_tempDir[0]) {
        UINT n = GetWindowsDirectoryA(g_windowsDir, sizeof(g_windowsDir));
        if (n == 0 || n >= sizeof(g_windowsDir))
            g_windowsDir[0] = 0;
        VmWorkOutTempDir(g_windowsDir, g_tempDir);
    }
    return g_tempDir;
}

int WINAPI ZlvVMPrologue(HWND window)
{
    if (!window)
        return 0;
    char box[kPathSize];
    if (MailboxPath(box, window))
        CreateDirectoryA(box, nullptr);  // an existing mailbox stays as it is
    return 1;
}

int WINAPI ZlvVMEpilogue(HWND window)
{
    if (!window)
        return 0;
    char box[32];
    MailboxName(box, window);
    DeleteMailbox(box);
    SweepDeadMailboxes();
    return 1;
}

int WINAPI ZlvVMSendMessage(HWND sender, HWND receiver, UINT message, WPARAM wParam,
                            LPARAM lParam, const void *data, int size)
{
    return Deliver(sender, receiver, message, wParam, lParam, data, size, false);
}

int WINAPI ZlvVMPostMessage(HWND sender, HWND receiver, UINT message, WPARAM wParam,
                            LPARAM lParam, const void *data, int size)
{
    return Deliver(sender, receiver, message, wParam, lParam, data, size, true);
}

int WINAPI ZlvVMTranslateMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam,
                                 ZlvVMRecord **record)
{
    if (msg != ZLVVM_MSG_ARRIVED)
        return 0;
    if (record)
        *record = nullptr;
    char path[kPathSize], rest[kPathSize];
    if (!MessagePath(path, (HWND)lParam, (int)wParam, rest))
        return 0;
    // Only a plain file is a message (anything else stays where it is). It goes away when
    // this handle closes, whatever the outcome: a message is read once, and a damaged one
    // is dropped.
    HANDLE file = OpenPlainEntry(path, rest, false, GENERIC_READ | DELETE, FILE_FLAG_SEQUENTIAL_SCAN);
    if (file == INVALID_HANDLE_VALUE) {
        DeletePlainFile(path, rest);  // (one that could not be read, when it is plain)
        return 0;
    }
    DeleteOnClose(file);
    ZlvVMRecord *got = ReadMessageFile(file);
    CloseHandle(file);
    if (!got)
        return 0;
    if (!record) {
        RasFree(got);
        return 0;
    }
    *record = got;
    return 1;
}

int WINAPI ZlvVMFreeAllData(void)
{
    int found = ForEachEntry(ZlvVMgetTempDir(), "zlvvm*.vm", true, DeleteMailboxNamed);
    return found ? 1 : 0;
}

}  // extern "C"
