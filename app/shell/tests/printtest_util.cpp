/*
 * Gives the printing tests their view from outside the program: host commands run through Wine,
 * the printed PDF as a Python checker measures it, screen shots, and a thread that answers modal
 * dialogs. The PDF check and the screen shots both go through RunHost, which learns of a command's
 * end from a marker file, not from the process it starts. The answering thread finds windows by
 * polling and writes its counts and texts into the Answerer it was given, so that object must
 * outlive the thread.
 */
#include "printtest.h"
#include "shell_fixture.h"
#include "print.h"
#include "testutil.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

std::string PrintFixture(const char *name)
{
    std::string p = TestWorkPath(std::string("print/") + name);
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}

std::string UnixPath(const std::string &w)
{
    // The drive is dropped whatever its letter, so the result names the same file only on a drive
    // that maps the host's root.
    std::string p = w.size() > 1 && w[1] == ':' ? w.substr(2) : w;
    for (char &c : p)
        if (c == '\\')
            c = '/';
    return p;
}

std::string ReadTextFile(const std::string &path)
{
    std::vector<unsigned char> b = TestReadFile(path);
    return std::string(b.begin(), b.end());
}

bool RunHost(const std::string &unixCommandLine, int timeoutMs)
{
    static int n;
    char name[64];
    // Each call has its own marker, host\done1.txt, then host\done2.txt, so a command that ends
    // late cannot finish a later call's wait.
    snprintf(name, sizeof name, "host\\done%d.txt", ++n);
    TestMakeDirs(TestWorkPath("host"));
    std::string marker = TestWorkPath(name);
    // The numbers start again in each run; an old marker would end the wait at once with an old
    // exit code.
    DeleteFileA(marker.c_str());
    std::string cmd = "start.exe /unix /bin/sh " + UnixPath(std::string(PIX_TEST_SRC_DIR) + "/tests/hostrun.sh") + " " +
                      UnixPath(marker) + " " + unixCommandLine;
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // (the marker appears when the host command has ended)
    DWORD end = GetTickCount() + (DWORD)timeoutMs;
    // The signed difference stays right when the tick count wraps: with end 5 and a tick of
    // 0xFFFFFFFB, 10 ms are left.
    while (GetFileAttributesA(marker.c_str()) == INVALID_FILE_ATTRIBUTES && (int)(end - GetTickCount()) > 0)
        PumpFor(50);
    // atoi gives 0 for an empty text too, so after a timeout only the second test makes the result
    // false.
    return atoi(ReadTextFile(marker).c_str()) == 0 && GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
}

PdfResult CheckPrintedPdf(const std::string &token, double left, double top, double width, double height,
                          const std::vector<std::string> &expected, int waitSeconds)
{
    PdfResult r;
    std::string out = TestWorkPath("pdfcheck_" + token + ".txt");
    DeleteFileA(out.c_str());
    char numbers[160];
    snprintf(numbers, sizeof numbers, " 100 %s %.4f %.4f %.4f %.4f", UnixPath(out).c_str(), left, top, width, height);
    std::string cmd = "/usr/bin/env PDFCHECK_WAIT=" + std::to_string(waitSeconds) + " /usr/bin/python3 " + UnixPath(std::string(PIX_TEST_SRC_DIR) + "/tests/pdfcheck.py") + " " + token +
                      numbers;
    for (const std::string &e : expected)
        cmd += " " + UnixPath(PrintFixture(e.c_str()));
    // The result is not needed, as the report's first word tells the outcome. The 300 s leave room
    // for the default wait of 240 s.
    RunHost(cmd, 300000);
    r.text = ReadTextFile(out);
    const char *p = r.text.c_str();
    if (strncmp(p, "file ", 5) != 0)
        return r;
    r.found = true;
    const char *q = strstr(p, "\npages ");
    if (q)
        r.pages = atoi(q + 7);
    q = strstr(p, "\npaper ");
    if (q)
        sscanf(q + 7, "%lf %lf", &r.paperWidth, &r.paperHeight);
    // The space keeps "\npages " from matching. A line without all 7 values is left out, so page
    // can hold fewer entries than pages says.
    for (q = strstr(p, "\npage "); q; q = strstr(q + 1, "\npage ")) {
        PdfPage pg;
        int i;
        if (sscanf(q + 6, "%d diff %d ring %d bbox %lf %lf %lf %lf", &i, &pg.diff, &pg.ring, &pg.left, &pg.top,
                   &pg.width, &pg.height) == 7)
            r.page.push_back(pg);
    }
    return r;
}

static BOOL CALLBACK CollectDialog(HWND w, LPARAM lp)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char cls[32] = "";
    if (pid == GetCurrentProcessId() && IsWindowVisible(w) && GetClassNameA(w, cls, sizeof cls) &&
        strcmp(cls, "#32770") == 0)
        ((std::vector<HWND> *)lp)->push_back(w);
    return TRUE;
}

std::vector<HWND> OwnDialogs()
{
    std::vector<HWND> all;
    EnumWindows(CollectDialog, (LPARAM)&all);
    return all;
}

HWND FindPrintDialog()
{
    for (HWND w : OwnDialogs())
        if (GetDlgItem(w, 0x480) && GetDlgItem(w, 0x481))
            return w;
    return nullptr;
}

// (taken by the host's ImageMagick from the X screen: drawing from a thread that does not
// own the window has been seen to end the program under the emulated Wine)
void ShotOf(HWND w, const std::string &name)
{
    RECT r;
    GetWindowRect(w, &r);
    TestMakeDirs(TestWorkPath("shots"));
    char geometry[80];
    snprintf(geometry, sizeof geometry, "%ldx%ld+%ld+%ld", r.right - r.left, r.bottom - r.top, r.left, r.top);
    RunHost("/usr/bin/import -window root -crop " + std::string(geometry) + " +repage " +
                UnixPath(TestWorkPath("shots/" + name + ".png")),
            60000);
}

static DWORD WINAPI AnswerLoop(void *arg)
{
    Answerer *a = (Answerer *)arg;
    while (!a->stop) {
        HWND abortDlg = PrtAbortWindow();
        if (abortDlg && IsWindowVisible(abortDlg)) {
            // Rises on each pass that finds the dialog visible: one dialog that stays for three
            // passes adds 3.
            a->abortDialogs++;
            if (a->abortPrinting)
                PostMessageA(abortDlg, WM_COMMAND, IDCANCEL, 0);
        }
        for (HWND w : OwnDialogs()) {
            if (GetDlgItem(w, 0x480) && GetDlgItem(w, 0x481)) {
                Sleep(200);
                if (a->fromPage > 0) {
                    // the "Pages" choice and its range
                    CheckRadioButton(w, 0x420, 0x422, 0x422);
                    // CheckRadioButton only moves the mark; the click notice is sent by hand so
                    // that the dialog's own code learns of the choice.
                    SendMessageA(w, WM_COMMAND, MAKEWPARAM(0x422, BN_CLICKED), (LPARAM)GetDlgItem(w, 0x422));
                    SetDlgItemInt(w, 0x480, (UINT)a->fromPage, FALSE);
                    SetDlgItemInt(w, 0x481, (UINT)a->toPage, FALSE);
                }
                a->printDialogs++;
                // Posted, not sent, so this thread does not wait inside the dialog's handling; the
                // range above was sent and is already in place.
                PostMessageA(w, WM_COMMAND, (WPARAM)a->printAnswer, 0);
                // Gives the dialog time to close, or the next pass would answer and count it
                // again.
                Sleep(300);
            } else if (GetDlgItem(w, 0xFFFF) && w != PrtAbortWindow() && w != PrtPreviewWindow()) {
                // a message box (its text is the static 0xFFFF; the program's own dialogs
                // have unnamed statics of that number too)
                char text[512] = "";
                GetDlgItemTextA(w, 0xFFFF, text, sizeof text);
                a->messages.push_back(text);
                PostMessageA(w, WM_COMMAND, (WPARAM)a->messageAnswer, 0);
                Sleep(300);
            }
        }
        Sleep(30);
    }
    return 0;
}

void StartAnswering(Answerer *a)
{
    // stop is not cleared here: an Answerer used before needs stop = 0 first.
    a->thread = CreateThread(nullptr, 0, AnswerLoop, a, 0, nullptr);
}

void StopAnswering(Answerer *a)
{
    a->stop = 1;
    WaitForSingleObject(a->thread, 5000);
    CloseHandle(a->thread);
    a->thread = nullptr;
}
