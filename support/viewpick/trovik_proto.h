/*
 * The messages between the thumbnail grid of the open-picture dialog and the thumbnail
 * server Trovik.exe, and the checks both sides run on the data that comes with them.
 *
 * Plain posted messages (lParam = the client grid window) attach, detach, cancel and
 * set; the request list and each reply travel as zlvVM records. The server's window is
 * of class "TrovikClass", titled "Trovik" followed by the client's handle in decimal.
 *
 * Library trovikproto (static): linked by viewpick.dll and Trovik.exe.
 */
#ifndef TROVIK_PROTO_H
#define TROVIK_PROTO_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

#include "pixhub.h"

#define TrovikMsgAttach 0x600     /* posted: this client starts */
#define TrovikMsgDetach 0x601     /* posted: this client ends */
#define TrovikMsgRequest 0x602    /* zlvVM record: a list of request items */
#define TrovikMsgCancel 0x603     /* posted: abort the running job, drop the queue */
#define TrovikMsgReply 0x604      /* zlvVM record from the server: one TrovikReply */
#define TrovikMsgSetSize 0x605    /* posted: wParam = thumbnail size in pixels */
#define TrovikMsgSetLzw 0x606     /* posted: wParam = LZW use on or off */
#define TrovikMsgSetBkColor 0x607 /* posted: wParam = background COLORREF */

#define TROVIK_CLASS "TrovikClass"
#define TROVIK_TITLE "Trovik"

/* Request item flags */
#define TROVIK_REQ_SMOOTH 0x4 /* smooth (big) thumbnail wanted */
#define TROVIK_REQ_ECHO 0x8   /* handed back in the reply's flags */

/* Reply flags */
#define TROVIK_REP_MORE 0x01      /* the file holds more than one frame */
#define TROVIK_REP_INTERLACE 0x02 /* the first frame is interlaced */
#define TROVIK_REP_SMOOTH 0x04    /* as requested */
#define TROVIK_REP_ECHO 0x08      /* as requested */
#define TROVIK_REP_LZWKNOWN 0x10  /* always set */
#define TROVIK_REP_USELZW 0x20    /* the first frame is LZW-coded */

#define TROVIK_PATH_SIZE 512

/* The fixed part of a reply (528 bytes); the thumbnail BMIF follows it. A reply of
   exactly TROVIK_PATH_SIZE bytes is the path alone: no thumbnail could be made. */
typedef struct TrovikReply {
    char path[TROVIK_PATH_SIZE]; /* the requested path as sent, NUL-terminated, zero-padded */
    int32_t width;               /* picture width in pixels */
    int32_t height;              /* picture height in pixels */
    int32_t type;                /* the picture's type index in the raster core (0: none) */
    DWORD flags;                 /* TROVIK_REP_* bits */
} TrovikReply;

#ifdef __cplusplus
static_assert(sizeof(TrovikReply) == 528, "TrovikReply is 528 bytes before the picture");
static_assert(offsetof(TrovikReply, width) == 512, "width at 512");
static_assert(offsetof(TrovikReply, height) == 516, "height at 516");
static_assert(offsetof(TrovikReply, type) == 520, "type at 520");
static_assert(offsetof(TrovikReply, flags) == 524, "flags at 524");
#endif

/* A growing request list: items of a 32-bit flags word and a NUL-terminated path, back
   to back, no count. */
typedef struct TrovikRequestList {
    BYTE *data;   /* RasMalloc block (caller frees with TrovikRequestFree) or null */
    int size;     /* bytes used */
    int capacity; /* bytes allocated: 256 at first, doubling */
} TrovikRequestList;

/* Appends one item; 0 when memory ran out or the path would not fit a reply (it is
   then not added: the server could not answer it under its own path). */
int TrovikRequestAppend(TrovikRequestList *list, DWORD flags, const char *path);
void TrovikRequestFree(TrovikRequestList *list);

/* Walks a received request list within its size: from *offset, the next item whose path
   ends inside the data and fits a reply (longer paths are skipped); 1 with *flags and
   *path (pointing into data) and *offset moved past it, 0 at the end of the usable data. */
int TrovikRequestNext(const BYTE *data, DWORD size, DWORD *offset, DWORD *flags, const char **path);

/* What a received reply holds. */
enum {
    TrovikReplyBad = 0,     /* not a reply: drop it */
    TrovikReplyEmpty = 1,   /* the path alone: no thumbnail */
    TrovikReplyPicture = 2  /* the fixed part and a whole thumbnail */
};
/* Checks a reply's bytes: exactly the path, or the fixed part followed by a BMIF whose
   header, colour table and rows all lie within the bytes after it; the path must end
   within its 512 bytes. *picture points into data (null unless TrovikReplyPicture). */
int TrovikReplyCheck(const void *data, DWORD size, const TrovikReply **reply, const BMIF **picture);

/* Size of a thumbnail of a w x h picture with resolutions rx and ry (dots per 100
   inches; 0 or less counts as 7200) in a box of box x box: the picture's shown shape
   (non-square pixels widen the side of the finer resolution) fitted into the box in
   floating point, never enlarged when the pixels are square and it already fits;
   each side at least 1. Returns 1 when the picture must be scaled to *outW x *outH,
   0 when it is taken as it is (then *outW, *outH = w, h). */
int TrovikFitSize(int w, int h, int rx, int ry, int box, int *outW, int *outH);

#endif
