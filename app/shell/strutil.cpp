// String helpers that respect double-byte characters of the system's multibyte code page.
#include <windows.h>

#include "strutil.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// Lead-byte table of the process's ANSI code page, built on first use (the code page does
// not change while a process runs).
struct DbcsTable {
    bool ready;
    bool doubleByte;         // the code page has double-byte characters at all
    unsigned char lead[256]; // 1 for lead bytes
    unsigned char trail[256]; // 1 for bytes that may follow a lead byte
};
DbcsTable g_dbcs;

void BuildTable()
{
    memset(&g_dbcs, 0, sizeof(g_dbcs));
    CPINFO info;
    UINT cp = GetACP();
    if (GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 2) {
        for (int r = 0; r + 1 < MAX_LEADBYTES && (info.LeadByte[r] || info.LeadByte[r + 1]); r += 2)
            for (int b = info.LeadByte[r]; b <= info.LeadByte[r + 1] && b < 256; b++)
                g_dbcs.lead[b] = 1;
        // Shift-JIS trail bytes are 0x40-0x7E and 0x80-0xFC; the other double-byte code
        // pages (GBK, Big5, UHC) use 0x40-0xFE without 0x7F.
        int top = cp == 932 ? 0xFC : 0xFE;
        for (int b = 0x40; b <= top; b++)
            g_dbcs.trail[b] = b != 0x7F;
        g_dbcs.doubleByte = true;
    }
    g_dbcs.ready = true;
}

inline const DbcsTable &Table()
{
    if (!g_dbcs.ready)
        BuildTable();
    return g_dbcs;
}

// Is text[i], text[i + 1] (both inside [0, n)) one double-byte character?
inline bool PairAt(const unsigned char *s, int i, int n)
{
    const DbcsTable &t = Table();
    return t.doubleByte && i + 1 < n && t.lead[s[i]] && t.trail[s[i + 1]];
}

// Length of text limited to n bytes (stops at the NUL); n < 0 means no limit.
int BoundedLength(const char *text, int n)
{
    if (!text)
        return 0;
    if (n < 0)
        return (int)strlen(text);
    const void *nul = memchr(text, 0, (size_t)n);
    return nul ? (int)((const char *)nul - text) : n;
}

// Copies src[0..n) to out, cut to outSize - 1 bytes at a character boundary; terminated.
void CopyCut(char *out, int outSize, const char *src, int n)
{
    if (!out || outSize <= 0)
        return;
    const unsigned char *s = (const unsigned char *)src;
    int keep = 0;
    while (keep < n) {
        int step = PairAt(s, keep, n) ? 2 : 1;
        if (keep + step > outSize - 1)
            break;
        keep += step;
    }
    memmove(out, src, (size_t)keep);
    out[keep] = 0;
}

// Shared body of the two tokenizers.
int NextToken(const char *text, int length, char *out, int outSize, int *end, bool quotes)
{
    if (out && outSize > 0)
        out[0] = 0;
    int n = BoundedLength(text, length);
    const unsigned char *s = (const unsigned char *)text;
    int i = 0;
    // Step 1: separators (a double-byte pair is never one).
    while (i < n && !PairAt(s, i, n) && StrIsSeparator(s[i]))
        i++;
    if (i >= n) {
        if (end)
            *end = i;
        return 0;
    }
    int start = i, stop, after;
    if (quotes && (s[i] == '"' || s[i] == '\'')) {
        // Step 2: a quoted token runs to the next same quote; unclosed runs to the end.
        int quote = s[i];
        start = ++i;
        while (i < n && !(s[i] == quote && !PairAt(s, i, n)))
            i += PairAt(s, i, n) ? 2 : 1;
        stop = i < n ? i : n;
        after = i < n ? i + 1 : n;
    } else {
        while (i < n) {
            if (PairAt(s, i, n)) {
                i += 2;
                continue;
            }
            if (StrIsSeparator(s[i]))
                break;
            i++;
        }
        stop = after = i;
    }
    CopyCut(out, outSize, text + start, stop - start);
    if (end)
        *end = after;
    return 1;
}

} // namespace

extern "C" {

int TextIsDbcsPair(const char *p)
{
    if (!p || !p[0])
        return 0;
    return PairAt((const unsigned char *)p, 0, 2) ? 1 : 0;
}

int StrFindChar(const char *text, int length, int ch, int first)
{
    int n = BoundedLength(text, length);
    const unsigned char *s = (const unsigned char *)text;
    int found = -1;
    for (int i = 0; i < n;) {
        if (PairAt(s, i, n)) {
            i += 2;
            continue;
        }
        if (s[i] == (unsigned char)ch) {
            found = i;
            if (first)
                break;
        }
        i++;
    }
    return found;
}

int StrToInt(const char *text, int *ok)
{
    int good = 0;
    long long value = 0;
    bool negative = false;
    if (text) {
        const char *p = text;
        if (*p == '-') {
            negative = true;
            p++;
        }
        bool digits = false, fits = true;
        while (*p >= '0' && *p <= '9') {
            digits = true;
            if (value <= 2147483648LL)
                value = value * 10 + (*p - '0');
            p++;
        }
        long long limit = negative ? 2147483648LL : 2147483647LL;
        if (value > limit) {
            value = limit;
            fits = false;
        }
        good = digits && fits && *p == 0;
    }
    if (ok)
        *ok = good;
    return (int)(negative ? -value : value);
}

int StrIsSeparator(int ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == ',' || ch == '=';
}

int StrTokenQuotedN(const char *text, int length, char *out, int outSize, int *end)
{
    return NextToken(text, length, out, outSize, end, true);
}

int StrTokenQuoted(const char *text, char *out, int outSize, int *end)
{
    return NextToken(text, -1, out, outSize, end, true);
}

int StrTokenN(const char *text, int length, char *out, int outSize, int *end)
{
    return NextToken(text, length, out, outSize, end, false);
}

int StrToken(const char *text, char *out, int outSize, int *end)
{
    return NextToken(text, -1, out, outSize, end, false);
}

// A byte the quick comparison of names takes: ASCII letters, digits, '_', '.', ' '.
static int PlainNameByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == ' ';
}

int StrSameName(LCID locale, const char *a, int aLength, const char *b, int bLength)
{
    if (!a || !b)
        return 0;
    if (aLength < 0)
        aLength = (int)strlen(a);
    if (bLength < 0)
        bLength = (int)strlen(b);
    int plain = aLength == bLength, same = 1;
    for (int i = 0; plain && i < aLength; i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        plain = PlainNameByte(x) && PlainNameByte(y);
        // (among these bytes, setting bit 5 folds exactly the upper-case letters)
        same = same && (x | 0x20) == (y | 0x20);
    }
    if (plain)
        return same;
    return CompareStringA(locale, NORM_IGNORECASE, a, aLength, b, bLength) == CSTR_EQUAL;
}

void StrTrimBlanks(char *out, int outSize, const char *text)
{
    if (!out || outSize <= 0)
        return;
    if (!text) {
        out[0] = 0;
        return;
    }
    // Blanks are single bytes and never trail bytes in the code pages we meet, but a
    // trailing 0x20 is still checked against the pair that may end before it.
    const unsigned char *s = (const unsigned char *)text;
    int n = (int)strlen(text);
    int start = 0;
    while (start < n && s[start] == ' ')
        start++;
    int stop = start, i = start;
    while (i < n) {
        int step = PairAt(s, i, n) ? 2 : 1;
        if (step == 2 || s[i] != ' ')
            stop = i + step;
        i += step;
    }
    CopyCut(out, outSize, text + start, stop - start);
}

int StrCopyWhole(char *out, int outSize, const char *text)
{
    if (!out || outSize <= 0)
        return 0;
    size_t n = text ? strlen(text) : 0;
    if (n >= (size_t)outSize) {
        out[0] = 0;
        return 0;
    }
    memmove(out, text ? text : "", n + 1);
    return 1;
}

int StrFormatWhole(char *out, int outSize, const char *format, ...)
{
    if (!out || outSize <= 0)
        return 0;
    va_list args;
    va_start(args, format);
    int w = vsnprintf(out, (size_t)outSize, format, args);
    va_end(args);
    if (w < 0 || w >= outSize) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

int StrNextArgument(char *out, int outSize, const char **cursor)
{
    if (out && outSize > 0)
        out[0] = 0;
    if (!cursor || !*cursor || !**cursor)
        return 0;
    const char *text = *cursor;
    // Blanks go first, so that a quoted name after another name is still seen as quoted.
    while (*text == ' ')
        text++;
    const unsigned char *s = (const unsigned char *)text;
    int n = (int)strlen(text);
    int used;
    if (s[0] == '"') {
        int end = 0;
        NextToken(text, n, out, outSize, &end, true);
        used = end;
    } else {
        // The name runs to the start of the next path: a drive colon (the name ends before
        // the blank and the drive letter in front of it), else two backslashes.
        // (counted in characters: a double-byte pair is one)
        int stop = n;
        int before1 = 0, before2 = 0; // starts of the two characters in front of i
        for (int i = 0, k = 0; i < n; k++) {
            int step = PairAt(s, i, n) ? 2 : 1;
            if (k >= 2 && step == 1) {
                if (s[i] == ':') {
                    stop = before2;
                    break;
                }
            }
            before2 = before1;
            before1 = i;
            i += step;
        }
        if (stop == n) {
            for (int i = 0, k = 0; i < n; k++) {
                int step = PairAt(s, i, n) ? 2 : 1;
                if (k >= 2 && step == 1 && s[i] == '\\' && i + 1 < n && s[i + 1] == '\\') {
                    stop = i;
                    break;
                }
                i += step;
            }
        }
        if (stop < 0)
            stop = 0;
        CopyCut(out, outSize, text, stop);
        used = stop;
        if (used == 0 && n > 0) {
            // A colon right at the third character ("a :x") leaves nothing before the next
            // path: take the rest, so that the cursor always moves on.
            CopyCut(out, outSize, text, n);
            used = n;
        }
    }
    *cursor = text + used;
    StrTrimBlanks(out, outSize, out);
    return out && outSize > 0 && out[0] ? 1 : 0;
}

int AppInputLanguageIsJapanese(void)
{
    HKL layout = 0;
    if (!SystemParametersInfoA(SPI_GETDEFAULTINPUTLANG, 0, &layout, 0))
        return 0;
    return ((DWORD)(UINT_PTR)layout & 0x3FF) == 0x11;
}

int AppMaxImageSize(void)
{
    return APP_MAX_IMAGE_SIZE;
}

} // extern "C"
