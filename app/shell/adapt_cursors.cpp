/*
 * Stand-in for the cursor cache, the named image lists and the screen metrics until the
 * shell's cursor library joins the build: the same names and 1-based indexes, without
 * animated-cursor files and without scaling (button images always fit their cell).
 */
#include "shell.h"
#include <string.h>

// Hands out cursors and named image lists through small 1-based numbers, so that 0 can mean
// failure. CurGet finds a cursor in a fixed table or loads it there, and CurHandle and CurSet turn
// its index back into a handle. CurInit comes first, as it supplies the module that named cursors
// are loaded from. For pictures, ImgListOpen gives a list number and ImgListAddImage an entry
// number within that list, which ListOf checks before a record is touched.
typedef struct CurItem {
    HCURSOR handle;   // loaded cursor
    int system;       // 1 system cursor (not destroyed), 0 resource
    UINT_PTR id;      // system id
    char name[64];    // resource name
} CurItem;

static HINSTANCE g_curModule;      // resources of the application
static CurItem g_cur[64];          // the cache, 1-based indexes
static int g_curCount;

void CurInit(HINSTANCE module, const char *arrowFile)
{
    g_curModule = module;
    g_curCount = 0;
}

int CurGet(int system, const char *idOrName)
{
    for (int i = 0; i < g_curCount; i++) {
        // For a system cursor the pointer argument is really a number such as IDC_SIZEWE, so it is
        // compared as a number and must not be read as a string.
        if (system && g_cur[i].system && g_cur[i].id == (UINT_PTR)idOrName)
            return i + 1;
        if (!system && !g_cur[i].system && !lstrcmpiA(g_cur[i].name, idOrName))
            return i + 1;
    }
    // A full table refuses new cursors only; those already cached were found by the loop above.
    if (g_curCount >= 64)
        return 0;
    HCURSOR h = system ? LoadCursorA(nullptr, idOrName) : LoadCursorA(g_curModule, idOrName);
    if (!h)
        return 0;
    CurItem *c = &g_cur[g_curCount++];
    c->handle = h;
    c->system = system;
    c->id = system ? (UINT_PTR)idOrName : 0;
    if (!system)
        lstrcpynA(c->name, idOrName, sizeof c->name);
    return g_curCount;
}

HCURSOR CurHandle(int index)
{
    return index >= 1 && index <= g_curCount ? g_cur[index - 1].handle : nullptr;
}

void CurSet(int index)
{
    HCURSOR h = CurHandle(index);
    if (h)
        SetCursor(h);
}

void CurFreeAll(void)
{
    for (int i = 0; i < g_curCount; i++)
        if (!g_cur[i].system)
            DestroyCursor(g_cur[i].handle);
    // Indexes handed out earlier give null from here on, until later loads refill the slots,
    // perhaps with other cursors.
    g_curCount = 0;
}

typedef struct ImgList {
    char name[64];      // key, empty when the record is free
    int cellW, cellH;   // largest cell
    BMIF **entries;     // RasMalloc copies, null when removed
    int filled;         // entries ever filled
    int capacity;
} ImgList;

static ImgList g_lists[16];

void ImgListInit(HINSTANCE module) {}

int ImgListOpen(const char *name, int cellW, int cellH)
{
    if (!name || !name[0] || cellW <= 0 || cellH <= 0)
        return 0;
    // An existing list is returned with the cell size it was first opened with; the new size is
    // ignored. Free records have empty names and cannot match, as an empty name was refused above.
    for (int i = 0; i < 16; i++)
        if (!lstrcmpiA(g_lists[i].name, name))
            return i + 1;
    for (int i = 0; i < 16; i++) {
        if (g_lists[i].name[0])
            continue;
        lstrcpynA(g_lists[i].name, name, 64);
        g_lists[i].cellW = cellW;
        g_lists[i].cellH = cellH;
        return i + 1;
    }
    return 0;
}

static ImgList *ListOf(int list)
{
    return list >= 1 && list <= 16 && g_lists[list - 1].name[0] ? &g_lists[list - 1] : nullptr;
}

int ImgListAddImage(int list, int smooth, const BMIF *image, const BYTE *alpha, int *w, int *h)
{
    ImgList *l = ListOf(list);
    if (!l || !image)
        return 0;
    BMIF *copy = CmdCopyBmif(image);
    if (!copy)
        return 0;
    // A hole left by ImgListRemove is filled before the list grows, so the numbers of the other
    // entries stay put.
    int slot = -1;
    for (int i = 0; i < l->filled; i++)
        if (!l->entries[i]) {
            slot = i;
            break;
        }
    if (slot < 0) {
        if (l->filled == l->capacity) {
            // Room grows 8, 16, 32 and so on. The old array is released only after the new one
            // exists, so a failed allocation leaves the list intact.
            int cap = l->capacity ? l->capacity * 2 : 8;
            BMIF **n = (BMIF **)RasMalloc(cap * (int)sizeof(BMIF *));
            if (!n) {
                RasFree(copy);
                return 0;
            }
            if (l->entries) {
                memcpy(n, l->entries, sizeof(BMIF *) * l->filled);
                RasFree(l->entries);
            }
            l->entries = n;
            l->capacity = cap;
        }
        slot = l->filled++;
    }
    l->entries[slot] = copy;
    if (w) *w = copy->biWidth;
    if (h) *h = copy->biHeight;
    return slot + 1;
}

// The size given back is the list's cell, not the picture's own, which ImgListAddImage reports.
// The picture still belongs to the list, so the caller must not free it.
BMIF *ImgListGetImage(int list, int entry, int *w, int *h)
{
    ImgList *l = ListOf(list);
    if (!l || entry < 1 || entry > l->filled || !l->entries[entry - 1])
        return nullptr;
    if (w) *w = l->cellW;
    if (h) *h = l->cellH;
    return l->entries[entry - 1];
}

int ImgListRemove(int list, int entry)
{
    ImgList *l = ListOf(list);
    if (!l || entry < 1 || entry > l->filled)
        return 0;
    if (l->entries[entry - 1])
        RasFree(l->entries[entry - 1]);
    l->entries[entry - 1] = nullptr;
    return 1;
}

int ImgListCount(int list)
{
    ImgList *l = ListOf(list);
    int n = 0;
    // Holes are not counted: after three additions and one removal the count is 2, though entry 3
    // may still be valid.
    for (int i = 0; l && i < l->filled; i++)
        n += l->entries[i] != nullptr;
    return n;
}

void ImgListDestroy(int list)
{
    ImgList *l = ListOf(list);
    if (!l)
        return;
    for (int i = 0; i < l->filled; i++)
        if (l->entries[i])
            RasFree(l->entries[i]);
    if (l->entries)
        RasFree(l->entries);
    // Clearing the name is what frees the record for ImgListOpen.
    memset(l, 0, sizeof *l);
}

void ImgListFreeAll(void)
{
    for (int i = 1; i <= 16; i++)
        ImgListDestroy(i);
}

void ScrGetScreenSize(int *w, int *h)
{
    *w = GetSystemMetrics(SM_CXSCREEN);
    *h = GetSystemMetrics(SM_CYSCREEN);
}

void ScrGetWorkArea(int *x, int *y, int *w, int *h)
{
    RECT r;
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) {
        *x = r.left, *y = r.top, *w = r.right - r.left, *h = r.bottom - r.top;
        return;
    }
    *x = 0, *y = 0;
    ScrGetScreenSize(w, h);
}
