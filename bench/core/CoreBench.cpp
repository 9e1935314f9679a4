// How long a frame's scene-graph work takes: a 2,000-node tree visited into the render list,
// and 5,000 running actions stepped by the action manager.
#include <benchmark/benchmark.h>

#include "engine/actions/Actions.h"
#include "engine/runtime/Director.h"
#include "engine/actions/ActionManager.h"
#include "engine/render/RenderList.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

using namespace engine;

namespace {
// Draws a plain quad, like an untextured sprite.
class Tile : public Node {
public:
    void draw(RenderList& list, const Transform& world) override {
        list.addRect(nullptr, world, {0, 0, 8, 8}, {0, 0, 1, 1}, {255, 255, 255, displayedOpacity()});
    }
};

Layer* sceneWithTree(int nodes) {
    Director::instance().reset();
    auto* scene = Scene::create();
    auto* layer = Layer::create();
    scene->addChild(layer);
    // Ten groups of nested tiles, a few levels deep, with mixed z-orders.
    Node* parent = layer;
    for (int i = 0; i < nodes; ++i) {
        auto* tile = new Tile();
        tile->autorelease();
        tile->setPosition(static_cast<float>(i % 64) * 10, static_cast<float>(i / 64) * 10);
        tile->setRotation(static_cast<float>(i % 7));
        if (i % 200 == 0) parent = layer;
        parent->addChild(tile, (i * 7) % 5 - 2);
        if (i % 4 == 0) parent = tile;
    }
    Director::instance().runWithScene(scene);
    return layer;
}
} // namespace

static void BM_TreeUpdateAndRenderList(benchmark::State& state) {
    Layer* layer = sceneWithTree(2000);
    float x = 0;
    for (auto _ : state) {
        // Move the layer so every world transform is recomputed, as when a scene scrolls.
        layer->setPosition(x, 0);
        x = x > 10 ? 0 : x + 0.5f;
        Director::instance().tick(1.0f / 30.0f);
        benchmark::DoNotOptimize(Director::instance().renderList().size());
    }
    state.counters["quads"] = static_cast<double>(Director::instance().renderList().size());
    Director::instance().reset();
}
BENCHMARK(BM_TreeUpdateAndRenderList)->Unit(benchmark::kMicrosecond);

static void BM_ActionManager5000(benchmark::State& state) {
    Layer* layer = sceneWithTree(0);
    for (int i = 0; i < 5000; ++i) {
        auto* node = Node::create();
        layer->addChild(node);
        switch (i % 4) {
        case 0:
            node->runAction(
                RepeatForever::create(Sequence::create({MoveBy::create(1, {10, 0}), MoveBy::create(1, {-10, 0})})));
            break;
        case 1:
            node->runAction(RepeatForever::create(
                easeCubicInOut(Sequence::create({ScaleTo::create(0.5f, 1.2f), ScaleTo::create(0.5f, 1.0f)}))));
            break;
        case 2:
            node->runAction(RepeatForever::create(
                Sequence::create({FadeOut::create(0.3f), FadeIn::create(0.3f), Wait::create(0.2f)})));
            break;
        default:
            node->runAction(RepeatForever::create(Sequence::create({Wait::create(0.1f), CallBack::create([] {})})));
            break;
        }
    }
    Director::instance().tick(0); // the first step
    for (auto _ : state) Director::instance().actionManager().update(1.0f / 30.0f);
    state.counters["actions"] = static_cast<double>(Director::instance().actionManager().totalActionCount());
    Director::instance().reset();
}
BENCHMARK(BM_ActionManager5000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
