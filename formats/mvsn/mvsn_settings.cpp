// The plug-in's settings file zlvmvsn.ini: which thumbnails a database stores. Read
// before and written after every write-back, so a value changed by hand takes effect at
// the next one and a missing key is written back with the value in force.
#include <stdio.h>
#include <string.h>

#include "fmtentry.h"
#include "fmttext.h"
#include "mvsn.h"

MvsnSettings g_mvsnSettings = {0, 512, 2048, 0};

namespace {

const int kPath = 1040;
const int kShell = 512;
const int kCodeAppData = 26;
typedef int(WINAPI *GetSHDisplayNameProc)(int code, char *out);

// zlvOle's shell-folder query, from zlvOle beside the plug-in; null when it is not there.
// Loaded at the first settings read and kept: the settings are read and written at every
// write-back, and loading and unloading zlvOle with the shell and OLE libraries under it
// each time cost time, and unloading the shell library while the process goes on is not
// something it is made for.
GetSHDisplayNameProc ShellFolderQuery(void)
{
    static HMODULE s_ole;
    if (!s_ole) {
        char self[kPath];
        DWORD n = GetModuleFileNameA(FmtModuleHandle(), self, sizeof(self));
        if (n > 0 && n < sizeof(self)) {
            char *cut = strrchr(self, '\\');
            if (cut && (size_t)(cut - self) + 12 < sizeof(self)) {
                strcpy(cut + 1, "zlvole.dll");
                s_ole = LoadLibraryExA(self, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            }
        }
    }
    return s_ole ? (GetSHDisplayNameProc)(void *)GetProcAddress(s_ole, "GetSHDisplayName") : nullptr;
}

// The user's application-data folder (kShell bytes), through zlvOle beside the plug-in,
// else the Shell Folders value; empty when there is none.
void AppDataFolder(char *out)
{
    out[0] = 0;
    GetSHDisplayNameProc query = ShellFolderQuery();
    if (query) {
        char answer[kShell + 1];
        answer[0] = 0;
        query(kCodeAppData, answer);
        answer[kShell - 1] = 0;
        snprintf(out, kShell, "%s", answer);
    } else {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                          0, KEY_READ, &key) == ERROR_SUCCESS) {
            char text[kShell + 1];
            DWORD type = 0, size = kShell;
            if (RegQueryValueExA(key, "AppData", nullptr, &type, (BYTE *)text, &size) == ERROR_SUCCESS &&
                (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
                text[size < (DWORD)kShell ? size : kShell] = 0;
                snprintf(out, kShell, "%s", text);
            }
            RegCloseKey(key);
        }
    }
}

void CutTrailingBackslash(char *path)
{
    size_t n = strlen(path);
    // (a trail byte equal to the backslash is not cut: step over double-byte pairs)
    size_t last = (size_t)-1;
    for (size_t i = 0; i < n;) {
        if (path[i] == '\\')
            last = i;
        i += FmtIsLeadByte((uint8_t)path[i]) && i + 1 < n ? 2 : 1;
    }
    if (n > 0 && last == n - 1)
        path[n - 1] = 0;
}

void WindowsFolder(char *out)
{
    UINT n = GetWindowsDirectoryA(out, kShell);
    if (n == 0 || n >= (UINT)kShell)
        out[0] = 0;
    CutTrailingBackslash(out);
}

int FolderExists(const char *path)
{
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

int FileExists(const char *path)
{
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void ApplyValue(const FmtToken &key, FmtTokenizer &t)
{
    int32_t *slot = nullptr;
    if (FmtTokenIsNoCase(&key, "SaveMiniSizeWH"))
        slot = &g_mvsnSettings.saveMiniSizeWH;
    else if (FmtTokenIsNoCase(&key, "SaveMiniFileSize"))
        slot = &g_mvsnSettings.saveMiniFileSize;
    else if (FmtTokenIsNoCase(&key, "SaveAllJpgCompress"))
        slot = &g_mvsnSettings.saveAllJpgCompress;
    else if (FmtTokenIsNoCase(&key, "SaveBigDataMax"))
        slot = &g_mvsnSettings.saveBigDataMax;
    if (!slot)
        return;
    FmtToken value;
    if (!FmtNextToken(&t, &value, 0) || value.len == 0)
        return;
    // an optional "-" and then only digits; anything else leaves the value as it is
    int32_t i = value.p[0] == '-' ? 1 : 0;
    if (i >= value.len)
        return;
    for (int32_t k = i; k < value.len; k++)
        if (value.p[k] < '0' || value.p[k] > '9')
            return;
    *slot = FmtTokenDecimal(&value);
}

}  // namespace

int MvsnSettingsPath(char *out)
{
    out[0] = 0;
    char windows[kShell];
    WindowsFolder(windows);
    char folder[kPath];
    char base[kShell];
    AppDataFolder(base);
    CutTrailingBackslash(base);
    folder[0] = 0;
    if (base[0] && snprintf(folder, sizeof(folder), "%s\\ZelvarCreation", base) < kPath - 32) {
        if (!FolderExists(folder) && !CreateDirectoryA(folder, nullptr))
            folder[0] = 0;
    } else {
        folder[0] = 0;
    }
    if (!folder[0])
        snprintf(folder, sizeof(folder), "%s", windows);
    if (!folder[0] || snprintf(out, kPath, "%s\\%s%s", folder, "zlvmvsn", ".ini") >= kPath) {
        out[0] = 0;
        return 0;
    }
    // a settings file left in the Windows folder by an older program moves here
    char old[kPath];
    if (windows[0] && snprintf(old, sizeof(old), "%s\\%s%s", windows, "zlvmvsn", ".ini") < kPath &&
        lstrcmpiA(old, out) != 0 && !FileExists(out) && FileExists(old)) {
        if (!MoveFileA(old, out) && CopyFileA(old, out, TRUE))
            DeleteFileA(old);
    }
    return 1;
}

void MvsnReadSettings(void)
{
    char path[kPath];
    if (!MvsnSettingsPath(path))
        return;
    int size = GetRasFileSize(path);
    if (size <= 0 || size > 1 << 20)
        return;
    char *text = (char *)RasMalloc(size);
    if (!text)
        return;
    if (LoadRasFile(path, text, size)) {
        for (int start = 0; start < size;) {
            int end = start;
            while (end < size && text[end] != '\n')
                end++;
            int length = end - start > 1024 ? 1024 : end - start;
            FmtTokenizer t;
            FmtTokenizerInit(&t, text + start, length);
            FmtToken key;
            if (FmtNextToken(&t, &key, 0) && !FmtTokenIsNoCase(&key, "[Geometry]"))
                ApplyValue(key, t);
            start = end + 1;
        }
    }
    RasFree(text);
    if ((uint32_t)g_mvsnSettings.saveMiniSizeWH > 32768u)
        g_mvsnSettings.saveMiniSizeWH = 0;
    if ((uint32_t)g_mvsnSettings.saveMiniFileSize > 0x40000000u)
        g_mvsnSettings.saveMiniFileSize = 512;
    if (g_mvsnSettings.saveBigDataMax == 128)
        g_mvsnSettings.saveBigDataMax = 2048;
}

void MvsnWriteSettings(void)
{
    char path[kPath];
    if (!MvsnSettingsPath(path))
        return;
    char text[512];
    int n = snprintf(text, sizeof(text),
                     "[Geometry]\r\nSaveMiniSizeWH=%d\r\nSaveMiniFileSize=%d\r\nSaveBigDataMax=%d\r\n"
                     "SaveAllJpgCompress=%d\r\n",
                     (int)g_mvsnSettings.saveMiniSizeWH, (int)g_mvsnSettings.saveMiniFileSize,
                     (int)g_mvsnSettings.saveBigDataMax, (int)g_mvsnSettings.saveAllJpgCompress);
    SaveRasFile(path, text, n);
}
