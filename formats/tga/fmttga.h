/*
 * fmtTGA's entries, for the tests that call them directly.
 */
#ifndef FMTTGA_H
#define FMTTGA_H

#include "pixhub.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the name ends in ".tga" (any case) and the first image header is one we read. */
int WINAPI ChkTGA(const char *path);
/* Every image of the file as one frame; 1 when at least one frame was read. */
int WINAPI LoadTGA(const char *path, RasFileData *data);
/* Every frame as one uncompressed image, back to back in one file; nonzero on success. */
int WINAPI SaveTGA(const char *path, RasFileData *data);

#ifdef __cplusplus
}
#endif

#endif /* FMTTGA_H */
