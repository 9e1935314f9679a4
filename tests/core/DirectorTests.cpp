// Scene changes: entry when the fade starts, transition-finished when it ends, input held for
// the whole fade, the leaving scene destroyed after the fade and never under a caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreFixture.h"
#include "engine/actions/Actions.h"
#include "engine/input/EventDispatcher.h"
#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"

using namespace engine;
using test::CoreFixture;

namespace {

// A layer that writes its life-cycle calls into a shared journal.
class JournalLayer : public Layer {
public:
    // The journal and the flag are held by reference and written as late as the destructor, so
    // both must outlive the layer. A test that owns them as locals therefore resets the director
    // itself: TearDown runs after the test body's locals are gone.
    JournalLayer(std::string name, std::vector<std::string>& journal, bool& destroyed)
        : m_label(std::move(name)), m_journal(journal), m_destroyed(destroyed) {}
    ~JournalLayer() override {
        // Destruction goes into the same journal as the life-cycle calls, so its place in the
        // order can be checked as well.
        m_journal.push_back(m_label + " destroyed");
        m_destroyed = true;
    }
    void onEnter() override {
        // The base class enters first and the entry is written afterwards; onExit does it the
        // other way round and writes before the base class leaves.
        Layer::onEnter();
        m_journal.push_back(m_label + " enter");
    }
    void onEnterTransitionDidFinish() override {
        Layer::onEnterTransitionDidFinish();
        m_journal.push_back(m_label + " ready");
    }
    void onExit() override {
        m_journal.push_back(m_label + " exit");
        Layer::onExit();
    }

private:
    std::string m_label;
    std::vector<std::string>& m_journal;
    bool& m_destroyed;
};

// Builds the layer by hand, since Layer::create would make a plain Layer. autorelease hands the
// reference from new to the pool, and the scene keeps the layer from then on. The caller must pass
// the scene to the director before the next frame drains the pool.
Scene* journalScene(const std::string& name, std::vector<std::string>& journal, bool& destroyed) {
    auto* scene = Scene::create();
    auto* layer = new JournalLayer(name, journal, destroyed);
    layer->init();
    layer->autorelease();
    scene->addChild(layer);
    return scene;
}

} // namespace

class SceneChanges : public CoreFixture {};

// A node that draws one picture (a texture record only: nothing here decodes it).
class PictureNode : public Node {
public:
    explicit PictureNode(Texture* texture) : m_texture(texture) {}
    void draw(RenderList& list, const Transform& world) override {
        list.addRect(m_texture.get(), world, {0, 0, 10, 10}, {0, 0, 1, 1}, {255, 255, 255, 255});
    }

private:
    RefPtr<Texture> m_texture;
};

// A fade waits at its darkest while the backend says the incoming scene's pictures are still
// decoding, at most a quarter of a second, and goes on as soon as they are; a backend that always says
// decoded (headless) leaves every fade its own length.
TEST_F(SceneChanges, aFadeWaitsAtItsDarkestForTheNewScenesPictures) {
    const struct {
        const char* what;
        int decodedAfter; // frames of the fade after which the picture is decoded; -1 never
        int frames;       // the fade's frames, as in the plain fade test
    } cases[] = {{"decoded all along", 0, 16}, {"decoded after 11 frames", 11, 19}, {"never decoded", -1, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Director& director = Director::instance();
        director.reset();
        runLayerScene();
        frames(2);
        int fadeFrames = 0;
        TextureCache::setDecodedProbe(
            [&](const Texture&) { return c.decodedAfter >= 0 && fadeFrames >= c.decodedAfter; });
        auto* next = Scene::create();
        auto* texture = new Texture("picture.png", "/nowhere/picture.png", 8, 8);
        texture->autorelease();
        auto* picture = new PictureNode(texture);
        picture->autorelease();
        next->addChild(picture);
        director.replaceSceneWithFade(next, 0.5f);
        bool heldDark = true;
        while (director.isTransitionRunning() && fadeFrames < 100) {
            frames(1);
            ++fadeFrames;
            const bool shown = director.renderList().size() > 1 &&
                               director.renderList().quads().front().texture != nullptr;
            // Until the picture is decoded the new scene never shows, and the cover is whole.
            if (shown && c.decodedAfter >= 0 && fadeFrames <= c.decodedAfter) heldDark = false;
        }
        EXPECT_EQ(fadeFrames, c.frames);
        EXPECT_TRUE(heldDark);
        TextureCache::setDecodedProbe({});
        director.reset();
    }
}

TEST_F(SceneChanges, fadeRunsEntryAtStartReadyAtEndAndDestroysTheOldSceneAfterwards) {
    std::vector<std::string> journal;
    bool oldGone = false, newGone = false;
    Director& director = Director::instance();
    director.runWithScene(journalScene("A", journal, oldGone));
    // Lets A finish its own entry, so that clearing the journal leaves just the calls caused by
    // the change.
    frames(2);
    journal.clear();

    director.replaceSceneWithFade(journalScene("B", journal, newGone), 0.5f);
    EXPECT_TRUE(journal.empty()) << "nothing happens inside the caller";
    // The request is carried out in the next frame. B enters there while A has not yet exited, so
    // both scenes are alive during the fade.
    frames(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"B enter"}));
    EXPECT_TRUE(director.isInputHeld());

    // Starts at 1 to count the frame already run. The limit of 100 ends the loop if the transition
    // does not finish.
    int heldFrames = 1;
    while (director.isTransitionRunning() && heldFrames < 100) {
        frames(1);
        ++heldFrames;
    }
    EXPECT_EQ(heldFrames, 16) << "15 frames of fade after the frame it started on";
    // A exits before B is told it is ready, and A is destroyed last. No frame runs after the loop,
    // so the destruction belongs to the frame that ended the fade.
    EXPECT_EQ(journal, (std::vector<std::string>{"B enter", "A exit", "B ready", "A destroyed"}));
    EXPECT_TRUE(oldGone);
    EXPECT_FALSE(newGone);
    EXPECT_FALSE(director.isInputHeld());
    // Destroys B now, which still writes to the journal and to newGone.
    director.reset(); // before the journal goes out of scope
}

TEST_F(SceneChanges, aTouchHandlerMayReplaceItsOwnSceneSafely) {
    std::vector<std::string> journal;
    bool aGone = false, bGone = false;
    Director& director = Director::instance();
    director.runWithScene(journalScene("A", journal, aGone));
    Scene* a = director.runningScene();
    auto* listener = TouchListener::create();
    // The handler asks for a new scene and removes all listeners, its own included, while it is
    // still being called. Neither the scene nor the running closure may be freed before it
    // returns.
    listener->onTouchBegan = [&](Touch*, Event*) {
        director.replaceSceneWithFade(journalScene("B", journal, bGone), 0.5f);
        director.eventDispatcher().removeAllListeners();
        EXPECT_FALSE(aGone) << "the scene lives on while its handler runs";
        return true;
    };
    director.eventDispatcher().addListenerWithSceneGraphPriority(listener, a->children().front());
    director.eventDispatcher().dispatchTouch(TouchPhase::Began, 1, {10, 10});
    // The touch was claimed, but its listener is gone by now, so the end of the touch has to pass
    // without a receiver.
    director.eventDispatcher().dispatchTouch(TouchPhase::Ended, 1, {10, 10});
    // A 0.5 s fade takes 16 frames including the one it starts on, so 20 are enough for A to be
    // destroyed.
    frames(20);
    EXPECT_TRUE(aGone);
    EXPECT_EQ(director.runningScene()->layerClassName(), "JournalLayer");
    director.reset(); // before the journal goes out of scope
}

TEST_F(SceneChanges, noTouchOrKeyReachesAnySceneDuringTheFade) {
    Director& director = Director::instance();
    Layer* first = runLayerScene();
    // Both scenes' touch listeners add to the same counter, so a touch that reaches either of them
    // shows.
    int touches = 0, keys = 0;
    auto* touch = TouchListener::create();
    touch->onTouchBegan = [&](Touch*, Event*) { return ++touches, true; };
    director.eventDispatcher().addListenerWithSceneGraphPriority(touch, first);
    auto* key = KeyboardListener::create();
    key->onKeyPressed = [&](KeyCode, Event*) { ++keys; };
    // Fixed priority ties this listener to no node, so it outlives the first scene and is the one
    // that answers the key after the fade.
    director.eventDispatcher().addListenerWithFixedPriority(key, 1);

    auto* next = Scene::create();
    auto* nextLayer = Layer::create();
    next->addChild(nextLayer);
    auto* nextTouch = TouchListener::create();
    nextTouch->onTouchBegan = [&](Touch*, Event*) { return ++touches, true; };
    director.eventDispatcher().addListenerWithSceneGraphPriority(nextTouch, nextLayer);

    director.replaceSceneWithFade(next, 0.5f);
    for (int i = 0; i < 15; ++i) {
        // The first touch and key are sent before any frame has run, so input must be held from
        // the request on and not just from the frame in which the fade starts.
        director.eventDispatcher().dispatchTouch(TouchPhase::Began, 1, {100, 100});
        director.eventDispatcher().dispatchKey(KeyCode::Back, true);
        frames(1);
    }
    EXPECT_EQ(touches, 0);
    EXPECT_EQ(keys, 0);
    // The fade ends on its 16th frame and 15 have run, so two more put the director past it.
    frames(2);
    director.eventDispatcher().dispatchTouch(TouchPhase::Began, 2, {100, 100});
    director.eventDispatcher().dispatchKey(KeyCode::Back, true);
    EXPECT_EQ(touches, 1) << "only the new scene's listener answers after the fade";
    EXPECT_EQ(keys, 1);
}

TEST_F(SceneChanges, stoppedFrameLoopRunsNothingUntilStarted) {
    Layer* layer = runLayerScene();
    int calls = 0;
    // Waits one frame length per round, so the count rises while the loop runs. The test compares
    // counts before and after instead of naming a number, since rounding may move a call by a
    // frame.
    layer->runAction(
        RepeatForever::create(Sequence::create({Wait::create(test::kFrame), CallBack::create([&] { ++calls; })})));
    frames(3);
    int before = calls;
    Director::instance().stopFrameLoop();
    // These ticks still reach the director; a stopped loop has to ignore them.
    frames(30);
    EXPECT_EQ(calls, before);
    Director::instance().startFrameLoop();
    frames(3);
    EXPECT_GT(calls, before);
}

TEST_F(SceneChanges, mainThreadQueueRunsPostedWorkAtTheNextFrame) {
    runLayerScene();
    int ran = 0;
    Director::instance().postToMainThread([&] { ++ran; });
    // Posting must not run the work on the spot, even when the caller is already on the main
    // thread.
    EXPECT_EQ(ran, 0);
    frames(1);
    EXPECT_EQ(ran, 1);
}
