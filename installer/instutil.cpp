// The installer's own copies of the few string and language helpers it needs (it links
// nothing of the program's libraries).
#include "instcore.h"

#include <string.h>

// Lead byte of a double-byte character in the system's code page.
static int IsLead(unsigned char c)
{
    return IsDBCSLeadByte(c) ? 1 : 0;
}

int StrFindChar(const char *text, int length, char ch, int first)
{
    int found = -1;
    if (!text)
        return -1;
    for (int i = 0; i < length && text[i]; i++) {
        if (IsLead((unsigned char)text[i]) && i + 1 < length && text[i + 1]) {
            i++;  // the trail byte may look like a backslash: skip the pair
            continue;
        }
        if (text[i] == ch) {
            found = i;
            if (first)
                break;
        }
    }
    return found;
}

static int IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '=';
}

// Shared body of StrNextToken and StrNextWord.
static int NextWord(const char *text, char *word, int wordSize, int *end, int quotes)
{
    int i = 0;
    int n = 0;
    int ok = 1;
    if (wordSize > 0)
        word[0] = 0;
    if (end)
        *end = 0;
    if (!text || !word || wordSize <= 0)
        return 0;
    while (text[i] && IsSeparator(text[i]))
        i++;
    if (!text[i]) {
        if (end)
            *end = i;
        return 0;
    }
    char quote = 0;
    if (quotes && (text[i] == '"' || text[i] == '\'')) {
        quote = text[i];
        i++;
    }
    while (text[i]) {
        if (quote ? text[i] == quote : IsSeparator(text[i]))
            break;
        int step = (IsLead((unsigned char)text[i]) && text[i + 1]) ? 2 : 1;
        if (n + step > wordSize - 1) {
            ok = 0;  // the word does not fit: refuse it rather than cut it
            break;
        }
        for (int k = 0; k < step; k++)
            word[n++] = text[i++];
    }
    if (ok && quote && text[i] == quote)
        i++;
    word[ok ? n : 0] = 0;
    if (end)
        *end = i;
    return ok;
}

int StrNextToken(const char *text, char *word, int wordSize, int *end)
{
    return NextWord(text, word, wordSize, end, 1);
}

int StrNextWord(const char *text, char *word, int wordSize, int *end)
{
    return NextWord(text, word, wordSize, end, 0);
}

int AppIsJapaneseInput(void)
{
    HKL layout = 0;
    if (!SystemParametersInfoA(SPI_GETDEFAULTINPUTLANG, 0, &layout, 0))
        return 0;
    return ((UINT_PTR)layout & 0x3FF) == 0x11 ? 1 : 0;
}

static int g_forcedLanguage = -1;  // -1 follow the system, 0 English, 1 Japanese

void InstForceLanguage(int japanese)
{
    g_forcedLanguage = japanese;
}

int InstIsJapanese(void)
{
    if (g_forcedLanguage >= 0)
        return g_forcedLanguage;
    return AppIsJapaneseInput();
}

int InstJoinPath(char *out, size_t outSize, const char *folder, const char *name)
{
    if (!out || outSize == 0)
        return 0;
    out[0] = 0;
    size_t fl = folder ? strlen(folder) : 0;
    size_t nl = name ? strlen(name) : 0;
    int endsWithSlash = 0;
    if (fl > 0) {
        int last = StrFindChar(folder, (int)fl, '\\', 0);
        endsWithSlash = (last == (int)fl - 1);
    }
    size_t need = fl + (fl > 0 && !endsWithSlash ? 1 : 0) + nl + 1;
    if (need > outSize)
        return 0;
    size_t n = 0;
    if (fl > 0) {
        memcpy(out, folder, fl);
        n = fl;
        if (!endsWithSlash)
            out[n++] = '\\';
    }
    if (nl)
        memcpy(out + n, name, nl);
    out[n + nl] = 0;
    return 1;
}

int InstProgressPos(uint64_t sum, uint32_t total)
{
    if (total == 0)
        return 0;
    // trunc(sum * 10000 / total + 0.5), capped; sums of u32 sizes fit 64 bits easily
    uint64_t pos = (sum * 10000u + total / 2) / total;
    return pos > 10000 ? 10000 : (int)pos;
}
