/*
 * fmtICO's exports that other plug-ins link: the ANI plug-in decodes icons inside
 * animated cursors with IcoChkType and IcoDecompFromHeader, the EXE plug-in decodes icon
 * resources with IcoDecompFromBMPIF.
 */
#ifndef FMTICO_H
#define FMTICO_H

#include "pixhub.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the first two words of a file are those of an icon file (reserved 0, type 1). */
int WINAPI IcoChkType(WORD reserved, WORD type);

/* Decodes a whole icon file of size bytes in memory into the record: frame count and a
   new frame array (one 8-bit frame per directory entry, at 0, 0, disposal 3, masked pixels
   given a transparent colour of their own). The walk stops at the first entry that lies
   outside the data or does not decode; the frames before it stay. The block stays the
   caller's; the frames are RasMalloc blocks the caller frees with RasFileFreeData. 1 when
   at least one frame was made, else 0 with the error code set and no frame array. */
int WINAPI IcoDecompFromHeader(RasFileData *data, const void *file, int size);

/* Decodes one icon image (information header with doubled height, colour table, colour
   rows, mask rows) into a one-frame array of the record, as above. The caller makes sure
   the block holds the whole image its header describes (resource size checked). */
int WINAPI IcoDecompFromBMPIF(RasFileData *data, const void *image);

int WINAPI ChkICO(const char *path);
int WINAPI LoadICO(const char *path, RasFileData *data);
int WINAPI SaveICO(const char *path, RasFileData *data);

#ifdef __cplusplus
}
#endif

#endif /* FMTICO_H */
