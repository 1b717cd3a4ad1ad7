/*
 * Frame commands: stepping a view from frame to frame, opening views on other frames, the
 * Move drag tool, adding, importing and making frames, the loop and palette flags, the
 * delay and disposal buttons and the frame dialogs these commands open.
 */
#include <stdio.h>
#include <string.h>
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../shell/newpic.h"
#include "../views/views.h"
#include "../views/view_internal.h"
#include "viewpick.h"
#include "hist.h"
#include "koma.h"
#include "koma_automake.h"
#include "koma_mgr.h"
#include "koma_info.h"
#include "koma_pos.h"

/* ---- pure helpers ---- */

int KomaMoveAxis(int startOffset, int startCanvasMouse, int frameMouse, int currentOffset)
{
    // Works in canvas coordinates, so the result holds still while the frame moves under the
    // mouse. Pressed at 5 in a frame at offset 10, startCanvasMouse is 15. With the mouse at 12
    // the result is 10 + (12 + 10 - 15) = 17. Once the frame is at 17 the same mouse place reads
    // 5, and 10 + (5 + 17 - 15) is 17 again. Offsets stop at 0.
    int v = startOffset + (frameMouse + currentOffset - startCanvasMouse);
    return v < 0 ? 0 : v;
}

int KomaDelayToUnits(int delay6000, int unitsPerSecond)
{
    if (unitsPerSecond < 1)
        unitsPerSecond = 1;
    // The delay counts 1/6000 seconds: 600 at 100 units a second gives 10. The product is formed
    // in 64 bits so that long delays do not overflow, and the quotient is cut, not rounded, so a
    // delay shorter than one unit becomes 0.
    return (int)((int64_t)delay6000 * unitsPerSecond / 6000);
}

int KomaUnitsToDelay(int units, int unitsPerSecond)
{
    if (unitsPerSecond < 1)
        unitsPerSecond = 1;
    // The reverse: 3 units at 100 a second give 180. Going there and back is exact when
    // unitsPerSecond divides 6000; otherwise both cuts can lose a unit. Results too large for an
    // int are held at its maximum.
    int64_t d = (int64_t)units * 6000 / unitsPerSecond;
    return d > 0x7FFFFFFF ? 0x7FFFFFFF : (int)d;
}

static const char *Text(const char *english, const char *japanese) { return AppIsJapanese() ? japanese : english; }

static void Message(const char *en, const char *ja, const char *titleEn, const char *titleJa)
{
    ZlvMsgBox(AppMainWindow(), Text(en, ja), Text(titleEn, titleJa), MB_OK, AppIsJapanese());
}

/* ---- views and frames ---- */

static int FrameShownByOther(int doc, int frame, const ViewRecord *except)
{
    // With `except` null every view of the document counts, which answers whether the frame is
    // shown at all. An unknown document gives 0.
    DocRecord *d = DocGet(doc);
    for (int i = 0; d && i < d->viewCount; i++)
        if (d->views[i] != except && d->views[i]->frame == frame)
            return 1;
    return 0;
}

// Returns 0 with nothing changed for an unknown window or a frame outside the document. StepFrame
// relies on this to notice the ends, and KomaRefreshViews to find views whose frame is gone.
int KomaSetViewFrame(HWND window, int frame, int reset)
{
    ViewRecord *v = ViewFromWindow(window);
    DocRecord *d = v ? DocGet(v->document) : nullptr;
    if (!d || frame < 0 || frame >= d->frameCount)
        return 0;
    int old = v->frame;
    v->frame = frame;
    ViewDropCache(v);
    // The caches of the frame being left are shared by the document's views, so they go only when
    // no other view still shows it.
    if (old != frame && !FrameShownByOther(v->document, old, v))
        ViewReleaseFrameCaches(v->document, old);
    // Noted before the retitle and refresh, so that a mark set by them can be taken off again
    // while a mark that was there already survives.
    uint32_t modified = d->flags & DOC_MODIFIED;
    if (reset) {
        v->scrollX = v->scrollY = 0;
        v->paintedScrollX = v->paintedScrollY = -1;
    }
    DocRetitle(v->document);
    ViewRefresh(v, reset);
    if (!modified)
        d->flags &= ~DOC_MODIFIED; /* switching frames never marks the document */
    if (v == ViewCurrent())
        ViewActivateRecord(v);
    return 1;
}

void KomaRefreshViews(int doc)
{
    DocRecord *d = DocGet(doc);
    if (!d)
        return;
    // Setting a view to the frame it already has drops its cache and redraws it. A number past the
    // end is refused, and the view falls back to frame 0: frame 4 in a document now holding 3
    // frames goes to 0.
    for (int i = 0; i < d->viewCount; i++) {
        ViewRecord *v = d->views[i];
        if (!KomaSetViewFrame(v->window, v->frame, 0))
            KomaSetViewFrame(v->window, 0, 0);
    }
    ViewDropDocCaches(doc);
    // Needed besides the loop above, which releases no frame caches for a view whose number did
    // not change. After an insertion or a move the same number can mean another frame.
    for (int f = 0; f < d->frameCount; f++)
        ViewReleaseFrameCaches(doc, f);
    DocRetitle(doc);
}

/* Moves frame `from` of the document to place `to`, the frames between shifting by one. */
static void MoveFrame(DocRecord *d, int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= d->frameCount || to >= d->frameCount)
        return;
    // The record is moved whole, so the pointers in it change place without anything being copied
    // or freed. In A B C D E, moving 4 to 1 gives A E B C D, and 1 to 4 gives A C D E B. Frame
    // numbers held by views are not adjusted.
    KomaRecord k = d->frames[from];
    if (from < to)
        memmove(&d->frames[from], &d->frames[from + 1], (to - from) * sizeof k);
    else
        memmove(&d->frames[to + 1], &d->frames[to], (from - to) * sizeof k);
    d->frames[to] = k;
}

// DocAddFrame puts the new frame last, and MoveFrame then brings it to just behind the current
// one. The current frame's number stays the same, so several calls in a row each insert at the
// same place, and callers with a run of frames must insert it from last to first.
int KomaInsertFrame(const BMIF *image, const BYTE *alpha, int x, int y, int disposal, int delay, int interlace,
                    int transparent, COLORREF key, const char *comment)
{
    int doc = DocCurrent();
    DocRecord *d = DocGet(doc);
    if (!d || !image)
        return 0;
    if (!DocAddFrame(doc, image, alpha, x, y, interlace, transparent, key, delay, 0, disposal, comment, 0, 0, 0))
        return 0;
    // With 5 frames and frame 1 current, the new frame arrives at 5 and moves to 2, while the old
    // frames 2 to 4 become 3 to 5.
    int place = ViewCurrentFrame() + 1;
    if (place > d->frameCount - 1)
        place = d->frameCount - 1;
    MoveFrame(d, d->frameCount - 1, place);
    d->flags |= DOC_MODIFIED;
    return 1;
}

/* ---- button states ---- */

int KomaHasPrev(HWND window)
{
    ViewRecord *v = ViewFromWindow(window);
    return v && DocGet(v->document) && v->frame > 0;
}

int KomaHasNext(HWND window)
{
    ViewRecord *v = ViewFromWindow(window);
    DocRecord *d = v ? DocGet(v->document) : nullptr;
    return d && v->frame < d->frameCount - 1;
}

int KomaHasUnviewed(HWND window)
{
    ViewRecord *v = ViewFromWindow(window);
    DocRecord *d = v ? DocGet(v->document) : nullptr;
    for (int f = 0; d && f < d->frameCount; f++)
        if (!FrameShownByOther(v->document, f, nullptr))
            return 1;
    return 0;
}

/* ---- navigation ---- */

static void Boundary(int previous)
{
    if (previous)
        Message("No more previous frames.", "これ以上、前のコマはありません。", "Previous frame Error",
                "前のコマエラー");
    else
        Message("No more existing frames.", "これ以上、後のコマはありません。", "Forward frame Error",
                "後のコマエラー");
}

static void StepFrame(int delta)
{
    ViewRecord *v = ViewCurrent();
    if (!v)
        return;
    // There is no range test here: with a current view, a refusal means that the step would leave
    // the document.
    if (!KomaSetViewFrame(v->window, v->frame + delta, 0))
        Boundary(delta < 0);
}

void KomaCmdFowkoma(void) { StepFrame(-1); }
void KomaCmdBackkoma(void) { StepFrame(1); }

static void Restore(ViewRecord *v)
{
    if (v->windowState == 1)
        ShowWindow(v->window, SW_RESTORE);
}

/* The document's views in activation order, least recently activated first. */
static void SortByActivation(DocRecord *d)
{
    // An insertion sort on ViewIndexOf, done in place: indices into d->views taken before the call
    // no longer name the same views.
    for (int i = 1; i < d->viewCount; i++) {
        ViewRecord *v = d->views[i];
        int j = i;
        while (j > 0 && ViewIndexOf(d->views[j - 1]) > ViewIndexOf(v)) {
            d->views[j] = d->views[j - 1];
            j--;
        }
        d->views[j] = v;
    }
}

static void ShowNeighbour(int delta)
{
    ViewRecord *v = ViewCurrent();
    DocRecord *d = v ? DocGet(v->document) : nullptr;
    if (!d)
        return;
    // Kept in locals because activating or creating a view below can change which view is current.
    int doc = v->document, target = v->frame + delta;
    if (target < 0 || target >= d->frameCount) {
        Boundary(delta < 0);
        return;
    }
    // A view that already shows the target is preferred to a new one. Failing that, a view is
    // created while the document has room, and at KOMA_MAX_VIEWS an existing one is switched over.
    for (int i = 0; i < d->viewCount; i++)
        if (d->views[i]->frame == target) {
            ViewActivateRecord(d->views[i]);
            Restore(d->views[i]);
            return;
        }
    if (d->viewCount < KOMA_MAX_VIEWS) {
        ViewCreate(AppViewArea(), doc, target);
        return;
    }
    SortByActivation(d);
    // The sort put the least recently activated view first, so the one given up is the one left
    // alone longest.
    ViewRecord *reuse = d->views[0];
    ViewActivateRecord(reuse);
    Restore(reuse);
    KomaSetViewFrame(reuse->window, target, 0);
    // The reused view has just been activated, so it goes to the end to keep the list in
    // activation order.
    memmove(&d->views[0], &d->views[1], (d->viewCount - 1) * sizeof d->views[0]);
    d->views[d->viewCount - 1] = reuse;
}

void KomaCmdFowkomaA(void) { ShowNeighbour(-1); }
void KomaCmdBackkomaA(void) { ShowNeighbour(1); }

void KomaCmdAllkoma(void)
{
    ViewRecord *cur = ViewCurrent();
    DocRecord *d = cur ? DocGet(cur->document) : nullptr;
    if (!d)
        return;
    int doc = cur->document;
    int unviewed = 0, first = 0, last = d->frameCount - 1, done = 0;
    for (int f = 0; f < d->frameCount; f++)
        unviewed += !FrameShownByOther(doc, f, nullptr);
    // Asks for a range only when opening everything would pass the limit: 3 views and 8 unshown
    // frames make 11, which is too many for a limit of 10. Below the limit the first loop over
    // views is skipped and the last loop opens every unshown frame.
    if (unviewed > 0 && d->viewCount + unviewed > AppIni.maxAllKomaOpen) {
        int start, end;
        if (!GetKomaNumDlg(AppMainWindow(), cur->frame, 0, d->frameCount - 1, KOMA_MAX_VIEWS,
                           AppIni.maxAllKomaOpen, &start, &end))
            return;
        first = start, last = end;
        d = DocGet(doc);
        /* free views: those not kept as the latest view of a frame in the range */
        SortByActivation(d);
        // Views from `keep` on are reserved and those before it may be reused. Take views showing
        // frames 0, 2, 0, 5, oldest first, and the range 0 to 2. The later view of 0 and the view
        // of 2 move to the end, and keep falls from 4 to 2. The older view of 0 and the view of 5
        // are free.
        int keep = d->viewCount;
        // The search runs backwards so that, of several views on one frame, the most recently
        // activated is kept.
        for (int f = first; f <= last; f++)
            for (int i = keep - 1; i >= 0; i--)
                if (d->views[i]->frame == f) {
                    ViewRecord *k = d->views[i];
                    memmove(&d->views[i], &d->views[i + 1], (d->viewCount - 1 - i) * sizeof k);
                    d->views[d->viewCount - 1] = k;
                    keep--;
                    break;
                }
        int next = 0;
        // Free views are used up oldest first. Switching one cannot uncover a frame of the range,
        // since a frame that was shown has its own reserved view. In the example above, the older
        // view of 0 takes frame 1.
        for (int f = first; f <= last && next < keep; f++) {
            if (FrameShownByOther(doc, f, nullptr))
                continue;
            ViewRecord *v = d->views[next++];
            ViewActivateRecord(v);
            Restore(v);
            KomaSetViewFrame(v->window, f, 0);
            done++;
        }
    }
    // Frames still unshown once the free views are used up get new windows, stopping at the first
    // that cannot be created.
    for (int f = first; f <= last; f++) {
        if (FrameShownByOther(doc, f, nullptr))
            continue;
        if (!ViewCreate(AppViewArea(), doc, f))
            break;
        done++;
    }
    if (!done)
        Message("All frames have been opened already.", "すでに、すべてのコマを開いています。",
                "Open All Frames Error", "すべてのコマを開く エラー");
}

/* ---- the Move tool ---- */

static struct {
    int dragging;       /* 1 between press and release */
    int startX, startY; /* the frame's offset at the press */
    int mouseX, mouseY; /* the mouse at the press, canvas coordinates */
    int doc, frame;     /* the frame being moved */
} g_move;

// The common gate of the Move handlers: null unless the file type shows earlier frames behind the
// current one and the user has that display switched on. *view is set even when null is returned,
// and it may itself be null.
static KomaRecord *MovableFrame(ViewRecord **view)
{
    ViewRecord *v = ViewCurrent();
    DocRecord *d = v ? DocGet(v->document) : nullptr;
    if (view)
        *view = v;
    if (!d || d->frameCount < 1 || !DocTypeShowsBefore(CmdGetFileType()) || !(AppIni.flags & INIF_viewWithBefore))
        return nullptr;
    return DocGetFrame(v->document, v->frame);
}

/* Moves the frame to x, y and redraws what the move changed. */
static void MoveTo(ViewRecord *v, KomaRecord *k, int x, int y)
{
    // Adds no history entry. It runs for each step of a drag, and KomaMoveUp records the whole
    // drag as one.
    int doc = v->document;
    DocRecord *d = DocGet(doc);
    int oldX = k->x, oldY = k->y;
    if (x != oldX || y != oldY) {
        // The canvas size is taken on both sides of the refit, and the difference decides how much
        // is redrawn: all of it after growth, a scroll update and repaint after shrinking,
        // otherwise just the area the frame left and entered.
        int w0 = d->canvasWidth, h0 = d->canvasHeight;
        k->x = x, k->y = y;
        DocFitCanvas(doc);
        int w1 = d->canvasWidth, h1 = d->canvasHeight;
        if (k->flags & KOMA_DELETED) { /* the refit leaves it out: count its own extent */
            // A frame 50 wide moved from 80 to 100 on a canvas 120 wide gives 130 before and 150
            // after, so the move counts as growth although the refit saw none.
            if (oldX + k->width > w0) w0 = oldX + k->width;
            if (oldY + k->height > h0) h0 = oldY + k->height;
            if (x + k->width > w1) w1 = x + k->width;
            if (y + k->height > h1) h1 = y + k->height;
        }
        if (w1 > w0 || h1 > h0) {
            ViewRefreshFrom(doc, 0, 0);
        } else if (w1 < w0 || h1 < h0) {
            ViewUpdateScroll(v, 0);
            ViewInvalidateFrom(doc, 0);
        } else {
            // A margin of three view pixels in image pixels, raised to 1 when a large zoom makes
            // it 0.
            int grow = ViewToImage(v, 3);
            if (grow < 1)
                grow = 1;
            // The rectangle is relative to the frame's new offset, hence the - x and - y. For a
            // frame 20 wide going from 10 to 14 with a margin of 1, l is 10 - 14 - 1 = -5 and r is
            // 14 + 20 - 14 + 1 = 21, which covers both places.
            int l = (oldX < x ? oldX : x) - x - grow, t = (oldY < y ? oldY : y) - y - grow;
            int r = (oldX > x ? oldX : x) + k->width - x + grow, b = (oldY > y ? oldY : y) + k->height - y + grow;
            ViewInvalidateChangedRect(doc, v->frame, v->frame, l, t, r, b);
        }
    }
    ViewDropDocCaches(doc);
}

int KomaMoveDown(HWND window, int x, int y, int button)
{
    ViewRecord *v;
    KomaRecord *k = MovableFrame(&v);
    if (!k)
        return 0;
    if (!button) { /* the other button cancels a running drag */
        // The frame is put back only if it is still the current one. Clearing the drag then keeps
        // the later release from adding history.
        if (g_move.dragging && g_move.doc == v->document && g_move.frame == v->frame)
            MoveTo(v, k, g_move.startX, g_move.startY);
        g_move.dragging = 0;
        return 0;
    }
    g_move.startX = k->x, g_move.startY = k->y;
    // x and y count from the frame's own corner. Adding its offset gives canvas coordinates, which
    // do not shift when the frame moves.
    g_move.mouseX = x + k->x, g_move.mouseY = y + k->y;
    g_move.doc = v->document, g_move.frame = v->frame;
    g_move.dragging = 1;
    AttrShowPosSize(k->x, k->y, k->width, k->height);
    return 1;
}

int KomaMoveDrag(HWND window, int x, int y, int inside)
{
    ViewRecord *v;
    KomaRecord *k = MovableFrame(&v);
    if (!k || !g_move.dragging)
        return 0;
    int nx = KomaMoveAxis(g_move.startX, g_move.mouseX, x, k->x);
    int ny = KomaMoveAxis(g_move.startY, g_move.mouseY, y, k->y);
    // Must come before MoveTo: x and y were measured from the offset the frame still has here.
    AttrShowPosSize(x + k->x, y + k->y, 0, 0);
    MoveTo(v, k, nx, ny);
    return 1;
}

int KomaMoveUp(HWND window, int x, int y, int flag)
{
    ViewRecord *v;
    KomaRecord *k = MovableFrame(&v);
    if (!k)
        return 0;
    // Compared with the offset at the press, so a plain click, or a drag that ends where it began,
    // leaves no history entry.
    if (g_move.dragging && (k->x != g_move.startX || k->y != g_move.startY)) {
        HistAddOffset(v->document, v->frame, g_move.startX, g_move.startY, k->x, k->y);
        DocRetitle(v->document);
    }
    g_move.dragging = 0;
    return 1;
}

int KomaMoveCursor(int x, int y)
{
    ViewRecord *v;
    KomaRecord *k = MovableFrame(&v);
    if (!k)
        return 0;
    /* x, y: view pixels from where the picture starts; the frame as shown starts at its
       offset less the scroll */
    int l = ViewFromImage(v, k->x - v->scrollX) - 2, t = ViewFromImage(v, k->y - v->scrollY) - 2;
    // The frame's edges are widened by 2 view pixels, and the test below leaves out the bounds
    // themselves: a frame drawn from 10 to 30 answers for 9 to 31.
    int r = ViewFromImage(v, k->x + k->width - v->scrollX) + 2;
    int b = ViewFromImage(v, k->y + k->height - v->scrollY) + 2;
    if (x <= l || y <= t || x >= r || y >= b)
        return 0;
    return CurGet(1, (const char *)IDC_SIZEALL);
}

/* ---- adding, importing and making frames ---- */

static int TypeIs(int type, const char *spec)
{
    const char *s = RasFileExtType(type);
    return s && lstrcmpiA(s, spec) == 0;
}

/* Opens a view on frame f of the document unless one of its views shows it already. */
static void OpenViewOn(int doc, int f)
{
    if (!FrameShownByOther(doc, f, nullptr))
        ViewCreate(AppViewArea(), doc, f);
}

void KomaCmdAdd(void)
{
    int doc = DocCurrent();
    DocRecord *d = DocGet(doc);
    KomaRecord *active = DocGetFrame(doc, ViewCurrentFrame());
    if (!d || !active)
        return;
    int type = CmdGetFileType();
    // The new frame covers the canvas by default; for *.ani it takes the active frame's size
    // instead.
    int w = d->canvasWidth, h = d->canvasHeight, delay = 0, interlace = 0;
    if (TypeIs(type, "*.gif")) {
        delay = AppIni.delayTime;
        interlace = (AppIni.flags & INIF_InterlaceUsually) ? 1 : 0;
    } else if (TypeIs(type, "*.ani")) {
        w = active->width, h = active->height;
        delay = AppIni.delayAniTime;
    }
    if (w < 1 || h < 1)
        return;
    BYTE *alpha = nullptr;
    COLORREF colour = AppIni.Transparent;
    int transparent = 1;
    // Two ways to make the frame empty: filled with the key colour and marked transparent, or, for
    // types with alpha, white under an all-zero alpha plane. If the plane cannot be allocated, the
    // key colour is used after all.
    if (RasIsLibraryUseAlphaData(type)) {
        alpha = (BYTE *)RasMalloc(w * h);
        if (alpha) {
            memset(alpha, 0, (size_t)w * h);
            colour = 0xFFFFFF;
            transparent = 0;
        }
    }
    BMIF *picture = RasCreateClearBMIFStruct(1, 24, w, h);
    int inserted = 0;
    if (picture) {
        BYTE *bits = RasBmifBits(picture);
        int stride = RasStride(w, 24);
        for (int yy = 0; yy < h; yy++)
            for (int xx = 0; xx < w; xx++) {
                // Rows are stride bytes apart because DIB rows are padded to four bytes, and a
                // 24-bit pixel is stored blue, green, red.
                BYTE *p = bits + (size_t)yy * stride + 3 * xx;
                p[0] = GetBValue(colour), p[1] = GetGValue(colour), p[2] = GetRValue(colour);
            }
        inserted = KomaInsertFrame(picture, alpha, 0, 0, 3, delay, interlace, transparent, colour, nullptr);
    }
    // Both buffers still belong to this function after a successful insertion, so the document
    // must not hold on to these pointers.
    RasFree(picture);
    RasFree(alpha);
    if (!inserted)
        return;
    int next = ViewCurrentFrame() + 1;
    DocRetitle(doc);
    KomaRefreshViews(doc);
    OpenViewOn(doc, next);
}

void KomaCmdImp(void)
{
    int doc = DocCurrent();
    if (!DocHasFrames(doc))
        return;
    OPENFILENAMEA *dialog = OptFileDlgRecord();
    static char savedName[512], savedFolder[512];
    // The picker works on the name and folder that the other file commands use too. They are put
    // back at the end, whether or not anything was chosen, so an import leaves them as they were.
    // The full 512 bytes are copied each way, so both buffers must be at least that long.
    memcpy(savedName, OptFileDlgName(), sizeof savedName);
    memcpy(savedFolder, OptFileDlgFolder(), sizeof savedFolder);
    int inserted = 0;
    if (DocPickerOpen(Text("Import from files", "ファイルからの取り込み"), dialog, 1)) {
        int count = 0;
        char **names = DocPickerGetFiles(&count);
        // Files, and the frames within each, are taken from last to first because KomaInsertFrame
        // always inserts right behind the active frame. For files holding 1, 2 and 3 the
        // insertions are 3, 2, 1, and the document reads 1, 2, 3.
        for (int f = count - 1; names && f >= 0; f--) {
            RasFileData data;
            memset(&data, 0, sizeof data);
            if (!names[f] || !RasFileLoadData(names[f], nullptr, 0, &data)) {
                // A load that failed may have filled part of the record. Zeroing it beforehand
                // lets this call also run when there was no name and nothing was loaded.
                RasFileFreeData(&data);
                continue;
            }
            for (int i = data.komaCount - 1; i >= 0; i--) {
                RasFileKoma *e = &data.koma[i];
                if (!e->image)
                    continue;
                COLORREF key = RGB(e->keyRed, e->keyGreen, e->keyBlue);
                if (KomaInsertFrame(e->image, e->alpha, e->x, e->y,
                                    (int)((e->flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT), e->delay,
                                    (e->flags & RAS_KOMA_INTERLACE) ? 1 : 0, (e->flags & RAS_KOMA_KEYVALID) ? 1 : 0,
                                    key, e->comment))
                    inserted++;
            }
            RasFileFreeData(&data);
        }
    }
    memcpy(OptFileDlgName(), savedName, sizeof savedName);
    memcpy(OptFileDlgFolder(), savedFolder, sizeof savedFolder);
    // The canvas, title and views are brought up to date once for the whole batch, not for each
    // frame.
    if (inserted) {
        DocFitCanvas(doc);
        DocRetitle(doc);
        KomaRefreshViews(doc);
    }
    OpPicFileEpilogue();
}

/* Inserts a generated run after the active frame (see KomaCmdMake); returns the count. */
static int InsertMade(RasFileData *made, int firstLast)
{
    int doc = DocCurrent();
    DocRecord *d = DocGet(doc);
    int active = ViewCurrentFrame();
    int firstToInsert = firstLast == -1 ? 1 : 0; /* -1: the first equals the active frame */
    // When the first generated frame equals the active one, the active frame stays and plays its
    // part. In the other cases, 0 and 1 alike, it is put aside as deleted and the whole run is
    // inserted.
    if (firstLast != -1)
        d->frames[active].flags |= KOMA_DELETED;
    int inserted = 0;
    // Backwards, as each frame lands right behind the active one. With frame 2 active and a run of
    // 5 whose first is left out, entries 4, 3, 2, 1 go in and end up in order at places 3 to 6.
    for (int i = made->komaCount - 1; i >= firstToInsert; i--) {
        RasFileKoma *e = &made->koma[i];
        if (!KomaInsertFrame(e->image, e->alpha, e->x, e->y,
                             (int)((e->flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT), e->delay,
                             (e->flags & RAS_KOMA_INTERLACE) ? 1 : 0, (e->flags & RAS_KOMA_KEYVALID) ? 1 : 0,
                             RGB(e->keyRed, e->keyGreen, e->keyBlue), e->comment))
            break;
        d = DocGet(doc);
        inserted++;
    }
    // For frame 2 of 6 and a run of 5, the run sits at 3 to 7. Moving frame 2 to the last place,
    // 10, shifts the run down to 2 to 6.
    if (firstLast != -1) /* the generated frames take the place of the put-aside one */
        MoveFrame(d, active, d->frameCount - 1);
    return inserted;
}

void KomaCmdMake(void)
{
    static int started;
    static KomaAutoMakeSettings settings;
    int doc = DocCurrent();
    KomaRecord *k = DocGetFrame(doc, ViewCurrentFrame());
    if (!k)
        return;
    // The settings are static, so later runs open with the last accepted values. Zeroing makes
    // plain copies without a fade the first choice, and centre 4 is the middle of the grid.
    if (!started) {
        memset(&settings, 0, sizeof settings);
        settings.count = 5;
        settings.centre = 4;
        settings.background = AppIni.Transparent;
        started = 1;
    }
    if (!AutoMakeDlg(AppMainWindow(), &settings))
        return;
    RasFileKoma src;
    memset(&src, 0, sizeof src);
    src.x = k->x, src.y = k->y;
    src.image = TileImageToDib(k->image);
    src.alpha = k->alpha ? PlaneToBytes(k->alpha) : nullptr;
    src.flags = k->flags & 0x3F;
    src.keyRed = GetRValue(k->keyColor), src.keyGreen = GetGValue(k->keyColor), src.keyBlue = GetBValue(k->keyColor);
    src.delay = k->delay;
    RasFileData made;
    memset(&made, 0, sizeof made);
    int firstLast = 0, ok = 0;
    // If the frame has alpha but it could not be converted, nothing is generated, so the run
    // cannot silently lose it.
    if (src.image && (!k->alpha || src.alpha)) {
        // Borrowed from the document's frame, unlike the image and alpha, which are made for this
        // call. That is why src is released field by field below and its comment is left out.
        if (k->comment && k->comment[0]) /* the generator copies it into every frame */
            src.comment = k->comment;
        UiPumpMessages();
        BusySet(AppMainWindow(), 1);
        ok = KomaAutoMake(&src, &settings, &made, &firstLast);
        BusySet(AppMainWindow(), 0);
    }
    RasFree(src.image);
    RasFree(src.alpha);
    if (ok)
        InsertMade(&made, firstLast);
    RasFileFreeData(&made);
    if (!ok)
        return;
    DocFitCanvas(doc);
    DocRetitle(doc);
    KomaRefreshViews(doc);
}

/* ---- loop and palette flags ---- */

static void SetDocFlag(uint32_t bit, int id)
{
    DocRecord *d = DocGet(DocCurrent());
    if (!d || !DocHasFrames(DocCurrent()))
        return;
    // The command's check mark is the source and the document flag follows it, so the mark must
    // already have its new state when this runs.
    if (CmdIsChecked(id))
        d->flags |= bit;
    else
        d->flags &= ~bit;
}

void KomaCmdRoop(void) { SetDocFlag(DOC_LOOP, KOMA_CMD_ROOP); }
void KomaCmdLocalPal(void) { SetDocFlag(DOC_LOCALPALETTE, KOMA_CMD_LOCALPAL); }

void KomaCmdRoopCnt(void)
{
    DocRecord *d = DocGet(DocCurrent());
    if (!d || !DocHasFrames(DocCurrent()))
        return;
    int v = GetIntDlg(AppMainWindow(), Text("Loop Count", "繰り返し回数"), Text("0 : infinity time", "0 は、無限回"),
                      0, 0, 65535, d->loopCount);
    // A negative result means no answer and must be told apart from 0, a real choice that stands
    // for endless looping.
    if (v >= 0)
        d->loopCount = v;
}

/* ---- delay and disposal buttons ---- */

void KomaSetDisposalButton(int method)
{
    char name[16];
    if (method < 0 || method > 3)
        method = 0;
    // The bitmap resources are named by method, KomaDMD0 to KomaDMD3, so the range check above
    // also keeps the name to one that is expected.
    snprintf(name, sizeof name, "KomaDMD%d", method);
    CmdSetButtonBitmap(KOMA_CMD_DMD0, DlgMakeName(name));
}

void KomaSetDelayButton(int type, int delay)
{
    char text[16];
    snprintf(text, sizeof text, "%5d", KomaDelayToUnits(delay, RasGetLibraryDelayOneSec(type)));
    CmdSetButtonText(KOMA_CMD_DELAY2, "KomaDelay2", 50, 6, text);
}

static void DelayDialog(int doc, KomaRecord *k)
{
    DocRecord *d = DocGet(doc);
    int type = d->saveType;
    int u = RasGetLibraryDelayOneSec(type);
    if (u < 1) /* a type without a delay unit: nothing to ask, nothing stored */
        return;
    const char *spec = RasFileExtType(type);
    char title[160], label[64];
    // The leading "*." of the type's pattern is cut off, so "*.gif" puts "gif" in front of the
    // title; a missing pattern adds nothing.
    snprintf(title, sizeof title, "%s%s", spec && spec[0] == '*' && spec[1] == '.' ? spec + 2 : (spec ? spec : ""),
             Text("Change Delay-time of frame", "コマのディレイ時間変更"));
    snprintf(label, sizeof label, Text("(1/%dSec)", "(1/%d秒)"), u);
    // The dialog speaks the file type's own unit while the frame keeps 1/6000 seconds. At 100
    // units a second a stored 300 is shown as 5, and 5 is stored as 300.
    int start = KomaDelayToUnits(k->delay, u);
    int v = GetIntDlg(AppMainWindow(), title, label, start, 0, 65535, start);
    if (v < 0)
        return;
    k->delay = KomaUnitsToDelay(v, u);
    d->flags |= DOC_MODIFIED;
    KomaSetDelayButton(type, k->delay);
}

void KomaCmdDispatch(void)
{
    int doc = DocCurrent();
    KomaRecord *k = DocGetFrame(doc, ViewCurrentFrame());
    if (!k)
        return;
    switch (CmdGetCurrent()) {
    case KOMA_CMD_NUM:
    case KOMA_CMD_ORDER:
    case KOMA_CMD_ATTR:
    case KOMA_CMD_CONV: {
        int id = CmdGetCurrent();
        int mode = id == KOMA_CMD_NUM ? 0 : id == KOMA_CMD_ORDER ? 1 : id == KOMA_CMD_ATTR ? 2 : 3;
        // The window handle is kept, not the view record, because the dialog can change the views.
        // KomaSetViewFrame looks the handle up again and refuses one that no longer has a view.
        HWND view = ViewCurrent() ? ViewCurrent()->window : nullptr;
        KomaOpenDlg(AppMainWindow(), mode, ViewCurrentFrame(), OptFileDlgRecord(), CmdGetFileType(), 1);
        // Comes before the switch below, so that the views fit the document's present frames
        // first. Only mode 0 goes on to a chosen frame.
        KomaRefreshViews(doc);
        if (KomaOpenGetMode() == 0 && view)
            KomaSetViewFrame(view, KomaOpenGetFrame(), 0);
        break;
    }
    case KOMA_CMD_DELAY2:
        DelayDialog(doc, k);
        break;
    case KOMA_CMD_DMD0: {
        int old = (int)((k->flags & KOMA_DISPOSE_MASK) >> KOMA_DISPOSE_SHIFT);
        int method = KomaDisposalDlg(AppMainWindow(), old);
        // Cancel and an unchanged choice both stop here, so neither adds history nor marks the
        // document.
        if (method < 0 || method == old)
            break;
        HistAddDisposal(doc, ViewCurrentFrame(), method, old);
        k->flags = (k->flags & ~KOMA_DISPOSE_MASK) | ((uint32_t)method << KOMA_DISPOSE_SHIFT);
        DocGet(doc)->flags |= DOC_MODIFIED;
        KomaSetDisposalButton(method);
        // A frame's disposal decides what later frames are drawn over, so the cached pictures of
        // the whole document go, not just this frame's.
        ViewDropDocCaches(doc);
        ViewRefreshFrom(doc, 0, 0);
        break;
    }
    case KOMA_CMD_CMT:
        CommentDlg(AppMainWindow(), CmdGetFileType());
        break;
    case KOMA_CMD_CMT2:
        if (KomaCommentDlg(AppMainWindow(), &k->comment)) {
            DocRetitle(doc);
            MenuRefresh();
        }
        break;
    case KOMA_CMD_OFF:
        KomaPositionDlg(AppMainWindow(), ViewCurrentFrame(), OptFileDlgRecord(), CmdGetFileType());
        break;
    default:
        /* the frame manager is opened by its own code */
        break;
    }
}
