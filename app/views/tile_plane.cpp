// The tiled 8-bit plane (alpha and selection masks) and alpha compositing of colour
// images.
#include "tile_internal.h"

#include "pixsize.h"

using namespace tilestore;

namespace {

// Plane byte (x, y) of a plane that may have another size than the picture it goes with:
// null outside.
inline const BYTE *ByteAt(const Plane *plane, int x, int y)
{
    // The bounds are tested before PlaneByte, which checks nothing; the plane itself must not be
    // null.
    return x >= 0 && y >= 0 && x < plane->width && y < plane->height ? PlaneByte(plane, x, y) : nullptr;
}

// Reads n bytes of plane row y from column x on.
void ReadPlaneRow(const Plane *plane, int x, int y, int n, BYTE *out)
{
    // The caller must have clipped x and n to the plane. Past the last column a run would no
    // longer be positive and the loop would not advance.
    while (n > 0) {
        // A run ends at the tile border, because neighbouring tiles are separate blocks: x 250
        // with n 20 in a wide plane copies 6 bytes, then 14 from the next tile.
        int run = Min(n, TileExtent(plane->width, x / TILE_SIZE) - x % TILE_SIZE);
        memcpy(out, PlaneByte(plane, x, y), (size_t)run);
        x += run, n -= run, out += run;
    }
}

// Writes n bytes into plane row y from column x on.
void WritePlaneRow(Plane *plane, int x, int y, int n, const BYTE *in)
{
    while (n > 0) {
        // Cuts the row at tile borders as ReadPlaneRow does, with the same need for a clipped x
        // and n.
        int run = Min(n, TileExtent(plane->width, x / TILE_SIZE) - x % TILE_SIZE);
        memcpy(PlaneByte(plane, x, y), in, (size_t)run);
        x += run, n -= run, in += run;
    }
}

// The blend of the source rectangle into the destination at (x, y), same size, already
// clipped: new = floor((d x (255 - a) + s x a) / 255 + 0.5), a from the alpha plane at
// the source pixel (255 where the plane has no byte there).
void Blend(TileImage *destination, int x, int y, const TileImage *source, int sourceX, int sourceY, int width,
           int height, const Plane *alpha)
{
    // Trims the right and bottom sides only, so the start positions must already be inside both
    // images.
    width = Min(width, Min(source->width - sourceX, destination->width - x));
    height = Min(height, Min(source->height - sourceY, destination->height - y));
    for (int j = 0; j < height; j++) {
        for (int i = 0; i < width; i++) {
            int sx = sourceX + i, sy = sourceY + j;
            const BYTE *a = ByteAt(alpha, sx, sy);
            // For example, destination 100, source 200 and alpha 128 give n = 100 x 127 + 200 x
            // 128 = 38300, and (76600 + 255) / 510 = 150.
            int v = a ? *a : 255;
            if (v == 0)
                continue;
            BYTE *d = TileImagePixelPtr(destination, x + i, y + j);
            const BYTE *s = TileImagePixelPtr(source, sx, sy);
            // A null comes back for a tile that is not 24-bit; such a pixel is left as it was.
            if (!d || !s)
                continue;
            // The formula would give the same bytes at 255; the plain copy only spares the
            // arithmetic.
            if (v == 255) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
                continue;
            }
            // (2n + 255) / 510 is floor(n / 255 + 0.5) exactly, n never being a half
            for (int k = 0; k < 3; k++)
                d[k] = (BYTE)((2 * (d[k] * (255 - v) + s[k] * v) + 255) / 510);
        }
    }
}

} // namespace

extern "C" {

Plane *PlaneCreate(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // A negative result of PixSizeMulAdd is taken as failure. Both sizes are worked out before the
    // first allocation, so this exit has nothing to free.
    int32_t count = PixSizeMulAdd(Across(width), Down(height), 0);
    int32_t arrayBytes = count < 0 ? -1 : PixSizeMulAdd(count, sizeof(PlaneTile), 0);
    if (arrayBytes < 0)
        return nullptr;
    Plane *plane = (Plane *)RasMalloc(sizeof(Plane));
    if (!plane)
        return nullptr;
    plane->tileSize = TILE_SIZE;
    plane->width = width;
    plane->height = height;
    plane->tileCount = count;
    plane->tiles = (PlaneTile *)RasMalloc(arrayBytes);
    if (!plane->tiles) {
        RasFree(plane);
        return nullptr;
    }
    // PlaneFree may run from inside the loop below and tells the tiles not yet made by their null
    // bytes pointer.
    memset(plane->tiles, 0, (size_t)arrayBytes);
    int across = Across(width);
    // Tiles are numbered row by row: in a 600 x 300 plane, tile 4 is column 1, row 1, and measures
    // 256 x 44.
    for (int i = 0; i < count; i++) {
        PlaneTile &t = plane->tiles[i];
        t.width = TileExtent(width, i % across);
        t.height = TileExtent(height, i / across);
        t.bytes = (BYTE *)RasMalloc(t.width * t.height);
        if (!t.bytes) {
            PlaneFree(plane);
            return nullptr;
        }
    }
    return plane;
}

// memset uses only the low byte of the value, so 256 would fill with 0. Each tile is filled by its
// own size, as edge tiles are smaller.
Plane *PlaneCreateFilled(int width, int height, int value)
{
    Plane *plane = PlaneCreate(width, height);
    if (plane)
        for (int i = 0; i < plane->tileCount; i++)
            memset(plane->tiles[i].bytes, value, (size_t)plane->tiles[i].width * plane->tiles[i].height);
    return plane;
}

// Accepts a plane whose tile loop stopped early, and null, which lets callers pass an optional
// plane without a test.
void PlaneFree(Plane *plane)
{
    if (!plane)
        return;
    if (plane->tiles) {
        for (int i = 0; i < plane->tileCount; i++)
            if (plane->tiles[i].bytes)
                RasFree(plane->tiles[i].bytes);
        RasFree(plane->tiles);
    }
    RasFree(plane);
}

Plane *PlaneFromBytesRect(const BYTE *bytes, int sourceX, int sourceY, int width, int height)
{
    if (!bytes)
        return nullptr;
    Plane *plane = PlaneCreate(width, height);
    if (!plane)
        return nullptr;
    // the buffer is width x height bytes, rows bottom-up; what lies outside it reads as 0
    int dx = 0, dy = 0, w = width, h = height;
    // A negative source start moves the target instead: with width 100 and sourceX -10, dx becomes
    // 10, sourceX 0 and w 90.
    bool any = TileClipRectPair(&dx, &dy, width, height, &sourceX, &sourceY, width, height, &w, &h);
    // New tiles hold undefined bytes, so they are cleared when the copy will not cover the whole
    // plane; a full copy needs no clearing.
    if (!any || w < width || h < height)
        for (int i = 0; i < plane->tileCount; i++)
            memset(plane->tiles[i].bytes, 0, (size_t)plane->tiles[i].width * plane->tiles[i].height);
    // Row sourceY + j from the top lies at height - 1 - (sourceY + j) in the buffer. The step
    // between buffer rows is the full width, not the clipped w.
    if (any)
        for (int j = 0; j < h; j++)
            WritePlaneRow(plane, dx, dy + j, w, bytes + (size_t)width * (height - 1 - (sourceY + j)) + sourceX);
    return plane;
}

Plane *PlaneFromBytes(int width, int height, const BYTE *bytes)
{
    return PlaneFromBytesRect(bytes, 0, 0, width, height);
}

BYTE *PlaneRectToBytes(const Plane *plane, int x, int y, int width, int height)
{
    if (!plane)
        return nullptr;
    // The cut part is taken off the size as well: x -10 with width 50 becomes x 0 with width 40.
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    // Follows the correction of negative starts, since it needs the final x and y. The clipped
    // size is not reported, so a caller whose rectangle may be cut has to work it out to read the
    // buffer.
    width = Min(width, plane->width - x);
    height = Min(height, plane->height - y);
    if (width <= 0 || height <= 0)
        return nullptr;
    BYTE *out = (BYTE *)RasMalloc(width * height);
    if (!out)
        return nullptr;
    // The top row goes last in the buffer, with the clipped width as the row step.
    for (int j = 0; j < height; j++)
        ReadPlaneRow(plane, x, y + j, width, out + (size_t)width * (height - 1 - j));
    return out;
}

BYTE *PlaneToBytes(const Plane *plane)
{
    return plane ? PlaneRectToBytes(plane, 0, 0, plane->width, plane->height) : nullptr;
}

void PlaneBlit(Plane *destination, int x, int y, int width, int height, const Plane *source, int sourceX,
               int sourceY)
{
    if (!destination || !source)
        return;
    // All positions and sizes come back clipped, which the row helpers below depend on.
    if (!TileClipRectPair(&x, &y, destination->width, destination->height, &sourceX, &sourceY, source->width,
                          source->height, &width, &height))
        return;
    BYTE row[TILE_SIZE];
    // (rows go through a small buffer a piece at a time, so one plane may be both sides
    // as long as the rows do not overlap within a piece; overlapping areas use a copy)
    Plane *copy = nullptr;
    // Rows are copied from the top down, so moving an area down within one plane would read rows
    // already overwritten. The test uses the clipped rectangles, and areas that merely touch do
    // not count as overlapping.
    if (source == destination && x < sourceX + width && sourceX < x + width && y < sourceY + height &&
        sourceY < y + height) {
        // The clone calls PlaneBlit again, but into a new plane, so that call never needs a copy
        // of its own. If it fails, the destination is still unchanged.
        copy = PlaneCloneRect(source, sourceX, sourceY, width, height);
        if (!copy)
            return;
        // From here on the copy is read, and its origin is the corner of the source rectangle.
        source = copy;
        sourceX = sourceY = 0;
    }
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i += TILE_SIZE) {
            // A width of 600 goes in pieces of 256, 256 and 88, so the row buffer is never
            // exceeded.
            int n = Min(TILE_SIZE, width - i);
            ReadPlaneRow(source, sourceX + i, sourceY + j, n, row);
            WritePlaneRow(destination, x + i, y + j, n, row);
        }
    PlaneFree(copy);
}

// The result has the requested size even where the rectangle leaves the source; PlaneBlit then
// fills only the common part, at its shifted place.
Plane *PlaneCloneRect(const Plane *plane, int x, int y, int width, int height)
{
    if (!plane)
        return nullptr;
    Plane *out = PlaneCreate(width, height);
    if (out)
        PlaneBlit(out, 0, 0, width, height, plane, x, y);
    return out;
}

Plane *PlaneClone(const Plane *plane)
{
    return plane ? PlaneCloneRect(plane, 0, 0, plane->width, plane->height) : nullptr;
}

int PlaneStretchBlitKeyed(Plane *destination, int x, int y, int width, int height, const Plane *source,
                          const TileImage *key, int sourceX, int sourceY, int sourceWidth, int sourceHeight)
{
    if (!destination || !source || sourceWidth <= 0 || sourceHeight <= 0)
        return 0;
    // Equal sizes skip the scaling arithmetic and copy pixel for pixel.
    if (width == sourceWidth && height == sourceHeight) {
        if (!TileClipRectPair(&x, &y, destination->width, destination->height, &sourceX, &sourceY, source->width,
                              source->height, &width, &height))
            return 0;
        // Going through PlaneBlit also covers overlapping areas of one plane.
        if (!key) {
            PlaneBlit(destination, x, y, width, height, source, sourceX, sourceY);
            return 1;
        }
        // (a key of another size than the source: only where it has a pixel)
        for (int j = 0; j < height; j++)
            for (int i = 0; i < width; i++) {
                const BYTE *k = TileImagePixelPtr(key, sourceX + i, sourceY + j);
                // Only the blue byte counts: black lets the byte through, and so does pure red.
                if (k && k[0] == 0)
                    *PlaneByte(destination, x + i, y + j) = *PlaneByte(source, sourceX + i, sourceY + j);
            }
        return 1;
    }
    TileRect d = {x, y, width, height}, s = {sourceX, sourceY, sourceWidth, sourceHeight};
    // Clips both rectangles together; the scale below is taken from what is left of them.
    if (!TileRectClipScaled(&d, destination->width, destination->height, source->width, source->height, &s))
        return 0;
    double xs = (double)d.width / s.width, ys = (double)d.height / s.height;
    if (xs < 0)
        xs = 0;
    if (ys < 0)
        ys = 0;
    for (int i = 0; i < d.height; i++) {
        // Picks the source row counted from 1. Two rows drawn four high (ys 2) give 1, 1, 2, 2;
        // four rows drawn two high (ys 0.5) give 2 and 4.
        int k = (int)floor((i + 1) / ys + 0.5);
        // At a large scale the first rows round to 0, as with ys 4 where 0.25 + 0.5 gives 0; this
        // raises them to 1 and holds the end to the last row.
        k = Max(1, Min(s.height, k));
        int row = Min(source->height - 1, s.y + k - 1), dy = d.y + i;
        // PlaneByte checks nothing, so rows still outside the destination are dropped here.
        if (dy < 0 || dy >= destination->height)
            continue;
        for (int j = 0; j < d.width; j++) {
            // Columns are chosen by the same rule as the rows.
            int c = (int)floor((j + 1) / xs + 0.5);
            c = Max(1, Min(s.width, c));
            int column = Min(source->width - 1, s.x + c - 1), dx = d.x + j;
            if (dx < 0 || dx >= destination->width)
                continue;
            if (key) {
                const BYTE *kp = TileImagePixelPtr(key, column, row);
                // A position outside the key counts as blocked, as in the unscaled case.
                if (!kp || kp[0] != 0)
                    continue;
            }
            *PlaneByte(destination, dx, dy) = *PlaneByte(source, column, row);
        }
    }
    return 1;
}

int PlaneStretchBlit(Plane *destination, int x, int y, int width, int height, const Plane *source, int sourceX,
                     int sourceY, int sourceWidth, int sourceHeight)
{
    return PlaneStretchBlitKeyed(destination, x, y, width, height, source, nullptr, sourceX, sourceY, sourceWidth,
                                 sourceHeight);
}

// The checked counterpart of PlaneByte. The address points into the plane's own tile, so it ends
// with the plane, and stepping along it is valid only within that tile's row.
BYTE *PlanePixelPtr(const Plane *plane, int x, int y)
{
    if (!plane || x < 0 || y < 0 || x >= plane->width || y >= plane->height)
        return nullptr;
    return PlaneByte(plane, x, y);
}

int TileImageCompose(TileImage *destination, int x, int y, int width, int height, const TileImage *source,
                     const TileImage *mask, const Plane *alpha, int sourceX, int sourceY, int sourceWidth,
                     int sourceHeight)
{
    if (!destination || !source)
        return 0;
    if (alpha) {
        if (sourceWidth <= 0 || sourceHeight <= 0)
            return 0;
        // Stays null without a mask. With one, the clearing is done in this private plane, so the
        // caller's alpha is not changed.
        Plane *limited = nullptr;
        if (mask) {
            // the alpha of the source rectangle, cleared where the mask is white
            limited = PlaneCreate(alpha->width, alpha->height);
            if (!limited)
                return 0;
            // Fills only the source rectangle; the other bytes of this plane stay undefined and
            // must not be read.
            PlaneBlit(limited, sourceX, sourceY, sourceWidth, sourceHeight, alpha, sourceX, sourceY);
            // A mask of another size than the alpha plane is ignored, and the alpha then applies
            // alone.
            if (mask->width == alpha->width && mask->height == alpha->height) {
                // The limits keep PlaneByte inside the plane, as it does no checks.
                int x0 = Max(0, sourceX), y0 = Max(0, sourceY);
                int x1 = Min(alpha->width, sourceX + sourceWidth), y1 = Min(alpha->height, sourceY + sourceHeight);
                for (int j = y0; j < y1; j++)
                    for (int i = x0; i < x1; i++) {
                        const BYTE *m = TileImagePixelPtr(mask, i, j);
                        // Only pure white counts as transparent; a pixel of 254, 255, 255 keeps
                        // its alpha.
                        if (m && m[0] == 255 && m[1] == 255 && m[2] == 255)
                            *PlaneByte(limited, i, j) = 0;
                    }
            }
            alpha = limited;
        }
        int result = 0;
        TileRect d = {x, y, width, height}, s = {sourceX, sourceY, sourceWidth, sourceHeight};
        if (TileRectClipScaled(&d, destination->width, destination->height, source->width, source->height, &s)) {
            // Compared after clipping, and an unscaled blend needs no working image.
            if (d.width == s.width && d.height == s.height) {
                Blend(destination, d.x, d.y, source, s.x, s.y, s.width, s.height, alpha);
                result = 1;
            } else {
                // blend at the source's scale: the destination area scaled to it, blended,
                // and scaled back
                TileImage *work = TileImageCreate(24, s.width, s.height, 0, nullptr);
                if (work) {
                    // Blend mixes with what is already there, so the uncleared working image must
                    // first receive the present destination pixels.
                    TileImageRopBlit(work, 0, 0, s.width, s.height, destination, d.x, d.y, d.width, d.height,
                                     SRCCOPY);
                    Blend(work, 0, 0, source, s.x, s.y, s.width, s.height, alpha);
                    // The whole area is written back, so pixels with alpha 0 also pass through
                    // both scalings and may lose detail when the sizes differ.
                    TileImageRopBlit(destination, d.x, d.y, d.width, d.height, work, 0, 0, s.width, s.height,
                                     SRCCOPY);
                    TileImageFree(work);
                    result = 1;
                }
            }
        }
        // Reached whether the drawing worked or not, so the private plane is released either way.
        PlaneFree(limited);
        return result;
    }
    if (!mask)
        return TileImageRopBlit(destination, x, y, width, height, source, sourceX, sourceY, sourceWidth,
                                sourceHeight, SRCCOPY);
    // The AND keeps the destination where the mask is white and blackens it where the mask is
    // black: 0x5A becomes 0x5A or 0.
    int r = TileImageRopBlit(destination, x, y, width, height, mask, sourceX, sourceY, sourceWidth, sourceHeight,
                             SRCAND);
    // The OR then adds the source. The source has to be black where the mask is white, or its bits
    // mix into the kept background. It runs only if the mask step succeeded.
    if (r)
        r = TileImageRopBlit(destination, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight,
                             SRCPAINT);
    return r;
}

} // extern "C"
