/*
 * The effect dialogs made of scroll bars, buttons and a list: colour tone, emboss,
 * sharpen, button form, colour count, and the outline extraction's run of the value
 * dialog. Each previews live through FxPreview (fx_dlg.h).
 */
#include <stdio.h>
#include <string.h>

#include "../shell/shell.h"
#include "../shell/services.h"
#include "../shell/newpic.h"
#include "hist.h"
#include "fx.h"
#include "fx_dlg.h"

/* ---------------------------------------------------------------------------
 * Colour tone
 * ------------------------------------------------------------------------- */

typedef struct ToneParams {
    int32_t mono;               /* 1 grey first */
    int32_t red, green, blue;   /* bar positions 1..511 (offset = position - 256) */
} ToneParams;

// Zeroed at the start of each run. The run has one unchanging source, so the grey copy stays valid
// for all its previews, and result outlives the dialog for FxAskColorChange to read.
static struct {
    int live;                   /* 1 as the effect (previews), 0 as a value dialog */
    FxPreview run;              /* the live run */
    BMIF *grey;                 /* the source's grey copy, made on first need */
    // The base that the brightness bar shifts from; moving brightness itself does not change it.
    int stored[3];              /* the channel positions set by hand (red, green, blue) */
    ToneParams result;          /* the confirmed values */
} g_tone;

// Beyond its parameters this depends on g_tone.grey: the first grey preview makes the copy, later
// ones reuse it and compute just the channel shift. The picture returned is separate from the
// cached copy, and null means the copy or the shift failed.
static BMIF *ToneCompute(const BMIF *source, const void *params)
{
    const ToneParams *p = (const ToneParams *)params;
    const BMIF *from = source;
    if (p->mono) {
        if (!g_tone.grey)
            g_tone.grey = RasCreateMonoChgBMIF(source);
        if (!g_tone.grey)
            return nullptr;
        from = g_tone.grey;
    }
    // Positions become signed offsets: 1 gives -255, 256 gives 0 and 511 gives 255.
    return RasCreateColorChgBMIF(from, p->red - 256, p->green - 256, p->blue - 256);
}

// The brightness bar (1115) is not read because ToneBarMoved has already worked its shift into the
// three channel bars.
static void ToneRead(HWND dlg, ToneParams *p)
{
    p->mono = FxMarked(dlg, 1107);
    p->red = FxBarPos(dlg, 1112);
    p->green = FxBarPos(dlg, 1113);
    p->blue = FxBarPos(dlg, 1114);
}

static void TonePreview(HWND dlg)
{
    // The value dialog takes no frame picture, so its run is all zeros and must not reach
    // FxPreviewShow.
    if (!g_tone.live)
        return;
    ToneParams p;
    ToneRead(dlg, &p);
    FxPreviewShow(&g_tone.run, &p);
}

// Puts bars, edits and the stored hand settings back to neutral together; if stored[] were left
// behind, the next brightness move would bring the old channel values back. It does not preview,
// so the caller does that where needed.
static void ToneReset(HWND dlg)
{
    for (int i = 0; i < 3; i++) {
        FxBarInit(dlg, 1112 + i, 1, 511, 256);
        g_tone.stored[i] = 256;
    }
    FxBarInit(dlg, 1115, 1, 1023, 512);
    for (int i = 0; i < 4; i++)
        SetDlgItemTextA(dlg, 1108 + i, "0");
}

// Channel bars record a hand setting, while the brightness bar derives all three channels from
// those settings. Both paths end in one preview of the resulting positions.
static int WINAPI ToneBarMoved(HWND bar, int kind, WPARAM wp, int pos)
{
    HWND dlg = GetParent(bar);
    int id = GetDlgCtrlID(bar);
    if (id >= 1112 && id <= 1114) {
        g_tone.stored[id - 1112] = pos;
        FxSetDlgInt(dlg, 1108 + (id - 1112), pos - 256);
        // Brightness returns to its middle because the new hand setting already includes any shift
        // it had applied; otherwise its next move would add that shift again.
        FxBarInit(dlg, 1115, 1, 1023, 512);
        SetDlgItemTextA(dlg, 1111, "0");
    } else if (id == 1115) {
        // brightness moves every channel from the last hand setting
        for (int i = 0; i < 3; i++) {
            // Computed from the hand setting, not the bar's present position, so clamping loses
            // nothing. With red stored at 400, brightness 700 gives 588, clamped to 511, and going
            // back to 512 gives 400 again.
            int v = g_tone.stored[i] + pos - 512;
            v = v < 1 ? 1 : v > 511 ? 511 : v;
            FxBarInit(dlg, 1112 + i, 1, 511, v);
            FxSetDlgInt(dlg, 1108 + i, v - 256);
        }
        // Shown as a whole percentage of the half range, truncated toward zero: 768 gives 50, 512
        // gives 0 and 1023 gives 99.
        FxSetDlgInt(dlg, 1111, (pos * 100 - 51200) / 512);
    }
    TonePreview(dlg);
    return 1;
}

static INT_PTR CALLBACK ToneDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        FxPlaceDialog(dlg, &AppIni.ColorChangeOptionX, &AppIni.ColorChangeOptionY);
        FxMark(dlg, 1106, 1);
        // No preview is needed here, since neutral values leave the frame's picture as it is.
        ToneReset(dlg);
        return TRUE;
    case WM_MOVE:
        FxStorePlace(dlg, &AppIni.ColorChangeOptionX, &AppIni.ColorChangeOptionY);
        return FALSE;
    case WM_HSCROLL:
    case WM_VSCROLL:
        ScrollMessageProc((HWND)lp, SB_CTL, wp, ToneBarMoved, 1, 1, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case 1106:
        case 1107:
            // Clicking the mode already marked does nothing, so the channel settings survive; a
            // real change of mode resets them before the preview.
            if (!FxMarked(dlg, LOWORD(wp))) {
                FxMark(dlg, 1106, LOWORD(wp) == 1106);
                FxMark(dlg, 1107, LOWORD(wp) == 1107);
                ToneReset(dlg);
                TonePreview(dlg);
            }
            return TRUE;
        case IDOK: {
            ToneParams p;
            ToneRead(dlg, &p);
            g_tone.result = p;
            // Colour mode with all channels at 256 changes nothing, so OK is turned into Cancel
            // and no undo record is made. Grey mode counts as a change even with neutral channels.
            EndDialog(dlg, !p.mono && p.red == 256 && p.green == 256 && p.blue == 256 ? IDCANCEL : IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Runs the dialog either as the effect or just to ask for values, and returns 1 when it closed
// with IDOK. A dialog that could not be created gives another result and is treated as Cancel.
static int ToneRun(HWND parent, int live)
{
    memset(&g_tone, 0, sizeof g_tone);
    g_tone.live = live;
    if (live && !FxPreviewBegin(&g_tone.run, ToneCompute, sizeof(ToneParams)))
        return 0;
    INT_PTR r = DialogBoxParamA(AppModule(), DlgMakeName("ChgColorDlg"), parent, ToneDlgProc, 0);
    if (live) {
        ToneParams *p = &g_tone.result;
        // The confirmation must come before the source is handed over, because it may have to
        // compute from that source again.
        if (r == IDOK && FxPreviewConfirm(&g_tone.run, p))
            HistAddColorChange(g_tone.run.doc, g_tone.run.frame, p->mono, p->red - 256, p->green - 256,
                               p->blue - 256, FxPreviewTakeSource(&g_tone.run));
        else
            FxPreviewRestore(&g_tone.run);
        FxPreviewEnd(&g_tone.run);
    }
    // Freed after the confirmation, which may still need the grey copy.
    if (g_tone.grey)
        RasFree(g_tone.grey);
    g_tone.grey = nullptr;
    return r == IDOK;
}

BOOL ChgColorDlg(HWND parent)
{
    ToneRun(parent, 1);
    return TRUE;
}

// Returns 0 and leaves the outputs untouched on Cancel or on OK with neutral values. colour is the
// inverse of the grey mark, and the three channels are offsets from -255 to 255.
int FxAskColorChange(HWND parent, int *colour, int *red, int *green, int *blue)
{
    if (!ToneRun(parent, 0))
        return 0;
    *colour = !g_tone.result.mono;
    *red = g_tone.result.red - 256;
    *green = g_tone.result.green - 256;
    *blue = g_tone.result.blue - 256;
    return 1;
}

/* ---------------------------------------------------------------------------
 * Emboss, sharpen and the button form: bars with edits
 * ------------------------------------------------------------------------- */

typedef struct EmbossParams { int32_t force, oil, offset, right, down, depth; } EmbossParams;
// The parameter records hold nothing but int32_t fields, so they have no padding and can be
// handled as plain bytes.
typedef struct SharpParams { int32_t force, strength; } SharpParams;
typedef struct ButtonParams { int32_t delta, width; } ButtonParams;

static BMIF *EmbossCompute(const BMIF *s, const void *q)
{
    const EmbossParams *p = (const EmbossParams *)q;
    return FxEmbossImage(s, p->force, p->oil, p->offset, p->right, p->down, p->depth);
}
static BMIF *SharpCompute(const BMIF *s, const void *q)
{
    const SharpParams *p = (const SharpParams *)q;
    return FxSharpenImage(s, p->force, p->strength);
}
static BMIF *ButtonCompute(const BMIF *s, const void *q)
{
    const ButtonParams *p = (const ButtonParams *)q;
    return FxButtonImage(s, p->delta, p->width);
}

// These values index the three tables in BarsRun, so their order must match.
enum { BarsEmboss, BarsSharp, BarsButton };

static struct {
    int kind;                   /* Bars* */
    FxPreview run;              /* the live run */
    // A counter because the guards nest: an edit change raises it, then BarsBarMoved raises and
    // lowers it again while the outer guard must still hold.
    int editing;                /* >0 while the dialog writes an edit itself */
    BYTE params[FX_PARAMS_MAX]; /* the values read at OK */
} g_bars;

// Fills the record that belongs to g_bars.kind, so out must have room for that type. FxPreview
// then uses the size given for the same kind in BarsRun.
static void BarsRead(HWND dlg, void *out)
{
    if (g_bars.kind == BarsEmboss) {
        EmbossParams *p = (EmbossParams *)out;
        p->force = FxMarked(dlg, 40042);
        p->oil = FxMarked(dlg, 40040);
        p->offset = FxBarPos(dlg, 1153);
        // The four direction buttons become two flags: 1148 sets neither, 1149 right, 1150 down
        // and 1151 both.
        p->right = FxMarked(dlg, 1149) || FxMarked(dlg, 1151);
        p->down = FxMarked(dlg, 1150) || FxMarked(dlg, 1151);
        p->depth = FxBarPos(dlg, 1154);
    } else if (g_bars.kind == BarsSharp) {
        SharpParams *p = (SharpParams *)out;
        p->force = FxMarked(dlg, 40042);
        p->strength = FxBarPos(dlg, 1153);
    } else {
        ButtonParams *p = (ButtonParams *)out;
        p->delta = FxBarPos(dlg, 1153);
        p->width = FxBarPos(dlg, 1154);
    }
}

static void BarsPreview(HWND dlg)
{
    BYTE p[FX_PARAMS_MAX] = {0};
    BarsRead(dlg, p);
    FxPreviewShow(&g_bars.run, p);
}

// Pairs bar 1153 with edit 1152 and bar 1154 with edit 1155; the reverse mapping is in the
// EN_CHANGE branch of BarsDlgProc.
static int EditOfBar(int bar) { return bar == 1153 ? 1152 : bar == 1154 ? 1155 : 0; }

static int WINAPI BarsBarMoved(HWND bar, int kind, WPARAM wp, int pos)
{
    HWND dlg = GetParent(bar);
    // Writing the edit makes it send EN_CHANGE during the call; without the guard that would feed
    // the number back into the bar and preview again.
    g_bars.editing++;
    FxSetDlgInt(dlg, EditOfBar(GetDlgCtrlID(bar)), pos);
    g_bars.editing--;
    BarsPreview(dlg);
    return 1;
}

static void BarsSetPair(HWND dlg, int bar, int min, int max, int pos)
{
    FxBarInit(dlg, bar, min, max, pos);
    g_bars.editing++;
    FxSetDlgInt(dlg, EditOfBar(bar), pos);
    g_bars.editing--;
}

// Greys out the offset bar and its edit while 40040 is marked. BarsRead still takes the bar's
// position into the record.
static void OilState(HWND dlg)
{
    int oil = FxMarked(dlg, 40040);
    EnableWindow(GetDlgItem(dlg, 1153), !oil);
    EnableWindow(GetDlgItem(dlg, 1152), !oil);
}

static INT_PTR CALLBACK BarsDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    // Emboss and the button form share one remembered position; sharpen has its own.
    int32_t *px = g_bars.kind == BarsSharp ? &AppIni.SharpOptionX : &AppIni.EnbosOptionX;
    int32_t *py = g_bars.kind == BarsSharp ? &AppIni.SharpOptionY : &AppIni.EnbosOptionY;
    switch (msg) {
    case WM_INITDIALOG:
        FxPlaceDialog(dlg, px, py);
        if (g_bars.kind == BarsEmboss) {
            FxMark(dlg, 1151, 1);
            BarsSetPair(dlg, 1154, 1, 20, 1);
            BarsSetPair(dlg, 1153, 0, 255, 128);
        } else if (g_bars.kind == BarsSharp) {
            BarsSetPair(dlg, 1153, 1, 20, 1);
            SetDlgItemTextA(dlg, 1058, "20");
        } else {
            int delta, width;
            // Starting values for the button form come from the settings of the last confirmed
            // run.
            FxButtonStart(AppIni.mkBtnColosub, AppIni.mkBtnBorderW, &delta, &width);
            BarsSetPair(dlg, 1154, 1, 1024, width);
            BarsSetPair(dlg, 1153, 1, 255, delta);
        }
        // Unlike colour tone, these effects are shown as soon as the dialog opens, at their
        // starting values.
        BarsPreview(dlg);
        return TRUE;
    case WM_MOVE:
        FxStorePlace(dlg, px, py);
        return FALSE;
    case WM_HSCROLL:
    case WM_VSCROLL:
        ScrollMessageProc((HWND)lp, SB_CTL, wp, BarsBarMoved, 1, 1, 0);
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wp);
        switch (id) {
        case 1148: case 1149: case 1150: case 1151:
            if (!FxMarked(dlg, id)) {
                for (int i = 1148; i <= 1151; i++)
                    FxMark(dlg, i, i == id);
                BarsPreview(dlg);
            }
            return TRUE;
        case 40040:
        case 40042:
            FxMark(dlg, id, !FxMarked(dlg, id));
            OilState(dlg);
            BarsPreview(dlg);
            return TRUE;
        case IDOK:
            // The values are read while the controls still exist; after EndDialog, BarsRun works
            // from this copy.
            memset(g_bars.params, 0, sizeof g_bars.params);
            BarsRead(dlg, g_bars.params);
            EndDialog(dlg, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        case 1152:
        case 1155:
            // Reacts to typing alone. The number goes through the bar, so BarsBarMoved does the
            // preview just as for a dragged bar.
            if (HIWORD(wp) == EN_CHANGE && !g_bars.editing) {
                g_bars.editing++;
                FxEditToBar(dlg, id, id == 1152 ? 1153 : 1154, BarsBarMoved);
                g_bars.editing--;
            }
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

// Common run of the three bar dialogs: take the source, show the dialog, then either confirm and
// record or restore. Without a frame picture it ends before any dialog appears.
static BOOL BarsRun(HWND parent, int kind)
{
    static const char *const names[] = {"EnbColorDlg", "ShpColorDlg", "MkBtnDlg"};
    static const FxComputeProc computes[] = {EmbossCompute, SharpCompute, ButtonCompute};
    static const int sizes[] = {sizeof(EmbossParams), sizeof(SharpParams), sizeof(ButtonParams)};
    memset(&g_bars, 0, sizeof g_bars);
    g_bars.kind = kind;
    if (!FxPreviewBegin(&g_bars.run, computes[kind], sizes[kind]))
        return TRUE;
    INT_PTR r = DialogBoxParamA(AppModule(), DlgMakeName(names[kind]), parent, BarsDlgProc, 0);
    FxPreview *run = &g_bars.run;
    if (r == IDOK && FxPreviewConfirm(run, g_bars.params)) {
        BMIF *source = FxPreviewTakeSource(run);
        if (kind == BarsEmboss) {
            const EmbossParams *p = (const EmbossParams *)g_bars.params;
            HistAddEmboss(run->doc, run->frame, p->force, p->oil, p->offset, p->right, p->down, p->depth, source);
        } else if (kind == BarsSharp) {
            const SharpParams *p = (const SharpParams *)g_bars.params;
            HistAddSharpen(run->doc, run->frame, p->force, p->strength, source);
        } else {
            const ButtonParams *p = (const ButtonParams *)g_bars.params;
            HistAddButton(run->doc, run->frame, p->delta, p->width, source);
            // The settings are updated after a successful confirmation, so a cancelled run leaves
            // the next starting values alone.
            AppIni.mkBtnColosub = p->delta;
            AppIni.mkBtnBorderW = p->width;
        }
    } else {
        // Reached on Cancel, when the dialog could not be created, and when the confirmation
        // failed.
        FxPreviewRestore(run);
    }
    FxPreviewEnd(run);
    return TRUE;
}

BOOL EnbColorDlg(HWND parent) { return BarsRun(parent, BarsEmboss); }
BOOL ShpColorDlg(HWND parent) { return BarsRun(parent, BarsSharp); }
BOOL MkBtnDlg(HWND parent) { return BarsRun(parent, BarsButton); }

/* ---------------------------------------------------------------------------
 * Colour count
 * ------------------------------------------------------------------------- */

const int16_t FxColorDepths[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 24, 32};

typedef struct DepthParams { int32_t bits; } DepthParams;

static BMIF *DepthCompute(const BMIF *s, const void *q)
{
    return FxConvertDibDepth(s, ((const DepthParams *)q)->bits);
}

static struct {
    int live;          /* 1 the effect, 0 the value dialog */
    FxPreview run;     /* the live run */
    // Starts at 0, which matches the first list entry and the untouched frame.
    int lastBits;      /* depth of the last preview */
    int chosen;        /* depth chosen at OK or Cancel */
} g_depth;

// The value dialog leaves out the "keep" entry, so its list is shifted by one: index 0 means 1 bit
// there but "keep" in the live dialog. No selection gives -1.
static int DepthOfSelection(HWND dlg)
{
    int i = (int)SendDlgItemMessageA(dlg, 1117, CB_GETCURSEL, 0, 0);
    int first = g_depth.live ? 0 : 1;
    if (i < 0 || i + first >= 12)
        return -1;
    return FxColorDepths[i + first];
}

static INT_PTR CALLBACK DepthDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        int ja = AppIsJapanese();
        for (int i = g_depth.live ? 0 : 1; i < 12; i++) {
            char text[64];
            int d = FxColorDepths[i];
            // Depth 32 gets no colour count, because shifting a 32-bit unsigned long by 32 is
            // undefined. For 24 the count is 16777216.
            if (d == 0)
                snprintf(text, sizeof text, "%s", ja ? "元の色数のまま" : "Keep source colors");
            else if (d == 32)
                snprintf(text, sizeof text, ja ? "%d ビットカラー" : "%d bits Color", d);
            else
                snprintf(text, sizeof text, ja ? "%d ビットカラー (%lu 色)" : "%d bits Color (%lu Colors)", d,
                         1ul << d);
            SendDlgItemMessageA(dlg, 1117, CB_ADDSTRING, 0, (LPARAM)text);
        }
        // Selecting by message sends no CBN_SELCHANGE, so opening the dialog starts no preview.
        SendDlgItemMessageA(dlg, 1117, CB_SETCURSEL, 0, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case 1117:
            if (g_depth.live && HIWORD(wp) == CBN_SELCHANGE) {
                int bits = DepthOfSelection(dlg);
                // Choosing the same entry again does not compute again. Going back to "keep" after
                // another depth does run a preview, with 0 bits.
                if (bits >= 0 && bits != g_depth.lastBits) {
                    g_depth.lastBits = bits;
                    DepthParams p = {bits};
                    FxPreviewShow(&g_depth.run, &p);
                }
            }
            return TRUE;
        case IDOK:
        case IDCANCEL:
            g_depth.chosen = DepthOfSelection(dlg);
            EndDialog(dlg, LOWORD(wp));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

BOOL ChgColCntDlg(HWND parent)
{
    memset(&g_depth, 0, sizeof g_depth);
    g_depth.live = 1;
    if (!FxPreviewBegin(&g_depth.run, DepthCompute, sizeof(DepthParams)))
        return TRUE;
    INT_PTR r = DialogBoxParamA(AppModule(), DlgMakeName("ChgColCntDlg"), parent, DepthDlgProc, 0);
    // Uses the last depth picked in the list. It is 0 when nothing was picked or "keep" was chosen
    // last, and then OK restores the source and makes no record.
    DepthParams p = {g_depth.lastBits};
    if (r == IDOK && p.bits > 0 && FxPreviewConfirm(&g_depth.run, &p))
        HistAddColorDepth(g_depth.run.doc, g_depth.run.frame, p.bits, FxPreviewTakeSource(&g_depth.run));
    else
        FxPreviewRestore(&g_depth.run);
    FxPreviewEnd(&g_depth.run);
    return TRUE;
}

// Needs no frame, as live stays 0 and no preview runs. bits may be null; otherwise it is written
// even on Cancel, with at least 1, so callers must check the return value.
int FxAskColorDepth(HWND parent, int *bits)
{
    memset(&g_depth, 0, sizeof g_depth);
    INT_PTR r = DialogBoxParamA(AppModule(), DlgMakeName("ChgColCntDlg"), parent, DepthDlgProc, 0);
    if (bits)
        *bits = g_depth.chosen < 1 ? 1 : g_depth.chosen;
    return r == IDOK;
}

/* ---------------------------------------------------------------------------
 * Outline extraction
 * ------------------------------------------------------------------------- */

typedef struct OutlineParams { int32_t fill, threshold; } OutlineParams;

static struct {
    FxPreview run;        /* the live run */
    HWND owner;           /* the progress indicator's owner (the dialog, or the main window) */
    int stoppable;        /* the indicator offers Stop */
} g_outline;

// Polling comes before the check so that a Stop handled during this poll ends the computation at
// this step.
static int OutlineProgress(void *context, int position)
{
    ProgSetPos(position);
    ProgPoll();
    return ProgIsActive();
}

/* The outline picture under the progress indicator; null when stopped or failed. */
static BMIF *OutlineWithProgress(const BMIF *source, int fill, int threshold, HWND owner, int stoppable)
{
    int ja = AppIsJapanese();
    ProgParams pp = {owner, ja ? "現在の進行状況" : "Present progress", 0, 1000, 1, stoppable};
    if (!ProgBegin(&pp))
        return nullptr;
    // The indicator is closed whether or not a picture came back, so a stopped run does not leave
    // it open.
    BMIF *r = FxOutlineImage(source, fill, threshold, OutlineProgress, nullptr);
    ProgEnd();
    return r;
}

// The compute signature carries just the source and parameters, so the owner and the Stop choice
// travel through g_outline and must be set before each show or confirm.
static BMIF *OutlineCompute(const BMIF *s, const void *q)
{
    const OutlineParams *p = (const OutlineParams *)q;
    return OutlineWithProgress(s, p->fill, p->threshold, g_outline.owner, g_outline.stoppable);
}

// Passed to the value dialog as its preview callback. fill is reduced to 0 or 1 so that equal
// choices compare equal byte for byte.
int FxOutlinePreview(HWND dialog, int fill, int threshold)
{
    OutlineParams p = {fill != 0, threshold};
    FxPreview *run = &g_outline.run;
    // Skips the slow computation when the frame already shows these values; after a failed or
    // stopped preview shownValid must not be set, or the retry would be skipped.
    if (run->shownValid && !memcmp(run->shown, &p, sizeof p))
        return 1;
    g_outline.owner = dialog;
    g_outline.stoppable = 1;
    return FxPreviewShow(run, &p);
}

BOOL FxOutlineFrame(HWND parent)
{
    memset(&g_outline, 0, sizeof g_outline);
    if (!FxPreviewBegin(&g_outline.run, OutlineCompute, sizeof(OutlineParams)))
        return TRUE;
    int ja = AppIsJapanese();
    int fill = (AppIni.flags & INIF_outlineExtFill) != 0;
    // The stored threshold and fill flag are the starting values, with a range of 0 to 255. fill
    // is also passed by address so the dialog can change it, and a negative result means no
    // confirmed value.
    int v = GetOutExtDlg(parent, ja ? "輪郭抽出" : "Outline extraction", nullptr, 50, 0, 255, AppIni.outlineExtNum,
                         &fill, FxOutlinePreview);
    OutlineParams p = {fill != 0, v};
    // a confirmation that still has to compute runs without Stop: the answer is given
    g_outline.owner = AppMainWindow();
    g_outline.stoppable = 0;
    // The sign is tested first, so a cancelled dialog never starts a computation with a negative
    // threshold.
    if (v >= 0 && FxPreviewConfirm(&g_outline.run, &p)) {
        if (fill)
            AppIni.flags |= INIF_outlineExtFill;
        else
            AppIni.flags &= ~INIF_outlineExtFill;
        AppIni.outlineExtNum = v;
        HistAddOutline(g_outline.run.doc, g_outline.run.frame, p.fill, p.threshold,
                       FxPreviewTakeSource(&g_outline.run));
    } else {
        FxPreviewRestore(&g_outline.run);
    }
    // Frees the source if neither the undo record nor the frame has taken it.
    FxPreviewEnd(&g_outline.run);
    return TRUE;
}
