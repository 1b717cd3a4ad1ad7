#include <gtest/gtest.h>

#include "fmttest.h"
#include "icontest.h"

namespace {

RasLoadProc g_load;
RasChkProc g_chk;

struct ExeEnv : ::testing::Environment {
    Plugin *plugin = nullptr;
    void SetUp() override
    {
        plugin = new Plugin("fmtEXE.DLL", "EXE");
        g_load = plugin->Load();
        g_chk = plugin->Chk();
    }
    void TearDown() override { delete plugin; }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new ExeEnv);

struct Loaded {
    RasFileData d{};
    int ok = 0;
    explicit Loaded(const std::string &path, DWORD flags = 0)
    {
        d.mark = RAS_LAYOUT_MARK;
        d.flags = flags;
        ok = g_load(path.c_str(), &d);
    }
    ~Loaded() { RasFileFreeData(&d); }
};

std::string FixtureFile(const std::string &name)
{
    return FixturePath("exe/" + name + (name == "icons" ? ".exe" : ".dll"));
}

// Frames in the order bitmaps, cursors, icons, each picture as ImageMagick and icoutils
// see the file it was made from: colours, transparent pixels, place (cursors by hot spot),
// disposal 3, and a canvas reaching the furthest frame edge. The damaged copies stop the
// enumeration of a type at the resource whose length runs past the data or falls short of
// its image, and keep everything else.
TEST(ExeLoad, ResourcesMatchTheirSources)
{
    ASSERT_NE(g_load, nullptr);
    std::vector<ManifestLine> lines = ReadManifest(FixturePath("exe/manifest.txt"));
    ASSERT_EQ(lines.size(), 5u);
    for (const ManifestLine &m : lines) {
        SCOPED_TRACE(m.name);
        Loaded l(FixtureFile(m.name));
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.d.komaCount, m.frames);
        int32_t w = 0, h = 0;
        for (int i = 0; i < m.frames; i++) {
            SCOPED_TRACE(i);
            std::string base = FixturePath("exe/" + m.name + ".f" + std::to_string(i));
            const RasFileKoma &k = l.d.koma[i];
            ExpectFrameMatches(k, ReadPpm(base + ".ppm"), ReadPpm(base + ".pgm"));
            std::vector<unsigned char> at = TestReadFile(base + ".at");
            int ax = -1, ay = -1;
            ASSERT_EQ(sscanf(std::string(at.begin(), at.end()).c_str(), "%d %d", &ax, &ay), 2);
            EXPECT_EQ(k.x, ax);
            EXPECT_EQ(k.y, ay);
            EXPECT_EQ((k.flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT, 3u);
            w = std::max(w, (int32_t)(k.x + k.image->biWidth));
            h = std::max(h, (int32_t)(k.y + k.image->biHeight));
        }
        EXPECT_EQ(l.d.width, w);
        EXPECT_EQ(l.d.height, h);
        EXPECT_EQ(l.d.resX, 0);
    }
}

TEST(ExeLoad, CanvasOfIconsAndOfAHotSpotAtTheCorner)
{
    Loaded icons(FixtureFile("icons"));
    ASSERT_EQ(icons.ok, 1);
    EXPECT_EQ(icons.d.koma[0].x, 0);
    EXPECT_EQ(icons.d.width, 32);
    EXPECT_EQ(icons.d.height, 32);
    Loaded pics(FixtureFile("pics"));  // its second cursor image has its hot spot at 0, 0
    ASSERT_EQ(pics.ok, 1);
    EXPECT_EQ(pics.d.width, 64);
    EXPECT_EQ(pics.d.height, 64);
}

// Five bitmaps and three icons: with only the first frame asked, each type stops once
// the record holds two frames: two bitmaps, then one icon.
TEST(ExeLoad, FirstFrameOnlyStopsEachType)
{
    Loaded all(FixtureFile("many"));
    ASSERT_EQ(all.ok, 1);
    EXPECT_EQ(all.d.komaCount, 8);
    Loaded first(FixtureFile("many"), RAS_FILE_FIRSTONLY);
    ASSERT_EQ(first.ok, 1);
    ASSERT_EQ(first.d.komaCount, 3);
    EXPECT_EQ(first.d.koma[0].image->biWidth, 20);
    EXPECT_EQ(first.d.koma[1].image->biWidth, 20);
    EXPECT_EQ(first.d.koma[2].image->biWidth, 32);
    EXPECT_EQ(first.d.koma[2].image->biHeight, 32);
}

// ---- 16-bit files, put together here ----

struct NeType {
    int id;                                   // type identifier as stored (high bit set for numbered types)
    std::vector<std::vector<uint8_t>> items;  // resource bytes
};

// An "NE" executable: the new header at 0x80, its resource table at 0x80 + 0x40 with
// alignment shift 4, the resources from 0x400 on; offsets past the file where asked.
Bytes NeFile(const std::vector<NeType> &types, int badOffsetType = -1)
{
    Bytes f;
    f.str("MZ");
    while (f.b.size() < 0x18)
        f.u8(0);
    f.u16(0x40);
    while (f.b.size() < 0x3C)
        f.u8(0);
    f.u32(0x80);
    while (f.b.size() < 0x80)
        f.u8(0);
    f.str("NE");
    while (f.b.size() < 0x80 + 0x24)
        f.u8(0);
    f.u16(0x40);
    while (f.b.size() < 0xC0)
        f.u8(0);
    std::vector<uint8_t> data;
    uint32_t next = 0x400;
    f.u16(4);
    for (size_t t = 0; t < types.size(); t++) {
        f.u16(types[t].id).u16((int)types[t].items.size()).u32(0);
        for (size_t i = 0; i < types[t].items.size(); i++) {
            const std::vector<uint8_t> &item = types[t].items[i];
            uint32_t at = (int)t == badOffsetType ? 0xFFF00 : next;
            f.u16((int)(at >> 4)).u16((int)((item.size() + 15) >> 4)).u16(0x30).u16(0x8001 + (int)i).u32(0);
            data.resize(next - 0x400, 0);
            data.insert(data.end(), item.begin(), item.end());
            next = 0x400 + (uint32_t)((data.size() + 15) & ~15u);
        }
    }
    f.u16(0);
    while (f.b.size() < 0x400)
        f.u8(0);
    f.raw(data);
    while (f.b.size() < 0x500)
        f.u8(0);
    return f;
}

std::vector<uint8_t> SolidIcon(int w, int h, RGBQUAD colour)
{
    std::vector<int> px((size_t)w * h, 0), mask((size_t)w * h, 0);
    return IconImageBytes(w, h, 4, &colour, 1, px, mask);
}

std::vector<uint8_t> SolidBitmap(int w, int h, RGBQUAD colour)
{
    Bytes b;
    int stride = RasStride(w, 8);
    b.u32(40).u32(w).u32(h).u16(1).u16(8).u32(0).u32(stride * h).u32(0).u32(0).u32(1).u32(0);
    b.u8(colour.rgbBlue).u8(colour.rgbGreen).u8(colour.rgbRed).u8(0);
    b.raw(std::vector<uint8_t>((size_t)stride * h, 0));
    return b.b;
}

std::vector<uint8_t> CursorOf(int hx, int hy, const std::vector<uint8_t> &image)
{
    Bytes b;
    b.u16(hx).u16(hy).raw(image);
    return b.b;
}

const RGBQUAD kRed = {0, 0, 255, 0}, kGreen = {0, 255, 0, 0}, kBlue = {255, 0, 0, 0};

void ExpectSolid(const RasFileKoma &k, int w, int h, RGBQUAD c)
{
    ASSERT_EQ(k.image->biWidth, w);
    ASSERT_EQ(k.image->biHeight, h);
    RgbImage rgb = FrameToRgb(k.image);
    EXPECT_EQ(rgb.At(w - 1, h - 1)[0], c.rgbRed);
    EXPECT_EQ(rgb.At(w - 1, h - 1)[1], c.rgbGreen);
    EXPECT_EQ(rgb.At(0, 0)[2], c.rgbBlue);
}

// Resources in table order (not bitmaps first), cursors placed by hot spot; a type with
// an offset past the file gives nothing and the walk goes on; unknown types are stepped
// over; the walk ends at a named type.
TEST(ExeLoad16, WalksTheResourceTable)
{
    std::vector<NeType> types = {
        {0x8003, {SolidIcon(16, 16, kRed), SolidIcon(8, 8, kGreen)}},
        {0x800E, {std::vector<uint8_t>(40, 7)}},  // icon group: not shown
        {0x8002, {SolidBitmap(5, 3, kBlue)}},
        {0x8001, {CursorOf(2, 3, SolidIcon(16, 16, kGreen))}},
        {0x8003, {SolidIcon(8, 8, kBlue)}},
        {0x0010, {SolidIcon(4, 4, kRed)}},        // named type: the walk ends
        {0x8003, {SolidIcon(4, 4, kGreen)}},
    };
    std::string path = WriteMade("ne_walk.exe", NeFile(types, 4));
    ASSERT_NE(g_chk(path.c_str()), 0);
    Loaded l(path);
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.komaCount, 4);
    ExpectSolid(l.d.koma[0], 16, 16, kRed);
    ExpectSolid(l.d.koma[1], 8, 8, kGreen);
    ExpectSolid(l.d.koma[2], 5, 3, kBlue);
    ExpectSolid(l.d.koma[3], 16, 16, kGreen);
    EXPECT_EQ(l.d.koma[3].x, 30);
    EXPECT_EQ(l.d.koma[3].y, 29);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ((l.d.koma[i].flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT, 3u);
    EXPECT_EQ(l.d.width, 46);
    EXPECT_EQ(l.d.height, 45);

    Loaded first(path, RAS_FILE_FIRSTONLY);
    ASSERT_EQ(first.ok, 1);
    EXPECT_EQ(first.d.komaCount, 4);  // icons stop at two; the bitmap and cursor still come

    std::vector<NeType> named = {{0x0010, {SolidIcon(4, 4, kRed)}}, {0x8003, {SolidIcon(16, 16, kRed)}}};
    std::string namedPath = WriteMade("ne_named.exe", NeFile(named));
    RasFileData d{};
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(g_load(namedPath.c_str(), &d), 0);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrReadFailed);
    EXPECT_TRUE(RecordIsZero(d));
}

// An icon resource whose header describes more rows than the file holds is not decoded.
TEST(ExeLoad16, IconPastTheFileEndsItsType)
{
    std::vector<uint8_t> tall = SolidIcon(16, 16, kRed);
    tall[8] = 0;  // doubled height 512: 256 rows
    tall[9] = 2;
    std::vector<NeType> types = {{0x8003, {tall, SolidIcon(8, 8, kGreen)}}, {0x8002, {SolidBitmap(5, 3, kBlue)}}};
    Loaded l(WriteMade("ne_tall.exe", NeFile(types)));
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.komaCount, 1);
    ExpectSolid(l.d.koma[0], 5, 3, kBlue);
}

// Damage anywhere in a 16-bit file (table, images, cut short): loads well-formed frames or
// fails cleanly.
TEST(ExeLoad16, DamagedFiles)
{
    std::vector<NeType> types = {
        {0x8003, {SolidIcon(16, 16, kRed), SolidIcon(8, 8, kGreen)}},
        {0x8002, {SolidBitmap(5, 3, kBlue)}},
        {0x8001, {CursorOf(2, 3, SolidIcon(16, 16, kGreen))}},
    };
    std::vector<uint8_t> good = NeFile(types).b;
    uint32_t seed = 77;
    auto next = [&]() { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int v = 0; v < 400; v++) {
        std::vector<uint8_t> bad = good;
        if (v % 5 == 0) {
            bad.resize(1025 + next() % (bad.size() - 1025));
        } else {
            for (int i = 0, n = 1 + next() % 6; i < n; i++) {
                size_t at = (v & 1) ? 0xC0 + next() % 0x80 : 0x400 + next() % (bad.size() - 0x400);
                bad[at] = (v % 3) ? (uint8_t)next() : (uint8_t)0xFF;
            }
        }
        Bytes f;
        f.b = bad;
        std::string path = WriteMade("ne_damaged/v" + std::to_string(v) + ".exe", f);
        SCOPED_TRACE(path);
        RasFileData d{};
        RasSetErrorAndWarningCode(0);
        if (g_load(path.c_str(), &d)) {
            ASSERT_GE(d.komaCount, 1);
            for (int i = 0; i < d.komaCount; i++)
                EXPECT_GE(RasVMsize(d.koma[i].image), RasGetBMIFSize(d.koma[i].image));
            RasFileFreeData(&d);
        } else {
            EXPECT_TRUE(RecordIsZero(d));
            EXPECT_NE(RasGetErrorAndWarningCode(), 0);
        }
    }
}

// Recognition: "MZ", a relocation offset of at least 0x40, "NE" or "PE" at the new
// header, and more than 1024 bytes.
TEST(ExeChk, RecognisesExecutables)
{
    ASSERT_NE(g_chk, nullptr);
    EXPECT_NE(g_chk(FixtureFile("pics").c_str()), 0);
    EXPECT_NE(g_chk(FixtureFile("icons").c_str()), 0);
    EXPECT_EQ(g_chk(FixturePath("exe/b8.bmp").c_str()), 0);
    std::vector<NeType> none;
    Bytes ne = NeFile(none);
    EXPECT_NE(g_chk(WriteMade("chk_ne.exe", ne).c_str()), 0);
    Bytes lowReloc = ne;
    lowReloc.b[0x18] = 0x3F;
    EXPECT_EQ(g_chk(WriteMade("chk_reloc.exe", lowReloc).c_str()), 0);
    Bytes le = ne;
    le.b[0x81] = 'X';
    EXPECT_EQ(g_chk(WriteMade("chk_nx.exe", le).c_str()), 0);
    Bytes shortFile = ne;
    shortFile.b.resize(1024);
    EXPECT_EQ(g_chk(WriteMade("chk_short.exe", shortFile).c_str()), 0);
    // the new header further on than the first 1024 bytes: read when the file holds it
    Bytes distant = ne;
    distant.b[0x3C] = 0x00;
    distant.b[0x3D] = 0x05;
    distant.b.resize(0x500 + 2, 0);
    distant.b[0x500] = 'P';
    distant.b[0x501] = 'E';
    EXPECT_EQ(g_chk(WriteMade("chk_far_short.exe", distant).c_str()), 0);
    distant.b.resize(0x500 + 64, 0);
    EXPECT_NE(g_chk(WriteMade("chk_far.exe", distant).c_str()), 0);
}

// Through the raster core: the DLL extension reaches this type through its alias, and a
// file of another name is found by content, also one without an extension (which the
// system's library loader would otherwise look for with ".dll" added).
TEST(ExeFrontEnd, LoadsByExtensionAndContent)
{
    ASSERT_EQ(PixHubInitialize(1, nullptr, nullptr), 1);
    const char *names[] = {"x.dll", "x.EXE", "x.dat", "noext"};
    std::vector<unsigned char> bytes = TestReadFile(FixtureFile("pics"));
    for (const char *n : names) {
        SCOPED_TRACE(n);
        std::string path = TestWorkPath(std::string("fe/") + n);
        ASSERT_TRUE(TestWriteFile(path, bytes.data(), bytes.size()));
        RasFileData d{};
        ASSERT_EQ(RasFileLoadData(path.c_str(), nullptr, 0, &d), 1);
        EXPECT_EQ(d.komaCount, 7);
        RasFileFreeData(&d);
    }
    PixHubEpilogue();
}

}  // namespace

namespace {

// File offset and length of a section of a 32-bit executable's bytes; 0 length when absent.
void FindSection(const std::vector<unsigned char> &f, const char *name, size_t *at, size_t *len)
{
    *at = *len = 0;
    auto u16 = [&](size_t p) { return (size_t)(f[p] | (f[p + 1] << 8)); };
    auto u32 = [&](size_t p) { return u16(p) | (u16(p + 2) << 16); };
    size_t pe = u32(0x3C), count = u16(pe + 6), sections = pe + 24 + u16(pe + 20);
    for (size_t i = 0; i < count; i++) {
        size_t s = sections + 40 * i;
        if (strncmp((const char *)&f[s], name, 8) == 0) {
            *len = u32(s + 16);
            *at = u32(s + 20);
        }
    }
}

// Damage aimed at the resource section (its directory and data): bytes changed in it, the
// file cut inside it. Every variant loads well-formed frames or fails with the record left
// zero and an error code; none crashes.
// Files cut short inside their resource directory, or with headers that place it past
// the end: the system's resource functions, handed such a file, read where nothing is
// mapped and end the process, so the plug-in refuses them before mapping.
TEST(ExeLoad, ResourceTreePastTheEndIsRefused)
{
    std::vector<unsigned char> good = TestReadFile(FixtureFile("many"));
    size_t at = 0, len = 0;
    FindSection(good, ".rsrc", &at, &len);
    ASSERT_GT(len, 64u);
    struct Cut {
        const char *name;
        size_t size;
    } cuts[] = {
        {"in_root_directory", at + 8},
        {"in_type_entries", at + 20},
        {"in_the_tree", at + 202},
        {"in_the_tree_later", at + len / 3},
    };
    for (const Cut &c : cuts) {
        std::vector<unsigned char> bad(good.begin(), good.begin() + (ptrdiff_t)c.size);
        std::string path = TestWorkPath(std::string("cut/") + c.name + ".dll");
        ASSERT_TRUE(TestWriteFile(path, bad.data(), bad.size()));
        RasFileData d{};
        int ok = g_load(path.c_str(), &d);
        if (ok) {
            // what lies before the cut may still give pictures: whole ones
            for (int i = 0; i < d.komaCount; i++)
                EXPECT_GE(RasVMsize(d.koma[i].image), RasGetBMIFSize(d.koma[i].image)) << c.name;
            RasFileFreeData(&d);
        } else {
            EXPECT_TRUE(RecordIsZero(d)) << c.name;
        }
    }
    // headers said to be larger than the file: the system would read the resource
    // directory at its address taken as a place in the file
    {
        std::vector<unsigned char> big = good;
        uint32_t newHeader = good[0x3C] | (good[0x3D] << 8);
        size_t field = newHeader + 24 + 60;  // the optional header's size of headers
        for (int i = 0; i < 4; i++)
            big[field + i] = (unsigned char)(0xFFFF7F00u >> (8 * i));
        std::string path = TestWorkPath("cut/huge_headers.dll");
        ASSERT_TRUE(TestWriteFile(path, big.data(), big.size()));
        RasFileData d{};
        EXPECT_EQ(g_load(path.c_str(), &d), 0);
        EXPECT_TRUE(RecordIsZero(d));
    }
    // the new header's offset with its high half set: the system takes all 32 bits
    std::vector<unsigned char> distant = good;
    distant[0x3E] = 0x01;
    std::string path = TestWorkPath("cut/far_header.dll");
    ASSERT_TRUE(TestWriteFile(path, distant.data(), distant.size()));
    RasFileData d{};
    EXPECT_EQ(g_load(path.c_str(), &d), 0);
    EXPECT_TRUE(RecordIsZero(d));
}

TEST(ExeLoad, DamagedResourceSection)
{
    // (the plug-in checks the resource tree before the system's resource functions see
    // it, so no fault needs recovering from, under emulation too)
    std::vector<unsigned char> good = TestReadFile(FixtureFile("pics"));
    size_t at = 0, len = 0;
    FindSection(good, ".rsrc", &at, &len);
    ASSERT_GT(len, 0u);
    ASSERT_LE(at + len, good.size());
    uint32_t seed = 1216;
    auto next = [&]() { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    int loaded = 0, failed = 0;
    for (int v = 0; v < 300; v++) {
        std::vector<unsigned char> bad = good;
        if (v % 5 == 0) {
            bad.resize(at + next() % len);
        } else {
            // the directory is at the start of the section: hit it more often
            size_t span = (v & 1) ? len : (len < 512 ? len : 512);
            for (int i = 0, n = 1 + next() % 6; i < n; i++)
                bad[at + next() % span] = (v % 3) ? (unsigned char)next() : (unsigned char)0xFF;
        }
        std::string path = TestWorkPath("damaged/v" + std::to_string(v) + ".dll");
        ASSERT_TRUE(TestWriteFile(path, bad.data(), bad.size()));
        SCOPED_TRACE(path);
        RasFileData d{};
        RasSetErrorAndWarningCode(0);
        if (g_load(path.c_str(), &d)) {
            loaded++;
            ASSERT_GE(d.komaCount, 1);
            for (int i = 0; i < d.komaCount; i++) {
                ASSERT_NE(d.koma[i].image, nullptr);
                EXPECT_GT(d.koma[i].image->biWidth, 0);
                EXPECT_GE(RasVMsize(d.koma[i].image), RasGetBMIFSize(d.koma[i].image));
            }
            RasFileFreeData(&d);
        } else {
            failed++;
            EXPECT_TRUE(RecordIsZero(d));
            EXPECT_NE(RasGetErrorAndWarningCode(), 0);
        }
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(failed, 0);
}

}  // namespace

namespace {

TEST(ExeEntries, IdentityAndCapabilities)
{
    Plugin p("fmtEXE.DLL", "EXE");
    ASSERT_NE(p.module, nullptr);
    char ver[16] = {}, ja[128] = {}, en[128] = {};
    ((RasLibVerProc)p.Entry("LibVer"))(ver);
    EXPECT_STREQ(ver, "1.04.05");
    ((RasLibTypeTextProc)p.Entry("LibTypeText"))(ja, en);
    EXPECT_STREQ(ja, "Windows EXE (実行ﾌｧｲﾙ)");
    EXPECT_STREQ(en, "Windows EXE (Excute File)");
    EXPECT_EQ(((RasLibBitPerPixelProc)p.Entry("LibBitPerPixel"))(), 0x80808089u);
    EXPECT_EQ(((RasLibTypeProc)p.Entry("LibType"))(), 0x20011u);
    EXPECT_EQ(p.Save(), nullptr);  // load only
}

}  // namespace
