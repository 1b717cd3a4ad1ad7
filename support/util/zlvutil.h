/*
 * zlvutil: small user-interface services shared by the application, the open-picture
 * dialog and the companion programs: the library's language flag, message boxes and
 * small question dialogs in the chosen language, the system family code, a pop-up menu
 * call that frees its menu, scroll-bar helpers and a splitter bar.
 *
 * Texts given to the message boxes and dialogs are byte strings: Shift-JIS (CP932) when
 * the language is Japanese, the system's code page otherwise.
 */
#ifndef ZLVUTIL_H
#define ZLVUTIL_H

#include <windows.h>
#include <commctrl.h>
#include <winnetwk.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- language, message boxes, small dialogs (util_lang.cpp, util_dialogs.cpp) ---- */

/* Language flag values. */
#define ZLV_LANG_ENGLISH 0
#define ZLV_LANG_JAPANESE 1

/* System family codes of ZlvGetWindowsKind; bit 0x20 = NT family, 0x10 = 9x family. */
#define ZLV_KIND_9X_OTHER 0x10
#define ZLV_KIND_95 0x11
#define ZLV_KIND_98 0x12
#define ZLV_KIND_ME 0x13
#define ZLV_KIND_NT_OLD 0x20
#define ZLV_KIND_NT3 0x21
#define ZLV_KIND_NT4 0x22
#define ZLV_KIND_NT5_UP 0x23

/* GetYesAllNo2 answers. */
#define ZLV_YAN_CANCEL 0
#define ZLV_YAN_UPDATE 1
#define ZLV_YAN_SAVEAS 2
#define ZLV_YAN_UPDATE_ALL 3
#define ZLV_YAN_SAVEAS_ALL 4
#define ZLV_YAN_NO 5

/* Stores the language flag (0 English, nonzero Japanese) and the option value, and
 * passes both on to zlvOle's ClipAndDragChgOption; its result (the language when zlvOle
 * is not there). */
int WINAPI ZlvUtilChgOption(int language, int value);
int WINAPI ZlvUtilGetLanguage(void);
/* A message box with the buttons of the language (1041 Japanese, else 1033); the button
 * pressed. */
int WINAPI ZlvMsgBox(HWND owner, const char *text, const char *caption, UINT type, int language);
/* The system family code above, 0 for an unknown platform. */
int WINAPI ZlvGetWindowsKind(void);
/* TrackPopupMenu with these arguments; menu is destroyed afterwards in every case. */
BOOL WINAPI ZlvTrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window,
                              const RECT *rect);
/* "name already exists" question of file drops, in the library's language: one of the
 * ZLV_YAN_ answers. Without multiple only Update, SaveAs and No show. */
int WINAPI GetYesAllNo2(HWND owner, const char *name, int multiple);
/* A question with two buttons and a cancel button: IDYES for button1, IDNO for button2,
 * IDCANCEL for cancel or when the box is closed otherwise. */
int WINAPI ZlvMsgBox3(HWND owner, const char *text, const char *caption, const char *button1,
                      const char *button2, const char *cancelText, int language);

/* ---- scroll bars (util_scroll.cpp) ----
 * "max" is the highest position the view can take; the bar's own nMax is
 * max + page - 1 when there is a page. */

/* Moves the view to pos; its result is returned by ScrollMessageProc. */
typedef int(WINAPI *ZlvScrollProc)(HWND window, int bar, WPARAM wParam, int pos);

/* Writes the bar: a negative max keeps the range, a negative pos the position, a page
 * of 0 or less the page; min equal to max disables the bar. SetScrollInfo's result. */
int WINAPI SetScrollParam(HWND window, int bar, int pos, int min, int max, int page, BOOL redraw);
/* Reads the bar into the non-null outputs; 1 when it has scroll information, else 0
 * (and every output 0). */
int WINAPI GetScrollParam(HWND window, int bar, int *pos, int *min, int *max, int *page);
/* Turns a WM_HSCROLL / WM_VSCROLL wParam into a new position (clamped, or with wrap run
 * over to the other end), sets the bar with setBar and calls callback with it; 0 when
 * the position does not change, else the callback's result. */
int WINAPI ScrollMessageProc(HWND window, int bar, WPARAM wParam, ZlvScrollProc callback,
                             int halfPage, int setBar, int wrap);

/* ---- folder tree (util_dirlist.cpp, util_tree*.cpp) ----
 * A dialog's tree-view control becomes a folder tree of the shell's view of the machine
 * (Desktop, My Computer with its drives, My Documents, the Network), listed lazily. The
 * dialog calls DlgDirInit2 (or 22/23) in WM_INITDIALOG, passes every WM_NOTIFY of the tree
 * to DirListEventExec and returns its result, and calls DlgDirEnd2 before EndDialog.
 * Paths are texts of up to 511 bytes in the system's code page. */

/* The current folder changed to path; notification is the tree's WM_NOTIFY record, or
 * null when the tree itself moved the current folder. The result is not read. */
typedef int(WINAPI *ZlvDirSelectProc)(HWND dialog, const char *path, NMHDR *notification);
/* The watched current folder changed on disk. */
typedef int(WINAPI *ZlvDirChangeProc)(HWND dialog);
/* A right click on a folder's icon: tree client point and the folder's path. */
typedef int(WINAPI *ZlvDirExecuteProc)(HWND tree, int x, int y, const char *path);
/* Called with the tree before each notification is handled (end of a label edit aside). */
typedef int(WINAPI *ZlvDirActivityProc)(HWND tree);

/* Initialises the common controls the folder tree uses; called once at start-up, before
 * any tree exists. 1. */
int WINAPI DirListInitialize(void);
/* A visible "SysTreeView32" child with border and scroll bars; with dragDrop it takes
 * dropped files (moved or copied onto its folders) and lets folders be dragged out. A
 * nonzero font is set on it. The window, null on failure. */
HWND WINAPI CreateDirList2(HINSTANCE instance, HWND parent, int id, int x, int y, int width,
                           int height, int hasButtons, int hasLines, int ignored, int editLabels,
                           int dragDrop, HFONT font);
HWND WINAPI CreateDirList(HINSTANCE instance, HWND parent, int id, int x, int y, int width,
                          int height, int hasButtons, int hasLines, int ignored, int editLabels,
                          int dragDrop);
/* Makes the control treeId of dlg a folder tree showing path; textId (0: none) is the
 * control that shows the current folder. withFolderNames: the watcher also reports
 * created and removed folders. 1, or 0 when the control is missing or memory is short. */
int WINAPI DlgDirInit23(HWND dlg, int treeId, int textId, const char *path, int withFolderNames,
                        ZlvDirSelectProc selectionCb, ZlvDirChangeProc changeCb,
                        ZlvDirExecuteProc executeCb, ZlvDirActivityProc activityCb);
int WINAPI DlgDirInit22(HWND dlg, int treeId, int textId, const char *path,
                        ZlvDirSelectProc selectionCb, ZlvDirChangeProc changeCb,
                        ZlvDirExecuteProc executeCb, ZlvDirActivityProc activityCb);
int WINAPI DlgDirInit2(HWND dlg, int treeId, int textId, const char *path,
                       ZlvDirSelectProc selectionCb, ZlvDirChangeProc changeCb,
                       ZlvDirExecuteProc executeCb);
/* Ends the tree: detaches from the folder-tree server, frees every item and the state.
 * 1, 0 when the control is missing. */
int WINAPI DlgDirEnd2(HWND dlg, int treeId);
/* notification null: makes path the current folder and shows it (nonzero when an item
 * became current). Otherwise carries out the tree's part of that notification. */
int WINAPI DlgDirList2(HWND dlg, const char *path, int treeId, int textId, NMHDR *notification);
/* The selected folder's path into out (max bytes, at most 512) and made the current
 * directory; 1 when it could be entered. */
int WINAPI DlgDirSelectEx2(HWND dlg, char *out, int max, int treeId);
/* Opens the item of path when it has children and is closed. */
int WINAPI DlgDirTREEexpand(HWND tree, const char *path);
/* The WM_NOTIFY result for the tree's notification. */
LRESULT WINAPI DirListEventExec(HWND dlg, int treeId, NMHDR *notification);
/* Sets whether the watcher reports folder names too and restarts it; 1. */
int WINAPI DlgDirSetWithDir(HWND dlg, int treeId, int on);
/* Adds the missing folder items of path (x:\a\b or \\server\share\...) below
 * the item of its root; 1, 0 for a path of another shape. */
int WINAPI DlgDirSetForce2(HWND dlg, int treeId, const char *path);

/* Network places are listed through these three calls (the system's WNetOpenEnumA,
 * WNetEnumResourceA and WNetCloseEnum unless replaced). */
typedef struct ZlvNetEnumerator {
    DWORD(WINAPI *open)(DWORD scope, DWORD type, DWORD usage, NETRESOURCEA *container,
                        HANDLE *enumeration);
    DWORD(WINAPI *next)(HANDLE enumeration, DWORD *count, void *buffer, DWORD *bufferSize);
    DWORD(WINAPI *close)(HANDLE enumeration);
} ZlvNetEnumerator;
/* Replaces the network enumeration calls of every tree of the process (null: the
 * system's again). The table is copied. 1. */
int WINAPI DirListSetNetEnumerator(const ZlvNetEnumerator *enumerator);

/* ---- folder picker (util_dirpick.cpp) ---- */

/* The modal folder picker: 1 when the user pressed OK on a folder other than path (path,
 * a buffer of 512 bytes, then holds it; max is not read), else 0. title null or empty
 * keeps "Get Folder Name"; expand keeps the tree open at the current folder. */
int WINAPI GetDirNameWithList22(HWND owner, const char *title, char *path, int max, int expand);
int WINAPI GetDirNameWithList2(HWND owner, const char *title, char *path, int max);
int WINAPI GetDirNameWithList(HWND owner, char *path, int max);

/* ---- folder-change watcher (util_watch.cpp) ----
 * Polled, no callbacks: add folders, poll with DSWaitForHandleSync at your own pace (the
 * folder tree every 2000 ms), fetch the changed folders' names, then re-arm by
 * DSDelHandleSync and adding them again (a signalled watch stays signalled). A watcher
 * keeps one waiting thread of its own that asks the system for the notifications, so
 * that their completions never interrupt the caller's thread. */

/* A new watcher (the argument is not read), null when memory is short. Free it with
 * DSCloseMngSync after DSDelHandleSync. */
void *WINAPI DSOpenMngSync(int ignored);
/* Closes every watch, ends the watcher's thread and frees the record; 1, 0 for null. */
int WINAPI DSCloseMngSync(void *watcher);
/* Watches path (a FindFirstChangeNotification filter); the same path in any case is
 * added once. On the NT family any filter but FILE_NOTIFY_CHANGE_DIR_NAME watches the
 * path's whole drive, and a network path is not watched. A path that cannot be watched is
 * reported as changed on every 6th quiet poll. 1, 0 when memory ran out. */
int WINAPI DSAddHandleSync(const char *path, int subtree, DWORD filter, void *watcher);
/* DSAddHandleSync with the filter of a file view: file names, size, last write, and
 * folder names when withFolderNames is nonzero. */
int WINAPI DSAddHandleSyncForFileView(const char *path, int subtree, int withFolderNames, void *watcher);
/* Closes every watch and forgets every path; 0. */
int WINAPI DSDelHandleSync(void *watcher);
/* Polls every watch without waiting: 1 when a path is marked changed. */
int WINAPI DSWaitForHandleSync(void *watcher);
/* The number of paths the last poll marked; *names gets them (each with its NUL, one
 * more NUL at the end) in one block the caller frees with RasFree, null when none. */
int WINAPI DSGetNamesHandleSync(void *watcher, char **names);

/* ---- drives and My Documents (util_drives.cpp) ---- */

/* GetDriveType of path with a backslash appended when it has none. */
int WINAPI DirDriveType(const char *path);
/* 1 when the drive of path exists (type above 1). */
int WINAPI DirDriveExists(const char *path);
/* 1 when the drive exists and is neither removable nor a CD-ROM. */
int WINAPI DirDriveScannable(const char *drive);
/* The name a drive ("c:") is shown under into out (260 bytes): the shell's display name
 * of its root with every backslash turned into "/" for a present drive that is not
 * removable, else the drive text itself. 1, 0 without a drive or out. */
int WINAPI DirDriveShownName(const char *drive, char *out);
/* The shown name of My Documents from the registry into out (512 bytes); 1 when a
 * non-empty name was found. */
int WINAPI DirMyDocumentsName(char *out);

/* ---- file moves and paste into a folder (util_move.cpp) ---- */

/* Told before each file operation. */
typedef int(CALLBACK *ZlvPasteNotifyProc)(const char *source, const char *target);
/* The window that owns a failure message. */
typedef HWND(CALLBACK *ZlvPasteOwnerProc)(void);
/* Asked before each item (with the action word, 0 inside a folder move); nonzero stops. */
typedef int(CALLBACK *ZlvPasteCancelProc)(int action);

/* Action word of one drop (0 at its start). */
#define ZLV_PASTE_ASK 0
#define ZLV_PASTE_OVERWRITE_ALL 1
#define ZLV_PASTE_SAVEAS_ALL 2
#define ZLV_PASTE_STOP 3

/* Moves (move nonzero) or copies one dropped item into destination, asking about a name
 * clash (GetYesAllNo2, with the "all" buttons when multiple) unless *action already
 * answers it. A folder into itself or its own sub-folder, by any spelling of the paths,
 * is refused with the own-child message. mappedName, when not null, replaces the source's file name; targetOut
 * (512 bytes, may be null) receives the final target path. A file replacing an existing
 * one is complete before the old one goes. Failures are shown in zlvutil's language.
 * Nonzero when done or skipped, 0 on failure or without a destination. Any callback may
 * be null. */
int WINAPI DlgDirPasteFileRtn(int move, int allowCopy, int multiple, int *action, const char *source,
                              const char *mappedName, const char *destination, HWND owner,
                              ZlvPasteNotifyProc notify, ZlvPasteOwnerProc ownerCb, ZlvPasteCancelProc cancel,
                              char *targetOut);
/* MoveFile; when that fails and allowCopy is set, a file is copied (the source stays)
 * and a folder is moved entry by entry and removed when all went well. Reparse points
 * inside are never entered. A folder is never moved into itself, however either path is
 * spelt (case, short names, links): the paths are compared as the file system resolves
 * them before anything moves. Nonzero on success. */
int WINAPI moveFileWithAllowAnotherDrive(const char *source, const char *target, int allowCopy,
                                         ZlvPasteNotifyProc notify, ZlvPasteCancelProc cancel);

/* ---- splitter bar (util_splitter.cpp) ---- */

/* Called after the user dragged the bar to a new place (the bar has moved already). */
typedef void(WINAPI *ZlvSeparateBarProc)(HWND bar);

/* A visible child bar between two panes; vertical bars separate left and right panes
 * and move sideways. A drag stays within lowerLimit .. parent size - farMargin. The bar
 * window, null when it could not be created. */
HWND WINAPI CreateSeparateBar(HINSTANCE instance, HWND parent, int id, int x, int y, int width,
                              int height, int vertical, int lowerLimit, int farMargin,
                              ZlvSeparateBarProc moved);

#ifdef __cplusplus
}
#endif

#endif /* ZLVUTIL_H */
