/*
 * zlvOle: file lists dropped on windows and dragged out of them through OLE, file lists
 * on the clipboard, shell folder names and shortcut targets.
 *
 * Every export is stdcall under its plain name. Paths are single-byte or Shift-JIS
 * texts in the system ANSI code page; every scan steps over double-byte pairs.
 */
#ifndef ZLVOLE_H
#define ZLVOLE_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called once before the files of a drop or paste are handed over: window, title of the
 * operation ("Move File" / "Copy File", or the Japanese texts), and a cancel flag (0)
 * that stays valid during the walk and stops it when the client sets it non-zero.
 * 0 cancels the whole drop. */
typedef int(CALLBACK *CDBeginProc)(HWND window, const char *title, int *cancel);

/* Called once per file of a drop or paste: move (1) or copy (0), the option value,
 * multiple (1 when the list holds two or more names), the action value (0 on entry to
 * the walk; set it to 3 to stop after this file), the source path, the name the file is
 * to receive at the target or null (only ever a bare name: no folder separator, drive
 * colon, "." or ".."), the window, the drop point in client coordinates (0, 0 for a
 * paste) and the three pass-through values. Non-zero when this file succeeded. */
typedef int(CALLBACK *CDDropProc)(int move, int option, int multiple, int *action, const char *source,
                                  const char *mapped, HWND window, int x, int y, LPARAM value1, LPARAM value2,
                                  LPARAM value3);

/* Asked while files are dragged over the window (client coordinates): 0 = no drop here. */
typedef int(CALLBACK *CDOverProc)(HWND window, int x, int y);

/* The drag left the window (or is about to drop on it): clear any drag feedback. */
typedef void(CALLBACK *CDLeaveProc)(HWND window);

/* Called after the files of a drop or paste were handed over; the result is ignored. */
typedef int(CALLBACK *CDEndProc)(void);

/* Loads the drag cursors, starts OLE for the process unless this library already did,
 * and keeps the callbacks and pass-through values; 1. */
int WINAPI ClipAndDragInitialize(CDBeginProc begin, LPARAM value1, CDEndProc end, LPARAM value2, LPARAM value3);
/* Shuts OLE down when this library started it and frees the cursors; 1. */
int WINAPI ClipAndDragEpilogue(void);
/* Language (non-zero: Japanese) and the option value handed to drop callbacks; returns
 * the language. */
int WINAPI ClipAndDragChgOption(int language, int option);

/* Registers the window (at most 16 at a time) as a drop target for file lists; 1 when
 * the window has an entry afterwards. Registering again replaces the callbacks. */
int WINAPI CDDragAcceptFiles(HWND window, CDDropProc drop, CDOverProc over, CDLeaveProc leave);
/* Withdraws the window's drop target; 1 when it had an entry. */
int WINAPI CDDragUnacceptFiles(HWND window);
/* Drags the file list (a CF_HDROP block) out of a registered window: 1 moved, 2 copied,
 * 0 nothing happened. The library takes the block and sets *files to null, except when
 * the window is not registered (0, the block stays with the caller). */
int WINAPI CDDragSetFiles(HWND window, HGLOBAL *files);

/* Puts the file list (a CF_HDROP block) on the clipboard as a cut (non-zero) or a copy.
 * 1: the clipboard owns the block. 0: nothing of it is on the clipboard and the block
 * stays with the caller. */
int WINAPI CDSetFileClipboard(HWND window, HGLOBAL files, int cut);
/* Pastes the clipboard's file list: drop is called once per file as a drop at 0, 0 on
 * the window. 1 when every call succeeded, 0 when one failed or there is nothing to
 * paste. A pasted cut empties the clipboard. */
int WINAPI CDGetFileClipboard(HWND window, CDDropProc drop);

/* Path or display name of a shell folder into out (512 bytes): codes 5 (documents), 16
 * (desktop folder), 26 (user's application data) and 0x701A (application data of all
 * users) from the Shell Folders registry values, any other code a shell special-folder
 * number. 1 when out is not empty. */
int WINAPI GetSHDisplayName(int code, char *out);
/* Target of a shortcut file into out (260 bytes) and find (the target's find data);
 * 1 when the shortcut file could be loaded (callers check the text). A target that
 * does not fit out whole gives 0 with out empty. COM must be started in the calling
 * thread. */
int WINAPI GetLinkTargetFile(const char *link, char *out, WIN32_FIND_DATAA *find);

#ifdef __cplusplus
}
#endif

#endif /* ZLVOLE_H */
