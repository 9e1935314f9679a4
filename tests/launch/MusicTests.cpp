// The sound and scene helper: the music switch across scenes, the sound button and its
// picture, the touch gate on the button, effects, the fading scene change and the node loops.
#include <functional>
#include <new>
#include <optional>

#include "GameFixture.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/app/Flags.h"
#include "game/app/Music.h"

namespace {

// A scene layer that carries the helper, as every scene of the game does.
class HelperLayer : public engine::Layer, public salon::Music {
public:
    // Two-phase creation: the constructor runs first, then init, which may fail. A failed layer is
    // deleted and null is returned. A good one is handed over by autorelease, so the caller holds
    // no ownership and should add it to a parent straight away, as runHelperScene does.
    static HelperLayer* create() {
        auto* layer = new (std::nothrow) HelperLayer();
        if (!layer || !layer->init()) {
            delete layer;
            return nullptr;
        }
        layer->autorelease();
        return layer;
    }
};

// The button is placed here and the taps aim here, so one constant keeps both in step.
constexpr engine::Vec2 kButtonSpot{65, 100};

class Helper : public test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // These tests do not run the game's launch, which otherwise adds the search paths, so the
        // fixture adds the one folder it needs.
        engine::FileUtils::instance().addSearchPath("misc");
    }
    // A running scene with a fresh helper layer (its constructor reads the stored switch).
    HelperLayer* runHelperScene(bool withButton = true) {
        // A test must set any stored flag it relies on before calling this, since the layer is
        // built here. The button goes in before the scene runs, and the single frame lets the
        // scene become the running one before any tap is sent.
        auto* scene = engine::Scene::create();
        HelperLayer* layer = HelperLayer::create();
        scene->addChild(layer);
        if (withButton) layer->addSoundButton(kButtonSpot, layer);
        engine::Director::instance().runWithScene(scene);
        frames(1);
        return layer;
    }
    // Reads the picture shown now, so a test can tell the on state from the off state. Use it only
    // with a layer that was given its button.
    static std::string buttonPicture(const HelperLayer* layer) {
        return layer->soundButton()->normalImage()->pictureName();
    }
};

TEST_F(Helper, newHelperAppliesTheStoredSwitchToTheMusicVolume) {
    struct Case {
        // An empty optional means the switch has never been written. That case runs first, before
        // a later one stores a value, and it must behave like a stored true.
        std::optional<bool> stored;
        float volume;
        const char* picture;
    };
    for (Case c : {Case{std::nullopt, 1.0f, "soundOn.png"}, Case{true, 1.0f, "soundOn.png"},
                   Case{false, 0.0f, "soundOff.png"}}) {
        engine::Director::instance().reset();
        // Half volume is neither of the expected results, so a 1.0 or 0.0 afterwards can only come
        // from the new helper and not from the state left before it.
        engine::AudioEngine::instance().setBackgroundMusicVolume(0.5f);
        // This has to come before the layer is built; written later, the value would not reach the
        // constructor that applies it.
        if (c.stored) salon::Flags::soundState.set(*c.stored);
        HelperLayer* layer = runHelperScene();
        EXPECT_FLOAT_EQ(engine::AudioEngine::instance().backgroundMusicVolume(), c.volume) << c.picture;
        EXPECT_EQ(buttonPicture(layer), c.picture);
    }
}

TEST_F(Helper, titleMusicStartsOnlyWithTheSwitchOn) {
    struct Case {
        bool on;
        std::size_t plays;
        const char* line;
    };
    for (Case c : {Case{true, 1, "sound is on?? 1"}, Case{false, 0, "sound is on?? 0"}}) {
        engine::Director::instance().reset();
        salon::Flags::soundState.set(c.on);
        // The trace is emptied before the scene is built, so the log line and the play event both
        // belong to this case.
        clearEvents();
        HelperLayer* layer = runHelperScene(false);
        layer->playbackGroundMusic("bg.mp3");
        // With the switch on, one looping play of the file is expected. With it off, the same call
        // must leave no play event, yet the log line below is still written with a 0.
        EXPECT_EQ(countOf("music", {{"op", "play"}, {"file", "bg.mp3"}, {"loop", true}}), c.plays) << c.line;
        EXPECT_TRUE(logged(c.line));
    }
}

TEST_F(Helper, pressWithTheGateClosedOnlyBouncesTheButton) {
    HelperLayer* layer = runHelperScene();
    salon::Flags::touchState.set(false);
    clearEvents();

    tap(kButtonSpot);
    // Three frames of 1/30 s are 0.1 s, early enough to catch the button while it is shrunk.
    frames(3); // into the press bounce
    EXPECT_LT(layer->soundButton()->scale(), 1.0f) << "the button bounces";
    EXPECT_TRUE(logged("is touch :: 0"));
    // The refusal is checked from each side: the stored flag, the helper's own copy, the picture,
    // the music events and the store writes. A toggle that changed just one of them would still be
    // caught.
    EXPECT_TRUE(salon::Flags::soundState.get());
    EXPECT_TRUE(layer->isSoundOn());
    EXPECT_EQ(buttonPicture(layer), "soundOn.png");
    EXPECT_EQ(countOf("music"), 0u);
    EXPECT_EQ(countOf("store", {{"key", "soundState"}}), 0u);
    // Together with the three frames above this makes 15 frames, or half a second, by which time
    // the bounce must be over.
    frames(12);
    EXPECT_FLOAT_EQ(layer->soundButton()->scale(), 1.0f) << "the bounce ends at full size";
}

TEST_F(Helper, musicOffMutesAndMusicOnRestartsTheTrack) {
    HelperLayer* layer = runHelperScene();
    // The track is named once, here. The second tap below passes no name, so the helper has to
    // remember this one to restart it.
    layer->playbackGroundMusic("bg.mp3");
    clearEvents();

    tap(kButtonSpot);
    EXPECT_FALSE(salon::Flags::soundState.get());
    EXPECT_FALSE(layer->isSoundOn());
    // Turning the switch off works through the volume alone: the track keeps playing at 0 and no
    // stop event is written.
    EXPECT_FLOAT_EQ(engine::AudioEngine::instance().backgroundMusicVolume(), 0.0f);
    EXPECT_TRUE(engine::AudioEngine::instance().isBackgroundMusicPlaying()) << "muted, not stopped";
    EXPECT_EQ(countOf("music", {{"op", "stop"}}), 0u);
    EXPECT_EQ(countOf("music", {{"op", "play"}}), 0u);
    EXPECT_TRUE(logged("sound off call"));
    EXPECT_EQ(buttonPicture(layer), "soundOff.png");

    // Fifteen frames let the press bounce finish, so the second tap meets a button at full size.
    // Clearing the trace then leaves only the events of switching on.
    frames(15);
    clearEvents();
    tap(kButtonSpot);
    EXPECT_TRUE(salon::Flags::soundState.get());
    EXPECT_FLOAT_EQ(engine::AudioEngine::instance().backgroundMusicVolume(), 1.0f);
    EXPECT_EQ(countOf("music", {{"op", "play"}, {"file", "bg.mp3"}, {"loop", true}}), 1u) << "restarted";
    // The order matters: the switch callback logs first, and the restart that follows must already
    // see the switch as on, shown by the 1 at the end of its line.
    EXPECT_LT(indexOf("log", {{"text", "sound on call"}}), indexOf("log", {{"text", "sound is on?? 1"}}));
    EXPECT_EQ(buttonPicture(layer), "soundOn.png");
}

TEST_F(Helper, switchTurnedOffOnOneSceneStaysOffOnTheNext) {
    HelperLayer* first = runHelperScene();
    first->playbackGroundMusic("bg.mp3");
    tap(kButtonSpot);
    ASSERT_FALSE(salon::Flags::soundState.get());

    // If the volume were left at the 0 set by the tap, the check below would pass without the new
    // helper doing anything. Raising it forces the next helper to mute the music itself.
    engine::AudioEngine::instance().setBackgroundMusicVolume(1.0f); // something else raised it
    auto* scene = engine::Scene::create();
    // This helper is built after the switch was stored as off, so it starts muted from the stored
    // value; nothing is passed from the first layer to it.
    HelperLayer* next = HelperLayer::create();
    scene->addChild(next);
    next->runScene(scene);
    // The fading change needs 16 frames to arrive, so 20 are enough to be on the next scene.
    frames(20);
    clearEvents();
    EXPECT_FALSE(next->isSoundOn());
    EXPECT_FLOAT_EQ(engine::AudioEngine::instance().backgroundMusicVolume(), 0.0f);
    // Asking for the track again must not play it, so the switch guards the start of music on
    // every new scene and not just the volume.
    next->playbackGroundMusic("bg.mp3");
    EXPECT_EQ(countOf("music", {{"op", "play"}}), 0u);
}

TEST_F(Helper, effectsPlayWithTheFixedParametersEvenWithMusicOff) {
    // The switch is off before the layer exists. It governs the music only, so the effect below
    // must still play.
    salon::Flags::soundState.set(false);
    HelperLayer* layer = runHelperScene(false);
    clearEvents();
    engine::EffectId id = layer->playEffect("sounds/selection.mp3", false);
    EXPECT_NE(id, 0u);
    auto played = eventsOf("effect", {{"op", "play"}, {"file", "sounds/selection.mp3"}});
    // The size is asserted, not just expected, because the lines below index the first element and
    // an empty list would be read out of range.
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0]["pitch"], 1.0);
    EXPECT_EQ(played[0]["pan"], 0.0);
    EXPECT_EQ(played[0]["gain"], 1.0);
    EXPECT_EQ(played[0]["loop"], false);
    layer->stopAllEffect();
    EXPECT_EQ(countOf("effect", {{"op", "stop-all"}}), 1u);
}

TEST_F(Helper, delayedEffectWaitsItsTimeAndKeepsItsOwnCopyOfTheName) {
    HelperLayer* layer = runHelperScene(false);
    clearEvents();
    {
        // The name is overwritten and then destroyed at the end of this block, long before the
        // delay runs out. A helper that kept a reference or a pointer would play the wrong file or
        // read freed memory.
        std::string name = "sounds/selection.mp3";
        layer->playEffectWithDelay(name, 0.5f, layer);
        name.assign("overwritten-before-the-call");
    }
    // Thirteen frames are about 0.43 s, still short of the 0.5 s delay. The three frames after
    // them bring the total to 16, about 0.53 s, so the effect falls between the two checks.
    frames(13);
    EXPECT_EQ(countOf("effect", {{"op", "play"}}), 0u);
    frames(3);
    EXPECT_EQ(countOf("effect", {{"op", "play"}, {"file", "sounds/selection.mp3"}}), 1u);
}

TEST_F(Helper, otherSendersDoNotToggleAndButtonShowHideNeedsAButton) {
    HelperLayer* bare = runHelperScene(false);
    // With no button added, hiding, showing and the callback must each return without effect. The
    // switch stays on.
    bare->hideSoundBtn();
    bare->showSoundBtn();
    bare->menuSoundCallback(bare);
    EXPECT_TRUE(salon::Flags::soundState.get());

    bare->addSoundButton(kButtonSpot, bare);
    // The callback compares its sender with the button. Here a button does exist, so it is the
    // sender, not a missing button, that makes the call a no-op.
    bare->menuSoundCallback(bare);
    EXPECT_TRUE(bare->isSoundOn()) << "the layer is not the button";
    bare->hideSoundBtn();
    // Hiding changes two things, visibility and whether the menu is enabled, and showing has to
    // restore both.
    EXPECT_FALSE(bare->soundMenu()->isVisible());
    EXPECT_FALSE(bare->soundMenu()->isEnabled());
    tap(kButtonSpot);
    EXPECT_TRUE(bare->isSoundOn()) << "a hidden button takes no touch";
    bare->showSoundBtn();
    EXPECT_TRUE(bare->soundMenu()->isVisible());
    EXPECT_TRUE(bare->soundMenu()->isEnabled());
    // Showing the button again must leave the menu attached to the same layer at its own depth.
    EXPECT_EQ(bare->soundMenu()->localZOrder(), 1);
    EXPECT_EQ(bare->soundMenu()->parent(), bare);
}

TEST_F(Helper, gateOperationsWriteAndReadTouchState) {
    HelperLayer* layer = runHelperScene(false);
    EXPECT_TRUE(layer->isSceneTouchEnable()) << "absent reads open";
    // Closing and opening go through the stored flag, so a change made on one helper is seen by
    // whatever reads the flag, not just by this layer.
    layer->disableSceneTouch();
    EXPECT_FALSE(salon::Flags::touchState.get());
    EXPECT_FALSE(layer->isSceneTouchEnable());
    layer->enableSceneTouch();
    EXPECT_TRUE(salon::Flags::touchState.get());
}

TEST_F(Helper, bothSceneChangesFadeForHalfASecond) {
    using Change = std::function<void(HelperLayer*, engine::Scene*)>;
    // Both methods are wrapped in one function type and run through the same loop, so they are
    // held to the same frame count.
    for (const Change& change : {Change([](HelperLayer*l, engine::Scene*s) { l->runScene(s); }),
                                 Change([](HelperLayer*l, engine::Scene*s) { l->runWithInterScene(s); })}) {
        engine::Director::instance().reset();
        HelperLayer* layer = runHelperScene(false);
        engine::Scene* next = engine::Scene::create();
        next->addChild(engine::Layer::create());
        change(layer, next);
        int framesToArrive = 0;
        // The cap of 100 frames ends the loop if the change never arrives; the test then fails on
        // the count instead of hanging.
        while (engine::Director::instance().runningScene() != next && framesToArrive < 100) {
            frames(1);
            ++framesToArrive;
        }
        // One frame to begin the fade, fifteen frames of 1/30 s to run it.
        EXPECT_EQ(framesToArrive, 16);
    }
}

TEST_F(Helper, scaleUpDownPulsesBetweenItsTwoScalesForEver) {
    HelperLayer* layer = runHelperScene(false);
    engine::Node* node = engine::Node::create();
    layer->addChild(node);
    layer->scaleUpDown(node, 0.3f, 1.1f, 1.0f);
    // Both start outside the range of the pulse, so the first sample replaces them.
    float largest = 0, smallest = 10;
    // One frame goes by before sampling, so that the action has begun.
    frames(1);
    for (int i = 0; i < 2 * 36; ++i) { // two rounds of 1.2 s
        frames(1);
        largest = std::max(largest, node->scale());
        smallest = std::min(smallest, node->scale());
    }
    // The scale is sampled once a frame and may miss the exact turning point, hence the tolerance
    // of 0.02.
    EXPECT_NEAR(largest, 1.1f, 0.02f);
    EXPECT_NEAR(smallest, 1.0f, 0.02f);
    // After two full rounds there is still exactly one action, so the pulse repeats within itself;
    // it neither ends nor stacks a new action on each round.
    EXPECT_EQ(node->runningActionCount(), 1u);
}

TEST_F(Helper, eyeBlinkAndShakesLoopOnTheirNode) {
    HelperLayer* layer = runHelperScene(false);
    engine::Node* eye = engine::Node::create();
    engine::Node* shaken = engine::Node::create();
    engine::Node* eased = engine::Node::create();
    for (engine::Node* n : {eye, shaken, eased}) layer->addChild(n);
    // The eye starts closed, so the 255 read later has to come from the fade in.
    eye->setOpacity(0);
    layer->eyeBlink(eye, 1.0f);
    layer->shakeNode(shaken, 10, 0, 0.5f);
    layer->shakeNodeEase(eased, 0, 10, 0.5f);
    // Six frames are 0.2 s: past the eye's 0.05 s fade and still in the first 0.5 s half of the
    // shake, where the node is moving away from its start.
    frames(6);
    EXPECT_EQ(eye->opacity(), 255) << "open after the 0.05 s fade in";
    EXPECT_GT(shaken->position().x, 0.0f);
    frames(24); // one full shake of 2 x 0.5 s
    // After 30 frames, or 1 s, the shake is back at its start. A remainder here would add up with
    // each loop and let the node drift.
    EXPECT_NEAR(shaken->position().x, 0.0f, 0.01f);
    EXPECT_NEAR(eased->position().y, 0.0f, 0.01f);
    // This makes 36 frames, or 1.2 s, which is past the fade in and the 1 s that the eye stays
    // open.
    frames(6); // the eye closed after 1 s open
    EXPECT_EQ(eye->opacity(), 0);
    for (engine::Node* n : {eye, shaken, eased}) EXPECT_EQ(n->runningActionCount(), 1u);
}

} // namespace
