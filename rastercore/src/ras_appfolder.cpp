// Application folders: the product's top data folder (a base folder, recorded in the
// parameter file zlvparam.ini, followed by \ZelvarCreation), the mirror tree that holds
// thumbnail stores of folders that cannot hold their own, and the folder and attribute
// operations the thumbnail store needs.
//
// Every path lives in a fixed buffer (RAS_PATH_MAX bytes, 512 for the shell's answers);
// every copy is bounded and reports when it does not fit, and every scan steps over
// Shift-JIS double-byte pairs (a trail byte may equal a backslash).
#include <stdio.h>
#include <string.h>

#include "ras_registry.h"
#include "zlvdir.h"

namespace {

const int kPath = 1024;          // folder buffers
const int kShell = 512;          // answers of the shell-folder query
const char kTopName[] = "\\ZelvarCreation";
const char kMirrorName[] = "\\mvsd";
const char kParamName[] = "\\zlvparam.ini";
const char kParamKey[] = "AppTopDir";
const char kOleName[] = "zlvole.dll";
const int kLineMax = 1024;       // longest line of the parameter file
// Longest base folder: the mirror root (base + "\ZelvarCreation\mvsd") must fit a
// folder buffer.
const int kBaseMax = kPath - 1 - (int)(sizeof(kTopName) - 1) - (int)(sizeof(kMirrorName) - 1);

// Shell folder codes of the shell-folder query.
const int kCodeDesktop = 16;
const int kCodeAppData = 26;
const int kCodeCommonAppData = 0x701A;

typedef int(WINAPI *GetSHDisplayNameProc)(int code, char *out);

// ---------------------------------------------------------------------------
// Bounded text helpers
// ---------------------------------------------------------------------------

// Copies src into out of size bytes; 0 (and out empty) when it does not fit.
int CopyText(char *out, int size, const char *src)
{
    size_t n = strlen(src);
    if ((int)n >= size) {
        out[0] = 0;
        return 0;
    }
    memcpy(out, src, n + 1);
    return 1;
}

// Appends src to out (size bytes); 0 and out unchanged when it does not fit.
int AppendText(char *out, int size, const char *src)
{
    size_t have = strlen(out);
    size_t n = strlen(src);
    if ((int)(have + n) >= size)
        return 0;
    memcpy(out + have, src, n + 1);
    return 1;
}

// 1 for a path separator: the system takes a slash as a backslash.
int IsSep(unsigned char c)
{
    return c == '\\' || c == '/';
}

// Position just after the last backslash that is a character of its own, or null.
char *LastBackslash(char *path)
{
    char *last = nullptr;
    for (char *p = path; *p; p++) {
        if (RasIsLeadByte((unsigned char)*p) && p[1]) {
            p++;
            continue;
        }
        if (*p == '\\')
            last = p;
    }
    return last;
}

void CutTrailingBackslash(char *path)
{
    char *last = LastBackslash(path);
    if (last && last[1] == 0 && last != path)
        *last = 0;
}

// 1 when path is folder itself or lies inside it (folder followed by a backslash),
// compared case-insensitively; folder carries no trailing backslash.
int IsSameOrInside(const char *path, const char *folder)
{
    size_t n = strlen(folder);
    if (n == 0 || strlen(path) < n)
        return 0;
    char head[kPath];
    if (n >= sizeof(head))
        return 0;
    memcpy(head, path, n);
    head[n] = 0;
    // The cut must fall between characters: a folder ending in a lead byte cannot match.
    const unsigned char *p = (const unsigned char *)path;
    size_t i = 0;
    while (i < n) {
        if (RasIsLeadByte(p[i]) && p[i + 1])
            i += 2;
        else
            i++;
    }
    if (i != n)
        return 0;
    if (RasTextCompareNoCase(head, folder) != 0)
        return 0;
    return path[n] == 0 || path[n] == '\\';
}

// 1 for a path from a drive root ("C:\...", or "C:" itself) or a network path. A base
// folder must be one: a relative one would follow the current folder, which is the
// folder of whatever picture was opened last.
int IsAbsolute(const char *path)
{
    int c = (unsigned char)path[0];
    int letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter && path[1] == ':' && (IsSep((unsigned char)path[2]) || path[2] == 0))
        return 1;
    return IsSep((unsigned char)path[0]) && IsSep((unsigned char)path[1]);
}

int IsFolder(const char *path)
{
    return path[0] && ZlvAlreadyDirectory(path);
}

int FileExists(const char *path)
{
    DWORD status[3];
    return path[0] && ZlvGetFileStatus(path, status) && !(status[0] & ZLV_STATUS_FOLDER);
}

// Creates the folder (create-if-missing); 1 when it exists afterwards.
int MakeFolder(const char *path)
{
    if (IsFolder(path))
        return 1;
    CreateDirectoryA(path, nullptr);
    return IsFolder(path);
}

// Creates the folder with every missing parent; 1 when it exists afterwards.
int MakeFolders(const char *path)
{
    if (IsFolder(path))
        return 1;
    char work[kPath];
    if (!CopyText(work, sizeof(work), path))
        return 0;
    CutTrailingBackslash(work);
    char *last = LastBackslash(work);
    if (last && last != work && last[-1] != ':' && !(last == work + 1 && work[0] == '\\')) {
        *last = 0;
        int parent = MakeFolders(work);
        *last = '\\';
        if (!parent)
            return 0;
    }
    return MakeFolder(work);
}

int ResolvePath(char *out, const char *path);

// ---------------------------------------------------------------------------
// Shell folders
// ---------------------------------------------------------------------------

// Folder of pixhub's own module, the plug-in folder before the registry knows one.
int OwnFolder(char *out, int size)
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCSTR)&OwnFolder, &self))
        return 0;
    DWORD n = GetModuleFileNameA(self, out, size);
    if (n == 0 || (int)n >= size)
        return 0;
    char *cut = LastBackslash(out);
    if (!cut)
        return 0;
    *cut = 0;
    return 1;
}

// Without zlvOle the same Shell Folders values are read here: the current user's
// "Desktop" and "AppData", the machine's "Common AppData".
void RegistryShellFolder(int code, char *out)
{
    HKEY root = HKEY_CURRENT_USER;
    const char *value = nullptr;
    if (code == kCodeDesktop)
        value = "Desktop";
    else if (code == kCodeAppData)
        value = "AppData";
    else if (code == kCodeCommonAppData) {
        root = HKEY_LOCAL_MACHINE;
        value = "Common AppData";
    }
    if (!value)
        return;
    HKEY key;
    if (RegOpenKeyExA(root, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return;
    char text[kShell + 1];
    DWORD type = 0;
    DWORD size = kShell;
    LONG r = RegQueryValueExA(key, value, nullptr, &type, (BYTE *)text, &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
        return;
    text[size < (DWORD)kShell ? size : kShell] = 0;
    const char *p = text;
    while (*p == ' ')
        p++;
    CopyText(out, kShell, p);
}

// Path of a shell folder into out (kShell bytes); empty when there is none. zlvOle is
// loaded by its full path in the plug-in folder and released after the call: a bare
// name would be looked up in the current folder too, which is the folder of whatever
// picture the user opened last.
void ShellFolder(int code, char *out)
{
    out[0] = 0;
    char path[kPath + 16];
    char folder[kPath];
    const char *known = RasRegFolder();
    if (known && known[0])
        CopyText(folder, sizeof(folder), known);
    else if (!OwnFolder(folder, sizeof(folder)))
        folder[0] = 0;
    HMODULE ole = nullptr;
    if (folder[0] && snprintf(path, sizeof(path), "%s\\%s", folder, kOleName) < (int)sizeof(path))
        ole = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    GetSHDisplayNameProc query = ole ? (GetSHDisplayNameProc)GetProcAddress(ole, "GetSHDisplayName") : nullptr;
    if (query) {
        char answer[kShell + 1];
        answer[0] = 0;
        query(code, answer);
        answer[kShell - 1] = 0;
        CopyText(out, kShell, answer);
    } else {
        RegistryShellFolder(code, out);
    }
    if (ole)
        FreeLibrary(ole);
}

// The Windows folder without a trailing backslash, into kShell bytes.
void WindowsFolder(char *out)
{
    UINT n = GetWindowsDirectoryA(out, kShell);
    if (n == 0 || n >= (UINT)kShell)
        out[0] = 0;
    CutTrailingBackslash(out);
}

// Full path of the parameter file (kPath bytes); empty when no folder is known.
void ParamFilePath(char *out)
{
    char base[kShell];
    ShellFolder(kCodeCommonAppData, base);
    if (!base[0])
        ShellFolder(kCodeAppData, base);
    if (!base[0])
        WindowsFolder(base);
    CutTrailingBackslash(base);
    out[0] = 0;
    if (base[0] && CopyText(out, kPath, base) && !AppendText(out, kPath, kParamName))
        out[0] = 0;
}

// ---------------------------------------------------------------------------
// The parameter file
// ---------------------------------------------------------------------------

int IsSeparator(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '=';
}

// Next token of line[0..len), quotes understood; 1 when one started. A token that does
// not fit out (size bytes) gives *fits = 0 and an empty out.
int NextToken(const char *line, int len, int *pos, char *out, int size, int *fits)
{
    const unsigned char *s = (const unsigned char *)line;
    int i = *pos;
    out[0] = 0;
    *fits = 1;
    while (i < len && IsSeparator(s[i]))
        i++;
    if (i >= len) {
        *pos = i;
        return 0;
    }
    int start, end, next;
    if (s[i] == '"' || s[i] == '\'') {
        int quote = s[i];
        start = ++i;
        while (i < len && s[i] != quote)
            i += (RasIsLeadByte(s[i]) && i + 1 < len) ? 2 : 1;
        end = i < len ? i : len;
        next = i < len ? i + 1 : len;
    } else {
        start = i;
        while (i < len && !IsSeparator(s[i]))
            i += (RasIsLeadByte(s[i]) && i + 1 < len) ? 2 : 1;
        end = next = i < len ? i : len;
    }
    *pos = next;
    if (end - start >= size) {
        *fits = 0;
        return 1;
    }
    memcpy(out, line + start, end - start);
    out[end - start] = 0;
    return 1;
}

// One line of the parameter file: its base folder into base when it is a valid
// AppTopDir line (an existing folder whose top folder fits the buffers).
int AcceptLine(const char *line, int len, char *base)
{
    char key[kLineMax + 1];
    char value[kLineMax + 1];
    int pos = 0, fits = 0;
    if (!NextToken(line, len, &pos, key, sizeof(key), &fits) || !fits)
        return 0;
    if (RasTextCompareNoCase(key, kParamKey) != 0)
        return 0;
    if (!NextToken(line, len, &pos, value, sizeof(value), &fits) || !fits || !value[0])
        return 0;
    CutTrailingBackslash(value);
    char resolved[kPath];
    if (!IsAbsolute(value) || !ResolvePath(resolved, value) || (int)strlen(resolved) > kBaseMax ||
        !IsFolder(resolved))
        return 0;
    return CopyText(base, kPath, resolved);
}

// Reads the parameter file at path; the last valid AppTopDir line wins. Lines longer
// than the format allows are refused whole rather than read in pieces. 1 with base set
// when a line was accepted.
int ReadParamFile(const char *path, char *base)
{
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;  // no file
    char line[kLineMax + 1];
    int len = 0;
    int overlong = 0;
    int accepted = 0;
    char chunk[4096];
    DWORD got = 0;
    int more = 1;
    while (more) {
        if (!ReadFile(h, chunk, sizeof(chunk), &got, nullptr) || got == 0) {
            more = 0;
            got = 0;
        }
        for (DWORD i = 0; i <= got; i++) {
            int atEnd = (i == got);
            if (atEnd && more)
                break;
            if (atEnd || chunk[i] == '\n') {
                if (!overlong && len > 0 && AcceptLine(line, len, base))
                    accepted = 1;
                len = 0;
                overlong = 0;
                continue;
            }
            if (chunk[i] == 0) {  // not text: nothing on this line can be a folder
                overlong = 1;
                continue;
            }
            if (len >= kLineMax)
                overlong = 1;
            else
                line[len++] = chunk[i];
        }
    }
    CloseHandle(h);
    return accepted;
}

// Writes the parameter file anew with the one AppTopDir line; 1 on success.
int WriteParamFile(const char *path, const char *base)
{
    char text[kPath + 32];
    int n = snprintf(text, sizeof(text), "%s=\"%s\"\r\n", kParamKey, base);
    if (n <= 0 || n >= (int)sizeof(text))
        return 0;
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    DWORD put = 0;
    int ok = WriteFile(h, text, n, &put, nullptr) && put == (DWORD)n;
    CloseHandle(h);
    return ok;
}

// Base folder of the product's data (kPath bytes), without a trailing backslash;
// empty when none is known.
void BaseFolder(char *base)
{
    base[0] = 0;
    char param[kPath];
    ParamFilePath(param);
    if (param[0]) {
        int r = ReadParamFile(param, base);
        if (r == 0) {  // a file without a valid line: a damaged or stale file goes away
            SetFileAttributesA(param, FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(param);
        }
        if (r == 1)
            return;
    }
    char shell[kShell];
    ShellFolder(kCodeCommonAppData, shell);
    if (!shell[0])
        ShellFolder(kCodeAppData, shell);
    char resolved[kPath];
    if (shell[0] && ResolvePath(resolved, shell) && (int)strlen(resolved) <= kBaseMax)
        CopyText(base, kPath, resolved);
}

// The top folder (kPath bytes), created when missing; the Windows folder when there is
// no base or the folder cannot be made.
void TopFolder(char *out)
{
    char base[kPath];
    BaseFolder(base);
    if (base[0] && CopyText(out, kPath, base) && AppendText(out, kPath, kTopName) && MakeFolder(out))
        return;
    char windows[kShell];
    WindowsFolder(windows);
    CopyText(out, kPath, windows);
}

// The mirror root (kPath bytes); 0 when it does not fit.
int MirrorRoot(char *out)
{
    TopFolder(out);
    return out[0] && AppendText(out, kPath, kMirrorName);
}

// ---------------------------------------------------------------------------
// Mirror tree
// ---------------------------------------------------------------------------

// 1 for a name made of dots and blanks only ("." and ".." too).
int IsDotsAndBlanks(const unsigned char *name, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (name[i] != '.' && name[i] != ' ')
            return 0;
    return n > 0;
}

// 1 for a name made of dots and blanks only, other than "." and "..": the system cuts
// trailing dots and blanks off a name, so such a name could come to mean ".." (or the
// folder above) after every check here had passed.
int IsDotsOnly(const unsigned char *name, size_t n)
{
    if ((n == 1 && name[0] == '.') || (n == 2 && name[0] == '.' && name[1] == '.'))
        return 0;
    return IsDotsAndBlanks(name, n);
}

// Appends the components of rel (backslash or slash separated, double-byte pairs stepped
// over, so a trail byte 0x5C separates nothing) to out, each after a backslash; "." is
// dropped and ".." takes the previous appended component away, never going above floor
// (the length of out on entry). 0 when the result does not fit or a name is made of
// dots and blanks only.
int AppendComponents(char *out, const char *rel)
{
    size_t floor = strlen(out);
    const unsigned char *s = (const unsigned char *)rel;
    size_t i = 0;
    while (s[i]) {
        while (IsSep(s[i]))
            i++;
        size_t start = i;
        while (s[i] && !IsSep(s[i]))
            i += (RasIsLeadByte(s[i]) && s[i + 1]) ? 2 : 1;
        size_t n = i - start;
        if (n == 0)
            continue;
        if (IsDotsOnly(s + start, n))
            return 0;
        if (n == 1 && s[start] == '.')
            continue;
        if (n == 2 && s[start] == '.' && s[start + 1] == '.') {
            char *last = LastBackslash(out);
            if (last && (size_t)(last - out) >= floor)
                *last = 0;
            continue;
        }
        size_t have = strlen(out);
        if (have + 1 + n >= (size_t)kPath)
            return 0;
        out[have] = '\\';
        memcpy(out + have + 1, rel + start, n);
        out[have + 1 + n] = 0;
    }
    return 1;
}

// The next name of s from *i (separators before it skipped) into its start and length;
// *i left after it.
void NextName(const unsigned char *s, size_t *i, size_t *start, size_t *n)
{
    while (IsSep(s[*i]))
        (*i)++;
    *start = *i;
    while (s[*i] && !IsSep(s[*i]))
        *i += (RasIsLeadByte(s[*i]) && s[*i + 1]) ? 2 : 1;
    *n = *i - *start;
}

// Resolves an absolute path (a drive path "X:..." or a network path "\\server\share...",
// either separator) into out (kPath bytes) as the system would reach it: backslashes
// only, "." and ".." resolved, never above the drive ("X:") or the share ("\\server\share",
// or the server when no share follows), no trailing backslash. 0 for anything else: a
// relative path, a server or share named by dots, a name of dots and blanks, a result
// that does not fit.
int ResolvePath(char *out, const char *path)
{
    const unsigned char *s = (const unsigned char *)path;
    out[0] = 0;
    size_t i = 0;
    int c = s[0];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        if (s[1] != ':')
            return 0;
        out[0] = (char)c;
        out[1] = ':';
        out[2] = 0;
        i = 2;
    } else if (IsSep(s[0]) && IsSep(s[1])) {
        i = 2;
        size_t start, n;
        NextName(s, &i, &start, &n);  // the server
        if (n == 0 || n + 3 >= (size_t)kPath || IsDotsAndBlanks(s + start, n))
            return 0;
        out[0] = out[1] = '\\';
        memcpy(out + 2, path + start, n);
        out[2 + n] = 0;
        size_t at = i;
        NextName(s, &i, &start, &n);  // the share, when there is one
        if (n > 0) {
            if (IsDotsAndBlanks(s + start, n))
                return 0;
            size_t have = strlen(out);
            if (have + 1 + n >= (size_t)kPath)
                return 0;
            out[have] = '\\';
            memcpy(out + have + 1, path + start, n);
            out[have + 1 + n] = 0;
        } else {
            i = at;
        }
    } else {
        return 0;
    }
    return AppendComponents(out, path + i);
}

// Length of the root of a resolved path: "X:", or "\\server\share" (the server alone when
// no share follows).
size_t RootLength(const char *resolved)
{
    if (resolved[0] != '\\')
        return 2;
    const unsigned char *s = (const unsigned char *)resolved;
    size_t i = 2;
    for (int part = 0; part < 2; part++) {
        if (part) {
            if (s[i] != '\\')
                break;
            i++;
        }
        while (s[i] && s[i] != '\\')
            i += (RasIsLeadByte(s[i]) && s[i + 1]) ? 2 : 1;
    }
    return i;
}

// The folder resolved as an absolute path (ResolvePath), a relative one taken from the
// current folder as the system takes it ("..\x" climbs from it). 0 when it cannot be.
int AbsoluteFolder(char *out, const char *folder)
{
    const unsigned char *f = (const unsigned char *)folder;
    int letter = (f[0] >= 'A' && f[0] <= 'Z') || (f[0] >= 'a' && f[0] <= 'z');
    if ((IsSep(f[0]) && IsSep(f[1])) || (letter && f[1] == ':' && IsSep(f[2])))
        return ResolvePath(out, folder);
    char current[kPath];
    if (!ZlvGetCurrentDirectory(kPath - 1, current))
        return 0;
    current[kPath - 1] = 0;
    CutTrailingBackslash(current);
    char joined[2 * kPath + 8];
    if (letter && f[1] == ':') {
        // "X:name": from the current folder when it is on that drive, else from the root
        if ((current[0] & ~0x20) == (folder[0] & ~0x20) && current[1] == ':')
            snprintf(joined, sizeof(joined), "%s\\%s", current, folder + 2);
        else
            snprintf(joined, sizeof(joined), "%c:\\%s", folder[0], folder + 2);
    } else if (IsSep(f[0])) {  // from the root of the current folder's drive or share
        char root[kPath];
        if (!ResolvePath(root, current))
            return 0;
        root[RootLength(root)] = 0;
        snprintf(joined, sizeof(joined), "%s%s", root, folder);
    } else {
        snprintf(joined, sizeof(joined), "%s\\%s", current, folder);
    }
    if (strlen(joined) >= (size_t)kPath)
        return 0;
    return ResolvePath(out, joined);
}

// Mirror folder of an absolute folder path into out; *own = the store may stay in the
// folder. 0 when the mirror path does not fit.
int MirrorOf(char *out, const char *folder, const char *root, int *own)
{
    *own = 0;
    if (!CopyText(out, kPath, root))
        return 0;
    if (folder[0] == '\\' && folder[1] == '\\') {
        const unsigned char *s = (const unsigned char *)folder + 2;
        size_t i = 0;
        while (s[i] && s[i] != '\\')
            i += (RasIsLeadByte(s[i]) && s[i + 1]) ? 2 : 1;
        char server[kPath];
        if (i + 1 >= sizeof(server))
            return 0;
        memcpy(server, s, i);
        server[i] = 0;
        char part[kPath + 8];
        snprintf(part, sizeof(part), "\\nw_%s", server);
        if (!AppendText(out, kPath, part))
            return 0;
        return AppendComponents(out, (const char *)s + i);
    }
    char drive[4] = {folder[0], ':', '\\', 0};
    UINT kind = GetDriveTypeA(drive);
    const char *kindName = kind == DRIVE_REMOVABLE ? "removable" : kind == DRIVE_CDROM ? "cdrom" : "fixed";
    DWORD serial = 0;
    char part[64];
    if (GetVolumeInformationA(drive, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        snprintf(part, sizeof(part), "\\%s\\zlv-%d", kindName, (int)serial);
    else
        snprintf(part, sizeof(part), "\\%s\\zlv-t%d", kindName, 0);
    if (!AppendText(out, kPath, part) || !AppendComponents(out, folder + 2))
        return 0;
    if (kind == DRIVE_REMOVABLE || kind == DRIVE_CDROM)
        return 1;
    // The drive's own wastebasket folder and the desktop keep no stores.
    char recycled[16];
    snprintf(recycled, sizeof(recycled), "%c:\\Recycled", folder[0]);
    if (RasTextCompareNoCase(folder, recycled) == 0)
        return 1;
    char desktop[kShell];
    char desktopResolved[kPath];
    ShellFolder(kCodeDesktop, desktop);
    if (desktop[0] && ResolvePath(desktopResolved, desktop) &&
        RasTextCompareNoCase(folder, desktopResolved) == 0)
        return 1;
    *own = 1;
    return 1;
}

// ---------------------------------------------------------------------------
// Moving the top folder
// ---------------------------------------------------------------------------

void ClearReadOnly(const char *path)
{
    DWORD a = GetFileAttributesA(path);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(path, a & ~FILE_ATTRIBUTE_READONLY);
}

// Joins folder and name into out (kPath bytes); 0 when it does not fit.
int JoinPath(char *out, const char *folder, const char *name)
{
    return snprintf(out, kPath, "%s\\%s", folder, name) < kPath;
}

// Moves the tree from into to entry by entry; 1 when every entry went over.
int MoveTree(const char *from, const char *to)
{
    MakeFolder(to);
    char pattern[kPath];
    if (!JoinPath(pattern, from, "*.*"))
        return 0;
    BYTE record[ZLV_FIND_RECORD_SIZE];
    HANDLE find;
    int result = 1;
    if (ZlvFindFirstFile(&find, pattern, record)) {
        do {
            const char *name = ZlvFindGetFname(record);
            if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
                continue;
            char src[kPath], dst[kPath];
            if (!JoinPath(src, from, name) || !JoinPath(dst, to, name)) {
                result = 0;
                continue;
            }
            if (ZlvFindChkAttribute(record, ZLV_ATTR_FOLDER)) {
                if (!MoveFileA(src, dst) && !MoveTree(src, dst))
                    result = 0;
                continue;
            }
            RasfileChkSetRWopt(src, 1);
            RasfileChkSetRWopt(dst, 1);
            if (MoveFileA(src, dst))
                continue;
            if (CopyFileA(src, dst, FALSE))
                DeleteFileA(src);
            else
                result = 0;
        } while (ZlvFindNextFile(find, record));
        ZlvFindClose(find);
    }
    ClearReadOnly(from);
    RemoveDirectoryA(from);
    return result;
}

}  // namespace

extern "C" {

int WINAPI RasGetAppTopDirName(char *out)
{
    if (!out)
        return 0;
    TopFolder(out);
    return out[0] != 0;
}

int WINAPI RasPDgetMvsdTopDirName(char *out)
{
    if (!out)
        return 0;
    if (!MirrorRoot(out)) {
        out[0] = 0;
        return 0;
    }
    return MakeFolders(out);
}

int WINAPI RasPDgetAppDir(char *out, const char *folder)
{
    if (!out)
        return -1;
    out[0] = 0;
    char root[kPath];
    char work[kPath];
    char absolute[kPath];
    if (!folder || !MirrorRoot(root) || !CopyText(work, sizeof(work), folder))
        return -1;
    // Every check below judges the folder as the system will reach it: a name with ".."
    // or "/" in it must not give a mirror folder outside the mirror root.
    if (!AbsoluteFolder(absolute, work))
        return -1;
    if (IsSameOrInside(absolute, root))
        return CopyText(out, kPath, absolute) ? 0 : -1;
    int own = 0;
    if (!MirrorOf(out, absolute, root, &own)) {
        out[0] = 0;
        return -1;
    }
    return own;
}

int WINAPI RasPDcreateAppDirFromFname(const char *path)
{
    // The folder is judged as the system will reach it, not by its text: a path that
    // only starts with the top folder ("...\ZelvarCreation\..\..\x") lies outside it.
    char folder[kPath];
    if (!path || !path[0] || !AbsoluteFolder(folder, path))
        return 0;
    char *cut = LastBackslash(folder);
    if (!cut)
        return 0;
    *cut = 0;
    char top[kPath];
    TopFolder(top);
    if (!IsSameOrInside(folder, top))
        return 0;
    return MakeFolders(folder);
}

int WINAPI RasfileChkSetRWopt(const char *path, int hidden)
{
    if (!path || !path[0])
        return 0;
    DWORD a = GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES)
        return 0;
    DWORD want = a & ~FILE_ATTRIBUTE_READONLY;
    want = hidden ? (want | FILE_ATTRIBUTE_HIDDEN) : (want & ~FILE_ATTRIBUTE_HIDDEN);
    if (want == a)
        return 1;
    if (want == 0)
        want = FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesA(path, want) != 0;
}

int WINAPI RasfileNameWithChkMove(const char *newPath, const char *oldPath, int move)
{
    if (!newPath || !oldPath || !newPath[0] || !oldPath[0])
        return 0;
    if (RasTextCompareNoCase(newPath, oldPath) != 0 && !FileExists(newPath) && FileExists(oldPath)) {
        RasPDcreateAppDirFromFname(newPath);
        if (move == 1) {
            if (!MoveFileA(oldPath, newPath) && CopyFileA(oldPath, newPath, TRUE)) {
                RasfileChkSetRWopt(oldPath, 0);
                DeleteFileA(oldPath);
            }
        } else {
            CopyFileA(oldPath, newPath, TRUE);
        }
    }
    RasfileChkSetRWopt(newPath, 1);
    return FileExists(newPath);
}

int WINAPI RaschkDeleteDir(const char *folder)
{
    if (!folder || !folder[0])
        return 0;
    char pattern[kPath];
    if (!JoinPath(pattern, folder, "*.*"))
        return 1;  // cannot be listed: count it as holding something
    BYTE record[ZLV_FIND_RECORD_SIZE];
    HANDLE find;
    int count = 0;
    if (ZlvFindFirstFile(&find, pattern, record)) {
        do {
            const char *name = ZlvFindGetFname(record);
            if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
                continue;
            if (!ZlvFindChkAttribute(record, ZLV_ATTR_FOLDER)) {
                count = 1;
                break;
            }
            char sub[kPath];
            count = JoinPath(sub, folder, name) ? RaschkDeleteDir(sub) : 1;
            if (count > 0)
                break;
        } while (ZlvFindNextFile(find, record));
        ZlvFindClose(find);
    }
    if (count == 0) {
        ClearReadOnly(folder);
        SetFileAttributesA(folder, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
        RemoveDirectoryA(folder);
    }
    return count;
}

int WINAPI RasChangeAppTopDirName(const char *newBase)
{
    if (!newBase || !newBase[0])
        return 0;
    char oldTop[kPath];
    TopFolder(oldTop);
    if (RasTextCompareNoCase(oldTop, newBase) == 0)
        return 1;
    // A base the parameter file could not carry, or read back, is refused here.
    char base[kPath];
    if (!CopyText(base, sizeof(base), newBase) || strchr(base, '"') || strchr(base, '\r') ||
        strchr(base, '\n'))
        return 0;
    // The base as the system will reach it: the checks below compare folders.
    CutTrailingBackslash(base);
    char resolved[kPath];
    if (!IsAbsolute(base) || !ResolvePath(resolved, base) || (int)strlen(resolved) > kBaseMax)
        return 0;
    if (!IsFolder(resolved) && !MakeFolders(resolved))
        return 0;
    char param[kPath];
    ParamFilePath(param);
    if (!param[0] || !WriteParamFile(param, resolved))
        return 0;
    char newTop[kPath];
    TopFolder(newTop);
    if (IsSameOrInside(newTop, oldTop))
        return 0;
    // Without a base the top folder was the Windows folder itself: that is not the
    // product's to move.
    char windows[kShell];
    WindowsFolder(windows);
    if (RasTextCompareNoCase(oldTop, windows) == 0)
        return 1;
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int result = 1;
    if (!MoveFileA(oldTop, newTop))
        result = MoveTree(oldTop, newTop);
    SetCursor(old);
    return result;
}

}  // extern "C"
