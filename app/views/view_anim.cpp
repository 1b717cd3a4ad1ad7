/*
 * Drawing one animation frame onto a canvas (through its alpha plane or its transparent
 * colour) and the animation preview: the frames played in a dialog scaled to the screen,
 * each with its delay and disposal, looping when the document loops.
 */
#include "view_internal.h"

#include <mmsystem.h>
#include <math.h>
#include <string.h>

// ---- one frame onto a canvas ----

void AnimMakeKeyMask(const TileImage *image, int keyOn, COLORREF key, TileImage **mask, TileImage **keyed)
{
    *mask = *keyed = nullptr;
    if (!keyOn || !image)
        return;
    TileImage *m = TileImageCreate(24, image->width, image->height, 0, nullptr);
    TileImage *c = TileImageClone(image);
    if (!m || !c) {
        TileImageFree(m);
        TileImageFree(c);
        return;
    }
    // DIB pixels are stored blue, green, red, so the key is split in that order to compare byte by
    // byte.
    BYTE kb = GetBValue(key), kg = GetGValue(key), kr = GetRValue(key);
    for (int t = 0; t < c->tileCount; t++) {
        const BITMAPINFOHEADER *h = c->tiles[t].header;
        // DIB rows are padded to four bytes: a width of 5 needs 15 bytes of pixels and takes 16.
        // Mask and copy are walked with the same tile index and stride, so they must share tile
        // layout and 24-bit depth.
        int stride = ((h->biWidth * 24 + 31) / 32) * 4;
        for (int row = 0; row < h->biHeight; row++) {
            BYTE *src = c->tiles[t].bits + (size_t)stride * row;
            BYTE *dst = m->tiles[t].bits + (size_t)stride * row;
            for (int x = 0; x < h->biWidth; x++, src += 3, dst += 3) {
                BYTE v = 0;
                if (src[0] == kb && src[1] == kg && src[2] == kr) {
                    src[0] = src[1] = src[2] = 0;
                    v = 255;
                }
                dst[0] = dst[1] = dst[2] = v;
            }
        }
    }
    *mask = m;
    *keyed = c;
}

// Draws a frame scaled from the source size to width by height. An alpha plane takes precedence
// and is combined with the key mask; otherwise the key pair is used, and failing both the picture
// is copied opaquely.
void AnimDrawFrame(TileImage *canvas, int document, int frame, const TileImage *image, const Plane *alpha, int x,
                   int y, int width, int height, int sourceWidth, int sourceHeight, int keyOn, COLORREF key,
                   int disposal, TileImage **maskSlot)
{
    (void)document, (void)frame, (void)disposal;
    if (!image)
        return;
    TileImage *mask = nullptr, *keyed = nullptr;
    AnimMakeKeyMask(image, keyOn, key, &mask, &keyed);
    if (alpha) {
        TileImageCompose(canvas, x, y, width, height, keyed ? keyed : image, mask, alpha, 0, 0, sourceWidth,
                         sourceHeight);
    } else if (mask && keyed) {
        // The AND with the mask keeps the canvas under key pixels and blackens it elsewhere; the
        // OR then adds the picture, whose key pixels are black and change nothing. The two steps
        // depend on this order.
        TileImageRopBlit(canvas, x, y, width, height, mask, 0, 0, sourceWidth, sourceHeight, SRCAND);
        TileImageRopBlit(canvas, x, y, width, height, keyed, 0, 0, sourceWidth, sourceHeight, SRCPAINT);
    } else {
        TileImageRopBlit(canvas, x, y, width, height, image, 0, 0, sourceWidth, sourceHeight, SRCCOPY);
    }
    // A caller that passes a slot takes over the mask, and the one it held before is freed. The
    // slot becomes null if no mask was made.
    if (maskSlot) {
        TileImageFree(*maskSlot);
        *maskSlot = mask;
    } else {
        TileImageFree(mask);
    }
    TileImageFree(keyed);
}

void ViewComposeFrame(TileImage *canvas, int document, int frame, int x, int y, const TileImage *image,
                      const Plane *alpha, int keyOn, COLORREF key, int disposal, TileImage **maskSlot)
{
    if (!image)
        return;
    // The keyed path goes through AnimDrawFrame at the picture's own size. Without a key, maskSlot
    // is left as it was.
    if (keyOn)
        AnimDrawFrame(canvas, document, frame, image, alpha, x, y, image->width, image->height, image->width,
                      image->height, keyOn, key, disposal, maskSlot);
    else
        TileImageCompose(canvas, x, y, image->width, image->height, image, nullptr, alpha, 0, 0, image->width,
                         image->height);
}

// ---- the preview ----

typedef struct AnimRect {
    int32_t x, y, width, height; /* canvas rectangle */
} AnimRect;

typedef struct AnimPreview {
    int document;
    int count;               /* frames before the first deleted one */
    AnimRect *rects;         /* playback rectangle of each frame (RasMalloc) */
    BYTE *transparent;       /* per frame: transparent colour on and supported (RasMalloc) */
    int current;             /* frame shown at the next paint */
    DWORD schedule;          /* timeGetTime at which the current frame is due */
    int loop;                /* the document loops and has more than one frame */
    int prerendered;         /* the frames are shown through their patches */
    COLORREF background;
    int clientW, clientH;
    int width, height;       /* the dialog's computed size */
} AnimPreview;

// State of the running preview, shared by the setup code, the painter and the dialog procedure, so
// one preview can run at a time. AnimRunPreview clears it at the start and frees its arrays after
// the modal dialog returns.
static AnimPreview g_anim;

static void FitRect(int cw, int ch, int canvasW, int canvasH, int x, int y, int w, int h, int *ox, int *oy, int *ow,
                    int *oh, int keepAspect)
{
    int dw = canvasW, dh = canvasH;
    // A canvas that fits is shown at its own size and is not enlarged. Otherwise the smaller ratio
    // applies: a 400 x 200 canvas in a 200 x 200 area gives ratios 0.5 and 1, so it becomes 200 x
    // 100 with offY 50.
    if (!(cw >= canvasW && ch >= canvasH)) {
        if (keepAspect) {
            double tx = (double)cw / canvasW, ty = (double)ch / canvasH;
            double t = tx < ty ? tx : ty;
            dw = (int)floor(t * canvasW + 0.5);
            dh = (int)floor(t * canvasH + 0.5);
        } else {
            dw = cw, dh = ch;
        }
    }
    int offX = (cw - dw) / 2, offY = (ch - dh) / 2;
    // The first and last pixels are mapped separately and the size is their distance plus one, so
    // a one-pixel rectangle stays one pixel when shrunk. At scale 0.5 with no offset, x 10 and
    // width 3 map pixels 10 and 12 to 5 and 6, giving width 2.
    double vx = canvasW > 0 ? (double)dw / canvasW : 0, vy = canvasH > 0 ? (double)dh / canvasH : 0;
    *ox = offX + (int)floor(vx * x + 0.5);
    *oy = offY + (int)floor(vy * y + 0.5);
    *ow = offX + (int)floor(vx * (x + w - 1) + 0.5) - *ox + 1;
    *oh = offY + (int)floor(vy * (y + h - 1) + 0.5) - *oy + 1;
}

void AnimFitRect(int cw, int ch, int canvasW, int canvasH, int x, int y, int w, int h, int *ox, int *oy, int *ow,
                 int *oh, int keepAspect)
{
    FitRect(cw, ch, canvasW, canvasH, x, y, w, h, ox, oy, ow, oh, keepAspect);
}

// Of the values returned, AnimPreparePreview gives 2 the meaning of clearing the frame's rectangle
// to the background and 3 that of dropping its drawing; other values leave the drawing in place.
static int Disposal(const KomaRecord *k) { return (int)((k->flags & KOMA_DISPOSE_MASK) >> KOMA_DISPOSE_SHIFT); }

static void FreePatches(DocRecord *d)
{
    // Patches hang on the document's frames, so they outlive the dialog unless freed here.
    // Clearing the pointers makes repeated calls harmless, and a null document ends the loop at
    // once.
    for (int i = 0; d && i < d->frameCount; i++) {
        TileImageFree(d->frames[i].playPatch);
        d->frames[i].playPatch = nullptr;
    }
}

static AnimRect Union(AnimRect a, AnimRect b)
{
    // The result is the bounding box, including any gap between the two: (0, 0, 10, 10) and (5,
    // 20, 10, 10) give (0, 0, 15, 30).
    int l = a.x < b.x ? a.x : b.x, t = a.y < b.y ? a.y : b.y;
    int r = a.x + a.width > b.x + b.width ? a.x + a.width : b.x + b.width;
    int btm = a.y + a.height > b.y + b.height ? a.y + a.height : b.y + b.height;
    AnimRect u = {l, t, r - l, btm - t};
    return u;
}

// Prerenders the playback patches when frames need what came before them; 0 on failure.
static int AnimPreparePreview(void)
{
    DocRecord *d = DocGet(g_anim.document);
    g_anim.loop = (d->flags & DOC_LOOP) && g_anim.count > 1;
    int32_t bg = VIniTryViewColor();
    // A setting of -1 selects the system's dialog face colour.
    g_anim.background = bg == -1 ? GetSysColor(COLOR_BTNFACE) : (COLORREF)bg;
    int needs = 0;
    int disposals = RasIsLibraryDisposM(d->saveType) != 0;
    for (int k = 0; k < g_anim.count; k++) {
        KomaRecord *f = &d->frames[k];
        AnimRect r = {f->x, f->y, f->width, f->height};
        g_anim.rects[k] = r;
        g_anim.transparent[k] = (f->flags & KOMA_TRANSPARENT) && RasIsLibraryTransparent(d->saveType);
        // Opaque frames without these disposals can be painted straight over one another, because
        // the window keeps what was drawn earlier. A single frame that meets this condition
        // switches the whole preview to patches.
        if (g_anim.transparent[k] || f->alpha || (disposals && (Disposal(f) == 2 || Disposal(f) == 3)))
            needs = 1;
    }
    g_anim.prerendered = needs;
    if (!needs)
        return 1;
    FreePatches(d);
    TileImage *canvas = TileImageCreate(24, d->canvasWidth, d->canvasHeight, 0, nullptr);
    if (!canvas)
        return 0;
    TileImageFill(canvas, g_anim.background, 0, 0, d->canvasWidth, d->canvasHeight);
    AnimRect prev = g_anim.rects[0];
    // A looping animation takes one more pass, back at frame 0, so that its patch also covers the
    // rectangle the last frame occupied. With 3 frames the passes visit 0, 1, 2, 0.
    int passes = g_anim.count + (g_anim.loop ? 1 : 0);
    int ok = 1;
    for (int p = 0; p < passes && ok; p++) {
        int k = p % g_anim.count;
        KomaRecord *f = &d->frames[k];
        // The frame is drawn on a copy so that canvas still holds the state from before it, which
        // disposals 2 and 3 need.
        TileImage *copy = TileImageClone(canvas);
        if (!copy) {
            ok = 0;
            break;
        }
        AnimDrawFrame(copy, g_anim.document, k, f->image, f->alpha, f->x, f->y, f->width, f->height, f->width,
                      f->height, g_anim.transparent[k], f->keyColor, Disposal(f), nullptr);
        AnimRect own = {f->x, f->y, f->width, f->height};
        // The patch spans the previous frame's rectangle as well as this one's, so painting it
        // also shows the result of the previous frame's disposal. The enlarged rectangle replaces
        // the frame's own in rects and must match the patch.
        AnimRect r = Union(prev, own);
        g_anim.rects[k] = r;
        TileImageFree(f->playPatch);
        f->playPatch = TileImageCloneRect(copy, r.x, r.y, r.width, r.height);
        if (!f->playPatch)
            ok = 0;
        prev = own;
        int disposal = Disposal(f);
        // This prepares the canvas for the next frame: 2 clears the rectangle on the old canvas, 3
        // keeps the old canvas unchanged, and anything else makes the copy the new canvas. One of
        // the two images is freed on each path.
        if (disposal == 2) {
            TileImageFill(canvas, g_anim.background, f->x, f->y, f->width, f->height);
            TileImageFree(copy);
        } else if (disposal == 3) {
            TileImageFree(copy);
        } else {
            TileImageFree(canvas);
            canvas = copy;
        }
        g_anim.transparent[k] = 0;
    }
    TileImageFree(canvas);
    return ok;
}

static void DrawPiece(void *context, int x, int y, int width, int height, const BITMAPINFOHEADER *header,
                      const BYTE *bits, int sourceX, int sourceY, int sourceWidth, int sourceHeight)
{
    // the piece's rows are counted from the top; the bottom-up DIB's from the bottom
    int gdiY = header->biHeight - sourceY - sourceHeight;
    // With a DIB 100 rows high, a piece of 20 rows starting at 10 from the top begins at row 70
    // from the bottom.
    UiDrawDibSmooth((HDC)context, x, y, width, height, (const BITMAPINFO *)header, bits, sourceX, gdiY, sourceWidth,
                    sourceHeight);
}

// Shows one frame per paint and arms the timer for the next. The timer message invalidates the
// window without erasing, which brings control back here.
static void AnimPaint(HWND dlg)
{
    RECT update;
    if (!GetUpdateRect(dlg, &update, FALSE))
        return;
    PAINTSTRUCT ps;
    // BeginPaint sends any pending erase message, and that handler resets the current frame to 0,
    // so current must be read after this call.
    HDC dc = BeginPaint(dlg, &ps);
    DocRecord *d = DocGet(g_anim.document);
    if (!d || g_anim.count <= 0) {
        EndPaint(dlg, &ps);
        return;
    }
    DWORD now = timeGetTime();
    // The schedule starts afresh at frame 0, so lateness from one round isn't carried into the
    // next.
    if (g_anim.current == 0)
        g_anim.schedule = now;
    int next = g_anim.current + 1;
    if (next >= g_anim.count && g_anim.loop)
        next = 0;
    if (g_anim.loop || next < g_anim.count) {
        // Division by 6 yields milliseconds, so a delay of 600 lasts 100 ms. Adding to the due
        // time rather than to now absorbs late paints: a frame due at 1000 but painted at 1030
        // waits 70 ms.
        g_anim.schedule += (DWORD)(d->frames[g_anim.current].delay / 6);
        // The signed difference stays correct when the millisecond counter wraps around to zero.
        int wait = (int)(g_anim.schedule - now);
        if (wait <= 0) {
            if (RasIsLibraryAnimation(d->saveType) && RasIsLibraryNoUseBeforeView(d->saveType)) {
                // whole-picture frames: drop the late ones to catch up
                while (wait <= 0 && next < g_anim.count - 1 && next != 0) {
                    // Skipping stops before the last frame: with 5 frames, current can advance to
                    // 3 at most, leaving 4 to be shown by its own paint.
                    g_anim.current = next;
                    next = next + 1;
                    g_anim.schedule += (DWORD)(d->frames[g_anim.current].delay / 6);
                    wait = (int)(g_anim.schedule - now);
                }
            }
            // A negative wait would turn into a huge unsigned timeout.
            if (wait < 0)
                wait = 0;
        }
        SetTimer(dlg, 1, (UINT)wait, nullptr);
    }
    KomaRecord *f = &d->frames[g_anim.current];
    AnimRect r = g_anim.rects[g_anim.current];
    int x, y, w, h;
    FitRect(g_anim.clientW, g_anim.clientH, d->canvasWidth, d->canvasHeight, r.x, r.y, r.width, r.height, &x, &y, &w,
            &h, 1);
    const TileImage *picture = g_anim.prerendered ? f->playPatch : f->image;
    if (picture)
        TileImageForEachPiece(dc, x, y, w, h, picture, 0, 0, picture->width, picture->height, DrawPiece);
    // Advancing after the drawing makes the next paint show the following frame.
    g_anim.current = next;
    EndPaint(dlg, &ps);
}

static INT_PTR CALLBACK AnimDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        UiSetAppIcon(dlg);
        int ax, ay, aw, ah;
        AppGetWorkArea(&ax, &ay, &aw, &ah);
        // The window is centred in the work area here, since the template's size is just a
        // placeholder. The client area is measured afterwards because caption and borders take
        // part of the window.
        SetWindowPos(dlg, nullptr, ax + (aw - g_anim.width) / 2, ay + (ah - g_anim.height) / 2, g_anim.width,
                     g_anim.height, SWP_NOZORDER);
        RECT r;
        GetClientRect(dlg, &r);
        g_anim.clientW = r.right;
        g_anim.clientH = r.bottom;
        return TRUE;
    }
    case WM_SIZE:
        g_anim.clientW = LOWORD(lp);
        g_anim.clientH = HIWORD(lp);
        InvalidateRect(dlg, nullptr, TRUE);
        return TRUE;
    case WM_ERASEBKGND: {
        g_anim.current = 0; // every erase restarts the animation
        RECT r;
        GetClientRect(dlg, &r);
        UiFillRect((HDC)wp, g_anim.background, 0, 0, r.right, r.bottom);
        // A dialog procedure's TRUE says that the message was handled; the value the sender gets
        // has to be stored here. The 1 tells it that the background has been erased.
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, 1);
        return TRUE;
    }
    case WM_PAINT:
        AnimPaint(dlg);
        return TRUE;
    case WM_TIMER:
        // Window timers repeat, so this one is killed to act once per frame. Invalidating with
        // FALSE matters, as an erase would restart the animation.
        KillTimer(dlg, 1);
        InvalidateRect(dlg, nullptr, FALSE);
        return TRUE;
    case WM_LBUTTONUP:
        // Asking for an erase makes a left click play the animation from its first frame.
        InvalidateRect(dlg, nullptr, TRUE);
        return TRUE;
    case WM_RBUTTONUP:
        if (g_anim.loop)
            KillTimer(dlg, 1);
        SendMessageA(dlg, WM_CLOSE, 0, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDCANCEL)
            SendMessageA(dlg, WM_CLOSE, 0, 0);
        return TRUE;
    case WM_CLOSE:
        KillTimer(dlg, 1);
        EndDialog(dlg, IDOK);
        return TRUE;
    }
    return FALSE;
}

// The dialog "ViewTryDlg" has no controls: its template is built here in the UI language.
static INT_PTR RunDialog(HWND owner)
{
    const char *title = AppIsJapanese() ? "表示イメージ" : "Viewing Image";
    WORD buffer[128];
    memset(buffer, 0, sizeof buffer);
    DLGTEMPLATE *t = (DLGTEMPLATE *)buffer;
    t->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | DS_SETFONT;
    // Without this style the template ends at the title, and no font size or name has to follow
    // it.
    t->style &= ~DS_SETFONT;
    t->cdit = 0;
    t->cx = 100;
    t->cy = 60;
    WORD *p = (WORD *)(t + 1);
    *p++ = 0; // no menu
    *p++ = 0; // standard class
    // The count returned includes the terminating null. If conversion fails, p moves past one word
    // already zeroed by memset, which leaves an empty title.
    int n = MultiByteToWideChar(AppIsJapanese() ? 932 : CP_ACP, 0, title, -1, (WCHAR *)p, 64);
    p += n > 0 ? n : 1;
    return DialogBoxIndirectParamA(AppModule(), t, owner, AnimDlgProc, 0);
}

void AnimRunPreview(HWND owner)
{
    if (DocCount() <= 0)
        return;
    ViewRecord *view = ViewCurrent();
    // With no current view, the first document is previewed.
    int document = view ? view->document : 0;
    DocRecord *d = DocGet(document);
    if (!d || d->frameCount <= 0)
        return;
    memset(&g_anim, 0, sizeof g_anim);
    g_anim.document = document;
    DocFitCanvas(document);
    // The record is fetched again after the canvas fit, and the values read below come from that
    // new pointer.
    d = DocGet(document);
    int n = 0;
    // Playback ends at the first deleted frame, so frames behind it are left out even if they
    // aren't deleted themselves.
    while (n < d->frameCount && !(d->frames[n].flags & KOMA_DELETED))
        n++;
    g_anim.count = n;
    if (n == 0)
        return;
    BusySet(AppMainWindow(), 1);
    g_anim.rects = (AnimRect *)RasMalloc(n * (int)sizeof(AnimRect));
    g_anim.transparent = (BYTE *)RasMalloc(n);
    int ax, ay, aw, ah;
    AppGetWorkArea(&ax, &ay, &aw, &ah);
    int x, y;
    FitRect(aw, ah, d->canvasWidth, d->canvasHeight, 0, 0, d->canvasWidth, d->canvasHeight, &x, &y, &g_anim.width,
            &g_anim.height, 1);
    // The arrays are tested first because AnimPreparePreview writes to them without checking.
    int ok = g_anim.rects && g_anim.transparent && AnimPreparePreview();
    BusySet(AppMainWindow(), 0);
    if (ok) {
        g_anim.current = 0;
        // The margin is added if both directions have room for it: a 300 x 200 picture in a 1000 x
        // 700 work area gets a 340 x 240 window.
        if (aw - g_anim.width >= 40 && ah - g_anim.height >= 40)
            g_anim.width += 40, g_anim.height += 40;
        RunDialog(owner);
    }
    if (g_anim.rects)
        RasFree(g_anim.rects);
    if (g_anim.transparent)
        RasFree(g_anim.transparent);
    g_anim.rects = nullptr;
    g_anim.transparent = nullptr;
    // This runs on failure too, so patches built before an allocation failed are released as well.
    FreePatches(DocGet(document));
}

void KomaCmdViewtry(void) { AnimRunPreview(AppMainWindow()); }
