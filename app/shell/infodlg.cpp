/*
 * The version picture, the library list, the view-option dialogs with their colour
 * sample and the shared custom colours, and the main window's commands that open them
 * and the printing commands.
 */
#include "shell.h"
#include "services.h"
#include "infodlg.h"
#include "print.h"
#include "views.h"
#include <commctrl.h>
#include <stdio.h>
#include <string.h>

// the system colour chooser's 16 custom colours: one table for every chooser of the shell
// (the view options and the GIF options), kept while the program runs
static COLORREF g_custom[16];

// Hands out the table itself, not a copy, so whatever a chooser writes into it is there for the
// next one. Entry 15 does not last: VoChooseColour overwrites it each time it opens the chooser.
COLORREF *UiCustomColours(void) { return g_custom; }

/* ---------------------------------------------------------------------------
 * Version picture
 * ------------------------------------------------------------------------- */

static HBITMAP g_versionBmp; // the picture while the dialog shows it
// Set in WM_INITDIALOG and cleared once DialogBoxParamA has returned, so it is null while the
// bitmap is still being loaded.
static HWND g_versionDlg;    // the open version dialog
static int g_versionOpen;    // a version dialog is open (a second command shows nothing)

HWND DlgVersionWindow(void) { return g_versionDlg; }

// Works on g_versionBmp, which DlgVersion loads before the dialog starts and deletes only after it
// has ended; the procedure itself never owns the bitmap.
static INT_PTR CALLBACK VersionDlgProc(HWND d, UINT msg, WPARAM wp, LPARAM lp)
{
    (void)lp;
    switch (msg) {
    case WM_INITDIALOG: {
        g_versionDlg = d;
        BITMAP bm = {};
        GetObjectA(g_versionBmp, sizeof bm, &bm);
        // the client area takes the picture's size
        RECT r = {0, 0, bm.bmWidth, bm.bmHeight};
        // Grows the client rectangle by the frame that the window's styles give it, without a
        // menu. Left and top turn negative, so the size below is a difference: a 400 x 300 picture
        // with a 3-pixel border and a 20-pixel caption gives (-3, -23, 403, 303), a window of 406
        // x 326.
        AdjustWindowRectEx(&r, (DWORD)GetWindowLongA(d, GWL_STYLE), FALSE, (DWORD)GetWindowLongA(d, GWL_EXSTYLE));
        SetWindowPos(d, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(d, &ps);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, g_versionBmp);
        BITMAP bm = {};
        GetObjectA(g_versionBmp, sizeof bm, &bm);
        BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        // The bitmap has to leave the memory DC before that DC goes: a bitmap still selected into
        // a DC cannot be deleted, and DlgVersion deletes this one later.
        SelectObject(mem, old);
        DeleteDC(mem);
        EndPaint(d, &ps);
        return TRUE;
    }
    case WM_COMMAND:
        // IDCANCEL also arrives for Esc and for the close box, which the dialog manager turns into
        // this command.
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
            EndDialog(d, LOWORD(wp));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Modal: returns only when the dialog has closed. The dialog runs its own message loop, so this
// function can be entered again meanwhile; the flag turns that call away before it could replace
// the bitmap handle in use.
void DlgVersion(HINSTANCE launcher, HINSTANCE application, HWND owner)
{
    if (g_versionOpen)
        return;
    // (a copy of its own: the splash frees its picture when it closes)
    g_versionBmp = LoadBitmapA(launcher, "VersionBmp");
    // Leaves before the flag is set, so a failed load does not block a later attempt.
    if (!g_versionBmp)
        return;
    g_versionOpen = 1;
    DialogBoxParamA(application, "VersionDlg", owner, VersionDlgProc, 0);
    g_versionOpen = 0;
    g_versionDlg = nullptr;
    DeleteObject(g_versionBmp);
    g_versionBmp = nullptr;
}

/* ---------------------------------------------------------------------------
 * Library list
 * ------------------------------------------------------------------------- */

static void AddColumn(HWND list, int i, const char *text, int width)
{
    // iSubItem ties the column to the text number used for the rows: 0 is the item's own text, 1
    // and 2 are the texts set separately. The cast only satisfies the structure's non-const
    // pointer; inserting a column reads the text.
    LVCOLUMNA c = {};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    c.pszText = (char *)text;
    c.cx = width;
    c.iSubItem = i;
    SendMessageA(list, LVM_INSERTCOLUMNA, (WPARAM)i, (LPARAM)&c);
}

// Fills an empty report list, one row for each index that RasGetLibraryVersion answers. Indexes
// without an answer leave no gap, since row advances only after a successful insertion.
static void FillLibraryList(HWND list)
{
    int jp = AppIsJapanese();
    // The same bit serves as mask and as value, so the list's other extended styles stay as they
    // are.
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    AddColumn(list, 0, jp ? "ｸﾞﾗﾌｨｯｸﾗｲﾌﾞﾗﾘ名" : "Graphics Library Name", 150);
    AddColumn(list, 1, jp ? "バージョン" : "Version", 80);
    AddColumn(list, 2, jp ? "著作権" : "Copyright", 250);
    int row = 0, count = RasFileTypeCnt();
    // Starts one below the first file type: with 3 types the indexes asked are -1, 0, 1 and 2.
    for (int index = -1; index < count; index++) {
        // Emptied on each round, so a text that is not filled in shows blank and not the previous
        // library's.
        char name[300] = "", version[300] = "", copyright[300] = "";
        if (!RasGetLibraryVersion(index, name, version, copyright))
            continue;
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = name;
        int at = (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
        if (at < 0)
            continue;
        // An insertion can carry only the first column's text, so the other two follow as messages
        // of their own, reusing the same structure.
        item.iItem = at;
        item.iSubItem = 1;
        item.pszText = version;
        SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)at, (LPARAM)&item);
        item.iSubItem = 2;
        item.pszText = copyright;
        SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)at, (LPARAM)&item);
        row++;
    }
}

static INT_PTR CALLBACK LibraryDlgProc(HWND d, UINT msg, WPARAM wp, LPARAM lp)
{
    (void)lp;
    switch (msg) {
    case WM_INITDIALOG:
        FillLibraryList(GetDlgItem(d, 1003));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
            EndDialog(d, LOWORD(wp));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void DlgLibraryList(HWND owner)
{
    DialogBoxParamA(AppModule(), DlgMakeName("USELIBSVERDLG"), owner, LibraryDlgProc, 0);
}

/* ---------------------------------------------------------------------------
 * View options
 * ------------------------------------------------------------------------- */

#define VO_TEXT 1090
#define VO_COLOUR_TEXT 1128
#define VO_SET 1086
#define VO_SAMPLE 1085
// This id and the next must stay neighbours in this order: VoInit passes them to CheckRadioButton
// as the ends of a range, and every button within that range but the chosen one is cleared.
#define VO_BEAUTY 1195
#define VO_SPEEDY 1196
#define VO_MAXSIZE 1200
#define VO_RIGHT 1204
#define VO_RIGHT_CTRL 1088

// Working copy for both dialog variants: the entry functions fill it, the dialog procedure changes
// it as the user clicks, and results are copied out only after OK, so Cancel needs no undoing. The
// strings are borrowed from the caller, who waits until the dialog ends.
typedef struct VoState {
    int edit;                  // the edit-area variant (ViewOpt2Dlg)
    const char *caption;       // window title
    const char *description;   // text 1090
    const char *colourText;    // text 1128
    int set;                   // "Set up"
    COLORREF colour;           // chosen colour; -1 none
    int pattern;               // show the view background pattern when no colour is set
    int smoothing;             // More Beauty
    int maxSize;               // largest size smoothed (32000 = all)
    int popup;                 // 1 right button, 0 right button with Ctrl
} VoState;

// A single instance, so only one of these dialogs can run at a time.
static VoState g_vo;

// In the order of the combo box. VoInit relies on the positions: index 4 is the fallback and index
// 5 the entry without a number.
static const char *const kSizes[] = {"256", "512", "1024", "2048", "4096", "ALL"};

// Shows what OK would return: the colour when one is set, otherwise the background pattern in
// pattern mode, otherwise plain button face.
static void VoDrawSample(const DRAWITEMSTRUCT *di)
{
    HDC dc = di->hDC;
    RECT r = di->rcItem;
    int w = r.right - r.left, h = r.bottom - r.top;
    UiDrawBevel(dc, r.left, r.top, w, h, 2, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    // Keeps the fill inside the 2-pixel bevel: a 60 x 20 control leaves 56 x 16 for the colour.
    RECT in = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    if (g_vo.set && g_vo.colour != (COLORREF)-1) {
        UiFillRect(dc, g_vo.colour, in.left, in.top, in.right, in.bottom);
    } else if (g_vo.pattern) {
        // The face colour goes down first, as a ground for the pattern drawn over it.
        UiFillRect(dc, GetSysColor(COLOR_BTNFACE), in.left, in.top, in.right, in.bottom);
        ViewFillBackground(dc, nullptr, in.left, in.top, in.right, in.bottom);
    } else {
        UiFillRect(dc, GetSysColor(COLOR_BTNFACE), in.left, in.top, in.right, in.bottom);
    }
}

static void VoChooseColour(HWND d)
{
    CHOOSECOLORA cc = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = d;
    // The "none" marker is no real colour, so the chooser starts from the button face instead;
    // CC_RGBINIT makes it use this value.
    cc.rgbResult = g_vo.colour != (COLORREF)-1 ? g_vo.colour : GetSysColor(COLOR_BTNFACE);
    // the colour shown so far is offered as the last custom colour (entry 15 of 16)
    g_custom[15] = cc.rgbResult;
    cc.lpCustColors = g_custom;
    cc.Flags = CC_RGBINIT;
    if (!ChooseColorA(&cc))
        return;
    // Keeps the three colour bytes only, so a chosen colour can never equal the marker -1
    // (0xFFFFFFFF).
    g_vo.colour = cc.rgbResult & 0xFFFFFF;
    // Choosing a colour also turns it on. The box is ticked by hand because CheckDlgButton sends
    // no click that would reach the VO_SET case.
    g_vo.set = 1;
    CheckDlgButton(d, VO_SET, BST_CHECKED);
    InvalidateRect(GetDlgItem(d, VO_SAMPLE), nullptr, TRUE);
}

static void VoInit(HWND d)
{
    SetWindowTextA(d, g_vo.caption ? g_vo.caption : "");
    SetDlgItemTextA(d, VO_TEXT, g_vo.description ? g_vo.description : "");
    SetDlgItemTextA(d, VO_COLOUR_TEXT, g_vo.colourText ? g_vo.colourText : "");
    CheckDlgButton(d, VO_SET, g_vo.set ? BST_CHECKED : BST_UNCHECKED);
    // The plain variant ends here; what follows concerns the edit-area options alone.
    if (!g_vo.edit)
        return;
    CheckRadioButton(d, VO_BEAUTY, VO_SPEEDY, g_vo.smoothing ? VO_BEAUTY : VO_SPEEDY);
    HWND combo = GetDlgItem(d, VO_MAXSIZE);
    // Example: 1024 selects index 2, 32000 selects "ALL", and 3000 matches nothing and shows 4096.
    int shown = 4; // 4096 unless the size is in the list
    for (int i = 0; i < 6; i++) {
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)kSizes[i]);
        int value = i == 5 ? 32000 : StrToInt(kSizes[i], nullptr);
        if (value == g_vo.maxSize)
            shown = i;
    }
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)shown, 0);
    EnableWindow(combo, g_vo.smoothing);
    CheckDlgButton(d, VO_RIGHT, g_vo.popup ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(d, VO_RIGHT_CTRL, g_vo.popup ? BST_UNCHECKED : BST_CHECKED);
}

// Takes the size from the combo box's text. "ALL" in any letter case becomes 32000 and a positive
// number is taken as it is; other text, such as "0" or an empty field, leaves the former size.
static void VoReadMaxSize(HWND d)
{
    char text[32] = "";
    GetDlgItemTextA(d, VO_MAXSIZE, text, sizeof text);
    StrTrimBlanks(text, sizeof text, text);
    int ok = 0;
    int v = StrToInt(text, &ok);
    if (lstrcmpiA(text, "ALL") == 0)
        g_vo.maxSize = 32000;
    else if (ok && v > 0)
        g_vo.maxSize = v;
}

// Clicks go into g_vo at once and the sample is redrawn from there. The largest size is the
// exception: it is read from its control on OK.
static INT_PTR CALLBACK VoDlgProc(HWND d, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        VoInit(d);
        return TRUE;
    case WM_DRAWITEM:
        if (wp == VO_SAMPLE) {
            VoDrawSample((const DRAWITEMSTRUCT *)lp);
            return TRUE;
        }
        break;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case VO_SAMPLE:
            VoChooseColour(d);
            return TRUE;
        case VO_SET:
            g_vo.set = IsDlgButtonChecked(d, VO_SET) == BST_CHECKED;
            // In pattern mode, ticking the box with no colour chosen yet picks the shadow colour,
            // so that the sample changes visibly. Without pattern mode the colour stays -1, and OK
            // then still reports none.
            if (g_vo.set && g_vo.pattern && g_vo.colour == (COLORREF)-1)
                g_vo.colour = GetSysColor(COLOR_BTNSHADOW);
            InvalidateRect(GetDlgItem(d, VO_SAMPLE), nullptr, TRUE);
            return TRUE;
        case VO_BEAUTY:
        case VO_SPEEDY:
            g_vo.smoothing = LOWORD(wp) == VO_BEAUTY;
            EnableWindow(GetDlgItem(d, VO_MAXSIZE), g_vo.smoothing);
            return TRUE;
        case VO_RIGHT:
        case VO_RIGHT_CTRL:
            // Two check boxes act as one choice: the clicked one wins, and both are rewritten from
            // popup. Clicking the ticked box therefore leaves it ticked, and one of the two is
            // always on.
            g_vo.popup = LOWORD(wp) == VO_RIGHT;
            CheckDlgButton(d, VO_RIGHT, g_vo.popup ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(d, VO_RIGHT_CTRL, g_vo.popup ? BST_UNCHECKED : BST_CHECKED);
            return TRUE;
        case IDOK:
            if (g_vo.edit)
                VoReadMaxSize(d);
            EndDialog(d, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(d, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Runs the dialog on the state already in g_vo. A dialog that could not be created counts as
// Cancel, since only IDOK goes on; *outColour is then left untouched.
static int VoRun(HWND owner, const char *templateBase, COLORREF *outColour)
{
    INT_PTR r = DialogBoxParamA(AppModule(), DlgMakeName(templateBase), owner, VoDlgProc, 0);
    if (r != IDOK)
        return 0;
    if (outColour)
        *outColour = g_vo.set ? g_vo.colour : (COLORREF)-1;
    return 1;
}

int ViewOptDlg(HWND owner, const char *caption, const char *description, const char *colourText, int set,
               COLORREF colour, int patternMode, COLORREF *outColour)
{
    // Clears what the previous dialog left, including edit, which keeps VoInit and the OK case
    // away from the edit-area controls.
    memset(&g_vo, 0, sizeof g_vo);
    g_vo.caption = caption;
    g_vo.description = description;
    g_vo.colourText = colourText;
    g_vo.set = set != 0;
    g_vo.colour = colour;
    g_vo.pattern = patternMode != 0;
    return VoRun(owner, "ViewOptDlg", outColour);
}

// As ViewOptDlg, with edit set to bring in the further controls. The outputs are written only on
// OK, and each may be null.
int ViewOpt2Dlg(HWND owner, const char *caption, const char *description, const char *colourText, int set,
                COLORREF colour, int patternMode, int smoothing, int maxSize, int popupMode, COLORREF *outColour,
                int *outSmoothing, int *outMaxSize, int *outPopupMode)
{
    memset(&g_vo, 0, sizeof g_vo);
    g_vo.edit = 1;
    g_vo.caption = caption;
    g_vo.description = description;
    g_vo.colourText = colourText;
    g_vo.set = set != 0;
    g_vo.colour = colour;
    g_vo.pattern = patternMode != 0;
    g_vo.smoothing = smoothing != 0;
    g_vo.maxSize = maxSize;
    g_vo.popup = popupMode != 0;
    if (!VoRun(owner, "ViewOpt2Dlg", outColour))
        return 0;
    if (outSmoothing)
        *outSmoothing = g_vo.smoothing;
    if (outMaxSize)
        *outMaxSize = g_vo.maxSize;
    if (outPopupMode)
        *outPopupMode = g_vo.popup;
    return 1;
}

/* ---------------------------------------------------------------------------
 * The main window's commands
 * ------------------------------------------------------------------------- */

#define L(e, j) (jp ? (j) : (e))

static void EditAreaOptions(HWND main)
{
    // The macro L reads a local variable of exactly this name, so a function that uses L must
    // declare it.
    int jp = AppIsJapanese();
    IniSettings *s = &AppIni;
    COLORREF colour = s->editViewColor;
    int smoothing = (s->flags & INIF_viewWithHalfTone) != 0;
    int maxSize = s->viewHalfToneMax;
    int popup = (s->flags2 & INIF2_useEditViewPopup) != 0;
    COLORREF c;
    int sm, mx, pp;
    if (!ViewOpt2Dlg(main, L("Editting area Option", "編集エリアオプション"),
                     L("The parameters as set up in the editing area.", "編集エリアに、設定されるパラメータです。"),
                     L("Background", "背景色"), colour != (COLORREF)-1, colour, 1, smoothing, maxSize, popup, &c,
                     &sm, &mx, &pp))
        return;
    // OK without a change writes no setting and redraws nothing.
    if (c == colour && sm == smoothing && mx == maxSize && pp == popup)
        return;
    s->editViewColor = c;
    s->flags = sm ? s->flags | INIF_viewWithHalfTone : s->flags & ~INIF_viewWithHalfTone;
    s->viewHalfToneMax = mx;
    s->flags2 = pp ? s->flags2 | INIF2_useEditViewPopup : s->flags2 & ~INIF2_useEditViewPopup;
    // A new pop-up mode alone affects no drawing, so it is stored without a refresh.
    if (c != colour || sm != smoothing || mx != maxSize)
        ViewRefreshAll(0);
}

static void CellOptions(HWND main)
{
    int jp = AppIsJapanese();
    IniSettings *s = &AppIni;
    COLORREF c;
    if (!ViewOptDlg(main, L("Cell indication option", "セル画表示オプション"),
                    L("The change of color at the bottom section of the indicated area.",
                      "セル画表示の時の、下の画像の変更色です。"),
                    L("Change Color", "変更色"), (s->flags & INIF_viewChgColorBefore) != 0, s->beforeViewColor, 0,
                    &c))
        return;
    // On or off lives in the flag, apart from the colour. Switching off leaves beforeViewColor
    // alone, so the dialog offers the same colour next time.
    if (c == (COLORREF)-1) {
        s->flags &= ~INIF_viewChgColorBefore;
    } else {
        s->beforeViewColor = c;
        s->flags |= INIF_viewChgColorBefore;
    }
    // Brings the check mark of command 67 in line with the flag, which this dialog may just have
    // changed.
    CmdSetChecked(67, (s->flags & INIF_viewChgColorBefore) != 0);
    int doc = DocCount() > 0 ? DocCurrent() : 0;
    // The caches go before the invalidation, so that the repaint it causes does not draw from
    // pictures made with the old colour. Without an open document both calls get 0.
    ViewDropDocCaches(doc);
    ViewInvalidateFrom(doc, 0);
}

// The result says whether the id belongs here, not whether anything happened: a cancelled dialog,
// or printing without a document, still gives 1. In the option cases c is read only after the
// dialog returned 1, as it is not set otherwise.
int AppInfoCommand(HWND main, int id)
{
    int jp = AppIsJapanese();
    IniSettings *s = &AppIni;
    COLORREF c;
    switch (id) {
    case 40051:
        DlgVersion(AppLauncherModule(), AppModule(), main);
        return 1;
    case 40052:
        DlgLibraryList(main);
        return 1;
    case 40073:
        PrtSetupCommand(main);
        return 1;
    case 40074:
    case 40075:
        // Preview and print share this condition: a document must be open and have frames,
        // otherwise the command does nothing. DocCurrent is asked only once the count is known to
        // be above 0.
        if (DocCount() > 0 && DocHasFrames(DocCurrent())) {
            if (id == 40074)
                PrtPreviewCommand(main, DocCurrent());
            else
                PrtPrint(main, DocCurrent());
        }
        return 1;
    case 41261:
        PrtResolutionCommand(main);
        return 1;
    case 40076:
        if (ViewOptDlg(main, L("Image viewer Option", "表示イメージ オプション"),
                       L("The parameters as set up in the image viewer.", "表示イメージに、設定されるパラメータです。"),
                       L("Background", "背景色"), s->tryViewColor != (COLORREF)-1, s->tryViewColor, 0, &c))
            s->tryViewColor = c;
        return 1;
    case 40083:
        EditAreaOptions(main);
        return 1;
    case 40096:
        CellOptions(main);
        return 1;
    case 40122:
        if (ViewOptDlg(main, L("Image area option", "画像エリアオプション"),
                       L("The parameter set up in the image area.", "画像エリアに、設定されるパラメータです。"),
                       L("Background", "背景色"), s->backViewColor != (COLORREF)-1, s->backViewColor, 1, &c)) {
            // The new colour is stored even while the view area has no window; only the repaint
            // depends on it.
            s->backViewColor = c;
            if (AppViewArea())
                InvalidateRect(AppViewArea(), nullptr, TRUE);
        }
        return 1;
    }
    return 0;
}
