/*
 * The effect commands: the Run handlers of the effect buttons and menu entries, the run of
 * an effect dialog over the current frame, the live preview every dialog shares, the
 * effects without a dialog (blur, negative, colour substitution) and the quarter-turn
 * rotation with its choice dialog.
 */
#include <stdio.h>
#include <string.h>

#include "../shell/shell.h"
#include "../shell/services.h"
#include "../shell/newpic.h"
#include "../views/views.h"
#include "../paint/draw_brush.h"
#include "hist.h"
#include "fx.h"
#include "fx_dlg.h"
#include "../paint/attr.h"


/* ---------------------------------------------------------------------------
 * Putting pictures into the frame
 * ------------------------------------------------------------------------- */

int FxPutFrameImage(int doc, int frame, BMIF *dib)
{
    // The picture is given away here: callers do not free dib afterwards, even on a 0 answer,
    // where they call DocDropQueuedImages instead.
    if (!dib)
        return 0;
    // the frame takes the picture at once; the store keeps the alpha plane of a picture
    // of the same size, so a preview never loses the frame's transparency
    int in = DocQueueFrameImage(doc, frame, dib);
    ViewDropDocCaches(doc);
    ViewInvalidateFrom(doc, frame);
    return in;
}

/* ---------------------------------------------------------------------------
 * The live preview
 * ------------------------------------------------------------------------- */

int FxPreviewBegin(FxPreview *p, FxComputeProc compute, int paramSize)
{
    // Zeroing first leaves source null on the early returns, so FxPreviewEnd after a failed begin
    // has nothing to free.
    memset(p, 0, sizeof *p);
    int doc = ViewCurrentDoc(), frame = ViewCurrentFrame();
    KomaRecord *k = DocGetFrame(doc, frame);
    // paramSize is the byte count FxPreviewShow later copies into p->shown, hence the upper limit.
    if (!k || !k->image || paramSize > FX_PARAMS_MAX)
        return 0;
    // a picture still waiting from before goes in first: the run starts from what the
    // frame really shows
    DocApplyQueuedImage(doc, frame);
    p->source = TileImageToDib(k->image);
    if (!p->source)
        return 0;
    p->doc = doc;
    p->frame = frame;
    p->compute = compute;
    p->paramSize = paramSize;
    return 1;
}

int FxPreviewShow(FxPreview *p, const void *params)
{
    if (!p->source || !p->compute)
        return 0;
    // The result is computed from the untouched source, not from the previous preview, so settings
    // do not pile up: offset 10 followed by offset 20 shows 20, not 30.
    BMIF *result = p->compute(p->source, params);
    if (!result)
        return 0; // the previous preview stays
    if (!FxPutFrameImage(p->doc, p->frame, result)) {
        // not in the frame: nothing waits behind the run's back
        DocDropQueuedImages();
        return 0;
    }
    // The parameters are remembered as raw bytes, and after the frame has taken the picture, so
    // that FxPreviewConfirm can tell whether the frame already shows them.
    memcpy(p->shown, params, p->paramSize);
    p->shownValid = 1;
    return 1;
}

// Answers 1 with the effect for params in the frame and source still held by the run, or 0 after
// the original picture has been put back.
int FxPreviewConfirm(FxPreview *p, const void *params)
{
    if (!p->source)
        return 0;
    KomaRecord *k = DocGetFrame(p->doc, p->frame);
    // The computation is skipped when a preview was shown, no picture is still waiting for the
    // frame and the parameters match byte for byte. A mismatch costs one more computation, not a
    // wrong picture.
    if (p->shownValid && k && !(k->queuedFlags & KOMA_QUEUED) && !memcmp(p->shown, params, p->paramSize))
        return 1;
    // the frame shows other parameters (a failed, stopped or missing preview): once more
    p->shownValid = 0;
    if (FxPreviewShow(p, params))
        return 1;
    FxPreviewRestore(p);
    return 0;
}

// Gives the original picture back to the frame. The pointer is cleared before the handover, so a
// second call does nothing and FxPreviewEnd cannot free a block the frame has received.
void FxPreviewRestore(FxPreview *p)
{
    BMIF *source = p->source;
    p->source = nullptr;
    p->shownValid = 0;
    if (source)
        FxPutFrameImage(p->doc, p->frame, source);
}

// Moves ownership of the original picture to the caller; FxPreviewEnd then finds null and leaves
// the block alone.
BMIF *FxPreviewTakeSource(FxPreview *p)
{
    BMIF *s = p->source;
    p->source = nullptr;
    return s;
}

// Frees the source if neither FxPreviewRestore nor FxPreviewTakeSource has moved it on. Calling it
// twice does no harm.
void FxPreviewEnd(FxPreview *p)
{
    if (p->source)
        RasFree(p->source);
    p->source = nullptr;
}

/* ---------------------------------------------------------------------------
 * Dialog helpers
 * ------------------------------------------------------------------------- */

void FxPlaceDialog(HWND dialog, const int32_t *x, const int32_t *y)
{
    if (*x == INI_NOT_PLACED)
        return;
    SetWindowPos(dialog, nullptr, *x, *y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FxStorePlace(HWND dialog, int32_t *x, int32_t *y)
{
    RECT r;
    // A hidden or minimised dialog keeps the stored position, because the rectangle of a minimised
    // window is not the place where the user put it.
    if (!IsWindowVisible(dialog) || IsIconic(dialog) || !GetWindowRect(dialog, &r))
        return;
    *x = r.left;
    *y = r.top;
}

void FxSetDlgInt(HWND dialog, int item, int value)
{
    char want[16], have[16];
    snprintf(want, sizeof want, "%d", value);
    have[0] = 0;
    GetDlgItemTextA(dialog, item, have, sizeof have);
    // The text is written just when it differs, since setting it sends another change notification
    // and moves the caret. The comparison is textual: "05" is replaced by "5" although the number
    // is the same.
    if (strcmp(want, have))
        SetDlgItemTextA(dialog, item, want);
}

void FxBarInit(HWND dialog, int bar, int min, int max, int pos)
{
    SetScrollParam(GetDlgItem(dialog, bar), SB_CTL, pos, min, max, 0, TRUE);
}

int FxBarPos(HWND dialog, int bar)
{
    int pos = 0;
    GetScrollParam(GetDlgItem(dialog, bar), SB_CTL, &pos, nullptr, nullptr, nullptr);
    return pos;
}

void FxEditToBar(HWND dialog, int edit, int bar, ZlvScrollProc callback)
{
    int min = 0, max = 0, pos = 0;
    HWND b = GetDlgItem(dialog, bar);
    GetScrollParam(b, SB_CTL, &pos, &min, &max, nullptr);
    int v = DlgReadIntItem(dialog, edit, min, max);
    // An unchanged value stops here, so an edit and a bar that update one another come to rest. A
    // changed one goes through the bar's message path with the callback, as if the thumb had been
    // moved.
    if (v != pos)
        ScrollMessageProc(b, SB_CTL, MAKEWPARAM(SB_THUMBPOSITION, v), callback, 1, 1, 0);
}

void FxMark(HWND dialog, int item, int on)
{
    CheckDlgButton(dialog, item, on ? BST_CHECKED : BST_UNCHECKED);
}

int FxMarked(HWND dialog, int item) { return IsDlgButtonChecked(dialog, item) == BST_CHECKED; }

/* ---------------------------------------------------------------------------
 * Running an effect
 * ------------------------------------------------------------------------- */

int FxRunDialog(BOOL (*effect)(HWND parent))
{
    // A true answer from the handler means that it ran, not that the picture changed: FxBlurFrame
    // and ColorPut return TRUE on failure too, and the view is then simply redrawn.
    int doc = ViewCurrentDoc();
    if (!effect || !DocGet(doc) || !DocHasFrames(doc))
        return 0;
    if (!effect(AppViewArea()))
        return 0;
    ViewInvalidateFrom(doc, ViewCurrentFrame());
    return 1;
}

void FxCmdAngle(void) { FxRunDialog(ChgAngleDlg); }
void FxCmdToneCurve(void) { FxRunDialog(ToneCurveDlg); }
void FxCmdColor(void) { FxRunDialog(ChgColorDlg); }
void FxCmdColsub(void) { FxRunDialog(ChgColCntDlg); }
void FxCmdEnbos(void) { FxRunDialog(EnbColorDlg); }
void FxCmdSharp(void) { FxRunDialog(ShpColorDlg); }
void FxCmdBokashi(void) { FxRunDialog(FxBlurFrame); }
void FxCmdColinv(void) { FxRunDialog(FxInvertFrame); }
void FxCmdOutlineExt(void) { FxRunDialog(FxOutlineFrame); }
void FxCmdColput(void) { FxRunDialog(FxColorPutFrame); }
void FxCmdMkBtn(void) { FxRunDialog(MkBtnDlg); }
void FxCmdMag(void) { FxRunMagDialog(1); }
void FxCmdSize(void) { FxRunMagDialog(0); }

/* ---------------------------------------------------------------------------
 * Effects without a dialog
 * ------------------------------------------------------------------------- */

/* The current frame's picture (after anything still waiting went in); null without one. */
static BMIF *CurrentPicture(int *doc, int *frame)
{
    *doc = ViewCurrentDoc();
    *frame = ViewCurrentFrame();
    KomaRecord *k = DocGetFrame(*doc, *frame);
    if (!k || !k->image)
        return nullptr;
    // The waiting picture goes in before the copy is taken, so the effect and its undo source
    // start from the latest picture. The returned DIB is a separate block that the caller owns.
    DocApplyQueuedImage(*doc, *frame);
    return TileImageToDib(k->image);
}

BOOL FxBlurFrame(HWND parent)
{
    int doc, frame;
    BMIF *source = CurrentPicture(&doc, &frame);
    BMIF *blurred = source ? FxBlurImage(source, 0) : nullptr;
    // the blurred picture is in the frame before the record is made, so a second blur,
    // a save or another effect reads it
    if (!blurred || !FxPutFrameImage(doc, frame, blurred)) {
        // On this path the source is still ours to free. On success it goes to HistAddBlur with
        // the record and must not be freed here.
        DocDropQueuedImages();
        if (source)
            RasFree(source);
        return TRUE;
    }
    HistAddBlur(doc, frame, 0, source);
    return TRUE;
}

static BOOL ColorPut(int mode)
{
    int doc, frame;
    BMIF *source = CurrentPicture(&doc, &frame);
    if (!source)
        return TRUE;
    // In mode 1 the background colour is the one replaced and the foreground colour the one put in
    // its place. The negative uses neither, so both are 0.
    COLORREF a = mode ? AttrGetBackColor() : 0, b = mode ? AttrGetForeColor() : 0;
    BMIF *result = FxColorPutImage(source, mode, a, b);
    if (!result && mode == 1)
        result = FxCopy24(source); // no pixel has the colour: the picture stays, the step is recorded
    if (!result || !FxPutFrameImage(doc, frame, result)) {
        DocDropQueuedImages();
        RasFree(source);
        return TRUE;
    }
    HistAddColorPut(doc, frame, mode, a, b, source);
    ViewRecord *view = ViewCurrent();
    KomaRecord *k = DocGetFrame(doc, frame);
    // The rectangle's right and bottom are inclusive: a frame 640 wide gives 0 to 639.
    if (view && k)
        ViewUpdateChangedRect(view, 0, 0, k->width - 1, k->height - 1);
    ViewInvalidateFrom(doc, frame);
    return TRUE;
}

BOOL FxInvertFrame(HWND parent) { return ColorPut(0); }
BOOL FxColorPutFrame(HWND parent) { return ColorPut(1); }

/* ---------------------------------------------------------------------------
 * Rotation
 * ------------------------------------------------------------------------- */

void FxRotateFrame(int degrees)
{
    int doc = ViewCurrentDoc(), frame = ViewCurrentFrame();
    KomaRecord *k = DocGetFrame(doc, frame);
    if (!k || !k->image)
        return;
    DocApplyQueuedImage(doc, frame);
    BMIF *dib = TileImageToDib(k->image);
    BYTE *alpha = k->alpha ? PlaneToBytes(k->alpha) : nullptr;
    TileImage *image = nullptr;
    Plane *plane = nullptr;
    // A frame with alpha whose plane could not be copied counts as a failure; going on would turn
    // the picture and silently drop its transparency.
    int ok = dib && (!k->alpha || alpha) && FxRotateWithAlpha(&image, &plane, dib, alpha, degrees);
    if (dib)
        RasFree(dib);
    if (alpha)
        RasFree(alpha);
    // Leaving before the group is opened keeps both the frame and the history as they were.
    if (!ok)
        return;
    HistBeginGroup(doc, frame);
    k = DocGetFrame(doc, frame);
    // The old picture and plane are handed to the record before k is overwritten below. They are
    // not freed here, so this call has to come before the assignments.
    HistAddResize(doc, frame, k->image, k->alpha, image->width, image->height, 0, 0);
    k = DocGetFrame(doc, frame);
    k->image = image;
    k->alpha = plane;
    // The sizes come from the turned picture because a quarter turn swaps them: 100 x 40 becomes
    // 40 x 100. That is also why the canvas is fitted afterwards.
    k->width = image->width;
    k->height = image->height;
    HistAddPatchFwd(doc, frame, image, plane, 0, 0, image->width, image->height, 1);
    HistEndGroup(doc, frame);
    DocFitCanvas(doc);
    ViewDropDocCaches(doc);
    DocRetitle(doc);
    MenuRefresh();
    ViewRefreshFrom(doc, frame, 0);
}

/* The choice dialog: three owner-drawn buttons with the turned thumbnails. */
static struct {
    // The button ids carry the angle: id 1162 + i stands for 90 x (i + 1) degrees, so 1163 means
    // 180. Thumbnail slots, drawing and the final rotation all depend on these ids being
    // consecutive.
    int chosen;              /* 1162, 1163 or 1164 */
    TileImage *thumbs[3];    /* the thumbnail turned by 90, 180, 270 degrees */
} g_angle;

static void AngleDrawButton(const DRAWITEMSTRUCT *d)
{
    HDC dc = d->hDC;
    RECT r = d->rcItem;
    int w = r.right - r.left, h = r.bottom - r.top;
    int pressed = (d->itemState & ODS_SELECTED) != 0;
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &r, face);
    int i = (int)d->CtlID - 1162;
    TileImage *t = i >= 0 && i < 3 ? g_angle.thumbs[i] : nullptr;
    if (t) {
        BMIF *dib = TileImageToDib(t);
        if (dib) {
            int p = pressed ? 1 : 0;
            // Centres the thumbnail inside a 7-pixel margin: a button 80 wide and a thumbnail 50
            // wide give (80 - 50 - 14) / 2 + 7 = 15 on either side. A pressed button shifts it by
            // one pixel.
            int x = (w - t->width - 14) / 2 + 7 + p, y = (h - t->height - 14) / 2 + 7 + p;
            const BITMAPINFO *bi = (const BITMAPINFO *)dib;
            const BYTE *bits = RasBmifBits(dib);
            UiDrawDib(dc, x, y, t->width, t->height, bi, bits, 0, 0, t->width, t->height);
            RasFree(dib);
        }
    }
    COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
    UiDrawBevel(dc, 0, 0, w, h, 2, pressed ? sh : hi, pressed ? hi : sh);
    // A button that is not chosen gets its frame in the face colour, which leaves the mark
    // invisible.
    COLORREF mark = (int)d->CtlID == g_angle.chosen ? DrawMarkColor() : GetSysColor(COLOR_BTNFACE);
    UiDrawShadeFrame(dc, 2, 2, w - 4, h - 4, 5, mark, mark);
}

static INT_PTR CALLBACK AngleDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        RECT r;
        GetClientRect(GetDlgItem(dlg, 1162), &r);
        // The limit is the button's shorter side less the two 7-pixel margins. Using one limit for
        // both directions lets the thumbnail fit after a quarter turn as well.
        int s = (r.right < r.bottom ? r.right : r.bottom) - 14;
        KomaRecord *k = DocGetFrame(ViewCurrentDoc(), ViewCurrentFrame());
        BMIF *pic = k && k->image ? TileImageToDib(k->image) : nullptr;
        if (pic && s > 0 && (k->width > s || k->height > s)) {
            // The smaller ratio keeps the proportions and fits both sides: with s = 50, a 200 x
            // 100 frame gets f = 0.25 and becomes 50 x 25. Smaller frames are not enlarged.
            double f = (double)s / k->width < (double)s / k->height ? (double)s / k->width : (double)s / k->height;
            int tw = (int)(k->width * f), th = (int)(k->height * f);
            // A very flat picture can truncate to 0: 1000 x 10 with s = 50 gives a height of 0.5,
            // which is raised to 1.
            BMIF *small = RasConvOneDataMagSize(pic, tw < 1 ? 1 : tw, th < 1 ? 1 : th, 2, nullptr);
            if (small) {
                RasFree(pic);
                pic = small;
            }
        }
        for (int i = 0; i < 3 && pic; i++) {
            Plane *none = nullptr;
            FxRotateWithAlpha(&g_angle.thumbs[i], &none, pic, nullptr, 90 * (i + 1));
        }
        if (pic)
            RasFree(pic);
        return TRUE;
    }
    case WM_DRAWITEM:
        AngleDrawButton((const DRAWITEMSTRUCT *)lp);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case 1162: case 1163: case 1164: {
            int old = g_angle.chosen;
            g_angle.chosen = LOWORD(wp);
            // Both buttons are redrawn, the old one to lose its mark and the new one to gain it.
            InvalidateRect(GetDlgItem(dlg, old), nullptr, FALSE);
            InvalidateRect(GetDlgItem(dlg, g_angle.chosen), nullptr, FALSE);
            return TRUE;
        }
        case IDOK: EndDialog(dlg, IDOK); return TRUE;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        }
        break;
    }
    return FALSE;
}

BOOL ChgAngleDlg(HWND parent)
{
    memset(&g_angle, 0, sizeof g_angle);
    g_angle.chosen = 1162;
    INT_PTR r = DialogBoxParamA(AppModule(), DlgMakeName("ChgAngleDlg"), parent, AngleDlgProc, 0);
    // The thumbnails are released after the modal dialog has returned, because its draw messages
    // read them until then.
    for (int i = 0; i < 3; i++)
        TileImageFree(g_angle.thumbs[i]);
    memset(g_angle.thumbs, 0, sizeof g_angle.thumbs);
    // Cancelling, or a dialog that could not be opened, leaves the frame unturned.
    if (r == IDOK)
        FxRotateFrame(g_angle.chosen == 1162 ? 90 : g_angle.chosen == 1163 ? 180 : 270);
    return TRUE;
}
