// A clean director for every test, and a helper to run frames at the fixed 1/30 s step.
#pragma once

#include <gtest/gtest.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

namespace test {

constexpr float kFrame = 1.0f / 30.0f;

class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override { engine::Director::instance().reset(); }
    void TearDown() override { engine::Director::instance().reset(); }

    static void frames(int count) {
        for (int i = 0; i < count; ++i) engine::Director::instance().tick(kFrame);
    }
    // A running scene with one layer, returned for adding nodes to.
    static engine::Layer* runLayerScene() {
        auto* scene = engine::Scene::create();
        auto* layer = engine::Layer::create();
        scene->addChild(layer);
        engine::Director::instance().runWithScene(scene);
        return layer;
    }
};

} // namespace test
