// The cursor cache.
#include "cursors.h"

#include <stdio.h>
#include <string.h>

#include "zlvdir.h"

namespace {

const UINT_PTR kWaitId = 32514;  // IDC_WAIT
const UINT_PTR kArrowId = 32512; // IDC_ARROW
const char kHourglassFile[] = "c:\\windows\\cursors\\Hourglas.ani";

enum ItemKind {
    ItemSystem,   // a system cursor, by id; never destroyed
    ItemResource, // a cursor resource of the application, by name or id
    ItemFile      // a cursor file, by path, with its time word
};

struct CursorItem {
    HCURSOR cursor; // the cursor; null while a resource cursor waits for its first use
    ItemKind kind;  // where it came from
    UINT_PTR id;    // system id, or resource id when name is null
    char *name;     // copied resource name or file path (HeapAlloc), or null
    DWORD time;     // file time word when loaded (ItemFile)
    bool deferred;  // resource found but not yet loaded (ItemResource)
};

struct CursorCache {
    HINSTANCE module;      // the application's module (resource cursors)
    const char *arrowFile; // settings text of the animated arrow file, or null
    CursorItem *items;     // growable array (8, then doubling)
    int count;             // items in use
    int capacity;          // items allocated
    HCURSOR previous;      // cursor current before the last CurSet, null once restored
};

CursorCache g_cur;

bool IsIntResource(const char *name)
{
    return ((UINT_PTR)name >> 16) == 0;
}

char *CopyText(const char *text)
{
    size_t n = strlen(text) + 1;
    char *copy = (char *)HeapAlloc(GetProcessHeap(), 0, n);
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

// The file a system cursor is taken from, or null when it has none.
const char *MappedFile(UINT_PTR id)
{
    if (id == kWaitId)
        return kHourglassFile;
    if (id == kArrowId && g_cur.arrowFile && g_cur.arrowFile[0])
        return g_cur.arrowFile;
    return nullptr;
}

int FindSystem(UINT_PTR id)
{
    for (int i = 0; i < g_cur.count; i++)
        if (g_cur.items[i].kind == ItemSystem && g_cur.items[i].id == id)
            return i + 1;
    return 0;
}

int FindResourceItem(const char *name)
{
    for (int i = 0; i < g_cur.count; i++) {
        const CursorItem &it = g_cur.items[i];
        if (it.kind != ItemResource)
            continue;
        if (IsIntResource(name) ? (!it.name && it.id == (UINT_PTR)name)
                                : (it.name && lstrcmpiA(it.name, name) == 0))
            return i + 1;
    }
    return 0;
}

int FindFile(const char *path)
{
    for (int i = 0; i < g_cur.count; i++)
        if (g_cur.items[i].kind == ItemFile && lstrcmpiA(g_cur.items[i].name, path) == 0)
            return i + 1;
    return 0;
}

// Appends an item (taking name); its index, or 0 when memory runs out (then the cursor
// and name are released here).
int Append(HCURSOR cursor, ItemKind kind, UINT_PTR id, char *name, DWORD time)
{
    if (g_cur.count == g_cur.capacity) {
        int grown = g_cur.capacity ? g_cur.capacity * 2 : 8;
        size_t bytes = sizeof(CursorItem) * (size_t)grown;
        CursorItem *bigger = (CursorItem *)(g_cur.items ? HeapReAlloc(GetProcessHeap(), 0, g_cur.items, bytes)
                                                        : HeapAlloc(GetProcessHeap(), 0, bytes));
        if (!bigger) {
            if (kind != ItemSystem)
                DestroyCursor(cursor);
            if (name)
                HeapFree(GetProcessHeap(), 0, name);
            return 0;
        }
        g_cur.items = bigger;
        g_cur.capacity = grown;
    }
    CursorItem &it = g_cur.items[g_cur.count++];
    it.cursor = cursor;
    it.kind = kind;
    it.id = id;
    it.name = name;
    it.time = time;
    it.deferred = false;
    return g_cur.count;
}

bool FileTime(const char *path, DWORD *time)
{
    DWORD status[3];
    if (!ZlvGetFileStatus(path, status))
        return false;
    *time = status[1];
    return true;
}

// Loads a cursor file as a new item; 0 on failure.
int LoadFileItem(const char *path)
{
    DWORD time = 0;
    if (!FileTime(path, &time))
        return 0;
    HCURSOR c = LoadCursorFromFileA(path);
    if (!c)
        return 0;
    char *name = CopyText(path);
    if (!name) {
        DestroyCursor(c);
        return 0;
    }
    return Append(c, ItemFile, 0, name, time);
}

bool Valid(int index)
{
    if (index < 1 || index > g_cur.count)
        return false;
    const CursorItem &it = g_cur.items[index - 1];
    return it.cursor || it.deferred;
}

// Loads a deferred resource cursor; its handle, or null when the resource would not load
// (the item then stays empty and is not tried again).
HCURSOR Realize(CursorItem &it)
{
    if (!it.deferred)
        return it.cursor;
    it.deferred = false;
    // (a cursor of our own, not the shared copy, so that it can be destroyed at the end)
    it.cursor = (HCURSOR)LoadImageA(g_cur.module, it.name ? it.name : MAKEINTRESOURCEA(it.id),
                                    IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE);
    return it.cursor;
}

} // namespace

extern "C" {

void CurInit(HINSTANCE module, const char *arrowFile)
{
    CurFreeAll();
    g_cur.module = module;
    g_cur.arrowFile = arrowFile;
}

int CurGet(int system, const char *idOrName)
{
    if (system) {
        UINT_PTR id = (UINT_PTR)idOrName;
        const char *file = MappedFile(id);
        // A mapped cursor prefers the item of its file; the file named now is tried
        // before a system cursor found earlier, so that a changed setting applies.
        if (file) {
            int found = FindFile(file);
            if (found)
                return found;
            int loaded = LoadFileItem(file);
            if (loaded)
                return loaded;
        }
        int found = FindSystem(id);
        if (found)
            return found;
        HCURSOR c = LoadCursorA(nullptr, (LPCSTR)id);
        return c ? Append(c, ItemSystem, id, nullptr, 0) : 0;
    }
    if (!idOrName || (!IsIntResource(idOrName) && !idOrName[0]))
        return 0;
    int found = FindResourceItem(idOrName);
    if (found)
        return found;
    // The registry asks for a cursor per command at start-up, and most are never shown:
    // only the resource's presence is checked now, the cursor is made at its first use.
    if (!FindResourceA(g_cur.module, idOrName, MAKEINTRESOURCEA(12))) // RT_GROUP_CURSOR
        return 0;
    char *name = nullptr;
    if (!IsIntResource(idOrName) && !(name = CopyText(idOrName)))
        return 0;
    int index = Append(nullptr, ItemResource, IsIntResource(idOrName) ? (UINT_PTR)idOrName : 0, name, 0);
    if (index)
        g_cur.items[index - 1].deferred = true;
    return index;
}

int CurGetFile(const char *path)
{
    if (!path || !path[0])
        return 0;
    int found = FindFile(path);
    if (!found)
        return LoadFileItem(path);
    DWORD time = 0;
    CursorItem &old = g_cur.items[found - 1];
    if (!FileTime(path, &time) || time == old.time)
        return found;
    // Changed on disk: the new cursor becomes a new item; the old one stays valid for
    // whoever holds its index, under the name "<path>.old".
    size_t n = strlen(path) + 5;
    char *renamed = (char *)HeapAlloc(GetProcessHeap(), 0, n);
    if (!renamed)
        return found;
    snprintf(renamed, n, "%s.old", path);
    int loaded = LoadFileItem(path);
    if (!loaded) {
        HeapFree(GetProcessHeap(), 0, renamed);
        return found;
    }
    CursorItem &again = g_cur.items[found - 1]; // (the array may have moved)
    HeapFree(GetProcessHeap(), 0, again.name);
    again.name = renamed;
    return loaded;
}

HCURSOR CurGetHandle(int index)
{
    return Valid(index) ? Realize(g_cur.items[index - 1]) : nullptr;
}

void CurSet(int index)
{
    HCURSOR c = CurGetHandle(index);
    if (!c)
        return;
    g_cur.previous = SetCursor(c);
}

void CurRestore(void)
{
    if (!g_cur.previous)
        return;
    SetCursor(g_cur.previous);
    g_cur.previous = nullptr;
}

void CurFreeAll(void)
{
    for (int i = 0; i < g_cur.count; i++) {
        CursorItem &it = g_cur.items[i];
        if (it.kind != ItemSystem && it.cursor)
            DestroyCursor(it.cursor);
        if (it.name)
            HeapFree(GetProcessHeap(), 0, it.name);
    }
    if (g_cur.items)
        HeapFree(GetProcessHeap(), 0, g_cur.items);
    HINSTANCE module = g_cur.module;
    const char *arrow = g_cur.arrowFile;
    memset(&g_cur, 0, sizeof(g_cur));
    g_cur.module = module;
    g_cur.arrowFile = arrow;
}

} // extern "C"
