// Loads thousands of damaged variants of the fixtures (bytes flipped, set to 0 or 0xFF,
// files cut short) through each plug-in's load entry: no variant may crash, hang or leak.
// Usage: fmt_mutation_run COUNT (variants per fixture). The variant being loaded is
// written to mutation_current.txt first, so a crash names its input.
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
};

volatile LONG g_progress = 0;

DWORD WINAPI Watchdog(LPVOID)
{
    LONG last = -1;
    int still = 0;
    for (;;) {
        Sleep(1000);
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
        while (HeapWalk(heaps[i], &e))
            if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += e.cbData;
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

std::vector<unsigned char> Mutate(const std::vector<unsigned char> &good)
{
    std::vector<unsigned char> v = good;
    int kind = Random() % 5;
    size_t n = v.size();
    if (kind == 0) {  // cut short
        v.resize(Random() % n);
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

}  // namespace

int main(int argc, char **argv)
{
    int perFixture = argc > 1 ? atoi(argv[1]) : 100;
    CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
    std::string current = TestWorkPath("mutation_current.txt");
    int loads = 0, loaded = 0, failures = 0;
    size_t heapBase = 0, commitBase = 0;
    for (const Target &t : kTargets) {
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
            if (good.size() < 8)
                continue;
            for (int i = 0; i < perFixture; i++) {
                std::vector<unsigned char> v = Mutate(good);
                std::string path = TestWorkPath(std::string("variant.") + t.ext);
                TestWriteFile(path, v.data(), v.size());
                std::string note = fx + " variant " + std::to_string(i) + " (copy in " + path + ")\n";
                TestWriteFile(current, note.data(), note.size());
                RasFileData d{};
                int ok = load(path.c_str(), &d);
                loads++;
                InterlockedIncrement(&g_progress);
                if (ok) {
                    loaded++;
                    bool sane = d.komaCount >= 1 && d.koma;
                    for (int k = 0; sane && k < d.komaCount; k++) {
                        const BMIF *b = d.koma[k].image;
                        sane = b && b->biSize == 40 && b->biWidth > 0 && b->biHeight > 0 &&
                               RasVMsize((void *)b) >= RasGetBMIFSize(b);
                    }
                    if (!sane) {
                        fprintf(stderr, "malformed record from %s", note.c_str());
                        failures++;
                    }
                    RasFileFreeData(&d);
                } else if (!RecordIsZero(d)) {
                    fprintf(stderr, "failed load left the record dirty: %s", note.c_str());
                    failures++;
                }
                if (loads == 50) {
                    heapBase = HeapBytesInUse();
                    commitBase = CommittedBytes();
                }
            }
        }
    }
    size_t heapEnd = HeapBytesInUse(), commitEnd = CommittedBytes();
    printf("%d variants loaded through the plug-ins, %d of them read; heap in use %zu -> %zu bytes, "
           "private memory %zu -> %zu bytes\n",
           loads, loaded, heapBase, heapEnd, commitBase, commitEnd);
    if (heapEnd > heapBase + 256 * 1024 || commitEnd > commitBase + 64 * 1024 * 1024) {
        fprintf(stderr, "memory grew over the run: a load leaks\n");
        failures++;
    }
    return failures ? 1 : 0;
}
