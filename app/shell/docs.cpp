/*
 * The document store: the process-wide table of open documents (DocRecord) with their
 * frames (KomaRecord), the operations that add and remove documents and frames, the
 * canvas fit, the view titles and the queued frame images of effect previews.
 */
#include "shell.h"
#include "services.h"
#include "print.h"
#include "../history/hist.h"
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

// Keeps the open documents in one growable array and addresses them, like the frames inside each,
// by index. Documents start as empty slots, gain frames and views, and on destruction the later
// ones move down one index, so an index or record pointer held across a destroy may mean another
// document. Growing either array also moves its records. Effect previews queue a packed picture on
// a frame, which is then converted to tiles and replaces the frame's image. View titles are built
// from the same table and are redone when names or numbering change.
static DocRecord *g_docs;  // RasMalloc array of g_docCap records
static int g_docCount, g_docCap;

int DocCount(void) { return g_docCount; }

// The pointer is into the table itself: DocAddSlot may move the table and DocDestroy shifts it, so
// fetch it again after either. An index out of range gives null, which the other functions here
// use as their argument check.
DocRecord *DocGet(int doc) { return doc >= 0 && doc < g_docCount ? &g_docs[doc] : nullptr; }

KomaRecord *DocGetFrame(int doc, int frame)
{
    DocRecord *d = DocGet(doc);
    return d && frame >= 0 && frame < d->frameCount ? &d->frames[frame] : nullptr;
}

// With no view open the answer is 0, which need not be an existing document; DocGet(0) is null
// while the table is empty.
int DocCurrent(void) { return ViewCount() > 0 ? ViewCurrentDoc() : 0; }

int DocHasFrames(int doc)
{
    DocRecord *d = DocGet(doc);
    return d && d->frameCount > 0;
}

// Starting and emptying are the same operation: the statics begin as zero, so a first call finds
// nothing to free, and a later call discards every document.
void DocTableInit(void)
{
    DocTableFree();
}

// Frees everything the record owns and leaves it zeroed, so a second call does nothing. Queued
// pictures are not freed here: DocTableFree frees them just before, and DocDestroy drops them all
// earlier on.
static void FreeDocContents(DocRecord *d)
{
    for (int f = d->frameCount - 1; f >= 0; f--) {
        // History gets the frame record itself and must come before the frame's contents are freed
        // and cleared.
        HistFreeFrameRecords(&d->frames[f]);
        DocFreeFrameContents(&d->frames[f]);
    }
    if (d->frames)
        RasFree(d->frames);
    for (int i = 0; i < d->pageCount; i++)
        TileImageFree(d->pages ? d->pages[i] : nullptr);
    if (d->pages)
        RasFree(d->pages);
    char **texts[5] = {&d->author, &d->title, &d->copyright, &d->software, &d->description};
    for (int i = 0; i < 5; i++)
        if (*texts[i])
            RasFree(*texts[i]);
    if (d->info)
        RasFree(d->info);
    // Only the pointer array belongs to the document; the view records it points to are left
    // alone.
    if (d->views)
        RasFree(d->views);
    memset(d, 0, sizeof *d);
}

void DocTableFree(void)
{
    for (int i = 0; i < g_docCount; i++) {
        for (int f = 0; f < g_docs[i].frameCount; f++) {
            KomaRecord *k = &g_docs[i].frames[f];
            if (k->queuedImage)
                RasFree(k->queuedImage);
            k->queuedImage = nullptr;
            k->queuedFlags = 0;
        }
        FreeDocContents(&g_docs[i]);
    }
    if (g_docs)
        RasFree(g_docs);
    g_docs = nullptr;
    g_docCount = g_docCap = 0;
}

// Appends one zeroed document and gives 1; its index is then DocCount() - 1. When memory fails it
// gives 0 and the old table is still whole.
int DocAddSlot(void)
{
    if (g_docCount < 0)
        g_docCount = 0;
    if (g_docCount >= g_docCap) {
        // Capacity runs 2, 4, 8 and so on, so adding documents one at a time seldom copies the
        // table.
        int cap = g_docCap > 0 ? g_docCap * 2 : 2;
        DocRecord *n = (DocRecord *)RasMalloc(cap * (int)sizeof(DocRecord));
        if (!n)
            return 0;
        if (g_docs) {
            // A byte copy hands the frames, texts and view arrays over to the new records, which
            // is why only the old array is freed and not its contents.
            memcpy(n, g_docs, sizeof(DocRecord) * g_docCount);
            RasFree(g_docs);
        }
        memset(n + g_docCount, 0, sizeof(DocRecord) * (cap - g_docCount));
        g_docs = n;
        g_docCap = cap;
    }
    memset(&g_docs[g_docCount], 0, sizeof(DocRecord));
    g_docCount++;
    return 1;
}

/* ---------------------------------------------------------------------------
 * Frames
 * ------------------------------------------------------------------------- */

// A 24-bit tiled copy of a packed picture; with a callback, it is asked after each tile
// and a 0 answer frees what was made and gives null (a frame never gets undefined pixels).
static TileImage *DibToTiles(const BMIF *dib, TileProgressProc progress, int total, int base)
{
    return progress ? TileImageFromDibProgress(dib, progress, total, base) : TileImageFromDib(dib);
}

// The converters a frame's pixels go through (tests put failing ones in their place).
static Plane *(*g_planeFromBytes)(int, int, const BYTE *) = PlaneFromBytes;
// Null means the normal conversion through DibToTiles. PictureToTiles consults this pointer; the
// progress path of DocAddFrame does not.
static TileImage *(*g_tilesFromDib)(const BMIF *) = nullptr;

// Passing null for either converter restores the normal one.
void DocSetConvertersForTest(TileImage *(*tiles)(const BMIF *), Plane *(*plane)(int, int, const BYTE *))
{
    g_tilesFromDib = tiles;
    g_planeFromBytes = plane ? plane : PlaneFromBytes;
}

static TileImage *PictureToTiles(const BMIF *dib)
{
    return g_tilesFromDib ? g_tilesFromDib(dib) : DibToTiles(dib, nullptr, 0, 0);
}

// The tile callback: a 0 answer, given once the progress display is no longer active, stops the
// conversion. The position runs to 1000 over all pictures, with base the number already finished
// and tilesDone counted from 0. For total 4, base 1, 10 tiles and tilesDone 4 it is (4 + 10 + 1) *
// 1000 / 40 = 375. The products are 64-bit so that large tile counts do not overflow.
int DocAddFrameProgress(int total, int base, int tileCount, int tilesDone)
{
    if (!ProgIsActive())
        return 0;
    if (total > 0 && tileCount > 0)
        ProgSetPos((int32_t)(((int64_t)tilesDone + (int64_t)base * tileCount + 1) * 1000 /
                             ((int64_t)total * tileCount)));
    return 1;
}

// Makes room for one more frame without changing frameCount. It may move the frame array, so a
// KomaRecord pointer taken before the call must not be used after it.
static int GrowFrames(DocRecord *d)
{
    if (d->frameCount < d->frameCap)
        return 1;
    if (d->frameCap < 1)
        d->frameCap = 0;
    int cap = d->frameCap ? d->frameCap * 2 : 2;
    KomaRecord *n = (KomaRecord *)RasMalloc(cap * (int)sizeof(KomaRecord));
    if (!n)
        return 0;
    if (d->frames) {
        memcpy(n, d->frames, sizeof(KomaRecord) * d->frameCount);
        RasFree(d->frames);
    }
    memset(n + d->frameCount, 0, sizeof(KomaRecord) * (cap - d->frameCount));
    d->frames = n;
    d->frameCap = cap;
    return 1;
}

// Appends a frame made from copies of the caller's picture, alpha bytes and comment; the caller
// keeps its own buffers. Gives 0 on a missing document or picture, on lack of memory or on a
// stopped conversion, and the document then has the same frames as before.
int DocAddFrame(int doc, const BMIF *image, const BYTE *alpha, int x, int y, int interlace,
                int transparent, COLORREF keyColor, int delay, int userInput, int disposal,
                const char *comment, int withProgress, int progressTotal, int progressBase)
{
    DocRecord *d = DocGet(doc);
    if (!d || !image || !GrowFrames(d))
        return 0;
    // The slot lies just past the counted frames, so nothing sees it until frameCount is raised at
    // the very end.
    KomaRecord *k = &d->frames[d->frameCount];
    memset(k, 0, sizeof *k);
    TileImage *tiles = withProgress && ProgIsActive()
                           ? DibToTiles(image, DocAddFrameProgress, progressTotal, progressBase)
                           : PictureToTiles(image);
    if (!tiles)
        return 0;
    Plane *plane = nullptr;
    char *text = nullptr;
    if (alpha) {
        // The alpha bytes carry no size of their own: they are read with the picture's width and
        // height and must match them.
        plane = g_planeFromBytes(tiles->width, tiles->height, alpha);
        if (!plane) {
            TileImageFree(tiles);  // nothing of a frame that could not be made stays behind
            return 0;
        }
    }
    if (comment && comment[0]) {
        text = (char *)RasMalloc(lstrlenA(comment) + 1);
        if (!text) {
            PlaneFree(plane);
            TileImageFree(tiles);
            return 0;
        }
        lstrcpyA(text, comment);
    }
    k->image = tiles;
    k->alpha = plane;
    k->x = x;
    k->y = y;
    k->width = tiles->width;
    k->height = tiles->height;
    // Bit 0 is transparency, bit 1 user input, bit 2 interlace, and the three disposal bits start
    // at KOMA_DISPOSE_SHIFT. Interlace 1, transparent 1, user input 0 and disposal 0 give 4 | 1 =
    // 5. The masks keep a larger argument from spilling into neighbouring bits.
    k->flags = (uint32_t)((interlace & 1) << 2 | (transparent & 1) | (userInput & 1) << 1 |
                          (disposal & 7) << KOMA_DISPOSE_SHIFT);
    k->keyColor = keyColor;
    k->delay = delay;
    k->comment = text;
    k->sourceBits = image->biBitCount;
    d->frameCount++;
    return 1;
}

// Frees the pictures, alpha and comment but not the record, whose position, size and flags remain.
// The pointers are cleared so that a repeated call frees nothing twice.
void DocFreeFrameContents(KomaRecord *k)
{
    if (!k)
        return;
    TileImageFree(k->image);
    PlaneFree(k->alpha);
    TileImageFree(k->keyMask);
    TileImageFree(k->compShown);
    TileImageFree(k->compBefore);
    TileImageFree(k->compDisposed);
    TileImageFree(k->playPatch);
    if (k->comment)
        RasFree(k->comment);
    k->image = k->keyMask = k->compShown = k->compBefore = k->compDisposed = k->playPatch = nullptr;
    k->alpha = nullptr;
    k->comment = nullptr;
}

// Removes the frame for good, unlike KOMA_DELETED, which only marks it. Later frames move down one
// index, so a loop that deletes several should run from the last to the first.
int DocDeleteFrame(int doc, int frame)
{
    DocRecord *d = DocGet(doc);
    if (!d || frame < 0 || frame >= d->frameCount)
        return 0;
    KomaRecord *k = &d->frames[frame];
    // History finds the frame by its index, so this has to happen before the move gives that index
    // to the next frame.
    HistFreeFrame(doc, frame);
    DocFreeFrameContents(k);
    memmove(k, k + 1, sizeof(KomaRecord) * (d->frameCount - frame - 1));
    d->frameCount--;
    memset(&d->frames[d->frameCount], 0, sizeof(KomaRecord));
    return 1;
}

// Shifts the live frames so that none has a negative offset, then sizes the canvas to their far
// edges. Frames at x -10 (width 100) and x 20 (width 50) move to 0 and 30, and the width becomes
// max(100, 80) = 100. Frames marked deleted are neither counted nor moved; with no live frame the
// canvas is 0 by 0.
void DocFitCanvas(int doc)
{
    DocRecord *d = DocGet(doc);
    if (!d)
        return;
    // Starting from 0 means that only negative offsets cause a shift: a picture whose frames all
    // begin at x 20 keeps that margin.
    int minX = 0, minY = 0;
    for (int i = 0; i < d->frameCount; i++) {
        KomaRecord *k = &d->frames[i];
        if (k->flags & KOMA_DELETED)
            continue;
        if (k->x < minX)
            minX = k->x;
        if (k->y < minY)
            minY = k->y;
    }
    int w = 0, h = 0;
    for (int i = 0; i < d->frameCount; i++) {
        KomaRecord *k = &d->frames[i];
        if (k->flags & KOMA_DELETED)
            continue;
        k->x -= minX;
        k->y -= minY;
        if (k->x + k->width > w)
            w = k->x + k->width;
        if (k->y + k->height > h)
            h = k->y + k->height;
    }
    d->canvasWidth = w;
    d->canvasHeight = h;
}

/* ---------------------------------------------------------------------------
 * Views of a document
 * ------------------------------------------------------------------------- */

int DocAddView(int doc, ViewRecord *view)
{
    // The document borrows the view: it stores the pointer and does not free the record. The order
    // of the array matters, since a view's place in it gives the ":1", ":2" of its title.
    DocRecord *d = DocGet(doc);
    if (!d || !view)
        return 0;
    if (d->viewCount >= d->viewCap) {
        int cap = d->viewCap > 0 ? d->viewCap * 2 : 2;
        ViewRecord **n = (ViewRecord **)RasMalloc(cap * (int)sizeof(ViewRecord *));
        if (!n)
            return 0;
        if (d->views) {
            memcpy(n, d->views, sizeof(ViewRecord *) * d->viewCount);
            RasFree(d->views);
        }
        d->views = n;
        d->viewCap = cap;
    }
    d->views[d->viewCount++] = view;
    return 1;
}

void DocRemoveView(int doc, ViewRecord *view)
{
    DocRecord *d = DocGet(doc);
    if (!d)
        return;
    for (int i = 0; i < d->viewCount; i++)
        if (d->views[i] == view) {
            // Closing the gap keeps the other views in order, though those behind it get a title
            // number one lower.
            memmove(d->views + i, d->views + i + 1, sizeof(ViewRecord *) * (d->viewCount - i - 1));
            d->viewCount--;
            return;
        }
}

// The order of the steps matters: windows go while their document still exists, frames go while
// the index is still valid for history, and only then is the table closed up. After the return,
// doc names the following document, if there was one.
void DocDestroy(int doc, OPENFILENAMEA *dialog)
{
    DocRecord *d = DocGet(doc);
    if (!d)
        return;
    // 1. the views, last to first (a view that goes takes itself out of the lists)
    while (d->viewCount > 0) {
        int before = d->viewCount;
        ViewRecordHead *v = (ViewRecordHead *)d->views[before - 1];
        HWND w = v ? v->window : nullptr;
        if (w && IsWindow(w))
            DestroyWindow(w);
        // Destroying a window runs other code, which may change the view list or the table, so the
        // record is looked up again. The count check that follows makes each round shorten the
        // list, so the loop ends.
        d = DocGet(doc);
        if (d->viewCount == before)
            d->viewCount--;  // a view that did not remove itself
    }
    // 2. the current tool lets go of what it holds of the document
    CmdCallDeselect();
    CmdCallSelect();
    // 3. no queued picture may outlive a renumbering
    DocDropQueuedImages();
    // 4.
    if (dialog && dialog->lpstrFile)
        dialog->lpstrFile[0] = 0;
    // 5.
    for (int f = d->frameCount - 1; f >= 0; f--)
        DocDeleteFrame(doc, f);
    FreeDocContents(d);
    // 6. later documents move down; their views follow
    memmove(g_docs + doc, g_docs + doc + 1, sizeof(DocRecord) * (g_docCount - doc - 1));
    // The vacated last slot is zeroed because its bytes were copied down one place: the same
    // pointers would otherwise be held by two records.
    g_docCount--;
    memset(&g_docs[g_docCount], 0, sizeof(DocRecord));
    for (int i = doc; i < g_docCount; i++)
        for (int v = 0; v < g_docs[i].viewCount; v++)
            if (g_docs[i].views[v])
                ((ViewRecordHead *)g_docs[i].views[v])->document = i;
    // 8.
    if (AppMainWindow())
        SendMessageA(AppMainWindow(), WM_SIZE, SIZE_RESTORED, 0);
    // Same-name numbers may have changed: when one of two documents called a.gif goes, the other
    // drops its "(1)" or "(2)".
    for (int i = 0; i < g_docCount; i++)
        DocRetitle(i);
    MenuRefresh();
    PrtResetDialog();
}

/* ---------------------------------------------------------------------------
 * Titles
 * ------------------------------------------------------------------------- */

// n = documents of the same name, k = this one's 1-based place among them, first = the lowest
static void SameNames(int doc, int *n, int *k, int *first)
{
    *n = 0, *k = 0, *first = -1;
    // Names compare without regard to case. With a.gif, b.gif and A.GIF open, document 2 gets n =
    // 2, k = 2 and first = 0. The index is not checked here, so callers must pass a valid one.
    for (int i = 0; i < g_docCount; i++)
        if (lstrcmpiA(g_docs[i].name, g_docs[doc].name) == 0) {
            (*n)++;
            if (*first < 0)
                *first = i;
            if (i == doc)
                *k = *n;
        }
}

// Appends to a title buffer; a text that does not fit is cut (a frame comment may be long).
static void Append(char *text, int size, int *len, const char *format, ...)
{
    if (*len >= size - 1)
        return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text + *len, (size_t)(size - *len), format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, so the sum is held to the last
    // usable position. With size 10 and len 6, a text of 8 sets len to 9, and further calls add
    // nothing.
    if (n > 0)
        *len = *len + n < size - 1 ? *len + n : size - 1;
}

// The second view of a.gif, on frame 1 of 3, could read "a.gif:2 [ 320 X 200 ( 100 X 80 , 00001 /
// 3 ) ]": canvas size, then frame size, the frame index counted from 0 and the frame count. A
// negative viewPosition leaves out the view number and describes frame 0. An unknown document
// gives an empty string.
void DocMakeTitle(int doc, int viewPosition, char *out, int size)
{
    DocRecord *d = DocGet(doc);
    if (!out || size <= 0)
        return;
    out[0] = 0;
    if (!d)
        return;
    int n, k, first;
    SameNames(doc, &n, &k, &first);
    char text[1200];
    int len = 0;
    text[0] = 0;
    if (n > 1)
        Append(text, sizeof text, &len, "(%d)%s", k, d->name);
    else
        Append(text, sizeof text, &len, "%s", d->name);
    if (d->viewCount > 1 && viewPosition >= 0)
        Append(text, sizeof text, &len, ":%d", viewPosition + 1);
    if (d->frameCount > 0) {
        int frame = 0;
        if (viewPosition >= 0 && viewPosition < d->viewCount && d->views[viewPosition])
            frame = ((ViewRecordHead *)d->views[viewPosition])->frame;
        // A view may still hold an index beyond the last frame after frames were deleted; the
        // title then describes frame 0.
        if (frame < 0 || frame >= d->frameCount)
            frame = 0;
        KomaRecord *f = &d->frames[frame];
        Append(text, sizeof text, &len, " [ %d X %d ", d->canvasWidth, d->canvasHeight);
        if (d->frameCount > 1) {
            Append(text, sizeof text, &len, "( %d X %d , %05d / %d ", f->width, f->height, frame, d->frameCount);
            if (f->comment)
                Append(text, sizeof text, &len, ", %s ", f->comment);
            Append(text, sizeof text, &len, ") ");
        }
        if (f->flags & KOMA_DELETED)
            Append(text, sizeof text, &len, ", Delete ");
        Append(text, sizeof text, &len, "]");
    }
    lstrcpynA(out, text, size);
}

// Titles each view that has a window and, while views are maximized and this document is current,
// the main window too. The document must exist.
static void TitleViews(int doc)
{
    DocRecord *d = DocGet(doc);
    char title[1200];
    for (int v = 0; v < d->viewCount; v++) {
        ViewRecordHead *h = (ViewRecordHead *)d->views[v];
        if (!h || !h->window)
            continue;
        DocMakeTitle(doc, v, title, sizeof title);
        SetWindowTextA(h->window, title);
    }
    if (AppIsViewMaximized() && AppMainWindow() && ViewCount() > 0 && DocCurrent() == doc) {
        // The last entry of the view list is taken as the current window; its place among this
        // document's own views selects the title to show.
        HWND cur = ViewWindowAt(ViewCount() - 1);
        int pos = 0;
        for (int v = 0; v < d->viewCount; v++)
            if (d->views[v] && ((ViewRecordHead *)d->views[v])->window == cur)
                pos = v;
        DocMakeTitle(doc, pos, title, sizeof title);
        char main[1400];
        snprintf(main, sizeof main, "%s : %s", AppGetProduct()->displayName, title);
        SetWindowTextA(AppMainWindow(), main);
    }
}

void DocSetName(int doc, const char *name)
{
    DocRecord *d = DocGet(doc);
    if (!d)
        return;
    // The name goes through a local copy because DocRetitle passes the record's own name buffer,
    // and source and destination would otherwise be the same memory.
    char copy[512];
    lstrcpynA(copy, name ? name : "", sizeof copy);
    lstrcpynA(d->name, copy, sizeof d->name);
    int n, k, first;
    SameNames(doc, &n, &k, &first);
    if (n == 2 && first != doc)
        TitleViews(first);  // so that it is numbered 1
    TitleViews(doc);
}

// Setting the unchanged name again rebuilds the titles with the current numbering, sizes and
// frame.
void DocRetitle(int doc)
{
    DocRecord *d = DocGet(doc);
    if (d)
        DocSetName(doc, d->name);
}

/* ---------------------------------------------------------------------------
 * Queued frame images
 * ------------------------------------------------------------------------- */

int DocApplyQueuedImage(int doc, int frame)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    if (!k)
        return 1;
    // A flag without a picture, or a picture without the flag, is not applied; only the flag is
    // cleared. That counts as success, as does a missing frame, because nothing is left to
    // convert.
    if (!(k->queuedFlags & KOMA_QUEUED) || !k->queuedImage) {
        k->queuedFlags &= ~KOMA_QUEUED;
        return 1;
    }
    // a picture that cannot be converted leaves the frame as it was and stays queued
    TileImage *image = PictureToTiles(k->queuedImage);
    if (!image)
        return 0;
    TileImageFree(k->image);
    // an effect's picture keeps the frame's size and with it the frame's alpha plane
    // (dropping it lost the transparency for good: neither Cancel nor undo gave it back);
    // a picture of another size has no plane that fits
    if (image->width != k->width || image->height != k->height) {
        PlaneFree(k->alpha);
        k->alpha = nullptr;
    }
    k->image = image;
    k->width = image->width;
    k->height = image->height;
    RasFree(k->queuedImage);
    k->queuedImage = nullptr;
    k->queuedFlags &= ~KOMA_QUEUED;
    // Done only after the new picture is in the frame, so that whatever the views rebuild comes
    // from it.
    ViewDropDocCaches(doc);
    return 1;
}

// Discards queued pictures of all documents without applying them; the frames keep the images they
// have.
void DocDropQueuedImages(void)
{
    for (int d = 0; d < g_docCount; d++)
        for (int f = 0; f < g_docs[d].frameCount; f++) {
            KomaRecord *k = &g_docs[d].frames[f];
            if (k->queuedImage)
                RasFree(k->queuedImage);
            k->queuedImage = nullptr;
            k->queuedFlags &= ~KOMA_QUEUED;
        }
}

// Takes ownership of dib, which must come from RasMalloc: it is freed here when the frame does not
// exist, otherwise once applied or dropped. Earlier queued pictures are discarded first, so at
// most one waits at a time. Gives 1 only when the picture reached the frame; after a failed
// conversion it stays queued for another try.
int DocQueueFrameImage(int doc, int frame, BMIF *dib)
{
    DocDropQueuedImages();
    KomaRecord *k = DocGetFrame(doc, frame);
    if (!k) {
        if (dib)
            RasFree(dib);
        return 0;
    }
    if (!dib)
        return 0;
    k->queuedImage = dib;
    k->queuedFlags |= KOMA_QUEUED;
    ViewDropDocCaches(doc);
    return DocApplyQueuedImage(doc, frame) && !(k = DocGetFrame(doc, frame))->queuedImage;
}

// DocSave calls this before it reads the frames, so that a waiting preview is part of what is
// written. A picture that fails to convert again stays queued, and the loop goes on to the next.
void DocApplyAllQueued(void)
{
    for (int d = 0; d < g_docCount; d++)
        for (int f = 0; f < g_docs[d].frameCount; f++)
            if (g_docs[d].frames[f].queuedFlags & KOMA_QUEUED)
                DocApplyQueuedImage(d, f);
}
