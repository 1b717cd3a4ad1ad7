/*
 * Stand-in for the settings file service (IniSettings, its load and save) until the
 * shell's settings library joins the build: it keeps the keys the start-up, the main
 * window, the palettes, the menus and the shortcut table use, in the same file form
 * (one "key=value" per line, sections written but ignored on reading).
 */
#include "shell.h"
#include <shlobj.h>
#include <stdio.h>
#include <string.h>

// Keeps one settings block in memory and moves it to and from a text file. IniLoad lays down the
// defaults, lets ApplyLine overwrite them key by key, then has ApplyChecks bring the window
// geometry and a few limits into range. IniSave writes from the same tables, kBools and kInts,
// that ApplyLine searches, so a key added to one of them is both read and written. Shortcuts live
// in the command key table instead of the block, and IniLanguageFromFile reads its single key
// without touching either.
static IniSettings g_ini;           // the settings block
static char g_path[MAX_PATH + 64];  // the settings file
static char g_override[MAX_PATH];   // tests: folder of the settings file

IniSettings *IniGet(void) { return &g_ini; }
void IniZero(void) { memset(&g_ini, 0, sizeof g_ini); }
void IniSetFolderOverride(const char *folder)
{
    // Null or an empty folder ends the override, and IniFilePath goes back to the user's
    // application data folder.
    lstrcpynA(g_override, folder ? folder : "", sizeof g_override);
    g_path[0] = 0;
}

// Builds the path afresh on each call and returns a shared static buffer, so the text changes
// under a caller who keeps the pointer across a later call with another folder.
const char *IniFilePath(void)
{
    char folder[MAX_PATH];
    if (g_override[0]) {
        lstrcpynA(folder, g_override, sizeof folder);
    } else if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, folder))) {
        size_t n = strlen(folder);
        if (n && folder[n - 1] == '\\')
            folder[n - 1] = 0;
        lstrcatA(folder, "\\ZelvarCreation");
        // The result is not looked at, because the call also fails when the folder already exists.
        // The attributes read next decide whether it is usable, and the Windows folder stands in
        // if not.
        CreateDirectoryA(folder, nullptr);
        DWORD a = GetFileAttributesA(folder);
        if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY))
            GetWindowsDirectoryA(folder, sizeof folder);
    } else {
        GetWindowsDirectoryA(folder, sizeof folder);
    }
    snprintf(g_path, sizeof g_path, "%s\\%s%s", folder, AppGetProduct()->shortName, ".ini");
    return g_path;
}

// Fields and flag bits not named here keep their present value, so a wholly fresh block needs
// IniZero first.
void IniSetDefaults(void)
{
    IniSettings *s = &g_ini;
    s->flags |= INI_COMMANDHELP | INI_NEEDBACKUP | INI_EDITVIEWONGRID | INI_USEFILEMENU |
                INI_VIEWCHGCOLORBEFORE | INI_VIEWWITHHALFTONE;
    s->flags &= ~(INI_USEMAXIMIZE | INI_USEMENUV270 | INI_ABLE1LOWMENU | INI_VIEWTITLEHELP |
                  INI_USEBIGEXTENT);
    s->flags2 |= INI2_EXPANDOPENDIR;
    s->editX = 50, s->editY = 50, s->editWidth = 800, s->editHeight = 600;
    s->toolCmdVRow = 4;
    s->editViewGridSize = 1;
    s->viewHalfToneMax = 4096;
    s->tryViewColor = -1, s->backViewColor = -1, s->editViewColor = 0x408080;
    s->beforeViewColor = 0x404040;
    s->viewWithBefore = 1, s->viewForceBefore = 1, s->decompactSameBack = 0;
    s->selectSmartZoom = 0;
    s->transparent = 0xFFFFFF;
    s->undoMax = 50;
    s->lineWidth = 1, s->lineWidthSpecial = 30, s->lineEndSpecial = 1, s->fillType = 1;
    lstrcpynA(s->author, AppGetProduct()->authorLine, sizeof s->author);
    // The shortcut table is reset along with the block, so that shortcut lines in the file are
    // applied over the defaults.
    CmdKeySetDefaults();
    CmdKeyAssignFree();
}

// The word member picks the flag word that holds the bit: 1 for flags, 2 for flags2.
typedef struct IniBool { const char *key; int word; uint32_t bit; } IniBool;
static const IniBool kBools[] = {
    {"JapaneseSystem", 1, INI_JAPANESE},       {"useMaximize", 1, INI_USEMAXIMIZE},
    {"CommandHelp", 1, INI_COMMANDHELP},       {"ViewTitleHelp", 1, INI_VIEWTITLEHELP},
    {"NeedBackupFile", 1, INI_NEEDBACKUP},     {"EditViewOnGrid", 1, INI_EDITVIEWONGRID},
    {"useMenuV270", 1, INI_USEMENUV270},       {"useFileMenu", 1, INI_USEFILEMENU},
    {"able1LowMenu", 1, INI_ABLE1LOWMENU},     {"viewWithHalfTone", 1, INI_VIEWWITHHALFTONE},
    {"viewChgColorBefore", 1, INI_VIEWCHGCOLORBEFORE}, {"useBigExtent", 1, INI_USEBIGEXTENT},
    {"ExpandOpenDir", 2, INI2_EXPANDOPENDIR},  {"useEditViewPopup", 2, INI2_USEEDITVIEWPOPUP},
};
// Fields are reached by offset through an int32_t pointer, so a field listed in kInts must be 32
// bits wide.
typedef struct IniInt { const char *key; size_t offset; } IniInt;
#define INI_I(k, f) {k, offsetof(IniSettings, f)}
static const IniInt kInts[] = {
    INI_I("EditX", editX), INI_I("EditY", editY), INI_I("EditWidth", editWidth),
    INI_I("EditHeight", editHeight), INI_I("undoMax", undoMax),
    INI_I("EditViewGridSize", editViewGridSize), INI_I("ToolCmdVRow", toolCmdVRow),
    INI_I("viewHalfToneMax", viewHalfToneMax), INI_I("tiffSaveAlgorithm", tiffSaveAlgorithm),
    INI_I("viewWithBefore", viewWithBefore), INI_I("viewForceBefore", viewForceBefore),
    INI_I("decompactSameBack", decompactSameBack), INI_I("selectSmartZoom", selectSmartZoom),
    INI_I("InterlaceUsually", interlaceUsually), INI_I("useTransparent", useTransparent),
    INI_I("lineWidth", lineWidth), INI_I("lineWidthSpecial", lineWidthSpecial),
    INI_I("lineEnd", lineEnd), INI_I("lineEndSpecial", lineEndSpecial),
    INI_I("linePattern", linePattern), INI_I("linePatternSpecial", linePatternSpecial),
    INI_I("filltype", fillType), INI_I("fillWidth", fillWidth), INI_I("fillSD", fillSD),
    INI_I("brushtype", brushType), INI_I("brushHatch", brushHatch), INI_I("copytype", copyType),
    INI_I("trimopt", trimOpt),
};
// the toggles stored as words are written as True/False like the flag bits
static int IsWordToggle(const char *key)
{
    // Reading and writing both ask this list, which keeps the two forms in step. A name here works
    // only if kInts has it too.
    static const char *const k[] = {"viewWithBefore", "viewForceBefore", "decompactSameBack",
                                    "selectSmartZoom", "InterlaceUsually", "useTransparent"};
    for (const char *n : k)
        if (!lstrcmpiA(n, key))
            return 1;
    return 0;
}

static int ReadLine(FILE *f, char *line, int size)
{
    if (!fgets(line, size, f))
        return 0;
    size_t n = strlen(line);
    // The files are opened in binary mode, so a line may end in both a carriage return and a line
    // feed.
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        line[--n] = 0;
    return 1;
}

// Stops at the first matching key. When it returns 0, for no file or no such key, the caller's
// value is left as it was.
int IniLanguageFromFile(int *japanese)
{
    FILE *f = fopen(IniFilePath(), "rb");
    if (!f)
        return 0;
    char line[1025], key[1025], val[1025];
    int found = 0;
    while (!found && ReadLine(f, line, sizeof line)) {
        int end = 0;
        if (!StrTokenQuoted(line, key, sizeof key, &end) || lstrcmpiA(key, "JapaneseSystem"))
            continue;
        int e2 = 0;
        StrTokenQuoted(line + end, val, sizeof val, &e2);
        *japanese = !lstrcmpiA(val, "True");
        found = 1;
    }
    fclose(f);
    return found;
}

// Looks the key up in the flag table, the number table, the text keys and last the shortcut names;
// the first match ends the search. Section headings and unknown keys change nothing.
static void ApplyLine(const char *line, int *recentCount)
{
    IniSettings *s = &g_ini;
    char key[1025], val[1025];
    int end = 0, e2 = 0;
    if (!StrTokenQuoted(line, key, sizeof key, &end) || key[0] == '[')
        return;
    StrTokenQuoted(line + end, val, sizeof val, &e2);
    for (const IniBool &b : kBools) {
        if (lstrcmpiA(b.key, key))
            continue;
        uint32_t *w = b.word == 1 ? &s->flags : &s->flags2;
        // The comparison ignores case, and a value other than True clears the bit.
        if (!lstrcmpiA(val, "True"))
            *w |= b.bit;
        else
            *w &= ~b.bit;
        return;
    }
    for (const IniInt &i : kInts) {
        if (lstrcmpiA(i.key, key))
            continue;
        int32_t *p = (int32_t *)((char *)s + i.offset);
        if (IsWordToggle(key)) {
            *p = !lstrcmpiA(val, "True");
            return;
        }
        int ok = 0;
        int v = StrToInt(val, &ok);
        // Text that is not a number leaves the earlier value, normally the default, in place.
        if (ok)
            *p = v;
        return;
    }
    if (!lstrcmpiA(key, "FileName")) {
        // Each FileName line takes the next slot, so file order is list order, and lines after the
        // eighth are dropped.
        if (*recentCount < 8)
            lstrcpynA(s->recent[(*recentCount)++], val, 512);
        return;
    }
    if (!lstrcmpiA(key, "useAnimationCursor")) {
        lstrcpynA(s->useAnimationCursor, val, 512);
        return;
    }
    if (!lstrcmpiA(key, "brushPicture")) {
        lstrcpynA(s->brushPicture, val, 512);
        return;
    }
    if (!lstrcmpiA(key, "Author")) {
        lstrcpynA(s->author, val, 256);
        return;
    }
    // shortcut lines: "name"=\^\&code
    for (int e = 0; e < KEY_ENTRIES; e++) {
        const char *name = CmdKeyEntryName(e);
        if (!name[0] || lstrcmpiA(name, key))
            continue;
        KeyEntry *k = &CmdKeyTable()[e];
        // The default combination is wiped first, so a line without prefixes really removes Ctrl
        // and Shift. Only the fixed mark survives.
        k->flags &= KEYF_FIXED;
        k->key = 0;
        const char *p = val;
        // Takes up to two prefixes of two characters, in either order. With \^\&65 the first round
        // sets Ctrl, the second sets Shift, and p is left at 65 for the key code; with \^65 the
        // loop stops at the 6 after one round.
        for (int pair = 0; pair < 2 && p[0] == '\\' && p[1]; pair++, p += 2) {
            if (p[1] == '^')
                k->flags |= KEYF_CTRL;
            else if (p[1] == '&')
                k->flags |= KEYF_SHIFT;
        }
        int ok = 0;
        int code = StrToInt(p, &ok);
        if (ok)
            k->key = (uint32_t)code;
        return;
    }
}

static void ApplyChecks(void)
{
    IniSettings *s = &g_ini;
    int wx, wy, ww, wh;
    ScrGetWorkArea(&wx, &wy, &ww, &wh);
    // The order matters: the minimum size comes before the work area's limit, so a small screen
    // wins over the minimum. The right and bottom edges are pulled in before the left and top are
    // checked. On a work area from 0 to 1920, a window at 1500 of width 800 moves to 1120.
    if (s->editWidth < 200) s->editWidth = 200;
    if (s->editHeight < 200) s->editHeight = 200;
    if (s->editWidth > ww) s->editWidth = ww;
    if (s->editHeight > wh) s->editHeight = wh;
    if (s->editX + s->editWidth > wx + ww) s->editX = wx + ww - s->editWidth;
    if (s->editY + s->editHeight > wy + wh) s->editY = wy + wh - s->editHeight;
    if (s->editX < wx) s->editX = wx;
    if (s->editY < wy) s->editY = wy;
    // A value out of range becomes 1000, not the nearest bound, so 3 gives 1000 as well.
    if (s->undoMax < 5 || s->undoMax > 1000) s->undoMax = 1000;
    if (s->editViewGridSize < 1 || s->editViewGridSize > 100) s->editViewGridSize = 1;
}

void IniLoad(void)
{
    // Defaults must come first, since a key that the file lacks, or a missing file, leaves them
    // standing.
    IniSetDefaults();
    const char *path = IniFilePath();
    char log[700];
    snprintf(log, sizeof log, "    load ini : %s", path);
    zlvlogWrite(log);
    FILE *f = fopen(path, "rb");
    if (!f)
        return;
    char line[1025];
    int recentCount = 0;
    while (ReadLine(f, line, sizeof line))
        ApplyLine(line, &recentCount);
    fclose(f);
    ApplyChecks();
}

int IniSave(void)
{
    IniSettings *s = &g_ini;
    const char *path = IniFilePath();
    char log[700];
    snprintf(log, sizeof log, "    save ini : %s", path);
    zlvlogWrite(log);
    // Opening for writing empties the old file at once, so everything has to be written again
    // below.
    FILE *f = fopen(path, "wb");
    if (!f)
        return 0;
    fprintf(f, "[User]\n\nAuthor=\"%s\"\n\n[Geometry]\n", s->author);
    for (const IniBool &b : kBools) {
        uint32_t w = b.word == 1 ? s->flags : s->flags2;
        fprintf(f, "%s=%s\n", b.key, (w & b.bit) ? "True" : "False");
    }
    for (const IniInt &i : kInts) {
        int32_t v = *(const int32_t *)((const char *)s + i.offset);
        if (IsWordToggle(i.key))
            fprintf(f, "%s=%s\n", i.key, v ? "True" : "False");
        else
            fprintf(f, "%s=%ld\n", i.key, (long)v);
    }
    fprintf(f, "\n[LastUseFile]\n");
    // Stops at the first empty slot, so the list must be packed from the front; a name behind a
    // gap would not be saved.
    for (int i = 0; i < 8 && s->recent[i][0]; i++)
        fprintf(f, "FileName=\"%s\"\n", s->recent[i]);
    fprintf(f, "useAnimationCursor=\"%s\"\n\n[LastAttribute]\n", s->useAnimationCursor);
    fprintf(f, "brushPicture=\"%s\"\n\n[ShortCutKey]\n", s->brushPicture);
    for (int e = 0; e < KEY_ENTRIES; e++) {
        const KeyEntry *k = &CmdKeyTable()[e];
        const char *name = CmdKeyEntryName(e);
        // Fixed shortcuts are not stored, and an entry without a name could not be found again on
        // reading.
        if ((k->flags & KEYF_FIXED) || !name[0])
            continue;
        fprintf(f, "\"%s\"=%s%s%d\n", name, (k->flags & KEYF_CTRL) ? "\\^" : "",
                (k->flags & KEYF_SHIFT) ? "\\&" : "", (int)k->key);
    }
    // Buffered text may reach the disk only on closing, so the result of fclose decides the return
    // value and whether success is logged.
    int ok = fclose(f) == 0;
    snprintf(log, sizeof log, "    save ini OK : %s", path);
    if (ok)
        zlvlogWrite(log);
    return ok;
}
