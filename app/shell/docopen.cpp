/*
 * Opening pictures: the Open commands, opens by name, and reading a file (whole or frame
 * by frame) into a new document under the progress indicator.
 */
#include "shell.h"
#include "services.h"
#include "settings.h"
#include "strutil.h"
#include "viewpick.h"
#include <stdio.h>
#include <string.h>

// The settings an open reads (the settings block of the settings library when it is
// linked, else the shell's stand-in, which does not keep them).
#ifdef INIF_useDecompactData
static int UseDecompact(void) { return (AppIni.flags & INIF_useDecompactData) != 0; }
// Read from AppIni at each call and not cached, so a changed option applies to the next open.
static int DecompactSameBack(void) { return (AppIni.flags & INIF_decompactSameBack) != 0; }
static int UseLocalPalette(void) { return (AppIni.flags & INIF_useGifLocalPalette) != 0; }
#else
// In this branch decompaction is off for good, so DocLoadWhole never reaches its
// DecompactSameBack() call.
static int UseDecompact(void) { return 0; }
static int DecompactSameBack(void) { return (AppIni.flags & INIF_decompactSameBack) != 0; }
static int UseLocalPalette(void) { return 0; }
#endif

// Holds at most 16 names; DocOpenFile stops recording once it is full, and later opens still
// succeed.
static char g_opened[16][512]; // names opened in this run, in order (tests read them)
static int g_openedCount;

// An index outside the recorded names gives an empty string, not null, so the result can be
// compared directly.
const char *DocOpenedName(int i) { return i >= 0 && i < g_openedCount ? g_opened[i] : ""; }
int DocOpenedCount(void) { return g_openedCount; }

// Starts a cancellable indicator that runs from 0 to 1000; every position computed in this file is
// scaled to that range. Callers keep the result as "begun" and end the indicator only when they
// started it, which leaves one that was already showing to its owner.
static int BeginProgress(HWND owner)
{
    ProgParams p;
    p.owner = owner;
    p.title = AppIsJapanese() ? "現在の進行状況" : "Present progress";
    p.minimum = 0;
    p.maximum = 1000;
    p.disableOwner = 0;
    p.cancellable = 1;
    return ProgBegin(&p);
}

// Passed to RasFileLoadData by DocLoadWhole. Returning 0 once the indicator is gone tells the
// reader to stop; 1 lets it go on.
int CALLBACK DocLoadProgress(int total, int done)
{
    if (!ProgIsActive())
        return 0;
    // Reading fills only the first half of the bar, hence the factor 2: with total 200, done 100
    // gives 250 and done 200 gives 500. DocTakeFrames fills the second half. The product is formed
    // in 64 bits because done * 1000 could overflow an int for large files, and a total of 0 is
    // skipped to avoid dividing by it.
    if (total > 0)
        ProgSetPos((int32_t)((int64_t)done * 1000 / (2 * (int64_t)total)));
    return 1;
}

static COLORREF EntryKeyColor(const RasFileKoma *e)
{
    // Packs the bytes in COLORREF order, 0x00BBGGRR: red 255, green 128, blue 0 gives 0x000080FF.
    return (COLORREF)e->keyBlue << 16 | (COLORREF)e->keyGreen << 8 | e->keyRed;
}

// Unpacks the flag word of a file entry into DocAddFrame's separate arguments: bit 0 is
// transparency, bit 1 waiting for input, bit 2 interlace, and three bits from
// RAS_KOMA_DISPOSE_SHIFT are the disposal method. A low part of 5 therefore means transparent and
// interlaced without waiting. Image and alpha are passed apart from the entry because the
// frame-by-frame reader hands its image over separately.
static int AddEntryFrame(int doc, const RasFileKoma *e, const BMIF *image, const BYTE *alpha, int progress,
                         int total, int base)
{
    return DocAddFrame(doc, image, alpha, e->x, e->y, (e->flags >> 2) & 1, e->flags & 1, EntryKeyColor(e),
                       e->delay, (e->flags >> 1) & 1, (e->flags >> RAS_KOMA_DISPOSE_SHIFT) & 7, e->comment,
                       progress, total, base);
}

// Converts the entries of a loaded record into frames of doc, releasing each source picture as
// soon as its frame exists, so that the whole file is not held twice. It returns 0 when an entry
// has no image or cannot be added; frames added before that stay in the document, and DocOpenFile
// then removes the document as a whole.
int DocTakeFrames(HWND progressOwner, int doc, RasFileData *data)
{
    int n = data ? data->komaCount : 0;
    if (n <= 0 || !data->koma)
        return 0;
    int begun = BeginProgress(progressOwner);
    int result = 1;
    for (int i = 0; i < n; i++) {
        RasFileKoma *e = &data->koma[i];
        // Conversion covers the second half of the bar: of 2n steps, n count as done by the
        // reading. With n = 4 the first frame starts from base 4 of 8 (500) and ends at 625; the
        // last one ends at 1000.
        if (!e->image || !AddEntryFrame(doc, e, e->image, e->alpha, 1, 2 * n, n + i)) {
            result = 0;
            break;
        }
        RasFree(e->image);
        // DocAddFrame made its own copies, so the source can go. The pointer must be cleared,
        // since the caller still runs RasFileFreeData on this record and would free the block a
        // second time.
        e->image = nullptr;
        if (e->alpha)
            RasFree(e->alpha);
        e->alpha = nullptr;
        if (begun) {
            if (!ProgIsActive())
                break;  // stopped: the frames converted so far stay
            ProgSetPos((int32_t)((int64_t)(i + n + 1) * 1000 / (2 * (int64_t)n)));
        }
    }
    if (begun)
        ProgEnd();
    return result;
}

// Moves the record's texts and picture-info block into the document (cleared in the record).
static void TakeTexts(DocRecord *d, char **author, char **title, char **copyright, char **software,
                      char **description, int32_t *infoKind, void **info)
{
    // The old pointers in the document are overwritten without being freed, so this may be used
    // only on a newly added record whose texts are still null. Clearing the source afterwards
    // leaves a single owner when the caller frees or closes its record.
    d->author = *author, d->title = *title, d->copyright = *copyright;
    d->software = *software, d->description = *description;
    *author = *title = *copyright = *software = *description = nullptr;
    d->infoKind = *infoKind;
    d->info = *info;
    *infoKind = 0;
    *info = nullptr;
}

// 1 when the record holds what the fallback plug-in makes of any file (its 32 x 32 icon)
// although a type claimed the file: the type's reader failed, and the damaged file must
// not open as an icon under the type's name (a save would overwrite the file with it).
static int LoadedByFallback(const char *path, const RasFileData *data)
{
    // Cheap tests come first, so the file is read a second time only for a single 32 x 32 picture
    // of a claimed type. A height of -32 is the same size stored top-down.
    if (data->typeIndex <= 0 || data->komaCount != 1 || !data->koma || !data->koma[0].image)
        return 0;
    const BMIF *got = data->koma[0].image;
    if (got->biWidth != 32 || (got->biHeight != 32 && got->biHeight != -32))
        return 0;
    // GetModuleHandleA only finds a module that is already loaded. If the fallback plug-in is not
    // in the process the answer is 0 and the picture is accepted.
    HMODULE fallback = GetModuleHandleA("fmtNONE.DLL");
    RasLoadProc load = fallback ? (RasLoadProc)(void *)GetProcAddress(fallback, "LoadNONE") : nullptr;
    if (!load)
        return 0;
    RasFileData icon;
    memset(&icon, 0, sizeof icon);
    icon.mark = RAS_LAYOUT_MARK;
    int same = 0;
    if (load(path, &icon) && icon.komaCount == 1 && icon.koma && icon.koma[0].image) {
        int size = RasGetBMIFSize(got);
        // A real 32 x 32 picture is told from the icon by content: the sizes must agree before
        // memcmp, which keeps the comparison inside both blocks, and then every byte must match.
        same = size > 0 && size == RasGetBMIFSize(icon.koma[0].image) && memcmp(got, icon.koma[0].image, (size_t)size) == 0;
    }
    RasFileFreeData(&icon);
    return same;
}

// Reads the complete file into a record, then converts it. A Stop during the reading makes the
// open fail, while a Stop during the conversion keeps the frames made so far and counts as
// success. Document properties are set only after the frames are in.
int DocLoadWhole(HWND progressOwner, int doc, const char *path)
{
    int begun = BeginProgress(progressOwner);
    RasFileData data;
    memset(&data, 0, sizeof data);
    int result = 0;
    // (without an indicator of its own, e.g. while another one is shown, the reading goes
    // on unwatched: the callback would take the missing indicator for a Stop)
    if (RasFileLoadData(path, begun ? DocLoadProgress : nullptr, 0, &data)) {
        // The load can report success although the user stopped it, so the indicator is checked
        // again. Without an indicator of its own there was nothing to stop.
        int going = !begun || ProgIsActive();
        int ok = going && data.typeIndex != 0 && !LoadedByFallback(path, &data);
        // Runs before the frames are taken because it works on the record's pictures; if it fails,
        // the open fails too.
        if (ok && UseDecompact() && RasIsLibraryCompactKomaData(data.typeIndex))
            ok = RasDecompactData(&data, DecompactSameBack()) != 0;
        if (ok) {
            // This indicator has to end first, because DocTakeFrames starts its own for the second
            // half. Setting begun to 0 keeps the code at the end from closing one twice.
            if (begun && ProgIsActive())
                ProgEnd();
            begun = 0;
            result = DocTakeFrames(progressOwner, doc, &data);
            DocRecord *d = DocGet(doc);
            if (result && d) {
                d->saveType = data.typeIndex;
                DocFitCanvas(doc);
                if (UseLocalPalette())
                    d->flags |= DOC_LOCALPALETTE;
                if (data.flags & RAS_FILE_LOOP)
                    d->flags |= DOC_LOOP;
                d->loopCount = data.loopCount;
                TakeTexts(d, &data.author, &data.title, &data.copyright, &data.software, &data.description,
                          &data.infoKind, &data.info);
                d->resX = data.resX;
                d->resY = data.resY;
            }
        }
        // Frees whatever was not handed over, on success and failure alike; pictures and texts
        // already taken are null by now.
        RasFileFreeData(&data);
    }
    if (begun && ProgIsActive())
        ProgEnd();
    return result;
}

// Fetches and adds one picture at a time, so only one source picture is held at once. The loop
// ends at the first missing picture, failed frame or Stop, and whatever was added by then is kept.
// Unlike DocLoadWhole, it takes the canvas size from the file instead of fitting it to the frames.
int DocLoadFrameByFrame(HWND progressOwner, int doc, const char *path)
{
    RasFileMultiData multi;
    memset(&multi, 0, sizeof multi);
    if (!RasFileMultiOpen(path, nullptr, &multi))
        return 0;
    DocRecord *d = DocGet(doc);
    if (multi.typeIndex != 0 && d) {
        d->saveType = multi.typeIndex;
        int begun = BeginProgress(progressOwner);
        for (int index = 0;; index++) {
            BMIF *image = RasFileMultiGetFrame(&multi, index);
            if (!image)
                break;
            // The entry is checked only after its picture was fetched. Alpha is passed as null
            // because that slot of the entry holds a number here, not a plane.
            int added = index < multi.known && multi.koma &&
                        AddEntryFrame(doc, &multi.koma[index], image, nullptr, 0, 0, 0);
            RasFree(image);
            if (!added)
                break;
            if (begun) {
                if (!ProgIsActive())
                    break;
                // the reader keeps the running frame number in the entry's alpha slot
                int running = (int)(INT_PTR)multi.koma[index].alpha;
                // With 12 frames in total, running number 3 puts the bar at 250. A total of 0
                // leaves the bar where it is.
                if (multi.totalFrames > 0)
                    ProgSetPos((int32_t)((int64_t)running * 1000 / multi.totalFrames));
            }
        }
        if (begun && ProgIsActive())
            ProgEnd();
        d = DocGet(doc);
        if (UseLocalPalette())
            d->flags |= DOC_LOCALPALETTE;
        if (multi.flags & RAS_FILE_LOOP)
            d->flags |= DOC_LOOP;
        d->loopCount = multi.loopCount;
        d->canvasWidth = multi.width;
        d->canvasHeight = multi.height;
        d->resX = multi.resX;
        d->resY = multi.resY;
        TakeTexts(d, &multi.author, &multi.title, &multi.copyright, &multi.software, &multi.description,
                  &multi.infoKind, &multi.info);
        // a reader may complete the delays while reading
        for (int i = 0; i < d->frameCount && i < multi.known && multi.koma; i++)
            d->frames[i].delay = multi.koma[i].delay;
    }
    RasFileMultiClose(&multi);
    d = DocGet(doc);
    // Success means at least one frame, so a file that breaks off after some frames still opens,
    // while an unrecognised type, which adds none, fails.
    return d && d->frameCount > 0;
}

static void OpenErrorMessage(HWND owner, const char *path, int code)
{
    int jp = AppIsJapanese();
    char text[1200];
    if (code == RasErrNoMemory)
        snprintf(text, sizeof text,
                 jp ? "メモリー不足で %s を開けませんでした。" : "%s could not opened due to insufficient memory.", path);
    else
        snprintf(text, sizeof text,
                 jp ? "未知のファイル形式で %s を 開けませんでした。" : "%s of the unknown file format could not be opened.",
                 path);
    ZlvMsgBox(owner, text, jp ? "ファイルオープンエラー" : "Open file Error", MB_ICONHAND, jp);
}

static void ActivateView(ViewRecord *view)
{
    // The cast relies on every ViewRecord beginning with the fields of ViewRecordHead.
    HWND w = view ? ((ViewRecordHead *)view)->window : nullptr;
    for (int i = 0; i < ViewCount(); i++)
        if (ViewWindowAt(i) == w) {
            ViewActivate(i);
            return;
        }
}

// Loads the file named in the dialog record into a new document at the end of the table, without
// making a view; DocOpenChosen does that. It returns 0 with no document left behind when the user
// declines a second copy or the load fails.
int DocOpenFile(HWND owner, OPENFILENAMEA *dialog)
{
    if (!dialog || !dialog->lpstrFile || !dialog->lpstrFile[0])
        return 0;
    char path[512];
    lstrcpynA(path, dialog->lpstrFile, sizeof path);
    int jp = AppIsJapanese();
    for (int i = 0; i < DocCount(); i++) {
        DocRecord *d = DocGet(i);
        // Compared without regard to case, as Windows file names are. Only the first document of
        // that name is considered, and the question is asked only if it has a view.
        if (lstrcmpiA(d->name, path) != 0)
            continue;
        if (d->viewCount > 0) {
            char text[1200];
            snprintf(text, sizeof text,
                     jp ? "既にオープンしてます。\nファイル %s をオープンしますか。"
                        : "File already opened.\nOpen another file %s separately?",
                     path);
            if (ZlvMsgBox(owner, text, jp ? "ファイルオープン" : "Open file", MB_YESNO, jp) != IDYES) {
                ActivateView(DocGet(i)->views[0]);
                return 0;
            }
        }
        break;
    }
    if (!DocAddSlot())
        return 0;
    UiPumpMessages();
    int doc = DocCount() - 1;
    // The type decides the route: formats with a frame reader are read picture by picture, the
    // rest as a whole.
    int type = GetRasFileType(path, 1);
    HWND progressOwner = AppViewArea() ? AppViewArea() : owner;
    int ok = RasHasGetFrameRtn(type) ? DocLoadFrameByFrame(progressOwner, doc, path)
                                     : DocLoadWhole(progressOwner, doc, path);
    if (ok) {
        lstrcpynA(DocGet(doc)->openName, path, 512);
        if (g_openedCount < 16)
            lstrcpynA(g_opened[g_openedCount++], path, 512);
        char line[600];
        snprintf(line, sizeof line, " OpenFile : %s", path);
        zlvlogWrite(line);
        return 1;
    }
    // Fetched before the document is destroyed, so nothing done during the clean-up can change the
    // code that gets reported.
    int code = RasGetErrorAndWarningCode();
    DocDestroy(doc, dialog);
    OpenErrorMessage(owner, path, code);
    return 0;
}

int DocOpenChosen(HWND owner, HWND viewParent, OPENFILENAMEA *dialog)
{
    if (!DocOpenFile(owner, dialog))
        return 0;
    char path[512];
    lstrcpynA(path, dialog->lpstrFile, sizeof path);
    // DocOpenFile appended the new document, so it is the last one in the table.
    int doc = DocCount() - 1;
    DocSetName(doc, path);
    if (ViewCreate(viewParent, doc, 0))
        ViewRefreshFrom(doc, 0, 1);
    DocRetitle(doc);
    MenuAddRecentFile(path);
    DocSetDialogPathFromRecent(0);
    return 1;
}

// The picture-list dialog with the options kept in the settings; the options the user
// changed are written back whatever the dialog's result.
int DocPickerOpen(const char *title, OPENFILENAMEA *dialog, int multiSelect)
{
    IniSettings *s = &AppIni;
    OpPicOptions o = {};
    o.iconModule = AppLauncherModule();
    o.language = AppIsJapanese() ? 1 : 0;
    o.beautyZoomOut = (s->flags & INIF_beautyZoomOut) != 0;
    o.expandTree = (s->flags2 & INIF2_ExpandOpenDir) != 0;
    o.sortAscending = (s->flags & INIF_SortOrderUp) != 0;
    o.sortKey = s->SortType;
    o.storeDrives = s->MvsdDriveSaveType;
    // The size choice is a small number packed inside the flag word; it is shifted down here and
    // packed again after the dialog.
    o.sizeIndex = (int32_t)((s->flags & INIF_PictViewSizeMask) >> INIF_PictViewSizeShift);
    o.toolFolder = AppProgramFolder();
    o.programName = AppGetProduct()->shortName;
    o.iconName = "SKETCHERYICON";
    o.toolArgument = AppPluginSelection();
    o.maximised = (s->flags & INIF_PictMaximum) != 0;
    o.x = s->PictX;
    o.y = s->PictY;
    o.width = s->PictWidth;
    o.height = s->PictHeight;
    int result = OpPicFileOpen(title, dialog, &o, multiSelect);
    s->MvsdDriveSaveType = o.storeDrives;
    s->flags2 = o.expandTree ? (s->flags2 | INIF2_ExpandOpenDir) : (s->flags2 & ~INIF2_ExpandOpenDir);
    s->flags = o.maximised ? (s->flags | INIF_PictMaximum) : (s->flags & ~INIF_PictMaximum);
    s->flags = o.sortAscending ? (s->flags | INIF_SortOrderUp) : (s->flags & ~INIF_SortOrderUp);
    s->SortType = o.sortKey;
    // The old field is cleared first, and the mask after the shift keeps a too large index from
    // spilling into neighbouring option bits.
    s->flags = (s->flags & ~INIF_PictViewSizeMask) | (((DWORD)o.sizeIndex << INIF_PictViewSizeShift) & INIF_PictViewSizeMask);
    s->flags = o.beautyZoomOut ? (s->flags | INIF_beautyZoomOut) : (s->flags & ~INIF_beautyZoomOut);
    s->PictX = o.x;
    s->PictY = o.y;
    s->PictWidth = o.width;
    s->PictHeight = o.height;
    // Covers just the name in the dialog buffer; names in the list of a multiple choice are
    // resolved by DocPickerGetFiles.
    if (result && dialog && dialog->lpstrFile)
        StrResolveLink(dialog->lpstrFile, dialog->nMaxFile > 0 ? (int)dialog->nMaxFile : 512);
    return result;
}

// The chosen names with shortcuts replaced by their targets; the list stays viewpick's.
char **DocPickerGetFiles(int *count)
{
    char **names = nullptr;
    OpPicFileGet(count, &names);
    for (int i = 0; names && i < *count; i++) {
        char target[1024];
        lstrcpynA(target, names[i], sizeof target);
        if (!StrResolveLink(target, sizeof target))
            continue;
        // The copy comes from RasMalloc because it takes the place of a list entry that is
        // released with RasFree. The old name is freed only once the copy exists, so running out
        // of memory leaves a valid list with the remaining shortcuts unresolved.
        char *copy = (char *)RasMalloc((int)strlen(target) + 1);
        if (!copy)
            break;
        strcpy(copy, target);
        RasFree(names[i]);
        names[i] = copy;
    }
    return names;
}

int DocOpenCommand(HWND owner, HWND viewParent, OPENFILENAMEA *dialog, int pictureList)
{
    if (!dialog)
        return 0;
    dialog->Flags |= OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    dialog->hwndOwner = owner;
    // GetOpenFileNameA takes the buffer's text as the initial file name, so the name of the
    // previous open is cleared.
    if (dialog->lpstrFile)
        dialog->lpstrFile[0] = 0;
    int ok = 0;
    if (pictureList) {
        if (!DocPickerOpen(AppIsJapanese() ? "絵で開く" : "Open with Picture list", dialog, 1))
            return 0;
        int count = 0;
        char **names = DocPickerGetFiles(&count);
        // Each name passes through the dialog's buffer, since DocOpenChosen reads it from there. A
        // file that fails does not stop the others; the result is 1 if at least one opened.
        for (int i = 0; names && i < count; i++) {
            lstrcpynA(dialog->lpstrFile, names[i], dialog->nMaxFile > 0 ? (int)dialog->nMaxFile : 512);
            if (DocOpenChosen(owner, viewParent, dialog))
                ok = 1;
        }
        // Must follow the last use of names, which belong to the picker until this call.
        OpPicFileEpilogue();
    } else {
        if (!GetOpenFileNameA(dialog))
            return 0;
        ok = DocOpenChosen(owner, viewParent, dialog);
    }
    MenuRefresh();
    return ok;
}

int DocCloseAll(HWND owner)
{
    // Removing from the end means no remaining document has to change its index.
    while (DocCount() > 0)
        DocDestroy(DocCount() - 1, OptFileDlgRecord());
    return 1;
}
