// zlvVM between two real processes: this test program and zlvvm_peer.exe exchange
// messages with data blocks through their mailboxes.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "peer_protocol.h"
#include "vm_testutil.h"

namespace {

std::string PeerProgram()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof(path));
    std::string p = path;
    return p.substr(0, p.find_last_of('\\') + 1) + "zlvvm_peer.exe";
}

std::vector<BYTE> Pattern(int n)
{
    std::vector<BYTE> b(n);
    PeerPattern(b.data(), n);
    return b;
}

class ZlvVMPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestWindows::arrivals.clear();
        TestWindows::answer = 1;
        self = MakeTestWindow();
        ASSERT_TRUE(self);
        ASSERT_EQ(ZlvVMPrologue(self), 1);
    }
    void TearDown() override
    {
        if (process.hProcess) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(process.hProcess, 99);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        ZlvVMEpilogue(self);
        DestroyWindow(self);
    }
    // Starts the peer in mode and waits for its greeting; the peer's window.
    HWND Start(const char *mode)
    {
        char cmd[MAX_PATH + 64];
        snprintf(cmd, sizeof(cmd), "\"%s\" %s %lx", PeerProgram().c_str(), mode,
                 (unsigned long)(UINT_PTR)self);
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        if (!CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process)) {
            ADD_FAILURE() << "cannot start " << cmd;
            return nullptr;
        }
        if (!PumpUntil([] { return !TestWindows::arrivals.empty(); })) {
            ADD_FAILURE() << "no greeting from the peer";
            return nullptr;
        }
        return TestWindows::arrivals[0].header.sender;
    }
    // Waits for the peer to end; its exit code (-1 when it did not end).
    int Finish()
    {
        DWORD code = (DWORD)-1;
        bool ended = PumpUntil([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; });
        if (ended)
            GetExitCodeProcess(process.hProcess, &code);
        return (int)code;
    }
    HWND self = nullptr;
    PROCESS_INFORMATION process = {};
};

TEST_F(ZlvVMPeer, GreetingOfAFreshProcessIsItsFileNumberZeroByteForByte)
{
    HWND peer = Start("echo");
    ASSERT_TRUE(peer);
    const Arrival &a = TestWindows::arrivals[0];
    EXPECT_EQ(a.wParam, 0u);  // numbering starts at 0 in each process
    EXPECT_EQ(a.lParam, (LPARAM)peer);
    ASSERT_EQ(a.file.size(), 28u + kHelloSize);
    EXPECT_EQ(Word(a.file, 0), (DWORD)(UINT_PTR)self);
    EXPECT_EQ(Word(a.file, 4), (DWORD)kHello);
    EXPECT_EQ(Word(a.file, 8), 0x11223344u);
    EXPECT_EQ(Word(a.file, 12), 0x55667788u);
    EXPECT_EQ(Word(a.file, 16), (DWORD)(UINT_PTR)peer);
    EXPECT_EQ(Word(a.file, 20), (DWORD)kHelloSize);
    EXPECT_EQ(Word(a.file, 24), 0u);
    EXPECT_TRUE(std::vector<BYTE>(a.file.begin() + 28, a.file.end()) == Pattern(kHelloSize));
    EXPECT_EQ(a.translated, 1);
    EXPECT_TRUE(a.data == Pattern(kHelloSize));
    EXPECT_FALSE(FileExists(MessageFileOf(peer, 0)));
    EXPECT_TRUE(FolderExists(MailboxOf(peer)));

    EXPECT_EQ(ZlvVMSendMessage(self, peer, kQuit, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(Finish(), 0);
    EXPECT_FALSE(FolderExists(MailboxOf(peer)));  // its epilogue removed it
}

TEST_F(ZlvVMPeer, DataBlocksOfEverySizeTravelBothWays)
{
    HWND peer = Start("echo");
    ASSERT_TRUE(peer);
    const int sizes[] = {0, 1, 27, 28, 4096, 65535, 65537, 1 << 20};
    long expectSeq = 1;
    for (int size : sizes) {
        for (bool post : {false, true}) {
            TestWindows::arrivals.clear();
            std::vector<BYTE> data = Pattern(size);
            UINT msg = post ? kPostEcho : kEcho;
            ASSERT_EQ(ZlvVMSendMessage(self, peer, msg, (WPARAM)size, -size, size ? data.data() : nullptr, size), 1)
                << size;
            // a sent answer arrives while our send waits; a posted one through the loop
            if (post)
                PumpUntil([] { return !TestWindows::arrivals.empty(); });
            ASSERT_EQ(TestWindows::arrivals.size(), 1u) << size;
            const Arrival &a = TestWindows::arrivals[0];
            EXPECT_EQ(a.translated, 1) << size;
            EXPECT_EQ(a.wParam, (WPARAM)expectSeq) << size;
            expectSeq++;
            EXPECT_EQ(a.file.size(), 28u + size) << size;
            EXPECT_EQ(a.header.receiver, self);
            EXPECT_EQ(a.header.sender, peer);
            EXPECT_EQ(a.header.message, kEchoed);
            EXPECT_EQ(a.header.wParam, (WPARAM)size);
            EXPECT_EQ(a.header.lParam, -size);
            EXPECT_TRUE(a.dataPointerRight) << size;
            std::vector<BYTE> reversed(data.rbegin(), data.rend());
            EXPECT_TRUE(a.data == reversed) << size;
        }
    }
    EXPECT_EQ(ZlvVMSendMessage(self, peer, kQuit, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(Finish(), 0);
}

// A live receiver that answers 0 keeps its mailbox; the sender's file stays in the
// sender's own mailbox.
TEST_F(ZlvVMPeer, RefusingPeerKeepsItsMailbox)
{
    HWND peer = Start("refuse");
    ASSERT_TRUE(peer);
    EXPECT_EQ(ZlvVMSendMessage(self, peer, kEcho, 0, 0, "abc", 3), 0);
    EXPECT_TRUE(IsWindow(peer));
    EXPECT_TRUE(FolderExists(MailboxOf(peer)));
    EXPECT_EQ(ZlvVMSendMessage(self, peer, kEcho, 0, 0, "abc", 3), 0);
    EXPECT_TRUE(FolderExists(MailboxOf(peer)));
    PostMessageA(peer, kQuit, 0, 0);
    EXPECT_EQ(Finish(), 0);
    EXPECT_FALSE(FolderExists(MailboxOf(peer)));
}

TEST_F(ZlvVMPeer, PostFromAPeerThatLeftAtOnceFindsNoFile)
{
    HWND peer = Start("echo");
    ASSERT_TRUE(peer);
    TestWindows::arrivals.clear();
    ASSERT_EQ(ZlvVMSendMessage(self, peer, kPostAndLeave, 0, 0, "bye", 3), 1);
    // the peer posted its answer, dropped its mailbox and ended; only now does our loop run
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(Finish(), 0);
    ASSERT_TRUE(PumpUntil([] { return !TestWindows::arrivals.empty(); }));
    EXPECT_EQ(TestWindows::arrivals[0].translated, 0);
    EXPECT_FALSE(FolderExists(MailboxOf(peer)));
}

// A process that ends without its epilogue leaves its mailbox; the next epilogue of any
// window sweeps it once its window is gone.
TEST_F(ZlvVMPeer, KilledPeersMailboxIsSweptByTheNextEpilogue)
{
    HWND peer = Start("stay");
    ASSERT_TRUE(peer);
    TerminateProcess(process.hProcess, 7);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(peer); }));
    EXPECT_TRUE(FolderExists(MailboxOf(peer)));
    HWND other = MakeTestWindow();
    ZlvVMPrologue(other);
    EXPECT_EQ(ZlvVMEpilogue(other), 1);
    DestroyWindow(other);
    EXPECT_FALSE(FolderExists(MailboxOf(peer)));
    EXPECT_TRUE(FolderExists(MailboxOf(self)));
}

}  // namespace
