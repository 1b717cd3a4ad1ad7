// The version picture, the library list and the view-option dialogs, opened through the
// main window's menu commands and answered from a timer of the test's thread; screenshots of each in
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

// The visible dialog of this process with the caption (any one when null), or null.
HWND FindDialog(const char *templateCaptionOrNull)
{
    for (HWND w : OwnDialogs()) {
        if (!templateCaptionOrNull)
            return w;
        char t[200] = "";
        GetWindowTextA(w, t, sizeof t);
        if (strcmp(t, templateCaptionOrNull) == 0)
            return w;
    }
    return nullptr;
}

// What the step saw of one dialog, and what it did.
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

// Where the step is. It runs from a timer of the test's own thread, inside the dialog's
// modal loop: helper threads that answered the dialogs were seen to end the test program
// now and then under the emulated 32-bit Wine.
struct Runner {
    int phase = 0;     // 0 waiting for the dialog, 1 settling, 2 chooser, 3 chooser's OK,
                       // 4 chooser gone, 5 last touches, 6 pressing, 7 done
    DWORD since = 0;   // tick count when the phase began
    HWND d = nullptr;  // the dialog
    HWND chooser = nullptr; // the colour chooser
    int busy = 0;      // inside the timer already (a nested modal loop)
};
Runner g_run;

void Enter(int phase)
{
    g_run.phase = phase;
    g_run.since = GetTickCount();
}

// The dialog's client size, screenshot, texts, list rows and size box; then the typing.
void ReadDialog(HWND d)
{
    Step &s = g_step;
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
}

void CALLBACK StepTick(HWND, UINT, UINT_PTR, DWORD)
{
    Step &s = g_step;
    Runner &r = g_run;
    if (r.busy)
        return;
    r.busy = 1;
    DWORD waited = GetTickCount() - r.since;
    switch (r.phase) {
    case 0:
        r.d = FindDialog(s.caption.c_str());
        if (r.d)
            Enter(1);
        else if (waited > 20000)
            Enter(7); // (no dialog: the command returns by itself)
        break;
    case 1:
        if (waited < 500)
            break;
        ReadDialog(r.d);
        if (s.clickSample) {
            PostMessageA(r.d, WM_COMMAND, MAKEWPARAM(1085, BN_CLICKED), (LPARAM)GetDlgItem(r.d, 1085));
            Enter(2);
        } else {
            Enter(5);
        }
        break;
    case 2: // the system colour chooser: its OK keeps the colour it was opened with
        for (HWND w : OwnDialogs())
            if (w != r.d)
                r.chooser = w;
        if (r.chooser) {
            s.chooserSeen = 1;
            Enter(3);
        } else if (waited > 10000) {
            Enter(5);
        }
        break;
    case 3:
        if (waited >= 400) {
            PostMessageA(r.chooser, WM_COMMAND, IDOK, 0);
            Enter(4);
        }
        break;
    case 4:
        if (waited >= 500)
            Enter(5);
        break;
    case 5:
        if (s.uncheckSetUp && IsDlgButtonChecked(r.d, 1086) == BST_CHECKED)
            SendMessageA(GetDlgItem(r.d, 1086), BM_CLICK, 0, 0);
        if (s.caption == "Version infomation") {
            // a second Version command while this one shows opens nothing
            SendMessageA(AppMainWindow(), WM_COMMAND, 40051, 0);
            s.dialogsOpen = (int)OwnDialogs().size();
        }
        Enter(6);
        break;
    case 6:
        if (waited >= 200) {
            PostMessageA(r.d, WM_COMMAND, (WPARAM)s.press, 0);
            s.ok = 1;
            Enter(7);
        }
        break;
    }
    r.busy = 0;
}

// Runs the main window's command while the step answers its dialog.
void Command(int id)
{
    g_run = Runner();
    Enter(0);
    UINT_PTR timer = SetTimer(nullptr, 0, 50, StepTick);
    SendMessageA(AppMainWindow(), WM_COMMAND, (WPARAM)id, 0);
    KillTimer(nullptr, timer);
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

TEST_F(InfoDlg, TheEditAreaOptionsReadTheLargestSizeAndThePopUpKey)
{
    struct Case {
        int maxSize;
        const char *typed;     // null: leave the box
        const char *shown;     // what the box shows at opening
        int want;
        int speedy;
    } cases[] = {
        {3000, nullptr, "4096", 4096, 0},  // not in the list: 4096 shown, and OK reads it
        {32000, nullptr, "ALL", 32000, 0},
        {512, "all", "512", 32000, 0},
        {512, "1500", "512", 1500, 0},
        {512, "-4", "512", 512, 1},
        {512, "abc", "512", 512, 0},
    };
    for (int jp = 0; jp < 2; jp++) {
        StartShell({jp});
        for (const Case &c : cases) {
            SCOPED_TRACE(c.typed ? c.typed : "(nothing typed)");
            AppIni.viewHalfToneMax = c.maxSize;
            AppIni.flags |= INIF_viewWithHalfTone;
            AppIni.flags2 |= INIF2_useEditViewPopup;
            AppIni.editViewColor = RGB(0x40, 0x80, 0x80);
            g_step = Step();
            g_step.caption = jp ? Bytes("編集エリアオプション") : "Editting area Option";
            g_step.shot = c.maxSize == 3000 ? (jp ? "viewopt2_j" : "viewopt2_e") : "";
            g_step.comboText = c.typed;
            g_step.speedy = c.speedy;
            Command(40083);
            ASSERT_TRUE(g_step.ok);
            EXPECT_EQ(g_step.comboShown, c.shown);
            EXPECT_EQ(g_step.comboEnabled, 1);
            EXPECT_EQ(AppIni.viewHalfToneMax, c.want);
            if (c.speedy) {
                EXPECT_EQ(g_step.comboEnabledSpeedy, 0);
                EXPECT_FALSE(AppIni.flags & INIF_viewWithHalfTone);
            }
            EXPECT_TRUE(AppIni.flags2 & INIF2_useEditViewPopup);
            EXPECT_EQ(AppIni.editViewColor, RGB(0x40, 0x80, 0x80));
        }
        // the image-area option in both languages, for the eye
        g_step = Step();
        g_step.caption = jp ? Bytes("画像エリアオプション") : "Image area option";
        g_step.shot = jp ? "areaopt_j" : "areaopt_e";
        AppIni.backViewColor = (COLORREF)-1;
        Command(40122);
        EXPECT_TRUE(g_step.ok);
        EXPECT_EQ(AppIni.backViewColor, (COLORREF)-1);
        TearDown();
    }
}

} // namespace
