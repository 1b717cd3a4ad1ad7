/*
 * The dialogs of the frame commands: the automatic-making parameters and the disposal
 * method. Both make their radio buttons exclusive themselves, one group at a time.
 */
#include <stdio.h>
#include <string.h>
#include "../shell/shell.h"
#include "../shell/newpic.h"
#include "../shell/infodlg.h"
#include "koma.h"
#include "koma_automake.h"

/* Checks `on` and clears the other buttons of the group (count ids). */
static void CheckOne(HWND w, const int *ids, int count, int on)
{
    // An `on` that is not in ids leaves the whole group cleared.
    for (int i = 0; i < count; i++)
        CheckDlgButton(w, ids[i], ids[i] == on ? BST_CHECKED : BST_UNCHECKED);
}

// The position found doubles as the setting's value, because the id tables are laid out in value
// order. Ids outside the group give -1, so callers test for >= 0 and not for nonzero.
static int IndexOf(const int *ids, int count, int id)
{
    for (int i = 0; i < count; i++)
        if (ids[i] == id)
            return i;
    return -1;
}

/* ---- disposal method ---- */

static const int g_disposalIds[4] = {40045, 1049, 1050, 1051};

// The buttons themselves hold the choice until OK. The starting method comes in through lp, and
// the answer leaves through EndDialog as 0 to 3, or -1 for Cancel, since 0 is a valid method.
static INT_PTR CALLBACK DisposalProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        int m = (int)lp;
        CheckOne(w, g_disposalIds, 4, g_disposalIds[m >= 0 && m <= 3 ? m : 0]);
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wp);
        if (IndexOf(g_disposalIds, 4, id) >= 0) {
            CheckOne(w, g_disposalIds, 4, id);
            return TRUE;
        }
        if (id == IDOK) {
            // Stays 0 if no button is checked.
            int m = 0;
            for (int i = 0; i < 4; i++)
                if (IsDlgButtonChecked(w, g_disposalIds[i]) == BST_CHECKED) {
                    m = i;
                    break;
                }
            EndDialog(w, m);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(w, -1);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

int KomaDisposalDlg(HWND owner, int method)
{
    INT_PTR r = DialogBoxParamA(AppModule(), DlgMakeName("DISPOSALMETHODDLG"), owner, DisposalProc, method);
    // DialogBoxParamA gives -1 when the dialog cannot be created, so that failure reaches the
    // caller as a Cancel.
    return r >= 0 && r <= 3 ? (int)r : -1;
}

/* ---- automatic making ---- */

#define AM_EDIT 1061
#define AM_BAR 1062
#define AM_COLOUR 1075

// Indexed by the kind value, so the order must follow the KomaMake* constants: kind 5, rotate
// left, is button 1071.
static const int g_kindIds[9] = {1063, 1064, 1065, 1069, 1070, 1071, 1072, 1073, 1074};
static const int g_fadeIds[3] = {1068, 1066, 1067}; /* by fade value: none, in, out */
// Row by row, so index = row * 3 + column; 1134 is index 4, the middle.
static const int g_centreIds[9] = {1130, 1131, 1132, 1133, 1134, 1135, 1136, 1137, 1138};

// There is a single copy of this state, so only one of these dialogs can run at a time.
// CountScrolled gets no pointer of its own and depends on it.
static struct {
    KomaAutoMakeSettings work; /* the working values; copied out on OK */
    int settingBar;            /* 1 while the dialog writes the edit itself */
} g_am;

static void EnableCentre(HWND w)
{
    // One comparison is enough because the rotations and zooms are the last kinds, 5 to 8. Copies
    // and moves do not use the centre point.
    int on = g_am.work.kind >= KomaMakeRotateLeft;
    for (int i = 0; i < 9; i++)
        EnableWindow(GetDlgItem(w, g_centreIds[i]), on);
}

static void ShowCount(HWND w, int count)
{
    char text[16];
    snprintf(text, sizeof text, "%d", count);
    // Setting the text makes the edit send EN_CHANGE before the call returns. The flag keeps
    // WM_COMMAND from taking that for typing and reading the count back.
    g_am.settingBar = 1;
    SetDlgItemTextA(w, AM_EDIT, text);
    g_am.settingBar = 0;
}

static int WINAPI CountScrolled(HWND bar, int kind, WPARAM wp, int pos)
{
    g_am.work.count = pos;
    ShowCount(GetParent(bar), pos);
    return 1;
}

static INT_PTR CALLBACK AutoMakeProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        int count = g_am.work.count;
        // Any count outside the range becomes the maximum, not the nearest limit: 0 and 600 both
        // open as 512.
        if (count < KOMA_MAKE_MIN || count > KOMA_MAKE_MAX)
            count = KOMA_MAKE_MAX;
        g_am.work.count = count;
        SetScrollParam(GetDlgItem(w, AM_BAR), SB_CTL, count, KOMA_MAKE_MIN, KOMA_MAKE_MAX, 0, TRUE);
        ShowCount(w, count);
        CheckOne(w, g_kindIds, 9, g_kindIds[g_am.work.kind <= 8 ? g_am.work.kind : 0]);
        CheckOne(w, g_fadeIds, 3, g_fadeIds[g_am.work.fade <= 2 ? g_am.work.fade : 0]);
        CheckOne(w, g_centreIds, 9, g_centreIds[g_am.work.centre <= 8 ? g_am.work.centre : 4]);
        EnableCentre(w);
        return TRUE;
    }
    case WM_HSCROLL:
        if ((HWND)lp == GetDlgItem(w, AM_BAR))
            ScrollMessageProc((HWND)lp, SB_CTL, wp, CountScrolled, 0, 1, 0);
        return TRUE;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *di = (const DRAWITEMSTRUCT *)lp;
        // Other owner-drawn controls leave the switch and get FALSE, the default handling.
        if (di->CtlID != AM_COLOUR)
            break;
        int cw = di->rcItem.right - di->rcItem.left, ch = di->rcItem.bottom - di->rcItem.top;
        UiFillRect(di->hDC, g_am.work.background, di->rcItem.left, di->rcItem.top, di->rcItem.right,
                   di->rcItem.bottom);
        UiDrawBevel(di->hDC, di->rcItem.left, di->rcItem.top, cw, ch, 2, GetSysColor(COLOR_BTNHIGHLIGHT),
                    GetSysColor(COLOR_BTNSHADOW));
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wp), i;
        if (id == AM_EDIT && HIWORD(wp) == EN_CHANGE && !g_am.settingBar) {
            char text[16];
            GetDlgItemTextA(w, AM_EDIT, text, sizeof text);
            // An edit emptied in the middle of typing is left alone, and the count keeps its last
            // value until a digit arrives.
            if (text[0]) {
                // Raised round the read as well, so that a correction written to the edit during
                // it does not come back here as another change.
                g_am.settingBar = 1;
                int v = DlgReadIntItem(w, AM_EDIT, KOMA_MAKE_MIN, KOMA_MAKE_MAX);
                g_am.settingBar = 0;
                g_am.work.count = v;
                SetScrollParam(GetDlgItem(w, AM_BAR), SB_CTL, v, -1, -1, 0, TRUE);
            }
            return TRUE;
        }
        if ((i = IndexOf(g_kindIds, 9, id)) >= 0) {
            CheckOne(w, g_kindIds, 9, id);
            g_am.work.kind = (uint8_t)i;
            EnableCentre(w);
            return TRUE;
        }
        if ((i = IndexOf(g_fadeIds, 3, id)) >= 0) {
            CheckOne(w, g_fadeIds, 3, id);
            g_am.work.fade = (uint8_t)i;
            return TRUE;
        }
        if ((i = IndexOf(g_centreIds, 9, id)) >= 0) {
            CheckOne(w, g_centreIds, 9, id);
            g_am.work.centre = (uint8_t)i;
            return TRUE;
        }
        if (id == AM_COLOUR) {
            CHOOSECOLORA cc;
            memset(&cc, 0, sizeof cc);
            cc.lStructSize = sizeof cc;
            cc.hwndOwner = w;
            cc.rgbResult = g_am.work.background;
            cc.lpCustColors = UiCustomColours();
            // CC_RGBINIT makes the chooser start on rgbResult, the present background.
            cc.Flags = CC_RGBINIT;
            if (ChooseColorA(&cc)) {
                g_am.work.background = cc.rgbResult;
                // The button shows the colour only when WM_DRAWITEM paints it, so a new colour
                // needs a repaint.
                InvalidateRect(GetDlgItem(w, AM_COLOUR), nullptr, TRUE);
            }
            return TRUE;
        }
        // Nothing is read from the controls here: each handler has already put its change into
        // g_am.work.
        if (id == IDOK) {
            EndDialog(w, 1);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(w, 0);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

int AutoMakeDlg(HWND owner, KomaAutoMakeSettings *settings)
{
    if (!settings)
        return 0;
    // The dialog edits this copy, so the caller's settings stay as they were unless the result is
    // exactly 1; a failed creation counts as a Cancel.
    g_am.work = *settings;
    if (DialogBoxParamA(AppModule(), DlgMakeName("AutoMakeDlg"), owner, AutoMakeProc, 0) != 1)
        return 0;
    *settings = g_am.work;
    return 1;
}
