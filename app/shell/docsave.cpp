/*
 * Saving and closing: Save, Save As with its type-change hook, the extension rules, and
 * the save question of Close and Close All.
 *
 * A save never touches the file it replaces until the new one is complete: the picture is
 * written under its own name into a new temporary folder beside it (the plug-in and the
 * numbered files of a single-frame type see the names they will have), and only a write
 * that succeeded is moved over the old file. The document is changed only
 * after that (a merge of frames for a single-frame type works on the save's own record).
 */
#include "shell.h"
#include "services.h"
#include "../history/hist.h"
#include "../history/frame_compact.h"
#include <shlobj.h>
#include <stdio.h>
#include <string.h>

#define DOC_CMD_SAVE 40037
#define DOC_CMD_SAVEAS 40038

static int (*g_saver)(const char *, int, RasFileData *, int) = nullptr; // tests: in place of the raster core's

void DocSetSaverForTest(int (*saver)(const char *path, int flag, RasFileData *data, int type))
{
    g_saver = saver;
}

static int WriteRecord(const char *path, RasFileData *data, int type)
{
    return g_saver ? g_saver(path, 1, data, type) : RasFileSaveDataWithType(path, 1, data, type);
}

/* ---------------------------------------------------------------------------
 * Names and extensions
 * ------------------------------------------------------------------------- */

// Offset of the file-name part: after the last backslash, slash or drive colon.
static int NamePart(const char *path, int length)
{
    int start = 0;
    static const char seps[] = {'\\', '/', ':'};
    for (char c : seps) {
        int at = StrFindChar(path, length, c, 0);
        if (at + 1 > start)
            start = at + 1;
    }
    return start;
}

// Position of the last "." of the file-name part, relative to that part; -1 when none.
static int LastDot(const char *path, int *nameStart)
{
    int length = lstrlenA(path);
    *nameStart = NamePart(path, length);
    return StrFindChar(path + *nameStart, length - *nameStart, '.', 0);
}

int DocSaveTypeOfName(const char *path)
{
    int type = path && path[0] ? GetRasFileType(path, 0) : 0;
    return type ? type : CmdGetFileType();
}

static void SetExtension(char *path, int size, int type)
{
    if (!path || type <= 0 || GetRasFileType(path, 0) == type)
        return;
    const char *spec = RasFileExtType(type);
    if (!spec || spec[0] != '*' || spec[1] != '.' || !spec[2])
        return;
    const char *ext = spec + 2;
    int start, dot = LastDot(path, &start);
    if (dot == 0)
        return; // a name whose only "." is its first character
    int keep = dot > 0 ? start + dot + 1 : lstrlenA(path);
    char out[1024];
    snprintf(out, sizeof out, "%.*s%s%s", keep, path, dot > 0 ? "" : ".", ext);
    if (lstrlenA(out) < size)
        lstrcpynA(path, out, size);
}

void DocSetExtension(char *path, int type) { SetExtension(path, 512, type); }

void DocFixExtension(char *path)
{
    if (path && GetRasFileType(path, 0) == 0)
        DocSetExtension(path, CmdGetFileType());
}

// The name the raster core gives frame i (>= 1) when it writes one file per frame.
static void FrameFileName(const char *path, int type, int i, char *out, int size)
{
    int length = lstrlenA(path);
    const char *ext = "";
    int base = length;
    if (GetRasFileType(path, 0) == type) {
        const char *spec = RasFileExtType(type);
        ext = spec && spec[0] ? spec + 1 : "";
        base = length - lstrlenA(ext);
        if (base < 0)
            base = 0;
    }
    snprintf(out, size, "%.*s%05d%s", base, path, i, ext);
}

// The backup name of a path: "a.gif" -> "a.bak.gif", "a" -> "a.bak".
static void BackupName(const char *path, char *out, int size)
{
    int start, dot = LastDot(path, &start);
    int cut = dot >= 0 ? start + dot : lstrlenA(path);
    snprintf(out, size, "%.*s.bak%s", cut, path, path + cut);
}

// A new empty folder beside the path (same volume, so its files can be moved over the
// path), and in it the path's own file name: the plug-in writes what it would have
// written under the real name (some formats store the name in the file). 0 when no
// folder could be made.
static int TemporaryPath(const char *path, char *folder, int folderSize, char *out, int size)
{
    int start, dot = LastDot(path, &start);
    (void)dot;
    static LONG serial;
    for (int tries = 0; tries < 100; tries++) {
        unsigned tag = (unsigned)GetCurrentProcessId() * 7919u + (unsigned)InterlockedIncrement(&serial) +
                       (unsigned)GetTickCount() * 31u;
        int n = snprintf(folder, folderSize, "%.*s~sksave%08X", start, path, tag);
        if (n <= 0 || n >= folderSize)
            return 0;
        if (!CreateDirectoryA(folder, nullptr)) {
            if (GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return 0;
        }
        n = snprintf(out, size, "%s\\%s", folder, path + start);
        if (n > 0 && n < size)
            return 1;
        RemoveDirectoryA(folder);
        return 0;
    }
    return 0;
}

/* ---------------------------------------------------------------------------
 * Messages
 * ------------------------------------------------------------------------- */

static int Ask(HWND owner, const char *text, const char *title, UINT buttons)
{
    return ZlvMsgBox(owner, text, title, buttons, AppIsJapanese());
}

static void SaveError(HWND owner, const char *format, const char *name)
{
    char text[1400];
    snprintf(text, sizeof text, format, name, name);
    Ask(owner, text, AppIsJapanese() ? "ファイルセーブエラー" : "Save file Error", MB_ICONHAND);
}

// The system's own text of an error, without its line end ("" when it has none).
static void SystemErrorText(DWORD error, char *out, int size)
{
    out[0] = 0;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, out,
                             (DWORD)size, nullptr);
    if (n >= (DWORD)size)
        n = (DWORD)size - 1;
    out[n] = 0;
    while (n > 0 && (out[n - 1] == '\r' || out[n - 1] == '\n' || out[n - 1] == ' ' || out[n - 1] == '.'))
        out[--n] = 0;
}

// Why a save failed, told from the raster core's code and the system's error of the step
// that failed (0 when the step gave none): a full disk only when the system said so.
static void WriteFailedMessage(HWND owner, const char *name, int code, DWORD error)
{
    int jp = AppIsJapanese();
    const char *format = nullptr;
    if (code == RasErrNoMemory || error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) {
        format = jp ? "メモリー不足で %s を書き込めませんでした。" : "%s was not saved due to insufficient memory.";
    } else if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        format = jp ? "保存エリアの空き容量不足で %s を書き込めませんでした。"
                    : "%s was not saved due to insufficient disk space.";
    } else if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT || error == ERROR_FILE_READ_ONLY) {
        format = jp ? "書き込みが許可されていないため（読み込み専用のファイルかフォルダー） %s を書き込めませんでした。"
                    : "%s was not saved: access was denied (the file or its folder is read-only).";
    } else if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        format = jp ? "ほかのプログラムが使用中のため %s を書き込めませんでした。"
                    : "%s was not saved: it is in use by another program.";
    } else if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_BAD_NETPATH ||
               error == ERROR_INVALID_DRIVE || error == ERROR_BAD_PATHNAME || error == ERROR_INVALID_NAME) {
        format = jp ? "保存先のフォルダーが見つからないため %s を書き込めませんでした。"
                    : "%s was not saved: its folder was not found.";
    }
    if (format) {
        SaveError(owner, format, name);
        return;
    }
    if (error != 0 || code == RasErrWriteFailed || code == RasErrOpenFailed) {
        // any other failure of the system: its own words and number
        char reason[600], text[1400];
        SystemErrorText(error, reason, sizeof reason);
        if (error == 0)
            snprintf(text, sizeof text, jp ? "%s を書き込めませんでした。" : "%s was not saved.", name);
        else if (reason[0])
            snprintf(text, sizeof text, jp ? "%s を書き込めませんでした。\n%s（エラー %lu）" : "%s was not saved.\n%s (error %lu)",
                     name, reason, (unsigned long)error);
        else
            snprintf(text, sizeof text, jp ? "%s を書き込めませんでした。（エラー %lu）" : "%s was not saved (error %lu).",
                     name, (unsigned long)error);
        Ask(owner, text, jp ? "ファイルセーブエラー" : "Save file Error", MB_ICONHAND);
        return;
    }
    SaveError(owner, jp ? "未知のファイル形式で %s 書き込めませんでした。" : "%s of the unknown file format was not saved.", name);
}

/* ---------------------------------------------------------------------------
 * The save record
 * ------------------------------------------------------------------------- */

static int LiveFrames(const KomaRecord *frames, int count)
{
    int n = 0;
    for (int i = 0; i < count; i++)
        n += !(frames[i].flags & KOMA_DELETED);
    return n;
}

// Gives back what the record borrowed from the document, then frees the rest.
static void FreeRecord(RasFileData *r)
{
    r->author = r->title = r->copyright = r->software = r->description = nullptr;
    r->info = nullptr;
    r->infoKind = 0;
    for (int i = 0; r->koma && i < r->komaCount; i++)
        r->koma[i].comment = nullptr;
    RasFileFreeData(r);
}

// Fills the record from the document's frames (deleted ones left out): 0 when memory or
// a conversion fails (the record then holds the entries done so far).
// reduce8: each picture reduced to 8 bits as soon as it is made, as the GIF writer would
// reduce the record (the same pictures, but one frame's 24-bit copy in memory at a time
// instead of every frame's); one that cannot be reduced stays for the writer, which
// reports it as before.
// frames, count: the frames to take instead of the document's (compacted ones; null: the
// document's own).
static int BuildRecord(int doc, RasFileData *r, int reduce8, const KomaRecord *frames = nullptr, int count = 0)
{
    DocRecord *d = DocGet(doc);
    if (!frames)
        frames = d->frames, count = d->frameCount;
    memset(r, 0, sizeof *r);
    r->mark = RAS_LAYOUT_MARK;
    if (d->flags & DOC_LOOP)
        r->flags |= RAS_FILE_LOOP;
    if (d->flags & DOC_LOCALPALETTE)
        r->flags |= RAS_FILE_LOCALPALETTE;
    if (AppIni.flags & INIF_useBmpCompactBPP)
        r->flags |= RAS_FILE_COMPACTBPP;
    r->jpegQuality = (WORD)AppIni.jpegQuality;
    r->tiffAlgorithm = (WORD)AppIni.tiffSaveAlgorithm;
    r->loopCount = d->loopCount;
    r->author = d->author, r->title = d->title, r->copyright = d->copyright;
    r->software = d->software, r->description = d->description;
    r->infoKind = d->infoKind;
    r->info = d->info;
    int live = LiveFrames(frames, count);
    r->koma = (RasFileKoma *)RasMalloc(live * (int)sizeof(RasFileKoma));
    if (!r->koma)
        return 0;
    memset(r->koma, 0, sizeof(RasFileKoma) * live);
    // (offsets are taken after the canvas fit, so that none is negative)
    DocFitCanvas(doc);
    for (int i = 0; i < count; i++) {
        const KomaRecord *k = &frames[i];
        if (k->flags & KOMA_DELETED)
            continue;
        RasFileKoma *e = &r->koma[r->komaCount];
        e->x = k->x;
        e->y = k->y;
        e->image = TileImageToDib(k->image);
        if (!e->image)
            return 0;
        r->komaCount++;
        e->image->biSizeImage = 0;
        if (k->alpha && !(e->alpha = PlaneToBytes(k->alpha)))
            return 0;
        e->delay = k->delay;
        e->flags = k->flags & (KOMA_TRANSPARENT | KOMA_USERINPUT | KOMA_INTERLACE | KOMA_DISPOSE_MASK);
        e->keyRed = GetRValue(k->keyColor);
        e->keyGreen = GetGValue(k->keyColor);
        e->keyBlue = GetBValue(k->keyColor);
        e->comment = k->comment;
        if (reduce8)
            RasConvKomaBitPerPixel(&e->image, (int)(e->flags & RAS_KOMA_KEYVALID), &e->keyBlue, 8);
    }
    r->width = d->canvasWidth;
    r->height = d->canvasHeight;
    r->resX = d->resX;
    r->resY = d->resY;
    return 1;
}

// The document's live frames compacted for a GIF (each cropped to what it changes on the
// canvas), walked over their tiles with the raster core's rules and result: the record is
// then made of the small frames, each reduced to 8 bits as it is made, instead of every
// frame whole in 24 bits and compacted afterwards. The answer holds the new pictures
// (free with KomaCompactOutFree(answer, *count), then RasFree) and *frames the live frames
// with those pictures, offsets, disposal and transparency (RasFree: the rest is the
// document's, borrowed); null when the compaction could not be made (nothing is left).
static KomaCompactOut *CompactFrames(int doc, KomaRecord **frames, int *count)
{
    DocRecord *d = DocGet(doc);
    int live = LiveFrames(d->frames, d->frameCount);
    *frames = nullptr;
    *count = 0;
    if (live < 1)
        return nullptr;
    KomaRecord *list = (KomaRecord *)RasMalloc(live * (int)sizeof(KomaRecord));
    KomaCompactOut *out = list ? (KomaCompactOut *)RasMalloc(live * (int)sizeof(KomaCompactOut)) : nullptr;
    if (!out) {
        if (list)
            RasFree(list);
        return nullptr;
    }
    DocFitCanvas(doc);
    int n = 0;
    for (int i = 0; i < d->frameCount; i++)
        if (!(d->frames[i].flags & KOMA_DELETED))
            list[n++] = d->frames[i];
    if (!KomaCompactList(list, live, d->canvasWidth, d->canvasHeight, 1, 0, out)) {
        RasFree(out);
        RasFree(list);
        return nullptr;
    }
    for (int i = 0; i < live; i++) {
        KomaRecord *k = &list[i];
        const KomaCompactOut *o = &out[i];
        k->image = o->image;
        k->alpha = o->alpha;
        k->x = o->x;
        k->y = o->y;
        k->flags = (k->flags & ~(KOMA_DISPOSE_MASK | KOMA_TRANSPARENT)) | ((uint32_t)o->disposal << KOMA_DISPOSE_SHIFT) |
                   (o->transparent ? KOMA_TRANSPARENT : 0);
        k->keyColor = o->keyColor;
    }
    *frames = list;
    *count = live;
    return out;
}

// All frames composed into one, in the record only: each frame widened to the canvas as
// the animation shows it, then the last one kept.
static int MergeRecord(RasFileData *r)
{
    if (r->komaCount <= 1)
        return 1;
    if (!RasDecompactData(r, 1))
        return 0;
    int last = r->komaCount - 1;
    for (int i = 0; i < last; i++) {
        RasFree(r->koma[i].image);
        if (r->koma[i].alpha)
            RasFree(r->koma[i].alpha);
    }
    r->koma[0] = r->koma[last];
    memset(&r->koma[last], 0, sizeof(RasFileKoma));
    r->komaCount = 1;
    return 1;
}

// A copy of a frame's picture and alpha (the save may convert the record's in place).
static int CopyEntry(const RasFileKoma *e, int width, int height, BMIF **image, BYTE **alpha)
{
    int size = RasGetBMIFSize(e->image);
    *image = size > 0 ? (BMIF *)RasMalloc(size) : nullptr;
    *alpha = nullptr;
    if (!*image)
        return 0;
    memcpy(*image, e->image, size);
    if (e->alpha) {
        *alpha = (BYTE *)RasMalloc(width * height);
        if (!*alpha) {
            RasFree(*image);
            *image = nullptr;
            return 0;
        }
        memcpy(*alpha, e->alpha, (size_t)width * height);
    }
    return 1;
}

// The document becomes the one merged frame (after the file was written).
static void TakeMergedFrame(int doc, const RasFileKoma *e, BMIF *image, BYTE *alpha)
{
    DocRecord *d = DocGet(doc);
    int before = d->frameCount;
    COLORREF key = RGB(e->keyRed, e->keyGreen, e->keyBlue);
    if (!DocAddFrame(doc, image, alpha, 0, 0, (e->flags >> 2) & 1, e->flags & 1, key, e->delay,
                     (e->flags >> 1) & 1, (e->flags >> RAS_KOMA_DISPOSE_SHIFT) & 7, nullptr, 0, 0, 0))
        return;
    for (int i = before - 1; i >= 0; i--)
        DocDeleteFrame(doc, i);
    d = DocGet(doc);
    for (int v = 0; v < d->viewCount; v++)
        if (d->views[v])
            ((ViewRecordHead *)d->views[v])->frame = 0;
    DocFitCanvas(doc);
    ViewDropDocCaches(doc);
    ViewRefreshFrom(doc, 0, 0);
}

/* ---------------------------------------------------------------------------
 * Writing: temporary files, then the replacement
 * ------------------------------------------------------------------------- */

// Removes what a write left in the temporary folder, and the folder.
static void DeleteTemporaries(const char *folder, const char *temp, int type, int files)
{
    char name[1100];
    DeleteFileA(temp);
    for (int i = 1; i < files; i++) {
        FrameFileName(temp, type, i, name, sizeof name);
        DeleteFileA(name);
    }
    RemoveDirectoryA(folder);
}

// 1 when another program holds the file open so that it cannot be replaced. (A move over
// such a file fails as "access denied", as one over a read-only file does: opening it
// with every sharing allowed tells the two apart.)
static int InUseElsewhere(const char *path)
{
    HANDLE h = CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return 0;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Moves the written files over the target names, the old target to its backup first
// when asked. 0 when the first file could not be put in place (the old file is back);
// *error then gets the system's error of that move.
static int PutInPlace(const char *temp, const char *name, int type, int files, int backup, DWORD *error)
{
    char bak[1100], from[1100], to[1100];
    int backedUp = 0;
    if (backup && GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) {
        BackupName(name, bak, sizeof bak);
        DeleteFileA(bak);
        backedUp = MoveFileA(name, bak) != 0;
    }
    if (!MoveFileExA(temp, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *error = GetLastError();
        if (*error == ERROR_ACCESS_DENIED && InUseElsewhere(name))
            *error = ERROR_SHARING_VIOLATION;
        if (backedUp)
            MoveFileA(bak, name);
        return 0;
    }
    int ok = 1;
    for (int i = 1; i < files; i++) {
        FrameFileName(temp, type, i, from, sizeof from);
        FrameFileName(name, type, i, to, sizeof to);
        if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            ok = 0, DeleteFileA(from);
    }
    return ok;
}

/* ---------------------------------------------------------------------------
 * Save
 * ------------------------------------------------------------------------- */

// 1 when the user lets a read-only file be replaced (its attribute then cleared; *restore
// gets the attributes to put back when the save fails), 0 when not.
static int AskReadOnly(HWND owner, const char *name, DWORD *restore)
{
    *restore = INVALID_FILE_ATTRIBUTES;
    DWORD attr = GetFileAttributesA(name);
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_READONLY))
        return 1;
    int jp = AppIsJapanese();
    char text[1400];
    snprintf(text, sizeof text,
             jp ? "%s は、\n読み込み専用ファイルです。\n\n上書きしてもいいですか？" : "%s is a read only file.\n\nReplace file?",
             name);
    if (Ask(owner, text, jp ? "ファイルセーブ" : "Save file", MB_YESNO) != IDYES)
        return 0;
    if (SetFileAttributesA(name, attr & ~FILE_ATTRIBUTE_READONLY))
        *restore = attr;
    else
        SaveError(owner, jp ? "読み込み専用ファイル %s へ書き込めませんでした。" : "%s is for Read-only.%s cannot be overwritten.",
                  name);
    return 1;
}

static int AskMerge(HWND owner)
{
    int jp = AppIsJapanese();
    return Ask(owner,
               jp ? "すべてのコマを一つのコマにまとめて、ファイルに書き込みますか。"
                  : "Would you save it in the file\nafter all frames are collected in one frame?",
               jp ? "複数コマを持つ画像データ" : "The image data which have more than one frame", MB_YESNO) == IDYES;
}

int DocSave(HWND owner, OPENFILENAMEA *dialog)
{
    int doc = DocCurrent();
    DocRecord *d = DocGet(doc);
    if (!d || d->frameCount <= 0 || !dialog || !dialog->lpstrFile)
        return 0;
    DocApplyAllQueued();
    char name[512];
    lstrcpynA(name, d->name, sizeof name);
    lstrcpynA(dialog->lpstrFile, name, dialog->nMaxFile ? (int)dialog->nMaxFile : 512);
    if (!name[0] || lstrcmpiA(name, "untitled") == 0) {
        SendMessageA(owner, WM_COMMAND, DOC_CMD_SAVEAS, 0);
        return 0;
    }
    int type = DocSaveTypeOfName(name);
    // every question is asked before anything is changed
    DWORD restoreAttr;
    if (!AskReadOnly(owner, name, &restoreAttr))
        return 0;
    d = DocGet(doc);
    int merge = LiveFrames(d->frames, d->frameCount) > 1 && !RasIsLibraryMultiKoma(type) && AskMerge(owner);
    int backup = (AppIni.flags & INIF_NeedBackupFile) && lstrcmpiA(DocGet(doc)->openName, name) == 0;

    RasFileData record;
    char temp[1100], tempFolder[1100];
    BMIF *mergedImage = nullptr;
    BYTE *mergedAlpha = nullptr;
    RasFileKoma mergedEntry;
    int written = 0, code = RasErrNone, silent = 0, files = 1;
    int compactedDone = 0; // the frames were compacted as the record was made
    DWORD error = 0; // the system's error of the step that failed
    UiPumpMessages();
    BusySet(owner, 1);
    // A GIF is written in 8 bits: each frame is reduced as it is made, and with compaction
    // on the frames are compacted first over their tiles. (A compaction that cannot be
    // made so is made on the whole 24-bit record, which keeps its depth for that.)
    {
        int gif = !merge && type == GetRasFileType("*.gif", 0);
        KomaRecord *compactedFrames = nullptr;
        int compactedCount = 0;
        KomaCompactOut *compacted =
            gif && (AppIni.flags & INIF_useCompactData) ? CompactFrames(doc, &compactedFrames, &compactedCount) : nullptr;
        int built = BuildRecord(doc, &record, gif && (compacted || !(AppIni.flags & INIF_useCompactData)),
                                compactedFrames, compactedCount);
        if (compacted) {
            KomaCompactOutFree(compacted, compactedCount);
            RasFree(compacted);
            RasFree(compactedFrames);
            compactedDone = 1;
        }
        if (!built || record.komaCount <= 0) {
            silent = 1; // nothing was written: no message (the memory ran out before the write)
            goto done;
        }
    }
    if (RasIsLibraryFileSoftware(type) && type != GetRasFileType("*.bmp", 0))
        record.software = (char *)AppGetProduct()->creatorText;
    if (merge) {
        if (!MergeRecord(&record) ||
            !CopyEntry(&record.koma[0], record.width, record.height, &mergedImage, &mergedAlpha)) {
            code = RasErrNoMemory;
            goto done;
        }
        mergedEntry = record.koma[0];
    }
    if ((AppIni.flags & INIF_useCompactData) && type == GetRasFileType("*.gif", 0) && !compactedDone &&
        !RasCompactData(&record)) {
        code = RasGetErrorAndWarningCode();
        goto done;
    }
    if (type == GetRasFileType("*.avi", 0) && !RasConvDataBitPerPixel(&record, AppIni.aviSaveBpp)) {
        code = RasGetErrorAndWarningCode();
        goto done;
    }
    SetLastError(0);
    if (!TemporaryPath(name, tempFolder, sizeof tempFolder, temp, sizeof temp)) {
        error = GetLastError();
        code = RasErrWriteFailed;
        goto done;
    }
    files = RasIsLibraryMultiKoma(type) ? 1 : record.komaCount;
    RasSetErrorAndWarningCode(RasErrNone);
    SetLastError(0);
    if (!WriteRecord(temp, &record, type)) {
        error = GetLastError();
        code = RasGetErrorAndWarningCode();
        if (code != RasErrWriteFailed && code != RasErrOpenFailed && code != RasErrNone)
            error = 0; // (the plug-in's own refusal: what the system said last is not the reason)
        DeleteTemporaries(tempFolder, temp, type, files);
        goto done;
    }
    if (restoreAttr == INVALID_FILE_ATTRIBUTES && GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES &&
        (GetFileAttributesA(name) & FILE_ATTRIBUTE_READONLY)) {
        code = RasErrWriteFailed; // still read-only: it cannot be replaced
        error = ERROR_ACCESS_DENIED;
        DeleteTemporaries(tempFolder, temp, type, files);
        goto done;
    }
    if (!PutInPlace(temp, name, type, files, backup, &error)) {
        code = RasErrWriteFailed;
        DeleteTemporaries(tempFolder, temp, type, files);
        goto done;
    }
    DeleteTemporaries(tempFolder, temp, type, files); // (only the empty folder is left)
    written = 1;
done:
    if (record.koma || record.komaCount)
        FreeRecord(&record);
    BusySet(owner, 0);
    if (!written) {
        if (mergedImage)
            RasFree(mergedImage);
        if (mergedAlpha)
            RasFree(mergedAlpha);
        if (restoreAttr != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesA(name, restoreAttr);
        if (!silent)
            WriteFailedMessage(owner, name, code, error);
        return 0;
    }
    if (merge) {
        TakeMergedFrame(doc, &mergedEntry, mergedImage, mergedAlpha);
        RasFree(mergedImage);
        if (mergedAlpha)
            RasFree(mergedAlpha);
    }
    d = DocGet(doc);
    DocSetName(doc, name);
    d->flags &= ~DOC_MODIFIED;
    HistMarkSaved(doc);
    HistClearTrimmed(doc);
    d->openName[0] = 0; // later saves make no backup
    CmdSelectFileType(type, 1);
    d->saveType = type;
    SHAddToRecentDocs(SHARD_PATHA, name);
    char line[600];
    snprintf(line, sizeof line, " SaveFile : %s", name);
    zlvlogWrite(line);
    return 1;
}

/* ---------------------------------------------------------------------------
 * Save As
 * ------------------------------------------------------------------------- */

// The file-name field: the dialog's first visible edit control.
static BOOL CALLBACK FirstEdit(HWND w, LPARAM lp)
{
    char cls[16];
    if (GetClassNameA(w, cls, sizeof cls) && lstrcmpiA(cls, "Edit") == 0 && IsWindowVisible(w)) {
        *(HWND *)lp = w;
        return FALSE;
    }
    return TRUE;
}

int DocSaveAsTypeChanged(HWND dialog, const OFNOTIFYA *note)
{
    int type = note && note->lpOFN ? RasFileSaveTypeToLoadType((int)note->lpOFN->nFilterIndex - 1) : 0;
    if (type == 0)
        return 1;
    HWND edit = nullptr;
    EnumChildWindows(dialog, FirstEdit, (LPARAM)&edit);
    if (!edit)
        return 1;
    char text[1024], changed[1024];
    GetWindowTextA(edit, text, 513);
    if (!text[0])
        return 1;
    lstrcpynA(changed, text, sizeof changed);
    SetExtension(changed, 513, type);
    if (lstrcmpiA(changed, text) != 0)
        SetWindowTextA(edit, changed);
    return 1;
}

UINT_PTR CALLBACK DocSaveAsHook(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    (void)wp;
    if (msg == WM_INITDIALOG)
        return 1;
    if (msg == WM_NOTIFY) {
        const OFNOTIFYA *note = (const OFNOTIFYA *)lp;
        if (note && note->hdr.code == CDN_TYPECHANGE)
            DocSaveAsTypeChanged(GetParent(w), note);
    }
    return 0;
}

void DocSaveAs(HWND owner, OPENFILENAMEA *dialog)
{
    int doc = DocCurrent();
    DocRecord *d = DocGet(doc);
    if (!d || d->frameCount <= 0 || !dialog || !dialog->lpstrFile)
        return;
    int size = dialog->nMaxFile ? (int)dialog->nMaxFile : 512;
    lstrcpynA(dialog->lpstrFile, d->name, size);
    if (lstrcmpiA(dialog->lpstrFile, "untitled") == 0)
        dialog->lpstrFile[0] = 0;
    int type = CmdGetFileType();
    char *filter = nullptr;
    LPCSTR oldFilter = dialog->lpstrFilter;
    DWORD oldIndex = dialog->nFilterIndex;
    DWORD oldFlags = dialog->Flags;
    if (RasGetOFNspecFilter(&filter, 0))
        dialog->lpstrFilter = filter;
    dialog->nFilterIndex = (DWORD)RasFileLoadTypeToSaveType(type) + 1;
    dialog->Flags = (dialog->Flags & ~(DWORD)OFN_FILEMUSTEXIST) | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY |
                    OFN_OVERWRITEPROMPT;
    dialog->lpfnHook = DocSaveAsHook;
    dialog->hwndOwner = owner;
    if (dialog->lpstrFile[0])
        SetExtension(dialog->lpstrFile, size, type);
    if (GetSaveFileNameA(dialog)) {
        DocFixExtension(dialog->lpstrFile);
        DocSetName(doc, dialog->lpstrFile);
        SendMessageA(owner, WM_COMMAND, DOC_CMD_SAVE, 0);
        for (int i = 0; i < DocCount(); i++)
            DocRetitle(i);
        MenuRefresh();
    }
    dialog->lpstrFilter = oldFilter;
    dialog->nFilterIndex = oldIndex;
    dialog->Flags = oldFlags & ~(DWORD)OFN_ENABLEHOOK;
    dialog->lpfnHook = nullptr;
    if (filter)
        RasFree(filter);
}

/* ---------------------------------------------------------------------------
 * Close
 * ------------------------------------------------------------------------- */

static int IsModified(int doc)
{
    DocRecord *d = DocGet(doc);
    return d && ((d->flags & DOC_MODIFIED) || HistIsModified(doc));
}

// Makes a view of the document the current one (Save works on the current document).
static void MakeCurrent(int doc)
{
    DocRecord *d = DocGet(doc);
    if (!d || d->viewCount <= 0 || DocCurrent() == doc)
        return;
    HWND w = d->views[0] ? ((ViewRecordHead *)d->views[0])->window : nullptr;
    for (int i = 0; i < ViewCount(); i++)
        if (ViewWindowAt(i) == w) {
            ViewActivate(i);
            return;
        }
}

// The save question of a modified document: 1 to go on closing it, 0 to keep it. A save
// that did not happen (failed, Save As cancelled, a question answered No) keeps it too:
// unsaved work is never thrown away without the user saying No.
static int AskSaveBeforeClose(HWND owner, int doc)
{
    if (!IsModified(doc) || !DocHasFrames(doc))
        return 1;
    int jp = AppIsJapanese();
    char text[700];
    snprintf(text, sizeof text, "%s \n%s", DocGet(doc)->name, jp ? "セーブしますか？" : "Save file?");
    int answer = Ask(owner, text, jp ? "変更箇所あり" : "Image has been modified.", MB_YESNOCANCEL);
    if (answer == IDNO)
        return 1;
    if (answer != IDYES)
        return 0;
    MakeCurrent(doc);
    if (DocCurrent() != doc)
        return 0;
    SendMessageA(owner, WM_COMMAND, DOC_CMD_SAVE, 0);
    return doc < DocCount() && !IsModified(doc);
}

int DocClose(HWND owner, int doc, OPENFILENAMEA *dialog)
{
    CmdDeselectProc deselect = CmdGetDeselectHandler();
    if (deselect)
        deselect();
    if (doc < 0 || doc >= DocCount())
        return 0;
    if (!AskSaveBeforeClose(owner, doc))
        return 0;
    DocDestroy(doc, dialog);
    return 1;
}

int DocCloseAll(HWND owner, OPENFILENAMEA *dialog)
{
    // (each round closes one document or stops: a document without frames goes too)
    while (ViewCount() > 0) {
        int doc = DocCurrent();
        if (doc < 0 || doc >= DocCount())
            break;
        if (!AskSaveBeforeClose(owner, doc))
            return 0;
        DocDestroy(doc, dialog);
    }
    // documents that no view shows (a half-made one) have nothing to ask about
    while (DocCount() > 0)
        DocDestroy(DocCount() - 1, dialog);
    return 1;
}
