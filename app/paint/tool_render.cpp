/*
 * The preview renderers: every active preview record is drawn over the view's back buffer
 * after the view's picture and before the buffer goes to the window, so a preview never
 * touches the image.
 *
 * A shape is drawn one of three ways. At or below 100 % everything is turned into view
 * pixels and drawn straight into the buffer inside a clip region (direct). Above 100 % it
 * is drawn at frame resolution into a small section and stretched onto the buffer: once
 * black on white with SRCAND, once in its colours on black with SRCPAINT, so exactly the
 * shape's pixels replace the buffer's (zoomed). Inverting outlines (rubber bands) use
 * R2_XORPEN, or SRCINVERT through the stretch.
 *
 * The stroke tails of the pens keep only their newest one or two points: after painting
 * them the renderer writes the painted area into the view's render cache, which the next
 * paint starts from, so a long stroke never has to be redrawn whole.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "draw.h"
#include "tool_preview.h"
#include "sel_host.h"
#include "tool_trim.h"

#include <string.h>

int DocTypeShowsBefore(int typeIndex);
void ToolPreviewRotatedCorners(int x, int y, int width, int height, const POINT *pivot, double angle,
                               POINT out[5]);

namespace {

int R(double v) { return (int)(v + 0.5); }

// The view transform of one paint: frame point p lies at (ox + sx p.x, oy + sy p.y) of the
// back buffer; the clip is the repainted part of the frame, in frame pixels.
struct Transform {
    double sx, sy, ox, oy; // view pixels per frame pixel, view position of frame (0, 0)
    int x, y, w, h;        // clip rectangle
};

// One shape being rendered: the record's values, possibly turned into view pixels.
struct Shape {
    int kind;                    // ToolPreview*
    const ToolPreviewRecord *r;  // the record
    POINT *points;               // scratch copy (RasMalloc), null for the box kinds
    int count;                   // points in the copy
    int x0, y0, x1, y1;          // box (dot: centre in x0, y0; text: origin)
    int width;                   // pen width to draw with
    double textSx, textSy;       // text layout factors
};

// Draws the shape with its points moved by (dx, dy): in its own colours (black 0) or all
// black with a solid brush (black 1).
void DrawShapeAt(const Shape *s, HDC dc, int dx, int dy, int black)
{
    const ToolPreviewRecord *r = s->r;
    COLORREF line = black ? 0 : r->colour, fill = black ? 0 : r->fillColour;
    int brush = black ? 0 : r->brushType;
    POINT *p = nullptr;
    if (s->count > 0) {
        p = (POINT *)RasMalloc(s->count * (int)sizeof(POINT));
        if (!p)
            return;
        for (int i = 0; i < s->count; i++)
            p[i].x = s->points[i].x + dx, p[i].y = s->points[i].y + dy;
    }
    switch (s->kind) {
    case ToolPreviewDot:
        DrawDot(dc, s->x0 + dx, s->y0 + dy, s->width, 0, r->lineEnd, line);
        break;
    case ToolPreviewPolyline:
        if (p)
            DrawPolyline(dc, s->count, p, s->width, r->pattern, r->lineEnd, line);
        break;
    case ToolPreviewSpline:
        if (p)
            DrawSpline(dc, s->count, p, s->width, r->pattern, r->lineEnd, line, r->endFlag, r->wholeCurve);
        break;
    case ToolPreviewOugi:
        if (p)
            DrawOugi(dc, s->count, p, s->width, r->pattern, r->fillType, brush, r->hatch, r->picture, line, fill);
        break;
    case ToolPreviewPolygon:
        if (p)
            DrawPolygonShape(dc, s->count, p, s->width, r->pattern, r->fillType, brush, r->hatch, r->picture, line,
                             fill);
        break;
    case ToolPreviewOval:
        DrawEllipse(dc, s->x0 + dx, s->y0 + dy, s->x1 + dx, s->y1 + dy, s->width, r->pattern, r->fillType, brush,
                    r->hatch, r->picture, line, fill);
        break;
    case ToolPreviewRect:
        DrawRectangle(dc, s->x0 + dx, s->y0 + dy, s->x1 + dx, s->y1 + dy, s->width, r->pattern, r->fillType, brush,
                      r->hatch, r->picture, line, fill);
        break;
    case ToolPreviewText:
        if (r->text)
            TextDraw(dc, s->x0 + dx, s->y0 + dy, r->text, s->textSx, s->textSy, r->charWidth, r->charHeight,
                     r->weight, r->italic, r->angle, r->face, r->copyType, line, fill, r->style, r->shadowX,
                     r->shadowY);
        break;
    }
    if (p)
        RasFree(p);
}

int IsFilledKind(int kind)
{
    return kind == ToolPreviewOugi || kind == ToolPreviewPolygon || kind == ToolPreviewOval || kind == ToolPreviewRect;
}

// Draws in colour with the pattern zoom of the paint for the filled kinds.
void DrawShapeColour(const Shape *s, HDC dc, int dx, int dy, const Transform *t)
{
    double zx = 1, zy = 1;
    int filled = IsFilledKind(s->kind);
    if (filled) {
        PenGetPatternZoom(&zx, &zy);
        PenSetPatternZoom(t->sx, t->sy);
    }
    DrawShapeAt(s, dc, dx, dy, 0);
    if (filled)
        PenSetPatternZoom(zx, zy);
}

// The box of the shape in frame pixels (inclusive); 0 when it has none.
int ShapeBox(Shape *s, DrawBox *box)
{
    const ToolPreviewRecord *r = s->r;
    switch (s->kind) {
    case ToolPreviewDot:
        DrawDotBox(r->x0, r->y0, r->width, box);
        return 1;
    case ToolPreviewOval:
    case ToolPreviewRect:
        box->minX = r->x0, box->minY = r->y0, box->maxX = r->x1, box->maxY = r->y1;
        return 1;
    case ToolPreviewOugi:
        if (s->count < 1)
            return 0;
        DrawBoundsOfOugi(s->count, s->points, &box->minX, &box->minY, &box->maxX, &box->maxY);
        box->minX -= 2, box->minY -= 2, box->maxX += 2, box->maxY += 2;
        return 1;
    case ToolPreviewText: {
        if (!r->text)
            return 0;
        HDC screen = GetDC(nullptr);
        int ox, oy, w, h;
        TextMeasure(screen, r->text, 1.0, 1.0, r->charWidth, r->charHeight, r->weight, r->italic, r->angle, r->face,
                    r->style, r->shadowX, r->shadowY, &ox, &oy, &w, &h);
        ReleaseDC(nullptr, screen);
        if (w < 1 || h < 1)
            return 0;
        box->minX = r->x0 + ox, box->minY = r->y0 + oy;
        box->maxX = box->minX + w - 1, box->maxY = box->minY + h - 1;
        return 1;
    }
    default:
        if (s->count < 1)
            return 0;
        DrawBoundsOfPoints(s->count, s->points, &box->minX, &box->minY, &box->maxX, &box->maxY);
        return 1;
    }
}

// Saves the DC's clip region and selects the rectangle; Restore puts the old one back.
struct ClipSave {
    HRGN old;  // copy of the previous region
    int had;   // 1 when there was one
};
void ClipTo(HDC dc, int x, int y, int w, int h, ClipSave *save)
{
    save->old = CreateRectRgn(0, 0, 0, 0);
    save->had = save->old ? GetClipRgn(dc, save->old) : 0;
    HRGN rgn = CreateRectRgn(x, y, x + w, y + h);
    SelectClipRgn(dc, rgn);
    if (rgn)
        DeleteObject(rgn);
}
void ClipRestore(HDC dc, ClipSave *save)
{
    SelectClipRgn(dc, save->had == 1 ? save->old : nullptr);
    if (save->old)
        DeleteObject(save->old);
}

// Writes the buffer's view rectangle into the view's render cache at the same place.
void Accumulate(HDC dc, ViewRecord *view, int X, int Y, int W, int H)
{
    DibSection *back = ViewBackBuffer();
    if (!view->renderCache || !back || GetCurrentObject(dc, OBJ_BITMAP) != (HGDIOBJ)back->bitmap)
        return;
    GdiFlush();
    TileImagePutDib(view->renderCache, X, Y, W, H, &back->header, back->bits, X, Y);
}

// Steps shared by every shape and tail renderer: the record's points, the view-pixel
// conversion at or below 100 %, the clip cut to the shape's box. 0 when nothing is left.
// X, Y, W, H: the view rectangle of the area.
int Prepare(Shape *s, const ToolPreviewRecord *r, int kind, Transform *t, int forceView, int *X, int *Y, int *W,
            int *H)
{
    memset(s, 0, sizeof *s);
    s->kind = kind;
    s->r = r;
    s->x0 = r->x0, s->y0 = r->y0, s->x1 = r->x1, s->y1 = r->y1;
    s->width = r->width;
    s->textSx = s->textSy = 1.0;
    if (r->count > 0 && r->points) {
        s->points = (POINT *)RasMalloc(r->count * (int)sizeof(POINT));
        if (!s->points)
            return 0;
        memcpy(s->points, r->points, (size_t)r->count * sizeof(POINT));
        s->count = r->count;
    }
    DrawBox box;
    if (!ShapeBox(s, &box))
        return 0;
    if (t->sx <= 1 || t->sy <= 1 || forceView) {
        for (int i = 0; i < s->count; i++) {
            s->points[i].x = R(t->ox + t->sx * s->points[i].x);
            s->points[i].y = R(t->oy + t->sy * s->points[i].y);
        }
        s->x0 = R(t->ox + t->sx * s->x0), s->y0 = R(t->oy + t->sy * s->y0);
        s->x1 = R(t->ox + t->sx * s->x1), s->y1 = R(t->oy + t->sy * s->y1);
        box.minX = R(t->ox + t->sx * box.minX), box.minY = R(t->oy + t->sy * box.minY);
        box.maxX = R(t->ox + t->sx * box.maxX), box.maxY = R(t->oy + t->sy * box.maxY);
        int cx = R(t->ox + t->sx * t->x), cy = R(t->oy + t->sy * t->y);
        t->w = R(t->sx * t->w), t->h = R(t->sy * t->h);
        t->x = cx, t->y = cy;
        s->width = R(t->sx * r->width);
        if (s->width < 1 && r->width > 0)
            s->width = 1;
        s->textSx = t->sx, s->textSy = t->sy;
        t->sx = t->sy = 1;
        t->ox = t->oy = 0;
    }
    int half = (r->width + 1) / 2;
    int left = box.minX - half, top = box.minY - half;
    if (left > t->x) {
        t->w -= left - t->x;
        t->x = left;
    }
    if (top > t->y) {
        t->h -= top - t->y;
        t->y = top;
    }
    if (t->w > box.maxX + half + 1 - t->x)
        t->w = box.maxX + half + 1 - t->x;
    if (t->h > box.maxY + half + 1 - t->y)
        t->h = box.maxY + half + 1 - t->y;
    if (t->w <= 0 || t->h <= 0)
        return 0;
    for (int i = 0; i < s->count; i++)
        s->points[i].x -= t->x, s->points[i].y -= t->y;
    s->x0 -= t->x, s->y0 -= t->y, s->x1 -= t->x, s->y1 -= t->y;
    *X = R(t->sx * t->x + t->ox), *Y = R(t->sy * t->y + t->oy);
    *W = R(t->sx * t->w), *H = R(t->sy * t->h);
    return *W > 0 && *H > 0;
}

void Release(Shape *s)
{
    if (s->points)
        RasFree(s->points);
    s->points = nullptr;
}

// A 24-bit section of the size selected into a new memory DC.
struct Scratch {
    DibSection *dib; // the section
    HDC dc;          // memory DC holding it
    HGDIOBJ old;     // the DC's previous bitmap
};
int ScratchMake(Scratch *s, HDC like, int w, int h)
{
    s->dib = DibCreateSection(24, w, h, 0, nullptr);
    s->dc = s->dib ? CreateCompatibleDC(like) : nullptr;
    if (!s->dc) {
        DibFreeSection(s->dib);
        s->dib = nullptr;
        return 0;
    }
    s->old = SelectObject(s->dc, s->dib->bitmap);
    return 1;
}
void ScratchFree(Scratch *s)
{
    if (s->dc) {
        SelectObject(s->dc, s->old);
        DeleteDC(s->dc);
    }
    DibFreeSection(s->dib);
    s->dc = nullptr;
    s->dib = nullptr;
}

int KeyedKind(int kind) { return IsFilledKind(kind) || kind == ToolPreviewText; }

// 1 when a colour of the shape is the frame's transparent colour in a view that shows
// what transparent pixels let through.
int WantsKeyed(ViewRecord *view, const ToolPreviewRecord *r, int kind)
{
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    if (!k || !ToolPreviewKeyShows(view))
        return 0;
    return r->colour == k->keyColor || (KeyedKind(kind) && r->fillColour == k->keyColor);
}

// What the before-view shows under the frame at (x, y) of the frame, w x h: the previous
// frame's composite, or the view background on the first frame. Caller frees.
TileImage *ToolPreviewBackPatch(ViewRecord *view, int x, int y, int w, int h)
{
    TileImage *patch = TileImageCreate(24, w, h, 0, nullptr);
    if (!patch)
        return nullptr;
    DocRecord *d = DocGet(view->document);
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    TileImageFill(patch, ViewEditColor(), 0, 0, w, h);
    if (d && k && view->frame > 0 && ViewShowsBefore(view)) {
        int kind = (AppIni.flags & INIF_viewForceBefore) ? 1 : 2;
        KomaRecord *prev = DocGetFrame(view->document, view->frame - 1);
        TileImage **slot = kind == 1 ? &prev->compShown : &prev->compDisposed;
        if (!*slot)
            ViewBuildComposite(view->document, view->frame - 1, d->canvasWidth, d->canvasHeight, ViewEditColor(),
                               kind);
        if (*slot)
            TileImageRopBlit(patch, 0, 0, w, h, *slot, x + k->x, y + k->y, w, h, SRCCOPY);
    }
    return patch;
}

// The parts of the shape in the transparent colour, painted with what a transparent
// pixel shows (drawn over the shape already in the buffer).
void ToolPreviewDrawKeyed(HDC dc, ViewRecord *view, const ToolPreviewRecord *r, int kind, const Transform &call,
                          int X, int Y, int W, int H)
{
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    int fx = R((X - call.ox) / call.sx), fy = R((Y - call.oy) / call.sy);
    int fw = R(W / call.sx), fh = R(H / call.sy);
    if (!k || fw < 1 || fh < 1)
        return;
    TileImage *patch = ToolPreviewBackPatch(view, fx, fy, fw, fh);
    Scratch mask = {nullptr, nullptr, nullptr}, colour = {nullptr, nullptr, nullptr};
    if (patch && ScratchMake(&mask, dc, fw, fh) && ScratchMake(&colour, dc, fw, fh)) {
        // black where the shape has the transparent colour, white elsewhere
        ToolPreviewRecord tmp = *r;
        tmp.colour = r->colour == k->keyColor ? 0 : 0xFFFFFF;
        tmp.fillColour = KeyedKind(kind) && r->fillColour == k->keyColor ? 0 : 0xFFFFFF;
        tmp.brushType = 0;
        Shape s;
        memset(&s, 0, sizeof s);
        s.kind = kind, s.r = &tmp, s.points = r->points, s.count = r->count;
        s.x0 = r->x0, s.y0 = r->y0, s.x1 = r->x1, s.y1 = r->y1, s.width = r->width;
        s.textSx = s.textSy = 1.0;
        PatBlt(mask.dc, 0, 0, fw, fh, WHITENESS);
        DrawShapeAt(&s, mask.dc, -fx, -fy, 0);
        TileImageDrawToDc(colour.dc, 0, 0, fw, fh, patch, 0, 0, fw, fh, SRCCOPY);
        GdiFlush();
        int stride = (fw * 3 + 3) & ~3;
        for (int y = 0; y < fh; y++) {
            BYTE *c = colour.dib->bits + (size_t)y * stride, *m = mask.dib->bits + (size_t)y * stride;
            for (int x = 0; x < fw * 3; x += 3) {
                int inShape = !(m[x] | m[x + 1] | m[x + 2]);
                if (!inShape)
                    c[x] = c[x + 1] = c[x + 2] = 0;
                else
                    m[x] = m[x + 1] = m[x + 2] = 0;
            }
        }
        int mode = SetStretchBltMode(dc, COLORONCOLOR);
        BlitStretch(dc, X, Y, W, H, mask.dc, 0, 0, fw, fh, SRCAND);
        BlitStretch(dc, X, Y, W, H, colour.dc, 0, 0, fw, fh, SRCPAINT);
        SetStretchBltMode(dc, mode);
    }
    ScratchFree(&mask);
    ScratchFree(&colour);
    TileImageFree(patch);
}

// Renders one shape kind over the view.
void PaintShape(HDC dc, ViewRecord *view, int kind, Transform t)
{
    const ToolPreviewRecord *r = ToolPreviewGet(kind);
    if (!ToolPreviewActive(kind, view->document, view->frame))
        return;
    int inverting = r->xorFlag && (kind == ToolPreviewPolygon || kind == ToolPreviewOval || kind == ToolPreviewRect);
    double callSx = t.sx, callSy = t.sy, callOx = t.ox, callOy = t.oy;
    Shape s;
    int X, Y, W, H;
    if (!Prepare(&s, r, kind, &t, inverting && kind == ToolPreviewRect, &X, &Y, &W, &H)) {
        Release(&s);
        return;
    }
    Transform colourZoom = t;
    colourZoom.sx = callSx, colourZoom.sy = callSy;
    int zoomed = t.sx > 1 && t.sy > 1;
    if (zoomed) {
        Scratch sc;
        if (ScratchMake(&sc, dc, t.w, t.h)) {
            int mode = SetStretchBltMode(dc, COLORONCOLOR);
            if (!inverting) {
                PatBlt(sc.dc, 0, 0, t.w, t.h, WHITENESS);
                DrawShapeAt(&s, sc.dc, 0, 0, 1);
                BlitStretch(dc, X, Y, W, H, sc.dc, 0, 0, t.w, t.h, SRCAND);
            }
            PatBlt(sc.dc, 0, 0, t.w, t.h, BLACKNESS);
            DrawShapeColour(&s, sc.dc, 0, 0, &colourZoom);
            BlitStretch(dc, X, Y, W, H, sc.dc, 0, 0, t.w, t.h, inverting ? SRCINVERT : SRCPAINT);
            SetStretchBltMode(dc, mode);
            ScratchFree(&sc);
        }
    } else if (inverting) {
        int rop = SetROP2(dc, R2_XORPEN);
        ClipSave save = {nullptr, 0};
        if (kind == ToolPreviewPolygon) {
            s.width = r->width; // the stored width
            ClipTo(dc, X, Y, W, H, &save);
        } else {
            s.width = 2;
        }
        DrawShapeAt(&s, dc, X, Y, 0);
        if (kind == ToolPreviewPolygon)
            ClipRestore(dc, &save);
        SetROP2(dc, rop);
    } else {
        ClipSave save;
        ClipTo(dc, X, Y, W, H, &save);
        DrawShapeColour(&s, dc, X, Y, &colourZoom);
        ClipRestore(dc, &save);
    }
    if (!inverting && WantsKeyed(view, r, kind)) {
        Transform call = colourZoom;
        call.ox = callOx, call.oy = callOy;
        ToolPreviewDrawKeyed(dc, view, r, kind, call, X, Y, W, H);
    }
    if (kind == ToolPreviewPolyline && r->accumulate)
        Accumulate(dc, view, X, Y, W, H);
    Release(&s);
}

// The picture bounds a tail filter may read on the buffer: the client size plus one,
// capped at the size of the bitmap selected into the DC.
void ToolPreviewDcBounds(HDC dc, const ViewRecord *view, int *w, int *h)
{
    int cw, ch;
    ViewGetClientSize(view, &cw, &ch);
    *w = cw + 1, *h = ch + 1;
    BITMAP bm;
    HGDIOBJ b = GetCurrentObject(dc, OBJ_BITMAP);
    if (b && GetObjectA(b, sizeof bm, &bm)) {
        if (*w > bm.bmWidth)
            *w = bm.bmWidth;
        if (*h > bm.bmHeight)
            *h = bm.bmHeight;
    }
}

// The tail's work on pixels: blur or sharpen at the first tail point, or the spray.
void TailWork(int kind, const ToolPreviewRecord *r, HDC dc, int w, int h, int count, const POINT *p, int width)
{
    if (kind == ToolPreviewSpray)
        DrawSprayDc(dc, w, h, count, p, width, r->colour);
    else if (kind == ToolPreviewBlur)
        DrawBlurDot(dc, w, h, count, p, width, r->pattern, r->lineEnd);
    else
        DrawSharpDot(dc, w, h, count, p, width, r->pattern, r->lineEnd);
}

// Renders a blur, sharp or spray tail: it works on the pixels already in the buffer.
void PaintTail(HDC dc, ViewRecord *view, int kind, Transform t)
{
    const ToolPreviewRecord *r = ToolPreviewGet(kind);
    if (!ToolPreviewActive(kind, view->document, view->frame))
        return;
    Shape s;
    int X, Y, W, H;
    if (!Prepare(&s, r, kind, &t, 0, &X, &Y, &W, &H) || s.count < 1) {
        Release(&s);
        return;
    }
    if (t.sx > 1 && t.sy > 1) {
        Scratch pic = {nullptr, nullptr, nullptr}, mask = {nullptr, nullptr, nullptr};
        if (ScratchMake(&pic, dc, t.w, t.h) && ScratchMake(&mask, dc, t.w, t.h)) {
            int mode = SetStretchBltMode(dc, COLORONCOLOR);
            BlitStretch(pic.dc, 0, 0, t.w, t.h, dc, X, Y, W, H, SRCCOPY);
            PatBlt(mask.dc, 0, 0, t.w, t.h, WHITENESS);
            if (kind == ToolPreviewSpray)
                DrawPolyline(mask.dc, s.count, s.points, s.width, 0, 1, 0);
            else
                DrawPolyline(mask.dc, s.count, s.points, s.width, r->pattern, r->lineEnd, 0);
            BlitStretch(dc, X, Y, W, H, mask.dc, 0, 0, t.w, t.h, SRCAND);
            TailWork(kind, r, pic.dc, t.w, t.h, s.count, s.points, s.width);
            // only the pixels under the black stroke stay; the rest turns black for the OR
            GdiFlush();
            int stride = ((t.w * 3 + 3) & ~3);
            for (int y = 0; y < t.h; y++) {
                BYTE *a = pic.dib->bits + (size_t)y * stride, *m = mask.dib->bits + (size_t)y * stride;
                for (int x = 0; x < t.w * 3; x += 3)
                    if (m[x] | m[x + 1] | m[x + 2])
                        a[x] = a[x + 1] = a[x + 2] = 0;
            }
            BlitStretch(dc, X, Y, W, H, pic.dc, 0, 0, t.w, t.h, SRCPAINT);
            SetStretchBltMode(dc, mode);
        }
        ScratchFree(&pic);
        ScratchFree(&mask);
    } else {
        ClipSave save;
        ClipTo(dc, X, Y, W, H, &save);
        for (int i = 0; i < s.count; i++)
            s.points[i].x += X, s.points[i].y += Y;
        int bw, bh;
        ToolPreviewDcBounds(dc, view, &bw, &bh);
        TailWork(kind, r, dc, bw, bh, s.count, s.points, s.width);
        ClipRestore(dc, &save);
    }
    Accumulate(dc, view, X, Y, W, H);
    Release(&s);
}

// The selection frame with the band where its handles are grabbed.
void PaintSelFrame(HDC dc, ViewRecord *view, const Transform &t)
{
    const ToolPreviewRecord *r = ToolPreviewGet(ToolPreviewSelFrame);
    if (!ToolPreviewActive(ToolPreviewSelFrame, view->document, view->frame))
        return;
    int X0 = R(t.ox + t.sx * r->x0) - 1, Y0 = R(t.oy + t.sy * r->y0) - 1;
    int X1 = R(t.ox + t.sx * (r->x0 + r->x1)), Y1 = R(t.oy + t.sy * (r->y0 + r->y1));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ previous;
    HPEN pen = PenSelectNew(dc, PS_SOLID, 1, 0xFFFFFF, &previous);
    Rectangle(dc, X0, Y0, X1 + 1, Y1 + 1);
    Rectangle(dc, X0 - 3, Y0 - 3, X1 + 4, Y1 + 4);
    UiDrawBevel(dc, X0 - 2, Y0 - 2, X1 - X0 + 5, Y1 - Y0 + 5, 2, 0, 0);
    int e = ViewFromImage(view, X1 - X0 + 1) < 20 ? 5 : 10, f = ViewFromImage(view, Y1 - Y0 + 1) < 20 ? 5 : 10;
    int ox0 = X0 - 3, oy0 = Y0 - 3, ox1 = X1 + 3, oy1 = Y1 + 3;
    int ticksX[2] = {ox0 + e, ox1 - e}, ticksY[2] = {oy0 + f, oy1 - f};
    for (int i = 0; i < 2; i++) {
        MoveToEx(dc, ticksX[i], oy0, nullptr), LineTo(dc, ticksX[i], oy0 + 3);
        MoveToEx(dc, ticksX[i], oy1, nullptr), LineTo(dc, ticksX[i], oy1 - 3);
        MoveToEx(dc, ox0, ticksY[i], nullptr), LineTo(dc, ox0 + 3, ticksY[i]);
        MoveToEx(dc, ox1, ticksY[i], nullptr), LineTo(dc, ox1 - 3, ticksY[i]);
    }
    PenRestore(dc, pen, previous);
    SelectObject(dc, oldBrush);
}

// Draws the masked copy of (image, mask) at the source rectangle, with the pixels of the
// colour left out too, AND-then-OR from the source rectangle onto the view rectangle.
void BlitMaskedKeyed(HDC dc, TileImage *image, const TileImage *mask, int sl, int st, int sw, int sh, int maskX,
                     int maskY, COLORREF key, int left, int top, int vw, int vh)
{
    TileImage *ci = nullptr, *cm = nullptr;
    Plane *ca = nullptr;
    DrawMaskedCopyRect(image, mask, nullptr, sl, st, sw, sh, maskX, maskY, &ci, &cm, &ca, 0, key);
    if (ci && cm) {
        TileImageDrawToDc(dc, left, top, vw, vh, cm, 0, 0, sw, sh, SRCAND);
        TileImageDrawToDc(dc, left, top, vw, vh, ci, 0, 0, sw, sh, SRCPAINT);
    }
    TileImageFree(ci);
    TileImageFree(cm);
    PlaneFree(ca);
}

// Over a before-view whose transparent colour shows: under the picture first what a
// transparent pixel shows (the background patch of the area, at the picture's source
// size), then the picture without its pixels of the transparent colour, so that those
// show the background as they will once stamped.
void ToolPreviewDrawPictureBack(HDC dc, ViewRecord *view, const KomaRecord *k, const Transform &t, TileImage *image,
                                const TileImage *mask, int sl, int st, int sw, int sh, int left, int top, int vw,
                                int vh)
{
    int fx = R((left - t.ox) / t.sx), fy = R((top - t.oy) / t.sy);
    int fw = R(vw / t.sx), fh = R(vh / t.sy);
    if (fw < 1)
        fw = 1;
    if (fh < 1)
        fh = 1;
    TileImage *area = ToolPreviewBackPatch(view, fx, fy, fw, fh);
    TileImage *patch = area && (fw != sw || fh != sh) ? TileImageCreate(24, sw, sh, 0, nullptr) : area;
    if (patch && patch != area && !TileImageRopBlit(patch, 0, 0, sw, sh, area, 0, 0, fw, fh, SRCCOPY)) {
        TileImageFree(patch);
        patch = nullptr;
    }
    if (patch)
        BlitMaskedKeyed(dc, patch, mask, 0, 0, sw, sh, sl, st, k->keyColor, left, top, vw, vh);
    BlitMaskedKeyed(dc, image, mask, sl, st, sw, sh, sl, st, k->keyColor, left, top, vw, vh);
    if (patch != area)
        TileImageFree(patch);
    TileImageFree(area);
}

// A picture preview (warped, floating, rotated floating, gradation): its owner prepares
// the colour picture (black where nothing is) and the mask picture (white where nothing
// is); the mask goes on with SRCAND and the colour picture with SRCPAINT, stretched from
// the placement onto the view, only over the frame's view rectangle and the client area.
void PaintPicture(HDC dc, ViewRecord *view, int kind, const Transform &t)
{
    if (!ToolPreviewActive(kind, view->document, view->frame))
        return;
    const ToolPreviewRecord *r = ToolPreviewGet(kind);
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    if (!k)
        return;
    TileImage *image = nullptr, *mask = nullptr;
    Plane *alpha = nullptr;
    if (kind == ToolPreviewFloat)
        SelDisplayImages(r->x0, r->y0, r->x1, r->y1, &image, &mask, &alpha);
    else if (kind == ToolPreviewWarp)
        DistortionDisplayImages(r->x0, r->y0, r->x1, r->y1, &image, &mask, &alpha);
    else if (kind == ToolPreviewFloatRotated)
        SelRotatedPreview(&image, &mask, &alpha);
    else
        SelGradatResult(&image, &mask, &alpha);
    if (!image || !mask || image->width <= 0 || image->height <= 0)
        return;
    int X0 = R(r->x0 * t.sx + t.ox), Y0 = R(r->y0 * t.sy + t.oy);
    int X1 = R((r->x0 + r->x1) * t.sx + t.ox) - 1, Y1 = R((r->y0 + r->y1) * t.sy + t.oy) - 1;
    if (X1 < X0 || Y1 < Y0)
        return;
    double fx = (double)(X1 - X0 + 1) / image->width, fy = (double)(Y1 - Y0 + 1) / image->height;
    int left = X0 > R(t.ox) ? X0 : R(t.ox), top = Y0 > R(t.oy) ? Y0 : R(t.oy);
    int right = R(k->width * t.sx + t.ox) - 1, bottom = R(k->height * t.sy + t.oy) - 1;
    right = X1 < right ? X1 : right, bottom = Y1 < bottom ? Y1 : bottom;
    int cw, ch;
    ToolPreviewDcBounds(dc, view, &cw, &ch);
    left = left < 0 ? 0 : left, top = top < 0 ? 0 : top;
    right = right > cw - 1 ? cw - 1 : right, bottom = bottom > ch - 1 ? ch - 1 : bottom;
    if (right < left || bottom < top)
        return;
    int vw = right - left + 1, vh = bottom - top + 1;
    int sl = R((left - X0) / fx), st = R((top - Y0) / fy), sw = R(vw / fx), sh = R(vh / fy);
    if (sw < 1 || sh < 1)
        return;
    int mode = SetStretchBltMode(dc, COLORONCOLOR);
    if (ToolPreviewKeyShows(view)) {
        ToolPreviewDrawPictureBack(dc, view, k, t, image, mask, sl, st, sw, sh, left, top, vw, vh);
    } else {
        TileImageDrawToDc(dc, left, top, vw, vh, mask, sl, st, sw, sh, SRCAND);
        TileImageDrawToDc(dc, left, top, vw, vh, image, sl, st, sw, sh, SRCPAINT);
    }
    SetStretchBltMode(dc, mode);
}

// The rotated rectangle as an inverting closed polygon of width 2.
void PaintRotRect(HDC dc, ViewRecord *view, const Transform &t)
{
    const ToolPreviewRecord *r = ToolPreviewGet(ToolPreviewRotRect);
    if (!ToolPreviewActive(ToolPreviewRotRect, view->document, view->frame))
        return;
    POINT c[5];
    ToolPreviewRotatedCorners(r->x0, r->y0, r->x1, r->y1, &r->pivot, r->rotAngle, c);
    for (int i = 0; i < 5; i++)
        c[i].x = R(t.ox + t.sx * c[i].x), c[i].y = R(t.oy + t.sy * c[i].y);
    int rop = SetROP2(dc, R2_XORPEN);
    DrawPolygonShape(dc, 5, c, 2, 0, 0, 0, 0, nullptr, 0xFFFFFF, 0xFFFFFF);
    SetROP2(dc, rop);
}

} // namespace

int ToolPreviewKeyShows(const ViewRecord *view)
{
    DocRecord *d = view ? DocGet(view->document) : nullptr;
    KomaRecord *k = view ? DocGetFrame(view->document, view->frame) : nullptr;
    return d && k && (AppIni.flags & INIF_viewWithBefore) && (k->flags & KOMA_TRANSPARENT) &&
           DocTypeShowsBefore(d->saveType);
}

void ToolPreviewPaint(HDC dc, ViewRecord *view, int x, int y, int width, int height)
{
    if (!dc || !view)
        return;
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    if (!k)
        return;
    int right = x + width - 1, bottom = y + height - 1;
    int before = ViewShowsBefore(view);
    if (before)
        x -= k->x, y -= k->y, right -= k->x, bottom -= k->y;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    if (right > k->width - 1)
        right = k->width - 1;
    if (bottom > k->height - 1)
        bottom = k->height - 1;
    if (before)
        x += k->x, y += k->y, right += k->x, bottom += k->y;
    int gx = ViewFromImage(view, x - view->scrollX), gy = ViewFromImage(view, y - view->scrollY);
    int w = right - x + 1, h = bottom - y + 1;
    if (w <= 0 || h <= 0)
        return;
    int vw = ViewFromImage(view, w), vh = ViewFromImage(view, h);
    if (before)
        x -= k->x, y -= k->y;
    if (vw <= 0 || vh <= 0)
        return;
    Transform t;
    t.sx = (double)vw / w, t.sy = (double)vh / h;
    t.ox = gx - x * t.sx, t.oy = gy - y * t.sy;
    t.x = x, t.y = y, t.w = w, t.h = h;
    // fixed order: later kinds paint over earlier ones
    PaintPicture(dc, view, ToolPreviewWarp, t);
    PaintShape(dc, view, ToolPreviewDot, t);
    PaintShape(dc, view, ToolPreviewOval, t);
    PaintTail(dc, view, ToolPreviewSpray, t);
    PaintTail(dc, view, ToolPreviewBlur, t);
    PaintTail(dc, view, ToolPreviewSharp, t);
    PaintShape(dc, view, ToolPreviewPolyline, t);
    PaintShape(dc, view, ToolPreviewOugi, t);
    PaintShape(dc, view, ToolPreviewRect, t);
    PaintShape(dc, view, ToolPreviewPolygon, t);
    PaintShape(dc, view, ToolPreviewText, t);
    PaintShape(dc, view, ToolPreviewSpline, t);
    PaintPicture(dc, view, ToolPreviewFloat, t);
    PaintPicture(dc, view, ToolPreviewFloatRotated, t);
    PaintPicture(dc, view, ToolPreviewFloatGradat, t);
    PaintSelFrame(dc, view, t);
    PaintRotRect(dc, view, t);
}
