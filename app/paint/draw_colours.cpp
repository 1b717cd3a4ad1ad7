/*
 * The distinct colours of a picture: a sparse set of every 24-bit colour (256 pointers by
 * red, each to 256 pointers by green, each to a 32-byte bit set by blue), pieces made when
 * first needed, read out in ascending order. A pixel equal to its predecessor is skipped.
 */
#include "draw_colours.h"

#include <stdint.h>
#include <string.h>

int AttrCollectColors(const BMIF *image, COLORREF **list)
{
    *list = nullptr;
    if (!image || image->biBitCount != 24 || image->biWidth <= 0 || image->biHeight == 0)
        return -1;
    int width = image->biWidth, height = image->biHeight < 0 ? -image->biHeight : image->biHeight;
    int stride = RasStride(width, 24);
    const BYTE *bits = RasBmifBits(image);
    // red -> green -> 32-byte bit set by blue, pieces made when first needed
    BYTE ***set = (BYTE ***)RasMalloc(256 * sizeof(BYTE **));
    int result = -1, count = 0;
    COLORREF *out = nullptr;
    if (!set)
        return -1;
    memset(set, 0, 256 * sizeof(BYTE **));
    for (int y = 0; y < height; y++) {
        const BYTE *p = bits + (size_t)y * stride;
        uint32_t prev = 0xFFFFFFFFu;
        for (int x = 0; x < width; x++, p += 3) {
            uint32_t c = p[0] | (p[1] << 8) | ((uint32_t)p[2] << 16);
            if (c == prev)
                continue;
            prev = c;
            BYTE b = p[0], gr = p[1], r = p[2];
            BYTE **greens = set[r];
            if (!greens) {
                greens = set[r] = (BYTE **)RasMalloc(256 * sizeof(BYTE *));
                if (!greens)
                    goto done;
                memset(greens, 0, 256 * sizeof(BYTE *));
            }
            BYTE *blues = greens[gr];
            if (!blues) {
                blues = greens[gr] = (BYTE *)RasMalloc(32);
                if (!blues)
                    goto done;
                memset(blues, 0, 32);
            }
            BYTE bit = (BYTE)(0x80 >> (b & 7));
            if (!(blues[b >> 3] & bit)) {
                blues[b >> 3] |= bit;
                count++;
            }
        }
    }
    out = (COLORREF *)RasMalloc(count > 0 ? count * 4 : 4);
    if (!out)
        goto done;
    {
        int k = 0;
        for (int r = 0; r < 256; r++) {
            if (!set[r])
                continue;
            for (int gr = 0; gr < 256; gr++) {
                const BYTE *blues = set[r][gr];
                if (!blues)
                    continue;
                for (int i = 0; i < 32; i++) {
                    if (!blues[i])
                        continue;
                    for (int j = 0; j < 8; j++)
                        if (blues[i] & (0x80 >> j))
                            out[k++] = RGB(r, gr, i * 8 + j);
                }
            }
        }
    }
    result = count;
done:
    for (int r = 0; r < 256; r++) {
        if (!set[r])
            continue;
        for (int gr = 0; gr < 256; gr++)
            if (set[r][gr])
                RasFree(set[r][gr]);
        RasFree(set[r]);
    }
    RasFree(set);
    if (result < 0 && out) {
        RasFree(out);
        out = nullptr;
    }
    *list = out;
    return result;
}
