/*
 * The distortion tool in its least form: the handlers accept the calls without drawing.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"
#include "least_tool.h"

#define LEAST_TOOLS(X) \
    X(Distortion, D) X(Distortion, M) X(Distortion, U) X(Distortion, Q) X(Distortion, C)
LEAST_TOOLS(SK_DEFINE_TOOL)
