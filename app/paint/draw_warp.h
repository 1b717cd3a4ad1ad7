#ifndef SK_DRAW_WARP_H
#define SK_DRAW_WARP_H

#include <windows.h>
#include "tiles.h"

#endif
