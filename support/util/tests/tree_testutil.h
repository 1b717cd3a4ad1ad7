// A folder tree in a frame window for the tests, and readers of its items.
#ifndef TREE_TESTUTIL_H
#define TREE_TESTUTIL_H

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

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
// editing, drag and drop); the frame passes the tree's notifications to DirListEventExec.
struct TreeHost {
    HWND frame = nullptr;
    HWND tree = nullptr;
    HWND text = nullptr;
    // Makes the tree a folder tree at path; true when DlgDirInit23 said 1.
    bool Open(const std::string &path, int withFolderNames, int x = 100, int y = 100);
    void Close();
    std::string Text() const;
    ~TreeHost() { Close(); }
};

// A fresh folder of the test's work folder (its earlier contents removed).
std::string TreeWorkFolder(const std::string &name);
void MakeFolders(const std::string &root, const std::vector<std::string> &rel);
void RemoveTree(const std::string &path);
bool IsFolder(const std::string &path);
std::string CurrentDir();
// Same folder, whatever the case and a trailing backslash.
bool SameFolder(const std::string &a, const std::string &b);

std::string ItemText(HWND tree, HTREEITEM item);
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
