#include <gtest/gtest.h>
#include <string.h>

#include "pixhub.h"

namespace {

DWORD HeaderWord(void *p, int offset) { return *(DWORD *)((BYTE *)p + offset); }

TEST(Memory, HeapAndVirtualThreshold)
{
    struct Case {
        int size;
        DWORD tag;
    } cases[] = {
        {1, RAS_TAG_HEAP},
        {1048551, RAS_TAG_HEAP},
        {1048552, RAS_TAG_VIRT},
        {5 * 1048576, RAS_TAG_VIRT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        BYTE *p = (BYTE *)RasMalloc(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(HeaderWord(p, -12), c.tag);
        EXPECT_EQ(RasVMsize(p), c.size);
        EXPECT_EQ(RasMsize(p), 0);
        p[0] = 1;
        p[c.size - 1] = 2;  // the whole asked size is usable
        EXPECT_NE(RasFree(p), 0);
    }
}

// Large heap blocks freed and asked for again (a few are kept for reuse): each comes with
// its own size in the header, live blocks never share bytes, and a block handed out
// again is zero-filled as the fresh pages it stands for would be.
TEST(Memory, LargeHeapBlocksReusedSafely)
{
    const int sizes[] = {230440, 230440, 200000, 120000, 240000, 700000, 98000};
    BYTE *live[7] = {};
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < 7; i++) {
            SCOPED_TRACE(sizes[i]);
            BYTE *p = (BYTE *)RasMalloc(sizes[i]);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(HeaderWord(p, -12), RAS_TAG_HEAP);
            EXPECT_EQ(RasVMsize(p), sizes[i]);
            memset(p, 0x10 + i, sizes[i]);
            live[i] = p;
        }
        for (int i = 0; i < 7; i++) {
            int other = 0;
            for (int k = 0; k < sizes[i]; k++)
                other |= live[i][k] ^ (0x10 + i);
            EXPECT_EQ(other, 0) << sizes[i];
        }
        // freed in an order other than asked, so that kept blocks meet other sizes
        for (int i : {1, 3, 0, 6, 2, 5, 4}) {
            EXPECT_NE(RasFree(live[i]), 0);
            live[i] = nullptr;
        }
    }
    BYTE *p = (BYTE *)RasMalloc(230440);
    ASSERT_NE(p, nullptr);
    memset(p, 0xA5, 230440);
    EXPECT_NE(RasFree(p), 0);
    BYTE *q = (BYTE *)RasMalloc(230440);
    ASSERT_NE(q, nullptr);
    if (q == p) {
        int dirty = 0;
        for (int k = 0; k < 230440; k++)
            dirty |= q[k];
        EXPECT_EQ(dirty, 0);
    }
    EXPECT_NE(RasFree(q), 0);
}

TEST(Memory, NonPositiveSizesLeaveErrorCodeAlone)
{
    RasSetErrorAndWarningCode(-62);
    EXPECT_EQ(RasMalloc(0), nullptr);
    EXPECT_EQ(RasMalloc(-5), nullptr);
    EXPECT_EQ(RasGMalloc(0), nullptr);
    EXPECT_EQ(RasGetErrorAndWarningCode(), -62);
}

TEST(Memory, FreeAllKindsAndNull)
{
    EXPECT_EQ(RasFree(nullptr), 0);
    void *g = RasGMalloc(100);
    ASSERT_NE(g, nullptr);
    EXPECT_GE(RasMsize(g), 100);
    EXPECT_NE(RasFree(g), 0);
    void *h = RasMalloc(100);
    EXPECT_NE(RasFree(h), 0);
    void *v = RasMalloc(2000000);
    EXPECT_NE(RasFree(v), 0);
    EXPECT_EQ(RasMsize(nullptr), 0);
    EXPECT_EQ(RasVMsize(nullptr), 0);
}

TEST(Memory, HugeRequestFailsWithOutOfMemory)
{
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(RasMalloc(0x7FFFFFF0), nullptr);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrNoMemory);
}

TEST(Memory, ErrorCodeIsSticky)
{
    RasSetErrorAndWarningCode(0);
    HANDLE h = OpenRasFile("Z:/nonexistent/folder/file.bin", 0);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrOpenFailed);
    void *p = RasMalloc(10);  // a later success does not clear it
    RasFree(p);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrOpenFailed);
    EXPECT_EQ(RasSetErrorAndWarningCode(-33), -33);
    EXPECT_EQ(RasGetErrorAndWarningCode(), -33);
}

TEST(Memory, CopyFillAndMoveAcrossPieces)
{
    const int n = 3 * 65536 + 7;  // whole pieces, words and a byte tail
    BYTE *a = (BYTE *)RasMalloc(n);
    BYTE *b = (BYTE *)RasMalloc(n);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(RasMemset(a, 0x1AB, n), 0xABABABABu);
    for (int i = 0; i < n; i++)
        ASSERT_EQ(a[i], 0xAB) << i;
    for (int i = 0; i < n; i++)
        a[i] = (BYTE)(i * 7);
    RasMemcpy(b, a, n);
    EXPECT_EQ(memcmp(a, b, n), 0);
    RasMemmove(a + 1, a, n - 1);  // overlapping, forward
    EXPECT_EQ(memcmp(a + 1, b, n - 1), 0);
    RasMemcpy(nullptr, a, 10);  // null pointers: nothing happens
    RasMemcpy(a, nullptr, 10);
    RasMemset(nullptr, 0, 10);
    RasFree(a);
    RasFree(b);
}

TEST(Memory, IdleExportsDoNothing)
{
    EXPECT_EQ(GetCntFreeNum(), 0);
    EXPECT_EQ(RasGetMallocToatalSize(), 0);
    RasRemoveNoFreeNum();
}

}  // namespace
