/*
 * Named image lists: small pictures (tool-button images, frame thumbnails, colour
 * swatches) kept as BMIF copies scaled down to fit the list's cell, never enlarged, each
 * with an optional alpha plane. Lists are addressed by 1-based handle, entries by 1-based
 * number; a removed entry's number is handed out again by a later add (the most recently
 * freed first).
 *
 * Library skimglist (imglist.cpp, imglist_tiled.cpp); it links pixhub, and skviews for
 * ImgListAddTiled.
 */
#ifndef SK_IMGLIST_H
#define SK_IMGLIST_H

#include <windows.h>

#include "pixhub.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Empties the table of lists. */
void ImgListInit(HINSTANCE module);

/* Handle of the list with that name (case-insensitive; its cell size unchanged), or of a
   new one; 0 for an empty name or a cell size of 0 or less. */
int ImgListOpen(const char *name, int cellWidth, int cellHeight);

/* Stores a copy of image (and of alpha: width x height bytes, rows as the picture's,
   or null) scaled to fit the cell, smoothly when smooth is not 0; the caller keeps its
   blocks. The entry number (1-based), with the stored size in *outWidth, *outHeight
   (either may be null); 0 on failure. */
int ImgListAddImage(int list, int smooth, const BMIF *image, const BYTE *alpha, int *outWidth, int *outHeight);
/* ImgListAddImage without alpha. */
int ImgListAddImageOpaque(int list, int smooth, const BMIF *image, int *outWidth, int *outHeight);
/* An entry made from a tiled picture (and its alpha plane, or null), fitted smoothly
   (imglist_tiled.cpp, which needs the tiled store: skviews). */
int ImgListAddTiled(int list, const struct TileImage *image, const struct Plane *alpha, int *outWidth,
                    int *outHeight);
/* Stores picture and alpha (RasMalloc blocks, taken over even on failure) as they are;
   the entry number, 0 on failure. */
int ImgListStoreEntry(int list, BMIF *image, BYTE *alpha);
/* An entry made from the whole device-dependent bitmap (with the palette, or null),
   without alpha; 32-bit bitmaps are stored with 24 bits. */
int ImgListAddBitmap(int list, HBITMAP bitmap, HPALETTE palette, int *outWidth, int *outHeight);

/* True when the entry holds an image: its picture and alpha (null when none) and the
   list's cell size; the records stay the list's. Any output may be null. */
int ImgListGetEntry(int list, int entry, BMIF **image, BYTE **alpha, int *cellWidth, int *cellHeight);
/* The entry's picture (the list's) or null, with the list's cell size. */
BMIF *ImgListGetImage(int list, int entry, int *cellWidth, int *cellHeight);

/* Frees the entry's picture and alpha and keeps its number for reuse: 1 on success; 0 for
   an entry outside 1 to the number of entries filled, or one that is already empty (then
   nothing changes: a number is never handed out twice). */
int ImgListRemove(int list, int entry);

/* Frees every entry and the list's name; its handle goes to the next new list. */
void ImgListDestroy(int list);

/* Destroys every list and frees the table. */
void ImgListFreeAll(void);

/* The size an image of width x height gets in a cell: scaled by the smaller of
   cellWidth / width, cellHeight / height and 1, cut to whole pixels, at least 1 each. */
void ImgListFitSize(int width, int height, int cellWidth, int cellHeight, int *outWidth, int *outHeight);

#ifdef __cplusplus
}
#endif

#endif /* SK_IMGLIST_H */
