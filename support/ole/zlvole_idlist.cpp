// The shell's item-identifier list array ("Shell IDList Array") for a file list: the
// folder's identifier list, then one single-item list per file. Every file is taken to
// lie in the folder of the first one.
//
// Layout: u32 count, count + 1 u32 offsets from the start of the block (0: the folder,
// i: the i-th file), then the lists. Each item starts with its own 16-bit size (odd
// sizes made even); a 16-bit 0 ends a list.
#include <string.h>

#include <shlobj.h>

#include "zlvole_int.h"

namespace zlvole {

namespace {

const BYTE kItemDrive = 0x23;
const BYTE kItemServer = 0x42;
const BYTE kItemShare = 0xC3;
const BYTE kItemFolder = 0x31;
const BYTE kItemFile = 0x32;
const int kNameOffset = 14;      // long name of a folder or file item
const int kNetTextOffset = 5;    // text of a server or share item
const int kDriveItemSize = 26;   // 25 made even

// A growable byte buffer on the process heap.
struct Buffer {
    BYTE *data;    // null until the first byte
    SIZE_T size;   // bytes used
    SIZE_T cap;    // bytes allocated
    int failed;    // an allocation failed: the buffer is useless
};

void BufInit(Buffer *b)
{
    b->data = nullptr;
    b->size = 0;
    b->cap = 0;
    b->failed = 0;
}

void BufFree(Buffer *b)
{
    if (b->data)
        HeapFree(GetProcessHeap(), 0, b->data);
    BufInit(b);
}

// Room for n more bytes (zeroed); pointer to them, or null.
BYTE *BufGrow(Buffer *b, SIZE_T n)
{
    if (b->failed)
        return nullptr;
    if (n > ((SIZE_T)1 << 24) || b->size > ((SIZE_T)1 << 28)) {
        b->failed = 1;
        return nullptr;
    }
    if (b->size + n > b->cap) {
        SIZE_T cap = b->cap ? b->cap * 2 : 256;
        while (cap < b->size + n)
            cap *= 2;
        BYTE *p = b->data ? (BYTE *)HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, b->data, cap)
                          : (BYTE *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, cap);
        if (!p) {
            b->failed = 1;
            return nullptr;
        }
        b->data = p;
        b->cap = cap;
    }
    BYTE *at = b->data + b->size;
    memset(at, 0, n);
    b->size += n;
    return at;
}

int EvenSize(int n)
{
    return (n & 1) ? n + 1 : n;
}

void PutU16(BYTE *p, int v)
{
    p[0] = (BYTE)(v & 0xFF);
    p[1] = (BYTE)((v >> 8) & 0xFF);
}

// Appends an item of the given size (its size field filled); pointer to it or null.
BYTE *AddItem(Buffer *b, int size)
{
    BYTE *item = BufGrow(b, (SIZE_T)size);
    if (item)
        PutU16(item, size);
    return item;
}

// Appends the first item of a shell special folder's identifier list.
void AddFirstItemOf(Buffer *b, int csidl)
{
    LPITEMIDLIST pidl = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &pidl)) || !pidl) {
        b->failed = 1;
        return;
    }
    int size = pidl->mkid.cb;
    if (size >= 2) {
        BYTE *at = BufGrow(b, (SIZE_T)size);
        if (at)
            memcpy(at, pidl, (size_t)size);
    } else {
        b->failed = 1;
    }
    CoTaskMemFree(pidl);
}

// Appends a folder (0x31) or file (0x32) item named as a find on path reports it (both
// names empty when the find fails).
void AddNamedItem(Buffer *b, BYTE kind, const char *path)
{
    WIN32_FIND_DATAA f;
    const char *longName = "";
    const char *shortName = "";
    HANDLE h = FindFirstFileA(path, &f);
    if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        f.cFileName[MAX_PATH - 1] = 0;
        f.cAlternateFileName[13] = 0;
        longName = f.cFileName;
        shortName = f.cAlternateFileName;
    }
    int longLen = (int)strlen(longName);
    int shortLen = (int)strlen(shortName);
    BYTE *item = AddItem(b, EvenSize(longLen + shortLen + 16));
    if (!item)
        return;
    item[2] = kind;
    memcpy(item + kNameOffset, longName, (size_t)longLen + 1);
    memcpy(item + kNameOffset + longLen + 1, shortName, (size_t)shortLen + 1);
}

// Appends a server or share item holding path's first n bytes.
void AddNetItem(Buffer *b, BYTE kind, const char *path, int n, int extra)
{
    BYTE *item = AddItem(b, EvenSize(n + extra));
    if (!item)
        return;
    item[2] = kind;
    memcpy(item + kNetTextOffset, path, (size_t)n);
}

void EndList(Buffer *b)
{
    BufGrow(b, 2);
}

// Position of the next backslash at or after from that is a character of its own, or -1.
int NextBackslash(const char *path, int from)
{
    for (int i = from; path[i]; i++) {
        if (IsPair(path + i)) {
            i++;
            continue;
        }
        if (path[i] == '\\')
            return i;
    }
    return -1;
}

// Position of the last backslash that is a character of its own, or -1.
int LastBackslash(const char *path)
{
    int last = -1;
    for (int i = 0; path[i]; i++) {
        if (IsPair(path + i)) {
            i++;
            continue;
        }
        if (path[i] == '\\')
            last = i;
    }
    return last;
}

int IsDrivePath(const char *path)
{
    char c = path[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':' && path[2] == '\\';
}

// The folder list of the first file: its root (drive or server and share), then one item
// per folder down to the file's folder. 0 when the path is neither a drive nor a network
// path.
int AddFolderList(Buffer *b, const char *first)
{
    int folderEnd = LastBackslash(first);  // the file's folder ends here
    int from;                              // first folder component starts here
    if (IsDrivePath(first)) {
        AddFirstItemOf(b, CSIDL_DESKTOPDIRECTORY);
        BYTE *item = AddItem(b, kDriveItemSize);
        if (item) {
            item[2] = kItemDrive;
            memcpy(item + 3, first, 3);
        }
        from = 3;
    } else if (first[0] == '\\' && first[1] == '\\' && first[2] && first[2] != '\\') {
        int server = NextBackslash(first, 2);  // after the server name
        if (server < 0)
            return 0;
        AddFirstItemOf(b, CSIDL_NETWORK);
        AddNetItem(b, kItemServer, first, server, 8);
        int share = NextBackslash(first, server + 1);  // after the share name
        if (share >= 0) {
            AddNetItem(b, kItemShare, first, share, 7);
            from = share + 1;
        } else {
            from = (int)strlen(first);
        }
    } else {
        return 0;
    }
    char part[kPathMax];
    for (int at = NextBackslash(first, from); at >= 0 && at <= folderEnd; at = NextBackslash(first, at + 1)) {
        memcpy(part, first, (size_t)at);
        part[at] = 0;
        AddNamedItem(b, kItemFolder, part);
    }
    EndList(b);
    return 1;
}

}  // namespace

HGLOBAL BuildIdListArray(const BYTE *files, SIZE_T filesSize)
{
    NameList list;
    if (!DropFilesNames(files, filesSize, &list))
        return nullptr;
    char name[kPathMax];
    int usable;
    // every name must be usable: an array that left a file out would not match the list
    int count = 0;
    while (NameListNext(&list, name, &usable)) {
        if (!usable)
            return nullptr;
        count++;
    }
    if (count == 0 || count > 65536)
        return nullptr;
    Buffer b;
    BufInit(&b);
    HGLOBAL block = nullptr;
    SIZE_T head = 4 + 4 * ((SIZE_T)count + 1);
    BYTE *p = BufGrow(&b, head);
    DropFilesNames(files, filesSize, &list);
    int i = 0;
    DWORD offset;
    while (p && NameListNext(&list, name, &usable)) {
        offset = (DWORD)b.size;
        if (i == 0) {
            memcpy(b.data + 4, &offset, 4);
            if (!AddFolderList(&b, name))
                b.failed = 1;
            offset = (DWORD)b.size;
        }
        memcpy(b.data + 4 + 4 * (i + 1), &offset, 4);
        AddNamedItem(&b, kItemFile, name);
        EndList(&b);
        if (b.failed)
            break;
        i++;
    }
    if (p && !b.failed && i == count) {
        DWORD n = (DWORD)count;
        memcpy(b.data, &n, 4);
        block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, b.size);
        BYTE *dst = block ? (BYTE *)GlobalLock(block) : nullptr;
        if (dst) {
            memcpy(dst, b.data, b.size);
            GlobalUnlock(block);
        } else if (block) {
            GlobalFree(block);
            block = nullptr;
        }
    }
    BufFree(&b);
    return block;
}

}  // namespace zlvole
