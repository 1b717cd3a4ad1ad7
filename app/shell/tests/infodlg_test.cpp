// The version picture, the library list and the view-option dialogs, opened through the
// main window's menu commands and answered from a helper thread; screenshots of each in
// both languages.
#include "shell_fixture.h"
#include "printtest.h"
#include "infodlg.h"
#include "testutil.h"
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

HWND WaitDialog(const char *templateCaptionOrNull, int ms = 20000)
{
    for (int i = 0; i < ms / 50; i++) {
        for (HWND w : OwnDialogs()) {
            if (!templateCaptionOrNull)
                return w;
            char t[200] = "";
            GetWindowTextA(w, t, sizeof t);
            if (strcmp(t, templateCaptionOrNull) == 0)
                return w;
        }
        Sleep(50);
    }
    return nullptr;
}

// What a helper thread saw of one dialog, and what it did.
struct Step {
    std::string caption;          // the dialog waited for
    std::string shot;             // screenshot name
    int press = IDOK;             // button pressed at the end
    std::vector<std::pair<int, std::string>> texts; // control texts read
    int clientW = 0, clientH = 0; // the dialog's client size
    int dialogsOpen = 0;          // dialogs of the process after a second command
    int rows = 0;                 // list rows
    std::vector<std::string> rowText; // "name|version|copyright" of each row
    int uncheckSetUp = 0;         // click "Set up" off before OK
    int clickSample = 0;          // open the colour chooser from the sample and press its OK
    int chooserSeen = 0;
    const char *comboText = nullptr; // typed into the size box (ViewOpt2Dlg)
    std::string comboShown;
    int comboEnabled = -1, comboEnabledSpeedy = -1;
    int speedy = 0;               // choose More Speedy
    int ok = 0;
};

Step g_step;

DWORD WINAPI RunStep(void *)
{
    Step &s = g_step;
    HWND d = WaitDialog(s.caption.c_str());
    if (!d)
        return 0;
    Sleep(500);
    RECT cr;
    GetClientRect(d, &cr);
    s.clientW = cr.right, s.clientH = cr.bottom;
    if (!s.shot.empty())
        ShotOf(d, s.shot);
    for (auto &t : s.texts) {
        char buf[300] = "";
        GetDlgItemTextA(d, t.first, buf, sizeof buf);
        t.second = buf;
    }
    HWND list = GetDlgItem(d, 1003);
    if (list) {
        s.rows = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
        for (int i = 0; i < s.rows; i++) {
            std::string row;
            for (int c = 0; c < 3; c++) {
                char buf[300] = "";
                LVITEMA it = {};
                it.iSubItem = c;
                it.pszText = buf;
                it.cchTextMax = sizeof buf;
                SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)i, (LPARAM)&it);
                row += (c ? "|" : "") + std::string(buf);
            }
            s.rowText.push_back(row);
        }
    }
    if (GetDlgItem(d, 1200)) {
        char buf[32] = "";
        GetDlgItemTextA(d, 1200, buf, sizeof buf);
        s.comboShown = buf;
        s.comboEnabled = IsWindowEnabled(GetDlgItem(d, 1200));
        if (s.speedy) {
            SendMessageA(GetDlgItem(d, 1196), BM_CLICK, 0, 0);
            s.comboEnabledSpeedy = IsWindowEnabled(GetDlgItem(d, 1200));
        }
        if (s.comboText)
            SetDlgItemTextA(d, 1200, s.comboText);
    }
    if (s.clickSample) {
        PostMessageA(d, WM_COMMAND, MAKEWPARAM(1085, BN_CLICKED), (LPARAM)GetDlgItem(d, 1085));
        // the system colour chooser: its OK keeps the colour it was opened with
        for (int i = 0; i < 200 && !s.chooserSeen; i++) {
            for (HWND w : OwnDialogs())
                if (w != d) {
                    s.chooserSeen = 1;
                    Sleep(400);
                    PostMessageA(w, WM_COMMAND, IDOK, 0);
                }
            Sleep(50);
        }
        Sleep(500);
    }
    if (s.uncheckSetUp && IsDlgButtonChecked(d, 1086) == BST_CHECKED)
        SendMessageA(GetDlgItem(d, 1086), BM_CLICK, 0, 0);
    if (s.caption == "Version infomation") {
        // a second Version command while this one shows opens nothing
        SendMessageA(AppMainWindow(), WM_COMMAND, 40051, 0);
        s.dialogsOpen = (int)OwnDialogs().size();
    }
    Sleep(200);
    PostMessageA(d, WM_COMMAND, (WPARAM)s.press, 0);
    s.ok = 1;
    return 0;
}

// Runs the main window's command while the helper thread does the step.
void Command(int id)
{
    HANDLE t = CreateThread(nullptr, 0, RunStep, nullptr, 0, nullptr);
    SendMessageA(AppMainWindow(), WM_COMMAND, (WPARAM)id, 0);
    WaitForSingleObject(t, 60000);
    CloseHandle(t);
}

class InfoDlg : public ShellTest {
protected:
    static void SetUpTestSuite() { PixHubInitialize(1, nullptr, nullptr); }
    static void TearDownTestSuite() { PixHubEpilogue(); }
};

TEST_F(InfoDlg, TheVersionPictureFillsItsWindowAndOpensOnce)
{
    std::string launcher = std::string(PIX_OUT_DIR) + "\\glimmo.exe";
    HMODULE glimmo = LoadLibraryExA(launcher.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(glimmo, nullptr);
    HBITMAP bmp = LoadBitmapA(glimmo, "VersionBmp");
    ASSERT_NE(bmp, nullptr);
    BITMAP bm;
    GetObjectA(bmp, sizeof bm, &bm);
    DeleteObject(bmp);
    for (int jp = 0; jp < 2; jp++) {
        StartShell({jp});
        AppSetModules(GetModuleHandleA(nullptr), glimmo);
        g_step = Step();
        g_step.caption = "Version infomation";
        g_step.shot = jp ? "version_j" : "version_e";
        Command(40051);
        ASSERT_TRUE(g_step.ok);
        EXPECT_EQ(g_step.clientW, bm.bmWidth);
        EXPECT_EQ(g_step.clientH, bm.bmHeight);
        EXPECT_EQ(g_step.dialogsOpen, 1);
        EXPECT_EQ(DlgVersionWindow(), nullptr);
        TearDown();
    }
    // no picture in the launcher: nothing opens
    StartShell();
    AppSetModules(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
    DWORD before = GetTickCount();
    SendMessageA(AppMainWindow(), WM_COMMAND, 40051, 0);
    EXPECT_LT(GetTickCount() - before, 5000u);
    FreeLibrary(glimmo);
}

TEST_F(InfoDlg, TheLibraryListShowsTheRasterCoreAndEveryLoadedPlugIn)
{
    for (int jp = 0; jp < 2; jp++) {
        StartShell({jp});
        g_step = Step();
        g_step.caption = jp ? Bytes("使用ライブラリー情報") : "Libraries Version Information";
        g_step.shot = jp ? "libraries_j" : "libraries_e";
        Command(40052);
        ASSERT_TRUE(g_step.ok);
        ASSERT_GT(g_step.rows, 1);
        EXPECT_EQ(g_step.rowText[0].substr(0, 19), "PIXHUB.DLL|2.28.00|");
        // every other row names a plug-in file of the program's folder
        int plugins = 0;
        for (size_t i = 1; i < g_step.rowText.size(); i++) {
            std::string name = g_step.rowText[i].substr(0, g_step.rowText[i].find('|'));
            if (name == "fmtNONE.DLL")
                continue;
            std::string path = std::string(PIX_OUT_DIR) + "\\" + name;
            EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << name;
            plugins++;
        }
        EXPECT_GT(plugins, 10);
        int answering = 0;
        for (int i = -1; i < RasFileTypeCnt(); i++) {
            char n[300], v[300], c[300];
            answering += RasGetLibraryVersion(i, n, v, c) != 0;
        }
        EXPECT_EQ(g_step.rows, answering);
        TearDown();
    }
}

TEST_F(InfoDlg, ViewOptionsReturnTheColourOnlyWhileSetUpIsOn)
{
    for (int jp = 0; jp < 2; jp++) {
        StartShell({jp});
        // Image viewer Option: a colour set, kept on OK
        AppIni.tryViewColor = RGB(10, 200, 30);
        g_step = Step();
        g_step.caption = jp ? Bytes("表示イメージ オプション") : "Image viewer Option";
        g_step.shot = jp ? "viewopt_j" : "viewopt_e";
        g_step.texts = {{1090, ""}, {1128, ""}};
        Command(40076);
        ASSERT_TRUE(g_step.ok);
        EXPECT_EQ(g_step.texts[0].second, jp ? Bytes("表示イメージに、設定されるパラメータです。")
                                             : "The parameters as set up in the image viewer.");
        EXPECT_EQ(g_step.texts[1].second, jp ? Bytes("背景色") : "Background");
        EXPECT_EQ(AppIni.tryViewColor, RGB(10, 200, 30));
        // Set up unchecked: -1 although a colour was chosen before
        g_step = Step();
        g_step.caption = jp ? Bytes("表示イメージ オプション") : "Image viewer Option";
        g_step.uncheckSetUp = 1;
        Command(40076);
        EXPECT_EQ(AppIni.tryViewColor, (COLORREF)-1);
        // Cancel changes nothing
        AppIni.tryViewColor = RGB(1, 2, 3);
        g_step = Step();
        g_step.caption = jp ? Bytes("表示イメージ オプション") : "Image viewer Option";
        g_step.uncheckSetUp = 1;
        g_step.press = IDCANCEL;
        Command(40076);
        EXPECT_EQ(AppIni.tryViewColor, RGB(1, 2, 3));
        TearDown();
    }
}

TEST_F(InfoDlg, TheSampleOpensTheColourChooserWithTheColourAsTheLastCustomColour)
{
    StartShell();
    AppIni.flags &= ~INIF_viewChgColorBefore;
    AppIni.beforeViewColor = RGB(90, 80, 70);
    CmdSetChecked(67, 0);
    for (int i = 0; i < 16; i++)
        UiCustomColours()[i] = RGB(i, i, i);
    g_step = Step();
    g_step.caption = "Cell indication option";
    g_step.clickSample = 1;
    Command(40096);
    ASSERT_TRUE(g_step.ok);
    EXPECT_TRUE(g_step.chooserSeen);
    // Set up was off: the chooser opened with the colour, and its OK kept it and switched
    // Set up on
    EXPECT_EQ(UiCustomColours()[15], RGB(90, 80, 70));
    EXPECT_EQ(UiCustomColours()[14], RGB(14, 14, 14));
    EXPECT_EQ(AppIni.beforeViewColor, RGB(90, 80, 70));
    EXPECT_TRUE(AppIni.flags & INIF_viewChgColorBefore);
    EXPECT_TRUE(CmdIsChecked(67));
    // OK with Set up off: the highlight goes off
    g_step = Step();
    g_step.caption = "Cell indication option";
    g_step.uncheckSetUp = 1;
    Command(40096);
    EXPECT_FALSE(AppIni.flags & INIF_viewChgColorBefore);
    EXPECT_FALSE(CmdIsChecked(67));
}

} // namespace
