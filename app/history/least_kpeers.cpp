/*
 * The frame position and frame comment dialogs in their least form: they show nothing
 * and change nothing (Cancel).
 */
#include "koma_peers.h"

int KomaPositionDlg(HWND owner, int frame, OPENFILENAMEA *dialog, int saveType) { return 0; }
int KomaCommentDlg(HWND owner, char **comment) { return 0; }
