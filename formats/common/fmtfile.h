/*
 * Reading a whole picture file into memory, as the plug-ins that decode from one block do.
 * Header-only: each plug-in compiles its own copy.
 */
#ifndef FMTFILE_H
#define FMTFILE_H

#include <stdint.h>

#include "pixhub.h"

/* The whole file at path as a new RasMalloc block (caller frees), its size in *size,
   read with progress reports; null with the error code set when it cannot be opened,
   held or read. */
static inline uint8_t *FmtReadWholeFile(const char *path, RasProgressProc progress, int32_t *size)
{
    *size = GetRasFileSize(path);
    if (*size <= 0) {
        RasSetErrorAndWarningCode(RasErrOpenFailed);
        return NULL;
    }
    uint8_t *bytes = (uint8_t *)RasMalloc(*size);
    if (!bytes) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return NULL;
    }
    if (!LoadRasFile2(path, bytes, *size, progress)) {
        RasFree(bytes);
        return NULL;
    }
    return bytes;
}

#endif /* FMTFILE_H */
