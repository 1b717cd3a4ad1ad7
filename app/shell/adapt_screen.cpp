/*
 * Stand-in for the screen metrics of the shell's settings library until that library
 * links (its settings block differs from the one the shell still keeps in
 * adapt_settings.cpp).
 */
#include "shell.h"

void ScrGetScreenSize(int *w, int *h)
{
    *w = GetSystemMetrics(SM_CXSCREEN);
    *h = GetSystemMetrics(SM_CYSCREEN);
}

void ScrGetWorkArea(int *x, int *y, int *w, int *h)
{
    RECT r;
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) {
        *x = r.left, *y = r.top, *w = r.right - r.left, *h = r.bottom - r.top;
        return;
    }
    *x = 0, *y = 0;
    ScrGetScreenSize(w, h);
}
