/*
 * The views' scroll bars through zlvutil's scroll helpers (kept apart from the shell's
 * headers, whose stand-ins declare some of zlvutil's names their own way).
 */
#include "views.h"
#include "zlvutil.h"

void VSetScroll(HWND window, int bar, int position, int range, int page);
void VScrollMessage(HWND window, int vertical, WPARAM wp);

void VSetScroll(HWND window, int bar, int position, int range, int page)
{
    SetScrollParam(window, bar, position, 0, range, page, TRUE);
}

static int WINAPI OnScroll(HWND window, int bar, WPARAM wp, int position)
{
    ViewScrollCallback(window, bar == SB_VERT, LOWORD(wp), position);
    return 1;
}

void VScrollMessage(HWND window, int vertical, WPARAM wp)
{
    ScrollMessageProc(window, vertical ? SB_VERT : SB_HORZ, wp, OnScroll, 1, 1, 0);
}
