// The floating selection and its edit commands on edit views inside the shell's main
// window: lift and stamp with their history, moves, resize, hit tests across views of one
// document, Cut's history group, mirrors and rotation; the copy buffer and the clipboard
// with a second program of ours (clipper.exe) and with xclip outside Wine; damaged
// clipboard pictures and copy-buffer files; and one run with real mouse input.
#include <gtest/gtest.h>
#include <string.h>
#include <functional>
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "testutil.h"
#include "../sel_host.h"
#include "../../history/hist.h"
#include "../../views/copybuf.h"
#include "../../views/view_tools.h"
#include "draw_stroke.h"

int ToolSelDown(HWND v, int x, int y, int button);
int ToolSelMove(HWND v, int x, int y, int inside);
int ToolSelUp(HWND v, int x, int y, int flag);
int ToolSelDeselect(void);
int ToolRotateDown(HWND v, int x, int y, int button);
int ToolRotateMove(HWND v, int x, int y, int inside);
int ToolRotateUp(HWND v, int x, int y, int flag);
int ToolGradatDown(HWND v, int x, int y, int button);
int ToolGradatMove(HWND v, int x, int y, int inside);
int ToolGradatUp(HWND v, int x, int y, int flag);
int ToolSelCursor(int x, int y);
int ToolRotateCursor(int x, int y);

namespace {

// The raster core with the plug-ins the tests need: the fallback, BMP and GIF (a type that
// shows earlier frames and a transparent colour).
::testing::Environment *const kCoreRegistry = ::testing::AddGlobalTestEnvironment(new CoreRegistry("none.bmp.gif."));

// Picture whose every pixel differs from its neighbours (no white pixels).
BMIF *Ramp(int w, int h, int seed)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    BYTE *bits = RasBmifBits(b);
    int stride = RasStride(w, 24);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            BYTE *p = bits + (size_t)(h - 1 - y) * stride + 3 * x;
            p[0] = (BYTE)(x * 7 + seed), p[1] = (BYTE)(y * 5 + seed), p[2] = (BYTE)((x + y) % 200);
        }
    return b;
}

// Colour of pixel (x, y) (top-down) of a picture.
COLORREF At(const TileImage *t, int x, int y)
{
    BYTE *p = TileImagePixelPtr(t, x, y);
    return p ? RGB(p[2], p[1], p[0]) : 0xFFFFFFFF;
}

COLORREF RampAt(int x, int y, int seed) { return RGB((x + y) % 200, (BYTE)(y * 5 + seed), (BYTE)(x * 7 + seed)); }

std::vector<BYTE> Bytes(const TileImage *t)
{
    BMIF *d = TileImageToDib(t);
    std::vector<BYTE> v((BYTE *)d, (BYTE *)d + RasGetBMIFSize(d));
    RasFree(d);
    return v;
}

BOOL CALLBACK FindBox(HWND w, LPARAM lp)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char cls[64];
    GetClassNameA(w, cls, sizeof cls);
    if (pid == GetCurrentProcessId() && !lstrcmpA(cls, "#32770") && IsWindowVisible(w)) {
        *(HWND *)lp = w;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectStatic(HWND w, LPARAM lp)
{
    char cls[32], t[512] = "";
    GetClassNameA(w, cls, sizeof cls);
    if (!lstrcmpiA(cls, "Static") && GetWindowTextA(w, t, sizeof t) > 0)
        *(std::string *)lp += t;
    return TRUE;
}

// Runs the command while a helper thread reads and closes the message box it may show.
struct BoxAnswer {
    std::string text;
    int button = IDOK; // the button the box is answered with
    HANDLE thread = nullptr;
    static DWORD WINAPI Run(LPVOID p)
    {
        BoxAnswer *a = (BoxAnswer *)p;
        for (int i = 0; i < 750; i++) {
            HWND d = nullptr;
            EnumWindows(FindBox, (LPARAM)&d);
            if (d) {
                Sleep(50);
                EnumChildWindows(d, CollectStatic, (LPARAM)&a->text);
                PostMessageA(d, WM_COMMAND, a->button, 0);
                return 0;
            }
            Sleep(20);
        }
        return 0;
    }
    int Call(const std::function<int()> &f)
    {
        text.clear();
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        int r = f();
        while (MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
            PumpFor(5);
        CloseHandle(thread);
        return r;
    }
};

std::string Unix(const std::string &windowsPath)
{
    std::string p = windowsPath;
    if (p.size() > 2 && (p[0] == 'Z' || p[0] == 'z') && p[1] == ':')
        p = p.substr(2);
    for (char &c : p)
        if (c == '\\')
            c = '/';
    return p;
}

std::string Clipper() { return TestWorkPath("../clipper.exe"); }

bool RunClipper(const std::string &args)
{
    std::string cmd = "\"" + Clipper() + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    DWORD start = GetTickCount();
    while (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0 && GetTickCount() - start < 20000)
        PumpFor(20);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code == 0;
}

// The clipboard's picture as another program of ours reads it (CF_DIB through clipper.exe),
// widened to 24 bits; null when it could not be read. Caller frees with TileImageFree.
TileImage *ClipboardAsOtherProgramSees(const char *fileName)
{
    std::string out = TestWorkPath(fileName);
    if (!RunClipper("get-dib \"" + out + "\""))
        return nullptr;
    std::vector<BYTE> got = TestReadFile(out);
    BMIF *dib = CopyBufDibTo24(got.data(), got.size());
    if (!dib)
        return nullptr;
    TileImage *t = TileImageFromDib(dib);
    RasFree(dib);
    return t;
}

bool FileExists(const char *name)
{
    char path[MAX_PATH + 32];
    CopyBufPath(path, sizeof path, name);
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// The copy-buffer files live in zlvVM's folder of the prefix, shared by every test program:
// none is left behind (a Paste button test elsewhere expects an empty buffer).
void RemoveCopyBuffer()
{
    for (const char *name : {COPYBUF_PICTURE, COPYBUF_MASK, COPYBUF_ALPHA, COPYBUF_CLIP}) {
        char path[MAX_PATH + 32];
        CopyBufPath(path, sizeof path, name);
        DeleteFileA(path);
    }
}

class Selection : public ShellTest {
protected:
    void SetUp() override
    {
        RemoveCopyBuffer();
        StartShell();
        HistBrushCacheInit();
        HistSetUndoMax(50);
        AppIni.copytype = 1;
        CmdSetCurrentRaw(13);
    }
    void TearDown() override
    {
        ToolSelDeselect();
        SelFloatingFree();
        DocCloseAll(AppMainWindow());
        HistBrushCacheFree();
        // (emptied with no owner: where Wine's desktop process bridges the X clipboard,
        // destroying the main window while it owned the clipboard hung in about half the
        // runs under the emulator; never when no window owned it)
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        RemoveCopyBuffer();
        ShellTest::TearDown();
    }
    // A document of `frames` ramp frames (w x h) with a view of frame `viewFrame`.
    HWND OpenDoc(int w, int h, int frames = 1, int viewFrame = 0)
    {
        EXPECT_TRUE(DocAddSlot());
        int doc = DocCount() - 1;
        for (int f = 0; f < frames; f++) {
            BMIF *p = Ramp(w, h, 10 * doc + 40 * f);
            EXPECT_TRUE(DocAddFrame(doc, p, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
            RasFree(p);
        }
        HWND v = ViewCreate(AppViewArea(), doc, viewFrame);
        EXPECT_NE(v, nullptr);
        PumpFor(50);
        return v;
    }
    // The mouse position the hit tests read: frame pixel (x, y) of the view.
    void Mouse(HWND w, int x, int y)
    {
        ViewRecord *v = ViewFromWindow(w);
        int cx, cy;
        ViewToClient(v, &cx, &cy, ViewFromImage(v, x - v->scrollX), ViewFromImage(v, y - v->scrollY));
        ViewSetMousePos(v, cx, cy);
    }
    void Drag(HWND w, int x0, int y0, int x1, int y1)
    {
        Mouse(w, x0, y0);
        ASSERT_TRUE(ToolSelDown(w, x0, y0, 1));
        Mouse(w, x1, y1);
        ASSERT_TRUE(ToolSelMove(w, x1, y1, 1));
        ToolSelUp(w, x1, y1, 1);
        PenPointsClear();
    }
};

// A lift dropped where it was, for every outline kind and both copy types: the frame's
// bytes, its history and its plane stay as they were.
TEST_F(Selection, LiftAndDropInPlaceLeavesNoTrace)
{
    HWND w = OpenDoc(64, 48);
    KomaRecord *k = DocGetFrame(0, 0);
    std::vector<BYTE> before = Bytes(k->image);
    int records = k->histCount;
    for (int copyType = 0; copyType < 2; copyType++)
        for (int kind : {13, 14, 11}) {
            SCOPED_TRACE(kind * 10 + copyType);
            AppIni.copytype = copyType;
            CmdSetCurrentRaw(kind);
            if (kind == 11) {
                Mouse(w, 5, 5);
                ASSERT_TRUE(ToolSelDown(w, 5, 5, 1));
                ToolSelMove(w, 40, 8, 1);
                ToolSelMove(w, 30, 40, 1);
                ToolSelUp(w, 30, 40, 1);
                PenPointsClear();
            } else
                Drag(w, 4, 6, 50, 40);
            ASSERT_TRUE(SelHasFloating());
            EXPECT_NE(Bytes(k->image), before); // the lift emptied the area meanwhile
            ASSERT_TRUE(ToolSelDeselect());
            EXPECT_EQ(Bytes(k->image), before);
            EXPECT_EQ(k->histCount, records);
            EXPECT_EQ(k->alpha, nullptr);
        }
}

// Lift, move and stamp are one undo step; the old place takes the background colour.
TEST_F(Selection, MoveStampsAndUndoesAsOneStep)
{
    HWND w = OpenDoc(80, 60);
    KomaRecord *k = DocGetFrame(0, 0);
    std::vector<BYTE> original = Bytes(k->image);
    Drag(w, 10, 10, 29, 19);
    ASSERT_TRUE(SelHasFloating());
    Drag(w, 20, 15, 50, 35); // grabbed inside (the edge bands are 10 pixels at 100 %): moved by (30, 20)
    ASSERT_TRUE(ToolSelDeselect());
    EXPECT_EQ(At(k->image, 40, 30), RampAt(10, 10, 0));
    EXPECT_EQ(At(k->image, 59, 39), RampAt(29, 19, 0));
    EXPECT_EQ(At(k->image, 10, 10), RGB(255, 255, 255));
    EXPECT_EQ(At(k->image, 39, 30), RampAt(39, 30, 0));
    UndoCmdUndo();
    EXPECT_EQ(Bytes(k->image), original);
    EXPECT_FALSE(HistCanUndo(0, 0));
}

// A Ctrl-press inside stamps the selection where it is (ending its undo step) and drags
// a copy whose stamp is an undo step of its own.
TEST_F(Selection, CtrlDragStampsAndDragsACopy)
{
    HWND w = OpenDoc(80, 60);
    KomaRecord *k = DocGetFrame(0, 0);
    std::vector<BYTE> original = Bytes(k->image);
    Drag(w, 10, 10, 29, 19);
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE held[256];
    memcpy(held, keys, sizeof held);
    held[VK_CONTROL] = 0x80;
    SetKeyboardState(held);
    Drag(w, 20, 15, 50, 35);
    SetKeyboardState(keys);
    ASSERT_TRUE(ToolSelDeselect());
    for (int y = 0; y < 10; y += 3)
        for (int x = 0; x < 20; x += 3) {
            EXPECT_EQ(At(k->image, 10 + x, 10 + y), RampAt(10 + x, 10 + y, 0)) << x << "," << y;
            EXPECT_EQ(At(k->image, 40 + x, 30 + y), RampAt(10 + x, 10 + y, 0)) << x << "," << y;
        }
    UndoCmdUndo(); // the copy goes; the stamp of the original left no trace
    EXPECT_EQ(Bytes(k->image), original);
    EXPECT_FALSE(HistCanUndo(0, 0));
}

// Dragging the bottom-right corner doubles the selection; the stamp stretches it by
// nearest neighbour. Dragging the left edge past the right one leaves one column.
TEST_F(Selection, ResizeByCornerAndEdge)
{
    HWND w = OpenDoc(80, 60);
    KomaRecord *k = DocGetFrame(0, 0);
    Drag(w, 10, 10, 19, 19);
    Drag(w, 19, 19, 29, 29); // zone 8
    FloatingSelection *s = SelState();
    EXPECT_EQ(s->width, 20);
    EXPECT_EQ(s->height, 20);
    ASSERT_TRUE(ToolSelDeselect());
    for (int y = 0; y < 20; y += 3)
        for (int x = 0; x < 20; x += 3)
            EXPECT_EQ(At(k->image, 10 + x, 10 + y), RampAt(10 + x / 2, 10 + y / 2, 0)) << x << "," << y;
    Drag(w, 40, 40, 49, 49);
    Drag(w, 40, 45, 70, 45); // zone 3 dragged past the right edge
    EXPECT_EQ(s->x, 49);
    EXPECT_EQ(s->width, 1);
}

// Shown at half size both ways with SelSZ on, the selection is stamped from the
// area-averaged reduced copies (rebuilt when the setting changes); at 50 % x 200 % by
// nearest neighbour.
TEST_F(Selection, ReducedCopiesAreAreaAveragedWithSmartZoom)
{
    HWND w = OpenDoc(80, 60);
    KomaRecord *k = DocGetFrame(0, 0);
    AppIni.flags2 |= INIF2_selectSmartZoom;
    Drag(w, 10, 10, 29, 29);
    Drag(w, 29, 29, 19, 19); // zone 8: 10 x 10
    FloatingSelection *s = SelState();
    ASSERT_EQ(s->width, 10);
    ASSERT_TRUE(ToolSelDeselect());
    for (int y = 0; y < 10; y += 3)
        for (int x = 0; x < 10; x += 3) {
            COLORREF c = At(k->image, 10 + x, 10 + y);
            int sumB = 0;
            for (int j = 0; j < 2; j++)
                for (int i = 0; i < 2; i++)
                    sumB += GetBValue(RampAt(10 + 2 * x + i, 10 + 2 * y + j, 0));
            EXPECT_NEAR(GetBValue(c), sumB / 4.0, 1.0) << x << "," << y;
            EXPECT_EQ(At(k->image, 10 + x, 25), RGB(255, 255, 255)); // the rest of the old place
        }
    AppIni.flags2 &= ~INIF2_selectSmartZoom;
    Drag(w, 40, 10, 59, 19);      // 20 x 10
    Drag(w, 59, 19, 49, 29);      // zone 8: 10 x 20
    ASSERT_EQ(s->width, 10);
    ASSERT_EQ(s->height, 20);
    ASSERT_TRUE(ToolSelDeselect());
    for (int y = 0; y < 20; y += 3)
        for (int x = 0; x < 10; x += 3)
        {
            COLORREF c = At(k->image, 40 + x, 10 + y); // either column of the pair, as the stretch picks
            EXPECT_TRUE(c == RampAt(40 + 2 * x, 10 + y / 2, 0) || c == RampAt(41 + 2 * x, 10 + y / 2, 0))
                << x << "," << y;
        }
}

// Two views of one document showing different frames: the selection lifted in one is not
// hit, moved or stamped through the other.
TEST_F(Selection, HitTestComparesFramesNotDocuments)
{
    HWND a = OpenDoc(80, 60, 2, 0);
    HWND b = ViewCreate(AppViewArea(), 0, 1);
    ASSERT_NE(b, nullptr);
    PumpFor(50);
    ViewActivateRecord(ViewFromWindow(a));
    Drag(a, 10, 10, 29, 29);
    ASSERT_TRUE(SelHasFloating());
    Mouse(a, 20, 20);
    EXPECT_EQ(SelHitTest(ViewFromWindow(a)), 4);
    Mouse(b, 20, 20);
    EXPECT_EQ(SelHitTest(ViewFromWindow(b)), 9);
    std::vector<BYTE> frame1 = Bytes(DocGetFrame(0, 1)->image);
    ASSERT_TRUE(ToolSelDeselect());
    EXPECT_EQ(Bytes(DocGetFrame(0, 1)->image), frame1);
}

// Cut after the selection went into another document's view: the group ends on the frame
// it was begun on; that frame undoes in one step, the other frame's history stays empty.
TEST_F(Selection, CutEndsItsGroupOnTheFrameThatOpenedIt)
{
    HWND a = OpenDoc(60, 40);
    HWND b = OpenDoc(60, 40);
    ViewActivateRecord(ViewFromWindow(a));
    KomaRecord *ka = DocGetFrame(0, 0);
    std::vector<BYTE> original = Bytes(ka->image);
    Drag(a, 5, 5, 24, 14);
    ASSERT_TRUE(SelHasFloating());
    ViewActivateRecord(ViewFromWindow(b));
    ASSERT_TRUE(SelCutRun());
    EXPECT_FALSE(SelHasFloating());
    EXPECT_EQ(At(ka->image, 10, 10), RGB(255, 255, 255));
    EXPECT_FALSE(HistCanUndo(1, 0));
    EXPECT_EQ(DocGetFrame(1, 0)->histCount, 0);
    ViewActivateRecord(ViewFromWindow(a));
    UndoCmdUndo();
    EXPECT_EQ(Bytes(ka->image), original);
    EXPECT_FALSE(HistCanUndo(0, 0));
}

// Mirrors flip the floating picture; angles snap to the pitch.
TEST_F(Selection, MirrorsAndAngleSnapping)
{
    HWND w = OpenDoc(60, 40);
    KomaRecord *k = DocGetFrame(0, 0);
    Drag(w, 10, 5, 29, 14);
    ASSERT_TRUE(SelMirrorRun(1));
    ASSERT_TRUE(SelMirrorRun(0));
    ASSERT_TRUE(ToolSelDeselect());
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 20; x++)
            ASSERT_EQ(At(k->image, 10 + x, 5 + y), RampAt(29 - x, 14 - y, 0)) << x << "," << y;
    struct {
        double in;
        int pitch;
        double out;
    } rows[] = {{22.49, 45, 0}, {22.5, 45, 45}, {350, 45, 0}, {12.34, 0, 12.3}, {12.36, 0, 12.4}, {359.96, 0, 0},
                {89.6, 1, 90}};
    for (auto &r : rows)
        EXPECT_NEAR(SelSnapAngle(r.in, r.pitch), r.out, 1e-9) << r.in << " pitch " << r.pitch;
}

// Rotate chosen with a floating selection: a drag straight up turns it by 90 degrees and
// the release replaces it by the turned picture.
TEST_F(Selection, RotateGestureTurnsTheSelection)
{
    HWND w = OpenDoc(60, 60);
    Drag(w, 10, 10, 29, 19);
    AppIni.AnglePitch = 45;
    CmdClickProtocol(5); // keeps the selection floating and prepares the sources
    ASSERT_EQ(CmdGetCurrent(), 5);
    ASSERT_TRUE(SelHasFloating());
    int down = ToolRotateDown(w, 20, 15, 1);
    ASSERT_TRUE(down);
    ToolRotateMove(w, 20, 5, 1);
    ASSERT_TRUE(ToolRotateUp(w, 20, 5, 1));
    FloatingSelection *s = SelState();
    EXPECT_EQ(s->width, 10);
    EXPECT_EQ(s->height, 20);
    EXPECT_EQ(CmdGetCurrent(), 13);
}

// 1 when the cursor's pixel (x, y) is drawn (its AND mask bit is clear). A two-colour
// cursor has no colour bitmap: its mask holds the AND half above the XOR half.
bool CursorPixelDrawn(HCURSOR c, int x, int y)
{
    ICONINFO info;
    if (!GetIconInfo(c, &info))
        return false;
    BITMAP bm = {};
    GetObjectA(info.hbmMask, sizeof bm, &bm);
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[2];
    } bi = {};
    bi.h.biSize = sizeof bi.h;
    bi.h.biWidth = bm.bmWidth;
    bi.h.biHeight = -bm.bmHeight; // top-down
    bi.h.biPlanes = 1;
    bi.h.biBitCount = 1;
    std::vector<BYTE> bits((size_t)RasStride(bm.bmWidth, 1) * bm.bmHeight);
    HDC dc = GetDC(nullptr);
    int rows = GetDIBits(dc, info.hbmMask, 0, bm.bmHeight, bits.data(), (BITMAPINFO *)&bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (rows != bm.bmHeight || x >= bm.bmWidth || y >= bm.bmHeight)
        return false;
    return !(bits[(size_t)y * RasStride(bm.bmWidth, 1) + x / 8] & (0x80 >> (x % 8)));
}

// The cursors of the selection tools, Rotate and Gradation are the program's own, drawn
// at build time: each loads by its command's name with the hot spot it was drawn for, on
// a drawn pixel, and is what the view shows for the tool away from a floating selection
// (over it, the resize and move cursors). Rotate changes its cursor while a gesture is
// open and gives it back afterwards.
TEST_F(Selection, ToolCursorsLoadWithTheirHotSpots)
{
    struct Case {
        const char *name;
        int command; // -1: not a command's own cursor
        DWORD hotX, hotY;
    } cases[] = {
        {"SelPicCur", 10, 7, 7}, {"SelPolyCur", 11, 7, 7}, {"SelPoly2Cur", 12, 7, 7}, {"SelRectCur", 13, 7, 7},
        {"SelCircCur", 14, 7, 7}, {"RotateCur", 5, 7, 7},  {"GradatCur", 88, 7, 7},   {"Rotate2Cur", -1, 15, 15},
    };
    HWND w = OpenDoc(60, 60);
    Drag(w, 10, 10, 29, 19);
    ASSERT_TRUE(SelHasFloating());
    HCURSOR sizeAll = CurGetHandle(CurGet(1, (const char *)IDC_SIZEALL));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int index = CurGet(0, c.name);
        ASSERT_NE(index, 0);
        HCURSOR h = CurGetHandle(index);
        ICONINFO info;
        ASSERT_TRUE(GetIconInfo(h, &info));
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(info.xHotspot, c.hotX);
        EXPECT_EQ(info.yHotspot, c.hotY);
        DeleteObject(info.hbmMask);
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
        EXPECT_TRUE(CursorPixelDrawn(h, (int)c.hotX, (int)c.hotY));
        EXPECT_FALSE(CursorPixelDrawn(h, 31, 0)); // the corner away from the drawing
        if (c.command < 10 || c.command > 14)
            continue;
        EXPECT_EQ(CmdGetRecord(c.command)->cursor, index);
        CmdSetCurrentRaw(c.command);
        Mouse(w, 45, 40);
        EXPECT_EQ(CmdGetCursor(45, 40), h);
        Mouse(w, 20, 15);
        EXPECT_EQ(CmdGetCursor(20, 15), sizeAll);
    }
    CmdSetCurrentRaw(13);
    CmdClickProtocol(5);
    ASSERT_EQ(CmdGetCurrent(), 5);
    EXPECT_EQ(CmdGetRecord(5)->cursor, CurGet(0, "RotateCur"));
    EXPECT_EQ(CmdGetRecord(88)->cursor, CurGet(0, "GradatCur"));
    EXPECT_EQ(ToolRotateCursor(45, 40), 0);
    EXPECT_EQ(CmdGetCursor(45, 40), CurGetHandle(CurGet(0, "RotateCur")));
    ASSERT_TRUE(ToolRotateDown(w, 20, 15, 1));
    ToolRotateMove(w, 30, 15, 1);
    EXPECT_EQ(ToolRotateCursor(30, 15), CurGet(0, "Rotate2Cur"));
    EXPECT_EQ(CmdGetCursor(30, 15), CurGetHandle(CurGet(0, "Rotate2Cur")));
    ToolRotateUp(w, 30, 15, 1);
    EXPECT_EQ(ToolRotateCursor(30, 15), 0);
}

// What Copy puts on the clipboard another program reads as CF_DIB (unselected pixels
// white); pasted again here, picture, mask and size come back from the copy buffer.
TEST_F(Selection, CopyGoesToAnotherProgramAndPastesBack)
{
    HWND w = OpenDoc(60, 40);
    CmdSetCurrentRaw(14);
    Drag(w, 10, 10, 29, 29);
    ASSERT_TRUE(SelCopyRun());
    EXPECT_TRUE(FileExists(COPYBUF_PICTURE));
    EXPECT_TRUE(FileExists(COPYBUF_MASK));
    TileImage *t = ClipboardAsOtherProgramSees("clip_out.dib");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 20);
    EXPECT_EQ(At(t, 0, 0), RGB(255, 255, 255));    // outside the oval
    EXPECT_EQ(At(t, 10, 10), RampAt(20, 20, 0));   // inside
    TileImageFree(t);
    CmdSetCurrentRaw(13);
    ToolSelDeselect();
    OpenDoc(60, 40);
    ASSERT_TRUE(SelPasteRun());
    FloatingSelection *s = SelState();
    EXPECT_EQ(s->naturalWidth, 20);
    EXPECT_EQ(At(s->image, 10, 10), RampAt(20, 20, 0));
    EXPECT_EQ(At(s->maskImage, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(At(s->maskImage, 10, 10), RGB(0, 0, 0));
}

// A picture another program put on the clipboard as CF_DIB, CF_DIBV5 or CF_BITMAP
// pastes fully selected, and the copy-buffer files are gone.
TEST_F(Selection, PictureFromAnotherProgramPastes)
{
    OpenDoc(60, 40);
    BMIF *pic = Ramp(13, 9, 77);
    std::string in = TestWorkPath("clip_in.dib");
    ASSERT_TRUE(TestWriteFile(in, pic, RasGetBMIFSize(pic)));
    RasFree(pic);
    for (const char *op : {"put-dib", "put-v5", "put-bitmap"}) {
        SCOPED_TRACE(op);
        ASSERT_TRUE(RunClipper(std::string(op) + " \"" + in + "\""));
        ASSERT_TRUE(CopyBufCanPaste());
        ASSERT_TRUE(SelPasteRun());
        FloatingSelection *s = SelState();
        ASSERT_EQ(s->naturalWidth, 13);
        ASSERT_EQ(s->naturalHeight, 9);
        for (int y = 0; y < 9; y += 2)
            for (int x = 0; x < 13; x += 3)
                EXPECT_EQ(At(s->image, x, y), RampAt(x, y, 77)) << x << "," << y;
        EXPECT_EQ(At(s->maskImage, 12, 8), RGB(0, 0, 0));
        EXPECT_FALSE(FileExists(COPYBUF_PICTURE));
        ToolSelDeselect();
    }
}

// With a program outside Wine through the X clipboard (Wine bridges it in its desktop
// process): a picture xclip offers as image/bmp reaches Wine as CF_DIB and pastes here; one
// offered as image/png pastes too where Wine makes a CF_DIB of it; and what Copy puts on
// the clipboard xclip reads back as image/bmp (checked by ImageMagick). Skipped where Wine
// imports nothing from X (a desktop process that cannot run), unless PIX_X_CLIPBOARD=1
// says the bridge runs (the test command's entry in its 64-bit prefix): then that fails.
TEST_F(Selection, XclipPicturesPasteAndCopiesReachX)
{
    char must[8] = "";
    GetEnvironmentVariableA("PIX_X_CLIPBOARD", must, sizeof must);
    bool bridged = strcmp(must, "1") == 0;
    HWND w = OpenDoc(60, 40);
    BMIF *pic = Ramp(11, 7, 33);
    std::string bmp = TestWorkPath("xclip_in.bmp"), png = TestWorkPath("xclip_in.png");
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + pic->biSize;
    fh.bfSize = fh.bfOffBits + RasGetBMIFSize(pic) - pic->biSize;
    std::vector<BYTE> file((BYTE *)&fh, (BYTE *)&fh + sizeof fh);
    file.insert(file.end(), (BYTE *)pic, (BYTE *)pic + RasGetBMIFSize(pic));
    RasFree(pic);
    ASSERT_TRUE(TestWriteFile(bmp, file.data(), file.size()));
    ASSERT_TRUE(TestRunUnix("/usr/bin/convert " + Unix(bmp) + " " + Unix(png), 30000));
    struct Case { const char *target; std::string path; } cases[] = {{"image/bmp", bmp}, {"image/png", png}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        if (OpenClipboard(AppMainWindow())) { // nothing of ours left on it
            EmptyClipboard();
            CloseClipboard();
        }
        // (xclip stays in the background serving the selection: it must hold none of our output)
        std::string script = TestWorkPath("xclip_put.sh");
        std::string text = std::string("exec /usr/bin/xclip -selection clipboard -t ") + c.target + " -i '" +
                           Unix(c.path) + "' </dev/null >/dev/null 2>&1\n";
        ASSERT_TRUE(TestWriteFile(script, text.data(), text.size()));
        ASSERT_TRUE(TestRunUnix("/bin/sh " + Unix(script), 10000));
        int dib = 0, any = 0;
        for (int i = 0; i < 50 && !dib; i++) {
            PumpFor(100);
            if (OpenClipboard(nullptr)) {
                dib = IsClipboardFormatAvailable(CF_DIB);
                any = CountClipboardFormats() > 0;
                CloseClipboard();
            }
        }
        if (!any) { // seen under the emulator here: the desktop process, and with it the bridge, dies
            if (bridged)
                FAIL() << "Wine took nothing from the X clipboard (" << c.target << ")";
            GTEST_SKIP() << "Wine took nothing from the X clipboard (" << c.target << ")";
        }
        if (!dib) { // Wine 8 brings image/png in as its "PNG" format only
            printf("note: %s reached Wine without a CF_DIB\n", c.target);
            continue;
        }
        ASSERT_TRUE(SelPasteRun());
        FloatingSelection *s = SelState();
        ASSERT_EQ(s->naturalWidth, 11);
        ASSERT_EQ(s->naturalHeight, 7);
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 11; x++)
                EXPECT_EQ(At(s->image, x, y), RampAt(x, y, 33)) << x << "," << y;
        ToolSelDeselect();
    }
    // Wine to X: a rectangle copied here (away from the corner the pastes were stamped
    // into), read by xclip and ImageMagick
    Drag(w, 20, 15, 39, 24);
    ASSERT_TRUE(SelCopyRun());
    std::string out = TestWorkPath("xclip_out.bmp"), ppm = TestWorkPath("xclip_out.ppm");
    std::string script = TestWorkPath("xclip_get.sh");
    // (a request the owner does not answer would keep xclip waiting for ever: each try is
    // bounded)
    std::string text = "timeout 4 /usr/bin/xclip -selection clipboard -t image/bmp -o > '" + Unix(out) +
                       "' && /usr/bin/convert '" + Unix(out) + "' '" + Unix(ppm) + "'\n";
    ASSERT_TRUE(TestWriteFile(script, text.data(), text.size()));
    TestPnm got;
    DeleteFileA(ppm.c_str());
    // (Wine takes the X selection over in its desktop process, a moment after the copy)
    for (int i = 0; i < 15 && got.width == 0; i++) {
        PumpFor(200);
        TestRunUnix("/bin/sh " + Unix(script), 20000);
        TestReadPnm(ppm, &got);
    }
    ASSERT_EQ(got.width, 20);
    ASSERT_EQ(got.height, 10);
    for (int y = 0; y < 10; y += 3)
        for (int x = 0; x < 20; x += 3) {
            const unsigned char *p = got.At(x, y);
            EXPECT_EQ(RGB(p[0], p[1], p[2]), RampAt(20 + x, 15 + y, 0)) << x << "," << y;
        }
    ToolSelDeselect();
    // take the X selection back so xclip ends (with no owner: see TearDown)
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

// ---- damaged pictures ----

std::vector<BYTE> GoodDib(int w, int h, int bits, int colours = 0)
{
    size_t stride = ((size_t)w * bits + 31) / 32 * 4;
    std::vector<BYTE> v(40 + 4 * colours + stride * h, 0x55);
    BITMAPINFOHEADER b = {};
    b.biSize = 40, b.biWidth = w, b.biHeight = h, b.biPlanes = 1, b.biBitCount = (WORD)bits;
    b.biClrUsed = colours;
    memcpy(v.data(), &b, sizeof b);
    return v;
}

struct Hostile {
    const char *name;
    std::vector<BYTE> bytes;
};

std::vector<Hostile> HostileBlocks()
{
    std::vector<Hostile> t;
    auto mod = [&](const char *name, std::vector<BYTE> v, std::function<void(BITMAPINFOHEADER *)> f) {
        f((BITMAPINFOHEADER *)v.data());
        t.push_back({name, v});
    };
    std::vector<BYTE> g = GoodDib(8, 8, 24);
    mod("header size 0", g, [](BITMAPINFOHEADER *b) { b->biSize = 0; });
    mod("header size past the block", g, [](BITMAPINFOHEADER *b) { b->biSize = 0x7FFFFFF0; });
    mod("header size 41", g, [](BITMAPINFOHEADER *b) { b->biSize = 41; });
    mod("width 0", g, [](BITMAPINFOHEADER *b) { b->biWidth = 0; });
    mod("width negative", g, [](BITMAPINFOHEADER *b) { b->biWidth = -8; });
    mod("height 0", g, [](BITMAPINFOHEADER *b) { b->biHeight = 0; });
    mod("height overflowing", g, [](BITMAPINFOHEADER *b) { b->biHeight = 0x40000001; });
    mod("height most negative", g, [](BITMAPINFOHEADER *b) { b->biHeight = (LONG)0x80000000; });
    mod("width x height wraps 32 bits", g, [](BITMAPINFOHEADER *b) { b->biWidth = 32767, b->biHeight = 32767; });
    mod("planes 2", g, [](BITMAPINFOHEADER *b) { b->biPlanes = 2; });
    mod("depth 7", g, [](BITMAPINFOHEADER *b) { b->biBitCount = 7; });
    mod("RLE", g, [](BITMAPINFOHEADER *b) { b->biCompression = BI_RLE8; });
    mod("JPEG", g, [](BITMAPINFOHEADER *b) { b->biCompression = BI_JPEG; });
    mod("bit-fields at 24 bits", g, [](BITMAPINFOHEADER *b) { b->biCompression = BI_BITFIELDS; });
    std::vector<BYTE> p8 = GoodDib(8, 8, 8, 256);
    mod("colours past the depth", p8, [](BITMAPINFOHEADER *b) { b->biClrUsed = 257; });
    mod("colour count huge", p8, [](BITMAPINFOHEADER *b) { b->biClrUsed = 0x40000000; });
    std::vector<BYTE> p4 = GoodDib(8, 8, 4, 16);
    p4.resize(40 + 20); // table cut short
    t.push_back({"colour table truncated", p4});
    std::vector<BYTE> p1 = GoodDib(8, 8, 1, 0);
    p1.resize(40 + 4);
    t.push_back({"implied table past the block", p1});
    std::vector<BYTE> bf = GoodDib(4, 4, 32);
    bf.insert(bf.begin() + 40, 12, 0);
    auto masks = [&](const char *name, uint32_t r, uint32_t gm, uint32_t b) {
        std::vector<BYTE> v = bf;
        ((BITMAPINFOHEADER *)v.data())->biCompression = BI_BITFIELDS;
        memcpy(&v[40], &r, 4), memcpy(&v[44], &gm, 4), memcpy(&v[48], &b, 4);
        t.push_back({name, v});
    };
    masks("bit-field zero", 0xFF0000, 0, 0xFF);
    masks("bit-fields overlapping", 0xFF0000, 0x00FFFF00, 0xFF);
    masks("bit-field not contiguous", 0xF0F000, 0xFF00, 0xFF);
    std::vector<BYTE> bf16 = GoodDib(4, 4, 16);
    bf16.insert(bf16.begin() + 40, 12, 0);
    ((BITMAPINFOHEADER *)bf16.data())->biCompression = BI_BITFIELDS;
    uint32_t wide = 0x1F0000;
    memcpy(&bf16[40], &wide, 4);
    t.push_back({"bit-field past 16 bits", bf16});
    std::vector<BYTE> cut = GoodDib(8, 8, 24);
    cut.resize(cut.size() - 1);
    t.push_back({"rows cut short", cut});
    t.push_back({"block shorter than a header", std::vector<BYTE>(20, 40)});
    return t;
}

TEST(CopyBufCheck, HostileBlocksAreRefusedAndGoodOnesRead)
{
    for (const Hostile &h : HostileBlocks()) {
        const char *why = nullptr;
        EXPECT_FALSE(CopyBufCheckDib(h.bytes.data(), h.bytes.size(), &why)) << h.name;
        EXPECT_EQ(CopyBufDibTo24(h.bytes.data(), h.bytes.size()), nullptr) << h.name;
    }
    // good ones of every depth read; a 4-bit picture with a 2-entry table maps through it
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        std::vector<BYTE> v = GoodDib(5, 3, bits, bits <= 8 ? 2 : 0);
        EXPECT_TRUE(CopyBufCheckDib(v.data(), v.size(), nullptr)) << bits;
        BMIF *d = CopyBufDibTo24(v.data(), v.size());
        ASSERT_NE(d, nullptr) << bits;
        RasFree(d);
    }
    std::vector<BYTE> pic = GoodDib(4, 4, 24), mask = GoodDib(4, 4, 24), other = GoodDib(5, 4, 24);
    std::vector<BYTE> alpha(16, 255);
    EXPECT_TRUE(CopyBufCheckSet(pic.data(), pic.size(), mask.data(), mask.size(), alpha.data(), 16));
    EXPECT_TRUE(CopyBufCheckSet(pic.data(), pic.size(), mask.data(), mask.size(), nullptr, 0));
    EXPECT_FALSE(CopyBufCheckSet(pic.data(), pic.size(), mask.data(), mask.size(), alpha.data(), 15));
    EXPECT_FALSE(CopyBufCheckSet(pic.data(), pic.size(), other.data(), other.size(), nullptr, 0));
    EXPECT_FALSE(CopyBufCheckSet(pic.data(), pic.size(), nullptr, 0, nullptr, 0));
}

// Damaged pictures on the clipboard and damaged copy-buffer files: Paste says so, and
// neither the frame, its history nor the copy-buffer files change.
TEST_F(Selection, DamagedClipboardAndCopyBufferAreRefused)
{
    HWND w = OpenDoc(40, 30);
    KomaRecord *k = DocGetFrame(0, 0);
    Drag(w, 2, 2, 11, 11);
    ASSERT_TRUE(SelCopyRun());
    ASSERT_TRUE(ToolSelDeselect());
    std::vector<BYTE> before = Bytes(k->image);
    int records = k->histCount;
    char path[MAX_PATH + 32];
    CopyBufPath(path, sizeof path, COPYBUF_PICTURE);
    std::vector<BYTE> goodPicture = TestReadFile(path);
    ASSERT_FALSE(goodPicture.empty());
    BoxAnswer box;
    // every damaged block on the clipboard: the load refuses it, the copy buffer stays
    auto putRaw = [&](const std::vector<BYTE> &bytes) {
        if (!OpenClipboard(AppMainWindow()))
            return false;
        EmptyClipboard();
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        memcpy(GlobalLock(g), bytes.data(), bytes.size());
        GlobalUnlock(g);
        bool ok = SetClipboardData(CF_DIB, g) != nullptr;
        CloseClipboard();
        return ok;
    };
    for (const Hostile &h : HostileBlocks()) {
        SCOPED_TRACE(h.name);
        ASSERT_TRUE(putRaw(h.bytes));
        TileImage *img = nullptr, *msk = nullptr;
        Plane *alf = nullptr;
        int cw = 0, ch = 0;
        EXPECT_FALSE(CopyBufLoad(&img, &msk, &alf, &cw, &ch));
        EXPECT_EQ(CopyBufLastError(), COPYBUF_DAMAGED);
        EXPECT_EQ(img, nullptr);
        EXPECT_EQ(TestReadFile(path), goodPicture);
    }
    // from another program, through the command: the message, nothing changed
    std::string in = TestWorkPath("hostile.dib");
    std::vector<BYTE> tall = GoodDib(8, 8, 24);
    ((BITMAPINFOHEADER *)tall.data())->biHeight = 0x40000001;
    ASSERT_TRUE(TestWriteFile(in, tall.data(), tall.size()));
    ASSERT_TRUE(RunClipper("put-raw \"" + in + "\""));
    EXPECT_FALSE(box.Call([] { return SelPasteRun(); }));
    EXPECT_NE(box.text.find("damaged"), std::string::npos) << box.text;
    EXPECT_FALSE(SelHasFloating());
    EXPECT_EQ(Bytes(k->image), before);
    EXPECT_EQ(k->histCount, records);
    EXPECT_EQ(TestReadFile(path), goodPicture);
    // the copy-buffer files themselves damaged, with an empty clipboard
    if (OpenClipboard(AppMainWindow())) {
        EmptyClipboard();
        CloseClipboard();
    }
    for (const Hostile &h : HostileBlocks()) {
        SCOPED_TRACE(h.name);
        ASSERT_TRUE(TestWriteFile(path, h.bytes.data(), h.bytes.size()));
        BMIF *flat = nullptr;
        EXPECT_FALSE(CopyBufLoadFlat(&flat));
        EXPECT_EQ(CopyBufLastError(), COPYBUF_DAMAGED);
    }
    EXPECT_FALSE(box.Call([] { return SelPasteRun(); }));
    EXPECT_NE(box.text.find("damaged"), std::string::npos) << box.text;
    EXPECT_FALSE(SelHasFloating());
    EXPECT_EQ(Bytes(k->image), before);
    // an alpha file of the wrong length
    ASSERT_TRUE(TestWriteFile(path, goodPicture.data(), goodPicture.size()));
    char alphaPath[MAX_PATH + 32];
    CopyBufPath(alphaPath, sizeof alphaPath, COPYBUF_ALPHA);
    ASSERT_TRUE(TestWriteFile(alphaPath, "abc", 3));
    EXPECT_FALSE(box.Call([] { return SelPasteRun(); }));
    EXPECT_NE(box.text.find("damaged"), std::string::npos) << box.text;
    EXPECT_FALSE(SelHasFloating());
}

// Real mouse input: a rectangle selected and dragged with the mouse, copied, pasted into
// a new picture: the pasted pixels are the dragged ones.
TEST_F(Selection, RealMouseSelectDragCopyPaste)
{
    HWND w = OpenDoc(80, 60);
    SetWindowPos(w, nullptr, 0, 0, 300, 240, SWP_NOZORDER);
    SetForegroundWindow(AppMainWindow());
    PumpFor(150);
    ViewCentreOrigin(w);
    UpdateWindow(w);
    PumpFor(200);
    ViewRecord *v = ViewFromWindow(w);
    KomaRecord *k = DocGetFrame(0, 0);
    auto screen = [&](int x, int y) {
        int cx, cy;
        ViewToClient(v, &cx, &cy, ViewFromImage(v, x - v->scrollX), ViewFromImage(v, y - v->scrollY));
        POINT p = {cx, cy};
        ClientToScreen(w, &p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    };
    CmdSetCurrentRaw(13);
    ASSERT_TRUE(XdoTool("mousemove " + screen(10, 10) + " mousedown 1 mousemove " +
                        screen(20, 15) + " mousemove " + screen(29, 19) + " mouseup 1"));
    PumpFor(200);
    SaveDisplayShot("sel_real_input");
    int ax, ay, aw, ah;
    AttrShownPosSize(&ax, &ay, &aw, &ah);
    ASSERT_TRUE(SelHasFloating()) << "bar " << ax << "," << ay << " " << aw << "x" << ah << " view at "
                                  << screen(0, 0) << " current " << CmdGetCurrent();
    FloatingSelection *s = SelState();
    EXPECT_EQ(s->x, 10);
    EXPECT_EQ(s->width, 20);
    EXPECT_EQ(s->height, 10);
    ASSERT_TRUE(XdoTool("mousemove " + screen(20, 15) + " mousedown 1 mousemove " +
                        screen(35, 25) + " mousemove " + screen(50, 35) + " mouseup 1"));
    PumpFor(200);
    EXPECT_EQ(s->x, 40);
    EXPECT_EQ(s->y, 30);
    ASSERT_TRUE(SelCopyRun());
    ASSERT_TRUE(ToolSelDeselect());
    EXPECT_EQ(At(k->image, 40, 30), RampAt(10, 10, 0));
    HWND w2 = OpenDoc(50, 40);
    (void)w2;
    ASSERT_TRUE(SelPasteRun());
    ASSERT_TRUE(ToolSelDeselect());
    KomaRecord *k2 = DocGetFrame(DocCount() - 1, 0);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 20; x++)
            ASSERT_EQ(At(k2->image, x, y), RampAt(10 + x, 10 + y, 0)) << x << "," << y;
}

} // namespace

namespace {

// What ToolPreviewPaint draws over a view-sized back buffer filled blue, as colours of
// the buffer (view pixels counted from the view's scroll position).
struct BackBuffer {
    int w, h;
    std::vector<COLORREF> px;
    COLORREF At(int x, int y) const { return px[(size_t)y * w + x]; }
};
BackBuffer PaintPreviews(ViewRecord *v, int w, int h)
{
    BackBuffer out = {w, h, {}};
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w, bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1, bi.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, dib);
    RECT all = {0, 0, w, h};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    ToolPreviewPaint(dc, v, v->scrollX, v->scrollY, w, h);
    GdiFlush();
    int stride = (w * 3 + 3) & ~3;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const BYTE *p = (const BYTE *)bits + (size_t)y * stride + 3 * x;
            out.px.push_back(RGB(p[2], p[1], p[0]));
        }
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
    return out;
}

// A white picture with a red square at (20, 12), 8 x 8.
BMIF *WhiteWithRed(int w, int h)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    BYTE *bits = RasBmifBits(b);
    int stride = RasStride(w, 24);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            BYTE *p = bits + (size_t)(h - 1 - y) * stride + 3 * x;
            int red = x >= 20 && x < 28 && y >= 12 && y < 20;
            p[0] = p[1] = red ? 0 : 255, p[2] = 255;
        }
    return b;
}

}  // namespace

// Over a before-view that shows transparent pixels, the floating picture's pixels of the
// frame's transparent colour show what a transparent pixel shows (the view background on
// the first frame, the frame before on a later one), as they will once stamped; the rest
// of the picture shows as it is, and nothing outside it changes. At 100 % and 200 %.
TEST_F(Selection, FloatingPictureOverATransparentFrameShowsTheBackgroundThrough)
{
    struct Case {
        const char *what;
        int frame, zoom;
        COLORREF through;
    } cases[] = {
        {"first frame", 0, 100, RGB(0, 200, 0)},
        {"second frame", 1, 100, RGB(255, 255, 0)},
        {"second frame at 200 %", 1, 200, RGB(255, 255, 0)},
    };
    int gif = DocSaveTypeOfName("x.gif");
    ASSERT_GT(gif, 0);
    AppIni.editViewColor = RGB(0, 200, 0);
    AppIni.flags |= INIF_viewWithBefore;
    AppIni.flags &= ~INIF_viewForceBefore;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(DocAddSlot());
        int doc = DocCount() - 1;
        BMIF *yellow = RasCreateClearBMIFStruct(1, 24, 60, 40);
        memset(RasBmifBits(yellow), 0, (size_t)RasStride(60, 24) * 40);
        for (int i = 0; i < 60 * 40; i++) // (stride 180: no padding)
            RasBmifBits(yellow)[3 * i + 1] = RasBmifBits(yellow)[3 * i + 2] = 255;
        BMIF *pic = WhiteWithRed(60, 40);
        if (c.frame == 1) {
            ASSERT_TRUE(DocAddFrame(doc, yellow, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
        }
        ASSERT_TRUE(DocAddFrame(doc, pic, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
        RasFree(yellow);
        RasFree(pic);
        DocGet(doc)->saveType = gif;
        DocFitCanvas(doc);
        KomaRecord *k = DocGetFrame(doc, c.frame);
        k->flags |= KOMA_TRANSPARENT;
        k->keyColor = RGB(255, 0, 0);
        HWND w = ViewCreate(AppViewArea(), doc, c.frame);
        ASSERT_NE(w, nullptr);
        SetWindowPos(w, nullptr, 0, 0, 400, 300, SWP_NOZORDER);
        ViewRecord *v = ViewFromWindow(w);
        v->zoom = c.zoom;
        ViewUpdateScroll(v, 1);
        PumpFor(50);
        ASSERT_TRUE(ToolPreviewKeyShows(v));
        ASSERT_EQ(v->scrollX, 0);
        ASSERT_EQ(v->scrollY, 0);
        Drag(w, 10, 5, 39, 29); // the red square lies inside
        ASSERT_TRUE(SelHasFloating());
        int z = c.zoom / 100;
        BackBuffer b = PaintPreviews(v, 60 * z, 40 * z);
        for (int d = 0; d < z; d++) {
            EXPECT_EQ(b.At(22 * z + d, 15 * z + d), c.through);  // the red square
            EXPECT_EQ(b.At(27 * z + d, 19 * z + d), c.through);
            EXPECT_EQ(b.At(12 * z + d, 7 * z + d), RGB(255, 255, 255)); // the picture's white
            EXPECT_EQ(b.At(5 * z + d, 5 * z + d), RGB(0, 0, 255));      // outside: untouched
        }
        ASSERT_TRUE(ToolSelDeselect());
        DestroyWindow(w);
        PumpFor(20);
    }
    AppIni.flags &= ~INIF_viewWithBefore;
}

// Picture select lifts the region of the pressed pixel's colour; Point-polygon select lifts
// the polygon of its clicks, closed by a secondary click (the rubber point dropped). The
// frame under each is emptied in the background colour and comes back when stamped.
TEST_F(Selection, PictureAndPointPolygonSelectLiftTheirRegions)
{
    ASSERT_TRUE(DocAddSlot());
    BMIF *pic = WhiteWithRed(60, 40);
    ASSERT_TRUE(DocAddFrame(0, pic, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
    RasFree(pic);
    HWND w = ViewCreate(AppViewArea(), 0, 0);
    PumpFor(50);
    KomaRecord *k = DocGetFrame(0, 0);
    std::vector<BYTE> original = Bytes(k->image);
    AttrSetBackColor(RGB(0, 0, 255));
    FloatingSelection *s = SelState();

    CmdSetCurrentRaw(10);
    Mouse(w, 22, 14);
    ASSERT_TRUE(ToolSelDown(w, 22, 14, 1));
    ASSERT_TRUE(ToolSelUp(w, 22, 14, 1));
    ASSERT_TRUE(SelHasFloating());
    EXPECT_EQ(s->x, 20); EXPECT_EQ(s->y, 12);
    EXPECT_EQ(s->naturalWidth, 8); EXPECT_EQ(s->naturalHeight, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            ASSERT_EQ(At(s->maskImage, x, y), RGB(0, 0, 0)) << x << "," << y;
            ASSERT_EQ(At(s->image, x, y), RGB(255, 0, 0)) << x << "," << y;
        }
    EXPECT_EQ(At(k->image, 22, 14), RGB(0, 0, 255)); // cut in the background colour
    EXPECT_EQ(At(k->image, 19, 14), RGB(255, 255, 255));
    ASSERT_TRUE(ToolSelDeselect());
    EXPECT_EQ(Bytes(k->image), original);

    // clicks at (5, 5), (40, 5), (40, 30); the pointer at (5, 30) when the secondary click
    // closes: a triangle
    CmdSetCurrentRaw(12);
    struct { int x, y; } clicks[] = {{5, 5}, {40, 5}, {40, 30}};
    for (auto &c : clicks) {
        Mouse(w, c.x, c.y);
        ToolSelMove(w, c.x, c.y, 1);
        ASSERT_TRUE(ToolSelDown(w, c.x, c.y, 1));
        EXPECT_EQ(ToolSelUp(w, c.x, c.y, 1), 0); // the polygon stays open
    }
    Mouse(w, 5, 30);
    ToolSelMove(w, 5, 30, 1);
    ASSERT_TRUE(ToolSelDown(w, 5, 30, 0));
    ASSERT_TRUE(ToolSelUp(w, 5, 30, 0));
    ASSERT_TRUE(SelHasFloating());
    EXPECT_EQ(s->x, 5); EXPECT_EQ(s->y, 5);
    EXPECT_EQ(s->naturalWidth, 36); EXPECT_EQ(s->naturalHeight, 26);
    EXPECT_EQ(At(s->maskImage, 32, 4), RGB(0, 0, 0));         // (37, 9): inside
    EXPECT_EQ(At(s->maskImage, 3, 22), RGB(255, 255, 255));   // (8, 27): below the diagonal
    EXPECT_EQ(At(k->image, 37, 9), RGB(0, 0, 255));
    EXPECT_EQ(At(k->image, 8, 27), RGB(255, 255, 255));
    ASSERT_TRUE(ToolSelDeselect());
    EXPECT_EQ(Bytes(k->image), original);
    AttrSetBackColor(RGB(255, 255, 255));
}

// Select Reverse stamps the selection and lifts everything else (the box of the rest, the
// old selection unselected in the new mask); of a selection covering the frame it lifts
// nothing and leaves the frame as it was.
TEST_F(Selection, SelectReverseLiftsTheRest)
{
    HWND w = OpenDoc(60, 40);
    KomaRecord *k = DocGetFrame(0, 0);
    std::vector<BYTE> original = Bytes(k->image);
    Drag(w, 10, 10, 29, 19);
    SelReverseRun();
    ASSERT_TRUE(SelHasFloating());
    FloatingSelection *s = SelState();
    EXPECT_EQ(s->x, 0); EXPECT_EQ(s->y, 0);
    EXPECT_EQ(s->naturalWidth, 60); EXPECT_EQ(s->naturalHeight, 40);
    EXPECT_EQ(At(s->maskImage, 15, 15), RGB(255, 255, 255));
    EXPECT_EQ(At(s->maskImage, 9, 15), RGB(0, 0, 0));
    EXPECT_EQ(At(s->maskImage, 59, 39), RGB(0, 0, 0));
    EXPECT_EQ(At(k->image, 15, 15), RampAt(15, 15, 0)); // the old selection stays in the frame
    EXPECT_EQ(At(k->image, 9, 15), RGB(255, 255, 255));  // the rest is lifted
    ASSERT_TRUE(ToolSelDeselect());
    EXPECT_EQ(Bytes(k->image), original);

    ToolSelAllRun();
    ASSERT_TRUE(SelHasFloating());
    EXPECT_EQ(SelReverseRun(), 0);
    EXPECT_FALSE(SelHasFloating());
    EXPECT_EQ(Bytes(k->image), original);
}

// Gradation refills the selected pixels from the foreground colour at the press to the
// background colour at the release, linearly along the drag; a drag of no length gives the
// foreground colour everywhere. The unselected pixels of an oval stay unselected.
TEST_F(Selection, GradationRefillsTheSelection)
{
    HWND w = OpenDoc(60, 40);
    ViewRecord *v = ViewFromWindow(w);
    AttrSetForeColor(RGB(0, 0, 0));
    AttrSetBackColor(RGB(200, 100, 250));
    struct Case { int x0, x1; COLORREF left, middle, right; } cases[] = {
        {10, 30, RGB(0, 0, 0), RGB(100, 50, 125), RGB(200, 100, 250)},
        {20, 20, RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x1 - c.x0);
        CmdSetCurrentRaw(14);
        Drag(w, 10, 10, 30, 20); // an oval of 21 x 11
        CmdClickProtocol(88);
        ASSERT_EQ(CmdGetCurrent(), 88);
        ASSERT_TRUE(ToolGradatDown(w, c.x0, 15, 1));
        ToolGradatMove(w, c.x1, 15, 1);
        PaintPreviews(v, 60, 40); // the result is made when the preview is painted
        ASSERT_TRUE(ToolGradatUp(w, c.x1, 15, 1));
        FloatingSelection *s = SelState();
        ASSERT_EQ(s->naturalWidth, 21);
        EXPECT_EQ(At(s->image, 0, 5), c.left);
        EXPECT_EQ(At(s->image, 10, 5), c.middle);
        EXPECT_EQ(At(s->image, 20, 5), c.right);
        EXPECT_EQ(At(s->maskImage, 0, 0), RGB(255, 255, 255)); // outside the oval
        EXPECT_EQ(At(s->maskImage, 10, 5), RGB(0, 0, 0));
        ASSERT_TRUE(ToolSelDeselect());
    }
    AttrSetBackColor(RGB(255, 255, 255));
}

// A picture larger than the frame asks whether to enlarge the frame. Yes: a 300 x 200
// picture into a 200 x 300 frame makes it 300 x 300 (the new part white, the old picture
// at the top left, one undo step back) with the picture inside. No: the frame stays and
// the picture floats at its size.
TEST_F(Selection, PasteOfALargerPictureAsksToEnlarge)
{
    BMIF *pic = Ramp(300, 200, 90);
    std::string in = TestWorkPath("clip_big.dib");
    ASSERT_TRUE(TestWriteFile(in, pic, RasGetBMIFSize(pic)));
    RasFree(pic);
    for (int yes : {1, 0}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        DocCloseAll(AppMainWindow());
        OpenDoc(200, 300);
        KomaRecord *k = DocGetFrame(0, 0);
        std::vector<BYTE> original = Bytes(k->image);
        ASSERT_TRUE(RunClipper("put-dib \"" + in + "\""));
        BoxAnswer box;
        box.button = yes ? IDYES : IDNO;
        ASSERT_TRUE(box.Call([] { return SelPasteRun(); }));
        EXPECT_NE(box.text.find("bigger"), std::string::npos) << box.text;
        FloatingSelection *s = SelState();
        EXPECT_EQ(s->width, 300); EXPECT_EQ(s->height, 200);
        k = DocGetFrame(0, 0);
        EXPECT_GE(s->x, 0); EXPECT_GE(s->y, 0);
        if (yes) {
            EXPECT_LE(s->x + s->width, k->width);
            EXPECT_LE(s->y + s->height, k->height);
            EXPECT_EQ(k->width, 300); EXPECT_EQ(k->height, 300);
            EXPECT_EQ(At(k->image, 250, 250), RGB(255, 255, 255));
            EXPECT_EQ(At(k->image, 100, 250), RampAt(100, 250, 0));
        } else {
            EXPECT_EQ(k->width, 200); EXPECT_EQ(k->height, 300);
            EXPECT_EQ(Bytes(k->image), original);
        }
        ASSERT_TRUE(ToolSelDeselect());
        UndoCmdUndo(); // the paste's stamp
        if (yes)
            UndoCmdUndo(); // the enlargement
        k = DocGetFrame(0, 0);
        EXPECT_EQ(k->width, 200);
        EXPECT_EQ(Bytes(k->image), original);
    }
}

// Metafiles another program put on the clipboard, enhanced or old-style (which the
// platform offers as an enhanced one too), paste as pictures of their size in pixels.
TEST_F(Selection, MetafilesFromAnotherProgramPaste)
{
    OpenDoc(120, 100);
    for (const char *op : {"put-emf", "put-wmf"}) {
        SCOPED_TRACE(op);
        ASSERT_TRUE(RunClipper(std::string(op) + " 80x40"));
        ASSERT_TRUE(CopyBufCanPaste());
        ASSERT_TRUE(SelPasteRun());
        FloatingSelection *s = SelState();
        EXPECT_NEAR(s->naturalWidth, 80, 2);
        EXPECT_NEAR(s->naturalHeight, 40, 2);
        EXPECT_EQ(At(s->image, s->naturalWidth / 2, s->naturalHeight / 2), RGB(255, 0, 0));
        EXPECT_EQ(At(s->image, 4, 4), RGB(0, 0, 255));
        EXPECT_EQ(At(s->image, s->naturalWidth - 4, s->naturalHeight - 4), RGB(0, 0, 255));
        ToolSelDeselect();
    }
}

// A floating selection dragged out of its view onto another view moves there: it is
// stamped into the other view's frame under the pointer, its old place in the first frame
// keeps the background colour, and the group closes on the first frame (one undo step
// there).
TEST_F(Selection, MoveAcrossViewsStampsIntoTheOtherFrame)
{
    HWND a = OpenDoc(100, 80);
    HWND b = OpenDoc(100, 80);
    SetWindowPos(a, nullptr, 0, 0, 260, 220, SWP_NOZORDER);
    SetWindowPos(b, nullptr, 300, 0, 260, 220, SWP_NOZORDER);
    PumpFor(50);
    ViewRecord *va = ViewFromWindow(a), *vb = ViewFromWindow(b);
    ViewActivateRecord(va);
    KomaRecord *ka = DocGetFrame(0, 0), *kb = DocGetFrame(1, 0);
    std::vector<BYTE> originalA = Bytes(ka->image);
    Drag(a, 10, 10, 29, 19);
    Mouse(a, 20, 15);
    ASSERT_TRUE(ToolSelDown(a, 20, 15, 1)); // inside: a move, grabbed at (10, 5)
    // the pointer over b at its picture point (50, 40)
    int cx, cy;
    ViewToClient(vb, &cx, &cy, ViewFromImage(vb, 50 - vb->scrollX), ViewFromImage(vb, 40 - vb->scrollY));
    POINT p = {cx, cy};
    ClientToScreen(b, &p);
    SetCursorPos(p.x, p.y);
    PumpFor(20);
    ASSERT_TRUE(ToolSelMove(a, 150, 150, 0));
    EXPECT_EQ(ViewCurrent(), vb);
    FloatingSelection *s = SelState();
    EXPECT_EQ(s->x, 40); EXPECT_EQ(s->y, 35);
    Mouse(b, 50, 40);
    ToolSelUp(b, 50, 40, 1);
    PenPointsClear();
    ASSERT_TRUE(ToolSelDeselect());
    EXPECT_EQ(At(kb->image, 40, 35), RampAt(10, 10, 0));
    EXPECT_EQ(At(kb->image, 59, 44), RampAt(29, 19, 0));
    EXPECT_EQ(At(ka->image, 10, 10), RGB(255, 255, 255));
    ViewActivateRecord(va);
    UndoCmdUndo();
    EXPECT_EQ(Bytes(ka->image), originalA);
    EXPECT_FALSE(HistCanUndo(0, 0));
}

// Copy stores picture, mask and alpha and Paste brings them back as they were: a rectangle
// of an opaque frame (a mask of zero rows, no alpha file, the clipboard's picture the stored
// one) and an oval of a frame with transparency (the alpha file, and on the clipboard the
// picture blended onto white, which another program reads).
TEST_F(Selection, CopyBufferKeepsMaskAndAlpha)
{
    for (int withAlpha : {0, 1}) {
        SCOPED_TRACE(withAlpha ? "oval with alpha" : "opaque rectangle");
        DocCloseAll(AppMainWindow());
        ASSERT_TRUE(DocAddSlot());
        int doc = DocCount() - 1;
        BMIF *pic = Ramp(60, 40, 5);
        std::vector<BYTE> alpha(60 * 40);
        for (int y = 0; y < 40; y++) // (rows bottom-up)
            for (int x = 0; x < 60; x++)
                alpha[(size_t)(39 - y) * 60 + x] = (BYTE)(100 + x + y);
        ASSERT_TRUE(DocAddFrame(doc, pic, withAlpha ? alpha.data() : nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0,
                                0));
        RasFree(pic);
        HWND w = ViewCreate(AppViewArea(), doc, 0);
        PumpFor(50);
        CmdSetCurrentRaw(withAlpha ? 14 : 13);
        Drag(w, 10, 10, 29, 25);
        ASSERT_TRUE(SelCopyRun());
        EXPECT_EQ(FileExists(COPYBUF_ALPHA), withAlpha == 1);
        EXPECT_EQ(FileExists(COPYBUF_CLIP), withAlpha == 1);
        char path[MAX_PATH + 32];
        CopyBufPath(path, sizeof path, COPYBUF_MASK);
        std::vector<BYTE> mask = TestReadFile(path);
        ASSERT_TRUE(CopyBufCheckDib(mask.data(), mask.size(), nullptr));
        size_t black = 0;
        for (size_t i = 40; i < mask.size(); i++)
            black += mask[i] == 0;
        if (!withAlpha)
            EXPECT_EQ(black, mask.size() - 40);
        else
            EXPECT_LT(black, mask.size() - 40);
        TileImage *t = ClipboardAsOtherProgramSees("clip_flat.dib");
        ASSERT_NE(t, nullptr);
        COLORREF c = RampAt(20, 18, 5);
        int a = withAlpha ? 100 + 20 + 18 : 255;
        auto onto = [a](int v) { return (BYTE)(((255 - a) * 255 + a * v + 127) / 255); };
        EXPECT_EQ(At(t, 10, 8), RGB(onto(GetRValue(c)), onto(GetGValue(c)), onto(GetBValue(c))));
        TileImageFree(t);
        ASSERT_TRUE(ToolSelDeselect());
        ASSERT_TRUE(SelPasteRun());
        FloatingSelection *s = SelState();
        ASSERT_EQ(s->naturalWidth, 20);
        ASSERT_EQ(s->naturalHeight, 16);
        EXPECT_EQ(At(s->image, 10, 8), c);
        EXPECT_EQ(At(s->maskImage, 0, 0), withAlpha ? RGB(255, 255, 255) : RGB(0, 0, 0));
        EXPECT_EQ(*PlanePixelPtr(s->alpha, 10, 8), (BYTE)a);
        ToolSelDeselect();
        DestroyWindow(w);
    }
}

// The floating selection's picture, mask and alpha as bytes, for comparing two pastes.
struct PastedBytes {
    std::vector<BYTE> image, mask, alpha;
};

PastedBytes Pasted()
{
    FloatingSelection *s = SelState();
    PastedBytes p;
    p.image = Bytes(s->image);
    p.mask = Bytes(s->maskImage);
    BYTE *a = PlaneToBytes(s->alpha);
    if (a)
        p.alpha.assign(a, a + (size_t)s->alpha->width * s->alpha->height);
    RasFree(a);
    return p;
}

// A paste of our own copy while the clipboard still offers it reads the copy-buffer files
// straight into the selection: the same picture, mask and alpha as the paste that reads
// them whole once the clipboard is emptied. Rows of 21 pixels have padding in the files;
// the tall picture is read in more than one band of rows.
TEST_F(Selection, PasteOfTheCurrentCopyMatchesTheWholeFileRead)
{
    struct Case {
        const char *name;
        int width, height, tool, withAlpha, selectAll;
        int probeX, probeY; // a pixel of the picture inside the selection
    };
    const Case cases[] = {
        {"opaque rectangle", 60, 40, 13, 0, 0, 13, 12},
        {"oval with alpha", 60, 40, 14, 1, 0, 13, 12},
        {"tall picture, all selected", 24, 16500, 13, 1, 1, 5, 16400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DocCloseAll(AppMainWindow());
        ASSERT_TRUE(DocAddSlot());
        int doc = DocCount() - 1;
        BMIF *pic = Ramp(c.width, c.height, 9);
        std::vector<BYTE> alpha((size_t)c.width * c.height);
        for (size_t i = 0; i < alpha.size(); i++)
            alpha[i] = (BYTE)(90 + i % 160);
        ASSERT_TRUE(DocAddFrame(doc, pic, c.withAlpha ? alpha.data() : nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0,
                                0, 0));
        RasFree(pic);
        HWND w = ViewCreate(AppViewArea(), doc, 0);
        PumpFor(50);
        CmdSetCurrentRaw(c.tool);
        if (c.selectAll)
            ASSERT_TRUE(SelAllRun());
        else
            Drag(w, 3, 4, 23, 20);
        int x0 = c.selectAll ? 0 : 3, y0 = c.selectAll ? 0 : 4;
        ASSERT_TRUE(SelCopyRun());
        ASSERT_TRUE(ToolSelDeselect());
        ASSERT_TRUE(SelPasteRun());
        FloatingSelection *s = SelState();
        ASSERT_EQ(s->naturalWidth, c.selectAll ? c.width : 21);
        ASSERT_EQ(s->naturalHeight, c.selectAll ? c.height : 17);
        EXPECT_EQ(At(s->image, c.probeX - x0, c.probeY - y0), RampAt(c.probeX, c.probeY, 9));
        EXPECT_EQ(At(s->maskImage, 0, 0), c.tool == 14 ? RGB(255, 255, 255) : RGB(0, 0, 0));
        PastedBytes current = Pasted();
        ASSERT_TRUE(ToolSelDeselect());
        if (OpenClipboard(AppMainWindow())) {
            EmptyClipboard();
            CloseClipboard();
        }
        ASSERT_TRUE(SelPasteRun());
        PastedBytes whole = Pasted();
        EXPECT_TRUE(current.image == whole.image);
        EXPECT_TRUE(current.mask == whole.mask);
        EXPECT_TRUE(current.alpha == whole.alpha);
        ToolSelDeselect();
        DestroyWindow(w);
    }
}

// The clipboard gets the copied picture only when asked, from the copy-buffer file: after
// the selection and its document are gone it still arrives, as CF_DIB and as the CF_DIBV5
// and CF_BITMAP made from it.
TEST_F(Selection, CopyIsHandedOnWhenAskedAfterTheSelectionIsGone)
{
    HWND w = OpenDoc(60, 40);
    Drag(w, 10, 10, 29, 25);
    ASSERT_TRUE(SelCopyRun());
    ToolSelDeselect();
    SelFloatingFree();
    DocCloseAll(AppMainWindow());
    PumpFor(20);
    for (const char *op : {"get-dib", "get-v5", "get-bitmap"}) {
        SCOPED_TRACE(op);
        std::string out = TestWorkPath("clip_asked.dib");
        DeleteFileA(out.c_str());
        ASSERT_TRUE(RunClipper(std::string(op) + " \"" + out + "\""));
        std::vector<BYTE> got = TestReadFile(out);
        BMIF *dib = CopyBufDibTo24(got.data(), got.size());
        ASSERT_NE(dib, nullptr);
        TileImage *t = TileImageFromDib(dib);
        RasFree(dib);
        ASSERT_EQ(t->width, 20);
        ASSERT_EQ(t->height, 16);
        int wrong = 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 20; x++)
                wrong += At(t, x, y) != RampAt(x + 10, y + 10, 0);
        EXPECT_EQ(wrong, 0);
        TileImageFree(t);
    }
}

// A copy not yet asked for stays on the clipboard when the program's main window goes.
TEST_F(Selection, CopyStaysOnTheClipboardWhenTheProgramCloses)
{
    HWND w = OpenDoc(60, 40);
    Drag(w, 5, 6, 16, 13);
    ASSERT_TRUE(SelCopyRun());
    ToolSelDeselect();
    SelFloatingFree();
    DocCloseAll(AppMainWindow());
    DestroyWindow(AppMainWindow());
    PumpFor(20);
    std::string out = TestWorkPath("clip_closed.dib");
    ASSERT_TRUE(RunClipper("get-dib \"" + out + "\""));
    std::vector<BYTE> got = TestReadFile(out);
    BMIF *dib = CopyBufDibTo24(got.data(), got.size());
    ASSERT_NE(dib, nullptr);
    TileImage *t = TileImageFromDib(dib);
    RasFree(dib);
    ASSERT_EQ(t->width, 12);
    ASSERT_EQ(t->height, 8);
    EXPECT_EQ(At(t, 0, 0), RampAt(5, 6, 0));
    EXPECT_EQ(At(t, 11, 7), RampAt(16, 13, 0));
    TileImageFree(t);
}

// Copy-buffer files that another instance rewrote without reaching the clipboard: our
// offer hands nothing on (never a picture other than the one copied), and Paste takes the
// files as they are now.
TEST_F(Selection, CopyBufferRewrittenElsewhereIsNotHandedOnAsThisCopy)
{
    HWND w = OpenDoc(60, 40);
    Drag(w, 10, 10, 29, 25);
    ASSERT_TRUE(SelCopyRun());
    ASSERT_TRUE(ToolSelDeselect());
    BMIF *other = Ramp(13, 9, 77);
    BMIF *mask = RasCreateClearBMIFStruct(1, 24, 13, 9);
    memset(RasBmifBits(mask), 0, (size_t)RasStride(13, 24) * 9);
    char path[MAX_PATH + 32];
    CopyBufPath(path, sizeof path, COPYBUF_PICTURE);
    ASSERT_TRUE(TestWriteFile(path, other, RasGetBMIFSize(other)));
    CopyBufPath(path, sizeof path, COPYBUF_MASK);
    ASSERT_TRUE(TestWriteFile(path, mask, RasGetBMIFSize(mask)));
    RasFree(other);
    RasFree(mask);
    std::string out = TestWorkPath("clip_rewritten.dib");
    EXPECT_FALSE(RunClipper("get-dib \"" + out + "\""));
    ASSERT_TRUE(SelPasteRun());
    FloatingSelection *s = SelState();
    EXPECT_EQ(s->naturalWidth, 13);
    EXPECT_EQ(s->naturalHeight, 9);
    EXPECT_EQ(At(s->image, 4, 5), RampAt(4, 5, 77));
}

// When the copy-buffer files cannot be written (here a folder stands where the picture
// file goes), Copy still succeeds through the clipboard, which gets the picture at once,
// and Paste takes it from there.
TEST_F(Selection, CopyWithoutWritableFilesPutsThePictureOnTheClipboardAtOnce)
{
    HWND w = OpenDoc(60, 40);
    char path[MAX_PATH + 32];
    CopyBufPath(path, sizeof path, COPYBUF_PICTURE);
    DeleteFileA(path);
    ASSERT_TRUE(CreateDirectoryA(path, nullptr));
    struct Gone { // (the folder removed however the test ends)
        const char *path;
        ~Gone() { RemoveDirectoryA(path); }
    } gone = {path};
    Drag(w, 10, 10, 29, 25);
    ASSERT_TRUE(SelCopyRun());
    std::string out = TestWorkPath("clip_now.dib");
    ASSERT_TRUE(RunClipper("get-dib \"" + out + "\""));
    std::vector<BYTE> got = TestReadFile(out);
    BMIF *dib = CopyBufDibTo24(got.data(), got.size());
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->biWidth, 20);
    EXPECT_EQ(dib->biHeight, 16);
    RasFree(dib);
    ASSERT_TRUE(ToolSelDeselect());
    ASSERT_TRUE(SelPasteRun());
    FloatingSelection *s = SelState();
    EXPECT_EQ(s->naturalWidth, 20);
    EXPECT_EQ(At(s->image, 3, 4), RampAt(13, 14, 0));
}
