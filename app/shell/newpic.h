/*
 * New pictures, display capture and scanning (newpic.cpp), the new-size dialog with its
 * paper-size presets (newsize.cpp) and the value and option dialogs (valuedlg.cpp).
 */
#ifndef SK_NEWPIC_H
#define SK_NEWPIC_H

#include <windows.h>
#include <stdint.h>
#include "pixhub.h"

/* ---- new pictures (newpic.cpp) ---- */
#define DOCNEW_BLANK 0      /* asks the size; a white picture */
#define DOCNEW_CAPTURE 1    /* the whole screen or a dragged rectangle of it */
#define DOCNEW_PICTURE 2    /* the packed DIB given (the caller keeps it) */
/* A one-frame untitled 24-bit document shown in a new view; 1 when one was made. Cancel
   and every failure leave no document behind. */
int DocNew(HWND owner, int kind, const BMIF *image, int transparencyAllowed);
/* The capture rectangle in screen pixels; 1 unless cancelled (then all four are 0). */
int ScrPickCaptureArea(HWND owner, int *x, int *y, int *width, int *height);
/* Message 0x800: a packed DIB in global memory. Taken (and the handle freed) only while
   this instance waits for a scan; 1 when it became a document. */
int DocTakeDib(HWND owner, HGLOBAL block);
void ScanSelectSource(HWND owner);               /* command 40115 */
int ScanAcquire(HWND owner, int flag);           /* command 40116; pictures taken */
const void *ScanIdentity(void);                  /* the TWAIN identity given (156 bytes) */

/* ---- the new-size dialog (newsize.cpp) ---- */
typedef struct NewSizePreset {
    int32_t width, height;     /* pixels */
    int32_t resX, resY;        /* dots per 100 inches; 0 = none */
} NewSizePreset;
typedef struct NewSizeList {
    NewSizePreset *items;      /* RasMalloc array, in the order of the list's entries */
    int32_t count, cap;        /* entries, capacity (4, doubling) */
} NewSizeList;
/* Appends an entry; 0 when the list cannot grow. */
int NewSizeListAdd(NewSizeList *list, int width, int height, int resX, int resY);
void NewSizeListFree(NewSizeList *list);
/* A paper form (thousandths of a millimetre) as pixels: the resolution halves from 14400
   dots per 100 inches until both sides are below 32000. 1 with all three above 0. */
int NewSizeFormToPixels(int formWidth, int formHeight, int *width, int *height, int *res);
/* One line of a preset table: name and four numbers; 0 for a line to skip. */
int NewSizeParseLine(const char *line, char *name, int nameSize, int *width, int *height, int *resX, int *resY);
/* The default printer's forms as list entries (names into the callback); the number added. */
typedef void (*NewSizeNameProc)(void *context, const char *name);
int NewSizeAddPrinterForms(NewSizeList *list, NewSizeNameProc name, void *context);
int NewSizeDlg(HWND owner, int32_t *resX, int32_t *resY, int32_t *offsetX, int32_t *offsetY, int32_t *width,
               int32_t *height, int32_t *interlace, int32_t *transparent, COLORREF *keyColor, int32_t *delay,
               int32_t *disposal);
/* The same with the save type the interlace and transparency answers follow. */
int NewSizeDlgForType(HWND owner, int saveType, int32_t *resX, int32_t *resY, int32_t *offsetX,
                      int32_t *offsetY, int32_t *width, int32_t *height, int32_t *interlace,
                      int32_t *transparent, COLORREF *keyColor, int32_t *delay, int32_t *disposal);

/* ---- value and option dialogs (valuedlg.cpp) ---- */
typedef int (*GetOutExtPreviewProc)(HWND dialog, int fill, int value);
int GetIntDlg(HWND owner, const char *title, const char *label, int def, int min, int max, int initial);
int GetOutExtDlg(HWND owner, const char *title, const char *label, int def, int min, int max, int initial,
                 int *fill, GetOutExtPreviewProc preview);
int GetBoolDlg(HWND owner, const char *title, int initial, int *value);
int GetKomaNumDlg(HWND owner, int initialStart, int first, int last, int countLimit, int initialCount,
                  int *start, int *end);
int GETOffsetDLG(HWND owner, const char *title, const char *xLabel, const char *yLabel, const char *choice0,
                 const char *choice1, int min, int max, int *x, int *y, int *choice);
int GetVectorDlg(HWND owner, const char *title, const char *xLabel, const char *yLabel, int min, int max,
                 int *x, int *y);
int DlgGetVectorDecimal(HWND owner, const char *title, const char *xLabel, const char *yLabel, double min,
                        double max, double *x, double *y, int digits);
int GetVectorTxtDlg(HWND owner, const char *title, const char *xLabel, const char *yLabel, double min,
                    double max, double *x, double *y, int digits);
/* The edit box's number: clamped to min..max, rewritten when clamped or not in plain form. */
int DlgReadIntItem(HWND dialog, int item, int min, int max);
int GifDefaultDlg(HWND owner);
int DlgFileExtCase(HWND owner, char **filter);
void DlgJpegQuality(HWND owner);
void DlgRotationPitch(HWND owner);

#endif
