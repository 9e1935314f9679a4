// The page's pixel ratio: the device's while the browser keeps up, stepped down (only down, never
// under one pixel a point) when the median gap between drawn frames is too slow.
#include "engine/web/PixelRatio.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace engine::web {
namespace {

// Frames drawn one after another with these gaps; the ratio after each.
std::vector<double> play(PixelRatio& pixels, const std::vector<double>& gaps) {
    std::vector<double> ratios;
    for (double gap : gaps) {
        pixels.frameDrawn(gap);
        ratios.push_back(pixels.ratio());
    }
    return ratios;
}

std::vector<double> repeat(double gap, int count) { return std::vector<double>(static_cast<std::size_t>(count), gap); }

struct Played {
    std::string what;
    double device;
    bool adaptive;
    std::vector<double> gaps;
    double expected;
};

TEST(PixelRatio, WhereFrameTimesLeaveIt) {
    const int judged = PixelRatio::kJudgedFrames;
    const int quick = PixelRatio::kFewestJudged;
    auto mixed = [&](double slow, int slowCount, double fast) {
        std::vector<double> gaps = repeat(fast, judged - slowCount);
        for (int i = 0; i < slowCount; ++i) gaps.insert(gaps.begin() + 2 * i, slow);
        return gaps;
    };
    const std::vector<Played> runs = {
        {"a browser that keeps up stays at the device's ratio", 3, true, repeat(33.3, 10 * judged), 3},
        {"not adaptive: slow frames change nothing", 3, false, repeat(100, 10 * judged), 3},
        {"a median exactly at the slow mark is not slow", 3, true, repeat(PixelRatio::kSlowMs, 5 * judged), 3},
        {"fewer slow frames than the fewest judged: no step yet", 3, true, repeat(66.7, quick - 1), 3},
        // 3 x sqrt(30 / 66.7) = 2.01: made as soon as it is sure, not at the judged run's end
        {"the fewest judged at 66.7 ms step 3 to about 2", 3, true, repeat(66.7, quick), 3 * 0.6707},
        {"a little slow: the smallest step", 2, true, repeat(41, quick), 2 * PixelRatio::kSmallestStep},
        {"far too slow: the largest step", 3, true, repeat(400, quick), 3 * PixelRatio::kLargestStep},
        // Slow all through a judged run: stepped at each sure verdict (each after the frame
        // that carries the resize), 3 to 2.01 to 1.35, not once at the run's end.
        {"a judged run at 66.7 ms steps twice", 3, true, repeat(66.7, judged), 3 * 0.6707 * 0.6707},
        // The late frames come first: sure at the tenth frame, the rest on time change nothing.
        {"late frames early in the run: the step at once", 3, true,
         [&] {
             std::vector<double> gaps = repeat(50, PixelRatio::kSlowAllowed + 1);
             std::vector<double> rest = repeat(33.3, quick - PixelRatio::kSlowAllowed - 1);
             gaps.insert(gaps.end(), rest.begin(), rest.end());
             return gaps;
         }(),
         3 * PixelRatio::kSmallestStep},
        {"always slow: down to one pixel a point and no further", 3, true, repeat(100, 20 * judged), 1},
        {"a device under one pixel a point keeps its own", 0.75, true, repeat(100, 10 * judged), 0.75},
        {"as many late frames as allowed among those judged: no step", 3, true,
         mixed(50, PixelRatio::kSlowAllowed, 33.3), 3},
        {"one late frame more: the smallest step, though most are on time", 3, true,
         mixed(50, PixelRatio::kSlowAllowed + 1, 33.3), 3 * PixelRatio::kSmallestStep},
        {"late frames spread over two judged runs are judged apart", 3, true,
         [&] {
             std::vector<double> gaps = repeat(33.3, 2 * judged);
             for (int i = 0; i < 2 * PixelRatio::kSlowAllowed; ++i)
                 gaps[static_cast<std::size_t>(judged - PixelRatio::kSlowAllowed + i)] = 50;
             return gaps;
         }(),
         3},
        {"gaps of a hidden page are not the drawing's", 3, true, repeat(PixelRatio::kNotADrawingGapMs, 5 * judged), 3},
    };
    for (const Played& run : runs) {
        PixelRatio pixels;
        pixels.setDevice(run.device);
        pixels.setAdaptive(run.adaptive);
        play(pixels, run.gaps);
        EXPECT_NEAR(pixels.ratio(), run.expected, 0.001) << run.what;
    }
}

TEST(PixelRatio, StepsOnlyDownAndWaitsAfterEachStep) {
    const int judged = PixelRatio::kJudgedFrames;
    const int quick = PixelRatio::kFewestJudged;
    PixelRatio pixels;
    pixels.setDevice(3);
    pixels.setAdaptive(true);
    std::vector<double> ratios = play(pixels, repeat(66.7, quick));
    const double first = ratios.back();
    ASSERT_LT(first, 3);
    EXPECT_DOUBLE_EQ(ratios[quick - 2], 3) << "no step before the fewest judged";
    EXPECT_NEAR(pixels.lastStepMedianMs(), 66.7, 1e-9);
    EXPECT_EQ(pixels.lastStepSlowFrames(), quick);
    // The frame after a step carries the resize: it is not judged, so the fewest judged later the
    // ratio has not moved yet, and one frame more it has.
    ratios = play(pixels, repeat(66.7, quick));
    EXPECT_DOUBLE_EQ(ratios.back(), first);
    play(pixels, {66.7});
    EXPECT_LT(pixels.ratio(), first);
    // Fast frames from now on never bring the pixels back (no flapping).
    const double reached = pixels.ratio();
    ratios = play(pixels, repeat(16.7, 10 * judged));
    for (double ratio : ratios) EXPECT_DOUBLE_EQ(ratio, reached);
}

TEST(PixelRatio, ALimitBoundsTheRatio) {
    struct Case {
        double device, limit, expected;
    };
    const std::vector<Case> cases = {
        {3, 1.5, 1.5}, {3, 0, 3}, {2, 4, 2}, {3, 0.25, 1}, {0.5, 2, 0.5}, {3, -1, 3},
    };
    for (const Case& c : cases) {
        PixelRatio pixels;
        pixels.setDevice(c.device);
        pixels.setLimit(c.limit);
        EXPECT_DOUBLE_EQ(pixels.ratio(), c.expected) << "device " << c.device << ", limit " << c.limit;
    }
    // A limit set mid-run drops the frames judged at the old size.
    PixelRatio pixels;
    pixels.setDevice(3);
    pixels.setAdaptive(true);
    play(pixels, repeat(66.7, PixelRatio::kFewestJudged - 1));
    pixels.setLimit(2.5);
    play(pixels, {66.7, 66.7});
    EXPECT_DOUBLE_EQ(pixels.ratio(), 2.5);
}

TEST(PixelRatio, TheRatioReachedOnAnEarlierVisitIsWhereTheNextStarts) {
    // What a slow browser reached is kept and read back: the next visit starts there.
    PixelRatio earlier;
    earlier.setDevice(3);
    earlier.setAdaptive(true);
    EXPECT_EQ(earlier.keptText(), "") << "nothing to keep before a step";
    play(earlier, repeat(66.7, PixelRatio::kFewestJudged));
    ASSERT_LT(earlier.ratio(), 3);
    PixelRatio next;
    next.setDevice(3);
    next.setAdaptive(true);
    ASSERT_TRUE(next.startFrom(earlier.keptText())) << earlier.keptText();
    EXPECT_NEAR(next.ratio(), earlier.ratio(), 1e-4);
    // It goes on stepping down from there, never back up.
    play(next, repeat(66.7, PixelRatio::kFewestJudged));
    EXPECT_LT(next.ratio(), earlier.ratio() - 0.1);

    struct Kept {
        std::string text;
        double device;
        double expected; // the ratio at the start
    };
    const std::vector<Kept> cases = {
        {"3 2.4", 3, 2.4}, {"3 1", 3, 1},   {"2.625 1.5", 2.625, 1.5},
        {"3 1.5", 2, 2},                    // reached on another screen (or zoom): the device's
        {"3 2.4", 2, 2},   {"3 0.5", 3, 3}, // under one pixel a point
        {"3 3", 3, 3},                      // no step
        {"3 4", 3, 3},                      // above the device's
        {"", 3, 3},                         // nothing kept
        {"3", 3, 3},                        // half of it
        {"abc", 3, 3},                      // not numbers
        {"3 2.4 1", 3, 3},                  // more than written
        {"3 2.4x", 3, 3},                   // a number with a tail
        {"3,2.4", 3, 3},                    // another separator
        {"3 nan", 3, 3},                    // not a number
        {"3 inf", 3, 3},                    // no end
        {"nan 2", 3, 3},   {"3 -2", 3, 3},
    };
    for (const Kept& c : cases) {
        PixelRatio pixels;
        pixels.setDevice(c.device);
        pixels.setAdaptive(true);
        const bool taken = pixels.startFrom(c.text);
        EXPECT_NEAR(pixels.ratio(), c.expected, 1e-9) << "\"" << c.text << "\" on a device of " << c.device;
        EXPECT_EQ(taken, c.expected < c.device) << "\"" << c.text << "\"";
    }
}

TEST(PixelRatio, AFirstVisitOnFewCoresStartsAStepDown) {
    struct Start {
        std::string what;
        double device;
        bool adaptive;
        std::string kept; // what an earlier visit kept
        int cores;
        double expected;
    };
    const double step = PixelRatio::kSmallestStep;
    const std::vector<Start> starts = {
        {"two cores: a step down", 3, true, "", 2, 3 * step},
        {"one core: the same step", 3, true, "", 1, 3 * step},
        {"three cores: the device's", 3, true, "", 3, 3},
        {"eight cores: the device's", 3, true, "", 8, 3},
        {"a browser that does not say: the device's", 3, true, "", 0, 3},
        {"an odd answer: the device's", 3, true, "", -4, 3},
        {"not adaptive (a script, the address's pixels): the device's", 3, false, "", 2, 3},
        {"never under one pixel a point", 1.1, true, "", 2, 1},
        {"a device of one pixel a point keeps it", 1, true, "", 2, 1},
        {"what an earlier visit reached wins, not stepped again", 3, true, "3 1.5", 2, 1.5},
        {"a kept ratio that does not fit: the few cores' step", 3, true, "2 1.5", 2, 3 * step},
    };
    for (const Start& s : starts) {
        PixelRatio pixels;
        pixels.setDevice(s.device);
        pixels.setAdaptive(s.adaptive);
        if (!s.kept.empty()) pixels.startFrom(s.kept);
        const double before = pixels.ratio();
        const bool started = pixels.startForCores(s.cores);
        EXPECT_NEAR(pixels.ratio(), s.expected, 1e-9) << s.what;
        EXPECT_EQ(started, pixels.ratio() < before) << s.what;
    }
    // From there the frame times go on as after any step: down only, and what they reach is kept
    // (the start itself is not: the next visit decides again from its cores).
    PixelRatio pixels;
    pixels.setDevice(3);
    pixels.setAdaptive(true);
    ASSERT_TRUE(pixels.startForCores(2));
    play(pixels, repeat(33.3, 3 * PixelRatio::kJudgedFrames));
    EXPECT_NEAR(pixels.ratio(), 3 * step, 1e-9) << "on time: it stays, never back up";
    play(pixels, repeat(66.7, PixelRatio::kFewestJudged));
    EXPECT_LT(pixels.ratio(), 3 * step - 0.1);
    PixelRatio next;
    next.setDevice(3);
    next.setAdaptive(true);
    ASSERT_TRUE(next.startFrom(pixels.keptText())) << pixels.keptText();
    EXPECT_NEAR(next.ratio(), pixels.ratio(), 1e-4);
}

TEST(PixelRatio, ADeviceRatioThatIsNoNumberIsOne) {
    for (double odd : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        PixelRatio pixels;
        pixels.setDevice(odd);
        EXPECT_DOUBLE_EQ(pixels.ratio(), 1.0) << odd;
    }
}

} // namespace
} // namespace engine::web
