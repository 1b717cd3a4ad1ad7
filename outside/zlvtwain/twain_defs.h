/*
 * The TWAIN records and codes zlvTwain speaks with the platform's source manager
 * (twain_32.dll, DSM_Entry) and that a data source (*.ds, DS_Entry) answers. Written
 * from the published TWAIN protocol, version 1.x, as far as a native image transfer
 * needs it. The records are packed on 2-byte boundaries, as the protocol lays them out
 * on 32-bit Windows.
 */
#ifndef ZLV_TWAIN_DEFS_H
#define ZLV_TWAIN_DEFS_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#pragma pack(push, 2)

typedef char TwStr32[34];          /* 32 characters, NUL, one pad byte */

typedef struct TwVersion {
    uint16_t majorNum;             /* major version of the software */
    uint16_t minorNum;             /* minor version */
    uint16_t language;             /* TWLG_* */
    uint16_t country;              /* TWCY_* */
    TwStr32 info;                  /* free text: version and date */
} TwVersion;

typedef struct TwIdentity {
    uint32_t id;                   /* given by the source manager */
    TwVersion version;             /* of the application or source */
    uint16_t protocolMajor;        /* protocol spoken */
    uint16_t protocolMinor;
    uint32_t supportedGroups;      /* DG_* bits */
    TwStr32 manufacturer;
    TwStr32 productFamily;
    TwStr32 productName;           /* names a source when opening it */
} TwIdentity;

typedef struct TwUserInterface {
    uint16_t showUI;               /* 1: the source shows its own window */
    uint16_t modalUI;              /* 1: that window is modal */
    HWND parent;                   /* the application's window */
} TwUserInterface;

typedef struct TwEvent {
    void *event;                   /* the application's MSG */
    uint16_t message;              /* MSG_* the source posts back, MSG_NULL for none */
} TwEvent;

typedef struct TwPendingXfers {
    uint16_t count;                /* transfers still waiting; 0xFFFF unknown */
    uint32_t reserved;
} TwPendingXfers;

typedef struct TwFix32 {
    int16_t whole;                 /* integer part */
    uint16_t frac;                 /* fraction, 1/65536 */
} TwFix32;

typedef struct TwImageInfo {
    TwFix32 xResolution;           /* dots per inch */
    TwFix32 yResolution;
    int32_t imageWidth;            /* pixels */
    int32_t imageLength;
    int16_t samplesPerPixel;
    int16_t bitsPerSample[8];
    int16_t bitsPerPixel;
    uint16_t planar;
    int16_t pixelType;
    uint16_t compression;
} TwImageInfo;

typedef struct TwStatus {
    uint16_t conditionCode;        /* TWCC_* */
    uint16_t reserved;
} TwStatus;

#pragma pack(pop)

static_assert(sizeof(TwVersion) == 42, "TW_VERSION layout");
static_assert(sizeof(TwIdentity) == 156, "TW_IDENTITY layout");
static_assert(offsetof(TwIdentity, protocolMajor) == 46, "TW_IDENTITY layout");
static_assert(offsetof(TwIdentity, manufacturer) == 54, "TW_IDENTITY layout");
static_assert(offsetof(TwIdentity, productName) == 122, "TW_IDENTITY layout");
#ifndef _WIN64
/* (records with a handle or pointer: the 32-bit layout; the compiler's in 64 bits) */
static_assert(sizeof(TwUserInterface) == 8, "TW_USERINTERFACE layout");
static_assert(sizeof(TwEvent) == 6, "TW_EVENT layout");
#endif
static_assert(sizeof(TwPendingXfers) == 6, "TW_PENDINGXFERS layout");
static_assert(sizeof(TwImageInfo) == 42, "TW_IMAGEINFO layout");

/* data groups */
#define TW_DG_CONTROL 0x0001u
#define TW_DG_IMAGE 0x0002u
/* data argument types */
#define TW_DAT_NULL 0x0000
#define TW_DAT_CAPABILITY 0x0001
#define TW_DAT_EVENT 0x0002
#define TW_DAT_IDENTITY 0x0003
#define TW_DAT_PARENT 0x0004
#define TW_DAT_PENDINGXFERS 0x0005
#define TW_DAT_STATUS 0x0008
#define TW_DAT_USERINTERFACE 0x0009
#define TW_DAT_IMAGEINFO 0x0101
#define TW_DAT_IMAGENATIVEXFER 0x0104
/* messages */
#define TW_MSG_NULL 0x0000
#define TW_MSG_GET 0x0001
#define TW_MSG_GETDEFAULT 0x0003
#define TW_MSG_GETFIRST 0x0004
#define TW_MSG_GETNEXT 0x0005
#define TW_MSG_RESET 0x0007
#define TW_MSG_XFERREADY 0x0101
#define TW_MSG_CLOSEDSREQ 0x0102
#define TW_MSG_CLOSEDSOK 0x0103
#define TW_MSG_OPENDSM 0x0301
#define TW_MSG_CLOSEDSM 0x0302
#define TW_MSG_OPENDS 0x0401
#define TW_MSG_CLOSEDS 0x0402
#define TW_MSG_USERSELECT 0x0403
#define TW_MSG_DISABLEDS 0x0501
#define TW_MSG_ENABLEDS 0x0502
#define TW_MSG_PROCESSEVENT 0x0601
#define TW_MSG_ENDXFER 0x0701
/* return codes */
#define TWRC_SUCCESS 0
#define TWRC_FAILURE 1
#define TWRC_CHECKSTATUS 2
#define TWRC_CANCEL 3
#define TWRC_DSEVENT 4
#define TWRC_NOTDSEVENT 5
#define TWRC_XFERDONE 6
#define TWRC_ENDOFLIST 7
/* condition codes */
#define TWCC_SUCCESS 0
#define TWCC_BUMMER 1
#define TWCC_BADCAP 6
#define TWCC_BADPROTOCOL 9
#define TWCC_SEQERROR 11

typedef uint16_t(WINAPI *TwDsmEntryProc)(TwIdentity *origin, TwIdentity *dest, uint32_t dg,
                                         uint16_t dat, uint16_t msg, void *data);
typedef uint16_t(WINAPI *TwDsEntryProc)(TwIdentity *origin, uint32_t dg, uint16_t dat,
                                        uint16_t msg, void *data);

#endif /* ZLV_TWAIN_DEFS_H */
