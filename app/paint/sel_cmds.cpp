/*
 * The selection's edit commands: Cut, Copy and Paste through the copy buffer, Select All,
 * Select Reverse, the two mirrors, and Rotate and Gradation, which transform the floating
 * selection by one dragged vector (previewed while dragging, applied on a primary
 * release). The stamp into the frame, and with it the undo record, stays with the
 * floating selection.
 */
#include "sel_host.h"

#include <math.h>
#include <string.h>

#include "../shell/services.h"
#include "../shell/newpic.h"
#include "../views/view_tools.h"
#include "../views/copybuf.h"
#include "../history/hist.h"
#include "../history/fx.h"
#include "zlvutil.h"
#include "draw.h"

// The transform state of Rotate and Gradation.
typedef struct SelTransform {
    // IsRotate reads this field rather than the current command, so the shared helpers still know
    // which transform they finish after the current command has changed.
    int command;               // 5 or 88 while one of them is current, else 13
    int toolBefore;            // the command current before it (the selection tool to go back to)
    // The three sources stay unchanged for the whole gesture. Each result is computed from them
    // and not from the preceding result, so a long drag does not add up resampling losses.
    BMIF *sourceImage;         // the floating image at the shown size (RasMalloc; owned)
    BMIF *sourceMask;          // its mask alike (owned)
    BYTE *sourceAlpha;         // its alpha, width x height bytes bottom-up (owned)
    // The results either die in FreeResults or move into the floating selection in TransformEnd,
    // which then nulls these pointers so that the images keep a single owner.
    TileImage *resultImage;    // the transformed selection (owned)
    TileImage *resultMask;     // (owned)
    Plane *resultAlpha;        // (owned)
    double angle;              // current rotation angle, degrees
    // With -1 here, even the angle 0 of a fresh gesture counts as a mismatch, so the first preview
    // is computed and not taken from a former selection.
    double cachedAngle;        // angle of the results; -1 none
    int cachedSmooth;          // smoothing of the results
    POINT pivot;               // rotation centre, frame coordinates
    POINT gradStart, gradEnd;  // gradation vector
    // ShowPreviews fills these on hiding as well as on showing. TransformEnd relies on that: it
    // hides first and then takes them as the new place and size of the selection.
    int tx, ty, tw, th;        // rectangle of the transformed selection
} SelTransform;

// Command 13 is neither 5 nor 88, so no transform counts as current until PrepareTransform has
// run.
static SelTransform g_tf = {13, 13, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, -1.0, 0, {0, 0},
                            {0, 0}, {0, 0}, 0, 0, 0, 0};

static const char *Text(const char *en, const char *ja) { return AppIsJapanese() ? ja : en; }

static void Warn(const char *en, const char *ja, const char *capEn, const char *capJa)
{
    MessageBeep(MB_ICONWARNING);
    ZlvMsgBox(AppMainWindow(), Text(en, ja), Text(capEn, capJa), MB_OK, AppIsJapanese());
}

// The five selection tools carry the numbers 10 to 14: picture 10, drag polygon 11, point polygon
// 12, rectangle 13 and oval 14.
static int IsSelKind(int k) { return k >= 10 && k <= 14; }

// Nulling the pointers matters as much as the freeing: SelRotatedResult and TransformEnd read a
// null result image as "not computed yet".
static void FreeResults(void)
{
    TileImageFree(g_tf.resultImage);
    TileImageFree(g_tf.resultMask);
    PlaneFree(g_tf.resultAlpha);
    g_tf.resultImage = g_tf.resultMask = nullptr;
    g_tf.resultAlpha = nullptr;
}

// Called when new sources are about to replace the old ones, when preparation gets only one of
// image and mask, and when a transform ends.
static void FreeSources(void)
{
    RasFree(g_tf.sourceImage);
    RasFree(g_tf.sourceMask);
    RasFree(g_tf.sourceAlpha);
    g_tf.sourceImage = g_tf.sourceMask = nullptr;
    g_tf.sourceAlpha = nullptr;
}

// ---------------------------------------------------------------- transform preparation

static int PrepareTransform(void)
{
    FloatingSelection *s = SelState();
    // On entry the new command is already the current one, so this yields 5 or 88, and the command
    // it replaced is the previous one read below.
    g_tf.command = CmdGetCurrent();
    FreeResults();
    g_tf.toolBefore = CmdGetPrevious();
    int result = 0;
    if (!s->image || (s->width <= 0 && s->height <= 0)) {
        // Without a floating image there is nothing to turn or shade, so the command hands back to
        // the tool it came from and the handler reports 0.
        CmdSelect(g_tf.toolBefore);
    } else {
        g_tf.cachedAngle = -1.0;
        PenPointsClear();
        ViewRecord *v = ViewCurrent();
        KomaRecord *k = v ? DocGetFrame(v->document, v->frame) : nullptr;
        BYTE key[3];
        SelKeyTriple(k, key);
        int keyOn = k && (k->flags & KOMA_TRANSPARENT), resampled = 0;
        TileImage *img = nullptr, *msk = nullptr;
        Plane *unused = nullptr, *alf = nullptr;
        // The image is brought from its natural to its shown size first. A selection of 100 x 80
        // pixels shown at 50 x 40 gives a 50 x 40 source, so one source pixel equals one frame
        // pixel and a frame point becomes a source point by subtracting the selection's corner.
        FxResizeImage(&img, &unused, s->image, nullptr, s->width, s->height, s->naturalWidth, s->naturalHeight, 1,
                      0, keyOn, key, &resampled);
        // The resize gets the key triple as a writable array, so the frame's key colour is rebuilt
        // from it afterwards. The triple runs blue, green, red, hence the reversed indices.
        if (k && keyOn)
            k->keyColor = RGB(key[2], key[1], key[0]);
        PlaneFree(unused);
        // The alpha travels with the mask in this second call. Key colour handling is off here, as
        // a mask holds black and white and not colours of the frame.
        FxResizeImage(&msk, &alf, s->maskImage, s->alpha, s->width, s->height, s->naturalWidth, s->naturalHeight, 1,
                      0, 0, key, &resampled);
        FreeSources();
        g_tf.sourceImage = img ? TileImageToDib(img) : nullptr;
        g_tf.sourceMask = msk ? TileImageToDib(msk) : nullptr;
        g_tf.sourceAlpha = alf ? PlaneToBytes(alf) : nullptr;
        // Image and mask are both required, and one without the other is dropped. A missing alpha
        // is accepted, and TransformEnd then supplies an opaque plane.
        if (!g_tf.sourceImage || !g_tf.sourceMask)
            FreeSources();
        else
            result = 1;
        TileImageFree(img);
        TileImageFree(msk);
        PlaneFree(alf);
    }
    // The angle and its display start at zero on the failing path too, so no angle of an earlier
    // gesture stays visible.
    g_tf.angle = 0;
    AttrShowAngle(0);
    return result;
}

// Both commands prepare alike; PrepareTransform notes which of them is current, and the later
// steps branch on that.
int ToolRotateSelect(void) { return PrepareTransform(); }
int ToolGradatSelect(void) { return PrepareTransform(); }

// ---------------------------------------------------------------- results

static int RotateCompute(double angle, int smooth)
{
    FloatingSelection *s = SelState();
    // Freeing first means that a failure below leaves null results, never those of another angle.
    FreeResults();
    if (!g_tf.sourceImage || !g_tf.sourceMask)
        return 0;
    // A zero angle takes plain copies of the sources, so the pixels pass through unchanged and no
    // resampling is involved.
    if (angle != 0) {
        // The pivot is kept in frame coordinates while the source starts at its own corner. With
        // the pivot at 120 and the selection at 100, the rotation centre inside the source is 20.
        DrawRotateWithAlpha(g_tf.sourceImage, g_tf.sourceMask, g_tf.sourceAlpha, &g_tf.resultImage,
                            &g_tf.resultMask, &g_tf.resultAlpha, g_tf.pivot.x - s->x, g_tf.pivot.y - s->y, angle,
                            IniGetCopyType(), AttrGetBackColor(), smooth);
    } else {
        int w = g_tf.sourceImage->biWidth, h = g_tf.sourceImage->biHeight;
        g_tf.resultImage = TileImageFromDibRect(g_tf.sourceImage, 0, 0, w, h);
        g_tf.resultMask = TileImageFromDibRect(g_tf.sourceMask, 0, 0, w, h);
        g_tf.resultAlpha = g_tf.sourceAlpha ? PlaneFromBytesRect(g_tf.sourceAlpha, 0, 0, w, h) : nullptr;
    }
    // The alpha is left out of the success test because the source may have none.
    return g_tf.resultImage && g_tf.resultMask;
}

// At these four angles SelRotatedResult keeps existing results even if the smoothing setting
// differs. The comparison is exact, so a nearby angle such as 89.9 does not count.
static int RightAngle(double a) { return a == 0 || a == 90 || a == 180 || a == 270; }

// Hands out the results for the current angle and computes them only if the stored ones do not
// fit. The pointers are borrowed: they belong to the transform state and die with the next
// FreeResults, so callers must not free or keep them. All three can come back null after a
// failure.
void SelRotatedResult(TileImage **image, TileImage **mask, Plane **alpha, int smooth)
{
    int ok = 1;
    // Three cases need work: another angle, other smoothing at an angle that is not a right one,
    // and a result that is missing. In the remaining cases the stored images are handed out again.
    if (g_tf.angle != g_tf.cachedAngle)
        ok = RotateCompute(g_tf.angle, smooth);
    else if ((!g_tf.resultImage || !g_tf.resultMask || smooth != g_tf.cachedSmooth) && !RightAngle(g_tf.angle))
        ok = RotateCompute(g_tf.angle, smooth);
    else if (!g_tf.resultImage || !g_tf.resultMask)
        ok = RotateCompute(g_tf.angle, smooth);
    // Only a success updates the cache keys. After a failure the results are null or the angle
    // still differs, so the next call tries again.
    if (ok) {
        g_tf.cachedAngle = g_tf.angle;
        g_tf.cachedSmooth = smooth;
    }
    *image = g_tf.resultImage, *mask = g_tf.resultMask, *alpha = g_tf.resultAlpha;
}

// Previews skip smoothing to keep the drag quick; TransformEnd asks for the smoothed version once,
// when the gesture is applied.
void SelRotatedPreview(TileImage **image, TileImage **mask, Plane **alpha) { SelRotatedResult(image, mask, alpha, 0); }

// Unlike the rotation this keeps no cache key: each call computes again from the sources, since
// either end of the vector may have moved. The vector is shifted into source coordinates, and the
// returned pointers are borrowed in the same way.
void SelGradatResult(TileImage **image, TileImage **mask, Plane **alpha)
{
    FloatingSelection *s = SelState();
    FreeResults();
    if (g_tf.sourceImage && g_tf.sourceMask)
        DrawGradation(g_tf.sourceImage, g_tf.sourceMask, g_tf.sourceAlpha, &g_tf.resultImage, &g_tf.resultMask,
                      &g_tf.resultAlpha, g_tf.gradStart.x - s->x, g_tf.gradStart.y - s->y, g_tf.gradEnd.x - s->x,
                      g_tf.gradEnd.y - s->y, AttrGetForeColor(), AttrGetBackColor());
    *image = g_tf.resultImage, *mask = g_tf.resultMask, *alpha = g_tf.resultAlpha;
}

// ---------------------------------------------------------------- previews

static int IsRotate(void) { return g_tf.command == 5; }

// Hides or shows the transform preview for the present points and angle. Calls come in pairs
// around a change: the hiding call must run while the old angle and points are still stored,
// because it recomputes from them the area to repaint.
static void ShowPreviews(int show)
{
    FloatingSelection *s = SelState();
    ViewRecord *v = ViewCurrent();
    // Fewer than two points means that no press has started a gesture, so no preview is on the
    // screen.
    if (PenPointsCount() < 2)
        return;
    POINT *p = PenPointsData();
    // The outline is taken away before the image below it changes and put back after the image has
    // been set, so hiding runs in the reverse order of showing.
    if (!show)
        ToolPreviewShowRotRect(v, s->x, s->y, s->width, s->height, &p[0], IsRotate() ? g_tf.angle : 0, 0);
    if (IsRotate()) {
        int x0, y0, x1, y1;
        // The corners are inclusive, so a selection at 10 with width 5 is passed as 10 to 14. The
        // returned corners are inclusive too, and the width adds 1: from 8 to 14 makes 7.
        RasRotateVecsCalc(&p[0], g_tf.angle, s->x, s->y, s->x + s->width - 1, s->y + s->height - 1, &x0, &y0, &x1,
                          &y1, nullptr);
        g_tf.tx = x0, g_tf.ty = y0, g_tf.tw = x1 - x0 + 1, g_tf.th = y1 - y0 + 1;
        if (show) {
            // The pivot is the pressed point. It is stored only on showing, so hiding cannot
            // disturb the values the visible preview was made with.
            g_tf.pivot = p[0];
            AttrShowAngle(g_tf.angle);
        }
        if (v)
            ToolPreviewSetFloatRotated(v->document, v->frame, g_tf.tx, g_tf.ty, g_tf.tw, g_tf.th, show);
    } else {
        // A gradation changes colours but not the outline, so its result keeps the selection's own
        // rectangle.
        g_tf.tx = s->x, g_tf.ty = s->y, g_tf.tw = s->width, g_tf.th = s->height;
        if (show) {
            g_tf.angle = 0;
            g_tf.gradStart = p[0];
            g_tf.gradEnd = p[1];
        }
        if (v)
            ToolPreviewSetFloatGradat(v->document, v->frame, g_tf.tx, g_tf.ty, g_tf.tw, g_tf.th, show);
    }
    // The invalidated rectangle is that of the transformed selection, which for a rotation can be
    // larger than the selection itself and lie elsewhere.
    if (v)
        ViewInvalidateImageRect(v->document, v->frame, v->frame, g_tf.tx, g_tf.ty, g_tf.tx + g_tf.tw,
                                g_tf.ty + g_tf.th);
    if (show)
        ToolPreviewShowRotRect(v, s->x, s->y, s->width, s->height, &p[0], IsRotate() ? g_tf.angle : 0, 1);
}

// Ends a transform; apply replaces the floating selection by the result.
static void TransformEnd(int apply)
{
    FloatingSelection *s = SelState();
    ViewRecord *v = ViewCurrent();
    // Without a started gesture only the cleanup at the end runs, so this can be called whether or
    // not a drag is under way.
    if (PenPointsCount() >= 2) {
        ShowPreviews(0);
        if (apply) {
            int smooth = (AppIni.flags2 & INIF2_selectSmartZoom) != 0;
            // The last preview can be reused if its angle matches and smoothing is off. With
            // smoothing on, the request goes to SelRotatedResult, which still keeps the unsmoothed
            // result at right angles.
            if (IsRotate() && (g_tf.angle != g_tf.cachedAngle || smooth)) {
                TileImage *a, *b;
                Plane *c;
                // The three outputs are not needed, as the call leaves its results in the
                // transform state, where they are read below.
                SelRotatedResult(&a, &b, &c, smooth);
            } else if (!IsRotate() && !g_tf.resultImage) {
                TileImage *a, *b;
                Plane *c;
                SelGradatResult(&a, &b, &c);
            }
            // If the transform produced nothing, the old images and geometry stay, and the
            // selection is shown again as it was.
            if (g_tf.resultImage && g_tf.resultMask) {
                TileImageFree(s->image);
                TileImageFree(s->maskImage);
                PlaneFree(s->alpha);
                s->image = g_tf.resultImage, s->maskImage = g_tf.resultMask;
                // The selection gets an alpha plane in either case. Opaque 255 stands in when the
                // source had none, sized to the result and not to the old selection.
                s->alpha = g_tf.resultAlpha ? g_tf.resultAlpha : PlaneCreateFilled(g_tf.tw, g_tf.th, 255);
                // Ownership has moved to the selection, so these must be null before FreeResults
                // below would free the same images.
                g_tf.resultImage = g_tf.resultMask = nullptr;
                g_tf.resultAlpha = nullptr;
                // The masked copies were made from the images just freed; without this call the
                // screen and the stamp would go on using them.
                SelFreeMasked();
                // Natural and shown size become equal because the scaling is now part of the
                // pixels. A later resize starts from this result.
                s->naturalWidth = s->width = g_tf.tw;
                s->naturalHeight = s->height = g_tf.th;
                // The committed position moves along, so cancelling a later move returns to the
                // place after the transform.
                s->x = s->committedX = g_tf.tx;
                s->y = s->committedY = g_tf.ty;
            }
            s->floating = 1;
        } else {
            if (IsRotate())
                if (v)
                    ToolPreviewSetFloatRotated(v->document, v->frame, g_tf.tx, g_tf.ty, g_tf.tw, g_tf.th, 0);
            else
                if (v)
                    ToolPreviewSetFloatGradat(v->document, v->frame, g_tf.tx, g_tf.ty, g_tf.tw, g_tf.th, 0);
        }
        ToolPreviewShowSelFrame(v, s->x, s->y, s->width, s->height, 1);
        SelShowFloating(v, s->x, s->y, s->width, s->height, 1);
    }
    FreeResults();
    FreeSources();
    PenPointsClear();
    g_tf.cachedAngle = -1.0;
    g_tf.angle = 0;
    AttrShowAngle(0);
}

// ---------------------------------------------------------------- gestures

static int TransformDown(HWND v, int x, int y, int primary)
{
    (void)v;
    FloatingSelection *s = SelState();
    // A press of the other button abandons the transform, shows the selection untransformed and
    // returns to the former tool.
    if (!primary) {
        TransformEnd(0);
        CmdSelect(CmdGetPrevious());
        return 0;
    }
    AttrShowPosSize(x, y, (int)0x80000000, (int)0x80000000);
    PenPointsClear();
    // The same point goes in twice, so the gesture has its two points from the start. The first
    // stays as pivot or start of the gradation; the second follows the pointer.
    PenPointsAdd(x, y);
    PenPointsAdd(x, y);
    ViewRecord *view = ViewCurrent();
    // The plain frame and floating picture are hidden before the transformed preview appears;
    // otherwise both would show at once.
    ToolPreviewShowSelFrame(view, s->x, s->y, s->width, s->height, 0);
    SelShowFloating(view, s->x, s->y, s->width, s->height, 0);
    ShowPreviews(1);
    return 1;
}

// One drag is the whole life of the command: the release applies or drops the transform and then
// goes back to the previous command.
static int TransformUp(int primary)
{
    TransformEnd(primary);
    CmdSelect(CmdGetPrevious());
    return primary;
}

int ToolRotateDown(HWND v, int x, int y, int button) { return TransformDown(v, x, y, button); }
int ToolGradatDown(HWND v, int x, int y, int button) { return TransformDown(v, x, y, button); }
int ToolRotateUp(HWND v, int x, int y, int flag) { return (void)v, (void)x, (void)y, TransformUp(flag != 0); }
int ToolGradatUp(HWND v, int x, int y, int flag) { return (void)v, (void)x, (void)y, TransformUp(flag != 0); }

// Rounds to the nearest multiple of the pitch, in whole hundredths of a degree. With pitch 15 the
// step is 1500: 52 degrees gives 5200 + 750 = 5950, three whole steps, so 45; 53 gives 6050, four
// steps, so 60. Near the full circle, 355 gives 36250, wraps to 250 and becomes 0, not 360.
double SelSnapAngle(double degrees, int pitch)
{
    int step = pitch * 100;
    // A pitch of 0 would otherwise divide by zero; the smallest step is a tenth of a degree.
    if (step < 10)
        step = 10;
    int e = (int)(degrees * 100) + step / 2;
    if (e >= 36000)
        e -= 36000;
    return (e / step) * step * 0.01;
}

// Turns the vector from the pivot to the pointer into a snapped angle and swaps the preview only
// if that angle is new.
int ToolRotateMove(HWND v, int x, int y, int inside)
{
    (void)v, (void)inside;
    if (PenPointsCount() < 2)
        return 1;
    POINT p0 = PenPointsData()[0], p = {x, y};
    double a = SelSnapAngle(DrawVectorAngle(p0, p), AppIni.AnglePitch);
    // Many pointer moves fall on the same snapped angle; leaving early spares a full rotation and
    // avoids flicker.
    if (a == g_tf.angle)
        return 1;
    ShowPreviews(0);
    PenPointsSet(1, x, y);
    g_tf.angle = a;
    ShowPreviews(1);
    AttrShowPosSize(x, y, (int)0x80000000, (int)0x80000000);
    return 1;
}

// Every move during the drag redraws, because any shift of the end point changes the gradation.
int ToolGradatMove(HWND v, int x, int y, int inside)
{
    (void)v, (void)inside;
    if (PenPointsCount() < 2)
        return 1;
    ShowPreviews(0);
    PenPointsSet(1, x, y);
    g_tf.angle = 0;
    ShowPreviews(1);
    AttrShowPosSize(x, y, (int)0x80000000, (int)0x80000000);
    return 1;
}

// The order matters: the unfinished transform is dropped first, so the stamp writes the
// untransformed selection. The result is 0 if SelDrop keeps the selection floating for the new
// command.
static int TransformDeselect(void)
{
    TransformEnd(0);
    int r = ToolSelDeselect();
    CmdSetPrevious(g_tf.toolBefore);
    g_tf.command = 13;
    return r;
}

int ToolRotateDeselect(void) { return TransformDeselect(); }
int ToolGradatDeselect(void) { return TransformDeselect(); }

// The tool has a cursor of its own only while points exist, that is during a drag; otherwise 0
// leaves the choice to the caller.
int ToolRotateCursor(int x, int y)
{
    (void)x, (void)y;
    return PenPointsCount() > 0 ? CurGet(0, "Rotate2Cur") : 0;
}

// ---------------------------------------------------------------- cut, copy, paste

// The previous command with a pending transform dropped; 0 (and the message) without a
// floating image or when the previous command is not a selection tool.
static int EditTarget(const char *capEn, const char *capJa)
{
    int p = CmdGetPrevious();
    // A pending Rotate or Gradation is not a valid target, so it is dropped and the selection tool
    // from before it takes its place, also as the previous command.
    if (p == 5 || p == 88) {
        p = g_tf.toolBefore;
        TransformEnd(0);
        CmdSetPrevious(p);
    }
    if (!SelHasFloating()) {
        Warn("No selected data", "選択されてません。", capEn, capJa);
        return 0;
    }
    return IsSelKind(p) ? p : 0;
}

// Stores the images at natural size together with the shown size, so a selection shrunk on screen
// keeps its full detail in the buffer.
static int StoreSelection(void)
{
    FloatingSelection *s = SelState();
    ViewRecord *v = ViewCurrent();
    KomaRecord *k = v ? DocGetFrame(v->document, v->frame) : nullptr;
    BYTE key[3];
    SelKeyTriple(k, key);
    return CopyBufStore(s->image, s->maskImage, s->alpha, s->width, s->height, s->naturalWidth, s->naturalHeight,
                        k && (k->flags & KOMA_TRANSPARENT), key);
}

int SelCutRun(void)
{
    int p = EditTarget("Cut", "切り取り");
    if (!p)
        return 0;
    // The selection tool is made current again first, because SelDrop refuses to work while some
    // other commands are current.
    CmdSelect(p);
    // Storing comes before freeing: if the buffer cannot take the picture, the selection stays as
    // it is and nothing is lost.
    if (!StoreSelection())
        return 0;
    FloatingSelection *s = SelState();
    // ToolSelDeselect clears the group view, so the group's frame has to be noted before that
    // call.
    int groupOpen = s->groupView != nullptr, groupDoc = s->groupDoc, groupFrame = s->groupFrame;
    TileImageFree(s->image);
    TileImageFree(s->maskImage);
    PlaneFree(s->alpha);
    // With a null image SelDrop returns before it stamps or closes the group. The area emptied by
    // the lift therefore stays empty, and the group is closed here instead.
    s->image = s->maskImage = nullptr;
    s->alpha = nullptr;
    SelFreeMasked();
    s->naturalWidth = s->naturalHeight = 0;
    PenPointsClear();
    // The two corners give SelHideOutline, reached through ToolSelDeselect, the box it has to take
    // off the screen.
    PenPointsAdd(s->x, s->y);
    PenPointsAdd(s->x + s->width - 1, s->y + s->height - 1);
    int r = ToolSelDeselect();
    // The lift (whose cut patch emptied the area) is the Cut's undo step: its group ends
    // on the frame it was opened on, not on whatever view is current after a move.
    if (r && groupOpen)
        HistEndGroup(groupDoc, groupFrame);
    return r;
}

// The selection stays floating and the frame is not touched, so no history step is involved.
int SelCopyRun(void)
{
    if (!EditTarget("Copy", "コピー"))
        return 0;
    return StoreSelection();
}

void ToolCutRun(void) { SelCutRun(); }
void ToolCopyRun(void) { SelCopyRun(); }

int SelPasteRun(void)
{
    if (!CopyBufCanPaste()) {
        Warn("No image data on clip board.", "クリップボードに画像データは、ありません。", "Paste", "張り付け");
        return 0;
    }
    ViewRecord *v = ViewCurrent();
    DocRecord *d = v ? DocGet(v->document) : nullptr;
    // With no frame to paste into, the picture becomes a new document. The flat bitmap remains
    // owned here and is freed whatever DocNew returns.
    if (!v || !d || d->frameCount == 0) {
        BMIF *flat = nullptr;
        if (!CopyBufLoadFlat(&flat)) {
            if (CopyBufLastError() == COPYBUF_DAMAGED)
                Warn("The picture to paste is damaged; nothing was pasted.",
                     "貼り付ける画像が壊れているため、貼り付けませんでした。", "Paste", "張り付け");
            return 0;
        }
        int r = DocNew(AppMainWindow(), 2, flat, 1);
        RasFree(flat);
        return r;
    }
    int tool = CmdGetPrevious();
    int before = tool;
    // A transform counts as the selection tool it was started from, and a command that is no
    // selection tool falls back to the rectangle, so the pasted picture has a valid kind.
    if (tool == 5 || tool == 88)
        tool = g_tf.toolBefore;
    if (!IsSelKind(tool))
        tool = 13;
    // A selection still floating must be stamped before its images are replaced below: directly if
    // the tool stays the same, through TransformDeselect if a transform was current.
    CmdSelect(tool);
    if (tool == before)
        ToolSelDeselect();
    else if (before == 5 || before == 88)
        TransformDeselect();
    FloatingSelection *s = SelState();
    TileImage *img = nullptr, *msk = nullptr;
    Plane *alf = nullptr;
    int w = 0, h = 0;
    // Loading goes into local pointers, so a failure leaves the fields of the selection alone.
    if (!CopyBufLoad(&img, &msk, &alf, &w, &h)) {
        if (CopyBufLastError() == COPYBUF_DAMAGED)
            Warn("The picture to paste is damaged; nothing was pasted.",
                 "貼り付ける画像が壊れているため、貼り付けませんでした。", "Paste", "張り付け");
        CmdSetPrevious(tool);
        return 0;
    }
    TileImageFree(s->image);
    TileImageFree(s->maskImage);
    PlaneFree(s->alpha);
    s->image = img, s->maskImage = msk, s->alpha = alf;
    s->naturalWidth = w, s->naturalHeight = h;
    s->kind = tool;
    SelFreeMasked();
    // The view is read again, since the tool switch and the stamp have run in between.
    v = ViewCurrent();
    KomaRecord *k = DocGetFrame(v->document, v->frame);
    // View position 0 plus the scroll offset is the first visible image pixel, so the picture
    // lands in the visible corner and not at the frame's origin.
    int x = ViewToImage(v, 0) + v->scrollX, y = ViewToImage(v, 0) + v->scrollY;
    if (w > k->width || h > k->height) {
        int answer = ZlvMsgBox(AppMainWindow(),
                               Text("The image of the clip board is bigger than the present image size.\nDo you want "
                                    "to enlarge present image size?",
                                    "クリップボードの画像は、現在の画像サイズより大きいです。\n現在の画像サイズを大き"
                                    "くしますか？"),
                               Text("Paste", "張り付け"), MB_YESNO, AppIsJapanese());
        if (answer == IDYES) {
            // Each side grows only if it has to: a 200 x 150 picture pasted into a 100 x 300 frame
            // makes it 200 x 300.
            int nw = w > k->width ? w : k->width, nh = h > k->height ? h : k->height;
            BYTE key[3];
            SelKeyTriple(k, key);
            TileImage *ni = nullptr;
            Plane *np = nullptr;
            int resampled = 0;
            if (FxResizeImage(&ni, &np, k->image, k->alpha, nw, nh, k->width, k->height, 0, 0,
                              (k->flags & KOMA_TRANSPARENT) != 0, key, &resampled)) {
                if (k->flags & KOMA_TRANSPARENT)
                    k->keyColor = RGB(key[2], key[1], key[0]);
                // The history gets the old image and alpha before the frame's pointers are
                // overwritten; they are not freed here.
                HistAddResize(v->document, v->frame, k->image, k->alpha, nw, nh, 0, 0);
                k->image = ni, k->alpha = np, k->width = nw, k->height = nh;
                DocFitCanvas(v->document);
                ViewRefreshFrom(v->document, v->frame, 0);
            }
            // The picture is shifted back until it fits the enlarged frame: with frame width 300,
            // picture width 200 and x at 150, x becomes 100.
            if (x + w > k->width)
                x = k->width - w;
            if (y + h > k->height)
                y = k->height - h;
        }
    }
    // In this display mode view positions include the frame's own offset, so it is taken off and
    // the corner is held inside the frame. SelHitTest adds the same offset the other way round.
    if (ViewShowsBefore(v)) {
        x -= k->x, y -= k->y;
        x = x < 0 ? 0 : x >= k->width ? k->width - 1 : x;
        y = y < 0 ? 0 : y >= k->height ? k->height - 1 : y;
    }
    s->x = x, s->y = y, s->width = w, s->height = h;
    s->floating = 1;
    PenPointsClear();
    ToolPreviewShowSelFrame(v, x, y, w, h, 1);
    SelShowFloating(v, x, y, w, h, 1);
    // A paste lifts nothing, so SelCutSource does not run; the views and the history group it
    // would have set up are set here, and SelDrop later closes that group with the stamp.
    s->groupView = s->placedView = s->shownView = v;
    s->groupDoc = v->document, s->groupFrame = v->frame;
    HistBeginGroup(v->document, v->frame);
    s->shownWidth = w, s->shownHeight = h;
    AttrShowPosSize(x, y, w, h);
    CmdSetPrevious(tool);
    s->committedX = x, s->committedY = y;
    CmdRedrawAllButtons();
    return 1;
}

void ToolPasteRun(void) { SelPasteRun(); }

// ---------------------------------------------------------------- select all, reverse

int SelAllRun(void)
{
    ViewRecord *v = ViewCurrent();
    KomaRecord *k = v ? DocGetFrame(v->document, v->frame) : nullptr;
    if (!k)
        return 0;
    // The rectangle tool is selected first because ToolSelDown takes its kind from the current
    // command.
    CmdSelect(13);
    CmdSetPrevious(13);
    // The command plays a complete drag from corner to corner. A null window makes the handlers
    // use the current view, and the inclusive end point width - 1, height - 1 covers the whole
    // frame.
    if (!ToolSelDown(nullptr, 0, 0, 1))
        return 0;
    if (!ToolSelMove(nullptr, k->width - 1, k->height - 1, 1))
        return 0;
    if (!ToolSelUp(nullptr, k->width - 1, k->height - 1, 1))
        return 0;
    return 1;
}

void ToolSelAllRun(void) { SelAllRun(); }

int SelReverseRun(void)
{
    ViewRecord *v = ViewCurrent();
    KomaRecord *k = v ? DocGetFrame(v->document, v->frame) : nullptr;
    FloatingSelection *s = SelState();
    if (!k)
        return 0;
    // The reverse of no selection is the whole frame.
    if (!s->image)
        return SelAllRun();
    // The rectangle is noted now because ToolSelDeselect sets the width and height to zero.
    int rx = s->x, ry = s->y, rw = s->width, rh = s->height;
    SelMaskedCopyRefresh(s->image, s->maskImage, s->alpha, &s->maskedImage, &s->maskedMask, &s->maskedAlpha,
                         &s->maskedCopyType, &s->maskedBackColour);
    // The mask is taken at shown size to match frame pixels one to one, with smoothing not
    // allowed, so no grey edge arises from it.
    TileImage *scaled = SelScaleImage(s->maskedMask, rw, rh, 0, v->document, v->frame);
    BMIF *maskDib = scaled ? TileImageToDib(scaled) : nullptr;
    TileImageFree(scaled);
    if (!maskDib)
        return 0;
    // The old selection goes back into the frame first, so the new one is lifted from a complete
    // picture.
    CmdSelect(CmdGetPrevious());
    ToolSelDeselect();
    k = DocGetFrame(v->document, v->frame);
    int fw = k->width, fh = k->height;
    // One byte per frame pixel, top row first: 0 will belong to the new selection, 255 belonged to
    // the old one and stays out.
    BYTE *map = (BYTE *)RasMalloc(fw * fh);
    if (!map) {
        RasFree(maskDib);
        return 0;
    }
    memset(map, 0, (size_t)fw * fh);
    size_t stride = (size_t)RasStride(rw, 24);
    const BYTE *mb = RasBmifBits(maskDib);
    for (int row = 0; row < rh; row++)
        for (int col = 0; col < rw; col++) {
            int fx = rx + col, fy = ry + row;
            if (fx < 0 || fy < 0 || fx >= fw || fy >= fh)
                continue;
            if (mb[(size_t)(rh - 1 - row) * stride + 3 * col] == 0)
                map[(size_t)fy * fw + fx] = 255;
        }
    RasFree(maskDib);
    // The bounds start inside out, so the first unselected pixel sets all four. If there is none,
    // x1 stays at -1: the old selection covered the frame and nothing is left to select.
    int x0 = fw, y0 = fh, x1 = -1, y1 = -1;
    for (int y = 0; y < fh; y++)
        for (int x = 0; x < fw; x++)
            if (!map[(size_t)y * fw + x]) {
                x0 = x < x0 ? x : x0, x1 = x > x1 ? x : x1;
                y0 = y < y0 ? y : y0, y1 = y > y1 ? y : y1;
            }
    if (x1 < 0) {
        RasFree(map);
        return 0;
    }
    int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    BMIF *grey = RasCreateClearBMIFStruct(1, 24, bw, bh);
    if (grey) {
        BYTE *gb = RasBmifBits(grey);
        size_t gs = (size_t)RasStride(bw, 24);
        // The three colour bytes of a pixel get the same value, which makes black for selected and
        // white for outside, and the rows are turned back to bottom-up order.
        for (int row = 0; row < bh; row++)
            for (int col = 0; col < bw; col++)
                memset(gb + (size_t)(bh - 1 - row) * gs + 3 * col, map[(size_t)(y0 + row) * fw + x0 + col], 3);
    }
    RasFree(map);
    if (!grey)
        return 0;
    BusySet(v->window, 1);
    TileImage *img = TileImageCloneRect(k->image, x0, y0, bw, bh);
    TileImage *msk = TileImageFromDib(grey);
    RasFree(grey);
    if (!img || !msk) {
        TileImageFree(img);
        TileImageFree(msk);
        BusySet(v->window, 0);
        return 0;
    }
    TileImageFree(s->image);
    TileImageFree(s->maskImage);
    PlaneFree(s->alpha);
    s->image = img, s->maskImage = msk;
    s->alpha = k->alpha ? PlaneCloneRect(k->alpha, x0, y0, bw, bh) : PlaneCreateFilled(bw, bh, 255);
    s->x = x0, s->y = y0, s->width = s->naturalWidth = bw, s->height = s->naturalHeight = bh;
    s->floating = 1;
    s->kind = CmdGetCurrent();
    SelFreeMasked();
    // This empties the lifted area and opens the history group, so position, size, image and mask
    // must be set before it.
    SelCutSource(v);
    BusySet(v->window, 0);
    s->shownWidth = bw, s->shownHeight = bh;
    AttrShowPosSize(x0, y0, bw, bh);
    ToolPreviewShowSelFrame(v, x0, y0, bw, bh, 1);
    SelShowFloating(v, x0, y0, bw, bh, 1);
    s->placedView = v;
    s->committedX = x0, s->committedY = y0;
    return 0;
}

void ToolSelReverseRun(void) { SelReverseRun(); }

// ---------------------------------------------------------------- mirrors

static int Mirror(int upsideDown)
{
    FloatingSelection *s = SelState();
    if (!s->image)
        return 0;
    ViewRecord *v = ViewCurrent();
    // Hidden and shown again around the change, so the preview is rebuilt from the mirrored
    // images.
    SelShowFloating(v, s->x, s->y, s->width, s->height, 0);
    // The images are mirrored in place, which the masked copies cannot notice by themselves;
    // dropping them forces new ones at the next display.
    SelFreeMasked();
    DrawMirror(s->image, upsideDown);
    if (s->maskImage)
        DrawMirror(s->maskImage, upsideDown);
    if (s->alpha) {
        // The plane has the natural size of the images, not the size shown on screen.
        int w = s->naturalWidth, h = s->naturalHeight;
        BYTE *b = PlaneToBytes(s->alpha);
        BYTE *f = b ? (BYTE *)RasMalloc(w * h) : nullptr;
        if (f) {
            // Upside down exchanges rows, otherwise columns: with a width of 4, column 0 is read
            // from column 3. A second buffer is needed because reading and writing the same one
            // would overwrite bytes still to be read.
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    f[(size_t)y * w + x] = upsideDown ? b[(size_t)(h - 1 - y) * w + x] : b[(size_t)y * w + w - 1 - x];
            Plane *p = PlaneFromBytes(w, h, f);
            if (p) {
                PlaneFree(s->alpha);
                s->alpha = p;
            }
        }
        RasFree(b);
        RasFree(f);
    }
    SelShowFloating(v, s->x, s->y, s->width, s->height, 1);
    return 1;
}

int SelMirrorRun(int upsideDown) { return Mirror(upsideDown); }
// The X mirror exchanges top and bottom and the Y mirror left and right: the letter names the axis
// that stays in place.
void ToolXMirrorRun(void) { Mirror(1); }
void ToolYMirrorRun(void) { Mirror(0); }
