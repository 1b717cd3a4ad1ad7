/*
 * The edit views' least form: the view area window (background, right-click command menu,
 * keys to the shortcut table, dropped files opened) and an empty view list. The views
 * themselves replace the insides of these functions.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include <shellapi.h>

LRESULT CALLBACK ViewPanWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        DragAcceptFiles(w, TRUE);
        return 0;
    case WM_RBUTTONUP:
        CmdPopupMenu(w, (short)LOWORD(lp), (short)HIWORD(lp));
        return 0;
    case WM_KEYDOWN:
        if (CmdKeyDown((int)wp))
            return 0;
        break;
    case WM_DROPFILES: {
        HDROP drop = (HDROP)wp;
        UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; i++) {
            char name[MAX_PATH];
            if (DragQueryFileA(drop, i, name, sizeof name))
                DocOpenByName(name);
        }
        DragFinish(drop);
        return 0;
    }
    }
    return DefWindowProcA(w, msg, wp, lp);
}

HWND ViewCreate(HWND parent, int doc, int frame) { return nullptr; }
void ViewRefreshFrom(int doc, int frame, int resetScroll) {}
void ViewRefreshAll(int resetScroll) {}
void ViewRedrawAll(void) {}
void ViewInvalidateFrom(int doc, int frame) {}
void ViewDropDocCaches(int doc) {}
void ViewActivate(int position) {}
void ViewZoomFit(HWND view) {}
int ViewToImage(HWND view, int distance) { return distance; }
void ViewZoomCurrentTo(HWND view, int x0, int y0, int x1, int y1, int cw, int ch, int step, int in) {}
int ViewCount(void) { return 0; }
HWND ViewWindowAt(int position) { return nullptr; }
int ViewCurrentDoc(void) { return 0; }
int ViewCurrentFrame(void) { return 0; }
void ViewGetScroll(HWND view, int *x, int *y) { *x = 0, *y = 0; }
int CopyBufCanPaste(void)
{
    return IsClipboardFormatAvailable(CF_DIB) || IsClipboardFormatAvailable(CF_ENHMETAFILE);
}
void ViewZoomReset(void) {}
void ViewZoomFitCurrent(void) {}
int ViewPanUp(HWND v, int x, int y, int flag) { return 0; }
int ViewZoomDown(HWND v, int x, int y, int button) { return 0; }
int ViewZoomMove(HWND v, int x, int y, int inside) { return 0; }
int ViewZoomUp(HWND v, int x, int y, int flag) { return 0; }
int ViewPanBackBufferTooSmall(int w, int h) { return 0; }
void ViewPanNewBackBuffer(int w, int h) {}
