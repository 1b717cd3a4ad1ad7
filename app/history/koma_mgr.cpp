/*
 * The frame manager dialog: builds the working list from the document, switches modes,
 * keeps its placement, and on OK writes the list back to the document (removals, new
 * frames, deleted marks, order, loop). Cancel drops the list; attribute changes of frames
 * that already exist were made in place by the pad and stay.
 */
#include <stdio.h>
#include <string.h>
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../shell/newpic.h"
#include "../views/views.h"
#include "koma.h"
#include "koma_mgr.h"

// Runs one modal session at a time over a working list whose entries name either a document frame
// by number or a pending record not yet in the document. KomaOpenDlg clears the shared state,
// builds the list and shows the dialog; InitDialog then creates the pane and grid, and MgrProc
// routes mode, view, loop and size changes. OK calls ApplyList, whose steps depend on their order,
// since each relies on the frame numbers the previous one left behind. The chosen frame and mode
// go to a second static block, because the session state is wiped before KomaOpenDlg returns.
static KomaMgr g_mgr;
// KomaOpenDlg does not clear this block with g_mgr, so the two results can still be read after the
// dialog has closed.
static struct {
    int32_t resultFrame;   /* KomaOpenGetFrame */
    int32_t resultMode;    /* KomaOpenGetMode */
    int32_t rightCount;    /* controls that keep their distance from the right edge */
    HWND rightWnd[32];     /* their windows (several statics share the id -1) */
    int32_t rightGap[32];  /* distance of their left edge from the client's right edge */
    int32_t rightTop[32];  /* their top */
    int32_t paneTop;       /* top of the pane (the placeholder's) */
    int32_t lastW, lastH;  /* the placement stored last */
} g_dlg;

KomaMgr *KomaMgrState(void) { return &g_mgr; }
int KomaOpenGetFrame(void) { return g_dlg.resultFrame; }
int KomaOpenGetMode(void) { return g_dlg.resultMode; }

static const char *Tx(const char *en, const char *ja) { return AppIsJapanese() ? ja : en; }

// Decided by the type's file pattern, ignoring case; a type without a pattern is no cursor type.
int KomaIsCursorType(int type)
{
    const char *s = RasFileExtType(type);
    return s && (lstrcmpiA(s, "*.ani") == 0 || lstrcmpiA(s, "*.cur") == 0);
}

// The minimum size is applied after the maximum and the left/top limit comes last, so in a work
// area that is too small the window overhangs right and below while its top left corner stays
// inside. With a work area 0..1000 wide, x 700 and width 580 become x 420; with one 500 wide, the
// width stays 580 and x ends at 0.
void KomaOpenClampPlacement(int *x, int *y, int *w, int *h, int ax, int ay, int aw, int ah)
{
    if (*w > aw)
        *w = aw;
    if (*w < 580)
        *w = 580;
    if (*h > ah)
        *h = ah;
    if (*h < 400)
        *h = 400;
    if (*x + *w > ax + aw)
        *x = ax + aw - *w;
    if (*y + *h > ay + ah)
        *y = ay + ah - *h;
    if (*x < ax)
        *x = ax;
    if (*y < ay)
        *y = ay;
}

// Null for a pending entry, which has no document frame yet; callers must expect that. The record
// returned belongs to the document and is not a copy.
KomaRecord *KomaMgrEntryFrame(int index)
{
    KomaMgr *m = &g_mgr;
    if (index < 0 || index >= m->count || m->entries[index].pending || m->entries[index].frame < 0)
        return nullptr;
    return DocGetFrame(m->doc, m->entries[index].frame);
}

/* ---- the list ---- */

static void FreePendingRecord(RasFileKoma *p)
{
    if (!p)
        return;
    // A pending record owns its image, alpha and comment, so they go before the record itself.
    RasFree(p->image);
    RasFree(p->alpha);
    RasFree(p->comment);
    RasFree(p);
}

void KomaListFreePending(int index)
{
    KomaMgr *m = &g_mgr;
    if (index < 0 || index >= m->count)
        return;
    FreePendingRecord(m->entries[index].pending);
    // Cleared so that FreeList can visit the same entry later without freeing the record twice.
    m->entries[index].pending = nullptr;
}

void KomaListSortAll(void) { KomaListSort(g_mgr.entries, g_mgr.count); }

void KomaListMoveRange(int dest, int first, int last)
{
    KomaListMoveRangeOf(g_mgr.entries, g_mgr.count, dest, first, last);
}

// Makes room for one more entry. The array may move, so pointers into entries must not be kept
// across an append. BuildList leaves no spare slots: with 5 frames the first append grows the list
// to 10. On failure the old array stays in use.
static int Grow(void)
{
    KomaMgr *m = &g_mgr;
    if (m->count < m->cap)
        return 1;
    int cap = m->cap > 0 ? m->cap * 2 : 8;
    // Doubling stops at 1,048,576 slots; a growth beyond that is refused as if memory had run out.
    if (cap > 0x100000)
        return 0;
    KomaListEntry *e = (KomaListEntry *)RasMalloc((size_t)cap * sizeof *e);
    if (!e)
        return 0;
    memset(e, 0, (size_t)cap * sizeof *e);
    for (int i = 0; i < cap; i++)
        e[i].frame = -1;
    if (m->entries)
        memcpy(e, m->entries, (size_t)m->count * sizeof *e);
    RasFree(m->entries);
    m->entries = e;
    m->cap = cap;
    return 1;
}

// On 1 the list owns pending; on 0 it still belongs to the caller, which has to free it, as
// KomaListInsertFrames does.
int KomaListAppend(RasFileKoma *pending)
{
    KomaMgr *m = &g_mgr;
    if (!pending || !Grow())
        return 0;
    KomaListEntry *e = &m->entries[m->count++];
    memset(e, 0, sizeof *e);
    e->frame = -1;
    e->pending = pending;
    int w = 0, h = 0;
    int t = pending->image ? ImgListAddImage(m->thumbs, 1, pending->image, pending->alpha, &w, &h) : 0;
    if (t > 0) {
        e->thumb = t;
        e->thumbW = w, e->thumbH = h;
        e->flags |= KOMA_ENTRY_THUMB;
    }
    // Set even when no thumbnail came out, which tells a failed attempt apart from one not made
    // yet.
    e->flags |= KOMA_ENTRY_THUMBTRIED;
    return 1;
}

// Moves the frames of data into the list as pending entries and frees data, so the caller must not
// use it afterwards. The document stays untouched until ApplyNewFrames. If memory runs out, the
// frames appended so far are kept.
void KomaListInsertFrames(RasFileData *data, int dest, int deleted)
{
    KomaMgr *m = &g_mgr;
    // KomaListPlaceNew finds the new block by its selected flag; an old selection left here would
    // be moved instead.
    for (int i = 0; i < m->count; i++)
        m->entries[i].flags &= ~KOMA_ENTRY_SELECTED;
    int old = m->count;
    UiPumpMessages();
    if (m->grid)
        BusySet(m->grid, 1);
    int n = 0;
    for (int i = 0; data && data->koma && i < data->komaCount; i++) {
        RasFileKoma *p = (RasFileKoma *)RasMalloc(sizeof *p);
        if (!p)
            break;
        *p = data->koma[i];
        // The struct copy took over the buffers. Zeroing the source keeps RasFileFreeData from
        // freeing them while the list still uses them.
        memset(&data->koma[i], 0, sizeof data->koma[i]);
        if (!KomaListAppend(p)) {
            FreePendingRecord(p);
            break;
        }
        n++;
    }
    if (data)
        RasFileFreeData(data);
    if (m->grid)
        BusySet(m->grid, 0);
    int sel = KomaListPlaceNew(m->entries, m->count, old, n, dest, deleted);
    // With no new frames KomaListPlaceNew gives -1; the selection was cleared above, so this
    // search yields count and the next test turns it into "nothing selected".
    if (sel < 0)
        sel = KomaListFirstWith(m->entries, m->count, KOMA_ENTRY_SELECTED);
    if (sel >= m->count)
        sel = -1;
    m->first = m->last = sel;
    KomaGridScrollTo(sel);
    KomaGridRepaint();
}

static void FreeList(void)
{
    KomaMgr *m = &g_mgr;
    for (int i = 0; i < m->count; i++)
        KomaListFreePending(i);
    RasFree(m->entries);
    m->entries = nullptr;
    m->count = m->cap = 0;
}

// Entry i names frame i and the array is not sorted here, so on a fresh list a frame number is
// also an entry index; InitDialog relies on that for the frame to edit. Fails without a document
// or frames, which leaves ready at 0.
static int BuildList(int doc)
{
    KomaMgr *m = &g_mgr;
    DocRecord *d = DocGet(doc);
    if (!d || d->frameCount < 1)
        return 0;
    m->entries = (KomaListEntry *)RasMalloc((size_t)d->frameCount * sizeof *m->entries);
    if (!m->entries)
        return 0;
    memset(m->entries, 0, (size_t)d->frameCount * sizeof *m->entries);
    m->cap = m->count = d->frameCount;
    for (int i = 0; i < d->frameCount; i++) {
        m->entries[i].frame = i;
        if (d->frames[i].flags & KOMA_DELETED)
            m->entries[i].flags |= KOMA_ENTRY_DELETED;
    }
    return 1;
}

/* ---- applying the list ---- */

static void ApplyRemovals(void)
{
    KomaMgr *m = &g_mgr;
    DocRecord *d = DocGet(m->doc);
    if (m->count < 1 || !d)
        return;
    if (m->entries[0].flags & KOMA_ENTRY_REMOVED) /* every entry is: one frame stays */
        m->entries[0].flags &= ~(KOMA_ENTRY_REMOVED | KOMA_ENTRY_DELETED);
    /* the removed entries sit at the end; their document frames go, highest first */
    int from = m->count;
    while (from > 0 && (m->entries[from - 1].flags & KOMA_ENTRY_REMOVED))
        from--;
    int deletedAny = 0;
    for (;;) {
        // Picks the highest frame number left among the removed entries: deleting from the top
        // keeps the smaller numbers still waiting valid. Pending entries have frame -1 and are
        // never picked.
        int best = -1, at = -1;
        for (int i = from; i < m->count; i++)
            if (m->entries[i].frame > best)
                best = m->entries[i].frame, at = i;
        if (best < 0)
            break;
        // Marked as handled before the deletion is tried; if DocDeleteFrame refuses, the loop
        // would otherwise pick the same entry forever.
        m->entries[at].frame = -1;
        if (!DocDeleteFrame(m->doc, best))
            continue;
        deletedAny = 1;
        // The frame to edit is a document number too, so it moves down with the frames above the
        // deleted one, or becomes -1 when it was the deleted one itself.
        if (m->frameToEdit == best)
            m->frameToEdit = -1;
        else if (m->frameToEdit > best)
            m->frameToEdit--;
        // Follows the document's renumbering: after frame 2 of 0..4 is deleted, the entries naming
        // 3 and 4 name 2 and 3.
        for (int i = 0; i < m->count; i++)
            if (m->entries[i].frame > best)
                m->entries[i].frame--;
    }
    if (deletedAny)
        DocGet(m->doc)->flags |= DOC_MODIFIED;
    // Cuts off the removed tail. Frames that were added and removed within the same session are
    // freed here without ever reaching the document.
    while (m->count > from) {
        KomaListFreePending(m->count - 1);
        m->count--;
    }
}

static void ApplyNewFrames(void)
{
    KomaMgr *m = &g_mgr;
    for (int i = 0; i < m->count; i++) {
        RasFileKoma *p = m->entries[i].pending;
        if (!p)
            continue;
        DocRecord *d = DocGet(m->doc);
        d->flags |= DOC_MODIFIED;
        if (!p->image)
            continue;
        // On failure the pending record keeps its buffers and the entry keeps frame -1, by which
        // the loop below recognises and frees it.
        if (DocAddFrame(m->doc, p->image, p->alpha, p->x, p->y, (p->flags & RAS_KOMA_INTERLACE) ? 1 : 0,
                        (p->flags & RAS_KOMA_KEYVALID) ? 1 : 0, RGB(p->keyRed, p->keyGreen, p->keyBlue), p->delay,
                        (p->flags & RAS_KOMA_USERINPUT) ? 1 : 0,
                        (int)((p->flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT), p->comment, 0, 0, 0)) {
            // The added frame is taken to be the document's last one; its place in the list is
            // only applied by ApplyOrder.
            m->entries[i].frame = DocGet(m->doc)->frameCount - 1;
            RasFree(p->image);
            RasFree(p->alpha);
            // The record stays attached to the entry until FreeList; cleared pointers prevent a
            // second free of the buffers.
            p->image = nullptr;
            p->alpha = nullptr;
        }
    }
    /* an entry whose frame did not reach the document has nothing to place: it goes, so
       that the order below names every document frame exactly once */
    int j = 0;
    for (int i = 0; i < m->count; i++) {
        if (m->entries[i].frame < 0) {
            KomaListFreePending(i);
            continue;
        }
        // Closes the gaps in place. j never passes i, so no entry is overwritten before it has
        // been looked at. Slots from j on still hold old copies, including pending pointers, and
        // are put out of reach by the new count.
        m->entries[j++] = m->entries[i];
    }
    m->count = j;
}

static void ApplyDeletedFlags(void)
{
    KomaMgr *m = &g_mgr;
    DocRecord *d = DocGet(m->doc);
    if (m->count < 1)
        return;
    // In the sorted list a deleted first entry means that all are deleted; the first is made live
    // so that the document keeps a live frame.
    if (m->entries[0].flags & KOMA_ENTRY_DELETED)
        m->entries[0].flags &= ~KOMA_ENTRY_DELETED;
    for (int i = 0; i < m->count; i++) {
        KomaRecord *k = DocGetFrame(m->doc, m->entries[i].frame);
        if (!k)
            continue;
        uint32_t want = (m->entries[i].flags & KOMA_ENTRY_DELETED) ? KOMA_DELETED : 0;
        // Written only on a difference, so that an untouched list does not mark the document
        // modified.
        if ((k->flags & KOMA_DELETED) != want) {
            k->flags = (k->flags & ~KOMA_DELETED) | want;
            d->flags |= DOC_MODIFIED;
        }
    }
}

static void ApplyOrder(void)
{
    KomaMgr *m = &g_mgr;
    DocRecord *d = DocGet(m->doc);
    // The order is applied only when list and document have the same number of frames; otherwise
    // copying the array back could lose or repeat a frame.
    if (!d || m->count != d->frameCount || m->count < 1)
        return;
    KomaRecord *copy = (KomaRecord *)RasMalloc((size_t)m->count * sizeof *copy);
    if (!copy)
        return;
    for (int j = 0; j < m->count; j++) {
        int f = m->entries[j].frame;
        if (f < 0 || f >= d->frameCount) { /* never: every entry names a frame */
            RasFree(copy);
            return;
        }
        // Whole records are gathered in list order into a second array, since writing straight
        // into d->frames would overwrite records still to be read. Entries naming 2, 0, 1 put old
        // frame 2 first.
        copy[j] = d->frames[f];
    }
    int edit = -1;
    for (int j = 0; j < m->count; j++) {
        if (m->entries[j].frame != j)
            d->flags |= DOC_MODIFIED;
        // Translates the frame to edit to its new position: with entries 2, 0, 1, old frame 0
        // becomes 1. The old number must be compared before the entry is renumbered below; -1
        // remains when the frame is gone.
        if (m->entries[j].frame == m->frameToEdit && edit < 0)
            edit = j;
        m->entries[j].frame = j;
    }
    memcpy(d->frames, copy, (size_t)m->count * sizeof *copy);
    RasFree(copy);
    m->frameToEdit = edit;
}

static void ApplyList(HWND w)
{
    KomaMgr *m = &g_mgr;
    // Only mode 0 turns the selection into the frame to edit; in the other modes it served the
    // mode's own work and is dropped.
    if (m->mode != 0) {
        m->first = m->last = -1;
        for (int i = 0; i < m->count; i++)
            m->entries[i].flags &= ~KOMA_ENTRY_SELECTED;
    }
    UiPumpMessages();
    BusySet(w, 1);
    // The sequence is fixed: removals renumber the surviving frames, then new frames are added
    // behind them, which gives every remaining entry a frame number. The deleted marks need that
    // number, and ApplyOrder comes last because it needs list and document to match one to one.
    ApplyRemovals();
    ApplyNewFrames();
    ApplyDeletedFlags();
    ApplyOrder();
    DocRecord *d = DocGet(m->doc);
    int result = m->frameToEdit < 0 ? 0 : m->frameToEdit;
    if (m->mode == 0) {
        // After ApplyOrder entry j names frame j, so the index of the selected entry serves
        // directly as the frame number.
        int sel = KomaListFirstWith(m->entries, m->count, KOMA_ENTRY_SELECTED);
        if (sel < m->count)
            result = sel;
    }
    if (!d || result >= d->frameCount)
        result = 0;
    g_dlg.resultFrame = result;
    BusySet(w, 0);
    DocFitCanvas(m->doc);
    /* the loop */
    if (d && RasIsLibraryRoop(m->saveType)) {
        // The scroll bar holds the value that counts; typing in the edit is carried over to it by
        // the EN_CHANGE branch of MgrProc.
        int count = GetScrollPos(GetDlgItem(w, 1047), SB_CTL);
        // Limited in the same way as the bar, so that a stored count of 100000, shown as 65535, is
        // not taken for a change and overwritten.
        int docCount = d->loopCount > 65535 ? 65535 : d->loopCount;
        int docUse = (d->flags & DOC_LOOP) ? 1 : 0;
        if (m->loopUse != docUse || count != docCount) {
            if (m->loopUse)
                d->flags |= DOC_LOOP;
            else
                d->flags &= ~DOC_LOOP;
            // With looping switched off the stored count stays as it was and is there again when
            // looping is switched back on.
            if (m->loopUse)
                d->loopCount = count;
            d->flags |= DOC_MODIFIED;
            CmdSetChecked(KOMA_CMD_ROOP, m->loopUse);
        }
    }
}

/* ---- modes ---- */

static const char *ModeTitle(int mode)
{
    switch (mode) {
    case 1: return Tx("Order of arrangement / Delete", "コマの順番変更／削除");
    case 2: return Tx("Change attributes", "コマの属性変更");
    case 3: return Tx("Collective converted frames", "コマの一括変換");
    default: return Tx("Switch of Editing frame/Add/Make frames Automatically", "編集コマの切り換え/追加/自動作成");
    }
}

static const char *ModePrompt(int mode)
{
    switch (mode) {
    case 1: return Tx("Choose frames which you want to sort.", "順番変更したいコマ（複数可）を選択してください。");
    case 2:
        return Tx("Choose frames that you want to change the attribute.", "属性変更したいコマ（複数可）を選択してください。");
    case 3:
        return Tx("Choose frames that you want to collectively convert.", "一括変換したいコマ（複数可）を選択してください。");
    default: return Tx("Choose one frame which you want to edit", "編集したいコマをひとつ選択してください。");
    }
}

void KomaMgrSetPrompt(int mode)
{
    if (g_mgr.dialog)
        SetDlgItemTextA(g_mgr.dialog, 1035, ModePrompt(mode));
}

// The index is the mode number; ShowMode and the WM_COMMAND loop both depend on this order.
static const int kModeIds[4] = {1076, 40101, 40102, 40103};

static void ShowMode(HWND w)
{
    KomaMgr *m = &g_mgr;
    const char *spec = RasFileExtType(m->saveType);
    // Drops the "*." of the type's pattern for the title: "*.ani" gives "ani", followed directly
    // by the mode title. A missing pattern gives an empty prefix.
    const char *code = spec && spec[0] == '*' && spec[1] == '.' ? spec + 2 : (spec ? spec : "");
    char title[256];
    snprintf(title, sizeof title, "%s%s", code, ModeTitle(m->mode));
    SetWindowTextA(w, title);
    KomaMgrSetPrompt(m->mode);
    for (int i = 0; i < 4; i++)
        SendDlgItemMessageA(w, kModeIds[i], BM_SETCHECK, i == m->mode ? BST_CHECKED : BST_UNCHECKED, 0);
    // Without full all four mode buttons are disabled. Modes 2 and 3 also need a file type that
    // has frame attributes or supports conversion.
    EnableWindow(GetDlgItem(w, 40102), m->full && DocTypeHasFrameAttrs(m->saveType));
    EnableWindow(GetDlgItem(w, 40103), m->full && RasIsLibraryUseConv(m->saveType));
    EnableWindow(GetDlgItem(w, 1076), m->full);
    EnableWindow(GetDlgItem(w, 40101), m->full);
}

static void SwitchMode(HWND w, int mode)
{
    KomaMgr *m = &g_mgr;
    if (mode == m->mode || !m->full)
        return;
    KomaGridResetDrag();
    m->mode = mode;
    // Selection and target marks belong to the mode that set them and must not leak into the next
    // one.
    for (int i = 0; i < m->count; i++)
        m->entries[i].flags &= ~(KOMA_ENTRY_SELECTED | KOMA_ENTRY_TARGET);
    m->first = m->last = -1;
    if (mode == 0 && m->count > 0) {
        int sel = 0;
        // The list may have been rearranged since it was built, so the frame to edit is looked up
        // by number instead of used as an index. If it is not found or has been removed, entry 0
        // is selected.
        for (int i = 0; i < m->count; i++)
            if (m->entries[i].frame == m->frameToEdit && !m->entries[i].pending) {
                sel = i;
                break;
            }
        if (m->entries[sel].flags & KOMA_ENTRY_REMOVED)
            sel = 0;
        m->first = m->last = sel;
        m->entries[sel].flags |= KOMA_ENTRY_SELECTED;
    }
    ShowMode(w);
    KomaCmdPadSetButtons();
    if (m->pad)
        InvalidateRect(m->pad, nullptr, TRUE);
    KomaGridRepaint();
}

/* ---- layout ---- */

static void RecordRightControls(HWND w)
{
    // Must run while the placeholder 1022 still exists, since its rectangle decides which controls
    // count as right-hand ones.
    RECT cr, pr;
    GetClientRect(w, &cr);
    HWND place = GetDlgItem(w, 1022);
    GetWindowRect(place, &pr);
    MapWindowPoints(nullptr, w, (POINT *)&pr, 2);
    g_dlg.paneTop = pr.top;
    g_dlg.rightCount = 0;
    for (HWND c = GetWindow(w, GW_CHILD); c && g_dlg.rightCount < 32; c = GetWindow(c, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(c);
        if (id == 1119 || c == place)
            continue;
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, w, (POINT *)&r, 2);
        // A control that starts left of the pane's right edge keeps its place when the dialog is
        // resized.
        if (r.left < pr.right)
            continue;
        g_dlg.rightWnd[g_dlg.rightCount] = c;
        g_dlg.rightGap[g_dlg.rightCount] = cr.right - r.left;
        g_dlg.rightTop[g_dlg.rightCount] = r.top;
        g_dlg.rightCount++;
    }
}

/* The pane rectangle for the client size; moves the right-hand controls. */
static void LayoutDialog(HWND w)
{
    KomaMgr *m = &g_mgr;
    RECT cr;
    GetClientRect(w, &cr);
    int leftmost = cr.right;
    for (int i = 0; i < g_dlg.rightCount; i++) {
        HWND c = g_dlg.rightWnd[i];
        if (!IsWindow(c))
            continue;
        // Example: a control at 500 in a client 600 wide has gap 100, and at a width of 800 it
        // moves to 700.
        int x = cr.right - g_dlg.rightGap[i];
        SetWindowPos(c, nullptr, x, g_dlg.rightTop[i], 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (x < leftmost)
            leftmost = x;
    }
    // The pane reaches to 8 pixels before the leftmost control just moved, or before the client's
    // right edge when there is none.
    int left = 8, top = g_dlg.paneTop, right = leftmost - 8, bottom = cr.bottom - 7;
    int height = bottom - top;
    // The command pad gets the height by pointer and can change it; the pane is sized with what
    // comes back.
    if (m->full)
        KomaCmdPadPlace(w, left, top, right - left, &height);
    if (height < 20)
        height = 20;
    if (m->pane)
        MoveWindow(m->pane, left, top, right - left > 20 ? right - left : 20, height, TRUE);
}

static void StorePlacement(HWND w)
{
    RECT r;
    GetWindowRect(w, &r);
    AppIni.komaOpenX = (int16_t)r.left;
    AppIni.komaOpenY = (int16_t)r.top;
    AppIni.komaOpenWidth = (int16_t)(r.right - r.left);
    AppIni.komaOpenHeight = (int16_t)(r.bottom - r.top);
}

/* ---- the dialog ---- */

static void SetLoopControls(HWND w)
{
    KomaMgr *m = &g_mgr;
    // The count's bar and edit need both a type that can loop and the check box; the box itself is
    // not touched here.
    int has = RasIsLibraryRoop(m->saveType);
    EnableWindow(GetDlgItem(w, 1047), has && m->loopUse);
    EnableWindow(GetDlgItem(w, 1048), has && m->loopUse);
}

static void InitDialog(HWND w)
{
    KomaMgr *m = &g_mgr;
    // Replaces the marker value set by KomaOpenDlg with the real window before ShowMode sets texts
    // through it.
    m->dialog = w;
    UiSetAppIcon(w);
    // Without a list the dialog stays bare: the pane is not created, and the ready tests in
    // MgrProc keep layout and OK from working on missing entries.
    if (!m->ready)
        return;
    DocRecord *d = DocGet(m->doc);
    if (m->mode == 0 || m->mode == 2) {
        int f = m->frameToEdit >= 0 && m->frameToEdit < m->count ? m->frameToEdit : 0;
        m->first = m->last = f;
        m->entries[f].flags |= KOMA_ENTRY_SELECTED;
    }
    ShowMode(w);
    static const char *en[4] = {"Big Size", "Standard", "Small Size", "Details"};
    static const char *ja[4] = {"大きく表示", "標準表示", "小さく表示", "詳細表示"};
    for (int i = 0; i < 4; i++)
        SendDlgItemMessageA(w, 1119, CB_ADDSTRING, 0, (LPARAM)(AppIsJapanese() ? ja[i] : en[i]));
    int view = (int)((AppIni.flags & INIF_KomaViewSizeMask) >> INIF_KomaViewSizeShift);
    // Mode 2 starts in the details view without changing the stored view size.
    if (m->mode == 2)
        view = 3;
    SendDlgItemMessageA(w, 1119, CB_SETCURSEL, view, 0);
    /* the loop */
    int count = 0;
    if (RasIsLibraryRoop(m->saveType)) {
        m->loopUse = (d->flags & DOC_LOOP) ? 1 : 0;
        count = d->loopCount > 65535 ? 65535 : (d->loopCount < 0 ? 0 : d->loopCount);
    } else {
        // For a type that cannot loop the box only shows that type's default; ApplyList leaves the
        // document's loop alone.
        m->loopUse = RasIsLibraryRoopDefault(m->saveType) ? 1 : 0;
        EnableWindow(GetDlgItem(w, 1036), FALSE);
    }
    CheckDlgButton(w, 1036, m->loopUse ? BST_CHECKED : BST_UNCHECKED);
    // The range goes before the position, because a scroll bar limits its position to the range.
    SetScrollRange(GetDlgItem(w, 1047), SB_CTL, 0, 65535, FALSE);
    SetScrollPos(GetDlgItem(w, 1047), SB_CTL, count, TRUE);
    SetDlgItemInt(w, 1048, count, FALSE);
    SetLoopControls(w);
    /* the label font */
    LOGFONTA lf;
    UiMakeLogFont(&lf, 6, 12, 400, 0, 0, AppIsJapanese() ? "ＭＳ ゴシック" : "MS Sans Serif");
    m->labelFont = CreateFontIndirectA(&lf);
    /* the pane, the grid and the selection box in place of the placeholders */
    KomaGridRegister();
    KomaCmdPadRegister();
    // Called before the placeholders are destroyed below, as it measures them and records their
    // handles.
    RecordRightControls(w);
    RECT pr, sr;
    HWND place = GetDlgItem(w, 1022);
    GetWindowRect(place, &pr);
    MapWindowPoints(nullptr, w, (POINT *)&pr, 2);
    DestroyWindow(place);
    m->pane = CreateWindowExA(0, "KomaViewPanClass", "", WS_CHILD | WS_VISIBLE, pr.left, pr.top, pr.right - pr.left,
                              pr.bottom - pr.top, w, nullptr, AppModule(), nullptr);
    HWND sel = GetDlgItem(w, 1023);
    GetWindowRect(sel, &sr);
    MapWindowPoints(nullptr, w, (POINT *)&sr, 2);
    DestroyWindow(sel);
    m->selectBox = CreateWindowExA(0, "KomaSelectClass", "", WS_CHILD | WS_VISIBLE, sr.left, sr.top,
                                   sr.right - sr.left, sr.bottom - sr.top, w, (HMENU)(INT_PTR)1023, AppModule(),
                                   nullptr);
    for (int i = 0; i < g_dlg.rightCount; i++) /* the box keeps the placeholder's distance */
        if (g_dlg.rightWnd[i] == sel)
            g_dlg.rightWnd[i] = m->selectBox;
    LayoutDialog(w);
    /* the first visible row: the frame to edit's */
    KomaGridGeom *g = (KomaGridGeom *)KomaGridGetGeom();
    // Comes before the division below, which needs the columns and row height of the chosen view.
    // With 4 columns and rows of 116, frame 9 is in row 2 and top becomes 232.
    KomaGridSetViewSize(view);
    if (m->frameToEdit >= 0)
        g->top = (m->frameToEdit / g->columns) * g->rowH;
    KomaGridLayout();
    /* placement */
    int ax, ay, aw, ah;
    AppGetWorkArea(&ax, &ay, &aw, &ah);
    int x = AppIni.komaOpenX, y = AppIni.komaOpenY, ww = AppIni.komaOpenWidth, hh = AppIni.komaOpenHeight;
    KomaOpenClampPlacement(&x, &y, &ww, &hh, ax, ay, aw, ah);
    SetWindowPos(w, nullptr, x, y, ww, hh, SWP_NOZORDER);
}

// Shared by OK and Cancel, so the dialog's own return value tells nothing. After Cancel
// resultFrame is still the frame passed to KomaOpenDlg.
static void CloseDialog(HWND w)
{
    KomaMgr *m = &g_mgr;
    KomaGridResetDrag();
    KomaCmdPadReset(1);
    g_dlg.resultMode = m->mode;
    EndDialog(w, IDOK);
}

static INT_PTR CALLBACK MgrProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    KomaMgr *m = &g_mgr;
    switch (msg) {
    case WM_INITDIALOG:
        InitDialog(w);
        return TRUE;
    case WM_WINDOWPOSCHANGING: {
        WINDOWPOS *p = (WINDOWPOS *)lp;
        if (!m->ready)
            break;
        int ax, ay, aw, ah;
        AppGetWorkArea(&ax, &ay, &aw, &ah);
        if (!(p->flags & SWP_NOSIZE) || !(p->flags & SWP_NOMOVE)) {
            RECT r;
            GetWindowRect(w, &r);
            // A pure move carries no valid size and a pure resize no valid position; the missing
            // half comes from the current window, since the limits need all four values.
            int x = (p->flags & SWP_NOMOVE) ? r.left : p->x, y = (p->flags & SWP_NOMOVE) ? r.top : p->y;
            int ww = (p->flags & SWP_NOSIZE) ? r.right - r.left : p->cx;
            int hh = (p->flags & SWP_NOSIZE) ? r.bottom - r.top : p->cy;
            KomaOpenClampPlacement(&x, &y, &ww, &hh, ax, ay, aw, ah);
            p->x = x, p->y = y, p->cx = ww, p->cy = hh;
        }
        return 0;
    }
    case WM_MOVE:
        if (m->ready)
            StorePlacement(w);
        return 0;
    case WM_SIZE:
        // Size messages can arrive before InitDialog has created the pane; there is nothing to lay
        // out then.
        if (m->ready && m->pane) {
            StorePlacement(w);
            LayoutDialog(w);
            KomaGridLayout();
            InvalidateRect(w, nullptr, TRUE);
        }
        return 0;
    case WM_HSCROLL:
        if ((HWND)lp == GetDlgItem(w, 1047)) {
            SCROLLINFO si = {sizeof si, SIF_ALL};
            GetScrollInfo((HWND)lp, SB_CTL, &si);
            int pos = si.nPos;
            switch (LOWORD(wp)) {
            case SB_LINELEFT: pos--; break;
            case SB_LINERIGHT: pos++; break;
            case SB_PAGELEFT: pos -= 10; break;
            case SB_PAGERIGHT: pos += 10; break;
            case SB_THUMBTRACK:
            // While the thumb is dragged nPos still has the old value, so the tracking position is
            // used.
            case SB_THUMBPOSITION: pos = si.nTrackPos; break;
            case SB_LEFT: pos = 0; break;
            case SB_RIGHT: pos = 65535; break;
            }
            if (pos < 0)
                pos = 0;
            if (pos > 65535)
                pos = 65535;
            SetScrollPos((HWND)lp, SB_CTL, pos, TRUE);
            BOOL ok = FALSE;
            // Writing the edit raises EN_CHANGE, which finds the bar already at this value and
            // stops there. Skipping equal values also spares the text and caret.
            if ((int)GetDlgItemInt(w, 1048, &ok, FALSE) != pos || !ok)
                SetDlgItemInt(w, 1048, pos, FALSE);
            return TRUE;
        }
        break;
    case WM_COMMAND: {
        int id = LOWORD(wp), code = HIWORD(wp);
        for (int i = 0; i < 4; i++)
            if (id == kModeIds[i] && code == BN_CLICKED) {
                SwitchMode(w, i);
                return TRUE;
            }
        switch (id) {
        case 1119:
            if (code == CBN_CLOSEUP || code == CBN_SELCHANGE) {
                int v = (int)SendDlgItemMessageA(w, 1119, CB_GETCURSEL, 0, 0);
                // One choice can send both notifications; the second finds the view already set
                // and does nothing.
                if (v >= 0 && v < 4 && v != KomaGridViewSize()) {
                    AppIni.flags = (AppIni.flags & ~INIF_KomaViewSizeMask) | ((DWORD)v << INIF_KomaViewSizeShift);
                    KomaGridSetViewSize(v);
                }
            }
            return TRUE;
        case 1036:
            m->loopUse = IsDlgButtonChecked(w, 1036) == BST_CHECKED ? 1 : 0;
            SetLoopControls(w);
            return TRUE;
        case 1048:
            if (code == EN_CHANGE && m->ready) {
                // Read within 0..65535, so the bar, and through it ApplyList, gets a value in
                // range whatever was typed.
                int v = DlgReadIntItem(w, 1048, 0, 65535);
                HWND bar = GetDlgItem(w, 1047);
                if (GetScrollPos(bar, SB_CTL) != v)
                    SetScrollPos(bar, SB_CTL, v, TRUE);
            }
            return TRUE;
        case IDOK:
            if (m->ready)
                ApplyList(w);
            CloseDialog(w);
            return TRUE;
        case IDCANCEL:
            CloseDialog(w);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

// Returns 0 only when the dialog is already open; 1 covers OK as well as Cancel. The outcome is
// read with KomaOpenGetFrame and KomaOpenGetMode.
int KomaOpenDlg(HWND owner, int mode, int frame, OPENFILENAMEA *dialog, int saveType, int full)
{
    KomaMgr *m = &g_mgr;
    if (m->dialog)
        return 0; /* open already */
    static char savedName[512], savedFolder[512];
    if (dialog) {
        // The file dialog's name and folder are kept over the session and put back at the end, so
        // that files opened from within the manager do not change them for the caller. Both
        // buffers are copied as full 512-byte blocks.
        memcpy(savedName, OptFileDlgName(), sizeof savedName);
        memcpy(savedFolder, OptFileDlgFolder(), sizeof savedFolder);
    }
    memset(m, 0, sizeof *m);
    m->mode = mode >= 0 && mode < 4 ? mode : 0;
    m->first = m->last = -1;
    m->frameToEdit = frame;
    m->saveType = saveType;
    m->full = full ? 1 : 0;
    m->doc = DocCurrent();
    m->thumbs = ImgListOpen("KomaViewClass", 96, 96);
    m->buttons = ImgListOpen("KomaCmdClass", 100, 50);
    m->ready = BuildList(m->doc);
    // Preset so that a Cancel reports the frame the caller came with.
    g_dlg.resultFrame = frame;
    g_dlg.resultMode = m->mode;
    m->dialog = (HWND)1; /* refuses a second call while the dialog starts */
    DialogBoxParamA(AppModule(), DlgMakeName("KOMAOPENDLG"), owner, MgrProc, 0);
    KomaCmdPadReset(1);
    // Frees the pending records: after Cancel the frames never taken over, after OK what is left
    // of those that were.
    FreeList();
    if (m->thumbs)
        ImgListDestroy(m->thumbs);
    if (m->buttons)
        ImgListDestroy(m->buttons);
    if (m->labelFont)
        DeleteObject(m->labelFont);
    // Also sets dialog back to null, which allows the next call.
    memset(m, 0, sizeof *m);
    m->first = m->last = -1;
    if (dialog) {
        memcpy(OptFileDlgName(), savedName, sizeof savedName);
        memcpy(OptFileDlgFolder(), savedFolder, sizeof savedFolder);
    }
    return 1;
}
