/*
 * fmtBMP's exports that other plug-ins link (the EXE plug-in decodes bitmap resources
 * with BmpDecompFromHeader).
 */
#ifndef FMTBMP_H
#define FMTBMP_H

#include "pixhub.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes an information header (40-byte Windows or 12-byte OS/2) followed by its colour
 * table and rows, size bytes in all (bytes past size read as 0), into one frame of the
 * record: frame count, frame array, canvas size and resolution. The block stays the
 * caller's; the frame's blocks are RasMalloc blocks the caller frees with
 * RasFileFreeData. 1 on success, else 0 with the last-error code set. */
int WINAPI BmpDecompFromHeader(RasFileData *data, const void *block, int size);

int WINAPI ChkBMP(const char *path);
int WINAPI LoadBMP(const char *path, RasFileData *data);
int WINAPI SaveBMP(const char *path, RasFileData *data);

#ifdef __cplusplus
}
#endif

#endif /* FMTBMP_H */
