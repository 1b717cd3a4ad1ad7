// The small question dialogs: "name already exists" for file drops and a question with
// two answers and a cancel button.
#include <stdlib.h>
#include <wchar.h>

#include "util_internal.h"
#include "util_resource.h"
#include "zlvutil.h"

namespace {

// State of one open "name already exists" question.
struct ExistsQuestion {
    const char *name;  // the file name asked about (system code page)
    int multiple;      // nonzero: several files, so the "All" buttons and Cancel show
    int result;        // ZLV_YAN_ answer, ZLV_YAN_CANCEL until a button is pressed
};

// State of one open three-button question.
struct ThreeButtonQuestion {
    const char *text;     // the question and the button texts, in codePage
    const char *caption;
    const char *button1;
    const char *button2;
    const char *cancelText;
    UINT codePage;
    int result;           // IDYES, IDNO or IDCANCEL (until a button is pressed)
};

// The texts of the "name already exists" question in one language.
struct ExistsTexts {
    const wchar_t *caption;
    const wchar_t *format;  // %ls is the name
    const wchar_t *buttons[6];  // 1003, 1004, 1007, 1005, 1006, cancel
};

const ExistsTexts kExistsEnglish = {
    L"Already Exist Same Name",
    L"%ls is already exist.\nDo you want to update ?\nDo yo want to save as Copy-Name ?",
    {L"Update (&Y)", L"SaveAs (&X)", L"NO (&N)", L"Update All (&A)", L"SaveAs All (&B)", L"Cancel (&C)"},
};
const ExistsTexts kExistsJapanese = {
    L"既に同じ名前が存在します",
    L"%ls は、既に存在してます。\n上書きしますか？\nそれとも別名保存しますか？",
    {L"上書き (&Y)", L"別名保存 (&X)", L"いいえ (&N)", L"すべて上書き (&A)", L"すべて別名保存 (&B)",
     L"ｷｬﾝｾﾙ (&C)"},
};
const int kExistsButtonIds[6] = {IDC_QUESTION_FIRST, IDC_QUESTION_SECOND, IDC_YAN_NO,
                                 IDC_YAN_UPDATE_ALL, IDC_YAN_SAVEAS_ALL, IDCANCEL};

void SetItemText(HWND dialog, int id, const char *text, UINT codePage)
{
    WCHAR *w = UtilWideDup(text, codePage);
    if (w)
        SetDlgItemTextW(dialog, id, w);
    free(w);
}

void InitExistsQuestion(HWND dialog, const ExistsQuestion *q)
{
    const ExistsTexts &t = ZlvUtilGetLanguage() ? kExistsJapanese : kExistsEnglish;
    SetWindowTextW(dialog, t.caption);
    // (the name comes from the file system, in the system's code page)
    WCHAR *name = UtilWideDup(q->name, CP_ACP);
    size_t size = wcslen(t.format) + (name ? wcslen(name) : 0) + 1;
    auto *text = static_cast<WCHAR *>(malloc(size * sizeof(WCHAR)));
    if (text) {
        swprintf(text, size, t.format, name ? name : L"");
        SetDlgItemTextW(dialog, IDC_QUESTION_TEXT, text);
    }
    free(text);
    free(name);
    int shown = q->multiple ? 6 : 3;
    for (int i = 0; i < shown; i++)
        SetDlgItemTextW(dialog, kExistsButtonIds[i], t.buttons[i]);
    if (q->multiple)
        return;
    // One file: only the first row of buttons shows; the dialog ends 10 pixels below it
    // (Cancel stays, out of sight, for Escape).
    RECT frame, first;
    GetWindowRect(dialog, &frame);
    GetWindowRect(GetDlgItem(dialog, IDC_QUESTION_FIRST), &first);
    DestroyWindow(GetDlgItem(dialog, IDC_YAN_UPDATE_ALL));
    DestroyWindow(GetDlgItem(dialog, IDC_YAN_SAVEAS_ALL));
    MoveWindow(dialog, frame.left, frame.top, frame.right - frame.left + 1,
               first.bottom - frame.top + 11, TRUE);
}

INT_PTR CALLBACK ExistsQuestionProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto *q = reinterpret_cast<ExistsQuestion *>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        InitExistsQuestion(dialog, reinterpret_cast<ExistsQuestion *>(lParam));
        return TRUE;
    }
    if (msg != WM_COMMAND || !q)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_QUESTION_FIRST: q->result = ZLV_YAN_UPDATE; break;
    case IDC_QUESTION_SECOND: q->result = ZLV_YAN_SAVEAS; break;
    case IDC_YAN_UPDATE_ALL: q->result = ZLV_YAN_UPDATE_ALL; break;
    case IDC_YAN_SAVEAS_ALL: q->result = ZLV_YAN_SAVEAS_ALL; break;
    case IDC_YAN_NO: q->result = ZLV_YAN_NO; break;
    case IDCANCEL: break;  // the answer stays Cancel
    default: return FALSE;
    }
    EndDialog(dialog, 0);
    return TRUE;
}

INT_PTR CALLBACK ThreeButtonProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto *q = reinterpret_cast<ThreeButtonQuestion *>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        q = reinterpret_cast<ThreeButtonQuestion *>(lParam);
        WCHAR *caption = UtilWideDup(q->caption, q->codePage);
        if (caption)
            SetWindowTextW(dialog, caption);
        free(caption);
        SetItemText(dialog, IDC_QUESTION_TEXT, q->text, q->codePage);
        SetItemText(dialog, IDC_QUESTION_FIRST, q->button1, q->codePage);
        SetItemText(dialog, IDC_QUESTION_SECOND, q->button2, q->codePage);
        SetItemText(dialog, IDCANCEL, q->cancelText, q->codePage);
        return TRUE;
    }
    if (msg != WM_COMMAND || !q)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_QUESTION_FIRST: q->result = IDYES; break;
    case IDC_QUESTION_SECOND: q->result = IDNO; break;
    case IDCANCEL: q->result = IDCANCEL; break;
    default: return FALSE;
    }
    EndDialog(dialog, 0);
    return TRUE;
}

}  // namespace

extern "C" {

int WINAPI GetYesAllNo2(HWND owner, const char *name, int multiple)
{
    ExistsQuestion q = {name, multiple, ZLV_YAN_CANCEL};
    if (owner)
        SetForegroundWindow(owner);
    const wchar_t *templ = ZlvUtilGetLanguage() ? L"GetYesAllNo2Dlgj" : L"GetYesAllNo2Dlge";
    DialogBoxParamW(UtilModule(), templ, owner, ExistsQuestionProc, (LPARAM)&q);
    return q.result;
}

int WINAPI ZlvMsgBox3(HWND owner, const char *text, const char *caption, const char *button1,
                      const char *button2, const char *cancelText, int language)
{
    ThreeButtonQuestion q = {text, caption, button1, button2, cancelText,
                             UtilTextCodePage(language), IDCANCEL};
    if (owner)
        SetForegroundWindow(owner);
    const wchar_t *templ = language ? L"GetYesAllNo3Dlgj" : L"GetYesAllNo3Dlge";
    DialogBoxParamW(UtilModule(), templ, owner, ThreeButtonProc, (LPARAM)&q);
    return q.result;
}

}  // extern "C"
