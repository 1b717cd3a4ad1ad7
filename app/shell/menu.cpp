/*
 * The menu bar, built in code in the current language: File (with the recent files),
 * Effect, Environment, Window (with the open views) and Help, every label made by one
 * rule that adds the mnemonic and the "..." of dialog commands; and the mirror of a
 * maximized view's system menu and caption buttons.
 */
#include "shell.h"
#include "services.h"
#include <ctype.h>
#include <stdio.h>
#include <string.h>

// Builds the popups from tables of MenuItem, which AddItems turns into labels, grayed states and
// check marks. Those states are fixed when a popup is built, so other modules call MenuRefresh or
// a single MenuBuild function after documents, views or settings change. A rebuild finds its popup
// in g_bar by label and refills it in place, which works only while the language stays the same; a
// language change needs MenuRebuild. The ids given to recent files, views and mirrored items are
// ranges that the main window's command handler turns back into indexes.
static HMENU g_bar;              // the menu bar
static UINT g_mirror[16];        // system commands of the mirrored items

// Bits that can be combined. The first three gray an item while its condition isn't met; ST_SEP
// adds a separator after it.
enum { ST_DOC = 1, ST_VIEW = 2, ST_2VIEWS = 4, ST_SEP = 8 };
// The tables fill these fields by position, so their order must not change. Fields left out at the
// end of a row are 0.
typedef struct MenuItem {
    int id;              // command id, 0 = separator
    const char *english;
    const char *japanese;
    char key;            // mnemonic letter
    int dialog;          // "..." appended
    int state;           // ST_* rules
    uint32_t check;      // settings flag shown as a check mark
    int check2;          // the flag is in the second flags word
} MenuItem;

HMENU MenuGetBar(void) { return g_bar; }
void MenuReset(void) { g_bar = nullptr; }

// Writes the label without a length check, so out needs 8 bytes more than the label: 4 for the
// appended mnemonic, 3 for the dots and the terminator. In English "Save As File Name" with A and
// dialog set gives "S&ave As File Name...". In Japanese the letter follows in brackets.
void MenuMakeLabel(char *out, const char *label, char mnemonic, int dialog)
{
    if (AppIsJapanese()) {
        sprintf(out, "%s(&%c)", label, mnemonic);
    } else {
        int at = -1, n = (int)strlen(label);
        for (int i = 0; i < n; i++) {
            // Two-byte characters are stepped over whole, because their second byte can have the
            // value of a plain letter.
            if (i + 1 < n && TextIsDbcsPair(label + i)) {
                i++;
                continue;
            }
            if (toupper((unsigned char)label[i]) == toupper((unsigned char)mnemonic)) {
                at = i;
                break;
            }
        }
        // If the letter doesn't occur, the mark goes in front of the first character.
        if (at < 0)
            at = 0;
        memcpy(out, label, (size_t)at);
        out[at] = '&';
        strcpy(out + at + 1, label + at);
    }
    if (dialog)
        strcat(out, "...");
}

// Compares the full text including the & mark, ignoring case, so the label must come from
// MenuMakeLabel. Items without text, such as the owner-drawn mirror, are passed over. Returns -1
// if nothing matches.
int MenuFindPopup(HMENU bar, const char *label)
{
    int n = GetMenuItemCount(bar);
    char text[128];
    for (int i = 0; i < n; i++)
        if (GetMenuStringA(bar, (UINT)i, text, sizeof text, MF_BYPOSITION) > 0 &&
            !lstrcmpiA(text, label))
            return i;
    return -1;
}

UINT MenuGrayIfNoDoc(UINT flags) { return DocCount() == 0 ? flags | MF_GRAYED : flags; }

static void AddItems(HMENU popup, const MenuItem *items, int count)
{
    IniSettings *s = &AppIni;
    int views = ViewCount();
    for (int i = 0; i < count; i++) {
        const MenuItem *it = &items[i];
        char label[256];
        MenuMakeLabel(label, AppIsJapanese() ? it->japanese : it->english, it->key, it->dialog);
        UINT f = MF_STRING;
        if (it->state & ST_DOC)
            f = MenuGrayIfNoDoc(f);
        if ((it->state & ST_VIEW) && views < 1)
            f |= MF_GRAYED;
        if ((it->state & ST_2VIEWS) && views < 2)
            f |= MF_GRAYED;
        // check2 chooses the settings word, since the same bit can stand for different things in
        // the two.
        if (it->check && ((it->check2 ? s->flags2 : s->flags) & it->check))
            f |= MF_CHECKED;
        AppendMenuA(popup, f, (UINT_PTR)it->id, label);
        if (it->state & ST_SEP)
            AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    }
}

// Finds the popup by its label, empties it, or appends a new one; null on failure.
static HMENU PreparePopup(const char *english, const char *japanese, char key)
{
    if (!g_bar)
        return nullptr;
    char label[64];
    MenuMakeLabel(label, AppIsJapanese() ? japanese : english, key, 0);
    int pos = MenuFindPopup(g_bar, label);
    if (pos >= 0) {
        // The popup is reused so that it keeps its place in the bar. DeleteMenu also destroys a
        // submenu hanging on a deleted item, so nested popups don't pile up.
        HMENU popup = GetSubMenu(g_bar, pos);
        while (GetMenuItemCount(popup) > 0)
            DeleteMenu(popup, 0, MF_BYPOSITION);
        return popup;
    }
    HMENU popup = CreatePopupMenu();
    // Once appended, the popup belongs to the bar and goes with it. If appending fails, nobody
    // owns it and it is destroyed here.
    if (popup && !AppendMenuA(g_bar, MF_POPUP | MF_STRING, (UINT_PTR)popup, label)) {
        DestroyMenu(popup);
        popup = nullptr;
    }
    return popup;
}

void MenuBuildFile(void)
{
    static const MenuItem top[] = {
        {40057, "New", "新規作成", 'N', 1, 0},
        {40036, "Open", "開く", 'O', 1, 0},
        {40035, "Open with Picture list", "絵で開く", 'P', 1, 0},
        {40058, "Close", "閉じる", 'C', 0, ST_DOC},
        {40037, "Save", "上書き保存", 'S', 0, ST_DOC},
        {40038, "Save As File Name", "名前を付けて保存", 'A', 1, ST_DOC | ST_SEP},
        {40059, "Display Capture", "ハードコピー", 'I', 1, ST_SEP},
        {40115, "TWAIN Settings", "TWAINの設定", 'W', 1, 0},
        {40116, "Extracting TWAIN", "TWAINからの取り込み", 'G', 1, ST_SEP},
        {40074, "Print Preview", "印刷前の表示", 'V', 1, ST_DOC},
        {40073, "Print setup", "印刷設定", 'T', 1, 0},
        {40075, "Print", "印刷", 'R', 1, ST_DOC},
        {41261, "Resolution setup", "解像度設定", 'L', 1, ST_DOC | ST_SEP},
        {40071, "Restart", "もうひとつ起動", 'E', 0, ST_SEP},
    };
    // Exit has its own table because the recent files go between it and the other items.
    static const MenuItem exitItem[] = {{40039, "Exit", "終了", 'X', 0, 0}};
    HMENU popup = PreparePopup("File", "ファイル", 'F');
    if (!popup)
        return;
    AddItems(popup, top, sizeof top / sizeof top[0]);
    IniSettings *s = &AppIni;
    int n = 0;
    // The list has no gaps, so the first empty entry ends it. Entry n gets id 40061 + n and the
    // digit n + 1 as its mnemonic.
    for (; n < 8 && s->FileName[n][0]; n++) {
        char label[600];
        snprintf(label, sizeof label, "&%1ld %s", (long)(n + 1), s->FileName[n]);
        AppendMenuA(popup, MF_STRING, (UINT_PTR)(40061 + n), label);
    }
    if (n > 0)
        AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    AddItems(popup, exitItem, 1);
}

void MenuBuildEffect(void)
{
    static const MenuItem items[] = {
        {40048, "Zoom In/Out", "拡大／縮小", 'Z', 1, ST_DOC},
        {40049, "Change Size", "サイズ変更", 'S', 1, ST_DOC},
        {40145, "Rotation", "画像の回転", 'A', 1, ST_DOC},
        {40146, "Trimming", "トリミング", 'T', 0, ST_DOC},
        {41257, "Tone Curve", "トーンカーブ", 'O', 1, ST_DOC},
        {40085, "Color tone change", "色調変換", 'C', 1, ST_DOC},
        {40088, "Change color mode", "減色処理", 'M', 1, ST_DOC},
        {40106, "Emboss All", "エンボス処理（浮き彫り）", 'E', 1, ST_DOC},
        {40107, "Sharp All", "色のシャープ化（コントラスト）", 'H', 1, ST_DOC},
        {40147, "Blur All", "ぼかし処理", 'B', 0, ST_DOC},
        {40108, "Negative <-> Positive", "色反転（ネガ→ポジ）", 'I', 0, ST_DOC},
        {41259, "Outline extraction", "輪郭抽出", 'L', 1, ST_DOC},
        {41260, "Distortion(Rectangle+Shift)", "歪み補正(長方形+Shift)", 'D', 0, ST_DOC},
        {40109, "Substitution of the color", "色の置き換え", 'U', 0, ST_DOC},
        {41256, "Change to the button form", "ボタン作成", 'F', 1, ST_DOC | ST_SEP},
        {40050, "Image viewer", "表示イメージ", 'V', 1, ST_DOC},
    };
    HMENU popup = PreparePopup("Effect", "特殊効果", 'C');
    if (popup)
        AddItems(popup, items, sizeof items / sizeof items[0]);
}

// A type counts as loaded when its index maps back to the same pattern.
static int TypeLoaded(const char *pattern)
{
    int t = GetRasFileType(pattern, 0);
    const char *back = t >= 0 ? RasFileExtType(t) : nullptr;
    return back && !lstrcmpiA(back, pattern);
}

void MenuBuildEnvironment(void)
{
    HMENU popup = PreparePopup("Environment", "環境設定", 'E');
    if (!popup)
        return;
    const int mode0 = AppGetProduct()->mode == 0;
    // the language item names the other language
    const MenuItem lang = {40148, "Japanese", "English", 'J', 0, ST_SEP};
    AddItems(popup, &lang, 1);
    // Not static, because one label depends on the product mode, which is known only at run time.
    const MenuItem items[] = {
        {40055, "Undo Maximum number", "元に戻す最大回数", 'U', 1, 0},
        {40056, "Create a BackupFile", "ファイル保存時にバックアップファイルを作成する", 'F', 0, 0, INIF_NeedBackupFile},
        {40110, "File-Extension settings", "ファイルの拡張子設定", 'X', 1, ST_SEP},
        {40072, "Rotation pitch", "回転ピッチ", 'R', 1, 0},
        {40077, "Use Grid", "グリッド表示", 'I', 0, 0, INIF_EditViewOnGrid},
        {40143, "Change Grid-Offset", "グリッド間隔変更", 'D', 1, 0},
        {40122, "Image area option", "画像エリアオプション", 'P', 1, 0},
        {40083, "Editting area Option", "編集エリアオプション", 'E', 1, 0},
        {40096, "Cell indication option", "セル画表示オプション", 'C', 1, 0},
        {40076, "Image viewer Option", "表示イメージ オプション", 'V', 1, ST_SEP},
        {40104, "Minimize Command-Menu", "コマンドメニューを可能な限り小さく", 'O', 0, 0, INIF_able1LowMenu},
        {40078, "Change Menu Composition", mode0 ? "V2.70メニューで表示" : "共通ツールを縦列にまとめる", 'M', 0, 0, INIF_useMenuV270},
        {40117, "View file-menu", "ファイルメニューを表示", 'W', 0, 0, INIF_useFileMenu},
        {40112, "Change number of lines in V-Tool", "縦列ツールメニューの列数変更", 'H', 1, 0},
        {40084, "Change Short-Cut-Key", "ショートカットキーの参照・変更", 'K', 1, ST_SEP},
    };
    AddItems(popup, items, sizeof items / sizeof items[0]);
    static const struct { MenuItem item; const char *p1; const char *p2; } opts[] = {
        {{40081, "ANI Option", "ANI 初期設定", 'N', 1, 0}, "*.ani", nullptr},
        {{40111, "AVI Option", "AVI 保存設定", 'A', 1, 0}, "*.avi", nullptr},
        {{40105, "BMP Option", "BMP 初期設定", 'B', 1, 0}, "*.bmp", nullptr},
        {{40070, "GIF Option", "GIF 初期設定", 'G', 1, 0}, "*.gif", nullptr},
        {{40047, "JPEG Quality", "JPEG書き込み品質", 'Q', 1, 0}, "*.jpg", "*.jpeg"},
        {{40114, "TIFF Algorithm", "TIFF保存アルゴリズム", 'T', 1, 0}, "*.tif", "*.tiff"},
    };
    // A format's options appear only if one of its patterns is loaded; the second pattern is null
    // where there is just one.
    for (const auto &o : opts)
        if (TypeLoaded(o.p1) || (o.p2 && TypeLoaded(o.p2)))
            AddItems(popup, &o.item, 1);
    AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    HMENU pick = CreatePopupMenu();
    static const MenuItem pickItems[] = {
        {41262, "Expand a opened folder", "開いたフォルダをExpand表示", 'X', 0, 0, INIF2_ExpandOpenDir, 1},
        {41264, "Change Thumbnair Cache Folder", "画像一覧キャッシュフォルダの変更", 'F', 1, 0},
        {40141, "Delete image list files(MV.MVSD)", "画像一覧保存ファイル(MV.MVSD)の削除", 'D', 0, 0},
    };
    AddItems(pick, pickItems, 3);
    char label[128];
    MenuMakeLabel(label, AppIsJapanese() ? "絵で開く" : "Open with Picture list", 'L', 0);
    // Appending hands the submenu over to the popup, which destroys it on the next rebuild.
    AppendMenuA(popup, MF_POPUP | MF_STRING, (UINT_PTR)pick, label);
    if (TypeLoaded("*.ani") || TypeLoaded("*.cur")) {
        AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
        static const MenuItem cur[] = {
            {40082, "Change cursor(CUR,ANI)", "矢印カーソル(CUR,ANI)の変更", 'S', 1, 0},
            {40086, "Reset easy standard cursor", "標準矢印カーソルを設定", 'Y', 0, 0},
        };
        AddItems(popup, cur, 2);
    }
}

void MenuAddViewList(HMENU popup)
{
    int n = ViewCount();
    if (n <= 0)
        return;
    AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    int k = 0;
    // Newest view first. The limit of 1100 ends the ids at 41255, since 41256 is already a command
    // of its own.
    for (int i = n - 1; i >= 0 && k < 1100; i--, k++) {
        char title[256];
        HWND v = ViewWindowAt(i);
        GetWindowTextA(v, title, sizeof title);
        AppendMenuA(popup, MF_STRING, (UINT_PTR)(40156 + k), title);
    }
}

void MenuBuildWindow(void)
{
    static const MenuItem items[] = {
        {40149, "New Window", "新規ウィンドウ", 'N', 0, ST_VIEW},
        {40150, "Close", "閉じる", 'O', 0, ST_VIEW},
        {40151, "Close All", "すべて閉じる", 'L', 0, ST_2VIEWS | ST_SEP},
        {40152, "Next", "次", 'X', 0, ST_2VIEWS},
        {40153, "Prev", "前", 'V', 0, ST_2VIEWS | ST_SEP},
        {40155, "Horizontal Alignment", "横整列", 'H', 0, ST_VIEW},
        {40154, "Vertical Alignment", "縦整列", 'A', 0, ST_VIEW | ST_SEP},
        {41263, "Zoom, to Window Size", "ウインドウサイズ表示", 'Z', 0, ST_VIEW},
    };
    HMENU popup = PreparePopup("Window", "ウィンドウ", 'W');
    if (!popup)
        return;
    AddItems(popup, items, sizeof items / sizeof items[0]);
    MenuAddViewList(popup);
}

void MenuBuildHelp(void)
{
    static const MenuItem items[] = {
        {40113, "Download Latest edition", "最新版ダウンロード", 'N', 0, ST_SEP},
        {40142, "Window's Name Help", "ウインドウ名ヘルプ", 'W', 0, 0, INIF_ViewTitleHelp},
        {40054, "Command Help", "コマンドヘルプ", 'C', 0, 0, INIF_CommandHelp},
        {40053, "Help File", "ヘルプファイル", 'H', 0, 0},
        {40052, "Library Version", "使用ライブラリー情報", 'L', 1, 0},
        {40051, "Version", "バージョン情報", 'V', 1, 0},
    };
    HMENU popup = PreparePopup("Help", "ヘルプ", 'H');
    if (popup)
        AddItems(popup, items, sizeof items / sizeof items[0]);
}

// Creates the bar once; a further call with a bar present just refreshes the File menu.
void MenuCreateBar(void)
{
    HWND main = AppMainWindow();
    if (g_bar) {
        MenuBuildFile();
        return;
    }
    g_bar = CreateMenu();
    if (!g_bar)
        return;
    if (main)
        SetMenu(main, g_bar);
    MenuBuildFile();
    MenuBuildEffect();
    MenuBuildEnvironment();
    MenuBuildWindow();
    MenuBuildHelp();
    // The popups were added after the bar was attached to the window, so the bar has to be drawn
    // explicitly.
    if (main)
        DrawMenuBar(main);
}

// Environment and Help are left out because none of their items depends on open documents or
// views.
void MenuRefresh(void)
{
    MenuBuildFile();
    MenuBuildEffect();
    MenuBuildWindow();
    CmdRedrawAllButtons();
}

void MenuRebuild(void)
{
    HWND main = AppMainWindow();
    HMENU old = g_bar;
    // Cleared so that MenuCreateBar builds a new bar. The old one is taken off the window before
    // it is destroyed, and the mirror of a maximized view goes with it, so the caller has to put
    // that back.
    g_bar = nullptr;
    if (main)
        SetMenu(main, nullptr);
    if (old)
        DestroyMenu(old);
    MenuCreateBar();
}

void MenuAddRecentFile(const char *name)
{
    if (!name || !name[0])
        return;
    IniSettings *s = &AppIni;
    // Slot 7 is given up when the name isn't in the list yet. A known name gives up its own slot:
    // adding c to a, b, c gives c, a, b, while adding d gives d, a, b, c.
    int at = 7;
    for (int i = 0; i < 8 && s->FileName[i][0]; i++)
        if (!lstrcmpiA(s->FileName[i], name)) {
            at = i;
            break;
        }
    // The name may point into the list itself, and the shift below would overwrite it.
    char copy[512];
    lstrcpynA(copy, name, sizeof copy);
    // Runs from the back, so each slot is copied before it is overwritten.
    for (int i = at; i > 0; i--)
        memcpy(s->FileName[i], s->FileName[i - 1], 512);
    memcpy(s->FileName[0], copy, 512);
    if (AppMainWindow() && g_bar)
        MenuBuildFile();
}

void MenuRemoveRecentFile(const char *name)
{
    IniSettings *s = &AppIni;
    for (int i = 0; i < 8 && s->FileName[i][0]; i++) {
        if (lstrcmpiA(s->FileName[i], name))
            continue;
        for (int j = i; j < 7; j++)
            memcpy(s->FileName[j], s->FileName[j + 1], 512);
        // The shift leaves slots 6 and 7 alike, so the last one is emptied to end the list
        // properly.
        s->FileName[7][0] = 0;
        if (AppMainWindow() && g_bar)
            MenuBuildFile();
        return;
    }
}

void MenuCopyViewSysMenu(HMENU popup)
{
    int n = ViewCount();
    MenuCopySysMenuOf(popup, n > 0 ? ViewWindowAt(n - 1) : nullptr);
}

// Copies up to 16 commands of the view's system menu under the ids from 40123 on and keeps the
// real command of each in g_mirror. Separators are copied but use no slot.
void MenuCopySysMenuOf(HMENU popup, HWND v)
{
    HMENU sys = v ? GetSystemMenu(v, FALSE) : nullptr;
    if (!sys)
        return;
    int copied = 0, count = GetMenuItemCount(sys);
    for (int i = 0; i < count && copied < 16; i++) {
        // Set up afresh for each item, because GetMenuItemInfoA overwrites cch with the length of
        // the text it returns.
        MENUITEMINFOA mi = {sizeof mi};
        char text[128] = "";
        mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        mi.dwTypeData = text;
        mi.cch = sizeof text;
        if (!GetMenuItemInfoA(sys, (UINT)i, TRUE, &mi))
            continue;
        if (mi.fType & MFT_SEPARATOR) {
            AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT f = MF_STRING;
        // In the standard system menu these are Move, Size and Maximize, which make no sense for a
        // view that is already maximized.
        if (copied == 1 || copied == 2 || copied == 4)
            f |= MF_GRAYED;
        g_mirror[copied] = mi.wID;
        AppendMenuA(popup, f, (UINT_PTR)(40123 + copied), text);
        copied++;
    }
}

void MenuSetMaxMirror(int on)
{
    HWND main = AppMainWindow();
    if (!g_bar || !main)
        return;
    char text[8] = "";
    // The mirror is the only first item without text, so an empty string shows that it is there.
    // This keeps a repeated call from adding it twice.
    GetMenuStringA(g_bar, 0, text, sizeof text, MF_BYPOSITION);
    int hasMirror = GetMenuItemCount(g_bar) > 0 && text[0] == 0;
    if (on && !hasMirror) {
        HMENU popup = CreatePopupMenu();
        MenuCopyViewSysMenu(popup);
        InsertMenuA(g_bar, 0, MF_BYPOSITION | MF_POPUP | MF_OWNERDRAW, (UINT_PTR)popup,
                    (LPCSTR)(UINT_PTR)40139);
        AppendMenuA(g_bar, MF_OWNERDRAW | MF_RIGHTJUSTIFY, 40121, (LPCSTR)(UINT_PTR)40121);
    } else if (!on && hasMirror) {
        HMENU popup = GetSubMenu(g_bar, 0);
        // RemoveMenu just detaches the popup, so it is destroyed separately. Its handle had to be
        // fetched before that.
        RemoveMenu(g_bar, 0, MF_BYPOSITION);
        if (popup)
            DestroyMenu(popup);
        DeleteMenu(g_bar, 40121, MF_BYCOMMAND);
    }
    DrawMenuBar(main);
}

void MenuSysMirrorCommand(int id)
{
    HWND main = AppMainWindow();
    int k = id - 40123;
    if (k < 0 || k >= 16)
        return;
    // Restore (slot 0) and Minimize (slot 3, id 40126) go to the main window instead of the view,
    // because maximized-view mode has to end with them.
    if (id == 40123) {
        SendMessageA(main, WM_COMMAND, 40119, 0);
        return;
    }
    if (id == 40126) {
        SendMessageA(main, WM_COMMAND, 40118, 0);
        return;
    }
    int n = ViewCount();
    HWND v = n > 0 ? ViewWindowAt(n - 1) : nullptr;
    // The other items send the view its own system command: id 40128 takes slot 5, which is Close
    // in the standard menu.
    if (v)
        SendMessageA(v, WM_SYSCOMMAND, g_mirror[k], 0);
}
