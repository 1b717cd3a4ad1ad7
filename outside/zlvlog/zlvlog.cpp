// zlvlog: appends lines to "<short name>.log" in the program's folder.
#include "zlvlog.h"
#include <stdio.h>
#include <string.h>

namespace {

// Full path of the log file; empty until zlvlogInit.
char g_path[MAX_PATH];

// Appends bytes to the log, creating it when missing; 1 when all of them were written.
int AppendBytes(const char *bytes, DWORD count)
{
    if (!g_path[0])
        return 0;
    HANDLE h = CreateFileA(g_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    DWORD done = 0;
    BOOL ok = WriteFile(h, bytes, count, &done, nullptr);
    CloseHandle(h);
    return ok && done == count;
}

// Appends text and a line end as one write, so lines of two processes never interleave.
int AppendLine(const char *text)
{
    size_t n = strlen(text);
    if (n > 0xFFFF0)
        n = 0xFFFF0;  // one line of a log is never this long; cut rather than fail
    char small[1024];
    char *buf = n + 2 <= sizeof small ? small : (char *)HeapAlloc(GetProcessHeap(), 0, n + 2);
    if (!buf)
        return 0;
    memcpy(buf, text, n);
    buf[n] = '\r';
    buf[n + 1] = '\n';
    int ok = AppendBytes(buf, (DWORD)(n + 2));
    if (buf != small)
        HeapFree(GetProcessHeap(), 0, buf);
    return ok;
}

}  // namespace

extern "C" {

int WINAPI zlvlogInit(const char *shortName)
{
    if (!shortName || !shortName[0])
        return 0;
    char folder[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, folder, sizeof folder);
    if (n == 0 || n >= sizeof folder)
        return 0;
    // Cut after the last backslash, stepping over double-byte pairs (a trail byte may be '\').
    char *cut = folder;
    for (char *p = folder; *p; ++p) {
        if (IsDBCSLeadByte((BYTE)*p) && p[1]) {
            ++p;
            continue;
        }
        if (*p == '\\' || *p == '/')
            cut = p + 1;
    }
    *cut = 0;
    if (strlen(folder) + strlen(shortName) + 5 > sizeof g_path)
        return 0;
    snprintf(g_path, sizeof g_path, "%s%s.log", folder, shortName);
    return 1;
}

int WINAPI zlvlogDelete(void)
{
    if (!g_path[0])
        return 0;
    if (DeleteFileA(g_path))
        return 1;
    return GetFileAttributesA(g_path) == INVALID_FILE_ATTRIBUTES;
}

int WINAPI zlvlogSysInfoWrite(void)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    OSVERSIONINFOA os;
    memset(&os, 0, sizeof os);
    os.dwOSVersionInfoSize = sizeof os;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&os);
#pragma GCC diagnostic pop
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    MEMORYSTATUSEX mem;
    mem.dwLength = sizeof mem;
    unsigned long long mb = GlobalMemoryStatusEx(&mem) ? mem.ullTotalPhys / (1024 * 1024) : 0;
    int bpp = 0;
    HDC dc = GetDC(nullptr);
    if (dc) {
        bpp = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
        ReleaseDC(nullptr, dc);
    }
    char line[512];
    snprintf(line, sizeof line,
             "%04u/%02u/%02u %02u:%02u:%02u Windows %lu.%lu build %lu %s, %lu processor(s), "
             "%llu MB memory, display %dx%d %d bits, code page %u",
             t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, os.dwMajorVersion,
             os.dwMinorVersion, os.dwBuildNumber, os.szCSDVersion, si.dwNumberOfProcessors, mb,
             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), bpp, GetACP());
    return AppendLine(line);
}

int WINAPI zlvlogWrite(const char *text)
{
    if (!text)
        return 0;
    return AppendLine(text);
}

int WINAPI zlvlogGetPath(char *buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    size_t n = strlen(g_path);
    if ((int)n >= size)
        return 0;
    memcpy(buffer, g_path, n + 1);
    return (int)n;
}

}  // extern "C"
