// The grid's side of the thumbnail server: finding or starting Trovik.exe, attaching,
// cancelling, requesting and taking replies. Replies are checked before any byte of them
// is used, and only the server the grid attached to is listened to.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "trovik_proto.h"
#include "vp_internal.h"
#include "zlvvm.h"

namespace {

// Connects the grid to its own thumbnail server and carries requests and replies. ServerTitle
// builds the window title from the grid's handle, and VpClientConnect searches for that title
// before and after starting the program. The window found is kept in g_vp.server, which the other
// functions use as the sign of a connection; while it is null, cancelling does nothing, requests
// return 0 and replies are dropped. A checked reply either fills its cell with the server's
// thumbnail or makes the cell load locally.
void ServerTitle(HWND grid, char *out, int size)
{
    snprintf(out, size, "%s%lu", TROVIK_TITLE, (unsigned long)(UINT_PTR)grid);
}

// Starts Trovik.exe from the tool folder by its full, quoted path; true when started.
bool StartServer(HWND grid)
{
    const OpPicOptions *o = g_vp.options;
    if (!o || !o->toolFolder || !o->toolFolder[0])
        return false;
    size_t n = strlen(o->toolFolder);
    bool slash = o->toolFolder[n - 1] == '\\';
    char program[MAX_PATH + 16];
    int w = snprintf(program, sizeof program, slash ? "%s%s.exe" : "%s\\%s.exe", o->toolFolder, TROVIK_TITLE);
    // A program path that was cut short, or that would break the quoting of the command line,
    // stops the start.
    if (w <= 0 || w >= (int)sizeof program || strchr(program, '"'))
        return false;
    // A missing argument, or one containing a quote, is treated as empty and leaves just the
    // program and the handle on the line.
    const char *arg = o->toolArgument ? o->toolArgument : "";
    if (strchr(arg, '"'))
        arg = "";
    char line[MAX_PATH + 1200];
    w = snprintf(line, sizeof line, arg[0] ? "\"%s\" %lu \"%s\"" : "\"%s\" %lu", program,
                 (unsigned long)(UINT_PTR)grid, arg);
    if (w <= 0 || w >= (int)sizeof line)
        return false;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(program, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    // its window exists before it first waits for input
    WaitForInputIdle(pi.hProcess, 30000);
    // Closing the handles does not end the server; from here on it is reached through its window.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

}  // namespace

void VpClientConnect(HWND grid)
{
    char title[48];
    ServerTitle(grid, title, sizeof title);
    g_vp.server = FindWindowA(TROVIK_CLASS, title);
    if (!g_vp.server && StartServer(grid)) {
        // Up to 50 tries with 20 ms between them give the window about a second to appear.
        for (int i = 0; i < 50 && !g_vp.server; i++) {
            g_vp.server = FindWindowA(TROVIK_CLASS, title);
            if (!g_vp.server)
                Sleep(20);
        }
    }
    if (g_vp.server) {
        // Attach is posted first, so the server receives it before the background colour.
        PostMessageA(g_vp.server, TrovikMsgAttach, 0, (LPARAM)grid);
        PostMessageA(g_vp.server, TrovikMsgSetBkColor, GetSysColor(COLOR_BTNFACE), (LPARAM)grid);
    }
}

void VpClientDisconnect(HWND grid)
{
    if (g_vp.server)
        PostMessageA(g_vp.server, TrovikMsgDetach, 0, (LPARAM)grid);
    g_vp.server = nullptr;
    ZlvVMEpilogue(grid);
}

void VpClientCancel(void)
{
    if (g_vp.server && g_vp.grid)
        PostMessageA(g_vp.server, TrovikMsgCancel, 0, (LPARAM)g_vp.grid);
}

int VpClientRequest(HWND grid, const void *items, int size)
{
    // The server may have ended since connecting, so its window is tested again.
    if (!g_vp.server || !IsWindow(g_vp.server))
        return 0;
    return ZlvVMPostMessage(grid, g_vp.server, TrovikMsgRequest, 0, 0, items, size);
}

void VpClientTakeReply(HWND grid, WPARAM wParam, LPARAM lParam)
{
    g_vp.busy = true;
    ZlvVMRecord *r = nullptr;
    if (!ZlvVMTranslateMessage(grid, ZLVVM_MSG_ARRIVED, wParam, lParam, &r) || !r) {
        g_vp.busy = false;
        return;
    }
    const TrovikReply *reply = nullptr;
    const BMIF *picture = nullptr;
    int kind = TrovikReplyBad;
    // The reply must come from the connected window; anything else stays TrovikReplyBad and is
    // dropped without looking at its data.
    if (r->message == TrovikMsgReply && g_vp.server && r->sender == g_vp.server)
        kind = TrovikReplyCheck(r->data, r->dataSize, &reply, &picture);
    int i = kind != TrovikReplyBad ? VpFindCell(reply->path) : -1;
    if (i >= 0 && kind == TrovikReplyEmpty) {
        const VpCell *c = &g_vp.cells[i];
        // The kind of thumbnail the cell is waiting for decides, smooth before plain; the dialog's
        // option counts when neither bit is set.
        int smooth = (c->state & CELL_WANTSMOOTH)  ? 1
                     : (c->state & CELL_WANTPLAIN) ? 0
                                                   : (g_vp.options && g_vp.options->beautyZoomOut);
        VpLoadCellLocal(i, smooth);
    } else if (i >= 0 && !(g_vp.cells[i].state & CELL_LOADED)) {
        // (the BMIF lies unaligned after the 528-byte head only when the record's data
        // does; a copy keeps every reader on safe ground)
        int bytes = RasGetBMIFSize(picture);
        BMIF *copy = bytes > 0 ? (BMIF *)RasMalloc(bytes) : nullptr;
        if (copy) {
            memcpy(copy, picture, bytes);
            DWORD f = reply->flags;
            // Reply bits and cell bits are separate sets, so each one is translated by name.
            DWORD cellFlags = ((f & TROVIK_REP_MORE) ? CELL_ANIMATION : 0) |
                              ((f & TROVIK_REP_INTERLACE) ? CELL_INTERLACE : 0) |
                              ((f & TROVIK_REP_LZWKNOWN) ? CELL_LZWKNOWN : 0) |
                              ((f & TROVIK_REP_USELZW) ? CELL_USELZW : 0);
            VpCellTakeThumb(i, copy, reply->width, reply->height, reply->type, cellFlags,
                            (f & TROVIK_REP_SMOOTH) != 0);
            RasFree(copy);
        }
    }
    // The reply and picture pointers refer to the record's data, so it is released after their
    // last use.
    RasFree(r);
    g_vp.busy = false;
}
