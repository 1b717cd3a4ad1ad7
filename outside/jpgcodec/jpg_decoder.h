// Our own JPEG decoder: baseline, extended sequential and progressive Huffman-coded
// files of 8-bit samples with one (grey) or three (YCbCr or RGB) components, any whole
// sampling ratio, restart markers. Pixels come out as djpeg gives them by default: the
// accurate integer inverse DCT and smooth (triangle-filtered) widening of half-size
// chroma. Every file byte is read through the bounded reader.
#ifndef JPG_DECODER_H
#define JPG_DECODER_H

#include <stdint.h>

#include "pixhub.h"

enum JpgDecodeResult {
    JpgDecodeOk = 0,          // *out holds the picture
    JpgDecodeUnsupported = 1, // a kind of file this decoder does not take (another may)
    JpgDecodeDamaged = 2,     // the data is not sound (another, more lenient decoder may still read it)
    JpgDecodeCancelled = 3,   // the progress callback asked to stop
    JpgDecodeNoMemory = 4,    // an allocation failed
};

// Decodes the pixels of the JPEG file at data into a new bottom-up 24-bit BMIF (caller
// frees with RasFree). progress gets (rows in total, rows done). On any result other
// than JpgDecodeOk, *out is untouched and nothing stays allocated.
JpgDecodeResult JpgDecodeOwn(const uint8_t *data, int32_t size, RasProgressProc progress, BMIF **out);

// The plain conversion and inverse DCT instead of the SSE2 ones from now on (nonzero), or
// the processor's choice again (0): the tests compare both.
void JpgDecoderForcePlain(int on);

// Tests only: mcuRows > 0 makes every decode convert its rows in batches of that many MCU
// rows, each batch in `parts` parts (1..8) made in order on the calling thread (no worker
// threads), as big pictures do on several; 0 restores the picture's own choice.
void JpgDecoderForceBatches(int mcuRows, int parts);

#endif
