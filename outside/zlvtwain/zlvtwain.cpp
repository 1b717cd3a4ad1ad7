/*
 * zlvTwain: the application side of a TWAIN session over the platform's source manager.
 * One acquisition walks the protocol's states forward (manager open, source open, source
 * enabled), waits in a message loop of its own that hands every message to the source
 * first, takes each picture by native transfer and walks the states back, whatever
 * happened on the way.
 */
#include "zlvtwain.h"
#include <string.h>

static TwIdentity g_app;          // the application's identity (ZlvTwainInit)
static int g_appSet;              // g_app was given
static TwIdentity g_source;       // the source chosen last (ZlvTwainSelect)
static int g_sourceSet;           // g_source holds a choice

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

int WINAPI ZlvTwainInit(const TwIdentity *identity, HWND window)
{
    (void)window;
    if (!identity)
        return 0;
    g_app = *identity;
    g_app.id = 0;  // the manager numbers the application when it opens
    g_appSet = 1;
    return 1;
}

const char *WINAPI ZlvTwainSourceName(void) { return g_sourceSet ? g_source.productName : ""; }

// The source manager of the system, loaded from the Windows folder by full path (never
// from the search path, which holds the program's own folder and the current folder).
typedef struct Manager {
    HMODULE module;          // twain_32.dll
    TwDsmEntryProc entry;    // DSM_Entry
    HWND parent;             // handed to the manager when it opened
    int open;                // MSG_OPENDSM succeeded
} Manager;

static int ManagerOpen(Manager *m, HWND window)
{
    memset(m, 0, sizeof *m);
    if (!g_appSet || !window)
        return 0;
    char path[MAX_PATH + 20];
    UINT n = GetWindowsDirectoryA(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return 0;
    lstrcatA(path, path[n - 1] == '\\' ? "twain_32.dll" : "\\twain_32.dll");
    m->module = LoadLibraryA(path);
    if (!m->module)
        return 0;
    m->entry = (TwDsmEntryProc)(void *)GetProcAddress(m->module, "DSM_Entry");
    m->parent = window;
    if (m->entry && m->entry(&g_app, nullptr, TW_DG_CONTROL, TW_DAT_PARENT, TW_MSG_OPENDSM, &m->parent) == TWRC_SUCCESS)
        m->open = 1;
    return m->open;
}

static void ManagerClose(Manager *m)
{
    if (m->open)
        m->entry(&g_app, nullptr, TW_DG_CONTROL, TW_DAT_PARENT, TW_MSG_CLOSEDSM, &m->parent);
    if (m->module)
        FreeLibrary(m->module);
    memset(m, 0, sizeof *m);
}

int WINAPI ZlvTwainSelect(HWND window)
{
    Manager m;
    int chosen = 0;
    if (ManagerOpen(&m, window)) {
        TwIdentity pick;
        memset(&pick, 0, sizeof pick);
        if (g_sourceSet)
            pick = g_source;  // the manager's list starts at the source chosen before
        if (m.entry(&g_app, nullptr, TW_DG_CONTROL, TW_DAT_IDENTITY, TW_MSG_USERSELECT, &pick) == TWRC_SUCCESS) {
            pick.productName[sizeof pick.productName - 1] = 0;
            g_source = pick;
            g_sourceSet = 1;
            chosen = 1;
        }
    }
    ManagerClose(&m);
    return chosen;
}

// 1 when the block holds a packed DIB whose header, colour table and rows lie inside it.
static int DibFits(const void *data, SIZE_T size)
{
    const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)data;
    if (!data || size < sizeof(BITMAPINFOHEADER) || h->biSize < sizeof(BITMAPINFOHEADER) || h->biSize > size)
        return 0;
    if (h->biWidth <= 0 || h->biHeight == 0 || h->biPlanes != 1)
        return 0;
    int bits = h->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    if (h->biCompression != BI_RGB && h->biCompression != BI_BITFIELDS)
        return 0;
    uint64_t colours = h->biClrUsed ? h->biClrUsed : (bits <= 8 ? (1u << bits) : 0);
    if (bits <= 8 && colours > (1u << bits))
        return 0;
    uint64_t table = colours * 4 + (h->biCompression == BI_BITFIELDS && h->biSize == sizeof(BITMAPINFOHEADER) ? 12 : 0);
    uint64_t height = h->biHeight < 0 ? (uint64_t)(-(int64_t)h->biHeight) : (uint64_t)h->biHeight;
    uint64_t stride = (((uint64_t)h->biWidth * (uint64_t)bits + 31) / 32) * 4;
    return (uint64_t)h->biSize + table + stride * height <= size;
}

// Pixels per metre of a resolution in dots per inch (0 for none).
static LONG PerMetre(const TwFix32 &dpi)
{
    double v = dpi.whole + dpi.frac / 65536.0;
    return v > 0 ? (LONG)(v * 10000.0 / 254.0 + 0.5) : 0;
}

// One native transfer after the source said it is ready; the picture goes to the window.
// The transfer's return code (TWRC_XFERDONE when a picture was sent).
static int TransferOne(Manager *m, TwIdentity *source, HWND window, int *sent)
{
    TwImageInfo info;
    memset(&info, 0, sizeof info);
    int haveInfo = m->entry(&g_app, source, TW_DG_IMAGE, TW_DAT_IMAGEINFO, TW_MSG_GET, &info) == TWRC_SUCCESS;
    // (the protocol's TW_HANDLE is a handle-sized field: 4 bytes here, 8 in a 64-bit build)
    HGLOBAL block = nullptr;
    int rc = m->entry(&g_app, source, TW_DG_IMAGE, TW_DAT_IMAGENATIVEXFER, TW_MSG_GET, &block);
    if (rc != TWRC_XFERDONE) {
        if (block)
            GlobalFree(block);
        return rc;
    }
    // (the picture is the application's from here on; one that does not hold what its
    // header claims is dropped here rather than handed on)
    SIZE_T size = block ? GlobalSize(block) : 0;
    BITMAPINFOHEADER *h = size ? (BITMAPINFOHEADER *)GlobalLock(block) : nullptr;
    int fits = h && DibFits(h, size);
    if (fits && haveInfo) {
        // a source that tells its resolution only in the image information
        if (h->biXPelsPerMeter <= 0)
            h->biXPelsPerMeter = PerMetre(info.xResolution);
        if (h->biYPelsPerMeter <= 0)
            h->biYPelsPerMeter = PerMetre(info.yResolution);
    }
    if (h)
        GlobalUnlock(block);
    if (fits && IsWindow(window)) {
        SendMessageA(window, ZLVTWAIN_MSG_DIB, (WPARAM)block, 0);
        (*sent)++;
    } else if (block) {
        GlobalFree(block);
    }
    return rc;
}

// Takes every waiting picture; ends the transfers the source still holds when one fails.
static void TransferAll(Manager *m, TwIdentity *source, HWND window, int *sent)
{
    for (int guard = 0; guard < 10000; guard++) {
        int rc = TransferOne(m, source, window, sent);
        TwPendingXfers pending;
        memset(&pending, 0, sizeof pending);
        if (rc == TWRC_XFERDONE || rc == TWRC_CANCEL) {
            if (m->entry(&g_app, source, TW_DG_CONTROL, TW_DAT_PENDINGXFERS, TW_MSG_ENDXFER, &pending) != TWRC_SUCCESS)
                pending.count = 0;
        } else {
            pending.count = 0;
        }
        if (rc != TWRC_XFERDONE && rc != TWRC_CANCEL) {
            m->entry(&g_app, source, TW_DG_CONTROL, TW_DAT_PENDINGXFERS, TW_MSG_RESET, &pending);
            return;
        }
        if (pending.count == 0)
            return;
    }
}

int WINAPI ZlvTwainExec(HWND window, int flags, const char *programFolder)
{
    (void)programFolder;  // the manager is the system's; nothing is read from the program's folder
    Manager m;
    memset(&m, 0, sizeof m);
    if (!IsWindow(window) || !ManagerOpen(&m, window)) {
        ManagerClose(&m);
        return -1;
    }
    TwIdentity source;
    memset(&source, 0, sizeof source);
    if (g_sourceSet)
        source = g_source;
    else
        m.entry(&g_app, nullptr, TW_DG_CONTROL, TW_DAT_IDENTITY, TW_MSG_GETDEFAULT, &source);
    if (m.entry(&g_app, nullptr, TW_DG_CONTROL, TW_DAT_IDENTITY, TW_MSG_OPENDS, &source) != TWRC_SUCCESS) {
        ManagerClose(&m);
        return -1;
    }
    int sent = 0;
    TwUserInterface ui;
    memset(&ui, 0, sizeof ui);
    ui.showUI = (flags & ZLVTWAIN_NO_UI) ? 0 : 1;
    ui.modalUI = 0;
    ui.parent = window;
    if (m.entry(&g_app, &source, TW_DG_CONTROL, TW_DAT_USERINTERFACE, TW_MSG_ENABLEDS, &ui) == TWRC_SUCCESS) {
        // The source's own loop: each message goes to the source first; the source
        // answers through it that a picture is ready or that it wants to be closed.
        int done = 0, quit = 0;
        WPARAM quitCode = 0;
        MSG msg;
        while (!done && IsWindow(window)) {
            BOOL got = GetMessageA(&msg, nullptr, 0, 0);
            if (got == 0) {
                quit = 1, quitCode = msg.wParam;  // passed on after the source is closed
                break;
            }
            if (got < 0)
                break;
            TwEvent ev;
            ev.event = &msg;
            ev.message = TW_MSG_NULL;
            int rc = m.entry(&g_app, &source, TW_DG_CONTROL, TW_DAT_EVENT, TW_MSG_PROCESSEVENT, &ev);
            if (rc != TWRC_DSEVENT) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            if (ev.message == TW_MSG_XFERREADY) {
                TransferAll(&m, &source, window, &sent);
                done = 1;
            } else if (ev.message == TW_MSG_CLOSEDSREQ || ev.message == TW_MSG_CLOSEDSOK) {
                done = 1;
            }
        }
        m.entry(&g_app, &source, TW_DG_CONTROL, TW_DAT_USERINTERFACE, TW_MSG_DISABLEDS, &ui);
        if (quit)
            PostQuitMessage((int)quitCode);
    }
    m.entry(&g_app, nullptr, TW_DG_CONTROL, TW_DAT_IDENTITY, TW_MSG_CLOSEDS, &source);
    ManagerClose(&m);
    return sent;
}
