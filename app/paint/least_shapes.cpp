/*
 * The line, rectangle, oval, fan, polygon and spline tools in their least form: the handlers
 * accept the calls without drawing.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"
#include "least_tool.h"

#define LEAST_TOOLS(X) \
    X(Line, D) X(Line, M) X(Line, U) X(Spline, M) X(Spline, U) X(Ougi, M) X(Ougi, U) \
    X(Rect, D) X(Rect, M) X(Rect, U) X(Poly, M) X(Poly, U) X(Circle, D) X(Circle, M) X(Circle, U)
LEAST_TOOLS(SK_DEFINE_TOOL)
