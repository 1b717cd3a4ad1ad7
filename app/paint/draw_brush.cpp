// GDI pens and brushes of every primitive, the brush picture cache, pattern fills
// anchored at the image origin (continuous across tiles), brush fills of shapes, brush
// samples, the pattern zoom of previews and the mark colours.
#include "draw_brush.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

// Paints shapes with solid, hatched or picture brushes. A solid fill draws straight into the
// target; the others go through PenFillWithBrush, which draws the shape as a mask in blocks of at
// most 256 x 256 and joins it with the pattern that PenFillPattern writes. The pattern's phase
// comes from the DC position plus the tile draw origin, so blocks and tiles meet without a seam.
// The zoom and the one cached picture are plain statics shared by all callers, with no lock.
// Selections come in pairs: what a select function returns has to go back to its restore function
// on the same DC.
static double g_zoomX = 1.0, g_zoomY = 1.0; // pattern zoom (previews set the view's zoom)
static char *g_cacheName;                   // argument of the last successful load (RasMalloc)
static BMIF *g_cachePicture;                // its 24-bit picture (RasMalloc), owned here

// The kinds have an order of their own, not GDI's: kind 0 is HS_BDIAGONAL, while the value 0 in
// GDI is HS_HORIZONTAL. A kind therefore has to pass through here before CreateHatchBrush.
int PenHatchStyle(int hatchKind)
{
    switch (hatchKind) {
    case 0:
        return HS_BDIAGONAL;
    case 1:
        return HS_CROSS;
    case 2:
        return HS_DIAGCROSS;
    case 3:
        return HS_FDIAGONAL;
    case 4:
        return HS_HORIZONTAL;
    default:
        return HS_VERTICAL;
    }
}

// When the pen cannot be made, the DC keeps the pen it had and *previous is null, so PenRestore
// with these values does nothing.
HPEN PenSelectNew(HDC dc, int style, int width, COLORREF colour, HGDIOBJ *previous)
{
    HPEN pen = CreatePen(style, width, colour);
    HGDIOBJ old = nullptr;
    if (pen)
        old = SelectObject(dc, pen);
    if (previous)
        *previous = old;
    return pen;
}

// The old pen goes back first, because GDI does not delete a pen that is still selected in a DC.
void PenRestore(HDC dc, HPEN pen, HGDIOBJ previous)
{
    if (previous)
        SelectObject(dc, previous);
    if (pen && (HGDIOBJ)pen != previous)
        DeleteObject(pen);
}

void PenSelectSolidBrush(HDC dc, COLORREF colour, PenBrushSel *sel)
{
    if (!sel)
        return;
    // Zeroing sets type 0, which tells PenRestoreBrush that no background mode or colour was
    // replaced.
    memset(sel, 0, sizeof *sel);
    sel->brush = CreateSolidBrush(colour);
    if (sel->brush)
        sel->previous = SelectObject(dc, sel->brush);
}

void PenSelectBrush(HDC dc, int type, int hatchKind, const BMIF *pattern, COLORREF hatchColour, COLORREF colour,
                    PenBrushSel *sel)
{
    if (!sel)
        return;
    memset(sel, 0, sizeof *sel);
    sel->type = type;
    if (type == 1) {
        sel->brush = CreateHatchBrush(PenHatchStyle(hatchKind), hatchColour);
        // GDI fills the gaps between hatch lines with the background colour only in OPAQUE mode,
        // so both settings change here and both are saved.
        sel->previousMode = SetBkMode(dc, OPAQUE);
        sel->previousBack = SetBkColor(dc, colour);
    } else if (type == 2) {
        // Without a pattern the brush stays null and nothing is selected: the shape is then
        // painted with whatever brush the DC already holds.
        sel->brush = pattern ? CreateDIBPatternBrushPt(pattern, DIB_RGB_COLORS) : nullptr;
    } else {
        // Any unknown type becomes solid, and is recorded as such so that the restore leaves the
        // background settings alone.
        sel->type = 0;
        sel->brush = CreateSolidBrush(colour);
    }
    if (sel->brush)
        sel->previous = SelectObject(dc, sel->brush);
}

void PenRestoreBrush(HDC dc, PenBrushSel *sel)
{
    if (!sel)
        return;
    if (sel->previous)
        SelectObject(dc, sel->previous);
    if (sel->brush && (HGDIOBJ)sel->brush != sel->previous)
        DeleteObject(sel->brush);
    if (sel->type == 1) {
        SetBkMode(dc, sel->previousMode);
        SetBkColor(dc, sel->previousBack);
    }
    // With both handles cleared a second call cannot delete the brush again. The type stays, so
    // for a hatch it would set the saved background once more.
    sel->brush = nullptr;
    sel->previous = nullptr;
}

// Lets GDI draw the hatch over a 32 x 32 square and cuts one period out of it. GDI hatches repeat
// every 8 pixels, so a block starting at (8, 8) has the same phase as one at (0, 0).
BMIF *PenMakeHatchPicture(int hatchKind, COLORREF hatchColour, COLORREF backColour)
{
    BMIF *result = nullptr;
    DibSection *section = DibCreateSection(24, 32, 32, 0, nullptr);
    HDC dc = section ? CreateCompatibleDC(nullptr) : nullptr;
    if (dc) {
        HGDIOBJ oldBitmap = SelectObject(dc, section->bitmap);
        HGDIOBJ oldPen;
        HPEN pen = PenSelectNew(dc, PS_SOLID, 1, hatchColour, &oldPen);
        PenBrushSel sel;
        PenSelectBrush(dc, 1, hatchKind, nullptr, hatchColour, backColour, &sel);
        Rectangle(dc, 0, 0, 32, 32);
        PenRestoreBrush(dc, &sel);
        PenRestore(dc, pen, oldPen);
        // GDI may batch its drawing; the flush makes sure the pixels are in the section's memory
        // before they are copied out.
        GdiFlush();
        // The bitmap has to leave the DC before the section is freed, since a selected bitmap
        // cannot be deleted.
        SelectObject(dc, oldBitmap);
        // the middle block, clear of the border line
        result = DibSectionCopyRect(section, 8, 8, 8, 8);
        DeleteDC(dc);
    }
    DibFreeSection(section);
    return result;
}

// The program folder's brush picture: beside the program file of the process.
static void DefaultPicturePath(char *path, int size)
{
    char module[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
    // A result equal to the buffer size means the path was cut short. It counts as a failure, and
    // the folder is then empty.
    if (n == 0 || n >= sizeof module)
        module[0] = 0;
    int cut = 0; // length of the folder, its backslash excluded (double-byte aware)
    for (int i = 0; module[i]; i++) {
        // The second byte of a double-byte character can have the value of a backslash, so both
        // bytes are stepped over. In "C:\App\paint.exe" the last real backslash is at index 6,
        // which leaves "C:\App".
        if (IsDBCSLeadByte((BYTE)module[i]) && module[i + 1]) {
            i++;
            continue;
        }
        if (module[i] == '\\')
            cut = i;
    }
    module[cut] = 0;
    snprintf(path, (size_t)size, "%s\\brushpic.bmp", module);
}

BMIF *PenLoadBrushPicture(const char *file)
{
    char fallback[MAX_PATH + 16];
    const char *path = file;
    if (!file || !file[0]) {
        DefaultPicturePath(fallback, sizeof fallback);
        path = fallback;
    }
    // the cache keeps the argument, so "" (the default) never matches and is read again
    if (g_cachePicture && g_cacheName && lstrcmpiA(g_cacheName, path) == 0)
        return g_cachePicture;
    int32_t type = 0, more = 0, interlaced = 0;
    BMIF *picture = RasFileLoadFirstData(path, nullptr, &type, &more, &interlaced);
    // PenFillPattern copies three bytes a pixel, so the cache holds 24-bit pictures only. A failed
    // conversion leaves null and leads to the built-in hatch below.
    if (picture && picture->biBitCount != 24) {
        BMIF *converted = RasConvOneDataBitPerPixel(picture, 0, nullptr, 24);
        if (converted != picture)
            RasFree(picture);
        picture = converted;
    }
    // COLORREF has blue in its high byte: 0xFF0000 gives blue lines and 0x0000FF a red ground.
    if (!picture)
        picture = PenMakeHatchPicture(2, 0xFF0000, 0x0000FF);
    if (!picture)
        return nullptr;
    int length = file ? lstrlenA(file) : 0;
    char *name = (char *)RasMalloc(length + 1);
    // The old name and picture are still untouched here, so a failure leaves the cache usable.
    if (!name) {
        RasFree(picture);
        return nullptr;
    }
    memcpy(name, file ? file : "", (size_t)length + 1);
    // Pointers returned by earlier loads die here. A default load is read again each time, so it
    // also ends the pointer of the default load before it.
    if (g_cachePicture)
        RasFree(g_cachePicture);
    if (g_cacheName)
        RasFree(g_cacheName);
    // The built-in hatch is cached under the file's name like a real picture, so a named file that
    // could not be read is not tried again until another name is loaded.
    g_cachePicture = picture;
    g_cacheName = name;
    return picture;
}

// The factors stay in force for every later pattern fill until set again; a caller can read the
// old ones with PenGetPatternZoom and put them back. PenFillPattern scales only when both are
// below 1.
void PenSetPatternZoom(double xFactor, double yFactor)
{
    g_zoomX = xFactor;
    g_zoomY = yFactor;
}

void PenGetPatternZoom(double *xFactor, double *yFactor)
{
    if (xFactor)
        *xFactor = g_zoomX;
    if (yFactor)
        *yFactor = g_zoomY;
}

// The cast cuts toward zero, so the half is added away from zero: 2.5 gives 3 and -2.5 gives -3.
static int RoundHalfAway(double v) { return (int)(v < 0 ? v - 0.5 : v + 0.5); }

// DIB rows are padded to four bytes: 5 pixels are 120 bits, (120 + 31) / 32 = 4 words, 16 bytes.
static int Stride24(int width) { return ((width * 24 + 31) / 32) * 4; }

// Brings the pattern to 24 bits and to the zoom, then copies it row by row with wrap-around. If a
// step yields no pattern, bits keeps what it held.
void PenFillPattern(BYTE *bits, int width, int height, int brushType, int hatchKind, const BMIF *picture,
                    COLORREF hatchColour, COLORREF backColour, int x, int y)
{
    if (!bits || width <= 0 || height <= 0)
        return;
    BMIF *hatch = nullptr, *converted = nullptr, *scaled = nullptr;
    const BMIF *pattern = picture;
    if (brushType == 1)
        pattern = hatch = PenMakeHatchPicture(hatchKind, hatchColour, backColour);
    if (pattern && pattern->biBitCount != 24) {
        converted = RasConvOneDataBitPerPixel((BMIF *)pattern, 0, nullptr, 24);
        // The same pointer back is not a new picture: it must not be freed as one, and as it is
        // not 24-bit the fill is given up.
        if (converted == pattern)
            converted = nullptr;
        pattern = converted;
    }
    if (pattern && g_zoomX < 1.0 && g_zoomY < 1.0) {
        // A small zoom could round a side to nothing: 0.05 of 8 pixels is 0.4, which rounds to 0
        // and is raised to 1 in the call below.
        int w = RoundHalfAway(g_zoomX * pattern->biWidth), h = RoundHalfAway(g_zoomY * abs(pattern->biHeight));
        scaled = RasConvOneDataMagSize(pattern, w < 1 ? 1 : w, h < 1 ? 1 : h, 4, nullptr);
        pattern = scaled;
    }
    if (pattern && pattern->biWidth > 0 && pattern->biHeight != 0 && pattern->biBitCount == 24) {
        int pw = pattern->biWidth, ph = abs(pattern->biHeight);
        int bottomUp = pattern->biHeight > 0;
        int pstride = Stride24(pw), stride = Stride24(width);
        const BYTE *prow0 = RasBmifBits(pattern);
        int ox = 0, oy = 0;
        TileGetDrawOrigin(&ox, &oy);
        // The remainder of a negative number is negative in C++, hence the second step: -3 with a
        // width of 8 gives -3, then 5. With a draw origin of 256 and a width of 10, x = 0 starts
        // at column 6, right after column 5 at image position 255. The 64-bit sum cannot overflow.
        int cp = (int)((((int64_t)x + ox) % pw + pw) % pw);
        int rp = (int)((((int64_t)y + oy) % ph + ph) % ph);
        for (int r = 0; r < height; r++) {
            int pr = (int)(((int64_t)rp + r) % ph);
            // pr counts from the top, while a bottom-up picture stores its top row last. The
            // target is always bottom-up, so its row is turned round as well.
            const BYTE *src = prow0 + (size_t)pstride * (bottomUp ? ph - 1 - pr : pr);
            BYTE *dst = bits + (size_t)stride * (height - 1 - r);
            int c = 0, pc = cp;
            while (c < width) {
                // Copies up to the pattern's right edge, then starts again at its column 0: width
                // 20, pattern 8 wide, start 5 gives runs of 3, 8, 8 and 1.
                int run = pw - pc;
                if (run > width - c)
                    run = width - c;
                memcpy(dst + (size_t)c * 3, src + (size_t)pc * 3, (size_t)run * 3);
                c += run;
                pc = 0;
            }
        }
    }
    if (hatch)
        RasFree(hatch);
    if (converted)
        RasFree(converted);
    if (scaled)
        RasFree(scaled);
}

// For a pattern, each block blackens the shape's pixels in the target with AND, blackens the
// pattern outside the shape, and joins the two with OR. The mask's own black pen draws the
// outline, so the outline gets the pattern too; a solid fill uses the pen of dc instead.
void PenFillWithBrush(HDC dc, int brushType, int hatchKind, const BMIF *picture, COLORREF lineColour,
                      COLORREF fillColour, void *context, PenShapeBoundsProc bounds, PenShapeDrawProc draw,
                      PenShapeOffsetProc offset)
{
    if (!dc || !draw)
        return;
    if (brushType == 0) {
        PenBrushSel sel;
        PenSelectSolidBrush(dc, fillColour, &sel);
        draw(context, dc);
        PenRestoreBrush(dc, &sel);
        return;
    }
    int bx = 0, by = 0, bw = 1, bh = 1;
    if (!bounds || !bounds(context, &bx, &by, &bw, &bh))
        bx = 0, by = 0, bw = 1, bh = 1;
    if (bw <= 0 || bh <= 0)
        return;
    // Blocks keep their full size at the far edges. A box 600 wide at x = 10 gives blocks at 10,
    // 266 and 522, the last reaching past the box, where the mask is white and the target stays as
    // it is.
    int sw = bw < 256 ? bw : 256, sh = bh < 256 ? bh : 256;
    DibSection *colour = DibCreateSection(24, sw, sh, 0, nullptr);
    DibSection *mask = DibCreateSection(24, sw, sh, 0, nullptr);
    HDC mdc = (colour && mask) ? CreateCompatibleDC(dc) : nullptr;
    if (mdc) {
        HGDIOBJ oldBitmap = SelectObject(mdc, mask->bitmap);
        int stride = Stride24(sw);
        for (int yy = by; yy < by + bh; yy += sh) {
            for (int xx = bx; xx < bx + bw; xx += sw) {
                // The previous block ended with the colour bitmap selected, so the mask has to be
                // selected again before it is cleared.
                SelectObject(mdc, mask->bitmap);
                PatBlt(mdc, 0, 0, sw, sh, WHITENESS);
                // Brings the block's corner to (0, 0) of the mask. The opposite move after drawing
                // puts the shape back, so that the next block starts from the true position.
                if (offset)
                    offset(context, -xx, -yy);
                HGDIOBJ oldPen;
                HPEN pen = PenSelectNew(mdc, PS_SOLID, 1, 0, &oldPen);
                PenBrushSel sel;
                PenSelectSolidBrush(mdc, 0, &sel);
                draw(context, mdc);
                PenRestoreBrush(mdc, &sel);
                PenRestore(mdc, pen, oldPen);
                if (offset)
                    offset(context, xx, yy);
                // The mask is read from memory below, and the colour bits are overwritten there;
                // drawing still in GDI's batch has to be finished before either.
                GdiFlush();
                BitBlt(dc, xx, yy, sw, sh, mdc, 0, 0, SRCAND);
                // The block's DC position is passed on, so the pattern's phase does not depend on
                // how the box was divided.
                PenFillPattern(colour->bits, sw, sh, brushType, hatchKind, picture, lineColour, fillColour, xx, yy);
                for (int r = 0; r < sh; r++) {
                    const BYTE *m = mask->bits + (size_t)stride * r;
                    BYTE *c = colour->bits + (size_t)stride * r;
                    // Pure white in the mask means outside the shape. Black there leaves the
                    // target unchanged under the OR.
                    for (int i = 0; i < sw * 3; i += 3)
                        if (m[i] == 255 && m[i + 1] == 255 && m[i + 2] == 255)
                            c[i] = c[i + 1] = c[i + 2] = 0;
                }
                SelectObject(mdc, colour->bitmap);
                BitBlt(dc, xx, yy, sw, sh, mdc, 0, 0, SRCPAINT);
            }
        }
        SelectObject(mdc, oldBitmap);
        DeleteDC(mdc);
    }
    DibFreeSection(colour);
    DibFreeSection(mask);
}

// The polygon of PenFillPolygon.
struct PolygonShape {
    POINT *points; // the caller's points, or a copy that the offset function moves
    int count;     // points
};

static int PolygonBounds(void *context, int *x, int *y, int *width, int *height)
{
    const PolygonShape *s = (const PolygonShape *)context;
    if (s->count < 1)
        return 0;
    int l = s->points[0].x, t = s->points[0].y, r = l, b = t;
    for (int i = 1; i < s->count; i++) {
        l = s->points[i].x < l ? s->points[i].x : l;
        r = s->points[i].x > r ? s->points[i].x : r;
        t = s->points[i].y < t ? s->points[i].y : t;
        b = s->points[i].y > b ? s->points[i].y : b;
    }
    *x = l, *y = t, *width = r - l + 1, *height = b - t + 1;
    return 1;
}

static void PolygonDraw(void *context, HDC dc)
{
    const PolygonShape *s = (const PolygonShape *)context;
    // A polygon with more points is not drawn at all, and the caller is not told.
    if (s->count <= 32767)
        Polygon(dc, s->points, s->count);
}

static void PolygonOffset(void *context, int dx, int dy)
{
    PolygonShape *s = (PolygonShape *)context;
    for (int i = 0; i < s->count; i++)
        s->points[i].x += dx, s->points[i].y += dy;
}

void PenFillPolygon(HDC dc, int count, const POINT *points, int brushType, int hatchKind, const BMIF *picture,
                    COLORREF lineColour, COLORREF fillColour)
{
    if (!dc || count < 1 || !points)
        return;
    // The const is cast away only to fit the structure: a solid fill never calls the offset
    // function, so the caller's array is not written.
    PolygonShape shape = {(POINT *)points, count};
    POINT *copy = nullptr;
    if (brushType != 0) {
        // the blocks move the shape: work on a copy, the caller's array stays as it is
        copy = (POINT *)RasMalloc(count * (int)sizeof(POINT));
        if (!copy)
            return;
        memcpy(copy, points, sizeof(POINT) * (size_t)count);
        shape.points = copy;
    }
    PenFillWithBrush(dc, brushType, hatchKind, picture, lineColour, fillColour, &shape, PolygonBounds, PolygonDraw,
                     PolygonOffset);
    if (copy)
        RasFree(copy);
}

void PenTilePicture(HDC dc, int x0, int y0, int x1, int y1, const char *file, int fit)
{
    if (!dc)
        return;
    // The picture belongs to the cache; only a scaled copy made below is freed here.
    const BMIF *picture = PenLoadBrushPicture(file);
    if (!picture || picture->biWidth <= 0 || picture->biHeight == 0)
        return;
    int pw = picture->biWidth, ph = abs(picture->biHeight);
    double scale = 1.0;
    if (fit) {
        // The corners are inclusive, hence the 1. A 200 x 200 picture in a 100 x 50 area gives 0.5
        // and 0.25; the smaller wins, and the tiles are 50 x 50.
        double sx = (double)(x1 - x0 + 1) / pw, sy = (double)(y1 - y0 + 1) / ph;
        scale = sx < sy ? sx : sy;
        if (scale > 1.0)
            scale = 1.0;
    }
    int tw = RoundHalfAway(scale * pw), th = RoundHalfAway(scale * ph);
    tw = tw < 1 ? 1 : tw;
    th = th < 1 ? 1 : th;
    BMIF *scaled = nullptr;
    if (scale < 1.0) {
        scaled = RasConvOneDataMagSize(picture, tw, th, 2, nullptr);
        if (!scaled)
            return;
        picture = scaled;
        // The scaled picture may come back smaller than asked for. The tile step follows it, so no
        // blit asks for more than it holds.
        tw = picture->biWidth < tw ? picture->biWidth : tw;
        th = abs(picture->biHeight) < th ? abs(picture->biHeight) : th;
    }
    const BYTE *bits = RasBmifBits(picture);
    for (int ty = y0; ty <= y1; ty += th)
        for (int tx = x0; tx <= x1; tx += tw) {
            // The last column and row are cut at the inclusive edge: 100 pixels with tiles of 64
            // give 64 and then 36.
            int cw = x1 - tx + 1 < tw ? x1 - tx + 1 : tw;
            int ch = y1 - ty + 1 < th ? y1 - ty + 1 : th;
            BlitDib(dc, tx, ty, cw, ch, 0, 0, cw, ch, bits, (const BITMAPINFO *)picture, DIB_RGB_COLORS, SRCCOPY);
        }
    if (scaled)
        RasFree(scaled);
}

void PenTilePictureAt(HDC dc, int x0, int y0, int x1, int y1, const char *file)
{
    PenTilePicture(dc, x0, y0, x1, y1, file, 0);
}

void PenDrawBrushSample(HDC dc, int x, int y, int right, int bottom, int brushType, int hatchKind,
                        const char *file, COLORREF lineColour, COLORREF fillColour)
{
    if (!dc)
        return;
    int ox = 0, oy = 0;
    TileGetDrawOrigin(&ox, &oy);
    // PenFillPattern adds the DC position to the origin, so at x the sum is x + ox - x = ox: the
    // sample looks the same wherever it stands in the panel.
    TileSetDrawOrigin(ox - x, oy - y);
    if (brushType == 2) {
        PenTilePictureAt(dc, x, y, right, bottom, file);
    } else {
        POINT box[5] = {{x, y}, {right, y}, {right, bottom}, {x, bottom}, {x, y}};
        HGDIOBJ oldPen;
        // A null pen keeps a solid sample from getting an outline in the DC's current pen.
        HPEN pen = PenSelectNew(dc, PS_NULL, 1, 0, &oldPen);
        PenFillPolygon(dc, 5, box, brushType, hatchKind, nullptr, lineColour, fillColour);
        PenRestore(dc, pen, oldPen);
    }
    // The draw origin is shared with all other drawing, so it has to be put back; a return added
    // above would leave it shifted.
    TileSetDrawOrigin(ox, oy);
}

void DrawMarkDistances(int *red, int *green, int *blue)
{
    COLORREF sys[2] = {GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT)};
    int d[3] = {0, 0, 0}; // red, green, blue
    for (int k = 0; k < 3; k++)
        for (int s = 0; s < 2; s++) {
            int c[3] = {GetRValue(sys[s]), GetGValue(sys[s]), GetBValue(sys[s])};
            for (int ch = 0; ch < 3; ch++) {
                // Against a grey of 128, red scores 127² + 128² + 128² = 48897, and against white
                // 130050, together 178947. A sum is at most 390150, well within an int.
                int v = (ch == k ? 255 : 0) - c[ch];
                d[k] += v * v;
            }
        }
    if (red)
        *red = d[0];
    if (green)
        *green = d[1];
    if (blue)
        *blue = d[2];
}

// Ties go to red before green, and blue has to be strictly ahead. Neutral greys give three equal
// distances, so the mark is then red.
COLORREF DrawMarkColor(void)
{
    int r, g, b;
    DrawMarkDistances(&r, &g, &b);
    if (b > r && b > g)
        return RGB(0, 0, 255);
    return r >= g ? RGB(255, 0, 0) : RGB(0, 255, 0);
}

// Ties go to blue before green, and red has to be strictly ahead, so neutral greys give blue. The
// result differs from DrawMarkColor only when the largest distance is shared; a single largest one
// gives the same colour in both.
COLORREF DrawMarkColor2(void)
{
    int r, g, b;
    DrawMarkDistances(&r, &g, &b);
    if (r > b && r > g)
        return RGB(255, 0, 0);
    return b >= g ? RGB(0, 0, 255) : RGB(0, 255, 0);
}
