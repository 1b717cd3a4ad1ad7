/*
 * zlvTwain: scanning through the platform's TWAIN source manager (twain_32.dll).
 * The application gives its TWAIN identity once, lets the user choose a data source and
 * starts an acquisition; every picture the source hands over (a native transfer, a
 * packed DIB in global memory) is sent to the application's window as message
 * ZLVTWAIN_MSG_DIB (0x800), wParam the global-memory handle, which the receiver frees.
 * The pictures arrive while ZlvTwainExec runs; nothing arrives after it returned.
 */
#ifndef ZLVTWAIN_H
#define ZLVTWAIN_H

#include <windows.h>
#include "twain_defs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZLVTWAIN_MSG_DIB 0x800

/* ZlvTwainExec flags */
#define ZLVTWAIN_NO_UI 0x1         /* ask the source not to show its own window */

/* Keeps a copy of the application's identity (156 bytes) for every later call.
   1, or 0 for a null identity. */
int WINAPI ZlvTwainInit(const TwIdentity *identity, HWND window);
/* The source manager's choice of data source, owned by window; the chosen source is used
   by the following acquisitions. 1 when one was chosen, 0 on Cancel or failure. */
int WINAPI ZlvTwainSelect(HWND window);
/* Acquires from the chosen source (the manager's default when none was chosen): opens it,
   runs its window until it hands over pictures or is closed, sends each picture to window
   and closes the source again. programFolder names the program's folder (may be null).
   The number of pictures sent; 0 when nothing came, -1 when no source could be opened. */
int WINAPI ZlvTwainExec(HWND window, int flags, const char *programFolder);
/* The product name of the source chosen last, or "" (a static buffer). */
const char *WINAPI ZlvTwainSourceName(void);

#ifdef __cplusplus
}
#endif

#endif
