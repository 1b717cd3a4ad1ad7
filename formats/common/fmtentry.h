/*
 * The library entry routine shared by every format plug-in: it counts attaches and
 * detaches and remembers the module handle of the last attach.
 */
#ifndef FMTENTRY_H
#define FMTENTRY_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The plug-in's own module handle, as given at the last attach (null before). */
HINSTANCE FmtModuleHandle(void);

/* Attaches not yet matched by a detach. */
LONG FmtAttachCount(void);

/* The attach counting itself: one step for one call of the entry routine. */
BOOL FmtEntryStep(LONG *counter, DWORD reason);

#ifdef __cplusplus
}
#endif

#endif /* FMTENTRY_H */
