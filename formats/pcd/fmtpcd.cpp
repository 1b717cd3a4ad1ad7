// fmtPCD: Photo CD image packs, load only. The 4Base picture (1536 x 1024) is the Base
// picture (768 x 512) doubled by interpolation and corrected by the Huffman-coded 4Base
// residuals; a first-frame-only load (thumbnails) decodes the Base picture alone. The
// luminance and chrominance planes become 24-bit RGB with integer arithmetic.
#include <string.h>

#include "fmtcopyright.h"
#include "fmtentry.h"
#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"

namespace {

const int kSector = 2048;            // the image pack header sits in the second sector
const int kBaseOffset = 0x30000;     // Base picture
const int kResidualOffset = 0xC2000; // 4Base Huffman tables and residual rows
const int kBaseWidth = 768, kBaseHeight = 512;
const int kCanvasWidth = 1536, kCanvasHeight = 1024;
const uint32_t kMarker = 0xFFFFFE;   // start of a residual row

// The three planes of one picture: luminance at full size, chrominance at half width and
// half height. RasMalloc blocks, owned by the load.
struct PcdPlanes {
    int width, height;  // luminance size
    uint8_t *y;         // width x height
    uint8_t *c1;        // width / 2 x height / 2
    uint8_t *c2;        // width / 2 x height / 2
};

void FreePlanes(PcdPlanes *p)
{
    RasFree(p->y);
    RasFree(p->c1);
    RasFree(p->c2);
    p->y = p->c1 = p->c2 = nullptr;
}

// Planes of width x height (zeroed); 0 when memory runs out (nothing left allocated).
int AllocPlanes(PcdPlanes *p, int width, int height)
{
    p->width = width;
    p->height = height;
    int32_t luma = PixPlaneBytes(width, height), chroma = PixPlaneBytes(width / 2, height / 2);
    p->y = (uint8_t *)RasMalloc(luma);
    p->c1 = (uint8_t *)RasMalloc(chroma);
    p->c2 = (uint8_t *)RasMalloc(chroma);
    if (!p->y || !p->c1 || !p->c2) {
        FreePlanes(p);
        return 0;
    }
    memset(p->y, 0, (size_t)luma);
    memset(p->c1, 0, (size_t)chroma);
    memset(p->c2, 0, (size_t)chroma);
    return 1;
}

// The Base row pairs in data (size bytes) into the top-left corner of the planes, one
// stored row per plane row; a pair that is not all there ends the reading.
void ReadBase(const uint8_t *data, int32_t size, PcdPlanes *p)
{
    const int32_t pairBytes = 2 * kBaseWidth + kBaseWidth;  // two luminance rows, two half rows
    int cw = p->width / 2;
    for (int k = 0; k < kBaseHeight / 2; k++) {
        if ((int64_t)(k + 1) * pairBytes > size)
            return;
        const uint8_t *s = data + (int64_t)k * pairBytes;
        memcpy(p->y + (int64_t)(2 * k) * p->width, s, kBaseWidth);
        memcpy(p->y + (int64_t)(2 * k + 1) * p->width, s + kBaseWidth, kBaseWidth);
        memcpy(p->c1 + (int64_t)k * cw, s + 2 * kBaseWidth, kBaseWidth / 2);
        memcpy(p->c2 + (int64_t)k * cw, s + 2 * kBaseWidth + kBaseWidth / 2, kBaseWidth / 2);
    }
}

// Doubles the w x h picture in the top-left corner of a plane of stride bytes (2w) in
// place: even rows widened by interpolation, odd rows from the rows around them.
void DoublePlane(uint8_t *plane, int w, int h, int stride)
{
    for (int r = h - 1; r >= 0; r--) {
        const uint8_t *src = plane + (int64_t)r * stride;
        uint8_t *dst = plane + (int64_t)(2 * r) * stride;
        int next = src[w - 1];
        for (int k = w - 1; k >= 0; k--) {  // right to left: sources k and k + 1 stay intact
            int s = src[k];
            dst[2 * k + 1] = (uint8_t)(k == w - 1 ? s : (s + next + 1) / 2);
            dst[2 * k] = (uint8_t)s;
            next = s;
        }
    }
    int w2 = 2 * w;
    for (int r = 0; r + 1 < h; r++) {
        const uint8_t *a = plane + (int64_t)(2 * r) * stride;
        const uint8_t *b = plane + (int64_t)(2 * r + 2) * stride;
        uint8_t *m = plane + (int64_t)(2 * r + 1) * stride;
        for (int c = 0; c < w2 - 2; c += 2) {
            m[c] = (uint8_t)((a[c] + b[c] + 1) / 2);
            m[c + 1] = (uint8_t)((a[c] + a[c + 2] + b[c] + b[c + 2] + 2) / 4);
        }
        m[w2 - 2] = (uint8_t)((a[w2 - 2] + b[w2 - 2] + 1) / 2);
        m[w2 - 1] = (uint8_t)((a[w2 - 1] + b[w2 - 1] + 1) / 2);
    }
    memcpy(plane + (int64_t)(2 * h - 1) * stride, plane + (int64_t)(2 * h - 2) * stride, (size_t)w2);
}

// Bits of a buffer, most significant bit of each byte first.
struct BitReader {
    const uint8_t *data;  // residual bytes (not owned)
    int64_t bits;         // bits in the buffer
    int64_t pos;          // next bit
};

int GetBit(BitReader *b)
{
    int v = (b->data[b->pos >> 3] >> (7 - (b->pos & 7))) & 1;
    b->pos++;
    return v;
}

// The next n (<= 24) bits without consuming them; -1 when fewer remain.
int32_t PeekBits(const BitReader *b, int n)
{
    if (b->pos + n > b->bits)
        return -1;
    int32_t v = 0;
    for (int i = 0; i < n; i++) {
        int64_t at = b->pos + i;
        v = (v << 1) | ((b->data[at >> 3] >> (7 - (at & 7))) & 1);
    }
    return v;
}

// Huffman decoding tree: node 0 is the root; a leaf holds a value.
struct HuffNode {
    int16_t child[2];  // node numbers, 0 = none
    int16_t leaf;      // 1 when value is set
    uint8_t value;     // residual added to a sample (mod 256)
};

struct HuffTree {
    HuffNode *nodes;  // RasMalloc block of capacity entries
    int capacity;     // twice the table's entries
    int used;         // nodes in use (root included)
};

// Reads one table and builds its tree; 0 when the table cannot be read or the codes do
// not form a tree within its room.
int ReadTable(PixReader *r, HuffTree *t)
{
    int entries = PixReadU8(r) + 1;
    if (r->failed)
        return 0;
    t->capacity = 2 * entries;
    t->used = 1;
    t->nodes = (HuffNode *)RasMalloc(t->capacity * (int)sizeof(HuffNode));
    if (!t->nodes)
        return 0;
    memset(t->nodes, 0, (size_t)t->capacity * sizeof(HuffNode));
    for (int i = 0; i < entries; i++) {
        int length = PixReadU8(r) + 1;
        int code = PixReadU16BE(r);
        int value = PixReadU8(r);
        if (r->failed || length > 16)
            return 0;
        int node = 0;
        for (int k = 0; k < length; k++) {
            if (t->nodes[node].leaf)
                return 0;
            int bit = (code >> (15 - k)) & 1;
            if (!t->nodes[node].child[bit]) {
                if (t->used >= t->capacity)
                    return 0;
                t->nodes[node].child[bit] = (int16_t)t->used++;
            }
            node = t->nodes[node].child[bit];
        }
        if (t->nodes[node].child[0] || t->nodes[node].child[1])
            return 0;
        t->nodes[node].leaf = 1;
        t->nodes[node].value = (uint8_t)value;
    }
    return 1;
}

// One value; -1 at the end of the data or for a code the tree does not hold.
int Decode(BitReader *b, const HuffTree *t)
{
    int node = 0;
    while (!t->nodes[node].leaf) {
        if (b->pos >= b->bits)
            return -1;
        node = t->nodes[node].child[GetBit(b)];
        if (node == 0)
            return -1;
    }
    return t->nodes[node].value;
}

// Applies the residual rows in b to the 4Base planes. 0 for a damaged stream.
int ApplyResiduals(BitReader *b, const HuffTree trees[3], PcdPlanes *p)
{
    // the first row marker, searched bit by bit (the tables need not end on a row's edge)
    while (PeekBits(b, 24) >= 0 && (uint32_t)PeekBits(b, 24) != kMarker)
        b->pos++;
    uint8_t *row = nullptr;  // target row, null until a marker named one
    int rowLen = 0, x = 0;
    const HuffTree *tree = nullptr;
    for (;;) {
        int32_t peek = PeekBits(b, 24);
        if (peek < 0)
            return 1;  // the data ends: what was decoded stays
        if ((uint32_t)peek == kMarker) {
            b->pos += 24;
            int32_t head = PeekBits(b, 16);
            if (head < 0)
                return 1;
            b->pos += 16;
            int plane = head >> 14, number = (head >> 1) & 0x1FFF;
            if (number >= kCanvasHeight)
                return 1;
            if (plane == 1)
                return 0;
            if (plane == 0) {
                row = p->y + (int64_t)number * p->width;
                rowLen = p->width;
                tree = &trees[0];
            } else {
                uint8_t *c = plane == 2 ? p->c1 : p->c2;
                row = c + (int64_t)(number / 2) * (p->width / 2);
                rowLen = p->width / 2;
                tree = &trees[plane - 1];
            }
            x = 0;
            continue;
        }
        if (!tree)
            return 1;  // no row marker at all: nothing to apply
        int v = Decode(b, tree);
        if (v < 0)
            return b->pos >= b->bits ? 1 : 0;
        if (x < rowLen)
            row[x] = (uint8_t)(row[x] + v);
        x++;
    }
}

int Clamp(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// The planes as a new 24-bit picture (caller frees); null when memory runs out.
BMIF *ToRgb(const PcdPlanes *p)
{
    BMIF *image = RasCreateClearBMIFStruct(1, 24, p->width, p->height);
    if (!image)
        return nullptr;
    int32_t stride = RasStride(p->width, 24);
    uint8_t *bits = RasBmifBits(image);
    int cw = p->width / 2;
    for (int y = 0; y < p->height; y++) {
        uint8_t *dst = bits + (int64_t)(p->height - 1 - y) * stride;
        const uint8_t *ly = p->y + (int64_t)y * p->width;
        const uint8_t *l1 = p->c1 + (int64_t)(y / 2) * cw;
        const uint8_t *l2 = p->c2 + (int64_t)(y / 2) * cw;
        for (int x = 0; x < p->width; x++) {
            int Y = 5564 * ly[x], c1 = l1[x / 2], c2 = l2[x / 2];
            dst[3 * x + 2] = (uint8_t)Clamp((Y + 7461 * c2 - 1020090) / 4096);
            dst[3 * x + 1] = (uint8_t)Clamp((Y - 1762 * c1 - 3798 * c2 + 797250) / 4096);
            dst[3 * x + 0] = (uint8_t)Clamp((Y + 9085 * c1 - 1415137) / 4096);
        }
        memset(dst + 3 * p->width, 0, (size_t)(stride - 3 * p->width));
    }
    return image;
}

// Reads count bytes at offset of the open file into a new block (caller frees); the
// count is cut to what the file holds. Null (with *got 0) when nothing is there or
// memory runs out (*oom set).
uint8_t *ReadPart(HANDLE file, int32_t fileSize, int32_t offset, int32_t count, int32_t *got, int *oom)
{
    *got = 0;
    if (fileSize <= offset)
        return nullptr;
    if (count > fileSize - offset)
        count = fileSize - offset;
    uint8_t *buf = (uint8_t *)RasMalloc(count);
    if (!buf) {
        *oom = 1;
        return nullptr;
    }
    int done = 0;
    if (SeekRasFile(file, offset, 0) != offset || !ReadRasFile(file, buf, count, &done)) {
        RasFree(buf);
        return nullptr;
    }
    *got = done;
    return buf;
}

int HasSignature(const uint8_t *p)
{
    const char *want = "PCD_IPI";
    for (int i = 0; i < 7; i++) {
        int c = p[i];
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        if (c != want[i])
            return 0;
    }
    return 1;
}

}  // namespace

extern "C" {

void WINAPI LibVerPCD(char *version) { strcpy(version, "1.00.00"); }
void WINAPI LibCopyrightPCD(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextPCD(char *japanese, char *english)
{
    strcpy(japanese, "PhotoCD (ｺﾀﾞｯｸ PhotoCD)");
    strcpy(english, "PhotoCD (Kodak PhotoCD)");
}
DWORD WINAPI LibBitPerPixelPCD(void) { return 0x800000; }
RasLibraryFlags WINAPI LibTypePCD(void) { return 0; }

int WINAPI ChkPCD(const char *path)
{
    uint8_t head[kSector + 16];
    if (GetRasFileSize(path) < kSector + 16 || !LoadRasFile(path, head, kSector + 16))
        return 0;
    return HasSignature(head + kSector);
}

int WINAPI LoadPCD(const char *path, RasFileData *data)
{
    if (!data)
        return 0;
    if (!ChkPCD(path)) {
        RasSetErrorAndWarningCode(GetRasFileSize(path) <= 0 ? RasErrOpenFailed : RasErrReadFailed);
        return 0;
    }
    int baseOnly = (data->flags & RAS_FILE_FIRSTONLY) != 0;
    int error = RasErrReadFailed;
    int ok = 0, oom = 0;
    PcdPlanes planes = {};
    HuffTree trees[3] = {};
    uint8_t *part = nullptr;
    int32_t got = 0;
    BMIF *image = nullptr;
    RasFileKoma *koma = (RasFileKoma *)RasMalloc(5 * (int)sizeof(RasFileKoma));
    HANDLE file = OpenRasFile(path, 0);
    if (file == INVALID_HANDLE_VALUE) {
        error = RasErrOpenFailed;
        goto done;
    }
    if (!koma || !AllocPlanes(&planes, baseOnly ? kBaseWidth : kCanvasWidth, baseOnly ? kBaseHeight : kCanvasHeight)) {
        error = RasErrNoMemory;
        goto done;
    }
    {
        int32_t fileSize = GetSizeRasFile(file);
        part = ReadPart(file, fileSize, kBaseOffset, (kBaseWidth * 3) * (kBaseHeight / 2), &got, &oom);
        if (oom) {
            error = RasErrNoMemory;
            goto done;
        }
        ReadBase(part, got, &planes);
        RasFree(part);
        part = nullptr;
        if (!baseOnly) {
            DoublePlane(planes.y, kBaseWidth, kBaseHeight, kCanvasWidth);
            DoublePlane(planes.c1, kBaseWidth / 2, kBaseHeight / 2, kCanvasWidth / 2);
            DoublePlane(planes.c2, kBaseWidth / 2, kBaseHeight / 2, kCanvasWidth / 2);
            part = ReadPart(file, fileSize, kResidualOffset, fileSize, &got, &oom);
            if (oom) {
                error = RasErrNoMemory;
                goto done;
            }
            PixReader r;
            PixReaderInit(&r, part, got);
            for (int i = 0; i < 3; i++)
                if (!ReadTable(&r, &trees[i])) {
                    if (!trees[i].nodes)
                        error = r.failed ? RasErrReadFailed : RasErrNoMemory;
                    goto done;
                }
            BitReader b = {part + r.pos, (int64_t)(got - r.pos) * 8, 0};
            if (!ApplyResiduals(&b, trees, &planes))
                goto done;
        }
    }
    CloseRasFile(file);
    file = INVALID_HANDLE_VALUE;
    image = ToRgb(&planes);
    if (!image) {
        error = RasErrNoMemory;
        goto done;
    }
    memset(koma, 0, 5 * sizeof(RasFileKoma));
    koma[0].image = image;
    data->komaCount = 1;
    data->koma = koma;
    data->width = kCanvasWidth;
    data->height = kCanvasHeight;
    koma = nullptr;
    ok = 1;
done:
    if (file != INVALID_HANDLE_VALUE)
        CloseRasFile(file);
    for (HuffTree &t : trees)
        RasFree(t.nodes);
    RasFree(part);
    FreePlanes(&planes);
    RasFree(koma);
    if (!ok)
        RasSetErrorAndWarningCode(error);
    return ok;
}

}  // extern "C"
