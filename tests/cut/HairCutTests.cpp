// The hair cut stage on the generated assets: set-up and entry values per girl, the loading step
// on every visit, the intro and its timing, touches before the scissors are offered, picking up
// and dropping the scissors (short and on the spot), the cutting sequence's timeline, combing
// (outside the hair, the 235th and 236th overlapping moves, the sound's pace, an interrupted
// combing), the completion sequence, and the home and next buttons at any step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/layout/Timeline.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Skeleton.h"
#include "engine/scene/Sprite.h"
#include "game/app/DragTool.h"
#include "game/app/Flags.h"
#include "game/scenes/GamePlaySceneHairCut.h"
#include "game/scenes/GamePlaySceneHairColor.h"
#include "game/scenes/MainMenu.h"
#include "tests/frame/StageFixture.h"

namespace {

using salon::GamePlaySceneHairCut;
using test::Json;
namespace Flags = salon::Flags;

// Frames (1/30 s) of the intro until the scissors are offered (4 s), with one to spare.
constexpr int kIntroFrames = 121;
// From the drop of the scissors until the comb is offered (6.36 s), with one to spare.
constexpr int kCutFrames = 192;

// Drives the stage through real touches and fixed frame counts. The helpers build on each other:
// enter() stores the running stage, enterReadyToCut() waits out the intro, and enterReadyToComb()
// also plays the cut. One of them must run before any helper that reads `stage`, which is null
// until then. Results are read from the stage's getters and from the event log, which tests empty
// with clearEvents() before the part they count.
class HairCutTest : public test::StageFixture {
protected:
    GamePlaySceneHairCut* enter() {
        start(GamePlaySceneHairCut::createScene());
        // Looks the stage up again on each call, so a test that enters twice works on the new
        // stage and not on the one it left.
        stage = running<GamePlaySceneHairCut>();
        return stage;
    }
    GamePlaySceneHairCut* enterReadyToCut() {
        enter();
        // 121 frames are 4.03 s, just past the 4 s at which the scissors are offered.
        frames(kIntroFrames);
        return stage;
    }
    GamePlaySceneHairCut* enterReadyToComb() {
        enterReadyToCut();
        cutOnce();
        // 192 frames are 6.4 s, just past the 6.36 s at which the comb is offered.
        frames(kCutFrames);
        return stage;
    }

    // Every touch uses the same id, 1, so Began, Moved and Ended read as one finger.
    static void touch(engine::TouchPhase phase, engine::Vec2 at) { input().dispatchTouch(phase, 1, at); }
    // Scissors picked up and carried onto their spot.
    void cutOnce() {
        // The finger goes down where the scissors are now, so this also works when they are not at
        // rest.
        touch(engine::TouchPhase::Began, centreOf(stage->scissors()));
        frames(1);
        touch(engine::TouchPhase::Moved, centreOf(stage->cuttingSpot()));
        // No frame runs between the last move and the lift, so frames counted after cutOnce()
        // start exactly at the drop.
        touch(engine::TouchPhase::Ended, centreOf(stage->cuttingSpot()));
    }
    // The comb picked up and `moves` moves over the hair, a frame each, without lifting.
    void pickUpComb() {
        // Aims at the resting comb even when it is hidden and the carried one is still gliding
        // home.
        touch(engine::TouchPhase::Began, centreOf(stage->restingComb()));
        frames(1);
    }
    void combOver(int moves) {
        // The hair's centre is read once, so the strokes stay around one point even if the girl's
        // animation moves her hair.
        const engine::Vec2 hair = centreOf(stage->hairArea());
        for (int i = 0; i < moves; ++i) {
            // Alternates between 20 left and 20 right of the centre, so successive moves within a
            // call differ in position while staying over the hair. Each call starts on the left.
            touch(engine::TouchPhase::Moved, {hair.x + ((i % 2) ? 20.0f : -20.0f), hair.y});
            frames(1);
        }
    }
    static void lift(engine::Vec2 at = {320, 480}) { touch(engine::TouchPhase::Ended, at); }
    // A glide ends on its point up to float rounding.
    static bool at(const engine::Node* node, engine::Vec2 point) {
        return std::abs(node->position().x - point.x) < 0.01f && std::abs(node->position().y - point.y) < 0.01f;
    }

    // Counts what the log holds since it was last cleared, so a burst from an earlier step counts
    // too unless clearEvents() came in between.
    std::size_t bursts(const char* file) const { return countOf("particle", {{"op", "burst"}, {"file", file}}); }
    std::string mainAnimation() const { return stage->mainTimeline()->currentAnimation(); }
    std::string hintAnimation() const { return stage->hintTimeline()->currentAnimation(); }

    // A plain pointer to the running scene, not owned here. Once a button has led to another scene
    // it should no longer be read.
    GamePlaySceneHairCut* stage = nullptr;
};

// --- set-up and entry ---

struct GirlCase {
    const char* name;
    // Zero doubles as "write nothing", so that row tests a missing choice and not a stored 0.
    int stored; // 0: no "selecChar"
    const char* node;
    // The number in her file names, which is not the stored choice: stored 2 gives files of number
    // 3, and stored 3 gives files of number 2.
    int fileNumber;
};

class HairCutGirl : public HairCutTest, public ::testing::WithParamInterface<GirlCase> {};

// The choice has to be stored before enter(), because the girl is picked while the stage is being
// set up. A missing choice and one out of range, 7, both fall back to Girl2.
TEST_P(HairCutGirl, showsTheMappedGirlWithRoughHairAndHerOwnTimelineOnTheStageRoot) {
    const GirlCase& c = GetParam();
    if (c.stored) Flags::selecChar.set(c.stored);
    ASSERT_NE(enter(), nullptr);
    ASSERT_NE(stage->girl(), nullptr);
    EXPECT_EQ(stage->girl()->name(), c.node);
    EXPECT_TRUE(stage->girl()->isVisible());
    EXPECT_EQ(stage->girlNumber(), c.fileNumber);
    // The layout holds all three girls, so picking one also means hiding the other two.
    for (const char* other : {"Girl1", "Girl2", "Girl3"})
        if (std::string(other) != c.node) {
            EXPECT_FALSE(stage->layout()->getChildByName(other)->isVisible()) << other;
        }

    ASSERT_NE(stage->girlTimeline(), nullptr);
    EXPECT_EQ(stage->girlTimeline()->fileName(), "char" + std::to_string(c.fileNumber) + "_Cut.csb");
    EXPECT_EQ(stage->girlTimeline()->target(), stage->layout()) << "the girl's timeline runs on the stage root";
    // A track whose path found no node would be counted here, so zero shows that the paths resolve
    // from the stage root.
    EXPECT_EQ(stage->girlTimeline()->unboundTrackCount(), 0u) << "its tracks find her bones by path";
    EXPECT_FALSE(stage->girlTimeline()->isPlaying());

    engine::Node* hairBone = stage->girl()->getChildByPath("centerBone/faceBone/hairBone");
    for (engine::Node* layer : {stage->roughHair(), stage->combHair(), stage->combHair1()}) {
        ASSERT_NE(layer, nullptr);
        // Being children of the hair bone, the layers follow the head when the girl's timeline
        // moves it.
        EXPECT_EQ(layer->parent(), hairBone);
        EXPECT_EQ(layer->opacity(), 255);
        EXPECT_TRUE(layer->isVisible());
    }
}

// "one" maps straight through, while "two" and "three" are crossed over: 2 shows Girl3 and 3 shows
// Girl2.
INSTANTIATE_TEST_SUITE_P(Girls, HairCutGirl,
                         ::testing::Values(GirlCase{"none", 0, "Girl2", 2}, GirlCase{"one", 1, "Girl1", 1},
                                           GirlCase{"two", 2, "Girl3", 3}, GirlCase{"three", 3, "Girl2", 2},
                                           GirlCase{"outOfRange", 7, "Girl2", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks the state before any step has opened: both timelines stand still, the resting comb is the
// visible one, and no tool can be used yet.
TEST_F(HairCutTest, setUpAndEntryFollowTheFrameRow) {
    ASSERT_NE(enter(), nullptr);
    EXPECT_EQ(stage->layout()->parent(), stage);
    EXPECT_EQ(stage->layout()->localZOrder(), 1);
    // Its frame row (positions and z-orders of the frame's nodes: the frame tests' StageEntry).
    EXPECT_EQ(&stage->frame(), &salon::StageFrames::hairCut);
    EXPECT_TRUE(stage->fingerParticle()->isActive()) << "the sparkle plays once as the stage enters";
    for (engine::ParticleSystem* system : {stage->explosion(), stage->endScene()}) {
        EXPECT_EQ(system->parent(), stage);
        EXPECT_EQ(system->position(), (engine::Vec2{320, 480}));
        EXPECT_EQ(system->localZOrder(), 6);
        // Unlike the finger's sparkle, these two wait for the end of the cut or of the combing.
        EXPECT_FALSE(system->isActive());
    }
    EXPECT_FALSE(stage->carriedComb()->isVisible());
    EXPECT_TRUE(stage->restingComb()->isVisible());
    EXPECT_EQ(stage->hintTimeline()->target(), stage->pointingHand());
    EXPECT_FALSE(stage->hintTimeline()->isPlaying());
    EXPECT_FALSE(stage->mainTimeline()->isPlaying());
    EXPECT_EQ(stage->mainTimeline()->currentFrame(), 0);
    // The flags are joined with "or", so a single one that is set fails the line.
    EXPECT_FALSE(stage->scissorsEnabled() || stage->combEnabled() || stage->draggingScissors() || stage->combing());
    EXPECT_EQ(stage->combCount(), 0);
}

TEST_F(HairCutTest, everyVisitShowsAdsAndRunsTheLoadingStep) {
    // The second pass replaces the first stage with a new one, and clearing the log first keeps
    // the counts per visit. A loading step that ran just once would fail on visit 2.
    for (int visit = 1; visit <= 2; ++visit) {
        clearEvents();
        enter();
        const long showBanner = indexOf("bridge", {{"method", "showAd"}, {"args", Json::array({1})}});
        const long load = indexOf("bridge", {{"method", "loadAd"}, {"args", Json::array({2})}});
        const long enterEvent = indexOf("scene", {{"name", "GamePlaySceneHairCut"}, {"event", "enter"}});
        // Guards the comparison below: a negative index for an absent call would otherwise pass as
        // "before the entry".
        ASSERT_GE(showBanner, 0) << "visit " << visit;
        EXPECT_LT(showBanner, enterEvent) << "showAds(1) in the set-up";
        EXPECT_GT(load, enterEvent) << "the loading step in the entry";
        // 8 frames are 0.27 s, enough for the panel's 0.2 s to run out.
        frames(8);
        EXPECT_EQ(countOf("bridge", {{"method", "showAd"}, {"args", Json::array({2})}}), 1u);
        EXPECT_EQ(writesOf("BigBannerload"), (std::vector<Json>{false, true})) << "the panel is gone 0.2 s later";
        EXPECT_EQ(writesOf("isOnLoading"), (std::vector<Json>{true, false}));
        EXPECT_TRUE(logged("i am back form hell"));
        EXPECT_EQ(stage->overlayBackground(), nullptr);
    }
}

// --- intro ---

TEST_F(HairCutTest, introBreathesAfterOneSecondBringsToolsInAtTwoAndOffersScissorsAtFour) {
    enter();
    frames(28);
    EXPECT_FALSE(stage->girlTimeline()->isPlaying());
    frames(2);
    EXPECT_EQ(stage->girlTimeline()->currentAnimation(), "Breathing");
    EXPECT_TRUE(stage->girlTimeline()->isLooping());
    frames(29);
    EXPECT_EQ(mainAnimation(), "btnIn");
    // The slide-in plays once, while the scissors' own animation loops until they are picked up.
    EXPECT_FALSE(stage->mainTimeline()->isLooping());
    frames(58);
    EXPECT_FALSE(stage->scissorsEnabled());
    frames(3);
    EXPECT_TRUE(stage->scissorsEnabled());
    EXPECT_EQ(mainAnimation(), "scessor");
    EXPECT_TRUE(stage->mainTimeline()->isLooping());
    EXPECT_EQ(hintAnimation(), "scessor") << "the hand shows the scissors' way as the step opens";
    // If the two points differed, a released pair would come to rest somewhere other than where it
    // was first shown.
    EXPECT_TRUE(at(stage->scissors(), stage->scissorsRest())) << "the slide-in ends where a released pair glides back";
}

TEST_F(HairCutTest, scissorsDoNothingDuringTheIntroYetTheTouchIsClaimed) {
    enter();
    // 111 frames are 3.7 s: the scissors have slid in and can be touched, but are not offered yet.
    frames(kIntroFrames - 10);
    const engine::Vec2 scissors = centreOf(stage->scissors());
    clearEvents();
    touch(engine::TouchPhase::Began, scissors);
    EXPECT_FALSE(stage->draggingScissors());
    EXPECT_EQ(playsOf(GamePlaySceneHairCut::kScissorsPickUpSound), 0u);
    // The selection sound marks a claimed touch and is separate from the pick-up sound, which
    // stays silent here.
    EXPECT_EQ(playsOf("sounds/selection.mp3"), 1u);
    EXPECT_NE(stage->scissors()->getActionByTag(salon::DragTool::kWiggleTag), nullptr) << "it wiggles";
    touch(engine::TouchPhase::Moved, centreOf(stage->cuttingSpot()));
    EXPECT_NE(stage->scissors()->position(), stage->cuttingSpot()->position()) << "not carried";
    lift();
}

TEST_F(HairCutTest, aTouchOnNothingIsClaimedAndSparkles) {
    enterReadyToCut();
    clearEvents();
    // A point away from the tools and buttons. The touch is still claimed, so it gets the sound
    // and the sparkle without starting a drag.
    touch(engine::TouchPhase::Began, {600, 900});
    EXPECT_EQ(playsOf("sounds/selection.mp3"), 1u);
    EXPECT_EQ(stage->fingerParticle()->position(), (engine::Vec2{600, 900}));
    EXPECT_EQ(countOf("particle", {{"op", "burst"}, {"file", "particles/new/ExStar1.plist"}}), 1u);
    EXPECT_TRUE(logged(" _ 1  _ e = 0"));
    EXPECT_FALSE(stage->draggingScissors() || stage->combing());
    lift({600, 900});
}

// --- scissors ---

TEST_F(HairCutTest, pickingUpTheScissorsSnipsAtOnceAndHoldsFrame130) {
    enterReadyToCut();
    clearEvents();
    touch(engine::TouchPhase::Began, centreOf(stage->scissors()));
    EXPECT_TRUE(stage->draggingScissors());
    // Picking up does not use up the offer: the flag stays set until the scissors land on the
    // spot.
    EXPECT_TRUE(stage->scissorsEnabled());
    EXPECT_EQ(playsOf(GamePlaySceneHairCut::kScissorsPickUpSound), 1u);
    // The cutting sound belongs to the sequence after the drop, not to the pick-up.
    EXPECT_EQ(playsOf(GamePlaySceneHairCut::kCuttingSound), 0u);
    EXPECT_FALSE(stage->mainTimeline()->isPlaying());
    // The offer's loop is stopped on a fixed frame, so it does not move the scissors while the
    // finger carries them.
    EXPECT_EQ(stage->mainTimeline()->currentFrame(), 130);
    EXPECT_EQ(hintAnimation(), "scessor");

    touch(engine::TouchPhase::Moved, {300, 300});
    EXPECT_EQ(stage->scissors()->position(), (engine::Vec2{300, 300}));
    EXPECT_FALSE(stage->hintTimeline()->isPlaying()) << "every move holds the hand on frame 0";
    EXPECT_EQ(stage->hintTimeline()->currentFrame(), 0);
    lift({300, 300});
}

// Two stages are told apart: the glide, over by 16 frames, and the wait after it, over by 22, when
// the looping offer and the hand return.
TEST_F(HairCutTest, scissorsReleasedShortGlideBackAndAreOfferedAgainWithTheHand) {
    enterReadyToCut();
    touch(engine::TouchPhase::Began, centreOf(stage->scissors()));
    touch(engine::TouchPhase::Moved, {400, 300});
    lift({400, 300});
    EXPECT_FALSE(stage->draggingScissors());
    // Still enabled during the glide, which is what lets the player catch the scissors on their
    // way back.
    EXPECT_TRUE(stage->scissorsEnabled());
    frames(8);
    EXPECT_FALSE(at(stage->scissors(), stage->scissorsRest())) << "still gliding";
    frames(8); // 0.53 s
    EXPECT_TRUE(at(stage->scissors(), stage->scissorsRest()));
    EXPECT_FALSE(stage->mainTimeline()->isPlaying()) << "held 0.2 s after arriving";
    frames(6); // 0.73 s
    EXPECT_EQ(mainAnimation(), "scessor");
    EXPECT_EQ(hintAnimation(), "scessor");
    EXPECT_TRUE(stage->scissorsEnabled());
    // A drop short of the spot cuts nothing, so the rough hair is untouched.
    EXPECT_EQ(stage->roughHair()->opacity(), 255);
}

TEST_F(HairCutTest, scissorsCaughtAgainWhileGlidingFollowTheFinger) {
    enterReadyToCut();
    touch(engine::TouchPhase::Began, centreOf(stage->scissors()));
    touch(engine::TouchPhase::Moved, {300, 250});
    lift({300, 250});
    frames(3);
    // The centre is read in mid-glide, 0.1 s after the release, so the touch lands on the moving
    // scissors.
    touch(engine::TouchPhase::Began, centreOf(stage->scissors()));
    EXPECT_TRUE(stage->draggingScissors());
    // One second is longer than the glide and its wait together (22 frames), so a glide that was
    // not cancelled would have finished and restarted the loop by now.
    frames(30);
    touch(engine::TouchPhase::Moved, {420, 300});
    frames(1);
    EXPECT_EQ(stage->scissors()->position(), (engine::Vec2{420, 300}))
        << "neither the glide nor a replayed loop takes them";
    lift({420, 300});
}

struct CutMoment {
    const char* name;
    int frame; // after the drop
    int roughOpacity;
    const char* hair; // her hair's picture (the girl of the default choice, files of number 2)
    // Running totals since just before the pick-up, not events of this moment: the cutting loop
    // started at 0.2 s still counts as 1 at frame 192.
    std::size_t cuttingLoops, stopAlls, explosions, completions;
    bool combEnabled;
};

constexpr const char* kOwnHair = "Armatures/girl2/stage/hair.png";
constexpr const char* kNewCut = "Armatures/girl2/stage/hairCut.png";

class HairCutSequence : public HairCutTest, public ::testing::WithParamInterface<CutMoment> {};

// Each row plays the stage from its entry and looks at one moment, so rows do not depend on each
// other. The scissors are disabled as soon as they land, while the hair first changes 2.2 s later.
TEST_P(HairCutSequence, scissorsOnTheSpotRunTheCut) {
    const CutMoment& m = GetParam();
    enterReadyToCut();
    clearEvents();
    cutOnce();
    EXPECT_FALSE(stage->scissorsEnabled());
    EXPECT_FALSE(stage->draggingScissors());
    frames(m.frame);
    // The rough hair goes in two steps: 255 until 2.2 s, 200 until 4.86 s, then 0, when the new
    // picture takes over.
    EXPECT_EQ(stage->roughHair()->opacity(), m.roughOpacity);
    EXPECT_EQ(stage->hair()->pictureName(), m.hair);
    // Matches looped plays alone, so a single play of the same file would not be counted.
    EXPECT_EQ(countOf("effect", {{"op", "play"}, {"file", "sounds/scessor.mp3"}, {"loop", true}}), m.cuttingLoops);
    EXPECT_EQ(countOf("effect", {{"op", "stop-all"}}), m.stopAlls);
    EXPECT_EQ(bursts(GamePlaySceneHairCut::kExplosion), m.explosions);
    EXPECT_EQ(playsOf(GamePlaySceneHairCut::kCompletionSound), m.completions);
    EXPECT_EQ(stage->combEnabled(), m.combEnabled);
    // Checked in the rows at frames 7, 64 and 67, where the cut is surely under way. The later
    // rows leave the animation's name open until the comb's step.
    if (m.cuttingLoops && m.frame < 100) {
        EXPECT_EQ(mainAnimation(), "scessorMove");
    }
    if (m.combEnabled) {
        EXPECT_EQ(mainAnimation(), "comb");
    }
}

// Frames of 1/30 s; each moment sits a frame or two either side of the sequence's times.
INSTANTIATE_TEST_SUITE_P(Moments, HairCutSequence,
                         ::testing::Values(CutMoment{"before0_2s", 4, 255, kOwnHair, 0, 0, 0, 0, false},
                                           CutMoment{"after0_2s", 7, 255, kOwnHair, 1, 0, 0, 0, false},
                                           CutMoment{"before2_2s", 64, 255, kOwnHair, 1, 0, 0, 0, false},
                                           CutMoment{"after2_2s", 67, 200, kOwnHair, 1, 0, 0, 0, false},
                                           CutMoment{"before4_86s", 144, 200, kOwnHair, 1, 0, 0, 0, false},
                                           CutMoment{"after4_86s", 147, 0, kNewCut, 1, 1, 0, 0, false},
                                           CutMoment{"before5_86s", 174, 0, kNewCut, 1, 1, 0, 0, false},
                                           CutMoment{"after5_86s", 177, 0, kNewCut, 1, 1, 1, 1, false},
                                           CutMoment{"before6_36s", 189, 0, kNewCut, 1, 1, 1, 1, false},
                                           CutMoment{"after6_36s", 192, 0, kNewCut, 1, 1, 1, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The cut is the girl's once the rough ends are gone, in her visit's record when the visit is
// hers (the stored choice is 3); a record of another girl's visit is left alone.
class HairCutRecord : public HairCutTest, public ::testing::WithParamInterface<int> {};

// The stored girl is 3 in both runs and just the record's girl varies. With a record for 3 the cut
// is entered; with one for 1 the flag stays false although the hair on the stage changes.
TEST_P(HairCutRecord, theNewCutGoesIntoTheVisitsRecordWhenTheRoughEndsAreGone) {
    const int visitOf = GetParam();
    Flags::selecChar.set(3);
    salon::Makeover::current().start(visitOf);
    enterReadyToCut();
    cutOnce();
    // 144 frames are 4.8 s and the 3 below make 4.9 s, so the two checks enclose the change at
    // 4.86 s.
    frames(144);
    EXPECT_FALSE(salon::Makeover::current().look().cut) << "before 4.86 s";
    frames(3);
    EXPECT_EQ(salon::Makeover::current().look().cut, visitOf == 3);
    EXPECT_EQ(stage->hair()->pictureName(), kNewCut) << "her hair is cut either way";
}

// 3 matches the stored choice and 1 does not.
INSTANTIATE_TEST_SUITE_P(Visits, HairCutRecord, ::testing::Values(3, 1),
                         [](const auto& info) { return "visitOf" + std::to_string(info.param); });

// The new picture is not enough to show the cut: the three locks under the hair bone must also
// appear and disappear, and the scissors must end at their rest.
TEST_F(HairCutTest, theCutLetsLocksFallAndLeavesTheScissorsWhereTheAnimationEnds) {
    enterReadyToCut();
    cutOnce();
    // Each lock shows during the cut and is gone (hidden) once the animation is over.
    engine::Node* hairBone = stage->girl()->getChildByPath("centerBone/faceBone/hairBone");
    std::vector<bool> seen(3, false);
    // Looks after every frame and remembers what it saw, because the locks need not show at the
    // same time. 300 frames are 10 s, longer than the whole cut.
    for (int f = 0; f < 300; ++f) {
        frames(1);
        for (int k = 0; k < 3; ++k)
            if (hairBone->getChildByName("lock" + std::to_string(k + 1))->isVisible())
                seen[static_cast<std::size_t>(k)] = true;
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, true, true}));
    frames(kCutFrames);
    for (int k = 1; k <= 3; ++k) EXPECT_FALSE(hairBone->getChildByName("lock" + std::to_string(k))->isVisible());
    // The cut's animation moves the scissors too. It must leave them at the point the glide uses,
    // or they would stay lying in the wrong place.
    EXPECT_TRUE(at(stage->scissors(), stage->scissorsRest()));
}

// --- comb ---

TEST_F(HairCutTest, theCombsStepOpensWithTheHandShowingTheCombing) {
    enterReadyToComb();
    ASSERT_TRUE(stage->combEnabled());
    EXPECT_EQ(hintAnimation(), "comb");
    EXPECT_TRUE(stage->hintTimeline()->isPlaying());
}

// There are two comb nodes, one lying at rest and one in the hand, and picking up swaps which of
// them is visible. A tool that showed both or neither would fail here.
TEST_F(HairCutTest, pickingUpTheCombSwapsItForTheCarriedOneAndHoldsFrame160) {
    enterReadyToComb();
    clearEvents();
    pickUpComb();
    EXPECT_TRUE(stage->combing());
    EXPECT_TRUE(stage->combEnabled());
    EXPECT_FALSE(stage->restingComb()->isVisible());
    EXPECT_TRUE(stage->carriedComb()->isVisible());
    EXPECT_EQ(stage->mainTimeline()->currentFrame(), 160);
    EXPECT_FALSE(stage->mainTimeline()->isPlaying());
    EXPECT_EQ(hintAnimation(), "comb");
    lift();
}

TEST_F(HairCutTest, combingOutsideTheHairChangesNothing) {
    enterReadyToComb();
    pickUpComb();
    // 30 moves would bring a sound beat and lower the opacity by 30 if they counted, so the
    // unchanged values below mean something.
    for (int i = 0; i < 30; ++i) {
        touch(engine::TouchPhase::Moved, {560.0f + static_cast<float>(i % 2), 60});
        frames(1);
    }
    // The last move has i = 29, which is odd, so x is 560 + 1. The comb follows the finger even
    // away from the hair.
    EXPECT_EQ(stage->carriedComb()->position(), (engine::Vec2{561, 60}));
    EXPECT_EQ(stage->combHair()->opacity(), 255);
    EXPECT_EQ(stage->combHair1()->opacity(), 255);
    EXPECT_EQ(stage->combCount(), 0);
    lift();
}

TEST_F(HairCutTest, the235thMoveLeaves20AndThe236thCompletes) {
    enterReadyToComb();
    clearEvents();
    pickUpComb();
    combOver(235);
    // One step per overlapping move: 255 - 235 = 20.
    EXPECT_EQ(stage->combHair()->opacity(), 20);
    EXPECT_EQ(stage->combHair1()->opacity(), 20);
    EXPECT_TRUE(stage->combing());
    EXPECT_EQ(stage->combCount(), 235);
    EXPECT_EQ(playsOf(GamePlaySceneHairCut::kCombSound), 11u) << "moves 20, 40, ... 220";
    EXPECT_EQ(playsOf(GamePlaySceneHairCut::kCompletionSound), 0u);

    // This move finds the leading layer at its goal of 20, so it takes no further step but
    // completes the combing, which sets that layer to 0.
    combOver(1);
    EXPECT_EQ(stage->combHair()->opacity(), 0);
    EXPECT_EQ(stage->combHair1()->opacity(), 20) << "the second layer keeps what it reached";
    EXPECT_FALSE(stage->combing());
    EXPECT_FALSE(stage->combEnabled());
    // Completion clears the count, whereas lifting the comb early keeps it.
    EXPECT_EQ(stage->combCount(), 0);
    EXPECT_EQ(playsOf(GamePlaySceneHairCut::kCompletionSound), 1u);
    EXPECT_EQ(bursts(GamePlaySceneHairCut::kEndScene), 1u);
    EXPECT_EQ(stage->girlTimeline()->currentAnimation(), "close");
    EXPECT_TRUE(stage->girlTimeline()->isLooping());

    // The finger is still down here, so these moves come from the touch that was combing a moment
    // ago.
    combOver(20);
    EXPECT_EQ(stage->combHair1()->opacity(), 20) << "moves after completion comb nothing";
    lift();
}

TEST_F(HairCutTest, interruptedCombingKeepsOpacityAndCountAndSwapsTheCombBack) {
    enterReadyToComb();
    clearEvents();
    pickUpComb();
    combOver(30);
    lift();
    EXPECT_FALSE(stage->combing());
    EXPECT_TRUE(stage->combEnabled());
    // 30 moves take the layer from 255 to 225, and the lift does not restore it.
    EXPECT_EQ(stage->combHair()->opacity(), 225);
    // After 7 frames the comb has arrived but is still the carried one; the swap and the replayed
    // hints come after a short wait, by 13 frames.
    frames(7); // 0.23 s
    EXPECT_TRUE(at(stage->carriedComb(), stage->combRest()));
    EXPECT_TRUE(stage->carriedComb()->isVisible());
    frames(6); // 0.43 s
    EXPECT_FALSE(stage->carriedComb()->isVisible());
    EXPECT_TRUE(stage->restingComb()->isVisible());
    EXPECT_EQ(mainAnimation(), "comb");
    EXPECT_EQ(hintAnimation(), "comb");

    pickUpComb();
    combOver(10);
    EXPECT_EQ(stage->combCount(), 40) << "the count runs on across the lift";
    // One beat at move 20 before the lift and one at move 40 after it. A count restarted by the
    // lift would have given just the first.
    EXPECT_EQ(playsOf(GamePlaySceneHairCut::kCombSound), 2u);
    EXPECT_EQ(stage->combHair()->opacity(), 215);
    lift();
}

TEST_F(HairCutTest, combCaughtAgainWhileGlidingStaysInTheHand) {
    enterReadyToComb();
    pickUpComb();
    combOver(5);
    lift();
    frames(2);
    pickUpComb();
    // The swap back comes within 13 frames of a lift, so 20 frames would show one that was not
    // cancelled.
    frames(20);
    EXPECT_TRUE(stage->combing());
    EXPECT_TRUE(stage->carriedComb()->isVisible()) << "the glide's swap back does not come";
    combOver(1);
    // Five moves before the lift and one after: 255 - 6 = 249.
    EXPECT_EQ(stage->combHair()->opacity(), 249);
    lift();
}

// combOver() runs a frame after the completing move, so the sequence is one frame ahead of the
// counts here: the check after 34 frames looks at about 1.17 s, still short of 1.2 s.
TEST_F(HairCutTest, completionCheersAfter1_2sAndPulsesTheNextButtonAfter2_2s) {
    enterReadyToComb();
    pickUpComb();
    combOver(236);
    lift();
    // Drops the burst and sound of the completion itself, so the burst counted further down is a
    // second one.
    clearEvents();
    frames(7);
    EXPECT_TRUE(at(stage->carriedComb(), stage->combRest()));
    // After a completed combing the swap is done within 7 frames, without the extra wait an
    // interrupted one has.
    EXPECT_FALSE(stage->carriedComb()->isVisible());
    EXPECT_TRUE(stage->restingComb()->isVisible());
    frames(27); // 1.13 s
    EXPECT_EQ(playsOf(GamePlaySceneHairCut::kCheerSound), 0u);
    frames(3);
    EXPECT_EQ(playsOf(GamePlaySceneHairCut::kCheerSound), 1u);
    frames(27); // 2.13 s
    EXPECT_EQ(playsOf(GamePlaySceneHairCut::kCongratulationSound), 0u);
    // The button has no action before the congratulation, so the single action found afterwards is
    // its pulse.
    EXPECT_EQ(stage->nextButton()->runningActionCount(), 0u);
    frames(3);
    EXPECT_EQ(playsOf(GamePlaySceneHairCut::kCongratulationSound), 1u);
    EXPECT_EQ(bursts(GamePlaySceneHairCut::kEndScene), 1u);
    EXPECT_EQ(stage->nextButton()->runningActionCount(), 1u);
    float largest = 0;
    // Samples 1.5 s and keeps the largest scale, since one frame could fall on the small end of
    // the pulse.
    for (int i = 0; i < 45; ++i) {
        frames(1);
        largest = std::max(largest, stage->nextButton()->scale());
    }
    EXPECT_GT(largest, 1.05f) << "the next button pulses";
    EXPECT_FALSE(stage->scissorsEnabled() || stage->combEnabled());
}

// --- buttons ---

struct ButtonCase {
    const char* name;
    bool next;       // else home
    int framesAfter; // when the button is pressed, counted from the drop of the scissors (-1: intro)
};

class HairCutButtons : public HairCutTest, public ::testing::WithParamInterface<ButtonCase> {};

// The button must end whatever is running: the intro's waits, the cut or the comb's step.
// Otherwise a later step of the old sequence could still fire during the fade.
TEST_P(HairCutButtons, leaveAtAnyStepWithTheFramesSounds) {
    const ButtonCase& c = GetParam();
    // The negative case leaves 10 frames after entry, long before the tools slide in; the others
    // first drop the scissors and then wait.
    if (c.framesAfter < 0) {
        enter();
        frames(10);
    } else {
        enterReadyToCut();
        cutOnce();
        frames(c.framesAfter);
    }
    clearEvents();
    // The cast gives both branches the common base type, which is all that centreOf() needs.
    engine::Node* button = c.next ? static_cast<engine::Node*>(stage->nextButton()) : stage->homeButton();
    touch(engine::TouchPhase::Began, centreOf(button));
    // Checked straight after the touch with no frame in between, so the stop happens in the touch
    // itself.
    EXPECT_EQ(stage->runningActionCount(), 0u) << "the stage's sequences stop";
    const long stopAll = indexOf("effect", {{"op", "stop-all"}});
    ASSERT_GE(stopAll, 0);
    const std::size_t selectionSounds = playsOf("sounds/selection.mp3");
    EXPECT_EQ(selectionSounds, c.next ? 2u : 1u) << "the touch's sound, and the next button's own";
    // With the button's touch still down, a move onto the cutting spot must not act as a drag.
    touch(engine::TouchPhase::Moved, centreOf(stage->cuttingSpot()));
    EXPECT_FALSE(stage->draggingScissors()) << "the touch is not claimed";
    // After the fade the next scene runs, so the checks below ask for the running scene and no
    // longer read `stage`.
    frames(test::kFadeFrames);
    if (c.next) {
        EXPECT_NE(running<salon::GamePlaySceneHairColor>(), nullptr);
    } else {
        EXPECT_NE(running<salon::MainMenu>(), nullptr);
    }
}

// 60 frames are 2 s into the cut, with the looped cutting sound playing and the rough hair still
// whole.
INSTANTIATE_TEST_SUITE_P(Cases, HairCutButtons,
                         ::testing::Values(ButtonCase{"nextInIntro", true, -1}, ButtonCase{"homeInIntro", false, -1},
                                           ButtonCase{"nextMidCut", true, 60}, ButtonCase{"homeMidCut", false, 60},
                                           ButtonCase{"nextAtComb", true, kCutFrames}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HairCutTest, closedGateRefusesEveryTouch) {
    enterReadyToCut();
    // Closed after the intro, so the scissors are on offer and the gate alone can be what refuses
    // them.
    Flags::touchState.set(false);
    clearEvents();
    touch(engine::TouchPhase::Began, centreOf(stage->nextButton()));
    lift(centreOf(stage->nextButton()));
    touch(engine::TouchPhase::Began, centreOf(stage->scissors()));
    EXPECT_EQ(playsOf("sounds/selection.mp3"), 0u);
    EXPECT_FALSE(stage->draggingScissors());
    frames(test::kFadeFrames);
    // Compares the pointer and not just the type: after the length of a fade the very same stage
    // must still be running.
    EXPECT_EQ(running<GamePlaySceneHairCut>(), stage);
}

} // namespace
