// Zoom steps, fit quantisation, view-to-picture arithmetic, preview placement and the
// key-mask drawing of a frame: plain arithmetic on records, no windows.
#include <gtest/gtest.h>
#include <vector>

#include "view_internal.h"

TEST(ViewZoom, ClickStepsRunFromOneTo3200AndStopThere)
{
    // zooming in from 9 and from 100, out from 100 and from 200
    std::vector<int> in9, in100, out100, out200;
    for (int z = 9, i = 0; i < 11; i++)
        in9.push_back(z = ViewZoomStepIn(z));
    EXPECT_EQ(in9, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 200}));
    int z = 100;
    for (int i = 0; i < 31; i++)
        z = ViewZoomStepIn(z);
    EXPECT_EQ(z, 3200);
    EXPECT_EQ(ViewZoomStepIn(3200), 3200);
    z = 100;
    for (int i = 0; i < 19; i++)
        out100.push_back(z = ViewZoomStepOut(z));
    EXPECT_EQ(out100, (std::vector<int>{90, 80, 70, 60, 50, 40, 30, 20, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 1}));
    EXPECT_EQ(ViewZoomStepOut(200), 100);
}

TEST(ViewZoom, RectanglesFitWithQuantisedZooms)
{
    struct Case {
        int w, h, cw, ch, zoom;
    } cases[] = {
        {1000, 500, 401, 301, 40},    // 40100 / 1000 = 40 against 60
        {100, 100, 1001, 1001, 1000}, // 1001 quantised down to 1000
        {10, 10, 5, 5, 50},           // 50
        {3, 3, 1001, 1001, 3200},     // 33366 -> 33300, limited to 3200
        {100000, 10, 101, 101, 1},    // 0 becomes 1
        {730, 10, 501, 1001, 60},     // 68 -> 60
    };
    for (const Case &c : cases) {
        ViewRecord v = {};
        v.zoom = 100;
        ViewZoomTo(&v, 0, 0, c.w, c.h, c.cw, c.ch, 1, 1);
        EXPECT_EQ(v.zoom, c.zoom) << c.w << " x " << c.h << " in " << c.cw << " x " << c.ch;
    }
}

TEST(ViewZoom, PointZoomCentresOnThePoint)
{
    ViewRecord v = {};
    v.zoom = 100;
    ViewZoomTo(&v, 300, 200, 300, 200, 400, 300, 1, 1);
    EXPECT_EQ(v.zoom, 200);
    EXPECT_EQ(v.scrollX, 300 - 100); // half the client (200) is 100 picture pixels at 200 %
    EXPECT_EQ(v.scrollY, 200 - 75);
    ViewZoomTo(&v, 300, 200, 300, 200, 400, 300, 1, 0);
    EXPECT_EQ(v.zoom, 100);
    ViewZoomTo(&v, 50, 50, 50, 50, 400, 300, 0, 1); // pan: no step
    EXPECT_EQ(v.zoom, 100);
    EXPECT_EQ(v.scrollX, 50 - 200);
}

TEST(ViewCoordinates, TruncateTowardZero)
{
    ViewRecord v = {};
    v.zoom = 300;
    EXPECT_EQ(ViewToImage(&v, 100), 33);
    EXPECT_EQ(ViewFromImage(&v, 33), 99);
    EXPECT_EQ(ViewToImage(&v, -100), -33);
    v.zoom = 1;
    EXPECT_EQ(ViewFromImage(&v, 150), 1);
    EXPECT_EQ(ViewToImage(&v, 3), 300);
    v.zoom = 200, v.originX = 10, v.originY = 20, v.scrollX = 5, v.scrollY = 7;
    int x, y;
    ViewClientToPicture(&v, 10 + 9, 20 + 4, &x, &y);
    EXPECT_EQ(x, 5 + 4);
    EXPECT_EQ(y, 7 + 2);
}

TEST(AnimPreview, FitRectKeepsTheAspectAndCentres)
{
    int x, y, w, h;
    // canvas fits: drawn 1:1, centred
    AnimFitRect(300, 200, 100, 50, 0, 0, 100, 50, &x, &y, &w, &h, 1);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 75);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    // shrunk by half: 400 x 200 into 200 x 200
    AnimFitRect(200, 200, 400, 200, 100, 20, 100, 60, &x, &y, &w, &h, 1);
    EXPECT_EQ(x, 50);        // offset 0 + 50
    EXPECT_EQ(y, 50 + 10);   // offset (200 - 100) / 2 + 10
    EXPECT_EQ(w, 51);        // last column 199 maps to floor(99.5 + 0.5) = 100
    EXPECT_EQ(h, 31);
}

// A picture of w x h in one colour with a key-coloured square.
static TileImage *KeyedPicture(int w, int h, COLORREF face, COLORREF key, int kx, int ky, int ks)
{
    TileImage *t = TileImageCreate(24, w, h, 0, nullptr);
    TileImageFill(t, face, 0, 0, w, h);
    TileImageFill(t, key, kx, ky, ks, ks);
    return t;
}

static COLORREF Pixel(const TileImage *t, int x, int y)
{
    const BYTE *p = TileImagePixelPtr(t, x, y);
    return p ? RGB(p[2], p[1], p[0]) : 0xFFFFFFFF;
}

TEST(AnimFrame, KeyColourLetsTheCanvasThroughAcrossTiles)
{
    // a 300 x 10 frame (two tiles across) with a key-coloured block across the tile border
    TileImage *frame = KeyedPicture(300, 10, RGB(10, 20, 30), RGB(255, 0, 255), 250, 2, 8);
    TileImage *canvas = TileImageCreate(24, 320, 20, 0, nullptr);
    TileImageFill(canvas, RGB(1, 2, 3), 0, 0, 320, 20);
    TileImage *slot = nullptr;
    ViewComposeFrame(canvas, 0, 0, 5, 4, frame, nullptr, 1, RGB(255, 0, 255), 0, &slot);
    EXPECT_EQ(Pixel(canvas, 5, 4), RGB(10, 20, 30));
    EXPECT_EQ(Pixel(canvas, 5 + 250, 4 + 2), RGB(1, 2, 3));   // key: canvas shows
    EXPECT_EQ(Pixel(canvas, 5 + 257, 4 + 9), RGB(1, 2, 3));
    EXPECT_EQ(Pixel(canvas, 5 + 258, 4 + 9), RGB(10, 20, 30));
    EXPECT_EQ(Pixel(canvas, 2, 2), RGB(1, 2, 3));              // outside the frame
    ASSERT_NE(slot, nullptr);                                  // the key mask is kept
    EXPECT_EQ(Pixel(slot, 250, 2), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(slot, 0, 0), RGB(0, 0, 0));
    // without the key the frame is copied whole
    ViewComposeFrame(canvas, 0, 0, 5, 4, frame, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(Pixel(canvas, 5 + 250, 4 + 2), RGB(255, 0, 255));
    TileImageFree(slot);
    TileImageFree(canvas);
    TileImageFree(frame);
}
