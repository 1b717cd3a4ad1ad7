/*
 * The distinct colours of a picture (the palette table of the attribute bar takes its
 * colours from the edited picture or a picture file this way).
 */
#ifndef SK_DRAW_COLOURS_H
#define SK_DRAW_COLOURS_H

#include <windows.h>

#include "pixhub.h"

/* The distinct colours of a 24-bit picture in ascending order of red, green, blue; *list
   RasMalloc'd (caller frees with RasFree). -1 on failure (no list). */
int AttrCollectColors(const BMIF *image24, COLORREF **list);

#endif
