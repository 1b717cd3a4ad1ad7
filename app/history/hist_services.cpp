/*
 * Frames, effects and file-type options in their least form: no frames to step to, and
 * Run handlers that do nothing yet. The history records are in hist.cpp, undo and redo in
 * hist_undo.cpp and hist_cmd.cpp.
 */
#include "../shell/shell.h"
#include "../shell/services.h"

// (the effect commands FxCmd* are in fx_cmd.cpp)
#define SK_DEFINE_RUN(n) void n(void) {}
#define SK_HIST_RUN_LIST(X) X(KomaCmdWithBefore) X(KomaCmdForceBefore) \
    X(KomaCmdXorBefore) X(KomaCmdSameBack) X(KomaCmdRoop) X(KomaCmdLocalPal) X(KomaCmdFowkoma) \
    X(KomaCmdBackkoma) X(KomaCmdFowkomaA) X(KomaCmdBackkomaA) X(KomaCmdAllkoma) X(KomaCmdCompact) \
    X(KomaCmdAdd) X(KomaCmdImp) X(KomaCmdMake) X(KomaCmdRoopCnt) X(KomaCmdDispatch) \
    X(KomaCmdCellSize) \
    X(ToolCutRun) X(ToolCopyRun) X(ToolPasteRun) X(ToolXMirrorRun) X(ToolYMirrorRun) \
    X(ToolSelAllRun) X(ToolSelReverseRun) X(ToolSelSZRun) X(ToolINTERLACERun) X(ToolTRANSPRun) \
    X(ToolAlphaNumLevelRun) X(ToolAlphaNumWidthRun) X(ToolAlphaNumModeRun) X(ToolAlphaNumPolyRun)
SK_HIST_RUN_LIST(SK_DEFINE_RUN)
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
