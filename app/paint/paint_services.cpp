/*
 * What the paint side gives the rest of sksub whatever the tools are: the XOR rectangle of
 * the views' dragged boxes and the hooks through which the drawing engine shows busy and
 * progress. The tools, previews, attribute bar and panels sit in their own files.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"
#include "draw_host.h"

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

// ---- what the drawing engine asks of the shell while it works ----

static void PaintHostBusy(int on) { BusySet(AppMainWindow(), on); }

static int PaintHostProgressBegin(int minimum, int maximum)
{
    ProgParams p = {};
    p.owner = AppMainWindow();
    p.title = "";
    p.minimum = minimum;
    p.maximum = maximum;
    return ProgBegin(&p);
}

static void PaintHostProgressSetPos(int position) { ProgSetPos(position); }

void PaintHostInit(void)
{
    static const DrawHostHooks hooks = {PaintHostBusy, PaintHostProgressBegin, PaintHostProgressSetPos, ProgEnd};
    DrawSetHostHooks(&hooks);
}
