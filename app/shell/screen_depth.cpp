// The display depth. (A file of its own: a test program that puts its own
// ScrGetDisplayDepth in its place plays a display of fewer colours than the virtual
// displays of the tests can have.)
#include "screen.h"

extern "C" int ScrGetDisplayDepth(void)
{
    HDC dc = GetDC(nullptr);
    if (!dc)
        return 24;
    int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ReleaseDC(nullptr, dc);
    return bits;
}
