/*
 * Gives tests a scratch folder, whole-file reads and writes, message pumping, host program
 * launches and picture loading. A work path gets its parent folders before it is returned, so the
 * caller can write there directly. The wait for a host program runs through the message pump in
 * short slices, and picture loading parses the bytes of the file reader.
 */
#include "testutil.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

void TestMakeDirs(const std::string &folder)
{
    std::string cur;
    for (size_t i = 0; i < folder.size(); i++) {
        char c = folder[i];
        // For "C:/a/b" this skips "C:" and creates "C:/a"; the call after the loop creates
        // "C:/a/b". Folders that already exist just make the call fail, which is ignored.
        if ((c == '/' || c == '\\') && !cur.empty() && cur.back() != ':')
            CreateDirectoryA(cur.c_str(), nullptr);
        cur += c;
    }
    CreateDirectoryA(cur.c_str(), nullptr);
}

std::string TestWorkPath(const std::string &rel)
{
    // <folder of the test program>/<its name>.work
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string base(exe, n);
    size_t dot = base.find_last_of('.');
    // A dot inside a folder name, as in "C:/v1.2/tests", is not an extension and must stay.
    if (dot != std::string::npos && dot > base.find_last_of("\\/"))
        base.resize(dot);
    base += ".work";
    std::string full = base + "/" + rel;
    size_t cut = full.find_last_of("/\\");
    TestMakeDirs(full.substr(0, cut));
    return full;
}

std::vector<unsigned char> TestReadFile(const std::string &path)
{
    std::vector<unsigned char> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

bool TestWriteFile(const std::string &path, const void *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, size, f) == size;
    // Closing flushes buffered bytes, so a write error may show only here; it comes first so the
    // file is closed even after a short write.
    return fclose(f) == 0 && ok;
}

void TestPumpFor(DWORD ms)
{
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
    DWORD start = GetTickCount();
    do {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

bool TestRunUnix(const std::string &command, DWORD waitMs)
{
    std::string cmd = "start.exe /wait /unix " + command;
    // CreateProcess wants a writable, null-terminated command line.
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    DWORD start = GetTickCount();
    while (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0 && GetTickCount() - start < waitMs)
        TestPumpFor(25);
    DWORD code = 1;
    // After a timeout the process still runs and this yields STILL_ACTIVE (259), so the result is
    // false; nothing ends the process.
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code == 0;
}

bool TestReadPnm(const std::string &path, TestPnm *out)
{
    std::vector<unsigned char> d = TestReadFile(path);
    size_t pos = 0;
    std::string fields[4];  // magic, width, height, maxval
    for (int f = 0; f < 4; ++f) {
        while (pos < d.size() && (isspace(d[pos]) || d[pos] == '#')) {
            if (d[pos] == '#')
                while (pos < d.size() && d[pos] != '\n')
                    ++pos;
            else
                ++pos;
        }
        while (pos < d.size() && !isspace(d[pos]))
            fields[f] += (char)d[pos++];
    }
    // Exactly one whitespace byte ends the header; skipping more could eat pixels that look like
    // whitespace.
    ++pos;
    out->channels = fields[0] == "P6" ? 3 : fields[0] == "P5" ? 1 : 0;
    out->width = atoi(fields[1].c_str());
    out->height = atoi(fields[2].c_str());
    size_t n = (size_t)out->width * out->height * out->channels;
    if (!out->channels || fields[3] != "255" || out->width <= 0 || out->height <= 0 || pos + n > d.size())
        return false;
    out->bytes.assign(d.begin() + pos, d.begin() + pos + n);
    return true;
}
