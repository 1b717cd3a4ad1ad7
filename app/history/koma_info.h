/*
 * Picture comments and picture information: the document's five file texts and a frame's
 * comment, and the camera information a picture was loaded with, shown read-only.
 *
 * Picture-information blocks (DocRecord.info, RasMalloc) begin with their byte length n
 * (32-bit little-endian) followed by n bytes: for kind 1 the JPEG plug-in's Exif APP1
 * payload ("Exif\0\0" and the TIFF structure), for kind 2 a CmtMakerNoteInfo record. Both
 * come from files: every field is read within the block and, for texts, within the field.
 */
#ifndef SK_KOMA_INFO_H
#define SK_KOMA_INFO_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

/* dialog controls */
#define CMT_TAB 1201      /* tab control of the file comment dialog */
#define CMT_LIST 1202     /* the information page's list (report view) */
#define CMT_USER 1203     /* the information page's user comment (read-only) */
#define CMT_TITLE 1143    /* the object page's edits; also the frame comment's edit */
#define CMT_AUTHOR 1144
#define CMT_OTHER 1145
#define CMT_COPYRIGHT 1146
#define CMT_SOFTWARE 1147

/* The camera information of kind 1, gathered from the Exif data: rows present by bit. */
typedef struct CmtExifInfo {
    uint32_t present;          /* bit n set: row n of the information list is present */
    char description[64];      /* ImageDescription, zero-terminated within the field */
    char make[32];             /* Make */
    char model[40];            /* Model */
    char software[40];         /* Software */
    char dateTime[36];         /* DateTime */
    int32_t flash;             /* Flash */
    int32_t whiteBalance;      /* WhiteBalance */
    int32_t metering;          /* MeteringMode */
    int32_t program;           /* ExposureProgram */
    int32_t iso;               /* ISOSpeedRatings */
    uint32_t focalLength[2];   /* numerator, denominator */
    uint32_t exposureTime[2];
    uint32_t fNumber[2];
    uint32_t distance[2];      /* SubjectDistance */
    uint32_t bias[2];          /* ExposureBiasValue: both signed in the file */
    uint32_t compression[2];   /* CompressedBitsPerPixel */
    uint32_t fpXRes[2];        /* FocalPlaneXResolution */
    uint32_t fpYRes[2];        /* FocalPlaneYResolution */
    uint32_t xRes[2];          /* XResolution */
    uint32_t yRes[2];          /* YResolution */
    int32_t fpUnit;            /* FocalPlaneResolutionUnit */
    int32_t resUnit;           /* ResolutionUnit */
    char userComment[256];     /* UserComment (its character-code prefix removed) */
} CmtExifInfo;
static_assert(offsetof(CmtExifInfo, make) == 68 && offsetof(CmtExifInfo, dateTime) == 180 &&
                  offsetof(CmtExifInfo, flash) == 216 && offsetof(CmtExifInfo, focalLength) == 236 &&
                  offsetof(CmtExifInfo, xRes) == 300 && offsetof(CmtExifInfo, fpUnit) == 316 &&
                  offsetof(CmtExifInfo, userComment) == 324,
              "CmtExifInfo layout");

/* The camera maker's note of kind 2. */
typedef struct CmtMakerNoteInfo {
    char timeDate[20];         /* time and date */
    int32_t shutter;
    int32_t flash;
    int32_t resolution;
    int32_t protect;
    int32_t contTake;          /* continuous taking */
    int32_t reserved[2];       /* not shown */
    int32_t colorMode;
    char fNumber[32];          /* F number as text */
    int32_t zoom;
    int32_t macro;
    char type[32];
    char serial[32];
    char version[32];
    char id[32];
    char lines[1024];          /* "item=value" lines, each ended by CR LF */
    char userComment[256];
} CmtMakerNoteInfo;
static_assert(offsetof(CmtMakerNoteInfo, shutter) == 20 && offsetof(CmtMakerNoteInfo, colorMode) == 48 &&
                  offsetof(CmtMakerNoteInfo, fNumber) == 52 && offsetof(CmtMakerNoteInfo, zoom) == 84 &&
                  offsetof(CmtMakerNoteInfo, type) == 92 && offsetof(CmtMakerNoteInfo, id) == 188 &&
                  offsetof(CmtMakerNoteInfo, lines) == 220 && offsetof(CmtMakerNoteInfo, userComment) == 1244,
              "CmtMakerNoteInfo layout");

/* One row of the information list. */
typedef void (*CmtRowProc)(void *context, const char *item, const char *value);

/* The Exif APP1 payload of size bytes into *out (zeroed first). 1 when it is Exif data
   with a readable first directory; fields outside the block or of a wrong type are left
   out (their present bit clear). */
int CmtExifFromApp1(const BYTE *payload, int size, CmtExifInfo *out);
/* A document's picture-information block of the kind into the record of that kind (out
   must hold the kind's record); 1 when there is something to show. */
int CmtReadInfo(int kind, const void *block, void *out);
/* The rows of the list, in order; texts never read past their field, a rational with a
   denominator of 0 shows as its two numbers. */
void CmtExifRows(const CmtExifInfo *info, int canvasWidth, int canvasHeight, CmtRowProc row, void *context);
void CmtMakerNoteRows(const CmtMakerNoteInfo *info, int canvasWidth, int canvasHeight, CmtRowProc row,
                      void *context);
/* The comment lines of size bytes: one row per "item=value" line ended by CR LF. */
void CmtForEachKeyValue(const char *lines, int size, CmtRowProc row, void *context);
/* Comparison of a new text against an old one: an empty text counts as none. */
int CmtSameText(const char *fresh, const char *old);

/* The dialogs: the five texts of the current document (tab "Object", and the picture
   information when there is some); 1 on OK. */
int CommentDlg(HWND owner, int saveType);
/* A frame comment: on OK (1) *comment is replaced (RasMalloc text, "" when emptied) and
   the current document marked modified; 0 on Cancel. */
int KomaCommentDlg(HWND owner, char **comment);

#endif
