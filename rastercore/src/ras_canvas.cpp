// Frame canvas walk, alpha flattening and key-colour services.
//
// The canvas holds what the animation shows before each frame: 4-byte pixels, rows
// top-down, 0xFFFFFFFF where nothing is shown. Frames are widened to 32 bits for the
// walk and their unused fourth byte is cleared, so that a shown pixel can never be
// mistaken for that "nothing shown" value.
#include "ras_conv.h"

namespace {

// Pixel (i, j) of a 32-bit frame, j counted from the top image row.
inline DWORD *FramePixel(BMIF *img, int i, int j)
{
    // Rows lie bottom-up in memory, so the top image row is the last one: in a frame 3 rows high,
    // j = 0 gives memory row 2. At 32 bits a row has no padding, which is why width * 4 serves as
    // the stride.
    BYTE *bits = RasBmifBits(img);
    return reinterpret_cast<DWORD *>(bits + (size_t)(img->biHeight - 1 - j) * img->biWidth * 4) + i;
}

// Alpha value of pixel (i, j); the plane's rows follow the picture's memory rows.
inline int FrameAlpha(const RasFileKoma *k, int i, int j)
{
    // The plane holds one byte per pixel with no padding between rows, so its stride is the plain
    // width.
    int w = k->image->biWidth, h = k->image->biHeight;
    return k->alpha[(size_t)(h - 1 - j) * w + i];
}

// The frame's key as a pixel value. Without a valid key the result is 0xFFFFFFFF, which no pixel
// with its fourth byte masked off can equal, so callers may compare without testing the flag
// first.
inline DWORD KeyOf(const RasFileKoma *k)
{
    return (k->flags & RAS_KOMA_KEYVALID) ? RasKeyColour(&k->keyBlue) : 0xFFFFFFFF;
}

int DisposalOf(const RasFileKoma *k)
{
    return (int)((k->flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT);
}

// Clears the unused fourth byte of every pixel of a 32-bit picture.
void ClearFourthBytes(BMIF *img)
{
    DWORD *p = reinterpret_cast<DWORD *>(RasBmifBits(img));
    size_t n = (size_t)img->biWidth * img->biHeight;
    for (size_t i = 0; i < n; i++)
        p[i] &= 0x00FFFFFF;
}

// Draws a frame onto the canvas according to its disposal (frame clipped to the canvas).
// clear is the rectangle disposal 2 restores to the background.
void DrawKoma(int W, int H, DWORD *canvas, RasFileKoma *k, const RECT &clear)
{
    int d = DisposalOf(k);
    // From 3 up the frame leaves no trace: the canvas stays as it was, and the next frame starts
    // from what this one started from.
    if (d >= 3)
        return;
    // The frame itself is not drawn here, as its pixels would be wiped before the next frame
    // anyway. Right and bottom are exclusive, and a rectangle wholly outside the canvas gives
    // empty loops.
    if (d == 2) {
        int x0 = clear.left < 0 ? 0 : clear.left, x1 = clear.right > W ? W : clear.right;
        int y0 = clear.top < 0 ? 0 : clear.top, y1 = clear.bottom > H ? H : clear.bottom;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                canvas[(size_t)y * W + x] = 0xFFFFFFFF;
        return;
    }
    BMIF *img = k->image;
    int w = img->biWidth, h = img->biHeight;
    bool keyed = (k->flags & RAS_KOMA_KEYVALID) != 0;
    DWORD K = KeyOf(k);
    for (int j = 0; j < h; j++) {
        int cy = k->y + j;
        if (cy < 0 || cy >= H)
            continue;
        // Columns i0 to i1 - 1 fall on the canvas. With x = -3, a frame 10 wide and a canvas 5
        // wide, i0 = 3 and i1 = 8, so frame columns 3 to 7 land on canvas columns 0 to 4.
        int i0 = k->x < 0 ? -k->x : 0;
        int i1 = W - k->x < w ? W - k->x : w;
        if (i0 >= i1)
            continue;
        DWORD *src = FramePixel(img, 0, j);
        DWORD *dst = canvas + (size_t)cy * W + k->x;
        // With neither key nor alpha the visible run is copied whole. No masking is done here: the
        // walk has already seen to it that the fourth bytes are 0.
        if (!keyed && !k->alpha) {
            RasMemcpy(dst + i0, src + i0, (i1 - i0) * 4);
            continue;
        }
        for (int i = i0; i < i1; i++) {
            DWORD P = src[i] & 0x00FFFFFF;
            // Key pixels show nothing; the others show through their alpha.
            if (keyed && P == K)
                continue;
            if (k->alpha) {
                int a = FrameAlpha(k, i, j);
                if (a)
                    dst[i] = RasBlend(P, dst[i], a);
            } else {
                dst[i] = P;
            }
        }
    }
}

}  // namespace

// Compares all four bytes, so value must carry the fourth byte it expects, and the picture must
// already be 32 bits deep. Pixels marked 0xFFFFFFFF do not match a colour whose fourth byte is 0.
bool RasHasColour32(const BMIF *img, DWORD value)
{
    const DWORD *p = reinterpret_cast<const DWORD *>(RasBmifBits(img));
    size_t n = (size_t)img->biWidth * img->biHeight;
    for (size_t i = 0; i < n; i++)
        if (p[i] == value)
            return true;
    return false;
}

// Widens the frames to 32 bits, then hands them to step in order, together with the canvas as it
// stands before that frame; the frame's disposal is applied afterwards. Step may alter the frame,
// and the altered frame is what gets drawn. If step returns 0 the walk ends with 0 and the frames
// are not converted back.
int RasWalkKomasEx(RasFileData *rec, RasWalkStep step, void *arg)
{
    if (!rec || rec->komaCount <= 0 || !rec->koma)
        return 0;
    // The deepest depth found is the one asked for at the end: frames of 4, 8 and 24 bits are all
    // converted back with 24. It has to be read before the widening.
    int depth = 0;
    for (int i = 0; i < rec->komaCount; i++) {
        BMIF *img = rec->koma[i].image;
        if (!img)
            return 0;
        if (img->biBitCount > depth)
            depth = img->biBitCount;
    }
    // Widened frames come with fourth bytes 0; only frames that already have 32 bits
    // (and come back from the widening as they are) need theirs cleared.
    for (int i = 0; i < rec->komaCount; i++)
        if (rec->koma[i].image->biBitCount == 32 && RasPictureUsable(rec->koma[i].image))
            ClearFourthBytes(rec->koma[i].image);
    if (!RasConvDataBitPerPixel(rec, 32))
        return 0;
    // (a 32-bit frame comes back as it was: make sure its size is one we can walk)
    for (int i = 0; i < rec->komaCount; i++)
        if (!RasPictureUsable(rec->koma[i].image))
            return 0;

    int W = rec->width, H = rec->height;
    int32_t bytes = PixImageBytes(W, H, 32);
    DWORD *canvas = bytes < 0 ? nullptr : static_cast<DWORD *>(RasMalloc(bytes));
    if (!canvas) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    // Sets all pixels to 0xFFFFFFFF, the "nothing shown" value.
    RasMemset(canvas, 0xFF, bytes);
    for (int i = 0; i < rec->komaCount; i++) {
        RasFileKoma *k = &rec->koma[i];
        // Taken before step runs, because step may move the frame or replace its picture.
        RECT clear = {k->x, k->y, k->x + k->image->biWidth, k->y + k->image->biHeight};
        bool keepClear = false;
        if (!step(W, H, canvas, k, arg, &keepClear)) {
            RasFree(canvas);
            return 0;
        }
        // Unless step asks to keep the old rectangle, disposal 2 clears the frame's new place. If
        // step trims a 100 x 100 frame to 20 x 20, the default clears the 20 x 20 area and
        // keepClear the full 100 x 100.
        if (!keepClear) {
            clear.left = k->x;
            clear.top = k->y;
            clear.right = k->x + k->image->biWidth;
            clear.bottom = k->y + k->image->biHeight;
        }
        // No frame looks at the canvas after the last one, so that one is not drawn.
        if (i < rec->komaCount - 1)
            DrawKoma(W, H, canvas, k, clear);
    }
    RasFree(canvas);
    return RasConvDataBitPerPixel(rec, depth);
}

namespace {

// Carries the public hook and its argument through the walk's single void pointer.
struct HookArg {
    RasWalkKomaProc hook; // the caller's per-frame step
    int arg;              // its argument
};

// Leaves the keepClear flag alone, so the rectangle for disposal 2 follows whatever the hook did
// to the frame.
int CallHook(int W, int H, DWORD *canvas, RasFileKoma *k, void *p, bool *)
{
    HookArg *h = static_cast<HookArg *>(p);
    return h->hook(W, H, canvas, k, h->arg);
}

int FlattenStep(int W, int H, DWORD *canvas, RasFileKoma *k, void *, bool *)
{
    return RasFlattenKomaAlpha(W, H, canvas, k);
}

}  // namespace

extern "C" {

int WINAPI RasWalkKomas(RasFileData *data, RasWalkKomaProc hook, int arg)
{
    if (!hook)
        return 0;
    // May live on the stack, since the walk is over before this function returns.
    HookArg h = {hook, arg};
    return RasWalkKomasEx(data, CallHook, &h);
}

// Compares raw pixel bytes in memory order, so colour must hold as many bytes as a pixel: at 8
// bits that is a table index, at 32 bits the fourth byte counts too. Depths under 8 give 0.
int WINAPI RasBMIFHasColor(const BMIF *bmif, const BYTE *colour)
{
    if (!colour || !RasPictureUsable(bmif) || bmif->biBitCount < 8)
        return 0;
    int n = bmif->biBitCount / 8, w = bmif->biWidth, h = bmif->biHeight;
    int stride = RasStride(w, bmif->biBitCount);
    const BYTE *rows = RasBmifBits(bmif);
    for (int y = 0; y < h; y++) {
        const BYTE *p = rows + (size_t)y * stride;
        for (int x = 0; x < w; x++, p += n)
            if (memcmp(p, colour, n) == 0)
                return 1;
    }
    return 0;
}

// Looks for an unused colour among 4,096 candidates, whose channels are 15, 31, up to 255. The
// search starts at white and lowers blue first, then green, then red, in the same order at all
// depths. On success four bytes are written; on 0 colour is left as it was.
int WINAPI RasFindFreeKeyColor(const BMIF *bmif, BYTE *colour)
{
    if (!colour || !RasPictureUsable(bmif))
        return 0;
    int bits = bmif->biBitCount;
    if (bits == 24 || bits == 32) {
        // One pass marks which candidates occur (each channel 16n - 1, fourth byte 0).
        BYTE present[4096];
        ZeroMemory(present, sizeof(present));
        int w = bmif->biWidth, h = bmif->biHeight, step = bits / 8;
        int stride = RasStride(w, bits);
        const BYTE *rows = RasBmifBits(bmif);
        for (int y = 0; y < h; y++) {
            const BYTE *p = rows + (size_t)y * stride;
            for (int x = 0; x < w; x++, p += step) {
                if ((p[0] & 15) != 15 || (p[1] & 15) != 15 || (p[2] & 15) != 15)
                    continue;
                // Candidates have a fourth byte of 0, so a pixel with another value cannot clash
                // with one. This keeps the 0xFFFFFFFF marks of RasFlattenKomaAlpha from using up
                // white.
                if (step == 4 && p[3])
                    continue;
                // The high halves of red, green and blue form the index: red 0x2F, green 0xFF,
                // blue 0x1F give 0x2F1. The search below reverses this, 1 * 16 + 15 being 0x1F
                // again.
                present[((p[2] >> 4) << 8) | ((p[1] >> 4) << 4) | (p[0] >> 4)] = 1;
            }
        }
        for (int r = 15; r >= 0; r--)
            for (int g = 15; g >= 0; g--)
                for (int b = 15; b >= 0; b--)
                    if (!present[(r << 8) | (g << 4) | b]) {
                        colour[0] = (BYTE)(b * 16 + 15);
                        colour[1] = (BYTE)(g * 16 + 15);
                        colour[2] = (BYTE)(r * 16 + 15);
                        colour[3] = 0;
                        return 1;
                    }
        return 0;
    }
    for (int r = 255; r >= 15; r -= 16)
        for (int g = 255; g >= 15; g -= 16)
            for (int b = 255; b >= 15; b -= 16) {
                BYTE c[4] = {(BYTE)b, (BYTE)g, (BYTE)r, 0};
                if (!RasBMIFHasColor(bmif, c)) {
                    RasMemcpy(colour, c, 4);
                    return 1;
                }
            }
    return 0;
}

// Blends the frame over the canvas and marks pixels that would change nothing there as 0xFFFFFFFF;
// a second pass turns the marks into a key colour. The key can be chosen only once the final
// pixels are known. It returns 1 even for a frame it skips, so the walk goes on.
int WINAPI RasFlattenKomaAlpha(int width, int height, DWORD *canvas, RasFileKoma *koma)
{
    if (!koma || !koma->image || koma->image->biBitCount != 32 || !canvas || !RasPictureUsable(koma->image))
        return 1;
    BMIF *img = koma->image;
    int w = img->biWidth, h = img->biHeight;
    bool keyed = (koma->flags & RAS_KOMA_KEYVALID) != 0;
    DWORD K = KeyOf(koma);
    int transparent = 0, changed = 0;
    for (int j = 0; j < h; j++) {
        int cy = koma->y + j;
        for (int i = 0; i < w; i++) {
            int cx = koma->x + i;
            // Outside the canvas nothing is shown, and an opaque pixel there never equals this
            // value, so it is kept.
            DWORD C = (cx >= 0 && cx < width && cy >= 0 && cy < height) ? canvas[(size_t)cy * width + cx] : 0xFFFFFFFF;
            DWORD *pp = FramePixel(img, i, j);
            DWORD P = *pp & 0x00FFFFFF;
            if (P == K) {
                *pp = 0xFFFFFFFF;
                transparent++;
            } else if (koma->alpha) {
                int a = FrameAlpha(koma, i, j);
                // Alpha 0 yields the canvas value itself, so such a pixel becomes transparent, as
                // does a blend that ends up equal to what is already shown.
                DWORD F = a ? RasBlend(P, C, a) : C;
                if (F == C) {
                    *pp = 0xFFFFFFFF;
                    transparent++;
                } else {
                    *pp = F;
                    changed++;
                }
            } else if (P == C) {
                *pp = 0xFFFFFFFF;
                transparent++;
            }
        }
    }
    if (!transparent && !changed)
        return 1;
    // The alpha is now part of the pixels; a plane left behind would be applied a second time when
    // the frame is drawn.
    RasFree(koma->alpha);
    koma->alpha = nullptr;
    // Blending may have produced the old key colour in a visible pixel, so with nothing
    // transparent the key is switched off.
    if (!transparent) {
        koma->flags &= ~(DWORD)RAS_KOMA_KEYVALID;
        return 1;
    }
    BYTE key[4] = {(BYTE)RasBlueOf(K), (BYTE)RasGreenOf(K), (BYTE)RasRedOf(K), 0};
    if (!keyed) {
        key[0] = key[1] = key[2] = 0xFF;
    }
    // An existing key is kept unless a visible pixel now has its colour. The transparent pixels
    // still hold 0xFFFFFFFF here, so they do not count as a hit; this must therefore come before
    // the marks are replaced.
    if (!keyed || RasHasColour32(img, K))
        RasFindFreeKeyColor(img, key);
    DWORD nk = RasKeyColour(key);
    DWORD *p = reinterpret_cast<DWORD *>(RasBmifBits(img));
    size_t n = (size_t)w * h;
    for (size_t i = 0; i < n; i++)
        if (p[i] == 0xFFFFFFFF)
            p[i] = nk;
    koma->keyBlue = key[0];
    koma->keyGreen = key[1];
    koma->keyRed = key[2];
    koma->keyZero = 0;
    koma->flags |= RAS_KOMA_KEYVALID;
    return 1;
}

// Frames without alpha go through the step as well: their pixels that match the canvas become key
// pixels.
int WINAPI RasFlattenAlpha(RasFileData *data)
{
    if (!data || data->komaCount <= 0 || !data->koma)
        return 0;
    return RasWalkKomasEx(data, FlattenStep, nullptr);
}

// One frame with alpha sends the whole record through the walk, since the canvas depends on the
// frames before it. With no alpha at all the frames stay untouched and the result is 1.
int WINAPI RasFlattenAlphaIfAny(RasFileData *data)
{
    if (!data)
        return 0;
    bool any = false;
    for (int i = 0; data->koma && i < data->komaCount; i++)
        if (data->koma[i].alpha)
            any = true;
    return any ? RasFlattenAlpha(data) : 1;
}

// Matches the key on a 24-bit form of the picture and sets alpha 0 where it is found; the picture
// itself is not replaced. The key flag is not tested here, so the caller must do that. A return of
// 1 does not mean that a pixel matched.
int WINAPI RasKeyColorToAlpha(RasFileKoma *koma)
{
    if (!koma || !RasPictureUsable(koma->image))
        return 0;
    BMIF *img = koma->image;
    BMIF *rgb = RasConvOneDataBitPerPixel(img, 0, nullptr, 24);
    if (!rgb)
        return 0;
    int w = rgb->biWidth, h = rgb->biHeight;
    BYTE *plane = koma->alpha;
    bool fresh = false;
    if (!plane) {
        int32_t bytes = PixPlaneBytes(w, h);
        plane = bytes < 0 ? nullptr : static_cast<BYTE *>(RasMalloc(bytes));
        if (!plane) {
            // Without the plane the picture would be saved without its transparency.
            RasSetErrorAndWarningCode(RasErrNoMemory);
            // The conversion can return the frame's own picture, which must not be freed.
            if (rgb != img)
                RasFree(rgb);
            return 0;
        }
        // A new plane starts fully opaque. An existing one keeps its values and merely gains zeros
        // at key pixels.
        RasMemset(plane, 0xFF, bytes);
        fresh = true;
    }
    BYTE kb = koma->keyBlue, kg = koma->keyGreen, kr = koma->keyRed;
    int stride = RasStride(w, 24);
    const BYTE *rows = RasBmifBits(rgb);
    int matched = 0;
    for (int y = 0; y < h; y++) {
        // Picture and plane rows run in the same memory order but differ in stride: at width 5 a
        // 24-bit DIB row takes 16 bytes, a plane row 5.
        const BYTE *p = rows + (size_t)y * stride;
        BYTE *a = plane + (size_t)y * w;
        for (int x = 0; x < w; x++, p += 3) {
            if (p[0] == kb && p[1] == kg && p[2] == kr) {
                a[x] = 0;
                matched++;
            }
        }
    }
    // The key is dropped only when the plane has taken over its transparency. Without a match the
    // flag stays, and a plane made here is freed again, so the frame is unchanged.
    if (matched) {
        koma->alpha = plane;
        koma->flags &= ~(DWORD)RAS_KOMA_KEYVALID;
    } else if (fresh) {
        RasFree(plane);
    }
    if (rgb != img)
        RasFree(rgb);
    return 1;
}

// Frames without a valid key are passed over. The first failure ends the loop with 0, and frames
// converted before it stay converted.
int WINAPI RasKeyColorToAlphaAll(RasFileData *data)
{
    if (!data)
        return 0;
    for (int i = 0; data->koma && i < data->komaCount; i++) {
        RasFileKoma *k = &data->koma[i];
        if ((k->flags & RAS_KOMA_KEYVALID) && !RasKeyColorToAlpha(k))
            return 0;
    }
    return 1;
}

}  // extern "C"
