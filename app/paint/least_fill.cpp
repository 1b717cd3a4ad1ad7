/*
 * The fill tool and the colour pickers in their least form: the handlers accept the calls
 * without drawing.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"
#include "least_tool.h"

#define LEAST_TOOLS(X) \
    X(Fill, U) X(Spoid, S) X(Spoid, U) X(Spoid, Q) X(Spoid, H) X(Spoid2, U)
LEAST_TOOLS(SK_DEFINE_TOOL)
