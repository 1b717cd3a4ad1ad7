// Test windows, paths and message pumping shared by zlvVM's tests.
#ifndef VM_TESTUTIL_H
#define VM_TESTUTIL_H

#include <windows.h>

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "pixhub.h"
#include "zlvvm.h"

// One arrival at a test window.
struct Arrival {
    HWND window;             // the window it arrived at
    WPARAM wParam;           // as it came with 0x500
    LPARAM lParam;
    std::vector<BYTE> file;  // the message file as it was before it was translated
    int translated;          // ZlvVMTranslateMessage's result
    ZlvVMRecord header;      // the record's header (when translated)
    std::vector<BYTE> data;  // its data (when translated)
    bool dataPointerRight;   // data pointed just past the header (or was null without data)
};

// Test windows: what they answer to 0x500, and what has arrived.
struct TestWindows {
    static std::vector<Arrival> arrivals;
    static LRESULT answer;  // 0: refuse without reading; else translate and answer this
};

// The temporary folder as the platform gives it (Wine's Windows folder has "temp" and
// no "tmp").
inline std::string PlatformTempDir()
{
    char w[MAX_PATH];
    GetWindowsDirectoryA(w, sizeof(w));
    return std::string(w) + "\\temp";
}

inline std::string MailboxOf(HWND window)
{
    char name[32];
    snprintf(name, sizeof(name), "\\zlvvm%08lx.vm", (unsigned long)(UINT_PTR)window);
    return PlatformTempDir() + name;
}

inline std::string MessageFileOf(HWND sender, long sequence)
{
    char name[32];
    snprintf(name, sizeof(name), "\\vm%ld.tmp", sequence);
    return MailboxOf(sender) + name;
}

inline bool FolderExists(const std::string &path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool FileExists(const std::string &path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A hidden top-level window that records zlvVM arrivals (created on this thread).
HWND MakeTestWindow();
// Pumps this thread's messages until done() or timeoutMs passed; done()'s last answer.
bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs = 60000);
// Little-endian 32-bit word at offset of bytes.
inline DWORD Word(const std::vector<BYTE> &b, size_t offset)
{
    return b[offset] | (b[offset + 1] << 8) | (b[offset + 2] << 16) | ((DWORD)b[offset + 3] << 24);
}

#endif
