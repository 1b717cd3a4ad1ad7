// Helpers of zlvOle's tests: file-list blocks, recording callbacks, windows.
#ifndef OLE_TEST_UTIL_H
#define OLE_TEST_UTIL_H

#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "testutil.h"
#include "zlvole.h"

// Shift-JIS characters whose trail byte is a backslash.
#define SJ_HYO "\x95\x5c"  // 表
#define SJ_SO "\x83\x5c"   // ソ
#define SJ_NOU "\x94\x5c"  // 能

inline std::string Win(std::string s)
{
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

// A folder inside the test's scratch folder (created, with a Windows path).
inline std::string WorkFolder(const std::string &rel)
{
    std::string f = Win(TestWorkPath(rel + "/x"));
    f.resize(f.size() - 2);
    TestMakeDirs(f);
    return f;
}

// A DROPFILES block (movable global memory) holding names, narrow or UTF-16 (converted
// from the ANSI code page). Caller frees unless ownership passes on.
inline HGLOBAL MakeDropFiles(const std::vector<std::string> &names, bool wide, POINT pt = {0, 0})
{
    std::vector<BYTE> body;
    for (const std::string &n : names) {
        if (wide) {
            std::vector<WCHAR> w(n.size() + 1);
            int k = MultiByteToWideChar(CP_ACP, 0, n.c_str(), -1, w.data(), (int)w.size());
            body.insert(body.end(), (BYTE *)w.data(), (BYTE *)w.data() + (k > 0 ? k : 1) * 2);
        } else {
            body.insert(body.end(), n.begin(), n.end());
            body.push_back(0);
        }
    }
    body.push_back(0);
    if (wide)
        body.push_back(0);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 20 + body.size());
    BYTE *p = (BYTE *)GlobalLock(h);
    DWORD head[5] = {20, (DWORD)pt.x, (DWORD)pt.y, 0, wide ? 1u : 0u};
    memcpy(p, head, 20);
    memcpy(p + 20, body.data(), body.size());
    GlobalUnlock(h);
    return h;
}

// A list of NUL-ended names (narrow, or UTF-16 given as wide strings) ended by an empty one.
inline HGLOBAL MakeNameMap(const std::vector<std::string> &names)
{
    std::vector<BYTE> body;
    for (const std::string &n : names) {
        body.insert(body.end(), n.begin(), n.end());
        body.push_back(0);
    }
    body.push_back(0);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, body.size());
    memcpy(GlobalLock(h), body.data(), body.size());
    GlobalUnlock(h);
    return h;
}

inline HGLOBAL MakeNameMapW(const std::vector<std::wstring> &names)
{
    std::vector<WCHAR> body;
    for (const std::wstring &n : names) {
        body.insert(body.end(), n.begin(), n.end());
        body.push_back(0);
    }
    body.push_back(0);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, body.size() * 2);
    memcpy(GlobalLock(h), body.data(), body.size() * 2);
    GlobalUnlock(h);
    return h;
}

// One call of the drop callback.
struct DropCall {
    int move;
    int option;
    int multiple;
    std::string source;
    std::string mapped;  // "<null>" when none was given
    HWND window;
    int x, y;
    LPARAM v1, v2, v3;
};

// What the callbacks saw.
struct CallLog {
    std::vector<DropCall> drops;
    std::vector<std::string> beginTitles;
    int ends = 0;
    int overs = 0;
    int leaves = 0;
    HWND lastOver = nullptr;
    int beginAnswer = 1;   // the begin callback's result
    int dropAnswer = 1;    // the drop callback's result
    int stopAfter = -1;    // set the action to 3 on this call (0-based)
    int overAnswer = 1;    // the over callback's result
    std::string copyInto;  // when set: each file is copied into this folder
};

inline CallLog &Log()
{
    static CallLog log;
    return log;
}

// The leaf of a path (after the last backslash that is a character of its own).
inline std::string Leaf(const std::string &path)
{
    size_t cut = 0;
    for (size_t i = 0; i < path.size(); i++) {
        if (IsDBCSLeadByte((BYTE)path[i]) && i + 1 < path.size()) {
            i++;
            continue;
        }
        if (path[i] == '\\')
            cut = i + 1;
    }
    return path.substr(cut);
}

inline int CALLBACK LogBegin(HWND, const char *title, int *cancel)
{
    Log().beginTitles.push_back(title ? title : "<null>");
    return *cancel == 0 ? Log().beginAnswer : 0;
}

inline int CALLBACK LogEnd(void)
{
    Log().ends++;
    return 0;
}

inline int CALLBACK LogDrop(int move, int option, int multiple, int *action, const char *source, const char *mapped,
                            HWND window, int x, int y, LPARAM v1, LPARAM v2, LPARAM v3)
{
    CallLog &l = Log();
    l.drops.push_back({move, option, multiple, source, mapped ? mapped : "<null>", window, x, y, v1, v2, v3});
    if ((int)l.drops.size() - 1 == l.stopAfter)
        *action = 3;
    if (!l.copyInto.empty()) {
        // a client that puts the file into its drop folder under the mapped name, or
        // its own name
        std::string to = l.copyInto + "\\" + (mapped ? std::string(mapped) : Leaf(source));
        return CopyFileA(source, to.c_str(), FALSE) ? 1 : 0;
    }
    return l.dropAnswer;
}

inline int CALLBACK LogOver(HWND window, int, int)
{
    Log().overs++;
    Log().lastOver = window;
    return Log().overAnswer;
}

inline void CALLBACK LogLeave(HWND)
{
    Log().leaves++;
}

inline void ResetLog()
{
    Log() = CallLog();
}

// A plain top-level window of the test's own class.
inline HWND MakeWindow(int x, int y, int w, int h, const char *title = "zlvOle test")
{
    static ATOM atom = 0;
    if (!atom) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = "ZlvOleTestClass";
        atom = RegisterClassA(&wc);
    }
    return CreateWindowExA(0, "ZlvOleTestClass", title, WS_POPUP | WS_BORDER | WS_VISIBLE, x, y, w, h, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

inline void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

#endif  // OLE_TEST_UTIL_H
