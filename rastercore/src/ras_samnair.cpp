// The thumbnail store: the thumbnails of one picture folder in memory (a sorted array of
// entries, each with a big and a small slot), where its store file lives (the folder or
// the mirror tree), and the recording, reading and pruning of thumbnails. The store
// file's bytes belong to the thumbnail-database plug-in, reached through its store
// entries (OpenSn, CloseSn, InfoDataSn) of the type detected for the file.
#include <stdio.h>
#include <string.h>

#include "ras_registry.h"
#include "zlvdir.h"

namespace {

// Length checks use kPath - 16, so an accepted path has at most 1,023 characters and its
// terminator falls within the first 1,024 bytes.
const int kPath = 1040;                 // path buffers (1,024 bytes used)
const char kStoreName[] = "MV";         // the store file's name
const char kOldStoreName[] = "Sketchery"; // the name an older program gave it
const char kStoreExt[] = ".MVSD";
const int kFirstCapacity = 16;
const int kSmallSide = 100;             // a small thumbnail fits 100 x 100
const int kComparePiece = 65536;        // identical-file check, bytes per read

// A path whose attributes cannot be read, for whatever reason, counts as absent, and a folder of
// that name does not count as a file.
int FileExists(const char *path)
{
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

int FolderExists(const char *path)
{
    DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A new RasMalloc copy of text, or null.
char *CopyOf(const char *text)
{
    size_t n = strlen(text);
    // The limit keeps n + 1 inside the int that RasMalloc is given.
    if (n >= 0x7FFFFFF0u)
        return nullptr;
    char *copy = (char *)RasMalloc((int)n + 1);
    if (copy)
        memcpy(copy, text, n + 1);
    return copy;
}

// The last backslash outside double-byte pairs, or null.
char *LastSeparator(char *path)
{
    char *last = nullptr;
    // A forward slash counts as a separator too. The walk goes two bytes at a time over a
    // double-byte pair, so a trail byte equal to a backslash is not taken for one. The p[1] test
    // stops a lone lead byte at the end from carrying p past the terminator.
    for (unsigned char *p = (unsigned char *)path; *p;) {
        if (*p == '\\' || *p == '/')
            last = (char *)p;
        p += (RasIsLeadByte(*p) && p[1]) ? 2 : 1;
    }
    return last;
}

// Cuts one trailing backslash (not the one of a drive root "C:\", not a trail byte).
void CutTrailingSeparator(char *path)
{
    char *last = LastSeparator(path);
    size_t n = strlen(path);
    // "C:\pics\" has n = 8 and its last separator at index 7, so it becomes "C:\pics". "C:\" (n =
    // 3) and a lone "\" (n = 1) stay as they are. An empty path has no separator, so last is null
    // and n - 1 is not used.
    if (last && last == path + n - 1 && n > 1 && !(n == 3 && path[1] == ':'))
        *last = 0;
}

// Builds folder, separator, name and extension in out, which must hold kPath bytes. "C:\pics" with
// "MV" gives "C:\pics\MV.MVSD", while "C:\" gets no second backslash. A result that is too long
// leaves out empty and returns 0.
int Join(char *out, const char *folder, const char *name, const char *ext)
{
    size_t len = strlen(folder);
    // A last byte equal to a backslash may be the trail byte of a double-byte character.
    // LastSeparator settles that, and in such a case a separator is still added.
    const char *sep = len && folder[len - 1] == '\\' && LastSeparator((char *)folder) == folder + len - 1 ? "" : "\\";
    int n = snprintf(out, kPath, "%s%s%s%s", folder, sep, name, ext);
    if (n < 0 || n >= kPath - 16) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

// Placement of the store file of base name `name` for folder: the store file's path into
// out; a store file found on the wrong side is moved into the folder, or copied into the
// mirror.
int PlaceStoreFile(char *out, const char *folderIn, const char *name)
{
    // Every failing return leaves out as an empty string, and OpenStore relies on this when it
    // falls back to a store without a file.
    out[0] = 0;
    char folder[kPath];
    if (!folderIn || snprintf(folder, sizeof(folder), "%s", folderIn) >= kPath - 16)
        return 0;
    CutTrailingSeparator(folder);
    char mirror[kPath];
    int own = RasPDgetAppDir(mirror, folder);
    char inFolder[kPath];
    char inMirror[kPath];
    if (!Join(inFolder, folder, name, kStoreExt))
        return 0;
    if (own < 0 || !mirror[0]) {
        // (no mirror folder can be named: the folder keeps its own store)
        snprintf(out, kPath, "%s", inFolder);
        return 1;
    }
    if (!Join(inMirror, mirror, name, kStoreExt))
        return 0;
    if (own == 1) {
        // The mirror's file is taken over only when the folder has none, so a store file already
        // in the folder wins.
        if (!FileExists(inFolder) && FileExists(inMirror))
            RasfileNameWithChkMove(inFolder, inMirror, 1);
        if (FileExists(inFolder))
            RasfileChkSetRWopt(inFolder, 1);
        // This comes after the move, so that the store file has left the mirror folder before that
        // folder is handed to RaschkDeleteDir.
        if (FolderExists(mirror))
            RaschkDeleteDir(mirror);
        snprintf(out, kPath, "%s", inFolder);
        return 1;
    }
    if (!FileExists(inMirror) && FileExists(inFolder) && RasTextCompareNoCase(inMirror, inFolder) != 0)
        RasfileNameWithChkMove(inMirror, inFolder, 0);
    if (FileExists(inMirror))
        RasfileChkSetRWopt(inMirror, 1);
    snprintf(out, kPath, "%s", inMirror);
    return 1;
}

// The one ordering shared by search, insertion and the check in Prune. Sorted arrays depend on it,
// so a change here has to suit all of them. Names that differ only in case mean the same entry.
int CompareNames(const char *a, const char *b)
{
    return RasTextCompareNoCase(a, b);
}

// Index of the entry named name, or -(insertion place) - 1.
int FindEntry(const RasSamnair *store, const char *name)
{
    // A missing name that belongs at place 0 gives -1 and at place 3 gives -4, so a miss is
    // negative even at the front, where plain negation would look like a hit on entry 0. Callers
    // get the place back with -at - 1. An empty store starts with hi = -1 and returns -1.
    int lo = 0, hi = store->count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CompareNames(store->entries[mid]->name, name);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -lo - 1;
}

// Only the memory copy goes. Offset, sizes and flags stay, so a thumbnail that is also in the
// store file can still be decoded by SlotImage.
void FreeSlotImage(RasSamnairSlot *slot)
{
    if (slot->image)
        RasFree(slot->image);
    slot->image = nullptr;
}

// Drops a thumbnail: its image is freed and, when the store file holds one, the slot is
// marked changed so that the next write-back removes it there.
void DropSlot(RasSamnairSlot *slot)
{
    FreeSlotImage(slot);
    // The test has to come before offset is cleared, since a nonzero offset is the only sign that
    // the store file holds this thumbnail.
    if (slot->offset)
        slot->flags |= RAS_SLOT_CHANGED;
    slot->offset = 0;
    slot->width = slot->height = slot->bits = 0;
}

// Also takes an entry whose name was never set, as PutWorker leaves it when the name copy fails.
// The pointer in the store's array is not touched; RemoveAt closes that gap.
void FreeEntry(RasSamnairEntry *e)
{
    if (!e)
        return;
    FreeSlotImage(&e->big);
    FreeSlotImage(&e->small);
    if (e->name)
        RasFree(e->name);
    RasFree(e);
}

// Inserts a new zeroed entry at place; null when memory runs out.
RasSamnairEntry *InsertEntry(RasSamnair *store, int place)
{
    if (store->count >= store->capacity) {
        // Capacity runs 16, 32, 64 and so on. The old array is freed only after the new one is
        // filled, so a failed allocation leaves the store as it was.
        int grown = store->capacity ? store->capacity * 2 : kFirstCapacity;
        if (grown <= store->capacity || grown > 0x1FFFFFFF)
            return nullptr;
        RasSamnairEntry **array = (RasSamnairEntry **)RasMalloc(grown * (int)sizeof(RasSamnairEntry *));
        if (!array)
            return nullptr;
        if (store->count)
            memcpy(array, store->entries, sizeof(RasSamnairEntry *) * store->count);
        if (store->entries)
            RasFree(store->entries);
        store->entries = array;
        store->capacity = grown;
    }
    RasSamnairEntry *e = (RasSamnairEntry *)RasMalloc(sizeof(RasSamnairEntry));
    if (!e)
        return nullptr;
    // Zero has a meaning here: position 0 is an entry without a record in the store file, and
    // offset 0 a slot without a stored thumbnail. The name is null as well, and the caller must
    // set it before the next FindEntry, which compares names.
    memset(e, 0, sizeof(*e));
    // SlotImage reaches the plug-in through this back pointer.
    e->store = store;
    // The ranges overlap, hence memmove. With place equal to count nothing is moved and the entry
    // goes at the end.
    memmove(store->entries + place + 1, store->entries + place,
            sizeof(RasSamnairEntry *) * (store->count - place));
    store->entries[place] = e;
    store->count++;
    return e;
}

// The index must be valid. Later entries move down by one, which keeps the order, and the array
// keeps its capacity. Pointers to the removed entry that a caller still holds are dead afterwards.
void RemoveAt(RasSamnair *store, int index)
{
    FreeEntry(store->entries[index]);
    memmove(store->entries + index, store->entries + index + 1,
            sizeof(RasSamnairEntry *) * (store->count - index - 1));
    store->count--;
}

RasSamnair *NewStore(const char *path, const char *folder)
{
    RasSamnair *s = (RasSamnair *)RasMalloc(sizeof(RasSamnair));
    if (!s)
        return nullptr;
    // With count and capacity at 0 and entries null, the array is not allocated until the first
    // InsertEntry.
    memset(s, 0, sizeof(*s));
    s->path = CopyOf(path);
    s->folder = CopyOf(folder);
    if (!s->path || !s->folder) {
        RasFree(s->path);
        RasFree(s->folder);
        RasFree(s);
        return nullptr;
    }
    return s;
}

// The folder may be null here, because MakeStore can fail to copy it.
void FreeStore(RasSamnair *s)
{
    for (int i = 0; i < s->count; i++)
        FreeEntry(s->entries[i]);
    if (s->entries)
        RasFree(s->entries);
    if (s->path)
        RasFree(s->path);
    if (s->folder)
        RasFree(s->folder);
    RasFree(s);
}

// True for a path starting with two backslashes when the high bit of GetVersion is clear, which
// marks the NT family. A network folder reached through a drive letter is not recognised and is
// pruned like a local one.
int IsNetworkFolderOnNT(const char *folder)
{
    return folder[0] == '\\' && folder[1] == '\\' && (GetVersion() & 0x80000000u) == 0;
}

// Drops entries of pictures no longer in the folder: an entry the store file holds keeps
// its record but loses its thumbnails, any other is freed.
void Prune(RasSamnair *s)
{
    if (!s->folder || s->count == 0 || IsNetworkFolderOnNT(s->folder))
        return;
    // (the array is kept sorted; two entries of one name mean something is wrong: leave it)
    for (int i = 1; i < s->count; i++)
        if (CompareNames(s->entries[i - 1]->name, s->entries[i]->name) >= 0)
            return;
    // One byte per entry, at the same index as in the array. The listing sets the byte for each
    // name it finds.
    char *present = (char *)RasMalloc(s->count);
    if (!present)
        return;
    memset(present, 0, s->count);
    char pattern[kPath];
    int listed = 0;
    if (snprintf(pattern, sizeof(pattern), "%s\\*.*", s->folder) < kPath) {
        BYTE record[ZLV_FIND_RECORD_SIZE];
        HANDLE find;
        if (ZlvFindFirstFile(&find, pattern, record)) {
            listed = 1;
            do {
                // Subfolders and files without an entry give a negative index and are passed over.
                int at = FindEntry(s, ZlvFindGetFname(record));
                if (at >= 0)
                    present[at] = 1;
            } while (ZlvFindNextFile(find, record));
            ZlvFindClose(find);
        }
    }
    // (a folder that cannot be listed at all is not taken as empty)
    if (listed) {
        // Running from the end, RemoveAt shifts only entries already dealt with, so present[i]
        // keeps matching entries[i].
        for (int i = s->count - 1; i >= 0; i--) {
            if (present[i])
                continue;
            RasSamnairEntry *e = s->entries[i];
            if (e->position) {
                DropSlot(&e->big);
                DropSlot(&e->small);
                // DropSlot marks only slots that had an offset. Here both are marked in any case,
                // so the change shows even on an entry whose slots were already empty.
                e->big.flags |= RAS_SLOT_CHANGED;
                e->small.flags |= RAS_SLOT_CHANGED;
            } else {
                RemoveAt(s, i);
            }
        }
    }
    RasFree(present);
}

// A number outside 1 to RasRegCount() - 1 gives null, which callers treat as having no plug-in for
// the file.
RasLibraryEntry *StoreType(int type)
{
    return type >= 1 && type < RasRegCount() ? RasRegActive(type) : nullptr;
}

// A store of the given file and folder, read through the detected type's OpenSn when
// read is set; null only when memory runs out.
RasSamnair *MakeStore(const char *path, const char *folder, int read, int first, int prune)
{
    RasSamnair *s = NewStore(path, folder);
    if (!s || !read)
        return s;
    // A missing file, or one whose type has no OpenSn, is not an error: the store comes back empty
    // but usable.
    RasLibraryEntry *t = FileExists(path) ? StoreType(GetRasFileType(path, 1)) : nullptr;
    if (t && t->openSn) {
        int taken = t->openSn(s, path, first);
        // the plug-in gives the folder text it found in the file, also when the rest of
        // the file then failed: ours holds either way (without memory for it, none, and
        // the close takes the folder it is given)
        char *own = CopyOf(folder);
        // The plug-in may have put its own text in s->folder, and that text is released with
        // RasFree like any other folder text of a store.
        RasFree(s->folder);
        s->folder = own;
        if (taken) {
            if (prune)
                Prune(s);
        } else {
            // a store file that could not be read leaves an empty store
            while (s->count > 0)
                RemoveAt(s, s->count - 1);
            s->stamp = 0;
            // A RAS_SN_READONLY left over from the failed read would otherwise keep
            // RasSamnairClose from writing the store.
            s->flags = 0;
        }
    }
    return s;
}

void CurrentFolder(char *out)
{
    if (!ZlvGetCurrentDirectory(kPath - 16, out))
        snprintf(out, kPath, ".");
}

// A null, empty or "." folder means the current directory. One that is too long becomes empty,
// which skips the loop and ends in a store with an empty path that RasSamnairClose does not write.
// Null is returned only when even that store cannot be allocated.
RasSamnair *OpenStore(const char *folderIn, int read, int first)
{
    char folder[kPath];
    if (!folderIn || !folderIn[0] || strcmp(folderIn, ".") == 0)
        CurrentFolder(folder);
    else if (snprintf(folder, sizeof(folder), "%s", folderIn) >= kPath - 16)
        folder[0] = 0;
    CutTrailingSeparator(folder);
    RasSamnair *s = nullptr;
    char path[kPath];
    for (int attempt = 0; attempt < 2 && !s; attempt++) {
        if (!folder[0] || !PlaceStoreFile(path, folder, kStoreName))
            break;
        // A store file of zero length is treated like a missing one, and the old name gets its
        // turn.
        if (GetRasFileSize(path) > 0) {
            s = MakeStore(path, folder, read, first, 1);
        } else {
            char old[kPath];
            if (PlaceStoreFile(old, folder, kOldStoreName) && GetRasFileSize(old) > 0) {
                s = MakeStore(old, folder, read, first, 1);
                // The entries come from the old file, but the store takes the new path, so the
                // next write goes to the new name. If the path cannot be copied, the store keeps
                // the old path and stays usable.
                char *mine = s ? CopyOf(path) : nullptr;
                if (mine) {
                    RasFree(s->path);
                    s->path = mine;
                }
            } else {
                // With read at 0 nothing is loaded; the store is empty and only carries the path
                // to write to later.
                s = MakeStore(path, folder, 0, first, 0);
            }
        }
        if (!s && attempt == 0) {
            // nothing could be made: remove the folder's store files and try once more
            char own[kPath];
            if (Join(own, folder, kStoreName, kStoreExt)) {
                RasfileChkSetRWopt(own, 0);
                DeleteFileA(own);
            }
            RasfileChkSetRWopt(path, 0);
            DeleteFileA(path);
        }
    }
    if (!s)
        s = NewStore(folder[0] ? path : "", folder[0] ? folder : ".");
    // Looking for files that may not exist can leave an error code behind, and the caller does get
    // a store, so the code is cleared.
    RasSetErrorAndWarningCode(RasErrNone);
    return s;
}

// Uses the file exactly where it is: no placement, no old name and no pruning on opening. The
// folder is the part before the last separator, or "." without one. A null, empty or overlong path
// returns null, where OpenStore would still give an empty store.
RasSamnair *OpenStoreFile(const char *path, int first)
{
    if (!path || !path[0] || strlen(path) >= (size_t)kPath - 16)
        return nullptr;
    char folder[kPath];
    snprintf(folder, sizeof(folder), "%s", path);
    char *cut = LastSeparator(folder);
    if (cut)
        *cut = 0;
    else
        snprintf(folder, sizeof(folder), ".");
    return MakeStore(path, folder, 1, first, 0);
}

// 1 when the two files have the same size and the same bytes.
int SameFileContents(const char *a, const char *b)
{
    int size = GetRasFileSize(a);
    if (size < 0 || size != GetRasFileSize(b))
        return 0;
    HANDLE fa = OpenRasFile(a, 0), fb = OpenRasFile(b, 0);
    // Null and INVALID_HANDLE_VALUE both count as a failed open. Each handle and buffer is
    // released on its own below, so any mix of failures cleans up.
    int same = fa != INVALID_HANDLE_VALUE && fa && fb != INVALID_HANDLE_VALUE && fb;
    BYTE *pa = same ? (BYTE *)RasMalloc(kComparePiece) : nullptr;
    BYTE *pb = same ? (BYTE *)RasMalloc(kComparePiece) : nullptr;
    same = same && pa && pb;
    // A file of 150,000 bytes is compared in pieces of 65,536, 65,536 and 18,928 bytes. A failed
    // or short read counts as a difference, so the caller does not delete a file on doubtful
    // evidence. Two empty files that open are the same.
    for (int done = 0; same && done < size;) {
        int n = size - done < kComparePiece ? size - done : kComparePiece;
        int ra = 0, rb = 0;
        same = ReadRasFile(fa, pa, n, &ra) && ReadRasFile(fb, pb, n, &rb) && ra == n && rb == n &&
               memcmp(pa, pb, n) == 0;
        done += n;
    }
    if (pa)
        RasFree(pa);
    if (pb)
        RasFree(pb);
    if (fa && fa != INVALID_HANDLE_VALUE)
        CloseRasFile(fa);
    if (fb && fb != INVALID_HANDLE_VALUE)
        CloseRasFile(fb);
    return same;
}

// 1 when path lies in the mirror tree (the folder is a mirror folder itself).
int InMirrorTree(const char *folder)
{
    char root[kPath];
    if (!RasPDgetMvsdTopDirName(root) || !root[0])
        return 0;
    size_t n = strlen(root);
    if (strlen(folder) < n)
        return 0;
    char head[kPath];
    memcpy(head, folder, n);
    head[n] = 0;
    // The character after the prefix decides. With the root "D:\mv", the folders "D:\mv" and
    // "D:\mv\a" are inside, while "D:\mvx" is not although its first five characters match.
    return RasTextCompareNoCase(head, root) == 0 && (folder[n] == 0 || folder[n] == '\\');
}

// The small thumbnail made from the big one: scaled to fit 100 x 100 when larger.
BMIF *SmallFromBig(RasSamnairEntry *e, BMIF *big)
{
    // Takes over big: it is freed after scaling, or returned itself when it already fits. A
    // negative height marks a top-down bitmap, so its absolute value is used.
    int w = big->biWidth, h = big->biHeight < 0 ? -big->biHeight : big->biHeight;
    BMIF *small = big;
    if (w > kSmallSide || h > kSmallSide) {
        double fx = (double)kSmallSide / w, fy = (double)kSmallSide / h;
        // The smaller factor keeps the proportions: 400 x 300 gives 0.25 and 0.333, so the result
        // is 100 x 75. For 1000 x 3 the height rounds to 0 and is raised to 1.
        double f = fx < fy ? fx : fy;
        int sw = (int)(w * f + 0.5), sh = (int)(h * f + 0.5);
        small = RasConvOneDataMagSize(big, sw < 1 ? 1 : sw, sh < 1 ? 1 : sh, RAS_MAG_SMOOTH, nullptr);
        RasFree(big);
        if (!small)
            return nullptr;
    }
    int bytes = RasGetBMIFSize(small);
    // The entry keeps a copy of its own and the caller gets the other image, so each side frees
    // its own. Without memory for the copy the caller still gets the picture, and it is made again
    // next time.
    BMIF *keep = bytes > 0 ? (BMIF *)RasMalloc(bytes) : nullptr;
    if (keep) {
        memcpy(keep, small, bytes);
        RasSamnairSlot *slot = &e->small;
        FreeSlotImage(slot);
        slot->image = keep;
        slot->width = keep->biWidth;
        slot->height = keep->biHeight < 0 ? -keep->biHeight : keep->biHeight;
        slot->bits = keep->biBitCount;
        // A pending change mark survives, the big-size mark follows the big slot it was made from,
        // and other flags are dropped.
        slot->flags = (slot->flags & RAS_SLOT_CHANGED) | (e->big.flags & RAS_SLOT_BIGSIZE);
        if (slot->offset)
            slot->flags |= RAS_SLOT_CHANGED;
    }
    return small;
}

// The slot's thumbnail: a copy of the image in memory, else decoded from the store file.
BMIF *SlotImage(RasSamnairEntry *e, int big)
{
    // The result is separate from the slot, so the caller may change it and has to free it. An
    // image decoded from the store file is not kept in the slot, and the next call decodes it
    // again.
    RasSamnairSlot *slot = big ? &e->big : &e->small;
    if (slot->image) {
        int bytes = RasGetBMIFSize(slot->image);
        BMIF *copy = bytes > 0 ? (BMIF *)RasMalloc(bytes) : nullptr;
        if (copy)
            memcpy(copy, slot->image, bytes);
        return copy;
    }
    if (!slot->offset || !e->store)
        return nullptr;
    // The plug-in is looked up by the extension .MVSN, not by the store's path or kStoreExt.
    RasLibraryEntry *t = StoreType(GetRasFileType("*.MVSN", 0));
    if (!t || !t->infoDataSn)
        return nullptr;
    return t->infoDataSn(e->store, e->name, e->position, slot->offset, big ? 1 : 0);
}

// The worker behind all the Put functions. It records either an image in memory or a place in the
// store file, for which position and offset must both be nonzero. The image is not copied: when an
// entry is returned the store owns it and later frees it with RasFree; when null is returned it
// still belongs to the caller.
RasSamnairEntry *PutWorker(int big, RasSamnair *store, const char *name, DWORD time, DWORD size, int width,
                           int height, int type, DWORD flags4, int bigSize, int tw, int th, int tbits,
                           DWORD position, DWORD offset, BMIF *image)
{
    if (!store || !name || (!image && !(position && offset)))
        return nullptr;
    flags4 &= 0xF;
    int at = FindEntry(store, name);
    RasSamnairEntry *e = at >= 0 ? store->entries[at] : nullptr;
    if (e) {
        int unchanged = e->position && e->time == time && e->size == size && (e->flags & 0xF) == flags4;
        if (unchanged) {
            RasSamnairSlot *s = big ? &e->big : &e->small;
            // For an unchanged picture a thumbnail is taken only if it adds something. With 100 x
            // 75 at 24 bits already in the store file, the same again is refused with null, while
            // 120 x 90, more bits or a different big-size mark replaces it. A slot without an
            // offset accepts any image.
            int replace = (!s->offset && image) || ((s->flags & RAS_SLOT_BIGSIZE) != 0) != (bigSize != 0) ||
                          tw > s->width || th > s->height || tbits > s->bits || (!s->image && !s->offset);
            if (!replace)
                return nullptr;
            // The old image has to go now, because its pointer is overwritten below.
            FreeSlotImage(s);
            if (s->offset)
                s->flags |= RAS_SLOT_CHANGED;
        } else if (e->position) {
            // The picture itself has changed, so both thumbnails are out of date, not just the one
            // being recorded. The entry stays because the store file has a record for it.
            DropSlot(&e->big);
            DropSlot(&e->small);
        } else {
            RemoveAt(store, at);
            e = nullptr;
            // The name is gone from the array, so this search gives the negative form from which
            // the insertion place is worked out.
            at = FindEntry(store, name);
        }
    }
    if (!e) {
        e = InsertEntry(store, -at - 1);
        if (!e)
            return nullptr;
        e->name = CopyOf(name);
        if (!e->name) {
            // Undoes the insertion, since an entry without a name would break the next search.
            RemoveAt(store, -at - 1);
            return nullptr;
        }
    }
    e->time = time;
    e->size = size;
    e->width = width;
    e->height = height;
    e->type = type;
    // Only the low four bits are replaced; higher flags on an existing entry survive.
    e->flags = (e->flags & ~0xFu) | flags4;
    RasSamnairSlot *s = big ? &e->big : &e->small;
    s->width = tw;
    s->height = th;
    s->bits = tbits;
    s->flags = (s->flags & RAS_SLOT_CHANGED) | (big ? RAS_SLOT_BIG : 0) | (bigSize ? RAS_SLOT_BIGSIZE : 0);
    if (image) {
        s->image = image;
        if (s->offset)
            s->flags |= RAS_SLOT_CHANGED;
    } else {
        // The thumbnail is already in the store file at this place, so the slot is not marked
        // changed.
        e->position = position;
        s->offset = offset;
    }
    return e;
}

DWORD Flags4(int animation, int interlace, int lzwKnown, int useLzw)
{
    return (animation ? RAS_SN_ANIMATION : 0) | (interlace ? RAS_SN_INTERLACE : 0) |
           (lzwKnown ? RAS_SN_LZWKNOWN : 0) | (useLzw ? RAS_SN_USELZW : 0);
}

}  // namespace

extern "C" {

// out must hold kPath (1,040) bytes. This is more than a query, as PlaceStoreFile may move or copy
// the store file on the way.
int WINAPI RasSamnairGetFname(char *out, const char *folder)
{
    if (!out)
        return 0;
    return PlaceStoreFile(out, folder, kStoreName);
}

// The store must be given to RasSamnairClose, which frees it.
RasSamnair *WINAPI RasSamnairOpen(const char *folder, int read)
{
    return OpenStore(folder, read, 0);
}

RasSamnair *WINAPI RasSamnairFirstOpen(const char *folder, int read)
{
    return OpenStore(folder, read, 1);
}

RasSamnair *WINAPI RasSamnairOpenNoChkExist(const char *path)
{
    return OpenStoreFile(path, 0);
}

RasSamnair *WINAPI RasSamnairFirstOpenNoChkExist(const char *path)
{
    return OpenStoreFile(path, 1);
}

// Frees the store in every case, also when writing fails, so the pointer must not be used again.
// The result is 0 only when the plug-in's write reports failure; with nothing to write, or a null
// store, it is 1.
int WINAPI RasSamnairClose(RasSamnair *store, const char *folder, int type, int write)
{
    if (!store)
        return 1;
    int result = 1;
    if (!store->folder && folder)
        store->folder = CopyOf(folder);
    RasLibraryEntry *t = StoreType(type);
    if (store->path && store->path[0] && store->folder && t && t->closeSn) {
        // A store for a folder that is itself in the mirror tree is never written, nor is a
        // read-only one.
        int writing = write && !(store->flags & RAS_SN_READONLY) && !InMirrorTree(store->folder);
        if (writing) {
            RasPDcreateAppDirFromFname(store->path);
            // Pictures deleted since opening are dropped before writing. For stores opened by file
            // path this is the first pruning.
            Prune(store);
            result = t->closeSn(store, 1);
            if (result) {
                RasfileChkSetRWopt(store->path, 1);
                // a mirror copy identical to the folder's own file is not kept twice
                char own[kPath];
                // name keeps its leading separator, so it can follow the folder directly. For the
                // path "D:\mv\a\MV.MVSD" and the folder "C:\a", own becomes "C:\a\MV.MVSD".
                const char *name = LastSeparator(store->path);
                char mirrorFolder[kPath];
                snprintf(mirrorFolder, sizeof(mirrorFolder), "%s", store->path);
                char *cut = LastSeparator(mirrorFolder);
                if (cut)
                    *cut = 0;
                // The folder comparison is essential: if the store file lies in the picture
                // folder, own and store->path are the same file, the contents match, and the only
                // copy would be deleted.
                if (name && cut && RasTextCompareNoCase(mirrorFolder, store->folder) != 0 &&
                    snprintf(own, sizeof(own), "%s%s", store->folder, name) < kPath && FileExists(own) &&
                    SameFileContents(own, store->path)) {
                    RasfileChkSetRWopt(store->path, 0);
                    DeleteFileA(store->path);
                    RaschkDeleteDir(mirrorFolder);
                }
            }
        } else {
            // CloseSn is called even when nothing is written, with 0 to say so, and its result
            // does not affect ours.
            t->closeSn(store, 0);
        }
    }
    FreeStore(store);
    return result;
}

// The entry still belongs to the store and is valid until it is removed or the store is closed.
RasSamnairEntry *WINAPI RasSamnairGet(RasSamnair *store, const char *name)
{
    if (!store || !name)
        return nullptr;
    int at = FindEntry(store, name);
    return at >= 0 ? store->entries[at] : nullptr;
}

BMIF *WINAPI RasSamnairGetBMIF(int big, int wanted, RasSamnairEntry *entry)
{
    if (!wanted || !entry)
        return nullptr;
    BMIF *image = SlotImage(entry, big);
    if (image || big)
        return image;
    // Only a request for the small thumbnail falls back to the other size. The result is also kept
    // in the small slot, so the next request is served from memory.
    BMIF *fromBig = SlotImage(entry, 1);
    if (!fromBig)
        return nullptr;
    return SmallFromBig(entry, fromBig);
}

// Records a thumbnail by its place in the store file, without an image. If position or offset is
// 0, nothing is recorded and null is returned.
RasSamnairEntry *WINAPI RasSamnairPutFOST2(int big, RasSamnair *store, const char *name, DWORD time, DWORD size,
                                           int width, int height, int type, int animation, int interlace,
                                           int lzwKnown, int useLzw, int bigSize, int thumbWidth, int thumbHeight,
                                           int thumbBits, DWORD position, DWORD offset)
{
    return PutWorker(big, store, name, time, size, width, height, type,
                     Flags4(animation, interlace, lzwKnown, useLzw), bigSize, thumbWidth, thumbHeight, thumbBits,
                     position, offset, nullptr);
}

RasSamnairEntry *WINAPI RasSamnairPutFOST(int big, RasSamnair *store, const char *name, DWORD time, DWORD size,
                                          int width, int height, int type, int animation, int interlace,
                                          int bigSize, int thumbWidth, int thumbHeight, int thumbBits,
                                          DWORD position, DWORD offset)
{
    // Without LZW arguments, both LZW flags are left clear.
    return PutWorker(big, store, name, time, size, width, height, type, Flags4(animation, interlace, 0, 0),
                     bigSize, thumbWidth, thumbHeight, thumbBits, position, offset, nullptr);
}

// On success the store takes over image, so the caller must not free it.
RasSamnairEntry *WINAPI RasSamnairPutCMP2(int big, RasSamnair *store, const char *name, DWORD time, DWORD size,
                                          int width, int height, int type, int animation, int interlace,
                                          int lzwKnown, int useLzw, int bigSize, int thumbWidth, int thumbHeight,
                                          int thumbBits, BMIF *image)
{
    if (!image)
        return nullptr;
    return PutWorker(big, store, name, time, size, width, height, type,
                     Flags4(animation, interlace, lzwKnown, useLzw), bigSize, thumbWidth, thumbHeight, thumbBits, 0,
                     0, image);
}

RasSamnairEntry *WINAPI RasSamnairPutCMP(int big, RasSamnair *store, const char *name, DWORD time, DWORD size,
                                         int width, int height, int type, int animation, int interlace,
                                         int bigSize, int thumbWidth, int thumbHeight, int thumbBits, BMIF *image)
{
    return RasSamnairPutCMP2(big, store, name, time, size, width, height, type, animation, interlace, 0, 0,
                             bigSize, thumbWidth, thumbHeight, thumbBits, image);
}

RasSamnairEntry *WINAPI RasSamnairPut2(int big, RasSamnair *store, const char *name, DWORD time, DWORD size,
                                       int width, int height, int type, int animation, int interlace,
                                       int lzwKnown, int useLzw, int bigSize, BMIF *image)
{
    if (!image)
        return nullptr;
    // The thumbnail's size comes from the bitmap header, and a top-down bitmap has a negative
    // height there.
    int h = image->biHeight < 0 ? -image->biHeight : image->biHeight;
    return RasSamnairPutCMP2(big, store, name, time, size, width, height, type, animation, interlace, lzwKnown,
                             useLzw, bigSize, image->biWidth, h, image->biBitCount, image);
}

RasSamnairEntry *WINAPI RasSamnairPut(int big, RasSamnair *store, const char *name, DWORD time, DWORD size,
                                      int width, int height, int type, int animation, int interlace, int bigSize,
                                      BMIF *image)
{
    return RasSamnairPut2(big, store, name, time, size, width, height, type, animation, interlace, 0, 0, bigSize,
                          image);
}

// Frees the whole entry with both thumbnails at once, whereas RasSamnairDeleteInfo keeps the entry
// and empties one slot. A missing or null name gives 0, but a null store gives 1.
int WINAPI RasSamnairDelete(RasSamnair *store, const char *name)
{
    if (!store)
        return 1;
    int at = name ? FindEntry(store, name) : -1;
    if (at < 0)
        return 0;
    RemoveAt(store, at);
    return 1;
}

int WINAPI RasSamnairDeleteInfo(RasSamnair *store, int big, const char *name)
{
    if (!store)
        return 1;
    RasSamnairEntry *e = RasSamnairGet(store, name);
    if (!e)
        return 0;
    DropSlot(big ? &e->big : &e->small);
    return 1;
}

// Returns the entry only when its flags really change. Null means either that the name is unknown
// or that the setting was already so, and the slots are not marked changed.
RasSamnairEntry *WINAPI RasSamnairResetUseLZW(RasSamnair *store, const char *name, int on)
{
    RasSamnairEntry *e = RasSamnairGet(store, name);
    if (!e)
        return nullptr;
    DWORD want = RAS_SN_LZWKNOWN | (on ? RAS_SN_USELZW : 0);
    if ((e->flags & (RAS_SN_LZWKNOWN | RAS_SN_USELZW)) == want)
        return nullptr;
    e->flags = (e->flags & ~(DWORD)(RAS_SN_LZWKNOWN | RAS_SN_USELZW)) | want;
    return e;
}

// Later entries move down by one, so a caller removing several by index should go from the highest
// to the lowest.
void WINAPI RasSamnairOneFree(RasSamnair *store, int index)
{
    if (!store || index < 0 || index >= store->count)
        return;
    RemoveAt(store, index);
}

}  // extern "C"
