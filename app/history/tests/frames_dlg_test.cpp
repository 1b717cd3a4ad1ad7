// The frame commands' dialogs in both languages, driven from a timer of the thread that
// runs them: the disposal choice and the automatic-making parameters.
#include <gtest/gtest.h>
#include <string.h>
#include <functional>
#include "dlg_drive.h"
#include "shell.h"
#include "../koma.h"
#include "../koma_automake.h"

namespace {

// Runs the disposal and automatic-making dialogs through Drive, whose first argument works the
// open window by control id and whose second opens the dialog and hands back its result. Each test
// runs once per language: the parameter goes to AppSetJapanese before it and 0 is put back after.
// Checks inside the callback read live controls, those after Drive the returned value and
// settings.
class FramesDlg : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { AppSetJapanese(GetParam()); }
    void TearDown() override { AppSetJapanese(0); }
};

TEST_P(FramesDlg, DisposalShowsTheMethodAndReturnsTheChoice)
{
    std::string caption;
    int r = Drive(
        [&](HWND w) {
            char text[64];
            GetWindowTextA(w, text, sizeof text);
            caption = text;
            EXPECT_EQ(IsDlgButtonChecked(w, 1050), BST_CHECKED);
            EXPECT_EQ(IsDlgButtonChecked(w, 40045), BST_UNCHECKED);
            // Posted rather than sent, so the callback can return before the dialog handles the
            // command.
            PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        },
        [] { return KomaDisposalDlg(nullptr, 2); });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(caption, GetParam() ? "\x83\x52\x83\x7d\x95\x5c\x8e\xa6\x8c\xe3\x82\xcc\x93\xae\x8d\xec" // コマ表示後の動作
                                  : "Disposal method");
    // Starts from method 3, so the returned 1 must come from the click on 1049 and not from the
    // start value.
    r = Drive(
        [](HWND w) {
            SendDlgItemMessageA(w, 1049, BM_CLICK, 0, 0);
            EXPECT_EQ(IsDlgButtonChecked(w, 40045), BST_UNCHECKED);
            EXPECT_EQ(IsDlgButtonChecked(w, 1051), BST_UNCHECKED);
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        },
        [] { return KomaDisposalDlg(nullptr, 3); });
    EXPECT_EQ(r, 1);
}

TEST_P(FramesDlg, AutoMakeClampsTheCountAndKeepsTheChoices)
{
    KomaAutoMakeSettings s;
    // Zeroing leaves the kind at 0, the copy, for which the centre grid is disabled.
    memset(&s, 0, sizeof s);
    s.count = 5;
    s.centre = 4;
    int r = Drive(
        [](HWND w) {
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, 1134))); // centre grid off for a copy
            SetDlgItemTextA(w, 1061, "1000");
            // The scroll bar follows the typed text at once: 1000 is held to 512, the value
            // s.count has after OK.
            EXPECT_EQ(GetScrollPos(GetDlgItem(w, 1062), SB_CTL), 512);
            SendDlgItemMessageA(w, 1072, BM_CLICK, 0, 0); // rotate right
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, 1134)));
            EXPECT_EQ(IsDlgButtonChecked(w, 1063), BST_UNCHECKED);
            SendDlgItemMessageA(w, 1138, BM_CLICK, 0, 0); // bottom right
            SendDlgItemMessageA(w, 1067, BM_CLICK, 0, 0); // fade out
            EXPECT_EQ(IsDlgButtonChecked(w, 1068), BST_UNCHECKED);
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        },
        [&] { return AutoMakeDlg(nullptr, &s); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(s.count, 512);
    EXPECT_EQ(s.kind, KomaMakeRotateRight);
    EXPECT_EQ(s.centre, 8);
    EXPECT_EQ(s.fade, KomaFadeOut);
    // Cancel leaves the settings as they were
    r = Drive(
        [](HWND w) {
            SendDlgItemMessageA(w, 1063, BM_CLICK, 0, 0);
            PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        },
        [&] { return AutoMakeDlg(nullptr, &s); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(s.kind, KomaMakeRotateRight);
}

INSTANTIATE_TEST_SUITE_P(Languages, FramesDlg, ::testing::Values(0, 1));

} // namespace
