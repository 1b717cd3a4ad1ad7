// The busy state and progress indicator the engine asks of the shell (draw_host.h).
#include "draw_host.h"

namespace {

DrawHostHooks g_hooks;  // the shell's answers; all null until set

}  // namespace

void DrawSetHostHooks(const DrawHostHooks *hooks)
{
    if (hooks)
        g_hooks = *hooks;
    else
        g_hooks = DrawHostHooks{};
}

void DrawHostBusy(int on)
{
    if (g_hooks.busy)
        g_hooks.busy(on);
}

int DrawHostProgressBegin(int minimum, int maximum)
{
    return g_hooks.progressBegin ? g_hooks.progressBegin(minimum, maximum) : 0;
}

void DrawHostProgressSetPos(int position)
{
    if (g_hooks.progressSetPos)
        g_hooks.progressSetPos(position);
}

void DrawHostProgressEnd(void)
{
    if (g_hooks.progressEnd)
        g_hooks.progressEnd();
}
