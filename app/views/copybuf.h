/*
 * The copy buffer and the clipboard: Cut and Copy of a floating selection write its
 * picture, mask and alpha to files in zlvVM's temporary folder (so every instance of the
 * program shares them) and put the picture on the clipboard as a DIB; Paste reads them
 * back, and a picture another program put on the clipboard since wins.
 *
 * Everything read from those files and from the clipboard comes from outside the
 * program: every header field, colour-table length and bit-field is checked against the
 * block it came in before a pixel is touched (CopyBufCheckDib). A damaged one is refused
 * with a message and changes nothing.
 */
#ifndef SK_COPYBUF_H
#define SK_COPYBUF_H

#include <windows.h>
#include <stddef.h>
#include "pixhub.h"
#include "tiles.h"

/* File names inside ZlvVMgetTempDir(). */
#define COPYBUF_PICTURE "sktcCopy.bmf"
#define COPYBUF_MASK "sktcCmsk.bmf"
#define COPYBUF_ALPHA "sktcCopy.alf"
#define COPYBUF_CLIP "sktcClip.bmf"
/* No copy-buffer file of ours is larger; a larger one is not read. */
#define COPYBUF_FILE_LIMIT (512u << 20)

/* Why a read failed (CopyBufLastError). */
#define COPYBUF_OK 0
#define COPYBUF_NOTHING 1   /* nothing to paste */
#define COPYBUF_DAMAGED 2   /* a copy-buffer file or the clipboard picture is damaged */
#define COPYBUF_MEMORY 3    /* out of memory */

/* Stores the selection (the inputs are not consumed): picture and mask brought to the
   shown size, the alpha (or null) likewise; key: the frame's transparent colour as blue,
   green, red (0 when keyFlag is 0). 1 when the three files or the clipboard were written. */
int CopyBufStore(const TileImage *image, const TileImage *mask, const Plane *alpha, int shownWidth,
                 int shownHeight, int naturalWidth, int naturalHeight, int keyFlag, const BYTE *key);
/* The clipboard messages of the window that owns the clipboard for a copy (the main
   window): WM_RENDERFORMAT and WM_RENDERALLFORMATS hand the copied picture to the
   clipboard, WM_DESTROYCLIPBOARD ends the offer. Other messages go to DefWindowProcA.
   The owner also calls it with WM_RENDERALLFORMATS when it is destroyed (nothing happens
   twice). */
LRESULT CopyBufClipboardMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp);
/* A picture to paste: a DIB or metafile on the clipboard, or the copy-buffer picture file. */
int CopyBufCanPaste(void);
/* 1 with new picture and mask TileImages, a new alpha plane and the size; the outs' old
   contents are freed only on success. 0 changes nothing (CopyBufLastError says why). */
int CopyBufLoad(TileImage **image, TileImage **mask, Plane **alpha, int *width, int *height);
/* 1 with a new packed 24-bit DIB (caller frees with RasFree): the alpha blended onto white,
   unselected pixels white. */
int CopyBufLoadFlat(BMIF **picture);
/* Reason of the last failed CopyBufLoad / CopyBufLoadFlat (COPYBUF_*). */
int CopyBufLastError(void);

/* ---- the checked readers (used by the loads above; the tests call them directly) ---- */

/* 1 when the packed DIB in block (size bytes) is usable: header of 40, 52, 56, 108 or
   124 bytes inside the block, width and height within 1..32767 (height may be negative:
   top-down), one plane, 1/4/8/16/24/32 bits, BI_RGB (or BI_BITFIELDS at 16/32 bits with
   three contiguous, non-overlapping, non-zero masks inside the depth), colour count at most
   2^bits (and 256), table and every pixel row inside the block. *why (may be null)
   gets a short English reason on refusal. */
int CopyBufCheckDib(const void *block, size_t size, const char **why);
/* A checked DIB converted to a new packed bottom-up 24-bit DIB (caller frees with RasFree);
   null when the block is refused or memory runs out. */
BMIF *CopyBufDibTo24(const void *block, size_t size);
/* The three copy-buffer blocks checked together: picture and mask packed 24-bit DIBs of
   the same size, alpha null or exactly width x height bytes. 1 when usable. */
int CopyBufCheckSet(const void *picture, size_t pictureSize, const void *mask, size_t maskSize,
                    const void *alpha, size_t alphaSize);
/* The folder and a file's path in it ("%s\%s"); the folder is created when missing. */
void CopyBufPath(char *out, size_t outSize, const char *name);

#endif
