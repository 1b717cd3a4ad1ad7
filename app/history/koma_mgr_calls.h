/*
 * The frame manager's entry points that the position dialog calls (the manager's own
 * header declares the same).
 */
#ifndef SK_KOMA_MGR_CALLS_H
#define SK_KOMA_MGR_CALLS_H

#include <windows.h>
#include <commdlg.h>

int KomaOpenDlg(HWND owner, int mode, int frame, OPENFILENAMEA *dialog, int saveType, int full);
int KomaOpenGetFrame(void);
int KomaIsCursorType(int type);

#endif
