// Process-wide memory blocks and the library-wide last-error code.
//
// Blocks come in three kinds so that large pictures do not fragment the heap and
// clipboard data can be handed to the system as it is:
//   heap block    - private growable heap, 12-byte header {HEAP tag, heap handle, size}
//   virtual block - committed pages,       12-byte header {VIRT tag, 0, size}
//   global block  - fixed locked global memory, no header
// RasFree tells them apart, so callers never need to know which kind they hold.
#include "pixhub.h"

namespace {

int g_lastError = 0;      // the library-wide last-error code
HANDLE g_heap = nullptr;  // private heap, created on the first heap try

struct BlockHeader {
    DWORD tag;     // RAS_TAG_HEAP or RAS_TAG_VIRT
    HANDLE heap;   // heap the block came from; 0 for a virtual block
    int32_t size;  // size the caller asked for
};
static_assert(sizeof(BlockHeader) == 12, "block header is 12 bytes");

void *TryHeap(int size)
{
    if (!g_heap) {
        g_heap = HeapCreate(0, 64 * 1024, 0);
        if (!g_heap)
            return nullptr;  // no heap at all: the try fails without a code
    }
    auto *h = static_cast<BlockHeader *>(HeapAlloc(g_heap, 0, (SIZE_T)size + sizeof(BlockHeader)));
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
    if (h->tag == RAS_TAG_HEAP)
        return HeapFree(h->heap, 0, h) != 0;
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
        HeapDestroy(g_heap);
        g_heap = nullptr;
    }
}

// Kept for callers that still ask; the allocator keeps no counts.
int WINAPI GetCntFreeNum(void) { return 0; }
void WINAPI RasRemoveNoFreeNum(void) {}
int WINAPI RasGetMallocToatalSize(void) { return 0; }

}  // extern "C"
