// Helpers of the icon, cursor and animated-cursor tests: hand-made icon images and files,
// records of made-up frames, and the fixtures' manifests.
#ifndef ICONTEST_H
#define ICONTEST_H

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fmttest.h"

struct ManifestLine {
    std::string name;  // fixture base name
    int frames;        // frames the loader is to make
};

inline std::vector<ManifestLine> ReadManifest(const std::string &path)
{
    std::vector<ManifestLine> out;
    std::vector<unsigned char> f = TestReadFile(path);
    std::istringstream in(std::string(f.begin(), f.end()));
    ManifestLine m;
    while (in >> m.name >> m.frames)
        out.push_back(m);
    return out;
}

// The frame shows the fixture's colours where alpha is 255 and its own transparent colour
// (flagged) where alpha is 0.
inline void ExpectFrameMatches(const RasFileKoma &k, const RgbImage &want, const RgbImage &alpha)
{
    RgbImage got = FrameToRgb(k.image);
    ASSERT_GT(want.width, 0);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(alpha.width, want.width);
    long wrong = 0, clear = 0;
    for (int y = 0; y < got.height; y++)
        for (int x = 0; x < got.width; x++) {
            const uint8_t *g = got.At(x, y);
            if (alpha.At(x, y)[0] == 0) {
                clear++;
                wrong += !(k.flags & RAS_KOMA_KEYVALID) || g[0] != k.keyRed || g[1] != k.keyGreen ||
                         g[2] != k.keyBlue;
            } else {
                const uint8_t *w = want.At(x, y);
                wrong += g[0] != w[0] || g[1] != w[1] || g[2] != w[2];
                // an opaque pixel never shows the transparent colour
                wrong += (k.flags & RAS_KOMA_KEYVALID) && g[0] == k.keyRed && g[1] == k.keyGreen &&
                         g[2] == k.keyBlue;
            }
        }
    EXPECT_EQ(wrong, 0);
    if (clear == 0) {
        EXPECT_FALSE(k.flags & RAS_KOMA_KEYVALID);
    }
}

// One icon image: header with doubled height, a full table of 2^bits entries (the given
// ones first), colour rows from px and mask rows from mask (both memory-row order: index
// y * w + x with y = 0 the bottom row).
inline std::vector<uint8_t> IconImageBytes(int w, int h, int bits, const RGBQUAD *table, int n,
                                           const std::vector<int> &px, const std::vector<int> &mask)
{
    Bytes b;
    int stride = RasStride(w, bits), mstride = RasStride(w, 1);
    b.u32(40).u32(w).u32(2 * h).u16(1).u16(bits).u32(0).u32(stride * h).u32(0).u32(0).u32(0).u32(0);
    for (int i = 0; i < (1 << bits); i++) {
        RGBQUAD c = i < n ? table[i] : RGBQUAD{0, 0, 0, 0};
        b.u8(c.rgbBlue).u8(c.rgbGreen).u8(c.rgbRed).u8(0);
    }
    std::vector<uint8_t> rows((size_t)stride * h, 0), mrows((size_t)mstride * h, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int v = px[(size_t)y * w + x], per = 8 / bits;
            rows[(size_t)y * stride + x / per] |= (uint8_t)(v << (8 - bits * (x % per + 1)));
            if (mask[(size_t)y * w + x])
                mrows[(size_t)y * mstride + x / 8] |= (uint8_t)(0x80 >> (x % 8));
        }
    return b.raw(rows).raw(mrows).b;
}

// An icon (type 1) or cursor (type 2, hot spots from hot) file of the images.
inline Bytes IconFile(int type, const std::vector<std::vector<uint8_t>> &images,
                      const std::vector<std::pair<int, int>> &hot = {})
{
    Bytes f;
    f.u16(0).u16(type).u16((int)images.size());
    uint32_t at = 6 + 16 * (uint32_t)images.size();
    for (size_t i = 0; i < images.size(); i++) {
        const std::vector<uint8_t> &img = images[i];
        int w = img[4] | (img[5] << 8), h = (img[8] | (img[9] << 8)) / 2;
        f.u8(w & 255).u8(h & 255).u8(0).u8(0);
        if (type == 2)
            f.u16(i < hot.size() ? hot[i].first : 0).u16(i < hot.size() ? hot[i].second : 0);
        else
            f.u16(1).u16(img[14]);
        f.u32((uint32_t)img.size()).u32(at);
        at += (uint32_t)img.size();
    }
    for (const std::vector<uint8_t> &img : images)
        f.raw(img);
    return f;
}

inline std::string WriteMade(const std::string &name, const Bytes &f)
{
    std::string path = TestWorkPath("made/" + name);
    EXPECT_TRUE(TestWriteFile(path, f.b.data(), f.b.size()));
    return path;
}

inline std::string SavedPath(const std::string &name)
{
    return TestWorkPath("saved/" + name);
}

// An 8-bit picture of w x h whose pixels use each of its colours distinct, non-black
// table colours (a pattern chosen by seed).
inline BMIF *MakeFrame(int w, int h, int colours, int seed)
{
    RGBQUAD table[256];
    for (int i = 0; i < colours; i++)
        table[i] = {(BYTE)(40 + (i * 37 + seed * 11) % 200), (BYTE)(30 + (i * 7) % 220), (BYTE)(20 + i), 0};
    BMIF *b = RasCreateSameParamBMIF(table, colours, w, h, 8);
    uint8_t *rows = RasBmifBits(b);
    int stride = RasStride(w, 8);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            rows[y * stride + x] = (uint8_t)((x + y * (w + 1) + seed) % colours);
    return b;
}

// A load/save record holding the pictures as frames (caller frees with RasFileFreeData).
inline RasFileData MakeRecord(const std::vector<BMIF *> &frames)
{
    RasFileData d{};
    d.mark = RAS_LAYOUT_MARK;
    d.komaCount = (int32_t)frames.size();
    d.koma = (RasFileKoma *)RasMalloc((int)(sizeof(RasFileKoma) * frames.size()));
    memset(d.koma, 0, sizeof(RasFileKoma) * frames.size());
    for (size_t i = 0; i < frames.size(); i++)
        d.koma[i].image = frames[i];
    return d;
}

// For the independent check of a saved file: per frame N, X.fN.ppm (what the frame
// shows) and X.fN.pgm (0 where the frame's transparent colour is, else 255), and for
// cursors X.fN.hot (the hot spot its offset stands for).
inline void WriteExpected(const std::string &path, const RasFileData &d, bool cursor = false)
{
    std::string base = path.substr(0, path.rfind('.'));
    for (int i = 0; i < d.komaCount; i++) {
        const RasFileKoma &k = d.koma[i];
        RgbImage rgb = FrameToRgb(k.image), alpha = rgb;
        for (size_t p = 0; p < rgb.rgb.size(); p += 3) {
            bool key = (k.flags & RAS_KOMA_KEYVALID) && rgb.rgb[p] == k.keyRed && rgb.rgb[p + 1] == k.keyGreen &&
                       rgb.rgb[p + 2] == k.keyBlue;
            alpha.rgb[p] = alpha.rgb[p + 1] = alpha.rgb[p + 2] = key ? 0 : 255;
        }
        std::string f = base + ".f" + std::to_string(i);
        WritePpm(f + ".ppm", rgb);
        WritePpm(f + ".pgm", alpha);
        if (cursor) {
            std::string hot = std::to_string(32 - k.x) + " " + std::to_string(32 - k.y) + "\n";
            TestWriteFile(f + ".hot", hot.data(), hot.size());
        }
    }
}

#endif
