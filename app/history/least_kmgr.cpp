/*
 * What the frame position dialog needs of the frame manager, in its least form: the
 * manager's frame choice shows nothing and leaves the frame as it was. The cursor-type
 * test is the whole thing.
 */
#include "../shell/shell.h"
#include "koma_mgr_calls.h"

static int g_leastFrame; /* the frame the last call was given */

int KomaOpenDlg(HWND owner, int mode, int frame, OPENFILENAMEA *dialog, int saveType, int full)
{
    g_leastFrame = frame;
    return IDOK;
}

int KomaOpenGetFrame(void) { return g_leastFrame; }

int KomaIsCursorType(int type)
{
    return type >= 0 && (type == GetRasFileType("*.ani", 0) || type == GetRasFileType("*.cur", 0));
}
