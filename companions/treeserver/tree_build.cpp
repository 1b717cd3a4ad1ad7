// The folder-tree server's tree: building it, listing a node's sub-folders, following
// drives and the network, finding the node of a requested path and watching the listed
// folders for changes. Every node created is announced to the clients, every node that
// goes is reported removed (its subtree with it, silently).
#include <windows.h>
#include <dbt.h>
#include <stdio.h>
#include <string.h>

#include "pixhub.h"
#include "strutil.h"
#include "tree_server.h"
#include "zlvdir.h"
#include "zlvole.h"
#include "zlvutil.h"

namespace {

const int kPathBytes = 2048;

void Announce(ZlvTreeNode *node)
{
    TreeQueueNode(0, ZlvTreeMsgNodeAdd, node);
}

// These kinds have no folder path of their own to compare with a changed folder, so walks go
// straight through them to their children. The range test needs the constants from
// ZLVTREE_KIND_NETWORK to ZLVTREE_KIND_SERVER to stay contiguous.
bool IsContainerKind(int kind)
{
    return kind == ZLVTREE_KIND_MYCOMPUTER || (kind >= ZLVTREE_KIND_NETWORK && kind <= ZLVTREE_KIND_SERVER);
}

// A node with this child has not had its real content listed yet, which TreeExpandPath and
// TreeOpenPath take as a reason to list it first.
ZlvTreeNode *Placeholder(const ZlvTreeNode *node)
{
    return TreeChildByKey(node, kPlaceholderName, (int)strlen(kPlaceholderName));
}

// The dummy child lets a node count as having children before anything below it is read. It goes
// away by itself at the next complete listing: no real entry matches its key, so it stays unmarked
// and is swept out.
ZlvTreeNode *AddPlaceholder(ZlvTreeNode *node, bool announce)
{
    ZlvTreeNode *p = TreeNewNode(node, ZLVTREE_KIND_FOLDER, kPlaceholderName, kPlaceholderName, node->flags);
    if (p && announce)
        Announce(p);
    return p;
}

// A final backslash is not doubled, unless TextIsDbcsPair reports that byte as part of a
// double-byte character. "c:\" with "*.*" gives "c:\*.*", and "c:\pics" gives "c:\pics\*.*". False
// means the result did not fit in size bytes and out must not be used.
bool Join(char *out, int size, const char *folder, const char *name)
{
    size_t n = strlen(folder);
    bool slash = n > 0 && folder[n - 1] == '\\' && !(n >= 2 && TextIsDbcsPair(folder + n - 2));
    int w = snprintf(out, size, "%s%s%s", folder, slash ? "" : "\\", name);
    return w > 0 && w < size;
}

// Called between the components of a path walk, where one listing may take long, so that the
// thread's windows keep getting their messages.
void DispatchPending()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // PeekMessageA has already taken the quit message off the queue, so it is posted again
            // for the main message loop to see.
            PostQuitMessage((int)msg.wParam);
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Network listing of a node with its scope and NETRESOURCE (null: the top).
void ListNetwork(ZlvTreeNode *node, DWORD scope, NETRESOURCEA *res, int complete)
{
    // An incomplete listing does not touch the network. It just makes the node expandable, unless
    // it has been listed or already carries the placeholder.
    if (!complete) {
        if (node->opened || Placeholder(node))
            return;
        AddPlaceholder(node, true);
        node->opened = 0;
        return;
    }
    // Mark and sweep: the marks are cleared here, the enumeration sets them on what it meets, and
    // the last loop removes the rest. If the enumeration cannot be opened no child gets a mark,
    // and the node ends up empty.
    for (ZlvTreeNode *c = node->first; c; c = c->next)
        c->flags &= ~kNodeSeen;
    HANDLE e = nullptr;
    if (WNetOpenEnumA(scope, RESOURCETYPE_DISK, 0, res, &e) == NO_ERROR) {
        BYTE *buffer = (BYTE *)RasMalloc(16384);
        for (;;) {
            if (!buffer)
                break;
            // A count of -1 asks for as many entries as fit. Both values are set again on each
            // round because the call overwrites them.
            DWORD count = (DWORD)-1, size = 16384;
            if (WNetEnumResourceA(e, &count, buffer, &size) != NO_ERROR || count == 0)
                break;
            NETRESOURCEA *entries = (NETRESOURCEA *)buffer;
            for (DWORD i = 0; i < count; i++) {
                NETRESOURCEA *r = &entries[i];
                // A nameless entry is known by its comment. The key is the part after the last
                // backslash, so "\\srv\pics" is keyed "pics" while the full name still goes to
                // TreeNewNode.
                const char *name = r->lpRemoteName ? r->lpRemoteName : r->lpComment;
                if (!name || !*name)
                    continue;
                int slash = StrFindChar(name, (int)strlen(name), '\\', 0);
                const char *key = slash >= 0 ? name + slash + 1 : name;
                if (!*key)
                    continue;
                int kind;
                // A share becomes an ordinary folder, so from there on it is listed through the
                // file system instead of WNetEnumResourceA. Display types without a case of their
                // own count as groups.
                switch (r->dwDisplayType) {
                case RESOURCEDISPLAYTYPE_SERVER: kind = ZLVTREE_KIND_SERVER; break;
                case RESOURCEDISPLAYTYPE_SHARE: kind = ZLVTREE_KIND_FOLDER; break;
                case RESOURCEDISPLAYTYPE_NETWORK: kind = ZLVTREE_KIND_NETPROVIDER; break;
                case RESOURCEDISPLAYTYPE_ROOT: kind = ZLVTREE_KIND_NETROOT; break;
                default: kind = ZLVTREE_KIND_NETGROUP; break;
                }
                ZlvTreeNode *child = TreeChildByKey(node, key, (int)strlen(key));
                if (!child) {
                    child = TreeNewNode(node, kind, key, name, node->flags);
                    if (!child)
                        continue;
                    // The entry lies in a buffer that the next round overwrites, so the child
                    // needs its own copy to be enumerated from later.
                    if (kind != ZLVTREE_KIND_FOLDER)
                        TreeSetNet(child, RESOURCE_GLOBALNET, r);
                    Announce(child);
                    // The child is announced before its placeholder, so clients hear of a parent
                    // before what is below it.
                    AddPlaceholder(child, true);
                    child->opened = 0;
                }
                child->flags |= kNodeSeen;
            }
        }
        if (buffer)
            RasFree(buffer);
        WNetCloseEnum(e);
    }
    // The successor is read first because TreeRemoveNode frees c.
    for (ZlvTreeNode *c = node->first; c;) {
        ZlvTreeNode *next = c->next;
        if (!(c->flags & kNodeSeen))
            TreeRemoveNode(c);
        c = next;
    }
    node->opened = 1;
}

// The drive kind of a GetDriveType code.
int DriveKind(int type)
{
    switch (type) {
    case DRIVE_REMOVABLE: return ZLVTREE_KIND_REMOVABLE;
    case DRIVE_FIXED: return ZLVTREE_KIND_FIXED;
    case DRIVE_REMOTE: return ZLVTREE_KIND_REMOTE;
    case DRIVE_CDROM: return ZLVTREE_KIND_CDROM;
    case DRIVE_RAMDISK: return ZLVTREE_KIND_RAMDISK;
    default: return ZLVTREE_KIND_MYCOMPUTER;
    }
}

// Looks at direct children alone and ignores case. Children without a file-system name are passed
// over.
ZlvTreeNode *ChildByFs(const ZlvTreeNode *node, const char *fs)
{
    for (ZlvTreeNode *c = node->first; c; c = c->next)
        if (c->fs && lstrcmpiA(c->fs, fs) == 0)
            return c;
    return nullptr;
}

// Lists every opened folder below node completely again (removable drives excepted).
void RelistOpenedBelow(ZlvTreeNode *node)
{
    // Relisting c changes c's children and not its siblings, so this loop's links stay valid. The
    // descent comes after the relisting and therefore meets just the children that survived it.
    for (ZlvTreeNode *c = node->first; c; c = c->next) {
        if (TreeIsFolderKind(c->kind) && c->opened && c->kind != ZLVTREE_KIND_REMOVABLE) {
            ZlvTreeListNode(c, 1, 0);
            RelistOpenedBelow(c);
        }
    }
}

// Finds the node whose own path equals changed and relists it with the opened folders below it.
// The search descends through the desktop and the container kinds but not into folders, matching
// the places where RegisterWatches sets its watches.
bool CheckNode(ZlvTreeNode *node, const char *changed)
{
    char path[kPathBytes];
    bool folder = node->kind == ZLVTREE_KIND_DESKTOP || node->kind == ZLVTREE_KIND_MYDOCUMENTS ||
                  (node->kind >= ZLVTREE_KIND_FIXED && node->kind <= ZLVTREE_KIND_FOLDER);
    // A folder that was not opened shows no complete list that could be out of date, so it is left
    // alone.
    if (folder && node->opened && node->kind != ZLVTREE_KIND_REMOVABLE && TreeFsPathOf(node, path, sizeof(path)) &&
        lstrcmpiA(path, changed) == 0) {
        ZlvTreeListNode(node, 1, 0);
        RelistOpenedBelow(node);
        return true;
    }
    // The results of the inner calls are not used: the walk goes on through the remaining children
    // even after a match.
    if (node->kind == ZLVTREE_KIND_DESKTOP || IsContainerKind(node->kind)) {
        for (ZlvTreeNode *c = node->first; c; c = c->next)
            CheckNode(c, changed);
    }
    return false;
}

// The desktop is watched and also descended into, containers are just descended into, and My
// Documents is watched whether opened or not. Drives and folders are watched once opened. There is
// no descent below them, so CheckNode has to refresh their opened sub-folders as well.
void RegisterWatches(ZlvTreeNode *node)
{
    char path[kPathBytes];
    for (ZlvTreeNode *c = node->first; c; c = c->next) {
        if (c->kind == ZLVTREE_KIND_DESKTOP) {
            if (TreeFsPathOf(c, path, sizeof(path)))
                DSAddHandleSync(path, 1, FILE_NOTIFY_CHANGE_DIR_NAME, g_tree.watcher);
            RegisterWatches(c);
        } else if (IsContainerKind(c->kind)) {
            RegisterWatches(c);
        } else if (c->kind == ZLVTREE_KIND_MYDOCUMENTS ||
                   (c->kind >= ZLVTREE_KIND_FIXED && c->kind <= ZLVTREE_KIND_FOLDER && c->opened)) {
            if (TreeFsPathOf(c, path, sizeof(path)))
                DSAddHandleSync(path, 1, FILE_NOTIFY_CHANGE_DIR_NAME, g_tree.watcher);
        }
    }
}

// ListNetwork replaces children of c but leaves c and its net record in place, so the record can
// be passed in directly. Branches that were not opened cost no network access.
void RefreshNetworkBelow(ZlvTreeNode *node)
{
    for (ZlvTreeNode *c = node->first; c; c = c->next) {
        if (c->net && c->opened) {
            ListNetwork(c, c->net->scope, c->net->res, 1);
            RefreshNetworkBelow(c);
        }
    }
}

}  // namespace

// With complete set, the children are brought in line with the disk or the network: new ones
// added, vanished ones removed, kept ones left with their subtrees. Without it a folder is read up
// to its first sub-folder, enough to tell whether it can be expanded, and opened stays as it was.
// Nodes that are no folders, or have no usable path, are listed through their net record if they
// have one.
void ZlvTreeListNode(ZlvTreeNode *node, int complete, int force)
{
    char path[kPathBytes];
    if (TreeIsFolderKind(node->kind) && TreeFsPathOf(node, path, sizeof(path))) {
        // Returning here leaves the children and the opened state of a removable drive as they
        // are; only a caller passing force gets it read.
        if (node->kind == ZLVTREE_KIND_REMOVABLE && !force)
            return;
        if (complete) {
            // Just plain folders may be swept out below. Children of other kinds, such as My
            // Computer under the desktop, never turn up in a disk listing and would be lost if
            // they were not marked beforehand.
            for (ZlvTreeNode *c = node->first; c; c = c->next) {
                if (c->kind == ZLVTREE_KIND_FOLDER)
                    c->flags &= ~kNodeSeen;
                else
                    c->flags |= kNodeSeen;
            }
        }
        char pattern[kPathBytes];
        bool found = false;
        if (Join(pattern, sizeof(pattern), path, "*.*")) {
            BYTE record[ZLV_FIND_RECORD_SIZE];
            HANDLE find = nullptr;
            // (a folder's listing names each entry once: only the children it had before
            // need looking through, not those this listing adds, which for a folder of
            // thousands would make the listing quadratic)
            ZlvTreeNode *before = node->last;
            if (ZlvFindFirstFileEx(&find, pattern, record)) {
                found = true;
                do {
                    const char *name = ZlvFindGetFname(record);
                    // In a do-while loop continue jumps to the condition, so the next entry is
                    // still fetched.
                    if (!strcmp(name, ".") || !strcmp(name, "..") || !ZlvFindChkAttribute(record, ZLV_ATTR_FOLDER))
                        continue;
                    // For a node that had no children before is null, and the lookup ends at once.
                    ZlvTreeNode *child = TreeChildByKeyUpTo(node, before, name, (int)strlen(name));
                    if (!child) {
                        child = TreeNewNode(node, ZLVTREE_KIND_FOLDER, name, name, kNodeFlag);
                        if (!child)
                            continue;
                        Announce(child);
                    }
                    child->flags |= kNodeSeen;
                    if (!complete)
                        break;
                } while (ZlvFindNextFile(find, record));
                ZlvFindClose(find);
            }
        }
        // The sweep must not run after a partial read: the marks were not cleared, and the entries
        // after the first sub-folder were not looked at.
        if (!complete)
            return;
        // Children not yet opened are made expandable. On a local drive each is probed for its
        // first sub-folder, and the probe goes one level deep because an incomplete listing
        // returns above. Below a path such as "\\srv\pics" a placeholder is used instead, which
        // saves a network read per child.
        bool unc = path[0] == '\\' && path[1] == '\\';
        for (ZlvTreeNode *c = node->first; c; c = c->next) {
            if (c->kind != ZLVTREE_KIND_FOLDER || !(c->flags & kNodeSeen) || c->opened)
                continue;
            if (unc) {
                if (!Placeholder(c))
                    AddPlaceholder(c, false);
            } else {
                ZlvTreeListNode(c, 0, 0);
            }
        }
        // A folder that could not be read keeps its former opened state, yet its unmarked
        // sub-folders are still removed below.
        if (found)
            node->opened = 1;
        for (ZlvTreeNode *c = node->first; c;) {
            ZlvTreeNode *next = c->next;
            if (!(c->flags & kNodeSeen))
                TreeRemoveNode(c);
            c = next;
        }
        return;
    }
    if (node->net)
        ListNetwork(node, node->net->scope, node->net->res, complete);
}

// Brings one drive letter in line with the system; letter 0 is a: and 2 is c:. A drive that is
// gone loses its node, a new one gets a node, and an existing one is touched only when update is
// set and its shown name has changed.
void ZlvTreeUpdateDrive(ZlvTreeNode *parent, int letter, int update, int arrival)
{
    char fs[3] = {(char)('a' + letter), ':', 0};
    ZlvTreeNode *node = ChildByFs(parent, fs);
    if (!DirDriveExists(fs)) {
        if (node)
            TreeRemoveNode(node);
        return;
    }
    char key[MAX_PATH + 2];
    DirDriveShownName(fs, key);
    if (node) {
        if (!update || (node->key && strcmp(node->key, key) == 0))
            return;
        TreeSetKey(node, key);
        TreeRemoveChildren(node);
        node->opened = 0;
        TreeQueueNode(0, ZlvTreeMsgNodeUpdate, node);
        // Without an arrival the drive stays unlisted with opened at 0, and its folders come with
        // the next complete listing.
        if (arrival && DirDriveScannable(fs))
            ZlvTreeListNode(node, 1, 0);
        return;
    }
    node = TreeNewNode(parent, DriveKind(DirDriveType(fs)), key, fs, kNodeFlag);
    if (!node)
        return;
    Announce(node);
    // Force is 0, so a removable drive gets its node here but is not read.
    if (DirDriveScannable(fs))
        ZlvTreeListNode(node, 1, 0);
}

// With update at 0 this finds drives that came or went, but leaves a changed shown name alone.
void TreePollDrives(void)
{
    if (!g_tree.myComputer)
        return;
    for (int letter = 0; letter < 26; letter++)
        ZlvTreeUpdateDrive(g_tree.myComputer, letter, 0, 0);
}

// One event can name several volumes, one bit per letter: a mask of 0x14 has bits 2 and 4 set and
// updates c: and e:.
void TreeDeviceChange(WPARAM event, LPARAM data)
{
    const DEV_BROADCAST_HDR *head = (const DEV_BROADCAST_HDR *)data;
    // The header has to be checked before the cast below, since the unit mask exists only in the
    // volume form of the structure.
    if (!head || head->dbch_devicetype != DBT_DEVTYP_VOLUME || !g_tree.myComputer)
        return;
    DWORD mask = ((const DEV_BROADCAST_VOLUME *)data)->dbcv_unitmask;
    for (int letter = 0; letter < 32; letter++)
        if (mask & (1u << letter))
            ZlvTreeUpdateDrive(g_tree.myComputer, letter, 1, event == DBT_DEVICEARRIVAL);
}

// The fixed nodes come first and the desktop's own folders last. The fixed nodes are not announced
// here, because a client receives the whole tree when it attaches.
void TreeBuild(void)
{
    char name[512], path[512];
    if (!GetSHDisplayName(0, name))
        return;
    if (!GetSHDisplayName(16, path))
        path[0] = 0;
    // Without a path the desktop still serves as parent of the other nodes, but the listing at the
    // end is skipped.
    g_tree.desktop = TreeNewNode(&g_tree.root, ZLVTREE_KIND_DESKTOP, name, path[0] ? path : nullptr, 0);
    if (!g_tree.desktop)
        return;
    if (GetSHDisplayName(17, name)) {
        g_tree.myComputer = TreeNewNode(g_tree.desktop, ZLVTREE_KIND_MYCOMPUTER, name, nullptr, 0);
        TreePollDrives();
    }
    if (GetSHDisplayName(5, path) && !ChildByFs(g_tree.desktop, path) && DirMyDocumentsName(name)) {
        g_tree.myDocuments = TreeNewNode(g_tree.desktop, ZLVTREE_KIND_MYDOCUMENTS, name, path, 0);
        if (g_tree.myDocuments)
            ZlvTreeListNode(g_tree.myDocuments, 1, 0);
    }
    if (GetSHDisplayName(18, name)) {
        const char *key = name;
        int slash = StrFindChar(name, (int)strlen(name), '\\', 0);
        if (slash >= 0)
            key = name + slash + 1;
        if (*key && !TreeChildByKey(g_tree.desktop, key, (int)strlen(key))) {
            g_tree.network = TreeNewNode(g_tree.desktop, ZLVTREE_KIND_NETWORK, name, nullptr, 0);
            // Nothing is enumerated yet: the record just tells a later listing to start at the
            // top.
            if (g_tree.network)
                TreeSetNet(g_tree.network, RESOURCE_CONTEXT, nullptr);
        }
    }
    if (TreeFsPathOf(g_tree.desktop, path, sizeof(path)))
        ZlvTreeListNode(g_tree.desktop, 1, 0);
}

// The network node itself is not enumerated again, just its opened children and what is opened
// below them. Flushing after each branch lets clients see its changes before the next, possibly
// slow, branch is read.
void TreeRefreshNetwork(void)
{
    if (g_tree.network) {
        for (ZlvTreeNode *c = g_tree.network->first; c; c = c->next) {
            if (c->net && c->opened) {
                ListNetwork(c, c->net->scope, c->net->res, 1);
                RefreshNetworkBelow(c);
                ZlvTreeFlush(0);
            }
        }
    }
    ZlvTreeFlush(0);
}

// Walks a file-system path from the root, listing what is not yet listed on the way, and returns
// the node of the last component. Null means a component was not found, was empty or was too long,
// or that the path was empty. A trailing backslash does no harm: "c:\" ends at the drive's node.
ZlvTreeNode *TreeExpandPath(const char *fsPath)
{
    bool unc = fsPath[0] == '\\' && fsPath[1] == '\\';
    if (unc && g_tree.network)
        ZlvTreeListNode(g_tree.network, 1, 0);
    ZlvTreeNode *node = &g_tree.root;
    const char *p = fsPath;
    char component[kPathBytes];
    while (*p) {
        int n;
        // A server name keeps its two leading backslashes as one component. For "\\srv\pics" the
        // search after them finds the backslash at 3, so n is 5 and the component is "\\srv";
        // "pics" follows in the next round.
        if (p == fsPath && unc) {
            int at = StrFindChar(p + 2, (int)strlen(p + 2), '\\', 1);
            n = at < 0 ? (int)strlen(p) : at + 2;
        } else {
            int at = StrFindChar(p, (int)strlen(p), '\\', 1);
            n = at < 0 ? (int)strlen(p) : at;
        }
        if (n == 0 || n >= kPathBytes)
            return nullptr;
        memcpy(component, p, n);
        component[n] = 0;
        // A node that is not opened may hold nothing but the one sub-folder its probe found, so it
        // is listed completely before the search.
        if (node != &g_tree.root && (!node->opened || Placeholder(node)))
            ZlvTreeListNode(node, 1, 0);
        node = ZlvTreeFindFsName(node, component);
        if (!node)
            return nullptr;
        DispatchPending();
        p += n;
        if (*p == '\\')
            p++;
    }
    return node == &g_tree.root ? nullptr : node;
}

// The same walk by key names, one level per component with no skipping of containers, so the path
// has to begin with a top node's key. Keys hold no backslash themselves, which makes the splitting
// unambiguous.
ZlvTreeNode *TreeOpenPath(const char *treePath)
{
    ZlvTreeNode *node = &g_tree.root;
    const char *p = treePath;
    while (*p) {
        int at = StrFindChar(p, (int)strlen(p), '\\', 1);
        int n = at < 0 ? (int)strlen(p) : at;
        if (n == 0)
            return nullptr;
        if (node != &g_tree.root && (!node->opened || Placeholder(node)))
            ZlvTreeListNode(node, 1, 0);
        node = TreeChildByKey(node, p, n);
        if (!node)
            return nullptr;
        DispatchPending();
        p += n;
        if (*p == '\\')
            p++;
    }
    return node == &g_tree.root ? nullptr : node;
}

// Adds watches without dropping earlier ones; TreeStartWatching clears the set before calling
// this.
void ZlvTreeWatchAll(void)
{
    if (g_tree.watcher)
        RegisterWatches(&g_tree.root);
}

// The watch set is built anew from the tree as it is now, so it has to run again after folders
// were opened or removed.
void TreeStartWatching(void)
{
    if (!g_tree.watcher || !g_tree.window)
        return;
    KillTimer(g_tree.window, kTimerWatch);
    DSDelHandleSync(g_tree.watcher);
    ZlvTreeWatchAll();
    SetTimer(g_tree.window, kTimerWatch, kWatchPeriod, nullptr);
}

// Handles one round of changes: fetch the names, drop the watches, relist what changed, send the
// result, then watch again. Watching resumes last because relisting can change which folders are
// there to be watched.
void TreeWatchTick(void)
{
    if (!g_tree.watcher || !DSWaitForHandleSync(g_tree.watcher))
        return;
    char *names = nullptr;
    DSGetNamesHandleSync(g_tree.watcher, &names);
    KillTimer(g_tree.window, kTimerWatch);
    DSDelHandleSync(g_tree.watcher);
    char desktop[kPathBytes] = "", documents[kPathBytes] = "";
    if (g_tree.desktop)
        TreeFsPathOf(g_tree.desktop, desktop, sizeof(desktop));
    if (g_tree.myDocuments)
        TreeFsPathOf(g_tree.myDocuments, documents, sizeof(documents));
    // The names lie one after another, each zero-terminated, with an empty one at the end.
    for (const char *p = names; p && *p; p += strlen(p) + 1) {
        // The pointer is tested again for each name because relisting can remove nodes, and
        // FreeSubtree then sets it to null.
        if (desktop[0] && lstrcmpiA(p, desktop) == 0 && g_tree.desktop)
            CheckNode(g_tree.desktop, p);
        else if (documents[0] && lstrcmpiA(p, documents) == 0 && g_tree.myDocuments)
            CheckNode(g_tree.myDocuments, p);
        else
            for (ZlvTreeNode *top = g_tree.root.first; top; top = top->next)
                CheckNode(top, p);
    }
    if (names)
        RasFree(names);
    ZlvTreeFlush(0);
    TreeStartWatching();
}
