// Start-up time: from process creation until the program's main window exists and is
// shown, measured for one command line at a time (our launcher, or the platform's
// notepad started the same way). The window counts as shown once it is visible, minimized
// or not: glimmo creates and shows its main window (minimized) after every plug-in has
// been loaded and before its two-second splash, which is thus left out.
//   startup_bench "CLASS" "COMMAND LINE" RUNS  -> prints the best time in milliseconds
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static double Now(void)
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
}

static BOOL CALLBACK CloseAll(HWND w, LPARAM cls)
{
    char name[64];
    GetClassNameA(w, name, sizeof name);
    if (!lstrcmpiA(name, (const char *)cls))
        PostMessageA(w, WM_CLOSE, 0, 0);
    return TRUE;
}

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    const char *cls = argv[1];
    int runs = atoi(argv[3]);
    double best = 1e9;
    for (int r = 0; r < runs; r++) {
        char line[2048];
        lstrcpynA(line, argv[2], sizeof line);
        STARTUPINFOA si;
        ZeroMemory(&si, sizeof si);
        si.cb = sizeof si;
        PROCESS_INFORMATION pi;
        double start = Now();
        if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return 3;
        double shown = -1;
        while (Now() - start < 60000) {
            HWND w = FindWindowA(cls, nullptr);
            if (w && IsWindowVisible(w)) {
                shown = Now() - start;
                break;
            }
            Sleep(1);
        }
        // let it finish starting (the splash), then close it and wait for the end
        Sleep(3000);
        EnumWindows(CloseAll, (LPARAM)cls);
        if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0)
            TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        if (shown < 0)
            return 4;
        if (shown < best)
            best = shown;
    }
    printf("%.0f\n", best);
    return 0;
}
