// Eases as tables, action timing at 1/30 s steps, composites, cancelling and call-backs that
// remove their own node.
#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "CoreFixture.h"
#include "engine/actions/Actions.h"
#include "engine/actions/TimedChain.h"
#include "engine/scene/Node.h"

using namespace engine;
using test::CoreFixture;

// Checks ease functions against fixed points, then drives actions on the nodes of a running scene.
// Each timing test starts actions, steps the director by whole frames and compares the state
// reached. Durations become frame counts at 30 per second, so 0.5 s is 15 frames, and a count
// chosen on the wrong side of an end changes the result. Call-backs report by writing to locals of
// the test body through references, so frames must be run while those locals are alive.
struct EaseCase {
    EaseKind kind;
    float t;
    float expected;
};

// googletest finds this overload through the argument's type and uses it to describe a failing
// row; without it the parameter would be printed as raw bytes. The kind appears as its enum
// number.
void PrintTo(const EaseCase& c, std::ostream* os) { *os << "ease " << static_cast<int>(c.kind) << " at " << c.t; }

class EaseValues : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseValues, matchesTheCurveAtChosenPoints) {
    const EaseCase& c = GetParam();
    // The tolerance leaves room for float error and for table values written with few digits.
    EXPECT_NEAR(applyEase(c.kind, c.t), c.expected, 1e-4f);
}

// The points can be checked by hand: a cubic in-out is 4t³ in the first half, so 0.25 gives
// 0.0625, and 1 - 4(1 - t)³ in the second, so 0.75 gives 0.9375. The rows at 0, 0.5 and 1 pin the
// ends and the joint between the two halves.
INSTANTIATE_TEST_SUITE_P(
    Curves, EaseValues,
    ::testing::Values(EaseCase{EaseKind::Linear, 0.3f, 0.3f}, EaseCase{EaseKind::CubicInOut, 0.0f, 0.0f},
                      EaseCase{EaseKind::CubicInOut, 0.25f, 0.0625f}, EaseCase{EaseKind::CubicInOut, 0.5f, 0.5f},
                      EaseCase{EaseKind::CubicInOut, 0.75f, 0.9375f}, EaseCase{EaseKind::CubicInOut, 1.0f, 1.0f},
                      EaseCase{EaseKind::ExponentialInOut, 0.0f, 0.0f},
                      EaseCase{EaseKind::ExponentialInOut, 0.25f, 0.015625f},
                      EaseCase{EaseKind::ExponentialInOut, 0.5f, 0.5f},
                      EaseCase{EaseKind::ExponentialInOut, 1.0f, 1.0f}, EaseCase{EaseKind::BounceInOut, 0.0f, 0.0f},
                      EaseCase{EaseKind::BounceInOut, 0.5f, 0.5f}, EaseCase{EaseKind::BounceInOut, 1.0f, 1.0f},
                      EaseCase{EaseKind::BounceInOut, 0.25f, 0.1171875f}, EaseCase{EaseKind::BackInOut, 0.0f, 0.0f},
                      EaseCase{EaseKind::BackInOut, 0.5f, 0.5f}, EaseCase{EaseKind::BackInOut, 1.0f, 1.0f},
                      // back in-out dips below 0 early and overshoots 1 late
                      EaseCase{EaseKind::BackInOut, 0.1f, -0.0375f}, EaseCase{EaseKind::BackInOut, 0.9f, 1.0375f}));

TEST(EaseNames, everyNameResolvesAndUnknownNamesDoNot) {
    for (const char* name : {"linear", "cubicInOut", "exponentialInOut", "bounceInOut", "backInOut", "sineInOut"})
        EXPECT_TRUE(easeByName(name).has_value()) << name;
    // An unknown name gives an empty optional instead of a fallback curve, so a caller can tell a
    // misspelling from a real ease.
    EXPECT_FALSE(easeByName("wobble").has_value());
}

class Actions : public CoreFixture {};

TEST_F(Actions, waitThenCallBackFiresOnTheFrameTheWaitEnds) {
    struct Case {
        float wait;
        int frameOfCall; // 1-based frame at whose step the call-back runs
    };
    // Each wait times 30 gives the expected frame: 0.1 s ends on frame 3, and the call-back runs
    // in that same frame, not the next. A zero wait still needs one step, hence frame 1.
    for (Case c : {Case{1.0f, 30}, Case{0.5f, 15}, Case{0.1f, 3}, Case{2.0f, 60}, Case{0.0f, 1}}) {
        Layer* layer = runLayerScene();
        // The frame stays 0 while the action is being started, so a call-back run inside runAction
        // would record 0 and fail the comparison.
        int calledAt = 0, frame = 0;
        layer->runAction(Sequence::create({Wait::create(c.wait), CallBack::create([&] { calledAt = frame; })}));
        // Stops as soon as the call-back has recorded a frame. The cap of 70 lies above the
        // longest wait of 60 frames, so a call-back that does not come fails the test instead of
        // hanging it.
        for (frame = 1; frame <= 70 && calledAt == 0; ++frame) frames(1);
        EXPECT_EQ(calledAt, c.frameOfCall) << "wait " << c.wait;
        // Drops this round's scene and its actions before the locals that the call-back refers to
        // go out of scope.
        Director::instance().reset();
    }
}

TEST_F(Actions, intervalActionsInterpolateAtFixedSteps) {
    Layer* layer = runLayerScene();
    auto* node = Node::create();
    layer->addChild(node);
    node->setPosition(0, 0);
    node->runAction(MoveTo::create(1.0f, {300, 30}));
    // Half of the one-second move: 150 of 300 across and 15 of 30 up.
    frames(15);
    EXPECT_NEAR(node->position().x, 150, 0.5f);
    EXPECT_NEAR(node->position().y, 15, 0.5f);
    frames(15);
    // The end point is compared exactly, because a finished move must land on its target and not
    // on an interpolated value close to it. The finished action must also have left the node.
    EXPECT_EQ(node->position(), Vec2(300, 30));
    EXPECT_EQ(node->runningActionCount(), 0u);

    // The three parts run side by side with different lengths. After 15 frames the scale is done,
    // opacity is halfway from 255 to 0 at about 128, and x has gone from 300 to 250; the spawn
    // itself lasts until its longest parts end.
    node->runAction(
        Spawn::create({ScaleTo::create(0.5f, 2.0f), FadeOut::create(1.0f), MoveBy::create(1.0f, {-100, 0})}));
    frames(15);
    EXPECT_FLOAT_EQ(node->scaleX(), 2.0f);
    EXPECT_NEAR(node->opacity(), 128, 1);
    EXPECT_NEAR(node->position().x, 250, 0.5f);
    frames(15);
    EXPECT_EQ(node->opacity(), 0);
    EXPECT_NEAR(node->position().x, 200, 0.01f);
    node->runAction(FadeIn::create(0.2f));
    frames(6);
    EXPECT_EQ(node->opacity(), 255);
}

TEST_F(Actions, sequenceRunsChildrenInOrderAndRepeatCountsRounds) {
    Layer* layer = runLayerScene();
    std::vector<int> order;
    layer->runAction(Sequence::create({CallBack::create([&] { order.push_back(1); }), Wait::create(0.2f),
                                       CallBack::create([&] { order.push_back(2); }),
                                       CallBack::create([&] { order.push_back(3); })}));
    // A call-back takes no time, so the first one runs in the first frame although a wait follows
    // it.
    frames(1);
    EXPECT_EQ(order, (std::vector<int>{1}));
    // The 0.2 s wait is six steps; when it ends, both call-backs behind it run in the same frame.
    frames(6);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    int rounds = 0;
    layer->runAction(Repeat::create(Sequence::create({Wait::create(0.1f), CallBack::create([&] { ++rounds; })}), 4));
    // Four rounds of 0.1 s need 12 frames. Running 30 leaves time for ten rounds, so a repeat that
    // ignored its count would show.
    frames(30);
    EXPECT_EQ(rounds, 4);

    int forever = 0;
    layer->runAction(
        RepeatForever::create(Sequence::create({Wait::create(0.5f), CallBack::create([&] { ++forever; })})));
    // 75 frames hold exactly five rounds of 15, so any time lost between rounds would leave the
    // count at four.
    frames(75); // 2.5 s
    EXPECT_EQ(forever, 5);
}

TEST_F(Actions, easedSequenceCompletesEveryStepOnce) {
    Layer* layer = runLayerScene();
    auto* node = Node::create();
    layer->addChild(node);
    int calls = 0;
    auto* pulse = Sequence::create(
        {ScaleTo::create(0.3f, 1.1f), CallBack::create([&] { ++calls; }), ScaleTo::create(0.3f, 1.0f)});
    // A bounce curve runs backwards in places, so the sequence is fed progress that rises and
    // falls. The call-back at its midpoint must still fire once, and the last scale must still end
    // on 1.0.
    node->runAction(easeBounceInOut(pulse));
    frames(18);
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(node->scaleX(), 1.0f);
}

TEST_F(Actions, stoppingANodesActionsCancelsPendingCallBacks) {
    Layer* layer = runLayerScene();
    bool fired = false;
    layer->runAction(Sequence::create({Wait::create(0.5f), CallBack::create([&] { fired = true; })}));
    // Stops at frame 10 of the 15 that the wait needs, then runs well past the moment at which the
    // call-back would have fired.
    frames(10);
    layer->stopAllActions();
    frames(30);
    EXPECT_FALSE(fired);
    EXPECT_EQ(layer->runningActionCount(), 0u);
}

TEST_F(Actions, removingTheNodeWithCleanupCancelsItsActions) {
    Layer* layer = runLayerScene();
    auto* node = Node::create();
    layer->addChild(node);
    bool fired = false;
    node->runAction(Sequence::create({Wait::create(0.2f), CallBack::create([&] { fired = true; })}));
    // Removal comes before the first frame, so the sequence has not been stepped at all when it is
    // cancelled.
    node->removeFromParent(true);
    frames(20);
    EXPECT_FALSE(fired);
}

TEST_F(Actions, callBackMayRemoveItsOwnNodeAndStopItsOwnSequence) {
    Layer* layer = runLayerScene();
    auto* node = Node::create();
    layer->addChild(node);
    int after = 0;
    // The node is removed from inside a step of its own sequence, on frame 3. The sequence must
    // survive until that step returns, yet must not go on to the call-back behind it. The layer's
    // sequence below does the same through stopAllActions, and both add to one counter that has to
    // stay 0.
    node->runAction(Sequence::create({Wait::create(0.1f), CallBack::create([node] { node->removeFromParent(true); }),
                                      CallBack::create([&] { ++after; })}));
    layer->runAction(Sequence::create({Wait::create(0.1f), CallBack::create([layer] { layer->stopAllActions(); }),
                                       CallBack::create([&] { ++after; })}));
    frames(10);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(layer->childCount(), 0u);
}

TEST_F(Actions, actionsOfANodeOutsideTheRunningSceneWaitUntilItEnters) {
    Layer* layer = runLayerScene();
    RefPtr<Node> node(Node::create()); // held across frames, since the pool drains after each
    node->runAction(MoveTo::create(0.1f, {10, 10}));
    // Five frames are longer than the 0.1 s move, so a node whose time ran on outside the scene
    // would already have arrived.
    frames(5);
    EXPECT_EQ(node->position(), Vec2(0, 0));
    layer->addChild(node.get());
    // Three frames are the full length of the move: it starts from its beginning on entry, with no
    // time credited for the frames before.
    frames(3);
    EXPECT_EQ(node->position(), Vec2(10, 10));
}

// A timed chain's moments fire on the frames their times fall on, those due together in table
// order; the leading action runs first; stopping the node's actions drops what is still to come.
TEST_F(Actions, timedChainFiresEachMomentOnItsFrameAndStopsWithItsNode) {
    Layer* layer = runLayerScene();
    auto* node = Node::create();
    layer->addChild(node);
    std::vector<std::pair<int, int>> fired; // (moment, frame)
    // Captured by reference, so each moment records the frame being ticked when it fires.
    int frame = 0;
    TimedChain::run(node,
                    {
                        {0.2f, [&] { fired.emplace_back(1, frame); }},
                        {0.2f, [&] { fired.emplace_back(2, frame); }},
                        {1.0f, [&] { fired.emplace_back(3, frame); }},
                        {2.0f, [&] { fired.emplace_back(4, frame); }},
                    },
                    MoveTo::create(0.1f, {30, 0}));
    // Moment times count from the start of the chain and not from the end of the leading move: 0.2
    // s is frame 6, where adding the 0.1 s move would give frame 9. Stopping at 40 leaves the
    // moment at 2.0 s, frame 60, still to come.
    for (frame = 1; frame <= 40; ++frame) frames(1);
    EXPECT_EQ(node->position(), Vec2(30, 0));
    EXPECT_EQ(fired, (std::vector<std::pair<int, int>>{{1, 6}, {2, 6}, {3, 30}}));
    node->stopAllActions();
    // Goes on from frame 41 and passes frame 60, where the dropped moment would have fired.
    for (; frame <= 80; ++frame) frames(1);
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_EQ(node->runningActionCount(), 0u);
    // Without a node there is nothing to run the chain on, and the caller gets a null pointer
    // back.
    EXPECT_EQ(TimedChain::run(nullptr, {{0.1f, [&] { fired.emplace_back(5, frame); }}}), nullptr);
}
