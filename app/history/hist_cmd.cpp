/*
 * The undo commands (Undo, Redo, Undo All, Redo All) on the frame the active view shows,
 * with the redraw each step asks for, and the dialog of the undo limit (undoMax).
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "hist.h"
#include "zlvutil.h"
#include <stdio.h>

namespace {

// Redraws after steps: everything of the document from the frame on when a step changed
// the frame's size, place or whole picture, else the rectangle.
void ShowChange(int doc, int frame, const UiRect *rect, int rectFlag, int wholeFlag)
{
    if (wholeFlag) {
        ViewDropDocCaches(doc);
        ViewRefreshFrom(doc, frame, 0);
    } else if (rectFlag) {
        ViewRecord *v = ViewCurrent();
        if (v)
            ViewUpdateChangedRect(v, rect->x, rect->y, rect->x + rect->w - 1, rect->y + rect->h - 1);
        ViewInvalidateFrom(doc, frame);
    }
}

void SayNothingDone(int redo)
{
    int jp = AppIsJapanese();
    const char *text = redo ? (jp ? "これ以上、やり直しできません。" : "Cannot redo any further.")
                            : (jp ? "これ以上、元に戻せません。" : "Cannot undo any further.");
    const char *title = redo ? (jp ? "リドゥエラー" : "Redo Error") : (jp ? "アンドゥエラー" : "Undo Error");
    ZlvMsgBox(AppMainWindow(), text, title, MB_OK, jp);
}

// The active view's frame, false without a view.
bool ActiveFrame(int *doc, int *frame, KomaRecord **k)
{
    ViewRecord *v = ViewCurrent();
    if (!v)
        return false;
    *doc = v->document, *frame = v->frame;
    *k = DocGetFrame(*doc, *frame);
    return true;
}

int OneStep(int redo, int doc, int frame, UiRect *rect, int *rectFlag, int *wholeFlag)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    if (!k)
        return 0;
    return redo ? HistRedoStep(doc, frame, &k->image, &k->alpha, rect, rectFlag, wholeFlag)
                : HistUndoStep(doc, frame, &k->image, &k->alpha, rect, rectFlag, wholeFlag);
}

} // namespace

int UndoRunStep(int redo)
{
    int doc, frame;
    KomaRecord *k;
    if (!ActiveFrame(&doc, &frame, &k))
        return 0;
    UiRect rect;
    int rectFlag = 0, wholeFlag = 0;
    if (!OneStep(redo, doc, frame, &rect, &rectFlag, &wholeFlag)) {
        SayNothingDone(redo);
        return 0;
    }
    ShowChange(doc, frame, &rect, rectFlag, wholeFlag);
    return 1;
}

int UndoRunAll(int redo)
{
    int doc, frame;
    KomaRecord *k;
    if (!ActiveFrame(&doc, &frame, &k))
        return 0;
    HWND main = AppMainWindow();
    BusySet(main, 1);
    UiRect all;
    UiRectSetEmpty(&all);
    int any = 0, whole = 0, anyRect = 0;
    for (;;) {
        UiRect rect;
        int rectFlag = 0, wholeFlag = 0;
        if (!OneStep(redo, doc, frame, &rect, &rectFlag, &wholeFlag))
            break;
        any = 1;
        whole |= wholeFlag;
        if (rectFlag && !whole) {
            UiRectUnion(&all, &rect);
            anyRect = 1;
        }
    }
    BusySet(main, 0);
    if (!any) {
        SayNothingDone(redo);
        return 0;
    }
    // the views are redrawn once, after the last step
    ShowChange(doc, frame, &all, anyRect, whole);
    return 1;
}

void UndoCmdUndo(void) { UndoRunStep(0); }
void UndoCmdRedo(void) { UndoRunStep(1); }
void UndoCmdAllUndo(void) { UndoRunAll(0); }
void UndoCmdAllRedo(void) { UndoRunAll(1); }

/* ---------------------------------------------------------------------------
 * The undo limit's dialog
 * ------------------------------------------------------------------------- */

namespace {

enum { IdBar = 1025, IdValue = 1026, LimitLow = 5, LimitHigh = 1000 };

void ShowLimit(HWND dlg, int value)
{
    char text[32];
    if (value < LimitLow || value >= LimitHigh)
        lstrcpyA(text, AppIsJapanese() ? "無制限" : "No limits");
    else
        sprintf(text, "%d", value);
    SetDlgItemTextA(dlg, IdValue, text);
}

int WINAPI LimitMoved(HWND bar, int, WPARAM, int pos)
{
    SetScrollParam(bar, SB_CTL, pos, -1, -1, 0, TRUE);
    ShowLimit(GetParent(bar), pos);
    return 1;
}

INT_PTR CALLBACK LimitDlgProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        int value = HistGetUndoMax();
        SetScrollParam(GetDlgItem(w, IdBar), SB_CTL, value, LimitLow, LimitHigh, 0, TRUE);
        ShowLimit(w, value);
        return TRUE;
    }
    case WM_HSCROLL:
        if (GetDlgCtrlID((HWND)lp) == IdBar)
            ScrollMessageProc((HWND)lp, SB_CTL, wp, LimitMoved, 1, 1, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDOK: {
            int pos = LimitHigh;
            GetScrollParam(GetDlgItem(w, IdBar), SB_CTL, &pos, nullptr, nullptr, nullptr);
            // applies from the next push; the histories are not trimmed now
            HistSetUndoMax(pos);
            EndDialog(w, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(w, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    (void)lp;
    return FALSE;
}

} // namespace

void UndoShowMaxDlg(HWND owner)
{
    DialogBoxParamA(AppModule(), DlgMakeName("UndoMaxDlg"), owner, LimitDlgProc, 0);
}
