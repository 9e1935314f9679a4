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

// A drawn frame for the refresh at 0 whose call ended at callEnd; the browser's next call came at
// `next` for the refresh at `refresh`.
struct Told {
    double callEnd;
    double refresh;
    double next;
};

struct Window {
    std::string what;
    std::vector<Told> frames;
    double shareMs;  // the browser's share it takes
    double windowMs; // and the work window for frames 33.3 ms apart
};

TEST(WorkWindow, TheBrowsersShareNarrowsTheFramesOwnWork) {
    const double game = 1000.0 / 30.0;
    const double at60 = 1000.0 / 60.0;
    const double most = WorkWindow::kMostMs, least = WorkWindow::kLeastMs, margin = WorkWindow::kMarginMs;
    const std::vector<Window> cases = {
        {"nothing told yet: the widest window", {}, 0, most},
        // The next refresh called on time: the browser's work ended before it (at most by then).
        {"a 60 Hz browser that keeps up", {{1, at60, at60 + 0.2}}, at60 - 1, most},
        {"a 120 Hz browser that keeps up", {{1, at60 / 2, at60 / 2 + 0.5}}, at60 / 2 - 1, most},
        // Late: the canvas's read-back ran 17 ms after the frame's call (2.4 pixels a point here).
        {"a read-back past the next refresh", {{1.3, at60, 19.0}}, 17.7, game - 17.7 - margin},
        // A fade's frame: 7 ms of its own, then 24 of the browser's.
        {"a fade's frame at 3 pixels a point", {{7, at60, 31}}, 24, game - 24 - margin},
        {"a browser busier than the interval: the least", {{1, at60, 40}}, 39, least},
        // The largest of the last frames counts: one quiet frame does not widen it at once.
        {"a slow frame, then a quick one", {{7, at60, 31}, {1, at60, at60 + 0.1}}, 24, game - 24 - margin},
        {"a slow frame forgotten after the remembered ones",
         [&] {
             std::vector<Told> frames{{7, at60, 31}};
             for (int i = 0; i < WorkWindow::kRemembered; ++i) frames.push_back({1, at60, at60 + 0.1});
             return frames;
         }(),
         at60 - 1, most},
        // Back from the background, the first call comes seconds later: no drawing told that.
        {"a call after a long pause says nothing", {{1, 5000, 5000.5}, {1, 6000, 9000}}, 0, most},
    };
    for (const Window& c : cases) {
        WorkWindow window;
        double base = 1000;
        for (const Told& t : c.frames) {
            window.drawn(base + t.callEnd);
            window.called(base + t.refresh, base + t.next);
            base += 1000;
        }
        EXPECT_NEAR(window.browserShareMs(), c.shareMs, 1e-9) << c.what;
        EXPECT_NEAR(window.endsAfterMs(game), c.windowMs, 1e-9) << c.what;
    }
}

TEST(WorkWindow, OnlyTheFirstCallAfterADrawnFrameTellsItsShare) {
    // The refreshes passed after the first one say how busy the page is, not what drawing cost.
    WorkWindow window;
    window.drawn(101);
    window.called(100 + 1000.0 / 60.0, 110);
    window.called(100 + 2000.0 / 60.0, 160);
    EXPECT_NEAR(window.browserShareMs(), 100 + 1000.0 / 60.0 - 101, 1e-9);
    // A call with no drawn frame before it tells nothing.
    WorkWindow fresh;
    fresh.called(100, 150);
    EXPECT_EQ(fresh.browserShareMs(), 0);
}

} // namespace
} // namespace engine::web
