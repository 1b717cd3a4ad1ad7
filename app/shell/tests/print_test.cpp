// Printing to the machine's PDF printer (CUPS with cups-pdf, which Wine lists as its
// printer): pages counted by pdfinfo, the picture's place, size and pixels checked on
// pages rendered by pdftoppm against pictures ImageMagick made; the print pages of
// animations against ImageMagick's own composition of the frames.
#include "shell_fixture.h"
#include "printtest.h"
#include "print.h"
#include "testutil.h"
#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

// Pixels of a P6 file as rows of R, G, B from the top.
bool ReadPpm(const std::string &path, int *w, int *h, std::vector<BYTE> *rgb)
{
    std::vector<unsigned char> b = TestReadFile(path);
    int maxv = 0, n = 0;
    if (b.size() < 2 || sscanf((const char *)b.data(), "P6 %d %d %d%n", w, h, &maxv, &n) < 3)
        return false;
    size_t start = (size_t)n + 1;
    if (b.size() < start + (size_t)*w * *h * 3)
        return false;
    rgb->assign(b.begin() + start, b.begin() + start + (size_t)*w * *h * 3);
    return true;
}

std::vector<BYTE> ImageRgb(const TileImage *image)
{
    std::vector<BYTE> out;
    BMIF *d = TileImageToDib(image);
    if (!d)
        return out;
    int stride = RasStride(d->biWidth, 24);
    for (int y = d->biHeight - 1; y >= 0; y--)
        for (int x = 0; x < d->biWidth; x++) {
            const BYTE *p = RasBmifBits(d) + (size_t)y * stride + x * 3;
            out.push_back(p[2]), out.push_back(p[1]), out.push_back(p[0]);
        }
    RasFree(d);
    return out;
}

int TypeIndexOf(const char *pattern)
{
    for (int i = 1; i < RasFileTypeCnt(); i++)
        if (RasFileExtType(i) && lstrcmpiA(RasFileExtType(i), pattern) == 0)
            return i;
    return -1;
}

// A name for the printed document that no other run of the machine prints.
std::string Token(const char *what)
{
    static int n;
    char t[64];
    snprintf(t, sizeof t, "prt%lux%lux%d%s", GetCurrentProcessId(), GetTickCount() % 100000, ++n, what);
    return t;
}

class Print : public ShellTest {
protected:
    static void SetUpTestSuite() { PixHubInitialize(1, nullptr, nullptr); }
    static void TearDownTestSuite() { PixHubEpilogue(); }
    void SetUp() override
    {
        ASSERT_GT(RasFileTypeCnt(), 0) << "raster core";
        StartShell();
        AppOpenCommandLineFiles("");
        PrtResetDialog();
    }
    void TearDown() override
    {
        PrtResetDialog();
        ShellTest::TearDown();
    }
    // Opens a fixture as document 0 and names it after the token (the PDF's name).
    DocRecord *Open(const char *fixture, const std::string &token)
    {
        DocOpenNow(PrintFixture(fixture).c_str());
        DocRecord *d = DocGet(0);
        // (the printer keeps only the first 60 or so characters of a document's name)
        if (d)
            snprintf(d->name, sizeof d->name, "Z:\\%s.bmp", token.c_str());
        return d;
    }
};

TEST_F(Print, APictureAt72DpiPrintsOnOnePageAtItsSizeFiveMillimetresFromTheCorner)
{
    std::string token = Token("q72");
    DocRecord *d = Open("quarters72.bmp", token);
    ASSERT_NE(d, nullptr);
    // (the BMP's pixels per metre come back as dots per 100 inches, 72 dpi within rounding)
    ASSERT_NEAR(d->resX, 7200, 5);
    int res = d->resX;
    Answerer a;
    StartAnswering(&a);
    EXPECT_EQ(PrtPrint(AppMainWindow(), 0), 1);
    StopAnswering(&a);
    EXPECT_EQ(a.printDialogs, 1);
    EXPECT_DOUBLE_EQ(d->mmPerPixelX, 2540.0 / res);
    EXPECT_DOUBLE_EQ(d->mmPerPixelY, 2540.0 / d->resY);
    EXPECT_DOUBLE_EQ(d->marginLeft, 5.0);
    EXPECT_DOUBLE_EQ(d->marginTop, 5.0);
    EXPECT_EQ(d->pages, nullptr) << "the pages live only for one print";
    const PrtCaps *c = PrtGetCaps();
    EXPECT_GT(c->horzRes, 0);
    double w = 120 * 2540.0 / res, h = 80 * 2540.0 / d->resY;
    PdfResult r = CheckPrintedPdf(token, 5, 5, w, h, {"quarters.ppm"});
    ASSERT_TRUE(r.found) << r.text;
    EXPECT_EQ(r.pages, 1) << r.text;
    EXPECT_NEAR(r.paperWidth, 210, 1) << r.text;
    ASSERT_EQ(r.page.size(), 1u) << r.text;
    EXPECT_LE(r.page[0].diff, 60) << r.text;
    EXPECT_LE(r.page[0].ring, 40) << r.text;
    EXPECT_NEAR(r.page[0].left, 5.0, 0.8) << r.text;
    EXPECT_NEAR(r.page[0].top, 5.0, 0.8) << r.text;
    EXPECT_NEAR(r.page[0].width, w, 0.8) << r.text;
    EXPECT_NEAR(r.page[0].height, h, 0.8) << r.text;
}

TEST_F(Print, APictureAt150DpiPrintsAtItsOwnResolution)
{
    std::string token = Token("q150");
    DocRecord *d = Open("quarters150.bmp", token);
    ASSERT_NE(d, nullptr);
    ASSERT_NEAR(d->resX, 15000, 5);
    double w = 120 * 2540.0 / d->resX, h = 80 * 2540.0 / d->resY;
    Answerer a;
    StartAnswering(&a);
    EXPECT_EQ(PrtPrint(AppMainWindow(), 0), 1);
    StopAnswering(&a);
    PdfResult r = CheckPrintedPdf(token, 5, 5, w, h, {"quarters.ppm"});
    ASSERT_TRUE(r.found) << r.text;
    ASSERT_EQ(r.pages, 1) << r.text;
    ASSERT_EQ(r.page.size(), 1u) << r.text;
    EXPECT_LE(r.page[0].diff, 60) << r.text;
    EXPECT_LE(r.page[0].ring, 40) << r.text;
    EXPECT_NEAR(r.page[0].width, w, 0.8) << r.text;
    EXPECT_NEAR(r.page[0].height, h, 0.8) << r.text;
}

// Each frame state that stays on screen is a page: against ImageMagick's composition.
TEST_F(Print, ThePagesAreTheAnimationStatesThatStayOnScreen)
{
    struct Case {
        const char *file;
        int animated;       // keep the GIF type (else the document is to be saved as BMP)
        std::vector<std::string> pages;
    } cases[] = {
        {"three.gif", 1, {"three_0.ppm", "three_1.ppm", "three_2.ppm"}},
        {"three.gif", 0, {"three_0.ppm", "alone_1.ppm", "alone_2.ppm"}},
        {"nodelay.gif", 1, {"nodelay_2.ppm"}},
        {"dispose3.gif", 1, {"dispose3_0.ppm", "dispose3_1.ppm", "dispose3_2.ppm"}},
    };
    int bmp = TypeIndexOf("*.bmp");
    ASSERT_GT(bmp, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.animated ? " as GIF" : " as BMP"));
        DocOpenNow(PrintFixture(c.file).c_str());
        int doc = DocCount() - 1;
        DocRecord *d = DocGet(doc);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->frameCount, 3);
        if (!c.animated)
            d->saveType = bmp;
        ASSERT_EQ(PrtBuildPages(doc), 1);
        ASSERT_EQ(d->pageCount, (int)c.pages.size());
        for (size_t i = 0; i < c.pages.size(); i++) {
            int w, h;
            std::vector<BYTE> want;
            ASSERT_TRUE(ReadPpm(PrintFixture(c.pages[i].c_str()), &w, &h, &want));
            EXPECT_EQ(d->pages[i]->width, w);
            EXPECT_EQ(ImageRgb(d->pages[i]), want) << "page " << i;
        }
        EXPECT_EQ(PrtBuildPages(doc), 1) << "built pages are kept";
        PrtFreePages(doc);
        EXPECT_EQ(d->pages, nullptr);
        EXPECT_EQ(d->pageCount, 0);
        DocDestroy(doc, nullptr);
    }
}

TEST_F(Print, AnAnimationPrintsOnePagePerStateAndTheDialogsPageRangeHolds)
{
    std::string token = Token("anim");
    ASSERT_NE(Open("three.gif", token), nullptr);
    double w = 60 * 2540.0 / DocGet(0)->resX, h = 40 * 2540.0 / DocGet(0)->resY;
    Answerer a;
    StartAnswering(&a);
    EXPECT_EQ(PrtPrint(AppMainWindow(), 0), 1);
    StopAnswering(&a);
    PdfResult r = CheckPrintedPdf(token, 5, 5, w, h, {"three_0.ppm", "three_1.ppm", "three_2.ppm"});
    ASSERT_TRUE(r.found) << r.text;
    EXPECT_EQ(r.pages, 3) << r.text;
    ASSERT_EQ(r.page.size(), 3u) << r.text;
    for (int i = 0; i < 3; i++) {
        EXPECT_LE(r.page[i].diff, 60) << i << "\n" << r.text;
        EXPECT_LE(r.page[i].ring, 40) << i << "\n" << r.text;
    }
    // pages 2 to 3 only
    std::string token2 = Token("range");
    snprintf(DocGet(0)->name, sizeof DocGet(0)->name, "Z:\\%s.gif", token2.c_str());
    Answerer b;
    b.fromPage = 2, b.toPage = 3;
    StartAnswering(&b);
    EXPECT_EQ(PrtPrint(AppMainWindow(), 0), 1);
    StopAnswering(&b);
    EXPECT_TRUE(PrtDialogRecord()->Flags & PD_NOPAGENUMS) << "the page range is offered for one print only";
    PdfResult r2 = CheckPrintedPdf(token2, 5, 5, w, h, {"three_1.ppm", "three_2.ppm"});
    ASSERT_TRUE(r2.found) << r2.text;
    EXPECT_EQ(r2.pages, 2) << r2.text;
    for (size_t i = 0; i < r2.page.size(); i++)
        EXPECT_LE(r2.page[i].diff, 60) << i << "\n" << r2.text;
}

TEST_F(Print, ACancelledPrintDialogPrintsNothingAndFreesThePages)
{
    ASSERT_NE(Open("three.gif", Token("cancel")), nullptr);
    Answerer a;
    a.printAnswer = IDCANCEL;
    StartAnswering(&a);
    EXPECT_EQ(PrtPrint(AppMainWindow(), 0), 0);
    StopAnswering(&a);
    EXPECT_EQ(a.printDialogs, 1);
    EXPECT_EQ(a.abortDialogs, 0);
    EXPECT_EQ(DocGet(0)->pages, nullptr);
}

// The abort dialog's button, clicked as soon as it is made (posted from a hook on the
// printing thread, so that the click waits before the first page is done).
HHOOK g_abortHook;
int g_abortClicks;
LRESULT CALLBACK ClickAbortWhenMade(int code, WPARAM wp, LPARAM lp)
{
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTA *cs = ((CBT_CREATEWNDA *)lp)->lpcs;
        char caption[64] = "";
        if (cs->hwndParent)
            GetWindowTextA(cs->hwndParent, caption, sizeof caption);
        if ((UINT_PTR)cs->hMenu == IDCANCEL && (!strcmp(caption, "Now Printing") || Bytes("印刷中") == caption)) {
            PostMessageA((HWND)wp, BM_CLICK, 0, 0);
            g_abortClicks++;
        }
    }
    return CallNextHookEx(g_abortHook, code, wp, lp);
}

TEST_F(Print, AbortStopsThePrintingAndTheNextPrintIsWhole)
{
    std::vector<std::string> aborted;
    for (int jp = 0; jp < 2; jp++) {
        SCOPED_TRACE(jp ? "Japanese" : "English");
        AppSetJapanese(jp);
        aborted.push_back(Token(jp ? "abortj" : "aborte"));
        ASSERT_NE(Open("three.gif", aborted.back()), nullptr);
        Answerer a;
        StartAnswering(&a);
        g_abortClicks = 0;
        g_abortHook = SetWindowsHookExA(WH_CBT, ClickAbortWhenMade, nullptr, GetCurrentThreadId());
        int printed = PrtPrint(AppMainWindow(), 0);
        UnhookWindowsHookEx(g_abortHook);
        StopAnswering(&a);
        EXPECT_EQ(printed, 0);
        EXPECT_EQ(a.printDialogs, 1);
        EXPECT_EQ(g_abortClicks, 1);
        EXPECT_TRUE(a.messages.empty()) << a.messages[0];
        EXPECT_EQ(PrtAbortWindow(), nullptr);
        EXPECT_TRUE(IsWindowEnabled(AppMainWindow()));
        EXPECT_EQ(DocGet(0)->pages, nullptr);
        DocDestroy(0, nullptr);
    }
    // a print after the aborted ones is whole (the abort is not left standing)
    std::string token = Token("afterabort");
    ASSERT_NE(Open("three.gif", token), nullptr);
    double w = 60 * 2540.0 / DocGet(0)->resX, h = 40 * 2540.0 / DocGet(0)->resY;
    Answerer a;
    StartAnswering(&a);
    EXPECT_EQ(PrtPrint(AppMainWindow(), 0), 1);
    StopAnswering(&a);
    EXPECT_TRUE(a.messages.empty()) << a.messages[0];
    PdfResult r = CheckPrintedPdf(token, 5, 5, w, h, {"three_0.ppm", "three_1.ppm", "three_2.ppm"});
    ASSERT_TRUE(r.found) << r.text;
    EXPECT_EQ(r.pages, 3) << r.text;
    // the printer takes the jobs in turn: the aborted ones, had any of their pages reached
    // it, would be there by now (an aborted document is dropped whole)
    for (const std::string &t : aborted) {
        PdfResult ra = CheckPrintedPdf(t, 5, 5, w, h, {}, 5);
        EXPECT_FALSE(ra.found) << t << "\n" << ra.text;
    }
}

// In the preview: the picture fitted to the printable area, then Print. Done from a timer
// of the test's thread inside the preview's modal loop.
struct PreviewSeen {
    int fitted = 0;                       // Fit was pressed and Print posted
    double left = 0, top = 0, mmX = 0, mmY = 0; // the layout the preview made
    DWORD shown = 0;                      // tick count when the preview was first seen
};
PreviewSeen *g_preview;

void CALLBACK FitAndPrint(HWND, UINT, UINT_PTR, DWORD)
{
    PreviewSeen *s = g_preview;
    HWND dlg = PrtPreviewWindow();
    if (!s || s->fitted || !dlg || !IsWindowVisible(dlg))
        return;
    if (!s->shown)
        s->shown = GetTickCount();
    if (GetTickCount() - s->shown < 500)
        return;
    s->fitted = 1;
    SendMessageA(GetDlgItem(dlg, 1084), BM_CLICK, 0, 0);
    DocRecord *d = DocGet(0);
    s->left = d->marginLeft, s->top = d->marginTop, s->mmX = d->mmPerPixelX, s->mmY = d->mmPerPixelY;
    PostMessageA(dlg, WM_COMMAND, IDOK, 0);
}

TEST_F(Print, TheLayoutMadeInThePreviewIsPrinted)
{
    std::string token = Token("pvfit");
    DocRecord *d = Open("quarters72.bmp", token);
    ASSERT_NE(d, nullptr);
    int resX = d->resX;
    Answerer a;
    a.messageAnswer = IDNO; // keep the file's resolution; the layout stays for this print
    StartAnswering(&a);
    PreviewSeen seen;
    g_preview = &seen;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, FitAndPrint);
    PrtPreviewCommand(AppMainWindow(), 0);
    KillTimer(nullptr, timer);
    g_preview = nullptr;
    StopAnswering(&a);
    ASSERT_TRUE(seen.fitted) << "no preview";
    EXPECT_EQ(a.printDialogs, 1);
    ASSERT_EQ(a.messages.size(), 1u) << "the question of the changed scale";
    EXPECT_EQ(d->resX, resX) << "answered No";
    EXPECT_EQ(d->pages, nullptr);
    const PrtCaps *c = PrtGetCaps();
    // fitted: at the printable area's corner, filling its width or its height
    EXPECT_GT(seen.mmX, 2540.0 / resX);
    double w = 120 * seen.mmX, h = 80 * seen.mmY;
    EXPECT_TRUE(fabs(w - c->horzSize) < 0.01 || fabs(h - c->vertSize) < 0.01) << w << " x " << h;
    PdfResult r = CheckPrintedPdf(token, seen.left, seen.top, w, h, {"quarters.ppm"});
    ASSERT_TRUE(r.found) << r.text;
    EXPECT_EQ(r.pages, 1) << r.text;
    ASSERT_EQ(r.page.size(), 1u) << r.text;
    EXPECT_LE(r.page[0].diff, 60) << r.text;
    // The program's millimetres are the printer's HORZSIZE / HORZRES per pixel, and HORZSIZE
    // is a whole number of millimetres: the picture that fills the printable width is that
    // many printer pixels wide, which the paper measures slightly wider (209 "millimetres"
    // of an A4 page are 2480 pixels at 300 dpi, 209.97 mm of paper).
    double kx = (double)c->horzRes / c->horzSize * r.paperWidth / c->paperWidth;
    double ky = (double)c->vertRes / c->vertSize * r.paperHeight / c->paperHeight;
    EXPECT_NEAR(r.page[0].left, seen.left * kx, 0.8) << r.text;
    EXPECT_NEAR(r.page[0].top, seen.top * ky, 0.8) << r.text;
    EXPECT_NEAR(r.page[0].width, w * kx, 0.8) << r.text;
    EXPECT_NEAR(r.page[0].height, h * ky, 0.8) << r.text;
}

// The abort dialog's two templates, for the eye.
TEST_F(Print, TheAbortDialogShowsInBothLanguages)
{
    for (int jp = 0; jp < 2; jp++) {
        AppSetJapanese(jp);
        HWND d = CreateDialogA(AppModule(), DlgMakeName("printAbortDlg"), AppMainWindow(), nullptr);
        ASSERT_NE(d, nullptr);
        ShowWindow(d, SW_SHOW);
        PumpFor(300);
        ShotOf(d, jp ? "abort_j" : "abort_e");
        char text[64] = "";
        GetDlgItemTextA(d, IDCANCEL, text, sizeof text);
        EXPECT_STREQ(text, jp ? Bytes("中止").c_str() : "Abort");
        DestroyWindow(d);
    }
}

// A resolution of 0 or less gives no scale: nothing divides by it.
TEST_F(Print, AResolutionOfZeroOrLessTakesTheSettingsScale)
{
    for (int res : {0, -7200}) {
        DocRecord *d = Open("quarters72.bmp", Token("zero"));
        ASSERT_NE(d, nullptr);
        d->resX = res;
        AppIni.mmPerPixelX = 0.25, AppIni.mmPerPixelY = 0.5;
        PrtInitSettings(0);
        EXPECT_DOUBLE_EQ(d->mmPerPixelX, 0.25) << res;
        EXPECT_DOUBLE_EQ(d->mmPerPixelY, 0.5) << res;
        d->flags &= ~DOC_MODIFIED;
        EXPECT_EQ(PrtSetResolution(0, res, 7200), 0);
        EXPECT_EQ(PrtSetResolution(0, 7200, res), 0);
        EXPECT_DOUBLE_EQ(d->mmPerPixelX, 0.25);
        EXPECT_FALSE(d->flags & DOC_MODIFIED);
        DocDestroy(0, nullptr);
    }
    // a settings file that says 0 too: the default 72 dpi scale
    DocRecord *d = Open("quarters72.bmp", Token("zero2"));
    d->resY = 0;
    AppIni.mmPerPixelX = AppIni.mmPerPixelY = 0;
    PrtInitSettings(0);
    EXPECT_DOUBLE_EQ(d->mmPerPixelX, 2540.0 / 7200);
    EXPECT_DOUBLE_EQ(d->mmPerPixelY, 2540.0 / 7200);
}

TEST_F(Print, ResolutionSetupStoresTheResolutionAndMarksTheDocumentModified)
{
    DocRecord *d = Open("quarters72.bmp", Token("res"));
    ASSERT_NE(d, nullptr);
    PrtInitSettings(0);
    d->flags &= ~DOC_MODIFIED;
    EXPECT_EQ(PrtSetResolution(0, 30000, 30000), 1);
    EXPECT_EQ(d->resX, 30000);
    EXPECT_DOUBLE_EQ(d->mmPerPixelX, 2540.0 / 30000);
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    EXPECT_EQ(PrtSetResolution(5, 30000, 30000), 0) << "no such document";
}

TEST_F(Print, PlacingMapsPicturePixelsToPrinterPixelsBothWays)
{
    PrtCaps c = {2400, 3300, 203, 279, 2550, 3508, 75, 104};
    DocRecord d = {};
    d.canvasWidth = 120, d.canvasHeight = 80;
    d.mmPerPixelX = d.mmPerPixelY = 2540.0 / 7200;
    d.marginLeft = d.marginTop = 10.0;
    double x, y, px, py;
    PrtImageToDevice(&c, &d, 10, 20, &x, &y);
    EXPECT_NEAR(x, 2400 * (10 * d.mmPerPixelX + 10) / 203, 1e-9);
    PrtDeviceToImage(&c, &d, x, y, &px, &py);
    EXPECT_NEAR(px, 10, 1e-9);
    EXPECT_NEAR(py, 20, 1e-9);
    // wholly inside: the whole picture, at its size
    RECT s, dev;
    ASSERT_TRUE(PrtPlacePicture(&c, &d, nullptr, &s, &dev));
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.right, 120);
    EXPECT_EQ(s.bottom, 80);
    EXPECT_NEAR(dev.right - dev.left, 2400 * 120 * d.mmPerPixelX / 203, 1);
    // partly off the printable area's left edge: only what falls on it
    d.marginLeft = 5;
    ASSERT_TRUE(PrtPlacePicture(&c, &d, nullptr, &s, &dev));
    EXPECT_EQ(s.left, (int)((75.0 * 203 / 2400 - 5) / d.mmPerPixelX));
    EXPECT_EQ(s.right, 120);
    EXPECT_LE(dev.left, 75);
    EXPECT_GT(dev.right, 75);
    // wholly off the paper, and a printer that tells no size
    d.marginLeft = 500;
    EXPECT_FALSE(PrtPlacePicture(&c, &d, nullptr, &s, &dev));
    d.marginLeft = 10;
    PrtCaps none = {};
    EXPECT_FALSE(PrtPlacePicture(&none, &d, nullptr, &s, &dev));
}

} // namespace
