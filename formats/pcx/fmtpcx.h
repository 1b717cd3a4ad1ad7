/*
 * fmtPCX's entries, for the tests that call them directly.
 */
#ifndef FMTPCX_H
#define FMTPCX_H

#include "pixhub.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the file is longer than its 128-byte header and the header is a PCX one. */
int WINAPI ChkPCX(const char *path);
/* One frame at (xmin, ymin); 1 when the frame was made (also when the data ends early). */
int WINAPI LoadPCX(const char *path, RasFileData *data);
/* The first frame, 8 or 24 bits, run-length packed; 1 when the file was written. */
int WINAPI SavePCX(const char *path, RasFileData *data);
/* The type's default resolution: 30000 dots per 100 inches both ways. */
void WINAPI LibDefDotPer100InchPCX(int32_t *x, int32_t *y);

#ifdef __cplusplus
}
#endif

#endif /* FMTPCX_H */
