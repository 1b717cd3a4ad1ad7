// Screen metrics.
#include "screen.h"

// Asks Windows for the primary screen's size and the desktop work area, turning the area's edges
// into a place and a size; a refused or empty area is replaced by the whole screen.
extern "C" void ScrGetScreenSize(int *width, int *height)
{
    if (width)
        *width = GetSystemMetrics(SM_CXSCREEN);
    if (height)
        *height = GetSystemMetrics(SM_CYSCREEN);
}

extern "C" void ScrGetWorkArea(int *x, int *y, int *width, int *height)
{
    RECT r;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0) || r.right <= r.left || r.bottom <= r.top) {
        r.left = r.top = 0;
        r.right = GetSystemMetrics(SM_CXSCREEN);
        r.bottom = GetSystemMetrics(SM_CYSCREEN);
    }
    if (x)
        *x = r.left;
    if (y)
        *y = r.top;
    if (width)
        *width = r.right - r.left;
    if (height)
        *height = r.bottom - r.top;
}
