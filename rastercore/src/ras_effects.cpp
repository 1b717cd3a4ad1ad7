// Whole-picture colour effects on a copy: channel shift, grey, invert and colour
// substitution. Palette pictures change their colour table only; deeper pictures change
// every pixel (16-bit channels are widened for the sums and stored back in 5 bits).
#include <string.h>

#include "pixhub.h"
#include "pixsize.h"
#include "ras_pixels.h"

namespace {

// Copy with the same size, depth, colour table and pixels. Null for a record the effects
// cannot read or when memory runs out.
BMIF *RasEffectCopy(const BMIF *bmif, RasPixView *view)
{
    RasPixView src;
    if (!RasViewOfBmif(bmif, &src))
        return nullptr;
    BMIF *out = RasCreateSameParamBMIF(RasBmifPalette(bmif), RasGetColorCntFromBMIF(bmif), src.width,
                                       src.height, src.depth);
    if (!out)
        return nullptr;
    RasViewOfBmif(out, view);
    memcpy(view->bits, src.bits, (size_t)src.stride * src.height);
    return out;
}

// A colour operation: takes B, G, R (0..255) and writes the new ones; returns whether the
// colour was one it changes (substitution counts matches with it).
struct RasColourOp {
    int kind;          // RasOpShift, RasOpGrey, RasOpInvert, RasOpPut
    int dr, dg, db;    // shift amounts
    BYTE from[3];      // substitution: colour a as B, G, R
    BYTE to[3];        // substitution: colour b as B, G, R
};

enum { RasOpShift, RasOpGrey, RasOpInvert, RasOpPut };

inline int RasClamp255(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

inline bool RasApply(const RasColourOp *op, BYTE *bgr)
{
    switch (op->kind) {
    case RasOpShift:
        bgr[0] = (BYTE)RasClamp255(bgr[0] + op->db);
        bgr[1] = (BYTE)RasClamp255(bgr[1] + op->dg);
        bgr[2] = (BYTE)RasClamp255(bgr[2] + op->dr);
        return true;
    case RasOpGrey: {
        BYTE v = (BYTE)((bgr[0] + 4 * bgr[1] + 2 * bgr[2]) / 7);
        bgr[0] = bgr[1] = bgr[2] = v;
        return true;
    }
    case RasOpInvert:
        bgr[0] = (BYTE)(255 - bgr[0]);
        bgr[1] = (BYTE)(255 - bgr[1]);
        bgr[2] = (BYTE)(255 - bgr[2]);
        return true;
    default:
        if (bgr[0] != op->from[0] || bgr[1] != op->from[1] || bgr[2] != op->from[2])
            return false;
        bgr[0] = op->to[0], bgr[1] = op->to[1], bgr[2] = op->to[2];
        return true;
    }
}

// Runs the operation over the copy; returns the number of colours it changed.
int64_t RasApplyToPicture(const RasColourOp *op, const BMIF *out, const RasPixView *v)
{
    int64_t changed = 0;
    if (v->depth <= 8) {
        RGBQUAD *pal = RasBmifPalette(out);
        int n = RasGetColorCntFromBMIF(out);
        for (int i = 0; i < n; i++)
            changed += RasApply(op, &pal[i].rgbBlue);
        return changed;
    }
    // 16 bits: a substitution compares 5-bit channels (colour a reduced), so it runs on
    // the reduced values; the other effects widen, compute and reduce again.
    BYTE from5[3], to5[3];
    for (int k = 0; k < 3; k++) {
        from5[k] = (BYTE)RasTo5(op->from[k]);
        to5[k] = (BYTE)RasTo5(op->to[k]);
    }
    for (int y = 0; y < v->height; y++) {
        BYTE *row = v->bits + (size_t)y * v->stride;
        for (int x = 0; x < v->width; x++) {
            if (v->depth == 16) {
                BYTE *p = row + 2 * x;
                int w = p[0] | (p[1] << 8);
                BYTE c[3] = {(BYTE)(w & 31), (BYTE)((w >> 5) & 31), (BYTE)((w >> 10) & 31)};
                if (op->kind == RasOpPut) {
                    if (c[0] != from5[0] || c[1] != from5[1] || c[2] != from5[2])
                        continue;
                    memcpy(c, to5, 3);
                } else {
                    BYTE bgr[3] = {(BYTE)RasTo8(c[0]), (BYTE)RasTo8(c[1]), (BYTE)RasTo8(c[2])};
                    RasApply(op, bgr);
                    for (int k = 0; k < 3; k++)
                        c[k] = (BYTE)RasTo5(bgr[k]);
                }
                w = c[0] | (c[1] << 5) | (c[2] << 10);
                p[0] = (BYTE)w;
                p[1] = (BYTE)(w >> 8);
                changed++;
            } else if (v->depth == 24) {
                changed += RasApply(op, row + 3 * x);
            } else {
                BYTE *p = row + 4 * x;
                if (RasApply(op, p)) {
                    p[3] = 0;
                    changed++;
                }
            }
        }
    }
    return changed;
}

BMIF *RasRunEffect(const BMIF *bmif, const RasColourOp *op, bool nullWhenUnchanged)
{
    RasPixView v;
    BMIF *out = RasEffectCopy(bmif, &v);
    if (!out)
        return nullptr;
    if (RasApplyToPicture(op, out, &v) == 0 && nullWhenUnchanged) {
        RasFree(out);
        return nullptr;
    }
    return out;
}

}  // namespace

extern "C" {

BMIF *WINAPI RasCreateColorChgBMIF(const BMIF *bmif, int dr, int dg, int db)
{
    if (dr == 0 && dg == 0 && db == 0) {
        RasPixView v;
        return RasEffectCopy(bmif, &v);
    }
    // Amounts beyond a full channel give the same result as a full channel (and no overflow).
    auto limit = [](int d) { return d < -256 ? -256 : d > 256 ? 256 : d; };
    RasColourOp op = {};
    op.kind = RasOpShift;
    op.dr = limit(dr), op.dg = limit(dg), op.db = limit(db);
    return RasRunEffect(bmif, &op, false);
}

BMIF *WINAPI RasCreateMonoChgBMIF(const BMIF *bmif)
{
    RasColourOp op = {};
    op.kind = RasOpGrey;
    return RasRunEffect(bmif, &op, false);
}

BMIF *WINAPI RasCreateColorPutOrInvBMIF(const BMIF *bmif, int mode, COLORREF from, COLORREF to)
{
    RasColourOp op = {};
    if (mode == 0) {
        op.kind = RasOpInvert;
        return RasRunEffect(bmif, &op, false);
    }
    op.kind = RasOpPut;
    op.from[0] = (BYTE)(from >> 16), op.from[1] = (BYTE)(from >> 8), op.from[2] = (BYTE)from;
    op.to[0] = (BYTE)(to >> 16), op.to[1] = (BYTE)(to >> 8), op.to[2] = (BYTE)to;
    return RasRunEffect(bmif, &op, true);
}

}  // extern "C"
