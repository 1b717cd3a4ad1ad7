// Helpers for the format plug-ins' tests: plug-in entries by name, frames as RGB, PPM files.
#ifndef FMTTEST_H
#define FMTTEST_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "pixhub.h"
#include "testutil.h"

// Folder of the fixtures the set-up scripts made (Wine path), e.g. FixturePath("bmp/x.bmp").
#ifdef PIX_FIXTURE_DIR
inline std::string FixturePath(const std::string &rel)
{
    return std::string(PIX_FIXTURE_DIR) + "/" + rel;
}
#endif

// The vector load entry FmtLoadThroughVector goes through.
inline RasLoadVectorProc &FmtVectorEntry()
{
    static RasLoadVectorProc entry = nullptr;
    return entry;
}

// A whole load of a vector type: the plug-in fills a zeroed vector record, shapekit renders
// it into the 1280 x 1024 box and releases it. 0 with the record left zero on failure.
inline int WINAPI FmtLoadThroughVector(const char *path, RasFileData *data)
{
    typedef int(WINAPI * MakeProc)(RasFileData *, int, int, int, struct VecFileData *);
    typedef int(WINAPI * FreeProc)(struct VecFileData *);
    typedef int(WINAPI * InitProc)(void);
    static HMODULE kit = LoadLibraryA("shapekit.dll");
    static InitProc init = kit ? (InitProc)GetProcAddress(kit, "ShapekitInitialize") : nullptr;
    static int started = init ? init() : 0;
    MakeProc make = kit ? (MakeProc)GetProcAddress(kit, "VecMakeToRas") : nullptr;
    FreeProc release = kit ? (FreeProc)GetProcAddress(kit, "VecFileFreeData") : nullptr;
    memset(data, 0, sizeof(*data));
    if (!started || !make || !release || !FmtVectorEntry())
        return 0;
    BYTE vec[128] = {};
    int ok = FmtVectorEntry()(path, (struct VecFileData *)vec);
    if (ok)
        ok = make(data, 1280, 1024, 0, (struct VecFileData *)vec);
    release((struct VecFileData *)vec);
    return ok;
}

// One plug-in loaded by file name, with its entries looked up by entry word + code.
struct Plugin {
    HMODULE module = nullptr;
    std::string code;
    explicit Plugin(const char *dll, const char *typeCode) : code(typeCode) { module = LoadLibraryA(dll); }
    ~Plugin()
    {
        if (module)
            FreeLibrary(module);
    }
    FARPROC Entry(const char *word) const
    {
        return module ? GetProcAddress(module, (std::string(word) + code).c_str()) : nullptr;
    }
    // A vector plug-in has no load entry: its vector record is rendered by shapekit the
    // way the raster core's whole loads do.
    RasLoadProc Load() const
    {
        if (FARPROC load = Entry("Load"))
            return (RasLoadProc)load;
        FmtVectorEntry() = (RasLoadVectorProc)Entry("LoadVector");
        return FmtVectorEntry() ? FmtLoadThroughVector : nullptr;
    }
    RasSaveProc Save() const { return (RasSaveProc)Entry("Save"); }
    RasChkProc Chk() const { return (RasChkProc)Entry("Chk"); }
};

// The plug-in's LibInit entry for the life of the object and its LibEpilogue after, as
// the raster core calls them around a plug-in's use (the AVI plug-in starts the system's
// AVI library there).
struct PluginSession {
    const Plugin &plugin;
    explicit PluginSession(const Plugin &p) : plugin(p)
    {
        if (RasLibInitProc init = (RasLibInitProc)plugin.Entry("LibInit"))
            init();
    }
    ~PluginSession()
    {
        if (RasLibEpilogueProc end = (RasLibEpilogueProc)plugin.Entry("LibEpilogue"))
            end();
    }
};

// A picture as top-down RGB triples.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t *At(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

// The frame's pixels as RGB (16-bit channels widened as c * 8 + 7, 0 staying 0).
inline RgbImage FrameToRgb(const BMIF *b)
{
    RgbImage out;
    out.width = b->biWidth;
    out.height = b->biHeight;
    out.rgb.resize((size_t)out.width * out.height * 3);
    const RGBQUAD *pal = RasBmifPalette(b);
    const uint8_t *bits = RasBmifBits(b);
    int bpp = b->biBitCount;
    int32_t stride = RasStride(b->biWidth, bpp);
    auto wide = [](int c) { return c ? c * 8 + 7 : 0; };
    for (int y = 0; y < out.height; y++) {
        const uint8_t *row = bits + (size_t)(out.height - 1 - y) * stride;
        for (int x = 0; x < out.width; x++) {
            uint8_t *o = &out.rgb[((size_t)y * out.width + x) * 3];
            if (bpp <= 8) {
                int per = 8 / bpp;
                int v = (row[x / per] >> (8 - bpp * (x % per + 1))) & ((1 << bpp) - 1);
                o[0] = pal[v].rgbRed;
                o[1] = pal[v].rgbGreen;
                o[2] = pal[v].rgbBlue;
            } else if (bpp == 16) {
                int v = row[2 * x] | (row[2 * x + 1] << 8);
                o[0] = (uint8_t)wide((v >> 10) & 31);
                o[1] = (uint8_t)wide((v >> 5) & 31);
                o[2] = (uint8_t)wide(v & 31);
            } else {
                const uint8_t *p = row + x * (bpp / 8);
                o[0] = p[2];
                o[1] = p[1];
                o[2] = p[0];
            }
        }
    }
    return out;
}

// A binary PPM (P6) or PGM (P5) of maxval 255 as RGB (grey repeated); width 0 when unreadable.
inline RgbImage ReadPpm(const std::string &path)
{
    RgbImage img;
    std::vector<unsigned char> f = TestReadFile(path);
    size_t pos = 0;
    auto token = [&]() {
        std::string t;
        while (pos < f.size()) {
            if (f[pos] == '#') {
                while (pos < f.size() && f[pos] != '\n')
                    pos++;
            } else if (isspace(f[pos])) {
                pos++;
            } else {
                break;
            }
        }
        while (pos < f.size() && !isspace(f[pos]))
            t += (char)f[pos++];
        return t;
    };
    std::string magic = token();
    if (magic != "P6" && magic != "P5")
        return img;
    int channels = magic == "P6" ? 3 : 1;
    int w = atoi(token().c_str()), h = atoi(token().c_str());
    int maxval = atoi(token().c_str());
    pos++;
    if (w <= 0 || h <= 0 || maxval != 255 || f.size() < pos + (size_t)w * h * channels)
        return img;
    img.width = w;
    img.height = h;
    img.rgb.resize((size_t)w * h * 3);
    for (size_t i = 0; i < (size_t)w * h; i++)
        for (int c = 0; c < 3; c++)
            img.rgb[i * 3 + c] = f[pos + i * channels + (channels == 3 ? c : 0)];
    return img;
}

inline bool WritePpm(const std::string &path, const RgbImage &img)
{
    std::string head = "P6\n" + std::to_string(img.width) + " " + std::to_string(img.height) + "\n255\n";
    std::vector<unsigned char> f(head.begin(), head.end());
    f.insert(f.end(), img.rgb.begin(), img.rgb.end());
    return TestWriteFile(path, f.data(), f.size());
}

// A load through the plug-in's load entry into a record marked with the layout mark,
// freed with the object.
struct PluginLoaded {
    RasFileData d{};
    int ok = 0;
    PluginLoaded(const Plugin &p, const std::string &path)
    {
        d.mark = RAS_LAYOUT_MARK;
        ok = p.Load()(path.c_str(), &d);
    }
    ~PluginLoaded() { RasFileFreeData(&d); }
    const BMIF *Image() const { return d.koma[0].image; }
};

// The whole file as text (empty when unreadable).
inline std::string ReadText(const std::string &path)
{
    std::vector<unsigned char> f = TestReadFile(path);
    return std::string(f.begin(), f.end());
}

// The pixel at (x, y) as "rrggbb" in lower-case hex.
inline std::string Px(const RgbImage &img, int x, int y)
{
    char buf[16];
    const uint8_t *p = img.At(x, y);
    snprintf(buf, sizeof buf, "%02x%02x%02x", p[0], p[1], p[2]);
    return buf;
}

// A one-frame record holding image at (x, y), marked with the layout mark (the record
// owns the picture; free with RasFileFreeData).
inline RasFileData OneFrame(BMIF *image, int x = 0, int y = 0)
{
    RasFileData d{};
    d.mark = RAS_LAYOUT_MARK;
    d.komaCount = 1;
    d.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    memset(d.koma, 0, sizeof(RasFileKoma));
    d.koma[0].image = image;
    d.koma[0].x = x;
    d.koma[0].y = y;
    d.width = image->biWidth;
    d.height = image->biHeight;
    return d;
}

// A record of one frame holding a new picture of w x h at bits (pixels and table zero),
// freed with the object.
struct NewPictureRecord {
    RasFileData d{};
    NewPictureRecord(int w, int h, int bits)
    {
        d.komaCount = 1;
        d.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
        memset(d.koma, 0, sizeof(RasFileKoma));
        d.koma[0].image = RasCreateClearBMIFStruct(1, bits, w, h);
        BMIF *b = d.koma[0].image;
        memset(RasBmifPalette(b), 0, (size_t)RasGetBMIFSize(b) - 40);
    }
    ~NewPictureRecord() { RasFileFreeData(&d); }
    BMIF *image() const { return d.koma[0].image; }
    // The pixel row fromTop rows below the top.
    BYTE *row(int fromTop) const
    {
        BMIF *b = image();
        return RasBmifBits(b) + (size_t)(b->biHeight - 1 - fromTop) * RasStride(b->biWidth, b->biBitCount);
    }
};

// A copy of the file from into fe/<name> in the scratch folder (a name the test picks,
// e.g. another extension); the copy's path.
inline std::string CopyTo(const std::string &from, const std::string &name)
{
    std::vector<unsigned char> bytes = TestReadFile(from);
    std::string path = TestWorkPath("fe/" + name);
    TestWriteFile(path, bytes.data(), bytes.size());
    return path;
}

// Pixels that differ (channels compared after >> shift), or -1 when the sizes differ.
inline long CountDiff(const RgbImage &a, const RgbImage &b, int shift = 0)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    long n = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        if ((a.rgb[i] >> shift) != (b.rgb[i] >> shift) || (a.rgb[i + 1] >> shift) != (b.rgb[i + 1] >> shift) ||
            (a.rgb[i + 2] >> shift) != (b.rgb[i + 2] >> shift))
            n++;
    }
    return n;
}

// True when all bytes of the record are zero.
inline bool RecordIsZero(const RasFileData &d)
{
    const uint8_t *p = (const uint8_t *)&d;
    for (size_t i = 0; i < sizeof(d); i++)
        if (p[i])
            return false;
    return true;
}

// A copy of text as a RasMalloc block (for building records).
inline char *RasText(const char *t)
{
    char *s = (char *)RasMalloc((int)strlen(t) + 1);
    strcpy(s, t);
    return s;
}

// Little-endian byte building for hand-made files.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes &u8(int v)
    {
        b.push_back((uint8_t)v);
        return *this;
    }
    Bytes &u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes &u32(uint32_t v) { return u16((int)(v & 0xFFFF)).u16((int)(v >> 16)); }
    Bytes &str(const char *s, bool nul = false)
    {
        b.insert(b.end(), s, s + strlen(s) + (nul ? 1 : 0));
        return *this;
    }
    Bytes &raw(const std::vector<uint8_t> &v)
    {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    void put32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            b[at + i] = (uint8_t)(v >> (8 * i));
    }
};

#endif
