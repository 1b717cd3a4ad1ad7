// The old sequential thumbnail databases ("1.80" to "2.07"): read whole at open, every
// thumbnail decoded at once and handed to the store as an image; the next write-back
// writes the file anew in the current layout.
#include <string.h>

#include "mvsn.h"
#include "mvsn_codec.h"
#include "pixreader.h"

namespace {

// Turns a whole old-format file into entries of an already created store. MvsnOpenOld loads the
// file, checks the header, takes over the folder name and then calls ReadEntry for one entry after
// another through a shared reader. The version string picks both the entry layout and the decoder.
// Each entry has variable length, so the reader must be moved past every block and its padding
// even when the thumbnail is not used. Decoded images pass to the store, and the file buffer is
// freed at the end.
const char *const kOld[] = {"1.80", "1.81", "2.00", "2.01", "2.03", "2.05", "2.06", "2.07"};

// Bytes to skip so that a field of n bytes ends on a multiple of four: n = 5 gives 3, n = 8 gives
// 0.
int Padding(uint32_t n)
{
    return n % 4 ? (int)(4 - n % 4) : 0;
}

// One thumbnail's data block: pointer into the file and its length (coded, else raw).
struct DataBlock {
    // Points into the file buffer of MvsnOpenOld, so it is valid only until that buffer is freed.
    const uint8_t *p;
    uint32_t coded;
    uint32_t raw;
};

int ReadBlock(PixReader *r, uint32_t coded, uint32_t raw, DataBlock *b)
{
    uint32_t n = coded ? coded : raw;
    // The limit also keeps the length positive when it is cast to int32_t below.
    if (n > MVSN_RAW_MAX)
        return 0;
    b->p = PixReaderTake(r, (int32_t)n);
    b->coded = coded;
    b->raw = raw;
    if (!b->p)
        return 0;
    PixReaderSkip(r, Padding(n));
    return !r->failed;
}

BMIF *DecodeOld(const char *version, int bits, const DataBlock &b)
{
    // (a thumbnail stored raw in an old file yields none)
    if (!b.coded)
        return nullptr;
    // These three versions use the dictionary code. The others use pixel runs, which also need the
    // bit depth.
    int dictionary = memcmp(version, "2.01", 4) == 0 || memcmp(version, "2.03", 4) == 0 ||
                     memcmp(version, "2.06", 4) == 0;
    if (dictionary)
        return MvsnDecodeDictionary(b.p, (int32_t)b.coded, (int32_t)b.raw);
    return MvsnDecodeRuns(bits, b.p, (int32_t)b.coded, (int32_t)b.raw);
}

// Builds a pattern from the stored extension code, so the bytes "JPG" and a zero give "*.JPG". A
// "1.80" entry whose second code byte is zero takes its type from the file name instead.
int TypeOf(const char *version, const uint8_t *code, const char *name)
{
    char spec[16] = "*.";
    if (memcmp(version, "1.80", 4) == 0 && code[1] == 0)
        return GetRasFileType(name, 0);
    int n = 2;
    for (int i = 0; i < 4 && code[i]; i++)
        spec[n++] = (char)code[i];
    spec[n] = 0;
    return GetRasFileType(spec, 0);
}

// Takes ownership of image: the store keeps it when the put succeeds, otherwise it is freed here.
// A null image is ignored.
void Record(RasSamnair *store, int big, const char *name, const uint32_t *fixed, int type, int bigSize,
            BMIF *image)
{
    if (!image)
        return;
    int th = image->biHeight < 0 ? -image->biHeight : image->biHeight;
    if (!RasSamnairPutCMP(big, store, name, fixed[0], fixed[1], (int)fixed[2], (int)fixed[3], type, fixed[5] & 1,
                          (fixed[5] >> 1) & 1, bigSize, image->biWidth, th, image->biBitCount, image))
        RasFree(image);
}

// Reads one entry; 0 when it fails (the reading stops there).
int ReadEntry(PixReader *r, RasSamnair *store, const char *version)
{
    int formA = memcmp(version, "1.8", 3) == 0;
    int formB = memcmp(version, "2.00", 4) == 0 || memcmp(version, "2.01", 4) == 0;
    uint32_t f[13];
    // The name length is the last word in every layout: f[9] for 1.8x, f[12] for 2.00 and 2.01,
    // f[6] for the rest.
    int words = formA ? 10 : formB ? 13 : 7;
    for (int i = 0; i < words; i++)
        f[i] = PixReadU32LE(r);
    if (r->failed)
        return 0;
    uint32_t nameLength = f[words - 1];
    // Must come before the read, since name has room for just this many bytes and the closing
    // zero.
    if (nameLength > MVSN_RECORD_MAX)
        return 0;
    char name[MVSN_RECORD_MAX + 1];
    if (!PixReaderBytes(r, name, (int32_t)nameLength))
        return 0;
    name[nameLength] = 0;
    PixReaderSkip(r, Padding(nameLength));
    if (r->failed)
        return 0;
    uint8_t code[4];
    memcpy(code, &f[4], 4);
    int type = TypeOf(version, code, name);
    if (formA || formB) {
        DataBlock b;
        if (!ReadBlock(r, f[formA ? 7 : 7], f[8], &b))
            return 0;
        if (f[2] == 0 || f[3] == 0)
            return 0;
        int bits = formA ? (int)f[6] : (int)f[11];
        // In these layouts bit 2 of f[5] is the big-size flag; in the later layout the same bit
        // says that a big thumbnail is present.
        int bigSize = (f[5] >> 2) & 1;
        BMIF *image = DecodeOld(version, bits, b);
        // The reader already stands behind the block, so a thumbnail that cannot be decoded costs
        // only this entry and reading goes on.
        if (!image)
            return 1;
        int th = image->biHeight < 0 ? -image->biHeight : image->biHeight;
        // No slot is stored here, so the size decides: 100 x 100 goes to the small slot, 101 x 80
        // to the big one.
        int big = image->biWidth > 100 || th > 100;
        Record(store, big, name, f, type, bigSize, image);
        return 1;
    }
    // form C: one or two thumbnails, each with a descriptor
    if (!(f[5] & 0xC))
        return 0;
    // Bit 2 announces a big thumbnail and bit 3 a small one: 0xC means big then small, 8 alone
    // means a single small one.
    int thumbnails = (f[5] & 4) && (f[5] & 8) ? 2 : 1;
    for (int k = 0; k < thumbnails; k++) {
        uint32_t d[7];
        for (int i = 0; i < 7; i++)
            d[i] = PixReadU32LE(r);
        DataBlock b;
        if (r->failed || !ReadBlock(r, d[2], d[3], &b))
            return 0;
        if (f[2] == 0 || f[3] == 0)
            return 0;
        int big = k == 0 ? (f[5] & 4) != 0 : 0;
        BMIF *image = DecodeOld(version, (int)d[6], b);
        RasSamnairEntry *e = k == 1 ? RasSamnairGet(store, name) : nullptr;
        // If the big thumbnail failed to decode, this test fails and the small one is recorded as
        // an entry of its own.
        if (k == 1 && e && image && e->big.image && !e->small.image && !e->small.offset) {
            // The second thumbnail joins the entry the first one made: recording it would
            // make the entry anew (it lies in no store file yet) and lose the big one.
            e->small.image = image;
            e->small.width = image->biWidth;
            e->small.height = image->biHeight < 0 ? -image->biHeight : image->biHeight;
            e->small.bits = image->biBitCount;
            e->small.flags = (d[0] & 1) ? RAS_SLOT_BIGSIZE : 0;
            continue;
        }
        Record(store, big, name, f, type, d[0] & 1, image);
    }
    return 1;
}

}  // namespace

int MvsnIsOldVersion(const char *version4)
{
    for (const char *v : kOld)
        if (memcmp(version4, v, 4) == 0)
            return 1;
    return 0;
}

// Returns 1 when the store holds at least one entry, so a file damaged partway still yields the
// entries before the damage.
int MvsnOpenOld(RasSamnair *store, const char *path, int first)
{
    int32_t size = GetRasFileSize(path);
    // The fixed header takes 16 bytes: four skipped, the version, the entry count and the folder
    // length.
    if (size <= 16)
        return 0;
    uint8_t *bytes = (uint8_t *)RasMalloc(size);
    if (!bytes)
        return 0;
    int ok = LoadRasFile(path, bytes, size);
    PixReader r;
    PixReaderInit(&r, bytes, ok ? size : 0);
    char version[4];
    PixReaderSkip(&r, 4);
    PixReaderBytes(&r, version, 4);
    uint32_t count = PixReadU32LE(&r);
    uint32_t folderLength = PixReadU32LE(&r);
    // The order matters: version is filled only if the reads succeeded, so r.failed is tested
    // before it is compared.
    ok = ok && !r.failed && MvsnIsOldVersion(version) && folderLength <= (uint32_t)size;
    const uint8_t *folder = ok ? PixReaderTake(&r, (int32_t)folderLength) : nullptr;
    if (ok && folder) {
        char *copy = (char *)RasMalloc((int)folderLength + 1);
        if (copy) {
            memcpy(copy, folder, folderLength);
            copy[folderLength] = 0;
            if (store->folder)
                RasFree(store->folder);
            store->folder = copy;
        }
        PixReaderSkip(&r, Padding(folderLength));
        // The count comes from the file and is not relied on alone; the loop also ends when the
        // reader runs out of data.
        for (uint32_t i = 0; i < count && !r.failed; i++) {
            if (!ReadEntry(&r, store, version))
                break;
            if (first && store->count > 1)
                break;
        }
    }
    RasFree(bytes);
    return store->count >= 1;
}
