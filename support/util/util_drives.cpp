// Drive tests and shown names, and the shown name of My Documents, for the folder-tree
// server and the folder tree.
#include <windows.h>
#include <shellapi.h>
#include <string.h>
#include <stdio.h>

#include "zlvutil.h"

namespace {

const char kMyDocumentsClass[] = "{450D8FBA-AD25-11D0-98A8-0800361B1103}";

// The drive's root with a backslash: "c:" -> "c:\"; false when it does not fit.
bool RootOf(const char *path, char *root, size_t size)
{
    size_t n = path ? strlen(path) : 0;
    if (n + 2 > size)
        return false;
    memcpy(root, path ? path : "", n + 1);
    if (n == 0 || root[n - 1] != '\\') {
        root[n] = '\\';
        root[n + 1] = 0;
    }
    return true;
}

// Copies text trimmed of blanks at both ends into out (size bytes); true when not empty.
bool Trimmed(const char *text, char *out, size_t size)
{
    while (*text == ' ' || *text == '\t')
        text++;
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t'))
        n--;
    if (n == 0 || n >= size)
        return false;
    memcpy(out, text, n);
    out[n] = 0;
    return true;
}

// A string value (null name: the default value) of key, up to 512 bytes.
bool ReadValue(HKEY root, const char *key, const char *name, char *out, DWORD size)
{
    HKEY h;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, got = size - 1;
    LONG r = RegQueryValueExA(h, name, nullptr, &type, (BYTE *)out, &got);
    RegCloseKey(h);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    out[got < size ? got : size - 1] = 0;
    return true;
}

}  // namespace

extern "C" {

int WINAPI DirDriveType(const char *path)
{
    char root[MAX_PATH + 2];
    if (!RootOf(path, root, sizeof(root)))
        return DRIVE_NO_ROOT_DIR;
    return (int)GetDriveTypeA(root);
}

int WINAPI DirDriveExists(const char *path)
{
    return DirDriveType(path) > DRIVE_NO_ROOT_DIR ? 1 : 0;
}

int WINAPI DirDriveScannable(const char *path)
{
    int type = DirDriveType(path);
    return type > DRIVE_NO_ROOT_DIR && type != DRIVE_REMOVABLE && type != DRIVE_CDROM ? 1 : 0;
}

int WINAPI DirDriveShownName(const char *drive, char *out)
{
    if (!out)
        return 0;
    out[0] = 0;
    if (!drive)
        return 0;
    int type = DirDriveType(drive);
    char root[MAX_PATH + 2];
    SHFILEINFOA info = {};
    if (type > DRIVE_NO_ROOT_DIR && type != DRIVE_REMOVABLE && RootOf(drive, root, sizeof(root)) &&
        SHGetFileInfoA(root, 0, &info, sizeof(info), SHGFI_DISPLAYNAME) && info.szDisplayName[0]) {
        // a shown name never holds a backslash: the tree joins names with it
        lstrcpynA(out, info.szDisplayName, MAX_PATH);
        for (char *p = out; *p; p++) {
            if (IsDBCSLeadByte((BYTE)*p) && p[1])
                p++;
            else if (*p == '\\')
                *p = '/';
        }
        return 1;
    }
    lstrcpynA(out, drive, MAX_PATH);
    return 1;
}

int WINAPI DirMyDocumentsName(char *out)
{
    if (!out)
        return 0;
    out[0] = 0;
    char key[200];
    char value[513];
    struct Source {
        HKEY root;
        const char *format;
    };
    const Source defaults[] = {
        {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CLSID\\%s"},
        {HKEY_USERS, "Software\\Classes\\CLSID\\%s"},
        {HKEY_USERS, ".Default\\Software\\Classes\\CLSID\\%s"},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\%s"},
    };
    for (const Source &s : defaults) {
        snprintf(key, sizeof(key), s.format, kMyDocumentsClass);
        if (ReadValue(s.root, key, nullptr, value, sizeof(value)) && Trimmed(value, out, 512))
            return 1;
    }
    // "@file,-id,Name"-like localized strings: the name follows the comma after a
    // second at sign.
    const Source localized[] = {
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\%s"},
        {HKEY_CLASSES_ROOT, "CLSID\\%s"},
    };
    for (const Source &s : localized) {
        snprintf(key, sizeof(key), s.format, kMyDocumentsClass);
        if (!ReadValue(s.root, key, "LocalizedString", value, sizeof(value)) || value[0] != '@')
            continue;
        const char *at = strchr(value + 1, '@');
        if (at && at[1] == ',' && Trimmed(at + 2, out, 512))
            return 1;
    }
    out[0] = 0;
    return 0;
}

}  // extern "C"
