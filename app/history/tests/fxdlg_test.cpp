// The effect commands and their dialogs in both languages: each dialog is opened through
// its command handler and driven through its controls from a timer of this thread (inside
// the dialog's modal loop); the frame is compared with the effect computed directly by the
// filter library, during the dialog (the live preview), after Cancel (the untouched
// picture with its alpha plane) and after OK (one record whose undo and redo give back
// both pictures exactly).
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "../../shell/tests/shell_fixture.h"
#include "doc.h"
#include "hist.h"
#include "fx.h"
#include "fx_dlg.h"
#include "../../shell/newpic.h"
#include "fx_test_util.h"

namespace {

typedef std::function<void(HWND dialog)> Step;

struct Script {
    std::vector<Step> steps;  // one per timer tick
    size_t next = 0;          // the next step
    int idle = 0;             // ticks after the last step (a dialog left open is cancelled)
    std::vector<std::string> dialogs; // captions seen
} g_script;

HWND g_found;
BOOL CALLBACK FindDialogProc(HWND w, LPARAM)
{
    char cls[32];
    GetClassNameA(w, cls, sizeof cls);
    if (!strcmp(cls, "#32770") && IsWindowVisible(w) && IsWindowEnabled(w))
        g_found = w;
    return TRUE;
}

// The enabled dialog of this thread (the effect dialog; the progress indicator disables it).
HWND ThreadDialog()
{
    g_found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialogProc, 0);
    return g_found;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    static int busy;
    if (busy || ProgIsActive())
        return;
    HWND d = ThreadDialog();
    if (!d)
        return;
    busy++;
    if (g_script.next < g_script.steps.size()) {
        char caption[128] = "";
        GetWindowTextA(d, caption, sizeof caption);
        if (g_script.next == 0)
            g_script.dialogs.push_back(caption);
        g_script.steps[g_script.next++](d);
    } else if (++g_script.idle > 40) {
        ADD_FAILURE() << "the dialog stayed open after the script";
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    }
    busy--;
}

// Runs open() (which shows a modal dialog) while the steps drive the dialog.
void RunScripted(const std::function<void()> &open, const std::vector<Step> &steps)
{
    g_script = Script();
    g_script.steps = steps;
    UINT_PTR t = SetTimer(nullptr, 0, 40, Tick);
    open();
    KillTimer(nullptr, t);
    EXPECT_EQ(g_script.next, steps.size()) << "steps not run";
}

// ---- steps ----
Step Scroll(int bar, int pos)
{
    return [=](HWND d) {
        SendMessageA(d, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos), (LPARAM)GetDlgItem(d, bar));
    };
}
Step Type(int edit, const char *text)
{
    std::string t = text;
    return [=](HWND d) { SetDlgItemTextA(d, edit, t.c_str()); };
}
Step Click(int id)
{
    return [=](HWND d) { SendMessageA(GetDlgItem(d, id), BM_CLICK, 0, 0); };
}
Step Choose(int list, int index)
{
    return [=](HWND d) {
        SendDlgItemMessageA(d, list, CB_SETCURSEL, index, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), (LPARAM)GetDlgItem(d, list));
    };
}
Step Wait() { return [](HWND) {}; }
Step Press(int id)
{
    return [=](HWND d) { PostMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(d, id)); };
}
Step Text(int id, const char *want)
{
    std::string w = want;
    return [=](HWND d) {
        char have[64] = "";
        GetDlgItemTextA(d, id, have, sizeof have);
        EXPECT_EQ(std::string(have), w) << "control " << id;
    };
}
Step Shot(const std::string &name)
{
    return [=](HWND d) {
        RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        SaveWindowShot(d, name);
    };
}

// ---- pictures ----
DibPtr FramePicture(int doc = 0, int frame = 0)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    return DibPtr(k && k->image ? TileImageToDib(k->image) : nullptr);
}

std::vector<BYTE> Rows(const BMIF *d)
{
    std::vector<BYTE> v;
    if (!d)
        return v;
    DibPtr c(d->biBitCount == 24 ? nullptr : FxCopy24(d));
    const BMIF *p = c ? c.get() : d;
    for (int y = 0; y < p->biHeight; y++)
        for (int x = 0; x < p->biWidth; x++) {
            const BYTE *q = PixelAt(p, x, y);
            v.insert(v.end(), q, q + 3);
        }
    return v;
}

std::vector<BYTE> AlphaBytes(int doc = 0, int frame = 0)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    std::vector<BYTE> v;
    if (!k || !k->alpha)
        return v;
    BYTE *b = PlaneToBytes(k->alpha);
    v.assign(b, b + (size_t)k->width * k->height);
    RasFree(b);
    return v;
}

class FxDialogs : public ShellTest {
protected:
    DibPtr source;          // the frame's picture as made
    std::vector<BYTE> alpha; // its alpha plane

    // Document 0 with one frame of w x h noise (with a white block for the colour
    // substitution) and an alpha plane.
    void NewFrame(int w, int h)
    {
        while (DocCount() > 0)
            DocDestroy(0, nullptr);
        ASSERT_TRUE(DocAddSlot());
        source = MakeDib(w, h, [](int x, int y) {
            if (x < 3 && y < 3)
                return Bgr{255, 255, 255};
            unsigned v = (unsigned)(x * 73856093u) ^ (unsigned)(y * 19349663u);
            v *= 2654435761u;
            return Bgr{(BYTE)(v >> 8), (BYTE)(v >> 16), (BYTE)(v >> 24)};
        });
        alpha.resize((size_t)w * h);
        for (size_t i = 0; i < alpha.size(); i++)
            alpha[i] = (BYTE)(i * 7);
        ASSERT_TRUE(DocAddFrame(0, source.get(), alpha.data(), 0, 0, 0, 0, 0, 600, 0, 0, nullptr, 0, 0, 0));
    }
    void Undo(int redo)
    {
        KomaRecord *k = DocGetFrame(0, 0);
        UiRect r;
        int rf = 0, wf = 0;
        ASSERT_TRUE(redo ? HistRedoStep(0, 0, &k->image, &k->alpha, &r, &rf, &wf)
                         : HistUndoStep(0, 0, &k->image, &k->alpha, &r, &rf, &wf));
        k->width = k->image->width;
        k->height = k->image->height;
    }
};

// One effect dialog: how to drive it, what it should show, what it should record.
struct DialogCase {
    const char *name;
    void (*command)(void);
    std::vector<Step> steps;                         // the changes (OK or Cancel follow)
    std::function<BMIF *(const BMIF *)> expected;    // the effect of the source
    std::function<void(const HistRecord *)> record;  // checks of the record's parameters
    int previewAfterSteps;                            // the frame shows the effect before OK
};

std::vector<DialogCase> Cases()
{
    std::vector<DialogCase> c;
    c.push_back({"emboss", FxCmdEnbos, {Scroll(1154, 3), Text(1155, "3"), Click(1148), Click(40042)},
                 [](const BMIF *s) { return FxEmbossImage(s, 1, 0, 128, 0, 0, 3); },
                 [](const HistRecord *r) {
                     ASSERT_EQ(r->type, HistEmboss);
                     const HistEmbossRec *e = (const HistEmbossRec *)r;
                     EXPECT_EQ(e->force, 1);
                     EXPECT_EQ(e->oil, 0);
                     EXPECT_EQ((BYTE)e->offset, 128);
                     EXPECT_EQ(e->right, 0);
                     EXPECT_EQ(e->down, 0);
                     EXPECT_EQ(e->depth, 3);
                 },
                 1});
    c.push_back({"sharpen", FxCmdSharp, {Type(1152, "5"), Click(40042), Text(1058, "20")},
                 [](const BMIF *s) { return FxSharpenImage(s, 1, 5); },
                 [](const HistRecord *r) {
                     ASSERT_EQ(r->type, HistSharpen);
                     EXPECT_EQ(((const HistSharpenRec *)r)->force, 1);
                     EXPECT_EQ(((const HistSharpenRec *)r)->strength, 5);
                 },
                 1});
    c.push_back({"button", FxCmdMkBtn, {Scroll(1154, 4), Type(1152, "30"), Text(1155, "4")},
                 [](const BMIF *s) { return FxButtonImage(s, 30, 4); },
                 [](const HistRecord *r) {
                     ASSERT_EQ(r->type, HistButton);
                     EXPECT_EQ(((const HistButtonRec *)r)->colorDelta, 30);
                     EXPECT_EQ(((const HistButtonRec *)r)->borderWidth, 4);
                     EXPECT_EQ(AppIni.mkBtnColosub, 30);
                     EXPECT_EQ(AppIni.mkBtnBorderW, 4);
                 },
                 1});
    // red to 306 ("50"), then brightness to 614 ("19"): every channel 102 above its hand setting
    c.push_back({"colour", FxCmdColor,
                 {Scroll(1112, 306), Text(1108, "50"), Scroll(1115, 614), Text(1108, "152"), Text(1109, "102"),
                  Text(1110, "102"), Text(1111, "19")},
                 [](const BMIF *s) { return RasCreateColorChgBMIF(s, 152, 102, 102); },
                 [](const HistRecord *r) {
                     ASSERT_EQ(r->type, HistColorChange);
                     const HistColorChangeRec *e = (const HistColorChangeRec *)r;
                     EXPECT_EQ(e->mono, 0);
                     EXPECT_EQ(e->red, 152);
                     EXPECT_EQ(e->green, 102);
                     EXPECT_EQ(e->blue, 102);
                 },
                 1});
    c.push_back({"colour count", FxCmdColsub, {Choose(1117, 3), Choose(1117, 8)},
                 [](const BMIF *s) { return FxConvertDibDepth(s, 8); },
                 [](const HistRecord *r) {
                     ASSERT_EQ(r->type, HistColorDepth);
                     EXPECT_EQ(((const HistColorDepthRec *)r)->bits, 8);
                 },
                 1});
    // the green channel alone through the identity curve bent at one point of the editor
    c.push_back({"tone curve", FxCmdToneCurve,
                 {Choose(1174, 2),
                  [](HWND d) {
                      HWND ed = FindWindowExA(GetDlgItem(d, 1177), nullptr, "ToneCurveViewClass", nullptr);
                      ASSERT_NE(ed, nullptr);
                      RECT r;
                      GetClientRect(ed, &r);
                      LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 4);
                      SendMessageA(ed, WM_LBUTTONDOWN, MK_LBUTTON, at);
                      SendMessageA(ed, WM_LBUTTONUP, 0, at);
                  },
                  Wait(), Wait(), Wait(), Wait(), Wait(), Wait(), Wait(), Wait(), Wait(), Wait(), Wait(), Wait(),
                  Wait(), Wait(), Wait()},
                 [](const BMIF *) { return (BMIF *)nullptr; }, // from the record's own table
                 [](const HistRecord *r) {
                     ASSERT_EQ(r->type, HistToneCurve);
                     const HistToneCurveRec *e = (const HistToneCurveRec *)r;
                     EXPECT_EQ(e->red, 0);
                     EXPECT_EQ(e->green, 1);
                     EXPECT_EQ(e->blue, 0);
                     EXPECT_GT(e->table[128], 128); // bent upwards
                 },
                 1});
    // OK before the outline's delayed preview ran: the frame must still show threshold 40
    c.push_back({"outline", FxCmdOutlineExt,
                 {[](HWND d) {
                      if (IsDlgButtonChecked(d, 1178))
                          SendMessageA(GetDlgItem(d, 1178), BM_CLICK, 0, 0);
                  },
                  Type(1032, "40")},
                 [](const BMIF *s) { return FxOutlineImage(s, 0, 40, nullptr, nullptr); },
                 [](const HistRecord *r) {
                     ASSERT_EQ(r->type, HistOutline);
                     EXPECT_EQ(((const HistOutlineRec *)r)->fill, 0);
                     EXPECT_EQ(((const HistOutlineRec *)r)->threshold, 40);
                     EXPECT_EQ(AppIni.outlineExtNum, 40);
                 },
                 0});
    return c;
}

// The picture a case should give: from the filter, or for the tone curve from the table
// the record kept (the editor's geometry decides the table).
std::vector<BYTE> Want(const DialogCase &c, const BMIF *source, const HistRecord *record)
{
    BMIF *w = c.expected(source);
    if (!w && record && record->type == HistToneCurve) {
        const HistToneCurveRec *e = (const HistToneCurveRec *)record;
        w = FxToneCurveImage(source, e->table, e->red, e->green, e->blue);
    }
    DibPtr p(w);
    return Rows(p.get());
}

TEST_F(FxDialogs, EachDialogPreviewsGivesBackTheUntouchedPictureOnCancelAndRecordsOnOk)
{
    StartShell();
    for (int ja = 0; ja < 2; ja++) {
        AppSetJapanese(ja);
        for (const DialogCase &c : Cases()) {
            SCOPED_TRACE(std::string(c.name) + (ja ? " (Japanese)" : " (English)"));
            NewFrame(24, 16);
            std::vector<BYTE> original = Rows(source.get());
            std::vector<BYTE> want = Want(c, source.get(), nullptr);
            // Cancel after the changes: the untouched picture, its alpha plane, no record
            std::vector<Step> steps = c.steps;
            if (c.previewAfterSteps && !want.empty())
                steps.push_back([&](HWND) { EXPECT_EQ(Rows(FramePicture().get()), want) << "preview"; });
            steps.push_back(Shot(std::string("fx_") + c.name + (ja ? "_ja" : "_en")));
            steps.push_back(Press(IDCANCEL));
            RunScripted(c.command, steps);
            EXPECT_EQ(Rows(FramePicture().get()), original);
            EXPECT_EQ(AlphaBytes(), alpha);
            EXPECT_FALSE(HistCanUndo(0, 0));
            // OK: the frame holds the effect at once (no paint in between), one record
            steps = c.steps;
            steps.push_back(Press(IDOK));
            RunScripted(c.command, steps);
            KomaRecord *k = DocGetFrame(0, 0);
            ASSERT_NE(k->histCurrent, nullptr);
            EXPECT_EQ(k->histCurrent->prev, nullptr) << "one record";
            c.record(k->histCurrent);
            std::vector<BYTE> confirmed = Want(c, source.get(), k->histCurrent);
            EXPECT_EQ(Rows(FramePicture().get()), confirmed);
            EXPECT_EQ(k->queuedImage, nullptr);
            EXPECT_EQ(AlphaBytes(), alpha);
            Undo(0);
            EXPECT_EQ(Rows(FramePicture().get()), original);
            EXPECT_EQ(AlphaBytes(), alpha);
            Undo(1);
            EXPECT_EQ(Rows(FramePicture().get()), confirmed);
            EXPECT_EQ(AlphaBytes(), alpha);
        }
    }
}

// OK without a change where an effect defines a no-change state records nothing.
TEST_F(FxDialogs, OkWithoutChangeRecordsNothingForColourAndColourCount)
{
    StartShell();
    struct { void (*command)(void); std::vector<Step> steps; } cases[] = {
        {FxCmdColor, {Press(IDOK)}},
        {FxCmdColsub, {Press(IDOK)}},
        {FxCmdColsub, {Choose(1117, 8), Choose(1117, 0), Press(IDOK)}},
    };
    for (auto &c : cases) {
        NewFrame(12, 9);
        RunScripted(c.command, c.steps);
        EXPECT_FALSE(HistCanUndo(0, 0));
        EXPECT_EQ(Rows(FramePicture().get()), Rows(source.get()));
        EXPECT_EQ(AlphaBytes(), alpha);
    }
    // mono at 0 does record a grey conversion
    NewFrame(12, 9);
    RunScripted(FxCmdColor, {Click(1107), Press(IDOK)});
    ASSERT_TRUE(HistCanUndo(0, 0));
    EXPECT_EQ(((const HistColorChangeRec *)DocGetFrame(0, 0)->histCurrent)->mono, 1);
    DibPtr grey(RasCreateMonoChgBMIF(source.get()));
    EXPECT_EQ(Rows(FramePicture().get()), Rows(grey.get()));
}

// The effects without a dialog change the frame at once: a second blur reads the first.
TEST_F(FxDialogs, BlurNegativeAndSubstitutionChangeTheFrameAtOnce)
{
    StartShell();
    NewFrame(20, 14);
    FxCmdBokashi();
    FxCmdBokashi();
    DibPtr once(FxBlurImage(source.get(), 0));
    DibPtr twice(FxBlurImage(once.get(), 0));
    EXPECT_EQ(Rows(FramePicture().get()), Rows(twice.get()));
    EXPECT_EQ(AlphaBytes(), alpha);
    Undo(0);
    EXPECT_EQ(Rows(FramePicture().get()), Rows(once.get()));
    Undo(0);
    EXPECT_EQ(Rows(FramePicture().get()), Rows(source.get()));

    NewFrame(20, 14);
    FxCmdColinv();
    DibPtr negative(FxColorPutImage(source.get(), 0, 0, 0));
    EXPECT_EQ(Rows(FramePicture().get()), Rows(negative.get()));
    FxCmdColinv();
    EXPECT_EQ(Rows(FramePicture().get()), Rows(source.get()));
    EXPECT_EQ(AlphaBytes(), alpha);

    // the attribute bar's colours: white (the frame's top-left block) becomes black
    NewFrame(20, 14);
    FxCmdColput();
    DibPtr put(FxColorPutImage(source.get(), 1, RGB(255, 255, 255), RGB(0, 0, 0)));
    EXPECT_EQ(Rows(FramePicture().get()), Rows(put.get()));
    ASSERT_TRUE(HistCanUndo(0, 0));
    EXPECT_EQ(DocGetFrame(0, 0)->histCurrent->type, HistColorPut);
    Undo(0);
    EXPECT_EQ(Rows(FramePicture().get()), Rows(source.get()));
}

TEST_F(FxDialogs, RotationTurnsTheFrameAndItsAlphaPlaneInBothLanguages)
{
    StartShell();
    for (int ja = 0; ja < 2; ja++) {
        AppSetJapanese(ja);
        NewFrame(30, 20);
        RunScripted(FxCmdAngle, {Click(1163), Shot(ja ? "fx_angle_ja" : "fx_angle_en"), Click(1162), Press(IDOK)});
        KomaRecord *k = DocGetFrame(0, 0);
        EXPECT_EQ(k->width, 20);
        EXPECT_EQ(k->height, 30);
        TileImage *turned = nullptr;
        Plane *plane = nullptr;
        ASSERT_TRUE(FxRotateWithAlpha(&turned, &plane, source.get(), alpha.data(), 90));
        DibPtr want(TileImageToDib(turned));
        EXPECT_EQ(Rows(FramePicture().get()), Rows(want.get()));
        BYTE *wantAlpha = PlaneToBytes(plane);
        EXPECT_EQ(AlphaBytes(), std::vector<BYTE>(wantAlpha, wantAlpha + 600));
        RasFree(wantAlpha);
        TileImageFree(turned);
        PlaneFree(plane);
        Undo(0);
        EXPECT_EQ(k->width, 30);
        EXPECT_EQ(Rows(FramePicture().get()), Rows(source.get()));
        EXPECT_EQ(AlphaBytes(), alpha);
        // Cancel turns nothing
        RunScripted(FxCmdAngle, {Click(1164), Press(IDCANCEL)});
        EXPECT_EQ(DocGetFrame(0, 0)->width, 30);
    }
}

TEST_F(FxDialogs, ResizeDialogPercentsSynchronisedBarAndResult)
{
    StartShell();
    for (int ja = 0; ja < 2; ja++) {
        AppSetJapanese(ja);
        // 50 % of a width of 7 is 4 (halves up), shown again as 57 %
        NewFrame(7, 5);
        RunScripted(FxCmdMag, {Type(1012, "50"), Text(1006, "4"), Text(1012, "57"),
                               Shot(ja ? "fx_mag_ja" : "fx_mag_en"), Press(IDCANCEL)});
        EXPECT_EQ(DocGetFrame(0, 0)->width, 7);
        EXPECT_FALSE(HistCanUndo(0, 0));
        // OK without a change resizes nothing and records nothing
        if (!ja) {
            RunScripted(FxCmdMag, {Press(IDOK)});
            EXPECT_EQ(DocGetFrame(0, 0)->width, 7);
            EXPECT_FALSE(HistCanUndo(0, 0));
        }
        // 300 x 150, the synchronised bar from 300 to 150 gives 150 x 75: a reduction resamples
        NewFrame(300, 150);
        RunScripted(FxCmdMag, {Scroll(1007, 150), Text(1006, "150"), Text(1008, "75"), Press(IDOK)});
        KomaRecord *k = DocGetFrame(0, 0);
        EXPECT_EQ(k->width, 150);
        EXPECT_EQ(k->height, 75);
        EXPECT_EQ(k->image->width, 150);
        ASSERT_TRUE(HistCanUndo(0, 0));
        EXPECT_EQ(AppIni.NewWidth, 150);
        // the canvas: 100 x 50 to 120 x 40 keeps the top-left, white on the right, plane 255 there
        NewFrame(100, 50);
        RunScripted(FxCmdSize, {Type(1006, "120"), Type(1008, "40"), Shot(ja ? "fx_size_ja" : "fx_size_en"),
                                Press(IDOK)});
        k = DocGetFrame(0, 0);
        ASSERT_EQ(k->width, 120);
        ASSERT_EQ(k->height, 40);
        DibPtr now = FramePicture();
        EXPECT_TRUE(GetPx(now.get(), 50, 20) == GetPx(source.get(), 50, 20));
        EXPECT_TRUE((GetPx(now.get(), 110, 20) == Bgr{255, 255, 255}));
        std::vector<BYTE> a = AlphaBytes();
        ASSERT_EQ(a.size(), 4800u);
        EXPECT_EQ(a[(40 - 1 - 20) * 120 + 110], 255); // (rows bottom-up)
    }
}

} // namespace

namespace {

// ---- the resize dialog's sketch ----

// The client area of a window as read back from its DC, rows from the top (3 bytes a pixel).
struct Capture {
    int w = 0, h = 0;
    std::vector<BYTE> px;
    Bgr At(int x, int y) const
    {
        const BYTE *p = &px[((size_t)y * w + x) * 3];
        return Bgr{p[0], p[1], p[2]};
    }
};

Capture Grab(HWND w)
{
    Capture c;
    RECT r;
    GetClientRect(w, &r);
    c.w = r.right, c.h = r.bottom;
    BITMAPINFO bi;
    memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = c.w;
    bi.bmiHeader.biHeight = -c.h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HDC dc = GetDC(w);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(mem, 0, 0, c.w, c.h, dc, 0, 0, SRCCOPY);
    GdiFlush();
    int stride = (c.w * 3 + 3) & ~3;
    c.px.resize((size_t)c.w * c.h * 3);
    for (int y = 0; y < c.h; y++)
        memcpy(&c.px[(size_t)y * c.w * 3], (BYTE *)bits + (size_t)y * stride, (size_t)c.w * 3);
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
    ReleaseDC(w, dc);
    return c;
}

// Paints magenta over a part of the window, as a window lying over it would leave it.
void Scribble(HWND w, const RECT &part)
{
    HDC dc = GetDC(w);
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &part, b);
    DeleteObject(b);
    ReleaseDC(w, dc);
    GdiFlush();
}

// What the sketch must show for a canvas change (Size) of a frame without alpha plane to
// nw x nh (at most 640 on each side, so at scale 1): the frame's top-left part on white,
// brought to the sketch rectangle by the raster core's nearest neighbour.
DibPtr SizeSketch(const BMIF *frame, int nw, int nh, int rw, int rh)
{
    DibPtr canvas = MakeDib(nw, nh, [&](int x, int y) {
        return x < frame->biWidth && y < frame->biHeight ? GetPx(frame, x, y) : Bgr{255, 255, 255};
    });
    return DibPtr(RasConvOneDataMagSize(canvas.get(), rw, rh, 0, nullptr));
}

} // namespace

// The sketch in the resize dialog follows the size fields: at (2, 2) a rectangle of the
// chosen size's aspect holds the frame's part (top-left part on white for a canvas change),
// the rest of the inner area the view pattern, never what an earlier size left there. Each
// state is checked as painted after the change, again after the whole window was painted
// over and invalidated, and after a part of it was (a window uncovering it): every repaint
// gives the same pixels, with nothing of the paint over it left.
TEST_F(FxDialogs, ResizeSketchFollowsTheSizeFieldsAndRepaintsWhenUncovered)
{
    StartShell();
    for (int ja = 0; ja < 2; ja++) {
        AppSetJapanese(ja);
        while (DocCount() > 0)
            DocDestroy(0, nullptr);
        ASSERT_TRUE(DocAddSlot());
        source = Noise(60, 40, 5);
        ASSERT_TRUE(DocAddFrame(0, source.get(), nullptr, 0, 0, 0, 0, 0, 600, 0, 0, nullptr, 0, 0, 0));
        struct State {
            const char *name;
            int edit;          // the size edit typed into (0: none)
            const char *value; // what is typed
            int nw, nh;        // the size it gives
        } states[] = {
            {"as opened", 0, "", 60, 40},
            {"taller than wide", 1008, "150", 60, 150},
            {"wide again", 1006, "200", 200, 150},
            {"smaller than the frame", 1006, "30", 30, 150},
            {"flat", 1008, "10", 30, 10},
        };
        std::vector<Step> steps;
        for (const State &s : states) {
            if (s.edit)
                steps.push_back(Type(s.edit, s.value));
            steps.push_back([this, s](HWND d) {
                SCOPED_TRACE(s.name);
                HWND sketch = GetDlgItem(d, 1011);
                ASSERT_NE(sketch, nullptr);
                UpdateWindow(sketch);
                Capture painted = Grab(sketch);
                int iw = painted.w - 4, ih = painted.h - 4;
                ASSERT_GT(iw, 40);
                int rw = iw, rh = (int)floor((double)s.nh / s.nw * iw + 0.5);
                if (rh > ih)
                    rh = ih, rw = (int)floor((double)s.nw / s.nh * ih + 0.5);
                DibPtr want = SizeSketch(source.get(), s.nw, s.nh, rw, rh);
                ASSERT_NE(want, nullptr);
                int wrong = 0;
                for (int y = 0; y < rh; y++)
                    for (int x = 0; x < rw; x++)
                        wrong += !(painted.At(2 + x, 2 + y) == GetPx(want.get(), x, y));
                EXPECT_EQ(wrong, 0) << "sketch pixels of " << rw << " x " << rh;
                // the bevel: shadow at the top left, highlight at the bottom right
                COLORREF shd = GetSysColor(COLOR_BTNSHADOW), hi = GetSysColor(COLOR_BTNHIGHLIGHT);
                EXPECT_TRUE((painted.At(0, painted.h / 2) == Bgr{GetBValue(shd), GetGValue(shd), GetRValue(shd)}));
                EXPECT_TRUE((painted.At(painted.w - 1, painted.h / 2) == Bgr{GetBValue(hi), GetGValue(hi), GetRValue(hi)}));
                // painted over whole, then a part of it, and shown again
                RECT all = {0, 0, painted.w, painted.h}, part = {painted.w / 3, painted.h / 4, painted.w, painted.h};
                Scribble(sketch, all);
                RedrawWindow(sketch, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                Capture again = Grab(sketch);
                EXPECT_TRUE(again.px == painted.px) << "a whole repaint differs from the paint after the change";
                Scribble(sketch, part);
                RedrawWindow(sketch, &part, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                EXPECT_TRUE(Grab(sketch).px == painted.px) << "an uncovered part was not painted again as it was";
            });
        }
        steps.push_back(Shot(ja ? "fx_size_sketch_ja" : "fx_size_sketch_en"));
        // a real window over the dialog, taken away
        steps.push_back([](HWND d) {
            HWND sketch = GetDlgItem(d, 1011);
            UpdateWindow(sketch);
            Capture before = Grab(sketch);
            RECT r;
            GetWindowRect(sketch, &r);
            HWND cover = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE | SS_BLACKRECT, r.left + 10,
                                         r.top + 10, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                                         GetModuleHandleA(nullptr), nullptr);
            UpdateWindow(cover);
            PumpFor(50);
            DestroyWindow(cover);
            PumpFor(50);
            UpdateWindow(sketch);
            EXPECT_TRUE(Grab(sketch).px == before.px) << "the sketch is not as it was after the cover went";
        });
        steps.push_back(Press(IDCANCEL));
        RunScripted(FxCmdSize, steps);
        EXPECT_EQ(DocGetFrame(0, 0)->width, 60);
        EXPECT_FALSE(HistCanUndo(0, 0));
    }
}

// The frame manager's batch conversions ask these two without a preview: the answers come
// from the controls; Cancel (and, for the colour tone, OK without a change) answers 0 and
// writes nothing; the frame, its alpha plane and its history are never touched.
TEST_F(FxDialogs, ValueDialogsAnswerThroughTheirControlsAndChangeNoFrame)
{
    StartShell();
    for (int ja = 0; ja < 2; ja++) {
        SCOPED_TRACE(ja ? "Japanese" : "English");
        AppSetJapanese(ja);
        NewFrame(12, 9);
        std::vector<BYTE> original = Rows(source.get());
        auto untouched = [&](HWND) {
            EXPECT_EQ(Rows(FramePicture().get()), original);
            EXPECT_EQ(DocGetFrame(0, 0)->queuedImage, nullptr);
            EXPECT_EQ(AlphaBytes(), alpha);
            EXPECT_FALSE(HistCanUndo(0, 0));
        };
        int got = -1, colour = 7, red = 7, green = 7, blue = 7;
        auto askTone = [&] { got = FxAskColorChange(AppMainWindow(), &colour, &red, &green, &blue); };
        // red to 306 ("50"), brightness to 614: every channel 102 above its hand setting
        RunScripted(askTone, {Scroll(1112, 306), Text(1108, "50"), Scroll(1115, 614), Text(1108, "152"),
                              Text(1111, "19"), Shot(ja ? "fx_ask_tone_ja" : "fx_ask_tone_en"), untouched,
                              Press(IDOK)});
        ASSERT_EQ(g_script.dialogs.size(), 1u);
        EXPECT_EQ(g_script.dialogs[0], ja ? Bytes("色調変換") : std::string("Color tone change"));
        EXPECT_EQ(got, 1);
        EXPECT_EQ(colour, 1);
        EXPECT_EQ(red, 152);
        EXPECT_EQ(green, 102);
        EXPECT_EQ(blue, 102);
        // the colour count: eleven entries from 1 bit, in the UI language; no preview
        int bits = -5;
        auto askDepth = [&] { got = FxAskColorDepth(AppMainWindow(), &bits); };
        RunScripted(askDepth,
                    {[&](HWND d) {
                         EXPECT_EQ(SendDlgItemMessageA(d, 1117, CB_GETCOUNT, 0, 0), 11);
                         char first[64] = "", last[64] = "";
                         SendDlgItemMessageA(d, 1117, CB_GETLBTEXT, 0, (LPARAM)first);
                         SendDlgItemMessageA(d, 1117, CB_GETLBTEXT, 10, (LPARAM)last);
                         EXPECT_EQ(std::string(first), ja ? Bytes("1 ビットカラー (2 色)") : "1 bits Color (2 Colors)");
                         EXPECT_EQ(std::string(last), ja ? Bytes("32 ビットカラー") : "32 bits Color");
                     },
                     Choose(1117, 3), untouched, Choose(1117, 8), Shot(ja ? "fx_ask_depth_ja" : "fx_ask_depth_en"),
                     untouched, Press(IDOK)});
        EXPECT_EQ(g_script.dialogs[0], ja ? Bytes("減色処理") : std::string("Change color mode"));
        EXPECT_EQ(got, 1);
        EXPECT_EQ(bits, 16);
        // the answers' logic does not depend on the language: once is enough
        if (ja)
            continue;
        // grey with the channels at 0 is an answer
        RunScripted(askTone, {Click(1107), untouched, Press(IDOK)});
        EXPECT_EQ(got, 1);
        EXPECT_EQ(colour, 0);
        EXPECT_EQ(red, 0);
        // no change, and Cancel after a change: 0, nothing written
        colour = red = green = blue = 7;
        RunScripted(askTone, {Press(IDOK)});
        EXPECT_EQ(got, 0);
        EXPECT_EQ(colour + red + green + blue, 28);
        RunScripted(askTone, {Scroll(1113, 100), Click(1107), Press(IDCANCEL)});
        EXPECT_EQ(got, 0);
        EXPECT_EQ(colour + red + green + blue, 28);
        untouched(nullptr);

        RunScripted(askDepth, {Press(IDOK)});
        EXPECT_EQ(got, 1);
        EXPECT_EQ(bits, 1);
        RunScripted(askDepth, {Choose(1117, 7), Press(IDCANCEL)});
        EXPECT_EQ(got, 0);
        untouched(nullptr);
    }
}
