/*
 * Stand-ins for the few zlvutil and zlvOle entries the shell calls at start-up and
 * shutdown, until those libraries join the build.
 */
#include "shell.h"

static int g_utilJapanese; // language handed to zlvutil

int ZlvMsgBox(HWND owner, const char *text, const char *title, UINT type, int japanese)
{
    return MessageBoxA(owner, text, title, type);
}

int ZlvUtilChgOption(int japanese, int option)
{
    g_utilJapanese = japanese;
    return 1;
}

int DirListInitialize(void) { return 1; }

int ZlvTrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                      const RECT *none)
{
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

int ClipAndDragInitialize(int a, int b, int c, int d, int e) { return 1; }
int ClipAndDragEpilogue(void) { return 1; }
