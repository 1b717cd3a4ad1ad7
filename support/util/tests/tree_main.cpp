// The folder-tree tests' main. Under the emulated 32-bit Wine (QEMU user mode), a process
// whose threads took signals was seen to crash while it ended, in ExitProcess and in
// TerminateProcess alike, after every test had passed: Wine ends the other threads of the
// process by signals too. Under Wine the
// process therefore ends, once its results are out, through the host system's own exit
// call, which ends every thread at once; the session's server sees it go as it sees any
// process end.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>

namespace {

bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

[[noreturn]] void HostExit(int code)
{
#if defined(__i386__)
    // exit_group(code): Linux's system call 252 on 32-bit x86
    __asm__ volatile("int $0x80" : : "a"(252), "b"(code) : "memory");
#endif
    TerminateProcess(GetCurrentProcess(), (UINT)code);
    for (;;)
        Sleep(INFINITE);
}

}  // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    fflush(stdout);
    fflush(stderr);
    if (UnderWine())
        HostExit(result);
    return result;
}
