/*
 * What the shell calls of the edit views, the history/frames/effects and the paint tools.
 * Those parts of sksub fill these names in; until then app/views, app/history and
 * app/paint hold their least forms (the handlers do nothing, the conditions answer
 * "nothing there", the windows paint an empty face).
 */
#ifndef SKSERVICES_H
#define SKSERVICES_H

#include <windows.h>
#include "pixhub.h"
#include "tiles.h" /* the raster store and the blits (BlitInit, BlitSetMode, ...) */

/* ---- edit views and raster store ---- */
LRESULT CALLBACK ViewPanWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
HWND ViewCreate(HWND parent, int doc, int frame);
void ViewRefreshFrom(int doc, int frame, int resetScroll);
void ViewRefreshAll(int resetScroll);
void ViewRedrawAll(void);
void ViewInvalidateFrom(int doc, int frame);
void ViewDropDocCaches(int doc);
void ViewActivate(int position);
void ViewZoomFit(HWND view);
int ViewToImage(HWND view, int distance);
void ViewZoomCurrentTo(HWND view, int x0, int y0, int x1, int y1, int cw, int ch, int step, int in);
int ViewCount(void);                 /* entries of the view list */
HWND ViewWindowAt(int position);     /* window of a view list entry */
int ViewCurrentDoc(void);            /* current document, 0 without a view */
int ViewCurrentFrame(void);
void ViewGetScroll(HWND view, int *x, int *y);
int CopyBufCanPaste(void);
void ViewZoomReset(void);
void ViewZoomFitCurrent(void);
int ViewPanUp(HWND v, int x, int y, int flag);
int ViewZoomDown(HWND v, int x, int y, int button);
int ViewZoomMove(HWND v, int x, int y, int inside);
int ViewZoomUp(HWND v, int x, int y, int flag);
int ViewPanBackBufferTooSmall(int w, int h); /* back buffer smaller than w x h */
void ViewPanNewBackBuffer(int w, int h);

/* ---- history, frames, effects, file-type options ---- */
void HistBrushCacheInit(void);
void HistBrushCacheFree(void);
int HistCanUndo(int doc, int frame);
int HistCanRedo(int doc, int frame);
void UndoCmdUndo(void);
void UndoCmdRedo(void);
void UndoCmdAllUndo(void);
void UndoCmdAllRedo(void);
void UndoShowMaxDlg(HWND owner);
#define SK_RUN_LIST(X) X(FxCmdMag) X(FxCmdSize) X(FxCmdAngle) X(FxCmdToneCurve) X(FxCmdColor) \
    X(FxCmdColsub) X(FxCmdEnbos) X(FxCmdSharp) X(FxCmdBokashi) X(FxCmdColinv) X(FxCmdOutlineExt) \
    X(FxCmdMkBtn) X(FxCmdColput) X(KomaCmdWithBefore) X(KomaCmdForceBefore) \
    X(KomaCmdXorBefore) X(KomaCmdSameBack) X(KomaCmdRoop) X(KomaCmdLocalPal) X(KomaCmdFowkoma) \
    X(KomaCmdBackkoma) X(KomaCmdFowkomaA) X(KomaCmdBackkomaA) X(KomaCmdAllkoma) X(KomaCmdCompact) \
    X(KomaCmdAdd) X(KomaCmdImp) X(KomaCmdMake) X(KomaCmdRoopCnt) X(KomaCmdDispatch) \
    X(KomaCmdCellSize) \
    X(ToolCutRun) X(ToolCopyRun) X(ToolPasteRun) X(ToolXMirrorRun) X(ToolYMirrorRun) \
    X(ToolSelAllRun) X(ToolSelReverseRun) X(ToolSelSZRun) X(ToolINTERLACERun) X(ToolTRANSPRun) \
    X(ToolAlphaNumLevelRun) X(ToolAlphaNumWidthRun) X(ToolAlphaNumModeRun) X(ToolAlphaNumPolyRun)
#define SK_DECLARE_RUN(n) void n(void);
SK_RUN_LIST(SK_DECLARE_RUN)
void KomaCmdViewtry(void);          /* the animation preview (the views) */
int KomaMoveDown(HWND v, int x, int y, int button);
int KomaMoveDrag(HWND v, int x, int y, int inside);
int KomaMoveUp(HWND v, int x, int y, int flag);
int KomaMoveCursor(int x, int y);
int KomaHasPrev(HWND view);
int KomaHasNext(HWND view);
int KomaHasUnviewed(HWND view);
void OptAskAniDelay(HWND owner);
void OptShowAviDlg(HWND owner);
void OptShowBmpDlg(HWND owner);
void OptFixAviSaveBpp(void);

/* ---- paint tools, attribute bar, option panels ---- */
int PenPointsInit(void);
void PenPointsFree(void);
void PaintHostInit(void);          /* hands the busy state and progress to the drawing engine */
LRESULT CALLBACK AttrBarWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
void AttrGetBarSize(int *w, int *h);
void AttrSetInterlace(int on);
void AttrSetTransparent(int on);
void AttrSetTransColor(COLORREF c);
void AlphaShowLevel(void);
void AlphaShowWidth(void);
void AlphaShowMode(void);
void AlphaShowPolyMode(void);
int SelHasFloating(void);
BMIF *PenLoadBrushPicture(const char *file);
void DrawXorRect(HDC dc, int x0, int y0, int x1, int y1);
void DrawBmifToDc(HDC dc, const BMIF *image, int x, int y, int w, int h, DWORD rop);
HWND FontChangeDlgWindow(void);
#define SK_PANEL_LIST(X) X(TrimOpt) X(CopyType) X(LinePattern) X(LineWidth) X(FillType) \
    X(BrushType) X(FillWidth) X(FillSD) X(LineEnd)
/* create(parent, unit, row size, &x, &y, &row height, variant flag) */
#define SK_DECLARE_PANEL(n) \
    void Tool##n##PanelCreate(HWND parent, int unit, int row, int *x, int *y, int *rowH, int flag); \
    void Tool##n##PanelDestroy(void); \
    int Tool##n##PanelShown(int flag);
SK_PANEL_LIST(SK_DECLARE_PANEL)
HWND ToolCopyTypePanelParent(void);
/* tool handlers by slot: S select, D down, M move, H hover, U up, Q deselect, C cursor */
#define SK_TOOL_LIST(X) \
    X(Rotate, S) X(Rotate, D) X(Rotate, M) X(Rotate, U) X(Rotate, Q) X(Rotate, C) \
    X(Sel, D) X(Sel, M) X(Sel, U) X(Sel, Q) X(Sel, C) \
    X(Eraser, S) X(Eraser, D) X(Eraser, M) X(Eraser, U) X(Eraser, Q) X(Eraser, C) \
    X(Fill, U) X(Spoid, S) X(Spoid, U) X(Spoid, Q) X(Spoid, H) X(Spoid2, U) \
    X(AirBrush, S) X(AirBrush, D) X(AirBrush, M) X(AirBrush, U) X(AirBrush, Q) \
    X(BokashiPen, S) X(BokashiPen, D) X(BokashiPen, M) X(BokashiPen, U) X(BokashiPen, Q) \
    X(Pen, S) X(Pen, D) X(Pen, M) X(Pen, U) X(Pen, Q) X(Pen, C) \
    X(Line, D) X(Line, M) X(Line, U) X(Spline, M) X(Spline, U) X(Ougi, M) X(Ougi, U) \
    X(Rect, D) X(Rect, M) X(Rect, U) X(Poly, M) X(Poly, U) X(Circle, D) X(Circle, M) X(Circle, U) \
    X(Text, S) X(Text, D) X(Text, M) X(Text, U) X(Text, Q) X(Text, C) \
    X(Triming, D) X(Triming, M) X(Triming, U) X(Triming, Q) X(Triming, C) \
    X(SharpPen, S) X(SharpPen, D) X(SharpPen, M) X(SharpPen, U) X(SharpPen, Q) \
    X(Gradat, S) X(Gradat, D) X(Gradat, M) X(Gradat, U) X(Gradat, Q) \
    X(Distortion, D) X(Distortion, M) X(Distortion, U) X(Distortion, Q) X(Distortion, C) \
    X(AlphaFill, U) \
    X(Alpha, S) X(Alpha, D) X(Alpha, M) X(Alpha, U) X(Alpha, Q) X(Alpha, C) \
    X(ALPHALine, D) X(ALPHALine, M) X(ALPHALine, U) X(ALPHAOugi, M) X(ALPHAOugi, U) \
    X(ALPHARect, D) X(ALPHARect, M) X(ALPHARect, U) X(ALPHAPoly, M) X(ALPHAPoly, U) \
    X(ALPHACircle, D) X(ALPHACircle, M) X(ALPHACircle, U) \
    X(AlphaBpen, S) X(AlphaBpen, D) X(AlphaBpen, M) X(AlphaBpen, U) X(AlphaBpen, Q)
#define SK_SIG_S(n) int Tool##n##Select(void)
#define SK_SIG_D(n) int Tool##n##Down(HWND v, int x, int y, int button)
#define SK_SIG_M(n) int Tool##n##Move(HWND v, int x, int y, int inside)
#define SK_SIG_H(n) void Tool##n##Hover(HWND v, int x, int y, int inside)
#define SK_SIG_U(n) int Tool##n##Up(HWND v, int x, int y, int flag)
#define SK_SIG_Q(n) int Tool##n##Deselect(void)
#define SK_SIG_C(n) int Tool##n##Cursor(int x, int y)
#define SK_DECLARE_TOOL(n, s) SK_SIG_##s(n);
SK_TOOL_LIST(SK_DECLARE_TOOL)

#endif
