// The stroke point list every mouse tool shares, and the boxes of shapes that decide
// which pixels are saved for undo and which part of the views is repainted.
#include "draw_stroke.h"

#include <stdlib.h>
#include <string.h>

// count is the number of points in use, capacity the number that fit in the block at points. With
// both 0 and points null, the next PenPointsAdd or PenPointsSet allocates the block itself.
static PenPointList g_list; // the one process-wide list

// Doubles the room by allocating a new block, copying and freeing the old one, so a pointer taken
// earlier from PenPointsData is stale afterwards. On failure it returns 0 with the list as it was.
int PenPointsGrow(void)
{
    int64_t cap = g_list.capacity ? (int64_t)g_list.capacity * 2 : 2048;
    int64_t bytes = cap * (int64_t)sizeof(POINT);
    // Worked out in 64 bits because RasMalloc takes an int. With 8-byte points the doubling ends
    // at 134217728 points: the next step would need 2^31 bytes.
    if (bytes > 0x7FFFFFFF)
        return 0;
    POINT *n = (POINT *)RasMalloc((int)bytes);
    if (!n)
        return 0;
    // the whole old capacity moves, so points stored beyond the count by PenPointsSet survive
    if (g_list.points) {
        memcpy(n, g_list.points, sizeof(POINT) * (size_t)g_list.capacity);
        RasFree(g_list.points);
    }
    g_list.points = n;
    g_list.capacity = (int32_t)cap;
    return 1;
}

int PenPointsInit(void)
{
    PenPointsFree();
    return PenPointsGrow();
}

void PenPointsFree(void)
{
    if (g_list.points)
        RasFree(g_list.points);
    g_list.points = nullptr;
    g_list.count = g_list.capacity = 0;
}

int PenPointsCount(void) { return g_list.count; }
POINT *PenPointsData(void) { return g_list.points; }
// Keeps the block and its capacity, so the next stroke reuses the memory.
void PenPointsClear(void) { g_list.count = 0; }

void PenPointsDropLast(void)
{
    if (g_list.count > 0)
        g_list.count--;
}

int PenPointsAdd(int x, int y)
{
    if (g_list.count >= g_list.capacity && !PenPointsGrow())
        return 0;
    g_list.points[g_list.count].x = x;
    g_list.points[g_list.count].y = y;
    g_list.count++;
    return 1;
}

// Writes a point without changing the count, so one stored at or past the count is not seen by
// PenPointsCount. A negative index is ignored and still returns 1.
int PenPointsSet(int index, int x, int y)
{
    if (index < 0)
        return 1;
    // One doubling may not reach the index: 5000 with a capacity of 2048 grows to 4096, then 8192.
    while (index >= g_list.capacity)
        if (!PenPointsGrow())
            return 0;
    g_list.points[index].x = x;
    g_list.points[index].y = y;
    return 1;
}

// ---- boxes ----

static void SetOut(int *p, int v)
{
    if (p)
        *p = v;
}

// The edges are inclusive, so one point gives a box with equal minimum and maximum. Without points
// the outs keep their old values, which the caller must have set.
void DrawBoundsOfPoints(int count, const POINT *points, int *minX, int *minY, int *maxX, int *maxY)
{
    if (count < 1 || !points)
        return;
    int l = points[0].x, t = points[0].y, r = l, b = t;
    for (int i = 1; i < count; i++) {
        if (points[i].x < l)
            l = points[i].x;
        if (points[i].x > r)
            r = points[i].x;
        if (points[i].y < t)
            t = points[i].y;
        if (points[i].y > b)
            b = points[i].y;
    }
    SetOut(minX, l), SetOut(minY, t), SetOut(maxX, r), SetOut(maxY, b);
}

void DrawBoundsOfPair(int x0, int y0, int x1, int y1, int *minX, int *minY, int *maxX, int *maxY)
{
    SetOut(minX, x0 < x1 ? x0 : x1);
    SetOut(maxX, x0 < x1 ? x1 : x0);
    SetOut(minY, y0 < y1 ? y0 : y1);
    SetOut(maxY, y0 < y1 ? y1 : y0);
}

void DrawBoundsOfCorners(int x0, int y0, int x1, int y1, int *minX, int *minY, int *maxX, int *maxY)
{
    DrawBoundsOfPair(x0, y0, x1, y1, minX, minY, maxX, maxY);
}

void DrawBoundsOfOugi(int count, const POINT *points, int *minX, int *minY, int *maxX, int *maxY)
{
    DrawBox box;
    POINT end;
    if (!DrawOugiGeometry(count, points, &box, &end))
        return;
    SetOut(minX, box.minX), SetOut(minY, box.minY), SetOut(maxX, box.maxX), SetOut(maxY, box.maxY);
}

void DrawGrowBounds(DrawBox *box, int width)
{
    if (!box)
        return;
    // Half the pen width plus a margin of 15 on each side: width 4 gives (4 + 30) / 2 = 17, width
    // 0 gives 15.
    int g = (abs(width) + 30) / 2;
    box->minX -= g;
    box->minY -= g;
    box->maxX += g;
    box->maxY += g;
}
