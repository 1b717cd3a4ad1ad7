// Opening pictures into documents: through the File menu's open dialog, the command line,
// a second start's hand-over and a dropped file; animations with what gifsicle and
// ffprobe report of them; and the files that must not open (each with its message).
#include "shell_fixture.h"
#include "testutil.h"
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

std::string Fixture(const char *name)
{
    std::string p = TestWorkPath(std::string("open/") + name);
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}

std::string ReadText(const std::string &path)
{
    std::vector<unsigned char> b = TestReadFile(path);
    return std::string(b.begin(), b.end());
}

// What a helper thread saw of the modal windows it answered.
struct Answerer {
    HANDLE thread = nullptr;
    volatile LONG stop = 0;
    int answer = IDOK;            // button pressed in message boxes
    std::string fileName;         // typed into a file dialog, when set
    std::vector<std::string> texts; // texts of the message boxes answered
    std::vector<std::string> titles;
    int dialogs = 0;              // file dialogs answered
    std::string shot;             // name of a screenshot taken of the first message box
};

void ScreenShot(const std::string &name) { SaveDisplayShot(name); }

BOOL CALLBACK FindModal(HWND w, LPARAM lp)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char cls[32];
    if (pid == GetCurrentProcessId() && IsWindowVisible(w) && GetClassNameA(w, cls, sizeof cls) &&
        strcmp(cls, "#32770") == 0) {
        *(HWND *)lp = w;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindEdit(HWND w, LPARAM lp)
{
    char cls[32];
    if (GetClassNameA(w, cls, sizeof cls) && lstrcmpiA(cls, "Edit") == 0 && IsWindowVisible(w)) {
        *(HWND *)lp = w;
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI AnswerLoop(void *arg)
{
    Answerer *a = (Answerer *)arg;
    while (!a->stop) {
        HWND box = nullptr;
        EnumWindows(FindModal, (LPARAM)&box);
        if (!box) {
            Sleep(20);
            continue;
        }
        Sleep(100);
        char text[1024] = "", title[256] = "";
        GetWindowTextA(box, title, sizeof title);
        HWND edit = nullptr;
        if (!GetDlgItemTextA(box, 0xFFFF, text, sizeof text) && !a->fileName.empty())
            EnumChildWindows(box, FindEdit, (LPARAM)&edit);
        if (edit) {
            SendMessageA(edit, WM_SETTEXT, 0, (LPARAM)a->fileName.c_str());
            a->dialogs++;
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        } else {
            if (!a->shot.empty() && a->texts.empty())
                ScreenShot(a->shot);
            a->texts.push_back(text);
            a->titles.push_back(title);
            PostMessageA(box, WM_COMMAND, a->answer, 0);
        }
        for (int i = 0; i < 100 && IsWindow(box) && IsWindowVisible(box); i++)
            Sleep(20);
    }
    return 0;
}

void StartAnswering(Answerer *a) { a->thread = CreateThread(nullptr, 0, AnswerLoop, a, 0, nullptr); }
void StopAnswering(Answerer *a)
{
    a->stop = 1;
    WaitForSingleObject(a->thread, 5000);
    CloseHandle(a->thread);
}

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

// The frame's pixels as rows of R, G, B from the top.
std::vector<BYTE> FrameRgb(const KomaRecord *k)
{
    std::vector<BYTE> out;
    BMIF *d = TileImageToDib(k->image);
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

struct GifFrame {
    int w, h, x, y, disposal, delay;
};

// The frames as `gifsicle --info` lists them (delays in 1/6000 s).
std::vector<GifFrame> GifsicleFrames(const std::string &info)
{
    std::vector<GifFrame> frames;
    const char *p = info.c_str();
    while ((p = strstr(p, "+ image #")) != nullptr) {
        GifFrame f = {0, 0, 0, 0, 0, 0};
        int n;
        sscanf(p, "+ image #%d %dx%d", &n, &f.w, &f.h);
        const char *end = strstr(p + 1, "+ image #");
        std::string block(p, end ? (size_t)(end - p) : strlen(p));
        const char *at = strstr(block.c_str(), " at ");
        if (at)
            sscanf(at, " at %d,%d", &f.x, &f.y);
        const char *d = strstr(block.c_str(), "disposal ");
        if (d) {
            static const char *names[] = {"none", "asis", "background", "previous"};
            for (int i = 0; i < 4; i++)
                if (strncmp(d + 9, names[i], strlen(names[i])) == 0)
                    f.disposal = i;
        }
        const char *dl = strstr(block.c_str(), "delay ");
        if (dl)
            f.delay = (int)(atof(dl + 6) * 6000 + 0.5);
        frames.push_back(f);
        p += 1;
    }
    return frames;
}

class DocOpen : public ShellTest {
protected:
    // (the plug-ins are loaded once for all these tests)
    static void SetUpTestSuite() { PixHubInitialize(1, nullptr, nullptr); }
    static void TearDownTestSuite() { PixHubEpilogue(); }
    void SetUp() override
    {
        ASSERT_GT(RasFileTypeCnt(), 0) << "raster core";
        StartShell();
        AppOpenCommandLineFiles(""); // start-up is over: names open at once
    }
};

TEST_F(DocOpen, AnAnimatedGifOpensWithTheFramesGifsicleReports)
{
    std::string path = Fixture("anim.gif");
    DocOpenByName(path.c_str());
    ASSERT_EQ(DocCount(), 1);
    DocRecord *d = DocGet(0);
    std::vector<GifFrame> want = GifsicleFrames(ReadText(Fixture("anim.info")));
    ASSERT_EQ(want.size(), 4u);
    ASSERT_EQ(d->frameCount, (int)want.size());
    EXPECT_EQ(d->canvasWidth, 40);
    EXPECT_EQ(d->canvasHeight, 30);
    EXPECT_TRUE(d->flags & DOC_LOOP);
    EXPECT_EQ(lstrcmpiA(d->name, path.c_str()), 0);
    EXPECT_EQ(lstrcmpiA(d->openName, path.c_str()), 0);
    EXPECT_GT(d->saveType, 0);
    EXPECT_STREQ(RasFileExtType(d->saveType), RasFileExtType(GetRasFileType(path.c_str(), 1)));
    for (size_t i = 0; i < want.size(); i++) {
        KomaRecord *k = DocGetFrame(0, (int)i);
        EXPECT_EQ(k->width, want[i].w) << i;
        EXPECT_EQ(k->height, want[i].h) << i;
        EXPECT_EQ(k->x, want[i].x) << i;
        EXPECT_EQ(k->y, want[i].y) << i;
        EXPECT_EQ((int)(k->flags & KOMA_DISPOSE_MASK) >> KOMA_DISPOSE_SHIFT, want[i].disposal) << i;
        EXPECT_EQ(k->delay, want[i].delay) << i;
        // the frame's own pixels as ImageMagick reads them
        int w, h;
        std::vector<BYTE> rgb;
        char name[32];
        sprintf(name, "frame_%d.ppm", (int)i);
        ASSERT_TRUE(ReadPpm(Fixture(name), &w, &h, &rgb));
        EXPECT_EQ(FrameRgb(k), rgb) << i;
    }
    EXPECT_EQ(DocOpenedCount(), 1);
}

TEST_F(DocOpen, AnAviOpensFrameByFrameAsFfprobeReportsIt)
{
    std::string info = ReadText(Fixture("clip.info"));
    int w = 0, h = 0, num = 0, den = 1, frames = 0;
    sscanf(strstr(info.c_str(), "width="), "width=%d", &w);
    sscanf(strstr(info.c_str(), "height="), "height=%d", &h);
    sscanf(strstr(info.c_str(), "r_frame_rate="), "r_frame_rate=%d/%d", &num, &den);
    sscanf(strstr(info.c_str(), "nb_read_frames="), "nb_read_frames=%d", &frames);
    ASSERT_GT(frames, 0);
    std::string path = Fixture("clip.avi");
    EXPECT_TRUE(RasHasGetFrameRtn(GetRasFileType(path.c_str(), 1)));
    AppOpenCommandLineFiles(("\"" + path + "\"").c_str());
    ASSERT_EQ(DocCount(), 1);
    DocRecord *d = DocGet(0);
    EXPECT_EQ(d->frameCount, frames);
    EXPECT_EQ(d->canvasWidth, w);
    EXPECT_EQ(d->canvasHeight, h);
    for (int i = 0; i < d->frameCount; i++) {
        EXPECT_EQ(d->frames[i].width, w);
        EXPECT_EQ(d->frames[i].delay, 6000 * den / num) << i;
    }
}

TEST_F(DocOpen, TheFileMenuDialogOpensTheChosenFile)
{
    Answerer a;
    a.fileName = Fixture("plain.bmp");
    StartAnswering(&a);
    SendMessageA(AppMainWindow(), WM_COMMAND, 40036, 0);
    StopAnswering(&a);
    EXPECT_EQ(a.dialogs, 1);
    EXPECT_TRUE(a.texts.empty());
    ASSERT_EQ(DocCount(), 1);
    EXPECT_EQ(lstrcmpiA(DocGet(0)->name, Fixture("plain.bmp").c_str()), 0) << DocGet(0)->name;
    KomaRecord *k = DocGetFrame(0, 0);
    ASSERT_NE(k, nullptr);
    int w, h;
    std::vector<BYTE> rgb;
    ASSERT_TRUE(ReadPpm(Fixture("plain.ppm"), &w, &h, &rgb));
    EXPECT_EQ(k->width, w);
    EXPECT_EQ(k->height, h);
    EXPECT_EQ(FrameRgb(k), rgb);
    EXPECT_EQ(lstrcmpiA(DocGet(0)->name, Fixture("plain.bmp").c_str()), 0);
    // cancelled: nothing more
    Answerer c;
    c.answer = IDCANCEL;
    c.fileName = "";
    StartAnswering(&c);
    SendMessageA(AppMainWindow(), WM_COMMAND, 40036, 0);
    StopAnswering(&c);
    EXPECT_EQ(DocCount(), 1);
}

TEST_F(DocOpen, ASecondStartsHandOverAndADroppedFileEachMakeADocument)
{
    HWND sender = CreateWindowExA(0, "static", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ZlvVMPrologue(sender);
    std::string gif = Fixture("anim.gif");
    EXPECT_TRUE(ZlvVMSendMessage(sender, AppMainWindow(), WM_COMMAND, 40144, 0, gif.c_str(), (int)gif.size() + 1));
    ZlvVMEpilogue(sender);
    DestroyWindow(sender);
    ASSERT_EQ(DocCount(), 1);
    EXPECT_EQ(DocGet(0)->frameCount, 4);
    // a file dropped on the view area
    std::string bmp = Fixture("plain.bmp");
    size_t bytes = sizeof(DROPFILES) + bmp.size() + 2;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    DROPFILES *df = (DROPFILES *)GlobalLock(g);
    df->pFiles = sizeof(DROPFILES);
    memcpy((char *)df + sizeof(DROPFILES), bmp.c_str(), bmp.size());
    GlobalUnlock(g);
    SendMessageA(AppViewArea(), WM_DROPFILES, (WPARAM)g, 0);
    ASSERT_EQ(DocCount(), 2);
    EXPECT_EQ(lstrcmpiA(DocGet(1)->name, bmp.c_str()), 0);
    EXPECT_EQ(DocGet(1)->frameCount, 1);
}

// Unknown, damaged and missing files: the message, no document, the program goes on.
TEST_F(DocOpen, FilesThatCannotOpenGiveTheirMessageAndAddNoDocument)
{
    struct Case {
        const char *name;
        int japanese;
    } cases[] = {{"unknown.xyz", 0}, {"damaged.gif", 0}, {"missing.gif", 0}, {"damaged.gif", 1}};
    for (const Case &c : cases) {
        AppSetJapanese(c.japanese);
        Answerer a;
        if (!strcmp(c.name, "damaged.gif"))
            a.shot = c.japanese ? "open_error_ja" : "open_error_en";
        StartAnswering(&a);
        std::string path = Fixture(c.name);
        DocOpenByName(path.c_str());
        StopAnswering(&a);
        EXPECT_EQ(DocCount(), 0) << c.name << " type " << (DocCount() ? DocGet(0)->saveType : -1) << " multi "
                                 << RasHasGetFrameRtn(GetRasFileType(path.c_str(), 1)) << " w "
                                 << (DocHasFrames(0) ? DocGet(0)->frames[0].width : -1);
        while (DocCount() > 0)
            DocDestroy(0, nullptr);
        ASSERT_EQ(a.texts.size(), 1u) << c.name;
        std::string want = c.japanese ? Bytes("未知のファイル形式で ") + path + Bytes(" を 開けませんでした。")
                                      : path + " of the unknown file format could not be opened.";
        EXPECT_EQ(a.texts[0], want) << c.name;
        EXPECT_EQ(a.titles[0], c.japanese ? Bytes("ファイルオープンエラー") : std::string("Open file Error"));
    }
    AppSetJapanese(0);
    // still up: a good file opens afterwards
    DocOpenByName(Fixture("plain.bmp").c_str());
    EXPECT_EQ(DocCount(), 1);
    EXPECT_TRUE(IsWindow(AppMainWindow()));
}

// An open while another progress indicator is shown reads the file unwatched instead of
// taking the missing indicator for a Stop.
TEST_F(DocOpen, AnOpenDuringAnotherIndicatorStillReads)
{
    ProgParams p = {AppMainWindow(), "other", 0, 100, 0, 1};
    ASSERT_TRUE(ProgBegin(&p));
    DocOpenByName(Fixture("anim.gif").c_str());
    EXPECT_TRUE(ProgIsActive());
    ProgEnd();
    ASSERT_EQ(DocCount(), 1);
    EXPECT_EQ(DocGet(0)->frameCount, 4);
}

// A file already open in a view: No brings that view forward and adds nothing; Yes opens
// it a second time.
TEST_F(DocOpen, AFileAlreadyOpenAsksFirst)
{
    std::string path = Fixture("plain.bmp");
    DocOpenByName(path.c_str());
    ASSERT_EQ(DocCount(), 1);
    ViewRecordHead view = {0, 0, nullptr, 0};
    if (DocGet(0)->viewCount == 0) { // (until the edit views make their own)
        ASSERT_TRUE(DocAddView(0, (ViewRecord *)&view));
    }
    Answerer no;
    no.answer = IDNO;
    StartAnswering(&no);
    DocOpenByName(path.c_str());
    StopAnswering(&no);
    ASSERT_EQ(no.texts.size(), 1u);
    EXPECT_EQ(no.texts[0], "File already opened.\nOpen another file " + path + " separately?");
    EXPECT_EQ(no.titles[0], "Open file");
    EXPECT_EQ(DocCount(), 1);
    Answerer yes;
    yes.answer = IDYES;
    StartAnswering(&yes);
    DocOpenByName(path.c_str());
    StopAnswering(&yes);
    EXPECT_EQ(yes.texts.size(), 1u);
    ASSERT_EQ(DocCount(), 2);
    char t[1200];
    DocMakeTitle(1, 0, t, sizeof t);
    EXPECT_EQ(std::string(t).substr(0, 3), "(2)");
    DocRemoveView(0, (ViewRecord *)&view);
}

} // namespace

// Answers the picture-list dialog from a timer of the test's own thread, inside the
// dialog's modal loop (a second thread in a process whose folder tree watches for changes
// was seen to crash under the emulated 32-bit Wine): clicks the first cell of the grid
// once it has filled, then Open; Cancel when Open did not close it.
struct PickerAnswer {
    DWORD thread = 0;      // the test's thread
    bool sawDialog = false;
    bool sawGrid = false;
    HWND found = nullptr;  // the dialog
    HWND grid = nullptr;   // its grid
    int phase = 0;         // 0 waiting, 1 filling, 2 clicked, 3 Open pressed, 4 done
    DWORD since = 0;       // tick count when the phase began
    int busy = 0;
};
PickerAnswer *g_picker;

BOOL CALLBACK FindPicker(HWND w, LPARAM p)
{
    PickerAnswer *a = (PickerAnswer *)p;
    char cls[32] = "";
    GetClassNameA(w, cls, sizeof cls);
    if (GetWindowThreadProcessId(w, nullptr) != a->thread || strcmp(cls, "#32770") || !IsWindowVisible(w))
        return TRUE;
    a->found = w;
    return FALSE;
}

void CALLBACK PickerTick(HWND, UINT, UINT_PTR, DWORD)
{
    PickerAnswer *a = g_picker;
    if (!a || a->busy)
        return;
    a->busy = 1;
    DWORD waited = GetTickCount() - a->since;
    auto enter = [a](int phase) {
        a->phase = phase;
        a->since = GetTickCount();
    };
    switch (a->phase) {
    case 0:
        EnumWindows(FindPicker, (LPARAM)a);
        if (a->found) {
            HWND pane = FindWindowExA(a->found, nullptr, "PictViewPanClass", nullptr);
            a->grid = pane ? FindWindowExA(pane, nullptr, "PictViewClass", nullptr) : nullptr;
            a->sawDialog = pane != nullptr;
            a->sawGrid = a->grid != nullptr;
            enter(a->grid ? 1 : 3);
        } else if (waited > 20000) {
            enter(4);
        }
        break;
    case 1:
        if (waited >= 3000) { // the grid fills and makes its thumbnails
            PostMessageA(a->grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 40));
            PostMessageA(a->grid, WM_LBUTTONUP, 0, MAKELPARAM(50, 40));
            enter(2);
        }
        break;
    case 2:
        if (waited >= 500) {
            PostMessageA(a->found, WM_COMMAND, IDOK, 0);
            enter(3);
        }
        break;
    case 3:
        if (waited >= 2000) {
            if (IsWindow(a->found))
                PostMessageA(a->found, WM_COMMAND, IDCANCEL, 0);
            enter(4);
        }
        break;
    }
    a->busy = 0;
}

TEST_F(DocOpen, OpenWithPictureListOpensTheFileChosenInTheGrid)
{
    static char folder[512];
    std::string plain = Fixture("plain.bmp");
    lstrcpynA(folder, plain.substr(0, plain.rfind('\\')).c_str(), sizeof folder);
    OPENFILENAMEA *rec = OptFileDlgRecord();
    LPCSTR oldDir = rec->lpstrInitialDir;
    rec->lpstrInitialDir = folder;
    AppIni.PictWidth = AppIni.PictHeight = 0;
    PickerAnswer a;
    a.thread = GetCurrentThreadId();
    a.since = GetTickCount();
    g_picker = &a;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, PickerTick);
    SendMessageA(AppMainWindow(), WM_COMMAND, 40035, 0);
    KillTimer(nullptr, timer);
    g_picker = nullptr;
    rec->lpstrInitialDir = oldDir;
    EXPECT_TRUE(a.sawDialog) << "Open with Picture list showed no picture-list dialog";
    EXPECT_TRUE(a.sawGrid);
    ASSERT_EQ(DocCount(), 1);
    std::string name = DocGet(0)->name;
    EXPECT_EQ(lstrcmpiA(name.substr(0, name.rfind('\\')).c_str(), folder), 0) << name;
    // the dialog's place went back into the settings
    EXPECT_GE(AppIni.PictWidth, 566);
    EXPECT_GE(AppIni.PictHeight, 328);
}
