// The folder-tree server's batch and node layouts, byte for byte, and the checked
// readers that take them from another process.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <vector>

#include "zlvtreeproto.h"

namespace {

// Builds batches and node payloads byte by byte and checks that the readers take well-formed ones
// and stop at or refuse damaged ones. A batch here is an 8-byte head, whose first word is the item
// count, followed by items. Each item has a 16-byte head (message, form, payload size, reserved
// word), then its payload, padded to a multiple of eight. Batches go through ZlvTreeBatchBegin and
// then ZlvTreeBatchNext until that returns false; payloads go to the path or node reader. Most
// damaged cases change one thing in a good buffer, so a refusal has a single cause.
typedef std::vector<BYTE> Bytes;

// Low byte first whatever the host's order: 0x0706 is appended as 06 07 00 00.
void Put32(Bytes &b, DWORD v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((BYTE)(v >> (8 * i)));
}
// The + 1 takes the terminating NUL along, which the readers require.
void PutText(Bytes &b, const char *s)
{
    b.insert(b.end(), s, s + strlen(s) + 1);
}
// Overwrites four existing bytes and never grows the buffer, so at + 4 must not exceed its size.
// It fills in offsets that are known only after the texts were appended.
void SetAt(Bytes &b, size_t at, DWORD v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (BYTE)(v >> (8 * i));
}

// A share "\\srv\pics" under "Network\srv", as the server lays a node with a network
// record out: head, NETRESOURCE copy at 32, its strings from 64, then the four names.
// Written out word by word so that a change of any field's place shows.
Bytes GoldenSharePayload()
{
    Bytes p;
    Put32(p, 13);   // kind: folder (share)
    Put32(p, 3);    // flags: node flag + NETRESOURCE
    Put32(p, 0);    // tree path (patched below)
    Put32(p, 0);    // file-system path
    Put32(p, 0);    // tree name
    Put32(p, 0);    // file-system name
    Put32(p, 32);   // NETRESOURCE copy
    Put32(p, 2);    // scope RESOURCE_GLOBALNET
    Put32(p, 2);    // dwScope
    Put32(p, 1);    // dwType RESOURCETYPE_DISK
    Put32(p, 3);    // dwDisplayType SHARE
    Put32(p, 1);    // dwUsage CONNECTABLE
    Put32(p, 0);    // lpLocalName: none
    // Offsets count from the start of the payload: 32 bytes of head and 32 of NETRESOURCE copy put
    // the first string at 64.
    Put32(p, 64);   // lpRemoteName
    Put32(p, 0);    // lpComment: none
    // The remote name takes 10 characters and a NUL from 64 on, so the provider starts at 64 + 11
    // = 75.
    Put32(p, 75);   // lpProvider
    // The fixed offsets 64 and 75 hold only if exactly 16 words come before the strings.
    EXPECT_EQ(p.size(), 64u);
    PutText(p, "\\\\srv\\pics");  // 64..74
    PutText(p, "WineNet");        // 75..82
    // The provider's 8 bytes end at 82, so this is 83. From here on offsets are measured instead
    // of written by hand.
    size_t treePath = p.size();
    PutText(p, "Desktop\\Network\\srv\\pics");
    size_t fsPath = p.size();
    PutText(p, "\\\\srv\\pics");
    size_t treeName = p.size();
    PutText(p, "pics");
    size_t fsName = p.size();
    PutText(p, "pics");
    SetAt(p, 8, (DWORD)treePath);
    SetAt(p, 12, (DWORD)fsPath);
    SetAt(p, 16, (DWORD)treeName);
    SetAt(p, 20, (DWORD)fsName);
    return p;
}

// Appends an item (head, payload, padding to its span) to a batch.
void PutItem(Bytes &b, DWORD message, DWORD form, const Bytes &payload)
{
    size_t start = b.size();
    Put32(b, message);
    Put32(b, form);
    // The size without the padding; a reader has to round it up to find the next item.
    Put32(b, (DWORD)payload.size());
    Put32(b, 0xEEEEEEEE);  // reserved: any value
    b.insert(b.end(), payload.begin(), payload.end());
    // Padding is counted from the item's own start. A 10-byte payload makes 26 bytes with its
    // head, so six filler bytes bring it to 32.
    while ((b.size() - start) % 8)
        b.push_back(0xCC);
}

// Two texts back to back, each with its NUL. "Desktop\a" and "x" give 10 + 2 = 12 bytes, which
// makes an item of 32.
Bytes PathPayload(const char *tree, const char *fs)
{
    Bytes p;
    PutText(p, tree);
    PutText(p, fs);
    return p;
}

TEST(ZlvTreeProto, ItemSpanRoundsHeadAndPayloadUpToEight)
{
    // The 16-byte head is added before rounding: 8 gives exactly 24, while 9 gives 25 and so 32.
    // The last case needs a 64-bit sum; in 32 bits it would come out as a small span that seems to
    // fit.
    struct {
        DWORD payload;
        unsigned long long span;
    } cases[] = {{1, 24}, {8, 24}, {9, 32}, {10, 32}, {16, 32}, {17, 40},
                 {0xFFFFFFFFu, 0x100000010ull}};  // no wrap in 32 bits
    for (auto &c : cases)
        EXPECT_EQ(ZlvTreeItemSpan(c.payload), c.span) << c.payload;
}

TEST(ZlvTreeProto, GoldenBatchOfOneTenByteItemIsFortyBytes)
{
    const char removeC[] = "Desktop\\A";  // 10 bytes with its NUL
    Bytes b;
    Put32(b, 1);
    Put32(b, 0);
    Bytes payload(removeC, removeC + sizeof(removeC));
    PutItem(b, ZlvTreeMsgNodeRemove, ZLVTREE_FORM_PATH, payload);
    ASSERT_EQ(b.size(), 40u);
    // Covers the batch head and the item head, 8 + 16 bytes. The message and size words show the
    // byte order.
    const BYTE golden[24] = {1, 0, 0, 0, 0, 0, 0, 0, 0x06, 0x07, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0,
                             0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(memcmp(b.data(), golden, sizeof(golden)), 0);

    ZlvTreeBatchCursor c;
    ZlvTreeItemView item;
    ASSERT_TRUE(ZlvTreeBatchBegin(&c, b.data(), (DWORD)b.size()));
    ASSERT_TRUE(ZlvTreeBatchNext(&c, &item));
    EXPECT_EQ(item.message, (DWORD)ZlvTreeMsgNodeRemove);
    EXPECT_EQ(item.form, (DWORD)ZLVTREE_FORM_PATH);
    EXPECT_EQ(item.payloadSize, 10u);
    // The view points into the batch rather than to a copy, so the buffer must outlive the item.
    EXPECT_EQ(item.payload, b.data() + 24);
    const char *path;
    ASSERT_TRUE(ZlvTreeReadPath(item.payload, item.payloadSize, &path));
    EXPECT_STREQ(path, "Desktop\\A");
    // The count of 1 is used up, so the walk ends here.
    EXPECT_FALSE(ZlvTreeBatchNext(&c, &item));
}

TEST(ZlvTreeProto, GoldenNodePayloadReadsBack)
{
    Bytes p = GoldenSharePayload();
    ZlvTreeNodeView v;
    ASSERT_TRUE(ZlvTreeReadNodeInfo(p.data(), (DWORD)p.size(), &v));
    EXPECT_EQ(v.kind, 13u);
    EXPECT_EQ(v.flags, 3u);
    EXPECT_EQ(v.scope, 2u);
    EXPECT_STREQ(v.treePath, "Desktop\\Network\\srv\\pics");
    EXPECT_STREQ(v.fsPath, "\\\\srv\\pics");
    EXPECT_STREQ(v.treeName, "pics");
    EXPECT_STREQ(v.fsName, "pics");
    ASSERT_TRUE(v.hasNetRes);
    EXPECT_EQ(v.netRes.displayType, 3u);
    // An offset of 0 means that the text is absent and reads back as null, not as an empty text.
    EXPECT_EQ(v.localName, nullptr);
    EXPECT_STREQ(v.remoteName, "\\\\srv\\pics");
    EXPECT_EQ(v.comment, nullptr);
    EXPECT_STREQ(v.provider, "WineNet");
}

// The count is an upper limit, not a promise. The walk ends quietly when the bytes run out, and
// the items before that point still count.
TEST(ZlvTreeProto, CountThreeWithRoomForTwoAppliesTwo)
{
    Bytes b;
    Put32(b, 3);
    Put32(b, 0);
    PutItem(b, ZlvTreeMsgNodeRemove, 0, PathPayload("Desktop\\a", "x"));
    PutItem(b, ZlvTreeMsgNodeRemove, 0, PathPayload("Desktop\\b", "y"));
    ZlvTreeBatchCursor c;
    ZlvTreeItemView item;
    ASSERT_TRUE(ZlvTreeBatchBegin(&c, b.data(), (DWORD)b.size()));
    int n = 0;
    while (ZlvTreeBatchNext(&c, &item))
        n++;
    EXPECT_EQ(n, 2);
}

TEST(ZlvTreeProto, WalkStopsAtItemsThatDoNotFit)
{
    Bytes good;
    Put32(good, 2);
    Put32(good, 0);
    PutItem(good, ZlvTreeMsgNodeRemove, 0, PathPayload("Desktop\\a", "x"));
    // Offset of the second item, 8 + 32 = 40; its payload size word is therefore at second + 8.
    size_t second = good.size();
    PutItem(good, ZlvTreeMsgNodeRemove, 0, PathPayload("Desktop\\b", "y"));

    // Cutting one byte only takes padding, yet the item is refused, because its whole span must
    // fit. Cutting 72 - 40 - 8 = 24 bytes leaves half of the second head. The size 0xFFFFFFF0 plus
    // the 16-byte head is 0 in 32 bits, so a narrow sum would let it pass.
    struct Case {
        const char *what;
        DWORD payloadSize;  // written into the second item's head
        size_t cut;         // bytes taken off the end
        int items;
    } cases[] = {
        {"whole batch", 0, 0, 2},
        {"second item one byte short", 0, 1, 1},
        {"second head cut", 0, good.size() - second - 8, 1},
        {"payload size 0", 1, 0, 1},  // 1 marks "write 0"
        {"payload size wraps 32 bits", 0xFFFFFFF0u, 0, 1},
        {"payload size past the end", 200, 0, 1},
    };
    for (const Case &k : cases) {
        Bytes b = good;
        if (k.payloadSize == 1)
            SetAt(b, second + 8, 0);
        else if (k.payloadSize)
            SetAt(b, second + 8, k.payloadSize);
        b.resize(b.size() - k.cut);
        ZlvTreeBatchCursor c;
        ZlvTreeItemView item;
        // Begin succeeds in each of these cases, since the batch head is whole; damage inside an
        // item shows only when Next reaches it.
        ASSERT_TRUE(ZlvTreeBatchBegin(&c, b.data(), (DWORD)b.size())) << k.what;
        int n = 0;
        while (ZlvTreeBatchNext(&c, &item)) {
            EXPECT_LE(item.payload + item.payloadSize, b.data() + b.size()) << k.what;
            n++;
        }
        EXPECT_EQ(n, k.items) << k.what;
    }
    ZlvTreeBatchCursor c;
    // One byte less than the batch head.
    EXPECT_FALSE(ZlvTreeBatchBegin(&c, good.data(), 7));
    EXPECT_FALSE(ZlvTreeBatchBegin(&c, nullptr, 40));
}

TEST(ZlvTreeProto, NodePayloadWithAnyOffsetOrTextOutsideIsRefused)
{
    const Bytes golden = GoldenSharePayload();
    const DWORD size = (DWORD)golden.size();
    // A text offset equal to the size leaves no room even for a NUL. A NETRESOURCE copy at size -
    // 16 has only half of its 32 bytes, and one at 0xFFFFFFF0 would end at 16 if the sum wrapped.
    // Kind 14 is one above the 13 that the golden payload uses.
    struct Case {
        const char *what;
        size_t at;  // field to overwrite
        DWORD value;
    } cases[] = {
        {"tree path at the end", 8, size},
        {"file-system path far out", 12, 0x7FFFFFF0u},
        {"tree name past the end", 16, size + 100},
        {"file-system name wraps", 20, 0xFFFFFFFFu},
        {"NETRESOURCE copy runs out", 24, size - 16},
        {"NETRESOURCE offset wraps", 24, 0xFFFFFFF0u},
        {"remote name outside", 32 + 20, size},
        {"provider outside", 32 + 28, 0x80000000u},
        {"kind out of range", 0, 14},
    };
    for (const Case &k : cases) {
        Bytes p = golden;
        SetAt(p, k.at, k.value);
        ZlvTreeNodeView v;
        EXPECT_FALSE(ZlvTreeReadNodeInfo(p.data(), size, &v)) << k.what;
    }
    // The last text without its NUL inside the payload.
    ZlvTreeNodeView v;
    // The file-system name is the last text, so dropping one byte removes just its NUL.
    EXPECT_FALSE(ZlvTreeReadNodeInfo(golden.data(), size - 1, &v));
    EXPECT_FALSE(ZlvTreeReadNodeInfo(golden.data(), 31, &v));
    // Absent texts and no NETRESOURCE are fine.
    Bytes bare(golden.begin(), golden.begin() + 32);
    // Clears the flag for the NETRESOURCE copy; the loop then clears the four text offsets and the
    // copy's offset. The kind stays 13, so the bare head remains valid.
    SetAt(bare, 4, 0);
    for (size_t at = 8; at < 28; at += 4)
        SetAt(bare, at, 0);
    ASSERT_TRUE(ZlvTreeReadNodeInfo(bare.data(), 32, &v));
    EXPECT_EQ(v.treePath, nullptr);
    EXPECT_FALSE(v.hasNetRes);
}

TEST(ZlvTreeProto, PathPayloadNeedsItsNul)
{
    const char *path;
    const BYTE noNul[3] = {'a', 'b', 'c'};
    EXPECT_FALSE(ZlvTreeReadPath(noNul, 3, &path));
    EXPECT_FALSE(ZlvTreeReadPath(noNul, 0, &path));
    // Bytes after the first NUL are allowed, as in PathPayload, where a second text follows.
    const BYTE ok[4] = {'a', 'b', 0, 'z'};
    ASSERT_TRUE(ZlvTreeReadPath(ok, 4, &path));
    EXPECT_STREQ(path, "ab");
}

}  // namespace
