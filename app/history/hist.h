/*
 * Undo history records. Every frame keeps its own doubly linked list of typed records,
 * oldest first, with a current position (KomaRecord.histOldest / histCurrent). Records
 * own their images (TileImage), masks and planes (Plane); picture-filled shapes refer to
 * shared entries of the brush-picture cache.
 */
#ifndef SK_HIST_H
#define SK_HIST_H

#include <windows.h>
#include <stdint.h>
#include "doc.h"

/* Record types */
enum {
    HistGroupBegin = 0,
    HistGroupEnd = 1,
    HistReplace = 2,     /* frame image and mask replaced as a whole */
    HistResize = 3,
    HistColorChange = 4,
    HistEmboss = 5,
    HistSharpen = 6,
    HistBlur = 7,
    HistColorDepth = 8,
    HistColorPut = 9,    /* invert or colour substitution */
    HistButton = 10,
    HistToneCurve = 11,
    HistOutline = 12,
    HistPatch = 14,      /* rectangle patch: selection, rotation, distortion, trim */
    HistFill = 15,
    HistPen = 16,        /* Pen or Eraser stroke */
    HistLine = 17,
    HistPolygon = 18,    /* Rect or Poly */
    HistCircle = 19,
    HistSpline = 20,
    HistOugi = 21,
    HistText = 22,
    HistBlurPen = 23,
    HistSharpPen = 24,
    HistSpray = 25,
    HistAlphaFill = 26,
    HistAlphaPen = 27,
    HistAlphaLine = 28,
    HistAlphaOugi = 29,
    HistAlphaPolygon = 30,
    HistAlphaCircle = 31,
    HistAlphaBlur = 32,
    HistOffset = 100,
    HistTransparent = 101,
    HistDisposal = 102,
    HistInterlace = 103
};

/* The head every record starts with. */
struct HistRecord {
    HistRecord *prev;   /* the next older record; null for the oldest */
    HistRecord *next;   /* the next newer record; null for the newest */
    int32_t type;       /* Hist* */
};

/* One cached brush picture, shared by the picture-filled records that used it. */
typedef struct HistBrushEntry {
    char *fileName;     /* own copy of the brush picture's path (RasMalloc) */
    uint32_t writeTime; /* the file's last-write time word when the entry was made */
    uint32_t size;      /* the file's size then */
    BMIF *picture;      /* own copy of the picture (RasMalloc), null when it had no size */
    int32_t refCount;   /* records that refer to the entry */
} HistBrushEntry;

/* Type 2 */
typedef struct HistReplaceRec {
    HistRecord head;
    TileImage *newImage; Plane *newMask;  /* the frame's picture after */
    TileImage *oldImage; Plane *oldMask;  /* and before */
} HistReplaceRec;

/* Type 3 */
typedef struct HistResizeRec {
    HistRecord head;
    int32_t stretch;    /* 1 the picture was stretched, 0 the canvas cut or grown */
    int32_t smooth;     /* smoothing used when stretching */
    int32_t newWidth, newHeight;
    TileImage *oldImage; Plane *oldMask;
} HistResizeRec;

/* Types 4 to 12: whole-image effects, their parameters and the image before. */
typedef struct HistColorChangeRec { HistRecord head; int32_t mono; int16_t red, green, blue; TileImage *oldImage; } HistColorChangeRec;
typedef struct HistEmbossRec {
    HistRecord head;
    int32_t force; int32_t oil; int8_t offset; int32_t right; int32_t down; int8_t depth;
    TileImage *oldImage;
} HistEmbossRec;
typedef struct HistSharpenRec { HistRecord head; int32_t force; int32_t strength; TileImage *oldImage; } HistSharpenRec;
typedef struct HistBlurRec { HistRecord head; int32_t mode; TileImage *oldImage; } HistBlurRec;
typedef struct HistColorDepthRec { HistRecord head; int16_t bits; TileImage *oldImage; } HistColorDepthRec;
typedef struct HistColorPutRec { HistRecord head; int32_t mode; COLORREF from; COLORREF to; TileImage *oldImage; } HistColorPutRec;
typedef struct HistButtonRec { HistRecord head; int32_t colorDelta; int32_t borderWidth; TileImage *oldImage; } HistButtonRec;
typedef struct HistToneCurveRec {
    HistRecord head;
    BYTE table[256]; int32_t red, green, blue; /* the channels the table applies to */
    TileImage *oldImage;
} HistToneCurveRec;
typedef struct HistOutlineRec { HistRecord head; int32_t fill; int32_t threshold; TileImage *oldImage; } HistOutlineRec;

/* Type 14: the rectangle at x, y (frame pixels) after and before. */
typedef struct HistPatchRec {
    HistRecord head;
    int32_t x, y;       /* the patch's top-left corner in the frame */
    TileImage *afterImage; Plane *afterMask;
    TileImage *beforeImage; Plane *beforeMask;
} HistPatchRec;

/* Type 15: seed fill (recorded after the fill, with the pixels it replaced). */
typedef struct HistFillRec {
    HistRecord head;
    COLORREF foreground, background, border;  /* border -1: none */
    int32_t brushType, brushHatch, range, method;
    HistBrushEntry *brush;
    int32_t seedX, seedY;
    int32_t x, y;       /* the patch's top-left corner in the frame */
    TileImage *beforeImage;
} HistFillRec;

/* Types 16 (Pen, Eraser) and 20 (Spline: the control points). */
typedef struct HistPenRec {
    HistRecord head;
    int16_t width, pattern, lineEnd;
    COLORREF color;
    int32_t x, y;       /* the patch's top-left corner in the frame */
    TileImage *beforeImage; Plane *beforeMask;
    int32_t count;
    POINT points[1];    /* count points follow */
} HistPenRec;

/* Type 17 */
typedef struct HistLineRec {
    HistRecord head;
    int16_t width, pattern, lineEnd;
    COLORREF color;
    int32_t x0, y0, x1, y1;
    int32_t x, y;       /* the patch's top-left corner in the frame */
    TileImage *beforeImage; Plane *beforeMask;
} HistLineRec;

/* Types 18 (Rect, Poly) and 21 (Ougi) */
typedef struct HistShapeRec {
    HistRecord head;
    int16_t width, pattern, fillType;
    int32_t brushType, brushHatch;
    HistBrushEntry *brush;
    COLORREF lineColor, fillColor;
    int32_t x, y;       /* the patch's top-left corner in the frame */
    TileImage *beforeImage; Plane *beforeMask;
    int32_t count;
    POINT points[1];
} HistShapeRec;

/* Type 19 */
typedef struct HistCircleRec {
    HistRecord head;
    int16_t width, pattern, fillType;
    int32_t brushType, brushHatch;
    HistBrushEntry *brush;
    COLORREF lineColor, fillColor;
    int32_t left, top, right, bottom;  /* normalised */
    int32_t x, y;       /* the patch's top-left corner in the frame */
    TileImage *beforeImage; Plane *beforeMask;
} HistCircleRec;

/* Type 22. The face name keeps the whole of the settings' face (at most 31 bytes, as a
   LOGFONT holds), so redo draws with the font the stamp used. */
#define HIST_FACE_CHARS LF_FACESIZE
typedef struct HistTextRec {
    HistRecord head;
    int16_t fontWidth, fontHeight;
    int32_t weight;
    int16_t italic;
    int32_t angle;      /* tenths of a degree */
    int16_t copyType;   /* the renderer's opaque flag */
    char face[HIST_FACE_CHARS];
    COLORREF color, color2;
    int32_t style, styleX, styleY;
    int32_t textX, textY;
    int32_t x, y;       /* the patch's top-left corner in the frame */
    TileImage *beforeImage; Plane *beforeMask;
    char text[1];       /* zero-terminated, any length */
} HistTextRec;

/* Types 23 and 24: blur and sharpen pens. */
typedef struct HistPenFxRec {
    HistRecord head;
    int16_t width, pattern, lineEnd;
    int32_t x, y;       /* the patch's top-left corner in the frame */
    TileImage *beforeImage;
    int32_t count;
    POINT points[1];
} HistPenFxRec;

/* Type 25 */
typedef struct HistSprayRec {
    HistRecord head;
    int16_t width;
    COLORREF color;
    int32_t x, y;       /* the patch's top-left corner in the frame */
    TileImage *beforeImage; Plane *beforeMask;
    int32_t count;
    POINT points[1];
} HistSprayRec;

/* Type 26 (recorded after the fill) */
typedef struct HistAlphaFillRec {
    HistRecord head;
    int16_t level, mode;
    int32_t seedX, seedY;
    int32_t x, y;       /* the patch's top-left corner in the frame */
    Plane *beforePlane;
} HistAlphaFillRec;

/* Type 27 */
typedef struct HistAlphaPenRec {
    HistRecord head;
    int16_t width, endStyle, level, mode;
    int32_t x, y;       /* the patch's top-left corner in the frame */
    Plane *beforePlane;
    int32_t count;
    POINT points[1];
} HistAlphaPenRec;

/* Type 28 */
typedef struct HistAlphaLineRec {
    HistRecord head;
    int16_t width, endStyle, level, mode;
    int32_t x0, y0, x1, y1;
    int32_t x, y;       /* the patch's top-left corner in the frame */
    Plane *beforePlane;
} HistAlphaLineRec;

/* Types 29 (ALPHAOugi) and 30 (ALPHARect, ALPHAPoly); width 0 when filled */
typedef struct HistAlphaShapeRec {
    HistRecord head;
    int16_t width, fill, level, mode;
    int32_t x, y;       /* the patch's top-left corner in the frame */
    Plane *beforePlane;
    int32_t count;
    POINT points[1];
} HistAlphaShapeRec;

/* Type 31 */
typedef struct HistAlphaCircleRec {
    HistRecord head;
    int16_t width, fill, level, mode;
    int32_t left, top, right, bottom;
    int32_t x, y;       /* the patch's top-left corner in the frame */
    Plane *beforePlane;
} HistAlphaCircleRec;

/* Type 32 */
typedef struct HistAlphaBlurRec {
    HistRecord head;
    int16_t width;
    int32_t x, y;       /* the patch's top-left corner in the frame */
    Plane *beforePlane;
    int32_t count;
    POINT points[1];
} HistAlphaBlurRec;

/* Types 100 to 103: frame attributes */
typedef struct HistOffsetRec { HistRecord head; int32_t newX, newY, oldX, oldY; } HistOffsetRec;
typedef struct HistTransparentRec {
    HistRecord head;
    int32_t newFlag; COLORREF newColor; int32_t oldFlag; COLORREF oldColor;
} HistTransparentRec;
typedef struct HistDisposalRec { HistRecord head; int32_t newMethod, oldMethod; } HistDisposalRec;
typedef struct HistInterlaceRec { HistRecord head; int32_t newFlag, oldFlag; } HistInterlaceRec;

/* KomaRecord.histSaved once the record it named was freed: never equal to a record, so the
   frame counts as modified until the next save (compared, never followed). */
#define HIST_SAVED_GONE ((HistRecord *)(uintptr_t)1)

/* ---- the undo limit and the cache ---- */
int HistGetUndoMax(void);           /* setting undoMax; 1000 = no limit */
void HistSetUndoMax(int limit);
void HistBrushCacheInit(void);
void HistBrushCacheFree(void);
int HistBrushCacheCount(void);
HistBrushEntry *HistBrushCacheRef(int brushType, const BMIF *picture); /* null for other brush types */
void HistBrushCacheRelease(HistBrushEntry *entry);

/* ---- the list ---- */
void HistPush(int doc, int frame, HistRecord *record);  /* the frame takes the record */
void HistFreeRecord(KomaRecord *koma, HistRecord *record); /* frees, does not unlink */
void HistFreeFrame(int doc, int frame);
void HistFreeFrameRecords(KomaRecord *koma);
void HistBeginGroup(int doc, int frame);
void HistEndGroup(int doc, int frame);
int HistTileImagesEqual(const TileImage *a, const TileImage *b);
int HistIsModified(int doc);
void HistMarkSaved(int doc);
void HistClearTrimmed(int doc);
int HistCanUndo(int doc, int frame);
int HistCanRedo(int doc, int frame);

/* ---- makers: each records nothing when memory runs out ---- */
void HistAddOffset(int doc, int frame, int oldX, int oldY, int newX, int newY);
void HistAddTransparent(int doc, int frame, int newFlag, COLORREF newColor);
void HistAddDisposal(int doc, int frame, int newMethod, int oldMethod);
void HistAddInterlace(int doc, int frame, int newFlag);
void HistAddReplace(int doc, int frame, TileImage *oldImage, Plane *oldMask, TileImage *newImage, Plane *newMask);
void HistAddResize(int doc, int frame, TileImage *oldImage, Plane *oldMask, int newWidth, int newHeight,
                   int stretch, int copy);
void HistAddStretch(int doc, int frame, TileImage *oldImage, Plane *oldMask, int newWidth, int newHeight);
/* whole-image effects: the old image as a BMIF, consumed in every case */
void HistAddColorChange(int doc, int frame, int mono, int red, int green, int blue, BMIF *old);
void HistAddEmboss(int doc, int frame, int force, int oil, int offset, int right, int down, int depth, BMIF *old);
void HistAddSharpen(int doc, int frame, int force, int strength, BMIF *old);
void HistAddBlur(int doc, int frame, int mode, BMIF *old);
void HistAddColorDepth(int doc, int frame, int bits, BMIF *old);
void HistAddColorPut(int doc, int frame, int mode, COLORREF from, COLORREF to, BMIF *old);
void HistAddButton(int doc, int frame, int colorDelta, int borderWidth, BMIF *old);
void HistAddToneCurve(int doc, int frame, const BYTE *table, int red, int green, int blue, BMIF *old);
void HistAddOutline(int doc, int frame, int fill, int threshold, BMIF *old);
/* rectangle patch: the before pixels given (copied when copy is set, else taken), the after
   pixels copied from the frame */
void HistAddPatch(int doc, int frame, TileImage *beforeImage, Plane *beforeMask, int x, int y, int width,
                  int height, int copy);
void HistAddPatchFwd(int doc, int frame, TileImage *beforeImage, Plane *beforeMask, int x, int y, int width,
                     int height, int copy);
void HistAddFill(int doc, int frame, TileImage *before, int seedX, int seedY, COLORREF foreground,
                 COLORREF background, COLORREF border, int brushType, int hatch, int range, int method,
                 const BMIF *brushPicture, int x, int y);
void HistAddAlphaFill(int doc, int frame, Plane *before, int seedX, int seedY, int level, int mode, int x, int y);
void HistAddPen(int doc, int frame, int width, int pattern, int lineEnd, COLORREF color, int count, const POINT *points);
void HistAddSpline(int doc, int frame, int width, int pattern, int lineEnd, COLORREF color, int count, const POINT *points);
void HistAddLine(int doc, int frame, int x0, int y0, int x1, int y1, int width, int pattern, int lineEnd, COLORREF color);
void HistAddPolygon(int doc, int frame, int width, int pattern, int fillType, int brushType, int hatch,
                    const BMIF *brushPicture, COLORREF lineColor, COLORREF fillColor, int count, const POINT *points);
void HistAddOugi(int doc, int frame, int width, int pattern, int fillType, int brushType, int hatch,
                 const BMIF *brushPicture, COLORREF lineColor, COLORREF fillColor, int count, const POINT *points);
void HistAddCircle(int doc, int frame, int width, int pattern, int fillType, int brushType, int hatch,
                   const BMIF *brushPicture, COLORREF lineColor, COLORREF fillColor, int x0, int y0, int x1, int y1);
void HistAddText(int doc, int frame, int fontWidth, int fontHeight, int weight, int italic, int angle, int copyType,
                 const char *face, COLORREF color, COLORREF color2, int style, int styleX, int styleY, int x, int y,
                 const char *text);
void HistAddPenEffect(int doc, int frame, int type, int width, int pattern, int lineEnd, int count, const POINT *points);
void HistAddBlurPen(int doc, int frame, int width, int pattern, int lineEnd, int count, const POINT *points);
void HistAddSharpPen(int doc, int frame, int width, int pattern, int lineEnd, int count, const POINT *points);
void HistAddSpray(int doc, int frame, int width, COLORREF color, int count, const POINT *points);
void HistAddAlphaPen(int doc, int frame, int width, int endStyle, int level, int mode, int count, const POINT *points);
void HistAddAlphaLine(int doc, int frame, int x0, int y0, int x1, int y1, int width, int endStyle, int level, int mode);
void HistAddAlphaOugi(int doc, int frame, int width, int fill, int level, int mode, int count, const POINT *points);
void HistAddAlphaPolygon(int doc, int frame, int width, int fill, int level, int mode, int count, const POINT *points);
void HistAddAlphaCircle(int doc, int frame, int width, int fill, int level, int mode, int x0, int y0, int x1, int y1);
void HistAddAlphaBlur(int doc, int frame, int width, int count, const POINT *points);

/* ---- undo and redo of one frame (hist_undo.cpp) ----
   A step is one record or a whole group. The slots are where the frame keeps its colour
   image and mask plane (&koma->image, &koma->alpha). Outs: the union of the rectangles the
   records changed (empty: x = y = 32767, width = height = -32767), whether any record
   changed a rectangle, whether any changed the frame's size, place or whole picture (every
   view of the document and its composites must be rebuilt). 1 when the step's first record
   was there and was restored; the position moves only past records that were restored. */
typedef struct UiRect UiRect;
int HistUndoStep(int doc, int frame, TileImage **image, Plane **mask, UiRect *rect, int *rectFlag, int *wholeFlag);
int HistRedoStep(int doc, int frame, TileImage **image, Plane **mask, UiRect *rect, int *rectFlag, int *wholeFlag);
/* one record: its type, or -1 when there was none or it could not be restored */
int HistUndoRecord(int doc, int frame, TileImage **image, Plane **mask, UiRect *rect, int *rectFlag, int *wholeFlag);
int HistRedoRecord(int doc, int frame, TileImage **image, Plane **mask, UiRect *rect, int *rectFlag, int *wholeFlag);

/* ---- the undo commands on the active view's frame (hist_cmd.cpp): 1 when a step was done;
   otherwise the message that nothing more can be undone (redone) and 0 ---- */
int UndoRunStep(int redo);
int UndoRunAll(int redo);

/* snapshots: copies of a rectangle of a frame (null when nothing could be copied) */
TileImage *HistCopyImageRect(const TileImage *image, int x, int y, int width, int height);
Plane *HistCopyPlaneRect(const Plane *plane, int x, int y, int width, int height); /* 255 where there is none */

#endif /* SK_HIST_H */
