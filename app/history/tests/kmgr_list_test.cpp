// The frame manager's list operations and grid geometry, as tables: stable sort, moves of
// single entries and ranges, placing new entries, the destination of a move, the grid's
// layout, hit test and thumbnail fit (small panes and drags outside the grid included).
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "../koma_mgr.h"

namespace {

// A list written as letters: upper case live, lower case deleted, '#' + letter removed
// ("#a"), '*' + letter removed and deleted. Each entry's frame index is the letter's.
std::vector<KomaListEntry> List(const std::string &s)
{
    std::vector<KomaListEntry> v;
    for (size_t i = 0; i < s.size(); i++) {
        KomaListEntry e = {};
        uint32_t f = 0;
        if (s[i] == '#' || s[i] == '*') {
            f |= KOMA_ENTRY_REMOVED | (s[i] == '*' ? KOMA_ENTRY_DELETED : 0);
            i++;
        }
        char c = s[i];
        if (c >= 'a' && c <= 'z') {
            f |= KOMA_ENTRY_DELETED;
            c = (char)(c - 'a' + 'A');
        }
        e.frame = c - 'A';
        e.flags = f;
        v.push_back(e);
    }
    return v;
}

std::string Text(const std::vector<KomaListEntry> &v)
{
    std::string s;
    for (const KomaListEntry &e : v) {
        if (e.flags & KOMA_ENTRY_REMOVED)
            s += (e.flags & KOMA_ENTRY_DELETED) ? '*' : '#';
        char c = (char)('A' + e.frame);
        s += (e.flags & KOMA_ENTRY_DELETED) && !(e.flags & KOMA_ENTRY_REMOVED) ? (char)(c - 'A' + 'a') : c;
        if ((e.flags & KOMA_ENTRY_DELETED) && (e.flags & KOMA_ENTRY_REMOVED))
            s.back() = (char)(c - 'A' + 'a');
    }
    return s;
}

TEST(KomaList, SortIsAStablePartition)
{
    struct { const char *in, *out; } rows[] = {
        {"ABCD", "ABCD"},
        {"aBcD", "BDac"},
        {"#AbC#Dd", "Cbd#A#D"},
        {"*a#BC", "C#B*a"},   // removed and deleted sorts after removed alone
        {"dcbaDCBA", "DCBAdcba"},
        {"", ""},
    };
    for (auto &r : rows) {
        auto v = List(r.in);
        KomaListSort(v.data(), (int)v.size());
        EXPECT_EQ(Text(v), r.out) << r.in;
        for (size_t i = 0; i < v.size(); i++)
            EXPECT_EQ(v[i].sortPos >= 0, true);
    }
}

TEST(KomaList, MoveEntryAndRange)
{
    struct { const char *in; int from, to; const char *out; int moved; } one[] = {
        {"ABCDE", 0, 4, "BCDEA", 1}, {"ABCDE", 4, 1, "AEBCD", 1}, {"ABCDE", 2, 2, "ABCDE", 0},
        {"ABCDE", -1, 2, "ABCDE", 0}, {"ABCDE", 1, 5, "ABCDE", 0},
    };
    for (auto &r : one) {
        auto v = List(r.in);
        EXPECT_EQ(KomaListMoveEntry(v.data(), (int)v.size(), r.from, r.to), r.moved);
        EXPECT_EQ(Text(v), r.out) << r.in << " " << r.from << "->" << r.to;
    }
    struct { const char *in; int dest, first, last; const char *out; } range[] = {
        {"ABCDEF", 0, 3, 4, "DEABCF"},   // before the range: starts at dest
        {"ABCDEF", 5, 1, 2, "ADEFBC"},   // after it: ends at dest
        {"ABCDEF", 4, 2, 1, "ADEBCF"},   // first and last in either order
        {"ABCDEF", 2, 1, 3, "ABCDEF"},   // inside: nothing
        {"ABCDEF", -1, 1, 3, "ABCDEF"},  // no destination
        {"ABCDEF", 6, 1, 3, "ABCDEF"},   // past the end
        {"ABcDe", 0, 2, 3, "DABce"},     // sorted afterwards: the deleted one goes back
    };
    for (auto &r : range) {
        auto v = List(r.in);
        KomaListMoveRangeOf(v.data(), (int)v.size(), r.dest, r.first, r.last);
        EXPECT_EQ(Text(v), r.out) << r.in << " " << r.first << ".." << r.last << "->" << r.dest;
    }
}

TEST(KomaList, PlaceNewEntries)
{
    // the list with n new entries (X, Y, Z) appended; destination, deleted flag
    struct { const char *in; int n, dest, deleted; const char *out; int sel; } rows[] = {
        {"ABcXY", 2, -1, 0, "ABXYc", 2},     // import: at the end of the live frames
        {"ABcXYZ", 3, 1, 0, "AXYZBc", 1},    // after the source A (automatic making, -1)
        {"ABcXY", 2, 0, 0, "XYABc", 0},      // at the source's place (result 1)
        {"ABcXY", 2, 2, 1, "ABxyc", 2},      // the source c was deleted: new ones deleted too
        {"AB#CXY", 2, 0, 0, "XYAB#C", 0},
        {"AB", 0, -1, 0, "AB", -1},          // nothing new
    };
    for (auto &r : rows) {
        auto v = List(r.in);
        int firstNew = (int)v.size() - r.n;
        int sel = KomaListPlaceNew(v.data(), (int)v.size(), firstNew, r.n, r.dest, r.deleted);
        EXPECT_EQ(Text(v), r.out) << r.in;
        EXPECT_EQ(sel, r.sel) << r.in;
    }
}

TEST(KomaList, OrderDestination)
{
    // list, anchor, target, answer -> asks, destination
    struct { const char *in; int anchor, t, answer, asks, dest; } rows[] = {
        {"ABCDE", 0, 3, -1, 1, 2},  // Prev, anchor before: t - 1
        {"ABCDE", 0, 3, 1, 1, 3},   // Next, anchor before: t
        {"ABCDE", 3, 1, -1, 1, 1},  // Prev, anchor after: t
        {"ABCDE", 3, 1, 1, 1, 2},   // Next, anchor after: t + 1
        {"ABCDE", 3, 1, 0, 1, -1},  // Cancel
        {"ABCde", 0, 3, 0, 0, 2},   // live onto deleted: the end of the live frames
        {"ABCde", 4, 0, 0, 0, 3},   // deleted onto live: the start of the deleted frames
        {"ABcde", 4, 2, -1, 1, 2},  // deleted, Prev before c
        {"ABCde", 4, 3, 1, 1, 4},   // deleted anchor after t, Next: t + 1
        {"ABCd", 0, 2, 1, 1, 2},
        {"ABC#D", 0, 3, 1, 0, -1},  // a removed target names nothing
        {"ABC", 0, 7, 1, 0, -1},    // past the end
        {"ABC", -3, 1, 1, 0, -1},
    };
    for (auto &r : rows) {
        auto v = List(r.in);
        EXPECT_EQ(KomaOrderAsks(v.data(), (int)v.size(), r.anchor, r.t), r.asks) << r.in << " " << r.t;
        EXPECT_EQ(KomaOrderDestination(v.data(), (int)v.size(), r.anchor, r.t, r.answer), r.dest)
            << r.in << " " << r.anchor << "->" << r.t << " answer " << r.answer;
    }
}

TEST(KomaGrid, LayoutOfEveryViewSizeAndSmallPanes)
{
    // view size, pane w, h -> columns, column width, row height, visible
    struct { int view, w, h, columns, colW, rowH, visible; } rows[] = {
        {0, 440, 300, 4, 104, 116, 8},
        {1, 440, 300, 5, 78, 90, 15},
        {2, 440, 300, 8, 52, 64, 32},
        {3, 440, 300, 1, 420, 32, 9},
        {3, 20, 10, 1, 1, 32, 1},    // Details in a pane no wider than its margin
        {3, 5, 300, 1, 1, 32, 9},
        {0, 0, 0, 1, 104, 116, 1},
    };
    for (auto &r : rows) {
        KomaGridGeom g = {};
        KomaGridComputeLayout(&g, r.view, r.w, r.h);
        EXPECT_EQ(g.columns, r.columns) << r.view << " " << r.w;
        EXPECT_EQ(g.colW, r.colW) << r.view << " " << r.w;
        EXPECT_EQ(g.rowH, r.rowH);
        EXPECT_EQ(g.visible, r.visible) << r.view << " " << r.w << "x" << r.h;
        // every point of the pane maps to an index without dividing by zero
        int i = -2;
        KomaGridHitTest(&g, nullptr, 0, r.w / 2, r.h / 2, &i);
        EXPECT_GE(i, 0);
    }
    KomaGridGeom g = {};
    KomaGridComputeLayout(&g, 2, 440, 300); // 8 columns, 32 visible
    EXPECT_EQ(KomaGridLastRow(&g, 10), 0);
    EXPECT_EQ(KomaGridLastRow(&g, 32), 0);
    EXPECT_EQ(KomaGridLastRow(&g, 33), 1);
    EXPECT_EQ(KomaGridLastRow(&g, 50), 3);
    EXPECT_EQ(KomaGridLastRow(&g, 0), 0);
}

TEST(KomaGrid, HitTest)
{
    auto v = List("ABCDE#F");
    KomaGridGeom g = {};
    KomaGridComputeLayout(&g, 2, 124, 300); // 2 columns of 52, rows of 64
    ASSERT_EQ(g.columns, 2);
    struct { int top, x, y, on, index; } rows[] = {
        {0, 10, 10, 1, 0}, {0, 60, 10, 1, 1}, {0, 10, 70, 1, 2}, {0, 60, 140, 0, 5},  // removed
        {0, 1, 10, 0, 0},   // on the bevel margin
        {0, 10, 200, 0, 6}, // past the end
        {64, 10, 10, 1, 2}, // scrolled one row
        // a captured drag left of or above the grid: no index, no entry read
        {0, -1, 10, 0, -1}, {0, -60, 10, 0, -1}, {0, 10, -5, 0, -1}, {64, 10, -65, 0, -1},
        {64, 10, -5, 1, 0}, // above the pane but still inside the scrolled-away row
        {0, -200, -300, 0, -1},
    };
    for (auto &r : rows) {
        g.top = r.top;
        int index = 99;
        EXPECT_EQ(KomaGridHitTest(&g, v.data(), (int)v.size(), r.x, r.y, &index), r.on) << r.x << "," << r.y;
        EXPECT_EQ(index, r.index) << r.x << "," << r.y << " top " << r.top;
    }
}

TEST(KomaGrid, ThumbnailFitAndSelectionBox)
{
    struct { int w, h, size, ow, oh; } rows[] = {
        {200, 100, 104, 96, 48}, {50, 100, 104, 48, 96}, {100, 100, 52, 44, 44}, {1000, 1, 52, 44, 1},
        {100, 50, 8, 1, 1},   // a cell too small for its margin
        {100, 50, 2, 1, 1}, {0, 0, 52, 1, 1},
    };
    for (auto &r : rows) {
        int ow = 0, oh = 0;
        KomaThumbFit(r.w, r.h, r.size, &ow, &oh);
        EXPECT_EQ(ow, r.ow) << r.w << "x" << r.h << " in " << r.size;
        EXPECT_EQ(oh, r.oh) << r.w << "x" << r.h << " in " << r.size;
    }
    EXPECT_EQ(KomaSelectBoxSize(200, 200), 104);
    EXPECT_EQ(KomaSelectBoxSize(66, 200), 52);
    EXPECT_EQ(KomaSelectBoxSize(200, 50), 24);
    EXPECT_EQ(KomaSelectBoxSize(10, 10), 1); // a squeezed box still draws
}

TEST(KomaGrid, DialogPlacementClamp)
{
    // stored x, y, w, h in a work area 0, 0, 1280 x 1000 (and one at 100, 50) -> placed
    struct { int x, y, w, h, ax, ay, aw, ah, ox, oy, ow, oh; } rows[] = {
        {10, 20, 577, 300, 0, 0, 1280, 1000, 10, 20, 580, 400},     // the default width 577: the clamp holds
        {1000, 900, 600, 450, 0, 0, 1280, 1000, 680, 550, 600, 450}, // moved back into the area
        {-50, -70, 2000, 1200, 0, 0, 1280, 1000, 0, 0, 1280, 1000},  // no larger than the area
        {0, 0, 700, 500, 100, 50, 1180, 950, 100, 50, 700, 500},     // not left of or above it
        {0, 0, 700, 500, 0, 0, 500, 300, 0, 0, 580, 400},            // an area below the minimum
    };
    for (auto &r : rows) {
        int x = r.x, y = r.y, w = r.w, h = r.h;
        KomaOpenClampPlacement(&x, &y, &w, &h, r.ax, r.ay, r.aw, r.ah);
        EXPECT_EQ(x, r.ox) << r.x << "," << r.y;
        EXPECT_EQ(y, r.oy) << r.x << "," << r.y;
        EXPECT_EQ(w, r.ow) << r.w;
        EXPECT_EQ(h, r.oh) << r.h;
    }
}

} // namespace
