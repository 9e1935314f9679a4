// Reading and instantiating a large layout: 1,000 nodes (plain nodes, sprites, a skeleton of
// bones) with a 300-frame timeline of 200 tracks, compiled once, then read into engine nodes and a
// timeline per iteration. Also the cost of stepping that timeline on its tree.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "engine/actions/ActionManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/layout/Layout.h"
#include "engine/layout/Timeline.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"
#include "tools/layoutc/Compiler.h"

namespace {

using Json = nlohmann::json;

// Ten groups under one root, 989 leaves: 1,000 nodes in all.
std::string largeSource(int& made) {
    Json root = {{"name", "Big"}, {"kind", "node"}, {"size", {640, 960}}, {"children", Json::array()}};
    Json tracks = Json::array();
    made = 1;
    // Group 0 is the skeleton and its leaves are bones. In the other groups each third leaf is a
    // sprite and the rest are plain nodes.
    for (int g = 0; g < 10; ++g) {
        bool skeleton = g == 0;
        Json group = {{"name", "group" + std::to_string(g)},
                      {"kind", skeleton ? "skeleton" : "node"},
                      {"children", Json::array()}};
        ++made;
        // The last group is one leaf short to make the total come out round: 1 root + 10 groups +
        // 9 * 99 + 98 leaves = 1,000.
        int leaves = g == 9 ? 98 : 99;
        for (int i = 0; i < leaves; ++i, ++made) {
            std::string name = "n" + std::to_string(g) + "_" + std::to_string(i);
            Json child = {{"name", name}, {"position", {i * 6, g * 90}}, {"z", i % 7}};
            if (skeleton) child["kind"] = "bone", child["skins"] = {"samples/hat_red.png", "samples/hat_blue.png"};
            else if (i % 3 == 0) child["kind"] = "sprite", child["picture"] = "samples/star.png";
            else child["kind"] = "node";
            group["children"].push_back(child);
            // Indices 0, 5, ... 95 give 20 tracks a group, so ten groups reach 200 exactly. Those
            // indices alternate between even and odd: n0_0 gets an opacity track with plain
            // numbers, n0_5 a position track with [x, y] pairs. Each track ends on the value it
            // began with.
            if (i % 5 == 0 && tracks.size() < 200)
                tracks.push_back(
                    {{"node", name},
                     {"property", i % 2 ? "position" : "opacity"},
                     {"keys",
                      Json::array({{{"frame", 0}, {"value", i % 2 ? Json{0, 0} : Json(0)}, {"ease", "cubicInOut"}},
                                   {{"frame", 150}, {"value", i % 2 ? Json{40, 80} : Json(255)}},
                                   {{"frame", 300}, {"value", i % 2 ? Json{0, 0} : Json(0)}}})}});
        }
        root["children"].push_back(group);
    }
    // The range named "all" covers the timeline's whole length; stepLargeTimeline plays it by this
    // name, so the two must stay in step.
    Json file = {{"format", 1},
                 {"fps", 60},
                 {"root", root},
                 {"animations", Json::array({{{"name", "all"}, {"start", 0}, {"end", 300}}})},
                 {"timeline", {{"length", 300}, {"tracks", tracks}}}};
    return file.dump();
}

struct Fixture {
    Fixture() {
        engine::setLogToStderr(false);
        engine::FileUtils::instance().setAssetRoot(SALON_LAYOUT_FIXTURE_ASSETS);
        layoutc::CheckContext context;
        bytes = layoutc::compileLayout(largeSource(nodes), "Big.csb", context).bytes;
    }
    // Empty when the compile gave nothing, which loadLargeLayout reports as an error.
    std::vector<std::uint8_t> bytes;
    // Counted by largeSource while it builds the source, not from the nodes read back.
    int nodes = 0;
};

// Built on the first call and shared by both benchmarks, which call it before their timed loops,
// so compiling is never part of a measurement.
const Fixture& fixture() {
    static Fixture f;
    return f;
}

void loadLargeLayout(benchmark::State& state) {
    const auto& bytes = fixture().bytes;
    if (bytes.empty()) {
        state.SkipWithError("the benchmark layout did not compile");
        return;
    }
    for (auto _ : state) {
        engine::Node* root = engine::Layout::nodeFromBytes(bytes.data(), bytes.size(), "Big.csb");
        engine::Timeline* timeline = engine::Layout::timelineFromBytes(bytes.data(), bytes.size(), "Big.csb");
        benchmark::DoNotOptimize(root);
        benchmark::DoNotOptimize(timeline);
        // Drained in every iteration so that autoreleased objects do not pile up over the run; the
        // time this takes is part of the result.
        engine::AutoreleasePool::current().drain();
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["nodes"] = fixture().nodes;
}
BENCHMARK(loadLargeLayout)->Unit(benchmark::kMillisecond);

void stepLargeTimeline(benchmark::State& state) {
    const auto& bytes = fixture().bytes;
    // The RefPtr keeps the root alive through the drain at the end.
    engine::RefPtr<engine::Node> root = engine::Layout::nodeFromBytes(bytes.data(), bytes.size(), "Big.csb");
    engine::Timeline* timeline = engine::Layout::timelineFromBytes(bytes.data(), bytes.size(), "Big.csb");
    if (!root || !timeline) {
        state.SkipWithError("the benchmark layout did not load");
        return;
    }
    // The root belongs to no scene, so it is entered and left by hand.
    root->onEnter();
    root->runAction(timeline);
    timeline->play("all", true);
    // Only the action manager is stepped, without a director tick, so no drawing is counted. A
    // step of 1/30 s is two frames at the layout's 60 fps.
    for (auto _ : state) engine::Director::instance().actionManager().update(1.0f / 30.0f);
    root->onExit();
    engine::Director::instance().reset();
    engine::AutoreleasePool::current().drain();
}
BENCHMARK(stepLargeTimeline)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
