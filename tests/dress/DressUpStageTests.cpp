// The dress-up stage: set-up and entry on its frame row (no ad call of its own, the loading step
// first, the exit dialog at z-order 1), the girl and her folders by the stored choice, the intro's
// timing, the end popup after all six categories (and again after six more), its two buttons
// dead before it comes up and leading to the title or a fresh stage after, home to the selection,
// and a closed touch gate.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "DressUpFixture.h"
#include "engine/actions/Actions.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/Events.h"
#include "engine/layout/Timeline.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "game/dialogs/exitMenu.h"
#include "game/scenes/GamePlaySceneLevelSelection.h"
#include "game/scenes/MainMenu.h"

namespace {

using salon::AccessoryKind;
using salon::GamePlaySceneDressUp;
using test::Json;
namespace Flags = salon::Flags;

class DressUpTest : public test::DressUpFixture {};

TEST_F(DressUpTest, setUpAndEntryFollowTheDressUpRow) {
    GamePlaySceneDressUp* stage = enter();
    ASSERT_NE(stage, nullptr);
    engine::Scene* scene = director().runningScene();
    ASSERT_NE(scene->physicsWorld(), nullptr);
    EXPECT_EQ(stage->physicsWorld(), scene->physicsWorld());
    ASSERT_NE(stage->edgeBox(), nullptr);
    EXPECT_NE(stage->edgeBox()->physicsBody(), nullptr);

    // No ad of kind 1 either way; the loading step asks for kind 2, before the exit dialog is built.
    EXPECT_EQ(countOf("bridge", {{"method", "showAd"}, {"args", Json::array({1})}}), 0u);
    EXPECT_EQ(countOf("bridge", {{"method", "hideAd"}, {"args", Json::array({1})}}), 0u);
    const long loadAd = indexOf("bridge", {{"method", "loadAd"}, {"args", Json::array({2})}});
    ASSERT_GE(loadAd, 0);
    EXPECT_LT(loadAd, indexOf("log", {{"text", "EM 1"}}));
    // The entry's dialog opened the gate that was closed.
    EXPECT_EQ(writesOf("touchState"), (std::vector<Json>{false, true}));
    // Its frame row (positions and z-orders of the frame's nodes: the frame tests' StageEntry).
    EXPECT_EQ(&stage->frame(), &salon::StageFrames::dressUp);
    ASSERT_NE(stage->exitDialog(), nullptr);

    ASSERT_NE(stage->captureButton(), nullptr);
    EXPECT_EQ(stage->captureButton()->position(), (engine::Vec2{584.45f, 790}));
    EXPECT_EQ(stage->captureButton()->localZOrder(), 1);
    EXPECT_EQ(stage->captureButton()->pictureName(), "capture.png");
    ASSERT_NE(stage->homeButton(), nullptr);
    EXPECT_EQ(stage->nextButton(), nullptr);
    ASSERT_NE(stage->soundButton(), nullptr);
    EXPECT_EQ(stage->fingerParticle(), nullptr);

    ASSERT_NE(stage->layout(), nullptr);
    EXPECT_EQ(stage->layout()->parent(), stage);
    EXPECT_EQ(stage->layout()->localZOrder(), 0);
    ASSERT_NE(stage->endPopup(), nullptr);
    EXPECT_FALSE(stage->endPopup()->isVisible());
    EXPECT_EQ(stage->popupHomeButton()->parent(), stage->endPopup());
    EXPECT_EQ(stage->replayButton()->parent(), stage->endPopup());
    EXPECT_FALSE(stage->popupButtonsEnabled());
    // The popup's buttons are tested in its coordinates against the layer's point: the layout
    // keeps it at the root's origin, unscaled (and the root at the layer's).
    EXPECT_EQ(stage->endPopup()->position(), (engine::Vec2{0, 0}));
    EXPECT_FLOAT_EQ(stage->endPopup()->scaleX(), 1.0f);
    EXPECT_FLOAT_EQ(stage->endPopup()->scaleY(), 1.0f);
    EXPECT_EQ(stage->layout()->position(), (engine::Vec2{0, 0}));
    // The grid's items are made visible; the grid stands wholly off the screen until it opens.
    ASSERT_NE(grid(stage).grid(), nullptr);
    EXPECT_GE(grid(stage).grid()->boundingBox().origin.x, 640.0f);
    ASSERT_NE(stage->mainGrid(), nullptr);
    EXPECT_TRUE(stage->mainGrid()->isVisible());
    for (int c = 0; c < 6; ++c) {
        EXPECT_NE(grid(stage).categoryButton(c), nullptr) << c;
        EXPECT_NE(grid(stage).targetSkin(c), nullptr) << c;
        EXPECT_FALSE(grid(stage).isEnabled(c)) << c;
    }
    EXPECT_EQ(grid(stage).row().categoryCount, 7);
    // The seventh, accessories: a button of its own, and a hidden skin of each kind on her that the
    // stage puts its items on.
    EXPECT_NE(grid(stage).categoryButton(salon::ItemGridRows::kAccessoryCategory), nullptr);
    EXPECT_FALSE(grid(stage).isEnabled(salon::ItemGridRows::kAccessoryCategory));
    for (AccessoryKind kind : {AccessoryKind::Hair, AccessoryKind::Head, AccessoryKind::Face}) {
        ASSERT_NE(stage->accessorySkin(kind), nullptr) << static_cast<int>(kind);
        EXPECT_FALSE(stage->accessorySkin(kind)->isVisible()) << static_cast<int>(kind);
    }
    // The stage's timeline waits on its first frame until the intro.
    EXPECT_EQ(stage->mainTimeline()->currentAnimation(), "");
    EXPECT_FLOAT_EQ(stage->mainTimeline()->currentFrame(), 0.0f);
}

struct GirlCase {
    int stored; // 0: "selecChar" never written
    const char* node;
    std::array<const char*, 6> folders;
};

class GirlDressed : public DressUpTest, public ::testing::WithParamInterface<GirlCase> {};

TEST_P(GirlDressed, showsTheChosenGirlWithHerOwnFolders) {
    const GirlCase& c = GetParam();
    GamePlaySceneDressUp* stage = enter(c.stored);
    ASSERT_NE(stage->girl(), nullptr);
    EXPECT_EQ(stage->girl()->name(), c.node);
    EXPECT_TRUE(stage->girl()->isVisible());
    for (const char* other : {"Girl1", "Girl2", "Girl3"})
        if (std::string(other) != c.node) {
            EXPECT_FALSE(stage->layout()->getChildByName(other)->isVisible()) << other;
        }
    ASSERT_NE(stage->girlTimeline(), nullptr);
    EXPECT_EQ(stage->girlTimeline()->target(), stage->girl());
    EXPECT_EQ(stage->girlTimeline()->currentAnimation(), "Breathing");
    EXPECT_TRUE(stage->girlTimeline()->isLooping());
    for (int category = 0; category < 6; ++category) {
        EXPECT_EQ(grid(stage).bigPicture(category, 4), std::string(c.folders[category]) + "4.png") << category;
        EXPECT_EQ(grid(stage).smallPicture(category, 4), std::string(c.folders[category]) + "Small/4.png") << category;
        // The target skins are her own, under her bones.
        const engine::Node* skin = grid(stage).targetSkin(category);
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->parent()->parent()->parent(), stage->girl()) << category;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, GirlDressed,
    ::testing::Values(
        GirlCase{1, "Girl1", {"DressUp/1/", "DressUp/2/", "DressUp/3/", "DressUp/4/", "DressUp/5/", "DressUp/6/"}},
        GirlCase{2, "Girl3", {"DressUp/G1/", "DressUp/G2/", "DressUp/G3/", "DressUp/G4/", "DressUp/5/", "DressUp/6/"}},
        // The girl of choice 3 wears the trousers and shoes of girl 1.
        GirlCase{3, "Girl2", {"DressUp/111/", "DressUp/2/", "DressUp/333/", "DressUp/4/", "DressUp/5/", "DressUp/6/"}},
        GirlCase{0, "Girl2", {"DressUp/111/", "DressUp/2/", "DressUp/333/", "DressUp/4/", "DressUp/5/", "DressUp/6/"}}),
    [](const auto& info) {
        return info.param.stored ? "choice" + std::to_string(info.param.stored) : std::string("absent");
    });

TEST_F(DressUpTest, introSlidesTheColumnInAfterOneSecondAndWakesTheCategoriesAfterTwo) {
    GamePlaySceneDressUp* stage = enter();
    EXPECT_EQ(playsOf(GamePlaySceneDressUp::kIntroSound), 1u);
    frames(test::kGridInFrames - 3);
    EXPECT_EQ(stage->mainTimeline()->currentAnimation(), "");
    frames(3);
    EXPECT_EQ(stage->mainTimeline()->currentAnimation(), "gridIn");
    EXPECT_FALSE(stage->mainTimeline()->isLooping());

    // Before the second second is out, a category button only makes the touch sound.
    tapOn(grid(stage).categoryButton(0));
    EXPECT_FALSE(grid(stage).isOpen());
    EXPECT_FALSE(stage->isBusy());
    for (int c = 0; c < 6; ++c) EXPECT_FALSE(grid(stage).isEnabled(c)) << c;

    frames(test::kAwakeFrames - test::kGridInFrames - 1);
    EXPECT_EQ(stage->mainTimeline()->currentAnimation(), "Blink");
    EXPECT_TRUE(stage->mainTimeline()->isLooping());
    for (int c = 0; c < 6; ++c) EXPECT_TRUE(grid(stage).isEnabled(c)) << c;
    tapOn(grid(stage).categoryButton(0));
    EXPECT_TRUE(grid(stage).isOpen());
    EXPECT_TRUE(stage->isBusy());
}

TEST_F(DressUpTest, allSixCategoriesBringTheEndPopupUpAndSixMoreBringItAgain) {
    GamePlaySceneDressUp* stage = enterReady();
    for (int c = 0; c < 5; ++c) apply(stage, c);
    EXPECT_FALSE(stage->endPopup()->isVisible());
    EXPECT_EQ(playsOf(GamePlaySceneDressUp::kPopupSound), 0u);
    EXPECT_FALSE(stage->popupButtonsEnabled());

    clearEvents();
    apply(stage, 5);
    EXPECT_TRUE(stage->endPopup()->isVisible());
    EXPECT_EQ(playsOf(GamePlaySceneDressUp::kPopupSound), 1u);
    EXPECT_TRUE(stage->popupButtonsEnabled());
    // "done" is asked for and replaced in the same step by "button", which keeps looping.
    const std::vector<Json> asked = eventsOf("animation", {{"node", "DressUp"}});
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[asked.size() - 2]["name"], "done");
    EXPECT_EQ(asked.back()["name"], "button");
    EXPECT_EQ(asked[asked.size() - 2]["f"], asked.back()["f"]);
    EXPECT_EQ(stage->mainTimeline()->currentAnimation(), "button");
    EXPECT_TRUE(stage->mainTimeline()->isLooping());
    for (int c = 0; c < 6; ++c) EXPECT_FALSE(grid(stage).isApplied(c)) << c;

    // The popup stays up; the grid still dresses her, and six more bring the popup again.
    for (int c = 0; c < 5; ++c) apply(stage, c, 1, 2);
    EXPECT_EQ(playsOf(GamePlaySceneDressUp::kPopupSound), 1u);
    apply(stage, 5, 1, 2);
    EXPECT_EQ(playsOf(GamePlaySceneDressUp::kPopupSound), 2u);
    EXPECT_TRUE(stage->endPopup()->isVisible());
}

// The seventh category: one accessory of each kind on her at once. Taps in turn (item 1..12 of the
// accessories' grid), and what she wears after each: the picture on the skin of each kind (empty:
// hidden), as the stage and her makeover keep it.
TEST_F(DressUpTest, accessoriesAreWornOneOfEachKindReplacedAndTakenOff) {
    salon::Makeover& record = salon::Makeover::current();
    record.start(1);
    GamePlaySceneDressUp* stage = enterReady(1);
    ASSERT_NE(stage, nullptr);
    struct Tap {
        int item;
        const char* hair; // DressUp/7/<n>.png worn of each kind after the tap
        const char* head;
        const char* face;
        bool flies; // false: the tap took the worn one off
    } taps[] = {
        {1, "1", "", "", true},     // a bow
        {6, "1", "6", "", true},    // a crown: another kind, both worn
        {8, "1", "6", "8", true},   // sunglasses
        {4, "4", "6", "8", true},   // a flower takes the bow's place
        {9, "4", "6", "9", true},   // round glasses for the sunglasses
        {6, "4", "", "9", false},   // the crown she wears comes off
        {5, "4", "5", "9", true},   // a sun hat
        {10, "4", "5", "10", true}, // a star on her cheek
        {10, "4", "5", "", false},  // and off again
        {12, "4", "5", "12", true}, // a heart instead
    };
    const std::array<AccessoryKind, 3> kinds{AccessoryKind::Hair, AccessoryKind::Head, AccessoryKind::Face};
    auto worn = [](const char* n) { return *n ? "DressUp/7/" + std::string(n) + ".png" : std::string(); };
    for (const Tap& t : taps) {
        SCOPED_TRACE("item " + std::to_string(t.item));
        clearEvents();
        tapAccessory(stage, t.item);
        std::size_t taken = 0;
        for (const Json& e : eventsOf("effect", {{"op", "play"}}))
            if (e.value("file", "").rfind("sounds/DressUpApply/", 0) == 0) ++taken;
        EXPECT_EQ(taken, t.flies ? 1u : 0u) << "the taking sound only when it flies";
        const std::array<std::string, 3> expected{worn(t.hair), worn(t.head), worn(t.face)};
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            engine::Sprite* skin = stage->accessorySkin(kinds[k]);
            ASSERT_NE(skin, nullptr);
            EXPECT_EQ(skin->isVisible(), !expected[k].empty()) << "kind " << k;
            if (!expected[k].empty()) {
                EXPECT_EQ(skin->pictureName(), expected[k]) << "kind " << k;
            }
            EXPECT_EQ(stage->accessories()[k], expected[k]) << "kind " << k;
            EXPECT_EQ(record.look().accessories[k], expected[k]) << "kind " << k;
        }
        // The garments' record is left alone, and the accessories never bring the popup.
        EXPECT_EQ(record.look().clothes, (std::array<std::string, 6>{}));
        EXPECT_FALSE(stage->endPopup()->isVisible());
    }
}

// The six garments alone bring the popup, whether the accessories came first, between or after.
TEST_F(DressUpTest, theAccessoriesNeitherHoldThePopupBackNorBringIt) {
    GamePlaySceneDressUp* stage = enterReady();
    tapAccessory(stage, 2);
    for (int c = 0; c < 5; ++c) apply(stage, c);
    tapAccessory(stage, 7);
    EXPECT_FALSE(stage->endPopup()->isVisible());
    EXPECT_EQ(playsOf(GamePlaySceneDressUp::kPopupSound), 0u);
    apply(stage, 5);
    EXPECT_TRUE(stage->endPopup()->isVisible());
    EXPECT_EQ(playsOf(GamePlaySceneDressUp::kPopupSound), 1u);
    tapAccessory(stage, 11);
    EXPECT_EQ(playsOf(GamePlaySceneDressUp::kPopupSound), 1u) << "an accessory after the popup brings no second one";
    // The accessories' four pages go round; a garment opened afterwards shows its first page.
    EXPECT_EQ(grid(stage).currentPage(), 3);
    apply(stage, 0, 1, 0);
    EXPECT_EQ(grid(stage).currentPage(), 1);
}

struct PopupButtonCase {
    const char* name;
    engine::Node* (GamePlaySceneDressUp::*button)() const;
};

class PopupButton : public DressUpTest, public ::testing::WithParamInterface<PopupButtonCase> {};

TEST_P(PopupButton, doesNothingBeforeThePopupCameUp) {
    GamePlaySceneDressUp* stage = enterReady();
    for (int c = 0; c < 5; ++c) apply(stage, c);
    clearEvents();
    tap(centreOf((stage->*GetParam().button)()));
    frames(test::kFadeFrames);
    EXPECT_EQ(running<GamePlaySceneDressUp>(), stage);
    EXPECT_EQ(countOf("scene", {{"event", "exit"}}), 0u);
    EXPECT_FALSE(stage->isLeaving());
}

INSTANTIATE_TEST_SUITE_P(Buttons, PopupButton,
                         ::testing::Values(PopupButtonCase{"home1", &GamePlaySceneDressUp::popupHomeButton},
                                           PopupButtonCase{"replay", &GamePlaySceneDressUp::replayButton}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DressUpTest, popupHomeLeadsSilentlyToTheTitle) {
    GamePlaySceneDressUp* stage = enterReady();
    dressCompletely(stage);
    stage->runAction(engine::Wait::create(100));
    clearEvents();
    tapOn(stage->popupHomeButton());
    EXPECT_TRUE(stage->isLeaving());
    EXPECT_EQ(stage->runningActionCount(), 0u);
    // The touch's own sound, then every effect stops and nothing more plays on the way out.
    const long stopAll = indexOf("effect", {{"op", "stop-all"}});
    ASSERT_GE(stopAll, 0);
    EXPECT_EQ(countOf("effect", {{"op", "play"}}), 1u);
    EXPECT_LT(indexOf("effect", {{"op", "play"}, {"file", "sounds/selection.mp3"}}), stopAll);
    frames(test::kFadeFrames);
    EXPECT_NE(running<salon::MainMenu>(), nullptr);
}

TEST_F(DressUpTest, replayStartsAFreshStageWithTheSameGirl) {
    GamePlaySceneDressUp* stage = enterReady(1);
    const std::string shirtAsLaidOut = grid(stage).targetSkin(0)->pictureName();
    dressCompletely(stage);
    ASSERT_NE(grid(stage).targetSkin(0)->pictureName(), shirtAsLaidOut);
    clearEvents();
    tapOn(stage->replayButton());
    EXPECT_EQ(stage->runningActionCount(), 0u);
    EXPECT_EQ(countOf("effect", {{"op", "play"}}), 1u);
    frames(test::kFadeFrames);

    GamePlaySceneDressUp* fresh = running<GamePlaySceneDressUp>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(countOf("scene", {{"name", "GamePlaySceneDressUp"}, {"event", "enter"}}), 1u);
    EXPECT_EQ(fresh->girl()->name(), "Girl1");
    EXPECT_FALSE(fresh->endPopup()->isVisible());
    EXPECT_FALSE(fresh->popupButtonsEnabled());
    EXPECT_EQ(grid(fresh).targetSkin(0)->pictureName(), shirtAsLaidOut);
    for (int c = 0; c < 6; ++c) EXPECT_FALSE(grid(fresh).isApplied(c)) << c;
    // The fresh stage runs its own loading step.
    EXPECT_EQ(countOf("bridge", {{"method", "loadAd"}, {"args", Json::array({2})}}), 1u);
}

TEST_F(DressUpTest, homeLeadsToTheSelectionWithTheSelectionSound) {
    GamePlaySceneDressUp* stage = enterReady();
    stage->runAction(engine::Wait::create(100));
    clearEvents();
    tapOn(stage->homeButton());
    EXPECT_EQ(stage->runningActionCount(), 0u);
    EXPECT_EQ(writesOf("HandPointerPosition"), std::vector<Json>{1});
    const long stopAll = indexOf("effect", {{"op", "stop-all"}});
    ASSERT_GE(stopAll, 0);
    EXPECT_GT(countOf("effect", {{"op", "play"}, {"file", "sounds/selection.mp3"}}), 1u);
    // Nothing of the stage starts in the touch that leaves it.
    EXPECT_FALSE(stage->isCapturing());
    frames(test::kFadeFrames);
    EXPECT_NE(running<salon::GamePlaySceneLevelSelection>(), nullptr);
}

TEST_F(DressUpTest, aClosedTouchGateIgnoresEveryButton) {
    GamePlaySceneDressUp* stage = enterReady();
    dressCompletely(stage);
    Flags::touchState.set(false);
    clearEvents();
    for (engine::Node* button :
         {static_cast<engine::Node*>(stage->captureButton()), grid(stage).categoryButton(2), stage->popupHomeButton(),
          stage->replayButton(), static_cast<engine::Node*>(stage->homeButton())})
        tapOn(button);
    frames(test::kFadeFrames);
    EXPECT_EQ(running<GamePlaySceneDressUp>(), stage);
    EXPECT_EQ(countOf("effect", {{"op", "play"}}), 0u);
    EXPECT_FALSE(stage->isCapturing());
    EXPECT_FALSE(grid(stage).isOpen());
}

TEST_F(DressUpTest, backKeyOpensTheExitDialogAndTheStageWaitsTillItClosed) {
    GamePlaySceneDressUp* stage = enterReady();
    auto backKey = [] {
        director().eventDispatcher().dispatchKey(engine::KeyCode::Back, true);
        director().eventDispatcher().dispatchKey(engine::KeyCode::Back, false);
    };
    frames(30); // the dialog ignores input for its first second
    backKey();
    EXPECT_FALSE(gateOpen());
    tapOn(grid(stage).categoryButton(1));
    EXPECT_FALSE(grid(stage).isOpen());
    backKey();
    frames(44); // the gate reopens 1.5 s after the close
    tapOn(grid(stage).categoryButton(1));
    EXPECT_FALSE(grid(stage).isOpen());
    frames(2);
    tapOn(grid(stage).categoryButton(1));
    EXPECT_TRUE(grid(stage).isOpen());
    EXPECT_EQ(grid(stage).currentCategory(), 1);
}

// --- the visit's record ---

// She comes with her cut, colour and make-up; her outfit starts anew, also when she is dressed
// again, while the rest stays on her.
TEST_F(DressUpTest, sheComesMadeUpAndHerOutfitStartsAnewEachTime) {
    salon::Makeover& record = salon::Makeover::current();
    record.start(3);
    record.recordCut();
    record.recordHairColour(6);
    const char* const makeUp[] = {"MakeUp/1/4.png", "MakeUp/2/2.png", "MakeUp/3/5.png", "MakeUp/4/3.png",
                                  "MakeUp/5/6.png"};
    for (int c = 0; c < 5; ++c) record.recordMakeUp(c, makeUp[c]);
    record.recordClothes(0, "DressUp/111/5.png"); // left by an earlier visit of the stage

    auto checkFace = [&](GamePlaySceneDressUp* stage) {
        EXPECT_EQ(salon::Makeover::hairOf(stage->girl())->pictureName(), "hair/2/6.png");
        for (int c = 0; c < 5; ++c) {
            auto* skin = dynamic_cast<engine::Sprite*>(
                stage->girl()->getChildByPath(salon::Makeover::makeUpSkinPath(c)));
            ASSERT_NE(skin, nullptr) << c;
            EXPECT_EQ(skin->pictureName(), makeUp[c]);
            EXPECT_TRUE(skin->isVisible()) << c;
        }
    };
    GamePlaySceneDressUp* stage = enterReady(3);
    ASSERT_NE(stage, nullptr);
    checkFace(stage);
    EXPECT_EQ(record.look().clothes, (std::array<std::string, 6>{}));
    const std::string shirtAsLaidOut = grid(stage).targetSkin(0)->pictureName();
    EXPECT_EQ(shirtAsLaidOut, "Armatures/girl2/stage/shirt.png");
    tapAccessory(stage, 3);
    EXPECT_EQ(record.look().accessories[0], "DressUp/7/3.png");
    dressCompletely(stage);
    EXPECT_EQ(record.look().clothes,
              (std::array<std::string, 6>{"DressUp/111/1.png", "DressUp/2/1.png", "DressUp/333/1.png",
                                          "DressUp/4/1.png", "DressUp/5/1.png", "DressUp/6/1.png"}));

    tapOn(stage->replayButton());
    frames(test::kFadeFrames);
    GamePlaySceneDressUp* fresh = running<GamePlaySceneDressUp>();
    ASSERT_NE(fresh, nullptr);
    checkFace(fresh);
    EXPECT_EQ(grid(fresh).targetSkin(0)->pictureName(), shirtAsLaidOut);
    EXPECT_EQ(record.look().clothes, (std::array<std::string, 6>{}));
    EXPECT_EQ(record.look().hairColour, 6);
    // Dressed again, she starts with no accessory either.
    EXPECT_EQ(record.look().accessories, (salon::MakeoverLook::Accessories{}));
    for (AccessoryKind kind : {AccessoryKind::Hair, AccessoryKind::Head, AccessoryKind::Face})
        EXPECT_FALSE(fresh->accessorySkin(kind)->isVisible());
}

// Every cell of the open grid lies inside the screen, for each girl's items, on every page of every
// category, with a few points to spare: a cell flush with the screen's edge reads as cut off.
// A child who cannot read finds her way by the hint hand: it taps the first category not yet on
// her, then (the grid in) its first item, and nothing while the grid slides or the item flies; it
// keeps away from the picture, and once she is dressed the end popup takes over.
TEST_F(DressUpTest, theHintHandShowsEveryTapInTurnAndGoesOnceSheIsDressed) {
    GamePlaySceneDressUp* stage = enter();
    const salon::TapHint& hint = grid(stage).hint();
    EXPECT_FALSE(watchHint(hint, nullptr, 20).shown) << "before the categories answer";
    frames(test::kAwakeFrames - 20);
    HintWatch watch = watchHint(hint, grid(stage).categoryButton(0), 75);
    EXPECT_TRUE(watch.shown);
    EXPECT_FALSE(watch.elsewhere);

    tapOn(grid(stage).categoryButton(0));
    EXPECT_FALSE(watchHint(hint, nullptr, test::kSlideFrames - 4).shown) << "while the grid slides in";
    frames(3);
    watch = watchHint(hint, grid(stage).gridItem(0, 0, 0), 75);
    EXPECT_TRUE(watch.shown);
    EXPECT_FALSE(watch.elsewhere);
    tapOn(grid(stage).nextPageButton());
    watch = watchHint(hint, grid(stage).gridItem(0, 1, 0), 75);
    EXPECT_TRUE(watch.shown);
    EXPECT_FALSE(watch.elsewhere) << "the item of the page she turned to";

    tapOn(grid(stage).gridItem(0, 1, 0));
    EXPECT_FALSE(watchHint(hint, nullptr, test::kFlightFrames - 4).shown) << "while the item flies";
    frames(3);
    watch = watchHint(hint, grid(stage).categoryButton(1), 75);
    EXPECT_TRUE(watch.shown);
    EXPECT_FALSE(watch.elsewhere) << "the next category not yet on her";

    for (int c = 1; c < grid(stage).row().categoryCount; ++c) apply(stage, c);
    ASSERT_TRUE(stage->endPopup()->isVisible());
    EXPECT_FALSE(watchHint(hint, nullptr, 75).shown) << "the end popup shows what comes next";
}

TEST_F(DressUpTest, everyCellOfTheOpenGridStaysInsideTheScreen) {
    constexpr float kMargin = 4.0f;
    for (int girl = 1; girl <= 3; ++girl) {
        GamePlaySceneDressUp* stage = enterReady(girl);
        const salon::ItemGrid& g = grid(stage);
        for (int c = 0; c < g.row().categoryCount; ++c) {
            tapOn(g.categoryButton(c));
            frames(test::kSlideFrames);
            for (int p = 0; p < g.row().pageCount; ++p) {
                for (int guard = 0; g.currentPage() != p && guard < 4; ++guard) {
                    tapOn(g.nextPageButton());
                    frames(1);
                }
                for (int s = 0; s < g.row().itemsPerPage; ++s) {
                    SCOPED_TRACE(testing::Message()
                                 << "girl " << girl << " category " << c << " page " << p << " slot " << s);
                    const engine::Sprite* item = g.gridItem(c, p, s);
                    ASSERT_TRUE(item->isVisible());
                    expectInsideTheScreen(item, kMargin);
                }
            }
        }
    }
}

} // namespace
