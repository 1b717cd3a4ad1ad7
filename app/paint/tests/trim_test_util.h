// Pictures of the trim and distortion tool tests: the fixtures of make_trim_fixtures.py
// opened as documents with a view, and frames read back as bytes.
#ifndef SK_TRIM_TEST_UTIL_H
#define SK_TRIM_TEST_UTIL_H

#include <stdio.h>
#include <string>
#include <vector>
#include "shell_fixture.h"
#include "testutil.h"
#include "../../views/views.h"

inline std::string FixturePath(const std::string &rel) { return TestWorkPath("fixtures/" + rel); }

// The transparency byte the tests give pixel (x, y) (counted from the top).
inline BYTE TestAlpha(int x, int y) { return (BYTE)(x * 5 + y * 3 + 7); }

// Sets the edit views' last mouse position to where the view shows picture point (x, y).
inline void MouseAt(ViewRecord *v, int x, int y)
{
    ViewSetMousePos(v, v->originX + ViewFromImage(v, x - v->scrollX), v->originY + ViewFromImage(v, y - v->scrollY));
}

// A packed 24-bit DIB of a PPM (caller frees with RasFree); null when unreadable.
inline BMIF *BmifFromPpm(const std::string &path, TestPnm *p)
{
    if (!TestReadPnm(path, p) || p->channels != 3)
        return nullptr;
    BMIF *b = RasCreateClearBMIFStruct(1, 24, p->width, p->height);
    BYTE *bits = RasBmifBits(b);
    int stride = RasStride(p->width, 24);
    for (int y = 0; y < p->height; y++)
        for (int x = 0; x < p->width; x++) {
            BYTE *q = bits + (p->height - 1 - y) * stride + x * 3;
            const unsigned char *s = p->At(x, y);
            q[0] = s[2], q[1] = s[1], q[2] = s[0];
        }
    return b;
}

// Adds the PPM as a frame of the document (with the test's transparency bytes when asked).
inline bool AddFrameOf(int doc, const std::string &path, int withAlpha = 0)
{
    TestPnm p;
    BMIF *b = BmifFromPpm(path, &p);
    if (!b)
        return false;
    std::vector<BYTE> alpha((size_t)p.width * p.height);
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            alpha[(size_t)(p.height - 1 - y) * p.width + x] = TestAlpha(x, y);
    int ok = DocAddFrame(doc, b, withAlpha ? alpha.data() : nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0);
    RasFree(b);
    return ok != 0;
}

// A new document of the PPM with a view of its frame 0, which becomes current.
inline void OpenPicture(const std::string &path, int withAlpha = 0)
{
    ASSERT_TRUE(DocAddSlot());
    int doc = DocCount() - 1;
    ASSERT_TRUE(AddFrameOf(doc, path, withAlpha));
    DocFitCanvas(doc);
    HWND v = ViewCreate(AppViewArea(), doc, 0);
    ASSERT_NE(v, nullptr);
    PumpFor(50);
}

// The frame's picture as a packed DIB's bytes.
inline std::vector<BYTE> FrameBytes(int doc, int frame)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    BMIF *d = k ? TileImageToDib(k->image) : nullptr;
    if (!d)
        return {};
    std::vector<BYTE> v((BYTE *)d, (BYTE *)d + RasGetBMIFSize(d));
    RasFree(d);
    return v;
}

// The frame's picture as rows of R, G, B from the top (as a PPM holds them).
inline std::vector<BYTE> FrameAsRgb(int doc, int frame)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    std::vector<BYTE> v;
    for (int y = 0; k && y < k->height; y++)
        for (int x = 0; x < k->width; x++) {
            const BYTE *p = TileImagePixelPtr(k->image, x, y);
            v.push_back(p[2]), v.push_back(p[1]), v.push_back(p[0]);
        }
    return v;
}

// The frame's transparency bytes (rows bottom-up); empty without a plane.
inline std::vector<BYTE> AlphaBytes(int doc, int frame)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    BYTE *a = k && k->alpha ? PlaneToBytes(k->alpha) : nullptr;
    if (!a)
        return {};
    std::vector<BYTE> v(a, a + (size_t)k->width * k->height);
    RasFree(a);
    return v;
}

struct CropCase {
    std::string name;
    int x, y, w, h;
};

inline std::vector<CropCase> ReadCropCases()
{
    std::vector<CropCase> out;
    FILE *f = fopen(FixturePath("crop.txt").c_str(), "r");
    if (!f)
        return out;
    char name[64];
    CropCase c;
    while (fscanf(f, "%63s %d %d %d %d", name, &c.x, &c.y, &c.w, &c.h) == 5) {
        c.name = name;
        out.push_back(c);
    }
    fclose(f);
    return out;
}

#endif
