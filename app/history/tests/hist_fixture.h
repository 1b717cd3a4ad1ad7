// Set-up shared by the history and frame tests that run without windows, and the
// byte-ramp pictures they fill frames with.
#ifndef SK_HIST_FIXTURE_H
#define SK_HIST_FIXTURE_H

#include <string.h>

#include "shell.h"
#include "../hist.h"

// Settings at their defaults (24-bit pictures, no settings file), the brush-picture cache
// and an empty document table. HistTestTearDown undoes it.
inline void HistTestSetUp()
{
    memset(&AppIni, 0, sizeof AppIni);
    AppSetSettingsHooks(nullptr);
    IniSetDefaults(24);
    HistBrushCacheInit();
    DocTableInit();
}

// Frees the document table and the brush-picture cache.
inline void HistTestTearDown()
{
    DocTableFree();
    HistBrushCacheFree();
}

// A w x h 24-bit picture (caller frees with RasFree) whose byte i of stored row y is
// i * di + y * dy + seed (low byte).
inline BMIF *RampPicture(int w, int h, int seed, int di, int dy)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    BYTE *bits = RasBmifBits(b);
    int stride = RasStride(w, 24);
    for (int y = 0; y < h; y++)
        for (int i = 0; i < w * 3; i++)
            bits[y * stride + i] = (BYTE)(i * di + y * dy + seed);
    return b;
}

#endif
