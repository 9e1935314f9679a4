// The hair colour stage on its real layout, up to the loaded brush: set-up values, the girl table,
// the intro and the timed sequence of every preparation step (animations, bursts, the mixture's
// opacity and the moment the next step opens, frame by frame), the colour pictures for each
// colour and girl, the pour's colour and where it lands, taps out of turn, the buttons that leave from any step, the
// touch gate, the back key and a second visit.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "ColorFixture.h"
#include "game/app/DragTool.h"
#include "engine/layout/Timeline.h"
#include "engine/render/sdl/PngFile.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/scenes/GamePlaySceneMakeUp.h"
#include "game/scenes/MainMenu.h"

namespace {

using salon::GamePlaySceneHairColor;
namespace Flags = salon::Flags;
using namespace test;

// Every accepted touch plays this sound once for the frame, and a tap that an open step takes
// plays it a second time. The tests below read the count as a verdict: one more play means the
// step refused the tap, two more mean it accepted.
constexpr const char* kSelection = "sounds/selection.mp3";

// Adds a search by time to the shared fixture: `m_events` is the recorded log, and each match is
// turned into the frame it was logged in, so a test can compare when things happened as well as
// how often.
class HairColorTest : public ColorFixture {
protected:
    // The frame of the first event at or after index `from` that matches, or -1.
    long frameOf(std::size_t from, const std::string& kind, const Json& fields) const {
        // The scan stops at the first match, so a later repeat goes unnoticed here; callers that
        // need "once" pair this with `countOf`. An event without an "f" field also gives -1, the
        // same answer as no match.
        for (std::size_t i = from; i < m_events.size(); ++i)
            if (matches(m_events[i], kind, fields)) return m_events[i].value("f", -1L);
        return -1;
    }
};

// --- set-up ---

TEST_F(HairColorTest, setUpFollowsTheFrameRowAndTheLayout) {
    GamePlaySceneHairColor* stage = enter();
    // ASSERT rather than EXPECT for pointers: it leaves the test at once, where EXPECT would go on
    // and dereference null in the lines that follow.
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(countOf("bridge", {{"method", "hideAd"}, {"args", Json::array({1})}}), 1u);
    EXPECT_EQ(countOf("bridge", {{"method", "showAd"}}), 0u);

    // Its frame row (positions and z-orders of the frame's nodes: the frame tests' StageEntry).
    EXPECT_EQ(&stage->frame(), &salon::StageFrames::hairColor);
    ASSERT_NE(stage->homeButton(), nullptr);
    ASSERT_NE(stage->nextButton(), nullptr);
    ASSERT_NE(stage->soundButton(), nullptr);
    EXPECT_EQ(stage->exitDialog(), nullptr);
    ASSERT_NE(stage->layout(), nullptr);
    EXPECT_EQ(stage->layout()->parent(), stage);
    EXPECT_EQ(stage->layout()->localZOrder(), 1);
    ASSERT_NE(stage->blackCover(), nullptr);

    // The sparkle plays once at the centre; the six bursts wait there, stopped.
    ASSERT_NE(stage->fingerParticle(), nullptr);
    EXPECT_TRUE(stage->fingerParticle()->isActive());
    // Pairing each system with its file lets one loop check that the accessor returns a system
    // with the common place and z-order, and that the log holds a single "stop" for that file, so
    // no burst is left running by the set-up.
    const std::vector<std::pair<engine::ParticleSystem*, const char*>> bursts = {
        {stage->gridBurst(), "particles/explosionN.plist"},      {stage->colourBurst(), "particles/expN1.plist"},
        {stage->mixedBurst(), "particles/explosion4.plist"},     {stage->pouredBurst(), "particles/explosion1.plist"},
        {stage->colouredBurst(), "particles/explosion_1.plist"}, {stage->endScene(), "particles/endScene.plist"},
    };
    for (const auto& [system, file] : bursts) {
        ASSERT_NE(system, nullptr) << file;
        EXPECT_EQ(system->parent(), stage) << file;
        EXPECT_EQ(system->position(), (engine::Vec2{320, 480})) << file;
        EXPECT_EQ(system->localZOrder(), 6) << file;
        EXPECT_FALSE(system->isActive()) << file;
        EXPECT_EQ(countOf("particle", {{"file", file}, {"op", "stop"}}), 1u) << file;
    }

    // The main timeline holds frame 0; the new hair and the mixture are clear, both brush
    // copies hidden, no step open.
    ASSERT_NE(stage->mainTimeline(), nullptr);
    EXPECT_EQ(stage->mainTimeline()->currentFrame(), 0.0f);
    EXPECT_EQ(stage->mainTimeline()->currentAnimation(), "");
    ASSERT_NE(stage->mixture(), nullptr);
    ASSERT_NE(stage->newHair(), nullptr);
    ASSERT_NE(stage->hair(), nullptr);
    EXPECT_EQ(stage->mixture()->opacity(), 0);
    EXPECT_EQ(stage->newHair()->opacity(), 0);
    EXPECT_TRUE(stage->hair()->isVisible());
    ASSERT_NE(stage->loadedBrush(), nullptr);
    ASSERT_NE(stage->carriedBrush(), nullptr);
    EXPECT_FALSE(stage->loadedBrush()->isVisible());
    EXPECT_FALSE(stage->carriedBrush()->isVisible());
    ASSERT_NE(stage->brush(), nullptr);
    ASSERT_NE(stage->jug(), nullptr);
    ASSERT_NE(stage->bottle(), nullptr);
    ASSERT_NE(stage->hairArea(), nullptr);
    EXPECT_FALSE(stage->bottleTapEnabled());
    // Colour cells are numbered from 1 to 6, as in the picture names, not from 0.
    for (int k = 1; k <= 6; ++k) EXPECT_FALSE(stage->colourEnabled(k)) << k;
    EXPECT_FALSE(stage->jugEnabled());
    EXPECT_FALSE(stage->bottlePourEnabled());
    EXPECT_FALSE(stage->brushEnabled());
    EXPECT_FALSE(stage->brushPickEnabled());
    EXPECT_FALSE(stage->painting());
    EXPECT_EQ(stage->rubCount(), 0);
}

// --- the girl table ---

struct GirlCase {
    const char* name;
    // `std::nullopt` differs from a stored 0: the test then skips the write altogether, so the
    // stage meets the flag's own default.
    std::optional<int> stored; // none: "selecChar" never written
    // The girl's number in picture paths and node names. It is not the stored choice: a stored 2
    // gives index 3 and "Girl3", a stored 3 gives index 2 and "Girl2".
    int girlIndex;
    const char* node;
    const char* timelineFile;
};
void PrintTo(const GirlCase& c, std::ostream* os) { *os << c.name; }

class GirlTableTest : public HairColorTest, public ::testing::WithParamInterface<GirlCase> {};

TEST_P(GirlTableTest, storedChoiceShowsOneGirlWithHerOwnPictures) {
    const GirlCase& c = GetParam();
    // Has to come before `enter()`, since the stage picks its girl while it is being set up.
    if (c.stored) Flags::selecChar.set(*c.stored);
    GamePlaySceneHairColor* stage = enter();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->girlIndex(), c.girlIndex);
    ASSERT_NE(stage->girl(), nullptr);
    EXPECT_EQ(stage->girl()->name(), c.node);
    // All three girls must exist in the layout whatever the choice, and the comparison demands
    // visible for the chosen one and hidden for the other two, so two girls shown at once would
    // fail as well.
    for (const char* girl : {"Girl1", "Girl2", "Girl3"}) {
        engine::Node* node = stage->layout()->getChildByName(girl);
        ASSERT_NE(node, nullptr) << girl;
        EXPECT_EQ(node->isVisible(), std::string(girl) == c.node) << girl;
    }
    // Her hair layers are hers, under her hair bone.
    ASSERT_NE(stage->newHair(), nullptr);
    // Comparing node pointers ties the new hair to this girl's own branch of the tree; comparing
    // bone names would not tell her bones from another girl's.
    ASSERT_EQ(stage->girl()->getChildByPath("centerBone/faceBone/hairBone"), stage->newHair()->parent());
    ASSERT_NE(stage->girlTimeline(), nullptr);
    EXPECT_EQ(stage->girlTimeline()->fileName(), c.timelineFile);
    // The folder comes from the mapped index: with 2 stored, cell 1 must show "bottle/3/1.png",
    // not "bottle/2/1.png".
    for (int k = 1; k <= 6; ++k) {
        ASSERT_NE(stage->colourCell(k), nullptr) << k;
        EXPECT_EQ(stage->colourCell(k)->pictureName(),
                  "bottle/" + std::to_string(c.girlIndex) + "/" + std::to_string(k) + ".png")
            << k;
    }
    // She breathes on her own node once the intro starts it.
    waitFor(1.0f);
    EXPECT_EQ(countOf("animation", {{"node", c.node}, {"name", "Breathing"}, {"loop", true}}), 1u);
}

// 2 and 3 are crossed; anything outside 1..3 is the shared mapping's default, as when nothing is stored.
INSTANTIATE_TEST_SUITE_P(Choices, GirlTableTest,
                         ::testing::Values(GirlCase{"none", std::nullopt, 2, "Girl2", "char2_HairColor.csb"},
                                           GirlCase{"one", 1, 1, "Girl1", "Hair_colorG1.csb"},
                                           GirlCase{"two", 2, 3, "Girl3", "char3_HairColor.csb"},
                                           GirlCase{"three", 3, 2, "Girl2", "char2_HairColor.csb"},
                                           GirlCase{"zero", 0, 2, "Girl2", "char2_HairColor.csb"},
                                           GirlCase{"four", 4, 2, "Girl2", "char2_HairColor.csb"},
                                           GirlCase{"negative", -1, 2, "Girl2", "char2_HairColor.csb"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The path functions are static and need no stage, so this is a plain TEST without the fixture.
// The girl number they take is the mapped index, not the stored choice.
TEST(HairColorNames, picturePathsFollowGirlAndColourNumbers) {
    struct Row {
        int girl, colour;
        const char* bottle;
        const char* mixture;
        const char* hair;
    };
    const Row rows[] = {
        {1, 4, "bottle/1/4.png", "mixture/1/4.png", "hair/1/4.png"},
        {3, 1, "bottle/3/1.png", "mixture/3/1.png", "hair/3/1.png"},
        {2, 6, "bottle/2/6.png", "mixture/2/6.png", "hair/2/6.png"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(GamePlaySceneHairColor::bottlePicture(r.girl, r.colour), r.bottle);
        EXPECT_EQ(GamePlaySceneHairColor::mixturePicture(r.girl, r.colour), r.mixture);
        EXPECT_EQ(GamePlaySceneHairColor::hairPicture(r.girl, r.colour), r.hair);
    }
    // Both names of the stage are real: the stage layout and girl 1's own timeline.
    EXPECT_EQ(std::string(GamePlaySceneHairColor::kLayoutFile), "Hair_color_g1.csb");
    EXPECT_EQ(GamePlaySceneHairColor::girlTimelineFile(1), "Hair_colorG1.csb");
    EXPECT_EQ(GamePlaySceneHairColor::girlTimelineFile(2), "char2_HairColor.csb");
    EXPECT_EQ(GamePlaySceneHairColor::girlTimelineFile(3), "char3_HairColor.csb");
}

// --- the timed sequences, frame by frame ---

struct Beat {
    // Decides which fields are compared: an animation is matched by name and loop, a particle by
    // file and the "burst" operation. `loop` is therefore ignored in the particle rows.
    const char* kind; // "animation" or "particle" (a burst)
    const char* name; // animation name or particle file
    bool loop;
    float at; // seconds from the tap
};

// One expected step of the mixture's opacity: the value it has after the change, and the seconds
// from the start of the sequence at which it changes.
struct Opacity {
    float at;
    int value;
};

using Flag = std::function<bool(const GamePlaySceneHairColor*)>;
using Target = std::function<engine::Node*(const GamePlaySceneHairColor*)>;

// One preparation step as a row. The rows form a chain, because the flag a row opens is the one
// the following row closes: the intro opens the bottle tap, which openGrid closes while opening
// the colours, and so on to the brush pick-up.
struct StepCase {
    const char* name;
    Reach reach;
    Target target; // empty: the intro, counted from the entry
    // Left empty for the intro. Calling an empty `std::function` throws, so the test uses this
    // only inside the branch that has found a target.
    Flag closes;   // the step's own flag, false at once
    Flag opens;    // the next step's flag
    float opensAt;
    std::vector<Beat> beats;
    std::vector<Opacity> mixture; // every change of the mixture's opacity
    std::optional<int> heldFrame; // the main timeline held there right after the tap
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in a
// failure; without it the struct would be shown as raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class StepTimingTest : public HairColorTest, public ::testing::WithParamInterface<StepCase> {};

// Runs one step in isolation. The step before it is completed by `enterAt`, the tap is sent, then
// the stage is ticked frame by frame while flag and opacity are sampled; the beats are looked up
// in the event log afterwards.
TEST_P(StepTimingTest, sequenceRunsOnTimeAndOpensTheNextStep) {
    const StepCase& c = GetParam();
    GamePlaySceneHairColor* stage = enterAt(c.reach);
    ASSERT_NE(stage, nullptr);
    long start = 0;
    std::size_t from = 0;
    if (c.target) {
        ASSERT_TRUE(c.closes(stage)) << "the step is open before its tap";
        engine::Node* target = c.target(stage);
        ASSERT_NE(target, nullptr);
        // Index and frame number are both taken just before the tap. Events logged while `enterAt`
        // was playing the earlier steps lie below `from`, so they cannot be mistaken for beats of
        // this step.
        from = m_events.size();
        start = director().frameNumber();
        const std::size_t selections = playsOf(kSelection);
        input().dispatchTouch(engine::TouchPhase::Began, 1, centreOf(target));
        // The frame's touch sound and the step's own.
        EXPECT_EQ(playsOf(kSelection), selections + 2);
        EXPECT_FALSE(c.closes(stage)) << "the tap closes its step at once";
        // The pour row alone sets this: right after the tap the timeline must stand still on frame
        // 775, and it stays that way until "bottleWork" is due at 1.0 s.
        if (c.heldFrame) {
            EXPECT_EQ(stage->mainTimeline()->currentFrame(), static_cast<float>(*c.heldFrame));
            EXPECT_FALSE(stage->mainTimeline()->isPlaying());
        }
        input().dispatchTouch(engine::TouchPhase::Ended, 1, centreOf(target));
    } else {
        // The intro has no tap, so its times count from the logged end of the scene transition.
        // `from` stays 0, which lets the beats be searched in the whole log.
        start = frameOf(0, "scene", {{"event", "transition-done"}});
    }

    // Frame by frame up to just past the opening: when the next step opens, and every change of
    // the mixture's opacity.
    long openedAt = -1;
    std::vector<std::pair<long, int>> changes;
    // The opacity the step starts with is the baseline and not a change. The pour starts at 100
    // from the mix, so its list holds just the 155.
    int last = stage->mixture()->opacity();
    // The two extra frames cover the upper tolerance. With 36 frames for 1.2 s, the loop ends at
    // start + 38 and its last sampled frame is start + 37, one past the expected frame and still
    // accepted by `near`.
    const long end = start + framesFor(c.opensAt) + 2;
    while (director().frameNumber() < end) {
        frames(1);
        const long now = director().frameNumber() - 1; // the frame the last tick ran in
        // The test for a negative value keeps the first frame in which the flag was seen; later
        // frames, where it is still true, do not overwrite it.
        if (openedAt < 0 && c.opens(stage)) openedAt = now;
        if (stage->mixture()->opacity() != last) {
            last = stage->mixture()->opacity();
            changes.push_back({now, last});
        }
    }
    // Turns seconds into a frame at 30 frames a second and allows one frame either side. For 5.16
    // s, 154.8 rounds to 155, so start + 154 to start + 156 pass.
    auto near = [start](long frame, float at) {
        const long expected = start + static_cast<long>(std::lround(at * 30.0f));
        return frame >= expected - 1 && frame <= expected + 1;
    };
    EXPECT_TRUE(openedAt >= 0 && near(openedAt, c.opensAt))
        << "opened in frame " << openedAt << ", expected about " << start << " + " << c.opensAt << " s";

    for (const Beat& b : c.beats) {
        const Json fields = std::string(b.kind) == "animation" ? Json{{"name", b.name}, {"loop", b.loop}}
                                                               : Json{{"file", b.name}, {"op", "burst"}};
        const long frame = frameOf(from, b.kind, fields);
        EXPECT_TRUE(frame >= 0 && near(frame, b.at))
            << b.name << " in frame " << frame << ", expected about " << start << " + " << b.at << " s";
        // The count takes no start index, so an earlier occurrence still in the log would fail
        // here. Together with the search above this proves that the beat came on time and was not
        // repeated.
        EXPECT_EQ(countOf(b.kind, fields), 1u) << b.name << " once";
    }
    // Must stop the test on a mismatch, since the loop below indexes `c.mixture` by the positions
    // of `changes`. Rows with an empty list assert that the mixture's opacity did not move at all.
    ASSERT_EQ(changes.size(), c.mixture.size()) << "changes of the mixture's opacity";
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].second, c.mixture[i].value) << i;
        EXPECT_TRUE(near(changes[i].first, c.mixture[i].at)) << "change " << i << " in frame " << changes[i].first;
    }
}

// Treats the six cells as one flag, so that the colour step fits the same `opens` and `closes`
// slots as the others. As a closing flag it is strict: one cell left open keeps it true.
bool anyColourOpen(const GamePlaySceneHairColor* s) {
    for (int k = 1; k <= 6; ++k)
        if (s->colourEnabled(k)) return true;
    return false;
}

const StepCase kSteps[] = {
    {"intro",
     Reach::Entered,
     {},
     {},
     [](auto* s) { return s->bottleTapEnabled(); },
     2.0f,
     {{"animation", "Breathing", true, 1.0f}, {"animation", "btn1", true, 2.0f}},
     {},
     std::nullopt},
    {"openGrid",
     Reach::Bottle,
     [](auto* s) -> engine::Node* { return s->bottle(); },
     [](auto* s) { return s->bottleTapEnabled(); },
     anyColourOpen,
     1.2f,
     {{"animation", "ani2", true, 0.2f},
      {"animation", "grd_in", false, 1.2f},
      {"particle", "particles/explosionN.plist", false, 1.2f}},
     {},
     std::nullopt},
    {"chooseColour",
     Reach::Grid,
     [](auto* s) -> engine::Node* { return s->colourCell(5); },
     anyColourOpen,
     [](auto* s) { return s->jugEnabled(); },
     1.7f,
     {{"particle", "particles/expN1.plist", false, 0.2f},
      {"animation", "grid_out", false, 0.7f},
      {"animation", "jug_ready", true, 1.7f}},
     {},
     std::nullopt},
    {"mix",
     Reach::Jug,
     [](auto* s) -> engine::Node* { return s->jug(); },
     [](auto* s) { return s->jugEnabled(); },
     [](auto* s) { return s->bottlePourEnabled(); },
     5.16f,
     {{"animation", "jug_work", false, 1.0f},
      {"particle", "particles/explosion4.plist", false, 5.16f},
      {"animation", "bottle", true, 5.16f}},
     {{2.16f, 50}, {4.16f, 100}},
     std::nullopt},
    {"pour",
     Reach::Pour,
     [](auto* s) -> engine::Node* { return s->bottle(); },
     [](auto* s) { return s->bottlePourEnabled(); },
     [](auto* s) { return s->brushEnabled(); },
     4.1f,
     {{"animation", "bottleWork", false, 1.0f},
      {"particle", "particles/explosion1.plist", false, 3.1f},
      {"animation", "brush", true, 4.1f}},
     {{3.1f, 155}},
     775},
    {"readyBrush",
     Reach::Brush,
     [](auto* s) -> engine::Node* { return s->brush(); },
     [](auto* s) { return s->brushEnabled(); },
     [](auto* s) { return s->brushPickEnabled(); },
     3.67f,
     {{"animation", "brushMove", false, 1.0f}, {"animation", "point1", true, 3.67f}},
     {{3.67f, 255}},
     std::nullopt},
};

// The row names become part of the test names, so each must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Steps, StepTimingTest, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

// The loaded brush can be taken when it lies at rest after its dip (3.67 s), and the pointer
// hint shows it then, not later: never a hand pointing at a brush she cannot take yet.
TEST_F(HairColorTest, theLoadedBrushCanBeTakenWhenThePointerHintComes) {
    GamePlaySceneHairColor* stage = enterAt(Reach::Brush);
    ASSERT_NE(stage, nullptr);
    tapOn(stage->brush());
    frames(framesFor(3.55f));
    EXPECT_EQ(stage->mixture()->opacity(), 155);
    EXPECT_EQ(animationsOf("point1"), 0u);
    EXPECT_FALSE(stage->brushPickEnabled());
    frames(framesFor(0.15f));
    EXPECT_TRUE(stage->brushPickEnabled());
    EXPECT_EQ(stage->mixture()->opacity(), 255);
    EXPECT_EQ(countOf("animation", {{"name", "point1"}, {"loop", true}}), 1u);
    EXPECT_EQ(stage->mainTimeline()->currentAnimation(), "point1");
}

// A child presses the brush and keeps her finger down on the way to the hair: when the brush is
// loaded it goes to her finger and paints there; a finger lifted before, or another finger, does
// not carry it off (the hint shows it at rest instead).
struct HeldBrushCase {
    const char* name;
    bool liftBefore;  // the finger is lifted before the brush is loaded
    int movingFinger; // the finger that moves onto the hair (1 pressed the brush)
    bool carried;     // the brush goes to the finger and paints
};

class HeldBrushTest : public HairColorTest, public ::testing::WithParamInterface<HeldBrushCase> {};

TEST_P(HeldBrushTest, aFingerStillDownWhenTheBrushIsLoadedCarriesItOff) {
    const HeldBrushCase& c = GetParam();
    GamePlaySceneHairColor* stage = enterAt(Reach::Brush);
    ASSERT_NE(stage, nullptr);
    const engine::Vec2 onHair = centreOf(stage->hairArea());
    input().dispatchTouch(engine::TouchPhase::Began, 1, centreOf(stage->brush()));
    frames(1);
    if (c.movingFinger != 1) input().dispatchTouch(engine::TouchPhase::Began, c.movingFinger, onHair);
    input().dispatchTouch(engine::TouchPhase::Moved, c.movingFinger, onHair);
    if (c.liftBefore) input().dispatchTouch(engine::TouchPhase::Ended, 1, onHair);
    frames(framesFor(3.67f) + 1);
    EXPECT_TRUE(stage->brushPickEnabled());
    EXPECT_EQ(stage->painting(), c.carried);
    EXPECT_EQ(stage->carriedBrush()->isVisible(), c.carried);
    EXPECT_EQ(stage->newHair()->opacity() > 0, c.carried) << "the first move over her hair paints";
    EXPECT_EQ(stage->mainTimeline()->currentAnimation(), c.carried ? "empty" : "point1");
    if (!c.carried) return;
    // Her next moves paint on, and the brush stays in her hand.
    const std::uint8_t first = stage->newHair()->opacity();
    input().dispatchTouch(engine::TouchPhase::Moved, 1, onHair + engine::Vec2{10, 0});
    input().dispatchTouch(engine::TouchPhase::Moved, 1, onHair);
    EXPECT_GT(stage->newHair()->opacity(), first);
    EXPECT_TRUE(stage->carriedBrush()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Fingers, HeldBrushTest,
                         ::testing::Values(HeldBrushCase{"stillDown", false, 1, true},
                                           HeldBrushCase{"liftedBefore", true, 1, false},
                                           HeldBrushCase{"anotherFinger", true, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the colour ---

struct ColourCase {
    // Girl and folder differ where the mapping crosses: the row {2, 3, 4} stores choice 2 and
    // expects pictures such as "hair/3/4.png".
    int girl; // stored "selecChar"
    int folder;
    int colour;
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << "girl " << c.girl << ", colour " << c.colour; }

class ColourChoiceTest : public HairColorTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourChoiceTest, chosenCellGivesBottleMixtureAndHairOfThatColour) {
    const ColourCase& c = GetParam();
    // The 3 is the colour `enterAt` would pick on its way to later steps. At the grid no cell has
    // been tapped yet, so it has no effect here and merely makes room for the girl argument.
    GamePlaySceneHairColor* stage = enterAt(Reach::Grid, 3, c.girl);
    ASSERT_NE(stage, nullptr);
    const std::string bottleBefore = stage->bottle()->pictureName();
    ASSERT_NE(stage->pourStream(), nullptr);
    EXPECT_EQ(stage->pourStream()->color(), engine::Color3B::white()) << "no colour before the choice";
    tapOn(stage->colourCell(c.colour));
    // The three pictures change together, 0.2 s after the tap.
    frames(framesFor(0.2f) - 3);
    EXPECT_EQ(stage->bottle()->pictureName(), bottleBefore);
    frames(3);
    const std::string tail = std::to_string(c.folder) + "/" + std::to_string(c.colour) + ".png";
    EXPECT_EQ(stage->bottle()->pictureName(), "bottle/" + tail);
    EXPECT_EQ(stage->mixture()->pictureName(), "mixture/" + tail);
    EXPECT_EQ(stage->newHair()->pictureName(), "hair/" + tail);
    // Not yet seen: the new hair and the mixture fade in later.
    EXPECT_EQ(stage->newHair()->opacity(), 0);
    EXPECT_EQ(stage->mixture()->opacity(), 0);
    // What the bottle will pour takes the colour too.
    ASSERT_NE(stage->pourStream(), nullptr);
    EXPECT_EQ(stage->pourStream()->color(), GamePlaySceneHairColor::pourTint(c.colour));
    EXPECT_EQ(stage->pouredBurst()->color(), GamePlaySceneHairColor::pourTint(c.colour));

    // One colour per visit: every other cell stays inert.
    waitFor(1.7f);
    // By now the jug is open and the choice is closed. Each further tap gets 0.3 s, longer than
    // the 0.2 s a real choice needs to change the pictures, so a cell that wrongly answered would
    // show in the checks after the loop.
    for (int other = 1; other <= 6; ++other) {
        if (other == c.colour) continue;
        tapOn(stage->colourCell(other));
        waitFor(0.3f);
    }
    EXPECT_EQ(stage->bottle()->pictureName(), "bottle/" + tail);
    EXPECT_EQ(stage->newHair()->pictureName(), "hair/" + tail);
    EXPECT_EQ(animationsOf("grid_out"), 1u);
}

// Girl 1 goes through all six colours. One row for each of the other two choices is enough to show
// that the crossed folder reaches the bottle, the mixture and the hair alike.
INSTANTIATE_TEST_SUITE_P(Colours, ColourChoiceTest,
                         ::testing::Values(ColourCase{1, 1, 1}, ColourCase{1, 1, 2}, ColourCase{1, 1, 3},
                                           ColourCase{1, 1, 4}, ColourCase{1, 1, 5}, ColourCase{1, 1, 6},
                                           ColourCase{2, 3, 4}, ColourCase{3, 2, 6}),
                         [](const auto& info) {
                             // Built from the stored choice and the colour, a pair that differs in
                             // every row, so the names stay unique.
                             return "girl" + std::to_string(info.param.girl) + "colour" +
                                    std::to_string(info.param.colour);
                         });

// The tints are the colours of the mixture pictures: a point of plain liquid in the bowl of each.
TEST(HairColorPourTint, eachColoursTintIsItsMixtureInTheBowl) {
    constexpr int kLiquidX = 84, kLiquidY = 75; // between the highlights, above the darker bottom
    for (int colour = 1; colour <= GamePlaySceneHairColor::kColourCount; ++colour) {
        // The tint depends on the colour alone, so the bowls of all three girls must hold the same
        // liquid for a given colour. A picture that differed for one girl would fail here.
        for (int girl = 1; girl <= 3; ++girl) {
            const std::string file = GamePlaySceneHairColor::mixturePicture(girl, colour);
            std::string reason;
            const std::optional<engine::Image> picture = engine::readPngFile(
                std::string(SALON_TEST_ASSETS) + "/" + file, reason);
            ASSERT_TRUE(picture) << file << ": " << reason;
            // Strictly greater, because pixel positions count from 0: column 84 needs a width of
            // at least 85. These checks have to stand before the pixel is read.
            ASSERT_GT(picture->width, kLiquidX);
            ASSERT_GT(picture->height, kLiquidY);
            const std::uint8_t* px = picture->pixel(kLiquidX, kLiquidY);
            const engine::Color3B tint = GamePlaySceneHairColor::pourTint(colour);
            // A fully opaque pixel shows the liquid's own colour. The channels that follow may
            // differ from the tint by 1 at most.
            EXPECT_EQ(px[3], 255) << file;
            EXPECT_NEAR(px[0], tint.r, 1) << file;
            EXPECT_NEAR(px[1], tint.g, 1) << file;
            EXPECT_NEAR(px[2], tint.b, 1) << file;
        }
    }
    // 0 and 7 lie just outside the range 1 to 6. They give white, the same colour the stream has
    // before a choice is made.
    EXPECT_EQ(GamePlaySceneHairColor::pourTint(0), engine::Color3B::white());
    EXPECT_EQ(GamePlaySceneHairColor::pourTint(7), engine::Color3B::white());
}

// The tipped bottle pours into the bowl: the stream ends on the mixture, and the splash of the pour
// rises from the bowl, though its system stands at the middle of the screen like the other bursts.
TEST_F(HairColorTest, thePourFallsIntoTheBowlAndSplashesThere) {
    GamePlaySceneHairColor* stage = enterAt(Reach::Pour, 1);
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(stage->pourStream(), nullptr);
    EXPECT_FALSE(stage->pourStream()->isVisible()) << "no stream before the pour";
    // The boxes of bowl, stream and bottle and the positions of the drops are compared directly,
    // without conversion, so this check holds only while they share one coordinate space.
    const engine::Rect bowl = stage->jug()->boundingBox();
    tapOn(stage->bottle());
    // "bottleWork" starts 1.0 s after the tap and the burst comes at 3.1 s, so 2.0 s lies in the
    // middle of the pour.
    waitFor(2.0f); // the bottle is tipped, the stream runs
    ASSERT_TRUE(stage->pourStream()->isVisible());
    const engine::Rect stream = stage->pourStream()->boundingBox();
    // The 30 units on each side keep the middle of the stream clear of the bowl's rim, where a
    // mere overlap of the boxes would still pass.
    EXPECT_GT(stream.center().x, bowl.minX() + 30);
    EXPECT_LT(stream.center().x, bowl.maxX() - 30);
    EXPECT_GT(stream.minY(), bowl.minY()) << "the stream ends inside the bowl";
    EXPECT_LT(stream.minY(), bowl.maxY()) << "the stream reaches into the bowl";
    EXPECT_GT(stream.maxY(), bowl.maxY()) << "the stream falls from above the bowl";
    // The y axis points up, so this is the top centre of the stream, the point that has to lie
    // within the tipped bottle.
    const engine::Vec2 mouth{stream.center().x, stream.maxY()};
    EXPECT_TRUE(stage->bottle()->boundingBox().containsPoint(mouth)) << "the stream leaves the bottle";

    waitFor(3.1f - 2.0f); // the burst of the pour
    engine::ParticleSystem* splash = stage->pouredBurst();
    EXPECT_EQ(splash->position(), (engine::Vec2{320, 480}));
    // Without particles the loop below would have nothing to check and the test would pass for no
    // reason.
    ASSERT_GT(splash->particleCount(), 0u);
    for (const auto& p : splash->particles()) {
        EXPECT_GT(p.position.x, bowl.minX());
        EXPECT_LT(p.position.x, bowl.maxX());
        EXPECT_GT(p.position.y, bowl.minY());
        EXPECT_LT(p.position.y, bowl.maxY() + 40) << "a drop splashes up a little, not onto the girl";
    }
    // Brings the time to 4.1 s after the tap, the moment at which the pour is over and the brush
    // step opens.
    waitFor(1.0f);
    EXPECT_FALSE(stage->pourStream()->isVisible()) << "the stream ends with the pour";
}

// --- taps out of turn ---

struct OutOfTurnCase {
    const char* name;
    Reach reach;
    float after; // seconds after reaching it
    Target target;
    bool wiggles; // the touched tool answers with a wiggle (the colour cells and the loaded brush do not)
};
void PrintTo(const OutOfTurnCase& c, std::ostream* os) { *os << c.name; }

class OutOfTurnTest : public HairColorTest, public ::testing::WithParamInterface<OutOfTurnCase> {};

// A refused tap still gets the frame's answer, one sound and one sparkle, and it must leave every
// step flag as it was.
TEST_P(OutOfTurnTest, tapOnAClosedStepOnlySparklesSoundsAndWiggles) {
    const OutOfTurnCase& c = GetParam();
    GamePlaySceneHairColor* stage = enterAt(c.reach);
    ASSERT_NE(stage, nullptr);
    frames(framesFor(c.after) - 1);
    engine::Node* target = c.target(stage);
    ASSERT_NE(target, nullptr);
    // A snapshot of the whole progress, with the six cells folded into one entry. No frame runs
    // between the two snapshots, so a difference can come only from the tap and not from a
    // sequence that happened to reach its next beat.
    const auto flags = [stage] {
        return std::vector<bool>{stage->bottleTapEnabled(),  anyColourOpen(stage),  stage->jugEnabled(),
                                 stage->bottlePourEnabled(), stage->brushEnabled(), stage->brushPickEnabled(),
                                 stage->painting()};
    };
    const std::vector<bool> before = flags();
    const std::size_t selections = playsOf(kSelection);
    const std::size_t sparkles = burstsOf("particles/new/ExStar1.plist");
    input().dispatchTouch(engine::TouchPhase::Began, 1, centreOf(target));
    input().dispatchTouch(engine::TouchPhase::Ended, 1, centreOf(target));
    EXPECT_EQ(playsOf(kSelection), selections + 1) << "only the frame's touch sound";
    EXPECT_EQ(burstsOf("particles/new/ExStar1.plist"), sparkles + 1);
    EXPECT_EQ(flags(), before);
    // The wiggle is recognised by its action tag on the node. Comparing with `wiggles` checks both
    // directions, so a colour cell that started to wiggle would fail too.
    EXPECT_EQ(target->getActionByTag(salon::DragTool::kWiggleTag) != nullptr, c.wiggles);
}

// These shared targets have to stay above the `kOutOfTurn` table. Objects at namespace scope are
// initialised in the order they are written, and the table copies the functions; placed below it,
// they would be copied before they were set up.
Target bottleOf = [](auto* s) -> engine::Node* { return s->bottle(); };
Target jugOf = [](auto* s) -> engine::Node* { return s->jug(); };
Target brushOf = [](auto* s) -> engine::Node* { return s->brush(); };
Target loadedBrushOf = [](auto* s) -> engine::Node* { return s->loadedBrush(); };
Target cellOf(int k) {
    // `k` is captured by value because the returned function outlives this call; a reference to
    // the parameter would dangle.
    return [k](auto* s) -> engine::Node* { return s->colourCell(k); };
}

// The bottle serves two steps, so it is tried before its first opening, between the two (at the
// grid and at the jug) and after the second. The 1.9 s of the first row falls just short of the
// 2.0 s at which the intro opens it. The clean brush wiggles while its step is still ahead, but no
// longer in "brushTwice".
const OutOfTurnCase kOutOfTurn[] = {
    {"bottleDuringTheIntro", Reach::Entered, 1.9f, bottleOf, true},
    {"jugBeforeAColour", Reach::Bottle, 0, jugOf, true},
    {"brushBeforeThePour", Reach::Bottle, 0, brushOf, true},
    {"loadedBrushBeforeItIsReady", Reach::Bottle, 0, loadedBrushOf, false},
    {"cellBeforeTheGridIsIn", Reach::Bottle, 0, cellOf(1), false},
    {"bottleWhileTheGridIsOpen", Reach::Grid, 0, bottleOf, true},
    {"bottleBeforeTheMix", Reach::Jug, 0, bottleOf, true},
    {"brushBeforeThePourIsDone", Reach::Pour, 0, brushOf, true},
    {"jugTwice", Reach::Pour, 0, jugOf, true},
    {"cellAfterTheChoice", Reach::Pour, 0, cellOf(2), false},
    {"bottleThirdTime", Reach::Brush, 0, bottleOf, true},
    {"brushTwice", Reach::PickUp, 0, brushOf, false},
};

INSTANTIATE_TEST_SUITE_P(Taps, OutOfTurnTest, ::testing::ValuesIn(kOutOfTurn),
                         [](const auto& info) { return std::string(info.param.name); });

// Inside a running sequence no target answers until the sequence has opened it.
TEST_F(HairColorTest, targetsWaitForTheSequenceThatOpensThem) {
    struct Row {
        Reach reach;
        Target tapped;
        Target tooEarly;
        float opensAt;
    };
    const Row rows[] = {
        {Reach::Bottle, bottleOf, cellOf(4), 1.2f},
        {Reach::Grid, cellOf(4), jugOf, 1.7f},
        {Reach::Jug, jugOf, bottleOf, 5.16f},
        {Reach::Pour, bottleOf, brushOf, 4.1f},
    };
    for (const Row& r : rows) {
        GamePlaySceneHairColor* stage = enterAt(r.reach);
        ASSERT_NE(stage, nullptr);
        tapOn(r.tapped(stage));
        // Four frames before the opening: for 1.2 s that is frame 32 of 36, close enough to catch
        // a target that opens slightly early.
        frames(framesFor(r.opensAt) - 4);
        // Counted after the first tap, whose two sounds are thus left out. The early tap may add
        // one sound; a second would mean that the step had taken it.
        const std::size_t selections = playsOf(kSelection);
        tapOn(r.tooEarly(stage));
        EXPECT_EQ(playsOf(kSelection), selections + 1) << "too early at " << r.opensAt;
    }
}

// --- leaving ---

struct LeaveCase {
    const char* name;
    Reach reach;
    Target tapFirst; // empty: none; else its sequence is under way when next is tapped
    float after;
};
void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class NextButtonTest : public HairColorTest, public ::testing::WithParamInterface<LeaveCase> {};

// Leaving must work whatever is under way, and it must also end what is under way: timers of the
// old stage that still fired would show up as animations or bursts logged after the change.
TEST_P(NextButtonTest, nextLeadsToTheMakeUpStageFromAnyStep) {
    const LeaveCase& c = GetParam();
    GamePlaySceneHairColor* stage = enterAt(c.reach);
    ASSERT_NE(stage, nullptr);
    if (c.tapFirst) tapOn(c.tapFirst(stage));
    frames(framesFor(c.after) - 1);
    const std::size_t from = m_events.size();
    // Touch number 2, because in the painting row finger 1 is still down and holding the brush.
    // The button has to answer to a second finger.
    input().dispatchTouch(engine::TouchPhase::Began, 2, stage->nextButton()->position());
    // Effects stop, then the leaving sound; the make-up stage is set up in this touch.
    const long stopAll = indexOf("effect", {{"op", "stop-all"}});
    ASSERT_GE(stopAll, static_cast<long>(from));
    // Searching from the stop onward fixes the order. Played before it, the leaving sound would be
    // cut off along with the other effects.
    EXPECT_GE(frameOf(static_cast<std::size_t>(stopAll), "effect", {{"op", "play"}, {"file", kSelection}}), 0);
    const char* const stageBursts[] = {"particles/explosionN.plist", "particles/expN1.plist",
                                       "particles/explosion4.plist", "particles/explosion1.plist"};
    std::vector<std::size_t> burstsBefore;
    for (const char* file : stageBursts) burstsBefore.push_back(burstsOf(file));
    // Both baselines are taken right after the tap, so whatever the stage did up to then is
    // allowed and anything added later is a leftover of the old sequence.
    const std::size_t animationsBefore = countOf("animation", {{"node", "HairColor"}});
    // Longer than any sequence of the stage.
    frames(kFadeFrames + framesFor(5.2f));
    EXPECT_NE(running<salon::GamePlaySceneMakeUp>(), nullptr);
    // The sequence under way never finished after the change.
    EXPECT_EQ(countOf("animation", {{"node", "HairColor"}}), animationsBefore);
    for (std::size_t i = 0; i < burstsBefore.size(); ++i)
        EXPECT_EQ(burstsOf(stageBursts[i]), burstsBefore[i]) << stageBursts[i];
}

INSTANTIATE_TEST_SUITE_P(Steps, NextButtonTest,
                         ::testing::Values(LeaveCase{"duringTheIntro", Reach::Entered, {}, 0.5f},
                                           LeaveCase{"beforeTheFirstColourTap", Reach::Grid, {}, 0},
                                           LeaveCase{"whileMixing", Reach::Jug, jugOf, 2.5f},
                                           LeaveCase{"whilePouring", Reach::Pour, bottleOf, 1.5f},
                                           LeaveCase{"withTheBrushInTheFinger", Reach::Painting, {}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HairColorTest, homeLeadsToTheTitleSilently) {
    GamePlaySceneHairColor* stage = enterAt(Reach::Jug);
    ASSERT_NE(stage, nullptr);
    input().dispatchTouch(engine::TouchPhase::Began, 2, stage->homeButton()->position());
    const long stopAll = indexOf("effect", {{"op", "stop-all"}});
    ASSERT_GE(stopAll, 0);
    // The search begins at the stop, so a touch sound played before it does not count; -1 says
    // that no selection sound followed.
    EXPECT_EQ(frameOf(static_cast<std::size_t>(stopAll), "effect", {{"op", "play"}, {"file", kSelection}}), -1)
        << "the hair stages' home buttons leave silently";
    frames(kFadeFrames);
    EXPECT_NE(running<salon::MainMenu>(), nullptr);
}

TEST_F(HairColorTest, closedGateRefusesEveryTouch) {
    GamePlaySceneHairColor* stage = enterAt(Reach::Bottle);
    ASSERT_NE(stage, nullptr);
    // Closed only after `enterAt`, whose own taps need the gate open. The log is then cleared so
    // that the counts below can be compared with zero.
    Flags::touchState.set(false);
    clearEvents();
    for (const engine::Node* node :
         std::initializer_list<const engine::Node*>{stage->bottle(), stage->homeButton(), stage->nextButton()})
        tapOn(node);
    // Longer than a scene change takes, so if the home or next button had answered, another scene
    // would be running by now.
    frames(kFadeFrames + 40);
    EXPECT_EQ(running<GamePlaySceneHairColor>(), stage);
    EXPECT_TRUE(stage->bottleTapEnabled());
    EXPECT_EQ(countOf("effect"), 0u);
    EXPECT_EQ(countOf("log"), 0u);
    EXPECT_EQ(burstsOf("particles/new/ExStar1.plist"), 0u);
}

// A touch refused at its begin gets no moves: with the gate closed the brush paints nothing.
TEST_F(HairColorTest, closedGateKeepsTheBrushFromPainting) {
    GamePlaySceneHairColor* stage = enterAt(Reach::Painting);
    ASSERT_NE(stage, nullptr);
    // Reaching the painting step leaves the finger down on the brush. It is lifted first so that
    // the next touch begins anew and meets the closed gate. Painting itself stays on after a lift,
    // so the gate is all that keeps these moves from colouring.
    lift(centreOf(stage->loadedBrush()));
    Flags::touchState.set(false);
    const engine::Vec2 hair = centreOf(stage->hairArea());
    input().dispatchTouch(engine::TouchPhase::Began, 1, hair);
    moveTo(hair, 30);
    lift(hair);
    EXPECT_EQ(stage->newHair()->opacity(), 0);
    EXPECT_EQ(stage->rubCount(), 0);
}

TEST_F(HairColorTest, everyAcceptedTouchLogsTheGateAndBusyFlag) {
    GamePlaySceneHairColor* stage = enterAt(Reach::Bottle);
    ASSERT_NE(stage, nullptr);
    clearEvents();
    // A point in the corner where no step answers, hence one selection sound and not two.
    tap({20, 20});
    EXPECT_EQ(countOf("log", {{"text", " _ 1  _ e = 0"}}), 1u);
    EXPECT_EQ(playsOf(kSelection), 1u);
}

TEST_F(HairColorTest, backKeyDoesNothing) {
    GamePlaySceneHairColor* stage = enterAt(Reach::Grid);
    ASSERT_NE(stage, nullptr);
    // Press and release are both sent, so a reaction to either one would be noticed. The wait that
    // follows is long enough for a scene change to have finished.
    input().dispatchKey(engine::KeyCode::Back, true);
    input().dispatchKey(engine::KeyCode::Back, false);
    frames(kFadeFrames + 40);
    EXPECT_EQ(running<GamePlaySceneHairColor>(), stage);
    EXPECT_EQ(stage->exitDialog(), nullptr);
    EXPECT_TRUE(anyColourOpen(stage));
}

TEST_F(HairColorTest, aSecondVisitStartsFromTheFirstStepWithTheOldHair) {
    GamePlaySceneHairColor* first = enterAt(Reach::Pour, 2, 1);
    ASSERT_NE(first, nullptr);
    // Confirms that the first visit really did change the pictures. Without this, the checks on
    // the second stage could pass simply because nothing had ever been altered.
    ASSERT_EQ(first->newHair()->pictureName(), "hair/1/2.png");
    GamePlaySceneHairColor* second = enter();
    ASSERT_NE(second, nullptr);
    // The bottle is back to the picture it has before any choice, not "bottle/1/2.png" from the
    // first visit. From here on only `second` is used, as `first` has been replaced as the running
    // stage.
    EXPECT_EQ(second->bottle()->pictureName(), "haircolor/bottle.png");
    EXPECT_EQ(second->mixture()->opacity(), 0);
    EXPECT_EQ(second->newHair()->opacity(), 0);
    EXPECT_TRUE(second->hair()->isVisible());
    EXPECT_FALSE(second->bottleTapEnabled());
    EXPECT_FALSE(second->bottlePourEnabled());
}

} // namespace
