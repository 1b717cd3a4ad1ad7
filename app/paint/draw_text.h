#ifndef SK_DRAW_TEXT_H
#define SK_DRAW_TEXT_H

#include <windows.h>
#include "tiles.h"

#endif
