/*
 * Bounded reading of untrusted file bytes, for every plug-in's parser.
 *
 * A PixReader walks a buffer with a position, an end and a sticky failure flag: a read
 * past the end (or a seek outside the buffer) sets the flag and yields zeros, so a
 * parser can read a whole header and test `failed` once. Nothing ever reads outside
 * [data, data + size).
 */
#ifndef PIXREADER_H
#define PIXREADER_H

#include <stdint.h>
#include <string.h>

#include "pixsize.h"

typedef struct PixReader {
    const uint8_t *data; /* first byte of the buffer (not owned) */
    int32_t size;        /* bytes in the buffer */
    int32_t pos;         /* next byte to read, 0..size */
    int failed;          /* sticky: set by any read or seek out of bounds */
} PixReader;

static inline void PixReaderInit(PixReader *r, const void *data, int32_t size)
{
    r->data = (const uint8_t *)data;
    r->size = size < 0 ? 0 : size;
    r->pos = 0;
    r->failed = 0;
}

/* Bytes left after the position. */
static inline int32_t PixReaderLeft(const PixReader *r)
{
    return r->size - r->pos;
}

/* Pointer to the next n bytes and advances past them; null (and failed) when fewer remain. */
static inline const uint8_t *PixReaderTake(PixReader *r, int32_t n)
{
    if (r->failed || n < 0 || n > r->size - r->pos) {
        r->failed = 1;
        return NULL;
    }
    const uint8_t *p = r->data + r->pos;
    r->pos += n;
    return p;
}

static inline int PixReaderSeek(PixReader *r, int64_t pos)
{
    if (r->failed || pos < 0 || pos > r->size) {
        r->failed = 1;
        return 0;
    }
    r->pos = (int32_t)pos;
    return 1;
}

static inline int PixReaderSkip(PixReader *r, int64_t n)
{
    return PixReaderSeek(r, (int64_t)r->pos + n);
}

static inline int PixReaderBytes(PixReader *r, void *out, int32_t n)
{
    const uint8_t *p = PixReaderTake(r, n);
    if (!p) {
        if (n > 0)
            memset(out, 0, (size_t)n);
        return 0;
    }
    memcpy(out, p, (size_t)n);
    return 1;
}

static inline uint8_t PixReadU8(PixReader *r)
{
    const uint8_t *p = PixReaderTake(r, 1);
    return p ? p[0] : 0;
}

static inline uint16_t PixReadU16LE(PixReader *r)
{
    const uint8_t *p = PixReaderTake(r, 2);
    return p ? (uint16_t)(p[0] | (p[1] << 8)) : 0;
}

static inline uint16_t PixReadU16BE(PixReader *r)
{
    const uint8_t *p = PixReaderTake(r, 2);
    return p ? (uint16_t)((p[0] << 8) | p[1]) : 0;
}

static inline uint32_t PixReadU32LE(PixReader *r)
{
    const uint8_t *p = PixReaderTake(r, 4);
    return p ? (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24) : 0;
}

static inline uint32_t PixReadU32BE(PixReader *r)
{
    const uint8_t *p = PixReaderTake(r, 4);
    return p ? ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3] : 0;
}

static inline int32_t PixReadI32LE(PixReader *r)
{
    return (int32_t)PixReadU32LE(r);
}

#endif /* PIXREADER_H */
