// The folder tree's side of the folder-tree server: attaching to the server (started
// from this library's folder when none runs), telling it which folder is open, and
// applying the batches of node additions, removals and updates it sends.
#include <stdio.h>
#include <string.h>

#include "pixhub.h"
#include "strutil.h"
#include "util_internal.h"
#include "util_tree.h"
#include "zlvtreeproto.h"
#include "zlvvm.h"

namespace {

HWND g_server;  // the server window, shared by every tree of the process

// Starts the server program beside this library, its path quoted, with the tree
// window's handle; waits (bounded) until it takes messages.
void StartServer(HWND tree)
{
    char folder[MAX_PATH];
    DWORD n = GetModuleFileNameA(UtilModule(), folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    int last = StrFindChar(folder, (int)n, '\\', 0);
    if (last < 0)
        return;
    folder[last + 1] = 0;
    char program[MAX_PATH + 16];
    char line[MAX_PATH + 48];
    snprintf(program, sizeof(program), "%s%s", folder, ZLVTREE_PROGRAM);
    snprintf(line, sizeof(line), "\"%s\" %u", program, (unsigned)(UINT_PTR)tree);
    if (GetFileAttributesA(program) == INVALID_FILE_ATTRIBUTES)
        return;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(program, line, nullptr, nullptr, FALSE, 0, nullptr, folder, &si, &pi))
        return;
    WaitForInputIdle(pi.hProcess, 5000);
    // (the server makes its window before its message loop; give it a little longer
    // should the idle wait return early)
    for (int i = 0; i < 50 && !FindWindowA(ZLVTREE_CLASS, ZLVTREE_TITLE); i++) {
        if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0)
            break;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// The parent's tree path of a node path: the text before its last backslash.
void ParentPath(const char *path, char *out, int *nameAt)
{
    int last = StrFindChar(path, lstrlenA(path), '\\', 0);
    if (last < 0) {
        out[0] = 0;
        *nameAt = 0;
        return;
    }
    memcpy(out, path, (size_t)last);
    out[last] = 0;
    *nameAt = last + 1;
}

int IsDriveKind(int kind)
{
    return kind >= kKindFixed && kind <= kKindCdRom;
}

// A NETRESOURCE whose texts point into the payload (checked by the reader).
void NetResOf(const ZlvTreeNodeView &v, NETRESOURCEA *res)
{
    memset(res, 0, sizeof(*res));
    res->dwScope = v.netRes.scope;
    res->dwType = v.netRes.type;
    res->dwDisplayType = v.netRes.displayType;
    res->dwUsage = v.netRes.usage;
    res->lpLocalName = const_cast<char *>(v.localName);
    res->lpRemoteName = const_cast<char *>(v.remoteName);
    res->lpComment = const_cast<char *>(v.comment);
    res->lpProvider = const_cast<char *>(v.provider);
}

int Fits(const char *text)
{
    return !text || lstrlenA(text) < kTreePathMax;
}

// One item as read: where it goes and what it adds.
struct ItemInfo {
    int kind;
    int sort;
    DWORD scope;
    int hasNetRes;
    NETRESOURCEA res;
    char parentPath[kTreePathMax];  // empty: no parent
    const char *treeName;
    const char *fsName;
};

// Reads a payload of either form; 0 when it is damaged or names nothing.
int ReadItem(const ZlvTreeItemView &item, ItemInfo *info)
{
    memset(info, 0, sizeof(*info));
    int nameAt;
    if (item.form == ZLVTREE_FORM_NODEINFO) {
        ZlvTreeNodeView v;
        if (!ZlvTreeReadNodeInfo(item.payload, item.payloadSize, &v) || !v.treePath || !v.treeName ||
            !v.treeName[0])
            return 0;
        if (!Fits(v.treePath) || !Fits(v.treeName) || !Fits(v.fsName))
            return 0;
        info->kind = (int)v.kind;
        info->sort = (v.flags & ZLVTREE_INFO_SORT) != 0;
        info->scope = v.scope;
        info->hasNetRes = v.hasNetRes;
        if (v.hasNetRes)
            NetResOf(v, &info->res);
        info->treeName = v.treeName;
        info->fsName = v.fsName;
        ParentPath(v.treePath, info->parentPath, &nameAt);
        return 1;
    }
    if (item.form != ZLVTREE_FORM_PATH)
        return 0;
    const char *path;
    if (!ZlvTreeReadPath(item.payload, item.payloadSize, &path) || !Fits(path))
        return 0;
    info->kind = kKindFolder;
    ParentPath(path, info->parentPath, &nameAt);
    if (nameAt == 0)
        lstrcpyA(info->parentPath, path);  // (no backslash: the whole text)
    info->treeName = info->fsName = path + nameAt;
    return info->treeName[0] != 0;
}

void SetItemText(TreeState *s, TreeNode *n, const char *text)
{
    if (!TreeRenameNode(n, text))
        return;
    TVITEMA tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = n->item;
    tv.pszText = n->treeName;
    SendMessageA(s->tree, TVM_SETITEMA, 0, (LPARAM)&tv);
}

void ApplyItem(TreeState *s, const ZlvTreeItemView &item)
{
    if (item.message != ZlvTreeMsgNodeAdd && item.message != ZlvTreeMsgNodeUpdate &&
        item.message != ZlvTreeMsgNodeRemove)
        return;
    ItemInfo info;
    if (!ReadItem(item, &info) || !info.parentPath[0])
        return;  // (an empty parent path matches nothing)
    TreeNode *parent = TreeFindByTreePath(s, info.parentPath);
    if (!parent)
        return;
    if (item.message == ZlvTreeMsgNodeRemove) {
        if (TreeNode *child = TreeChildByTreeName(parent, info.treeName))
            TreeDeleteNode(s, child);
        return;
    }
    if (item.message == ZlvTreeMsgNodeUpdate && info.fsName) {
        if (TreeNode *existing = TreeChildByFsName(parent, info.fsName)) {
            if (s->currentNode == existing || TreeIsAncestor(existing, s->currentNode))
                TreeMoveCurrentAway(s, existing);
            TreeDeleteChildren(s, existing);
            SetItemText(s, existing, info.treeName);
            existing->listed = 0;
            return;
        }
    }
    if (TreeChildByTreeName(parent, info.treeName))
        return;
    if (IsDriveKind(info.kind) && info.fsName) {
        if (TreeNode *drive = TreeChildByFsName(parent, info.fsName)) {
            SetItemText(s, drive, info.treeName);
            return;
        }
    }
    TreeAddChild(s, parent, info.kind, info.treeName, info.fsName, info.sort, info.scope,
                 info.hasNetRes ? &info.res : nullptr, info.hasNetRes);
}

}  // namespace

HWND TreeServerWindow()
{
    return g_server;
}

void TreeServerConnect(TreeState *s)
{
    HWND server = FindWindowA(ZLVTREE_CLASS, ZLVTREE_TITLE);
    if (!server) {
        StartServer(s->tree);
        server = FindWindowA(ZLVTREE_CLASS, ZLVTREE_TITLE);
    }
    g_server = server;
    if (server)
        PostMessageA(server, ZlvTreeMsgAttach, 0, (LPARAM)s->tree);
}

void TreeServerDisconnect(TreeState *s)
{
    ZlvVMEpilogue(s->tree);
    if (g_server)
        PostMessageA(g_server, ZlvTreeMsgDetach, 0, (LPARAM)s->tree);
}

void TreeServerAnnounce(TreeState *s, TreeNode *node)
{
    if (!g_server || !node || node == s->desktop)
        return;
    char path[kTreePathMax];
    if (!TreeTreePath(node, path))
        return;
    ZlvVMPostMessage(s->tree, g_server, ZlvTreeMsgOpenPath, 0, 0, path, lstrlenA(path) + 1);
}

void TreeApplyBatch(TreeState *s, const BYTE *data, DWORD size)
{
    ZlvTreeBatchCursor cursor;
    ZlvTreeItemView item;
    if (!ZlvTreeBatchBegin(&cursor, data, size))
        return;
    while (ZlvTreeBatchNext(&cursor, &item))
        ApplyItem(s, item);
}
