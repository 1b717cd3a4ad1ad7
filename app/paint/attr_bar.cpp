/*
 * The attribute bar: the three drawing colours as swatches (background, foreground,
 * transparent), the interlace stripes behind the transparent swatch, the colour-table mode
 * image and the four status fields (position, size, zoom, angle). Every colour-table pick
 * ends in AttrSetColor, which changes the swatch of the current target.
 */
#include "attr.h"

#include "../shell/services.h"
#include "../shell/settings.h"
#include "../shell/cursors.h"
#include "../views/views.h"
#include "../views/view_internal.h"
#include "../views/view_tools.h"
#include "../history/hist.h"

#include <stdio.h>
#include <string.h>

/* One of the three colour swatches. */
typedef struct AttrSwatch {
    COLORREF colour;            /* the colour, 0x00BBGGRR */
    int32_t x, y, w, h;         /* rectangle in bar client coordinates */
    // Only index 2 ever changes this here, through AttrSetTransparent; the background and
    // foreground swatches stay at 1.
    int32_t visible;            /* drawn and hit-testable when 1 */
    char tip[40];               /* "<name> RGB(r, g, b)" */
} AttrSwatch;

/* One status box. */
typedef struct AttrStatus {
    char label[8];              /* "XY  ", "WH ", "" */
    char value[32];             /* the formatted value */
    int32_t lastA, lastB;       /* the values last shown */
    int32_t x, y, w, h;         /* box in bar client coordinates */
    // Set by MeasureStatus. The value is drawn labelW + 6 pixels from the box's left edge, so a
    // change of label or font needs a new measurement.
    int32_t labelW;             /* pixel width of the label in the bar font */
} AttrStatus;

// The index is the target number used throughout: 0 background, 1 foreground, 2 transparent. The
// first two rectangles overlap (19 to 39 and 11 to 31 on both axes), so the code must draw the
// front one last and hit-test it first.
static AttrSwatch g_sw[3] = {
    {RGB(255, 255, 255), 19, 19, 20, 20, 1, ""},
    {RGB(0, 0, 0), 11, 11, 20, 20, 1, ""},
    {RGB(255, 0, 0), 56, 15, 20, 20, 1, ""},
};
// The starting lastA and lastB differ from the values WM_CREATE shows first (0, 100 and 0), so
// those calls pass the "has it changed" tests and fill in the empty texts.
static AttrStatus g_st[4] = {
    {"", "", 2480, 2480, 0, 0, 0, 0, 0},
    {"", "", 2480, 2480, 0, 0, 0, 0, 0},
    {"", "", 6400, 0, 0, 0, 0, 0, 0},
    {"", "", 3600, 0, 0, 0, 0, 0, 0},
};
static struct {
    HWND bar;                   /* the bar window, null before creation */
    HFONT font;                 /* the bar font; owned */
    int foreBack;               /* picks change the fore/back pair */
    int foreFront;              /* the foreground is the primary swatch */
    int refresh;                /* transparent-colour changes may refresh the views */
    int interlace;              /* the stripes are shown */
    int lastX, lastY, lastW, lastH; /* the last AttrShowPosSize call (the views' tests) */
    int lastZoom;               /* the last AttrShowZoom call */
} g = {nullptr, nullptr, 1, 1, 1, 0, 0, 0, 0, 0, 100};

// This makes 443. A status box whose left edge would fall below it is left out whole, never
// clipped.
enum { BarLeftLimit = 310 + 128 + 5 }; /* the status boxes start right of the tables */

static int Ja(void) { return AppIsJapanese(); }

static const char *SwatchName(int i)
{
    static const char *const en[3] = {"Background", "Foreground", "Transparent"};
    static const char *const ja[3] = {"背景色", "前景色", "透明色"};
    return Ja() ? ja[i] : en[i];
}

// Must run again after each colour change, since the text is stored and not built on hover. The
// longest English text, "Transparent RGB(255, 255, 255)", takes 30 of the 40 bytes.
static void BuildTip(int i)
{
    COLORREF c = g_sw[i].colour;
    snprintf(g_sw[i].tip, sizeof g_sw[i].tip, "%s RGB(%d, %d, %d)", SwatchName(i), GetRValue(c), GetGValue(c),
             GetBValue(c));
}

// ---- readers ----

COLORREF AttrGetForeColor(void) { return g_sw[1].colour; }
COLORREF AttrGetBackColor(void) { return g_sw[0].colour; }
COLORREF AttrGetTransColor(void) { return g_sw[2].colour; }
int AttrIsForeBackTarget(void) { return g.foreBack; }
int AttrIsForeFront(void) { return g.foreFront; }
// foreFront keeps its value while the transparent colour is the target, so going back to the pair
// finds the same swatch in front.
int AttrGetTarget(void) { return !g.foreBack ? 2 : g.foreFront ? 1 : 0; }
COLORREF AttrGetTargetColor(void) { return g_sw[AttrGetTarget()].colour; }
HFONT AttrGetFont(void) { return g.font; }
int AttrSwatchVisible(int i) { return i >= 0 && i < 3 ? g_sw[i].visible : 0; }
int AttrInterlaceShown(void) { return g.interlace; }
const char *AttrStatusValue(int box) { return box >= 0 && box < 4 ? g_st[box].value : ""; }

// With the foreground in front the primary button gives 1 and the secondary 0; with the background
// in front it is the reverse. While the transparent colour is the target, both buttons give 2.
int AttrPickTarget(int primary)
{
    if (!g.foreBack)
        return 2;
    int front = g.foreFront ? 1 : 0;
    return primary ? front : 1 - front;
}

// ---- drawing ----

static void DrawSwatchArea(HDC dc, int i)
{
    AttrSwatch *s = &g_sw[i];
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    // A hidden swatch still has to paint its area, or the old picture would stay on the bar.
    if (!s->visible) {
        if (i == 2) {
            // the stripes show where the transparent swatch would be
            if (g.interlace) {
                int y = 7, k = 0;
                while (y < 43) {
                    // Bands of 5 and 4 pixels alternate from y = 7: 7, 12, 16, 21 and so on up to
                    // 43, which makes four blue and four cyan ones. The limit of 43 keeps the last
                    // band inside the well if the heights are changed.
                    int h = k % 2 ? 4 : 5, b = y + h > 43 ? 43 : y + h;
                    UiFillRect(dc, k % 2 ? RGB(0, 255, 255) : RGB(0, 0, 255), 52, y, 80, b);
                    y = b, k++;
                }
            } else {
                UiFillRect(dc, face, 52, 7, 80, 43);
            }
        } else {
            UiFillRect(dc, face, s->x, s->y, s->x + s->w, s->y + s->h);
        }
        return;
    }
    UiDrawBevel(dc, s->x, s->y, s->w, s->h, 2, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    // The fill is inset by 2 on each side to leave the bevel visible, so a 20 x 20 swatch shows 16
    // x 16 of colour.
    UiFillRect(dc, s->colour, s->x + 2, s->y + 2, s->x + s->w - 2, s->y + s->h - 2);
}

static void DrawStripes(HDC dc)
{
    // Paints the whole well behind the transparent swatch, whether or not that swatch is visible,
    // so it has to run before DrawSwatchArea(dc, 2). The geometry is the same as in the hidden
    // case there.
    if (g.interlace) {
        int y = 7, k = 0;
        while (y < 43) {
            int h = k % 2 ? 4 : 5, b = y + h > 43 ? 43 : y + h;
            UiFillRect(dc, k % 2 ? RGB(0, 255, 255) : RGB(0, 0, 255), 52, y, 80, b);
            y = b, k++;
        }
    } else {
        UiFillRect(dc, GetSysColor(COLOR_BTNFACE), 52, 7, 80, 43);
    }
}

static void DrawTargetFrames(HDC dc)
{
    COLORREF on = GetSysColor(COLOR_BTNTEXT), off = GetSysColor(COLOR_BTNFACE);
    // Both frames are drawn each time: the active one in the text colour, the other in the face
    // colour, which wipes out an earlier frame. With foreBack at 1 the left frame shows and the
    // right one disappears.
    COLORREF a = g.foreBack ? on : off, b = g.foreBack ? off : on;
    UiDrawBevel(dc, 3, 3, 44, 44, 2, a, a);
    UiDrawBevel(dc, 48, 3, 36, 44, 2, b, b);
}

/* The mode image: a small picture of each table drawn in code (31 x 40), the current
   table's one; the three modes stacked as 13-pixel bands so that a click picks one. */
static void DrawModeImage(HDC dc)
{
    COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
    int mode = AppIni.colorSelectType;
    for (int m = 0; m < 3; m++) {
        // The bands start at y = 5, 18 and 31. OnButtonUp turns a click back into a mode with the
        // same 5 and 13, so the numbers must change together.
        int y = 5 + m * 13;
        int pressed = m == mode;
        // Swapping highlight and shadow makes the current mode's band look pushed in.
        UiDrawBevel(dc, 87, y, 31, 13, 1, pressed ? sh : hi, pressed ? hi : sh);
        UiFillRect(dc, pressed ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE), 88, y + 1, 117, y + 12);
        if (m == 0) {
            static const COLORREF c[6] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0),
                                          RGB(0, 0, 255), RGB(255, 255, 0), RGB(255, 0, 255)};
            for (int i = 0; i < 6; i++)
                UiFillRect(dc, c[i], 90 + (i % 3) * 8, y + 2 + (i / 3) * 5, 96 + (i % 3) * 8, y + 6 + (i / 3) * 5);
        } else if (m == 1) {
            UiFillRect(dc, RGB(255, 0, 0), 90, y + 2, 113, y + 4);
            UiFillRect(dc, RGB(0, 192, 0), 90, y + 5, 106, y + 7);
            UiFillRect(dc, RGB(0, 0, 255), 90, y + 8, 100, y + 10);
        } else {
            for (int i = 0; i < 12; i++) {
                // v runs from 0 to 231 in steps of 21. The blue part wraps at 256: i = 4 gives
                // 252, i = 5 gives 315 & 255 = 59.
                int v = i * 21;
                UiFillRect(dc, RGB(v, 255 - v, (v * 3) & 255), 90 + (i % 6) * 4, y + 2 + (i / 6) * 5,
                           93 + (i % 6) * 4, y + 6 + (i / 6) * 5);
            }
        }
    }
}

// Places the boxes in two columns against the right edge: position over size on the right, zoom
// over angle to their left. With W = 800 and box widths of 120 and 60 the columns start at 675 and
// 615. It relies on MeasureStatus having given all boxes one height and each column one width.
static void LayoutStatus(int W, int H)
{
    int h = g_st[0].h;
    int xr = W - g_st[0].w - 5;
    int xl = xr - g_st[2].w;
    int y0 = (H - 2 * h) / 2;
    g_st[0].x = xr, g_st[0].y = y0;
    g_st[1].x = xr, g_st[1].y = y0 + h;
    g_st[2].x = xl, g_st[2].y = y0;
    g_st[3].x = xl, g_st[3].y = y0 + h;
}

int AttrStatusVisible(int box, int barWidth)
{
    if (box < 0 || box > 3)
        return 0;
    // This stores the layout for barWidth in the shared boxes; PaintBar and UpdateStatus lay them
    // out again for the real bar before they draw. With barWidth 600 and box widths of 100 and 60,
    // position and size start at 495 and are visible, while zoom and angle start at 435 and are
    // not.
    LayoutStatus(barWidth, 50);
    return g_st[box].x >= BarLeftLimit;
}

static void DrawStatusValue(HDC dc, int i, int clear)
{
    AttrStatus *s = &g_st[i];
    if (s->x < BarLeftLimit)
        return;
    HGDIOBJ old = SelectObject(dc, g.font ? (HGDIOBJ)g.font : GetStockObject(DEFAULT_GUI_FONT));
    int up = Ja() ? 2 : 3;
    // Clearing is for updates of the value alone: it starts right of the label, which therefore
    // stays. DrawStatus passes 0 because it has just filled the whole box.
    if (clear)
        UiFillRect(dc, GetSysColor(COLOR_BTNFACE), s->x + s->labelW + 2, s->y + 2, s->x + s->w - 2, s->y + s->h - 2);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    TextOutA(dc, s->x + s->labelW + 6, s->y + 6 - up, s->value, (int)strlen(s->value));
    // The old font goes back in before the DC is released, so the bar font is not left selected
    // when WM_DESTROY deletes it.
    SelectObject(dc, old);
}

static void DrawStatus(HDC dc, int i)
{
    AttrStatus *s = &g_st[i];
    if (s->x < BarLeftLimit)
        return;
    UiDrawBevel(dc, s->x, s->y, s->w, s->h, 2, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    UiFillRect(dc, GetSysColor(COLOR_BTNFACE), s->x + 2, s->y + 2, s->x + s->w - 2, s->y + s->h - 2);
    HGDIOBJ old = SelectObject(dc, g.font ? (HGDIOBJ)g.font : GetStockObject(DEFAULT_GUI_FONT));
    int up = Ja() ? 2 : 3;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    TextOutA(dc, s->x + 6, s->y + 6 - up, s->label, (int)strlen(s->label));
    SelectObject(dc, old);
    DrawStatusValue(dc, i, 0);
}

static void UpdateStatus(int i)
{
    // Without a bar the new text simply waits in value, and the next full paint shows it.
    if (!g.bar)
        return;
    RECT r;
    GetClientRect(g.bar, &r);
    // The bar may have changed width since the last layout, so the positions are worked out again
    // before drawing.
    LayoutStatus(r.right, r.bottom);
    HDC dc = GetDC(g.bar);
    DrawStatusValue(dc, i, 1);
    ReleaseDC(g.bar, dc);
}

// Sizes the boxes from the widest expected texts, so they don't change width as values change.
// Needs g.font to exist already, else it measures with the stock font.
static void MeasureStatus(void)
{
    strcpy(g_st[0].label, Ja() ? "XY " : "XY  ");
    strcpy(g_st[1].label, "WH ");
    g_st[2].label[0] = g_st[3].label[0] = 0;
    static const char *const sample[4] = {"-24800, -24800", "-24800, -24800", "6400%", "360.0\x81\x8b"};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, g.font ? (HGDIOBJ)g.font : GetStockObject(DEFAULT_GUI_FONT));
    int hmax = 0;
    for (int i = 0; i < 4; i++) {
        char text[48];
        snprintf(text, sizeof text, "%s%s", g_st[i].label, sample[i]);
        SIZE sz = {0, 0};
        GetTextExtentPoint32A(dc, g_st[i].label, (int)strlen(g_st[i].label), &sz);
        g_st[i].labelW = sz.cx;
        GetTextExtentPoint32A(dc, text, (int)strlen(text), &sz);
        // The 12 is 6 pixels of margin on each side, matching the offset of 6 at which the label
        // is drawn.
        g_st[i].w = sz.cx + 12;
        // A text height of 13 gives 13 - 6 + 12 = 19 in English; 12 gives 12 - 4 + 12 = 20 in
        // Japanese.
        g_st[i].h = sz.cy - (Ja() ? 4 : 6) + 12;
        if (g_st[i].h > hmax)
            hmax = g_st[i].h;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // Boxes in one column take the wider of their two widths, which lets LayoutStatus use box 0
    // and box 2 for the whole column.
    int w01 = g_st[0].w > g_st[1].w ? g_st[0].w : g_st[1].w;
    int w23 = g_st[2].w > g_st[3].w ? g_st[2].w : g_st[3].w;
    g_st[0].w = g_st[1].w = w01;
    g_st[2].w = g_st[3].w = w23;
    for (int i = 0; i < 4; i++)
        g_st[i].h = hmax;
}

static void PaintBar(HWND w, HDC dc)
{
    RECT r;
    GetClientRect(w, &r);
    // Fills the entire client area first, which is why WM_ERASEBKGND can skip its own fill.
    // Everything after this is painted from back to front.
    UiFillRect(dc, GetSysColor(COLOR_BTNFACE), 0, 0, r.right, r.bottom);
    UiDrawBevel(dc, 0, 0, r.right, r.bottom, 1, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    DrawModeImage(dc);
    UiDrawBevel(dc, 5, 5, 40, 40, 2, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    UiDrawBevel(dc, 50, 5, 32, 40, 2, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTargetFrames(dc);
    DrawStripes(dc);
    // The rear swatch of the pair goes first so that the front one covers it where they overlap.
    if (g.foreFront) {
        DrawSwatchArea(dc, 0);
        DrawSwatchArea(dc, 1);
    } else {
        DrawSwatchArea(dc, 1);
        DrawSwatchArea(dc, 0);
    }
    DrawSwatchArea(dc, 2);
    // DrawStatus tests each box's x against the left limit, so the layout must be current before
    // the loop.
    LayoutStatus(r.right, r.bottom);
    for (int i = 0; i < 4; i++)
        DrawStatus(dc, i);
}

// swatches is a bit mask by index: 1 background, 2 foreground, 4 transparent. Either of the low
// bits redraws both swatches of the pair, because repainting one alone could cover the other
// wrongly.
static void RedrawParts(int swatches, int frames)
{
    if (!g.bar)
        return;
    HDC dc = GetDC(g.bar);
    if (frames)
        DrawTargetFrames(dc);
    // The stripes are drawn before the transparent swatch is put on top of them further down.
    if (swatches & 4) {
        DrawStripes(dc);
    }
    if (swatches & 3) {
        int back = g.foreFront ? 0 : 1, front = 1 - back;
        DrawSwatchArea(dc, back);
        DrawSwatchArea(dc, front);
    }
    if (swatches & 4)
        DrawSwatchArea(dc, 2);
    ReleaseDC(g.bar, dc);
}

// ---- setters ----

static int CurrentFrame(int *doc, int *frame)
{
    // On failure doc and frame are left unset, so callers may read them only after a result of 1.
    ViewRecord *v = ViewCurrent();
    if (!v || !DocGetFrame(v->document, v->frame))
        return 0;
    *doc = v->document, *frame = v->frame;
    return 1;
}

// Stores and shows the colour without adding history. Without a bar window nothing happens at all,
// and even the colour is not kept.
void AttrSetSwatch(int target, COLORREF colour)
{
    if (target < 0 || target > 2 || !g.bar)
        return;
    g_sw[target].colour = colour;
    BuildTip(target);
    RedrawParts(target == 2 ? 4 : 3, 0);
    int doc, frame;
    // The transparent colour also belongs to the current frame, so it is written there too, but
    // only when the file type supports transparency and a view shows an existing frame.
    if (target == 2 && RasIsLibraryTransparent(CmdGetFileType()) && CurrentFrame(&doc, &frame)) {
        KomaRecord *k = DocGetFrame(doc, frame);
        k->keyColor = colour;
        if (g.refresh && DocTypeShowsBefore(CmdGetFileType()) && (AppIni.flags & INIF_viewWithBefore)) {
            // The cached pictures are dropped before the refresh, so that it doesn't draw from
            // ones made with the previous key colour.
            ViewDropDocCaches(doc);
            ViewRefreshFrom(doc, frame, 0);
        }
    }
    // Sends the current target's colour, not the one just set: changing the background while the
    // foreground is the target leaves table 2 on the foreground.
    AttrSyncColorTable();
}

void AttrSetColor(int target, COLORREF colour)
{
    int doc, frame;
    if (target == 2 && CurrentFrame(&doc, &frame)) {
        KomaRecord *k = DocGetFrame(doc, frame);
        // Recorded before AttrSetSwatch runs, while the frame still holds its previous key colour.
        // The on/off state is passed unchanged, since only the colour is new.
        HistAddTransparent(doc, frame, (k->flags & KOMA_TRANSPARENT) ? 1 : 0, colour);
    }
    AttrSetSwatch(target, colour);
}

void AttrSetForeColor(COLORREF colour) { AttrSetSwatch(1, colour); }
void AttrSetBackColor(COLORREF colour) { AttrSetSwatch(0, colour); }
void AttrSetTransColor(COLORREF colour) { AttrSetSwatch(2, colour); }

void AttrSetTransparent(int on)
{
    int type = CmdGetFileType();
    int supported = RasIsLibraryTransparent(type) != 0;
    // The swatch appears only when transparency is both on and supported by the file type.
    int shown = on && supported;
    g_sw[2].visible = shown;
    // The swatch's colour is set to itself for the side effects: the stripes and swatch are
    // redrawn with the new visibility, and the colour is copied into the current frame's keyColor.
    if (g.bar)
        AttrSetTransColor(g_sw[2].colour);
    // A hidden swatch must not stay the target, as picks would then change a colour the user can't
    // see. The target goes back to the fore/back pair.
    if (!shown && !g.foreBack) {
        g.foreBack = 1;
        RedrawParts(0, 1);
        AttrSyncColorTable();
    }
    int doc, frame;
    if (supported && CurrentFrame(&doc, &frame)) {
        KomaRecord *k = DocGetFrame(doc, frame);
        k->flags = on ? (k->flags | KOMA_TRANSPARENT) : (k->flags & ~KOMA_TRANSPARENT);
    }
}

void AttrSetInterlace(int on)
{
    int type = CmdGetFileType();
    int supported = RasIsLibraryInterlace(type) != 0;
    // The stripes depend on the file type as well as on the switch; below, the frame's flag is
    // left alone for types without interlace.
    g.interlace = on && supported;
    RedrawParts(4, 0);
    int doc, frame;
    if (DocCount() > 0 && supported && CurrentFrame(&doc, &frame)) {
        KomaRecord *k = DocGetFrame(doc, frame);
        k->flags = on ? (k->flags | KOMA_INTERLACE) : (k->flags & ~KOMA_INTERLACE);
    }
}

void AttrEnableRefresh(int on) { g.refresh = on ? 1 : 0; }

// ---- status ----

void AttrShowPosSize(int x, int y, int width, int height)
{
    // Keeps the arguments as given, before the frame offset is added and even when they are the
    // "leave that box" value.
    g.lastX = x, g.lastY = y, g.lastW = width, g.lastH = height;
    const int none = (int)0x80000000;
    // The position box is skipped only when both values are the marker, and the test must come
    // before the offset is added, which would alter the marker.
    if (!(x == none && y == none)) {
        int doc, frame;
        if (DocTypeShowsBefore(CmdGetFileType()) && (AppIni.flags & INIF_viewWithBefore) &&
            CurrentFrame(&doc, &frame)) {
            KomaRecord *k = DocGetFrame(doc, frame);
            // When earlier frames are shown too, the position is given relative to the document
            // instead of the frame: x = 10 in a frame at offset 3 is shown as 13.
            x += k->x, y += k->y;
        }
        // Compared after the offset is added, so the box is redrawn only when the shown text would
        // differ, which matters during mouse moves.
        if (x != g_st[0].lastA || y != g_st[0].lastB) {
            g_st[0].lastA = x, g_st[0].lastB = y;
            snprintf(g_st[0].value, sizeof g_st[0].value, "%5d, %5d", x, y);
            UpdateStatus(0);
        }
    }
    if (!(width == none && height == none) && (width != g_st[1].lastA || height != g_st[1].lastB)) {
        g_st[1].lastA = width, g_st[1].lastB = height;
        snprintf(g_st[1].value, sizeof g_st[1].value, "%5d, %5d", width, height);
        UpdateStatus(1);
    }
}

void AttrShowZoom(int percent)
{
    g.lastZoom = percent;
    if (percent == g_st[2].lastA)
        return;
    g_st[2].lastA = percent;
    snprintf(g_st[2].value, sizeof g_st[2].value, "%4d%%", percent);
    UpdateStatus(2);
}

void AttrShowAngle(double degrees)
{
    // Rounds to tenths of a degree, so changes too small to show cause no redraw: 45.26 gives 453
    // and is shown as 45.3.
    int a = (int)(10 * degrees + 0.5);
    if (a == g_st[3].lastA)
        return;
    g_st[3].lastA = a;
    // the degree sign is the code page's own (Shift-JIS 0x818B) in Japanese only
    snprintf(g_st[3].value, sizeof g_st[3].value, Ja() ? "%3d.%01d\x81\x8b" : "%3d.%01d", a / 10,
             a % 10 < 0 ? -(a % 10) : a % 10);
    UpdateStatus(3);
}

int AttrShownZoom(void) { return g.lastZoom; }

// These are the raw arguments of the last AttrShowPosSize call, so they can differ from the
// position box, which may include the frame offset.
void AttrShownPosSize(int *x, int *y, int *w, int *h)
{
    *x = g.lastX, *y = g.lastY, *w = g.lastW, *h = g.lastH;
}

// ---- toggles ----

void ToolTRANSPRun(void)
{
    int doc, frame;
    if (DocCount() == 0 || !CurrentFrame(&doc, &frame) || !DocHasFrames(doc))
        return;
    KomaRecord *k = DocGetFrame(doc, frame);
    int on = (k->flags & KOMA_TRANSPARENT) ? 0 : 1;
    // The history entry gets the new state while the frame still has the old flag;
    // AttrSetTransparent then changes it.
    HistAddTransparent(doc, frame, on, k->keyColor);
    AttrSetTransparent(on);
}

void ToolINTERLACERun(void)
{
    int doc, frame;
    if (DocCount() == 0 || !CurrentFrame(&doc, &frame) || !DocHasFrames(doc))
        return;
    KomaRecord *k = DocGetFrame(doc, frame);
    int on = (k->flags & KOMA_INTERLACE) ? 0 : 1;
    // As in ToolTRANSPRun, the entry is added before the frame's flag changes.
    HistAddInterlace(doc, frame, on);
    AttrSetInterlace(on);
}

// ---- mouse ----

int AttrHitTest(int x, int y)
{
    // The front swatch is tested first, so a point in the overlap such as (25, 25) belongs to the
    // one the user sees there.
    int order[2] = {g.foreFront ? 1 : 0, g.foreFront ? 0 : 1};
    for (int k = 0; k < 2; k++) {
        AttrSwatch *s = &g_sw[order[k]];
        if (s->visible && x >= s->x && x <= s->x + s->w && y >= s->y && y <= s->y + s->h)
            return order[k];
    }
    AttrSwatch *t = &g_sw[2];
    if (t->visible && x >= t->x && x <= t->x + t->w && y >= t->y && y <= t->y + t->h)
        return 2;
    if (x > 86 && x <= 118 && y > 4 && y <= 45)
        return 3;
    return -1;
}

static void OnButtonUp(HWND w, int x, int y)
{
    PopupHelpHide();
    int hit = AttrHitTest(x, y);
    if (hit == 0 || hit == 1) {
        // A click on either swatch of the pair brings it to the front and also ends transparent
        // targeting, so both the swatches and the frames are redrawn.
        g.foreFront = hit == 1;
        g.foreBack = 1;
        RedrawParts(3, 1);
        AttrSyncColorTable();
    } else if (hit == 2) {
        g.foreBack = 0;
        RedrawParts(0, 1);
        AttrSyncColorTable();
    } else if (hit == 3) {
        // y = 20 gives 15 / 13 = 1. The hit area reaches y = 45, where 40 / 13 = 3, so the result
        // is limited to the last mode.
        int mode = (y - 5) / 13;
        if (mode > 2)
            mode = 2;
        if (mode < 0)
            mode = 0;
        if (mode != AppIni.colorSelectType) {
            // The old table goes first; then the mode must be stored before AttrCreateColorTable,
            // which reads it to choose the new table.
            AttrDestroyColorTable();
            AppIni.colorSelectType = mode;
            HDC dc = GetDC(w);
            DrawModeImage(dc);
            ReleaseDC(w, dc);
            AttrCreateColorTable(w);
        }
    }
}

static void OnMove(HWND w, int x, int y)
{
    CurSet(CurGet(1, (const char *)IDC_ARROW)); // the cache keeps it
    int enable = (AppIni.flags & INIF_CommandHelp) != 0;
    int hit = AttrHitTest(x, y);
    if (hit >= 0 && hit <= 2) {
        AttrSwatch *s = &g_sw[hit];
        PopupHelpShow(w, s->x + s->w, s->y - s->h, s->tip, s->x, s->y, s->x + s->w, s->y + s->h, enable);
    } else if (hit == 3) {
        PopupHelpShow(w, 118, 45, Ja() ? "カラー選択方式" : "Color choice form", 87, 5, 117, 44, enable);
    } else {
        PopupHelpHide();
    }
}

LRESULT CALLBACK AttrBarWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: {
        // Set before anything else, because the status calls below draw through g.bar. The font
        // must likewise exist before MeasureStatus, and the boxes must be measured before values
        // are drawn in them.
        g.bar = w;
        LOGFONTA lf;
        UiMakeLogFont(&lf, 6, 12, 400, 0, 0, Ja() ? "ＭＳ ゴシック" : "MS Sans Serif");
        g.font = CreateFontIndirectA(&lf);
        for (int i = 0; i < 3; i++)
            BuildTip(i);
        MeasureStatus();
        AttrShowPosSize(0, 0, 0, 0);
        AttrShowZoom(100);
        AttrShowAngle(0);
        AttrCreateColorTable(w);
        return 0;
    }
    case WM_DESTROY:
        // The table windows go while the bar still exists: a parent receives WM_DESTROY before its
        // children are destroyed.
        AttrDestroyColorTable();
        if (g.font)
            DeleteObject(g.font);
        g.font = nullptr;
        // From here on the setters that test g.bar return early instead of drawing on a dead
        // window.
        g.bar = nullptr;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        PaintBar(w, dc);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Reports the background as erased, since PaintBar covers the whole client area; a
        // separate erase would only add flicker.
        return 1;
    case WM_MOUSEMOVE:
        // The casts to short keep the sign, as mouse coordinates are signed 16-bit values and can
        // be negative.
        OnMove(w, (short)LOWORD(lp), (short)HIWORD(lp));
        return 0;
    case WM_LBUTTONDOWN:
        PopupHelpHide();
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        OnButtonUp(w, (short)LOWORD(lp), (short)HIWORD(lp));
        return 0;
    case WM_SETCURSOR:
        // Keeps DefWindowProcA from putting the class cursor back over the one OnMove sets.
        if (LOWORD(lp) == HTCLIENT)
            return 1;
        break;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

// Gives 438 x 50, the size without the status boxes: at that width their left edges fall below the
// limit of 443.
void AttrGetBarSize(int *w, int *h)
{
    // the widest and the tallest colour table plus the swatch column and margins
    *w = 310 + 128;
    *h = 40 + 10;
}

// ---- the colour table of the current mode ----

void AttrCreateColorTable(HWND bar)
{
    switch (AppIni.colorSelectType) {
    case 1: AttrCTbl2Create(bar); break;
    case 2: AttrCTbl3Create(bar); break;
    // Any stored mode other than 1 or 2 opens table 1, so a bad setting still leaves a usable
    // table.
    default: AttrCTbl1Create(bar); break;
    }
}

// Closes all three whatever the mode, so callers may change colorSelectType before or after it. It
// counts on the Destroy calls accepting a table that isn't open.
void AttrDestroyColorTable(void)
{
    AttrCTbl1Destroy();
    AttrCTbl2Destroy();
    AttrCTbl3Destroy();
}

// Called after changes of target or colour in every mode, not only while table 2 is the one
// displayed.
void AttrSyncColorTable(void) { AttrCTbl2SetColor(AttrGetTargetColor()); }
