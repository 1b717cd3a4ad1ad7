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

/* ---- folder tree (util_dirlist.cpp) ---- */

/* Initialises the common controls the folder tree uses; called once at start-up, before
 * any tree exists. 1. */
int WINAPI DirListInitialize(void);

/* ---- folder-change watcher (util_watch.cpp) ----
 * Polled, no threads: add folders, poll with DSWaitForHandleSync at your own pace (the
 * folder tree every 2000 ms), fetch the changed folders' names, then re-arm by
 * DSDelHandleSync and adding them again (a signalled watch stays signalled). */

/* A new watcher (the argument is not read), null when memory is short. Free it with
 * DSCloseMngSync after DSDelHandleSync. */
void *WINAPI DSOpenMngSync(int ignored);
/* Frees the watcher record only; 1, 0 for null. */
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
 * answers it. mappedName, when not null, replaces the source's file name; targetOut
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
 * inside are never entered. Nonzero on success. */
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
