// Brushes: pen and brush selection that leaves the DC as it was, hatch pictures, the
// brush picture cache and its fallback, pattern fills anchored at the image origin (also
// across tiles and under the pattern zoom), brush samples and the mark colours.
#include <gtest/gtest.h>

#include "draw_brush.h"
#include "draw_stroke.h"
#include "draw_test_canvas.h"

#include <stdio.h>
#include <string.h>
#include <vector>

namespace {

// Checks brush code by comparing the pixels it draws, one by one, with a source picture held in
// memory. PatternPicture or PenMakeHatchPicture supplies the expected picture, BmifPixel reads it
// from the top left, and the position modulo the picture's size says which pixel must appear.
// Drawing goes to a small TestCanvas or, for the tile border, through TileImageDrawGdi. The tile
// draw origin, the pattern zoom and the system colours are state shared by the whole process, so a
// test that changes one sets it back before it ends.
const COLORREF kWhite = RGB(255, 255, 255);

// Works for 24-bit pictures only. Rows are stored bottom up and padded to 4 bytes, so a 5-pixel
// row takes 16 bytes instead of 15, and y = 0 is the last row in memory. The bytes lie blue,
// green, red, hence the swapped order in RGB.
COLORREF BmifPixel(const BMIF *b, int x, int y)
{
    int stride = ((b->biWidth * 24 + 31) / 32) * 4;
    const BYTE *p = RasBmifBits(b) + (size_t)stride * (b->biHeight - 1 - y) + x * 3;
    return RGB(p[2], p[1], p[0]);
}

// A 24-bit picture with distinct pixels.
BMIF *PatternPicture(int w, int h)
{
    // The caller frees the picture with RasFree.
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    if (!b)
        return nullptr;
    int stride = ((w * 24 + 31) / 32) * 4;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // The blue byte alone tells the column and the green byte the row. Taller pictures
            // wrap the byte (row 31 gives 343, stored as 87), but 7 and 11 are odd, so no value
            // comes twice within 256 columns or rows.
            BYTE *p = RasBmifBits(b) + (size_t)stride * (h - 1 - y) + x * 3;
            p[0] = (BYTE)(x * 7 + 1), p[1] = (BYTE)(y * 11 + 2), p[2] = (BYTE)(x * y + 3);
        }
    return b;
}

TEST(PenBrush, HatchStyles)
{
    const int styles[] = {HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS, HS_FDIAGONAL, HS_HORIZONTAL, HS_VERTICAL};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(styles[k], PenHatchStyle(k));
    // Kinds outside 0 to 5, negative ones included, fall back to vertical lines.
    EXPECT_EQ(HS_VERTICAL, PenHatchStyle(7));
    EXPECT_EQ(HS_VERTICAL, PenHatchStyle(-1));
}

TEST(PenBrush, SelectionLeavesTheDcAsItWas)
{
    TestCanvas c(8, 8);
    HGDIOBJ pen0 = GetCurrentObject(c.dc, OBJ_PEN), brush0 = GetCurrentObject(c.dc, OBJ_BRUSH);
    // A mode and a colour other than a new DC's defaults, so that a restore which merely resets to
    // the defaults would show.
    SetBkMode(c.dc, TRANSPARENT);
    SetBkColor(c.dc, RGB(1, 2, 3));
    BMIF *pattern = PatternPicture(8, 8);
    for (int type = 0; type <= 2; type++) {
        HGDIOBJ old;
        HPEN pen = PenSelectNew(c.dc, PS_SOLID, 3, RGB(9, 9, 9), &old);
        ASSERT_NE(nullptr, pen);
        EXPECT_EQ((HGDIOBJ)pen, GetCurrentObject(c.dc, OBJ_PEN));
        PenBrushSel sel;
        PenSelectBrush(c.dc, type, 2, pattern, RGB(255, 0, 0), RGB(0, 0, 255), &sel);
        EXPECT_EQ((HGDIOBJ)sel.brush, GetCurrentObject(c.dc, OBJ_BRUSH)) << type;
        // Hatch brushes paint the gaps between their lines with the DC's background colour, and
        // only in opaque mode; so type 1 has to change both, and PenRestoreBrush has to put both
        // back.
        if (type == 1) {
            EXPECT_EQ(OPAQUE, GetBkMode(c.dc));
            EXPECT_EQ(RGB(0, 0, 255), GetBkColor(c.dc));
        }
        // Undone in reverse order of selection. The stock objects must be current again before the
        // next type is tried.
        PenRestoreBrush(c.dc, &sel);
        PenRestore(c.dc, pen, old);
        EXPECT_EQ(pen0, GetCurrentObject(c.dc, OBJ_PEN));
        EXPECT_EQ(brush0, GetCurrentObject(c.dc, OBJ_BRUSH));
        EXPECT_EQ(TRANSPARENT, GetBkMode(c.dc));
        EXPECT_EQ(RGB(1, 2, 3), GetBkColor(c.dc));
    }
    // A null selection must be accepted; the call only has to return.
    PenRestoreBrush(c.dc, nullptr);
    RasFree(pattern);
}

// Horizontal and vertical hatches: one line of the hatch colour per 8 x 8 repeat.
TEST(PenBrush, HatchPictures)
{
    const COLORREF hatch = RGB(0, 0, 255), back = RGB(255, 0, 0);
    // Kind 7 is out of range and must give the same vertical lines as 5, as in PenHatchStyle.
    for (int kind : {4, 5, 7}) {
        BMIF *b = PenMakeHatchPicture(kind, hatch, back);
        ASSERT_NE(nullptr, b);
        ASSERT_EQ(8, b->biWidth);
        ASSERT_EQ(8, b->biHeight);
        ASSERT_EQ(24, b->biBitCount);
        int rows = 0, cols = 0;
        for (int i = 0; i < 8; i++) {
            int inRow = 0, inCol = 0;
            for (int j = 0; j < 8; j++) {
                // r walks along row i while c walks down column i, so one pass counts both
                // directions.
                COLORREF r = BmifPixel(b, j, i), c = BmifPixel(b, i, j);
                EXPECT_TRUE(r == hatch || r == back);
                inRow += r == hatch;
                inCol += c == hatch;
            }
            // Only a line running the full 8 pixels counts. The horizontal hatch crosses each
            // column once, which makes inCol 1 and leaves cols at 0.
            rows += inRow == 8;
            cols += inCol == 8;
        }
        EXPECT_EQ(kind == 4 ? 1 : 0, rows) << kind;
        EXPECT_EQ(kind == 4 ? 0 : 1, cols) << kind;
        RasFree(b);
    }
}

// Returns void because the ASSERT macros need it; a failure there leaves only this function, and
// the caller goes on.
void WriteBmp(const char *path, const BMIF *b)
{
    FILE *f = fopen(path, "wb");
    ASSERT_NE(nullptr, f);
    int size = RasGetBMIFSize(b);
    BITMAPFILEHEADER h = {};
    h.bfType = 0x4D42;
    h.bfSize = (DWORD)(sizeof h + size);
    // The pixels follow the file header, the 40-byte info header and 4 bytes for each palette
    // entry. The BMIF holds info header, palette and pixels in one block, so a single write covers
    // them all.
    h.bfOffBits = (DWORD)(sizeof h + 40 + 4 * RasGetColorCntFromBMIF(b));
    fwrite(&h, sizeof h, 1, f);
    fwrite(b, (size_t)size, 1, f);
    fclose(f);
}

TEST(PenBrush, BrushPictureCacheAndFallback)
{
    // no brushpic.bmp beside the test program: the blue-on-red diagonal cross hatch
    BMIF *hatch = PenMakeHatchPicture(2, 0xFF0000, 0x0000FF);
    ASSERT_NE(nullptr, hatch);
    // The pointer belongs to the cache, which hands out the same one again on a later call, so
    // this test frees only the pictures it made itself.
    const BMIF *d = PenLoadBrushPicture("");
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(RasGetBMIFSize(hatch), RasGetBMIFSize(d));
    EXPECT_EQ(0, memcmp(hatch, d, (size_t)RasGetBMIFSize(d)));
    // A COLORREF keeps red in its lowest byte, so the 0xFF0000 above is blue and 0x0000FF is red.
    int blue = 0, red = 0;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            blue += BmifPixel(d, x, y) == RGB(0, 0, 255), red += BmifPixel(d, x, y) == RGB(255, 0, 0);
    EXPECT_EQ(64, blue + red);
    EXPECT_GT(blue, 0);
    EXPECT_GT(red, 0);
    RasFree(hatch);

    // a missing file: the hatch too, cached under its name (ignoring case)
    const BMIF *m = PenLoadBrushPicture("Z:\\no\\such\\brush.bmp");
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(8, m->biWidth);
    EXPECT_EQ(m, PenLoadBrushPicture("z:\\NO\\such\\brush.BMP"));

    // a real 8-bit file comes back as 24 bits with its colours: read through the BMP
    // plug-in. Without the fallback plug-in the raster core's start-up asks a message box
    // that no one answers here, so a build without the plug-ins fails now instead.
    char folder[MAX_PATH] = "";
    HMODULE hub = GetModuleHandleA("pixhub.dll");
    DWORD length = hub ? GetModuleFileNameA(hub, folder, MAX_PATH) : 0;
    // A length of 0 means the module is not loaded, and MAX_PATH that the path was cut short.
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    char *cut = strrchr(folder, '\\');
    ASSERT_NE(nullptr, cut);
    *cut = 0;
    for (const char *plugin : {"fmtNONE.DLL", "fmtBMP.DLL"}) {
        char path[MAX_PATH + 16];
        snprintf(path, sizeof path, "%s\\%s", folder, plugin);
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path))
            << path << " is missing: build the format plug-ins (the whole build) before this test";
    }
    ASSERT_EQ(1, PixHubInitialize(1, nullptr, nullptr));
    BMIF *pal = RasCreateClearBMIFStruct(1, 8, 5, 3);
    ASSERT_NE(nullptr, pal);
    // An RGBQUAD lists blue first: {10, 20, 30} is RGB(30, 20, 10), as the expected colours below
    // have it. Entry 0 stays as the clear picture has it and is read back from the table.
    RGBQUAD *table = RasBmifPalette(pal);
    table[1] = {10, 20, 30, 0};
    table[2] = {200, 100, 50, 0};
    // Five 8-bit pixels pad to 8 bytes a row, and row 0 of the picture is the third row in memory.
    BYTE *bits = RasBmifBits(pal);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            bits[8 * (2 - y) + x] = (BYTE)((x + y) % 3);
    WriteBmp("draw_brush_test_pic.bmp", pal);
    char full[MAX_PATH];
    GetFullPathNameA("draw_brush_test_pic.bmp", MAX_PATH, full, nullptr);
    const BMIF *p = PenLoadBrushPicture(full);
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(24, p->biBitCount);
    ASSERT_EQ(5, p->biWidth);
    ASSERT_EQ(3, p->biHeight);
    const COLORREF colours[3] = {RGB(table[0].rgbRed, table[0].rgbGreen, table[0].rgbBlue), RGB(30, 20, 10),
                                 RGB(50, 100, 200)};
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(colours[(x + y) % 3], BmifPixel(p, x, y)) << x << "," << y;
    EXPECT_EQ(p, PenLoadBrushPicture(full));
    RasFree(pal);
    DeleteFileA(full);
}

TEST(PenBrush, FillPatternIsAnchoredAtTheImageOrigin)
{
    BMIF *pic = PatternPicture(7, 5);
    ASSERT_NE(nullptr, pic);
    struct {
        int x, y, originX, originY;
    } cases[] = {{253, 3, 0, 0}, {-3, 3, 256, 0}, {-10, -4, 0, 0}, {0, 0, 512, 256}, {5, 9, -20, -300}};
    for (const auto &c : cases) {
        // The image position is the block's position plus this origin. The first two cases, 253 +
        // 0 and -3 + 256, name the same place and must give the same pixels.
        TileSetDrawOrigin(c.originX, c.originY);
        TestCanvas block(10, 6);
        PenFillPattern(block.section->bits, 10, 6, 2, 0, pic, 0, 0, c.x, c.y);
        for (int r = 0; r < 6; r++)
            for (int k = 0; k < 10; k++) {
                // C++ keeps the sign in a remainder, so the expected index is brought back into
                // range: for ix = -10 and width 7, -10 % 7 is -3, and adding 7 gives 4.
                int ix = c.x + c.originX + k, iy = c.y + c.originY + r;
                EXPECT_EQ(BmifPixel(pic, ((ix % 7) + 7) % 7, ((iy % 5) + 5) % 5), block.Pixel(k, r))
                    << c.x << "," << c.y << " at " << k << "," << r;
            }
    }
    // The origin outlives this test, and later ones count on finding it at (0, 0).
    TileSetDrawOrigin(0, 0);
    RasFree(pic);
}

TEST(PenBrush, PatternZoomScalesOnlyWhenBothFactorsShrink)
{
    BMIF *pic = PatternPicture(32, 32);
    // 40 pixels leave room to compare each of the first 24 with the one 16 further on, the last
    // being 39.
    TestCanvas plain(40, 40), half(40, 40), oneAxis(40, 40);
    PenFillPattern(plain.section->bits, 40, 40, 2, 0, pic, 0, 0, 0, 0);
    PenSetPatternZoom(0.5, 0.5);
    PenFillPattern(half.section->bits, 40, 40, 2, 0, pic, 0, 0, 0, 0);
    PenSetPatternZoom(0.5, 1.0);
    PenFillPattern(oneAxis.section->bits, 40, 40, 2, 0, pic, 0, 0, 0, 0);
    // Put back before any check, so the zoom is normal again whatever the checks find.
    PenSetPatternZoom(1.0, 1.0);
    double zx, zy;
    PenGetPatternZoom(&zx, &zy);
    EXPECT_EQ(1.0, zx);
    EXPECT_TRUE(oneAxis.SameAs(plain));
    EXPECT_FALSE(half.SameAs(plain));
    // the half-size pattern repeats every 16 pixels
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 24; x++)
            EXPECT_EQ(half.Pixel(x, y), half.Pixel(x + 16, y + 16)) << x << "," << y;
    RasFree(pic);
}

// A picture or hatch fill drawn through the tiles: inside the shape every pixel is the
// pattern pixel of its image position, continuous across the tile border at x = 256;
// outside nothing changes.
struct TileFill {
    int brushType;     // 1 or 2
    const BMIF *pic;   // picture of brush type 2
};
// The drawing callback receives only a DC and a rectangle, so the test passes it the brush here
// and must set this before TileImageDrawGdi.
TileFill g_fill;

// Called for a piece of the image whose DC starts at the draw origin. The shape is fixed in image
// coordinates and shifted by that origin: with ox = 256 its left and right edges fall at -16 and
// 24, and the part outside the piece is clipped.
int DrawFillPiece(HDC dc, int x, int y, int width, int height)
{
    int ox, oy;
    TileGetDrawOrigin(&ox, &oy);
    POINT box[5] = {{240 - ox, 5 - oy}, {280 - ox, 5 - oy}, {280 - ox, 30 - oy}, {240 - ox, 30 - oy}, {240 - ox, 5 - oy}};
    // Hatch kind 3 and the two colours must match the hatch picture the test compares with.
    DrawPolygonShape(dc, 5, box, 1, 0, 2, g_fill.brushType, 3, g_fill.pic, RGB(0, 128, 0), RGB(250, 250, 0));
    return 1;
}

TEST(PenBrush, FillsContinueAcrossTiles)
{
    BMIF *pic = PatternPicture(13, 6);
    BMIF *hatch = PenMakeHatchPicture(3, RGB(0, 128, 0), RGB(250, 250, 0));
    for (int type = 1; type <= 2; type++) {
        g_fill = {type, pic};
        const BMIF *expect = type == 2 ? pic : hatch;
        TileImage *t = TileImageCreate(24, 300, 40, 0, nullptr);
        ASSERT_NE(nullptr, t);
        TileImageFill(t, kWhite, 0, 0, 300, 40);
        TileImageDrawGdi(t, nullptr, 230, 0, 60, 40, DrawFillPiece, nullptr, nullptr);
        int w = expect->biWidth, h = expect->biHeight;
        for (int y = 0; y < 40; y++)
            for (int x = 225; x < 295; x++) {
                const BYTE *p = TileImagePixelPtr(t, x, y);
                COLORREF got = RGB(p[2], p[1], p[0]);
                // Both tests are strict, so pixels on the outline itself (x = 240 or 280, y = 5 or
                // 30) are in neither group and go unchecked.
                bool inside = x > 240 && x < 280 && y > 5 && y < 30;
                bool outside = x < 240 || x > 280 || y < 5 || y > 30;
                if (inside) {
                    EXPECT_EQ(BmifPixel(expect, x % w, y % h), got) << type << " at " << x << "," << y;
                } else if (outside) {
                    EXPECT_EQ(kWhite, got) << type << " at " << x << "," << y;
                }
            }
        TileImageFree(t);
    }
    RasFree(pic);
    RasFree(hatch);
}

TEST(PenBrush, SampleStartsThePatternAtItsCorner)
{
    BMIF *hatch = PenMakeHatchPicture(2, RGB(0, 0, 0), RGB(255, 255, 0));
    // None of the left edges 4, 7 and 9 is a multiple of 8, so a pattern anchored at the canvas
    // origin instead of the sample's corner would be out of step.
    for (int dx : {0, 3, 5}) {
        TestCanvas c(40, 40);
        PenDrawBrushSample(c.dc, 4 + dx, 2, 4 + dx + 20, 22, 1, 2, nullptr, RGB(0, 0, 0), RGB(255, 255, 0));
        for (int y = 3; y < 22; y++)
            for (int x = 1; x < 20; x++)
                EXPECT_EQ(BmifPixel(hatch, x % 8, (y - 2) % 8), c.Pixel(4 + dx + x, y))
                    << dx << " at " << x << "," << y;
        int ox, oy;
        TileGetDrawOrigin(&ox, &oy);
        // Drawing a sample must leave the draw origin where it was.
        EXPECT_TRUE(ox == 0 && oy == 0);
    }
    RasFree(hatch);
}

TEST(PenBrush, TiledPictureFillsTheRectangleOnly)
{
    // a missing file gives the 8 x 8 hatch, tiled unscaled from the rectangle's corner
    const char *name = "Z:\\no\\such\\tile.bmp";
    BMIF *hatch = PenMakeHatchPicture(2, 0xFF0000, 0x0000FF);
    TestCanvas c(30, 20);
    PenTilePictureAt(c.dc, 2, 3, 20, 12, name);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 30; x++) {
            // The right and bottom edges are inclusive: 2 to 20 is 19 pixels wide.
            bool inside = x >= 2 && x <= 20 && y >= 3 && y <= 12;
            EXPECT_EQ(inside ? BmifPixel(hatch, (x - 2) % 8, (y - 3) % 8) : kWhite, c.Pixel(x, y)) << x << "," << y;
        }
    // fitted into a 4 x 4 rectangle: one half-size copy, nothing outside
    c.Clear(kWhite);
    PenTilePicture(c.dc, 5, 5, 8, 8, name, 1);
    int outside = 0, changed = 0;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 30; x++) {
            bool inside = x >= 5 && x <= 8 && y >= 5 && y <= 8;
            outside += !inside && c.Pixel(x, y) != kWhite;
            changed += inside && c.Pixel(x, y) != kWhite;
        }
    EXPECT_EQ(0, outside);
    // Both hatch colours differ from white, so all 4 x 4 pixels of the rectangle count as changed.
    EXPECT_EQ(16, changed);
    RasFree(hatch);
}

TEST(PenBrush, MarkColours)
{
    int elements[2] = {COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT};
    COLORREF saved[2] = {GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT)};
    // In these cases a colour that is farthest alone serves as both marks. On a tie the first mark
    // takes the earliest of red, green and blue among the farthest, and the second the latest:
    // with all three equal, red and blue.
    struct {
        COLORREF shadow, highlight, mark, mark2;
    } cases[] = {
        {RGB(128, 128, 128), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 0, 255)}, // all three equal
        {RGB(0, 0, 255), RGB(0, 0, 255), RGB(255, 0, 0), RGB(0, 255, 0)},         // blue nearest, red = green
        {RGB(255, 0, 0), RGB(200, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},         // red nearest, green = blue
        {RGB(0, 0, 250), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 255, 0)},         // green is farthest
    };
    for (const auto &c : cases) {
        COLORREF v[2] = {c.shadow, c.highlight};
        ASSERT_TRUE(SetSysColors(2, elements, v));
        int r, g, b;
        // The distances only explain a failure in the messages below.
        DrawMarkDistances(&r, &g, &b);
        EXPECT_EQ(c.mark, DrawMarkColor()) << r << " " << g << " " << b;
        EXPECT_EQ(c.mark2, DrawMarkColor2()) << r << " " << g << " " << b;
    }
    SetSysColors(2, elements, saved);
}

} // namespace
