// File lists on the clipboard: a cut or copy puts the list with its preferred drop
// effect and the shell's identifier-list array; a paste hands every file to the
// client's drop callback.
#include <string.h>

#include "zlvole_int.h"

using namespace zlvole;

namespace {

const DWORD kEffectCut = DROPEFFECT_MOVE;                     // 2
const DWORD kEffectCopy = DROPEFFECT_COPY | DROPEFFECT_LINK;  // 5

HGLOBAL MakeEffectBlock(DWORD effect)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(DWORD));
    void *p = h ? GlobalLock(h) : nullptr;
    if (!p) {
        if (h)
            GlobalFree(h);
        return nullptr;
    }
    memcpy(p, &effect, sizeof(effect));
    GlobalUnlock(h);
    return h;
}

}  // namespace

extern "C" {

// Every block is made before the clipboard is touched, and the caller's list goes on
// last: a failure on the way empties the clipboard again (which frees what it holds of
// ours), so it is either all there, owned by the clipboard, or none of it, with the list
// still the caller's.
int WINAPI CDSetFileClipboard(HWND window, HGLOBAL files, int cut)
{
    if (!files)
        return 0;
    const BYTE *p = (const BYTE *)GlobalLock(files);
    if (!p)
        return 0;
    SIZE_T size = GlobalSize(files);
    HGLOBAL idList = size >= (SIZE_T)kDropFilesHead ? BuildIdListArray(p, size) : nullptr;
    GlobalUnlock(files);
    if (size < (SIZE_T)kDropFilesHead)
        return 0;
    HGLOBAL effect = MakeEffectBlock(cut ? kEffectCut : kEffectCopy);
    int opened = effect && OpenClipboard(window);
    int placed = opened && EmptyClipboard();
    if (placed) {
        if (SetClipboardData(FormatPreferredEffect(), effect))
            effect = nullptr;  // the clipboard's now
        else
            placed = 0;
    }
    if (placed && idList) {
        if (SetClipboardData(FormatIdListArray(), idList))
            idList = nullptr;
        else
            placed = 0;
    }
    if (placed && !SetClipboardData(CF_HDROP, files))
        placed = 0;
    if (opened) {
        if (!placed)
            EmptyClipboard();
        CloseClipboard();
    }
    if (effect)
        GlobalFree(effect);
    if (idList)
        GlobalFree(idList);
    return placed;
}

int WINAPI CDGetFileClipboard(HWND window, CDDropProc drop)
{
    if (!OpenClipboard(window))
        return 0;
    int result = 0;
    HGLOBAL files = GetClipboardData(CF_HDROP);
    const BYTE *list = files ? (const BYTE *)GlobalLock(files) : nullptr;
    if (list) {
        int mapWide = 0;
        HGLOBAL map = GetClipboardData(FormatFileNameMap());
        if (!map) {
            map = GetClipboardData(FormatFileNameMapW());
            mapWide = map != nullptr;
        }
        const BYTE *names = map ? (const BYTE *)GlobalLock(map) : nullptr;
        int move = 0;
        HGLOBAL effect = GetClipboardData(FormatPreferredEffect());
        const BYTE *e = effect ? (const BYTE *)GlobalLock(effect) : nullptr;
        if (e) {
            move = GlobalSize(effect) >= 1 && (e[0] & 2) != 0;
            GlobalUnlock(effect);
        }
        result = WalkFileList(window, drop, list, GlobalSize(files), names, names ? GlobalSize(map) : 0,
                              mapWide, move, 0, 0);
        if (names)
            GlobalUnlock(map);
        GlobalUnlock(files);
        if (move)
            EmptyClipboard();
    }
    CloseClipboard();
    return result;
}

}  // extern "C"
