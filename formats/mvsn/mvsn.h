/*
 * Inside fmtMVSN: the thumbnail database file (one store file held whole in memory from
 * open to close), its settings, the old sequential versions and the contact sheet.
 */
#ifndef MVSN_H
#define MVSN_H

#include <stdint.h>

#include "pixhub.h"

#define MVSN_BLOCK 64          /* the only block size written or read */
#define MVSN_HEADER 40         /* bytes of the header at the start of block 0 */
#define MVSN_FIRST_DATA 48     /* data bytes of a chain's first block */
#define MVSN_LATER_DATA 56     /* data bytes of each later block */
#define MVSN_RECORD_MAX 2048   /* longest record chain and name */
#define MVSN_PICTURE_MAX 32000 /* largest picture side in a record */
#define MVSN_THUMB_MAX 1000    /* largest thumbnail side in a descriptor */
#define MVSN_WRITE_MAX 0x190000 /* thumbnails this large or larger are not stored */

enum { MvsnChainFolder = 2, MvsnChainTable = 3, MvsnChainFree = 4, MvsnChainRecord = 5,
       MvsnChainDescriptor = 6, MvsnChainImage = 7 };

/* The 40-byte header. */
typedef struct MvsnHeader {
    char magic[4];      /* "SKMV" */
    char version[4];    /* "2.56" written, "2.55" read */
    uint32_t length;    /* file length, bytes */
    uint32_t block;     /* block size (64) */
    uint32_t bigCount;  /* records whose big-descriptor word is not 0 */
    uint32_t count;     /* entries in the entry table */
    uint32_t table;     /* first block of the entry-table chain */
    uint32_t freeList;  /* first block of the free-list chain */
    uint32_t nameLength;/* bytes of the folder name without terminator */
    uint32_t nameChain; /* first block of the folder-name chain */
} MvsnHeader;

/* Data of a descriptor chain (32 bytes). */
typedef struct MvsnImageDescriptor {
    uint32_t flags;      /* bit 0 display-size bit, bits 1 to 4 the method bit-reversed */
    uint32_t codedBits;  /* bits per pixel when coded, 0 when raw (not read) */
    uint32_t coded;      /* bytes of image data; 0 = the raw BMIF */
    uint32_t raw;        /* bytes of the BMIF */
    uint32_t width;      /* thumbnail width */
    uint32_t height;     /* thumbnail height */
    uint32_t bits;       /* thumbnail bits per pixel */
    uint32_t data;       /* first block of the image-data chain */
} MvsnImageDescriptor;

/* Process-wide settings of the settings file. */
typedef struct MvsnSettings {
    int32_t saveMiniSizeWH;    /* pictures not wider or higher than this get no thumbnail */
    int32_t saveMiniFileSize;  /* files not larger than this get no thumbnail */
    int32_t saveBigDataMax;    /* big thumbnails one file holds at most */
    int32_t saveAllJpgCompress;/* nonzero: JPEG for every picture above 64 x 64 */
} MvsnSettings;

extern MvsnSettings g_mvsnSettings;
void MvsnReadSettings(void);
void MvsnWriteSettings(void);
/* The settings file's path into out (1,040 bytes); 0 when none can be named. */
int MvsnSettingsPath(char *out);

/* Store entries (exports). */
int MvsnOpen(RasSamnair *store, const char *path, int first);
BMIF *MvsnInfoData(RasSamnair *store, const char *name, DWORD position, DWORD offset, int big);
int MvsnClose(RasSamnair *store, int write);
/* A thumbnail of the store's file image decoded at a descriptor chain; null on failure. */
BMIF *MvsnThumbnailAt(RasSamnair *store, DWORD offset);

/* Old sequential versions: 1 when bytes 4 to 7 of a file name one of them. */
int MvsnIsOldVersion(const char *version4);
/* Reads an old file whole into the store; nonzero when the store holds an entry. */
int MvsnOpenOld(RasSamnair *store, const char *path, int first);

/* The contact sheet. */
int MvsnLoadSheet(const char *path, RasFileData *data);

/* Case-insensitive ASCII comparison stepping over Shift-JIS pairs. */
int MvsnCompareNames(const char *a, const char *b);

#endif /* MVSN_H */
