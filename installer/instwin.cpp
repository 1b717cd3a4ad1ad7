// The installer's full-screen window, its install dialog and the follow-up actions.
#include "instcore.h"

#include <commctrl.h>
#include <shlobj.h>
#include <stdio.h>
#include <string.h>

#include "instres.h"

// ---- Process-wide state of the installer (one installation per process) ----

static InstPackage g_package;          // the package read from the installer
static int g_half = 1;                 // language half in use: 0 Japanese, 1 English
static int g_ready = 0;                // package read and cabinet copied: paint the splash
static BITMAPINFOHEADER *g_picture;    // splash picture as a packed DIB (HeapAlloc), or null
static BITMAPINFOHEADER *g_mask;       // its mask, or null
static char g_installerName[INST_PATH_SIZE];  // caption of the installer's own messages
static char g_tempCabinet[INST_PATH_SIZE];    // the cabinet copied out of the package
static HWND g_window;                  // the full-screen window
static HINSTANCE g_instance;           // module holding the dialogs and the icon

// Progress of the running installation.
struct InstProgress {
    HWND bar;       // progress bar of the dialog
    uint64_t sum;   // sizes of the members reported so far
    uint32_t total; // 100 % (from the package)
};

// The built-in texts, English and Japanese.
static const char *Text(const char *english, const char *japanese)
{
    return InstIsJapanese() ? japanese : english;
}

static void PumpMessages(void)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage((int)msg.wParam);  // leave it for the message loop
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void InstFailMessage(HWND owner, const char *caption)
{
    char text[INST_PATH_SIZE + 256];
    lstrcpynA(text, Text("It couldn't be installed properly.", "正しくインストール出来ませんでした。"),
              sizeof text);
    if (InstLastReason() == INST_REASON_UNSAFE_NAME) {
        size_t n = strlen(text);
        snprintf(text + n, sizeof text - n, "\n\n%s\n%s",
                 Text("The package holds a file name that leads outside the installation "
                      "folder; nothing was written there:",
                      "パッケージに、インストール先フォルダの外を指すファイル名があります"
                      "(そのファイルは書き込んでいません):"),
                 InstLastReasonName());
    }
    MessageBeep(MB_ICONERROR);
    MessageBoxA(owner, text, caption, MB_OK);
}

// ---- Program Files folder ----

void InstProgramFilesFolder(char *out)
{
    out[0] = 0;
    // The value lives under ...\Windows\CurrentVersion on every system (a 32-bit program
    // on a 64-bit system is shown the 32-bit folder there).
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                      KEY_READ, &key) == ERROR_SUCCESS) {
        char value[INST_STR_SIZE + 1];
        DWORD type = 0;
        DWORD size = INST_STR_SIZE;
        if (RegQueryValueExA(key, "ProgramFilesDir", nullptr, &type, (BYTE *)value, &size) ==
                ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
            value[size < INST_STR_SIZE ? size : INST_STR_SIZE] = 0;
            lstrcpynA(out, value, INST_STR_SIZE);
        }
        RegCloseKey(key);
    }
    if (out[0])
        return;
    char windows[INST_STR_SIZE];
    UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    if (n == 0 || n >= sizeof windows)
        return;
    int cut = StrFindChar(windows, (int)n, '\\', 0);
    windows[cut + 1] = 0;
    if (!InstJoinPath(out, INST_STR_SIZE, windows, "Program Files"))
        out[0] = 0;
}

void InstExpandFolder(char *folder)
{
    static const char kVar[] = "%ProgramFiles%";
    const int varLength = (int)sizeof kVar - 1;  // 14
    if (strncmp(folder, kVar, varLength) != 0)
        return;
    const char *rest = folder + varLength;
    if (*rest == '\\')
        rest++;
    char programFiles[INST_STR_SIZE];
    char joined[INST_STR_SIZE];
    InstProgramFilesFolder(programFiles);
    if (!*rest)
        lstrcpynA(joined, programFiles, sizeof joined);
    else if (!InstJoinPath(joined, sizeof joined, programFiles, rest))
        return;  // too long to hold: left as it was, the user sees it
    lstrcpynA(folder, joined, INST_STR_SIZE);
}

// ---- Follow-up actions ----

// Runs a process and, when wait is set, waits for it while keeping window painted.
static int StartProcess(HWND window, const char *program, char *commandLine, const char *folder,
                        int wait)
{
    STARTUPINFOA si;
    PROCESS_INFORMATION pi;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    if (!wait) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_SHOW;
    }
    memset(&pi, 0, sizeof pi);
    if (!CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr,
                        folder && folder[0] ? folder : nullptr, &si, &pi))
        return 0;
    if (wait) {
        while (WaitForSingleObject(pi.hProcess, 100) == WAIT_TIMEOUT)
            PumpMessages();
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    (void)window;
    return 1;
}

// The built-in copy: "SOURCE DESTINATION" (either may be quoted). Succeeds unless the
// words cannot be read; an empty source does nothing.
static int BuiltinCopy(const char *rest)
{
    char source[INST_PATH_SIZE];
    char target[INST_PATH_SIZE];
    int end = 0;
    int end2 = 0;
    if (!StrNextToken(rest, source, sizeof source, &end) ||
        !StrNextToken(rest + end, target, sizeof target, &end2))
        return 0;
    if (!source[0])
        return 1;
    DWORD attr = GetFileAttributesA(target);
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesA(target, attr & ~FILE_ATTRIBUTE_READONLY);
        DeleteFileA(target);
    }
    CopyFileA(source, target, FALSE);
    return 1;
}

// Starts a command line without waiting. The program (the first word, or a quoted
// first part) is looked up in the installation folder, then the system folders and the
// path, never beside the installer; it is started by its full path, quoted on the
// command line, so that a path with blanks cannot start another program.
static int StartCommandLine(HWND window, const char *folder, const char *command)
{
    char program[INST_PATH_SIZE];
    const char *p = command;
    while (*p == ' ' || *p == '\t')
        p++;
    size_t n = 0;
    if (*p == '"') {
        p++;
        while (*p && *p != '"' && n + 1 < sizeof program)
            program[n++] = *p++;
        if (*p != '"')
            return 0;
        p++;
    } else {
        while (*p && *p != ' ' && *p != '\t' && n + 1 < sizeof program) {
            int step = (IsDBCSLeadByte((unsigned char)*p) && p[1]) ? 2 : 1;
            for (int k = 0; k < step; k++)
                program[n++] = *p++;
        }
        if (*p && *p != ' ' && *p != '\t')
            return 0;
    }
    program[n] = 0;
    if (!n)
        return 0;
    const char *arguments = p;
    while (*arguments == ' ' || *arguments == '\t')
        arguments++;

    char searchPath[3 * INST_PATH_SIZE + 32768];
    char system[INST_PATH_SIZE];
    char windows[INST_PATH_SIZE];
    char full[INST_PATH_SIZE];
    char *filePart = nullptr;
    if (!GetSystemDirectoryA(system, sizeof system))
        system[0] = 0;
    if (!GetWindowsDirectoryA(windows, sizeof windows))
        windows[0] = 0;
    snprintf(searchPath, sizeof searchPath, "%s;%s;%s;", folder && folder[0] ? folder : ".",
             system, windows);
    size_t used = strlen(searchPath);
    GetEnvironmentVariableA("PATH", searchPath + used, (DWORD)(sizeof searchPath - used));
    DWORD got = SearchPathA(searchPath, program, ".exe", sizeof full, full, &filePart);
    if (got == 0 || got >= sizeof full)
        return 0;
    char line[INST_PATH_SIZE * 2 + 8];
    if (snprintf(line, sizeof line, arguments[0] ? "\"%s\" %s" : "\"%s\"", full, arguments) >=
        (int)sizeof line)
        return 0;
    return StartProcess(window, full, line, folder, 0);
}

int InstRunCommand(HWND window, const char *folder, const char *command, uint32_t wait)
{
    char word[INST_PATH_SIZE];
    int end = 0;
    if (StrNextWord(command, word, sizeof word, &end) && lstrcmpiA(word, "copy") == 0)
        return BuiltinCopy(command + end);
    if (!wait)
        return StartCommandLine(window, folder, command);
    // The command is a program path (no arguments) in the installation folder.
    char joined[INST_PATH_SIZE];
    char full[INST_PATH_SIZE];
    char *filePart = nullptr;
    if (!InstJoinPath(joined, sizeof joined, folder, command))
        return 0;
    DWORD n = GetFullPathNameA(joined, sizeof full, full, &filePart);
    if (n == 0 || n >= sizeof full)
        return 0;
    char line[INST_PATH_SIZE + 4];
    snprintf(line, sizeof line, "\"%s\"", full);
    return StartProcess(window, full, line, folder, 1);
}

// Sets the current folder to folder (when not empty); saved receives the one before.
static void EnterFolder(const char *folder, char *saved, DWORD savedSize)
{
    saved[0] = 0;
    if (!folder[0])
        return;
    DWORD n = GetCurrentDirectoryA(savedSize, saved);
    if (n == 0 || n >= savedSize)
        saved[0] = 0;
    SetCurrentDirectoryA(folder);
}

static void LeaveFolder(const char *saved)
{
    if (saved[0])
        SetCurrentDirectoryA(saved);
}

int InstFinish(HWND window, const InstHalf *half)
{
    char saved[INST_PATH_SIZE];
    for (int i = 0; i < half->checkCount; i++) {
        const InstCheck *check = &half->checks[i];
        if (check->kind != INST_CHECK_FILE || !check->name || !check->name[0])
            continue;
        EnterFolder(half->folder, saved, sizeof saved);
        DWORD attr = GetFileAttributesA(check->name);
        LeaveFolder(saved);
        if (attr == INVALID_FILE_ATTRIBUTES) {
            MessageBeep(MB_ICONERROR);
            MessageBoxA(window, check->message ? check->message : "", check->name, MB_OK);
            return 0;
        }
    }
    for (int i = 0; i < half->commandCount; i++) {
        const InstCommand *command = &half->commands[i];
        if (!command->command || !command->command[0])
            continue;
        EnterFolder(half->folder, saved, sizeof saved);
        if (window)
            EnableWindow(window, FALSE);
        int ok = InstRunCommand(window, half->folder, command->command, command->wait);
        if (window)
            EnableWindow(window, TRUE);
        LeaveFolder(saved);
        if (!ok)
            return 0;
    }
    return 1;
}

// ---- Splash pictures ----

// Offset of the pixels in a packed DIB of size bytes, or 0 when the header does not
// describe pixels that fit.
static size_t DibBitsOffset(const BITMAPINFOHEADER *h, size_t size)
{
    if (size < sizeof(BITMAPINFOHEADER) || h->biSize < sizeof(BITMAPINFOHEADER) || h->biSize > size)
        return 0;
    if (h->biWidth <= 0 || h->biWidth > 32000 || h->biHeight == 0 || h->biHeight > 32000 ||
        h->biHeight < -32000 || h->biPlanes != 1)
        return 0;
    if (h->biCompression != BI_RGB && h->biCompression != BI_BITFIELDS)
        return 0;
    uint64_t colours = 0;
    switch (h->biBitCount) {
    case 1: case 4: case 8:
        colours = h->biClrUsed ? h->biClrUsed : (1u << h->biBitCount);
        if (colours > (1u << h->biBitCount))
            return 0;
        break;
    case 16: case 24: case 32:
        colours = h->biClrUsed;
        break;
    default:
        return 0;
    }
    uint64_t offset = h->biSize + colours * 4;
    if (h->biCompression == BI_BITFIELDS && h->biSize == sizeof(BITMAPINFOHEADER))
        offset += 12;
    uint64_t stride = (((uint64_t)h->biWidth * h->biBitCount + 31) / 32) * 4;
    uint64_t rows = h->biHeight < 0 ? -(int64_t)h->biHeight : h->biHeight;
    if (offset + stride * rows > size)
        return 0;
    return (size_t)offset;
}

// The file as a packed DIB (without its 14-byte file header), or null when it is short
// or its header does not fit. Caller frees with HeapFree.
static BITMAPINFOHEADER *LoadPackedDib(const char *path)
{
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return nullptr;
    BITMAPINFOHEADER *dib = nullptr;
    DWORD size = GetFileSize(f, nullptr);
    if (size != INVALID_FILE_SIZE && size > 14 + sizeof(BITMAPINFOHEADER) && size < 0x10000000) {
        DWORD got = 0;
        dib = (BITMAPINFOHEADER *)HeapAlloc(GetProcessHeap(), 0, size - 14);
        if (dib && (SetFilePointer(f, 14, nullptr, FILE_BEGIN) != 14 ||
                    !ReadFile(f, dib, size - 14, &got, nullptr) || got != size - 14 ||
                    !DibBitsOffset(dib, size - 14))) {
            HeapFree(GetProcessHeap(), 0, dib);
            dib = nullptr;
        }
    }
    CloseHandle(f);
    return dib;
}

static void FreeSplash(void)
{
    if (g_picture)
        HeapFree(GetProcessHeap(), 0, g_picture);
    if (g_mask)
        HeapFree(GetProcessHeap(), 0, g_mask);
    g_picture = nullptr;
    g_mask = nullptr;
}

static void DrawDib(HDC dc, int x, int y, const BITMAPINFOHEADER *dib, DWORD rop)
{
    size_t offset = DibBitsOffset(dib, (size_t)-1 / 2);
    int height = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
    StretchDIBits(dc, x, y, dib->biWidth, height, 0, 0, dib->biWidth, height,
                  (const BYTE *)dib + offset, (const BITMAPINFO *)dib, DIB_RGB_COLORS, rop);
}

// ---- Window painting ----

static HFONT MakeFont(int height)
{
    const char *face = InstIsJapanese() ? "Times New Roman" : "MS Sans Serif";
    HFONT font = CreateFontA(height, 0, 0, 0, 700, TRUE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                             face);
    if (!font)
        font = CreateFontA(height, 0, 0, 0, 700, TRUE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                           "MS Sans Serif");
    return font;
}

static void DrawShadowText(HDC dc, int x, int y, int offset, const char *text, COLORREF front,
                           COLORREF shadow)
{
    int n = (int)strlen(text);
    SetTextColor(dc, shadow);
    TextOutA(dc, x + offset, y + offset, text, n);
    SetTextColor(dc, front);
    TextOutA(dc, x, y, text, n);
}

static void PaintTexts(HDC dc, int width, int height, const InstHalf *half)
{
    int titleLength = (int)strlen(half->title);
    int e = height / 6;
    if (titleLength > 0 && (width / 2 * 2) / titleLength < e)
        e = (width / 2 * 2) / titleLength;
    SetBkMode(dc, TRANSPARENT);
    if (titleLength > 0 && e > 0) {
        HFONT font = MakeFont(e);
        HGDIOBJ old = SelectObject(dc, font);
        DrawShadowText(dc, width / 4, height / 12, 3, half->title, RGB(255, 0, 0), RGB(255, 255, 0));
        SelectObject(dc, old);
        DeleteObject(font);
    }
    int versionLength = (int)strlen(half->version);
    int noticeLength = (int)strlen(half->notice);
    int n = versionLength > noticeLength ? versionLength : noticeLength;
    if (n == 0)
        return;
    int g = (width < (e / 6) * n) ? 2 * (width / n) : e / 3;
    if (g <= 0)
        return;
    HFONT font = MakeFont(g);
    HGDIOBJ old = SelectObject(dc, font);
    int y = height / 12 + e + 20;
    if (versionLength) {
        DrawShadowText(dc, (width - (e / 6) * versionLength) / 2, y, 2, half->version, RGB(0, 0, 0),
                       RGB(192, 192, 192));
        y += g + 20;
    }
    if (noticeLength)
        DrawShadowText(dc, (width - (e / 6) * noticeLength) / 2, y, 2, half->notice, RGB(0, 0, 0),
                       RGB(192, 192, 192));
    SelectObject(dc, old);
    DeleteObject(font);
}

static void PaintBackground(HDC dc, int width, int height)
{
    if (GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) <= 8) {
        HBRUSH brush = CreateSolidBrush(RGB(64, 64, 255));
        RECT all = {0, 0, width, height};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        return;
    }
    // Top colour red 64, green 64, blue 255; bottom red 64, green 255, blue 255.
    const int top[3] = {64, 64, 255};
    const int bottom[3] = {64, 255, 255};
    for (int y = 0; y < height; y++) {
        double t = height > 1 ? (double)y / (height - 1) : 0.0;
        int c[3];
        for (int k = 0; k < 3; k++) {
            int v = (int)(t * (bottom[k] - top[k]) + top[k] + 0.5);
            c[k] = v < 0 ? 0 : (v > 255 ? 255 : v);
        }
        HBRUSH brush = CreateSolidBrush(RGB(c[0], c[1], c[2]));
        RECT row = {0, y, width, y + 1};
        FillRect(dc, &row, brush);
        DeleteObject(brush);
    }
}

static void Paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    int width = client.right;
    int height = client.bottom;
    PaintBackground(dc, width, height);
    if (g_ready) {
        if (g_picture && g_mask) {
            int pw = g_picture->biWidth;
            int ph = g_picture->biHeight < 0 ? -g_picture->biHeight : g_picture->biHeight;
            int x = (width - pw) / 2;
            if (x < 0)
                x = 0;
            int y = height / 12;
            if (y + ph > height) {
                y = (height - ph) / 2;
                if (y < 0)
                    y = 0;
            }
            DrawDib(dc, x, y, g_mask, SRCAND);
            DrawDib(dc, x, y, g_picture, SRCPAINT);
        } else {
            PaintTexts(dc, width, height, &g_package.half[g_half]);
        }
    }
    EndPaint(window, &ps);
}

static LRESULT CALLBACK InstWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        if (!GetUpdateRect(window, nullptr, FALSE))
            return 0;
        Paint(window);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the paint covers everything
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// ---- Install dialog ----

static void ProgressReport(void *context, uint32_t size)
{
    InstProgress *progress = (InstProgress *)context;
    progress->sum += size;
    SendMessageA(progress->bar, PBM_SETPOS, InstProgressPos(progress->sum, progress->total), 0);
    UpdateWindow(progress->bar);
}

static void Browse(HWND dialog)
{
    char prompt[INST_STR_SIZE];
    char chosen[MAX_PATH];
    GetDlgItemTextA(dialog, IDC_INST_PROMPT, prompt, sizeof prompt);
    BROWSEINFOA bi;
    memset(&bi, 0, sizeof bi);
    bi.hwndOwner = dialog;
    bi.pidlRoot = nullptr;  // the desktop
    bi.pszDisplayName = chosen;
    bi.lpszTitle = prompt;
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST item = SHBrowseForFolderA(&bi);
    if (!item)
        return;
    if (SHGetPathFromIDListA(item, chosen)) {
        lstrcpynA(g_package.half[g_half].folder, chosen, INST_STR_SIZE);
        SetDlgItemTextA(dialog, IDC_INST_FOLDER, chosen);
    }
    CoTaskMemFree(item);
}

static void Install(HWND dialog)
{
    InstHalf *half = &g_package.half[g_half];
    char folder[INST_STR_SIZE + 1];
    GetDlgItemTextA(dialog, IDC_INST_FOLDER, folder, sizeof folder);
    // Surrounding blanks are typing slips; an empty folder would put every file into
    // whatever the current folder is.
    char *start = folder;
    while (*start == ' ' || *start == '\t')
        start++;
    size_t n = strlen(start);
    while (n > 0 && (start[n - 1] == ' ' || start[n - 1] == '\t'))
        start[--n] = 0;
    if (!*start || n > INST_STR_MAX) {
        MessageBeep(MB_ICONWARNING);
        MessageBoxA(dialog,
                    Text("Enter the folder to install into.", "インストール先フォルダを入力してください。"),
                    half->title, MB_OK);
        SetFocus(GetDlgItem(dialog, IDC_INST_FOLDER));
        return;
    }
    lstrcpynA(half->folder, start, INST_STR_SIZE);
    EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_INST_BROWSE), FALSE);
    InstProgress progress;
    progress.bar = GetDlgItem(dialog, IDC_INST_PROGRESS);
    progress.sum = 0;
    progress.total = g_package.totalSize;
    int ok = InstInstallFiles(half, g_tempCabinet, ProgressReport, &progress);
    EndDialog(dialog, ok ? 1 : 0);
}

static INT_PTR CALLBACK InstDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const InstHalf *half = &g_package.half[g_half];
        SetWindowTextA(dialog, half->title);
        SendDlgItemMessageA(dialog, IDC_INST_FOLDER, EM_LIMITTEXT, INST_STR_MAX, 0);
        SetDlgItemTextA(dialog, IDC_INST_FOLDER, half->folder);
        SendDlgItemMessageA(dialog, IDC_INST_PROGRESS, PBM_SETRANGE32, 0, 10000);
        SendDlgItemMessageA(dialog, IDC_INST_PROGRESS, PBM_SETPOS, 0, 0);
        RECT r;
        GetWindowRect(dialog, &r);
        int w = r.right - r.left;
        int h = r.bottom - r.top;
        SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_INST_BROWSE:
            Browse(dialog);
            return TRUE;
        case IDOK:
            Install(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// ---- Start ----

static int ReadSplash(void)
{
    char picture[INST_PATH_SIZE];
    char mask[INST_PATH_SIZE];
    if (!InstExtractSplash(picture, mask, g_tempCabinet))
        return 0;
    g_picture = LoadPackedDib(picture);
    g_mask = LoadPackedDib(mask);
    if (!g_picture || !g_mask)
        FreeSplash();
    return 1;
}

static void DeleteSplashFiles(void)
{
    char folder[INST_PATH_SIZE];
    char path[INST_PATH_SIZE];
    lstrcpynA(folder, g_tempCabinet, sizeof folder);
    int cut = StrFindChar(folder, (int)strlen(folder), '\\', 0);
    folder[cut + 1] = 0;
    const char *names[2] = {"$bmp", "$mask"};
    for (int i = 0; i < 2; i++) {
        if (!InstJoinPath(path, sizeof path, folder, names[i]))
            continue;
        DWORD attr = GetFileAttributesA(path);
        if (attr == INVALID_FILE_ATTRIBUTES)
            continue;
        if (attr & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesA(path, attr & ~FILE_ATTRIBUTE_READONLY);
        DeleteFileA(path);
    }
}

int InstRun(HINSTANCE instance, HINSTANCE prevInstance, const char *installerPath, int show)
{
    InstFreePackage(&g_package);
    FreeSplash();
    g_ready = 0;
    g_instance = instance;
    lstrcpynA(g_installerName, installerPath, sizeof g_installerName);
    int cut = StrFindChar(g_installerName, (int)strlen(g_installerName), '\\', 0);
    if (cut >= 0)
        memmove(g_installerName, g_installerName + cut + 1, strlen(g_installerName + cut + 1) + 1);
    char temp[INST_PATH_SIZE];
    DWORD tn = GetTempPathA(sizeof temp, temp);
    if (tn == 0 || tn >= sizeof temp || !GetTempFileNameA(temp, "BS", 0, g_tempCabinet))
        g_tempCabinet[0] = 0;

    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    if (!prevInstance) {
        WNDCLASSA wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = InstWndProc;
        wc.hInstance = instance;
        wc.hIcon = LoadIconA(instance, "BILSETUP_ICON");
        wc.hCursor = nullptr;
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "ZlvBilsetupClass";
        if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            if (g_tempCabinet[0])
                DeleteFileA(g_tempCabinet);
            return 0;
        }
    }
    g_window = CreateWindowExA(WS_EX_APPWINDOW, "ZlvBilsetupClass", "Zelvar Creation Install",
                               WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                               GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                               nullptr, nullptr, instance, nullptr);
    if (!g_window) {
        if (g_tempCabinet[0])
            DeleteFileA(g_tempCabinet);
        return 0;
    }
    ShowWindow(g_window, show);
    UpdateWindow(g_window);
    PumpMessages();

    do {
        if (!InstReadPackage(&g_package, installerPath)) {
            InstFailMessage(g_window, g_installerName);
            break;
        }
        g_half = InstIsJapanese() ? 0 : 1;
        InstHalf *half = &g_package.half[g_half];
        InvalidateRect(g_window, nullptr, FALSE);
        PumpMessages();
        InstExpandFolder(half->folder);
        int running = 0;
        for (int i = 0; i < half->checkCount && !running; i++) {
            const InstCheck *check = &half->checks[i];
            if (check->kind != INST_CHECK_WINDOW || !check->name || !check->name[0])
                continue;
            if (FindWindowA(check->name, nullptr)) {
                MessageBeep(MB_ICONERROR);
                MessageBoxA(g_window, check->message ? check->message : "", g_installerName, MB_OK);
                running = 1;
            }
        }
        if (running)
            break;
        if (!g_tempCabinet[0] || !InstCopyCabinet(g_tempCabinet, installerPath)) {
            InstFailMessage(g_window, g_installerName);
            break;
        }
        ReadSplash();
        g_ready = 1;
        InvalidateRect(g_window, nullptr, FALSE);
        PumpMessages();
        DeleteSplashFiles();
        INT_PTR result = DialogBoxParamA(instance, g_half == 0 ? "InstallDlgJ" : "InstallDlgE",
                                         g_window, InstDlgProc, 0);
        if (result == 1) {
            PumpMessages();
            InstFinish(g_window, half);
        } else {
            InstFailMessage(g_window, half->title);
        }
    } while (0);
    if (g_tempCabinet[0])
        DeleteFileA(g_tempCabinet);

    PumpMessages();
    DestroyWindow(g_window);
    g_window = nullptr;
    MSG msg;
    msg.wParam = 0;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    FreeSplash();
    InstFreePackage(&g_package);
    return (int)msg.wParam;
}

int InstWinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR commandLine, int show)
{
    char path[INST_PATH_SIZE];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return 0;
    (void)commandLine;
    return InstRun(instance, prevInstance, path, show);
}
