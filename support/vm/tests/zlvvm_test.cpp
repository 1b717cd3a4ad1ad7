// zlvVM inside one process: the temporary folder, mailbox names and their sweep, the
// message file's layout, damaged message files and failed deliveries.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "peer_protocol.h"
#include "testutil.h"
#include "vm_internal.h"
#include "vm_testutil.h"

// Runs both ends of zlvVM on one thread: the tests send or post between hidden windows of their
// own and then inspect what TestProc recorded. A send reaches TestProc before it returns, while a
// posted message waits until PumpUntil dispatches it. TestProc copies the raw message file,
// translates it and appends an Arrival to the shared static list, and the shared answer decides
// whether it does so or refuses. Both statics outlive a test, so the fixture resets them before
// each of its tests. A window needs ZlvVMPrologue before it can send, and ZlvVMEpilogue takes its
// mailbox away again.
std::vector<Arrival> TestWindows::arrivals;
LRESULT TestWindows::answer = 1;

namespace {

LRESULT CALLBACK TestProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != ZLVVM_MSG_ARRIVED)
        return DefWindowProcA(w, msg, wParam, lParam);
    // A refusal returns before the file is touched, so the message file stays in the sender's
    // mailbox and no Arrival is recorded. Tests that count arrivals rely on this.
    if (TestWindows::answer == 0)
        return 0;
    Arrival a = {};
    a.window = w;
    a.wParam = wParam;
    a.lParam = lParam;
    // lParam is the sender and wParam the sequence number, which together name the file. It has to
    // be read before the translation below, because a translated file is removed.
    a.file = TestReadFile(MessageFileOf((HWND)lParam, (long)(int)wParam));
    ZlvVMRecord *r = nullptr;
    a.translated = ZlvVMTranslateMessage(w, msg, wParam, lParam, &r);
    if (r) {
        a.header = *r;
        // Without data both ends of the range are null, which gives an empty vector. The bytes
        // must be copied here because they lie in the same block as the record, which RasFree
        // releases.
        a.data.assign((BYTE *)r->data, (BYTE *)r->data + (r->data ? r->dataSize : 0));
        // This comparison needs the live record, so its result is stored as a flag. After RasFree
        // the data pointer copied into a.header must not be followed; tests read a.data instead.
        a.dataPointerRight = r->data == (r->dataSize ? (BYTE *)r + ZLVVM_HEADER_SIZE : nullptr);
        RasFree(r);
    }
    TestWindows::arrivals.push_back(a);
    return TestWindows::answer;
}

}  // namespace

// Makes the window only. The caller has to give it a mailbox with ZlvVMPrologue, and to destroy it
// on the same thread.
HWND MakeTestWindow()
{
    // A class name can be registered only once per process, while tests call this function many
    // times.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = TestProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ZlvVMTestClass";
        RegisterClassA(&wc);
        registered = true;
    }
    return CreateWindowA("ZlvVMTestClass", "zlvVM test", WS_POPUP, 0, 0, 10, 10, nullptr,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Tests done() before every wait, so a condition that already holds returns at once without
// dispatching anything. One round may dispatch several messages before done() is asked again.
bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction stays right when the tick counter wraps: a start of 0xFFFFFFF0 and
        // a present count of 0x10 give 32 ms.
        DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs)
            return done();
        // Waits in slices of at most 50 ms, so a condition that changes without a message to this
        // thread, such as another process ending, is still noticed. The last slice is cut to the
        // time left: with a limit of 60000 and 59980 spent it is 20 ms.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - spent < 50 ? timeoutMs - spent : 50,
                                  QS_ALLINPUT);
        MSG m;
        // The queue must be emptied here, because the wait above wakes for new input and not for
        // messages that an earlier look has already seen.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    return true;
}

namespace {

// Gives each test two windows with mailboxes. The handles start as null because TearDown runs even
// when SetUp stops at a failed assertion. A test may call ZlvVMEpilogue on either window itself;
// TearDown then simply calls it again.
class ZlvVMTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestWindows::arrivals.clear();
        TestWindows::answer = 1;
        sender = MakeTestWindow();
        receiver = MakeTestWindow();
        ASSERT_TRUE(sender && receiver);
        ASSERT_EQ(ZlvVMPrologue(sender), 1);
        ASSERT_EQ(ZlvVMPrologue(receiver), 1);
    }
    void TearDown() override
    {
        // The mailbox name is derived from the window handle, so the epilogues come while both
        // handles still belong to these windows.
        ZlvVMEpilogue(sender);
        ZlvVMEpilogue(receiver);
        DestroyWindow(sender);
        DestroyWindow(receiver);
    }
    // Sends data from sender to receiver; the arrival's wParam (sequence number).
    long SendOne(const std::string &data)
    {
        // Comparing with the earlier count lets one test call this repeatedly. The result is -1
        // when the send brought no arrival or more than one, which no real sequence number can be
        // confused with.
        size_t before = TestWindows::arrivals.size();
        EXPECT_EQ(ZlvVMSendMessage(sender, receiver, WM_COMMAND, 7, 9, data.data(), (int)data.size()), 1);
        if (TestWindows::arrivals.size() != before + 1)
            return -1;
        return (long)TestWindows::arrivals.back().wParam;
    }
    HWND sender = nullptr;
    HWND receiver = nullptr;
};

// ---------------------------------------------------------------------------
// The temporary folder
// ---------------------------------------------------------------------------

TEST(ZlvVMTempDir, IsTheWindowsTempFolderAndCached)
{
    const char *dir = ZlvVMgetTempDir();
    EXPECT_STREQ(dir, PlatformTempDir().c_str());
    EXPECT_TRUE(FolderExists(dir));
    // Compares the pointers, not the text: the second call has to hand back the very same buffer.
    EXPECT_EQ(ZlvVMgetTempDir(), dir);
}

// An existing "tmp" wins over "temp"; with neither present, "temp" is made under the given folder;
// if that fails too, the result is the relative "temp". Each folder prepared here leads to a
// different step of that order.
TEST(ZlvVMTempDir, CandidatesInOrder)
{
    std::string base = TestWorkPath("tempdir");
    std::string withTmp = base + "\\withtmp";
    std::string withBoth = base + "\\withboth";
    std::string bare = base + "\\bare";
    TestMakeDirs(withTmp + "\\tmp");
    TestMakeDirs(withBoth + "\\tmp");
    TestMakeDirs(withBoth + "\\temp");
    TestMakeDirs(bare);
    // A folder left by an earlier run would hide whether the call makes "temp" itself. When there
    // is none, this fails without effect.
    RemoveDirectoryA((bare + "\\temp").c_str());
    char out[kVmFolderSize];

    VmWorkOutTempDir(withTmp.c_str(), out);
    EXPECT_EQ(std::string(out), withTmp + "\\tmp");
    VmWorkOutTempDir((withTmp + "\\").c_str(), out);  // a root-like trailing backslash
    EXPECT_EQ(std::string(out), withTmp + "\\tmp");
    VmWorkOutTempDir(withBoth.c_str(), out);
    EXPECT_EQ(std::string(out), withBoth + "\\tmp");
    VmWorkOutTempDir(bare.c_str(), out);  // "temp" is made
    EXPECT_EQ(std::string(out), bare + "\\temp");
    EXPECT_TRUE(FolderExists(bare + "\\temp"));

    // Neither can be used: the relative "temp", made in the current folder.
    char cwd[MAX_PATH];
    // The current folder belongs to the whole process, so it is saved here and put back at the
    // end; otherwise later relative paths would resolve under the work folder.
    GetCurrentDirectoryA(sizeof(cwd), cwd);
    ASSERT_TRUE(SetCurrentDirectoryA(base.c_str()));
    RemoveDirectoryA("temp");
    // The parent "missing" does not exist either, so "temp" cannot be created below it and the
    // fallback is reached.
    VmWorkOutTempDir((base + "\\missing\\windows").c_str(), out);
    EXPECT_STREQ(out, "temp");
    EXPECT_TRUE(FolderExists(base + "\\temp"));
    // A null Windows folder goes straight to the same fallback. By now "temp" exists, so this also
    // covers a relative folder that need not be made.
    VmWorkOutTempDir(nullptr, out);
    EXPECT_STREQ(out, "temp");
    SetCurrentDirectoryA(cwd);
}

TEST(ZlvVMTempDir, DriveRootHasNoDoubledBackslash)
{
    // C:\ of the test prefix has no tmp folder; whatever it picks has one backslash.
    char out[kVmFolderSize];
    VmWorkOutTempDir("C:\\", out);
    EXPECT_TRUE(strcmp(out, "C:\\tmp") == 0 || strcmp(out, "C:\\temp") == 0) << out;
}

// In a double-byte code page the second byte of a character can be 0x5C. Looking at the last byte
// alone would cut such a character in half, so the function has to know where characters begin. In
// the case ending 83 5C 5C only the final byte is a separator, and only that one goes.
TEST(ZlvVMTempDir, TrailByteBackslashIsNotCut)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"C:\\", "C:"},
        {"C:\\x\\", "C:\\x"},
        {"C:\\x", "C:\\x"},
        {"C:\\\x95\x5c", "C:\\\x95\x5c"},          // 表: its trail byte is 0x5C
        {"C:\\\x83\x5c\\", "C:\\\x83\x5c"},        // ソ and a real backslash
        {"C:\\\x94\x5c\x94\x5c", "C:\\\x94\x5c\x94\x5c"},  // 能能
        {"", ""},
    };
    for (const Case &c : cases) {
        char buf[64];
        // The function shortens its argument in place, so each literal is first copied to a
        // writable buffer.
        strcpy(buf, c.in);
        VmDropTrailingBackslash(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

// Either letter case and any length from one to eight digits can be read. The minus sign needs its
// own case because strtoul would accept it: "-1234" would become 0xFFFFEDCC, a plausible handle.
TEST(ZlvVMNames, MailboxFolderNamesReadAsWindows)
{
    struct Case {
        const char *name;
        int readable;
        DWORD window;
    } cases[] = {
        {"zlvvm000002a4.vm", 1, 0x2a4},
        {"zlvvm000002A4.vm", 1, 0x2a4},
        {"zlvvm00001234.vm", 1, 0x1234},
        {"zlvvmffffffff.vm", 1, 0xffffffff},
        {"zlvvm1.vm", 1, 1},
        {"zlvvm0000zzzz.vm", 0, 0},
        {"zlvvm.vm", 0, 0},
        {"zlvvm-1234.vm", 0, 0},
        {"zlvvm1000002a4.vm", 0, 0},  // nine digits: no 32-bit handle
    };
    for (const Case &c : cases) {
        DWORD w = 0;
        EXPECT_EQ(VmMailboxWindow(c.name, &w), c.readable) << c.name;
        // The window value is defined only for a readable name, so it is not examined for the
        // others.
        if (c.readable) {
            EXPECT_EQ(w, c.window) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------
// Mailboxes
// ---------------------------------------------------------------------------

TEST(ZlvVMMailbox, PrologueMakesTheNamedFolderAndEpilogueRemovesIt)
{
    EXPECT_EQ(ZlvVMPrologue(nullptr), 0);
    EXPECT_EQ(ZlvVMEpilogue(nullptr), 0);
    HWND w = MakeTestWindow();
    ASSERT_TRUE(w);
    std::string box = MailboxOf(w);
    EXPECT_FALSE(FolderExists(box));
    EXPECT_EQ(ZlvVMPrologue(w), 1);
    // the name as the platform lists it: lower-case hexadecimal, eight digits
    WIN32_FIND_DATAA f;
    // FolderExists ignores letter case and would accept upper-case digits. The directory entry
    // shows the name as it was really stored.
    HANDLE h = FindFirstFileA(box.c_str(), &f);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FindClose(h);
    char want[32];
    snprintf(want, sizeof(want), "zlvvm%08lx.vm", (unsigned long)(UINT_PTR)w);
    EXPECT_STREQ(f.cFileName, want);
    EXPECT_EQ(ZlvVMPrologue(w), 1);  // again: the folder stays
    EXPECT_TRUE(FolderExists(box));
    // unread message files go with it
    TestWriteFile(box + "\\vm5.tmp", "x", 1);
    EXPECT_EQ(ZlvVMEpilogue(w), 1);
    EXPECT_FALSE(FolderExists(box));
    DestroyWindow(w);
}

TEST(ZlvVMMailbox, SweepRemovesOnlyDeadWindowsMailboxes)
{
    HWND live = MakeTestWindow();
    HWND gone = MakeTestWindow();
    HWND self = MakeTestWindow();
    ASSERT_TRUE(live && gone && self);
    ZlvVMPrologue(live);
    ZlvVMPrologue(gone);
    ZlvVMPrologue(self);
    DestroyWindow(gone);  // ended without its epilogue
    // The fixed handle values must belong to no window at this moment, or the sweep would rightly
    // keep their folders and the checks below would mislead.
    ASSERT_FALSE(IsWindow((HWND)0x1234));
    std::string temp = PlatformTempDir();
    std::string dead = temp + "\\zlvvm00001234.vm";
    std::string unreadable = temp + "\\zlvvm0000zzzz.vm";
    std::string deadWithOther = temp + "\\zlvvm00001238.vm";
    ASSERT_FALSE(IsWindow((HWND)0x1238));
    TestMakeDirs(dead);
    TestMakeDirs(unreadable);
    TestMakeDirs(deadWithOther);
    TestWriteFile(dead + "\\vm0.tmp", "abc", 3);
    TestWriteFile(unreadable + "\\vm0.tmp", "abc", 3);
    TestWriteFile(deadWithOther + "\\vm3.tmp", "abc", 3);
    TestWriteFile(deadWithOther + "\\notes.txt", "abc", 3);

    // One epilogue does both jobs: it removes the caller's own mailbox and then those whose names
    // give a window that no longer exists.
    EXPECT_EQ(ZlvVMEpilogue(self), 1);
    EXPECT_FALSE(FolderExists(MailboxOf(self)));
    EXPECT_FALSE(FolderExists(MailboxOf(gone)));
    EXPECT_FALSE(FolderExists(dead));
    EXPECT_TRUE(FolderExists(MailboxOf(live)));
    // No handle can be read from this name, so its owner cannot be checked and the sweep leaves
    // even the message file inside.
    EXPECT_TRUE(FileExists(unreadable + "\\vm0.tmp"));
    // only message files are removed; a folder holding anything else stays with it
    EXPECT_FALSE(FileExists(deadWithOther + "\\vm3.tmp"));
    EXPECT_TRUE(FileExists(deadWithOther + "\\notes.txt"));

    // The sweep deliberately leaves these two folders, so the test has to clear them out of the
    // shared temporary folder by hand.
    DeleteFileA((unreadable + "\\vm0.tmp").c_str());
    RemoveDirectoryA(unreadable.c_str());
    DeleteFileA((deadWithOther + "\\notes.txt").c_str());
    RemoveDirectoryA(deadWithOther.c_str());
    ZlvVMEpilogue(live);
    DestroyWindow(live);
    DestroyWindow(self);
}

TEST(ZlvVMMailbox, FreeAllDataRemovesEveryMailbox)
{
    HWND a = MakeTestWindow();
    HWND b = MakeTestWindow();
    ZlvVMPrologue(a);
    ZlvVMPrologue(b);
    std::string unreadable = PlatformTempDir() + "\\zlvvmnothex.vm";
    TestMakeDirs(unreadable);
    TestWriteFile(MailboxOf(a) + "\\vm1.tmp", "abc", 3);
    // Unlike the epilogue's sweep, this asks neither whether the window is alive nor whether the
    // name can be read: both live windows lose their mailboxes, and the folder without a valid
    // handle goes too.
    EXPECT_EQ(ZlvVMFreeAllData(), 1);
    EXPECT_FALSE(FolderExists(MailboxOf(a)));
    EXPECT_FALSE(FolderExists(MailboxOf(b)));
    EXPECT_FALSE(FolderExists(unreadable));
    DestroyWindow(a);
    DestroyWindow(b);
}

// ---------------------------------------------------------------------------
// Sending and translating
// ---------------------------------------------------------------------------

TEST_F(ZlvVMTest, FileLayoutByteForByte)
{
    const char data[] = "ab\\\x95\x5c\0z";
    // Drops the literal's closing zero but keeps the one inside, giving 7 bytes and a file of 35.
    // A length taken with strlen would stop at 5.
    const int size = sizeof(data) - 1;
    // The lParam has its top bit set, so a field that was narrowed or stored with the wrong width
    // would show in the words below.
    ASSERT_EQ(ZlvVMSendMessage(sender, receiver, WM_COMMAND, 0x9C50, (LPARAM)0x80000001, data, size), 1);
    ASSERT_EQ(TestWindows::arrivals.size(), 1u);
    const Arrival &a = TestWindows::arrivals[0];
    EXPECT_EQ(a.window, receiver);
    EXPECT_EQ(a.lParam, (LPARAM)sender);
    ASSERT_EQ(a.file.size(), 28u + size);
    EXPECT_EQ(Word(a.file, 0), (DWORD)(UINT_PTR)receiver);
    EXPECT_EQ(Word(a.file, 4), (DWORD)WM_COMMAND);
    EXPECT_EQ(Word(a.file, 8), 0x9C50u);
    EXPECT_EQ(Word(a.file, 12), 0x80000001u);
    EXPECT_EQ(Word(a.file, 16), (DWORD)(UINT_PTR)sender);
    EXPECT_EQ(Word(a.file, 20), (DWORD)size);
    // The pointer field is zero in the file, since an address means nothing to the reader;
    // translation fills it in the record.
    EXPECT_EQ(Word(a.file, 24), 0u);
    EXPECT_EQ(memcmp(a.file.data() + 28, data, size), 0);
    // the record carries the same, the file is gone
    EXPECT_EQ(a.translated, 1);
    EXPECT_EQ(a.header.receiver, receiver);
    EXPECT_EQ(a.header.message, (UINT)WM_COMMAND);
    EXPECT_EQ(a.header.wParam, (WPARAM)0x9C50);
    EXPECT_EQ(a.header.lParam, (LPARAM)0x80000001);
    EXPECT_EQ(a.header.sender, sender);
    EXPECT_EQ(a.header.dataSize, (DWORD)size);
    EXPECT_TRUE(a.dataPointerRight);
    EXPECT_EQ(std::string(a.data.begin(), a.data.end()), std::string(data, size));
    EXPECT_FALSE(FileExists(MessageFileOf(sender, (long)a.wParam)));
}

TEST_F(ZlvVMTest, EmptyDataGivesA28ByteFileAndNoDataPointer)
{
    ASSERT_EQ(ZlvVMSendMessage(sender, receiver, WM_COMMAND, 1, 2, nullptr, 0), 1);
    ASSERT_EQ(TestWindows::arrivals.size(), 1u);
    const Arrival &a = TestWindows::arrivals[0];
    EXPECT_EQ(a.file.size(), 28u);
    EXPECT_EQ(Word(a.file, 20), 0u);
    EXPECT_EQ(a.translated, 1);
    EXPECT_EQ(a.header.dataSize, 0u);
    // No data is reported as a null pointer, not as one just past the header.
    EXPECT_EQ(a.header.data, nullptr);
}

TEST_F(ZlvVMTest, SequenceNumbersFollowOnAndFailedSendsUseNone)
{
    // Nothing resets the counter between tests, so the starting number is taken from a real send
    // and later ones are compared with it.
    long first = SendOne("one");
    ASSERT_GE(first, 0);
    // nothing is written for these, and no number is used up
    EXPECT_EQ(ZlvVMSendMessage(nullptr, receiver, WM_COMMAND, 0, 0, "x", 1), 0);
    EXPECT_EQ(ZlvVMSendMessage(sender, nullptr, WM_COMMAND, 0, 0, "x", 1), 0);
    EXPECT_EQ(ZlvVMSendMessage(sender, receiver, WM_COMMAND, 0, 0, nullptr, 5), 0);
    EXPECT_EQ(ZlvVMSendMessage(sender, receiver, WM_COMMAND, 0, 0, "x", -1), 0);
    EXPECT_FALSE(FileExists(MessageFileOf(sender, first + 1)));
    EXPECT_FALSE(FileExists(MessageFileOf(nullptr, first + 1)));
    EXPECT_EQ(TestWindows::arrivals.size(), 1u);
    // a sender without a mailbox cannot write its file
    HWND nobox = MakeTestWindow();
    EXPECT_EQ(ZlvVMSendMessage(nobox, receiver, WM_COMMAND, 0, 0, "x", 1), 0);
    EXPECT_EQ(TestWindows::arrivals.size(), 1u);
    DestroyWindow(nobox);
    // The number follows directly although five sends failed in between. If first is 12, this one
    // gets 13 and the empty message 14.
    EXPECT_EQ(SendOne("two"), first + 1);
    EXPECT_EQ(SendOne(""), first + 2);
}

TEST_F(ZlvVMTest, TranslateOnlyTakes0x500AndEachFileOnce)
{
    ZlvVMRecord sentinel;
    // The sentinel shows that another message leaves the output pointer untouched, whereas a
    // failed translation of 0x500 sets it to null.
    ZlvVMRecord *r = &sentinel;
    EXPECT_EQ(ZlvVMTranslateMessage(receiver, 0x501, 0, (LPARAM)sender, &r), 0);
    EXPECT_EQ(r, &sentinel);

    TestWindows::answer = 0;  // the receiver leaves the file where it is
    EXPECT_EQ(ZlvVMSendMessage(sender, receiver, WM_COMMAND, 0, 0, "abc", 3), 0);
    TestWindows::answer = 1;
    // the newest file in the mailbox is the one just written
    long seq = SendOne("probe") - 1;
    // The refused send returned 0 but had already written its file and used a number. If that was
    // 41, the probe got 42 and seq is 41 again.
    ASSERT_TRUE(FileExists(MessageFileOf(sender, seq)));
    EXPECT_EQ(ZlvVMTranslateMessage(receiver, ZLVVM_MSG_ARRIVED, seq, (LPARAM)sender, &r), 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string((char *)r->data, r->dataSize), "abc");
    RasFree(r);
    // The first translation consumed the file, so the same arrival cannot be taken twice. The
    // pointer becomes null instead of still naming the freed record.
    EXPECT_EQ(ZlvVMTranslateMessage(receiver, ZLVVM_MSG_ARRIVED, seq, (LPARAM)sender, &r), 0);
    EXPECT_EQ(r, nullptr);
}

// Message files put into the shared folder by anyone: only a file whose data-size field
// equals the bytes after the header is used; every other one is dropped and removed.
TEST_F(ZlvVMTest, DamagedMessageFilesAreDroppedAndRemoved)
{
    // Builds the 28 header bytes in file order. Copying the words as they lie in memory is right
    // because the file is little-endian too.
    auto header = [&](DWORD dataSize, DWORD pointer) {
        std::vector<BYTE> b(28);
        DWORD words[7] = {(DWORD)(UINT_PTR)receiver, WM_COMMAND, 1, 2,
                          (DWORD)(UINT_PTR)sender, dataSize, pointer};
        memcpy(b.data(), words, 28);
        return b;
    };
    // Takes the vector by value and returns the longer copy, with the bytes 1, 2, 3 and so on
    // after the header.
    auto with = [](std::vector<BYTE> b, size_t extra) {
        for (size_t i = 0; i < extra; i++)
            b.push_back((BYTE)(i + 1));
        return b;
    };
    // The two huge sizes aim at 32-bit sums: 0xFFFFFFF0 plus 28 wraps to 12, and 0xFFFFFFE4 plus
    // 28 wraps to 0, so both would seem to fit. Comparing the field with the file length less 28
    // avoids this, once files shorter than a header have been ruled out.
    struct Case {
        const char *what;
        std::vector<BYTE> bytes;
        int used;
    } cases[] = {
        {"empty file", {}, 0},
        {"shorter than a header", std::vector<BYTE>(27, 0), 0},
        {"size says 5, no data", header(5, 0), 0},
        {"size says 5, 4 bytes", with(header(5, 0), 4), 0},
        {"size says 5, 6 bytes", with(header(5, 0), 6), 0},
        {"size says 0, 5 bytes", with(header(0, 0), 5), 0},
        {"size says 4 GB less 16", with(header(0xFFFFFFF0u, 0), 8), 0},
        {"size says minus 28", header(0xFFFFFFE4u, 0), 0},
        {"consistent, no data", header(0, 0), 1},
        {"consistent, 5 bytes", with(header(5, 0), 5), 1},
        {"consistent, a pointer in the file", with(header(3, 0xDEADBEEF), 3), 1},
    };
    // Starts far above the numbers that the sends in these tests reach, so the hand-made files do
    // not collide with real ones.
    long seq = 700000;
    for (const Case &c : cases) {
        std::string path = MessageFileOf(sender, seq);
        ASSERT_TRUE(TestWriteFile(path, c.bytes.data(), c.bytes.size())) << c.what;
        // A non-null marker that is never followed; it proves that a dropped file really sets the
        // output to null.
        ZlvVMRecord *r = (ZlvVMRecord *)1;
        EXPECT_EQ(ZlvVMTranslateMessage(receiver, ZLVVM_MSG_ARRIVED, seq, (LPARAM)sender, &r), c.used)
            << c.what;
        EXPECT_FALSE(FileExists(path)) << c.what;
        if (!c.used) {
            EXPECT_EQ(r, nullptr) << c.what;
        } else if (r) {
            size_t extra = c.bytes.size() - 28;
            EXPECT_EQ(r->dataSize, extra) << c.what;
            // The pointer must be computed from the record's own address. In the last case the
            // file holds 0xDEADBEEF there, which must not survive.
            EXPECT_EQ(r->data, extra ? (BYTE *)r + 28 : nullptr) << c.what;
            if (extra) {
                EXPECT_EQ(memcmp(r->data, c.bytes.data() + 28, extra), 0) << c.what;
            }
            RasFree(r);
        }
        seq++;
    }
    // a file that is not there
    ZlvVMRecord *r = (ZlvVMRecord *)1;
    EXPECT_EQ(ZlvVMTranslateMessage(receiver, ZLVVM_MSG_ARRIVED, 123456789, (LPARAM)sender, &r), 0);
    EXPECT_EQ(r, nullptr);
}

// The host path of a Windows path, through Wine's own conversion; empty when not under
// Wine.
std::string HostPath(const std::string &path)
{
    typedef char *(CDECL * ToUnix)(const WCHAR *);
    // The export exists only under Wine. Elsewhere the lookup gives null and the caller receives
    // an empty string.
    auto toUnix = (ToUnix)(void *)GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name");
    WCHAR wide[MAX_PATH];
    if (!toUnix || MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) <= 0)
        return "";
    char *unix = toUnix(wide);
    if (!unix)
        return "";
    std::string out = unix;
    // Wine allocates the returned string on the process heap and leaves it to the caller, so it is
    // freed once copied.
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

// Runs shell lines on the host (through a script file in the work folder).
bool HostShell(const std::string &lines)
{
    std::string script = TestWorkPath("host.sh");
    // The script runs only if it was written in full. Keeping the lines in a file spares their
    // quotes and && from a second round of command-line quoting.
    return TestWriteFile(script, lines.data(), lines.size()) && TestRunUnix("/bin/sh " + HostPath(script), 60000);
}

// Names in the shared folder that are not plain files: a host symbolic link (Wine follows
// it and shows an ordinary file), a hard link, a folder, and a mailbox folder that is a
// host link to another folder. Each holds a whole, consistent message, so following it
// would read and delete a file that is not a message file. None is read; every one of
// them and what it points at is still there after the receiver and the sweeps.
TEST_F(ZlvVMTest, LinksPlantedInTheSharedFolderAreNeitherReadNorDeleted)
{
    std::string outside = TestWorkPath("planted");
    TestMakeDirs(outside);
    std::vector<BYTE> message(28 + 3);
    DWORD words[7] = {(DWORD)(UINT_PTR)receiver, WM_COMMAND, 1, 2, (DWORD)(UINT_PTR)sender, 3, 0};
    memcpy(message.data(), words, 28);
    memcpy(message.data() + 28, "abc", 3);
    // The symbolic link and the hard link get separate targets, so damage to one file shows which
    // kind of link was followed.
    std::string victim = outside + "\\victim.txt", victim2 = outside + "\\victim2.txt";
    std::string boxTarget = outside + "\\box";
    TestMakeDirs(boxTarget);
    HWND deadWindow = (HWND)(UINT_PTR)0x7FFE1230;  // no window: its mailbox is swept
    ASSERT_FALSE(IsWindow(deadWindow));
    std::string boxMessage = boxTarget + "\\vm800003.tmp";
    for (const std::string &f : {victim, victim2, boxMessage})
        ASSERT_TRUE(TestWriteFile(f, message.data(), message.size()));
    std::string symlink = MessageFileOf(sender, 800000), hardlink = MessageFileOf(sender, 800001);
    std::string folder = MessageFileOf(sender, 800002), boxLink = MailboxOf(deadWindow);
    std::string unixVictim = HostPath(victim);
    // Skips before any link is made, so nothing is left in the shared folder.
    if (unixVictim.empty())
        GTEST_SKIP() << "host links need Wine";
    ASSERT_TRUE(HostShell("ln -s '" + unixVictim + "' '" + HostPath(symlink) + "' && ln -s '" +
                          HostPath(boxTarget) + "' '" + HostPath(boxLink) + "'\n"));
    ASSERT_TRUE(CreateHardLinkA(hardlink.c_str(), victim2.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(FileExists(symlink));  // (what a program sees of the host link: a file)

    struct Case {
        const char *what;
        // The last case names the dead window as its sender. Its file is an ordinary one, but the
        // path to it leads through the linked folder.
        HWND from;
        long sequence;
    } cases[] = {
        {"host symbolic link", sender, 800000},
        {"hard link", sender, 800001},
        {"folder", sender, 800002},
        {"mailbox that is a host link", deadWindow, 800003},
    };
    for (const Case &c : cases) {
        ZlvVMRecord *r = (ZlvVMRecord *)1;
        EXPECT_EQ(ZlvVMTranslateMessage(receiver, ZLVVM_MSG_ARRIVED, c.sequence, (LPARAM)c.from, &r), 0) << c.what;
        EXPECT_EQ(r, nullptr) << c.what;
    }
    // the sweeps: the sender's own mailbox, then every dead window's
    ZlvVMEpilogue(sender);
    ZlvVMEpilogue(receiver);
    for (const std::string &f : {victim, victim2, boxMessage, symlink, hardlink}) {
        // Reading through each link as well as at its target shows that the link still works and
        // that the content is unchanged.
        EXPECT_TRUE(TestReadFile(f) == message) << f;
    }
    EXPECT_TRUE(FolderExists(folder));
    EXPECT_TRUE(FolderExists(boxLink));

    // the links go on the host side (deleting a host link through Wine deletes its target)
    EXPECT_TRUE(HostShell("rm '" + HostPath(symlink) + "' '" + HostPath(boxLink) + "'\n"));
    // This removes only one of the two names of the file; victim2 keeps its content.
    DeleteFileA(hardlink.c_str());
    RemoveDirectoryA(folder.c_str());
    EXPECT_TRUE(TestReadFile(victim) == message);
}

// A receiver that is alive but answers 0 keeps its mailbox; one whose window is gone
// loses it.
TEST_F(ZlvVMTest, FailedSendRemovesOnlyAGoneReceiversMailbox)
{
    TestWindows::answer = 0;
    EXPECT_EQ(ZlvVMSendMessage(sender, receiver, WM_COMMAND, 0, 0, "abc", 3), 0);
    EXPECT_TRUE(FolderExists(MailboxOf(receiver)));
    // A post succeeds once the message is queued, so it returns 1 even though the window would
    // refuse at this moment.
    EXPECT_EQ(ZlvVMPostMessage(sender, receiver, WM_COMMAND, 0, 0, "abc", 3), 1);
    EXPECT_TRUE(FolderExists(MailboxOf(receiver)));
    // The answer is consulted when the message is dispatched, so changing it before pumping lets
    // the queued message be accepted. The refused send left no Arrival, hence exactly one below.
    TestWindows::answer = 1;
    PumpUntil([] { return !TestWindows::arrivals.empty(); });
    ASSERT_EQ(TestWindows::arrivals.size(), 1u);
    EXPECT_EQ(TestWindows::arrivals[0].translated, 1);

    HWND gone = MakeTestWindow();
    ZlvVMPrologue(gone);
    DestroyWindow(gone);  // without its epilogue
    ASSERT_TRUE(FolderExists(MailboxOf(gone)));
    EXPECT_EQ(ZlvVMSendMessage(sender, gone, WM_COMMAND, 0, 0, "abc", 3), 0);
    EXPECT_FALSE(FolderExists(MailboxOf(gone)));
    // The failed send took the folder away, so it has to be made again for the post to have
    // something to remove.
    ZlvVMPrologue(gone);
    EXPECT_EQ(ZlvVMPostMessage(sender, gone, WM_COMMAND, 0, 0, "abc", 3), 0);
    EXPECT_FALSE(FolderExists(MailboxOf(gone)));
    EXPECT_TRUE(FolderExists(MailboxOf(receiver)));
    EXPECT_TRUE(FolderExists(MailboxOf(sender)));
}

TEST_F(ZlvVMTest, PostedMessageArrivesThroughTheLoop)
{
    std::string big(300000, 'q');
    big[1] = '\\';
    ASSERT_EQ(ZlvVMPostMessage(sender, receiver, kEcho, 5, 6, big.data(), (int)big.size()), 1);
    // Nothing may arrive before the loop runs: the post writes the file and queues 0x500, and
    // TestProc sees it only through PumpUntil.
    EXPECT_TRUE(TestWindows::arrivals.empty());
    ASSERT_TRUE(PumpUntil([] { return !TestWindows::arrivals.empty(); }));
    const Arrival &a = TestWindows::arrivals[0];
    EXPECT_EQ(a.translated, 1);
    EXPECT_EQ(a.header.message, kEcho);
    EXPECT_EQ(a.header.wParam, 5u);
    EXPECT_EQ(a.header.lParam, 6);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 300000
    // characters.
    EXPECT_TRUE(std::string(a.data.begin(), a.data.end()) == big);
}

TEST_F(ZlvVMTest, PostedMessageWhoseSenderLeftFirstYieldsNothing)
{
    ASSERT_EQ(ZlvVMPostMessage(sender, receiver, WM_COMMAND, 0, 0, "late", 4), 1);
    // The epilogue deletes the unread file together with the mailbox, but the queued 0x500
    // remains. It still arrives, its translation finds no file and returns 0, so a sender that
    // must be heard has to keep its mailbox until the message is read.
    ZlvVMEpilogue(sender);
    ASSERT_TRUE(PumpUntil([] { return !TestWindows::arrivals.empty(); }));
    EXPECT_EQ(TestWindows::arrivals[0].translated, 0);
}

}  // namespace
