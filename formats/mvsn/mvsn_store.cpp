// The thumbnail database file: a header block, then 64-byte blocks linked into typed
// chains (folder name, entry table, free list, entry records, image descriptors, image
// data). The whole file is held in memory from open to close; closing rebuilds that image
// (free blocks reused lowest first, chains moved down, the end cut off) and writes only
// the 64 KB pieces that differ from the file as it was read.
//
// Every walk over the file's own links is bounded: blocks must be whole, aligned and
// inside the file, a chain's later blocks must name the block before them, and a walk
// never visits more blocks than the file has.
#include <stdio.h>
#include <string.h>

#include "mvsn.h"
#include "mvsn_codec.h"
#include "zlvdir.h"

namespace {

const int kPiece = 65536;  // pieces of the write-back

// ---------------------------------------------------------------------------
// Growing blocks
// ---------------------------------------------------------------------------

struct Bytes {
    uint8_t *p = nullptr;  // RasMalloc block or null
    int32_t n = 0;         // bytes used
    int32_t cap = 0;       // bytes allocated
    int Reserve(int64_t want, int32_t first)
    {
        if (want <= cap)
            return 1;
        int64_t grown = cap ? cap : first;
        while (grown < want)
            grown *= 2;
        return MoveTo(grown);
    }
    // Room for want bytes in one step (no doubling past it); 0 when it cannot be had.
    int Expect(int64_t want)
    {
        if (want <= cap)
            return 1;
        return MoveTo(want);
    }
    // The bytes moved into a new block of size bytes; 0 (nothing changed) when it cannot
    // be had.
    int MoveTo(int64_t size)
    {
        if (size > 0x7FFFFFF0)
            return 0;
        uint8_t *q = (uint8_t *)RasMalloc((int)size);
        if (!q)
            return 0;
        if (n)
            memcpy(q, p, n);
        if (p)
            RasFree(p);
        p = q;
        cap = (int32_t)size;
        return 1;
    }
    int Append(const void *src, int32_t k, int32_t first = MVSN_BLOCK)
    {
        if (!Reserve((int64_t)n + k, first))
            return 0;
        memcpy(p + n, src, k);
        n += k;
        return 1;
    }
    void Release()
    {
        if (p)
            RasFree(p);
        p = nullptr;
        n = cap = 0;
    }
};

struct Words {
    uint32_t *p = nullptr;
    int32_t n = 0;
    int32_t cap = 0;
    int Insert(int32_t at, uint32_t v, int32_t first = 16)
    {
        if (n >= cap) {
            int32_t grown = cap ? cap * 2 : first;
            if (grown <= 0 || grown > 0x1FFFFFF0)
                return 0;
            uint32_t *q = (uint32_t *)RasMalloc(grown * 4);
            if (!q)
                return 0;
            if (n)
                memcpy(q, p, n * 4);
            if (p)
                RasFree(p);
            p = q;
            cap = grown;
        }
        memmove(p + at + 1, p + at, (n - at) * 4);
        p[at] = v;
        n++;
        return 1;
    }
    int Push(uint32_t v, int32_t first = 16) { return Insert(n, v, first); }
    void RemoveAt(int32_t at)
    {
        memmove(p + at, p + at + 1, (n - at - 1) * 4);
        n--;
    }
    void Release()
    {
        if (p)
            RasFree(p);
        p = nullptr;
        n = cap = 0;
    }
};

uint32_t GetU32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void PutU32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// ---------------------------------------------------------------------------
// File images of the open stores (one process-wide list)
// ---------------------------------------------------------------------------

// The file's identity for "has it changed since it was read": the whole write time and
// the size, so two writes within one tick of the time word still tell apart.
struct FileStamp {
    int exists;
    FILETIME time;
    DWORD sizeHigh;
    DWORD sizeLow;
};

FileStamp StampOf(const char *path)
{
    FileStamp s;
    memset(&s, 0, sizeof(s));
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (path && path[0] && GetFileAttributesExA(path, GetFileExInfoStandard, &a) &&
        !(a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        s.exists = 1;
        s.time = a.ftLastWriteTime;
        s.sizeHigh = a.nFileSizeHigh;
        s.sizeLow = a.nFileSizeLow;
    }
    return s;
}

int SameStamp(const FileStamp &a, const FileStamp &b)
{
    return a.exists && b.exists && a.time.dwLowDateTime == b.time.dwLowDateTime &&
           a.time.dwHighDateTime == b.time.dwHighDateTime && a.sizeHigh == b.sizeHigh && a.sizeLow == b.sizeLow;
}

// The store file's time word as the directory library reports it; 0 when missing.
DWORD TimeWord(const char *path)
{
    DWORD st[3] = {0, 0, 0};
    if (!ZlvGetFileStatus(path, st))
        return 0;
    return st[1];
}

struct FileImage {
    RasSamnair *store;  // the store it belongs to
    Bytes file;         // the file's bytes (grown by doubling from 1024)
    int32_t readLength; // the file's length when read
    FileStamp stamp;    // the file as read (or as last written)
};

FileImage **g_images = nullptr;
int g_imageCount = 0;
int g_imageCap = 0;

FileImage *FindImage(RasSamnair *store)
{
    for (int i = 0; i < g_imageCount; i++)
        if (g_images[i]->store == store)
            return g_images[i];
    return nullptr;
}

void ReleaseImage(RasSamnair *store)
{
    for (int i = 0; i < g_imageCount; i++) {
        if (g_images[i]->store != store)
            continue;
        g_images[i]->file.Release();
        RasFree(g_images[i]);
        memmove(g_images + i, g_images + i + 1, sizeof(FileImage *) * (g_imageCount - i - 1));
        g_imageCount--;
        break;
    }
    if (g_imageCount == 0 && g_images) {
        RasFree(g_images);
        g_images = nullptr;
        g_imageCap = 0;
    }
}

// The store's file image, read from path when it has none (empty when the file is
// missing); null when memory runs out.
FileImage *ImageFor(RasSamnair *store, const char *path)
{
    FileImage *img = FindImage(store);
    if (img)
        return img;
    if (g_imageCount >= g_imageCap) {
        int grown = g_imageCap ? g_imageCap * 2 : 8;
        FileImage **list = (FileImage **)RasMalloc(grown * (int)sizeof(FileImage *));
        if (!list)
            return nullptr;
        if (g_imageCount)
            memcpy(list, g_images, sizeof(FileImage *) * g_imageCount);
        if (g_images)
            RasFree(g_images);
        g_images = list;
        g_imageCap = grown;
    }
    img = (FileImage *)RasMalloc(sizeof(FileImage));
    if (!img)
        return nullptr;
    memset((void *)img, 0, sizeof(*img));
    img->store = store;
    img->stamp = StampOf(path);
    int32_t size = img->stamp.exists && !img->stamp.sizeHigh && img->stamp.sizeLow < 0x7FFF0000u
                       ? GetRasFileSize(path)
                       : 0;
    if (size > 0) {
        if (!img->file.Reserve(size, 1024) || !LoadRasFile(path, img->file.p, size)) {
            img->file.Release();
            size = 0;
            img->stamp.exists = 0;
        } else {
            img->file.n = size;
        }
    }
    img->readLength = img->file.n;
    g_images[g_imageCount++] = img;
    return img;
}

// ---------------------------------------------------------------------------
// Blocks and chains over one file image
// ---------------------------------------------------------------------------

struct BlockFile {
    Bytes *file;  // the image: file->n is the file length
    Words free;   // free blocks, ascending, no duplicates (rebuild only)

    int32_t Length() const { return file->n; }
    int BlockOk(uint32_t a) const
    {
        return a >= MVSN_BLOCK && a % MVSN_BLOCK == 0 && (int64_t)a + MVSN_BLOCK <= file->n;
    }
    uint32_t Word(uint32_t at) const { return GetU32(file->p + at); }
    void SetWord(uint32_t at, uint32_t v) { PutU32(file->p + at, v); }

    // Reads the chain starting at first into data (and its block addresses into blocks
    // when given); 0 when a block is not whole, aligned and inside the file, a link does
    // not check out, or the walk would visit more blocks than the file has.
    int Read(uint32_t first, Bytes *data, Words *blocks, uint32_t *type, uint32_t *owner) const
    {
        if (data)
            data->n = 0;
        if (blocks)
            blocks->n = 0;
        if (!BlockOk(first) || Word(first + 4) != 0)
            return 0;
        if (type)
            *type = Word(first + 8);
        if (owner)
            *owner = Word(first + 12);
        int32_t limit = file->n / MVSN_BLOCK;
        uint32_t cur = first;
        for (int32_t visited = 1;; visited++) {
            if (visited > limit)
                return 0;
            if (blocks && !blocks->Push(cur, 8))
                return 0;
            int head = cur == first ? 16 : 8;
            if (data && !data->Append(file->p + cur + head, MVSN_BLOCK - head))
                return 0;
            uint32_t next = Word(cur);
            if (next == 0)
                return 1;
            if (!BlockOk(next) || Word(next + 4) != cur)
                return 0;
            cur = next;
        }
    }

    // Adds one block to the free list by the release rule.
    void AddFree(uint32_t a)
    {
        if ((int64_t)a + MVSN_BLOCK == file->n) {
            file->n = (int32_t)a;
            return;
        }
        if ((int64_t)a >= file->n)
            return;
        int32_t lo = 0, hi = free.n;
        while (lo < hi) {
            int32_t mid = (lo + hi) / 2;
            if (free.p[mid] < a)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < free.n && free.p[lo] == a)
            return;
        free.Insert(lo, a);
    }

    // Cuts free blocks off the end of the file.
    void Trim()
    {
        for (;;) {
            while (free.n && (int64_t)free.p[free.n - 1] >= file->n)
                free.n--;
            if (free.n && (int64_t)free.p[free.n - 1] + MVSN_BLOCK == file->n) {
                file->n = (int32_t)free.p[free.n - 1];
                free.n--;
                continue;
            }
            return;
        }
    }

    // Releases the chain's blocks (those that can be walked).
    void Release(uint32_t first)
    {
        Words blocks;
        if (!BlockOk(first)) {
            return;
        }
        // (a chain broken part way releases the blocks up to the break)
        int32_t limit = file->n / MVSN_BLOCK;
        uint32_t cur = first;
        for (int32_t visited = 0; visited < limit; visited++) {
            if (!blocks.Push(cur, 8))
                break;
            uint32_t next = Word(cur);
            if (next == 0 || !BlockOk(next) || Word(next + 4) != cur)
                break;
            cur = next;
        }
        for (int32_t i = blocks.n - 1; i >= 0; i--)
            AddFree(blocks.p[i]);
        blocks.Release();
        if (BlockOk(first)) {
            SetWord(first + 4, 0);
            SetWord(first + 8, 0);
        }
        Trim();
    }

    // Writes n data bytes as a chain; its first block, or 0 when memory runs out.
    // fromFree 0 appends every block at the end.
    uint32_t Write(const uint8_t *data, int32_t n, uint32_t type, uint32_t owner, int fromFree = 1)
    {
        int32_t count = n <= MVSN_FIRST_DATA ? 1 : 1 + (n - MVSN_FIRST_DATA + MVSN_LATER_DATA - 1) / MVSN_LATER_DATA;
        Words addr;
        int32_t appended = 0;
        for (int32_t i = 0; i < count; i++) {
            uint32_t a;
            if (fromFree && free.n) {
                a = free.p[0];
                free.RemoveAt(0);
            } else {
                a = (uint32_t)file->n + (uint32_t)appended * MVSN_BLOCK;
                appended++;
            }
            if (!addr.Push(a, 8)) {
                addr.Release();
                return 0;
            }
        }
        int64_t end = (int64_t)file->n + (int64_t)appended * MVSN_BLOCK;
        if (!file->Reserve(end, 1024)) {
            addr.Release();
            return 0;
        }
        file->n = (int32_t)end;
        int32_t done = 0;
        for (int32_t i = 0; i < count; i++) {
            uint8_t *b = file->p + addr.p[i];
            memset(b, 0, MVSN_BLOCK);
            PutU32(b, i + 1 < count ? addr.p[i + 1] : 0);
            int head;
            if (i == 0) {
                PutU32(b + 8, type);
                PutU32(b + 12, owner);
                head = 16;
            } else {
                PutU32(b + 4, addr.p[i - 1]);
                head = 8;
            }
            int32_t k = n - done < MVSN_BLOCK - head ? n - done : MVSN_BLOCK - head;
            if (k > 0)
                memcpy(b + head, data + done, k);
            done += k > 0 ? k : 0;
        }
        uint32_t first = addr.p[0];
        addr.Release();
        if (free.n && BlockOk(free.p[0])) {
            SetWord(free.p[0] + 4, 0);
            SetWord(free.p[0] + 8, 0);
        }
        return first;
    }

    // Writes n bytes into the chain's data at offset; 0 when the chain is shorter.
    int Patch(uint32_t first, int32_t offset, const uint8_t *src, int32_t n)
    {
        if (!BlockOk(first))
            return 0;
        int32_t limit = file->n / MVSN_BLOCK;
        uint32_t cur = first;
        int32_t at = 0;  // data offset of the block's first data byte
        for (int32_t visited = 0; visited < limit && n > 0; visited++) {
            int head = cur == first ? 16 : 8;
            int32_t area = MVSN_BLOCK - head;
            if (offset < at + area) {
                int32_t from = offset - at;
                int32_t k = area - from < n ? area - from : n;
                memcpy(file->p + cur + head + from, src, k);
                src += k;
                n -= k;
                offset += k;
            }
            at += area;
            if (n == 0)
                return 1;
            uint32_t next = Word(cur);
            if (next == 0 || !BlockOk(next) || Word(next + 4) != cur)
                return 0;
            cur = next;
        }
        return n == 0;
    }
};

// Header of an image: 1 when it is a current-layout header whose length word matches.
int ReadHeader(const Bytes &file, MvsnHeader *h)
{
    if (file.n < MVSN_HEADER)
        return 0;
    memcpy(h, file.p, sizeof(*h));
    if (memcmp(h->magic, "SKMV", 4) != 0)
        return 0;
    if (memcmp(h->version, "2.56", 4) != 0 && memcmp(h->version, "2.55", 4) != 0)
        return 0;
    // (a block size other than 64 is refused: every figure of the layout depends on it)
    return h->length == (uint32_t)file.n && h->block == MVSN_BLOCK;
}

// The type index of a record's four type-code bytes.
int TypeOfCode(const uint8_t *code)
{
    char spec[16] = "*.";
    int n = 2;
    for (int i = 0; i < 4 && code[i]; i++)
        spec[n++] = (char)code[i];
    spec[n] = 0;
    return GetRasFileType(spec, 0);
}

// A record chain's data checked as a record: name length and picture size within the
// limits and the name inside the data. The name is given NUL-terminated in name.
int CheckRecord(const Bytes &rec, char *name)
{
    if (rec.n < 37 || rec.n > MVSN_RECORD_MAX + 64)
        return 0;
    uint32_t nameLength = GetU32(rec.p + 32);
    if (nameLength > MVSN_RECORD_MAX || 36 + (int64_t)nameLength + 1 > rec.n)
        return 0;
    if (GetU32(rec.p + 8) > MVSN_PICTURE_MAX || GetU32(rec.p + 12) > MVSN_PICTURE_MAX)
        return 0;
    memcpy(name, rec.p + 36, nameLength);
    name[nameLength] = 0;
    return 1;
}

int ReadDescriptor(const BlockFile &bf, uint32_t at, MvsnImageDescriptor *d)
{
    Bytes data;
    uint32_t type = 0;
    int ok = bf.Read(at, &data, nullptr, &type, nullptr) && type == MvsnChainDescriptor && data.n >= 32;
    if (ok)
        memcpy(d, data.p, sizeof(*d));
    data.Release();
    return ok;
}

BMIF *DecodeAt(const BlockFile &bf, uint32_t offset)
{
    MvsnImageDescriptor d;
    if (!ReadDescriptor(bf, offset, &d))
        return nullptr;
    if (d.width > MVSN_THUMB_MAX || d.height > MVSN_THUMB_MAX || d.raw > MVSN_RAW_MAX)
        return nullptr;
    Bytes data;
    uint32_t type = 0;
    BMIF *out = nullptr;
    if (bf.Read(d.data, &data, nullptr, &type, nullptr) && type == MvsnChainImage) {
        // the coded bytes must lie inside the chain's data
        if (d.coded) {
            if ((int64_t)d.coded <= data.n)
                out = MvsnDecode(MvsnMethodFromFlags(d.flags), (int)d.bits, data.p, (int32_t)d.coded,
                                 (int32_t)d.raw);
        } else {
            out = MvsnDecodeRaw(data.p, data.n, (int32_t)d.raw);
        }
    }
    data.Release();
    return out;
}

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------

// Records the thumbnails of one record chain; 1 when at least one was recorded, -1 when
// the record itself is damaged.
int TakeEntry(const BlockFile &bf, RasSamnair *store, uint32_t at, int version255)
{
    Bytes rec;
    uint32_t type = 0;
    char name[MVSN_RECORD_MAX + 1];
    int ok = bf.Read(at, &rec, nullptr, &type, nullptr) && type == MvsnChainRecord;
    // (the chain's data is whole blocks: its length past 2048 bytes of record is damage)
    if (ok && rec.n > MVSN_RECORD_MAX + MVSN_LATER_DATA)
        ok = 0;
    if (ok)
        ok = CheckRecord(rec, name);
    if (!ok) {
        rec.Release();
        return -1;
    }
    uint32_t time = GetU32(rec.p), size = GetU32(rec.p + 4);
    int width = (int)GetU32(rec.p + 8), height = (int)GetU32(rec.p + 12);
    int typeIndex = TypeOfCode(rec.p + 16);
    uint32_t flags = GetU32(rec.p + 20);
    int any = 0;
    for (int big = 1; big >= 0; big--) {
        uint32_t dAt = GetU32(rec.p + (big ? 24 : 28));
        if (!dAt)
            continue;
        MvsnImageDescriptor d;
        if (!ReadDescriptor(bf, dAt, &d)) {
            RasSetErrorAndWarningCode(RasErrNone);
            continue;
        }
        if (d.width > MVSN_THUMB_MAX || d.height > MVSN_THUMB_MAX)
            continue;
        RasSamnairEntry *e = RasSamnairPutFOST2(big, store, name, time, size, width, height, typeIndex, flags & 1,
                                                flags & 2, flags & 4, flags & 8, d.flags & 1, (int)d.width,
                                                (int)d.height, (int)d.bits, at, dAt);
        if (!e)
            continue;
        any = 1;
        if (version255 && !(d.flags & 1) && !(store->flags & RAS_SN_READONLY))
            RasSamnairDeleteInfo(store, big, name);
    }
    rec.Release();
    return any;
}

// Sets every store entry's position and offsets from the records of the file image.
void SyncEntries(RasSamnair *store, const BlockFile &bf, const MvsnHeader &h)
{
    for (int i = 0; i < store->count; i++) {
        RasSamnairEntry *e = store->entries[i];
        e->position = 0;
        e->big.offset = e->small.offset = 0;
    }
    Bytes table, rec;
    uint32_t type = 0;
    if (bf.Read(h.table, &table, nullptr, &type, nullptr) && type == MvsnChainTable &&
        (int64_t)h.count * 4 <= table.n) {
        char name[MVSN_RECORD_MAX + 1];
        for (uint32_t i = 0; i < h.count; i++) {
            uint32_t at = GetU32(table.p + 4 * i);
            if (!bf.Read(at, &rec, nullptr, &type, nullptr) || type != MvsnChainRecord || !CheckRecord(rec, name))
                continue;
            RasSamnairEntry *e = RasSamnairGet(store, name);
            if (!e)
                continue;
            e->position = at;
            e->big.offset = GetU32(rec.p + 24);
            e->small.offset = GetU32(rec.p + 28);
        }
    }
    table.Release();
    rec.Release();
}

}  // namespace

int MvsnCompareNames(const char *a, const char *b)
{
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    for (;;) {
        unsigned c = *p, d = *q;
        int lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (!lead) {
            if (c >= 'A' && c <= 'Z')
                c += 32;
            if (d >= 'A' && d <= 'Z')
                d += 32;
        }
        if (c != d)
            return c < d ? -1 : 1;
        if (!c)
            return 0;
        if (lead) {
            p++;
            q++;
            if (*p != *q)
                return *p < *q ? -1 : 1;
            if (!*p)
                return 0;
        }
        p++;
        q++;
    }
}

int MvsnOpen(RasSamnair *store, const char *path, int first)
{
    if (!store || !path || !path[0])
        return 0;
    uint8_t head[8];
    if (GetRasFileSize(path) > MVSN_HEADER && LoadRasFile(path, head, 8) && memcmp(head, "SKMV", 4) == 0 &&
        MvsnIsOldVersion((const char *)head + 4))
        return MvsnOpenOld(store, path, first);
    DWORD stamp = TimeWord(path);
    if (!stamp)
        return 0;
    store->stamp = stamp;
    if (path[0] != '\\' && path[0] && path[1] == ':') {
        char root[4] = {path[0], ':', '\\', 0};
        if (GetDriveTypeA(root) == DRIVE_CDROM)
            store->flags |= RAS_SN_READONLY;
    }
    FileImage *img = ImageFor(store, path);
    if (!img)
        return 0;
    BlockFile bf;
    bf.file = &img->file;
    MvsnHeader h;
    if (!ReadHeader(img->file, &h))
        return 0;
    int version255 = memcmp(h.version, "2.55", 4) == 0;
    Bytes folder, table;
    uint32_t type = 0;
    int ok = bf.Read(h.nameChain, &folder, nullptr, &type, nullptr) && type == MvsnChainFolder &&
             (int64_t)h.nameLength < folder.n;
    if (ok) {
        char *copy = (char *)RasMalloc((int)h.nameLength + 1);
        ok = copy != nullptr;
        if (ok) {
            memcpy(copy, folder.p, h.nameLength);
            copy[h.nameLength] = 0;
            if (store->folder)
                RasFree(store->folder);
            store->folder = copy;
        }
    }
    if (ok)
        ok = h.count == 0 || (bf.Read(h.table, &table, nullptr, &type, nullptr) && type == MvsnChainTable &&
                              (int64_t)h.count * 4 <= table.n);
    for (uint32_t i = 0; ok && i < h.count; i++) {
        if (TakeEntry(bf, store, GetU32(table.p + 4 * i), version255) <= 0)
            break;
        if (first && store->count > 1)
            break;
    }
    folder.Release();
    table.Release();
    return ok && store->count >= 1;
}

BMIF *MvsnThumbnailAt(RasSamnair *store, DWORD offset)
{
    FileImage *img = FindImage(store);
    if (!img || !offset)
        return nullptr;
    BlockFile bf;
    bf.file = &img->file;
    return DecodeAt(bf, offset);
}

BMIF *MvsnInfoData(RasSamnair *store, const char *name, DWORD position, DWORD offset, int big)
{
    (void)position;
    if (!store || !store->path)
        return nullptr;
    FileStamp now = StampOf(store->path);
    if (!now.exists)
        return nullptr;
    FileImage *img = FindImage(store);
    if (!img || !offset)
        return nullptr;
    BlockFile bf;
    bf.file = &img->file;
    MvsnHeader h;
    if (img->file.n < MVSN_HEADER || GetU32(img->file.p + 8) != (uint32_t)img->readLength) {
        for (int i = 0; i < store->count; i++) {
            store->entries[i]->position = 0;
            store->entries[i]->big.offset = store->entries[i]->small.offset = 0;
        }
        return nullptr;
    }
    if (!SameStamp(now, img->stamp)) {
        img->stamp = now;
        store->stamp = TimeWord(store->path);
        if (ReadHeader(img->file, &h))
            SyncEntries(store, bf, h);
        RasSamnairEntry *e = RasSamnairGet(store, name);
        offset = e ? (big ? e->big.offset : e->small.offset) : 0;
        if (!offset)
            return nullptr;
    }
    return DecodeAt(bf, offset);
}

// ---------------------------------------------------------------------------
// Rebuilding and writing back
// ---------------------------------------------------------------------------

namespace {

// One record of the entry table during a rewrite.
struct TableItem {
    uint32_t chain;  // first block of the record chain
    uint8_t *rec;    // copy of the record (37 + name length bytes, RasMalloc)
    int32_t length;  // bytes of rec
    const char *Name() const { return (const char *)rec + 36; }
    uint32_t Big() const { return GetU32(rec + 24); }
    uint32_t Small() const { return GetU32(rec + 28); }
};

struct Table {
    TableItem *p = nullptr;
    int32_t n = 0;
    int32_t cap = 0;
    // Index of the item named name, or -(place) - 1.
    int32_t Find(const char *name) const
    {
        int32_t lo = 0, hi = n - 1;
        while (lo <= hi) {
            int32_t mid = (lo + hi) / 2;
            int c = MvsnCompareNames(p[mid].Name(), name);
            if (c == 0)
                return mid;
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return -lo - 1;
    }
    int Insert(int32_t at, const TableItem &item)
    {
        if (n >= cap) {
            int32_t grown = cap ? cap * 2 : 16;
            TableItem *q = (TableItem *)RasMalloc(grown * (int)sizeof(TableItem));
            if (!q)
                return 0;
            if (n)
                memcpy(q, p, sizeof(TableItem) * n);
            if (p)
                RasFree(p);
            p = q;
            cap = grown;
        }
        memmove(p + at + 1, p + at, sizeof(TableItem) * (n - at));
        p[at] = item;
        n++;
        return 1;
    }
    void RemoveAt(int32_t at)
    {
        RasFree(p[at].rec);
        memmove(p + at, p + at + 1, sizeof(TableItem) * (n - at - 1));
        n--;
    }
    void Release()
    {
        for (int32_t i = 0; i < n; i++)
            RasFree(p[i].rec);
        if (p)
            RasFree(p);
        p = nullptr;
        n = cap = 0;
    }
};

struct Rebuild {
    RasSamnair *store;
    BlockFile bf;
    MvsnHeader h;
    Table table;
    const char *ownName;  // the store file's own name inside the folder
    int failed;           // a chain could not be moved: the rebuild fails

    int EntryWanted(const RasSamnairEntry *e) const
    {
        int touched = e->big.image || e->small.image || (e->big.flags & RAS_SLOT_CHANGED) ||
                      (e->small.flags & RAS_SLOT_CHANGED);
        return touched && e->type != 0 && !(ownName && MvsnCompareNames(e->name, ownName) == 0);
    }

    // Releases a descriptor chain and the image-data chain it names.
    void ReleaseThumbnail(uint32_t descriptor)
    {
        MvsnImageDescriptor d;
        if (ReadDescriptor(bf, descriptor, &d)) {
            uint32_t type = 0, owner = 0;
            if (bf.Read(d.data, nullptr, nullptr, &type, &owner) && type == MvsnChainImage && owner == descriptor)
                bf.Release(d.data);
        }
        bf.Release(descriptor);
    }

    void DropStored(RasSamnairEntry *e)
    {
        int32_t at = table.Find(e->name);
        if (at < 0) {
            e->big.flags &= ~(DWORD)RAS_SLOT_CHANGED;
            e->small.flags &= ~(DWORD)RAS_SLOT_CHANGED;
            e->big.offset = e->small.offset = 0;
            e->position = 0;
            return;
        }
        TableItem &item = table.p[at];
        for (int big = 1; big >= 0; big--) {
            RasSamnairSlot *s = big ? &e->big : &e->small;
            if (!(s->flags & RAS_SLOT_CHANGED))
                continue;
            s->flags &= ~(DWORD)RAS_SLOT_CHANGED;
            s->offset = 0;
            uint32_t d = big ? item.Big() : item.Small();
            if (d) {
                ReleaseThumbnail(d);
                if (big && h.bigCount)
                    h.bigCount--;
            }
            PutU32(item.rec + (big ? 24 : 28), 0);
        }
        if (item.Big() || item.Small()) {
            bf.Patch(item.chain, 24, item.rec + 24, 8);
        } else {
            bf.Release(item.chain);
            table.RemoveAt(at);
            e->position = 0;
        }
    }

    // Codes and writes one thumbnail; its descriptor chain, 0 when nothing was written.
    // The image is freed in every case. fail is set when a chain could not be written.
    uint32_t WriteThumbnail(RasSamnairSlot *s, int jpeg, int *fail)
    {
        BMIF *image = s->image;
        s->image = nullptr;
        int32_t raw = RasGetBMIFSize(image);
        if (raw <= 0 || raw >= MVSN_WRITE_MAX) {
            RasFree(image);
            return 0;
        }
        s->bits = image->biBitCount;
        uint8_t *coded = nullptr;
        int32_t codedSize = 0;
        int method = 0;
        if (jpeg && MvsnEncodeJpeg(image, &coded, &codedSize))
            method = MvsnMethodJpeg;
        else if (!jpeg && MvsnEncodeZlib(image, &coded, &codedSize))
            method = MvsnMethodZlib;
        MvsnImageDescriptor d;
        memset(&d, 0, sizeof(d));
        d.flags = ((s->flags & RAS_SLOT_BIGSIZE) ? 1u : 0u) | (method ? MvsnFlagsFromMethod(method) : 0u);
        d.codedBits = method ? (uint32_t)s->bits : 0;
        d.coded = method ? (uint32_t)codedSize : 0;
        d.raw = (uint32_t)raw;
        d.width = (uint32_t)s->width;
        d.height = (uint32_t)s->height;
        d.bits = (uint32_t)s->bits;
        d.data = method ? bf.Write(coded, codedSize, MvsnChainImage, 0) : bf.Write((const uint8_t *)image, raw,
                                                                                    MvsnChainImage, 0);
        uint32_t at = d.data ? bf.Write((const uint8_t *)&d, sizeof(d), MvsnChainDescriptor, 0) : 0;
        if (at)
            bf.SetWord(d.data + 12, at);
        else
            *fail = 1;
        if (coded)
            RasFree(coded);
        RasFree(image);
        return at;
    }

    int WriteEntry(RasSamnairEntry *e)
    {
        int32_t at = table.Find(e->name);
        uint8_t *rec;
        int32_t length;
        uint8_t *fresh = nullptr;
        if (at >= 0) {
            rec = table.p[at].rec;
            length = table.p[at].length;
        } else {
            size_t nameLength = strlen(e->name);
            if (nameLength > MVSN_RECORD_MAX)
                return 1;  // (a name no reader would take is not stored)
            length = 37 + (int32_t)nameLength;
            fresh = (uint8_t *)RasMalloc(length);
            if (!fresh)
                return 0;
            memset(fresh, 0, length);
            PutU32(fresh, e->time);
            PutU32(fresh + 4, e->size);
            PutU32(fresh + 8, (uint32_t)e->width);
            PutU32(fresh + 12, (uint32_t)e->height);
            const char *spec = RasFileExtType(e->type);
            const char *code = spec && spec[0] == '*' && spec[1] == '.' ? spec + 2 : "";
            for (int i = 0; i < 4 && code[i]; i++)
                fresh[16 + i] = (uint8_t)code[i];
            PutU32(fresh + 20, e->flags & 0xF);
            PutU32(fresh + 32, (uint32_t)nameLength);
            memcpy(fresh + 36, e->name, nameLength + 1);
            rec = fresh;
        }
        int jpeg;
        if (g_mvsnSettings.saveAllJpgCompress == 0) {
            char c[4];
            for (int i = 0; i < 3; i++)
                c[i] = (char)(rec[16 + i] >= 'A' && rec[16 + i] <= 'Z' ? rec[16 + i] + 32 : rec[16 + i]);
            jpeg = memcmp(c, "jpg", 3) == 0 || memcmp(c, "jpe", 3) == 0 || memcmp(c, "tif", 3) == 0;
        } else {
            jpeg = e->width > 64 && e->height > 64;
        }
        int fail = 0;
        if (e->big.image) {
            if ((int64_t)h.bigCount < g_mvsnSettings.saveBigDataMax) {
                uint32_t d = WriteThumbnail(&e->big, jpeg, &fail);
                PutU32(rec + 24, d);
                if (d)
                    h.bigCount++;
            } else {
                RasFree(e->big.image);
                e->big.image = nullptr;
            }
            e->big.offset = GetU32(rec + 24);
        }
        if (e->small.image && !fail) {
            uint32_t d = WriteThumbnail(&e->small, jpeg, &fail);
            PutU32(rec + 28, d);
            e->small.offset = d;
        }
        if (fail) {
            if (fresh)
                RasFree(fresh);
            return 0;
        }
        if (at >= 0) {
            bf.Patch(table.p[at].chain, 0, rec, 32);
            return 1;
        }
        uint32_t chain = bf.Write(rec, length, MvsnChainRecord, 0);
        if (!chain) {
            RasFree(fresh);
            return 0;
        }
        e->position = chain;
        TableItem item = {chain, fresh, length};
        int32_t place = table.Find(e->name);
        if (place >= 0) {
            table.p[place].chain = chain;
            RasFree(fresh);
            return 1;
        }
        if (!table.Insert(-place - 1, item)) {
            RasFree(fresh);
            return 0;
        }
        return 1;
    }

    // Moves the chain at first down into the lowest free blocks; its new first block, or
    // 0 when it could not be read or written (it is then released only when read).
    uint32_t Move(uint32_t first, uint32_t type, uint32_t owner)
    {
        Bytes data;
        if (!bf.Read(first, &data, nullptr, nullptr, nullptr)) {
            data.Release();
            failed = 1;
            return 0;
        }
        bf.Release(first);
        uint32_t moved = bf.Write(data.p, data.n, type, owner);
        data.Release();
        if (!moved)
            failed = 1;
        return moved;
    }

    // Moves chains towards the start so that the free blocks end up at the end.
    void Compact()
    {
        uint32_t limit = (uint32_t)bf.Length();
        uint32_t lastFirst = 0xFFFFFFFFu, lastType = 0xFFFFFFFFu;
        while (bf.free.n) {
            bf.Trim();
            if (!bf.free.n)
                break;
            if (limit > (uint32_t)bf.Length())
                limit = (uint32_t)bf.Length();
            // the highest used block below the limit
            int64_t b = (int64_t)(limit / MVSN_BLOCK) * MVSN_BLOCK - MVSN_BLOCK;
            int32_t fi = bf.free.n - 1;
            while (b >= MVSN_BLOCK) {
                while (fi >= 0 && (int64_t)bf.free.p[fi] > b)
                    fi--;
                if (fi >= 0 && (int64_t)bf.free.p[fi] == b) {
                    b -= MVSN_BLOCK;
                    continue;
                }
                break;
            }
            if (b < MVSN_BLOCK)
                break;
            // its chain's first block, following the back-links
            uint32_t first = (uint32_t)b, type = 0, owner = 0;
            if (bf.Word(first) != 0) {
                type = 0;
            } else {
                int ok = 1;
                int32_t steps = bf.Length() / MVSN_BLOCK;
                while (ok && bf.Word(first + 4) != 0) {
                    uint32_t prev = bf.Word(first + 4);
                    if (--steps < 0 || !bf.BlockOk(prev) || bf.Word(prev) != first)
                        ok = 0;
                    else
                        first = prev;
                }
                if (ok) {
                    type = bf.Word(first + 8);
                    owner = bf.Word(first + 12);
                } else {
                    first = (uint32_t)b;
                    type = 0;
                }
            }
            if (first == lastFirst && type == lastType)
                break;
            lastFirst = first;
            lastType = type;
            MoveOne(first, type, owner);
            bf.Trim();
            limit = (uint32_t)bf.Length() < first ? (uint32_t)bf.Length() : first;
        }
    }

    void MoveOne(uint32_t first, uint32_t type, uint32_t owner)
    {
        if (type == MvsnChainFolder) {
            if (first != h.nameChain) {
                bf.Release(first);
                return;
            }
            uint32_t moved = Move(first, type, owner);
            h.nameChain = moved;
            return;
        }
        if (type == MvsnChainRecord) {
            for (int32_t i = 0; i < table.n; i++) {
                if (table.p[i].chain != first)
                    continue;
                uint32_t moved = Move(first, type, owner);
                table.p[i].chain = moved;
                RasSamnairEntry *e = RasSamnairGet(store, table.p[i].Name());
                if (e)
                    e->position = moved;
                return;
            }
            bf.Release(first);
            return;
        }
        if (type == MvsnChainDescriptor) {
            for (int32_t i = 0; i < table.n; i++) {
                int big = table.p[i].Big() == first;
                if (!big && table.p[i].Small() != first)
                    continue;
                MvsnImageDescriptor d;
                int haveData = ReadDescriptor(bf, first, &d);
                uint32_t moved = Move(first, type, owner);
                PutU32(table.p[i].rec + (big ? 24 : 28), moved);
                bf.Patch(table.p[i].chain, 24, table.p[i].rec + 24, 8);
                if (moved && haveData && bf.BlockOk(d.data))
                    bf.SetWord(d.data + 12, moved);
                RasSamnairEntry *e = RasSamnairGet(store, table.p[i].Name());
                if (e) {
                    if (big)
                        e->big.offset = moved;
                    else
                        e->small.offset = moved;
                }
                return;
            }
            bf.Release(first);
            return;
        }
        if (type == MvsnChainImage) {
            for (int32_t i = 0; i < table.n && owner; i++) {
                if (table.p[i].Big() != owner && table.p[i].Small() != owner)
                    continue;
                uint32_t moved = Move(first, type, owner);
                if (moved)
                    bf.Patch(owner, 28, (const uint8_t *)&moved, 4);
                return;
            }
            bf.Release(first);
            return;
        }
        // any other type: nothing moves
    }

    // Grows the file image once to hold every thumbnail still to be written (raw size,
    // the coded one is smaller or kept raw; JPEG may come out larger and then grows the
    // image the usual way). Only a hint: when the room cannot be had, nothing changes.
    void ExpectGrowth()
    {
        int64_t bytes = 0;
        for (int i = 0; i < store->count && bytes < 0x40000000; i++) {
            const RasSamnairEntry *e = store->entries[i];
            for (int big = 1; big >= 0; big--) {
                const BMIF *image = big ? e->big.image : e->small.image;
                int32_t raw = image ? RasGetBMIFSize(image) : 0;
                // data blocks, the descriptor's and one more for a new record
                if (raw > 0)
                    bytes += ((int64_t)raw / MVSN_LATER_DATA + 4) * MVSN_BLOCK;
            }
        }
        if (bytes > 0 && bytes < 0x40000000)
            bf.file->Expect((int64_t)bf.file->n + bytes);
    }

    // Reads the table chain and its records into table; the records before a damaged
    // one stay.
    void ReadTable()
    {
        Bytes words, rec;
        uint32_t type = 0;
        char name[MVSN_RECORD_MAX + 1];
        if (h.table && bf.Read(h.table, &words, nullptr, &type, nullptr) && type == MvsnChainTable &&
            (int64_t)h.count * 4 <= words.n) {
            for (uint32_t i = 0; i < h.count; i++) {
                uint32_t at = GetU32(words.p + 4 * i);
                if (!bf.Read(at, &rec, nullptr, &type, nullptr) || type != MvsnChainRecord) {
                    table.Release();
                    break;
                }
                if (!CheckRecord(rec, name))
                    break;
                int32_t length = 37 + (int32_t)GetU32(rec.p + 32);
                int32_t place = table.Find(name);
                if (place >= 0)
                    continue;  // (a second record of one name is used by no live chain: freed)
                uint8_t *copy = (uint8_t *)RasMalloc(length);
                if (!copy)
                    break;
                memcpy(copy, rec.p, length);
                TableItem item = {at, copy, length};
                if (!table.Insert(-place - 1, item)) {
                    RasFree(copy);
                    break;
                }
            }
        }
        words.Release();
        rec.Release();
    }

    // The number of blocks of the chain at first when it can be read, is of type want and
    // uses no block that a live chain holds; else 0.
    int32_t Fits(const uint8_t *used, uint32_t first, uint32_t want) const
    {
        uint32_t type = 0;
        if (!bf.Read(first, nullptr, nullptr, &type, nullptr) || type != want)
            return 0;
        int32_t count = 0;
        for (uint32_t cur = first; cur; cur = bf.Word(cur), count++)
            if (used[cur / MVSN_BLOCK])
                return 0;
        return count;
    }

    // Marks (on 1) or unmarks (on 0) the blocks of a chain that Fits took.
    void Mark(uint8_t *used, uint32_t first, uint8_t on) const
    {
        for (uint32_t cur = first; cur; cur = bf.Word(cur))
            used[cur / MVSN_BLOCK] = on;
    }

    // The free list made from the live chains: every block that the header, the folder
    // name and the kept records with their thumbnails do not use is free, whatever the
    // file's own free list says (one that names a live block would have the next chain
    // written over it), and chains that nothing reaches any more (behind a damaged table,
    // records left over) are taken back. A record or thumbnail that shares a block with a
    // chain taken before it is dropped; so is a thumbnail whose image data cannot be read.
    // Sets nameOk when the header's folder-name chain is whole. 0 when memory runs out.
    int FreeFromLiveChains(int *nameOk)
    {
        int32_t blocks = bf.Length() / MVSN_BLOCK;
        uint8_t *used = (uint8_t *)RasMalloc(blocks);
        if (!used)
            return 0;
        memset(used, 0, blocks);
        used[0] = 1;
        int32_t nameBlocks = h.nameChain ? Fits(used, h.nameChain, MvsnChainFolder) : 0;
        *nameOk = nameBlocks > 0 && (int64_t)h.nameLength + 1 <= MVSN_FIRST_DATA + (int64_t)(nameBlocks - 1) *
                                                                                   MVSN_LATER_DATA;
        if (*nameOk)
            Mark(used, h.nameChain, 1);
        for (int32_t i = 0; i < table.n; i++) {
            TableItem &item = table.p[i];
            if (!Fits(used, item.chain, MvsnChainRecord)) {
                table.RemoveAt(i--);
                continue;
            }
            Mark(used, item.chain, 1);
            for (int big = 1; big >= 0; big--) {
                uint32_t at = big ? item.Big() : item.Small();
                if (!at)
                    continue;
                MvsnImageDescriptor d;
                int whole = Fits(used, at, MvsnChainDescriptor) && ReadDescriptor(bf, at, &d);
                if (whole) {
                    Mark(used, at, 1);
                    whole = Fits(used, d.data, MvsnChainImage) > 0;
                    if (whole) {
                        Mark(used, d.data, 1);
                        if (bf.Word(d.data + 12) != at)
                            bf.SetWord(d.data + 12, at);  // (its owner word names its descriptor)
                    } else {
                        Mark(used, at, 0);
                    }
                }
                if (!whole) {
                    PutU32(item.rec + (big ? 24 : 28), 0);
                    bf.Patch(item.chain, 24, item.rec + 24, 8);
                }
            }
        }
        // the old table and free-list chains are released like any chain: their first
        // blocks lose the previous-block and type words
        if (h.table && Fits(used, h.table, MvsnChainTable)) {
            bf.SetWord(h.table + 4, 0);
            bf.SetWord(h.table + 8, 0);
        }
        if (h.freeList && Fits(used, h.freeList, MvsnChainFree)) {
            bf.SetWord(h.freeList + 4, 0);
            bf.SetWord(h.freeList + 8, 0);
        }
        bf.free.n = 0;
        int ok = 1;
        for (int32_t b = 1; ok && b < blocks; b++)
            if (!used[b])
                ok = bf.free.Push((uint32_t)b * MVSN_BLOCK);
        RasFree(used);
        bf.Trim();
        return ok;
    }

    int Run()
    {
        Bytes &file = *bf.file;
        // 1. header; a file that is not whole blocks keeps its whole blocks (no chain can
        // use the piece after them) and grows by whole blocks again
        if (ReadHeader(file, &h) && file.n >= MVSN_BLOCK) {
            memset(file.p, 0, MVSN_HEADER);
            file.n -= file.n % MVSN_BLOCK;
        } else {
            memset(&h, 0, sizeof(h));
            memcpy(h.magic, "SKMV", 4);
            memcpy(h.version, "2.56", 4);
            h.block = MVSN_BLOCK;
            size_t n = strlen(store->folder);
            h.nameLength = (uint32_t)n;
            file.n = 0;
            if (!file.Reserve(MVSN_BLOCK, 1024))
                return 0;
            memset(file.p, 0, MVSN_BLOCK);
            file.n = MVSN_BLOCK;
            h.nameChain = bf.Write((const uint8_t *)store->folder, (int32_t)n + 1, MvsnChainFolder, 0);
            if (!h.nameChain)
                return 0;
        }
        // 2-3. entry table, then the free list: every block no live chain uses
        ReadTable();
        int nameOk = 0;
        if (!FreeFromLiveChains(&nameOk))
            return 0;
        h.freeList = 0;
        h.table = 0;
        h.count = 0;
        h.bigCount = 0;
        for (int32_t i = 0; i < table.n; i++)
            if (table.p[i].Big())
                h.bigCount++;
        if (!nameOk) {
            // (the header names no whole folder-name chain: the file would not open again)
            size_t n = strlen(store->folder);
            h.nameLength = (uint32_t)n;
            h.nameChain = bf.Write((const uint8_t *)store->folder, (int32_t)n + 1, MvsnChainFolder, 0);
            if (!h.nameChain)
                return 0;
        }
        // 4. entries matched to their records
        for (int i = 0; i < store->count; i++) {
            RasSamnairEntry *e = store->entries[i];
            int32_t at = table.Find(e->name);
            e->position = at >= 0 ? table.p[at].chain : 0;
            e->big.offset = at >= 0 ? table.p[at].Big() : 0;
            e->small.offset = at >= 0 ? table.p[at].Small() : 0;
        }
        // 5. a small thumbnail equal in size to the big one is not kept beside it
        for (int i = 0; i < store->count; i++) {
            RasSamnairEntry *e = store->entries[i];
            int same = ((e->big.flags ^ e->small.flags) & RAS_SLOT_BIGSIZE) == 0 && e->big.width == e->small.width &&
                       e->big.height == e->small.height;
            int bigKept = e->big.image || (e->big.offset && !(e->big.flags & RAS_SLOT_CHANGED));
            if (!same || !bigKept)
                continue;
            if (e->small.offset)
                e->small.flags |= RAS_SLOT_CHANGED;
            if (e->small.image) {
                RasFree(e->small.image);
                e->small.image = nullptr;
            }
        }
        // 6. anything to write?
        int any = 0;
        for (int i = 0; i < store->count && !any; i++)
            any = EntryWanted(store->entries[i]);
        if (any) {
            // 7. folder name
            Bytes name;
            uint32_t type = 0;
            int readable = bf.Read(h.nameChain, &name, nullptr, &type, nullptr);
            int same = readable && type == MvsnChainFolder && (int64_t)h.nameLength < name.n &&
                       strlen(store->folder) == h.nameLength && name.p[h.nameLength] == 0 &&
                       MvsnCompareNames((const char *)name.p, store->folder) == 0;
            name.Release();
            if (!same) {
                if (readable && type == MvsnChainFolder)
                    bf.Release(h.nameChain);
                size_t n = strlen(store->folder);
                h.nameLength = (uint32_t)n;
                h.nameChain = bf.Write((const uint8_t *)store->folder, (int32_t)n + 1, MvsnChainFolder, 0);
                if (!h.nameChain)
                    return 0;
            }
            // 8. entries (the image grows once to what the new thumbnails can take at
            // most, coded no larger than raw, rather than doubling and copying as they come)
            ExpectGrowth();
            for (int i = 0; i < store->count; i++) {
                RasSamnairEntry *e = store->entries[i];
                if (!EntryWanted(e))
                    continue;
                if ((e->big.flags | e->small.flags) & RAS_SLOT_CHANGED)
                    DropStored(e);
                if ((e->big.image || e->small.image) && e->width > g_mvsnSettings.saveMiniSizeWH &&
                    e->height > g_mvsnSettings.saveMiniSizeWH && (int64_t)e->size > g_mvsnSettings.saveMiniFileSize) {
                    if (!WriteEntry(e))
                        return 0;
                }
            }
            // 9.
            Compact();
            if (failed)
                return 0;
        }
        // 10. table and free list
        bf.Trim();
        h.count = (uint32_t)table.n;
        h.table = 0;
        if (table.n) {
            Words words;
            for (int32_t i = 0; i < table.n; i++)
                if (!words.Push(table.p[i].chain)) {
                    words.Release();
                    return 0;
                }
            h.table = bf.Write((const uint8_t *)words.p, words.n * 4, MvsnChainTable, 0);
            words.Release();
            if (!h.table)
                return 0;
        }
        bf.Trim();
        if (bf.free.n) {
            Words words;
            for (int32_t i = 0; i < bf.free.n; i++)
                words.Push(bf.free.p[i]);
            if (!words.Push(0)) {
                words.Release();
                return 0;
            }
            h.freeList = bf.Write((const uint8_t *)words.p, words.n * 4, MvsnChainFree, 0, 0);
            words.Release();
            if (!h.freeList)
                return 0;
        }
        // 11. header
        memcpy(h.version, "2.56", 4);
        h.length = (uint32_t)file.n;
        memcpy(file.p, &h, MVSN_HEADER);
        return 1;
    }
};

// Writes image to path: only the 64 KB pieces that differ from old (when given), then
// the length. 1 on success.
int WritePieces(const char *path, const Bytes &image, const Bytes *old)
{
    HANDLE f = OpenRasFileRW(path);
    if (!f || f == INVALID_HANDLE_VALUE)
        return 0;
    int ok = 1;
    for (int32_t at = 0; ok && at < image.n; at += kPiece) {
        int32_t k = image.n - at < kPiece ? image.n - at : kPiece;
        if (old && at + k <= old->n && memcmp(image.p + at, old->p + at, k) == 0)
            continue;
        int done = 0;
        ok = SeekRasFile(f, at, FILE_BEGIN) >= 0 && WriteRasFile(f, image.p + at, k, &done) && done == k;
    }
    if (ok)
        ok = TruncateFile(f, image.n) != 0;
    CloseRasFile(f);
    return ok;
}

void DeleteStoreFile(const char *path)
{
    RasfileChkSetRWopt(path, 0);
    DeleteFileA(path);
}

int WriteBack(RasSamnair *store)
{
    const char *path = store->path;
    FileImage *img = ImageFor(store, path);
    if (!img)
        return 0;
    Bytes old;
    if (img->file.n && !old.Append(img->file.p, img->file.n, img->file.n))
        return 0;
    Rebuild r;
    r.store = store;
    r.bf.file = &img->file;
    r.ownName = nullptr;
    r.failed = 0;
    size_t folderLength = strlen(store->folder);
    if (strlen(path) > folderLength && MvsnCompareNames(store->folder, "") != 0) {
        char head[1040];
        if (folderLength < sizeof(head)) {
            memcpy(head, path, folderLength);
            head[folderLength] = 0;
            if (MvsnCompareNames(head, store->folder) == 0 && (path[folderLength] == '\\' || path[folderLength] == '/'))
                r.ownName = path + folderLength + 1;
        }
    }
    int built = r.Run();
    r.table.Release();
    r.bf.free.Release();
    if (!built) {
        // (nothing was written: the store file on disk is still the one that was read)
        old.Release();
        return 0;
    }
    FileStamp now = StampOf(path);
    int oldCounts = old.n && SameStamp(now, img->stamp);
    int ok = 1;
    if (!(oldCounts && old.n == img->file.n && memcmp(old.p, img->file.p, old.n) == 0)) {
        ok = WritePieces(path, img->file, oldCounts ? &old : nullptr);
        if (!ok && oldCounts && old.n == img->file.n)
            ok = WritePieces(path, img->file, nullptr);
        if (!ok && oldCounts) {
            // a write that failed part way: put the old store back if it can be done
            if (WritePieces(path, old, nullptr))
                ok = -1;
        }
    }
    old.Release();
    if (ok == 1) {
        img->stamp = StampOf(path);
        img->readLength = img->file.n;
        store->stamp = TimeWord(path);
        return 1;
    }
    if (ok == 0)
        DeleteStoreFile(path);
    return 0;
}

}  // namespace

int MvsnClose(RasSamnair *store, int write)
{
    if (!store)
        return 0;
    if (!write) {
        ReleaseImage(store);
        return 0;
    }
    MvsnReadSettings();
    // (a write-back that fails leaves the store file as it was read, or removes it when
    // a part-way write could not be undone)
    int ok = store->folder && store->path && store->path[0] && WriteBack(store);
    MvsnWriteSettings();
    ReleaseImage(store);
    return ok;
}
