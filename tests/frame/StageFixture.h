// The world of the stage tests: the game fixture of the launch tests (fresh director, store,
// recording audio, idle-phone stand-in, collected trace) with the game's asset search paths and no
// makeover under way, and the helpers every stage's tests share: run a scene, find the running
// layer of a class (running<L>()), a node's world centre (centreOf) and a tap on it (tapOn), the
// back key, the gate, the store writes and effect plays of the trace. The stage fixtures
// (ColorFixture, MakeUpFixture, DressUpFixture) build on it.
#pragma once

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/input/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/app/AppDelegate.h"
#include "game/app/Flags.h"
#include "game/app/Makeover.h"
#include "game/app/TapHint.h"
#include "engine/scene/Sprite.h"
#include "tests/launch/GameFixture.h"

namespace test {

// Frames of the 0.5 s fade between scenes, with one to spare.
constexpr int kFadeFrames = 16;

class StageFixture : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        for (const char* folder : salon::AppDelegate::kSearchPaths) engine::FileUtils::instance().addSearchPath(folder);
        // No visit under way: a stage shows its girl as its layout gives her, unless a test starts one.
        salon::Makeover::current().start(0);
    }

    static engine::Director& director() { return engine::Director::instance(); }
    static engine::EventDispatcher& input() { return director().eventDispatcher(); }

    // Runs `scene` as the first scene (entry and intro start at once), then one frame.
    static void start(engine::Scene* scene) {
        director().runWithScene(scene);
        frames(1);
    }

    // The running scene's layer of class L, or nullptr.
    template <class L>
    static L* running() {
        engine::Scene* scene = director().runningScene();
        if (!scene) return nullptr;
        for (engine::Node* child : scene->children())
            if (auto* layer = dynamic_cast<L*>(child)) return layer;
        return nullptr;
    }

    static void backKey() {
        input().dispatchKey(engine::KeyCode::Back, true);
        input().dispatchKey(engine::KeyCode::Back, false);
    }

    // The centre of a node's box, in world coordinates (what a finger on it touches).
    static engine::Vec2 centreOf(const engine::Node* node) {
        const engine::Vec2 centre = node->boundingBox().center();
        return node->parent() ? node->parent()->convertToWorldSpace(centre) : centre;
    }
    // A tap where a finger on the node would touch.
    static void tapOn(const engine::Node* node) { tap(centreOf(node)); }

    // The tap stages' hint hand watched for `count` frames against `target` (none: it must not
    // show): whether its glove showed, and whether its fingertip ever stood off the target's centre.
    struct HintWatch {
        bool shown = false;
        bool elsewhere = false;
    };
    static HintWatch watchHint(const salon::TapHint& hint, const engine::Node* target, int count) {
        HintWatch watch;
        for (int i = 0; i < count; ++i) {
            frames(1);
            const engine::Sprite* glove = hint.pointer();
            if (!glove || !glove->isVisible()) continue;
            watch.shown = true;
            const engine::Vec2 at = glove->parent()->convertToWorldSpace(glove->position());
            const engine::Vec2 centre = target ? centreOf(target) : engine::Vec2{-1000, -1000};
            if (std::abs(at.x - centre.x) > 1 || std::abs(at.y - centre.y) > 1) watch.elsewhere = true;
        }
        return watch;
    }

    // The node's box lies inside the 640 x 960 screen with `margin` points to spare on every side
    // (a cell flush with the screen's edge reads as cut off).
    static void expectInsideTheScreen(const engine::Node* node, float margin) {
        const engine::Rect box = node->boundingBox();
        const engine::Node* parent = node->parent();
        const engine::Vec2 low = parent ? parent->convertToWorldSpace({box.minX(), box.minY()})
                                        : engine::Vec2{box.minX(), box.minY()};
        const engine::Vec2 high = parent ? parent->convertToWorldSpace({box.maxX(), box.maxY()})
                                         : engine::Vec2{box.maxX(), box.maxY()};
        EXPECT_GE(low.x, margin);
        EXPECT_LE(high.x, 640.0f - margin);
        EXPECT_GE(low.y, margin);
        EXPECT_LE(high.y, 960.0f - margin);
    }

    static bool gateOpen() { return salon::Flags::touchState.get(); }

    // Store writes of one key, in order, as their JSON values.
    std::vector<Json> writesOf(const std::string& key) const {
        std::vector<Json> values;
        for (const Json& e : eventsOf("store", {{"key", key}})) values.push_back(e["value"]);
        return values;
    }
    std::size_t playsOf(const std::string& file) const { return countOf("effect", {{"op", "play"}, {"file", file}}); }
};

} // namespace test
