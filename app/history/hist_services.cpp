/*
 * Frames, effects and file-type options in their least form: no frames to step to, and
 * Run handlers that do nothing yet. The history records are in hist.cpp, undo and redo in
 * hist_undo.cpp and hist_cmd.cpp.
 */
#include "../shell/shell.h"
#include "../shell/services.h"

#define SK_DEFINE_RUN(n) void n(void) {}
SK_RUN_LIST(SK_DEFINE_RUN)
int KomaMoveDown(HWND v, int x, int y, int button) { return 0; }
int KomaMoveDrag(HWND v, int x, int y, int inside) { return 0; }
int KomaMoveUp(HWND v, int x, int y, int flag) { return 0; }
int KomaMoveCursor(int x, int y) { return 0; }
int KomaHasPrev(HWND view) { return 0; }
int KomaHasNext(HWND view) { return 0; }
int KomaHasUnviewed(HWND view) { return 0; }
void OptAskAniDelay(HWND owner) {}
void OptShowAviDlg(HWND owner) {}
void OptShowBmpDlg(HWND owner) {}
void OptFixAviSaveBpp(void) {}
