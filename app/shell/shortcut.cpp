/*
 * Shortcut keys: one table of 114 entries (the commands and six view actions), each a
 * key with optional Ctrl and Shift; key presses run as a click on the command's button
 * or as a scroll or zoom of the active view. Free keys are handed out to every entry
 * without one; two dialogs show and change the bindings.
 */
#include "shell.h"
#include "services.h"
#include <commctrl.h>
#include <stdio.h>
#include <string.h>

// The table, indexed like the commands, is the settings block's (AppIni.shortcut): the
// settings file reads and writes it.

static const char *const kViewNames[6][2] = {
    {"ZoomIn", "拡大表示"},   {"ZoomOut", "縮小表示"}, {"ViewLeft", "左を表示"},
    {"ViewRight", "右を表示"}, {"ViewUp", "上を表示"}, {"ViewDown", "下を表示"}};
// Rows follow the virtual key codes VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, which are consecutive, so
// key - VK_LEFT is the row. The second index is the language flag, 1 for Japanese. CmdKeyName and
// CmdKeyParseName both rely on this order.
static const char *const kArrows[4][2] = {
    {"Left-Arrow", "←"}, {"Up-Arrow", "↑"}, {"Right-Arrow", "→"}, {"Down-Arrow", "↓"}};

KeyEntry *CmdKeyTable(void) { return AppIni.shortcut; }

// A fixed entry is passed over by CmdKeyAssignFree, by CmdKeyMatches and by the key list dialog.
// An index outside the table is ignored.
void CmdKeySetFixed(int entry)
{
    if (entry >= 0 && entry < KEY_ENTRIES)
        AppIni.shortcut[entry].flags |= KEYF_FIXED;
}

// Replaces the binding but keeps the KEYF_FIXED mark; any Shift flag is dropped. The index is not
// checked, so callers must pass a valid one.
static void Bind(int entry, int ctrl, int key)
{
    AppIni.shortcut[entry].flags = (AppIni.shortcut[entry].flags & KEYF_FIXED) | (ctrl ? KEYF_CTRL : 0);
    AppIni.shortcut[entry].key = (uint32_t)key;
}

// The clearing also wipes the fixed marks, so they are set again after it. Entries not bound here
// stay at key 0, which is what CmdKeyAssignFree looks for.
void CmdKeySetDefaults(void)
{
    memset(AppIni.shortcut, 0, sizeof AppIni.shortcut);
    CmdKeySetFixed(52);
    CmdKeySetFixed(53);
    CmdKeySetFixed(54);
    // 108 to 113 are CMD_COUNT plus the row in kViewNames. CmdKeyViewAction uses the same
    // literals, so a change in the number of commands has to be carried into both places.
    Bind(108, 1, 'W');
    Bind(109, 1, 'S');
    Bind(110, 0, VK_LEFT);
    Bind(111, 0, VK_RIGHT);
    Bind(112, 0, VK_UP);
    Bind(113, 0, VK_DOWN);
    Bind(0, 1, 'Z');
    Bind(1, 1, 'Y');
    Bind(3, 1, 'C');
    Bind(4, 1, 'V');
    Bind(44, 1, 'F');
    Bind(45, 1, 'B');
}

// Works in two passes: first it marks the combinations already in use, then it gives each unbound
// entry the first free one, in table order. Right after CmdKeySetDefaults, entry 2 gets Ctrl+A;
// entry 5 gets Ctrl+D, because A, B and C are taken by then. The pools hold 26 + 26 + 12 + 12 + 12
// = 88 combinations; once they run out, the remaining entries keep key 0.
void CmdKeyAssignFree(void)
{
    char ctrlLetter[26] = {0}, ctrlShiftLetter[26] = {0};
    char fPlain[12] = {0}, fCtrlShift[12] = {0}, fCtrl[12] = {0};
    for (int e = 0; e < KEY_ENTRIES; e++) {
        const KeyEntry *k = &AppIni.shortcut[e];
        if (k->flags & KEYF_FIXED)
            continue;
        int ctrl = k->flags & KEYF_CTRL, shift = k->flags & KEYF_SHIFT;
        if (k->key >= 'A' && k->key <= 'Z' && ctrl)
            (shift ? ctrlShiftLetter : ctrlLetter)[k->key - 'A'] = 1;
        if (k->key >= VK_F1 && k->key <= VK_F12) {
            int f = (int)k->key - VK_F1;
            // Shift is not looked at here, so a Shift+F5 binding also reserves plain F5.
            if (!ctrl)
                fPlain[f] = 1;
            else if (shift)
                fCtrlShift[f] = 1;
            else
                fCtrl[f] = 1;
        }
    }
    for (int e = 0; e < KEY_ENTRIES; e++) {
        KeyEntry *k = &AppIni.shortcut[e];
        if ((k->flags & KEYF_FIXED) || k->key)
            continue;
        // The pools are tried in a fixed order: Ctrl+letter, Ctrl+Shift+letter, F key, Ctrl+F key,
        // Ctrl+Shift+F key. done stops the later loops after the first hit. The flags can be
        // overwritten whole because fixed entries were skipped above.
        int done = 0;
        for (int i = 0; i < 26 && !done; i++)
            if (!ctrlLetter[i])
                ctrlLetter[i] = 1, k->flags = KEYF_CTRL, k->key = 'A' + i, done = 1;
        for (int i = 0; i < 26 && !done; i++)
            if (!ctrlShiftLetter[i])
                ctrlShiftLetter[i] = 1, k->flags = KEYF_CTRL | KEYF_SHIFT, k->key = 'A' + i, done = 1;
        for (int i = 0; i < 12 && !done; i++)
            if (!fPlain[i])
                fPlain[i] = 1, k->flags = 0, k->key = VK_F1 + i, done = 1;
        for (int i = 0; i < 12 && !done; i++)
            if (!fCtrl[i])
                fCtrl[i] = 1, k->flags = KEYF_CTRL, k->key = VK_F1 + i, done = 1;
        for (int i = 0; i < 12 && !done; i++)
            if (!fCtrlShift[i])
                fCtrlShift[i] = 1, k->flags = KEYF_CTRL | KEYF_SHIFT, k->key = VK_F1 + i, done = 1;
    }
}

// Letters and F keys are written to one static buffer, so the result must be used or copied before
// the next call. Key 0 and every code outside the three ranges give "UnSet".
const char *CmdKeyName(int key)
{
    static char buf[8];
    int jp = AppIsJapanese();
    if (key >= 'A' && key <= 'Z') {
        buf[0] = (char)key, buf[1] = 0;
        return buf;
    }
    if (key >= VK_LEFT && key <= VK_DOWN)
        return kArrows[key - VK_LEFT][jp];
    if (key >= VK_F1 && key <= VK_F12) {
        sprintf(buf, "F%d", key - VK_F1 + 1);
        return buf;
    }
    return "UnSet";
}

// Returns an empty string for fixed commands and for an index outside the table.
const char *CmdKeyEntryName(int entry)
{
    if (entry >= 0 && entry < CMD_COUNT)
        return (AppIni.shortcut[entry].flags & KEYF_FIXED) ? "" : CmdGetDisplayName(entry);
    if (entry >= CMD_COUNT && entry < KEY_ENTRIES)
        return kViewNames[entry - CMD_COUNT][AppIsJapanese()];
    return "";
}

// Builds the text that ParseKeyText reads back, such as Ctrl + 'W' for entry 108 by default, or
// 'UnSet' without a key. The longest result, Ctrl + Shift + 'Right-Arrow', has 28 characters, so
// out needs at least 29 bytes.
void CmdKeyFormat(char *out, int entry)
{
    out[0] = 0;
    if (entry < 0 || entry >= KEY_ENTRIES)
        return;
    const KeyEntry *k = &AppIni.shortcut[entry];
    if (k->flags & KEYF_CTRL)
        strcat(out, "Ctrl + ");
    if (k->flags & KEYF_SHIFT)
        strcat(out, "Shift + ");
    sprintf(out + strlen(out), "'%s'", CmdKeyName((int)k->key));
}

// Reverse of CmdKeyName; 0 means no key. Arrow names are compared in the current language only, so
// a text has to be parsed under the language it was formatted in.
int CmdKeyParseName(const char *name)
{
    if (!name || !name[0])
        return 0;
    // A single character other than A to Z yields 'A'. The Japanese arrows take more than one byte
    // and go on to the comparison below.
    if (!name[1])
        return name[0] >= 'A' && name[0] <= 'Z' ? name[0] : 'A';
    int jp = AppIsJapanese();
    for (int i = 0; i < 4; i++)
        if (!strcmp(name, kArrows[i][jp]))
            return VK_LEFT + i;
    if (!strcmp(name, "UnSet"))
        return 0;
    int ok = 0;
    // What remains is an F key name. VK_F1 is 112, so "F5" gives 111 + 5 = 116, which is VK_F5.
    return 111 + StrToInt(name + 1, &ok);
}

// Ignores case and returns the first match, commands before view actions, or -1 when no entry has
// the name.
int CmdKeyFindEntry(const char *name)
{
    for (int e = 0; e < CMD_COUNT; e++)
        if (!(AppIni.shortcut[e].flags & KEYF_FIXED) && !lstrcmpiA(CmdGetDisplayName(e), name))
            return e;
    for (int e = CMD_COUNT; e < KEY_ENTRIES; e++)
        if (!lstrcmpiA(CmdKeyEntryName(e), name))
            return e;
    return -1;
}

// Modifiers must agree exactly: a Ctrl+Z binding does not answer to Ctrl+Shift+Z. The double
// negation turns flag bits and arguments into 0 or 1 so that they can be compared. An entry with
// key 0 never matches.
int CmdKeyMatches(int entry, int vk, int shift, int ctrl)
{
    const KeyEntry *k = &AppIni.shortcut[entry];
    return !(k->flags & KEYF_FIXED) && k->key && (int)k->key == vk &&
           !!(k->flags & KEYF_CTRL) == !!ctrl && !!(k->flags & KEYF_SHIFT) == !!shift;
}

// Works on the last view in the list. It returns 1 even when there is no view or document, so the
// key still counts as handled.
int CmdKeyViewAction(int entry)
{
    int n = ViewCount();
    HWND v = n > 0 ? ViewWindowAt(n - 1) : nullptr;
    if (!AppViewArea() || DocCount() == 0 || !v)
        return 1;
    RECT rc;
    GetClientRect(v, &rc);
    int w = ViewToImage(v, rc.right), h = ViewToImage(v, rc.bottom);
    int sx, sy;
    ViewGetScroll(v, &sx, &sy);
    // The default target is the image point in the middle of the visible part. The arrows replace
    // one coordinate with that of a visible edge: with sx 100 and w 200, x is 200 by default, 100
    // for Left and 300 for Right. They leave step at 0, so only entries 108 and 109 ask for a zoom
    // step.
    int x = sx + w / 2, y = sy + h / 2, step = 0, in = 0;
    switch (entry) {
    case 108: step = 1, in = 1; break;
    case 109: step = 1, in = 0; break;
    case 110: x = sx; break;
    case 111: x = sx + w; break;
    case 112: y = sy; break;
    case 113: y = sy + h; break;
    }
    ViewZoomCurrentTo(v, x, y, x, y, rc.right, rc.bottom, step, in);
    return 1;
}

// The first matching entry decides. If two entries share a key, the one with the lower index runs
// and the other is never reached.
int CmdKeyLookup(int vk, int shift, int ctrl)
{
    for (int e = 0; e < KEY_ENTRIES; e++) {
        if (!CmdKeyMatches(e, vk, shift, ctrl))
            continue;
        if (e < CMD_COUNT) {
            // Returning here ends the search, so no later entry with the same key runs instead.
            if (CmdGetCurrent() == 27 && e <= 4)
                return 0; // the text box keeps undo, redo, cut, copy and paste
            return CmdClick(e);
        }
        return CmdKeyViewAction(e);
    }
    return 0;
}

int CmdKeyDown(int vk)
{
    // The high bit of GetKeyState tells that the key is down; the mask removes the toggle bit.
    int shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    int ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    return CmdKeyLookup(vk, shift, ctrl);
}

// ---- dialogs ----
enum { IDC_KEYLIST = 1091, IDC_KEYCHANGE = 1092, IDC_KEYNAME = 1093, IDC_KEYCOMBO = 1094,
       IDC_KEYCTRL = 1095, IDC_KEYSHIFT = 1096 };

typedef struct EditState {
    char name[128];      // entry name shown
    char keyText[128];   // in: the row's key text; out: the new key text
    int ctrl, shift, key;
} EditState;
// Carries one row into the edit dialog and back. EditSelectedRow fills name and keyText before
// opening it, and only OK in the dialog rewrites keyText, so Cancel leaves the row's text as it
// was.
static EditState g_edit;

// Reads modifiers and key in any order and ignores unknown words; Ctrl + Shift + 'F5' gives ctrl
// 1, shift 1 and key 116. If several quoted names occur, the last one counts.
static void ParseKeyText(const char *text, int *ctrl, int *shift, int *key)
{
    *ctrl = *shift = *key = 0;
    char tok[128];
    int pos = 0, end = 0;
    // "+" is a separator token of its own; quoted tokens give the key
    while (text[pos]) {
        while (text[pos] == ' ' || text[pos] == '+')
            pos++;
        if (!text[pos])
            break;
        if (text[pos] == '\'') {
            int e = pos + 1;
            while (text[e] && text[e] != '\'')
                e++;
            // The count passed to lstrcpynA includes the terminator. For 'F5' at position 0 the
            // closing quote is at 3, so 3 bytes are copied: F, 5 and the terminator.
            lstrcpynA(tok, text + pos + 1, e - pos);
            *key = CmdKeyParseName(tok);
            // Without a closing quote the name runs to the end of the text, and pos stays on the
            // terminator so that the outer loop ends.
            pos = text[e] ? e + 1 : e;
            continue;
        }
        end = pos;
        while (text[end] && text[end] != ' ' && text[end] != '+')
            end++;
        lstrcpynA(tok, text + pos, end - pos + 1);
        if (!lstrcmpiA(tok, "Ctrl"))
            *ctrl = 1;
        else if (!lstrcmpiA(tok, "Shift"))
            *shift = 1;
        pos = end;
    }
}

// Same form as CmdKeyFormat, but built from loose values, because the edited key is not in the
// table yet. The two must stay alike, as ParseKeyText reads both.
static void FormatKey(char *out, int ctrl, int shift, int key)
{
    out[0] = 0;
    if (ctrl)
        strcat(out, "Ctrl + ");
    if (shift)
        strcat(out, "Shift + ");
    sprintf(out + strlen(out), "'%s'", CmdKeyName(key));
}

static INT_PTR CALLBACK EditDlgProc(HWND d, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_INITDIALOG) {
        SetDlgItemTextA(d, IDC_KEYNAME, g_edit.name);
        ParseKeyText(g_edit.keyText, &g_edit.ctrl, &g_edit.shift, &g_edit.key);
        CheckDlgButton(d, IDC_KEYCTRL, g_edit.ctrl ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(d, IDC_KEYSHIFT, g_edit.shift ? BST_CHECKED : BST_UNCHECKED);
        HWND combo = GetDlgItem(d, IDC_KEYCOMBO);
        char item[16];
        // The items must be spelled as CmdKeyName spells them: the current key is selected by that
        // text, and OK passes the chosen item to CmdKeyParseName.
        for (int c = 'A'; c <= 'Z'; c++) {
            item[0] = (char)c, item[1] = 0;
            SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)item);
        }
        for (int f = 1; f <= 12; f++) {
            sprintf(item, "F%d", f);
            SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)item);
        }
        for (int a = 0; a < 4; a++)
            SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)kArrows[a][AppIsJapanese()]);
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM) "UnSet");
        // CB_SELECTSTRING takes the first item that begins with the text. This works because the
        // letter F comes before F1, and F1 before F10.
        SendMessageA(combo, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)CmdKeyName(g_edit.key));
        return TRUE;
    }
    if (msg != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wp)) {
    case IDOK: {
        char text[32] = "";
        HWND combo = GetDlgItem(d, IDC_KEYCOMBO);
        int sel = (int)SendMessageA(combo, CB_GETCURSEL, 0, 0);
        // With nothing selected, text stays empty and parses to key 0, the same as choosing UnSet.
        if (sel >= 0)
            SendMessageA(combo, CB_GETLBTEXT, (WPARAM)sel, (LPARAM)text);
        int key = CmdKeyParseName(text);
        int ctrl = IsDlgButtonChecked(d, IDC_KEYCTRL) == BST_CHECKED;
        int shift = IsDlgButtonChecked(d, IDC_KEYSHIFT) == BST_CHECKED;
        // Modifiers without a key mean nothing, so they are cleared and the row reads just
        // 'UnSet'.
        if (!key)
            ctrl = shift = 0;
        FormatKey(g_edit.keyText, ctrl, shift, key);
        EndDialog(d, IDOK);
        return TRUE;
    }
    case IDCANCEL:
        EndDialog(d, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// Expects g_edit to be filled beforehand. The result goes to g_edit.keyText only; the shortcut
// table is not touched.
int CmdShowShortCutEditDlg(HWND owner)
{
    return (int)DialogBoxParamA(AppModule(), DlgMakeName("ShortCutEditDlg"), owner, EditDlgProc, 0);
}

static void EditSelectedRow(HWND d)
{
    HWND list = GetDlgItem(d, IDC_KEYLIST);
    int row = (int)SendMessageA(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
    if (row < 0)
        return;
    LVITEMA item = {};
    item.iSubItem = 0;
    item.pszText = g_edit.name;
    item.cchTextMax = sizeof g_edit.name;
    SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
    item.iSubItem = 1;
    item.pszText = g_edit.keyText;
    item.cchTextMax = sizeof g_edit.keyText;
    SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
    if (CmdShowShortCutEditDlg(d) != IDOK)
        return;
    // Only the list row changes here. The binding takes effect when the key list dialog is closed
    // with OK.
    item.iSubItem = 1;
    item.pszText = g_edit.keyText;
    SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
}

// The list rows serve as the working copy of the bindings. The table is read when the dialog opens
// and written only on OK, so Cancel drops all edits.
static INT_PTR CALLBACK KeyDlgProc(HWND d, UINT msg, WPARAM wp, LPARAM lp)
{
    HWND list = GetDlgItem(d, IDC_KEYLIST);
    if (msg == WM_INITDIALOG) {
        int jp = AppIsJapanese();
        SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        LVCOLUMNA col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 200;
        col.pszText = (char *)(jp ? "コマンド名" : "Command");
        SendMessageA(list, LVM_INSERTCOLUMNA, 0, (LPARAM)&col);
        col.pszText = (char *)(jp ? "設定されてるキー" : "Short-Cut-key");
        SendMessageA(list, LVM_INSERTCOLUMNA, 1, (LPARAM)&col);
        // Counted apart from e because fixed entries get no row: with 52 to 54 fixed, entry 55
        // lands in row 52.
        int row = 0;
        for (int e = 0; e < KEY_ENTRIES; e++) {
            if (AppIni.shortcut[e].flags & KEYF_FIXED)
                continue;
            char key[64];
            CmdKeyFormat(key, e);
            LVITEMA item = {};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.pszText = (char *)CmdKeyEntryName(e);
            SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
            item.iSubItem = 1;
            item.pszText = key;
            SendMessageA(list, LVM_SETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
            row++;
        }
        LVITEMA sel = {};
        sel.stateMask = sel.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, 0, (LPARAM)&sel);
        return TRUE;
    }
    if (msg != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wp)) {
    case IDC_KEYCHANGE:
        EditSelectedRow(d);
        return TRUE;
    case IDOK: {
        int rows = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
        for (int r = 0; r < rows; r++) {
            char name[128], text[128];
            LVITEMA item = {};
            item.pszText = name;
            item.cchTextMax = sizeof name;
            SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)r, (LPARAM)&item);
            item.iSubItem = 1;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(list, LVM_GETITEMTEXTA, (WPARAM)r, (LPARAM)&item);
            // Row and entry numbers differ, so the entry is found again by its shown name, which
            // therefore has to be unique. A row whose name is not found changes nothing.
            int e = CmdKeyFindEntry(name);
            if (e < 0)
                continue;
            int ctrl, shift, key;
            ParseKeyText(text, &ctrl, &shift, &key);
            AppIni.shortcut[e].flags = (AppIni.shortcut[e].flags & KEYF_FIXED) | (ctrl ? KEYF_CTRL : 0) |
                              (shift ? KEYF_SHIFT : 0);
            AppIni.shortcut[e].key = (uint32_t)key;
        }
        EndDialog(d, IDOK);
        return TRUE;
    }
    case IDCANCEL:
        EndDialog(d, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

int CmdShowShortCutKeyDlg(HWND owner)
{
    // The list view class has to be registered before the dialog is created, since a dialog
    // containing a control of an unknown class does not open.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    return (int)DialogBoxParamA(AppModule(), DlgMakeName("ShortCutKeyDlg"), owner, KeyDlgProc, 0);
}
