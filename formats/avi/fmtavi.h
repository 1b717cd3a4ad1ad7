/* fmtAVI: AVI videos as animations, through the system's AVI file and stream services.
   Every distinct video frame becomes one frame; runs of identical frames collapse into
   one frame with the sum of their delays. */
#ifndef FMTAVI_H
#define FMTAVI_H

#include "pixhub.h"

#ifdef __cplusplus
extern "C" {
#endif

void WINAPI LibVerAVI(char *version16);
void WINAPI LibTypeTextAVI(char *japanese128, char *english128);
void WINAPI LibCopyrightAVI(char *copyright256);
DWORD WINAPI LibBitPerPixelAVI(void);
RasLibraryFlags WINAPI LibTypeAVI(void);
int WINAPI LibDelayOneSecAVI(void);
/* Start and end the system's AVI file library. */
int WINAPI LibInitAVI(void);
int WINAPI LibEpilogueAVI(void);
/* 1 for a RIFF file of form "AVI " holding a LIST chunk. */
int WINAPI ChkAVI(const char *path);
/* Whole-file load; 1 when at least one frame was read. A failure leaves nothing in the record. */
int WINAPI LoadAVI(const char *path, RasFileData *data);
/* Frame-by-frame reading: open, frames by index (the caller frees each image with
   RasFree), close (releases everything and zeroes the record). */
int WINAPI MultiOpenAVI(const char *path, RasFileMultiData *multi);
BMIF *WINAPI MultiGetFrameAVI(RasFileMultiData *multi, int index);
void WINAPI MultiCloseAVI(RasFileMultiData *multi);
/* Writes the record's frames as one video stream; nonzero on success. */
int WINAPI SaveAVI(const char *path, RasFileData *data);

#ifdef __cplusplus
}
#endif

#endif
