/*
 * The automatic frame generator: one source frame in, a record of count frames out.
 * Pure: it touches no document or window, so the tests call it directly.
 *
 * The three picture steps (cyclic shift, nearest-neighbour zoom with alpha, alpha fade)
 * are small file-local helpers: each returns a new picture and alpha (RasMalloc, caller
 * frees) or 0 with both outputs null.
 */
#include <math.h>
#include <string.h>
#include "koma_automake.h"

namespace {

/* A byte-for-byte duplicate of a picture; null when memory runs out. Caller frees. */
BMIF *CloneBmif(const BMIF *b)
{
    int size = RasGetBMIFSize(b);
    if (size <= 0)
        return nullptr;
    BMIF *c = (BMIF *)RasMalloc(size);
    if (c)
        memcpy(c, b, size);
    return c;
}

int PixelCount(const BMIF *b, int *w, int *h)
{
    *w = b->biWidth;
    *h = b->biHeight < 0 ? -b->biHeight : b->biHeight;
    if (*w <= 0 || *h <= 0 || (int64_t)*w * *h > 0x7FFFFFFF)
        return 0;
    return 1;
}

/* Copies picture and alpha (when given). 1, or 0 with both outputs null. */
int CopyWithAlpha(BMIF **out, BYTE **alphaOut, const BMIF *b, const BYTE *alpha)
{
    int w, h;
    *out = nullptr;
    *alphaOut = nullptr;
    if (!PixelCount(b, &w, &h))
        return 0;
    BMIF *c = CloneBmif(b);
    BYTE *a = nullptr;
    if (c && alpha) {
        a = (BYTE *)RasMalloc(w * h);
        if (a)
            memcpy(a, alpha, (size_t)w * h);
    }
    if (!c || (alpha && !a)) {
        RasFree(c);
        RasFree(a);
        return 0;
    }
    *out = c;
    *alphaOut = a;
    return 1;
}

/* Cyclic shift: horizontally the picture moves right by shift pixels (bytes of the row
   rotated, padding kept), vertically storage row r goes to (r - shift) mod height, so the
   bottom-up picture moves down. 1, or 0 with both outputs null. */
int WrapCopy(BMIF **out, BYTE **alphaOut, const BMIF *b, const BYTE *alpha, int horizontal, int shift)
{
    int w, h;
    *out = nullptr;
    *alphaOut = nullptr;
    if (!PixelCount(b, &w, &h) || !CopyWithAlpha(out, alphaOut, b, alpha))
        return 0;
    if (shift == 0)
        return 1;
    int bits = b->biBitCount;
    int stride = RasStride(w, bits);
    int rowBytes = (int)(((int64_t)w * bits + 7) / 8);
    const BYTE *src = RasBmifBits(b);
    BYTE *dst = RasBmifBits(*out);
    if (horizontal) {
        int s = (int)((int64_t)shift * bits / 8) % rowBytes;
        if (s < 0)
            s += rowBytes;
        int sa = shift % w;
        if (sa < 0)
            sa += w;
        for (int r = 0; r < h; r++) {
            const BYTE *sr = src + (size_t)r * stride;
            BYTE *dr = dst + (size_t)r * stride;
            memcpy(dr + s, sr, rowBytes - s);
            memcpy(dr, sr + rowBytes - s, s);
            if (alpha) {
                memcpy(*alphaOut + (size_t)r * w + sa, alpha + (size_t)r * w, w - sa);
                memcpy(*alphaOut + (size_t)r * w, alpha + (size_t)r * w + w - sa, sa);
            }
        }
    } else {
        int s = shift % h;
        if (s < 0)
            s += h;
        for (int r = 0; r < h; r++) {
            int d = (r - s + h) % h;
            memcpy(dst + (size_t)d * stride, src + (size_t)r * stride, stride);
            if (alpha)
                memcpy(*alphaOut + (size_t)d * w, alpha + (size_t)r * w, w);
        }
    }
    return 1;
}

/* Reads and writes pixel x of a storage row at any depth of 1 to 32 bits. */
DWORD GetPixel(const BYTE *row, int x, int bits)
{
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    case 8: return row[x];
    case 16: return row[2 * x] | (row[2 * x + 1] << 8);
    case 24: return row[3 * x] | (row[3 * x + 1] << 8) | ((DWORD)row[3 * x + 2] << 16);
    default: return row[4 * x] | (row[4 * x + 1] << 8) | ((DWORD)row[4 * x + 2] << 16) | ((DWORD)row[4 * x + 3] << 24);
    }
}

void PutPixel(BYTE *row, int x, int bits, DWORD v)
{
    switch (bits) {
    case 1: row[x >> 3] = (BYTE)((row[x >> 3] & ~(0x80 >> (x & 7))) | ((v & 1) << (7 - (x & 7)))); break;
    case 4:
        if (x & 1)
            row[x >> 1] = (BYTE)((row[x >> 1] & 0xF0) | (v & 15));
        else
            row[x >> 1] = (BYTE)((row[x >> 1] & 0x0F) | ((v & 15) << 4));
        break;
    case 8: row[x] = (BYTE)v; break;
    case 16: row[2 * x] = (BYTE)v; row[2 * x + 1] = (BYTE)(v >> 8); break;
    case 24: row[3 * x] = (BYTE)v; row[3 * x + 1] = (BYTE)(v >> 8); row[3 * x + 2] = (BYTE)(v >> 16); break;
    default:
        row[4 * x] = (BYTE)v; row[4 * x + 1] = (BYTE)(v >> 8);
        row[4 * x + 2] = (BYTE)(v >> 16); row[4 * x + 3] = (BYTE)(v >> 24);
        break;
    }
}

/* Nearest-neighbour scaling by fx, fy (negative counts as 0); the new size is the scaled
   size rounded, at least 1 pixel. 1, or 0 with both outputs null. */
int ZoomCopy(BMIF **out, BYTE **alphaOut, const BMIF *b, const BYTE *alpha, double fx, double fy)
{
    int w, h;
    *out = nullptr;
    *alphaOut = nullptr;
    if (!PixelCount(b, &w, &h))
        return 0;
    int bits = b->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    if (fx < 0)
        fx = 0;
    if (fy < 0)
        fy = 0;
    double dw = w * fx + 0.5, dh = h * fy + 0.5;
    int nw = dw > w ? w : (int)dw, nh = dh > h ? h : (int)dh; /* the generator never enlarges */
    if (nw < 1)
        nw = 1;
    if (nh < 1)
        nh = 1;
    BMIF *c = RasCreateSameParamBMIF(RasBmifPalette(b), RasGetColorCntFromBMIF(b), nw, nh, bits);
    BYTE *a = alpha && c ? (BYTE *)RasMalloc(nw * nh) : nullptr;
    if (!c || (alpha && !a)) {
        RasFree(c);
        RasFree(a);
        return 0;
    }
    int sstride = RasStride(w, bits), dstride = RasStride(nw, bits);
    const BYTE *src = RasBmifBits(b);
    BYTE *dst = RasBmifBits(c);
    for (int i = 0; i < nh; i++) { /* i: row counted from the top */
        int si = fy > 0 ? (int)(i / fy) : 0;
        if (si >= h)
            si = h - 1;
        const BYTE *sr = src + (size_t)(h - 1 - si) * sstride;
        BYTE *dr = dst + (size_t)(nh - 1 - i) * dstride;
        for (int j = 0; j < nw; j++) {
            int sj = fx > 0 ? (int)(j / fx) : 0;
            if (sj >= w)
                sj = w - 1;
            PutPixel(dr, j, bits, GetPixel(sr, sj, bits));
            if (a)
                a[(size_t)(nh - 1 - i) * nw + j] = alpha[(size_t)(h - 1 - si) * w + sj];
        }
    }
    *out = c;
    *alphaOut = a;
    return 1;
}

/* Picture copied; alpha = round((1 - factor) x alpha), a missing alpha counting as 255.
   1, or 0 with both outputs null. */
int FadeCopy(BMIF **out, BYTE **alphaOut, const BMIF *b, const BYTE *alpha, double factor)
{
    int w, h;
    *out = nullptr;
    *alphaOut = nullptr;
    if (!PixelCount(b, &w, &h))
        return 0;
    if (factor < 0)
        factor = 0;
    if (factor > 1)
        factor = 1;
    double k = 1 - factor;
    BMIF *c = CloneBmif(b);
    BYTE *a = c ? (BYTE *)RasMalloc(w * h) : nullptr;
    if (!c || !a) {
        RasFree(c);
        RasFree(a);
        return 0;
    }
    for (size_t i = 0; i < (size_t)w * h; i++) {
        double v = k * (alpha ? alpha[i] : 255) + 0.5;
        a[i] = (BYTE)(v > 255 ? 255 : v < 0 ? 0 : (int)v);
    }
    *out = c;
    *alphaOut = a;
    return 1;
}

char *CloneText(const char *s)
{
    int n = (int)strlen(s) + 1;
    char *c = (char *)RasMalloc(n);
    if (c)
        memcpy(c, s, n);
    return c;
}

/* Frees what the entries of a made record own and empties the record. */
void FreeMade(RasFileData *out)
{
    if (out->koma) {
        for (int i = 0; i < out->komaCount; i++) {
            RasFree(out->koma[i].image);
            RasFree(out->koma[i].alpha);
            RasFree(out->koma[i].comment);
        }
        RasFree(out->koma);
    }
    memset(out, 0, sizeof *out);
}

/* Grid column or row (0, 1, 2) of the centre point to a distance: 0, half or the whole. */
int AlongGrid(int place, int whole, int half)
{
    return place == 0 ? 0 : place == 1 ? half : whole;
}

} // namespace

int KomaAutoMake(const RasFileKoma *src, const KomaAutoMakeSettings *settings, RasFileData *out, int *firstLast)
{
    int ok = 0;
    int n = settings ? settings->count : 0;
    int w = 0, h = 0;
    int firstSame = 0, lastSame = 0;
    if (out)
        memset(out, 0, sizeof *out);
    if (!src || !settings || !out || !firstLast || !src->image || n < KOMA_MAKE_MIN || n > KOMA_MAKE_MAX ||
        settings->kind > KomaMakeZoomOut || settings->centre > 8 || settings->fade > KomaFadeOut ||
        !PixelCount(src->image, &w, &h))
        return 0;
    out->koma = (RasFileKoma *)RasMalloc(n * (int)sizeof(RasFileKoma));
    if (!out->koma)
        return 0;
    memset(out->koma, 0, n * sizeof(RasFileKoma));
    out->komaCount = n;
    {
        int col = settings->centre % 3, row = settings->centre / 3;
        COLORREF key = RGB(src->keyRed, src->keyGreen, src->keyBlue);
        int i;
        for (i = 0; i < n; i++) {
            RasFileKoma *k = &out->koma[i];
            int differs = 0;
            int made = 0;
            k->x = src->x;
            k->y = src->y;
            k->flags = src->flags;
            k->keyBlue = src->keyBlue;
            k->keyGreen = src->keyGreen;
            k->keyRed = src->keyRed;
            k->delay = src->delay;
            switch (settings->kind) {
            case KomaMakeMoveLeft: case KomaMakeMoveRight: case KomaMakeMoveUp: case KomaMakeMoveDown: {
                int horizontal = settings->kind <= KomaMakeMoveRight;
                int s = (int)((double)i * (horizontal ? w : h) / n);
                if (settings->kind == KomaMakeMoveLeft || settings->kind == KomaMakeMoveUp)
                    s = -s;
                made = WrapCopy(&k->image, &k->alpha, src->image, src->alpha, horizontal, s);
                differs = s != 0;
                break;
            }
            case KomaMakeZoomIn: case KomaMakeZoomOut: {
                double f = (double)i / (n - 1);
                if (settings->kind == KomaMakeZoomOut)
                    f = 1 - f;
                made = f == 1 ? CopyWithAlpha(&k->image, &k->alpha, src->image, src->alpha)
                              : ZoomCopy(&k->image, &k->alpha, src->image, src->alpha, f, f);
                if (made) {
                    int zw = k->image->biWidth;
                    int zh = k->image->biHeight < 0 ? -k->image->biHeight : k->image->biHeight;
                    k->x = src->x + AlongGrid(col, w - zw, (w - zw) / 2);
                    k->y = src->y + AlongGrid(row, h - zh, (h - zh) / 2);
                }
                differs = f != 1;
                break;
            }
            case KomaMakeRotateLeft: case KomaMakeRotateRight: {
                /* Kept within 0 to 360: rotating right starts at 0 degrees, not at a whole
                   turn, so the first frame is the source itself and stays exact. */
                double a = (double)i * 360 / n;
                if (settings->kind == KomaMakeRotateRight)
                    a = fmod(360 - a, 360);
                if (a == 0) {
                    made = CopyWithAlpha(&k->image, &k->alpha, src->image, src->alpha);
                } else {
                    POINT c;
                    int minx, miny, maxx, maxy;
                    c.x = src->x + AlongGrid(col, w - 1, w / 2);
                    c.y = src->y + AlongGrid(row, h - 1, h / 2);
                    RasRotateVecsCalc(&c, a, src->x, src->y, src->x + w - 1, src->y + h - 1, &minx, &miny, &maxx,
                                      &maxy, nullptr);
                    k->x = minx;
                    k->y = miny;
                    made = RasConvOneDataRotateWithAlpha(&k->image, &k->alpha, src->image, src->alpha, a, key);
                    if (!made) {
                        k->image = nullptr;
                        k->alpha = nullptr;
                    }
                }
                differs = a != 0;
                break;
            }
            default:
                made = CopyWithAlpha(&k->image, &k->alpha, src->image, src->alpha);
                break;
            }
            if (!made)
                break;
            if (settings->fade != KomaFadeNone) {
                double t = (double)i / (n - 1);
                if (settings->fade == KomaFadeIn)
                    t = 1 - t;
                BMIF *faded;
                BYTE *fadedAlpha;
                if (!FadeCopy(&faded, &fadedAlpha, k->image, k->alpha, t))
                    break;
                RasFree(k->image);
                RasFree(k->alpha);
                k->image = faded;
                k->alpha = fadedAlpha;
                if (t != 0)
                    differs = 1;
            }
            if (src->comment && src->comment[0]) {
                k->comment = CloneText(src->comment);
                if (!k->comment)
                    break;
            }
            if (i == 0)
                firstSame = !differs;
            if (i == n - 1)
                lastSame = !differs;
        }
        ok = i == n;
    }
    if (!ok) {
        FreeMade(out);
        return 0;
    }
    *firstLast = firstSame ? -1 : lastSame ? 1 : 0;
    return 1;
}
