/*
 * jpgcodec: JPEG files in memory to and from 24-bit BMIF pictures.
 *
 * Decoding goes through the system's imaging component (baseline and progressive);
 * encoding is our own baseline or progressive Huffman coder with the standard
 * quantisation tables scaled by quality (1..100, the usual scale). The markers are ours
 * in both directions:
 *   - density: the JFIF header (unit 0 none, 1 dots per inch, 2 dots per cm);
 *   - texts: one COM segment each; Author, Title, Copyright and Software carry the
 *     prefixes "Author: ", "Title: ", "Copyright: " and "Software: ", the Description is
 *     a COM without prefix (so other tools see it as the picture's comment); plain COM
 *     segments of a file become the Description, several joined by CR LF;
 *   - picture information: the first APP1 segment holding Exif data, passed through whole.
 * Every block handed out comes from RasMalloc; the caller frees it with RasFree.
 */
#ifndef JPGCODEC_H
#define JPGCODEC_H

#include "pixhub.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Picture-information kinds. */
#define JPG_INFO_NONE 0
#define JPG_INFO_EXIF 1 /* block: 32-bit little-endian length n, then the n bytes of the
                           APP1 payload ("Exif\0\0" and the TIFF structure) */

/* Density units of the JFIF header. */
#define JPG_DENSITY_NONE 0
#define JPG_DENSITY_INCH 1
#define JPG_DENSITY_CM 2

/* Decodes the JPEG file of size bytes at data. On success (nonzero) *image is a new
   24-bit BMIF; each text pointer receives a new text or null; the density unit and
   values and the progressive flag (bit 0) are written; *infoKind / *info receive the
   picture-information block (or 0 / null). Any output pointer may be null when the
   caller wants nothing there. On failure nothing is allocated and the outputs are
   untouched. progress gets (rows in total, rows done) and cancels with 0. aux is
   written as 0. */
int WINAPI DecompJPG(const void *data, int size, RasProgressProc progress, BMIF **image, int *aux,
                     char **author, char **title, char **copyright, char **software,
                     char **description, int *densityUnit, int *xDensity, int *yDensity,
                     int *progressive, int *infoKind, void **info);

/* Encodes a 24-bit picture as a whole JPEG file. quality 1..100 (clamped); null texts
   are left out; density unit 0, 1 or 2 with values 1..65535; progressive nonzero
   writes a progressive file; infoKind JPG_INFO_EXIF with its block writes the APP1
   segment, anything else writes none. On success (nonzero) *outData is a new block of
   *outSize bytes (caller frees with RasFree). */
int WINAPI CompJPG(const BMIF *image, int quality, const char *author, const char *title,
                   const char *copyright, const char *software, const char *description,
                   int densityUnit, int xDensity, int yDensity, int progressive, int infoKind,
                   const void *info, void **outData, int *outSize);

#ifdef __cplusplus
}
#endif

#endif /* JPGCODEC_H */
