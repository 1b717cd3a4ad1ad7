/*
 * What the edit views' sources share: the view records, the shell's records and services,
 * the settings the views read, and the few services of the paint tools they call.
 */
#ifndef SK_VIEW_INTERNAL_H
#define SK_VIEW_INTERNAL_H

#include "views.h"
#include "../shell/shell.h"
#include "../shell/services.h"
#include "view_tools.h"

#define VIEW_CLASS "SkcViewClass"
#define VIEWPAN_CLASS "SkcViewPanClass"

static_assert(offsetof(ViewRecord, document) == offsetof(ViewRecordHead, document), "view head");
static_assert(offsetof(ViewRecord, frame) == offsetof(ViewRecordHead, frame), "view head");
static_assert(offsetof(ViewRecord, window) == offsetof(ViewRecordHead, window), "view head");
static_assert(offsetof(ViewRecord, windowState) == offsetof(ViewRecordHead, windowState), "view head");

/* ---- settings the views read ---- */
static inline int VIniWithBefore(void) { return (AppIni.flags & INIF_viewWithBefore) != 0; }
static inline int VIniForceBefore(void) { return (AppIni.flags & INIF_viewForceBefore) != 0; }
static inline int32_t VIniEditViewColor(void) { return (int32_t)AppIni.editViewColor; }
static inline int32_t VIniBackViewColor(void) { return (int32_t)AppIni.backViewColor; }
static inline int32_t VIniTryViewColor(void) { return (int32_t)AppIni.tryViewColor; }
static inline COLORREF VIniBeforeViewColor(void) { return AppIni.beforeViewColor; }
static inline int VIniFlag(uint32_t bit) { return (AppIni.flags & bit) != 0; }
static inline int VIniHalfToneMax(void) { return AppIni.viewHalfToneMax; }
static inline int VIniGridSize(void) { return AppIni.EditViewGridSize; }
static inline int VIniUsePopup(void) { return (AppIni.flags2 & INIF2_useEditViewPopup) != 0; }

/* ---- scroll bars (view_scroll.cpp, through zlvutil) ---- */
void VSetScroll(HWND window, int bar, int position, int range, int page);
void VScrollMessage(HWND window, int vertical, WPARAM wp);

/* ---- what the views call of the history and the paint tools ---- */
void VMarkSaved(KomaRecord *koma);
int DocTypeShowsBefore(int typeIndex);
void AttrShowPosSize(int x, int y, int width, int height);
void AttrShowZoom(int zoom);
void AttrEnableRefresh(int on);
void ToolPreviewRubberRect(int x0, int y0, int x1, int y1, int show);
void ToolPreviewPaint(HDC dc, ViewRecord *view, int x, int y, int width, int height);
void ToolPreviewClearAll(void);
void SelFloatingInit(void);
int TextFocusEdit(void);
void SelFloatingFree(void);

#endif
