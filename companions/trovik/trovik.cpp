// Trovik.exe: the thumbnail server of the open-picture dialog's grid. It makes
// thumbnails in its own process, so a slow or failing picture loader never holds up
// the dialog: the grid attaches with its window handle, posts lists of paths (zlvVM
// records) and gets one reply record per path back, while it goes on taking input.
//
//   Trovik.exe <client grid window, decimal> [plug-in list]
//
// One thread: one thumbnail per step of the message loop. While a picture loads or
// scales, the abort check looks for a cancel waiting in the message queue and, when
// there is one, dispatches the messages up to it and stops the job.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pixhub.h"
#include "trovik_proto.h"
#include "zlvole.h"
#include "zlvvm.h"

namespace {

// Messages the server posts to itself: the plain messages are re-sent so that they are
// handled in their order among the requests, and the cancel look can find them.
const UINT kMsgAttached = 0x608;  // lParam = client: drop its queue
const UINT kMsgDetached = 0x609;  // lParam = client: drop its queue, end unless one remains
const UINT kMsgSizeSet = 0x60A;   // wParam = thumbnail size
const UINT kMsgRequest = 0x60B;   // a zlvVM arrival (wParam, lParam as it came)
const UINT kMsgCancelled = 0x60C; // lParam = client: drop its queue, post a step
const UINT kMsgStep = 0x60D;      // make one thumbnail

const UINT_PTR kSplashTimer = 1;
const UINT kSplashMs = 5000;

// One requested picture.
struct TrovikItem {
    DWORD flags;                   // the request flags as received
    char path[TROVIK_PATH_SIZE];   // the picture's path as received
};

// The requests of one client: a ring of item pointers.
struct TrovikQueue {
    HWND client;         // the client grid window
    TrovikItem **items;  // ring storage (RasMalloc), null while empty
    int count;           // items waiting
    int capacity;        // slots in items
    int last;            // slot of the newest item
    int first;           // slot of the oldest item
};

char g_folder[MAX_PATH];       // program folder, ending with a backslash
HWND g_window;                 // the server's hidden window
int g_size = 100;              // thumbnail size in pixels
TrovikQueue *g_queue;          // the current client's queue, or null
TrovikItem *g_current;         // the item being made, or null
bool g_dropped;                // a queue was dropped (the running job is stale)
bool g_aborted;                // the abort check stopped the current job
bool g_looking;                // the message queue is being scanned for a cancel
HBITMAP g_splashBitmap;        // the splash's picture while it is shown

void FreeQueue(TrovikQueue *q)
{
    if (!q)
        return;
    for (int i = 0, slot = q->first; i < q->count; i++, slot = (slot + 1) % q->capacity)
        RasFree(q->items[slot]);
    if (q->items)
        RasFree(q->items);
    RasFree(q);
}

void TrovikDropQueue(HWND client)
{
    g_dropped = true;
    if (g_queue && g_queue->client == client) {
        FreeQueue(g_queue);
        g_queue = nullptr;
    }
}

// Appends item at the slot after the newest, growing the ring when full; 0 (item not
// taken) when memory runs out.
int QueueAppend(TrovikQueue *q, TrovikItem *item)
{
    if (q->count == q->capacity) {
        int cap = q->capacity ? q->capacity * 2 : 16;
        TrovikItem **grown = (TrovikItem **)RasMalloc(cap * (int)sizeof(TrovikItem *));
        if (!grown)
            return 0;
        for (int i = 0; i < q->count; i++)
            grown[i] = q->items[(q->first + i) % q->capacity];
        if (q->items)
            RasFree(q->items);
        q->items = grown;
        q->capacity = cap;
        q->first = 0;
        q->last = q->count - 1;
    }
    q->last = q->count ? (q->last + 1) % q->capacity : 0;
    if (!q->count)
        q->first = 0;
    q->items[q->last] = item;
    q->count++;
    return 1;
}

TrovikItem *QueueTake(TrovikQueue *q)
{
    if (!q || !q->count)
        return nullptr;
    TrovikItem *item = q->items[q->first];
    q->first = (q->first + 1) % q->capacity;
    if (--q->count == 0) {
        // the ring storage goes; the queue stays its client's
        RasFree(q->items);
        q->items = nullptr;
        q->capacity = q->first = q->last = 0;
    }
    return item;
}

bool IsCancel(UINT msg) { return msg == TrovikMsgCancel || msg == kMsgCancelled; }

// Dispatches the window's messages in order up to and including a waiting cancel
// (stopping early after a detach); true when a cancel was found.
bool TrovikFindCancel(void)
{
    MSG m;
    bool found = false;
    g_looking = true;
    if (PeekMessageA(&m, g_window, TrovikMsgCancel, TrovikMsgCancel, PM_NOREMOVE) ||
        PeekMessageA(&m, g_window, kMsgCancelled, kMsgCancelled, PM_NOREMOVE)) {
        while (PeekMessageA(&m, g_window, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                PostQuitMessage((int)m.wParam);
                break;
            }
            DispatchMessageA(&m);
            if (IsCancel(m.message)) {
                found = true;
                break;
            }
            if (m.message == TrovikMsgDetach || m.message == kMsgDetached)
                break;
        }
    }
    g_looking = false;
    return found;
}

// The loader and the scaler call back every few rows, and each look at the window's
// messages is a round trip to the window server: for a small picture the looks took more
// than its whole load and scaling (about 10 of the 14 ms a 400 x 300 JPEG took natively).
// A cancel is looked for at most every kCancelLookMs, which a user cannot tell from at once.
const DWORD kCancelLookMs = 15;
DWORD g_lastLook;  // GetTickCount() of the last look for a cancel

// Progress callback of the loader and the scaler: 0 stops the job.
int CALLBACK TrovikAbortCheck(int, int)
{
    bool look = false;
    if (!g_dropped && !g_looking) {
        DWORD now = GetTickCount();
        look = now - g_lastLook >= kCancelLookMs;
        if (look)
            g_lastLook = now;
    }
    if (g_dropped || g_looking || (look && TrovikFindCancel())) {
        g_aborted = true;
        g_dropped = false;
        return 0;
    }
    return 1;
}

void OnRequest(WPARAM wParam, LPARAM lParam)
{
    ZlvVMRecord *r = nullptr;
    HWND sender = (HWND)lParam;
    bool discard = g_looking;
    if (!discard) {
        MSG m;
        discard = PeekMessageA(&m, g_window, TrovikMsgCancel, TrovikMsgCancel, PM_NOREMOVE) ||
                  PeekMessageA(&m, g_window, kMsgCancelled, kMsgCancelled, PM_NOREMOVE);
    }
    if (!ZlvVMTranslateMessage(g_window, ZLVVM_MSG_ARRIVED, wParam, lParam, &r) || !r)
        return;
    if (discard || r->message != TrovikMsgRequest) {
        RasFree(r);
        return;
    }
    if (g_queue && g_queue->client != sender) {
        FreeQueue(g_queue);
        g_queue = nullptr;
    }
    if (!g_queue) {
        g_queue = (TrovikQueue *)RasMalloc(sizeof(TrovikQueue));
        if (g_queue) {
            ZeroMemory(g_queue, sizeof *g_queue);
            g_queue->client = sender;
        }
    }
    DWORD offset = 0, flags = 0;
    const char *path = nullptr;
    while (g_queue && TrovikRequestNext((const BYTE *)r->data, r->dataSize, &offset, &flags, &path)) {
        if (g_current && lstrcmpA(g_current->path, path) == 0)
            continue;
        TrovikItem *item = (TrovikItem *)RasMalloc(sizeof(TrovikItem));
        if (!item)
            continue;
        item->flags = flags;
        lstrcpynA(item->path, path, sizeof item->path);
        if (!QueueAppend(g_queue, item))
            RasFree(item);
    }
    RasFree(r);
    if (g_queue && g_queue->count)
        PostMessageA(g_window, kMsgStep, 0, 0);
}

bool EndsWithLnk(const char *path)
{
    size_t n = strlen(path);
    return n > 4 && lstrcmpiA(path + n - 4, ".lnk") == 0;
}

// Loads the item's picture and makes its thumbnail; the reply (RasMalloc, caller frees)
// with its size, or null when the job was aborted.
TrovikReply *MakeReply(const TrovikItem *item, int *replySize)
{
    char file[TROVIK_PATH_SIZE];
    lstrcpynA(file, item->path, sizeof file);
    if (EndsWithLnk(file)) {
        char target[MAX_PATH * 2] = "";
        WIN32_FIND_DATAA find;
        if (GetLinkTargetFile(item->path, target, &find) && target[0])
            lstrcpynA(file, target, sizeof file);
    }
    bool big = (item->flags & TROVIK_REQ_SMOOTH) != 0;
    int s = g_size;
    int32_t w = 0, h = 0, rx = 0, ry = 0, type = 0, more = 0, inter = 0, lzw = 0;
    BMIF *picture = nullptr;
    int fileType = GetRasFileType(file, 1);
    if (fileType > 0 && RasIsLibraryVector(fileType)) {
        int r = big ? 2 * s : s;
        picture = RasFileLoadFirstData3FromVec(file, TrovikAbortCheck, r, r, 1, &w, &h, &rx, &ry, &type, &more,
                                               &inter, &lzw);
    } else {
        picture = RasFileLoadFirstData3(file, TrovikAbortCheck, &rx, &ry, &type, &more, &inter, &lzw);
        if (picture) {
            w = picture->biWidth;
            h = picture->biHeight < 0 ? -picture->biHeight : picture->biHeight;
        }
    }
    BMIF *thumb = picture;
    if (picture) {
        int ph = picture->biHeight < 0 ? -picture->biHeight : picture->biHeight;
        int tw, th;
        if (TrovikFitSize(picture->biWidth, ph, rx, ry, s, &tw, &th)) {
            thumb = RasConvOneDataMagSize2(picture, tw, th, big ? RAS_MAG_SMOOTH : 0, nullptr, TrovikAbortCheck);
            RasFree(picture);
        }
    }
    if (g_aborted) {
        if (thumb)
            RasFree(thumb);
        return nullptr;
    }
    int bytes = thumb ? RasGetBMIFSize(thumb) : 0;
    int total = bytes > 0 ? (int)sizeof(TrovikReply) + bytes : TROVIK_PATH_SIZE;
    TrovikReply *reply = (TrovikReply *)RasMalloc(total);
    if (reply) {
        ZeroMemory(reply, total);
        lstrcpynA(reply->path, item->path, TROVIK_PATH_SIZE);
        if (bytes > 0) {
            reply->width = w;
            reply->height = h;
            reply->type = type;
            reply->flags = TROVIK_REP_LZWKNOWN | (more ? TROVIK_REP_MORE : 0) |
                           (inter ? TROVIK_REP_INTERLACE : 0) | (lzw ? TROVIK_REP_USELZW : 0) |
                           (item->flags & (TROVIK_REQ_SMOOTH | TROVIK_REQ_ECHO));
            memcpy(reply + 1, thumb, bytes);
        }
        *replySize = total;
    }
    if (thumb)
        RasFree(thumb);
    return reply;
}

void TrovikMakeOne(void)
{
    if (g_current || !g_queue || !g_queue->count)
        return;
    g_dropped = false;
    g_aborted = false;
    HWND client = g_queue->client;
    g_current = QueueTake(g_queue);
    int size = 0;
    TrovikReply *reply = MakeReply(g_current, &size);
    if (reply) {
        if (!ZlvVMPostMessage(g_window, client, TrovikMsgReply, 0, 0, reply, size))
            PostMessageA(g_window, TrovikMsgDetach, 0, (LPARAM)client);
        RasFree(reply);
    }
    RasFree(g_current);
    g_current = nullptr;
}

void EndServer(void)
{
    ZlvVMEpilogue(g_window);
    DestroyWindow(g_window);
}

LRESULT CALLBACK TrovikWndProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        g_window = w;
        g_queue = nullptr;
        ZlvVMPrologue(w);
        return 0;
    case ZLVVM_MSG_ARRIVED:
        PostMessageA(w, kMsgRequest, wParam, lParam);
        return 1;
    case TrovikMsgAttach:
        PostMessageA(w, kMsgAttached, 0, lParam);
        return 0;
    case TrovikMsgDetach:
        PostMessageA(w, kMsgDetached, 0, lParam);
        return 0;
    case TrovikMsgCancel:
        PostMessageA(w, kMsgCancelled, 0, lParam);
        return 0;
    case TrovikMsgSetSize:
        PostMessageA(w, kMsgSizeSet, wParam, lParam);
        return 0;
    case TrovikMsgSetLzw:
        RasSetLZWuse(GetRasFileType("*.tiff", 0), (int)wParam);
        return 0;
    case TrovikMsgSetBkColor:
        PixHubSetBackgroundColor((DWORD)wParam);
        return 0;
    case kMsgAttached:
        TrovikDropQueue((HWND)lParam);
        return 0;
    case kMsgDetached:
        TrovikDropQueue((HWND)lParam);
        if (lParam && g_queue) {
            PostMessageA(w, kMsgStep, 0, 0);
            return 0;
        }
        EndServer();
        return 0;
    case kMsgSizeSet:
        if ((int)wParam > 0)
            g_size = (int)wParam;
        return 0;
    case kMsgRequest:
        OnRequest(wParam, lParam);
        return 0;
    case kMsgCancelled:
        TrovikDropQueue((HWND)lParam);
        PostMessageA(w, kMsgStep, 0, 0);
        return 0;
    case kMsgStep:
        TrovikMakeOne();
        if (g_queue && g_queue->count && !g_current)
            PostMessageA(w, kMsgStep, 0, 0);
        return 0;
    case WM_CLOSE:
        DestroyWindow(w);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(w, msg, wParam, lParam);
}

// ---- splash (started without a client) ----

INT_PTR CALLBACK SplashProc(HWND d, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: {
        BITMAP bm = {};
        GetObjectA(g_splashBitmap, sizeof bm, &bm);
        RECT r = {0, 0, bm.bmWidth + 2, bm.bmHeight + 2};
        AdjustWindowRectEx(&r, (DWORD)GetWindowLongA(d, GWL_STYLE), FALSE, (DWORD)GetWindowLongA(d, GWL_EXSTYLE));
        int ww = r.right - r.left, wh = r.bottom - r.top;
        SetWindowPos(d, HWND_TOP, (GetSystemMetrics(SM_CXSCREEN) - ww) / 2, (GetSystemMetrics(SM_CYSCREEN) - wh) / 2,
                     ww, wh, 0);
        SetTimer(d, kSplashTimer, kSplashMs, nullptr);
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(d, &ps);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, g_splashBitmap);
        BITMAP bm = {};
        GetObjectA(g_splashBitmap, sizeof bm, &bm);
        BitBlt(dc, 1, 1, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        EndPaint(d, &ps);
        return TRUE;
    }
    case WM_TIMER:
        DestroyWindow(d);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == 1 || LOWORD(wParam) == 2)
            DestroyWindow(d);
        return TRUE;
    case WM_DESTROY:
        KillTimer(d, kSplashTimer);
        if (g_splashBitmap)
            DeleteObject(g_splashBitmap);
        g_splashBitmap = nullptr;
        return TRUE;
    }
    return FALSE;
}

// The next token of the command line: separated by blanks, tabs, line breaks, commas or
// equals signs; a quoted token keeps its blanks. 0 when none is left.
int NextWord(const char **cursor, char *out, int outSize)
{
    const char *p = *cursor;
    while (*p && strchr(" \t\r\n,=", *p))
        p++;
    if (!*p)
        return 0;
    int n = 0;
    if (*p == '"') {
        p++;
        while (*p && *p != '"') {
            if (n < outSize - 1)
                out[n++] = *p;
            p++;
        }
        if (*p)
            p++;
    } else {
        while (*p && !strchr(" \t\r\n,=", *p)) {
            if (n < outSize - 1)
                out[n++] = *p;
            p++;
        }
    }
    out[n] = 0;
    *cursor = p;
    return 1;
}

}  // namespace

// The plug-in selection used when the command line carries none: the application's own
// (kept scrambled as the raster core reads it).
static const char kBuiltInList[] = "bbwqlwbqe";

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int)
{
    GetModuleFileNameA(nullptr, g_folder, sizeof g_folder);
    char *cut = strrchr(g_folder, '\\');
    if (cut)
        cut[1] = 0;

    const char *cursor = commandLine ? commandLine : "";
    char word[64];
    char list[1024] = "";
    HWND client = nullptr;
    if (NextWord(&cursor, word, sizeof word))
        client = (HWND)(UINT_PTR)strtoul(word, nullptr, 10);
    if (!NextWord(&cursor, list, sizeof list))
        lstrcpynA(list, kBuiltInList, sizeof list);

    char title[48];
    snprintf(title, sizeof title, "%s%lu", TROVIK_TITLE, (unsigned long)(UINT_PTR)client);
    if (FindWindowA(TROVIK_CLASS, nullptr)) {
        HWND running = client ? FindWindowA(TROVIK_CLASS, title) : nullptr;
        if (running) {
            PostMessageA(running, TrovikMsgAttach, 0, (LPARAM)client);
            return 0;
        }
        HWND idle = FindWindowA(TROVIK_CLASS, TROVIK_TITLE);
        if (idle) {
            if (client) {
                SetWindowTextA(idle, title);
                PostMessageA(idle, TrovikMsgAttach, 0, (LPARAM)client);
            }
            return 0;
        }
    }
    if (!client) {
        g_splashBitmap = LoadBitmapA(instance, "VersionBmp");
        if (g_splashBitmap && !CreateDialogParamA(instance, "VersionDlg", nullptr, SplashProc, 0)) {
            DeleteObject(g_splashBitmap);
            g_splashBitmap = nullptr;
        }
    }
    HDC screen = GetDC(nullptr);
    int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    if (depth <= 7)
        return 0;

    ClipAndDragInitialize(nullptr, 0, nullptr, 0, 0);
    PixHubUseSpecialLib(1);
    if (!PixHubInitialize(1, list[0] ? list : nullptr, g_folder)) {
        ClipAndDragEpilogue();
        return 0;
    }
    if (!previous) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = TrovikWndProc;
        wc.hInstance = instance;
        wc.hIcon = LoadIconA(instance, "TROVIKICO");
        wc.lpszClassName = TROVIK_CLASS;
        RegisterClassA(&wc);
    }
    HWND w = CreateWindowA(TROVIK_CLASS, client ? title : TROVIK_TITLE, WS_OVERLAPPEDWINDOW, -100, -100, 50, 50,
                           nullptr, nullptr, instance, nullptr);
    if (w) {
        ShowWindow(w, SW_HIDE);
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    PixHubEpilogue();
    ClipAndDragEpilogue();
    return 0;
}
