// Outline extraction: regions and outlines of known pictures, threshold edges, progress and
// stop, and region sums past 32 bits.
#include <gtest/gtest.h>

#include <vector>

#include "fx_test_util.h"

namespace {

const Bgr kBlack{0, 0, 0}, kGrey{128, 128, 128}, kWhite{255, 255, 255};

TEST(FxOutline, UniformPictureIsOneRegion)
{
    DibPtr in = Uniform(7, 5, Bgr{20, 90, 200});
    DibPtr filled(FxOutlineImage(in.get(), 1, 50, nullptr, nullptr));
    DibPtr outline(FxOutlineImage(in.get(), 0, 50, nullptr, nullptr));
    ASSERT_TRUE(filled && outline);
    EXPECT_EQ(0, CountDiffAll(filled.get(), in.get()));
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 7; x++) {
            bool border = x == 0 || y == 0 || x == 6 || y == 4;
            EXPECT_TRUE(GetPx(outline.get(), x, y) == (border ? Bgr{20, 90, 200} : kWhite)) << x << "," << y;
        }
}

TEST(FxOutline, ThresholdDecidesWhatIsAlike)
{
    struct Case {
        const char *what;
        DibPtr in;        // the picture
        int threshold;    // 0..255
        DibPtr want;      // the filled result
    };
    std::vector<Case> cases;
    // black and mid-grey are alike at 255 (49152 <= 65025): the grey joins the black region
    cases.push_back({"alike at 255", MakeDib(2, 1, [](int x, int) { return x ? kGrey : kBlack; }), 255,
                     Uniform(2, 1, kBlack)});
    // not alike at 200: the first pixel takes its neighbours' colour, and the second joins it
    cases.push_back({"apart at 200", MakeDib(2, 1, [](int x, int) { return x ? kGrey : kBlack; }), 200,
                     Uniform(2, 1, kGrey)});
    // an isolated pixel takes the colour of the neighbour nearest to the neighbours' mean
    cases.push_back({"isolated", MakeDib(5, 5, [](int x, int y) { return x == 2 && y == 2 ? kWhite : kGrey; }),
                     60, Uniform(5, 5, kGrey)});
    // threshold 0: colours one apart stay apart
    cases.push_back({"exact at 0",
                     MakeDib(6, 4, [](int x, int) { return x < 3 ? Bgr{100, 100, 100} : Bgr{100, 101, 100}; }), 0,
                     MakeDib(6, 4, [](int x, int) { return x < 3 ? Bgr{100, 100, 100} : Bgr{100, 101, 100}; })});
    for (const Case &c : cases) {
        DibPtr out(FxOutlineImage(c.in.get(), 1, c.threshold, nullptr, nullptr));
        ASSERT_TRUE(out) << c.what;
        EXPECT_EQ(0, CountDiffAll(out.get(), c.want.get())) << c.what;
    }
    DibPtr p8(FxConvertDibDepth(Uniform(4, 4, kGrey).get(), 8));
    EXPECT_EQ(nullptr, FxOutlineImage(p8.get(), 1, 50, nullptr, nullptr));
}

struct Progress {
    std::vector<int> seen; // positions reported
    int stopAt;            // answer 0 from this position on (above 1000: never)
};

int Report(void *context, int position)
{
    Progress *p = (Progress *)context;
    p->seen.push_back(position);
    return position < p->stopAt;
}

TEST(FxOutline, ProgressRunsToTheEndAndStops)
{
    DibPtr in = Noise(40, 30, 9);
    for (int fill = 0; fill <= 1; fill++) {
        Progress p{{}, 2000};
        DibPtr out(FxOutlineImage(in.get(), fill, 40, Report, &p));
        ASSERT_TRUE(out);
        ASSERT_FALSE(p.seen.empty());
        EXPECT_EQ(1000, p.seen.back());
        for (size_t i = 1; i < p.seen.size(); i++)
            EXPECT_LT(p.seen[i - 1], p.seen[i]);
        // the same without a callback
        DibPtr quiet(FxOutlineImage(in.get(), fill, 40, nullptr, nullptr));
        EXPECT_EQ(0, CountDiffAll(out.get(), quiet.get()));
    }
    Progress stop{{}, 300};
    EXPECT_EQ(nullptr, FxOutlineImage(in.get(), 0, 40, Report, &stop));
    EXPECT_GE(stop.seen.back(), 300);
    EXPECT_LT(stop.seen.back(), 400);
}

TEST(FxOutline, RegionOfMoreThanEightMillionWhitePixels)
{
    // 255 x 8.5 M passes 2^31: the region's mean must still be 255
    DibPtr in = Uniform(2900, 2940, kWhite);
    ASSERT_TRUE(in);
    DibPtr out(FxOutlineImage(in.get(), 1, 0, nullptr, nullptr));
    ASSERT_TRUE(out);
    const int pts[][2] = {{0, 0}, {1450, 1470}, {2899, 2939}};
    for (auto &p : pts)
        EXPECT_TRUE(GetPx(out.get(), p[0], p[1]) == kWhite) << p[0] << "," << p[1];
}

}  // namespace
