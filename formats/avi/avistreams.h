// Shared pieces of the AVI reader: the streams of a file, decoded frames and their copies.
#ifndef AVISTREAMS_H
#define AVISTREAMS_H

#include <windows.h>
#include <vfw.h>
#include <stdint.h>

#include "pixhub.h"

// Every stream of an open file with its information record.
struct AviStreams {
    PAVISTREAM *list;      // count streams (released by AviStreamsRelease)
    AVISTREAMINFOA *info;  // their information records
    int count;
};

// A decoded frame as the system's frame decoder hands it out (owned by the decoder).
struct AviFrame {
    const BITMAPINFOHEADER *dib;  // packed DIB: header, colour table, rows
    int32_t colours;              // entries of the colour table
    int32_t packedSize;           // 40 + 4 x colours + rows x stride
};

// A copy of the last frame kept, for the identical-frame test.
struct AviFrameCopy {
    uint8_t *bytes;  // packedSize bytes (malloc), or null
    int32_t size;
    int32_t x, y;    // its position
};

// Opens the file read-only and takes all its streams; the file object itself is released.
int AviStreamsOpen(const char *path, AviStreams *out);
void AviStreamsRelease(AviStreams *s);

// Decodes frame j (from the stream's start); 0 when it cannot be decoded or its picture
// is not a plain uncompressed one of a sane size.
int AviDecodeFrame(PGETFRAME decoder, const AVISTREAMINFOA *info, int32_t j, AviFrame *out);
// Delay of frame j in 1/6000 s; *lastEnd carries the whole part of the previous end time.
int32_t AviFrameDelay(const AVISTREAMINFOA *info, int32_t j, int32_t *lastEnd);
// Same size, bytes and position as the last frame kept.
int AviSameAsLast(const AviFrameCopy *last, const AviFrame *fr, int32_t x, int32_t y);
// Keeps a copy of the frame as the last one; 0 when out of memory.
int AviFrameCopyKeep(AviFrameCopy *last, const AviFrame *fr, int32_t x, int32_t y);
void AviFrameCopyFree(AviFrameCopy *last);
// The frame as a new BMIF (caller frees with RasFree), or null.
BMIF *AviFrameToBmif(const AviFrame *fr);

#endif
