// Frame pictures at a new size (resample, stretch, canvas change) and quarter turns.
#include "fx.h"

// Builds a new tiled picture, with an alpha plane when one was given, from an existing frame at
// another size or orientation. FxResizeImage resamples through a temporary DIB and alpha bytes, or
// draws straight onto new tiles for a plain stretch or canvas change; FxRotateWithAlpha starts
// from a DIB and alpha bytes. Both clear their outputs first and fill them only when every needed
// part exists, so a return of 0 leaves two null pointers.
int FxMagPercentToSize(int oldSize, int percent)
{
    // In integers: a real product old x (percent / 100) lands just below the half for
    // some sizes (30 x 205 % gives 61.4999...) and rounds the wrong way.
    int64_t v = ((int64_t)oldSize * percent + 50) / 100;
    // A small size can round to nothing: 1 x 10 % gives (10 + 50) / 100 = 0, raised to 1.
    if (v < 1)
        v = 1;
    if (v > FX_MAX_SIDE)
        v = FX_MAX_SIDE;
    return (int)v;
}

int FxResizeImage(TileImage **outImage, Plane **outPlane, const TileImage *image, const Plane *plane, int newWidth,
                  int newHeight, int oldWidth, int oldHeight, int stretch, int smooth, int keyFlag, const BYTE *key,
                  int *resampled)
{
    *outImage = nullptr;
    *outPlane = nullptr;
    if (resampled)
        *resampled = 0;
    if (!image || newWidth < 1 || newHeight < 1 || oldWidth < 1 || oldHeight < 1)
        return 0;
    TileImage *ni = nullptr;
    Plane *np = nullptr;
    int ok = 0;
    // Without smooth, both sides must shrink to be resampled: 100 x 100 to 50 x 100 takes the
    // plain stretch below.
    if (stretch && ((newWidth < oldWidth && newHeight < oldHeight) || smooth)) {
        BMIF *dib = TileImageToDib(image);
        BYTE *alpha = plane ? PlaneToBytes(plane) : nullptr;
        BMIF *big = nullptr;
        BYTE *bigAlpha = nullptr;
        BYTE keyBytes[4] = {0, 0, 0, 0};
        if (key) {
            keyBytes[0] = key[0];
            keyBytes[1] = key[1];
            keyBytes[2] = key[2];
        }
        int flags = RAS_MAG_SMOOTH | RAS_MAG_BACK | (keyFlag ? RAS_MAG_KEY : 0);
        // A plane whose bytes could not be made counts as failure, so the alpha is not silently
        // lost.
        if (dib && (alpha || !plane) &&
            RasConvOneDataMagSizeWithAlpha(&big, plane ? &bigAlpha : nullptr, dib, alpha, newWidth, newHeight, flags,
                                           keyBytes)) {
            ni = TileImageFromDib(big);
            np = plane && bigAlpha ? PlaneFromBytes(big->biWidth, big->biHeight, bigAlpha) : nullptr;
            ok = ni && (!plane || np);
            if (ok && resampled)
                *resampled = 1;
        }
        RasFree(dib);
        RasFree(alpha);
        RasFree(big);
        RasFree(bigAlpha);
    } else {
        ni = TileImageCreate(24, newWidth, newHeight, 0, nullptr);
        np = plane ? PlaneCreateFilled(newWidth, newHeight, 255) : nullptr;
        ok = ni && (!plane || np);
        if (ok && stretch) {
            TileImageRopBlit(ni, 0, 0, newWidth, newHeight, image, 0, 0, oldWidth, oldHeight, SRCCOPY);
            if (plane)
                PlaneStretchBlit(np, 0, 0, newWidth, newHeight, plane, 0, 0, oldWidth, oldHeight);
        } else if (ok) {
            // Canvas change: the overlap is copied unscaled at 0, 0. From 100 x 80 to 120 x 60
            // that is 100 x 60; the 20 extra columns stay white, with 255 in the plane.
            int w = newWidth < oldWidth ? newWidth : oldWidth;
            int h = newHeight < oldHeight ? newHeight : oldHeight;
            TileImageFill(ni, RGB(255, 255, 255), 0, 0, newWidth, newHeight);
            TileImageBlit(ni, 0, 0, w, h, image, 0, 0);
            if (plane)
                PlaneBlit(np, 0, 0, w, h, plane, 0, 0);
        }
    }
    if (!ok) {
        TileImageFree(ni);
        PlaneFree(np);
        return 0;
    }
    *outImage = ni;
    *outPlane = np;
    return 1;
}

int FxRotateWithAlpha(TileImage **outImage, Plane **outPlane, const BMIF *dib, const BYTE *alpha, int degrees)
{
    *outImage = nullptr;
    *outPlane = nullptr;
    BMIF *turned = nullptr;
    BYTE *turnedAlpha = nullptr;
    if (!dib || !RasConvOneDataRotateWithAlpha(&turned, alpha ? &turnedAlpha : nullptr, dib, alpha, degrees, 0))
        return 0;
    TileImage *ni = TileImageFromDib(turned);
    // The plane takes its size from the turned picture, because a quarter turn swaps width and
    // height.
    Plane *np = alpha && turnedAlpha ? PlaneFromBytes(turned->biWidth, turned->biHeight, turnedAlpha) : nullptr;
    RasFree(turned);
    RasFree(turnedAlpha);
    if (!ni || (alpha && !np)) {
        TileImageFree(ni);
        PlaneFree(np);
        return 0;
    }
    *outImage = ni;
    *outPlane = np;
    return 1;
}
