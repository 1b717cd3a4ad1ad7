// Saving and closing documents through the main window's commands, with the questions
// answered from a helper thread, and the format bar. The files written here are checked
// afterwards by ImageMagick, netpbm, gifsicle and ffprobe (check_saves.py reads the
// manifest this program leaves); what concerns the files' presence and bytes is checked
// here.
#include "shell_fixture.h"
#include "testutil.h"
#include "../../history/hist.h"
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

std::string Win(std::string p)
{
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}
std::string In(const char *name) { return Win(TestWorkPath(std::string("save/in/") + name)); }
std::string OutDir() { return Win(TestWorkPath("save/out")); }
std::string Out(const std::string &name) { return OutDir() + "\\" + name; }
std::string Scratch(const std::string &name) { return Win(TestWorkPath("save/scratch/" + name)); }

void Manifest(const std::string &line)
{
    std::string path = Out("manifest.txt");
    FILE *f = fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
}

std::vector<std::string> FilesIn(const std::string &folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (strcmp(fd.cFileName, ".") && strcmp(fd.cFileName, ".."))
            names.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

void FreshFolder(const std::string &folder)
{
    TestMakeDirs(folder);
    for (const std::string &n : FilesIn(folder)) {
        SetFileAttributesA((folder + "\\" + n).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA((folder + "\\" + n).c_str());
    }
}

std::vector<unsigned char> Bytes(const std::string &path) { return TestReadFile(path); }

void ScreenShot(const std::string &name) { SaveDisplayShot(name); }

// Answers the modal windows of this process from a helper thread: message boxes with the
// next reply of the list (the last one repeats), the save dialog by typing a name (and,
// when asked, first choosing a file type to see what the hook makes of the name).
struct Answerer {
    HANDLE thread = nullptr;
    volatile LONG stop = 0;
    std::vector<int> replies{IDOK};
    size_t next = 0;
    std::string fileName;         // typed into the save dialog; empty: the dialog is cancelled
    std::string chooseType;       // a filter text to choose first (the type-change hook runs)
    std::string nameBefore;       // the name the dialog showed when it opened
    std::string nameAfterType;    // the name after the type was chosen
    std::vector<std::string> texts, titles;
    int dialogs = 0;
    int others = 0;               // other dialogs (the AVI compressor choice), answered OK
    std::string shotPrefix;       // screenshots of each window answered, when set
};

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

BOOL CALLBACK FindCombo(HWND w, LPARAM lp)
{
    char cls[32];
    if (GetClassNameA(w, cls, sizeof cls) && lstrcmpiA(cls, "ComboBox") == 0) {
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

std::string TextOf(HWND w)
{
    char text[1024] = "";
    GetWindowTextA(w, text, sizeof text);
    return text;
}

std::string Lower(std::string t)
{
    for (char &c : t)
        c = (char)tolower((unsigned char)c);
    return t;
}

DWORD WINAPI AnswerLoop(void *arg)
{
    Answerer *a = (Answerer *)arg;
    // The last window answered: one that is slow to close (under load) is not answered and
    // counted again; only the command is repeated when it is still up seconds later.
    HWND answered = nullptr;
    WPARAM answeredWith = IDCANCEL;
    DWORD answeredAt = 0;
    while (!a->stop) {
        HWND box = nullptr;
        EnumWindows(FindModal, (LPARAM)&box);
        if (box && box == answered) {
            if (GetTickCount() - answeredAt > 5000) {
                PostMessageA(box, WM_COMMAND, answeredWith, 0);
                answeredAt = GetTickCount();
            }
            Sleep(20);
            continue;
        }
        if (!box) {
            Sleep(20);
            continue;
        }
        answered = box;
        answeredAt = GetTickCount();
        Sleep(150);
        char text[1024] = "";
        HWND edit = nullptr, combo = nullptr;
        EnumChildWindows(box, FindEdit, (LPARAM)&edit);
        EnumChildWindows(box, FindCombo, (LPARAM)&combo);
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        std::string shot = a->shotPrefix.empty() ? "" : a->shotPrefix + std::to_string(a->texts.size() + a->dialogs);
        if (edit) {
            a->dialogs++;
            a->nameBefore = TextOf(edit);
            if (!a->chooseType.empty()) {
                HWND types = GetDlgItem(box, 0x470); // the file-type list
                int i = (int)SendMessageA(types, CB_FINDSTRING, (WPARAM)-1, (LPARAM)a->chooseType.c_str());
                SendMessageA(types, CB_SETCURSEL, (WPARAM)i, 0);
                // (as a pick from the list does: the selection changes, then it is ended)
                SendMessageA(box, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELCHANGE), (LPARAM)types);
                SendMessageA(box, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELENDOK), (LPARAM)types);
                Sleep(100);
                a->nameAfterType = TextOf(edit);
            }
            if (!shot.empty())
                ScreenShot(shot);
            if (a->fileName.empty()) {
                answeredWith = IDCANCEL;
            } else {
                SendMessageA(edit, WM_SETTEXT, 0, (LPARAM)a->fileName.c_str());
                answeredWith = IDOK;
            }
            PostMessageA(box, WM_COMMAND, answeredWith, 0);
        } else if (combo) {
            a->others++;
            answeredWith = IDOK;
            PostMessageA(box, WM_COMMAND, answeredWith, 0);
        } else {
            if (!shot.empty())
                ScreenShot(shot);
            a->texts.push_back(text);
            a->titles.push_back(TextOf(box));
            int reply = a->replies[a->next < a->replies.size() ? a->next : a->replies.size() - 1];
            a->next++;
            answeredWith = (WPARAM)reply;
            PostMessageA(box, WM_COMMAND, answeredWith, 0);
        }
        for (int i = 0; i < 150 && IsWindow(box) && IsWindowVisible(box); i++)
            Sleep(20);
    }
    return 0;
}

struct Answering {
    Answerer *a;
    explicit Answering(Answerer *answerer) : a(answerer) { a->thread = CreateThread(nullptr, 0, AnswerLoop, a, 0, nullptr); }
    ~Answering()
    {
        a->stop = 1;
        WaitForSingleObject(a->thread, 10000);
        CloseHandle(a->thread);
    }
};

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

void WritePpm(const std::string &path, const KomaRecord *k)
{
    std::vector<BYTE> rgb = FrameRgb(k);
    char head[64];
    int n = sprintf(head, "P6\n%d %d\n255\n", k->width, k->height);
    std::vector<char> file(head, head + n);
    file.insert(file.end(), rgb.begin(), rgb.end());
    TestWriteFile(path, file.data(), file.size());
}

// A writer that leaves half a file under the name it is given and then fails the way a
// full disk does (or with the system's error g_fakeError when that is set).
int g_fakeCalls;
DWORD g_fakeError;
int FailingWriter(const char *path, int, RasFileData *, int)
{
    g_fakeCalls++;
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD done;
        WriteFile(f, "GIF89a half a picture", 21, &done, nullptr);
        CloseHandle(f);
    }
    RasSetErrorAndWarningCode(RasErrWriteFailed);
    SetLastError(g_fakeError ? g_fakeError : ERROR_DISK_FULL);
    return 0;
}

const int kSave = 40037, kSaveAs = 40038, kClose = 40058, kCloseAll = 40151;

class DocSave : public ShellTest {
protected:
    static void SetUpTestSuite()
    {
        PixHubInitialize(1, nullptr, nullptr);
        FreshFolder(OutDir());
    }
    static void TearDownTestSuite() { PixHubEpilogue(); }
    void SetUp() override
    {
        ASSERT_GT(RasFileTypeCnt(), 0) << "raster core";
        StartShell();
        AppOpenCommandLineFiles(""); // start-up is over: names open at once
        DocSetSaverForTest(nullptr);
    }
    void TearDown() override
    {
        DocSetSaverForTest(nullptr);
        ShellTest::TearDown();
    }
    // Opens a copy of a fixture from the scratch folder; the document's index.
    int OpenCopy(const char *fixture, const std::string &as)
    {
        TestMakeDirs(Win(TestWorkPath("save/scratch")));
        std::string path = Scratch(as);
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        CopyFileA(In(fixture).c_str(), path.c_str(), FALSE);
        int before = DocCount();
        DocOpenByName(path.c_str());
        return DocCount() == before + 1 ? DocCount() - 1 : -1;
    }
    int Send(int command) { return (int)SendMessageA(AppMainWindow(), WM_COMMAND, command, 0); }
    // Saves the current document under a name, as Save does after Save As named it.
    void SaveAs(const std::string &path)
    {
        DocSetName(DocCurrent(), path.c_str());
        Send(kSave);
    }
};

int TypeOf(const char *pattern) { return GetRasFileType(pattern, 0); }

TEST_F(DocSave, EveryTypeThatCanBeSavedHoldsThePicture)
{
    int doc = OpenCopy("few.bmp", "few.bmp");
    ASSERT_EQ(doc, 0);
    WritePpm(Out("few.ppm"), DocGetFrame(0, 0));
    int saved = 0;
    Answerer a; // (a failure is reported, not waited on)
    Answering on(&a);
    for (int t = 1; t < RasFileTypeCnt(); t++) {
        if (!RasHasSaveRtn(t) || DocSaveableType(t) != t)
            continue;
        const char *spec = RasFileExtType(t);
        std::string ext = spec + 2;
        for (char &c : ext)
            c = (char)tolower((unsigned char)c);
        if (ext == "xbm" || ext == "ani" || ext == "cur")
            continue; // one bit, and 32 x 32 cursors only: the pictures below
        std::string name = "few_" + ext + "." + ext;
        SaveAs(Out(name));
        ASSERT_EQ(DocCount(), 1);
        EXPECT_EQ(GetFileAttributesA(Out(name).c_str()) != INVALID_FILE_ATTRIBUTES, true) << name;
        EXPECT_EQ(DocGet(0)->saveType, t) << name;
        EXPECT_EQ(CmdGetFileType(), t) << name;
        EXPECT_FALSE(HistIsModified(0) || (DocGet(0)->flags & DOC_MODIFIED)) << name;
        saved++;
        if (ext == "avi")
            Manifest("avi " + name + " 1 bgr24"), Manifest("avipixels " + name + " 0 few.ppm");
        else if (ext == "pix")
            Manifest("pixels " + name + " few.ppm 0");
        else if (ext == "jpg" || ext == "jpe" || ext == "jpeg")
            Manifest("pixels " + name + " few.ppm psnr25"); // (hard colour edges in a small picture)
        else if (ext == "xpm") // (the XPM writer gives 128 as 7f7f: one step short)
            Manifest("pixels " + name + " few.ppm 1");
        else
            Manifest("pixels " + name + " few.ppm 0");
    }
    EXPECT_GE(saved, 10);
    // the written types open again as the picture they hold
    DocSetName(0, Out("few_bmp.bmp").c_str());
    int bw = OpenCopy("bw.bmp", "bw.bmp");
    ASSERT_EQ(bw, 1);
    ASSERT_EQ(DocCurrent(), 1);
    WritePpm(Out("bw.ppm"), DocGetFrame(1, 0));
    SaveAs(Out("bw.xbm"));
    Manifest("pixels bw.xbm bw.ppm 0");
    int cursor = OpenCopy("icon32.bmp", "icon32.bmp");
    ASSERT_EQ(cursor, 2);
    ASSERT_EQ(DocCurrent(), 2);
    WritePpm(Out("icon32.ppm"), DocGetFrame(2, 0));
    SaveAs(Out("icon32.ani"));
    Manifest("ani icon32.ani 1 icon32.ppm");
    SaveAs(Out("icon32.cur"));
    Manifest("pixels icon32.cur icon32.ppm 0");
    EXPECT_TRUE(a.texts.empty()) << (a.texts.empty() ? "" : a.texts[0]);
    // nothing but the pictures: no temporary file stayed behind
    for (const std::string &n : FilesIn(OutDir()))
        EXPECT_EQ(n.find("~sksave"), std::string::npos) << n;
}

TEST_F(DocSave, AnAnimationSavedAsGifKeepsFramesDelaysCommentsAndTexts)
{
    Answerer quiet; // (a failure is reported, not waited on)
    Answering on(&quiet);
    int doc = OpenCopy("anim.gif", "anim.gif");
    ASSERT_EQ(doc, 0);
    ASSERT_EQ(DocGet(0)->frameCount, 3);
    CopyFileA(In("anim.gif").c_str(), Out("anim_ref.gif").c_str(), FALSE);
    AppIni.flags &= ~INIF_useCompactData;
    SaveAs(Out("anim_plain.gif"));
    Manifest("gif anim_plain.gif anim_ref.gif");
    Manifest("frames anim_plain.gif 3");
    // (the GIF reader gathers the file's comments into the description, which goes back out)
    ASSERT_NE(DocGet(0)->description, nullptr);
    EXPECT_NE(strstr(DocGet(0)->description, "frame words"), nullptr);
    Manifest("gifinfo anim_plain.gif comment frame words");
    // compacted: the frames shrink to what they change, the animation looks the same
    AppIni.flags |= INIF_useCompactData;
    DocRecord *d = DocGet(0);
    d->author = (char *)RasMalloc(16);
    lstrcpyA(d->author, "Somebody");
    SaveAs(Out("anim_compact.gif"));
    Manifest("gif anim_compact.gif anim_ref.gif");
    Manifest("gifinfo anim_compact.gif Author:Somebody");
    // the software text is the program's own whatever the document held
    Manifest(std::string("gifinfo anim_compact.gif Software:") + AppGetProduct()->creatorText);
    // the document was not changed by the compaction
    EXPECT_EQ(DocGet(0)->frameCount, 3);
    EXPECT_EQ(DocGetFrame(0, 1)->width, 10);
    EXPECT_TRUE(quiet.texts.empty()) << (quiet.texts.empty() ? "" : quiet.texts[0]);
}

TEST_F(DocSave, AnAviIsWrittenAtTheChosenDepth)
{
    Answerer quiet; // (a failure is reported, not waited on)
    Answering on(&quiet);
    int doc = OpenCopy("anim.gif", "clip.gif");
    ASSERT_EQ(doc, 0);
    AppIni.aviSaveBpp = 24;
    SaveAs(Out("clip24.avi"));
    Manifest("avi clip24.avi 3 bgr24");
    AppIni.aviSaveBpp = 8;
    SaveAs(Out("clip8.avi"));
    Manifest("avi clip8.avi 3 pal8");
    AppIni.aviSaveBpp = 24;
    EXPECT_TRUE(quiet.texts.empty()) << (quiet.texts.empty() ? "" : quiet.texts[0]);
}

TEST_F(DocSave, ASingleFrameTypeWritesNumberedFilesOrOneMergedFrame)
{
    FreshFolder(Scratch("numbered"));
    int doc = OpenCopy("flat.gif", "numbered\\anim.gif");
    ASSERT_EQ(doc, 0);
    {
        Answerer a;
        a.replies = {IDNO};
        Answering on(&a);
        SaveAs(Scratch("numbered\\anim.bmp"));
        ASSERT_EQ(a.texts.size(), 1u);
        EXPECT_NE(a.texts[0].find("frame"), std::string::npos) << a.texts[0];
    }
    EXPECT_EQ(DocGet(0)->frameCount, 3);
    for (int i = 0; i < 3; i++) {
        char name[64];
        sprintf(name, i ? "anim%05d.bmp" : "anim.bmp", i);
        std::string path = Scratch(std::string("numbered\\") + name);
        EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << name;
        CopyFileA(path.c_str(), Out(std::string("numbered_") + name).c_str(), FALSE);
        std::string want = std::string("numbered_") + name + ".ppm";
        WritePpm(Out(want), DocGetFrame(0, i));
        Manifest(std::string("pixels numbered_") + name + " " + want + " 0");
    }
    EXPECT_EQ(FilesIn(Scratch("numbered")).size(), 4u); // the GIF and three pictures
    // Yes: one file showing the whole animation at its last frame; the document follows
    {
        Answerer a;
        a.replies = {IDYES};
        Answering on(&a);
        SaveAs(Out("merged.bmp"));
        EXPECT_EQ(a.texts.size(), 1u);
    }
    EXPECT_EQ(GetFileAttributesA(Out("merged00001.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(DocGet(0)->frameCount, 1);
    EXPECT_EQ(DocGetFrame(0, 0)->width, 40);
    EXPECT_EQ(DocGetFrame(0, 0)->height, 30);
    int w, h;
    std::vector<BYTE> rgb;
    ASSERT_TRUE(ReadPpm(In("flat.coalesced.2.ppm"), &w, &h, &rgb));
    EXPECT_EQ(FrameRgb(DocGetFrame(0, 0)), rgb);
    CopyFileA(In("flat.coalesced.2.ppm").c_str(), Out("merged.want.ppm").c_str(), FALSE);
    Manifest("pixels merged.bmp merged.want.ppm 0");
}

TEST_F(DocSave, TheMergeQuestionIsNotAskedWhenAllButOneFrameArePutAside)
{
    FreshFolder(Scratch("aside"));
    ASSERT_EQ(OpenCopy("anim.gif", "aside\\anim.gif"), 0);
    DocGetFrame(0, 0)->flags |= KOMA_DELETED;
    DocGetFrame(0, 2)->flags |= KOMA_DELETED;
    Answerer a;
    Answering on(&a);
    SaveAs(Scratch("aside\\one.bmp"));
    EXPECT_TRUE(a.texts.empty());
    EXPECT_EQ(FilesIn(Scratch("aside")).size(), 2u);
}

TEST_F(DocSave, BackupsKeepTheFileAsItWasOpenedOnce)
{
    Answerer quiet; // (a failure is reported, not waited on)
    Answering on(&quiet);
    FreshFolder(Scratch("backup"));
    ASSERT_EQ(OpenCopy("anim.gif", "backup\\a.gif"), 0);
    std::vector<unsigned char> original = Bytes(Scratch("backup\\a.gif"));
    AppIni.flags |= INIF_NeedBackupFile;
    AppIni.flags &= ~INIF_useCompactData;
    DocGet(0)->flags |= DOC_MODIFIED;
    Send(kSave);
    EXPECT_EQ(Bytes(Scratch("backup\\a.bak.gif")), original);
    EXPECT_FALSE(DocGet(0)->flags & DOC_MODIFIED);
    EXPECT_EQ(DocGet(0)->openName[0], 0);
    std::vector<unsigned char> first = Bytes(Scratch("backup\\a.gif"));
    DocGetFrame(0, 0)->delay = 600;
    Send(kSave);
    EXPECT_EQ(Bytes(Scratch("backup\\a.bak.gif")), original);
    EXPECT_NE(Bytes(Scratch("backup\\a.gif")), first);
    std::vector<std::string> files = FilesIn(Scratch("backup"));
    EXPECT_EQ(files.size(), 2u);
    AppIni.flags &= ~INIF_NeedBackupFile;
    EXPECT_TRUE(quiet.texts.empty()) << (quiet.texts.empty() ? "" : quiet.texts[0]);
}

TEST_F(DocSave, AReadOnlyFileAnsweredNoStaysAndTheDocumentToo)
{
    FreshFolder(Scratch("ro"));
    ASSERT_EQ(OpenCopy("anim.gif", "ro\\a.gif"), 0);
    std::string path = Scratch("ro\\a.gif"), bmp = Scratch("ro\\a.bmp");
    CopyFileA(In("few.bmp").c_str(), bmp.c_str(), FALSE);
    SetFileAttributesA(bmp.c_str(), FILE_ATTRIBUTE_READONLY);
    std::vector<unsigned char> before = Bytes(bmp);
    DocGet(0)->flags |= DOC_MODIFIED;
    {
        Answerer a;
        a.replies = {IDNO};
        a.shotPrefix = "readonly_en_";
        Answering on(&a);
        SaveAs(bmp); // a single-frame type: the merge question would come second
        ASSERT_EQ(a.texts.size(), 1u);
        EXPECT_NE(a.texts[0].find("read only"), std::string::npos) << a.texts[0];
    }
    EXPECT_EQ(Bytes(bmp), before);
    EXPECT_TRUE(GetFileAttributesA(bmp.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(DocGet(0)->frameCount, 3);
    EXPECT_TRUE(DocGet(0)->flags & DOC_MODIFIED);
    EXPECT_EQ(FilesIn(Scratch("ro")).size(), 2u);
    // Yes, then No to merging: replaced, numbered files beside it
    {
        Answerer a;
        a.replies = {IDYES, IDNO};
        Answering on(&a);
        Send(kSave);
        EXPECT_EQ(a.texts.size(), 2u);
    }
    EXPECT_NE(Bytes(bmp), before);
    EXPECT_EQ(DocGet(0)->frameCount, 3);
    EXPECT_FALSE(DocGet(0)->flags & DOC_MODIFIED);
}

TEST_F(DocSave, AFailedWriteLeavesTheOldFileAndNoPartialFile)
{
    FreshFolder(Scratch("fail"));
    ASSERT_EQ(OpenCopy("anim.gif", "fail\\a.gif"), 0);
    std::string path = Scratch("fail\\a.gif");
    std::vector<unsigned char> before = Bytes(path);
    AppIni.flags |= INIF_NeedBackupFile;
    DocGet(0)->flags |= DOC_MODIFIED;
    DocSetSaverForTest(FailingWriter);
    g_fakeCalls = 0;
    {
        Answerer a;
        a.shotPrefix = "writefailed_en_";
        Answering on(&a);
        Send(kSave);
        ASSERT_EQ(a.texts.size(), 1u);
        EXPECT_NE(a.texts[0].find("disk space"), std::string::npos) << a.texts[0];
    }
    EXPECT_EQ(g_fakeCalls, 1);
    EXPECT_EQ(Bytes(path), before);
    std::vector<std::string> files = FilesIn(Scratch("fail"));
    EXPECT_EQ(files.size(), 1u) << (files.size() > 1 ? files[1] : "");
    EXPECT_TRUE(DocGet(0)->flags & DOC_MODIFIED);
    EXPECT_EQ(DocGet(0)->frameCount, 3);
    // a merge for a single-frame type is given up with the write: the document keeps its frames
    {
        Answerer a;
        a.replies = {IDYES, IDOK};
        Answering on(&a);
        SaveAs(Scratch("fail\\b.bmp"));
        EXPECT_EQ(a.texts.size(), 2u);
    }
    EXPECT_EQ(DocGet(0)->frameCount, 3);
    EXPECT_EQ(FilesIn(Scratch("fail")).size(), 1u);
    DocSetSaverForTest(nullptr);
    // a file another program holds open cannot be replaced: the write is given up whole,
    // and the message says why
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    DocSetName(0, path.c_str());
    {
        Answerer a;
        a.shotPrefix = "inuse_en_";
        Answering on(&a);
        Send(kSave);
        ASSERT_EQ(a.texts.size(), 1u);
        EXPECT_NE(a.texts[0].find("in use by another program"), std::string::npos) << a.texts[0];
        EXPECT_EQ(a.texts[0].find("disk space"), std::string::npos) << a.texts[0];
    }
    CloseHandle(held);
    EXPECT_EQ(Bytes(path), before);
    EXPECT_EQ(FilesIn(Scratch("fail")).size(), 1u);
    EXPECT_TRUE(DocGet(0)->flags & DOC_MODIFIED);
    AppIni.flags &= ~INIF_NeedBackupFile;
}

// The message of a failed save names what the system said went wrong, in either language.
TEST_F(DocSave, AFailedSaveTellsTheReasonTheSystemGave)
{
    FreshFolder(Scratch("why"));
    ASSERT_EQ(OpenCopy("anim.gif", "why\\a.gif"), 0);
    std::string path = Scratch("why\\a.gif");
    struct Row {
        DWORD error;
        const char *english, *japanese; // a part of each language's text
    };
    static const Row kRows[] = {
        {ERROR_ACCESS_DENIED, "access was denied", "書き込みが許可されていない"},
        {ERROR_WRITE_PROTECT, "read-only", "読み込み専用"},
        {ERROR_SHARING_VIOLATION, "in use by another program", "ほかのプログラムが使用中"},
        {ERROR_LOCK_VIOLATION, "in use by another program", "ほかのプログラムが使用中"},
        {ERROR_DISK_FULL, "insufficient disk space", "空き容量不足"},
        {ERROR_HANDLE_DISK_FULL, "insufficient disk space", "空き容量不足"},
        {ERROR_PATH_NOT_FOUND, "folder was not found", "フォルダーが見つからない"},
        {ERROR_CRC, "(error 23)", "（エラー 23）"},
    };
    DocSetSaverForTest(FailingWriter);
    // (one answering thread for every save: under the emulated Wine each thread started
    // is a chance for the signal trouble of threads)
    Answerer a;
    std::vector<std::string> want;
    {
        Answering on(&a);
        for (int jp = 0; jp < 2; jp++) {
            AppSetJapanese(jp);
            for (const Row &row : kRows) {
                g_fakeError = row.error;
                DocGet(0)->flags |= DOC_MODIFIED;
                size_t before = a.texts.size();
                Send(kSave);
                for (int i = 0; i < 100 && a.texts.size() == before; i++)
                    Sleep(20);
                want.push_back(jp ? row.japanese : row.english);
            }
        }
    }
    ASSERT_EQ(a.texts.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        const Row &row = kRows[i % (sizeof kRows / sizeof kRows[0])];
        int jp = i >= sizeof kRows / sizeof kRows[0];
        SCOPED_TRACE(std::to_string(row.error) + (jp ? " Japanese" : " English"));
        EXPECT_NE(a.texts[i].find(want[i]), std::string::npos) << a.texts[i];
        EXPECT_NE(a.texts[i].find(path), std::string::npos) << a.texts[i];
        EXPECT_EQ(a.titles[i], jp ? "ファイルセーブエラー" : "Save file Error");
        if (row.error != ERROR_DISK_FULL && row.error != ERROR_HANDLE_DISK_FULL) {
            EXPECT_EQ(a.texts[i].find(jp ? "空き容量" : "disk space"), std::string::npos) << a.texts[i];
        }
    }
    AppSetJapanese(0);
    g_fakeError = 0;
    DocSetSaverForTest(nullptr);
    // for real: a folder that does not exist
    std::string lost = Scratch("why") + "\\no such folder\\a.gif"; // (Scratch would make the folder)
    DocSetName(0, lost.c_str());
    {
        Answerer a;
        Answering on(&a);
        Send(kSave);
        ASSERT_EQ(a.texts.size(), 1u);
        EXPECT_NE(a.texts[0].find("folder was not found"), std::string::npos) << a.texts[0];
    }
    EXPECT_TRUE(DocGet(0)->flags & DOC_MODIFIED);
    EXPECT_EQ(FilesIn(Scratch("why")).size(), 1u);
}

TEST_F(DocSave, SavingAnUntitledDocumentAsksForANameAndTheTypeChangesTheName)
{
    ASSERT_EQ(OpenCopy("anim.gif", "named.gif"), 0);
    DocSetName(0, "untitled");
    CmdSelectFileType(TypeOf("*.gif"), 1);
    FreshFolder(Scratch("asked"));
    {
        Answerer a; // cancelled: nothing written
        Answering on(&a);
        Send(kSave);
        EXPECT_EQ(a.dialogs, 1);
        EXPECT_EQ(a.nameBefore, "");
    }
    EXPECT_STREQ(DocGet(0)->name, "untitled");
    {
        Answerer a;
        a.fileName = Scratch("asked\\given.gif");
        a.replies = {IDYES};
        Answering on(&a);
        Send(kSave);
        EXPECT_EQ(a.dialogs, 1);
    }
    EXPECT_EQ(lstrcmpiA(DocGet(0)->name, Scratch("asked\\given.gif").c_str()), 0);
    EXPECT_NE(GetFileAttributesA(Scratch("asked\\given.gif").c_str()), INVALID_FILE_ATTRIBUTES);
    // Save As: the name gets the type's extension, and choosing JPEG changes it at once
    {
        Answerer a;
        a.chooseType = "JPG";
        a.shotPrefix = "saveas_en_";
        Answering on(&a);
        Send(kSaveAs);
        EXPECT_EQ(a.dialogs, 1);
        EXPECT_NE(Lower(a.nameBefore).find("given.gif"), std::string::npos) << a.nameBefore;
        EXPECT_NE(Lower(a.nameAfterType).find("given.jpg"), std::string::npos) << a.nameAfterType;
    }
    // a name typed without an extension gets the combo's type
    {
        Answerer a;
        a.fileName = Scratch("asked\\plain");
        Answering on(&a);
        Send(kSaveAs);
    }
    EXPECT_EQ(lstrcmpiA(DocGet(0)->name, Scratch("asked\\plain.gif").c_str()), 0) << DocGet(0)->name;
    EXPECT_NE(GetFileAttributesA(Scratch("asked\\plain.gif").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DocSave, ExtensionRules)
{
    int gif = TypeOf("*.gif"), jpg = TypeOf("*.jpg");
    ASSERT_GT(gif, 0);
    ASSERT_GT(jpg, 0);
    struct {
        const char *in;
        int type;
        const char *out;
    } cases[] = {
        {"C:\\p\\a.gif", jpg, "C:\\p\\a.jpg"},
        {"C:\\p\\a", jpg, "C:\\p\\a.jpg"},
        {"C:\\p.d\\a", gif, "C:\\p.d\\a.gif"},
        {"C:\\p\\.gif", jpg, "C:\\p\\.gif"},      // only a leading dot: left alone
        {"C:\\p\\a.b.bmp", gif, "C:\\p\\a.b.gif"},
        {"C:\\p\\a.GIF", gif, "C:\\p\\a.GIF"},    // already the type
        {"C:\\p\\\x95\x5c.bmp", gif, "C:\\p\\\x95\x5c.gif"}, // a trail byte that is a backslash
    };
    for (auto &c : cases) {
        char path[512];
        lstrcpyA(path, c.in);
        DocSetExtension(path, c.type);
        EXPECT_STRCASEEQ(path, c.out) << c.in; // (the types' extensions may be kept in capitals)
    }
    CmdSelectFileType(gif, 1);
    char path[512] = "C:\\p\\a.zzz";
    DocFixExtension(path);
    EXPECT_STRCASEEQ(path, "C:\\p\\a.gif");
    lstrcpyA(path, "C:\\p\\a.jpg");
    DocFixExtension(path);
    EXPECT_STREQ(path, "C:\\p\\a.jpg");
    EXPECT_EQ(DocSaveTypeOfName("C:\\p\\a.jpg"), jpg);
    EXPECT_EQ(DocSaveTypeOfName("C:\\p\\a.zzz"), gif);
}

TEST_F(DocSave, CloseAsksAndKeepsWhatWasNotSaved)
{
    FreshFolder(Scratch("close"));
    ASSERT_EQ(OpenCopy("anim.gif", "close\\a.gif"), 0);
    // unmodified: closes without a question (the File palette's Close button)
    {
        Answerer a;
        Answering on(&a);
        CmdClick(80);
        EXPECT_TRUE(a.texts.empty());
    }
    EXPECT_EQ(DocCount(), 0);
    ASSERT_EQ(OpenCopy("anim.gif", "close\\a.gif"), 0);
    DocGet(0)->flags |= DOC_MODIFIED;
    int views = ViewCount();
    // Cancel keeps it and its views
    {
        Answerer a;
        a.replies = {IDCANCEL};
        a.shotPrefix = "closequestion_en_";
        Answering on(&a);
        Send(kClose);
        ASSERT_EQ(a.texts.size(), 1u);
        EXPECT_NE(a.texts[0].find("Save file?"), std::string::npos);
        EXPECT_EQ(a.titles[0], "Image has been modified.");
    }
    EXPECT_EQ(DocCount(), 1);
    EXPECT_EQ(ViewCount(), views);
    // Yes with a write that fails: kept (the failure is reported, nothing is lost)
    DocSetSaverForTest(FailingWriter);
    {
        Answerer a;
        a.replies = {IDYES, IDOK};
        Answering on(&a);
        Send(kClose);
        EXPECT_EQ(a.texts.size(), 2u);
    }
    EXPECT_EQ(DocCount(), 1);
    // Yes for an untitled document whose Save As is cancelled: kept
    DocSetName(0, "untitled");
    {
        Answerer a;
        a.replies = {IDYES};
        Answering on(&a);
        Send(kClose);
        EXPECT_EQ(a.dialogs, 1);
    }
    EXPECT_EQ(DocCount(), 1);
    DocSetSaverForTest(nullptr);
    // Yes with a read-only file answered No: kept
    std::string bmp = Scratch("close\\ro.bmp");
    CopyFileA(In("few.bmp").c_str(), bmp.c_str(), FALSE);
    SetFileAttributesA(bmp.c_str(), FILE_ATTRIBUTE_READONLY);
    DocSetName(0, bmp.c_str());
    {
        Answerer a;
        a.replies = {IDYES, IDNO};
        Answering on(&a);
        Send(kClose);
        EXPECT_EQ(a.texts.size(), 2u);
    }
    EXPECT_EQ(DocCount(), 1);
    SetFileAttributesA(bmp.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Yes with a save that works: written and closed
    DocSetName(0, Scratch("close\\saved.gif").c_str());
    {
        Answerer a;
        a.replies = {IDYES};
        Answering on(&a);
        Send(kClose);
    }
    EXPECT_EQ(DocCount(), 0);
    EXPECT_NE(GetFileAttributesA(Scratch("close\\saved.gif").c_str()), INVALID_FILE_ATTRIBUTES);
    // No: closed without writing
    ASSERT_EQ(OpenCopy("anim.gif", "close\\b.gif"), 0);
    std::vector<unsigned char> before = Bytes(Scratch("close\\b.gif"));
    DocGet(0)->flags |= DOC_MODIFIED;
    {
        Answerer a;
        a.replies = {IDNO};
        Answering on(&a);
        SendMessageA(ViewWindowAt(0), WM_CLOSE, 0, 0); // the last view's close box
        EXPECT_EQ(a.texts.size(), 1u);
    }
    EXPECT_EQ(DocCount(), 0);
    EXPECT_EQ(Bytes(Scratch("close\\b.gif")), before);
}

TEST_F(DocSave, CloseAllAndExitKeepWhatWasNotSaved)
{
    FreshFolder(Scratch("all"));
    ASSERT_EQ(OpenCopy("anim.gif", "all\\a.gif"), 0);
    ASSERT_EQ(OpenCopy("few.bmp", "all\\b.bmp"), 1);
    DocGet(0)->flags |= DOC_MODIFIED;
    DocGet(1)->flags |= DOC_MODIFIED;
    // the current one (b) is asked first; its failed save stops the whole close
    DocSetSaverForTest(FailingWriter);
    {
        Answerer a;
        a.replies = {IDYES, IDOK};
        Answering on(&a);
        Send(kCloseAll);
        EXPECT_EQ(a.texts.size(), 2u);
    }
    EXPECT_EQ(DocCount(), 2);
    // exit: the same
    {
        Answerer a;
        a.replies = {IDYES, IDOK};
        Answering on(&a);
        SendMessageA(AppMainWindow(), WM_CLOSE, 0, 0);
    }
    EXPECT_TRUE(IsWindow(AppMainWindow()));
    EXPECT_EQ(DocCount(), 2);
    DocSetSaverForTest(nullptr);
    // a document with a view and no frame goes too (it has nothing to ask about)
    DocRecord *d = DocGet(1);
    for (int f = d->frameCount - 1; f >= 0; f--)
        DocDeleteFrame(1, f);
    {
        Answerer a;
        a.replies = {IDNO};
        Answering on(&a);
        Send(kCloseAll);
        EXPECT_EQ(a.texts.size(), 1u); // only the GIF was asked about
    }
    EXPECT_EQ(DocCount(), 0);
    EXPECT_EQ(ViewCount(), 0);
    // exit with everything answered No ends the window
    ASSERT_EQ(OpenCopy("anim.gif", "all\\a.gif"), 0);
    DocGet(0)->flags |= DOC_MODIFIED;
    {
        Answerer a;
        a.replies = {IDNO};
        Answering on(&a);
        SendMessageA(AppMainWindow(), WM_CLOSE, 0, 0);
    }
    EXPECT_FALSE(IsWindow(AppMainWindow()));
}

TEST_F(DocSave, TheQuestionsInJapanese)
{
    SendMessageA(AppMainWindow(), WM_COMMAND, 40148, 0);
    ASSERT_TRUE(AppIsJapanese());
    FreshFolder(Scratch("jp"));
    ASSERT_EQ(OpenCopy("anim.gif", "jp\\a.gif"), 0);
    DocGet(0)->flags |= DOC_MODIFIED;
    {
        Answerer a;
        a.replies = {IDCANCEL};
        a.shotPrefix = "closequestion_ja_";
        Answering on(&a);
        Send(kClose);
        ASSERT_EQ(a.texts.size(), 1u);
        EXPECT_NE(a.texts[0].find("セーブしますか？"), std::string::npos);
    }
    std::string bmp = Scratch("jp\\a.bmp");
    CopyFileA(In("few.bmp").c_str(), bmp.c_str(), FALSE);
    SetFileAttributesA(bmp.c_str(), FILE_ATTRIBUTE_READONLY);
    {
        Answerer a;
        a.replies = {IDNO};
        a.shotPrefix = "readonly_ja_";
        Answering on(&a);
        SaveAs(bmp);
    }
    SetFileAttributesA(bmp.c_str(), FILE_ATTRIBUTE_NORMAL);
    {
        Answerer a;
        a.replies = {IDNO};
        a.shotPrefix = "merge_ja_";
        Answering on(&a);
        SaveAs(bmp);
        ASSERT_EQ(a.texts.size(), 1u);
        EXPECT_EQ(a.titles[0], "複数コマを持つ画像データ");
    }
    DocSetName(0, Scratch("jp\\a.gif").c_str());
    DocSetSaverForTest(FailingWriter);
    {
        Answerer a;
        a.shotPrefix = "writefailed_ja_";
        Answering on(&a);
        Send(kSave);
        ASSERT_EQ(a.texts.size(), 1u);
        EXPECT_EQ(a.titles[0], "ファイルセーブエラー");
    }
    DocSetSaverForTest(nullptr);
    {
        Answerer a;
        a.chooseType = "JPG";
        a.shotPrefix = "saveas_ja_";
        Answering on(&a);
        Send(kSaveAs);
        EXPECT_NE(Lower(a.nameAfterType).find("a.jpg"), std::string::npos) << a.nameAfterType;
    }
    SendMessageA(AppMainWindow(), WM_COMMAND, 40148, 0);
}

// ---- the format bar ----

TEST_F(DocSave, TheFormatComboListsTheSavableTypesAndRebuildsTheBar)
{
    Answerer quiet; // (a failure is reported, not waited on)
    Answering on(&quiet);
    HWND combo = GetDlgItem(CmdGetPaletteWnd(1), 40100);
    ASSERT_NE(combo, nullptr);
    int savable = 0;
    for (int t = 1; t < RasFileTypeCnt(); t++)
        savable += DocSaveableType(t) == t;
    EXPECT_EQ((int)SendMessageA(combo, CB_GETCOUNT, 0, 0), savable);
    int gif = TypeOf("*.gif"), bmp = TypeOf("*.bmp");
    ASSERT_EQ(OpenCopy("anim.gif", "bar.gif"), 0);
    EXPECT_EQ(CmdGetFileType(), gif);
    EXPECT_TRUE(CmdOnFormatBar(29) && CmdOnFormatBar(30) && CmdOnFormatBar(28) && CmdOnFormatBar(44));
    CmdClick(30); // Spoid2, a tool of the bar
    ASSERT_EQ(CmdGetCurrent(), 30);
    DocGet(0)->flags &= ~DOC_MODIFIED;
    // the user picks BMP in the combo
    int i = (int)SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)RasFileTextType(bmp));
    ASSERT_GE(i, 0);
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)i, 0);
    SendMessageA(CmdGetPaletteWnd(1), WM_COMMAND, MAKEWPARAM(40100, CBN_SELCHANGE), (LPARAM)combo);
    EXPECT_EQ(CmdGetFileType(), bmp);
    EXPECT_EQ(DocGet(0)->saveType, bmp);
    EXPECT_FALSE(CmdOnFormatBar(28) || CmdOnFormatBar(29) || CmdOnFormatBar(30) || CmdOnFormatBar(44));
    EXPECT_EQ(CmdGetCurrent(), CMD_PAN);
    EXPECT_FALSE(DocGet(0)->flags & DOC_MODIFIED);
    EXPECT_FALSE(HistIsModified(0));
    PumpFor(300);
    SaveWindowShot(CmdGetPaletteWnd(1), "formatbar_bmp");
    CmdSelectFileType(gif, 1);
    PumpFor(300);
    SaveWindowShot(CmdGetPaletteWnd(1), "formatbar_gif");
    // a load-only type is shown as the savable type that keeps what it holds
    for (int t = 1; t < RasFileTypeCnt(); t++) {
        if (RasHasSaveRtn(t))
            continue;
        int s = DocSaveableType(t);
        EXPECT_TRUE(RasHasSaveRtn(s)) << RasFileExtType(t);
        if (RasIsLibraryTransparent(t) && !RasIsLibraryMultiKoma(t)) { // no PNG plug-in: BMP
            EXPECT_EQ(s, TypeOf("*.png") > 0 && RasHasSaveRtn(TypeOf("*.png")) ? TypeOf("*.png") : bmp)
                << RasFileExtType(t);
        }
    }
    EXPECT_TRUE(quiet.texts.empty()) << (quiet.texts.empty() ? "" : quiet.texts[0]);
}

} // namespace
