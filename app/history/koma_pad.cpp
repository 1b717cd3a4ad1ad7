/*
 * The frame manager's command pad: a row of picture buttons under the grid, one set per
 * mode, and the commands they run on the working list (new, import, automatic frames,
 * delete/restore, remove, select all, reverse, the per-frame attributes and the batch
 * conversions).
 */
#include <stdio.h>
#include <string.h>
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../shell/newpic.h"
#include "../shell/infodlg.h"
#include "../paint/draw_raster.h"
#include "viewpick.h"
#include "fx.h"
#include "fx_dlg.h"
#include "koma.h"
#include "koma_automake.h"
#include "koma_mgr.h"
#include "koma_pos.h"
#include "koma_info.h"

// Builds a row of picture buttons for the manager's current mode, draws and hit-tests them in a
// child window, and runs a command when the mouse is released over the button it pressed. Commands
// take the selected range from the shared KomaMgr state and work on its entry list: changes of
// order and membership stay in that list, while attribute commands also write into frames already
// in the document. KomaCmdPadRegister has to run before KomaCmdPadPlace creates the window.
// KomaCmdPadPlace rebuilds the buttons when the mode differs from the built one, and
// KomaCmdPadReset gives their images back.
#define PAD_MAX 16

typedef void (*PadHandler)(HWND owner, int button);

/* One button of the pad. */
typedef struct KomaPadButton {
    // An index into KomaMgr.buttons. The pad owns both images there and must remove them before
    // the button count goes back to 0, or they stay in the list unreachable.
    int32_t raised;      /* entry of the pad's image list */
    int32_t pressed;     /* entry of the same list */
    int32_t x, y;        /* position in the pad */
    int32_t width;       /* size of the button bitmap */
    int32_t height;
    PadHandler handler;  /* called with (grid window, button number) */
    // AddButton cuts a longer text to 31 bytes and the terminator.
    char label[32];      /* balloon help and message caption */
    // Tested in RunButton before the handler is called, so a handler added with 1 here can expect
    // m->first to be 0 or more.
    int32_t needsSel;    /* 1 when the command needs a selected frame */
} KomaPadButton;

static struct {
    KomaPadButton buttons[PAD_MAX];
    int32_t count;       /* buttons in use */
    int32_t pressed;     /* the pressed button, -1 none */
    // KomaCmdPadPlace compares this with m->mode. No mode is -1, so that value forces a rebuild at
    // the next placement.
    int32_t builtMode;   /* the mode the buttons were built for, -1 none */
    int32_t registered;  /* KomaCmdClass registered */
    // KomaCmdPadReset leaves this record and makeStarted alone, so the settings outlast the dialog
    // and a later opening starts from them.
    KomaAutoMakeSettings make; /* the shared automatic-making settings */
    int32_t makeStarted; /* make holds its first-use values */
} g_pad = {{}, 0, -1, -1, 0, {}, 0};

static KomaMgr *M(void) { return KomaMgrState(); }
static const char *Tx(const char *en, const char *ja) { return AppIsJapanese() ? ja : en; }

int KomaCmdPadButtonCount(void) { return g_pad.count; }
const char *KomaCmdPadLabel(int n) { return n >= 0 && n < g_pad.count ? g_pad.buttons[n].label : ""; }

/* ---- the common ending of the list commands ---- */

static void SelectMarked(void)
{
    // A sort can move the selected entry, so the range is found again through the flag. The search
    // answers count when nothing is marked, which becomes -1 here; several marked entries collapse
    // to the first one.
    KomaMgr *m = M();
    int s = KomaListFirstWith(m->entries, m->count, KOMA_ENTRY_SELECTED);
    m->first = m->last = s < m->count ? s : -1;
}

static void Finish(void)
{
    // The sort precedes the repaint so that the grid shows the final grouping of live, deleted and
    // removed entries.
    KomaListSortAll();
    KomaGridRepaint();
    KomaMgrSetPrompt(M()->mode);
}

static void ClearMarks(void)
{
    // Clears the flags and nothing else: m->first and m->last keep their values, so a command that
    // changes the selection has to set them itself.
    KomaMgr *m = M();
    for (int i = 0; i < m->count; i++)
        m->entries[i].flags &= ~(KOMA_ENTRY_SELECTED | KOMA_ENTRY_TARGET);
}

static void Range(int *lo, int *hi)
{
    // The selection may run backwards, and this puts it in order. Without a selection both results
    // are -1, which callers catch with a test for lo or i below 0. With first 5, last 2 and count
    // 5 the result is 2..4.
    KomaMgr *m = M();
    *lo = m->first < m->last ? m->first : m->last;
    *hi = m->first < m->last ? m->last : m->first;
    // The list may be shorter than the stored range. In an empty list hi becomes -1, and a loop
    // from lo to hi then does nothing.
    if (*hi >= m->count)
        *hi = m->count - 1;
}

/* A RasFileKoma copy of entry i's frame (caller frees with FreeCopy): a copy of the
   pending record or one built from the document frame; 0 when it could not be made. */
static int CopyFrame(int i, RasFileKoma *out)
{
    // The copy owns its picture, alpha and comment, so a converter may replace them without
    // touching the list or the document. Callers use FreeCopy after a 0 result too, since some
    // parts may already be allocated.
    KomaMgr *m = M();
    // Cleared first so that FreeCopy finds null or owned pointers whichever return is taken.
    memset(out, 0, sizeof *out);
    RasFileKoma *p = m->entries[i].pending;
    KomaRecord *k = KomaMgrEntryFrame(i);
    if (p) {
        *out = *p;
        // The structure assignment also copied the pending record's pointers. All three are
        // replaced here before any further step, because FreeCopy would otherwise free buffers
        // that still belong to the list.
        out->image = p->image ? CmdCopyBmif(p->image) : nullptr;
        out->alpha = nullptr;
        out->comment = nullptr;
        if (p->alpha && p->image) {
            // Alpha holds one byte per pixel with no row padding. biHeight is negative for a
            // top-down picture, so its absolute value counts: 40 x -30 gives 1200 bytes.
            size_t n = (size_t)p->image->biWidth * (size_t)(p->image->biHeight < 0 ? -p->image->biHeight : p->image->biHeight);
            out->alpha = (BYTE *)RasMalloc(n);
            if (out->alpha)
                memcpy(out->alpha, p->alpha, n);
        }
        if (p->comment) {
            out->comment = (char *)RasMalloc(strlen(p->comment) + 1);
            if (out->comment)
                strcpy(out->comment, p->comment);
        }
        // A comment lost to a failed allocation is tolerated; a lost picture, or the loss of an
        // alpha plane the source had, makes the copy fail.
        return out->image != nullptr && (!p->alpha || out->alpha);
    }
    if (!k)
        return 0;
    out->x = k->x, out->y = k->y;
    // The document's bits go into the file record untranslated, so the KOMA_ and RAS_KOMA_ values
    // of these attributes have to agree. Other document flags are masked off.
    out->flags = k->flags & (KOMA_TRANSPARENT | KOMA_USERINPUT | KOMA_INTERLACE | KOMA_DISPOSE_MASK);
    out->keyRed = GetRValue(k->keyColor), out->keyGreen = GetGValue(k->keyColor), out->keyBlue = GetBValue(k->keyColor);
    out->delay = k->delay;
    out->image = TileImageToDib(k->image);
    out->alpha = k->alpha ? PlaneToBytes(k->alpha) : nullptr;
    if (k->comment) {
        out->comment = (char *)RasMalloc(strlen(k->comment) + 1);
        if (out->comment)
            strcpy(out->comment, k->comment);
    }
    return out->image != nullptr && (!k->alpha || out->alpha);
}

static void FreeCopy(RasFileKoma *c)
{
    // Frees what the record holds, not the record itself, so it also serves for slots inside a
    // RasFileData array.
    RasFree(c->image);
    RasFree(c->alpha);
    RasFree(c->comment);
    // Clearing keeps a slot that stays in its array from pointing at freed memory.
    memset(c, 0, sizeof *c);
}

/* ---- mode 0 ---- */

static void CmdNew(HWND owner, int button)
{
    // Asks for size and attributes, paints a white picture and appends it as a pending frame,
    // which becomes the selected one. The document itself is not changed here.
    KomaMgr *m = M();
    DocRecord *d = DocGet(m->doc);
    // The dialog starts from the document's resolution and canvas, or from 7200 and 64 x 64 when
    // the document can't be found.
    int32_t resX = d ? d->resX : 7200, resY = d ? d->resY : 7200, ox = 0, oy = 0;
    int32_t w = d ? d->canvasWidth : 64, h = d ? d->canvasHeight : 64, interlace = 0, transparent = 0, delay = AppIni.delayTime,
            disposal = 0;
    COLORREF key = AppIni.Transparent;
    if (!NewSizeDlg(owner, &resX, &resY, &ox, &oy, &w, &h, &interlace, &transparent, &key, &delay, &disposal))
        return;
    ClearMarks();
    if (w < 1 || h < 1)
        return;
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = BlitCreateBitmap(screen, w, h);
    BMIF *picture = nullptr;
    if (bmp) {
        HDC mem = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(mem, bmp);
        UiFillRect(mem, 0xFFFFFF, 0, 0, w, h);
        // The bitmap leaves the memory DC before it is read and deleted, since GDI does not delete
        // a bitmap that is still selected into a DC.
        SelectObject(mem, old);
        DeleteDC(mem);
        picture = UiBitmapToDib(bmp);
        DeleteObject(bmp);
    }
    ReleaseDC(nullptr, screen);
    RasFileKoma *p = picture ? (RasFileKoma *)RasMalloc(sizeof *p) : nullptr;
    if (!p) {
        RasFree(picture);
        return;
    }
    memset(p, 0, sizeof *p);
    p->x = ox, p->y = oy;
    // The mask keeps a disposal number that is too large from spilling into the neighbouring flag
    // bits.
    p->flags = (interlace ? RAS_KOMA_INTERLACE : 0) | (transparent ? RAS_KOMA_KEYVALID : 0) |
               (((DWORD)disposal << RAS_KOMA_DISPOSE_SHIFT) & RAS_KOMA_DISPOSE_MASK);
    p->keyBlue = GetBValue(key), p->keyGreen = GetGValue(key), p->keyRed = GetRValue(key);
    p->delay = delay;
    p->image = picture;
    // Once added, the record and its picture belong to the list. When the append fails they are
    // still owned here and must be freed.
    if (!KomaListAppend(p)) {
        RasFree(picture);
        RasFree(p);
        return;
    }
    // The new entry is last only until the sort: with three live entries and one deleted it is
    // appended at 4 and ends at 3. The flag travels with it, which is how SelectMarked finds the
    // new position.
    m->entries[m->count - 1].flags |= KOMA_ENTRY_SELECTED;
    KomaListSortAll();
    SelectMarked();
    KomaGridScrollTo(m->first);
    KomaGridRepaint();
}

static void CmdImport(HWND owner, int button)
{
    const char *title = g_pad.buttons[button].label;
    if (!DocPickerOpen(title, OptFileDlgRecord(), 1))
        return;
    int count = 0;
    char **names = DocPickerGetFiles(&count);
    for (int f = 0; names && f < count; f++) {
        RasFileData data;
        // Cleared for each file so that the free after a failed load acts on defined contents. A
        // file that fails is skipped and the remaining ones are still imported.
        memset(&data, 0, sizeof data);
        if (!names[f] || !RasFileLoadData(names[f], nullptr, 0, &data)) {
            RasFileFreeData(&data);
            continue;
        }
        // With -1 no particular place is asked for, and the frames arrive as live ones.
        KomaListInsertFrames(&data, -1, 0);
    }
    OpPicFileEpilogue();
}

static void CmdMake(HWND owner, int button)
{
    KomaMgr *m = M();
    // Filled at the first use because the background comes from a setting read at run time.
    // Afterwards the dialog works on this same record, so a later change of AppIni.Transparent
    // does not reach it.
    if (!g_pad.makeStarted) {
        memset(&g_pad.make, 0, sizeof g_pad.make);
        g_pad.make.count = 5;
        g_pad.make.centre = 4;
        g_pad.make.background = AppIni.Transparent;
        g_pad.makeStarted = 1;
    }
    int src = m->first;
    if (src < 0 || src >= m->count)
        return;
    if (!AutoMakeDlg(owner, &g_pad.make))
        return;
    // The maker gets a private copy, so the source entry stays as it is until the result is known
    // and a failure leaves the list unchanged.
    RasFileKoma copy;
    if (!CopyFrame(src, &copy)) {
        FreeCopy(&copy);
        return;
    }
    RasFileData made;
    memset(&made, 0, sizeof made);
    int firstLast = 0;
    UiPumpMessages();
    BusySet(owner, 1);
    int ok = KomaAutoMake(&copy, &g_pad.make, &made, &firstLast);
    BusySet(owner, 0);
    FreeCopy(&copy);
    if (!ok) {
        RasFileFreeData(&made);
        return;
    }
    // Read before the source may be marked deleted below. Frames made from a deleted source are
    // inserted as deleted too.
    int wasDeleted = (m->entries[src].flags & KOMA_ENTRY_DELETED) ? 1 : 0;
    int dest;
    if (firstLast == -1 && made.komaCount > 0) {
        /* the first made frame is the source: the rest go right after it */
        FreeCopy(&made.koma[0]);
        // With five made frames, slot 0 is freed, slots 1..4 move to 0..3 and four remain; for a
        // source at position 2 they go to position 3.
        memmove(&made.koma[0], &made.koma[1], (size_t)(made.komaCount - 1) * sizeof made.koma[0]);
        // After the move the last slot still holds the same pointers as the one before it.
        // Clearing it leaves one owner for each buffer.
        memset(&made.koma[made.komaCount - 1], 0, sizeof made.koma[0]);
        made.komaCount--;
        dest = src + 1;
    } else if (firstLast == 1 && made.komaCount > 0) {
        /* the last one is the source: the rest go before it, at its place */
        FreeCopy(&made.koma[made.komaCount - 1]);
        made.komaCount--;
        dest = src;
    } else {
        /* both differ: the source is put aside and the run takes its place */
        m->entries[src].flags &= ~KOMA_ENTRY_SELECTED;
        // The source is marked deleted, not removed, so Delete/Restore can bring it back. A live
        // source sorts behind the live entries, which frees its position for the made frames.
        m->entries[src].flags |= KOMA_ENTRY_DELETED;
        dest = src;
    }
    KomaListInsertFrames(&made, dest, wasDeleted);
    if (firstLast == 0)
        ZlvMsgBox(owner, Tx("Source frame was automatically removed.", "コマ自動作成の元のコマが削除されました。"),
                  g_pad.buttons[button].label, MB_OK | MB_ICONINFORMATION, AppIsJapanese());
}

/* ---- modes 0 and 1 ---- */

static void CmdDelete(HWND owner, int button)
{
    // Toggles the mark of each selected entry separately, so a range holding one live and one
    // deleted entry swaps their states.
    KomaMgr *m = M();
    int lo, hi;
    Range(&lo, &hi);
    for (int i = lo; i <= hi && i >= 0; i++) {
        m->entries[i].flags &= ~KOMA_ENTRY_SELECTED;
        m->entries[i].flags ^= KOMA_ENTRY_DELETED;
    }
    // Entries are about to change places, so drag state kept by the grid would refer to old
    // positions.
    KomaGridResetDrag();
    // Mode 0 keeps its first toggled entry selected across the sort; the other mode with this
    // button ends without a selection.
    if (m->mode == 0 && lo >= 0)
        m->entries[lo].flags |= KOMA_ENTRY_SELECTED;
    // SelectMarked needs final positions, so the sort happens here already. The sort is stable, so
    // the one in Finish changes nothing more.
    KomaListSortAll();
    if (m->mode == 0)
        SelectMarked();
    else
        m->first = m->last = -1;
    Finish();
}

static void CmdFree(HWND owner, int button)
{
    KomaMgr *m = M();
    int lo, hi;
    Range(&lo, &hi);
    if (lo < 0)
        return;
    // In the sorted list the removed entries come last, so this is also the number of entries that
    // remain, deleted ones included.
    int firstRemoved = KomaListFirstWith(m->entries, m->count, KOMA_ENTRY_REMOVED);
    // Refuses a range that covers every remaining entry. With four remaining, 0..3 is refused and
    // 0..2 is accepted; a deleted entry is enough to keep the list from being empty.
    if (lo == 0 && hi >= firstRemoved - 1) {
        ZlvMsgBox(owner, Tx("A minimal frames must be selected.", "コマをまったく持たない状態にする事は出来ません。"),
                  g_pad.buttons[button].label, MB_OK | MB_ICONSTOP, AppIsJapanese());
        return;
    }
    for (int i = lo; i <= hi; i++) {
        m->entries[i].flags &= ~KOMA_ENTRY_SELECTED;
        // Unlike the deleted mark, this one is not cleared by any command of the pad.
        m->entries[i].flags |= KOMA_ENTRY_REMOVED;
    }
    KomaListSortAll();
    m->first = m->last = -1;
    // The check above left at least one entry that is not removed, and the sort puts such an entry
    // at position 0.
    if (m->mode == 0 && m->count > 0) {
        m->entries[0].flags |= KOMA_ENTRY_SELECTED;
        m->first = m->last = 0;
    }
    Finish();
}

/* ---- modes 1 to 3 ---- */

static void CmdAllSel(HWND owner, int button)
{
    KomaMgr *m = M();
    // Selects deleted entries as well as live ones and stops before the removed group. With six
    // entries of which two are removed, the search gives 4 and the range is 0..3.
    int end = KomaListFirstWith(m->entries, m->count, KOMA_ENTRY_REMOVED) - 1;
    KomaGridResetDrag();
    ClearMarks();
    if (end < 0)
        return;
    for (int i = 0; i <= end; i++)
        m->entries[i].flags |= KOMA_ENTRY_SELECTED;
    m->first = 0, m->last = end;
    KomaGridRepaint();
}

static void CmdReverse(HWND owner, int button)
{
    KomaMgr *m = M();
    int lo, hi;
    Range(&lo, &hi);
    ClearMarks();
    for (int a = lo, b = hi; a >= 0 && a < b; a++, b--) {
        // Whole entries are swapped, so a pending record moves along with its entry and keeps a
        // single owner.
        KomaListEntry t = m->entries[a];
        m->entries[a] = m->entries[b];
        m->entries[b] = t;
    }
    m->first = m->last = -1;
    // The sort in Finish restores the grouping when the range crossed it. For A B C and a deleted
    // D, the swap gives D C B A and the sort makes it C B A D.
    Finish();
}

/* ---- mode 2: attributes ---- */

/* Writes into every selected entry; existing frames change at once. */
typedef void (*EntryWriter)(RasFileKoma *pending, KomaRecord *frame, const void *value);

static void WriteSelected(EntryWriter write, const void *value)
{
    // Passes both forms of an entry to the writer, which prefers the pending record and otherwise
    // changes the document frame. Pending frames keep the new value in the list until OK.
    KomaMgr *m = M();
    int lo, hi;
    Range(&lo, &hi);
    int changedDoc = 0;
    for (int i = lo; i >= 0 && i <= hi; i++) {
        KomaRecord *k = KomaMgrEntryFrame(i);
        write(m->entries[i].pending, k, value);
        changedDoc |= k != nullptr;
    }
    // The document is marked modified, and its cached views dropped, when at least one of its own
    // frames was written. A range of pending frames leaves it untouched.
    if (changedDoc) {
        DocRecord *d = DocGet(m->doc);
        if (d)
            d->flags |= DOC_MODIFIED;
        ViewDropDocCaches(m->doc);
    }
    KomaGridRepaint();
}

static void GetFirst(RasFileKoma *out)
{
    // Gives the attribute dialogs their starting values from the lowest selected entry, or zeros
    // when nothing is selected. The answer is later written to the whole range.
    KomaMgr *m = M();
    memset(out, 0, sizeof *out);
    if (m->first < 0)
        return;
    int lo, hi;
    Range(&lo, &hi);
    RasFileKoma *p = m->entries[lo].pending;
    KomaRecord *k = KomaMgrEntryFrame(lo);
    if (p) {
        *out = *p;
    } else if (k) {
        out->x = k->x, out->y = k->y, out->flags = k->flags, out->delay = k->delay;
        out->keyRed = GetRValue(k->keyColor), out->keyGreen = GetGValue(k->keyColor), out->keyBlue = GetBValue(k->keyColor);
    }
    // The pointers taken over from a pending record are borrowed. With them cleared the result
    // holds plain values and needs no FreeCopy.
    out->image = nullptr, out->alpha = nullptr, out->comment = nullptr;
}

static void WriteTrans(RasFileKoma *p, KomaRecord *k, const void *v)
{
    // A value of -1 stands for no transparent colour; it can't collide with an RGB value, whose
    // top byte is 0. In that case just the flag goes and the stored key colour remains.
    COLORREF c = *(const COLORREF *)v;
    if (p) {
        if (c == (COLORREF)-1)
            p->flags &= ~RAS_KOMA_KEYVALID;
        else {
            p->flags |= RAS_KOMA_KEYVALID;
            p->keyRed = GetRValue(c), p->keyGreen = GetGValue(c), p->keyBlue = GetBValue(c);
        }
    } else if (k) {
        if (c == (COLORREF)-1)
            k->flags &= ~KOMA_TRANSPARENT;
        else
            k->flags |= KOMA_TRANSPARENT, k->keyColor = c;
    }
}

static void CmdTrans(HWND owner, int button)
{
    RasFileKoma f;
    GetFirst(&f);
    COLORREF colour = 0;
    if (!ViewOptDlg(owner, Tx("Transparent", "透明色"),
                    Tx("It is set up in the selected frames", "選択されてるコマに、設定されます。"), Tx("Transparent", "透明色"),
                    (f.flags & RAS_KOMA_KEYVALID) ? 1 : 0, RGB(f.keyRed, f.keyGreen, f.keyBlue), 0, &colour))
        return;
    WriteSelected(WriteTrans, &colour);
}

static void WriteFlag(RasFileKoma *p, KomaRecord *k, const void *v)
{
    // The same bit is applied to either kind of record, so callers have to pass a bit that means
    // the same attribute in both.
    const int *a = (const int *)v; /* bit, on */
    if (p)
        p->flags = a[1] ? (p->flags | (DWORD)a[0]) : (p->flags & ~(DWORD)a[0]);
    else if (k)
        k->flags = a[1] ? (k->flags | (uint32_t)a[0]) : (k->flags & ~(uint32_t)a[0]);
}

static void AskFlag(HWND owner, const char *title, int bit)
{
    RasFileKoma f;
    GetFirst(&f);
    int value = 0;
    if (!GetBoolDlg(owner, title, (f.flags & bit) ? 1 : 0, &value))
        return;
    int a[2] = {bit, value ? 1 : 0};
    WriteSelected(WriteFlag, a);
}

static void CmdIntl(HWND owner, int button)
{
    AskFlag(owner, Tx("Change Interlace", "インタレース変更"), KOMA_INTERLACE);
}

static void CmdUseri(HWND owner, int button)
{
    AskFlag(owner, Tx("Change User-Input", "ユーザー入力変更"), KOMA_USERINPUT);
}

static void WriteDelay(RasFileKoma *p, KomaRecord *k, const void *v)
{
    if (p)
        p->delay = *(const int *)v;
    else if (k)
        k->delay = *(const int *)v;
}

static void CmdDelay(HWND owner, int button)
{
    // The dialog shows the delay in the save type's units per second, and the answer is converted
    // back before it is written. The records thus keep their own unit whatever the save type is.
    KomaMgr *m = M();
    int u = RasGetLibraryDelayOneSec(m->saveType);
    if (u < 1) /* a type without delay units: nothing to ask */
        return;
    RasFileKoma f;
    GetFirst(&f);
    const char *spec = RasFileExtType(m->saveType);
    char title[160], label[64];
    // Drops the leading wildcard of the type's file pattern: "*.gif" contributes "gif" in front of
    // the button's label.
    snprintf(title, sizeof title, "%s%s", spec && spec[0] == '*' && spec[1] == '.' ? spec + 2 : (spec ? spec : ""),
             g_pad.buttons[button].label);
    snprintf(label, sizeof label, Tx("(1/%dSec)", "(1/%d秒)"), u);
    int start = KomaDelayToUnits(f.delay, u);
    int v = GetIntDlg(owner, title, label, start, 0, 65535, start);
    // A negative answer is no delay, and the frames stay as they are.
    if (v < 0)
        return;
    int delay = KomaUnitsToDelay(v, u);
    WriteSelected(WriteDelay, &delay);
}

static void WriteDisposal(RasFileKoma *p, KomaRecord *k, const void *v)
{
    // The remainder keeps the number within three bits, so 9 would be stored as 1. The old
    // disposal bits are cleared before the new ones are set, and other flags survive.
    DWORD d = (DWORD)(*(const int *)v % 8) << KOMA_DISPOSE_SHIFT;
    if (p)
        p->flags = (p->flags & ~RAS_KOMA_DISPOSE_MASK) | d;
    else if (k)
        k->flags = (k->flags & ~KOMA_DISPOSE_MASK) | d;
}

static void CmdDispm(HWND owner, int button)
{
    RasFileKoma f;
    GetFirst(&f);
    int r = KomaDisposalDlg(owner, (int)((f.flags & KOMA_DISPOSE_MASK) >> KOMA_DISPOSE_SHIFT));
    if (r < 0)
        return;
    WriteSelected(WriteDisposal, &r);
}

static void CmdComment(HWND owner, int button)
{
    KomaMgr *m = M();
    int lo, hi;
    Range(&lo, &hi);
    if (lo < 0)
        return;
    // Holds the address of the comment pointer, not the text, so that the dialog can replace the
    // string of the first selected frame in place.
    char **first = nullptr;
    KomaRecord *k = KomaMgrEntryFrame(lo);
    if (m->entries[lo].pending)
        first = &m->entries[lo].pending->comment;
    else if (k)
        first = &k->comment;
    if (!first || !KomaCommentDlg(owner, first))
        return;
    // Starts after lo, which the dialog has already edited. The others get a string of their own
    // because each record frees its comment separately.
    for (int i = lo + 1; i <= hi; i++) {
        KomaRecord *ki = KomaMgrEntryFrame(i);
        char **place = m->entries[i].pending ? &m->entries[i].pending->comment : (ki ? &ki->comment : nullptr);
        if (!place)
            continue;
        RasFree(*place);
        *place = nullptr;
        // An empty comment is stored as null in the following frames.
        if (*first && (*first)[0]) {
            *place = (char *)RasMalloc(strlen(*first) + 1);
            if (*place)
                strcpy(*place, *first);
        }
    }
    if (hi > lo) {
        DocRecord *d = DocGet(m->doc);
        if (d)
            d->flags |= DOC_MODIFIED;
    }
    KomaGridRepaint();
}

// With cursor set, x and y are hot spot coordinates; with add set, the resulting offset is added
// to the old one instead of replacing it.
typedef struct OffsetValue { int x, y, add, cursor; } OffsetValue;

static void WriteOffset(RasFileKoma *p, KomaRecord *k, const void *v)
{
    const OffsetValue *o = (const OffsetValue *)v;
    // Both pointers come from the same record, so testing px covers py as well.
    int32_t *px = p ? &p->x : (k ? &k->x : nullptr), *py = p ? &p->y : (k ? &k->y : nullptr);
    if (!px)
        return;
    /* for cursor types the pair is a hot spot: 32 minus it is the offset, for "Add to
       offset" too (entering 0 moves the frames by 32) */
    int x = o->cursor ? 32 - o->x : o->x, y = o->cursor ? 32 - o->y : o->y;
    // For a cursor type a hot spot of 10 becomes the offset 22. Replacing stores 22; adding to an
    // old offset of 5 stores 27.
    if (o->add)
        *px += x, *py += y;
    else
        *px = x, *py = y;
}

static void CmdOffset(HWND owner, int button)
{
    KomaMgr *m = M();
    int lo, hi;
    Range(&lo, &hi);
    if (lo < 0)
        return;
    KomaRecord *k = KomaMgrEntryFrame(lo);
    // One frame that is already in the document goes to the position dialog, and no value is
    // written from here.
    if (lo == hi && k) {
        KomaPositionDlg(owner, m->entries[lo].frame, nullptr, m->saveType);
        KomaGridRepaint();
        return;
    }
    /* a range, or one frame that is not in the document yet: the offset pair dialog */
    int cursor = KomaIsCursorType(m->saveType);
    RasFileKoma f;
    GetFirst(&f);
    // This is the inverse of the conversion in WriteOffset. An offset of 22 is shown as hot spot
    // 10, and confirming it as a replacement gives 22 again.
    int x = cursor ? 32 - f.x : f.x, y = cursor ? 32 - f.y : f.y, choice = 0;
    if (!GETOffsetDLG(owner, g_pad.buttons[button].label, Tx("H-Pos", "横位置"), Tx("V-Pos", "縦位置"),
                      Tx("substitute offset", "オフセットの置き換え"), Tx("Add to offset", "オフセットに追加"), 0,
                      cursor ? 32 : AppMaxImageSize(), &x, &y, &choice))
        return;
    OffsetValue o = {x, y, choice == 1, cursor};
    WriteSelected(WriteOffset, &o);
}

/* ---- mode 3: batch conversion ---- */

static void BatchConvert(HWND owner, int kind, int button)
{
    // Asks for the parameters first, converts copies of the selected frames, then marks the
    // originals deleted and inserts the results where they began. Kind 0 is zoom in percent, 1 a
    // fixed size, 2 colour tone and 3 colour depth.
    KomaMgr *m = M();
    int lo, hi;
    Range(&lo, &hi);
    if (lo < 0)
        return;
    double fx = 1, fy = 1;
    int wantW = 0, wantH = 0, colour = 1, dr = 0, dg = 0, db = 0, bits = 8;
    if (kind == 0) {
        double hx = 100, vy = 100;
        if (!DlgGetVectorDecimal(owner, Tx("Zoom In/Out(%)", "拡大／縮小(％)"), Tx("H-Mag(%)", "横比率(％)"),
                                 Tx("V-Mag(%)", "縦比率(％)"), 0.1, 1000, &hx, &vy, 1))
            return;
        fx = hx / 100, fy = vy / 100;
    } else if (kind == 1) {
        // Needed just for the size of the first selected frame, which the dialog offers as its
        // starting value.
        RasFileKoma c;
        if (CopyFrame(lo, &c)) {
            wantW = c.image->biWidth;
            wantH = c.image->biHeight < 0 ? -c.image->biHeight : c.image->biHeight;
        }
        FreeCopy(&c);
        if (!GetVectorDlg(owner, Tx("Convert to Size", "指定サイズへ変更"), Tx("H-Size", "横サイズ"),
                          Tx("V-Size", "縦サイズ"), 1, 32000, &wantW, &wantH))
            return;
    } else if (kind == 2) {
        if (!FxAskColorChange(owner, &colour, &dr, &dg, &db))
            return;
    } else {
        if (!FxAskColorDepth(owner, &bits))
            return;
    }
    int n = hi - lo + 1;
    RasFileData data;
    memset(&data, 0, sizeof data);
    data.koma = (RasFileKoma *)RasMalloc((size_t)n * sizeof *data.koma);
    if (!data.koma)
        return;
    memset(data.koma, 0, (size_t)n * sizeof *data.koma);
    BusySet(owner, 1);
    for (int i = lo; i <= hi; i++) {
        // Points at the next free slot. A frame that can't be copied is released without raising
        // the count, so the slot is used again and the array has no gaps.
        RasFileKoma *c = &data.koma[data.komaCount];
        if (!CopyFrame(i, c)) {
            FreeCopy(c);
            continue;
        }
        data.komaCount++;
        int w = c->image->biWidth, h = c->image->biHeight < 0 ? -c->image->biHeight : c->image->biHeight;
        if (kind == 0 || kind == 1) {
            // For a fixed size the factors are worked out for each frame: a width of 200 gets 0.5
            // and a width of 50 gets 2 when 100 is wanted.
            double ax = kind == 0 ? fx : (double)wantW / w, ay = kind == 0 ? fy : (double)wantH / h;
            BMIF *zoomed = nullptr;
            BYTE *alpha = nullptr;
            // When a conversion gives no result, here or in the other kinds, the unconverted copy
            // stays in the batch.
            if (DrawZoomWithAlpha(&zoomed, &alpha, c->image, c->alpha, ax, ay)) {
                RasFree(c->image);
                RasFree(c->alpha);
                c->image = zoomed;
                // The scaled alpha is kept when the frame had an alpha plane before; otherwise it
                // is freed and the frame stays without one.
                c->alpha = c->alpha ? alpha : (RasFree(alpha), nullptr);
                if (kind == 0) {
                    // A zoom scales the offsets as well, so the frames keep their arrangement: 15
                    // at 150% is 22.5 and becomes 23. A change to a fixed size leaves the offsets
                    // alone.
                    c->x = (int)(c->x * fx + 0.5);
                    c->y = (int)(c->y * fy + 0.5);
                }
            }
        } else if (kind == 2) {
            // With colour 0 the picture is first turned into a monochrome one and the tone change
            // works on that. The intermediate picture is freed as soon as the result exists.
            BMIF *grey = colour ? nullptr : RasCreateMonoChgBMIF(c->image);
            BMIF *out = RasCreateColorChgBMIF(grey ? grey : c->image, dr, dg, db);
            RasFree(grey);
            if (out) {
                RasFree(c->image);
                c->image = out;
            }
        } else {
            BMIF *out = FxConvertDibDepth(c->image, bits);
            if (out) {
                RasFree(c->image);
                c->image = out;
            }
        }
    }
    BusySet(owner, 0);
    // Taken before the loop marks the originals. In a mixed range the state of the first entry
    // decides for all the results.
    int wasDeleted = (m->entries[lo].flags & KOMA_ENTRY_DELETED) ? 1 : 0;
    for (int i = lo; i <= hi; i++) {
        m->entries[i].flags &= ~KOMA_ENTRY_SELECTED;
        // The originals stay in the list as deleted entries, from which Delete/Restore can recover
        // them.
        m->entries[i].flags |= KOMA_ENTRY_DELETED;
    }
    KomaListInsertFrames(&data, lo, wasDeleted);
    KomaGridRepaint();
}

static void CmdMag(HWND owner, int button) { BatchConvert(owner, 0, button); }
static void CmdSize(HWND owner, int button) { BatchConvert(owner, 1, button); }
static void CmdColor(HWND owner, int button) { BatchConvert(owner, 2, button); }
static void CmdColSub(HWND owner, int button) { BatchConvert(owner, 3, button); }

/* ---- the pad window ---- */

static void AddButton(const char *name, PadHandler handler, const char *label, int needsSel)
{
    // Adds nothing when the pad is full or the bitmap can't be loaded. Button numbers can
    // therefore shift, and a handler should rely on the number it is given.
    KomaMgr *m = M();
    if (g_pad.count >= PAD_MAX)
        return;
    char bitmap[64];
    // The resource name is built from the command's name: komaNew loads komaNewUpBmp.
    snprintf(bitmap, sizeof bitmap, "%sUpBmp", name);
    int raised = 0, pressed = 0, up = 0, disabled = 0, w = 0, h = 0;
    if (!CmdLoadButtonImages(m->buttons, AppModule(), bitmap, &raised, &pressed, &up, &disabled, &w, &h))
        return;
    // The loader hands back four images and the pad draws two. The others go at once so that they
    // don't pile up with every rebuild.
    ImgListRemove(m->buttons, up);
    ImgListRemove(m->buttons, disabled);
    KomaPadButton *b = &g_pad.buttons[g_pad.count];
    memset(b, 0, sizeof *b);
    b->raised = raised, b->pressed = pressed;
    // The position uses this button's own width, so the row is even only when the bitmaps are
    // equally wide. At a width of 24 the third button starts at 56.
    b->x = w * g_pad.count + 8, b->y = 8;
    b->width = w, b->height = h;
    b->handler = handler;
    snprintf(b->label, sizeof b->label, "%s", label);
    b->needsSel = needsSel;
    // Raised last, so a failed load leaves no half-filled button in use.
    g_pad.count++;
}

void KomaCmdPadSetButtons(void)
{
    KomaMgr *m = M();
    int type = m->saveType;
    // The old images have to go before the count is reset, since the buttons hold the only indices
    // to them here.
    for (int i = 0; i < g_pad.count; i++) {
        ImgListRemove(m->buttons, g_pad.buttons[i].raised);
        ImgListRemove(m->buttons, g_pad.buttons[i].pressed);
    }
    g_pad.count = 0;
    g_pad.pressed = -1;
    switch (m->mode) {
    case 0:
        AddButton("komaNew", CmdNew, Tx("New", "新規"), 0);
        AddButton("komaImp", CmdImport, Tx("Import", "取り込み"), 0);
        AddButton("komaMake", CmdMake, Tx("Make Automatically", "自動作成"), 1);
        AddButton("komaDelete", CmdDelete, Tx("Delete/Restore", "削除・復活"), 1);
        AddButton("komaFree", CmdFree, Tx("Remove", "消去"), 1);
        break;
    case 1:
        AddButton("komaAllSel", CmdAllSel, Tx("Select All frames", "全部選択"), 0);
        AddButton("komaMOrder", CmdReverse, Tx("Reverse", "逆順番"), 1);
        AddButton("komaDelete", CmdDelete, Tx("Delete/Restore", "削除・復活"), 1);
        AddButton("komaFree", CmdFree, Tx("Remove", "消去"), 1);
        break;
    case 2:
        AddButton("komaAllSel", CmdAllSel, Tx("Select All frames", "全部選択"), 0);
        // Buttons appear just for attributes the save type supports, so in this mode the number of
        // a command depends on the type.
        if (RasIsLibraryTransparent(type))
            AddButton("komaTrans", CmdTrans, Tx("Change Transparent Color", "透明色の変更"), 1);
        if (RasIsLibraryInterlace(type))
            AddButton("komaIntl", CmdIntl, Tx("Change Interlace", "インタレース変更"), 1);
        if (RasIsLibraryDelay(type))
            AddButton("komaDelay", CmdDelay, Tx("Change Delay-time", "ディレイ時間変更"), 1);
        if (RasIsLibraryDisposM(type))
            AddButton("komaDispm", CmdDispm, Tx("Disposal method", "コマ表示後の動作変更"), 1);
        if (RasIsLibraryOffset(type))
            AddButton("komaOffset", CmdOffset,
                      KomaIsCursorType(type) ? Tx("Change HotSpot", "ホットスポット変更")
                                             : Tx("Change position of frame", "コマの位置変更"),
                      1);
        if (RasIsLibraryUserInput(type))
            AddButton("komaUseri", CmdUseri, Tx("Change User-Input", "ユーザー入力変更"), 1);
        if (RasIsLibraryKomaComment(type))
            AddButton(DlgMakeName("komaComment"), CmdComment, Tx("Change comment", "コメント変更"), 1);
        break;
    case 3:
        AddButton("komaAllSel", CmdAllSel, Tx("Select All frames", "全部選択"), 0);
        AddButton("komaMag", CmdMag, Tx("Zoom In/Out(%)", "拡大／縮小(％)"), 1);
        AddButton("komaSize", CmdSize, Tx("Convert to Size", "指定サイズへ変更"), 1);
        AddButton("komaColor", CmdColor, Tx("Color tone change", "色調変換"), 1);
        AddButton("komaColSub", CmdColSub, Tx("Change color mode", "減色処理"), 1);
        break;
    }
    g_pad.builtMode = m->mode;
}

void KomaCmdPadReset(int destroy)
{
    // With destroy 0 the buttons are forgotten but the window stays; with 1 the window goes too,
    // and the next placement creates a new one.
    KomaMgr *m = M();
    for (int i = 0; i < g_pad.count; i++) {
        ImgListRemove(m->buttons, g_pad.buttons[i].raised);
        ImgListRemove(m->buttons, g_pad.buttons[i].pressed);
    }
    g_pad.count = 0;
    g_pad.pressed = -1;
    g_pad.builtMode = -1;
    if (destroy && m->pad) {
        // The capture is given up first, in case the pad goes away while a button is held down.
        if (GetCapture() == m->pad)
            ReleaseCapture();
        DestroyWindow(m->pad);
        m->pad = nullptr;
    }
}

static void DrawPadButton(HDC dc, int n, int pressed)
{
    KomaMgr *m = M();
    KomaPadButton *b = &g_pad.buttons[n];
    // The image still belongs to the list and isn't freed here; the colour-mapped version is a
    // temporary one and is. A missing image draws nothing.
    BMIF *image = ImgListGetImage(m->buttons, pressed ? b->pressed : b->raised, nullptr, nullptr);
    BMIF *mapped = image ? CmdMapButtonColors(image) : nullptr;
    if (mapped)
        CmdDrawButtonBmif(dc, mapped, b->x, b->y, b->width, b->height);
    RasFree(mapped);
}

static int ButtonAt(int x, int y)
{
    for (int i = 0; i < g_pad.count; i++) {
        KomaPadButton *b = &g_pad.buttons[i];
        // Right and bottom edges are exclusive, so a point on the border of two touching buttons
        // belongs to just one of them.
        if (x >= b->x && x < b->x + b->width && y >= b->y && y < b->y + b->height)
            return i;
    }
    return -1;
}

static void RunButton(int n)
{
    // The common way in for the mouse and KomaCmdPadPress. It refuses an unknown number or a
    // missing selection before any command runs.
    KomaMgr *m = M();
    if (n < 0 || n >= g_pad.count)
        return;
    KomaPadButton *b = &g_pad.buttons[n];
    if (b->needsSel && m->first < 0) {
        ZlvMsgBox(m->grid, Tx("Choose either one frame first.", "最初にどれかコマを選択してください。"), b->label,
                  MB_OK | MB_ICONSTOP, AppIsJapanese());
        return;
    }
    // Puts the range in order for handlers that read m->first directly, as CmdMake does.
    if (m->first > m->last) {
        int t = m->first;
        m->first = m->last, m->last = t;
    }
    b->handler(m->grid, n);
}

void KomaCmdPadPress(int n) { RunButton(n); }

static LRESULT CALLBACK PadProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        for (int i = 0; i < g_pad.count; i++)
            DrawPadButton(dc, i, i == g_pad.pressed);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(w, &r);
        UiFillRect((HDC)wp, GetSysColor(COLOR_BTNFACE), 0, 0, r.right, r.bottom);
        UiDrawBevel((HDC)wp, 0, 0, r.right, r.bottom, 2, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        return 1;
    }
    case WM_SETCURSOR:
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return TRUE;
    case WM_MOUSEMOVE: {
        // The casts keep the sign: while the mouse is captured it can be left of or above the pad,
        // and -5 would otherwise read as 65531.
        int n = ButtonAt((short)LOWORD(lp), (short)HIWORD(lp));
        if (n < 0) {
            PopupHelpHide();
        } else if (n != g_pad.pressed) {
            KomaPadButton *b = &g_pad.buttons[n];
            PopupHelpShow(w, b->x + b->width, b->y - b->height / 2, b->label, b->x, b->y, b->x + b->width,
                          b->y + b->height, (AppIni.flags & INIF_CommandHelp) ? 1 : 0);
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        PopupHelpHide();
        int n = ButtonAt((short)LOWORD(lp), (short)HIWORD(lp));
        if (n >= 0) {
            g_pad.pressed = n;
            // The capture brings the release here even when the mouse has left the pad; without it
            // the button would stay pressed.
            SetCapture(w);
            HDC dc = GetDC(w);
            DrawPadButton(dc, n, 1);
            ReleaseDC(w, dc);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        PopupHelpHide();
        int was = g_pad.pressed;
        // A release that did not start on a button of this pad is ignored.
        if (was < 0)
            return 0;
        // The pressed state, the capture and the picture are all reset before the command runs,
        // because a command may open a dialog with its own message loop and the pad is repainted
        // meanwhile.
        g_pad.pressed = -1;
        if (GetCapture() == w)
            ReleaseCapture();
        HDC dc = GetDC(w);
        DrawPadButton(dc, was, 0);
        ReleaseDC(w, dc);
        // Letting go anywhere but over the same button cancels the press.
        if (ButtonAt((short)LOWORD(lp), (short)HIWORD(lp)) == was)
            RunButton(was);
        return 0;
    }
    case WM_DESTROY:
        // Covers destruction from outside KomaCmdPadReset, for instance along with the parent
        // dialog, so that the shared state keeps no dead handle.
        if (M()->pad == w)
            M()->pad = nullptr;
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

void KomaCmdPadRegister(void)
{
    // The class is registered once and the flag is not reset, so repeated calls do nothing.
    if (g_pad.registered)
        return;
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PadProc;
    wc.hInstance = AppModule();
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = "KomaCmdClass";
    RegisterClassA(&wc);
    g_pad.registered = 1;
}

void KomaCmdPadPlace(HWND dialog, int x, int paneTop, int width, int *paneHeight)
{
    // Places the pad at the bottom of the pane's area and takes its height from *paneHeight.
    // Without the pad the height is untouched and the pane keeps the whole area.
    KomaMgr *m = M();
    if (!m->full)
        return;
    if (!m->pad || g_pad.builtMode != m->mode) {
        KomaCmdPadReset(1);
        KomaCmdPadSetButtons();
    }
    // The first button's height stands for the row; 24 is used when no button could be added.
    int bh = g_pad.count > 0 ? g_pad.buttons[0].height : 24;
    // With paneTop 40, a pane height of 400 and buttons 24 high, the pad starts at 400 and is 40
    // high. The pane shrinks to 352 and ends at 392, which leaves a gap of 8 pixels.
    int y = paneTop + *paneHeight - bh - 16;
    if (!m->pad)
        m->pad = CreateWindowExA(0, "KomaCmdClass", "", WS_CHILD | WS_VISIBLE, x, y, width, bh + 16, dialog, nullptr,
                                 AppModule(), nullptr);
    else
        MoveWindow(m->pad, x, y, width, bh + 16, TRUE);
    *paneHeight -= bh + 24;
}
