/*
 * sksub application shell: the records and functions the shell's own files share.
 * Nothing here is exported from sksub.dll (its one export is SKdllMain); the views,
 * history and paint parts of the library call these by name.
 */
#ifndef SKSHELL_H
#define SKSHELL_H

#include <windows.h>
#include <stdint.h>
#include <commdlg.h>
#include "pixhub.h"
#include "zlvlog.h"
/* the shell's helper libraries */
#include "settings.h"   /* AppIni, the settings file */
#include "screen.h"     /* screen size and work area */
#include "strutil.h"
#include "cursors.h"
#include "imglist.h"
/* the support libraries */
#include "zlvvm.h"      /* messages with data between processes */
#include "zlvutil.h"    /* message boxes, pop-up menus, language flag */
#include "zlvole.h"     /* OLE start and stop, shell folders, shortcut targets */
#include "doc.h"

/* ---------------------------------------------------------------------------
 * Product mode and the start-up services (startup.cpp)
 * ------------------------------------------------------------------------- */
typedef struct AppProduct {
    int mode;                 /* the mode number as passed in (1 viewer, else paint) */
    const char *shortName;    /* "Glimmo" / "Sketchery": log, settings and help file names */
    const char *className;    /* main window class: the single-instance key */
    const char *displayName;  /* main window title and the "%s" of start-up messages */
    const char *authorLine;   /* default author text of new pictures */
    const char *creatorText;  /* software text written into saved files */
} AppProduct;

int AppSetProductMode(int mode);
const AppProduct *AppGetProduct(void);
int AppIsJapanese(void);
void AppSetJapanese(int on);
int AppCanSwitchLanguage(void);
const char *DlgMakeName(const char *base);       /* static buffer, next call overwrites */
const char *AppProgramFolder(void);              /* ends with a backslash */
const char *AppLauncherPath(void);
void AppSetProgramFolder(const char *launcherPath); /* folder = path up to its last backslash */
HINSTANCE AppLauncherModule(void);
const char *AppPluginSelection(void);            /* the raster core's plug-in list, scrambled */
HINSTANCE AppModule(void);                       /* sksub's own module (resources) */
void AppSetModules(HINSTANCE self, HINSTANCE launcher);
int AppDisplayDepth(void);
void AppSetDisplayDepth(int bits);
void AppGetWorkArea(int *x, int *y, int *w, int *h);
void AppRefreshWorkArea(void);
int AppRestart(const char *argument);
int AppStartProgramInFolder(const char *exeName, const char *argument);
int AppHandOverFiles(HWND running, const char *commandLine);
/* Next file of a command line at *cursor into out (512 bytes): a name without a
   backslash is taken in the program folder, a shortcut replaced by its target. Names that
   do not fit are passed over. 0 when no name is left. */
int AppNextCommandLineFile(char *out512, const char **cursor);
void AppOpenCommandLineFiles(const char *commandLine);
int AppRegisterMainClass(void);
int AppCreateMainWindow(void);
void AppShowSplash(void);
void DocOpenByName(const char *name);
void DocOpenNow(const char *name);
void DocSetDialogPath(const char *name);
void DocSetDialogPathFromRecent(int n);
int DocOpenQueueCount(void);                     /* names waiting for start-up to finish */
void AppDepthMessage(HWND owner);
/* Hands the settings library what it needs of the shell: the product's names, the
   shortcut table's defaults and names, and the application-data folder (null: the
   user's, through zlvOle; tests give a folder of their own). */
void AppSetSettingsHooks(int(WINAPI *appDataFolder)(int code, char *out));

/* ---------------------------------------------------------------------------
 * Main window (mainwnd.cpp)
 * ------------------------------------------------------------------------- */
LRESULT CALLBACK AppMainWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
HWND AppMainWindow(void);
HWND AppViewArea(void);
HWND AppAttrBar(void);
int AppIsViewMaximized(void);
void AppSetViewMaximized(int on);
void AppSetToolColumns(HWND main, int columns);
HWND AppTopLevelWindow(HWND w);
int AppArrangeViews(HWND owner, int vertical);
void AppLayoutChildren(HWND main);
int AppScanRunning(void);
void AppSetScanRunning(int on);
int AppTakeDibBlock(HGLOBAL block);              /* 0 when the block is refused */
int AppCheckPackedDib(const void *data, SIZE_T size); /* 1 when header and sizes fit */
int AppCheckHandOverRecord(const ZlvVMRecord *record, int blockSize); /* 1 when it is a path to open */
typedef struct AppLayout { RECT pal[4]; RECT attr; RECT view; } AppLayout;
void AppComputeLayout(int clientW, int clientH, AppLayout *out);

/* ---------------------------------------------------------------------------
 * Tool command registry (cmdtable.cpp)
 * ------------------------------------------------------------------------- */
#define CMD_COUNT 108
#define CMD_PAN 52

/* condition flags as passed to registration */
#define CMDC_DOC 0x1000
#define CMDC_SEL 0x10000
#define CMDC_CLIP 0x20000
#define CMDC_UNDO 0x100000
#define CMDC_REDO 0x200000
#define CMDC_PREV 0x1000000
#define CMDC_NEXT 0x2000000
#define CMDC_UNVIEWED 0x4000000
/* the packed condition bits of the record */
#define CMDB_DOC (1u << 12)
#define CMDB_SEL (1u << 13)
#define CMDB_CLIP (1u << 14)
#define CMDB_UNDO (1u << 15)
#define CMDB_REDO (1u << 16)
#define CMDB_PREV (1u << 17)
#define CMDB_NEXT (1u << 18)
#define CMDB_UNVIEWED (1u << 19)
#define CMDB_PANELS 0xFFFu

#define CMDF_CONTROL 0x1
#define CMDF_TOGGLE 0x2
#define CMDF_CHECKED 0x4

enum { CmdStateDisabled = 1, CmdStateUp = 2, CmdStateHot = 3, CmdStatePressed = 4 };


typedef struct CmdInfo {        /* the fixed description of one command */
    int id;
    const char *name;           /* button image and cursor base name */
    const char *checkedName;    /* image of the checked look (null = name) */
    int group;
    int mouseMode;
    uint32_t conditions;        /* registration flags (CMDC_*) plus panel bits */
    int toggle;
    const char *english;
    const char *japanese;
} CmdInfo;

const CmdInfo *CmdGetInfo(int id);
CmdRecord *CmdGetRecord(int id);                  /* null outside 0..107 */
int CmdRegisteredCount(void);
void CmdRegisterAll(void);
void CmdSetDisplayNames(void);
void CmdSetDisplayName(int id, const char *text);
void CmdFreeResources(void);
int CmdImageList(void);
int CmdGetCurrent(void);
int CmdGetPrevious(void);
void CmdSetPrevious(int id);
void CmdSetCurrentRaw(int id);                    /* current = previous = id (start-up, tests) */
int CmdIsChecked(int id);
void CmdSetChecked(int id, int on);
CmdSelectProc CmdGetSelectHandler(void);
CmdDownProc CmdGetDownHandler(void);
CmdMoveProc CmdGetMoveHandler(void);
CmdHoverProc CmdGetHoverHandler(void);
CmdUpProc CmdGetUpHandler(void);
CmdCharProc CmdGetCharHandler(void);
CmdDeselectProc CmdGetDeselectHandler(void);
HCURSOR CmdGetCursor(int x, int y);
HCURSOR CmdGetOwnCursor(int id);
void CmdUpdateCursor(void);
const char *CmdGetDisplayName(int id);
void CmdInvalidateButton(int id);
void CmdSetPaletteWnd(HWND w, int palette);
HWND CmdGetPaletteWnd(int palette);
void CmdSelect(int id);
void CmdClickProtocol(int id);                    /* the click of a palette button: select/run */
void CmdToggleProtocol(int id);
int CmdCallSelect(void);
int CmdCallDeselect(void);
const char *CmdGroupName(int group);
int CmdRunCount(int id);                          /* how often the command's action ran (tests) */

/* settings-backed option values the option panels edit */
int IniGetLineWidth(void);
int IniGetLineWidthSpecial(void);
int IniGetLineEnd(void);
int IniGetLineEndSpecial(void);
int IniGetLinePattern(void);
int IniGetLinePatternSpecial(void);
int IniGetFillType(void);
int IniGetFillWidth(void);
int IniGetFillSD(void);
int IniGetBrushType(void);
int IniGetBrushHatch(void);
int IniGetCopyType(void);
int IniGetTrimOpt(void);
void IniGetBrushPicturePath(char *buffer);
BMIF *IniGetBrushPicture(void);
void IniFreeBrushPicture(void);

/* ---------------------------------------------------------------------------
 * Button images (btnimage.cpp)
 * ------------------------------------------------------------------------- */
int CmdLoadButtonBitmaps(int id, const char *image, const char *checkedImage, int *w, int *h);
int CmdLoadButtonImages(int list, HINSTANCE module, const char *bitmapName, int *raised,
                        int *pressed, int *up, int *disabled, int *w, int *h);
int CmdLoadCheckedImages(int list, HINSTANCE module, const char *bitmapName, int *raised,
                         int *pressed, int *up, int *disabled, int *w, int *h);
int CmdMakeCheckedImages(int list, const BMIF *image, int *raised, int *pressed, int *up,
                         int *disabled, int *w, int *h);
int CmdSetButtonBitmap(int id, const char *base);
int CmdSetButtonText(int id, const char *base, int x, int y, const char *text);
BMIF *CmdCopyBmif(const BMIF *image);
BMIF *CmdMapButtonColors(const BMIF *image);
void CmdMapDesignColors(BMIF *image);
BMIF *CmdTo24(const BMIF *image);                 /* new 24-bit copy, caller frees */
BMIF *CmdMakeRaisedImage(const BMIF *image);
BMIF *CmdMakePressedImage(const BMIF *image);
BMIF *CmdMakeDisabledImage(const BMIF *image);
void CmdHatchFace(BMIF *image);
void CmdDrawButtonBmif(HDC dc, const BMIF *image, int x, int y, int w, int h);
BMIF *CmdLoadBitmapResource(HINSTANCE module, const char *name); /* 24-bit BMIF or null */
int CmdIsFace(const BYTE *bgr);

/* ---------------------------------------------------------------------------
 * Tool palettes (palette.cpp)
 * ------------------------------------------------------------------------- */
#define PAL_MAX_ENTRIES 108
typedef struct PalEntry {
    int32_t id;                 /* command id */
    int32_t x, y;               /* position in the palette */
    int32_t xr, yb;             /* offset from the right / bottom edge (negative), 0 = none */
    int32_t anchored;           /* position follows the right edge */
    int32_t separator;          /* a separator follows this entry */
} PalEntry;

typedef struct PalLayout {
    HWND window;                /* bound palette window */
    int32_t count;              /* entries */
    int32_t slot;               /* buttons placed so far (gaps in palette 3 round it up) */
    int32_t width, height;      /* extent of the buttons */
    int32_t maxW, maxH;         /* where the option panels start */
    int32_t x, y;               /* next button position */
    PalEntry entries[PAL_MAX_ENTRIES];
} PalLayout;

void CmdLayoutPalettes(int vertical);
PalLayout *CmdGetPaletteLayout(int palette);
void CmdPaletteAdd(int palette, int id, int grows);
void CmdPaletteAddGap(int palette);
void CmdPaletteAddOrGap(int id);
void CmdLayoutFormatBar(void);
int CmdOnFormatBar(int id);
int CmdGetPaletteExtent(int palette, int windowWidth, int *w, int *h);
int CmdComputeState(int id, int state);
void CmdDrawButton(HDC dc, int id, int state);
void CmdDrawIfChanged(HDC dc, int id, int state);
void CmdDrawButtonState(HDC dc, int id, int state);
void CmdRedrawButton(int id, int state);
void CmdRedrawAllButtons(void);
void CmdRefreshClipboardButtons(void);
void CmdShowOptionBars(int id);
void CmdDestroyOptionBars(void);
void CmdResetOptionBars(void);
int CmdFindButton(int id, int *palette, int *slot);
int CmdGetButtonRect(int id, int *palette, RECT *r);   /* palette client rectangle */
int CmdClick(int id);
void CmdClampToButton(int id, POINT *pt);
int CmdPopupMenu(HWND w, int x, int y);
HMENU CmdBuildPopupMenu(void);                    /* caller destroys */
int CmdRunPopupChoice(int choice);
LRESULT CALLBACK ToolPaletteWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
HFONT CmdGetPaletteFont(void);
void CmdCreatePaletteFont(void);
void CmdDeletePaletteFont(void);
int CmdPaletteWindowCount(void);
void CmdResetPaletteWindowCount(void);

/* ---------------------------------------------------------------------------
 * The format bar (formatbar.cpp)
 * ------------------------------------------------------------------------- */
void CmdSelectFileType(int typeIndex, int force); /* shows the type when forced or changed */
int CmdGetFileType(void);                         /* the save type the format combo shows */
void CmdSetTypeRefresh(int on);                   /* a type change redraws the current document */
int DocTypeShowsBefore(int type);                 /* earlier frames can show through (the views') */
int DocTypeHasFrameAttrs(int type);
int DocSaveableType(int type);                    /* the type shown and saved in its place */
int CmdFormatComboSize(int *w, int *h);           /* command 54's handlers */
void CmdCreateFormatCombo(HWND palette, int x, int y);
void CmdFormatComboChanged(void);
void CmdFillFormatCombo(HWND palette);            /* after a language change */
void CmdSetFormatComboFont(HWND palette);
void CmdShowFormatCommands(int type);             /* rebuilds the bar and shows the frame's state */
void CmdLayoutFormatCommands(int type);           /* only lays the bar's commands out */

/* ---------------------------------------------------------------------------
 * Menus (menu.cpp)
 * ------------------------------------------------------------------------- */
void MenuMakeLabel(char *out, const char *label, char mnemonic, int dialog);
void MenuCreateBar(void);
void MenuBuildFile(void);
void MenuBuildEffect(void);
void MenuBuildEnvironment(void);
void MenuBuildWindow(void);
void MenuBuildHelp(void);
int MenuFindPopup(HMENU bar, const char *label);
void MenuRefresh(void);
void MenuRebuild(void);
void MenuAddRecentFile(const char *name);
void MenuRemoveRecentFile(const char *name);
UINT MenuGrayIfNoDoc(UINT flags);
void MenuSetMaxMirror(int on);
void MenuCopyViewSysMenu(HMENU popup);
void MenuCopySysMenuOf(HMENU popup, HWND window); /* the copy of window's system menu */
void MenuSysMirrorCommand(int id);
void MenuAddViewList(HMENU popup);
HMENU MenuGetBar(void);
void MenuReset(void);                             /* forget the bar (window destroyed) */

/* ---------------------------------------------------------------------------
 * Shortcut keys (shortcut.cpp)
 * ------------------------------------------------------------------------- */
/* the table lives in the settings block (AppIni.shortcut), which reads and writes it */
#define KEY_ENTRIES INI_SHORTCUT_COUNT
#define KEYF_CTRL INI_KEY_CTRL
#define KEYF_SHIFT INI_KEY_SHIFT
#define KEYF_FIXED INI_KEY_FIXED
typedef IniShortcut KeyEntry;
KeyEntry *CmdKeyTable(void);
void CmdKeySetDefaults(void);
void CmdKeyAssignFree(void);
int CmdKeyDown(int vk);
int CmdKeyLookup(int vk, int shift, int ctrl);
int CmdKeyViewAction(int entry);
void CmdKeyFormat(char *out, int entry);
int CmdKeyParseName(const char *name);
int CmdKeyFindEntry(const char *name);
void CmdKeySetFixed(int entry);
const char *CmdKeyName(int key);
const char *CmdKeyEntryName(int entry);
int CmdKeyMatches(int entry, int vk, int shift, int ctrl);
int CmdShowShortCutKeyDlg(HWND owner);
int CmdShowShortCutEditDlg(HWND owner);

/* ---------------------------------------------------------------------------
 * Help pop-up (popuphelp.cpp)
 * ------------------------------------------------------------------------- */
int PopupHelpArm(HWND w, int x, int y, const char *text, int l, int t, int r, int b,
                 HWND anchor, int ax, int ay, int delay, int enable);
int PopupHelpShowAt(HWND w, int x, int y, const char *text, int l, int t, int r, int b,
                    HWND anchor, int ax, int ay, int enable);
int PopupHelpShow(HWND w, int x, int y, const char *text, int l, int t, int r, int b, int enable);
int PopupHelpShowDelay(HWND w, int x, int y, const char *text, int l, int t, int r, int b,
                       int delay, int enable);
void PopupHelpHide(void);
HWND PopupHelpWindow(void);
const char *PopupHelpText(void);

/* ---------------------------------------------------------------------------
 * Shell utilities and the picker pop-up (uiutil.cpp)
 * ------------------------------------------------------------------------- */
typedef struct PopupPickerItem {
    int32_t contentW, contentH;                 /* filled by the caller */
    int32_t cellL, cellT, cellR, cellB;         /* filled by the layout */
    int32_t contL, contT, contR, contB;         /* filled by the layout */
    int32_t value;                              /* handed to the select callback */
} PopupPickerItem;
typedef void (*PopupPickerDrawProc)(HDC dc, const PopupPickerItem *item);
typedef void (*PopupPickerSelectProc)(int value);

void BusySet(HWND w, int on);
HWND BusyWindow(void);
void UiPumpMessages(void);
void UiMakeLogFont(LOGFONTA *lf, int width, int height, int weight, int italic, int escapement,
                   const char *face);
void UiFillRect(HDC dc, COLORREF colour, int l, int t, int r, int b);
void UiDrawBevel(HDC dc, int x, int y, int w, int h, int lines, COLORREF tl, COLORREF br);
void UiDrawShadeFrame(HDC dc, int x, int y, int w, int h, int lines, COLORREF a, COLORREF b);
typedef struct UiRect { int32_t x, y, w, h; } UiRect;
void UiRectUnion(UiRect *r, const UiRect *other);
void UiRectSetEmpty(UiRect *r);
void UiDrawDib(HDC dc, int x, int y, int w, int h, const BITMAPINFO *hdr, const void *bits,
               int sx, int sy, int sw, int sh);
void UiDrawDibSmooth(HDC dc, int x, int y, int w, int h, const BITMAPINFO *hdr, const void *bits,
                     int sx, int sy, int sw, int sh);
BMIF *UiBitmapToDib(HBITMAP bitmap);
BMIF *UiNewDibForBitmap(HBITMAP bitmap);
/* folder, one backslash and name into out (outSize bytes); 0 (out empty) when the whole
   path does not fit or is too short to name a file. */
int StrJoinPath(const char *folder, const char *name, char *out, int outSize);
void UiSetAppIcon(HWND w);
OPENFILENAMEA *OptFileDlgRecord(void);
char *OptFileDlgName(void);                       /* the record's 512-byte file name */
char *OptFileDlgFolder(void);                     /* the start folder (512 bytes) */
int PopupPickerLayout(PopupPickerItem *items, int count, int columns, int *w, int *h);
int PopupPickerOpen(HWND owner, int x, int y, int columns, int count, const PopupPickerItem *items,
                    PopupPickerDrawProc draw, PopupPickerSelectProc select);
int PopupPickerIsOpen(void);
HWND PopupPickerWindow(void);
void UiSetDrawDib(void *handle);                  /* DrawDib handle while the display has 8 bits */

/* ---------------------------------------------------------------------------
 * Progress indicator (progress.cpp)
 * ------------------------------------------------------------------------- */
typedef struct ProgParams {
    HWND owner;                 /* window disabled while shown (when asked) */
    const char *title;          /* kept, not shown */
    int32_t minimum, maximum;   /* range */
    int32_t disableOwner;       /* disable the owner while shown */
    int32_t cancellable;        /* show a Stop button and pump messages on each poll */
} ProgParams;
int ProgBegin(const ProgParams *p);
void ProgSetPos(int32_t position);
int ProgIsActive(void);
void ProgEnd(void);
void ProgPoll(void);
int ProgPercentTenths(int32_t position, int32_t minimum, int32_t maximum);
void ProgFormat(char *out, int32_t position, int32_t minimum, int32_t maximum);
HWND ProgWindow(void);
HWND ProgStopWindow(void);

#endif
