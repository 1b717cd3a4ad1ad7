// Colour mappings: negative, substitution and table application against ImageMagick
// (-negate, -opaque, -clut); the curve's table and editor arithmetic; colour tone and
// colour count.
#include <gtest/gtest.h>

#include <set>

#include "fx_test_util.h"

namespace {

// The packed DIB as a bitmap file (file header, then the block as it is).
bool WriteBmp(const std::string &path, const BMIF *dib)
{
    int size = RasGetBMIFSize(dib);
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfSize = (DWORD)(sizeof(fh) + size);
    fh.bfOffBits = (DWORD)(sizeof(fh) + (RasBmifBits(dib) - (const BYTE *)dib));
    std::vector<BYTE> bytes((const BYTE *)&fh, (const BYTE *)&fh + sizeof(fh));
    bytes.insert(bytes.end(), (const BYTE *)dib, (const BYTE *)dib + size);
    return size > 0 && TestWriteFile(path, bytes.data(), bytes.size());
}

TEST(FxColour, NegativeSubstitutionAndTablesEqualImageMagick)
{
    DibPtr noise = ReadPpm(FxFixture("noise.ppm")), eight = ReadPpm(FxFixture("eight.ppm"));
    DibPtr table = ReadPpm(FxFixture("table.ppm"));
    ASSERT_TRUE(noise && eight && table);
    BYTE lut[256];
    for (int i = 0; i < 256; i++)
        lut[i] = GetPx(table.get(), i, 0).r;
    struct Case {
        const char *file; // ImageMagick's result
        BMIF *ours;       // ours on the same picture
    } cases[] = {
        {"negate.ppm", FxColorPutImage(noise.get(), 0, 0, 0)},
        {"opaque.ppm", FxColorPutImage(eight.get(), 1, RGB(255, 0, 0), RGB(0, 255, 0))},
        {"clut_all.ppm", FxToneCurveImage(noise.get(), lut, 1, 1, 1)},
        {"clut_green.ppm", FxToneCurveImage(noise.get(), lut, 0, 1, 0)},
    };
    for (const Case &c : cases) {
        DibPtr ours(c.ours), ref = ReadPpm(FxFixture(c.file));
        ASSERT_TRUE(ours && ref) << c.file;
        EXPECT_EQ(0, CountDiffAll(ours.get(), ref.get())) << c.file;
    }
    // negative twice gives the picture back; a substitution touches the exact colour only
    DibPtr neg(FxColorPutImage(noise.get(), 0, 0, 0)), back(FxColorPutImage(neg.get(), 0, 0, 0));
    EXPECT_EQ(0, CountDiffAll(back.get(), noise.get()));
    DibPtr same(FxColorPutImage(eight.get(), 1, RGB(255, 0, 0), RGB(255, 0, 0)));
    ASSERT_TRUE(same);
    EXPECT_EQ(0, CountDiffAll(same.get(), eight.get()));
    // a table only for 24-bit pictures
    DibPtr eight8(FxConvertDibDepth(eight.get(), 8));
    ASSERT_TRUE(eight8);
    EXPECT_EQ(nullptr, FxToneCurveImage(eight8.get(), lut, 1, 1, 1));
}

TEST(FxColour, TableFromControlPoints)
{
    BYTE t[256];
    POINT p3[] = {{255, 255}, {128, 64}, {0, 0}};  // sorted first
    int n = 3;
    FxToneCurveBuildTable(p3, &n, t);
    EXPECT_EQ(32, t[64]);
    EXPECT_EQ(160, t[192]);  // 64 + 64 x 191 / 127
    EXPECT_EQ(64, t[128]);
    EXPECT_EQ(128, p3[1].x);
    // two points or fewer: identity; exact repeats dropped; a later equal x overrides
    POINT p2[] = {{0, 255}, {255, 0}};
    n = 2;
    FxToneCurveBuildTable(p2, &n, t);
    EXPECT_EQ(10, t[10]);
    POINT rep[] = {{0, 0}, {100, 50}, {100, 50}, {100, 90}, {255, 255}};
    n = 5;
    FxToneCurveBuildTable(rep, &n, t);
    EXPECT_EQ(4, n);
    EXPECT_EQ(90, t[100]);
    EXPECT_EQ(25, t[50]);
}

TEST(FxColour, CurveEditorEdits)
{
    FxToneCurve c;
    // a press within 2 of an end point adds a point instead of grabbing the end
    FxToneCurveInit(&c);
    FxToneCurveEdit(&c, 1, 1, 0);
    EXPECT_EQ(3, c.count);
    // pressing near an inner point grabs it; a drag moves the point at the last position
    FxToneCurveInit(&c);
    FxToneCurveEdit(&c, 128, 64, 0);
    FxToneCurveEdit(&c, 129, 66, 0);
    EXPECT_EQ(3, c.count);
    EXPECT_EQ(66, c.table[129]);
    EXPECT_EQ(0, FxToneCurveEdit(&c, 129, 66, 1));
    FxToneCurveEdit(&c, 140, 100, 1);
    EXPECT_EQ(3, c.count);
    EXPECT_EQ(100, c.table[140]);
    // the 257th point is not added
    FxToneCurveInit(&c);
    for (int x = 1; x < 255; x++)
        FxToneCurveEdit(&c, x, (x * 7) % 256, 0);
    EXPECT_EQ(256, c.count);
    FxToneCurveEdit(&c, 100, 3, 0);
    EXPECT_EQ(256, c.count);
    // pen: a stroke from (10, 200) to (20, 100) sets 11..19 on the line
    FxToneCurveInit(&c);
    c.penForm = 1;
    FxToneCurveEdit(&c, 10, 200, 0);
    FxToneCurveEdit(&c, 20, 100, 1);
    for (int i = 10; i <= 20; i++)
        EXPECT_EQ(200 - 10 * (i - 10), c.table[i]) << i;
    EXPECT_EQ(9, c.table[9]);
    EXPECT_EQ(256, c.count);
}

TEST(FxColour, SimplifyAndWindowPositions)
{
    // points on a straight line collapse to their ends; a bend is kept
    POINT line[256];
    for (int i = 0; i < 256; i++)
        line[i] = POINT{i, i};
    int n = 256;
    FxToneCurveSimplify(line, &n);
    EXPECT_EQ(2, n);
    EXPECT_EQ(255, line[1].x);
    POINT bend[] = {{0, 0}, {50, 50}, {100, 100}, {150, 50}, {200, 0}};
    n = 5;
    FxToneCurveSimplify(bend, &n);
    ASSERT_EQ(3, n);
    EXPECT_EQ(100, bend[1].x);
    EXPECT_EQ(200, bend[2].x);
    POINT few[2] = {{4, 4}, {0, 0}};
    n = 1;
    FxToneCurveSimplify(few, &n);
    EXPECT_EQ(2, n);
    EXPECT_EQ(255, few[1].y);
    struct W {
        int px, py, x, y;
    } cases[] = {{5, 5, 0, 255}, {265, 265, 255, 0}, {0, 400, 0, 0}, {135, 135, 128, 127}, {6, 264, 1, 1}};
    for (const W &c : cases) {
        int x, y;
        FxToneCurveFromWindow(c.px, c.py, 270, 270, &x, &y);
        EXPECT_EQ(c.x, x) << c.px;
        EXPECT_EQ(c.y, y) << c.py;
    }
}

TEST(FxColour, ToneAndColourCount)
{
    DibPtr in = Noise(17, 9, 3);
    DibPtr tone(FxColorToneImage(in.get(), 0, 50, -30, 300));
    DibPtr grey(FxColorToneImage(in.get(), 1, 0, 0, 10));
    ASSERT_TRUE(tone && grey);
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 17; x++) {
            Bgr s = GetPx(in.get(), x, y), t = GetPx(tone.get(), x, y), g = GetPx(grey.get(), x, y);
            EXPECT_EQ(s.r + 50 > 255 ? 255 : s.r + 50, t.r);
            EXPECT_EQ(s.g < 30 ? 0 : s.g - 30, t.g);
            EXPECT_EQ(255, t.b);
            int v = (s.b + 4 * s.g + 2 * s.r) / 7;
            EXPECT_EQ(v, g.r);
            EXPECT_EQ(v > 245 ? 255 : v + 10, g.b);
        }
    // colour counts: at most 2^bits colours come back, the copy at depth 0 is exact (the
    // pictures are written for ImageMagick's count afterwards: check_fx_depths.sh)
    DibPtr copy(FxConvertDibDepth(in.get(), 0));
    EXPECT_EQ(0, CountDiffAll(copy.get(), in.get()));
    for (int bits : {1, 4, 8}) {
        DibPtr c(FxConvertDibDepth(in.get(), bits));
        ASSERT_TRUE(c) << bits;
        EXPECT_EQ(bits, c->biBitCount);
        EXPECT_TRUE(WriteBmp(TestWorkPath("depths/depth" + std::to_string(bits) + ".bmp"), c.get()));
        DibPtr back(FxCopy24(c.get()));
        std::set<int> colours;
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 17; x++) {
                Bgr p = GetPx(back.get(), x, y);
                colours.insert(p.r << 16 | p.g << 8 | p.b);
            }
        EXPECT_LE(colours.size(), 1u << bits);
    }
    EXPECT_EQ(nullptr, FxConvertDibDepth(nullptr, 8));
}

}  // namespace
