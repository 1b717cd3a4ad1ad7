#ifndef SK_DRAW_FILL_H
#define SK_DRAW_FILL_H

#include <windows.h>
#include "tiles.h"

#endif
