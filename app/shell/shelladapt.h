/*
 * Services the shell takes from the support libraries and from the shell's own helper
 * libraries. The string helpers, the cursor cache and the image lists are the real ones;
 * for the settings file, the screen metrics, zlvVM, zlvutil and zlvOle the adapt_*.cpp
 * files of this folder stand in under the same names until those libraries link; each
 * adapter file says what it stands in for, so that it can be dropped then.
 */
#ifndef SKSHELLADAPT_H
#define SKSHELLADAPT_H

#include <windows.h>
#include <stdint.h>
#include "pixhub.h"

/* ---- settings block (adapt_settings.cpp) ---- */
#define INI_JAPANESE (1u << 0)
#define INI_COMMANDHELP (1u << 2)
#define INI_VIEWTITLEHELP (1u << 3)
#define INI_NEEDBACKUP (1u << 4)
#define INI_USEMAXIMIZE (1u << 11)
#define INI_EDITVIEWONGRID (1u << 16)
#define INI_USEMENUV270 (1u << 17)
#define INI_USEFILEMENU (1u << 18)
#define INI_ABLE1LOWMENU (1u << 19)
#define INI_VIEWCHGCOLORBEFORE (1u << 23)
#define INI_VIEWWITHHALFTONE (1u << 24)
#define INI_USEBIGEXTENT (1u << 30)
#define INI2_EXPANDOPENDIR (1u << 2)
#define INI2_USEEDITVIEWPOPUP (1u << 3)

typedef struct IniSettings {
    int32_t mode;               /* product mode (first word) */
    uint32_t flags;             /* INI_* bits */
    uint32_t flags2;            /* INI2_* bits */
    int32_t editX, editY, editWidth, editHeight; /* main window place */
    int32_t toolCmdVRow;        /* columns of the vertical tool palette */
    int32_t editViewGridSize;   /* grid step, 1..100 */
    int32_t viewHalfToneMax;
    int32_t tryViewColor, backViewColor, editViewColor, beforeViewColor; /* -1 none */
    int32_t tiffSaveAlgorithm;
    int32_t viewWithBefore, viewForceBefore, decompactSameBack, selectSmartZoom; /* toggles */
    int32_t interlaceUsually, useTransparent;
    COLORREF transparent;
    int32_t undoMax;
    int32_t lineWidth, lineWidthSpecial, lineEnd, lineEndSpecial, linePattern, linePatternSpecial;
    int32_t fillType, fillWidth, fillSD, brushType, brushHatch, copyType, trimOpt;
    char brushPicture[512];
    char useAnimationCursor[512];
    char recent[8][512];        /* recent files, entry 0 newest, ends at the first empty */
    char author[256];
} IniSettings;

IniSettings *IniGet(void);
void IniZero(void);
void IniSetDefaults(void);      /* defaults, shortcut defaults and free keys */
int IniLanguageFromFile(int *japanese); /* 1 when the file has a JapaneseSystem line */
void IniLoad(void);
int IniSave(void);
const char *IniFilePath(void);  /* the settings file's full path */
void IniSetFolderOverride(const char *folder); /* tests: keep the file in this folder */

/* ---- string helpers, cursors and image lists: the shell's helper libraries ---- */
#include "strutil.h"
#include "cursors.h"
#include "imglist.h"

/* ---- screen metrics (adapt_screen.cpp, until the settings library links) ---- */
void ScrGetScreenSize(int *w, int *h);
void ScrGetWorkArea(int *x, int *y, int *w, int *h);

/* ---- inter-process messages (adapt_vm.cpp, stands in for zlvVM) ---- */
#define ZLVVM_MSG_ARRIVED 0x500
#pragma pack(push, 1)
typedef struct ZlvVMRecord {
    uint32_t receiver;          /* window the message is for */
    uint32_t message;           /* message to act on */
    uint32_t wParam, lParam;    /* carried unchanged */
    uint32_t sender;            /* sending window */
    uint32_t dataSize;          /* data bytes after the header */
    uint32_t data;              /* 0 in the file; address of the data in memory */
} ZlvVMRecord;
#pragma pack(pop)
static_assert(sizeof(ZlvVMRecord) == 28, "zlvVM header is 28 bytes");
int ZlvVMPrologue(HWND w);
int ZlvVMEpilogue(HWND w);
int ZlvVMSendMessage(HWND sender, HWND receiver, UINT msg, WPARAM wp, LPARAM lp, const void *data,
                     int size);
int ZlvVMTranslateMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp, ZlvVMRecord **record,
                          int *fileSize);
const char *ZlvVMgetTempDir(void);

/* ---- zlvutil and zlvOle pieces (adapt_util.cpp) ---- */
int ZlvMsgBox(HWND owner, const char *text, const char *title, UINT type, int japanese);
int ZlvUtilChgOption(int japanese, int option);
int DirListInitialize(void);
int ZlvTrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                      const RECT *none);
int ClipAndDragInitialize(int a, int b, int c, int d, int e);
int ClipAndDragEpilogue(void);

#endif
