/*
 * Frame commands of sksub: frame navigation, the Move drag tool, adding, importing and
 * making frames, the loop and palette flags, the delay and disposal buttons, the
 * earlier-frame toggles and compaction. The Run handlers themselves are declared in
 * services.h (SK_RUN_LIST); this header holds what the frame code shares besides.
 */
#ifndef SK_KOMA_H
#define SK_KOMA_H

#include <windows.h>
#include "pixhub.h"

/* command ids of the frame commands */
#define KOMA_CMD_WITHBEFORE 41
#define KOMA_CMD_FORCEBEFORE 42
#define KOMA_CMD_MOVE 43
#define KOMA_CMD_FOWKOMA 44
#define KOMA_CMD_BACKKOMA 45
#define KOMA_CMD_FOWKOMAA 46
#define KOMA_CMD_BACKKOMAA 47
#define KOMA_CMD_ALLKOMA 48
#define KOMA_CMD_COMPACT 55
#define KOMA_CMD_CELLSIZE 56
#define KOMA_CMD_SAMEBACK 57
#define KOMA_CMD_ADD 58
#define KOMA_CMD_IMP 59
#define KOMA_CMD_MAKE 60
#define KOMA_CMD_ATTR 61
#define KOMA_CMD_CMT 62
#define KOMA_CMD_NUM 63
#define KOMA_CMD_ORDER 64
#define KOMA_CMD_OFF 65
#define KOMA_CMD_CONV 66
#define KOMA_CMD_XORBEFORE 67
#define KOMA_CMD_ROOP 68
#define KOMA_CMD_ROOPCNT 69
#define KOMA_CMD_LOCALPAL 70
#define KOMA_CMD_DELAY2 71
#define KOMA_CMD_DMD0 72
#define KOMA_CMD_CMT2 73

#define KOMA_MAX_VIEWS 1100 /* views a document may have before views are reused */

/* ---- navigation and views (koma_cmds.cpp) ---- */
int KomaSetViewFrame(HWND view, int frame, int reset);
void KomaRefreshViews(int doc);
int KomaInsertFrame(const BMIF *image, const BYTE *alpha, int x, int y, int disposal, int delay, int interlace,
                    int transparent, COLORREF key, const char *comment);
void KomaSetDisposalButton(int method);
void KomaSetDelayButton(int type, int delay);

/* The Move tool's new offset on one axis: the offset at the press plus how far the mouse
   went on the canvas. The mouse arrives in frame coordinates, which move with the offset,
   so the frame's present offset is added first. Never negative. */
int KomaMoveAxis(int startOffset, int startCanvasMouse, int frameMouse, int currentOffset);

/* Delay dialog values: units per second u (below 1 counts as 1 so that a type reporting
   no unit divides by nothing) */
int KomaDelayToUnits(int delay6000, int unitsPerSecond);
int KomaUnitsToDelay(int units, int unitsPerSecond);

/* ---- earlier frames and compaction (koma_compact.cpp) ---- */
int KomaCompactFrames(int compact);
void KomaAfterCompact(void);
int KomaDisposalDlg(HWND owner, int method);
/* (the compaction engine and its test hook KomaSetCompactorsForTest: frame_compact.h) */

#endif
