/*
 * The attribute bar (drawing colours, frame toggles, status fields), its three colour
 * tables, the colour file of the palette table, the tool-option panels' shared helpers and
 * the transparency settings' button labels. Every paint tool reads its colours here.
 */
#ifndef SK_ATTR_H
#define SK_ATTR_H

#include <windows.h>

#include "../shell/shell.h"
#include "pixhub.h"
#include "draw_colours.h"

/* ---- colours (swatch 0 background, 1 foreground, 2 transparent) ---- */
COLORREF AttrGetForeColor(void);
COLORREF AttrGetBackColor(void);
COLORREF AttrGetTransColor(void);
int AttrIsForeBackTarget(void);     /* 1: picks change the fore/back pair, 0: the transparent colour */
int AttrIsForeFront(void);          /* 1: the foreground swatch is the primary one */
int AttrGetTarget(void);            /* 2 transparent, else 1 foreground / 0 background in front */
COLORREF AttrGetTargetColor(void);
void AttrSetColor(int target, COLORREF colour);   /* a colour-table pick: history for target 2 */
void AttrSetForeColor(COLORREF colour);           /* no history */
void AttrSetBackColor(COLORREF colour);
void AttrSetSwatch(int target, COLORREF colour);  /* nothing without a bar window */
/* the target of a pick in tables 1 and 3 with the primary (1) or secondary (0) button */
int AttrPickTarget(int primary);

/* ---- bar ---- */
HFONT AttrGetFont(void);            /* the bar font; the bar owns it */
void AttrShowPosSize(int x, int y, int width, int height); /* 0x80000000 pairs: leave that box */
void AttrShowZoom(int percent);
void AttrShowAngle(double degrees);
void AttrEnableRefresh(int on);
void AttrCreateColorTable(HWND bar);
void AttrDestroyColorTable(void);
void AttrSyncColorTable(void);      /* table 2 follows the target colour */
/* 0 background, 1 foreground, 2 transparent, 3 the mode image, -1 nothing */
int AttrHitTest(int x, int y);
/* the text of status box 0 position, 1 size, 2 zoom, 3 angle (tests) */
const char *AttrStatusValue(int box);
int AttrStatusVisible(int box, int barWidth);
int AttrSwatchVisible(int index);
int AttrInterlaceShown(void);
/* the mode image's label per language (the tips) */
#define ATTR_CTBL_X 123
#define ATTR_CTBL_Y 5

/* ---- colour tables ---- */
HWND AttrCTbl1Create(HWND bar);
HWND AttrCTbl2Create(HWND bar);
HWND AttrCTbl3Create(HWND bar);
void AttrCTbl1Destroy(void);
void AttrCTbl2Destroy(void);
void AttrCTbl3Destroy(void);
HWND AttrCTblWindow(void);          /* the table window of the current mode or null */
int AttrCTbl1Colors(COLORREF **list);             /* 60 and the process-wide list */
void AttrCTbl1SwatchRect(int i, RECT *r);
void AttrCTbl2SetColor(COLORREF colour);
COLORREF AttrCTbl2Color(void);
void AttrCTbl2PickerPixel(int x, int r, BYTE *red, BYTE *green, BYTE *blue);
/* image: the table takes and frees it */
void AttrCTbl3SetFromImage(HWND w, BMIF *image);
int AttrCTbl3Count(void);           /* n of the loaded palette (0: default palette) */
const COLORREF *AttrCTbl3List(void);
void AttrCTbl3PaletteGrid(int n, int *rows, int *columns);

/* The colour file: int32 count n, then n colours 0x00BBGGRR (little-endian). At most this
   many colours are taken from a file (a 24-bit picture holds at most 2^24). */
#define ATTR_COLFILE_MAX (1 << 24)
/* The colours of the file; *list RasMalloc'd (caller frees with RasFree). 0 and null for a
   missing, short, oversized or otherwise damaged file, which is never changed. */
int AttrColFileRead(const char *path, COLORREF **list);
/* 1 when n >= 1 colours were written; a failed write deletes the file. */
int AttrColFileWrite(const char *path, int n, const COLORREF *list);
/* "<temporary folder>\skgmdef.col" into out (MAX_PATH); 0 when it does not fit. */
int AttrColFilePath(char *out, int size);

/* ---- option panels ---- */
/* The flow placement of a panel W wide and h high: the panel's x and row y are returned
   through x and y after the call's x is advanced past it: returns the panel's left. */
int ToolPanelFlow(int unit, int rowWidth, int *x, int *y, int *rowH, int panelH, int *panelY);
int ToolPanelHeight(int kind);      /* kind: 0 brush, 1 fill type, 2 fill range, 3 end, 4 pattern, 5 width */
void ToolPanelShowHelp(HWND panel, int keys, const char *text);
/* the 30-width picker; chosen(width) on a choice */
int ToolLineWidthPickerOpen(HWND owner, int x, int y, PopupPickerSelectProc chosen);
HWND ToolPanelWindow(int kind);     /* by SK_PANEL_LIST order: 0 TrimOpt .. 8 LineEnd (tests) */
/* the range sample's top-row pixel (x 0..28) for range c */
void ToolFillRangeSample(int c, int x, int row, BYTE *red, BYTE *green, BYTE *blue);

/* ---- transparency settings' labels ---- */
const char *AlphaModeName(int mode);
const char *AlphaPolyName(int fill);

#endif
