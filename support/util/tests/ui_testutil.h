// Real windows for zlvutil's tests: answering modal dialogs from a second thread,
// reading their texts, screenshots, real mouse and key input through xdotool.
#ifndef UI_TESTUTIL_H
#define UI_TESTUTIL_H

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

// A control of a dialog as the answering thread saw it.
struct SeenControl {
    int id;
    std::wstring className;
    std::wstring text;
    RECT rect;     // in screen coordinates
    bool visible;
};

// What a dialog looked like when it appeared.
struct SeenDialog {
    HWND window = nullptr;
    std::wstring caption;
    RECT rect = {};    // window rectangle, screen coordinates
    RECT client = {};  // client rectangle, screen coordinates
    std::vector<SeenControl> controls;
    const SeenControl *Find(int id) const;
    bool HasText(const std::wstring &text) const;
};

// Answers the next dialog (class #32770) that this thread shows: a second thread waits
// for it (up to 10 s), records it, saves a screenshot when shotName is set and then
// calls answer(dialog) there. When the dialog is still open 5 s later it is closed with
// IDCANCEL. Construct before the modal call; Wait() after it.
class DialogAnswerer {
public:
    DialogAnswerer(std::function<void(HWND)> answer, const std::string &shotName = "");
    ~DialogAnswerer();
    // Joins the thread; true when a dialog was seen and answered.
    bool Wait();
    SeenDialog seen;

private:
    static DWORD WINAPI Run(void *self);
    std::function<void(HWND)> answer_;
    std::string shotName_;
    DWORD ownerThread_;
    HANDLE thread_;
    bool found_ = false;
};

// Records what the dialog shows now: caption, rectangles and every child control.
void RecordDialog(HWND dialog, SeenDialog *seen);
// The label of a tree-view item ("" for none).
std::string ItemText(HWND tree, HTREEITEM item);

// Clicks a dialog button the way a user's click ends up (BM_CLICK).
void ClickButton(HWND dialog, int id);
// Saves the screen rectangle r as a 24-bit BMP file in the test's screenshot folder
// (shots/<name>.bmp in the test's work folder); the path.
std::string SaveScreenShot(const RECT &r, const std::string &name);
// Runs the host's xdotool with the arguments (Wine's start /unix) and waits for it; true
// when it ran and ended with 0.
bool XdoTool(const std::string &args);
// A plain top-level window of a class of the tests at (x, y), client size w x h.
HWND MakeFrame(const char *title, int x, int y, int w, int h, WNDPROC proc = nullptr,
               DWORD style = WS_OVERLAPPEDWINDOW);
// Processes this thread's messages for ms milliseconds.
void PumpFor(DWORD ms);

#endif
