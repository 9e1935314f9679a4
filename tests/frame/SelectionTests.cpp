// The character selection stage: set-up and entry values, the intro, a girl chosen (stored value,
// the girl the next stage shows, written before that stage's set-up), the home button to the
// title and its precedence over a girl, overlapping girls, and choices outside 1..3 as read later.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "StageFixture.h"
#include "engine/io/FileUtils.h"
#include "engine/layout/Timeline.h"
#include "engine/render/sdl/PngFile.h"
#include "engine/actions/Actions.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/dialogs/exitMenu.h"
#include "game/scenes/GamePlaySceneLevelSelection.h"
#include "game/scenes/GamePlaySceneHairSpa.h"
#include "game/scenes/MainMenu.h"

namespace {

using test::Json;

using salon::GamePlaySceneHairSpa;
using salon::GamePlaySceneLevelSelection;
namespace Flags = salon::Flags;

// Drives the character selection stage through real frames and taps, then judges it by the running
// scene, its nodes and the recorded trace of store writes, effects and bridge calls. Tests begin
// with the fixture's entry helper, which closes the touch gate before the scene starts, because
// the stage's own entry is expected to open it again. Many then clear the trace, so that later
// counts and orders come from the tap alone, and run the fade's frames before asking which layer
// is running. The frame test instead measures the girls' opaque pixels in card coordinates, and
// the last suite skips the selection and starts the next stage on a stored value.
class SelectionTest : public test::StageFixture {
protected:
    GamePlaySceneLevelSelection* enter() {
        Flags::touchState.set(false);
        start(GamePlaySceneLevelSelection::createScene());
        return running<GamePlaySceneLevelSelection>();
    }
};

// The box (in `space`'s coordinates) of what the visible pictures under `node` draw: each
// picture's opaque pixels, not its whole rectangle (the pictures keep a transparent margin).
struct DrawnBox {
    // The limits start inside out, so the first corner added replaces all four. Until then maxX is
    // below minX, which is how any() recognises an empty box.
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    bool any() const { return maxX >= minX; }
};
// The opaque part of a picture file, in its node's content coordinates (y up).
engine::Rect opaquePart(const std::string& picture) {
    // Kept for the whole test program, since scanning every pixel of each picture on each of 120
    // frames would be slow. A picture that can't be found or read is remembered too, as an empty
    // rectangle.
    static std::map<std::string, engine::Rect> known;
    if (auto it = known.find(picture); it != known.end()) return it->second;
    engine::Rect part{0, 0, 0, 0};
    std::string reason;
    const auto path = engine::FileUtils::instance().resolve(picture);
    const std::optional<engine::Image> image = path ? engine::readPngFile(*path, reason) : std::nullopt;
    if (image) {
        // The starting bounds are reversed, so x1 stays -1 when no pixel counts and the part
        // remains empty.
        int x0 = image->width, x1 = -1, y0 = image->height, y1 = -1;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                if (image->pixel(x, y)[3] > 32) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        // Image rows run downwards while node coordinates run upwards, so the lowest opaque row
        // gives the rectangle's y. In a picture 100 high with opaque rows 10 to 29, y is 100 - 1 -
        // 29 = 70 and the height is 20, so the part spans 70 to 90. The + 1 counts both end
        // pixels.
        if (x1 >= x0)
            part = engine::Rect{static_cast<float>(x0), static_cast<float>(image->height - 1 - y1),
                                static_cast<float>(x1 - x0 + 1), static_cast<float>(y1 - y0 + 1)};
    }
    known[picture] = part;
    return part;
}
// Grows the box by walking the tree. An invisible node ends the walk for its whole subtree,
// whereas a sprite with zero opacity drops only its own picture and its children are still
// visited.
void addDrawnBox(const engine::Node* node, const engine::Node* space, DrawnBox& box) {
    if (!node->isVisible()) return;
    if (const auto* sprite = dynamic_cast<const engine::Sprite*>(node); sprite && sprite->opacity() > 0) {
        const engine::Rect own = opaquePart(sprite->pictureName());
        if (own.size.width > 0) {
            // All four corners are needed because a rotated sprite's lowest corner need not be its
            // own minimum. The result encloses the turned rectangle, so it may be slightly larger
            // than the pixels drawn but not smaller.
            for (const engine::Vec2 corner :
                 {engine::Vec2{own.minX(), own.minY()}, engine::Vec2{own.maxX(), own.minY()},
                  engine::Vec2{own.minX(), own.maxY()}, engine::Vec2{own.maxX(), own.maxY()}}) {
                // Going through world space and back into the card's space cancels the card's own
                // scaling, so its pulse doesn't shift the limits the girl is compared with.
                const engine::Vec2 at = space->convertToNodeSpace(sprite->convertToWorldSpace(corner));
                box.minX = std::min(box.minX, at.x);
                box.minY = std::min(box.minY, at.y);
                box.maxX = std::max(box.maxX, at.x);
                box.maxY = std::max(box.maxY, at.y);
            }
        }
    }
    for (const engine::Node* child : node->children()) addDrawnBox(child, space, box);
}

// Each girl breathes inside her card's inner frame (16 points in from the card picture's edges):
// her hair, puffs and bows never cross its line, over the whole breathing and the cards' own pulse.
TEST_F(SelectionTest, everyGirlStaysInsideHerCardsFrameWhileSheBreathes) {
    GamePlaySceneLevelSelection* stage = enter();
    ASSERT_NE(stage, nullptr);
    constexpr float kFrame = 16;
    // At the 30 frames a second implied by the fade constant, this watches four seconds of
    // movement.
    for (int frame = 0; frame < 120; ++frame) {
        frames(1);
        for (const char* name : {"g1", "g2", "g3"}) {
            const engine::Node* card = stage->layout()->getChildByName(name);
            ASSERT_NE(card, nullptr);
            const engine::Node* girl = card->getChildByName("girl");
            ASSERT_NE(girl, nullptr);
            DrawnBox drawn;
            addDrawnBox(girl, card, drawn);
            // An empty box would pass every limit below, as its minX is 1e9 and its maxX and maxY
            // are -1e9. This check keeps a missing picture from counting as a success.
            ASSERT_TRUE(drawn.any()) << name;
            const engine::Size size = card->contentSize();
            EXPECT_GE(drawn.minX, kFrame) << name << " frame " << frame;
            EXPECT_LE(drawn.maxX, size.width - kFrame) << name << " frame " << frame;
            EXPECT_LE(drawn.maxY, size.height - kFrame) << name << " frame " << frame;
        }
    }
}

TEST_F(SelectionTest, setUpAndEntryFollowTheFrameRow) {
    GamePlaySceneLevelSelection* stage = enter();
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(logged("character Selected is  = 0"));
    EXPECT_EQ(countOf("bridge", {{"method", "showAd"}, {"args", Json::array({1})}}), 1u);
    ASSERT_NE(stage->layout(), nullptr);
    EXPECT_EQ(stage->layout()->parent(), stage);
    EXPECT_EQ(stage->layout()->localZOrder(), 0);
    for (engine::Node* girl : {stage->firstGirl(), stage->secondGirl(), stage->thirdGirl()}) {
        ASSERT_NE(girl, nullptr);
        EXPECT_EQ(girl->parent(), stage->layout());
    }
    // Its frame row (positions and z-orders of the frame's nodes: the frame tests' StageEntry).
    EXPECT_EQ(&stage->frame(), &salon::StageFrames::selection);
    EXPECT_NE(stage->homeButton(), nullptr);
    EXPECT_EQ(stage->nextButton(), nullptr);
    EXPECT_FALSE(stage->fingerParticle()->isActive());
    ASSERT_NE(stage->exitDialog(), nullptr);
    EXPECT_FALSE(stage->isBusy());
    // The entry's dialog opened the gate that "Play" closed.
    EXPECT_EQ(writesOf("touchState"), (std::vector<Json>{false, true}));
}

TEST_F(SelectionTest, introLoopsAni1AndSpeaksAfterHalfASecond) {
    GamePlaySceneLevelSelection* stage = enter();
    clearEvents();
    // Entering has already run one frame, so this reaches frame 14, about 0.47 s, just before the
    // voice is due. Three more reach frame 17, about 0.57 s, just after it.
    frames(13);
    EXPECT_EQ(playsOf(GamePlaySceneLevelSelection::kIntroVoice), 0u);
    frames(3);
    EXPECT_EQ(playsOf(GamePlaySceneLevelSelection::kIntroVoice), 1u);
    EXPECT_EQ(stage->mainTimeline()->currentAnimation(), "ani1");
    EXPECT_TRUE(stage->mainTimeline()->isLooping());
}

// The stored number and the shown number are kept apart because they differ for two of the girls:
// the second card stores 2 but leads to girl 3, and the third stores 3 but leads to girl 2.
struct GirlCase {
    const char* node;
    int stored;
    int girlShown; // the number in the files of the girl the next stage shows
};

class GirlChosen : public SelectionTest, public ::testing::WithParamInterface<GirlCase> {};

TEST_P(GirlChosen, storesTheChoiceAndTheNextStageShowsHer) {
    const GirlCase& c = GetParam();
    GamePlaySceneLevelSelection* stage = enter();
    clearEvents();
    tap(centreOf(stage->layout()->getChildByName(c.node)));

    EXPECT_EQ(writesOf("selecChar"), std::vector<Json>{c.stored});
    // Written before the next stage's set-up, which runs in the same touch.
    const long stored = indexOf("store", {{"key", "selecChar"}});
    const long nextSetUp = indexOf("bridge", {{"method", "hideAd"}});
    // Without this, a set-up that never ran could not be told apart from one in the wrong order.
    ASSERT_GE(nextSetUp, 0);
    EXPECT_LT(stored, nextSetUp);
    // The order matters because a stop-all after the tap's sound would cut that sound off.
    EXPECT_LT(indexOf("effect", {{"op", "stop-all"}}),
              indexOf("effect", {{"op", "play"}, {"file", "sounds/selection.mp3"}}));

    frames(test::kFadeFrames);
    GamePlaySceneHairSpa* spa = running<GamePlaySceneHairSpa>();
    ASSERT_NE(spa, nullptr);
    EXPECT_EQ(spa->girlNumber(), c.girlShown);
}

INSTANTIATE_TEST_SUITE_P(Girls, GirlChosen,
                         ::testing::Values(GirlCase{"g1", 1, 1}, GirlCase{"g2", 2, 3}, GirlCase{"g3", 3, 2}),
                         [](const auto& info) { return std::string(info.param.node); });

TEST_F(SelectionTest, newChoiceOverwritesTheOldOne) {
    Flags::selecChar.set(3);
    GamePlaySceneLevelSelection* stage = enter();
    tap(centreOf(stage->firstGirl()));
    EXPECT_EQ(Flags::selecChar.get(), 1);
}

// A choice starts her visit afresh, whatever the last visit left (another girl's, or her own).
TEST_P(GirlChosen, startsAnEmptyMakeoverForHer) {
    const GirlCase& c = GetParam();
    // Includes the girl's own number, so choosing the same girl again must also clear her earlier
    // visit.
    for (const int last : {1, 2, 3}) {
        salon::Makeover& record = salon::Makeover::current();
        record.start(last);
        // Fills several parts of the record, so that anything left over makes the look differ from
        // a fresh one.
        record.recordCut();
        record.recordHairColour(4);
        record.recordMakeUp(0, "MakeUp/1/2.png");
        record.recordClothes(1, "DressUp/2/3.png");
        GamePlaySceneLevelSelection* stage = enter();
        tap(centreOf(stage->layout()->getChildByName(c.node)));
        salon::MakeoverLook fresh;
        // The record holds the stored choice, not the number of the girl shown.
        fresh.girl = c.stored;
        EXPECT_EQ(record.look(), fresh) << "after a visit of " << last;
        // Lets the scene change finish before the director is reset, so the next round can again
        // run its scene as the first one.
        frames(test::kFadeFrames);
        director().reset();
    }
}

TEST_F(SelectionTest, homeGoesBackToTheTitle) {
    GamePlaySceneLevelSelection* stage = enter();
    // A wait of 100 seconds can't end by itself during the test, so a count of zero after the tap
    // proves that the button stopped the layer's actions.
    stage->runAction(engine::Wait::create(100));
    clearEvents();
    tap(centreOf(stage->homeButton()));
    EXPECT_EQ(stage->runningActionCount(), 0u);
    EXPECT_TRUE(writesOf("selecChar").empty());
    EXPECT_LT(indexOf("effect", {{"op", "stop-all"}}),
              indexOf("effect", {{"op", "play"}, {"file", "sounds/selection.mp3"}}));
    frames(test::kFadeFrames);
    EXPECT_NE(running<salon::MainMenu>(), nullptr);
}

TEST_F(SelectionTest, homeWinsOverAGirlUnderIt) {
    GamePlaySceneLevelSelection* stage = enter();
    // Puts the girl at the point tapped next, which the home button also covers, so both could
    // claim the touch.
    stage->firstGirl()->setPosition(63, 790);
    tap({63, 790});
    EXPECT_TRUE(writesOf("selecChar").empty());
    frames(test::kFadeFrames);
    EXPECT_NE(running<salon::MainMenu>(), nullptr);
}

struct OverlapCase {
    const char* name;
    const char* moved; // put onto "onto"
    const char* onto;
    int stored;
};

class OverlappingGirls : public SelectionTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(OverlappingGirls, lowerNumberWins) {
    const OverlapCase& c = GetParam();
    GamePlaySceneLevelSelection* stage = enter();
    engine::Node* onto = stage->layout()->getChildByName(c.onto);
    // Both girls are children of the layout, so copying the position places one over the other
    // without any conversion.
    stage->layout()->getChildByName(c.moved)->setPosition(onto->position());
    tap(centreOf(onto));
    EXPECT_EQ(writesOf("selecChar"), std::vector<Json>{c.stored});
}

// The winner is the moved girl in one pair and the one left in place in the others, so the result
// can't come from which of them was moved.
INSTANTIATE_TEST_SUITE_P(Pairs, OverlappingGirls,
                         ::testing::Values(OverlapCase{"g2OntoG1", "g2", "g1", 1},
                                           OverlapCase{"g1OntoG3", "g1", "g3", 1},
                                           OverlapCase{"g3OntoG2", "g3", "g2", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionTest, touchOutsideEveryGirlOnlyStartsHearts) {
    GamePlaySceneLevelSelection* stage = enter();
    // Drops the entry's events, so the zero plays expected below concern this tap only.
    clearEvents();
    tap({320, 80});
    EXPECT_TRUE(writesOf("selecChar").empty());
    EXPECT_EQ(countOf("particle", {{"op", "burst"}, {"x", 320.0}, {"y", 80.0}}), 1u);
    EXPECT_EQ(countOf("effect", {{"op", "play"}}), 0u);
    EXPECT_EQ(running<GamePlaySceneLevelSelection>(), stage);
}

TEST_F(SelectionTest, girlCannotBeChosenWhileTheDialogIsOpen) {
    GamePlaySceneLevelSelection* stage = enter();
    backKey();
    // Gives the dialog time to open before the tap, about two thirds of a second.
    frames(20);
    tap(centreOf(stage->firstGirl()));
    EXPECT_TRUE(writesOf("selecChar").empty());
}

// The pair holds the stored value first, then the number of the girl the next stage must show.
class StoredChoice : public SelectionTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(StoredChoice, nextStageReadsItThroughTheOneMapping) {
    // Must be set before the scene is created, since the stage takes its girl from this value
    // without passing through the selection.
    Flags::selecChar.set(GetParam().first);
    start(GamePlaySceneHairSpa::createScene());
    ASSERT_NE(running<GamePlaySceneHairSpa>(), nullptr);
    EXPECT_EQ(running<GamePlaySceneHairSpa>()->girlNumber(), GetParam().second);
}

// Outside 1..3 (only the host side could store such a value) counts as the default 3: girl 2.
INSTANTIATE_TEST_SUITE_P(Values, StoredChoice,
                         ::testing::Values(std::pair{1, 1}, std::pair{2, 3}, std::pair{3, 2}, std::pair{0, 2},
                                           std::pair{4, 2}, std::pair{-1, 2}));

} // namespace
