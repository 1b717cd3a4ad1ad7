// A stand-in vector library for the registry tests: it renders any vector record as one
// 24-bit frame of the box it is given. SHAPEKIT_INIT sets what its initialisation answers.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pixhub.h"

namespace {

void Log(const char *line)
{
    static char all[32768];
    DWORD n = GetEnvironmentVariableA("REGSTUB_LOG", all, sizeof(all));
    if (n >= sizeof(all))
        n = 0;
    all[n] = 0;
    if (n + strlen(line) + 1 < sizeof(all))
        strcat(all, line);
    SetEnvironmentVariableA("REGSTUB_LOG", all);
}

}  // namespace

extern "C" {

int WINAPI ShapekitInitialize(void)
{
    char value[16];
    Log("skinit;");
    if (GetEnvironmentVariableA("REGSTUB_SHAPEKIT_INIT", value, sizeof(value)) && value[0] == '0')
        return 0;
    return 1;
}

int WINAPI VecMakeToRas(RasFileData *data, int width, int height, int exact, struct VecFileData *vec)
{
    char line[64];
    snprintf(line, sizeof(line), "make:%d,%d,%d;", width, height, exact);
    Log(line);
    data->koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    if (!data->koma)
        return 0;
    ZeroMemory(data->koma, sizeof(RasFileKoma));
    data->koma[0].image = RasCreateClearBMIFStruct(1, 24, width, height);
    data->komaCount = 1;
    data->width = width;
    data->height = height;
    return 1;
}

int WINAPI VecFileFreeData(struct VecFileData *vec)
{
    Log("vfree;");
    return 1;
}

}  // extern "C"
