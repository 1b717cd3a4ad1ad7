/*
 * Earlier-frame display toggles, frame compaction (Compact, and CellSize which widens every
 * frame back to the canvas) and the disposal choice. Compaction goes through the raster
 * core's load/save record; each frame's change is one undo group.
 */
#include <string.h>
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "hist.h"
#include "koma.h"

static int(WINAPI *g_compact)(RasFileData *) = RasCompactData;        /* the raster core's, or a test's */
static int(WINAPI *g_decompact)(RasFileData *, int) = RasDecompactData;

void KomaSetCompactorsForTest(int(WINAPI *compact)(RasFileData *), int(WINAPI *decompact)(RasFileData *, int))
{
    g_compact = compact ? compact : RasCompactData;
    g_decompact = decompact ? decompact : RasDecompactData;
}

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

/* Frame i's new image and mask from the raster core's entry; 0 when the image cannot be made. */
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

int KomaCompactFrames(int compact)
{
    int doc = DocCurrent();
    DocRecord *d = DocGet(doc);
    RasFileData data;
    int ok = 0;
    memset(&data, 0, sizeof data);
    if (!d || d->frameCount < 1)
        return 0;
    UiPumpMessages();
    BusySet(AppMainWindow(), 1);
    data.mark = RAS_LAYOUT_MARK;
    data.koma = (RasFileKoma *)RasMalloc(d->frameCount * (int)sizeof(RasFileKoma));
    if (!data.koma)
        goto done;
    memset(data.koma, 0, d->frameCount * sizeof(RasFileKoma));
    data.komaCount = d->frameCount;
    for (int i = 0; i < d->frameCount; i++) {
        KomaRecord *k = &d->frames[i];
        RasFileKoma *e = &data.koma[i];
        e->image = k->image ? TileImageToDib(k->image) : nullptr;
        if (!e->image)
            goto done;
        if (k->alpha) {
            e->alpha = PlaneToBytes(k->alpha);
            if (!e->alpha)
                goto done;
        }
        e->x = k->x;
        e->y = k->y;
        e->flags = k->flags & (KOMA_TRANSPARENT | KOMA_DISPOSE_MASK);
        e->keyRed = GetRValue(k->keyColor);
        e->keyGreen = GetGValue(k->keyColor);
        e->keyBlue = GetBValue(k->keyColor);
        e->delay = k->delay;
    }
    DocFitCanvas(doc);
    data.width = d->canvasWidth;
    data.height = d->canvasHeight;
    for (int i = 0; i < data.komaCount; i++)
        data.koma[i].image->biSizeImage = 0;
    if (!(compact ? g_compact(&data) : g_decompact(&data, (AppIni.flags & INIF_decompactSameBack) ? 1 : 0)))
        goto done; /* the record is freed below as on every other path */
    if (data.komaCount != d->frameCount)
        goto done;
    for (int i = 0; i < d->frameCount; i++) {
        KomaRecord *k = &d->frames[i];
        RasFileKoma *e = &data.koma[i];
        TileImage *image, *image2;
        Plane *mask, *mask2;
        if (!e->image || !EntryToTiles(e, &image, &mask))
            goto done;
        HistBeginGroup(doc, i);
        HistAddOffset(doc, i, k->x, k->y, e->x, e->y);
        k->x = e->x;
        k->y = e->y;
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
        RasFree(e->image);
        RasFree(e->alpha);
        e->image = nullptr;
        e->alpha = nullptr;
        int method = (int)((e->flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT);
        int oldMethod = (int)((k->flags & KOMA_DISPOSE_MASK) >> KOMA_DISPOSE_SHIFT);
        HistAddDisposal(doc, i, method, oldMethod);
        k->flags = (k->flags & ~KOMA_DISPOSE_MASK) | ((uint32_t)method << KOMA_DISPOSE_SHIFT);
        COLORREF key = RGB(e->keyRed, e->keyGreen, e->keyBlue);
        int transparent = (e->flags & RAS_KOMA_KEYVALID) ? 1 : 0;
        HistAddTransparent(doc, i, transparent, key);
        k->flags = transparent ? (k->flags | KOMA_TRANSPARENT) : (k->flags & ~KOMA_TRANSPARENT);
        k->keyColor = key;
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
    RasFileFreeData(&data);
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
