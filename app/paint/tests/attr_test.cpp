// The attribute bar, its colour tables and the palette table's colour file; the option
// panels' layout; the transparency settings' buttons. Pure parts are called directly; the
// bar, tables and panels run inside the shell's main window (shell_fixture).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "settings.h"
#include "attr.h"
#include "tool_preview.h"
#include "../../history/hist.h"
#include "../../views/views.h"
#include "../../views/view_tools.h"
#include "../../views/tiles.h"

namespace {

std::string WorkFile(const char *name)
{
    char dir[MAX_PATH];
    GetModuleFileNameA(nullptr, dir, sizeof dir);
    std::string p(dir);
    p = p.substr(0, p.find_last_of('\\')) + "\\skattr_test.work";
    CreateDirectoryA(p.c_str(), nullptr);
    return p + "\\" + name;
}

void WriteBytes(const std::string &path, const std::vector<BYTE> &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty())
        fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::vector<BYTE> ReadBytes(const std::string &path)
{
    std::vector<BYTE> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    int c;
    while ((c = fgetc(f)) != EOF)
        out.push_back((BYTE)c);
    fclose(f);
    return out;
}

std::vector<BYTE> Le32(uint32_t v) { return {(BYTE)v, (BYTE)(v >> 8), (BYTE)(v >> 16), (BYTE)(v >> 24)}; }

std::vector<BYTE> Cat(std::vector<BYTE> a, const std::vector<BYTE> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// ---- the colour file ----

// The byte layout: int32 count, then red, green, blue, zero per colour; read back equal.
TEST(ColourFile, RoundTripHasTheByteLayout)
{
    std::string path = WorkFile("round.col");
    COLORREF list[3] = {RGB(1, 2, 3), RGB(255, 0, 128), 0xFF00FF00u}; // the top byte is not stored
    ASSERT_TRUE(AttrColFileWrite(path.c_str(), 3, list));
    std::vector<BYTE> want = {3, 0, 0, 0, 1, 2, 3, 0, 255, 0, 128, 0, 0, 255, 0, 0};
    EXPECT_EQ(ReadBytes(path), want);
    COLORREF *back = nullptr;
    ASSERT_EQ(AttrColFileRead(path.c_str(), &back), 3);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back[0], RGB(1, 2, 3));
    EXPECT_EQ(back[1], RGB(255, 0, 128));
    EXPECT_EQ(back[2], RGB(0, 255, 0));
    RasFree(back);
    EXPECT_FALSE(AttrColFileWrite(path.c_str(), 0, list)); // an empty palette is never written
    EXPECT_EQ(ReadBytes(path), want);
}

// Hostile files (the folder is shared): a count that does not fit the file, that wraps
// when multiplied by 4 or that is beyond any picture's colours reads as no file and the
// file stays as it was.
TEST(ColourFile, DamagedFilesGiveNothingAndStayUntouched)
{
    struct Case {
        const char *what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"empty", {}},
        {"short count", {1, 0}},
        {"count 0", Le32(0)},
        {"negative count", Cat(Le32(0xFFFFFFFFu), Le32(0x00112233))},
        {"fewer colours than counted", Cat(Le32(2), Le32(0x00112233))},
        {"count times 4 wraps to 4", Cat(Le32(0x40000001u), Le32(0x00112233))},
        {"count times 4 wraps to 0", Cat(Le32(0x40000000u), Le32(0x00112233))},
        {"largest count", Cat(Le32(0x7FFFFFFFu), Le32(0x00112233))},
        {"beyond the cap", Cat(Le32(ATTR_COLFILE_MAX + 1), Le32(0x00112233))},
    };
    for (const Case &c : cases) {
        std::string path = WorkFile("hostile.col");
        WriteBytes(path, c.bytes);
        COLORREF *list = (COLORREF *)1;
        EXPECT_EQ(AttrColFileRead(path.c_str(), &list), 0) << c.what;
        EXPECT_EQ(list, nullptr) << c.what;
        EXPECT_EQ(ReadBytes(path), c.bytes) << c.what;
    }
    COLORREF *list = (COLORREF *)1;
    EXPECT_EQ(AttrColFileRead(WorkFile("missing.col").c_str(), &list), 0);
    EXPECT_EQ(list, nullptr);
}

// A count within the cap but beyond the file's size is refused before any allocation of
// that size; more bytes than counted are fine (the count decides).
TEST(ColourFile, CountIsCheckedAgainstTheFileSize)
{
    std::string path = WorkFile("sizes.col");
    WriteBytes(path, Cat(Cat(Le32(ATTR_COLFILE_MAX), Le32(0x00010203)), Le32(0)));
    COLORREF *list = nullptr;
    EXPECT_EQ(AttrColFileRead(path.c_str(), &list), 0);
    WriteBytes(path, Cat(Cat(Le32(1), Le32(0x00010203)), Le32(0x00FFFFFF)));
    ASSERT_EQ(AttrColFileRead(path.c_str(), &list), 1);
    EXPECT_EQ(list[0], 0x00010203u);
    RasFree(list);
}

// ---- distinct colours of a picture ----

TEST(PaletteColours, DistinctColoursInAscendingOrder)
{
    const int w = 97, h = 61;
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    ASSERT_NE(b, nullptr);
    BYTE *bits = RasBmifBits(b);
    int stride = RasStride(w, 24);
    std::set<std::tuple<int, int, int>> want;
    unsigned seed = 7;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            seed = seed * 1103515245u + 12345u;
            BYTE *p = bits + y * stride + x * 3;
            // few reds, runs of equal pixels, full range of blue
            p[2] = (BYTE)((seed >> 24) & 3) * 85, p[1] = (BYTE)(x / 8 * 20), p[0] = (BYTE)(seed >> 8);
            want.insert({p[2], p[1], p[0]});
        }
    COLORREF *list = nullptr;
    int n = AttrCollectColors(b, &list);
    ASSERT_EQ(n, (int)want.size());
    int i = 0;
    for (auto &c : want) {
        ASSERT_EQ(list[i], RGB(std::get<0>(c), std::get<1>(c), std::get<2>(c))) << i;
        i++;
    }
    RasFree(list);
    RasFree(b);
    EXPECT_EQ(AttrCollectColors(nullptr, &list), -1);
}

// The grid of the palette picture, also for a palette of 2^24 colours (its cells are never
// a picture of their own).
TEST(PaletteColours, GridRowsAndColumns)
{
    struct {
        int n, rows, columns;
    } cases[] = {{1, 1, 1}, {2, 1, 2}, {60, 3, 20}, {256, 6, 43}, {1 << 24, 1569, 10693}};
    for (auto &c : cases) {
        int r, col;
        AttrCTbl3PaletteGrid(c.n, &r, &col);
        EXPECT_EQ(r, c.rows) << c.n;
        EXPECT_EQ(col, c.columns) << c.n;
        EXPECT_GE((long long)r * col, c.n);
    }
}

// ---- table 1 and table 2's pictures ----

TEST(ColourTables, Table1HoldsTheFixedAndGeneratedColours)
{
    COLORREF *list;
    ASSERT_EQ(AttrCTbl1Colors(&list), 60);
    EXPECT_EQ(list[0], RGB(0, 0, 0));
    EXPECT_EQ(list[27], RGB(192, 192, 255));
    const BYTE gen[32][3] = {{0, 0, 64}, {0, 0, 192}, {0, 64, 0}, {0, 64, 64}, {0, 64, 128}, {0, 64, 192},
                             {0, 128, 64}, {0, 128, 192}, {0, 192, 0}, {0, 192, 64}, {0, 192, 128},
                             {0, 192, 192}, {64, 0, 0}, {64, 0, 64}, {64, 0, 128}, {64, 0, 192}, {64, 64, 0},
                             {64, 64, 64}, {64, 64, 128}, {64, 64, 192}, {64, 128, 0}, {64, 128, 64},
                             {64, 128, 128}, {64, 128, 192}, {64, 192, 0}, {64, 192, 64}, {64, 192, 128},
                             {64, 192, 192}, {128, 0, 64}, {128, 0, 192}, {128, 64, 0}, {128, 64, 64}};
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(list[28 + i], RGB(gen[i][0], gen[i][1], gen[i][2])) << i;
    RECT r;
    AttrCTbl1SwatchRect(59, &r);
    EXPECT_EQ(r.left, 19 * 15);
    EXPECT_EQ(r.top, 2 * 13);
}

TEST(ColourTables, PickerHueStripAndBrightness)
{
    struct {
        int x, row, r, g, b;
    } cases[] = {{0, 0, 255, 0, 0},   {255, 0, 0, 255, 0}, {510, 0, 0, 0, 255}, {765, 0, 255, 0, 0},
                 {128, 0, 253, 255, 0}, {0, 255, 0, 0, 0}, {255, 128, 0, 127, 0}, {383, 0, 0, 253, 255}};
    for (auto &c : cases) {
        BYTE r, g, b;
        AttrCTbl2PickerPixel(c.x, c.row, &r, &g, &b);
        EXPECT_EQ(r, c.r) << c.x << "," << c.row;
        EXPECT_EQ(g, c.g) << c.x << "," << c.row;
        EXPECT_EQ(b, c.b) << c.x << "," << c.row;
    }
}

// ---- status fields and targets without a window ----

TEST(AttrStatus, FormatsPositionSizeZoomAndAngle)
{
    AttrShowPosSize(12, -3, 40, 5);
    EXPECT_STREQ(AttrStatusValue(0), "   12,    -3");
    EXPECT_STREQ(AttrStatusValue(1), "   40,     5");
    AttrShowPosSize((int)0x80000000, (int)0x80000000, 0, 0);
    EXPECT_STREQ(AttrStatusValue(0), "   12,    -3");
    EXPECT_STREQ(AttrStatusValue(1), "    0,     0");
    AttrShowZoom(400);
    EXPECT_STREQ(AttrStatusValue(2), " 400%");
    AppIni.flags &= ~INIF_JapaneseSystem;
    AttrShowAngle(0);
    EXPECT_STREQ(AttrStatusValue(3), "  0.0");
    AttrShowAngle(359.96);
    EXPECT_STREQ(AttrStatusValue(3), "360.0");
    AttrShowAngle(12.34);
    EXPECT_STREQ(AttrStatusValue(3), " 12.3");
}

// ---- option panels: the flow layout ----

// Rect's panels in creation order (pattern, width, fill type, brush) from the builder's
// start on a vertical palette of the given width: each panel's place.
TEST(OptionPanels, FlowLayoutTable)
{
    struct Step {
        int kind, x, y;
    };
    struct {
        int rowWidth;
        std::vector<Step> steps;
    } cases[] = {
        // wide: one row, 6 pixels apart, from the start plus u + 2
        {400, {{4, 10, 104}, {5, 57, 104}, {1, 104, 104}, {0, 151, 104}}},
        // two panels a row: the next row starts at u + 2 below the tallest of the first
        {100, {{4, 10, 104}, {5, 57, 104}, {1, 6, 104 + 4 + 66}, {0, 53, 104 + 4 + 66}}},
        // one a row (the first fits by the rule's own test, made before the gap is added)
        {50, {{4, 10, 104}, {5, 6, 104 + 4 + 63}, {1, 6, 104 + 4 + 63 + 4 + 66}, {0, 6, 104 + 4 + 63 + 4 + 66 + 4 + 65}}},
    };
    for (auto &c : cases) {
        int x = 4, y = 104, rowH = 0; // the builder's start: x 4 on the vertical palette
        for (size_t i = 0; i < c.steps.size(); i++) {
            int py;
            int px = ToolPanelFlow(4, c.rowWidth, &x, &y, &rowH, ToolPanelHeight(c.steps[i].kind), &py);
            EXPECT_EQ(px, c.steps[i].x) << c.rowWidth << " panel " << i;
            EXPECT_EQ(py, c.steps[i].y) << c.rowWidth << " panel " << i;
        }
    }
    // the first panel of a palette with no buttons in its row starts a row
    int x = 0, y = 10, rowH = 0, py;
    EXPECT_EQ(ToolPanelFlow(4, 400, &x, &y, &rowH, 24, &py), 6);
    EXPECT_EQ(py, 14);
    EXPECT_EQ(x, 6 + 41);
    // heights of the kinds with unit 4
    EXPECT_EQ(ToolPanelHeight(0), 65);
    EXPECT_EQ(ToolPanelHeight(2), 60);
    EXPECT_EQ(ToolPanelHeight(3), 24);
    EXPECT_EQ(ToolPanelHeight(4), 63);
    EXPECT_EQ(ToolPanelHeight(5), 66);
}

TEST(OptionPanels, FillRangeSample)
{
    BYTE r, g, b;
    ToolFillRangeSample(0, 5, 0, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0);
    ToolFillRangeSample(129, 0, 0, &r, &g, &b);
    EXPECT_EQ(b, 129);
    EXPECT_EQ(g, 0);
    ToolFillRangeSample(129, 9, 0, &r, &g, &b);
    EXPECT_EQ(g, 129);
    EXPECT_EQ(r, 0);
    ToolFillRangeSample(129, 9, 23, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0); // the bottom row is black
    ToolFillRangeSample(100, 19, 1, &r, &g, &b);
    EXPECT_EQ(r, (2 * 100 * 22 + 23) / 46);
}

// ---- the bar, tables and panels in the shell's main window ----

class AttrWindows : public ShellTest {
protected:
    void TearDown() override
    {
        DocCloseAll(AppMainWindow());
        AttrDestroyColorTable();
        ShellTest::TearDown();
    }
    void OpenDocument(int w = 120, int h = 80)
    {
        ASSERT_TRUE(DocAddSlot());
        BMIF *p = RasCreateClearBMIFStruct(1, 24, w, h);
        BYTE *bits = RasBmifBits(p);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                BYTE *q = bits + y * RasStride(w, 24) + x * 3;
                q[0] = (BYTE)(x < w / 2 ? 255 : 0), q[1] = (BYTE)(y < h / 2 ? 200 : 10), q[2] = 30;
            }
        ASSERT_TRUE(DocAddFrame(DocCount() - 1, p, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
        RasFree(p);
        HWND v = ViewCreate(AppViewArea(), DocCount() - 1, 0);
        ASSERT_NE(v, nullptr);
        PumpFor(100);
    }
    void Click(HWND w, int x, int y, int right = 0)
    {
        SendMessageA(w, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(w, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
};

// Clicking the background swatch brings it in front: then the primary button in table 1
// sets the background and the secondary button the foreground.
TEST_F(AttrWindows, SwatchTargetsAndTable1Picks)
{
    StartShell();
    AppIni.colorSelectType = 0;
    HWND bar = AppAttrBar();
    ASSERT_NE(bar, nullptr);
    AttrDestroyColorTable();
    AttrCreateColorTable(bar);
    HWND t1 = AttrCTblWindow();
    ASSERT_NE(t1, nullptr);
    AttrSetForeColor(RGB(0, 0, 0));
    AttrSetBackColor(RGB(255, 255, 255));
    EXPECT_EQ(AttrHitTest(25, 25), 1);  // the foreground is in front where they overlap
    Click(bar, 36, 36);                 // the background's own corner
    EXPECT_EQ(AttrIsForeFront(), 0);
    EXPECT_EQ(AttrGetTarget(), 0);
    EXPECT_EQ(AttrHitTest(25, 25), 0);
    RECT r;
    AttrCTbl1SwatchRect(2, &r);          // red
    Click(t1, r.left + 5, r.top + 5);
    EXPECT_EQ(AttrGetBackColor(), RGB(255, 0, 0));
    AttrCTbl1SwatchRect(3, &r);          // green, secondary button
    PumpFor(GetDoubleClickTime() + 50);
    Click(t1, r.left + 5, r.top + 5, 1);
    EXPECT_EQ(AttrGetForeColor(), RGB(0, 255, 0));
    Click(bar, 15, 15);                  // the foreground again
    EXPECT_EQ(AttrIsForeFront(), 1);
    EXPECT_EQ(AttrGetTarget(), 1);
}

// Table 2: typing 300 gives 255, an empty box 0, and the picked colour goes to the target.
TEST_F(AttrWindows, Table2BoxesClampAndApply)
{
    StartShell();
    HWND bar = AppAttrBar();
    AttrDestroyColorTable();
    AppIni.colorSelectType = 1;
    AttrCreateColorTable(bar);
    HWND t2 = AttrCTblWindow();
    ASSERT_NE(t2, nullptr);
    AttrSetForeColor(RGB(10, 20, 30));
    Click(bar, 15, 15);
    EXPECT_EQ(AttrCTbl2Color(), RGB(10, 20, 30));
    HWND red = GetDlgItem(t2, 1);
    ASSERT_NE(red, nullptr);
    SetWindowTextA(red, "300");
    PumpFor(20);
    EXPECT_EQ(AttrGetForeColor(), RGB(255, 20, 30));
    char text[8];
    GetWindowTextA(red, text, sizeof text);
    EXPECT_STREQ(text, "255");
    SetWindowTextA(GetDlgItem(t2, 3), "");
    PumpFor(20);
    EXPECT_EQ(AttrGetForeColor(), RGB(255, 20, 0));
    // a click in the picker's top-left corner: pure red
    Click(t2, 202, 1);
    EXPECT_EQ(AttrGetForeColor(), RGB(255, 0, 0));
    AppIni.colorSelectType = 0;
}

// Table 3: a picture of four colours gives n = 4 and the file; a default palette leaves an
// existing file untouched; a hostile file gives the default palette and stays.
TEST_F(AttrWindows, Table3PaletteAndItsFile)
{
    StartShell();
    char path[MAX_PATH];
    ASSERT_TRUE(AttrColFilePath(path, sizeof path));
    HWND bar = AppAttrBar();
    AttrDestroyColorTable();
    std::vector<BYTE> hostile = Cat(Le32(0x40000001u), Le32(0x00112233));
    WriteBytes(path, hostile);
    AppIni.colorSelectType = 2;
    AttrCreateColorTable(bar);
    EXPECT_EQ(AttrCTbl3Count(), 0);
    AttrDestroyColorTable();
    EXPECT_EQ(ReadBytes(path), hostile);

    AttrCreateColorTable(bar);
    Click(bar, 15, 15); // the foreground in front and the target
    HWND t3 = AttrCTblWindow();
    ASSERT_NE(t3, nullptr);
    OpenDocument();
    Click(t3, 280, 8); // button 1: the edited picture's colours
    EXPECT_EQ(AttrCTbl3Count(), 4);
    AttrDestroyColorTable();
    std::vector<BYTE> file = ReadBytes(path);
    ASSERT_EQ(file.size(), 4u + 16u);
    EXPECT_EQ(file[0], 4);
    // ascending red, green, blue: (30,10,0) (30,10,255) (30,200,0) (30,200,255)
    std::vector<BYTE> colours(file.begin() + 4, file.end());
    std::vector<BYTE> want = {30, 10, 0, 0, 30, 10, 255, 0, 30, 200, 0, 0, 30, 200, 255, 0};
    EXPECT_EQ(colours, want);
    // read again at the next creation; a pick sets the target
    AttrCreateColorTable(bar);
    EXPECT_EQ(AttrCTbl3Count(), 4);
    Click(AttrCTblWindow(), 2, 2);
    EXPECT_EQ(AttrGetForeColor(), RGB(30, 10, 0));
    AttrDestroyColorTable();
    DeleteFileA(path);
    AppIni.colorSelectType = 0;
}

// The transparent swatch as target: a pick is recorded for undo; hiding the swatch while
// it is the target returns the target to the fore/back pair.
TEST_F(AttrWindows, TransparentTargetIsRecordedAndFallsBack)
{
    PixHubInitialize(1, nullptr, nullptr); // the plug-ins say which types keep transparency
    int gif = GetRasFileType("*.gif", 0);
    ASSERT_GT(gif, 0);
    StartShell();
    HistBrushCacheInit();
    OpenDocument();
    CmdSelectFileType(gif, 1);
    ToolTRANSPRun();
    KomaRecord *k = DocGetFrame(0, 0);
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->flags & KOMA_TRANSPARENT);
    EXPECT_TRUE(AttrSwatchVisible(2));
    HWND bar = AppAttrBar();
    Click(bar, 66, 25);
    EXPECT_EQ(AttrGetTarget(), 2);
    AttrSetColor(AttrPickTarget(1), RGB(1, 2, 3));
    EXPECT_EQ(k->keyColor, RGB(1, 2, 3));
    EXPECT_TRUE(HistCanUndo(0, 0));
    ToolTRANSPRun();
    EXPECT_FALSE(k->flags & KOMA_TRANSPARENT);
    EXPECT_FALSE(AttrSwatchVisible(2));
    EXPECT_EQ(AttrGetTarget(), 1);
    ToolINTERLACERun();
    EXPECT_TRUE(k->flags & KOMA_INTERLACE);
    EXPECT_TRUE(AttrInterlaceShown());
    DocCloseAll(AppMainWindow());
    HistBrushCacheFree();
    PixHubEpilogue();
}

// The option panels of Rect and of AirBrush in the shell's palette; clicks set the
// settings; screenshots of the bar with each table in both languages.
TEST_F(AttrWindows, PanelsAndScreenshotsInBothLanguages)
{
    for (int ja = 0; ja < 2; ja++) {
        ShellOptions o;
        o.japanese = ja;
        StartShell(o);
        CmdSelect(24); // Rect
        PumpFor(50);
        HWND pattern = ToolPanelWindow(2), width = ToolPanelWindow(3), fill = ToolPanelWindow(4),
             brush = ToolPanelWindow(5);
        ASSERT_TRUE(pattern && width && fill && brush);
        RECT a, b;
        GetWindowRect(pattern, &a);
        GetWindowRect(width, &b);
        EXPECT_TRUE(a.left < b.left || a.top < b.top); // creation order: pattern first
        EXPECT_EQ(ToolLineWidthPanelShown(0), 1);
        AppIni.filltype = 1;
        RECT fr;
        GetClientRect(fill, &fr);
        SendMessageA(fill, WM_LBUTTONUP, 0, MAKELPARAM(10, fr.bottom - 5));
        EXPECT_EQ(AppIni.filltype, 2);
        AppIni.linePattern = 0;
        SendMessageA(pattern, WM_LBUTTONUP, 0, MAKELPARAM(10, 4 + 2 + 2 * 11 + 1));
        EXPECT_EQ(AppIni.linePattern, 2);
        HWND sb = GetDlgItem(width, 1);
        ASSERT_NE(sb, nullptr);
        SendMessageA(width, WM_HSCROLL, SB_RIGHT, (LPARAM)sb);
        EXPECT_EQ(AppIni.lineWidth, 30);
        SendMessageA(width, WM_HSCROLL, SB_LEFT, (LPARAM)sb);
        EXPECT_EQ(AppIni.lineWidth, 1);
        PumpFor(50);
        HWND pal = GetParent(width);
        SaveWindowShot(pal, ja ? "panels_rect_ja" : "panels_rect_en");
        CmdSelect(18); // AirBrush: the width panel alone, bound to the special set
        PumpFor(50);
        EXPECT_EQ(ToolLineWidthPanelShown(1), 1);
        EXPECT_EQ(ToolLinePatternPanelShown(0), 0);
        EXPECT_EQ(ToolPanelWindow(2), nullptr);
        HWND bar = AppAttrBar();
        for (int mode = 0; mode < 3; mode++) {
            AttrDestroyColorTable();
            AppIni.colorSelectType = mode;
            AttrCreateColorTable(bar);
            InvalidateRect(bar, nullptr, TRUE);
            AttrShowPosSize(123, 45, 60, 70);
            AttrShowZoom(200);
            AttrShowAngle(45.5);
            PumpFor(50);
            char name[32];
            snprintf(name, sizeof name, "bar_table%d_%s", mode + 1, ja ? "ja" : "en");
            SaveWindowShot(bar, name);
        }
        AttrDestroyColorTable();
        AppIni.colorSelectType = 0;
        if (!ja)
            ShellTest::TearDown(); // the fixture ends the second run
    }
}

// ---- transparency tools ----

namespace {
int PlaneAt(const KomaRecord *k, int x, int y)
{
    return k->alpha ? *PlanePixelPtr(k->alpha, x, y) : 255;
}
} // namespace

// A filled rectangle puts the level into the plane inside its corners and nothing
// outside; one undo takes the plane back; a second press during a drag draws nothing.
TEST_F(AttrWindows, TransparencyRectangleFillAndUndo)
{
    StartShell();
    HistBrushCacheInit();
    OpenDocument(120, 80);
    ViewRecord *v = ViewCurrent();
    ASSERT_NE(v, nullptr);
    KomaRecord *k = DocGetFrame(0, 0);
    AppIni.AlphaNum = 40, AppIni.AlphaOperation = 0, AppIni.AlphaAttrFill = 2, AppIni.lineWidthAlpha = 5;
    ASSERT_TRUE(ToolALPHARectDown(v->window, 10, 20, 1));
    EXPECT_TRUE(ToolALPHARectMove(v->window, 30, 35, 1));
    EXPECT_TRUE(ToolPreviewActive(ToolPreviewRect, 0, 0));
    EXPECT_EQ(ToolPreviewGet(ToolPreviewRect)->colour, RGB(40, 40, 40));
    EXPECT_TRUE(ToolALPHARectUp(v->window, 30, 35, 1));
    EXPECT_FALSE(ToolPreviewActive(ToolPreviewRect, 0, 0));
    ASSERT_NE(k->alpha, nullptr);
    EXPECT_EQ(PlaneAt(k, 20, 27), 40);
    EXPECT_EQ(PlaneAt(k, 5, 27), 255);
    EXPECT_EQ(PlaneAt(k, 60, 60), 255);
    UiRect r;
    int rf, wf;
    ASSERT_TRUE(HistUndoStep(0, 0, &k->image, &k->alpha, &r, &rf, &wf));
    EXPECT_EQ(PlaneAt(k, 20, 27), 255);
    // two presses without a release: the band goes, nothing is drawn
    ASSERT_TRUE(ToolALPHARectDown(v->window, 50, 50, 1));
    EXPECT_FALSE(ToolALPHARectDown(v->window, 55, 55, 1));
    EXPECT_EQ(PlaneAt(k, 52, 52), 255);
    DocCloseAll(AppMainWindow());
    HistBrushCacheFree();
}

// The setting buttons' words in both languages and the polygon mode's two values.
TEST(TransparencySettings, ButtonWords)
{
    AppSetJapanese(0);
    EXPECT_STREQ(AlphaModeName(1), "Add");
    EXPECT_STREQ(AlphaPolyName(0), "PolyLine");
    EXPECT_STREQ(AlphaPolyName(2), "Polygon");
    AppSetJapanese(1);
    EXPECT_EQ(std::string(AlphaModeName(1)), Bytes("足し算"));
    EXPECT_EQ(std::string(AlphaPolyName(1)), Bytes("面"));
    AppSetJapanese(0);
}
