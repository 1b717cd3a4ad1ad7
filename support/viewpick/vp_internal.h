// State shared by the open-picture dialog (vp_dialog.cpp) and its thumbnail grid
// (vp_grid.cpp, vp_client.cpp). One dialog at a time: everything is process-wide.
#ifndef VP_INTERNAL_H
#define VP_INTERNAL_H

#include <windows.h>

#include "pixhub.h"
#include "viewpick.h"

// Cell state word bits.
#define CELL_ATTEMPTS 0xFF       // attempts to read the thumbnail from the store
#define CELL_SELECTED 0x100      // selected
#define CELL_PENDING 0x200       // the selection 0x100 takes when the button is released
#define CELL_PENDINGON 0x400     // show and commit CELL_PENDING instead of CELL_SELECTED
#define CELL_DRAWNSEL 0x800      // the frame is drawn as selected
#define CELL_LOADED 0x1000       // a thumbnail was made or taken
#define CELL_REQUESTED 0x2000    // queued locally or sent to the server
#define CELL_WANTSMOOTH 0x4000   // smooth thumbnail wanted
#define CELL_WANTPLAIN 0x8000    // plain thumbnail wanted
#define CELL_ANIMATION 0x10000   // the file holds more than one frame
#define CELL_INTERLACE 0x20000   // interlaced
#define CELL_SMOOTH 0x40000      // the thumbnail was made smoothly
#define CELL_LZWKNOWN 0x80000    // LZW state known
#define CELL_USELZW 0x100000     // uses LZW compression

const int kGridId = 1022;
const UINT kMsgLoadNext = 0x608; // PictViewMsgLoadNext: one local loading step
const int kSmallFileBytes = 5120; // files up to this size are made in the dialog itself

// One file of the grid.
struct VpCell {
    int entry;               // image-list entry of its thumbnail (1-based), 0 none yet
    int thumbW, thumbH;      // the thumbnail's size in the list
    DWORD time;              // file write time word
    DWORD size;              // file size, bytes
    int picW, picH, type;    // picture size and type index
    char *name;              // file name without folder (RasMalloc)
    DWORD state;             // CELL_* bits
    RasSamnairEntry *stored; // the folder store's entry for this file, or null
};

// One local loading job.
struct VpQueueItem {
    char *path;  // full path (RasMalloc)
    int smooth;  // smooth thumbnail wanted
};

struct VpState {
    // dialog
    HWND dialog;               // the open dialog, or null
    OpPicOptions *options;     // the caller's options
    int multiSelect;           // Ctrl and Shift selection allowed
    HFONT labelFont;           // cell labels
    char folder[512];          // the current folder, no trailing backslash (except a root)
    char patterns[512];        // the chosen type's pattern list
    // grid
    HWND pane, grid;           // pane and grid windows
    HWND server;               // the thumbnail server's window, or null
    VpCell *cells;             // cell array (RasMalloc)
    int count, capacity;       // cells in use, allocated
    int cellW, rowH;           // geometry from the size index
    int columns, perPage;      // columns, cells per page
    int offset;                // scroll offset in pixels
    int imageList;             // image-list handle
    RasSamnair *store;         // the folder's thumbnail store, or null
    bool filled;               // the first paint has filled the grid
    bool eraseNext;            // next WM_ERASEBKGND paints (after a layout change)
    bool busy;                 // a cell is being loaded or a reply applied
    bool tracking;             // left button held on the grid
    bool choose;               // a double click armed the OK click
    int anchor;                // anchor cell of rectangle selection
    int lastClick;             // cell of the last click, for double clicks
    DWORD lastClickTime;       // its message time
    // local queue
    VpQueueItem *ring;         // ring (RasMalloc)
    int ringCap, ringFirst, ringCount;
    bool timerOn;              // poll timer running
    DWORD timerSetAt;          // message time at which it was set
    COLORREF selColour;        // selection colour
    // measurements of the longest gap between dispatched messages (tests, benchmarks)
    DWORD lastDispatch;
};

extern VpState g_vp;
extern HINSTANCE g_vpModule;

// Grid (vp_grid.cpp)
void VpGridRegisterClasses(void);
HWND VpPaneCreate(HWND dialog, int x, int y, int w, int h);
void VpGridApplySize(int sizeIndex, int keepFirst);
void VpGridLayout(void);
void VpGridDrop(int repaint);
void VpGridFill(void);
void VpGridRound(int keepKind);
void VpGridResort(void);
void VpQueueClear(void);
int VpDriveAllowed(const char *folder);
void VpRepaintCell(int i);

// Server client (vp_client.cpp)
void VpClientConnect(HWND grid);
void VpClientDisconnect(HWND grid);
void VpClientCancel(void);
int VpClientRequest(HWND grid, const void *items, int size);
void VpClientTakeReply(HWND grid, WPARAM wParam, LPARAM lParam);

// Cells (vp_grid.cpp)
int VpFindCell(const char *path);
void VpLoadCellLocal(int i, int smooth);
void VpCellTakeThumb(int i, const BMIF *thumb, int w, int h, int type, DWORD cellFlags, int smooth);
void VpQueuePush(const char *path, int smooth);
void VpQueueStart(void);

#endif
