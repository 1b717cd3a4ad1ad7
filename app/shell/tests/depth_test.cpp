// A display of fewer than 256 colours. At start-up: the depth message in the language the
// settings file holds, no main window, the settings file left as it was. While running:
// the message, then the main window closes.
// No virtual display of the tests has fewer than 8 bits per pixel (Xvfb refuses a 4-bit
// screen), so this program puts its own ScrGetDisplayDepth in place of the screen
// helper's: the rest of start-up runs as shipped.
#include "shell_fixture.h"
#include "testutil.h"
#include <string.h>
#include <vector>

static int g_displayDepth = 4;
extern "C" int ScrGetDisplayDepth(void) { return g_displayDepth; }

extern "C" int WINAPI SKdllMain(int mode, HINSTANCE launcher, HINSTANCE previous, LPSTR commandLine,
                                int argc, char **argv, int show);

namespace {

struct Box {
    int seen = 0;       // message boxes answered
    std::string title;  // the last one's caption and text, as bytes
    std::string text;
};
Box g_box;

BOOL CALLBACK LongestStatic(HWND w, LPARAM out)
{
    char cls[32], text[512];
    GetClassNameA(w, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") == 0 && GetWindowTextA(w, text, sizeof text) > 0 &&
        strlen(text) > ((std::string *)out)->size())
        *(std::string *)out = text;
    return TRUE;
}

BOOL CALLBACK FindDialog(HWND w, LPARAM out)
{
    char cls[32];
    GetClassNameA(w, cls, sizeof cls);
    if (strcmp(cls, "#32770") == 0 && IsWindowVisible(w)) {
        *(HWND *)out = w;
        return FALSE;
    }
    return TRUE;
}

// Answers the message box of this thread (the timer runs inside its modal loop).
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, (LPARAM)&box);
    if (!box)
        return;
    char title[256] = "";
    GetWindowTextA(box, title, sizeof title);
    g_box.title = title;
    g_box.text.clear();
    EnumChildWindows(box, LongestStatic, (LPARAM)&g_box.text);
    g_box.seen++;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

const char kJapaneseText[] = "Sketchery は ディスプレイモードが ２５６色以上でないと実行できません。";
const char kJapaneseTitle[] = "Sketchery 起動エラー";
const char kEnglishText[] = "Sketchery can't execute because the display mode is less than 256 colors.";
const char kEnglishTitle[] = "Sketchery Execute Error";

TEST(LowColourStart, MessageInTheSavedLanguageNoWindowSettingsUntouched)
{
    // the paint product's settings file of this prefix, kept and put back afterwards
    AppSetProductMode(0);
    AppSetSettingsHooks(nullptr);
    char path[1024];
    ASSERT_TRUE(IniGetFilePath(path, sizeof path));
    std::vector<unsigned char> kept = TestReadFile(path);
    bool existed = GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;

    struct Case {
        const char *file;
        const char *text;
        const char *title;
    } cases[] = {
        {"[Geometry]\r\nJapaneseSystem=True\r\nEditX=77\r\n", kJapaneseText, kJapaneseTitle},
        {"[Geometry]\r\nJapaneseSystem=False\r\nEditX=77\r\n", kEnglishText, kEnglishTitle},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(TestWriteFile(path, c.file, strlen(c.file)));
        g_box = Box();
        UINT_PTR timer = SetTimer(nullptr, 0, 100, AnswerBox);
        int result = SKdllMain(0, GetModuleHandleA(nullptr), nullptr, (LPSTR) "", 0, nullptr, SW_SHOW);
        KillTimer(nullptr, timer);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(g_box.seen, 1);
        EXPECT_EQ(g_box.text, c.text);
        EXPECT_EQ(g_box.title, c.title);
        // no main window: its class was never registered
        WNDCLASSA wc;
        EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "SketcheryClass", &wc));
        EXPECT_EQ(FindWindowA("SketcheryClass", nullptr), nullptr);
        std::vector<unsigned char> after = TestReadFile(path);
        EXPECT_EQ(std::string(after.begin(), after.end()), c.file) << "the settings file was written";
    }
    if (existed)
        TestWriteFile(path, kept.data(), kept.size());
    else
        DeleteFileA(path);
}

class LowColourRun : public ShellTest {
protected:
    void FallBelow256Colours(int japanese)
    {
        StartShell({japanese, 0, 0});
        HWND main = AppMainWindow();
        ASSERT_NE(main, nullptr);
        g_box = Box();
        UINT_PTR timer = SetTimer(nullptr, 0, 100, AnswerBox);
        SendMessageA(main, WM_DISPLAYCHANGE, 4, MAKELPARAM(1024, 768));
        KillTimer(nullptr, timer);
        EXPECT_EQ(g_box.seen, 1);
        EXPECT_EQ(g_box.text, japanese ? kJapaneseText : kEnglishText);
        EXPECT_EQ(g_box.title, japanese ? kJapaneseTitle : kEnglishTitle);
        EXPECT_FALSE(IsWindow(main)) << "the window closes";
    }
};

TEST_F(LowColourRun, DisplayFallingBelow256ColoursShowsTheMessageAndClosesEnglish) { FallBelow256Colours(0); }
TEST_F(LowColourRun, DisplayFallingBelow256ColoursShowsTheMessageAndClosesJapanese) { FallBelow256Colours(1); }

} // namespace
