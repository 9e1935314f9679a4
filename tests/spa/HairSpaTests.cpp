// The hair spa stage on the generated assets: the girl of each stored choice, the state after
// set-up, the intro's timing, tools picked up before their step, tools released short of their
// spot, the scrubbing count (foam steps, sounds across interruptions, moves off the hair), the
// opacities of the shower and dryer chains, the rate-us buttons' window, completion, and the home
// and next buttons in the middle of a step.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/layout/Timeline.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/app/DragTool.h"
#include "game/dialogs/GrownUpCheck.h"
#include "game/scenes/GamePlaySceneHairSpa.h"
#include "game/scenes/GamePlaySceneHairCut.h"
#include "game/scenes/MainMenu.h"
#include "tests/frame/StageFixture.h"

namespace {

using salon::GamePlaySceneHairSpa;
using test::Json;
namespace Flags = salon::Flags;

// One frame stands for a thirtieth of a second of stage time. The waits below are turned into
// frames with this number, so it has to match the step that the fixture's frames() advances by.
constexpr int kFps = 30;
// Rounds rather than truncates, because differences of decimal times can land just below a whole
// frame. The shower test waits 2.3 - 1.3 seconds, which in doubles times 30 is slightly under 30;
// truncation would give 29 frames and let the samples drift early.
int framesOf(double seconds) { return static_cast<int>(std::lround(seconds * kFps)); }

// Drives the stage through its real touch input. The chain helpers build on one another and each
// expects the step before it to be finished: openShampoo, pourShampoo, scrubAll, runShower, then
// the later button, which toDryer runs in one go.
class HairSpaTest : public test::StageFixture {
protected:
    // Stores the choice before the scene is created, so that set-up already finds it. With nullopt
    // nothing is written, and the test then depends on the store holding no choice yet. The result
    // is null if another scene is running, which is why several tests assert on it first.
    GamePlaySceneHairSpa* enter(std::optional<int> choice = 1) {
        if (choice) Flags::selecChar.set(*choice);
        start(GamePlaySceneHairSpa::createScene());
        m_stage = running<GamePlaySceneHairSpa>();
        return m_stage;
    }
    static void seconds(double s) { frames(framesOf(s)); }

    // A finger down at `from`, one move per frame to `to` over `moves` frames, and up there.
    static void drag(engine::Vec2 from, engine::Vec2 to, int moves, bool lift = true) {
        // The touch helpers all use finger id 1, so a press has to be ended before the next one
        // begins. The press itself takes no frame; a drag of n moves therefore lasts n frames.
        input().dispatchTouch(engine::TouchPhase::Began, 1, from);
        for (int i = 1; i <= moves; ++i) {
            frames(1);
            // The last move has i equal to moves, a factor of 1, so the finger is on the target
            // before it is lifted. With 10 moves the first lands a tenth of the way along.
            input().dispatchTouch(engine::TouchPhase::Moved, 1, from + (to - from) * (static_cast<float>(i) / moves));
        }
        if (lift) input().dispatchTouch(engine::TouchPhase::Ended, 1, to);
    }
    // The tool is carried onto its spot in one move: the drop happens on that move.
    static void dropOnto(engine::Node* tool, engine::Node* spot) { drag(centreOf(tool), centreOf(spot), 1); }
    // `count` moves of a held finger, alternating between two points.
    static void rub(engine::Vec2 a, engine::Vec2 b, int count) {
        for (int i = 0; i < count; ++i) {
            frames(1);
            // The first move goes to b and the second to a, so an even count ends on a and an odd
            // count on b. The finger must already be down, and it stays down afterwards so that a
            // test can go on rubbing or choose how to end the touch.
            input().dispatchTouch(engine::TouchPhase::Moved, 1, i % 2 ? a : b);
        }
    }
    static void down(engine::Vec2 p) { input().dispatchTouch(engine::TouchPhase::Began, 1, p); }
    static void up(engine::Vec2 p) { input().dispatchTouch(engine::TouchPhase::Ended, 1, p); }

    engine::Vec2 at(engine::Node* node) const { return centreOf(node); }

    // --- the chain, step by step ---
    void openShampoo() { seconds(3.1); }
    // Needs the shampoo step open. The wait of 6.5 seconds covers the whole pouring animation,
    // after which the hand is enabled and scrubAll can begin.
    void pourShampoo() {
        dropOnto(m_stage->shampoo(), m_stage->shampooSpot());
        seconds(6.5);
    }
    // Scrubs to completion from the hand's rest (on the hair).
    void scrubAll() {
        const engine::Vec2 hand = at(m_stage->scrubbingHand());
        down(hand);
        // 201 moves and not 200: the first 200 build up the foam and the one after them completes
        // the step. Both points lie to the right of the hand's rest and still on the hair, since a
        // move off the hair would not count and the step would stay open.
        rub(hand + engine::Vec2{40, 0}, hand + engine::Vec2{80, 0}, 201);
        up(hand);
        frames(1);
    }
    // Needs the scrub completed. It waits 7.2 seconds, just past the 7.1 at which the rate-us
    // buttons begin to answer, so the caller can tap one of them straight away.
    void runShower() {
        dropOnto(m_stage->shower(), m_stage->showerSpot());
        seconds(7.2);
    }
    // Ends with the rate-us panel closed and the dryer enabled. The panel has to be closed by a
    // button first, here the later one; the dryer opens within the 0.3 seconds that follow.
    void toDryer() {
        openShampoo();
        pourShampoo();
        scrubAll();
        runShower();
        tap(at(m_stage->laterButton()));
        seconds(0.3);
    }

    // Set by enter() and not owned here. It refers to the stage that was running then, so once a
    // test has left that stage it should ask running() for the new scene instead.
    GamePlaySceneHairSpa* m_stage = nullptr;
};

// --- the girl of each stored choice ------------------------------------------------------------------

struct GirlCase {
    // The stored choice is not the number of the node: 2 shows Girl3 and 3 shows Girl2. An absent
    // value and one out of range, such as 9, both fall back to Girl2.
    std::optional<int> stored;
    const char* node;
    int fileNumber;
};

// One run per stored choice, with the stage entered afresh each time.
class StoredChoice : public HairSpaTest, public ::testing::WithParamInterface<GirlCase> {};

TEST_P(StoredChoice, showsTheMappedGirlWithDustAndNoFoam) {
    const GirlCase c = GetParam();
    GamePlaySceneHairSpa* stage = enter(c.stored);
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(stage->girl(), nullptr);
    EXPECT_EQ(stage->girl()->name(), c.node);
    EXPECT_EQ(stage->girlNumber(), c.fileNumber);
    EXPECT_EQ(stage->girlTimeline()->fileName(), "char" + std::to_string(c.fileNumber) + "_Spa.csb");
    // Checks all three girls, not just the chosen one, so a second girl left visible behind her
    // would fail too.
    for (const char* name : {"Girl1", "Girl2", "Girl3"})
        EXPECT_EQ(stage->layout()->getChildByName(name)->isVisible(), std::string(name) == c.node) << name;
    EXPECT_EQ(stage->foam()->opacity(), 0);
    EXPECT_EQ(stage->bubbles()->opacity(), 0);
    EXPECT_TRUE(stage->dust()->isVisible());
    // The breathing loop is looked for a little over a second in. A count of exactly one also
    // shows that it was not started twice.
    seconds(1.1);
    EXPECT_EQ(countOf("animation", {{"node", c.node}, {"name", "Breathing"}, {"loop", true}}), 1u);
}

INSTANTIATE_TEST_SUITE_P(Choices, StoredChoice,
                         ::testing::Values(GirlCase{std::nullopt, "Girl2", 2}, GirlCase{1, "Girl1", 1},
                                           GirlCase{2, "Girl3", 3}, GirlCase{3, "Girl2", 2}, GirlCase{9, "Girl2", 2}));

// --- set-up and entry ----------------------------------------------------------------------------------

TEST_F(HairSpaTest, setUpAndEntryFollowTheFrameRow) {
    GamePlaySceneHairSpa* stage = enter();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(countOf("bridge", {{"method", "hideAd"}, {"args", Json::array({1})}}), 1u);
    EXPECT_EQ(stage->layout()->localZOrder(), 1);
    // Its frame row (positions and z-orders of the frame's nodes: the frame tests' StageEntry).
    EXPECT_EQ(&stage->frame(), &salon::StageFrames::hairSpa);
    // The finger's own system runs from the start, unlike those of the steps, and so the loop
    // below has to leave it out.
    EXPECT_TRUE(stage->fingerParticle()->isActive());
    // The main timeline stands at frame 0 and neither it nor the hint plays yet; the tools are
    // animated later, when their steps open.
    EXPECT_FALSE(stage->mainTimeline()->isPlaying());
    EXPECT_FLOAT_EQ(stage->mainTimeline()->currentFrame(), 0.0f);
    EXPECT_FALSE(stage->hintTimeline()->isPlaying());
    // The five systems of the steps wait, stopped, at their places.
    int stopped = 0;
    for (engine::Node* child : stage->children()) {
        auto* system = dynamic_cast<engine::ParticleSystem*>(child);
        if (!system || system == stage->fingerParticle()) continue;
        EXPECT_FALSE(system->isActive());
        EXPECT_EQ(system->localZOrder(), 6);
        ++stopped;
    }
    EXPECT_EQ(stopped, 5);
}

TEST_F(HairSpaTest, shampooAnswersOnlyThreeSecondsAfterTheFade) {
    GamePlaySceneHairSpa* stage = enter();
    seconds(2.5);
    drag(at(stage->shampoo()), at(stage->shampooSpot()), 10);
    EXPECT_EQ(countOf("animation", {{"name", "point1"}}), 0u);
    EXPECT_EQ(countOf("animation", {{"name", "shampoMove"}}), 0u);
    EXPECT_FALSE(stage->shampooEnabled());
    seconds(0.35);
    EXPECT_TRUE(stage->shampooEnabled());
    EXPECT_EQ(countOf("animation", {{"name", "point1"}}), 1u) << "the hint shows the step as it opens";
    drag(at(stage->shampoo()), at(stage->shampooSpot()), 20);
    EXPECT_EQ(countOf("animation", {{"name", "point1"}}), 2u);
    EXPECT_FALSE(stage->shampooEnabled());
    seconds(0.25);
    EXPECT_EQ(countOf("animation", {{"name", "shampoMove"}, {"loop", false}}), 1u);
}

// --- a tool let go short of its spot ---------------------------------------------------------------

struct ShortCase {
    const char* tool;
    const char* loop;
    const char* hint;
    // The frame at which the main timeline is held while the tool is in the hand, for example 120
    // for the shampoo. The loop named above is the animation that takes over again on release.
    int heldFrame;
};

// The three tools share one drag behaviour, so the test body is written once and these helpers
// pick the matching node and flags from the tool's name. A name that is neither shampo nor shower
// means the dryer.
class ReleasedShort : public HairSpaTest, public ::testing::WithParamInterface<ShortCase> {
protected:
    engine::Node* tool() const {
        const std::string name = GetParam().tool;
        return name == "shampo" ? m_stage->shampoo() : name == "shower" ? m_stage->shower() : m_stage->dryer();
    }
    bool dragging() const {
        const std::string name = GetParam().tool;
        return name == "shampo"   ? m_stage->draggingShampoo()
               : name == "shower" ? m_stage->draggingShower()
                                  : m_stage->draggingDryer();
    }
    bool open() const {
        const std::string name = GetParam().tool;
        return name == "shampo"   ? m_stage->shampooEnabled()
               : name == "shower" ? m_stage->showerEnabled()
                                  : m_stage->dryerEnabled();
    }
    // Runs the chain just far enough to open the tool's own step and stops there, leaving the tool
    // untouched. The dryer's branch repeats the end of toDryer, including the tap that closes the
    // rate-us panel.
    void reachStep() {
        const std::string name = GetParam().tool;
        openShampoo();
        if (name == "shampo") return;
        pourShampoo();
        scrubAll();
        if (name == "shower") return;
        runShower();
        tap(at(m_stage->laterButton()));
        seconds(0.3);
    }
};

TEST_P(ReleasedShort, endsTheDragAndKeepsTheStepOpen) {
    const ShortCase c = GetParam();
    enter();
    reachStep();
    ASSERT_TRUE(open());
    const engine::Vec2 start = at(tool());
    const engine::Vec2 aside = start + engine::Vec2{0, -60}; // away from every drop spot
    down(start);
    EXPECT_TRUE(dragging());
    EXPECT_FLOAT_EQ(m_stage->mainTimeline()->currentFrame(), static_cast<float>(c.heldFrame));
    EXPECT_EQ(m_stage->hintTimeline()->currentAnimation(), c.hint);
    frames(1);
    input().dispatchTouch(engine::TouchPhase::Moved, 1, aside);
    // The tool's position becomes the finger's point itself, in the stage's coordinates, with no
    // offset kept from where it was gripped.
    EXPECT_EQ(tool()->position(), m_stage->convertToNodeSpace(aside));
    // The hint towards the spot shows on the press and goes back to frame 0 on the first move, so
    // it does not play on while the tool is being carried.
    EXPECT_FLOAT_EQ(m_stage->hintTimeline()->currentFrame(), 0.0f);
    EXPECT_FALSE(m_stage->hintTimeline()->isPlaying());
    up(aside);
    EXPECT_FALSE(dragging());
    // Letting go short of the spot ends the drag but not the step: the player can pick the tool up
    // again as often as needed.
    EXPECT_TRUE(open());
    EXPECT_EQ(m_stage->mainTimeline()->currentAnimation(), c.loop);
    EXPECT_EQ(m_stage->hintTimeline()->currentAnimation(), c.hint);
    // A later drag that starts away from the tool does not move it.
    frames(2);
    const engine::Vec2 rest = tool()->position();
    // This finger moves too, so a drag flag left set by the release above would carry the tool
    // along and change its position.
    drag(engine::Vec2{320, 100}, engine::Vec2{330, 110}, 5);
    EXPECT_FALSE(dragging());
    EXPECT_TRUE(open());
    EXPECT_EQ(tool()->position(), rest);
}

INSTANTIATE_TEST_SUITE_P(Tools, ReleasedShort,
                         ::testing::Values(ShortCase{"shampo", "shampo", "point1", 120},
                                           ShortCase{"shower", "shower", "point2", 160},
                                           ShortCase{"dryer", "dryer", "point3", 220}),
                         [](const auto& info) { return std::string(info.param.tool); });

// --- a tool touched out of its turn -------------------------------------------------------------------

struct WiggleCase {
    const char* name;
    const char* step; // the step that is open: "shampoo", "hand", "shower", or "pouring" (no step)
    const char* tool; // the tool touched
    bool wiggles;
};

// Pairs an open step with a tool that may not belong to it. Two of the cases are the counterparts
// that must not wiggle: the shampoo in its turn and the shampoo busy pouring.
class OutOfTurn : public HairSpaTest, public ::testing::WithParamInterface<WiggleCase> {
protected:
    engine::Node* tool() const {
        const std::string name = GetParam().tool;
        return name == "shampo" ? m_stage->shampoo() : name == "shower" ? m_stage->shower() : m_stage->dryer();
    }
    void reachStep() {
        const std::string step = GetParam().step;
        openShampoo();
        if (step == "shampoo") return;
        // Stops one second into the pouring, well short of the 6.5 seconds it needs, so the
        // shampoo is still in its own animation and the hand is not open yet.
        if (step == "pouring") {
            dropOnto(m_stage->shampoo(), m_stage->shampooSpot());
            seconds(1.0);
            return;
        }
        pourShampoo();
        if (step == "hand") return;
        scrubAll();
        seconds(0.5);
    }
    // Everything the stage answers with: its step and drag flags.
    std::vector<bool> flags() const {
        // Compared as a whole before and after the tap, so a change in any step or drag flag fails
        // the test, not just in that of the touched tool.
        return {m_stage->shampooEnabled(), m_stage->handEnabled(),     m_stage->showerEnabled(),
                m_stage->dryerEnabled(),   m_stage->draggingShampoo(), m_stage->scrubbing(),
                m_stage->draggingShower(), m_stage->draggingDryer()};
    }
    // The kinds of the trace events since `from`, in order.
    std::vector<std::string> kindsSince(std::size_t from) const {
        std::vector<std::string> kinds;
        for (std::size_t i = from; i < m_events.size(); ++i) kinds.push_back(m_events[i].value("kind", ""));
        return kinds;
    }
};

// A tool touched before its step wiggles back and forth and comes to rest at its own angle; the
// flags stay as they were, and the trace shows what a touch on nothing shows. A tool in its turn
// is taken as before, and a tool at work in its own animation is left to it: neither wiggles.
TEST_P(OutOfTurn, wigglesAndChangesNothingElse) {
    const WiggleCase c = GetParam();
    enter();
    reachStep();
    engine::Node* touched = tool();
    const float rest = touched->rotation();
    const std::vector<bool> before = flags();

    // The index marks where the tap's events begin. The list is not cleared in between, so the
    // events from the mark onwards are the ones caused by the tap that follows.
    std::size_t mark = m_events.size();
    tap({600, 40}); // nothing there
    // The baseline: a tap on an empty place leaves its own events in the trace. The tool's tap is
    // compared with these, so the check does not depend on what such a tap records.
    const std::vector<std::string> onNothing = kindsSince(mark);
    mark = m_events.size();
    tap(at(touched));
    // For a tool in its turn or at work only the absence of a wiggle is checked. A tool in its
    // turn does change the flags and the trace, so the comparisons below would not fit it.
    if (!c.wiggles) {
        EXPECT_EQ(touched->getActionByTag(salon::DragTool::kWiggleTag), nullptr);
        return;
    }
    EXPECT_EQ(kindsSince(mark), onNothing);
    EXPECT_EQ(flags(), before);
    frames(2);
    EXPECT_NE(touched->rotation(), rest);
    // A second tap while it wiggles does not start another.
    tap(at(touched));
    seconds(salon::DragTool::kWiggleSeconds + 0.1);
    EXPECT_EQ(touched->getActionByTag(salon::DragTool::kWiggleTag), nullptr);
    // Compared with the angle read before the first tap. A second wiggle that took the tilted
    // angle as its resting place would leave the tool crooked and show up here.
    EXPECT_FLOAT_EQ(touched->rotation(), rest);
    EXPECT_EQ(flags(), before);
}

INSTANTIATE_TEST_SUITE_P(Tools, OutOfTurn,
                         ::testing::Values(WiggleCase{"showerBeforeItsStep", "shampoo", "shower", true},
                                           WiggleCase{"dryerBeforeItsStep", "shampoo", "dryer", true},
                                           WiggleCase{"shampooAfterItsStep", "hand", "shampo", true},
                                           WiggleCase{"dryerDuringTheShowerStep", "shower", "dryer", true},
                                           WiggleCase{"shampooInItsTurn", "shampoo", "shampo", false},
                                           WiggleCase{"shampooAtWorkPouring", "pouring", "shampo", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- scrubbing ----------------------------------------------------------------------------------------

TEST_F(HairSpaTest, foamTakesTwoHundredMovesAndTheNextCompletes) {
    GamePlaySceneHairSpa* stage = enter();
    openShampoo();
    pourShampoo();
    ASSERT_TRUE(stage->handEnabled());
    const engine::Vec2 hand = at(stage->scrubbingHand());
    down(hand);
    EXPECT_FALSE(stage->handEnabled());
    EXPECT_TRUE(stage->scrubbing());
    EXPECT_FLOAT_EQ(stage->hintTimeline()->currentFrame(), 170.0f);
    // Each counted move adds one to the foam's opacity, so 200 moves give 200, and a soap sound
    // comes with every 20th, which makes 10.
    rub(hand + engine::Vec2{30, 0}, hand + engine::Vec2{60, 0}, 200);
    EXPECT_EQ(stage->foam()->opacity(), 200);
    EXPECT_TRUE(stage->dust()->isVisible());
    EXPECT_EQ(playsOf("sounds/soap.mp3"), 10u);
    EXPECT_EQ(stage->scrubCount(), 200);
    // Move 201 is the one that completes the step: the foam jumps from 200 to 255, the dust
    // disappears and the count returns to 0. All of this happens on the move itself, with the
    // finger still down.
    rub(hand, hand, 1);
    EXPECT_EQ(stage->foam()->opacity(), 255);
    EXPECT_FALSE(stage->dust()->isVisible());
    EXPECT_FALSE(stage->scrubbing());
    EXPECT_EQ(stage->scrubCount(), 0);
    EXPECT_EQ(countOf("particle", {{"file", "particles/expN1.plist"}, {"op", "burst"}}), 1u);
    EXPECT_EQ(countOf("particle", {{"file", "particles/spa_shampoo.plist"}, {"op", "stop"}}), 2u); // entry, end
    // The closing sound and the opening of the shower are checked one frame after the completing
    // move, not on the move itself.
    frames(1);
    EXPECT_EQ(playsOf("sounds/shampoo.mp3"), 1u);
    EXPECT_TRUE(stage->showerEnabled());
    EXPECT_EQ(stage->mainTimeline()->currentAnimation(), "shower");
    // The hand stays where the finger left it.
    const engine::Vec2 left = stage->scrubbingHand()->position();
    up(hand);
    // Longer than both the half-second glide and the one-second pause that follow an interrupted
    // scrub, so a hand sent home by mistake after completion would have moved by now.
    seconds(1.2);
    EXPECT_EQ(stage->scrubbingHand()->position(), left);
}

TEST_F(HairSpaTest, scrubbingCountRunsOnAcrossInterruptionsAndIgnoresMovesOffTheHair) {
    GamePlaySceneHairSpa* stage = enter();
    openShampoo();
    pourShampoo();
    const engine::Vec2 hand = at(stage->scrubbingHand());
    down(hand);
    rub(engine::Vec2{60, 120}, engine::Vec2{80, 100}, 30); // off the hair: nothing counts
    EXPECT_EQ(stage->scrubCount(), 0);
    EXPECT_EQ(stage->foam()->opacity(), 0);
    rub(hand, hand + engine::Vec2{20, 0}, 15);
    up(hand);
    EXPECT_EQ(stage->scrubCount(), 15);
    EXPECT_EQ(stage->foam()->opacity(), 15);
    EXPECT_EQ(playsOf("sounds/soap.mp3"), 0u);
    EXPECT_EQ(countOf("effect", {{"op", "stop-all"}}), 2u); // the pouring's, the release's
    // The hand glides home in 0.5 s and is offered again 1 s after the release.
    seconds(0.55);
    const engine::Vec2 rest = stage->scrubbingHand()->position();
    EXPECT_NEAR(rest.x, stage->handRest().x, 0.01);
    EXPECT_NEAR(rest.y, stage->handRest().y, 0.01);
    EXPECT_FALSE(stage->handEnabled());
    down(at(stage->scrubbingHand()));
    EXPECT_FALSE(stage->scrubbing());
    up(at(stage->scrubbingHand()));
    seconds(0.5);
    EXPECT_TRUE(stage->handEnabled());
    EXPECT_NE(stage->scrubbingHand()->getActionByTag(GamePlaySceneHairSpa::kScrubHintTag), nullptr)
        << "the hand shows the scrubbing again";
    // The fifth overlapping move of the second scrub is the 20th in all.
    down(at(stage->scrubbingHand()));
    rub(hand, hand + engine::Vec2{20, 0}, 5);
    EXPECT_EQ(playsOf("sounds/soap.mp3"), 1u);
    EXPECT_FLOAT_EQ(stage->girlTimeline()->currentFrame(), 110.0f);
    EXPECT_EQ(stage->foam()->opacity(), 20);
}

// --- one hint at every step that waits ----------------------------------------------------------------

// Each step that waits for her opens with one hint: the glove showing the shampoo, the shower and
// the dryer their way; the scrubbing hand shows the scrubbing itself, with no glove over it.
TEST_F(HairSpaTest, everyWaitingStepShowsOneHint) {
    GamePlaySceneHairSpa* stage = enter();
    const engine::Node* glove = stage->layout()->getChildByPath("pointingHand/pointer");
    ASSERT_NE(glove, nullptr);
    auto expectGlove = [&](const char* animation) {
        EXPECT_EQ(stage->hintTimeline()->currentAnimation(), animation);
        EXPECT_TRUE(stage->hintTimeline()->isPlaying());
        EXPECT_EQ(stage->scrubbingHand()->getActionByTag(GamePlaySceneHairSpa::kScrubHintTag), nullptr);
    };
    openShampoo();
    ASSERT_TRUE(stage->shampooEnabled());
    expectGlove("point1");
    pourShampoo();
    ASSERT_TRUE(stage->handEnabled());
    // Over one whole showing the glove stays hidden and the hand goes onto her hair and back.
    bool onHair = false;
    for (int frame = 0; frame < framesOf(3.6); ++frame) {
        frames(1);
        EXPECT_FALSE(glove->isVisible()) << "frame " << frame;
        onHair = onHair || salon::DragTool::overlaps(stage->scrubbingHand(), stage->hairArea());
    }
    EXPECT_TRUE(onHair) << "the hand shows the way onto her hair";
    // Taken where the showing has brought it, it stops showing and scrubs.
    const engine::Vec2 taken = at(stage->scrubbingHand());
    down(taken);
    EXPECT_TRUE(stage->scrubbing());
    EXPECT_EQ(stage->scrubbingHand()->getActionByTag(GamePlaySceneHairSpa::kScrubHintTag), nullptr);
    rub(taken + engine::Vec2{10, 0}, taken, 2);
    EXPECT_FALSE(glove->isVisible());
    up(taken);
    frames(1);
    seconds(1.2);
    scrubAll();
    ASSERT_TRUE(stage->showerEnabled());
    expectGlove("point2");
    runShower();
    tap(at(stage->laterButton()));
    seconds(0.3);
    ASSERT_TRUE(stage->dryerEnabled());
    expectGlove("point3");
}

// Her hair is washed once the dust is off, in her visit's record (another girl's is left alone).
TEST_F(HairSpaTest, theFinishedScrubWashesHerHairInHerRecord) {
    // The stored choice is 1 in both passes and just the owner of the record differs. In the first
    // pass the visit is that girl's and the scrub marks her washed; in the second it is girl 2's
    // and must stay unwashed.
    for (const int visitOf : {1, 2}) {
        salon::Makeover& record = salon::Makeover::current();
        record.start(visitOf);
        GamePlaySceneHairSpa* stage = enter(1);
        openShampoo();
        pourShampoo();
        const engine::Vec2 hand = at(stage->scrubbingHand());
        down(hand);
        rub(hand + engine::Vec2{40, 0}, hand + engine::Vec2{80, 0}, 200);
        EXPECT_FALSE(record.look().washed) << "the dust is still on";
        rub(hand + engine::Vec2{40, 0}, hand + engine::Vec2{80, 0}, 1);
        up(hand);
        EXPECT_EQ(record.look().washed, visitOf == 1);
        // Drops the finished stage so that the second pass enters a fresh one. The second pass
        // also relies on start() giving a record that is not washed yet.
        director().reset();
    }
}

TEST_F(HairSpaTest, cancelledScrubIsAReleasedScrub) {
    GamePlaySceneHairSpa* stage = enter();
    openShampoo();
    pourShampoo();
    const engine::Vec2 hand = at(stage->scrubbingHand());
    down(hand);
    rub(hand, hand + engine::Vec2{20, 0}, 10);
    // A touch taken away by the system ends the scrub as a lifted finger does: the 10 moves of
    // foam stay, she goes back to breathing, and the hand is offered again after a second.
    input().dispatchTouch(engine::TouchPhase::Cancelled, 1, hand);
    EXPECT_FALSE(stage->scrubbing());
    EXPECT_EQ(stage->foam()->opacity(), 10);
    EXPECT_EQ(stage->girlTimeline()->currentAnimation(), "Breathing");
    seconds(1.05);
    EXPECT_TRUE(stage->handEnabled());
}

TEST_F(HairSpaTest, comingBackStartsFromDustyHair) {
    GamePlaySceneHairSpa* stage = enter();
    openShampoo();
    pourShampoo();
    scrubAll();
    ASSERT_FALSE(stage->dust()->isVisible());
    tap(stage->convertToWorldSpace(stage->homeButton()->position()));
    frames(test::kFadeFrames);
    ASSERT_NE(running<salon::MainMenu>(), nullptr);
    // A new scene is created, so neither the foam nor the step flags of the earlier one may carry
    // over. The shampoo is closed as well, because the three-second intro starts again.
    director().replaceScene(GamePlaySceneHairSpa::createScene());
    frames(1);
    GamePlaySceneHairSpa* again = running<GamePlaySceneHairSpa>();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->dust()->isVisible());
    EXPECT_EQ(again->foam()->opacity(), 0);
    EXPECT_FALSE(again->shampooEnabled());
    EXPECT_FALSE(again->handEnabled());
    EXPECT_FALSE(again->showerEnabled());
}

// --- the shower and the dryer ------------------------------------------------------------------------

struct OpacityMoment {
    double after; // seconds after the drop
    int foam;
    int bubbles;
};

TEST_F(HairSpaTest, showerWashesTheFoamOffAndBringsTheBubbles) {
    GamePlaySceneHairSpa* stage = enter();
    openShampoo();
    pourShampoo();
    scrubAll();
    dropOnto(stage->shower(), stage->showerSpot());
    ASSERT_FALSE(stage->showerEnabled());
    const OpacityMoment moments[] = {{1.1, 255, 0}, {1.3, 200, 0}, {2.3, 150, 255}, {3.3, 100, 255}, {5.3, 0, 255}};
    double now = 0;
    for (const OpacityMoment& m : moments) {
        seconds(m.after - now);
        now = m.after;
        EXPECT_EQ(stage->foam()->opacity(), m.foam) << m.after;
        EXPECT_EQ(stage->bubbles()->opacity(), m.bubbles) << m.after;
    }
    // The rate-us buttons answer only from 7.1 s.
    seconds(6.9 - now);
    EXPECT_TRUE(stage->rateUsPanel()->isVisible());
    tap(at(stage->laterButton()));
    EXPECT_TRUE(stage->rateUsPanel()->isVisible());
    EXPECT_FALSE(stage->dryerEnabled());
    EXPECT_EQ(playsOf(GamePlaySceneHairSpa::kRateQuestionSound), 0u);
    seconds(0.3);
    EXPECT_TRUE(stage->rateUsShown());
    EXPECT_EQ(stage->rateUsTimeline()->currentAnimation(), "blink");
}

// A child who cannot read is not stopped by the rate-us panel: it asks its question aloud as it
// answers, and its way on ("Later") pulses as the next button does, alone (the grown-ups' button
// keeps still); once closed the pulse is over.
struct RatePanelCase {
    const char* name;
    bool voice; // the parents' corner's voice switch
};

class RatePanel : public HairSpaTest, public ::testing::WithParamInterface<RatePanelCase> {};

TEST_P(RatePanel, asksItsQuestionAloudAndItsWayOnPulses) {
    const RatePanelCase& c = GetParam();
    Flags::voiceState.set(c.voice);
    GamePlaySceneHairSpa* stage = enter();
    openShampoo();
    pourShampoo();
    scrubAll();
    runShower();
    ASSERT_TRUE(stage->rateUsShown());
    EXPECT_EQ(playsOf(GamePlaySceneHairSpa::kRateQuestionSound), c.voice ? 1u : 0u);
    EXPECT_EQ(stage->laterButton()->runningActionCount(), 1u);
    float smallest = 10, largest = 0;
    for (int frame = 0; frame < framesOf(1.3); ++frame) {
        frames(1);
        smallest = std::min(smallest, stage->laterButton()->scaleX());
        largest = std::max(largest, stage->laterButton()->scaleX());
        EXPECT_FLOAT_EQ(stage->rateButton()->scaleX(), 1.0f) << "frame " << frame;
    }
    EXPECT_FLOAT_EQ(smallest, 1.0f);
    EXPECT_GT(largest, 1.05f) << "the way on pulses";
    tap(at(stage->laterButton()));
    EXPECT_FALSE(stage->rateUsShown());
    EXPECT_EQ(stage->laterButton()->runningActionCount(), 0u);
    EXPECT_FLOAT_EQ(stage->laterButton()->scaleX(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Voice, RatePanel,
                         ::testing::Values(RatePanelCase{"voiceOn", true}, RatePanelCase{"voiceOff", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HairSpaTest, dryerTakesTheBubblesAwayAndTheStageCelebrates) {
    GamePlaySceneHairSpa* stage = enter();
    toDryer();
    ASSERT_TRUE(stage->dryerEnabled());
    EXPECT_FALSE(stage->rateUsPanel()->isVisible());
    dropOnto(stage->dryer(), stage->dryerSpot());
    // Only the bubbles are compared here. They fade more slowly than the foam did, with two
    // seconds between the later steps, and are gone at 8.3.
    const OpacityMoment moments[] = {{2.1, 0, 255}, {2.3, 0, 200}, {4.3, 0, 150}, {6.3, 0, 100}, {8.3, 0, 0}};
    double now = 0;
    for (const OpacityMoment& m : moments) {
        seconds(m.after - now);
        now = m.after;
        EXPECT_EQ(stage->bubbles()->opacity(), m.bubbles) << m.after;
    }
    // The bubbles are gone but the celebration has not begun; it follows by 9.7 seconds, when the
    // next button also receives its one repeating action.
    EXPECT_EQ(countOf("particle", {{"file", "particles/endScene.plist"}, {"op", "burst"}}), 0u);
    EXPECT_EQ(stage->nextButton()->runningActionCount(), 0u);
    seconds(9.7 - now);
    EXPECT_EQ(countOf("particle", {{"file", "particles/endScene.plist"}, {"op", "burst"}}), 1u);
    EXPECT_EQ(playsOf("sounds/congratulation2.mp3"), 1u);
    EXPECT_EQ(stage->nextButton()->runningActionCount(), 1u);
    seconds(0.8);
    EXPECT_NE(stage->nextButton()->scaleX(), 1.0f); // pulsing
}

TEST_F(HairSpaTest, rateUsButtonsDoNothingOnceClosed) {
    GamePlaySceneHairSpa* stage = enter();
    toDryer();
    // Earlier taps have already played this sound, so the test counts from here instead of from
    // zero.
    const std::size_t selections = playsOf("sounds/selection.mp3");
    tap(at(stage->laterButton()));
    tap(at(stage->rateButton()));
    seconds(0.5);
    EXPECT_EQ(playsOf("sounds/selection.mp3"), selections + 2); // the touch sound only
    EXPECT_EQ(countOf("url"), 0u);
    EXPECT_EQ(stage->grownUpCheck(), nullptr);
    // Still one: a tap on a closed panel must not start the dryer's step again.
    EXPECT_EQ(countOf("animation", {{"name", "dryer"}}), 1u);
}

// --- "rateUs1" -------------------------------------------------------------------------------------

TEST_F(HairSpaTest, rateButtonClosesThePanelAndOpensTheDryerEitherWay) {
    GamePlaySceneHairSpa* stage = enter();
    openShampoo();
    pourShampoo();
    scrubAll();
    runShower();
    tap(at(stage->rateButton()));
    EXPECT_FALSE(stage->rateUsPanel()->isVisible());
    EXPECT_FALSE(stage->rateUsShown());
    const std::string link = "market://details?id=" + std::string(GamePlaySceneHairSpa::storeAppId());
    EXPECT_EQ(GamePlaySceneHairSpa::storeLink(), link);
    // Whether a grown-up is asked first depends on the build, so both ways are covered. With the
    // check the link opens after the right answer; without it, on the tap itself.
    if (GamePlaySceneHairSpa::asksGrownUp()) {
        ASSERT_NE(stage->grownUpCheck(), nullptr);
        EXPECT_EQ(countOf("url"), 0u);
        seconds(0.3);
        EXPECT_TRUE(stage->dryerEnabled()); // the chain goes on under the gate
        // The gate takes the touches: the dryer under it is not picked up (touched on its lower
        // left, below the keys).
        const engine::Rect dryerBox = stage->dryer()->boundingBox();
        drag(stage->convertToWorldSpace({dryerBox.minX() + 20, dryerBox.minY() + 12}), at(stage->dryerSpot()), 10);
        // An assertion and not an expectation, because a digit entered by the drag would spoil the
        // answer typed next.
        ASSERT_EQ(stage->grownUpCheck()->entered(), "");
        EXPECT_FALSE(stage->draggingDryer());
        EXPECT_TRUE(stage->dryerEnabled());
        const int answer = stage->grownUpCheck()->answer();
        // The answer is typed as two digits, tens first: 42 is key 4 and then key 2. This holds
        // for answers from 10 to 99.
        tap(centreOf(stage->grownUpCheck()->key(answer / 10)));
        tap(centreOf(stage->grownUpCheck()->key(answer % 10)));
        EXPECT_EQ(countOf("url", {{"link", link}}), 1u);
        EXPECT_EQ(stage->grownUpCheck(), nullptr);
        frames(1);
    } else {
        EXPECT_EQ(countOf("url", {{"link", link}}), 1u);
        seconds(0.3);
        EXPECT_TRUE(stage->dryerEnabled());
    }
    // Whichever way the panel was closed, the dryer must now be usable, and dropping it must not
    // open the link again.
    dropOnto(stage->dryer(), stage->dryerSpot());
    EXPECT_FALSE(stage->dryerEnabled());
    EXPECT_EQ(countOf("url"), 1u);
}

// --- home and next in the middle of a step -----------------------------------------------------------

struct LeaveCase {
    const char* name;
    double after; // seconds into the stage
    bool home;
};

class LeavingMidStep : public HairSpaTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingMidStep, leadsOnAndStopsTheChain) {
    const LeaveCase c = GetParam();
    GamePlaySceneHairSpa* stage = enter();
    // Times past 3.1 seconds mean leaving while the shampoo pours, so it has to be dropped first;
    // shorter times leave during the intro.
    if (c.after > 3.1) {
        openShampoo();
        dropOnto(stage->shampoo(), stage->shampooSpot());
        // The drop itself takes one frame, which is subtracted. For 5.0 seconds that makes 93
        // frames of intro, 1 of dropping and 56 of waiting, 150 in all.
        seconds(c.after - 3.1 - 1.0 / kFps);
    } else {
        seconds(c.after);
    }
    // Clears what the way here recorded, so the counts below cover the tap on the button and what
    // comes after it.
    clearEvents();
    tap(stage->convertToWorldSpace(c.home ? stage->homeButton()->position() : stage->nextButton()->position()));
    frames(test::kFadeFrames);
    if (c.home) {
        EXPECT_NE(running<salon::MainMenu>(), nullptr);
        EXPECT_EQ(playsOf("sounds/selection.mp3"), 1u); // the touch's; home leaves silently
    } else {
        EXPECT_NE(running<salon::GamePlaySceneHairCut>(), nullptr);
        EXPECT_EQ(playsOf("sounds/selection.mp3"), 2u); // the touch's and the leaving sound
    }
    // Long enough for the abandoned pouring to have reached the hand step, which comes within 6.5
    // seconds of the drop. An action that outlived its stage would leave its hint in the trace.
    seconds(8);
    EXPECT_EQ(countOf("animation", {{"name", "handDown"}}), 0u);
    EXPECT_EQ(playsOf("sounds/completion.mp3"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Moments, LeavingMidStep,
                         ::testing::Values(LeaveCase{"homeInTheIntro", 0.5, true},
                                           LeaveCase{"nextInTheIntro", 0.5, false},
                                           LeaveCase{"homeWhilePouring", 5.0, true},
                                           LeaveCase{"nextWhilePouring", 5.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
