/*
 * The frame manager's grid: the sunken pane, the scrolling grid of frame cells (thumbnail
 * and number, or a line of attributes in the Details view), the mouse selection of the
 * dialog's mode with the move of mode 1, the selection box beside it and the small
 * before/after question of a move.
 */
#include <stdio.h>
#include <string.h>
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../paint/draw_brush.h"
#include "koma_mgr.h"

#define KOMA_GRID_ID 1022

// The layout and view size live here rather than in a window, so they survive when the pane is
// closed and opened again. The selection is kept in KomaMgr instead: first is the anchor cell,
// last the moving end and may be the smaller of the two, and both are -1 when nothing is chosen.
// The SELECTED flags of the entries repeat that range for drawing, so the two must change
// together.
static struct {
    KomaGridGeom geom;     /* layout; top stays between uses */
    int32_t viewSize;      /* 0..3 */
    int32_t started;       /* the layout state was set up */
    int32_t dragging;      /* a range is being dragged (mouse captured) */
    int32_t fullErase;     /* the next background erase fills the grid */
    DWORD lastClickTime;   /* time of the last left release */
    int32_t lastClickCell; /* its cell, -1 none */
    int32_t registered;    /* the three classes are registered */
} g_grid;

static KomaMgr *M(void) { return KomaMgrState(); }
static const char *Tx(const char *en, const char *ja) { return AppIsJapanese() ? ja : en; }

// Runs once, on the first use. It computes a provisional layout for a 400 by 300 area so that the
// geometry can be read before a grid window exists. lastClickCell needs an explicit -1 because the
// zero of static storage would name cell 0.
static void Start(void)
{
    if (g_grid.started)
        return;
    g_grid.started = 1;
    g_grid.viewSize = 2;
    KomaGridComputeLayout(&g_grid.geom, 2, 400, 300);
    g_grid.lastClickCell = -1;
}

// Hands out the live geometry and not a copy, so the values change under the caller with each
// later layout or scroll.
const KomaGridGeom *KomaGridGetGeom(void)
{
    Start();
    return &g_grid.geom;
}

int KomaGridViewSize(void)
{
    Start();
    return g_grid.viewSize;
}

/* ---- drawing ---- */

static void EmbossedText(HDC dc, int x, int y, const char *text, int len)
{
    // With an opaque background the second text pass would paint over the highlight that the first
    // one left one pixel down and to the right.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    TextOutA(dc, x + 1, y + 1, text, len);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    TextOutA(dc, x, y, text, len);
}

static int Extent(HDC dc, const char *text, int len)
{
    SIZE s = {0, 0};
    GetTextExtentPoint32A(dc, text, len, &s);
    return s.cx;
}

/* Bytes of text that fit width, cut from the end (a double-byte character stays whole). */
static int FitBytes(HDC dc, const char *text, int len, int width)
{
    while (len > 0 && Extent(dc, text, len) > width) {
        /* step back one character: find the start of the last one */
        int i = 0, lastStart = 0;
        // The scan runs forward from the start because a trail byte cannot be told from a
        // single-byte character when read backwards. With the bytes 41 83 4A, where 83 is a lead
        // byte, the character starts are 0 and 1, so len drops from 3 to 1 and both bytes of the
        // last character go.
        while (i < len) {
            lastStart = i;
            // A lead byte in the last position has no partner and counts as one byte, which keeps
            // i from passing len.
            i += IsDBCSLeadByte((BYTE)text[i]) && i + 1 < len ? 2 : 1;
        }
        len = lastStart;
    }
    return len;
}

// Text that fits is centred on one line. Otherwise a one-line label is cut to the width, and a
// two-line label carries on below with what the first line could not hold.
static void DrawLabel(HDC dc, int x, int y, const char *text, int width, int twoLines)
{
    HGDIOBJ oldFont = M()->labelFont ? SelectObject(dc, M()->labelFont) : nullptr;
    int len = (int)strlen(text);
    int fit = FitBytes(dc, text, len, width);
    if (!twoLines || fit == len) {
        EmbossedText(dc, x + (width - Extent(dc, text, fit)) / 2, y, text, fit);
    } else {
        /* the first line ends on a character boundary */
        int i = 0, cut = 0;
        // Walks in whole characters and leaves cut at the last boundary that is not past fit. When
        // not even one character fits, cut stays 0 and the text starts on the second line.
        while (i < fit) {
            cut = i;
            i += IsDBCSLeadByte((BYTE)text[i]) && i + 1 < len ? 2 : 1;
            if (i <= fit)
                cut = i;
        }
        EmbossedText(dc, x + (width - Extent(dc, text, cut)) / 2, y, text, cut);
        TEXTMETRICA tm;
        GetTextMetricsA(dc, &tm);
        int rest = FitBytes(dc, text + cut, len - cut, width);
        // The second line starts at the left edge, and whatever exceeds its width is dropped.
        EmbossedText(dc, x, y + tm.tmHeight, text + cut, rest);
    }
    if (oldFont)
        SelectObject(dc, oldFont);
}

/* A picture drawn with its alpha over white. */
static void DrawThumbAlpha(HDC dc, const BMIF *image, const BYTE *alpha, int x, int y, int w, int h)
{
    if (!image)
        return;
    // A DIB stored top-down has a negative biHeight, so the row count is its absolute value.
    int iw = image->biWidth, ih = image->biHeight < 0 ? -image->biHeight : image->biHeight;
    if (!alpha) {
        UiDrawDib(dc, x, y, w, h, (const BITMAPINFO *)image, RasBmifBits(image), 0, 0, iw, ih);
        return;
    }
    BMIF *copy = CmdTo24(image); /* a 24-bit copy whatever the depth */
    if (!copy)
        return;
    BYTE *bits = RasBmifBits(copy);
    int stride = RasStride(iw, 24);
    for (int yy = 0; yy < ih; yy++)
        for (int xx = 0; xx < iw; xx++) {
            // The alpha plane has one byte per pixel and no row padding, so it is indexed by iw,
            // while the picture rows are stepped by their padded stride.
            int a = alpha[(size_t)yy * iw + xx];
            BYTE *p = bits + (size_t)yy * stride + 3 * xx;
            for (int c = 0; c < 3; c++) {
                // Weighted mean of the picture and white: alpha 255 keeps the value, 0 gives 255,
                // and alpha 128 over a black channel gives (0 + 127 * 255) / 255 = 127. The result
                // goes into the temporary copy, so the thumbnail in the list keeps its own
                // colours.
                int v = (a * p[c] + (255 - a) * 255) / 255;
                p[c] = (BYTE)(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    UiDrawDib(dc, x, y, w, h, (const BITMAPINFO *)copy, RasBmifBits(copy), 0, 0, iw, ih);
    RasFree(copy);
}

/* Makes the thumbnail of entry a when it was not attempted yet. */
static void EnsureThumb(int a)
{
    KomaMgr *m = M();
    KomaListEntry *e = &m->entries[a];
    if (e->flags & KOMA_ENTRY_THUMBTRIED)
        return;
    KomaRecord *k = KomaMgrEntryFrame(a);
    if (k) {
        int w = 0, h = 0;
        int t = ImgListAddTiled(m->thumbs, k->image, k->alpha, &w, &h);
        // Only a positive index counts as a thumbnail. After any other result the THUMB flag stays
        // off and the cell is drawn as a plain coloured area.
        if (t > 0) {
            e->thumb = t;
            e->thumbW = w, e->thumbH = h;
            e->flags |= KOMA_ENTRY_THUMB;
        }
    }
    // Set on failure too, so that a frame without a usable picture is not converted again at every
    // repaint.
    e->flags |= KOMA_ENTRY_THUMBTRIED;
}

/* The deleted mark over a thumbnail: a red cross in a box, bottom-right at (x, y). */
static void DrawSkeleton(HDC dc, int x, int y)
{
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(200, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x - 14, y - 14, nullptr);
    LineTo(dc, x - 2, y - 2);
    MoveToEx(dc, x - 2, y - 14, nullptr);
    LineTo(dc, x - 14, y - 2);
    // GDI does not delete a pen that is still selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Serves both the grid, where first equals last, and the selection box, where they span a range
// and the picture is that of first. A negative first gives an empty box with the "No select" text.
// An index past the list or a removed entry only clears the rectangle, which wipes whatever was
// drawn there before.
void KomaDrawThumbCell(HDC dc, int first, int last, int size, const RECT *r)
{
    KomaMgr *m = M();
    UiFillRect(dc, GetSysColor(COLOR_BTNFACE), r->left, r->top, r->right, r->bottom);
    int count = m->count;
    if (first >= count || (first >= 0 && (m->entries[first].flags & KOMA_ENTRY_REMOVED)))
        return;
    int l = r->left, t = r->top, rr = r->right, b = r->bottom;
    UiDrawBevel(dc, l + 2, t + 2, rr - l - 4, b - t - 4, 2, GetSysColor(COLOR_BTNHIGHLIGHT),
                GetSysColor(COLOR_BTNSHADOW));
    int details = size == 32;
    // Leaves a 16 pixel strip for the label under the picture. The Details size of 32 has no label
    // here, so it needs only the 4 pixel margin.
    int picBottom = b - (details ? 4 : 16);
    char text[48];
    if (first < 0) {
        snprintf(text, sizeof text, "%s", Tx("No select", "選択なし"));
    } else {
        KomaListEntry *e = &m->entries[first];
        EnsureThumb(first);
        BMIF *image = nullptr;
        BYTE *alpha = nullptr;
        if ((e->flags & KOMA_ENTRY_THUMB) && ImgListGetEntry(m->thumbs, e->thumb, &image, &alpha, nullptr, nullptr)) {
            int dw, dh;
            KomaThumbFit(e->thumbW, e->thumbH, size, &dw, &dh);
            // Centres the picture between t + 4 and picBottom. With t = 0, picBottom = 64 and dh =
            // 40, y is (64 + 0 - 40 + 4) / 2 = 14, which leaves 10 pixels above and 10 below.
            int x = (l + rr - dw) / 2, y = (picBottom + t - dh + 4) / 2;
            DrawThumbAlpha(dc, image, alpha, x, y, dw, dh);
            if (e->flags & KOMA_ENTRY_DELETED)
                DrawSkeleton(dc, rr - 4, picBottom);
        } else if (rr - 4 > l + 4 && picBottom > t + 4) {
            UiFillRect(dc, m->mode == 0 ? DrawMarkColor() : DrawMarkColor2(), l + 4, t + 4, rr - 4, picBottom);
        }
        // A range from 3 to 7 reads "0003 - 0007", and a single frame 3 reads "00003". The size of
        // 52 is the one whose label may wrap onto a second line.
        if (first != last && last >= 0)
            snprintf(text, sizeof text, "%04d - %04d", first, last);
        else
            snprintf(text, sizeof text, "%05d", first);
    }
    if (!details && rr - l - 8 > 0)
        DrawLabel(dc, l + 4, picBottom, text, rr - l - 8, size == 52);
}

// Draws two nested borders: the outer one around the whole cell shows the selection, the inner one
// around the picture square looks raised, or pressed in when the cell is marked. Unmarked and
// absent cells get borders in the face colour, which erases a mark left from an earlier state.
static void CellFrame(HDC dc, int n, const RECT *cell)
{
    KomaMgr *m = M();
    KomaGridGeom *g = &g_grid.geom;
    COLORREF face = GetSysColor(COLOR_BTNFACE), hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
    RECT sq = *cell;
    if (g->details)
        sq.right = sq.left + g->size;
    int w = cell->right - cell->left, h = cell->bottom - cell->top;
    if (n >= m->count || (m->entries[n].flags & KOMA_ENTRY_REMOVED)) {
        UiDrawBevel(dc, cell->left, cell->top, w, h, 2, face, face);
        UiDrawBevel(dc, sq.left + 2, sq.top + 2, sq.right - sq.left - 4, sq.bottom - sq.top - 4, 2, face, face);
        return;
    }
    uint32_t f = m->entries[n].flags;
    if (f & (KOMA_ENTRY_SELECTED | KOMA_ENTRY_TARGET)) {
        // The target colour wins when an entry carries both flags.
        COLORREF mark = (f & KOMA_ENTRY_TARGET) ? DrawMarkColor2() : DrawMarkColor();
        UiDrawBevel(dc, cell->left, cell->top, w, h, 2, mark, mark);
        UiDrawBevel(dc, sq.left + 2, sq.top + 2, sq.right - sq.left - 4, sq.bottom - sq.top - 4, 2, sh, hi);
    } else {
        UiDrawBevel(dc, cell->left, cell->top, w, h, 2, face, face);
        UiDrawBevel(dc, sq.left + 2, sq.top + 2, sq.right - sq.left - 4, sq.bottom - sq.top - 4, 2, hi, sh);
    }
}

// Composes the line in a memory bitmap and copies it in one step, so the text does not flicker
// while it is built up. Only attributes that the current save type supports get a column, and
// since that type is shared by the whole list, the columns agree from row to row.
static void DetailsLine(HDC dc, int n, const RECT *sq)
{
    KomaMgr *m = M();
    KomaGridGeom *g = &g_grid.geom;
    int x0 = sq->right + 6, y0 = sq->top + (sq->bottom - sq->top - 6) / 2;
    int width = g->colW - (x0 - sq->left);
    if (width < 1)
        return;
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    if (n >= m->count || (m->entries[n].flags & KOMA_ENTRY_REMOVED)) {
        UiFillRect(dc, face, x0, y0, x0 + width, y0 + 12);
        return;
    }
    KomaListEntry *e = &m->entries[n];
    KomaRecord *k = KomaMgrEntryFrame(n);
    RasFileKoma *p = e->pending;
    int flags = 0, delay = 0, ox = 0, oy = 0, w = 0, h = 0;
    COLORREF key = 0;
    const char *comment = nullptr;
    // Pending data takes precedence over the document's frame. With neither present the line shows
    // zeros.
    if (p) {
        flags = (int)p->flags, delay = p->delay, ox = p->x, oy = p->y;
        key = RGB(p->keyRed, p->keyGreen, p->keyBlue);
        w = p->image ? p->image->biWidth : 0;
        h = p->image ? (p->image->biHeight < 0 ? -p->image->biHeight : p->image->biHeight) : 0;
        comment = p->comment;
    } else if (k) {
        flags = (int)k->flags, delay = k->delay, ox = k->x, oy = k->y, key = k->keyColor;
        w = k->width, h = k->height, comment = k->comment;
    }
    int type = m->saveType;
    HDC mem = CreateCompatibleDC(dc);
    // The bitmap is made from dc and not from mem, because a new memory context holds a monochrome
    // bitmap and would yield another one.
    HBITMAP bmp = CreateCompatibleBitmap(dc, g->colW > 0 ? g->colW : 1, 12);
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    HGDIOBJ oldFont = m->labelFont ? SelectObject(mem, m->labelFont) : nullptr;
    UiFillRect(mem, face, 0, 0, g->colW, 12);
    int x = 0, used;
    char t[64];
    snprintf(t, sizeof t, "%05d", n);
    EmbossedText(mem, x, 0, t, (int)strlen(t));
    // Column positions assume 6 pixels per byte: the five digits take 30 pixels and the gap 6, so
    // the next column starts at 36.
    x += (int)strlen(t) * 6 + 6;
    if (RasIsLibraryTransparent(type)) {
        const char *word = Tx("Transparent", "透明色");
        if (flags & KOMA_TRANSPARENT) {
            EmbossedText(mem, x, 0, word, (int)strlen(word));
            UiFillRect(mem, key, x + (int)strlen(word) * 6, 0, x + (int)strlen(word) * 6 + 24, 12);
        }
        // Advances even when the frame lacks the attribute, so that later columns stay aligned
        // between rows. The other optional columns do the same.
        x += (int)strlen(word) * 6 + 30;
    }
    if (RasIsLibraryInterlace(type)) {
        const char *word = Tx("Interlace", "インタレース");
        if (flags & KOMA_INTERLACE)
            EmbossedText(mem, x, 0, word, (int)strlen(word));
        x += (int)strlen(word) * 6 + 6;
    }
    if (RasIsLibraryDelay(type)) {
        int u = RasGetLibraryDelayOneSec(type);
        // The product is formed in 64 bits because delay times the unit can exceed an int. A delay
        // of 600 with a unit of 100 shows 600 * 100 / 6000 = 10, and a unit of zero or less counts
        // as 1.
        snprintf(t, sizeof t, "%5d", (int)((int64_t)delay * (u > 0 ? u : 1) / 6000));
        EmbossedText(mem, x, 0, t, (int)strlen(t));
        x += (int)strlen(t) * 6 + 6;
    }
    if (RasIsLibraryDisposM(type)) {
        int d = (flags & KOMA_DISPOSE_MASK) >> KOMA_DISPOSE_SHIFT;
        const char *words[4] = {Tx("Nothing", "何もしない"), Tx("Keep", "その場に残す"),
                                Tx("Back color", "背景色に戻す"), Tx("Return before", "描画前に戻す")};
        // Disposal values above 3 share the last word.
        const char *word = words[d < 3 ? d : 3];
        EmbossedText(mem, x, 0, word, (int)strlen(word));
        // The step uses the last word whichever one was drawn. In English that is "Return before",
        // the longest of the four, so 13 * 6 + 6 = 84 pixels.
        x += (int)strlen(words[3]) * 6 + 6;
    }
    if (RasIsLibraryOffset(type)) {
        // Cursor types show the offset measured from 32, so a stored x of 22 is displayed as 10.
        if (KomaIsCursorType(type))
            snprintf(t, sizeof t, "(%d, %d)", 32 - ox, 32 - oy);
        else
            snprintf(t, sizeof t, "(%d, %d)", ox, oy);
        EmbossedText(mem, x, 0, t, (int)strlen(t));
        x += 72;
    }
    if (RasIsLibraryUserInput(type)) {
        if (flags & KOMA_USERINPUT)
            EmbossedText(mem, x, 0, "UserInput", 9);
        x += 60;
    }
    snprintf(t, sizeof t, "%d X %d", w, h);
    EmbossedText(mem, x, 0, t, (int)strlen(t));
    x += 72;
    used = x;
    if (RasIsLibraryKomaComment(type) && comment && comment[0]) {
        EmbossedText(mem, x, 0, comment, (int)strlen(comment));
        // The comment's drawn width is not measured, so the full column is copied and then limited
        // to the room right of the picture.
        used = g->colW;
    }
    if (used > width)
        used = width;
    BitBlt(dc, x0, y0, used, 12, mem, 0, 0, SRCCOPY);
    if (oldFont)
        SelectObject(mem, oldFont);
    // The bitmap must leave the memory context before DeleteObject can free it.
    SelectObject(mem, oldBmp);
    DeleteObject(bmp);
    DeleteDC(mem);
}

// The order matters: the picture square fills its whole rectangle, borders included, so CellFrame
// has to come last. In Details the area right of the square is cleared first because the text line
// covers only part of it.
static void DrawCell(HDC dc, int n)
{
    KomaGridGeom *g = &g_grid.geom;
    RECT cell, sq;
    KomaGridCellRect(g, n, &cell);
    sq = cell;
    if (g->details) {
        sq.right = sq.left + g->size;
        UiFillRect(dc, GetSysColor(COLOR_BTNFACE), sq.right, cell.top, cell.right, cell.bottom);
    }
    KomaDrawThumbCell(dc, n, n, g->size, &sq);
    if (g->details)
        DetailsLine(dc, n, &sq);
    CellFrame(dc, n, &cell);
}

// Draws at once, outside WM_PAINT, so the entry's flags must already hold their new values.
// Without a grid window it does nothing.
static void RedrawCell(int n)
{
    KomaMgr *m = M();
    if (!m->grid || n < 0)
        return;
    HDC dc = GetDC(m->grid);
    DrawCell(dc, n);
    ReleaseDC(m->grid, dc);
}

static void PaintGrid(HWND w)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    KomaGridGeom *g = &g_grid.geom;
    RECT u = ps.rcPaint;
    // Turns the update rectangle into columns, rounding the right edge up. This may include one
    // column too many, which costs only a clipped draw.
    int c0 = u.left / g->colW, c1 = (u.right + g->colW - 1) / g->colW;
    if (c1 > g->columns - 1)
        c1 = g->columns - 1;
    // g->top is the scroll offset in pixels and is added to turn window rows into list rows. With
    // top = 160, rowH = 80 and an update from 0 to 200, rows 2 to 5 are drawn. Rows past the end
    // of the list are drawn as well, as blank cells, so nothing old remains there.
    int r0 = (g->top + u.top) / g->rowH, r1 = (g->rowH + u.bottom + g->top - 1) / g->rowH;
    for (int row = r0; row <= r1; row++)
        for (int col = c0; col <= c1; col++)
            DrawCell(dc, row * g->columns + col);
    EndPaint(w, &ps);
}

void KomaGridRepaint(void)
{
    KomaMgr *m = M();
    if (m->grid)
        InvalidateRect(m->grid, nullptr, FALSE);
    if (m->selectBox)
        InvalidateRect(m->selectBox, nullptr, FALSE);
}

/* ---- layout and scrolling ---- */

static void UpdateScrollBar(void)
{
    KomaMgr *m = M();
    if (!m->grid)
        return;
    KomaGridGeom *g = &g_grid.geom;
    int last = KomaGridLastRow(g, m->count);
    if (g->top > last * g->rowH)
        g->top = last * g->rowH;
    // The bar counts in rows while g->top counts in pixels. OnScroll multiplies the position back
    // by rowH, so both places must keep the same unit. The clamp above comes first so that a
    // shortened list does not leave the view below its last row.
    SetScrollParam(m->grid, SB_VERT, g->top / g->rowH, 0, last, g->visible / g->columns, TRUE);
}

void KomaGridLayout(void)
{
    KomaMgr *m = M();
    Start();
    // The grid's first WM_SIZE arrives while CreateWindowExA is still running and the handle is
    // not stored yet, so that message ends here.
    if (!m->grid)
        return;
    KomaGridGeom *g = &g_grid.geom;
    // Taken before the new layout overwrites the column count, so that the same frames stay in
    // view. With 4 columns and row 3 on top the first cell is 12, and after a change to 6 columns
    // row 2 goes on top.
    int firstVisible = g->rowH > 0 ? (g->top / g->rowH) * g->columns : 0;
    RECT wr, cr;
    GetWindowRect(m->grid, &wr);
    GetClientRect(m->grid, &cr);
    // The width is the outer one, which stays the same whether or not the scroll bar is showing,
    // so the bar's appearance cannot change the column count.
    KomaGridComputeLayout(g, g_grid.viewSize, wr.right - wr.left, cr.bottom);
    int last = KomaGridLastRow(g, m->count);
    int row = firstVisible / g->columns;
    g->top = (row < last ? row : last) * g->rowH;
    UpdateScrollBar();
}

void KomaGridSetViewSize(int viewSize)
{
    Start();
    g_grid.viewSize = viewSize >= 0 && viewSize < 4 ? viewSize : 2;
    KomaGridLayout();
    // The cells paint only their own rectangles, so gaps of the new layout could still show parts
    // of the old one. The flag makes the next background erase clear the whole grid once.
    g_grid.fullErase = 1;
    KomaMgr *m = M();
    if (m->grid)
        InvalidateRect(m->grid, nullptr, TRUE);
}

void KomaGridScrollTo(int index)
{
    KomaGridGeom *g = &g_grid.geom;
    if (index < 0)
        return;
    int firstVisible = (g->top / g->rowH) * g->columns;
    // A cell already in view causes no scrolling. Otherwise its row goes to the top, or lower down
    // when UpdateScrollBar limits the offset near the end of the list.
    if (index < firstVisible || index >= firstVisible + g->visible) {
        g->top = (index / g->columns) * g->rowH;
        UpdateScrollBar();
        KomaGridRepaint();
    }
}

static int WINAPI OnScroll(HWND w, int bar, WPARAM wp, int pos)
{
    g_grid.geom.top = pos * g_grid.geom.rowH;
    InvalidateRect(w, nullptr, FALSE);
    return 1;
}

/* ---- selection ---- */

void KomaGridResetDrag(void)
{
    if (g_grid.dragging) {
        // Cleared first because ReleaseCapture sends WM_CAPTURECHANGED back into GridProc before
        // it returns.
        g_grid.dragging = 0;
        ReleaseCapture();
    }
}

// Takes its ends in either order, since a drag upwards leaves first above last, and limits them to
// the existing entries.
static void Mark(int lo, int hi, int on)
{
    KomaMgr *m = M();
    if (lo > hi) {
        int t = lo;
        lo = hi, hi = t;
    }
    for (int i = lo < 0 ? 0 : lo; i <= hi && i < m->count; i++) {
        if (on)
            m->entries[i].flags |= KOMA_ENTRY_SELECTED;
        else
            m->entries[i].flags &= ~KOMA_ENTRY_SELECTED;
    }
}

static void RedrawRange(int lo, int hi)
{
    if (lo > hi) {
        int t = lo;
        lo = hi, hi = t;
    }
    for (int i = lo < 0 ? 0 : lo; i <= hi && i < M()->count; i++)
        RedrawCell(i);
}

static void ClearSelection(void)
{
    KomaMgr *m = M();
    for (int i = 0; i < m->count; i++)
        m->entries[i].flags &= ~(KOMA_ENTRY_SELECTED | KOMA_ENTRY_TARGET);
    m->first = m->last = -1;
}

// Starts a new range at the pressed cell. In modes 2 and 3 it replaces the old range. In mode 1 an
// existing range is kept, because there the second click names the target and EndSelect handles it
// on release.
static void BeginSelect(int cell)
{
    KomaMgr *m = M();
    if (m->mode == 1 && m->first >= 0)
        return; /* the press begins a target click */
    if ((m->mode == 2 || m->mode == 3) && m->first >= 0) {
        int lo = m->first, hi = m->last;
        Mark(lo, hi, 0);
        m->first = m->last = -1;
        RedrawRange(lo, hi);
    }
    m->first = m->last = cell;
    g_grid.dragging = 1;
    Mark(cell, cell, 1);
    RedrawCell(cell);
    if (m->selectBox)
        InvalidateRect(m->selectBox, nullptr, FALSE);
    // With the mouse captured, moves and the final release reach the grid even outside its window.
    SetCapture(m->grid);
}

static void DragSelect(int k)
{
    KomaMgr *m = M();
    if (!g_grid.dragging || k < 0 || k >= m->count)
        return;
    KomaGridGeom *g = &g_grid.geom;
    int firstVisible = (g->top / g->rowH) * g->columns;
    int scrolled = 0;
    // The capture lets the pointer reach cells outside the visible part, and each such move
    // scrolls by one row.
    if (k < firstVisible)
        g->top -= g->rowH, scrolled = 1;
    else if (k >= firstVisible + g->visible)
        g->top += g->rowH, scrolled = 1;
    if (scrolled) {
        int last = KomaGridLastRow(g, m->count);
        if (g->top < 0)
            g->top = 0;
        if (g->top > last * g->rowH)
            g->top = last * g->rowH;
        UpdateScrollBar();
        InvalidateRect(m->grid, nullptr, FALSE);
        // The scrolled grid is painted now, before RedrawCell draws single cells directly onto it.
        UpdateWindow(m->grid);
        RECT r;
        KomaGridCellRect(g, k, &r);
        POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(m->grid, &p);
        // Puts the pointer back onto cell k at its new place. Otherwise the scroll would slide
        // another cell under it and the next move would extend the range further than intended.
        SetCursorPos(p.x, p.y);
    }
    if (k != m->last) {
        // The old range is unmarked before the new one is marked, since they overlap at the
        // anchor. With first = 5, last = 8 and k = 3, cells 5 to 8 are cleared, 3 to 5 are set,
        // and both stretches are redrawn.
        int oldLo = m->first, oldHi = m->last;
        Mark(oldLo, oldHi, 0);
        Mark(m->first, k, 1);
        m->last = k;
        RedrawRange(oldLo, oldHi);
        RedrawRange(m->first, k);
        if (m->selectBox)
            InvalidateRect(m->selectBox, nullptr, FALSE);
    }
}

// Selection of mode 0, one cell and no dragging. The cell must be a valid entry, as the hit test
// supplies it. The old one is checked against the count because the list may have become shorter
// since.
static void SelectOne(int cell)
{
    KomaMgr *m = M();
    int old = m->first;
    if (old >= 0 && old < m->count) {
        m->entries[old].flags &= ~KOMA_ENTRY_SELECTED;
        RedrawCell(old);
    }
    m->first = m->last = cell;
    m->entries[cell].flags |= KOMA_ENTRY_SELECTED;
    RedrawCell(cell);
    if (m->selectBox)
        InvalidateRect(m->selectBox, nullptr, FALSE);
}

static const char *SortPrompt(void)
{
    return Tx("Choose frames which you want to sort.", "順番変更したいコマ（複数可）を選択してください。");
}

static void SetPromptText(const char *text)
{
    KomaMgr *m = M();
    if (m->dialog)
        SetDlgItemTextA(m->dialog, 1035, text);
}

/* Where the range goes for the target t; asks the order where it must. */
static int OrderTarget(int anchor, int t)
{
    KomaMgr *m = M();
    int answer = 0;
    if (KomaOrderAsks(m->entries, m->count, anchor, t))
        answer = KomaOrderDlg(m->grid);
    // An answer of 0 arrives here both when the question was not needed and when it was cancelled.
    return KomaOrderDestination(m->entries, m->count, anchor, t, answer);
}

// In mode 1 a move takes two releases: the first ends the drag and changes the prompt, the second
// names the target and performs the move. In the other modes the end of the drag is all there is,
// and the range stays selected.
static void EndSelect(int t)
{
    KomaMgr *m = M();
    if (g_grid.dragging) {
        g_grid.dragging = 0;
        ReleaseCapture();
        if (m->mode == 1)
            SetPromptText(Tx("Choose one frame from the designated frames.", "指定順番のコマをひとつ選択してください。"));
        return;
    }
    if (m->mode != 1 || m->first < 0)
        return;
    int anchor = m->first;
    int lo = m->first < m->last ? m->first : m->last, hi = m->first < m->last ? m->last : m->first;
    int dest = -1;
    // A release off the cells, on a removed entry or inside the range itself names no target, and
    // dest stays -1.
    if (t >= 0 && t < m->count && !(m->entries[t].flags & KOMA_ENTRY_REMOVED) && (t < lo || t > hi)) {
        // The mark lasts only while the question may be open, so that the user sees which frame it
        // refers to.
        m->entries[t].flags |= KOMA_ENTRY_TARGET;
        RedrawCell(t);
        dest = OrderTarget(anchor, t);
        m->entries[t].flags &= ~KOMA_ENTRY_TARGET;
        RedrawCell(t);
    }
    Mark(lo, hi, 0);
    KomaListMoveRange(dest, lo, hi);
    // After a move the same indices can stand for other frames, so the range is dropped instead of
    // being carried over.
    ClearSelection();
    KomaGridRepaint();
    SetPromptText(SortPrompt());
}

/* ---- windows ---- */

static LRESULT CALLBACK GridProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    KomaMgr *m = M();
    KomaGridGeom *g = &g_grid.geom;
    switch (msg) {
    case WM_ERASEBKGND:
        // Cells paint their own background, so an erase is normally skipped to avoid flicker and
        // only reported as done.
        if (g_grid.fullErase) {
            RECT r;
            GetClientRect(w, &r);
            UiFillRect((HDC)wp, GetSysColor(COLOR_BTNFACE), r.left, r.top, r.right, r.bottom);
            g_grid.fullErase = 0;
        }
        return 1;
    case WM_PAINT:
        PaintGrid(w);
        return 0;
    case WM_SIZE:
        KomaGridLayout();
        return 0;
    case WM_VSCROLL:
        ScrollMessageProc(w, SB_VERT, wp, OnScroll, 0, 1, 0);
        return 0;
    case WM_MOUSEWHEEL: {
        int delta = (short)HIWORD(wp);
        WPARAM code = delta > 0 ? SB_LINEUP : SB_LINEDOWN;
        // One row per wheel message, whatever the size of the delta. Turning the wheel away from
        // the user gives a positive delta and scrolls up.
        int pos = g->top / g->rowH + (delta > 0 ? -1 : 1);
        int last = KomaGridLastRow(g, m->count);
        (void)code;
        if (pos < 0)
            pos = 0;
        if (pos > last)
            pos = last;
        g->top = pos * g->rowH;
        UpdateScrollBar();
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    }
    case WM_SETCURSOR:
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return TRUE;
    case WM_MOUSEMOVE: {
        int x = (short)LOWORD(lp), y = (short)HIWORD(lp), index;
        int on = KomaGridHitTest(g, m->entries, m->count, x, y, &index);
        if (m->mode >= 1) {
            if (on)
                DragSelect(index);
            else if (index >= m->count)
                DragSelect(KomaListFirstWith(m->entries, m->count, KOMA_ENTRY_REMOVED) - 1);
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        SetFocus(w);
        int x = (short)LOWORD(lp), y = (short)HIWORD(lp), index;
        if (KomaGridHitTest(g, m->entries, m->count, x, y, &index) && m->mode >= 1)
            BeginSelect(index);
        return 0;
    }
    case WM_LBUTTONUP: {
        int x = (short)LOWORD(lp), y = (short)HIWORD(lp), index;
        int on = KomaGridHitTest(g, m->entries, m->count, x, y, &index);
        DWORD now = GetTickCount();
        if (on) {
            // The double click of mode 0 is recognised from two releases on the same cell. The
            // unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
            // it is 32 milliseconds.
            if (m->mode == 0 && index == g_grid.lastClickCell &&
                now - g_grid.lastClickTime <= GetDoubleClickTime()) {
                HWND ok = m->dialog ? GetDlgItem(m->dialog, IDOK) : nullptr;
                // Forgotten before the OK button is pressed, so that a third click cannot count as
                // another double click.
                g_grid.lastClickCell = -1;
                if (ok) {
                    SendMessageA(ok, WM_LBUTTONDOWN, MK_LBUTTON, 0);
                    SendMessageA(ok, WM_LBUTTONUP, 0, 0);
                }
                return 0;
            }
            if (m->mode == 0)
                SelectOne(index);
            else
                EndSelect(index);
        } else if (m->mode >= 1 && m->first >= 0) {
            // A drag released outside the cells must still end and give up the capture. EndSelect
            // checks the index itself.
            EndSelect(index);
        }
        g_grid.lastClickTime = now;
        g_grid.lastClickCell = on ? index : -1;
        return 0;
    }
    case WM_RBUTTONDOWN:
        SetFocus(w);
        // The right button cancels: it stops a running drag first and then drops the range, which
        // returns mode 1 to its first step.
        if (m->mode >= 1 && m->first >= 0) {
            KomaGridResetDrag();
            if (m->mode == 1)
                SetPromptText(SortPrompt());
            ClearSelection();
            KomaGridRepaint();
        }
        return 0;
    case WM_MBUTTONDOWN:
        SetFocus(w);
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse, so no release will come to end the drag here.
        if ((HWND)lp != w)
            g_grid.dragging = 0;
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

static LRESULT CALLBACK PanProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    KomaMgr *m = M();
    switch (msg) {
    case WM_CREATE: {
        RECT r;
        GetClientRect(w, &r);
        m->grid = CreateWindowExA(0, "KomaViewClass", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 5, 5, r.right - 10,
                                  r.bottom - 10, w, (HMENU)(INT_PTR)KOMA_GRID_ID, AppModule(), nullptr);
        // Returning -1 makes the creation of the pane itself fail, so a pane does not stay open
        // without its grid.
        return m->grid ? 0 : -1;
    }
    case WM_SIZE:
        // Keeps the 5 pixel inset on each side, which leaves the sunken border visible.
        if (m->grid)
            MoveWindow(m->grid, 5, 5, LOWORD(lp) - 10, HIWORD(lp) - 10, TRUE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        UiFillRect(dc, GetSysColor(COLOR_BTNFACE), 0, 0, r.right, r.bottom);
        UiDrawBevel(dc, 0, 0, r.right, r.bottom, 2, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        EndPaint(w, &ps);
        return 0;
    }
    case WM_DESTROY:
        // The drawing and layout functions test this handle, so it is cleared as soon as the pane
        // goes.
        m->grid = nullptr;
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

static void PaintSelectBox(HWND w)
{
    KomaMgr *m = M();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    UiDrawBevel(dc, 0, 0, r.right, r.bottom, 2, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    int size = KomaSelectBoxSize(r.right, r.bottom);
    RECT cell = {5, 5, r.right - 5, r.bottom - 5};
    int first = m->first, last = m->last;
    // After an upward drag the ends are swapped, so first = 9 and last = 4 show the picture of
    // frame 4 and "0004 - 0009". With no selection both are -1 and pass through unchanged.
    if (first > last && last >= 0) {
        int t = first;
        first = last, last = t;
    }
    if (cell.right > cell.left && cell.bottom > cell.top)
        KomaDrawThumbCell(dc, first, last, size, &cell);
    EndPaint(w, &ps);
}

static LRESULT CALLBACK SelectProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintSelectBox(w);
        return 0;
    case WM_DESTROY:
        // The handle is cleared only if it still names this window, so a box created in the
        // meantime keeps its own.
        if (M()->selectBox == w)
            M()->selectBox = nullptr;
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

void KomaGridRegister(void)
{
    Start();
    if (g_grid.registered)
        return;
    // One structure serves all three classes in turn, so a field that is not set again carries
    // over from the class before.
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.hInstance = AppModule();
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = PanProc;
    wc.lpszClassName = "KomaViewPanClass";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassA(&wc);
    // A resize can move every cell to another column, so the whole grid is redrawn and not just
    // the newly exposed strip.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = GridProc;
    wc.lpszClassName = "KomaViewClass";
    // The grid sets its arrow itself in WM_SETCURSOR.
    wc.hCursor = nullptr;
    RegisterClassA(&wc);
    wc.style = 0;
    wc.lpfnWndProc = SelectProc;
    wc.lpszClassName = "KomaSelectClass";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;
    RegisterClassA(&wc);
    g_grid.registered = 1;
}

/* ---- the order question ---- */

static INT_PTR CALLBACK OrderProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDOK: /* "Prev" (ends as 3, since -1 is the failure of DialogBox) */
            EndDialog(w, 3);
            return TRUE;
        case 1037: /* "Next" */
            EndDialog(w, 4);
            return TRUE;
        case IDCANCEL:
            EndDialog(w, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int KomaOrderDlg(HWND owner)
{
    INT_PTR r = DialogBoxParamA(AppModule(), DlgMakeName("KOMAORDERDLG"), owner, OrderProc, 0);
    // Gives -1 for before, 1 for after and 0 for cancel. A dialog that could not be opened returns
    // -1 or 0 and so also reads as a cancel.
    return r == 3 ? -1 : r == 4 ? 1 : 0;
}
