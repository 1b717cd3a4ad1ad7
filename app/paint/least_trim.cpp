/*
 * The trim tool in its least form: the handlers accept the calls without trimming.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"
#include "least_tool.h"

#define LEAST_TOOLS(X) \
    X(Triming, D) X(Triming, M) X(Triming, U) X(Triming, Q) X(Triming, C)
LEAST_TOOLS(SK_DEFINE_TOOL)
