#ifndef SK_DRAW_STROKE_H
#define SK_DRAW_STROKE_H

#include <windows.h>
#include "tiles.h"

#endif
