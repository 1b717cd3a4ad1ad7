// File moves and paste into a folder: the per-file routine a drop on a folder calls for
// every dropped item, and the move that falls back to copying across drives.
//
// A file that replaces an existing one is first written under a temporary name in the
// target folder; the old file is replaced only once the new one is complete, so a failed
// copy never costs the file that was there. Folder walks never enter junctions or other
// reparse points: their contents belong elsewhere.
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "strutil.h"
#include "zlvutil.h"

namespace {

const int kPath = 512;

const char kTextOwnChild[] = "Can't copy or move to own child directory.";
const char kTextOwnChildJ[] = "自分の子ディレクトリには、コピーや移動は出来ません。";
const char kTextCantMove[] = "Can't move .";
const char kTextCantMoveJ[] = "移動出来ませんでした。";
const char kTextCantCopy[] = "Can't copy .";
const char kTextCantCopyJ[] = "コピー出来ませんでした。";
const char kCapMoveFolder[] = "Move Folder";
const char kCapMoveFolderJ[] = "フォルダの移動";
const char kCapMoveFile[] = "Move File";
const char kCapMoveFileJ[] = "ファイルの移動";
const char kCapCopyFolder[] = "Copy Folder";
const char kCapCopyFolderJ[] = "フォルダのコピー";
const char kCapCopyFile[] = "Copy File";
const char kCapCopyFileJ[] = "ファイルのコピー";

bool Exists(const char *path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const char *path)
{
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsReparse(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// "%s%s" when folder ends with a backslash, else "%s\%s"; false when it does not fit.
bool Join(char *out, const char *folder, const char *name)
{
    size_t n = strlen(folder);
    const char *sep = (n > 0 && folder[n - 1] == '\\' && (n < 2 || !TextIsDbcsPair(folder + n - 2))) ? "" : "\\";
    int w = snprintf(out, kPath, "%s%s%s", folder, sep, name);
    return w > 0 && w < kPath;
}

// Splits path after its last backslash (double-byte aware): dir keeps the backslash.
void SplitPath(const char *path, char *dir, char *leaf)
{
    int slash = StrFindChar(path, (int)strlen(path), '\\', 0);
    int cut = slash < 0 ? 0 : slash + 1;
    memcpy(dir, path, cut);
    dir[cut] = 0;
    lstrcpynA(leaf, path + cut, kPath);
}

// The first free name dir + format(n) + leaf, n = 1, 2, ...; plainFirst tries
// "<dir>Tmp.<leaf>" before the numbered names. False when none fits.
bool FreeName(char *out, const char *target, const char *plainPrefix, const char *numbered)
{
    char dir[kPath], leaf[kPath];
    SplitPath(target, dir, leaf);
    if (plainPrefix) {
        int w = snprintf(out, kPath, "%s%s%s", dir, plainPrefix, leaf);
        if (w > 0 && w < kPath && !Exists(out))
            return true;
    }
    for (int n = 1; n < 100000; n++) {
        char number[32];
        snprintf(number, sizeof(number), numbered, n);
        int w = snprintf(out, kPath, "%s%s%s", dir, number, leaf);
        if (w <= 0 || w >= kPath)
            return false;
        if (!Exists(out))
            return true;
    }
    return false;
}

bool TempName(char *out, const char *target)
{
    return FreeName(out, target, "Tmp.", "Tmp.(%05d)");
}

// Puts source's content at target. Over an existing target the copy goes to a temporary
// name first and replaces the target only when it is complete; a replace that fails
// leaves the temporary copy and the old file as they are.
BOOL CopyOver(const char *source, const char *target)
{
    DWORD old = GetFileAttributesA(target);
    if (old == INVALID_FILE_ATTRIBUTES)
        return CopyFileA(source, target, FALSE);
    if (old & FILE_ATTRIBUTE_DIRECTORY)
        return FALSE;
    char temp[kPath];
    if (!TempName(temp, target) || !CopyFileA(source, temp, TRUE))
        return FALSE;
    if (old & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesA(target, old & ~FILE_ATTRIBUTE_READONLY);
    if (MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING))
        return TRUE;
    if (old & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesA(target, old);
    return FALSE;
}

// Moves a file over an existing one: a rename that replaces it in one step, else (with
// allowCopy) a complete copy that then replaces it; the source stays after a copy.
BOOL MoveOver(const char *source, const char *target, int allowCopy)
{
    DWORD old = GetFileAttributesA(target);
    if (old != INVALID_FILE_ATTRIBUTES && !(old & FILE_ATTRIBUTE_DIRECTORY) && (old & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(target, old & ~FILE_ATTRIBUTE_READONLY);
    if (MoveFileExA(source, target, old == INVALID_FILE_ATTRIBUTES ? 0 : MOVEFILE_REPLACE_EXISTING))
        return TRUE;
    if (allowCopy && CopyOver(source, target))
        return TRUE;
    if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) && Exists(target))
        SetFileAttributesA(target, old);
    return FALSE;
}

// Calls fn(sourceEntry, targetEntry, find data) for every entry of folder source except
// "." and ".."; stops early when cancel answers nonzero. False when the folder cannot be
// listed or an entry's path does not fit.
template <typename Fn>
bool ForEachEntry(const char *source, const char *target, ZlvPasteNotifyProc notify, ZlvPasteCancelProc cancel,
                  int cancelArg, bool *ok, Fn fn)
{
    char pattern[kPath];
    if (!Join(pattern, source, "*.*"))
        return false;
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(pattern, &fd);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    do {
        if (!strcmp(fd.cFileName, ".") || !strcmp(fd.cFileName, ".."))
            continue;
        if (cancel && cancel(cancelArg))
            break;
        char from[kPath], to[kPath];
        if (!Join(from, source, fd.cFileName) || !Join(to, target, fd.cFileName)) {
            *ok = false;
            continue;
        }
        if (notify)
            notify(from, to);
        if (!fn(from, to, fd))
            *ok = false;
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    return true;
}

// Copies the folder source to target with everything in it (an existing target folder
// is fine). A reparse point inside is not entered: it counts as a failure.
int CopyFolder(const char *source, const char *target, ZlvPasteNotifyProc notify, ZlvPasteCancelProc cancel,
               int cancelArg)
{
    if (IsReparse(GetFileAttributesA(source)))
        return 0;
    if (!CreateDirectoryA(target, nullptr) && !IsFolder(target))
        return 0;
    bool ok = true;
    ForEachEntry(source, target, notify, cancel, cancelArg, &ok,
                 [&](const char *from, const char *to, const WIN32_FIND_DATAA &fd) -> bool {
                     if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                         if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                             return false;
                         return CopyFolder(from, to, notify, cancel, cancelArg) != 0;
                     }
                     return CopyOver(from, to) != 0;
                 });
    return ok ? 1 : 0;
}

// The move fallback for a folder: its entries are moved (or copied) one by one into a
// new target folder and the source folder is removed when all went well. A reparse point
// inside is left where it is and counts as a failure: it is never entered, and a rename
// of it may carry its target's contents along (Wine renames what a link points at).
int MoveFolderByEntries(const char *source, const char *target, ZlvPasteNotifyProc notify, ZlvPasteCancelProc cancel)
{
    if (IsReparse(GetFileAttributesA(source)))
        return 0;
    if (!CreateDirectoryA(target, nullptr) && !IsFolder(target))
        return 0;
    bool ok = true;
    ForEachEntry(source, target, notify, cancel, 0, &ok,
                 [&](const char *from, const char *to, const WIN32_FIND_DATAA &fd) -> bool {
                     if ((fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                         (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                         return false;
                     if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                         if (MoveFileA(from, to))
                             return true;
                         return MoveFolderByEntries(from, to, notify, cancel) != 0;
                     }
                     return MoveFileA(from, to) || CopyOver(from, to);
                 });
    if (!ok)
        return 0;
    if (!RemoveDirectoryA(source)) {
        char current[kPath];
        DWORD n = GetCurrentDirectoryA(sizeof(current), current);
        if (n > 0 && n < sizeof(current) && lstrcmpiA(current, source) == 0) {
            char dir[kPath], leaf[kPath];
            SplitPath(source, dir, leaf);
            SetCurrentDirectoryA(dir);
        }
        DWORD a = GetFileAttributesA(source);
        if (a != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesA(source, a & ~FILE_ATTRIBUTE_READONLY);
        RemoveDirectoryA(source);
    }
    return 1;
}

// The target lies inside source (equal to it, or source followed by a backslash).
bool InsideOf(const char *target, const char *source)
{
    size_t n = strlen(source);
    if (strlen(target) < n || CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, target, (int)n, source,
                                             (int)n) != CSTR_EQUAL)
        return false;
    return target[n] == 0 || target[n] == '\\' || (n > 0 && source[n - 1] == '\\');
}

// The final path of an existing file or folder into out (kPath): links followed, short
// names long, every name in the case it is stored in. Where the file system gives no
// final path, the long path name.
bool FinalPath(const char *path, char *out)
{
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        char final[kPath];
        DWORD n = GetFinalPathNameByHandleA(h, final, kPath, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        CloseHandle(h);
        if (n > 0 && n < (DWORD)kPath) {
            // (given as "\\?\C:\..." or "\\?\UNC\server\...")
            if (!strncmp(final, "\\\\?\\UNC\\", 8))
                snprintf(out, kPath, "\\\\%s", final + 8);
            else
                lstrcpynA(out, strncmp(final, "\\\\?\\", 4) ? final : final + 4, kPath);
            return true;
        }
    }
    DWORD n = GetLongPathNameA(path, out, kPath);
    return n > 0 && n < (DWORD)kPath;
}

// path as the file system resolves it (FinalPath): the deepest part of it that exists
// resolved, the parts below that do not exist yet appended as written; no trailing
// backslash but a root's. False when not even the root resolves.
bool ResolvedPath(const char *path, char *out)
{
    char full[kPath];
    DWORD n = GetFullPathNameA(path, kPath, full, nullptr);
    if (n == 0 || n >= (DWORD)kPath)
        return false;
    int cut = (int)n;
    while (cut > 3 && full[cut - 1] == '\\' && !TextIsDbcsPair(full + cut - 2))
        full[--cut] = 0;
    for (;;) {
        char part[kPath], final[kPath];
        memcpy(part, full, cut);
        part[cut] = 0;
        if (FinalPath(part, final)) {
            const char *rest = full + cut;
            size_t f = strlen(final);
            if (f > 0 && final[f - 1] == '\\' && rest[0] == '\\')
                rest++;
            int w = snprintf(out, kPath, "%s%s", final, rest);
            return w > 0 && w < kPath;
        }
        // one level up: the part's last backslash (a drive's root keeps its own)
        int slash = StrFindChar(part, cut, '\\', 0);
        if (slash <= 1 || cut <= 3)
            return false;
        cut = (slash == 2 && part[1] == ':') ? 3 : slash;
    }
}

// Where target lies from the folder source: 2 at the same place, 1 inside it, 0
// elsewhere; by the paths as written and, as one folder has many spellings (another
// case, a short name, a link on the way), by the paths the file system resolves.
int Placement(const char *target, const char *source)
{
    if (lstrcmpiA(target, source) == 0)
        return 2;
    if (InsideOf(target, source))
        return 1;
    char resolvedTarget[kPath], resolvedSource[kPath];
    if (!ResolvedPath(source, resolvedSource) || !ResolvedPath(target, resolvedTarget))
        return 0;
    if (lstrcmpiA(resolvedTarget, resolvedSource) == 0)
        return 2;
    return InsideOf(resolvedTarget, resolvedSource) ? 1 : 0;
}

// The failure message in zlvutil's language; 0.
int Fail(HWND owner, ZlvPasteOwnerProc ownerCb, const char *text, const char *textJ, const char *caption,
         const char *captionJ)
{
    if (ownerCb)
        owner = ownerCb();
    int lang = ZlvUtilGetLanguage();
    MessageBeep(MB_ICONHAND);
    ZlvMsgBox(owner, lang ? textJ : text, lang ? captionJ : caption, MB_OK, lang);
    return 0;
}

}  // namespace

extern "C" {

int WINAPI moveFileWithAllowAnotherDrive(const char *source, const char *target, int allowCopy,
                                         ZlvPasteNotifyProc notify, ZlvPasteCancelProc cancel)
{
    if (!source || !target)
        return 0;
    // A folder never goes into itself, however either path is spelt: the entry by entry
    // fallback would nest it in itself level after level, the user's files with it.
    DWORD a = GetFileAttributesA(source);
    int place = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? Placement(target, source) : 0;
    if (place == 1)
        return 0;
    if (MoveFileA(source, target))
        return 1;
    if (!allowCopy || a == INVALID_FILE_ATTRIBUTES || place)
        return 0;
    if (!(a & FILE_ATTRIBUTE_DIRECTORY))
        return CopyOver(source, target) ? 1 : 0;
    return MoveFolderByEntries(source, target, notify, cancel);
}

int WINAPI DlgDirPasteFileRtn(int move, int allowCopy, int multiple, int *action, const char *source,
                              const char *mappedName, const char *destination, HWND owner,
                              ZlvPasteNotifyProc notify, ZlvPasteOwnerProc ownerCb, ZlvPasteCancelProc cancel,
                              char *targetOut)
{
    int localAction = 0;
    if (!action)
        action = &localAction;
    if (*action == 3 || (cancel && cancel(*action)))
        return 1;
    if (targetOut)
        targetOut[0] = 0;
    if (!destination || !destination[0] || !source || !source[0])
        return 0;

    // the name: the mapped one, else the source's text after its last backslash
    const char *name = mappedName;
    if (!name) {
        int slash = StrFindChar(source, (int)strlen(source), '\\', 0);
        name = slash >= 0 ? source + slash + 1 : source;
    }
    char target[kPath];
    if (!Join(target, destination, name))
        return 0;
    if (lstrcmpiA(target, source) == 0 && move)
        return 1;
    if (notify)
        notify(source, target);

    bool overwrite = true;
    if (*action == 0 && Exists(target)) {
        switch (GetYesAllNo2(owner, target, multiple)) {
        case ZLV_YAN_CANCEL:
            *action = 3;
            return 1;
        case ZLV_YAN_UPDATE:
            break;
        case ZLV_YAN_SAVEAS:
            overwrite = false;
            break;
        case ZLV_YAN_UPDATE_ALL:
            *action = 1;
            break;
        case ZLV_YAN_SAVEAS_ALL:
            *action = 2;
            break;
        default:
            return 1;  // No: this item is skipped
        }
    }
    if (*action == 1)
        overwrite = true;
    else if (*action == 2)
        overwrite = false;
    if (!overwrite) {
        char fresh[kPath];
        if (!FreeName(fresh, target, nullptr, "Copy(%05d)"))
            return 0;
        lstrcpyA(target, fresh);
    }
    if (lstrcmpiA(target, source) == 0)
        return 1;
    if (!overwrite && notify)
        notify(source, target);
    if (targetOut)
        lstrcpynA(targetOut, target, kPath);

    int result;
    if (IsFolder(source)) {
        int place = Placement(target, source);
        if (place == 2)
            return 1;  // (its own place, spelt another way: as for the same spelling)
        if (place)
            return Fail(owner, ownerCb, kTextOwnChild, kTextOwnChildJ, move ? kCapMoveFolder : kCapCopyFolder,
                        move ? kCapMoveFolderJ : kCapCopyFolderJ);
        if (move) {
            result = moveFileWithAllowAnotherDrive(source, target, allowCopy, notify, cancel);
            if (!result)
                return Fail(owner, ownerCb, kTextCantMove, kTextCantMoveJ, kCapMoveFolder, kCapMoveFolderJ);
        } else {
            result = CopyFolder(source, target, notify, cancel, *action);
            if (!result)
                return Fail(owner, ownerCb, kTextCantCopy, kTextCantCopyJ, kCapCopyFolder, kCapCopyFolderJ);
        }
        return result;
    }
    if (move) {
        result = MoveOver(source, target, allowCopy);
        if (!result)
            return Fail(owner, ownerCb, kTextCantMove, kTextCantMoveJ, kCapMoveFile, kCapMoveFileJ);
        return result;
    }
    result = CopyOver(source, target);
    if (!result)
        return Fail(owner, ownerCb, kTextCantCopy, kTextCantCopyJ, kCapCopyFile, kCapCopyFileJ);
    return result;
}

}  // extern "C"
