/*
 * Undo history records: pushing (the redo tail dropped, the list trimmed to the undo
 * limit), groups, the brush-picture cache, the snapshots strokes and shapes take before
 * they are drawn, and the queries of the close prompt and the tool buttons.
 */
#include "../shell/shell.h"
#include "hist.h"
#include "zlvdir.h"
#include "draw_stroke.h"
#include "draw_frame.h"
#include <math.h>
#include <stddef.h>
#include <string.h>

// The undo limit is the setting undoMax (5 to 1000; 1000 keeps everything).
#ifdef INIF_useDecompactData
#define UNDO_MAX AppIni.undoMax
#else
#define UNDO_MAX AppIni.undoMax
#endif
// A stored value outside 1 to 1000 reads as 1000, which Trim takes as no limit: 0 and 1500 both
// give 1000, while 50 is returned as it is. Readers should come through here and not use UNDO_MAX
// directly, because the setter stores its argument unchecked.
int HistGetUndoMax(void)
{
    int limit = UNDO_MAX;
    return limit >= 1 && limit <= 1000 ? limit : 1000;
}

// Stores the limit without a range check, since HistGetUndoMax applies the range when it is read.
// Existing lists keep their length for now; a lowered limit takes effect on a frame when a push or
// the end of a group next runs Trim on it.
void HistSetUndoMax(int limit) { UNDO_MAX = limit; }

/* ---------------------------------------------------------------------------
 * Brush-picture cache
 * ------------------------------------------------------------------------- */
static HistBrushEntry **g_brush;  // RasMalloc array
// g_brushCount entries are in use out of g_brushCap allocated slots. The entries in use are
// contiguous from index 0, which the search and the removal both rely on.
static int g_brushCount, g_brushCap;

// Forgets the array without freeing it, so it suits start-up or an already emptied cache; called
// on a filled cache it would leak the entries.
void HistBrushCacheInit(void)
{
    g_brush = nullptr;
    g_brushCount = g_brushCap = 0;
}

// Frees the entry and the two blocks it owns. It looks at neither the reference count nor g_brush,
// so the caller must already have settled both.
static void FreeBrushEntry(HistBrushEntry *e)
{
    if (!e)
        return;
    if (e->fileName)
        RasFree(e->fileName);
    if (e->picture)
        RasFree(e->picture);
    RasFree(e);
}

// Frees the entries whatever their reference counts are. Records that hold an entry must be freed
// before this, or HistFreeRecord would later release memory that is already gone. Ending in
// HistBrushCacheInit leaves the cache empty and ready for use again.
void HistBrushCacheFree(void)
{
    for (int i = 0; i < g_brushCount; i++)
        FreeBrushEntry(g_brush[i]);
    if (g_brush)
        RasFree(g_brush);
    HistBrushCacheInit();
}

int HistBrushCacheCount(void) { return g_brushCount; }

// Returns an entry with one reference taken for the caller, found by file path, write time and
// size, or newly made with a private copy of the picture. The reference ends up in a record and is
// given back by HistFreeRecord. Null comes back for brush types other than 2 and when memory runs
// out; the makers store that null and push the record all the same.
HistBrushEntry *HistBrushCacheRef(int brushType, const BMIF *picture)
{
    if (brushType != 2)
        return nullptr;
    char path[512];
    path[0] = 0;
    IniGetBrushPicturePath(path);
    DWORD status[3] = {0, 0, 0};
    // Without a path or a readable file, time and size count as zero, so such brushes are matched
    // by path alone.
    if (!path[0] || !ZlvGetFileStatus(path, status))
        status[1] = status[2] = 0;
    for (int i = 0; i < g_brushCount; i++) {
        HistBrushEntry *e = g_brush[i];
        // Paths compare without regard to case, as Windows file names do. Time and size are part
        // of the key so that a file edited between two drawings gets a second entry, and older
        // records keep the pixels they were drawn with. On a match the picture argument is
        // ignored.
        if (lstrcmpiA(e->fileName, path) == 0 && e->writeTime == status[1] && e->size == status[2]) {
            e->refCount++;
            return e;
        }
    }
    if (g_brushCount >= g_brushCap) {
        // The capacity goes 8, 16, 32 and so on. The new array is allocated before the old one is
        // given up, so a failed allocation leaves the cache as it was.
        int cap = g_brushCap ? g_brushCap * 2 : 8;
        HistBrushEntry **n = (HistBrushEntry **)RasMalloc(cap * (int)sizeof(HistBrushEntry *));
        if (!n)
            return nullptr;
        if (g_brush) {
            memcpy(n, g_brush, sizeof(HistBrushEntry *) * g_brushCount);
            RasFree(g_brush);
        }
        g_brush = n;
        g_brushCap = cap;
    }
    HistBrushEntry *e = (HistBrushEntry *)RasMalloc(sizeof(HistBrushEntry));
    char *name = (char *)RasMalloc(lstrlenA(path) + 1);
    BMIF *copy = nullptr;
    // A negative height is accepted because it marks a top-down bitmap; only zero is refused. A
    // null picture is allowed and gives an entry without pixels.
    if (picture && picture->biWidth > 0 && picture->biHeight != 0) {
        int size = RasGetBMIFSize(picture);
        copy = size > 0 ? (BMIF *)RasMalloc(size) : nullptr;
        if (copy)
            memcpy(copy, picture, (size_t)size);
    }
    // The three blocks are allocated first and checked together, so whichever of them succeeded is
    // freed here and nothing half built reaches g_brush. A picture with a positive width that
    // produced no copy counts as a failure, unlike a null picture.
    if (!e || !name || (picture && picture->biWidth > 0 && !copy)) {
        if (e)
            RasFree(e);
        if (name)
            RasFree(name);
        if (copy)
            RasFree(copy);
        return nullptr;
    }
    lstrcpyA(name, path);
    e->fileName = name;
    e->writeTime = status[1];
    e->size = status[2];
    e->picture = copy;
    e->refCount = 1;
    g_brush[g_brushCount++] = e;
    return e;
}

// Gives back one reference. With the last one the entry leaves the array and is freed, so the
// pointer must not be used after this call. Null is accepted because HistFreeRecord passes on the
// brush of records that have none.
void HistBrushCacheRelease(HistBrushEntry *entry)
{
    if (!entry)
        return;
    if (--entry->refCount > 0)
        return;
    for (int i = 0; i < g_brushCount; i++)
        if (g_brush[i] == entry) {
            // Closes the gap and keeps the order: with 5 entries and i = 1, the 3 pointers behind
            // it move down one slot.
            memmove(g_brush + i, g_brush + i + 1, sizeof(HistBrushEntry *) * (g_brushCount - i - 1));
            g_brushCount--;
            break;
        }
    FreeBrushEntry(entry);
}

/* ---------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------- */

// What a record owns: its images, masks or planes and its brush entry.
typedef struct Owned {
    // For types with two pictures, slot 0 holds the new or after state and slot 1 the old or
    // before state. Types with a single picture use slot 0 for the old one.
    TileImage *images[2];
    Plane *planes[2];
    HistBrushEntry *brush;
} Owned;

// The one mapping from a record's type to the things it owns; both freeing and byte counting go
// through it. A new record type that holds an image, plane or brush needs a case here, or its
// memory leaks and is not counted. Types without a case, such as group marks and offsets, own
// nothing beyond the record itself.
static Owned OwnedOf(HistRecord *r)
{
    Owned o;
    // Slots a type does not fill stay null, and the code that counts or frees them depends on
    // that.
    memset(&o, 0, sizeof o);
    switch (r->type) {
    case HistReplace: {
        HistReplaceRec *p = (HistReplaceRec *)r;
        o.images[0] = p->newImage, o.images[1] = p->oldImage, o.planes[0] = p->newMask, o.planes[1] = p->oldMask;
        break;
    }
    case HistResize:
        o.images[0] = ((HistResizeRec *)r)->oldImage, o.planes[0] = ((HistResizeRec *)r)->oldMask;
        break;
    case HistColorChange: o.images[0] = ((HistColorChangeRec *)r)->oldImage; break;
    case HistEmboss: o.images[0] = ((HistEmbossRec *)r)->oldImage; break;
    case HistSharpen: o.images[0] = ((HistSharpenRec *)r)->oldImage; break;
    case HistBlur: o.images[0] = ((HistBlurRec *)r)->oldImage; break;
    case HistColorDepth: o.images[0] = ((HistColorDepthRec *)r)->oldImage; break;
    case HistColorPut: o.images[0] = ((HistColorPutRec *)r)->oldImage; break;
    case HistButton: o.images[0] = ((HistButtonRec *)r)->oldImage; break;
    case HistToneCurve: o.images[0] = ((HistToneCurveRec *)r)->oldImage; break;
    case HistOutline: o.images[0] = ((HistOutlineRec *)r)->oldImage; break;
    case HistPatch: {
        HistPatchRec *p = (HistPatchRec *)r;
        o.images[0] = p->afterImage, o.images[1] = p->beforeImage, o.planes[0] = p->afterMask, o.planes[1] = p->beforeMask;
        break;
    }
    case HistFill: o.images[0] = ((HistFillRec *)r)->beforeImage, o.brush = ((HistFillRec *)r)->brush; break;
    // Pen and spline strokes share one struct, as PenLike fills HistPenRec for both. The polygon
    // and Ougi cases below share theirs in the same way.
    case HistPen:
    case HistSpline: o.images[0] = ((HistPenRec *)r)->beforeImage, o.planes[0] = ((HistPenRec *)r)->beforeMask; break;
    case HistLine: o.images[0] = ((HistLineRec *)r)->beforeImage, o.planes[0] = ((HistLineRec *)r)->beforeMask; break;
    case HistPolygon:
    case HistOugi: {
        HistShapeRec *p = (HistShapeRec *)r;
        o.images[0] = p->beforeImage, o.planes[0] = p->beforeMask, o.brush = p->brush;
        break;
    }
    case HistCircle: {
        HistCircleRec *p = (HistCircleRec *)r;
        o.images[0] = p->beforeImage, o.planes[0] = p->beforeMask, o.brush = p->brush;
        break;
    }
    case HistText: o.images[0] = ((HistTextRec *)r)->beforeImage, o.planes[0] = ((HistTextRec *)r)->beforeMask; break;
    case HistBlurPen:
    case HistSharpPen: o.images[0] = ((HistPenFxRec *)r)->beforeImage; break;
    case HistSpray: o.images[0] = ((HistSprayRec *)r)->beforeImage, o.planes[0] = ((HistSprayRec *)r)->beforeMask; break;
    case HistAlphaFill: o.planes[0] = ((HistAlphaFillRec *)r)->beforePlane; break;
    case HistAlphaPen: o.planes[0] = ((HistAlphaPenRec *)r)->beforePlane; break;
    case HistAlphaLine: o.planes[0] = ((HistAlphaLineRec *)r)->beforePlane; break;
    case HistAlphaOugi:
    case HistAlphaPolygon: o.planes[0] = ((HistAlphaShapeRec *)r)->beforePlane; break;
    case HistAlphaCircle: o.planes[0] = ((HistAlphaCircleRec *)r)->beforePlane; break;
    case HistAlphaBlur: o.planes[0] = ((HistAlphaBlurRec *)r)->beforePlane; break;
    }
    return o;
}

// Counts three bytes a pixel, matching the 24-bit snapshots, and leaves row padding out: 100 by 50
// counts as 15000. The product is formed in 64 bits before it is narrowed.
static int32_t ImageBytes(const TileImage *t) { return t ? (int32_t)((int64_t)t->width * t->height * 3) : 0; }
static int32_t PlaneBytes(const Plane *p) { return p ? (int32_t)((int64_t)p->width * p->height) : 0; }

// The pixel memory of one record. The brush picture is left out because several records may share
// it. Link adds this figure and HistFreeRecord subtracts it, so histBytes balances only if the
// pictures keep their size while the record is in the list.
static int32_t RecordBytes(HistRecord *r)
{
    Owned o = OwnedOf(r);
    return ImageBytes(o.images[0]) + ImageBytes(o.images[1]) + PlaneBytes(o.planes[0]) + PlaneBytes(o.planes[1]);
}

// Frees a record with what it owns and takes it out of the frame's totals. It does not touch the
// neighbours' links, histCurrent or histOldest; the caller has to repair those. Pass a null koma
// for a record that was never linked, since it was never counted.
void HistFreeRecord(KomaRecord *koma, HistRecord *r)
{
    if (!r)
        return;
    // The owned pointers are gathered while the record is still intact, because the record itself
    // is freed last.
    Owned o = OwnedOf(r);
    if (koma) {
        // the saved position can no longer be reached: a later record that happens to get
        // this address must not count as the saved state
        if (koma->histSaved == r)
            koma->histSaved = HIST_SAVED_GONE;
        koma->histBytes -= RecordBytes(r);
        // Keeps the total from going negative should a record's size differ from what was added
        // for it.
        if (koma->histBytes < 0)
            koma->histBytes = 0;
        koma->histCount--;
    }
    TileImageFree(o.images[0]);
    TileImageFree(o.images[1]);
    PlaneFree(o.planes[0]);
    PlaneFree(o.planes[1]);
    HistBrushCacheRelease(o.brush);
    RasFree(r);
}

// Empties the frame's whole history, the undo and the redo side alike. The saved position is
// handled by HistFreeRecord: if it was one of the freed records, it becomes HIST_SAVED_GONE and
// the frame counts as modified.
void HistFreeFrameRecords(KomaRecord *k)
{
    if (!k)
        return;
    HistRecord *r = k->histOldest;
    while (r) {
        // The link is read before the record goes, since it lies in the memory about to be freed.
        HistRecord *next = r->next;
        HistFreeRecord(k, r);
        r = next;
    }
    k->histOldest = k->histCurrent = nullptr;
    k->histCount = 0;
    k->histBytes = 0;
}

void HistFreeFrame(int doc, int frame) { HistFreeFrameRecords(DocGetFrame(doc, frame)); }

// Frees from r to the newest.
static void FreeChain(KomaRecord *k, HistRecord *r)
{
    // The last record kept in front of r still points at freed memory afterwards, so the caller
    // must clear that link or histOldest, as HistPush does.
    while (r) {
        HistRecord *next = r->next;
        HistFreeRecord(k, r);
        r = next;
    }
}

// The first record trimming must keep: the current record, or the begin mark of the
// outermost group that holds it. *open is set when a group is still open (a gesture under
// way).
static HistRecord *KeepFrom(KomaRecord *k, int *open)
{
    HistRecord *keep = k->histCurrent;
    *open = 0;
    if (!keep)
        return nullptr;
    // If the current record is an end mark, the walk counts it first and depth becomes 1, so level
    // starts at 1 and its own begin mark, which brings depth back to 0, is accepted. For another
    // type level is 0, and only a begin mark without an end mark on the way falls below it.
    int depth = 0, level = keep->type == HistGroupEnd ? 1 : 0;
    // Runs on to the oldest record and does not stop at the first match, so the outermost group is
    // found. With Begin A B End and End current, depth goes 1 then 0 and Begin is kept with the
    // group closed. With Begin A B and B current, depth reaches -1, so Begin is kept and *open is
    // set.
    for (HistRecord *r = keep; r; r = r->prev) {
        if (r->type == HistGroupEnd)
            depth++;
        else if (r->type == HistGroupBegin && --depth < level) {
            keep = r, level = depth;
            if (depth < 0)
                *open = 1;
        }
    }
    return keep;
}

// Drops the oldest records until the count is back at the limit, without reaching the current
// record or its group. The count may stay above the limit when a group is open or the current
// group alone is longer, and may fall below it when a group at the front has to go whole.
static void Trim(KomaRecord *k)
{
    int limit = HistGetUndoMax();
    // 1000 stands for no limit, so the list may then grow past 1000 records.
    if (limit == 1000 || k->histCount <= limit)
        return;
    // never inside an open group: the gesture's own records would go mid-way; the group's
    // end mark trims
    int open;
    HistRecord *keep = KeepFrom(k, &open);
    if (open)
        return;
    // The number to drop is fixed beforehand because HistFreeRecord lowers histCount as the loop
    // runs. Group marks count as records too.
    int drop = k->histCount - limit, depth = 0;
    HistRecord *r = k->histOldest;
    while (r && drop > 0 && r != keep) {
        HistRecord *next = r->next;
        if (r->type == HistGroupBegin)
            depth++;
        else if (r->type == HistGroupEnd)
            depth--;
        HistFreeRecord(k, r);
        drop--;
        r = next;
    }
    // never half a group: an open group goes whole
    while (r && depth > 0) {
        HistRecord *next = r->next;
        if (r->type == HistGroupBegin)
            depth++;
        else if (r->type == HistGroupEnd)
            depth--;
        if (r == k->histCurrent)
            k->histCurrent = nullptr;
        HistFreeRecord(k, r);
        r = next;
    }
    // The records in front of r are gone, so r becomes the oldest and its backward link has to be
    // cleared; a walk towards older records would otherwise enter freed memory.
    k->histOldest = r;
    if (r)
        r->prev = nullptr;
    else
        k->histCurrent = nullptr;
    // Undo can no longer reach the state before the dropped records, so HistIsModified reports the
    // frame as modified until HistClearTrimmed removes the flag.
    k->flags |= KOMA_TRIMMED;
}

// Appends behind the current record and makes the new one current. Whatever followed the current
// record must already be freed, because its link is overwritten here; with no current record the
// list must be empty.
static void Link(KomaRecord *k, HistRecord *record)
{
    record->prev = k->histCurrent;
    record->next = nullptr;
    if (k->histCurrent)
        k->histCurrent->next = record;
    else
        k->histOldest = record;
    k->histCurrent = record;
    k->histCount++;
    k->histBytes += RecordBytes(record);
}

// Takes over the record in every case, and frees it if the frame does not exist, so makers must
// not free it after this call. The order matters: the redo tail goes first, because Link
// overwrites the link to it, and trimming comes last so that the new record is counted.
void HistPush(int doc, int frame, HistRecord *record)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    if (!record)
        return;
    if (!k) {
        HistFreeRecord(nullptr, record);
        return;
    }
    // the redo tail goes
    if (k->histCurrent) {
        // Records behind the current one are steps that were undone. A new change makes them
        // unreachable, and clearing the link afterwards keeps the list from pointing at freed
        // memory.
        FreeChain(k, k->histCurrent->next);
        k->histCurrent->next = nullptr;
    } else {
        // No current record while records exist means that everything was undone, so the whole
        // list is redo tail.
        FreeChain(k, k->histOldest);
        k->histOldest = nullptr;
    }
    Link(k, record);
    // With a limit of 50 and 50 records present, Link makes it 51 and one old record goes. The
    // record just pushed is current, so Trim keeps it.
    Trim(k);
    CmdRedrawAllButtons();
}

// Set by Snap when the drawing's rectangle lies wholly outside the frame: the drawing
// changes nothing, so there is nothing to record and nothing is modified.
static int g_outside;

// A change whose record could not be made (memory) cannot be undone, but it is still a
// change: the close check must see it.
static void Unrecorded(int doc, int frame)
{
    // A frame that does not exist cannot have been changed, so the flag is set only when both the
    // document and the frame are found.
    DocRecord *d = DocGet(doc);
    if (d && DocGetFrame(doc, frame) && !g_outside)
        d->flags |= DOC_MODIFIED;
    // The flag covers one failed Snap. Left set, it would hide a later failure in a maker that
    // does not call Snap, such as HistAddOffset.
    g_outside = 0;
}

// Returns a zeroed record, so owned pointers a maker leaves unset are null and can go through
// HistFreeRecord. The size may exceed the struct for records with trailing points or text. Makers
// cast the result to their own type, which requires the HistRecord head to be its first member.
static HistRecord *NewRecord(int type, size_t size)
{
    HistRecord *r = (HistRecord *)RasMalloc((int)size);
    if (r) {
        memset(r, 0, size);
        r->type = type;
    }
    return r;
}

// The begin mark is pushed like any record, so it drops the redo tail even if the group later
// turns out empty. While the group is open Trim does nothing; HistEndGroup catches up on that.
void HistBeginGroup(int doc, int frame)
{
    if (!DocGetFrame(doc, frame))
        return;
    HistRecord *r = NewRecord(HistGroupBegin, sizeof(HistRecord));
    if (r)
        HistPush(doc, frame, r);
}

// Takes r (not the oldest) out of the list and frees it.
static void Unlink(KomaRecord *k, HistRecord *r)
{
    // Both ends of the list are handled: if r is the oldest, histOldest moves on to its follower.
    if (r->prev)
        r->prev->next = r->next;
    else
        k->histOldest = r->next;
    if (r->next)
        r->next->prev = r->prev;
    // The position steps back to the record before r, or to null if there is none. This has to
    // happen before r is freed, because r->prev is read from it.
    if (k->histCurrent == r)
        k->histCurrent = r->prev;
    HistFreeRecord(k, r);
}

// Returns 1 when both images have the same size, tile layout, headers and bytes. Two null pointers
// count as equal, one null does not. HistEndGroup uses it to detect a move that ended where it
// began.
int HistTileImagesEqual(const TileImage *a, const TileImage *b)
{
    if (!a || !b)
        return a == b;
    if (a->tileSize != b->tileSize || a->width != b->width || a->height != b->height || a->tileCount != b->tileCount)
        return 0;
    for (int i = 0; i < a->tileCount; i++) {
        const BITMAPINFOHEADER *ha = a->tiles[i].header, *hb = b->tiles[i].header;
        if (!ha || !hb || memcmp(ha, hb, sizeof(BITMAPINFOHEADER)) != 0)
            return 0;
        // The height is negative in a top-down bitmap, while the byte count needs its magnitude.
        int h = ha->biHeight < 0 ? -ha->biHeight : ha->biHeight;
        // Whole rows are compared, padding included, so equal pictures match only if their padding
        // is equal too; HistCopyImageRect clears it for this purpose.
        size_t bytes = (size_t)RasStride(ha->biWidth, ha->biBitCount) * (size_t)h;
        if (memcmp(a->tiles[i].bits, b->tiles[i].bits, bytes) != 0)
            return 0;
    }
    return 1;
}

// Closes the innermost open group of the frame. Groups that hold nothing, a single record, or two
// patches that cancel out lose their marks; the others get an end mark, so that they can be told
// apart as one unit.
void HistEndGroup(int doc, int frame)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    if (!k)
        return;
    // depth starts at 1 for the end mark about to be placed. End marks met on the way back raise
    // it and begin marks lower it, so closed inner groups are skipped: for Begin A Begin B C End D
    // it goes 2, 1, 0 and stops at the outer Begin.
    int depth = 1, inside = 0;
    HistRecord *begin = nullptr;
    for (HistRecord *r = k->histCurrent; r; r = r->prev) {
        if (r->type == HistGroupEnd)
            depth++;
        else if (r->type == HistGroupBegin) {
            if (--depth == 0) {
                begin = r;
                break;
            }
        } else
            inside++;
    }
    if (!begin) {
        HistRecord *r = NewRecord(HistGroupEnd, sizeof(HistRecord));
        if (r)
            HistPush(doc, frame, r);
        return;
    }
    // The walk began at the current record and found this mark at or before it, so begin->next is
    // the group's first content, or null if nothing was pushed since the mark.
    HistRecord *first = begin->next;
    if (!first) {  // empty group: the begin mark goes
        Unlink(k, begin);
        Trim(k);  // trimming waited for the group to close
        CmdRedrawAllButtons();
        return;
    }
    // A group of one needs no marks: Begin A becomes A. A closed inner group cannot be mistaken
    // for a single record, because it brings at least its own two marks.
    if (first == k->histCurrent) {  // one record: a plain record
        Unlink(k, begin);
        Trim(k);  // trimming waited for the group to close
        CmdRedrawAllButtons();
        return;
    }
    HistRecord *second = first->next;
    // Two patches may be a selection lifted and then put down. They cancel out if they cover the
    // same place and the image after the second equals the image before the first; the comparison
    // also covers width and height.
    if (second == k->histCurrent && first->type == HistPatch && second->type == HistPatch) {
        HistPatchRec *a = (HistPatchRec *)first, *b = (HistPatchRec *)second;
        if (a->x == b->x && a->y == b->y && HistTileImagesEqual(a->beforeImage, b->afterImage)) {
            // picked up and dropped where it was: no trace
            Unlink(k, second);
            // Removal runs from the newest to the oldest, so Unlink moves histCurrent back one
            // step at a time, ending at the record in front of the group or at null.
            Unlink(k, first);
            Unlink(k, begin);
            Trim(k);
            CmdRedrawAllButtons();
            return;
        }
    }
    (void)inside;
    // Pushing the end mark also runs Trim, which now finds the group closed and can do the
    // trimming that was put off.
    HistRecord *r = NewRecord(HistGroupEnd, sizeof(HistRecord));
    if (r)
        HistPush(doc, frame, r);
}

// Compares positions, not pixels: undoing back to the saved record makes a frame unmodified again.
// A trimmed frame counts as modified even when the positions match. The DOC_MODIFIED flag that
// Unrecorded sets is not read here, so a full check has to look at it as well.
int HistIsModified(int doc)
{
    DocRecord *d = DocGet(doc);
    if (!d)
        return 0;
    for (int i = 0; i < d->frameCount; i++)
        if (d->frames[i].histCurrent != d->frames[i].histSaved || (d->frames[i].flags & KOMA_TRIMMED))
            return 1;
    return 0;
}

// Makes the current position of each frame the saved one; null is a valid position and means that
// no record is applied. KOMA_TRIMMED stays set, so after a save HistClearTrimmed is needed too
// before HistIsModified can return 0 for a trimmed frame.
void HistMarkSaved(int doc)
{
    DocRecord *d = DocGet(doc);
    for (int i = 0; d && i < d->frameCount; i++)
        d->frames[i].histSaved = d->frames[i].histCurrent;
}

void HistClearTrimmed(int doc)
{
    DocRecord *d = DocGet(doc);
    for (int i = 0; d && i < d->frameCount; i++)
        d->frames[i].flags &= ~KOMA_TRIMMED;
}

int HistCanUndo(int doc, int frame)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    return k && k->histCurrent;
}

int HistCanRedo(int doc, int frame)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    if (!k)
        return 0;
    // A null current record with a list present means that everything was undone, and the next
    // redo step is then the oldest record.
    return k->histCurrent ? k->histCurrent->next != nullptr : k->histOldest != nullptr;
}

/* ---------------------------------------------------------------------------
 * Snapshots
 * ------------------------------------------------------------------------- */

TileImage *HistCopyImageRect(const TileImage *image, int x, int y, int width, int height)
{
    if (!image || width <= 0 || height <= 0)
        return nullptr;
    // The copy is always 24-bit, whatever depth the source has, which is what ImageBytes counts.
    TileImage *t = TileImageCreate(24, width, height, 0, nullptr);
    if (!t)
        return nullptr;
    // cleared first: the rows' padding takes part when two snapshots are compared, and
    // parts outside the frame stay defined
    for (int i = 0; i < t->tileCount; i++) {
        const BITMAPINFOHEADER *h = t->tiles[i].header;
        // Bitmap rows are padded to four bytes: a tile 5 pixels wide has 15 bytes of colour and a
        // sixteenth that the blit need not write. Uncleared, that byte could make two equal
        // pictures differ.
        memset(t->tiles[i].bits, 0, (size_t)RasStride(h->biWidth, 24) * (size_t)(h->biHeight < 0 ? -h->biHeight : h->biHeight));
    }
    TileImageBlit(t, 0, 0, width, height, image, x, y);
    return t;
}

// A null plane gives a rectangle filled with 255, which stands for opaque, so a frame without a
// mask still yields a usable copy. The same filling covers parts of the rectangle outside the
// source.
Plane *HistCopyPlaneRect(const Plane *plane, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    Plane *p = PlaneCreateFilled(width, height, 255);
    if (p && plane)
        PlaneBlit(p, 0, 0, width, height, plane, x, y);
    return p;
}

// Converts the bitmap and frees it whether or not the conversion worked, so the caller gives up
// the BMIF in either case.
static TileImage *TakeBmif(BMIF *old)
{
    if (!old)
        return nullptr;
    TileImage *t = TileImageFromDib(old);
    RasFree(old);
    return t;
}

/* ---------------------------------------------------------------------------
 * Makers: frame attributes
 * ------------------------------------------------------------------------- */

void HistAddOffset(int doc, int frame, int oldX, int oldY, int newX, int newY)
{
    // An offset set to the value it already has leaves no record, so undo has no step without
    // effect.
    if (!DocGetFrame(doc, frame) || (oldX == newX && oldY == newY))
        return;
    HistOffsetRec *r = (HistOffsetRec *)NewRecord(HistOffset, sizeof *r);
    if (!r)
        return Unrecorded(doc, frame);
    r->newX = newX, r->newY = newY, r->oldX = oldX, r->oldY = oldY;
    HistPush(doc, frame, &r->head);
}

// The current record when a repeated attribute change may be folded into it: of that type,
// the newest (no redo tail, which the change would otherwise silently keep) and not the
// saved position (the close check would not see the change).
static HistRecord *Mergeable(KomaRecord *k, int type)
{
    HistRecord *cur = k->histCurrent;
    if (!cur || cur->type != type || cur->next || cur == k->histSaved)
        return nullptr;
    return cur;
}

// Must be called before the frame is changed, because the old flag and key colour are read from
// the frame itself.
void HistAddTransparent(int doc, int frame, int newFlag, COLORREF newColor)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    if (!k)
        return;
    int oldFlag = k->flags & KOMA_TRANSPARENT ? 1 : 0;
    newFlag = newFlag ? 1 : 0;
    // The key colour matters only while transparency is on: a new colour with the flag off on both
    // sides is no change.
    if (newFlag == oldFlag && (!newFlag || newColor == k->keyColor))
        return;
    HistRecord *cur = Mergeable(k, HistTransparent);
    // When the flag stays the same, only the new colour is rewritten and the old values stay.
    // Picking colour B and then C in a frame that had A leaves one record from A to C, so a single
    // undo returns to A.
    if (cur && ((HistTransparentRec *)cur)->newFlag == newFlag) {
        ((HistTransparentRec *)cur)->newColor = newColor;
        return;
    }
    HistTransparentRec *r = (HistTransparentRec *)NewRecord(HistTransparent, sizeof *r);
    if (!r)
        return Unrecorded(doc, frame);
    r->newFlag = newFlag, r->newColor = newColor, r->oldFlag = oldFlag, r->oldColor = k->keyColor;
    HistPush(doc, frame, &r->head);
}

// Unlike the makers for transparency and interlace, this one gets the old method from the caller,
// so it does not depend on whether the frame has been changed yet.
void HistAddDisposal(int doc, int frame, int newMethod, int oldMethod)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    if (!k || newMethod == oldMethod)
        return;
    HistRecord *cur = Mergeable(k, HistDisposal);
    // Folding happens only if the caller names the same starting method as the record. After a
    // record from 1 to 2, a call with new 3 and old 1 turns it into 1 to 3, while new 3 and old 2
    // adds a second record.
    if (cur && ((HistDisposalRec *)cur)->oldMethod == oldMethod) {
        ((HistDisposalRec *)cur)->newMethod = newMethod;
        return;
    }
    HistDisposalRec *r = (HistDisposalRec *)NewRecord(HistDisposal, sizeof *r);
    if (!r)
        return Unrecorded(doc, frame);
    r->newMethod = newMethod, r->oldMethod = oldMethod;
    HistPush(doc, frame, &r->head);
}

// Reads the old flag from the frame, so it has to run before the flag is changed. Repeated
// switches are not folded together; each change gets its own record.
void HistAddInterlace(int doc, int frame, int newFlag)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    if (!k)
        return;
    int oldFlag = k->flags & KOMA_INTERLACE ? 1 : 0;
    newFlag = newFlag ? 1 : 0;
    if (newFlag == oldFlag)
        return;
    HistInterlaceRec *r = (HistInterlaceRec *)NewRecord(HistInterlace, sizeof *r);
    if (!r)
        return Unrecorded(doc, frame);
    r->newFlag = newFlag, r->oldFlag = oldFlag;
    HistPush(doc, frame, &r->head);
}

/* ---------------------------------------------------------------------------
 * Makers: whole pictures
 * ------------------------------------------------------------------------- */

void HistAddReplace(int doc, int frame, TileImage *oldImage, Plane *oldMask, TileImage *newImage, Plane *newMask)
{
    // The four pictures belong to this function from the call on: they go into the record, or are
    // freed below if the frame is missing or memory runs out.
    HistReplaceRec *r = DocGetFrame(doc, frame) ? (HistReplaceRec *)NewRecord(HistReplace, sizeof *r) : nullptr;
    if (!r) {
        TileImageFree(oldImage), TileImageFree(newImage), PlaneFree(oldMask), PlaneFree(newMask);
        Unrecorded(doc, frame);
        return;
    }
    r->newImage = newImage, r->newMask = newMask, r->oldImage = oldImage, r->oldMask = oldMask;
    HistPush(doc, frame, &r->head);
}

// Shared by resize and stretch. With copy set, the caller keeps oldImage and oldMask and the
// record gets copies; without it, they are taken over and freed on failure too.
static void AddResize(int doc, int frame, TileImage *oldImage, Plane *oldMask, int w, int h, int stretch,
                      int smooth, int copy)
{
    if (!oldImage || !DocGetFrame(doc, frame)) {
        if (!copy)
            TileImageFree(oldImage), PlaneFree(oldMask);
        return;
    }
    TileImage *image = copy ? HistCopyImageRect(oldImage, 0, 0, oldImage->width, oldImage->height) : oldImage;
    Plane *mask = copy && oldMask ? HistCopyPlaneRect(oldMask, 0, 0, oldMask->width, oldMask->height) : oldMask;
    HistResizeRec *r = (HistResizeRec *)NewRecord(HistResize, sizeof *r);
    // A mask that could not be copied fails the whole record, since undo would otherwise bring the
    // frame back without its mask.
    if (!r || !image || (oldMask && !mask)) {
        // Plain RasFree is right here, because the record has not yet been given the pictures;
        // they are freed separately on the next line.
        if (r)
            RasFree(r);
        TileImageFree(image), PlaneFree(mask);
        Unrecorded(doc, frame);
        return;
    }
    r->stretch = stretch, r->smooth = smooth, r->newWidth = w, r->newHeight = h;
    r->oldImage = image, r->oldMask = mask;
    HistPush(doc, frame, &r->head);
}

void HistAddResize(int doc, int frame, TileImage *oldImage, Plane *oldMask, int newWidth, int newHeight,
                   int stretch, int copy)
{
    AddResize(doc, frame, oldImage, oldMask, newWidth, newHeight, stretch, 0, copy);
}

// Takes over both pictures, as it passes copy as 0, and marks the record as a smooth stretch;
// HistAddResize leaves smooth at 0.
void HistAddStretch(int doc, int frame, TileImage *oldImage, Plane *oldMask, int newWidth, int newHeight)
{
    AddResize(doc, frame, oldImage, oldMask, newWidth, newHeight, 1, 1, 0);
}

// An effect record of the given size whose old image (at offset) is made from the BMIF.
static HistRecord *EffectRecord(int doc, int frame, int type, size_t size, size_t imageOffset, BMIF *old)
{
    if (!DocGetFrame(doc, frame)) {
        if (old)
            RasFree(old);
        return nullptr;
    }
    // TakeBmif frees the old bitmap in either outcome, so from here on only the converted image
    // has to be looked after. Without it no record is made, as there would be nothing to restore.
    TileImage *image = TakeBmif(old);
    HistRecord *r = image ? NewRecord(type, size) : nullptr;
    if (!r) {
        TileImageFree(image);
        return nullptr;
    }
    *(TileImage **)((BYTE *)r + imageOffset) = image;
    return r;
}

// Takes doc and frame from the function it is used in, so those names must exist there. T needs a
// member oldImage, whose offset lets EffectRecord store the image without knowing the type.
#define EFFECT(T, type, old) (T *)EffectRecord(doc, frame, type, sizeof(T), offsetof(T, oldImage), old)

// Like the other effect makers, it takes over the bitmap from before the effect and stores it with
// the effect's parameters. No picture of the result is kept, so the parameters are the record's
// only account of it.
void HistAddColorChange(int doc, int frame, int mono, int red, int green, int blue, BMIF *old)
{
    HistColorChangeRec *r = EFFECT(HistColorChangeRec, HistColorChange, old);
    if (!r)
        return Unrecorded(doc, frame);
    r->mono = mono, r->red = (int16_t)red, r->green = (int16_t)green, r->blue = (int16_t)blue;
    HistPush(doc, frame, &r->head);
}

void HistAddEmboss(int doc, int frame, int force, int oil, int offset, int right, int down, int depth, BMIF *old)
{
    HistEmbossRec *r = EFFECT(HistEmbossRec, HistEmboss, old);
    if (!r)
        return Unrecorded(doc, frame);
    r->force = force, r->oil = oil, r->offset = (int8_t)offset, r->right = right, r->down = down;
    r->depth = (int8_t)depth;
    HistPush(doc, frame, &r->head);
}

void HistAddSharpen(int doc, int frame, int force, int strength, BMIF *old)
{
    HistSharpenRec *r = EFFECT(HistSharpenRec, HistSharpen, old);
    if (!r)
        return Unrecorded(doc, frame);
    r->force = force, r->strength = strength;
    HistPush(doc, frame, &r->head);
}

void HistAddBlur(int doc, int frame, int mode, BMIF *old)
{
    HistBlurRec *r = EFFECT(HistBlurRec, HistBlur, old);
    if (!r)
        return Unrecorded(doc, frame);
    r->mode = mode;
    HistPush(doc, frame, &r->head);
}

void HistAddColorDepth(int doc, int frame, int bits, BMIF *old)
{
    HistColorDepthRec *r = EFFECT(HistColorDepthRec, HistColorDepth, old);
    if (!r)
        return Unrecorded(doc, frame);
    r->bits = (int16_t)bits;
    HistPush(doc, frame, &r->head);
}

void HistAddColorPut(int doc, int frame, int mode, COLORREF from, COLORREF to, BMIF *old)
{
    HistColorPutRec *r = EFFECT(HistColorPutRec, HistColorPut, old);
    if (!r)
        return Unrecorded(doc, frame);
    r->mode = mode, r->from = from, r->to = to;
    HistPush(doc, frame, &r->head);
}

void HistAddButton(int doc, int frame, int colorDelta, int borderWidth, BMIF *old)
{
    HistButtonRec *r = EFFECT(HistButtonRec, HistButton, old);
    if (!r)
        return Unrecorded(doc, frame);
    r->colorDelta = colorDelta, r->borderWidth = borderWidth;
    HistPush(doc, frame, &r->head);
}

void HistAddToneCurve(int doc, int frame, const BYTE *table, int red, int green, int blue, BMIF *old)
{
    HistToneCurveRec *r = EFFECT(HistToneCurveRec, HistToneCurve, old);
    if (!r)
        return Unrecorded(doc, frame);
    // The table must hold 256 bytes. With a null table the record keeps the zeros from NewRecord.
    if (table)
        memcpy(r->table, table, 256);
    r->red = red, r->green = green, r->blue = blue;
    HistPush(doc, frame, &r->head);
}

void HistAddOutline(int doc, int frame, int fill, int threshold, BMIF *old)
{
    HistOutlineRec *r = EFFECT(HistOutlineRec, HistOutline, old);
    if (!r)
        return Unrecorded(doc, frame);
    r->fill = fill, r->threshold = threshold;
    HistPush(doc, frame, &r->head);
}

/* ---------------------------------------------------------------------------
 * Makers: patches and fills
 * ------------------------------------------------------------------------- */

void HistAddPatch(int doc, int frame, TileImage *beforeImage, Plane *beforeMask, int x, int y, int width,
                  int height, int copy)
{
    // Call this after the frame has been changed: the after pixels are read from the frame, while
    // the before pixels come from the caller. The stroke and shape makers work the other way round
    // and run before the drawing.
    KomaRecord *k = DocGetFrame(doc, frame);
    // only the frame's own pixels can change: the rectangle is clipped to the frame (a
    // selection dragged far outside must not ask for a huge copy) and the before pixels are
    // cut to match
    int64_t l = x < 0 ? 0 : x, t = y < 0 ? 0 : y;
    int64_t r = (int64_t)x + width, b = (int64_t)y + height;
    // For a frame of 100 by 80 and a patch at -10, 20 of 50 by 100, the left edge becomes 0, the
    // right stays 40 and the bottom is cut from 120 to 80.
    if (k)
        r = r > k->width ? k->width : r, b = b > k->height ? k->height : b;
    if (!k || width <= 0 || height <= 0 || r <= l || b <= t) {
        if (!copy)
            TileImageFree(beforeImage), PlaneFree(beforeMask);
        return;  // nothing of the frame is covered: nothing changes, nothing to record
    }
    // sx and sy say how much was cut from the left and top of the caller's pictures. In that
    // example cx = 0, cy = 20, cw = 40, ch = 60, sx = 10 and sy = 0.
    int cx = (int)l, cy = (int)t, cw = (int)(r - l), ch = (int)(b - t), sx = cx - x, sy = cy - y;
    TileImage *bi = beforeImage;
    Plane *bm = beforeMask;
    // Pictures handed over with nothing clipped go into the record as they are, which saves a
    // copy. Otherwise the matching part is copied, and the caller's pictures are freed only if
    // they were handed over.
    if (copy || sx || sy || cw != width || ch != height) {
        bi = beforeImage ? HistCopyImageRect(beforeImage, sx, sy, cw, ch) : nullptr;
        bm = beforeMask ? HistCopyPlaneRect(beforeMask, sx, sy, cw, ch) : nullptr;
        if (!copy)
            TileImageFree(beforeImage), PlaneFree(beforeMask);
    }
    TileImage *ai = HistCopyImageRect(k->image, cx, cy, cw, ch);
    Plane *am = k->alpha ? HistCopyPlaneRect(k->alpha, cx, cy, cw, ch) : nullptr;
    // A mask added by the change itself has no earlier counterpart, so an opaque one is made to
    // give undo something to put back.
    if (am && !bm)
        bm = HistCopyPlaneRect(nullptr, 0, 0, cw, ch);  // a missing before mask: opaque
    // A null before image is accepted if the caller passed none, but a copy that failed is not,
    // since such a patch could not be undone.
    HistPatchRec *rec = ai && (bi || !beforeImage) ? (HistPatchRec *)NewRecord(HistPatch, sizeof *rec) : nullptr;
    if (!rec) {
        TileImageFree(ai), PlaneFree(am), TileImageFree(bi), PlaneFree(bm);
        Unrecorded(doc, frame);
        return;
    }
    rec->x = cx, rec->y = cy;
    rec->afterImage = ai, rec->afterMask = am, rec->beforeImage = bi, rec->beforeMask = bm;
    HistPush(doc, frame, &rec->head);
}

// The same as HistAddPatch in every respect, including ownership and clipping.
void HistAddPatchFwd(int doc, int frame, TileImage *beforeImage, Plane *beforeMask, int x, int y, int width,
                     int height, int copy)
{
    HistAddPatch(doc, frame, beforeImage, beforeMask, x, y, width, height, copy);
}

void HistAddFill(int doc, int frame, TileImage *before, int seedX, int seedY, COLORREF foreground,
                 COLORREF background, COLORREF border, int brushType, int hatch, int range, int method,
                 const BMIF *brushPicture, int x, int y)
{
    // The before image is taken over, and freed when no record can be made. A null one counts as a
    // change that could not be recorded.
    HistFillRec *r = DocGetFrame(doc, frame) && before ? (HistFillRec *)NewRecord(HistFill, sizeof *r) : nullptr;
    if (!r) {
        TileImageFree(before);
        Unrecorded(doc, frame);
        return;
    }
    r->foreground = foreground, r->background = background, r->border = border;
    r->brushType = brushType, r->brushHatch = hatch, r->range = range, r->method = method;
    // Taken after the record exists, so the failure path above has no reference to give back.
    // HistFreeRecord releases it later.
    r->brush = HistBrushCacheRef(brushType, brushPicture);
    r->seedX = seedX, r->seedY = seedY, r->x = x, r->y = y;
    r->beforeImage = before;
    HistPush(doc, frame, &r->head);
}

// The counterpart of HistAddFill for the transparency plane: it takes over the before plane in the
// same way and needs no brush.
void HistAddAlphaFill(int doc, int frame, Plane *before, int seedX, int seedY, int level, int mode, int x, int y)
{
    HistAlphaFillRec *r =
        DocGetFrame(doc, frame) && before ? (HistAlphaFillRec *)NewRecord(HistAlphaFill, sizeof *r) : nullptr;
    if (!r) {
        PlaneFree(before);
        Unrecorded(doc, frame);
        return;
    }
    r->level = (int16_t)level, r->mode = (int16_t)mode, r->seedX = seedX, r->seedY = seedY;
    r->x = x, r->y = y;
    r->beforePlane = before;
    HistPush(doc, frame, &r->head);
}

/* ---------------------------------------------------------------------------
 * Makers: strokes and shapes, recorded before they are drawn
 * ------------------------------------------------------------------------- */

typedef struct Box {
    // Both corners are inclusive, so a single point gives left equal to right; the makers pass an
    // extra of 1 or more to GrowBox to turn the distance into a width.
    int left, top, right, bottom;
} Box;

static Box PointsBox(int count, const POINT *p)
{
    // With no points the box stays inverted, and with a grow of 0 and an extra of 1 it has width
    // 0.
    Box b = {0, 0, -1, -1};
    for (int i = 0; i < count; i++) {
        if (i == 0 || p[i].x < b.left)
            b.left = p[i].x;
        if (i == 0 || p[i].y < b.top)
            b.top = p[i].y;
        if (i == 0 || p[i].x > b.right)
            b.right = p[i].x;
        if (i == 0 || p[i].y > b.bottom)
            b.bottom = p[i].y;
    }
    return b;
}

// The Ougi shape's box as the drawing engine makes the shape (centre, radius point, arc
// end): its points and the arc's extreme points.
static Box OugiBox(int count, const POINT *p)
{
    Box b = PointsBox(count, p);
    if (count >= 1)
        DrawBoundsOfOugi(count, p, &b.left, &b.top, &b.right, &b.bottom);
    return b;
}

// Worked in 64 bits and held within +-2^30, so far points cannot wrap; Snap then clips the
// rectangle to the frame.
static int Held(int64_t v) { return v < -(1 << 30) ? -(1 << 30) : v > (1 << 30) ? (1 << 30) : (int)v; }

// Turns inclusive corners into a rectangle widened by g on each side, with `extra` added at the
// right and bottom. Points from x 10 to 20 with g = 3 and extra = 1 give x = 7 and w = 17, which
// covers 7 to 23.
static void GrowBox(Box b, int g, int extra, int *x, int *y, int *w, int *h)
{
    int64_t l = (int64_t)b.left - g, t = (int64_t)b.top - g, r = (int64_t)b.right + g, bt = (int64_t)b.bottom + g;
    // Clipping left and top before the width is worked out leaves the right and bottom edges where
    // they were.
    if (l < 0)
        l = 0;
    if (t < 0)
        t = 0;
    *x = Held(l), *y = Held(t);
    *w = Held(r - l + extra), *h = Held(bt - t + extra);
}

// Bits that may be combined. SnapMask and SnapPlane both copy the frame's alpha plane; they differ
// only in which record field the caller puts it into.
enum { SnapImage = 1, SnapMask = 2, SnapPlane = 4 };

// Copies the rectangle of the frame (image, mask, or the transparency plane alone).
// 0 when neither copy could be made.
static int Snap(KomaRecord *k, int what, int *px, int *py, int w, int h, TileImage **image, Plane **plane)
{
    *image = nullptr, *plane = nullptr;
    // Reset at the start so that an earlier drawing outside the frame cannot affect this one.
    g_outside = 0;
    if (!k)
        return 0;
    // only the frame's own pixels can change: the rectangle is clipped to the frame, so
    // a stroke that strays far outside asks for no more than the frame's size (in 64 bits:
    // a far point must not wrap)
    int64_t l = *px, t = *py, r = (int64_t)*px + w, b = (int64_t)*py + h;
    // The right and bottom edges were computed from the unclipped start, so cutting the left does
    // not shift them. In a frame 100 wide, x = 90 and w = 20 give r = 110, cut to 100, and a width
    // of 10.
    l = l < 0 ? 0 : l, t = t < 0 ? 0 : t;
    r = r > k->width ? k->width : r, b = b > k->height ? k->height : b;
    if (w <= 0 || h <= 0 || r <= l || b <= t) {
        // Tells Unrecorded, which the maker calls next, that the missing record is no lost change,
        // so the document is not marked modified.
        g_outside = 1;
        return 0;
    }
    int x = (int)l, y = (int)t;
    w = (int)(r - l), h = (int)(b - t);
    *px = x, *py = y;
    if (what & SnapImage)
        *image = HistCopyImageRect(k->image, x, y, w, h);
    // A frame without alpha still gets a plane here, filled with 255 by HistCopyPlaneRect.
    if (what & (SnapMask | SnapPlane))
        *plane = HistCopyPlaneRect(k->alpha, x, y, w, h);
    return *image || *plane;
}

static HistRecord *PointRecord(int type, size_t head, int count, const POINT *points, size_t countOffset)
{
    if (count < 0)
        count = 0;
    // The struct already contains the first element of its points array, hence count - 1: 5 points
    // add room for 4 more, 32 bytes at 8 bytes a POINT.
    size_t size = head + (count > 1 ? (size_t)(count - 1) * sizeof(POINT) : 0);
    HistRecord *r = NewRecord(type, size);
    if (r) {
        *(int32_t *)((BYTE *)r + countOffset) = count;
        // The distance from count to points is taken from HistPenRec for all types, so a record
        // struct passed here must place these two members equally far apart.
        if (count > 0 && points)
            memcpy((BYTE *)r + countOffset + offsetof(HistPenRec, points) - offsetof(HistPenRec, count), points,
                   sizeof(POINT) * count);
    }
    return r;
}

// What a maker keeps of the frame before it is drawn on: where the snapshot rectangle starts
// and the copies taken of it (the record owns them once it is pushed).
typedef struct Before {
    int x, y;          // top-left of the snapshot rectangle in the frame
    TileImage *image;  // the image there (SnapImage), else null
    Plane *plane;      // the mask (SnapMask) or transparency plane (SnapPlane), else null
} Before;

// The start every stroke and shape maker shares: the frame's rectangle under `box` grown by
// `grow` (extra as for GrowBox) copied as `what` asks, and a new record of `type` and `size`
// bytes; with countOffset nonzero a record of `count` points whose count sits at countOffset.
// Null when the frame is missing, nothing could be copied or the record could not be made
// (the copies are freed then); otherwise the caller fills the record and pushes it.
static HistRecord *SnapRecord(int doc, int frame, int type, size_t size, size_t countOffset, int count,
                              const POINT *points, Box box, int grow, int extra, int what, Before *before)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    if (!k)
        return nullptr;
    int w, h;
    // The rectangle is grown first and clipped second. Snap may move x and y, so the caller must
    // store the values in `before` and not those of its box.
    GrowBox(box, grow, extra, &before->x, &before->y, &w, &h);
    if (!Snap(k, what, &before->x, &before->y, w, h, &before->image, &before->plane))
        return nullptr;
    // An offset of 0 can stand for a record without points because the HistRecord head occupies
    // the start of the struct, so no count can lie there.
    HistRecord *r = countOffset ? PointRecord(type, size, count, points, countOffset) : NewRecord(type, size);
    if (!r) {
        TileImageFree(before->image), PlaneFree(before->plane);
        before->image = nullptr, before->plane = nullptr;
    }
    return r;
}

// Records a pen or spline stroke and must run before it is drawn, while the frame still holds the
// old pixels. The points and pen settings describe the stroke; the snapshot holds what lay under
// it.
static void PenLike(int doc, int frame, int type, int width, int pattern, int lineEnd, COLORREF color, int count,
                    const POINT *points)
{
    if (count <= 0 || !points)
        return;
    Before b;
    // The margin (width + 3) / 2 is half the pen width rounded up, plus one pixel: 2 for width 1,
    // 3 for width 4, 4 for width 5. A stroke drawn beyond the snapshot would leave pixels that
    // undo cannot restore.
    HistPenRec *r = (HistPenRec *)SnapRecord(doc, frame, type, sizeof(HistPenRec), offsetof(HistPenRec, count), count,
                                             points, PointsBox(count, points), (width + 3) / 2, 1,
                                             SnapImage | SnapMask, &b);
    if (!r)
        return Unrecorded(doc, frame);
    r->width = (int16_t)width, r->pattern = (int16_t)pattern, r->lineEnd = (int16_t)lineEnd, r->color = color;
    r->x = b.x, r->y = b.y, r->beforeImage = b.image, r->beforeMask = b.plane;
    HistPush(doc, frame, &r->head);
}

void HistAddPen(int doc, int frame, int width, int pattern, int lineEnd, COLORREF color, int count, const POINT *points)
{
    PenLike(doc, frame, HistPen, width, pattern, lineEnd, color, count, points);
}

void HistAddSpline(int doc, int frame, int width, int pattern, int lineEnd, COLORREF color, int count, const POINT *points)
{
    PenLike(doc, frame, HistSpline, width, pattern, lineEnd, color, count, points);
}

void HistAddLine(int doc, int frame, int x0, int y0, int x1, int y1, int width, int pattern, int lineEnd, COLORREF color)
{
    POINT p[2] = {{x0, y0}, {x1, y1}};
    Before b;
    // The two end points have fields of their own, so the record is made without a point array;
    // the array p serves only to find the box.
    HistLineRec *r = (HistLineRec *)SnapRecord(doc, frame, HistLine, sizeof(HistLineRec), 0, 0, nullptr,
                                               PointsBox(2, p), (width + 3) / 2, 1, SnapImage | SnapMask, &b);
    if (!r)
        return Unrecorded(doc, frame);
    r->width = (int16_t)width, r->pattern = (int16_t)pattern, r->lineEnd = (int16_t)lineEnd, r->color = color;
    r->x0 = x0, r->y0 = y0, r->x1 = x1, r->y1 = y1;
    r->x = b.x, r->y = b.y, r->beforeImage = b.image, r->beforeMask = b.plane;
    HistPush(doc, frame, &r->head);
}

static void ShapeLike(int doc, int frame, int type, int width, int pattern, int fillType, int brushType, int hatch,
                      const BMIF *brushPicture, COLORREF lineColor, COLORREF fillColor, int count, const POINT *points)
{
    if (count <= 0 || !points)
        return;
    // The Ougi outline comes from an arc the drawing engine works out, so its box is taken from
    // the engine and gets 5 pixels more margin than a polygon.
    int ougi = type == HistOugi, half = (width + 3) / 2;
    Before b;
    HistShapeRec *r = (HistShapeRec *)SnapRecord(doc, frame, type, sizeof(HistShapeRec), offsetof(HistShapeRec, count),
                                                 count, points, ougi ? OugiBox(count, points) : PointsBox(count, points),
                                                 ougi ? half + 5 : half, 1, SnapImage | SnapMask, &b);
    if (!r)
        return Unrecorded(doc, frame);
    r->width = (int16_t)width, r->pattern = (int16_t)pattern, r->fillType = (int16_t)fillType;
    // The brush reference is taken once the record exists, so the failure path has none to
    // release.
    r->brushType = brushType, r->brushHatch = hatch, r->brush = HistBrushCacheRef(brushType, brushPicture);
    r->lineColor = lineColor, r->fillColor = fillColor;
    r->x = b.x, r->y = b.y, r->beforeImage = b.image, r->beforeMask = b.plane;
    HistPush(doc, frame, &r->head);
}

void HistAddPolygon(int doc, int frame, int width, int pattern, int fillType, int brushType, int hatch,
                    const BMIF *brushPicture, COLORREF lineColor, COLORREF fillColor, int count, const POINT *points)
{
    ShapeLike(doc, frame, HistPolygon, width, pattern, fillType, brushType, hatch, brushPicture, lineColor, fillColor,
              count, points);
}

void HistAddOugi(int doc, int frame, int width, int pattern, int fillType, int brushType, int hatch,
                 const BMIF *brushPicture, COLORREF lineColor, COLORREF fillColor, int count, const POINT *points)
{
    ShapeLike(doc, frame, HistOugi, width, pattern, fillType, brushType, hatch, brushPicture, lineColor, fillColor,
              count, points);
}

// Puts two opposite corners in order, whichever way the shape was dragged: 30, 5 and 10, 25 become
// left 10, top 5, right 30, bottom 25.
static Box OvalBox(int x0, int y0, int x1, int y1)
{
    Box b = {x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0};
    return b;
}

void HistAddCircle(int doc, int frame, int width, int pattern, int fillType, int brushType, int hatch,
                   const BMIF *brushPicture, COLORREF lineColor, COLORREF fillColor, int x0, int y0, int x1, int y1)
{
    Box box = OvalBox(x0, y0, x1, y1);
    Before b;
    // With a fill type set there is no margin for the line, and the extra of 3 widens the right
    // and bottom only. For x from 10 to 30 a filled shape is saved from 10 to 32; an outline of
    // width 1 grows by 2 and is saved from 8 to 34.
    HistCircleRec *r = (HistCircleRec *)SnapRecord(doc, frame, HistCircle, sizeof(HistCircleRec), 0, 0, nullptr, box,
                                                   fillType ? 0 : (width + 3) / 2, 3, SnapImage | SnapMask, &b);
    if (!r)
        return Unrecorded(doc, frame);
    r->width = (int16_t)width, r->pattern = (int16_t)pattern, r->fillType = (int16_t)fillType;
    r->brushType = brushType, r->brushHatch = hatch, r->brush = HistBrushCacheRef(brushType, brushPicture);
    r->lineColor = lineColor, r->fillColor = fillColor;
    // The ordered corners are stored, so the direction of the drag is not kept.
    r->left = box.left, r->top = box.top, r->right = box.right, r->bottom = box.bottom;
    r->x = b.x, r->y = b.y, r->beforeImage = b.image, r->beforeMask = b.plane;
    HistPush(doc, frame, &r->head);
}

void HistAddText(int doc, int frame, int fontWidth, int fontHeight, int weight, int italic, int angle, int copyType,
                 const char *face, COLORREF color, COLORREF color2, int style, int styleX, int styleY, int x, int y,
                 const char *text)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    if (!k || !text)
        return;
    // the box the engine draws the text into: shadow and extrusion copies and turned
    // lines included, with a little margin
    DrawBox box;
    DrawTextBox(x, y, text, 1.0, 1.0, fontWidth, fontHeight, weight, italic, angle, face ? face : "", style, styleX,
                styleY, &box);
    // The margin is 2 pixels at the left and top, and the 6 added to the size leave 4 at the right
    // and bottom: a box from 50 to 150 gives px = 48 and w = 106, which ends at 154.
    int px = Held((int64_t)box.minX - 2), py = Held((int64_t)box.minY - 2);
    int w = Held((int64_t)box.maxX - box.minX + 6), h = Held((int64_t)box.maxY - box.minY + 6);
    TileImage *img;
    Plane *mask;
    // Text does not go through SnapRecord, because its box comes ready from the engine and its
    // record ends in characters, not points. Freeing the copies on failure therefore has to be
    // done here.
    if (!Snap(k, SnapImage | SnapMask, &px, &py, w, h, &img, &mask))
        return Unrecorded(doc, frame);
    int len = lstrlenA(text);
    // Only the characters are added to the size; the text array inside the struct has to cover the
    // terminator, which is copied along further down.
    HistTextRec *r = (HistTextRec *)NewRecord(HistText, sizeof(HistTextRec) + (size_t)len);
    if (!r) {
        TileImageFree(img), PlaneFree(mask);
        return Unrecorded(doc, frame);
    }
    r->fontWidth = (int16_t)fontWidth, r->fontHeight = (int16_t)fontHeight, r->weight = weight;
    r->italic = (int16_t)italic, r->angle = angle, r->copyType = (int16_t)copyType;
    // A face name that is too long is cut to HIST_FACE_CHARS - 1 characters and still terminated.
    lstrcpynA(r->face, face ? face : "", HIST_FACE_CHARS);
    r->color = color, r->color2 = color2, r->style = style, r->styleX = styleX, r->styleY = styleY;
    // textX and textY are where the text is drawn; x and y are where the snapshot goes back. They
    // differ through the margin, the shape of the text and the clipping.
    r->textX = x, r->textY = y, r->x = px, r->y = py;
    r->beforeImage = img, r->beforeMask = mask;
    memcpy(r->text, text, (size_t)len + 1);
    HistPush(doc, frame, &r->head);
}

void HistAddPenEffect(int doc, int frame, int type, int width, int pattern, int lineEnd, int count, const POINT *points)
{
    // Only the two effect pens are accepted, because the record is laid out as HistPenFxRec and
    // OwnedOf reads it that way for just these types.
    if (count <= 0 || !points || (type != HistBlurPen && type != HistSharpPen))
        return;
    Before b;
    // Only the image is saved. HistPenFxRec is given no mask here, and OwnedOf would not free one.
    HistPenFxRec *r = (HistPenFxRec *)SnapRecord(doc, frame, type, sizeof(HistPenFxRec), offsetof(HistPenFxRec, count),
                                                 count, points, PointsBox(count, points), (width + 3) / 2, 1, SnapImage,
                                                 &b);
    if (!r)
        return Unrecorded(doc, frame);
    r->width = (int16_t)width, r->pattern = (int16_t)pattern, r->lineEnd = (int16_t)lineEnd;
    r->x = b.x, r->y = b.y, r->beforeImage = b.image;
    HistPush(doc, frame, &r->head);
}

void HistAddBlurPen(int doc, int frame, int width, int pattern, int lineEnd, int count, const POINT *points)
{
    HistAddPenEffect(doc, frame, HistBlurPen, width, pattern, lineEnd, count, points);
}

void HistAddSharpPen(int doc, int frame, int width, int pattern, int lineEnd, int count, const POINT *points)
{
    HistAddPenEffect(doc, frame, HistSharpPen, width, pattern, lineEnd, count, points);
}

void HistAddSpray(int doc, int frame, int width, COLORREF color, int count, const POINT *points)
{
    if (count <= 0 || !points)
        return;
    Before b;
    // The spray's reach is taken to be that of a pen of the same width, so the margin is the same
    // as in PenLike.
    HistSprayRec *r = (HistSprayRec *)SnapRecord(doc, frame, HistSpray, sizeof(HistSprayRec),
                                                 offsetof(HistSprayRec, count), count, points, PointsBox(count, points),
                                                 (width + 3) / 2, 1, SnapImage | SnapMask, &b);
    if (!r)
        return Unrecorded(doc, frame);
    r->width = (int16_t)width, r->color = color, r->x = b.x, r->y = b.y;
    r->beforeImage = b.image, r->beforeMask = b.plane;
    HistPush(doc, frame, &r->head);
}

// Alpha strokes and shapes with points (types 27, 29, 30, 32).
static void AlphaPoints(int doc, int frame, int type, int width, int a, int level, int mode, int count,
                        const POINT *points)
{
    if (count <= 0 || !points)
        return;
    // The three layouts differ in size and in where count lies, so both are chosen by type before
    // the record is allocated. Ougi and polygon share the last one.
    size_t size, countOffset;
    if (type == HistAlphaPen)
        size = sizeof(HistAlphaPenRec), countOffset = offsetof(HistAlphaPenRec, count);
    else if (type == HistAlphaBlur)
        size = sizeof(HistAlphaBlurRec), countOffset = offsetof(HistAlphaBlurRec, count);
    else
        size = sizeof(HistAlphaShapeRec), countOffset = offsetof(HistAlphaShapeRec, count);
    int ougi = type == HistAlphaOugi, half = (width + 3) / 2;
    Before b;
    HistRecord *r = SnapRecord(doc, frame, type, size, countOffset, count, points,
                               ougi ? OugiBox(count, points) : PointsBox(count, points), ougi ? half + 5 : half, 1,
                               SnapPlane, &b);
    if (!r)
        return Unrecorded(doc, frame);
    // This choice must follow the one above exactly; filling a record through a struct other than
    // the one it was sized for would write to the wrong fields.
    if (type == HistAlphaPen) {
        HistAlphaPenRec *p = (HistAlphaPenRec *)r;
        // The one shared argument ends up in endStyle here and in fill for the shapes below.
        p->width = (int16_t)width, p->endStyle = (int16_t)a, p->level = (int16_t)level, p->mode = (int16_t)mode;
        p->x = b.x, p->y = b.y, p->beforePlane = b.plane;
    } else if (type == HistAlphaBlur) {
        HistAlphaBlurRec *p = (HistAlphaBlurRec *)r;
        // The blur record takes only the width and the points, which is why HistAddAlphaBlur
        // passes zeros for the other settings.
        p->width = (int16_t)width, p->x = b.x, p->y = b.y, p->beforePlane = b.plane;
    } else {
        HistAlphaShapeRec *p = (HistAlphaShapeRec *)r;
        p->width = (int16_t)width, p->fill = (int16_t)a, p->level = (int16_t)level, p->mode = (int16_t)mode;
        p->x = b.x, p->y = b.y, p->beforePlane = b.plane;
    }
    HistPush(doc, frame, r);
}

void HistAddAlphaPen(int doc, int frame, int width, int endStyle, int level, int mode, int count, const POINT *points)
{
    AlphaPoints(doc, frame, HistAlphaPen, width, endStyle, level, mode, count, points);
}

void HistAddAlphaOugi(int doc, int frame, int width, int fill, int level, int mode, int count, const POINT *points)
{
    AlphaPoints(doc, frame, HistAlphaOugi, width, fill, level, mode, count, points);
}

void HistAddAlphaPolygon(int doc, int frame, int width, int fill, int level, int mode, int count, const POINT *points)
{
    AlphaPoints(doc, frame, HistAlphaPolygon, width, fill, level, mode, count, points);
}

void HistAddAlphaBlur(int doc, int frame, int width, int count, const POINT *points)
{
    AlphaPoints(doc, frame, HistAlphaBlur, width, 0, 0, 0, count, points);
}

void HistAddAlphaLine(int doc, int frame, int x0, int y0, int x1, int y1, int width, int endStyle, int level, int mode)
{
    POINT p[2] = {{x0, y0}, {x1, y1}};
    Before b;
    // Snapshots the transparency plane alone, since the image is not part of this record. As with
    // HistAddLine, the end points are plain fields and no point array is made.
    HistAlphaLineRec *r = (HistAlphaLineRec *)SnapRecord(doc, frame, HistAlphaLine, sizeof(HistAlphaLineRec), 0, 0,
                                                         nullptr, PointsBox(2, p), (width + 3) / 2, 1, SnapPlane, &b);
    if (!r)
        return Unrecorded(doc, frame);
    r->width = (int16_t)width, r->endStyle = (int16_t)endStyle, r->level = (int16_t)level, r->mode = (int16_t)mode;
    r->x0 = x0, r->y0 = y0, r->x1 = x1, r->y1 = y1;
    r->x = b.x, r->y = b.y, r->beforePlane = b.plane;
    HistPush(doc, frame, &r->head);
}

void HistAddAlphaCircle(int doc, int frame, int width, int fill, int level, int mode, int x0, int y0, int x1, int y1)
{
    Box box = OvalBox(x0, y0, x1, y1);
    Before b;
    // The margins follow HistAddCircle: none for a filled shape, half the line width and a little
    // more for an outline, and 3 extra pixels at the right and bottom in both cases.
    HistAlphaCircleRec *r = (HistAlphaCircleRec *)SnapRecord(doc, frame, HistAlphaCircle, sizeof(HistAlphaCircleRec), 0,
                                                             0, nullptr, box, fill ? 0 : (width + 3) / 2, 3, SnapPlane,
                                                             &b);
    if (!r)
        return Unrecorded(doc, frame);
    r->width = (int16_t)width, r->fill = (int16_t)fill, r->level = (int16_t)level, r->mode = (int16_t)mode;
    r->left = box.left, r->top = box.top, r->right = box.right, r->bottom = box.bottom;
    r->x = b.x, r->y = b.y, r->beforePlane = b.plane;
    HistPush(doc, frame, &r->head);
}
