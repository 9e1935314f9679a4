// The main-thread queue of base: work runs at the drain in the order it was posted, work posted
// during a drain waits for the next one, posts from many threads all arrive once, and clear()
// drops what waits. The director drains it at the start of every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CoreFixture.h"
#include "engine/base/MainThreadQueue.h"

using namespace engine;

namespace {

class MainThread : public test::CoreFixture {
protected:
    MainThreadQueue& queue = MainThreadQueue::instance();
};

TEST_F(MainThread, postedWorkRunsAtTheDrainInTheOrderPosted) {
    std::string order;
    for (char c : std::string("abc")) queue.post([&order, c] { order += c; });
    EXPECT_EQ(order, "");
    queue.drain();
    EXPECT_EQ(order, "abc");
    queue.drain();
    EXPECT_EQ(order, "abc") << "a call-back runs once";
}

TEST_F(MainThread, workPostedDuringADrainWaitsForTheNext) {
    std::vector<int> drains;
    int drain = 0;
    // A call-back that posts itself again: a drain that ran until the queue was empty would
    // never end; each drain runs it once.
    std::function<void()> again = [&] {
        drains.push_back(drain);
        if (drains.size() < 3) queue.post(again);
    };
    queue.post(again);
    for (drain = 1; drain <= 4; ++drain) queue.drain();
    EXPECT_EQ(drains, (std::vector<int>{1, 2, 3}));
}

TEST_F(MainThread, postsFromManyThreadsAllArriveOnce) {
    constexpr int kThreads = 4, kEach = 500;
    std::vector<int> seen(kThreads * kEach, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) queue.post([&seen, slot = t * kEach + i] { ++seen[slot]; });
        });
    for (auto& worker : workers) worker.join();
    queue.drain();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kThreads * kEach);
}

TEST_F(MainThread, clearAndTheDirectorsResetDropWhatWaits) {
    int ran = 0;
    queue.post([&] { ++ran; });
    queue.clear();
    queue.post([&] { ++ran; });
    Director::instance().reset();
    queue.drain();
    EXPECT_EQ(ran, 0);
}

TEST_F(MainThread, theDirectorDrainsBeforeTheFramesScheduledCalls) {
    Layer* layer = runLayerScene();
    std::string order;
    layer->schedule([&](float) { order += "scheduled "; }, 0, "probe");
    queue.post([&] { order += "posted "; });
    frames(1);
    EXPECT_EQ(order, "posted scheduled ");
}

} // namespace
