// The thumbnail grid of the open-picture dialog: one cell per picture file of the
// current folder and type filter, with its thumbnail, name and badges. Thumbnails come
// from the folder's thumbnail store, from small files read here, or from the thumbnail
// server (vp_client.cpp); visible cells first. Local loading is cut into single steps
// so input and server replies are handled between them.
#include <windows.h>
#include <windowsx.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "imglist.h"
#include "trovik_proto.h"
#include "vp_internal.h"
#include "zlvdir.h"
#include "zlvole.h"
#include "zlvutil.h"
#include "zlvvm.h"

#ifndef WM_MOUSEWHEEL
// Defined by hand for headers that lack the constant; without it the wheel case in GridProc would
// not compile there.
#define WM_MOUSEWHEEL 0x020A
#endif

namespace {

const UINT_PTR kPollTimer = 1;
// Serves twice: as the timer period and as the length of the window after timerSetAt in which
// GridProc lets a kMsgLoadNext run a step.
const UINT kPollMs = 100;
const char kPaneClass[] = "PictViewPanClass";
const char kGridClass[] = "PictViewClass";

// The name must be longer than the ending itself, so a file called just ".lnk" is not taken for a
// shortcut.
bool IsLnk(const char *name)
{
    // The length test comes first because name + n - 4 would point before the string for a shorter
    // name.
    size_t n = strlen(name);
    return n > 4 && lstrcmpiA(name + n - 4, ".lnk") == 0;
}

// "%s\%s" of the current folder and a name; 0 when it does not fit.
int JoinPath(char *out, int outSize, const char *name)
{
    // A root such as "C:\" already ends in a separator, so "a.bmp" gives "C:\a.bmp", while
    // "C:\pics" gets one added and gives "C:\pics\a.bmp". In code page 932 the second byte of a
    // double-byte character can have the value of a backslash, so a final backslash preceded by a
    // lead byte is not counted as a separator.
    const char *f = g_vp.folder;
    size_t n = strlen(f);
    bool slash = n && f[n - 1] == '\\' && !(n >= 2 && IsDBCSLeadByteEx(932, (BYTE)f[n - 2]));
    // snprintf returns the length it wanted to write, so a result of outSize or more means the
    // path was cut. Callers then skip the file instead of using a shortened path.
    int w = snprintf(out, outSize, slash ? "%s%s" : "%s\\%s", f, name);
    return w > 0 && w < outSize;
}

// ---- sorting ----

const char *ExtensionOf(const char *name)
{
    // Returns a pointer into name, just past the last dot that has a character after it:
    // "a.tar.gz" gives "gz", while "a." and "a" give null. Double-byte pairs are stepped over
    // whole so a second byte is not examined as a character of its own.
    const char *dot = nullptr;
    for (const char *p = name; *p; p++) {
        if (IsDBCSLeadByteEx(932, (BYTE)*p) && p[1]) {
            p++;
            continue;
        }
        if (*p == '.' && p[1])
            dot = p + 1;
    }
    return dot;
}

// Compares instead of subtracting, since the difference of two unsigned times need not fit the
// sign of an int.
int CompareTime(DWORD a, DWORD b) { return a < b ? -1 : a > b ? 1 : 0; }

// The one ordering behind both SortCells and the binary search in VpFindCell, so a change here
// affects both. Size takes no part in it; VpFindCell checks the size separately. Without options
// the order is by name, ascending.
int CompareCells(const VpCell *a, const VpCell *b)
{
    int r = 0;
    switch (g_vp.options ? g_vp.options->sortKey : 0) {
    case 1:
        // Equal times fall back to the name, so files written at the same moment still get a
        // definite order.
        r = CompareTime(a->time, b->time);
        if (!r)
            r = lstrcmpiA(a->name, b->name);
        break;
    case 2: {
        const char *ea = ExtensionOf(a->name), *eb = ExtensionOf(b->name);
        // Names without an extension come before those with one, and two without are equal here
        // and go on to the name comparison. The null cases are settled first because lstrcmpiA
        // should see just real extensions.
        r = !ea ? (eb ? -1 : 0) : !eb ? 1 : lstrcmpiA(ea, eb);
        if (!r)
            r = lstrcmpiA(a->name, b->name);
        if (!r)
            r = CompareTime(a->time, b->time);
        break;
    }
    default:
        r = lstrcmpiA(a->name, b->name);
        if (!r)
            r = CompareTime(a->time, b->time);
        break;
    }
    // The whole result is negated, tie-breakers included, so descending order is the exact mirror
    // of ascending.
    return (g_vp.options && !g_vp.options->sortAscending) ? -r : r;
}

// Insertion sort, each place found by binary search.
void SortCells(void)
{
    // Cells below i are already in order. Cell i is held in c while the larger ones move up by
    // one. Cells are moved as raw bytes, so each name pointer travels with its cell, but indices
    // change: whatever must survive a sort has to refer to a cell by path, as the local queue
    // does.
    for (int i = 1; i < g_vp.count; i++) {
        VpCell c = g_vp.cells[i];
        int lo = 0, hi = i;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            // With <= the search ends behind equal cells, so cells that compare equal keep their
            // previous order and nothing is moved for them.
            if (CompareCells(&g_vp.cells[mid], &c) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < i) {
            memmove(&g_vp.cells[lo + 1], &g_vp.cells[lo], (i - lo) * sizeof(VpCell));
            g_vp.cells[lo] = c;
        }
    }
}

// ---- geometry and scroll bar ----

int ClientH(void)
{
    // Stays 0 without a grid window, and CellVisible then reports no cell as visible.
    RECT r = {};
    if (g_vp.grid)
        GetClientRect(g_vp.grid, &r);
    return r.bottom;
}

void SetBar(void)
{
    // Columns is the divisor below and is 0 until VpGridLayout has run.
    if (!g_vp.grid || g_vp.columns <= 0)
        return;
    // The highest row that may stand at the top: the cells beyond one page, rounded up to rows.
    // With 50 cells, 5 columns and 20 per page it is (50 + 5 - 20 - 1) / 5 = 6, that is 10 rows
    // less the 4 shown. Few cells make it negative, hence the clamp to 0.
    int max = (g_vp.count + g_vp.columns - g_vp.perPage - 1) / g_vp.columns;
    if (max < 0)
        max = 0;
    int page = g_vp.perPage / g_vp.columns;
    // The bar counts rows while offset counts pixels, so offset is divided by rowH here and
    // ScrollTo multiplies it back.
    SetScrollParam(g_vp.grid, SB_VERT, g_vp.offset / g_vp.rowH, 0, max, page > 0 ? page : 1, TRUE);
    EnableScrollBar(g_vp.grid, SB_VERT, max > 0 ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
}

// Client coordinates of cell i with the scroll offset taken off, so top is negative for rows
// scrolled away. Also valid for indices past the last cell, which OnPaint uses to clear the empty
// places. Columns must be at least 1.
RECT CellRect(int i)
{
    RECT r;
    r.left = (i % g_vp.columns) * g_vp.cellW;
    r.top = (i / g_vp.columns) * g_vp.rowH - g_vp.offset;
    r.right = r.left + g_vp.cellW;
    r.bottom = r.top + g_vp.rowH;
    return r;
}

// A cell showing just one pixel row counts as visible; one that merely touches the edge does not.
bool CellVisible(int i)
{
    RECT r = CellRect(i);
    return r.bottom > 0 && r.top < ClientH();
}

// ---- local queue ----

void RingFree(void)
{
    // Frees the paths the waiting items own but keeps the ring's buffer for the next round. Items
    // may wrap round the end of the buffer, hence the modulo.
    for (int i = 0; i < g_vp.ringCount; i++)
        RasFree(g_vp.ring[(g_vp.ringFirst + i) % g_vp.ringCap].path);
    g_vp.ringCount = 0;
    g_vp.ringFirst = 0;
}

// ---- thumbnails ----

COLORREF PickSelectionColour(void)
{
    // Picks the pure red, green or blue farthest from the two bevel colours, by the sum of squared
    // RGB distances, so that a selection border stands out from the bevel next to it.
    COLORREF sh = GetSysColor(COLOR_BTNSHADOW), hi = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF pure[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    long d[3];
    for (int k = 0; k < 3; k++) {
        long s = 0;
        const COLORREF others[2] = {sh, hi};
        for (COLORREF o : others) {
            long dr = GetRValue(pure[k]) - GetRValue(o), dg = GetGValue(pure[k]) - GetGValue(o),
                 db = GetBValue(pure[k]) - GetBValue(o);
            s += dr * dr + dg * dg + db * db;
        }
        d[k] = s;
    }
    // Blue must be strictly ahead of both; red wins a tie with green. With a shadow of
    // (128,128,128) and a white highlight each sum is 48897 + 130050 = 178947, so the result is
    // red.
    if (d[2] > d[0] && d[2] > d[1])
        return pure[2];
    return d[0] >= d[1] ? pure[0] : pure[1];
}

// Cell flags from a store entry's flags.
DWORD FlagsFromStore(DWORD f)
{
    // Store flags and cell flags are separate bit sets, so the bits are translated one by one
    // instead of copied.
    return ((f & RAS_SN_ANIMATION) ? CELL_ANIMATION : 0) | ((f & RAS_SN_INTERLACE) ? CELL_INTERLACE : 0) |
           ((f & RAS_SN_LZWKNOWN) ? CELL_LZWKNOWN : 0) | ((f & RAS_SN_USELZW) ? CELL_USELZW : 0);
}

}  // namespace

VpState g_vp;

// Tells whether the thumbnail store may be used for the folder's kind of drive. Bit n of
// storeDrives stands for the GetDriveType value n: a fixed disk is 3, so its bit is 8. Without
// options the answer is no.
int VpDriveAllowed(const char *folder)
{
    if (!g_vp.options)
        return 0;
    int type;
    if (folder[0] == '\\' && folder[1] == '\\') {
        // A path starting with two backslashes has no drive letter to ask about and is treated as
        // DRIVE_REMOTE, which is 4.
        type = 4;
    } else {
        char root[4] = {folder[0], ':', '\\', 0};
        // For a folder without a drive letter, a null root makes Windows look at the drive of the
        // current directory.
        type = (folder[0] && folder[1] == ':') ? (int)GetDriveTypeA(root) : (int)GetDriveTypeA(nullptr);
    }
    return type >= 0 && type < 32 && (g_vp.options->storeDrives & (1 << type)) != 0;
}

// Accepts indices out of range and a missing grid window, and does nothing for them. The repaint
// is asked for without erasing, since DrawCell fills the cell's background itself.
void VpRepaintCell(int i)
{
    if (!g_vp.grid || i < 0 || i >= g_vp.count)
        return;
    RECT r = CellRect(i);
    InvalidateRect(g_vp.grid, &r, FALSE);
}

void VpQueueClear(void) { RingFree(); }

// Adds a load job at the end of the ring with its own copy of the path, freed by QueueStep or
// RingFree. When memory runs out the job is dropped and the ring stays as it was. Pushing starts
// nothing: the caller must follow with VpQueueStart.
void VpQueuePush(const char *path, int smooth)
{
    if (g_vp.ringCount == g_vp.ringCap) {
        int cap = g_vp.ringCap ? g_vp.ringCap * 2 : 64;
        VpQueueItem *grown = (VpQueueItem *)RasMalloc(cap * (int)sizeof(VpQueueItem));
        if (!grown)
            return;
        // Copying in queue order unrolls the ring, which is why ringFirst becomes 0. With capacity
        // 64 and ringFirst 60, item 5 sits at (60 + 5) % 64 = 1 and moves to index 5; a plain
        // block copy would break the order once the modulus is 128.
        for (int i = 0; i < g_vp.ringCount; i++)
            grown[i] = g_vp.ring[(g_vp.ringFirst + i) % g_vp.ringCap];
        if (g_vp.ring)
            RasFree(g_vp.ring);
        g_vp.ring = grown;
        g_vp.ringCap = cap;
        g_vp.ringFirst = 0;
    }
    char *copy = (char *)RasMalloc((int)strlen(path) + 1);
    if (!copy)
        return;
    strcpy(copy, path);
    // The free place right behind the newest item. The growth above guarantees there is one, so
    // ringFirst is not overwritten.
    VpQueueItem *slot = &g_vp.ring[(g_vp.ringFirst + g_vp.ringCount) % g_vp.ringCap];
    slot->path = copy;
    slot->smooth = smooth;
    g_vp.ringCount++;
}

// Keeps local loading going: steps follow each other by posted messages for 100 ms,
// then one per timer tick, each tick opening another 100 ms window.
void VpQueueStart(void)
{
    if (!g_vp.grid || !g_vp.ringCount)
        return;
    // Both paths are armed: the posted message takes the next step at once while the window is
    // open, and the timer continues after messages come too late and are ignored.
    PostMessageA(g_vp.grid, kMsgLoadNext, 0, 0);
    // A running timer is left alone, because restarting it at each step would also move timerSetAt
    // and the window would not close.
    if (!g_vp.timerOn) {
        SetTimer(g_vp.grid, kPollTimer, kPollMs, nullptr);
        g_vp.timerOn = true;
        g_vp.timerSetAt = GetMessageTime();
    }
}

static void QueueStep(void)
{
    if (!g_vp.ringCount)
        return;
    // The item is copied out and taken off the ring before loading, because VpLoadCellLocal may
    // push a retry, which can replace the ring's buffer. The path belongs to this function from
    // here until it is freed below.
    VpQueueItem it = g_vp.ring[g_vp.ringFirst];
    g_vp.ringFirst = (g_vp.ringFirst + 1) % g_vp.ringCap;
    g_vp.ringCount--;
    // The cell is looked up by path at this moment, since a sort may have moved it after the job
    // was queued. A path that no longer belongs to the grid is skipped and the queue goes on.
    int i = VpFindCell(it.path);
    if (i >= 0)
        VpLoadCellLocal(i, it.smooth);
    RasFree(it.path);
    VpQueueStart();
}

// Turns a full path into the index of its cell, or -1 when it is not in the current folder or has
// no cell. Relies on the cells being in CompareCells order. It can re-sort the cells as a side
// effect, so indices and cell pointers obtained before the call may be out of date afterwards.
int VpFindCell(const char *path)
{
    const char *slash = nullptr;
    for (const char *p = path; *p; p++) {
        if (IsDBCSLeadByteEx(932, (BYTE)*p) && p[1]) {
            p++;
            continue;
        }
        if (*p == '\\')
            slash = p;
    }
    if (!slash || !g_vp.count)
        return -1;
    char folder[512];
    int fl = (int)(slash - path);
    if (fl >= (int)sizeof folder)
        return -1;
    memcpy(folder, path, fl);
    folder[fl] = 0;
    // The path was cut before its last separator, so the folder's closing backslash must go too:
    // for "C:\a.bmp" both sides then read "C:".
    char mine[512];
    lstrcpynA(mine, g_vp.folder, sizeof mine);
    size_t ml = strlen(mine);
    if (ml && mine[ml - 1] == '\\')
        mine[ml - 1] = 0;
    if (lstrcmpiA(folder, mine) != 0)
        return -1;
    const char *name = slash + 1;
    // For a shortcut the target's time and size are read, as VpGridFill did when it made the cell;
    // the shortcut's own values would not match.
    DWORD st[3] = {};
    char target[1024];
    WIN32_FIND_DATAA fd;
    if (IsLnk(name) && GetLinkTargetFile(path, target, &fd) && target[0])
        ZlvGetFileStatus(target, st);
    else
        ZlvGetFileStatus(path, st);
    // The first pass searches with the file's present time and size. If the file has changed since
    // the folder was read, the cell is found by name, brought up to date and sorted again, and the
    // second pass finds it at its new place.
    for (int pass = 0; pass < 2; pass++) {
        VpCell key = {};
        key.name = (char *)name;
        key.time = st[1];
        key.size = st[2];
        int lo = 0, hi = g_vp.count - 1;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            int c = CompareCells(&g_vp.cells[mid], &key);
            if (c == 0) {
                // An equal name and time with another size means the cell's data is outdated, so
                // the search is left and the update below follows.
                if (g_vp.cells[mid].size == st[2])
                    return mid;
                break;
            }
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        // A second failure ends the search, and a file of size 0, which is also what st starts
        // with, is not used to update a cell.
        if (pass || st[2] == 0)
            return -1;
        int found = -1;
        // A plain scan by name, because the outdated time may be part of the sort order and would
        // mislead a binary search.
        for (int i = 0; i < g_vp.count; i++)
            if (lstrcmpiA(g_vp.cells[i].name, name) == 0) {
                found = i;
                break;
            }
        if (found < 0)
            return -1;
        g_vp.cells[found].time = st[1];
        g_vp.cells[found].size = st[2];
        // The new time may belong elsewhere in the order, and the next pass needs a sorted array.
        // All cells may have moved, hence the full repaint.
        SortCells();
        InvalidateRect(g_vp.grid, nullptr, FALSE);
    }
    return -1;
}

// A thumbnail arrives for cell i (from the file, the store or the server): into the
// image list, the cell records it, a copy goes into the store.
void VpCellTakeThumb(int i, const BMIF *thumb, int w, int h, int type, DWORD cellFlags, int smooth)
{
    VpCell *c = &g_vp.cells[i];
    int tw = 0, th = 0;
    // An entry of 0 means the list did not take the image; the cell then stays unloaded and a
    // later round can ask for it again.
    int entry = ImgListAddImageOpaque(g_vp.imageList, smooth, thumb, &tw, &th);
    if (!entry)
        return;
    c->entry = entry;
    c->thumbW = tw;
    c->thumbH = th;
    c->picW = w;
    c->picH = h;
    c->type = type;
    // Old properties are cleared before the new ones go in, so a cell loaded again in another
    // quality does not keep stale flags. The selection and request bits are left untouched.
    c->state = (c->state & ~(CELL_ANIMATION | CELL_INTERLACE | CELL_LZWKNOWN | CELL_USELZW | CELL_SMOOTH)) |
               cellFlags | (smooth ? CELL_SMOOTH : 0) | CELL_LOADED;
    if (g_vp.store) {
        // The store gets its own copy because thumb stays with the caller, and VpLoadCellLocal
        // frees it after this returns. A successful put hands the copy over to the store; a failed
        // one leaves it here to be freed.
        int bytes = RasGetBMIFSize(thumb);
        BMIF *copy = bytes > 0 ? (BMIF *)RasMalloc(bytes) : nullptr;
        if (copy) {
            memcpy(copy, thumb, bytes);
            if (!RasSamnairPut2(0, g_vp.store, c->name, c->time, c->size, w, h, type,
                                (cellFlags & CELL_ANIMATION) != 0, (cellFlags & CELL_INTERLACE) != 0,
                                (cellFlags & CELL_LZWKNOWN) != 0, (cellFlags & CELL_USELZW) != 0, smooth, copy))
                RasFree(copy);
        }
    }
    VpRepaintCell(i);
}

// Makes cell i's thumbnail in the dialog: from its store entry, else from the file.
void VpLoadCellLocal(int i, int smooth)
{
    VpCell *c = &g_vp.cells[i];
    // While busy is set, GridProc ignores scroll bar messages and mouse buttons. Each return below
    // has to clear it, or the grid would stay deaf to them.
    g_vp.busy = true;
    // A stored thumbnail is used as it is, without opening the picture file. Its sizes and flags
    // were already put into the cell by VpGridFill.
    if (c->stored) {
        BMIF *b = RasSamnairGetBMIF(0, 0, c->stored);
        if (b) {
            int tw = 0, th = 0;
            int entry = ImgListAddImageOpaque(g_vp.imageList, (c->state & CELL_SMOOTH) != 0, b, &tw, &th);
            RasFree(b);
            if (entry) {
                c->entry = entry;
                c->thumbW = tw;
                c->thumbH = th;
            }
            c->state |= CELL_LOADED;
            c->stored = nullptr;
            VpRepaintCell(i);
        } else {
            // The attempts are counted in the CELL_ATTEMPTS bits of state and masked so that the
            // count cannot spill into neighbouring flags. On reaching 16 the store entry is given
            // up, and the retry queued below then goes to the picture file.
            c->state = (c->state & ~CELL_ATTEMPTS) | (((c->state & CELL_ATTEMPTS) + 1) & CELL_ATTEMPTS);
            if ((c->state & CELL_ATTEMPTS) >= 16)
                c->stored = nullptr;
            char path[1024];
            if (JoinPath(path, sizeof path, c->name)) {
                VpQueuePush(path, (c->state & CELL_SMOOTH) != 0);
                VpQueueStart();
            }
        }
        g_vp.busy = false;
        return;
    }
    // The same file can be queued more than once; a cell that already has its thumbnail is not
    // made again.
    if (c->state & CELL_LOADED) {
        g_vp.busy = false;
        return;
    }
    char path[1024];
    if (!JoinPath(path, sizeof path, c->name)) {
        g_vp.busy = false;
        return;
    }
    if (IsLnk(c->name)) {
        char target[1024];
        WIN32_FIND_DATAA fd;
        // From here the target is read instead of the shortcut, while the cell and its store entry
        // keep the shortcut's name. If the target cannot be found, path stays as it is.
        if (GetLinkTargetFile(path, target, &fd) && target[0])
            lstrcpynA(path, target, sizeof path);
    }
    int32_t w = 0, h = 0, rx = 0, ry = 0, type = 0, more = 0, inter = 0, lzw = 0;
    DWORD flags = 0;
    BMIF *pic = nullptr;
    int ft = GetRasFileType(path, 1);
    if (ft > 0 && RasIsLibraryVector(ft)) {
        // A vector picture has no pixel size of its own here, so it is drawn into a box: 192 for
        // smooth quality, 96 for plain. The original size comes back through w and h, and rx and
        // ry stay 0.
        int box = smooth ? 192 : 96;
        pic = RasFileLoadFirstDataFromVec(path, nullptr, box, box, 1, &w, &h, &type, &more, &inter);
    } else {
        pic = RasFileLoadFirstData3(path, nullptr, &rx, &ry, &type, &more, &inter, &lzw);
        if (pic) {
            // The cell records the full picture's size, taken before any shrinking. The height can
            // be negative in a bitmap header, which marks the row order, so its absolute value is
            // used.
            w = pic->biWidth;
            h = pic->biHeight < 0 ? -pic->biHeight : pic->biHeight;
            flags = CELL_LZWKNOWN | (lzw ? CELL_USELZW : 0);
        }
    }
    if (pic) {
        // Straight to the list's box: a wild resolution ratio never asks for a picture
        // bigger than the box.
        int tw, th;
        BMIF *thumb = pic;
        int ph = pic->biHeight < 0 ? -pic->biHeight : pic->biHeight;
        // When no scaling is called for, thumb stays the same pointer as pic. That is why it is
        // freed separately below just when the two differ; otherwise one block would be freed
        // twice.
        if (TrovikFitSize(pic->biWidth, ph, rx, ry, 104, &tw, &th))
            thumb = RasConvOneDataMagSize2(pic, tw, th, smooth ? RAS_MAG_SMOOTH : 0, nullptr, nullptr);
        if (thumb) {
            flags |= (more ? CELL_ANIMATION : 0) | (inter ? CELL_INTERLACE : 0);
            VpCellTakeThumb(i, thumb, w, h, type, flags, smooth);
            if (thumb != pic)
                RasFree(thumb);
        }
        RasFree(pic);
    }
    // A picture that could not be read ends here without CELL_LOADED, so a later round tries it
    // again.
    g_vp.busy = false;
}

// ---- filling, dropping, rounds ----

static int GrowCells(void)
{
    // Makes room for one more cell, going 16, 32, 64 and so on. The array moves when it grows, so
    // pointers to cells taken before the call are invalid after it. On failure the old array is
    // kept and 0 returned.
    if (g_vp.count < g_vp.capacity)
        return 1;
    int cap = g_vp.capacity ? g_vp.capacity * 2 : 16;
    VpCell *grown = (VpCell *)RasMalloc(cap * (int)sizeof(VpCell));
    if (!grown)
        return 0;
    ZeroMemory(grown, cap * sizeof(VpCell));
    if (g_vp.cells) {
        memcpy(grown, g_vp.cells, g_vp.count * sizeof(VpCell));
        RasFree(g_vp.cells);
    }
    g_vp.cells = grown;
    g_vp.capacity = cap;
    return 1;
}

static int AddCell(const char *name, DWORD time, DWORD size)
{
    if (!GrowCells())
        return 0;
    // The name is copied before count goes up, so running out of memory leaves no half-made cell
    // behind. VpGridDrop frees the copy.
    char *copy = (char *)RasMalloc((int)strlen(name) + 1);
    if (!copy)
        return 0;
    strcpy(copy, name);
    VpCell *c = &g_vp.cells[g_vp.count++];
    ZeroMemory(c, sizeof *c);
    c->name = copy;
    c->time = time;
    c->size = size;
    return 1;
}

static bool HasCell(const char *name)
{
    // Goes through all cells, since they are not sorted until the folder has been read completely.
    for (int i = 0; i < g_vp.count; i++)
        if (lstrcmpiA(g_vp.cells[i].name, name) == 0)
            return true;
    return false;
}

void VpGridFill(void)
{
    // Reads the folder into cells in three steps: collect the names for each pattern, sort them,
    // then attach matching store entries. It adds to the cells already there, so VpGridDrop must
    // empty the grid before another folder is read. No thumbnail is made here; that takes a
    // VpGridRound afterwards.
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    if (g_vp.dialog)
        SetCapture(g_vp.dialog);
    int allowed = VpDriveAllowed(g_vp.folder);
    g_vp.store = RasSamnairOpen(g_vp.folder, allowed);
    char list[512];
    // strtok_r writes into the string it splits, so the patterns are split in a copy.
    lstrcpynA(list, g_vp.patterns, sizeof list);
    char *save = nullptr;
    bool full = false;
    for (char *pat = strtok_r(list, ";", &save); pat && !full; pat = strtok_r(nullptr, ";", &save)) {
        while (*pat == ' ')
            pat++;
        if (!*pat)
            continue;
        char pattern[1024];
        if (!JoinPath(pattern, sizeof pattern, pat))
            continue;
        // For a pattern of a known picture type the ending is checked again, since a Windows
        // search can also match other endings, for instance through short names. "*.tif" gives the
        // ending ".tif"; "a.tiff" ends in "tiff" and is skipped. The name must also be longer than
        // the ending.
        bool known = GetRasFileType(pat, 0) != 0;
        const char *ending = pat[0] ? pat + 1 : pat;
        size_t el = strlen(ending);
        BYTE rec[ZLV_FIND_RECORD_SIZE];
        HANDLE find = nullptr;
        if (!ZlvFindFirstFile(&find, pattern, rec))
            continue;
        do {
            const char *name = ZlvFindGetFname(rec);
            // Continue in this do-while jumps to the condition at the bottom, so the search still
            // moves on to the next file.
            if (!strcmp(name, ".") || !strcmp(name, "..") || ZlvFindChkAttribute(rec, ZLV_ATTR_FOLDER))
                continue;
            size_t nl = strlen(name);
            if (known && (nl <= el || lstrcmpiA(name + nl - el, ending) != 0))
                continue;
            // A file that fits two patterns gets one cell.
            if (HasCell(name))
                continue;
            DWORD time = ZlvFindGetTimeWrite(rec), size = ZlvFindGetFileSizeLow(rec);
            if (IsLnk(name)) {
                char path[1024], target[1024];
                WIN32_FIND_DATAA fd;
                if (JoinPath(path, sizeof path, name) && GetLinkTargetFile(path, target, &fd) && target[0]) {
                    DWORD st[3];
                    if (ZlvGetFileStatus(target, st)) {
                        // A shortcut to a folder is no picture and gets no cell. For one to a
                        // file, the target's time and size are taken, so a change of the target
                        // makes the stored thumbnail count as outdated.
                        if (st[0] & ZLV_STATUS_FOLDER)
                            continue;
                        time = st[1];
                        size = st[2];
                    }
                }
            }
            if (!AddCell(name, time, size)) {
                // Out of memory: the cells made so far are kept, the search handle is still closed
                // below, and the remaining patterns are skipped.
                full = true;
                break;
            }
        } while (ZlvFindNextFile(find, rec));
        ZlvFindClose(find);
    }
    SortCells();
    g_vp.offset = 0;
    SetBar();
    if (g_vp.grid)
        InvalidateRect(g_vp.grid, nullptr, FALSE);
    for (int i = 0; g_vp.store && i < g_vp.count; i++) {
        VpCell *c = &g_vp.cells[i];
        RasSamnairEntry *e = RasSamnairGet(g_vp.store, c->name);
        // A differing time means the file changed after its thumbnail was stored, so the entry is
        // ignored and the thumbnail made anew.
        if (!e || e->time != c->time)
            continue;
        // A slot holds something when it has an image in memory or an offset. The small one is
        // preferred, and an entry with neither is no use.
        const RasSamnairSlot *slot = (e->small.image || e->small.offset) ? &e->small
                                     : (e->big.image || e->big.offset)   ? &e->big
                                                                         : nullptr;
        if (!slot)
            continue;
        c->picW = e->width;
        c->picH = e->height;
        c->type = e->type;
        c->thumbW = slot->width;
        c->thumbH = slot->height;
        c->state = (c->state & ~(CELL_LOADED | CELL_REQUESTED)) | FlagsFromStore(e->flags) |
                   ((slot->flags & RAS_SLOT_BIGSIZE) ? CELL_SMOOTH : 0);
        // Points into the open store, so it is valid only until the store is closed. CELL_LOADED
        // stays off, which makes the next round queue the cell and VpLoadCellLocal fetch the
        // image.
        c->stored = e;
    }
    // Released only if the dialog still holds the capture, so that another window's capture is not
    // taken away.
    if (g_vp.dialog && GetCapture() == g_vp.dialog)
        ReleaseCapture();
    SetCursor(old);
}

void VpGridDrop(int repaint)
{
    // The sources of new thumbnails are stopped first, then the waiting messages are drained, and
    // the cells and store go last. Another order would let a late reply or step meet data already
    // freed. The grid is left empty; VpGridFill and then VpGridRound fill it again.
    VpClientCancel();
    VpQueueClear();
    MSG m;
    // replies and steps already waiting find no cell once the folder is gone
    while (g_vp.grid && PeekMessageA(&m, g_vp.grid, 0, 0, PM_REMOVE)) {
        // PeekMessage can return WM_QUIT even when asked for one window, and it is removed by
        // then. It is posted again so the program's message loop still ends.
        if (m.message == WM_QUIT) {
            PostQuitMessage((int)m.wParam);
            break;
        }
        if (m.message == kMsgLoadNext)
            continue;
        // The rest must be dispatched rather than thrown away: a WM_PAINT comes back from
        // PeekMessage until the window has been painted, so dropping it would keep this loop
        // running.
        DispatchMessageA(&m);
    }
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // The store is closed while the cells' names still exist and before their stored pointers are
    // discarded with the array.
    if (g_vp.store)
        RasSamnairClose(g_vp.store, g_vp.folder, GetRasFileType("*.MVSN", 0), VpDriveAllowed(g_vp.folder));
    g_vp.store = nullptr;
    for (int i = 0; i < g_vp.count; i++)
        RasFree(g_vp.cells[i].name);
    if (g_vp.cells)
        RasFree(g_vp.cells);
    g_vp.cells = nullptr;
    g_vp.count = g_vp.capacity = 0;
    if (g_vp.imageList)
        ImgListDestroy(g_vp.imageList);
    g_vp.imageList = ImgListOpen(kGridClass, 104, 104);
    g_vp.offset = 0;
    SetCursor(old);
    if (repaint && g_vp.grid) {
        SetBar();
        // WM_ERASEBKGND paints nothing unless this is set; without it the old thumbnails could
        // remain where no cell covers them.
        g_vp.eraseNext = true;
        InvalidateRect(g_vp.grid, nullptr, TRUE);
        UpdateWindow(g_vp.grid);
    }
}

static void RoundPart(int keepKind, int smooth, TrovikRequestList *req, bool *anyLocal)
{
    // Handles the cells whose CELL_REQUESTED bit is off and sets it, so a cell is taken once in a
    // round. This first loop takes the cheap ones for the local queue: those with a store entry
    // and those whose file is at most kSmallFileBytes.
    for (int i = 0; i < g_vp.count; i++) {
        VpCell *c = &g_vp.cells[i];
        if (c->state & CELL_REQUESTED)
            continue;
        if (!(c->stored || c->size <= (DWORD)kSmallFileBytes))
            continue;
        c->state |= CELL_REQUESTED;
        if (!keepKind)
            c->state = (c->state & ~(CELL_WANTSMOOTH | CELL_WANTPLAIN)) | (smooth ? CELL_WANTSMOOTH : CELL_WANTPLAIN);
        char path[1024];
        if (JoinPath(path, sizeof path, c->name)) {
            // A stored thumbnail keeps the quality it was stored in. Otherwise the quality asked
            // for earlier counts, and the current setting applies if there was none.
            int s = c->stored ? (c->state & CELL_SMOOTH) != 0
                              : (c->state & CELL_WANTSMOOTH) ? 1 : (c->state & CELL_WANTPLAIN) ? 0 : smooth;
            VpQueuePush(path, s);
            *anyLocal = true;
        }
    }
    // What is left are the larger files without a stored thumbnail, meant for the thumbnail
    // server.
    for (int i = 0; i < g_vp.count; i++) {
        VpCell *c = &g_vp.cells[i];
        if (c->state & CELL_REQUESTED)
            continue;
        c->state |= CELL_REQUESTED;
        if (!keepKind || !(c->state & (CELL_WANTSMOOTH | CELL_WANTPLAIN)))
            c->state = (c->state & ~(CELL_WANTSMOOTH | CELL_WANTPLAIN)) | (smooth ? CELL_WANTSMOOTH : CELL_WANTPLAIN);
        char path[1024];
        if (!JoinPath(path, sizeof path, c->name))
            continue;
        DWORD flags = (c->state & CELL_WANTSMOOTH) ? TROVIK_REQ_SMOOTH : 0;
        // Without a server, or when the list cannot take the path, the file is made locally like a
        // small one.
        if (!g_vp.server || !TrovikRequestAppend(req, flags, path)) {
            VpQueuePush(path, (c->state & CELL_WANTSMOOTH) != 0);
            *anyLocal = true;
        }
    }
}

// Plans the loading of all missing thumbnails afresh. With keepKind set, cells keep the quality
// they were asked for before; with 0 they take the current option. The previous request and queue
// are cancelled, which loses nothing because unloaded cells are all considered again.
void VpGridRound(int keepKind)
{
    int smooth = g_vp.options && g_vp.options->beautyZoomOut;
    bool any = false;
    for (int i = 0; i < g_vp.count && !any; i++)
        any = !(g_vp.cells[i].state & CELL_LOADED);
    if (!any)
        return;
    // Marking every cell first and then unmarking the visible unloaded ones limits the first
    // RoundPart to what is on screen. The second call gets the rest, so visible cells stand ahead
    // in both the queue and the server's list.
    for (int i = 0; i < g_vp.count; i++)
        g_vp.cells[i].state |= CELL_REQUESTED;
    for (int i = 0; i < g_vp.count; i++)
        if (!(g_vp.cells[i].state & CELL_LOADED) && CellVisible(i))
            g_vp.cells[i].state &= ~CELL_REQUESTED;
    VpClientCancel();
    VpQueueClear();
    TrovikRequestList req = {};
    bool local = false;
    RoundPart(keepKind, smooth, &req, &local);
    for (int i = 0; i < g_vp.count; i++)
        if (!(g_vp.cells[i].state & CELL_LOADED) && !CellVisible(i))
            g_vp.cells[i].state &= ~CELL_REQUESTED;
    RoundPart(keepKind, smooth, &req, &local);
    if (req.size && !VpClientRequest(g_vp.grid, req.data, req.size)) {
        // the server is gone: the same files are made here
        DWORD offset = 0, flags = 0;
        const char *path = nullptr;
        while (TrovikRequestNext(req.data, (DWORD)req.size, &offset, &flags, &path)) {
            VpQueuePush(path, (flags & TROVIK_REQ_SMOOTH) != 0);
            local = true;
        }
    }
    // Freed after the loop above because path points into the list's data; VpQueuePush has made
    // its own copies.
    TrovikRequestFree(&req);
    if (local)
        VpQueueStart();
}

void VpGridResort(void)
{
    // Sorting moves other cells into view, so the round is planned again with the visible ones
    // first; their quality is kept.
    SortCells();
    g_vp.offset = 0;
    SetBar();
    VpGridRound(1);
    if (g_vp.grid)
        InvalidateRect(g_vp.grid, nullptr, FALSE);
}

void VpGridApplySize(int sizeIndex, int keepFirst)
{
    // The index of the first cell in the top row, worked out with the old columns and row height
    // before they are replaced below.
    int first = g_vp.columns > 0 && g_vp.rowH > 0 ? (g_vp.offset / g_vp.rowH) * g_vp.columns : 0;
    // Cells are 104 x 116, 78 x 90 or 52 x 76. The smallest has relatively more height because its
    // name may take two lines.
    g_vp.cellW = sizeIndex == 1 ? 78 : sizeIndex == 2 ? 52 : 104;
    g_vp.rowH = sizeIndex == 2 ? 76 : g_vp.cellW + 12;
    VpGridLayout();
    if (keepFirst && g_vp.columns > 0) {
        // Puts the row holding the former first cell at the top. With 5 columns, rows of 116 and
        // offset 232, first is 2 * 5 = 10; at 10 columns that is row 1, so offset becomes 76. The
        // row is limited so that the last page stays filled, and is not allowed below 0.
        int rows = (g_vp.count + g_vp.columns - 1) / g_vp.columns;
        int maxRow = rows - g_vp.perPage / g_vp.columns;
        int row = first / g_vp.columns;
        if (row > maxRow)
            row = maxRow;
        g_vp.offset = (row > 0 ? row : 0) * g_vp.rowH;
    }
    SetBar();
    g_vp.eraseNext = true;
    if (g_vp.grid)
        InvalidateRect(g_vp.grid, nullptr, TRUE);
}

void VpGridLayout(void)
{
    // Needs cellW and rowH from VpGridApplySize and must run again when either the pane or the
    // cell size changes.
    RECT r = {};
    if (g_vp.pane)
        GetClientRect(g_vp.pane, &r);
    if (g_vp.cellW <= 0)
        return;
    // Of the 20 pixels, 10 are the margins PaneProc leaves round the grid. A pane 560 wide leaves
    // 540, which holds 5 cells of 104.
    int usable = r.right - 20;
    g_vp.columns = usable / g_vp.cellW;
    if (g_vp.columns < 1)
        g_vp.columns = 1;
    // Counts whole rows only, so a row cut off at the bottom does not count as part of the page.
    g_vp.perPage = g_vp.columns * (r.bottom / g_vp.rowH);
    SetBar();
}

// ---- painting ----

namespace {

// Longest prefix of text (double-byte pairs kept whole) whose width fits.
int FitLength(HDC dc, const char *text, int width)
{
    // Returns a length in bytes, 0 if not even the first character fits. The whole prefix is
    // measured each time instead of adding up single widths.
    int best = 0, n = (int)strlen(text);
    for (int i = 0; i < n;) {
        int step = (IsDBCSLeadByteEx(932, (BYTE)text[i]) && i + 1 < n) ? 2 : 1;
        SIZE sz;
        GetTextExtentPoint32A(dc, text, i + step, &sz);
        if (sz.cx > width)
            break;
        i += step;
        best = i;
    }
    return best;
}

void Bevel(HDC dc, RECT r, bool sunken)
{
    // Draws two nested rings one pixel wide. A sunken edge is the raised one with its two colours
    // swapped. Bottom and right come last, so they own the shared corners.
    HBRUSH light = GetSysColorBrush(sunken ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    HBRUSH dark = GetSysColorBrush(sunken ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
    for (int k = 0; k < 2; k++) {
        RECT t = {r.left + k, r.top + k, r.right - k, r.top + k + 1};
        FillRect(dc, &t, light);
        RECT l = {r.left + k, r.top + k, r.left + k + 1, r.bottom - k};
        FillRect(dc, &l, light);
        RECT b = {r.left + k, r.bottom - k - 1, r.right - k, r.bottom - k};
        FillRect(dc, &b, dark);
        RECT rr = {r.right - k - 1, r.top + k, r.right - k, r.bottom - k};
        FillRect(dc, &rr, dark);
    }
}

bool ShownSelected(const VpCell *c)
{
    // While the mouse is dragged, a pending mark overrides the real selection, which changes only
    // when the button is released.
    return (c->state & CELL_PENDINGON) ? (c->state & CELL_PENDING) != 0 : (c->state & CELL_SELECTED) != 0;
}

void DrawFrame(HDC dc, int i)
{
    VpCell *c = &g_vp.cells[i];
    RECT r = CellRect(i);
    bool sel = ShownSelected(c);
    // Only the solid brush is created here and deleted again; system colour brushes belong to
    // Windows and must not be deleted.
    HBRUSH border = sel ? CreateSolidBrush(g_vp.selColour) : nullptr;
    RECT o = r;
    for (int k = 0; k < 2; k++) {
        FrameRect(dc, &o, border ? border : GetSysColorBrush(COLOR_BTNFACE));
        InflateRect(&o, -1, -1);
    }
    if (border)
        DeleteObject(border);
    Bevel(dc, o, sel);
    // Remembers what is on screen, so RefreshFrames can leave out the frames that are already
    // right.
    c->state = sel ? (c->state | CELL_DRAWNSEL) : (c->state & ~CELL_DRAWNSEL);
}

void DrawBadge(HDC dc, const char *name, int right, int bottom)
{
    HBITMAP bm = LoadBitmapA(g_vpModule, name);
    if (!bm)
        return;
    BITMAP info = {};
    GetObjectA(bm, sizeof info, &info);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bm);
    // Right and bottom are the badge's outer edges, so badges of any size line up in the picture's
    // corner.
    BitBlt(dc, right - info.bmWidth, bottom - info.bmHeight, info.bmWidth, info.bmHeight, mem, 0, 0, SRCCOPY);
    // A bitmap still selected into a device context cannot be deleted, so the old one is put back
    // first.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bm);
}

void DrawLabelLine(HDC dc, const char *text, int len, int left, int width, int y)
{
    SIZE sz = {};
    GetTextExtentPoint32A(dc, text, len, &sz);
    // Centred in the width. The text is drawn twice, first in the highlight colour one pixel down
    // and right, which gives it an embossed look.
    int x = left + (width - sz.cx) / 2;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    TextOutA(dc, x + 1, y + 1, text, len);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    TextOutA(dc, x, y, text, len);
}

void DrawCell(HDC dc, int i)
{
    RECT r = CellRect(i);
    // The background is filled even past the last cell, which clears the empty places at the end
    // of the last row and below it.
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (i >= g_vp.count)
        return;
    VpCell *c = &g_vp.cells[i];
    RECT in = r;
    InflateRect(&in, -2, -2);
    Bevel(dc, in, false);
    InflateRect(&in, -2, -2);
    bool small = g_vp.cellW == 52;
    // Room for the name is left below the picture: 26 pixels for two lines in the small size, else
    // 14. At 104 the picture area is 96 wide and 116 - 4 - 14 = 98 high.
    RECT pic = {in.left, in.top, in.right, r.bottom - (small ? 26 : 14)};
    BMIF *img = c->entry ? ImgListGetImage(g_vp.imageList, c->entry, nullptr, nullptr) : nullptr;
    if (img) {
        int fit = g_vp.cellW - 8;
        int ih = img->biHeight < 0 ? -img->biHeight : img->biHeight;
        // The larger of the two ratios decides, so both sides fit and the proportions stay. 104 x
        // 52 in a fit of 96 gives a scale of 1.083 and 96 x 48; a smaller image is enlarged the
        // same way. A very flat image can round to 0, hence the minimum of 1.
        double scale = (double)img->biWidth / fit > (double)ih / fit ? (double)img->biWidth / fit : (double)ih / fit;
        int dw = (int)floor(img->biWidth / scale + 0.5), dh = (int)floor(ih / scale + 0.5);
        if (dw < 1)
            dw = 1;
        if (dh < 1)
            dh = 1;
        int x = pic.left + ((pic.right - pic.left) - dw) / 2, y = pic.top + ((pic.bottom - pic.top) - dh) / 2;
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, x, y, dw, dh, 0, 0, img->biWidth, ih, RasBmifBits(img), (const BITMAPINFO *)img,
                      DIB_RGB_COLORS, SRCCOPY);
        int right = pic.right;
        if (c->state & CELL_ANIMATION) {
            DrawBadge(dc, small || g_vp.cellW != 104 ? "animationSbmp" : "animationbmp", right, pic.bottom);
            // The next badge moves left by this much, so an animated and interlaced picture shows
            // both side by side.
            right -= g_vp.cellW == 104 ? 16 : 10;
        }
        if (c->state & CELL_INTERLACE)
            DrawBadge(dc, g_vp.cellW != 104 ? "interlaceSbmp" : "interlacebmp", right, pic.bottom);
    } else {
        // A cell without an image yet is shown as a plain block in the selection colour.
        HBRUSH b = CreateSolidBrush(g_vp.selColour);
        FillRect(dc, &pic, b);
        DeleteObject(b);
    }
    HGDIOBJ oldFont = g_vp.labelFont ? SelectObject(dc, g_vp.labelFont) : nullptr;
    int width = in.right - in.left;
    int n = FitLength(dc, c->name, width);
    DrawLabelLine(dc, c->name, n, in.left, width, pic.bottom);
    if (small && c->name[n]) {
        const char *rest = c->name + n;
        DrawLabelLine(dc, rest, FitLength(dc, rest, width), in.left, width, pic.bottom + 12);
    }
    if (oldFont)
        SelectObject(dc, oldFont);
    // Drawn last, so the frame covers anything that reached the edge, and CELL_DRAWNSEL is set to
    // match.
    DrawFrame(dc, i);
}

void OnPaint(HWND w)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    // Reading the folder waits for the first paint, so the window appears before the work starts.
    // The flag is set first so that a paint arriving meanwhile does not fill again, and the paint
    // is ended before the long work. Nothing is drawn here; VpGridFill invalidates the grid, which
    // brings the next paint.
    if (!g_vp.filled) {
        g_vp.filled = true;
        EndPaint(w, &ps);
        VpGridFill();
        VpGridRound(0);
        if (g_vp.dialog)
            PostMessageA(g_vp.dialog, WM_APP + 1, 0, 0); // the tree is expanded at the folder
        return;
    }
    if (g_vp.columns > 0) {
        int firstRow = (ps.rcPaint.top + g_vp.offset) / g_vp.rowH;
        int lastRow = (ps.rcPaint.bottom + g_vp.offset) / g_vp.rowH;
        for (int row = firstRow; row <= lastRow; row++)
            for (int col = 0; col < g_vp.columns; col++) {
                int i = row * g_vp.columns + col;
                RECT r = CellRect(i), x;
                if (IntersectRect(&x, &r, &ps.rcPaint))
                    DrawCell(dc, i);
            }
        RECT cl;
        GetClientRect(w, &cl);
        // The strip right of the last column belongs to no cell, and WM_ERASEBKGND normally leaves
        // it alone, so it is filled here.
        RECT right = {g_vp.columns * g_vp.cellW, ps.rcPaint.top, cl.right, ps.rcPaint.bottom};
        if (right.left < right.right)
            FillRect(dc, &right, GetSysColorBrush(COLOR_BTNFACE));
    }
    EndPaint(w, &ps);
}

// Redraws the frames whose shown selection differs from what was drawn.
void RefreshFrames(void)
{
    HDC dc = GetDC(g_vp.grid);
    for (int i = 0; i < g_vp.count; i++) {
        bool sel = ShownSelected(&g_vp.cells[i]);
        // Hidden cells are skipped; DrawCell gives them the right frame when they scroll into
        // view.
        if (sel != ((g_vp.cells[i].state & CELL_DRAWNSEL) != 0) && CellVisible(i))
            DrawFrame(dc, i);
    }
    ReleaseDC(g_vp.grid, dc);
}

// ---- mouse ----

int HitTest(int x, int y, bool *inside)
{
    // Gives the nearest column and row even for points outside the grid, which occur while the
    // mouse is captured, so a drag can go on past the edge. The index can be beyond the last cell;
    // inside is then false.
    int col = x / g_vp.cellW, row = (y + g_vp.offset) / g_vp.rowH;
    if (col < 0)
        col = 0;
    if (col >= g_vp.columns)
        col = g_vp.columns - 1;
    if (row < 0)
        row = 0;
    int i = row * g_vp.columns + col;
    RECT r = CellRect(i);
    *inside = i < g_vp.count && x > r.left + 2 && x < r.right - 2 && y > r.top + 2 && y < r.bottom - 2;
    return i;
}

void ClearSelection(void)
{
    for (int i = 0; i < g_vp.count; i++)
        g_vp.cells[i].state &= ~(CELL_SELECTED | CELL_PENDING | CELL_PENDINGON);
}

// Pending marks over the rectangle of cells between a and b: mode 1 selected, 2 the
// opposite of each cell's selection.
void MarkRect(int a, int b, int mode)
{
    if (g_vp.columns <= 0 || a < 0)
        return;
    // The marks form a block of rows and columns, not a run of indices. With 5 columns, a = 3 and
    // b = 11 give columns 1 to 3 and rows 0 to 2: cells 1-3, 6-8 and 11-13.
    int c0 = a % g_vp.columns, r0 = a / g_vp.columns, c1 = b % g_vp.columns, r1 = b / g_vp.columns;
    if (c0 > c1) {
        int t = c0;
        c0 = c1;
        c1 = t;
    }
    if (r0 > r1) {
        int t = r0;
        r0 = r1;
        r1 = t;
    }
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) {
            int i = r * g_vp.columns + c;
            if (i >= g_vp.count)
                continue;
            VpCell *cell = &g_vp.cells[i];
            cell->state |= CELL_PENDINGON;
            // Mode 2 looks at the real selection, not at the pending mark, so marking the same
            // cell again during a drag does not flip it back.
            bool on = mode == 1 || !(cell->state & CELL_SELECTED);
            cell->state = on ? (cell->state | CELL_PENDING) : (cell->state & ~CELL_PENDING);
        }
}

void ClearPending(void)
{
    for (int i = 0; i < g_vp.count; i++)
        g_vp.cells[i].state &= ~(CELL_PENDING | CELL_PENDINGON);
}

void OnLButtonDown(HWND w, WPARAM keys, int x, int y)
{
    SetFocus(w);
    // A press starts a new selection unless Ctrl is held in a multiple-selection dialog, where the
    // existing one is kept and toggled.
    if (!(g_vp.multiSelect && (keys & MK_CONTROL)))
        ClearSelection();
    if (!g_vp.count) {
        RefreshFrames();
        return;
    }
    bool inside;
    int i = HitTest(x, y, &inside);
    g_vp.tracking = true;
    SetCapture(w);
    if (!(keys & MK_SHIFT)) {
        DWORD now = GetMessageTime();
        // The grid's class has no CS_DBLCLKS, so the second press arrives as an ordinary
        // WM_LBUTTONDOWN and the double click is recognised here by cell and time. The choice
        // itself waits for the release.
        if (inside && i == g_vp.lastClick && now - g_vp.lastClickTime <= GetDoubleClickTime()) {
            g_vp.cells[i].state |= CELL_SELECTED;
            g_vp.choose = true;
        } else {
            g_vp.anchor = i;
            MarkRect(g_vp.anchor, i, 2);
        }
        // A press between cells stores -1, so it cannot be the first half of a double click.
        g_vp.lastClick = inside ? i : -1;
        g_vp.lastClickTime = now;
    } else {
        // Shift extends from the anchor of an earlier press and does not move it; without a usable
        // anchor the range starts here.
        if (g_vp.anchor < 0 || g_vp.anchor >= g_vp.count)
            g_vp.anchor = i;
        MarkRect(g_vp.anchor, i, 1);
    }
    RefreshFrames();
}

void OnMouseMove(WPARAM keys, int x, int y)
{
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    if (!g_vp.tracking || !(keys & MK_LBUTTON) || !g_vp.count)
        return;
    bool inside;
    int i = HitTest(x, y, &inside);
    if (!g_vp.multiSelect && !inside)
        return;
    // Removed before marking again, because the rectangle may have become smaller since the last
    // move.
    ClearPending();
    if (g_vp.multiSelect) {
        MarkRect(g_vp.anchor, i, (keys & MK_SHIFT) ? 1 : 2);
    } else {
        // With single selection the mark follows the pointer from cell to cell, so the earlier
        // selection is dropped instead of extended.
        for (int k = 0; k < g_vp.count; k++)
            g_vp.cells[k].state &= ~CELL_SELECTED;
        MarkRect(i, i, 1);
    }
    RefreshFrames();
}

void OnLButtonUp(void)
{
    if (!g_vp.tracking)
        return;
    g_vp.tracking = false;
    ReleaseCapture();
    if (g_vp.choose) {
        g_vp.choose = false;
        HWND ok = g_vp.dialog ? GetDlgItem(g_vp.dialog, IDOK) : nullptr;
        if (ok) {
            // The double click ends as a press and release on the OK button, so the dialog goes
            // the same way as for a real click. The chosen cell was already marked selected at the
            // press.
            SendMessageA(ok, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            SendMessageA(ok, WM_LBUTTONUP, 0, 0);
        }
        return;
    }
    // The release turns the pending marks into the real selection; cells without a mark keep
    // theirs.
    for (int i = 0; i < g_vp.count; i++) {
        VpCell *c = &g_vp.cells[i];
        if (c->state & CELL_PENDINGON)
            c->state = (c->state & CELL_PENDING) ? (c->state | CELL_SELECTED) : (c->state & ~CELL_SELECTED);
    }
    ClearPending();
    RefreshFrames();
}

int WINAPI ScrollTo(HWND w, int, WPARAM, int pos)
{
    // Pos is a row number from the scroll bar, so the offset is a whole number of rows: row 3 at
    // height 116 gives 348. The round is planned again because other cells are now visible.
    g_vp.offset = pos * g_vp.rowH;
    VpGridRound(1);
    InvalidateRect(w, nullptr, FALSE);
    return 1;
}

LRESULT CALLBACK GridProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        g_vp.grid = w;
        ZlvVMPrologue(w);
        EnableScrollBar(w, SB_VERT, ESB_DISABLE_BOTH);
        g_vp.tracking = g_vp.busy = false;
        VpClientConnect(w);
        return 0;
    case WM_DESTROY:
        KillTimer(w, kPollTimer);
        g_vp.timerOn = false;
        VpClientDisconnect(w);
        // Cleared last. Functions such as VpRepaintCell and VpQueueStart test it and do nothing
        // once the window is gone.
        g_vp.grid = nullptr;
        return 0;
    case WM_PAINT:
        OnPaint(w);
        return 0;
    case WM_ERASEBKGND:
        if (g_vp.eraseNext) {
            RECT r;
            GetClientRect(w, &r);
            FillRect((HDC)wParam, &r, GetSysColorBrush(COLOR_BTNFACE));
            g_vp.eraseNext = false;
        }
        // Reports the background as erased without painting it, which avoids flicker, since
        // OnPaint covers the whole area itself.
        return 1;
    case WM_TIMER:
        if (wParam == kPollTimer) {
            // The timer is used as a single shot: QueueStep sets it again through VpQueueStart if
            // jobs remain, and that also opens a new time window.
            KillTimer(w, kPollTimer);
            g_vp.timerOn = false;
            QueueStep();
        }
        return 0;
    case kMsgLoadNext:
        // A step message arriving after the window has closed is dropped, not the job: the timer
        // is still set and continues the queue.
        if (GetMessageTime() - g_vp.timerSetAt < kPollMs)
            QueueStep();
        return 0;
    case ZLVVM_MSG_ARRIVED:
        VpClientTakeReply(w, wParam, lParam);
        return 1;
    case WM_VSCROLL:
        if (!g_vp.busy)
            ScrollMessageProc(w, SB_VERT, wParam, ScrollTo, 0, 1, 0);
        return 0;
    case WM_MOUSEWHEEL:
        // The high word is signed, and its sign gives the direction; each message moves one row,
        // however large the turn.
        ScrollMessageProc(w, SB_VERT, (short)HIWORD(wParam) > 0 ? SB_LINEUP : SB_LINEDOWN, ScrollTo, 0, 1, 0);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        if (!g_vp.busy)
            OnLButtonDown(w, wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        if (!g_vp.busy)
            OnLButtonUp();
        return 0;
    case WM_RBUTTONDOWN:
        // The right button abandons a drag and clears the selection.
        if (!g_vp.busy) {
            SetFocus(w);
            if (g_vp.tracking)
                ReleaseCapture();
            g_vp.tracking = false;
            ClearSelection();
            RefreshFrames();
        }
        return 0;
    case WM_MBUTTONDOWN:
        if (!g_vp.busy) {
            SetFocus(w);
            if (g_vp.tracking)
                ReleaseCapture();
            g_vp.tracking = false;
        }
        return 0;
    }
    return DefWindowProcA(w, msg, wParam, lParam);
}

LRESULT CALLBACK PaneProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        g_vp.pane = w;
        // The size of 10 x 10 is provisional, as the WM_SIZE that follows gives the real one.
        // GridProc's WM_CREATE runs inside this call, so g_vp.grid is set when it returns.
        CreateWindowExA(0, kGridClass, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 5, 5, 10, 10, w,
                        (HMENU)(INT_PTR)kGridId, g_vpModule, nullptr);
        return 0;
    case WM_SIZE:
        if (g_vp.grid)
            MoveWindow(g_vp.grid, 5, 5, LOWORD(lParam) - 10, HIWORD(lParam) - 10, TRUE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        // The sunken edge is 2 pixels wide and lies in the 5-pixel margin that the grid leaves
        // free.
        Bevel(dc, r, true);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_DESTROY:
        g_vp.pane = nullptr;
        return 0;
    }
    return DefWindowProcA(w, msg, wParam, lParam);
}

}  // namespace

void VpGridRegisterClasses(void)
{
    // One structure serves both classes: the pane is registered first, then the differing fields
    // are replaced. Must run before VpPaneCreate, and the grid class must exist by then too,
    // because the pane creates its grid in WM_CREATE.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PaneProc;
    wc.hInstance = g_vpModule;
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPaneClass;
    RegisterClassA(&wc);
    // The grid is repainted completely when its size changes.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = GridProc;
    wc.lpszClassName = kGridClass;
    RegisterClassA(&wc);
}

HWND VpPaneCreate(HWND dialog, int x, int y, int w, int h)
{
    // These are set before the window exists because painting and mouse handling use them. -1
    // stands for no cell; 0 would mean the first one.
    g_vp.selColour = PickSelectionColour();
    g_vp.anchor = -1;
    g_vp.lastClick = -1;
    return CreateWindowExA(0, kPaneClass, "", WS_CHILD | WS_VISIBLE, x, y, w, h, dialog, nullptr, g_vpModule,
                           nullptr);
}
