// ZlvTree.exe, the folder-tree server: one tree of the shell's folders kept for the
// folder-tree controls of every program, changes pushed to them as batches of items.
// Shared between the server's source files.
#ifndef TREE_SERVER_H
#define TREE_SERVER_H

#include <windows.h>
#include <winnetwk.h>

#include "zlvtreeproto.h"

// Node flags.
const DWORD kNodeFlag = 0x1;  // set at creation: the client sorts this node's children
const DWORD kNodeSeen = 0x2;  // seen mark used while listing

// Timers of the server window.
const UINT_PTR kTimerWatch = 1;    // 2000 ms: change watching
const UINT_PTR kTimerDrives = 2;   // 5000 ms: drive poll
const UINT_PTR kTimerNetwork = 3;  // 10000 ms: network refresh and sending
const UINT_PTR kTimerSplash = 4;   // 5000 ms once: closes the splash
const UINT kWatchPeriod = 2000;
const UINT kDrivePeriod = 5000;
const UINT kNetworkPeriod = 10000;

// The server's internal messages (attach, detach and zlvVM arrivals are re-sent as these).
const UINT kMsgAttachSelf = 0x708;
const UINT kMsgDetachSelf = 0x709;
const UINT kMsgVMSelf = 0x70A;

// The key name and file-system name of the placeholder put under unlisted containers.
extern const char kPlaceholderName[];

// A node's network record: the scope and a copy of the NETRESOURCE with its four
// strings placed behind it in the same RasMalloc block.
struct NetRecord {
    DWORD scope;          // enumeration scope
    NETRESOURCEA *res;    // null, or the copy (points into this block)
};

// One tree entry, owned by the tree.
struct ZlvTreeNode {
    int kind;             // ZLVTREE_KIND_...
    int opened;           // 1 when its sub-folders were listed completely
    int childCount;       // number of children
    char *key;            // shown name (own RasMalloc copy), null for none; never empty, no backslash
    char *fs;             // file-system name, null for none; may be == key
    NetRecord *net;       // network record (RasMalloc), null for none
    DWORD flags;          // kNodeFlag, kNodeSeen
    ZlvTreeNode *parent;  // links; children in creation order
    ZlvTreeNode *first;
    ZlvTreeNode *last;
    ZlvTreeNode *prev;
    ZlvTreeNode *next;
};

// The server's process-wide state.
struct TreeServer {
    HWND window;              // the hidden server window
    ZlvTreeNode root;         // invisible root; its child is Desktop
    ZlvTreeNode *desktop;     // special nodes, cleared when freed
    ZlvTreeNode *myDocuments;
    ZlvTreeNode *network;
    ZlvTreeNode *myComputer;
    HWND *clients;            // attached client tree windows
    int clientCount;
    int clientCap;
    struct Queue *queues;     // pending items per addressee (0 = every client)
    int queueCount;
    int queueCap;
    void *watcher;            // change-watch synchroniser (zlvutil)
    int ending;               // the last client left: the loop ends
};

extern TreeServer g_tree;

// ---- nodes, paths, items and sending (tree_nodes.cpp) ----

// A new child of parent (last in order) with the names as given (key: text after the
// last backslash; fs likewise except for kinds 0 and 2 and a "\\server" name). Null when
// memory runs out.
ZlvTreeNode *TreeNewNode(ZlvTreeNode *parent, int kind, const char *key, const char *fs, DWORD flags);
// Replaces the node's key name (the fs name keeps its own copy).
void TreeSetKey(ZlvTreeNode *node, const char *key);
// Gives node a network record with scope and a copy of res (null: none). False when
// memory runs out.
bool TreeSetNet(ZlvTreeNode *node, DWORD scope, const NETRESOURCEA *res);
// Unlinks node and frees it with its subtree, silently (special references cleared).
void TreeFreeNode(ZlvTreeNode *node);
// Queues a removal item for node, then frees it with its subtree.
void TreeRemoveNode(ZlvTreeNode *node);
// Every child of node removed (reported) and freed.
void TreeRemoveChildren(ZlvTreeNode *node);
// The tree path into out (size bytes); false when it does not fit.
bool TreePathOf(const ZlvTreeNode *node, char *out, int size);
// The file-system path into out; false when the node has none (2 characters or fewer).
bool TreeFsPathOf(const ZlvTreeNode *node, char *out, int size);
// Folder kinds have a file-system path and are listed from the file system.
bool TreeIsFolderKind(int kind);
// Child of node by key name (case ignored), single component; null when none.
ZlvTreeNode *TreeChildByKey(const ZlvTreeNode *node, const char *name, int length);
/* The same among the children from the first up to last (inclusive; null: none). */
ZlvTreeNode *TreeChildByKeyUpTo(const ZlvTreeNode *node, const ZlvTreeNode *last, const char *name, int length);
// The node of a key-name path below node (components split at backslashes).
ZlvTreeNode *ZlvTreeFindKey(ZlvTreeNode *node, const char *path);
// The node of a file-system path below node.
ZlvTreeNode *ZlvTreeFindFsName(ZlvTreeNode *node, const char *path);
// Queues an item about node for addressee (0: every client, only while one is attached).
void TreeQueueNode(HWND addressee, DWORD message, const ZlvTreeNode *node);
// Sends addressee's queue as one batch (ZlvTreeFlush).
void ZlvTreeFlush(HWND addressee);
// Client list.
void TreeAttach(HWND client);
void ZlvTreeDropClient(HWND client);
// Frees every queue.
void TreeFreeQueues(void);
// The payload of an add item for node (RasMalloc, caller frees) and its size; exposed
// for the tests of the layout.
BYTE *TreeNodeInfoPayload(const ZlvTreeNode *node, DWORD *size);
// A whole batch of addressee's queue as it would be sent (RasMalloc); the queue is freed.
BYTE *TreeTakeBatch(HWND addressee, DWORD *size);

// ---- building, listing, drives, network, paths and watching (tree_build.cpp) ----

void TreeBuild(void);
void ZlvTreeListNode(ZlvTreeNode *node, int complete, int force);
void ZlvTreeUpdateDrive(ZlvTreeNode *parent, int letter, int update, int arrival);
void TreePollDrives(void);
void TreeDeviceChange(WPARAM event, LPARAM data);
void TreeRefreshNetwork(void);
ZlvTreeNode *TreeExpandPath(const char *fsPath);
ZlvTreeNode *TreeOpenPath(const char *treePath);
void ZlvTreeWatchAll(void);
void TreeStartWatching(void);
void TreeWatchTick(void);

#endif
