/*
 * View records and lists, view-to-picture coordinates, scroll ranges, the per-frame
 * composite caches of the before-view and the queued pictures of the effect previews.
 */
#include "view_internal.h"

#include <string.h>

// Keeps the list of open views and, for document types that show what lies under a frame, builds
// and caches the canvas states that frames are drawn over. List order carries meaning: the current
// view is an index into it, and the search under the cursor runs from its end. Client, zoomed and
// picture positions are converted through a view's origin, zoom and scroll. The composites of a
// frame are built on those of the frame before, so a change must be carried into the later frames
// by ViewUpdateChangedRect or answered by dropping the caches.
void VMarkSaved(KomaRecord *koma) { koma->histSaved = koma->histCurrent; }

// The no-use test comes first, so it wins for a type that also counts as an animation, alpha or
// transparent type.
int DocTypeShowsBefore(int typeIndex)
{
    // animations, alpha and transparency types show what is under a frame, unless their
    // frames are whole pictures
    if (RasIsLibraryNoUseBeforeView(typeIndex))
        return 0;
    return RasIsLibraryAnimation(typeIndex) || RasIsLibraryUseAlphaData(typeIndex) ||
           RasIsLibraryTransparent(typeIndex);
}

// The current index is -1 while there is no current view, and ViewAt turns that into null.
static ViewList g_list = {nullptr, 0, 0, -1};
static int g_mouseX, g_mouseY; // last mouse position of any view, client minus origin

ViewList *ViewGetList(void) { return &g_list; }

ViewRecord *ViewAt(int index) { return index >= 0 && index < g_list.count ? g_list.views[index] : nullptr; }

ViewRecord *ViewCurrent(void) { return ViewAt(g_list.current); }

// A null view ends the loop at once and gives -1, the same answer as a view that is not in the
// list.
int ViewIndexOf(const ViewRecord *view)
{
    for (int i = 0; view && i < g_list.count; i++)
        if (g_list.views[i] == view)
            return i;
    return -1;
}

// Appends to a pointer array that starts with `first` entries and doubles when full.
static int GrowAppend(ViewRecord ***array, int32_t *count, int32_t *capacity, int first, ViewRecord *view)
{
    if (*count >= *capacity) {
        // The capacity goes 8, 16, 32 and so on when first is 8.
        int cap = *capacity > 0 ? *capacity * 2 : first;
        ViewRecord **n = (ViewRecord **)RasMalloc(cap * (int)sizeof(ViewRecord *));
        // The old array and its counts are still untouched here, so a failed append leaves the
        // list usable.
        if (!n)
            return 0;
        if (*array) {
            memcpy(n, *array, sizeof(ViewRecord *) * (size_t)*count);
            RasFree(*array);
        }
        *array = n;
        *capacity = cap;
    }
    (*array)[(*count)++] = view;
    return 1;
}

// Keeps the order of the remaining entries and does nothing when the view is absent. The capacity
// stays, so a later append can reuse the room.
static void RemoveFrom(ViewRecord **array, int32_t *count, const ViewRecord *view)
{
    for (int i = 0; array && i < *count; i++) {
        if (array[i] != view)
            continue;
        // With 5 entries and i = 1, the 3 pointers behind it move down by one.
        memmove(&array[i], &array[i + 1], sizeof(ViewRecord *) * (size_t)(*count - i - 1));
        (*count)--;
        return;
    }
}

// Returns 1 when the view stands in both the global list and its document's list. The new view
// does not become current here; that takes an activation.
int ViewListAppend(HWND window, ViewRecord *view)
{
    // ViewFromWindow reads the record back from this window slot.
    SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)view);
    if (!GrowAppend(&g_list.views, &g_list.count, &g_list.capacity, 8, view))
        return 0;
    if (DocGet(view->document) && !DocAddView(view->document, view)) {
        // Takes back the append just made, so that no view stays listed without its document
        // knowing it. The new entry is the last one, so lowering the count is enough.
        g_list.count--;
        return 0;
    }
    return 1;
}

// Unlinks the view from its document and the list but frees neither the record nor its window.
void ViewListRemove(ViewRecord *view)
{
    // The index must be read before the removal, because the adjustment of current below depends
    // on the old position.
    int index = ViewIndexOf(view);
    if (DocGet(view->document))
        DocRemoveView(view->document, view);
    RemoveFrom(g_list.views, &g_list.count, view);
    // Keeps current on the same view where it can. Of three views with current 1, removing index 0
    // gives 0; removing index 1 leaves 1, now the following view. Removing the last remaining view
    // gives -1.
    if (index >= 0 && g_list.current >= g_list.count)
        g_list.current = g_list.count - 1;
    else if (index >= 0 && index < g_list.current)
        g_list.current--;
}

// A null window means the current view. Without a current view the answer is null even for a real
// view window.
ViewRecord *ViewFromWindow(HWND window)
{
    ViewRecord *current = ViewCurrent();
    if (!current)
        return nullptr;
    if (!window || window == current->window)
        return current;
    char cls[32];
    // The class is checked first because the user data of a foreign window is not a ViewRecord
    // pointer.
    if (!GetClassNameA(window, cls, sizeof cls) || lstrcmpA(cls, VIEW_CLASS) != 0)
        return nullptr;
    return (ViewRecord *)GetWindowLongPtrA(window, GWLP_USERDATA);
}

// Returns the view to the top left corner and, on request, marks the document saved and sets the
// zoom to 100.
void ViewReset(ViewRecord *view, int markSaved, int resetZoom)
{
    if (!view)
        return;
    DocRecord *d = DocGet(view->document);
    if (markSaved && d) {
        d->flags &= ~1u;
        // Every frame keeps its own saved position in the history, so all of them are set, not
        // just the one shown.
        for (int i = 0; i < d->frameCount; i++)
            VMarkSaved(&d->frames[i]);
    }
    view->scrollX = view->scrollY = 0;
    // Scroll positions are clamped to 0 or more, so -1 can never match and the next
    // ViewUpdateScroll drops the render cache. The 0 in paintedZoom works the same way.
    view->paintedScrollX = view->paintedScrollY = -1;
    AttrShowPosSize(0, 0, 0, 0);
    if (resetZoom) {
        view->zoom = 100;
        view->paintedZoom = 0;
        if (view == ViewCurrent())
            AttrShowZoom(100);
    }
}

// ---- coordinates ----

int ViewToImage(const ViewRecord *view, int v)
{
    // Truncates toward zero, so it is no exact inverse of ViewFromImage: at zoom 200, 7 becomes 3,
    // and 3 goes back to 6. A missing view or a zoom of 0 or less counts as 100.
    int zoom = view && view->zoom > 0 ? view->zoom : 100;
    return (int)((long long)v * 100 / zoom);
}

int ViewFromImage(const ViewRecord *view, int v)
{
    // The product is formed in 64 bits so that a large position times the zoom cannot overflow
    // before the division.
    int zoom = view && view->zoom > 0 ? view->zoom : 100;
    return (int)((long long)zoom * v / 100);
}

// Adds the origin only. The position passed in must already be zoomed and scrolled.
void ViewToClient(const ViewRecord *view, int *x, int *y, int vx, int vy)
{
    *x = vx + view->originX;
    *y = vy + view->originY;
}

void ViewFromClient(const ViewRecord *view, int *x, int *y, int cx, int cy)
{
    *x = cx - view->originX;
    *y = cy - view->originY;
}

// The scroll is kept in picture pixels and is therefore added after the zoom is undone. With
// origin 10, zoom 200 and scroll 5, client x 30 gives 20 * 100 / 200 + 5 = 15.
void ViewClientToPicture(const ViewRecord *view, int cx, int cy, int *x, int *y)
{
    *x = ViewToImage(view, cx - view->originX) + view->scrollX;
    *y = ViewToImage(view, cy - view->originY) + view->scrollY;
}

void ViewSetMousePos(ViewRecord *view, int x, int y)
{
    // Without a view there is no origin to take off, so the client position is stored as it is.
    g_mouseX = view ? x - view->originX : x;
    g_mouseY = view ? y - view->originY : y;
}

void ViewGetMousePos(int *x, int *y)
{
    *x = g_mouseX;
    *y = g_mouseY;
}

int ViewShowsBefore(const ViewRecord *view)
{
    DocRecord *d = view ? DocGet(view->document) : nullptr;
    return d && VIniWithBefore() && DocTypeShowsBefore(d->saveType);
}

// Finds the view below the mouse and the picture position there; the current view serves when no
// window is hit. The outputs are left unset when null is returned.
ViewRecord *ViewGetUnderCursor(int *x, int *y)
{
    ViewRecord *view = ViewCurrent();
    if (!view)
        return nullptr;
    POINT p;
    GetCursorPos(&p);
    // Activation moves a view to the end of the list, so going backwards meets the most recently
    // activated window first where windows overlap.
    for (int i = g_list.count - 1; i >= 0; i--) {
        ViewRecord *v = g_list.views[i];
        RECT r;
        if (!v->window || v->windowState == 1 || !GetWindowRect(v->window, &r) || !PtInRect(&r, p))
            continue;
        view = v;
        break;
    }
    POINT c = p;
    ScreenToClient(view->window, &c);
    ViewClientToPicture(view, c.x, c.y, x, y);
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    // When the whole canvas is shown the position is a canvas position, and taking off the frame's
    // offset makes it relative to the frame's own image.
    if (k && ViewShowsBefore(view)) {
        *x -= k->x;
        *y -= k->y;
    }
    return view;
}

// Gives the unzoomed size of what a view displays: the frame alone, or the canvas when the
// before-view applies. Both sizes are 0 when there is no such frame.
void ViewShownSize(int document, int frame, int *width, int *height)
{
    *width = *height = 0;
    DocRecord *d = DocGet(document);
    KomaRecord *k = DocGetFrame(document, frame);
    if (!k)
        return;
    *width = k->width;
    *height = k->height;
    if (!VIniWithBefore() || !DocTypeShowsBefore(d->saveType))
        return;
    *width = d->canvasWidth;
    *height = d->canvasHeight;
    // A deleted frame may reach past the canvas, so here the shown size can grow beyond it.
    if (k->flags & KOMA_DELETED) {
        if (k->x + k->width - 1 > *width)
            *width = k->x + k->width - 1;
        if (k->y + k->height - 1 > *height)
            *height = k->y + k->height - 1;
    }
}

void ViewGetClientSize(const ViewRecord *view, int *width, int *height)
{
    RECT r = {0, 0, 0, 0};
    if (view && view->window)
        GetClientRect(view->window, &r);
    *width = r.right;
    *height = r.bottom;
}

void ViewCentreOrigin(HWND window)
{
    ViewRecord *view = ViewFromWindow(window);
    if (!view || view->window != window || !DocGetFrame(view->document, view->frame))
        return;
    int w, h, cw, ch;
    ViewShownSize(view->document, view->frame, &w, &h);
    ViewGetClientSize(view, &cw, &ch);
    int zw = ViewFromImage(view, w), zh = ViewFromImage(view, h);
    // Centres a picture smaller than the client and puts a larger one at 0. A client 500 wide
    // gives 100 for a zoomed width of 300, and 0 for 800.
    view->originX = (cw - (cw < zw ? cw : zw)) / 2;
    view->originY = (ch - (ch < zh ? ch : zh)) / 2;
}

// ---- scrolling ----

void ViewDropCache(ViewRecord *view)
{
    if (!view)
        return;
    TileImageFree(view->renderCache);
    view->renderCache = nullptr;
    // The next paint finds no cache and renders in full, so the mark for a partial refresh has no
    // more use.
    view->stale = 0;
}

// Works out ranges and pages in picture pixels, forces the scroll position into them and drops the
// render cache if it no longer fits what was last painted.
void ViewUpdateScroll(ViewRecord *view, int reset)
{
    if (!view || !view->window)
        return;
    if (reset)
        view->scrollX = view->scrollY = 0;
    int w, h;
    ViewShownSize(view->document, view->frame, &w, &h);
    // the client the window would have without scroll bars
    RECT frame = {0, 0, 100, 100};
    // Growing a 100 by 100 client to its window size shows how much the borders and caption add.
    // Working from the outer window keeps the result the same whether scroll bars are visible or
    // not.
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    RECT wr;
    GetWindowRect(view->window, &wr);
    int bareW = (wr.right - wr.left) - ((frame.right - frame.left) - 100) - 1;
    int bareH = (wr.bottom - wr.top) - ((frame.bottom - frame.top) - 100) - 1;
    int px = ViewToImage(view, bareW), py = ViewToImage(view, bareH);
    int rangeX = 0, rangeY = 0, pageX = 0, pageY = 0;
    // Bars are needed as soon as one direction does not fit, since the bar shown for it also takes
    // room from the other.
    if (w - px <= 0 && h - py <= 0) {
        view->scrollX = view->scrollY = 0;
    } else {
        int cw, ch;
        ViewGetClientSize(view, &cw, &ch);
        pageX = ViewToImage(view, cw - 20);
        pageY = ViewToImage(view, ch - 20);
        // With a client 300 wide at zoom 100 the page is 280, so a picture 400 wide gets a range
        // of 120.
        rangeX = w - pageX;
        rangeY = h - pageY;
        if (rangeX <= 0)
            rangeX = 0, view->scrollX = 0;
        if (rangeY <= 0)
            rangeY = 0, view->scrollY = 0;
        if (view->scrollX > rangeX)
            view->scrollX = rangeX;
        if (view->scrollY > rangeY)
            view->scrollY = rangeY;
        if (view->scrollX < 0)
            view->scrollX = 0;
        if (view->scrollY < 0)
            view->scrollY = 0;
        if (pageX < 0)
            pageX = 0;
        if (pageY < 0)
            pageY = 0;
    }
    VSetScroll(view->window, SB_HORZ, view->scrollX, rangeX, pageX);
    VSetScroll(view->window, SB_VERT, view->scrollY, rangeY, pageY);
    if (view->scrollX != view->paintedScrollX || view->scrollY != view->paintedScrollY ||
        view->zoom != view->paintedZoom)
        ViewDropCache(view);
}

// ---- composite caches ----

COLORREF ViewEditColor(void)
{
    int32_t c = VIniEditViewColor();
    // The setting -1 means no colour was chosen: composites then use white, while ViewFillMargin
    // paints the pattern.
    return c == -1 ? RGB(255, 255, 255) : (COLORREF)c;
}

// Kind 0 is the state built on the previous frame as shown, kind 1 the frame as shown, and other
// values the state left for the next frame after disposal.
static TileImage **CacheSlot(KomaRecord *k, int kind)
{
    return kind == 0 ? &k->compBefore : kind == 1 ? &k->compShown : &k->compDisposed;
}

// Takes bits 3 to 5 of the flags; flags of 0x10 give disposal 2.
static int Disposal(const KomaRecord *k) { return (int)((k->flags >> 3) & 7); }

// Draws frame n of the document onto the canvas at its offset (with its key mask slot).
static void DrawFrameOn(TileImage *canvas, int document, int n, int withSlot)
{
    KomaRecord *k = DocGetFrame(document, n);
    ViewComposeFrame(canvas, document, n, k->x, k->y, k->image, k->alpha, k->flags & KOMA_TRANSPARENT,
                     k->keyColor, Disposal(k), withSlot ? &k->keyMask : nullptr);
}

// Fills one cache slot of a frame, going back through earlier frames until a filled slot or frame
// 0 is reached. A filled slot is accepted whatever its size, which is why ViewCheckCacheSizes
// exists.
int ViewBuildComposite(int document, int frame, int width, int height, COLORREF background, int kind)
{
    KomaRecord *k = DocGetFrame(document, frame);
    if (!k)
        return 0;
    TileImage **slot = CacheSlot(k, kind);
    if (*slot)
        return 1;
    TileImage *canvas = TileImageCreate(24, width, height, 0, nullptr);
    if (!canvas)
        return 0;
    if (frame > 0) {
        // Kind 0 ignores the previous frame's disposal and takes it as shown; the other kinds
        // start from its disposed state. Kind 0 of frame 2 thus needs kind 1 of frame 1, which
        // needs kind 2 of frame 0.
        int prevKind = kind == 0 ? 1 : 2;
        if (!ViewBuildComposite(document, frame - 1, width, height, background, prevKind)) {
            // Only the new canvas is freed. Earlier frames that did succeed keep their caches.
            TileImageFree(canvas);
            return 0;
        }
        TileImageBlit(canvas, 0, 0, width, height, *CacheSlot(DocGetFrame(document, frame - 1), prevKind), 0, 0);
    } else {
        TileImageFill(canvas, background, 0, 0, width, height);
    }
    if (kind == 2) {
        int disposal = Disposal(k);
        // Disposal 2 clears the frame's rectangle to the background, 3 leaves the canvas as it was
        // before the frame, and the remaining values keep the frame drawn.
        if (disposal == 2)
            TileImageFill(canvas, background, k->x, k->y, k->width, k->height);
        else if (disposal != 3)
            DrawFrameOn(canvas, document, frame, 0);
    } else {
        DrawFrameOn(canvas, document, frame, 1);
    }
    *slot = canvas;
    return 1;
}

static int CompositeKind(void) { return VIniForceBefore() ? 0 : 1; }

// Returns the slot's address, and the slot itself stays null when building failed, so a caller
// must test both. The image belongs to the frame.
TileImage **ViewGetComposite(ViewRecord *view)
{
    KomaRecord *k = view ? DocGetFrame(view->document, view->frame) : nullptr;
    if (!k)
        return nullptr;
    DocRecord *d = DocGet(view->document);
    int kind = CompositeKind();
    if (!*CacheSlot(k, kind))
        ViewBuildComposite(view->document, view->frame, d->canvasWidth, d->canvasHeight, ViewEditColor(), kind);
    return CacheSlot(k, kind);
}

// Builds nothing: in the before-view the result is null until the composite has been made.
TileImage *ViewGetShownImage(int document, int frame)
{
    DocRecord *d = DocGet(document);
    KomaRecord *k = DocGetFrame(document, frame);
    if (!k)
        return nullptr;
    if (VIniWithBefore() && DocTypeShowsBefore(d->saveType))
        return *CacheSlot(k, CompositeKind());
    return k->image;
}

int ViewCheckCacheSizes(int document)
{
    DocRecord *d = DocGet(document);
    if (!d)
        return 0;
    for (int i = 0; i < d->frameCount; i++) {
        for (int kind = 0; kind < 3; kind++) {
            TileImage *c = *CacheSlot(&d->frames[i], kind);
            if (c && (c->width != d->canvasWidth || c->height != d->canvasHeight)) {
                // One wrong size drops all caches of the document, so the search can stop here.
                ViewDropDocCaches(document);
                return 1;
            }
        }
    }
    return 0;
}

void ViewDropDocCaches(int document)
{
    DocRecord *d = DocGet(document);
    if (!d)
        return;
    for (int i = 0; i < d->frameCount; i++) {
        KomaRecord *k = &d->frames[i];
        // The key mask is filled while composites are drawn, so it must go together with them.
        TileImageFree(k->keyMask);
        k->keyMask = nullptr;
        for (int kind = 0; kind < 3; kind++) {
            TileImage **slot = CacheSlot(k, kind);
            TileImageFree(*slot);
            *slot = nullptr;
        }
    }
    for (int i = 0; i < d->viewCount; i++)
        ViewDropCache(d->views[i]);
}

// Frees the composites and play patch of a frame that no view shows. Returns 0, with nothing
// freed, when there is no such frame or a view is on it.
int ViewReleaseFrameCaches(int document, int frame)
{
    DocRecord *d = DocGet(document);
    KomaRecord *k = DocGetFrame(document, frame);
    if (!k)
        return 0;
    for (int i = 0; i < d->viewCount; i++)
        if (d->views[i]->frame == frame)
            return 0;
    for (int kind = 0; kind < 3; kind++) {
        TileImage **slot = CacheSlot(k, kind);
        TileImageFree(*slot);
        *slot = nullptr;
    }
    TileImageFree(k->playPatch);
    k->playPatch = nullptr;
    return 1;
}

// The canvas state before frame i for a cache of this kind, over the canvas rectangle:
// a new image of the rectangle's size (null when memory is short).
static TileImage *BaseBefore(int document, int i, int kind, int cx, int cy, int w, int h)
{
    DocRecord *d = DocGet(document);
    TileImage *base = TileImageCreate(24, w, h, 0, nullptr);
    if (!base)
        return nullptr;
    int prev = i - 1;
    // a deleted frame ends the chain: the frame before the first deleted one is used
    for (int j = 0; j < i; j++) {
        if (d->frames[j].flags & KOMA_DELETED) {
            // With frame 2 as the first deleted one, later frames build on frame 1. If frame 0 is
            // deleted, prev is -1 and the base is plain background.
            prev = j - 1;
            break;
        }
    }
    int prevKind = kind == 0 ? 1 : 2;
    if (prev >= 0 && ViewBuildComposite(document, prev, d->canvasWidth, d->canvasHeight, ViewEditColor(), prevKind))
        TileImageBlit(base, 0, 0, w, h, *CacheSlot(&d->frames[prev], prevKind), cx, cy);
    else
        TileImageFill(base, ViewEditColor(), 0, 0, w, h);
    return base;
}

// Draws the part (fx, fy, w, h) of frame i (frame coordinates) over the base, whose top
// left is at canvas (cx, cy).
static void DrawFramePart(TileImage *base, KomaRecord *k, int fx, int fy, int w, int h)
{
    if (k->alpha) {
        TileImageCompose(base, 0, 0, w, h, k->image, nullptr, k->alpha, fx, fy, w, h);
    } else if (k->flags & KOMA_TRANSPARENT) {
        TileImage *part = TileImageCloneRect(k->image, fx, fy, w, h);
        TileImage *mask = nullptr, *keyed = nullptr;
        AnimMakeKeyMask(part, 1, k->keyColor, &mask, &keyed);
        if (mask && keyed) {
            // The AND with the mask and the OR with the keyed picture together put in only the
            // pixels that are not key coloured.
            TileImageRopBlit(base, 0, 0, w, h, mask, 0, 0, w, h, SRCAND);
            TileImageRopBlit(base, 0, 0, w, h, keyed, 0, 0, w, h, SRCPAINT);
            if (k->keyMask)
                TileImageBlit(k->keyMask, fx, fy, w, h, mask, 0, 0);
        }
        TileImageFree(mask);
        TileImageFree(keyed);
        TileImageFree(part);
    } else {
        TileImageBlit(base, 0, 0, w, h, k->image, fx, fy);
    }
}

// Takes a rectangle in the coordinates of the view's frame, both ends included, and redraws just
// that part in the existing composites of this frame and the later ones.
void ViewUpdateChangedRect(ViewRecord *view, int x1, int y1, int x2, int y2)
{
    KomaRecord *vk = view ? DocGetFrame(view->document, view->frame) : nullptr;
    // Caches just dropped for a wrong size are rebuilt whole when next needed, so there is nothing
    // to patch.
    if (!vk || ViewCheckCacheSizes(view->document))
        return;
    DocRecord *d = DocGet(view->document);
    if (x1 < 0)
        x1 = 0;
    if (y1 < 0)
        y1 = 0;
    if (x2 > vk->width - 1)
        x2 = vk->width - 1;
    if (y2 > vk->height - 1)
        y2 = vk->height - 1;
    if (x2 < x1 || y2 < y1)
        return;
    // Frames must go upwards, because each base is read from an earlier frame's composite that has
    // to be up to date already.
    for (int i = view->frame; i < d->frameCount; i++) {
        KomaRecord *k = &d->frames[i];
        // Moves the rectangle into frame i's coordinates. With the edited frame at x 10, x1 = 5
        // and frame i at x 12, fx is 3 and cx is 15.
        int fx = x1 + vk->x - k->x, fy = y1 + vk->y - k->y;
        int w = x2 - x1 + 1, h = y2 - y1 + 1;
        int cx = fx + k->x, cy = fy + k->y;
        static const int order[3] = {2, 1, 0};
        for (int o = 0; o < 3; o++) {
            int kind = order[o];
            TileImage **slot = CacheSlot(k, kind);
            // An empty slot is left empty, since building it later will use the new picture
            // anyway.
            if (!*slot)
                continue;
            TileImage *base = BaseBefore(view->document, i, kind, cx, cy, w, h);
            if (!base)
                continue;
            // the part of the rectangle inside frame i's image
            int ix = fx < 0 ? 0 : fx, iy = fy < 0 ? 0 : fy;
            int ir = fx + w < k->width ? fx + w : k->width, ib = fy + h < k->height ? fy + h : k->height;
            if (ir > ix && ib > iy && k->image) {
                TileImage *part = TileImageCreate(24, ir - ix, ib - iy, 0, nullptr);
                if (part) {
                    TileImageBlit(part, 0, 0, ir - ix, ib - iy, base, ix - fx, iy - fy);
                    int disposal = Disposal(k);
                    // The same disposal rules as in ViewBuildComposite, so that a patched cache
                    // equals a rebuilt one.
                    if (kind == 2 && disposal == 2)
                        TileImageFill(part, ViewEditColor(), 0, 0, ir - ix, ib - iy);
                    else if (!(kind == 2 && disposal == 3))
                        DrawFramePart(part, k, ix, iy, ir - ix, ib - iy);
                    TileImageBlit(base, ix - fx, iy - fy, ir - ix, ib - iy, part, 0, 0);
                    TileImageFree(part);
                }
            }
            TileImageBlit(*slot, cx, cy, w, h, base, 0, 0);
            TileImageFree(base);
        }
        for (int v = 0; v < d->viewCount; v++)
            if (d->views[v]->frame == i)
                d->views[v]->stale = 1;
    }
}

// ---- queued pictures ----

void ViewDropQueuedImages(void) { DocDropQueuedImages(); }

void ViewQueueFrameImage(BMIF *dib)
{
    // Earlier queued pictures go first, so they cannot be applied over the new one.
    ViewDropQueuedImages();
    ViewRecord *view = ViewCurrent();
    if (!view || !DocGetFrame(view->document, view->frame)) {
        // With no frame to receive it, the picture is freed here; the caller must not use it after
        // this call in any case.
        if (dib)
            RasFree(dib);
        return;
    }
    // the picture goes into the frame at once (a save or undo that comes before the next
    // paint must see it); one that cannot be converted now stays queued for the paint
    DocQueueFrameImage(view->document, view->frame, dib);
    // Composites of this and later frames still contain the old picture.
    ViewDropDocCaches(view->document);
}
