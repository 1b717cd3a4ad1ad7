#include "draw_geom.h"
