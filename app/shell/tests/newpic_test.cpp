// New pictures, display capture and scanning, the new-size dialog and the value and
// option dialogs, run as windows: modal dialogs answered from a helper thread, the
// capture compared with ImageMagick's `import -window root` of the same display, the
// scan taken from the tests' TWAIN source through the platform's source manager, and a
// screenshot of every dialog in both languages.
#include "shell_fixture.h"
#include "testutil.h"
#include "newpic.h"
#include "infodlg.h"
#include "zlvtwain.h"
#include "scan_helpers.h"
#include <winspool.h>
#include <functional>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// ---- dialogs answered from a helper thread ----

std::string Text(HWND w)
{
    // The text is cut at 511 bytes, and a window without text gives "".
    char t[512] = "";
    GetWindowTextA(w, t, sizeof t);
    return t;
}

std::string ItemText(HWND d, int id) { return Text(GetDlgItem(d, id)); }

// The click is posted so that the helper thread goes on at once. A handler that opens another
// modal dialog would otherwise hold the helper inside the call, with nobody left to answer that
// dialog.
void Press(HWND d, int id) { PostMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(d, id)); }

// Unlike Press this one sends, so the edit box has taken the text on return and its corrected
// content can be read straight away.
void TypeText(HWND d, int id, const char *text) { SendMessageA(GetDlgItem(d, id), WM_SETTEXT, 0, (LPARAM)text); }

// A screenshot of the dialog in the shots folder, as PNG (ImageMagick converts it).
std::string g_lang = "e";
// The language letter in the name keeps the shots of one language from overwriting those of the
// other.
void Shot(HWND d, const std::string &name) { SaveWindowShot(d, name + "_" + g_lang); }

// ---- unix side ----

std::string UnixPath(const std::string &windowsPath)
{
    // Drive Z: stands for the Unix root, so "Z:\tmp\a.ppm" becomes "/tmp/a.ppm". A path on another
    // drive keeps its letter and would not be found on the Unix side.
    std::string p = windowsPath;
    if (p.size() > 2 && (p[0] == 'Z' || p[0] == 'z') && p[1] == ':')
        p = p.substr(2);
    for (char &c : p)
        if (c == '\\')
            c = '/';
    return p;
}

bool RunUnix(const std::string &command) { return TestRunUnix(command, 120000); }

// A pixel is three bytes in the order red, green, blue, and pixel (x, y) starts at (y * w + x) *
// 3. The DIBs it is compared with run bottom-up in the order blue, green, red.
struct Ppm {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;  // top-down rows
};

// Reads the binary form P6 and the text form P3. A file that ends before its last pixel gives
// false, and ImportDisplay relies on that to know that it must read again.
bool ReadPpm(const std::string &path, Ppm *out)
{
    std::vector<unsigned char> b = TestReadFile(path);
    size_t pos = 0;
    // Skips blanks and comments from # to the end of the line, then collects bytes up to the next
    // blank. An empty token means that the data has run out.
    auto token = [&](std::string *t) {
        t->clear();
        while (pos < b.size()) {
            if (b[pos] == '#') {
                while (pos < b.size() && b[pos] != '\n')
                    pos++;
            } else if (isspace(b[pos])) {
                pos++;
            } else {
                break;
            }
        }
        while (pos < b.size() && !isspace(b[pos]))
            *t += (char)b[pos++];
        return !t->empty();
    };
    std::string magic, w, h, max;
    if (!token(&magic) || !token(&w) || !token(&h) || !token(&max))
        return false;
    out->w = atoi(w.c_str()), out->h = atoi(h.c_str());
    size_t n = (size_t)out->w * out->h * 3;
    if (magic == "P6") {
        // Exactly one blank separates the header from the pixels. Another call of token would
        // swallow pixel bytes that happen to look like blanks or a #.
        pos++;
        size_t sample = atoi(max.c_str()) > 255 ? 2 : 1;  // 16-bit samples: the high byte
        // At 640 by 480 with one byte per sample, 921600 bytes must follow the header.
        if (b.size() < pos + n * sample)
            return false;
        out->rgb.resize(n);
        for (size_t i = 0; i < n; i++)
            out->rgb[i] = b[pos + i * sample];
        return true;
    }
    if (magic == "P3") {
        out->rgb.clear();
        std::string t;
        while (out->rgb.size() < n && token(&t))
            out->rgb.push_back((unsigned char)atoi(t.c_str()));
        return out->rgb.size() == n;
    }
    return false;
}

// The display as ImageMagick reads it, into path and out. The program started through
// start.exe has been seen to end before the file is whole (the second and later runs in
// one test), so the file is read until it holds the whole picture.
bool ImportDisplay(const std::string &path, Ppm *out)
{
    // A picture left by an earlier run would read as whole and be accepted before the new one is
    // written.
    DeleteFileA(path.c_str());
    if (!RunUnix("/usr/bin/import -window root -depth 8 ppm:" + UnixPath(path)))
        return false;
    // Up to 200 tries with a pause of 100 between them, then the import counts as failed.
    for (int i = 0; i < 200; i++) {
        if (ReadPpm(path, out))
            return true;
        PumpFor(100);
    }
    return false;
}

// Pixels of the document's first frame that differ from the rectangle of the PPM.
int CountDifferences(int doc, const Ppm &p, int px, int py)
{
    // px and py say where the document's upper left pixel lies in the PPM, and the whole rectangle
    // must fit inside it. A missing frame or DIB gives -1, so a comparison with 0 fails instead of
    // passing as "no differences".
    KomaRecord *k = DocGetFrame(doc, 0);
    if (!k)
        return -1;
    BMIF *dib = TileImageToDib(k->image);
    if (!dib)
        return -1;
    int w = dib->biWidth, h = dib->biHeight;
    // DIB rows are padded to a multiple of four bytes: 101 pixels take 303 bytes of colour and 304
    // of storage.
    int stride = RasStride(w, 24);
    // A 24-bit DIB has no colour table here, so its rows begin right after the header.
    const unsigned char *bits = (const unsigned char *)dib + dib->biSize;
    int diff = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Row 0 of the picture is the last row in the DIB, hence h - 1 - y. The comparison
            // below swaps bytes 0 and 2 because the two formats order their colours the opposite
            // way.
            const unsigned char *d = bits + (size_t)(h - 1 - y) * stride + x * 3;
            const unsigned char *s = &p.rgb[((size_t)(py + y) * p.w + (px + x)) * 3];
            if (d[2] != s[0] || d[1] != s[1] || d[0] != s[2])
                diff++;
        }
    if (diff) {
        // what was captured, for a person to compare with the display's picture
        std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const unsigned char *d = bits + (size_t)(h - 1 - y) * stride + x * 3;
                out += (char)d[2], out += (char)d[1], out += (char)d[0];
            }
        TestWriteFile(TestWorkPath("mismatch_" + std::to_string(doc) + ".ppm"), out.data(), out.size());
    }
    RasFree(dib);
    return diff;
}

class NewPicTest : public ShellTest {
protected:
    // Runs once for a test suite and not before each test. ScanTest inherits it, so it runs once
    // more for that suite.
    static void SetUpTestSuite() { PixHubInitialize(1, nullptr, nullptr); }
    // Opens the shell in one language and sets the letter Shot adds to its names, so a test that
    // changes the language later has to set g_lang itself.
    void Start(int japanese = 0)
    {
        StartShell({japanese, 0, 0});
        g_lang = japanese ? "j" : "e";
        // the program folder holds the preset tables
        std::string out = PIX_OUT_DIR;
        for (char &c : out)
            if (c == '/')
                c = '\\';
        // The setter is given the path of a program and keeps the folder in front of its name, so
        // a file name has to be added to the folder here.
        AppSetProgramFolder((out + "\\glimmo.exe").c_str());
    }
};

// The number is looked up by file pattern, so the tests do not depend on the order of the raster
// types.
int BmpType() { return GetRasFileType("*.bmp", 0); }

// ---- the new-size dialog and new pictures ----

TEST_F(NewPicTest, NewFreeSizeMakesAWhitePictureAtTheBmpDefaultResolution)
{
    Start();
    lstrcpyA(AppIni.Author, "Author at the time");
    // Both settings are switched on so that the cleared frame flags checked further down prove
    // that a BMP picture ignores them.
    AppIni.flags |= INIF_useTransparent | INIF_InterlaceUsually;
    Driver drv;
    std::string title;
    // The helper must be waiting before the command is sent, because SendMessage does not return
    // until the modal dialog is closed. What the helper writes, such as title, is read only after
    // Finish.
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        title = Text(d);
        SendDlgItemMessageA(d, 1087, CB_SETCURSEL, 0, 0);
        // CB_SETCURSEL does not notify the dialog, so the change is reported by hand. Entry 0 is
        // the free size, whose two boxes are then filled in.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(1087, CBN_SELCHANGE), (LPARAM)GetDlgItem(d, 1087));
        Sleep(100);
        TypeText(d, 1088, "640");
        TypeText(d, 1089, "480");
        Shot(d, "newsize");
        Press(d, IDOK);
    });
    SendMessageA(AppMainWindow(), WM_COMMAND, 40057, 0);
    drv.Finish();
    EXPECT_EQ(title, "New size");
    ASSERT_EQ(DocCount(), 1);
    DocRecord *d = DocGet(0);
    EXPECT_STREQ(d->name, "untitled");
    ASSERT_EQ(d->frameCount, 1);
    EXPECT_EQ(d->canvasWidth, 640);
    EXPECT_EQ(d->canvasHeight, 480);
    int32_t rx = 0, ry = 0;
    RasGetLibraryDefDotPer100Inch(BmpType(), &rx, &ry);
    EXPECT_EQ(d->resX, rx);
    EXPECT_EQ(d->resY, ry);
    EXPECT_EQ(d->saveType, BmpType());
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    ASSERT_TRUE(d->author != nullptr);
    EXPECT_STREQ(d->author, "Author at the time");
    // asked as a BMP picture: neither interlaced nor transparent
    EXPECT_EQ(d->frames[0].flags & (KOMA_INTERLACE | KOMA_TRANSPARENT), 0u);
    BMIF *dib = TileImageToDib(d->frames[0].image);
    ASSERT_TRUE(dib != nullptr);
    const unsigned char *bits = (const unsigned char *)dib + dib->biSize;
    int stride = RasStride(640, 24);
    int white = 1;
    // A row of 640 pixels is 1920 bytes, a multiple of four, so there is no padding to step over.
    // The break leaves only the inner loop, and the test of white in the outer condition ends the
    // search.
    for (int y = 0; y < 480 && white; y++)
        for (int x = 0; x < 640 * 3; x++)
            if (bits[(size_t)y * stride + x] != 0xFF) {
                white = 0;
                break;
            }
    RasFree(dib);
    EXPECT_TRUE(white);
    // the free size typed is the one offered next time
    EXPECT_EQ(AppIni.NewWidth, 640);
    EXPECT_EQ(AppIni.NewHeight, 480);
    ASSERT_EQ(d->viewCount, 1);
    std::string viewTitle = Text(((ViewRecordHead *)d->views[0])->window);
    EXPECT_EQ(viewTitle, "untitled [ 640 X 480 ]");
}

TEST_F(NewPicTest, SizesOutsideTheRangeKeepTheDialogOpenAndCancelMakesNothing)
{
    Start();
    Driver drv;
    std::vector<int> stillOpen;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        SendDlgItemMessageA(d, 1087, CB_SETCURSEL, 0, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(1087, CBN_SELCHANGE), (LPARAM)GetDlgItem(d, 1087));
        // One number of each pair is bad and the other is a good 10, so the refusal can be put
        // down to the bad one: zero, negative, one above the limit of 32000, and not a number.
        const char *cases[][2] = {{"0", "10"}, {"10", "-5"}, {"32001", "10"}, {"abc", "10"}};
        for (auto &c : cases) {
            TypeText(d, 1088, c[0]);
            TypeText(d, 1089, c[1]);
            // OK is sent and not posted, so the dialog has finished with it before the next line
            // asks whether the window is still there.
            SendMessageA(d, WM_COMMAND, IDOK, 0);
            stillOpen.push_back(IsWindow(d) && IsWindowVisible(d));
        }
        Press(d, IDCANCEL);
    });
    int32_t v[10];
    COLORREF key;
    int r = NewSizeDlg(AppMainWindow(), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &key, &v[8], &v[9]);
    drv.Finish();
    // 0 is the answer for Cancel, and the shell must not have made a document along the way.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(stillOpen, std::vector<int>({1, 1, 1, 1}));
    EXPECT_EQ(DocCount(), 0);
}

TEST_F(NewPicTest, APictureTooBigForMemoryLeavesNoEmptyDocument)
{
    Start();
    Driver drv;
    std::string message;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        SendDlgItemMessageA(d, 1087, CB_SETCURSEL, 0, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(1087, CBN_SELCHANGE), (LPARAM)GetDlgItem(d, 1087));
        // 32000 is still a permitted size, so the dialog accepts it. At 24 bits the picture needs
        // 32000 * 96000 = 3,072,000,000 bytes, and it is making the picture that fails.
        TypeText(d, 1088, "32000");
        TypeText(d, 1089, "32000");
        Press(d, IDOK);
        HWND box = WaitDialog(30000, d);
        // The wait can still return the size dialog itself while that is closing, so it is
        // repeated until another window, the message box, is found.
        for (int i = 0; box && i < 50 && box == d; i++)
            box = WaitDialog(1000, d);
        if (box) {
            message = Text(box);
            Shot(box, "newsize_nomemory");
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
    });
    // The failure comes after OK, when the making of the document is under way, so the checks
    // below look for a leftover document and for a leftover view.
    EXPECT_EQ(DocNew(AppMainWindow(), DOCNEW_BLANK, nullptr, 0), 0);
    drv.Finish();
    EXPECT_EQ(message, "New");
    EXPECT_EQ(DocCount(), 0);
    EXPECT_EQ(ViewCount(), 0);
}

// The list's entries as the dialog shows them, with what OK gives for one of them.
struct ListRun {
    std::vector<std::string> items;
    // In the order of the dialog's results: 0 and 1 resolution, 2 and 3 offsets, 4 and 5 width and
    // height, 6 interlace, 7 transparency, 8 delay, 9 disposal.
    int32_t v[10] = {};
    COLORREF key = 0;
    int result = -1;
};

// Opens the dialog for a save type, notes the entries of its list, chooses the one whose text
// equals pick and presses OK. If no entry matches it cancels, so result is 0 and the caller's
// check stops the test, with items still filled.
ListRun RunList(int saveType, const std::string &pick, int screenshot = 0)
{
    ListRun run;
    Driver drv;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        HWND combo = GetDlgItem(d, 1087);
        int n = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
        int at = -1;
        for (int i = 0; i < n; i++) {
            char t[256] = "";
            SendMessageA(combo, CB_GETLBTEXT, i, (LPARAM)t);
            run.items.push_back(t);
            if (pick == t)
                at = i;
        }
        if (at < 0) {
            Press(d, IDCANCEL);
            return;
        }
        SendMessageA(combo, CB_SETCURSEL, at, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(1087, CBN_SELCHANGE), (LPARAM)combo);
        if (screenshot)
            Shot(d, "newsize_preset");
        Press(d, IDOK);
    });
    ListRun *r = &run;
    r->result = NewSizeDlgForType(AppMainWindow(), saveType, &r->v[0], &r->v[1], &r->v[2], &r->v[3], &r->v[4],
                                  &r->v[5], &r->v[6], &r->v[7], &r->key, &r->v[8], &r->v[9]);
    drv.Finish();
    return run;
}

TEST_F(NewPicTest, CursorAndIconEntriesGiveTheirOffsetsDelaysAndDisposal)
{
    Start();
    // A value set here can be recognised when it comes back as the delay of the ANI entry.
    AppIni.delayAniTime = 2000;
    int gif = GetRasFileType("*.gif", 0);
    ListRun ani = RunList(gif, "ANI ( 32 x 32 )");
    ASSERT_EQ(ani.result, 1) << "entries seen: " << ani.items.size();
    EXPECT_EQ(ani.items[0], "Free size data");
    EXPECT_EQ(ani.v[4], 32);      // width
    EXPECT_EQ(ani.v[5], 32);
    EXPECT_EQ(ani.v[2], 32);      // offsets
    EXPECT_EQ(ani.v[3], 32);
    EXPECT_EQ(ani.v[8], 2000);    // the animated-cursor delay
    EXPECT_EQ(ani.v[9], 3);       // disposal
    EXPECT_EQ(ani.key, 0xFFFFFFu);
    EXPECT_EQ(ani.v[7], 1);       // transparent: GIF has transparency
    EXPECT_EQ(ani.v[6], 0);       // interlace off for cursors
    // An icon entry carries neither offsets nor delay nor disposal, so those results must come
    // back as 0 and not as the values of the cursor entry chosen just before.
    ListRun ico = RunList(BmpType(), "ICO ( 64 x 64 )");
    ASSERT_EQ(ico.result, 1);
    EXPECT_EQ(ico.v[2], 0);
    EXPECT_EQ(ico.v[8], 0);
    EXPECT_EQ(ico.v[9], 0);
    EXPECT_EQ(ico.v[7], 0);       // BMP has no transparency: not passed on
    // the entry chosen last is the one shown first next time
    ListRun again;
    Driver drv;
    int selected = -1;
    // This dialog is only looked at and cancelled. Its selection must be the icon entry that the
    // run before it confirmed with OK.
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        selected = (int)SendDlgItemMessageA(d, 1087, CB_GETCURSEL, 0, 0);
        char t[256] = "";
        SendDlgItemMessageA(d, 1087, CB_GETLBTEXT, selected, (LPARAM)t);
        again.items.push_back(t);
        Press(d, IDCANCEL);
    });
    int32_t v[10];
    COLORREF key;
    NewSizeDlg(AppMainWindow(), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &key, &v[8], &v[9]);
    drv.Finish();
    ASSERT_EQ(again.items.size(), 1u);
    EXPECT_EQ(again.items[0], "ICO ( 64 x 64 )");
}

// The default printer's name, or "" when there is none.
std::string DefaultPrinter()
{
    char name[256] = "";
    DWORD n = sizeof name;
    // The call fails both when no printer is set and when the name does not fit, and either counts
    // as no printer.
    if (!GetDefaultPrinterA(name, &n))
        return "";
    return name;
}

TEST_F(NewPicTest, PaperEntriesComeFromThePrinterFormsOrElseFromTheTable)
{
    Start();
    std::string printer = DefaultPrinter();
    // The list has two sources, so what the test expects depends on the machine: without a default
    // printer the table is used, otherwise the forms of that printer.
    if (printer.empty()) {
        // no printer: the table beside the program
        ListRun a4 = RunList(BmpType(), "A4 300 dpi", 1);
        ASSERT_EQ(a4.result, 1);
        // A4 is 210 by 297 mm. At 300 dots per inch that is 210 / 25.4 * 300 = 2480 and 297 / 25.4
        // * 300 = 3508. Resolutions are kept as dots per 100 inches, hence 30000.
        EXPECT_EQ(a4.v[4], 2480);
        EXPECT_EQ(a4.v[5], 3508);
        EXPECT_EQ(a4.v[0], 30000);
        EXPECT_EQ(a4.v[1], 30000);
        // the Japanese table is read in Japanese
        AppSetJapanese(1);
        g_lang = "j";
        ListRun jp = RunList(BmpType(), "はがき 300 dpi", 1);
        ASSERT_EQ(jp.result, 1);
        // The postcard is 100 by 148 mm, which gives 1181 by 1748 at 300 dots per inch.
        EXPECT_EQ(jp.v[4], 1181);
        EXPECT_EQ(jp.v[5], 1748);
        AppSetJapanese(0);
        return;
    }
    // with a printer: its forms as the platform lists them, each at the resolution that
    // keeps it below the largest picture
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterA((char *)printer.c_str(), &h, nullptr));
    DWORD need = 0, count = 0;
    // The first call has no buffer and serves only to learn the size needed. The extra byte below
    // keeps the vector from being empty when that size is 0.
    EnumFormsA(h, 1, nullptr, 0, &need, &count);
    std::vector<BYTE> buffer(need + 1);
    ASSERT_TRUE(EnumFormsA(h, 1, buffer.data(), need, &need, &count));
    ClosePrinter(h);
    const FORM_INFO_1A *forms = (const FORM_INFO_1A *)buffer.data();
    ASSERT_GT(count, 0u);
    std::string pick;
    int fw = 0, fh = 0;
    for (DWORD i = 0; i < count; i++)
        if (!lstrcmpA(forms[i].pName, "A4"))
            pick = "A4", fw = forms[i].Size.cx, fh = forms[i].Size.cy;
    // A printer without a form named A4 is tested with its first form, so the test does not depend
    // on the driver.
    if (pick.empty())
        pick = forms[0].pName, fw = forms[0].Size.cx, fh = forms[0].Size.cy;
    ListRun run = RunList(BmpType(), pick, 1);
    ASSERT_EQ(run.result, 1);
    int w, hh, r;
    // The expected values come from the same conversion the dialog should use, so this checks that
    // its results are passed through. The conversion itself is checked with fixed numbers for A4
    // and in the next test.
    ASSERT_TRUE(NewSizeFormToPixels(fw, fh, &w, &hh, &r));
    EXPECT_EQ(run.v[4], w);
    EXPECT_EQ(run.v[5], hh);
    EXPECT_EQ(run.v[0], r);
    if (pick == "A4") {
        EXPECT_EQ(w, 1191);
        EXPECT_EQ(hh, 1684);
        EXPECT_EQ(r, 14400);
    }
}

TEST(NewSizePresets, FormsAreConvertedAtAResolutionThatKeepsThemBelowTheLargestPicture)
{
    // Form sizes are in thousandths of a millimetre and r is in dots per 100 inches. At 14400, or
    // 144 per inch, 210 mm gives 1190.6, rounded to 1191. Six metres would give 34016 there, above
    // the limit, and 17008 at half the resolution.
    struct { int fw, fh, w, h, r; } cases[] = {
        {210000, 297000, 1191, 1684, 14400},   // A4
        {1000, 1000, 6, 6, 14400},             // a 1 mm square
        {6000000, 1000000, 17008, 2835, 7200}, // 6 m: too wide at 14400, offered at 7200
        {100000000, 100000, 0, 0, 0},          // 100 m: halved further, checked below
    };
    for (auto &c : cases) {
        int w, h, r;
        int ok = NewSizeFormToPixels(c.fw, c.fh, &w, &h, &r);
        // A resolution of 0 marks the row that is checked by bounds instead of exact numbers.
        if (c.r) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
            EXPECT_EQ(r, c.r);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_LE(r, 7200);
            EXPECT_LT(w, 32000);
            EXPECT_LT(h, 32000);
            // For 100 m the width is still about 35433 at 900. One more halving, to 450, gives
            // about 17717, and twice that is above 32000, so the halving stopped at the first
            // width that fits.
            EXPECT_GE(w * 2, 32000);  // halved no further than needed
        }
    }
    int w, h, r;
    // A form without width cannot give a picture and is refused.
    EXPECT_FALSE(NewSizeFormToPixels(0, 1000, &w, &h, &r));
}

TEST(NewSizePresets, TableLinesAreNamesAndFourNumbers)
{
    // Blanks, commas and equal signs all separate the fields. Quotes of either kind hold a name
    // together, so 'x=y' keeps its equal sign, and a carriage return at the end is ignored.
    struct { const char *line; int ok; const char *name; int v[4]; } cases[] = {
        {"A4 2480 3508 30000 30000", 1, "A4", {2480, 3508, 30000, 30000}},
        {"\"A4 300 dpi\", 2480, 3508, 30000, 30000", 1, "A4 300 dpi", {2480, 3508, 30000, 30000}},
        {"'x=y' = 1 = 2 = 3 = 4\r", 1, "x=y", {1, 2, 3, 4}},
        {"Name 1 2 3", 0, "", {0}},                 // a number missing
        {"Name 1 2 x 4", 0, "", {0}},               // not a number
        {"   \t ", 0, "", {0}},                     // no name
        {"", 0, "", {0}},
    };
    for (auto &c : cases) {
        char name[64];
        int v[4] = {};
        int ok = NewSizeParseLine(c.line, name, sizeof name, &v[0], &v[1], &v[2], &v[3]);
        EXPECT_EQ(ok, c.ok) << c.line;
        // Name and numbers are compared only for accepted lines, since a refused line promises
        // nothing about them.
        if (ok) {
            EXPECT_STREQ(name, c.name);
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(v[i], c.v[i]) << c.line;
        }
    }
    // The list starts out as zeros and gets its storage as entries are added. A hundred entries
    // leave room for 128, and NewSizeListFree gives the storage back.
    NewSizeList list = {};
    for (int i = 0; i < 100; i++)
        ASSERT_TRUE(NewSizeListAdd(&list, i, i, 0, 0));
    EXPECT_EQ(list.count, 100);
    EXPECT_EQ(list.cap, 128);
    EXPECT_EQ(list.items[99].width, 99);
    NewSizeListFree(&list);
}

TEST_F(NewPicTest, AHandedOverPictureKeepsItsPixelsAndResolution)
{
    Start();
    BMIF *pic = RasCreateClearBMIFStruct(1, 24, 5, 3);
    // 3780 pixels per metre are 3780 * 2.54 = 9601.2 dots per 100 inches, which is kept as 9601.
    pic->biXPelsPerMeter = 3780;
    pic->biYPelsPerMeter = 3780;
    unsigned char *bits = (unsigned char *)pic + pic->biSize;
    // Five pixels are 15 bytes in a row of 16, so the pattern also fills the padding. The factor 7
    // gives neighbouring bytes different values, and the cast lets them wrap at 256.
    for (int i = 0; i < RasStride(5, 24) * 3; i++)
        bits[i] = (unsigned char)(i * 7);
    ASSERT_EQ(DocNew(AppMainWindow(), DOCNEW_PICTURE, pic, 0), 1);
    DocRecord *d = DocGet(0);
    EXPECT_EQ(d->resX, 9601);
    EXPECT_EQ(d->resY, 9601);
    BMIF *back = TileImageToDib(d->frames[0].image);
    ASSERT_TRUE(back != nullptr);
    // Only the 15 colour bytes of each row are compared, because the padding byte need not survive
    // the way through the tiles.
    for (int row = 0; row < 3; row++)
        EXPECT_EQ(memcmp((unsigned char *)back + back->biSize + row * RasStride(5, 24), bits + row * RasStride(5, 24), 15), 0)
            << "row " << row;
    RasFree(back);
    // The picture still belongs to the caller after DocNew, so it is freed here.
    RasFree(pic);
    // A missing picture is refused without leaving a second document.
    EXPECT_EQ(DocNew(AppMainWindow(), DOCNEW_PICTURE, nullptr, 0), 0);
    EXPECT_EQ(DocCount(), 1);
}

// ---- display capture ----

TEST_F(NewPicTest, TheWholeScreenCapturedEqualsImportOfTheDisplay)
{
    // The pointer is put where no window will be before the main window opens: an earlier
    // test program had left it over a tool button of the new window, which stayed drawn
    // raised (hot) in the display's reading and was flat again by the capture.
    ASSERT_TRUE(TestRunUnix("/usr/bin/xdotool mousemove " + std::to_string(GetSystemMetrics(SM_CXSCREEN) - 1) + " " +
                                std::to_string(GetSystemMetrics(SM_CYSCREEN) - 1),
                            30000));
    Start();
    PumpFor(500);
    std::string shot = TestWorkPath("capture_all.ppm");
    Ppm p;
    // The reference is read before the capture dialog opens. The screen has to look the same again
    // when the capture is taken, so a dialog still visible at that moment would show up as
    // differences.
    ASSERT_TRUE(ImportDisplay(shot, &p));
    Driver drv;
    std::string title;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        title = Text(d);
        Shot(d, "capture_area");
        // Button 1 takes the whole screen without a drag.
        Press(d, 1);
    });
    ASSERT_EQ(DocNew(AppMainWindow(), DOCNEW_CAPTURE, nullptr, 0), 1);
    drv.Finish();
    EXPECT_EQ(title, "Display Capture");
    DocRecord *d = DocGet(0);
    EXPECT_EQ(d->canvasWidth, p.w);
    EXPECT_EQ(d->canvasHeight, p.h);
    EXPECT_EQ(CountDifferences(0, p, 0, 0), 0);
}

// Drags on the capture window with real input; the rectangle the document got.
struct Drag {
    int x0, y0, x1, y1;
    // Both end points belong to the rectangle, so a drag from 300 to 200 is 300 - 200 + 1 = 101
    // wide, and a click without moving gives a single pixel.
    int expectX, expectY, expectW, expectH;
};

TEST_F(NewPicTest, ADraggedRectangleIsCapturedInEitherDirection)
{
    Start();
    Drag drags[] = {
        {300, 200, 200, 150, 200, 150, 101, 51},   // lower right to upper left
        {200, 150, 300, 200, 200, 150, 101, 51},   // the opposite drag
        {400, 300, 400, 300, 400, 300, 1, 1},      // a click without moving
    };
    // This stays 0, because each round destroys its document at the end and the next one gets the
    // same place.
    int doc = 0;
    for (const Drag &g : drags) {
        // the display as it is now: a document made and closed before changes the window
        PumpFor(500);
        std::string shot = TestWorkPath("capture_rect_" + std::to_string(&g - drags) + ".ppm");
        SCOPED_TRACE(shot);
        Ppm p;
        ASSERT_TRUE(ImportDisplay(shot, &p));
        Driver drv;
        drv.Start([&] {
            HWND d = WaitDialog(20000);
            if (!d)
                return;
            Press(d, 1027);
            HWND full = WaitDialog(20000, d);
            // The button closes the dialog and then a capture window appears. The loop goes on
            // until the dialog is gone and a different window has been found, so the drag does not
            // land on the dialog.
            for (int i = 0; i < 100 && full && (full == d || IsWindow(d)); i++) {
                Sleep(50);
                full = WaitDialog(2000, d);
            }
            if (!full)
                return;
            Sleep(300);
            char cmd[300];
            snprintf(cmd, sizeof cmd,
                     "/usr/bin/xdotool mousemove %d %d mousedown 1 mousemove %d %d sleep 0.2 mousemove %d %d mouseup 1",
                     g.x0, g.y0, (g.x0 + g.x1) / 2, (g.y0 + g.y1) / 2, g.x1, g.y1);
            std::string c = std::string("start.exe /wait /unix ") + cmd;
            // CreateProcess takes its command line as writable text, so the string is copied into
            // a buffer with its own terminating zero.
            std::vector<char> line(c.begin(), c.end());
            line.push_back(0);
            STARTUPINFOA si = {};
            si.cb = sizeof si;
            PROCESS_INFORMATION pi = {};
            if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
                WaitForSingleObject(pi.hProcess, 60000);
                CloseHandle(pi.hProcess);
                CloseHandle(pi.hThread);
            }
            // a window that did not take the drag is shot and closed: the test fails, not hangs
            for (int i = 0; i < 100 && IsWindow(full); i++)
                Sleep(50);
            if (IsWindow(full)) {
                SaveWindowShot(full, "capture_rect_stuck");
                PostMessageA(full, WM_COMMAND, IDCANCEL, 0);
            }
        });
        int made = DocNew(AppMainWindow(), DOCNEW_CAPTURE, nullptr, 0);
        drv.Finish();
        ASSERT_EQ(made, 1) << g.x0 << "," << g.y0;
        DocRecord *d = DocGet(doc);
        EXPECT_EQ(d->canvasWidth, g.expectW);
        EXPECT_EQ(d->canvasHeight, g.expectH);
        // The document is compared with the reference at the upper left corner of the rectangle,
        // whichever end the drag began at.
        EXPECT_EQ(CountDifferences(doc, p, g.expectX, g.expectY), 0);
        DocDestroy(doc, nullptr);
        PumpFor(300);
    }
}

TEST_F(NewPicTest, CancelOfTheCaptureMakesNothing)
{
    Start();
    Driver drv;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (d)
            Press(d, 2);
    });
    // Starting from 1 shows that Cancel really sets the four results to 0. Joined by OR they are 0
    // only when each of them is.
    int x = 1, y = 1, w = 1, h = 1;
    EXPECT_EQ(ScrPickCaptureArea(AppMainWindow(), &x, &y, &w, &h), 0);
    drv.Finish();
    EXPECT_EQ(x | y | w | h, 0);
    EXPECT_EQ(DocCount(), 0);
}

// ---- scanning ----

class ScanTest : public NewPicTest {
protected:
    // The test source is told by environment variables which picture to deliver and how to behave.
    // They last for the whole process, so they are set afresh before each test.
    void SetUp() override
    {
        ASSERT_TRUE(InstallTestSource());
        SetEnvironmentVariableA("ZLVTEST_SCAN_BMP", ScanFixtureBmp().c_str());
        SetEnvironmentVariableA("ZLVTEST_SCAN_MODE", "");
    }
    void ChooseSource()
    {
        SourceChooser chooser;
        // The chooser's helper has to be running before the command is sent, because the source
        // list is modal and the command returns only after it is answered.
        chooser.Start("Zlv Test Scanner");
        SendMessageA(AppMainWindow(), WM_COMMAND, 40115, 0);
        chooser.Finish();
        ASSERT_TRUE(chooser.answered);
        EXPECT_STREQ(ZlvTwainSourceName(), "Zlv Test Scanner");
    }
};

TEST_F(ScanTest, TheScanCommandMakesADocumentOfTheScannedPicture)
{
    Start();
    ChooseSource();
    // The command comes back when the scan is over, so the document can be checked at once. By
    // then the scan state must be cleared and the main window enabled again.
    SendMessageA(AppMainWindow(), WM_COMMAND, 40116, 0);
    ASSERT_EQ(DocCount(), 1);
    EXPECT_FALSE(AppScanRunning());
    EXPECT_TRUE(IsWindowEnabled(AppMainWindow()));
    DocRecord *d = DocGet(0);
    EXPECT_STREQ(d->name, "untitled");
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    Ppm p;
    ASSERT_TRUE(ReadPpm(ScanFixturePpm(), &p));
    EXPECT_EQ(d->canvasWidth, p.w);
    EXPECT_EQ(d->canvasHeight, p.h);
    EXPECT_EQ(CountDifferences(0, p, 0, 0), 0);
    // 300 dots per inch as 11811 pixels per metre: round(11811 x 2.54)
    EXPECT_EQ(d->resX, 30000);
    EXPECT_EQ(d->resY, 30000);
    const TwIdentity *id = (const TwIdentity *)ScanIdentity();
    EXPECT_STREQ(id->productName, "ZlvTwain");
    EXPECT_STREQ(id->version.info, "TWAIN32 ZlvTwain 1.0.0  1999/7/1");
    EXPECT_EQ(id->version.minorNum, 703);
}

TEST_F(ScanTest, ADamagedOrCancelledScanMakesNoDocument)
{
    Start();
    ChooseSource();
    // Neither a picture shorter than it claims nor a scan given up by the user may leave a
    // document. Both run in one shell, so the second also shows that a failed scan does not block
    // the next.
    for (const char *mode : {"short", "cancel"}) {
        SetEnvironmentVariableA("ZLVTEST_SCAN_MODE", mode);
        SendMessageA(AppMainWindow(), WM_COMMAND, 40116, 0);
        EXPECT_EQ(DocCount(), 0) << mode;
    }
    SetEnvironmentVariableA("ZLVTEST_SCAN_MODE", "");
}

HGLOBAL Block(const void *data, size_t size)
{
    // Builds a movable global block, the form in which a picture is handed over. The caller frees
    // it only if the receiver leaves it alone.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, size);
    memcpy(GlobalLock(g), data, size);
    GlobalUnlock(g);
    return g;
}

TEST_F(NewPicTest, APictureMessageIsTakenOnlyWhileWaitingAndOnlyWhenItFitsItsBlock)
{
    Start();
    // Seven pixels at 8 bits make rows of 8 bytes, so the picture is 40 bytes of header, 1024 of
    // colour table and 4 * 8 = 32 of rows, 1096 in all. The cuts below end just short of each of
    // these parts.
    BMIF *pic = RasCreateClearBMIFStruct(1, 8, 7, 4);
    int size = RasGetBMIFSize(pic);
    // not waiting: left alone
    HGLOBAL g = Block(pic, size);
    EXPECT_EQ(DocTakeDib(AppMainWindow(), g), 0);
    // The block still has its size, so it was not freed and is the test's to free.
    EXPECT_EQ(GlobalSize(g), (SIZE_T)size);
    GlobalFree(g);
    // From here on the blocks are handed over for good and the test does not free them, whether
    // the picture is accepted or refused.
    AppSetScanRunning(1);
    struct { int cut; const char *what; } bad[] = {
        {size - 1, "rows cut short"}, {40 + 4 * 256 - 1, "colour table cut short"}, {39, "header cut short"}};
    for (auto &b : bad)
        EXPECT_EQ(DocTakeDib(AppMainWindow(), Block(pic, (size_t)b.cut)), 0) << b.what;
    // The block holds only a header, but it claims 100000 colours of four bytes. The size of the
    // block has to decide, not the number in the header.
    BMIF lying = *pic;
    lying.biClrUsed = 100000;  // a colour table far beyond the block
    EXPECT_EQ(DocTakeDib(AppMainWindow(), Block(&lying, sizeof lying)), 0);
    EXPECT_EQ(DocCount(), 0);
    // The uncut picture is accepted in the same state, so the refusals above were due to the
    // damage alone.
    EXPECT_EQ(DocTakeDib(AppMainWindow(), Block(pic, size)), 1);
    EXPECT_EQ(DocCount(), 1);
    AppSetScanRunning(0);
    RasFree(pic);
}

// ---- value and option dialogs ----

TEST_F(NewPicTest, GetIntDlgShowsTheDefaultForAnInitialOutsideTheRangeAndClampsTyping)
{
    Start();
    Driver drv;
    std::string shown, def, afterBig, afterZeros, title, label;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        title = Text(d);
        label = ItemText(d, 1059);
        shown = ItemText(d, 1032);
        def = ItemText(d, 1060);
        Shot(d, "getint");
        Press(d, IDCANCEL);
    });
    // The numbers are default, minimum, maximum and initial value. The initial 0 lies outside 1 to
    // 100, so the box opens with the default of 50. Cancel returns 1 - 1 = 0, a value that OK
    // cannot give.
    EXPECT_EQ(GetIntDlg(AppMainWindow(), "Title", "Label", 50, 1, 100, 0), 0);  // Cancel: min - 1
    drv.Finish();
    EXPECT_EQ(title, "Title");
    EXPECT_EQ(label, "Label");
    EXPECT_EQ(shown, "50");
    EXPECT_EQ(def, "50");
    int pos = -1;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        // The dialog corrects the box while the text is being set: 250 becomes the maximum of 90,
        // and "007" loses its zeros. The scroll bar follows to 7, and that is what OK returns.
        TypeText(d, 1032, "250");
        afterBig = ItemText(d, 1032);
        TypeText(d, 1032, "007");
        afterZeros = ItemText(d, 1032);
        GetScrollParam(GetDlgItem(d, 1034), SB_CTL, &pos, nullptr, nullptr, nullptr);
        Press(d, IDOK);
    });
    EXPECT_EQ(GetIntDlg(AppMainWindow(), "Rotation pitch", "Angle", 45, 0, 90, 45), 7);
    drv.Finish();
    EXPECT_EQ(afterBig, "90");
    EXPECT_EQ(afterZeros, "7");
    EXPECT_EQ(pos, 7);
    // Cancel of the rotation pitch (min 0 gives -1) leaves the setting
    AppIni.AnglePitch = 30;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (d)
            Press(d, IDCANCEL);
    });
    SendMessageA(AppMainWindow(), WM_COMMAND, 40072, 0);
    drv.Finish();
    EXPECT_EQ(AppIni.AnglePitch, 30);
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        // A minus sign alone has no digits and counts as 0. The setting was 30 before, so the 0
        // found afterwards shows that OK stored it.
        TypeText(d, 1032, "-");
        Press(d, IDOK);
    });
    SendMessageA(AppMainWindow(), WM_COMMAND, 40072, 0);
    drv.Finish();
    EXPECT_EQ(AppIni.AnglePitch, 0);
}

TEST_F(NewPicTest, GetKomaNumDlgEndsAtTheLastFrame)
{
    Start();
    Driver drv;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        Shot(d, "getkomanum");
        Press(d, IDOK);
    });
    int start = -5, end = -5;
    // Five frames from frame 8 would end at 8 + 5 - 1 = 12, so the end is held at the last frame,
    // 9. The count itself is kept as 5 in the settings.
    EXPECT_EQ(GetKomaNumDlg(AppMainWindow(), 8, 0, 9, 20, 5, &start, &end), 1);
    drv.Finish();
    EXPECT_EQ(start, 8);
    EXPECT_EQ(end, 9);
    EXPECT_EQ(AppIni.maxAllKomaOpen, 5);
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (d)
            Press(d, IDCANCEL);
    });
    EXPECT_EQ(GetKomaNumDlg(AppMainWindow(), 3, 0, 9, 20, 5, &start, &end), 0);
    drv.Finish();
    // Cancel sets 0 and -1, an empty range, so a loop from start to end would run no times.
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, -1);
}

TEST_F(NewPicTest, GetVectorTxtDlgRoundsAndClamps)
{
    Start();
    Driver drv;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        Shot(d, "getvectortxt");
        // With two decimals 72.456 is rounded to 72.46, and the 0 in the other box is raised to
        // the minimum of 1.0.
        TypeText(d, 1123, "72.456");
        TypeText(d, 1127, "0");
        Press(d, IDOK);
    });
    double x = 5, y = 5;
    EXPECT_EQ(GetVectorTxtDlg(AppMainWindow(), "Scale", "X", "Y", 1.0, 100.0, &x, &y, 2), 1);
    drv.Finish();
    EXPECT_DOUBLE_EQ(x, 72.46);
    EXPECT_DOUBLE_EQ(y, 1.0);
}

TEST_F(NewPicTest, TheTwoSliderDialogsShowDecimalsAndSwitchTheChoice)
{
    Start();
    Driver drv;
    std::string xText, minText;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        xText = ItemText(d, 1123);
        minText = ItemText(d, 1057);
        Shot(d, "getvector_decimal");
        Press(d, IDOK);
    });
    double x = 1.5, y = -0.25;
    // Nothing is moved in the dialog, so both values must come back exactly as given, although
    // they passed through sliders and text. The last argument sets the number of decimals shown.
    EXPECT_EQ(DlgGetVectorDecimal(AppMainWindow(), "Gamma", "R", "G", -2.0, 3.0, &x, &y, 2), 1);
    drv.Finish();
    EXPECT_EQ(xText, "1.50");
    EXPECT_EQ(minText, "-2.00");
    EXPECT_DOUBLE_EQ(x, 1.5);
    EXPECT_DOUBLE_EQ(y, -0.25);
    int choiceShown = -1;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        // This message tells the dialog of a click but does not itself change the button, so the
        // check mark seen next was set by the dialog.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(1161, BN_CLICKED), (LPARAM)GetDlgItem(d, 1161));
        choiceShown = IsDlgButtonChecked(d, 1161) == BST_CHECKED;
        Shot(d, "getoffset");
        Press(d, IDOK);
    });
    int ox = 3, oy = -4, choice = 0;
    EXPECT_EQ(GETOffsetDLG(AppMainWindow(), "Offset", "X", "Y", "Relative", "Absolute", -10, 10, &ox, &oy, &choice), 1);
    drv.Finish();
    EXPECT_EQ(choiceShown, 1);
    EXPECT_EQ(choice, 1);
    EXPECT_EQ(ox, 3);
    EXPECT_EQ(oy, -4);
}

TEST_F(NewPicTest, GifOptionsDisableTheSameBackBoxWithoutChangingItAndStoreOnOk)
{
    Start();
    AppIni.flags |= INIF_useDecompactData | INIF_decompactSameBack;
    AppIni.flags &= ~(INIF_useTransparent | INIF_useCompactData);
    // The setting counts 60 to a hundredth of a second, so 600 is shown as 10, and the 250 set
    // further down is stored as 15000.
    AppIni.delayTime = 600;  // 10 hundredths
    Driver drv;
    int enabledAfter = -1, checkedAfter = -1;
    std::string delayText;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        delayText = ItemText(d, 1046);
        Shot(d, "gifoption");
        // BM_CLICK works the box as a mouse would and notifies the dialog. Clearing 40098 must
        // grey 40099 but leave its check mark, so the user's choice is still there when the box is
        // switched on again.
        SendMessageA(GetDlgItem(d, 40098), BM_CLICK, 0, 0);
        enabledAfter = IsWindowEnabled(GetDlgItem(d, 40099));
        checkedAfter = IsDlgButtonChecked(d, 40099) == BST_CHECKED;
        SendMessageA(GetDlgItem(d, 40040), BM_CLICK, 0, 0);
        // The position travels in the message and the bar itself is not moved, so the handler has
        // to take it from there.
        SendMessageA(d, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 250), (LPARAM)GetDlgItem(d, 1044));
        Press(d, IDOK);
    });
    SendMessageA(AppMainWindow(), WM_COMMAND, 40070, 0);
    drv.Finish();
    EXPECT_EQ(delayText, "10");
    EXPECT_EQ(enabledAfter, 0);
    EXPECT_EQ(checkedAfter, 1);
    EXPECT_FALSE(AppIni.flags & INIF_useDecompactData);
    EXPECT_TRUE(AppIni.flags & INIF_decompactSameBack);
    EXPECT_TRUE(AppIni.flags & INIF_useTransparent);
    EXPECT_EQ(AppIni.delayTime, 250 * 60);
    EXPECT_TRUE(CmdIsChecked(57));
}

// The GIF options' colour chooser keeps its custom colours in the one table every colour
// chooser of the shell shares (the view options' sample writes it too): a colour added to
// the custom colours there is in that table afterwards, and the other entries are kept.
TEST_F(NewPicTest, TheGifColourChooserKeepsItsCustomColoursInTheSharedTable)
{
    Start();
    AppIni.Transparent = RGB(200, 30, 120);
    // The sixteen entries all differ and none equals the GIF colour, so the entry that was
    // replaced can be found afterwards by counting.
    COLORREF before[16];
    for (int i = 0; i < 16; i++)
        before[i] = UiCustomColours()[i] = RGB(i, 2 * i, 3 * i);
    Driver drv;
    int chooserSeen = 0, addFound = 0, chooserClosed = 0;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        Press(d, 1054);
        HWND c = WaitDialog(20000, d);
        if (c) {
            chooserSeen = 1;
            Sleep(400);
            // "Add to Custom Colors" of the system chooser
            HWND add = GetDlgItem(c, 712);
            addFound = add != nullptr;
            if (add)
                SendMessageA(c, WM_COMMAND, MAKEWPARAM(712, BN_CLICKED), (LPARAM)add);
            Press(c, IDOK);
            // The option dialog is cancelled only when the chooser has gone, or after about ten
            // seconds.
            for (int i = 0; i < 500 && IsWindow(c); i++)
                Sleep(20);
            chooserClosed = !IsWindow(c);
        }
        // Only the chooser was confirmed. The table must keep the new colour even though the
        // option dialog itself is cancelled.
        Press(d, IDCANCEL);
    });
    SendMessageA(AppMainWindow(), WM_COMMAND, 40070, 0);
    drv.Finish();
    ASSERT_TRUE(chooserSeen);
    ASSERT_TRUE(addFound);
    EXPECT_TRUE(chooserClosed);
    int added = 0, kept = 0;
    for (int i = 0; i < 16; i++) {
        added += UiCustomColours()[i] == RGB(200, 30, 120);
        kept += UiCustomColours()[i] == before[i];
    }
    // One new and fifteen old entries account for the whole table, so exactly one slot was
    // overwritten.
    EXPECT_EQ(added, 1);
    EXPECT_EQ(kept, 15);
}

TEST_F(NewPicTest, FileExtensionCaseIsStoredAndToldToTheRasterCore)
{
    Start();
    // The test begins with the setting off, so the first click turns it on and the second run
    // turns it off again.
    AppIni.flags &= ~INIF_useBigExtent;
    Driver drv;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        Shot(d, "fileext");
        SendMessageA(GetDlgItem(d, 1158), BM_CLICK, 0, 0);
        Press(d, IDOK);
    });
    SendMessageA(AppMainWindow(), WM_COMMAND, 40110, 0);
    drv.Finish();
    EXPECT_TRUE(AppIni.flags & INIF_useBigExtent);
    // The raster core must answer with the new pattern straight after OK, without a restart of the
    // shell.
    EXPECT_STREQ(RasFileExtType(BmpType()), "*.BMP");
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        SendMessageA(GetDlgItem(d, 1158), BM_CLICK, 0, 0);
        Press(d, IDOK);
    });
    SendMessageA(AppMainWindow(), WM_COMMAND, 40110, 0);
    drv.Finish();
    EXPECT_FALSE(AppIni.flags & INIF_useBigExtent);
    EXPECT_STREQ(RasFileExtType(BmpType()), "*.bmp");
}

// Every dialog of new pictures and the value dialogs, in both languages, for a person
// to look at (shots/*.bmp in the work folder).
TEST_F(NewPicTest, EveryDialogInBothLanguagesIsShot)
{
    for (int jp = 0; jp < 2; jp++) {
        Start(jp);
        // Each entry opens one modal dialog and returns when it is closed. The loop below can
        // therefore treat direct calls and menu commands alike.
        std::vector<std::pair<std::string, std::function<void()>>> runs = {
            {"getint", [] { GetIntDlg(AppMainWindow(), "Change Grid-Offset", "Dot count", 1, 1, 100, 8); }},
            {"getoutext", [] { int fill = 1; GetOutExtDlg(AppMainWindow(), "Outline", "Width", 3, 1, 20, 5, &fill, nullptr); }},
            {"getbool", [] { int v = 0; GetBoolDlg(AppMainWindow(), "Loop", 1, &v); }},
            {"getkomanum", [] { int s, e; GetKomaNumDlg(AppMainWindow(), 2, 0, 30, 50, 10, &s, &e); }},
            {"getoffset", [] { int x = 5, y = 7, c = 0; GETOffsetDLG(AppMainWindow(), "Offset", "X", "Y", "Relative", "Absolute", -100, 100, &x, &y, &c); }},
            {"getvector", [] { int x = 5, y = 7; GetVectorDlg(AppMainWindow(), "Size", "Width", "Height", 1, 400, &x, &y); }},
            {"getvectortxt", [] { double x = 1.25, y = 2.5; GetVectorTxtDlg(AppMainWindow(), "Scale", "X", "Y", 0.01, 100.0, &x, &y, 2); }},
            {"gifoption", [] { SendMessageA(AppMainWindow(), WM_COMMAND, 40070, 0); }},
            {"fileext", [] { SendMessageA(AppMainWindow(), WM_COMMAND, 40110, 0); }},
            {"jpegquality", [] { SendMessageA(AppMainWindow(), WM_COMMAND, 40047, 0); }},
            {"capturearea", [] { int x, y, w, h; ScrPickCaptureArea(AppMainWindow(), &x, &y, &w, &h); }},
            {"newsize", [] { SendMessageA(AppMainWindow(), WM_COMMAND, 40057, 0); }},
        };
        for (auto &r : runs) {
            Driver drv;
            bool seen = false;
            drv.Start([&] {
                HWND d = WaitDialog(20000);
                if (!d)
                    return;
                seen = true;
                Sleep(150);
                Shot(d, "all_" + r.first);
                Press(d, IDCANCEL);
            });
            // The dialog is opened on this thread, and the helper shoots and cancels it. Finish
            // comes before the end of the round because the helper uses seen and r by reference.
            r.second();
            drv.Finish();
            EXPECT_TRUE(seen) << r.first << " " << jp;
        }
        EXPECT_EQ(DocCount(), 0);
        // The shell is taken down by hand so that the next round can start one in the other
        // language. One more shell is started after the loop for the fixture's own TearDown to
        // close.
        TearDown();
    }
    StartShell({0, 0, 0});
}

} // namespace
