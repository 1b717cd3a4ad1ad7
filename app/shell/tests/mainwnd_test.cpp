// The main window: its children and layout, the checks on messages from other processes
// (hand-over records and scanned pictures), programs started from the program folder,
// the settings written and read back, and the start-up queue of names.
#include "shell_fixture.h"
#include "testutil.h"
#include <string.h>
#include <vector>

namespace {

class MainWindowTest : public ShellTest {};

TEST_F(MainWindowTest, ChildWindowsOfTheMainWindow)
{
    StartShell({0, 0, 0});
    HWND main = AppMainWindow();
    char cls[64];
    GetClassNameA(main, cls, sizeof cls);
    EXPECT_STREQ(cls, "SketcheryClass");
    int palettes = 0, attr = 0, area = 0;
    for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        GetClassNameA(c, cls, sizeof cls);
        palettes += !strcmp(cls, "SkcToolClass");
        attr += !strcmp(cls, "SkcAttrClass");
        area += !strcmp(cls, "SkcViewPanClass");
        EXPECT_TRUE(IsWindowVisible(c)) << cls;
    }
    EXPECT_EQ(palettes, 4);
    EXPECT_EQ(attr, 1);
    EXPECT_EQ(area, 1);
    // stacked layout: file palette, format bar, main palette, then the vertical palette
    RECT r[4];
    for (int p = 0; p < 4; p++) {
        GetWindowRect(CmdGetPaletteWnd(p), &r[p]);
        MapWindowPoints(nullptr, main, (POINT *)&r[p], 2);
    }
    RECT client, a, v;
    GetClientRect(main, &client);
    GetWindowRect(AppAttrBar(), &a);
    GetWindowRect(AppViewArea(), &v);
    MapWindowPoints(nullptr, main, (POINT *)&a, 2);
    MapWindowPoints(nullptr, main, (POINT *)&v, 2);
    EXPECT_EQ(r[0].top, 1);
    EXPECT_EQ(r[1].top, r[0].bottom);
    EXPECT_EQ(r[2].top, r[1].bottom);
    EXPECT_EQ(r[3].top, r[2].bottom);
    EXPECT_EQ(r[0].right - r[0].left, client.right - 2);
    EXPECT_EQ(a.bottom, client.bottom - 1);
    EXPECT_EQ(r[3].bottom, a.top);
    EXPECT_EQ(v.left, r[3].right + 1);
}

TEST_F(MainWindowTest, MinimizedMenuPutsThreePalettesInOneRowWhenWide)
{
    StartShell({0, 0, 0});
    AppIni.flags |= INIF_able1LowMenu;
    AppLayout l;
    AppComputeLayout(1270, 700, &l);
    EXPECT_EQ(l.pal[0].top, 1);
    EXPECT_EQ(l.pal[1].top, 1);
    EXPECT_EQ(l.pal[2].top, 1);
    int f, fh, m, mh;
    CmdGetPaletteExtent(0, 0, &f, &fh);
    CmdGetPaletteExtent(2, 0, &m, &mh);
    EXPECT_EQ(l.pal[2].left, 1 + f);
    EXPECT_EQ(l.pal[2].right, m + 66); // width, widened by 66
    // narrow: back to stacked rows
    AppComputeLayout(300, 700, &l);
    EXPECT_GT(l.pal[1].top, l.pal[0].top);
}

std::vector<char> Record(uint32_t msg, uint32_t wp, const char *data, uint32_t claimed, int real)
{
    std::vector<char> b(sizeof(ZlvVMRecord) + real);
    ZlvVMRecord *r = (ZlvVMRecord *)b.data();
    r->message = msg;
    r->wParam = (WPARAM)wp;
    r->dataSize = claimed;
    memcpy(b.data() + sizeof(ZlvVMRecord), data, real);
    return b;
}

TEST_F(MainWindowTest, HandOverRecordsAreOpenedOnlyWhenTheyHoldAPath)
{
    std::string longPath(600, 'a');
    struct Case { uint32_t msg, wp; std::string data; int claimedExtra; bool ok; } cases[] = {
        {WM_COMMAND, 40144, std::string("C:\\a.bmp", 9), 0, true},
        {WM_COMMAND, 40143, std::string("C:\\a.bmp", 9), 0, false},   // another command
        {WM_KEYDOWN, 40144, std::string("C:\\a.bmp", 9), 0, false},   // another message
        {WM_COMMAND, 40144, std::string("C:\\a.bmp"), 0, false},      // no NUL
        {WM_COMMAND, 40144, std::string("C:\\a.bmp", 9), 100, false}, // size beyond the file
        {WM_COMMAND, 40144, std::string("\0", 1), 0, false},          // empty path
        {WM_COMMAND, 40144, longPath + std::string("\0", 1), 0, false},
    };
    for (const Case &c : cases) {
        std::vector<char> b = Record(c.msg, c.wp, c.data.data(),
                                     (uint32_t)c.data.size() + c.claimedExtra, (int)c.data.size());
        EXPECT_EQ(AppCheckHandOverRecord((const ZlvVMRecord *)b.data(), (int)b.size()) != 0, c.ok)
            << c.wp << " " << c.data.size();
    }
    EXPECT_FALSE(AppCheckHandOverRecord(nullptr, 0));
}

TEST_F(MainWindowTest, HandOverThroughTheMessageFileQueuesBeforeStartUpFinished)
{
    StartShell({0, 0, 0});
    HWND sender = CreateWindowExA(0, "static", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ZlvVMPrologue(sender);
    const char path[] = "C:\\queued.bmp";
    EXPECT_TRUE(ZlvVMSendMessage(sender, AppMainWindow(), WM_COMMAND, 40144, 0, path, sizeof path));
    EXPECT_EQ(DocOpenQueueCount(), 1); // start-up has not opened its files yet
    // not a file to open: dropped, nothing queued
    EXPECT_TRUE(ZlvVMSendMessage(sender, AppMainWindow(), WM_COMMAND, 40145, 0, path, sizeof path));
    EXPECT_EQ(DocOpenQueueCount(), 1);
    ZlvVMEpilogue(sender);
    DestroyWindow(sender);
}

HGLOBAL Block(const void *data, size_t size)
{
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, size);
    memcpy(GlobalLock(g), data, size);
    GlobalUnlock(g);
    return g;
}

TEST_F(MainWindowTest, ScannedPicturesAreTakenOnlyDuringOwnScanAndWhenTheyFit)
{
    StartShell({0, 0, 0});
    BMIF *pic = RasCreateClearBMIFStruct(1, 24, 8, 8);
    int size = RasGetBMIFSize(pic);
    EXPECT_TRUE(AppCheckPackedDib(pic, size));
    EXPECT_FALSE(AppCheckPackedDib(pic, size - 1));          // rows cut short
    EXPECT_FALSE(AppCheckPackedDib(pic, 20));                // header cut short
    BMIF big = *pic;
    big.biWidth = 0x40000000;                                 // claims far more than it holds
    EXPECT_FALSE(AppCheckPackedDib(&big, sizeof big));
    big = *pic;
    big.biBitCount = 8;
    big.biClrUsed = 5000;
    EXPECT_FALSE(AppCheckPackedDib(&big, sizeof big));
    // not scanning: the message is ignored and its handle left alone
    HGLOBAL g = Block(pic, size);
    SendMessageA(AppMainWindow(), 0x800, (WPARAM)g, 0);
    EXPECT_EQ(DocCount(), 0);
    EXPECT_EQ(GlobalSize(g), (SIZE_T)size);
    GlobalFree(g);
    AppSetScanRunning(1);
    SendMessageA(AppMainWindow(), 0x800, (WPARAM)Block(pic, size), 0);
    EXPECT_EQ(DocCount(), 1);
    SendMessageA(AppMainWindow(), 0x800, (WPARAM)Block(pic, 30), 0);
    EXPECT_EQ(DocCount(), 1);
    AppSetScanRunning(0);
    RasFree(pic);
}

TEST_F(MainWindowTest, ProgramsStartFromTheProgramFolderByQuotedPath)
{
    // a program folder whose name has a blank; the program is a copy of a system tool
    std::string folder = TestWorkPath("prog dir");
    TestMakeDirs(folder);
    std::string exe = folder + "\\mvsddel.exe";
    char sys[MAX_PATH];
    GetSystemDirectoryA(sys, sizeof sys);
    ASSERT_TRUE(CopyFileA((std::string(sys) + "\\hostname.exe").c_str(), exe.c_str(), FALSE));
    AppSetProgramFolder((folder + "\\glimmo.exe").c_str());
    EXPECT_STREQ(AppProgramFolder(), (folder + "\\").c_str());
    EXPECT_TRUE(AppStartProgramInFolder("mvsddel.exe", nullptr));
    // a name the folder does not hold is not looked for on the search path
    EXPECT_FALSE(AppStartProgramInFolder("cmd.exe", nullptr));
    EXPECT_FALSE(AppRestart(nullptr)); // no launcher in that folder
}

TEST_F(MainWindowTest, ClosingWritesTheSettingsAndLoadingReadsThemBack)
{
    StartShell({0, 0, 0});
    HWND main = AppMainWindow();
    MoveWindow(main, 33, 44, 700, 520, TRUE);
    AppIni.ToolCmdVRow = 5;
    SendMessageA(main, WM_COMMAND, 40148, 0); // Japanese
    SendMessageA(main, WM_COMMAND, 40078, 0); // vertical menu form
    SendMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(main));
    ASSERT_TRUE(IniSave());
    memset(&AppIni, 0, sizeof AppIni);
    AppSetProductMode(0);
    EXPECT_EQ(IniDetectLanguage(), 1);
    ASSERT_TRUE(IniLoad(nullptr));
    const IniSettings *s = &AppIni;
    EXPECT_EQ(s->EditX, 33);
    EXPECT_EQ(s->EditY, 44);
    EXPECT_EQ(s->EditWidth, 700);
    EXPECT_EQ(s->EditHeight, 520);
    EXPECT_EQ(s->ToolCmdVRow, 5);
    EXPECT_TRUE(s->flags & INIF_useMenuV270);
    // the shortcut lines are keyed by the Japanese display names
    char path[1024];
    ASSERT_TRUE(IniGetFilePath(path, sizeof path));
    EXPECT_NE(strstr(path, "\\ZelvarCreation\\Sketchery.ini"), nullptr) << path;
    std::vector<unsigned char> file = TestReadFile(path);
    std::string text(file.begin(), file.end());
    EXPECT_NE(text.find("\"\x83\x79\x83\x93\"="), std::string::npos); // "ペン"=
    EXPECT_NE(text.find("JapaneseSystem=True"), std::string::npos);
}

TEST_F(MainWindowTest, CommandLineFilesAreSplitAndCompletedFromTheProgramFolder)
{
    AppSetProgramFolder("C:\\prog\\glimmo.exe");
    const char *line = "\"C:\\x y.gif\" \\\\srv\\p.bmp";
    const char *cursor = line;
    char out[512];
    ASSERT_TRUE(AppNextCommandLineFile(out, &cursor));
    EXPECT_STREQ(out, "C:\\x y.gif");
    ASSERT_TRUE(AppNextCommandLineFile(out, &cursor));
    EXPECT_STREQ(out, "\\\\srv\\p.bmp");
    EXPECT_FALSE(AppNextCommandLineFile(out, &cursor));
    cursor = "C:\\a b.bmp D:\\c.bmp";
    ASSERT_TRUE(AppNextCommandLineFile(out, &cursor));
    EXPECT_STREQ(out, "C:\\a b.bmp");
    ASSERT_TRUE(AppNextCommandLineFile(out, &cursor));
    EXPECT_STREQ(out, "D:\\c.bmp");
    cursor = "bare.bmp";
    ASSERT_TRUE(AppNextCommandLineFile(out, &cursor));
    EXPECT_STREQ(out, "C:\\prog\\bare.bmp");
}

} // namespace
