// Timelines: the value of every kind of track at chosen frames, the frame clock, named
// animations played once or looping, going to a frame and pausing, the end call-back, several
// timelines on one root, and the animation trace event.
#include <gtest/gtest.h>

#include <optional>

#include "LayoutFixture.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/TraceJson.h"
#include "engine/scene/Skeleton.h"
#include "engine/scene/Sprite.h"

namespace test {
namespace {

using namespace engine;

// Each test compiles a small JSON layout, reads a timeline from the compiled file and in most
// cases hands it to a root node with runAction, which ties the tracks to nodes of that tree by
// name. Time then moves in one of two ways: gotoFrameAndPause jumps straight to a frame, or play
// starts a named range that the action manager steps on. Results are read back from the nodes
// themselves. The sources use simple slopes, so an expected value can be worked out from the frame
// number; changing a key, a length or an fps here changes the numbers in the tests.
const char* kAnimated = R"({
  "format": 1, "fps": 60,
  "root": { "name": "stage", "kind": "node", "children": [
    { "name": "box", "kind": "node" },
    { "name": "face", "kind": "sprite", "picture": "samples/head.png" },
    { "name": "girl", "kind": "skeleton", "children": [
      { "name": "hatBone", "kind": "bone", "skins": ["samples/hat_red.png", "samples/hat_blue.png"] } ] } ] },
  "animations": [ { "name": "all", "start": 0, "end": 60 } ],
  "timeline": { "length": 60, "tracks": [
    { "node": "box", "property": "position", "keys": [
      { "frame": 0, "value": [0, 0] }, { "frame": 30, "value": [30, 60] }, { "frame": 60, "value": [30, 60] } ] },
    { "node": "box", "property": "opacity", "keys": [
      { "frame": 0, "value": 0, "ease": "quadIn" }, { "frame": 20, "value": 200 } ] },
    { "node": "box", "property": "rotation", "keys": [
      { "frame": 10, "value": 0, "ease": "step" }, { "frame": 20, "value": 90 } ] },
    { "node": "box", "property": "scale", "keys": [ { "frame": 0, "value": 1 }, { "frame": 40, "value": [3, 5] } ] },
    { "node": "box", "property": "visible", "keys": [
      { "frame": 0, "value": true }, { "frame": 10, "value": false }, { "frame": 20, "value": true } ] },
    { "node": "face", "property": "picture", "keys": [
      { "frame": 0, "value": "samples/head.png" }, { "frame": 15, "value": "samples/star.png" } ] },
    { "node": "hatBone", "property": "skin", "keys": [
      { "frame": 0, "value": 0 }, { "frame": 25, "value": "samples/hat_blue.png" }, { "frame": 50, "value": -1 } ] }
  ] }
})";

class TimelineValues : public LayoutTest {};

// Jumps to frames without entering the stage or ticking, so the values must be applied by
// gotoFrameAndPause itself. The rows fall on keys, between keys and after the last key, where a
// track holds its final value: scale ends at frame 40 and still reads 3, 5 at frame 60.
TEST_F(TimelineValues, eachTrackAtChosenFrames) {
    Node* root = load(kAnimated);
    ASSERT_NE(root, nullptr);
    Timeline* timeline = loadTimeline();
    ASSERT_NE(timeline, nullptr);
    root->runAction(timeline);
    Node* box = root->getChildByName("box");
    auto* face = dynamic_cast<Sprite*>(root->getChildByName("face"));
    // The bone sits under "girl", not directly under the root, so it needs the deep search; the
    // other two are direct children.
    auto* hat = dynamic_cast<Bone*>(root->findDescendant("hatBone"));
    ASSERT_TRUE(box && face && hat);

    // Worked for frame 5: position is 5/30 of [30, 60], so 5, 10; scale is 5/40 of the way from 1
    // to [3, 5], so 1.25 and 1.5, the single 1 standing for both axes.
    struct Case {
        int frame;
        Vec2 position;
        int opacity;    // quadIn from 0 to 200 over frames 0..20
        float rotation; // held before its first key; "step" holds until the next key
        float scaleX, scaleY;
        bool visible; // stepped
        const char* picture;
        const char* skin;
    } cases[] = {
        {0, {0, 0}, 0, 0, 1, 1, true, "samples/head.png", "samples/hat_red.png"},
        {5, {5, 10}, 13, 0, 1.25f, 1.5f, true, "samples/head.png", "samples/hat_red.png"},
        {10, {10, 20}, 50, 0, 1.5f, 2, false, "samples/head.png", "samples/hat_red.png"},
        {15, {15, 30}, 113, 0, 1.75f, 2.5f, false, "samples/star.png", "samples/hat_red.png"},
        {20, {20, 40}, 200, 90, 2, 3, true, "samples/star.png", "samples/hat_red.png"},
        {25, {25, 50}, 200, 90, 2.25f, 3.5f, true, "samples/star.png", "samples/hat_blue.png"},
        {30, {30, 60}, 200, 90, 2.5f, 4, true, "samples/star.png", "samples/hat_blue.png"},
        {45, {30, 60}, 200, 90, 3, 5, true, "samples/star.png", "samples/hat_blue.png"},
        {60, {30, 60}, 200, 90, 3, 5, true, "samples/star.png", ""},
        {5, {5, 10}, 13, 0, 1.25f, 1.5f, true, "samples/head.png", "samples/hat_red.png"}, // backwards again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        timeline->gotoFrameAndPause(c.frame);
        EXPECT_NEAR(box->position().x, c.position.x, 1e-3);
        EXPECT_NEAR(box->position().y, c.position.y, 1e-3);
        // Opacity is a whole number, so the eased value is rounded: at frame 5 it is 200 *
        // (5/20)^2 = 12.5, shown as 13, and at frame 15 it is 112.5, shown as 113.
        EXPECT_EQ(box->opacity(), c.opacity);
        EXPECT_FLOAT_EQ(box->rotation(), c.rotation);
        EXPECT_NEAR(box->scaleX(), c.scaleX, 1e-4);
        EXPECT_NEAR(box->scaleY(), c.scaleY, 1e-4);
        EXPECT_EQ(box->isVisible(), c.visible);
        EXPECT_EQ(face->pictureName(), c.picture);
        // The skin track mixes an index, a picture name and -1. Index 0 is the first entry of the
        // bone's list, and -1 shows no skin, which reads back as an empty name.
        EXPECT_EQ(hat->shownSkin(), c.skin);
    }
}

// The file runs at 60 fps while a tick is 1/30 s, so a clock that counted ticks as frames would
// give 3 here instead of 6.
TEST_F(TimelineValues, frameClockRunsAtTheFilesFps) {
    Node* root = load(kAnimated);
    Timeline* timeline = loadTimeline();
    ASSERT_TRUE(root && timeline);
    enter(root);
    root->runAction(timeline);
    timeline->play("all", false);
    ticks(3); // 3 ticks of 1/30 s at 60 fps = 6 frames
    EXPECT_NEAR(timeline->currentFrame(), 6, 1e-3);
    EXPECT_NEAR(root->getChildByName("box")->position().x, 6, 1e-3);
    // A step between ticks lands between key frames: the position follows continuously.
    Director::instance().actionManager().update(1.0f / 120.0f);
    // 1/120 s at 60 fps is half a frame, and the box moves one unit a frame up to frame 30, so 6
    // becomes 6.5.
    EXPECT_NEAR(root->getChildByName("box")->position().x, 6.5, 1e-3);
}

// Only compiles the source, since the tree it describes is not wanted; the file must still be
// written for loadTimeline to find it.
TEST_F(TimelineValues, trackNodesAbsentFromTheTreeAreSkipped) {
    compile(kAnimated);
    Timeline* timeline = loadTimeline();
    ASSERT_NE(timeline, nullptr);
    RefPtr<Node> other = Node::create();
    other->setName("elsewhere");
    other->runAction(timeline);
    // The count is of tracks, not of nodes: five for "box", one for "face" and one for "hatBone".
    EXPECT_EQ(timeline->unboundTrackCount(), 7u);
    timeline->play("all", true); // nothing to drive, nothing breaks
    EXPECT_TRUE(timeline->isPlaying());
}

// A stage reads where a tool comes to rest from the key that ends its slide-in.
const char* kSlideIn = R"({
  "format": 1, "fps": 30,
  "root": { "name": "stage", "kind": "node", "children": [
    { "name": "tool", "kind": "node" }, { "name": "other", "kind": "node" } ] },
  "animations": [ { "name": "in", "start": 0, "end": 45 }, { "name": "out", "start": 60, "end": 90 } ],
  "timeline": { "length": 90, "tracks": [
    { "node": "tool", "property": "position", "keys": [
      { "frame": 0, "value": [-120, 99] }, { "frame": 30, "value": [146, 99] }, { "frame": 60, "value": [146, 99] },
      { "frame": 90, "value": [-120, 99] } ] },
    { "node": "tool", "property": "opacity", "keys": [ { "frame": 0, "value": 0 }, { "frame": 45, "value": 255 } ] },
    { "node": "other", "property": "rotation", "keys": [ { "frame": 50, "value": 30 } ] }
  ] }
})";

// The value comes from the last key at or before the animation's end frame. The animation's start
// is no lower bound: "out" covers 60 to 90, yet the rotation key at frame 50 is what it ends with.
// "in" ends at 45, before that key, so it has no value.
TEST_F(LayoutTest, theKeyThatEndsAnAnimationIsReadWithoutPlayingIt) {
    compile(kSlideIn);
    Timeline* timeline = loadTimeline();
    ASSERT_NE(timeline, nullptr);
    struct Case {
        const char* animation;
        const char* node;
        TrackProperty property;
        std::optional<Vec2> expected;
    } cases[] = {
        {"in", "tool", TrackProperty::Position, Vec2{146, 99}},   // the last key before the end, not the first
        {"out", "tool", TrackProperty::Position, Vec2{-120, 99}}, // a key on the end frame counts
        {"in", "tool", TrackProperty::Opacity, Vec2{255, 0}},     // a single value in x
        {"in", "other", TrackProperty::Rotation, std::nullopt},   // keyed only after the animation
        {"out", "other", TrackProperty::Rotation, Vec2{30, 0}},
        {"in", "tool", TrackProperty::Scale, std::nullopt}, // no such track
        {"in", "nobody", TrackProperty::Position, std::nullopt},
        {"gone", "tool", TrackProperty::Position, std::nullopt}, // no such animation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.animation) + " " + c.node);
        const std::optional<Vec2> got = timeline->keyedAtEnd(c.animation, c.node, c.property);
        // Must stay fatal: the checks below dereference the expected value whenever a value was
        // returned, which is valid only if both are present.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_FLOAT_EQ(got->x, c.expected->x);
            EXPECT_FLOAT_EQ(got->y, c.expected->y);
        }
    }
    EXPECT_FALSE(timeline->isPlaying()) << "reading keys plays nothing";
}

// Named animations: once, looping, held on a frame, and the end call-back.
const char* kGrow = R"({
  "format": 1, "fps": 30,
  "root": { "name": "stage", "kind": "node", "children": [ { "name": "box", "kind": "node" } ] },
  "animations": [ { "name": "grow", "start": 10, "end": 40 }, { "name": "pulse", "start": 40, "end": 50 } ],
  "timeline": { "length": 50, "tracks": [
    { "node": "box", "property": "position", "keys": [ { "frame": 0, "value": [0, 0] }, { "frame": 50, "value": [50, 0] } ] } ] }
})";

// The box moves from 0 to 50 over frames 0 to 50, and a tick is one frame at 30 fps, so x() reads
// as the timeline's current frame and ticks(n) moves it on by n.
class NamedAnimations : public LayoutTest {
protected:
    // The base set-up comes first because it empties the asset root that load writes into. A fatal
    // failure here keeps the test body from running, so the tests may use the pointers unchecked.
    // The timeline is already running on the entered stage when a test begins, but no animation is
    // playing.
    void SetUp() override {
        LayoutTest::SetUp();
        m_stage = load(kGrow);
        m_timeline = loadTimeline();
        ASSERT_TRUE(m_stage && m_timeline);
        enter(m_stage);
        m_stage->runAction(m_timeline);
        m_box = m_stage->getChildByName("box");
        m_timeline->setAnimationEndCallback([this](const std::string& name) { m_ended.push_back(name); });
    }
    float x() const { return m_box->position().x; }

    // These are plain pointers: the fixture's m_keep holds the stage and the timeline, and the box
    // belongs to the stage.
    Node* m_stage = nullptr;
    Node* m_box = nullptr;
    Timeline* m_timeline = nullptr;
    // Names passed to the end call-back, in the order they arrived.
    std::vector<std::string> m_ended;
};

// "grow" covers frames 10 to 40, so 15 ticks reach 25 and 30 ticks reach the end. The step that
// arrives there shows the last frame, clears the current animation and calls back.
TEST_F(NamedAnimations, playOnceRunsItsRangeAndStopsOnTheLastFrame) {
    ASSERT_TRUE(m_timeline->play("grow", false));
    EXPECT_FLOAT_EQ(x(), 10); // the first frame shows at once
    EXPECT_EQ(m_timeline->currentAnimation(), "grow");
    ticks(15);
    EXPECT_NEAR(x(), 25, 1e-3);
    EXPECT_TRUE(m_ended.empty());
    ticks(15);
    EXPECT_NEAR(x(), 40, 1e-3);
    EXPECT_EQ(m_ended, std::vector<std::string>{"grow"});
    EXPECT_FALSE(m_timeline->isPlaying());
    EXPECT_EQ(m_timeline->currentAnimation(), "");
    ticks(10); // holds, and calls back only once
    EXPECT_NEAR(x(), 40, 1e-3);
    EXPECT_EQ(m_ended.size(), 1u);
}

TEST_F(NamedAnimations, loopingWrapsToItsStartAndNeverCallsBack) {
    m_timeline->play("grow", true);
    ticks(45); // 45 frames into a 30-frame range
    // 45 frames are one lap of 30 and 15 more, so the box is at 10 + 15 = 25.
    EXPECT_NEAR(x(), 25, 1e-3);
    EXPECT_EQ(m_timeline->currentAnimation(), "grow");
    EXPECT_TRUE(m_timeline->isLooping());
    ticks(300);
    EXPECT_TRUE(m_ended.empty());
    // The end frame is the wrap point, so a loop stays at or above 10 and below 40.
    EXPECT_GE(x(), 10);
    EXPECT_LT(x(), 40);
}

// Frame numbers count from the start of the timeline, not of the animation: 33 is x = 33 even
// though "grow" starts at 10. The jump drops the playing animation without reporting it as ended.
TEST_F(NamedAnimations, gotoFrameAndPauseHoldsThatFrame) {
    m_timeline->play("grow", true);
    ticks(5);
    m_timeline->gotoFrameAndPause(33);
    EXPECT_NEAR(x(), 33, 1e-3);
    EXPECT_EQ(m_timeline->currentAnimation(), "");
    ticks(20);
    EXPECT_NEAR(x(), 33, 1e-3);
    // Frames past the end are held on the last frame.
    m_timeline->gotoFrameAndPause(500);
    EXPECT_NEAR(x(), 50, 1e-3);
    EXPECT_TRUE(m_ended.empty());
}

// "grow" is cut off at frame 15 and never reaches its end, so it is not reported; "pulse" jumps to
// 40 at once and ends ten ticks later.
TEST_F(NamedAnimations, anotherPlayReplacesTheRunningOne) {
    m_timeline->play("grow", false);
    ticks(5);
    m_timeline->play("pulse", false);
    EXPECT_FLOAT_EQ(x(), 40);
    ticks(10);
    EXPECT_EQ(m_ended, std::vector<std::string>{"pulse"});
}

// A refused play returns false and leaves the running animation where it was: 10 + 3 = 13, still
// looping under its own name.
TEST_F(NamedAnimations, unknownNameChangesNothing) {
    m_timeline->play("grow", true);
    ticks(3);
    EXPECT_FALSE(m_timeline->play("shrink", false));
    EXPECT_EQ(m_timeline->currentAnimation(), "grow");
    EXPECT_NEAR(x(), 13, 1e-3);
}

// "grow" ends on tick 30 and the call-back starts "pulse" at frame 40; the 5 ticks left bring it
// to 45. Whatever the timeline does to finish "grow" must not wipe out the animation begun inside
// the call-back.
TEST_F(NamedAnimations, endCallBackMayChainAnotherAnimation) {
    m_timeline->setAnimationEndCallback([this](const std::string& name) {
        m_ended.push_back(name);
        if (name == "grow") m_timeline->play("pulse", true);
    });
    m_timeline->play("grow", false);
    ticks(35);
    EXPECT_EQ(m_ended, std::vector<std::string>{"grow"});
    EXPECT_EQ(m_timeline->currentAnimation(), "pulse");
    EXPECT_NEAR(x(), 45, 1e-3);
}

// "pulse" ends after 10 ticks, and the other 5 step the action manager after the stage has gone.
// Only the parent is read afterwards, because m_stage, m_box and m_timeline may no longer point to
// live objects.
TEST_F(NamedAnimations, endCallBackMayRemoveTheNode) {
    RefPtr<Node> parent = Node::create();
    parent->addChild(m_stage);
    m_timeline->setAnimationEndCallback([this](const std::string&) { m_stage->removeFromParent(); });
    m_keep.clear(); // the parent holds the stage now; removing it frees it
    m_timeline->play("pulse", false);
    ticks(15);
    EXPECT_EQ(parent->childCount(), 0u);
}

// A play made before the timeline has a node is remembered. The box stays at 0 until runAction,
// which shows the first frame of "pulse", 40, without waiting for a tick.
TEST_F(NamedAnimations, playBeforeRunningStartsWhenItRuns) {
    Timeline* second = loadTimeline();
    ASSERT_NE(second, nullptr);
    second->play("pulse", false);
    Node* other = load(kGrow, "other.csb");
    enter(other);
    EXPECT_FLOAT_EQ(other->getChildByName("box")->position().x, 0);
    other->runAction(second);
    EXPECT_FLOAT_EQ(other->getChildByName("box")->position().x, 40);
    EXPECT_EQ(second->currentAnimation(), "pulse");
}

TEST_F(NamedAnimations, theDumpFindsTheRunningAnimationOnTheNode) {
    m_timeline->play("grow", true);
    std::string found;
    // Starts from the node alone: the action manager lists its actions, and the cast picks out the
    // timelines among them.
    for (Action* action : Director::instance().actionManager().actionsOf(m_stage))
        if (auto* timeline = dynamic_cast<Timeline*>(action)) found = timeline->currentAnimation();
    EXPECT_EQ(found, "grow");
}

// Two events for three calls: gotoFrameAndPause emits none of this kind. The event's node is the
// root that the timeline runs on.
TEST_F(NamedAnimations, startingAnAnimationEmitsATraceEvent) {
    std::vector<TraceJson::Json> events;
    TraceJson::setSink([&](const TraceJson::Json& e) {
        if (e.value("kind", "") == "animation") events.push_back(e);
    });
    m_timeline->play("grow", true);
    m_timeline->gotoFrameAndPause(3);
    m_timeline->play("pulse", false);
    // The sink refers to the local events list, and this fixture's TearDown does not remove it, so
    // it must be cleared before the test can return. Keep fatal checks below this line.
    TraceJson::setSink(nullptr);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["node"], "stage");
    EXPECT_EQ(events[0]["name"], "grow");
    EXPECT_EQ(events[0]["loop"], true);
    EXPECT_EQ(events[1]["name"], "pulse");
    EXPECT_EQ(events[1]["loop"], false);
}

// Several timelines on one root, each from its own file, each addressing nodes of that tree.
TEST_F(LayoutTest, severalTimelinesDriveOneTree) {
    // Comes before the hint is compiled, because compiling also records stage.csb among the
    // sources the compiler is given for checks across files.
    Node* stage = load(kGrow, "stage.csb");
    // The hint file's timeline runs on the stage's root, so it is checked against that tree.
    layoutc::Lookups pairing = lookups(R"({"searchFolders": [], "layouts": {"hint.csb": {"runsOn": ["stage.csb:"]}}})");
    // The hint's own tree has no "box"; the track names a node of the stage, which the pairing
    // passed below makes known to the compiler.
    compile(R"({
      "format": 1, "fps": 30,
      "root": { "name": "hint", "kind": "node" },
      "animations": [ { "name": "fade", "start": 0, "end": 10 } ],
      "timeline": { "length": 10, "tracks": [
        { "node": "box", "property": "opacity", "keys": [ { "frame": 0, "value": 255 }, { "frame": 10, "value": 55 } ] } ] }
    })",
            "hint.csb", &pairing);
    Timeline* main = loadTimeline("stage.csb");
    Timeline* hint = loadTimeline("hint.csb");
    ASSERT_TRUE(stage && main && hint);
    enter(stage);
    stage->runAction(main);
    stage->runAction(hint);
    main->play("grow", true);
    hint->play("fade", false);
    ticks(5);
    Node* box = stage->getChildByName("box");
    // Both timelines advance on the same 5 ticks: "grow" from 10 to 15, and "fade" down 20 a frame
    // from 255 to 155. They drive different properties, so neither overwrites the other.
    EXPECT_NEAR(box->position().x, 15, 1e-3);
    EXPECT_EQ(box->opacity(), 155);
    EXPECT_EQ(Director::instance().actionManager().actionsOf(stage).size(), 2u);
}

} // namespace
} // namespace test
