/*
 * The automatic frame generator: one source frame in, a record of count frames out.
 * Pure: it touches no document or window, so the tests call it directly.
 *
 * The three picture steps (cyclic shift, nearest-neighbour zoom with alpha, alpha fade)
 * are the drawing engine's: each returns a new picture and alpha (RasMalloc, caller
 * frees) or 0 with both outputs null.
 */
#include <math.h>
#include <string.h>
#include "../paint/draw_raster.h"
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
                made = DrawCopyWrapped(&k->image, &k->alpha, src->image, src->alpha, horizontal, s);
                differs = s != 0;
                break;
            }
            case KomaMakeZoomIn: case KomaMakeZoomOut: {
                double f = (double)i / (n - 1);
                if (settings->kind == KomaMakeZoomOut)
                    f = 1 - f;
                made = f == 1 ? CopyWithAlpha(&k->image, &k->alpha, src->image, src->alpha)
                              : DrawZoomWithAlpha(&k->image, &k->alpha, src->image, src->alpha, f, f);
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
                if (!AlphaFadeCopy(&faded, &fadedAlpha, k->image, k->alpha, t))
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
