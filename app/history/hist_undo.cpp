/*
 * Undo and redo of one frame's history: a step is one record, or a whole group between a
 * begin and an end mark. Undo puts back what a record kept of the frame before the
 * change; redo puts back what it kept of the frame after (patches, replaced pictures,
 * frame attributes) or runs the same drawing or effect again with the parameters it kept.
 * A step reports what the views must redraw: a rectangle of the frame, or everything
 * (the frame's size, place or whole picture changed).
 *
 * The current position moves only after the record's restore succeeded: a record whose
 * picture cannot be copied or computed again (memory) stays where it is, so the frame and
 * its position keep agreeing and the step can be tried again.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "hist.h"
#include "draw_fill.h"
#include "draw_frame.h"
#include "draw_stroke.h"
#include "fx.h"
#include <string.h>

namespace {

// What a step has gathered so far.
typedef struct StepOut {
    // Meaningful only when rectFlag is set; each step starts it empty, so a step that reports no
    // area leaves it that way.
    UiRect rect;     // union of the rectangles the records changed
    int rectFlag;    // a record changed a rectangle
    int wholeFlag;   // a record changed the frame's size, place or whole picture
} StepOut;

// Takes an origin and a size, not two corners, and joins them to what the step already holds: {10,
// 10, 5, 5} and then {20, 0, 2, 2} give {10, 0, 12, 15}. An empty or negative size is dropped
// without setting rectFlag, so a record that touched no pixels asks for no redraw.
void AddRect(StepOut *out, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    UiRect r = {x, y, w, h};
    UiRectUnion(&out->rect, &r);
    out->rectFlag = 1;
}

// For changes that can touch any pixel but leave the size and place alone. It sets rectFlag and
// not wholeFlag, so ShowChange takes its cheaper path and keeps the document's caches.
void AddWholeFrame(StepOut *out, const KomaRecord *k) { AddRect(out, 0, 0, k->width, k->height); }

// A drawing's rectangle on redo: the box grown by the margin history uses for drawn shapes.
void AddDrawBox(StepOut *out, int left, int top, int right, int bottom, int width)
{
    // The corners are inclusive on both sides, hence the + 1 below: before growing, left 3 and
    // right 7 are 5 pixels wide.
    DrawBox b;
    b.minX = left, b.minY = top, b.maxX = right, b.maxY = bottom;
    DrawGrowBounds(&b, width);
    // Worked out in 64 bits because the distance between two int coordinates can exceed an int:
    // corners at -2000000000 and 2000000000 are 4000000001 apart counted inclusively, which is
    // then held at 0x7fffffff.
    int64_t w = (int64_t)b.maxX - b.minX + 1, h = (int64_t)b.maxY - b.minY + 1;
    AddRect(out, b.minX, b.minY, w > 0x7fffffff ? 0x7fffffff : (int)w, h > 0x7fffffff ? 0x7fffffff : (int)h);
}

// The smallest box round the points, grown by the pen width through AddDrawBox. The first point
// starts all four sides, so a count of zero has to leave before p[0] is read.
void AddPointsBox(StepOut *out, int count, const POINT *p, int width)
{
    if (count <= 0)
        return;
    int l = p[0].x, t = p[0].y, r = p[0].x, b = p[0].y;
    for (int i = 1; i < count; i++) {
        l = p[i].x < l ? p[i].x : l, t = p[i].y < t ? p[i].y : t;
        r = p[i].x > r ? p[i].x : r, b = p[i].y > b ? p[i].y : b;
    }
    AddDrawBox(out, l, t, r, b, width);
}

// Copies of a whole picture and plane; false (nothing made) when a copy fails.
bool CopyWhole(const TileImage *image, const Plane *mask, TileImage **outImage, Plane **outMask)
{
    *outImage = nullptr, *outMask = nullptr;
    // A record that kept no picture has nothing to give back, and the false result makes the
    // caller leave the frame and the history position alone.
    if (!image)
        return false;
    *outImage = HistCopyImageRect(image, 0, 0, image->width, image->height);
    if (mask)
        *outMask = HistCopyPlaneRect(mask, 0, 0, mask->width, mask->height);
    // A null mask in the source is valid and stays null in the result, meaning a frame without a
    // mask plane; only a mask that existed and could not be copied counts as a failure.
    if (!*outImage || (mask && !*outMask)) {
        // One of the two copies may have been made, so both are released and the caller never
        // holds half a pair.
        TileImageFree(*outImage), PlaneFree(*outMask);
        *outImage = nullptr, *outMask = nullptr;
        return false;
    }
    return true;
}

// The frame's picture and mask become image and mask (taken); its size follows the image,
// and the canvas and the view titles follow the size.
void InstallWhole(int doc, KomaRecord *k, TileImage **imageSlot, Plane **maskSlot, TileImage *image, Plane *mask,
                  StepOut *out)
{
    // The old picture goes only here, when its replacement is already complete, so callers must do
    // everything that can fail before calling. The image must not be null, since its size is read
    // below; a null mask takes the frame's mask plane away.
    TileImageFree(*imageSlot);
    PlaneFree(*maskSlot);
    *imageSlot = image, *maskSlot = mask;
    // Must come before the canvas and title calls, which have to find the new size in the frame.
    k->width = image->width, k->height = image->height;
    DocFitCanvas(doc);
    DocRetitle(doc);
    out->wholeFlag = 1;
}

// The frame's colour image becomes a copy of image (the mask stays); false when the copy
// cannot be made.
bool PutImageCopy(KomaRecord *k, TileImage **imageSlot, const TileImage *image, StepOut *out)
{
    // The record keeps its own picture and the frame gets a copy, because the same record may be
    // undone again after a redo. Copying before freeing also means that a failed copy leaves the
    // frame as it was.
    TileImage *copy = image ? HistCopyImageRect(image, 0, 0, image->width, image->height) : nullptr;
    if (!copy)
        return false;
    TileImageFree(*imageSlot);
    *imageSlot = copy;
    // The frame's width and height are not updated here, so this suits only records whose picture
    // has the frame's present size; those that change the size go through InstallWhole.
    AddWholeFrame(out, k);
    return true;
}

// A patch's pixels back at (x, y): the image (when given) and the plane (when given and the
// frame has a mask plane).
void PutPatch(TileImage *frameImage, Plane *frameMask, int x, int y, const TileImage *image, const Plane *plane,
              StepOut *out)
{
    // The reported area covers the larger of the two on each axis: a 10 x 8 image with a 12 x 6
    // plane reports 12 x 8. With neither given it stays 0 x 0 and AddRect drops it, while the
    // record still counts as restored.
    int w = 0, h = 0;
    if (image) {
        TileImageBlit(frameImage, x, y, image->width, image->height, image, 0, 0);
        w = image->width, h = image->height;
    }
    // The plane's size counts towards the redraw even when the frame has no mask plane to write it
    // to.
    if (plane) {
        if (frameMask)
            PlaneBlit(frameMask, x, y, plane->width, plane->height, plane, 0, 0);
        w = plane->width > w ? plane->width : w, h = plane->height > h ? plane->height : h;
    }
    AddRect(out, x, y, w, h);
}

// Changes the frame's own flag and key colour first, then hands the same values to the attribute
// setters so that both agree. The colour is stored even when the flag is off, so a later step that
// turns transparency on or off brings its own colour along.
void SetTransparent(KomaRecord *k, int flag, COLORREF color)
{
    k->flags = flag ? k->flags | KOMA_TRANSPARENT : k->flags & ~(uint32_t)KOMA_TRANSPARENT;
    k->keyColor = color;
    AttrSetTransColor(color);
    AttrSetTransparent(flag ? 1 : 0);
}

void SetDisposal(KomaRecord *k, int method)
{
    // The old field is cleared before the new one is put in, otherwise the bits of both methods
    // would mix: going from 1 to 2 would give 3. The & 7 keeps the value to three bits so that it
    // cannot spill into neighbouring flags.
    k->flags = (k->flags & ~(uint32_t)KOMA_DISPOSE_MASK) | ((uint32_t)(method & 7) << KOMA_DISPOSE_SHIFT);
}

void SetInterlace(KomaRecord *k, int flag)
{
    // The cast makes the complement a 32-bit value, so that only the interlace bit is cleared and
    // the other frame flags survive.
    k->flags = flag ? k->flags | KOMA_INTERLACE : k->flags & ~(uint32_t)KOMA_INTERLACE;
    AttrSetInterlace(flag ? 1 : 0);
}

// Moving a frame can change the extent of the canvas, so the new place is stored first and the
// canvas is fitted to it afterwards. The old and new positions both need painting, which is why
// the whole view is asked for and not a rectangle.
void SetOffset(int doc, KomaRecord *k, int x, int y, StepOut *out)
{
    k->x = x, k->y = y;
    DocFitCanvas(doc);
    DocRetitle(doc);
    out->wholeFlag = 1;
}

// Puts back what r kept of the frame before its change. False when nothing was restored.
bool Restore(int doc, KomaRecord *k, HistRecord *r, TileImage **img, Plane **mask, StepOut *out)
{
    // Each case reads the record through the struct that belongs to its type, so a new record type
    // needs a matching case here and in Reapply. Cases that can fail do so before touching the
    // frame, which UndoOne relies on when it leaves the position where it is.
    switch (r->type) {
    // The marks hold no change of their own, but they must succeed so that the position can pass
    // over them; Step does the counting.
    case HistGroupBegin:
    case HistGroupEnd:
        return true;
    // Both kinds keep the complete old picture and mask, because the size may differ and a patch
    // could not bring it back.
    case HistReplace:
    case HistResize: {
        const TileImage *oi = r->type == HistReplace ? ((HistReplaceRec *)r)->oldImage : ((HistResizeRec *)r)->oldImage;
        const Plane *om = r->type == HistReplace ? ((HistReplaceRec *)r)->oldMask : ((HistResizeRec *)r)->oldMask;
        TileImage *ni;
        Plane *nm;
        if (!CopyWhole(oi, om, &ni, &nm))
            return false;
        InstallWhole(doc, k, img, mask, ni, nm, out);
        return true;
    }
    // The whole-image effects change colours only, so these records hold an old image and no mask,
    // and the frame's mask is left in place.
    case HistColorChange: return PutImageCopy(k, img, ((HistColorChangeRec *)r)->oldImage, out);
    case HistEmboss: return PutImageCopy(k, img, ((HistEmbossRec *)r)->oldImage, out);
    case HistSharpen: return PutImageCopy(k, img, ((HistSharpenRec *)r)->oldImage, out);
    case HistBlur: return PutImageCopy(k, img, ((HistBlurRec *)r)->oldImage, out);
    case HistColorDepth: return PutImageCopy(k, img, ((HistColorDepthRec *)r)->oldImage, out);
    case HistColorPut: return PutImageCopy(k, img, ((HistColorPutRec *)r)->oldImage, out);
    case HistButton: return PutImageCopy(k, img, ((HistButtonRec *)r)->oldImage, out);
    case HistToneCurve: return PutImageCopy(k, img, ((HistToneCurveRec *)r)->oldImage, out);
    case HistOutline: return PutImageCopy(k, img, ((HistOutlineRec *)r)->oldImage, out);
    case HistPatch: {
        HistPatchRec *p = (HistPatchRec *)r;
        PutPatch(*img, *mask, p->x, p->y, p->beforeImage, p->beforeMask, out);
        return true;
    }
    // A fill changes the colour image only, so no plane is passed and the mask stays untouched.
    case HistFill: {
        HistFillRec *p = (HistFillRec *)r;
        PutPatch(*img, *mask, p->x, p->y, p->beforeImage, nullptr, out);
        return true;
    }
    // Both kinds use the same record struct; only redo has to tell them apart, because it draws
    // them differently.
    case HistPen:
    case HistSpline: {
        HistPenRec *p = (HistPenRec *)r;
        PutPatch(*img, *mask, p->x, p->y, p->beforeImage, p->beforeMask, out);
        return true;
    }
    case HistLine: {
        HistLineRec *p = (HistLineRec *)r;
        PutPatch(*img, *mask, p->x, p->y, p->beforeImage, p->beforeMask, out);
        return true;
    }
    case HistPolygon:
    case HistOugi: {
        HistShapeRec *p = (HistShapeRec *)r;
        PutPatch(*img, *mask, p->x, p->y, p->beforeImage, p->beforeMask, out);
        return true;
    }
    case HistCircle: {
        HistCircleRec *p = (HistCircleRec *)r;
        PutPatch(*img, *mask, p->x, p->y, p->beforeImage, p->beforeMask, out);
        return true;
    }
    case HistText: {
        HistTextRec *p = (HistTextRec *)r;
        PutPatch(*img, *mask, p->x, p->y, p->beforeImage, p->beforeMask, out);
        return true;
    }
    case HistBlurPen:
    case HistSharpPen: {
        HistPenFxRec *p = (HistPenFxRec *)r;
        PutPatch(*img, *mask, p->x, p->y, p->beforeImage, nullptr, out);
        return true;
    }
    case HistSpray: {
        HistSprayRec *p = (HistSprayRec *)r;
        PutPatch(*img, *mask, p->x, p->y, p->beforeImage, p->beforeMask, out);
        return true;
    }
    // The alpha tools from here to the alpha blur write to the mask plane alone, so their records
    // keep a plane and no image.
    case HistAlphaFill: {
        HistAlphaFillRec *p = (HistAlphaFillRec *)r;
        PutPatch(*img, *mask, p->x, p->y, nullptr, p->beforePlane, out);
        return true;
    }
    case HistAlphaPen: {
        HistAlphaPenRec *p = (HistAlphaPenRec *)r;
        PutPatch(*img, *mask, p->x, p->y, nullptr, p->beforePlane, out);
        return true;
    }
    case HistAlphaLine: {
        HistAlphaLineRec *p = (HistAlphaLineRec *)r;
        PutPatch(*img, *mask, p->x, p->y, nullptr, p->beforePlane, out);
        return true;
    }
    case HistAlphaOugi:
    case HistAlphaPolygon: {
        HistAlphaShapeRec *p = (HistAlphaShapeRec *)r;
        PutPatch(*img, *mask, p->x, p->y, nullptr, p->beforePlane, out);
        return true;
    }
    case HistAlphaCircle: {
        HistAlphaCircleRec *p = (HistAlphaCircleRec *)r;
        PutPatch(*img, *mask, p->x, p->y, nullptr, p->beforePlane, out);
        return true;
    }
    case HistAlphaBlur: {
        HistAlphaBlurRec *p = (HistAlphaBlurRec *)r;
        PutPatch(*img, *mask, p->x, p->y, nullptr, p->beforePlane, out);
        return true;
    }
    case HistOffset: {
        HistOffsetRec *p = (HistOffsetRec *)r;
        SetOffset(doc, k, p->oldX, p->oldY, out);
        return true;
    }
    // A change of key colour can show or hide pixels anywhere in the frame, so all of it is
    // redrawn.
    case HistTransparent: {
        HistTransparentRec *p = (HistTransparentRec *)r;
        SetTransparent(k, p->oldFlag, p->oldColor);
        AddWholeFrame(out, k);
        return true;
    }
    case HistDisposal:
        SetDisposal(k, ((HistDisposalRec *)r)->oldMethod);
        AddWholeFrame(out, k);
        return true;
    // Interlacing does not alter the pixels shown, so no area is added: a step made of this record
    // alone succeeds with both redraw flags at 0, and ShowChange then does nothing.
    case HistInterlace:
        SetInterlace(k, ((HistInterlaceRec *)r)->oldFlag);
        return true;
    }
    return false;
}

// A whole-image effect run again on the picture the record kept (never the frame's
// present one); the result replaces the frame's colour image, the mask stays.
bool RedoEffect(KomaRecord *k, HistRecord *r, TileImage **img, StepOut *out)
{
    // Picks the picture in a switch of its own so that the conversion and its failure check are
    // written once. A type that is not listed leaves it null, and the function ends with false.
    const TileImage *source = nullptr;
    switch (r->type) {
    case HistColorChange: source = ((HistColorChangeRec *)r)->oldImage; break;
    case HistEmboss: source = ((HistEmbossRec *)r)->oldImage; break;
    case HistSharpen: source = ((HistSharpenRec *)r)->oldImage; break;
    case HistBlur: source = ((HistBlurRec *)r)->oldImage; break;
    case HistColorDepth: source = ((HistColorDepthRec *)r)->oldImage; break;
    case HistColorPut: source = ((HistColorPutRec *)r)->oldImage; break;
    case HistButton: source = ((HistButtonRec *)r)->oldImage; break;
    case HistToneCurve: source = ((HistToneCurveRec *)r)->oldImage; break;
    case HistOutline: source = ((HistOutlineRec *)r)->oldImage; break;
    }
    BMIF *dib = source ? TileImageToDib(source) : nullptr;
    if (!dib)
        return false;
    BMIF *result = nullptr;
    switch (r->type) {
    case HistColorChange: {
        HistColorChangeRec *p = (HistColorChangeRec *)r;
        // With mono set the effect runs in two passes, first to grey and then to the colour
        // change. If the first pass fails, result stays null and the redo fails, since colouring
        // the unconverted picture would give a different image from the first time.
        BMIF *mono = p->mono ? RasCreateMonoChgBMIF(dib) : nullptr;
        if (!p->mono || mono)
            result = RasCreateColorChgBMIF(mono ? mono : dib, p->red, p->green, p->blue);
        // The intermediate picture is separate from dib, which is still owned here and released
        // after the switch.
        if (mono)
            RasFree(mono);
        break;
    }
    case HistColorPut: {
        HistColorPutRec *p = (HistColorPutRec *)r;
        result = RasCreateColorPutOrInvBMIF(dib, p->mode, p->from, p->to);
        break;
    }
    case HistEmboss: {
        HistEmbossRec *p = (HistEmbossRec *)r;
        result = FxEmbossImage(dib, p->force, p->oil, p->offset, p->right, p->down, p->depth);
        break;
    }
    case HistSharpen: result = FxSharpenImage(dib, ((HistSharpenRec *)r)->force, ((HistSharpenRec *)r)->strength); break;
    case HistBlur: result = FxBlurImage(dib, ((HistBlurRec *)r)->mode); break;
    case HistColorDepth: result = FxConvertDibDepth(dib, ((HistColorDepthRec *)r)->bits); break;
    case HistButton:
        result = FxButtonImage(dib, ((HistButtonRec *)r)->colorDelta, ((HistButtonRec *)r)->borderWidth);
        break;
    case HistToneCurve: {
        HistToneCurveRec *p = (HistToneCurveRec *)r;
        result = FxToneCurveImage(dib, p->table, p->red, p->green, p->blue);
        break;
    }
    case HistOutline:
        result = FxOutlineImage(dib, ((HistOutlineRec *)r)->fill, ((HistOutlineRec *)r)->threshold, nullptr, nullptr);
        break;
    }
    RasFree(dib);
    TileImage *image = result ? TileImageFromDib(result) : nullptr;
    if (result)
        RasFree(result);
    // Up to this point the frame has not been touched, so a failure in the effect or in either
    // conversion leaves both the picture and the position as they were.
    if (!image)
        return false;
    TileImageFree(*img);
    *img = image;
    AddWholeFrame(out, k);
    return true;
}

// Unlike the other effects, this one computes from the frame's present picture and mask. That
// works because redo reaches the record only when the frame is in the state just before it; the
// old picture in the record serves undo.
bool RedoResize(int doc, KomaRecord *k, HistResizeRec *r, TileImage **img, Plane **mask, StepOut *out)
{
    // The key colour is given as bytes in blue, green, red order, the reverse of a COLORREF's:
    // RGB(255, 128, 0) becomes {0, 128, 255}.
    BYTE key[3] = {GetBValue(k->keyColor), GetGValue(k->keyColor), GetRValue(k->keyColor)};
    TileImage *ni = nullptr;
    Plane *nm = nullptr;
    int resampled = 0;
    // The & binds tighter than the ?:, so the argument is -1 for a frame with the transparent flag
    // and 0 otherwise. The present size comes from k, so this call must come before InstallWhole
    // overwrites it.
    if (!FxResizeImage(&ni, &nm, *img, *mask, r->newWidth, r->newHeight, k->width, k->height, r->stretch, r->smooth,
                       k->flags & KOMA_TRANSPARENT ? -1 : 0, key, &resampled) ||
        !ni) {
        // A failed resize may have produced one of the two results, which is released here because
        // nothing else would own it.
        TileImageFree(ni), PlaneFree(nm);
        return false;
    }
    InstallWhole(doc, k, img, mask, ni, nm, out);
    return true;
}

// Records drawn without a picture brush have no entry, which becomes a null picture for the
// drawing calls. The picture still belongs to the entry and must not be freed by the caller.
const BMIF *BrushPicture(HistBrushEntry *e) { return e ? e->picture : nullptr; }

// Brings the frame to the state after r: what it kept of that state, or the same drawing
// or effect run again. False when nothing was changed.
bool Reapply(int doc, KomaRecord *k, HistRecord *r, TileImage **img, Plane **mask, StepOut *out)
{
    // The size for the mask plane tools below. The cases that change the frame's size do not use
    // these values, so they cannot go stale within a call.
    int fw = k->width, fh = k->height;
    switch (r->type) {
    case HistGroupBegin:
    case HistGroupEnd:
        return true;
    case HistReplace: {
        HistReplaceRec *p = (HistReplaceRec *)r;
        TileImage *ni;
        Plane *nm;
        if (!CopyWhole(p->newImage, p->newMask, &ni, &nm))
            return false;
        InstallWhole(doc, k, img, mask, ni, nm, out);
        return true;
    }
    // The record holds only the new size and the options, not the resulting picture, so it is
    // computed again.
    case HistResize: return RedoResize(doc, k, (HistResizeRec *)r, img, mask, out);
    case HistColorChange:
    case HistEmboss:
    case HistSharpen:
    case HistBlur:
    case HistColorDepth:
    case HistColorPut:
    case HistButton:
    case HistToneCurve:
    case HistOutline:
        return RedoEffect(k, r, img, out);
    case HistPatch: {
        HistPatchRec *p = (HistPatchRec *)r;
        PutPatch(*img, *mask, p->x, p->y, p->afterImage, p->afterMask, out);
        return true;
    }
    case HistFill: {
        HistFillRec *p = (HistFillRec *)r;
        int x0, y0, x1, y1;
        // Floods again from the recorded seed, so the result depends on the pixels already there.
        // This is why records must be redone strictly in order, on the frame state each one first
        // met.
        FillFlood(*img, p->seedX, p->seedY, p->foreground, p->background, p->border, p->brushType, p->brushHatch,
                  p->range, p->method, BrushPicture(p->brush), &x0, &y0, &x1, &y1, 0, nullptr);
        // The fill reports inclusive corners: x0 = 4 and x1 = 9 make a width of 6.
        AddRect(out, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
        return true;
    }
    case HistPen: {
        HistPenRec *p = (HistPenRec *)r;
        DrawImagePolyline(*img, *mask, p->count, p->points, p->width, p->pattern, p->lineEnd, p->color);
        AddPointsBox(out, p->count, p->points, p->width);
        return true;
    }
    case HistSpline: {
        HistPenRec *p = (HistPenRec *)r;
        DrawImageSpline(*img, *mask, p->count, p->points, p->width, p->pattern, p->lineEnd, p->color, 0, 1);
        AddPointsBox(out, p->count, p->points, p->width);
        return true;
    }
    case HistLine: {
        HistLineRec *p = (HistLineRec *)r;
        DrawImageSegment(*img, *mask, p->x0, p->y0, p->x1, p->y1, p->width, p->pattern, p->lineEnd, p->color);
        // The two ends are put in an array so that the box code for point lists serves the single
        // line too.
        POINT e[2] = {{p->x0, p->y0}, {p->x1, p->y1}};
        AddPointsBox(out, 2, e, p->width);
        return true;
    }
    case HistPolygon: {
        HistShapeRec *p = (HistShapeRec *)r;
        DrawImagePolygon(*img, *mask, p->count, p->points, p->width, p->pattern, p->fillType, p->brushType,
                         p->brushHatch, BrushPicture(p->brush), p->lineColor, p->fillColor);
        AddPointsBox(out, p->count, p->points, p->width);
        return true;
    }
    case HistOugi: {
        HistShapeRec *p = (HistShapeRec *)r;
        DrawImageOugi(*img, *mask, p->count, p->points, p->width, p->pattern, p->fillType, p->brushType,
                      p->brushHatch, BrushPicture(p->brush), p->lineColor, p->fillColor);
        int x0, y0, x1, y1;
        // The box is asked of the drawing code and not taken from the points, because the drawn
        // outline need not stay inside the points that define it.
        DrawBoundsOfOugi(p->count, p->points, &x0, &y0, &x1, &y1);
        AddDrawBox(out, x0, y0, x1, y1, p->width);
        return true;
    }
    case HistCircle: {
        HistCircleRec *p = (HistCircleRec *)r;
        DrawImageOval(*img, *mask, p->left, p->top, p->right, p->bottom, p->width, p->pattern, p->fillType,
                      p->brushType, p->brushHatch, BrushPicture(p->brush), p->lineColor, p->fillColor);
        AddDrawBox(out, p->left, p->top, p->right, p->bottom, p->width);
        return true;
    }
    case HistText: {
        HistTextRec *p = (HistTextRec *)r;
        DrawImageText(*img, *mask, p->textX, p->textY, p->text, 1.0, 1.0, p->fontWidth, p->fontHeight, p->weight,
                      p->italic, p->angle, p->face, p->copyType, p->color, p->color2, p->style, p->styleX, p->styleY);
        // The record keeps no bounds for the text except the patch saved for undo, so its place
        // and size give the redraw area. Without that patch no area is added and the redo still
        // counts as done.
        if (p->beforeImage)
            AddRect(out, p->x, p->y, p->beforeImage->width, p->beforeImage->height);
        return true;
    }
    // The filter pens and the airbrush go through the same engine entries as the pens
    // themselves (the filter reads the same neighbourhood round the stroke, the spray
    // seeds its generator the same way), so redo gives the bytes the stroke first drew.
    case HistBlurPen:
    case HistSharpPen: {
        HistPenFxRec *p = (HistPenFxRec *)r;
        if (r->type == HistBlurPen)
            DrawImageBlurStroke(*img, p->count, p->points, p->width, p->pattern, p->lineEnd);
        else
            DrawImageSharpStroke(*img, p->count, p->points, p->width, p->pattern, p->lineEnd);
        AddPointsBox(out, p->count, p->points, p->width);
        return true;
    }
    case HistSpray: {
        HistSprayRec *p = (HistSprayRec *)r;
        DrawImageSpray(*img, *mask, p->count, p->points, p->width, p->color);
        AddPointsBox(out, p->count, p->points, p->width);
        return true;
    }
    case HistAlphaFill: {
        HistAlphaFillRec *p = (HistAlphaFillRec *)r;
        int x0, y0, x1, y1;
        // The alpha tools get the address of the mask slot and not the plane itself, unlike the
        // image tools above, so the call can put a plane there for a frame that has none.
        AlphaFillFlood(*img, mask, p->seedX, p->seedY, p->level, p->mode, &x0, &y0, &x1, &y1, 0, nullptr);
        AddRect(out, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
        return true;
    }
    case HistAlphaPen: {
        HistAlphaPenRec *p = (HistAlphaPenRec *)r;
        DrawPlanePolyline(mask, fw, fh, p->count, p->points, p->width, p->endStyle, p->level, p->mode);
        AddPointsBox(out, p->count, p->points, p->width);
        return true;
    }
    case HistAlphaLine: {
        HistAlphaLineRec *p = (HistAlphaLineRec *)r;
        DrawPlaneSegment(mask, fw, fh, p->x0, p->y0, p->x1, p->y1, p->width, p->endStyle, p->level, p->mode);
        POINT e[2] = {{p->x0, p->y0}, {p->x1, p->y1}};
        AddPointsBox(out, 2, e, p->width);
        return true;
    }
    case HistAlphaOugi:
    case HistAlphaPolygon: {
        HistAlphaShapeRec *p = (HistAlphaShapeRec *)r;
        // The two shapes share a record struct but need different drawing calls and different
        // boxes, as with their colour counterparts.
        if (r->type == HistAlphaOugi) {
            DrawPlaneOugi(mask, fw, fh, p->count, p->points, p->width, p->fill, p->level, p->mode);
            int x0, y0, x1, y1;
            DrawBoundsOfOugi(p->count, p->points, &x0, &y0, &x1, &y1);
            AddDrawBox(out, x0, y0, x1, y1, p->width);
        } else {
            DrawPlanePolygon(mask, fw, fh, p->count, p->points, p->width, p->fill, p->level, p->mode);
            AddPointsBox(out, p->count, p->points, p->width);
        }
        return true;
    }
    case HistAlphaCircle: {
        HistAlphaCircleRec *p = (HistAlphaCircleRec *)r;
        DrawPlaneOval(mask, fw, fh, p->left, p->top, p->right, p->bottom, p->width, p->fill, p->level, p->mode);
        AddDrawBox(out, p->left, p->top, p->right, p->bottom, p->width);
        return true;
    }
    case HistAlphaBlur: {
        HistAlphaBlurRec *p = (HistAlphaBlurRec *)r;
        DrawPlaneBlurStroke(mask, fw, fh, p->count, p->points, p->width);
        AddPointsBox(out, p->count, p->points, p->width);
        return true;
    }
    case HistOffset: {
        HistOffsetRec *p = (HistOffsetRec *)r;
        SetOffset(doc, k, p->newX, p->newY, out);
        return true;
    }
    case HistTransparent: {
        HistTransparentRec *p = (HistTransparentRec *)r;
        SetTransparent(k, p->newFlag, p->newColor);
        AddWholeFrame(out, k);
        return true;
    }
    case HistDisposal:
        SetDisposal(k, ((HistDisposalRec *)r)->newMethod);
        AddWholeFrame(out, k);
        return true;
    case HistInterlace:
        SetInterlace(k, ((HistInterlaceRec *)r)->newFlag);
        return true;
    }
    // A type without a case counts as a failure, so RedoOne does not move past it.
    return false;
}

// One record each way: its type, or -1 (no record, or nothing could be restored: the
// position stays).
int UndoOne(int doc, int frame, TileImage **img, Plane **mask, StepOut *out)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    // histCurrent is the newest record whose change is in the frame; null means that everything is
    // undone, or that there is no history.
    HistRecord *r = k ? k->histCurrent : nullptr;
    if (!r || !img || !mask)
        return -1;
    if (!Restore(doc, k, r, img, mask, out))
        return -1;
    k = DocGetFrame(doc, frame);  // the canvas fit may have moved nothing, but read it again
    // Undoing the oldest record sets this to null. With records A, B, C and C current, three undos
    // move the position to B, then A, then null.
    k->histCurrent = r->prev;
    return r->type;
}

int RedoOne(int doc, int frame, TileImage **img, Plane **mask, StepOut *out)
{
    KomaRecord *k = DocGetFrame(doc, frame);
    // With nothing applied, the next record to redo is the oldest; otherwise it is the one after
    // the current. With A, B, C and A current, B is redone. At the newest record next is null, and
    // the function returns -1.
    HistRecord *r = !k ? nullptr : k->histCurrent ? k->histCurrent->next : k->histOldest;
    if (!r || !img || !mask)
        return -1;
    if (!Reapply(doc, k, r, img, mask, out))
        return -1;
    k = DocGetFrame(doc, frame);
    // Redo moves the position onto the record it has just applied, whereas undo moves it to the
    // one before, so that histCurrent keeps naming the last change present in the frame.
    k->histCurrent = r;
    return r->type;
}

// UndoOne and RedoOne share this signature so that Step can walk a group in either direction with
// the same loop.
typedef int (*OneProc)(int doc, int frame, TileImage **img, Plane **mask, StepOut *out);

// A step: one record, or the whole group that the first record opens (enter, the mark that
// opens a group in this direction; leave, the mark that closes it).
int Step(OneProc one, int enter, int leave, int doc, int frame, TileImage **img, Plane **mask, UiRect *rect,
         int *rectFlag, int *wholeFlag)
{
    StepOut out;
    UiRectSetEmpty(&out.rect);
    out.rectFlag = out.wholeFlag = 0;
    int type = one(doc, frame, img, mask, &out);
    // Any other first record is a complete step by itself. For a group, one mark is already
    // consumed here, so the depth starts at 1.
    if (type == enter) {
        // Nested groups are taken as part of the outer one. Undoing begin, A, begin, B, end, end
        // walks backwards from the last end: the depth goes 1, 2, stays 2 at B, drops to 1 at the
        // inner begin, stays 1 at A, and reaches 0 at the outer begin.
        for (int depth = 1; depth > 0;) {
            int t = one(doc, frame, img, mask, &out);
            // The chain ended or a record could not be restored. What was done so far stands, its
            // redraw area is still reported, and the position stays at the last record that
            // succeeded.
            if (t == -1)
                break;
            if (t == enter)
                depth++;
            else if (t == leave)
                depth--;
        }
    }
    // Each output is optional, and all are written even when nothing was done, so the caller then
    // finds an empty rectangle and both flags at 0.
    if (rect)
        *rect = out.rect;
    if (rectFlag)
        *rectFlag = out.rectFlag;
    if (wholeFlag)
        *wholeFlag = out.wholeFlag;
    CmdRedrawAllButtons();
    // UndoRunAll repeats steps until this is 0, so a record that fails must give -1 and must not
    // be reported as done, or that loop would never end.
    return type != -1;
}

} // namespace

int HistUndoStep(int doc, int frame, TileImage **image, Plane **mask, UiRect *rect, int *rectFlag, int *wholeFlag)
{
    // Undo walks from newest to oldest and so meets the end mark of a group first; that is why End
    // is passed as the opening mark and Begin as the closing one.
    return Step(UndoOne, HistGroupEnd, HistGroupBegin, doc, frame, image, mask, rect, rectFlag, wholeFlag);
}

int HistRedoStep(int doc, int frame, TileImage **image, Plane **mask, UiRect *rect, int *rectFlag, int *wholeFlag)
{
    // Redo walks from oldest to newest, so the marks keep their natural roles.
    return Step(RedoOne, HistGroupBegin, HistGroupEnd, doc, frame, image, mask, rect, rectFlag, wholeFlag);
}

// Undoes exactly one record, a group mark included, and returns its type or -1. It does not follow
// groups and does not redraw the buttons, so a caller that wants a whole group has to watch the
// returned types for the marks itself.
int HistUndoRecord(int doc, int frame, TileImage **image, Plane **mask, UiRect *rect, int *rectFlag, int *wholeFlag)
{
    StepOut out;
    UiRectSetEmpty(&out.rect);
    out.rectFlag = out.wholeFlag = 0;
    int type = UndoOne(doc, frame, image, mask, &out);
    if (rect)
        *rect = out.rect;
    if (rectFlag)
        *rectFlag = out.rectFlag;
    if (wholeFlag)
        *wholeFlag = out.wholeFlag;
    return type;
}

// The same single-record form for redo: a begin mark comes back as its own result, with an empty
// rectangle, before the records inside the group.
int HistRedoRecord(int doc, int frame, TileImage **image, Plane **mask, UiRect *rect, int *rectFlag, int *wholeFlag)
{
    StepOut out;
    UiRectSetEmpty(&out.rect);
    out.rectFlag = out.wholeFlag = 0;
    int type = RedoOne(doc, frame, image, mask, &out);
    if (rect)
        *rect = out.rect;
    if (rectFlag)
        *rectFlag = out.rectFlag;
    if (wholeFlag)
        *wholeFlag = out.wholeFlag;
    return type;
}
