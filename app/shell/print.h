/*
 * Printing and its preview: a document's print settings (millimetres per pixel and the
 * margins from the paper's top-left corner, kept in its DocRecord), the printer dialog
 * record and the printer's capabilities, the print pages (one per animation state that
 * stays on screen), printing them with an abort dialog, and the preview dialog that places
 * and sizes the picture on a picture of the paper.
 */
#ifndef SK_PRINT_H
#define SK_PRINT_H

#include <windows.h>
#include <stdint.h>
#include "doc.h"

/* What the printer's device context tells of the paper (GetDeviceCaps). */
typedef struct PrtCaps {
    int32_t horzRes;     /* printable width, printer pixels (HORZRES) */
    int32_t vertRes;     /* printable height, printer pixels (VERTRES) */
    int32_t horzSize;    /* printable width, millimetres (HORZSIZE) */
    int32_t vertSize;    /* printable height, millimetres (VERTSIZE) */
    int32_t paperWidth;  /* paper width, printer pixels (PHYSICALWIDTH) */
    int32_t paperHeight; /* paper height, printer pixels (PHYSICALHEIGHT) */
    int32_t offsetX;     /* printable area's left edge on the paper, pixels (PHYSICALOFFSETX) */
    int32_t offsetY;     /* printable area's top edge on the paper, pixels (PHYSICALOFFSETY) */
} PrtCaps;

/* ---- print settings of a document ---- */
/* First use only: margins 5 mm, millimetres per pixel from the resolution (the settings'
   values for a resolution that gives none). */
void PrtInitSettings(int doc);
/* New resolution in dots per 100 inches; the scale follows and the document is marked
   modified. 0 (nothing changed) without frames or for a resolution of 0 or less. */
int PrtSetResolution(int doc, int resX, int resY);
/* The Resolution setup command: asks for the current document's dots per inch. */
void PrtResolutionCommand(HWND owner);

/* ---- printer ---- */
/* Prepares the printer dialog record when needed and reads the capabilities of the
   chosen printer (the default one until the user chooses another). */
void PrtDialogInit(HWND owner);
/* The print dialog (show 0: no dialog, the chosen or default printer): a printer device
   context the caller deletes, or null (cancelled, no printer). */
HDC PrtDialogRun(HWND owner, int show);
/* The Print setup command: the printer set-up dialog; reads the new capabilities. */
void PrtSetupCommand(HWND owner);
/* Forgets the chosen printer: the next use prepares the record afresh (a document closed). */
void PrtResetDialog(void);
/* Reads the capabilities of a printer device context into the process-wide record. */
void PrtReadCaps(HDC dc);
PrtCaps *PrtGetCaps(void);          /* the capabilities last read (all 0 without a printer) */
int PrtCapsUsable(const PrtCaps *c); /* 1 when every size a placement divides by is positive */
PRINTDLGA *PrtDialogRecord(void);   /* the process-wide printer dialog record (tests) */

/* ---- pages ---- */
/* 1 when the document has at least one page (kept when built already). */
int PrtBuildPages(int doc);
void PrtFreePages(int doc);

/* ---- printing ---- */
/* Prints the document's pages after the print dialog: 1 when the job was ended normally
   (EndDoc), 0 when nothing was printed (no pages, dialog cancelled, failure, aborted). */
int PrtPrint(HWND owner, int doc);
/* Prints pages first..last (0-based, inclusive) onto a started document. 1 on success. */
int PrtPrintPages(HDC dc, int doc, int first, int last);
/* The Print preview command: the preview, then printing when it ended with Print. */
void PrtPreviewCommand(HWND owner, int doc);
/* The modeless abort dialog while printing (null when none shows). */
HWND PrtAbortWindow(void);

/* ---- coordinates ----
   Device coordinates count printer pixels from the paper's top-left corner. */
void PrtImageToDevice(const PrtCaps *c, const DocRecord *d, double x, double y, double *dx, double *dy);
void PrtDeviceToImage(const PrtCaps *c, const DocRecord *d, double x, double y, double *ix, double *iy);
/* The part of the picture that falls on an area of the paper (device pixels; null: the
   printable area): the source rectangle in picture pixels and the rectangle it covers in
   device pixels (paper origin; it may overhang the area by part of a picture pixel). 0
   when the picture lies wholly outside the area. */
int PrtPlacePicture(const PrtCaps *c, const DocRecord *d, const RECT *area, RECT *source, RECT *device);

/* ---- preview (preview.cpp) ---- */
/* 1 when the user chose Print, 0 for Close (also when a preview is open already). */
int PrtPreviewDlg(HWND owner, int doc, PrtCaps *caps);
HWND PrtPreviewWindow(void);        /* the open preview dialog, null when none */
/* The paper view and its mapping: view pixel = (device pixel - scroll) x scale; the page
   shown. 0 when no preview is open. */
int PrtPreviewGetView(HWND *view, int *scrollX, int *scrollY, double *scale, int *page);
/* A readout value as the preview shows it: hundredths, the sign kept also for -0.xx. */
void PrtFormatPair(char *out, int size, double x, double y);

#endif /* SK_PRINT_H */
