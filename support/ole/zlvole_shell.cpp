// Shell folder paths and display names, and the targets of shortcut files.
#include <string.h>

#include <shlobj.h>

#include "zlvole_int.h"

namespace {

const int kOut = zlvole::kPathMax;  // GetSHDisplayName's output buffer
const int kLinkPath = MAX_PATH;     // GetLinkTargetFile's paths
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

const int kCodeDocuments = 5;
const int kCodeDesktopDir = 16;
const int kCodeAppData = 26;
const int kCodeCommonAppData = 0x701A;

// A Shell Folders value into out (kOut bytes), leading blanks removed; 1 when not empty.
int RegistryFolder(HKEY root, const char *value, char *out)
{
    HKEY key;
    if (RegOpenKeyExA(root, kShellFolders, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    char text[kOut + 1];
    DWORD type = 0;
    DWORD size = kOut;
    LONG r = RegQueryValueExA(key, value, nullptr, &type, (BYTE *)text, &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
        return 0;
    text[size < (DWORD)kOut ? size : kOut] = 0;
    const char *p = text;
    while (*p == ' ')
        p++;
    size_t n = strlen(p);
    if (n >= (size_t)kOut)
        return 0;
    memcpy(out, p, n + 1);
    return out[0] != 0;
}

// Display name of a special folder in its normal form into out (kOut bytes).
void SpecialFolderName(int code, char *out)
{
    IShellFolder *desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop)
        return;
    LPITEMIDLIST pidl = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, code, &pidl)) && pidl) {
        STRRET name;
        ZeroMemory(&name, sizeof(name));
        if (SUCCEEDED(desktop->GetDisplayNameOf(pidl, SHGDN_NORMAL, &name))) {
            if (name.uType == STRRET_WSTR && name.pOleStr) {
                int n = WideCharToMultiByte(CP_ACP, 0, name.pOleStr, -1, out, kOut, nullptr, nullptr);
                if (n <= 0)
                    out[0] = 0;
                out[kOut - 1] = 0;
                CoTaskMemFree(name.pOleStr);
            } else if (name.uType == STRRET_CSTR) {
                lstrcpynA(out, name.cStr, kOut);
            } else if (name.uType == STRRET_OFFSET) {
                lstrcpynA(out, (const char *)pidl + name.uOffset, kOut);
            }
        }
        CoTaskMemFree(pidl);
    }
    desktop->Release();
}

}  // namespace

extern "C" {

int WINAPI GetSHDisplayName(int code, char *out)
{
    if (!out)
        return 0;
    out[0] = 0;
    switch (code) {
    case kCodeDocuments:
        RegistryFolder(HKEY_CURRENT_USER, "Personal", out);
        break;
    case kCodeDesktopDir:
        RegistryFolder(HKEY_CURRENT_USER, "Desktop", out);
        break;
    case kCodeAppData:
        RegistryFolder(HKEY_CURRENT_USER, "AppData", out);
        break;
    case kCodeCommonAppData:
        RegistryFolder(HKEY_LOCAL_MACHINE, "Common AppData", out);
        break;
    default:
        SpecialFolderName(code, out);
        break;
    }
    return out[0] != 0;
}

int WINAPI GetLinkTargetFile(const char *link, char *out, WIN32_FIND_DATAA *find)
{
    if (out)
        out[0] = 0;
    if (find)
        ZeroMemory(find, sizeof(*find));
    if (!link || !out)
        return 0;
    // A path longer than the shell's buffer is refused rather than cut to another name.
    WCHAR wide[kLinkPath];
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, link, -1, wide, kLinkPath) <= 0)
        return 0;
    IShellLinkA *shell = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&shell)) ||
        !shell)
        return 0;
    int result = 0;
    IPersistFile *file = nullptr;
    if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, (void **)&file)) && file) {
        if (SUCCEEDED(file->Load(wide, STGM_READ))) {
            // The shell cuts a target to the buffer it is given and calls that success:
            // asked with room to spare, a target that fills the spare room as well is one
            // that does not fit out, and is refused rather than cut to another name.
            char whole[kLinkPath * 4];
            WIN32_FIND_DATAA local;
            WIN32_FIND_DATAA *data = find ? find : &local;
            memset(whole, 0, sizeof(whole));
            shell->GetPath(whole, (int)sizeof(whole), data, SLGP_UNCPRIORITY);
            whole[sizeof(whole) - 1] = 0;
            size_t n = strlen(whole);
            if (n < (size_t)kLinkPath) {
                memcpy(out, whole, n + 1);
                result = 1;
            } else {
                ZeroMemory(data, sizeof(*data));
            }
        }
        file->Release();
    }
    shell->Release();
    return result;
}

}  // extern "C"
