// Shared inside zlvutil (and with its tests, which build util_text.cpp in).
#ifndef UTIL_INTERNAL_H
#define UTIL_INTERNAL_H

#include <windows.h>

// The program's own texts are Shift-JIS whatever the system's code page.
const UINT kUtilJapaneseCodePage = 932;

// zlvutil's module (its dialog templates live there).
HINSTANCE UtilModule();
// System family code of a platform id and version (see ZlvGetWindowsKind).
int UtilKindOf(DWORD platformId, DWORD major, DWORD minor);
// Code page of caller texts in language: Shift-JIS for Japanese, else the system's.
UINT UtilTextCodePage(int language);
// Wide copy of a byte text in codePage (null text: empty); caller frees with free().
// Null when memory runs out.
WCHAR *UtilWideDup(const char *text, UINT codePage);

#endif
