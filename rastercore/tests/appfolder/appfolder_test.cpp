// Application folders, the parameter file and the mirror tree. pixhub asks zlvole.dll in
// its own folder for the shell folders, so each scenario is a folder holding pixhub.dll,
// a copy of this program and (when wanted) a stand-in zlvole.dll that answers with
// scratch folders; the parent test lays it out and runs the copy there, which runs the
// matching AfIn* tests (they skip themselves when not run that way). No test writes
// into the Wine prefix's own application-data folders.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "pixhub.h"
#include "testutil.h"

namespace {

const char kSjisHyo[] = "\x95\x5c"; // a double-byte character whose trail byte is a backslash

// ---------------------------------------------------------------------------
// Scenario folders
// ---------------------------------------------------------------------------

std::string ProgramPath()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof(path));
    return path;
}

std::string Backslashes(std::string s)
{
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

bool InScenario(const char *name)
{
    char v[32] = "";
    GetEnvironmentVariableA("AFTEST_CHILD", v, sizeof(v));
    return strcmp(v, name) == 0;
}

#define SCENARIO_ONLY(name)                                        \
    do {                                                           \
        if (!InScenario(name))                                     \
            GTEST_SKIP() << "runs inside the " name " scenario";   \
    } while (0)

// Removes a folder tree (attributes cleared first).
void RemoveTree(const std::string &folder)
{
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = f.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = folder + "\\" + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &f));
        FindClose(h);
    }
    SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(folder.c_str());
}

bool CopyInto(const std::string &from, const std::string &to)
{
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

// Lays out a scenario folder and runs the AfIn<suite> tests there with the working
// folder cwd (the scenario folder when empty); the child's exit code.
DWORD RunScenario(const char *name, bool withOle, const std::string &cwd, const char *suite,
                  const std::string &oleFrom = std::string(AF_STUB_DIR) + "/zlvole.dll")
{
    std::string folder = Backslashes(TestWorkPath(std::string("scenario/") + name));
    RemoveTree(folder);
    TestMakeDirs(folder);
    std::string exe = folder + "\\appfolder_scenario.exe";
    if (!CopyInto(ProgramPath(), exe))
        return 1001;
    if (!CopyInto(std::string(PIX_OUT_DIR) + "/pixhub.dll", folder + "\\pixhub.dll"))
        return 1002;
    if (withOle && !CopyInto(oleFrom, folder + "\\zlvole.dll"))
        return 1003;
    std::string command = "\"" + exe + "\" --gtest_color=no --gtest_filter=" + suite + ".*";
    SetEnvironmentVariableA("AFTEST_CHILD", suite);
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    std::string dir = cwd.empty() ? folder : cwd;
    BOOL started =
        CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi);
    SetEnvironmentVariableA("AFTEST_CHILD", nullptr);
    if (!started)
        return 1004;
    DWORD code = 1005;
    if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1006);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

TEST(AppFolder, WithShellFolderLibrary)
{
    EXPECT_EQ(RunScenario("ole", true, "", "AfInOle"), 0u);
}

// The real zlvOle beside pixhub: the shell folders come from its Shell Folders reading.
TEST(AppFolder, WithTheRealShellFolderLibrary)
{
    EXPECT_EQ(RunScenario("realole", true, "", "AfInRealOle", std::string(PIX_OUT_DIR) + "/zlvOle.dll"), 0u);
}

// No zlvole.dll beside pixhub, but one in the working folder: it must not be taken.
TEST(AppFolder, WithoutShellFolderLibrary)
{
    std::string decoy = Backslashes(TestWorkPath("decoy/x"));
    decoy.resize(decoy.size() - 2);
    ASSERT_TRUE(CopyInto(std::string(AF_STUB_DIR) + "/zlvole.dll", decoy + "\\zlvole.dll"));
    EXPECT_EQ(RunScenario("noole", false, decoy, "AfInNoOle"), 0u);
}

// ---------------------------------------------------------------------------
// Helpers inside a scenario
// ---------------------------------------------------------------------------

std::string Top(void)
{
    std::vector<char> out(1040, 'x');
    EXPECT_EQ(RasGetAppTopDirName(out.data()), 1);
    return out.data();
}

bool IsFolder(const std::string &path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::string &path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadText(const std::string &path)
{
    std::vector<unsigned char> b = TestReadFile(path);
    return std::string(b.begin(), b.end());
}

void WriteText(const std::string &path, const std::string &text)
{
    ASSERT_TRUE(TestWriteFile(path, text.data(), text.size())) << path;
}

std::string Mirror(const std::string &folder, int *result)
{
    std::vector<char> out(1040, 'x');
    *result = RasPDgetAppDir(out.data(), folder.c_str());
    return out.data();
}

std::string DriveTag(char letter)
{
    char root[4] = {letter, ':', '\\', 0};
    UINT kind = GetDriveTypeA(root);
    std::string name = kind == DRIVE_REMOVABLE ? "removable" : kind == DRIVE_CDROM ? "cdrom" : "fixed";
    DWORD serial = 0;
    char text[32];
    if (GetVolumeInformationA(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        snprintf(text, sizeof(text), "zlv-%d", (int)serial);
    else
        snprintf(text, sizeof(text), "zlv-t0");
    return name + "\\" + text;
}

// Scratch shell folders for the stand-in zlvole.dll, fresh for every test.
class AfInOle : public ::testing::Test {
protected:
    std::string root_;     // this test's scratch folder
    std::string common_;   // "common application data"
    std::string user_;     // "user application data"
    std::string desktop_;  // "desktop"

    void SetUp() override
    {
        if (!InScenario("AfInOle"))
            GTEST_SKIP() << "runs inside the AfInOle scenario";
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = Backslashes(TestWorkPath(std::string(info->name()) + "/x"));
        root_.resize(root_.size() - 2);
        RemoveTree(root_);
        common_ = root_ + "\\common";
        user_ = root_ + "\\user";
        desktop_ = root_ + "\\desktop";
        TestMakeDirs(common_);
        TestMakeDirs(user_);
        TestMakeDirs(desktop_);
        SetShell(common_, user_, desktop_);
    }

    void TearDown() override
    {
        SetEnvironmentVariableA("AFTEST_SH_28698", nullptr);
        SetEnvironmentVariableA("AFTEST_SH_26", nullptr);
        SetEnvironmentVariableA("AFTEST_SH_16", nullptr);
    }

    static void SetShell(const std::string &common, const std::string &user, const std::string &desktop)
    {
        SetEnvironmentVariableA("AFTEST_SH_28698", common.empty() ? nullptr : common.c_str());
        SetEnvironmentVariableA("AFTEST_SH_26", user.empty() ? nullptr : user.c_str());
        SetEnvironmentVariableA("AFTEST_SH_16", desktop.empty() ? nullptr : desktop.c_str());
    }

    std::string Param() const { return common_ + "\\zlvparam.ini"; }
};

// ---------------------------------------------------------------------------
// Top folder and the parameter file
// ---------------------------------------------------------------------------

TEST_F(AfInOle, TopFolderDefaultsToCommonApplicationData)
{
    SetEnvironmentVariableA("AFTEST_SH_CALLS", nullptr);
    EXPECT_EQ(Top(), common_ + "\\ZelvarCreation");
    EXPECT_TRUE(IsFolder(common_ + "\\ZelvarCreation"));
    EXPECT_FALSE(IsFile(Param())) << "reading never creates the parameter file";
    // The answers came from the zlvole.dll beside pixhub.
    char calls[16] = "";
    GetEnvironmentVariableA("AFTEST_SH_CALLS", calls, sizeof(calls));
    EXPECT_GT(atoi(calls), 0);
    EXPECT_EQ(GetModuleHandleA("zlvole.dll"), nullptr) << "released after each question";
    // A shell folder given with a trailing backslash gives the same folders.
    SetShell(common_ + "\\", user_, desktop_);
    EXPECT_EQ(Top(), common_ + "\\ZelvarCreation");
    std::string base = root_ + "\\b";
    TestMakeDirs(base);
    WriteText(Param(), "AppTopDir=\"" + base + "\"\r\n");
    EXPECT_EQ(Top(), base + "\\ZelvarCreation");
}

TEST_F(AfInOle, WithoutCommonFolderTheUserFolderServes)
{
    SetShell("", user_, desktop_);
    std::string base = root_ + "\\data";
    TestMakeDirs(base);
    WriteText(user_ + "\\zlvparam.ini", "AppTopDir=\"" + base + "\"\r\n");
    EXPECT_EQ(Top(), base + "\\ZelvarCreation");
    ASSERT_EQ(RemoveDirectoryA((base + "\\ZelvarCreation").c_str()), TRUE);
    DeleteFileA((user_ + "\\zlvparam.ini").c_str());
    EXPECT_EQ(Top(), user_ + "\\ZelvarCreation");
}

TEST_F(AfInOle, WithoutAnyShellFolderTheWindowsFolderServes)
{
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof(windows));
    std::string param = std::string(windows) + "\\zlvparam.ini";
    ASSERT_FALSE(IsFile(param)) << "the prefix has a parameter file of its own";
    SetShell("", "", "");
    EXPECT_EQ(Top(), std::string(windows));
    EXPECT_FALSE(IsFile(param));
}

TEST_F(AfInOle, ParameterFileLines)
{
    std::string a = root_ + "\\a", b = root_ + "\\b b", c = root_ + "\\c";
    TestMakeDirs(a);
    TestMakeDirs(b);
    TestMakeDirs(c);
    std::string missing = root_ + "\\missing";
    CreateDirectoryA("rel", nullptr);
    ASSERT_TRUE(IsFolder("rel"));
    std::string longLine(1100, 'y');
    struct Case {
        std::string text;
        std::string base;  // expected base; empty: no valid line (file deleted)
    } cases[] = {
        {"AppTopDir=\"" + a + "\"\r\n", a},
        {"[zlvparam]\r\napptopdir = \"" + b + "\"\r\n", b},                  // key in any case, blanks
        {"AppTopDir='" + b + "'", b},                                         // single quotes, no line end
        {"AppTopDir=\"" + a + "\\\"\r\n", a},                                 // trailing backslash
        {"AppTopDir=\"" + a + "\"\nAppTopDir=\"" + c + "\"\n", c},            // the last valid line wins
        {"AppTopDir=\"" + c + "\"\nAppTopDir=\"" + missing + "\"\n", c},      // ... but only a valid one
        {"AppTopDir=\"" + missing + "\"\r\n", ""},
        {"OtherKey=\"" + a + "\"\r\n", ""},
        {"AppTopDir\r\n", ""},
        {"AppTopDir=" + b + "\r\n", ""},                                      // unquoted: stops at the blank
        {"AppTopDir=\"rel\"\r\n", ""},                                         // relative to the current folder
        {"AppTopDir=\"" + a + std::string(1100, '\\') + "\"\r\n", ""},        // overlong line
        // An overlong line is refused whole: its tail is not read as a line of its own.
        {longLine + "\nAppTopDir=\"" + a + "\"\n", a},
        {longLine + " AppTopDir=\"" + a + "\"\n", ""},
        {std::string("AppTopDir=\"") + a + "\"\r\n" + std::string("\0\0\0", 3), a},
    };
    for (const Case &k : cases) {
        RemoveTree(common_ + "\\ZelvarCreation");
        WriteText(Param(), k.text);
        if (k.base.empty()) {
            EXPECT_EQ(Top(), common_ + "\\ZelvarCreation") << k.text.substr(0, 80);
            EXPECT_FALSE(IsFile(Param())) << "a file without a valid line is deleted";
        } else {
            EXPECT_EQ(Top(), k.base + "\\ZelvarCreation") << k.text.substr(0, 80);
            EXPECT_TRUE(IsFolder(k.base + "\\ZelvarCreation"));
            EXPECT_TRUE(IsFile(Param()));
            RemoveDirectoryA((k.base + "\\ZelvarCreation").c_str());
        }
    }
}

// A base whose top folder would not fit the folder buffers is refused, not cut.
TEST_F(AfInOle, OverlongBaseIsRefused)
{
    std::string base = root_;
    while (base.size() < 1000)
        base += "\\abcdefghijklmnopqrstuvwxyz0123456789";
    base.resize(1010);
    WriteText(Param(), "AppTopDir=\"" + base + "\"\r\n");
    std::vector<char> out(1040, 'x');
    EXPECT_EQ(RasGetAppTopDirName(out.data()), 1);
    EXPECT_EQ(std::string(out.data()), common_ + "\\ZelvarCreation");
    EXPECT_FALSE(IsFile(Param()));
    EXPECT_EQ(RasChangeAppTopDirName(base.c_str()), 0);
    EXPECT_FALSE(IsFile(Param()));
}

TEST_F(AfInOle, ShiftJisFolderNames)
{
    // The trail byte of the last character is a backslash: it must not be cut as one.
    std::string base = root_ + "\\" + kSjisHyo;
    CreateDirectoryA(base.c_str(), nullptr);
    ASSERT_TRUE(IsFolder(base));
    WriteText(Param(), "AppTopDir=\"" + base + "\"\r\n");
    EXPECT_EQ(Top(), base + "\\ZelvarCreation");
    WriteText(Param(), "AppTopDir=\"" + base + "\\\"\r\n");
    EXPECT_EQ(Top(), base + "\\ZelvarCreation");

    std::string top = Top();
    std::string fixed = top + "\\mvsd\\" + DriveTag('C');
    int r = -2;
    EXPECT_EQ(Mirror(std::string("C:\\a\\") + kSjisHyo, &r), fixed + "\\a\\" + kSjisHyo);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Mirror(std::string("C:\\a\\") + kSjisHyo + "\\", &r), fixed + "\\a\\" + kSjisHyo);
    EXPECT_EQ(Mirror(std::string("C:\\") + kSjisHyo + "x\\y", &r), fixed + "\\" + kSjisHyo + "x\\y");
    EXPECT_EQ(Mirror(std::string("\\\\srv") + kSjisHyo + "\\pub", &r),
              top + "\\mvsd\\nw_srv" + kSjisHyo + "\\pub");
    EXPECT_EQ(r, 0);
}

// ---------------------------------------------------------------------------
// Mirror tree
// ---------------------------------------------------------------------------

TEST_F(AfInOle, MirrorFolders)
{
    std::string top = Top();
    std::string root = top + "\\mvsd";
    std::string fixedC = root + "\\" + DriveTag('C');
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof(cwd), cwd);
    int r = -2;
    std::string mirrorCwd = Mirror(cwd, &r);
    int cwdResult = r;
    EXPECT_EQ(mirrorCwd, root + "\\" + DriveTag(cwd[0]) + std::string(cwd).substr(2));
    struct Case {
        std::string folder;
        std::string mirror;
        int result;
    } cases[] = {
        {"C:\\Pictures", fixedC + "\\Pictures", 1},
        {"C:\\Pictures\\", fixedC + "\\Pictures", 1},
        {"c:\\Photos\\2001", fixedC + "\\Photos\\2001", 1},
        {"C:\\", fixedC, 1},
        {"C:\\Recycled", fixedC + "\\Recycled", 0},
        {"c:\\RECYCLED\\", fixedC + "\\RECYCLED", 0},
        {"C:\\Recycled\\x", fixedC + "\\Recycled\\x", 1},
        {"C:\\a\\..\\..\\..\\x\\.\\y", fixedC + "\\x\\y", 1},  // never above the drive's mirror
        {"\\\\srv\\pub\\pics", root + "\\nw_srv\\pub\\pics", 0},
        // (the share belongs to the root, as the system resolves it: \\srv\pub\q)
        {"\\\\srv\\pub\\..\\..\\..\\q", root + "\\nw_srv\\pub\\q", 0},
        {desktop_, root + "\\" + DriveTag(desktop_[0]) + desktop_.substr(2), 0},
        {root, root, 0},
        {root + "\\fixed\\zlv-1\\p", root + "\\fixed\\zlv-1\\p", 0},
        {"sub\\x", mirrorCwd + "\\sub\\x", cwdResult},
        {".", mirrorCwd, cwdResult},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(Mirror(k.folder, &r), k.mirror) << k.folder;
        EXPECT_EQ(r, k.result) << k.folder;
    }
    EXPECT_EQ(Mirror(desktop_ + "\\x", &r).find(root + "\\"), 0u);
    EXPECT_EQ(r, 1) << "only the desktop itself keeps no store";
    EXPECT_FALSE(IsFolder(root)) << "the mirror folder is not created by the query";

    // A mirror path that does not fit the buffers is an error, not a cut path.
    std::string deep = "C:";
    while (deep.size() < 990)
        deep += "\\folder";
    std::vector<char> out(1040, 'x');
    EXPECT_EQ(RasPDgetAppDir(out.data(), deep.c_str()), -1);
    EXPECT_EQ(out[0], 0);
    std::string wide = "\\\\" + std::string(950, 's') + "\\pub";
    EXPECT_EQ(RasPDgetAppDir(out.data(), wide.c_str()), -1);
    EXPECT_EQ(out[0], 0);
}

// The full path the system makes of a name (GetFullPathNameA).
std::string SystemFullPath(const std::string &name)
{
    char full[2048];
    DWORD n = GetFullPathNameA(name.c_str(), sizeof(full), full, nullptr);
    return n > 0 && n < sizeof(full) ? std::string(full) : std::string();
}

// Folder names from outside whose "/" or ".." (or names of dots the system shortens to
// "..") would climb out of the mirror root: each gives no mirror folder at all, or one
// inside the root that the system reaches by that very name; bringing a store over
// then creates nothing outside.
TEST_F(AfInOle, OutsideNamesGiveNoMirrorOutsideTheRoot)
{
    std::string top = Top();
    std::string root = top + "\\mvsd";
    std::string outside = root_ + "\\outside";  // where ".." x 4 from nw_srv would land
    std::string pics = root_ + "\\pics";
    TestMakeDirs(pics);
    const char *names[] = {
        "\\\\srv/../../../../outside\\share",
        "\\\\srv\\..\\..\\..\\..\\outside\\share",
        "\\\\..\\..\\outside\\share",
        "//srv/../../../../outside/share",
        "\\\\srv\\share/../../../../../../outside",
        "\\\\srv\\share\\...\\...\\...\\...\\outside",
        "\\\\srv\\share\\.. \\.. \\.. \\outside",
        "\\\\srv\\ ..\\x",
        "C:\\a/../../../outside",
        "C:\\a\\...\\...\\outside",
        "C:\\a\\. .\\outside",
        "a/../../../../../../../../../../../../../../../../../../../../outside",
    };
    for (const char *name : names) {
        SCOPED_TRACE(name);
        int r = -2;
        std::string m = Mirror(name, &r);
        if (r == -1) {
            EXPECT_EQ(m, "");
            continue;
        }
        ASSERT_EQ(m.find(root + "\\"), 0u) << m;
        EXPECT_EQ(SystemFullPath(m), m) << "the system reaches another folder by this name";
        WriteText(pics + "\\MV.MVSD", "store");
        EXPECT_EQ(RasfileNameWithChkMove((m + "\\MV.MVSD").c_str(), (pics + "\\MV.MVSD").c_str(), 0), 1);
        EXPECT_EQ(ReadText(m + "\\MV.MVSD"), "store");
    }
    EXPECT_FALSE(IsFolder(outside));
    EXPECT_FALSE(IsFolder(top + "\\outside"));
    // The issue's own example gives none: a share named ".." is no folder of any server.
    int r = -2;
    EXPECT_EQ(Mirror("\\\\srv/../../../../outside\\share", &r), "");
    EXPECT_EQ(r, -1);
}

// The mirror of a relative folder is the mirror of the folder the system reaches from the
// current folder: "..\x" from ...\out\sub is ...\out\x, not ...\out\sub\x.
TEST_F(AfInOle, MirrorOfRelativeFolderClimbsAsTheSystemDoes)
{
    std::string out = root_ + "\\out";
    TestMakeDirs(out + "\\sub");
    char saved[MAX_PATH];
    GetCurrentDirectoryA(sizeof(saved), saved);
    ASSERT_TRUE(SetCurrentDirectoryA((out + "\\sub").c_str()));
    int r = -2;
    std::string outX = Mirror(out + "\\x", &r);
    std::string subX = Mirror(out + "\\sub\\x", &r);
    std::string outY = Mirror(root_ + "\\y", &r);
    struct Case {
        std::string name, mirror;
    } cases[] = {
        {"..\\x", outX},         {"../x", outX},           {".\\..\\x", outX},   {"..\\sub\\..\\x\\", outX},
        {"x", subX},             {"..\\..\\y", outY},    {"../../y/.", outY},
        {out.substr(2) + "\\x", outX},  // from the root of the current drive
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Mirror(c.name, &r), c.mirror);
        EXPECT_EQ(Mirror(SystemFullPath(c.name), &r), c.mirror) << "the system reaches another folder";
    }
    EXPECT_NE(outX, subX);
    SetCurrentDirectoryA(saved);
}

// A double-byte character whose trail byte is 0x5C is no separator: the ".." after it is
// part of the same name, and ".." after the whole character takes the character away.
TEST_F(AfInOle, ShiftJisTrailByteIsNoSeparatorWhenResolving)
{
    std::string top = Top();
    std::string fixed = top + "\\mvsd\\" + DriveTag('C');
    int r = -2;
    EXPECT_EQ(Mirror(std::string("C:\\a") + kSjisHyo + "..\\b", &r), fixed + "\\a" + kSjisHyo + "..\\b");
    EXPECT_EQ(Mirror(std::string("C:\\a\\") + kSjisHyo + "\\..\\b", &r), fixed + "\\a\\b");
    EXPECT_EQ(Mirror(std::string("C:\\a\\") + kSjisHyo + "/../b", &r), fixed + "\\a\\b");
    EXPECT_EQ(Mirror(std::string("\\\\srv") + kSjisHyo + "..\\pub\\..\\x", &r),
              top + "\\mvsd\\nw_srv" + kSjisHyo + "..\\pub\\x");
    // a base folder of the parameter file is resolved too
    std::string base = root_ + "\\" + kSjisHyo;
    CreateDirectoryA(base.c_str(), nullptr);
    WriteText(Param(), "AppTopDir=\"" + root_ + "\\x\\..\\" + kSjisHyo + "\\.\"\r\n");
    EXPECT_EQ(Top(), base + "\\ZelvarCreation");
}

TEST_F(AfInOle, MirrorRootIsCreated)
{
    std::vector<char> out(1040, 'x');
    EXPECT_EQ(RasPDgetMvsdTopDirName(out.data()), 1);
    EXPECT_EQ(std::string(out.data()), common_ + "\\ZelvarCreation\\mvsd");
    EXPECT_TRUE(IsFolder(out.data()));
}

// ---------------------------------------------------------------------------
// Files and folders of the thumbnail store
// ---------------------------------------------------------------------------

TEST_F(AfInOle, CreateFolderOnlyUnderTheTopFolder)
{
    std::string top = Top();
    EXPECT_EQ(RasPDcreateAppDirFromFname((top + "\\mvsd\\a\\b\\MV.MVSD").c_str()), 1);
    EXPECT_TRUE(IsFolder(top + "\\mvsd\\a\\b"));
    EXPECT_EQ(RasPDcreateAppDirFromFname((root_ + "\\out\\side\\MV.MVSD").c_str()), 0);
    EXPECT_FALSE(IsFolder(root_ + "\\out"));
    // A folder that only starts like the top folder is not under it.
    EXPECT_EQ(RasPDcreateAppDirFromFname((top + "X\\MV.MVSD").c_str()), 0);
    EXPECT_FALSE(IsFolder(top + "X"));
}

// Creating a store's folder judges the folder the system would reach, not the text: a
// path that starts with the top folder and climbs out of it creates nothing, and the
// move that uses it puts no file there.
TEST_F(AfInOle, CreateFolderJudgesTheResolvedPath)
{
    std::string top = Top();  // root_\common\ZelvarCreation: two ".." reach root_
    struct Case {
        std::string file;
        std::string outside;  // must not be created
    } refused[] = {
        {top + "\\..\\..\\outside\\dotdot\\MV.MVSD", root_ + "\\outside"},
        {top + "\\mvsd\\a/..\\..\\..\\..\\outside2\\MV.MVSD", root_ + "\\outside2"},
        {top + "/../../outside3/MV.MVSD", root_ + "\\outside3"},
        {top + "\\mvsd\\a\\...\\...\\...\\...\\outside4\\MV.MVSD", root_ + "\\outside4"},
        {top + "\\mvsd\\..\\..\\ZelvarCreationX\\MV.MVSD", root_ + "\\common\\ZelvarCreationX"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(RasPDcreateAppDirFromFname(c.file.c_str()), 0);
        EXPECT_FALSE(IsFolder(c.outside));
    }
    // Inside the top folder once resolved: created where the system puts it.
    EXPECT_EQ(RasPDcreateAppDirFromFname((top + "\\mvsd\\x\\..\\y\\MV.MVSD").c_str()), 1);
    EXPECT_TRUE(IsFolder(top + "\\mvsd\\y"));
    EXPECT_FALSE(IsFolder(top + "\\mvsd\\x"));
    EXPECT_EQ(RasPDcreateAppDirFromFname((top + "/mvsd/z/MV.MVSD").c_str()), 1);
    EXPECT_TRUE(IsFolder(top + "\\mvsd\\z"));

    // The move: the file stays where it was.
    std::string pics = root_ + "\\pics";
    TestMakeDirs(pics);
    WriteText(pics + "\\MV.MVSD", "store");
    EXPECT_EQ(RasfileNameWithChkMove(refused[0].file.c_str(), (pics + "\\MV.MVSD").c_str(), 1), 0);
    EXPECT_EQ(ReadText(pics + "\\MV.MVSD"), "store");
    EXPECT_FALSE(IsFolder(root_ + "\\outside"));
}

TEST_F(AfInOle, MoveOrCopyAFile)
{
    std::string top = Top();
    std::string pics = root_ + "\\pics";
    TestMakeDirs(pics);
    std::string inFolder = pics + "\\MV.MVSD";
    std::string inMirror = top + "\\mvsd\\m\\MV.MVSD";

    // Copy into the mirror (its folder created): the original stays.
    WriteText(inFolder, "one");
    EXPECT_EQ(RasfileNameWithChkMove(inMirror.c_str(), inFolder.c_str(), 0), 1);
    EXPECT_EQ(ReadText(inMirror), "one");
    EXPECT_EQ(ReadText(inFolder), "one");
    EXPECT_TRUE(GetFileAttributesA(inMirror.c_str()) & FILE_ATTRIBUTE_HIDDEN);

    // A copy never overwrites.
    WriteText(inFolder, "two");
    SetFileAttributesA(inMirror.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(RasfileNameWithChkMove(inMirror.c_str(), inFolder.c_str(), 0), 1);
    EXPECT_EQ(ReadText(inMirror), "one");
    DWORD a = GetFileAttributesA(inMirror.c_str());
    EXPECT_FALSE(a & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);

    // Moving back: the folder's own file exists, so nothing moves; then it does.
    EXPECT_EQ(RasfileNameWithChkMove(inFolder.c_str(), inMirror.c_str(), 1), 1);
    EXPECT_EQ(ReadText(inFolder), "two");
    ASSERT_TRUE(DeleteFileA(inFolder.c_str()));
    EXPECT_EQ(RasfileNameWithChkMove(inFolder.c_str(), inMirror.c_str(), 1), 1);
    EXPECT_EQ(ReadText(inFolder), "one");
    EXPECT_FALSE(IsFile(inMirror));

    // Same name in another case, or a missing source: nothing happens.
    EXPECT_EQ(RasfileNameWithChkMove((root_ + "\\none").c_str(), (root_ + "\\gone").c_str(), 1), 0);
    std::string upper = inFolder;
    for (char &c : upper)
        c = (char)toupper((unsigned char)c);
    EXPECT_EQ(RasfileNameWithChkMove(upper.c_str(), inFolder.c_str(), 1), 1);
    EXPECT_EQ(ReadText(inFolder), "one");
}

TEST_F(AfInOle, DeleteEmptyFolderTrees)
{
    std::string empty = root_ + "\\empty";
    TestMakeDirs(empty + "\\a\\b");
    TestMakeDirs(empty + "\\c");
    SetFileAttributesA((empty + "\\c").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(RaschkDeleteDir(empty.c_str()), 0);
    EXPECT_FALSE(IsFolder(empty));

    std::string full = root_ + "\\full";
    TestMakeDirs(full + "\\a\\b");
    TestMakeDirs(full + "\\z");
    WriteText(full + "\\a\\b\\f", "x");
    EXPECT_EQ(RaschkDeleteDir(full.c_str()), 1);
    EXPECT_TRUE(IsFile(full + "\\a\\b\\f"));
}

TEST_F(AfInOle, Attributes)
{
    std::string f = root_ + "\\f";
    WriteText(f, "x");
    SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(RasfileChkSetRWopt(f.c_str(), 1), 1);
    EXPECT_EQ(GetFileAttributesA(f.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              (DWORD)FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(RasfileChkSetRWopt(f.c_str(), 0), 1);
    EXPECT_EQ(GetFileAttributesA(f.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
    EXPECT_EQ(RasfileChkSetRWopt((root_ + "\\missing").c_str(), 1), 0);
}

// ---------------------------------------------------------------------------
// Moving the top folder
// ---------------------------------------------------------------------------

TEST_F(AfInOle, ChangeTopFolder)
{
    std::string oldTop = Top();
    TestMakeDirs(oldTop + "\\mvsd\\fixed\\p");
    WriteText(oldTop + "\\mvsd\\fixed\\p\\MV.MVSD", "store");
    SetFileAttributesA((oldTop + "\\mvsd\\fixed\\p\\MV.MVSD").c_str(), FILE_ATTRIBUTE_READONLY);

    // The current top folder itself: nothing to do.
    EXPECT_EQ(RasChangeAppTopDirName(oldTop.c_str()), 1);
    EXPECT_FALSE(IsFile(Param()));

    // A new base, created with its parents; the whole tree moves.
    std::string base1 = root_ + "\\new\\base";
    EXPECT_NE(RasChangeAppTopDirName(base1.c_str()), 0);
    EXPECT_EQ(ReadText(Param()), "AppTopDir=\"" + base1 + "\"\r\n");
    EXPECT_EQ(Top(), base1 + "\\ZelvarCreation");
    EXPECT_EQ(ReadText(base1 + "\\ZelvarCreation\\mvsd\\fixed\\p\\MV.MVSD"), "store");
    EXPECT_FALSE(IsFolder(oldTop));

    // Into a base whose top folder exists already: moved entry by entry, merged.
    std::string base2 = root_ + "\\other";
    TestMakeDirs(base2 + "\\ZelvarCreation\\mvsd\\fixed\\q");
    TestMakeDirs(base2 + "\\ZelvarCreation\\mvsd\\fixed\\p");
    WriteText(base2 + "\\ZelvarCreation\\mvsd\\fixed\\q\\MV.MVSD", "kept");
    WriteText(base2 + "\\ZelvarCreation\\mvsd\\fixed\\p\\MV.MVSD", "older");
    EXPECT_NE(RasChangeAppTopDirName(base2.c_str()), 0);
    EXPECT_EQ(Top(), base2 + "\\ZelvarCreation");
    EXPECT_EQ(ReadText(base2 + "\\ZelvarCreation\\mvsd\\fixed\\q\\MV.MVSD"), "kept");
    EXPECT_EQ(ReadText(base2 + "\\ZelvarCreation\\mvsd\\fixed\\p\\MV.MVSD"), "store");
    EXPECT_FALSE(IsFolder(base1 + "\\ZelvarCreation"));

    // A base inside the top folder: refused after the file is written, nothing moves.
    std::string inside = base2 + "\\ZelvarCreation\\mvsd";
    EXPECT_EQ(RasChangeAppTopDirName(inside.c_str()), 0);
    EXPECT_EQ(ReadText(Param()), "AppTopDir=\"" + inside + "\"\r\n");
    EXPECT_EQ(ReadText(base2 + "\\ZelvarCreation\\mvsd\\fixed\\q\\MV.MVSD"), "kept");

    // Bases the parameter file cannot carry.
    WriteText(Param(), "AppTopDir=\"" + base2 + "\"\r\n");
    EXPECT_EQ(RasChangeAppTopDirName((root_ + "\\a\"b").c_str()), 0);
    EXPECT_EQ(RasChangeAppTopDirName(""), 0);
    EXPECT_EQ(RasChangeAppTopDirName("relative\\base"), 0);
    EXPECT_FALSE(IsFolder("relative"));
    EXPECT_EQ(ReadText(Param()), "AppTopDir=\"" + base2 + "\"\r\n");
}

// Without any shell folder the top folder is the Windows folder; choosing a base then
// records it but moves nothing out of the Windows folder.
TEST_F(AfInOle, ChangeFromWindowsFolderMovesNothing)
{
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof(windows));
    std::string param = std::string(windows) + "\\zlvparam.ini";
    ASSERT_FALSE(IsFile(param)) << "the prefix has a parameter file of its own";
    SetShell("", "", "");
    std::string base = root_ + "\\base";
    int r = RasChangeAppTopDirName(base.c_str());
    std::string text = ReadText(param);
    std::string top = Top();
    DeleteFileA(param.c_str());  // leave the prefix as it was
    EXPECT_EQ(r, 1);
    EXPECT_EQ(text, "AppTopDir=\"" + base + "\"\r\n");
    EXPECT_EQ(top, base + "\\ZelvarCreation");
    EXPECT_TRUE(IsFolder(std::string(windows) + "\\system32"));
    EXPECT_FALSE(IsFile(param));
}

// ---------------------------------------------------------------------------
// Without zlvole.dll: the Shell Folders values are read directly. The test points them
// at scratch folders and puts the prefix's values back exactly afterwards.
// ---------------------------------------------------------------------------

const char kShellKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

struct SavedValue {
    HKEY root;
    const char *name;
    bool present;
    DWORD type;
    std::vector<BYTE> data;
};

SavedValue SaveValue(HKEY root, const char *name)
{
    SavedValue v{root, name, false, 0, {}};
    HKEY key;
    if (RegOpenKeyExA(root, kShellKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return v;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
        v.data.resize(size);
        if (RegQueryValueExA(key, name, nullptr, &v.type, v.data.data(), &size) == ERROR_SUCCESS)
            v.present = true;
    }
    RegCloseKey(key);
    return v;
}

bool SetValue(HKEY root, const char *name, const std::string &text)
{
    HKEY key;
    if (RegCreateKeyExA(root, kShellKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE *)text.c_str(), (DWORD)text.size() + 1) ==
              ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

void RestoreValue(const SavedValue &v)
{
    HKEY key;
    if (RegOpenKeyExA(v.root, kShellKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    if (v.present)
        RegSetValueExA(key, v.name, 0, v.type, v.data.data(), (DWORD)v.data.size());
    else
        RegDeleteValueA(key, v.name);
    RegCloseKey(key);
}

TEST(AfInNoOle, ShellFoldersFromTheRegistry)
{
    SCENARIO_ONLY("AfInNoOle");
    std::string root = Backslashes(TestWorkPath("reg/x"));
    root.resize(root.size() - 2);
    RemoveTree(root);
    std::string common = root + "\\common", user = root + "\\user", desktop = root + "\\desktop";
    TestMakeDirs(common);
    TestMakeDirs(user);
    TestMakeDirs(desktop);
    // The decoy zlvole.dll in the working folder would answer with this folder.
    std::string decoy = root + "\\decoy";
    TestMakeDirs(decoy);
    SetEnvironmentVariableA("AFTEST_SH_28698", decoy.c_str());
    SetEnvironmentVariableA("AFTEST_SH_CALLS", nullptr);

    SavedValue saved[] = {SaveValue(HKEY_LOCAL_MACHINE, "Common AppData"),
                          SaveValue(HKEY_CURRENT_USER, "AppData"), SaveValue(HKEY_CURRENT_USER, "Desktop")};
    bool set = SetValue(HKEY_LOCAL_MACHINE, "Common AppData", "  " + common) &&
               SetValue(HKEY_CURRENT_USER, "AppData", user) && SetValue(HKEY_CURRENT_USER, "Desktop", desktop);
    std::string top, topUser, mirrorDesktop;
    int desktopResult = -2;
    if (set) {
        top = Top();
        std::vector<char> out(1040, 0);
        desktopResult = RasPDgetAppDir(out.data(), desktop.c_str());
        SetValue(HKEY_LOCAL_MACHINE, "Common AppData", "   ");
        topUser = Top();
    }
    for (const SavedValue &v : saved)
        RestoreValue(v);
    for (const SavedValue &v : saved) {
        SavedValue now = SaveValue(v.root, v.name);
        EXPECT_EQ(now.present, v.present) << v.name;
        EXPECT_EQ(now.data, v.data) << v.name;
    }
    ASSERT_TRUE(set);
    EXPECT_EQ(top, common + "\\ZelvarCreation");
    EXPECT_EQ(desktopResult, 0);
    EXPECT_EQ(topUser, user + "\\ZelvarCreation");
    char calls[16] = "";
    EXPECT_EQ(GetEnvironmentVariableA("AFTEST_SH_CALLS", calls, sizeof(calls)), 0u)
        << "the zlvole.dll of the working folder answered";
    EXPECT_FALSE(IsFolder(decoy + "\\ZelvarCreation"));
}

TEST(AfInRealOle, ShellFoldersThroughZlvOle)
{
    SCENARIO_ONLY("AfInRealOle");
    std::string root = Backslashes(TestWorkPath("realreg/x"));
    root.resize(root.size() - 2);
    RemoveTree(root);
    std::string common = root + "\\common", user = root + "\\user", desktop = root + "\\desktop";
    TestMakeDirs(common);
    TestMakeDirs(user);
    TestMakeDirs(desktop);
    SavedValue saved[] = {SaveValue(HKEY_LOCAL_MACHINE, "Common AppData"),
                          SaveValue(HKEY_CURRENT_USER, "AppData"), SaveValue(HKEY_CURRENT_USER, "Desktop")};
    bool set = SetValue(HKEY_LOCAL_MACHINE, "Common AppData", " " + common) &&
               SetValue(HKEY_CURRENT_USER, "AppData", user) && SetValue(HKEY_CURRENT_USER, "Desktop", desktop);
    std::string top, topUser;
    int desktopResult = -2;
    bool loaded = false;
    if (set) {
        top = Top();
        loaded = GetModuleHandleA("zlvole.dll") != nullptr;
        std::vector<char> out(1040, 0);
        desktopResult = RasPDgetAppDir(out.data(), desktop.c_str());
        SetValue(HKEY_LOCAL_MACHINE, "Common AppData", "   ");
        topUser = Top();
    }
    for (const SavedValue &v : saved)
        RestoreValue(v);
    ASSERT_TRUE(set);
    EXPECT_EQ(top, common + "\\ZelvarCreation");
    EXPECT_EQ(desktopResult, 0) << "the desktop keeps no store of its own";
    EXPECT_EQ(topUser, user + "\\ZelvarCreation");
    EXPECT_FALSE(loaded) << "released after each question";
    // the library beside pixhub is the real one
    HMODULE ole = LoadLibraryA("zlvole.dll");
    ASSERT_NE(ole, nullptr);
    EXPECT_NE(GetProcAddress(ole, "GetLinkTargetFile"), nullptr);
    FreeLibrary(ole);
}

}  // namespace
