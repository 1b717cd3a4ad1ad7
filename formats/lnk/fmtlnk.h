/*
 * fmtLNK's entries, for the tests that call them directly.
 */
#ifndef FMTLNK_H
#define FMTLNK_H

#include "pixhub.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Shortcuts within shortcuts are followed this deep; a deeper chain (or a loop of
 * shortcuts) fails the load. */
#define FMTLNK_MAX_DEPTH 8

/* 1 when the name ends in ".lnk" (any case, at least 5 characters) and the file loads as
 * a shortcut. */
int WINAPI ChkLNK(const char *path);
/* Loads the shortcut's target through the raster core's load front end (every frame);
 * 1 on success, 0 with the record all zero on failure. */
int WINAPI LoadLNK(const char *path, RasFileData *data);

#ifdef __cplusplus
}
#endif

#endif /* FMTLNK_H */
