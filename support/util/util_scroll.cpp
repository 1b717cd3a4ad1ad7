// Scroll bars spoken of as the range of positions a view can take: "max" is the highest
// position, and the bar's own nMax is max + page - 1 when there is a page.
#include "zlvutil.h"

namespace {

// Position-range view of a bar read with GetScrollInfo.
struct ScrollState {
    int pos;
    int min;
    int max;   // highest position: nMax + 1 - nPage with a page, else nMax
    int page;
};

bool ReadBar(HWND window, int bar, ScrollState *s)
{
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (!window || !GetScrollInfo(window, bar, &si)) {
        *s = ScrollState{0, 0, 0, 0};
        return false;
    }
    s->pos = si.nPos;
    s->min = si.nMin;
    s->page = (int)si.nPage;
    s->max = si.nPage ? si.nMax + 1 - (int)si.nPage : si.nMax;
    return true;
}

// Step of a page scroll: the page (halved with halfPage); without a page, 5 for a range
// of at most 20 positions, else 10.
int PageStep(const ScrollState &s, int halfPage)
{
    int step = halfPage ? s.page / 2 : s.page;
    if (step <= 0)
        step = (s.max - s.min <= 20) ? 5 : 10;
    return step;
}

}  // namespace

extern "C" {

int WINAPI SetScrollParam(HWND window, int bar, int pos, int min, int max, int page, BOOL redraw)
{
    if (!window)
        return 0;
    ScrollState cur;
    bool usable;
    if (ReadBar(window, bar, &cur)) {
        usable = true;
    } else {
        cur = ScrollState{-1, -1, -1, 0};
        usable = max > 0;
    }
    if (max < 0) {
        min = cur.min;
        max = cur.max;
    } else if (max < min) {
        min = max = page = pos = 0;
    }
    if (pos < 0)
        pos = cur.pos;
    else if (pos > max)
        pos = max;
    if (page <= 0)
        page = cur.page;

    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    if (!usable || (max >= 0 && max == min)) {
        // nothing to scroll: range 0 to 0, no page, position 0 disables the bar
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    } else {
        si.fMask = SIF_RANGE | SIF_POS | (page > 0 ? SIF_PAGE : 0);
        si.nMin = min;
        si.nMax = page > 0 ? max + page - 1 : max;
        si.nPage = page > 0 ? (UINT)page : 0;
        si.nPos = pos;
    }
    return SetScrollInfo(window, bar, &si, redraw);
}

int WINAPI GetScrollParam(HWND window, int bar, int *pos, int *min, int *max, int *page)
{
    ScrollState s;
    bool ok = ReadBar(window, bar, &s);
    if (pos)
        *pos = s.pos;
    if (min)
        *min = s.min;
    if (max)
        *max = s.max;
    if (page)
        *page = s.page;
    return ok ? 1 : 0;
}

int WINAPI ScrollMessageProc(HWND window, int bar, WPARAM wParam, ZlvScrollProc callback,
                             int halfPage, int setBar, int wrap)
{
    ScrollState s;
    ReadBar(window, bar, &s);
    int step = PageStep(s, halfPage);
    int pos = s.pos;
    switch ((short)LOWORD(wParam)) {
    case SB_LINEUP: pos = s.pos - 1; break;
    case SB_LINEDOWN: pos = s.pos + 1; break;
    case SB_PAGEUP: pos = s.pos - step; break;
    case SB_PAGEDOWN: pos = s.pos + step; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = HIWORD(wParam); break;
    case SB_TOP: pos = s.min; break;
    case SB_BOTTOM: pos = s.max; break;
    default: break;
    }
    if (wrap) {
        if (pos < s.min)
            pos = s.max;
        else if (pos > s.max)
            pos = s.min;
    } else {
        if (pos < s.min)
            pos = s.min;
        if (pos > s.max)
            pos = s.max;
    }
    if (pos == s.pos)
        return 0;
    if (setBar)
        SetScrollParam(window, bar, pos, s.min, s.max, s.page, TRUE);
    return callback ? callback(window, bar, wParam, pos) : 0;
}

}  // extern "C"
