// glimmo: the program the user starts. It runs the application library in the viewer
// product mode and returns its result as the exit code.
#include <windows.h>
#include <stdlib.h>

extern "C" int WINAPI SKdllMain(int mode, HINSTANCE launcher, HINSTANCE previous, LPSTR commandLine,
                                int argc, char **argv, int show);

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    return SKdllMain(1, instance, previous, commandLine, __argc, __argv, show);
}
