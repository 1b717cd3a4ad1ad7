/*
 * Frames, effects and file-type options in their least form: no frames to step to, and
 * Run handlers that do nothing yet. The history records are in hist.cpp, undo and redo in
 * hist_undo.cpp and hist_cmd.cpp.
 */
#include "../shell/shell.h"
#include "../shell/services.h"

/* the Run handlers still in their least form (the effect commands are in fx_cmd.cpp, the
   undo commands in hist_cmd.cpp, the frame commands in their own files) */
#define X_LEAST_RUNS(X) \
    X(ToolCutRun) X(ToolCopyRun) X(ToolPasteRun) X(ToolXMirrorRun) X(ToolYMirrorRun) \
    X(ToolSelAllRun) X(ToolSelReverseRun) X(ToolSelSZRun) X(ToolINTERLACERun) X(ToolTRANSPRun) \
    X(ToolAlphaNumLevelRun) X(ToolAlphaNumWidthRun) X(ToolAlphaNumModeRun) X(ToolAlphaNumPolyRun)
#define SK_DEFINE_RUN(n) void n(void) {}
X_LEAST_RUNS(SK_DEFINE_RUN)
void OptAskAniDelay(HWND owner) {}
void OptShowAviDlg(HWND owner) {}
void OptShowBmpDlg(HWND owner) {}
void OptFixAviSaveBpp(void) {}
