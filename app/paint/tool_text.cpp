/*
 * The text tool: a text box is put down with a click (or drag) in a view, may be dragged
 * around, gets its text from the font dialog's text box and is previewed in place; it is
 * stamped into its frame, with one undo record, when the user presses outside the box,
 * when a dialog change finds another document current, or when the tool is left.
 */
#include <string.h>
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"
#include "../history/hist.h"
#include "draw_text.h"
#include "draw_frame.h"
#include "tool_ptext.h"

#define TEXT_FIRST_BUFFER 512

// The tool's state (one for the process).
static struct {
    char *buffer;          // the text (RasMalloc), "" when there is none; null before the first select
    int size;              // bytes of buffer
    int placed;            // 1 once a box was put down
    int x, y;              // text position in frame pixels; -AppMaxImageSize() when none
    int dragX, dragY;      // pointer minus text position while a placed box is dragged
    int primary;           // 1: text colour = foreground, second = background; 0 swapped
    ViewRecord *view;      // the view the text belongs to, null when none
    const char *previewText; // the text the preview was given while shown, null when off
    int previewOn;         // the tool's preview is shown
    ViewRecord *previewView; // where it is shown
    int previewX, previewY;  // and at which position
    int committing;        // inside TextCommit (the dialog's text box is being emptied)
} g_text = {nullptr, 0, 0, -32000, -32000, 0, 0, 1, nullptr, nullptr, 0, nullptr, 0, 0, 0};

char *TextBuffer(void) { return g_text.buffer; }
int TextBufferSize(void) { return g_text.size; }
const char *TextPreviewText(void) { return g_text.previewText; }
int TextIsPlaced(void) { return g_text.placed; }
ViewRecord *TextView(void) { return g_text.view; }
void TextGetPosition(int *x, int *y) { *x = g_text.x, *y = g_text.y; }

// The text to draw: "" when the buffer could not be had.
static const char *Text(void) { return g_text.buffer ? g_text.buffer : ""; }

static void Colours(COLORREF *text, COLORREF *second)
{
    COLORREF fore = AttrGetForeColor(), back = AttrGetBackColor();
    *text = g_text.primary ? fore : back;
    *second = g_text.primary ? back : fore;
}

// 1 when the view still is a listed view (a closed view's record is gone).
static int ViewAlive(ViewRecord *view) { return view && ViewIndexOf(view) >= 0; }

static void ResetPosition(void) { g_text.x = g_text.y = -AppMaxImageSize(); }

int TextGrowBuffer(int size)
{
    if (size <= g_text.size && g_text.buffer)
        return 1;
    // the preview draws from the buffer: it lets go of it before the block is replaced
    TextPreviewOff();
    char *grown = (char *)RasMalloc(size);
    if (!grown)
        return 0;
    grown[0] = 0;
    if (g_text.buffer) {
        memcpy(grown, g_text.buffer, (size_t)g_text.size);
        grown[g_text.size - 1] = 0;
        RasFree(g_text.buffer);
    }
    g_text.buffer = grown;
    g_text.size = size;
    return 1;
}

static void FreeBuffer(void)
{
    TextPreviewOff();
    if (g_text.buffer)
        RasFree(g_text.buffer);
    g_text.buffer = nullptr;
    g_text.size = 0;
}

// The measured box of the text at (x, y) with the current settings: left, top, right, bottom.
static void MeasureBox(int x, int y, RECT *box)
{
    HDC screen = GetDC(nullptr);
    int ox = 0, oy = 0, sx = 0, sy = 0;
    TextMeasure(screen, Text(), 1.0, 1.0, AppIni.EditFontWidth, AppIni.EditFontHeight, AppIni.EditFontWeight,
                (AppIni.flags & INIF_EditFontItalic) ? 1 : 0, AppIni.FontAngle, AppIni.EditFontName,
                AppIni.EditFontStyle, AppIni.EditFontStyleOffX, AppIni.EditFontStyleOffY, &ox, &oy, &sx, &sy);
    ReleaseDC(nullptr, screen);
    box->left = x + ox, box->top = y + oy;
    box->right = box->left + sx, box->bottom = box->top + sy;
}

void ToolTextShow(ViewRecord *view, int x, int y, int commit, int show)
{
    if (!view || view->document < 0 || view->document >= DocCount() || !DocHasFrames(view->document))
        return;
    AttrShowPosSize(x, y, 0, 0);
    RECT box;
    MeasureBox(x, y, &box);
    COLORREF text, second;
    Colours(&text, &second);
    const char *face = AppIni.EditFontName;
    int italic = (AppIni.flags & INIF_EditFontItalic) ? 1 : 0;
    int doc = view->document, frame = view->frame;
    if (commit) {
        KomaRecord *k = DocGetFrame(doc, frame);
        if (!Text()[0] || !k)
            return;
        DrawImageText(k->image, k->alpha, x, y, Text(), 1.0, 1.0, AppIni.EditFontWidth, AppIni.EditFontHeight,
                      AppIni.EditFontWeight, italic, AppIni.FontAngle, face, IniGetCopyType(), text, second,
                      AppIni.EditFontStyle, AppIni.EditFontStyleOffX, AppIni.EditFontStyleOffY);
        ViewUpdateChangedRect(view, box.left - 2, box.top - 2, box.right + 2, box.bottom + 2);
        ViewInvalidateChangedRect(doc, frame, frame, box.left - 2, box.top - 2, box.right + 2, box.bottom + 2);
        return;
    }
    ViewRecord *current = ViewCurrent();
    int pdoc = current ? current->document : doc, pframe = current ? current->frame : frame;
    if (Text()[0]) {
        ToolPreviewSetText(pdoc, pframe, x, y, Text(), AppIni.EditFontWidth, AppIni.EditFontHeight,
                           AppIni.EditFontWeight, italic, AppIni.FontAngle, face, IniGetCopyType(), text, second,
                           AppIni.EditFontStyle, AppIni.EditFontStyleOffX, AppIni.EditFontStyleOffY, show);
        g_text.previewText = show ? Text() : nullptr;
    } else {
        // the placeholder: the box's diagonal
        POINT line[2];
        if ((AppIni.FontAngle / 900) % 2 == 0)
            line[0] = {box.left, box.top}, line[1] = {box.right, box.bottom};
        else
            line[0] = {box.left, box.bottom}, line[1] = {box.right, box.top};
        ToolPreviewSetPolyline(pdoc, pframe, line, 2, 1, 0, 0, text, show);
        g_text.previewText = nullptr;
    }
    ViewInvalidateImageRect(doc, frame, frame, box.left - 2, box.top - 2, box.right + 2, box.bottom + 2);
}

// Shows the preview at (x, y) of the view and remembers where, so that it is turned off there.
static void PreviewAt(ViewRecord *view, int x, int y)
{
    TextPreviewOff();
    if (!view)
        return;
    g_text.previewOn = 1, g_text.previewView = view, g_text.previewX = x, g_text.previewY = y;
    ToolTextShow(view, x, y, 0, 1);
}

void TextPreviewOff(void)
{
    if (!g_text.previewOn)
        return;
    g_text.previewOn = 0;
    if (ViewAlive(g_text.previewView))
        ToolTextShow(g_text.previewView, g_text.previewX, g_text.previewY, 0, 0);
    g_text.previewText = nullptr;
}

void TextPreviewOn(void)
{
    if (g_text.placed && ViewAlive(g_text.view))
        PreviewAt(g_text.view, g_text.x, g_text.y);
}

int TextHitTest(ViewRecord *view, int x, int y)
{
    if (!view || !ViewAlive(g_text.view) || g_text.view->document != view->document)
        return 0;
    RECT box;
    MeasureBox(0, 0, &box);
    int dx = x - g_text.x, dy = y - g_text.y;
    return dx >= box.left && dx <= box.right && dy >= box.top && dy <= box.bottom;
}

int TextCommit(void)
{
    if (g_text.committing)
        return 1;
    g_text.committing = 1;
    TextPreviewOff();
    ViewRecord *view = ViewAlive(g_text.view) ? g_text.view : nullptr;
    if (g_text.placed && view && Text()[0] && DocGetFrame(view->document, view->frame)) {
        COLORREF text, second;
        Colours(&text, &second);
        BusySet(AppMainWindow(), 1);
        HistAddText(view->document, view->frame, AppIni.EditFontWidth, AppIni.EditFontHeight, AppIni.EditFontWeight,
                    (AppIni.flags & INIF_EditFontItalic) ? 1 : 0, AppIni.FontAngle, IniGetCopyType(),
                    AppIni.EditFontName, text, second, AppIni.EditFontStyle, AppIni.EditFontStyleOffX,
                    AppIni.EditFontStyleOffY, g_text.x, g_text.y, Text());
        ToolTextShow(view, g_text.x, g_text.y, 1, 1);
        BusySet(AppMainWindow(), 0);
    }
    if (g_text.buffer)
        g_text.buffer[0] = 0;
    g_text.placed = 0;
    ResetPosition();
    g_text.view = nullptr;
    PenPointsClear();
    if (FontChangeDlgWindow())
        SetDlgItemTextA(FontChangeDlgWindow(), 1157, "");
    g_text.committing = 0;
    return 1;
}

void TextCheckView(void)
{
    ViewRecord *current = ViewCurrent();
    if (!g_text.placed)
        return;
    if (!ViewAlive(g_text.view) || !current || g_text.view->document != current->document)
        TextCommit();
}

int TextFocusEdit(void)
{
    HWND dialog = FontChangeDlgWindow();
    if (!dialog)
        return 0;
    SetFocus(GetDlgItem(dialog, 1157));
    return 1;
}

// ---------------------------------------------------------------------------
// Handlers
// ---------------------------------------------------------------------------

int ToolTextSelect(void)
{
    if (!g_text.buffer)
        TextGrowBuffer(TEXT_FIRST_BUFFER);
    if (g_text.buffer)
        g_text.buffer[0] = 0;
    g_text.placed = 0;
    ResetPosition();
    g_text.view = nullptr;
    if (FontListCount() == 0)
        FontListBuild(nullptr);
    if (!FontChangeDlgWindow())
        FontChangeDlgCreate();
    return 1;
}

int ToolTextDown(HWND window, int x, int y, int button)
{
    ViewRecord *view = ViewFromWindow(window);
    if (g_text.placed && TextHitTest(view, x, y)) {
        g_text.primary = button ? 1 : 0;
        g_text.dragX = x - g_text.x, g_text.dragY = y - g_text.y;
        PenPointsClear();
        PenPointsAdd(g_text.x, g_text.y);
        PreviewAt(g_text.view, g_text.x, g_text.y);
        return 1;
    }
    if (g_text.placed)
        TextCommit();
    g_text.primary = button ? 1 : 0;
    g_text.dragX = g_text.dragY = 0;
    PenPointsClear();
    PenPointsAdd(x, y);
    g_text.view = ViewCurrent() ? ViewCurrent() : view;
    PreviewAt(g_text.view, x, y);
    return 1;
}

int ToolTextMove(HWND window, int x, int y, int inside)
{
    TextPreviewOff();
    if (!inside) {
        int ux, uy;
        ViewRecord *under = ViewGetUnderCursor(&ux, &uy);
        if (under && under != ViewCurrent() && under->window != window) {
            ReleaseCapture();
            ViewActivateRecord(under);
            SetCapture(under->window);
            g_text.view = under;
            x = ux, y = uy;
        }
    }
    if (g_text.placed)
        x -= g_text.dragX, y -= g_text.dragY;
    if (PenPointsCount() < 1)
        PenPointsAdd(x, y);
    else
        PenPointsSet(0, x, y);
    PreviewAt(g_text.view, x, y);
    return 1;
}

int ToolTextUp(HWND window, int x, int y, int button)
{
    (void)window, (void)button;
    if (PenPointsCount() < 1)
        PenPointsAdd(x, y);
    POINT *p = PenPointsData();
    if (p[0].x != x || p[0].y != y) {
        TextPreviewOff();
        int px = g_text.placed ? x - g_text.dragX : x, py = g_text.placed ? y - g_text.dragY : y;
        PenPointsSet(0, px, py);
        AttrShowPosSize(px, py, 0, 0);
        PreviewAt(g_text.view, px, py);
    }
    p = PenPointsData();
    g_text.x = p[0].x, g_text.y = p[0].y;
    g_text.placed = 1;
    g_text.dragX = g_text.dragY = 0;
    PenPointsClear();
    return 1;
}

int ToolTextDeselect(void)
{
    TextCommit();
    if (FontChangeDlgWindow()) {
        FontChangeDlgDestroy();
        FreeBuffer();
    }
    return 1;
}

int ToolTextCursor(int x, int y)
{
    (void)x, (void)y;
    int fx, fy;
    ViewRecord *view = ViewGetUnderCursor(&fx, &fy);
    if (g_text.placed && view && TextHitTest(view, fx, fy))
        return CurGet(1, (const char *)IDC_SIZEALL);
    return 0;
}
