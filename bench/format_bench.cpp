// Benchmark of the BMP and GIF plug-ins (not a test): loads or saves one file through the
// plug-in's entry, repeats it, and prints the best time.
//
//   format_bench CASE IN [OUT] [REPEATS]
//     gifload  LoadGIF of IN (every frame decoded)
//     gifsave  SaveGIF of what LoadGIF read from IN, to OUT (every frame encoded)
//     gifboth  LoadGIF of IN and SaveGIF of it to OUT
//     bmpload  LoadBMP of IN
//     bmpsave  SaveBMP of what LoadBMP read from IN, to OUT
//
// Output, one line: "ms=<best time> frames=<frames>"; REPEATS defaults to 3.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "benchutil.h"
#include "pixhub.h"

namespace {

struct Plugin {
    RasLoadProc load;
    RasSaveProc save;
};

bool Bind(const char *dll, const char *code, Plugin *p)
{
    HMODULE m = LoadLibraryA(dll);
    if (!m)
        return false;
    char name[32];
    snprintf(name, sizeof(name), "Load%s", code);
    p->load = (RasLoadProc)GetProcAddress(m, name);
    snprintf(name, sizeof(name), "Save%s", code);
    p->save = (RasSaveProc)GetProcAddress(m, name);
    return p->load && p->save;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: format_bench CASE IN [OUT] [REPEATS]\n");
        return 2;
    }
    const char *what = argv[1], *in = argv[2], *out = argc > 3 ? argv[3] : "";
    int repeats = argc > 4 ? atoi(argv[4]) : 3;
    bool gif = strncmp(what, "gif", 3) == 0;
    Plugin p;
    if (!Bind(gif ? "fmtGIF.DLL" : "fmtBMP.DLL", gif ? "GIF" : "BMP", &p)) {
        fprintf(stderr, "plug-in not found\n");
        return 1;
    }
    bool load = strstr(what, "load") || strstr(what, "both");
    bool save = strstr(what, "save") || strstr(what, "both");
    double best = 1e30;
    int frames = 0;
    for (int r = 0; r < repeats; r++) {
        RasFileData d;
        memset(&d, 0, sizeof(d));
        d.mark = RAS_LAYOUT_MARK;
        double t0 = bench::Now();
        if (!p.load(in, &d)) {
            fprintf(stderr, "cannot load %s\n", in);
            return 1;
        }
        double t1 = bench::Now();
        if (save && !p.save(out, &d)) {
            fprintf(stderr, "cannot save %s\n", out);
            return 1;
        }
        double t2 = bench::Now();
        double t = (load ? t1 - t0 : 0) + (save ? t2 - t1 : 0);
        if (t < best)
            best = t;
        frames = d.komaCount;
        RasFileFreeData(&d);
    }
    printf("ms=%.1f frames=%d\n", best, frames);
    return 0;
}
