// The hair colour stage from the loaded brush on: picking it up, moves that colour and moves that
// do not, the rubbing sound, the completion on the move after the new hair reaches 200 and its
// timed celebration, lifting (or cancelling) the finger while painting goes on, a later drag with
// the hidden brush, a pick-up during the brush's glide, and nothing after the completion.
#include <gtest/gtest.h>

#include <string>

#include "ColorFixture.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Sprite.h"
#include "game/app/Makeover.h"
#include "game/scenes/GamePlaySceneMakeUp.h"

namespace {

using salon::GamePlaySceneHairColor;
using namespace test;

constexpr const char* kRubbing = "sounds/rubbing.mp3";
constexpr const char* kCompletion = "sounds/completion.mp3";
constexpr const char* kCongratulation = "sounds/congratulation2.mp3";
constexpr const char* kColoured = "particles/explosion_1.plist";
constexpr const char* kEndScene = "particles/endScene.plist";

class PaintingTest : public ColorFixture {};

TEST_F(PaintingTest, pickingUpTheLoadedBrushStartsPainting) {
    GamePlaySceneHairColor* stage = enterAt(Reach::PickUp);
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(stage->loadedBrush()->isVisible()) << "the loaded brush rests, shown by the timeline";
    input().dispatchTouch(engine::TouchPhase::Began, 1, centreOf(stage->loadedBrush()));
    EXPECT_TRUE(stage->painting());
    EXPECT_TRUE(stage->brushPickEnabled()) << "the loaded brush can be picked up again later";
    EXPECT_FALSE(stage->loadedBrush()->isVisible());
    EXPECT_TRUE(stage->carriedBrush()->isVisible());
    EXPECT_EQ(stage->mainTimeline()->currentAnimation(), "empty");
    EXPECT_FALSE(stage->mainTimeline()->isLooping());
    // "empty" ends within the frame's reach and leaves the swap as the stage made it.
    frames(10);
    EXPECT_FALSE(stage->loadedBrush()->isVisible());
    EXPECT_TRUE(stage->carriedBrush()->isVisible());
}

// The carried brush hangs from the finger by its handle: the finger's point, in the brush's own
// picture, lies on the handle half, away from the bristles. Going home at the completion it lies
// as the clean brush does, centred on the counter spot, without a jump at the start of the glide.
TEST_F(PaintingTest, theCarriedBrushIsHeldByItsHandle) {
    GamePlaySceneHairColor* stage = enterAt(Reach::Painting);
    ASSERT_NE(stage, nullptr);
    for (engine::Vec2 finger : {overHair(stage), engine::Vec2{200, 500}, engine::Vec2{420, 760}}) {
        moveTo(finger);
        const engine::Node* brush = stage->carriedBrush();
        const engine::Vec2 inPicture = brush->convertToNodeSpace(stage->convertToWorldSpace(finger));
        const engine::Size size = brush->contentSize();
        EXPECT_GT(inPicture.x, size.width * 0.6f) << "on the handle";
        EXPECT_LT(inPicture.x, size.width * 0.85f) << "not at its very end";
        EXPECT_NEAR(inPicture.y, size.height * 0.5f, 1.0f);
    }
    moveTo(overHair(stage), 200 - stage->newHair()->opacity()); // the new hair at 200
    ASSERT_TRUE(stage->painting());
    const engine::Vec2 middle = stage->carriedBrush()->boundingBox().center();
    moveTo(overHair(stage)); // completes
    ASSERT_FALSE(stage->painting());
    EXPECT_LT((stage->carriedBrush()->boundingBox().center() - middle).length(), 0.5f) << "no jump";
    frames(framesFor(0.2f));
    EXPECT_EQ(stage->carriedBrush()->position(), stage->brushHome());
    EXPECT_EQ(stage->carriedBrush()->boundingBox().center(), stage->brush()->boundingBox().center());
}

// Moves of a claimed touch before the pick-up, whatever they cross, change nothing.
TEST_F(PaintingTest, movesBeforeThePickUpChangeNothing) {
    for (Reach reach : {Reach::Bottle, Reach::Pour, Reach::PickUp}) {
        GamePlaySceneHairColor* stage = enterAt(reach);
        ASSERT_NE(stage, nullptr);
        const engine::Vec2 rest = stage->carriedBrush()->position();
        input().dispatchTouch(engine::TouchPhase::Began, 1, overHair(stage));
        moveTo(overHair(stage), 30);
        lift(overHair(stage));
        EXPECT_EQ(stage->newHair()->opacity(), 0);
        EXPECT_EQ(stage->rubCount(), 0);
        EXPECT_EQ(stage->carriedBrush()->position(), rest);
        EXPECT_FALSE(stage->painting());
        EXPECT_EQ(playsOf(kRubbing), 0u);
    }
}

TEST_F(PaintingTest, moveAwayFromTheHairCarriesTheBrushOnly) {
    GamePlaySceneHairColor* stage = enterAt(Reach::Painting);
    ASSERT_NE(stage, nullptr);
    moveTo(kAwayFromHair, 40);
    EXPECT_EQ(stage->carriedBrush()->position(), kAwayFromHair);
    EXPECT_EQ(stage->newHair()->opacity(), 0);
    EXPECT_EQ(stage->rubCount(), 0);
    EXPECT_EQ(playsOf(kRubbing), 0u);
}

// Each counted move raises the new hair by one; the rubbing sound on every 20th.
TEST_F(PaintingTest, overlappingMovesRaiseTheNewHairAndPaceTheRubbingSound) {
    struct Row {
        int moves;
        int opacity;
        std::size_t rubbings;
    };
    const Row rows[] = {{1, 1, 0}, {19, 19, 0}, {20, 20, 1}, {39, 39, 1}, {40, 40, 2}, {199, 199, 9}, {200, 200, 10}};
    for (const Row& r : rows) {
        GamePlaySceneHairColor* stage = enterAt(Reach::Painting);
        ASSERT_NE(stage, nullptr);
        clearEvents();
        moveTo(overHair(stage), r.moves);
        EXPECT_EQ(stage->newHair()->opacity(), r.opacity) << r.moves;
        EXPECT_EQ(stage->rubCount(), r.moves);
        EXPECT_EQ(playsOf(kRubbing), r.rubbings) << r.moves;
        EXPECT_EQ(stage->carriedBrush()->position(), overHair(stage));
        EXPECT_TRUE(stage->painting()) << "at 200 the colouring is not yet complete";
        EXPECT_TRUE(stage->hair()->isVisible());
    }
}

TEST_F(PaintingTest, moveThatFindsTheNewHairAt200CompletesWithItsCelebration) {
    GamePlaySceneHairColor* stage = enterAt(Reach::Painting);
    ASSERT_NE(stage, nullptr);
    moveTo(overHair(stage), 200);
    clearEvents();
    moveTo(overHair(stage));
    // At once.
    EXPECT_EQ(stage->newHair()->opacity(), 255);
    EXPECT_FALSE(stage->hair()->isVisible());
    EXPECT_FALSE(stage->painting());
    EXPECT_FALSE(stage->brushPickEnabled());
    EXPECT_EQ(burstsOf(kColoured), 1u);
    EXPECT_EQ(playsOf(kCompletion), 1u);
    EXPECT_EQ(playsOf(kRubbing), 0u) << "the 201st move is no rubbing beat";
    EXPECT_EQ(countOf("animation", {{"name", "empty"}, {"loop", false}}), 1u);
    EXPECT_EQ(stage->rubCount(), 201);

    // The carried brush goes down to the counter in 0.2 s and is swapped for the clean brush 0.2 s later.
    frames(framesFor(0.2f));
    EXPECT_EQ(stage->carriedBrush()->position(), stage->brushHome());
    EXPECT_TRUE(stage->carriedBrush()->isVisible());
    frames(framesFor(0.2f));
    EXPECT_FALSE(stage->carriedBrush()->isVisible());
    EXPECT_FALSE(stage->loadedBrush()->isVisible());
    EXPECT_TRUE(stage->brush()->isVisible());
    EXPECT_EQ(burstsOf(kEndScene), 0u);

    // 1 s on: the end burst, the congratulation and the next button's pulse.
    frames(framesFor(1.0f));
    EXPECT_EQ(playsOf(kCongratulation), 1u);
    EXPECT_EQ(burstsOf(kEndScene), 1u);
    frames(framesFor(0.6f));
    EXPECT_NE(stage->nextButton()->scaleX(), 1.0f) << "the next button pulses";
}

TEST_F(PaintingTest, completionHappensOnceAndLaterTouchesChangeNothing) {
    GamePlaySceneHairColor* stage = enterAt(Reach::Painting);
    ASSERT_NE(stage, nullptr);
    moveTo(overHair(stage), 201);
    lift(overHair(stage));
    frames(framesFor(2.0f));
    const engine::Vec2 home = stage->carriedBrush()->position();
    ASSERT_EQ(home, stage->brushHome());
    clearEvents();

    // Another drag over the hair, a tap where the loaded brush rested, their ends.
    for (engine::Vec2 start : {overHair(stage), stage->brushRest()}) {
        input().dispatchTouch(engine::TouchPhase::Began, 1, start);
        moveTo(overHair(stage), 50);
        lift(overHair(stage));
    }
    frames(framesFor(1.5f));
    EXPECT_EQ(stage->carriedBrush()->position(), home) << "ending a touch after completion leaves the brush";
    EXPECT_FALSE(stage->carriedBrush()->isVisible());
    EXPECT_FALSE(stage->loadedBrush()->isVisible());
    EXPECT_EQ(stage->newHair()->opacity(), 255);
    EXPECT_EQ(stage->rubCount(), 201);
    for (const char* file : {kRubbing, kCompletion, kCongratulation}) EXPECT_EQ(playsOf(file), 0u) << file;
    for (const char* file : {kColoured, kEndScene}) EXPECT_EQ(burstsOf(file), 0u) << file;
    EXPECT_EQ(animationsOf("point1"), 0u);
    EXPECT_EQ(animationsOf("empty"), 0u);
}

// Lifting the finger (or losing the touch) puts the brush back with the hint, and painting stays on.
class LiftTest : public PaintingTest, public ::testing::WithParamInterface<engine::TouchPhase> {};

TEST_P(LiftTest, liftingPutsTheBrushBackAndPaintingGoesOn) {
    GamePlaySceneHairColor* stage = enterAt(Reach::Painting);
    ASSERT_NE(stage, nullptr);
    moveTo(overHair(stage), 50);
    clearEvents();
    lift(overHair(stage), GetParam());
    frames(framesFor(0.2f));
    EXPECT_EQ(stage->carriedBrush()->position(), stage->brushRest());
    EXPECT_TRUE(stage->carriedBrush()->isVisible()) << "swapped only after the settle";
    EXPECT_FALSE(stage->loadedBrush()->isVisible());
    frames(framesFor(0.2f));
    EXPECT_FALSE(stage->carriedBrush()->isVisible());
    EXPECT_TRUE(stage->loadedBrush()->isVisible());
    EXPECT_EQ(countOf("animation", {{"name", "point1"}, {"loop", true}}), 1u);
    EXPECT_TRUE(stage->painting());
    EXPECT_TRUE(stage->brushPickEnabled());
    EXPECT_EQ(stage->newHair()->opacity(), 50) << "the colour stays";
}

INSTANTIATE_TEST_SUITE_P(Phases, LiftTest, ::testing::Values(engine::TouchPhase::Ended, engine::TouchPhase::Cancelled),
                         [](const auto& info) {
                             return info.param == engine::TouchPhase::Ended ? "ended" : "cancelled";
                         });

// A drag started away from the loaded brush still colours, with the brush hidden.
TEST_F(PaintingTest, laterDragColoursWithTheHiddenBrush) {
    GamePlaySceneHairColor* stage = enterAt(Reach::Painting);
    ASSERT_NE(stage, nullptr);
    moveTo(overHair(stage), 10);
    lift(overHair(stage));
    frames(framesFor(0.4f) + 1);
    ASSERT_FALSE(stage->carriedBrush()->isVisible());

    const engine::Vec2 start{overHair(stage).x + 40, overHair(stage).y};
    input().dispatchTouch(engine::TouchPhase::Began, 1, start);
    moveTo(start, 30);
    EXPECT_EQ(stage->newHair()->opacity(), 40);
    EXPECT_EQ(stage->carriedBrush()->position(), start);
    EXPECT_FALSE(stage->carriedBrush()->isVisible());
    EXPECT_TRUE(stage->loadedBrush()->isVisible()) << "the loaded brush still rests";
    // ... and on to completion.
    moveTo(start, 161);
    EXPECT_EQ(stage->newHair()->opacity(), 255);
    EXPECT_FALSE(stage->painting());
}

// Picking the brush up again replays "empty" and swaps the copies; the glide that was bringing it
// back is cancelled, so the brush stays in the finger.
TEST_F(PaintingTest, pickUpAgainTakesTheBrushBackEvenDuringItsGlide) {
    struct Row {
        const char* name;
        int framesAfterLift;
    };
    const Row rows[] = {{"afterItRests", framesFor(0.4f) + 2}, {"duringTheGlide", 3}};
    for (const Row& r : rows) {
        GamePlaySceneHairColor* stage = enterAt(Reach::Painting);
        ASSERT_NE(stage, nullptr);
        moveTo(overHair(stage), 20);
        lift(overHair(stage));
        frames(r.framesAfterLift);
        clearEvents();
        input().dispatchTouch(engine::TouchPhase::Began, 1, stage->brushRest());
        EXPECT_EQ(countOf("animation", {{"name", "empty"}}), 1u) << r.name;
        frames(framesFor(0.5f));
        EXPECT_TRUE(stage->carriedBrush()->isVisible()) << r.name;
        EXPECT_FALSE(stage->loadedBrush()->isVisible()) << r.name;
        EXPECT_EQ(countOf("animation", {{"name", "point1"}}), 0u) << r.name;
        moveTo(overHair(stage), 5);
        EXPECT_EQ(stage->newHair()->opacity(), 25) << r.name;
    }
}

} // namespace

// --- what the stage leaves in the visit's record ---

struct RecordCase {
    const char* name;
    int visitOf;  // the girl whose visit is under way (the stored choice is 3)
    int moves;    // counted brush moves before the next button
    int recorded; // the colour in the record as the make-up stage sets up
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class ColourRecordTest : public PaintingTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(ColourRecordTest, theColourPaintedSoFarIsHersWhenTheStageIsLeft) {
    const RecordCase& c = GetParam();
    salon::Makeover::current().start(c.visitOf);
    GamePlaySceneHairColor* stage = enterAt(Reach::Painting, 5, 3);
    ASSERT_NE(stage, nullptr);
    for (int i = 0; i < c.moves; ++i) moveTo(overHair(stage));
    lift(overHair(stage));
    frames(1);
    EXPECT_EQ(stage->newHair()->pictureName(), "hair/2/5.png");
    input().dispatchTouch(engine::TouchPhase::Began, 2, stage->nextButton()->position());
    // The make-up stage was set up in that touch and shows her as the record says.
    EXPECT_EQ(salon::Makeover::current().look().hairColour, c.recorded);
    frames(kFadeFrames);
    auto* makeUp = running<salon::GamePlaySceneMakeUp>();
    ASSERT_NE(makeUp, nullptr);
    auto* hair = salon::Makeover::hairOf(makeUp->girl());
    ASSERT_NE(hair, nullptr);
    EXPECT_EQ(hair->pictureName(), c.recorded ? "hair/2/5.png" : "Armatures/girl2/stage/hair.png");
}

INSTANTIATE_TEST_SUITE_P(Leaving, ColourRecordTest,
                         ::testing::Values(RecordCase{"beforeAnyPaint", 3, 0, 0}, RecordCase{"halfPainted", 3, 60, 5},
                                           RecordCase{"fullyPainted", 3, 201, 5},
                                           RecordCase{"anotherGirlsVisit", 1, 201, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaintingTest, herNewCutIsTheHairTheColourGoesOver) {
    salon::Makeover::current().start(3);
    salon::Makeover::current().recordCut();
    GamePlaySceneHairColor* stage = enter(3);
    ASSERT_NE(stage, nullptr);
    auto* hair = dynamic_cast<engine::Sprite*>(stage->hair());
    ASSERT_NE(hair, nullptr);
    EXPECT_EQ(hair->pictureName(), "Armatures/girl2/stage/hairCut.png");
    EXPECT_EQ(stage->newHair()->opacity(), 0);
}
