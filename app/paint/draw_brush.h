#ifndef SK_DRAW_BRUSH_H
#define SK_DRAW_BRUSH_H

#include <windows.h>
#include "tiles.h"

#endif
