/* fmtJPG: the JPG picture type. Coding is jpgcodec's; this plug-in moves data between
   the codec and the load/save record. */
#ifndef FMTJPG_H
#define FMTJPG_H

#include "pixhub.h"

#ifdef __cplusplus
extern "C" {
#endif

void WINAPI LibVerJPG(char *version16);
void WINAPI LibTypeTextJPG(char *japanese128, char *english128);
void WINAPI LibCopyrightJPG(char *copyright256);
DWORD WINAPI LibBitPerPixelJPG(void);
RasLibraryFlags WINAPI LibTypeJPG(void);
/* 1 when the file is longer than 2 bytes and starts with 0xFF 0xD8. */
int WINAPI ChkJPG(const char *path);
/* One 24-bit frame with texts, resolution, progressive flag and picture information;
   1 on success. A failure leaves nothing of its own in the record. */
int WINAPI LoadJPG(const char *path, RasFileData *data);
/* Frame 0 as a JPEG file (the frames are converted to 24 bits in place); nonzero on success. */
int WINAPI SaveJPG(const char *path, RasFileData *data);

#ifdef __cplusplus
}
#endif

#endif
