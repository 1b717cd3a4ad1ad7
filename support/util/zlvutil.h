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
