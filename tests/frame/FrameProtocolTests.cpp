// The stage frame's protocol on a probe stage built on the real rows of the frame table: the
// touch-began order (gate, busy flag, log line, finger particle, selection sound, buttons before
// the stage's own tests), cancelled as ended, leaving (listeners, actions, effects, sound per
// path), a target that yields no scene, creation that yields none, and set-up and entry values.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <tuple>
#include <vector>

#include "StageFixture.h"
#include "engine/actions/Actions.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/app/StageLayer.h"
#include "game/dialogs/exitMenu.h"

namespace {

using test::Json;

using salon::StageFrame;
using salon::StageLayer;
using salon::StageTargets;
using salon::StageTouch;
namespace StageFrames = salon::StageFrames;

// What the targets of the probe's buttons saw when the frame made them.
struct TargetRecord {
    // Counts the calls to the target function, so a test can tell that a button led nowhere (0),
    // once (1) or was acted on twice.
    int made = 0;
    // The dispatcher's listener count at the moment the stage asked for its next scene, which
    // shows whether the old stage had already let go of its own.
    std::size_t listenersWhenMade = 0;
};
// The targets are plain functions without arguments, so what they see has to go into globals;
// SetUp clears both before each test.
TargetRecord g_homeTarget, g_nextTarget;

// The scene a button leads to: one layer with a touch listener of its own, made in its set-up.
class TargetLayer : public engine::Layer {
public:
    static TargetLayer* create() { return engine::createAutoreleased<TargetLayer>(); }
    bool init() override {
        if (!Layer::init()) return false;
        auto* touches = engine::TouchListener::create();
        // Claims each touch it gets, as a real stage would.
        touches->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
        // Registered already in init, before the scene runs, so the listener counts as soon as
        // makeTarget has built its layer.
        engine::Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(touches, this);
        return true;
    }
};

engine::Scene* makeTarget(TargetRecord& record) {
    ++record.made;
    // Read before TargetLayer is created: its init adds a listener of its own, and taken later the
    // count could not show 0 after a proper leave.
    record.listenersWhenMade = engine::Director::instance().eventDispatcher().listenerCount();
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(TargetLayer::create());
    return scene;
}
engine::Scene* homeTarget() { return makeTarget(g_homeTarget); }
engine::Scene* nextTarget() { return makeTarget(g_nextTarget); }
// A target that fails, for the path where the stage has to stay in place.
engine::Scene* noScene() { return nullptr; }

// A stage with nothing of its own: it records what reaches it.
class ProbeStage : public StageLayer {
public:
    ProbeStage(const StageFrame& row, StageTargets targets, bool initSucceeds)
        : StageLayer(row, targets), m_initSucceeds(initSucceeds) {}

    static ProbeStage* create(const StageFrame& row, StageTargets targets = {&homeTarget, &nextTarget},
                              bool initSucceeds = true) {
        // The nothrow form of new gives null instead of throwing, so initOrDiscard has to cope
        // with a null stage as well as with an init that returns false.
        return initOrDiscard(new (std::nothrow) ProbeStage(row, targets, initSucceeds));
    }
    // The frame is set up first; with initSucceeds false the failure is reported only after that
    // set-up has run.
    bool init() override { return initFrame() && m_initSucceeds; }

    // Runs only for touches that the frame lets through. Returning true claims the touch, so a
    // later entry in ended proves that the claim was passed on.
    bool onStageTouchBegan(const StageTouch& touch) override {
        stageTouches.push_back(touch.point);
        return true;
    }
    // Keeps the point in the coordinates the touch was dispatched in, so tests can compare it
    // directly with what they sent.
    void onFingerLifted(const StageTouch& touch) override { ended.push_back(touch.glPoint); }
    using StageLayer::setBusy;

    std::vector<engine::Vec2> stageTouches;
    std::vector<engine::Vec2> ended;

private:
    bool m_initSucceeds;
};

// The rows the probe uses for a failing set-up: a stage whose create() yields none.
class FailingStage : public StageLayer {
public:
    FailingStage() : StageLayer(StageFrames::hairSpa, {}) {}
    static FailingStage* create() { return initOrDiscard(new (std::nothrow) FailingStage()); }
    // The frame's set-up runs in full before init reports failure, so create() has a partly used
    // stage to discard, not an untouched one.
    bool init() override { return initFrame() && false; }
};

class StageFrameTest : public test::StageFixture {
protected:
    // The base set-up goes first; the records are globals that outlive a test, and left alone they
    // would carry counts from one test into the next.
    void SetUp() override {
        StageFixture::SetUp();
        g_homeTarget = {};
        g_nextTarget = {};
    }

    // Builds the scene around a new probe and starts it. The scene holds the probe, so a test that
    // looks at it after the scene has ended must keep its own RefPtr.
    ProbeStage* startProbe(const StageFrame& row, StageTargets targets = {&homeTarget, &nextTarget}) {
        engine::Scene* scene = engine::Scene::create();
        ProbeStage* probe = ProbeStage::create(row, targets);
        scene->addChild(probe);
        start(scene);
        return probe;
    }
    // True once the director has been given another scene to go to, even if the running one is
    // still the stage.
    static bool leaving() { return director().upcomingScene() != director().runningScene(); }
};

// --- touch began ---

enum class Where { Elsewhere, Home, Next };

// One touch on one row of the frame table: the state before it (gate, busy, place) and all that
// may be seen afterwards.
struct ProtocolCase {
    const char* name;
    const StageFrame* row;
    bool gateOpen;
    bool busy;
    Where where;
    bool claimed;        // the stage gets the end of the touch
    const char* logLine; // the diagnostic line, or nullptr for none
    bool reachesStage;   // the stage's own tests run
    bool leaves;
    std::size_t selectionPlays;
    bool bursts; // the finger particle restarts
};

class TouchBeganProtocol : public StageFrameTest, public ::testing::WithParamInterface<ProtocolCase> {};

// Sends one tap through the real dispatcher and checks each trace it leaves. The gate and the busy
// flag are set after the stage has entered, and the events are cleared last, so only the tap
// itself is counted.
TEST_P(TouchBeganProtocol, followsTheFrameOrder) {
    const ProtocolCase& c = GetParam();
    ProbeStage* probe = startProbe(*c.row);
    // The exit dialog of some rows opened the gate as the stage entered.
    salon::Flags::touchState.set(c.gateOpen);
    probe->setBusy(c.busy);
    clearEvents();

    // A spot away from the buttons, used for Elsewhere. The button cases take their point from the
    // row, which must have that button, as the optional is read unchecked.
    engine::Vec2 point{320, 300};
    if (c.where == Where::Home) point = *c.row->homeButton;
    if (c.where == Where::Next) point = *c.row->nextButton;
    tap(point);

    EXPECT_EQ(probe->ended.size(), c.claimed ? 1u : 0u);
    // Both forms of the line are added up, so a line with the wrong busy digit fails too: a silent
    // case must show neither, and a logging case exactly one, which the next check then
    // identifies.
    EXPECT_EQ(countOf("log", {{"text", " _ 1  _ e = 0"}}) + countOf("log", {{"text", " _ 1  _ e = 1"}}),
              c.logLine ? 1u : 0u);
    if (c.logLine) {
        EXPECT_TRUE(logged(c.logLine));
    }
    EXPECT_EQ(probe->stageTouches.size(), c.reachesStage ? 1u : 0u);
    if (c.reachesStage) {
        EXPECT_FLOAT_EQ(probe->stageTouches[0].x, point.x);
        EXPECT_FLOAT_EQ(probe->stageTouches[0].y, point.y);
    }
    EXPECT_EQ(leaving(), c.leaves);
    // Counts the plays of the whole tap, for the touch and for leaving together. On hairSpa, home
    // gives 1 + 0 and next gives 1 + 1; on selection, home gives 0 + 1, as a plain touch is silent
    // there.
    EXPECT_EQ(playsOf(StageLayer::kSelectionSound), c.selectionPlays);
    EXPECT_EQ(countOf("particle", {{"op", "burst"}}), c.bursts ? 1u : 0u);
}

// The rows differ in order as well as in values: hairSpa tests the busy flag before it logs,
// makeUp logs first and then refuses, so only makeUp shows a line ending in 1.
const ProtocolCase kProtocolCases[] = {
    {"gateClosedClaimsNothingNotEvenHome", &StageFrames::hairSpa, false, false, Where::Home, false, nullptr, false,
     false, 0, false},
    {"busyStageClaimsNothingAndLogsNothing", &StageFrames::hairSpa, true, true, Where::Elsewhere, false, nullptr, false,
     false, 0, false},
    {"lateBusyTestLogsThenRefuses", &StageFrames::makeUp, true, true, Where::Elsewhere, false, " _ 1  _ e = 1", false,
     false, 0, false},
    {"homeHitLeavesSilentlyAndIsNotClaimed", &StageFrames::hairSpa, true, false, Where::Home, false, " _ 1  _ e = 0",
     false, true, 1, true},
    {"nextHitLeavesWithItsSoundAndIsNotClaimed", &StageFrames::hairSpa, true, false, Where::Next, false,
     " _ 1  _ e = 0", false, true, 2, true},
    {"otherTouchReachesTheStageAndIsClaimed", &StageFrames::hairSpa, true, false, Where::Elsewhere, true,
     " _ 1  _ e = 0", true, false, 1, true},
    {"selectionPlaysNoSoundOnAPlainTouch", &StageFrames::selection, true, false, Where::Elsewhere, true,
     " _ 1  _ e = 0", true, false, 0, true},
    {"selectionHomeLeavesWithItsSound", &StageFrames::selection, true, false, Where::Home, false, " _ 1  _ e = 0",
     false, true, 1, true},
    // The make-up row goes on to its own tests, but its listener is gone: no end comes.
    {"makeUpGoesOnAfterHome", &StageFrames::makeUp, true, false, Where::Home, false, " _ 1  _ e = 0", true, true, 2,
     false},
    {"makeUpGoesOnAfterNext", &StageFrames::makeUp, true, false, Where::Next, false, " _ 1  _ e = 0", true, true, 1,
     false},
};
// The case names become test names, so each must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Rows, TouchBeganProtocol, ::testing::ValuesIn(kProtocolCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The probe records whatever gets past the buttons, so an empty list after a tap on home shows
// that the button was tested first and ended the touch.
TEST_F(StageFrameTest, buttonsAreTestedBeforeTheStageTools) {
    ProbeStage* probe = startProbe(StageFrames::hairColor);
    tap(*StageFrames::hairColor.homeButton);
    EXPECT_TRUE(probe->stageTouches.empty());
    EXPECT_EQ(g_homeTarget.made, 1);
    EXPECT_EQ(g_nextTarget.made, 0);
}

// --- moved, ended, cancelled ---

class TouchEndTest : public StageFrameTest, public ::testing::WithParamInterface<engine::TouchPhase> {};

TEST_P(TouchEndTest, cancelledTouchEndsLikeAnEndedOne) {
    ProbeStage* probe = startProbe(StageFrames::hairSpa);
    input().dispatchTouch(engine::TouchPhase::Began, 1, {320, 300});
    input().dispatchTouch(engine::TouchPhase::Moved, 1, {300, 250});
    input().dispatchTouch(GetParam(), 1, {280, 200});
    ASSERT_EQ(probe->ended.size(), 1u);
    // The point is that of the last phase, not of the began or moved one before it.
    EXPECT_EQ(probe->ended[0], (engine::Vec2{280, 200}));
}
INSTANTIATE_TEST_SUITE_P(Phases, TouchEndTest,
                         ::testing::Values(engine::TouchPhase::Ended, engine::TouchPhase::Cancelled),
                         [](const auto& info) {
                             return info.param == engine::TouchPhase::Ended ? "ended" : "cancelled";
                         });

TEST_F(StageFrameTest, touchRefusedAtItsBeginGetsNoEnd) {
    ProbeStage* probe = startProbe(StageFrames::hairSpa);
    salon::Flags::touchState.set(false);
    input().dispatchTouch(engine::TouchPhase::Began, 1, {320, 300});
    // The gate is open again when the end arrives, so only the refusal at the beginning can
    // explain that the stage hears nothing: the claim is decided once, at touch began.
    salon::Flags::touchState.set(true);
    input().dispatchTouch(engine::TouchPhase::Cancelled, 1, {320, 300});
    EXPECT_TRUE(probe->ended.empty());
}

// --- leaving ---

TEST_F(StageFrameTest, leavingRemovesEveryListenerBeforeTheTargetIsMade) {
    startProbe(StageFrames::selection); // with an exit dialog: its touch and key listeners too
    // Makes sure there is something to remove: the stage's touch listener and the dialog's touch
    // and key listeners. Without this the zero below could pass on a stage that never registered
    // any.
    ASSERT_GE(input().listenerCount(), 3u);
    tap(*StageFrames::selection.homeButton);
    ASSERT_EQ(g_homeTarget.made, 1);
    EXPECT_EQ(g_homeTarget.listenersWhenMade, 0u);
    // Only the target's own listener is left.
    EXPECT_EQ(input().listenerCount(), 1u);
}

// What one way out of a row stops and what it plays.
struct LeaveCase {
    const char* name;
    const StageFrame* row;
    Where button;
    bool actionsStopped;
    std::size_t leavingPlays; // "sounds/selection.mp3" after the effects stop
};

class LeavePath : public StageFrameTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavePath, stopsAndSoundsAsThePathSays) {
    const LeaveCase& c = GetParam();
    ProbeStage* probe = startProbe(*c.row);
    // Not every row opens the gate on entry, and with it closed the tap on the button would be
    // refused.
    salon::Flags::touchState.set(true);
    // A wait far longer than the test, so it cannot finish by itself: if no action is running
    // afterwards, leaving stopped it.
    probe->runAction(engine::Wait::create(100));
    clearEvents();
    tap(c.button == Where::Home ? *c.row->homeButton : *c.row->nextButton);

    EXPECT_EQ(probe->runningActionCount() == 0, c.actionsStopped);
    // The assertion also guards the cast below, as a negative index would turn into a huge one and
    // the loop would count nothing.
    const long stopAll = indexOf("effect", {{"op", "stop-all"}});
    ASSERT_GE(stopAll, 0);
    std::size_t after = 0;
    // Counting starts at the stop, which leaves out the sound of the touch itself. Home on hairSpa
    // plays the selection sound once in all, but 0 times from here on.
    for (std::size_t i = static_cast<std::size_t>(stopAll); i < m_events.size(); ++i)
        if (matches(m_events[i], "effect", {{"op", "play"}, {"file", StageLayer::kSelectionSound}})) ++after;
    EXPECT_EQ(after, c.leavingPlays);
    EXPECT_TRUE(leaving());
}

const LeaveCase kLeaveCases[] = {
    {"hairSpaHomeStopsAndIsSilent", &StageFrames::hairSpa, Where::Home, true, 0},
    {"hairCutNextStopsAndSounds", &StageFrames::hairCut, Where::Next, true, 1},
    {"selectionHomeStopsAndSounds", &StageFrames::selection, Where::Home, true, 1},
    {"makeUpNextKeepsActionsAndIsSilent", &StageFrames::makeUp, Where::Next, false, 0},
    {"dressUpHomeStopsAndSounds", &StageFrames::dressUp, Where::Home, true, 1},
};
INSTANTIATE_TEST_SUITE_P(Paths, LeavePath, ::testing::ValuesIn(kLeaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StageFrameTest, targetThatYieldsNoSceneLeavesTheStageInPlace) {
    // Only home is tapped, so the null next target is never called.
    ProbeStage* probe = startProbe(StageFrames::selection, {&noScene, nullptr});
    tap(*StageFrames::selection.homeButton);
    EXPECT_TRUE(logged("ProbeStage: the next scene could not be made; the stage stays"));
    EXPECT_FALSE(leaving());
    EXPECT_FALSE(probe->isLeaving());
    // Lets a whole fade's worth of frames pass, so a scene change begun by mistake would have
    // replaced the probe by now.
    frames(test::kFadeFrames);
    EXPECT_EQ(running<ProbeStage>(), probe);

    // Its listeners and its dialog's are registered again.
    tap({320, 300});
    // The stage had to drop its listeners before it asked for the target, so a touch that arrives
    // here shows they were put back and that the gate is still open.
    EXPECT_EQ(probe->stageTouches.size(), 1u);
    backKey();
    EXPECT_TRUE(probe->exitDialog()->isShown());
}

TEST_F(StageFrameTest, onlyTheFirstLeaveOfAStageCounts) {
    // On the make-up row a touch on a button goes on, and its home and next buttons overlap.
    startProbe(StageFrames::makeUp);
    // A point inside both buttons. The two assertions below check this, so a change of the row's
    // layout fails there and not as a misleading count.
    const engine::Vec2 both{70, 669};
    ASSERT_TRUE(running<ProbeStage>()->homeButton()->boundingBox().containsPoint(both));
    ASSERT_TRUE(running<ProbeStage>()->nextButton()->boundingBox().containsPoint(both));
    tap(both);
    // Home is tested first and wins. The touch then goes on to next, which is hit too but must not
    // make a second scene.
    EXPECT_EQ(g_homeTarget.made, 1);
    EXPECT_EQ(g_nextTarget.made, 0);
}

TEST_F(StageFrameTest, createSceneYieldsNoSceneWhenTheLayerCannotBeMade) {
    // A layer that fails its init must give a null scene, not an empty one, so that a stage
    // leading there can stay where it is.
    EXPECT_EQ(StageLayer::plainSceneOf<FailingStage>(), nullptr);
    EXPECT_TRUE(logged("FailingStage could not be made: no scene"));
}

TEST_F(StageFrameTest, touchDuringTheFadeReachesNoScene) {
    startProbe(StageFrames::hairSpa);
    tap(*StageFrames::hairSpa.nextButton);
    // Either sign will do: the transition may be running already or the next scene may only be
    // waiting its turn.
    ASSERT_TRUE(director().isTransitionRunning() || leaving());
    engine::RefPtr<ProbeStage> leavingStage = running<ProbeStage>(); // kept past its scene's end
    clearEvents();
    for (int i = 0; i < test::kFadeFrames - 2; ++i) {
        tap({320, 300}, 2);
        backKey();
    }
    EXPECT_TRUE(leavingStage->stageTouches.empty());
    EXPECT_EQ(countOf("log"), 0u);
    // Still the one scene made by the first tap: none of the touches and back keys sent during the
    // fade asked for another.
    EXPECT_EQ(g_nextTarget.made, 1);
}

// --- set-up and entry ---

struct EntryCase {
    const char* name;
    const StageFrame* row;
    const char* adMethod; // nullptr: no ad call
    const char* particle; // nullptr: none
    bool particleRunning;
    std::optional<int> dialogZ;
};

class StageEntry : public StageFrameTest, public ::testing::WithParamInterface<EntryCase> {};

// Enters each row once and compares the nodes with the table: those the row names must be there
// with their values, and those it leaves out must be null.
TEST_P(StageEntry, buildsTheRowsNodes) {
    const EntryCase& c = GetParam();
    ProbeStage* probe = startProbe(*c.row);

    if (c.adMethod) {
        EXPECT_EQ(countOf("bridge", {{"method", c.adMethod}, {"args", Json::array({1})}}), 1u);
    } else {
        // A row without an ad call must send no bridge call with these arguments, whatever its
        // method.
        EXPECT_EQ(countOf("bridge", {{"args", Json::array({1})}}), 0u);
    }

    engine::Sprite* cover = probe->blackCover();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->pictureName(), "black.png");
    EXPECT_EQ(cover->position(), (engine::Vec2{0, 960}));
    EXPECT_EQ(cover->anchorPoint(), (engine::Vec2{0, 0}));
    EXPECT_FLOAT_EQ(cover->scaleX(), 9.8f);
    EXPECT_FLOAT_EQ(cover->scaleY(), 10.0f);
    EXPECT_EQ(cover->localZOrder(), 20);

    engine::ParticleSystem* finger = probe->fingerParticle();
    if (c.particle) {
        ASSERT_NE(finger, nullptr);
        EXPECT_EQ(finger->file(), c.particle);
        EXPECT_EQ(finger->parent(), probe);
        EXPECT_EQ(finger->localZOrder(), 6);
        EXPECT_EQ(finger->position(), (engine::Vec2{320, 480}));
        EXPECT_EQ(finger->isActive(), c.particleRunning);
    } else {
        EXPECT_EQ(finger, nullptr);
    }

    // Home and next follow the same rule, so one loop covers both: the button exists exactly when
    // the row gives it a spot, and only then are its values read.
    for (auto [button, spot, picture] : {std::tuple{probe->homeButton(), c.row->homeButton, "home.png"},
                                         std::tuple{probe->nextButton(), c.row->nextButton, "next.png"}}) {
        ASSERT_EQ(button != nullptr, spot.has_value()) << picture;
        if (!button) continue;
        EXPECT_EQ(button->pictureName(), picture);
        EXPECT_EQ(button->position(), *spot);
        EXPECT_EQ(button->localZOrder(), 1);
    }
    ASSERT_NE(probe->soundMenu(), nullptr);
    EXPECT_EQ(probe->soundButton()->position(), *c.row->soundButton);

    ASSERT_EQ(probe->exitDialog() != nullptr, c.dialogZ.has_value());
    if (c.dialogZ) {
        EXPECT_EQ(probe->exitDialog()->parent(), probe);
        EXPECT_EQ(probe->exitDialog()->localZOrder(), *c.dialogZ);
        // A row that sets no global order is expected to leave the dialog at 0.
        EXPECT_FLOAT_EQ(probe->exitDialog()->globalZOrder(), c.row->exitDialog->globalZOrder.value_or(0.0f));
        // Checked only on rows with a dialog, since it is the dialog that opens the gate as the
        // stage enters.
        EXPECT_TRUE(gateOpen());
    }
}

// The expected values are written out here instead of being read from the frame table, so a
// changed row shows up as a failure.
const EntryCase kEntryCases[] = {
    {"selection", &StageFrames::selection, "showAd", StageLayer::kTouchHearts, false, 30},
    {"hairSpa", &StageFrames::hairSpa, "hideAd", StageLayer::kTouchSparkle, true, std::nullopt},
    {"hairCut", &StageFrames::hairCut, "showAd", StageLayer::kTouchSparkle, true, std::nullopt},
    {"hairColor", &StageFrames::hairColor, "hideAd", StageLayer::kTouchSparkle, true, std::nullopt},
    {"makeUp", &StageFrames::makeUp, "showAd", nullptr, false, 1},
    {"dressUp", &StageFrames::dressUp, nullptr, nullptr, false, 1},
};
INSTANTIATE_TEST_SUITE_P(Rows, StageEntry, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StageFrameTest, loadingStepRunsFirstOnTheRowsThatHaveIt) {
    startProbe(StageFrames::hairCut);
    const long load = indexOf("bridge", {{"method", "loadAd"}, {"args", Json::array({2})}});
    const long enter = indexOf("scene", {{"event", "enter"}});
    ASSERT_GE(load, 0);
    // The load comes after the scene's enter event but, as the next check shows, within the same
    // frame.
    EXPECT_GT(load, enter);
    EXPECT_EQ(m_events[static_cast<std::size_t>(load)]["f"], m_events[static_cast<std::size_t>(enter)]["f"]);
}

} // namespace
