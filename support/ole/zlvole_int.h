// zlvOle's own shared pieces: module state, the file-list reader and walk, the shell's
// item-identifier list array, the OLE objects of a drag.
#ifndef ZLVOLE_INT_H
#define ZLVOLE_INT_H

#include <windows.h>
#include <ole2.h>

#include "zlvole.h"

namespace zlvole {

const int kPathMax = 512;      // path and name buffers handed to clients
const int kMaxTargets = 16;    // drop-target windows at a time
const int kDropFilesHead = 20; // DROPFILES header: names start here

class DropTarget;

// One window registered for drops.
struct TargetEntry {
    HWND window;       // the key
    DropTarget *target; // registered OLE drop target (one reference held), or null
    CDDropProc drop;   // per-file callback; an entry without one counts as absent
    CDOverProc over;   // asked while dragging over the window, or null
    CDLeaveProc leave; // told when the drag leaves, or null
};

// Everything the library keeps for the process.
struct ModuleState {
    HINSTANCE module;      // this library
    int language;          // non-zero: Japanese titles
    int option;            // handed to every drop callback
    CDBeginProc begin;     // before a walk, or null
    CDEndProc end;         // after a walk, or null
    LPARAM value1;         // pass-through values of the drop callback
    LPARAM value2;
    LPARAM value3;
    HCURSOR moveCursor;    // drag feedback cursors (null: the system's)
    HCURSOR copyCursor;
    HCURSOR noneCursor;
    int oleStarted;        // OleInitialize succeeded here and is not undone yet
    TargetEntry targets[kMaxTargets]; // registered windows, unordered
    int targetCount;
    HWND dragging;         // window of the last drag out
};

ModuleState &State();

// Registered clipboard formats (registered on first use).
UINT FormatFileNameMap();
UINT FormatFileNameMapW();
UINT FormatIdListArray();
UINT FormatPreferredEffect();

// Lead byte of a double-byte pair of the system's multibyte code page, with a second
// byte present.
inline int IsPair(const char *p)
{
    return p[0] && p[1] && IsDBCSLeadByte((BYTE)p[0]);
}

// 1 when name may serve as the leaf name of a file in a folder: not empty, no '\', '/'
// or ':' as a character of its own, and not "." or "..".
int IsBareName(const char *name);

// A list of NUL-ended names in a block of known size (narrow or UTF-16).
struct NameList {
    const BYTE *data; // first name
    SIZE_T size;      // bytes from data to the end of the block
    int wide;         // names are UTF-16
    SIZE_T pos;       // byte position of the next name
};

void NameListInit(NameList *list, const BYTE *data, SIZE_T size, int wide);
// The next name as ANSI text into out (kPathMax bytes). Returns 1 with a name, 0 at the
// end of the list (an empty name, the end of the block, or a name cut off by it).
// *usable is 0 when the name is there but cannot be handed over as it stands: too long
// for the buffer, or UTF-16 without an exact ANSI form (out is empty then).
int NameListNext(NameList *list, char *out, int *usable);

// The DROPFILES block's names: from byte 20 on, narrow or wide by its wide flag.
// 0 when the block is too small to hold a header.
int DropFilesNames(const BYTE *block, SIZE_T size, NameList *list);

// Hands every file of the list to drop, as a drop or paste on window at (x, y); map
// (may be null) holds the names the files are to receive. Returns the walk's result.
int WalkFileList(HWND window, CDDropProc drop, const BYTE *files, SIZE_T filesSize, const BYTE *map,
                 SIZE_T mapSize, int mapWide, int move, int x, int y);

// The shell's item-identifier list array for the file list of a DROPFILES block, as a
// movable global block (caller frees with GlobalFree), or null when it cannot be built.
HGLOBAL BuildIdListArray(const BYTE *files, SIZE_T filesSize);

// A data object offering the file list (taken over: freed with the object) and, when
// not null, the identifier-list array (taken over too). Null when memory runs out (the
// blocks are freed then as well). One reference.
IDataObject *CreateFileDataObject(HGLOBAL files, HGLOBAL idList);

// A drop source for the buttons held at the start of the drag. One reference.
IDropSource *CreateDropSource(DWORD startButtons);

// Creates the drop target of a registered window. One reference.
DropTarget *CreateDropTarget(HWND window);
IDropTarget *AsDropTarget(DropTarget *target);
void ReleaseDropTarget(DropTarget *target);

// The registered entry of a window, or null.
TargetEntry *FindTarget(HWND window);

}  // namespace zlvole

#endif  // ZLVOLE_INT_H
