// Shapes into a frame's picture and planes: each entry point draws, tile piece by tile
// piece, exactly what its GDI primitive draws on one whole DIB section (so no seam at the
// 256-pixel tile edges), marks exactly the pixels it coloured opaque in the frame's
// plane (the blur and sharp pens leave it alone; the airbrush sprays the same dots at
// every call), changes nothing outside the box it reports, and at the picture's edges (1 x 1,
// 1 x N, N x 1 pictures, strokes half outside) draws what a larger picture shows there
// without touching memory outside the picture. Plane entry points set, add and subtract
// the level; the softening stroke takes the 3 x 3 mean under the stroke.
#include <gtest/gtest.h>

#include <string.h>
#include <vector>

#include "draw_filterpen.h"
#include "draw_frame.h"
#include "draw_text.h"

namespace {

const COLORREF kBack = RGB(128, 128, 128);
const COLORREF kLine = RGB(255, 0, 0);
const COLORREF kFill = RGB(0, 0, 255);
const char kJapanese[] = "ＭＳ ゴシック";

TileImage *Filled(int w, int h, COLORREF c)
{
    TileImage *im = TileImageCreate(24, w, h, 0, nullptr);
    if (im)
        TileImageFill(im, c, 0, 0, w, h);
    return im;
}

COLORREF PixelOf(const TileImage *im, int x, int y)
{
    const BYTE *p = TileImagePixelPtr(im, x, y);
    return p ? RGB(p[2], p[1], p[0]) : 0xFFFFFFFFu;
}

// Every heap of the process is intact (a write past a tile or plane block breaks it).
bool HeapsIntact()
{
    HANDLE heaps[64];
    DWORD n = GetProcessHeaps(64, heaps);
    for (DWORD i = 0; i < n && i < 64; i++)
        if (!HeapValidate(heaps[i], 0, nullptr))
            return false;
    return true;
}

// An 8 x 8 brush picture: white, light grey, dark grey and black quarters of 4 x 4.
BMIF *Quarters()
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, 8, 8);
    if (!b)
        return nullptr;
    BYTE *bits = RasBmifBits(b);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            BYTE v = x < 4 ? (y < 4 ? 255 : 200) : (y < 4 ? 50 : 0);
            BYTE *p = bits + (size_t)(7 - y) * RasStride(8, 24) + x * 3;
            p[0] = p[1] = p[2] = v;
        }
    return b;
}
BMIF *g_quarters = nullptr;

// What an entry point does to the frame's plane.
enum PlaneRule {
    PlaneCover,   // exactly the pixels it coloured become 255
    PlanePattern, // a picture brush: the plane holds the pattern, not the colour's cover
    PlaneKept,    // the filter pens: the plane is not touched
};

// One entry point with its shape: into a frame picture (and plane), the same primitive
// straight into a DC whose origin is the picture's, and the box the callers repaint.
struct ShapeCase {
    const char *name;
    void (*image)(TileImage *, Plane *, int dx, int dy);
    void (*direct)(HDC, int dx, int dy);
    void (*box)(DrawBox *, int dx, int dy);
    PlaneRule plane;
    bool noisy; // drawn over noise (a filter changes nothing on a flat picture)
};

// The noise under the filter pens at a position of the large picture.
COLORREF NoiseAt(int x, int y)
{
    unsigned v = ((unsigned)x * 73856093u ^ (unsigned)y * 19349663u) * 2654435761u;
    return RGB((BYTE)(v >> 24), (BYTE)(v >> 16), (BYTE)(v >> 8));
}

// The picture's pixel before drawing: the small pictures at (dx, dy) = minus their place
// see the large picture's noise there.
COLORREF BackAt(const ShapeCase &s, int x, int y, int dx, int dy)
{
    return s.noisy ? NoiseAt(x - dx, y - dy) : kBack;
}

TileImage *Start(const ShapeCase &s, int w, int h, int dx, int dy)
{
    TileImage *im = Filled(w, h, kBack);
    if (im && s.noisy)
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                COLORREF c = BackAt(s, x, y, dx, dy);
                BYTE *p = TileImagePixelPtr(im, x, y);
                p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
            }
    return im;
}

// The plane byte an entry point leaves over a pixel it did or did not change from 0;
// -1 when the case does not say.
int PlaneAfter(const ShapeCase &s, bool drawn)
{
    switch (s.plane) {
    case PlaneCover: return drawn ? 255 : 0;
    case PlaneKept: return 0;
    default: return -1;
    }
}

// The size of the bitmap selected into a DC.
SIZE BitmapSize(HDC dc)
{
    BITMAP bm;
    memset(&bm, 0, sizeof bm);
    GetObject(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm);
    return {bm.bmWidth, bm.bmHeight};
}

// The airbrush straight into a DC: the generator set as the entry point sets it.
void SprayDirect(HDC dc, int count, const POINT *pts, int width, COLORREF colour)
{
    SIZE z = BitmapSize(dc);
    DrawRandomSeed(1);
    for (int i = (pts[0].x + pts[0].y) & 255; i > 0; i--)
        DrawRandom();
    DrawSprayDc(dc, z.cx, z.cy, count, pts, width, colour);
}

const POINT kPoly[] = {{120, 40}, {300, 60}, {350, 250}, {200, 180}, {60, 230}};
POINT Moved(int i, int dx, int dy, const POINT *pts = kPoly)
{
    return {pts[i].x + dx, pts[i].y + dy};
}
std::vector<POINT> MovedAll(const POINT *pts, int n, int dx, int dy)
{
    std::vector<POINT> v;
    for (int i = 0; i < n; i++)
        v.push_back(Moved(i, dx, dy, pts));
    return v;
}
const POINT kFan[] = {{256, 150}, {330, 150}, {200, 60}};
const POINT kFan2[] = {{213, 141}, {331, 170}, {150, 261}};
// a quarter of a circle, its arc's ends a little off the axes, in both orders
const POINT kFanQuarter[] = {{159, 146}, {190, 145}, {160, 115}};
const POINT kFanQuarterBack[] = {{159, 146}, {160, 115}, {190, 145}};
const POINT kCurve[] = {{30, 250}, {150, 30}, {280, 280}, {380, 60}};
const char kText[] = "表示 Text\r\nソフト";

const ShapeCase kShapes[] = {
    {"oval filled",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         DrawImageOval(im, pl, 200 + dx, 50 + dy, 330 + dx, 200 + dy, 5, 0, 1, 0, 0, nullptr, kLine, kFill);
     },
     [](HDC dc, int dx, int dy) {
         DrawEllipse(dc, 200 + dx, 50 + dy, 330 + dx, 200 + dy, 5, 0, 1, 0, 0, nullptr, kLine, kFill);
     },
     [](DrawBox *b, int dx, int dy) {
         int x0 = 200 + dx, y0 = 50 + dy, x1 = 330 + dx, y1 = 200 + dy;
         DrawShapeBox(&x0, &y0, &x1, &y1, 5, b);
     }},
    {"oval dashed outline, corners reversed",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         DrawImageOval(im, pl, 340 + dx, 280 + dy, 150 + dx, 20 + dy, 7, 3, 0, 0, 0, nullptr, kLine, kFill);
     },
     [](HDC dc, int dx, int dy) {
         DrawEllipse(dc, 150 + dx, 20 + dy, 340 + dx, 280 + dy, 7, 3, 0, 0, 0, nullptr, kLine, kFill);
     },
     [](DrawBox *b, int dx, int dy) {
         int x0 = 340 + dx, y0 = 280 + dy, x1 = 150 + dx, y1 = 20 + dy;
         DrawShapeBox(&x0, &y0, &x1, &y1, 7, b);
     }},
    {"rectangle hatched",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         DrawImageRect(im, pl, 230 + dx, 100 + dy, 290 + dx, 180 + dy, 3, 0, 1, 1, 2, nullptr, kLine, kFill);
     },
     [](HDC dc, int dx, int dy) {
         DrawRectangle(dc, 230 + dx, 100 + dy, 290 + dx, 180 + dy, 3, 0, 1, 1, 2, nullptr, kLine, kFill);
     },
     [](DrawBox *b, int dx, int dy) {
         int x0 = 230 + dx, y0 = 100 + dy, x1 = 290 + dx, y1 = 180 + dy;
         DrawShapeBox(&x0, &y0, &x1, &y1, 3, b);
     }},
    {"rectangle picture brush",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         DrawImageRect(im, pl, 240 + dx, 10 + dy, 300 + dx, 90 + dy, 1, 0, 2, 2, 0, g_quarters, kLine, kFill);
     },
     [](HDC dc, int dx, int dy) {
         DrawRectangle(dc, 240 + dx, 10 + dy, 300 + dx, 90 + dy, 1, 0, 2, 2, 0, g_quarters, kLine, kFill);
     },
     [](DrawBox *b, int dx, int dy) {
         int x0 = 240 + dx, y0 = 10 + dy, x1 = 300 + dx, y1 = 90 + dy;
         DrawShapeBox(&x0, &y0, &x1, &y1, 1, b);
     },
     PlanePattern},
    {"round dot",
     [](TileImage *im, Plane *pl, int dx, int dy) { DrawImageDot(im, pl, 256 + dx, 128 + dy, 9, 0, 1, kLine); },
     [](HDC dc, int dx, int dy) { DrawDot(dc, 256 + dx, 128 + dy, 9, 0, 1, kLine); },
     [](DrawBox *b, int dx, int dy) { DrawPointBox(256 + dx, 128 + dy, 9, b); }},
    {"square dot",
     [](TileImage *im, Plane *pl, int dx, int dy) { DrawImageDot(im, pl, 255 + dx, 100 + dy, 6, 0, 0, kLine); },
     [](HDC dc, int dx, int dy) { DrawDot(dc, 255 + dx, 100 + dy, 6, 0, 0, kLine); },
     [](DrawBox *b, int dx, int dy) { DrawPointBox(255 + dx, 100 + dy, 6, b); }},
    {"segment round",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         DrawImageSegment(im, pl, 100 + dx, 20 + dy, 350 + dx, 250 + dy, 11, 0, 1, kLine);
     },
     [](HDC dc, int dx, int dy) { DrawSegment(dc, 100 + dx, 20 + dy, 350 + dx, 250 + dy, 11, 0, 1, kLine); },
     [](DrawBox *b, int dx, int dy) {
         POINT two[2] = {{100 + dx, 20 + dy}, {350 + dx, 250 + dy}};
         DrawPointsBox(2, two, 11, b);
     }},
    {"segment square dashed",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         DrawImageSegment(im, pl, 380 + dx, 30 + dy, 20 + dx, 200 + dy, 6, 1, 0, kLine);
     },
     [](HDC dc, int dx, int dy) { DrawSegment(dc, 380 + dx, 30 + dy, 20 + dx, 200 + dy, 6, 1, 0, kLine); },
     [](DrawBox *b, int dx, int dy) {
         POINT two[2] = {{380 + dx, 30 + dy}, {20 + dx, 200 + dy}};
         DrawPointsBox(2, two, 6, b);
     }},
    {"polyline dash-dot-dot",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         auto v = MovedAll(kPoly, 5, dx, dy);
         DrawImagePolyline(im, pl, 5, v.data(), 4, 4, 1, kLine);
     },
     [](HDC dc, int dx, int dy) {
         auto v = MovedAll(kPoly, 5, dx, dy);
         DrawPolyline(dc, 5, v.data(), 4, 4, 1, kLine);
     },
     [](DrawBox *b, int dx, int dy) {
         auto v = MovedAll(kPoly, 5, dx, dy);
         DrawPointsBox(5, v.data(), 4, b);
     }},
    {"polygon filled",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         auto v = MovedAll(kPoly, 5, dx, dy);
         DrawImagePolygon(im, pl, 5, v.data(), 3, 0, 1, 0, 0, nullptr, kLine, kFill);
     },
     [](HDC dc, int dx, int dy) {
         auto v = MovedAll(kPoly, 5, dx, dy);
         DrawPolygonShape(dc, 5, v.data(), 3, 0, 1, 0, 0, nullptr, kLine, kFill);
     },
     [](DrawBox *b, int dx, int dy) {
         auto v = MovedAll(kPoly, 5, dx, dy);
         DrawPointsBox(5, v.data(), 3, b);
     }},
    {"fan sector",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         auto v = MovedAll(kFan, 3, dx, dy);
         DrawImageOugi(im, pl, 3, v.data(), 5, 0, 1, 0, 0, nullptr, kLine, kFill);
     },
     [](HDC dc, int dx, int dy) {
         auto v = MovedAll(kFan, 3, dx, dy);
         DrawOugi(dc, 3, v.data(), 5, 0, 1, 0, 0, nullptr, kLine, kFill);
     },
     [](DrawBox *b, int dx, int dy) {
         auto v = MovedAll(kFan, 3, dx, dy);
         DrawOugiBox(3, v.data(), 5, b);
     }},
    {"fan sector across the tile edge",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         auto v = MovedAll(kFan2, 3, dx, dy);
         DrawImageOugi(im, pl, 3, v.data(), 3, 0, 1, 0, 0, nullptr, kLine, kFill);
     },
     [](HDC dc, int dx, int dy) {
         auto v = MovedAll(kFan2, 3, dx, dy);
         DrawOugi(dc, 3, v.data(), 3, 0, 1, 0, 0, nullptr, kLine, kFill);
     },
     [](DrawBox *b, int dx, int dy) {
         auto v = MovedAll(kFan2, 3, dx, dy);
         DrawOugiBox(3, v.data(), 3, b);
     }},
    {"fan sector of a quarter circle",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         auto v = MovedAll(kFanQuarter, 3, dx, dy);
         DrawImageOugi(im, pl, 3, v.data(), 3, 0, 1, 0, 0, nullptr, kLine, kFill);
     },
     [](HDC dc, int dx, int dy) {
         auto v = MovedAll(kFanQuarter, 3, dx, dy);
         DrawOugi(dc, 3, v.data(), 3, 0, 1, 0, 0, nullptr, kLine, kFill);
     },
     [](DrawBox *b, int dx, int dy) {
         auto v = MovedAll(kFanQuarter, 3, dx, dy);
         DrawOugiBox(3, v.data(), 3, b);
     }},
    {"fan sector of three quarters of a circle",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         auto v = MovedAll(kFanQuarterBack, 3, dx, dy);
         DrawImageOugi(im, pl, 3, v.data(), 3, 0, 1, 0, 0, nullptr, kLine, kFill);
     },
     [](HDC dc, int dx, int dy) {
         auto v = MovedAll(kFanQuarterBack, 3, dx, dy);
         DrawOugi(dc, 3, v.data(), 3, 0, 1, 0, 0, nullptr, kLine, kFill);
     },
     [](DrawBox *b, int dx, int dy) {
         auto v = MovedAll(kFanQuarterBack, 3, dx, dy);
         DrawOugiBox(3, v.data(), 3, b);
     }},
    {"fan arc",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         auto v = MovedAll(kFan, 3, dx, dy);
         DrawImageOugi(im, pl, 3, v.data(), 8, 2, 0, 0, 0, nullptr, kLine, kFill);
     },
     [](HDC dc, int dx, int dy) {
         auto v = MovedAll(kFan, 3, dx, dy);
         DrawOugi(dc, 3, v.data(), 8, 2, 0, 0, 0, nullptr, kLine, kFill);
     },
     [](DrawBox *b, int dx, int dy) {
         auto v = MovedAll(kFan, 3, dx, dy);
         DrawOugiBox(3, v.data(), 8, b);
     }},
    {"spline",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         auto v = MovedAll(kCurve, 4, dx, dy);
         DrawImageSpline(im, pl, 4, v.data(), 3, 0, 1, kLine, 0, 1);
     },
     [](HDC dc, int dx, int dy) {
         auto v = MovedAll(kCurve, 4, dx, dy);
         DrawSpline(dc, 4, v.data(), 3, 0, 1, kLine, 0, 1);
     },
     [](DrawBox *b, int dx, int dy) {
         auto v = MovedAll(kCurve, 4, dx, dy);
         DrawPointsBox(4, v.data(), 3, b);
     }},
    {"text extruded, turned",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         DrawImageText(im, pl, 215 + dx, 110 + dy, kText, 1, 1, 0, 36, 700, 0, 300, kJapanese, 0, kLine, kFill, 2, 3,
                       2);
     },
     [](HDC dc, int dx, int dy) {
         TextDraw(dc, 215 + dx, 110 + dy, kText, 1, 1, 0, 36, 700, 0, 300, kJapanese, 0, kLine, kFill, 2, 3, 2);
     },
     [](DrawBox *b, int dx, int dy) {
         DrawTextBox(215 + dx, 110 + dy, kText, 1, 1, 0, 36, 700, 0, 300, kJapanese, 2, 3, 2, b);
     }},
    {"text opaque",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         DrawImageText(im, pl, 200 + dx, 140 + dy, kText, 1, 1, 0, 30, 400, 0, 0, kJapanese, 1, kLine, kFill, 0, 0,
                       0);
     },
     [](HDC dc, int dx, int dy) {
         TextDraw(dc, 200 + dx, 140 + dy, kText, 1, 1, 0, 30, 400, 0, 0, kJapanese, 1, kLine, kFill, 0, 0, 0);
     },
     [](DrawBox *b, int dx, int dy) {
         DrawTextBox(200 + dx, 140 + dy, kText, 1, 1, 0, 30, 400, 0, 0, kJapanese, 0, 0, 0, b);
     }},
    {"airbrush",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         auto v = MovedAll(kPoly, 5, dx, dy);
         DrawImageSpray(im, pl, 5, v.data(), 14, kLine);
     },
     [](HDC dc, int dx, int dy) {
         auto v = MovedAll(kPoly, 5, dx, dy);
         SprayDirect(dc, 5, v.data(), 14, kLine);
     },
     [](DrawBox *b, int dx, int dy) {
         auto v = MovedAll(kPoly, 5, dx, dy);
         DrawPointsBox(5, v.data(), 14, b);
     }},
    {"airbrush one point",
     [](TileImage *im, Plane *pl, int dx, int dy) {
         POINT one[1] = {{254 + dx, 150 + dy}};
         DrawImageSpray(im, pl, 1, one, 80, kLine);
     },
     [](HDC dc, int dx, int dy) {
         POINT one[1] = {{254 + dx, 150 + dy}};
         SprayDirect(dc, 1, one, 80, kLine);
     },
     [](DrawBox *b, int dx, int dy) { DrawPointBox(254 + dx, 150 + dy, 80, b); }},
    {"blur pen round",
     [](TileImage *im, Plane *, int dx, int dy) {
         auto v = MovedAll(kPoly, 5, dx, dy);
         DrawImageBlurStroke(im, 5, v.data(), 9, 0, 1);
     },
     [](HDC dc, int dx, int dy) {
         auto v = MovedAll(kPoly, 5, dx, dy);
         DrawBlurStrokeDc(dc, 5, v.data(), 9, 0, 1);
     },
     [](DrawBox *b, int dx, int dy) {
         auto v = MovedAll(kPoly, 5, dx, dy);
         DrawPointsBox(5, v.data(), 9, b);
     },
     PlaneKept, true},
    {"blur pen along the top-right corner",
     [](TileImage *im, Plane *, int dx, int dy) {
         POINT v[3] = {{300 + dx, 0 + dy}, {399 + dx, 0 + dy}, {399 + dx, 80 + dy}};
         DrawImageBlurStroke(im, 3, v, 6, 0, 0);
     },
     [](HDC dc, int dx, int dy) {
         POINT v[3] = {{300 + dx, 0 + dy}, {399 + dx, 0 + dy}, {399 + dx, 80 + dy}};
         DrawBlurStrokeDc(dc, 3, v, 6, 0, 0);
     },
     [](DrawBox *b, int dx, int dy) {
         POINT v[3] = {{300 + dx, 0 + dy}, {399 + dx, 0 + dy}, {399 + dx, 80 + dy}};
         DrawPointsBox(3, v, 6, b);
     },
     PlaneKept, true},
    {"sharp pen square dashed",
     [](TileImage *im, Plane *, int dx, int dy) {
         auto v = MovedAll(kCurve, 4, dx, dy);
         DrawImageSharpStroke(im, 4, v.data(), 5, 1, 0);
     },
     [](HDC dc, int dx, int dy) {
         auto v = MovedAll(kCurve, 4, dx, dy);
         DrawSharpStrokeDc(dc, 4, v.data(), 5, 1, 0);
     },
     [](DrawBox *b, int dx, int dy) {
         auto v = MovedAll(kCurve, 4, dx, dy);
         DrawPointsBox(4, v.data(), 5, b);
     },
     PlaneKept, true},
};

class FrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_quarters = Quarters(); }
    static void TearDownTestSuite()
    {
        RasFree(g_quarters);
        g_quarters = nullptr;
    }
};

// The primitive drawn straight into one DIB section of the picture's size.
TileImage *DirectDrawing(const ShapeCase &s, int w, int h, int dx, int dy)
{
    DibSection *section = DibCreateSection(24, w, h, 0, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    TileImage *out = nullptr;
    if (section && dc) {
        HGDIOBJ old = SelectObject(dc, section->bitmap);
        HBRUSH back = CreateSolidBrush(kBack);
        RECT all = {0, 0, w, h};
        FillRect(dc, &all, back);
        DeleteObject(back);
        GdiFlush();
        int stride = (w * 3 + 3) & ~3;
        if (s.noisy)
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    COLORREF c = BackAt(s, x, y, dx, dy);
                    BYTE *p = section->bits + (size_t)(h - 1 - y) * stride + (size_t)x * 3;
                    p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
                }
        TileSetDrawOrigin(0, 0);
        s.direct(dc, dx, dy);
        GdiFlush();
        SelectObject(dc, old);
        out = TileImageCreate(24, w, h, 0, nullptr);
        if (out)
            TileImagePutDib(out, 0, 0, w, h, &section->header, section->bits, 0, 0);
    }
    if (dc)
        DeleteDC(dc);
    DibFreeSection(section);
    return out;
}

TEST_F(FrameTest, ShapesMatchTheirPrimitiveMarkThePlaneAndStayInTheirBox)
{
    const int W = 400, H = 300;
    for (const ShapeCase &s : kShapes) {
        SCOPED_TRACE(s.name);
        TileImage *im = Start(s, W, H, 0, 0), *bare = Start(s, W, H, 0, 0);
        Plane *pl = PlaneCreateFilled(W, H, 0);
        TileImage *direct = DirectDrawing(s, W, H, 0, 0);
        ASSERT_TRUE(im && bare && pl && direct);
        s.image(im, pl, 0, 0);
        s.image(bare, nullptr, 0, 0);
        DrawBox box;
        s.box(&box, 0, 0);
        int changed = 0, seams = 0, planeOff = 0, outside = 0, bareDiff = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                COLORREF c = PixelOf(im, x, y);
                bool drawn = c != BackAt(s, x, y, 0, 0);
                changed += drawn;
                seams += c != PixelOf(direct, x, y);
                bareDiff += c != PixelOf(bare, x, y);
                int plane = PlaneAfter(s, drawn);
                planeOff += plane >= 0 && *PlanePixelPtr(pl, x, y) != plane;
                // the callers' rectangle: (minX, minY) and size (max - min + 2)
                outside += drawn && (x < box.minX || y < box.minY || x > box.maxX + 1 || y > box.maxY + 1);
            }
        }
        EXPECT_GT(changed, 20);
        EXPECT_EQ(0, seams);
        EXPECT_EQ(0, bareDiff);
        EXPECT_EQ(0, planeOff);
        EXPECT_EQ(0, outside);
        TileImageFree(im);
        TileImageFree(bare);
        TileImageFree(direct);
        PlaneFree(pl);
    }
}

// Brushes in the plane: a hatched fill is opaque all over; a picture fill is opaque where
// the pattern (anchored at the picture's origin) is nearer white than black.
TEST_F(FrameTest, BrushFillsInThePlane)
{
    const int W = 300, H = 120;
    TileImage *im = Filled(W, H, kBack);
    Plane *hatched = PlaneCreateFilled(W, H, 0), *pictured = PlaneCreateFilled(W, H, 0);
    ASSERT_TRUE(im && hatched && pictured && g_quarters);
    DrawImageRect(im, hatched, 237, 13, 290, 100, 1, 0, 2, 1, 3, nullptr, kLine, kFill);
    DrawImageRect(im, pictured, 237, 13, 290, 100, 1, 0, 2, 2, 0, g_quarters, kLine, kFill);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            bool inside = x >= 237 && x <= 290 && y >= 13 && y <= 100;
            ASSERT_EQ(inside ? 255 : 0, *PlanePixelPtr(hatched, x, y)) << x << "," << y;
            bool light = (x % 8) < 4; // white and light grey quarters
            ASSERT_EQ(inside && light ? 255 : 0, *PlanePixelPtr(pictured, x, y)) << x << "," << y;
        }
    }
    TileImageFree(im);
    PlaneFree(hatched);
    PlaneFree(pictured);
}

// Plane entry points: the oval's bytes get the level set (mode 0), 255 - level added
// (mode 1, at most 255) or subtracted (mode 2, at least 0); the bytes are those a solid
// white oval covers in a colour picture; nothing else changes.
TEST_F(FrameTest, PlaneModesOverTheShape)
{
    const int W = 300, H = 200;
    TileImage *cover = Filled(W, H, 0);
    ASSERT_TRUE(cover);
    DrawImageOval(cover, nullptr, 230, 40, 290, 170, 3, 0, 1, 0, 0, nullptr, RGB(255, 255, 255),
                  RGB(255, 255, 255));
    struct Case {
        int mode, level;
        int (*expect)(int before);
    } cases[] = {
        {1, 55, [](int b) { return b + 200 > 255 ? 255 : b + 200; }},
        {2, 200, [](int b) { return b - 55 < 0 ? 0 : b - 55; }},
        {0, 77, [](int) { return 77; }},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.mode);
        Plane *pl = PlaneCreate(W, H);
        ASSERT_TRUE(pl);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                *PlanePixelPtr(pl, x, y) = (BYTE)((x + y) % 2 ? 30 : 100);
        DrawPlaneOval(&pl, W, H, 230, 40, 290, 170, 3, 1, t.level, t.mode);
        int covered = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                int before = (x + y) % 2 ? 30 : 100;
                bool in = PixelOf(cover, x, y) != 0;
                covered += in;
                ASSERT_EQ(in ? t.expect(before) : before, *PlanePixelPtr(pl, x, y)) << x << "," << y;
            }
        EXPECT_GT(covered, 1000);
        PlaneFree(pl);
    }
    // a frame without a plane gets one, opaque, before the shape is drawn into it
    Plane *slot = nullptr;
    DrawPlaneOval(&slot, W, H, 230, 40, 290, 170, 3, 1, 10, 0);
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(W, slot->width);
    EXPECT_EQ(H, slot->height);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            ASSERT_EQ(PixelOf(cover, x, y) != 0 ? 10 : 255, *PlanePixelPtr(slot, x, y));
    PlaneFree(slot);
    TileImageFree(cover);
}

// The other plane shapes cover what the same shape covers in a colour picture.
TEST_F(FrameTest, PlaneShapesCoverTheirColourShapes)
{
    const int W = 400, H = 300;
    struct Case {
        const char *name;
        void (*plane)(Plane **);
        void (*image)(TileImage *);
    } cases[] = {
        {"rect", [](Plane **s) { DrawPlaneRect(s, 400, 300, 300, 250, 200, 20, 9, 0, 0, 0); },
         [](TileImage *im) {
             DrawImageRect(im, nullptr, 300, 250, 200, 20, 9, 0, 0, 0, 0, nullptr, 0xFFFFFF, 0xFFFFFF);
         }},
        {"segment", [](Plane **s) { DrawPlaneSegment(s, 400, 300, 10, 290, 390, 5, 13, 0, 0, 0); },
         [](TileImage *im) { DrawImageSegment(im, nullptr, 10, 290, 390, 5, 13, 0, 0, 0xFFFFFF); }},
        {"polyline", [](Plane **s) { DrawPlanePolyline(s, 400, 300, 5, kPoly, 6, 1, 0, 0); },
         [](TileImage *im) { DrawImagePolyline(im, nullptr, 5, kPoly, 6, 0, 1, 0xFFFFFF); }},
        {"polygon", [](Plane **s) { DrawPlanePolygon(s, 400, 300, 5, kPoly, 2, 2, 0, 0); },
         [](TileImage *im) { DrawImagePolygon(im, nullptr, 5, kPoly, 2, 0, 2, 0, 0, nullptr, 0xFFFFFF, 0xFFFFFF); }},
        {"fan", [](Plane **s) { DrawPlaneOugi(s, 400, 300, 3, kFan, 4, 1, 0, 0); },
         [](TileImage *im) { DrawImageOugi(im, nullptr, 3, kFan, 4, 0, 1, 0, 0, nullptr, 0xFFFFFF, 0xFFFFFF); }},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        Plane *pl = PlaneCreateFilled(W, H, 255);
        TileImage *im = Filled(W, H, 0);
        ASSERT_TRUE(pl && im);
        t.plane(&pl);
        t.image(im);
        int covered = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                bool in = PixelOf(im, x, y) != 0;
                covered += in;
                ASSERT_EQ(in ? 0 : 255, *PlanePixelPtr(pl, x, y)) << x << "," << y;
            }
        EXPECT_GT(covered, 100);
        PlaneFree(pl);
        TileImageFree(im);
    }
}

// At the picture's edge every entry point draws what its primitive draws into a DIB of
// the picture's size, on pictures of 1 x 1, 1 x N and N x 1 pixels (N across a tile edge
// too) with the shapes mostly outside, marks the same pixels in the plane, and touches
// no heap block around the picture.
TEST_F(FrameTest, PicturesAtTheEdge)
{
    const struct {
        int x, y, w, h; // where the small picture looks into the shapes' place
    } places[] = {
        {256, 128, 1, 1}, {232, 0, 1, 300}, {0, 152, 400, 1}, {200, 64, 1, 40}, {120, 248, 280, 1}, {392, 296, 1, 1},
    };
    for (const ShapeCase &s : kShapes) {
        SCOPED_TRACE(s.name);
        for (const auto &p : places) {
            SCOPED_TRACE(testing::Message() << p.x << "," << p.y << " " << p.w << "x" << p.h);
            TileImage *small = Start(s, p.w, p.h, -p.x, -p.y);
            Plane *smallPlane = PlaneCreateFilled(p.w, p.h, 0);
            TileImage *direct = DirectDrawing(s, p.w, p.h, -p.x, -p.y);
            ASSERT_TRUE(small && smallPlane && direct);
            s.image(small, smallPlane, -p.x, -p.y);
            for (int y = 0; y < p.h; y++)
                for (int x = 0; x < p.w; x++) {
                    COLORREF c = PixelOf(small, x, y);
                    ASSERT_EQ(PixelOf(direct, x, y), c) << x << "," << y;
                    int plane = PlaneAfter(s, c != BackAt(s, x, y, -p.x, -p.y));
                    if (plane >= 0)
                        ASSERT_EQ(plane, *PlanePixelPtr(smallPlane, x, y)) << x << "," << y;
                }
            TileImageFree(small);
            TileImageFree(direct);
            PlaneFree(smallPlane);
        }
        ASSERT_TRUE(HeapsIntact());
    }
}

// Plane strokes and the softening stroke on pictures of one row or one column, half
// outside: only the picture's bytes, the heaps intact.
TEST_F(FrameTest, PlaneStrokesOnThinPlanes)
{
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {1, 300}, {300, 1}, {2, 2}};
    for (const auto &z : sizes) {
        SCOPED_TRACE(testing::Message() << z.w << "x" << z.h);
        Plane *pl = PlaneCreateFilled(z.w, z.h, 40);
        ASSERT_TRUE(pl);
        // (along the picture's long side through its middle, 20 pixels beyond each end)
        POINT across[2] = {{-20, z.h / 2}, {z.w + 20, z.h / 2}};
        if (z.h > z.w)
            across[0] = {z.w / 2, -20}, across[1] = {z.w / 2, z.h + 20};
        DrawPlanePolyline(&pl, z.w, z.h, 2, across, 15, 1, 0, 1);
        for (int y = 0; y < z.h; y++)
            for (int x = 0; x < z.w; x++)
                ASSERT_EQ(255, *PlanePixelPtr(pl, x, y)); // 40 + 255 clamped
        DrawPlaneBlurStroke(&pl, z.w, z.h, 2, across, 15);
        for (int y = 0; y < z.h; y++)
            for (int x = 0; x < z.w; x++)
                ASSERT_EQ(255, *PlanePixelPtr(pl, x, y)); // the mean of equal bytes
        DrawPlaneRect(&pl, z.w, z.h, -5, -5, z.w + 5, z.h + 5, 1, 2, 200, 0);
        for (int y = 0; y < z.h; y++)
            for (int x = 0; x < z.w; x++)
                ASSERT_EQ(200, *PlanePixelPtr(pl, x, y));
        PlaneFree(pl);
        ASSERT_TRUE(HeapsIntact());
    }
}

// Softening: each byte under the stroke becomes the rounded mean of the 3 x 3 bytes
// around it as they were; at a step from 0 to 255 that is 85 and 170.
TEST_F(FrameTest, SofteningStrokeTakesTheMeanUnderTheStroke)
{
    const int W = 40, H = 20;
    Plane *slot = nullptr;
    POINT stroke[] = {{5, 10}, {35, 10}};
    DrawPlaneBlurStroke(&slot, W, H, 2, stroke, 1);
    ASSERT_NE(nullptr, slot); // an empty slot gets an opaque plane, nothing more
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            ASSERT_EQ(255, *PlanePixelPtr(slot, x, y));
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            *PlanePixelPtr(slot, x, y) = (BYTE)(x < 20 ? 0 : 255);
    DrawPlaneBlurStroke(&slot, W, H, 2, stroke, 1);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            int want = x < 20 ? 0 : 255;
            if (y == 10 && x == 19)
                want = 85;
            if (y == 10 && x == 20)
                want = 170;
            ASSERT_EQ(want, *PlanePixelPtr(slot, x, y)) << x << "," << y;
        }
    PlaneFree(slot);
}

}  // namespace
