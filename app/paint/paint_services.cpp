/*
 * Paint tools, attribute bar and option panels in their least form: the attribute bar is
 * an empty bevelled strip of its final height, the panels create nothing and the tool
 * handlers accept the calls without drawing.
 */
#include "../shell/shell.h"
#include "../shell/services.h"

void PenPointsInit(void) {}
void PenPointsFree(void) {}

LRESULT CALLBACK AttrBarWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        UiFillRect(dc, GetSysColor(COLOR_BTNFACE), 0, 0, r.right, r.bottom);
        UiDrawBevel(dc, 0, 0, r.right, r.bottom, 1, GetSysColor(COLOR_BTNHIGHLIGHT),
                    GetSysColor(COLOR_BTNSHADOW));
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

void AttrGetBarSize(int *w, int *h)
{
    // three colour-table panels of 256 x 32 cells, plus the swatch column and margins
    *w = 256 + 128;
    *h = 32 + 10;
}
void AttrSetInterlace(int on) {}
void AttrSetTransparent(int on) {}
void AttrSetTransColor(COLORREF c) {}
void AlphaShowLevel(void) {}
void AlphaShowWidth(void) {}
void AlphaShowMode(void) {}
void AlphaShowPolyMode(void) {}
int SelHasFloating(void) { return 0; }
BMIF *PenLoadBrushPicture(const char *file) { return nullptr; }

void DrawXorRect(HDC dc, int x0, int y0, int x1, int y1)
{
    int old = SetROP2(dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, x0, y0, x1, y1);
    Rectangle(dc, x0 - 1, y0 - 1, x1 + 1, y1 + 1);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SetROP2(dc, old);
}

void DrawBmifToDc(HDC dc, const BMIF *image, int x, int y, int w, int h, DWORD rop)
{
    if (!image)
        return;
    const BYTE *bits = (const BYTE *)image + image->biSize + image->biClrUsed * 4;
    if (image->biBitCount <= 8 && image->biClrUsed == 0)
        bits += (1u << image->biBitCount) * 4;
    SetDIBitsToDevice(dc, x, y, (DWORD)image->biWidth, (DWORD)image->biHeight, 0, 0, 0,
                      (UINT)image->biHeight, bits, (const BITMAPINFO *)image, DIB_RGB_COLORS);
}

HWND FontChangeDlgWindow(void) { return nullptr; }

#define SK_DEFINE_PANEL(n) \
    void Tool##n##PanelCreate(HWND parent, int unit, int row, int *x, int *y, int *rowH, int flag) {} \
    void Tool##n##PanelDestroy(void) {} \
    int Tool##n##PanelShown(int flag) { return 0; }
SK_PANEL_LIST(SK_DEFINE_PANEL)
HWND ToolCopyTypePanelParent(void) { return nullptr; }

#define SK_BODY_S(n) SK_SIG_S(n) { return 1; }
#define SK_BODY_D(n) SK_SIG_D(n) { return 1; }
#define SK_BODY_M(n) SK_SIG_M(n) { return 1; }
#define SK_BODY_H(n) SK_SIG_H(n) {}
#define SK_BODY_U(n) SK_SIG_U(n) { return 1; }
#define SK_BODY_Q(n) SK_SIG_Q(n) { return 1; }
#define SK_BODY_C(n) SK_SIG_C(n) { return 0; }
#define SK_DEFINE_TOOL(n, s) SK_BODY_##s(n)
SK_TOOL_LIST(SK_DEFINE_TOOL)
