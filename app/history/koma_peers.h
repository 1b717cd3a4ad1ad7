/*
 * Dialogs of the frames that the frame manager's pad opens and that live in files of
 * their own: the frame position dialog and the frame comment dialog.
 */
#ifndef SK_KOMA_PEERS_H
#define SK_KOMA_PEERS_H

#include <windows.h>
#include <commdlg.h>

/* The position (or, for cursor types, hot spot) of one document frame, placed with the
   mouse; without a file-dialog record the frame-choice button is left out. It records and
   writes the new offset itself. */
int KomaPositionDlg(HWND owner, int frame, OPENFILENAMEA *dialog, int saveType);
/* Edits a frame comment: on OK (1) *comment is replaced (RasMalloc text or null); 0 on
   Cancel. */
int KomaCommentDlg(HWND owner, char **comment);

#endif
