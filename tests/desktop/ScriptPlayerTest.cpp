// Playing scripts against the director with a host that runs fixed 1/30 s frames: how many
// frames waits and drags take, where touches land (node references included), that a touch
// during a scene fade waits for the fade to end, that the key, accel and app commands reach
// the game, and what a failed expectation says.
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "engine/automation/ScriptPlayer.h"
#include "engine/automation/TraceWriter.h"
#include "engine/input/EventListener.h"
#include "engine/io/UserDefault.h"
#include "engine/platform/Application.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "tests/render/RenderTestSupport.h"

namespace {
using namespace engine;
using namespace engine::automation;

// Plays short scripts through ScriptPlayer and checks what reached the game and how much time
// passed. Player::play parses the text and hands it to a ScriptPlayer, which lets time pass by
// calling frame() on this host; each call ticks the director by 1/30 s and counts one frame.
// Touches come back through the listeners of runScene into note(), which stores label, point and
// frame count in parallel vectors. The director, the settings store and the trace are shared by
// the whole process, so the fixtures set them up before each test and reset them afterwards.
class FixedStepHost : public ScriptHost {
public:
    std::optional<double> frame() override {
        // A negative stopAfter means no limit. With stopAfter 3 three frames run and the fourth
        // call returns nothing, which tells the player that the program has ended.
        if (stopAfter >= 0 && frames >= stopAfter) return std::nullopt;
        Director::instance().tick(1.0f / 30);
        // Counted after the tick, so whatever happens inside a tick still sees the number of
        // frames finished before it.
        ++frames;
        return 1.0 / 30;
    }
    // Keeps only the path and reports success; no picture is written, and the error text stays
    // untouched.
    bool screenshot(const std::filesystem::path& path, std::string&) override {
        shots.push_back(path.string());
        return true;
    }
    void background() override { ++backgrounds; }
    void foreground() override { ++foregrounds; }
    const TraceWriter* trace() const override { return &events; }

    long frames = 0;
    long stopAfter = -1;
    int backgrounds = 0, foregrounds = 0;
    std::vector<std::string> shots;
    TraceWriter events;
};

class Player : public ::testing::Test {
protected:
    void SetUp() override {
        Director::instance().reset();
        // Recording is switched on and the writer installed before the first scene runs, so
        // "expect trace" can find events from that point on.
        m_host.events.setRecording(true);
        m_host.events.install();
        m_layer = runScene("first");
    }
    void TearDown() override {
        // The writer leaves the trace before the director is reset, so nothing emitted by the
        // reset is recorded.
        m_host.events.uninstall();
        Director::instance().reset();
    }
    // A scene whose layer logs every touch and key with the scene's label.
    Layer* runScene(std::string label, float fade = -1) {
        auto* scene = Scene::create();
        auto* layer = Layer::create();
        scene->addChild(layer);
        auto* touches = TouchListener::create();
        // The label is captured by value, since the callbacks run long after runScene has
        // returned.
        touches->onTouchBegan = [this, label](Touch* t, Event*) { return note(label + " began", t->location()); };
        touches->onTouchMoved = [this, label](Touch* t, Event*) { note(label + " moved", t->location()); };
        touches->onTouchEnded = [this, label](Touch* t, Event*) { note(label + " ended", t->location()); };
        touches->onTouchCancelled = [this, label](Touch* t, Event*) { note(label + " cancelled", t->location()); };
        Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(touches, layer);
        // A negative fade, the default, starts the scene at once; otherwise the running scene is
        // replaced with a fade of that many seconds.
        if (fade < 0) Director::instance().runWithScene(scene);
        else Director::instance().replaceSceneWithFade(scene, fade);
        return layer;
    }
    // Adds one entry to each of the three vectors, so one index describes one event in all of
    // them. The result is true so that the began callback can return it directly; the other
    // callbacks ignore it.
    bool note(const std::string& what, Vec2 at) {
        m_notes.push_back(what);
        m_points.push_back(at);
        m_frameOf.push_back(m_host.frames);
        return true;
    }
    // A script that does not parse is reported as a failure and gives a default PlayOutcome, and
    // no player is made. Each call builds a new ScriptPlayer, but the host and its frame count
    // carry on.
    PlayOutcome play(const std::string& text) {
        ParsedScript parsed = parseScript(text, "test.salon");
        if (auto* error = std::get_if<ScriptError>(&parsed)) {
            ADD_FAILURE() << error->describe();
            return {};
        }
        m_script = std::get<Script>(parsed);
        ScriptPlayer player(m_host);
        return player.play(m_script);
    }

    FixedStepHost m_host;
    Script m_script;
    Layer* m_layer = nullptr;
    std::vector<std::string> m_notes;
    std::vector<Vec2> m_points;
    std::vector<long> m_frameOf;
};

struct FrameCase {
    const char* script;
    long frames;
};

// Player is already a ::testing::Test, so only WithParamInterface is added; TestWithParam would
// bring in a second Test base.
class FrameCount : public Player, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameCount, commandRunsThatManyFrames) {
    EXPECT_EQ(play(GetParam().script).end, PlayOutcome::End::Done);
    EXPECT_EQ(m_host.frames, GetParam().frames);
}

// At 1/30 s a frame, "wait 2" takes 60 frames and a drag of 0.5 s takes 15. A wait above zero
// takes at least one frame, so 0.01 s gives 1. Two waits of 0.1 s must give 3 + 3, with no extra
// frame from rounding. A tap spends one frame between down and up, while down and up as separate
// commands spend none.
INSTANTIATE_TEST_SUITE_P(Commands, FrameCount,
                         ::testing::Values(FrameCase{"wait 2", 60}, FrameCase{"wait 0", 0}, FrameCase{"wait 0.01", 1},
                                           FrameCase{"wait 0.1\nwait 0.1", 6}, FrameCase{"frames 7", 7},
                                           FrameCase{"tap 1 1", 1}, FrameCase{"drag 0 0 30 0 0.5", 15},
                                           FrameCase{"drag 0 0 30 0 0", 0}, FrameCase{"down 1 1\nup 1 1", 0}));

TEST_F(Player, dragMovesAlongTheLineOncePerFrameAndEndsAtTheEnd) {
    ASSERT_EQ(play("drag 0 100 30 100 0.1").end, PlayOutcome::End::Done);
    // 0.1 s is three frames, so there are three moves between began and ended.
    ASSERT_EQ(m_notes,
              (std::vector<std::string>{"first began", "first moved", "first moved", "first moved", "first ended"}));
    EXPECT_EQ(m_points[0], (Vec2{0, 100}));
    // After frame 1 of 3 the touch is a third of the way along 30 units, at 10, then at 20 and 30.
    // The fractions are rounded, hence the tolerance, but the final point must be exactly the one
    // in the script.
    EXPECT_NEAR(m_points[1].x, 10, 1e-3);
    EXPECT_NEAR(m_points[2].x, 20, 1e-3);
    EXPECT_NEAR(m_points[3].x, 30, 1e-3);
    EXPECT_EQ(m_points[4], (Vec2{30, 100}));
}

TEST_F(Player, tapAtANodeTouchesTheCentreOfItsBox) {
    auto* button = Node::create();
    button->setName("button");
    button->setContentSize({40, 20});
    button->setPosition(100, 200);
    m_layer->addChild(button);
    ASSERT_EQ(play("tap @button\ncancel").end, PlayOutcome::End::Done);
    // The tap has already ended its touch when "cancel" runs, so no cancelled note follows.
    ASSERT_EQ(m_notes.size(), 2u);
    // The box starts at the node's position, so its centre is (100 + 40 / 2, 200 + 20 / 2) = (120,
    // 210).
    EXPECT_EQ(m_points[0], (Vec2{120, 210}));
    EXPECT_EQ(m_notes[1], "first ended");
}

TEST_F(Player, touchDuringAFadeWaitsUntilTheFadeIsOver) {
    runScene("second", 1.0f);
    Director::instance().tick(1.0f / 30); // the fade is running now
    ASSERT_TRUE(Director::instance().isTransitionRunning());
    ASSERT_EQ(play("tap 5 5").end, PlayOutcome::End::Done);
    // Only the new scene hears the tap; the old one, whose listener has the label "first", gets
    // nothing.
    ASSERT_EQ(m_notes, (std::vector<std::string>{"second began", "second ended"}));
    // A fade of 1 s lasts 30 frames. One was ticked directly on the director and the host did not
    // count it, so at least 29 host frames must pass before the touch.
    EXPECT_GE(m_frameOf[0], 29) << "the tap came before the fade ended";
    EXPECT_FALSE(Director::instance().isTransitionRunning());
}

TEST_F(Player, waitDoesNotWaitForTransitions) {
    runScene("second", 1.0f);
    ASSERT_EQ(play("wait 0.1\nexpect scene Layer").end, PlayOutcome::End::Done);
    // The wait takes 3 frames and the expectation takes none, although the fade has most of its
    // second still to run.
    EXPECT_EQ(m_host.frames, 3);
    EXPECT_TRUE(Director::instance().isTransitionRunning());
}

TEST_F(Player, keyPressAndReleaseReachTheGame) {
    std::vector<std::string> keys;
    auto* listener = KeyboardListener::create();
    // A plus stands for a press and a minus for a release, so the list shows that each key is
    // released before the next one is pressed.
    listener->onKeyPressed = [&](KeyCode k, Event*) { keys.push_back(k == KeyCode::Back ? "back+" : "menu+"); };
    listener->onKeyReleased = [&](KeyCode k, Event*) { keys.push_back(k == KeyCode::Back ? "back-" : "menu-"); };
    Director::instance().eventDispatcher().addListenerWithFixedPriority(listener, 1);
    ASSERT_EQ(play("key back\nkey menu\nback").end, PlayOutcome::End::Done);
    EXPECT_EQ(keys, (std::vector<std::string>{"back+", "back-", "menu+", "menu-", "back+", "back-"}));
}

TEST_F(Player, accelerationSampleReachesTheGame) {
    std::vector<double> seen;
    auto* listener = AccelerationListener::create([&](Acceleration* a, Event*) { seen = {a->x, a->y, a->z}; });
    Director::instance().eventDispatcher().addListenerWithFixedPriority(listener, 1);
    Director::instance().eventDispatcher().setAccelerometerEnabled(true);
    ASSERT_EQ(play("accel 0.5 -1 9.8").end, PlayOutcome::End::Done);
    // Compared exactly on purpose: 9.8 has no exact float value, so a sample narrowed to float on
    // its way would differ from the double.
    EXPECT_EQ(seen, (std::vector<double>{0.5, -1, 9.8}));
}

TEST_F(Player, appCommandsAndScreenshotsGoToTheHost) {
    ASSERT_EQ(play("background\nforeground\nscreenshot a b.png").end, PlayOutcome::End::Done);
    EXPECT_EQ(m_host.backgrounds, 1);
    EXPECT_EQ(m_host.foregrounds, 1);
    EXPECT_EQ(m_host.shots, std::vector<std::string>{"a b.png"});
}

TEST_F(Player, quitStopsTheScript) {
    PlayOutcome outcome = play("frames 2\nquit\nframes 5");
    // Quit is an outcome of its own, distinct from Done, and the five frames after it are not run.
    EXPECT_EQ(outcome.end, PlayOutcome::End::Quit);
    EXPECT_EQ(m_host.frames, 2);
}

TEST_F(Player, programEndingStopsTheScript) {
    m_host.stopAfter = 3;
    // The wait needs 30 frames but the host gives 3. The player stops there, so the tap behind the
    // wait is never sent.
    EXPECT_EQ(play("wait 1\ntap 1 1").end, PlayOutcome::End::HostStopped);
    EXPECT_TRUE(m_notes.empty());
}

struct ExpectCase {
    const char* name;
    std::string script;
    std::string says; // empty: the expectation holds
};

void PrintTo(const ExpectCase& c, std::ostream* out) { *out << c.name; }

class Expectations : public Player, public ::testing::WithParamInterface<ExpectCase> {
protected:
    void SetUp() override {
        // The base must come first: it creates m_layer and starts the recording. The values set
        // below are therefore traced as well, which is how the traceHolds case finds "Ann Lee" in
        // a store event.
        Player::SetUp();
        // Opens the store in a temporary folder, so the values are not written to the user's own
        // settings.
        UserDefault::instance().openAt(m_store.path());
        UserDefault::instance().setBool("sound", true);
        UserDefault::instance().setInt("girl", 3);
        UserDefault::instance().setString("name", "Ann Lee");
        auto* dialog = Node::create();
        dialog->setName("dialog");
        dialog->setVisible(false);
        m_layer->addChild(dialog);
        // This node is visible by its own flag but sits under the hidden dialog. The cases below
        // expect it to count as hidden.
        auto* yes = Node::create();
        yes->setName("yes");
        dialog->addChild(yes);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, and while the folder of the store still exists,
        // because members are destroyed after TearDown.
        UserDefault::instance().reset();
        Player::TearDown();
    }
    rendertest::TempFolder m_store;
};

TEST_P(Expectations, holdOrFailSayingExpectedAndFound) {
    PlayOutcome outcome = play(GetParam().script);
    // An empty text means that the script must run to its end.
    if (GetParam().says.empty()) {
        EXPECT_EQ(outcome.end, PlayOutcome::End::Done) << outcome.message;
        return;
    }
    EXPECT_EQ(outcome.end, PlayOutcome::End::Failed);
    EXPECT_EQ(outcome.exitCode, 3);
    // The whole message is compared, so file, line, expected and found value must all match. The
    // same text must also appear as an "error" event in the trace.
    EXPECT_EQ(outcome.message, GetParam().says);
    EXPECT_TRUE(m_host.events.contains("error", GetParam().says)) << "the failure is in the trace too";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Expectations,
    ::testing::Values(
        ExpectCase{"sceneHolds", "expect scene Layer", ""},
        ExpectCase{"sceneDiffers", "expect scene Title", "test.salon:1: expected scene 'Title', found 'Layer'"},
        ExpectCase{"nodeExists", "expect node dialog", ""}, ExpectCase{"nodeHidden", "expect node dialog hidden", ""},
        ExpectCase{"hiddenByItsParent", "expect node dialog/yes hidden", ""},
        ExpectCase{"notVisible", "expect node yes visible",
                   "test.salon:1: expected node 'yes' visible, found it hidden"},
        ExpectCase{"nodeMissing", "\nexpect node no",
                   "test.salon:2: expected a node 'no', found none in the running scene (Layer)"},
        ExpectCase{"tapOnMissingNode", "tap @no/#1", "test.salon:1: no node '@no/#1' in the running scene (Layer)"},
        ExpectCase{"boolHolds", "expect store sound true", ""}, ExpectCase{"intHolds", "expect store girl 3", ""},
        ExpectCase{"textWithSpacesHolds", "expect store name Ann Lee", ""},
        ExpectCase{"boolDiffers", "expect store sound false",
                   "test.salon:1: expected store 'sound' = 'false', found 'true'"},
        ExpectCase{"intIsNotText", "expect store girl three",
                   "test.salon:1: expected store 'girl' = 'three', found '3'"},
        ExpectCase{"keyAbsent", "expect store missing 1",
                   "test.salon:1: expected store 'missing' = '1', found no value"},
        ExpectCase{"traceHolds", "expect trace store Ann Lee", ""},
        ExpectCase{"traceKindAbsent", "expect trace music bg.mp3",
                   "test.salon:1: expected a 'music' event containing 'bg.mp3', found no 'music' event"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
