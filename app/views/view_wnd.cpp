/*
 * The edit view window: its record's life, window state, scroll bars and focus, and the
 * dispatch of every mouse message to the current tool command's handlers in picture
 * coordinates of the view's frame, with capture and the right-button command pop-up.
 */
#include "view_internal.h"

#include <shellapi.h>
#include <string.h>

// Receives the messages of the edit view windows and turns them into changes of the window's
// record or into calls of the current command's handlers. OnCreate makes the record, and
// ViewWndProc finds it again through the window's user data until OnDestroy clears that. Mouse
// handlers call StorePosition first, because FramePoint, Inside and SetToolCursor read the
// position from g_lastX and g_lastY. An accepted press sets g_captured, moves count as a drag
// while it is set, and a release or a lost capture ends the drag through EndDrag. ViewSetCreation
// has to run before a window is created, since OnCreate takes the document and frame from the
// statics.
static int g_createDoc, g_createFrame;  // document and frame of the view being created
static int g_lastX, g_lastY;            // client position of the last mouse message of any view
static int g_captured;                  // a press was accepted and the view holds the capture
static HWND g_captureWindow;            // the view that holds it
static int g_popupPending;              // a press that opens the command pop-up waits for its release
static int g_inHandler;                 // a tool handler is running (it may take the capture itself)

// The values stay set until the next call, so a window created without a fresh call would show the
// same frame as the one before.
void ViewSetCreation(int document, int frame)
{
    g_createDoc = document;
    g_createFrame = frame;
}

// A press that waits to open the pop-up also holds the mouse, but it leaves this at 0.
int ViewIsCaptured(void) { return g_captured; }

// The drag is over: the view lets the mouse go and the tool's points are dropped.
static void EndDrag(int release)
{
    // The flags are cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once:
    // OnCaptureLost then finds no drag and does not end it a second time.
    g_captured = 0;
    g_captureWindow = nullptr;
    PenPointsClear();
    if (release)
        ReleaseCapture();
}

// 1 when the view's document has frames and its frame has a picture: only then do the
// tool handlers run.
static int HasPicture(const ViewRecord *view)
{
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    return k && k->image;
}

// Picture point of the last client position in frame coordinates of `frameView`'s frame.
static void FramePoint(ViewRecord *view, ViewRecord *frameView, int *x, int *y)
{
    ViewClientToPicture(view, g_lastX, g_lastY, x, y);
    if (!ViewShowsBefore(view))
        return;
    // A composite is measured from the canvas corner, so the frame's own position is taken off:
    // canvas x 50 with a frame at x 20 gives 30. Without a frame the canvas point is returned as
    // it is.
    KomaRecord *k = frameView ? DocGetFrame(frameView->document, frameView->frame) : nullptr;
    if (k) {
        *x -= k->x;
        *y -= k->y;
    }
}

// Tests the stored client position, not the picture point, and both ends count: in a client area
// 200 wide, 0 to 200 are inside.
static int Inside(HWND window)
{
    RECT r;
    GetClientRect(window, &r);
    return g_lastX >= 0 && g_lastX <= r.right && g_lastY >= 0 && g_lastY <= r.bottom;
}

static void StorePosition(ViewRecord *view, LPARAM lp)
{
    // The cast to short keeps the sign. During capture the mouse can be left of or above the view,
    // and 0xFFFB must become -5, not 65531.
    g_lastX = (short)LOWORD(lp);
    g_lastY = (short)HIWORD(lp);
    ViewSetMousePos(view, g_lastX, g_lastY);
}

static void SetToolCursor(ViewRecord *view)
{
    // The cursor is chosen from client pixels counted from the picture's start, with no zoom
    // applied.
    SetCursor(CmdGetCursor(g_lastX - view->originX, g_lastY - view->originY));
}

void ViewFocusUnderMouse(HWND window, int cx, int cy)
{
    POINT p = {cx, cy};
    ClientToScreen(window, &p);
    // With the capture held, messages also arrive while the mouse is over another window; the
    // focus is then left alone.
    if (WindowFromPoint(p) != window)
        return;
    if (CmdGetCurrent() == 27 && TextFocusEdit())
        return; // the text tool's edit box takes the keys
    if (GetFocus() != window)
        SetFocus(window);
}

// Both ends are included. For these commands Ctrl with the left button still reaches the tool as
// button 1, where other commands get 0.
static int IsSelectionCommand(int id) { return id >= 10 && id <= 14; }

// 1 when a press opens the command pop-up instead of going to the tool.
static int PressWantsPopup(int right, WPARAM keys)
{
    int ctrl = (keys & MK_CONTROL) != 0, shift = (keys & MK_SHIFT) != 0;
    int cmd = CmdGetCurrent();
    // This case comes first, so neither Shift, a floating selection nor the pop-up setting can
    // prevent it.
    int special = right && ctrl && (cmd == 5 || IsSelectionCommand(cmd) || cmd == 88);
    if (special)
        return 1;
    // With the setting on, a plain right press opens the pop-up and Ctrl with the right button
    // goes to the tool; with it off, the two change places.
    if (VIniUsePopup())
        return right && !ctrl && !shift && !SelHasFloating();
    return right && ctrl && !shift && !SelHasFloating();
}

static void OnMouseMove(HWND window, ViewRecord *view, LPARAM lp)
{
    StorePosition(view, lp);
    // The press belongs to the coming pop-up, so the tool sees no moves until the release.
    if (g_popupPending) {
        SetToolCursor(view);
        return;
    }
    ViewFocusUnderMouse(window, g_lastX, g_lastY);
    int x, y;
    FramePoint(view, view, &x, &y);
    int called = 0;
    if (HasPicture(view)) {
        CmdMoveProc move = CmdGetMoveHandler();
        CmdHoverProc hover = CmdGetHoverHandler();
        if (g_captured && move) {
            called = 1;
            // While this counter is above zero OnCaptureLost does nothing, so a handler can open a
            // window that takes the mouse without losing its drag. A count stays right if handlers
            // nest.
            g_inHandler++;
            int ok = move(window, x, y, Inside(window));
            g_inHandler--;
            if (!ok)
                EndDrag(1);
        } else if (!g_captured && hover) {
            called = 1;
            hover(window, x, y, Inside(window));
        }
    }
    // Without a handler call the position is still shown; after one, whatever the handler
    // displayed is left in place.
    if (!called)
        AttrShowPosSize(x, y, (int)0x80000000, (int)0x80000000);
    SetToolCursor(view);
}

static void OnButtonDown(HWND window, ViewRecord *view, int right, WPARAM keys, LPARAM lp)
{
    StorePosition(view, lp);
    // The view becomes current before the handler runs, since tools such as Zoom work on
    // ViewCurrent.
    if (view != ViewCurrent())
        ViewActivateRecord(view);
    ViewFocusUnderMouse(window, g_lastX, g_lastY);
    // Once a tool has collected points, a press goes to the tool and not to the pop-up. The
    // capture taken here brings the release back even from outside the view.
    if (PenPointsCount() < 1 && PressWantsPopup(right, keys)) {
        g_popupPending = 1;
        SetCapture(window);
        return;
    }
    // Handlers get 1 for the left button and 0 for the right one; Ctrl with the left button counts
    // as 0 except for the selection commands. OnButtonUp repeats this rule so that press and
    // release agree.
    int button = right ? 0 : 1;
    if (!right && (keys & MK_CONTROL) && !IsSelectionCommand(CmdGetCurrent()))
        button = 0;
    int x, y;
    FramePoint(view, view, &x, &y);
    CmdDownProc down = CmdGetDownHandler();
    if (down && HasPicture(view)) {
        g_inHandler++;
        int ok = down(window, x, y, button);
        g_inHandler--;
        // A refused press drops the points and returns before the capture state is touched;
        // ViewZoomDown cancels its rectangle this way.
        if (!ok) {
            PenPointsClear();
            return;
        }
    } else {
        AttrShowPosSize(x, y, 0, 0);
    }
    g_captured = 1;
    // The new holder is recorded before SetCapture, so another view that loses the mouse at that
    // moment does not end this drag.
    g_captureWindow = window;
    SetCapture(window);
}

static void OnButtonUp(HWND window, ViewRecord *view, int right, WPARAM keys, LPARAM lp)
{
    StorePosition(view, lp);
    ViewFocusUnderMouse(window, g_lastX, g_lastY);
    if (g_popupPending) {
        // Cleared before the release, and the mouse is let go before the menu opens, so the menu
        // does not run under this view's capture.
        g_popupPending = 0;
        ReleaseCapture();
        CmdPopupMenu(window, g_lastX, g_lastY);
        return;
    }
    int button = right ? 0 : 1;
    if (!right && (keys & MK_CONTROL) && !IsSelectionCommand(CmdGetCurrent()))
        button = 0;
    int x, y;
    FramePoint(view, ViewCurrent(), &x, &y);
    CmdUpProc up = CmdGetUpHandler();
    if (g_captured && up && HasPicture(view)) {
        g_inHandler++;
        int done = up(window, x, y, button);
        g_inHandler--;
        // A zero answer keeps the drag and its points for further clicks. The handler may have
        // lost the capture meanwhile, so it is taken again if needed.
        if (done)
            EndDrag(1);
        else if (g_captured && GetCapture() != window)
            SetCapture(window); // a multi-click tool keeps the mouse
        return;
    }
    // Also reached when no drag was running or no handler could take the release; the drag state
    // is reset in each case.
    EndDrag(1);
}

// Someone else took the mouse (a message box, another window, the system): the drag the
// view was holding is over, so later plain moves do not act as drags.
static void OnCaptureLost(HWND window)
{
    if (g_inHandler)
        return; // the running handler's answer decides
    // A release that arrives later then no longer opens the pop-up.
    g_popupPending = 0;
    if (g_captured && g_captureWindow == window)
        EndDrag(0);
}

void ViewDropFiles(HDROP drop)
{
    // The index 0xFFFFFFFF asks for the number of dropped files instead of a name.
    UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; i++) {
        char name[MAX_PATH + 1];
        if (!DragQueryFileA(drop, i, name, sizeof name))
            continue;
        // The link is replaced by its target in the same buffer, so DocOpenByName gets the
        // resolved name.
        StrResolveLink(name, sizeof name);
        DocOpenByName(name);
    }
    // Frees the drop handle, so it must follow the last DragQueryFileA.
    DragFinish(drop);
    ViewRecord *current = ViewCurrent();
    if (current && current->window)
        SendMessageA(current->window, WM_NCACTIVATE, TRUE, 0);
}

void ViewScrollTo(HWND window, ViewRecord *view)
{
    // Nothing is redrawn if the scroll equals that of the last paint. Otherwise the render cache
    // goes first, as it holds the picture area of the old scroll.
    if (view->scrollX == view->paintedScrollX && view->scrollY == view->paintedScrollY)
        return;
    ViewDropCache(view);
    int cw, ch;
    ViewGetClientSize(view, &cw, &ch);
    // The size is taken through picture pixels with one added, so that a magnified pixel cut by
    // the right or bottom edge is covered too.
    RECT r = {0, 0, ViewFromImage(view, ViewToImage(view, cw) + 1), ViewFromImage(view, ViewToImage(view, ch) + 1)};
    InvalidateRect(window, &r, TRUE);
    UpdateWindow(window);
}

void ViewScrollCallback(HWND window, int vertical, int code, int position)
{
    ViewRecord *view = ViewFromWindow(window);
    if (!view || view->window != window)
        return;
    if (vertical)
        view->scrollY = position;
    else
        view->scrollX = position;
    ViewScrollTo(window, view);
}

static int OnCreate(HWND window)
{
    ViewRecord *view = (ViewRecord *)RasMalloc((int)sizeof(ViewRecord));
    if (!view)
        return -1; // no record, no window: nothing may later act on a missing record
    memset(view, 0, sizeof *view);
    view->document = g_createDoc;
    view->frame = g_createFrame;
    view->window = window;
    view->zoom = 100;
    // No real scroll has been painted yet; -1 here and the zeroed paintedZoom force the first
    // render.
    view->paintedScrollX = view->paintedScrollY = -1;
    DocRecord *d = DocGet(view->document);
    // Read before the view is listed: 1 if the document had no view yet. It is passed on to the
    // activation and to ViewReset.
    int first = d && d->viewCount == 0;
    if (!ViewListAppend(window, view)) {
        // Returning -1 makes the system destroy the window, which sends further messages. With the
        // user data at 0 they go to the default procedure and not to the freed record.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        RasFree(view);
        return -1;
    }
    // FALSE gives this window its own copy of the system menu, so the added item belongs to it
    // alone.
    HMENU sys = GetSystemMenu(window, FALSE);
    if (sys) {
        AppendMenuA(sys, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(sys, MF_STRING, VIEW_SYS_NEXT, AppIsJapanese() ? "次のｳｨﾝﾄﾞｳ" : "Next Window");
    }
    view->windowState = 0;
    DocRetitle(view->document);
    ViewActivateIndex(ViewGetList()->count - 1, first);
    ViewUpdateScroll(view, 1);
    DragAcceptFiles(window, TRUE);
    ViewReset(ViewCurrent(), first, 1);
    return 0;
}

static void OnDestroy(HWND window, ViewRecord *view)
{
    // The tool is deselected while the record still exists and selected again at the end, when
    // another view may be current.
    CmdDeselectProc deselect = CmdGetDeselectHandler();
    if (deselect)
        deselect();
    if (g_captureWindow == window)
        EndDrag(0);
    int wasCurrent = view == ViewCurrent();
    if (wasCurrent && AppMainWindow())
        SendMessageA(AppMainWindow(), WM_COMMAND, VIEW_CMD_PREV, 0);
    ViewDropCache(view);
    int document = view->document, frame = view->frame;
    ViewListRemove(view);
    // Must come before RasFree: messages such as WM_NCDESTROY still follow and would otherwise
    // find a freed record.
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    DocRecord *d = DocGet(document);
    if (d && d->viewCount > 0)
        DocRetitle(document);
    ViewReleaseFrameCaches(document, frame);
    RasFree(view);
    // The last listed view becomes the current one; with an empty list the index passed is -1.
    ViewActivate(ViewGetList()->count - 1);
    MenuRefresh();
    if (ViewGetList()->count == 0 && AppIsViewMaximized())
        AppSetViewMaximized(0);
    CmdSelectProc select = CmdGetSelectHandler();
    if (select)
        select();
}

// OnSize adds these bits for a normal or minimised view and removes them for a maximised one,
// which has no caption or border of its own.
static const LONG kFrameStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

static void OnSize(HWND window, ViewRecord *view, WPARAM type)
{
    ViewList *list = ViewGetList();
    if (type == SIZE_MINIMIZED) {
        SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) | kFrameStyle);
        view->windowState = 1;
        AppSetViewMaximized(0);
        int index = ViewIndexOf(view);
        // A minimised view goes to the front of the list, so it is the last choice for becoming
        // current. With A, B, C listed and C minimised, the order becomes C, A, B and B is
        // activated.
        if (index > 0) {
            memmove(&list->views[1], &list->views[0], sizeof(ViewRecord *) * (size_t)index);
            list->views[0] = view;
        }
        list->current = 0;
        ViewActivate(list->count - 1);
        return;
    }
    ViewDropCache(view);
    // The maximised state is shared by the views: while it is set, a view that gets another size
    // message than minimise is also fitted to the parent below.
    if (!AppIsViewMaximized() && type != SIZE_MAXIMIZED) {
        if (type == SIZE_RESTORED) {
            SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) | kFrameStyle);
            view->windowState = 0;
            AppSetViewMaximized(0);
            DocRetitle(view->document);
        }
        ViewUpdateScroll(view, 0);
        return;
    }
    view->windowState = 2;
    AppSetViewMaximized(1);
    SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) & ~kFrameStyle);
    DocRetitle(view->document);
    RECT r;
    HWND parent = GetParent(window);
    GetClientRect(parent ? parent : window, &r);
    // SWP_FRAMECHANGED makes the system apply the style changed above. The window is made one
    // pixel larger than the parent's client area each way.
    SetWindowPos(window, nullptr, 0, 0, r.right + 1, r.bottom + 1, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ViewUpdateScroll(view, 0);
}

static void OnNcMouseMove(HWND window, LPARAM lp)
{
    RECT wr, cr;
    GetWindowRect(window, &wr);
    GetClientRect(window, &cr);
    POINT c = {0, 0};
    ClientToScreen(window, &c);
    int x = (short)LOWORD(lp), y = (short)HIWORD(lp);
    // Screen coordinates: the caption is the strip between the window's top and the client area's
    // top. With these at 100 and 130, y from 100 to 129 counts, and the help's top below becomes
    // -30 in client coordinates.
    int inCaption = x >= c.x && x < c.x + cr.right && y >= wr.top && y < c.y;
    if (!inCaption || !VIniFlag(INIF_ViewTitleHelp)) {
        PopupHelpHide();
        return;
    }
    char title[600];
    GetWindowTextA(window, title, sizeof title);
    POINT p = {x, y};
    ScreenToClient(window, &p);
    PopupHelpShowDelay(window, p.x, p.y, title, 0, wr.top - c.y, cr.right, 0, 1000, 1);
}

LRESULT CALLBACK ViewWndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_CREATE)
        return OnCreate(window);
    ViewRecord *view = (ViewRecord *)GetWindowLongPtrA(window, GWLP_USERDATA);
    // Messages arrive before WM_CREATE and after WM_DESTROY, when the window has no record.
    if (!view)
        return DefWindowProcA(window, msg, wp, lp);
    switch (msg) {
    case WM_DESTROY:
        OnDestroy(window, view);
        return 0;
    case WM_SIZE:
        OnSize(window, view, wp);
        return 0;
    case WM_PAINT:
        ViewOnPaint(window, view);
        return 0;
    case WM_ERASEBKGND:
        // Returning 1 tells the system that the background is done, so it does not erase it again.
        ViewOnEraseBackground(window, view, (HDC)wp);
        return 1;
    case WM_CLOSE: {
        DocRecord *d = DocGet(view->document);
        if (d && d->viewCount == 1)
            DocClose(AppMainWindow(), view->document, OptFileDlgRecord()); // the last view: asks first
        else
            DestroyWindow(window);
        return 0;
    }
    case WM_NCMOUSEMOVE:
        OnNcMouseMove(window, lp);
        // Unlike the client mouse messages, the non-client ones go on to the default procedure,
        // which moves, sizes and closes the window.
        break;
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP:
        PopupHelpHide();
        break;
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
        PopupHelpHide();
        if (view != ViewCurrent())
            ViewActivateRecord(view);
        break;
    case WM_KEYDOWN:
        if (CmdKeyDown((int)wp))
            return 0;
        break;
    case WM_CHAR: {
        CmdCharProc chr = CmdGetCharHandler();
        if (chr && chr(window, (int)wp, lp))
            return 0;
        break;
    }
    case WM_SYSCOMMAND:
        if (wp == VIEW_SYS_NEXT) {
            if (AppMainWindow())
                SendMessageA(AppMainWindow(), WM_COMMAND, VIEW_CMD_NEXT, 0);
            return 0;
        }
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The scroll helper works out the new position and hands it back through
        // ViewScrollCallback.
        VScrollMessage(window, msg == WM_VSCROLL, wp);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(window, view, lp);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        OnButtonDown(window, view, msg == WM_RBUTTONDOWN, wp, lp);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        OnButtonUp(window, view, msg == WM_RBUTTONUP, wp, lp);
        return 0;
    case WM_CAPTURECHANGED:
        OnCaptureLost(window);
        return 0;
    case WM_CANCELMODE:
        OnCaptureLost(window);
        // OnCaptureLost only resets the state, so a capture that is still held is given up here.
        if (GetCapture() == window)
            ReleaseCapture();
        break;
    case WM_DROPFILES:
        ViewDropFiles((HDROP)wp);
        return 0;
    }
    return DefWindowProcA(window, msg, wp, lp);
}
