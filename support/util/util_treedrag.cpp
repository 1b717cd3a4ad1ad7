// The folder tree's file operations: files and folders dropped on a folder are moved or
// copied there, a folder can be dragged out to any drop target, and a folder is renamed
// by editing its label.
#include <stdio.h>
#include <string.h>

#include "pixhub.h"
#include "strutil.h"
#include "util_internal.h"
#include "util_tree.h"
#include "util_treecalls.h"
#include "zlvdir.h"

namespace {

// Auto-scroll while a drag rests near an edge, auto-expand while it rests on an item.
const int kEdgeZone = 20;         // pixels from an edge
const DWORD kScrollDelay = 100;   // ms in one edge zone per line
const DWORD kExpandDelay = 1500;  // ms on one item before it opens
const int kZoneTop = 1, kZoneBottom = 2, kZoneLeft = 4, kZoneRight = 8;

struct DragFeedback {
    HWND scrollWindow;   // window of the edge zone
    int zone;            // kZone* bits
    DWORD zoneTime;      // when the zone was entered (or last scrolled)
    HWND hoverWindow;    // window and item of the auto-expand
    HTREEITEM hoverItem;
    DWORD hoverTime;     // when the hovering began
};
DragFeedback g_feedback;

// The label edit in progress: the old path, and the new text waiting to be applied.
char g_renameOld[kTreePathMax];
char g_renameNew[kTreePathMax];

const char kRenameCaptionE[] = "Rename Folder";
const char kRenameTextE[] = "Can't rename .";
const char kRenameCaptionJ[] = "フォルダの名前変更";
const char kRenameTextJ[] = "名前が適切でないか、その他の原因で、変更出来ません。";

TreeNode *NodeAt(TreeState *s, int x, int y)
{
    TVHITTESTINFO hit = {};
    hit.pt.x = x;
    hit.pt.y = y;
    SendMessageA(s->tree, TVM_HITTEST, 0, (LPARAM)&hit);
    if (!(hit.flags & TVHT_ONITEM))
        return nullptr;
    return TreeNodeOfItem(s, hit.hItem);
}

int IsDropFolder(const TreeNode *n)
{
    return n && TreeIsFsKind(n->kind) && !(n->flags & kNodePlaceholder);
}

void SetDropNode(TreeState *s, TreeNode *n)
{
    TreeNode *old = s->dropNode;
    if (old == n)
        return;
    s->dropNode = n;
    if (old)
        TreeShowImage(s, old);
    if (n)
        TreeShowImage(s, n);
}

// A bare name: not empty, not "." or "..", no folder separator or drive colon.
int IsBareName(const char *name)
{
    if (!name || !name[0] || !strcmp(name, ".") || !strcmp(name, ".."))
        return 0;
    for (const char *p = name; *p; p++) {
        if (TextIsDbcsPair(p)) {
            p++;
            continue;
        }
        if (*p == '\\' || *p == '/' || *p == ':')
            return 0;
    }
    return 1;
}

void AutoScroll(TreeState *s, int x, int y)
{
    RECT r;
    GetClientRect(s->tree, &r);
    int zone = 0;
    if (y < r.top + kEdgeZone)
        zone |= kZoneTop;
    else if (y >= r.bottom - kEdgeZone)
        zone |= kZoneBottom;
    if (x < r.left + kEdgeZone)
        zone |= kZoneLeft;
    else if (x >= r.right - kEdgeZone)
        zone |= kZoneRight;
    DWORD now = GetTickCount();
    if (!zone || g_feedback.scrollWindow != s->tree || g_feedback.zone != zone) {
        g_feedback.scrollWindow = zone ? s->tree : nullptr;
        g_feedback.zone = zone;
        g_feedback.zoneTime = now;
        return;
    }
    if (now - g_feedback.zoneTime <= kScrollDelay)
        return;
    if (zone & kZoneTop)
        SendMessageA(s->tree, WM_VSCROLL, SB_LINEUP, 0);
    if (zone & kZoneBottom)
        SendMessageA(s->tree, WM_VSCROLL, SB_LINEDOWN, 0);
    if (zone & kZoneLeft)
        SendMessageA(s->tree, WM_HSCROLL, SB_LINELEFT, 0);
    if (zone & kZoneRight)
        SendMessageA(s->tree, WM_HSCROLL, SB_LINERIGHT, 0);
    g_feedback.zoneTime = now;
}

void AutoExpand(TreeState *s, TreeNode *n)
{
    HTREEITEM item = n ? n->item : nullptr;
    DWORD now = GetTickCount();
    if (g_feedback.hoverWindow != s->tree || g_feedback.hoverItem != item) {
        g_feedback.hoverWindow = s->tree;
        g_feedback.hoverItem = item;
        g_feedback.hoverTime = now;
        return;
    }
    if (item && now - g_feedback.hoverTime > kExpandDelay) {
        UINT state = (UINT)SendMessageA(s->tree, TVM_GETITEMSTATE, (WPARAM)item, TVIS_EXPANDED);
        if (!(state & TVIS_EXPANDED))
            SendMessageA(s->tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)item);
        g_feedback.hoverTime = now;
    }
}

void RenameFailed(TreeState *s)
{
    int japanese = ZlvUtilGetLanguage();
    MessageBeep(MB_ICONHAND);
    ZlvMsgBox(s->tree, japanese ? kRenameTextJ : kRenameTextE, japanese ? kRenameCaptionJ : kRenameCaptionE, MB_OK,
              japanese);
}

}  // namespace

int CALLBACK TreeOverProc(HWND window, int x, int y)
{
    TreeState *s = TreeStateOf(window);
    if (!s)
        return 0;
    AutoScroll(s, x, y);
    TreeNode *n = NodeAt(s, x, y);
    AutoExpand(s, n);
    // (an expansion may have re-listed the item's children: look again)
    n = NodeAt(s, x, y);
    if (!IsDropFolder(n)) {
        SetDropNode(s, nullptr);
        return 0;
    }
    SetDropNode(s, n);
    return 1;
}

void CALLBACK TreeLeaveProc(HWND window)
{
    TreeState *s = TreeStateOf(window);
    g_feedback = DragFeedback();
    if (s)
        SetDropNode(s, nullptr);
}

int CALLBACK TreeDropProc(int move, int option, int multiple, int *action, const char *source, const char *mapped,
                          HWND window, int x, int y, LPARAM v1, LPARAM v2, LPARAM v3)
{
    TreeState *s = TreeStateOf(window);
    if (!s || !source)
        return 0;
    TreeNode *n = NodeAt(s, x, y);
    char destination[kTreePathMax];
    if (!IsDropFolder(n) || !TreeFsPath(n, destination))
        return 0;
    // The file keeps its own name in the folder: only a bare name may be joined to the
    // destination (a source such as "C:\a\.." or "C:\a\" would name another place).
    if (!mapped) {
        int last = StrFindChar(source, lstrlenA(source), '\\', 0);
        if (!IsBareName(last >= 0 ? source + last + 1 : source))
            return 0;
    } else if (!IsBareName(mapped)) {
        return 0;
    }
    char target[kTreePathMax];
    return TreePasteFile(move, option, multiple, action, source, mapped, destination, window,
                              (UtilPasteNotify)v1, (UtilPasteOwner)v2, (UtilPasteCancel)v3, target);
}

void TreeBeginDrag(TreeState *s, HTREEITEM item)
{
    TreeNode *n = TreeNodeOfItem(s, item);
    char path[kTreePathMax];
    if (!n || n->kind == kKindDesktop || n->kind == kKindMyDocuments || (n->flags & kNodePlaceholder) ||
        !TreeFsPath(n, path))
        return;
    int len = lstrlenA(path);
    if (len <= 3 && path[1] == ':')
        return;  // a drive root
    const UtilOleEntries *ole = UtilOle();
    if (!ole->setFiles)
        return;
    int wide = (ZlvGetWindowsKind() & 0x20) != 0;
    WCHAR widePath[kTreePathMax];
    int chars = 0;
    if (wide) {
        chars = MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, kTreePathMax);
        if (chars <= 0)
            return;
    }
    // DROPFILES: files at 20, point 0,0, not client, wide flag; one path and the list's
    // terminating NUL.
    int listBytes = wide ? (chars + 1) * 2 : len + 2;
    auto *block = static_cast<BYTE *>(RasGMalloc(20 + listBytes));
    if (!block)
        return;
    memset(block, 0, (size_t)(20 + listBytes));
    DWORD head[5] = {20, 0, 0, 0, (DWORD)wide};
    memcpy(block, head, sizeof(head));
    if (wide)
        memcpy(block + 20, widePath, (size_t)chars * 2);
    else
        memcpy(block + 20, path, (size_t)len);
    HGLOBAL files = GlobalHandle(block);
    s->dragNode = n;
    TreeShowImage(s, n);
    int result = ole->setFiles(s->tree, &files);
    if (files)
        RasFree(block);  // (not taken: the window was not registered)
    // the item may have gone while the drag ran (a drop on the tree itself)
    TreeNode *still = TreeNodeOfItem(s, item);
    if (still == n && s->dragNode == n) {
        s->dragNode = nullptr;
        TreeShowImage(s, n);
        if (result == 1 && !ZlvAlreadyDirectory(path))
            TreeDeleteNode(s, n);
    } else {
        s->dragNode = nullptr;
    }
}

int TreeBeginLabelEdit(TreeState *s, HTREEITEM item)
{
    TreeNode *n = TreeNodeOfItem(s, item);
    if (!n || n->kind == kKindDesktop || n->kind == kKindMyDocuments || (n->kind >= kKindFixed && n->kind <= kKindCdRom))
        return 1;
    if (!TreeFsPath(n, g_renameOld))
        g_renameOld[0] = 0;
    return 0;
}

void TreeEndLabelEdit(TreeState *s, HTREEITEM item, const char *text)
{
    (void)item;
    // (applied once the edit control is gone: the rename deletes the item)
    lstrcpynA(g_renameNew, text, kTreePathMax);
    PostMessageA(s->tree, kTreeRenameMsg, 0, 0);
}

void TreeApplyRename(TreeState *s)
{
    char oldPath[kTreePathMax];
    char newName[kTreePathMax];
    lstrcpyA(oldPath, g_renameOld);
    lstrcpyA(newName, g_renameNew);
    g_renameOld[0] = g_renameNew[0] = 0;
    if (!newName[0])
        return;
    int last = StrFindChar(oldPath, lstrlenA(oldPath), '\\', 0);
    char parent[kTreePathMax] = "";
    if (last >= 1) {
        memcpy(parent, oldPath, (size_t)last);
        parent[last] = 0;
    }
    // The new name must stay in the folder: no separators, drive colon, "." or "..".
    char newPath[kTreePathMax];
    int fits = 0;
    if (parent[0] && IsBareName(newName)) {
        int n = lstrlenA(parent);
        const char *sep = (StrFindChar(parent, n, '\\', 0) == n - 1) ? "" : "\\";
        int w = snprintf(newPath, sizeof(newPath), "%s%s%s", parent, sep, newName);
        fits = w > 0 && w < (int)sizeof(newPath);
    }
    if (!fits) {
        RenameFailed(s);
        return;
    }
    if (lstrcmpiA(newPath, oldPath) == 0)
        return;
    char cwd[kTreePathMax] = "";
    GetCurrentDirectoryA(sizeof(cwd), cwd);
    if (lstrcmpiA(cwd, oldPath) == 0) {
        TreeWatchStop(s);
        char parentRoot[kTreePathMax];
        lstrcpyA(parentRoot, parent);
        if (lstrlenA(parentRoot) == 2 && parentRoot[1] == ':')
            lstrcatA(parentRoot, "\\");
        if (DlgDirList2(s->dialog, parentRoot, s->treeId, 0, nullptr) && s->selectionCb)
            s->selectionCb(s->dialog, s->current, nullptr);
        TreeWatchStart(s);
    }
    if (!MoveFileA(oldPath, newPath)) {
        RenameFailed(s);
        return;
    }
    // the renamed folder's item and its parent, by the old path
    TreeNode *item = TreeFindByFsPath(s, oldPath);
    TreeNode *parentNode = item ? item->parent : TreeFindByFsPath(s, parent);
    if (item)
        TreeDeleteNode(s, item);
    if (parentNode && parentNode->item)
        TreeListFull(s, parentNode);
}
