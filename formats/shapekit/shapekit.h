/*
 * shapekit: pictures held as lists of drawing objects, and their rendering into raster
 * frames. A vector load entry of a format plug-in fills a zeroed VecFileData through the
 * constructors below; the raster core renders it with VecMakeToRas and releases it with
 * VecFileFreeData. Every block is a RasMalloc block.
 */
#ifndef SHAPEKIT_H
#define SHAPEKIT_H

#include "pixhub.h"

#ifdef __cplusplus
extern "C" {
#endif

struct VecCore;

/* One page: the named object list it shows and its comment. */
typedef struct VecPage {
    struct VecCore *core; /* the page's core (shared with other pages of the same name) */
    char *text;           /* the frame comment (RasMalloc block, owned) or null */
} VecPage;

#pragma pack(push, 4)
/* The vector record of the plug-in interface (128 bytes, zero-filled by whoever prepares
 * it). From offset 48 on it repeats the load/save record from its layout mark. */
typedef struct VecFileData {
    int32_t pageCapacity;        /* entries allocated in pages */
    int32_t pageCount;           /* entries used */
    VecPage *pages;              /* page array (RasMalloc, owned) */
    int32_t width;               /* picture width in its own units */
    int32_t height;              /* picture height in its own units */
    double unitsX;               /* x units per 10 inches; not read by the renderer */
    double unitsY;               /* y units per 10 inches */
    int32_t coreCapacity;        /* entries allocated in cores */
    int32_t coreCount;           /* entries used */
    struct VecCore **cores;      /* every named core of this record (RasMalloc, owned) */
    DWORD mark;                  /* layout mark, RAS_LAYOUT_MARK */
    DWORD flags;                 /* RAS_FILE_* bits */
    WORD jpegQuality;            /* as in RasFileData */
    WORD tiffAlgorithm;          /* as in RasFileData */
    int32_t loopCount;           /* as in RasFileData */
    char *author;                /* the five texts (RasMalloc, owned) or null */
    char *title;
    char *copyright;
    char *software;
    char *description;
    int32_t typeIndex;           /* plug-in type the record was loaded with */
    HWND owner;                  /* owner window */
    int32_t infoKind;            /* as in RasFileData */
    void *info;                  /* as in RasFileData; not owned */
    RasProgressProc progress;    /* progress callback or null */
    BYTE reserved[24];           /* zero */
} VecFileData;
#pragma pack(pop)

#define SK_API WINAPI

int SK_API ShapekitInitialize(void);
struct VecCore *SK_API VecCreatePageCore(VecFileData *vec, const char *name);
struct VecCore *SK_API VecCreateCore(VecFileData *vec, const char *name, void *user);
void *SK_API VecCreateLine(struct VecCore *core, int count, const POINT *points, COLORREF colour, int penStyle,
                           int penWidth);
void *SK_API VecCreateRect(struct VecCore *core, int x1, int y1, int x2, int y2, COLORREF penColour,
                           COLORREF brushColour, const LOGBRUSH *brush, int penStyle, int penWidth);
void *SK_API VecCreateRRect(struct VecCore *core, int x1, int y1, int x2, int y2, int cornerWidth,
                            int cornerHeight, COLORREF penColour, COLORREF brushColour, const LOGBRUSH *brush,
                            int penStyle, int penWidth);
void *SK_API VecCreatePolygon(struct VecCore *core, int count, const POINT *points, COLORREF penColour,
                              COLORREF brushColour, const LOGBRUSH *brush, int penStyle, int penWidth);
void *SK_API VecCreatePolyPolygon(struct VecCore *core, int polygons, const int *counts, const POINT *points,
                                  COLORREF penColour, COLORREF brushColour, const LOGBRUSH *brush, int penStyle,
                                  int penWidth);
void *SK_API VecCreateText(struct VecCore *core, int x, int y, int clipLeft, int clipTop, int clipRight,
                           int clipBottom, const char *text, const LOGFONTA *font, int alignment, int transparent,
                           int extended, int noRect, COLORREF colour);
void *SK_API VecCreateArc(struct VecCore *core, int subtype, int x1, int y1, int x2, int y2, int startX, int startY,
                          int endX, int endY, COLORREF penColour, COLORREF brushColour, const LOGBRUSH *brush,
                          int penStyle, int penWidth);
void *SK_API VecCreateEllipse(struct VecCore *core, int x1, int y1, int x2, int y2, COLORREF penColour,
                              COLORREF brushColour, const LOGBRUSH *brush, int penStyle, int penWidth);
void *SK_API VecCreatePixel(struct VecCore *core, int x, int y, COLORREF colour);
void *SK_API VecCreateFloodFill(struct VecCore *core, int x, int y, COLORREF colour);
/* Takes the image: it is kept, or freed once a 24-bit copy was made or when no object
 * comes of it. */
void *SK_API VecCreateDib(struct VecCore *core, int srcX, int srcY, int srcWidth, int srcHeight, int dstX, int dstY,
                          int dstWidth, int dstHeight, BMIF *image, DWORD rop);
void *SK_API VecCreateBkMode(struct VecCore *core, int mode);
void *SK_API VecCreateBkColor(struct VecCore *core, COLORREF colour);
void *SK_API VecCreateCell(struct VecCore *core, int x, int y, double scaleX, double scaleY, const char *name);
int SK_API VecDrawToHDC(HDC dc, int originX, int originY, double scaleX, double scaleY, struct VecCore *core);
int SK_API VecFileFreeData(VecFileData *vec);
int SK_API VecMakeToRas(RasFileData *data, int width, int height, int exact, VecFileData *vec);

#ifdef __cplusplus
}

/* (pinned for the 32-bit build; the compiler's layout in the 64-bit one) */
PIX_LAYOUT32_ASSERT(sizeof(VecPage) == 8, "page entry");
PIX_LAYOUT32_ASSERT(sizeof(VecFileData) == 128, "vector record");
PIX_LAYOUT32_ASSERT(offsetof(VecFileData, width) == 12 && offsetof(VecFileData, height) == 16, "size fields");
PIX_LAYOUT32_ASSERT(offsetof(VecFileData, unitsX) == 20 && offsetof(VecFileData, unitsY) == 28, "units");
PIX_LAYOUT32_ASSERT(offsetof(VecFileData, coreCapacity) == 36 && offsetof(VecFileData, cores) == 44, "cores");
PIX_LAYOUT32_ASSERT(offsetof(VecFileData, mark) == 48 && offsetof(VecFileData, flags) == 52, "mark and flags");
PIX_LAYOUT32_ASSERT(offsetof(VecFileData, author) == 64 && offsetof(VecFileData, description) == 80, "texts");
PIX_LAYOUT32_ASSERT(offsetof(VecFileData, typeIndex) == 84 && offsetof(VecFileData, owner) == 88, "type and owner");
PIX_LAYOUT32_ASSERT(offsetof(VecFileData, progress) == 100, "progress");
PIX_LAYOUT32_ASSERT(offsetof(VecFileData, mark) - offsetof(RasFileData, mark) ==
                  offsetof(VecFileData, progress) - offsetof(RasFileData, progress),
              "the tail repeats the load/save record");
#ifdef _WIN64
/* The places the raster core fills in the record by offset (its RAS_VEC_*), as the
 * compiler lays the record out in the 64-bit build. */
static_assert(sizeof(VecFileData) == 168, "vector record");
static_assert(offsetof(VecFileData, width) == 16 && offsetof(VecFileData, height) == 20, "size fields");
static_assert(offsetof(VecFileData, mark) == 56 && offsetof(VecFileData, flags) == 60, "mark and flags");
static_assert(offsetof(VecFileData, typeIndex) == 112 && offsetof(VecFileData, owner) == 116, "type and owner");
static_assert(offsetof(VecFileData, progress) == 136, "progress");
#endif
#endif

#endif
