/*
 * The transparency tools and their buttons in their least form: the handlers accept the
 * calls without drawing.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"
#include "least_tool.h"

// Runs one list of tool name and letter pairs through SK_DEFINE_TOOL to produce the tool handlers,
// then adds empty functions for the level, width and mode displays and the tool commands, which
// return at once and keep no state.
#define LEAST_TOOLS(X) \
    X(AlphaFill, U) \
    X(Alpha, S) X(Alpha, D) X(Alpha, M) X(Alpha, U) X(Alpha, Q) X(Alpha, C) \
    X(ALPHALine, D) X(ALPHALine, M) X(ALPHALine, U) X(ALPHAOugi, M) X(ALPHAOugi, U) \
    X(ALPHARect, D) X(ALPHARect, M) X(ALPHARect, U) X(ALPHAPoly, M) X(ALPHAPoly, U) \
    X(ALPHACircle, D) X(ALPHACircle, M) X(ALPHACircle, U) \
    X(AlphaBpen, S) X(AlphaBpen, D) X(AlphaBpen, M) X(AlphaBpen, U) X(AlphaBpen, Q)
// A pair absent from the list gets no definition here: AlphaFill has U alone.
LEAST_TOOLS(SK_DEFINE_TOOL)
void AlphaShowLevel(void) {}
void AlphaShowWidth(void) {}
void AlphaShowMode(void) {}
void AlphaShowPolyMode(void) {}
void ToolINTERLACERun(void) {}
void ToolTRANSPRun(void) {}
void ToolAlphaNumLevelRun(void) {}
void ToolAlphaNumWidthRun(void) {}
void ToolAlphaNumModeRun(void) {}
void ToolAlphaNumPolyRun(void) {}
