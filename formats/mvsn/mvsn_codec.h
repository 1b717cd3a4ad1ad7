/*
 * Thumbnail codings of the thumbnail database: zlib (method 8), JPEG (9), the dictionary
 * code (10) and the pixel-run code (any other method). Every decoder is bounded by its
 * input and its output and hands back a whole BMIF or nothing.
 */
#ifndef MVSN_CODEC_H
#define MVSN_CODEC_H

#include <stdint.h>

#include "pixhub.h"

enum {
    MvsnMethodZlib = 8,
    MvsnMethodJpeg = 9,
    MvsnMethodDictionary = 10
};

/* Largest raw thumbnail any decoder produces: 1000 x 1000 pixels at 32 bits with a full
   colour table (a descriptor beyond that is damaged). */
#define MVSN_RAW_MAX (40 + 1024 + 4000 * 1000)

/* The method of descriptor flags (bits 1 to 4 hold it bit-reversed) and back. */
int MvsnMethodFromFlags(uint32_t flags);
uint32_t MvsnFlagsFromMethod(int method);

/* 1 when the raw size bytes at b hold a whole picture: a 40-byte header of a positive
   size and a depth of 1, 4, 8, 16, 24 or 32 bits whose table and rows fit. */
int MvsnBmifFits(const BMIF *b, int32_t rawSize);

/* Decoders: a new BMIF (caller frees with RasFree) or null. */
BMIF *MvsnDecode(int method, int bits, const uint8_t *data, int32_t size, int32_t rawSize);
BMIF *MvsnDecodeZlib(const uint8_t *data, int32_t size, int32_t rawSize);
BMIF *MvsnDecodeJpeg(const uint8_t *data, int32_t size);
BMIF *MvsnDecodeDictionary(const uint8_t *data, int32_t size, int32_t rawSize);
BMIF *MvsnDecodeRuns(int bits, const uint8_t *data, int32_t size, int32_t rawSize);
/* The byte streams behind the dictionary and pixel-run decoders: bytes written to out
   (at most rawSize / capacity), or -1 when the input is damaged. */
int32_t MvsnDictionaryExpand(const uint8_t *data, int32_t size, uint8_t *out, int32_t rawSize);
int32_t MvsnRunsExpand(int unit, const uint8_t *data, int32_t size, uint8_t *out, int32_t capacity);
/* A copy of raw size bytes that must hold a whole picture. */
BMIF *MvsnDecodeRaw(const uint8_t *data, int32_t size, int32_t rawSize);

/* Encoders: 1 with *out a new block of *outSize bytes (caller frees with RasFree). zlib
   succeeds only when the result is smaller than the picture. */
int MvsnEncodeZlib(const BMIF *image, uint8_t **out, int32_t *outSize);
int MvsnEncodeJpeg(const BMIF *image, uint8_t **out, int32_t *outSize);

#endif /* MVSN_CODEC_H */
