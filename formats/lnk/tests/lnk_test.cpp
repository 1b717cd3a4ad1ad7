// Shortcut plug-in: shortcuts made by the platform's shell link object open as their
// target picture, through one shortcut or two; loops of shortcuts fail cleanly. The
// program runs with the Japanese code page, so Shift-JIS folder and file names whose
// trail byte is a backslash go through the shell as they would on a Japanese system.
// Every shortcut made here is listed for lnkinfo, which reads them independently
// (check_lnkinfo.py).
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "fmtlnk.h"
#include "fmttest.h"
#include "zlvole.h"

namespace {

const char kHyo[] = "\x95\x5c";  // 表: trail byte 0x5C
const char kSo[] = "\x83\x5c";   // ソ
const char kNou[] = "\x94\x5c";  // 能

std::string Win(std::string s)
{
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

std::string Work(const std::string &rel)
{
    return Win(TestWorkPath(rel));
}

// Lines for lnkinfo: shortcut, tab, expected target.
void NoteForLnkinfo(const std::string &link, const std::string &target)
{
    static bool fresh = true;
    std::string manifest = Work("lnkinfo_expect.txt");
    if (fresh)
        DeleteFileA(manifest.c_str());
    fresh = false;
    HANDLE h = CreateFileA(manifest.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string line = link + "\t" + target + "\n";
    DWORD done = 0;
    WriteFile(h, line.data(), (DWORD)line.size(), &done, nullptr);
    CloseHandle(h);
}

// A shortcut made by the shell's link object; listed for lnkinfo when the target exists.
bool MakeShortcut(const std::string &link, const std::string &target, bool note = true)
{
    IShellLinkA *shell = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&shell)))
        return false;
    bool ok = false;
    IPersistFile *file = nullptr;
    if (SUCCEEDED(shell->SetPath(target.c_str())) &&
        SUCCEEDED(shell->QueryInterface(IID_IPersistFile, (void **)&file))) {
        WCHAR wide[MAX_PATH];
        if (MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH) > 0)
            ok = SUCCEEDED(file->Save(wide, TRUE));
        file->Release();
    }
    shell->Release();
    if (ok && note && GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        NoteForLnkinfo(link, target);
    return ok;
}

bool Copy(const std::string &from, const std::string &to)
{
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

class Lnk : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_EQ(PixHubInitialize(1, nullptr, nullptr), 1);
    }
    static void TearDownTestSuite()
    {
        PixHubEpilogue();
        CoUninitialize();
    }
    std::string bmp_ = Win(FixturePath("bmp/ppm_24.bmp"));
    std::string anim_ = Win(FixturePath("gif/im_anim.gif"));
};

// The raster core's type index of shortcuts, or 0.
int LnkType()
{
    for (int i = 1; i < RasFileTypeCnt(); i++)
        if (strcmp(RasFileExtType(i), "*.LNK") == 0)
            return i;
    return 0;
}

// The same frames, pixel for pixel.
void ExpectSameFrames(const RasFileData &a, const RasFileData &b)
{
    ASSERT_EQ(a.komaCount, b.komaCount);
    for (int i = 0; i < a.komaCount; i++) {
        const BMIF *x = a.koma[i].image;
        const BMIF *y = b.koma[i].image;
        ASSERT_TRUE(x && y);
        ASSERT_EQ(RasGetBMIFSize(x), RasGetBMIFSize(y));
        EXPECT_EQ(memcmp(x, y, RasGetBMIFSize(x)), 0) << "frame " << i;
    }
}

TEST_F(Lnk, RunsWithTheJapaneseCodePage)
{
    EXPECT_EQ(GetACP(), 932u) << "the Shift-JIS cases below need LANG=ja_JP.UTF-8";
}

TEST_F(Lnk, IdentityEntries)
{
    Plugin p("fmtLNK.DLL", "LNK");
    ASSERT_NE(p.module, nullptr);
    char version[16] = {}, ja[64] = {}, en[64] = {}, copyright[128] = {};
    ((void(WINAPI *)(char *))p.Entry("LibVer"))(version);
    ((void(WINAPI *)(char *, char *))p.Entry("LibTypeText"))(ja, en);
    ((void(WINAPI *)(char *))p.Entry("LibCopyright"))(copyright);
    EXPECT_STREQ(version, "1.00.00");
    EXPECT_STREQ(ja, "Windows LNK (ショートカット)");
    EXPECT_STREQ(en, "Windows LNK (ShortCut)");
    EXPECT_GT(strlen(copyright), 10u);
    EXPECT_EQ(((DWORD(WINAPI *)(void))p.Entry("LibBitPerPixel"))(), 0x80808089u);
    EXPECT_EQ(p.Entry("LibType"), nullptr);
    EXPECT_EQ(p.Save(), nullptr);
    EXPECT_EQ(p.Entry("LibInit"), nullptr);
    // the raster core knows the type, loads it and cannot save it
    int type = LnkType();
    ASSERT_GT(type, 0);
    EXPECT_TRUE(RasHasLoadRtn(type));
    EXPECT_FALSE(RasHasSaveRtn(type));
}

TEST_F(Lnk, CheckNeedsTheNameAndAShortcut)
{
    std::string good = Work("check/pic.lnk");
    TestMakeDirs(Work("check"));
    ASSERT_TRUE(MakeShortcut(good, bmp_));
    std::string upper = Work("check/PIC2.LNK");
    ASSERT_TRUE(Copy(good, upper));
    std::string wrongName = Work("check/pic.lnk.txt");
    ASSERT_TRUE(Copy(good, wrongName));
    std::string bare = Work("check/.lnk");
    ASSERT_TRUE(Copy(good, bare));
    std::string notShortcut = Work("check/a.LNK");
    ASSERT_TRUE(Copy(bmp_, notShortcut));
    std::string empty = Work("check/empty.lnk");
    ASSERT_TRUE(TestWriteFile(empty, "", 0));
    struct {
        std::string path;
        int want;
    } cases[] = {
        {good, 1}, {upper, 1}, {wrongName, 0}, {notShortcut, 0}, {empty, 0}, {Work("check/missing.lnk"), 0},
        {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChkLNK(c.path.c_str()), c.want) << c.path;
    EXPECT_EQ(ChkLNK(bare.c_str()), 1) << "\".lnk\" has five characters";
    // detection: by extension first, and a shortcut under another name is not taken for one
    EXPECT_EQ(GetRasFileType(good.c_str(), 1), LnkType());
    EXPECT_NE(GetRasFileType(notShortcut.c_str(), 1), LnkType());
}

TEST_F(Lnk, OpensThePictureThroughAShortcut)
{
    RasFileData direct{};
    ASSERT_EQ(RasFileLoadData(bmp_.c_str(), nullptr, 0, &direct), 1);
    RasFileData through{};
    through.mark = RAS_LAYOUT_MARK;
    EXPECT_EQ(LoadLNK(Win(FixturePath("lnk/to_bmp.lnk")).c_str(), &through), 1);
    ExpectSameFrames(through, direct);
    RasFileFreeData(&through);
    // and through the raster core's front end, as the program opens it
    RasFileData front{};
    ASSERT_EQ(RasFileLoadData(Win(FixturePath("lnk/to_bmp.lnk")).c_str(), nullptr, 0, &front), 1);
    ExpectSameFrames(front, direct);
    RasFileFreeData(&front);
    RasFileFreeData(&direct);
}

TEST_F(Lnk, AnAnimationLoadsWholeEvenWhenOnlyTheFirstFrameIsAsked)
{
    RasFileData direct{};
    ASSERT_EQ(RasFileLoadData(anim_.c_str(), nullptr, 0, &direct), 1);
    ASSERT_GT(direct.komaCount, 2);
    RasFileData first{};
    ASSERT_EQ(RasFileLoadDataWithFirstFlag(Win(FixturePath("lnk/to_anim.lnk")).c_str(), nullptr, 0, 1, &first), 1);
    ExpectSameFrames(first, direct);
    RasFileFreeData(&first);
    RasFileFreeData(&direct);
}

TEST_F(Lnk, ShortcutToAShortcut)
{
    RasFileData direct{};
    ASSERT_EQ(RasFileLoadData(bmp_.c_str(), nullptr, 0, &direct), 1);
    RasFileData d{};
    EXPECT_EQ(LoadLNK(Win(FixturePath("lnk/to_to_bmp.lnk")).c_str(), &d), 1);
    ExpectSameFrames(d, direct);
    RasFileFreeData(&d);
    RasFileFreeData(&direct);
}

// Shortcuts in folders and under names whose characters end in the byte 0x5C.
TEST_F(Lnk, ShiftJisNames)
{
    TestMakeDirs(Work("sjis"));
    std::string folder = Work("sjis") + "\\" + kHyo + kSo;
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_NE(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    std::string pic = folder + "\\" + kNou + ".bmp";
    ASSERT_TRUE(Copy(bmp_, pic));
    std::string link = folder + "\\" + kHyo + ".lnk";
    ASSERT_TRUE(MakeShortcut(link, pic));
    std::string outer = Work("sjis") + "\\" + kSo + ".lnk";
    ASSERT_TRUE(MakeShortcut(outer, link));
    char target[MAX_PATH];
    WIN32_FIND_DATAA find;
    ASSERT_EQ(GetLinkTargetFile(link.c_str(), target, &find), 1);
    EXPECT_STREQ(target, pic.c_str());
    EXPECT_STREQ(find.cFileName, (std::string(kNou) + ".bmp").c_str());
    EXPECT_EQ(ChkLNK(link.c_str()), 1);
    RasFileData direct{}, d{}, d2{};
    ASSERT_EQ(RasFileLoadData(bmp_.c_str(), nullptr, 0, &direct), 1);
    EXPECT_EQ(LoadLNK(link.c_str(), &d), 1);
    ExpectSameFrames(d, direct);
    EXPECT_EQ(LoadLNK(outer.c_str(), &d2), 1);
    ExpectSameFrames(d2, direct);
    RasFileFreeData(&d);
    RasFileFreeData(&d2);
    RasFileFreeData(&direct);
}

// A shortcut that leads back to itself: every level fails, the stack stays small.
TEST_F(Lnk, LoopsOfShortcutsFailCleanly)
{
    TestMakeDirs(Work("loop"));
    std::string a = Work("loop/a.lnk"), b = Work("loop/b.lnk"), self = Work("loop/self.lnk");
    std::string pic = Work("loop/pic.bmp");
    ASSERT_TRUE(Copy(bmp_, pic));
    // (each shortcut first points at the picture, so the shell accepts the target)
    ASSERT_TRUE(MakeShortcut(a, pic, false));
    ASSERT_TRUE(MakeShortcut(b, a, false));
    ASSERT_TRUE(MakeShortcut(a, b, false));
    ASSERT_TRUE(MakeShortcut(self, pic, false));
    ASSERT_TRUE(MakeShortcut(self, self, false));
    char target[MAX_PATH];
    WIN32_FIND_DATAA find;
    ASSERT_EQ(GetLinkTargetFile(a.c_str(), target, &find), 1);
    ASSERT_STREQ(target, b.c_str()) << "the loop is made";
    for (const std::string &start : {a, b, self}) {
        RasFileData d{};
        d.mark = RAS_LAYOUT_MARK;
        RasSetErrorAndWarningCode(0);
        EXPECT_EQ(LoadLNK(start.c_str(), &d), 0) << start;
        EXPECT_TRUE(RecordIsZero(d)) << start;
        EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrOpenFailed) << start;
    }
    // the next load on the thread starts afresh
    RasFileData ok{};
    EXPECT_EQ(LoadLNK(Win(FixturePath("lnk/to_bmp.lnk")).c_str(), &ok), 1);
    RasFileFreeData(&ok);
    // the raster core's front end survives it too (its fallback may picture the file)
    RasFileData front{};
    int r = RasFileLoadData(a.c_str(), nullptr, 0, &front);
    if (r)
        EXPECT_GE(front.komaCount, 1);
    else
        EXPECT_TRUE(RecordIsZero(front));
    RasFileFreeData(&front);
}

TEST_F(Lnk, ChainsUpToTheDepthLimitOpen)
{
    TestMakeDirs(Work("chain"));
    std::string pic = Work("chain/pic.bmp");
    ASSERT_TRUE(Copy(bmp_, pic));
    std::string prev = pic;
    std::vector<std::string> links;
    for (int i = 0; i < FMTLNK_MAX_DEPTH + 2; i++) {
        std::string link = Work("chain/l" + std::to_string(i) + ".lnk");
        ASSERT_TRUE(MakeShortcut(link, prev, false));
        links.push_back(link);
        prev = link;
    }
    // links[i] is i + 1 shortcuts away from the picture
    for (int i = 0; i < (int)links.size(); i++) {
        RasFileData d{};
        int r = LoadLNK(links[i].c_str(), &d);
        EXPECT_EQ(r, i < FMTLNK_MAX_DEPTH ? 1 : 0) << i + 1 << " shortcuts deep";
        if (r)
            EXPECT_EQ(d.komaCount, 1);
        else
            EXPECT_TRUE(RecordIsZero(d));
        RasFileFreeData(&d);
    }
}

// A target longer than a path the plug-in can hold is a failed shortcut: it never opens
// the picture that sits at the name the target would be cut to.
TEST_F(Lnk, ATargetThatDoesNotFitDoesNotOpenThePictureAtItsCutName)
{
    std::string folder = Work("long");
    TestMakeDirs(folder);
    while (folder.size() < 200) {
        folder += "\\" + std::string(39, 'd');
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    // (double-byte names: the shell link object keeps the local path of a target of
    // fewer than MAX_PATH characters, however many bytes it has)
    std::string cut = folder + "\\";
    if ((259 - cut.size()) % 2)
        cut += "p";
    while (cut.size() < 259)
        cut += kHyo;
    ASSERT_EQ(cut.size(), 259u);
    ASSERT_TRUE(Copy(bmp_, cut));
    std::string link = Work("long/too_long.lnk");
    ASSERT_TRUE(MakeShortcut(link, cut + kSo + kNou + ".bmp", false));
    RasFileData d{};
    EXPECT_EQ(LoadLNK(link.c_str(), &d), 0);
    EXPECT_TRUE(RecordIsZero(d));
}

TEST_F(Lnk, ShortcutsWithoutAPictureFail)
{
    TestMakeDirs(Work("bad"));
    std::string text = Work("bad/note.txt");
    ASSERT_TRUE(TestWriteFile(text, "not a picture", 13));
    std::string toText = Work("bad/to_text.lnk");
    ASSERT_TRUE(MakeShortcut(toText, text));
    std::string gone = Work("bad/gone.bmp");
    ASSERT_TRUE(Copy(bmp_, gone));
    std::string toGone = Work("bad/to_gone.lnk");
    ASSERT_TRUE(MakeShortcut(toGone, gone, false));
    ASSERT_TRUE(DeleteFileA(gone.c_str()));
    std::string toFolder = Work("bad/to_folder.lnk");
    ASSERT_TRUE(MakeShortcut(toFolder, Work("bad")));
    RasFileData d{};
    EXPECT_EQ(LoadLNK(toGone.c_str(), &d), 0);
    EXPECT_TRUE(RecordIsZero(d));
    // a text file or a folder fares as when it is opened directly (the fallback plug-in
    // may picture it)
    struct {
        std::string link, target;
    } same[] = {{toText, text}, {toFolder, Work("bad")}};
    for (const auto &c : same) {
        RasFileData direct{}, through{};
        int r1 = RasFileLoadData(c.target.c_str(), nullptr, 0, &direct);
        int r2 = LoadLNK(c.link.c_str(), &through);
        EXPECT_EQ(r1, r2) << c.link;
        if (r1 && r2)
            ExpectSameFrames(through, direct);
        RasFileFreeData(&direct);
        RasFileFreeData(&through);
    }
}

}  // namespace
