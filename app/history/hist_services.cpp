/*
 * Undo execution, frames, effects and file-type options in their least form: nothing to
 * undo yet, no frames to step to, and Run handlers that do nothing yet. The history
 * records themselves are in hist.cpp.
 */
#include "../shell/shell.h"
#include "../shell/services.h"

/* the Run handlers still in their least form (the frame commands have their own files) */
#define X_LEAST_RUNS(X) X(FxCmdMag) X(FxCmdSize) X(FxCmdAngle) X(FxCmdToneCurve) X(FxCmdColor) \
    X(FxCmdColsub) X(FxCmdEnbos) X(FxCmdSharp) X(FxCmdBokashi) X(FxCmdColinv) X(FxCmdOutlineExt) \
    X(FxCmdMkBtn) X(FxCmdColput) \
    X(ToolCutRun) X(ToolCopyRun) X(ToolPasteRun) X(ToolXMirrorRun) X(ToolYMirrorRun) \
    X(ToolSelAllRun) X(ToolSelReverseRun) X(ToolSelSZRun) X(ToolINTERLACERun) X(ToolTRANSPRun) \
    X(ToolAlphaNumLevelRun) X(ToolAlphaNumWidthRun) X(ToolAlphaNumModeRun) X(ToolAlphaNumPolyRun)

void UndoCmdUndo(void) {}
void UndoCmdRedo(void) {}
void UndoCmdAllUndo(void) {}
void UndoCmdAllRedo(void) {}
void UndoShowMaxDlg(HWND owner) {}
#define SK_DEFINE_RUN(n) void n(void) {}
X_LEAST_RUNS(SK_DEFINE_RUN)
void OptAskAniDelay(HWND owner) {}
void OptShowAviDlg(HWND owner) {}
void OptShowBmpDlg(HWND owner) {}
void OptFixAviSaveBpp(void) {}
