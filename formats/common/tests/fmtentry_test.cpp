/*
 * Checks the attach counting at two levels. The first test drives FmtEntryStep with a local
 * counter from chosen starting values. The second loads a stub DLL, calls its entry point by hand
 * and reads the count and module handle back through the DLL's exports. Its extra attaches are
 * paired with detaches before FreeLibrary.
 */
#include <gtest/gtest.h>

#include "fmtentry.h"

namespace {

TEST(PluginEntry, AttachCounting)
{
    // A refused step must leave the counter as it was: a detach at 0, any step from -1, or an
    // unknown reason such as 4.
    struct Step {
        LONG before;
        DWORD reason;
        BOOL result;
        LONG after;
    } steps[] = {
        {0, DLL_PROCESS_ATTACH, TRUE, 1},  {1, DLL_THREAD_ATTACH, TRUE, 2},
        {2, DLL_THREAD_DETACH, TRUE, 1},   {1, DLL_PROCESS_DETACH, TRUE, 0},
        {0, DLL_PROCESS_DETACH, FALSE, 0}, {0, DLL_THREAD_DETACH, FALSE, 0},
        {-1, DLL_PROCESS_ATTACH, FALSE, -1}, {-1, DLL_THREAD_ATTACH, FALSE, -1},
        {-1, DLL_PROCESS_DETACH, FALSE, -1}, {3, 4, FALSE, 3},
        {3, 99, FALSE, 3},
    };
    for (const Step &s : steps) {
        LONG counter = s.before;
        EXPECT_EQ(FmtEntryStep(&counter, s.reason), s.result) << s.before << " reason " << s.reason;
        EXPECT_EQ(counter, s.after) << s.before << " reason " << s.reason;
    }
}

typedef BOOL(WINAPI *EntryProc)(HINSTANCE, DWORD, LPVOID);

// The DLL's real entry point, as the loader calls it.
EntryProc EntryOf(HMODULE m)
{
    // A module handle is the address the image is loaded at, and both header fields used here are
    // offsets from it.
    auto *dos = (IMAGE_DOS_HEADER *)m;
    auto *nt = (IMAGE_NT_HEADERS32 *)((BYTE *)m + dos->e_lfanew);
    return (EntryProc)((BYTE *)m + nt->OptionalHeader.AddressOfEntryPoint);
}

TEST(PluginEntry, StubPluginLoadsAndCounts)
{
    HMODULE m = LoadLibraryA("fmtSTUB.DLL");
    ASSERT_NE(m, nullptr);
    for (const char *name : {"LibVerSTUB", "LibCopyrightSTUB", "LibTypeSTUB", "LoadSTUB"})
        EXPECT_NE(GetProcAddress(m, name), nullptr) << name;
    // The export must carry the plain name, without the stdcall suffix for two 4-byte arguments.
    EXPECT_EQ(GetProcAddress(m, "LoadSTUB@8"), nullptr);

    typedef HINSTANCE(WINAPI * HandleProc)(void);
    auto handle = (HandleProc)GetProcAddress(m, "StubModuleSTUB");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle(), (HINSTANCE)m);

    // The loader attached it once (and once per thread started since); the real entry
    // point counts each further attach and detach.
    typedef LONG(WINAPI * CountProc)(void);
    auto count = (CountProc)GetProcAddress(m, "StubAttachSTUB");
    ASSERT_NE(count, nullptr);
    LONG base = count();
    EXPECT_GE(base, 1);
    EntryProc entry = EntryOf(m);
    EXPECT_TRUE(entry(m, DLL_THREAD_ATTACH, nullptr));
    EXPECT_TRUE(entry(m, DLL_THREAD_ATTACH, nullptr));
    EXPECT_EQ(count(), base + 2);
    EXPECT_TRUE(entry(m, DLL_THREAD_DETACH, nullptr));
    EXPECT_TRUE(entry(m, DLL_THREAD_DETACH, nullptr));
    EXPECT_EQ(count(), base);
    // Reason 7 is neither an attach nor a detach, so the count must stay at base.
    EXPECT_FALSE(entry(m, 7, nullptr));
    EXPECT_EQ(count(), base);
    EXPECT_TRUE(FreeLibrary(m));
}

}  // namespace
