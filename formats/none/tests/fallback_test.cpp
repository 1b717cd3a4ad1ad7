// The fallback plug-in behind the whole-load front end, with the shipped plug-ins: damaged
// icons, cursors, animated cursors, programs and libraries that their plug-ins refuse are
// shown with their type's icon, which the shell gives without reading the file (its icon
// code faults on some of them); a file no plug-in claims keeps the icon the shell
// associates with it.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "fmtmade.h"

#include <shellapi.h>

namespace {

const int kSide = 32;

// The bytes of a 32 x 32 picture of an icon drawn as the fallback draws it (on the
// background colour, at the screen's depth), as GetDIBits gives them.
std::vector<BYTE> DrawnIcon(HICON icon, int bits)
{
    std::vector<BYTE> out;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kSide, kSide);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all = {0, 0, kSide + 1, kSide + 1};
    HBRUSH brush = CreateSolidBrush(PixHubGetBackgroundColor());
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    DrawIcon(memory, 0, 0, icon);
    SelectObject(memory, old);
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof(h);
    h.biWidth = kSide;
    h.biHeight = kSide;
    h.biPlanes = 1;
    h.biBitCount = (WORD)bits;
    out.resize((size_t)RasStride(kSide, bits) * kSide);
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD table[256];
    } info = {h, {}};
    if (GetDIBits(memory, bitmap, 0, kSide, out.data(), (BITMAPINFO *)&info, DIB_RGB_COLORS) != kSide)
        out.clear();
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return out;
}

// The icon of the file's type, from the shell without the file.
std::vector<BYTE> TypeIconPicture(const std::string &path, int bits)
{
    SHFILEINFOA info = {};
    if (!SHGetFileInfoA(path.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                        SHGFI_ICON | SHGFI_LARGEICON | SHGFI_USEFILEATTRIBUTES) ||
        !info.hIcon)
        return {};
    std::vector<BYTE> out = DrawnIcon(info.hIcon, bits);
    DestroyIcon(info.hIcon);
    return out;
}

// The icon the shell associates with the file (read from the file where it holds one;
// where the shell answers that call only for programs, its file information gives the
// association).
std::vector<BYTE> AssociatedIconPicture(const std::string &path, int bits)
{
    char copy[1024];
    lstrcpynA(copy, path.c_str(), sizeof(copy));
    WORD index = 0;
    HICON icon = ExtractAssociatedIconA(GetModuleHandleA(nullptr), copy, &index);
    if (!icon) {
        SHFILEINFOA info = {};
        if (SHGetFileInfoA(path.c_str(), 0, &info, sizeof(info), SHGFI_ICON | SHGFI_LARGEICON))
            icon = info.hIcon;
    }
    if (!icon)
        return {};
    std::vector<BYTE> out = DrawnIcon(icon, bits);
    DestroyIcon(icon);
    return out;
}

// A copy of a fixture, damaged: a 32-bit little-endian value put at an offset, or the
// file cut to a length.
struct Damage {
    const char *fixture;  // inside the fixture folder
    const char *name;     // the damaged copy's name
    int at;               // offset of the value, -1 for none
    uint32_t value;       // the value put there
    int cut;              // length to cut the file to, -1 for none
};

const Damage kRefused[] = {
    // the image offset of the icon's directory entry past any file: the system's icon
    // code, handed this file, ended the process
    {"ico/tool_full16.ico", "offset.ico", 18, 0xFFFFFFFFu, -1},
    {"ani/c1.cur", "offset.cur", 18, 0xFFFFFFFFu, -1},
    // the same bytes under an extension no type has: they begin as an icon does
    {"ico/tool_full16.ico", "offset.bin", 18, 0xFFFFFFFFu, -1},
    {"ani/seq.ani", "cut.ani", -1, 0, 40},
    {"exe/icons.exe", "cut.exe", -1, 0, 700},
    {"exe/pics.dll", "cut.dll", -1, 0, 700},
};

std::string MakeDamaged(const Damage &d)
{
    std::vector<unsigned char> bytes = TestReadFile(FixturePath(d.fixture));
    EXPECT_GT(bytes.size(), 40u) << d.fixture;
    if (d.at >= 0 && (size_t)d.at + 4 <= bytes.size())
        for (int i = 0; i < 4; i++)
            bytes[d.at + i] = (unsigned char)(d.value >> (8 * i));
    if (d.cut >= 0 && (size_t)d.cut < bytes.size())
        bytes.resize(d.cut);
    std::string path = TestWorkPath(std::string("damaged/") + d.name);
    EXPECT_TRUE(TestWriteFile(path, bytes.data(), bytes.size()));
    return path;
}

int ScreenBits()
{
    HDC screen = GetDC(nullptr);
    int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return depth;
}

class Fallback : public PixHubSuite {};

TEST_F(Fallback, DamagedFilesOfAPluginsKindShowTheirTypesIcon)
{
    int bits = ScreenBits();
    for (const Damage &d : kRefused) {
        std::string path = MakeDamaged(d);
        RasFileData data;
        ASSERT_EQ(RasFileLoadData(path.c_str(), nullptr, 0, &data), 1) << d.name;
        ASSERT_EQ(data.komaCount, 1) << d.name;
        const BMIF *image = data.koma[0].image;
        ASSERT_EQ(image->biWidth, kSide) << d.name;
        ASSERT_EQ(image->biHeight, kSide) << d.name;
        ASSERT_EQ(image->biBitCount, bits) << d.name;
        std::vector<BYTE> expected = TypeIconPicture(path, bits);
        ASSERT_FALSE(expected.empty()) << d.name;
        std::vector<BYTE> got(RasBmifBits(image), RasBmifBits(image) + expected.size());
        EXPECT_EQ(got, expected) << d.name;
        RasFileFreeData(&data);
        // the thumbnail's first frame comes the same way
        int32_t type = -1, more = -1, interlaced = -1;
        BMIF *first = RasFileLoadFirstData(path.c_str(), nullptr, &type, &more, &interlaced);
        ASSERT_NE(first, nullptr) << d.name;
        EXPECT_EQ(first->biWidth, kSide);
        RasFree(first);
    }
}

TEST_F(Fallback, AFileNoPluginClaimsKeepsItsAssociatedIcon)
{
    int bits = ScreenBits();
    std::string text = WriteText("notes.txt", "plain text, no picture\r\n");
    ASSERT_EQ(GetRasFileType(text.c_str(), 1), 0);
    RasFileData data;
    ASSERT_EQ(RasFileLoadData(text.c_str(), nullptr, 0, &data), 1);
    ASSERT_EQ(data.komaCount, 1);
    std::vector<BYTE> expected = AssociatedIconPicture(text, bits);
    ASSERT_FALSE(expected.empty());
    const BMIF *image = data.koma[0].image;
    std::vector<BYTE> got(RasBmifBits(image), RasBmifBits(image) + expected.size());
    EXPECT_EQ(got, expected);
    RasFileFreeData(&data);
}

}  // namespace
