// The system family the text code asks for (NT family: glyph outlines; otherwise the
// text-out path). Kept in a file of its own so that the engine's test program can link
// its own answer in its place and run the text-out path on this system too.
#include <windows.h>

#include "draw_text.h"

extern "C" int TextSystemKind(void)
{
    // the high bit of GetVersion is clear on the NT family
    return (GetVersion() & 0x80000000u) ? 0x10 : 0x20;
}
