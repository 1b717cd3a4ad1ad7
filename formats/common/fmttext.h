/*
 * Token scanning of picture files written as C source text (X bitmaps and pixmaps).
 *
 * Tokens are separated by blanks, tabs, line ends, commas and "="; a token that starts
 * with a double or single quote runs to the matching quote (or the end of the text).
 * The two bytes of a Shift-JIS character are never split, so a trail byte that looks
 * like a separator or a quote never ends a token. Nothing reads outside the text.
 */
#ifndef FMTTEXT_H
#define FMTTEXT_H

#include <stdint.h>
#include <string.h>

/* Lead byte of a Shift-JIS double-byte character. */
static inline int FmtIsLeadByte(uint8_t c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

static inline int FmtIsSeparator(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '=';
}

typedef struct FmtTokenizer {
    const uint8_t *text; /* the text (not owned) */
    int32_t size;        /* bytes of text */
    int32_t pos;         /* next byte to look at, 0..size */
} FmtTokenizer;

typedef struct FmtToken {
    const uint8_t *p; /* first byte of the token, inside the tokenizer's text */
    int32_t len;      /* bytes of the token */
    int quoted;       /* the token was a quoted string */
} FmtToken;

static inline void FmtTokenizerInit(FmtTokenizer *t, const void *text, int32_t size)
{
    t->text = (const uint8_t *)text;
    t->size = size < 0 ? 0 : size;
    t->pos = 0;
}

/* Steps one character (two bytes for a double-byte character, never past the end). */
static inline int32_t FmtStepChar(const uint8_t *text, int32_t size, int32_t pos)
{
    if (FmtIsLeadByte(text[pos]) && pos + 1 < size)
        return pos + 2;
    return pos + 1;
}

/* The next token into *tok; 0 at the end of the text. With stripQuotes a quoted token
 * is given without its quotes, else with them. */
static inline int FmtNextToken(FmtTokenizer *t, FmtToken *tok, int stripQuotes)
{
    while (t->pos < t->size && FmtIsSeparator(t->text[t->pos]))
        t->pos++;
    if (t->pos >= t->size)
        return 0;
    int32_t start = t->pos;
    uint8_t first = t->text[start];
    tok->quoted = first == '"' || first == '\'';
    if (tok->quoted) {
        int32_t p = start + 1;
        while (p < t->size && t->text[p] != first)
            p = FmtStepChar(t->text, t->size, p);
        int closed = p < t->size;
        int32_t end = closed ? p + 1 : t->size;
        if (stripQuotes) {
            tok->p = t->text + start + 1;
            tok->len = p - (start + 1);
        } else {
            tok->p = t->text + start;
            tok->len = end - start;
        }
        t->pos = end;
        return 1;
    }
    int32_t p = start;
    while (p < t->size && !FmtIsSeparator(t->text[p]))
        p = FmtStepChar(t->text, t->size, p);
    tok->p = t->text + start;
    tok->len = p - start;
    t->pos = p;
    return 1;
}

/* The token equals s (exact case). */
static inline int FmtTokenIs(const FmtToken *tok, const char *s)
{
    size_t n = strlen(s);
    return (size_t)tok->len == n && memcmp(tok->p, s, n) == 0;
}

/* The token equals s without regard to ASCII case. */
static inline int FmtTokenIsNoCase(const FmtToken *tok, const char *s)
{
    size_t n = strlen(s);
    if ((size_t)tok->len != n)
        return 0;
    for (size_t i = 0; i < n; i++) {
        uint8_t a = tok->p[i], b = (uint8_t)s[i];
        if (a >= 'A' && a <= 'Z')
            a = (uint8_t)(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = (uint8_t)(b + 32);
        if (a != b)
            return 0;
    }
    return 1;
}

/* The token ends with s (exact case). */
static inline int FmtTokenEndsWith(const FmtToken *tok, const char *s)
{
    size_t n = strlen(s);
    return (size_t)tok->len >= n && memcmp(tok->p + tok->len - n, s, n) == 0;
}

/* The token starts with s (exact case). */
static inline int FmtTokenStartsWith(const FmtToken *tok, const char *s)
{
    size_t n = strlen(s);
    return (size_t)tok->len >= n && memcmp(tok->p, s, n) == 0;
}

/* Position of the first byte c in the token outside double-byte characters, or -1. */
static inline int32_t FmtTokenFind(const FmtToken *tok, uint8_t c)
{
    for (int32_t i = 0; i < tok->len; i = FmtStepChar(tok->p, tok->len, i))
        if (tok->p[i] == c)
            return i;
    return -1;
}

/* Decimal value of the token (optional leading minus, digits up to the first other
 * character), clamped to the 32-bit range; 0 when it starts with no digit. */
static inline int32_t FmtTokenDecimal(const FmtToken *tok)
{
    int32_t i = 0;
    int negative = 0;
    if (i < tok->len && (tok->p[i] == '-' || tok->p[i] == '+')) {
        negative = tok->p[i] == '-';
        i++;
    }
    int64_t v = 0;
    for (; i < tok->len && tok->p[i] >= '0' && tok->p[i] <= '9'; i++) {
        v = v * 10 + (tok->p[i] - '0');
        if (v > INT32_MAX)
            v = INT32_MAX;
    }
    return (int32_t)(negative ? -v : v);
}

/* Value of a hex digit, or -1. */
static inline int FmtHexDigit(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* Hexadecimal value of bytes [from, len) of the token up to the first non-hex
 * character, kept to 32 bits. */
static inline uint32_t FmtTokenHex(const FmtToken *tok, int32_t from)
{
    uint32_t v = 0;
    for (int32_t i = from; i < tok->len && FmtHexDigit(tok->p[i]) >= 0; i++)
        v = (v << 4) | (uint32_t)FmtHexDigit(tok->p[i]);
    return v;
}

/* The C array name of a picture saved at path: the file name without its folder and
   without a final "." plus the three-letter ext (any case), cut to fit out (outSize
   bytes, outSize > 0, always terminated). Shift-JIS names are scanned by character. */
static inline void FmtArrayName(const char *path, const char *ext, char *out, size_t outSize)
{
    const uint8_t *p = (const uint8_t *)path;
    int32_t len = (int32_t)strlen(path), start = 0;
    for (int32_t i = 0; i < len; i = FmtStepChar(p, len, i))
        if (p[i] == '\\' || p[i] == '/' || p[i] == ':')
            start = i + 1;
    int32_t end = len;
    if (end - start >= 4 && p[end - 4] == '.') {
        FmtToken tail = {p + end - 3, 3, 0};
        if (FmtTokenIsNoCase(&tail, ext))
            end -= 4;
    }
    size_t n = (size_t)(end - start);
    if (n >= outSize)
        n = outSize - 1;
    memcpy(out, path + start, n);
    out[n] = 0;
}

#endif /* FMTTEXT_H */
