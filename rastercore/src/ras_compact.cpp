// Frame compaction (crop each frame to what it changes on the canvas) and decompaction
// (widen each frame to the whole canvas), both on the frame canvas walk.
#include "ras_conv.h"

namespace {

// Both operations change a frame's picture, alpha plane, position and key colour in place, against
// a canvas of what earlier frames left. RasCompactData and RasDecompactData screen the record,
// then hand a step function to RasWalkKomasEx, and the step calls the per-frame routine. Canvas
// rows run top down with 0xFFFFFFFF for a pixel that shows nothing, while picture and alpha rows
// lie bottom up, so indices flip between them. New buffers are complete before the old ones are
// freed, so a failed allocation leaves the frame as it was.
inline DWORD *Pixel(BMIF *img, int i, int j)
{
    return reinterpret_cast<DWORD *>(RasBmifBits(img) + (size_t)(img->biHeight - 1 - j) * img->biWidth * 4) + i;
}

// Without a valid key the result is 0xFFFFFFFF; real colours have a zero top byte, so a masked
// pixel never matches it and the callers need no separate test.
inline DWORD KeyOf(const RasFileKoma *k)
{
    return (k->flags & RAS_KOMA_KEYVALID) ? RasKeyColour(&k->keyBlue) : 0xFFFFFFFF;
}

inline void SetKey(RasFileKoma *k, DWORD K)
{
    k->keyBlue = (BYTE)RasBlueOf(K);
    k->keyGreen = (BYTE)RasGreenOf(K);
    k->keyRed = (BYTE)RasRedOf(K);
    k->keyZero = 0;
}

// A new 32-bit picture of w x h with the old one's header (sizes and table lengths 0).
BMIF *NewPicture(const BMIF *old, int w, int h)
{
    int32_t rows = PixImageBytes(w, h, 32);
    int32_t total = rows < 0 ? -1 : PixSizeMulAdd(rows, 1, 40);
    BMIF *b = total < 0 ? nullptr : static_cast<BMIF *>(RasMalloc(total));
    if (!b) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return nullptr;
    }
    // Only the header is filled in; the caller has to write every pixel.
    RasMemcpy(b, old, sizeof(BITMAPINFOHEADER));
    b->biWidth = w;
    b->biHeight = h;
    b->biBitCount = 32;
    b->biSizeImage = 0;
    b->biClrUsed = 0;
    b->biClrImportant = 0;
    return b;
}

BYTE *NewPlane(int w, int h)
{
    int32_t bytes = PixPlaneBytes(w, h);
    BYTE *p = bytes < 0 ? nullptr : static_cast<BYTE *>(RasMalloc(bytes));
    if (!p)
        RasSetErrorAndWarningCode(RasErrNoMemory);
    return p;
}

int CompactStep(int W, int H, DWORD *canvas, RasFileKoma *k, void *, bool *)
{
    return RasCompactKoma(W, H, canvas, k, 0);
}

int DecompactStep(int W, int H, DWORD *canvas, RasFileKoma *k, void *arg, bool *keepClear)
{
    int composite = *static_cast<int *>(arg);
    // A composite frame shows everything seen at that frame; disposing of it must still
    // clear only the rectangle the frame covered, or the following frames would lose
    // what the earlier ones left outside it.
    if (composite)
        *keepClear = true;
    return RasDecompactKoma(W, H, canvas, k, composite);
}

}  // namespace

extern "C" {

// Finds the smallest box around the pixels that matter, crops picture and alpha plane to it and
// moves x and y by the amount cut off. A frame it cannot handle, such as one that is not 32 bits
// deep, is left alone and still returns 1; 0 means that memory ran out.
int WINAPI RasCompactKoma(int width, int height, DWORD *canvas, RasFileKoma *koma, int)
{
    if (!koma || !koma->image || koma->image->biBitCount != 32 || !canvas || !RasPictureUsable(koma->image))
        return 1;
    BMIF *img = koma->image;
    int w = img->biWidth, h = img->biHeight;
    DWORD K = KeyOf(koma);
    int d = (int)((koma->flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT);
    // The box starts inside out, so the first joining pixel sets its sides: in a 10-wide frame
    // left is 9 and right 0, and a pixel at column 4 makes both 4.
    int left = w - 1, right = 0, top = h - 1, bottom = 0, keyPixels = 0;
    // Without key colour, alpha plane or disposal 2 a pixel joins exactly when it differs
    // from the canvas: a row that lies on the canvas is searched from both ends only.
    bool plain = K == 0xFFFFFFFF && !koma->alpha && d != 2 && koma->x >= 0 && w <= width - koma->x;
    for (int j = 0; j < h; j++) {
        int cy = koma->y + j;
        bool rowIn = cy >= 0 && cy < height;
        const DWORD *row = Pixel(img, 0, j);
        if (plain && rowIn) {
            const DWORD *c = canvas + (size_t)cy * width + koma->x;
            int first = 0;
            while (first < w && (row[first] & 0x00FFFFFF) == c[first])
                first++;
            if (first == w)
                continue;
            int last = w - 1;
            while (last > first && last > right && (row[last] & 0x00FFFFFF) == c[last])
                last--;
            if (first < left)
                left = first;
            if (last > right)
                right = last;
            if (j < top)
                top = j;
            bottom = j;
            continue;
        }
        for (int i = 0; i < w; i++) {
            int cx = koma->x + i;
            // Pixels outside the canvas are never shown and never join the box.
            bool in = rowIn && cx >= 0 && cx < width;
            DWORD C = in ? canvas[(size_t)cy * width + cx] : 0xFFFFFFFF;
            bool join;
            // Disposal 2 clears the frame's rectangle afterwards, so a pixel over something
            // visible has to stay in the box even when it is transparent or unchanged; cropped
            // away, the old content would survive the clearing.
            if (d == 2 && C != 0xFFFFFFFF) {
                join = true;
            } else {
                DWORD P = row[i] & 0x00FFFFFF;
                if (P == K) {
                    keyPixels++;
                    continue;
                }
                DWORD V = P;
                // Alpha 0 gives back the canvas value, even an empty 0xFFFFFFFF, so such a pixel
                // does not join. On an empty pixel a nonzero alpha blends with white, and the zero
                // top byte of the result makes it differ.
                if (koma->alpha) {
                    int a = koma->alpha[(size_t)(h - 1 - j) * w + i];
                    V = a ? RasBlend(P, C, a) : C;
                }
                join = in && V != C;
            }
            if (join) {
                if (i < left)
                    left = i;
                if (i > right)
                    right = i;
                if (j < top)
                    top = j;
                if (j > bottom)
                    bottom = j;
            }
        }
    }
    // An empty box becomes the frame's top-left pixel.
    if (right < left)
        left = right;
    if (bottom < top)
        top = bottom;
    if (left > 0 || top > 0 || right < w - 1 || bottom < h - 1) {
        int nw = right - left + 1, nh = bottom - top + 1;
        BMIF *ni = NewPicture(img, nw, nh);
        BYTE *na = nullptr;
        if (!ni)
            return 0;
        if (koma->alpha) {
            na = NewPlane(nw, nh);
            if (!na) {
                RasFree(ni);
                return 0;
            }
        }
        // Pixel flips the rows of both pictures; the alpha rows are flipped by hand. With h of 10
        // and top of 2, row 0 of the box comes from plane row 7.
        for (int j = 0; j < nh; j++) {
            RasMemcpy(Pixel(ni, 0, j), Pixel(img, left, top + j), nw * 4);
            if (na)
                RasMemcpy(na + (size_t)(nh - 1 - j) * nw, koma->alpha + (size_t)(h - 1 - top - j) * w + left, nw);
        }
        RasFree(koma->image);
        RasFree(koma->alpha);
        koma->image = ni;
        koma->alpha = na;
        koma->x += left;
        koma->y += top;
    }
    // The key is dropped only when the scan counted no key pixel and none is left in the picture;
    // the second test is needed because pixels that joined through disposal 2 skip the count.
    if ((koma->flags & RAS_KOMA_KEYVALID) && !keyPixels && !RasHasColour32(koma->image, K))
        koma->flags &= ~(DWORD)RAS_KOMA_KEYVALID;
    return 1;
}

// Puts the frame on a canvas-sized picture. With composite set it is drawn over a copy of the
// canvas with its alpha blended in, so no plane remains; otherwise its pixels are copied unchanged
// and the space around them takes the key colour.
int WINAPI RasDecompactKoma(int width, int height, DWORD *canvas, RasFileKoma *koma, int composite)
{
    if (!koma || !koma->image || koma->image->biBitCount != 32 || !canvas || !RasPictureUsable(koma->image))
        return 1;
    BMIF *img = koma->image;
    int w = img->biWidth, h = img->biHeight;
    bool keyed = (koma->flags & RAS_KOMA_KEYVALID) != 0;
    // Already the whole canvas (at the origin: a canvas-sized frame elsewhere still
    // has to be moved into place).
    if (w == width && h == height && koma->x == 0 && koma->y == 0 && !keyed && !koma->alpha)
        return 1;
    BMIF *ni = NewPicture(img, width, height);
    if (!ni)
        return 0;
    BYTE *na = nullptr;
    DWORD K = KeyOf(koma);
    // The part of the frame that lies on the canvas.
    int i0 = koma->x < 0 ? -koma->x : 0, i1 = width - koma->x < w ? width - koma->x : w;
    // Rows off the canvas are cut on both sides: y of -2, h of 10 and height of 6 give j0 2 and j1
    // 8, which land on canvas rows 0 to 5.
    int j0 = koma->y < 0 ? -koma->y : 0, j1 = height - koma->y < h ? height - koma->y : h;
    if (composite) {
        for (int y = 0; y < height; y++)
            RasMemcpy(Pixel(ni, 0, y), canvas + (size_t)y * width, width * 4);
        for (int j = j0; j < j1; j++) {
            const DWORD *src = Pixel(img, 0, j);
            DWORD *dst = Pixel(ni, koma->x, koma->y + j);
            for (int i = i0; i < i1; i++) {
                DWORD P = src[i] & 0x00FFFFFF;
                if (P == K)
                    continue;
                if (!koma->alpha) {
                    dst[i] = P;
                    continue;
                }
                int a = koma->alpha[(size_t)(h - 1 - j) * w + i];
                DWORD V = a ? RasBlend(P, dst[i], a) : dst[i];
                if (V != K)
                    dst[i] = V;
            }
        }
        // Unseen pixels should end up in a key colour that no visible pixel has. When the canvas
        // already shows K, or there was no key and unseen pixels exist, a free colour is sought;
        // if none is found K stays.
        if (RasHasColour32(ni, K)) {
            BYTE key[4];
            SetKey(koma, K);
            RasMemcpy(key, &koma->keyBlue, 4);
            if (RasFindFreeKeyColor(ni, key))
                K = RasKeyColour(key);
        }
        DWORD *p = reinterpret_cast<DWORD *>(RasBmifBits(ni));
        size_t n = (size_t)width * height;
        for (size_t i = 0; i < n; i++)
            if (p[i] == 0xFFFFFFFF)
                p[i] = K;
    } else {
        // The border needs a colour the frame itself does not use, or parts of the frame would
        // turn transparent.
        if (!keyed) {
            BYTE key[4] = {0xFF, 0xFF, 0xFF, 0};
            RasFindFreeKeyColor(img, key);  // white when every candidate occurs
            K = RasKeyColour(key);
        }
        if (koma->alpha) {
            na = NewPlane(width, height);
            if (!na) {
                RasFree(ni);
                return 0;
            }
            RasMemset(na, 0, width * height);
        }
        DWORD *p = reinterpret_cast<DWORD *>(RasBmifBits(ni));
        size_t n = (size_t)width * height;
        for (size_t i = 0; i < n; i++)
            p[i] = K;
        for (int j = j0; j < j1; j++) {
            // The frame's columns may miss the canvas altogether; the copy length i1 - i0 would
            // then be zero or negative.
            if (i1 <= i0)
                break;
            RasMemcpy(Pixel(ni, koma->x + i0, koma->y + j), Pixel(img, i0, j), (i1 - i0) * 4);
            if (na)
                RasMemcpy(na + (size_t)(height - 1 - koma->y - j) * width + koma->x + i0,
                          koma->alpha + (size_t)(h - 1 - j) * w + i0, i1 - i0);
        }
    }
    RasFree(koma->image);
    RasFree(koma->alpha);
    koma->image = ni;
    koma->alpha = na;
    koma->x = 0;
    koma->y = 0;
    SetKey(koma, K);
    // The key stays valid only if some pixel uses it; a frame that covers the whole canvas without
    // key pixels ends up with none.
    if (K != 0xFFFFFFFF && RasHasColour32(ni, K))
        koma->flags |= RAS_KOMA_KEYVALID;
    else
        koma->flags &= ~(DWORD)RAS_KOMA_KEYVALID;
    return 1;
}

int WINAPI RasCompactData(RasFileData *data)
{
    if (!data || data->komaCount <= 0 || !data->koma)
        return 0;
    if (data->komaCount == 1 && !(data->koma[0].flags & RAS_KOMA_KEYVALID) && !data->koma[0].alpha)
        return 1;
    return RasWalkKomasEx(data, CompactStep, nullptr);
}

int WINAPI RasDecompactData(RasFileData *data, int composite)
{
    if (!data || data->komaCount <= 0 || !data->koma)
        return 0;
    // One frame off the origin, of another size, without a picture, or with key or alpha is enough
    // to send the whole record through the walk.
    bool already = true;
    for (int i = 0; i < data->komaCount && already; i++) {
        const RasFileKoma *k = &data->koma[i];
        if (!k->image || k->x || k->y || k->image->biWidth != data->width || k->image->biHeight != data->height ||
            (k->flags & RAS_KOMA_KEYVALID) || k->alpha)
            already = false;
    }
    if (already)
        return 1;
    return RasWalkKomasEx(data, DecompactStep, &composite);
}

}  // extern "C"
