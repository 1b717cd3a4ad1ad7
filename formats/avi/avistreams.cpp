/*
 * Takes the streams of an AVI file from the system library and turns their decoded pictures into
 * BMIF images. A caller opens the streams, decodes a frame, works out its delay, compares it with
 * the last frame kept and, when it differs, converts it and keeps a copy. The decoded frame only
 * points into the decoder's memory, so the comparison needs bytes of its own. The running end time
 * belongs to the caller and has to start at 0 for each stream.
 */
#include "avistreams.h"

#include <stdlib.h>
#include <string.h>

#include "pixsize.h"

int AviStreamsOpen(const char *path, AviStreams *out)
{
    memset(out, 0, sizeof *out);
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, path, OF_READ | OF_SHARE_DENY_WRITE, nullptr) != 0)
        return 0;
    int room = 8, ok = 1;
    out->list = (PAVISTREAM *)malloc(sizeof(PAVISTREAM) * room);
    ok = out->list != nullptr;
    // Type 0 matches streams of every kind; the index rises from 0 until the library has no more
    // to give.
    for (;;) {
        if (!ok)
            break;
        PAVISTREAM s = nullptr;
        if (AVIFileGetStream(file, &s, 0, out->count) != 0 || !s)
            break;
        if (out->count == room) {
            PAVISTREAM *grown = (PAVISTREAM *)realloc(out->list, sizeof(PAVISTREAM) * room * 2);
            if (!grown) {
                AVIStreamRelease(s);
                ok = 0;
                break;
            }
            out->list = grown;
            room *= 2;
        }
        out->list[out->count++] = s;
    }
    AVIFileRelease(file);
    if (ok && out->count > 0) {
        out->info = (AVISTREAMINFOA *)calloc((size_t)out->count, sizeof(AVISTREAMINFOA));
        ok = out->info != nullptr;
        for (int i = 0; ok && i < out->count; ++i)
            ok = AVIStreamInfoA(out->list[i], &out->info[i], sizeof(AVISTREAMINFOA)) == 0;
    }
    if (!ok || out->count == 0) {
        AviStreamsRelease(out);
        return 0;
    }
    return 1;
}

// Also serves a half-filled record: count covers only streams really stored, and free accepts
// null.
void AviStreamsRelease(AviStreams *s)
{
    for (int i = 0; i < s->count; ++i)
        AVIStreamRelease(s->list[i]);
    free(s->list);
    free(s->info);
    memset(s, 0, sizeof *s);
}

int AviDecodeFrame(PGETFRAME decoder, const AVISTREAMINFOA *info, int32_t j, AviFrame *out)
{
    const BITMAPINFOHEADER *b =
        (const BITMAPINFOHEADER *)AVIStreamGetFrame(decoder, (LONG)info->dwStart + j);
    // (rows may come top-down, as the decoder passes uncompressed top-down video through)
    if (!b || b->biSize < 40 || b->biCompression != BI_RGB || b->biWidth <= 0 || b->biHeight == 0 ||
        b->biHeight < -INT32_MAX)
        return 0;
    // The test above has ruled out the one negative height whose negation would overflow.
    int32_t height = b->biHeight < 0 ? -b->biHeight : b->biHeight;
    int bits = b->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    int32_t colours = (int32_t)b->biClrUsed;
    if (colours == 0 && bits <= 8)
        colours = 1 << bits;
    if (bits > 8)
        colours = 0;  // a table of a deeper picture is not carried
    if (colours < 0 || colours > (1 << (bits <= 8 ? bits : 0)) || b->biSize != 40)
        return 0;
    int32_t rows = PixImageBytes(b->biWidth, height, bits);
    // For 10 x 4 pixels at 8 bits with 256 colours: rows 12 x 4 = 48, so 1024 + 40 + 48 = 1112
    // bytes.
    int32_t packed = rows < 0 ? -1 : PixSizeMulAdd(colours, 4, (int64_t)40 + rows);
    if (packed < 0)
        return 0;
    out->dib = b;
    out->colours = colours;
    out->packedSize = packed;
    return 1;
}

int32_t AviFrameDelay(const AVISTREAMINFOA *info, int32_t j, int32_t *lastEnd)
{
    // end time of frame j: scale x (j + 1) / rate seconds, in 1/6000 s, whole part;
    // in integers so that the sum of the delays follows the true times exactly
    int64_t end = (int64_t)info->dwScale * (j + 1) * 6000 / (info->dwRate ? info->dwRate : 1);
    if (end > INT32_MAX)
        end = INT32_MAX;
    // At scale 1 and rate 7 the ends are 857, 1714, ... 6000: six delays of 857, then one of 858.
    // Frames must be passed in order for this to hold.
    int32_t delay = (int32_t)end - *lastEnd;
    *lastEnd = (int32_t)end;
    return delay;
}

// The packed block includes header and colour table, so equal pixel indexes under another palette
// count as a different frame.
int AviSameAsLast(const AviFrameCopy *last, const AviFrame *fr, int32_t x, int32_t y)
{
    return last->bytes && last->size == fr->packedSize && last->x == x && last->y == y &&
           memcmp(last->bytes, fr->dib, (size_t)fr->packedSize) == 0;
}

int AviFrameCopyKeep(AviFrameCopy *last, const AviFrame *fr, int32_t x, int32_t y)
{
    // The buffer is reused while the size stays the same. A failed allocation leaves null and size
    // 0, which no frame matches.
    if (!last->bytes || last->size != fr->packedSize) {
        free(last->bytes);
        last->bytes = (uint8_t *)malloc((size_t)fr->packedSize);
        last->size = last->bytes ? fr->packedSize : 0;
        if (!last->bytes)
            return 0;
    }
    memcpy(last->bytes, fr->dib, (size_t)fr->packedSize);
    last->x = x;
    last->y = y;
    return 1;
}

void AviFrameCopyFree(AviFrameCopy *last)
{
    free(last->bytes);
    memset(last, 0, sizeof *last);
}

BMIF *AviFrameToBmif(const AviFrame *fr)
{
    const BITMAPINFOHEADER *b = fr->dib;
    const RGBQUAD *table = (const RGBQUAD *)((const uint8_t *)b + b->biSize);
    int32_t height = b->biHeight < 0 ? -b->biHeight : b->biHeight;
    BMIF *out = RasCreateSameParamBMIF(table, fr->colours, b->biWidth, height, b->biBitCount);
    if (!out)
        return nullptr;
    const uint8_t *src = (const uint8_t *)table + 4 * fr->colours;
    uint8_t *dst = RasBmifBits(out);
    if (b->biHeight > 0) {
        memcpy(dst, src, (size_t)(fr->packedSize - 40 - 4 * fr->colours));
        return out;
    }
    // Top-down source: row 0 goes to the last memory row, since a BMIF is stored bottom-up.
    int32_t stride = RasStride(b->biWidth, b->biBitCount);
    for (int32_t y = 0; y < height; ++y)
        memcpy(dst + (size_t)(height - 1 - y) * stride, src + (size_t)y * stride, (size_t)stride);
    return out;
}
