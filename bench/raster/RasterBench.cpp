// The software raster (pixman) drawing one kind of quad over and over on a 640 x 960 frame: a
// 128 x 128 picture with soft edges, 24 quads a frame spread over it, each kind with its cost
// in ns per pixel the quads cover (`ns_per_pixel`). The kinds: upright at the picture's size,
// scaled by 1.5, turned by 30 degrees (band by band, and as one composite of the whole bounding
// box as before), turned by half a degree (as the girls sway), and tinted (kept tinted in one
// composite, and in the two composites of a tint), upright and turned; and the turned kinds
// through pixman's composites alone, as before the raster sampled turned pictures itself.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/render/sdl/SoftwareRaster.h"

namespace {
using namespace engine;

constexpr int kWidth = 640, kHeight = 960, kPicture = 128, kQuads = 24;

struct Scene {
    std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(static_cast<std::size_t>(kWidth) * kHeight);
    std::vector<std::uint32_t> bits = std::vector<std::uint32_t>(static_cast<std::size_t>(kPicture) * kPicture);
    pixman_image_t* picture = nullptr;
    SoftwareRaster raster;
    Scene() {
        // A round sprite: opaque inside, fading over its edge, transparent corners (premultiplied).
        for (int y = 0; y < kPicture; ++y)
            for (int x = 0; x < kPicture; ++x) {
                const double d = std::hypot(x - kPicture / 2.0 + 0.5, y - kPicture / 2.0 + 0.5) / (kPicture / 2.0);
                const auto a = static_cast<std::uint32_t>(std::clamp((1.0 - d) * 8.0, 0.0, 1.0) * 255.0);
                const std::uint32_t r = (x * 2u) * a / 255, g = (y * 2u) * a / 255, b = 128u * a / 255;
                bits[static_cast<std::size_t>(y * kPicture + x)] = a << 24 | r << 16 | g << 8 | b;
            }
        picture = SoftwareRaster::makePicture(bits.data(), kPicture, kPicture, kPicture * 4, false);
    }
    ~Scene() { SoftwareRaster::releasePicture(picture); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
};

// The quad of the picture scaled by `scale` and turned by `degrees` about (cx, cy).
std::array<SoftwareRaster::Corner, 4> quadAt(float cx, float cy, float scale, float degrees) {
    const float turn = degrees * 3.14159265f / 180.0f, c = std::cos(turn), s = std::sin(turn);
    const float half = kPicture * scale / 2;
    auto at = [&](float dx, float dy, float u, float v) {
        return SoftwareRaster::Corner{cx + dx * c - dy * s, cy + dx * s + dy * c, u, v};
    };
    return {at(-half, half, 0, kPicture), at(half, half, kPicture, kPicture), at(-half, -half, 0, 0),
            at(half, -half, kPicture, 0)};
}

void drawQuads(benchmark::State& state, float scale, float degrees, Color4B color, bool bands, bool keptTints,
               bool ownSampling = true) {
    Scene scene;
    scene.raster.setTurnedBands(bands);
    scene.raster.setTintCache(keptTints);
    scene.raster.setOwnSampling(ownSampling);
    std::vector<std::array<SoftwareRaster::Corner, 4>> quads;
    for (int i = 0; i < kQuads; ++i)
        quads.push_back(
            quadAt(static_cast<float>(100 + (i % 4) * 140), static_cast<float>(90 + (i / 4) * 150), scale, degrees));
    const double pixelsPerFrame = kQuads * (kPicture * scale) * (kPicture * scale);
    for (auto _ : state) {
        scene.raster.begin(scene.frame.data(), kWidth, kHeight, kWidth * 4);
        for (const auto& quad : quads) scene.raster.draw(quad, scene.picture, color, false);
        scene.raster.end();
        benchmark::DoNotOptimize(scene.frame.data());
    }
    // Less the clear, measured alone, so the figure is the quads' own.
    const auto clearStart = std::chrono::steady_clock::now();
    constexpr int kClears = 20;
    for (int i = 0; i < kClears; ++i) {
        scene.raster.begin(scene.frame.data(), kWidth, kHeight, kWidth * 4);
        scene.raster.end();
    }
    const double clearNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - clearStart).count() / kClears;
    state.counters["clear_ns"] = clearNs;
    state.counters["pixels"] = pixelsPerFrame;
}

constexpr Color4B kWhite{255, 255, 255, 255};
constexpr Color4B kTint{230, 140, 90, 255};

void upright(benchmark::State& s) { drawQuads(s, 1, 0, kWhite, true, true); }
void scaled(benchmark::State& s) { drawQuads(s, 1.5f, 0, kWhite, true, true); }
void turnedBands(benchmark::State& s) { drawQuads(s, 1, 30, kWhite, true, true); }
void turnedSlightly(benchmark::State& s) { drawQuads(s, 1, 0.5f, kWhite, true, true); }
void turnedWholeBox(benchmark::State& s) { drawQuads(s, 1, 30, kWhite, false, true); }
void tintedKept(benchmark::State& s) { drawQuads(s, 1, 0, kTint, true, true); }
void tintedTwoComposites(benchmark::State& s) { drawQuads(s, 1, 0, kTint, true, false); }
// Turned and tinted: sampled and tinted by the raster's own spans in one pass (the kept tinted
// copy serves upright quads only).
void tintedTurnedKept(benchmark::State& s) { drawQuads(s, 1, 30, kTint, true, true); }
void tintedTurnedTwoComposites(benchmark::State& s) { drawQuads(s, 1, 30, kTint, true, false, false); }
// The same through pixman's composites alone, as before the raster sampled pictures itself.
void turnedByPixman(benchmark::State& s) { drawQuads(s, 1, 30, kWhite, true, true, false); }
void turnedSlightlyByPixman(benchmark::State& s) { drawQuads(s, 1, 0.5f, kWhite, true, true, false); }
void tintedTurnedByPixman(benchmark::State& s) { drawQuads(s, 1, 30, kTint, true, true, false); }
// A picture drawn 2.5 times its size, upright.
void enlarged(benchmark::State& s) { drawQuads(s, 2.5f, 0, kWhite, true, true); }
void enlargedByPixman(benchmark::State& s) { drawQuads(s, 2.5f, 0, kWhite, true, true, false); }
// Small tinted sprites (bubbles, sparkles) turned: 28 pixels wide, where a quad's set-up counts.
void smallTintedTurned(benchmark::State& s) { drawQuads(s, 0.22f, 30, kTint, true, true); }
void smallTintedTurnedByPixman(benchmark::State& s) { drawQuads(s, 0.22f, 30, kTint, true, true, false); }
} // namespace

BENCHMARK(upright)->Unit(benchmark::kMicrosecond);
BENCHMARK(scaled)->Unit(benchmark::kMicrosecond);
BENCHMARK(turnedBands)->Unit(benchmark::kMicrosecond);
BENCHMARK(turnedSlightly)->Unit(benchmark::kMicrosecond);
BENCHMARK(turnedWholeBox)->Unit(benchmark::kMicrosecond);
BENCHMARK(tintedKept)->Unit(benchmark::kMicrosecond);
BENCHMARK(tintedTwoComposites)->Unit(benchmark::kMicrosecond);
BENCHMARK(tintedTurnedKept)->Unit(benchmark::kMicrosecond);
BENCHMARK(tintedTurnedTwoComposites)->Unit(benchmark::kMicrosecond);
BENCHMARK(turnedByPixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(turnedSlightlyByPixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(tintedTurnedByPixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(enlarged)->Unit(benchmark::kMicrosecond);
BENCHMARK(enlargedByPixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(smallTintedTurned)->Unit(benchmark::kMicrosecond);
BENCHMARK(smallTintedTurnedByPixman)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
