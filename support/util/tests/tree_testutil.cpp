// A folder tree in a frame window for the tests (see tree_testutil.h).
#include "tree_testutil.h"

#include <string.h>

#include "testutil.h"
#include "ui_testutil.h"
#include "zlvole.h"
#include "zlvutil.h"

namespace {

// Hosts a folder tree in a plain frame window and lets tests drive it and read it back. Opening a
// host registers callbacks that write to one shared log, and the frame's window procedure passes
// the tree's notifications on to the library. Opening does not clear the log, so a test resets it
// before the step it wants to observe. Other helpers build and delete folders, walk items and
// imitate edits and clicks. The timer class at the end answers modal dialogs from the thread that
// shows them, through a global pointer to the waiting instance.
TreeCalls g_calls;

// A null path is logged as an empty text, so both vectors grow together and one index describes
// the same call in each.
int WINAPI OnSelection(HWND, const char *path, NMHDR *notification)
{
    g_calls.selections.push_back(path ? path : "");
    g_calls.selectionHadNotification.push_back(notification != nullptr);
    return 0;
}

int WINAPI OnChange(HWND)
{
    g_calls.changes++;
    return 0;
}

int WINAPI OnExecute(HWND, int, int, const char *path)
{
    g_calls.executed.push_back(path ? path : "");
    return 0;
}

int WINAPI OnActivity(HWND)
{
    return 0;
}

// lp points to an NMHDR only for WM_NOTIFY, so the message must be tested before idFrom is read.
// The result is handed back because a tree control acts on it for some notifications, such as one
// that can stop an item from expanding.
LRESULT CALLBACK HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR *>(lp)->idFrom == (UINT_PTR)kTreeId)
        return DirListEventExec(w, kTreeId, reinterpret_cast<NMHDR *>(lp));
    return DefWindowProcA(w, msg, wp, lp);
}

// Two separate flags, so that a drag-and-drop host opened after a plain one still gets its OLE
// setup, and neither call runs twice in a process.
void StartTree(bool dragDrop)
{
    static bool treeStarted, oleStarted;
    if (!treeStarted) {
        DirListInitialize();
        treeStarted = true;
    }
    if (dragDrop && !oleStarted) {
        ClipAndDragInitialize(nullptr, 0, nullptr, 0, 0);
        oleStarted = true;
    }
}

std::string ShellName(int code)
{
    char out[512] = "";
    GetSHDisplayName(code, out);
    return out;
}

}  // namespace

TreeCalls &TreeLog()
{
    return g_calls;
}

void ResetTreeLog()
{
    // Assigns in place, so a reference from TreeLog() stays valid and sees the emptied log.
    g_calls = TreeCalls();
}

// dragDrop is read here, so it must be set before the call. On failure the frame may already
// exist; it stays in the members until Close() or the destructor takes it down.
bool TreeHost::Open(const std::string &path, int withFolderNames, int x, int y)
{
    Close();
    StartTree(dragDrop);
    frame = MakeFrame("folder tree", x, y, 320, 460, HostProc);
    if (!frame)
        return false;
    text = CreateWindowA("EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 320, 22, frame,
                         (HMENU)(INT_PTR)kTextId, GetModuleHandleA(nullptr), nullptr);
    tree = CreateDirList2(GetModuleHandleA(nullptr), frame, kTreeId, 0, 24, 320, 436, 1, 1, 0, 1, dragDrop ? 1 : 0,
                          nullptr);
    if (!tree)
        return false;
    // Both controls are passed by id within the frame, so they must have been created by now.
    int ok = DlgDirInit23(frame, kTreeId, kTextId, path.c_str(), withFolderNames, OnSelection, OnChange, OnExecute,
                          OnActivity);
    PumpFor(50);
    return ok == 1;
}

// Does nothing without a frame, so Open(), a test and the destructor may each call it.
void TreeHost::Close()
{
    if (!frame)
        return;
    // Must come before DestroyWindow, while the frame still has a tree with this id. Destroying
    // the frame then destroys the tree and the text control as its children.
    DlgDirEnd2(frame, kTreeId);
    DestroyWindow(frame);
    frame = tree = text = nullptr;
    PumpFor(20);
}

std::string TreeHost::Text() const
{
    char buf[512] = "";
    GetWindowTextA(text, buf, sizeof(buf));
    return buf;
}

// Works depth first, because RemoveDirectoryA only removes an empty folder. A path that does not
// exist simply falls through, and no failure is reported.
void RemoveTree(const std::string &path)
{
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string n = f.cFileName;
            // Following these two entries would recurse into the folder itself without end, or
            // climb into its parent.
            if (n == "." || n == "..")
                continue;
            std::string p = path + "\\" + n;
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(p);
            else {
                // DeleteFileA refuses a file with the read-only attribute.
                SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(p.c_str());
            }
        } while (FindNextFileA(h, &f));
        // An open search handle keeps the folder in use, so it is closed before the folder is
        // removed.
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

// Returns an empty text when the folder is not there in the end, so callers can test for that.
std::string TreeWorkFolder(const std::string &name)
{
    std::string p = TestWorkPath(name);
    for (char &c : p)
        if (c == '/')
            c = '\\';
    // (the current folder may be inside: leave it first)
    SetCurrentDirectoryA("C:\\");
    RemoveTree(p);
    TestMakeDirs(p);
    return IsFolder(p) ? p : "";
}

// CreateDirectoryA makes one level only, so parents must be listed before their children: "a",
// then "a\b". Results are ignored.
void MakeFolders(const std::string &root, const std::vector<std::string> &rel)
{
    for (const std::string &r : rel)
        CreateDirectoryA((root + "\\" + r).c_str(), nullptr);
}

bool IsFolder(const std::string &path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    // The failure value has all bits set, the directory bit included, so it must be ruled out
    // first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string CurrentDir()
{
    char buf[512] = "";
    GetCurrentDirectoryA(sizeof(buf), buf);
    return buf;
}

// Compares text only and never asks the disk, so a relative path does not match its full form. The
// limit of 3 keeps the backslash of a root: "C:\" stays, while "C:\pics\" becomes "C:\pics".
bool SameFolder(const std::string &a, const std::string &b)
{
    std::string x = a, y = b;
    while (x.size() > 3 && x.back() == '\\')
        x.pop_back();
    while (y.size() > 3 && y.back() == '\\')
        y.pop_back();
    return lstrcmpiA(x.c_str(), y.c_str()) == 0;
}

int ItemImage(HWND tree, HTREEITEM item)
{
    TVITEMA tv = {};
    tv.mask = TVIF_IMAGE;
    tv.hItem = item;
    SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)&tv);
    return tv.iImage;
}

std::vector<std::string> ChildTexts(HWND tree, HTREEITEM item)
{
    std::vector<std::string> out;
    for (HTREEITEM c = TreeView_GetChild(tree, item); c; c = TreeView_GetNextSibling(tree, c))
        out.push_back(ItemText(tree, c));
    return out;
}

size_t ChildCount(HWND tree, HTREEITEM item)
{
    return ChildTexts(tree, item).size();
}

// A null parent gives null, so lookups can be nested to go down several levels without checking
// each. The match is exact, case included, and the first one wins.
HTREEITEM FindChild(HWND tree, HTREEITEM parent, const std::string &text)
{
    if (!parent)
        return nullptr;
    for (HTREEITEM c = TreeView_GetChild(tree, parent); c; c = TreeView_GetNextSibling(tree, c))
        if (ItemText(tree, c) == text)
            return c;
    return nullptr;
}

std::vector<std::string> PathTexts(HWND tree, HTREEITEM item)
{
    std::vector<std::string> out;
    // The walk goes from the item up to the root, so each text is put in front of those found
    // before.
    for (HTREEITEM i = item; i; i = TreeView_GetParent(tree, i))
        out.insert(out.begin(), ItemText(tree, i));
    return out;
}

std::string TreePathOf(HWND tree, HTREEITEM item)
{
    std::string out;
    for (const std::string &t : PathTexts(tree, item))
        out += (out.empty() ? "" : "\\") + t;
    return out;
}

std::string DesktopName()
{
    return ShellName(0);
}

std::string ComputerName()
{
    return ShellName(17);
}

std::string NetworkName()
{
    return ShellName(18);
}

bool WatcherPresent()
{
    return GetProcAddress(GetModuleHandleA("zlvutil.dll"), "DSOpenMngSync") != nullptr;
}

// True means that an edit box was opened and ended, not that the rename was accepted.
bool EditLabel(HWND tree, HTREEITEM item, const std::string &text)
{
    if (!item)
        return false;
    // A tree control opens its label editor only while it has the focus.
    SetFocus(tree);
    HWND edit = TreeView_EditLabel(tree, item);
    if (!edit)
        return false;
    SetWindowTextA(edit, text.c_str());
    // FALSE keeps the typed text; TRUE would cancel the edit.
    TreeView_EndEditLabelNow(tree, FALSE);
    PumpFor(200);
    return true;
}

// Finds the button by hit testing leftwards from the label, so no indent or button size is
// assumed. An item without a button is left alone. It is scrolled into view first because hits are
// tested in client coordinates.
void ToggleByButton(HWND tree, HTREEITEM item)
{
    TreeView_EnsureVisible(tree, item);
    RECT r = {};
    TreeView_GetItemRect(tree, item, &r, TRUE);
    int y = (r.top + r.bottom) / 2;
    for (int x = r.left - 1; x >= 0; x--) {
        TVHITTESTINFO hit = {};
        hit.pt = {x, y};
        TreeView_HitTest(tree, &hit);
        if (hit.hItem == item && (hit.flags & TVHT_ONITEMBUTTON)) {
            SendMessageA(tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            SendMessageA(tree, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
            PumpFor(50);
            return;
        }
    }
}

void RightClickItem(const TreeHost &host, HTREEITEM item)
{
    TreeView_EnsureVisible(host.tree, item);
    RECT r = {};
    TreeView_GetItemRect(host.tree, item, &r, TRUE);
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(host.tree, &p);
    // NMHDR carries no position, so a handler can only learn the place from the pointer.
    SetCursorPos(p.x, p.y);
    PumpFor(50);
    NMHDR h = {host.tree, (UINT_PTR)kTreeId, (UINT)NM_RCLICK};
    // Sent rather than posted, so h on this stack stays valid until the handler has returned.
    SendMessageA(host.frame, WM_NOTIFY, kTreeId, (LPARAM)&h);
}

RECT SeenRect(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

void SaveTreeShot(const TreeHost &host, const std::string &name)
{
    UpdateWindow(host.frame);
    PumpFor(200);
    SaveScreenShot(SeenRect(host.frame), name);
}

// ---------------------------------------------------------------------------
// Dialogs answered on this thread
// ---------------------------------------------------------------------------

namespace {

SameThreadAnswerer *g_answerer;  // the one waiting for a dialog (one at a time)

// "#32770" is the system's window class for dialogs, message boxes included.
HWND VisibleDialogOfThisThread()
{
    struct Find {
        DWORD thread;
        HWND found;
        static BOOL CALLBACK Proc(HWND w, LPARAM p)
        {
            Find *f = reinterpret_cast<Find *>(p);
            char cls[32];
            if (GetWindowThreadProcessId(w, nullptr) == f->thread && IsWindowVisible(w) &&
                GetClassNameA(w, cls, sizeof(cls)) && strcmp(cls, "#32770") == 0) {
                f->found = w;
                return FALSE;
            }
            return TRUE;
        }
    } f = {GetCurrentThreadId(), nullptr};
    EnumWindows(Find::Proc, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

}  // namespace

// Must run on the thread that will show the dialog, before the modal call: a timer without a
// window belongs to the thread that sets it. Such a timer carries no user pointer, so Tick finds
// its object through g_answerer.
SameThreadAnswerer::SameThreadAnswerer(std::function<void(HWND)> answer, const std::string &shotName)
    : answer_(std::move(answer)), shotName_(shotName)
{
    g_answerer = this;
    timer_ = SetTimer(nullptr, 0, 50, Tick);
}

SameThreadAnswerer::~SameThreadAnswerer()
{
    if (timer_)
        KillTimer(nullptr, timer_);
    // Leaves the pointer alone if a later instance has taken it over.
    if (g_answerer == this)
        g_answerer = nullptr;
}

void CALLBACK SameThreadAnswerer::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    SameThreadAnswerer *self = g_answerer;
    if (!self || self->found_)
        return;
    if (++self->ticks_ > 200) {  // (10 s without a dialog)
        KillTimer(nullptr, self->timer_);
        // With found_ still false, a zero timer tells Wait() that nothing more will come.
        self->timer_ = 0;
        return;
    }
    HWND d = VisibleDialogOfThisThread();
    if (!d)
        return;
    self->found_ = true;  // (before anything that could run this timer again)
    KillTimer(nullptr, self->timer_);
    self->timer_ = 0;
    self->dialog_ = d;
    UpdateWindow(d);
    if (!self->shotName_.empty())
        PumpFor(300);  // (let it finish its first painting)
    RecordDialog(d, &self->seen);
    if (!self->shotName_.empty())
        SaveScreenShot(self->seen.rect, self->shotName_);
    self->answer_(d);
}

// Gives up after 200 rounds of 50 ms, about 10 s. It ends sooner when the dialog was seen and is
// gone, or when the timer stopped without finding one.
bool SameThreadAnswerer::Wait()
{
    for (int i = 0; i < 200 && (!found_ || IsWindow(dialog_)); i++) {
        if (!found_ && !timer_)
            break;
        PumpFor(50);
    }
    // A dialog that outlived its answer is cancelled, so it does not stay up over later tests.
    if (found_ && IsWindow(dialog_))
        PostMessageW(dialog_, WM_COMMAND, IDCANCEL, 0);
    return found_;
}
