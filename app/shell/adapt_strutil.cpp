/*
 * Stand-in for the shell's string and path helpers until that library joins the build:
 * the double-byte-aware scans the start-up, the settings file and the hand-over use.
 */
#include "shell.h"
#include <objbase.h>
#include <shlobj.h>
#include <string.h>

// The zero test on the second byte means a lead byte at the very end of a string does not count as
// a pair, so scans that step by two stay inside the terminator.
int TextIsDbcsPair(const char *p)
{
    return p && p[0] && IsDBCSLeadByte((BYTE)p[0]) && p[1] != 0;
}

// Returns the index of the first match when first is set, otherwise of the last one, and -1 for
// none. The scan ends at length or at the terminator, whichever comes first.
int StrFindChar(const char *text, int length, int ch, int first)
{
    int found = -1;
    for (int i = 0; i < length && text[i]; i++) {
        // Pairs are stepped over whole because a Shift-JIS trail byte may equal an ASCII
        // character: in 0x95 0x5C the second byte would otherwise match a backslash.
        if (i + 1 < length && TextIsDbcsPair(text + i)) {
            i++;
            continue;
        }
        if ((BYTE)text[i] == (BYTE)ch) {
            found = i;
            if (first)
                break;
        }
    }
    return found;
}

// Requires the whole text to be a number: "-12" gives -12 with ok 1, while "12a", "-" and the
// empty string set ok to 0. Leading blanks or a plus sign also fail.
int StrToInt(const char *text, int *ok)
{
    int i = 0, neg = 0, digits = 0;
    long long v = 0;
    if (text[0] == '-')
        neg = 1, i = 1;
    for (; text[i] >= '0' && text[i] <= '9'; i++, digits++)
        if (v < 0x7FFFFFFFLL)
            v = v * 10 + (text[i] - '0');
    *ok = digits > 0 && text[i] == 0;
    return (int)(neg ? -v : v);
}

static int IsSep(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '=';
}

// Copies the next token to out and sets end to the offset just past it, counted from text. For "a
// = 'b c'" the first call gives "a" with end 1, and a call from there gives "b c". An empty quoted
// token still returns 1; only running out of text returns 0. The caller must size out for the
// longest token.
int StrTokenQuoted(const char *text, char *out, int *end)
{
    int n = (int)strlen(text), i = 0, o = 0;
    out[0] = 0;
    while (i < n && IsSep(text[i]))
        i++;
    if (i >= n) {
        *end = n;
        return 0;
    }
    if (text[i] == '"' || text[i] == '\'') {
        char q = text[i++];
        while (i < n && text[i] != q) {
            if (i + 1 < n && TextIsDbcsPair(text + i))
                out[o++] = text[i++];
            out[o++] = text[i++];
        }
        // An unclosed quote takes the rest of the text, so there is a closing quote to skip only
        // when i stopped before n.
        if (i < n)
            i++;
    } else {
        while (i < n && !IsSep(text[i])) {
            if (i + 1 < n && TextIsDbcsPair(text + i))
                out[o++] = text[i++];
            out[o++] = text[i++];
        }
    }
    out[o] = 0;
    *end = i;
    return 1;
}

static void TrimBlanks(char *s)
{
    size_t n = strlen(s), b = 0;
    while (b < n && s[b] == ' ')
        b++;
    while (n > b && s[n - 1] == ' ')
        n--;
    memmove(s, s + b, n - b);
    s[n - b] = 0;
}

// Splits a list of paths in which unquoted names may contain blanks, so a blank alone does not end
// an argument; the start of the next path does. The cursor moves past what was taken.
int StrNextArgument(char *out, const char **cursor)
{
    const char *t = cursor ? *cursor : nullptr;
    out[0] = 0;
    if (!t || !*t)
        return 0;
    if (t[0] == '"') {
        int end = 0;
        StrTokenQuoted(t, out, &end);
        *cursor = t + end;
        TrimBlanks(out);
        return out[0] != 0;
    }
    while (*t == ' ')
        t++;
    int n = (int)strlen(t), stop = n;
    // Starting at 2 passes over this path's own drive colon. In "C:\a D:\b" the next colon is at
    // 6, so stop is 4, the blank before the second drive letter.
    for (int i = 2; i < n; i++) {
        if (i + 1 < n && TextIsDbcsPair(t + i)) {
            i++;
            continue;
        }
        if (t[i] == ':') {
            stop = i - 2;
            break;
        }
    }
    // Only when no later drive was found is a network path looked for; index 2 again skips this
    // path's own leading backslashes.
    if (stop == n) {
        for (int i = 2; i + 1 < n; i++) {
            if (TextIsDbcsPair(t + i)) {
                i++;
                continue;
            }
            if (t[i] == '\\' && t[i + 1] == '\\') {
                stop = i;
                break;
            }
        }
    }
    if (stop < 0)
        stop = 0;
    // out is taken to hold 512 bytes, terminator included.
    if (stop > 511)
        stop = 511;
    memcpy(out, t, (size_t)stop);
    out[stop] = 0;
    *cursor = t + stop;
    TrimBlanks(out);
    // a later path starting with a quote: the quote belongs to it
    return out[0] != 0;
}

// Replaces a .lnk path with its target in place; path must have room for 512 bytes. On failure or
// an empty target it keeps its old text.
void StrResolveLink(char *path)
{
    size_t n = strlen(path);
    if (n < 4 || lstrcmpiA(path + n - 4, ".lnk"))
        return;
    IShellLinkA *link = nullptr;
    IPersistFile *file = nullptr;
    HRESULT init = CoInitialize(nullptr);
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   (void **)&link))) {
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file))) {
            WCHAR wide[MAX_PATH];
            MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
            char target[MAX_PATH];
            if (SUCCEEDED(file->Load(wide, STGM_READ)) &&
                SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, 0)) && target[0])
                lstrcpynA(path, target, 512);
            file->Release();
        }
        link->Release();
    }
    // Only a successful CoInitialize, S_FALSE included, may be balanced; a failed one added no
    // reference to give up.
    if (SUCCEEDED(init))
        CoUninitialize();
}

// Rebuilds the path one component at a time, asking the file system for each name as stored.
// Network paths are copied as they are. Doubled and trailing backslashes vanish, so "C:\a\\b\" is
// rebuilt as "C:\a\b".
void StrPathOnDiskCase(char *out, const char *path)
{
    out[0] = 0;
    if (!path || !path[0])
        return;
    lstrcpynA(out, path, 512);
    if (path[0] == '\\' && path[1] == '\\')
        return;
    // every component after the drive is looked up for its stored spelling
    char built[512];
    int n = (int)strlen(out), i = 0, b = 0;
    while (i < n) {
        int s = i;
        while (i < n && out[i] != '\\') {
            if (i + 1 < n && TextIsDbcsPair(out + i))
                i++;
            i++;
        }
        int len = i - s;
        if (len > 0) {
            if (b > 0 && built[b - 1] != '\\')
                built[b++] = '\\';
            memcpy(built + b, out + s, (size_t)len);
            b += len;
            built[b] = 0;
            if (!(len == 2 && out[s + 1] == ':')) {
                WIN32_FIND_DATAA fd;
                HANDLE h = FindFirstFileA(built, &fd);
                if (h != INVALID_HANDLE_VALUE) {
                    FindClose(h);
                    // A short name such as PROGRA~1 can come back as a longer long name; only a
                    // spelling of equal length is taken, so b stays right.
                    if ((int)strlen(fd.cFileName) == len)
                        memcpy(built + b - len, fd.cFileName, (size_t)len);
                }
            } else {
                built[b++] = '\\';
                built[b] = 0;
            }
        }
        if (i < n)
            i++;
    }
    if (b > 0)
        lstrcpynA(out, built, 512);
}

int AppInputLanguageIsJapanese(void)
{
    HKL hkl = 0;
    if (!SystemParametersInfoA(SPI_GETDEFAULTINPUTLANG, 0, &hkl, 0))
        return 0;
    // The low ten bits of the language identifier are the primary language: 0x0411 & 0x3FF is
    // 0x11, Japanese.
    return (((UINT_PTR)hkl) & 0x3FF) == 0x11;
}
