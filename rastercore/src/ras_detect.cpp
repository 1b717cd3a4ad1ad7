// Type detection by extension and by the plug-ins' check entries, and the filter texts
// of the system's open and save dialogs.
#include "ras_registry.h"

#include <commdlg.h>
#include <stdio.h>
#include <string.h>

namespace {

// Every function below that picks a text tests this for zero or non-zero, so any non-zero value
// selects Japanese.
int g_japanese = 1; // 1 Japanese, 0 English
int g_upper = 1;    // 1 codes in specs upper case, 0 lower case

const char kAllPicturesE[] = "All Pictures(";
const char kAllPicturesJ[] = "すべての画像データ(";
const char kAllFilesE[] = "All Files (*.*)";
const char kAllFilesJ[] = "すべてのﾌｧｲﾙ (*.*)";
const char kAllFilesPattern[] = "*.*";

// A growable byte buffer (RasMalloc block) for building a filter.
struct Buffer {
    char *data;   // the bytes so far
    int length;   // bytes in use
    int capacity; // bytes allocated
};

// Makes room for more bytes beyond length. On failure the old block and its contents stay in
// place, so the caller still has b->data to free.
int BufferReserve(Buffer *b, int more)
{
    if (b->length + more <= b->capacity)
        return 1;
    // The new size is the exact need plus 16, so a few short appends, such as separators and
    // zeros, follow without another copy.
    int capacity = b->length + more + 16;
    char *grown = (char *)RasMalloc(capacity);
    if (!grown)
        return 0;
    if (b->data)
        memcpy(grown, b->data, b->length);
    RasFree(b->data);
    b->data = grown;
    b->capacity = capacity;
    return 1;
}

int BufferAppend(Buffer *b, const void *bytes, int count)
{
    if (!BufferReserve(b, count))
        return 0;
    memcpy(b->data + b->length, bytes, count);
    b->length += count;
    return 1;
}

int BufferText(Buffer *b, const char *text)
{
    return BufferAppend(b, text, (int)strlen(text));
}

// BufferText drops the terminator, so the zeros that divide a filter's strings are added here, one
// byte taken from the literal's own end.
int BufferZero(Buffer *b)
{
    return BufferAppend(b, "", 1);
}

int CaseOf(int c, int upper)
{
    if (upper && c >= 'a' && c <= 'z')
        return c - ('a' - 'A');
    if (!upper && c >= 'A' && c <= 'Z')
        return c + ('a' - 'A');
    return c;
}

// Extension-only match: the first type from index 1 whose spec without its asterisk
// is the end of the path (and shorter than it).
int MatchExtension(const char *path)
{
    int pathLen = (int)strlen(path);
    for (int i = 1; i < RasRegCount(); i++) {
        RasLibraryEntry *e = RasRegActive(i);
        if (!e || !e->spec[0])
            continue;
        const char *ext = e->spec + 1;
        int extLen = (int)strlen(ext);
        // The strict comparison demands at least one character before the extension: "a.bmp" (5)
        // matches ".BMP" (4), while a path that is just ".bmp" does not.
        if (extLen < pathLen && RasTextCompareNoCase(path + pathLen - extLen, ext) == 0)
            return i;
    }
    return 0;
}

// The all-pictures pair: head, every active spec from index 1 separated by ";", ")",
// zero, the same specs, zero. Built in a buffer of its own, so any number of types fits.
int BuildAllPictures(Buffer *b)
{
    // Pass 0 writes the visible label and pass 1 the pattern, for example "All
    // Pictures(*.BMP;*.JPG)", zero, "*.BMP;*.JPG", zero.
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 0 && !BufferText(b, PixHubFileSpecFirst()))
            return 0;
        // Tracks whether a spec has been written in this pass. Testing i instead would leave a
        // leading ";" when the type at index 1 is skipped.
        int first = 1;
        for (int i = 1; i < RasRegCount(); i++) {
            RasLibraryEntry *e = RasRegActive(i);
            if (!e)
                continue;
            if (!first && !BufferText(b, ";"))
                return 0;
            if (!BufferText(b, e->spec))
                return 0;
            first = 0;
        }
        if (pass == 0 && !BufferText(b, ")"))
            return 0;
        if (!BufferZero(b))
            return 0;
    }
    return 1;
}

// Builds a whole dialog filter; the caller frees the block with RasFree.
char *BuildFilter(int all)
{
    Buffer b = {nullptr, 0, 0};
    Buffer pictures = {nullptr, 0, 0};
    // Declared ahead of the first goto, because C++ forbids jumping past an initialised variable;
    // later locals sit in blocks of their own for the same reason.
    char *result = nullptr;
    if (!BufferReserve(&b, 1024) || !BuildAllPictures(&pictures))
        goto done;
    {
        // The fallback's own field keeps the pair while it fits there.
        RasLibraryEntry *fallback = RasRegEntry(0);
        // When the pair is too long the field keeps its previous content. The dialog filter is
        // unaffected, since the loop below appends from pictures and not from this field.
        if (fallback && pictures.length <= (int)sizeof(fallback->filter)) {
            memcpy(fallback->filter, pictures.data, pictures.length);
            fallback->filterLength = pictures.length;
        }
    }
    for (int i = 0; i < RasRegCount(); i++) {
        RasLibraryEntry *e = RasRegActive(i);
        // With all at zero only types that have a save entry are listed.
        if (!e || (!all && !e->save))
            continue;
        if (i == 0) {
            if (!BufferAppend(&b, pictures.data, pictures.length))
                goto done;
        } else if (e->filterLength > 0) {
            // filterLength spans both strings and their zeros, so the pair is copied by count; a
            // string copy would stop after the label.
            if (!BufferAppend(&b, e->filter, e->filterLength))
                goto done;
        }
    }
    // The last pair is followed by one extra zero, because the dialog reads pairs until it meets
    // an empty string.
    if (!BufferText(&b, PixHubFileSpecEnd()) || !BufferZero(&b) ||
        !BufferText(&b, kAllFilesPattern) || !BufferZero(&b) || !BufferZero(&b))
        goto done;
    {
        // At least 512 bytes, otherwise the length plus one spare zero: 100 bytes of text give
        // 512, 600 give 601.
        int size = b.length + 1 < 512 ? 512 : b.length + 1;
        result = (char *)RasMalloc(size);
        if (result) {
            ZeroMemory(result, size);
            memcpy(result, b.data, b.length);
        }
    }
done:
    RasFree(b.data);
    RasFree(pictures.data);
    return result;
}

// A type that the k-th entry of a save dialog's filter stands for.
int IsSaveFilterType(const RasLibraryEntry *e)
{
    return e && e->filterLength > 0 && e->save;
}

}  // namespace

void RasDetectBuildPair(RasLibraryEntry *e)
{
    char code[8];
    // Skipping "*." gives the code, but for "*.*" that would leave only an asterisk, so NONE
    // stands in.
    const char *src = strcmp(e->spec, "*.*") == 0 ? "NONE" : e->spec + 2;
    int n = 0;
    for (; src[n] && n < 7; n++)
        code[n] = (char)CaseOf((unsigned char)src[n], 1);
    code[n] = 0;
    int len = snprintf(e->filter, sizeof(e->filter), "%s(%s)", code, e->spec);
    int specLen = (int)strlen(e->spec);
    memcpy(e->filter + len + 1, e->spec, specLen + 1);
    // Counts both strings with their zeros: "*.bmp" gives "BMP(*.bmp)", so 10 + 1 + 5 + 1 = 17.
    e->filterLength = len + 1 + specLen + 1;
}

int RasRegJapanese(void)
{
    return g_japanese;
}

int RasRegUpperCodes(void)
{
    return g_upper;
}

extern "C" {

int WINAPI PixHubChgLanguage(int japanese)
{
    g_japanese = japanese;
    return japanese;
}

int WINAPI PixHubLanguageIsJapanese(void)
{
    return g_japanese;
}

// The label ends with an open parenthesis, which BuildAllPictures closes after the specs.
const char *WINAPI PixHubFileSpecFirst(void)
{
    return g_japanese ? kAllPicturesJ : kAllPicturesE;
}

const char *WINAPI PixHubFileSpecEnd(void)
{
    return g_japanese ? kAllFilesJ : kAllFilesE;
}

int WINAPI RasFileTypeCnt(void)
{
    return RasRegCount();
}

// Returns the type count after a change, but just the 0 or 1 setting when the case was already in
// force.
int WINAPI RasSetFileExtBig(int upper)
{
    upper = upper != 0;
    if (upper == g_upper)
        return upper;
    g_upper = upper;
    for (int i = 1; i < RasRegCount(); i++) {
        RasLibraryEntry *e = RasRegEntry(i);
        for (char *p = e->spec + 2; *p; p++)
            *p = (char)CaseOf((unsigned char)*p, upper);
        // The stored pair embeds the spec, so it must be rebuilt after the case changes. Its
        // leading code stays upper case either way.
        RasDetectBuildPair(e);
    }
    return RasRegCount();
}

// With check at zero the extension alone decides. Otherwise a type is returned only if its own chk
// accepts the file, and 0 means none did.
int WINAPI GetRasFileType(const char *path, int check)
{
    if (!path || !*path || RasRegCount() == 0)
        return 0;
    int match = MatchExtension(path);
    if (!check)
        return match;
    RasLibraryEntry *m = RasRegActive(match);
    // The type suggested by the extension is asked first, which usually spares the search through
    // the others.
    if (match > 0 && m->chk && m->chk(path))
        return match;
    // Pass 0 asks the types without RAS_LIB_CHECKLAST and pass 1 those with it, so a flagged type
    // wins only after the unflagged ones have declined.
    for (int last = 0; last < 2; last++) {
        for (int i = 1; i < RasRegCount(); i++) {
            RasLibraryEntry *e = RasRegActive(i);
            if (!e || !e->chk || ((e->flags & RAS_LIB_CHECKLAST) != 0) != last)
                continue;
            if (e->chk(path))
                return i;
        }
    }
    return 0;
}

int WINAPI GetRasFileUseLZW(const char *path)
{
    RasLibraryEntry *e = RasRegActive(GetRasFileType(path, 1));
    return (e && e->chkUseLzw && e->chkUseLzw(path)) ? 1 : 0;
}

const char *WINAPI RasFileExtType(int index)
{
    RasLibraryEntry *e = RasRegEntry(index);
    if (index == 0 || !e || !e->spec[0])
        return "*.*";
    return e->spec;
}

const char *WINAPI RasFileTextType(int index)
{
    RasLibraryEntry *e = RasRegEntry(index);
    const char *name = e ? (g_japanese ? e->nameJapanese : e->nameEnglish) : "";
    if (index != 0 && e && name[0])
        return name;
    RasLibraryEntry *fallback = RasRegEntry(0);
    if (!fallback)
        return "";
    return g_japanese ? fallback->nameJapanese : fallback->nameEnglish;
}

// Compares names in both languages whatever the current setting, so a text obtained before a
// language switch is still found. An unknown text gives 0, the fallback's index.
int WINAPI RasFileTypeFromTextType(const char *text)
{
    if (!text)
        return 0;
    for (int i = 0; i < RasRegCount(); i++) {
        RasLibraryEntry *e = RasRegEntry(i);
        if (RasTextCompareNoCase(e->nameJapanese, text) == 0 ||
            RasTextCompareNoCase(e->nameEnglish, text) == 0)
            return i;
    }
    return 0;
}

// k counts from 0 over the qualifying types. If those are 0, 2 and 5, k = 1 drops to 0 at index 0
// and returns 2.
int WINAPI RasFileSaveTypeToLoadType(int k)
{
    if (k < 0)
        return 0;
    for (int i = 0; i < RasRegCount(); i++) {
        if (!IsSaveFilterType(RasRegActive(i)))
            continue;
        if (k-- == 0)
            return i;
    }
    return 0;
}

// The inverse: with types 0, 2 and 5 qualifying, index 5 has two before it and gives 2. A type
// that does not qualify gives 0, the same as the first position.
int WINAPI RasFileLoadTypeToSaveType(int index)
{
    if (!IsSaveFilterType(RasRegActive(index)))
        return 0;
    int k = 0;
    for (int i = 0; i < index; i++)
        k += IsSaveFilterType(RasRegActive(i));
    return k;
}

int WINAPI RasGetOFNspecFilter(char **out, int all)
{
    if (!out)
        return 0;
    *out = BuildFilter(all);
    return *out != nullptr;
}

// *filter must be null or a block from RasGetOFNspecFilter, as it is freed here. The new filter
// lists load types too and reflects the current language and case.
int WINAPI RasResetOFNspec(char **filter)
{
    if (!filter)
        return 0;
    if (*filter) {
        RasFree(*filter);
        *filter = nullptr;
    }
    return RasGetOFNspecFilter(filter, 1);
}

int WINAPI RasOFNinitialize(HWND owner, struct tagOFNA *dialog, char *file, int fileSize, char *title,
                            int titleSize)
{
    if (!owner || !dialog || !file || !title)
        return 0;
    OPENFILENAMEA *ofn = dialog;
    ZeroMemory(ofn, 76);
    ofn->lStructSize = 76;
    ofn->hwndOwner = owner;
    // The filter block now belongs to the caller, who must release it with RasFree once the dialog
    // is finished.
    RasGetOFNspecFilter((char **)&ofn->lpstrFilter, 1);
    ofn->nFilterIndex = 1;
    // The buffer's content is left alone, and the dialog takes it as the initial file name, so it
    // must hold a terminated string beforehand.
    ofn->lpstrFile = file;
    ofn->nMaxFile = fileSize;
    ofn->lpstrFileTitle = title;
    ofn->nMaxFileTitle = titleSize;
    ofn->lpstrDefExt = "";
    return 1;
}

}  // extern "C"
