/*
 * SKdllMain: sets the product mode, starts the log, hands the command-line files to an
 * instance that already runs, prepares the shell's services in a fixed order, shows the
 * main window behind the splash, opens the command-line files, runs the message loop and
 * releases everything again. Also the language flag, the product table, the queue of
 * names that arrive before start-up has finished, and Restart.
 */
#include "shell.h"
#include "services.h"
#include <commdlg.h>
#include <stdio.h>
#include <string.h>

// The pointers refer to string literals, so nothing here is ever freed. A null shortName means
// that no mode has been chosen yet, which is what AppGetProduct tests.
static AppProduct g_product;        // filled by AppSetProductMode
static HINSTANCE g_self;            // sksub
static HINSTANCE g_launcher;        // the launcher (icon, splash bitmap)
static char g_folder[512];          // program folder, ends with a backslash
static char g_launcherPath[512];    // full launcher path (Restart)
static int g_depth = 24;            // display bits per pixel
static int g_workX, g_workY, g_workW = 1024, g_workH = 768;
// The array and the strings in it come from RasMalloc and belong to the queue. DocOpenByName adds
// entries, opens them later and frees them.
static char **g_queue;              // names that arrived before start-up finished
static int g_queueCount, g_queueCap;
// Turns 1 in AppOpenCommandLineFiles once the file dialog record is prepared, before the first
// command-line file is opened. While it is 0, DocOpenByName queues names instead of opening them.
static int g_ready;                 // command-line files handled
static long g_attach;               // library attach count

// Mode 1 selects the first product and any other value the second. className must be settled
// before SKdllMain looks for a running instance and registers the window class, because both use
// it.
int AppSetProductMode(int mode)
{
    g_product.mode = mode;
    if (mode == 1) {
        g_product.shortName = "Glimmo";
        g_product.className = "GlimmoClass";
        g_product.displayName = "Glimmora";
        g_product.authorLine = "Glimmora (c) Zelvar Creation. All rights reserved.";
        g_product.creatorText = "Glimmora (Glimmora (c) Zelvar Creation. All rights reserved.)";
    } else {
        g_product.shortName = "Sketchery";
        g_product.className = "SketcheryClass";
        g_product.displayName = "Sketchery";
        g_product.authorLine = "Sketchery (c) Zelvar Creation. All rights reserved.";
        g_product.creatorText = "Sketchery (Sketchery (c) Zelvar Creation. All rights reserved.)";
    }
    AppIni.productMode = mode;
    return 1;
}

// A call made before a mode is set settles on mode 0, which also writes AppIni.productMode.
const AppProduct *AppGetProduct(void)
{
    if (!g_product.shortName)
        AppSetProductMode(0);
    return &g_product;
}

int AppIsJapanese(void) { return (AppIni.flags & INIF_JapaneseSystem) != 0; }
void AppSetJapanese(int on)
{
    if (on)
        AppIni.flags |= INIF_JapaneseSystem;
    else
        AppIni.flags &= ~INIF_JapaneseSystem;
}
int AppCanSwitchLanguage(void) { return 1; }

// The settings file restores the shortcut table's defaults and the free keys handed out
// before it reads its lines (the table is AppIni.shortcut itself).
static void SettingsShortcutDefaults(IniShortcut *table)
{
    CmdKeySetDefaults();
    CmdKeyAssignFree();
}

// Reads the product names at the time of the call, so the mode has to be set first. A null
// appDataFolder selects GetSHDisplayName.
void AppSetSettingsHooks(int(WINAPI *appDataFolder)(int code, char *out))
{
    IniHooks h = {};
    h.shortName = AppGetProduct()->shortName;
    h.authorLine = AppGetProduct()->authorLine;
    h.appDataFolder = appDataFolder ? appDataFolder : GetSHDisplayName;
    h.shortcutDefaults = SettingsShortcutDefaults;
    h.shortcutName = CmdKeyEntryName;
    IniSetHooks(&h);
}

// Builds the language-specific name of a dialog: "Open" gives "Openj" in Japanese and "Opene"
// otherwise. The result sits in one static buffer that the next call overwrites, so use or copy it
// at once.
const char *DlgMakeName(const char *base)
{
    static char name[128];
    if (!base || !base[0])
        return nullptr;
    snprintf(name, sizeof name, "%s%c", base, AppIsJapanese() ? 'j' : 'e');
    return name;
}

const char *AppProgramFolder(void) { return g_folder; }
const char *AppLauncherPath(void) { return g_launcherPath; }
HINSTANCE AppLauncherModule(void) { return g_launcher; }
// Before a module handle has been recorded, this falls back to the module of the running
// executable.
HINSTANCE AppModule(void) { return g_self ? g_self : GetModuleHandleA(nullptr); }
void AppSetModules(HINSTANCE self, HINSTANCE launcher)
{
    // A null self keeps the handle recorded earlier. SKdllMain passes null and so relies on the
    // one stored by AppLibraryEntry.
    if (self)
        g_self = self;
    g_launcher = launcher;
}

void AppSetProgramFolder(const char *launcherPath)
{
    lstrcpynA(g_launcherPath, launcherPath, sizeof g_launcherPath);
    lstrcpynA(g_folder, launcherPath, sizeof g_folder);
    // Looks for the last backslash and skips 0x5C trail bytes of double-byte characters. For
    // "C:\App\run.exe" slash is 6 and the cut at 7 leaves "C:\App\". Without a backslash the
    // folder becomes empty.
    int slash = StrFindChar(g_folder, lstrlenA(g_folder), '\\', 0);
    g_folder[slash >= 0 ? slash + 1 : 0] = 0;
}

int AppDisplayDepth(void) { return g_depth; }
void AppSetDisplayDepth(int bits) { g_depth = bits; }
void AppGetWorkArea(int *x, int *y, int *w, int *h)
{
    *x = g_workX, *y = g_workY, *w = g_workW, *h = g_workH;
}
void AppRefreshWorkArea(void) { ScrGetWorkArea(&g_workX, &g_workY, &g_workW, &g_workH); }

// Starts a program of the program folder by its full, quoted path: a folder with blanks
// or a same-named program elsewhere on the search path can then not be picked instead.
int AppStartProgramInFolder(const char *exeName, const char *argument)
{
    char path[600], line[1200];
    if (!StrJoinPath(g_folder, exeName, path, sizeof path))
        return 0;
    // a command line cut short would hand over another name
    if (!(argument && argument[0] ? StrFormatWhole(line, sizeof line, "\"%s\" %s", path, argument)
                                   : StrFormatWhole(line, sizeof line, "\"%s\"", path)))
        return 0;
    STARTUPINFOA si = {sizeof si};
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(path, line, nullptr, nullptr, FALSE, 0, nullptr, g_folder, &si, &pi))
        return 0;
    // Closing the two handles does not end the new program. Without it they would stay open for as
    // long as this process runs.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 1;
}

// Starts another copy of the launcher and returns. It does not end the running instance, which is
// up to the caller.
int AppRestart(const char *argument)
{
    const char *name = g_launcherPath;
    int slash = StrFindChar(name, lstrlenA(name), '\\', 0);
    return AppStartProgramInFolder(slash >= 0 ? name + slash + 1 : name, argument);
}

// Steps through the command line with cursor and writes one path per call to out, which must hold
// 512 bytes. An argument without a backslash is taken from the program folder, so "a.bmp" becomes
// g_folder plus "a.bmp". Returns 0 with an empty out when StrNextArgument yields nothing more.
int AppNextCommandLineFile(char *out, const char **cursor)
{
    // (room for more than out holds: an argument cut to the buffer would name another
    // file, and one that long does not fit out anyway)
    char arg[1024];
    while (StrNextArgument(arg, sizeof arg, cursor)) {
        int fits = StrFindChar(arg, lstrlenA(arg), '\\', 1) < 0 ? StrJoinPath(g_folder, arg, out, 512)
                                                                : StrCopyWhole(out, 512, arg);
        if (!fits)
            continue; // a name that does not fit is passed over, the next one still counts
        // The result can be ignored: if the name is no shortcut or its target cannot be read,
        // StrResolveLink leaves out as it was.
        StrResolveLink(out, 512);
        return 1;
    }
    out[0] = 0;
    return 0;
}

// Returns 1 when the running instance accepted at least one file, and SKdllMain then exits. An
// empty command line gives 0, so a second instance opened without files starts normally.
int AppHandOverFiles(HWND running, const char *commandLine)
{
    if (!commandLine || !commandLine[0])
        return 0;
    // The messages need a sending window, and this process has none yet. "static" is a class the
    // system predefines, so it works before AppRegisterMainClass has run.
    HWND hidden = CreateWindowExA(0, "static", "", 0, 0, 0, 100, 100, nullptr, nullptr,
                                  AppModule(), nullptr);
    if (!hidden)
        return 0;
    ZlvVMPrologue(hidden);
    int sent = 0;
    const char *cursor = commandLine;
    char path[512];
    // The length passed includes the terminating zero, so the receiver gets a complete string.
    while (AppNextCommandLineFile(path, &cursor))
        if (ZlvVMSendMessage(hidden, running, WM_COMMAND, 40144, 0, path, lstrlenA(path) + 1))
            sent++;
    ZlvVMEpilogue(hidden);
    DestroyWindow(hidden);
    return sent > 0;
}

void DocSetDialogPath(const char *name)
{
    char n[512];
    // Works on a copy, so that stripping the quotes leaves the caller's string alone, which may be
    // an entry of AppIni.FileName.
    lstrcpynA(n, name, sizeof n);
    int len = lstrlenA(n);
    if (len >= 2 && n[0] == '"' && n[len - 1] == '"') {
        memmove(n, n + 1, (size_t)len - 2);
        n[len - 2] = 0;
    }
    char *file = OptFileDlgName(), *folder = OptFileDlgFolder();
    int slash = StrFindChar(n, lstrlenA(n), '\\', 0);
    if (slash < 0) {
        snprintf(file, 512, "%s\\%s", g_folder, n);
        lstrcpynA(folder, g_folder, 512);
        return;
    }
    lstrcpynA(file, n, 512);
    // The count of lstrcpynA includes the terminating zero, so slash + 2 keeps the backslash. For
    // "D:\pic\a.bmp" slash is 6, the count is 8 and the folder becomes "D:\pic\".
    lstrcpynA(folder, n, slash + 2);
}

// An index outside 0 to 7 or an empty slot leaves the dialog's path unchanged.
void DocSetDialogPathFromRecent(int n)
{
    if (n >= 0 && n < 8 && AppIni.FileName[n][0])
        DocSetDialogPath(AppIni.FileName[n]);
}

// Opens a file by the same route as one picked in the file dialog: the name goes into the dialog's
// record and DocOpenChosen reads it from there. The path is first respelled as the disk stores it,
// except for network paths, which keep their spelling.
void DocOpenNow(const char *name)
{
    if (!name || !name[0])
        return;
    char path[512];
    StrPathOnDiskCase(path, sizeof path, name);
    DocSetDialogPath(path);
    DocOpenChosen(AppMainWindow(), AppViewArea(), OptFileDlgRecord());
    MenuRefresh();
}

int DocOpenQueueCount(void) { return g_queueCount; }

// Before start-up has finished, the name is copied into the queue, since callers such as
// AppOpenCommandLineFiles reuse their buffer. Afterwards the given name is opened first, then the
// queued ones in order of arrival.
void DocOpenByName(const char *name)
{
    if (!name || !name[0])
        return;
    if (!g_ready) {
        if (g_queueCount == g_queueCap) {
            // The capacity goes 0, 8, 16, 32 and so on. If the larger array cannot be had, the new
            // name is dropped and the old queue stays intact.
            int cap = g_queueCap ? g_queueCap * 2 : 8;
            char **n = (char **)RasMalloc(cap * (int)sizeof(char *));
            if (!n)
                return;
            if (g_queue) {
                memcpy(n, g_queue, sizeof(char *) * g_queueCount);
                RasFree(g_queue);
            }
            g_queue = n;
            g_queueCap = cap;
        }
        char *copy = (char *)RasMalloc(lstrlenA(name) + 1);
        if (!copy)
            return;
        lstrcpyA(copy, name);
        g_queue[g_queueCount++] = copy;
        return;
    }
    DocOpenNow(name);
    while (g_queueCount > 0) {
        char *first = g_queue[0];
        // The entry leaves the queue before it is opened, so a nested call to DocOpenByName during
        // DocOpenNow would not open it a second time.
        memmove(g_queue, g_queue + 1, sizeof(char *) * (g_queueCount - 1));
        // Resetting the pointer and the capacity together lets the next queued name start again
        // with a fresh array of 8.
        if (--g_queueCount == 0) {
            RasFree(g_queue);
            g_queue = nullptr;
            g_queueCap = 0;
        }
        DocOpenNow(first);
        RasFree(first);
    }
}

// The first call prepares the file dialog record and its starting folder, which needs the main
// window to exist. Later calls skip that and go straight to the files.
void AppOpenCommandLineFiles(const char *commandLine)
{
    if (!g_ready) {
        OPENFILENAMEA *ofn = OptFileDlgRecord();
        RasOFNinitialize(AppMainWindow(), (struct tagOFNA *)ofn, OptFileDlgName(), 512,
                         ofn->lpstrFileTitle, 512);
        char *folder = OptFileDlgFolder();
        lstrcpynA(folder, g_folder, 512);
        // Takes the folder of the first recent file that passes the test below. The loop stops at
        // the first empty slot, so names behind a gap are not considered.
        for (int i = 0; i < 8 && AppIni.FileName[i][0]; i++) {
            char f[512];
            lstrcpynA(f, AppIni.FileName[i], sizeof f);
            int slash = StrFindChar(f, lstrlenA(f), '\\', 0);
            if (slash < 0)
                continue;
            f[slash + 1] = 0;
            // A folder that no longer exists yields INVALID_FILE_ATTRIBUTES, fails this comparison
            // and lets the next recent name have its turn.
            if (GetFileAttributesA(f) == FILE_ATTRIBUTE_DIRECTORY) {
                lstrcpynA(folder, f, 512);
                break;
            }
        }
        // Must come before the loop below, or DocOpenByName would queue the command-line files
        // instead of opening them.
        g_ready = 1;
    }
    const char *cursor = commandLine;
    char path[512];
    while (cursor && AppNextCommandLineFile(path, &cursor))
        DocOpenByName(path);
}

void AppDepthMessage(HWND owner)
{
    int jp = AppIsJapanese();
    char text[256], title[128];
    snprintf(text, sizeof text,
             jp ? "%s は ディスプレイモードが ２５６色以上でないと実行できません。"
                : "%s can't execute because the display mode is less than 256 colors.",
             AppGetProduct()->displayName);
    snprintf(title, sizeof title, jp ? "%s 起動エラー" : "%s Execute Error", AppGetProduct()->displayName);
    MessageBeep(MB_ICONWARNING);
    ZlvMsgBox(owner, text, title, 0, jp);
}

// The class has no cursor of its own, so the window procedure has to set one while the mouse is
// over the client area. The icon is loaded from the launcher, not from this module.
int AppRegisterMainClass(void)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = AppMainWndProc;
    wc.hInstance = AppModule();
    wc.hIcon = LoadIconA(g_launcher, "SKETCHERYICON");
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = AppGetProduct()->className;
    return RegisterClassA(&wc) != 0;
}

// ---- splash ----
static HBITMAP g_splash;

// Sizes the dialog to g_splash, paints it and closes itself by timer. It handles no buttons or
// keys, so the timer is what ends it.
static INT_PTR CALLBACK AppSplashDlgProc(HWND d, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowTextA(d, "Version");
        BITMAP bm;
        GetObjectA(g_splash, sizeof bm, &bm);
        RECT r = {0, 0, bm.bmWidth, bm.bmHeight};
        // The bitmap has to fill the client area, so the rectangle is enlarged by the borders that
        // the dialog's styles add.
        AdjustWindowRectEx(&r, (DWORD)GetWindowLongA(d, GWL_STYLE), FALSE,
                           (DWORD)GetWindowLongA(d, GWL_EXSTYLE));
        int w = r.right - r.left, h = r.bottom - r.top;
        // Centres the window in the work area: with a work width of 1024 and a window 400 wide,
        // the left edge lies 312 to the right of g_workX.
        SetWindowPos(d, nullptr, g_workX + (g_workW - w) / 2, g_workY + (g_workH - h) / 2, w, h,
                     SWP_NOZORDER);
        SetTimer(d, 1, 2000, nullptr);
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(d, &ps);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, g_splash);
        BITMAP bm;
        GetObjectA(g_splash, sizeof bm, &bm);
        BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        // The bitmap must be out of the memory DC before WM_TIMER deletes it, because GDI does not
        // delete a bitmap that is still selected.
        SelectObject(mem, old);
        DeleteDC(mem);
        EndPaint(d, &ps);
        return TRUE;
    }
    case WM_TIMER:
        KillTimer(d, 1);
        DeleteObject(g_splash);
        g_splash = nullptr;
        EndDialog(d, 0);
        return TRUE;
    }
    return FALSE;
}

// Blocks until the dialog closes, about two seconds after it opens. A launcher without the bitmap
// simply gets no splash.
void AppShowSplash(void)
{
    g_splash = LoadBitmapA(g_launcher, "VersionBmp");
    if (!g_splash)
        return;
    DialogBoxParamA(AppModule(), "FixedDlg", nullptr, AppSplashDlgProc, 0);
    // Normally WM_TIMER has already deleted the bitmap and cleared the handle. It is still set
    // when the dialog could not be created.
    if (g_splash)
        DeleteObject(g_splash);
    g_splash = nullptr;
}

int AppCreateMainWindow(void)
{
    IniSettings *s = &AppIni;
    // The limits are written back to AppIni itself, so the reduced size replaces the loaded one
    // for the rest of the run.
    if (s->EditWidth > g_workW)
        s->EditWidth = g_workW;
    if (s->EditHeight > g_workH)
        s->EditHeight = g_workH;
    HWND w = CreateWindowExA(WS_EX_APPWINDOW, AppGetProduct()->className,
                             AppGetProduct()->displayName, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                             s->EditX, s->EditY, s->EditWidth, s->EditHeight, nullptr, nullptr,
                             AppModule(), nullptr);
    if (!w)
        return 0;
    // The window stays minimized while the splash is up and is brought to its real state after
    // AppShowSplash returns.
    ShowWindow(w, SW_SHOWMINIMIZED);
    UpdateWindow(w);
    AppShowSplash();
    WINDOWPLACEMENT wp = {sizeof wp};
    // Reading the placement first keeps the normal position and size, so the change below affects
    // the show state alone.
    GetWindowPlacement(w, &wp);
    wp.showCmd = (s->flags & INIF_useMaximize) ? SW_SHOWMAXIMIZED : SW_RESTORE;
    SetWindowPlacement(w, &wp);
    return 1;
}

// The plug-in selection handed to the raster core, kept in the raster core's scrambled
// form: "ooruarou." (one dot-ended item), every plug-in of the program folder.
static const char kPluginSelection[] = "bbwqlwbqe";

const char *AppPluginSelection(void) { return kPluginSelection; }

// The order of the steps matters. Product mode comes before the log, the settings hooks and the
// window search, the program folder before the hand-over, and the work area before the main
// window. Returns the exit code of the message loop, or 0 when the program ends before reaching
// it.
extern "C" int WINAPI SKdllMain(int mode, HINSTANCE launcher, HINSTANCE previous, LPSTR commandLine,
                                int argc, char **argv, int show)
{
    AppSetModules(nullptr, launcher);
    // Has to precede AppSetProductMode, which stores the mode in AppIni.
    memset(&AppIni, 0, sizeof AppIni);
    g_ready = 0;
    AppSetProductMode(mode);
    AppSetSettingsHooks(nullptr);
    zlvlogInit(AppGetProduct()->shortName);
    zlvlogDelete();
    zlvlogSysInfoWrite();
    char path[512];
    GetModuleFileNameA(launcher, path, sizeof path);
    AppSetProgramFolder(path);
    HWND running = FindWindowA(AppGetProduct()->className, nullptr);
    // If no file was taken over, start-up goes on and this becomes a further instance.
    if (running && AppHandOverFiles(running, commandLine))
        return 0;
    g_depth = ScrGetDisplayDepth();
    AppRefreshWorkArea();
    DocTableInit();
    PenPointsInit();
    PaintHostInit();
    ClipAndDragInitialize(nullptr, 0, nullptr, 0, 0);
    int sw, sh;
    ScrGetScreenSize(&sw, &sh);
    BlitInit(sw, sh);
    BlitSetMode(1);
    int jp = IniDetectLanguage();
    ZlvUtilChgOption(jp, 0);
    PixHubChgLanguage(jp);
    PixHubUseSpecialLib(1);
    CmdSetDisplayNames();
    IniLoad(&g_depth); // (a display below 8 bits may be taken as the depth the file names)
    int result = 0;
    // Jumps past the services that have not been started yet and past IniSave, so this exit does
    // not write the settings.
    if (g_depth < 8) {
        AppDepthMessage(nullptr);
        goto tail;
    }
    DirListInitialize();
    if (!PixHubInitialize(1, kPluginSelection, g_folder))
        return 0;
    PixHubSetBackgroundColor(GetSysColor(COLOR_BTNFACE));
    // Zero counts as no choice made, and the TIFF format's own default save option is used. If the
    // type or its option is not available, the value stays 0.
    if (AppIni.tiffSaveAlgorithm == 0) {
        DWORD option = 0;
        int tif = GetRasFileType("*.tif", 0);
        if (tif >= 0 && RasGetDefaultSaveOption(tif, &option))
            AppIni.tiffSaveAlgorithm = (int32_t)option;
    }
    CurInit(AppModule(), AppIni.useAnimationCursor);
    ImgListInit(AppModule());
    RasSetFileExtBig((AppIni.flags & INIF_useBigExtent) != 0);
    CmdSetCurrentRaw(CMD_PAN);
    CmdRegisterAll();
    {
        // The enclosing braces end the scope of bmp before the tail label. C++ does not allow a
        // goto to jump over an initialised variable into its scope.
        int bmp = GetRasFileType("*.bmp", 0);
        CmdSelectFileType(bmp, 1);
    }
    CmdLayoutPalettes((AppIni.flags & INIF_useMenuV270) != 0);
    HistBrushCacheInit();
    if (!previous && !AppRegisterMainClass())
        return 0;
    AppCreateMainWindow();
    AppOpenCommandLineFiles(commandLine);
    {
        MSG m;
        // GetMessageA returns 0 for WM_QUIT and -1 on an error, and the comparison ends the loop
        // for both. After WM_QUIT, wParam holds the exit code given to PostQuitMessage.
        while (GetMessageA(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        result = (int)m.wParam;
    }
    // These five releases run in the reverse order of their set-up, from the brush cache back to
    // PixHub.
    HistBrushCacheFree();
    CmdFreeResources();
    ImgListFreeAll();
    CurFreeAll();
    PixHubEpilogue();
    IniSave();
// Reached by the normal end and by the depth check, so it may release just what was set up before
// that check.
tail:
    ClipAndDragEpilogue();
    IniFreeBrushPicture();
    DocTableFree();
    PenPointsFree();
    return result;
}

// Records the module handle that AppModule later returns and counts attaches against detaches. One
// process attach and one thread attach bring the count to 2, and their detaches bring it back to
// 0, which still reports success.
int AppLibraryEntry(HINSTANCE module, DWORD reason)
{
    g_self = module;
    if (reason > 3)
        return 0;
    if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH)
        return ++g_attach >= 0;
    return --g_attach >= 0 ? 1 : 0;
}
