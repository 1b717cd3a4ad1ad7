// A folder tree in a frame window for the tests, and readers of its items.
#ifndef TREE_TESTUTIL_H
#define TREE_TESTUTIL_H

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "ui_testutil.h"

const int kTreeId = 1000;
const int kTextId = 1001;

// What the tree's callbacks were called with.
struct TreeCalls {
    std::vector<std::string> selections;          // paths given to the selection callback
    std::vector<bool> selectionHadNotification;   // whether a notification came with it
    int changes = 0;                              // change callback calls
    std::vector<std::string> executed;            // paths given to the execute callback
};
TreeCalls &TreeLog();
void ResetTreeLog();

// A frame with a text control and a tree made by CreateDirList2 (buttons, lines, label
// editing, drag and drop when asked); the frame passes the tree's notifications to DirListEventExec.
struct TreeHost {
    // Registers the tree as a drop target (OLE). Only the drag tests ask for it: OLE's
    // registration starts a thread of its own in the process, see SameThreadAnswerer.
    bool dragDrop = false;
    HWND frame = nullptr;
    HWND tree = nullptr;
    HWND text = nullptr;
    // Makes the tree a folder tree at path; true when DlgDirInit23 said 1.
    bool Open(const std::string &path, int withFolderNames, int x = 100, int y = 100);
    void Close();
    std::string Text() const;
    ~TreeHost() { Close(); }
};

// Answers the next dialog or message box of this thread from a timer of this thread, which
// its modal loop runs: records it as DialogAnswerer does (screenshot when shotName is
// given), then calls answer. Under the emulated 32-bit Wine a signal taken by one thread
// after another thread was started was seen to leave it on the other thread's segments
// (wrong thread block, "stack smashing detected", a crash at exit). A tree test program
// therefore starts no threads of its own.
class SameThreadAnswerer {
public:
    explicit SameThreadAnswerer(std::function<void(HWND)> answer, const std::string &shotName = "");
    ~SameThreadAnswerer();
    // Pumps until the dialog was answered and has gone (bounded); true when one was seen.
    bool Wait();
    SeenDialog seen;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    std::function<void(HWND)> answer_;
    std::string shotName_;
    UINT_PTR timer_ = 0;
    int ticks_ = 0;
    bool found_ = false;
    HWND dialog_ = nullptr;
};

// A fresh folder of the test's work folder (its earlier contents removed).
std::string TreeWorkFolder(const std::string &name);
void MakeFolders(const std::string &root, const std::vector<std::string> &rel);
void RemoveTree(const std::string &path);
bool IsFolder(const std::string &path);
std::string CurrentDir();
// Same folder, whatever the case and a trailing backslash.
bool SameFolder(const std::string &a, const std::string &b);

int ItemImage(HWND tree, HTREEITEM item);
std::vector<std::string> ChildTexts(HWND tree, HTREEITEM item);
size_t ChildCount(HWND tree, HTREEITEM item);
HTREEITEM FindChild(HWND tree, HTREEITEM parent, const std::string &text);
// Texts from the root item down to item.
std::vector<std::string> PathTexts(HWND tree, HTREEITEM item);
// The same joined with backslashes (the item's tree path).
std::string TreePathOf(HWND tree, HTREEITEM item);

// The shell's names of the Desktop, My Computer and the Network.
std::string DesktopName();
std::string ComputerName();
std::string NetworkName();

// true when this build of zlvutil has the folder-change watcher.
bool WatcherPresent();
// Edits the item's label to text and ends the edit (the rename is applied after).
bool EditLabel(HWND tree, HTREEITEM item, const std::string &text);
// Opens or closes the item as a click on its button does (with the notifications).
void ToggleByButton(HWND tree, HTREEITEM item);
// A right click on the item's label as the tree reports it (the pointer is put there).
void RightClickItem(const TreeHost &host, HTREEITEM item);
RECT SeenRect(HWND window);
void SaveTreeShot(const TreeHost &host, const std::string &name);

#endif
