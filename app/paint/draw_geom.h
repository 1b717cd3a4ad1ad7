#ifndef SK_DRAW_GEOM_H
#define SK_DRAW_GEOM_H

#include <windows.h>
#include "tiles.h"

#endif
