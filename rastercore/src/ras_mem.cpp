// Process-wide memory blocks and the library-wide last-error code.
//
// Blocks come in three kinds so that large pictures do not fragment the heap and
// clipboard data can be handed to the system as it is:
//   heap block    - private growable heap, 12-byte header {HEAP tag, heap handle, size}
//   virtual block - committed pages,       12-byte header {VIRT tag, 0, size}
//   global block  - fixed locked global memory, no header
// RasFree tells them apart, so callers never need to know which kind they hold.
//
// Heap blocks from about 128 KB up are given by the system as memory of their own that
// goes back to it when freed, so a loop over pictures that frees such a block and asks
// for another of about the same size gets fresh pages every time. Under the emulated
// 32-bit Wine of the test machines the first touch of fresh pages costs several times
// the work done on them (a 230 KB picture read into a new block: 9 ms against 0.3 ms into
// a used one). A few freed blocks of that range are therefore kept and handed out again,
// zero-filled as fresh pages are.
#include <string.h>

#include "pixhub.h"

namespace {

int g_lastError = 0;      // the library-wide last-error code
HANDLE g_heap = nullptr;  // private heap, created on the first heap try

const DWORD RAS_TAG_KEPT = 0x4B455054u;  // "KEPT" read as a big-endian word: a kept block
const SIZE_T kKeepMin = 0x18000;  // smallest heap block worth keeping (96 KB, header included)
const int kKeepSlots = 4;         // blocks kept at most (under 4 MB: all are below the virtual threshold)
// Freed heap blocks of g_heap kept for reuse (each slot taken and filled atomically:
// blocks may be freed and asked for on several threads).
void *volatile g_kept[kKeepSlots];

struct BlockHeader {
    DWORD tag;     // RAS_TAG_HEAP or RAS_TAG_VIRT
    HANDLE heap;   // heap the block came from; 0 for a virtual block
    int32_t size;  // size the caller asked for
};
static_assert(sizeof(BlockHeader) == 3 * sizeof(void *), "block header: three words (12 bytes in 32 bits)");

// A kept block of g_heap that holds need bytes and is at most twice that, taken out
// of its slot; null when none fits.
void *TakeKept(SIZE_T need)
{
    if (need < kKeepMin)
        return nullptr;
    for (int i = 0; i < kKeepSlots; i++) {
        void *p = InterlockedExchangePointer((void **)&g_kept[i], nullptr);
        if (!p)
            continue;
        SIZE_T have = HeapSize(g_heap, 0, p);
        if (have != (SIZE_T)-1 && have >= need && have / 2 <= need)
            return p;
        // (not this one: back into its slot, or to the heap when the slot was filled meanwhile)
        if (InterlockedCompareExchangePointer((void **)&g_kept[i], p, nullptr) != nullptr)
            HeapFree(g_heap, 0, p);
    }
    return nullptr;
}

// 1 when the freed heap block h was kept for reuse instead of going back to the heap.
int KeepFreed(BlockHeader *h)
{
    if (h->heap != g_heap || !g_heap || (SIZE_T)h->size + sizeof(BlockHeader) < kKeepMin)
        return 0;
    SIZE_T have = HeapSize(g_heap, 0, h);
    if (have == (SIZE_T)-1 || have < kKeepMin || have >= RAS_VIRT_THRESHOLD)
        return 0;
    for (int i = 0; i < kKeepSlots; i++)
        if (InterlockedCompareExchangePointer((void **)&g_kept[i], h, nullptr) == nullptr)
            return 1;
    return 0;
}

void *TryHeap(int size)
{
    if (!g_heap) {
        g_heap = HeapCreate(0, 64 * 1024, 0);
        if (!g_heap)
            return nullptr;  // no heap at all: the try fails without a code
    }
    SIZE_T need = (SIZE_T)size + sizeof(BlockHeader);
    auto *h = static_cast<BlockHeader *>(TakeKept(need));
    if (h)
        memset(h, 0, need);
    else
        h = static_cast<BlockHeader *>(HeapAlloc(g_heap, 0, need));
    if (!h) {
        g_lastError = RasErrNoMemory;
        return nullptr;
    }
    h->tag = RAS_TAG_HEAP;
    h->heap = g_heap;
    h->size = size;
    return h + 1;
}

void *TryVirtual(int size)
{
    auto *h = static_cast<BlockHeader *>(VirtualAlloc(nullptr, (SIZE_T)size + sizeof(BlockHeader),
                                                      MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!h) {
        g_lastError = RasErrNoMemory;
        return nullptr;
    }
    h->tag = RAS_TAG_VIRT;
    h->heap = nullptr;
    h->size = size;
    return h + 1;
}

void *TryGlobal(int size)
{
    HGLOBAL g = GlobalAlloc(GMEM_FIXED, (SIZE_T)size);
    void *p = g ? GlobalLock(g) : nullptr;
    if (!p) {
        if (g)
            GlobalFree(g);
        g_lastError = RasErrNoMemory;
        return nullptr;
    }
    return p;
}

// A pointer the system knows as the address of a live global block.
HGLOBAL GlobalOf(void *p)
{
    HGLOBAL g = GlobalHandle(p);
    if (!g || GlobalFlags(g) == GMEM_INVALID_HANDLE)
        return nullptr;
    return g;
}

}  // namespace

extern "C" {

void *WINAPI RasMalloc(int size)
{
    if (size <= 0)
        return nullptr;
    typedef void *(*Try)(int);
    static const Try small[3] = {TryHeap, TryGlobal, TryVirtual};
    static const Try large[3] = {TryVirtual, TryHeap, TryGlobal};
    const Try *order = size < RAS_VIRT_THRESHOLD ? small : large;
    for (int i = 0; i < 3; i++) {
        if (i > 0)
            g_lastError = RasErrNone;  // a later try may still succeed
        if (void *p = order[i](size))
            return p;
    }
    // Every failed try set -2 (the heap try may not have, if the heap itself failed).
    g_lastError = RasErrNoMemory;
    return nullptr;
}

void *WINAPI RasGMalloc(int size)
{
    if (size <= 0)
        return nullptr;
    return TryGlobal(size);
}

int WINAPI RasFree(void *block)
{
    if (!block)
        return 0;
    if (HGLOBAL g = GlobalOf(block)) {
        GlobalUnlock(g);
        return GlobalFree(g) == nullptr;
    }
    BlockHeader *h = static_cast<BlockHeader *>(block) - 1;
    if (h->tag == RAS_TAG_HEAP) {
        if (KeepFreed(h)) {
            // (marked as kept: a second free of it is not taken for a live block, and a
            // heap walk can tell it from a block in use)
            h->tag = RAS_TAG_KEPT;
            h->size = 0;
            return 1;
        }
        return HeapFree(h->heap, 0, h) != 0;
    }
    if (h->size != 0)
        return VirtualFree(h, 0, MEM_RELEASE) != 0;
    return 0;
}

int WINAPI RasMsize(void *block)
{
    if (!block)
        return 0;
    HGLOBAL g = GlobalOf(block);
    return g ? (int)GlobalSize(g) : 0;
}

int WINAPI RasVMsize(void *block)
{
    if (!block)
        return 0;
    return (static_cast<BlockHeader *>(block) - 1)->size;
}

void *WINAPI RasMemcpy(void *dst, const void *src, int count)
{
    if (!dst || !src || count <= 0)
        return dst;
    auto *d = static_cast<BYTE *>(dst);
    auto *s = static_cast<const BYTE *>(src);
    const int piece = 0x10000;
    while (count > 0) {
        int n = count > piece ? piece : count;
        CopyMemory(d, s, n);
        d += n;
        s += n;
        count -= n;
    }
    return dst;
}

void *WINAPI RasMemmove(void *dst, const void *src, int count)
{
    if (!dst || !src || count <= 0)
        return dst;
    MoveMemory(dst, src, count);
    return dst;
}

DWORD WINAPI RasMemset(void *dst, int value, int count)
{
    BYTE b = (BYTE)value;
    DWORD word = b * 0x01010101u;
    if (!dst || count <= 0)
        return word;
    auto *d = static_cast<BYTE *>(dst);
    const int piece = 0x10000;
    while (count > 0) {
        int n = count > piece ? piece : count;
        FillMemory(d, n, b);
        d += n;
        count -= n;
    }
    return word;
}

int WINAPI RasSetErrorAndWarningCode(int code)
{
    g_lastError = code;
    return code;
}

int WINAPI RasGetErrorAndWarningCode(void)
{
    return g_lastError;
}

void WINAPI RasMemEpilogue(void)
{
    if (g_heap) {
        // (the kept blocks belong to the heap and go with it)
        for (int i = 0; i < kKeepSlots; i++)
            g_kept[i] = nullptr;
        HeapDestroy(g_heap);
        g_heap = nullptr;
    }
}

// Kept for callers that still ask; the allocator keeps no counts.
int WINAPI GetCntFreeNum(void) { return 0; }
void WINAPI RasRemoveNoFreeNum(void) {}
int WINAPI RasGetMallocToatalSize(void) { return 0; }

}  // extern "C"
