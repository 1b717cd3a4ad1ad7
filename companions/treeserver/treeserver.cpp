// ZlvTree.exe: the hidden folder-tree server. One runs per desktop; folder-tree controls
// attach to it, receive the whole tree and then every change as batches of items, and
// ask for paths to be opened. It ends when its last client detaches.
#include <windows.h>
#include <dbt.h>
#include <string.h>

#include "pixhub.h"
#include "tree_server.h"
#include "zlvutil.h"
#include "zlvvm.h"

namespace {

// A zlvVM record's data as a text: only when it holds a NUL within its size.
const char *RecordText(const ZlvVMRecord *record)
{
    if (!record->data || record->dataSize == 0 || !memchr(record->data, 0, record->dataSize))
        return nullptr;
    return (const char *)record->data;
}

// Turns an arrived record into a tree node by one of two path lookups, then lists that node and
// renews the watching. A record with another message number or without usable text is just freed.
void TakeRecord(WPARAM wParam, LPARAM lParam)
{
    ZlvVMRecord *record = nullptr;
    // wParam and lParam are still those of the original arrival, so the call names
    // ZLVVM_MSG_ARRIVED and not the internal kMsgVMSelf.
    if (!ZlvVMTranslateMessage(g_tree.window, ZLVVM_MSG_ARRIVED, wParam, lParam, &record) || !record)
        return;
    ZlvTreeNode *node = nullptr;
    const char *path = RecordText(record);
    if (path && record->message == ZlvTreeMsgExpandPath)
        node = TreeExpandPath(path);
    else if (path && record->message == ZlvTreeMsgOpenPath)
        node = TreeOpenPath(path);
    // path comes from the record, so the record may be freed only after both lookups.
    RasFree(record);
    if (node) {
        ZlvTreeListNode(node, 1, 1);
        TreeStartWatching();
    }
}

HWND g_splash;
bool g_hadClient;  // a client has attached: from then on, no client left ends the server

// Stops the work and asks the message loop to end, but leaves the window alive; WinMain destroys
// it after the loop. Setting ending makes attaches that still arrive be ignored.
void EndServer(void)
{
    KillTimer(g_tree.window, kTimerDrives);
    KillTimer(g_tree.window, kTimerNetwork);
    KillTimer(g_tree.window, kTimerSplash);
    ZlvVMEpilogue(g_tree.window);
    g_tree.ending = 1;
    PostQuitMessage(0);
}

void Detach(HWND client)
{
    ZlvTreeDropClient(client);
    if (g_tree.clientCount == 0)
        EndServer();
}

// A client whose window is gone (its program ended or crashed without detaching) is
// dropped; when that leaves none, the server ends as on the last detach. (Otherwise a
// server whose clients all died would run on for the rest of the session.)
void DropGoneClients(void)
{
    // Going backwards keeps the indexes still to be visited valid when an entry is removed. The
    // count is read again on each pass because a drop shrinks the list.
    for (int i = g_tree.clientCount - 1; i >= 0; i--)
        if (i < g_tree.clientCount && !IsWindow(g_tree.clients[i]))
            ZlvTreeDropClient(g_tree.clients[i]);
    // Without g_hadClient, a server started before its first client would end at the first drive
    // tick, 5 seconds after creation.
    if (g_hadClient && g_tree.clientCount == 0 && !g_tree.ending)
        EndServer();
}

LRESULT CALLBACK ServerProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case ZlvTreeMsgAttach:
        // Sending to a window of the same thread calls this procedure directly, so the attach is
        // complete before the outer message returns.
        SendMessageA(window, kMsgAttachSelf, 0, lParam);
        return 0;
    case ZlvTreeMsgDetach:
        SendMessageA(window, kMsgDetachSelf, 0, lParam);
        return 0;
    case ZLVVM_MSG_ARRIVED:
        SendMessageA(window, kMsgVMSelf, wParam, lParam);
        return 1;
    case kMsgAttachSelf:
        if (!g_tree.ending && IsWindow((HWND)lParam)) {
            TreeAttach((HWND)lParam);
            // Set only if the list really holds a client after the attach, and never cleared
            // again.
            g_hadClient = g_hadClient || g_tree.clientCount > 0;
        }
        return 0;
    case kMsgDetachSelf:
        Detach((HWND)lParam);
        return 0;
    case kMsgVMSelf:
        TakeRecord(wParam, lParam);
        return 1;
    case WM_DEVICECHANGE:
        if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) {
            TreeDeviceChange(wParam, lParam);
            return TRUE;
        }
        break;
    case WM_TIMER:
        if (wParam == kTimerWatch)
            TreeWatchTick();
        else if (wParam == kTimerDrives) {
            DropGoneClients();
            // Dropping the dead clients may just have ended the server, in which case the drives
            // are no longer polled.
            if (!g_tree.ending)
                TreePollDrives();
        }
        else if (wParam == kTimerNetwork)
            TreeRefreshNetwork();
        else if (wParam == kTimerSplash) {
            KillTimer(window, kTimerSplash);
            // SplashProc destroys the dialog on IDCANCEL, and its WM_DESTROY clears g_splash.
            if (g_splash)
                SendMessageA(g_splash, WM_COMMAND, IDCANCEL, 0);
        }
        return 0;
    case WM_CREATE:
        // CreateWindowA has not returned yet, so the handle is stored here first for code that
        // reads g_tree.window.
        g_tree.window = window;
        g_tree.watcher = DSOpenMngSync(0);
        ZlvVMPrologue(window);
        TreeBuild();
        TreeStartWatching();
        SetTimer(window, kTimerDrives, kDrivePeriod, nullptr);
        SetTimer(window, kTimerNetwork, kNetworkPeriod, nullptr);
        SetTimer(window, kTimerSplash, 5000, nullptr);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        if (g_tree.watcher) {
            DSDelHandleSync(g_tree.watcher);
            DSCloseMngSync(g_tree.watcher);
            g_tree.watcher = nullptr;
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

// The version splash: a modeless dialog showing the bitmap, closed by its buttons or by
// timer 4 after 5 seconds.
INT_PTR CALLBACK SplashProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    // Static because loading, painting and deleting happen in separate calls; this allows for one
    // splash at a time.
    static HBITMAP bitmap;
    switch (msg) {
    case WM_INITDIALOG: {
        bitmap = LoadBitmapA(GetModuleHandleA(nullptr), "VersionBmp");
        BITMAP bm = {};
        if (bitmap)
            GetObjectA(bitmap, sizeof(bm), &bm);
        // The client area leaves a 2-pixel border around the picture, matching the offset in
        // WM_PAINT: a 300 x 200 bitmap gets 304 x 204.
        RECT r = {0, 0, bm.bmWidth + 4, bm.bmHeight + 4};
        AdjustWindowRectEx(&r, (DWORD)GetWindowLongA(dialog, GWL_STYLE), FALSE,
                           (DWORD)GetWindowLongA(dialog, GWL_EXSTYLE));
        int w = r.right - r.left, h = r.bottom - r.top;
        SetWindowPos(dialog, HWND_TOP, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2,
                     w, h, 0);
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        if (bitmap) {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, bitmap);
            BITMAP bm;
            GetObjectA(bitmap, sizeof(bm), &bm);
            BitBlt(dc, 2, 2, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            // The bitmap must leave the memory DC, since GDI does not delete a bitmap that is
            // still selected.
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        EndPaint(dialog, &ps);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            DestroyWindow(dialog);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        if (bitmap)
            DeleteObject(bitmap);
        bitmap = nullptr;
        g_splash = nullptr;
        return TRUE;
    }
    return FALSE;
}

void FreeTree()
{
    // TreeFreeNode unlinks the node, so root.first moves on until it is null.
    while (g_tree.root.first)
        TreeFreeNode(g_tree.root.first);
    TreeFreeQueues();
    if (g_tree.clients)
        RasFree(g_tree.clients);
    if (g_tree.queues)
        RasFree(g_tree.queues);
    g_tree.clients = nullptr;
    g_tree.queues = nullptr;
    g_tree.clientCount = g_tree.clientCap = g_tree.queueCap = 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int)
{
    // the program folder, up to and including its last backslash
    char folder[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, folder, sizeof(folder));
    // A result equal to the buffer size means the path was cut off.
    if (n == 0 || n >= sizeof(folder))
        return 1;
    char *slash = strrchr(folder, '\\');
    if (slash)
        slash[1] = 0;

    // one server serves everybody
    if (FindWindowA(ZLVTREE_CLASS, nullptr))
        return 0;
    while (*commandLine == ' ' || *commandLine == '\t')
        commandLine++;
    if (!*commandLine)
        g_splash = CreateDialogParamA(instance, "VersionDlg", nullptr, SplashProc, 0);
    if (!PixHubInitialize(0, nullptr, folder)) {
        if (g_splash)
            DestroyWindow(g_splash);
        return 1;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ServerProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, "ZLVTREEICO");
    wc.lpszClassName = ZLVTREE_CLASS;
    HWND window = nullptr;
    // previous is always null on Win32, so the class is registered here. A hidden top-level
    // window, unlike a message-only one, can be found by FindWindowA without a parent and receives
    // broadcast device changes.
    if (previous || RegisterClassA(&wc))
        window = CreateWindowA(ZLVTREE_CLASS, ZLVTREE_TITLE, WS_OVERLAPPEDWINDOW, -100, -100, 50, 50, nullptr, nullptr,
                               instance, nullptr);
    if (!window) {
        if (g_splash)
            DestroyWindow(g_splash);
        PixHubEpilogue();
        return 1;
    }
    ShowWindow(window, SW_HIDE);
    MSG msg;
    // Ends on WM_QUIT (0) and also on an error (-1).
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // A message the dialog has handled must not be dispatched a second time.
        if (g_splash && IsDialogMessageA(g_splash, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // After EndServer the window still exists; after WM_CLOSE it is already gone.
    if (IsWindow(window))
        DestroyWindow(window);
    FreeTree();
    PixHubEpilogue();
    return 0;
}
