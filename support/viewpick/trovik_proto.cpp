// Request lists and replies between the thumbnail grid and Trovik.exe: building them
// and checking what arrives before any byte of it is used.
#include "trovik_proto.h"

#include <math.h>
#include <string.h>

// Packs requests into one growing block, walks such a block on the receiving side, validates
// replies and computes thumbnail sizes. Append writes a flags word and a terminated path back to
// back, and Next reads the same layout, keeping its place in the caller's offset. Both refuse
// paths of 512 bytes or more, terminator not counted. Growth keeps nine spare bytes behind the
// items: a need of 248 bytes no longer fits 256 and doubles the block to 512. A failed append
// leaves the list as it was.
int TrovikRequestAppend(TrovikRequestList *list, DWORD flags, const char *path)
{
    size_t n = strlen(path);
    if (n >= TROVIK_PATH_SIZE)
        return 0;
    int need = list->size + 4 + (int)n + 1;
    if (!list->data || need + 9 > list->capacity) {
        int cap = list->capacity ? list->capacity : 256;
        while (need + 9 > cap)
            cap *= 2;
        BYTE *grown = (BYTE *)RasMalloc(cap);
        if (!grown)
            return 0;
        if (list->data) {
            memcpy(grown, list->data, list->size);
            RasFree(list->data);
        }
        list->data = grown;
        list->capacity = cap;
    }
    memcpy(list->data + list->size, &flags, 4);
    memcpy(list->data + list->size + 4, path, n + 1);
    list->size = need;
    return 1;
}

void TrovikRequestFree(TrovikRequestList *list)
{
    if (list->data)
        RasFree(list->data);
    list->data = nullptr;
    list->size = list->capacity = 0;
}

int TrovikRequestNext(const BYTE *data, DWORD size, DWORD *offset, DWORD *flags, const char **path)
{
    if (!data)
        return 0;
    // An item needs its four flag bytes and at least one more; comparing the remainder avoids
    // overflow in the offset.
    while (*offset < size && size - *offset > 4) {
        DWORD at = *offset + 4;
        const BYTE *end = (const BYTE *)memchr(data + at, 0, size - at);
        if (!end)
            return 0; // a path cut off by the end of the data
        DWORD length = (DWORD)(end - (data + at));
        *offset = at + length + 1;
        if (length >= TROVIK_PATH_SIZE)
            continue; // no reply could carry it
        // Items follow paths of arbitrary length, so the flags may be unaligned and are copied out
        // bytewise.
        memcpy(flags, data + at - 4, 4);
        *path = (const char *)(data + at);
        return 1;
    }
    return 0;
}

int TrovikReplyCheck(const void *data, DWORD size, const TrovikReply **reply, const BMIF **picture)
{
    *reply = nullptr;
    *picture = nullptr;
    if (!data || size < TROVIK_PATH_SIZE || !memchr(data, 0, TROVIK_PATH_SIZE))
        return TrovikReplyBad;
    const TrovikReply *r = (const TrovikReply *)data;
    if (size == TROVIK_PATH_SIZE) {
        *reply = r;
        return TrovikReplyEmpty;
    }
    // Sizes from 513 to 567 are neither a bare path nor the 528-byte head plus a 40-byte bitmap
    // header.
    if (size < sizeof(TrovikReply) + sizeof(BITMAPINFOHEADER))
        return TrovikReplyBad;
    const BMIF *b = (const BMIF *)((const BYTE *)data + sizeof(TrovikReply));
    BITMAPINFOHEADER h;
    memcpy(&h, b, sizeof h);
    int bits = h.biBitCount;
    if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
        h.biCompression != BI_RGB || h.biClrUsed > 256 || h.biClrImportant > 256 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return TrovikReplyBad;
    if (bits <= 8 && h.biClrUsed > (1u << bits))
        return TrovikReplyBad;
    // The sum is done in 64 bits, where even the most negative height can be negated.
    int64_t rows = (int64_t)RasStride(h.biWidth, bits) * (h.biHeight < 0 ? -(int64_t)h.biHeight : h.biHeight);
    int64_t total = 40 + 4 * (int64_t)RasGetColorCntFromBMIF(&h) + rows;
    if (total > (int64_t)(size - sizeof(TrovikReply)))
        return TrovikReplyBad;
    *reply = r;
    *picture = b;
    return TrovikReplyPicture;
}

int TrovikFitSize(int w, int h, int rx, int ry, int box, int *outW, int *outH)
{
    *outW = w;
    *outH = h;
    if (w <= 0 || h <= 0 || box <= 0)
        return 0;
    if (rx <= 0)
        rx = 7200;
    if (ry <= 0)
        ry = 7200;
    // The shown shape: the side along the coarser resolution is widened.
    double dw = w, dh = h;
    if (rx < ry)
        dw = (double)w * ry / rx;
    else if (ry < rx)
        dh = (double)h * rx / ry;
    // Non-square pixels are scaled even when the picture fits, because its shape must change.
    if (rx == ry && dw <= box && dh <= box)
        return 0;
    // The smaller ratio keeps both sides inside: 200 x 100 in a box of 104 gives 0.52, hence 104 x
    // 52.
    double u = box / dw < box / dh ? box / dw : box / dh;
    double fw = floor(dw * u + 0.5), fh = floor(dh * u + 0.5);
    *outW = fw < 1 ? 1 : fw > box ? box : (int)fw;
    *outH = fh < 1 ? 1 : fh > box ? box : (int)fh;
    return 1;
}
