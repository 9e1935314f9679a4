// The refreshes that get a frame of the game: at the game's 30 a second whatever the display's
// rate, judged by each refresh's time, and a refresh the browser never gave costs one refresh,
// not the rhythm.
#include "engine/web/FramePacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace engine::web {
namespace {

struct Refreshes {
    std::string what;
    double refreshMs;            // the display's refresh interval
    std::vector<int> notGiven;   // refreshes the browser skipped (busy elsewhere)
    int count;                   // refreshes after the start
    std::vector<int> framed;     // the refreshes that get a frame (by number)
    std::vector<double> stepsMs; // and the game's step in each
};

TEST(FramePacer, WhichRefreshesGetAFrame) {
    const double game = 1000.0 / 30.0;
    const double at60 = 1000.0 / 60.0, at120 = 1000.0 / 120.0;
    const std::vector<Refreshes> cases = {
        {"60 Hz: every other refresh", at60, {}, 8, {2, 4, 6, 8}, {game, game, game, game}},
        {"120 Hz: every fourth", at120, {}, 12, {4, 8, 12}, {game, game, game}},
        {"30 Hz: every refresh", game, {}, 3, {1, 2, 3}, {game, game, game}},
        // A 50 Hz display: 20 ms is too early, 40 ms is due; the game runs at 25 a second.
        {"50 Hz: every other refresh", 20, {}, 6, {2, 4, 6}, {40, 40, 40}},
        // The busy browser gave no refresh 4: the frame due there comes at 5, and the next at 7
        // (two refreshes later), not at 8: one refresh lost, not two.
        {"a refresh not given costs that refresh only", at60, {4}, 9, {2, 5, 7, 9}, {game, 3 * at60, game, game}},
        {"two refreshes not given in a row", at60, {3, 4}, 8, {2, 5, 7}, {game, 3 * at60, game}},
        // The page was hidden (no refreshes) for a second: the game's step stops at its longest.
        {"a long pause is a step of the longest",
         at60,
         {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         22,
         {2, 21},
         {game, FramePacer::kLongestStepMs}},
    };
    for (const Refreshes& c : cases) {
        FramePacer pacer(game);
        const double start = 1234.5; // the page's clock does not start at 0
        pacer.restart(start);
        std::vector<int> framed;
        std::vector<double> steps;
        for (int n = 1; n <= c.count; ++n) {
            if (std::find(c.notGiven.begin(), c.notGiven.end(), n) != c.notGiven.end()) continue;
            if (double step = pacer.step(start + n * c.refreshMs); step > 0) {
                framed.push_back(n);
                steps.push_back(step);
            }
        }
        EXPECT_EQ(framed, c.framed) << c.what;
        ASSERT_EQ(steps.size(), c.stepsMs.size()) << c.what;
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_NEAR(steps[i], c.stepsMs[i], 1e-6) << c.what << ", frame " << i;
    }
}

TEST(FramePacer, ARefreshSlightlyBeforeItsTimeStillGetsTheFrame) {
    const double game = 1000.0 / 30.0;
    struct Case {
        double afterMs;
        bool framed;
    };
    // Refresh times are not exact multiples of the game's interval (a display at 59.9 Hz, the
    // clock's rounding): a little early is due, half an interval early is not.
    const std::vector<Case> cases = {
        {game, true},
        {game - 1, true},
        {game - FramePacer::kEarlyMs, true},
        {game - FramePacer::kEarlyMs - 0.1, false},
        {game / 2, false},
        {0, false},
        {-5, false},
    };
    for (const Case& c : cases) {
        FramePacer pacer(game);
        pacer.restart(100);
        EXPECT_EQ(pacer.step(100 + c.afterMs) > 0, c.framed) << c.afterMs << " ms after the last frame";
    }
}

TEST(FramePacer, ARestartCountsFromThere) {
    const double game = 1000.0 / 30.0;
    FramePacer pacer(game);
    pacer.restart(0);
    EXPECT_GT(pacer.step(game), 0);
    // Shown again after a pause: counted from the shown refresh, not the last frame.
    pacer.restart(5000);
    EXPECT_EQ(pacer.step(5000 + game / 2), 0);
    EXPECT_NEAR(pacer.step(5000 + game), game, 1e-9);
    // A new interval (the game's frame rate changed) counts at once.
    pacer.setInterval(2 * game);
    EXPECT_EQ(pacer.step(5000 + 2 * game), 0);
    EXPECT_NEAR(pacer.step(5000 + 3 * game), 2 * game, 1e-9);
}

} // namespace
} // namespace engine::web
