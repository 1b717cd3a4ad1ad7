/*
 * The pen, eraser, airbrush, blur pen and sharp pen tools in their least form: the handlers
 * accept the calls without drawing.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"
#include "least_tool.h"

#define LEAST_TOOLS(X) \
    X(Eraser, S) X(Eraser, D) X(Eraser, M) X(Eraser, U) X(Eraser, Q) X(Eraser, C) \
    X(AirBrush, S) X(AirBrush, D) X(AirBrush, M) X(AirBrush, U) X(AirBrush, Q) \
    X(BokashiPen, S) X(BokashiPen, D) X(BokashiPen, M) X(BokashiPen, U) X(BokashiPen, Q) \
    X(Pen, S) X(Pen, D) X(Pen, M) X(Pen, U) X(Pen, Q) X(Pen, C) \
    X(SharpPen, S) X(SharpPen, D) X(SharpPen, M) X(SharpPen, U) X(SharpPen, Q)
LEAST_TOOLS(SK_DEFINE_TOOL)
