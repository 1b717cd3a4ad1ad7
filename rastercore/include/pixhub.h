/*
 * pixhub: the raster core shared by every program, plug-in and support library.
 *
 * Records that cross library boundaries have fixed byte layouts (32-bit Windows,
 * little-endian, 32-bit pointers); the static_asserts at the end pin them (records
 * holding pointers for the 32-bit build only).
 * Every exported function is stdcall and exported under its plain name.
 * Every block handed across a library boundary comes from RasMalloc and is
 * released with RasFree, whichever library allocated it.
 */
#ifndef PIXHUB_H
#define PIXHUB_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RASAPI WINAPI

/* ---------------------------------------------------------------------------
 * Last-error codes (one per process; nothing clears it before an operation)
 * ------------------------------------------------------------------------- */
enum {
    RasErrNone = 0,          /* no error */
    RasErrNoMemory = -2,     /* out of memory */
    RasErrOpenFailed = -3,   /* a file could not be opened */
    RasErrCannotSave = -31,  /* the picture cannot be saved with this type */
    RasErrWriteFailed = -33, /* a write failed or wrote fewer bytes than asked */
    RasErrReadFailed = -62   /* a read failed or returned fewer bytes than asked */
};

/* Requests at or above this size come from virtual memory first (1 MiB less 24). */
#define RAS_VIRT_THRESHOLD 0xFFFE8
#define RAS_TAG_HEAP 0x48454150u /* "HEAP" read as a big-endian word */
#define RAS_TAG_VIRT 0x56495254u /* "VIRT" */

/* ---------------------------------------------------------------------------
 * BMIF: one picture as a packed bottom-up DIB in a single RasMalloc block:
 * BITMAPINFOHEADER, colour table (B, G, R, 0 entries), rows padded to 32 bits.
 * ------------------------------------------------------------------------- */
typedef BITMAPINFOHEADER BMIF;

/* Row stride in bytes of a picture of the given width and depth (rows padded to 32 bits). */
static inline int32_t RasStride(int32_t width, int32_t bits)
{
    return (int32_t)((((int64_t)width * bits + 31) / 32) * 4);
}

/* ---------------------------------------------------------------------------
 * Progress and cancel: (total, done) -> nonzero to go on, 0 to cancel.
 * ------------------------------------------------------------------------- */
typedef int(CALLBACK *RasProgressProc)(int total, int done);

/* ---------------------------------------------------------------------------
 * Load and save records
 * ------------------------------------------------------------------------- */
#define RAS_LAYOUT_MARK 76 /* layout mark of the records below */

/* RasFileData.flags */
#define RAS_FILE_LOOP 0x01          /* the animation repeats */
#define RAS_FILE_LOADFLAG 0x02      /* the load front ends' flag argument, passed through */
#define RAS_FILE_INTERACTIVE 0x04   /* interactive save: a plug-in may ask the user */
#define RAS_FILE_FIRSTONLY 0x08     /* first frame only: readers stop at two frames */
#define RAS_FILE_COMPACTBPP 0x10    /* a writer may store fewer bits when the colours allow */
#define RAS_FILE_LOCALPALETTE 0x20  /* frames keep palettes of their own */

/* RasFileKoma.flags */
#define RAS_KOMA_KEYVALID 0x01      /* transparent colour valid */
#define RAS_KOMA_USERINPUT 0x02     /* wait for user input */
#define RAS_KOMA_INTERLACE 0x04     /* interlaced (progressive) */
#define RAS_KOMA_DISPOSE_SHIFT 3    /* bits 3-5: disposal method */
#define RAS_KOMA_DISPOSE_MASK 0x38
#define RAS_KOMA_FLAG6 0x40         /* carried and reported by the first-frame loaders */

/* Disposal methods (the GIF values) */
enum {
    RasDisposeNone = 0,       /* none given */
    RasDisposeLeave = 1,      /* leave in place */
    RasDisposeBackground = 2, /* restore to background */
    RasDisposePrevious = 3    /* restore to previous */
};

/* One frame of a load or save record (32 bytes). */
typedef struct RasFileKoma {
    int32_t x;       /* left edge of the frame on the canvas, pixels */
    int32_t y;       /* top edge of the frame on the canvas, pixels, downward */
    BMIF *image;     /* the frame's picture (RasMalloc block) */
    BYTE *alpha;     /* width x height bytes, rows bottom-up like the image, 255 opaque; null = opaque */
    DWORD flags;     /* RAS_KOMA_* bits, disposal in bits 3-5 */
    BYTE keyBlue;    /* transparent colour, blue */
    BYTE keyGreen;   /* transparent colour, green */
    BYTE keyRed;     /* transparent colour, red */
    BYTE keyZero;    /* always 0 */
    int32_t delay;   /* time the frame stays, 1/6000 s */
    char *comment;   /* the frame's comment (RasMalloc block) or null */
} RasFileKoma;

/* A whole picture or animation (104 bytes). */
typedef struct RasFileData {
    int32_t komaCount;          /* number of entries in koma */
    RasFileKoma *koma;          /* komaCount entries, one RasMalloc block */
    int32_t width;              /* canvas width, pixels */
    int32_t height;             /* canvas height, pixels */
    int32_t resX;               /* horizontal resolution, dots per 100 inches; 0 = not known */
    int32_t resY;               /* vertical resolution, dots per 100 inches */
    DWORD mark;                 /* layout mark, RAS_LAYOUT_MARK */
    DWORD flags;                /* RAS_FILE_* bits */
    WORD jpegQuality;           /* save option, 1..100 */
    WORD tiffAlgorithm;         /* save option of the TIFF plug-in */
    int32_t loopCount;          /* repeat count as the format stores it */
    char *author;               /* Author text (RasMalloc block) or null */
    char *title;                /* Title text */
    char *copyright;            /* Copyright text */
    char *software;             /* Software text */
    char *description;          /* Description text (the picture's comment) */
    int32_t typeIndex;          /* plug-in type the picture was loaded with */
    HWND owner;                 /* parent for any dialog a plug-in shows */
    int32_t infoKind;           /* picture-info kind: 0 none, 1 the JPEG plug-in's block */
    void *info;                 /* picture-info block (RasMalloc) or null; carried unchanged */
    RasProgressProc progress;   /* progress callback; null = none */
    BYTE reserved[24];          /* written as zero, never read */
} RasFileData;

/* A file read one frame at a time (124 bytes). */
typedef struct RasFileMultiData {
    int32_t capacity;           /* entries allocated in koma */
    int32_t known;              /* entries filled so far; number of the next frame not read */
    int32_t current;            /* number of the frame read last; -1 before the first */
    RasFileKoma *koma;          /* frame array kept by the plug-in */
    int32_t endReached;         /* nonzero once a read past the last frame has failed */
    int32_t width;              /* canvas width */
    int32_t height;             /* canvas height */
    int32_t resX;               /* horizontal resolution, dots per 100 inches */
    int32_t resY;               /* vertical resolution */
    DWORD mark;                 /* layout mark, RAS_LAYOUT_MARK */
    DWORD flags;                /* RAS_FILE_* bits */
    WORD jpegQuality;           /* save option */
    WORD tiffAlgorithm;         /* save option */
    int32_t loopCount;          /* repeat count */
    char *author;               /* the five texts, as in RasFileData */
    char *title;
    char *copyright;
    char *software;
    char *description;
    int32_t typeIndex;          /* plug-in type */
    HWND owner;                 /* owner window */
    int32_t infoKind;           /* picture-info kind */
    void *info;                 /* picture-info block */
    RasProgressProc progress;   /* progress callback */
    BYTE reserved[24];          /* zero */
    int32_t totalFrames;        /* frame count the plug-in expects, for progress */
    void *state;                /* the reading plug-in's own state; released by its close entry */
} RasFileMultiData;

/* ---------------------------------------------------------------------------
 * Plug-in capability bits (RasLibraryFlags, returned by LibType)
 * ------------------------------------------------------------------------- */
typedef DWORD RasLibraryFlags;
#define RAS_LIB_MULTIKOMA 0x1
#define RAS_LIB_ANIMATION 0x2
#define RAS_LIB_ROOP 0x4
#define RAS_LIB_INTERLACE 0x8
#define RAS_LIB_TRANSPARENT 0x10
#define RAS_LIB_DELAY 0x20
#define RAS_LIB_DISPOSM 0x40
#define RAS_LIB_OFFSET 0x80
#define RAS_LIB_USERINPUT 0x100
#define RAS_LIB_FILEAUTHOR 0x200
#define RAS_LIB_FILETITLE 0x400
#define RAS_LIB_FILECOPYRIGHT 0x800
#define RAS_LIB_FILESOFTWARE 0x1000
#define RAS_LIB_FILEDESCRIPTION 0x2000
#define RAS_LIB_KOMACOMMENT 0x4000
#define RAS_LIB_USECONV 0x8000
#define RAS_LIB_USELOCALPALETTE 0x10000
#define RAS_LIB_NEEDCHKNAMEEXT 0x20000
#define RAS_LIB_ROOPDEFAULT 0x40000
#define RAS_LIB_QUALITY 0x80000
#define RAS_LIB_COMPACTKOMADATA 0x100000
#define RAS_LIB_USEMOVEOFFSET 0x200000
#define RAS_LIB_NOUSEBEFOREVIEW 0x400000
#define RAS_LIB_NOUSEMVVIEWTRY 0x800000
#define RAS_LIB_VECTOR 0x1000000
#define RAS_LIB_CHECKLAST 0x2000000
#define RAS_LIB_USEALPHADATA 0x4000000

/* Plug-in entry types (the entry word followed by the type code: LoadBMP, SaveGIF). */
struct RasSamnair;
struct VecFileData;
typedef void(WINAPI *RasLibVerProc)(char *version16);
typedef void(WINAPI *RasLibCopyrightProc)(char *copyright256);
typedef void(WINAPI *RasLinkProc)(char *spec8);
typedef DWORD(WINAPI *RasLibBitPerPixelProc)(void);
typedef RasLibraryFlags(WINAPI *RasLibTypeProc)(void);
typedef int(WINAPI *RasLibDelayOneSecProc)(void);
typedef void(WINAPI *RasLibDefDotPer100InchProc)(int32_t *x, int32_t *y);
typedef void(WINAPI *RasLibTypeTextProc)(char *japanese128, char *english128);
typedef int(WINAPI *RasLibInitProc)(void);
typedef int(WINAPI *RasLibEpilogueProc)(void);
typedef int(WINAPI *RasLoadVectorProc)(const char *path, struct VecFileData *vec);
typedef int(WINAPI *RasLoadProc)(const char *path, RasFileData *data);
typedef int(WINAPI *RasSaveProc)(const char *path, RasFileData *data);
typedef int(WINAPI *RasSaveOptProc)(HWND owner, DWORD *option);
typedef int(WINAPI *RasGetDefSaveOptProc)(DWORD *option);
typedef int(WINAPI *RasChkProc)(const char *path);
typedef int(WINAPI *RasLibLZWsetProc)(int on);
typedef int(WINAPI *RasChkUseLzwProc)(const char *path);
typedef int(WINAPI *RasOpenSnProc)(struct RasSamnair *store, const char *storePath, int firstOpen);
typedef int(WINAPI *RasCloseSnProc)(struct RasSamnair *store, int write);
typedef BMIF *(WINAPI *RasInfoDataSnProc)(struct RasSamnair *store, const char *name, DWORD position,
                                          DWORD dataOffset, int big);
typedef int(WINAPI *RasMultiOpenProc)(const char *path, RasFileMultiData *multi);
typedef void(WINAPI *RasMultiCloseProc)(RasFileMultiData *multi);
typedef BMIF *(WINAPI *RasMultiGetFrameProc)(RasFileMultiData *multi, int frame);

/* The raster core's record of one registered type. */
typedef struct RasLibraryEntry {
    char version[16];           /* LibVer */
    char copyright[256];        /* LibCopyright */
    char spec[8];               /* "*." and the code */
    char link[8];               /* Link target spec; empty for ordinary plug-ins */
    char nameJapanese[128];     /* LibTypeText, Japanese display name */
    char nameEnglish[128];      /* LibTypeText, English display name */
    char filter[512];           /* filter pair built by the core */
    int32_t filterLength;       /* bytes of the filter pair with both terminators; 0 = not built */
    DWORD depthMask;            /* LibBitPerPixel: bit n-1 set when n bits can be saved */
    RasLibraryFlags flags;      /* LibType, plus RAS_LIB_VECTOR from the core */
    int32_t delayOneSec;        /* LibDelayOneSec */
    int32_t defResX;            /* LibDefDotPer100Inch x */
    int32_t defResY;            /* LibDefDotPer100Inch y */
    int32_t registered;         /* times registered; > 0 = active */
    HMODULE module;             /* the plug-in library */
    RasLibInitProc libInit;
    RasLibEpilogueProc libEpilogue;
    RasLoadProc load;           /* Load, or Load2 when allowed */
    RasSaveProc save;           /* Save, or Save2 when allowed */
    RasSaveOptProc saveOpt;
    RasGetDefSaveOptProc getDefSaveOpt;
    RasChkProc chk;
    RasLibLZWsetProc lzwSet;
    RasChkUseLzwProc chkUseLzw;
    RasOpenSnProc openSn;
    RasCloseSnProc closeSn;
    RasInfoDataSnProc infoDataSn;
    RasMultiOpenProc multiOpen;
    RasMultiCloseProc multiClose;
    RasMultiGetFrameProc multiGetFrame;
    RasLoadVectorProc loadVector;
} RasLibraryEntry;

/* ---------------------------------------------------------------------------
 * Memory blocks and the last-error code
 * ------------------------------------------------------------------------- */
void *RASAPI RasMalloc(int size);          /* caller frees with RasFree */
void *RASAPI RasGMalloc(int size);         /* locked fixed global block; caller frees with RasFree */
int RASAPI RasFree(void *block);
int RASAPI RasMsize(void *block);
int RASAPI RasVMsize(void *block);
void *RASAPI RasMemcpy(void *dst, const void *src, int count);
void *RASAPI RasMemmove(void *dst, const void *src, int count);
DWORD RASAPI RasMemset(void *dst, int value, int count);
int RASAPI RasSetErrorAndWarningCode(int code);
int RASAPI RasGetErrorAndWarningCode(void);
void RASAPI RasMemEpilogue(void);
int RASAPI GetCntFreeNum(void);
void RASAPI RasRemoveNoFreeNum(void);
int RASAPI RasGetMallocToatalSize(void);

/* ---------------------------------------------------------------------------
 * Image record
 * ------------------------------------------------------------------------- */
int RASAPI RasGetColorCntFromBMIF(const BMIF *bmif);
int RASAPI RasGetBMIFSize(const BMIF *bmif);
BMIF *RASAPI RasCreateClearBMIFStruct(int planes, int bits, int width, int height); /* caller frees */
BMIF *RASAPI RasCreateSameParamBMIF(const RGBQUAD *table, int entries, int width, int height,
                                    int bits); /* caller frees */

/* Colour table and first pixel row of a picture. */
static inline RGBQUAD *RasBmifPalette(const BMIF *bmif)
{
    return (RGBQUAD *)((BYTE *)bmif + sizeof(BITMAPINFOHEADER));
}
static inline BYTE *RasBmifBits(const BMIF *bmif)
{
    return (BYTE *)bmif + sizeof(BITMAPINFOHEADER) + 4 * RasGetColorCntFromBMIF(bmif);
}

/* ---------------------------------------------------------------------------
 * File access
 * ------------------------------------------------------------------------- */
HANDLE RASAPI openSubRasFile(const char *path, int write, DWORD disposition);
HANDLE RASAPI OpenRasFile(const char *path, int write);
HANDLE RASAPI OpenRasFileRW(const char *path);
void RASAPI CloseRasFile(HANDLE file);
void RASAPI FlushRasFile(HANDLE file);
int RASAPI SeekRasFile(HANDLE file, int offset, int origin);
int RASAPI TruncateFile(HANDLE file, int length);
int RASAPI ReadRasFile2(HANDLE file, void *buffer, int count, int *done, RasProgressProc progress);
int RASAPI ReadRasFile(HANDLE file, void *buffer, int count, int *done);
int RASAPI WriteRasFile(HANDLE file, const void *buffer, int count, int *done);
int RASAPI GetSizeRasFile(HANDLE file);
int RASAPI GetRasFileSize(const char *path);
int RASAPI LoadRasFile2(const char *path, void *buffer, int count, RasProgressProc progress);
int RASAPI LoadRasFile(const char *path, void *buffer, int count);
int RASAPI SaveRasFile(const char *path, const void *buffer, int count);
int RASAPI RasFileRWchk(int total, int done, RasProgressProc progress);

/* ---------------------------------------------------------------------------
 * Load and save records
 * ------------------------------------------------------------------------- */
int RASAPI RasFileFreeData(RasFileData *data);

/* ---- conversions: bit depth, quantiser, canvas and alpha, compaction, colour maps ---- */
/* Every conversion returns a new RasMalloc block and never frees its source. Key colours
   are passed as the address of four bytes B, G, R, 0 (a frame's keyBlue). */

/* bmif at the depth for bpp (1, 4, 8, 16, 24 or 32): bmif itself when its depth is bpp
   already (do not free it twice), else a new block (caller frees); NULL on failure.
   With keyflag, the key bytes may be rewritten (and, when the key had to move to a free
   colour, the source's key-coloured pixels recoloured) so the key stays usable. */
BMIF *RASAPI RasConvOneDataBitPerPixel(BMIF *bmif, int keyflag, BYTE *keycolour, int bpp);
/* Converts *image in place (the old picture freed); 0 when there is no picture or memory. */
int RASAPI RasConvKomaBitPerPixel(BMIF **image, int keyflag, BYTE *keycolour, int bpp);
/* Every frame to bpp, in order; 0 at the first failure (earlier frames stay converted). */
int RASAPI RasConvDataBitPerPixel(RasFileData *data, int bpp);

/* Frame canvas walk: canvas is width x height pixels (B, G, R, fourth byte), rows
   top-down, 0xFFFFFFFF where nothing is shown. The hook sees each 32-bit frame and the
   canvas as the frames before it left it; nonzero goes on. */
typedef int(CALLBACK *RasWalkKomaProc)(int width, int height, DWORD *canvas, RasFileKoma *koma, int arg);
int RASAPI RasWalkKomas(RasFileData *data, RasWalkKomaProc hook, int arg);
/* Alpha planes replaced by blends over what the earlier frames show and a key colour. */
int RASAPI RasFlattenAlphaIfAny(RasFileData *data);
int RASAPI RasFlattenAlpha(RasFileData *data);
int RASAPI RasFlattenKomaAlpha(int width, int height, DWORD *canvas, RasFileKoma *koma);
/* Key colours turned into alpha planes; 0 when memory runs out. */
int RASAPI RasKeyColorToAlphaAll(RasFileData *data);
int RASAPI RasKeyColorToAlpha(RasFileKoma *koma);
/* 1 when some pixel's first bits/8 bytes equal colour's (24- and 32-bit pictures). */
int RASAPI RasBMIFHasColor(const BMIF *bmif, const BYTE *colour);
/* The first of the 4096 key candidates (channels 255, 239, ..., 15) absent from the
   picture, red slowest and blue fastest; 0 (colour unchanged) when all occur. */
int RASAPI RasFindFreeKeyColor(const BMIF *bmif, BYTE *colour);

/* Frames cropped to what they change / widened to the whole canvas (composite nonzero:
   each frame becomes the whole picture seen at that frame). */
int RASAPI RasCompactData(RasFileData *data);
int RASAPI RasDecompactData(RasFileData *data, int composite);
int RASAPI RasCompactKoma(int width, int height, DWORD *canvas, RasFileKoma *koma, int unused);
int RASAPI RasDecompactKoma(int width, int height, DWORD *canvas, RasFileKoma *koma, int composite);

/* Full-length colour table (RasConvColormapBMIF) or one rebuilt from the colours used
   (RasConvColormapForceBMIF); *bmif is replaced (old one freed) only when a new record
   was made. 0 only for NULL arguments. */
int RASAPI RasConvColormapBMIF(BMIF **bmif);
int RASAPI RasConvColormapForceBMIF(BMIF **bmif);


/* ---- resize, rotate and colour effects ---- */

/* Resize flags */
#define RAS_MAG_KEY 0x1     /* smoothing keeps the key colour out of the averages */
#define RAS_MAG_SMOOTH 0x2  /* smooth (weights in sixteenths): 24 bits, an 8-bit ramp for 1-bit pictures */
#define RAS_MAG_BACK 0x4    /* convert the result back to the source depth */

/* Resized copies (caller frees with RasFree); width or height below 1 count as 1. key is
 * the address of three bytes B, G, R, read only for smoothing with RAS_MAG_KEY. Null on
 * cancel (progress returned 0) or lack of memory. */
BMIF *RASAPI RasConvOneDataMagSize2(const BMIF *bmif, int width, int height, int flags, const BYTE *key,
                                    RasProgressProc progress);
BMIF *RASAPI RasConvOneDataMagSize(const BMIF *bmif, int width, int height, int flags, const BYTE *key);
/* The same with the picture's alpha plane (width x height bytes, rows as the picture's
 * memory rows), resized alike but never with key exclusion. 1 on success; 0 with both
 * outputs null on failure. With alpha null only the picture is made. */
int RASAPI RasConvOneDataMagSizeWithAlpha2(BMIF **out, BYTE **alphaOut, const BMIF *bmif, const BYTE *alpha,
                                           int width, int height, int flags, const BYTE *key,
                                           RasProgressProc progress);
int RASAPI RasConvOneDataMagSizeWithAlpha(BMIF **out, BYTE **alphaOut, const BMIF *bmif, const BYTE *alpha,
                                          int width, int height, int flags, const BYTE *key);

/* Rotation by degrees, counter-clockwise on the screen; sine and cosine exact at 0, 90,
 * 180 and 270. RasRotateVecsCalc turns the rectangle (x0, y0)-(x1, y1) about centre
 * (pixel centres) and gives its bounding box and its corners as a closed five-point
 * polygon; any output may be null. */
void RASAPI RasRotateVecsCalc(const POINT *centre, double degrees, int x0, int y0, int x1, int y1, int *minx,
                              int *miny, int *maxx, int *maxy, POINT *corners);
/* Rotated copy sized to the rotated bounding box (caller frees with RasFree); uncovered
 * pixels take background (0x00BBGGRR). Null when memory runs out. */
BMIF *RASAPI RasConvOneDataRotate(const BMIF *bmif, double degrees, COLORREF background);
/* The same with the picture's alpha plane, uncovered alpha 0. 1 on success; 0 with both
 * outputs null on failure. With alpha null only the picture is made. */
int RASAPI RasConvOneDataRotateWithAlpha(BMIF **out, BYTE **alphaOut, const BMIF *bmif, const BYTE *alpha,
                                         double degrees, COLORREF background);
/* Rotations of a million pixels and more are made on one thread per processor (four at
 * most). RasSetBandThreads(n) caps that at n threads for the process, 1 for the calling
 * thread alone (as where threads cannot run safely, the 32-bit Wine run through an
 * emulator); 0 (or less) lifts the cap. */
void RASAPI RasSetBandThreads(int threads);
/* The threads a big job of the process may use under that cap: one per processor, four at
 * most (the format plug-ins' writers ask before starting any). */
int RASAPI RasGetBandThreads(void);

/* Colour effects on a copy of the same size, depth and table layout (caller frees with
 * RasFree); palette pictures change their table only. Null when memory runs out. */
/* Adds dr, dg, db to red, green and blue, each limited to 0..255. */
BMIF *RASAPI RasCreateColorChgBMIF(const BMIF *bmif, int dr, int dg, int db);
/* Grey: red = green = blue = (B + 4 G + 2 R) div 7. */
BMIF *RASAPI RasCreateMonoChgBMIF(const BMIF *bmif);
/* mode 0: every colour inverted (from and to not read). Else colour from (0x00BBGGRR)
 * becomes colour to; null when no pixel or table entry had it. */
BMIF *RASAPI RasCreateColorPutOrInvBMIF(const BMIF *bmif, int mode, COLORREF from, COLORREF to);

/* ---- plug-in registry, detection, capability queries and front ends ---- */
struct tagOFNA;

/* Registry and process-wide settings */
int RASAPI PixHubInitialize(int enable, const char *list, const char *fallbackFolder);
int RASAPI PixHubEpilogue(void);
HWND RASAPI PixHubSetParentWindow(HWND window);
DWORD RASAPI PixHubSetBackgroundColor(DWORD colour);
DWORD RASAPI PixHubGetBackgroundColor(void);
int RASAPI PixHubUseSpecialLib(int on);
int RASAPI PixHubCHC1(char *plain, const char *stored);  /* plain needs strlen(stored) + 1 bytes */
int RASAPI PixHubCHC2(char *stored, const char *plain);  /* stored needs strlen(plain) + 1 bytes */

/* Type detection and dialog filters */
int RASAPI PixHubChgLanguage(int japanese);
int RASAPI PixHubLanguageIsJapanese(void);
const char *RASAPI PixHubFileSpecFirst(void);
const char *RASAPI PixHubFileSpecEnd(void);
int RASAPI RasFileTypeCnt(void);
int RASAPI RasSetFileExtBig(int upper);
int RASAPI GetRasFileType(const char *path, int check);
int RASAPI GetRasFileUseLZW(const char *path);
const char *RASAPI RasFileExtType(int index);
const char *RASAPI RasFileTextType(int index);
int RASAPI RasFileTypeFromTextType(const char *text);
int RASAPI RasFileSaveTypeToLoadType(int k);
int RASAPI RasFileLoadTypeToSaveType(int index);
int RASAPI RasGetOFNspecFilter(char **filter, int all); /* caller frees *filter with RasFree */
int RASAPI RasResetOFNspec(char **filter);
int RASAPI RasOFNinitialize(HWND owner, struct tagOFNA *dialog, char *file, int fileSize, char *title,
                            int titleSize); /* the filter in the record: caller frees with RasFree */

/* Capability queries: 1 when the type's flag is set */
int RASAPI RasIsLibraryMultiKoma(int index);
int RASAPI RasIsLibraryAnimation(int index);
int RASAPI RasIsLibraryRoop(int index);
int RASAPI RasIsLibraryInterlace(int index);
int RASAPI RasIsLibraryTransparent(int index);
int RASAPI RasIsLibraryDelay(int index);
int RASAPI RasIsLibraryDisposM(int index);
int RASAPI RasIsLibraryOffset(int index);
int RASAPI RasIsLibraryUserInput(int index);
int RASAPI RasIsLibraryFileAuthor(int index);
int RASAPI RasIsLibraryFileTitle(int index);
int RASAPI RasIsLibraryFileCopyright(int index);
int RASAPI RasIsLibraryFileSoftware(int index);
int RASAPI RasIsLibraryFileDescription(int index);
int RASAPI RasIsLibraryKomaComment(int index);
int RASAPI RasIsLibraryUseConv(int index);
int RASAPI RasIsLibraryUseLocalPalette(int index);
int RASAPI RasIsLibraryNeedChkNameExt(int index);
int RASAPI RasIsLibraryRoopDefault(int index);
int RASAPI RasIsLibraryQuality(int index);
int RASAPI RasIsLibraryCompactKomaData(int index);
int RASAPI RasIsLibraryUseMoveOffset(int index);
int RASAPI RasIsLibraryNoUseBeforeView(int index);
int RASAPI RasIsLibraryNoUseMVViewTry(int index);
int RASAPI RasIsLibraryVector(int index);
int RASAPI RasIsLibraryUseAlphaData(int index);
int RASAPI RasGetLibraryDelayOneSec(int index);
int RASAPI RasGetLibraryDefDotPer100Inch(int index, int32_t *x, int32_t *y);
int RASAPI RasHasLoadRtn(int index);
int RASAPI RasHasSaveRtn(int index);
int RASAPI RasHasGetFrameRtn(int index);
int RASAPI RasGetLibraryVersion(int index, char *name, char *version, char *copyright);

/* Load front ends */
int RASAPI RasFileLoadData(const char *path, RasProgressProc progress, int flag, RasFileData *data);
int RASAPI RasFileLoadDataWithFirstFlag(const char *path, RasProgressProc progress, int flag, int first,
                                        RasFileData *data);
/* The first-frame loaders return the first frame's picture: caller frees with RasFree. */
BMIF *RASAPI RasFileLoadFirstData3FromVec(const char *path, RasProgressProc progress, int boxWidth,
                                          int boxHeight, int fit, int32_t *outWidth, int32_t *outHeight,
                                          int32_t *outResX, int32_t *outResY, int32_t *outType,
                                          int32_t *outMore, int32_t *outInterlaced, int32_t *outFlag6);
BMIF *RASAPI RasFileLoadFirstData2FromVec(const char *path, RasProgressProc progress, int boxWidth,
                                          int boxHeight, int fit, int32_t *outWidth, int32_t *outHeight,
                                          int32_t *outResX, int32_t *outResY, int32_t *outType,
                                          int32_t *outMore, int32_t *outInterlaced);
BMIF *RASAPI RasFileLoadFirstDataFromVec(const char *path, RasProgressProc progress, int boxWidth,
                                         int boxHeight, int fit, int32_t *outWidth, int32_t *outHeight,
                                         int32_t *outType, int32_t *outMore, int32_t *outInterlaced);
BMIF *RASAPI RasFileLoadFirstData3(const char *path, RasProgressProc progress, int32_t *outResX,
                                   int32_t *outResY, int32_t *outType, int32_t *outMore,
                                   int32_t *outInterlaced, int32_t *outFlag6);
BMIF *RASAPI RasFileLoadFirstData2(const char *path, RasProgressProc progress, int32_t *outResX,
                                   int32_t *outResY, int32_t *outType, int32_t *outMore,
                                   int32_t *outInterlaced);
BMIF *RASAPI RasFileLoadFirstData(const char *path, RasProgressProc progress, int32_t *outType,
                                  int32_t *outMore, int32_t *outInterlaced);
int RASAPI RasFileLoadVecData(const char *path, RasProgressProc progress, int flag, struct VecFileData *vec);
int RASAPI RasFileMultiOpen(const char *path, RasProgressProc progress, RasFileMultiData *multi);
BMIF *RASAPI RasFileMultiGetFrame(RasFileMultiData *multi, int frame); /* caller frees with RasFree */
int RASAPI RasFileMultiClose(RasFileMultiData *multi);

/* Save front end */
int RASAPI RasFileSaveDataWithType(const char *path, int flag, RasFileData *data, int index);
int RASAPI RasFileSaveData(const char *path, int flag, RasFileData *data);
int RASAPI RasFileSaveBmpData(const char *path, const BMIF *bmif); /* the caller keeps its picture */

/* Save options */
int RASAPI RasGetDefaultSaveOption(int index, DWORD *option);
int RASAPI RasSetSaveOption(HWND owner, int index, DWORD *option);
int RASAPI RasSetLZWuse(int index, int on);

/* ---- application folders ---- */
/* Paths are written into the caller's buffer of at least 1,040 bytes (1,024 are used);
   texts are single-byte or Shift-JIS. */
/* The product's top data folder (base folder + "\ZelvarCreation"), created when missing;
   the Windows folder when there is no base or it cannot be made. 1 when out is not empty. */
int RASAPI RasGetAppTopDirName(char *out);
/* Records a new base folder (created when missing) in the parameter file and moves the
   product's data there; nonzero on success. */
int RASAPI RasChangeAppTopDirName(const char *newBase);
/* The folder's mirror folder (not created) into out; 1 when the thumbnail store may live
   in the folder itself, 0 when it must use the mirror, -1 (out empty) when the mirror
   path does not fit the buffer. */
int RASAPI RasPDgetAppDir(char *out, const char *folder);
/* The mirror root (top folder + "\mvsd"), created when missing; 1 when it exists. */
int RASAPI RasPDgetMvsdTopDirName(char *out);
/* Brings oldPath's file to newPath (move 1: moved, else copied without overwriting) when
   the names differ, newPath is missing and oldPath exists; newPath ends hidden and not
   read-only. 1 when newPath exists afterwards. */
int RASAPI RasfileNameWithChkMove(const char *newPath, const char *oldPath, int move);
/* Removes the folder tree when it holds no file; the number of files found (0 or 1). */
int RASAPI RaschkDeleteDir(const char *folder);
/* Creates the file's folder (with parents) when it is the top folder or lies under it. */
int RASAPI RasPDcreateAppDirFromFname(const char *path);
/* Clears read-only and sets (1) or clears (0) hidden; 0 for a missing file. */
int RASAPI RasfileChkSetRWopt(const char *path, int hidden);


/* ---- thumbnail store ---- */
/* The thumbnails of one picture folder, kept in memory and in the folder's store file
   MV.MVSD (read and written by the thumbnail-database plug-in's store entries). */

/* RasSamnairSlot.flags */
#define RAS_SLOT_BIG 0x1      /* this is the big slot */
#define RAS_SLOT_CHANGED 0x2  /* the image in memory, or its absence, differs from the store file */
#define RAS_SLOT_BIGSIZE 0x4  /* made for the big display size */
/* RasSamnairEntry.flags (bits 0 to 3; higher bits are kept for the plug-in) */
#define RAS_SN_ANIMATION 0x1
#define RAS_SN_INTERLACE 0x2
#define RAS_SN_LZWKNOWN 0x4
#define RAS_SN_USELZW 0x8
/* RasSamnair.flags */
#define RAS_SN_READONLY 0x1   /* the store file must not be written (set by the plug-in) */

/* One thumbnail of a picture (24 bytes). */
typedef struct RasSamnairSlot {
    DWORD flags;     /* RAS_SLOT_* bits */
    int32_t width;   /* the thumbnail's width, pixels */
    int32_t height;  /* the thumbnail's height, pixels */
    int32_t bits;    /* the thumbnail's bits per pixel */
    DWORD offset;    /* where the thumbnail lies in the store file; 0 = not in the file */
    BMIF *image;     /* the thumbnail in memory, owned by the store, or null */
} RasSamnairSlot;

/* One picture of the folder (84 bytes). */
typedef struct RasSamnairEntry {
    struct RasSamnair *store; /* the owning store */
    char *name;               /* the picture's file name within the folder (RasMalloc) */
    DWORD position;           /* where the picture's record lies in the store file; 0 = not in it */
    DWORD time;               /* the picture file's last-write time word, as the caller gave it */
    DWORD size;               /* the picture file's size, bytes */
    int32_t width;            /* the picture's width, pixels */
    int32_t height;           /* the picture's height, pixels */
    int32_t type;             /* the picture's type index */
    DWORD flags;              /* RAS_SN_* bits 0 to 3; higher bits kept for the plug-in */
    RasSamnairSlot big;       /* the big thumbnail */
    RasSamnairSlot small;     /* the small thumbnail */
} RasSamnairEntry;

/* The store of one folder (28 bytes). */
typedef struct RasSamnair {
    char *path;                /* full path of the store file read and to be written (RasMalloc) */
    char *folder;              /* the picture folder without trailing backslash (RasMalloc) */
    DWORD stamp;               /* the store file's time word, kept for the plug-in */
    int32_t count;             /* entries in use */
    int32_t capacity;          /* entries allocated: 0, then 16, doubling */
    RasSamnairEntry **entries; /* sorted by file name, ASCII case ignored (RasMalloc) */
    DWORD flags;               /* RAS_SN_READONLY */
} RasSamnair;

/* Full path of the folder's store file into out (1,040 bytes); moves or copies an existing
   store file between the folder and its mirror folder as the placement demands. */
int RASAPI RasSamnairGetFname(char *out, const char *folder);
/* A new store of the folder ("." or empty: the current folder); with read, loaded from
   its store file and pruned of vanished pictures. Null only when memory runs out.
   Release with RasSamnairClose. */
RasSamnair *RASAPI RasSamnairOpen(const char *folder, int read);
RasSamnair *RASAPI RasSamnairFirstOpen(const char *folder, int read);
/* A store loaded from the store file at path, without placement or pruning; null when the
   file is not a store that could be read. */
RasSamnair *RASAPI RasSamnairOpenNoChkExist(const char *path);
RasSamnair *RASAPI RasSamnairFirstOpenNoChkExist(const char *path);
/* Writes (when write is set and the store may be written) through the type's CloseSn,
   then frees the store. 1 unless a write failed. */
int RASAPI RasSamnairClose(RasSamnair *store, const char *folder, int type, int write);
RasSamnairEntry *RASAPI RasSamnairGet(RasSamnair *store, const char *name);
/* A copy of the big (big != 0) or small thumbnail: caller frees with RasFree. */
BMIF *RASAPI RasSamnairGetBMIF(int big, int wanted, RasSamnairEntry *entry);
/* Recording a thumbnail: the entry, or null when nothing was recorded (the caller then
   keeps the image it offered). An image recorded is owned by the store. */
RasSamnairEntry *RASAPI RasSamnairPutFOST2(int big, RasSamnair *store, const char *name, DWORD time, DWORD size,
                                           int width, int height, int type, int animation, int interlace,
                                           int lzwKnown, int useLzw, int bigSize, int thumbWidth, int thumbHeight,
                                           int thumbBits, DWORD position, DWORD offset);
RasSamnairEntry *RASAPI RasSamnairPutFOST(int big, RasSamnair *store, const char *name, DWORD time, DWORD size,
                                          int width, int height, int type, int animation, int interlace,
                                          int bigSize, int thumbWidth, int thumbHeight, int thumbBits,
                                          DWORD position, DWORD offset);
RasSamnairEntry *RASAPI RasSamnairPutCMP2(int big, RasSamnair *store, const char *name, DWORD time, DWORD size,
                                          int width, int height, int type, int animation, int interlace,
                                          int lzwKnown, int useLzw, int bigSize, int thumbWidth, int thumbHeight,
                                          int thumbBits, BMIF *image);
RasSamnairEntry *RASAPI RasSamnairPutCMP(int big, RasSamnair *store, const char *name, DWORD time, DWORD size,
                                         int width, int height, int type, int animation, int interlace,
                                         int bigSize, int thumbWidth, int thumbHeight, int thumbBits, BMIF *image);
RasSamnairEntry *RASAPI RasSamnairPut2(int big, RasSamnair *store, const char *name, DWORD time, DWORD size,
                                       int width, int height, int type, int animation, int interlace,
                                       int lzwKnown, int useLzw, int bigSize, BMIF *image);
RasSamnairEntry *RASAPI RasSamnairPut(int big, RasSamnair *store, const char *name, DWORD time, DWORD size,
                                      int width, int height, int type, int animation, int interlace, int bigSize,
                                      BMIF *image);
/* 1 when removed (or no store), 0 when not found. */
int RASAPI RasSamnairDelete(RasSamnair *store, const char *name);
/* Drops one thumbnail of the entry; 1 (also with no store), 0 when not found. */
int RASAPI RasSamnairDeleteInfo(RasSamnair *store, int big, const char *name);
/* Sets the entry's LZW bits; the entry, or null when not found or already so. */
RasSamnairEntry *RASAPI RasSamnairResetUseLZW(RasSamnair *store, const char *name, int on);
/* Frees entry index (name and both images) and closes the gap. */
void RASAPI RasSamnairOneFree(RasSamnair *store, int index);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---------------------------------------------------------------------------
 * Layout pins
 * ------------------------------------------------------------------------- */
#ifdef __cplusplus
#define PIX_LAYOUT_ASSERT(expr, msg) static_assert(expr, msg)
#else
#define PIX_LAYOUT_ASSERT(expr, msg) _Static_assert(expr, msg)
#endif
/* Records that hold pointers are pinned for the 32-bit program that ships; the 64-bit
 * build, made only to time the code natively, takes the compiler's layout for them. */
#ifdef _WIN64
#define PIX_LAYOUT32_ASSERT(expr, msg) PIX_LAYOUT_ASSERT(1, msg)
#else
#define PIX_LAYOUT32_ASSERT(expr, msg) PIX_LAYOUT_ASSERT(expr, msg)
#endif
PIX_LAYOUT32_ASSERT(sizeof(void *) == 4, "32-bit target");
PIX_LAYOUT_ASSERT(sizeof(BMIF) == 40, "BITMAPINFOHEADER");
PIX_LAYOUT32_ASSERT(sizeof(RasFileKoma) == 32, "RasFileKoma");
PIX_LAYOUT32_ASSERT(offsetof(RasFileKoma, image) == 8, "RasFileKoma.image");
PIX_LAYOUT32_ASSERT(offsetof(RasFileKoma, alpha) == 12, "RasFileKoma.alpha");
PIX_LAYOUT32_ASSERT(offsetof(RasFileKoma, flags) == 16, "RasFileKoma.flags");
PIX_LAYOUT32_ASSERT(offsetof(RasFileKoma, keyBlue) == 20, "RasFileKoma.key");
PIX_LAYOUT32_ASSERT(offsetof(RasFileKoma, keyRed) == 22, "RasFileKoma.keyRed");
PIX_LAYOUT32_ASSERT(offsetof(RasFileKoma, delay) == 24, "RasFileKoma.delay");
PIX_LAYOUT32_ASSERT(offsetof(RasFileKoma, comment) == 28, "RasFileKoma.comment");
PIX_LAYOUT32_ASSERT(sizeof(RasFileData) == 104, "RasFileData");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, koma) == 4, "RasFileData.koma");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, width) == 8, "RasFileData.width");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, resX) == 16, "RasFileData.resX");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, mark) == 24, "RasFileData.mark");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, flags) == 28, "RasFileData.flags");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, jpegQuality) == 32, "RasFileData.jpegQuality");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, tiffAlgorithm) == 34, "RasFileData.tiffAlgorithm");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, loopCount) == 36, "RasFileData.loopCount");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, author) == 40, "RasFileData.author");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, description) == 56, "RasFileData.description");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, typeIndex) == 60, "RasFileData.typeIndex");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, owner) == 64, "RasFileData.owner");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, infoKind) == 68, "RasFileData.infoKind");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, info) == 72, "RasFileData.info");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, progress) == 76, "RasFileData.progress");
PIX_LAYOUT32_ASSERT(offsetof(RasFileData, reserved) == 80, "RasFileData.reserved");
PIX_LAYOUT32_ASSERT(sizeof(RasFileMultiData) == 124, "RasFileMultiData");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, koma) == 12, "RasFileMultiData.koma");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, endReached) == 16, "RasFileMultiData.endReached");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, width) == 20, "RasFileMultiData.width");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, mark) == 36, "RasFileMultiData.mark");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, flags) == 40, "RasFileMultiData.flags");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, jpegQuality) == 44, "RasFileMultiData.jpegQuality");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, loopCount) == 48, "RasFileMultiData.loopCount");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, author) == 52, "RasFileMultiData.author");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, description) == 68, "RasFileMultiData.description");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, typeIndex) == 72, "RasFileMultiData.typeIndex");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, owner) == 76, "RasFileMultiData.owner");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, infoKind) == 80, "RasFileMultiData.infoKind");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, info) == 84, "RasFileMultiData.info");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, progress) == 88, "RasFileMultiData.progress");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, totalFrames) == 116, "RasFileMultiData.totalFrames");
PIX_LAYOUT32_ASSERT(offsetof(RasFileMultiData, state) == 120, "RasFileMultiData.state");
PIX_LAYOUT32_ASSERT(offsetof(RasLibraryEntry, copyright) == 16, "RasLibraryEntry.copyright");
PIX_LAYOUT32_ASSERT(offsetof(RasLibraryEntry, spec) == 272, "RasLibraryEntry.spec");
PIX_LAYOUT32_ASSERT(offsetof(RasLibraryEntry, link) == 280, "RasLibraryEntry.link");
PIX_LAYOUT32_ASSERT(offsetof(RasLibraryEntry, nameJapanese) == 288, "RasLibraryEntry.nameJapanese");
PIX_LAYOUT32_ASSERT(offsetof(RasLibraryEntry, nameEnglish) == 416, "RasLibraryEntry.nameEnglish");
PIX_LAYOUT32_ASSERT(offsetof(RasLibraryEntry, filter) == 544, "RasLibraryEntry.filter");
PIX_LAYOUT32_ASSERT(offsetof(RasLibraryEntry, filterLength) == 1056, "RasLibraryEntry.filterLength");
PIX_LAYOUT32_ASSERT(offsetof(RasLibraryEntry, module) == 1084, "RasLibraryEntry.module");
PIX_LAYOUT32_ASSERT(offsetof(RasLibraryEntry, libInit) == 1088, "RasLibraryEntry.libInit");
PIX_LAYOUT32_ASSERT(sizeof(RasLibraryEntry) == 1152, "RasLibraryEntry");
PIX_LAYOUT32_ASSERT(sizeof(RasSamnairSlot) == 24, "RasSamnairSlot");
PIX_LAYOUT32_ASSERT(offsetof(RasSamnairSlot, offset) == 16, "RasSamnairSlot.offset");
PIX_LAYOUT32_ASSERT(sizeof(RasSamnairEntry) == 84, "RasSamnairEntry");
PIX_LAYOUT32_ASSERT(offsetof(RasSamnairEntry, flags) == 32, "RasSamnairEntry.flags");
PIX_LAYOUT32_ASSERT(offsetof(RasSamnairEntry, big) == 36, "RasSamnairEntry.big");
PIX_LAYOUT32_ASSERT(offsetof(RasSamnairEntry, small) == 60, "RasSamnairEntry.small");
PIX_LAYOUT32_ASSERT(sizeof(RasSamnair) == 28, "RasSamnair");
PIX_LAYOUT32_ASSERT(offsetof(RasSamnair, entries) == 20, "RasSamnair.entries");

#endif /* PIXHUB_H */
