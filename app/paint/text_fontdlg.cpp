/*
 * The font dialog of the text tool: one modeless dialog that stays open while the tool is
 * current. Every change is written at once into the text settings and re-previews a
 * placed text. The size bars and the shadow-offset bars come in pairs with a third,
 * synchronised bar that scales both values of its pair together.
 *
 * The face list is built once per process: the installed fonts enumerated once, sorted
 * by name with case ignored, each name kept once.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../shell/newpic.h"
#include "../history/fx_dlg.h"
#include "tool_ptext.h"

// Collects the installed fonts into one process-wide array and runs the dialog that edits the text
// tool's settings. The dialog only reads the array, so FontListBuild has to run before
// FontChangeDlgCreate for any faces to appear. Scroll bars and number boxes both report through
// TextScrollChanged, which moves the bars and then calls TextSetOption to copy a control's state
// into AppIni. Each such write lies between TextPreviewOff and TextPreviewOn, and so does the
// copying of typed text in TextReadEdit. The window handle, the mark bitmaps and the subclassed
// text box live in g_dlg from WM_INITDIALOG to WM_DESTROY.
enum {
    IdFace = 1014, IdHeightEdit = 1015, IdWidthEdit = 1016, IdWeight = 1017, IdItalic = 1018,
    IdShadowXLabel = 1019, IdShadowYLabel = 1020, IdRangeLow = 1057, IdRangeHigh = 1058,
    IdPlain = 1097, IdShadow = 1098, Id3D = 1099, IdHeightBar = 1100, IdWidthBar = 1101, IdShadowXBar = 1102,
    IdSizeSync = 1103, IdShadowYBar = 1104, IdShadowSync = 1105, IdAngleBar = 1106, IdAngleEdit = 1139,
    IdText = 1157
};

#define FONT_TRUETYPE 4 /* TRUETYPE_FONTTYPE */
#define MARK_SIZE 12

// ---------------------------------------------------------------------------
// The face list
// ---------------------------------------------------------------------------

static struct {
    FontListEntry *entries; // RasMalloc block of capacity entries
    int count;              // entries stored
    int capacity;           // 4, then doubled
} g_fonts;

int FontListCount(void) { return g_fonts.count; }
// The pointer leads into the list's own block, so it is good only until the list is freed or
// grows. An index outside 0 to count - 1 gives null.
const FontListEntry *FontListAt(int index)
{
    return index >= 0 && index < g_fonts.count ? &g_fonts.entries[index] : nullptr;
}

// With the count back at 0, the next FontListBuild enumerates the fonts again.
void FontListFree(void)
{
    if (g_fonts.entries)
        RasFree(g_fonts.entries);
    g_fonts.entries = nullptr;
    g_fonts.count = g_fonts.capacity = 0;
}

// Copies as many whole characters as fit in TEXT_FACE_SIZE - 1 bytes and ends them with a zero;
// out must hold TEXT_FACE_SIZE bytes. A null face gives an empty name.
void TextCopyFace(char *out, const char *face)
{
    int keep = 0;
    if (face)
        while (face[keep]) {
            int step = TextIsDbcsPair(face + keep) ? 2 : 1;
            // A two-byte character that meets a single free byte is dropped whole, so the name
            // never ends in half a character.
            if (keep + step > TEXT_FACE_SIZE - 1)
                break;
            keep += step;
        }
    if (keep)
        memcpy(out, face, (size_t)keep);
    out[keep] = 0;
}

// 1 when the list has room for one more entry (grown when needed).
static int FontListRoom(void)
{
    if (g_fonts.count < g_fonts.capacity)
        return 1;
    int capacity = g_fonts.capacity ? g_fonts.capacity * 2 : 4;
    // RasMalloc takes its size as an int, so a capacity whose byte count would not fit in one is
    // refused.
    if (capacity > (int)(0x7FFFFFFF / sizeof(FontListEntry)))
        return 0;
    // The new block is obtained before the old one is given up, so a failed allocation leaves the
    // list as it was.
    FontListEntry *grown = (FontListEntry *)RasMalloc((int)(capacity * sizeof(FontListEntry)));
    if (!grown)
        return 0;
    if (g_fonts.entries) {
        memcpy(grown, g_fonts.entries, g_fonts.count * sizeof(FontListEntry));
        RasFree(g_fonts.entries);
    }
    g_fonts.entries = grown;
    g_fonts.capacity = capacity;
    return 1;
}

// Enumeration callback: stores one font and returns 1 to go on. Returning 0 stops the enumeration,
// and the entries stored so far stay in the list.
static int CALLBACK FontListAdd(const LOGFONTA *font, const TEXTMETRICA *metrics, DWORD type, LPARAM data)
{
    (void)metrics, (void)data;
    if (!font || !FontListRoom())
        return 0;
    // (the face field of a LOGFONT holds at most 32 bytes: read no further)
    char face[LF_FACESIZE + 1];
    memcpy(face, font->lfFaceName, LF_FACESIZE);
    // A name that fills all 32 bytes need not carry its own terminator; this byte makes sure the
    // scan in TextCopyFace ends.
    face[LF_FACESIZE] = 0;
    FontListEntry *e = &g_fonts.entries[g_fonts.count++];
    TextCopyFace(e->face, face);
    e->type = (int32_t)type;
    return 1;
}

static int PlatformEnumFonts(HDC dc, FONTENUMPROCA callback, LPARAM data)
{
    // With a null face name EnumFonts reports one font of each typeface, not every style and size
    // of it.
    return EnumFontsA(dc, nullptr, callback, data);
}

// Fills the list through the given enumerator, or through the platform's when it is null, and
// returns the number of entries. A list that already has entries is returned as it is; one that
// stayed empty is enumerated again at the next call.
int FontListBuild(FontEnumerator enumerator)
{
    if (g_fonts.count > 0)
        return g_fonts.count;
    HDC screen = GetDC(nullptr);
    (enumerator ? enumerator : PlatformEnumFonts)(screen, FontListAdd, 0);
    ReleaseDC(nullptr, screen);
    // ascending by name, case ignored: entry i is exchanged with every later one that is smaller
    FontListEntry *e = g_fonts.entries;
    for (int i = 0; i + 1 < g_fonts.count; i++)
        for (int k = i + 1; k < g_fonts.count; k++)
            if (_stricmp(e[k].face, e[i].face) < 0) {
                FontListEntry t = e[i];
                e[i] = e[k];
                e[k] = t;
            }
    // Equal names are neighbours after the sort, so comparing with the last kept entry is enough:
    // Arial, ARIAL, Courier leaves two. kept never passes i, so no unread entry is overwritten.
    int kept = 0;
    for (int i = 0; i < g_fonts.count; i++)
        if (kept == 0 || _stricmp(e[i].face, e[kept - 1].face) != 0)
            e[kept++] = e[i];
    g_fonts.count = kept;
    return kept;
}

// ---------------------------------------------------------------------------
// The dialog
// ---------------------------------------------------------------------------

static struct {
    HWND window;          // the dialog, null when closed
    HBITMAP mark, mask;   // the TrueType mark and its mask
    int textHeight;       // text height of the face list's DC at the last dialog start
    // The sync bars scale from these values and not from the bars' present positions, so rounding
    // and clamping do not add up while a sync bar is dragged.
    int rememberedH, rememberedW;   // size bars as last set one by one
    int rememberedX, rememberedY;   // shadow bars (offset + 250) likewise
    WNDPROC editProc;     // the text box's own window procedure
    int starting;         // inside WM_INITDIALOG: control notifications are not changes
} g_dlg;

HWND FontChangeDlgWindow(void) { return g_dlg.window; }

// Opens the dialog, or returns the one already open. StartDialog sets g_dlg.window while
// CreateDialogParam is still running; null comes back when the dialog cannot be created.
HWND FontChangeDlgCreate(void)
{
    if (g_dlg.window)
        return g_dlg.window;
    HWND w = CreateDialogParamA(AppModule(), DlgMakeName("FontChangeDlg"), AppMainWindow(), FontChangeDlg, 0);
    if (w)
        ShowWindow(w, SW_SHOW);
    return w;
}

// Does nothing when the dialog is closed. The cleanup of g_dlg happens in the WM_DESTROY case, so
// it also runs if the window is destroyed in another way.
void FontChangeDlgDestroy(void)
{
    if (g_dlg.window)
        DestroyWindow(g_dlg.window);
}

// The TrueType mark: two overlapping letters T, dark and light, on a 12 x 12 cell; the
// mask is black where the mark is (drawn with SRCAND, then the mark with SRCPAINT).
static void MakeMarks(void)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made for the screen DC, because a new memory DC holds a monochrome bitmap and would yield
    // monochrome ones, losing the grey letter.
    g_dlg.mark = CreateCompatibleBitmap(screen, MARK_SIZE, MARK_SIZE);
    g_dlg.mask = CreateCompatibleBitmap(screen, MARK_SIZE, MARK_SIZE);
    // Each letter is a crossbar and a stem; the second is the first moved 4 right and 3 down,
    // which fills the 12 x 12 cell exactly.
    static const RECT bars[2][2] = {{{0, 0, 8, 2}, {3, 0, 5, 9}}, {{4, 3, 12, 5}, {7, 3, 9, 12}}};
    static const COLORREF colours[2] = {RGB(128, 128, 128), RGB(0, 0, 0)};
    HGDIOBJ old = SelectObject(dc, g_dlg.mask);
    UiFillRect(dc, RGB(255, 255, 255), 0, 0, MARK_SIZE, MARK_SIZE);
    for (int t = 0; t < 2; t++)
        for (int b = 0; b < 2; b++)
            UiFillRect(dc, RGB(0, 0, 0), bars[t][b].left, bars[t][b].top, bars[t][b].right, bars[t][b].bottom);
    SelectObject(dc, g_dlg.mark);
    // The mark's ground is black so that SRCPAINT adds nothing outside the letters and the item's
    // background shows through.
    UiFillRect(dc, RGB(0, 0, 0), 0, 0, MARK_SIZE, MARK_SIZE);
    for (int t = 0; t < 2; t++)
        for (int b = 0; b < 2; b++)
            UiFillRect(dc, colours[t], bars[t][b].left, bars[t][b].top, bars[t][b].right, bars[t][b].bottom);
    // The bitmap is taken out of the DC before the DC goes; both bitmaps live on in g_dlg until
    // FreeMarks.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

static void FreeMarks(void)
{
    if (g_dlg.mark)
        DeleteObject(g_dlg.mark);
    if (g_dlg.mask)
        DeleteObject(g_dlg.mask);
    g_dlg.mark = g_dlg.mask = nullptr;
}

// The angle bar and its number box can be used only when the face's type has the TrueType bit. The
// type is a set of bits, so it is tested with a mask and not compared.
static void EnableAngle(HWND dialog, int type)
{
    int on = (type & FONT_TRUETYPE) != 0;
    EnableWindow(GetDlgItem(dialog, IdAngleBar), on);
    EnableWindow(GetDlgItem(dialog, IdAngleEdit), on);
}

static int BarPos(HWND dialog, int bar) { return FxBarPos(dialog, bar); }

static void SetBar(HWND dialog, int bar, int min, int max, int pos) { FxBarInit(dialog, bar, min, max, pos); }

static int Magnitude(int v) { return v < 0 ? -v : v; }

static void SetStyleButtons(HWND dialog)
{
    // Relies on IdPlain, IdShadow and Id3D being consecutive and in the order of the style values
    // 0, 1 and 2.
    for (int i = 0; i < 3; i++)
        CheckDlgButton(dialog, IdPlain + i, AppIni.EditFontStyle == i ? BST_CHECKED : BST_UNCHECKED);
}

// Fills the controls from AppIni. The window and the starting flag are set first, because filling
// the controls already sends messages back to FontChangeDlg.
static void StartDialog(HWND dialog)
{
    g_dlg.window = dialog;
    g_dlg.starting = 1;
    HWND combo = GetDlgItem(dialog, IdFace);
    HDC dc = GetDC(combo);
    TEXTMETRICA tm;
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(combo, WM_GETFONT, 0, 0));
    g_dlg.textHeight = GetTextMetricsA(dc, &tm) ? tm.tmHeight : 0;
    SelectObject(dc, old);
    ReleaseDC(combo, dc);
    MakeMarks();
    // A stored size outside the bars' range of 1 to 1000 is replaced by 12 before any control is
    // set from it.
    if (AppIni.EditFontWidth < 1 || AppIni.EditFontWidth > 1000)
        AppIni.EditFontWidth = 12;
    if (AppIni.EditFontHeight < 1 || AppIni.EditFontHeight > 1000)
        AppIni.EditFontHeight = 12;
    FxPlaceDialog(dialog, &AppIni.FontOptionX, &AppIni.FontOptionY);
    // the faces; the entry of the face setting selected (the last such, else the first)
    int chosen = 0;
    for (int i = 0; i < FontListCount(); i++) {
        const FontListEntry *e = FontListAt(i);
        // The combo box's own index is used for the item data and the selection, so both stay
        // right even if it places the string elsewhere than at i.
        int at = (int)SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)e->face);
        if (at >= 0)
            SendMessageA(combo, CB_SETITEMDATA, at, e->type);
        if (_stricmp(e->face, AppIni.EditFontName) == 0)
            chosen = at;
    }
    SendMessageA(combo, CB_SETCURSEL, chosen, 0);
    // Selecting an item by message sends no change notification, so the angle controls are set
    // here directly.
    EnableAngle(dialog, (int)SendMessageA(combo, CB_GETITEMDATA, chosen, 0));
    int h = AppIni.EditFontHeight, w = AppIni.EditFontWidth;
    int ox = AppIni.EditFontStyleOffX, oy = AppIni.EditFontStyleOffY;
    SetBar(dialog, IdHeightBar, 1, 1000, h);
    SetBar(dialog, IdWidthBar, 1, 1000, w);
    SetBar(dialog, IdSizeSync, 1, 1000, h > w ? h : w);
    // A shadow bar runs from 0 to 500 with no offset at 250, so an offset of -30 stands at 220.
    SetBar(dialog, IdShadowXBar, 0, 500, ox + 250);
    SetBar(dialog, IdShadowYBar, 0, 500, oy + 250);
    // The sync bar takes the offset that is farther from zero, with its sign: -30 and 10 put it at
    // 220.
    SetBar(dialog, IdShadowSync, 0, 500, (Magnitude(ox) > Magnitude(oy) ? ox : oy) + 250);
    SetBar(dialog, IdAngleBar, 0, 3599, AppIni.FontAngle);
    g_dlg.rememberedH = h, g_dlg.rememberedW = w;
    g_dlg.rememberedX = ox + 250, g_dlg.rememberedY = oy + 250;
    FxSetDlgInt(dialog, IdHeightEdit, h);
    FxSetDlgInt(dialog, IdWidthEdit, w);
    FxSetDlgInt(dialog, IdShadowXLabel, ox);
    FxSetDlgInt(dialog, IdShadowYLabel, oy);
    FxSetDlgInt(dialog, IdAngleEdit, AppIni.FontAngle);
    FxSetDlgInt(dialog, IdRangeHigh, 1000);
    static const char *const weights[9] = {"Thin 100", "Thin 200", "Thin 300", "Normal", "Bold 500",
                                           "Bold 600", "Bold 700", "Bold 800", "Bold 900"};
    HWND weight = GetDlgItem(dialog, IdWeight);
    for (int i = 0; i < 9; i++)
        SendMessageA(weight, CB_ADDSTRING, 0, (LPARAM)weights[i]);
    // The list index of a weight: 400 gives 3, "Normal". Values below 100 end at the first entry
    // and values above 900 at the last.
    int wi = AppIni.EditFontWeight / 100 - 1;
    SendMessageA(weight, CB_SETCURSEL, wi < 0 ? 0 : wi > 8 ? 8 : wi, 0);
    CheckDlgButton(dialog, IdItalic, (AppIni.flags & INIF_EditFontItalic) ? BST_CHECKED : BST_UNCHECKED);
    SetStyleButtons(dialog);
    HWND edit = GetDlgItem(dialog, IdText);
    SetWindowTextA(edit, "");
    // The former procedure is kept because TextEditProc passes messages on to it, and WM_DESTROY
    // puts it back.
    g_dlg.editProc = (WNDPROC)SetWindowLongPtrA(edit, GWLP_WNDPROC, (LONG_PTR)TextEditProc);
    SetFocus(edit);
    g_dlg.starting = 0;
}

// Gives the program's command keys a first look at each key press in the text box. A key that
// CmdKeyDown takes does not reach the box; everything else goes to the box's former procedure.
LRESULT CALLBACK TextEditProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_KEYDOWN && CmdKeyDown((int)wp))
        return 0;
    return CallWindowProcA(g_dlg.editProc, w, msg, wp, lp);
}

// Reads the named control's present state into AppIni and renews the preview. Callers that move a
// bar must therefore set its position before they call this.
void TextSetOption(HWND dialog, int control)
{
    // Must come before any setting changes, so that placed text of a document no longer current is
    // stamped with the settings it was shown with.
    TextCheckView();
    TextPreviewOff();
    switch (control) {
    case IdFace: {
        HWND combo = GetDlgItem(dialog, IdFace);
        int at = (int)SendMessageA(combo, CB_GETCURSEL, 0, 0);
        int length = at >= 0 ? (int)SendMessageA(combo, CB_GETLBTEXTLEN, at, 0) : -1;
        // Leaves room for the terminator in the 256-byte buffer, and also turns away an empty name
        // and the negative length of a failed query.
        if (length > 0 && length < 256) {
            char text[256];
            char face[TEXT_FACE_SIZE];
            SendMessageA(combo, CB_GETLBTEXT, at, (LPARAM)text);
            TextCopyFace(face, text);
            if (face[0] && _stricmp(face, AppIni.EditFontName) != 0) {
                TextCopyFace(AppIni.EditFontName, face);
                EnableAngle(dialog, (int)SendMessageA(combo, CB_GETITEMDATA, at, 0));
            }
        }
        break;
    }
    case IdWeight: {
        int at = (int)SendMessageA(GetDlgItem(dialog, IdWeight), CB_GETCURSEL, 0, 0);
        if (at >= 0 && at < 9)
            AppIni.EditFontWeight = (at + 1) * 100;
        break;
    }
    case IdItalic:
        // The flag is flipped and the check box then drawn from it, so one click must lead here
        // exactly once.
        AppIni.flags ^= INIF_EditFontItalic;
        CheckDlgButton(dialog, IdItalic, (AppIni.flags & INIF_EditFontItalic) ? BST_CHECKED : BST_UNCHECKED);
        break;
    case IdPlain:
    case IdShadow:
    case Id3D:
        AppIni.EditFontStyle = control - IdPlain;
        SetStyleButtons(dialog);
        break;
    case IdHeightBar:
        AppIni.EditFontHeight = BarPos(dialog, IdHeightBar);
        break;
    case IdWidthBar:
        AppIni.EditFontWidth = BarPos(dialog, IdWidthBar);
        break;
    case IdShadowXBar:
        AppIni.EditFontStyleOffX = BarPos(dialog, IdShadowXBar) - 250;
        break;
    case IdShadowYBar:
        AppIni.EditFontStyleOffY = BarPos(dialog, IdShadowYBar) - 250;
        break;
    case IdAngleBar:
        AppIni.FontAngle = BarPos(dialog, IdAngleBar);
        break;
    }
    // Reached on every path, even when no setting changed, because the preview was taken down
    // above.
    TextPreviewOn();
}

// Rounds halves away from zero, 2.5 to 3 and -2.5 to -3, so offsets to either side of the centre
// scale alike.
static int RoundAway(double v) { return v >= 0 ? (int)floor(v + 0.5) : -(int)floor(-v + 0.5); }

// Keeps two bars and their sync bar in step. Moving one of the pair stores a new base and puts the
// sync bar on the value farther from the centre. Moving the sync bar scales both from that base:
// sizes 20 and 10 with the sync bar at 30 give a factor of 1.5, so 30 and 15.
void TextSyncPair(HWND dialog, int moved, int position, int pairA, int pairB, int sync, int labelA, int labelB,
                  int minimum, int maximum, int centre, int *rememberedA, int *rememberedB)
{
    if (moved == pairA || moved == pairB) {
        // The partner is read from its bar because an earlier sync move may have shifted it away
        // from its remembered value.
        if (moved == pairA)
            *rememberedA = position, *rememberedB = BarPos(dialog, pairB);
        else
            *rememberedB = position, *rememberedA = BarPos(dialog, pairA);
        int da = *rememberedA - centre, db = *rememberedB - centre;
        SetBar(dialog, sync, minimum, maximum, da * da > db * db ? *rememberedA : *rememberedB);
        FxSetDlgInt(dialog, moved == pairA ? labelA : labelB, position - centre);
        TextSetOption(dialog, moved);
        return;
    }
    // The remembered pair is not changed here, so dragging the sync bar far down and back again
    // restores the first proportions.
    int da = *rememberedA - centre, db = *rememberedB - centre;
    int d = da * da > db * db ? da : db;
    // With both values at the centre there is no proportion to scale; the factor 0 avoids a
    // division by zero and leaves both there.
    double f = d ? (double)(position - centre) / d : 0.0;
    int a = centre + RoundAway(f * da), b = centre + RoundAway(f * db);
    // Clamping may bend the proportion for this position: sizes 20 and 1 with the sync bar at 5
    // give 5 and 0, and the 0 becomes 1.
    a = a < minimum ? minimum : a > maximum ? maximum : a;
    b = b < minimum ? minimum : b > maximum ? maximum : b;
    SetBar(dialog, pairA, minimum, maximum, a);
    SetBar(dialog, pairB, minimum, maximum, b);
    FxSetDlgInt(dialog, labelA, a - centre);
    FxSetDlgInt(dialog, labelB, b - centre);
    // Both bars already stand at their new positions, which TextSetOption reads back.
    TextSetOption(dialog, pairA);
    TextSetOption(dialog, pairB);
}

// Takes the new position of a bar, from scrolling or from a number box, and sends it on by control
// id. The bar must be a direct child of the dialog, since its parent is used as the dialog.
int WINAPI TextScrollChanged(HWND bar, int barKind, WPARAM wp, int position)
{
    (void)barKind, (void)wp;
    HWND dialog = GetParent(bar);
    int id = GetDlgCtrlID(bar);
    // The bar ids run without a gap from IdHeightBar to IdAngleBar; the shadow bars are what the
    // last branch below is left with.
    if (id < IdHeightBar || id > IdAngleBar)
        return 1;
    if (id == IdAngleBar) {
        SetBar(dialog, IdAngleBar, 0, 3599, position);
        FxSetDlgInt(dialog, IdAngleEdit, position);
        TextSetOption(dialog, IdAngleBar);
    } else if (id == IdHeightBar || id == IdWidthBar || id == IdSizeSync) {
        TextSyncPair(dialog, id, position, IdHeightBar, IdWidthBar, IdSizeSync, IdHeightEdit, IdWidthEdit, 1, 1000, 0,
                     &g_dlg.rememberedH, &g_dlg.rememberedW);
    } else {
        TextSyncPair(dialog, id, position, IdShadowXBar, IdShadowYBar, IdShadowSync, IdShadowXLabel,
                     IdShadowYLabel, 0, 500, 250, &g_dlg.rememberedX, &g_dlg.rememberedY);
    }
    return 1;
}

// Copies the text box into the shared text buffer, growing the buffer first when it is too small,
// and previews the result.
void TextReadEdit(HWND dialog)
{
    HWND edit = GetDlgItem(dialog, IdText);
    // placed text of a document that is no longer current is stamped first, from the text
    // it was typed with; the preview lets go of the buffer before it can be replaced
    TextCheckView();
    TextPreviewOff();
    unsigned limit = (unsigned)SendMessageA(edit, EM_GETLIMITTEXT, 0, 0);
    int length = GetWindowTextLengthA(edit);
    // Sizing by the box's limit avoids regrowing while the user types: a limit of 30000 asks for
    // 30002 bytes. Above 1048576 the limit is ignored and the present length decides, so 5
    // characters ask for 7.
    int want = limit <= (1u << 20) ? (int)limit + 2 : length + 2;
    // Text set by the program may be longer than the typing limit, so the present length is a
    // lower bound in either case.
    if (want < length + 2)
        want = length + 2;
    if (TextBufferSize() < want)
        TextGrowBuffer(want);
    if (TextBuffer())
        GetWindowTextA(edit, TextBuffer(), TextBufferSize());
    TextPreviewOn();
}

static void DrawFaceItem(HWND dialog, const DRAWITEMSTRUCT *d)
{
    // An empty combo box asks for drawing with item -1; there is no text or item data to fetch
    // then.
    if (d->itemID == (UINT)-1)
        return;
    char text[256] = "";
    int length = (int)SendMessageA(d->hwndItem, CB_GETLBTEXTLEN, d->itemID, 0);
    if (length > 0 && length < (int)sizeof text)
        SendMessageA(d->hwndItem, CB_GETLBTEXT, d->itemID, (LPARAM)text);
    int selected = (d->itemState & ODS_SELECTED) != 0;
    COLORREF oldText = SetTextColor(d->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    COLORREF oldBack = SetBkColor(d->hDC, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    RECT units = {0, 0, 4, 0};
    MapDialogRect(dialog, &units);
    // Four horizontal dialog units are mapped and divided by 4 to get the pixels of one. If that
    // is 2, the mark covers 2 to 14 and the text starts at 18.
    int u = units.right / 4;
    TEXTMETRICA tm;
    GetTextMetricsA(d->hDC, &tm);
    int y = d->rcItem.top + (d->rcItem.bottom - d->rcItem.top - tm.tmHeight) / 2;
    // ETO_OPAQUE paints the whole item in the background colour along with the text, so the mark
    // and the focus frame have to be drawn after it.
    ExtTextOutA(d->hDC, 2 * u + 14, y, ETO_CLIPPED | ETO_OPAQUE, &d->rcItem, text, lstrlenA(text), nullptr);
    if ((d->itemData & FONT_TRUETYPE) && g_dlg.mark && g_dlg.mask) {
        HDC mem = CreateCompatibleDC(d->hDC);
        HGDIOBJ old = SelectObject(mem, g_dlg.mask);
        BitBlt(d->hDC, u, d->rcItem.top + 1, MARK_SIZE, MARK_SIZE, mem, 0, 0, SRCAND);
        SelectObject(mem, g_dlg.mark);
        BitBlt(d->hDC, u, d->rcItem.top + 1, MARK_SIZE, MARK_SIZE, mem, 0, 0, SRCPAINT);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    if (d->itemState & ODS_FOCUS)
        DrawFocusRect(d->hDC, &d->rcItem);
    // The DC belongs to the sender of the message, so its colours are put back.
    SetTextColor(d->hDC, oldText);
    SetBkColor(d->hDC, oldBack);
}

// The dialog closed with its close box: the command before Text is selected again (Pen
// when that was Text itself), which leaves Text and so destroys the dialog.
static void CloseToPrevious(void)
{
    int previous = CmdGetPrevious();
    if (previous == 27)
        previous = 20;
    int palette, slot;
    // The previous command is clicked only if it has a button; when it has none, or the click is
    // refused, command 50 is clicked instead. The palette and slot found are not used.
    if (!CmdFindButton(previous, &palette, &slot) || !CmdClick(previous))
        CmdClick(50);
}

INT_PTR CALLBACK FontChangeDlg(HWND dialog, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        StartDialog(dialog);
        // FALSE keeps the focus that StartDialog gave the text box; TRUE would let the dialog
        // manager choose a control.
        return FALSE;
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT *m = (MEASUREITEMSTRUCT *)lp;
        if (m->CtlID == IdFace) {
            int h = g_dlg.textHeight - 6;
            // The item never gets lower than the 12-pixel mark plus 2. A text height of 20 gives
            // 14 + 2 = 16; a height of 0, before any dialog has started, gives 14.
            m->itemHeight = (h > 12 ? h : 12) + 2;
            return TRUE;
        }
        return FALSE;
    }
    case WM_DRAWITEM:
        if (wp == IdFace) {
            DrawFaceItem(dialog, (const DRAWITEMSTRUCT *)lp);
            return TRUE;
        }
        return FALSE;
    case WM_HSCROLL:
    case WM_VSCROLL:
        // lp is null when the message comes from a window's own scroll bar and not from a control.
        if (lp)
            ScrollMessageProc((HWND)lp, SB_CTL, wp, TextScrollChanged, 1, 1, 0);
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wp), code = HIWORD(wp);
        // Filling the controls sends the same notifications as the user's changes; without this
        // test half-filled controls would be written back into the settings.
        if (g_dlg.starting)
            return TRUE;
        switch (id) {
        case IdFace:
        case IdWeight:
            TextSetOption(dialog, id);
            break;
        case IdItalic:
        case IdPlain:
        case IdShadow:
        case Id3D:
            // Other button notifications must not pass, since for the italic box each call flips
            // the setting.
            if (code == BN_CLICKED)
                TextSetOption(dialog, id);
            break;
        case IdHeightEdit:
            // Handing over TextScrollChanged makes a typed number take the same path as a scrolled
            // one, sync bar included.
            FxEditToBar(dialog, IdHeightEdit, IdHeightBar, TextScrollChanged);
            break;
        case IdWidthEdit:
            FxEditToBar(dialog, IdWidthEdit, IdWidthBar, TextScrollChanged);
            break;
        case IdAngleEdit:
            FxEditToBar(dialog, IdAngleEdit, IdAngleBar, TextScrollChanged);
            break;
        case IdText:
            TextReadEdit(dialog);
            break;
        }
        return TRUE;
    }
    case WM_MOVE:
        // The move made while the dialog is being placed at the start is not stored as the user's
        // choice.
        if (!g_dlg.starting)
            FxStorePlace(dialog, &AppIni.FontOptionX, &AppIni.FontOptionY);
        return FALSE;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off before
        // the comparison.
        if ((wp & 0xFFF0) == SC_CLOSE) {
            CloseToPrevious();
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        CloseToPrevious();
        return TRUE;
    case WM_DESTROY:
        // A parent gets WM_DESTROY before its children are destroyed, so the text box still exists
        // and receives its last messages through its own procedure.
        if (g_dlg.editProc)
            SetWindowLongPtrA(GetDlgItem(dialog, IdText), GWLP_WNDPROC, (LONG_PTR)g_dlg.editProc);
        g_dlg.editProc = nullptr;
        FreeMarks();
        // From here on FontChangeDlgCreate opens a new dialog instead of returning this one.
        g_dlg.window = nullptr;
        return FALSE;
    }
    return FALSE;
}
