// The open-picture dialog filling a folder of pictures through the thumbnail server:
// time from the dialog's start to every visible cell holding its thumbnail, and to every
// cell; the longest gap between two messages the dialog's thread took meanwhile.
//
//   viewpick_bench <folder> <server folder>
//
// Prints: cells=N visible=V visible_ms=T all_ms=T gap_ms=T op_ms=<visible> file_ms=<all>
#include <windows.h>

#include <stdio.h>

#include "vp_internal.h"

namespace {

// Tick counts in milliseconds; zero in g_visibleMs or g_allMs means that point has not been
// reached, so main returns 1 if g_allMs is still zero.
DWORD g_start, g_visibleMs, g_allMs, g_lastGet, g_gap;
int g_visibleCount;
HHOOK g_hook;

LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam)
{
    DWORD now = GetTickCount();
    // The first message only sets the starting point, since g_lastGet is still zero. Waiting for a
    // message counts as well as handling one.
    if (g_lastGet && now - g_lastGet > g_gap)
        g_gap = now - g_lastGet;
    g_lastGet = now;
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

// The range excludes to and is cut at g_vp.count, so a folder with fewer pictures than visible
// cells can still pass.
bool Loaded(int from, int to)
{
    for (int i = from; i < to && i < g_vp.count; i++)
        if (!(g_vp.cells[i].state & CELL_LOADED))
            return false;
    return true;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    // Without this test an empty list would pass Loaded and record a time before any cell exists.
    if (!g_vp.dialog || !g_vp.count || !g_vp.grid)
        return;
    if (!g_hook) {
        g_lastGet = 0;
        g_hook = SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, nullptr, GetCurrentThreadId());
    }
    RECT r;
    GetClientRect(g_vp.grid, &r);
    // Rounds up so that a partly shown last row counts: height 500 with rows of 120 gives 619 /
    // 120 = 5.
    int rows = (r.bottom + g_vp.rowH - 1) / g_vp.rowH;
    g_visibleCount = rows * g_vp.columns;
    if (!g_visibleMs && Loaded(0, g_visibleCount))
        g_visibleMs = GetTickCount() - g_start;
    if (g_visibleMs && Loaded(0, g_vp.count)) {
        g_allMs = GetTickCount() - g_start;
        // Ends the dialog as its Cancel button would, letting OpPicFileOpen return to main.
        PostMessageA(g_vp.dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: viewpick_bench <folder> <server folder>\n");
        return 2;
    }
    g_vpModule = GetModuleHandleA(nullptr);
    if (PixHubInitialize(1, nullptr, nullptr) != 1)
        return 1;
    OpPicOptions o = {};
    o.sortAscending = 1;
    o.toolFolder = argv[2];
    o.toolArgument = "";
    o.x = 0;
    o.y = 0;
    o.width = 800;
    o.height = 600;
    char folder[512], file[512] = "";
    lstrcpynA(folder, argv[1], sizeof folder);
    OPENFILENAMEA rec = {};
    rec.lStructSize = sizeof rec;
    rec.lpstrFilter = "Pictures\0*.jpg;*.bmp\0\0";
    rec.nFilterIndex = 1;
    rec.lpstrFile = file;
    rec.nMaxFile = sizeof file;
    rec.lpstrInitialDir = folder;
    // With no window, the timer calls Tick from this thread's message loop, so it must be set
    // before the call that runs the dialog.
    UINT_PTR t = SetTimer(nullptr, 0, 10, Tick);
    g_start = GetTickCount();
    OpPicFileOpen("bench", &rec, &o, 1);
    KillTimer(nullptr, t);
    if (g_hook)
        UnhookWindowsHookEx(g_hook);
    int cells = g_vp.count;
    printf("cells=%d visible=%d visible_ms=%lu all_ms=%lu gap_ms=%lu op_ms=%lu file_ms=%lu\n", cells, g_visibleCount,
           (unsigned long)g_visibleMs, (unsigned long)g_allMs, (unsigned long)g_gap, (unsigned long)g_visibleMs,
           (unsigned long)g_allMs);
    PixHubEpilogue();
    return g_allMs ? 0 : 1;
}
