#ifndef SK_DRAW_RASTER_H
#define SK_DRAW_RASTER_H

#include <windows.h>
#include "tiles.h"

#endif
