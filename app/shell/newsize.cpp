/*
 * The new-size dialog: a free width and height, the cursor and icon sizes of the cursor
 * and icon types that are installed, and paper sizes (the default printer's forms, or
 * the preset table shipped beside the program when there are none). A paper entry
 * brings its own resolution.
 */
#include "shell.h"
#include "services.h"
#include "newpic.h"
#include <commdlg.h>
#include <winspool.h>
#include <stdio.h>
#include <string.h>

/* ---------------------------------------------------------------------------
 * The preset list
 * ------------------------------------------------------------------------- */

int NewSizeListAdd(NewSizeList *list, int width, int height, int resX, int resY)
{
    // The capacity doubles from 4, so the fifth entry moves the list into room for 8. The old
    // block is released after the copy, and a failed allocation returns 0 with the list unchanged.
    if (list->count >= list->cap) {
        int cap = list->cap > 0 ? list->cap * 2 : 4;
        NewSizePreset *n = (NewSizePreset *)RasMalloc(cap * (int)sizeof(NewSizePreset));
        if (!n)
            return 0;
        if (list->items) {
            memcpy(n, list->items, sizeof(NewSizePreset) * list->count);
            RasFree(list->items);
        }
        list->items = n;
        list->cap = cap;
    }
    NewSizePreset *p = &list->items[list->count++];
    p->width = width, p->height = height, p->resX = resX, p->resY = resY;
    return 1;
}

void NewSizeListFree(NewSizeList *list)
{
    if (list->items)
        RasFree(list->items);
    memset(list, 0, sizeof *list);
}

// Turns a form size in thousandths of a millimetre into pixels at a resolution that keeps both
// sides under the image limit. The resolution is in hundredths of a dot per inch, hence 2540 for
// 25.4 mm: an A4 width of 210000 at 14400 (144 dpi) gives 210 * 14400 / 2540 = 1190.6, rounded to
// 1191.
int NewSizeFormToPixels(int formWidth, int formHeight, int *width, int *height, int *res)
{
    int r = 14400;
    int w = 0, h = 0;
    for (;;) {
        w = (int)((double)formWidth / 1000.0 * r / 2540.0 + 0.5);
        h = (int)((double)formHeight / 1000.0 * r / 2540.0 + 0.5);
        // A side equal to the limit is still too large here, and the resolution is halved (14400,
        // 7200, 3600) until both fit. At 0 both sides come out as 0, which ends the loop and makes
        // the function return 0.
        if ((w < AppMaxImageSize() && h < AppMaxImageSize()) || r <= 0)
            break;
        r /= 2;
    }
    *width = w, *height = h, *res = r;
    return w > 0 && h > 0 && r > 0;
}

// Reads a quoted name and four integers in the order width, height, resX, resY. The name may
// already be overwritten when a later number fails, but the four numbers are stored after the
// whole line has parsed.
int NewSizeParseLine(const char *line, char *name, int nameSize, int *width, int *height, int *resX, int *resY)
{
    int end = 0;
    if (!StrTokenQuoted(line, name, nameSize, &end) || !name[0])
        return 0;
    int values[4];
    const char *p = line + end;
    for (int i = 0; i < 4; i++) {
        char token[64];
        int used = 0, ok = 0;
        if (!StrToken(p, token, sizeof token, &used))
            return 0;
        values[i] = StrToInt(token, &ok);
        if (!ok)
            return 0;
        p += used;
    }
    *width = values[0], *height = values[1], *resX = values[2], *resY = values[3];
    return 1;
}

// Appends one list entry per usable form of the default printer and hands its name to the
// callback, returning how many were added. No default printer, or one that can't be opened, gives
// 0.
int NewSizeAddPrinterForms(NewSizeList *list, NewSizeNameProc name, void *context)
{
    PRINTDLGA pd;
    memset(&pd, 0, sizeof pd);
    pd.lStructSize = sizeof pd;
    // PD_RETURNDEFAULT fetches the default printer without showing a dialog. PD_RETURNDC also
    // makes a device context, which has to be deleted here along with freeing the two global
    // handles.
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
    if (!PrintDlgA(&pd))
        return 0;
    char printer[256] = "";
    if (pd.hDevNames) {
        DEVNAMES *dn = (DEVNAMES *)GlobalLock(pd.hDevNames);
        if (dn) {
            lstrcpynA(printer, (const char *)dn + dn->wDeviceOffset, sizeof printer);
            GlobalUnlock(pd.hDevNames);
        }
    }
    if (pd.hDC)
        DeleteDC(pd.hDC);
    if (pd.hDevNames)
        GlobalFree(pd.hDevNames);
    if (pd.hDevMode)
        GlobalFree(pd.hDevMode);
    int added = 0;
    HANDLE h = nullptr;
    if (!printer[0] || !OpenPrinterA(printer, &h, nullptr))
        return 0;
    DWORD need = 0, count = 0;
    // This call without a buffer is expected to fail; it is made for the byte count it leaves in
    // need.
    EnumFormsA(h, 1, nullptr, 0, &need, &count);
    BYTE *buffer = need > 0 && need < (64u << 20) ? (BYTE *)RasMalloc((int)need) : nullptr;
    if (buffer && EnumFormsA(h, 1, buffer, need, &need, &count)) {
        const FORM_INFO_1A *forms = (const FORM_INFO_1A *)buffer;
        for (DWORD i = 0; i < count; i++) {
            int w, hgt, r;
            if (!NewSizeFormToPixels(forms[i].Size.cx, forms[i].Size.cy, &w, &hgt, &r))
                continue;
            // The entry goes in before its name, and a failed add stops the loop without calling
            // name, so the caller's texts stay in step with the list.
            if (!NewSizeListAdd(list, w, hgt, r, r))
                break;
            // pName points into buffer, so the callback has to run before buffer is released.
            name(context, forms[i].pName ? forms[i].pName : "");
            added++;
        }
    }
    if (buffer)
        RasFree(buffer);
    ClosePrinter(h);
    return added;
}

/* ---------------------------------------------------------------------------
 * The dialog
 * ------------------------------------------------------------------------- */

enum { KindFree, KindCursor, KindAniCursor, KindIcon, KindPaper };

// State shared by the dialog procedure, its helpers and NewSizeDlgForType. A combo index is used
// directly as an index into list, so a text added to the combo needs a list entry added in the
// same order.
static struct {
    NewSizeList list;          // one entry per combo item
    BYTE kinds[4096];          // the kind of each of the first entries
    int saveType;              // the type whose interlace and transparency answer counts
    int32_t resX, resY, x, y, width, height, interlace, transparent, delay, disposal;
    COLORREF keyColor;
} g_ns;
static int g_lastIndex;        // the entry chosen last, kept while the program runs

static void AddComboItem(void *combo, const char *text)
{
    SendMessageA((HWND)combo, CB_ADDSTRING, 0, (LPARAM)text);
}

static int AddItem(HWND combo, const char *text, int kind, int w, int h, int rx, int ry)
{
    if (!NewSizeListAdd(&g_ns.list, w, h, rx, ry))
        return 0;
    if (g_ns.list.count - 1 < (int)sizeof g_ns.kinds)
        g_ns.kinds[g_ns.list.count - 1] = (BYTE)kind;
    AddComboItem(combo, text);
    return 1;
}

// 1 when the type of the pattern is installed (its own pattern leads back to it).
static int TypePresent(const char *pattern, const char **registered)
{
    int t = GetRasFileType(pattern, 0);
    const char *back = t >= 0 ? RasFileExtType(t) : nullptr;
    *registered = back;
    return back && !lstrcmpiA(back, pattern);
}

// Fallback paper list. A file that is missing, unreadable or 4 MB or larger adds nothing; a line
// that doesn't parse is skipped, while running out of memory for an entry ends the reading.
static void ReadTable(HWND combo)
{
    char path[1100];
    snprintf(path, sizeof path, "%s%s", AppProgramFolder(), AppIsJapanese() ? "newSizej.tbl" : "newSizee.tbl");
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return;
    DWORD size = GetFileSize(f, nullptr), got = 0;
    char *text = size != INVALID_FILE_SIZE && size < (4u << 20) ? (char *)RasMalloc((int)size + 1) : nullptr;
    if (text && ReadFile(f, text, size, &got, nullptr) && got == size) {
        text[size] = 0;
        char *p = text;
        while (*p) {
            char *eol = p;
            while (*eol && *eol != '\n')
                eol++;
            char line[1025];
            // Longer lines are cut to 1024 characters. The next line still starts after eol, so
            // the cut-off rest isn't read as a line of its own.
            int len = (int)(eol - p) < 1024 ? (int)(eol - p) : 1024;
            memcpy(line, p, (size_t)len);
            line[len] = 0;
            char name[256];
            int w, h, rx, ry;
            if (NewSizeParseLine(line, name, sizeof name, &w, &h, &rx, &ry) &&
                !AddItem(combo, name, KindPaper, w, h, rx, ry))
                break;
            p = *eol ? eol + 1 : eol;
        }
    }
    if (text)
        RasFree(text);
    CloseHandle(f);
}

static void PaperAdded(void *combo, const char *name)
{
    AddComboItem(combo, name);
}

// Entry 0 and no selection (CB_GETCURSEL gives -1) mean the free size, which shows the remembered
// AppIni values in editable fields; a preset shows its own size with the fields locked.
static void ShowItem(HWND w, int index)
{
    int freeSize = index < 1 || index >= g_ns.list.count;
    int width = freeSize ? AppIni.NewWidth : g_ns.list.items[index].width;
    int height = freeSize ? AppIni.NewHeight : g_ns.list.items[index].height;
    SetDlgItemInt(w, 1088, (UINT)width, TRUE);
    SetDlgItemInt(w, 1089, (UINT)height, TRUE);
    EnableWindow(GetDlgItem(w, 1088), freeSize);
    EnableWindow(GetDlgItem(w, 1089), freeSize);
}

static void Fill(HWND w)
{
    HWND combo = GetDlgItem(w, 1087);
    int jp = AppIsJapanese();
    // The free entry has to come first, because ShowItem and OnOk take an index below 1 as the
    // free size.
    AddItem(combo, jp ? "サイズ自由なデータ" : "Free size data", KindFree, AppIni.NewWidth, AppIni.NewHeight, 0, 0);
    static const struct { const char *pattern; int kind; int sizes[3]; } kTypes[] = {
        {"*.cur", KindCursor, {32, 0, 0}}, {"*.ani", KindAniCursor, {32, 0, 0}}, {"*.ico", KindIcon, {16, 32, 64}}};
    for (const auto &t : kTypes) {
        const char *pattern;
        if (!TypePresent(t.pattern, &pattern))
            continue;
        for (int s : t.sizes) {
            if (!s)
                continue;
            char text[64];
            snprintf(text, sizeof text, "%s ( %d x %d )", pattern + 2, s, s);
            AddItem(combo, text, t.kind, s, s, 0, 0);
        }
    }
    int before = g_ns.list.count;
    if (ZlvGetWindowsKind() & 0x20) {
        NewSizeAddPrinterForms(&g_ns.list, PaperAdded, combo);
        // NewSizeAddPrinterForms fills the list and the texts but not the kinds, so they are set
        // here for the entries from before on.
        for (int i = before; i < g_ns.list.count && i < (int)sizeof g_ns.kinds; i++)
            g_ns.kinds[i] = KindPaper;
    }
    if (g_ns.list.count == before)
        ReadTable(combo);
    // The list can be shorter than last time, when types or printer forms have gone; the
    // remembered index then falls back to the free size.
    if (g_lastIndex < 0 || g_lastIndex >= g_ns.list.count)
        g_lastIndex = 0;
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)g_lastIndex, 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the fields are filled by a direct call.
    ShowItem(w, g_lastIndex);
}

// Entries past the 4096 stored kinds count as free, which OnOk gives the same settings as paper.
static int KindOf(int index)
{
    return index >= 0 && index < (int)sizeof g_ns.kinds && index < g_ns.list.count ? (int)g_ns.kinds[index] : (int)KindFree;
}

// Puts the chosen size and the settings that go with it into g_ns for NewSizeDlgForType to read
// once the dialog is closed. Returns 0 to keep the dialog open.
static int OnOk(HWND w)
{
    int index = (int)SendDlgItemMessageA(w, 1087, CB_GETCURSEL, 0, 0);
    int width, height, rx = 0, ry = 0;
    if (index < 1 || index >= g_ns.list.count) {
        char text[64];
        GetDlgItemTextA(w, 1088, text, sizeof text);
        width = StrToInt(text, nullptr);
        GetDlgItemTextA(w, 1089, text, sizeof text);
        height = StrToInt(text, nullptr);
        AppIni.NewWidth = width;
        AppIni.NewHeight = height;
        index = index < 0 ? 0 : index;
    } else {
        width = g_ns.list.items[index].width;
        height = g_ns.list.items[index].height;
        rx = g_ns.list.items[index].resX;
        ry = g_ns.list.items[index].resY;
    }
    // The range from 1 to the limit, both included, is required of presets as well as typed sizes.
    if (width < 1 || width > AppMaxImageSize() || height < 1 || height > AppMaxImageSize()) {
        MessageBeep(MB_ICONWARNING);
        return 0;
    }
    int kind = KindOf(index);
    g_ns.width = width, g_ns.height = height, g_ns.resX = rx, g_ns.resY = ry;
    if (kind == KindCursor || kind == KindAniCursor || kind == KindIcon) {
        int cursor = kind != KindIcon;
        g_ns.x = g_ns.y = cursor ? 32 : 0;
        g_ns.delay = cursor ? AppIni.delayAniTime : 0;
        g_ns.interlace = 0;
        g_ns.transparent = 1;
        g_ns.keyColor = 0xFFFFFF;
        g_ns.disposal = kind == KindAniCursor ? 3 : 0;
    } else {
        g_ns.x = g_ns.y = 0;
        g_ns.delay = AppIni.delayTime;
        g_ns.interlace = (AppIni.flags & INIF_InterlaceUsually) != 0;
        g_ns.transparent = (AppIni.flags & INIF_useTransparent) != 0;
        g_ns.keyColor = AppIni.Transparent;
        g_ns.disposal = 0;
    }
    g_lastIndex = index;
    return 1;
}

static INT_PTR CALLBACK NewSizeProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        Fill(w);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case 1087:
            if (HIWORD(wp) == CBN_SELCHANGE)
                ShowItem(w, (int)SendDlgItemMessageA(w, 1087, CB_GETCURSEL, 0, 0));
            return TRUE;
        case IDOK:
            if (OnOk(w))
                EndDialog(w, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(w, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// Runs the dialog and writes the results only when it ended with OK; on Cancel, or when it can't
// be created, the caller's variables stay as they were. Interlace and transparency come back as 0
// for a negative save type or one the library doesn't support them for.
int NewSizeDlgForType(HWND owner, int saveType, int32_t *resX, int32_t *resY, int32_t *offsetX, int32_t *offsetY,
                      int32_t *width, int32_t *height, int32_t *interlace, int32_t *transparent, COLORREF *keyColor,
                      int32_t *delay, int32_t *disposal)
{
    // Must come before the memset, which would wipe the pointer to a list still held.
    NewSizeListFree(&g_ns.list);
    memset(&g_ns, 0, sizeof g_ns);
    g_ns.saveType = saveType;
    INT_PTR r = DialogBoxParamA(AppModule(), DlgMakeName("NewSizeDlg"), owner, NewSizeProc, 0);
    NewSizeListFree(&g_ns.list);
    if (r != 1)
        return 0;
    *resX = g_ns.resX, *resY = g_ns.resY;
    *offsetX = g_ns.x, *offsetY = g_ns.y;
    *width = g_ns.width, *height = g_ns.height;
    *delay = g_ns.delay;
    *disposal = g_ns.disposal;
    *keyColor = g_ns.keyColor;
    *interlace = g_ns.interlace && saveType >= 0 && RasIsLibraryInterlace(saveType);
    *transparent = g_ns.transparent && saveType >= 0 && RasIsLibraryTransparent(saveType);
    return 1;
}

int NewSizeDlg(HWND owner, int32_t *resX, int32_t *resY, int32_t *offsetX, int32_t *offsetY, int32_t *width,
               int32_t *height, int32_t *interlace, int32_t *transparent, COLORREF *keyColor, int32_t *delay,
               int32_t *disposal)
{
    return NewSizeDlgForType(owner, CmdGetFileType(), resX, resY, offsetX, offsetY, width, height, interlace,
                             transparent, keyColor, delay, disposal);
}
