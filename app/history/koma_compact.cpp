/*
 * Earlier-frame display toggles, frame compaction (Compact, and CellSize which widens every
 * frame back to the canvas) and the disposal choice. Compaction goes through the raster
 * core's load/save record (frame_compact.cpp); each frame's change is one undo group.
 */
#include <string.h>
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "hist.h"
#include "koma.h"
#include "frame_compact.h"

/* ---- earlier-frame toggles ---- */

static void SetIniFlag(DWORD bit, int on)
{
    if (on)
        AppIni.flags |= bit;
    else
        AppIni.flags &= ~bit;
}

/* Every view of every document drops its render cache and is drawn again from frame 0. */
static void RedrawEverything(void)
{
    for (int d = 0; d < DocCount(); d++) {
        ViewDropDocCaches(d);
        ViewRefreshFrom(d, 0, 0);
    }
}

void KomaCmdWithBefore(void)
{
    SetIniFlag(INIF_viewWithBefore, CmdIsChecked(KOMA_CMD_WITHBEFORE));
    RedrawEverything();
}

static void SetShownBeforeFlag(int id, DWORD bit)
{
    SetIniFlag(bit, CmdIsChecked(id));
    if (DocTypeShowsBefore(CmdGetFileType()) && (AppIni.flags & INIF_viewWithBefore))
        RedrawEverything();
}

void KomaCmdForceBefore(void) { SetShownBeforeFlag(KOMA_CMD_FORCEBEFORE, INIF_viewForceBefore); }
void KomaCmdXorBefore(void) { SetShownBeforeFlag(KOMA_CMD_XORBEFORE, INIF_viewChgColorBefore); }

/* The toggle's checked state decides, as for every toggle. */
void KomaCmdSameBack(void) { SetIniFlag(INIF_decompactSameBack, CmdIsChecked(KOMA_CMD_SAMEBACK)); }

/* ---- compaction ---- */

int KomaCompactFrames(int compact)
{
    int doc = DocCurrent();
    DocRecord *d = DocGet(doc);
    KomaCompactOut *out = nullptr;
    int ok = 0;
    if (!d || d->frameCount < 1)
        return 0;
    UiPumpMessages();
    BusySet(AppMainWindow(), 1);
    /* (the table's size in 64 bits: RasMalloc takes an int) */
    if ((int64_t)d->frameCount * (int64_t)sizeof(KomaCompactOut) <= 0x7FFFFFFF)
        out = (KomaCompactOut *)RasMalloc(d->frameCount * (int)sizeof(KomaCompactOut));
    if (!out)
        goto done;
    DocFitCanvas(doc);
    /* the frames change only when every frame's result exists */
    if (!KomaCompactList(d->frames, d->frameCount, d->canvasWidth, d->canvasHeight, compact,
                         (AppIni.flags & INIF_decompactSameBack) ? 1 : 0, out))
        goto done;
    for (int i = 0; i < d->frameCount; i++) {
        KomaRecord *k = &d->frames[i];
        KomaCompactOut *o = &out[i];
        TileImage *image = o->image, *image2;
        Plane *mask = o->alpha, *mask2;
        o->image = nullptr;
        o->alpha = nullptr;
        HistBeginGroup(doc, i);
        HistAddOffset(doc, i, k->x, k->y, o->x, o->y);
        k->x = o->x;
        k->y = o->y;
        /* the record's own pair: a copy of the tiles is quicker than a second conversion */
        image2 = TileImageClone(image);
        mask2 = mask ? PlaneClone(mask) : nullptr;
        if (image2 && mask && !mask2) {
            TileImageFree(image2);
            image2 = nullptr;
        }
        /* the record takes all four (and frees them when it cannot be made); without a
           second pair the old pair is freed here so that the frame still changes */
        if (image2)
            HistAddReplace(doc, i, k->image, k->alpha, image2, mask2);
        else
            TileImageFree(k->image), PlaneFree(k->alpha);
        int oldMethod = (int)((k->flags & KOMA_DISPOSE_MASK) >> KOMA_DISPOSE_SHIFT);
        HistAddDisposal(doc, i, o->disposal, oldMethod);
        k->flags = (k->flags & ~KOMA_DISPOSE_MASK) | ((uint32_t)o->disposal << KOMA_DISPOSE_SHIFT);
        HistAddTransparent(doc, i, o->transparent, o->keyColor);
        k->flags = o->transparent ? (k->flags | KOMA_TRANSPARENT) : (k->flags & ~KOMA_TRANSPARENT);
        k->keyColor = o->keyColor;
        k->image = image;
        k->alpha = mask;
        k->width = image->width;
        k->height = image->height;
        TileImageFree(k->keyMask);
        k->keyMask = nullptr;
        HistEndGroup(doc, i);
    }
    ok = 1;
done:
    if (out) {
        KomaCompactOutFree(out, d->frameCount);
        RasFree(out);
    }
    if (ok)
        DocFitCanvas(doc);
    BusySet(AppMainWindow(), 0);
    return ok;
}

void KomaAfterCompact(void)
{
    int doc = DocCurrent();
    KomaRecord *k = DocGetFrame(doc, ViewCurrentFrame());
    if (k) {
        AttrSetInterlace((k->flags & KOMA_INTERLACE) ? 1 : 0);
        AttrSetTransColor(k->keyColor);
        AttrSetTransparent((k->flags & KOMA_TRANSPARENT) ? 1 : 0);
    }
    DocRetitle(doc);
    ViewDropDocCaches(doc);
    ViewRefreshFrom(doc, 0, 0);
}

static int CompactCommand(int compact)
{
    if (!DocHasFrames(DocCurrent()))
        return 0;
    if (!KomaCompactFrames(compact)) {
        int ja = AppIsJapanese();
        const char *title = compact ? (ja ? "コンパクト" : "Compact") : (ja ? "画像サイズ変換" : "Adjustment");
        ZlvMsgBox(AppMainWindow(), ja ? "エラー" : "Error", title, MB_OK, ja);
        return 0;
    }
    KomaAfterCompact();
    return 1;
}

void KomaCmdCompact(void) { CompactCommand(1); }
void KomaCmdCellSize(void) { CompactCommand(0); }
