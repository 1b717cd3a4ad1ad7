/*
 * The frame manager's list operations and grid geometry: pure functions over the entry
 * array, without windows, so that the tests call them directly.
 */
#include <string.h>
#include "koma_mgr.h"

// Keeps the frame list in groups, works out where a dragged entry lands, and maps between list
// positions and cells of the scrolled grid. Group ranks the flags (live 0, deleted 1, removed 2,
// both 3) and KomaListSort orders by that rank, so range moves and insertions end with a sort that
// pulls a misplaced entry back into its group. The destination functions count on that grouping.
// On the grid side KomaGridComputeLayout has to fill the geometry first, because the row, index
// and rectangle functions divide by its columns and cell sizes.
static int Group(const KomaListEntry *e)
{
    int removed = (e->flags & KOMA_ENTRY_REMOVED) ? 1 : 0;
    int deleted = (e->flags & KOMA_ENTRY_DELETED) ? 1 : 0;
    return 2 * removed + deleted;
}

void KomaListSort(KomaListEntry *entries, int count)
{
    if (!entries || count < 2)
        return;
    // sortPos takes the position before this sort; lists of fewer than two entries return earlier
    // and keep their old value.
    for (int i = 0; i < count; i++)
        entries[i].sortPos = i;
    /* key: group, then the old position (insertion sort: stable) */
    for (int i = 1; i < count; i++) {
        KomaListEntry e = entries[i];
        int g = Group(&e);
        int j = i;
        while (j > 0) {
            if (Group(&entries[j - 1]) <= g)
                break;
            entries[j] = entries[j - 1];
            j--;
        }
        entries[j] = e;
    }
}

// The index to is the entry's final position, counted after its removal: in A B C D E, moving 1 to
// 3 gives A C D B E. Groups are not checked here; the caller sorts afterwards.
int KomaListMoveEntry(KomaListEntry *entries, int count, int from, int to)
{
    if (!entries || from == to || from < 0 || to < 0 || from >= count || to >= count)
        return 0;
    KomaListEntry e = entries[from];
    if (from < to)
        memmove(&entries[from], &entries[from + 1], (size_t)(to - from) * sizeof e);
    else
        memmove(&entries[to + 1], &entries[to], (size_t)(from - to) * sizeof e);
    entries[to] = e;
    return 1;
}

int KomaListMoveRangeOf(KomaListEntry *entries, int count, int dest, int first, int last)
{
    int moved = 0;
    if (first > last) {
        int t = first;
        first = last, last = t;
    }
    if (entries && first >= 0 && last < count && dest >= 0 && dest < count && (dest < first || dest > last)) {
        int n = last - first + 1;
        // Each pass moves one entry and the block shifts under the fixed source index, which keeps
        // its inner order. Moving 3..4 of A B C D E to 1 gives A E B C D, then A D E B C.
        // Downwards the block ends at dest instead of starting there.
        for (int i = 0; i < n; i++)
            moved |= dest < first ? KomaListMoveEntry(entries, count, last, dest)
                                  : KomaListMoveEntry(entries, count, first, dest);
    }
    KomaListSort(entries, count);
    return moved;
}

// Returns count, not -1, when no entry has the flag or the array is null, so callers test the
// result against count.
int KomaListFirstWith(const KomaListEntry *entries, int count, uint32_t flag)
{
    for (int i = 0; entries && i < count; i++)
        if (entries[i].flags & flag)
            return i;
    return count;
}

int KomaListPlaceNew(KomaListEntry *entries, int count, int firstNew, int n, int dest, int deleted)
{
    if (!entries || firstNew < 0 || n < 1 || firstNew + n > count)
        return -1;
    // The selected flag is the marker by which the block is found again after sorting, so the
    // caller must have cleared all other selections.
    entries[firstNew].flags |= KOMA_ENTRY_SELECTED;
    if (deleted)
        for (int i = firstNew; i < firstNew + n; i++)
            entries[i].flags |= KOMA_ENTRY_DELETED;
    KomaListSort(entries, count);
    int sel = KomaListFirstWith(entries, count, KOMA_ENTRY_SELECTED);
    if (dest >= 0 && sel < count)
        KomaListMoveRangeOf(entries, count, dest, sel, sel + n - 1);
    sel = KomaListFirstWith(entries, count, KOMA_ENTRY_SELECTED);
    return sel < count ? sel : -1;
}

/* ---- the destination of a move ---- */

static int IsDeleted(const KomaListEntry *e) { return (e->flags & KOMA_ENTRY_DELETED) ? 1 : 0; }

static int Usable(const KomaListEntry *entries, int count, int i)
{
    return entries && i >= 0 && i < count && !(entries[i].flags & KOMA_ENTRY_REMOVED);
}

// 1 when anchor and t are both live or both deleted: only then does "before or after" matter, as
// otherwise the group border decides the place.
int KomaOrderAsks(const KomaListEntry *entries, int count, int anchor, int t)
{
    if (!Usable(entries, count, anchor) || !Usable(entries, count, t))
        return 0;
    return IsDeleted(&entries[anchor]) == IsDeleted(&entries[t]);
}

int KomaOrderDestination(const KomaListEntry *entries, int count, int anchor, int t, int answer)
{
    if (!Usable(entries, count, anchor) || !Usable(entries, count, t))
        return -1;
    int firstDeleted = KomaListFirstWith(entries, count, KOMA_ENTRY_DELETED);
    int ad = IsDeleted(&entries[anchor]), td = IsDeleted(&entries[t]);
    if (!ad && td) /* to the end of the live frames */
        return firstDeleted - 1;
    if (ad && !td) /* to the start of the deleted frames */
        return firstDeleted < anchor ? firstDeleted : anchor;
    int dest;
    // Taking the anchor out shifts later entries down by one. With anchor 1 and t 4, "before" is 3
    // and "after" is 4; with anchor 4 and t 1 they are 1 and 2. Answer 0 means no move.
    if (answer < 0)
        dest = anchor < t ? t - 1 : t;
    else if (answer > 0)
        dest = anchor < t ? t : t + 1;
    else
        return -1;
    if (dest >= count)
        dest = count - 1;
    /* deleted frames stay after the live ones */
    if (!ad && Usable(entries, count, dest) && IsDeleted(&entries[dest]))
        dest--;
    else if (ad && Usable(entries, count, dest) && !IsDeleted(&entries[dest]))
        dest++;
    return dest;
}

/* ---- grid geometry ---- */

int KomaGridCellSize(int viewSize)
{
    static const int sizes[4] = {104, 78, 52, 32};
    return viewSize >= 0 && viewSize < 4 ? sizes[viewSize] : 52;
}

void KomaGridComputeLayout(KomaGridGeom *g, int viewSize, int paneW, int paneH)
{
    g->size = KomaGridCellSize(viewSize);
    g->details = viewSize == 3;
    int usable = paneW - 20;
    /* a pane narrower than its margin still lays out one column of one pixel or more:
       the column width divides every position */
    if (usable < 1)
        usable = 1;
    g->colW = g->details ? usable : g->size;
    g->columns = usable / g->colW;
    if (g->columns < 1)
        g->columns = 1;
    // Example for view 0 and a 440 by 300 pane: usable 420, 4 columns of 104, rows of 116, 2 rows,
    // so visible is 8.
    g->rowH = g->details ? 32 : g->size + 12;
    int rows = paneH / g->rowH;
    if (rows < 1) /* a pane lower than a row still shows (part of) one */
        rows = 1;
    g->visible = g->columns * rows;
    if (g->top < 0)
        g->top = 0;
    // The scroll offset is rounded down to a whole row: 250 becomes 232 with rows of 116.
    g->top -= g->top % g->rowH;
}

int KomaGridLastRow(const KomaGridGeom *g, int count)
{
    // Rounds (count - visible) / columns up: 10 entries, 4 columns and 8 visible give 5 / 4 = 1,
    // the highest row that may stand at the top.
    int last = (count + g->columns - g->visible - 1) / g->columns;
    return last > 0 ? last : 0;
}

int KomaGridIndexAt(const KomaGridGeom *g, int x, int y)
{
    if (x < 0 || g->top + y < 0 || g->colW < 1 || g->rowH < 1)
        return -1;
    // An x beyond the last column yields an index of the following row; KomaGridHitTest weeds this
    // out by testing the cell's rectangle.
    int64_t index = (int64_t)((g->top + y) / g->rowH) * g->columns + x / g->colW;
    return index > 0x7FFFFFFF ? 0x7FFFFFFF : (int)index;
}

void KomaGridCellRect(const KomaGridGeom *g, int n, RECT *r)
{
    int row = n / g->columns, col = n % g->columns;
    r->left = col * g->colW;
    r->right = r->left + g->colW;
    r->top = row * g->rowH - g->top;
    r->bottom = r->top + g->rowH;
}

// *index is written even when the result is 0 and may then be -1 or past the list. A hit needs a
// point at least 2 pixels inside the cell.
int KomaGridHitTest(const KomaGridGeom *g, const KomaListEntry *entries, int count, int x, int y, int *index)
{
    int i = KomaGridIndexAt(g, x, y);
    if (index)
        *index = i;
    if (i < 0 || i >= count || !entries || (entries[i].flags & KOMA_ENTRY_REMOVED))
        return 0;
    RECT r;
    KomaGridCellRect(g, i, &r);
    return x >= r.left + 2 && x < r.right - 2 && y >= r.top + 2 && y < r.bottom - 2;
}

void KomaThumbFit(int w, int h, int size, int *outW, int *outH)
{
    int box = size - 8;
    if (box < 1) /* a tiny cell still fits the picture into one pixel, never divides by 0 */
        box = 1;
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    double ww = w < box ? w : box, hh = h < box ? h : box;
    // The scale is at least 1, so small pictures are not enlarged. A 200 by 100 picture in a cell
    // of 104 has box 96 and scale 200 / 96, giving 96 by 48.
    double sx = w / ww, sy = h / hh, scale = sx > sy ? sx : sy;
    int dw = (int)(w / scale + 0.5), dh = (int)(h / scale + 0.5);
    *outW = dw < 1 ? 1 : dw;
    *outH = dh < 1 ? 1 : dh;
}

// The smallest of w - 14, h - 26 and 104, but at least 1: 110 by 140 gives 96.
int KomaSelectBoxSize(int w, int h)
{
    int s = w - 14 < 104 ? w - 14 : 104;
    if (h - 26 < s)
        s = h - 26;
    return s < 1 ? 1 : s;
}
