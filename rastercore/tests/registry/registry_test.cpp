// The plug-in registry, detection, dialog filters, capability queries and load front
// ends. pixhub takes its plug-ins from its own folder, so every scenario is a folder of
// its own holding pixhub.dll, a copy of this program and the plug-ins the scenario
// wants; the parent test lays the folder out and runs the copy there, which runs the
// matching RegIn* tests (they skip themselves when not run that way).
#include <gtest/gtest.h>
#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "pixhub.h"
#include "testutil.h"

namespace {

// ---------------------------------------------------------------------------
// Scenario folders
// ---------------------------------------------------------------------------

std::string ProgramPath()
{
    // In a child process this is the copy inside the scenario folder, so FolderOf(ProgramPath())
    // is the folder that holds the plug-ins under test.
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof(path));
    return path;
}

// Either kind of slash ends the folder part. A path without one comes back whole, since npos as a
// length takes the entire string.
std::string FolderOf(const std::string &path)
{
    return path.substr(0, path.find_last_of("\\/"));
}

// The call returns the length of the value, 1 for the "1" that RunScenario sets and 0 when the
// variable is absent.
bool InScenario()
{
    char v[8];
    return GetEnvironmentVariableA("REGTEST_CHILD", v, sizeof(v)) > 0;
}

// GTEST_SKIP returns from the function it stands in, so this has to be a macro expanded in the
// test body. It goes first in the test, so that a plain run touches neither the registry nor the
// environment.
#define SCENARIO_ONLY()                                   \
    do {                                                  \
        if (!InScenario())                                \
            GTEST_SKIP() << "runs inside a scenario folder"; \
    } while (0)

// A plug-in left by an earlier run would be registered as well and change the table the tests
// expect. Subfolders stay, and a folder that cannot be listed is silently left as it is.
void EmptyFolder(const std::string &folder)
{
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((folder + "\\" + f.cFileName).c_str());
    } while (FindNextFileA(h, &f));
    FindClose(h);
}

// A file of a scenario: "stub:fmtBMP.DLL" from the stub folder, "out:fmtNONE.dll" from
// the shipped folder; "=name" after it gives the copy another name.
bool PlaceFile(const std::string &folder, const std::string &item)
{
    // "stub:fmtBMP.DLL=fmt.dll" splits into the rename "fmt.dll" and the spec "stub:fmtBMP.DLL",
    // whose part behind the colon is the source name. A prefix other than "stub:" means the
    // shipped folder. An existing target is overwritten.
    std::string spec = item, rename;
    size_t eq = spec.find('=');
    if (eq != std::string::npos) {
        rename = spec.substr(eq + 1);
        spec = spec.substr(0, eq);
    }
    std::string from;
    std::string name = spec.substr(spec.find(':') + 1);
    if (spec.rfind("stub:", 0) == 0)
        from = std::string(REG_STUB_DIR) + "/" + name;
    else
        from = std::string(PIX_OUT_DIR) + "/" + name;
    std::string to = folder + "\\" + (rename.empty() ? name : rename);
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

// Lays out the folder and runs the RegIn<suite> tests there; the child's exit code.
DWORD RunScenario(const char *name, const std::vector<std::string> &files, const char *suite)
{
    // The result is 0 when the child's tests passed and 1 when one failed, as Google Test exits.
    // Failures around the child have codes far from these: 1001 copying the program, 1002 copying
    // pixhub.dll, 1003 copying a plug-in, 1004 starting the process and 1005 waiting for it.
    std::string folder = TestWorkPath(std::string("scenario/") + name);
    TestMakeDirs(folder);
    EmptyFolder(folder);
    std::string exe = folder + "\\registry_scenario.exe";
    if (!CopyFileA(ProgramPath().c_str(), exe.c_str(), FALSE))
        return 1001;
    // Windows looks for a DLL in the program's own folder first, so the child loads this copy and
    // its registry sees this folder.
    if (!PlaceFile(folder, "out:pixhub.dll"))
        return 1002;
    for (const std::string &f : files)
        if (!PlaceFile(folder, f))
            return 1003;
    std::string command = "\"" + exe + "\" --gtest_color=no --gtest_filter=" + suite + ".*";
    // The child gets the variable by inheriting this process's environment, so it is set just
    // around the start. It is removed before the result is looked at; otherwise a failed start
    // would leave the parent taking itself for a scenario.
    SetEnvironmentVariableA("REGTEST_CHILD", "1");
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    // With the parent's handles and inheritance switched on, the child's test output appears in
    // the parent's output, where a failure can be read.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    // The command line parameter is a writable buffer, so the text is copied into a vector and
    // given its own terminating zero.
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    BOOL started = CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                                  &si, &pi);
    SetEnvironmentVariableA("REGTEST_CHILD", nullptr);
    if (!started)
        return 1004;
    // This value stands unless the child ends in time. After two minutes, for instance when a
    // message box waits for an answer, the child is ended with 1006, but the caller still gets
    // 1005.
    DWORD code = 1005;
    if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1006);
    // Both handles belong to the caller after a successful start and are closed on the timeout
    // path too.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

const std::vector<std::string> kBasic = {"out:fmtNONE.dll", "stub:fmtBMP.DLL", "stub:fmtGIF.DLL"};

// Seventeen files that make eleven table entries. The CHK, LTWO, LONGER and TIF plug-ins, the copy
// named fmt.dll and the one named fmt$X.dll must stay out; RegistrationRules gives the reason for
// each. A file added here also changes the expected lists in the RegInRegistry tests.
const std::vector<std::string> kRegistry = {
    "out:fmtNONE.dll",  "stub:fmtBMP.DLL",  "stub:fmtGIF.DLL",    "stub:fmtCHK.DLL",
    "stub:fmtLTWO.DLL", "stub:fmtNTYP.DLL", "stub:fmtVEC.DLL",    "stub:fmtLONGER.DLL",
    "stub:fmtPCX.DLL",  "stub:fmtBMP.DLL=fmt.dll", "out:fmtTIF.DLL", "out:fmtJPE.DLL",
    "out:fmtJPEG.DLL",  "out:fmtDLL.DLL",   "stub:fmtJPG.DLL",    "stub:fmtEXE.DLL",
    "stub:fmtDOLLAR.DLL=fmt$X.dll"};

// Here shapekit.dll lies beside the plug-ins, so vector pictures can be rendered; kRegistry leaves
// it out to test the opposite.
const std::vector<std::string> kVector = {"out:fmtNONE.dll", "stub:fmtVEC.DLL", "stub:fmtMULT.DLL",
                                          "stub:shapekit.dll"};

const std::vector<std::string> kShipped = {"out:fmtNONE.dll", "out:fmtBMP.DLL", "out:fmtJPG.DLL",
                                           "out:fmtJPE.DLL",  "out:fmtJPEG.DLL", "out:fmtTIF.DLL",
                                           "out:fmtDLL.DLL"};

// fmtNONE.dll is left out on purpose: without it the registry has to refuse to start.
const std::vector<std::string> kNoFallback = {"stub:fmtBMP.DLL", "stub:fmtGIF.DLL"};

std::vector<std::string> ManyFolder()
{
    std::vector<std::string> files = {"out:fmtNONE.dll", "stub:fmtBMP.DLL"};
    // One stub is copied under the names fmtM00.DLL to fmtM79.DLL. The two digits make the names
    // sort in the order of their numbers, which the expected filter text relies on.
    for (int i = 0; i < 80; i++) {
        char name[64];
        snprintf(name, sizeof(name), "stub:fmtMANY.DLL=fmtM%02d.DLL", i);
        files.push_back(name);
    }
    return files;
}

// The last argument becomes the child's test filter, so it must equal the suite name of the tests
// written for that folder. The first names the folder and has to differ between scenarios, because
// RunScenario empties it.
TEST(Registry, BasicFolder) { EXPECT_EQ(RunScenario("basic", kBasic, "RegInBasic"), 0u); }
TEST(Registry, ManyPluginsFolder) { EXPECT_EQ(RunScenario("registry", kRegistry, "RegInRegistry"), 0u); }
TEST(Registry, VectorFolder) { EXPECT_EQ(RunScenario("vector", kVector, "RegInVector"), 0u); }
TEST(Registry, EightyPluginsFolder) { EXPECT_EQ(RunScenario("many", ManyFolder(), "RegInMany"), 0u); }
TEST(Registry, ShippedPluginsFolder) { EXPECT_EQ(RunScenario("shipped", kShipped, "RegInShipped"), 0u); }
TEST(Registry, NoFallbackFolder) { EXPECT_EQ(RunScenario("nofallback", kNoFallback, "RegInNoFallback"), 0u); }

// ---------------------------------------------------------------------------
// Helpers inside a scenario
// ---------------------------------------------------------------------------

std::string Log()
{
    // The entries end with a semicolon and stand in the order they were written, which the
    // expected strings depend on. When a buffer is too small the call returns the size it needs
    // instead of a length, and the test on n turns that into an empty string.
    static char all[32768];
    DWORD n = GetEnvironmentVariableA("REGSTUB_LOG", all, sizeof(all));
    return std::string(all, n < sizeof(all) ? n : 0);
}

// A null value removes the variable, and Log then gives an empty string.
void ClearLog() { SetEnvironmentVariableA("REGSTUB_LOG", nullptr); }

// A null value removes the variable; the tests take their settings back this way, since the
// environment outlives a single test.
void Env(const char *name, const char *value) { SetEnvironmentVariableA(name, value); }

// Starts the registry from the scenario folder with a clean log and plain settings.
int Start(const char *list = nullptr)
{
    // Clearing comes first, so that after Start the log holds what the initialisation itself
    // wrote.
    ClearLog();
    return PixHubInitialize(1, list, FolderOf(ProgramPath()).c_str());
}

std::vector<std::string> Specs()
{
    std::vector<std::string> specs;
    for (int i = 0; i < RasFileTypeCnt(); i++)
        specs.push_back(RasFileExtType(i));
    return specs;
}

// The search starts at 1 because entry 0 is the fallback, so asking for "*.*" gives -1. Case is
// ignored, which lets it work whichever way RasSetFileExtBig is set. An index holds just for the
// current start, as another list or folder numbers the types differently.
int IndexOf(const char *spec)
{
    for (int i = 1; i < RasFileTypeCnt(); i++)
        if (lstrcmpiA(RasFileExtType(i), spec) == 0)
            return i;
    return -1;
}

// The text is written without its terminating zero, and a zero inside the content would end it
// early.
std::string MakeFile(const std::string &rel, const char *content)
{
    std::string path = TestWorkPath(rel);
    TestWriteFile(path, content, strlen(content));
    return path;
}

bool AllZero(const void *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (((const BYTE *)p)[i])
            return false;
    return true;
}

// Answers every message box of this thread and remembers the last one's texts.
struct BoxCatcher {
    // The hook and the window enumeration call plain static functions without a pointer to the
    // object, so the texts and the count are static. Hence one catcher at a time; a new one clears
    // what the last one saw.
    static std::string caption, text;
    static int count;
    HHOOK hook;
    BoxCatcher()
    {
        caption.clear();
        text.clear();
        count = 0;
        // The hook covers this thread alone, so the catcher must be made on the thread that opens
        // the box, and before the call that opens it.
        hook = SetWindowsHookExA(WH_CBT, Proc, nullptr, GetCurrentThreadId());
    }
    ~BoxCatcher() { UnhookWindowsHookEx(hook); }
    static BOOL CALLBACK Child(HWND child, LPARAM)
    {
        // A message box can also have a static control for its icon. That one has no text, so the
        // length test passes over it and the message remains.
        char cls[32], buf[512];
        GetClassNameA(child, cls, sizeof(cls));
        if (lstrcmpiA(cls, "Static") == 0 && GetWindowTextA(child, buf, sizeof(buf)) > 0)
            text = buf;
        return TRUE;
    }
    static LRESULT CALLBACK Proc(int code, WPARAM w, LPARAM l)
    {
        // The empty start value makes the comparison below fail for hook codes that do not fetch a
        // class name.
        char cls[32] = "";
        if (code == HCBT_ACTIVATE)
            GetClassNameA((HWND)w, cls, sizeof(cls));
        // (only a box of this thread: when ours closes, this thread activates the next
        // window, which may be another program's dialog)
        if (code == HCBT_ACTIVATE && strcmp(cls, "#32770") == 0 &&
            GetWindowThreadProcessId((HWND)w, nullptr) == GetCurrentThreadId()) {
            // #32770 is the class Windows gives its dialogs, and message boxes are among them.
            HWND box = (HWND)w;
            char buf[512];
            GetWindowTextA(box, buf, sizeof(buf));
            caption = buf;
            EnumChildWindows(box, Child, 0);
            count++;
            // The answer is posted, not sent, because the box is still being activated. It is
            // handled later by the box's own message loop, which then ends.
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        // A nonzero answer to an activation would forbid it, so the hook passes on what the next
        // one says instead of making up a value.
        return CallNextHookEx(nullptr, code, w, l);
    }
};
std::string BoxCatcher::caption, BoxCatcher::text;
int BoxCatcher::count = 0;

// ---------------------------------------------------------------------------
// Folder: fmtNONE, a BMP stub (can save) and a GIF stub (cannot)
// ---------------------------------------------------------------------------

TEST(RegInBasic, TableIsSortedAndEachLibInitRunsOnceInOrder)
{
    SCENARIO_ONLY();
    ASSERT_EQ(Start(), 1);
    // Index 0 is the fallback and the others follow in order of their specs. The tests below use
    // these numbers directly: BMP is 1 and GIF is 2.
    EXPECT_EQ(Specs(), (std::vector<std::string>{"*.*", "*.BMP", "*.GIF"}));
    EXPECT_EQ(Log(), "init:BMP;init:GIF;");
    char name[64], version[16], copyright[256];
    EXPECT_EQ(RasGetLibraryVersion(1, name, version, copyright), 1);
    EXPECT_STREQ(name, "fmtBMP.DLL");
    EXPECT_STREQ(version, "9.99.99");
    EXPECT_STREQ(copyright, "stub BMP");
    EXPECT_EQ(RasGetLibraryVersion(0, name, version, copyright), 1);
    EXPECT_STREQ(name, "fmtNONE.DLL");
    EXPECT_STREQ(version, "1.02.01");
    // Index 3 is one past the table: the call fails and blanks the name. Index -1 stands for
    // pixhub itself.
    EXPECT_EQ(RasGetLibraryVersion(3, name, version, copyright), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(RasGetLibraryVersion(-1, name, version, copyright), 1);
    EXPECT_STREQ(name, "PIXHUB.DLL");
    EXPECT_STREQ(version, "2.28.00");
    ClearLog();
    PixHubEpilogue();
    EXPECT_EQ(Log(), "epi:BMP;epi:GIF;");
    // Released types answer as unknown ones.
    EXPECT_EQ(RasHasSaveRtn(1), 0);
    EXPECT_EQ(RasGetLibraryVersion(1, name, version, copyright), 0);
}

TEST(RegInBasic, DisabledInitialisationLoadsNothing)
{
    SCENARIO_ONLY();
    ClearLog();
    // With 0 as the first argument the start succeeds but the table stays empty. Detection then
    // answers 0, and the spec of entry 0 is still "*.*".
    EXPECT_EQ(PixHubInitialize(0, nullptr, nullptr), 1);
    EXPECT_EQ(RasFileTypeCnt(), 0);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(GetRasFileType("C:\\x\\a.bmp", 0), 0);
    EXPECT_STREQ(RasFileExtType(0), "*.*");
    PixHubEpilogue();
}

TEST(RegInBasic, DetectionByExtensionAndByContents)
{
    SCENARIO_ONLY();
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(GetRasFileType("C:\\x\\a.gif", 0), 2);
    EXPECT_EQ(GetRasFileType("C:\\x\\a.GIF", 0), 2);
    // A name that consists of an extension alone has no type, and ".gifx" must not pass for
    // ".gif". The answer 0 is the fallback's index as well as the sign for unknown.
    EXPECT_EQ(GetRasFileType(".gif", 0), 0);
    EXPECT_EQ(GetRasFileType("C:\\x\\a.gifx", 0), 0);
    EXPECT_EQ(GetRasFileType("", 1), 0);
    // One file tells the two ways of asking apart: by name (0) it is a GIF, 2, and by contents (1)
    // it is a BMP, 1.
    std::string bmpNamedGif = MakeFile("detect/a.gif", "BM just a header");
    EXPECT_EQ(GetRasFileType(bmpNamedGif.c_str(), 0), 2);
    EXPECT_EQ(GetRasFileType(bmpNamedGif.c_str(), 1), 1);
    std::string gif = MakeFile("detect/b.gif", "GIF89a");
    EXPECT_EQ(GetRasFileType(gif.c_str(), 1), 2);
    std::string unknown = MakeFile("detect/c.gif", "nothing known");
    ClearLog();
    EXPECT_EQ(GetRasFileType(unknown.c_str(), 1), 0);
    EXPECT_EQ(Log(), "chk:GIF;chk:BMP;chk:GIF;"); // the extension's type first, then table order
    PixHubEpilogue();

    // A type that asks to be checked last is asked after all others.
    Env("REGSTUB_BMP_FLAGS", "0x2000000");
    ASSERT_EQ(Start(), 1);
    Env("REGSTUB_BMP_FLAGS", nullptr);
    std::string other = MakeFile("detect/d.xyz", "nothing known");
    ClearLog();
    EXPECT_EQ(GetRasFileType(other.c_str(), 1), 0);
    EXPECT_EQ(Log(), "chk:GIF;chk:BMP;");
    EXPECT_EQ(GetRasFileType(bmpNamedGif.c_str(), 1), 1);
    PixHubEpilogue();
}

// A filter is a row of zero-ended pairs, the text shown and its pattern, closed by one more zero.
// The literal's own hidden terminator is that last zero, so the comparisons use the full sizeof.
const char kOpenFilterE[] = "All Pictures(*.BMP;*.GIF)\0*.BMP;*.GIF\0BMP(*.BMP)\0*.BMP\0GIF(*.GIF)\0*.GIF\0"
                            "All Files (*.*)\0*.*\0";
const char kOpenFilterJ[] =
    "\x82\xB7\x82\xD7\x82\xC4\x82\xCC\x89\xE6\x91\x9C\x83\x66\x81\x5B\x83\x5E\x28"
    "*.BMP;*.GIF)\0*.BMP;*.GIF\0BMP(*.BMP)\0*.BMP\0GIF(*.GIF)\0*.GIF\0"
    "\x82\xB7\x82\xD7\x82\xC4\x82\xCC\xCC\xA7\xB2\xD9\x20\x28\x2A\x2E\x2A\x29\0*.*\0";
// GIF is absent because its stub cannot save, and there is no all-pictures entry in the save list.
const char kSaveFilterE[] = "BMP(*.BMP)\0*.BMP\0All Files (*.*)\0*.*\0";
const char kOpenFilterLower[] = "All Pictures(*.bmp;*.gif)\0*.bmp;*.gif\0BMP(*.bmp)\0*.bmp\0GIF(*.gif)\0"
                                "*.gif\0All Files (*.*)\0*.*\0";

// The filter as bytes up to and including its final double zero.
std::string FilterBytes(int all)
{
    // An argument of 1 asks for the list for opening, 0 for the one for saving. The caller owns
    // the filter and frees it with RasFree; a failure comes back as a readable text, so that the
    // comparison in the test shows it.
    char *filter = nullptr;
    if (!RasGetOFNspecFilter(&filter, all) || !filter)
        return "(failed)";
    // The loop stops at the first of two zeros in a row, so n + 2 takes in both. A single zero
    // between two texts does not stop it.
    size_t n = 0;
    while (filter[n] || filter[n + 1])
        n++;
    std::string bytes(filter, n + 2);
    EXPECT_GE(RasVMsize(filter), 512);
    RasFree(filter);
    return bytes;
}

TEST(RegInBasic, DialogFiltersMatchByteForByte)
{
    SCENARIO_ONLY();
    ASSERT_EQ(Start(), 1);
    PixHubChgLanguage(0);
    EXPECT_EQ(FilterBytes(1), std::string(kOpenFilterE, sizeof(kOpenFilterE)));
    EXPECT_EQ(FilterBytes(0), std::string(kSaveFilterE, sizeof(kSaveFilterE)));
    // Save types count just the types that can save: position 0 is BMP, load type 1. In the other
    // direction GIF, which cannot save, gives 0, and so does BMP, whose position is 0;
    // RasHasSaveRtn tells the two apart.
    EXPECT_EQ(RasFileSaveTypeToLoadType(0), 1);
    EXPECT_EQ(RasFileSaveTypeToLoadType(1), 0);
    EXPECT_EQ(RasFileLoadTypeToSaveType(2), 0);
    EXPECT_EQ(RasFileLoadTypeToSaveType(1), 0);
    PixHubChgLanguage(1);
    EXPECT_EQ(PixHubLanguageIsJapanese(), 1);
    EXPECT_EQ(FilterBytes(1), std::string(kOpenFilterJ, sizeof(kOpenFilterJ)));
    PixHubChgLanguage(0);
    // Setting the case that already holds answers 1, and a real change answers 3 here. The change
    // reaches the specs and the filters built afterwards, while detection goes on ignoring case.
    EXPECT_EQ(RasSetFileExtBig(1), 1); // unchanged switch
    EXPECT_EQ(RasSetFileExtBig(0), 3);
    EXPECT_EQ(FilterBytes(1), std::string(kOpenFilterLower, sizeof(kOpenFilterLower)));
    EXPECT_STREQ(RasFileExtType(0), "*.*");
    EXPECT_STREQ(RasFileExtType(1), "*.bmp");
    EXPECT_EQ(GetRasFileType("C:\\x\\A.BMP", 0), 1);
    EXPECT_EQ(RasSetFileExtBig(1), 3);
    EXPECT_STREQ(RasFileExtType(2), "*.GIF");

    // The pointer must be null or a filter from an earlier call, because a non-null one is freed
    // before the new filter is stored.
    char *filter = nullptr;
    EXPECT_EQ(RasResetOFNspec(&filter), 1);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(std::string(filter, sizeof(kOpenFilterE)), std::string(kOpenFilterE, sizeof(kOpenFilterE)));
    EXPECT_EQ(RasResetOFNspec(&filter), 1); // frees the old one and builds again
    RasFree(filter);

    // The structure is checked as raw 32-bit words, so 76 is its size and words[3] lies at byte
    // 12, the filter pointer. Holding pointers in a DWORD needs a 32-bit build. The 0xCC fill
    // makes a field that was not written stand out.
    BYTE ofn[76];
    char file[260] = "", title[64] = "";
    memset(ofn, 0xCC, sizeof(ofn));
    EXPECT_EQ(RasOFNinitialize(nullptr, (struct tagOFNA *)ofn, file, 260, title, 64), 0);
    EXPECT_EQ(RasOFNinitialize(GetDesktopWindow(), (struct tagOFNA *)ofn, file, 260, title, 64), 1);
    DWORD *words = (DWORD *)ofn;
    EXPECT_EQ(words[0], 76u);
    EXPECT_EQ((HWND)words[1], GetDesktopWindow());
    EXPECT_EQ(words[2], 0u);
    ASSERT_NE(words[3], 0u);
    EXPECT_EQ(memcmp((void *)words[3], kOpenFilterE, sizeof(kOpenFilterE)), 0);
    EXPECT_EQ(words[6], 1u);                 // filter index
    EXPECT_EQ((char *)words[7], file);
    EXPECT_EQ(words[8], 260u);
    EXPECT_EQ((char *)words[9], title);
    EXPECT_EQ(words[10], 64u);
    EXPECT_STREQ((const char *)words[15], ""); // default extension
    // The filter was allocated for this structure, and the caller has to free it.
    RasFree((void *)words[3]);
    PixHubEpilogue();
}

TEST(RegInBasic, TypeTextsInBothLanguages)
{
    SCENARIO_ONLY();
    ASSERT_EQ(Start(), 1);
    PixHubChgLanguage(0);
    // Index 0 and an index outside the table give the same text, the fallback's.
    EXPECT_STREQ(RasFileTextType(1), "BMP picture");
    EXPECT_STREQ(RasFileTextType(0), "None Picture Data");
    EXPECT_STREQ(RasFileTextType(99), "None Picture Data");
    EXPECT_STREQ(PixHubFileSpecFirst(), "All Pictures(");
    EXPECT_STREQ(PixHubFileSpecEnd(), "All Files (*.*)");
    PixHubChgLanguage(1);
    // "画像データか判断できない" as Shift-JIS bytes.
    EXPECT_STREQ(RasFileTextType(0), "\x89\xE6\x91\x9C\x83\x66\x81\x5B\x83\x5E\x82\xA9\x94\xBB\x92\x66"
                                     "\x82\xC5\x82\xAB\x82\xC8\x82\xA2");
    // Case does not matter in this lookup. The answer 0 means the fallback's text as well as a
    // text that no type has.
    EXPECT_EQ(RasFileTypeFromTextType("gif PICTURE"), 2);
    EXPECT_EQ(RasFileTypeFromTextType("none picture data"), 0);
    EXPECT_EQ(RasFileTypeFromTextType("nothing"), 0);
    PixHubEpilogue();
}

TEST(RegInBasic, FlagQueriesFollowTheTable)
{
    SCENARIO_ONLY();
    // 0x31FFFF sets bits 0 to 16, 20 and 21 and leaves the other tested bits clear, so both
    // answers occur in the loop below. For BMP, 0x4000000 sets bit 26 alone, the one
    // RasIsLibraryUseAlphaData reads.
    Env("REGSTUB_GIF_FLAGS", "0x31FFFF");
    Env("REGSTUB_GIF_RESX", "30000");
    Env("REGSTUB_GIF_RESY", "30000");
    Env("REGSTUB_BMP_FLAGS", "0x4000000");
    ASSERT_EQ(Start(), 1);
    Env("REGSTUB_GIF_FLAGS", nullptr);
    Env("REGSTUB_GIF_RESX", nullptr);
    Env("REGSTUB_GIF_RESY", nullptr);
    Env("REGSTUB_BMP_FLAGS", nullptr);
    EXPECT_EQ(RasIsLibraryAnimation(2), 1);
    EXPECT_EQ(RasIsLibraryUseAlphaData(2), 0);
    EXPECT_EQ(RasIsLibraryUseAlphaData(1), 1);
    EXPECT_EQ(RasIsLibraryVector(2), 0);
    int (WINAPI *const queries[])(int) = {
        RasIsLibraryMultiKoma, RasIsLibraryAnimation, RasIsLibraryRoop, RasIsLibraryInterlace,
        RasIsLibraryTransparent, RasIsLibraryDelay, RasIsLibraryDisposM, RasIsLibraryOffset,
        RasIsLibraryUserInput, RasIsLibraryFileAuthor, RasIsLibraryFileTitle, RasIsLibraryFileCopyright,
        RasIsLibraryFileSoftware, RasIsLibraryFileDescription, RasIsLibraryKomaComment, RasIsLibraryUseConv,
        RasIsLibraryUseLocalPalette, RasIsLibraryNeedChkNameExt, RasIsLibraryRoopDefault,
        RasIsLibraryQuality, RasIsLibraryCompactKomaData, RasIsLibraryUseMoveOffset,
        RasIsLibraryNoUseBeforeView, RasIsLibraryNoUseMVViewTry, RasIsLibraryVector,
        RasIsLibraryUseAlphaData};
    // Entry q belongs to queries[q], so the two arrays must keep the same length and order. Bit 25
    // has no query, so the last entry jumps to 26: RasIsLibraryUseAlphaData(2) is (0x31FFFF >> 26)
    // & 1 = 0.
    const int bits[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                        24, 26};
    for (size_t q = 0; q < sizeof(bits) / sizeof(bits[0]); q++) {
        EXPECT_EQ(queries[q](2), (0x31FFFF >> bits[q]) & 1) << "bit " << bits[q];
        EXPECT_EQ(queries[q](-1), 0) << "bit " << bits[q];
        EXPECT_EQ(queries[q](RasFileTypeCnt()), 0) << "bit " << bits[q];
    }
    EXPECT_EQ(RasGetLibraryDelayOneSec(2), 100);
    EXPECT_EQ(RasGetLibraryDelayOneSec(3), 0);
    int32_t x = 0, y = 0;
    RasGetLibraryDefDotPer100Inch(2, &x, &y);
    EXPECT_EQ(x, 30000);
    EXPECT_EQ(y, 30000);
    // BMP was given no resolution here and answers 7200, and so does an index outside the table.
    // Both outputs are filled in even for an unknown type.
    RasGetLibraryDefDotPer100Inch(1, &x, &y);
    EXPECT_EQ(x, 7200);
    RasGetLibraryDefDotPer100Inch(99, &x, &y);
    EXPECT_EQ(y, 7200);
    EXPECT_EQ(RasHasSaveRtn(0), 0);
    EXPECT_EQ(RasHasSaveRtn(1), 1);
    EXPECT_EQ(RasHasSaveRtn(2), 0);
    EXPECT_EQ(RasHasLoadRtn(0), 0);
    EXPECT_EQ(RasHasLoadRtn(2), 1);
    EXPECT_EQ(RasHasGetFrameRtn(1), 0);
    DWORD option = 0;
    EXPECT_EQ(RasGetDefaultSaveOption(1, &option), 1);
    EXPECT_EQ(option, 0x1234u);
    EXPECT_EQ(RasSetSaveOption(nullptr, 1, &option), 1);
    EXPECT_EQ(option, 0x5A5Au);
    EXPECT_EQ(RasGetDefaultSaveOption(0, &option), 0);
    EXPECT_EQ(RasGetDefaultSaveOption(2, &option), 0); // GIF has no option entries
    EXPECT_EQ(RasGetDefaultSaveOption(3, &option), 0);
    ClearLog();
    // The log shows that the switch reaches the plug-in with its value; a type that does not take
    // it answers 0.
    EXPECT_EQ(RasSetLZWuse(1, 1), 1);
    EXPECT_EQ(Log(), "lzw:BMP:1;");
    EXPECT_EQ(RasSetLZWuse(2, 1), 0);
    PixHubEpilogue();
}

TEST(RegInBasic, WholeLoadPreparesTheRecordAndFillsResolution)
{
    SCENARIO_ONLY();
    ASSERT_EQ(Start(), 1);
    HWND owner = GetDesktopWindow();
    PixHubSetParentWindow(owner);
    std::string bmp = MakeFile("load/a.bmp", "BM header");
    RasFileData data;
    // The fill stands for an uninitialised record. The load has to clear it before the plug-in
    // runs, or author would still hold 0x55555555 below and RasFileFreeData would be handed a wild
    // pointer.
    memset(&data, 0x55, sizeof(data));
    ClearLog();
    ASSERT_EQ(RasFileLoadData(bmp.c_str(), nullptr, 1, &data), 1);
    // The eight digits are the flags passed to the plug-in: the third argument 1 arrives as 2. In
    // the second load that argument is 0 and the fourth is 1, which arrives as 8.
    EXPECT_EQ(Log(), "chk:BMP;load:BMP:00000002:76;");
    EXPECT_EQ(data.typeIndex, 1);
    EXPECT_EQ(data.owner, owner);
    EXPECT_EQ(data.komaCount, 1);
    EXPECT_EQ(data.resX, 7200);
    EXPECT_EQ(data.resY, 7200);
    EXPECT_EQ(data.author, nullptr);
    RasFileFreeData(&data);
    ClearLog();
    ASSERT_EQ(RasFileLoadDataWithFirstFlag(bmp.c_str(), nullptr, 0, 1, &data), 1);
    EXPECT_EQ(Log(), "chk:BMP;load:BMP:00000008:76;");
    RasFileFreeData(&data);
    memset(&data, 0x55, sizeof(data));
    // A failed load leaves the record all zero, whatever it held before, so a caller may free it
    // without asking for the result first.
    EXPECT_EQ(RasFileLoadData("", nullptr, 0, &data), 0);
    EXPECT_TRUE(AllZero(&data, sizeof(data)));
    EXPECT_EQ(RasFileLoadData(bmp.c_str(), nullptr, 0, nullptr), 0);
    PixHubSetParentWindow(nullptr);
    PixHubEpilogue();
}

TEST(RegInBasic, FailedLoadIsClearedBeforeTheFallbackAndAfterAFailure)
{
    SCENARIO_ONLY();
    Env("REGSTUB_GIF_LOAD", "1"); // fails after leaving frames, a text and values behind
    ASSERT_EQ(Start(), 1);
    std::string gif = MakeFile("load/b.gif", "GIF89a damaged");
    RasFileData data;
    // The call succeeds because the fallback steps in. Its picture is 32 wide, while the author
    // text and the loop count left by the failed plug-in are gone, so the record was cleared
    // between the two attempts.
    ASSERT_EQ(RasFileLoadData(gif.c_str(), nullptr, 0, &data), 1);
    EXPECT_EQ(data.typeIndex, 2); // the detected type, although the fallback read it
    EXPECT_EQ(data.komaCount, 1);
    EXPECT_EQ(data.width, 32);
    EXPECT_EQ(data.author, nullptr);
    EXPECT_EQ(data.loopCount, 0);
    EXPECT_EQ(data.mark, (DWORD)RAS_LAYOUT_MARK);
    RasFileFreeData(&data);

    memset(&data, 0x55, sizeof(data));
    // No file is there for the fallback to read either, so here the load fails as a whole and the
    // record ends up zeroed.
    std::string missing = TestWorkPath("load/missing.gif");
    EXPECT_EQ(RasFileLoadData(missing.c_str(), nullptr, 0, &data), 0);
    EXPECT_TRUE(AllZero(&data, sizeof(data)));
    memset(&data, 0x55, sizeof(data));
    EXPECT_EQ(RasFileLoadData(gif.c_str() /* GIF fails, */, nullptr, 0, &data), 1);
    RasFileFreeData(&data);
    Env("REGSTUB_GIF_LOAD", nullptr);
    PixHubEpilogue();
}

TEST(RegInBasic, FirstFrameLoadReportsMoreFramesAndFlags)
{
    SCENARIO_ONLY();
    Env("REGSTUB_GIF_FRAMES", "3");
    Env("REGSTUB_GIF_KOMAFLAGS", "0x44");
    Env("REGSTUB_GIF_LOADRESX", "3600");
    Env("REGSTUB_GIF_LOADRESY", "4800");
    ASSERT_EQ(Start(), 1);
    std::string gif = MakeFile("first/a.gif", "GIF89a");
    // None of the expected results is -1, so an output that was not written shows up.
    int32_t resX = -1, resY = -1, type = -1, more = -1, interlaced = -1, flag6 = -1;
    ClearLog();
    BMIF *image = RasFileLoadFirstData3(gif.c_str(), nullptr, &resX, &resY, &type, &more, &interlaced, &flag6);
    ASSERT_NE(image, nullptr);
    // A first-frame load passes the same flag 8 as RasFileLoadDataWithFirstFlag. The stub still
    // reports 3 frames, so more becomes 1, and 0x44 sets bits 2 and 6, which come back as
    // interlaced and flag6.
    EXPECT_EQ(Log(), "chk:GIF;load:GIF:00000008:76;");
    EXPECT_EQ(image->biWidth, 8);
    EXPECT_EQ(resX, 3600);
    EXPECT_EQ(resY, 4800);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(more, 1);
    EXPECT_EQ(interlaced, 1);
    EXPECT_EQ(flag6, 1);
    RasFree(image);
    int32_t w = 0, h = 0;
    // GIF is no vector type, so the 64 x 64 box has no effect and the picture's own 8 x 4 is
    // reported. The returned picture belongs to the caller.
    image = RasFileLoadFirstDataFromVec(gif.c_str(), nullptr, 64, 64, 1, &w, &h, &type, &more, &interlaced);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    RasFree(image);
    // Both start at 7 to show that a failed load sets them to 0.
    type = more = 7;
    EXPECT_EQ(RasFileLoadFirstData("", nullptr, &type, &more, &interlaced), nullptr);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(more, 0);
    // The settings live in the process environment and would otherwise carry over into the next
    // test of this run.
    for (const char *k : {"FRAMES", "KOMAFLAGS", "LOADRESX", "LOADRESY"})
        Env((std::string("REGSTUB_GIF_") + k).c_str(), nullptr);
    PixHubEpilogue();
}

TEST(RegInBasic, FallbackMakesAnIconPictureOnTheBackgroundColour)
{
    SCENARIO_ONLY();
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(PixHubGetBackgroundColor(), 0xFFFFFFu);
    // The call answers the colour just set, not the one before. The test ends by setting white
    // again, the colour it expects at its start.
    EXPECT_EQ(PixHubSetBackgroundColor(0x00FF00), 0x00FF00u); // pure green, 0x00BBGGRR
    std::string text = MakeFile("none/readme.txt", "plain text, no picture\r\n");
    RasFileData data;
    ASSERT_EQ(RasFileLoadData(text.c_str(), nullptr, 0, &data), 1);
    EXPECT_EQ(data.typeIndex, 0);
    ASSERT_EQ(data.komaCount, 1);
    BMIF *image = data.koma[0].image;
    EXPECT_EQ(data.width, 32);
    EXPECT_EQ(data.height, 32);
    EXPECT_EQ(image->biWidth, 32);
    EXPECT_EQ(image->biHeight, 32);
    HDC screen = GetDC(nullptr);
    // The fallback's picture has the depth of the screen, so the expected depth is asked from
    // Windows. The pixel scan below needs whole bytes per channel and runs at 24 and 32 bits
    // alone.
    int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(image->biBitCount, depth);
    if (image->biBitCount == 32 || image->biBitCount == 24) {
        // Some pixels show the background around the icon: B 0, G 255, R 0.
        int step = image->biBitCount / 8, stride = RasStride(32, image->biBitCount), green = 0;
        // The rows are taken in storage order, bottom first; for a count of pixels that makes no
        // difference.
        const BYTE *bits = RasBmifBits(image);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                const BYTE *p = bits + y * stride + x * step;
                green += p[0] == 0 && p[1] == 255 && p[2] == 0;
            }
        EXPECT_GT(green, 0);
        EXPECT_LT(green, 32 * 32); // and the icon covers some of them
    }
    RasFileFreeData(&data);
    std::string missing = TestWorkPath("none/missing.txt");
    EXPECT_EQ(RasFileLoadData(missing.c_str(), nullptr, 0, &data), 0);
    PixHubSetBackgroundColor(0xFFFFFF);
    PixHubEpilogue();
}

// ---------------------------------------------------------------------------
// Folder with eighty-one plug-ins: the all-pictures entry outgrows any fixed field
// ---------------------------------------------------------------------------

TEST(RegInMany, AllPicturesEntryHoldsEveryType)
{
    SCENARIO_ONLY();
    ASSERT_EQ(Start(), 1);
    // The fallback, BMP and eighty copies make 82, and code Mnn has index nn + 2, so M79 is the
    // last, 81.
    ASSERT_EQ(RasFileTypeCnt(), 82);
    EXPECT_STREQ(RasFileExtType(0), "*.*");
    EXPECT_STREQ(RasFileExtType(1), "*.BMP");
    EXPECT_STREQ(RasFileExtType(81), "*.M79");
    std::string specs = "*.BMP";
    for (int i = 0; i < 80; i++) {
        char one[16];
        snprintf(one, sizeof(one), ";*.M%02d", i);
        specs += one;
    }
    PixHubChgLanguage(0);
    // The zeros are added as one-character strings because a plain literal would be cut at its
    // first zero when it is turned into a std::string.
    std::string expected = "All Pictures(" + specs + ")" + std::string(1, '\0') + specs + std::string(1, '\0') +
                           "BMP(*.BMP)" + std::string(1, '\0') + "*.BMP" + std::string(1, '\0');
    for (int i = 0; i < 80; i++) {
        char pair[32];
        // %c with 0 writes a real zero byte, and n counts it. For i = 0 the result is
        // "M00(*.M00)", a zero, "*.M00" and a zero, 17 bytes, which std::string(pair, n) keeps
        // whole.
        int n = snprintf(pair, sizeof(pair), "M%02d(*.M%02d)%c*.M%02d%c", i, i, 0, i, 0);
        expected += std::string(pair, n);
    }
    // The length is given so that the zeros inside count: 15 for the text, 1, 3 for the pattern,
    // and 2 more, 21 in all.
    expected += std::string("All Files (*.*)\0*.*\0\0", 21);
    // The joined specs take 5 + 80 * 6 = 485 bytes and appear twice in the first entry, and the
    // whole filter comes to 2384. This check keeps the test on long filters should the lists above
    // be shortened.
    EXPECT_GT(expected.size(), 1024u);
    std::string filter = FilterBytes(1);
    EXPECT_EQ(filter, expected);
    // Nothing beside the fallback's own field was overwritten.
    char name[64], version[16], copyright[256];
    ASSERT_EQ(RasGetLibraryVersion(0, name, version, copyright), 1);
    EXPECT_STREQ(version, "1.02.01");
    ASSERT_EQ(RasGetLibraryVersion(1, name, version, copyright), 1);
    EXPECT_STREQ(version, "9.99.99");
    EXPECT_STREQ(copyright, "stub BMP");
    EXPECT_EQ(FilterBytes(1), expected); // and it builds the same again
    PixHubEpilogue();
}

// ---------------------------------------------------------------------------
// Saving (same folder: the BMP stub saves, the GIF stub does not)
// ---------------------------------------------------------------------------

// A record of frames of the given depths, each 50 x 40, on a canvas of 70 x 50.
void MakeRecord(RasFileData *data, std::initializer_list<int> depths)
{
    // Whatever the record pointed to is forgotten, so it must be new or already freed. The caller
    // releases the result with RasFileFreeData.
    ZeroMemory(data, sizeof(*data));
    data->mark = RAS_LAYOUT_MARK;
    data->komaCount = (int)depths.size();
    data->koma = (RasFileKoma *)RasMalloc(data->komaCount * (int)sizeof(RasFileKoma));
    // The frames must be zeroed before the pictures are put in: the pointers not set here, such as
    // alpha, have to be null for RasFileFreeData.
    ZeroMemory(data->koma, data->komaCount * sizeof(RasFileKoma));
    int i = 0;
    for (int bits : depths)
        data->koma[i++].image = RasCreateClearBMIFStruct(1, bits, 50, 40);
    // The canvas is larger than the frames so that a log entry of 50x40 shows the frame's size was
    // used and not the canvas.
    data->width = 70;
    data->height = 50;
}

// Starts the registry with the BMP stub declaring these flags and this depth mask.
int StartSaver(const char *flags, const char *mask)
{
    // Null for either removes the setting. Both are taken back right after Start, and the log is
    // cleared a second time, so a following test sees save entries without the initialisation's.
    Env("REGSTUB_BMP_FLAGS", flags);
    Env("REGSTUB_BMP_MASK", mask);
    int started = Start();
    Env("REGSTUB_BMP_FLAGS", nullptr);
    Env("REGSTUB_BMP_MASK", nullptr);
    ClearLog();
    return started;
}

TEST(RegInBasic, SaveNegotiatesTheDepthAgainstTheMask)
{
    SCENARIO_ONLY();
    // Bit n - 1 of the mask stands for depth n: 0x80 is 8, 0x800000 is 24, 0x1 is 1 and 0x88 is 4
    // and 8. The record has a 4-bit and an 8-bit frame. If one of them cannot be stored, both go
    // to one depth, looked for from the deeper frame's 8: first itself, then upward, then
    // downward.
    struct Case {
        const char *mask;
        int result;
        const char *seen; // frames as the plug-in saw them
    } cases[] = {
        {"0x80", 1, ":2:8,8:"},      // 8 itself
        {"0x800000", 1, ":2:24,24:"}, // upward from 8
        {"0x1", 1, ":2:1,1:"},       // downward from 8
        {"0x88", 1, ":2:4,8:"},      // every frame storable: nothing changes
        {"0x0", 0, nullptr},         // nothing storable
    };
    std::string path = TestWorkPath("save/negotiate.bmp");
    for (const Case &c : cases) {
        // Flag bit 0 says that the type holds several frames, so both reach the plug-in in one
        // save. The registry is started anew for each case because the mask is set before Start.
        ASSERT_EQ(StartSaver("0x1", c.mask), 1);
        RasFileData data;
        MakeRecord(&data, {4, 8});
        EXPECT_EQ(RasFileSaveDataWithType(path.c_str(), 0, &data, 1), c.result) << c.mask;
        if (c.seen)
            EXPECT_NE(Log().find(c.seen), std::string::npos) << c.mask << ": " << Log();
        else
            EXPECT_EQ(Log(), "") << c.mask;
        EXPECT_EQ(data.komaCount, 2);
        RasFileFreeData(&data);
        PixHubEpilogue();
    }
}

TEST(RegInBasic, SaveOfASinglePictureTypeWritesNumberedFiles)
{
    SCENARIO_ONLY();
    // Without flag bit 0 a file takes one picture, so three frames become three save calls with
    // one frame each.
    ASSERT_EQ(StartSaver("0", "0x80"), 1);
    std::string folder = TestWorkPath("save/numbered");
    TestMakeDirs(folder);
    EmptyFolder(folder);
    RasFileData data;
    MakeRecord(&data, {8, 8, 8});
    // The offset becomes part of this frame's own file: 50 + 10 by 40 + 5 gives the 60x45 in the
    // second log entry, while the frames at 0, 0 stay 50x40.
    data.koma[1].x = 10;
    data.koma[1].y = 5;
    RasFileKoma *frames = data.koma;
    HWND owner = GetDesktopWindow();
    PixHubSetParentWindow(owner);
    // The value is no callable address, so a call through it would crash the test.
    data.progress = (RasProgressProc)1; // cleared before any plug-in sees it
    std::string path = folder + "\\anim.bmp";
    ASSERT_EQ(RasFileSaveDataWithType(path.c_str(), 1, &data, 1), 1);
    PixHubSetParentWindow(nullptr);
    // The first frame takes the name as given; the later ones get a five-digit number, counted
    // from 1, before the extension. The second argument 1 arrives as flag 4, and the saves with 0
    // further down log 00000000.
    EXPECT_EQ(Log(), "save:BMP:" + folder + "\\anim.bmp:1:8:50x40:00000004:7200,7200;" +
                         "save:BMP:" + folder + "\\anim00001.BMP:1:8:60x45:00000004:7200,7200;" +
                         "save:BMP:" + folder + "\\anim00002.BMP:1:8:50x40:00000004:7200,7200;");
    EXPECT_EQ(TestReadFile(folder + "\\anim00002.BMP").size(), 3u);
    // The record is whole again afterwards.
    EXPECT_EQ(data.komaCount, 3);
    // Saving frame by frame changes the record for the time of each call. The same array pointer,
    // count and canvas size show that it was put back.
    EXPECT_EQ(data.koma, frames);
    EXPECT_EQ(data.width, 70);
    EXPECT_EQ(data.height, 50);
    EXPECT_EQ(data.owner, owner);
    EXPECT_EQ(data.progress, nullptr);

    // Another extension stays where it is and the number follows it.
    ClearLog();
    path = folder + "\\anim.xyz";
    ASSERT_EQ(RasFileSaveDataWithType(path.c_str(), 0, &data, 1), 1);
    EXPECT_NE(Log().find("\\anim.xyz:1:"), std::string::npos);
    EXPECT_NE(Log().find("\\anim.xyz00001:1:"), std::string::npos);
    EXPECT_NE(Log().find("\\anim.xyz00002:1:"), std::string::npos);

    // Lower-case codes give lower-case extensions; a failing frame stops the rest.
    RasSetFileExtBig(0);
    ClearLog();
    // The first save answers 0, so its entry is the whole log: no numbered file is tried after a
    // failure.
    Env("REGSTUB_BMP_SAVERESULT", "0");
    path = folder + "\\low.BMP";
    EXPECT_EQ(RasFileSaveDataWithType(path.c_str(), 0, &data, 1), 0);
    Env("REGSTUB_BMP_SAVERESULT", nullptr);
    EXPECT_EQ(Log(), "save:BMP:" + folder + "\\low.BMP:1:8:50x40:00000000:7200,7200;");
    ClearLog();
    ASSERT_EQ(RasFileSaveDataWithType(path.c_str(), 0, &data, 1), 1);
    // The numbered names take their extension from the type's code, now lower case, and not from
    // the ".BMP" in the path.
    EXPECT_NE(Log().find("\\low00002.bmp:1:"), std::string::npos);
    RasSetFileExtBig(1);
    EXPECT_EQ(data.komaCount, 3);
    RasFileFreeData(&data);
    PixHubEpilogue();
}

TEST(RegInBasic, SaveRefusesWhatNoTypeCanSave)
{
    SCENARIO_ONLY();
    ASSERT_EQ(StartSaver("0x1", "0x80"), 1);
    std::string path = TestWorkPath("save/refused.bmp");
    RasFileData data;
    MakeRecord(&data, {8});
    // In turn: the fallback, a type that cannot save, an index one past the table, a negative
    // index, and an empty path with a type that could save.
    struct Case {
        const char *path;
        int type;
    } cases[] = {{path.c_str(), 0}, {path.c_str(), 2}, {path.c_str(), 3}, {path.c_str(), -1}, {"", 1}};
    for (const Case &c : cases) {
        // The error code stays until it is set again, so without this the second round would pass
        // on the first round's code.
        RasSetErrorAndWarningCode(0);
        EXPECT_EQ(RasFileSaveDataWithType(c.path, 0, &data, c.type), 0) << c.type;
        EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrCannotSave) << c.type;
    }
    RasFileData empty;
    ZeroMemory(&empty, sizeof(empty));
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(RasFileSaveDataWithType(path.c_str(), 0, &empty, 1), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrCannotSave);
    EXPECT_EQ(Log(), "");
    std::string gif = TestWorkPath("save/refused.gif");
    // RasFileSaveData picks the type from the extension: .gif finds a type that cannot save, and
    // .bmp below finds one that can.
    EXPECT_EQ(RasFileSaveData(gif.c_str(), 0, &data), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrCannotSave);
    EXPECT_EQ(RasFileSaveData(path.c_str(), 0, &data), 1);
    EXPECT_NE(Log().find("refused.bmp:1:8:"), std::string::npos);

    // The one-picture form saves a copy and leaves the caller's picture alone.
    ClearLog();
    // The mask allows 8 bits alone, so this 4-bit picture has to be converted. The plug-in sees 8
    // while the caller's picture is still 4 bits deep, and the caller still frees it.
    BMIF *image = RasCreateClearBMIFStruct(1, 4, 6, 3);
    std::string one = TestWorkPath("save/one.bmp");
    EXPECT_EQ(RasFileSaveBmpData(one.c_str(), image), 1);
    EXPECT_NE(Log().find("one.bmp:1:8:6x3:"), std::string::npos) << Log();
    EXPECT_EQ(image->biBitCount, 4);
    RasFree(image);
    RasFileFreeData(&data);
    PixHubEpilogue();
}

TEST(RegInBasic, SavePreparesAlphaForWhatTheTypeStores)
{
    SCENARIO_ONLY();
    // Bit 0 stands for several frames, bit 4 for a key colour and bit 26 for alpha, so 0x4000011
    // stores both and 0x4000001 lacks the key colour. In the log, K marks a frame with a key
    // colour and A one with an alpha plane.
    struct Case {
        const char *flags;
        bool alpha;    // the frame comes with an alpha plane
        bool key;      // the frame comes with a key colour
        const char *seen;
    } cases[] = {
        {"0x1", true, false, ":1:24K:"},           // no alpha storage: flattened into a key colour
        {"0x4000001", false, true, ":1:24A:"},     // alpha but no key colour: key becomes alpha
        {"0x4000011", false, true, ":1:24K:"},     // both stored: left alone
        {"0x4000011", true, false, ":1:24A:"},
    };
    std::string path = TestWorkPath("save/alpha.bmp");
    for (const Case &c : cases) {
        ASSERT_EQ(StartSaver(c.flags, "0x800000"), 1);
        RasFileData data;
        MakeRecord(&data, {24});
        if (c.alpha) {
            // The plane has one byte per pixel without row padding. A single 0 among values of 255
            // sits at the bottom left pixel, since planes start with the bottom row.
            data.koma[0].alpha = (BYTE *)RasMalloc(50 * 40);
            memset(data.koma[0].alpha, 255, 50 * 40);
            data.koma[0].alpha[0] = 0;
        }
        if (c.key) {
            data.koma[0].flags |= RAS_KOMA_KEYVALID; // black, which every pixel is
        }
        EXPECT_EQ(RasFileSaveDataWithType(path.c_str(), 0, &data, 1), 1) << c.flags;
        EXPECT_NE(Log().find(c.seen), std::string::npos) << c.flags << ": " << Log();
        RasFileFreeData(&data);
        PixHubEpilogue();
    }
}

// ---------------------------------------------------------------------------
// Folder with the shipped plug-ins: aliases read and write as their targets do
// ---------------------------------------------------------------------------

std::vector<BYTE> FirstFrameBytes(const std::string &path, int *type)
{
    // On a failed load the result is empty and the type -1. Otherwise the bytes are the picture's
    // whole block, so a comparison covers its header as well as its pixels. They are copied before
    // the record is freed.
    RasFileData data;
    *type = -1;
    if (!RasFileLoadData(path.c_str(), nullptr, 0, &data))
        return {};
    *type = data.typeIndex;
    std::vector<BYTE> bytes;
    if (data.komaCount > 0 && data.koma[0].image) {
        const BYTE *p = (const BYTE *)data.koma[0].image;
        bytes.assign(p, p + RasGetBMIFSize(data.koma[0].image));
    }
    RasFileFreeData(&data);
    return bytes;
}

TEST(RegInShipped, AliasesReadAndWriteAsTheirTargets)
{
    SCENARIO_ONLY();
    ASSERT_EQ(Start(), 1);
    // The TIFF and EXE plug-ins are not installed: their aliases are gone.
    EXPECT_EQ(Specs(), (std::vector<std::string>{"*.*", "*.BMP", "*.JPE", "*.JPEG", "*.JPG"}));
    // The aliases sort among the other types, so their indexes are looked up and not written as
    // numbers.
    int jpg = IndexOf("*.JPG"), jpe = IndexOf("*.JPE"), jpeg = IndexOf("*.JPEG");
    PixHubChgLanguage(0);
    char *filter = nullptr;
    ASSERT_EQ(RasGetOFNspecFilter(&filter, 1), 1);
    // Turning the filter into a string stops at its first zero, which leaves the text of the
    // all-pictures entry. That text names the loadable types, so a TIF entry would show there.
    EXPECT_EQ(std::string(filter).find("TIF"), std::string::npos);
    RasFree(filter);

    // A 24-bit gradient saved as JPEG.
    RasFileData data;
    MakeRecord(&data, {24});
    BMIF *image = data.koma[0].image;
    BYTE *bits = RasBmifBits(image);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 50; x++) {
            // The steps keep the values in a byte: x * 5 reaches 245 and y * 6 reaches 234. Rows
            // are found by the stride, since 150 bytes of pixels are padded to 152.
            BYTE *p = bits + y * RasStride(50, 24) + 3 * x;
            p[0] = (BYTE)(x * 5);
            p[1] = (BYTE)(y * 6);
            p[2] = 128;
        }
    // The canvas is set to the frame's size, because MakeRecord makes it larger.
    data.width = 50;
    data.height = 40;
    data.jpegQuality = 90;
    std::string a = TestWorkPath("shipped/a.jpg");
    TestMakeDirs(FolderOf(a));
    ASSERT_EQ(RasFileSaveDataWithType(a.c_str(), 0, &data, jpg), 1);
    std::string b = TestWorkPath("shipped/b.jpeg");
    // The alias is chosen by the extension here, while the first save named the type directly;
    // equal files show that both reach the same routine with the same settings.
    ASSERT_EQ(RasFileSaveData(b.c_str(), 0, &data), 1);
    RasFileFreeData(&data);
    EXPECT_EQ(TestReadFile(a), TestReadFile(b));

    std::string e = TestWorkPath("shipped/a.jpe"), f = TestWorkPath("shipped/a.jpeg");
    // The same bytes are read under three names, so a difference in pixels could come just from
    // the way through the aliases.
    ASSERT_TRUE(CopyFileA(a.c_str(), e.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(a.c_str(), f.c_str(), FALSE));
    int ta, te, tf;
    std::vector<BYTE> pa = FirstFrameBytes(a, &ta), pe = FirstFrameBytes(e, &te), pf = FirstFrameBytes(f, &tf);
    EXPECT_EQ(ta, jpg);
    EXPECT_EQ(te, jpe);
    EXPECT_EQ(tf, jpeg);
    // Two failed loads would compare equal, so the size is checked first. The picture takes 40
    // bytes of header and 40 rows of 152 bytes, 6120, which is above the 6040 asked for.
    ASSERT_GT(pa.size(), 40u + 50 * 40 * 3);
    EXPECT_EQ(pa, pe);
    EXPECT_EQ(pa, pf);

    // A bitmap under a JPEG name is found by its contents.
    MakeRecord(&data, {8});
    std::string c = TestWorkPath("shipped/bitmap.jpg");
    ASSERT_EQ(RasFileSaveDataWithType(c.c_str(), 0, &data, IndexOf("*.BMP")), 1);
    RasFileFreeData(&data);
    EXPECT_EQ(GetRasFileType(c.c_str(), 0), jpg);
    EXPECT_EQ(GetRasFileType(c.c_str(), 1), IndexOf("*.BMP"));
    PixHubEpilogue();
}

// ---------------------------------------------------------------------------
// Folder without fmtNONE
// ---------------------------------------------------------------------------

TEST(RegInNoFallback, InitialisationStopsWithAMessage)
{
    SCENARIO_ONLY();
    // The catcher must exist before Start; otherwise the box would wait for a click until the
    // parent's two minutes run out.
    BoxCatcher box;
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(BoxCatcher::count, 1);
    EXPECT_EQ(BoxCatcher::caption, "Error !");
    EXPECT_EQ(BoxCatcher::text, "You Don't Have fmtNONE.dll.\nYou must get Its.");
    EXPECT_EQ(Log(), ""); // no LibInit ran
}

// ---------------------------------------------------------------------------
// Folder with many plug-ins: aliases, partial plug-ins, bad names
// ---------------------------------------------------------------------------

TEST(RegInRegistry, RegistrationRules)
{
    SCENARIO_ONLY();
    // The vector library sits in the current folder, not in the plug-in folder: it must
    // not be picked up from there.
    char before[MAX_PATH];
    // The current folder belongs to the whole process, so it is remembered here and restored as
    // soon as Start has returned.
    GetCurrentDirectoryA(sizeof(before), before);
    std::string stubs = REG_STUB_DIR;
    for (char &c : stubs)
        if (c == '/')
            c = '\\';
    ASSERT_TRUE(SetCurrentDirectoryA(stubs.c_str()));
    int started = Start();
    // This comes before the assertion, so a failed start does not leave the following tests in the
    // stub folder.
    SetCurrentDirectoryA(before);
    ASSERT_EQ(started, 1);
    // Not here: Chk-only, Load2-only without the switch, the TIF alias without its target,
    // a code too long for the spec field, the name without a code, and the code "$X",
    // whose spec would sort before the fallback's.
    EXPECT_EQ(Specs(), (std::vector<std::string>{"*.*", "*.BMP", "*.DLL", "*.EXE", "*.GIF", "*.JPE", "*.JPEG",
                                                 "*.JPG", "*.NTYP", "*.PCX", "*.VEC"}));
    // A vector library that starts writes "skinit;" to the log, as the RegInVector tests show, so
    // its absence proves it was not loaded.
    EXPECT_EQ(Log().find("skinit"), std::string::npos);
    // No LibType: flags 0; with LoadVector: only the vector bit.
    int ntyp = IndexOf("*.NTYP"), vec = IndexOf("*.VEC");
    // Neither query gives a negative value, so a sum of 0 means that both are 0.
    EXPECT_EQ(RasIsLibraryMultiKoma(ntyp) + RasIsLibraryVector(ntyp), 0);
    EXPECT_EQ(RasIsLibraryVector(vec), 1);
    EXPECT_EQ(RasIsLibraryMultiKoma(vec), 0);
    EXPECT_EQ(RasHasLoadRtn(vec), 1);

    // Aliases take the target's routines and keep their own identity.
    int jpe = IndexOf("*.JPE"), jpeg = IndexOf("*.JPEG"), dll = IndexOf("*.DLL");
    // The stubs report 9.99.99, so another version here proves that it comes from the alias and
    // not from its target.
    char name[64], version[16], copyright[256];
    ASSERT_EQ(RasGetLibraryVersion(jpe, name, version, copyright), 1);
    EXPECT_STREQ(name, "fmtJPE.DLL");
    EXPECT_STREQ(version, "1.00.00");
    ASSERT_EQ(RasGetLibraryVersion(jpeg, name, version, copyright), 1);
    EXPECT_STREQ(version, "2.01.01");
    ASSERT_EQ(RasGetLibraryVersion(dll, name, version, copyright), 1);
    EXPECT_STREQ(version, "1.01.01");
    PixHubChgLanguage(0);
    EXPECT_STREQ(RasFileTextType(jpe), "JPE");
    EXPECT_STREQ(RasFileTextType(dll), "Windows DLL (Dinamic Link Library)");
    PixHubChgLanguage(1);
    EXPECT_STREQ(RasFileTextType(jpeg), "JPEG (\xBC\xDE\xAA\xB2\xCD\xDF\xB8\xDE)");
    EXPECT_EQ(RasHasSaveRtn(jpe), 1);
    EXPECT_EQ(RasHasSaveRtn(jpeg), 1);
    EXPECT_EQ(RasHasSaveRtn(dll), 0);
    std::string jpeFile = MakeFile("alias/a.jpe", "JFIF");
    RasFileData data;
    ClearLog();
    ASSERT_EQ(RasFileLoadData(jpeFile.c_str(), nullptr, 0, &data), 1);
    EXPECT_EQ(data.typeIndex, jpe);
    // The record names the alias as its type, but the log shows that the JPG plug-in did both the
    // check and the load.
    EXPECT_EQ(Log(), "chk:JPG;load:JPG:00000000:76;");
    RasFileFreeData(&data);

    // A vector type cannot be rendered without the vector library: the fallback reads it.
    std::string vecFile = MakeFile("alias/a.vec", "VEC");
    ClearLog();
    ASSERT_EQ(RasFileLoadData(vecFile.c_str(), nullptr, 0, &data), 1);
    EXPECT_EQ(data.typeIndex, vec);
    EXPECT_EQ(data.width, 32);
    RasFileFreeData(&data);
    PixHubEpilogue();
}

TEST(RegInRegistry, Load2OnlyWithTheSpecialSwitch)
{
    SCENARIO_ONLY();
    // The switch counts while the plug-ins are registered. It is turned off right after Start so
    // that later starts are plain, and the type stays usable until the epilogue.
    PixHubUseSpecialLib(1);
    int started = Start();
    PixHubUseSpecialLib(0);
    ASSERT_EQ(started, 1);
    int ltwo = IndexOf("*.LTWO");
    ASSERT_GT(ltwo, 0);
    std::string file = MakeFile("special/a.ltwo", "anything");
    RasFileData data;
    ClearLog();
    // No check entry: by contents nothing claims it, so the fallback reads it.
    ASSERT_EQ(RasFileLoadData(file.c_str(), nullptr, 0, &data), 1);
    EXPECT_EQ(data.typeIndex, 0);
    RasFileFreeData(&data);
    EXPECT_EQ(RasHasLoadRtn(ltwo), 1);
    PixHubEpilogue();
}

std::string Stored(const char *plain)
{
    // PixHubCHC2 turns a plain list into the stored form that PixHubInitialize takes, and
    // PixHubCHC1 turns it back. The buffer must hold the list and its terminator; the longest one
    // here has 25 characters.
    char out[64];
    EXPECT_EQ(PixHubCHC2(out, plain), 1);
    return out;
}

TEST(RegInRegistry, RestrictionLists)
{
    SCENARIO_ONLY();
    char plain[64];
    std::string stored = Stored("minus.gif.");
    EXPECT_NE(stored, "minus.gif.");
    EXPECT_EQ(PixHubCHC1(plain, stored.c_str()), 1);
    EXPECT_STREQ(plain, "minus.gif.");
    EXPECT_EQ(PixHubCHC1(plain, "Minus"), 0); // upper case is not in the alphabet
    EXPECT_EQ(PixHubCHC1(plain, ""), 0);

    // A list that begins with "minus." names the types to leave out; the others stay.
    ASSERT_EQ(Start(stored.c_str()), 1);
    EXPECT_EQ(IndexOf("*.GIF"), -1);
    EXPECT_GT(IndexOf("*.BMP"), 0);
    // This counts the table without GIF, so the start below, whose list lets GIF in again, must
    // have exactly one type more.
    int all = RasFileTypeCnt();
    PixHubEpilogue();

    ASSERT_EQ(Start(Stored("ooruarou.").c_str()), 1);
    EXPECT_GT(IndexOf("*.GIF"), 0);
    EXPECT_EQ(RasFileTypeCnt(), all + 1);
    PixHubEpilogue();

    // Without "minus." the list names what may be registered, and "none" has to be in it. The
    // order in the list does not matter: JPE comes before JPG in the table.
    ASSERT_EQ(Start(Stored("none.bmp.jpg.jpe.trailing").c_str()), 1);
    EXPECT_EQ(Specs(), (std::vector<std::string>{"*.*", "*.BMP", "*.JPE", "*.JPG"}));
    PixHubEpilogue();

    // This list does not name the fallback, which stops the start with the same message as a
    // folder that lacks the file.
    BoxCatcher box;
    EXPECT_EQ(Start(Stored("bmp.gif.").c_str()), 0);
    EXPECT_EQ(BoxCatcher::text, "You Don't Have fmtNONE.dll.\nYou must get Its.");
}

// ---------------------------------------------------------------------------
// Folder with the vector library and a frame-by-frame type
// ---------------------------------------------------------------------------

TEST(RegInVector, VectorPicturesAreRenderedThroughTheVectorLibrary)
{
    SCENARIO_ONLY();
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(Log(), "skinit;");
    std::string file = MakeFile("vec/a.vec", "VEC");
    RasFileData data;
    ClearLog();
    ASSERT_EQ(RasFileLoadData(file.c_str(), nullptr, 0, &data), 1);
    // The steps run in this order: check, load the vector data, make the picture, free the vector
    // data. A whole load asks for a 1280 x 1024 box; the first-frame load below passes its own 64,
    // 48 and 1.
    EXPECT_EQ(Log(), "chk:VEC;loadvec:VEC:0:0;make:1280,1024,0;vfree;");
    EXPECT_EQ(data.komaCount, 1);
    EXPECT_EQ(data.width, 1280);
    EXPECT_EQ(data.resX, 7200);
    RasFileFreeData(&data);

    int32_t w = 0, h = 0, type = 0, more = 0, interlaced = 0;
    ClearLog();
    BMIF *image = RasFileLoadFirstDataFromVec(file.c_str(), nullptr, 64, 48, 1, &w, &h, &type, &more, &interlaced);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Log(), "chk:VEC;loadvec:VEC:0:0;make:64,48,1;vfree;");
    EXPECT_EQ(w, 200); // the picture's own size, not the box
    EXPECT_EQ(h, 100);
    EXPECT_EQ(image->biWidth, 64);
    EXPECT_EQ(type, IndexOf("*.VEC"));
    RasFree(image);

    // Without rendering: the core prepares the record and the plug-in fills it.
    BYTE vec[128];
    // The structure's fields are read by byte offset: 84 is the type, 88 the owner window and 12
    // the picture's width of 200. Byte 4 reads 0 where the fill had left 0x55, so the record was
    // cleared first.
    memset(vec, 0x55, sizeof(vec));
    PixHubSetParentWindow(GetDesktopWindow());
    ClearLog();
    ASSERT_EQ(RasFileLoadVecData(file.c_str(), nullptr, 1, (struct VecFileData *)vec), 1);
    PixHubSetParentWindow(nullptr);
    EXPECT_EQ(Log(), "chk:VEC;loadvec:VEC:76:2;");
    EXPECT_EQ(*(int32_t *)(vec + 84), IndexOf("*.VEC"));
    EXPECT_EQ(*(HWND *)(vec + 88), GetDesktopWindow());
    EXPECT_EQ(*(int32_t *)(vec + 12), 200);
    EXPECT_EQ(*(int32_t *)(vec + 4), 0);
    std::string other = MakeFile("vec/a.mult", "MULT");
    // MULT is not a vector type, so the call refuses it.
    EXPECT_EQ(RasFileLoadVecData(other.c_str(), nullptr, 0, (struct VecFileData *)vec), 0);
    PixHubEpilogue();
}

TEST(RegInVector, FrameByFrameReading)
{
    SCENARIO_ONLY();
    ASSERT_EQ(Start(), 1);
    int mult = IndexOf("*.MULT");
    EXPECT_EQ(RasHasGetFrameRtn(mult), 1);
    std::string file = MakeFile("multi/a.mult", "MULT");
    RasFileMultiData multi;
    memset(&multi, 0x55, sizeof(multi));
    ClearLog();
    ASSERT_EQ(RasFileMultiOpen(file.c_str(), nullptr, &multi), 1);
    EXPECT_EQ(Log(), "chk:MULT;mopen:MULT:76;");
    EXPECT_EQ(multi.typeIndex, mult);
    EXPECT_EQ(multi.resX, 7200);
    EXPECT_EQ(multi.author, nullptr);
    // Numbers from 0 up name a frame, and the stub has 4, so 4 and 5 are refused. The negative
    // ones mean: -1 first, -2 last, -3 the one after current, -4 the one before it. From current =
    // 2, -3 gives 3 and -4 gives 1; at the ends there is nothing to give. -5 has no meaning and is
    // refused.
    struct Case {
        int asked;
        int current;
        const char *log; // what reaches the plug-in; "" = nothing
    } cases[] = {
        {5, -1, ""},        {4, -1, ""},        {3, -1, "mget:3;"}, {0, -1, "mget:0;"},
        {-1, -1, "mget:0;"}, {-2, -1, "mget:3;"}, {-3, -1, "mget:0;"}, {-3, 2, "mget:3;"},
        {-3, 3, ""},        {-4, -1, ""},       {-4, 0, ""},        {-4, 2, "mget:1;"},
        {-5, 1, ""},
    };
    for (const Case &c : cases) {
        // The position is set by hand for each case, so no case depends on what the one before it
        // left there.
        multi.current = c.current;
        ClearLog();
        BMIF *image = RasFileMultiGetFrame(&multi, c.asked);
        EXPECT_EQ(Log(), c.log) << c.asked << " at " << c.current;
        // A picture comes back exactly when the plug-in was asked. RasFree below accepts the null
        // of the other cases.
        EXPECT_EQ(image != nullptr, c.log[0] != 0) << c.asked << " at " << c.current;
        RasFree(image);
    }
    EXPECT_EQ(RasFileMultiGetFrame(nullptr, 0), nullptr);
    ClearLog();
    EXPECT_EQ(RasFileMultiClose(&multi), 1);
    EXPECT_EQ(Log(), "mclose:MULT;");
    std::string vec = MakeFile("multi/a.vec", "VEC");
    // A type without frame reading cannot be opened this way, and the record is zeroed, including
    // what the closed file had left in it.
    EXPECT_EQ(RasFileMultiOpen(vec.c_str(), nullptr, &multi), 0);
    EXPECT_TRUE(AllZero(&multi, sizeof(multi)));
    PixHubEpilogue();
}

TEST(RegInVector, FailingVectorLibraryStopsInitialisation)
{
    SCENARIO_ONLY();
    // This makes the vector library's own start answer 0. Unlike a folder without that library,
    // where the start goes on, this stops the initialisation with a message.
    Env("REGSTUB_SHAPEKIT_INIT", "0");
    BoxCatcher box;
    EXPECT_EQ(Start(), 0);
    Env("REGSTUB_SHAPEKIT_INIT", nullptr);
    EXPECT_EQ(BoxCatcher::caption, "Error !");
    EXPECT_EQ(BoxCatcher::text, "Can't execute ShapekitInitialize");
    PixHubEpilogue();
}

}  // namespace
