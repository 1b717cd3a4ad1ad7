/*
 * The format bar: the save type of the current document, chosen in the format combo (the
 * control item of command 54, first on palette 1), decides which format-dependent
 * commands the bar shows. Types that cannot be saved are shown and saved as a type that
 * keeps what they can hold.
 */
#include "shell.h"
#include "services.h"
#include <string.h>

#define FORMAT_COMBO_ID 40100

static int g_fileType;        // the type the combo shows; 0 before the combo exists
static int g_typeRefresh = 1; // a type change redraws the current document
static int g_added;           // a command has been put on the bar in this rebuild
static int g_rebuilding;      // a rebuild runs (its WM_SIZE may ask for another)

int CmdGetFileType(void) { return g_fileType; }
void CmdSetTypeRefresh(int on) { g_typeRefresh = on != 0; }

int DocTypeHasFrameAttrs(int type)
{
    return RasIsLibraryMultiKoma(type) &&
           (RasIsLibraryTransparent(type) || RasIsLibraryInterlace(type) || RasIsLibraryDelay(type) ||
            RasIsLibraryDisposM(type) || RasIsLibraryOffset(type) || RasIsLibraryUserInput(type) ||
            RasIsLibraryKomaComment(type));
}

int DocSaveableType(int type)
{
    if (RasHasSaveRtn(type))
        return type;
    int transparent = RasIsLibraryTransparent(type), multi = RasIsLibraryMultiKoma(type);
    const char *pattern = transparent && multi ? "*.gif" : transparent ? "*.png" : multi ? "*.avi" : "*.bmp";
    int result = GetRasFileType(pattern, 0);
    // (a pattern no plug-in has comes back as the fallback entry 0)
    if (result == 0 || lstrcmpiA(RasFileExtType(result), RasFileExtType(0)) == 0)
        result = GetRasFileType("*.bmp", 0);
    return result;
}

static HWND Combo(HWND palette) { return palette ? GetDlgItem(palette, FORMAT_COMBO_ID) : nullptr; }

static int IsSaveable(int i) { return DocSaveableType(i) == i; }

// The longest display text of the savable types in the palette font; 0 when there is none.
static int MeasureTypes(int *width, int *height)
{
    *width = *height = 0;
    int n = 0;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, CmdGetPaletteFont() ? (HGDIOBJ)CmdGetPaletteFont() : GetStockObject(DEFAULT_GUI_FONT));
    for (int i = 1; i < RasFileTypeCnt(); i++) {
        if (!IsSaveable(i))
            continue;
        n++;
        const char *text = RasFileTextType(i);
        SIZE s = {0, 0};
        GetTextExtentPoint32A(dc, text, lstrlenA(text), &s);
        if (s.cx > *width)
            *width = s.cx;
        if (s.cy > *height)
            *height = s.cy;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return n;
}

// (before the raster core has started there is nothing to list yet: the combo keeps its
// place, empty, so that the palettes lay out as they will)
static const int kNoTypesWidth = 120;

int CmdFormatComboSize(int *w, int *h)
{
    int tw, th;
    int n = MeasureTypes(&tw, &th);
    if (n == 0 && RasFileTypeCnt() > 0)
        return 0;
    if (n == 0)
        tw = kNoTypesWidth - 22, th = 20;
    *w = tw + 22;
    *h = th < 20 ? 20 : th;
    return 1;
}

void CmdSetFormatComboFont(HWND palette)
{
    HWND combo = Combo(palette);
    if (combo && CmdGetPaletteFont())
        SendMessageA(combo, WM_SETFONT, (WPARAM)CmdGetPaletteFont(), TRUE);
}

void CmdFillFormatCombo(HWND palette)
{
    HWND combo = Combo(palette);
    if (!combo)
        return;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 1; i < RasFileTypeCnt(); i++)
        if (IsSaveable(i))
            SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)RasFileTextType(i));
    int sel = (int)SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)RasFileTextType(DocSaveableType(g_fileType)));
    if (sel >= 0)
        SendMessageA(combo, CB_SETCURSEL, (WPARAM)sel, 0);
}

static void ShowFileType(HWND palette, int type);

void CmdCreateFormatCombo(HWND palette, int x, int y)
{
    int w, h;
    if (!CmdFormatComboSize(&w, &h))
        return;
    int n = 0;
    for (int i = 1; i < RasFileTypeCnt(); i++)
        n += IsSaveable(i);
    HWND combo = CreateWindowExA(0, "COMBOBOX", "",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER | WS_VSCROLL | CBS_AUTOHSCROLL |
                                     CBS_DROPDOWNLIST,
                                 x, y, w, h + 20 * n, palette, (HMENU)(INT_PTR)FORMAT_COMBO_ID, AppModule(), nullptr);
    if (!combo)
        return;
    CmdSetFormatComboFont(palette);
    CmdFillFormatCombo(palette);
    ShowFileType(palette, GetRasFileType("*.gif", 0));
}

// The format bar's commands for a type, in their order.
static void AddCommand(int id)
{
    if (id < 0) {
        CmdPaletteAddGap(1);
        return;
    }
    if (!g_added) {
        CmdPaletteAddGap(1);
        g_added = 1;
    }
    CmdPaletteAdd(1, id, 0);
}

static void AddCommands(const int *ids, int n)
{
    for (int i = 0; i < n; i++)
        AddCommand(ids[i]);
}

static void ShowAttributes(void)
{
    int views = ViewCount() > 0;
    int doc = views ? DocCurrent() : -1;
    DocRecord *d = DocGet(doc);
    KomaRecord *k = views ? DocGetFrame(doc, ViewCurrentFrame()) : nullptr;
    uint32_t modified = d ? d->flags & DOC_MODIFIED : 0;
    AttrSetInterlace(k ? (k->flags & KOMA_INTERLACE) != 0 : 0);
    if (k && (k->flags & KOMA_TRANSPARENT))
        AttrSetTransColor(k->keyColor);
    AttrSetTransparent(k ? (k->flags & KOMA_TRANSPARENT) != 0 : 0);
    // (showing a frame's state is no change of the document)
    if ((d = DocGet(doc)) != nullptr)
        d->flags = (d->flags & ~DOC_MODIFIED) | modified;
}

// Steps of a rebuild that only lay the bar out (also after a change of the bar's width).
void CmdLayoutFormatCommands(int type)
{
    g_added = 0;
    CmdLayoutFormatBar();
    if (RasIsLibraryMultiKoma(type)) {
        AddCommand(-1);
        if (DocTypeShowsBefore(type)) {
            static const int before[] = {41, 42, 67};
            AddCommands(before, 3);
        }
        if (RasIsLibraryUseMoveOffset(type))
            AddCommand(43);
        static const int walk[] = {44, 45, 46, 47, 48, -1, 58, 59, 60};
        AddCommands(walk, 9);
        if (RasIsLibraryCompactKomaData(type)) {
            static const int compact[] = {55, 56, 57};
            AddCommands(compact, 3);
        }
        static const int order[] = {-1, 63, 64};
        AddCommands(order, 3);
    } else if (DocTypeShowsBefore(type)) {
        static const int before[] = {-1, 41, 42, 67, -1};
        AddCommands(before, 5);
    }
    if (RasIsLibraryOffset(type))
        AddCommand(65);
    if (RasIsLibraryUseConv(type))
        AddCommand(66);
    if (DocTypeHasFrameAttrs(type))
        AddCommand(61);
    if (RasIsLibraryFileAuthor(type) || RasIsLibraryFileTitle(type) || RasIsLibraryFileCopyright(type) ||
        RasIsLibraryFileSoftware(type) || RasIsLibraryFileDescription(type))
        AddCommand(62);
    if (RasIsLibraryRoop(type)) {
        AddCommand(68);
        AddCommand(69);
    }
    if (RasIsLibraryUseLocalPalette(type))
        AddCommand(70);
    if (RasIsLibraryInterlace(type) || RasIsLibraryTransparent(type)) {
        AddCommand(-1);
        if (RasIsLibraryInterlace(type))
            AddCommand(28);
        if (RasIsLibraryTransparent(type)) {
            AddCommand(29);
            AddCommand(30);
        }
    }
    if (RasIsLibraryUseAlphaData(type)) {
        AlphaShowLevel();
        AlphaShowWidth();
        AlphaShowMode();
        AlphaShowPolyMode();
        static const int alpha[] = {-1, 92, 103, 93, 98, 99, 100, 101, 102, 94, 96, 95, 97, -1};
        AddCommands(alpha, 14);
    }
    if (RasIsLibraryDelay(type))
        AddCommand(71);
    if (RasIsLibraryDisposM(type))
        AddCommand(72);
    if (RasIsLibraryKomaComment(type))
        AddCommand(73);
}

void CmdShowFormatCommands(int type)
{
    int hadButton = CmdOnFormatBar(CmdGetCurrent());
    CmdLayoutFormatCommands(type);
    if (hadButton && !CmdOnFormatBar(CmdGetCurrent()))
        CmdClick(CMD_PAN);
    g_fileType = type;
    ShowAttributes();
    HWND bar = CmdGetPaletteWnd(1);
    if (AppMainWindow() && !g_rebuilding) {
        g_rebuilding = 1;
        SendMessageA(AppMainWindow(), WM_SIZE, SIZE_RESTORED, 0);
        g_rebuilding = 0;
    }
    if (bar)
        InvalidateRect(bar, nullptr, TRUE);
    if (g_typeRefresh && ViewCount() > 0) {
        ViewDropDocCaches(DocCurrent());
        ViewRefreshFrom(DocCurrent(), 0, 0);
    }
}

static void ShowFileType(HWND palette, int type)
{
    type = DocSaveableType(type);
    HWND combo = Combo(palette);
    if (combo) {
        int sel = (int)SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)RasFileTextType(type));
        if (sel >= 0)
            SendMessageA(combo, CB_SETCURSEL, (WPARAM)sel, 0);
    }
    CmdShowFormatCommands(type);
}

void CmdSelectFileType(int type, int force)
{
    if (force || type != g_fileType)
        ShowFileType(CmdGetPaletteWnd(1), type);
}

void CmdFormatComboChanged(void)
{
    HWND combo = Combo(CmdGetPaletteWnd(1));
    int type = 0;
    int sel = combo ? (int)SendMessageA(combo, CB_GETCURSEL, 0, 0) : -1;
    if (sel >= 0) {
        char text[256] = "";
        if (SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)sel, 0) < (LRESULT)sizeof text)
            SendMessageA(combo, CB_GETLBTEXT, (WPARAM)sel, (LPARAM)text);
        type = RasFileTypeFromTextType(text);
    }
    if (type != g_fileType)
        CmdShowFormatCommands(type);
    DocRecord *d = ViewCount() > 0 ? DocGet(DocCurrent()) : nullptr;
    if (d)
        d->saveType = type;
}
