/*
 * What the edit views use of the paint tools (their least forms for now) and what their
 * tests read back: the stroke
 * point list, the rubber-rectangle preview and what the attribute bar was last asked to
 * show.
 */
#ifndef SK_VIEW_TOOLS_H
#define SK_VIEW_TOOLS_H

#include <windows.h>

int PenPointsGrow(void);
int PenPointsCount(void);
void PenPointsClear(void);
int PenPointsAdd(int x, int y);
int PenPointsSet(int index, int x, int y);
void PenPointsDropLast(void);
POINT *PenPointsData(void);
int ToolPreviewRubberShown(void);
int AttrShownZoom(void);
void AttrShownPosSize(int *x, int *y, int *w, int *h);

#endif
