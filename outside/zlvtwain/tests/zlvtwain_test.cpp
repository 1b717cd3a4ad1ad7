// zlvTwain through the platform's source manager with the tests' data source: the choice
// of source, a native transfer delivered as message 0x800, a damaged transfer dropped,
// a source closed without a picture, and two pictures of one acquisition.
#include <gtest/gtest.h>
#include "zlvtwain.h"
#include "scan_helpers.h"
#include "testutil.h"
#include <string.h>
#include <string>
#include <vector>

namespace {

// Receiver appends here and SetUp empties it, so each test counts only its own pictures.
std::vector<std::vector<unsigned char>> g_got;  // the blocks the window received

// The block belongs to the window once the message arrives, so it is copied and then freed here.
// The library sends the message instead of posting it, so g_got is complete when ZlvTwainExec
// returns.
LRESULT CALLBACK Receiver(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == ZLVTWAIN_MSG_DIB) {
        HGLOBAL g = (HGLOBAL)wp;
        SIZE_T n = GlobalSize(g);
        const unsigned char *p = (const unsigned char *)GlobalLock(g);
        g_got.emplace_back(p, p + n);
        GlobalUnlock(g);
        GlobalFree(g);
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

TwIdentity AppIdentity()
{
    TwIdentity id;
    memset(&id, 0, sizeof id);
    id.version.majorNum = 1;
    id.version.minorNum = 703;
    id.version.language = 13;
    id.version.country = 1;
    lstrcpyA(id.version.info, "TWAIN32 ZlvTwain 1.0.0  1999/7/1");
    id.protocolMajor = 1;
    id.protocolMinor = 0;
    // Control (1) and image (2) groups together.
    id.supportedGroups = 3;
    lstrcpyA(id.manufacturer, "Zelvar Creation");
    lstrcpyA(id.productFamily, "TWAIN Interface");
    lstrcpyA(id.productName, "ZlvTwain");
    return id;
}

class ZlvTwainTest : public ::testing::Test {
protected:
    HWND window = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(InstallTestSource());
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Receiver;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ZlvTwainTestWindow";
        // The class stays registered after the first test, so later calls fail harmlessly and the
        // window is created from the existing class.
        RegisterClassA(&wc);
        window = CreateWindowExA(0, wc.lpszClassName, "scan test", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_TRUE(window != nullptr);
        TwIdentity id = AppIdentity();
        ASSERT_TRUE(ZlvTwainInit(&id, window));
        // The source is a DLL in this process and reads these variables when it is called, so
        // tests steer it through the environment.
        SetEnvironmentVariableA("ZLVTEST_SCAN_BMP", ScanFixtureBmp().c_str());
        SetEnvironmentVariableA("ZLVTEST_SCAN_MODE", "");
        g_got.clear();
    }
    void TearDown() override
    {
        DestroyWindow(window);
        SetEnvironmentVariableA("ZLVTEST_SCAN_MODE", nullptr);
    }
    void ChooseTestSource()
    {
        SourceChooser chooser;
        // Must run before ZlvTwainSelect, which does not return until the choice window is
        // answered.
        chooser.Start("Zlv Test Scanner");
        int chosen = ZlvTwainSelect(window);
        chooser.Finish();
        ASSERT_TRUE(chooser.answered);
        std::string seen;
        for (auto &i : chooser.items)
            seen += "[" + i + "]";
        ASSERT_EQ(chosen, 1) << "the choice window listed " << seen;
        EXPECT_STREQ(ZlvTwainSourceName(), "Zlv Test Scanner");
    }
};

TEST_F(ZlvTwainTest, IdentityRecordHasTheProtocolLayout)
{
    // With 2-byte packing: 4 for the id, 42 for the version, 8 for protocol and groups, three
    // names of 34, together 156.
    EXPECT_EQ(sizeof(TwIdentity), 156u);
    // A null identity is refused before anything is stored, so the one given in SetUp stays in
    // force.
    EXPECT_FALSE(ZlvTwainInit(nullptr, window));
}

TEST_F(ZlvTwainTest, ScanDeliversTheSourcesPictureWithItsResolution)
{
    ChooseTestSource();
    EXPECT_EQ(ZlvTwainExec(window, 0, "C:\\"), 1);
    ASSERT_EQ(g_got.size(), 1u);
    std::vector<unsigned char> file = TestReadFile(ScanFixtureBmp());
    // 14 bytes of file header plus a 40-byte BITMAPINFOHEADER make 54; the file must hold more
    // than headers.
    ASSERT_GT(file.size(), 54u);
    // the block is the file without its 14-byte file header: header, rows, resolution
    std::vector<unsigned char> dib(file.begin() + 14, file.end());
    EXPECT_EQ(g_got[0], dib);
    const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)g_got[0].data();
    EXPECT_EQ(h->biWidth, 97);
    EXPECT_EQ(h->biHeight, 61);
    // 11811 pixels per metre is 300 dpi (11811 * 0.0254 = 299.9994). As the header already has a
    // resolution, the library leaves it alone and the byte comparison above holds.
    EXPECT_EQ(h->biXPelsPerMeter, 11811);
}

TEST_F(ZlvTwainTest, TwoPicturesOfOneAcquisitionArriveInTurn)
{
    ChooseTestSource();
    SetEnvironmentVariableA("ZLVTEST_SCAN_MODE", "two");
    // The source starts with two pending; ending the first transfer leaves 1, so the library
    // loops, and ending the second leaves 0. The result is the number of pictures sent.
    EXPECT_EQ(ZlvTwainExec(window, 0, nullptr), 2);
    EXPECT_EQ(g_got.size(), 2u);
}

TEST_F(ZlvTwainTest, APictureShorterThanItsHeaderClaimsIsDropped)
{
    ChooseTestSource();
    SetEnvironmentVariableA("ZLVTEST_SCAN_MODE", "short");
    // The source hands over size / 2 bytes yet reports the transfer as done. The library finds
    // that header, colour table and rows exceed the block, frees it and counts nothing.
    EXPECT_EQ(ZlvTwainExec(window, 0, nullptr), 0);
    EXPECT_TRUE(g_got.empty());
}

TEST_F(ZlvTwainTest, ASourceClosedWithoutPictureSendsNothing)
{
    ChooseTestSource();
    SetEnvironmentVariableA("ZLVTEST_SCAN_MODE", "cancel");
    // The source asks to be closed instead of reporting a picture, which ends the message loop.
    // The result is 0, not -1, because the session itself did open.
    EXPECT_EQ(ZlvTwainExec(window, 0, nullptr), 0);
    EXPECT_TRUE(g_got.empty());
    // and the next acquisition works again
    SetEnvironmentVariableA("ZLVTEST_SCAN_MODE", "");
    // The mode is read again at each enable, and opening the source clears its flags, so nothing
    // of the closed session carries over.
    EXPECT_EQ(ZlvTwainExec(window, 0, nullptr), 1);
    EXPECT_EQ(g_got.size(), 1u);
}

TEST_F(ZlvTwainTest, CancelInTheChoiceKeepsTheSourceChosenBefore)
{
    ChooseTestSource();
    SourceChooser chooser;
    chooser.Start("Zlv Test Scanner", true);
    // The chooser still selects the entry before pressing Cancel. The library replaces its stored
    // source only when the manager reports success, so the earlier name survives.
    EXPECT_EQ(ZlvTwainSelect(window), 0);
    chooser.Finish();
    EXPECT_TRUE(chooser.answered);
    EXPECT_STREQ(ZlvTwainSourceName(), "Zlv Test Scanner");
}

TEST_F(ZlvTwainTest, ANonWindowGetsNothing)
{
    // Exec reports -1 when no session could be opened, while Select reports 0, the same as a
    // cancelled choice. Both refuse the null window before the manager is loaded, so no chooser
    // thread is needed.
    EXPECT_EQ(ZlvTwainExec(nullptr, 0, nullptr), -1);
    EXPECT_EQ(ZlvTwainSelect(nullptr), 0);
}

} // namespace
