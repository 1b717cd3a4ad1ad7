// The installer's package format, string helpers and extraction through the platform's
// cabinet library, on cabinets made by gcab and packages made by our builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdio.h>
#include <string.h>

#include <shlobj.h>

#include "insttest.h"

// ---- Helpers shared with window_test.cpp ----

void RemoveTree(const std::string &folder)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = fd.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = folder + "\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

std::string FreshFolder(const std::string &name)
{
    // (the English and Japanese runs of this program may run at the same time)
    std::string path = TestWorkPath((JapaneseSession() ? "ja\\" : "en\\") + name + "\\x");
    path.resize(path.size() - 2);
    for (char &c : path)
        if (c == '/')
            c = '\\';
    RemoveTree(path);
    TestMakeDirs(path);
    return path;
}

static void ListInto(const std::string &folder, const std::string &prefix,
                     std::vector<std::string> &out)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = fd.cFileName;
        if (name == "." || name == "..")
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListInto(folder + "\\" + name, prefix + name + "\\", out);
        else
            out.push_back(prefix + name);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

std::vector<std::string> ListFiles(const std::string &folder)
{
    std::vector<std::string> out;
    ListInto(folder, "", out);
    std::sort(out.begin(), out.end());
    return out;
}

bool JapaneseSession()
{
    return GetACP() == 932;
}

namespace {

// Whole file as a string of bytes.
std::string ReadBytes(const std::string &path)
{
    std::vector<unsigned char> v = TestReadFile(path);
    return std::string(v.begin(), v.end());
}

FILETIME LocalTime(int y, int mo, int d, int h, int mi, int s)
{
    SYSTEMTIME st = {};
    st.wYear = (WORD)y;
    st.wMonth = (WORD)mo;
    st.wDay = (WORD)d;
    st.wHour = (WORD)h;
    st.wMinute = (WORD)mi;
    st.wSecond = (WORD)s;
    FILETIME local, utc;
    SystemTimeToFileTime(&st, &local);
    LocalFileTimeToFileTime(&local, &utc);
    return utc;
}

ULONGLONG Ticks(const FILETIME &t)
{
    return ((ULONGLONG)t.dwHighDateTime << 32) | t.dwLowDateTime;
}

struct FileTimes {
    FILETIME created, accessed, written;
};

FileTimes TimesOf(const std::string &path)
{
    FileTimes t = {};
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
    if (h != INVALID_HANDLE_VALUE) {
        GetFileTime(h, &t.created, &t.accessed, &t.written);
        CloseHandle(h);
    }
    return t;
}

ULONGLONG NowTicks()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return Ticks(now);
}

const ULONGLONG kSecond = 10000000ull;

// Whether files keep a creation time that is set (Wine on Linux does not store one: the
// member's time then cannot be read back, and the conversion is checked on its own).
bool PlatformKeepsCreationTimes()
{
    static int keeps = -1;
    if (keeps < 0) {
        std::string path = TestWorkPath("creation_probe.txt");
        DeleteFileA(path.c_str());
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               0, nullptr);
        FILETIME want = LocalTime(2001, 2, 3, 4, 5, 6);
        SetFileTime(h, &want, nullptr, nullptr);
        CloseHandle(h);
        keeps = Ticks(TimesOf(path).created) == Ticks(want) ? 1 : 0;
        DeleteFileA(path.c_str());
        printf("(this platform %s creation times)\n", keeps ? "keeps" : "does not keep");
    }
    return keeps == 1;
}

}  // namespace

// ---- Strings ----

TEST(InstStrings, JoinPath)
{
    struct Row {
        const char *folder, *name, *joined;
    } rows[] = {
        {"", "a.txt", "a.txt"},
        {"C:\\x", "a.txt", "C:\\x\\a.txt"},
        {"C:\\x\\", "a.txt", "C:\\x\\a.txt"},
        {"C:\\", "sub\\a.txt", "C:\\sub\\a.txt"},
        {"rel", "a", "rel\\a"},
    };
    for (const Row &r : rows) {
        char out[INST_PATH_SIZE];
        ASSERT_EQ(InstJoinPath(out, sizeof out, r.folder, r.name), 1);
        EXPECT_STREQ(out, r.joined) << r.folder << " + " << r.name;
    }
    char small[8];
    EXPECT_EQ(InstJoinPath(small, sizeof small, "C:\\abc", "d.txt"), 0);
    EXPECT_STREQ(small, "");
}

TEST(InstStrings, FindCharAndWords)
{
    const char *text = "C:\\a\\b.txt";
    EXPECT_EQ(StrFindChar(text, (int)strlen(text), '\\', 1), 2);
    EXPECT_EQ(StrFindChar(text, (int)strlen(text), '\\', 0), 4);
    EXPECT_EQ(StrFindChar(text, (int)strlen(text), '/', 0), -1);

    struct Row {
        const char *text;
        int quotes;
        const char *word;
        int result;
        int end;
    } rows[] = {
        {"  copy a b", 0, "copy", 1, 6},
        {",=\tCOPY,x", 0, "COPY", 1, 7},
        {"\"a b\" c", 1, "a b", 1, 5},
        {"'x=y' z", 1, "x=y", 1, 5},
        {"\"a b\" c", 0, "\"a", 1, 2},
        {"\"\" dst", 1, "", 1, 2},
        {"   ", 1, "", 0, 3},
        {"", 0, "", 0, 0},
    };
    for (const Row &r : rows) {
        char word[64];
        int end = -1;
        int got = r.quotes ? StrNextToken(r.text, word, sizeof word, &end)
                           : StrNextWord(r.text, word, sizeof word, &end);
        EXPECT_EQ(got, r.result) << r.text;
        EXPECT_STREQ(word, r.word) << r.text;
        EXPECT_EQ(end, r.end) << r.text;
    }
    char tiny[4];
    int end = 0;
    EXPECT_EQ(StrNextWord("abcdef", tiny, sizeof tiny, &end), 0) << "a word longer than its field";
}

TEST(InstStrings, DoubleByteTrailBackslash)
{
    // Only meaningful in the Japanese code page (the installer_core_ja run, which alone
    // runs it).
    if (!JapaneseSession())
        return;
    // 表 is 0x95 0x5C: its trail byte is a backslash and must not count as one.
    const char *text = "C:\\表\\表";
    ASSERT_EQ((unsigned char)text[3], 0x95);
    ASSERT_EQ(text[4], '\\');
    EXPECT_EQ(StrFindChar(text, (int)strlen(text), '\\', 0), 5);
    char out[INST_PATH_SIZE];
    ASSERT_EQ(InstJoinPath(out, sizeof out, "C:\\表", "a.txt"), 1);
    EXPECT_STREQ(out, "C:\\表\\a.txt") << "a folder ending in 表 does not end in a backslash";
    char word[32];
    int end = 0;
    ASSERT_EQ(StrNextWord("表示 x", word, sizeof word, &end), 1);
    EXPECT_STREQ(word, "表示");
    EXPECT_EQ(InstIsSafeMemberName("表\\a.txt"), 1);
    EXPECT_EQ(InstIsSafeMemberName("表..\\a.txt"), 1) << "0x5C of 表 followed by dots is no part";
}

TEST(InstStrings, ProgressPosition)
{
    EXPECT_EQ(InstProgressPos(2500000, 10000000), 2500);
    EXPECT_EQ(InstProgressPos(0, 10000000), 0);
    EXPECT_EQ(InstProgressPos(10000000, 10000000), 10000);
    EXPECT_EQ(InstProgressPos(20000000, 10000000), 10000) << "capped";
    EXPECT_EQ(InstProgressPos(1, 3), 3333);
    EXPECT_EQ(InstProgressPos(2, 3), 6667) << "rounded";
    EXPECT_EQ(InstProgressPos(5000000000ull, 4000000000u), 10000);
    EXPECT_EQ(InstProgressPos(123, 0), 0) << "a total of 0 shows no progress";
}

TEST(InstStrings, MemberTimes)
{
    // The member's date and time are local DOS values (two-second steps).
    struct Row {
        int y, mo, d, h, mi, s;
    } rows[] = {{2001, 2, 3, 4, 5, 6}, {1999, 12, 31, 23, 59, 58}, {1980, 1, 1, 0, 0, 0},
                {2020, 2, 29, 12, 0, 0}, {2107, 12, 31, 23, 59, 58}};
    for (const Row &r : rows) {
        uint16_t date = (uint16_t)(((r.y - 1980) << 9) | (r.mo << 5) | r.d);
        uint16_t time = (uint16_t)((r.h << 11) | (r.mi << 5) | (r.s / 2));
        FILETIME t;
        ASSERT_EQ(InstMemberTime(date, time, &t), 1) << r.y;
        EXPECT_EQ(Ticks(t), Ticks(LocalTime(r.y, r.mo, r.d, r.h, r.mi, r.s))) << r.y;
    }
}

// ---- Package ----

TEST(InstPackageRead, BuilderPackageReadsBack)
{
    InstPackage p;
    InstInitPackage(&p);
    ASSERT_EQ(InstReadPackage(&p, Fixture("strings.pkg").c_str()), 1);
    const InstHalf &ja = p.half[0];
    EXPECT_STREQ(ja.title, "グリモラ表示");
    EXPECT_STREQ(ja.version, "バージョン 1.00");
    EXPECT_STREQ(ja.notice, "著作権表示");
    EXPECT_STREQ(ja.folder, "%ProgramFiles%\\表示\\Glimmora");
    ASSERT_EQ(ja.checkCount, 3);
    EXPECT_EQ(ja.checks[0].kind, 1u);
    EXPECT_STREQ(ja.checks[0].name, "GlimmoClass");
    EXPECT_STREQ(ja.checks[0].message, "起動中です");
    EXPECT_EQ(ja.checks[1].kind, 0u);
    EXPECT_STREQ(ja.checks[1].name, "a.txt");
    EXPECT_EQ(ja.checks[2].kind, 7u) << "unknown kinds are kept (and ignored by their users)";
    ASSERT_EQ(ja.commandCount, 2);
    EXPECT_STREQ(ja.commands[0].command, "copy a.txt \"b c.txt\"");
    EXPECT_EQ(ja.commands[0].wait, 0u);
    EXPECT_STREQ(ja.commands[1].command, "probe.exe");
    EXPECT_EQ(ja.commands[1].wait, 1u);

    const InstHalf &en = p.half[1];
    EXPECT_STREQ(en.title, "Glimmora Test");
    EXPECT_STREQ(en.folder, "%ProgramFiles%\\Glimmora");
    EXPECT_EQ(strlen(en.notice), 511u) << "511 characters fit the field";
    EXPECT_EQ(std::string(en.notice).substr(508), "END");
    ASSERT_EQ(en.checkCount, 2);
    EXPECT_STREQ(en.checks[1].message, "It is missing");
    ASSERT_EQ(en.commandCount, 3);
    EXPECT_STREQ(en.commands[2].command, "") << "an empty reference is an empty string";
    // total = the sum of the gcab cabinet's members
    EXPECT_EQ(p.totalSize, 3u * 14 + 100000 + 4 + 0 + 300000);
    InstFreePackage(&p);
    EXPECT_EQ(p.half[0].checkCount, 0);
    EXPECT_EQ(p.half[0].checks, nullptr);
}

TEST(InstPackageRead, DamagedAndHostilePackagesAreRefused)
{
    const char *bad[] = {
        "bad_cut.pkg",        // cut short: no trailer at the end
        "bad_tiny.pkg",       // shorter than a trailer
        "bad_tag.pkg",        // wrong tag
        "bad_counts.pkg",     // more checks than the table holds
        "bad_hugecount.pkg",  // a count whose entries wrap 32 bits
        "bad_table.pkg",      // a table past the end of the file
        "bad_smalltable.pkg", // a table smaller than its fixed part
        "bad_strref.pkg",     // a string past the end of the file
        "bad_strwrap.pkg",    // a string offset that wraps 32 bits
        "bad_long.pkg",       // a string of 512 characters
        "no such file.pkg",   // missing
    };
    for (const char *name : bad) {
        InstPackage p;
        InstInitPackage(&p);
        EXPECT_EQ(InstReadPackage(&p, Fixture(name).c_str()), 0) << name;
        EXPECT_EQ(p.half[0].checks, nullptr) << name << ": nothing kept of a refused package";
        EXPECT_EQ(p.half[1].commands, nullptr) << name;
        EXPECT_STREQ(p.half[0].title, "") << name;
    }
    InstPackage p;
    InstInitPackage(&p);
    EXPECT_EQ(InstReadPackage(&p, Fixture("upper_tag.pkg").c_str()), 1)
        << "the tag is compared without regard to case";
    InstFreePackage(&p);
}

TEST(InstPackageRead, CopyCabinetGivesTheCabinetBytes)
{
    std::string folder = FreshFolder("copycab");
    std::string out = folder + "\\copy.cab";
    ASSERT_EQ(InstCopyCabinet(out.c_str(), Fixture("strings.pkg").c_str()), 1);
    EXPECT_EQ(ReadBytes(out), ReadBytes(Fixture("tree.cab")));
    // replaced, not appended to
    ASSERT_EQ(InstCopyCabinet(out.c_str(), Fixture("strings.pkg").c_str()), 1);
    EXPECT_EQ(ReadBytes(out), ReadBytes(Fixture("tree.cab")));
    EXPECT_EQ(InstCopyCabinet(out.c_str(), Fixture("bad_cabrange.pkg").c_str()), 0)
        << "a cabinet said to run past the file";
    EXPECT_EQ(InstCopyCabinet(out.c_str(), Fixture("bad_tag.pkg").c_str()), 0);
}

// ---- Extraction ----

TEST(InstExtract, GcabCabinetByteForByteWithTimes)
{
    std::string folder = FreshFolder("tree");
    ULONGLONG before = NowTicks();
    ASSERT_EQ(InstExtractCabinet(Fixture("tree.cab").c_str(), folder.c_str(), nullptr, nullptr,
                                 nullptr), 1);
    ULONGLONG after = NowTicks();
    std::vector<std::string> want = {"a.txt", "sub\\b.bin", "sub\\deep\\c.txt",
                                     "sub\\deep\\empty.txt", "zeros.bin"};
    EXPECT_EQ(ListFiles(folder), want);
    for (const std::string &name : want) {
        std::string src = Fixture("tree\\" + name);
        EXPECT_EQ(ReadBytes(folder + "\\" + name), ReadBytes(src)) << name;
    }
    struct Row {
        const char *name;
        int y, mo, d, h, mi, s;
    } rows[] = {
        {"a.txt", 2001, 2, 3, 4, 5, 6},
        {"sub\\b.bin", 2010, 7, 8, 9, 10, 12},
        {"sub\\deep\\c.txt", 1999, 12, 31, 23, 59, 58},
        {"zeros.bin", 2015, 6, 15, 18, 30, 44},
    };
    bool keeps = PlatformKeepsCreationTimes();
    for (const Row &r : rows) {
        FileTimes t = TimesOf(folder + "\\" + r.name);
        if (keeps) {
            EXPECT_EQ(Ticks(t.created), Ticks(LocalTime(r.y, r.mo, r.d, r.h, r.mi, r.s)))
                << r.name << ": creation time is the member's time";
        }
        EXPECT_GE(Ticks(t.written) + 2 * kSecond, before) << r.name << ": written now";
        EXPECT_LE(Ticks(t.written), after + 2 * kSecond) << r.name;
    }
    EXPECT_EQ(GetFileAttributesA((folder + "\\a.txt").c_str()), (DWORD)FILE_ATTRIBUTE_ARCHIVE);
}

// Members and a cabinet larger than the buffers the extraction reads and writes through:
// every byte arrives, into a fresh folder and over the files of the run before.
TEST(InstExtract, MembersLargerThanTheBuffers)
{
    std::string folder = FreshFolder("large");
    const char *names[] = {"big\\mixed.bin", "big\\noise.bin", "small.txt"};
    for (int run = 0; run < 2; run++) {
        ASSERT_EQ(InstExtractCabinet(Fixture("large.cab").c_str(), folder.c_str(), nullptr,
                                     nullptr, nullptr), 1) << "run " << run;
        for (const char *name : names) {
            std::string got = ReadBytes(folder + "\\" + name);
            std::string want = ReadBytes(Fixture(std::string("large\\") + name));
            ASSERT_GT(want.size(), 0u) << name;
            EXPECT_TRUE(got == want) << name << ": " << got.size() << " bytes, want "
                                     << want.size() << " (run " << run << ")";
        }
    }
}

TEST(InstExtract, AttributesAreMasked)
{
    std::string folder = FreshFolder("attr");
    ASSERT_EQ(InstExtractCabinet(Fixture("attr.cab").c_str(), folder.c_str(), nullptr, nullptr,
                                 nullptr), 1);
    // Read-only, hidden and system as the member has them; nothing outside the mask
    // (the exec member's 0x40). (Wine reports the archive bit on every file.)
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const DWORD allowed = kept | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL;
    struct Row {
        const char *name;
        DWORD attr;
    } rows[] = {
        {"ro.txt", FILE_ATTRIBUTE_READONLY},
        {"hidden.txt", FILE_ATTRIBUTE_HIDDEN},
        {"system.txt", FILE_ATTRIBUTE_SYSTEM},
        {"exec.txt", FILE_ATTRIBUTE_READONLY},
        {"plain.txt", 0},
    };
    for (const Row &r : rows) {
        std::string path = folder + "\\" + r.name;
        DWORD attr = GetFileAttributesA(path.c_str());
        EXPECT_EQ(attr & kept, r.attr) << r.name;
        EXPECT_EQ(attr & ~allowed, 0u) << r.name;
        FileTimes t = TimesOf(path);
        if (PlatformKeepsCreationTimes()) {
            EXPECT_EQ(Ticks(t.created), Ticks(LocalTime(2003, 4, 5, 6, 7, 8))) << r.name;
        }
    }
    EXPECT_NE(GetFileAttributesA((folder + "\\ro.txt").c_str()) & FILE_ATTRIBUTE_ARCHIVE, 0u);
    EXPECT_EQ(ReadBytes(folder + "\\exec.txt"), "exec bit set");
    // Extracting again replaces the read-only file.
    ASSERT_EQ(InstExtractCabinet(Fixture("attr.cab").c_str(), folder.c_str(), nullptr, nullptr,
                                 nullptr), 1);
    EXPECT_EQ(ReadBytes(folder + "\\ro.txt"), "read only");
    EXPECT_NE(GetFileAttributesA((folder + "\\ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST(InstExtract, SubfolderInFreshFolderAndReservedMembers)
{
    std::string base = FreshFolder("fresh");
    InstHalf half = {};
    std::string folder = base + "\\new one\\level two";
    lstrcpynA(half.folder, folder.c_str(), sizeof half.folder);
    ASSERT_EQ(InstInstallFiles(&half, Fixture("tree.cab").c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(ReadBytes(folder + "\\sub\\deep\\c.txt"), "deep");

    std::string reserved = base + "\\reserved";
    lstrcpynA(half.folder, reserved.c_str(), sizeof half.folder);
    ASSERT_EQ(InstInstallFiles(&half, Fixture("reserved.cab").c_str(), nullptr, nullptr), 1);
    std::vector<std::string> want = {"readme.txt"};
    EXPECT_EQ(ListFiles(reserved), want) << "$, $BMP and $mask are never installed";
}

TEST(InstExtract, SplashMembersOnly)
{
    std::string folder = FreshFolder("splash");
    std::string cab = folder + "\\BS1.tmp";
    ASSERT_TRUE(CopyFileA(Fixture("splash.cab").c_str(), cab.c_str(), FALSE));
    char picture[INST_PATH_SIZE], mask[INST_PATH_SIZE];
    ASSERT_EQ(InstExtractSplash(picture, mask, cab.c_str()), 1);
    EXPECT_EQ(std::string(picture), folder + "\\$bmp");
    EXPECT_EQ(std::string(mask), folder + "\\$mask");
    std::vector<std::string> want = {"$bmp", "$mask", "BS1.tmp"};
    EXPECT_EQ(ListFiles(folder), want) << "nothing but the splash members";

    // A cabinet with "$BMP" but no "$bmp"... of the same case, and one with neither.
    std::string other = FreshFolder("splash2");
    std::string cab2 = other + "\\BS2.tmp";
    ASSERT_TRUE(CopyFileA(Fixture("tree.cab").c_str(), cab2.c_str(), FALSE));
    EXPECT_EQ(InstExtractSplash(picture, mask, cab2.c_str()), 0);
    EXPECT_STREQ(picture, "");
    EXPECT_STREQ(mask, "");
    std::vector<std::string> only = {"BS2.tmp"};
    EXPECT_EQ(ListFiles(other), only);
}

TEST(InstExtract, UnsafeNamesWriteNothingOutside)
{
    const char *cabs[] = {"evil_dotdot",   "evil_deep",     "evil_slash",     "evil_drive",
                          "evil_drive_rel", "evil_abs",     "evil_unc",       "evil_dots",
                          "evil_stream",   "evil_nul",      "evil_com1",      "evil_aux_sub",
                          "evil_lpt_dots", "evil_con_blank", "evil_prn_deep"};
    for (const char *name : cabs) {
        std::string base = FreshFolder(std::string("evil\\") + name);
        std::string folder = base + "\\target";
        TestMakeDirs(folder);
        // run from inside the folder: a drive-relative name would land here
        char saved[MAX_PATH];
        GetCurrentDirectoryA(sizeof saved, saved);
        SetCurrentDirectoryA(folder.c_str());
        int ok = InstExtractCabinet((Fixture(name) + ".cab").c_str(), folder.c_str(), nullptr,
                                    nullptr, nullptr);
        SetCurrentDirectoryA(saved);
        EXPECT_EQ(ok, 0) << name;
        EXPECT_EQ(InstLastReason(), INST_REASON_UNSAFE_NAME) << name;
        EXPECT_STRNE(InstLastReasonName(), "") << name;
        std::vector<std::string> inside = {"target\\ok.txt"};
        EXPECT_EQ(ListFiles(base), inside) << name << ": only the good member, inside";
        for (const char *evil : {"C:\\evil4.txt", "C:\\evil6.txt", "C:\\windows\\evil5.txt"})
            EXPECT_EQ(GetFileAttributesA(evil), INVALID_FILE_ATTRIBUTES) << name << " " << evil;
    }
    struct Row {
        const char *name;
        int safe;
    } rows[] = {
        {"a.txt", 1}, {"sub\\a.txt", 1}, {"sub/a.txt", 1}, {"a..b.txt", 1}, {".hidden", 1},
        {".\\a.txt", 1}, {"..", 0}, {"..\\a", 0}, {"a\\..", 0}, {"a/../b", 0}, {". .\\a", 0},
        {"\\a", 0}, {"/a", 0}, {"C:a", 0}, {"a:b", 0}, {"", 0}, {"... \\a", 0},
        // device names, in any part, any case, with an extension, with the dots and
        // blanks the system strips
        {"NUL", 0}, {"nul.txt", 0}, {"sub\\aux.txt", 0}, {"CON\\a.txt", 0}, {"a/Prn", 0},
        {"COM1", 0}, {"com9.dat", 0}, {"LPT1 ", 0}, {"lpt5.", 0}, {"aux .txt", 0},
        {"con.tar.gz", 0}, {"nul...", 0},
        // ... and names that only look like them
        {"COM10", 1}, {"COM0", 1}, {"LPT", 1}, {"console.txt", 1}, {"nul1", 1}, {"xaux", 1},
        {"sub\\auxiliary\\con_.txt", 1}, {"a.nul", 1}, {"CO M1", 1},
    };
    for (const Row &r : rows)
        EXPECT_EQ(InstIsSafeMemberName(r.name), r.safe) << r.name;
}

// A cabinet that breaks off inside a member (cut short, or a member said to be larger
// than its data) fails, and the file that member would have replaced is as it was: a
// failed update never costs a working installation, and leaves no temporary file.
TEST(InstExtract, FailedMemberLeavesTheOldFile)
{
    struct Row {
        const char *cab;  // breaks off inside sub\app.bin
        DWORD oldAttr;    // attributes of the installed copy
    } rows[] = {
        {"update_cut.cab", FILE_ATTRIBUTE_NORMAL},
        {"update_long.cab", FILE_ATTRIBUTE_NORMAL},
        {"update_cut.cab", FILE_ATTRIBUTE_READONLY},
    };
    for (const Row &r : rows) {
        std::string folder = FreshFolder("update");
        TestMakeDirs(folder + "\\sub");
        std::string app = folder + "\\sub\\app.bin";
        ASSERT_TRUE(TestWriteFile(app, "old working copy", 16));
        SetFileAttributesA(app.c_str(), r.oldAttr);
        EXPECT_EQ(InstExtractCabinet(Fixture(r.cab).c_str(), folder.c_str(), nullptr, nullptr,
                                     nullptr), 0) << r.cab;
        std::string kept = ReadBytes(app);
        EXPECT_TRUE(kept == "old working copy")
            << r.cab << ": the old file is intact (" << kept.size() << " bytes)";
        EXPECT_EQ(GetFileAttributesA(app.c_str()) & FILE_ATTRIBUTE_READONLY,
                  r.oldAttr & FILE_ATTRIBUTE_READONLY) << r.cab;
        std::vector<std::string> after = {"keep.txt", "sub\\app.bin"};
        EXPECT_EQ(ListFiles(folder), after) << r.cab << ": the member before stays, nothing else";

        // The whole cabinet then replaces it (read-only or not), leaving nothing else.
        ASSERT_EQ(InstExtractCabinet(Fixture("update.cab").c_str(), folder.c_str(), nullptr,
                                     nullptr, nullptr), 1) << r.cab;
        EXPECT_EQ(ReadBytes(app).size(), 100000u) << r.cab;
        EXPECT_EQ(ReadBytes(folder + "\\keep.txt"), "new keep");
        EXPECT_EQ(ListFiles(folder), after) << r.cab;
    }

    // Into a fresh folder: no part of the member under its name, no temporary file.
    std::string fresh = FreshFolder("update_fresh");
    EXPECT_EQ(InstExtractCabinet(Fixture("update_long.cab").c_str(), fresh.c_str(), nullptr,
                                 nullptr, nullptr), 0);
    std::vector<std::string> kept = {"keep.txt"};
    EXPECT_EQ(ListFiles(fresh), kept);

    // An MSZIP cabinet cut inside its second member, over a complete earlier installation.
    std::string large = FreshFolder("update_large");
    ASSERT_EQ(InstExtractCabinet(Fixture("large.cab").c_str(), large.c_str(), nullptr, nullptr,
                                 nullptr), 1);
    EXPECT_EQ(InstExtractCabinet(Fixture("large_cut.cab").c_str(), large.c_str(), nullptr,
                                 nullptr, nullptr), 0);
    std::vector<std::string> all = {"big\\mixed.bin", "big\\noise.bin", "small.txt"};
    EXPECT_EQ(ListFiles(large), all);
    for (const std::string &name : all) {
        std::string got = ReadBytes(large + "\\" + name);
        EXPECT_TRUE(got == ReadBytes(Fixture("large\\" + name)))
            << name << ": " << got.size() << " bytes";
    }
}

namespace {

struct ProgressLog {
    std::string folder;                 // where the members go
    std::vector<int> positions;         // bar position after each report
    std::vector<int> existedBefore;     // whether the member's file was there already
    uint64_t sum = 0;
    uint32_t total = 0;
};

void LogProgress(void *context, uint32_t size)
{
    ProgressLog *log = (ProgressLog *)context;
    log->sum += size;
    log->positions.push_back(InstProgressPos(log->sum, log->total));
    std::string name = log->positions.size() == 1 ? "big1.bin" : "big2.bin";
    log->existedBefore.push_back(
        GetFileAttributesA((log->folder + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES);
}

}  // namespace

TEST(InstExtract, ProgressMovesBeforeEachMember)
{
    ProgressLog log;
    log.folder = FreshFolder("progress");
    log.total = 10000000;
    ASSERT_EQ(InstExtractCabinet(Fixture("progress.cab").c_str(), log.folder.c_str(), nullptr,
                                 LogProgress, &log), 1);
    std::vector<int> want = {2500, 10000};
    EXPECT_EQ(log.positions, want);
    std::vector<int> none = {0, 0};
    EXPECT_EQ(log.existedBefore, none) << "the bar moves before the member is written";

    ProgressLog zero;
    zero.folder = FreshFolder("progress0");
    zero.total = 0;
    ASSERT_EQ(InstExtractCabinet(Fixture("progress.cab").c_str(), zero.folder.c_str(), nullptr,
                                 LogProgress, &zero), 1);
    std::vector<int> still = {0, 0};
    EXPECT_EQ(zero.positions, still) << "a total of 0 shows no progress";
}

TEST(InstExtract, NotACabinetFails)
{
    std::string folder = FreshFolder("notcab");
    EXPECT_EQ(InstExtractCabinet(Fixture("strings.pkg").c_str(), folder.c_str(), nullptr, nullptr,
                                 nullptr), 0);
    EXPECT_EQ(InstExtractCabinet(Fixture("nothing.cab").c_str(), folder.c_str(), nullptr, nullptr,
                                 nullptr), 0);
    EXPECT_TRUE(ListFiles(folder).empty());
    // A cabinet cut in its data: the members before the cut may stay, the call fails.
    std::string cut = folder + "\\..\\cut.cab";
    std::string bytes = ReadBytes(Fixture("tree.cab"));
    ASSERT_TRUE(TestWriteFile(cut, bytes.data(), bytes.size() / 2));
    EXPECT_EQ(InstExtractCabinet(cut.c_str(), folder.c_str(), nullptr, nullptr, nullptr), 0);
}

// ---- Program Files folder ----

TEST(InstFolder, ProgramFilesExpansion)
{
    char expected[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, expected), S_OK);
    char pf[INST_STR_SIZE];
    InstProgramFilesFolder(pf);
    EXPECT_STRCASEEQ(pf, expected) << "the system's own Program Files folder";

    struct Row {
        const char *in;
        std::string out;
    } rows[] = {
        {"%ProgramFiles%\\Glimmora", std::string(expected) + "\\Glimmora"},
        {"%ProgramFiles%Glimmora", std::string(expected) + "\\Glimmora"},
        {"%ProgramFiles%", expected},
        {"%ProgramFiles%\\", expected},
        {"D:\\Glimmora", "D:\\Glimmora"},
        {"x%ProgramFiles%", "x%ProgramFiles%"},
    };
    for (const Row &r : rows) {
        char folder[INST_STR_SIZE];
        lstrcpynA(folder, r.in, sizeof folder);
        InstExpandFolder(folder);
        EXPECT_STRCASEEQ(folder, r.out.c_str()) << r.in;
    }
}
