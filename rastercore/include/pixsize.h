/*
 * Checked size arithmetic for sizes derived from outside values (widths, heights,
 * depths, counts). Everything is computed in 64 bits; a result that does not fit a
 * positive 32-bit integer is reported as -1 so that callers fail as out of memory
 * instead of allocating a wrapped, too-small block.
 */
#ifndef PIXSIZE_H
#define PIXSIZE_H

#include <stdint.h>

/* v when 0 < v <= INT32_MAX, else -1. */
static inline int32_t PixSizeFit(int64_t v)
{
    return (v > 0 && v <= INT32_MAX) ? (int32_t)v : -1;
}

/* a * b + add, or -1 when an operand is negative or the result does not fit. */
static inline int32_t PixSizeMulAdd(int64_t a, int64_t b, int64_t add)
{
    if (a < 0 || b < 0 || add < 0)
        return -1;
    if (a != 0 && b > (INT64_MAX / 4) / a)
        return -1;
    return PixSizeFit(a * b + add);
}

/* Bytes of one row of width pixels at bits per pixel, padded to 32 bits; -1 when too large. */
static inline int32_t PixRowBytes(int64_t width, int64_t bits)
{
    if (width <= 0 || bits <= 0 || width > INT32_MAX || bits > 64)
        return -1;
    return PixSizeFit(((width * bits + 31) / 32) * 4);
}

/* Bytes of width x height pixels at bits per pixel with rows padded to 32 bits; -1 when too large. */
static inline int32_t PixImageBytes(int64_t width, int64_t height, int64_t bits)
{
    int32_t row = PixRowBytes(width, bits);
    if (row < 0 || height <= 0)
        return -1;
    return PixSizeMulAdd(row, height, 0);
}

/* Bytes of an unpadded width x height plane of bytes (alpha planes); -1 when too large. */
static inline int32_t PixPlaneBytes(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        return -1;
    return PixSizeMulAdd(width, height, 0);
}

#endif /* PIXSIZE_H */
