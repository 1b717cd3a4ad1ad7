// The question dialogs as real windows: texts in both languages, every button's answer,
// the one-file layout, Escape, and screenshots of each form.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ui_testutil.h"
#include "util_resource.h"
#include "zlvutil.h"

namespace {

// Opens each question dialog with a real owner window while a DialogAnswerer, set up beforehand,
// presses a button in it. The answerer has to exist first, because the call that opens the dialog
// comes back only once the dialog has been answered. A test then waits for the answerer and reads
// the caption, texts and rectangles it recorded in seen. The fixture gives each test a fresh owner
// and sets the language flag back to 0 afterwards, since that flag outlives a single dialog.
class QuestionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = MakeFrame("question owner", 60, 60, 500, 400);
        // A fatal failure here makes googletest skip the test body, so no dialog is opened with a
        // null owner.
        ASSERT_TRUE(owner);
    }
    void TearDown() override
    {
        ZlvUtilChgOption(0, 0);
        DestroyWindow(owner);
    }
    HWND owner = nullptr;
};

struct ExistsTexts {
    const wchar_t *caption;
    const wchar_t *text;  // for the name C:\pics\a.bmp
    // In the order of kIds: entry i is the expected label of control kIds[i].
    const wchar_t *buttons[6];  // 1003, 1004, 1007, 1005, 1006, 2
};

const ExistsTexts kEnglish = {
    L"Already Exist Same Name",
    L"C:\\pics\\a.bmp is already exist.\nDo you want to update ?\nDo yo want to save as Copy-Name ?",
    {L"Update (&Y)", L"SaveAs (&X)", L"NO (&N)", L"Update All (&A)", L"SaveAs All (&B)", L"Cancel (&C)"},
};
const ExistsTexts kJapanese = {
    L"既に同じ名前が存在します",
    L"C:\\pics\\a.bmp は、既に存在してます。\n上書きしますか？\nそれとも別名保存しますか？",
    {L"上書き (&Y)", L"別名保存 (&X)", L"いいえ (&N)", L"すべて上書き (&A)", L"すべて別名保存 (&B)", L"ｷｬﾝｾﾙ (&C)"},
};
// The first three ids are the row that stays visible for one file, and the one-file test loops
// over just those. Reordering this array means reordering both button lists as well.
const int kIds[6] = {1003, 1004, 1007, 1005, 1006, IDCANCEL};

TEST_F(QuestionTest, ExistsQuestionForSeveralFilesInBothLanguages)
{
    for (int language : {0, 1}) {
        ZlvUtilChgOption(language, 0);
        const ExistsTexts &t = language ? kJapanese : kEnglish;
        DialogAnswerer a([](HWND d) { ClickButton(d, 1005); }, language ? "exists_all_j" : "exists_all_e");
        // The last argument, 1, asks for the several-files form, so the answer for all files can
        // be chosen.
        EXPECT_EQ(GetYesAllNo2(owner, "C:\\pics\\a.bmp", 1), ZLV_YAN_UPDATE_ALL);
        ASSERT_TRUE(a.Wait());
        EXPECT_EQ(a.seen.caption, t.caption);
        // Asserted before the next line follows the pointer, because Find gives null for a control
        // that was not recorded.
        ASSERT_TRUE(a.seen.Find(IDC_QUESTION_TEXT));
        EXPECT_EQ(a.seen.Find(IDC_QUESTION_TEXT)->text, t.text);
        for (int i = 0; i < 6; i++) {
            const SeenControl *c = a.seen.Find(kIds[i]);
            ASSERT_TRUE(c) << kIds[i];
            EXPECT_EQ(c->text, t.buttons[i]) << kIds[i];
            // every button lies inside the dialog
            EXPECT_LE(c->rect.bottom, a.seen.client.bottom) << kIds[i];
        }
    }
}

TEST_F(QuestionTest, ExistsQuestionForOneFileShowsTheFirstRowOnly)
{
    for (int language : {0, 1}) {
        ZlvUtilChgOption(language, 0);
        const ExistsTexts &t = language ? kJapanese : kEnglish;
        DialogAnswerer a([](HWND d) { ClickButton(d, 1004); }, language ? "exists_one_j" : "exists_one_e");
        EXPECT_EQ(GetYesAllNo2(owner, "C:\\pics\\a.bmp", 0), ZLV_YAN_SAVEAS);
        ASSERT_TRUE(a.Wait());
        EXPECT_EQ(a.seen.caption, t.caption);
        EXPECT_EQ(a.seen.Find(IDC_QUESTION_TEXT)->text, t.text);
        for (int i = 0; i < 3; i++) {
            ASSERT_TRUE(a.seen.Find(kIds[i]));
            EXPECT_EQ(a.seen.Find(kIds[i])->text, t.buttons[i]);
            EXPECT_LE(a.seen.Find(kIds[i])->rect.bottom, a.seen.client.bottom);
        }
        // With one file there is nothing for an answer to all to apply to, so neither of these two
        // may be found.
        EXPECT_FALSE(a.seen.Find(1005));
        EXPECT_FALSE(a.seen.Find(1006));
        // the frame ends 10 pixels below the first row; Cancel is out of sight
        const SeenControl *first = a.seen.Find(1003);
        EXPECT_EQ(a.seen.rect.bottom, first->rect.bottom + 11);
        ASSERT_TRUE(a.seen.Find(IDCANCEL));
        // Cancel still exists but starts at or below the client area's bottom edge. Equality is
        // enough, since a RECT's bottom lies just outside it.
        EXPECT_GE(a.seen.Find(IDCANCEL)->rect.top, a.seen.client.bottom);
    }
}

TEST_F(QuestionTest, EveryButtonGivesItsAnswer)
{
    struct Case {
        int multiple;
        int id;
        int answer;
    } cases[] = {
        {1, 1003, ZLV_YAN_UPDATE},     {1, 1004, ZLV_YAN_SAVEAS}, {1, 1005, ZLV_YAN_UPDATE_ALL},
        {1, 1006, ZLV_YAN_SAVEAS_ALL}, {1, 1007, ZLV_YAN_NO},     {1, IDCANCEL, ZLV_YAN_CANCEL},
        {0, 1003, ZLV_YAN_UPDATE},     {0, 1007, ZLV_YAN_NO},
    };
    // The lambda refers to c, so each answerer is waited for before the loop moves to the next
    // row.
    for (const Case &c : cases) {
        DialogAnswerer a([&](HWND d) { ClickButton(d, c.id); });
        EXPECT_EQ(GetYesAllNo2(owner, "b.gif", c.multiple), c.answer) << c.id;
        EXPECT_TRUE(a.Wait());
    }
}

// Escape answers Cancel even when the Cancel button is out of sight (one file). The key
// is real input: xdotool types it into the focused dialog.
TEST_F(QuestionTest, EscapeAnswersCancel)
{
    for (int multiple : {0, 1}) {
        bool typed = false;
        DialogAnswerer a([&](HWND d) {
            // Typed keys go to whichever window has the focus, so the dialog is brought to the
            // front and given 200 ms to settle before the key is sent.
            SetForegroundWindow(d);
            Sleep(200);
            typed = XdoTool("key --clearmodifiers Escape");
            // Without the typed key the dialog would stay open and GetYesAllNo2 would not return.
            // The posted Escape closes it, and the check of typed below then reports the failure.
            // GetFocus sees only the calling thread's focus, hence the fallback to button 1003.
            if (!typed)
                PostMessageW(GetFocus() ? GetFocus() : GetDlgItem(d, 1003), WM_KEYDOWN, VK_ESCAPE, 0);
        });
        int r = GetYesAllNo2(owner, "c.png", multiple);
        ASSERT_TRUE(a.Wait());
        EXPECT_TRUE(typed) << "xdotool did not run";
        EXPECT_EQ(r, ZLV_YAN_CANCEL) << multiple;
        EXPECT_FALSE(IsWindow(a.seen.window));
    }
}

TEST_F(QuestionTest, ThreeButtonQuestionInBothLanguages)
{
    // Each text is given twice: narrow as passed to ZlvMsgBox3 and wide as the window must show
    // it, which checks the conversion too. The language is an argument here, not the flag set by
    // ZlvUtilChgOption.
    struct Case {
        int language;
        const char *text, *caption, *b1, *b2, *cancel;
        const wchar_t *wText, *wCaption, *wb1, *wb2, *wCancel;
        const char *shot;
    } cases[] = {
        {0, "Keep the frame delays?", "Glimmora", "Keep", "Reset", "Cancel",
         L"Keep the frame delays?", L"Glimmora", L"Keep", L"Reset", L"Cancel", "three_e"},
        {1, "コマの表示時間を保持しますか？", "グリモラ", "保持", "リセット", "ｷｬﾝｾﾙ",
         L"コマの表示時間を保持しますか？", L"グリモラ", L"保持", L"リセット", L"ｷｬﾝｾﾙ", "three_j"},
    };
    for (const Case &c : cases) {
        DialogAnswerer a([](HWND d) { ClickButton(d, 1004); }, c.shot);
        EXPECT_EQ(ZlvMsgBox3(owner, c.text, c.caption, c.b1, c.b2, c.cancel, c.language), IDNO);
        ASSERT_TRUE(a.Wait());
        EXPECT_EQ(a.seen.caption, c.wCaption);
        ASSERT_TRUE(a.seen.Find(IDC_QUESTION_TEXT) && a.seen.Find(1003) && a.seen.Find(1004) &&
                    a.seen.Find(IDCANCEL));
        EXPECT_EQ(a.seen.Find(IDC_QUESTION_TEXT)->text, c.wText);
        EXPECT_EQ(a.seen.Find(1003)->text, c.wb1);
        EXPECT_EQ(a.seen.Find(1004)->text, c.wb2);
        EXPECT_EQ(a.seen.Find(IDCANCEL)->text, c.wCancel);
    }
}

TEST_F(QuestionTest, ThreeButtonAnswers)
{
    // Closing the window without pressing a button must give the same answer as Cancel.
    struct Case {
        int id;  // 0: closed with WM_CLOSE
        int answer;
    } cases[] = {{1003, IDYES}, {1004, IDNO}, {IDCANCEL, IDCANCEL}, {0, IDCANCEL}};
    for (const Case &c : cases) {
        DialogAnswerer a([&](HWND d) {
            if (c.id)
                ClickButton(d, c.id);
            else
                PostMessageW(d, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(ZlvMsgBox3(owner, "?", "t", "a", "b", "c", 0), c.answer) << c.id;
        EXPECT_TRUE(a.Wait());
    }
}

TEST_F(QuestionTest, DialogThatCannotOpenKeepsTheStartingAnswer)
{
    // The handle of a destroyed window is no valid owner, so the dialog cannot be created. No
    // answerer is needed, and both functions must report Cancel, so a failure is not taken for
    // consent.
    HWND gone = MakeFrame("gone", 10, 10, 50, 50);
    DestroyWindow(gone);
    EXPECT_EQ(GetYesAllNo2(gone, "a.bmp", 1), ZLV_YAN_CANCEL);
    EXPECT_EQ(ZlvMsgBox3(gone, "?", "t", "a", "b", "c", 0), IDCANCEL);
}

}  // namespace
