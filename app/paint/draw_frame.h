#ifndef SK_DRAW_FRAME_H
#define SK_DRAW_FRAME_H

#include <windows.h>
#include "tiles.h"

#endif
