/*
 * The clipboard side of a copy (inside the copy buffer only): Copy offers CF_DIB without
 * its bytes, and the picture is read from the copy-buffer file it was written to only when
 * somebody asks for it (WM_RENDERFORMAT), when the program closes (WM_RENDERALLFORMATS) or
 * never, when the next copy of any program replaces it. A paste of ours that finds its own
 * offer still on the clipboard and the copy-buffer files as they were written reads the
 * files alone.
 */
#ifndef SK_COPYBUF_OFFER_H
#define SK_COPYBUF_OFFER_H

#include <windows.h>

/* Empties the clipboard and offers CF_DIB, rendered later from the copy-buffer file
   `source` (COPYBUF_PICTURE or COPYBUF_CLIP, a packed DIB). Remembers the size and write
   time of every copy-buffer file as they are now. 1 when the clipboard took the offer. */
int CopyBufOfferDib(const char *source);
/* 1 when the clipboard still holds this program's last offer, not yet replaced by anyone,
   and no copy-buffer file has changed since (so the files are what the clipboard means). */
int CopyBufOfferIsCurrent(void);

#endif
