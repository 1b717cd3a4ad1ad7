/*
 * The frame manager: one modal dialog in which the frames of the active document are
 * reordered, deleted, removed, added, imported, made, converted and given attributes.
 * Structural changes live in a working list of entries until OK; the grid of thumbnails
 * shows that list; a command pad under it runs the commands of the dialog's mode.
 *
 * The list operations and the grid's geometry are pure functions (koma_list.cpp) so that
 * the tests call them without windows; the windows are in koma_grid.cpp (grid, pane,
 * selection box, order question), koma_mgr.cpp (the dialog and its OK) and koma_pad.cpp
 * (the command pad and its commands).
 */
#ifndef SK_KOMA_MGR_H
#define SK_KOMA_MGR_H

#include <windows.h>
#include <commdlg.h>
#include <stdint.h>
#include "pixhub.h"

/* KomaListEntry.flags */
#define KOMA_ENTRY_THUMBTRIED 0x01 /* a thumbnail was attempted */
#define KOMA_ENTRY_THUMB 0x02      /* thumb, thumbW and thumbH are valid */
#define KOMA_ENTRY_SELECTED 0x04   /* marked as selected */
#define KOMA_ENTRY_TARGET 0x08     /* target of a move (shown while the order is asked) */
#define KOMA_ENTRY_REMOVED 0x10    /* taken out of the document on OK */
#define KOMA_ENTRY_DELETED 0x20    /* the document's soft delete */

/* One frame shown by the manager. */
typedef struct KomaListEntry {
    int32_t frame;        /* document frame index, -1 for a pending frame or an unused slot */
    int32_t thumb;        /* entry of the thumbnail list (KOMA_ENTRY_THUMB) */
    int32_t sortPos;      /* scratch: position before the current sort */
    int32_t thumbW;       /* thumbnail width */
    int32_t thumbH;       /* thumbnail height */
    uint32_t flags;       /* KOMA_ENTRY_* */
    RasFileKoma *pending; /* a frame not yet in the document (RasMalloc record, owned with all it holds), or null */
} KomaListEntry;

/* ---- list operations (pure, koma_list.cpp) ---- */

/* Stable partition: live entries, then deleted, then removed (removed counts before deleted);
   each group keeps its order. */
void KomaListSort(KomaListEntry *entries, int count);
/* Takes entry `from` out and puts it at `to`, the ones between shifting by one; nothing
   when from == to or either lies outside 0..count-1. 1 when something moved. */
int KomaListMoveEntry(KomaListEntry *entries, int count, int from, int to);
/* Moves first..last (either order) so that it starts at dest (dest before the range) or
   ends at dest (dest after it); dest inside the range, below 0 or past the end moves
   nothing. Sorted afterwards in every case. 1 when something moved. */
int KomaListMoveRangeOf(KomaListEntry *entries, int count, int dest, int first, int last);
/* Places n entries just appended at firstNew..firstNew+n-1: the first one is marked
   selected, all marked deleted when asked, the list sorted and, with dest >= 0, the block
   moved there. Returns the position of the selected entry (-1 when none). */
int KomaListPlaceNew(KomaListEntry *entries, int count, int firstNew, int n, int dest, int deleted);
/* Position of the first entry with the flag, or count when none. */
int KomaListFirstWith(const KomaListEntry *entries, int count, uint32_t flag);

/* Where a move of mode 1 goes: anchor is where the selection started, t the target entry.
   KomaOrderAsks tells whether the question (before / after) is asked; answer is -1 Prev,
   1 Next, 0 Cancel (ignored when nothing is asked). The destination, -1 for none. */
int KomaOrderAsks(const KomaListEntry *entries, int count, int anchor, int t);
int KomaOrderDestination(const KomaListEntry *entries, int count, int anchor, int t, int answer);

/* ---- grid geometry (pure, koma_list.cpp) ---- */

typedef struct KomaGridGeom {
    int32_t size;     /* cell size S */
    int32_t details;  /* 1 in the Details view */
    int32_t columns;  /* at least 1 */
    int32_t colW;     /* column width C, at least 1 */
    int32_t rowH;     /* row height R */
    int32_t visible;  /* cells fully or partly shown: columns x rows, at least one row */
    int32_t top;      /* scroll offset in pixels, a whole number of rows */
} KomaGridGeom;

int KomaGridCellSize(int viewSize); /* 104, 78, 52, 32 for 0..3 */
/* Lays the grid out for a pane of w x h (the pane less the scroll bar); keeps top. */
void KomaGridComputeLayout(KomaGridGeom *g, int viewSize, int paneW, int paneH);
/* The highest top row for count entries. */
int KomaGridLastRow(const KomaGridGeom *g, int count);
/* The cell index under a grid point; -1 for a point left of or above the grid's content
   (a captured drag outside it). */
int KomaGridIndexAt(const KomaGridGeom *g, int x, int y);
/* 1 when (x, y) lies on a live cell: an entry below count, not removed, and the point
   inside its rectangle shrunk by 2 pixels. *index gets KomaGridIndexAt's answer. */
int KomaGridHitTest(const KomaGridGeom *g, const KomaListEntry *entries, int count, int x, int y, int *index);
/* Rectangle of cell n in grid coordinates (right and bottom exclusive). */
void KomaGridCellRect(const KomaGridGeom *g, int n, RECT *r);
/* Drawn size of a w x h thumbnail in a cell of size S (fit into S - 8, at least 1 each). */
void KomaThumbFit(int w, int h, int size, int *outW, int *outH);
/* Cell size of the selection box of a client area w x h (at least 1). */
int KomaSelectBoxSize(int w, int h);

/* ---- the dialog (koma_mgr.cpp) ---- */

/* Runs the frame manager on the current document; the result through the getters. With
   full 0 (the position dialog's frame choice) there is no command pad and no mode switch. */
int KomaOpenDlg(HWND owner, int mode, int frame, OPENFILENAMEA *dialog, int saveType, int full);
int KomaOpenGetFrame(void);
int KomaOpenGetMode(void);
int KomaIsCursorType(int type);
/* The placement clamp of the dialog (work area x, y, w, h): width 580.., height 400.. */
void KomaOpenClampPlacement(int *x, int *y, int *w, int *h, int areaX, int areaY, int areaW, int areaH);

/* The dialog's state, shared by the grid and the pad (one instance). */
typedef struct KomaMgr {
    HWND dialog;            /* the dialog, null while closed */
    HWND pane;              /* KomaViewPanClass window */
    HWND grid;              /* KomaViewClass window */
    HWND selectBox;         /* KomaSelectClass window */
    HWND pad;               /* KomaCmdClass window or null */
    int32_t mode;           /* 0..3 */
    int32_t first, last;    /* selected range (list positions), -1 when none */
    int32_t frameToEdit;    /* document frame index; the result */
    int32_t saveType;       /* type index of the save type */
    int32_t full;           /* 1 from the frame commands */
    int32_t doc;            /* the document */
    int32_t loopUse;        /* working loop flag */
    KomaListEntry *entries; /* the list (RasMalloc), cap entries */
    int32_t count, cap;     /* entries in use, capacity */
    int32_t thumbs;         /* thumbnail image list */
    int32_t buttons;        /* pad button image list */
    HFONT labelFont;        /* 6 x 12 label font */
    int32_t ready;          /* the list was built (OK applies it) */
} KomaMgr;
KomaMgr *KomaMgrState(void);

/* list operations on the dialog's list */
void KomaListSortAll(void);
void KomaListMoveRange(int dest, int first, int last);
int KomaListAppend(RasFileKoma *pending); /* takes the record; 1 when added */
void KomaListInsertFrames(RasFileData *data, int dest, int deleted);
void KomaListFreePending(int index);
void KomaMgrSetPrompt(int mode);
/* The document frame of an entry, or null for a pending one. */
struct KomaRecord *KomaMgrEntryFrame(int index);

/* ---- the grid (koma_grid.cpp) ---- */
void KomaGridRegister(void);
void KomaGridSetViewSize(int viewSize);
void KomaGridLayout(void);
void KomaGridScrollTo(int index);
void KomaGridRepaint(void);       /* the grid and the selection box */
void KomaGridResetDrag(void);
int KomaGridViewSize(void);
int KomaOrderDlg(HWND owner);
/* the last-click memory and layout stay between uses; tests read the geometry */
const KomaGridGeom *KomaGridGetGeom(void);

/* ---- the pad (koma_pad.cpp) ---- */
void KomaCmdPadRegister(void);
void KomaCmdPadReset(int destroy);
void KomaCmdPadSetButtons(void);
void KomaCmdPadPlace(HWND dialog, int x, int paneTop, int width, int *paneHeight);
int KomaCmdPadButtonCount(void);
const char *KomaCmdPadLabel(int n); /* the button's label, "" outside the buttons */
/* runs button n's command as a release over it would (tests) */
void KomaCmdPadPress(int n);

#endif
