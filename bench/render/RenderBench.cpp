// The SDL backend against raw SDL in the same run: one frame of 2,000 textured sprites drawn
// through our renderer (render list, batching, coordinate mapping) and the same quads handed
// straight to SDL_RenderGeometry with the same blending (the pictures are opaque, so a sprite
// at full opacity is copied without blending by both), both on the headless software renderer;
// the raw case checks that both drew the same pixels, and the ratio is printed at the end. Our
// renderer draws there with SDL (as in a window); the same sprites drawn with pixman (as headless)
// are measured beside it.
// Also the headless frame rate of the demo scene (tick, draw, everything), and one frame of a
// particle system as large as the game's largest effect and as large as the particle list limits
// allow (what a list at the limits costs per frame).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/desktop/DemoScene.h"
#include "engine/desktop/DesktopSession.h"
#include "engine/io/FileUtils.h"
#include "engine/runtime/Director.h"
#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"
#include "engine/render/sdl/PngFile.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"

namespace {
using namespace engine;
namespace fs = std::filesystem;

constexpr int kSprites = 2000;
constexpr Size kDesign{640, 960};

fs::path scratchFolder() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("salon-render-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// Four 32 x 32 pictures; sprites use them in runs of `run` sprites (1: a new texture every sprite).
struct SpriteField {
    RefPtr<Node> root;
    RenderList list;

    explicit SpriteField(int run) {
        const char* names[] = {"p0.png", "p1.png", "p2.png", "p3.png"};
        for (int i = 0; i < 4; ++i) {
            fs::path path = scratchFolder() / names[i];
            if (!fs::exists(path)) {
                Image image;
                image.width = image.height = 32;
                image.rgba.assign(32 * 32 * 4, 255);
                for (std::size_t p = 0; p < image.rgba.size(); p += 4)
                    image.rgba[p + static_cast<std::size_t>(i % 3)] = 40;
                std::string reason;
                writePngFile(image, path, reason);
            }
        }
        FileUtils::instance().setAssetRoot(scratchFolder());
        root = Node::create();
        for (int i = 0; i < kSprites; ++i) {
            auto* sprite = Sprite::create(names[(i / run) % 4]);
            sprite->setPosition(static_cast<float>((i * 37) % 640), static_cast<float>((i * 53) % 960));
            sprite->setRotation(static_cast<float>(i % 90));
            sprite->setOpacity(static_cast<std::uint8_t>(128 + i % 128));
            root->addChild(sprite);
        }
        root->visit(list, Transform::identity(), true);
        list.finish();
        AutoreleasePool::current().drain();
    }
};

// SDL's own drawing (the window's way) for the like-for-like; pixman is measured beside it.
std::unique_ptr<SdlRenderer> offscreen(SdlRenderer::SoftwareDrawing drawing = SdlRenderer::SoftwareDrawing::Sdl) {
    std::string error;
    auto renderer = SdlRenderer::createOffscreen(640, 960, error, drawing);
    if (!renderer) std::fprintf(stderr, "no renderer: %s\n", error.c_str());
    return renderer;
}

void drawSprites(benchmark::State& state, int run, SdlRenderer::SoftwareDrawing drawing) {
    SpriteField field(run);
    auto renderer = offscreen(drawing);
    if (!renderer) return state.SkipWithError("no renderer");
    renderer->drawFrame(field.list, kDesign); // decodes the pictures
    for (auto _ : state) renderer->drawFrame(field.list, kDesign);
    state.counters["batches"] = static_cast<double>(renderer->lastBatchCount());
}

void ourRenderer(benchmark::State& state, int run) { drawSprites(state, run, SdlRenderer::SoftwareDrawing::Sdl); }
void ourPixmanRenderer(benchmark::State& state, int run) {
    drawSprites(state, run, SdlRenderer::SoftwareDrawing::Pixman);
}

bool drawnOpaque(const Quad& quad) {
    for (const Vertex& v : quad.corners)
        if (v.color.a != 255) return false;
    return quad.blend == BlendMode::Normal;
}

std::size_t differingPixels(const std::optional<Image>& a, const std::optional<Image>& b) {
    if (!a || !b || a->rgba.size() != b->rgba.size()) return a ? a->rgba.size() / 4 : 1;
    std::size_t differing = 0;
    for (std::size_t p = 0; p < a->rgba.size(); p += 4)
        if (std::memcmp(&a->rgba[p], &b->rgba[p], 4) != 0) ++differing;
    return differing;
}

// The same quads, converted once to SDL's vertices, one SDL_RenderGeometry per run of one
// texture and blend mode: blended, or copied for a sprite at full opacity (its picture is
// opaque), as our renderer draws them.
void rawSdl(benchmark::State& state, int run) {
    SpriteField field(run);
    auto renderer = offscreen();
    if (!renderer) return state.SkipWithError("no renderer");
    renderer->drawFrame(field.list, kDesign); // the textures, decoded by the backend
    const auto oursFrame = renderer->readFrame();
    struct Run {
        SDL_Texture* texture = nullptr;
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        std::vector<SDL_Vertex> vertices;
        std::vector<int> indices;
    };
    std::vector<Run> runs;
    for (const Quad& quad : field.list.quads()) {
        SDL_Texture* texture = renderer->sdlTexture(*quad.texture);
        const SDL_BlendMode blend = drawnOpaque(quad) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
        if (runs.empty() || runs.back().texture != texture || runs.back().blend != blend)
            runs.push_back({texture, blend, {}, {}});
        Run& run = runs.back();
        int base = static_cast<int>(run.vertices.size());
        for (const Vertex& v : quad.corners)
            run.vertices.push_back(
                {{v.position.x, 960 - v.position.y}, {v.color.r, v.color.g, v.color.b, v.color.a}, {v.u, v.v}});
        for (int index : {0, 1, 2, 2, 1, 3}) run.indices.push_back(base + index);
    }
    SDL_Renderer* sdl = renderer->sdlRenderer();
    auto draw = [&] {
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        for (const Run& run : runs) {
            SDL_SetTextureBlendMode(run.texture, run.blend);
            SDL_RenderGeometry(sdl, run.texture, run.vertices.data(), static_cast<int>(run.vertices.size()),
                               run.indices.data(), static_cast<int>(run.indices.size()));
        }
    };
    // Not the same work unless it draws the same picture.
    draw();
    const std::size_t differing = differingPixels(oursFrame, renderer->readFrame());
    if (differing) return state.SkipWithError("raw SDL drew other pixels than our renderer");
    for (auto _ : state) draw();
    state.counters["batches"] = static_cast<double>(runs.size());
}

void demoHeadlessFrame(benchmark::State& state) {
    FileUtils::instance().setAssetRoot(scratchFolder() / "no-assets");
    FileUtils::instance().setWritableFolder(scratchFolder() / "data");
    desktop::DesktopSession session;
    std::string error;
    if (!session.open({true, 640, 960, "bench"}, error)) return state.SkipWithError(error.c_str());
    desktop::DemoApplication app;
    if (!app.onLaunch()) return state.SkipWithError("the demo did not launch");
    for (auto _ : state) session.runFrame(desktop::DesktopSession::kHeadlessFrameSeconds);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    Director::instance().reset();
    TextureCache::instance().removeAll();
}

// One frame of `count` living particles of `size` points, spread over the whole design area,
// drawn with a 32 x 32 picture stretched to their size.
void particlesDrawn(benchmark::State& state, int count, float size) {
    SpriteField pictures(1); // writes the pictures and points the asset root at them
    ParticleConfig config;
    config.texture = "p0.png";
    config.maxParticles = count;
    config.emissionRate = static_cast<float>(kMaxParticleNumber);
    config.life = 1000;
    config.startSize = size;
    config.endSize = -1;
    config.positionVariance = {320, 480};
    config.startColor = {1, 1, 1, 0.5f};
    config.endColor = config.startColor;
    RefPtr<ParticleSystem> system(ParticleSystem::createWithConfig(config, "bench"));
    system->setPosition(320, 480);
    system->update(1.0f / 30.0f);
    RenderList list;
    system->visit(list, Transform::identity(), true);
    list.finish();
    auto renderer = offscreen();
    if (!renderer) return state.SkipWithError("no renderer");
    renderer->drawFrame(list, kDesign);
    for (auto _ : state) renderer->drawFrame(list, kDesign);
    state.counters["particles"] = static_cast<double>(system->particleCount());
    AutoreleasePool::current().drain();
}

// Five repetitions each; the ratio compares medians, which a busy machine disturbs least.
BENCHMARK_CAPTURE(ourRenderer, runsOf500, 500)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(rawSdl, runsOf500, 500)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(ourPixmanRenderer, runsOf500, 500)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(ourRenderer, newTextureEverySprite, 1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(rawSdl, newTextureEverySprite, 1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(demoHeadlessFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(particlesDrawn, gamesLargest160of58points, 160, 58.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(particlesDrawn, fillLimit2000of44points, kMaxParticlePool, 44.7f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(particlesDrawn, fillLimit61of256points, 61, kMaxParticleSize)->Unit(benchmark::kMillisecond);
// The pool and size limits at once, which the cover limit refuses: why it is there.
BENCHMARK_CAPTURE(particlesDrawn, poolAndSizeAtOnce2000of256points, kMaxParticlePool, kMaxParticleSize)
    ->Unit(benchmark::kMillisecond);

// Prints the console table, then how our renderer compares with raw SDL for each case.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_times[withoutRepeats(run.run_name.str())] = run.GetAdjustedRealTime();
    }
    void printRatios() const {
        for (const char* run : {"runsOf500", "newTextureEverySprite"}) {
            auto ours = m_times.find(std::string("ourRenderer/") + run);
            auto raw = m_times.find(std::string("rawSdl/") + run);
            if (ours == m_times.end() || raw == m_times.end() || raw->second <= 0) continue;
            std::printf("2000 sprites, %s: our renderer / raw SDL_RenderGeometry (medians) = %.3f\n", run,
                        ours->second / raw->second);
        }
    }

private:
    static std::string withoutRepeats(std::string name) { return name.substr(0, name.find("/repeats:")); }
    std::map<std::string, double> m_times;
};
} // namespace

int main(int argc, char** argv) {
    setLogToStderr(false);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(scratchFolder(), ec);
    return 0;
}
