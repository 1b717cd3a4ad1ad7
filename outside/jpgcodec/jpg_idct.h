// The decoder's inverse DCT: the accurate integer transform (rotation factors with 13
// fraction bits, two fraction bits kept between the column and the row pass, rounding
// and clamping to 0..255 with the level shift of 128) of one block of quantised
// coefficients, once in plain integer code and once in SSE2 code that gives the same
// bytes for every block (the decoder takes the SSE2 one where the processor has it).
#ifndef JPG_IDCT_H
#define JPG_IDCT_H

#include <stdint.h>

// Transforms the block of quantised coefficients coef (natural order) with its table q
// (natural order) into 8 rows of 8 samples, row i at out + i * stride. The ...Clear forms
// leave coef all zero for the next block; the others leave it as it was.
typedef void (*JpgIdctProc)(int16_t *coef, const uint16_t *q, uint8_t *out, int32_t stride);

void JpgIdctPlain(int16_t *coef, const uint16_t *q, uint8_t *out, int32_t stride);
void JpgIdctPlainClear(int16_t *coef, const uint16_t *q, uint8_t *out, int32_t stride);

// The SSE2 code keeps the dequantised coefficients and the column pass's results in
// 16-bit lanes. That holds them exactly while no dequantised coefficient exceeds
// kJpgIdctSse2Limit in magnitude (every sound file's blocks stay within it: a sample
// block's coefficients reach 1024 at most, plus half a quantisation step); blocks beyond
// it, which only damaged or unusual files hold, go through the plain code.
const int32_t kJpgIdctSse2Limit = 1096;

void JpgIdctSse2(int16_t *coef, const uint16_t *q, uint8_t *out, int32_t stride);
void JpgIdctSse2Clear(int16_t *coef, const uint16_t *q, uint8_t *out, int32_t stride);

// 1 when every dequantised coefficient of the block is within kJpgIdctSse2Limit (the SSE2
// code then transforms the block itself), else 0.
int JpgIdctSse2Takes(const int16_t *coef, const uint16_t *q);

#endif
