/*
 * The clipboard offer of a copy: CF_DIB without its bytes, read from the copy-buffer file
 * only when somebody asks for it. A big picture put on the clipboard at once costs a copy
 * into the clipboard's store even when nobody ever reads it, and a paste of our own reads
 * the copy-buffer files anyway.
 */
#include "copybuf.h"
#include "copybuf_offer.h"

#include <string.h>

#include "../shell/shell.h"

// What a copy-buffer file looked like when the offer was made.
typedef struct FileStamp {
    int exists;        // 1 when the file was there
    DWORD sizeLow;     // its size, low and high words
    DWORD sizeHigh;
    FILETIME written;  // its last write time
} FileStamp;

// The copy-buffer files whose state the offer stands for.
static const char *const g_names[4] = {COPYBUF_PICTURE, COPYBUF_MASK, COPYBUF_ALPHA, COPYBUF_CLIP};

// The offer on the clipboard (one per process: the main window owns the clipboard).
typedef struct Offer {
    int active;           // 1 from the offer until the clipboard is emptied (WM_DESTROYCLIPBOARD)
    int rendered;         // 1 once the picture was handed to the clipboard
    HWND owner;           // the window that owns the clipboard for it
    DWORD sequence;       // GetClipboardSequenceNumber() after the offer (and after a render)
    char source[32];      // the copy-buffer file the picture is read from
    FileStamp stamps[4];  // the copy-buffer files, in g_names order
} Offer;

static Offer g_offer;

static void Stamp(const char *name, FileStamp *out)
{
    char path[MAX_PATH + 32];
    CopyBufPath(path, sizeof path, name);
    WIN32_FILE_ATTRIBUTE_DATA a;
    memset(out, 0, sizeof *out);
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &a)) {
        out->exists = 1;
        out->sizeLow = a.nFileSizeLow;
        out->sizeHigh = a.nFileSizeHigh;
        out->written = a.ftLastWriteTime;
    }
}

// 1 when no copy-buffer file was written, made or removed since the offer (another
// instance may write them without reaching the clipboard).
static int FilesUnchanged(void)
{
    for (int i = 0; i < 4; i++) {
        FileStamp now;
        Stamp(g_names[i], &now);
        if (now.exists != g_offer.stamps[i].exists || now.sizeLow != g_offer.stamps[i].sizeLow ||
            now.sizeHigh != g_offer.stamps[i].sizeHigh ||
            CompareFileTime(&now.written, &g_offer.stamps[i].written) != 0)
            return 0;
    }
    return 1;
}

// The offer's picture as a new GMEM_MOVEABLE block (caller frees it or hands it to the
// clipboard); null when the files changed since the offer, the file is damaged or memory
// runs out (then nothing is rendered: a picture other than the copied one is never handed on).
static HGLOBAL ReadSource(void)
{
    if (!FilesUnchanged())
        return nullptr;
    char path[MAX_PATH + 32];
    CopyBufPath(path, sizeof path, g_offer.source);
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return nullptr;
    DWORD high = 0, size = GetFileSize(f, &high), got = 0;
    HGLOBAL g = nullptr;
    if (size != INVALID_FILE_SIZE && !high && size >= 40 && size <= COPYBUF_FILE_LIMIT)
        g = GlobalAlloc(GMEM_MOVEABLE, size);
    void *p = g ? GlobalLock(g) : nullptr;
    int ok = p && ReadFile(f, p, size, &got, nullptr) && got == size && CopyBufCheckDib(p, size, nullptr);
    if (p)
        GlobalUnlock(g);
    CloseHandle(f);
    if (!ok && g) {
        GlobalFree(g);
        g = nullptr;
    }
    return g;
}

// Hands the picture to the clipboard (which the caller has open, or the one asking has).
static void Render(void)
{
    HGLOBAL g = ReadSource();
    if (g && SetClipboardData(CF_DIB, g)) {
        g = nullptr; // the clipboard's now
        g_offer.rendered = 1;
        g_offer.sequence = GetClipboardSequenceNumber();
    }
    if (g)
        GlobalFree(g);
}

int CopyBufOfferDib(const char *source)
{
    HWND w = AppMainWindow();
    if (!w || !source || strlen(source) >= sizeof g_offer.source || !OpenClipboard(w))
        return 0;
    int ok = 0;
    // (emptying sends WM_DESTROYCLIPBOARD to the last owner, maybe ourselves: the new
    // offer is recorded after it)
    if (EmptyClipboard()) {
        SetClipboardData(CF_DIB, nullptr); // (null also when it succeeds: asked below)
        ok = IsClipboardFormatAvailable(CF_DIB);
    }
    if (ok) {
        memset(&g_offer, 0, sizeof g_offer);
        g_offer.active = 1;
        g_offer.owner = w;
        strcpy(g_offer.source, source);
        for (int i = 0; i < 4; i++)
            Stamp(g_names[i], &g_offer.stamps[i]);
    }
    CloseClipboard();
    if (ok)
        g_offer.sequence = GetClipboardSequenceNumber();
    return ok;
}

int CopyBufOfferIsCurrent(void)
{
    return g_offer.active && g_offer.owner && GetClipboardOwner() == g_offer.owner &&
           GetClipboardSequenceNumber() == g_offer.sequence && FilesUnchanged();
}

LRESULT CopyBufClipboardMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_RENDERFORMAT: // somebody asks, with the clipboard open
        if (g_offer.active && w == g_offer.owner && wp == CF_DIB && !g_offer.rendered)
            Render();
        return 0;
    case WM_RENDERALLFORMATS: // the owner goes away: the picture stays on the clipboard
        if (g_offer.active && w == g_offer.owner && !g_offer.rendered && OpenClipboard(w)) {
            if (GetClipboardOwner() == w)
                Render();
            CloseClipboard();
        }
        if (w == g_offer.owner)
            g_offer.active = 0;
        return 0;
    case WM_DESTROYCLIPBOARD: // somebody (maybe our next copy) emptied the clipboard
        if (w == g_offer.owner)
            g_offer.active = 0;
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}
