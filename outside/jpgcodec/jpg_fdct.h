// The encoder's block transform: the scaled forward DCT of an 8x8 block of level-shifted
// samples and its quantisation, in plain integer code and in SSE2 code that gives the
// same numbers bit for bit (the encoder takes the SSE2 one where the processor has it).
#ifndef JPG_FDCT_H
#define JPG_FDCT_H

#include <stdint.h>

// Divisors of one quantisation table for the scaled DCT outputs, natural (row-major) order.
// Each quotient is (|x| + divisor / 2) / divisor, exact for every dividend below 2^16:
// q = (t + (a - t) / 2) >> (l - 1) with t = a * magic / 2^16, l = ceil(log2 divisor).
struct JpgQuantiser {
    uint16_t half[64];   // divisor / 2, for rounding
    uint16_t magic[64];  // the multiplier above; 0 for divisor 1 (the quotient is a)
    uint16_t shift[64];  // l - 1 (0 for divisors 1 and 2)
    uint16_t scale[64];  // 2^(16 - shift) for shift 1..15 (the shift as a multiplication), else 0
    uint16_t keep[64];   // 0xFFFF where shift is 0: the sum is the quotient as it stands
    uint16_t one[64];    // 0xFFFF where the divisor is 1
};

// The quantiser of a table (natural order, values 1..255) for the scaled DCT's outputs.
void JpgMakeQuantiser(const uint8_t *qt, JpgQuantiser *q);

// Transforms the 8x8 block whose row i starts at src + i * stride (level-shifted samples,
// -128..127) and quantises it into out (natural order), rounding to nearest and capping
// magnitudes at 1023; mask[0..1] get the positions of the non-zero results in zigzag order
// (bit k of mask[k / 32] for zigzag position k).
typedef void (*JpgBlockProc)(const int16_t *src, int stride, const JpgQuantiser *q, int16_t *out,
                             uint32_t *mask);

void JpgFdctQuantPlain(const int16_t *src, int stride, const JpgQuantiser *q, int16_t *out, uint32_t *mask);
void JpgFdctQuantSse2(const int16_t *src, int stride, const JpgQuantiser *q, int16_t *out, uint32_t *mask);

// The 8x8 block of 2x2 means of the 16x16 samples whose row i starts at src + i * stride
// (rounding alternately down and up along a row, so that no side gains), into out.
typedef void (*JpgHalveProc)(const int16_t *src, int stride, int16_t *out);

void JpgHalvePlain(const int16_t *src, int stride, int16_t *out);
void JpgHalveSse2(const int16_t *src, int stride, int16_t *out);

// The SSE2 transform where the processor has SSE2, else the plain one.
JpgBlockProc JpgChooseBlockProc(void);

#endif
