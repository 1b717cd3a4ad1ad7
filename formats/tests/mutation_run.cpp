// Loads thousands of damaged variants of the fixtures (bytes flipped, set to 0 or 0xFF,
// header fields set to extreme values, files cut short) through each plug-in's load entry
// and through the raster core's front ends as the program reads a file: the whole load with
// its fallback, the first-frame load of thumbnails and, for types read frame by frame, the
// frame-by-frame reading. No variant may crash, hang or leak.
// Usage: fmt_mutation_run COUNT [EVERY [CODES]] (variants per fixture; every EVERYth of
// them, 1 unless given, also goes through the front ends; CODES, such as "AVI,ICO", runs
// those types' fixtures only). The variant being loaded is written to
// mutation_current.txt first, so a crash names its input.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "fmttest.h"

namespace {

struct Target {
    const char *dll;
    const char *code;
    const char *fixtures;  // folder inside the fixture folder, and the files' extension
    const char *ext;
};

const Target kTargets[] = {
    {"fmtBMP.DLL", "BMP", "bmp", "bmp"},
    {"fmtGIF.DLL", "GIF", "gif", "gif"},
    {"fmtJPG.DLL", "JPG", "jpg", "jpg"},
    {"fmtAVI.DLL", "AVI", "avi", "avi"},
    {"fmtPSD.DLL", "PSD", "psd", "psd"},
    {"fmtXBM.DLL", "XBM", "xbm", "xbm"},
    {"fmtPCT.DLL", "PCT", "pct", "pct"},
    {"fmtICO.DLL", "ICO", "ico", "ico"},
    {"fmtTGA.DLL", "TGA", "tga", "tga"},
    {"fmtRAS.DLL", "RAS", "ras", "ras"},
    {"fmtCUR.DLL", "CUR", "cur", "cur"},
    {"fmtPCX.DLL", "PCX", "pcx", "pcx"},
    {"fmtPCD.DLL", "PCD", "pcd", "pcd"},
    {"fmtXPM.DLL", "XPM", "xpm", "xpm"},
    {"fmtANI.DLL", "ANI", "ani", "ani"},
    {"fmtPIX.DLL", "PIX", "pix", "pix"},
    {"fmtWMF.DLL", "WMF", "wmf", "wmf"},
    {"fmtEXE.DLL", "EXE", "exe", "dll"},
    {"fmtEXE.DLL", "EXE", "exe", "exe"},
    {"fmtLNK.DLL", "LNK", "lnk", "lnk"},
    {"fmtMVSN.DLL", "MVSN", "mvsn", "mvsn"},
};

volatile LONG g_progress = 0;
volatile LONG g_loadsDone = 0;  // set once the last load has returned

DWORD WINAPI Watchdog(LPVOID)
{
    LONG last = -1;
    int still = 0;
    for (;;) {
        Sleep(1000);
        if (g_loadsDone)
            return 0;  // (the memory walk and the raster core's end take their time)
        LONG now = g_progress;
        still = now == last ? still + 1 : 0;
        last = now;
        if (still >= 20) {
            fprintf(stderr, "a load has not returned for 20 s: see mutation_current.txt\n");
            fflush(stderr);
            ExitProcess(3);
        }
    }
}

// A freed large block the raster core keeps for reuse (marked "KEPT" in its first word).
int IsKeptBlock(const PROCESS_HEAP_ENTRY &e)
{
    return e.cbData >= 0x18000 && e.lpData && *(const DWORD *)e.lpData == 0x4B455054u;
}

// Bytes in use in every heap of the process.
size_t HeapBytesInUse()
{
    HANDLE heaps[64];
    DWORD n = GetProcessHeaps(64, heaps);
    size_t total = 0;
    for (DWORD i = 0; i < n && i < 64; i++) {
        PROCESS_HEAP_ENTRY e = {};
        if (!HeapLock(heaps[i]))
            continue;
        while (HeapWalk(heaps[i], &e)) {
            // (the raster core keeps a few freed large blocks for reuse, marked "KEPT" in
            // their header word: memory held on purpose, not a leak)
            if ((e.wFlags & PROCESS_HEAP_ENTRY_BUSY) && !IsKeptBlock(e))
                total += e.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return total;
}

size_t CommittedBytes()
{
    size_t total = 0;
    MEMORY_BASIC_INFORMATION m;
    for (BYTE *p = nullptr; VirtualQuery(p, &m, sizeof(m)) == sizeof(m); p = (BYTE *)m.BaseAddress + m.RegionSize) {
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE)
            total += m.RegionSize;
        if ((BYTE *)m.BaseAddress + m.RegionSize < p)
            break;
    }
    return total;
}

std::vector<std::string> ListFixtures(const std::string &folder, const char *ext)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((folder + "/*." + ext).c_str(), &f);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(folder + "/" + f.cFileName);
    while (FindNextFileA(h, &f));
    FindClose(h);
    return names;
}

uint32_t g_seed = 20261216;
uint32_t Random()
{
    g_seed = g_seed * 1664525u + 1013904223u;
    return g_seed >> 8;
}

// A header field set to an extreme value: 0, all ones, the largest positive or negative
// number, as a 16- or 32-bit word in either byte order, at an even offset (most often
// among the first bytes, where the headers and directories are).
void SetExtremeField(std::vector<unsigned char> &v)
{
    static const uint32_t k32[] = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u};
    static const uint32_t k16[] = {0, 0xFFFFu, 0x7FFFu, 0x8000u};
    size_t n = v.size();
    int width = (Random() & 1) ? 4 : 2;
    if (n < (size_t)width)
        return;
    size_t room = n - width + 1;
    size_t at = (Random() % 4) ? Random() % (room < 512 ? room : 512) : Random() % room;
    at &= ~(size_t)1;
    uint32_t value = width == 4 ? k32[Random() % 4] : k16[Random() % 4];
    bool big = Random() & 1;
    for (int i = 0; i < width; i++) {
        int shift = 8 * (big ? width - 1 - i : i);
        v[at + i] = (unsigned char)(value >> shift);
    }
}

std::vector<unsigned char> Mutate(const std::vector<unsigned char> &good)
{
    std::vector<unsigned char> v = good;
    int kind = Random() % 7;
    size_t n = v.size();
    if (kind == 0) {  // cut short
        v.resize(Random() % n);
        return v;
    }
    if (kind >= 5) {  // aimed: one to three header fields at extreme values
        int fields = 1 + Random() % 3;
        for (int i = 0; i < fields; i++)
            SetExtremeField(v);
        return v;
    }
    // damage concentrated on the first bytes (headers, tables, block sizes) half the time
    int flips = 1 + Random() % 8;
    for (int i = 0; i < flips; i++) {
        size_t at = (Random() & 1) ? Random() % (n < 64 ? n : 64) : Random() % n;
        if (kind == 1)
            v[at] ^= (unsigned char)(1 << (Random() % 8));
        else if (kind == 2)
            v[at] = 0xFF;
        else if (kind == 3)
            v[at] = 0;
        else
            v[at] = (unsigned char)Random();
    }
    if (kind == 4 && (Random() & 1))
        v.resize(n / 2 + Random() % (n / 2 + 1));
    return v;
}

int g_failures = 0;

// A loaded record must hold frames that are whole pictures; a failed load leaves it zero.
void CheckRecord(int ok, RasFileData &d, const char *how, const std::string &note)
{
    if (ok) {
        bool sane = d.komaCount >= 1 && d.koma;
        for (int k = 0; sane && k < d.komaCount; k++) {
            const BMIF *b = d.koma[k].image;
            sane = b && b->biSize == 40 && b->biWidth > 0 && b->biHeight > 0 &&
                   RasVMsize((void *)b) >= RasGetBMIFSize(b);
        }
        if (!sane) {
            fprintf(stderr, "malformed record (%s) from %s", how, note.c_str());
            g_failures++;
        }
        RasFileFreeData(&d);
    } else if (!RecordIsZero(d)) {
        fprintf(stderr, "failed load (%s) left the record dirty: %s", how, note.c_str());
        g_failures++;
    }
}

void CheckImage(const BMIF *b, const char *how, const std::string &note)
{
    if (b && !(b->biSize == 40 && b->biWidth > 0 && b->biHeight > 0 && RasVMsize((void *)b) >= RasGetBMIFSize(b))) {
        fprintf(stderr, "malformed picture (%s) from %s", how, note.c_str());
        g_failures++;
    }
}

// The file as the program opens it: whole (with the fallback), as a thumbnail's first
// frame, and frame by frame when its type reads that way. Returns 1 when the whole load
// gave a picture.
int LoadThroughFrontEnds(const std::string &path, const std::string &note)
{
    RasFileData d;
    int ok = RasFileLoadData(path.c_str(), nullptr, 0, &d);
    int read = ok;
    CheckRecord(ok, d, "whole load", note);
    int32_t resX, resY, type, more, interlaced, flag6;
    BMIF *first = RasFileLoadFirstData3(path.c_str(), nullptr, &resX, &resY, &type, &more, &interlaced, &flag6);
    CheckImage(first, "first frame", note);
    RasFree(first);
    if (RasHasGetFrameRtn(GetRasFileType(path.c_str(), 1))) {
        RasFileMultiData m;
        if (RasFileMultiOpen(path.c_str(), nullptr, &m)) {
            // the frames are asked for as the program does: 0, 1, 2 ... until none comes
            for (int f = 0; f < 64; f++) {
                BMIF *b = RasFileMultiGetFrame(&m, f);
                if (!b)
                    break;
                CheckImage(b, "frame by frame", note);
                RasFree(b);
            }
            RasFree(m.author);
            RasFree(m.title);
            RasFree(m.copyright);
            RasFree(m.software);
            RasFree(m.description);
            m.author = m.title = m.copyright = m.software = m.description = nullptr;
            RasFileMultiClose(&m);
        }
    }
    return read;
}

}  // namespace

int main(int argc, char **argv)
{
    int perFixture = argc > 1 ? atoi(argv[1]) : 100;
    int frontEvery = argc > 2 && atoi(argv[2]) > 0 ? atoi(argv[2]) : 1;
    std::string codes = argc > 3 ? std::string(",") + argv[3] + "," : "";
    CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
    if (PixHubInitialize(1, nullptr, nullptr) != 1) {
        fprintf(stderr, "the raster core did not start\n");
        return 1;
    }
    // Damaged headers may declare pictures of millions of pixels, for which the codecs make
    // their bands on worker threads; the 32-bit program is run through an emulator on some
    // test machines, where a thread's end has taken the process down. The variants' bytes
    // are what this tests: every load on the calling thread.
    RasSetBandThreads(1);
    std::string current = TestWorkPath("mutation_current.txt");
    int loads = 0, loaded = 0, opened = 0, fronted = 0;
    size_t heapBase = 0, commitBase = 0;
    for (const Target &t : kTargets) {
        if (!codes.empty() && codes.find(std::string(",") + t.code + ",") == std::string::npos)
            continue;
        Plugin p(t.dll, t.code);
        PluginSession session(p);
        RasLoadProc load = p.Load();
        if (!load) {
            fprintf(stderr, "%s has no load entry\n", t.dll);
            return 1;
        }
        std::vector<std::string> fixtures = ListFixtures(FixturePath(t.fixtures), t.ext);
        if (fixtures.empty()) {
            fprintf(stderr, "no fixtures in %s\n", FixturePath(t.fixtures).c_str());
            return 1;
        }
        for (const std::string &fx : fixtures) {
            std::vector<unsigned char> good = TestReadFile(fx);
            if (good.empty())
                continue;
            for (int i = 0; i < perFixture; i++) {
                // the first variant of each fixture is the file itself, undamaged
                std::vector<unsigned char> v = i == 0 ? good : Mutate(good);
                std::string path = TestWorkPath(std::string("variant.") + t.ext);
                TestWriteFile(path, v.data(), v.size());
                std::string note = fx + " variant " + std::to_string(i) + " (copy in " + path + ")\n";
                TestWriteFile(current, note.data(), note.size());
                RasFileData d{};
                int ok = load(path.c_str(), &d);
                loads++;
                loaded += ok != 0;
                CheckRecord(ok, d, "load entry", note);
                InterlockedIncrement(&g_progress);
                if (i % frontEvery == 0) {
                    opened += LoadThroughFrontEnds(path, note);
                    fronted++;
                    InterlockedIncrement(&g_progress);
                }
                if (loads == 50) {
                    heapBase = HeapBytesInUse();
                    commitBase = CommittedBytes();
                }
            }
        }
    }
    InterlockedExchange(&g_loadsDone, 1);
    size_t heapEnd = HeapBytesInUse(), commitEnd = CommittedBytes();
    PixHubEpilogue();
    printf("%d variants loaded through the plug-ins, %d of them read; %d through the front ends, where "
           "the whole load gave %d pictures (the plug-in's or the fallback's icon); heap in use %zu -> %zu "
           "bytes, private memory %zu -> %zu bytes\n",
           loads, loaded, fronted, opened, heapBase, heapEnd, commitBase, commitEnd);
    if (heapEnd > heapBase + 256 * 1024 || commitEnd > commitBase + 64 * 1024 * 1024) {
        fprintf(stderr, "memory grew over the run: a load leaks\n");
        g_failures++;
    }
    return g_failures ? 1 : 0;
}
