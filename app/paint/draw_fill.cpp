// Seed fill of colour images and transparency planes (draw_fill.h).
//
// The search works in horizontal runs: a run is accepted left and right of a starting
// pixel, marked in the map and pushed; a popped run looks at the pixels right above and
// below each of its pixels and starts a new run at every one that is accepted. Each
// acceptance compares a pixel with the reference colour or, in neighbour mode, with the
// neighbour it is reached from, so the region is exactly the 4-connected set the walks
// define, whatever order the runs are taken in. Runs keep the search on consecutive
// bytes of a tile row and the stack to about one entry per run.
#include "draw_fill.h"

#include <stdint.h>
#include <string.h>

#include "draw_brush.h"

namespace {

// A run of marked pixels waiting for its rows above and below to be looked at.
struct FillRun {
    BYTE *pixel; // address of pixel (x0, y)
    int16_t x0;  // first column
    int16_t x1;  // last column
    int16_t y;   // row
};

// How a pixel is accepted.
enum FillMode {
    kSeedExact,  // equal to the reference bytes
    kSeedNear,   // within the tolerance of the reference
    kNeighbour,  // within the tolerance of the pixel it is reached from
    kBorderExact,// not equal to the border colour
    kBorderNear, // not within the tolerance of the border colour
};

// The state of one search.
struct FillSearch {
    const TileImage *image; // the picture searched
    int width;              // its width
    int height;             // its height
    BYTE *map;              // the region map (RasMalloc), rowBytes x height
    size_t rowBytes;        // bytes of a map row
    FillRun *stack;         // runs to look around (RasMalloc), capacity entries
    int count;              // runs on the stack
    int capacity;           // entries allocated
    BYTE ref[3];            // reference or border colour, blue, green, red
    int tolerance2;         // tolerance squared
    int minX, minY;         // box of the marked pixels
    int maxX, maxY;
};

inline int Distance2(const BYTE *a, const BYTE *b)
{
    int db = a[0] - b[0], dg = a[1] - b[1], dr = a[2] - b[2];
    return db * db + dg * dg + dr * dr;
}

// Whether pixel p is accepted; ref is the pixel it is reached from in neighbour mode.
template <int Mode> inline bool Accept(const FillSearch &s, const BYTE *p, const BYTE *ref)
{
    switch (Mode) {
    case kSeedExact:
        return p[0] == s.ref[0] && p[1] == s.ref[1] && p[2] == s.ref[2];
    case kSeedNear:
        return Distance2(p, s.ref) <= s.tolerance2;
    case kNeighbour:
        return Distance2(p, ref) <= s.tolerance2;
    case kBorderExact:
        return !(p[0] == s.ref[0] && p[1] == s.ref[1] && p[2] == s.ref[2]);
    default:
        return Distance2(p, s.ref) > s.tolerance2;
    }
}

inline bool Marked(const BYTE *row, int x)
{
    return (row[x >> 3] >> (x & 7)) & 1;
}

inline void Mark(BYTE *row, int x)
{
    row[x >> 3] |= (BYTE)(1u << (x & 7));
}

// Pushes a run; false when the stack cannot grow (the run then stays unexplored).
bool FillPushSeed(FillSearch &s, BYTE *pixel, int x0, int x1, int y)
{
    if (s.count == s.capacity) {
        if (s.capacity > INT32_MAX / 2 / (int)sizeof(FillRun))
            return false;
        int capacity = s.capacity ? s.capacity * 2 : 4;
        FillRun *grown = (FillRun *)RasMalloc(capacity * (int)sizeof(FillRun));
        if (!grown)
            return false;
        if (s.count)
            memcpy(grown, s.stack, (size_t)s.count * sizeof(FillRun));
        RasFree(s.stack);
        s.stack = grown;
        s.capacity = capacity;
    }
    s.stack[s.count++] = FillRun{pixel, (int16_t)x0, (int16_t)x1, (int16_t)y};
    return true;
}

bool FillPopSeed(FillSearch &s, FillRun *run)
{
    if (!s.count)
        return false;
    *run = s.stack[--s.count];
    return true;
}

// Accepts and marks pixels from x rightwards on row y (p: address of (x, y); ref: the
// accepted pixel left of x). The last column accepted (x - 1 when none).
template <int Mode> int WalkRight(FillSearch &s, int x, int y, BYTE *p, const BYTE *ref)
{
    BYTE *row = s.map + (size_t)y * s.rowBytes;
    while (x < s.width) {
        if (!p)
            p = TileImagePixelPtr(s.image, x, y);
        int end = (x | (TILE_SIZE - 1)) + 1;
        if (end > s.width)
            end = s.width;
        for (; x < end; ++x, p += 3) {
            if (Marked(row, x) || !Accept<Mode>(s, p, ref))
                return x - 1;
            Mark(row, x);
            ref = p;
        }
        p = nullptr;
    }
    return x - 1;
}

// The same leftwards; the last column accepted (x + 1 when none).
template <int Mode> int WalkLeft(FillSearch &s, int x, int y, BYTE *p, const BYTE *ref)
{
    BYTE *row = s.map + (size_t)y * s.rowBytes;
    while (x >= 0) {
        if (!p)
            p = TileImagePixelPtr(s.image, x, y);
        int start = x & ~(TILE_SIZE - 1);
        for (; x >= start; --x, p -= 3) {
            if (Marked(row, x) || !Accept<Mode>(s, p, ref))
                return x + 1;
            Mark(row, x);
            ref = p;
        }
        p = nullptr;
    }
    return x + 1;
}

// Pixel x + 1 of a row from pixel x's address (a new tile at every 256th column).
inline BYTE *NextInRow(const FillSearch &s, BYTE *p, int x, int y)
{
    return ((x + 1) & (TILE_SIZE - 1)) ? p + 3 : TileImagePixelPtr(s.image, x + 1, y);
}

// Grows a run from (x, y), already accepted at address p, to both sides, marks it and
// pushes it. False when the push failed.
template <int Mode> bool StartRun(FillSearch &s, int x, int y, BYTE *p)
{
    Mark(s.map + (size_t)y * s.rowBytes, x);
    int x1 = x + 1 < s.width ? WalkRight<Mode>(s, x + 1, y, NextInRow(s, p, x, y), p) : x;
    int x0 = x > 0 ? WalkLeft<Mode>(s, x - 1, y, (x & (TILE_SIZE - 1)) ? p - 3 : nullptr, p) : x;
    if (x0 < s.minX)
        s.minX = x0;
    if (x1 > s.maxX)
        s.maxX = x1;
    if (y < s.minY)
        s.minY = y;
    if (y > s.maxY)
        s.maxY = y;
    BYTE *first = x0 == x ? p : TileImagePixelPtr(s.image, x0, y);
    return FillPushSeed(s, first, x0, x1, y);
}

// Looks at row ny next to a popped run and starts a run at every accepted pixel.
template <int Mode> void LookAround(FillSearch &s, const FillRun &run, int ny)
{
    const BYTE *row = s.map + (size_t)ny * s.rowBytes;
    int x = run.x0, y = run.y;
    BYTE *p = TileImagePixelPtr(s.image, x, ny);
    BYTE *q = run.pixel; // the run's pixel below or above p
    while (x <= run.x1) {
        if (!(x & 7) && row[x >> 3] == 0xFF && x + 7 <= run.x1) {
            // eight marked pixels at once (tile edges fall on multiples of 8)
            x += 8;
            if (x & (TILE_SIZE - 1)) {
                p += 24;
                q += 24;
            } else if (x <= run.x1) {
                p = TileImagePixelPtr(s.image, x, ny);
                q = TileImagePixelPtr(s.image, x, y);
            }
            continue;
        }
        if (!Marked(row, x) && Accept<Mode>(s, p, q)) {
            StartRun<Mode>(s, x, ny, p);
            // the new run covers x up to its end: go on after it
            int end = x;
            while (end + 1 <= run.x1 && Marked(row, end + 1))
                ++end;
            x = end + 1;
            if (x <= run.x1) {
                p = TileImagePixelPtr(s.image, x, ny);
                q = TileImagePixelPtr(s.image, x, y);
            }
            continue;
        }
        if (x + 1 <= run.x1) {
            p = NextInRow(s, p, x, ny);
            q = NextInRow(s, q, x, y);
        }
        ++x;
    }
}

template <int Mode> void FillWalk(FillSearch &s, int x, int y, BYTE *seed)
{
    if (!StartRun<Mode>(s, x, y, seed))
        return;
    FillRun run;
    while (FillPopSeed(s, &run)) {
        if (run.y + 1 < s.height)
            LookAround<Mode>(s, run, run.y + 1);
        if (run.y > 0)
            LookAround<Mode>(s, run, run.y - 1);
    }
}

// Region of the seed's colour.
void FillWalkSeed(FillSearch &s, int x, int y, BYTE *seed, int tolerance, int neighbour)
{
    if (tolerance == 0)
        FillWalk<kSeedExact>(s, x, y, seed);
    else if (neighbour)
        FillWalk<kNeighbour>(s, x, y, seed);
    else
        FillWalk<kSeedNear>(s, x, y, seed);
}

// Region of pixels that do not match the border colour.
void FillWalkBorder(FillSearch &s, int x, int y, BYTE *seed, int tolerance)
{
    if (tolerance == 0)
        FillWalk<kBorderExact>(s, x, y, seed);
    else
        FillWalk<kBorderNear>(s, x, y, seed);
}

void SetBox(int *minX, int *minY, int *maxX, int *maxY, int x0, int y0, int x1, int y1)
{
    if (minX)
        *minX = x0;
    if (minY)
        *minY = y0;
    if (maxX)
        *maxX = x1;
    if (maxY)
        *maxY = y1;
}

// The box limited to a width x height picture; false when nothing is left.
bool ClipBox(int width, int height, int *x0, int *y0, int *x1, int *y1)
{
    if (*x0 < 0)
        *x0 = 0;
    if (*y0 < 0)
        *y0 = 0;
    if (*x1 > width - 1)
        *x1 = width - 1;
    if (*y1 > height - 1)
        *y1 = height - 1;
    return *x0 <= *x1 && *y0 <= *y1;
}

void ColourBytes(COLORREF c, BYTE out[3])
{
    out[0] = GetBValue(c);
    out[1] = GetGValue(c);
    out[2] = GetRValue(c);
}

// Copies the pattern pixels of a block (24-bit bottom-up DIB of blockWidth columns, its
// top-left at image position (bx, by)) onto the marked pixels of the block's part of the
// box.
bool PaintBlock(const BYTE *map, TileImage *image, const BYTE *bits, int blockWidth, int blockHeight, int bx, int by,
                int x0, int y0, int x1, int y1)
{
    size_t stride = ((size_t)blockWidth * 3 + 3) & ~(size_t)3;
    size_t rowBytes = FillMapRowBytes(image->width);
    bool painted = false;
    for (int y = y0; y <= y1; ++y) {
        const BYTE *mrow = map + (size_t)y * rowBytes;
        const BYTE *src = bits + (size_t)(blockHeight - 1 - (y - by)) * stride;
        BYTE *p = nullptr;
        for (int x = x0; x <= x1; ++x) {
            if (!p || !(x & (TILE_SIZE - 1)))
                p = TileImagePixelPtr(image, x, y);
            else
                p += 3;
            if (Marked(mrow, x)) {
                const BYTE *c = src + (size_t)(x - bx) * 3;
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
                painted = true;
            }
        }
    }
    return painted;
}

}  // namespace

int FillColourMatches(const TileImage *image, int x, int y, const BYTE reference[3], int tolerance, BYTE **pixel)
{
    BYTE *p = TileImagePixelPtr(image, x, y);
    if (pixel)
        *pixel = p;
    if (!p || !reference)
        return 0;
    if (tolerance <= 0)
        return p[0] == reference[0] && p[1] == reference[1] && p[2] == reference[2];
    if (tolerance > 442) // beyond the largest distance of two colours
        return 1;
    return Distance2(p, reference) <= tolerance * tolerance;
}

void FillSetPixel(TileImage *image, int x, int y, const BYTE colour[3])
{
    BYTE *p = TileImagePixelPtr(image, x, y);
    if (p && colour) {
        p[0] = colour[0];
        p[1] = colour[1];
        p[2] = colour[2];
    }
}

BYTE *FillFindRegion(const TileImage *image, int x, int y, COLORREF border, int tolerance, int neighbour, int *minX,
                     int *minY, int *maxX, int *maxY)
{
    SetBox(minX, minY, maxX, maxY, x, y, x - 1, y - 1);
    if (tolerance < 0)
        tolerance = 0;
    if (tolerance > 442) // beyond the largest distance of two colours: everything matches
        tolerance = 442;
    BYTE *seed = TileImagePixelPtr(image, x, y);
    if (!seed || image->width > FILL_MAX_SIZE || image->height > FILL_MAX_SIZE)
        return nullptr;
    FillSearch s = {};
    s.image = image;
    s.width = image->width;
    s.height = image->height;
    s.rowBytes = FillMapRowBytes(image->width);
    s.tolerance2 = tolerance * tolerance;
    s.minX = x;
    s.minY = y;
    s.maxX = x - 1;
    s.maxY = y - 1;
    size_t mapSize = s.rowBytes * (size_t)image->height;
    s.map = (BYTE *)RasMalloc((int)mapSize);
    if (!s.map)
        return nullptr;
    memset(s.map, 0, mapSize);
    if (border == FILL_NO_BORDER) {
        memcpy(s.ref, seed, 3);
        FillWalkSeed(s, x, y, seed, tolerance, neighbour);
    } else {
        ColourBytes(border, s.ref);
        if (!FillColourMatches(image, x, y, s.ref, tolerance, nullptr))
            FillWalkBorder(s, x, y, seed, tolerance);
    }
    RasFree(s.stack);
    if (s.maxX < s.minX) {
        RasFree(s.map);
        return nullptr;
    }
    SetBox(minX, minY, maxX, maxY, s.minX, s.minY, s.maxX, s.maxY);
    return s.map;
}

int FillPaintRegion(const BYTE *map, TileImage *image, COLORREF colour, COLORREF second, int brushType, int hatchKind,
                    const BMIF *brushPicture, int minX, int minY, int maxX, int maxY)
{
    if (!map || !image || !ClipBox(image->width, image->height, &minX, &minY, &maxX, &maxY))
        return 0;
    if (brushType == 0) {
        BYTE c[3];
        ColourBytes(colour, c);
        size_t rowBytes = FillMapRowBytes(image->width);
        int painted = 0;
        for (int y = minY; y <= maxY; ++y) {
            const BYTE *mrow = map + (size_t)y * rowBytes;
            BYTE *p = nullptr;
            for (int x = minX; x <= maxX; ++x) {
                if (!p || !(x & (TILE_SIZE - 1)))
                    p = TileImagePixelPtr(image, x, y);
                else
                    p += 3;
                if (Marked(mrow, x)) {
                    p[0] = c[0];
                    p[1] = c[1];
                    p[2] = c[2];
                    painted = 1;
                }
            }
        }
        return painted;
    }
    // Hatch or picture: the pattern is laid over one 256 x 256 block of the box at a
    // time, each block asked for at its own image position, so the pattern runs on
    // across blocks and tiles as one.
    DibSection *block = DibCreateSection(24, TILE_SIZE, TILE_SIZE, 0, nullptr);
    if (!block)
        return 0;
    int painted = 0;
    for (int by = minY; by <= maxY; by += TILE_SIZE) {
        for (int bx = minX; bx <= maxX; bx += TILE_SIZE) {
            PenFillPattern(block->bits, TILE_SIZE, TILE_SIZE, brushType, hatchKind, brushPicture, colour, second, bx,
                           by);
            int x1 = bx + TILE_SIZE - 1 < maxX ? bx + TILE_SIZE - 1 : maxX;
            int y1 = by + TILE_SIZE - 1 < maxY ? by + TILE_SIZE - 1 : maxY;
            if (PaintBlock(map, image, block->bits, TILE_SIZE, TILE_SIZE, bx, by, bx, by, x1, y1))
                painted = 1;
        }
    }
    DibFreeSection(block);
    return painted;
}

int AlphaFillRegion(const BYTE *map, Plane *plane, int level, int mode, int minX, int minY, int maxX, int maxY)
{
    if (!map || !plane || !ClipBox(plane->width, plane->height, &minX, &minY, &maxX, &maxY))
        return 0;
    if (level < 0)
        level = 0;
    if (level > 255)
        level = 255;
    int value = mode == 0 ? level : 255 - level;
    size_t rowBytes = FillMapRowBytes(plane->width);
    int written = 0;
    for (int y = minY; y <= maxY; ++y) {
        const BYTE *mrow = map + (size_t)y * rowBytes;
        for (int x = minX; x <= maxX; ++x) {
            if (!Marked(mrow, x))
                continue;
            BYTE *b = PlanePixelPtr(plane, x, y);
            int v = mode == 1 ? *b + value : mode == 2 ? *b - value : value;
            *b = (BYTE)(v < 0 ? 0 : v > 255 ? 255 : v);
            written = 1;
        }
    }
    return written;
}

int FillFlood(TileImage *image, int x, int y, COLORREF colour, COLORREF second, COLORREF border, int brushType,
              int hatchKind, int tolerance, int neighbour, const BMIF *brushPicture, int *minX, int *minY,
              int *maxX, int *maxY, int copyWanted, TileImage **copy)
{
    if (copy)
        *copy = nullptr;
    DrawHostBusy(1);
    int x0, y0, x1, y1;
    BYTE *map = FillFindRegion(image, x, y, border, tolerance, neighbour, &x0, &y0, &x1, &y1);
    SetBox(minX, minY, maxX, maxY, x0, y0, x1, y1);
    int painted = 0;
    if (map) {
        if (copyWanted && copy)
            *copy = TileImageCloneRect(image, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
        painted = FillPaintRegion(map, image, colour, second, brushType, hatchKind, brushPicture, x0, y0, x1, y1);
        RasFree(map);
    }
    DrawHostBusy(0);
    return painted;
}

int AlphaFillFlood(TileImage *image, Plane **planeSlot, int x, int y, int level, int mode, int *minX, int *minY,
                   int *maxX, int *maxY, int copyWanted, Plane **copy)
{
    if (copy)
        *copy = nullptr;
    DrawHostBusy(1);
    int x0, y0, x1, y1;
    BYTE *map = FillFindRegion(image, x, y, FILL_NO_BORDER, 0, 0, &x0, &y0, &x1, &y1);
    SetBox(minX, minY, maxX, maxY, x0, y0, x1, y1);
    int written = 0;
    Plane *old = planeSlot ? *planeSlot : nullptr;
    if (map && old && (old->width != image->width || old->height != image->height)) {
        // a plane of another size than its image has no place in the map
        RasFree(map);
        map = nullptr;
    }
    if (map && planeSlot) {
        int w = x1 - x0 + 1, h = y1 - y0 + 1;
        if (copyWanted && copy)
            *copy = *planeSlot ? PlaneCloneRect(*planeSlot, x0, y0, w, h) : PlaneCreateFilled(w, h, 255);
        if (!*planeSlot)
            *planeSlot = PlaneCreateFilled(image->width, image->height, 255);
        if (*planeSlot) {
            written = AlphaFillRegion(map, *planeSlot, level, mode, x0, y0, x1, y1);
        } else if (copy) {
            PlaneFree(*copy);
            *copy = nullptr;
        }
    }
    RasFree(map);
    DrawHostBusy(0);
    return written;
}
