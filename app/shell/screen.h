/*
 * Screen metrics: the primary screen's size and the desktop work area.
 */
#ifndef SK_SCREEN_H
#define SK_SCREEN_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The primary screen's size in pixels; either output may be null. */
void ScrGetScreenSize(int *width, int *height);

/* The desktop work area (the screen less the task bar); the whole screen at 0, 0 when the
   system does not answer. Any output may be null. */
void ScrGetWorkArea(int *x, int *y, int *width, int *height);

/* Bits per pixel of the screen (24 when the screen cannot be asked). */
int ScrGetDisplayDepth(void);

#ifdef __cplusplus
}
#endif

#endif /* SK_SCREEN_H */
