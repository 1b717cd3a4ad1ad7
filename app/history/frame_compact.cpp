/*
 * The frame compaction engine (frame_compact.h): frames to the raster core's record, the
 * record compacted or widened, and its entries back to tiled pictures. No window code: the
 * frame commands in sksub and the benchmark programs of both builds link it.
 */
#include <string.h>
#include "frame_compact.h"

static int(WINAPI *g_compact)(RasFileData *) = RasCompactData;        /* the raster core's, or a test's */
static int(WINAPI *g_decompact)(RasFileData *, int) = RasDecompactData;

void KomaSetCompactorsForTest(int(WINAPI *compact)(RasFileData *), int(WINAPI *decompact)(RasFileData *, int))
{
    g_compact = compact ? compact : RasCompactData;
    g_decompact = decompact ? decompact : RasDecompactData;
}

/* The record with 24-bit pictures (as saving takes them), 32-bit ones (as the frame
   walks of the compaction work on them: no widening there and no narrowing after) or 8-bit
   ones (bits 8: each 24-bit picture reduced as soon as it is made, as RasConvDataBitPerPixel
   would reduce it later, so that only one frame's 24-bit picture exists at a time and its
   freed block serves the next; a picture that cannot be reduced stays 24-bit for whoever
   reduces the record later, as it would have failed there). */
static int FramesToRecord(const KomaRecord *frames, int count, int width, int height, uint32_t flagMask, int bits,
                          RasFileData *data)
{
    memset(data, 0, sizeof *data);
    data->mark = RAS_LAYOUT_MARK;
    data->width = width;
    data->height = height;
    /* (the entry table's size in 64 bits: RasMalloc takes an int) */
    int64_t bytes = (int64_t)count * (int64_t)sizeof(RasFileKoma);
    if (!frames || count < 1 || bytes > 0x7FFFFFFF)
        return 0;
    data->koma = (RasFileKoma *)RasMalloc((int)bytes);
    if (!data->koma)
        return 0;
    memset(data->koma, 0, (size_t)bytes);
    data->komaCount = count;
    for (int i = 0; i < count; i++) {
        const KomaRecord *k = &frames[i];
        RasFileKoma *e = &data->koma[i];
        e->image = !k->image ? nullptr : bits == 32 ? TileImageToDib32(k->image) : TileImageToDib(k->image);
        if (!e->image)
            return 0;
        /* (the size field is recomputed by whoever reads the picture) */
        e->image->biSizeImage = 0;
        if (k->alpha) {
            e->alpha = PlaneToBytes(k->alpha);
            if (!e->alpha)
                return 0;
        }
        e->x = k->x;
        e->y = k->y;
        e->flags = k->flags & flagMask;
        e->keyRed = GetRValue(k->keyColor);
        e->keyGreen = GetGValue(k->keyColor);
        e->keyBlue = GetBValue(k->keyColor);
        e->delay = k->delay;
        if (bits == 8)
            RasConvKomaBitPerPixel(&e->image, (int)(e->flags & RAS_KOMA_KEYVALID), &e->keyBlue, 8);
    }
    return 1;
}

int KomaFramesToRecord(const KomaRecord *frames, int count, int width, int height, uint32_t flagMask,
                       RasFileData *data)
{
    return FramesToRecord(frames, count, width, height, flagMask, 24, data);
}

int KomaFramesToRecord8(const KomaRecord *frames, int count, int width, int height, uint32_t flagMask,
                        RasFileData *data)
{
    return FramesToRecord(frames, count, width, height, flagMask, 8, data);
}

/* An entry's picture and alpha as tiles; 0 (nothing made) when either cannot be made. */
static int EntryToTiles(const RasFileKoma *e, TileImage **image, Plane **mask)
{
    *image = TileImageFromDib(e->image);
    *mask = nullptr;
    if (!*image)
        return 0;
    if (e->alpha) {
        *mask = PlaneFromBytes((*image)->width, (*image)->height, e->alpha);
        if (!*mask) {
            TileImageFree(*image);
            *image = nullptr;
            return 0;
        }
    }
    return 1;
}

void KomaCompactOutFree(KomaCompactOut *out, int count)
{
    if (!out)
        return;
    for (int i = 0; i < count; i++) {
        TileImageFree(out[i].image);
        PlaneFree(out[i].alpha);
        memset(&out[i], 0, sizeof out[i]);
    }
}

/* ---- Compaction over the tiles ----
   The same walk as the raster core's compaction (canvas of what the animation shows before
   each frame, 0xFFFFFFFF where nothing is shown; each frame cropped to the box of the pixels
   it changes there, then drawn onto the canvas as its disposal says), done frame by frame on
   the 24-bit tiles: no frame is ever widened to a whole 32-bit picture, so the walk needs
   the canvas and one row of scratch, not every frame at 32 bits at once (which, for a long
   animation, was hundreds of megabytes of fresh memory, most of the command's time). The
   result is the raster core's, pixel for pixel (the tests compare the two). */

namespace {

/* The colour of a pixel as the raster core's walk holds it: 0x00RRGGBB. */
inline DWORD WalkColour(const BYTE *bgr) { return (DWORD)bgr[0] | (DWORD)bgr[1] << 8 | (DWORD)bgr[2] << 16; }

/* The key colour of a COLORREF in that form. */
inline DWORD WalkKey(COLORREF c) { return (DWORD)GetRValue(c) << 16 | (DWORD)GetGValue(c) << 8 | GetBValue(c); }

/* p blended over c at alpha a (1-255) per channel, rounded, as the raster core blends. */
inline DWORD WalkBlend(DWORD p, DWORD c, int a)
{
    DWORD out = 0;
    for (int s = 0; s < 24; s += 8) {
        int v = ((255 - a) * (int)((c >> s) & 0xFF) + a * (int)((p >> s) & 0xFF) + 127) / 255;
        out |= (DWORD)(v > 255 ? 255 : v) << s;
    }
    return out;
}

/* True when every tile of the picture is 24-bit (the only form the walk reads). */
bool AllTiles24(const TileImage *image)
{
    if (!image || image->width <= 0 || image->height <= 0 || !image->tiles)
        return false;
    for (int i = 0; i < image->tileCount; i++)
        if (!image->tiles[i].header || !image->tiles[i].bits || image->tiles[i].header->biBitCount != 24)
            return false;
    return true;
}

/* Row j (from the top) of a 24-bit tiled picture into row[0..width) as walk colours. */
void ReadRow(const TileImage *image, int j, DWORD *row)
{
    int across = (image->width + TILE_SIZE - 1) / TILE_SIZE;
    const TileImageTile *t = image->tiles + (size_t)(j / TILE_SIZE) * across;
    for (int c = 0; c < across; c++, t++) {
        int tw = t->header->biWidth, th = t->header->biHeight;
        const BYTE *p = t->bits + (size_t)((tw * 24 + 31) / 32 * 4) * (th - 1 - j % TILE_SIZE);
        DWORD *d = row + c * TILE_SIZE;
        for (int i = 0; i < tw; i++, p += 3)
            d[i] = WalkColour(p);
    }
}

/* Row j (from the top) of a plane into row[0..width). */
void ReadPlaneRow(const Plane *plane, int j, BYTE *row)
{
    int across = (plane->width + TILE_SIZE - 1) / TILE_SIZE;
    const PlaneTile *t = plane->tiles + (size_t)(j / TILE_SIZE) * across;
    for (int c = 0; c < across; c++, t++)
        memcpy(row + c * TILE_SIZE, t->bytes + (size_t)(t->height - 1 - j % TILE_SIZE) * t->width, (size_t)t->width);
}

/* The scratch of the walk: the canvas (W x H, rows top-down) and one row of a frame. */
struct TileWalk {
    int W, H;       /* the canvas */
    DWORD *canvas;  /* W x H walk colours, 0xFFFFFFFF where nothing is shown (RasMalloc) */
    DWORD *row;     /* one frame row (RasMalloc) */
    BYTE *alphaRow; /* one alpha row (RasMalloc) */
};

/* Frame k's box of changed pixels on the canvas (left, top, right, bottom, inclusive; the
   top-left pixel when nothing changes) and whether a key-colour pixel was passed over.
   *drawn: the frame is already drawn onto the canvas as the walk leaves it for the next
   frame (a plain frame drawn over it: each row that differs is copied as it is compared;
   what lies outside the box equals the canvas already). */
void ChangedBox(TileWalk *w, const KomaRecord *k, DWORD K, int d, int box[4], int *keyPixels, bool *drawn)
{
    const TileImage *img = k->image;
    int fw = img->width, fh = img->height, W = w->W, H = w->H;
    int left = fw - 1, right = 0, top = fh - 1, bottom = 0;
    *keyPixels = 0;
    /* without key colour, alpha or disposal 2 a pixel joins exactly when it differs from the
       canvas; a row outside the canvas then has nothing to join */
    bool plain = K == 0xFFFFFFFF && !k->alpha && d != 2 && k->x >= 0 && fw <= W - k->x;
    *drawn = plain && d < 2;
    for (int j = 0; j < fh; j++) {
        int cy = k->y + j;
        bool rowIn = cy >= 0 && cy < H;
        if (plain && !rowIn)
            continue;
        const DWORD *row = w->row;
        ReadRow(img, j, w->row);
        if (plain) {
            const DWORD *c = w->canvas + (size_t)cy * W + k->x;
            int first = 0;
            while (first < fw && row[first] == c[first])
                first++;
            if (first == fw)
                continue;
            int last = fw - 1;
            while (last > first && last > right && row[last] == c[last])
                last--;
            if (*drawn)
                memcpy(w->canvas + (size_t)cy * W + k->x + first, row + first, (size_t)(fw - first) * 4);
            if (first < left)
                left = first;
            if (last > right)
                right = last;
            if (j < top)
                top = j;
            bottom = j;
            continue;
        }
        if (k->alpha)
            ReadPlaneRow(k->alpha, j, w->alphaRow);
        for (int i = 0; i < fw; i++) {
            int cx = k->x + i;
            /* pixels outside the canvas are never shown and never join the box */
            bool in = rowIn && cx >= 0 && cx < W;
            DWORD C = in ? w->canvas[(size_t)cy * W + cx] : 0xFFFFFFFF;
            bool join;
            if (d == 2 && C != 0xFFFFFFFF) {
                join = true;
            } else {
                DWORD P = row[i];
                if (P == K) {
                    (*keyPixels)++;
                    continue;
                }
                DWORD V = P;
                if (k->alpha) {
                    int a = w->alphaRow[i];
                    V = a ? WalkBlend(P, C, a) : C;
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
    if (right < left)
        left = right;
    if (bottom < top)
        top = bottom;
    box[0] = left;
    box[1] = top;
    box[2] = right;
    box[3] = bottom;
}

/* True when some pixel of the picture has the walk colour K. */
bool HasColour(TileWalk *w, const TileImage *img, DWORD K)
{
    for (int j = 0; j < img->height; j++) {
        ReadRow(img, j, w->row);
        for (int i = 0; i < img->width; i++)
            if (w->row[i] == K)
                return true;
    }
    return false;
}

/* The frame's result drawn onto the canvas as the walk leaves it for the next frame:
   disposal 3 and up leave the canvas, 2 clears the frame's rectangle, the others draw
   the frame (key pixels show nothing, alpha blends). */
void DrawOnCanvas(TileWalk *w, const KomaCompactOut *o)
{
    const TileImage *img = o->image;
    int fw = img->width, fh = img->height, W = w->W, H = w->H;
    if (o->disposal >= 3)
        return;
    int i0 = o->x < 0 ? -o->x : 0, i1 = W - o->x < fw ? W - o->x : fw;
    int j0 = o->y < 0 ? -o->y : 0, j1 = H - o->y < fh ? H - o->y : fh;
    if (i0 >= i1)
        return;
    DWORD K = o->transparent ? WalkKey(o->keyColor) : 0xFFFFFFFF;
    for (int j = j0; j < j1; j++) {
        DWORD *dst = w->canvas + (size_t)(o->y + j) * W + o->x;
        if (o->disposal == 2) {
            for (int i = i0; i < i1; i++)
                dst[i] = 0xFFFFFFFF;
            continue;
        }
        ReadRow(img, j, w->row);
        if (!o->transparent && !o->alpha) {
            memcpy(dst + i0, w->row + i0, (size_t)(i1 - i0) * 4);
            continue;
        }
        if (o->alpha)
            ReadPlaneRow(o->alpha, j, w->alphaRow);
        for (int i = i0; i < i1; i++) {
            DWORD P = w->row[i];
            if (o->transparent && P == K)
                continue;
            if (!o->alpha)
                dst[i] = P;
            else if (w->alphaRow[i])
                dst[i] = WalkBlend(P, dst[i], w->alphaRow[i]);
        }
    }
}

/* Compaction of the frames into out over the tiles; 1 on success, 0 (out cleared by the
   caller) when memory runs out. */
int CompactTiles(const KomaRecord *frames, int count, int width, int height, KomaCompactOut *out)
{
    TileWalk w;
    int ok = 0, widest = 1;
    memset(&w, 0, sizeof w);
    w.W = width;
    w.H = height;
    int64_t canvasBytes = (int64_t)width * height * 4;
    if (width <= 0 || height <= 0 || canvasBytes > 0x7FFFFFFF)
        return 0;
    for (int i = 0; i < count; i++)
        if (frames[i].image->width > widest)
            widest = frames[i].image->width;
    /* (rows are read whole tiles at a time: room up to the last tile's edge) */
    widest = (widest + TILE_SIZE - 1) / TILE_SIZE * TILE_SIZE;
    w.canvas = (DWORD *)RasMalloc((int)canvasBytes);
    w.row = (DWORD *)RasMalloc(widest * 4);
    w.alphaRow = (BYTE *)RasMalloc(widest);
    if (!w.canvas || !w.row || !w.alphaRow)
        goto done;
    memset(w.canvas, 0xFF, (size_t)canvasBytes);
    for (int i = 0; i < count; i++) {
        const KomaRecord *k = &frames[i];
        KomaCompactOut *o = &out[i];
        int d = (int)((k->flags & KOMA_DISPOSE_MASK) >> KOMA_DISPOSE_SHIFT);
        DWORD K = (k->flags & KOMA_TRANSPARENT) ? WalkKey(k->keyColor) : 0xFFFFFFFF;
        int box[4], keyPixels = 0;
        bool drawn = false;
        /* a lone frame without key colour or alpha stays as it is */
        if (count == 1 && K == 0xFFFFFFFF && !k->alpha) {
            box[0] = box[1] = 0;
            box[2] = k->image->width - 1;
            box[3] = k->image->height - 1;
        } else {
            ChangedBox(&w, k, K, d, box, &keyPixels, &drawn);
        }
        int nw = box[2] - box[0] + 1, nh = box[3] - box[1] + 1;
        o->image = TileImageCloneRect(k->image, box[0], box[1], nw, nh);
        if (!o->image)
            goto done;
        if (k->alpha && !(o->alpha = PlaneCloneRect(k->alpha, box[0], box[1], nw, nh)))
            goto done;
        o->x = k->x + box[0];
        o->y = k->y + box[1];
        o->disposal = d;
        o->transparent = K != 0xFFFFFFFF;
        o->keyColor = k->keyColor & 0x00FFFFFF;
        /* the key colour is given up when no pixel of the frame has it any more */
        if (o->transparent && !keyPixels && !HasColour(&w, o->image, K))
            o->transparent = 0;
        if (i < count - 1 && !drawn)
            DrawOnCanvas(&w, o);
    }
    ok = 1;
done:
    RasFree(w.canvas);
    RasFree(w.row);
    RasFree(w.alphaRow);
    return ok;
}

/* True when the frames can take the walk over the tiles. */
bool TilesWalkable(const KomaRecord *frames, int count)
{
    for (int i = 0; i < count; i++) {
        const KomaRecord *k = &frames[i];
        if (!AllTiles24(k->image))
            return false;
        if (k->alpha && (k->alpha->width != k->image->width || k->alpha->height != k->image->height ||
                         !k->alpha->tiles))
            return false;
    }
    return true;
}

}  // namespace

int KomaCompactList(const KomaRecord *frames, int count, int width, int height, int compact, int sameBack,
                    KomaCompactOut *out)
{
    RasFileData data;
    int ok = 0;
    memset(&data, 0, sizeof data);
    if (!out || count < 1)
        return 0;
    memset(out, 0, (size_t)count * sizeof *out);
    if (compact && g_compact == RasCompactData && frames && TilesWalkable(frames, count)) {
        ok = CompactTiles(frames, count, width, height, out);
        if (!ok)
            KomaCompactOutFree(out, count);
        return ok;
    }
    if (!FramesToRecord(frames, count, width, height, KOMA_TRANSPARENT | KOMA_DISPOSE_MASK, 32, &data))
        goto done;
    if (!(compact ? g_compact(&data) : g_decompact(&data, sameBack ? 1 : 0)))
        goto done; /* the record is freed below as on every other path */
    if (data.komaCount != count || !data.koma)
        goto done;
    for (int i = 0; i < count; i++) {
        RasFileKoma *e = &data.koma[i];
        KomaCompactOut *o = &out[i];
        if (!e->image || !EntryToTiles(e, &o->image, &o->alpha))
            goto done;
        /* each entry's blocks go as soon as its tiles exist, so that the record and the
           new frames are never whole side by side */
        RasFree(e->image);
        RasFree(e->alpha);
        e->image = nullptr;
        e->alpha = nullptr;
        o->x = e->x;
        o->y = e->y;
        o->disposal = (int32_t)((e->flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT);
        o->transparent = (e->flags & RAS_KOMA_KEYVALID) ? 1 : 0;
        o->keyColor = RGB(e->keyRed, e->keyGreen, e->keyBlue);
    }
    ok = 1;
done:
    RasFileFreeData(&data);
    if (!ok)
        KomaCompactOutFree(out, count);
    return ok;
}
