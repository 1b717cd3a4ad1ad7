// Inside zlvutil: the folder-tree control's records, shared by the tree itself
// (util_tree.cpp), its link to the folder-tree server (util_treeserver.cpp), its drag,
// drop and rename (util_treedrag.cpp) and the folder picker (util_dirpick.cpp).
#ifndef UTIL_TREE_H
#define UTIL_TREE_H

#include <windows.h>
#include <commctrl.h>
#include <winnetwk.h>

#include "zlvutil.h"

// Node kinds: what an item is, which images it shows, whether it has a path.
enum TreeKind {
    kKindDesktop = 0,
    kKindMyComputer = 1,  // also a drive of an unknown type
    kKindMyDocuments = 2,
    kKindNetwork = 3,
    kKindNetRoot = 4,
    kKindNetProvider = 5,
    kKindNetGroup = 6,
    kKindServer = 7,
    kKindFixed = 8,
    kKindRemote = 9,
    kKindRamDisk = 10,
    kKindRemovable = 11,
    kKindCdRom = 12,
    kKindFolder = 13,
    kKindCount = 14
};

// Node flag bits.
const int kNodeSort = 1;         // children are inserted sorted
const int kNodeSeen = 2;         // mark used while re-listing
const int kNodePlaceholder = 4;  // the dummy child that gives its parent an expand button

// Paths and names live in buffers of this many bytes.
const int kTreePathMax = 512;

// The dummy child's name.
extern const char kPlaceholderName[];

// A network container's enumeration scope and, when it came from an enumeration, a copy
// of its NETRESOURCE with the four strings behind it. One RasMalloc block.
struct TreeNetRecord {
    DWORD scope;          // RESOURCE_CONTEXT for the Network item, else RESOURCE_GLOBALNET
    int hasResource;      // 0: no NETRESOURCE (the Network item)
    NETRESOURCEA res;     // its string pointers point into this block
};

// One tree item's node; the item's lParam points at it. Owned by the tree.
struct TreeNode {
    int kind;               // TreeKind
    int listed;             // children enumerated at least once
    int childCount;
    int flags;              // kNode* bits
    TreeNetRecord *net;     // network record or null (RasMalloc)
    char *treeName;         // the item's text (RasMalloc) or null for the pseudo root
    char *fsName;           // file-system name, null when none; may equal treeName
    HTREEITEM item;         // null for the pseudo root
    TreeNode *parent, *first, *last, *prev, *next;  // children in insertion order
};

// One tree's state: a zeroed RasMalloc block in the tree window's user data.
struct TreeState {
    char current[kTreePathMax];    // the current folder
    TreeNode root;                  // pseudo root holding the top-level items
    TreeNode *desktop;              // the Desktop item
    TreeNode *network;              // the Network item
    TreeNode *currentNode;          // the current folder's item
    TreeNode *dropNode;             // item under a drag (Drop image)
    TreeNode *dragNode;             // item being dragged out (Drag image)
    int busy;                       // > 0: a listing or selection is running
    int waitNesting;                // wait-cursor nesting
    HCURSOR restoreCursor;          // cursor to restore after the wait
    int withFolderNames;            // the watcher also reports folder names
    HWND dialog;                    // the dialog holding the tree
    HWND tree;                      // the tree control
    int treeId;                     // its control id
    int textId;                     // control showing the current path, 0 none
    void *watcher;                  // the folder-change watcher
    int watching;                   // timer 1 runs
    WNDPROC previousProc;           // the tree control's own procedure
    ZlvDirSelectProc selectionCb;   // (dialog, path, notification or null)
    ZlvDirChangeProc changeCb;      // (dialog)
    ZlvDirExecuteProc executeCb;    // (tree, x, y, path)
    ZlvDirActivityProc activityCb;  // (tree)
    HFONT unused;                   // (spare)
};

// Timer of the tree window that polls the watcher.
const UINT_PTR kTreeWatchTimer = 1;
const UINT kTreeWatchPeriod = 2000;

// ---- util_tree.cpp ----
TreeState *TreeStateOf(HWND tree);
int TreeIsFsKind(int kind);
// File-system path of a node into out (kTreePathMax); 0 when it has none.
int TreeFsPath(const TreeNode *node, char *out);
// Tree path (tree names from the root down) into out (kTreePathMax); 0 when none.
int TreeTreePath(const TreeNode *node, char *out);
TreeNode *TreeFindByTreePath(TreeState *s, const char *path);
TreeNode *TreeChildByTreeName(const TreeNode *parent, const char *name);
TreeNode *TreeChildByFsName(const TreeNode *parent, const char *name);
// A new child item; null when memory is short. net may be null; res null for none.
TreeNode *TreeAddChild(TreeState *s, TreeNode *parent, int kind, const char *treeName,
                       const char *fsName, int sort, DWORD scope, const NETRESOURCEA *res, int hasNet);
// Deletes the item with its subtree; when the current item was among them the next
// candidate folder becomes current.
void TreeDeleteNode(TreeState *s, TreeNode *node);
void TreeDeleteChildren(TreeState *s, TreeNode *node);
// New text for an item (its tree name, and its file-system name when they were shared).
int TreeRenameNode(TreeNode *node, const char *treeName);
// Sets the item's image from its role (current, drop target, dragged, expanded).
void TreeShowImage(TreeState *s, TreeNode *node);
// Makes the next candidate folder after node current (node is about to go).
void TreeMoveCurrentAway(TreeState *s, TreeNode *node);
// The item of a tree item handle.
TreeNode *TreeNodeOfItem(TreeState *s, HTREEITEM item);
// Lists the node's children again from the file system (full listing).
void TreeListFull(TreeState *s, TreeNode *node);
void TreeWatchStart(TreeState *s);
void TreeWatchStop(TreeState *s);
int TreeIsAncestor(const TreeNode *ancestor, const TreeNode *node);

// ---- util_treeserver.cpp ----
void TreeServerConnect(TreeState *s);
void TreeServerDisconnect(TreeState *s);
// Tells the server the node became current or was opened.
void TreeServerAnnounce(TreeState *s, TreeNode *node);
// Applies one batch of node changes the server sent (size bytes).
void TreeApplyBatch(TreeState *s, const BYTE *data, DWORD size);
// The server window this process attached to, null when none.
HWND TreeServerWindow();

// Items already in the tree by file-system path (nothing is listed); null when absent.
TreeNode *TreeFindByFsPath(TreeState *s, const char *path);

// Posted to the tree to apply a finished label edit (the edit control is gone by then).
const UINT kTreeRenameMsg = WM_APP + 0x716;

// ---- util_treedrag.cpp ----
int CALLBACK TreeDropProc(int move, int option, int multiple, int *action, const char *source,
                          const char *mapped, HWND window, int x, int y, LPARAM v1, LPARAM v2,
                          LPARAM v3);
int CALLBACK TreeOverProc(HWND window, int x, int y);
void CALLBACK TreeLeaveProc(HWND window);
void TreeBeginDrag(TreeState *s, HTREEITEM item);
int TreeBeginLabelEdit(TreeState *s, HTREEITEM item);
void TreeEndLabelEdit(TreeState *s, HTREEITEM item, const char *text);
void TreeApplyRename(TreeState *s);

// ---- zlvOle, bound when first needed (the library beside zlvutil) ----
typedef int(CALLBACK *TreeOleDropProc)(int, int, int, int *, const char *, const char *, HWND, int,
                                       int, LPARAM, LPARAM, LPARAM);
struct UtilOleEntries {
    int(WINAPI *accept)(HWND, TreeOleDropProc, int(CALLBACK *)(HWND, int, int),
                        void(CALLBACK *)(HWND));
    int(WINAPI *unaccept)(HWND);
    int(WINAPI *setFiles)(HWND, HGLOBAL *);
    int(WINAPI *shellName)(int, char *);
};
// The entries found (any may be null when zlvOle is missing).
const UtilOleEntries *UtilOle();

#endif
