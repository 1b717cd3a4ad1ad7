// The fallback plug-in: any existing file becomes a 32 x 32 picture of the icon the
// shell associates with it, drawn on the raster core's background colour.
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
        // The shell may rewrite the path it is given, so it gets a copy.
        char iconPath[MAX_PATH > 1024 ? MAX_PATH : 1024];
        lstrcpynA(iconPath, path, sizeof(iconPath));
        WORD iconIndex = 0;
        HICON icon = ExtractAssociatedIconA(FmtModuleHandle(), iconPath, &iconIndex);
        if (!icon) {
            // Some shells answer the call above only from executables; the file-information
            // call asks the association itself.
            SHFILEINFOA info;
            ZeroMemory(&info, sizeof(info));
            if (SHGetFileInfoA(path, 0, &info, sizeof(info), SHGFI_ICON | SHGFI_LARGEICON))
                icon = info.hIcon;
        }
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
