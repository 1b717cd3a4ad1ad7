/* fmtGIF's load and save entries, for the tests and tools that call them directly. */
#ifndef FMTGIF_H
#define FMTGIF_H

#include "pixhub.h"

#ifdef __cplusplus
extern "C" {
#endif

int WINAPI ChkGIF(const char *path);
int WINAPI LoadGIF(const char *path, RasFileData *data);
int WINAPI SaveGIF(const char *path, RasFileData *data);

#ifdef __cplusplus
}
#endif

#endif /* FMTGIF_H */
