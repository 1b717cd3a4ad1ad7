// The print preview as a window: the picture dragged, resized by its corner and fitted
// with real mouse input (xdotool), the page box, the closing question, and a layout made
// in the preview printed to the PDF printer.
#include "shell_fixture.h"
#include "printtest.h"
#include "print.h"
#include "testutil.h"
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>

namespace {

struct View {
    HWND window = nullptr;
    int scrollX = 0, scrollY = 0, page = 0;
    double scale = 0;
};

bool GetView(View *v) { return PrtPreviewGetView(&v->window, &v->scrollX, &v->scrollY, &v->scale, &v->page) != 0; }

// Screen point of a device point of the paper.
POINT ScreenOf(const View &v, double x, double y)
{
    POINT p = {0, 0};
    ClientToScreen(v.window, &p);
    p.x += (LONG)lround((x - v.scrollX) * v.scale);
    p.y += (LONG)lround((y - v.scrollY) * v.scale);
    return p;
}

// The picture's device rectangle.
void PictureRect(int doc, double *l, double *t, double *r, double *b)
{
    DocRecord *d = DocGet(doc);
    PrtImageToDevice(PrtGetCaps(), d, 0, 0, l, t);
    PrtImageToDevice(PrtGetCaps(), d, d->canvasWidth, d->canvasHeight, r, b);
}

// Presses at from, moves in steps to to and lets go there (real X input).
void Drag(POINT from, POINT to)
{
    char cmd[400];
    POINT m1 = {from.x + (to.x - from.x) / 3, from.y + (to.y - from.y) / 3};
    POINT m2 = {from.x + 2 * (to.x - from.x) / 3, from.y + 2 * (to.y - from.y) / 3};
    snprintf(cmd, sizeof cmd,
             "mousemove %ld %ld sleep 0.3 mousedown 1 sleep 0.2 mousemove %ld %ld sleep 0.2 mousemove %ld %ld "
             "sleep 0.2 mousemove %ld %ld sleep 0.3 mouseup 1",
             from.x, from.y, m1.x, m1.y, m2.x, m2.y, to.x, to.y);
    RunHost(std::string("/usr/bin/xdotool ") + cmd, 60000);
    Sleep(400);
}

// Waits for the preview's window, at most 30 seconds.
HWND WaitPreview()
{
    for (int i = 0; i < 600; i++) {
        HWND w = PrtPreviewWindow();
        if (w && IsWindowVisible(w)) {
            Sleep(700);
            return w;
        }
        Sleep(50);
    }
    return nullptr;
}

// Answers the next message box: its text, or "" when none came within 10 seconds.
std::string AnswerMessage(int button)
{
    for (int i = 0; i < 200; i++) {
        for (HWND w : OwnDialogs())
            if (GetDlgItem(w, 0xFFFF)) {
                char text[512] = "";
                GetDlgItemTextA(w, 0xFFFF, text, sizeof text);
                Sleep(300);
                PostMessageA(w, WM_COMMAND, (WPARAM)button, 0);
                return text;
            }
        Sleep(50);
    }
    return "";
}

std::string ItemText(HWND d, int id)
{
    char t[128] = "";
    GetDlgItemTextA(d, id, t, sizeof t);
    return t;
}

std::string Pair(double x, double y)
{
    char t[80];
    PrtFormatPair(t, sizeof t, x, y);
    return t;
}

// What the scenario thread saw (checked on the test's thread afterwards).
struct Seen {
    int doc = 0;
    int ok = 0;                    // the scenario ran to its end
    std::string why;               // where it stopped otherwise
    double moveDx = 0, moveDy = 0; // margins' change of the drag, mm
    double wantDx = 0, wantDy = 0; // the pointer's travel, mm
    double mmX = 0, mmY = 0;       // scale before and after the move
    double mmX2 = 0, mmY2 = 0;
    std::string offsetNow, offsetWant;
    double backLeft = 0, backTop = 0, keptLeft = 0, keptTop = 0; // release outside the view
    double ratio0 = 0, ratioSync = 0, ratioFree = 0; // aspect of the picture
    double widthSync = 0, width0 = 0;
    double fitLeft = 0, fitTop = 0, fitWidth = 0, fitHeight = 0;
    std::string pageBox;
    int page = -1;
    std::string question;          // the closing question's text ("" when none)
};

Seen g_seen;

double Aspect(int doc)
{
    DocRecord *d = DocGet(doc);
    return d->canvasWidth * d->mmPerPixelX / (d->canvasHeight * d->mmPerPixelY);
}

// Drag, drag off, resize with and without Synchronize, fit, close with the question.
DWORD WINAPI MouseScenario(void *)
{
    Seen &s = g_seen;
    HWND dlg = WaitPreview();
    if (!dlg) {
        s.why = "no preview";
        return 0;
    }
    ShotOf(dlg, AppIsJapanese() ? "preview_j" : "preview_e");
    DocRecord *d = DocGet(s.doc);
    const PrtCaps *c = PrtGetCaps();
    View v;
    if (!GetView(&v) || v.scale <= 0) {
        s.why = "no view";
        PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
        return 0;
    }
    // 1. move by the picture's middle
    double l, t, r, b;
    PictureRect(s.doc, &l, &t, &r, &b);
    double left0 = d->marginLeft, top0 = d->marginTop;
    s.mmX = d->mmPerPixelX, s.mmY = d->mmPerPixelY;
    POINT from = ScreenOf(v, (l + r) / 2, (t + b) / 2);
    POINT to = {from.x + 36, from.y + 24};
    Drag(from, to);
    SendMessageA(dlg, WM_NULL, 0, 0);
    s.moveDx = d->marginLeft - left0, s.moveDy = d->marginTop - top0;
    s.wantDx = 36 / v.scale * c->horzSize / c->horzRes;
    s.wantDy = 24 / v.scale * c->vertSize / c->vertRes;
    s.mmX2 = d->mmPerPixelX, s.mmY2 = d->mmPerPixelY;
    s.offsetNow = ItemText(dlg, 1038);
    s.offsetWant = Pair(d->marginLeft, d->marginTop);
    // 2. dragged off the view and let go there: put back
    s.keptLeft = d->marginLeft, s.keptTop = d->marginTop;
    PictureRect(s.doc, &l, &t, &r, &b);
    from = ScreenOf(v, (l + r) / 2, (t + b) / 2);
    RECT vr;
    GetWindowRect(v.window, &vr);
    Drag(from, POINT{vr.right + 40, (vr.top + vr.bottom) / 2});
    SendMessageA(dlg, WM_NULL, 0, 0);
    s.backLeft = d->marginLeft, s.backTop = d->marginTop;
    // 3. the bottom-right corner with Synchronize (on at opening)
    s.ratio0 = Aspect(s.doc);
    s.width0 = d->canvasWidth * d->mmPerPixelX;
    PictureRect(s.doc, &l, &t, &r, &b);
    from = ScreenOf(v, r, b);
    from.x -= 2, from.y -= 2;
    Drag(from, POINT{from.x + 40, from.y + 8});
    SendMessageA(dlg, WM_NULL, 0, 0);
    s.ratioSync = Aspect(s.doc);
    s.widthSync = d->canvasWidth * d->mmPerPixelX;
    // 4. and without
    SendMessageA(GetDlgItem(dlg, 1083), BM_CLICK, 0, 0);
    PictureRect(s.doc, &l, &t, &r, &b);
    from = ScreenOf(v, r, b);
    from.x -= 2, from.y -= 2;
    Drag(from, POINT{from.x + 30, from.y - 12});
    SendMessageA(dlg, WM_NULL, 0, 0);
    s.ratioFree = Aspect(s.doc);
    // 5. fit to the printable area
    SendMessageA(GetDlgItem(dlg, 1084), BM_CLICK, 0, 0);
    s.fitLeft = d->marginLeft, s.fitTop = d->marginTop;
    s.fitWidth = d->canvasWidth * d->mmPerPixelX, s.fitHeight = d->canvasHeight * d->mmPerPixelY;
    // 6. Close: the scale changed, so the question comes
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    s.question = AnswerMessage(IDYES);
    s.ok = 1;
    return 0;
}

class Preview : public ShellTest {
protected:
    static void SetUpTestSuite() { PixHubInitialize(1, nullptr, nullptr); }
    static void TearDownTestSuite() { PixHubEpilogue(); }
    void SetUp() override
    {
        ASSERT_GT(RasFileTypeCnt(), 0) << "raster core";
        PrtResetDialog();
    }
    void TearDown() override
    {
        PrtResetDialog();
        ShellTest::TearDown();
    }
    int OpenPages(const char *fixture)
    {
        DocOpenNow(PrintFixture(fixture).c_str());
        int doc = DocCount() - 1;
        PrtInitSettings(doc);
        PrtDialogInit(AppMainWindow());
        if (!PrtBuildPages(doc))
            return -1;
        return doc;
    }
};

TEST_F(Preview, ThePictureIsMovedResizedAndFittedWithTheMouse)
{
    for (int jp = 0; jp < 2; jp++) {
        SCOPED_TRACE(jp ? "Japanese" : "English");
        StartShell({jp});
        AppOpenCommandLineFiles("");
        int doc = OpenPages("quarters72.bmp");
        ASSERT_GE(doc, 0);
        ASSERT_TRUE(PrtCapsUsable(PrtGetCaps())) << "no printer";
        DocRecord *d = DocGet(doc);
        d->flags &= ~DOC_MODIFIED;
        g_seen = Seen();
        g_seen.doc = doc;
        HANDLE t = CreateThread(nullptr, 0, MouseScenario, nullptr, 0, nullptr);
        int result = PrtPreviewDlg(AppMainWindow(), doc, PrtGetCaps());
        WaitForSingleObject(t, 60000);
        CloseHandle(t);
        const Seen &s = g_seen;
        ASSERT_TRUE(s.ok) << s.why;
        EXPECT_EQ(result, 0) << "Close";
        const PrtCaps *c = PrtGetCaps();
        double px = (double)c->horzSize / c->horzRes; // one device pixel in mm
        // moved by the pointer's travel, scale untouched, readout follows
        EXPECT_NEAR(s.moveDx, s.wantDx, 3.5 * px);
        EXPECT_NEAR(s.moveDy, s.wantDy, 3.5 * px);
        EXPECT_GT(s.moveDx, 0);
        EXPECT_DOUBLE_EQ(s.mmX2, s.mmX);
        EXPECT_DOUBLE_EQ(s.mmY2, s.mmY);
        EXPECT_EQ(s.offsetNow, s.offsetWant);
        // let go outside the view: back where the last release left it
        EXPECT_DOUBLE_EQ(s.backLeft, s.keptLeft);
        EXPECT_DOUBLE_EQ(s.backTop, s.keptTop);
        // Synchronize keeps the 3:2 picture 3:2 while it grows; without it the shape follows
        EXPECT_NEAR(s.ratio0, 1.5, 1e-9);
        EXPECT_NEAR(s.ratioSync, 1.5, 1e-9);
        EXPECT_GT(s.widthSync, s.width0 + 1);
        EXPECT_GT(fabs(s.ratioFree - 1.5), 0.05);
        // fit to form size: at the printable area's corner, filling its width or height
        EXPECT_NEAR(s.fitLeft, (double)c->offsetX * c->horzSize / c->horzRes, 1e-9);
        EXPECT_NEAR(s.fitTop, (double)c->offsetY * c->vertSize / c->vertRes, 1e-9);
        EXPECT_TRUE(fabs(s.fitWidth - c->horzSize) < 1e-6 || fabs(s.fitHeight - c->vertSize) < 1e-6)
            << s.fitWidth << " x " << s.fitHeight;
        EXPECT_LE(s.fitWidth, c->horzSize + 1e-6);
        EXPECT_LE(s.fitHeight, c->vertSize + 1e-6);
        // the question, answered Yes: the scale becomes the file's resolution
        EXPECT_EQ(s.question, jp ? Bytes("解像度が変更されました。\nファイルの解像度を変更しますか？")
                                 : "Resolution was changed. \nDo you change the resolution of the file?");
        EXPECT_EQ(d->resX, (int)lround(2540.0 / (s.fitWidth / d->canvasWidth)));
        EXPECT_DOUBLE_EQ(d->mmPerPixelX, 2540.0 / d->resX);
        EXPECT_TRUE(d->flags & DOC_MODIFIED);
        EXPECT_EQ(PrtPreviewWindow(), nullptr);
        PrtFreePages(doc);
        ShellTest::TearDown();
    }
}

// Closes the preview as soon as it shows; a question that comes is answered No and its
// text kept. Ends when the preview is gone.
DWORD WINAPI CloseAtOnce(void *)
{
    Seen &s = g_seen;
    HWND dlg = WaitPreview();
    if (!dlg) {
        s.why = "no preview";
        return 0;
    }
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    for (int i = 0; i < 400 && PrtPreviewWindow(); i++) {
        for (HWND w : OwnDialogs())
            if (GetDlgItem(w, 0xFFFF)) {
                char text[512] = "";
                GetDlgItemTextA(w, 0xFFFF, text, sizeof text);
                s.question = text;
                PostMessageA(w, WM_COMMAND, IDNO, 0);
                Sleep(300);
            }
        Sleep(50);
    }
    s.ok = PrtPreviewWindow() == nullptr;
    return 0;
}

// A preview closed untouched asks nothing, whatever the resolution's scale looks like in
// binary, and a resolution set to what the picture has already leaves it unmodified.
TEST_F(Preview, ClosingUntouchedAsksNothingAndTheSameResolutionModifiesNothing)
{
    StartShell();
    AppOpenCommandLineFiles("");
    int doc = OpenPages("quarters72.bmp");
    ASSERT_GE(doc, 0);
    DocRecord *d = DocGet(doc);
    // (dots per 100 inches: the fixture's 72 dpi as its file holds it (71.98), 72, 96, 300 and
    // 118.11 dpi give scales no double holds exactly)
    const int kRes[][2] = {{d->resX, d->resY}, {7200, 7200}, {9600, 7200}, {30000, 11811}};
    for (const auto &res : kRes) {
        SCOPED_TRACE(std::to_string(res[0]) + " x " + std::to_string(res[1]));
        d = DocGet(doc);
        d->resX = res[0], d->resY = res[1];
        d->printFlags &= ~DOC_PRINT_SETUP; // the scale taken from this resolution
        PrtInitSettings(doc);
        d->flags &= ~DOC_MODIFIED;
        g_seen = Seen();
        g_seen.doc = doc;
        HANDLE t = CreateThread(nullptr, 0, CloseAtOnce, nullptr, 0, nullptr);
        int result = PrtPreviewDlg(AppMainWindow(), doc, PrtGetCaps());
        WaitForSingleObject(t, 60000);
        CloseHandle(t);
        EXPECT_EQ(result, 0);
        ASSERT_TRUE(g_seen.ok) << g_seen.why;
        EXPECT_EQ(g_seen.question, "") << "nothing was changed";
        EXPECT_FALSE(DocGet(doc)->flags & DOC_MODIFIED);
        EXPECT_EQ(DocGet(doc)->resX, res[0]);
        EXPECT_EQ(DocGet(doc)->resY, res[1]);
    }
    // the resolution the picture has: nothing to save; another one: modified
    d = DocGet(doc);
    d->flags &= ~DOC_MODIFIED;
    EXPECT_TRUE(PrtSetResolution(doc, d->resX, d->resY));
    EXPECT_FALSE(DocGet(doc)->flags & DOC_MODIFIED);
    EXPECT_TRUE(PrtSetResolution(doc, 15000, 15000));
    EXPECT_TRUE(DocGet(doc)->flags & DOC_MODIFIED);
    EXPECT_DOUBLE_EQ(DocGet(doc)->mmPerPixelX, 2540.0 / 15000);
    PrtFreePages(doc);
}

// Pages, the page box, a move without the question, and a second preview refused.
DWORD WINAPI PageScenario(void *)
{
    Seen &s = g_seen;
    HWND dlg = WaitPreview();
    if (!dlg) {
        s.why = "no preview";
        return 0;
    }
    // a second preview while this one is open does nothing
    s.ok = PrtPreviewDlg(AppMainWindow(), s.doc, PrtGetCaps()) == 0 ? 1 : 0;
    HWND box = GetDlgItem(dlg, 1180);
    SendMessageA(box, WM_SETTEXT, 0, (LPARAM) "99");
    Sleep(300);
    s.pageBox = ItemText(dlg, 1180);
    View v;
    GetView(&v);
    s.page = v.page;
    ShotOf(dlg, AppIsJapanese() ? "preview_page_j" : "preview_page_e");
    // only moved: no question on closing
    DocRecord *d = DocGet(s.doc);
    double l, t, r, b;
    PictureRect(s.doc, &l, &t, &r, &b);
    POINT from = ScreenOf(v, (l + r) / 2, (t + b) / 2);
    Drag(from, POINT{from.x - 20, from.y + 15});
    SendMessageA(dlg, WM_NULL, 0, 0);
    s.moveDx = d->marginLeft - 5.0;
    SendMessageA(GetDlgItem(dlg, 1082), BM_CLICK, 0, 0); // inches
    s.offsetNow = ItemText(dlg, 1038);
    s.offsetWant = Pair(d->marginLeft * 0.03937007874015748, d->marginTop * 0.03937007874015748);
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    s.question = AnswerMessage(IDNO);
    return 0;
}

TEST_F(Preview, ThePageBoxIsClampedAndAMoveAloneAsksNothing)
{
    for (int jp = 0; jp < 2; jp++) {
        SCOPED_TRACE(jp ? "Japanese" : "English");
        StartShell({jp});
        AppOpenCommandLineFiles("");
        int doc = OpenPages("three.gif");
        ASSERT_GE(doc, 0);
        ASSERT_EQ(DocGet(doc)->pageCount, 3);
        // one millimetre a pixel: a picture big enough on the paper view to take it by the middle
        DocGet(doc)->resX = DocGet(doc)->resY = 2540;
        DocGet(doc)->mmPerPixelX = DocGet(doc)->mmPerPixelY = 1.0;
        g_seen = Seen();
        g_seen.doc = doc;
        HANDLE t = CreateThread(nullptr, 0, PageScenario, nullptr, 0, nullptr);
        int result = PrtPreviewDlg(AppMainWindow(), doc, PrtGetCaps());
        WaitForSingleObject(t, 60000);
        CloseHandle(t);
        const Seen &s = g_seen;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(s.ok, 1) << "a second preview opened";
        EXPECT_EQ(s.pageBox, "2");
        EXPECT_EQ(s.page, 2);
        EXPECT_LT(s.moveDx, 0);
        EXPECT_EQ(s.offsetNow, s.offsetWant);
        EXPECT_EQ(s.question, "") << "a move alone asks nothing";
        PrtFreePages(doc);
        ShellTest::TearDown();
    }
}

} // namespace
