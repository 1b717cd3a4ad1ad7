/*
 * fmtPIX's entries, for the tests that call them directly.
 */
#ifndef FMTPIX_H
#define FMTPIX_H

#include "pixhub.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the name has the ".pix" extension and the 10-byte header is a PIX one. */
int WINAPI ChkPIX(const char *path);
/* One frame of 8 (grey) or 24 bits; 1 on success (also when the runs end early). */
int WINAPI LoadPIX(const char *path, RasFileData *data);
/* Frame 0 as runs of 8-bit grey values or 24-bit colours; nonzero on success. */
int WINAPI SavePIX(const char *path, RasFileData *data);

#ifdef __cplusplus
}
#endif

#endif /* FMTPIX_H */
