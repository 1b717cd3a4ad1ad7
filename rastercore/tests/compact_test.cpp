// Frame compaction and decompaction.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "conv_util.h"

namespace {

// The top byte is set, so this value differs from every 24-bit colour, white (0x00FFFFFF)
// included.
const DWORD NONE = 0xFFFFFFFF;  // nothing shown

// Only the disposal bits are replaced, so a key set earlier survives. The value d is not masked,
// so it must fit the field.
void SetDisposal(RasFileKoma *k, int d)
{
    k->flags = (k->flags & ~(DWORD)RAS_KOMA_DISPOSE_MASK) | ((DWORD)d << RAS_KOMA_DISPOSE_SHIFT);
}
int DisposalOf(const RasFileKoma *k) { return (k->flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT; }
// The fourth byte of rgb is dropped. KeyOf puts the three channels together again for comparison
// with pixel colours.
void SetKey(RasFileKoma *k, DWORD rgb)
{
    k->flags |= RAS_KOMA_KEYVALID;
    k->keyRed = (BYTE)(rgb >> 16);
    k->keyGreen = (BYTE)(rgb >> 8);
    k->keyBlue = (BYTE)rgb;
}
bool Keyed(const RasFileKoma *k) { return (k->flags & RAS_KOMA_KEYVALID) != 0; }
DWORD KeyOf(const RasFileKoma *k) { return Rgb(k->keyRed, k->keyGreen, k->keyBlue); }

// The image pointer is overwritten without freeing, so call this on a frame that has no picture
// yet. RasFileFreeData on the record later releases the picture.
void Fill(RasFileKoma *k, int x, int y, int w, int h, DWORD colour)
{
    k->x = x;
    k->y = y;
    k->image = MakePic(32, w, h);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            Set32(k->image, i, j, colour);
}

// The plane holds one byte per pixel with the bottom row first and no row padding, while j counts
// from the top. In a 2 x 2 frame, (0, 0) therefore reads byte 2. A frame without a plane is fully
// opaque.
int AlphaAt(const RasFileKoma *k, int i, int j)
{
    return k->alpha ? k->alpha[(k->image->biHeight - 1 - j) * k->image->biWidth + i] : 255;
}

// Mixes p over c for each channel, with a as the weight of p; adding 0.5 before the cut to int
// rounds to nearest. With p = 200, c = 0 and a = 128 the sum is 100.89, giving 100. The fourth
// byte is ignored, so a NONE backdrop counts as white.
DWORD Blend(DWORD p, DWORD c, int a)
{
    DWORD out = 0;
    for (int s = 0; s < 24; s += 8) {
        double v = 0.5 + ((255 - a) * (double)((c >> s) & 255) + a * (double)((p >> s) & 255)) / 255.0;
        out |= (DWORD)(int)v << s;
    }
    return out;
}

// What is shown at each frame, computed here from the frame list: frames drawn at their
// offsets (clipped), key pixels showing nothing, the others through their alpha; then
// disposal: 0/1 keep, 2 clears the frame's rectangle, 3 and above restore.
std::vector<std::vector<DWORD>> Coalesce(const RasFileData &rec)
{
    int W = rec.width, H = rec.height;
    // The canvas holds what lasts from frame to frame, while view is the canvas with the current
    // frame drawn on it. Keeping them apart lets disposal decide afterwards whether the drawing
    // stays.
    std::vector<DWORD> canvas(W * H, NONE);
    std::vector<std::vector<DWORD>> views;
    for (int n = 0; n < rec.komaCount; n++) {
        const RasFileKoma *k = &rec.koma[n];
        std::vector<DWORD> view = canvas;
        int w = k->image->biWidth, h = k->image->biHeight;
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) {
                int cx = k->x + i, cy = k->y + j;
                if (cx < 0 || cy < 0 || cx >= W || cy >= H)
                    continue;
                DWORD P = ColourAt(k->image, i, j);
                // The key test comes before alpha, so a key pixel shows nothing whatever its alpha
                // value.
                if (Keyed(k) && P == KeyOf(k))
                    continue;
                // Alpha 0 has to be skipped and not blended: blending over NONE would yield white
                // and turn an empty pixel into a shown one.
                int a = AlphaAt(k, i, j);
                if (a)
                    view[cy * W + cx] = Blend(P, view[cy * W + cx], a);
            }
        views.push_back(view);
        int d = DisposalOf(k);
        // For 3 and above neither branch runs, so the canvas stays as it was before this frame,
        // which is the restore.
        if (d <= 1) {
            canvas = view;
        } else if (d == 2) {
            // The whole rectangle is cleared, including places where the frame's own pixels were
            // key or transparent.
            for (int j = 0; j < h; j++)
                for (int i = 0; i < w; i++) {
                    int cx = k->x + i, cy = k->y + j;
                    if (cx >= 0 && cy >= 0 && cx < W && cy < H)
                        canvas[cy * W + cx] = NONE;
                }
        }
    }
    return views;
}

// Checks that every frame of rec is a whole-canvas picture showing views[n], with the
// key colour exactly where nothing is shown.
void ExpectComposite(const RasFileData &rec, const std::vector<std::vector<DWORD>> &views, const char *what)
{
    // The count is checked first because views is indexed by frame number below. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    ASSERT_EQ((size_t)rec.komaCount, views.size()) << what;
    int W = rec.width, H = rec.height;
    for (int n = 0; n < rec.komaCount; n++) {
        const RasFileKoma *k = &rec.koma[n];
        ASSERT_EQ(k->x, 0) << what << " frame " << n;
        ASSERT_EQ(k->y, 0) << what << " frame " << n;
        ASSERT_EQ(k->image->biWidth, W) << what << " frame " << n;
        ASSERT_EQ(k->image->biHeight, H) << what << " frame " << n;
        // An expanded frame marks empty pixels by key colour alone, so no alpha plane may remain.
        ASSERT_EQ(k->alpha, nullptr) << what << " frame " << n;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                DWORD want = views[n][y * W + x], got = ColourAt(k->image, x, y);
                if (want == NONE) {
                    ASSERT_TRUE(Keyed(k) && got == KeyOf(k)) << what << " frame " << n << " at " << x << "," << y;
                } else {
                    ASSERT_EQ(got, want) << what << " frame " << n << " at " << x << "," << y;
                    // A shown pixel that happened to equal the key would vanish when drawn, so the
                    // key must be a colour the visible part does not use.
                    ASSERT_FALSE(Keyed(k) && got == KeyOf(k)) << what << " frame " << n << " at " << x << "," << y;
                }
            }
    }
}

// Deep copy of a frame record.
void CopyRecord(RasFileData *dst, const RasFileData &src)
{
    MakeRecord(dst, src.komaCount, src.width, src.height);
    for (int n = 0; n < src.komaCount; n++) {
        RasFileKoma *d = &dst->koma[n];
        *d = src.koma[n];
        // The struct assignment has copied the source's pointers. Both buffers must be replaced by
        // own copies, or the two records would free the same memory. A null alpha needs no work,
        // as the assignment already carried it over.
        int size = RasGetBMIFSize(src.koma[n].image);
        d->image = (BMIF *)RasMalloc(size);
        memcpy(d->image, src.koma[n].image, size);
        if (src.koma[n].alpha) {
            int a = src.koma[n].image->biWidth * src.koma[n].image->biHeight;
            d->alpha = (BYTE *)RasMalloc(a);
            memcpy(d->alpha, src.koma[n].alpha, a);
        }
    }
}

// A small linear congruential generator, so a given seed repeats the same animations on each run
// and a failing round can be replayed. Adding or removing a draw changes all later ones.
struct Random {
    unsigned s;
    unsigned Next(unsigned n)
    {
        s = s * 1103515245u + 12345u;
        // The result comes from the upper bits, because the low bits of such a generator repeat
        // after very few steps. It lies in 0..n-1, and n must not be 0.
        return (s >> 16) % n;
    }
};

// A random animation: frames of a few colours at random offsets (some reaching beyond
// the canvas), every disposal value, some with key colours, some with alpha planes.
void RandomAnimation(RasFileData *rec, Random &rnd, bool palette8)
{
    // Canvases are 6..15 wide and 5..12 high, with 2 to 6 frames.
    int W = 6 + rnd.Next(10), H = 5 + rnd.Next(8), n = 2 + rnd.Next(5);
    MakeRecord(rec, n, W, H);
    const DWORD colours[6] = {Rgb(255, 255, 255), Rgb(0, 0, 0), Rgb(200, 10, 10), Rgb(10, 200, 10),
                              Rgb(10, 10, 200), Rgb(255, 255, 239)};
    for (int f = 0; f < n; f++) {
        RasFileKoma *k = &rec->koma[f];
        int w = 1 + rnd.Next(W), h = 1 + rnd.Next(H);
        // Offsets run from -1 to W and from -1 to H, so a frame can be cut at any edge or lie
        // wholly outside the canvas.
        int x = (int)rnd.Next(W + 2) - 1, y = (int)rnd.Next(H + 2) - 1;
        int kind = rnd.Next(4);  // 0 plain, 1 key, 2 alpha, 3 key and alpha
        // Keeps only the key bit, so 8-bit frames are plain or keyed and get no alpha plane.
        if (palette8)
            kind &= 1;
        k->x = x;
        k->y = y;
        if (palette8) {
            std::vector<DWORD> pal(colours, colours + 6);
            k->image = MakePic(8, w, h, pal);
        } else {
            k->image = MakePic(32, w, h);
        }
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) {
                // The colour is drawn even when the pattern then replaces it. Two times in three
                // the pattern wins: blocks 3 wide and 2 high that shift by one colour per frame.
                int c = rnd.Next(6);
                // Runs of one colour make repeats of what is shown likely.
                if (rnd.Next(3))
                    c = (i / 3 + j / 2 + f) % 3;
                // One 32-bit pixel in four gets a set fourth byte, which must not count as part of
                // its colour.
                if (palette8)
                    SetIndex(k->image, i, j, c);
                else
                    Set32(k->image, i, j, colours[c] | (rnd.Next(4) == 0 ? 0xFF000000 : 0));
            }
        if (kind & 1)
            SetKey(k, colours[rnd.Next(6)]);
        if (kind & 2) {
            k->alpha = (BYTE *)RasMalloc(w * h);
            for (int i = 0; i < w * h; i++) {
                // About a quarter of the pixels are transparent, a quarter have a random alpha and
                // half are opaque.
                int r = rnd.Next(4);
                k->alpha[i] = r == 0 ? 0 : r == 1 ? (BYTE)rnd.Next(256) : 255;
            }
        }
        SetDisposal(k, rnd.Next(8));
        // Each frame gets a different delay, so a delay that moved to another frame would be
        // noticed.
        k->delay = 100 * f;
    }
}

TEST(CompactProperty, CompactingThenExpandingReproducesEveryCoalescedFrame)
{
    Random rnd = {12345};
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        // Rounds 4, 9, 14 and so on use 8-bit frames, 60 of the 300.
        bool palette8 = round % 5 == 4;
        RasFileData orig;
        RandomAnimation(&orig, rnd, palette8);
        // The expected views come from orig, which is only ever copied. Both library calls work in
        // place, so each gets its own deep copy.
        std::vector<std::vector<DWORD>> views = Coalesce(orig);

        // Expanding the original directly.
        RasFileData direct;
        CopyRecord(&direct, orig);
        ASSERT_NE(RasDecompactData(&direct, 1), 0);
        ExpectComposite(direct, views, "expanded");
        for (int n = 0; n < orig.komaCount; n++) {
            // Expanding keeps the depth, the disposal value and the delay of each frame, although
            // the picture is now the whole canvas.
            EXPECT_EQ(direct.koma[n].image->biBitCount, palette8 ? 8 : 32);
            EXPECT_EQ(DisposalOf(&direct.koma[n]), DisposalOf(&orig.koma[n]));
            EXPECT_EQ(direct.koma[n].delay, orig.koma[n].delay);
        }

        // Compacting keeps what is shown, with frames no larger than before.
        RasFileData compact;
        CopyRecord(&compact, orig);
        ASSERT_NE(RasCompactData(&compact), 0);
        for (int n = 0; n < orig.komaCount; n++) {
            EXPECT_LE(compact.koma[n].image->biWidth, orig.koma[n].image->biWidth);
            EXPECT_LE(compact.koma[n].image->biHeight, orig.koma[n].image->biHeight);
        }
        // Rounds with 8-bit frames skip this direct comparison and are checked through the
        // expansion below.
        if (!palette8) {
            std::vector<std::vector<DWORD>> cviews = Coalesce(compact);
            ASSERT_EQ(cviews.size(), views.size());
            for (size_t n = 0; n < views.size(); n++)
                ASSERT_TRUE(cviews[n] == views[n]) << "compacted frame " << n;
        }
        // And expanding the compacted list gives the coalesced frames again.
        ASSERT_NE(RasDecompactData(&compact, 1), 0);
        ExpectComposite(compact, views, "compacted and expanded");

        RasFileFreeData(&compact);
        RasFileFreeData(&direct);
        RasFileFreeData(&orig);
    }
}

// Frames without key colour or alpha plane, each repeating much of what is shown with a
// few pixels changed: every compacted frame is exactly the box of the pixels on the
// canvas that differ from what the frames before it show (the single pixel at its
// corner when none does). Some frames reach beyond the canvas, some carry fourth bytes.
TEST(CompactProperty, PlainFramesShrinkToTheBoxOfWhatTheyChange)
{
    Random rnd = {777};
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE(round);
        int W = 8 + rnd.Next(40), H = 6 + rnd.Next(20), n = 2 + rnd.Next(6);
        RasFileData orig;
        MakeRecord(&orig, n, W, H);
        // Nothing is shown at the start, so every pixel of the first frame that lies on the canvas
        // counts as a change.
        std::vector<DWORD> shown(W * H, NONE);
        struct Box {
            int x, y, w, h;
        };
        std::vector<Box> want;
        for (int f = 0; f < n; f++) {
            RasFileKoma *k = &orig.koma[f];
            bool beyond = rnd.Next(4) == 0;
            int w = 1 + rnd.Next(W), h = 1 + rnd.Next(H);
            // Frames kept inside take x from 0..W-w; the others start anywhere from -2 to W+1.
            int x = beyond ? (int)rnd.Next(W + 4) - 2 : (int)rnd.Next(W - w + 1);
            int y = beyond ? (int)rnd.Next(H + 4) - 2 : (int)rnd.Next(H - h + 1);
            k->x = x;
            k->y = y;
            k->image = MakePic(32, w, h);
            // Only disposals 0 and 1 are used, so each frame's pixels stay and shown can simply
            // build up. Disposal 2 would also stop a frame from shrinking.
            SetDisposal(k, rnd.Next(2));
            int changes = rnd.Next(4);  // 0: the frame repeats what is shown where it can
            // An empty box: left and top start past the far edge and right and bottom at -1, so
            // the first changed pixel sets all four. If right is still negative afterwards,
            // nothing changed.
            int left = w, right = -1, top = h, bottom = -1;
            for (int j = 0; j < h; j++)
                for (int i = 0; i < w; i++) {
                    int cx = x + i, cy = y + j;
                    bool on = cx >= 0 && cy >= 0 && cx < W && cy < H;
                    // Where something is already shown the frame repeats it. Elsewhere it takes a
                    // colour that depends on the frame number.
                    DWORD c = on && shown[cy * W + cx] != NONE ? shown[cy * W + cx] : Rgb(10 * f, 20, 30);
                    // With changes = 3, about 3 pixels in 40 are altered. Flipping a single bit
                    // guarantees a different colour, even where the change is tiny.
                    if (changes && rnd.Next(40) < (unsigned)changes)
                        c ^= 1u << rnd.Next(24);
                    Set32(k->image, i, j, c | (rnd.Next(5) == 0 ? 0x7F000000 : 0));
                    // The comparison uses c without the fourth byte written above, so a pixel that
                    // differs in that byte alone must not widen the box.
                    if (on && c != shown[cy * W + cx]) {
                        left = i < left ? i : left;
                        right = i > right ? i : right;
                        top = j < top ? j : top;
                        bottom = j > bottom ? j : bottom;
                    }
                }
            // With no change on the canvas the frame keeps its own offset, even one outside the
            // canvas, and shrinks to 1 x 1.
            if (right < 0)
                want.push_back({x, y, 1, 1});
            else
                want.push_back({x + left, y + top, right - left + 1, bottom - top + 1});
            // This runs only after the box is complete, since the box is measured against what
            // earlier frames show. The mask drops the fourth byte so that it cannot count as a
            // change in the next frame.
            for (int j = 0; j < h; j++)
                for (int i = 0; i < w; i++) {
                    int cx = x + i, cy = y + j;
                    if (cx >= 0 && cy >= 0 && cx < W && cy < H)
                        shown[cy * W + cx] = ColourAt(k->image, i, j) & 0x00FFFFFF;
                }
        }
        ASSERT_NE(RasCompactData(&orig), 0);
        for (int f = 0; f < n; f++) {
            const RasFileKoma *k = &orig.koma[f];
            EXPECT_EQ(k->x, want[f].x) << "frame " << f;
            EXPECT_EQ(k->y, want[f].y) << "frame " << f;
            EXPECT_EQ(k->image->biWidth, want[f].w) << "frame " << f;
            EXPECT_EQ(k->image->biHeight, want[f].h) << "frame " << f;
        }
        RasFileFreeData(&orig);
    }
}

// A frame's box covers the pixels that change what is shown, and key pixels never do. In the first
// part a key border empties the canvas edge; in the second, the first frame covers everything.
TEST(Compact, SecondFrameShrinksToTheChangedArea)
{
    RasFileData rec;
    MakeRecord(&rec, 2, 8, 6);
    Fill(&rec.koma[0], 0, 0, 8, 6, Rgb(9, 9, 9));
    SetKey(&rec.koma[0], Rgb(1, 1, 1));
    for (int j = 0; j < 6; j++) {  // key around the edge: the box is the inner 6 x 4
        Set32(rec.koma[0].image, 0, j, Rgb(1, 1, 1));
        Set32(rec.koma[0].image, 7, j, Rgb(1, 1, 1));
    }
    for (int i = 0; i < 8; i++) {
        Set32(rec.koma[0].image, i, 0, Rgb(1, 1, 1));
        Set32(rec.koma[0].image, i, 5, Rgb(1, 1, 1));
    }
    SetDisposal(&rec.koma[0], 1);
    Fill(&rec.koma[1], 0, 0, 8, 6, Rgb(9, 9, 9));
    for (int j = 2; j < 4; j++)
        for (int i = 4; i < 7; i++)
            Set32(rec.koma[1].image, i, j, Rgb(50, 60, 70));
    // Frame 1 shows (9, 9, 9) over the key border too (the canvas shows nothing there).
    for (int i = 0; i < 8; i++)
        Set32(rec.koma[1].image, i, 0, Rgb(1, 1, 1));
    SetKey(&rec.koma[1], Rgb(1, 1, 1));
    SetDisposal(&rec.koma[1], 1);
    for (int j = 1; j < 6; j++) {
        Set32(rec.koma[1].image, 0, j, Rgb(9, 9, 9));
    }
    EXPECT_EQ(RasCompactData(&rec), 1);
    RasFileKoma *k0 = &rec.koma[0], *k1 = &rec.koma[1];
    EXPECT_EQ(k0->x, 1);
    EXPECT_EQ(k0->y, 1);
    EXPECT_EQ(k0->image->biWidth, 6);
    EXPECT_EQ(k0->image->biHeight, 4);
    EXPECT_TRUE(Keyed(k0));  // key pixels were met, so the key stays
    // Frame 1: everything below its key top row, since the canvas did not show the
    // first frame's key border that frame 1 now covers.
    EXPECT_EQ(k1->x, 0);
    // Row 0 is all key and falls away, leaving rows 1 to 5 and columns 0 to 7: 8 x 5 at (0, 1).
    EXPECT_EQ(k1->y, 1);
    EXPECT_EQ(k1->image->biWidth, 8);
    EXPECT_EQ(k1->image->biHeight, 5);
    RasFileFreeData(&rec);

    // Without the border business: only the 3 x 2 area remains.
    MakeRecord(&rec, 2, 8, 6);
    Fill(&rec.koma[0], 0, 0, 8, 6, Rgb(9, 9, 9));
    SetDisposal(&rec.koma[0], 1);
    Fill(&rec.koma[1], 0, 0, 8, 6, Rgb(9, 9, 9));
    for (int j = 2; j < 4; j++)
        for (int i = 4; i < 7; i++)
            Set32(rec.koma[1].image, i, j, Rgb(50, 60, 70));
    SetDisposal(&rec.koma[1], 1);
    EXPECT_EQ(RasCompactData(&rec), 1);
    // The first frame lands on an empty canvas, so each of its pixels is a change and it cannot
    // shrink.
    EXPECT_EQ(rec.koma[0].image->biWidth, 8);
    // The changed pixels are columns 4 to 6 and rows 2 to 3, hence 3 x 2 at (4, 2).
    EXPECT_EQ(rec.koma[1].x, 4);
    EXPECT_EQ(rec.koma[1].y, 2);
    EXPECT_EQ(rec.koma[1].image->biWidth, 3);
    EXPECT_EQ(rec.koma[1].image->biHeight, 2);
    EXPECT_EQ(ColourAt(rec.koma[1].image, 0, 0), Rgb(50, 60, 70));
    // The picture has a new size, so an old byte count would be wrong; 0 is allowed for
    // uncompressed bitmaps.
    EXPECT_EQ(rec.koma[1].image->biSizeImage, 0u);
    RasFileFreeData(&rec);
}

TEST(Compact, RepeatedFrameBecomesOnePixelAndDisposalTwoKeepsWhatItClears)
{
    RasFileData rec;
    MakeRecord(&rec, 3, 6, 4);
    Fill(&rec.koma[0], 0, 0, 6, 4, Rgb(9, 9, 9));
    SetDisposal(&rec.koma[0], 1);
    Fill(&rec.koma[1], 2, 1, 3, 2, Rgb(9, 9, 9));  // repeats what is shown
    SetDisposal(&rec.koma[1], 1);
    // Its pixels add nothing, but afterwards the rectangle from (1, 1) to (4, 3) is cleared. A
    // smaller frame would clear less, so the next view would differ.
    Fill(&rec.koma[2], 1, 1, 4, 3, Rgb(9, 9, 9));  // repeats, but disposal 2 clears it
    SetDisposal(&rec.koma[2], 2);
    EXPECT_EQ(RasCompactData(&rec), 1);
    EXPECT_EQ(rec.koma[1].x, 2);
    EXPECT_EQ(rec.koma[1].y, 1);
    EXPECT_EQ(rec.koma[1].image->biWidth, 1);
    EXPECT_EQ(rec.koma[1].image->biHeight, 1);
    EXPECT_EQ(rec.koma[2].x, 1);
    EXPECT_EQ(rec.koma[2].y, 1);
    EXPECT_EQ(rec.koma[2].image->biWidth, 4);
    EXPECT_EQ(rec.koma[2].image->biHeight, 3);
    RasFileFreeData(&rec);
}

// A lone opaque frame is already as small as its changes, and two plain whole-canvas frames are
// already composites. In both cases the calls succeed without replacing the picture. A null
// record, or one with no frames, gives 0.
TEST(Compact, NothingToDoAndBadRecords)
{
    RasFileData rec;
    MakeRecord(&rec, 1, 8, 6);
    Fill(&rec.koma[0], 2, 2, 3, 3, Rgb(9, 9, 9));
    BMIF *img = rec.koma[0].image;
    EXPECT_EQ(RasCompactData(&rec), 1);
    EXPECT_EQ(rec.koma[0].image, img);
    RasFileFreeData(&rec);
    EXPECT_EQ(RasCompactData(nullptr), 0);
    EXPECT_EQ(RasDecompactData(nullptr, 1), 0);
    RasFileData empty = {};
    EXPECT_EQ(RasCompactData(&empty), 0);
    EXPECT_EQ(RasDecompactData(&empty, 0), 0);

    MakeRecord(&rec, 2, 4, 4);
    Fill(&rec.koma[0], 0, 0, 4, 4, Rgb(9, 9, 9));
    Fill(&rec.koma[1], 0, 0, 4, 4, Rgb(8, 9, 9));
    img = rec.koma[1].image;
    EXPECT_EQ(RasDecompactData(&rec, 1), 1);
    EXPECT_EQ(rec.koma[1].image, img);
    RasFileFreeData(&rec);
}

TEST(Decompact, PaddingFillsWithAColourTheFrameDoesNotHave)
{
    RasFileData rec;
    MakeRecord(&rec, 1, 40, 30);
    // The frame contains both white and (255, 255, 239), so neither can serve as the key for the
    // padding.
    Fill(&rec.koma[0], 5, 5, 10, 10, Rgb(255, 255, 255));
    Set32(rec.koma[0].image, 3, 3, Rgb(255, 255, 239));
    // An 8-bit frame: the padding must come back through the depth conversion.
    BMIF *b8 = RasConvOneDataBitPerPixel(rec.koma[0].image, 0, nullptr, 8);
    // The new picture must exist before the old one is freed, so the record never ends up holding
    // a null image. From then on the record owns b8.
    ASSERT_NE(b8, nullptr);
    RasFree(rec.koma[0].image);
    rec.koma[0].image = b8;
    EXPECT_EQ(RasDecompactData(&rec, 0), 1);
    RasFileKoma *k = &rec.koma[0];
    EXPECT_EQ(k->x, 0);
    EXPECT_EQ(k->y, 0);
    EXPECT_EQ(k->image->biWidth, 40);
    EXPECT_EQ(k->image->biHeight, 30);
    EXPECT_EQ(k->image->biBitCount, 8);
    ASSERT_TRUE(Keyed(k));
    // The expected key continues the steps of 16 in blue: 255 and 239 are taken by the frame, so
    // 223 is next.
    EXPECT_EQ(KeyOf(k), Rgb(255, 255, 223));
    EXPECT_EQ(ColourAt(k->image, 0, 0), KeyOf(k));
    EXPECT_EQ(ColourAt(k->image, 39, 29), KeyOf(k));
    EXPECT_EQ(ColourAt(k->image, 5, 5), Rgb(255, 255, 255));
    // Pixel (3, 3) of the frame lies at (8, 8) once the offset (5, 5) is added.
    EXPECT_EQ(ColourAt(k->image, 8, 8), Rgb(255, 255, 239));
    RasFileFreeData(&rec);
}

TEST(Decompact, PaddingCarriesTheAlphaPlane)
{
    RasFileData rec;
    MakeRecord(&rec, 1, 5, 4);
    Fill(&rec.koma[0], 1, 2, 2, 2, Rgb(1, 2, 3));
    rec.koma[0].alpha = (BYTE *)RasMalloc(4);
    // The bytes 10 and 20 belong to the frame's lower row, which lies on canvas row 3, the first
    // row of the padded plane. They therefore move to bytes 1 and 2, and 30 and 40 to bytes 6 and
    // 7. Padding gets alpha 0.
    const BYTE a[4] = {10, 20, 30, 40};  // bottom row first
    memcpy(rec.koma[0].alpha, a, 4);
    EXPECT_EQ(RasDecompactData(&rec, 0), 1);
    RasFileKoma *k = &rec.koma[0];
    ASSERT_NE(k->alpha, nullptr);
    // Canvas rows 2 and 3 (top-down) are plane rows 1 and 0.
    const BYTE want[20] = {0, 10, 20, 0, 0, 0, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(k->alpha, want, 20), 0);
    RasFileFreeData(&rec);
}

// With 1 as the second argument, each frame becomes the sum of what is visible at that moment, not
// just its own pixels padded out.
TEST(Decompact, CompositeThirdFrameShowsEverythingSeen)
{
    RasFileData rec;
    MakeRecord(&rec, 3, 6, 4);
    Fill(&rec.koma[0], 0, 0, 3, 2, Rgb(200, 0, 0));
    SetDisposal(&rec.koma[0], 1);
    Fill(&rec.koma[1], 2, 1, 2, 2, Rgb(0, 200, 0));
    SetDisposal(&rec.koma[1], 1);
    Fill(&rec.koma[2], 5, 3, 1, 1, Rgb(0, 0, 200));
    EXPECT_EQ(RasDecompactData(&rec, 1), 1);
    RasFileKoma *k = &rec.koma[2];
    ASSERT_TRUE(Keyed(k));
    // No visible pixel is white, so white itself can be the key.
    EXPECT_EQ(KeyOf(k), Rgb(255, 255, 255));
    EXPECT_EQ(ColourAt(k->image, 0, 0), Rgb(200, 0, 0));
    // Both earlier frames cover (2, 1), and the later one wins.
    EXPECT_EQ(ColourAt(k->image, 2, 1), Rgb(0, 200, 0));
    EXPECT_EQ(ColourAt(k->image, 3, 2), Rgb(0, 200, 0));
    EXPECT_EQ(ColourAt(k->image, 5, 3), Rgb(0, 0, 200));
    EXPECT_EQ(ColourAt(k->image, 0, 3), KeyOf(k));
    RasFileFreeData(&rec);
}

// Disposal 2 on an expanded (whole-canvas) frame must not wipe what earlier frames left
// outside the frame's own rectangle.
TEST(Decompact, CompositeAfterDisposalTwoKeepsTheRest)
{
    RasFileData rec;
    MakeRecord(&rec, 3, 6, 4);
    Fill(&rec.koma[0], 0, 0, 6, 4, Rgb(200, 0, 0));
    SetDisposal(&rec.koma[0], 1);
    Fill(&rec.koma[1], 1, 1, 2, 2, Rgb(0, 0, 200));
    // After this frame its 2 x 2 area becomes empty; the red of the first frame does not return
    // there.
    SetDisposal(&rec.koma[1], 2);
    Fill(&rec.koma[2], 4, 0, 1, 1, Rgb(0, 200, 0));
    EXPECT_EQ(RasDecompactData(&rec, 1), 1);
    RasFileKoma *k = &rec.koma[2];
    EXPECT_EQ(ColourAt(k->image, 0, 0), Rgb(200, 0, 0));
    EXPECT_EQ(ColourAt(k->image, 5, 3), Rgb(200, 0, 0));
    EXPECT_EQ(ColourAt(k->image, 4, 0), Rgb(0, 200, 0));
    ASSERT_TRUE(Keyed(k));
    // The corners of the cleared area must carry the key, while (0, 0) and (5, 3) outside it are
    // still red.
    EXPECT_EQ(ColourAt(k->image, 1, 1), KeyOf(k));
    EXPECT_EQ(ColourAt(k->image, 2, 2), KeyOf(k));
    RasFileFreeData(&rec);
}

}  // namespace
