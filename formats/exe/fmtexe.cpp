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
int ExeLoad32(ExeLoad *ld, const char *path)
{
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
        read = ExeLoad32(&ld, path);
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
