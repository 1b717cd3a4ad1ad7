/*
 * String and path helpers of the application, the companion programs and the open-picture
 * dialog.
 *
 * Every scan respects double-byte characters of the system's multibyte code page
 * (Shift-JIS on Japanese systems): a lead byte and its trail byte form one character,
 * so a trail byte that equals a backslash, blank, quote or separator is never taken for
 * one. "表" is 0x95 0x5C in Shift-JIS: its second byte is a backslash.
 *
 * Library skstrutil (strutil.cpp) needs kernel32 and user32 only; StrPathOnDiskCase lives
 * in skstrpath (strpath.cpp), which adds the zlvDir library, and StrResolveLink in
 * skstrlink (strlink.cpp), which adds zlvOle.
 *
 * Outputs are caller buffers of outSize bytes, always terminated when outSize > 0; a
 * longer result is cut to outSize - 1 bytes, never in the middle of a double-byte pair.
 */
#ifndef SK_STRUTIL_H
#define SK_STRUTIL_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The largest picture width or height the application accepts. */
#define APP_MAX_IMAGE_SIZE 32000

/* 1 when p[0] is a lead byte and p[1] a trail byte of the current multibyte code page
   (the pair is one character), else 0. Null or a lone lead byte before the NUL gives 0. */
int TextIsDbcsPair(const char *p);

/* Position of the first (first = 1) or last (first = 0) single-byte occurrence of ch in
   text[0..length), double-byte pairs stepped over; the scan also stops at a NUL.
   -1 when absent or for a null text. */
int StrFindChar(const char *text, int length, int ch, int first);

/* Signed decimal: an optional leading '-', then digits only. *ok (may be null) = 1 when
   the whole text is such a number; 0 when there is no digit, another character follows
   (the value read up to there is returned) or the value does not fit 32 bits (the
   nearest 32-bit value is returned). */
int StrToInt(const char *text, int *ok);

/* Separators of the tokenizers: blank, tab, carriage return, line feed, comma, '='. */
int StrIsSeparator(int ch);

/* Next token of text[0..length) (the scan also stops at a NUL), quotes understood:
   separators are skipped; a token starting with a double or single quote runs to the
   next same quote (an unclosed one to the end) and is copied without its quotes;
   otherwise it runs to the next separator. Result 1 when a token started (also an empty
   quoted one), 0 when only separators remained (out empty). *end (may be null) = the
   position after the token, after its closing quote. */
int StrTokenQuotedN(const char *text, int length, char *out, int outSize, int *end);
/* StrTokenQuotedN over the whole text. */
int StrTokenQuoted(const char *text, char *out, int outSize, int *end);
/* The same without quote handling: quotes are ordinary characters. */
int StrTokenN(const char *text, int length, char *out, int outSize, int *end);
int StrToken(const char *text, char *out, int outSize, int *end);

/* 1 when the names a[0..aLength) and b[0..bLength) are equal with case ignored, as
   CompareStringA with NORM_IGNORECASE says in the locale (LOCALE_USER_DEFAULT or
   LOCALE_SYSTEM_DEFAULT); a length below 0 means up to the NUL. Names of only ASCII
   letters, digits, '_', '.' and ' ' are compared here directly: the locale's comparison
   gives the same answer for them and costs far more (folders of thousands of names are
   compared name by name). */
int StrSameName(LCID locale, const char *a, int aLength, const char *b, int bLength);

/* Copy of text without leading and trailing blanks (only ' '); a null text gives an empty
   out. out may be text itself. */
void StrTrimBlanks(char *out, int outSize, const char *text);

/* Copy of text (null: empty) into out (outSize bytes) only when the whole of it fits
   with its NUL: 1. Otherwise 0 and out is left empty (when outSize > 0): a path cut
   short would name another file. */
int StrCopyWhole(char *out, int outSize, const char *text);
/* The printf-style result into out (outSize bytes) only when it fits whole: 1. Otherwise
   0 and out is left empty (when outSize > 0). */
int StrFormatWhole(char *out, int outSize, const char *format, ...);

/* Next file name of a command-line text at *cursor, trimmed; *cursor moves past it.
   Blanks are skipped first; a name in double quotes may hold blanks; an unquoted name
   runs to the start of the next path (a drive letter and colon, or two backslashes) or
   to the end. 1 when a non-empty name came out, else 0 (also for a null or empty text). */
int StrNextArgument(char *out, int outSize, const char **cursor);

/* 1 when the system's default input language has the primary language Japanese (0x11). */
int AppInputLanguageIsJapanese(void);

/* APP_MAX_IMAGE_SIZE; the text tool uses its negative to mean "no position yet". */
int AppMaxImageSize(void);

/* The path with every component spelled as the file system stores it (skstrpath).
   A network path (two leading backslashes) is copied as given; a component that is not
   found, or that holds a wildcard, keeps its spelling; the drive letter stays as typed.
   Empty out for a null or empty path. */
void StrPathOnDiskCase(char *out, int outSize, const char *path);

/* When path (a buffer of pathSize bytes) ends in ".lnk", replaces it by the shortcut's
   target (skstrlink, which adds zlvOle; COM must be started in the calling thread).
   1 when replaced; 0 leaves path as it was (not a shortcut, no target, or a target that
   does not fit). */
int StrResolveLink(char *path, int pathSize);

#ifdef __cplusplus
}
#endif

#endif /* SK_STRUTIL_H */
