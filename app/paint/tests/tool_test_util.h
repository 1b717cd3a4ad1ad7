// What the tool tests on real edit views share: a shell main window with one document
// shown in an edit view at a given zoom, the picture's screen pixels, and gestures played
// as steps through a tool's handlers the way the view's window plays them.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <vector>

#include "shell_fixture.h"
#include "testutil.h"
#include "view_internal.h"
#include "view_test_util.h"
#include "../draw.h"
#include "../tool_preview.h"

namespace {

// ---- gestures as steps ----

enum Ev { Down, Move, Up, Outside };
struct Step {
    Ev ev;
    int x, y, button; // button 1 primary, 0 secondary
};

// One step of a gesture as the view's window plays it: Outside takes the pointer off the
// view and runs no handler (false); otherwise call(s) runs the tool's handler, and a
// gesture that ends there (a press or move answering 0, a release answering non-zero)
// empties the point list, as the view does with the answers.
bool PlayStep(HWND view, const Step &s, const std::function<int(const Step &)> &call)
{
    if (s.ev == Outside) {
        RECT r = ClientOnScreen(view);
        SetCursorPos(r.right + 40, r.bottom + 40);
        return false;
    }
    int answer = call(s);
    if ((s.ev == Up) == (answer != 0))
        PenPointsClear();
    return true;
}

// The fan's shape points of three clicks, as the tool builds them (the point list is left
// empty).
int FanShape(POINT a, POINT b, POINT c, int shift, POINT *out)
{
    PenPointsClear();
    PenPointsAdd(a.x, a.y), PenPointsAdd(b.x, b.y), PenPointsAdd(c.x, c.y);
    int n = ToolOugiPoints(out, shift);
    PenPointsClear();
    return n;
}

// How many pixels of two screen takes of the same size differ.
int DifferingPixels(const Rgb &a, const Rgb &b)
{
    int differ = 0;
    for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++)
            differ += a.At(x, y) != b.At(x, y);
    return differ;
}

// ---- the fixture ----

// The shell's main window without the edit view's pop-up, grid and before-view, the
// point list made; each tool's fixture adds its own settings and its picture.
class EditViewToolTest : public ShellTest {
protected:
    int doc = -1;               // the document the test made, -1 before
    ViewRecord *view = nullptr; // its edit view (owned by the shell), null before
    void SetUp() override
    {
        StartShell();
        AppIni.flags2 &= ~INIF2_useEditViewPopup;
        AppIni.flags &= ~INIF_EditViewOnGrid;
        AppIni.flags &= ~INIF_viewWithBefore;
        PenPointsInit();
    }
    // (the fixture's own TearDown undoes its settings first, then calls this)
    void TearDown() override
    {
        DocCloseAll(AppMainWindow());
        ShellTest::TearDown();
        PenPointsFree();
    }
    // An edit view of `doc` at the zoom, 560 x 440, the picture in its middle.
    void ShowDoc(int zoom)
    {
        HWND win = ViewCreate(AppViewArea(), doc, 0);
        ASSERT_NE(win, nullptr);
        SetWindowPos(win, nullptr, 0, 0, 560, 440, SWP_NOZORDER);
        PumpFor(150);
        view = ViewFromWindow(win);
        ASSERT_NE(view, nullptr);
        if (zoom != 100) {
            view->zoom = zoom;
            ViewUpdateScroll(view, 1);
            InvalidateRect(win, nullptr, TRUE);
        }
        ViewCentreOrigin(win);
        UpdateWindow(win);
        PumpFor(100);
    }
    // The view made 400 x 300 with a second view of the same frame to its right, both
    // with the picture in the middle; the second view's record (null: none was made).
    ViewRecord *AddSecondView()
    {
        SetWindowPos(view->window, nullptr, 0, 0, 400, 300, SWP_NOZORDER);
        HWND second = ViewCreate(AppViewArea(), doc, 0);
        EXPECT_NE(second, nullptr);
        if (!second)
            return nullptr;
        SetWindowPos(second, nullptr, 420, 0, 400, 300, SWP_NOZORDER);
        PumpFor(150);
        ViewRecord *v2 = ViewFromWindow(second);
        ViewCentreOrigin(view->window);
        ViewCentreOrigin(second);
        return v2;
    }
    KomaRecord *Frame() { return DocGetFrame(doc, 0); }
    // Screen pixels of the picture at the view's zoom.
    Rgb Shown()
    {
        UpdateWindow(view->window);
        PumpFor(50);
        RECT c = ClientOnScreen(view->window);
        KomaRecord *k = Frame();
        RECT r = {c.left + view->originX, c.top + view->originY, 0, 0};
        r.right = r.left + ViewFromImage(view, k->width);
        r.bottom = r.top + ViewFromImage(view, k->height);
        return Screen(r);
    }
};

} // namespace
