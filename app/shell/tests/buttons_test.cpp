// Button images: the derived looks, the colour mapping to the system's button colours,
// reloading without growth and the text written onto buttons.
#include "shell_fixture.h"
#include <string.h>
#include <string>
#include <vector>

namespace {

// The fixture adds nothing to ShellTest. The tests in this group call StartShell themselves before
// they touch the buttons.
class ButtonsTest : public ShellTest {};

// Counts the used entries by probing the indices 1 to 4000. An index without an image gives null
// and adds 0, so gaps left by removed images do no harm; an image above 4000 would be missed.
int ImgListCount(int list)
{
    int n = 0;
    for (int e = 1; e <= 4000; e++)
        n += ImgListGetImage(list, e, nullptr, nullptr) != nullptr;
    return n;
}

// Address of the blue byte of pixel x, y counted from the top left; green and red follow it. Rows
// are stored bottom-up directly after the biSize bytes of the header, so in a picture 14 high row
// 5 lies 8 strides in and row 13 comes first. Only for 24-bit images without a colour table.
BYTE *Px(BMIF *b, int x, int y)
{
    return (BYTE *)b + b->biSize + (size_t)(b->biHeight - 1 - y) * RasStride(b->biWidth, 24) + x * 3;
}

// Picture filled with the grey 191 that the mapping takes for the button face, with one black
// pixel at (5, 5), so both sides must be at least 6. The caller releases it with RasFree.
BMIF *Design(int w, int h)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            BYTE *p = Px(b, x, y);
            p[0] = p[1] = p[2] = 191;
        }
    BYTE *ink = Px(b, 5, 5);
    ink[0] = ink[1] = ink[2] = 0;
    return b;
}

// Holds the three system button colours while a test changes them. They apply to the whole
// desktop, so the destructor puts them back, also when a failed ASSERT leaves the test early.
struct SysColours {
    int ids[3] = {COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_BTNFACE};
    COLORREF old[3];
    SysColours() { for (int i = 0; i < 3; i++) old[i] = GetSysColor(ids[i]); }
    void Set(COLORREF hi, COLORREF sh, COLORREF face)
    {
        // Same order as ids: highlight, shadow, face.
        COLORREF v[3] = {hi, sh, face};
        SetSysColors(3, ids, v);
    }
    ~SysColours() { SetSysColors(3, ids, old); }
};

TEST_F(ButtonsTest, ClassicSchemeCopyIsUnchangedABlueFaceRecolours)
{
    StartShell({0, 0, 0});
    SysColours colours;
    BMIF *b = Design(14, 14);
    // These are the greys the pictures are drawn in, so each colour maps to itself and the copy
    // must match byte for byte, header included.
    colours.Set(RGB(255, 255, 255), RGB(127, 127, 127), RGB(191, 191, 191));
    BMIF *same = CmdMapButtonColors(b);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(memcmp(same, b, RasGetBMIFSize(b)), 0);
    // Only the face differs now: 191 grey becomes blue 200 with red 0. Black is none of the three
    // mapped colours and stays.
    colours.Set(RGB(255, 255, 255), RGB(127, 127, 127), RGB(0, 0, 200));
    BMIF *blue = CmdMapButtonColors(b);
    EXPECT_EQ(Px(blue, 0, 0)[0], 200); // blue channel
    EXPECT_EQ(Px(blue, 0, 0)[2], 0);
    EXPECT_EQ(Px(blue, 5, 5)[0], 0);   // the ink stays
    RasFree(same);
    RasFree(blue);
    RasFree(b);
}

TEST_F(ButtonsTest, DerivedLooksKeepTheSizeAndBevels)
{
    StartShell({0, 0, 0});
    BMIF *b = Design(14, 14);
    BMIF *pressed = CmdMakePressedImage(b);
    BMIF *raised = CmdMakeRaisedImage(b);
    // The black ink ends at 127 + (0 - 127) / 8 = 127 - 15 = 112, as integer division drops the
    // fraction.
    BMIF *disabled = CmdMakeDisabledImage(b);
    for (BMIF *x : {pressed, raised, disabled}) {
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->biWidth, 14);
        EXPECT_EQ(x->biHeight, 14);
    }
    // Stops before index 13, because the far corners also belong to the right column and the
    // bottom row, which have their own bevel colour.
    for (int i = 0; i < 13; i++) {
        EXPECT_EQ(Px(pressed, i, 0)[1], 127) << i; // top row
        EXPECT_EQ(Px(pressed, 0, i)[1], 127) << i; // left column
        EXPECT_EQ(Px(raised, i, 0)[1], 255) << i;
    }
    EXPECT_EQ(Px(pressed, 6, 6)[0], 0); // the picture moved one right and down
    EXPECT_EQ(Px(raised, 13, 0)[1], 127); // right column wins at the top-right corner
    // ink moves seven eighths of the way to the shadow; the face below-right of it lights up
    EXPECT_EQ(Px(disabled, 5, 5)[0], 127 + (0 - 127) / 8);
    EXPECT_EQ(Px(disabled, 6, 6)[0], 255);
    EXPECT_EQ(Px(disabled, 4, 4)[0], 191);
    // CmdHatchFace changes the image it is given, so it gets a copy. Of two neighbouring face
    // pixels, (1, 0) turns to highlight and (1, 1) stays.
    BMIF *hatched = CmdCopyBmif(b);
    CmdHatchFace(hatched);
    EXPECT_EQ(Px(hatched, 1, 0)[0], 255);
    EXPECT_EQ(Px(hatched, 1, 1)[0], 191);
    for (BMIF *x : {pressed, raised, disabled, hatched, b})
        RasFree(x);
    EXPECT_EQ(CmdCopyBmif(nullptr), nullptr);
}

TEST_F(ButtonsTest, ReloadingAButtonKeepsTheImageListSize)
{
    StartShell({0, 0, 0});
    int before = ImgListCount(CmdImageList());
    int w, h;
    EXPECT_TRUE(CmdSetButtonBitmap(72, "KomaDMD0j"));
    // Loads over the images the button already has. If the old ones were not given back, the count
    // below would grow.
    EXPECT_TRUE(CmdLoadButtonBitmaps(72, "KomaDMD0e", "KomaDMD0e", &w, &h));
    EXPECT_EQ(ImgListCount(CmdImageList()), before);
    EXPECT_EQ(w, 24);
    // a missing bitmap leaves no images
    EXPECT_FALSE(CmdLoadButtonBitmaps(72, "NoSuchPicture", "NoSuchPicture", &w, &h));
    EXPECT_EQ(CmdGetRecord(72)->imageGroups, 0);
    // The failed load still gives up the old images, which were eight entries for this button.
    EXPECT_EQ(ImgListCount(CmdImageList()), before - 8);
}

// Leftmost column and top row where two images differ.
static void DiffCorner(BMIF *a, BMIF *b, int *x0, int *y0)
{
    *x0 = *y0 = 1000;
    // The two minimums are taken separately, so the corner itself need not be a differing pixel.
    // Equal images leave both at 1000. The images must have the same size, since only the first
    // one's is used.
    for (int y = 0; y < a->biHeight; y++)
        for (int x = 0; x < a->biWidth; x++)
            if (memcmp(Px(a, x, y), Px(b, x, y), 3)) {
                if (x < *x0) *x0 = x;
                if (y < *y0) *y0 = y;
            }
}

TEST_F(ButtonsTest, EnglishLabelsSitTwoLeftAndOneHigherThanJapanese)
{
    StartShell({0, 0, 0});
    const CmdRecord *r = CmdGetRecord(94);
    int w, h;
    CmdLoadButtonBitmaps(94, "AlphaNum", "AlphaNum", &w, &h);
    // Copied because the pointer belongs to the image list and the text calls below change the
    // button's images. The index is read from the record again after each call for the same
    // reason.
    BMIF *plain = CmdCopyBmif(ImgListGetImage(CmdImageList(), r->normal[2], nullptr, nullptr));
    ASSERT_TRUE(CmdSetButtonText(94, "AlphaNum", 10, 6, "88"));
    BMIF *english = CmdCopyBmif(ImgListGetImage(CmdImageList(), r->normal[2], nullptr, nullptr));
    // Position and text are the same in both calls, so only the language can move the label.
    AppSetJapanese(1);
    ASSERT_TRUE(CmdSetButtonText(94, "AlphaNum", 10, 6, "88"));
    BMIF *japanese = ImgListGetImage(CmdImageList(), r->normal[2], nullptr, nullptr);
    int ex, ey, jx, jy;
    DiffCorner(plain, english, &ex, &ey);
    DiffCorner(plain, japanese, &jx, &jy);
    // If no text had been drawn, both corners would stay at 1000 and their difference would mean
    // nothing.
    ASSERT_LT(ex, 1000);
    EXPECT_EQ(jx - ex, 2);
    EXPECT_EQ(jy - ey, 1);
    RasFree(plain);
    RasFree(english);
}

// Every button bitmap of the module, as the button code reads it, matches the platform's
// own decoding of the same resource (LoadImage, then GetDIBits to 24 bits).
BOOL CALLBACK CollectBitmapName(HMODULE, LPCSTR, LPSTR name, LONG_PTR out)
{
    // A resource with an integer id has no string behind its name pointer, so reading it as text
    // would fault.
    if (!IS_INTRESOURCE(name))
        ((std::vector<std::string> *)out)->push_back(name);
    return TRUE;
}

TEST(ButtonResources, EveryBitmapReadsAsTheSystemDecodesIt)
{
    HMODULE module = GetModuleHandleA(nullptr);
    std::vector<std::string> names;
    EnumResourceNamesA(module, (LPCSTR)RT_BITMAP, CollectBitmapName, (LONG_PTR)&names);
    // Without this an enumeration that finds nothing would pass, as the loop would never run.
    ASSERT_GT(names.size(), 100u);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        BMIF *ours = CmdLoadBitmapResource(module, name.c_str());
        ASSERT_NE(ours, nullptr);
        // A DIB section keeps the resource's own colours; a device bitmap would take the display's
        // format and could lose some.
        HBITMAP bm = (HBITMAP)LoadImageA(module, name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
        ASSERT_NE(bm, nullptr);
        BITMAP info;
        ASSERT_TRUE(GetObjectA(bm, sizeof info, &info));
        EXPECT_EQ(ours->biWidth, info.bmWidth);
        EXPECT_EQ(ours->biHeight, info.bmHeight);
        EXPECT_EQ(ours->biBitCount, 24);
        BMIF *system = RasCreateClearBMIFStruct(1, 24, info.bmWidth, info.bmHeight);
        HDC screen = GetDC(nullptr);
        // The bottom row is stored first, so its first pixel is the start of the pixel data
        // GetDIBits fills. It returns the number of rows copied.
        EXPECT_EQ(GetDIBits(screen, bm, 0, (UINT)info.bmHeight, Px(system, 0, info.bmHeight - 1),
                            (BITMAPINFO *)system, DIB_RGB_COLORS),
                  info.bmHeight);
        ReleaseDC(nullptr, screen);
        EXPECT_EQ(memcmp(Px(ours, 0, ours->biHeight - 1), Px(system, 0, info.bmHeight - 1),
                         (size_t)RasStride(info.bmWidth, 24) * info.bmHeight),
                  0);
        RasFree(system);
        RasFree(ours);
        DeleteObject(bm);
    }
}

}  // namespace
