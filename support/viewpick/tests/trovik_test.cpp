// Trovik.exe as a real process, talked to the way the thumbnail grid does: attach,
// requests as zlvVM records, replies checked against ImageMagick's thumbnails of the
// same pictures; cancel, detach and a second start.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "testutil.h"
#include "trovik_proto.h"
#include "vp_testutil.h"
#include "zlvvm.h"

namespace {

// One zlvVM record that reached the test client.
struct Got {
    UINT message;
    HWND sender;
    // A copy of the record's payload, so it stays usable after ClientProc has released the record
    // itself.
    std::vector<BYTE> data;
};
// Filled by ClientProc in order of arrival and emptied by each new Server. The list is shared by
// the whole process, so two Server objects alive at once would mix their replies.
std::vector<Got> g_got;

LRESULT CALLBACK ClientProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == ZLVVM_MSG_ARRIVED) {
        ZlvVMRecord *r = nullptr;
        // The translated record belongs to this window from here on: its bytes are copied by
        // dataSize, then it goes back through RasFree. A failed translation or a null record adds
        // nothing to g_got.
        if (ZlvVMTranslateMessage(w, msg, wParam, lParam, &r) && r) {
            Got g{r->message, r->sender, {}};
            g.data.assign((BYTE *)r->data, (BYTE *)r->data + r->dataSize);
            g_got.push_back(g);
            RasFree(r);
        }
        // The message counts as handled even when no record came out of it, so it never reaches
        // DefWindowProcA.
        return 1;
    }
    return DefWindowProcA(w, msg, wParam, lParam);
}

HWND MakeClient()
{
    // Each Server makes a new window, but a class name can be registered only once per process; a
    // second RegisterClassA would fail.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ClientProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TrovikTestClient";
        RegisterClassA(&wc);
        registered = true;
    }
    HWND w = CreateWindowA("TrovikTestClient", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    // Paired with ZlvVMEpilogue in the destructor of Server, which has to run while the window
    // still exists.
    ZlvVMPrologue(w);
    return w;
}

std::string Fixture(const std::string &name) { return std::string(VP_FIXTURES) + "\\server\\" + name; }

// A running server for one client, ended (detach, then kill if need be) at the end.
struct Server {
    HWND client = nullptr;
    HANDLE process = nullptr;
    // Null when no server window appeared in time, so tests assert on it before sending. A null
    // here also makes the destructor skip the detach.
    HWND window = nullptr;
    explicit Server(const std::string &folder = PIX_OUT_DIR)
    {
        // Replies left from an earlier test would otherwise satisfy WaitReplies at once.
        g_got.clear();
        client = MakeClient();
        process = StartTrovik(folder, client);
        window = WaitTrovikWindow(client, 30000);
        if (window)
            PostMessageA(window, TrovikMsgAttach, 0, (LPARAM)client);
    }
    ~Server()
    {
        if (window && IsWindow(window))
            PostMessageA(window, TrovikMsgDetach, 0, (LPARAM)client);
        if (process) {
            // The detach is only posted, so the process gets 10 s to end by itself. After that it
            // is killed, so that it cannot live on into the next test.
            if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0)
                TerminateProcess(process, 1);
            CloseHandle(process);
        }
        ZlvVMEpilogue(client);
        DestroyWindow(client);
    }
    // Packs all items into one record. The result of TrovikRequestAppend is ignored, so a path of
    // 512 characters or more is left out silently; a test that wants such a path on the wire has
    // to build the bytes itself. True means only that the record was posted, not that anything was
    // answered.
    bool Request(const std::vector<std::pair<DWORD, std::string>> &items)
    {
        TrovikRequestList list = {};
        for (auto &it : items)
            TrovikRequestAppend(&list, it.first, it.second.c_str());
        bool ok = ZlvVMPostMessage(client, window, TrovikMsgRequest, 0, 0, list.data, list.size) != 0;
        TrovikRequestFree(&list);
        return ok;
    }
    // n is the total since the Server was made, not the number of new replies: after one reply,
    // waiting for two more takes n = 3.
    bool WaitReplies(size_t n, DWORD ms) { return PumpUntil([&] { return g_got.size() >= n; }, ms); }
};

// The thumbnail of a reply as RGB rows (fails the test when there is none).
Rgb ThumbOf(const Got &g, const TrovikReply **head)
{
    // A bad reply is recorded as a failure but does not stop the test; the caller then goes on
    // with an empty picture. The picture pointer leads into g.data, so it is used only while g is
    // there.
    Rgb out;
    const BMIF *pic = nullptr;
    EXPECT_EQ(TrovikReplyCheck(g.data.data(), (DWORD)g.data.size(), head, &pic), TrovikReplyPicture);
    if (pic)
        EXPECT_TRUE(BmifToRgb(pic, &out));
    return out;
}

std::string PathOf(const Got &g) { return std::string((const char *)g.data.data()); }

TEST(TrovikServer, ThumbnailsAsImageMagickMakesThem)
{
    Server s;
    ASSERT_NE(s.window, nullptr) << "no server window";
    ASSERT_TRUE(s.Request({{0, Fixture("wide.bmp")},
                           {TROVIK_REQ_SMOOTH | TROVIK_REQ_ECHO, Fixture("wide.bmp")},
                           {0, Fixture("small.bmp")},
                           {0, Fixture("res.bmp")},
                           {0, Fixture("missing.bmp")},
                           {0, Fixture("wildres.bmp")}}));
    ASSERT_TRUE(s.WaitReplies(6, 60000)) << g_got.size() << " replies";
    for (auto &g : g_got) {
        EXPECT_EQ(g.message, (UINT)TrovikMsgReply);
        EXPECT_EQ(g.sender, s.window);
        // the path field: the path, then zeros to 512
        ASSERT_GE(g.data.size(), 512u);
        // With a path of 40 characters, bytes 40 to 511 must all be zero, so no stale memory
        // travels behind the path.
        size_t n = strlen((const char *)g.data.data());
        for (size_t i = n; i < 512; i++)
            ASSERT_EQ(g.data[i], 0) << PathOf(g) << " byte " << i;
    }
    // in queue order
    EXPECT_EQ(PathOf(g_got[0]), Fixture("wide.bmp"));
    EXPECT_EQ(PathOf(g_got[2]), Fixture("small.bmp"));
    EXPECT_EQ(PathOf(g_got[5]), Fixture("wildres.bmp"));

    const TrovikReply *h = nullptr;
    Rgb expect;
    Rgb plain = ThumbOf(g_got[0], &h);
    // Written before the comparison, so the picture is on disk to look at when the comparison
    // fails.
    WritePpm(TestWorkPath("wide_ours.ppm"), plain);
    ASSERT_NE(h, nullptr);
    // The head carries the size of the source picture, 400 x 200, while the thumbnail itself is
    // scaled down.
    EXPECT_EQ(h->width, 400);
    EXPECT_EQ(h->height, 200);
    EXPECT_NE(h->type, 0);
    EXPECT_EQ(h->flags, (DWORD)TROVIK_REP_LZWKNOWN);
    ASSERT_TRUE(ReadPpm(Fixture("wide_point.ppm"), &expect));
    EXPECT_EQ(MaxDiff(plain, expect), 0) << "nearest thumbnail differs from convert -filter point -resize";

    Rgb smooth = ThumbOf(g_got[1], &h);
    EXPECT_EQ(h->flags, (DWORD)(TROVIK_REP_LZWKNOWN | TROVIK_REP_SMOOTH | TROVIK_REP_ECHO));
    ASSERT_TRUE(ReadPpm(Fixture("wide_box.ppm"), &expect));
    double mean = 0;
    int worst = MaxDiff(smooth, expect, &mean);
    // A negative result would slip under the upper limit of 48 below, so it is ruled out first.
    EXPECT_GE(worst, 0) << "smooth thumbnail is " << smooth.w << " x " << smooth.h;
    EXPECT_LE(mean, 3.0) << "smooth thumbnail far from convert -filter box -resize";
    EXPECT_LE(worst, 48);

    Rgb small = ThumbOf(g_got[2], &h);
    ASSERT_TRUE(ReadPpm(Fixture("small.ppm"), &expect));
    EXPECT_EQ(MaxDiff(small, expect), 0) << "a picture within the size is answered as it is";

    Rgb res = ThumbOf(g_got[3], &h);
    WritePpm(TestWorkPath("res_ours.ppm"), res);
    EXPECT_EQ(h->width, 300);
    EXPECT_EQ(res.w, 100);
    // Width counts double at half the resolution: 600 x 100 scaled by 100/600 gives 100 x 16.67,
    // rounded to 17.
    EXPECT_EQ(res.h, 17) << "300 x 100 at 36 x 72 dpi is shown 600 x 100";
    ASSERT_TRUE(ReadPpm(Fixture("res_point.ppm"), &expect));
    EXPECT_EQ(MaxDiff(res, expect), 0);

    EXPECT_EQ(g_got[4].data.size(), 512u) << "a file that cannot be read gets the path alone";

    Rgb wild = ThumbOf(g_got[5], &h);
    EXPECT_EQ(h->width, 10);
    EXPECT_EQ(wild.w, 100) << "the resolution ratio fits the box without a huge picture first";
    EXPECT_EQ(wild.h, 1);
}

TEST(TrovikServer, CancelStopsTheLoadAndDropsWhatCameBeforeIt)
{
    Server s(SlowServerFolder());
    ASSERT_NE(s.window, nullptr);
    // a load of 60 s, then a request and a cancel while it runs
    ASSERT_TRUE(s.Request({{0, Fixture("slow600.slw")}}));
    // The condition is never true, so this pumps messages for the full 800 ms and lets the slow
    // load get under way.
    PumpUntil([] { return false; }, 800);
    ASSERT_TRUE(s.Request({{0, Fixture("wide.bmp")}}));
    DWORD cancelled = GetTickCount();
    PostMessageA(s.window, TrovikMsgCancel, 0, (LPARAM)s.client);
    // Keeps the cancel well ahead of the next request, which must survive it.
    PumpUntil([] { return false; }, 500);
    ASSERT_TRUE(s.Request({{0, Fixture("small.bmp")}}));
    ASSERT_TRUE(s.WaitReplies(1, 20000));
    // Far below the 60 s of the full load, so passing means the load was broken off.
    EXPECT_LT(GetTickCount() - cancelled, 15000u) << "the slow load went on after the cancel";
    // Leaves time for a stray reply to wide.bmp; without it the count below could pass too early.
    PumpUntil([] { return false; }, 1000);
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(PathOf(g_got[0]), Fixture("small.bmp")) << "only the request after the cancel is answered";
    // a loader that fails after its wait: the path alone
    ASSERT_TRUE(s.Request({{0, Fixture("slowfail.slw")}, {0, Fixture("slow30.slw")}}));
    ASSERT_TRUE(s.WaitReplies(3, 30000));
    EXPECT_EQ(PathOf(g_got[1]), Fixture("slowfail.slw"));
    const TrovikReply *h = nullptr;
    Rgb slow = ThumbOf(g_got[2], &h);
    EXPECT_EQ(slow.w, 64);
}

TEST(TrovikServer, BadRequestsAreWalkedWithinTheirSize)
{
    Server s;
    ASSERT_NE(s.window, nullptr);
    std::vector<BYTE> data;
    auto add = [&](DWORD flags, const std::string &path, bool nul) {
        data.insert(data.end(), (BYTE *)&flags, (BYTE *)&flags + 4);
        data.insert(data.end(), path.begin(), path.end());
        if (nul)
            data.push_back(0);
    };
    // Over the 511 characters a reply can carry, which is why the bytes are put together by hand
    // here.
    std::string longPath = Fixture(std::string(600, 'x') + ".bmp");
    add(0, longPath, true);             // would not fit a reply: skipped
    add(0, Fixture("small.bmp"), true); // answered
    add(0, Fixture("wide.bmp"), false); // cut off by the end of the data: not read past it
    ASSERT_TRUE(ZlvVMPostMessage(s.client, s.window, TrovikMsgRequest, 0, 0, data.data(), (int)data.size()));
    // a record of another kind is not a request
    std::vector<BYTE> other = data;
    // The same bytes again: if this were taken for a request, small.bmp would be answered twice
    // and the count of two would fail.
    ASSERT_TRUE(ZlvVMPostMessage(s.client, s.window, 0x777, 0, 0, other.data(), (int)other.size()));
    // a record with three stray bytes
    ASSERT_TRUE(ZlvVMPostMessage(s.client, s.window, TrovikMsgRequest, 0, 0, "abc", 3));
    // A good request last shows that the server still answers after the bad ones.
    ASSERT_TRUE(s.Request({{0, Fixture("res.bmp")}}));
    ASSERT_TRUE(s.WaitReplies(2, 30000));
    PumpUntil([] { return false; }, 1000);
    ASSERT_EQ(g_got.size(), 2u);
    EXPECT_EQ(PathOf(g_got[0]), Fixture("small.bmp"));
    EXPECT_EQ(PathOf(g_got[1]), Fixture("res.bmp"));
    EXPECT_TRUE(IsWindow(s.window));
}

TEST(TrovikServer, SecondStartAttachesAndTheLastDetachEndsTheServer)
{
    Server s;
    ASSERT_NE(s.window, nullptr);
    HANDLE second = StartTrovik(PIX_OUT_DIR, s.client);
    ASSERT_NE(second, nullptr);
    // Pumping instead of blocking keeps the client window answering messages while the second
    // process runs.
    bool ended = PumpUntil([&] { return WaitForSingleObject(second, 0) == WAIT_OBJECT_0; }, 20000);
    EXPECT_TRUE(ended) << "a second start for the same client ends at once";
    CloseHandle(second);
    EXPECT_EQ(WaitForSingleObject(s.process, 0), (DWORD)WAIT_TIMEOUT) << "the first server runs on";
    ASSERT_TRUE(s.Request({{0, Fixture("small.bmp")}}));
    ASSERT_TRUE(s.WaitReplies(1, 20000));
    // One detach has to be enough although the server was started twice for this client.
    PostMessageA(s.window, TrovikMsgDetach, 0, (LPARAM)s.client);
    EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(s.process, 0) == WAIT_OBJECT_0; }, 20000))
        << "the server did not end after its client detached";
    // Stops the destructor from detaching again; it still waits for the process and closes its
    // handle.
    s.window = nullptr;
}

}  // namespace
