// fmtEXE: the cursors, bitmaps and icons stored as resources in Windows executables and
// DLLs, one frame per resource image. 32-bit (portable executable) files are read through
// the system's resource functions on the file mapped as data; 16-bit ("NE") files through
// a walk of their resource table over the file's bytes. The images are decoded by the
// BMP, ICO and CUR plug-ins. Load only.
#include <string.h>

#include "fmtbmp.h"
#include "fmtcopyright.h"
#include "fmtcur.h"
#include "fmtentry.h"
#include "fmtico.h"
#include "iconimage.h"
#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"

namespace {

const int32_t kMinFile = 1024;        // files of this size or less are not executables here
const int32_t kHeadBytes = 1024;      // read for recognition
const int32_t kNewHeaderBytes = 64;   // of the new header, needed when it lies further on
const int32_t kMaxSide = 32000;       // widest and highest icon or cursor image taken
const int kKindCursor = 1;            // resource types shown
const int kKindBitmap = 2;
const int kKindIcon = 3;
const int32_t kFirstCapacity = 4;     // first size of the frame array; it doubles after
const int32_t kPathBytes = 1024;      // longest path handed to the library loader, with its NUL

// Shift-JIS lead byte: the byte after it belongs to the same character.
int IsLeadByte(uint8_t c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

enum ExeLayout { kNotExe = 0, kExe16 = 1, kExe32 = 2 };

// One load in progress.
struct ExeLoad {
    RasFileData *data;   // the caller's record: frames are appended to it
    int32_t capacity;    // entries allocated in data->koma
    int outOfMemory;     // an allocation failed
};

// The layout of the file, or kNotExe. *newHeader gets the new header's offset.
int ExeRecognise(const char *path, int32_t *newHeader)
{
    int32_t size = GetRasFileSize(path);
    if (size <= kMinFile)
        return kNotExe;
    uint8_t head[kHeadBytes];
    if (!LoadRasFile(path, head, kHeadBytes))
        return kNotExe;
    PixReader r;
    PixReaderInit(&r, head, kHeadBytes);
    PixReaderSeek(&r, 0x18);
    uint16_t relocAt = PixReadU16LE(&r);
    PixReaderSeek(&r, 0x3C);
    int32_t at = PixReadU16LE(&r);  // only the low 16 bits of the offset are used
    if (head[0] != 'M' || head[1] != 'Z' || relocAt < 0x40)
        return kNotExe;
    uint8_t sig[2];
    if (at + kNewHeaderBytes <= kHeadBytes) {
        sig[0] = head[at];
        sig[1] = head[at + 1];
    } else {
        // further on: the file must hold the whole new header
        int32_t need = at + kNewHeaderBytes;
        if (size < need)
            return kNotExe;
        uint8_t *buf = (uint8_t *)RasMalloc(need);
        if (!buf)
            return kNotExe;
        int ok = LoadRasFile(path, buf, need);
        sig[0] = buf[at];
        sig[1] = buf[at + 1];
        RasFree(buf);
        if (!ok)
            return kNotExe;
    }
    *newHeader = at;
    if (sig[0] == 'N' && sig[1] == 'E')
        return kExe16;
    if (sig[0] == 0x50 && sig[1] == 0x45)
        return kExe32;
    return kNotExe;
}

// Room for count more frames in the record's array, which grows by doubling from 4.
int ExeReserve(ExeLoad *ld, int32_t count)
{
    RasFileData *d = ld->data;
    int64_t need = (int64_t)d->komaCount + count;
    if (need <= ld->capacity)
        return 1;
    int64_t cap = ld->capacity ? ld->capacity : kFirstCapacity;
    while (cap < need)
        cap *= 2;
    int32_t bytes = PixSizeMulAdd((int32_t)cap, (int32_t)sizeof(RasFileKoma), 0);
    RasFileKoma *grown = cap <= INT32_MAX && bytes > 0 ? (RasFileKoma *)RasMalloc(bytes) : nullptr;
    if (!grown)
        return 0;
    memset(grown, 0, (size_t)bytes);
    if (d->komaCount)
        memcpy(grown, d->koma, sizeof(RasFileKoma) * (size_t)d->komaCount);
    RasFree(d->koma);
    d->koma = grown;
    ld->capacity = (int32_t)cap;
    return 1;
}

// 1 when an icon image at block (size bytes, followed by ICON_SPARE_BYTES zero bytes)
// holds everything its header describes: the icon and cursor decoders take no size.
int ExeIconImageFits(const uint8_t *block, int32_t size)
{
    IconImage img;
    if (!IconImageOpen(&img, block, size, kMaxSide))
        return 0;
    IconImageFree(&img);
    return 1;
}

// Decodes one resource of the kind (size bytes at block, ICON_SPARE_BYTES zero bytes
// behind them) into a temporary record and appends its frames, each with disposal 3.
// 1 when it gave at least one frame.
int ExeAddDecoded(ExeLoad *ld, int kind, const uint8_t *block, int32_t size)
{
    RasFileData tmp;
    memset(&tmp, 0, sizeof(tmp));
    int ok = 0;
    if (kind == kKindBitmap)
        ok = BmpDecompFromHeader(&tmp, block, size);
    else if (kind == kKindCursor)
        ok = size > 4 && ExeIconImageFits(block + 4, size - 4) && CurDecompFromBMPIF(&tmp, block);
    else if (kind == kKindIcon)
        ok = ExeIconImageFits(block, size) && IcoDecompFromBMPIF(&tmp, block);
    if (!ok || tmp.komaCount < 1 || !tmp.koma) {
        RasFileFreeData(&tmp);
        return 0;
    }
    if (!ExeReserve(ld, tmp.komaCount)) {
        ld->outOfMemory = 1;
        RasFileFreeData(&tmp);
        return 0;
    }
    RasFileData *d = ld->data;
    for (int32_t i = 0; i < tmp.komaCount; i++) {
        RasFileKoma k = tmp.koma[i];
        k.flags = (k.flags & ~(DWORD)RAS_KOMA_DISPOSE_MASK) | (3u << RAS_KOMA_DISPOSE_SHIFT);
        d->koma[d->komaCount++] = k;
        memset(&tmp.koma[i], 0, sizeof(tmp.koma[i]));  // the blocks now belong to the record
    }
    RasFileFreeData(&tmp);
    return 1;
}

// Copies size bytes of a resource into a block with zero bytes behind and decodes it.
int ExeAddCopied(ExeLoad *ld, int kind, const void *bytes, int32_t size)
{
    int32_t bufSize = PixSizeMulAdd(1, size, ICON_SPARE_BYTES);
    uint8_t *buf = bufSize > 0 ? (uint8_t *)RasMalloc(bufSize) : nullptr;
    if (!buf) {
        ld->outOfMemory = 1;
        return 0;
    }
    memcpy(buf, bytes, (size_t)size);
    memset(buf + size, 0, ICON_SPARE_BYTES);
    int ok = ExeAddDecoded(ld, kind, buf, size);
    RasFree(buf);
    return ok;
}

// A type's enumeration ends once the record holds two frames when only the first is asked.
int ExeEnough(const ExeLoad *ld)
{
    return (ld->data->flags & RAS_FILE_FIRSTONLY) && ld->data->komaCount > 1;
}

// ---- 16-bit files ----

// Walks the resource table of a 16-bit file (size bytes at file, ICON_SPARE_BYTES zero
// bytes behind) whose new header is at newHeader. The walk ends at the first type
// identifier with its high bit clear.
void ExeWalkNeResources(ExeLoad *ld, const uint8_t *file, int32_t size, int32_t newHeader)
{
    PixReader r;
    PixReaderInit(&r, file, size);
    PixReaderSeek(&r, (int64_t)newHeader + 0x24);
    int32_t tableAt = newHeader + PixReadU16LE(&r);
    PixReaderSeek(&r, tableAt);
    int shift = PixReadU16LE(&r) & 0xFF;
    while (!r.failed) {
        uint16_t type = PixReadU16LE(&r);
        int32_t count = PixReadU16LE(&r);
        PixReaderSkip(&r, 4);
        if (r.failed || !(type & 0x8000))
            break;
        int kind = type & 0x7FFF;
        int32_t entriesAt = r.pos;
        if (kind == kKindCursor || kind == kKindBitmap || kind == kKindIcon) {
            for (int32_t i = 0; i < count; i++) {
                PixReaderSeek(&r, (int64_t)entriesAt + 12 * (int64_t)i);
                int64_t at = (int64_t)PixReadU16LE(&r) << (shift < 32 ? shift : 32);
                if (r.failed || at >= size)
                    break;
                if (!ExeAddDecoded(ld, kind, file + at, size - (int32_t)at) || ExeEnough(ld))
                    break;
            }
        }
        PixReaderSeek(&r, (int64_t)entriesAt + 12 * (int64_t)count);
    }
}

// Reads a whole 16-bit file and walks its resources. 0 when it cannot be read.
int ExeLoad16(ExeLoad *ld, const char *path, int32_t size, int32_t newHeader)
{
    int32_t bufSize = PixSizeMulAdd(1, size, ICON_SPARE_BYTES);
    uint8_t *buf = bufSize > 0 ? (uint8_t *)RasMalloc(bufSize) : nullptr;
    if (!buf) {
        ld->outOfMemory = 1;
        return 0;
    }
    memset(buf + size, 0, ICON_SPARE_BYTES);
    int ok = LoadRasFile2(path, buf, size, ld->data->progress);
    if (ok)
        ExeWalkNeResources(ld, buf, size, newHeader);
    RasFree(buf);
    return ok;
}

// ---- 32-bit files ----

// 1 when size bytes from p are all in readable memory of the mapping they start in: a
// damaged resource entry can give a length past the end of the mapped file.
int ExeReadable(const void *p, DWORD size)
{
    uintptr_t at = (uintptr_t)p, end = at + size;
    if (end < at)
        return 0;
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    void *mapping = nullptr;
    while (at < end) {
        MEMORY_BASIC_INFORMATION mbi;
        if (!VirtualQuery((const void *)at, &mbi, sizeof(mbi)) || mbi.State != MEM_COMMIT)
            return 0;
        if (!mapping)
            mapping = mbi.AllocationBase;
        if (mbi.AllocationBase != mapping || !(mbi.Protect & readable) || (mbi.Protect & PAGE_GUARD))
            return 0;
        uintptr_t next = (uintptr_t)mbi.BaseAddress + mbi.RegionSize;
        if (next <= at)
            return 0;
        at = next;
    }
    return 1;
}

// ---- 32-bit structure check ----
//
// The system's resource functions trust the file: a resource directory or name that the
// headers place past the end of a file cut short is read where nothing is mapped, and the
// process ends there. So before the file is mapped, its headers and its resource tree
// (types, names, languages, name texts and data entries, the way the system finds them:
// through the section that holds each address) must lie inside the file.

const int32_t kMaxSections = 96;          // the system's own limit on sections
const int32_t kMaxResourceBytes = 64 * 1024 * 1024;  // resource sections larger are not read
const int32_t kMaxEntries = 65536;        // directory entries taken per directory level

// Reads count bytes at offset at of the file; 0 when they are not all there.
int SeekAndRead(const char *path, int32_t at, void *buf, int32_t count)
{
    HANDLE f = OpenRasFile(path, 0);
    if (f == INVALID_HANDLE_VALUE)
        return 0;
    int done = 0;
    int ok = SeekRasFile(f, at, FILE_BEGIN) == at && ReadRasFile(f, buf, count, &done) && done == count;
    CloseRasFile(f);
    return ok;
}

// The resource section as read for the check.
struct PeResources {
    const uint8_t *bytes;  // the section's bytes in the file
    int32_t size;          // how many
    uint32_t rva;          // the address of bytes[0] in the mapped image
    uint32_t dirAt;        // offset of the root directory in bytes
};

// 1 when count bytes at offset at of the section lie inside what was read.
int PeInside(const PeResources *res, int64_t at, int64_t count)
{
    return at >= 0 && count >= 0 && at + count <= res->size;
}

// Checks one directory level and those below it (depth 0 types, 1 names, 2 languages).
int PeCheckDirectory(const PeResources *res, int64_t at, int depth)
{
    if (depth > 2 || !PeInside(res, at, 16))
        return 0;
    PixReader r;
    PixReaderInit(&r, res->bytes, res->size);
    PixReaderSeek(&r, at + 12);
    int32_t named = PixReadU16LE(&r);
    int32_t ids = PixReadU16LE(&r);
    int32_t entries = named + ids;
    if (entries > kMaxEntries || !PeInside(res, at + 16, 8 * (int64_t)entries))
        return 0;
    for (int32_t i = 0; i < entries; i++) {
        PixReaderSeek(&r, at + 16 + 8 * (int64_t)i);
        uint32_t name = PixReadU32LE(&r);
        uint32_t target = PixReadU32LE(&r);
        if (name & 0x80000000u) {
            // a name: its length word and characters, from the root directory
            int64_t textAt = (int64_t)res->dirAt + (name & 0x7FFFFFFFu);
            if (!PeInside(res, textAt, 2))
                return 0;
            PixReaderSeek(&r, textAt);
            int32_t chars = PixReadU16LE(&r);
            if (!PeInside(res, textAt + 2, 2 * (int64_t)chars))
                return 0;
        }
        int64_t below = (int64_t)res->dirAt + (target & 0x7FFFFFFFu);
        if (target & 0x80000000u) {
            if (depth == 2 || !PeCheckDirectory(res, below, depth + 1))
                return 0;
        } else if (!PeInside(res, below, 16)) {
            return 0;  // a data entry: its address and size are checked where it is used
        }
    }
    return 1;
}

// 1 when the file's headers and resource tree lie inside its size bytes (a file without
// resources passes: it gives no pictures).
int ExePeInside(const char *path, int32_t size, int32_t newHeader)
{
    uint8_t head[kHeadBytes];
    if (!LoadRasFile(path, head, kHeadBytes))
        return 0;
    PixReader r;
    PixReaderInit(&r, head, kHeadBytes);
    PixReaderSeek(&r, 0x3C);
    if ((int32_t)PixReadU32LE(&r) != newHeader)
        return 0;  // the system takes all 32 bits of the new header's offset
    // the signature, file header and optional header up to its directories
    int32_t fileHeader = newHeader + 4;
    uint8_t nt[24 + 240];
    int32_t ntBytes = size - newHeader < (int32_t)sizeof(nt) ? size - newHeader : (int32_t)sizeof(nt);
    if (ntBytes < 24 + 96 || SeekAndRead(path, newHeader, nt, ntBytes) == 0)
        return 0;
    PixReaderInit(&r, nt, ntBytes);
    PixReaderSeek(&r, 6);
    int32_t sections = PixReadU16LE(&r);
    PixReaderSeek(&r, 20);
    int32_t optionalSize = PixReadU16LE(&r);
    PixReaderSeek(&r, 24);
    uint16_t magic = PixReadU16LE(&r);
    int64_t tableAt = (int64_t)fileHeader + 20 + optionalSize;
    if (sections > kMaxSections || tableAt + 40 * (int64_t)sections > size)
        return 0;
    int32_t directories = magic == 0x20B ? 24 + 108 : 24 + 92;  // count of data directories
    int32_t resourceDir = magic == 0x20B ? 24 + 112 + 16 : 24 + 96 + 16;
    if (magic != 0x10B && magic != 0x20B)
        return 0;
    PixReaderSeek(&r, directories);
    uint32_t count = PixReadU32LE(&r);
    if (optionalSize < resourceDir - 24 + 8 || r.failed)
        return 0;
    if (count < 3)
        return 1;  // no resource directory
    PixReaderSeek(&r, resourceDir);
    uint32_t resRva = PixReadU32LE(&r);
    PixReaderSeek(&r, 24 + 60);
    uint32_t headerBytes = PixReadU32LE(&r);
    if (r.failed)
        return 0;
    if (resRva == 0)
        return 1;
    // an address inside the headers is taken as a place in the file without any section:
    // headers said to reach past the resources send the system past the file
    if (resRva < headerBytes)
        return 0;
    // the section that holds the resource directory, as the system finds it
    uint8_t *table = (uint8_t *)RasMalloc(40 * sections + 1);
    if (!table)
        return 0;
    int ok = SeekAndRead(path, (int32_t)tableAt, table, 40 * sections);
    uint32_t secRva = 0, secRaw = 0, secRawSize = 0;
    int found = 0;
    for (int32_t i = 0; ok && i < sections && !found; i++) {
        PixReaderInit(&r, table + 40 * i, 40);
        PixReaderSeek(&r, 12);
        uint32_t va = PixReadU32LE(&r);
        uint32_t rawSize = PixReadU32LE(&r);
        uint32_t raw = PixReadU32LE(&r);
        if (resRva >= va && (uint64_t)resRva < (uint64_t)va + rawSize) {
            secRva = va;
            secRaw = raw;
            secRawSize = rawSize;
            found = 1;
        }
    }
    RasFree(table);
    if (!ok || !found || secRaw >= (uint32_t)size)
        return 0;
    int32_t have = (uint64_t)secRaw + secRawSize > (uint32_t)size ? size - (int32_t)secRaw : (int32_t)secRawSize;
    if (have > kMaxResourceBytes)
        return 0;
    uint8_t *bytes = (uint8_t *)RasMalloc(have > 0 ? have : 1);
    if (!bytes)
        return 0;
    PeResources res = {bytes, have, secRva, resRva - secRva};
    ok = SeekAndRead(path, (int32_t)secRaw, bytes, have) && PeCheckDirectory(&res, res.dirAt, 0);
    RasFree(bytes);
    return ok;
}

// The path as the system's library loader is to take it (into out, kPathBytes): a bare
// name gets ".\\" in front so that no search path is tried, and a last component without
// a dot gets a trailing dot so that no ".dll" is added. 0 when it does not fit.
int ExeLoaderPath(const char *path, char *out)
{
    int32_t len = 0, lastPart = 0, dot = 0;
    for (const uint8_t *p = (const uint8_t *)path; p[len];) {
        uint8_t c = p[len];
        if (IsLeadByte(c) && p[len + 1]) {
            len += 2;
            continue;
        }
        if (c == '\\' || c == '/' || c == ':') {
            lastPart = len + 1;
            dot = 0;
        } else if (c == '.') {
            dot = 1;
        }
        len++;
    }
    const char *prefix = lastPart == 0 ? ".\\" : "";
    if ((int32_t)strlen(prefix) + len + 2 > kPathBytes)
        return 0;
    strcpy(out, prefix);
    strcat(out, path);
    if (!dot)
        strcat(out, ".");
    return 1;
}

// The enumeration of one resource type.
struct ExeEnum {
    ExeLoad *ld;  // the load
    int kind;     // kKindBitmap, kKindCursor or kKindIcon
};

BOOL CALLBACK ExeEnumName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param)
{
    ExeEnum *e = (ExeEnum *)param;
    HRSRC res = FindResourceA(module, name, type);
    HGLOBAL handle = res ? LoadResource(module, res) : nullptr;
    const void *bytes = handle ? LockResource(handle) : nullptr;
    DWORD size = res ? SizeofResource(module, res) : 0;
    int ok = bytes && size > 0 && size <= (DWORD)(INT32_MAX - ICON_SPARE_BYTES) && ExeReadable(bytes, size) &&
             ExeAddCopied(e->ld, e->kind, bytes, (int32_t)size);
    if (handle)
        FreeResource(handle);
    return ok && !ExeEnough(e->ld);
}

// Maps a 32-bit file as data and decodes its bitmaps, then cursors, then icons.
// 0 when the file cannot be mapped.
int ExeLoad32(ExeLoad *ld, const char *path, int32_t size, int32_t newHeader)
{
    if (!ExePeInside(path, size, newHeader))
        return 0;
    char loaderPath[kPathBytes];
    HMODULE module = ExeLoaderPath(path, loaderPath) ? LoadLibraryExA(loaderPath, nullptr, LOAD_LIBRARY_AS_DATAFILE)
                                                     : nullptr;
    if (!module)
        return 0;
    static const int kOrder[3] = {kKindBitmap, kKindCursor, kKindIcon};
    for (int i = 0; i < 3 && !ld->outOfMemory; i++) {
        ExeEnum e = {ld, kOrder[i]};
        EnumResourceNamesA(module, MAKEINTRESOURCEA(kOrder[i]), ExeEnumName, (LONG_PTR)&e);
    }
    FreeLibrary(module);
    return 1;
}

// Canvas: the largest right and bottom edge over the frames.
void ExeSetCanvas(RasFileData *d)
{
    int32_t w = 0, h = 0;
    for (int32_t i = 0; i < d->komaCount; i++) {
        const RasFileKoma *k = &d->koma[i];
        int64_t right = (int64_t)k->x + k->image->biWidth, bottom = (int64_t)k->y + k->image->biHeight;
        if (right > w)
            w = right > INT32_MAX ? INT32_MAX : (int32_t)right;
        if (bottom > h)
            h = bottom > INT32_MAX ? INT32_MAX : (int32_t)bottom;
    }
    d->width = w;
    d->height = h;
}

}  // namespace

extern "C" {

void WINAPI LibVerEXE(char *version) { strcpy(version, "1.04.05"); }
void WINAPI LibCopyrightEXE(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextEXE(char *japanese, char *english)
{
    strcpy(japanese, "Windows EXE (実行ﾌｧｲﾙ)");
    strcpy(english, "Windows EXE (Excute File)");
}
// Declared as the other readers do; the type has no save entry.
DWORD WINAPI LibBitPerPixelEXE(void) { return 0x80808089; }
RasLibraryFlags WINAPI LibTypeEXE(void) { return RAS_LIB_MULTIKOMA | RAS_LIB_TRANSPARENT | RAS_LIB_NEEDCHKNAMEEXT; }

int WINAPI ChkEXE(const char *path)
{
    int32_t newHeader = 0;
    return ExeRecognise(path, &newHeader) != kNotExe;
}

int WINAPI LoadEXE(const char *path, RasFileData *data)
{
    if (!data)
        return 0;
    const RasFileData entry = *data;  // put back on failure
    int32_t size = GetRasFileSize(path);
    if (size <= 0) {
        RasSetErrorAndWarningCode(RasErrOpenFailed);
        return 0;
    }
    int32_t newHeader = 0;
    int layout = ExeRecognise(path, &newHeader);
    ExeLoad ld = {data, 0, 0};
    data->komaCount = 0;
    data->koma = nullptr;
    int read = 0;
    if (layout == kExe16)
        read = ExeLoad16(&ld, path, size, newHeader);
    else if (layout == kExe32)
        read = ExeLoad32(&ld, path, size, newHeader);
    if (data->komaCount > 0) {
        ExeSetCanvas(data);
        return 1;
    }
    RasFree(data->koma);
    *data = entry;
    if (ld.outOfMemory)
        RasSetErrorAndWarningCode(RasErrNoMemory);
    else if (read || layout != kExe16)  // a failed read of a 16-bit file keeps the reader's code
        RasSetErrorAndWarningCode(RasErrReadFailed);
    return 0;
}

}  // extern "C"
