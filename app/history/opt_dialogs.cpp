/*
 * The file-type option dialogs: the default delay of new ANI frames, the depth AVI files
 * are saved in, and whether BMP files are saved in the fewest bits that keep their colours.
 * Each works on a copy and writes the settings block only on OK.
 */
#include <stdio.h>
#include <string.h>
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../shell/newpic.h"
#include "opt.h"

// The position in this table is also the position in the AVI dialog's list: AviProc fills the list
// in this order and turns the selected index back into a depth, so both uses rely on one order.
static const int g_aviDepths[6] = {1, 4, 8, 16, 24, 32};

// Only the low 16 bits count, so 0x10018 is accepted as 24; callers mask the value the same way
// before using it.
int OptIsAviDepth(int depth)
{
    int low = depth & 0xFFFF;
    for (int i = 0; i < 6; i++)
        if (g_aviDepths[i] == low)
            return 1;
    return 0;
}

// The stored value wins whenever it is valid. With a stored 15, a 32-bit display gives 32, and a
// 15-bit display, being no save depth either, gives 24.
int OptAviDepthFor(int stored, int displayDepth)
{
    if (OptIsAviDepth(stored))
        return stored & 0xFFFF;
    return OptIsAviDepth(displayDepth) ? (displayDepth & 0xFFFF) : 24;
}

// A valid setting passes through unchanged, so calling this again does no harm.
void OptFixAviSaveBpp(void)
{
    AppIni.aviSaveBpp = (int16_t)OptAviDepthFor(AppIni.aviSaveBpp, AppDisplayDepth());
}

/* 64-bit products: a stored delay near the 32-bit limit must not wrap */
int OptAniDelayToSixtieths(int delay6000) { return (int)((long long)delay6000 * 60 / 6000); }
// One sixtieth is 100 units: 30 becomes 3000. The way back drops any remainder, so 2050 is shown
// as 20.
int OptAniSixtiethsToDelay(int sixtieths) { return (int)((long long)sixtieths * 6000 / 60); }

void OptAskAniDelay(HWND owner)
{
    int ja = AppIsJapanese();
    int v = GetIntDlg(owner, ja ? "ANI初期ディレイ時間設定設定" : "ANI Default Delay Option",
                      ja ? "時間(1/60秒)" : "Time(1/60s)", 20, 0, 65535, OptAniDelayToSixtieths(AppIni.delayAniTime));
    // Zero is a delay the user may enter, so only a negative result means that nothing is to be
    // stored.
    if (v >= 0)
        AppIni.delayAniTime = OptAniSixtiethsToDelay(v);
}

/* ---- AVI ---- */

void OptAviEntryText(int depth, char *out, int size)
{
    int ja = AppIsJapanese();
    // At 32 bits the colour count is left out, since 1 << 32 does not fit an int; 24 bits still
    // gives 16777216.
    if (depth >= 32)
        snprintf(out, size, ja ? "%d ビットカラー" : "%d bits Color", depth);
    else
        snprintf(out, size, ja ? "%d ビットカラー (%d 色)" : "%d bits Color (%d Colors)", depth, 1 << depth);
}

// The list's own selection serves as the working copy; the setting is read when the dialog opens
// and written on OK.
static INT_PTR CALLBACK AviProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        HWND list = GetDlgItem(w, OPT_AVI_LIST);
        // A stored depth that is not in the table leaves the first entry selected.
        int chosen = 0;
        for (int i = 0; i < 6; i++) {
            char text[64];
            OptAviEntryText(g_aviDepths[i], text, sizeof text);
            SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)text);
            if (g_aviDepths[i] == AppIni.aviSaveBpp)
                chosen = i;
        }
        SendMessageA(list, CB_SETCURSEL, chosen, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            LRESULT i = SendDlgItemMessageA(w, OPT_AVI_LIST, CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL gives -1 when nothing is selected; the setting then stays as it is.
            if (i >= 0 && i < 6)
                AppIni.aviSaveBpp = (int16_t)g_aviDepths[i];
            EndDialog(w, 1);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(w, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void OptShowAviDlg(HWND owner)
{
    DialogBoxParamA(AppModule(), DlgMakeName("AVIOPTDLG"), owner, AviProc, 0);
}

/* ---- BMP ---- */

static int g_bmpCompact; /* the working flag while the dialog is open */

static INT_PTR CALLBACK BmpProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        // Reduced to 0 or 1, so that the click handler can flip it with a plain negation.
        g_bmpCompact = (AppIni.flags & INIF_useBmpCompactBPP) != 0;
        CheckDlgButton(w, OPT_BMP_COMPACT, g_bmpCompact ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case OPT_BMP_COMPACT:
            g_bmpCompact = !g_bmpCompact;
            // The mark is set from the flag after each click, which keeps what is shown equal to
            // what OK will store.
            CheckDlgButton(w, OPT_BMP_COMPACT, g_bmpCompact ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        case IDOK:
            // Only this one bit changes; the other settings packed into flags are kept.
            if (g_bmpCompact)
                AppIni.flags |= INIF_useBmpCompactBPP;
            else
                AppIni.flags &= ~INIF_useBmpCompactBPP;
            EndDialog(w, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(w, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void OptShowBmpDlg(HWND owner)
{
    DialogBoxParamA(AppModule(), DlgMakeName("BMPDEFAULTDLG"), owner, BmpProc, 0);
}
