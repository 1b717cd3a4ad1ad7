// Benchmark of the thumbnail store (not a test): makes the store of a folder of pictures
// (every picture loaded, scaled to fit 120 x 120, recorded, the store written through
// the thumbnail-database plug-in) and reads every thumbnail back from the store file.
//
//   mvsn_bench FOLDER
//
// Output, one line: "op_ms=<read-back time> file_ms=<making time> count=<thumbnails>
// bytes=<store file size> load_ms=... scale_ms=... put_ms=... close_ms=..." (the last four:
// the making time split into loading the pictures, scaling, recording and writing the
// store). Run by bench/run_mvsn.sh.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "benchutil.h"
#include "pixhub.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: mvsn_bench FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    if (PixHubInitialize(1, nullptr, nullptr) != 1) {
        fprintf(stderr, "the raster core did not start\n");
        return 1;
    }
    int mvsn = GetRasFileType("*.MVSN", 0);
    std::string store = folder + "\\MV.MVSD";
    SetFileAttributesA(store.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(store.c_str());
    std::vector<std::string> names;
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((folder + "\\*.bmp").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do
            names.push_back(f.cFileName);
        while (FindNextFileA(h, &f));
        FindClose(h);
    }
    double t0 = bench::Now();
    RasSamnair *s = RasSamnairOpen(folder.c_str(), 1);
    int made = 0;
    double loadMs = 0, scaleMs = 0, putMs = 0;
    for (const std::string &name : names) {
        std::string path = folder + "\\" + name;
        int32_t type = 0, more = 0, interlaced = 0;
        double a0 = bench::Now();
        BMIF *b = RasFileLoadFirstData(path.c_str(), nullptr, &type, &more, &interlaced);
        double a1 = bench::Now();
        loadMs += a1 - a0;
        if (!b)
            continue;
        int w = b->biWidth, hh = b->biHeight;
        double k = 120.0 / (w > hh ? w : hh);
        int tw = k < 1 ? (int)(w * k + 0.5) : w, th = k < 1 ? (int)(hh * k + 0.5) : hh;
        BMIF *t = RasConvOneDataMagSize(b, tw < 1 ? 1 : tw, th < 1 ? 1 : th, RAS_MAG_SMOOTH, nullptr);
        RasFree(b);
        double a2 = bench::Now();
        scaleMs += a2 - a1;
        WIN32_FILE_ATTRIBUTE_DATA a;
        GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a);
        if (t && RasSamnairPut2(1, s, name.c_str(), a.ftLastWriteTime.dwLowDateTime, a.nFileSizeLow, w, hh, type,
                                more != 0, interlaced != 0, 0, 0, 1, t))
            made++;
        else
            RasFree(t);
        putMs += bench::Now() - a2;
    }
    double c0 = bench::Now();
    int closed = RasSamnairClose(s, folder.c_str(), mvsn, 1);
    double t1 = bench::Now();
    s = RasSamnairOpen(folder.c_str(), 1);
    int read = 0;
    for (int i = 0; s && i < s->count; i++) {
        BMIF *b = RasSamnairGetBMIF(1, 1, s->entries[i]);
        read += b != nullptr;
        RasFree(b);
    }
    RasSamnairClose(s, folder.c_str(), mvsn, 0);
    double t2 = bench::Now();
    int bytes = GetRasFileSize(store.c_str());
    PixHubEpilogue();
    if (!closed || read != made || made != (int)names.size()) {
        fprintf(stderr, "made %d of %d thumbnails, read %d back, store written %d\n", made, (int)names.size(), read,
                closed);
        return 1;
    }
    printf("op_ms=%.1f file_ms=%.1f count=%d bytes=%d load_ms=%.1f scale_ms=%.1f put_ms=%.1f close_ms=%.1f\n",
           t2 - t1, t1 - t0, read, bytes, loadMs, scaleMs, putMs, t1 - c0);
    return 0;
}
