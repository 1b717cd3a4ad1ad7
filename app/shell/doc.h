/*
 * The records every part of sksub shares: the open documents (DocRecord) with their
 * frames (KomaRecord), the tool command record (CmdRecord) with its handler slots, and
 * the document store's operations. The shell owns the document table and the command
 * table; the edit views, the history, the frame manager, the effects and the paint tools
 * read and change the records directly.
 *
 * The document and frame records carry every field that any part uses: the print
 * settings, the name at open and the format bar extent (shell), the history byte count
 * (history), and the source depth of each frame (frame manager).
 */
#ifndef SK_DOC_H
#define SK_DOC_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>
#include "pixhub.h"
#include "tiles.h"

typedef struct HistRecord HistRecord; /* an undo record (app/history/hist.h) */
typedef struct ViewRecord ViewRecord; /* an edit view (the edit views define it) */

/* The leading fields of every ViewRecord, in this order: the edit views define the whole
   record and begin it with these. The shell renumbers a view's document and closes its
   window through them. */
typedef struct ViewRecordHead {
    int32_t document;    /* index of the document in the document table */
    int32_t frame;       /* index of the frame of that document */
    HWND window;         /* the view window */
    int32_t windowState; /* 0 normal, 1 minimised, 2 maximised */
} ViewRecordHead;

/* ---------------------------------------------------------------------------
 * Frames
 * ------------------------------------------------------------------------- */

/* KomaRecord.flags */
#define KOMA_TRANSPARENT 0x01   /* the transparent colour is in use */
#define KOMA_USERINPUT 0x02     /* the animation waits for input at this frame */
#define KOMA_INTERLACE 0x04     /* saved interlaced */
#define KOMA_DISPOSE_SHIFT 3    /* bits 3-5: disposal method 0-7, as the format defines */
#define KOMA_DISPOSE_MASK 0x38
#define KOMA_DELETED 0x40       /* put aside: skipped by saving, canvas fitting and playing */
#define KOMA_TRIMMED 0x80       /* history records were dropped by the undo limit */

/* KomaRecord.queuedFlags */
#define KOMA_QUEUED 0x01        /* queuedImage waits to become the frame image */

/* One frame ("koma") of a document: an element of DocRecord.frames. */
typedef struct KomaRecord {
    TileImage *image;         /* 24-bit colour image, width x height; owned */
    Plane *alpha;             /* 8-bit alpha (255 opaque); null = opaque; owned */
    TileImage *keyMask;       /* cache: white where the pixel has the transparent colour; owned */
    TileImage *compShown;     /* cache, composite kind 1: the canvas as the animation shows this frame; owned */
    TileImage *compBefore;    /* cache, composite kind 0: this frame over the previous one as shown; owned */
    TileImage *compDisposed;  /* cache, composite kind 2: the canvas after this frame's disposal; owned */
    TileImage *playPatch;     /* the animation preview's patch; owned */
    uint32_t queuedFlags;     /* KOMA_QUEUED while queuedImage waits */
    BMIF *queuedImage;        /* packed DIB queued by an effect preview (RasMalloc); owned */
    int32_t x;                /* offset on the canvas, pixels; may be negative until the canvas is fitted */
    int32_t y;                /* same, downwards */
    int32_t width;            /* the image's width */
    int32_t height;           /* the image's height */
    HistRecord *histOldest;   /* first record of the undo list; null when empty */
    HistRecord *histCurrent;  /* the record the frame's state corresponds to; null = nothing applied */
    HistRecord *histSaved;    /* histCurrent at the last save (compared, never followed) */
    int32_t histBytes;        /* bytes held by the frame's history */
    int32_t histCount;        /* records in the list, group marks included */
    uint32_t flags;           /* KOMA_* bits */
    COLORREF keyColor;        /* transparent colour, 0x00BBGGRR */
    int32_t delay;            /* display time, 1/6000 s */
    char *comment;            /* frame comment (RasMalloc) or null; owned */
    int32_t sourceBits;       /* bits per pixel of the picture the frame was made from */
} KomaRecord;

/* ---------------------------------------------------------------------------
 * Documents
 * ------------------------------------------------------------------------- */

/* DocRecord.flags */
#define DOC_MODIFIED 0x01       /* changed outside the history (new picture, frame-manager edit, ...) */
#define DOC_LOOP 0x02           /* the animation repeats */
#define DOC_LOCALPALETTE 0x04   /* each frame keeps its own palette when saved */

/* DocRecord.printFlags */
#define DOC_PRINT_SETUP 0x01    /* the print settings below have been set up */

/* One open document: an element of the document table, named by its index. */
typedef struct DocRecord {
    char name[512];           /* full path, or "untitled" for a new picture */
    char openName[512];       /* the path it was opened from; emptied by the first save */
    int32_t viewCap;          /* capacity of views */
    int32_t viewCount;        /* views showing this document */
    ViewRecord **views;       /* its views (RasMalloc array, doubling from 2) */
    int32_t frameCap;         /* capacity of frames */
    int32_t frameCount;       /* frames */
    KomaRecord *frames;       /* frame array (RasMalloc, doubling from 2; new entries zeroed) */
    int32_t canvasWidth;      /* logical screen of an animation, pixels */
    int32_t canvasHeight;
    int32_t resX;             /* dots per 100 inches (7200 = 72 dpi) */
    int32_t resY;
    uint32_t printFlags;      /* DOC_PRINT_* */
    double mmPerPixelX;       /* 2540 / resX */
    double mmPerPixelY;       /* 2540 / resY */
    double marginLeft;        /* millimetres on the paper (5.0 when set up) */
    double marginTop;
    int32_t pageCount;        /* prepared print images */
    TileImage **pages;        /* the prepared print images (RasMalloc array) or null; owned */
    uint32_t flags;           /* DOC_* bits */
    int32_t loopCount;        /* repetitions (0 = endless, as the format defines) */
    int32_t saveType;         /* type index the document is saved as */
    char *author;             /* the five file texts: RasMalloc strings or null; owned */
    char *title;
    char *copyright;
    char *software;
    char *description;
    int32_t infoKind;         /* picture-info kind of the load record; 0 none */
    void *info;               /* picture-info block (RasMalloc) or null; owned */
    int32_t barWidth;         /* format bar extent recorded while this document is current */
    int32_t barHeight;
} DocRecord;

/* The table: documents 0 .. DocCount() - 1. The pointers stay valid until a document is
   added or removed. */
int DocCount(void);
DocRecord *DocGet(int doc);                       /* null outside the table */
KomaRecord *DocGetFrame(int doc, int frame);      /* null outside the table or the frames */
int DocCurrent(void);                             /* the current view's document, 0 without a view */
int DocHasFrames(int doc);                        /* 1 when the document exists and has a frame */
void DocTableInit(void);
void DocTableFree(void);                          /* shutdown: frees every document without asking */

int DocAddSlot(void);                             /* 1 when a zeroed record was appended (last index) */
/* Appends a frame made from copies of the picture (as a 24-bit TileImage), the alpha bytes
   (width x height, bottom-up, as a Plane) and the comment; the caller keeps its blocks.
   With progress and the indicator shown, the conversion reports through
   DocAddFrameProgress(total, base, ...). 1, or 0 with the frame count unchanged. */
int DocAddFrame(int doc, const BMIF *image, const BYTE *alpha, int x, int y, int interlace,
                int transparent, COLORREF keyColor, int delay, int userInput, int disposal,
                const char *comment, int withProgress, int progressTotal, int progressBase);
int DocAddFrameProgress(int total, int base, int tileCount, int tilesDone);
/* tests: converters that fail in place of the real ones (null: the real ones) */
void DocSetConvertersForTest(TileImage *(*tiles)(const BMIF *), Plane *(*plane)(int, int, const BYTE *));
int DocDeleteFrame(int doc, int frame);           /* 0 for an index outside the frames */
void DocFreeFrameContents(KomaRecord *koma);      /* frees what the frame owns but its history */
void DocFitCanvas(int doc);
void DocDestroy(int doc, OPENFILENAMEA *dialog);  /* removes a document, its views and frames, without asking */
void DocSetName(int doc, const char *name);
void DocRetitle(int doc);
void DocMakeTitle(int doc, int viewPosition, char *out, int size); /* the title of the doc's view */

/* A document's own list of views (the edit views call these when a view is made and
   destroyed). */
int DocAddView(int doc, ViewRecord *view);        /* 0 when the list cannot grow */
void DocRemoveView(int doc, ViewRecord *view);

/* Queued frame images: an effect's preview puts its picture into the frame at once;
   a picture that cannot be converted stays queued (with the old image in place) and is
   tried again before the next paint, command, save or undo. */
int DocQueueFrameImage(int doc, int frame, BMIF *dib); /* the frame takes dib; 1 when it is in the frame */
int DocApplyQueuedImage(int doc, int frame);      /* 1 when nothing waits afterwards */
void DocApplyAllQueued(void);
void DocDropQueuedImages(void);                   /* frees every queued picture */

/* ---------------------------------------------------------------------------
 * Opening pictures
 * ------------------------------------------------------------------------- */
int DocOpenCommand(HWND owner, HWND viewParent, OPENFILENAMEA *dialog, int pictureList);
int DocPickerOpen(const char *title, OPENFILENAMEA *dialog, int multiSelect);
char **DocPickerGetFiles(int *count); /* the list stays viewpick's until OpPicFileEpilogue */
int DocOpenChosen(HWND owner, HWND viewParent, OPENFILENAMEA *dialog);
int DocOpenFile(HWND owner, OPENFILENAMEA *dialog);
int DocLoadWhole(HWND progressOwner, int doc, const char *path);
int DocLoadFrameByFrame(HWND progressOwner, int doc, const char *path);
int DocTakeFrames(HWND progressOwner, int doc, RasFileData *data);
int CALLBACK DocLoadProgress(int total, int done);
int DocCloseAll(HWND owner);                      /* every document closed without asking (tests) */
const char *DocOpenedName(int i);                 /* names opened so far in this run (tests) */
int DocOpenedCount(void);

/* ---------------------------------------------------------------------------
 * Saving and closing (docsave.cpp)
 * ------------------------------------------------------------------------- */
/* Writes the current document under its name: 1 when written. An untitled one sends
   Save As instead (0). The old file is replaced only after the whole write succeeded. */
int DocSave(HWND owner, OPENFILENAMEA *dialog);
void DocSaveAs(HWND owner, OPENFILENAMEA *dialog);  /* the Save As command; ends by sending Save */
/* 1 when the document was closed; 0 when it was kept (Cancel, or a save that did not happen). */
int DocClose(HWND owner, int doc, OPENFILENAMEA *dialog);
/* Asks for each modified document: 1 when every document is gone, 0 when one was kept. */
int DocCloseAll(HWND owner, OPENFILENAMEA *dialog);
int DocSaveTypeOfName(const char *path);          /* type by extension, else the format combo's */
void DocSetExtension(char *path512, int type);
void DocFixExtension(char *path512);              /* the combo's type when the extension names none */
UINT_PTR CALLBACK DocSaveAsHook(HWND w, UINT msg, WPARAM wp, LPARAM lp);
int DocSaveAsTypeChanged(HWND dialog, const OFNOTIFYA *note);
/* tests: a writer in place of RasFileSaveDataWithType (null: the real one) */
void DocSetSaverForTest(int (*saver)(const char *path, int flag, RasFileData *data, int type));

/* ---------------------------------------------------------------------------
 * Tool commands: the record and its handler slots
 * ------------------------------------------------------------------------- */
typedef int (*CmdSelectProc)(void);
typedef int (*CmdDownProc)(HWND view, int x, int y, int button);
typedef int (*CmdMoveProc)(HWND view, int x, int y, int inside);
typedef void (*CmdHoverProc)(HWND view, int x, int y, int inside);
typedef int (*CmdUpProc)(HWND view, int x, int y, int flag);
typedef void (*CmdRunProc)(void);   /* the Up slot of a mouse-mode-0 command */
typedef int (*CmdCharProc)(HWND view, int ch, LPARAM keyData);
typedef int (*CmdDeselectProc)(void);
typedef int (*CmdCursorProc)(int x, int y);
typedef int (*CmdCtlSizeProc)(int *w, int *h);
typedef void (*CmdCtlCreateProc)(HWND palette, int x, int y);
typedef void (*CmdCtlCommandProc)(void);

typedef struct CmdRecord {
    uint32_t flags;             /* bit 0 control item, bit 1 toggle, bit 2 checked */
    uint32_t condition;         /* bits 0-11 option panels, 12-19 enable conditions */
    int32_t state;              /* button state last drawn (CmdState*) */
    int32_t prevState;          /* the state before the last change */
    int32_t group;              /* 1 File .. 8 View */
    int32_t cursor;             /* 1-based cursor cache index, 0 none */
    int32_t imageGroups;        /* image groups loaded (0..2) */
    int32_t normal[4];          /* image-list entries: pressed, raised, up, disabled */
    int32_t checked[4];         /* the same for the checked look */
    int32_t width, height;      /* button size; 0 x 0 without images */
    int32_t palette, slot;      /* where a palette shows it (-1 none) */
    int32_t mouseMode;          /* 0 action, 1 point, 2 drag, 3 arc, 4 region, 2048 point list */
    CmdSelectProc select;       /* command becomes current */
    CmdDownProc down;           /* button pressed in a view */
    CmdMoveProc move;           /* captured move */
    CmdHoverProc hover;         /* uncaptured move */
    CmdUpProc up;               /* button released; for mode 0 the action (CmdRunProc) */
    CmdCharProc chr;            /* WM_CHAR in a view */
    CmdDeselectProc deselect;   /* command stops being current */
    CmdCursorProc cursorProc;   /* cursor for a view point, 0 = own cursor */
    CmdCtlSizeProc ctlSize;     /* control items: size */
    CmdCtlCreateProc ctlCreate; /* control items: create in a palette */
    CmdCtlCommandProc ctlCommand; /* control items: WM_COMMAND notifications */
    char displayName[64];       /* in the current language */
} CmdRecord;

#endif /* SK_DOC_H */
