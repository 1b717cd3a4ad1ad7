// The folder-tree control: a dialog's tree-view control showing the shell's view of the
// machine (Desktop, My Computer with its drives, My Documents, the Network), listed
// lazily as the user opens folders. It keeps one current folder (selected, open, the
// process's current directory, watched for changes) and takes drive and network updates
// from the folder-tree server (util_treeserver.cpp).
#include <stdio.h>
#include <string.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "pixhub.h"
#include "strutil.h"
#include "util_internal.h"
#include "util_tree.h"
#include "util_treecalls.h"
#include "zlvdir.h"
#include "zlvtreeproto.h"
#include "zlvvm.h"

const char kPlaceholderName[] = "zelvar made dummy folder for expand flag";

namespace {

// ---------------------------------------------------------------------------
// Images: one list per process, eight images a kind.
// ---------------------------------------------------------------------------

const char *const kKindBitmap[kKindCount] = {
    "desktop", "mycomputer", "mydocument", "networkcomputer", "networkall", "networkname",
    "workgroup", "computer", "Hdisk", "netdisk", "mdisk", "Floppy", "CD_rom", "dir"};
// The order matters: entry i equals set plus role as ImageOf adds them, with the closed set at 0
// to 3 and the open set at 4 to 7. An open, selected folder is 4 + 1 = 5, "OPENSel".
const char *const kImageSuffix[8] = {"", "Sel", "Drag", "Drop", "OPEN", "OPENSel", "OPENDrag", "OPENDrop"};
// (netdisk is loaded after mdisk)
const int kLoadOrder[kKindCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 11, 12, 13};

// Shared by the trees of the process, so ending one tree must leave it alone.
HIMAGELIST g_images;             // the process's image list, kept to the end
// Filled with the index the list gave each image, so the order of loading does not matter to those
// who read it.
int g_imageIndex[kKindCount][8];  // image of each kind and role; 0 when missing

// Role offsets within a set of four.
const int kRolePlain = 0, kRoleSel = 1, kRoleDrag = 2, kRoleDrop = 3;
const int kOpenSet = 4;

// Fills the image list on the first call and returns at once on later ones. If the list cannot be
// created, the indexes stay 0 and the trees work without images, since DlgDirInit23 sets the list
// only when there is one.
void LoadImages()
{
    if (g_images)
        return;
    g_images = ImageList_Create(16, 16, ILC_COLORDDB | ILC_MASK, kKindCount * 8, 8);
    if (!g_images)
        return;
    for (int k : kLoadOrder) {
        char name[64];
        snprintf(name, sizeof(name), "%sMask", kKindBitmap[k]);
        // One mask serves the eight images of a kind, so it is released only after the inner loop.
        HBITMAP mask = LoadBitmapA(UtilModule(), name);
        for (int i = 0; i < 8; i++) {
            snprintf(name, sizeof(name), "%s%s", kKindBitmap[k], kImageSuffix[i]);
            HBITMAP bmp = LoadBitmapA(UtilModule(), name);
            int index = bmp ? ImageList_Add(g_images, bmp, mask) : -1;
            // ImageList_Add answers -1 on failure. That becomes 0 here, so a missing image is
            // drawn as the first one in the list, and ImageOf reads a 0 in the open set as "no
            // open images for this kind".
            g_imageIndex[k][i] = index > 0 ? index : 0;
            // The image list keeps its own copy of the picture, so the bitmap can go as soon as it
            // is added.
            if (bmp)
                DeleteObject(bmp);
        }
        if (mask)
            DeleteObject(mask);
    }
}

// ---------------------------------------------------------------------------
// Network enumeration calls (replaceable by DirListSetNetEnumerator).
// ---------------------------------------------------------------------------

DWORD WINAPI SystemNetOpen(DWORD scope, DWORD type, DWORD usage, NETRESOURCEA *res, HANDLE *e)
{
    return WNetOpenEnumA(scope, type, usage, res, e);
}
DWORD WINAPI SystemNetNext(HANDLE e, DWORD *count, void *buffer, DWORD *size)
{
    return WNetEnumResourceA(e, count, buffer, size);
}
DWORD WINAPI SystemNetClose(HANDLE e)
{
    return WNetCloseEnum(e);
}
const ZlvNetEnumerator kSystemNet = {SystemNetOpen, SystemNetNext, SystemNetClose};
// One setting for the whole process: a replacement applies to the listings of every tree from then
// on.
ZlvNetEnumerator g_net = kSystemNet;

// ---------------------------------------------------------------------------
// Small text helpers (double-byte aware).
// ---------------------------------------------------------------------------

void CopyText(char *out, const char *text, int size)
{
    // Always ends the text within size, cutting it when it is too long; a null text gives an empty
    // one.
    lstrcpynA(out, text ? text : "", size);
}

// Position of the last backslash of text, -1 when none.
int LastBackslash(const char *text)
{
    return StrFindChar(text, lstrlenA(text), '\\', 0);
}

// Removes trailing backslashes (a double-byte trail byte is not one).
void TrimBackslashes(char *text)
{
    // Strips one backslash a round, so "c:\\" with two at the end becomes "c:". It ends on an
    // empty text or when the last backslash is not the final character.
    for (;;) {
        int n = lstrlenA(text);
        if (n == 0)
            return;
        int last = LastBackslash(text);
        if (last != n - 1)
            return;
        text[n - 1] = 0;
    }
}

// out = folder joined with name: "%s%s" when folder ends with a backslash, else "%s\%s".
// 0 when it does not fit.
int JoinPath(char *out, int size, const char *folder, const char *name)
{
    int n = lstrlenA(folder);
    int last = LastBackslash(folder);
    // The test goes through LastBackslash and not the last byte, because a double-byte character
    // may end in a byte equal to a backslash. "c:\" with "*.*" gives "c:\*.*"; "c:\win" with "*.*"
    // gives "c:\win\*.*".
    const char *sep = (n > 0 && last == n - 1) ? "" : "\\";
    int written = snprintf(out, (size_t)size, "%s%s%s", folder, sep, name);
    return written >= 0 && written < size;
}

// The copy belongs to the caller and is released with RasFree; null when memory runs out.
char *DupText(const char *text)
{
    int n = lstrlenA(text) + 1;
    char *copy = static_cast<char *>(RasMalloc(n));
    if (copy)
        memcpy(copy, text, (size_t)n);
    return copy;
}

// Next path component of text at *pos (components end at backslashes; a leading
// "\\server" is one component). 0 when none is left.
int NextComponent(const char *text, int *pos, char *out, int size)
{
    int i = *pos;
    // Separators are skipped, but not a double backslash at the very start, which belongs to the
    // server name.
    while (text[i] == '\\' && !(i == 0 && text[1] == '\\'))
        i++;
    if (!text[i])
        return 0;
    int start = i;
    if (i == 0 && text[0] == '\\' && text[1] == '\\')
        i = 2;
    // Steps over double-byte characters whole, so a trail byte equal to a backslash does not end
    // the component.
    while (text[i] && text[i] != '\\')
        i += TextIsDbcsPair(text + i) ? 2 : 1;
    int n = i - start;
    if (n >= size)
        return 0;
    memcpy(out, text + start, (size_t)n);
    out[n] = 0;
    *pos = i;
    return 1;
}

// Null never matches, not even another null, so nodes without a file-system name drop out of the
// lookups by themselves.
int SameText(const char *a, const char *b)
{
    return a && b && StrSameName(LOCALE_USER_DEFAULT, a, -1, b, -1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------

TreeState *TreeStateOf(HWND tree)
{
    return tree ? reinterpret_cast<TreeState *>(GetWindowLongPtrA(tree, GWLP_USERDATA)) : nullptr;
}

// Tells whether items of this kind stand for a folder that can be current. The second half relies
// on the drive kinds and the folder kind being numbered in one run from kKindFixed to kKindFolder.
int TreeIsFsKind(int kind)
{
    return kind == kKindDesktop || kind == kKindMyDocuments || (kind >= kKindFixed && kind <= kKindFolder);
}

// A node is not its own ancestor, so callers who want "at or below" must compare the two nodes as
// well. A null node gives 0.
int TreeIsAncestor(const TreeNode *ancestor, const TreeNode *node)
{
    for (const TreeNode *n = node ? node->parent : nullptr; n; n = n->parent)
        if (n == ancestor)
            return 1;
    return 0;
}

// Collects the file-system names from the node upward, then joins them from the top down. Nodes
// without one, such as My Computer, add nothing: folder "win" under drive "c:" gives "c:\win". out
// must hold kTreePathMax bytes; it is empty and the result 0 when there is no path or it is too
// long.
int TreeFsPath(const TreeNode *node, char *out)
{
    out[0] = 0;
    const TreeNode *chain[128];
    int count = 0;
    for (const TreeNode *n = node; n && n->item && count < 128; n = n->parent) {
        if (n->fsName)
            chain[count++] = n;
        // These kinds end the climb. My Documents already holds its full path, so the Desktop's
        // path above it must not be put in front.
        if (n->kind == kKindMyComputer || n->kind == kKindMyDocuments || n->kind == kKindNetwork)
            break;
    }
    char path[kTreePathMax] = "";
    for (int i = count - 1; i >= 0; i--) {
        char name[kTreePathMax];
        CopyText(name, chain[i]->fsName, sizeof(name));
        // A stored name may end in a backslash, as a drive root does; without this the join would
        // double it.
        TrimBackslashes(name);
        char joined[kTreePathMax];
        int w = path[0] ? snprintf(joined, sizeof(joined), "%s\\%s", path, name)
                        : snprintf(joined, sizeof(joined), "%s", name);
        if (w < 0 || w >= (int)sizeof(joined))
            return 0;
        lstrcpyA(path, joined);
    }
    int n = lstrlenA(path);
    // A bare "c:" means the drive's current directory to the system, not its root, so the drive
    // itself becomes "c:\".
    if (n == 2 && path[1] == ':') {
        lstrcatA(path, "\\");
        n = 3;
    }
    // What is left with two characters or fewer is no usable folder path, so the caller gets 0 and
    // an empty out.
    if (n <= 2)
        return 0;
    lstrcpyA(out, path);
    return 1;
}

// The path of shown names from the topmost item down, unlike TreeFsPath, which takes file-system
// names. It tells apart two items that stand for the same folder, which MakeCurrent needs to
// return to the right one. out must hold kTreePathMax bytes.
int TreeTreePath(const TreeNode *node, char *out)
{
    out[0] = 0;
    const TreeNode *chain[128];
    int count = 0;
    for (const TreeNode *n = node; n && n->item && count < 128; n = n->parent)
        chain[count++] = n;
    char path[kTreePathMax] = "";
    for (int i = count - 1; i >= 0; i--) {
        const char *name = chain[i]->treeName ? chain[i]->treeName : "";
        char joined[kTreePathMax];
        int w = path[0] ? snprintf(joined, sizeof(joined), "%s\\%s", path, name)
                        : snprintf(joined, sizeof(joined), "%s", name);
        if (w < 0 || w >= (int)sizeof(joined))
            return 0;
        lstrcpyA(path, joined);
    }
    lstrcpyA(out, path);
    return out[0] != 0;
}

TreeNode *TreeChildByTreeName(const TreeNode *parent, const char *name)
{
    for (TreeNode *c = parent->first; c; c = c->next)
        if (!(c->flags & kNodePlaceholder) && SameText(c->treeName, name))
            return c;
    return nullptr;
}

TreeNode *TreeChildByFsName(const TreeNode *parent, const char *name)
{
    for (TreeNode *c = parent->first; c; c = c->next)
        if (!(c->flags & kNodePlaceholder) && SameText(c->fsName, name))
            return c;
    return nullptr;
}

namespace {

// Matching tree names level by level, descending into items whose tree name is empty.
TreeNode *FindTreePathFrom(TreeNode *parent, const char *path, int pos)
{
    char comp[kTreePathMax];
    int next = pos;
    if (!NextComponent(path, &next, comp, sizeof(comp)))
        return nullptr;
    for (TreeNode *c = parent->first; c; c = c->next) {
        if (c->flags & kNodePlaceholder)
            continue;
        if (!c->treeName || !c->treeName[0]) {
            // An item with an empty name takes no part in the path, so its children are tried
            // against the same component: pos is passed on, not next.
            if (TreeNode *r = FindTreePathFrom(c, path, pos))
                return r;
            continue;
        }
        if (!SameText(c->treeName, comp))
            continue;
        int after = next;
        char rest[4];
        // Asks whether the path ends here. The small buffer is enough: a longer component also
        // gives 0, but then path[after] still stands on its backslash, and the match is not taken
        // for the last one.
        if (!NextComponent(path, &after, rest, sizeof(rest)) && !path[after])
            return c;
        if (TreeNode *r = FindTreePathFrom(c, path, next))
            return r;
    }
    return nullptr;
}

}  // namespace

TreeNode *TreeFindByTreePath(TreeState *s, const char *path)
{
    if (!path || !path[0])
        return nullptr;
    return FindTreePathFrom(&s->root, path, 0);
}

// Each item carries its node as its parameter, set in TreeAddChild. Null when the item is null or
// the control does not know it, so handlers can pass on whatever handle a notification holds.
TreeNode *TreeNodeOfItem(TreeState *s, HTREEITEM item)
{
    if (!s || !item)
        return nullptr;
    TVITEMA tv = {};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    if (!SendMessageA(s->tree, TVM_GETITEMA, 0, (LPARAM)&tv))
        return nullptr;
    return reinterpret_cast<TreeNode *>(tv.lParam);
}

namespace {

int IsExpanded(TreeState *s, TreeNode *n)
{
    return n->item &&
           (SendMessageA(s->tree, TVM_GETITEMSTATE, (WPARAM)n->item, TVIS_EXPANDED) & TVIS_EXPANDED);
}

// Drop outranks drag, and drag outranks current, so a folder that is both current and under the
// pointer shows the drop image. The open set is used only when the kind has an open plain image.
// The answer depends on currentNode, dropNode and dragNode, so change those first and call
// TreeShowImage afterwards.
int ImageOf(TreeState *s, TreeNode *n)
{
    int kind = n->kind >= 0 && n->kind < kKindCount ? n->kind : kKindFolder;
    int set = (IsExpanded(s, n) && g_imageIndex[kind][kOpenSet]) ? kOpenSet : 0;
    int role = n == s->dropNode ? kRoleDrop : n == s->dragNode ? kRoleDrag : n == s->currentNode ? kRoleSel : kRolePlain;
    return g_imageIndex[kind][set + role];
}

// Both names may be one block, as TreeAddChild stores equal names once. The comparison must come
// before treeName is released, and the block is freed a single time.
void FreeNodeRecord(TreeNode *n)
{
    if (n->fsName && n->fsName != n->treeName)
        RasFree(n->fsName);
    RasFree(n->treeName);
    RasFree(n->net);
    RasFree(n);
}

// Frees the nodes of a subtree (the tree items go with TVM_DELETEITEM of its top).
void FreeSubtree(TreeState *s, TreeNode *n)
{
    TreeNode *c = n->first;
    while (c) {
        TreeNode *next = c->next;
        FreeSubtree(s, c);
        c = next;
    }
    if (s->currentNode == n)
        s->currentNode = nullptr;
    if (s->dropNode == n)
        s->dropNode = nullptr;
    if (s->dragNode == n)
        s->dragNode = nullptr;
    if (s->network == n)
        s->network = nullptr;
    if (s->desktop == n)
        s->desktop = nullptr;
    FreeNodeRecord(n);
}

// A copy of a NETRESOURCE with its strings in one block.
TreeNetRecord *MakeNetRecord(DWORD scope, const NETRESOURCEA *res)
{
    const char *texts[4] = {};
    int extra = 0;
    if (res) {
        texts[0] = res->lpLocalName;
        texts[1] = res->lpRemoteName;
        texts[2] = res->lpComment;
        texts[3] = res->lpProvider;
        for (const char *t : texts)
            if (t)
                extra += lstrlenA(t) + 1;
    }
    // The texts lie directly behind the record. A remote name "\\srv" (5 + 1 bytes) and a comment
    // "Main" (4 + 1) make extra 11; the missing texts take no room and their pointers stay null.
    auto *r = static_cast<TreeNetRecord *>(RasMalloc((int)sizeof(TreeNetRecord) + extra));
    if (!r)
        return nullptr;
    memset(r, 0, sizeof(*r));
    r->scope = scope;
    if (!res)
        return r;
    r->hasResource = 1;
    r->res.dwScope = res->dwScope;
    r->res.dwType = res->dwType;
    r->res.dwDisplayType = res->dwDisplayType;
    r->res.dwUsage = res->dwUsage;
    char *p = reinterpret_cast<char *>(r + 1);
    char **fields[4] = {&r->res.lpLocalName, &r->res.lpRemoteName, &r->res.lpComment, &r->res.lpProvider};
    for (int i = 0; i < 4; i++) {
        if (!texts[i])
            continue;
        int n = lstrlenA(texts[i]) + 1;
        memcpy(p, texts[i], (size_t)n);
        *fields[i] = p;
        p += n;
    }
    return r;
}

// Where a new drive item goes: after the last drive of a lower letter.
HTREEITEM DriveInsertAfter(TreeNode *parent, const char *fsName)
{
    // Stays at TVI_FIRST when no drive has a lower letter, so an "a:" that appears later goes to
    // the top. Folders are passed over, since only drives are ordered by letter.
    HTREEITEM after = TVI_FIRST;
    for (TreeNode *c = parent->first; c; c = c->next)
        if (c->fsName && c->kind != kKindFolder && lstrcmpiA(c->fsName, fsName) < 0)
            after = c->item;
    return after;
}

}  // namespace

// Makes the record, inserts the item, then links the node as the parent's last child. On any
// failure all of it is undone and null comes back, so a linked node always has an item. sort
// concerns the new node's own children; where the node itself goes is decided by the parent's
// flag. The names and the network record are copied, so the caller keeps its own.
TreeNode *TreeAddChild(TreeState *s, TreeNode *parent, int kind, const char *treeName, const char *fsName,
                       int sort, DWORD scope, const NETRESOURCEA *res, int hasNet)
{
    if (kind < 0 || kind >= kKindCount || !treeName)
        return nullptr;
    auto *n = static_cast<TreeNode *>(RasMalloc(sizeof(TreeNode)));
    if (!n)
        return nullptr;
    memset(n, 0, sizeof(*n));
    n->kind = kind;
    n->flags = sort ? kNodeSort : 0;
    n->treeName = DupText(treeName);
    int ok = n->treeName != nullptr;
    // Equal names share one block. FreeNodeRecord and TreeRenameNode test for this, so keep the
    // three in step.
    if (ok && fsName)
        n->fsName = lstrcmpA(fsName, treeName) == 0 ? n->treeName : DupText(fsName);
    if (fsName && !n->fsName)
        ok = 0;
    if (ok && hasNet) {
        n->net = MakeNetRecord(scope, res);
        ok = n->net != nullptr;
    }
    if (!ok) {
        FreeNodeRecord(n);
        return nullptr;
    }
    TVINSERTSTRUCTA ins = {};
    // The root node has no item of its own; its children become top-level items.
    ins.hParent = parent->item ? parent->item : TVI_ROOT;
    if (kind >= kKindFixed && kind <= kKindCdRom && fsName)
        ins.hInsertAfter = DriveInsertAfter(parent, fsName);
    else
        ins.hInsertAfter = (parent->flags & kNodeSort) ? TVI_SORT : TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = n->treeName;
    ins.item.lParam = (LPARAM)n;
    ins.item.iImage = ins.item.iSelectedImage = g_imageIndex[kind][0];
    n->item = (HTREEITEM)SendMessageA(s->tree, TVM_INSERTITEMA, 0, (LPARAM)&ins);
    if (!n->item) {
        FreeNodeRecord(n);
        return nullptr;
    }
    // The links keep the order of adding, while the control may show the items sorted. Walks over
    // next and prev therefore follow the list, not the screen.
    n->parent = parent;
    n->prev = parent->last;
    if (parent->last)
        parent->last->next = n;
    else
        parent->first = n;
    parent->last = n;
    parent->childCount++;
    return n;
}

void TreeShowImage(TreeState *s, TreeNode *n)
{
    if (!n || !n->item)
        return;
    TVITEMA tv = {};
    tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = n->item;
    tv.iImage = tv.iSelectedImage = ImageOf(s, n);
    SendMessageA(s->tree, TVM_SETITEMA, 0, (LPARAM)&tv);
}

// Changes the record only; the item's label in the control is left as it is. When the copy cannot
// be made, the old name stays and the result is 0.
int TreeRenameNode(TreeNode *n, const char *treeName)
{
    char *name = DupText(treeName);
    if (!name)
        return 0;
    if (n->fsName == n->treeName)
        n->fsName = name;  // (a folder's names stay one)
    RasFree(n->treeName);
    n->treeName = name;
    return 1;
}

namespace {

// Whether the item may be chosen as a new current folder without the user asking. Removable drives
// are left out, so falling back to another folder does not pick one of them.
int Listable(const TreeNode *n)
{
    return n && n->item && TreeIsFsKind(n->kind) && n->kind != kKindRemovable && !(n->flags & kNodePlaceholder);
}

// Pre-order walk: the first listable item before stop (null: the first of all).
TreeNode *FirstListableBefore(TreeNode *from, const TreeNode *stop, int *reached)
{
    for (TreeNode *c = from->first; c; c = c->next) {
        if (c == stop) {
            *reached = 1;
            return nullptr;
        }
        if (Listable(c))
            return c;
        TreeNode *r = FirstListableBefore(c, stop, reached);
        if (r || *reached)
            return r;
    }
    return nullptr;
}

// The candidate that follows x: its next sibling, its parent, the parent's next sibling,
// the grandparent, ... ; failing all, the first listable item before x in tree order.
TreeNode *NextCandidate(TreeState *s, TreeNode *x)
{
    for (TreeNode *n = x; n && n->item; n = n->parent) {
        if (n->next && Listable(n->next))
            return n->next;
        if (n->parent && n->parent->item && Listable(n->parent))
            return n->parent;
    }
    int reached = 0;
    TreeNode *r = FirstListableBefore(&s->root, x, &reached);
    return r;
}

int MakeCurrent(TreeState *s, const char *path, int depth);

// Makes the candidates after x current in turn until one takes (x is going away).
void MakeCandidateCurrent(TreeState *s, TreeNode *first)
{
    int savedBusy = s->busy;
    // Deletions often happen inside a listing, where busy is above 0 and MakeCurrent would refuse.
    // The old value comes back at the end so that the outer busy counts still balance.
    s->busy = 0;
    TreeNode *c = first;
    for (int tries = 0; c && tries < 64; tries++) {
        // Taken before the attempt, because a failing MakeCurrent may delete c.
        TreeNode *after = NextCandidate(s, c);
        char path[kTreePathMax];
        // Depth 1 keeps MakeCurrent from falling back to the first listable folder by itself; this
        // loop picks the next candidate instead.
        if (TreeFsPath(c, path) && MakeCurrent(s, path, 1)) {
            if (s->selectionCb)
                s->selectionCb(s->dialog, s->current, nullptr);
            break;
        }
        if (after == c)
            break;
        c = after;
    }
    s->busy = savedBusy;
}

// Takes a node out of its parent's list, frees the records of the subtree and deletes the item,
// with which the control drops the items below. It does not look for a new current folder;
// TreeDeleteNode does that around it.
void UnlinkAndDelete(TreeState *s, TreeNode *n)
{
    TreeNode *parent = n->parent;
    if (parent) {
        if (n->prev)
            n->prev->next = n->next;
        else
            parent->first = n->next;
        if (n->next)
            n->next->prev = n->prev;
        else
            parent->last = n->prev;
        parent->childCount--;
    }
    // Kept aside because n is freed before the control is told.
    HTREEITEM item = n->item;
    FreeSubtree(s, n);
    // (the control moves its selection off a deleted item: that is not the user's choice)
    s->busy++;
    if (item)
        SendMessageA(s->tree, TVM_DELETEITEM, 0, (LPARAM)item);
    s->busy--;
    if (parent && parent->item && parent->childCount == 0) {
        // A parent without children must not stay in the open state, or it would keep showing its
        // open image.
        SendMessageA(s->tree, TVM_EXPAND, TVE_COLLAPSE, (LPARAM)parent->item);
        TreeShowImage(s, parent);
    }
}

int g_ending;  // DlgDirEnd2 is deleting everything: the current folder does not move

}  // namespace

// Deletes a node with everything below it. If the current folder is the node or lies under it,
// another folder becomes current, unless the whole tree is being taken down.
void TreeDeleteNode(TreeState *s, TreeNode *n)
{
    if (!n || !n->item)
        return;
    TreeNode *candidate = nullptr;
    int moves = !g_ending && s->currentNode && (s->currentNode == n || TreeIsAncestor(n, s->currentNode));
    // Must be found before the deletion, as it is reached through the links of n.
    if (moves)
        candidate = NextCandidate(s, n);
    UnlinkAndDelete(s, n);
    if (moves && candidate)
        MakeCandidateCurrent(s, candidate);
}

void TreeDeleteChildren(TreeState *s, TreeNode *n)
{
    // Ends because each child has an item: TreeDeleteNode ignores a node without one, and the list
    // would then never grow shorter.
    while (n->first)
        TreeDeleteNode(s, n->first);
}

// Like the move in TreeDeleteNode, but n stays in the tree. With no candidate, the current folder
// is left as it is.
void TreeMoveCurrentAway(TreeState *s, TreeNode *n)
{
    TreeNode *candidate = NextCandidate(s, n);
    if (candidate)
        MakeCandidateCurrent(s, candidate);
}

// ---------------------------------------------------------------------------
// Listing
// ---------------------------------------------------------------------------

namespace {

// Calls nest: the first one saves the cursor and only the matching last WaitCursorOff puts it
// back, so each call needs its partner on the same path.
void WaitCursorOn(TreeState *s)
{
    if (s->waitNesting++ == 0)
        s->restoreCursor = SetCursor(LoadCursorA(nullptr, (LPCSTR)IDC_WAIT));
}

void WaitCursorOff(TreeState *s)
{
    if (s->waitNesting > 0 && --s->waitNesting == 0)
        SetCursor(s->restoreCursor);
}

int HasPlaceholder(const TreeNode *n)
{
    for (const TreeNode *c = n->first; c; c = c->next)
        if (c->flags & kNodePlaceholder)
            return 1;
    return 0;
}

// Gives the item an expand button while its real children are still unknown. A second call adds
// nothing. The next full listing removes the placeholder, since it is never marked as seen.
void AddPlaceholder(TreeState *s, TreeNode *n)
{
    if (HasPlaceholder(n))
        return;
    if (TreeNode *p = TreeAddChild(s, n, kKindFolder, kPlaceholderName, kPlaceholderName, 0, 0, nullptr, 0))
        p->flags |= kNodePlaceholder;
}

void DeleteUnseen(TreeState *s, TreeNode *n)
{
    TreeNode *c = n->first;
    while (c) {
        // Read before the deletion, which frees c.
        TreeNode *next = c->next;
        if (!(c->flags & kNodeSeen))
            TreeDeleteNode(s, c);
        c = next;
    }
}

int KindOfDisplayType(DWORD type)
{
    switch (type) {
    case RESOURCEDISPLAYTYPE_SERVER: return kKindServer;
    case RESOURCEDISPLAYTYPE_SHARE: return kKindFolder;
    case 6 /* network */: return kKindNetProvider;
    case 7 /* root */: return kKindNetRoot;
    default: return kKindNetGroup;
    }
}

void ListNode(TreeState *s, TreeNode *n, int full);

// Without full, only a placeholder is added and the network is not asked. With full, the existing
// children lose their seen mark, each entry found sets it again or adds a child, and what stays
// unmarked is deleted. Nodes still on the network thus keep their record and subtree. n must have
// a network record; ListNode checks that.
void ListNetwork(TreeState *s, TreeNode *n, int full)
{
    if (!full) {
        if (!n->listed)
            AddPlaceholder(s, n);
        return;
    }
    WaitCursorOn(s);
    HANDLE e = nullptr;
    NETRESOURCEA *container = n->net->hasResource ? &n->net->res : nullptr;
    if (g_net.open(n->net->scope, RESOURCETYPE_DISK, 0, container, &e) == NO_ERROR) {
        for (TreeNode *c = n->first; c; c = c->next)
            c->flags &= ~kNodeSeen;
        const DWORD kBuffer = 16384;
        auto *buffer = static_cast<BYTE *>(RasMalloc((int)kBuffer));
        int stop = buffer == nullptr;
        while (!stop) {
            // All bits set asks for as many entries as fit. The call writes to both count and
            // size, so they are set anew each round.
            DWORD count = 0xFFFFFFFF;
            DWORD size = kBuffer;
            memset(buffer, 0, kBuffer);
            if (g_net.next(e, &count, buffer, &size) != NO_ERROR || count == 0)
                break;
            // (the enumerator's count is trusted only as far as the buffer holds entries)
            DWORD fits = kBuffer / sizeof(NETRESOURCEA);
            // On a 64-bit build an entry takes 48 bytes, so at most 16384 / 48 = 341 are read; on
            // a 32-bit build it is 16384 / 32 = 512.
            if (count > fits)
                count = fits;
            auto *entries = reinterpret_cast<NETRESOURCEA *>(buffer);
            for (DWORD i = 0; i < count && !stop; i++) {
                const NETRESOURCEA &r = entries[i];
                const char *name = r.lpRemoteName ? r.lpRemoteName : r.lpComment;
                if (!name || !name[0] || lstrlenA(name) >= kTreePathMax)
                    continue;
                int last = LastBackslash(name);
                // "\\srv\pub" has its last backslash at 5, so the item is named "pub". "\\srv" has
                // it at 1 and is named "srv".
                const char *treeName = last >= 0 ? name + last + 1 : name;
                if (!treeName[0])
                    continue;
                const char *fsName = treeName;
                if (name[0] == '\\' && name[1] == '\\' && last == 1)
                    fsName = name;  // a server keeps its whole "\\server"
                int kind = KindOfDisplayType(r.dwDisplayType);
                TreeNode *c = TreeChildByTreeName(n, treeName);
                int isNew = c == nullptr;
                if (!c) {
                    // Items of the folder kind get no network record, because ListNode lists them
                    // through the file system and not through the enumerator.
                    int container2 = kind != kKindFolder;
                    c = TreeAddChild(s, n, kind, treeName, fsName, n->flags & kNodeSort, RESOURCE_GLOBALNET, &r,
                                     container2);
                    if (!c) {
                        if (container2)
                            stop = 1;  // (the record could not be stored)
                        continue;
                    }
                }
                c->flags |= kNodeSeen;
                if (c->kind == kKindFolder) {
                    // A share is not opened here; the placeholder gives it its button, and
                    // clearing listed has it read again when it is next needed.
                    AddPlaceholder(s, c);
                    c->listed = 0;
                } else if (isNew || c->net) {
                    if (c->net)
                        ListNode(s, c, 0);
                }
            }
        }
        RasFree(buffer);
        g_net.close(e);
        DeleteUnseen(s, n);
        n->listed = 1;
    }
    WaitCursorOff(s);
}

// Lists a folder's sub-folders. With full, every one is added or kept, and folder items no longer
// found are deleted. Without full, the search ends at the first sub-folder, which is enough to
// give n an expand button, and n is not marked as listed.
void ListFolder(TreeState *s, TreeNode *n, int full)
{
    char path[kTreePathMax];
    char pattern[kTreePathMax];
    if (!TreeFsPath(n, path) || !JoinPath(pattern, sizeof(pattern), path, "*.*"))
        return;
    int network = path[0] == '\\' && path[1] == '\\';
    if (full)
        for (TreeNode *c = n->first; c; c = c->next) {
            c->flags &= ~kNodeSeen;
            // Children of other kinds, such as My Computer under the Desktop, do not come from
            // this search, so they are marked beforehand and DeleteUnseen spares them.
            if (c->kind != kKindFolder)
                c->flags |= kNodeSeen;
        }
    BYTE record[ZLV_FIND_RECORD_SIZE];
    HANDLE find = nullptr;
    if (!ZlvFindFirstFileEx(&find, pattern, record)) {
        // A folder that cannot be searched shows no children; after a full attempt it counts as
        // listed all the same.
        TreeDeleteChildren(s, n);
        if (full)
            n->listed = 1;
        return;
    }
    do {
        const char *name = ZlvFindGetFname(record);
        // In a do-while loop, continue goes to the ZlvFindNextFile test, so files and the two dot
        // entries are passed over without ending the search.
        if (!name || !strcmp(name, ".") || !strcmp(name, "..") || !ZlvFindChkAttribute(record, ZLV_ATTR_FOLDER))
            continue;
        TreeNode *c = TreeChildByTreeName(n, name);
        if (!c)
            c = TreeAddChild(s, n, kKindFolder, name, name, 1, 0, nullptr, 0);
        if (!c)
            continue;
        c->flags |= kNodeSeen;
        if (network) {
            // On a network path the sub-folders are not opened one by one; each gets a placeholder
            // and therefore a button, even if it turns out to be empty.
            if (!c->listed && c->childCount == 0)
                AddPlaceholder(s, c);
        } else if (full && !c->listed) {
            // One level is enough for the expand button: the child is listed in full
            // before its own children show. (Descending further could follow a folder
            // link round in a circle.)
            ListNode(s, c, 0);
        }
        if (!full)
            break;
    } while (ZlvFindNextFile(find, record));
    ZlvFindClose(find);
    if (full) {
        DeleteUnseen(s, n);
        n->listed = 1;
    }
}

// Picks the way of listing: the file system for drives and folders, the network enumerator for
// servers and the other kinds. One of those without a network record, such as My Computer, is left
// as it is. busy is held meanwhile, so notifications caused by the changes are not taken for the
// user's.
void ListNode(TreeState *s, TreeNode *n, int full)
{
    s->busy++;
    if (!TreeIsFsKind(n->kind) || n->kind == kKindServer) {
        if (n->net)
            ListNetwork(s, n, full);
    } else {
        ListFolder(s, n, full);
    }
    s->busy--;
}

}  // namespace

// For callers outside the listing code: reads the node's children anew even when it has been
// listed before.
void TreeListFull(TreeState *s, TreeNode *n)
{
    ListNode(s, n, 1);
}

// ---------------------------------------------------------------------------
// The top: Desktop, My Computer and its drives, My Documents, Network.
// ---------------------------------------------------------------------------

namespace {

const char kMyDocumentsClass[] = "{450D8FBA-AD25-11D0-98A8-0800361B1103}";

// 1 only when the value is a text and something is left after trimming; otherwise out is empty. A
// null value name reads the key's default value.
int ReadRegText(HKEY root, const char *key, const char *value, char *out, DWORD size)
{
    HKEY k;
    out[0] = 0;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0;
    // One byte is held back, because a registry text may be stored without its closing zero; it is
    // written below at the length read.
    DWORD n = size - 1;
    LONG r = RegQueryValueExA(k, value, nullptr, &type, (BYTE *)out, &n);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        out[0] = 0;
        return 0;
    }
    out[n < size ? n : size - 1] = 0;
    StrTrimBlanks(out, (int)size, out);
    return out[0] != 0;
}

// The shown name of My Documents from the registry; 0 when there is none.
int MyDocumentsName(char *out, int size)
{
    char key[160];
    struct Source {
        HKEY root;
        const char *format;
    } sources[] = {
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\%s"},
        {HKEY_USERS, "Software\\Classes\\CLSID\\%s"},
        {HKEY_USERS, ".Default\\Software\\Classes\\CLSID\\%s"},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\%s"},
    };
    for (const Source &src : sources) {
        snprintf(key, sizeof(key), src.format, kMyDocumentsClass);
        if (ReadRegText(src.root, key, nullptr, out, (DWORD)size))
            return 1;
    }
    // "@text@text,name": the name after the comma
    struct Source localized[] = {{HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\%s"},
                                 {HKEY_CLASSES_ROOT, "CLSID\\%s"}};
    for (const Source &src : localized) {
        snprintf(key, sizeof(key), src.format, kMyDocumentsClass);
        char text[kTreePathMax];
        if (!ReadRegText(src.root, key, "LocalizedString", text, sizeof(text)) || text[0] != '@')
            continue;
        int second = StrFindChar(text + 1, lstrlenA(text + 1), '@', 1);
        if (second < 0)
            continue;
        // For "@a@b,Docs" second is 1, so rest is "b,Docs"; the comma there is at 1 and the name
        // is "Docs".
        const char *rest = text + 1 + second + 1;
        int comma = StrFindChar(rest, lstrlenA(rest), ',', 1);
        if (comma < 0 || !rest[comma + 1])
            continue;
        CopyText(out, rest + comma + 1, size);
        StrTrimBlanks(out, size, out);
        if (out[0])
            return 1;
    }
    out[0] = 0;
    return 0;
}

// out must hold kTreePathMax bytes. It is empty and the result 0 when the shell entry is not there
// or gives nothing, which lets BuildTop leave out that item.
int ShellName(int code, char *out)
{
    out[0] = 0;
    const UtilOleEntries *ole = UtilOle();
    if (!ole->shellName)
        return 0;
    char buffer[kTreePathMax];
    buffer[0] = 0;
    ole->shellName(code, buffer);
    buffer[kTreePathMax - 1] = 0;
    lstrcpyA(out, buffer);
    return out[0] != 0;
}

TreeNode *ChildOfKind(TreeNode *parent, int kind)
{
    for (TreeNode *c = parent->first; c; c = c->next)
        if (c->kind == kind)
            return c;
    return nullptr;
}

int KindOfDriveType(UINT type)
{
    switch (type) {
    case DRIVE_REMOVABLE: return kKindRemovable;
    case DRIVE_FIXED: return kKindFixed;
    case DRIVE_REMOTE: return kKindRemote;
    case DRIVE_CDROM: return kKindCdRom;
    case DRIVE_RAMDISK: return kKindRamDisk;
    default: return kKindMyComputer;
    }
}

// Brings the drive items in line with the machine: a letter without a drive loses its item, a new
// one gets an item, and an existing item is not touched, so its opened folders survive. BuildTop
// runs this on each call.
void UpdateDrives(TreeState *s, TreeNode *computer)
{
    for (char letter = 'a'; letter <= 'z'; letter++) {
        char root[4] = {letter, ':', '\\', 0};
        char fsName[3] = {letter, ':', 0};
        UINT type = GetDriveTypeA(root);
        TreeNode *existing = TreeChildByFsName(computer, fsName);
        // The two lowest answers, unknown and no root directory, both mean that there is no drive
        // to show.
        if (type <= DRIVE_NO_ROOT_DIR) {
            if (existing)
                TreeDeleteNode(s, existing);
            continue;
        }
        if (existing)
            continue;
        char text[kTreePathMax];
        // The bare letter is the label unless the shell gives a better one. Removable drives are
        // not asked and keep it.
        lstrcpyA(text, fsName);
        if (type != DRIVE_REMOVABLE) {
            SHFILEINFOA info = {};
            if (SHGetFileInfoA(root, 0, &info, sizeof(info), SHGFI_DISPLAYNAME) && info.szDisplayName[0]) {
                CopyText(text, info.szDisplayName, sizeof(text));
                // Tree paths are split at backslashes, so a label such as "pub on '\\srv' (Z:)"
                // would fall into several components. With slashes it stays one.
                for (char *p = text; *p; p += TextIsDbcsPair(p) ? 2 : 1)
                    if (*p == '\\')
                        *p = '/';
            }
        }
        TreeNode *d = TreeAddChild(s, computer, KindOfDriveType(type), text, fsName, 1, 0, nullptr, 0);
        // Looks for a first sub-folder to get the expand button. Removable and CD drives are not
        // looked into here.
        if (d && type != DRIVE_REMOVABLE && type != DRIVE_CDROM)
            ListNode(s, d, 0);
    }
}

// Adds what is missing of the fixed top items and refreshes the drives, so it can be called again
// at any time. The Desktop must come first, as the others hang below it; without its name nothing
// is built.
void BuildTop(TreeState *s)
{
    char name[kTreePathMax];
    char path[kTreePathMax];
    if (!s->desktop) {
        if (!ShellName(0, name)) {
            return;
        }
        ShellName(16, path);
        s->desktop = TreeAddChild(s, &s->root, kKindDesktop, name, path[0] ? path : nullptr, 0, 0, nullptr, 0);
        if (!s->desktop)
            return;
    }
    TreeNode *computer = ChildOfKind(s->desktop, kKindMyComputer);
    if (!computer && ShellName(17, name))
        computer = TreeAddChild(s, s->desktop, kKindMyComputer, name, nullptr, 0, 0, nullptr, 0);
    if (computer)
        UpdateDrives(s, computer);
    if (!ChildOfKind(s->desktop, kKindMyDocuments) && ShellName(5, path) && MyDocumentsName(name, sizeof(name)))
        TreeAddChild(s, s->desktop, kKindMyDocuments, name, path, 0, 0, nullptr, 0);
    if (!s->network && ShellName(18, name)) {
        // The record holds a scope but no resource, so listing this item starts the enumeration
        // without a container. The placeholder stands in until then.
        s->network = TreeAddChild(s, s->desktop, kKindNetwork, name, nullptr, 0, RESOURCE_CONTEXT, nullptr, 1);
        if (s->network)
            AddPlaceholder(s, s->network);
    }
}

// ---------------------------------------------------------------------------
// Finding a path's item
// ---------------------------------------------------------------------------

// A child with the file-system name comp, looking through children without one and, at
// the top, through the Desktop.
TreeNode *FindFsChild(TreeNode *parent, const char *comp, int top)
{
    for (TreeNode *c = parent->first; c; c = c->next) {
        if (c->flags & kNodePlaceholder)
            continue;
        if (c->fsName && c->kind != kKindDesktop && SameText(c->fsName, comp))
            return c;
    }
    for (TreeNode *c = parent->first; c; c = c->next) {
        if (c->flags & kNodePlaceholder)
            continue;
        if (!c->fsName || (top && c->kind == kKindDesktop)) {
            if (TreeNode *r = FindFsChild(c, comp, 0))
                return r;
        }
    }
    return nullptr;
}

void ExpandNode(TreeState *s, TreeNode *n)
{
    // Without children there is nothing to open, so a node must be listed before this call.
    if (!n->item || n->childCount == 0)
        return;
    // With busy raised, OnExpanding lets the item open without listing it a second time.
    s->busy++;
    SendMessageA(s->tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)n->item);
    s->busy--;
    TreeShowImage(s, n);
}

// Lists the Network item and every container below it that has a network record.
void ListNetworkDeep(TreeState *s, TreeNode *n, int depth)
{
    if (depth > 8)
        return;
    ListNode(s, n, 1);
    for (TreeNode *c = n->first; c; c = c->next)
        if (c->net && c->kind != kKindFolder)
            ListNetworkDeep(s, c, depth + 1);
}

// Walks path from the top, listing and opening each level; the last item or null.
// list: the levels are listed and opened on the way (else only existing items count).
TreeNode *WalkPath(TreeState *s, const char *path, int list)
{
    char comp[kTreePathMax];
    int pos = 0;
    TreeNode *node = &s->root;
    int first = 1;
    while (NextComponent(path, &pos, comp, sizeof(comp))) {
        // The node found last is neither listed nor opened here; only the levels above it are.
        // MakeCurrent lists the last one itself.
        if (list && node->item && (!node->listed || HasPlaceholder(node)))
            ListNode(s, node, 1);
        if (list && node->item)
            ExpandNode(s, node);
        TreeNode *next = FindFsChild(node, comp, first);
        // A server may lie in a part of the network not listed yet. Only then, and only for the
        // first component, the network is listed as a whole and the search repeated.
        if (!next && first && list && comp[0] == '\\' && s->network) {
            ListNetworkDeep(s, s->network, 0);
            next = FindFsChild(node, comp, first);
        }
        if (!next)
            return nullptr;
        node = next;
        first = 0;
    }
    // An empty path never leaves the root, which is not an item and so counts as not found.
    return node == &s->root ? nullptr : node;
}

}  // namespace

// Looks among the items already in the tree, without reading the disk or opening anything. Null
// does not mean that the folder does not exist.
TreeNode *TreeFindByFsPath(TreeState *s, const char *path)
{
    return path && path[0] ? WalkPath(s, path, 0) : nullptr;
}

namespace {

TreeNode *FirstListable(TreeState *s)
{
    int reached = 0;
    return FirstListableBefore(&s->root, nullptr, &reached);
}

void SetCurrentText(TreeState *s)
{
    if (s->textId)
        SetDlgItemTextA(s->dialog, s->textId, s->current);
}

// Gives node the current folder's role (image, selection, announcement).
void TakeCurrent(TreeState *s, TreeNode *node)
{
    TreeNode *old = s->currentNode;
    s->currentNode = node;
    if (old && old != node)
        TreeShowImage(s, old);
    TreeShowImage(s, node);
    s->busy++;
    SendMessageA(s->tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)node->item);
    SendMessageA(s->tree, TVM_ENSUREVISIBLE, 0, (LPARAM)node->item);
    s->busy--;
    TreeServerAnnounce(s, node);
}

// Makes path the current folder: changes the process's directory, builds or refreshes the top,
// finds the item and gives it the role. Refuses while busy is above 0. depth 0 allows one fallback
// to the first listable folder when path has no item; that second call has depth 1 and ends there.
int MakeCurrent(TreeState *s, const char *path, int depth)
{
    if (!s || s->busy > 0 || !path)
        return 0;
    if (!ZlvChangeDiskAndDir(path, kTreePathMax)) {
        TreeNode *gone = WalkPath(s, path, 0);
        if (gone) {
            // The folder cannot be entered. If the tree shows it, its children are read again and
            // the item is deleted, except for a removable drive, which may only lack its medium,
            // and for a top item.
            ListNode(s, gone, 1);
            if (gone->parent && gone->parent->item && gone->kind != kKindRemovable)
                TreeDeleteNode(s, gone);
        }
        return 0;
    }
    TreeNode *old = s->currentNode;
    char oldPath[kTreePathMax] = "";
    char oldTreePath[kTreePathMax] = "";
    if (old) {
        // Both paths are copied now, because the refresh below may free the old node. After this,
        // old serves only to tell that there was one.
        TreeFsPath(old, oldPath);
        TreeTreePath(old, oldTreePath);
        // Cleared before the image is set, so that the old item is drawn plain. It also keeps
        // deletions during the refresh from starting a move to another folder, as TreeDeleteNode
        // does so only when there is a current node.
        s->currentNode = nullptr;
        TreeShowImage(s, old);
    }
    char wanted[kTreePathMax];
    CopyText(wanted, path, sizeof(wanted));
    // (the system takes '/' for a separator too; the tree's names split at '\')
    for (char *p = wanted; *p; p += TextIsDbcsPair(p) ? 2 : 1)
        if (*p == '/')
            *p = '\\';
    CopyText(s->current, wanted, sizeof(s->current));
    SetCurrentText(s);
    s->busy++;
    BuildTop(s);
    TreeNode *node = nullptr;
    // The same folder can show at two places, under the Desktop and under its drive. When the
    // folder does not change, the tree path leads back to the item it was at; a walk by
    // file-system names could end at the other.
    if (old && oldPath[0] && SameText(oldPath, wanted))
        node = TreeFindByTreePath(s, oldTreePath);
    else
        node = WalkPath(s, wanted, 1);
    // The current folder's sub-folders show with their expand buttons: it is listed in
    // full (each child is looked into once).
    if (node && TreeIsFsKind(node->kind) && !node->listed)
        ListNode(s, node, 1);
    s->busy--;
    if (!node) {
        TreeNode *other = FirstListable(s);
        char otherPath[kTreePathMax];
        if (depth > 0 || !other || !TreeFsPath(other, otherPath))
            return 0;
        int r = MakeCurrent(s, otherPath, depth + 1);
        if (r && s->selectionCb)
            s->selectionCb(s->dialog, s->current, nullptr);
        return r;
    }
    TakeCurrent(s, node);
    return 1;
}

// ---------------------------------------------------------------------------
// Watching the current folder
// ---------------------------------------------------------------------------

void WatchTick(TreeState *s)
{
    if (!s->watcher || !TreeWatchPoll(s->watcher))
        return;
    TreeWatchStop(s);
    if (s->changeCb)
        s->changeCb(s->dialog);
    if (s->currentNode) {
        TreeNode *node = s->currentNode;
        ListNode(s, node, 1);
        // The listing may have moved the current folder, and node may be freed. Comparing the
        // pointers first keeps the deletion to a node that is still current.
        if (s->currentNode == node && !ZlvAlreadyDirectory(s->current))
            TreeDeleteNode(s, node);
    }
    TreeWatchStart(s);
}

// Stands in front of the control's own procedure, which still gets all messages but the rename
// one. Without a state there is no saved procedure to call, so the default one is used.
LRESULT CALLBACK TreeProc(HWND tree, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TreeState *s = TreeStateOf(tree);
    if (!s)
        return DefWindowProcA(tree, msg, wParam, lParam);
    WNDPROC previous = s->previousProc;
    if (msg == ZLVVM_MSG_ARRIVED) {
        ZlvVMRecord *record = nullptr;
        if (ZlvVMTranslateMessage(tree, msg, wParam, lParam, &record) && record) {
            // (only the server this process attached to may change the tree)
            if (record->message == ZlvTreeMsgBatch && record->data && TreeServerWindow() &&
                record->sender == TreeServerWindow())
                TreeApplyBatch(s, static_cast<const BYTE *>(record->data), record->dataSize);
            // The record belongs to this procedure once translated, so it is released whoever sent
            // it, after the batch has been read out of it.
            RasFree(record);
        }
    } else if (msg == WM_TIMER && wParam == kTreeWatchTimer && s->watching) {
        // watching is tested besides the timer's id, because KillTimer does not remove a WM_TIMER
        // that is already in the queue.
        WatchTick(s);
    } else if (msg == kTreeRenameMsg) {
        TreeApplyRename(s);
        return 0;
    }
    return CallWindowProcA(previous, tree, msg, wParam, lParam);
}

}  // namespace

// Does nothing without a watcher. The folder and the flag for folder names are read here, so a
// change of either needs a stop before it and a start after it.
void TreeWatchStart(TreeState *s)
{
    if (!s->watcher)
        return;
    if (s->current[0])
        TreeWatchAdd(s->current, 0, s->withFolderNames, s->watcher);
    SetTimer(s->tree, kTreeWatchTimer, kTreeWatchPeriod, nullptr);
    s->watching = 1;
}

void TreeWatchStop(TreeState *s)
{
    KillTimer(s->tree, kTreeWatchTimer);
    s->watching = 0;
    if (s->watcher)
        TreeWatchDrop(s->watcher);
}

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

namespace {

TreeState *StateOfDialog(HWND dlg, int treeId)
{
    return TreeStateOf(GetDlgItem(dlg, treeId));
}

HWND CreateTree(HINSTANCE instance, HWND parent, int id, int x, int y, int width, int height, int hasButtons,
                int hasLines, int editLabels, int dragDrop, HFONT font)
{
    DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | WS_VSCROLL | WS_TABSTOP;
    if (hasButtons)
        style |= TVS_HASBUTTONS;
    if (hasLines)
        style |= TVS_HASLINES;
    if (editLabels)
        style |= TVS_EDITLABELS;
    if (!dragDrop)
        style |= TVS_DISABLEDRAGDROP;
    HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", style, x, y, width, height, parent, (HMENU)(INT_PTR)id,
                                instance, nullptr);
    if (!tree)
        return nullptr;
    // Accepting drops needs the OLE entries; when they are not there, the tree is still created
    // and only takes no drops.
    if (dragDrop) {
        const UtilOleEntries *ole = UtilOle();
        if (ole->accept)
            ole->accept(tree, TreeDropProc, TreeOverProc, TreeLeaveProc);
    }
    if (font)
        SendMessageA(tree, WM_SETFONT, (WPARAM)font, TRUE);
    return tree;
}

}  // namespace

extern "C" {

// The control is bare until DlgDirInit23 ties a state to it. One parameter is accepted but has no
// effect.
HWND WINAPI CreateDirList2(HINSTANCE instance, HWND parent, int id, int x, int y, int width, int height,
                           int hasButtons, int hasLines, int ignored, int editLabels, int dragDrop, HFONT font)
{
    (void)ignored;
    return CreateTree(instance, parent, id, x, y, width, height, hasButtons, hasLines, editLabels, dragDrop, font);
}

HWND WINAPI CreateDirList(HINSTANCE instance, HWND parent, int id, int x, int y, int width, int height,
                          int hasButtons, int hasLines, int ignored, int editLabels, int dragDrop)
{
    (void)ignored;
    return CreateTree(instance, parent, id, x, y, width, height, hasButtons, hasLines, editLabels, dragDrop,
                      nullptr);
}

// Ties the state to an existing tree control and shows path. 0 when there is no such control, when
// it already has a state or when memory runs out; a path that cannot be shown still gives 1. The
// caller ends it with DlgDirEnd2, which frees the state.
int WINAPI DlgDirInit23(HWND dlg, int treeId, int textId, const char *path, int withFolderNames,
                        ZlvDirSelectProc selectionCb, ZlvDirChangeProc changeCb, ZlvDirExecuteProc executeCb,
                        ZlvDirActivityProc activityCb)
{
    HWND tree = GetDlgItem(dlg, treeId);
    if (!tree || TreeStateOf(tree))
        return 0;
    LoadImages();
    auto *s = static_cast<TreeState *>(RasMalloc(sizeof(TreeState)));
    if (!s)
        return 0;
    memset(s, 0, sizeof(*s));
    s->dialog = dlg;
    s->tree = tree;
    s->treeId = treeId;
    s->textId = textId;
    s->withFolderNames = withFolderNames;
    s->selectionCb = selectionCb;
    s->changeCb = changeCb;
    s->executeCb = executeCb;
    s->activityCb = activityCb;
    s->watcher = TreeWatchOpen(0);
    // The state must be in place before the procedure is replaced, since TreeProc looks it up for
    // each message.
    SetWindowLongPtrA(tree, GWLP_USERDATA, (LONG_PTR)s);
    s->previousProc = (WNDPROC)SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)TreeProc);
    ZlvVMPrologue(tree);
    TreeServerConnect(s);
    if (g_images)
        SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)g_images);
    // Comes after the server connection and the image list, because making a folder current
    // announces it to the server and sets item images.
    MakeCurrent(s, path ? path : "", 0);
    TreeWatchStart(s);
    return 1;
}

int WINAPI DlgDirInit22(HWND dlg, int treeId, int textId, const char *path, ZlvDirSelectProc selectionCb,
                        ZlvDirChangeProc changeCb, ZlvDirExecuteProc executeCb, ZlvDirActivityProc activityCb)
{
    return DlgDirInit23(dlg, treeId, textId, path, 0, selectionCb, changeCb, executeCb, activityCb);
}

int WINAPI DlgDirInit2(HWND dlg, int treeId, int textId, const char *path, ZlvDirSelectProc selectionCb,
                       ZlvDirChangeProc changeCb, ZlvDirExecuteProc executeCb)
{
    return DlgDirInit22(dlg, treeId, textId, path, selectionCb, changeCb, executeCb, nullptr);
}

// Undoes DlgDirInit23: the server first, so that no update reaches a tree being emptied, then the
// nodes, the watch, the window's old procedure and last the state. A tree without a state gives 1,
// so a second call does no harm.
int WINAPI DlgDirEnd2(HWND dlg, int treeId)
{
    HWND tree = GetDlgItem(dlg, treeId);
    if (!tree)
        return 0;
    TreeState *s = TreeStateOf(tree);
    if (!s)
        return 1;
    TreeServerDisconnect(s);
    const UtilOleEntries *ole = UtilOle();
    if (ole->unaccept)
        ole->unaccept(tree);
    // With this set, deleting the current folder's item does not make another folder current,
    // which would otherwise happen again and again as the tree empties.
    g_ending = 1;
    s->busy++;
    while (s->root.first)
        TreeDeleteNode(s, s->root.first);
    s->busy--;
    g_ending = 0;
    TreeWatchStop(s);
    SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)s->previousProc);
    SetWindowLongPtrA(tree, GWLP_USERDATA, 0);
    if (s->watcher)
        TreeWatchClose(s->watcher);
    RasFree(s);
    return 1;
}

// Works in two ways. Without a notification it goes to path through MakeCurrent. With one it
// ignores path and takes the item the notification names. That second way does not change the
// process's directory; OnSelChanged has DlgDirSelectEx2 do so beforehand.
int WINAPI DlgDirList2(HWND dlg, const char *path, int treeId, int textId, NMHDR *notification)
{
    TreeState *s = StateOfDialog(dlg, treeId);
    if (!s)
        return 0;
    if (textId)
        s->textId = textId;
    if (!notification)
        return MakeCurrent(s, path, 0);
    if (s->busy > 0)
        return 0;
    auto *nm = reinterpret_cast<NMTREEVIEWA *>(notification);
    if (notification->code == TVN_SELCHANGEDA || notification->code == TVN_SELCHANGEDW) {
        TreeNode *node = TreeNodeOfItem(s, nm->itemNew.hItem);
        if (!node)
            return 0;
        char p[kTreePathMax];
        if (!TreeFsPath(node, p))
            return 0;
        lstrcpyA(s->current, p);
        SetCurrentText(s);
        TakeCurrent(s, node);
        return 1;
    }
    return 0;
}

// Gives the path of the selected item and makes it the process's directory. 1 only when both work.
int WINAPI DlgDirSelectEx2(HWND dlg, char *out, int max, int treeId)
{
    TreeState *s = StateOfDialog(dlg, treeId);
    if (!s || !out || max <= 0)
        return 0;
    if (max > kTreePathMax)
        max = kTreePathMax;
    HTREEITEM item = (HTREEITEM)SendMessageA(s->tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    TreeNode *node = TreeNodeOfItem(s, item);
    char path[kTreePathMax];
    if (!node || !TreeIsFsKind(node->kind) || (node->flags & kNodePlaceholder) || !TreeFsPath(node, path))
        return 0;
    if (ZlvChangeDiskAndDir(path, kTreePathMax)) {
        TreeServerAnnounce(s, node);
        CopyText(out, path, max);
        return 1;
    }
    // The folder cannot be entered. On a removable drive, or below one, the path is handed out all
    // the same with the result 0, so the caller can tell the user which drive is meant.
    for (TreeNode *n = node; n && n->item; n = n->parent)
        if (n->kind == kKindRemovable) {
            CopyText(out, path, max);
            return 0;
        }
    // Elsewhere the selection goes back to the folder that is still current, and out is left as it
    // was.
    if (s->currentNode) {
        s->busy++;
        SendMessageA(s->tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)s->currentNode->item);
        s->busy--;
        TreeShowImage(s, s->currentNode);
    }
    return 0;
}

// Takes the tree window itself, not the dialog. Only items already in the tree are found, and 0
// also means that the item was open or has no children.
int WINAPI DlgDirTREEexpand(HWND tree, const char *path)
{
    TreeState *s = TreeStateOf(tree);
    if (!s || !path)
        return 0;
    TreeNode *node = WalkPath(s, path, 0);
    if (!node || node->childCount == 0 || IsExpanded(s, node))
        return 0;
    ExpandNode(s, node);
    return 1;
}

int WINAPI DlgDirSetWithDir(HWND dlg, int treeId, int on)
{
    TreeState *s = StateOfDialog(dlg, treeId);
    if (!s)
        return 0;
    // The flag is handed over when a watch starts, so the running one has to be started again.
    TreeWatchStop(s);
    s->withFolderNames = on;
    TreeWatchStart(s);
    return 1;
}

// Takes the replacement only when all three calls are given; anything else, null included, brings
// the system's calls back. The structure is copied, so the caller need not keep it.
int WINAPI DlgDirSetForce2(HWND dlg, int treeId, const char *path)
{
    TreeState *s = StateOfDialog(dlg, treeId);
    if (!s || !path || !path[0])
        return 0;
    int firstSlash = StrFindChar(path + 1, lstrlenA(path + 1), '\\', 1);
    if (firstSlash < 0)
        return 0;
    firstSlash += 1;
    int driveRoot = path[1] == ':' && path[2] == '\\';
    if (!driveRoot && path[firstSlash + 1] != '\\' && !(path[0] == '\\' && path[1] == '\\'))
        return 0;
    char comp[kTreePathMax];
    int pos = 0;
    if (!NextComponent(path, &pos, comp, sizeof(comp)))
        return 0;
    // The first component must already have an item. The ones after it are added where missing,
    // without looking whether such folders exist on the disk.
    TreeNode *node = FindFsChild(&s->root, comp, 1);
    if (!node)
        return 0;
    while (NextComponent(path, &pos, comp, sizeof(comp))) {
        TreeNode *c = TreeChildByTreeName(node, comp);
        if (!c)
            c = TreeAddChild(s, node, kKindFolder, comp, comp, 1, 0, nullptr, 0);
        if (!c)
            return 0;
        node = c;
    }
    return 1;
}

int WINAPI DirListSetNetEnumerator(const ZlvNetEnumerator *enumerator)
{
    if (enumerator && enumerator->open && enumerator->next && enumerator->close)
        g_net = *enumerator;
    else
        g_net = kSystemNet;
    return 1;
}

}  // extern "C"

// ---------------------------------------------------------------------------
// Notifications
// ---------------------------------------------------------------------------

namespace {

const char kExecCaptionE[] = "Execute Folder";
const char kExecTextE[] = "Can't execute .";
const char kExecCaptionJ[] = "フォルダの実行";
const char kExecTextJ[] = "このフォルダの実行は、出来ませんでした。";

int CurrentBelow(TreeState *s, TreeNode *n)
{
    return s->currentNode && TreeIsAncestor(n, s->currentNode);
}

// 1 forbids the change, 0 allows it. Items that are no folder, such as My Computer, can never be
// selected; a click on one opens or closes it instead. If the current folder lies below, the item
// is only opened, since closing it would hide that folder.
LRESULT OnSelChanging(TreeState *s, NMTREEVIEWA *nm)
{
    if (s->busy > 0)
        return 0;
    TreeNode *n = TreeNodeOfItem(s, nm->itemNew.hItem);
    if (!n)
        return 1;
    if (TreeIsFsKind(n->kind) && !(n->flags & kNodePlaceholder)) {
        char path[kTreePathMax];
        return TreeFsPath(n, path) ? 0 : 1;
    }
    UINT action = (CurrentBelow(s, n) || !IsExpanded(s, n)) ? TVE_EXPAND : TVE_COLLAPSE;
    SendMessageA(s->tree, TVM_EXPAND, action, (LPARAM)n->item);
    return 1;
}

// The path from a user's click: DlgDirSelectEx2 enters the folder, DlgDirList2 makes its item
// current, then the dialog is told. The watch is stopped before the folder changes and started on
// the new one. When the folder cannot be entered, the old watch runs on.
LRESULT OnSelChanged(TreeState *s, NMHDR *hdr)
{
    if (s->busy > 0)
        return 1;
    char path[kTreePathMax];
    if (!DlgDirSelectEx2(s->dialog, path, sizeof(path), s->treeId))
        return 1;
    TreeWatchStop(s);
    if (DlgDirList2(s->dialog, path, s->treeId, s->textId, hdr) && s->selectionCb)
        s->selectionCb(s->dialog, s->current, hdr);
    TreeWatchStart(s);
    return 1;
}

// 1 keeps the item as it is. Before an item opens, its children are listed in full, which replaces
// a placeholder or the single child found earlier. While busy the opening passes unlisted, as the
// code that asked for it has done the listing.
LRESULT OnExpanding(TreeState *s, NMTREEVIEWA *nm)
{
    TreeNode *n = TreeNodeOfItem(s, nm->itemNew.hItem);
    if (!n)
        return 0;
    if (nm->action & TVE_EXPAND) {
        if (s->busy > 0)
            return 0;
        if (!s->currentNode)
            return 1;
        ListNode(s, n, 1);
        TreeServerAnnounce(s, n);
        return 0;
    }
    // An item that is no folder cannot take over the selection, so it may not close over the
    // current folder.
    if (n != s->currentNode && !TreeIsFsKind(n->kind) && CurrentBelow(s, n))
        return 1;
    return 0;
}

LRESULT OnExpanded(TreeState *s, NMTREEVIEWA *nm)
{
    TreeNode *n = TreeNodeOfItem(s, nm->itemNew.hItem);
    if (!n)
        return 1;
    // If the item has closed all the same with the current folder below it, it is opened again.
    if (!IsExpanded(s, n) && CurrentBelow(s, n) && s->busy == 0)
        SendMessageA(s->tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)n->item);
    TreeShowImage(s, n);
    return 1;
}

// The place of the click decides: the label starts a rename, the icon calls the execute callback
// with the position in the tree's client area. An item without a folder path gives a beep and a
// message.
LRESULT OnRightClick(TreeState *s)
{
    TVHITTESTINFO hit = {};
    GetCursorPos(&hit.pt);
    ScreenToClient(s->tree, &hit.pt);
    SendMessageA(s->tree, TVM_HITTEST, 0, (LPARAM)&hit);
    TreeNode *n = TreeNodeOfItem(s, hit.hItem);
    if (!n)
        return 1;
    char path[kTreePathMax];
    if (!TreeIsFsKind(n->kind) || (n->flags & kNodePlaceholder) || !TreeFsPath(n, path)) {
        int japanese = ZlvUtilGetLanguage();
        MessageBeep(MB_ICONHAND);
        ZlvMsgBox(s->tree, japanese ? kExecTextJ : kExecTextE, japanese ? kExecCaptionJ : kExecCaptionE, MB_OK,
                  japanese);
        return 1;
    }
    if (hit.flags & TVHT_ONITEMLABEL)
        SendMessageA(s->tree, TVM_EDITLABELA, 0, (LPARAM)n->item);
    else if ((hit.flags & TVHT_ONITEMICON) && s->executeCb)
        s->executeCb(s->tree, hit.pt.x, hit.pt.y, path);
    return 1;
}

// The new label of an end-of-edit notification in the system's code page; 0 when none.
int LabelText(NMHDR *hdr, char *out, int size)
{
    out[0] = 0;
    if (hdr->code == TVN_ENDLABELEDITW) {
        auto *di = reinterpret_cast<NMTVDISPINFOW *>(hdr);
        if (!di->item.pszText)
            return 0;
        BOOL defaulted = FALSE;
        int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, di->item.pszText, -1, out, size, nullptr,
                                    &defaulted);
        // A name with characters the code page lacks is refused, not stored with substitutes; so
        // is one too long for out, for which the conversion gives 0.
        if (n <= 0 || defaulted) {
            out[0] = 0;
            return 0;
        }
        return out[0] != 0;
    }
    auto *di = reinterpret_cast<NMTVDISPINFOA *>(hdr);
    if (!di->item.pszText)
        return 0;
    if (lstrlenA(di->item.pszText) >= size)
        return 0;
    lstrcpyA(out, di->item.pszText);
    return out[0] != 0;
}

}  // namespace

// Entry for the dialog's notifications from the tree. The control may send the ANSI or the wide
// form, so both codes lead to the same handler. The result must reach the control, as it decides
// whether a selection, an opening or a label edit goes ahead.
extern "C" LRESULT WINAPI DirListEventExec(HWND dlg, int treeId, NMHDR *hdr)
{
    TreeState *s = StateOfDialog(dlg, treeId);
    if (!s || !hdr)
        return 0;
    UINT code = hdr->code;
    int endEdit = code == TVN_ENDLABELEDITA || code == TVN_ENDLABELEDITW;
    if (s->activityCb && !endEdit)
        s->activityCb(s->tree);
    auto *nm = reinterpret_cast<NMTREEVIEWA *>(hdr);
    switch (code) {
    case TVN_SELCHANGINGA:
    case TVN_SELCHANGINGW:
        return OnSelChanging(s, nm);
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW:
        return OnSelChanged(s, hdr);
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW:
        return OnExpanding(s, nm);
    case TVN_ITEMEXPANDEDA:
    case TVN_ITEMEXPANDEDW:
        return OnExpanded(s, nm);
    case TVN_BEGINDRAGA:
    case TVN_BEGINDRAGW:
        TreeBeginDrag(s, nm->itemNew.hItem);
        return 0;
    case TVN_BEGINLABELEDITA:
    case TVN_BEGINLABELEDITW:
        // The ANSI structure serves for both forms here: they differ only in the type of the text
        // pointer, so the item handle lies at the same place.
        return TreeBeginLabelEdit(s, reinterpret_cast<NMTVDISPINFOA *>(hdr)->item.hItem);
    case TVN_ENDLABELEDITA:
    case TVN_ENDLABELEDITW: {
        char text[kTreePathMax];
        if (LabelText(hdr, text, sizeof(text)))
            TreeEndLabelEdit(s, reinterpret_cast<NMTVDISPINFOA *>(hdr)->item.hItem, text);
        // 0 tells the control not to take the typed text itself; the new name is left to
        // TreeEndLabelEdit.
        return 0;
    }
    case NM_RCLICK:
        return OnRightClick(s);
    default:
        return 0;
    }
}
