// The make-up stage on its real layout: set-up values, the girl table, the intro, the grid opening
// and paging, an item's flight and landing with its timed steps, replacing and counting applied
// categories, the completion and its repetition, "Up"/"Down" leaving every started chain to end,
// several flights at once, the buttons that leave, and the touch gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MakeUpFixture.h"
#include "engine/layout/Timeline.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/dialogs/exitMenu.h"
#include "game/scenes/GamePlaySceneDressUp.h"
#include "game/scenes/GamePlaySceneLevelSelection.h"

namespace {

using salon::GamePlaySceneMakeUp;
using salon::ItemGrid;
namespace Flags = salon::Flags;
using namespace test;

constexpr const char* kSelection = "sounds/selection.mp3";
const std::vector<std::string> kTargets = {"lips", "skinShade", "eyeShade", "lens", "eyeLashes"};

class MakeUpTest : public MakeUpFixture {};

TEST_F(MakeUpTest, setUpFollowsTheFrameRowAndTheLayout) {
    GamePlaySceneMakeUp* stage = enter();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(countOf("bridge", {{"method", "showAd"}, {"args", Json::array({1})}}), 1u);

    // Its frame row (positions and z-orders of the frame's nodes: the frame tests' StageEntry).
    EXPECT_EQ(&stage->frame(), &salon::StageFrames::makeUp);
    ASSERT_NE(stage->homeButton(), nullptr);
    ASSERT_NE(stage->nextButton(), nullptr);
    ASSERT_NE(stage->soundMenu(), nullptr);
    ASSERT_NE(stage->exitDialog(), nullptr);
    EXPECT_EQ(stage->fingerParticle(), nullptr);
    EXPECT_TRUE(Flags::touchState.get()) << "the exit dialog opens the gate";

    // The physics world is closed by a static edge box of the visible size at its centre.
    ASSERT_NE(stage->physicsWorld(), nullptr);
    ASSERT_NE(stage->edgeBox(), nullptr);
    ASSERT_NE(stage->edgeBox()->physicsBody(), nullptr);
    EXPECT_EQ(stage->edgeBox()->physicsBody()->type(), engine::PhysicsBodyType::Static);
    EXPECT_EQ(stage->edgeBox()->position(), (engine::Vec2{320, 480}));
    EXPECT_EQ(stage->physicsWorld()->contactListenerCount(), 1u);
    EXPECT_FALSE(stage->onContactBegin({}));
    EXPECT_FALSE(stage->onContactPreSolve({}));

    // The main timeline holds frame 0; the girl breathes from the start.
    ASSERT_NE(stage->mainTimeline(), nullptr);
    EXPECT_EQ(stage->mainTimeline()->currentAnimation(), "");
    ASSERT_NE(stage->girlTimeline(), nullptr);
    EXPECT_EQ(stage->girlTimeline()->currentAnimation(), "Breathing");
    EXPECT_TRUE(stage->girlTimeline()->isLooping());

    // Every item of every category on the grid, tagged by its place on the page; the grid off screen.
    const ItemGrid& g = grid(stage);
    ASSERT_NE(g.grid(), nullptr);
    EXPECT_EQ(g.grid()->position(), (engine::Vec2{730.44f, 496.24f}));
    EXPECT_GE(g.grid()->boundingBox().minX(), 640.0f);
    for (int c = 0; c < 5; ++c) {
        for (int p = 0; p < 2; ++p) {
            for (int s = 0; s < 3; ++s) {
                engine::Sprite* item = g.gridItem(c, p, s);
                ASSERT_NE(item, nullptr);
                EXPECT_EQ(item->parent(), g.grid());
                EXPECT_EQ(item->tag(), 3 * p + s);
                EXPECT_EQ(item->localZOrder(), 2);
                EXPECT_EQ(item->pictureName(),
                          "MakeUp/" + std::to_string(c + 1) + "/Small/" + std::to_string(3 * p + s + 1) + ".png");
            }
        }
        EXPECT_FALSE(g.isEnabled(c)) << "the category buttons wait for the intro";
    }

    // The shared systems, the four category bursts and the completion burst, all stopped.
    for (engine::ParticleSystem* system :
         {g.landedBurst(), g.sparkleA(), g.sparkleB(), g.categoryBurst(0), g.categoryBurst(1), g.categoryBurst(2),
          g.categoryBurst(3), stage->completionBurst()}) {
        ASSERT_NE(system, nullptr);
        EXPECT_FALSE(system->isActive()) << system->file();
    }
    EXPECT_EQ(g.categoryBurst(1), g.categoryBurst(4)) << "categories 1 and 4 share explosion_0";
    EXPECT_EQ(g.landedBurst()->localZOrder(), 12);
    EXPECT_EQ(stage->completionBurst()->file(), "particles/endScene.plist");
}

struct GirlCase {
    int selecChar; // 0: not stored
    const char* node;
    const char* girlFile;
};

TEST_F(MakeUpTest, theChosenGirlIsShownAndMadeUpCrosswise) {
    const GirlCase cases[] = {
        {1, "Girl1", "char1_MakeUp.csb"},
        {2, "Girl3", "char3_MakeUp.csb"},
        {3, "Girl2", "char2_MakeUp.csb"},
        {0, "Girl2", "char2_MakeUp.csb"},
    };
    for (const GirlCase& c : cases) {
        SCOPED_TRACE(c.selecChar);
        engine::UserDefault::instance().reset();
        engine::UserDefault::instance().openAt(m_folder / std::to_string(c.selecChar));
        GamePlaySceneMakeUp* stage = enter(c.selecChar);
        ASSERT_NE(stage, nullptr);
        ASSERT_NE(stage->girl(), nullptr);
        EXPECT_EQ(stage->girl()->name(), c.node);
        EXPECT_TRUE(stage->girl()->isVisible());
        EXPECT_EQ(stage->girlTimeline()->fileName(), c.girlFile);
        for (const char* other : {"Girl1", "Girl2", "Girl3"}) {
            if (std::string(other) != c.node) {
                EXPECT_FALSE(stage->layout()->getChildByName(other)->isVisible());
            }
        }
        for (int k = 0; k < 5; ++k) {
            engine::Sprite* skin = grid(stage).targetSkin(k);
            ASSERT_NE(skin, nullptr) << kTargets[k];
            EXPECT_EQ(skin->name(), kTargets[k]);
            const engine::Node* up = skin;
            while (up && up != stage->girl()) up = up->parent();
            EXPECT_EQ(up, stage->girl()) << kTargets[k] << " belongs to the girl shown";
        }
    }
}

TEST_F(MakeUpTest, introPlaysTheTrayInAndWakesTheCategoriesAfterOneSecond) {
    GamePlaySceneMakeUp* stage = enter();
    EXPECT_EQ(playsOf("sounds/dressUpstart.mp3"), 1u);
    frames(kIntroFrames - 3);
    EXPECT_EQ(animationsOf("MakeUp", "itemIn"), 0u);
    // A touch on a category button before then gives only the selection sound.
    tapOn(grid(stage).categoryButton(0));
    EXPECT_EQ(playsOf(kSelection), 1u);
    EXPECT_FALSE(grid(stage).isOpen());
    frames(3);
    EXPECT_EQ(animationsOf("MakeUp", "itemIn"), 1u);
    for (int c = 0; c < 5; ++c) EXPECT_TRUE(grid(stage).isEnabled(c));
    // The sparkles cross: after 2 s each restarts emitting from its side.
    EXPECT_EQ(grid(stage).sparkleA()->position(), (engine::Vec2{-49.01f, 261.58f}));
    frames(30);
    EXPECT_TRUE(grid(stage).sparkleA()->isActive());
    EXPECT_TRUE(grid(stage).sparkleB()->isActive());
    EXPECT_GT(grid(stage).sparkleA()->position().x, -49.0f);
    EXPECT_LT(grid(stage).sparkleB()->position().x, 1004.0f);
}

// The tray buttons stop only the grid's slide: the intro still wakes the categories.
TEST_F(MakeUpTest, upOrDownDuringTheIntroLeavesTheCategoriesToWake) {
    for (const char* button : {"Up", "Down"}) {
        SCOPED_TRACE(button);
        GamePlaySceneMakeUp* stage = enter();
        frames(5);
        tap(centreOf(stage->layout()->getChildByName(button)));
        frames(kIntroFrames);
        for (int c = 0; c < 5; ++c) EXPECT_TRUE(grid(stage).isEnabled(c));
        EXPECT_GE(animationsOf("MakeUp", "itemIn"), 1u);
        clearEvents();
    }
}

TEST_F(MakeUpTest, aCategoryOpensTheGridOnItsCurrentPageAndRefusesTouchesWhileSliding) {
    GamePlaySceneMakeUp* stage = enterReady();
    const ItemGrid& g = grid(stage);
    clearEvents();
    tapOn(g.categoryButton(2));
    EXPECT_TRUE(g.isOpen());
    EXPECT_TRUE(g.isSliding());
    EXPECT_TRUE(stage->isBusy());
    EXPECT_EQ(g.currentCategory(), 2);
    // The touch's selection sound, cut by the page shown, then the opening's own.
    EXPECT_EQ(playsOf(kSelection), 2u);
    for (int c = 0; c < 5; ++c)
        for (int p = 0; p < 2; ++p)
            for (int s = 0; s < 3; ++s) EXPECT_EQ(g.gridItem(c, p, s)->isVisible(), c == 2 && p == 0) << c << p << s;

    // An item tapped while the grid slides in is refused; the same tap after the slide is taken.
    frames(5);
    const std::size_t logLines = countOf("log", {{"text", " _ 1  _ e = 1"}});
    tapOn(g.gridItem(2, 0, 0));
    EXPECT_EQ(countOf("log", {{"text", " _ 1  _ e = 1"}}), logLines + 1) << "the log line comes before the refusal";
    EXPECT_EQ(playsOf(kSelection), 2u);
    EXPECT_TRUE(g.isOpen());
    frames(kSlideFrames - 6);
    EXPECT_FALSE(g.isSliding());
    EXPECT_FALSE(stage->isBusy());
    EXPECT_EQ(g.grid()->position(), (engine::Vec2{576.44f, 496.24f}));
    tapOn(g.gridItem(2, 0, 0));
    EXPECT_FALSE(g.isOpen()) << "the item was taken";
    EXPECT_EQ(effectsStartingWith("sounds/DressUpApply/").size(), 1u);
}

struct PageCase {
    int from;
    bool next; // else the previous-page button
    int to;
};

TEST_F(MakeUpTest, pageButtonsTurnBothWaysAndWrapAtTheEnds) {
    const PageCase cases[] = {{0, true, 1}, {1, true, 0}, {0, false, 1}, {1, false, 0}};
    GamePlaySceneMakeUp* stage = enterReady();
    const ItemGrid& g = grid(stage);
    open(stage, 0);
    for (const PageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.next ? " next" : " previous"));
        turnTo(stage, c.from);
        clearEvents();
        tapOn(c.next ? g.nextPageButton() : g.previousPageButton());
        EXPECT_EQ(g.currentPage(), c.to);
        for (int p = 0; p < 2; ++p)
            for (int s = 0; s < 3; ++s) EXPECT_EQ(g.gridItem(0, p, s)->isVisible(), p == c.to);
        // Silent: the touch's sound is cut at once, and the grid stays open.
        EXPECT_EQ(playsOf(kSelection), 1u);
        EXPECT_GE(countOf("effect", {{"op", "stop-all"}}), 1u);
        EXPECT_TRUE(g.isOpen());
        frames(1);
    }
    // The page is shared: another category opens on the same page number.
    turnTo(stage, 1);
    open(stage, 3);
    EXPECT_EQ(g.currentPage(), 1);
    EXPECT_TRUE(g.gridItem(3, 1, 2)->isVisible());
    EXPECT_FALSE(g.gridItem(3, 0, 2)->isVisible());
}

struct ItemCase {
    int category, page, slot;
    const char* applied;
};

TEST_F(MakeUpTest, anItemFliesOntoItsPartAndReplacesItsPicture) {
    const ItemCase cases[] = {
        {0, 0, 0, "MakeUp/1/1.png"}, {1, 0, 2, "MakeUp/2/3.png"}, {2, 1, 0, "MakeUp/3/4.png"},
        {3, 1, 1, "MakeUp/4/5.png"}, {4, 1, 2, "MakeUp/5/6.png"},
    };
    const char* bursts[] = {"particles/explosionN.plist", "particles/explosion_0.plist", "particles/explosion_1.plist",
                            "particles/explosion4.plist", "particles/explosion_0.plist"};
    GamePlaySceneMakeUp* stage = enterReady();
    const ItemGrid& g = grid(stage);
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.applied);
        open(stage, c.category);
        turnTo(stage, c.page);
        frames(3);
        clearEvents();
        const engine::Vec2 finger = centreOf(g.gridItem(c.category, c.page, c.slot));
        tap(finger);
        // The grid leaves with every item hidden; the big picture starts at the finger.
        engine::Node* flying = stage->getChildByName("flyingItem");
        ASSERT_NE(flying, nullptr);
        EXPECT_EQ(flying->pictureName(), c.applied);
        EXPECT_FLOAT_EQ(flying->scale(), 0.5f);
        EXPECT_EQ(flying->localZOrder(), 5);
        for (int p = 0; p < 2; ++p)
            for (int s = 0; s < 3; ++s) EXPECT_FALSE(g.gridItem(c.category, p, s)->isVisible());
        EXPECT_EQ(effectsStartingWith("sounds/DressUpApply/").size(), 1u);
        EXPECT_TRUE(g.sparkleA()->isActive()) << "sparkle A trails the item";

        frames(kFlightFrames);
        engine::Sprite* skin = g.targetSkin(c.category);
        EXPECT_EQ(skin->pictureName(), c.applied);
        EXPECT_TRUE(skin->isVisible());
        EXPECT_EQ(stage->getChildByName("flyingItem"), nullptr);
        const std::vector<std::string> landing = effectsStartingWith("sounds/DressUpExp/");
        EXPECT_EQ(landing.size(), 1u);
        EXPECT_EQ(burstsOf(bursts[c.category]), 1u);
        EXPECT_EQ(g.grid()->position(), (engine::Vec2{730.44f, 496.24f}));

        // 0.1 s later the girl enjoys it; 2 s after the landing the sparkles burst; 2.3 s after
        // "enjoy" she breathes again.
        frames(3);
        EXPECT_EQ(stage->girlTimeline()->currentAnimation(), "enjoy");
        EXPECT_EQ(burstsOf("particles/DressUpEnd.plist"), 0u);
        frames(58);
        EXPECT_EQ(burstsOf("particles/DressUpEnd.plist"), 1u);
        frames(10);
        EXPECT_EQ(stage->girlTimeline()->currentAnimation(), "Breathing");
    }
}

TEST_F(MakeUpTest, landingSoundsAndApplySoundsStayInTheirRanges) {
    GamePlaySceneMakeUp* stage = enterReady();
    for (int k = 0; k < 12; ++k) apply(stage, k % 5, k % 2, k % 3);
    for (const std::string& file : effectsStartingWith("sounds/DressUpApply/"))
        EXPECT_TRUE(file >= "sounds/DressUpApply/0.mp3" && file <= "sounds/DressUpApply/3.mp3") << file;
    for (const std::string& file : effectsStartingWith("sounds/DressUpExp/"))
        EXPECT_TRUE(file >= "sounds/DressUpExp/0.mp3" && file <= "sounds/DressUpExp/5.mp3") << file;
    EXPECT_EQ(effectsStartingWith("sounds/DressUpExp/").size(), 12u);
}

TEST_F(MakeUpTest, aSecondItemOfACategoryReplacesTheFirstAndCountsOnce) {
    GamePlaySceneMakeUp* stage = enterReady();
    apply(stage, 0, 0, 1);
    EXPECT_EQ(grid(stage).targetSkin(0)->pictureName(), "MakeUp/1/2.png");
    apply(stage, 0, 1, 2);
    EXPECT_EQ(grid(stage).targetSkin(0)->pictureName(), "MakeUp/1/6.png");
    for (int c = 1; c < 4; ++c) apply(stage, c, 0, 0);
    frames(kCompletionFrames);
    EXPECT_EQ(playsOf("sounds/congratulation2.mp3"), 0u) << "four categories, one of them twice";
    EXPECT_TRUE(grid(stage).isApplied(0));
    EXPECT_FALSE(grid(stage).isApplied(4));
}

// The hint hand taps the first category not yet applied, then the open grid's first item; the
// tray sliding away takes the items, and the glove with them.
TEST_F(MakeUpTest, theHintHandShowsTheNextTapAndFollowsTheGrid) {
    salon::GamePlaySceneMakeUp* stage = enter();
    const salon::TapHint& hint = grid(stage).hint();
    EXPECT_FALSE(watchHint(hint, nullptr, kIntroFrames - 2).shown) << "before the categories answer";
    frames(2 + kTrayInFrames);
    HintWatch watch = watchHint(hint, grid(stage).categoryButton(0), 75);
    EXPECT_TRUE(watch.shown);
    EXPECT_FALSE(watch.elsewhere);
    open(stage, 2);
    watch = watchHint(hint, grid(stage).gridItem(2, 0, 0), 75);
    EXPECT_TRUE(watch.shown);
    EXPECT_FALSE(watch.elsewhere);
    tapOn(grid(stage).gridItem(2, 0, 0));
    frames(kFlightFrames);
    watch = watchHint(hint, grid(stage).categoryButton(0), 75);
    EXPECT_TRUE(watch.shown);
    EXPECT_FALSE(watch.elsewhere) << "category 0 is still to do";
}

TEST_F(MakeUpTest, allFiveCategoriesRewardOneSecondLaterAndAgainAfterFiveMore) {
    GamePlaySceneMakeUp* stage = enterReady();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        for (int c = 0; c < 5; ++c) apply(stage, c, round - 1, c % 3);
        for (int c = 0; c < 5; ++c) EXPECT_FALSE(grid(stage).isApplied(c)) << "cleared at the completing landing";
        EXPECT_EQ(playsOf("sounds/congratulation2.mp3"), static_cast<std::size_t>(round - 1));
        frames(kCompletionFrames);
        EXPECT_EQ(playsOf("sounds/congratulation2.mp3"), static_cast<std::size_t>(round));
        EXPECT_EQ(burstsOf("particles/endScene.plist"), static_cast<std::size_t>(round));
        EXPECT_EQ(stage->nextButton()->runningActionCount(), 1u) << "one pulse, even after two completions";
    }
    float largest = 0;
    for (int f = 0; f < 40; ++f, frames(1)) largest = std::max(largest, stage->nextButton()->scale());
    EXPECT_GT(largest, 1.05f) << "the next button pulses";
}

// The tray buttons used to stop every action of the layer; now the pending burst of a landing and
// the reward of a completion still come.
TEST_F(MakeUpTest, upOrDownAfterACompletingLandingKeepTheRewardAndTheBurst) {
    for (const char* button : {"Up", "Down"}) {
        SCOPED_TRACE(button);
        GamePlaySceneMakeUp* stage = enterReady();
        clearEvents();
        for (int c = 0; c < 5; ++c) apply(stage, c, 0, 0);
        const std::size_t landedBefore = burstsOf("particles/DressUpEnd.plist");
        tap(centreOf(stage->layout()->getChildByName(button)));
        EXPECT_EQ(animationsOf("MakeUp", std::string(button) == "Up" ? "move2" : "move1"), 1u);
        frames(kCompletionFrames + 40);
        EXPECT_EQ(playsOf("sounds/congratulation2.mp3"), 1u);
        EXPECT_EQ(burstsOf("particles/endScene.plist"), 1u);
        EXPECT_GT(burstsOf("particles/DressUpEnd.plist"), landedBefore);
        EXPECT_EQ(stage->nextButton()->runningActionCount(), 1u);
    }
}

TEST_F(MakeUpTest, upAndDownSendTheOpenGridAwayAndLeaveItOpen) {
    GamePlaySceneMakeUp* stage = enterReady();
    const ItemGrid& g = grid(stage);
    open(stage, 1);
    tap(centreOf(stage->downButton()));
    EXPECT_EQ(animationsOf("MakeUp", "move1"), 1u);
    frames(kSlideFrames);
    EXPECT_EQ(g.grid()->position(), (engine::Vec2{730.44f, 496.24f}));
    EXPECT_TRUE(g.isOpen());
    EXPECT_TRUE(g.gridItem(1, 0, 0)->isVisible()) << "the items stay on the grid, off screen";
    // The tray is down: its buttons are gone from the screen; "Up" brings them back.
    EXPECT_LT(centreOf(g.categoryButton(0)).y, 0.0f);
    tap(centreOf(stage->upButton()));
    frames(kTrayInFrames);
    EXPECT_EQ(animationsOf("MakeUp", "move2"), 1u);
    EXPECT_GT(centreOf(g.categoryButton(0)).y, 0.0f);
    open(stage, 4);
    EXPECT_EQ(g.grid()->position(), (engine::Vec2{576.44f, 496.24f}));
}

TEST_F(MakeUpTest, flightsInTheAirLandOnTheirOwnCategories) {
    GamePlaySceneMakeUp* stage = enterReady();
    const ItemGrid& g = grid(stage);
    open(stage, 0);
    tapOn(g.gridItem(0, 0, 2));
    frames(2);
    // Another category opens and its item is taken while the lips are still flying.
    open(stage, 3);
    tapOn(g.gridItem(3, 0, 1));
    EXPECT_EQ(g.currentCategory(), 3);
    frames(kFlightFrames);
    EXPECT_EQ(g.targetSkin(0)->pictureName(), "MakeUp/1/3.png");
    EXPECT_EQ(g.targetSkin(3)->pictureName(), "MakeUp/4/2.png");
    EXPECT_TRUE(g.isApplied(0));
    EXPECT_TRUE(g.isApplied(3));
    EXPECT_EQ(burstsOf("particles/explosionN.plist"), 1u);
    EXPECT_EQ(burstsOf("particles/explosion4.plist"), 1u);
}

TEST_F(MakeUpTest, homeLeadsToTheSelectionAndNextToTheDressUpStage) {
    {
        GamePlaySceneMakeUp* stage = enterReady();
        tapOn(stage->homeButton());
        EXPECT_TRUE(stage->isLeaving());
        EXPECT_EQ(Flags::handPointerPosition.get(), 1);
        frames(20);
        EXPECT_NE(running<salon::GamePlaySceneLevelSelection>(), nullptr);
    }
    clearEvents();
    {
        GamePlaySceneMakeUp* stage = enterReady();
        const std::size_t actions = stage->runningActionCount();
        tapOn(stage->nextButton());
        EXPECT_TRUE(stage->isLeaving());
        EXPECT_EQ(stage->runningActionCount(), actions) << "next leaves the layer's actions to the fade";
        frames(20);
        EXPECT_NE(running<salon::GamePlaySceneDressUp>(), nullptr);
    }
}

TEST_F(MakeUpTest, aClosedTouchGateIgnoresEveryButton) {
    GamePlaySceneMakeUp* stage = enterReady();
    Flags::touchState.set(false);
    clearEvents();
    for (engine::Node* node :
         {static_cast<engine::Node*>(stage->homeButton()), grid(stage).categoryButton(0), stage->downButton()})
        tapOn(node);
    EXPECT_FALSE(stage->isLeaving());
    EXPECT_FALSE(grid(stage).isOpen());
    EXPECT_EQ(playsOf(kSelection), 0u);
    EXPECT_EQ(countOf("animation"), 0u);
}

// --- the visit's record ---

// She comes with the hair of the hair stages; every landing keeps its picture in her record (a
// later one of the same category replaces it); another girl's visit is neither shown nor written.
TEST_F(MakeUpTest, sheComesWithHerHairAndEachLandingGoesIntoHerRecord) {
    for (const int visitOf : {3, 1}) {
        salon::Makeover& record = salon::Makeover::current();
        record.start(visitOf);
        record.recordCut();
        record.recordHairColour(2);
        GamePlaySceneMakeUp* stage = enterReady(3);
        ASSERT_NE(stage, nullptr);
        const bool hers = visitOf == 3;
        EXPECT_EQ(salon::Makeover::hairOf(stage->girl())->pictureName(),
                  hers ? "hair/2/2.png" : "Armatures/girl2/stage/hair.png");
        apply(stage, 0, 1, 2);
        EXPECT_EQ(record.look().makeUp[0], hers ? "MakeUp/1/6.png" : "");
        apply(stage, 3, 0, 1);
        apply(stage, 0, 0, 0);
        EXPECT_EQ(record.look().makeUp[0], hers ? "MakeUp/1/1.png" : "");
        EXPECT_EQ(record.look().makeUp[3], hers ? "MakeUp/4/2.png" : "");
        EXPECT_EQ(record.look().makeUp[1], "");
    }
}

// Every cell of the open grid lies inside the screen, on every page of every category, with a few
// points to spare: a cell flush with the screen's edge reads as cut off.
TEST_F(MakeUpTest, everyCellOfTheOpenGridStaysInsideTheScreen) {
    constexpr float kMargin = 4.0f;
    GamePlaySceneMakeUp* stage = enterReady();
    const ItemGrid& g = grid(stage);
    for (int c = 0; c < g.row().categoryCount; ++c) {
        open(stage, c);
        for (int p = 0; p < g.row().pageCount; ++p) {
            turnTo(stage, p);
            for (int s = 0; s < g.row().itemsPerPage; ++s) {
                SCOPED_TRACE(testing::Message() << "category " << c << " page " << p << " slot " << s);
                const engine::Sprite* item = g.gridItem(c, p, s);
                ASSERT_TRUE(item->isVisible());
                expectInsideTheScreen(item, kMargin);
            }
        }
    }
}

} // namespace
