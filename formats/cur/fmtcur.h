/*
 * fmtCUR's exports that other plug-ins link: the ANI plug-in reads cursors inside
 * animated cursors with CurChkType and CurDecompFromHeader and writes each frame as a
 * cursor file with CurCompToHeader; the EXE plug-in decodes cursor resources with
 * CurDecompFromBMPIF.
 *
 * A frame whose cursor has its hot spot at (hx, hy) is placed at (32 - hx, 32 - hy).
 */
#ifndef FMTCUR_H
#define FMTCUR_H

#include "pixhub.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the first two words of a file are those of a cursor file (reserved 0, type 2). */
int WINAPI CurChkType(WORD reserved, WORD type);

/* Decodes a whole cursor file of size bytes in memory into the record: frame count and a
   new frame array (one 8-bit frame per image, placed by its hot spot, disposal 3, masked
   pixels given the extra last table entry as transparent colour). The walk stops at the
   first entry of width or height 0 or above 32, a reserved byte not 0 or an image offset
   outside the data; an image that does not decode is skipped. The block stays the
   caller's; the frames are RasMalloc blocks the caller frees with RasFileFreeData. 1 when
   at least one frame was made, else 0 with the error code set and no frame array. */
int WINAPI CurDecompFromHeader(RasFileData *data, const void *file, int size);

/* Decodes a cursor resource (u16 hot spot x, u16 hot spot y, one image) into a one-frame
   array of the record, as above. The caller makes sure the block holds the whole image
   its header describes (resource size checked). */
int WINAPI CurDecompFromBMPIF(RasFileData *data, const void *resource);

/* Builds a whole cursor file from the record's frames in one RasMalloc block (*block,
   *size bytes; caller frees). It changes the record: frames other than 16 x 16 or 32 x 32
   at 1, 4 or 8 bits are removed (their blocks freed), the rest are converted to the depth
   written and their transparent colour becomes the mask (flag cleared). unused is
   ignored. 1 on success; 0 with the error code set (-31 when no frame is left). */
int WINAPI CurCompToHeader(RasFileData *data, int unused, void **block, int *size);

int WINAPI ChkCUR(const char *path);
int WINAPI LoadCUR(const char *path, RasFileData *data);
int WINAPI SaveCUR(const char *path, RasFileData *data);

#ifdef __cplusplus
}
#endif

#endif /* FMTCUR_H */
