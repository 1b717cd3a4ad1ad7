// Start and end of the library, drop-target registration and dragging a file list out.
#include <string.h>

#include "zlvole_int.h"

namespace zlvole {

namespace {

// The one state of the library in this process: the drop-target table, cursors, callbacks and
// pass-through values that the exports below read and change.
ModuleState g_state;

// Zero in the slot means not registered yet. A failed registration also returns zero, so the next
// call simply tries again. Windows gives every program the same number for the same name, which
// lets the formats match across processes.
UINT RegisterOnce(UINT *slot, const char *name)
{
    if (!*slot)
        *slot = RegisterClipboardFormatA(name);
    return *slot;
}

UINT g_fmtMap, g_fmtMapW, g_fmtIdList, g_fmtEffect;

// Waits until the drag may begin: the first mouse move or the end of the system's drag
// delay begins it; a mouse button going up or down, Esc, or losing the capture before
// that abandons it. 1 to begin.
int WaitForDragStart(HWND window)
{
    // With the capture held, mouse messages reach this window even when the pointer leaves it, so
    // the move or release that decides the wait is not missed.
    SetCapture(window);
    DWORD delay = (DWORD)GetProfileIntA("windows", "DragDelay", DD_DEFDRAGDELAY);
    DWORD start = GetTickCount();
    int result = -1;
    while (result < 0) {
        if (GetCapture() != window) {
            result = 0;
            break;
        }
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
            // 0x10 is 32 ms.
            DWORD spent = GetTickCount() - start;
            if (spent >= delay) {
                result = 1;
                break;
            }
            // Sleeps until input arrives or the rest of the delay is over. With a delay of 200 and
            // 150 spent it waits at most 50 ms; spent is below delay here, so the difference
            // cannot wrap.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, delay - spent, QS_ALLINPUT);
            continue;
        }
        switch (msg.message) {
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
            result = 1;
            break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_NCLBUTTONUP:
        case WM_NCRBUTTONUP:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
            result = 0;
            break;
        case WM_KEYDOWN:
            if (msg.wParam == VK_ESCAPE)
                result = 0;
            break;
        case WM_QUIT:
            // The quit message was taken off the queue here, so it is posted again for the
            // caller's own message loop to end on.
            PostQuitMessage((int)msg.wParam);
            result = 0;
            break;
        default:
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            break;
        }
    }
    // Dispatched messages may have handed the capture to another window; that one must keep it.
    if (GetCapture() == window)
        ReleaseCapture();
    return result;
}

}  // namespace

ModuleState &State()
{
    return g_state;
}

UINT FormatFileNameMap()
{
    return RegisterOnce(&g_fmtMap, "FileNameMap");
}
UINT FormatFileNameMapW()
{
    return RegisterOnce(&g_fmtMapW, "FileNameMapW");
}
UINT FormatIdListArray()
{
    return RegisterOnce(&g_fmtIdList, "Shell IDList Array");
}
UINT FormatPreferredEffect()
{
    return RegisterOnce(&g_fmtEffect, "Preferred DropEffect");
}

// The pointer is good only until the next CDDragUnacceptFiles, which moves entries within the
// table.
TargetEntry *FindTarget(HWND window)
{
    if (!window)
        return nullptr;
    for (int i = 0; i < g_state.targetCount; i++)
        if (g_state.targets[i].window == window)
            return &g_state.targets[i];
    return nullptr;
}

}  // namespace zlvole

using namespace zlvole;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // Kept because the cursors are resources of this module, not of the program that loaded
        // it.
        g_state.module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" {

int WINAPI ClipAndDragInitialize(CDBeginProc begin, LPARAM value1, CDEndProc end, LPARAM value2, LPARAM value3)
{
    ModuleState &s = State();
    if (!s.moveCursor)
        s.moveCursor = LoadCursorA(s.module, "DragMoveCur");
    if (!s.copyCursor)
        s.copyCursor = LoadCursorA(s.module, "DragCopyCur");
    if (!s.noneCursor)
        s.noneCursor = LoadCursorA(s.module, "DragNoneCur");
    // S_FALSE (OLE already running on this thread) counts as success too and needs its own
    // OleUninitialize, so the flag is set for both. A repeated call does not start OLE twice but
    // still replaces the callbacks and values below.
    if (!s.oleStarted && SUCCEEDED(OleInitialize(nullptr)))
        s.oleStarted = 1;
    s.begin = begin;
    s.value1 = value1;
    s.end = end;
    s.value2 = value2;
    s.value3 = value3;
    return 1;
}

// Must run on the thread that called ClipAndDragInitialize, since OLE is started and ended per
// thread. Clearing the flag and the handles lets a later initialization start afresh.
int WINAPI ClipAndDragEpilogue(void)
{
    ModuleState &s = State();
    if (s.oleStarted) {
        OleUninitialize();
        s.oleStarted = 0;
    }
    HCURSOR *cursors[3] = {&s.moveCursor, &s.copyCursor, &s.noneCursor};
    for (HCURSOR *c : cursors) {
        if (*c)
            DestroyCursor(*c);
        *c = nullptr;
    }
    return 1;
}

int WINAPI ClipAndDragChgOption(int language, int option)
{
    State().language = language;
    State().option = option;
    return language;
}

int WINAPI CDDragAcceptFiles(HWND window, CDDropProc drop, CDOverProc over, CDLeaveProc leave)
{
    ModuleState &s = State();
    if (!window)
        return 0;
    TargetEntry *e = FindTarget(window);
    if (!e) {
        if (s.targetCount >= kMaxTargets)
            return 0;
        e = &s.targets[s.targetCount++];
        ZeroMemory(e, sizeof(*e));
        e->window = window;
    }
    e->drop = drop;
    e->over = over;
    e->leave = leave;
    // An entry without a target is new or had its OLE registration fail earlier. The entry stays
    // and 1 is returned even then, so the window can still drag files out, and accepting it again
    // retries the registration.
    if (!e->target) {
        DropTarget *t = CreateDropTarget(window);
        if (t && SUCCEEDED(RegisterDragDrop(window, AsDropTarget(t))))
            e->target = t;
        else
            ReleaseDropTarget(t);
    }
    return 1;
}

int WINAPI CDDragUnacceptFiles(HWND window)
{
    ModuleState &s = State();
    TargetEntry *e = FindTarget(window);
    if (!e)
        return 0;
    if (e->target) {
        RevokeDragDrop(window);
        ReleaseDropTarget(e->target);
    }
    *e = s.targets[--s.targetCount];
    // The last entry fills the gap, so the table stays dense but not in order: removing the first
    // of three puts the third in slot 0 and clears slot 2. Removing the last copies it onto itself
    // before it is cleared.
    ZeroMemory(&s.targets[s.targetCount], sizeof(TargetEntry));
    return 1;
}

int WINAPI CDDragSetFiles(HWND window, HGLOBAL *files)
{
    ModuleState &s = State();
    TargetEntry *e = FindTarget(window);
    // An entry with a null drop callback is refused like an unregistered window, and the block
    // stays with the caller.
    if (!e || !e->drop || !files || !*files)
        return 0;
    s.dragging = window;
    HGLOBAL list = *files;
    *files = nullptr;
    // Built while the list is still held here, before the data object takes it over. It stays null
    // when the list cannot be locked.
    HGLOBAL idList = nullptr;
    const BYTE *p = (const BYTE *)GlobalLock(list);
    if (p) {
        idList = BuildIdListArray(p, GlobalSize(list));
        GlobalUnlock(list);
    }
    DWORD buttons = 0;
    if (GetKeyState(VK_LBUTTON) < 0)
        buttons |= MK_LBUTTON;
    if (GetKeyState(VK_RBUTTON) < 0)
        buttons |= MK_RBUTTON;
    // With neither button down, the drag is treated as one made with the left button.
    if (!buttons)
        buttons = MK_LBUTTON;
    IDataObject *data = CreateFileDataObject(list, idList);  // owns both blocks now
    IDropSource *source = data ? CreateDropSource(buttons) : nullptr;
    DWORD effect = DROPEFFECT_NONE;
    if (data && source && WaitForDragStart(window)) {
        // Any result but a completed drop, such as a cancelled drag, counts as no effect, whatever
        // was written to the variable.
        if (DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect) != DRAGDROP_S_DROP)
            effect = DROPEFFECT_NONE;
    }
    if (source)
        source->Release();
    if (data)
        data->Release();
    // Move is tested first, so an effect with both bits set (3) reports 1.
    if (effect & DROPEFFECT_MOVE)
        return 1;
    if (effect & DROPEFFECT_COPY)
        return 2;
    return 0;
}

}  // extern "C"
