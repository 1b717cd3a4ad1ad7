// Drives a modal dialog from a timer of the thread that runs it: Drive(act, show) runs
// show(), which opens the dialog, and the timer hands the first visible dialog of the
// thread to act once. For the dialog tests of the frames.
#ifndef SK_DLG_DRIVE_H
#define SK_DLG_DRIVE_H

#include <gtest/gtest.h>
#include <windows.h>
#include <string.h>
#include <functional>

namespace {

std::function<void(HWND)> g_act; // what the timer does with the dialog
int g_acted;

BOOL CALLBACK FindDialog(HWND w, LPARAM lp)
{
    char cls[16];
    GetClassNameA(w, cls, sizeof cls);
    if (strcmp(cls, "#32770") == 0 && IsWindowVisible(w)) {
        *(HWND *)lp = w;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, (LPARAM)&dialog);
    if (!dialog || g_acted)
        return;
    g_acted = 1;
    KillTimer(nullptr, id);
    g_act(dialog);
}

// Runs show() with the timer armed to do act on the dialog it opens.
template <class F> auto Drive(std::function<void(HWND)> act, F show) -> decltype(show())
{
    g_act = act;
    g_acted = 0;
    UINT_PTR t = SetTimer(nullptr, 0, 50, OnTimer);
    auto r = show();
    KillTimer(nullptr, t);
    EXPECT_EQ(g_acted, 1) << "the dialog did not open";
    return r;
}

} // namespace

#endif
