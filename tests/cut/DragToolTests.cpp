// The shared drag-and-overlap helper: carrying and overlap tests on boxes in their parents'
// coordinates, the move counter's beats, one opacity step per overlapping move in either
// direction with the goal and the clamping, and the released tool's glide back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "game/app/DragTool.h"
#include "tests/launch/GameFixture.h"

namespace {

using salon::DragTool;

// The nodes made here are autoreleased and most tests run no frame that would drain the pool:
// drain it after every test, so each test leaves nothing behind.
class DrainPoolAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { engine::AutoreleasePool::current().drain(); }
};
const bool kPoolDrained = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrainPoolAfterEachTest);
    return true;
}();

engine::RefPtr<engine::Node> boxAt(engine::Vec2 centre, engine::Size size) {
    engine::RefPtr<engine::Node> node(engine::Node::create());
    node->setAnchorPoint({0.5f, 0.5f});
    node->setContentSize(size);
    node->setPosition(centre);
    return node;
}

struct OverlapCase {
    const char* name;
    engine::Vec2 toolAt;
    bool overlaps;
};

class DragToolOverlap : public ::testing::TestWithParam<OverlapCase> {};

// A 20 x 20 tool carried near a 100 x 50 spot centred at (200, 300): x 150..250, y 275..325.
TEST_P(DragToolOverlap, carriedToolOverlapsSpotWhenBoxesMeet) {
    const OverlapCase& c = GetParam();
    auto tool = boxAt({0, 0}, {20, 20});
    auto spot = boxAt({200, 300}, {100, 50});
    EXPECT_EQ(DragTool::carryOnto(tool.get(), c.toolAt, spot.get()), c.overlaps);
    EXPECT_EQ(tool->position(), c.toolAt) << "the tool follows the finger whether it overlaps or not";
    EXPECT_EQ(DragTool::overlaps(spot.get(), tool.get()), c.overlaps) << "overlap is symmetric";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DragToolOverlap,
    ::testing::Values(OverlapCase{"inside", {200, 300}, true}, OverlapCase{"cornerOverlap", {255, 330}, true},
                      OverlapCase{"edgesTouch", {260, 300}, true}, OverlapCase{"justRight", {260.5f, 300}, false},
                      OverlapCase{"justBelow", {200, 264.5f}, false}, OverlapCase{"farAway", {0, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DragTool, overlapIsMeasuredInEachParentsOwnSpaceWithoutConversion) {
    // The spot's parent is moved far away: its box in its parent's space is unchanged, so the
    // test, which compares the boxes as they are, still finds the overlap.
    auto parent = boxAt({1000, 1000}, {10, 10});
    auto spot = boxAt({200, 300}, {100, 50});
    parent->addChild(spot.get());
    auto tool = boxAt({200, 300}, {20, 20});
    EXPECT_TRUE(DragTool::overlaps(tool.get(), spot.get()));
}

TEST(DragTool, missingNodesNeverOverlapAndCarryingNothingIsHarmless) {
    auto spot = boxAt({200, 300}, {100, 50});
    EXPECT_FALSE(DragTool::overlaps(nullptr, spot.get()));
    EXPECT_FALSE(DragTool::overlaps(spot.get(), nullptr));
    EXPECT_FALSE(DragTool::carryOnto(nullptr, {200, 300}, spot.get()));
    EXPECT_EQ(DragTool::glideBack(nullptr, {0, 0}, 0.2f, 0.2f, [] {}), nullptr);
}

TEST(DragTool, countMoveBeatsOnEveryTwentiethMoveAndRunsOnAcrossCalls) {
    int count = 0;
    std::vector<int> beats;
    for (int move = 1; move <= 61; ++move)
        if (DragTool::countMove(count, 20)) beats.push_back(count);
    EXPECT_EQ(count, 61);
    EXPECT_EQ(beats, (std::vector<int>{20, 40, 60}));

    int never = 0;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(DragTool::countMove(never, 0)) << "no beat without a period";
}

struct StepCase {
    const char* name;
    DragTool::Fade fade;
    std::uint8_t goal;
    std::uint8_t leadBefore, followerBefore;
    DragTool::Rub result;
    std::uint8_t leadAfter, followerAfter;
};

class DragToolStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(DragToolStep, firstLayerLeadsAndEveryLayerStepsOnceUntilTheGoal) {
    const StepCase& c = GetParam();
    auto lead = boxAt({0, 0}, {1, 1});
    auto follower = boxAt({0, 0}, {1, 1});
    lead->setOpacity(c.leadBefore);
    follower->setOpacity(c.followerBefore);
    EXPECT_EQ(DragTool::stepOpacity({lead.get(), follower.get()}, c.goal, c.fade), c.result);
    EXPECT_EQ(lead->opacity(), c.leadAfter);
    EXPECT_EQ(follower->opacity(), c.followerAfter);
}

using Fade = DragTool::Fade;
using Rub = DragTool::Rub;
INSTANTIATE_TEST_SUITE_P(Cases, DragToolStep,
                         ::testing::Values(
                             // thinning messy hair down to 20: 21 or more steps, below 21 is done
                             StepCase{"downFromFull", Fade::Down, 20, 255, 255, Rub::Stepped, 254, 254},
                             StepCase{"downLastStep", Fade::Down, 20, 21, 21, Rub::Stepped, 20, 20},
                             StepCase{"downAtGoal", Fade::Down, 20, 20, 20, Rub::Reached, 20, 20},
                             StepCase{"downPastGoal", Fade::Down, 20, 3, 3, Rub::Reached, 3, 3},
                             StepCase{"downFollowerAtZeroClamps", Fade::Down, 20, 100, 0, Rub::Stepped, 99, 0},
                             // building foam up to 200: below 200 steps, 200 or more is done
                             StepCase{"upFromNothing", Fade::Up, 200, 0, 0, Rub::Stepped, 1, 1},
                             StepCase{"upLastStep", Fade::Up, 200, 199, 50, Rub::Stepped, 200, 51},
                             StepCase{"upAtGoal", Fade::Up, 200, 200, 200, Rub::Reached, 200, 200},
                             StepCase{"upPastGoal", Fade::Up, 200, 255, 10, Rub::Reached, 255, 10},
                             StepCase{"upFollowerFullClamps", Fade::Up, 255, 254, 255, Rub::Stepped, 255, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DragTool, stepOpacityWithNoLeaderChangesNothing) {
    auto follower = boxAt({0, 0}, {1, 1});
    follower->setOpacity(100);
    EXPECT_EQ(DragTool::stepOpacity({nullptr, follower.get()}, 20, Fade::Down), Rub::Reached);
    EXPECT_EQ(follower->opacity(), 100);
    EXPECT_EQ(DragTool::stepOpacity({}, 20, Fade::Down), Rub::Reached);
}

class DragToolGlide : public test::GameFixture {};

TEST_F(DragToolGlide, glideBackMovesThenWaitsThenCallsOnce) {
    engine::Scene* scene = engine::Scene::create();
    engine::Node* tool = engine::Node::create();
    tool->setPosition({400, 400});
    scene->addChild(tool);
    engine::Director::instance().runWithScene(scene);
    frames(1);

    int calls = 0;
    ASSERT_NE(DragTool::glideBack(tool, {100, 200}, 0.5f, 0.2f, [&] { ++calls; }), nullptr);
    frames(8); // 0.27 s
    EXPECT_GT(tool->position().x, 100);
    EXPECT_LT(tool->position().x, 400) << "on its way after part of the glide";
    frames(8); // 0.53 s
    EXPECT_EQ(tool->position(), (engine::Vec2{100, 200}));
    EXPECT_EQ(calls, 0) << "the call waits for the settle time";
    frames(6); // 0.73 s
    EXPECT_EQ(calls, 1);
    frames(30);
    EXPECT_EQ(calls, 1);
}

TEST_F(DragToolGlide, stoppingTheToolsActionsCancelsTheGlideAndItsCall) {
    engine::Scene* scene = engine::Scene::create();
    engine::Node* tool = engine::Node::create();
    tool->setPosition({400, 400});
    scene->addChild(tool);
    engine::Director::instance().runWithScene(scene);
    frames(1);

    int calls = 0;
    DragTool::glideBack(tool, {100, 200}, 0.5f, 0.2f, [&] { ++calls; });
    frames(4);
    const engine::Vec2 caught = tool->position();
    tool->stopAllActions();
    frames(30);
    EXPECT_EQ(tool->position(), caught);
    EXPECT_EQ(calls, 0);
}

// A wiggle swings both ways and comes back to the angle it started from, whatever that was; a
// second wiggle asked for while one runs is the same one; a hidden or missing tool does not
// wiggle; stopping it leaves the tool where it stands.
struct WiggleCase {
    float start;
};

class DragToolWiggle : public test::GameFixture, public ::testing::WithParamInterface<WiggleCase> {};

TEST_P(DragToolWiggle, swingsBothWaysAndEndsAtItsStartingAngle) {
    const float start = GetParam().start;
    engine::Scene* scene = engine::Scene::create();
    engine::Node* tool = engine::Node::create();
    tool->setRotation(start);
    scene->addChild(tool);
    engine::Director::instance().runWithScene(scene);
    frames(1);

    ASSERT_TRUE(DragTool::wiggle(tool));
    engine::Action* running = tool->getActionByTag(DragTool::kWiggleTag);
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(DragTool::wiggle(tool));
    EXPECT_EQ(tool->getActionByTag(DragTool::kWiggleTag), running) << "no second wiggle on top";
    float highest = start, lowest = start;
    for (int i = 0; i < 15; ++i) {
        frames(1);
        highest = std::max(highest, tool->rotation());
        lowest = std::min(lowest, tool->rotation());
    }
    EXPECT_GT(highest, start + DragTool::kWiggleDegrees * 0.5f);
    EXPECT_LT(lowest, start - DragTool::kWiggleDegrees * 0.5f);
    EXPECT_LE(highest, start + DragTool::kWiggleDegrees + 1e-3f);
    EXPECT_GE(lowest, start - DragTool::kWiggleDegrees - 1e-3f);
    EXPECT_EQ(tool->getActionByTag(DragTool::kWiggleTag), nullptr) << "over within its length";
    EXPECT_FLOAT_EQ(tool->rotation(), start);

    // Stopped in the middle it stays where it stood.
    ASSERT_TRUE(DragTool::wiggle(tool));
    frames(3);
    const float stood = tool->rotation();
    DragTool::stopWiggle(tool);
    frames(10);
    EXPECT_FLOAT_EQ(tool->rotation(), stood);
    EXPECT_NE(stood, start);

    tool->setVisible(false);
    EXPECT_FALSE(DragTool::wiggle(tool));
    EXPECT_EQ(tool->getActionByTag(DragTool::kWiggleTag), nullptr);
    EXPECT_FALSE(DragTool::wiggle(nullptr));
    DragTool::stopWiggle(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Angles, DragToolWiggle, ::testing::Values(WiggleCase{0}, WiggleCase{30}, WiggleCase{-15}));

} // namespace
