// File lists: reading the names of a DROPFILES block and of a file-name map, and the walk
// that hands every file to the client's drop callback.
#include <string.h>

#include "zlvole_int.h"

namespace zlvole {

int IsBareName(const char *name)
{
    if (!name || !name[0])
        return 0;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return 0;
    for (const char *p = name; *p; p++) {
        if (IsPair(p)) {
            p++;  // a trail byte equal to '\' is part of its character
            continue;
        }
        if (*p == '\\' || *p == '/' || *p == ':')
            return 0;
    }
    return 1;
}

void NameListInit(NameList *list, const BYTE *data, SIZE_T size, int wide)
{
    list->data = data;
    list->size = data ? size : 0;
    list->wide = wide;
    list->pos = 0;
}

int DropFilesNames(const BYTE *block, SIZE_T size, NameList *list)
{
    NameListInit(list, nullptr, 0, 0);
    if (!block || size < (SIZE_T)kDropFilesHead)
        return 0;
    DWORD wide;
    memcpy(&wide, block + 16, 4);
    NameListInit(list, block + kDropFilesHead, size - kDropFilesHead, wide != 0);
    return 1;
}

int NameListNext(NameList *list, char *out, int *usable)
{
    out[0] = 0;
    *usable = 0;
    if (!list->data)
        return 0;
    SIZE_T unit = list->wide ? 2 : 1;
    SIZE_T start = list->pos;
    SIZE_T end = start;
    // find the name's NUL within the block
    for (;;) {
        if (end + unit > list->size)
            return 0;  // cut off by the end of the block: not a name
        if (list->wide ? (list->data[end] == 0 && list->data[end + 1] == 0) : list->data[end] == 0)
            break;
        end += unit;
    }
    if (end == start)
        return 0;  // an empty name ends the list
    list->pos = end + unit;
    if (!list->wide) {
        SIZE_T n = end - start;
        if (n >= (SIZE_T)kPathMax)
            return 1;
        memcpy(out, list->data + start, n);
        out[n] = 0;
        *usable = 1;
        return 1;
    }
    int chars = (int)((end - start) / 2);
    if (chars >= kPathMax)
        return 1;
    WCHAR wide[kPathMax];
    memcpy(wide, list->data + start, (size_t)chars * 2);
    // No best-fit forms: a character without an exact ANSI form must not turn into
    // another one (U+00A5 becomes a backslash on a Japanese system).
    BOOL defaulted = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, chars, out, kPathMax - 1, nullptr,
                                &defaulted);
    if (n <= 0 || defaulted) {
        out[0] = 0;
        return 1;
    }
    out[n] = 0;
    *usable = 1;
    return 1;
}

namespace {

const char kTitleMoveE[] = "Move File";
const char kTitleCopyE[] = "Copy File";
const char kTitleMoveJ[] = "ファイル移動";
const char kTitleCopyJ[] = "ファイルコピー";

int CountNames(const BYTE *files, SIZE_T size, int limit)
{
    NameList list;
    DropFilesNames(files, size, &list);
    char name[kPathMax];
    int usable;
    int n = 0;
    while (n < limit && NameListNext(&list, name, &usable))
        n++;
    return n;
}

}  // namespace

int WalkFileList(HWND window, CDDropProc drop, const BYTE *files, SIZE_T filesSize, const BYTE *map,
                 SIZE_T mapSize, int mapWide, int move, int x, int y)
{
    ModuleState &s = State();
    if (!files)
        return 0;
    int multiple = CountNames(files, filesSize, 2) >= 2;
    int cancel = 0;
    if (s.begin) {
        const char *title = s.language ? (move ? kTitleMoveJ : kTitleCopyJ) : (move ? kTitleMoveE : kTitleCopyE);
        if (!s.begin(window, title, &cancel))
            return 0;
    }
    int result = 0;
    if (drop) {
        result = 1;
        NameList names;
        NameList mapped;
        DropFilesNames(files, filesSize, &names);
        NameListInit(&mapped, map, mapSize, mapWide);
        int mapLeft = map != nullptr;
        int action = 0;
        char source[kPathMax];
        char leaf[kPathMax];
        int usable;
        while (NameListNext(&names, source, &usable)) {
            const char *leafName = nullptr;
            if (mapLeft) {
                int leafUsable;
                if (NameListNext(&mapped, leaf, &leafUsable)) {
                    // Another program's map may name anything: only a bare name may
                    // become the file's name at the target, else its own name serves.
                    if (leafUsable && IsBareName(leaf))
                        leafName = leaf;
                } else {
                    mapLeft = 0;
                }
            }
            if (!usable) {
                // A name that does not fit the buffer or has no ANSI form is not handed
                // over cut or altered: it could name another file.
                result = 0;
            } else if (!drop(move, s.option, multiple, &action, source, leafName, window, x, y, s.value1,
                             s.value2, s.value3)) {
                result = 0;
            }
            if (action == 3 || cancel)
                break;
        }
    }
    if (s.end)
        s.end();
    return result;
}

}  // namespace zlvole
