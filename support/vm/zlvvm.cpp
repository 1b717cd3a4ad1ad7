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
// Sequence number of the next message file; shared by every window of the process.
int g_sequence = 0;

int MailboxPath(char *out, HWND window)
{
    char name[32];
    snprintf(name, sizeof(name), "zlvvm%08lx.vm", (unsigned long)(DWORD)(UINT_PTR)window);
    return VmJoin(out, kPathSize, ZlvVMgetTempDir(), name);
}

int MessagePath(char *out, HWND sender, int sequence)
{
    char box[kPathSize];
    char name[32];
    snprintf(name, sizeof(name), "vm%d.tmp", sequence);
    return MailboxPath(box, sender) && VmJoin(out, kPathSize, box, name);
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

// Deletes the message files of a mailbox folder, then the folder (which stays when
// anything else is left in it).
void DeleteMailbox(const char *box)
{
    if (ZlvAlreadyDirectory(box)) {
        ForEachEntry(box, "vm*.tmp", false, [](const char *folder, const char *name) {
            char path[kPathSize];
            if (VmJoin(path, sizeof(path), folder, name))
                DeleteFileA(path);
        });
    }
    RemoveDirectoryA(box);
}

void DeleteMailboxNamed(const char *folder, const char *name)
{
    char box[kPathSize];
    if (VmJoin(box, sizeof(box), folder, name))
        DeleteMailbox(box);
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
    ZlvVMRecord header = {receiver, message, wParam, lParam, sender, (DWORD)size, nullptr};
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

// Reads an opened message file into a new record; null when the file is not a whole,
// consistent message.
ZlvVMRecord *ReadMessageFile(HANDLE file)
{
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    if ((size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high ||
        size < ZLVVM_HEADER_SIZE || size > 0x7FFFFFFFu)
        return nullptr;
    // Any process can write into the shared folder: the header must describe exactly the
    // bytes that follow it before anything is allocated for them.
    ZlvVMRecord header;
    if (!ReadAll(file, &header, sizeof(header)) || header.dataSize != size - ZLVVM_HEADER_SIZE)
        return nullptr;
    auto *record = static_cast<ZlvVMRecord *>(RasMalloc((int)size));
    if (!record)
        return nullptr;
    *record = header;
    BYTE *data = (BYTE *)record + ZLVVM_HEADER_SIZE;
    if (!ReadAll(file, data, header.dataSize)) {
        RasFree(record);
        return nullptr;
    }
    record->data = header.dataSize ? data : nullptr;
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
    char box[kPathSize];
    if (MailboxPath(box, window))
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
    char path[kPathSize];
    if (!MessagePath(path, (HWND)lParam, (int)wParam))
        return 0;
    // The file goes away when this handle closes, whatever the outcome: a message is
    // read once, and a damaged one is dropped.
    HANDLE file = CreateFileA(path, GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(path);
        return 0;
    }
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
