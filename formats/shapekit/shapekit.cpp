// shapekit: drawing objects kept in named lists, their bounding boxes, drawing through
// GDI at a scale, and freeing.
#include <math.h>
#include <string.h>

#include "sk_objects.h"

namespace {

typedef void (*SkFreeProc)(VecObject *obj);
typedef void (*SkDrawProc)(HDC dc, VecObject *obj, double ox, double oy, double sx, double sy);

struct SkOperation {
    SkFreeProc free;  // releases what the object owns and the object
    SkDrawProc draw;  // draws the object
};

// Declared ahead of its definition because FreeCore and Finish call through it and stand before
// the free and draw functions. The index is always an object's kind, so the entries must follow
// the order of the SkKind values.
extern SkOperation g_ops[SkKindCount];


// Gives null both for null input and for failed memory. VecCreateCore and VecCreateText therefore
// pass "" in place of a null string, so that null can only mean failure there.
char *CopyText(const char *text)
{
    if (!text)
        return nullptr;
    int n = lstrlenA(text);
    char *copy = (char *)RasMalloc(n + 1);
    if (copy)
        memcpy(copy, text, n + 1);
    return copy;
}

// Grows a pointer array to hold one more entry (8 first, then doubling). 0 on failure;
// the old entries are kept either way.
int GrowArray(void ***array, int *capacity, int count)
{
    if (count < *capacity)
        return 1;
    int wanted = *capacity ? *capacity * 2 : 8;
    // Doubling from 8 reaches exactly 0x1000000 entries, which is still allowed. The next doubling
    // is refused, and this keeps the byte count passed to RasMalloc within an int.
    if (wanted > 0x1000000)
        return 0;
    void **bigger = (void **)RasMalloc(wanted * (int)sizeof(void *));
    if (!bigger)
        return 0;
    // The old array is freed only after its entries have been copied, so a failed allocation above
    // leaves the caller's array, capacity and count as they were.
    if (*array && count)
        memcpy(bigger, *array, count * sizeof(void *));
    if (*array)
        RasFree(*array);
    *array = bigger;
    *capacity = wanted;
    return 1;
}

// Takes out the first match and closes the gap, so the order of the rest is kept. An entry that is
// not there changes nothing, and an entry listed twice loses one place per call.
void RemoveEntry(void **array, int *count, void *entry)
{
    for (int i = 0; i < *count; i++) {
        if (array[i] != entry)
            continue;
        memmove(array + i, array + i + 1, (*count - i - 1) * sizeof(void *));
        (*count)--;
        return;
    }
}

// Compares addresses and never reads the core itself. VecFileFreeData relies on this, as it asks
// about page pointers whose core may already have been freed through an earlier page.
int CoreIsListed(VecFileData *vec, VecCore *core)
{
    for (int i = 0; vec && i < vec->coreCount; i++)
        if (vec->cores[i] == core)
            return 1;
    return 0;
}

// Compares without regard to case, but only for the letters A to Z; other bytes must match
// exactly. Two null names are equal, a null and a non-null name are not.
int NameEqual(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    for (;; a++, b++) {
        int ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z')
            ca += 32;
        if (cb >= 'A' && cb <= 'Z')
            cb += 32;
        if (ca != cb)
            return 0;
        if (!ca)
            return 1;
    }
}

// A null name is looked up as "", the same name VecCreateCore stores for it, so all unnamed cores
// of a record are one core.
VecCore *FindCore(VecFileData *vec, const char *name)
{
    for (int i = 0; i < vec->coreCount; i++)
        if (NameEqual(vec->cores[i]->name, name ? name : ""))
            return vec->cores[i];
    return nullptr;
}

// Frees a core: its objects from last to first, its arrays and name; drops it from its
// record's list.
void FreeCore(VecCore *core)
{
    // The loop ends because each free function detaches its object, which lowers objectCount. A
    // free function for a listed kind that did not call DetachObject would make this run forever.
    while (core->objectCount > 0) {
        VecObject *obj = core->objects[core->objectCount - 1];
        g_ops[obj->kind].free(obj);
    }
    if (core->objects)
        RasFree(core->objects);
    RasFree(core->name);
    if (core->users)
        RasFree(core->users);
    // The core leaves its record's list before its memory goes, so the list never holds a freed
    // core. When the last one leaves, the list itself is freed and its capacity set to 0, which
    // makes GrowArray start afresh if a core is added later.
    VecFileData *vec = core->vec;
    if (vec) {
        RemoveEntry((void **)vec->cores, &vec->coreCount, core);
        if (vec->coreCount == 0 && vec->cores) {
            RasFree(vec->cores);
            vec->cores = nullptr;
            vec->coreCapacity = 0;
        }
    }
    RasFree(core);
}

void UnionBox(VecCore *core, const RECT *box)
{
    // The first box is taken as it is. Merging it with the zeroed box of a new core would pull the
    // point (0, 0) into the bounds: a single box of 50 to 80 would come out as 0 to 80.
    if (!core->boxSet) {
        core->box = *box;
        core->boxSet = 1;
        return;
    }
    if (box->left < core->box.left)
        core->box.left = box->left;
    if (box->top < core->box.top)
        core->box.top = box->top;
    if (box->right > core->box.right)
        core->box.right = box->right;
    if (box->bottom > core->box.bottom)
        core->box.bottom = box->bottom;
}

// Appends an object to its core; 0 when the list cannot grow.
int AddObject(VecCore *core, VecObject *obj)
{
    if (!GrowArray((void ***)&core->objects, &core->objectCapacity, core->objectCount))
        return 0;
    core->objects[core->objectCount++] = obj;
    // The owner is set only once the object is in the list. Until then DetachObject does nothing,
    // so the free functions also work on an object that was never added.
    obj->owner = core;
    // Background mode and colour objects have no place on the page. Their box is all zero, and
    // merging it would stretch the core's box to the origin.
    if (obj->kind != SkKindBkMode && obj->kind != SkKindBkColor)
        UnionBox(core, &obj->box);
    return 1;
}

// Takes an object out of its core's list.
void DetachObject(VecObject *obj)
{
    VecCore *core = obj->owner;
    if (!core)
        return;
    // Only the list changes here. The core's box is not worked out again, so it may stay larger
    // than what the remaining objects need.
    RemoveEntry((void **)core->objects, &core->objectCount, obj);
    // The array, its pointer and its capacity are cleared together. With a capacity left above 0,
    // GrowArray would report room in an array that is gone.
    if (core->objectCount == 0 && core->objects) {
        RasFree(core->objects);
        core->objects = nullptr;
        core->objectCapacity = 0;
    }
    obj->owner = nullptr;
}

// A null core gives null here, before anything is allocated, so the constructors that start with
// this call need no check of their own. The new object belongs to no list until Finish adds it.
VecObject *NewObject(VecCore *core, int kind)
{
    if (!core)
        return nullptr;
    VecObject *obj = (VecObject *)RasMalloc(sizeof(VecObject));
    if (!obj)
        return nullptr;
    // Zeroing leaves every owned pointer null, which lets a constructor hand a half-built object
    // to its free function. The brush starts out hollow, so an object is not filled unless
    // SetBrush says so.
    ZeroMemory(obj, sizeof(*obj));
    obj->kind = kind;
    obj->brush.lbStyle = BS_HOLLOW;
    return obj;
}

// Keeps the brush record; pattern brushes get their own copy of the picture.
int SetBrush(VecObject *obj, const LOGBRUSH *brush)
{
    // No brush means no fill: IsHollow then makes the draw functions skip the filling step.
    if (!brush) {
        obj->brush.lbStyle = BS_HOLLOW;
        return 1;
    }
    obj->brush = *brush;
    if (brush->lbStyle != BS_DIBPATTERN && brush->lbStyle != BS_DIBPATTERNPT)
        return 1;
    // For both pattern styles lbHatch is read as a pointer to a picture in memory. The caller must
    // pass such a pointer and keep it valid for the length of this call only.
    const BMIF *src = (const BMIF *)brush->lbHatch;
    int size = RasGetBMIFSize(src);
    if (size <= 0)
        return 0;
    // On either failure obj->pattern is still null while the brush record holds the caller's
    // pointer, so the object must be dropped, not used. VecCreateRect can do that with a plain
    // RasFree because nothing else is owned yet.
    obj->pattern = (BMIF *)RasMalloc(size);
    if (!obj->pattern)
        return 0;
    memcpy(obj->pattern, src, size);
    // The stored record now points at the copy, so MakeBrush does not depend on the caller's
    // picture. FreeShape or FreePoints frees the copy through obj->pattern.
    obj->brush.lbHatch = (ULONG_PTR)obj->pattern;
    return 1;
}

void SetPen(VecObject *obj, COLORREF penColour, COLORREF brushColour, int penStyle, int penWidth)
{
    obj->penColour = penColour;
    obj->brushColour = brushColour;
    obj->penStyle = penStyle;
    obj->penWidth = penWidth;
}

// The rectangle with its corners ordered, grown by half the pen width.
void SetRectBox(VecObject *obj, int x1, int y1, int x2, int y2, int penWidth)
{
    // Whole-number division, so a pen of width 3 adds 1 on each side. Corners (10, 5) and (2, 8)
    // with pen width 4 give left 0, top 3, right 12, bottom 10.
    int half = penWidth / 2;
    obj->box.left = (x1 < x2 ? x1 : x2) - half;
    obj->box.right = (x1 < x2 ? x2 : x1) + half;
    obj->box.top = (y1 < y2 ? y1 : y2) - half;
    obj->box.bottom = (y1 < y2 ? y2 : y1) + half;
}

// Reads points[0] without a check, so count must be at least 1. The constructors call it only
// after CopyPoints has succeeded, and that refuses counts of 0 or less.
void SetPointsBox(VecObject *obj, const POINT *points, int count, int penWidth)
{
    int half = penWidth / 2;
    RECT b = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 1; i < count; i++) {
        if (points[i].x < b.left)
            b.left = points[i].x;
        if (points[i].x > b.right)
            b.right = points[i].x;
        if (points[i].y < b.top)
            b.top = points[i].y;
        if (points[i].y > b.bottom)
            b.bottom = points[i].y;
    }
    obj->box.left = b.left - half;
    obj->box.top = b.top - half;
    obj->box.right = b.right + half;
    obj->box.bottom = b.bottom + half;
}

// The extra entries are room at the end and are left unset; VecCreatePolygon asks for one to close
// its outline. The limit includes them, so the byte count stays within an int.
POINT *CopyPoints(const POINT *points, int count, int extra)
{
    if (!points || count <= 0 || count > 0x1000000 - extra)
        return nullptr;
    POINT *copy = (POINT *)RasMalloc((count + extra) * (int)sizeof(POINT));
    if (copy)
        memcpy(copy, points, count * sizeof(POINT));
    return copy;
}

// Adds a built object to its core, or frees it when the list cannot grow.
void *Finish(VecCore *core, VecObject *obj)
{
    if (AddObject(core, obj))
        return obj;
    // The object was not added and has no owner, so its free function only releases what it owns.
    // The constructors can return this result directly, as nothing is left to clean up.
    g_ops[obj->kind].free(obj);
    return nullptr;
}

// ---- freeing ----

void FreePlain(VecObject *obj)
{
    DetachObject(obj);
    RasFree(obj);
}

// Serves the kinds made through VecCreateRect, which own at most a pattern picture. The
// constructors that change a rectangle's kind afterwards depend on these kinds sharing one free
// function.
void FreeShape(VecObject *obj)
{
    DetachObject(obj);
    if (obj->pattern)
        RasFree(obj->pattern);
    RasFree(obj);
}

void FreePoints(VecObject *obj)
{
    DetachObject(obj);
    if (obj->points)
        RasFree(obj->points);
    if (obj->counts)
        RasFree(obj->counts);
    if (obj->pattern)
        RasFree(obj->pattern);
    RasFree(obj);
}

void FreeText(VecObject *obj)
{
    DetachObject(obj);
    if (obj->text)
        RasFree(obj->text);
    RasFree(obj);
}

void FreePicture(VecObject *obj)
{
    DetachObject(obj);
    if (obj->image)
        RasFree(obj->image);
    RasFree(obj);
}

void FreeCell(VecObject *obj)
{
    DetachObject(obj);
    VecCore *ref = obj->ref;
    // The cell is one of the users of the core it names, and the last user to go takes that core
    // with it. FreeCore may in turn free further cells, so this can go several levels deep. A
    // page's core also has its record as a user, so losing its cells does not free it.
    if (ref) {
        RemoveEntry(ref->users, &ref->userCount, obj);
        if (ref->userCount == 0)
            FreeCore(ref);
    }
    RasFree(obj);
}

void FreeNothing(VecObject *)
{
}

// ---- drawing ----

struct SkMap {
    double ox, oy, sx, sy;
    // The cast drops the fraction towards zero. With ox 10 and sx 0.5, x = 5 gives 12.5 and so 12.
    int X(double x) const { return (int)(ox + sx * x); }
    int Y(double y) const { return (int)(oy + sy * y); }
    // A pen has one width but the axes may differ, so the mean of the two scales is used: width 3
    // at scales 1 and 2 gives 4.5, cut to 4. A result of 0 is fine, as GDI draws a pen of width 0
    // one pixel wide.
    int Width(int w) const { return (int)(((sx + sy) / 2) * w); }
};

// Gives a new GDI brush that the caller must delete; SkTools::Done does it. Solid and hatched
// brushes take obj->brushColour and not the colour inside the brush record.
HBRUSH MakeBrush(const VecObject *obj)
{
    if (obj->brush.lbStyle == BS_SOLID)
        return CreateSolidBrush(obj->brushColour);
    if (obj->brush.lbStyle == BS_HATCHED)
        return CreateHatchBrush((int)obj->brush.lbHatch, obj->brushColour);
    LOGBRUSH lb = obj->brush;
    // The pattern is our packed copy, never a global handle.
    if (lb.lbStyle == BS_DIBPATTERN)
        lb.lbStyle = BS_DIBPATTERNPT;
    return CreateBrushIndirect(&lb);
}

int IsHollow(const VecObject *obj)
{
    return obj->brush.lbStyle == BS_HOLLOW;
}

// Maps points, dropping each point equal to the one before. Caller frees with RasFree.
POINT *MapPoints(const SkMap &m, const POINT *points, int count, int *outCount)
{
    *outCount = 0;
    POINT *out = (POINT *)RasMalloc(count * (int)sizeof(POINT));
    if (!out)
        return nullptr;
    int n = 0;
    // When drawing small, many points fall on one pixel. At scale 0.5 the x values 0, 1, 2 become
    // 0, 0, 1 and two points remain. Only neighbours are compared, so a closing point equal to the
    // first is kept as long as another point lies between them.
    for (int i = 0; i < count; i++) {
        POINT p = {m.X(points[i].x), m.Y(points[i].y)};
        if (n && out[n - 1].x == p.x && out[n - 1].y == p.y)
            continue;
        out[n++] = p;
    }
    *outCount = n;
    return out;
}

// Pens and brushes selected for one step; the previous ones go back on Done.
struct SkTools {
    HDC dc;
    HPEN pen;
    HBRUSH brush;
    HGDIOBJ oldPen;
    HGDIOBJ oldBrush;
    // Takes over the pen and brush. A null one is replaced by the empty stock object, so that
    // nothing already selected in the context shows in the drawing. Each Begin needs its Done
    // before the next Begin on the same SkTools, or the earlier handles are lost.
    void Begin(HDC d, HPEN p, HBRUSH b)
    {
        dc = d;
        pen = p;
        brush = b;
        oldPen = SelectObject(dc, pen ? (HGDIOBJ)pen : GetStockObject(NULL_PEN));
        oldBrush = SelectObject(dc, brush ? (HGDIOBJ)brush : GetStockObject(NULL_BRUSH));
    }
    void Done()
    {
        // The old objects must go back first, because GDI does not delete a pen or brush that is
        // still selected. The stock objects stood in for null handles and are therefore not
        // deleted.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        if (pen)
            DeleteObject(pen);
        if (brush)
            DeleteObject(brush);
    }
};

// The fill and outline rule: fill with the brush and a thin pen of the brush colour, then
// the outline in the pen colour unless the fill already drew it in that colour.
typedef void (*SkShapeProc)(HDC dc, const void *arg, int outline);

// The shape function is called with outline 0 for the fill and 1 for the outline, and draws with
// whatever pen and brush are selected at that moment. Passing it in lets polygons, poly-polygons,
// ellipses, chords and pies share one rule.
void FillAndOutline(HDC dc, const VecObject *obj, const SkMap &m, SkShapeProc shape, const void *arg)
{
    int filled = !IsHollow(obj);
    SkTools t;
    if (filled) {
        // The thin pen in the brush colour covers the edge pixels, which GDI draws with the pen
        // and not with the brush.
        t.Begin(dc, CreatePen(obj->penStyle, 0, obj->brushColour), MakeBrush(obj));
        shape(dc, arg, 0);
        t.Done();
    }
    if (filled && obj->penColour == obj->brushColour)
        return;
    // The null brush keeps the inside as it is, which matters for shapes such as Chord and Pie
    // that fill with the selected brush even when only the outline is wanted.
    t.Begin(dc, CreatePen(obj->penStyle, m.Width(obj->penWidth), obj->penColour), nullptr);
    shape(dc, arg, 1);
    t.Done();
}

struct SkPolyArg {
    const POINT *points;
    int count;
};

// Polygon joins the last point to the first by itself, Polyline does not. The outline is closed
// only if the list ends with its first point, as the lists from RectPoints and VecCreatePolygon
// do.
void ShapePolygon(HDC dc, const void *arg, int outline)
{
    const SkPolyArg *a = (const SkPolyArg *)arg;
    if (outline)
        Polyline(dc, a->points, a->count);
    else
        Polygon(dc, a->points, a->count);
}

// Draws a closed point list by the fill and outline rule.
void DrawClosed(HDC dc, const VecObject *obj, const SkMap &m, const POINT *points, int count)
{
    int n = 0;
    POINT *mapped = MapPoints(m, points, count, &n);
    if (!mapped)
        return;
    SkPolyArg a = {mapped, n};
    FillAndOutline(dc, obj, m, ShapePolygon, &a);
    RasFree(mapped);
}

void DrawPolyline(HDC dc, VecObject *obj, double ox, double oy, double sx, double sy)
{
    SkMap m = {ox, oy, sx, sy};
    int n = 0;
    POINT *mapped = MapPoints(m, obj->points, obj->pointCount, &n);
    if (!mapped)
        return;
    SkTools t;
    t.Begin(dc, CreatePen(obj->penStyle, m.Width(obj->penWidth), obj->penColour), nullptr);
    Polyline(dc, mapped, n);
    t.Done();
    RasFree(mapped);
}

// Gives five points, the last equal to the first, so p must have room for five and the outline
// closes.
void RectPoints(const VecObject *obj, POINT *p)
{
    p[0].x = obj->x1, p[0].y = obj->y1;
    p[1].x = obj->x2, p[1].y = obj->y1;
    p[2].x = obj->x2, p[2].y = obj->y2;
    p[3].x = obj->x1, p[3].y = obj->y2;
    p[4] = p[0];
}

void DrawRect(HDC dc, VecObject *obj, double ox, double oy, double sx, double sy)
{
    SkMap m = {ox, oy, sx, sy};
    POINT p[5];
    RectPoints(obj, p);
    DrawClosed(dc, obj, m, p, 5);
}

void DrawPolygon(HDC dc, VecObject *obj, double ox, double oy, double sx, double sy)
{
    SkMap m = {ox, oy, sx, sy};
    DrawClosed(dc, obj, m, obj->points, obj->pointCount);
}

// Two sets of points are needed because PolyPolygon closes each ring by itself while PolyPolyline
// draws only the lines it is given. GDI also wants the counts as int for one and DWORD for the
// other.
struct SkPolyPolyArg {
    POINT *fill;       // every polygon's mapped points
    int *fillCounts;
    POINT *outline;    // every polygon closed
    DWORD *outlineCounts;
    int polygons;
};

void ShapePolyPolygon(HDC dc, const void *arg, int outline)
{
    const SkPolyPolyArg *a = (const SkPolyPolyArg *)arg;
    if (outline)
        PolyPolyline(dc, a->outline, a->outlineCounts, a->polygons);
    else
        PolyPolygon(dc, a->fill, a->fillCounts, a->polygons);
}

void DrawPolyPolygon(HDC dc, VecObject *obj, double ox, double oy, double sx, double sy)
{
    SkMap m = {ox, oy, sx, sy};
    if (obj->polygonCount == 1) {
        DrawClosed(dc, obj, m, obj->points, obj->pointCount);
        return;
    }
    SkPolyPolyArg a = {};
    a.polygons = obj->polygonCount;
    a.fill = (POINT *)RasMalloc(obj->pointCount * (int)sizeof(POINT));
    // The outline needs one more point per polygon to close it. Counts of 3 and 4 make 7 points
    // for the fill and 4 + 5 = 9 for the outline.
    a.outline = (POINT *)RasMalloc((obj->pointCount + obj->polygonCount) * (int)sizeof(POINT));
    a.fillCounts = (int *)RasMalloc(obj->polygonCount * (int)sizeof(int));
    a.outlineCounts = (DWORD *)RasMalloc(obj->polygonCount * (int)sizeof(DWORD));
    if (a.fill && a.outline && a.fillCounts && a.outlineCounts) {
        const POINT *src = obj->points;
        int nf = 0, no = 0;
        for (int k = 0; k < obj->polygonCount; k++) {
            int start = nf;
            // Repeated points are kept here, unlike in MapPoints, so fillCounts always equals the
            // stored counts and no polygon can become empty.
            for (int i = 0; i < obj->counts[k]; i++)
                a.fill[nf++] = {m.X(src[i].x), m.Y(src[i].y)};
            src += obj->counts[k];
            a.fillCounts[k] = nf - start;
            memcpy(a.outline + no, a.fill + start, (nf - start) * sizeof(POINT));
            no += nf - start;
            // Reads the polygon's first mapped point, which exists because VecCreatePolyPolygon
            // refuses counts below 1.
            a.outline[no++] = a.fill[start];
            a.outlineCounts[k] = (DWORD)(nf - start + 1);
        }
        FillAndOutline(dc, obj, m, ShapePolyPolygon, &a);
    }
    // Any of the four allocations may have failed while others succeeded, so each is tested on its
    // own.
    if (a.fill)
        RasFree(a.fill);
    if (a.outline)
        RasFree(a.outline);
    if (a.fillCounts)
        RasFree(a.fillCounts);
    if (a.outlineCounts)
        RasFree(a.outlineCounts);
}

void DrawRRect(HDC dc, VecObject *obj, double ox, double oy, double sx, double sy)
{
    SkMap m = {ox, oy, sx, sy};
    int filled = !IsHollow(obj);
    SkTools t;
    if (filled) {
        t.Begin(dc, CreatePen(obj->penStyle, 0, obj->brushColour), MakeBrush(obj));
        // The corner size is a length and not a position, so it is scaled without adding the
        // origin.
        RoundRect(dc, m.X(obj->x1), m.Y(obj->y1), m.X(obj->x2), m.Y(obj->y2), (int)(sx * obj->cornerWidth),
                  (int)(sy * obj->cornerHeight));
        t.Done();
    }
    if (filled && obj->penColour == obj->brushColour)
        return;
    POINT p[5];
    RectPoints(obj, p);
    int n = 0;
    POINT *mapped = MapPoints(m, p, 5, &n);
    if (!mapped)
        return;
    if (n == 5) {
        t.Begin(dc, CreatePen(obj->penStyle, m.Width(obj->penWidth), obj->penColour), nullptr);
        Polyline(dc, mapped, n);
        t.Done();
    }
    RasFree(mapped);
}

struct SkArcArg {
    int l, t, r, b, x1, y1, x2, y2;
    int subtype;  // 0 arc, 1 chord, 2 pie, 3 ellipse (its outline is a full arc)
};

void ShapeArc(HDC dc, const void *arg, int outline)
{
    const SkArcArg *a = (const SkArcArg *)arg;
    if (a->subtype == 3) {
        if (outline)
            Arc(dc, a->l, a->t, a->r, a->b, a->x1, a->y1, a->x2, a->y2);
        else
            Ellipse(dc, a->l, a->t, a->r, a->b);
    } else if (a->subtype == 1) {
        Chord(dc, a->l, a->t, a->r, a->b, a->x1, a->y1, a->x2, a->y2);
    } else if (a->subtype == 2) {
        Pie(dc, a->l, a->t, a->r, a->b, a->x1, a->y1, a->x2, a->y2);
    } else {
        Arc(dc, a->l, a->t, a->r, a->b, a->x1, a->y1, a->x2, a->y2);
    }
}

void DrawEllipse(HDC dc, VecObject *obj, double ox, double oy, double sx, double sy)
{
    SkMap m = {ox, oy, sx, sy};
    SkArcArg a;
    a.l = m.X(obj->x1), a.t = m.Y(obj->y1), a.r = m.X(obj->x2), a.b = m.Y(obj->y2);
    // Both radial points are the same, the middle of the left side. GDI's Arc draws the whole
    // ellipse when start and end coincide, which gives an outline that leaves the inside alone.
    a.x1 = a.x2 = a.l;
    a.y1 = a.y2 = (a.t + a.b) / 2;
    a.subtype = 3;
    FillAndOutline(dc, obj, m, ShapeArc, &a);
}

void DrawArc(HDC dc, VecObject *obj, double ox, double oy, double sx, double sy)
{
    SkMap m = {ox, oy, sx, sy};
    SkArcArg a;
    a.l = m.X(obj->x1), a.t = m.Y(obj->y1), a.r = m.X(obj->x2), a.b = m.Y(obj->y2);
    a.x1 = m.X(obj->startX), a.y1 = m.Y(obj->startY);
    a.x2 = m.X(obj->endX), a.y2 = m.Y(obj->endY);
    a.subtype = obj->subtype;
    // Only chords and pies enclose an area that can be filled. Every other subtype is drawn as an
    // open line, and the brush of the object is not used.
    if (a.subtype == 1 || a.subtype == 2) {
        FillAndOutline(dc, obj, m, ShapeArc, &a);
        return;
    }
    SkTools t;
    t.Begin(dc, CreatePen(obj->penStyle, m.Width(obj->penWidth), obj->penColour), nullptr);
    ShapeArc(dc, &a, 1);
    t.Done();
}

void DrawPixel(HDC dc, VecObject *obj, double ox, double oy, double sx, double sy)
{
    SkMap m = {ox, oy, sx, sy};
    int l = m.X(obj->x), t = m.Y(obj->y);
    // The pixel covers everything up to where its right and lower neighbours begin. With origin 0
    // and scale 3, x = 2 gives l = 6 and r = 9 - 1 = 8, three device pixels. At scale 0.5 it gives
    // l = 1 and r = 0, and SetPixel still marks one point when both axes are that small.
    int r = m.X(obj->x + 1) - 1, b = m.Y(obj->y + 1) - 1;
    if (r - l + 1 <= 1 && b - t + 1 <= 1) {
        SetPixel(dc, l, t, obj->colour);
        return;
    }
    HBRUSH brush = CreateSolidBrush(obj->colour);
    // FillRect leaves out the right column and bottom row of its rectangle, hence the + 1 on the
    // inclusive r and b.
    RECT rc = {l, t, r + 1, b + 1};
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

void DrawFloodFill(HDC dc, VecObject *obj, double ox, double oy, double sx, double sy)
{
    SkMap m = {ox, oy, sx, sy};
    // GDI takes this colour as the border at which filling stops and paints with the brush
    // selected in the context. The result depends on the pixels already there, so the object's
    // place in the list matters.
    FloodFill(dc, m.X(obj->x), m.Y(obj->y), obj->colour);
}

// Copies part of a 24-bit picture onto the context with the raster operation; source y
// counts from the top row.
void BlitDib(HDC dc, int dx, int dy, int dw, int dh, const BMIF *image, int sx, int sy, int sw, int sh, DWORD rop)
{
    // The pixels follow the header and the colour table, whose entries are 4 bytes each. The
    // picture must therefore be one packed block.
    const BYTE *bits = (const BYTE *)image + image->biSize + RasGetColorCntFromBMIF(image) * 4;
    int rows = image->biHeight < 0 ? -image->biHeight : image->biHeight;
    // A bottom-up picture's source rectangle is placed from its bottom row.
    int srcY = image->biHeight > 0 ? rows - sy - sh : sy;
    StretchDIBits(dc, dx, dy, dw, dh, sx, srcY, sw, sh, bits, (const BITMAPINFO *)image, DIB_RGB_COLORS, rop);
}

int RoundHalfAway(double v)
{
    return (int)(v < 0 ? v - 0.5 : v + 0.5);
}

void DrawPicture(HDC dc, VecObject *obj, double ox, double oy, double sx, double sy)
{
    SkMap m = {ox, oy, sx, sy};
    int dx = m.X(obj->dstX), dy = m.Y(obj->dstY);
    int dw = (int)(sx * obj->dstWidth), dh = (int)(sy * obj->dstHeight);
    // If either axis grows, GDI stretches the source part directly. Otherwise the whole picture is
    // first resized in memory and the wanted part copied without stretching; a scale of exactly 1
    // also goes that way.
    if (sx > 1 || sy > 1) {
        BlitDib(dc, dx, dy, dw, dh, obj->image, obj->srcX, obj->srcY, obj->srcWidth, obj->srcHeight, obj->rop);
        return;
    }
    int rw = RoundHalfAway(sx * obj->image->biWidth);
    int rh = RoundHalfAway(sy * abs(obj->image->biHeight));
    // A picture that rounds to no pixels at all is left out. A width of 3 at scale 0.1 gives 0.3,
    // which rounds to 0.
    if (rw < 1 || rh < 1)
        return;
    BMIF *small = RasConvOneDataMagSize(obj->image, rw, rh, 2, nullptr);
    if (!small)
        return;
    int srcX = (int)(obj->srcX * sx), srcY = (int)(obj->srcY * sy);
    // The source part is held inside the resized picture, as rounding or the stored numbers may
    // reach past its edge. For a picture 100 wide at scale 0.5 with srcX 90 and dstWidth 40, rw is
    // 50, srcX 45 and dw 20, so only 5 columns are copied.
    int cw = rw - srcX < dw ? rw - srcX : dw;
    int ch = rh - srcY < dh ? rh - srcY : dh;
    if (cw > 0 && ch > 0)
        BlitDib(dc, dx, dy, cw, ch, small, srcX, srcY, cw, ch, obj->rop);
    RasFree(small);
}

void DrawText(HDC dc, VecObject *obj, double ox, double oy, double sx, double sy)
{
    SkMap m = {ox, oy, sx, sy};
    // Works on a copy, so the stored font keeps its size and the same object can be drawn again at
    // another scale.
    LOGFONTA lf = obj->font;
    lf.lfWidth = (LONG)(lf.lfWidth * sx);
    lf.lfHeight = (LONG)(lf.lfHeight * sy);
    // GDI reads a height of 0 as a request for its default size, so text shrunk to nothing would
    // suddenly appear large. Height 8 at scale 0.1 is cut to 0 and then set to 1.
    if (lf.lfHeight <= 0)
        lf.lfHeight = 1;
    HFONT font = CreateFontIndirectA(&lf);
    if (!font) {
        lf.lfHeight = 10;
        lf.lfWidth = 5;
        lstrcpynA(lf.lfFaceName, "Arial", LF_FACESIZE);
        font = CreateFontIndirectA(&lf);
    }
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    int oldMode = 0;
    COLORREF oldBk = CLR_INVALID;
    // Only the setting that is changed is saved, and the same test picks the one to put back
    // below. Text that is not transparent keeps the context's background mode, which an earlier
    // background mode object may have set.
    if (obj->transparent)
        oldMode = SetBkMode(dc, TRANSPARENT);
    else
        oldBk = SetBkColor(dc, 0xFFFFFF);
    COLORREF oldColour = SetTextColor(dc, obj->colour);
    UINT oldAlign = SetTextAlign(dc, obj->alignment);
    int len = lstrlenA(obj->text);
    if (obj->extended) {
        RECT clip = {m.X(obj->clip.left), m.Y(obj->clip.top), m.X(obj->clip.right), m.Y(obj->clip.bottom)};
        ExtTextOutA(dc, m.X(obj->x), m.Y(obj->y), 0, obj->noRect ? nullptr : &clip, obj->text, len, nullptr);
    } else {
        TextOutA(dc, m.X(obj->x), m.Y(obj->y), obj->text, len);
    }
    SetTextAlign(dc, oldAlign);
    SetTextColor(dc, oldColour);
    if (obj->transparent)
        SetBkMode(dc, oldMode);
    else
        SetBkColor(dc, oldBk);
    if (font) {
        // The old font must be selected again before the new one is deleted, since GDI will not
        // delete a font in use.
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
}

// The mode is left set on purpose of the object: it holds for the objects after it in the list,
// and stays on the context when drawing ends.
void DrawBkMode(HDC dc, VecObject *obj, double, double, double, double)
{
    SetBkMode(dc, obj->mode);
}

void DrawBkColor(HDC dc, VecObject *obj, double, double, double, double)
{
    SetBkColor(dc, obj->colour);
}

// A cell puts nothing on the context itself. Objects loaded for it were moved into the list of the
// core that holds the cell, and are drawn from there.
void DrawNothing(HDC, VecObject *, double, double, double, double)
{
}

// The core's own draw operation: its objects in order.
void DrawCore(HDC dc, VecCore *core, double ox, double oy, double sx, double sy)
{
    // List order is painting order, so later objects cover earlier ones and background settings
    // reach only what follows them.
    for (int i = 0; i < core->objectCount; i++) {
        VecObject *obj = core->objects[i];
        g_ops[obj->kind].draw(dc, obj, ox, oy, sx, sy);
    }
}

// ---- text box ----

void SetTextBox(VecObject *obj)
{
    int n = lstrlenA(obj->text);
    int height = obj->font.lfHeight;
    // The size is estimated from the font record, without a device context. If no character width
    // is given, half the height rounded up is used: height 15 gives 8.
    int cw = obj->font.lfWidth ? obj->font.lfWidth : (height + 1) / 2;
    int width = cw * n;
    int left = 0;
    // Slanted letters lean out of their cells, so one character width is added on each side. Four
    // characters of width 10 grow from 40 to 60 and start 10 further left.
    if (obj->font.lfItalic) {
        width += 2 * cw;
        left = -cw;
    }
    int dy = 0, dx = 0;
    if (obj->alignment & 0x18)
        dy = (int)(-(7.0 / 9.0) * height);
    else if (obj->alignment & 0x06)
        dy = -height / 2;
    if (obj->alignment & 0x06)
        dx = -width / 2;
    POINT centre = {obj->x, obj->y};
    int x0 = obj->x + dx + left, y0 = obj->y + dy;
    int minx, miny, maxx, maxy;
    // The text turns about its reference point and not about the middle of the box. LOGFONT keeps
    // the angle in tenths of a degree, hence the division by 10.
    RasRotateVecsCalc(&centre, obj->font.lfEscapement / 10.0, x0, y0, x0 + width, y0 + height, &minx, &miny, &maxx,
                      &maxy, nullptr);
    obj->box.left = minx, obj->box.top = miny, obj->box.right = maxx, obj->box.bottom = maxy;
}

// Moves the objects of a loaded page into the core a cell is added to.
void MoveObjects(VecCore *from, VecCore *to)
{
    while (from->objectCount > 0) {
        // Taking from the front keeps the drawing order in the new core. Each pass must shorten
        // the list, which both the free call for cells and DetachObject do.
        VecObject *obj = from->objects[0];
        if (obj->kind == SkKindCell) {
            // A cell cannot simply change lists, because its ref is a core of the loaded record,
            // which is freed soon after. A new cell is made that names a core in the target's
            // record, and the old one is freed only after its name has been used.
            VecCreateCell(to, obj->x, obj->y, obj->scaleX, obj->scaleY, obj->ref ? obj->ref->name : "");
            g_ops[obj->kind].free(obj);
            continue;
        }
        DetachObject(obj);
        // AddObject also extends the target's box. An object that cannot be added has no owner any
        // more, so it is freed here or it would be lost.
        if (!AddObject(to, obj))
            g_ops[obj->kind].free(obj);
    }
}

// The operation table, one entry per kind. Filled here as well, so that a plug-in that
// links the constructors can build and free records before the raster core initialises us.
const SkOperation kOps[SkKindCount] = {
    {FreeNothing, DrawNothing},      // core
    {FreeCell, DrawNothing},         // cell
    {FreePoints, DrawPolyline},      // polyline
    {FreeShape, DrawRect},           // rectangle
    {FreeShape, DrawRRect},          // rounded rectangle
    {FreePoints, DrawPolygon},       // polygon
    {FreePoints, DrawPolyPolygon},   // poly-polygon
    {FreeText, DrawText},            // text
    {FreeShape, DrawArc},            // arc
    {FreeShape, DrawEllipse},        // ellipse
    {FreePlain, DrawPixel},          // pixel
    {FreePlain, DrawFloodFill},      // flood fill
    {FreePicture, DrawPicture},      // picture
    {FreePlain, DrawBkMode},         // background mode
    {FreePlain, DrawBkColor},        // background colour
};
// A new kind needs an entry both here and in kOps, at the position of its SkKind value. A missing
// one would be zeroed and called as a null pointer.
SkOperation g_ops[SkKindCount] = {
    kOps[0], kOps[1], kOps[2], kOps[3], kOps[4], kOps[5], kOps[6], kOps[7],
    kOps[8], kOps[9], kOps[10], kOps[11], kOps[12], kOps[13], kOps[14],
};

}  // namespace

extern "C" {

// Writes the same entries the table starts with, so a repeated or late call does not disturb
// records that have already been built.
int WINAPI ShapekitInitialize(void)
{
    ZeroMemory(g_ops, sizeof(g_ops));
    for (int k = 0; k < SkKindCount; k++)
        g_ops[k] = kOps[k];
    return 1;
}

// Finds the core of that name or makes it, and adds a user in both cases. The same user may be
// listed more than once. The core belongs to the record and is freed with it, or earlier when its
// last cell goes.
VecCore *WINAPI VecCreateCore(VecFileData *vec, const char *name, void *user)
{
    if (!vec)
        return nullptr;
    VecCore *core = FindCore(vec, name);
    if (!core) {
        // Room in the list is made before the core is allocated, so adding the finished core below
        // cannot fail.
        if (!GrowArray((void ***)&vec->cores, &vec->coreCapacity, vec->coreCount))
            return nullptr;
        core = (VecCore *)RasMalloc(sizeof(VecCore));
        if (!core)
            return nullptr;
        ZeroMemory(core, sizeof(*core));
        core->name = CopyText(name ? name : "");
        if (!core->name) {
            RasFree(core);
            return nullptr;
        }
        core->vec = vec;
        vec->cores[vec->coreCount++] = core;
    }
    if (!GrowArray(&core->users, &core->userCapacity, core->userCount))
        return nullptr;
    core->users[core->userCount++] = user;
    return core;
}

VecCore *WINAPI VecCreatePageCore(VecFileData *vec, const char *name)
{
    if (!vec)
        return nullptr;
    // The page slot is made ready before the core, so a failure here does not leave a core behind
    // without its page.
    if (vec->pageCount >= vec->pageCapacity) {
        int wanted = vec->pageCapacity ? vec->pageCapacity * 2 : 8;
        if (wanted > 0x100000)
            return nullptr;
        VecPage *bigger = (VecPage *)RasMalloc(wanted * (int)sizeof(VecPage));
        if (!bigger)
            return nullptr;
        ZeroMemory(bigger, wanted * sizeof(VecPage));
        if (vec->pages) {
            memcpy(bigger, vec->pages, vec->pageCount * sizeof(VecPage));
            RasFree(vec->pages);
        }
        vec->pages = bigger;
        vec->pageCapacity = wanted;
    }
    // The record itself is passed as the user. FreeCell only ever removes cells from the list, so
    // this entry keeps a page's core alive when the last cell naming it is freed.
    VecCore *core = VecCreateCore(vec, name, vec);
    if (!core)
        return nullptr;
    vec->pages[vec->pageCount].core = core;
    vec->pages[vec->pageCount].text = nullptr;
    vec->pageCount++;
    return core;
}

void *WINAPI VecCreateLine(VecCore *core, int count, const POINT *points, COLORREF colour, int penStyle, int penWidth)
{
    VecObject *obj = NewObject(core, SkKindPolyline);
    if (!obj)
        return nullptr;
    obj->points = CopyPoints(points, count, 0);
    if (!obj->points) {
        RasFree(obj);
        return nullptr;
    }
    // The count is stored only after CopyPoints has accepted it, so a listed polyline has at least
    // one point.
    obj->pointCount = count;
    SetPen(obj, colour, colour, penStyle, penWidth);
    obj->colour = colour;
    SetPointsBox(obj, obj->points, count, penWidth);
    return Finish(core, obj);
}

void *WINAPI VecCreateRect(VecCore *core, int x1, int y1, int x2, int y2, COLORREF penColour, COLORREF brushColour,
                           const LOGBRUSH *brush, int penStyle, int penWidth)
{
    VecObject *obj = NewObject(core, SkKindRect);
    if (!obj)
        return nullptr;
    if (!SetBrush(obj, brush)) {
        RasFree(obj);
        return nullptr;
    }
    SetPen(obj, penColour, brushColour, penStyle, penWidth);
    obj->x1 = x1, obj->y1 = y1, obj->x2 = x2, obj->y2 = y2;
    SetRectBox(obj, x1, y1, x2, y2, penWidth);
    // The returned pointer stays the property of the core. From here on it must be freed through
    // its kind's entry in g_ops, which also takes it out of the list.
    return Finish(core, obj);
}

void *WINAPI VecCreateRRect(VecCore *core, int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight,
                            COLORREF penColour, COLORREF brushColour, const LOGBRUSH *brush, int penStyle,
                            int penWidth)
{
    VecObject *obj = (VecObject *)VecCreateRect(core, x1, y1, x2, y2, penColour, brushColour, brush, penStyle,
                                                penWidth);
    if (!obj)
        return nullptr;
    // The object is already in the core's list as a rectangle. Changing the kind afterwards works
    // because the box depends only on the corners and the free function is the same.
    obj->kind = SkKindRRect;
    obj->cornerWidth = cornerWidth;
    obj->cornerHeight = cornerHeight;
    return obj;
}

void *WINAPI VecCreatePolygon(VecCore *core, int count, const POINT *points, COLORREF penColour,
                              COLORREF brushColour, const LOGBRUSH *brush, int penStyle, int penWidth)
{
    VecObject *obj = NewObject(core, SkKindPolygon);
    if (!obj)
        return nullptr;
    obj->points = CopyPoints(points, count, 1);
    if (!obj->points || !SetBrush(obj, brush)) {
        // FreePoints copes with an object at this stage: it has no owner, and whatever was not
        // allocated is still null.
        FreePoints(obj);
        return nullptr;
    }
    obj->pointCount = count;
    // Adds the first point at the end unless the caller already closed the shape, using the extra
    // room asked for above. (0,0), (4,0), (0,3) is stored as four points. Reading points[count -
    // 1] relies on CopyPoints having refused a count of 0.
    if (points[count - 1].x != points[0].x || points[count - 1].y != points[0].y)
        obj->points[obj->pointCount++] = points[0];
    SetPen(obj, penColour, brushColour, penStyle, penWidth);
    SetPointsBox(obj, obj->points, obj->pointCount, penWidth);
    return Finish(core, obj);
}

void *WINAPI VecCreatePolyPolygon(VecCore *core, int polygons, const int *counts, const POINT *points,
                                  COLORREF penColour, COLORREF brushColour, const LOGBRUSH *brush, int penStyle,
                                  int penWidth)
{
    if (polygons <= 0 || !counts || polygons > 0x100000)
        return nullptr;
    // Summed in 64 bits because many large counts could overflow an int. The limit is checked
    // before the total is cast, and it also keeps the sizes computed in DrawPolyPolygon within an
    // int.
    int64_t total = 0;
    for (int k = 0; k < polygons; k++) {
        if (counts[k] <= 0)
            return nullptr;
        total += counts[k];
    }
    if (total > 0x1000000)
        return nullptr;
    VecObject *obj = NewObject(core, SkKindPolyPolygon);
    if (!obj)
        return nullptr;
    obj->points = CopyPoints(points, (int)total, 0);
    obj->counts = (int *)RasMalloc(polygons * (int)sizeof(int));
    if (!obj->points || !obj->counts || !SetBrush(obj, brush)) {
        FreePoints(obj);
        return nullptr;
    }
    memcpy(obj->counts, counts, polygons * sizeof(int));
    obj->polygonCount = polygons;
    obj->pointCount = (int)total;
    SetPen(obj, penColour, brushColour, penStyle, penWidth);
    SetPointsBox(obj, obj->points, obj->pointCount, penWidth);
    return Finish(core, obj);
}

void *WINAPI VecCreateText(VecCore *core, int x, int y, int clipLeft, int clipTop, int clipRight, int clipBottom,
                           const char *text, const LOGFONTA *font, int alignment, int transparent, int extended,
                           int noRect, COLORREF colour)
{
    VecObject *obj = NewObject(core, SkKindText);
    if (!obj)
        return nullptr;
    obj->text = CopyText(text ? text : "");
    if (!obj->text) {
        RasFree(obj);
        return nullptr;
    }
    if (font)
        obj->font = *font;
    obj->x = x, obj->y = y;
    // The rectangle is stored only under the condition in which DrawText passes it on; otherwise
    // it stays zero.
    if (extended && !noRect)
        obj->clip = {clipLeft, clipTop, clipRight, clipBottom};
    obj->alignment = alignment;
    obj->transparent = transparent;
    obj->extended = extended;
    obj->noRect = noRect;
    obj->colour = colour;
    SetTextBox(obj);
    return Finish(core, obj);
}

void *WINAPI VecCreateArc(VecCore *core, int subtype, int x1, int y1, int x2, int y2, int startX, int startY,
                          int endX, int endY, COLORREF penColour, COLORREF brushColour, const LOGBRUSH *brush,
                          int penStyle, int penWidth)
{
    VecObject *obj = (VecObject *)VecCreateRect(core, x1, y1, x2, y2, penColour, brushColour, brush, penStyle,
                                                penWidth);
    if (!obj)
        return nullptr;
    // The box stays that of the whole rectangle around the ellipse, even if the arc covers only a
    // small part of it.
    obj->kind = SkKindArc;
    obj->subtype = subtype;
    obj->startX = startX, obj->startY = startY, obj->endX = endX, obj->endY = endY;
    return obj;
}

void *WINAPI VecCreateEllipse(VecCore *core, int x1, int y1, int x2, int y2, COLORREF penColour,
                              COLORREF brushColour, const LOGBRUSH *brush, int penStyle, int penWidth)
{
    VecObject *obj = (VecObject *)VecCreateRect(core, x1, y1, x2, y2, penColour, brushColour, brush, penStyle,
                                                penWidth);
    if (obj)
        obj->kind = SkKindEllipse;
    return obj;
}

static void *PointObject(VecCore *core, int kind, int x, int y, COLORREF colour)
{
    VecObject *obj = NewObject(core, kind);
    if (!obj)
        return nullptr;
    obj->x = x, obj->y = y, obj->colour = colour;
    // The box has the same corner twice. It still counts in UnionBox, so a lone pixel gives its
    // core a box at that point.
    obj->box = {x, y, x, y};
    return Finish(core, obj);
}

void *WINAPI VecCreatePixel(VecCore *core, int x, int y, COLORREF colour)
{
    return PointObject(core, SkKindPixel, x, y, colour);
}

void *WINAPI VecCreateFloodFill(VecCore *core, int x, int y, COLORREF colour)
{
    return PointObject(core, SkKindFloodFill, x, y, colour);
}

void *WINAPI VecCreateDib(VecCore *core, int srcX, int srcY, int srcWidth, int srcHeight, int dstX, int dstY,
                          int dstWidth, int dstHeight, BMIF *image, DWORD rop)
{
    if (!image)
        return nullptr;
    // The picture is ours from here on, also when no object comes of it.
    VecObject *obj = NewObject(core, SkKindPicture);
    if (!obj) {
        RasFree(image);
        return nullptr;
    }
    // Drawing expects 24-bit pictures, so the conversion is done once here and not at every draw.
    BMIF *deep = RasConvOneDataBitPerPixel(image, 0, nullptr, 24);
    if (!deep) {
        RasFree(image);
        RasFree(obj);
        return nullptr;
    }
    // The conversion may hand back the same picture. Freeing it then would leave the object with a
    // dead pointer, so the input goes only if a separate copy was made.
    if (deep != image)
        RasFree(image);
    obj->image = deep;
    obj->srcX = srcX, obj->srcY = srcY, obj->srcWidth = srcWidth, obj->srcHeight = srcHeight;
    obj->dstX = dstX, obj->dstY = dstY, obj->dstWidth = dstWidth, obj->dstHeight = dstHeight;
    obj->rop = rop;
    // The last column and row are counted as inside: dstX 10 with width 5 gives right = 14.
    obj->box = {dstX, dstY, dstX + dstWidth - 1, dstY + dstHeight - 1};
    return Finish(core, obj);
}

void *WINAPI VecCreateBkMode(VecCore *core, int mode)
{
    VecObject *obj = NewObject(core, SkKindBkMode);
    if (!obj)
        return nullptr;
    obj->mode = mode;
    return Finish(core, obj);
}

void *WINAPI VecCreateBkColor(VecCore *core, COLORREF colour)
{
    VecObject *obj = NewObject(core, SkKindBkColor);
    if (!obj)
        return nullptr;
    obj->colour = colour;
    return Finish(core, obj);
}

void *WINAPI VecCreateCell(VecCore *core, int x, int y, double scaleX, double scaleY, const char *name)
{
    VecObject *obj = NewObject(core, SkKindCell);
    if (!obj)
        return nullptr;
    obj->x = x, obj->y = y, obj->scaleX = scaleX, obj->scaleY = scaleY;
    // The cell is entered as a user of the named core before it is in any list itself. If Finish
    // fails later, FreeCell takes that entry out again.
    obj->ref = VecCreateCore(core->vec, name, obj);
    if (!obj->ref) {
        RasFree(obj);
        return nullptr;
    }
    // The file is loaded only when this cell is the first user of the name and the name is not
    // empty. Later cells of the same name, and names that already belong to a page of this record,
    // do not load it again.
    if (obj->ref->userCount <= 1 && name && *name) {
        VecFileData loaded;
        ZeroMemory(&loaded, sizeof(loaded));
        obj->loadResult = RasFileLoadVecData(name, nullptr, 0, &loaded);
        if (obj->loadResult && loaded.pageCount > 0 && loaded.pages[0].core)
            MoveObjects(loaded.pages[0].core, core);
        // Runs even if loading failed, since a zeroed record is accepted. It must come after
        // MoveObjects: objects that were moved no longer belong to the loaded core and survive,
        // while everything left in it is freed.
        VecFileFreeData(&loaded);
    }
    const RECT &r = obj->ref->box;
    // Uses the size the named core has at this moment, so objects added to that core later do not
    // enlarge the cell's box. The 0.5 rounds to the nearest unit: x 20, width 10 and scale 1.25
    // give 33.
    obj->box = {x, y, (int)(x + (r.right - r.left) * scaleX + 0.5), (int)(y + (r.bottom - r.top) * scaleY + 0.5)};
    return Finish(core, obj);
}

int WINAPI VecDrawToHDC(HDC dc, int originX, int originY, double scaleX, double scaleY, VecCore *core)
{
    if (!core)
        return 0;
    // Shifts the drawing so that the top left corner of the core's box lands on the given origin.
    // With box.left 20, scale 2 and originX 100, ox is 60, and a point at x = 20 maps to 60 + 40 =
    // 100.
    DrawCore(dc, core, originX - core->box.left * scaleX, originY - core->box.top * scaleY, scaleX, scaleY);
    return 1;
}

int WINAPI VecFileFreeData(VecFileData *vec)
{
    if (!vec)
        return 0;
    for (int i = 0; i < vec->pageCount; i++) {
        VecCore *core = vec->pages[i].core;
        // Pages of one name share a core: it goes once.
        if (core && CoreIsListed(vec, core))
            FreeCore(core);
        // Page texts and the five record strings are released with RasFree, so whoever sets them
        // must allocate them with RasMalloc.
        if (vec->pages[i].text)
            RasFree(vec->pages[i].text);
    }
    // Cores no page showed (left by cells whose objects failed to move, say).
    while (vec->coreCount > 0)
        FreeCore(vec->cores[vec->coreCount - 1]);
    char *texts[5] = {vec->author, vec->title, vec->copyright, vec->software, vec->description};
    for (char *t : texts)
        if (t)
            RasFree(t);
    if (vec->pages)
        RasFree(vec->pages);
    if (vec->cores)
        RasFree(vec->cores);
    // The record itself is the caller's and is not freed; VecCreateCell keeps one on the stack.
    // Cleared like this, it can be filled again, and a second call finds nothing to free.
    ZeroMemory(vec, sizeof(*vec));
    return 1;
}

}  // extern "C"
