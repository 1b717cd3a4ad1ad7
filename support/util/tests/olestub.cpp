// Stand-in for zlvOle in zlvutil's tests: remembers what ClipAndDragChgOption was given
// and answers with a value of its own, so that the test sees the result passed through.
#include <windows.h>

namespace {
int g_language = -1;
int g_value = -1;
}

extern "C" {

int WINAPI ClipAndDragChgOption(int language, int value)
{
    g_language = language;
    g_value = value;
    return 1000 + language;
}

void WINAPI OleStubLastOption(int *language, int *value)
{
    *language = g_language;
    *value = g_value;
}

}
