// Small helpers shared by the effect sources (not part of the library's contract).
#ifndef SK_FX_INTERNAL_H
#define SK_FX_INTERNAL_H

#include "pixhub.h"

// Address of row y counted from the top of a packed bottom-up DIB of the given stride.
static inline BYTE *FxRowTop(const BMIF *dib, size_t stride, int y)
{
    return RasBmifBits(dib) + (size_t)(dib->biHeight - 1 - y) * stride;
}

#endif
