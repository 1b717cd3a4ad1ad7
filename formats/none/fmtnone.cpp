// The fallback plug-in: any existing file becomes a 32 x 32 picture of the icon the
// shell associates with it, drawn on the raster core's background colour. A file that a
// picture type's plug-in refused is shown with its type's icon, found without reading
// the file: the system's icon code reads icons, cursors and programs from the file
// itself and faults on some damaged ones.
#include <windows.h>
#include <shellapi.h>
#include <string.h>

#include "fmtcopyright.h"
#include "fmtentry.h"
#include "fmtframe.h"
#include "pixhub.h"
#include "zlvdir.h"

namespace {

const int kSide = 32; // the picture is one standard icon square

int FileExists(const char *path)
{
    BYTE record[ZLV_FIND_RECORD_SIZE];
    HANDLE find = INVALID_HANDLE_VALUE;
    if (!ZlvFindFirstFile(&find, path, record))
        return 0;
    ZlvFindClose(find);
    return 1;
}

// 1 when the file begins as the files do that the system's icon code reads icons from:
// programs and libraries ("MZ"), icons and cursors (a directory of type 1 or 2) and
// animated cursors (a RIFF form "ACON").
int BeginsAsIconSource(const char *path)
{
    BYTE head[12];
    HANDLE f = OpenRasFile(path, 0);
    if (f == INVALID_HANDLE_VALUE)
        return 0;
    int size = GetSizeRasFile(f);
    int got = size < (int)sizeof(head) ? size : (int)sizeof(head);
    int done = 0;
    int ok = got > 0 && ReadRasFile(f, head, got, &done);
    CloseRasFile(f);
    if (!ok)
        return 0;
    if (got >= 2 && head[0] == 'M' && head[1] == 'Z')
        return 1;
    if (got >= 4 && head[0] == 0 && head[1] == 0 && (head[2] == 1 || head[2] == 2) && head[3] == 0)
        return 1;
    return got >= 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "ACON", 4) == 0;
}

// 1 when the shell is to give the icon of the file's type alone: a picture type has the
// file, by its extension or by a plug-in's check, or the file is of a kind a plug-in
// reads (above); either way that plug-in refused it, so it may be damaged.
int IconByTypeOnly(const char *path)
{
    return GetRasFileType(path, 0) > 0 || GetRasFileType(path, 1) > 0 || BeginsAsIconSource(path);
}

// The icon of the file's type, asked for without the file being read; null when none.
HICON TypeIcon(const char *path)
{
    SHFILEINFOA info;
    ZeroMemory(&info, sizeof(info));
    if (!SHGetFileInfoA(path, FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                        SHGFI_ICON | SHGFI_LARGEICON | SHGFI_USEFILEATTRIBUTES))
        return nullptr;
    return info.hIcon;
}

// The icon the shell associates with the file, which it may read from the file itself;
// null when none.
HICON AssociatedIcon(const char *path)
{
    // The shell may rewrite the path it is given, so it gets a copy.
    char iconPath[MAX_PATH > 1024 ? MAX_PATH : 1024];
    lstrcpynA(iconPath, path, sizeof(iconPath));
    WORD iconIndex = 0;
    HICON icon = ExtractAssociatedIconA(FmtModuleHandle(), iconPath, &iconIndex);
    if (icon)
        return icon;
    // Some shells answer the call above only from executables; the file-information
    // call asks the association itself.
    SHFILEINFOA info;
    ZeroMemory(&info, sizeof(info));
    if (SHGetFileInfoA(path, 0, &info, sizeof(info), SHGFI_ICON | SHGFI_LARGEICON))
        return info.hIcon;
    return nullptr;
}

// Reads a device-dependent bitmap into a new picture at its own depth; caller frees.
BMIF *BitmapToBmif(HDC dc, HBITMAP bitmap)
{
    BITMAP info;
    if (!GetObjectA(bitmap, sizeof(info), &info))
        return nullptr;
    BMIF *bmif = RasCreateClearBMIFStruct(info.bmPlanes, info.bmBitsPixel, info.bmWidth, info.bmHeight);
    if (!bmif)
        return nullptr;
    if (GetDIBits(dc, bitmap, 0, info.bmHeight, RasBmifBits(bmif), (BITMAPINFO *)bmif, DIB_RGB_COLORS) !=
        info.bmHeight) {
        RasFree(bmif);
        return nullptr;
    }
    return bmif;
}

// The icon picture of a file, or null when the shell has no icon for it.
BMIF *IconPicture(const char *path)
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        return nullptr;
    BMIF *bmif = nullptr;
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kSide, kSide);
    if (memory && bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        RECT all = {0, 0, kSide + 1, kSide + 1};
        HBRUSH brush = CreateSolidBrush(PixHubGetBackgroundColor());
        FillRect(memory, &all, brush);
        DeleteObject(brush);
        HICON icon = IconByTypeOnly(path) ? TypeIcon(path) : AssociatedIcon(path);
        if (icon) {
            DrawIcon(memory, 0, 0, icon);
            DestroyIcon(icon);
        }
        SelectObject(memory, old);
        if (icon)
            bmif = BitmapToBmif(memory, bitmap);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bmif;
}

}  // namespace

extern "C" {

void WINAPI LibVerNONE(char *version)
{
    memcpy(version, "1.02.01", 8);
}

void WINAPI LibTypeTextNONE(char *japanese, char *english)
{
    strcpy(japanese, "画像データか判断できない");
    strcpy(english, "None Picture Data");
}

void WINAPI LibCopyrightNONE(char *copyright)
{
    strcpy(copyright, FMT_COPYRIGHT_TEXT);
}

DWORD WINAPI LibBitPerPixelNONE(void)
{
    return 0x80808089;
}

int WINAPI LoadNONE(const char *path, RasFileData *data)
{
    if (!path || !*path || !data || !FileExists(path))
        return 0;
    BMIF *image = IconPicture(path);
    if (!image)
        return 0;
    if (!FmtSetSingleFrame(data, image, 0, 0, image->biWidth, image->biHeight)) {
        RasFree(image);
        return 0;
    }
    return 1;
}

}  // extern "C"
