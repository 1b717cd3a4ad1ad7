// The byte layouts of requests and replies between the grid and Trovik.exe, the checks
// on received data, and the thumbnail size.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "trovik_proto.h"

namespace {

TEST(TrovikRequest, ThreeFilesBackToBack)
{
    TrovikRequestList list = {};
    ASSERT_TRUE(TrovikRequestAppend(&list, 0, "C:\\a.bmp"));
    ASSERT_TRUE(TrovikRequestAppend(&list, TROVIK_REQ_SMOOTH, "C:\\bb.gif"));
    ASSERT_TRUE(TrovikRequestAppend(&list, 8, "C:\\c"));
    const BYTE golden[] = {0, 0, 0, 0, 'C', ':', '\\', 'a', '.', 'b', 'm', 'p', 0,
                           4, 0, 0, 0, 'C', ':', '\\', 'b', 'b', '.', 'g', 'i', 'f', 0,
                           8, 0, 0, 0, 'C', ':', '\\', 'c', 0};
    ASSERT_EQ(list.size, (int)sizeof golden);
    EXPECT_EQ(memcmp(list.data, golden, sizeof golden), 0);
    EXPECT_EQ(list.capacity, 256);
    TrovikRequestFree(&list);
}

TEST(TrovikRequest, GrowsByDoublingAndRefusesPathsNoReplyCouldCarry)
{
    TrovikRequestList list = {};
    std::string p(500, 'p');
    for (int i = 0; i < 5; i++)
        ASSERT_TRUE(TrovikRequestAppend(&list, 0, p.c_str()));
    EXPECT_EQ(list.size, 5 * 505);
    EXPECT_EQ(list.capacity, 4096);
    EXPECT_FALSE(TrovikRequestAppend(&list, 0, std::string(512, 'q').c_str()));
    EXPECT_TRUE(TrovikRequestAppend(&list, 0, std::string(511, 'q').c_str()));
    TrovikRequestFree(&list);
}

TEST(TrovikRequest, WalkStaysWithinTheData)
{
    std::vector<BYTE> d;
    auto add = [&](DWORD f, const std::string &s, bool nul) {
        d.insert(d.end(), (BYTE *)&f, (BYTE *)&f + 4);
        d.insert(d.end(), s.begin(), s.end());
        if (nul)
            d.push_back(0);
    };
    add(4, "one", true);
    add(0, std::string(512, 'L'), true); // skipped: no reply could carry it
    add(8, "two", true);
    add(0, "cut", false);                // no NUL before the end
    DWORD off = 0, flags = 0;
    const char *path = nullptr;
    std::vector<std::string> seen;
    std::vector<DWORD> seenFlags;
    while (TrovikRequestNext(d.data(), (DWORD)d.size(), &off, &flags, &path)) {
        seen.push_back(path);
        seenFlags.push_back(flags);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "one");
    EXPECT_EQ(seen[1], "two");
    EXPECT_EQ(seenFlags[0], 4u);
    EXPECT_EQ(seenFlags[1], 8u);
    // a flags word alone, three bytes, nothing
    for (DWORD size : {0u, 3u, 4u}) {
        off = 0;
        EXPECT_FALSE(TrovikRequestNext(d.data(), size, &off, &flags, &path)) << size;
    }
}

// A reply with a picture of w x h at bits, its BMIF header as given by edit.
std::vector<BYTE> Reply(int w, int h, int bits, int cut = 0, void (*edit)(BITMAPINFOHEADER *) = nullptr)
{
    BMIF *b = RasCreateClearBMIFStruct(1, bits, w, h);
    int bytes = RasGetBMIFSize(b);
    std::vector<BYTE> r(528 + bytes - cut, 0);
    strcpy((char *)r.data(), "C:\\pics\\a.bmp");
    memcpy(r.data() + 528, b, bytes - cut);
    if (edit)
        edit((BITMAPINFOHEADER *)(r.data() + 528));
    RasFree(b);
    return r;
}

TEST(TrovikReplyCheck, TakesOnlyWholeReplies)
{
    const TrovikReply *head;
    const BMIF *pic;
    std::vector<BYTE> empty(512, 0);
    strcpy((char *)empty.data(), "C:\\x.bmp");
    EXPECT_EQ(TrovikReplyCheck(empty.data(), 512, &head, &pic), TrovikReplyEmpty);
    EXPECT_EQ(pic, nullptr);
    // a path that does not end within its 512 bytes
    std::vector<BYTE> unended(512, 'a');
    EXPECT_EQ(TrovikReplyCheck(unended.data(), 512, &head, &pic), TrovikReplyBad);
    // shorter than the path, between path and picture, a header alone
    for (DWORD size : {0u, 100u, 511u, 513u, 527u, 528u, 567u})
        EXPECT_EQ(TrovikReplyCheck(empty.size() >= size ? empty.data() : Reply(4, 4, 24).data(), size, &head, &pic),
                  TrovikReplyBad)
            << size;
    std::vector<BYTE> good = Reply(7, 5, 24);
    EXPECT_EQ(TrovikReplyCheck(good.data(), (DWORD)good.size(), &head, &pic), TrovikReplyPicture);
    EXPECT_EQ((const BYTE *)pic, good.data() + 528);
    EXPECT_EQ(head->width, 0);
    std::vector<BYTE> pal = Reply(9, 3, 8);
    EXPECT_EQ(TrovikReplyCheck(pal.data(), (DWORD)pal.size(), &head, &pic), TrovikReplyPicture);
    // rows or colour table past the end of the data
    std::vector<BYTE> cut = Reply(7, 5, 24, 1);
    EXPECT_EQ(TrovikReplyCheck(cut.data(), (DWORD)cut.size(), &head, &pic), TrovikReplyBad);
    struct Case {
        const char *what;
        void (*edit)(BITMAPINFOHEADER *);
    } cases[] = {
        {"taller than its rows", [](BITMAPINFOHEADER *h) { h->biHeight = 6; }},
        {"huge height", [](BITMAPINFOHEADER *h) { h->biHeight = 0x7FFFFFFF; }},
        {"huge negative height", [](BITMAPINFOHEADER *h) { h->biHeight = -0x7FFFFFFF; }},
        {"zero width", [](BITMAPINFOHEADER *h) { h->biWidth = 0; }},
        {"odd depth", [](BITMAPINFOHEADER *h) { h->biBitCount = 7; }},
        {"header size", [](BITMAPINFOHEADER *h) { h->biSize = 12; }},
        {"compressed", [](BITMAPINFOHEADER *h) { h->biCompression = BI_RLE8; }},
        {"colour table past the data", [](BITMAPINFOHEADER *h) { h->biClrUsed = 256; }},
        {"more colours than the depth has", [](BITMAPINFOHEADER *h) { h->biClrUsed = 0xFFFFFFFF; }},
    };
    for (const Case &c : cases) {
        std::vector<BYTE> r = Reply(7, 5, 24, 0, c.edit);
        EXPECT_EQ(TrovikReplyCheck(r.data(), (DWORD)r.size(), &head, &pic), TrovikReplyBad) << c.what;
    }
}

TEST(TrovikFitSize, StraightToTheBox)
{
    struct Case {
        int w, h, rx, ry, box;
        int scale, ow, oh;
    } cases[] = {
        {50, 20, 7200, 7200, 100, 0, 50, 20},
        {400, 200, 7200, 7200, 100, 1, 100, 50},
        {400, 200, 0, -5, 100, 1, 100, 50},          // unknown resolutions count as 72 dpi
        {100, 100, 7200, 7200, 100, 0, 100, 100},    // exactly the box: as it is
        {300, 100, 36, 72, 100, 1, 100, 17},         // shown 600 x 100
        {300, 100, 3599, 7201, 100, 1, 100, 17},
        {20, 40, 7200, 3600, 100, 1, 25, 100},       // non-square pixels: fitted even when small
        {10, 10, 99, 100000000, 100, 1, 100, 1},     // a wild ratio asks for no huge picture
        {10, 10, 100000000, 99, 104, 1, 1, 104},
        {5000, 1, 7200, 7200, 104, 1, 104, 1},       // at least one pixel
    };
    for (const Case &c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(TrovikFitSize(c.w, c.h, c.rx, c.ry, c.box, &w, &h), c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(w, c.ow) << c.w << "x" << c.h << " at " << c.rx << "," << c.ry;
        EXPECT_EQ(h, c.oh) << c.w << "x" << c.h << " at " << c.rx << "," << c.ry;
    }
}

}  // namespace
