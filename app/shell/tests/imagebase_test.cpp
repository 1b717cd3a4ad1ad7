// Image bases of the shipped DLLs. Each DLL is linked at an address of its own, so that at
// start-up none of them has to be relocated (under the 32-bit emulator every relocated
// DLL costs noticeably). Checked twice: on the files of the output folder (no two address
// ranges overlap), and in a process that loads what the application loads at start-up
// (sksub with its imports, then every plug-in through the raster core): every one of our
// modules sits at the address its file asks for.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "pixhub.h"

namespace {

struct Image {
    std::string name;   // file name in the output folder
    DWORD base = 0;     // preferred image base from the file's header
    DWORD size = 0;     // SizeOfImage
};

// Preferred base and size from a DLL file's headers; false when it is no 32-bit PE image.
bool ReadImage(const std::string &path, Image *out)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    unsigned char head[4096];
    DWORD got = 0;
    BOOL ok = ReadFile(f, head, sizeof head, &got, nullptr);
    CloseHandle(f);
    if (!ok || got < sizeof(IMAGE_DOS_HEADER))
        return false;
    const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)head;
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 ||
        (DWORD)dos->e_lfanew + sizeof(IMAGE_NT_HEADERS32) > got)
        return false;
    const IMAGE_NT_HEADERS32 *nt = (const IMAGE_NT_HEADERS32 *)(head + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE ||
        nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        return false;
    out->base = nt->OptionalHeader.ImageBase;
    out->size = nt->OptionalHeader.SizeOfImage;
    return true;
}

// The output folder as a Windows path (backslashes, as the loader names its modules).
std::string OutFolder()
{
    std::string s = PIX_OUT_DIR;
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

std::vector<Image> ShippedDlls()
{
    std::vector<Image> list;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((OutFolder() + "\\*.dll").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return list;
    do {
        Image im;
        im.name = fd.cFileName;
        if (ReadImage(OutFolder() + "\\" + im.name, &im))
            list.push_back(im);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return list;
}

}  // namespace

TEST(ImageBase, ShippedDllsHaveAddressRangesOfTheirOwn)
{
    std::vector<Image> list = ShippedDlls();
    // sksub, pixhub, the support libraries, shapekit, jpgcodec and some 25 plug-ins
    ASSERT_GE(list.size(), 30u);
    for (size_t i = 0; i < list.size(); i++) {
        // (the platform's own DLLs sit at 0x61500000 and above)
        EXPECT_LT(list[i].base + list[i].size, 0x61500000u) << list[i].name;
        for (size_t j = i + 1; j < list.size(); j++) {
            const Image &a = list[i], &b = list[j];
            EXPECT_TRUE(a.base + a.size <= b.base || b.base + b.size <= a.base)
                << a.name << " and " << b.name << " overlap";
        }
    }
}

TEST(ImageBase, NothingOfOursIsRelocatedAtStartUp)
{
    // What the application loads before its main window: sksub with every library it
    // imports, then the raster core's plug-ins and shapekit.
    HMODULE sksub = LoadLibraryA("sksub.dll");
    ASSERT_NE(sksub, nullptr);
    ASSERT_EQ(PixHubInitialize(1, nullptr, nullptr), 1);
    ASSERT_GE(RasFileTypeCnt(), 20);

    int ours = 0;
    for (const Image &im : ShippedDlls()) {
        HMODULE m = GetModuleHandleA((OutFolder() + "\\" + im.name).c_str());
        if (!m)
            continue;  // (not loaded at start-up: a library loaded on first use)
        EXPECT_EQ((DWORD)(UINT_PTR)m, im.base) << im.name << " was relocated";
        ours++;
    }
    // sksub and its own libraries, pixhub, shapekit, jpgcodec and the plug-ins
    EXPECT_GE(ours, 30);
    PixHubEpilogue();
    FreeLibrary(sksub);
}
