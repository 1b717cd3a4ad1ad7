/*
 * Checks that PixReader stops at the buffer's end and stays failed, and that the size helpers
 * return -1 instead of an overflowed or meaningless product.
 */
#include <gtest/gtest.h>

#include "pixreader.h"

namespace {

TEST(PixReader, ReadsInsideAndFailsStickyOutside)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7};
    PixReader r;
    PixReaderInit(&r, bytes, sizeof bytes);
    EXPECT_EQ(PixReadU16LE(&r), 0x0201);
    EXPECT_EQ(PixReadU32BE(&r), 0x03040506u);
    EXPECT_EQ(PixReaderLeft(&r), 1);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(PixReadU16LE(&r), 0);  // only one byte left
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(PixReadU8(&r), 0);  // sticky, even though a byte remains
    // The first two reads took 2 + 4 bytes; the failed ones must not advance.
    EXPECT_EQ(r.pos, 6);
}

TEST(PixReader, SeeksAndTakesAreBounded)
{
    const uint8_t bytes[16] = {};
    struct Case {
        int64_t seek;
        int32_t take;
        bool ok;
    } cases[] = {
        {0, 16, true}, {16, 0, true}, {17, 0, false}, {-1, 0, false},
        {8, 9, false}, {0, -1, false}, {(int64_t)1 << 40, 1, false},
    };
    for (const Case &c : cases) {
        PixReader r;
        PixReaderInit(&r, bytes, sizeof bytes);
        // The result can be ignored because a failed seek makes the following take return null.
        PixReaderSeek(&r, c.seek);
        bool took = PixReaderTake(&r, c.take) != nullptr;
        EXPECT_EQ(took && !r.failed, c.ok) << c.seek << " " << c.take;
    }
}

TEST(PixSize, CheckedProducts)
{
    // A row of 3 pixels takes 9 bytes, padded to 12; two rows make 24.
    EXPECT_EQ(PixImageBytes(3, 2, 24), 24);
    EXPECT_EQ(PixImageBytes(65536, 65536, 24), -1);
    EXPECT_EQ(PixImageBytes(0, 5, 8), -1);
    // 46341 squared is 2147488281, just above INT32_MAX; 46340 squared still fits.
    EXPECT_EQ(PixPlaneBytes(46341, 46341), -1);
    EXPECT_EQ(PixPlaneBytes(46340, 46340), 46340 * 46340);
    EXPECT_EQ(PixSizeMulAdd(0x10000, 0x8000, 0), -1);
    EXPECT_EQ(PixSizeMulAdd(-1, 5, 0), -1);
    EXPECT_EQ(PixRowBytes(0x7FFFFFFF, 32), -1);
}

}  // namespace
