/*
 * The cursor cache: mouse cursors loaded once and found again by system id, resource name
 * or file. The system's wait cursor is taken from "c:\windows\cursors\Hourglas.ani" and
 * the system arrow from the file that the settings name (useAnimationCursor) when those
 * files load. Cursors are addressed by 1-based index; 0 is "none".
 *
 * Library skcursors (cursors.cpp); it links zlvDir.
 */
#ifndef SK_CURSORS_H
#define SK_CURSORS_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Empties the cache. module holds the application's cursor resources; arrowFile is the
   settings text naming the animated arrow cursor (read again at every lookup, so a
   changed setting applies to the next one; null or "" = the system arrow). */
void CurInit(HINSTANCE module, const char *arrowFile);

/* Index of a cursor, loaded on first use: system = 1 with a system cursor id
   (MAKEINTRESOURCE(IDC_...)), system = 0 with a resource name (or MAKEINTRESOURCE id) of
   the application's module. 0 when it cannot be loaded. */
int CurGet(int system, const char *idOrName);

/* Index of a cursor loaded from a cursor file (.cur or .ani). A file whose time changed
   since it was loaded is loaded again as a new item (the old item is renamed to the path
   with ".old" appended). 0 on failure. */
int CurGetFile(const char *path);

/* The cursor handle of an index; null for an invalid index. The cache keeps it. */
HCURSOR CurGetHandle(int index);

/* Makes the cursor current and remembers the one before; an invalid index does nothing. */
void CurSet(int index);

/* Makes the remembered cursor current again, once. */
void CurRestore(void);

/* Destroys every cursor that is not a system cursor and frees the cache. */
void CurFreeAll(void);

#ifdef __cplusplus
}
#endif

#endif /* SK_CURSORS_H */
