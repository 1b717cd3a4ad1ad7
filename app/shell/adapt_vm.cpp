/*
 * Stand-in for zlvVM (window messages whose data travels through a temporary file) until
 * that library joins the build: the same file form (a 28-byte header and the data), the
 * same mailbox folders and the same message 0x500 naming the file by sequence number and
 * sender.
 */
#include "shell.h"
#include <stdio.h>
#include <string.h>

static char g_temp[512];   // temporary folder, worked out once
static int g_sequence;     // message files written by this process

// Prefers an existing "tmp" under the Windows directory and otherwise uses "temp", creating it if
// needed. The result points to static storage, and a non-empty g_temp marks the choice as made.
const char *ZlvVMgetTempDir(void)
{
    if (g_temp[0])
        return g_temp;
    char win[512];
    GetWindowsDirectoryA(win, sizeof win);
    size_t n = strlen(win);
    // A Windows directory that is a drive root ends in a backslash, which would double up in the
    // path below.
    if (n && win[n - 1] == '\\')
        win[n - 1] = 0;
    snprintf(g_temp, sizeof g_temp, "%s\\tmp", win);
    DWORD a = GetFileAttributesA(g_temp);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
        return g_temp;
    snprintf(g_temp, sizeof g_temp, "%s\\temp", win);
    CreateDirectoryA(g_temp, nullptr);
    return g_temp;
}

static void MailboxPath(char *out, HWND w)
{
    snprintf(out, 600, "%s\\zlvvm%08x.vm", ZlvVMgetTempDir(), (unsigned)(UINT_PTR)w);
}

// Messages lie in the sender's mailbox, not the receiver's, so the sender must have called
// ZlvVMPrologue for the folder to exist.
static void FilePath(char *out, HWND sender, int seq)
{
    snprintf(out, 640, "%s\\zlvvm%08x.vm\\vm%d.tmp", ZlvVMgetTempDir(), (unsigned)(UINT_PTR)sender,
             seq);
}

int ZlvVMPrologue(HWND w)
{
    if (!w)
        return 0;
    char p[600];
    MailboxPath(p, w);
    // The result is ignored on purpose of reuse: a folder left over from before serves as well.
    CreateDirectoryA(p, nullptr);
    return 1;
}

// RemoveDirectoryA only removes an empty folder, so the message files go first and the search
// handle is closed before it.
static void DeleteMailbox(const char *folder)
{
    char pattern[640], file[900];
    snprintf(pattern, sizeof pattern, "%s\\vm*.tmp", folder);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern, &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            snprintf(file, sizeof file, "%s\\%s", folder, fd.cFileName);
            DeleteFileA(file);
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(folder);
}

int ZlvVMEpilogue(HWND w)
{
    if (!w)
        return 0;
    char p[600];
    MailboxPath(p, w);
    DeleteMailbox(p);
    return 1;
}

// Writes the header and data to a file, then sends its number and waits for the receiver. Returns
// 1 only if the file was written and the receiver answered with nonzero.
int ZlvVMSendMessage(HWND sender, HWND receiver, UINT msg, WPARAM wp, LPARAM lp, const void *data,
                     int size)
{
    if (!sender || !receiver || size < 0 || (size > 0 && !data))
        return 0;
    ZlvVMRecord head = {(uint32_t)(UINT_PTR)receiver, msg, (uint32_t)wp, (uint32_t)lp,
                        (uint32_t)(UINT_PTR)sender, (uint32_t)size, 0};
    char path[640];
    int seq = g_sequence;
    FilePath(path, sender, seq);
    FILE *f = fopen(path, "wb");
    if (!f)
        return 0;
    int ok = fwrite(&head, sizeof head, 1, f) == 1;
    if (ok && size > 0)
        ok = fwrite(data, (size_t)size, 1, f) == 1;
    // fclose writes out buffered data, so its failure counts as a failed write too.
    ok = (fclose(f) == 0) && ok;
    if (!ok) {
        DeleteFileA(path);
        return 0;
    }
    // The number advances before the send because the receiver may cause another send from this
    // process while this one is still waiting; that one needs its own file.
    g_sequence++;
    if (SendMessageA(receiver, ZLVVM_MSG_ARRIVED, (WPARAM)seq, (LPARAM)sender))
        return 1;
    return 0;
}

// Reads the file named by wp (number) and lp (sender) into one block that passes to the caller.
// fileSize includes the header: 5 bytes of data give 33.
int ZlvVMTranslateMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp, ZlvVMRecord **record,
                          int *fileSize)
{
    if (msg != ZLVVM_MSG_ARRIVED)
        return 0;
    *record = nullptr;
    if (fileSize)
        *fileSize = 0;
    char path[640];
    FilePath(path, (HWND)lp, (int)wp);
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    DWORD size = GetFileSize(h, nullptr);
    BYTE *block = nullptr;
    if (size != INVALID_FILE_SIZE && size >= 28 && size < 0x10000000)
        block = (BYTE *)RasMalloc((int)size);
    DWORD got = 0;
    int ok = block && ReadFile(h, block, size, &got, nullptr) && got == size;
    CloseHandle(h);
    // The file goes whether or not the read succeeded, so a message is read at most once. The
    // handle is closed first because it was opened without delete sharing.
    DeleteFileA(path);
    if (!ok) {
        if (block)
            RasFree(block);
        return 0;
    }
    ZlvVMRecord *r = (ZlvVMRecord *)block;
    // The sender stores 0 here; the field now gets the place of the data behind the header, or
    // stays 0 when the file is the header alone.
    r->data = size > 28 ? (uint32_t)(UINT_PTR)(block + 28) : 0;
    *record = r;
    if (fileSize)
        *fileSize = (int)size;
    return 1;
}
