// The settings block and its settings file.
#include "settings.h"

#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "screen.h"
#include "strutil.h"
#include "zlvlog.h"

// Keeps the program's settings in one global block and carries them to and from a text file of
// name=value lines. One table of keys drives both directions: loading sets defaults, finds each
// line's name in the table, stores the value at that row's offset and then brings values into
// range; saving walks the table in order and replaces the file in one move. The hooks supply
// folder, names and defaults, so they must be set before the other calls. Language detection comes
// before loading, because the defaults keep its flag and choose the font by it.
IniSettings AppIni;

namespace {

const int kPath = 1024;       // paths live in buffers of 1,024 bytes
const int kLine = 1024;       // the longest line read; the rest of a longer line is dropped
const int kMaxFile = 4 << 20; // a settings file larger than this is not read
// 25.4 mm to the inch at 120 pixels per inch, about 0.2117 mm a pixel. It is the default and also
// the value taken when the file holds an unusable fraction.
const double kDefaultMmPerPixel = 25.4 / 120;

// All zero until IniSetHooks is called, so each pointer in it is tested before use and has a
// fallback.
IniHooks g_hooks;

// A settings file that exists but could not be read at start-up (too large, held open
// by another program): the save at exit leaves it alone rather than putting the
// defaults in its place.
bool g_fileUnread = false;

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

enum Kind {
    KBool,     // flag bit of flags (word 0) or flags2 (word 1)
    KInt,      // int32
    KShort,    // int16
    KColour,   // COLORREF, "#RRGGBB" (with a top byte in front when it is not 0)
    KFraction, // double, "%2.14f"
    KText,     // char[size], in double quotes
    KTwoBits,  // a 2-bit field of flags: shift in bit
    KPlaced,   // int32 pair written only when both are set: the x key, y follows
    KPlacedY,  // the y of a KPlaced pair (written with it)
    // 6000 is a multiple of both unit rates in the table, 100 and 60, so whole units survive the
    // round trip: 20 units at 60 per second are held as 2000, and 2000 * 60 / 6000 gives 20 again.
    KDelay,    // delay held in 1/6000 s, stored in units: bit = units per second
    KAuthor,   // Author text
    KBits,     // BitsPerPixel: written only when positive
    KRecent,   // FileName lines
    KOldList,  // PictListSave, read only
    KSection   // a section line; size = 1 writes an empty line before it
};

// The kind decides how wide an access is made at the offset, so it must match the field's real
// type: a KShort row for an int32 field would write only two of its four bytes. Nothing checks
// this at run time.
struct Key {
    const char *name;
    Kind kind;
    int offset; // field offset in IniSettings (flags: word index)
    DWORD bit;  // flag bit, shift, or units
    int size;   // text size
};

// Offsets come from the struct itself, so its fields may be reordered freely, except that the y of
// a KPlaced pair must stay directly behind its x: the writer reads it as the next int32.
#define F(field) (int)offsetof(IniSettings, field)

// Written in this order; read by name.
const Key kKeys[] = {
    {"[User]", KSection, 0, 0, 0},
    {"Author", KAuthor, F(Author), 0, 256},
    {"[Geometry]", KSection, 0, 0, 1},
    {"BitsPerPixel", KBits, F(BitsPerPixel), 0, 0},
    {"JapaneseSystem", KBool, 0, INIF_JapaneseSystem, 0},
    {"useMaximize", KBool, 0, INIF_useMaximize, 0},
    {"PictMaximum", KBool, 0, INIF_PictMaximum, 0},
    {"EditX", KInt, F(EditX), 0, 0},
    {"EditY", KInt, F(EditY), 0, 0},
    {"EditWidth", KInt, F(EditWidth), 0, 0},
    {"EditHeight", KInt, F(EditHeight), 0, 0},
    {"PictX", KInt, F(PictX), 0, 0},
    {"PictY", KInt, F(PictY), 0, 0},
    {"PictWidth", KInt, F(PictWidth), 0, 0},
    {"PictHeight", KInt, F(PictHeight), 0, 0},
    {"komaOpenX", KInt, F(komaOpenX), 0, 0},
    {"komaOpenY", KInt, F(komaOpenY), 0, 0},
    {"komaOpenWidth", KInt, F(komaOpenWidth), 0, 0},
    {"komaOpenHeight", KInt, F(komaOpenHeight), 0, 0},
    {"komaPosX", KInt, F(komaPosX), 0, 0},
    {"komaPosY", KInt, F(komaPosY), 0, 0},
    {"komaPosWidth", KInt, F(komaPosWidth), 0, 0},
    {"komaPosHeight", KInt, F(komaPosHeight), 0, 0},
    {"preViewX", KInt, F(preViewX), 0, 0},
    {"preViewY", KInt, F(preViewY), 0, 0},
    {"preViewWidth", KInt, F(preViewWidth), 0, 0},
    {"preViewHeight", KInt, F(preViewHeight), 0, 0},
    {"FontOptionX", KPlaced, F(FontOptionX), 0, 0},
    {"FontOptionY", KPlacedY, F(FontOptionY), 0, 0},
    {"EnbosOptionX", KPlaced, F(EnbosOptionX), 0, 0},
    {"EnbosOptionY", KPlacedY, F(EnbosOptionY), 0, 0},
    {"SharpOptionX", KPlaced, F(SharpOptionX), 0, 0},
    {"SharpOptionY", KPlacedY, F(SharpOptionY), 0, 0},
    {"ColorChangeOptionX", KPlaced, F(ColorChangeOptionX), 0, 0},
    {"ColorChangeOptionY", KPlacedY, F(ColorChangeOptionY), 0, 0},
    {"NewWidth", KInt, F(NewWidth), 0, 0},
    {"NewHeight", KInt, F(NewHeight), 0, 0},
    {"CommandHelp", KBool, 0, INIF_CommandHelp, 0},
    {"ViewTitleHelp", KBool, 0, INIF_ViewTitleHelp, 0},
    {"undoMax", KInt, F(undoMax), 0, 0},
    {"NeedBackupFile", KBool, 0, INIF_NeedBackupFile, 0},
    {"EditViewOnGrid", KBool, 0, INIF_EditViewOnGrid, 0},
    {"EditViewGridSize", KInt, F(EditViewGridSize), 0, 0},
    {"useMenuV270", KBool, 0, INIF_useMenuV270, 0},
    {"useFileMenu", KBool, 0, INIF_useFileMenu, 0},
    {"able1LowMenu", KBool, 0, INIF_able1LowMenu, 0},
    {"ToolCmdVRow", KInt, F(ToolCmdVRow), 0, 0},
    {"useSmartZoom", KBool, 0, INIF_useSmartZoom, 0},
    {"viewWithHalfTone", KBool, 0, INIF_viewWithHalfTone, 0},
    {"viewHalfToneMax", KInt, F(viewHalfToneMax), 0, 0},
    {"viewWithBefore", KBool, 0, INIF_viewWithBefore, 0},
    {"viewForceBefore", KBool, 0, INIF_viewForceBefore, 0},
    {"viewChgColorBefore", KBool, 0, INIF_viewChgColorBefore, 0},
    {"useGifLocalPalette", KBool, 0, INIF_useGifLocalPalette, 0},
    {"useCompactData", KBool, 0, INIF_useCompactData, 0},
    {"useDecompactData", KBool, 0, INIF_useDecompactData, 0},
    {"decompactSameBack", KBool, 0, INIF_decompactSameBack, 0},
    {"useBmpCompactBPP", KBool, 0, INIF_useBmpCompactBPP, 0},
    {"ExpandOpenDir", KBool, 1, INIF2_ExpandOpenDir, 0},
    {"useBigExtent", KBool, 0, INIF_useBigExtent, 0},
    {"beautyZoomOut", KBool, 0, INIF_beautyZoomOut, 0},
    {"selectSmartZoom", KBool, 1, INIF2_selectSmartZoom, 0},
    {"AnglePitch", KShort, F(AnglePitch), 0, 0},
    {"jpegQuality", KShort, F(jpegQuality), 0, 0},
    {"tiffSaveAlgorithm", KInt, F(tiffSaveAlgorithm), 0, 0},
    {"aviSaveBpp", KShort, F(aviSaveBpp), 0, 0},
    {"delayTime", KDelay, F(delayTime), 100, 0},
    {"delayAniTime", KDelay, F(delayAniTime), 60, 0},
    {"InterlaceUsually", KBool, 0, INIF_InterlaceUsually, 0},
    {"useTransparent", KBool, 0, INIF_useTransparent, 0},
    {"Transparent", KColour, F(Transparent), 0, 0},
    {"SortType", KInt, F(SortType), 0, 0},
    {"SortOrderUp", KBool, 0, INIF_SortOrderUp, 0},
    {"MvsdDriveSaveType", KInt, F(MvsdDriveSaveType), 0, 0},
    {"PictViewSize", KTwoBits, 0, INIF_PictViewSizeShift, 0},
    {"KomaViewSize", KTwoBits, 0, INIF_KomaViewSizeShift, 0},
    {"backViewColor", KColour, F(backViewColor), 0, 0},
    {"editViewColor", KColour, F(editViewColor), 0, 0},
    {"tryViewColor", KColour, F(tryViewColor), 0, 0},
    {"beforeViewColor", KColour, F(beforeViewColor), 0, 0},
    {"mmPerPixelX", KFraction, F(mmPerPixelX), 0, 0},
    {"mmPerPixelY", KFraction, F(mmPerPixelY), 0, 0},
    {"mkBtnColosub", KInt, F(mkBtnColosub), 0, 0},
    {"mkBtnBorderW", KInt, F(mkBtnBorderW), 0, 0},
    {"maxAllKomaOpen", KInt, F(maxAllKomaOpen), 0, 0},
    {"outlineExtFill", KBool, 0, INIF_outlineExtFill, 0},
    {"outlineExtNum", KInt, F(outlineExtNum), 0, 0},
    {"useEditViewPopup", KBool, 1, INIF2_useEditViewPopup, 0},
    {"[LastUseFile]", KSection, 0, 0, 1},
    {"FileName", KRecent, F(FileName), 0, 512},
    {"useAnimationCursor", KText, F(useAnimationCursor), 0, 512},
    {"[LastAttribute]", KSection, 0, 0, 1},
    {"colorSelectType", KInt, F(colorSelectType), 0, 0},
    {"EditFontName", KText, F(EditFontName), 0, LF_FACESIZE},
    {"EditFontWidth", KInt, F(EditFontWidth), 0, 0},
    {"EditFontHeight", KInt, F(EditFontHeight), 0, 0},
    {"EditFontWeight", KInt, F(EditFontWeight), 0, 0},
    {"EditFontItalic", KBool, 0, INIF_EditFontItalic, 0},
    {"FontAngle", KInt, F(FontAngle), 0, 0},
    {"EditFontStyle", KInt, F(EditFontStyle), 0, 0},
    {"EditFontStyleOffX", KInt, F(EditFontStyleOffX), 0, 0},
    {"EditFontStyleOffY", KInt, F(EditFontStyleOffY), 0, 0},
    {"AlphaNum", KInt, F(AlphaNum), 0, 0},
    {"AlphaOperation", KInt, F(AlphaOperation), 0, 0},
    {"AlphaAttrFill", KInt, F(AlphaAttrFill), 0, 0},
    {"lineWidthAlpha", KInt, F(lineWidthAlpha), 0, 0},
    {"lineWidthSpecial", KInt, F(lineWidthSpecial), 0, 0},
    {"lineEndSpecial", KInt, F(lineEndSpecial), 0, 0},
    {"linePatternSpecial", KInt, F(linePatternSpecial), 0, 0},
    {"lineWidth", KInt, F(lineWidth), 0, 0},
    {"lineEnd", KInt, F(lineEnd), 0, 0},
    {"linePattern", KInt, F(linePattern), 0, 0},
    {"filltype", KInt, F(filltype), 0, 0},
    {"fillWidth", KInt, F(fillWidth), 0, 0},
    {"fillSD", KInt, F(fillSD), 0, 0},
    {"brushtype", KInt, F(brushtype), 0, 0},
    {"brushHatch", KInt, F(brushHatch), 0, 0},
    {"brushPicture", KText, F(brushPicture), 0, 512},
    {"copytype", KInt, F(copytype), 0, 0},
    {"trimopt", KInt, F(trimopt), 0, 0},
    {"[ShortCutKey]", KSection, 0, 0, 1},
    {"PictListSave", KOldList, F(MvsdDriveSaveType), 0, 0},
};
// Counted from the table, so a new row is read and written without further changes, provided its
// kind is one the two switches handle.
const int kKeyCount = (int)(sizeof(kKeys) / sizeof(kKeys[0]));

#undef F

inline char *FieldText(const Key &k) { return (char *)&AppIni + k.offset; }
inline int32_t *FieldInt(const Key &k) { return (int32_t *)((char *)&AppIni + k.offset); }
inline int16_t *FieldShort(const Key &k) { return (int16_t *)((char *)&AppIni + k.offset); }
inline double *FieldDouble(const Key &k) { return (double *)((char *)&AppIni + k.offset); }
// The offset of a KBool row is a word number and not a byte offset, so such a row must not be
// passed to the Field functions above. KTwoBits rows do not come here; they use the first word
// directly.
inline DWORD *FlagWord(const Key &k) { return k.offset ? &AppIni.flags2 : &AppIni.flags; }

void SetFlag(DWORD *word, DWORD bit, bool on)
{
    if (on)
        *word |= bit;
    else
        *word &= ~bit;
}

// Copies text into a field of size bytes: at most size - 1 bytes are kept, never half of
// a double-byte character.
void SetText(char *field, int size, const char *text)
{
    int keep = 0;
    while (text[keep]) {
        // Steps by whole characters. With a size of 4 and two double-byte characters, the first
        // gives keep = 2, the second would need 4 bytes where 3 are free, so 2 bytes and the null
        // are stored.
        int step = TextIsDbcsPair(text + keep) ? 2 : 1;
        if (keep + step > size - 1)
            break;
        keep += step;
    }
    memcpy(field, text, (size_t)keep);
    field[keep] = 0;
}

// ---------------------------------------------------------------------------
// File place
// ---------------------------------------------------------------------------

void CutTrailingBackslash(char *path)
{
    // (the last byte may be the trail byte of a double-byte character)
    int n = (int)strlen(path);
    // Place of a backslash that is a character by itself, or -1. A double-byte character does not
    // reset it, so it may be out of date after the loop; the comparison with n - 1 below rules
    // that case out.
    int last = -1;
    for (int i = 0; i < n;) {
        if (TextIsDbcsPair(path + i)) {
            i += 2;
            continue;
        }
        last = path[i] == '\\' ? i : -1;
        i++;
    }
    // Three characters or fewer are left alone because a drive root needs its backslash: "C:\"
    // stays as it is, while "D:\Data\" becomes "D:\Data".
    if (last >= 0 && last == n - 1 && n > 3)
        path[last] = 0;
}

// The current user's "AppData" value of the Shell Folders key, leading blanks removed.
int WINAPI RegistryAppData(int code, char *out)
{
    out[0] = 0;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                      0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    // One byte more than the registry is told about, so there is room for a terminator even when
    // the value fills all 512 bytes.
    char text[513];
    DWORD type = 0, size = 512;
    LONG r = RegQueryValueExA(key, "AppData", nullptr, &type, (BYTE *)text, &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return 0;
    // Registry text need not be stored with its terminating null, so one is put behind the bytes
    // received. A value longer than 512 bytes has already failed the query.
    text[size < 512 ? size : 512] = 0;
    const char *p = text;
    while (*p == ' ')
        p++;
    lstrcpynA(out, p, 512);
    return out[0] != 0;
}

void WindowsFolder(char *out, int size)
{
    // The call answers 0 on failure and the size it needs when the buffer is too small. Both end
    // as an empty text, which callers take as "no folder".
    UINT n = GetWindowsDirectoryA(out, (UINT)size);
    if (n == 0 || n >= (UINT)size)
        out[0] = 0;
    CutTrailingBackslash(out);
}

bool IsFolder(const char *path)
{
    // The failure value has all bits set, the directory bit among them, so it must be ruled out
    // first or a missing path would pass for a folder.
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Folder of the settings file: <application data>\ZelvarCreation, made when missing;
// else the Windows folder.
void SettingsFolder(char *out, int size)
{
    char base[kPath];
    base[0] = 0;
    char answer[520];
    answer[0] = 0;
    int(WINAPI * query)(int, char *) = g_hooks.appDataFolder ? g_hooks.appDataFolder : RegistryAppData;
    // The return value is not looked at. The answer was emptied beforehand, so a query that writes
    // nothing leaves the base empty, and the Windows folder is used.
    query(26, answer);
    answer[512] = 0;
    lstrcpynA(base, answer, sizeof(base));
    CutTrailingBackslash(base);
    out[0] = 0;
    // snprintf returns the length it wanted to write, so a result of size or more means a cut
    // path, which is refused.
    if (base[0] && snprintf(out, (size_t)size, "%s\\ZelvarCreation", base) < size) {
        // CreateDirectoryA makes only the last level of a path: when the base folder itself is
        // missing, this fails too and the Windows folder is taken.
        if (IsFolder(out) || (CreateDirectoryA(out, nullptr) && IsFolder(out)))
            return;
    }
    WindowsFolder(out, size);
}

bool FileExists(const char *path)
{
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A settings file left in the Windows folder by an older version moves to the folder of
// today's: a plain move, else a copy that never overwrites; the old file is deleted only
// when the copy was made.
void MigrateFromWindowsFolder(const char *path, const char *name)
{
    // A file already at today's place wins; an old one beside it is then left where it is.
    if (FileExists(path))
        return;
    char windows[kPath], old[kPath + 64];
    WindowsFolder(windows, sizeof(windows));
    if (!windows[0] || snprintf(old, sizeof(old), "%s\\%s", windows, name) >= (int)sizeof(old))
        return;
    // The two paths are equal when the settings folder has itself fallen back to the Windows
    // folder, and then there is nothing to move.
    if (lstrcmpiA(old, path) == 0 || !FileExists(old))
        return;
    if (MoveFileA(old, path))
        return;
    if (CopyFileA(old, path, TRUE))
        DeleteFileA(old);
}

// Path of the settings file, migrated when needed; 0 when it does not fit.
int SettingsPath(char *out, int size)
{
    // Working out the path has effects on the disk: it may create the settings folder and move an
    // old file into it. That holds for every caller, even one that only wants to show the path.
    char folder[kPath], name[300];
    const char *shortName = g_hooks.shortName && g_hooks.shortName[0] ? g_hooks.shortName : "Sketchery";
    if (snprintf(name, sizeof(name), "%s%s", shortName, ".ini") >= (int)sizeof(name))
        return 0;
    SettingsFolder(folder, sizeof(folder));
    if (snprintf(out, (size_t)size, "%s\\%s", folder, name) >= size) {
        out[0] = 0;
        return 0;
    }
    MigrateFromWindowsFolder(out, name);
    return 1;
}

void Log(const char *format, const char *path)
{
    // The format must hold exactly one %s, for the path. A line too long for the buffer is cut,
    // which costs only log text.
    char line[kPath + 64];
    snprintf(line, sizeof(line), format, path);
    zlvlogWrite(line);
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

// Whole file into a new block (free with HeapFree); null when missing or too large.
char *ReadWhole(const char *path, int *size)
{
    // Sharing for writing lets the file be read while another program has it open for writing, as
    // long as that program allows readers.
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return nullptr;
    char *data = nullptr;
    LARGE_INTEGER length;
    DWORD got = 0;
    // An empty file passes too: it gives a block holding just the null byte, so the caller sees a
    // file that was read and not a missing one.
    if (GetFileSizeEx(f, &length) && length.QuadPart <= kMaxFile) {
        data = (char *)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)length.QuadPart + 1);
        // A short read counts as a failure. Half a file would otherwise be loaded as if complete,
        // and the next save would lose the rest.
        if (data && (!ReadFile(f, data, (DWORD)length.QuadPart, &got, nullptr) || got != length.QuadPart)) {
            HeapFree(GetProcessHeap(), 0, data);
            data = nullptr;
        }
    }
    CloseHandle(f);
    if (data) {
        data[got] = 0;
        *size = (int)got;
    }
    return data;
}

// Calls line(text) for each line (at most kLine - 1 bytes kept, the rest dropped).
template <typename Fn> void ForEachLine(const char *data, int size, Fn line)
{
    char buf[kLine];
    int i = 0;
    // Lines end at a line feed or at the end of the data, so a last line without a line feed is
    // still passed on. Empty lines are passed on as empty texts, and a carriage return stays in
    // the text.
    while (i < size) {
        int start = i;
        while (i < size && data[i] != '\n')
            i++;
        int n = i - start;
        if (n > kLine - 1)
            n = kLine - 1;
        memcpy(buf, data + start, (size_t)n);
        buf[n] = 0;
        // (the cut may have split a double-byte character: drop a lone lead byte)
        int k = 0;
        // The walk has to start at the first byte, since a trail byte can have the same value as a
        // lead byte: looking at the last byte alone could not tell a whole character from half of
        // one.
        while (k < n) {
            if (TextIsDbcsPair(buf + k))
                k += 2;
            else if (IsDBCSLeadByte((BYTE)buf[k]) && k + 1 >= n)
                buf[k] = 0, k++;
            else
                k++;
        }
        if (!line(buf))
            return;
        i++; // past the line feed
    }
}

const Key *FindKey(const char *name)
{
    // The search ignores case and the first match wins. Section rows are passed over, so the rows
    // found here always have a value to store.
    for (int i = 0; i < kKeyCount; i++)
        if (kKeys[i].kind != KSection && lstrcmpiA(kKeys[i].name, name) == 0)
            return &kKeys[i];
    return nullptr;
}

bool IsSectionName(const char *name)
{
    for (int i = 0; i < kKeyCount; i++)
        if (kKeys[i].kind == KSection && lstrcmpiA(kKeys[i].name, name) == 0)
            return true;
    return false;
}

// "#" and 1 to 8 hex digits (RRGGBB, maybe with a top byte in front) to 0x00BBGGRR.
bool ParseColour(const char *text, COLORREF *out)
{
    if (text[0] != '#')
        return false;
    DWORD v = 0;
    int digits = 0;
    for (const char *p = text + 1; *p; p++) {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            d = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            d = *p - 'A' + 10;
        else
            return false;
        // A ninth digit would push the first one out of the 32-bit value.
        if (++digits > 8)
            return false;
        v = (v << 4) | (DWORD)d;
    }
    if (digits == 0)
        return false;
    // The file has red first and COLORREF has it in the lowest byte, so the outer two bytes change
    // places: "#808040" gives r = 0x80, g = 0x80, b = 0x40 and the result 0x00408080. Fewer than
    // six digits fill from the blue end: "#FF" is pure blue.
    DWORD r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF, top = v >> 24;
    *out = (top << 24) | (b << 16) | (g << 8) | r;
    return true;
}

// A shortcut value: up to two leading pairs "\^" (Ctrl) or "\&" (Shift), then the code.
void ReadShortcut(int entry, const char *value)
{
    IniShortcut *s = &AppIni.shortcut[entry];
    // Ctrl and Shift from the defaults are dropped so that the file's value replaces the whole
    // combination. The fixed mark belongs to the program and not to the file, so it stays.
    s->flags &= INI_KEY_FIXED;
    s->key = 0;
    const char *p = value;
    // "\^\&65" sets both flags and leaves "65" for the number. The pairs may stand in either
    // order, and an unknown pair is skipped but still counts as one of the two.
    for (int pairs = 0; pairs < 2 && p[0] == '\\' && p[1]; pairs++) {
        if (p[1] == '^')
            s->flags |= INI_KEY_CTRL;
        else if (p[1] == '&')
            s->flags |= INI_KEY_SHIFT;
        p += 2;
    }
    int ok = 0;
    // A code that cannot be read, or is negative, leaves the key at 0; the default key does not
    // come back.
    int key = StrToInt(p, &ok);
    if (ok && key >= 0)
        s->key = (DWORD)key;
}

const char *ShortcutName(int entry)
{
    // No hook, a null name and an empty name all give null, so callers need only one test to leave
    // an entry out.
    if (!g_hooks.shortcutName)
        return nullptr;
    const char *name = g_hooks.shortcutName(entry);
    return name && name[0] ? name : nullptr;
}

struct ReadState {
    // Also the next free place in AppIni.FileName. It starts at 0 for each load, which fits
    // because the defaults have just emptied that list.
    int recent;     // FileName lines taken so far
    bool authorSet; // (a read file without Author gives an empty text)
};

void ReadLine(const char *line, ReadState *state)
{
    // Both buffers are as large as the longest line ForEachLine passes on, so a name or value from
    // it fits whole.
    char name[kLine], value[kLine];
    int n = (int)strlen(line);
    int end = 0;
    if (!StrTokenQuotedN(line, n, name, sizeof(name), &end) || !name[0])
        return;
    // Sections do not limit where a key may stand: their lines are skipped, and a key is taken
    // wherever in the file it is found.
    if (IsSectionName(name))
        return;
    const char *rest = line + end;
    int restLen = n - end;
    int ignored = 0;
    const Key *k = FindKey(name);
    if (!k) {
        // Unknown keys are tried as shortcut names.
        for (int e = 0; e < INI_SHORTCUT_COUNT; e++) {
            // The table was asked first, so a shortcut with the same name as a settings key is
            // read as that key. Case is ignored here too.
            const char *entry = ShortcutName(e);
            if (entry && lstrcmpiA(entry, name) == 0) {
                StrTokenN(rest, restLen, value, sizeof(value), &ignored);
                ReadShortcut(e, value);
                return;
            }
        }
        return;
    }
    // These kinds are written in double quotes, so their values are read with the splitter that
    // knows quotes.
    bool textual = k->kind == KText || k->kind == KAuthor || k->kind == KRecent;
    int got = textual ? StrTokenQuotedN(rest, restLen, value, sizeof(value), &ignored)
                      : StrTokenN(rest, restLen, value, sizeof(value), &ignored);
    // A key without a value counts as an empty text: a KBool is cleared, a text field is emptied
    // and a fraction goes to its default.
    if (!got)
        value[0] = 0;
    int ok = 0;
    int number = 0;
    switch (k->kind) {
    case KBool:
        SetFlag(FlagWord(*k), k->bit, lstrcmpiA(value, "True") == 0);
        break;
    // This old key shares its field with MvsdDriveSaveType. Lines are handled in file order, so
    // when both are present the later one decides.
    case KOldList:
        *FieldInt(*k) = lstrcmpiA(value, "True") == 0 ? -1 : 0;
        break;
    case KInt:
    case KBits:
    case KPlaced:
    case KPlacedY:
        number = StrToInt(value, &ok);
        // A number that cannot be read leaves the default standing. Ranges are not looked at here;
        // the Check functions do that once all lines are in.
        if (ok)
            *FieldInt(*k) = number;
        break;
    case KShort:
        // (a number past 16 bits is held at the nearest end, never wrapped into range)
        number = StrToInt(value, &ok);
        if (ok)
            *FieldShort(*k) = (int16_t)(number > INT16_MAX ? INT16_MAX : number < INT16_MIN ? INT16_MIN : number);
        break;
    case KDelay:
        // The product needs 64 bits: 400000 units times 6000 is 2.4 thousand million, past the
        // int32 range even where the quotient would fit.
        number = StrToInt(value, &ok);
        if (ok) {
            // the delay in 1/6000 s may not fit 32 bits: held at the nearest end
            long long held = (long long)number * 6000 / (int)k->bit;
            *FieldInt(*k) = (int32_t)(held > INT32_MAX ? INT32_MAX : held < INT32_MIN ? INT32_MIN : held);
        }
        break;
    case KTwoBits:
        number = StrToInt(value, &ok);
        if (ok)
            AppIni.flags = (AppIni.flags & ~(3u << k->bit)) | (((DWORD)number & 3u) << k->bit);
        break;
    case KColour: {
        COLORREF c;
        // A colour that does not parse is ignored and the field keeps what it had.
        if (ParseColour(value, &c))
            *(COLORREF *)FieldInt(*k) = c;
        break;
    }
    case KFraction: {
        char *stop = nullptr;
        double d = strtod(value, &stop);
        // The comparison is written as a negation so that it also catches NaN, for which d >= 0 is
        // false. Text behind the number, a negative value and infinity are refused as well; zero
        // is accepted.
        if (!value[0] || !stop || *stop || !(d >= 0) || isinf(d))
            d = kDefaultMmPerPixel;
        *FieldDouble(*k) = d;
        break;
    }
    case KText:
        SetText(FieldText(*k), k->size, value);
        break;
    case KAuthor:
        SetText(FieldText(*k), k->size, value);
        state->authorSet = true;
        break;
    case KRecent:
        // Names fill the list in file order, and lines beyond its last place are dropped.
        if (state->recent < INI_RECENT_COUNT)
            SetText(AppIni.FileName[state->recent++], k->size, value);
        break;
    case KSection:
        break;
    }
}

// Despite the name, a value out of range does not go to the nearest end but to the given fallback:
// with (5, 1000, 1000) a value of 3 becomes 1000, not 5.
int Clamp(int value, int low, int high, int otherwise)
{
    return value < low || value > high ? otherwise : value;
}

// A value outside the work area's size, or a place that would leave it, is brought in.
void CheckWindow()
{
    int wx, wy, ww, wh;
    ScrGetWorkArea(&wx, &wy, &ww, &wh);
    IniSettings &s = AppIni;
    // (in 64 bits: a place near the ends of the 32-bit range must not wrap round)
    int64_t right = (int64_t)wx + ww, bottom = (int64_t)wy + wh;
    // The minimum comes before the limit of the work area, so on an area narrower than 200 the
    // area wins.
    if (s.EditWidth < 200)
        s.EditWidth = 200;
    if (s.EditWidth > ww)
        s.EditWidth = ww;
    if (s.EditHeight < 200)
        s.EditHeight = 200;
    if (s.EditHeight > wh)
        s.EditHeight = wh;
    // The far edges are handled before the near ones. With a work area from 0 to 1920, a place of
    // 1800 and a width of 800 become 1120. The width already fits the area, so the result is never
    // left of its start and the cast loses nothing.
    if ((int64_t)s.EditX + s.EditWidth > right)
        s.EditX = (int32_t)(right - s.EditWidth);
    if ((int64_t)s.EditY + s.EditHeight > bottom)
        s.EditY = (int32_t)(bottom - s.EditHeight);
    if (s.EditX < wx)
        s.EditX = wx;
    if (s.EditY < wy)
        s.EditY = wy;
}

void CheckToolOptions()
{
    IniSettings &s = AppIni;
    s.colorSelectType = Clamp(s.colorSelectType, 0, 2, 0);
    s.FontAngle = Clamp(s.FontAngle, 0, 3599, 0);
    s.EditFontStyle = Clamp(s.EditFontStyle, 0, 2, 0);
    s.AlphaNum = Clamp(s.AlphaNum, 0, 255, 0);
    s.AlphaOperation = Clamp(s.AlphaOperation, 0, 2, 0);
    // Only 0 and 2 are valid, which a range cannot express, so a 1 is turned into 2 here.
    if (s.AlphaAttrFill != 0 && s.AlphaAttrFill != 2)
        s.AlphaAttrFill = 2;
    s.lineWidthAlpha = Clamp(s.lineWidthAlpha, 1, 30, 30);
    s.lineWidthSpecial = Clamp(s.lineWidthSpecial, 1, 30, 30);
    s.lineEndSpecial = Clamp(s.lineEndSpecial, 0, 1, 1);
    s.linePatternSpecial = Clamp(s.linePatternSpecial, 0, 4, 0);
    s.lineWidth = Clamp(s.lineWidth, 1, 30, 1);
    s.lineEnd = Clamp(s.lineEnd, 0, 1, 0);
    s.linePattern = Clamp(s.linePattern, 0, 4, 0);
    s.filltype = Clamp(s.filltype, 0, 2, 0);
    s.fillWidth = Clamp(s.fillWidth, 0, 129, 0);
    s.fillSD = Clamp(s.fillSD, 0, 1, 0);
    s.brushtype = Clamp(s.brushtype, 0, 2, 0);
    s.brushHatch = Clamp(s.brushHatch, 0, 5, 0);
    s.copytype = Clamp(s.copytype, 0, 1, 0);
    s.trimopt = Clamp(s.trimopt, 0, 1, 0);
}

void CheckOthers()
{
    IniSettings &s = AppIni;
    // Values on either side of the range give 1000, although a fresh block starts with 50.
    s.undoMax = Clamp(s.undoMax, 5, 1000, 1000);
    s.EditViewGridSize = Clamp(s.EditViewGridSize, 1, 100, 1);
    if (s.AnglePitch > 359)
        s.AnglePitch = 45;
    s.jpegQuality = (int16_t)Clamp(s.jpegQuality, 1, 100, 75);
    // Only the low three bits count, and they are cut out before the test: 9 becomes 1 and is
    // kept, while 7 is beyond the last type and becomes 0.
    s.SortType &= 7;
    if (s.SortType >= 3)
        s.SortType = 0;
    // Two bits can hold 3, but this setting uses only 0 to 2, so 3 goes back to the default of 1.
    if (((s.flags & INIF_PictViewSizeMask) >> INIF_PictViewSizeShift) == 3)
        s.flags = (s.flags & ~INIF_PictViewSizeMask) | (1u << INIF_PictViewSizeShift);
    s.maxAllKomaOpen = Clamp(s.maxAllKomaOpen, 1, 1100, 20);
}

bool IsSaveDepth(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

// A growing text in one heap block.
struct Text {
    char *data;
    // Does not count the terminating null, while capacity must have room for it.
    int length;
    int capacity;
    // Once set it stays set and later Add calls do nothing, so a caller can add everything and
    // test once at the end.
    bool failed;
};

void Add(Text *t, const char *format, ...)
{
    if (t->failed)
        return;
    char line[kLine + 600];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // A line that does not fit fails the whole text, so that a cut line is never written to the
    // file.
    if (n < 0 || n >= (int)sizeof(line)) {
        t->failed = true;
        return;
    }
    if (t->length + n + 1 > t->capacity) {
        int grown = t->capacity ? t->capacity * 2 : 16384;
        // Doubling keeps the number of reallocations small; the loop goes on until the new line
        // and its null fit.
        while (grown < t->length + n + 1)
            grown *= 2;
        // The result goes into a variable of its own because a failed HeapReAlloc leaves the old
        // block valid: t->data must still point to it so that IniSave can free it.
        char *bigger = (char *)(t->data ? HeapReAlloc(GetProcessHeap(), 0, t->data, (SIZE_T)grown)
                                        : HeapAlloc(GetProcessHeap(), 0, (SIZE_T)grown));
        if (!bigger) {
            t->failed = true;
            return;
        }
        t->data = bigger;
        t->capacity = grown;
    }
    // The null is copied along but not counted, so the next line starts on top of it and the block
    // is always a complete text.
    memcpy(t->data + t->length, line, (size_t)n + 1);
    t->length += n;
}

void AddColour(Text *t, const char *name, COLORREF c)
{
    char top[4] = "";
    // The top byte is written only when it is set, which keeps ordinary colours at six digits:
    // 0x00408080 gives "#808040", and the default (COLORREF)-1 gives "#FFFFFFFF". ParseColour
    // reads both forms.
    if (c >> 24)
        snprintf(top, sizeof(top), "%02X", (unsigned)(c >> 24));
    Add(t, "%s=#%s%02X%02X%02X\n", name, top, (unsigned)(c & 0xFF), (unsigned)((c >> 8) & 0xFF),
        (unsigned)((c >> 16) & 0xFF));
}

void WriteKey(Text *t, const Key &k)
{
    switch (k.kind) {
    case KSection:
        if (k.size)
            Add(t, "\n");
        Add(t, "%s\n", k.name);
        if (strcmp(k.name, "[User]") == 0)
            Add(t, "\n");
        break;
    case KAuthor:
    case KText:
        Add(t, "%s=\"%s\"\n", k.name, FieldText(k));
        break;
    case KBits:
        // The default of -1 is therefore never written, and a later load finds no line and keeps
        // it.
        if (*FieldInt(k) > 0)
            Add(t, "%s=%ld\n", k.name, (long)*FieldInt(k));
        break;
    case KBool:
        Add(t, "%s=%s\n", k.name, (*FlagWord(k) & k.bit) ? "True" : "False");
        break;
    case KInt:
        Add(t, "%s=%ld\n", k.name, (long)*FieldInt(k));
        break;
    case KPlaced: {
        // The y is taken from the int32 behind x and its name from the next table row, so a
        // KPlaced row must be followed at once by its KPlacedY row. If either half is unset,
        // neither line is written.
        int32_t x = *FieldInt(k), y = *(FieldInt(k) + 1);
        if (x != INI_NOT_PLACED && y != INI_NOT_PLACED) {
            Add(t, "%s=%ld\n", k.name, (long)x);
            Add(t, "%s=%ld\n", (&k + 1)->name, (long)y);
        }
        break;
    }
    case KPlacedY:
        break; // written with its x
    case KShort:
        Add(t, "%s=%d\n", k.name, (int)*FieldShort(k));
        break;
    case KDelay:
        // The division drops a part of a unit: 1250 at 100 per second is written as 20. The 64-bit
        // product keeps long delays from overflowing.
        Add(t, "%s=%ld\n", k.name, (long)((long long)*FieldInt(k) * (int)k.bit / 6000));
        break;
    case KTwoBits:
        Add(t, "%s=%ld\n", k.name, (long)((AppIni.flags >> k.bit) & 3u));
        break;
    case KColour:
        AddColour(t, k.name, *(COLORREF *)FieldInt(k));
        break;
    case KFraction:
        Add(t, "%s=%2.14f\n", k.name, *FieldDouble(k));
        break;
    case KRecent:
        // Empty places are left out, so the names behind a gap move up at the next load.
        for (int i = 0; i < INI_RECENT_COUNT; i++)
            if (AppIni.FileName[i][0])
                Add(t, "%s=\"%s\"\n", k.name, AppIni.FileName[i]);
        break;
    case KOldList:
        break; // read only
    }
}

void WriteShortcuts(Text *t)
{
    // These lines follow the whole table and belong to [ShortCutKey] only because it is the last
    // section there. A section added after it would take them over in the file.
    for (int e = 0; e < INI_SHORTCUT_COUNT; e++) {
        const IniShortcut &s = AppIni.shortcut[e];
        const char *name = ShortcutName(e);
        // Fixed shortcuts cannot be changed, so they stay out of the file, as do entries that have
        // no name to be found by.
        if ((s.flags & INI_KEY_FIXED) || !name)
            continue;
        // Ctrl with key 65 is written as \^65 after the quoted name, the form ReadShortcut takes
        // apart.
        Add(t, "\"%s\"=%s%s%ld\n", name, (s.flags & INI_KEY_CTRL) ? "\\^" : "",
            (s.flags & INI_KEY_SHIFT) ? "\\&" : "", (long)s.key);
    }
}

// Writes the whole text to a temporary file beside path, then puts it in place with one
// replace-existing move: a failed write or move leaves the old file as it was.
bool WriteReplacing(const char *path, const Text &t)
{
    char folder[kPath], temp[MAX_PATH + kPath];
    lstrcpynA(folder, path, sizeof(folder));
    int cut = StrFindChar(folder, (int)strlen(folder), '\\', 0);
    if (cut <= 0)
        return false;
    folder[cut] = 0;
    // With a unique number of 0 the call creates the file as well as naming it, so from here on
    // every failure has to delete it.
    if (!GetTempFileNameA(folder, "ini", 0, temp))
        return false;
    bool ok = false;
    HANDLE f = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD done = 0;
        ok = WriteFile(f, t.data, (DWORD)t.length, &done, nullptr) && done == (DWORD)t.length;
        // The call stands before the && so that it runs even after a failed write; in the next
        // line the same order makes sure the handle is always closed.
        ok = FlushFileBuffers(f) && ok;
        ok = CloseHandle(f) && ok;
    }
    // The move comes after flushing and closing, so the old file is given up only when the new
    // content has been written out, and no handle of ours blocks the move.
    if (ok)
        ok = MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok)
        DeleteFileA(temp);
    return ok;
}

} // namespace

extern "C" {

void IniSetHooks(const IniHooks *hooks)
{
    // The struct is copied, so the caller's own may go away, but the texts and functions it points
    // to must stay valid. Null brings back the built-in answers.
    if (hooks)
        g_hooks = *hooks;
    else
        memset(&g_hooks, 0, sizeof(g_hooks));
}

int IniGetFilePath(char *out, int size)
{
    if (!out || size <= 0)
        return 0;
    return SettingsPath(out, size);
}

int IniDetectLanguage(void)
{
    // The input language is only the starting guess; a JapaneseSystem line in the file overrides
    // it, and one without a value counts as not Japanese.
    bool japanese = AppInputLanguageIsJapanese() != 0;
    char path[kPath];
    int size = 0;
    char *data = SettingsPath(path, sizeof(path)) ? ReadWhole(path, &size) : nullptr;
    if (data) {
        ForEachLine(data, size, [&](const char *line) {
            char name[kLine], value[kLine];
            int end = 0, ignored = 0, n = (int)strlen(line);
            if (!StrTokenQuotedN(line, n, name, sizeof(name), &end) || lstrcmpiA(name, "JapaneseSystem") != 0)
                return true;
            if (!StrTokenN(line + end, n - end, value, sizeof(value), &ignored))
                value[0] = 0;
            japanese = lstrcmpiA(value, "True") == 0;
            return false; // the first such line decides
        });
        HeapFree(GetProcessHeap(), 0, data);
    }
    // Stored in the block at once, because IniSetDefaults carries this flag over its clearing and
    // IniLoad starts with those defaults.
    SetFlag(&AppIni.flags, INIF_JapaneseSystem, japanese);
    return japanese ? 1 : 0;
}

void IniSetDefaults(int displayDepth)
{
    // The mode and the language are decided outside the defaults, so they are saved across the
    // memset that clears everything else, the recent file list and shortcuts included.
    int32_t mode = AppIni.productMode;
    DWORD language = AppIni.flags & INIF_JapaneseSystem;
    memset(&AppIni, 0, sizeof(AppIni));
    IniSettings &s = AppIni;
    s.productMode = mode;
    s.flags = language | INIF_CommandHelp | INIF_NeedBackupFile | INIF_EditViewOnGrid | INIF_useFileMenu |
              INIF_useSmartZoom | INIF_viewWithHalfTone | INIF_viewWithBefore | INIF_viewForceBefore |
              INIF_viewChgColorBefore | INIF_useGifLocalPalette | INIF_beautyZoomOut | INIF_SortOrderUp |
              INIF_outlineExtFill | (1u << INIF_PictViewSizeShift) | (1u << INIF_KomaViewSizeShift);
    s.flags2 = INIF2_ExpandOpenDir;
    lstrcpynA(s.Author, g_hooks.authorLine ? g_hooks.authorLine : "", sizeof(s.Author));
    s.BitsPerPixel = -1;
    s.EditX = 50, s.EditY = 50, s.EditWidth = 800, s.EditHeight = 600;
    s.PictX = 50, s.PictY = 50, s.PictWidth = 566, s.PictHeight = 555;
    s.komaOpenX = 50, s.komaOpenY = 50, s.komaOpenWidth = 577, s.komaOpenHeight = 510;
    s.komaPosX = 50, s.komaPosY = 50, s.komaPosWidth = 577, s.komaPosHeight = 510;
    s.preViewX = 50, s.preViewY = 50, s.preViewWidth = 500, s.preViewHeight = 400;
    // This marker also keeps the pair out of the file until both coordinates have been set.
    s.FontOptionX = s.FontOptionY = INI_NOT_PLACED;
    s.EnbosOptionX = s.EnbosOptionY = INI_NOT_PLACED;
    s.SharpOptionX = s.SharpOptionY = INI_NOT_PLACED;
    s.ColorChangeOptionX = s.ColorChangeOptionY = INI_NOT_PLACED;
    s.NewWidth = 256, s.NewHeight = 128;
    s.undoMax = 50;
    s.EditViewGridSize = 1;
    s.ToolCmdVRow = 4;
    s.viewHalfToneMax = 4096;
    s.AnglePitch = 45;
    s.jpegQuality = 75;
    s.tiffSaveAlgorithm = 0;
    s.aviSaveBpp = (int16_t)displayDepth;
    // Given in the units of the file: 20 at 100 per second is 1200 here, and 20 at 60 per second
    // is 2000 in the next line.
    s.delayTime = 20 * 6000 / 100;
    s.delayAniTime = 20 * 6000 / 60;
    s.Transparent = 0x00FFFFFF;
    s.SortType = 0;
    s.MvsdDriveSaveType = -1;
    s.backViewColor = (COLORREF)-1;
    s.editViewColor = 0x00408080; // #808040
    s.tryViewColor = (COLORREF)-1;
    s.beforeViewColor = 0x00404040;
    s.mmPerPixelX = s.mmPerPixelY = kDefaultMmPerPixel;
    s.mkBtnColosub = 60, s.mkBtnBorderW = 10;
    s.maxAllKomaOpen = 20;
    s.outlineExtNum = 50;
    s.colorSelectType = 0;
    SetText(s.EditFontName, LF_FACESIZE, language ? "ＭＳ ゴシック" : "MS Sans Serif");
    s.EditFontWidth = 6, s.EditFontHeight = 12, s.EditFontWeight = 400;
    s.FontAngle = 0;
    s.EditFontStyle = 0, s.EditFontStyleOffX = 3, s.EditFontStyleOffY = 2;
    s.AlphaNum = 0, s.AlphaOperation = 0, s.AlphaAttrFill = 2;
    s.lineWidthAlpha = 30, s.lineWidthSpecial = 30, s.lineEndSpecial = 1, s.linePatternSpecial = 0;
    s.lineWidth = 1, s.lineEnd = 0, s.linePattern = 0;
    s.filltype = 1, s.fillWidth = 0, s.fillSD = 0;
    s.brushtype = 0, s.brushHatch = 0;
    s.copytype = 0, s.trimopt = 0;
    // Called last, on a shortcut table the memset has emptied, so the hook has to fill in only the
    // entries it wants.
    if (g_hooks.shortcutDefaults)
        g_hooks.shortcutDefaults(s.shortcut);
}

int IniLoad(int *displayDepth)
{
    // A caller's depth is used as given and may be changed on return; with null the screen is
    // asked instead.
    int depth = displayDepth ? *displayDepth : 0;
    if (!displayDepth)
        depth = ScrGetDisplayDepth();
    // Defaults go in first, so a key missing from the file, or the whole file missing, leaves
    // usable values.
    IniSetDefaults(depth);
    char path[kPath];
    if (!SettingsPath(path, sizeof(path)))
        path[0] = 0;
    Log("    load ini : %s", path);
    int size = 0;
    char *data = path[0] ? ReadWhole(path, &size) : nullptr;
    // Tells a file that is there but would not read from one that does not exist. Only the first
    // blocks the save at exit; with no file, saving creates one.
    g_fileUnread = !data && path[0] && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
    if (!data)
        return 0;
    ReadState state = {0, false};
    ForEachLine(data, size, [&](const char *line) {
        ReadLine(line, &state);
        return true;
    });
    HeapFree(GetProcessHeap(), 0, data);
    if (!state.authorSet)
        AppIni.Author[0] = 0;
    // The checks wait until every line is in, since the order of lines in the file is free.
    // Without a file they are not run at all.
    CheckWindow();
    CheckToolOptions();
    CheckOthers();
    // The stored depth counts only on a display of fewer than 8 bits: with a 4-bit display and
    // BitsPerPixel=24 the caller gets 24. The default of -1 matches none of these values.
    if (depth < 8 && (AppIni.BitsPerPixel == 8 || AppIni.BitsPerPixel == 16 || AppIni.BitsPerPixel == 24 ||
                      AppIni.BitsPerPixel == 32))
        depth = AppIni.BitsPerPixel;
    if (displayDepth)
        *displayDepth = depth;
    // The AVI save depth must be one the writer knows: else the display's, else 24.
    if (!IsSaveDepth(AppIni.aviSaveBpp))
        AppIni.aviSaveBpp = (int16_t)(IsSaveDepth(depth) ? depth : 24);
    return 1;
}

int IniSave(void)
{
    char path[kPath];
    if (!SettingsPath(path, sizeof(path)))
        return 0;
    if (g_fileUnread) {
        // what the user set there was never loaded: writing now would replace it with
        // the defaults of this run
        Log("    save ini skipped (file not read) : %s", path);
        return 0;
    }
    Log("    save ini : %s", path);
    Text t = {nullptr, 0, 0, false};
    for (int i = 0; i < kKeyCount; i++)
        WriteKey(&t, kKeys[i]);
    WriteShortcuts(&t);
    // A failed text is not written at all, so running out of memory leaves the existing file as it
    // was.
    bool ok = !t.failed && t.data && WriteReplacing(path, t);
    // Tested apart from the outcome, because a text that failed halfway still owns its block.
    if (t.data)
        HeapFree(GetProcessHeap(), 0, t.data);
    if (ok)
        Log("    save ini OK : %s", path);
    return ok ? 1 : 0;
}

} // extern "C"
