// The salon benchmark: the game run headless in this process through the stage table
// (StageScripts.h), twice, with every frame timed. Per stage it reports
//   - the frame cost over the busy part (update + render list, software rasterising at the
//     frame size, and their sum), median and 99th percentile over at least 300 frames;
//   - the floor: the area the busiest frame's drawn quads cover on the screen (each clipped to
//     it), its blended part at the cost of one full frame-sized layer of straight-alpha pixels
//     blended in plain C and its copied part (opaque pictures drawn opaque, opaque fills) at the
//     cost of a plain C copy; beside it the same area at the cost of pixman's own one-layer
//     composites (OVER of a premultiplied layer, an opaque layer copied); and the busiest 99th
//     percentile against both;
//   - our renderer (pixman) against raw SDL_RenderGeometry (SDL's software renderer) doing the
//     same work on the busiest frame's render list (the quads our renderer draws: fully
//     transparent ones left out, each cropped to its picture's content, opaque pictures copied
//     without blending; ratio of medians, and how many pixels the two draw differently, on the
//     edges of pictures), and raw SDL on the list as it is (every quad whole and
//     blended) with and without cropping, which shows what cropping and opaque copies save;
//     raw SDL again with the plain rectangles drawn by SDL_RenderCopyF shows what the software
//     rasteriser could save on top;
//   - our renderer on the same frame the earlier ways: every picture through pixman's
//     composites, as before the raster sampled turned, enlarged, faded and tinted pictures
//     itself, and of that, turned quads as one composite of their whole box and tints in two;
//   - the set-up: the time from the touch (or the frame) that made the stage's scene to the
//     scene with its layer built, on the first pass (cold texture cache, nothing decoded) and
//     on the second (warm), the dearest frame of the fade in that follows, and the scene
//     change's worst frame (that, or the first frame with the set-up that ran before it);
// and for the run: start-up to the end of the title's first drawn frame (and to the title's
// scene built, before any frame), and the playthrough's game time against the time spent
// outside rasterising.
//
//   bench_salon --stages DIR [--assets DIR] [--json FILE] [--frames N] [--size WxH] [--sdl-drawing]
//
// --sdl-drawing: the frames drawn by SDL's own software renderer, as before pixman drew them.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>
#include <nlohmann/json.hpp>
#include <pixman.h>

#include "bench/salon/StageScripts.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/AssetErrors.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/Trace.h"
#include "engine/desktop/DesktopSession.h"
#include "engine/automation/ScriptPlayer.h"
#include "engine/automation/TraceWriter.h"
#include "engine/io/FileUtils.h"
#include "engine/io/UserDefault.h"
#include "engine/platform/Application.h"
#include "engine/runtime/Director.h"
#include "engine/platform/Platform.h"
#include "engine/platform/View.h"
#include "engine/render/Capture.h"
#include "engine/render/QuadCrop.h"
#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"
#include "engine/render/sdl/PngFile.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "engine/scene/Scene.h"
#include "game/app/Identity.h"
#include "game/app/StartupHook.h"

namespace {
using namespace engine;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Percentiles {
    double median = 0, p99 = 0, max = 0;
    std::size_t count = 0;
};

Percentiles percentiles(std::vector<double> values) {
    Percentiles p;
    p.count = values.size();
    if (values.empty()) return p;
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        // nearest rank
        const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
        return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
    };
    p.median = at(0.5);
    p.p99 = at(0.99);
    p.max = values.back();
    return p;
}

Json toJson(const Percentiles& p) {
    return {{"median_ms", p.median}, {"p99_ms", p.p99}, {"max_ms", p.max}, {"frames", p.count}};
}

// The render list of one frame, with its textures held so it can be drawn again later.
struct Snapshot {
    RenderList list;
    std::vector<RefPtr<Texture>> textures;
    void take(const RenderList& from) {
        list = from;
        textures.clear();
        for (const Quad& quad : list.quads())
            if (quad.texture) textures.emplace_back(const_cast<Texture*>(quad.texture));
    }
};

struct SetUp {
    std::string layerClass;
    std::string where; // "touch" (in the input handler) or "frame" (in a frame's update)
    double ms = 0;
    double fadeInPeakMs = 0;
    double firstFrameMs = 0; // the frame right after the set-up
    int framesSeen = 0;
};

struct StageResult {
    std::vector<double> update, raster, total;
    Snapshot busiest;
    std::size_t busiestQuads = 0;
    std::vector<SetUp> setUps[2]; // per pass
};

// Runs the frames of the script player and times them. A frame is what the desktop program
// does: the director's tick (update and render list), drawing the list, presenting, captures.
class TimedHost : public automation::ScriptHost {
public:
    TimedHost(SdlRenderer& renderer, const automation::TraceWriter& trace) : m_renderer(renderer), m_trace(trace) {}

    void measureInto(StageResult* stage) { m_measuring = stage; }
    void setPass(int pass) { m_pass = pass; }
    void setUpsInto(StageResult* stage) { m_setUpTarget = stage; }
    long frames() const { return m_frames; }
    // When the first frame this host ran was drawn and presented.
    std::optional<Clock::time_point> firstFrameDrawn() const { return m_firstFrameDrawn; }
    double updateMs() const { return m_updateMs; }
    double rasterMs() const { return m_rasterMs; }
    double inputMs() const { return m_inputMs; }

    // A scene built outside the script (the launch): counted as a set-up in the frame.
    void noteSetUp(const std::string& where, double ms) {
        if (Scene* scene = Director::instance().upcomingScene()) addSetUp(scene, where, ms);
        m_upcoming = Director::instance().upcomingScene();
    }
    void resetGap() { m_lastFrameEnd = Clock::now(); }

    std::optional<double> frame() override {
        Director& director = Director::instance();
        const double gap = msSince(m_lastFrameEnd);
        m_inputMs += gap;
        if (director.upcomingScene() != m_upcoming && director.upcomingScene())
            addSetUp(director.upcomingScene(), "touch", gap);

        Trace::setFrame(director.frameNumber());
        Scene* before = director.upcomingScene();
        const auto start = Clock::now();
        director.tick(static_cast<float>(desktop::DesktopSession::kHeadlessFrameSeconds));
        const double update = msSince(start);
        if (director.upcomingScene() != before && director.upcomingScene())
            addSetUp(director.upcomingScene(), "frame", update);
        Trace::setFrame(director.frameNumber());

        const auto drawStart = Clock::now();
        m_renderer.drawFrame(director.renderList(), director.designSize());
        m_renderer.present();
        const double raster = msSince(drawStart);
        if (!m_firstFrameDrawn) m_firstFrameDrawn = Clock::now();
        serveCaptures();
        ++m_frames;
        m_updateMs += update;
        m_rasterMs += raster;

        if (m_measuring) {
            m_measuring->update.push_back(update);
            m_measuring->raster.push_back(raster);
            m_measuring->total.push_back(update + raster);
            if (director.renderList().size() > m_measuring->busiestQuads) {
                m_measuring->busiestQuads = director.renderList().size();
                m_measuring->busiest.take(director.renderList());
            }
        }
        // The dearest frame of the fade in after each set-up (textures are decoded when first drawn).
        if (m_lastSetUp && m_lastSetUp->framesSeen < kFadeInFrames) {
            m_lastSetUp->fadeInPeakMs = std::max(m_lastSetUp->fadeInPeakMs, update + raster);
            if (m_lastSetUp->framesSeen == 0) m_lastSetUp->firstFrameMs = update + raster;
            ++m_lastSetUp->framesSeen;
        }
        m_upcoming = director.upcomingScene();
        if (AssetErrors::any() || director.hasEnded()) return std::nullopt;
        m_lastFrameEnd = Clock::now();
        return desktop::DesktopSession::kHeadlessFrameSeconds;
    }
    bool screenshot(const fs::path&, std::string& reason) override {
        reason = "the benchmark takes no screenshots";
        return false;
    }
    void background() override { desktop::DesktopSession::enterBackground(); }
    void foreground() override { desktop::DesktopSession::enterForeground(); }
    const automation::TraceWriter* trace() const override { return &m_trace; }

private:
    static constexpr int kFadeInFrames = 16;

    void addSetUp(Scene* scene, const std::string& where, double ms) {
        if (!m_setUpTarget) return;
        auto& list = m_setUpTarget->setUps[m_pass];
        list.push_back({scene->layerClassName(), where, ms, 0, 0, 0});
        m_lastSetUp = &list.back();
    }

    void serveCaptures() {
        for (Capture::Request& request : Capture::takePending()) {
            Director& director = Director::instance();
            const Size design = director.designSize();
            auto image = m_renderer.drawToImage(director.renderList(), design, static_cast<int>(design.width),
                                                static_cast<int>(design.height));
            std::string reason = "cannot draw the picture";
            if (image && writePngFile(*image, request.path, reason))
                Capture::finish(request, true, request.path.string());
            else Capture::finish(request, false, reason);
        }
    }

    SdlRenderer& m_renderer;
    const automation::TraceWriter& m_trace;
    StageResult* m_measuring = nullptr;
    StageResult* m_setUpTarget = nullptr;
    SetUp* m_lastSetUp = nullptr;
    int m_pass = 0;
    Scene* m_upcoming = nullptr;
    Clock::time_point m_lastFrameEnd = Clock::now();
    std::optional<Clock::time_point> m_firstFrameDrawn;
    long m_frames = 0;
    double m_updateMs = 0, m_rasterMs = 0, m_inputMs = 0;
};

// --- the renderer against raw SDL on one render list ---

// What our renderer learns of a picture when it decodes it, found here the same way (its own
// record is private to it): whether every pixel is opaque, and else the rectangle of pixels
// that are not fully transparent, with a pixel of margin, in uv.
struct PictureFacts {
    bool opaque = false;
    bool empty = false; // every pixel fully transparent
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

PictureFacts examinePicture(const Texture& texture) {
    PictureFacts facts;
    SDL_Surface* loaded = IMG_Load(texture.path().string().c_str());
    if (!loaded) return facts;
    SDL_Surface* picture = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!picture) return facts;
    if (SDL_MUSTLOCK(picture)) SDL_LockSurface(picture);
    const Uint32 mask = picture->format->Amask;
    bool opaque = true;
    int x0 = picture->w, y0 = picture->h, x1 = -1, y1 = -1;
    for (int y = 0; y < picture->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(picture->pixels) +
                                                          y * picture->pitch);
        for (int x = 0; x < picture->w; ++x) {
            if ((row[x] & mask) != mask) opaque = false;
            if (!(row[x] & mask)) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (SDL_MUSTLOCK(picture)) SDL_UnlockSurface(picture);
    facts.opaque = opaque;
    if (!opaque) {
        if (x1 < 0) {
            facts.empty = true;
        } else {
            const auto w = static_cast<float>(picture->w), h = static_cast<float>(picture->h);
            facts.u0 = static_cast<float>(std::max(0, x0 - 1)) / w;
            facts.v0 = static_cast<float>(std::max(0, y0 - 1)) / h;
            facts.u1 = static_cast<float>(std::min(picture->w, x1 + 2)) / w;
            facts.v1 = static_cast<float>(std::min(picture->h, y1 + 2)) / h;
        }
    }
    SDL_FreeSurface(picture);
    return facts;
}

// The quad shrunk to its picture's content as our renderer shrinks it; false when it shows
// none of it.
bool cropToContent(const Quad& in, const PictureFacts& facts, Quad& out) {
    return engine::cropToContent(in, ContentBox{facts.u0, facts.v0, facts.u1, facts.v1, facts.empty}, out);
}

SDL_BlendMode blendOf(const Quad& quad) {
    return quad.blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

bool everyCorner(const Quad& quad, std::uint8_t alpha) {
    for (const Vertex& v : quad.corners)
        if (v.color.a != alpha) return false;
    return true;
}

// What raw SDL is given to draw: the list as it is, or with the work our renderer saves.
struct RawWork {
    bool skipAndCrop = false;  // leave fully transparent quads out, crop the rest to their content
    bool opaqueCopies = false; // an opaque picture drawn opaque goes without blending
};

struct PreparedQuad {
    Quad quad;
    SDL_Texture* texture = nullptr;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
};

std::vector<PreparedQuad> prepareQuads(SdlRenderer& renderer, const RenderList& list,
                                       const std::map<const Texture*, PictureFacts>& facts, RawWork work) {
    std::vector<PreparedQuad> prepared;
    for (const Quad& quad : list.quads()) {
        SDL_Texture* texture = quad.texture ? renderer.sdlTexture(*quad.texture) : nullptr;
        if (quad.texture && !texture) continue;
        PreparedQuad out{quad, texture, blendOf(quad)};
        if (work.skipAndCrop && everyCorner(quad, 0)) continue;
        if (texture) {
            const PictureFacts& picture = facts.at(quad.texture);
            if (work.opaqueCopies && picture.opaque && everyCorner(quad, 255) && quad.blend == BlendMode::Normal)
                out.blend = SDL_BLENDMODE_NONE;
            else if (work.skipAndCrop && !cropToContent(quad, picture, out.quad)) continue;
        }
        prepared.push_back(out);
    }
    return prepared;
}

struct RawRun {
    SDL_Texture* texture = nullptr;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    // Set instead of the geometry when the quad is a plain rectangle (copy variant only).
    bool copy = false;
    SDL_Rect source{};
    SDL_FRect target{};
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    SDL_Color color{255, 255, 255, 255};
};

// A quad whose corners form an unrotated rectangle with one colour, and a texture: SDL can copy it.
bool plainRectangle(const Quad& quad) {
    const Vertex* c = quad.corners; // bottom-left, bottom-right, top-left, top-right
    auto same = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
    if (!quad.texture) return false;
    if (!same(c[0].position.x, c[2].position.x) || !same(c[1].position.x, c[3].position.x)) return false;
    if (!same(c[0].position.y, c[1].position.y) || !same(c[2].position.y, c[3].position.y)) return false;
    if (!same(c[0].u, c[2].u) || !same(c[1].u, c[3].u) || !same(c[0].v, c[1].v) || !same(c[2].v, c[3].v)) return false;
    for (int i = 1; i < 4; ++i)
        if (std::memcmp(&c[i].color, &c[0].color, sizeof c[0].color) != 0) return false;
    return true;
}

// The prepared quads in runs of one texture and blend mode, one SDL_RenderGeometry each, the
// way our renderer batches them.
std::vector<RawRun> rawRuns(const std::vector<PreparedQuad>& prepared, Size design, Size output, bool copyRectangles) {
    const float sx = output.width / design.width, sy = output.height / design.height;
    std::vector<RawRun> runs;
    for (const PreparedQuad& item : prepared) {
        const Quad& quad = item.quad;
        if (copyRectangles && plainRectangle(quad)) {
            RawRun run;
            run.copy = true;
            run.texture = item.texture;
            run.blend = item.blend;
            const Vertex* c = quad.corners;
            const float left = std::min(c[0].position.x, c[1].position.x),
                        right = std::max(c[0].position.x, c[1].position.x);
            const float bottom = std::min(c[0].position.y, c[2].position.y),
                        top = std::max(c[0].position.y, c[2].position.y);
            run.target = {left * sx, (design.height - top) * sy, (right - left) * sx, (top - bottom) * sy};
            const float u0 = std::min(c[0].u, c[1].u), u1 = std::max(c[0].u, c[1].u);
            const float v0 = std::min(c[0].v, c[2].v), v1 = std::max(c[0].v, c[2].v);
            const auto w = static_cast<float>(quad.texture->width()), h = static_cast<float>(quad.texture->height());
            run.source = {static_cast<int>(std::lround(u0 * w)), static_cast<int>(std::lround(v0 * h)),
                          static_cast<int>(std::lround((u1 - u0) * w)), static_cast<int>(std::lround((v1 - v0) * h))};
            int flip = SDL_FLIP_NONE;
            if (c[0].u > c[1].u) flip |= SDL_FLIP_HORIZONTAL;
            if (c[2].v > c[0].v) flip |= SDL_FLIP_VERTICAL;
            run.flip = static_cast<SDL_RendererFlip>(flip);
            run.color = {c[0].color.r, c[0].color.g, c[0].color.b, c[0].color.a};
            runs.push_back(run);
            continue;
        }
        if (runs.empty() || runs.back().copy || runs.back().texture != item.texture || runs.back().blend != item.blend)
            runs.push_back({item.texture, item.blend, {}, {}});
        RawRun& run = runs.back();
        const int base = static_cast<int>(run.vertices.size());
        for (const Vertex& v : quad.corners)
            run.vertices.push_back({{v.position.x * sx, (design.height - v.position.y) * sy},
                                    {v.color.r, v.color.g, v.color.b, v.color.a},
                                    {v.u, v.v}});
        for (int index : {0, 1, 2, 2, 1, 3}) run.indices.push_back(base + index);
    }
    return runs;
}

void drawRaw(SDL_Renderer* sdl, const std::vector<RawRun>& runs) {
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
    for (const RawRun& run : runs) {
        if (run.texture) SDL_SetTextureBlendMode(run.texture, run.blend);
        else SDL_SetRenderDrawBlendMode(sdl, run.blend);
        if (run.copy) {
            SDL_SetTextureColorMod(run.texture, run.color.r, run.color.g, run.color.b);
            SDL_SetTextureAlphaMod(run.texture, run.color.a);
            // The plain copy takes SDL's blitters; the flipping one goes through a rotation path.
            if (run.flip == SDL_FLIP_NONE) SDL_RenderCopyF(sdl, run.texture, &run.source, &run.target);
            else SDL_RenderCopyExF(sdl, run.texture, &run.source, &run.target, 0, nullptr, run.flip);
            SDL_SetTextureColorMod(run.texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(run.texture, 255);
        } else {
            SDL_RenderGeometry(sdl, run.texture, run.vertices.data(), static_cast<int>(run.vertices.size()),
                               run.indices.data(), static_cast<int>(run.indices.size()));
        }
    }
}

// Per way of drawing, the median of nine repetitions of `draws` draws each, in ms per draw. The
// repetitions take turns, so a change in the machine's load falls on every way alike and the
// differences between them stay meaningful.
std::vector<double> medianDrawMs(const std::vector<std::function<void()>>& ways, int draws) {
    constexpr int kRepetitions = 9;
    std::vector<std::vector<double>> repetitions(ways.size());
    for (const auto& draw : ways) draw(); // warm up
    for (int r = 0; r < kRepetitions; ++r) {
        for (std::size_t w = 0; w < ways.size(); ++w) {
            const auto start = Clock::now();
            for (int i = 0; i < draws; ++i) ways[w]();
            repetitions[w].push_back(msSince(start) / draws);
        }
    }
    std::vector<double> medians;
    for (auto& times : repetitions) {
        std::sort(times.begin(), times.end());
        medians.push_back(times[kRepetitions / 2]);
    }
    return medians;
}

// The part of a quad on the screen: the quad (a convex polygon) clipped to the design area, and
// its area (Sutherland-Hodgman against each of the four edges, then the shoelace formula).
double areaOnScreen(const Quad& quad, Size design) {
    const Vertex* c = quad.corners; // bottom-left, bottom-right, top-left, top-right
    std::vector<Vec2> polygon{c[0].position, c[1].position, c[3].position, c[2].position};
    auto clip = [&](auto inside, auto cut) {
        std::vector<Vec2> out;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const Vec2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            if (inside(a)) out.push_back(a);
            if (inside(a) != inside(b)) out.push_back(cut(a, b));
        }
        polygon.swap(out);
    };
    auto atX = [](float x) {
        return [x](Vec2 a, Vec2 b) { return Vec2{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
    };
    auto atY = [](float y) {
        return [y](Vec2 a, Vec2 b) { return Vec2{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
    };
    clip([](Vec2 p) { return p.x >= 0; }, atX(0));
    clip([&](Vec2 p) { return p.x <= design.width; }, atX(design.width));
    clip([](Vec2 p) { return p.y >= 0; }, atY(0));
    clip([&](Vec2 p) { return p.y <= design.height; }, atY(design.height));
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Vec2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::fabs(twice) / 2;
}

// A quad our renderer copies instead of blending: an opaque picture drawn opaque (prepared
// without blending), or an opaque plain colour (a fill).
bool copiedQuad(const PreparedQuad& item) {
    if (item.blend == SDL_BLENDMODE_NONE) return true;
    return !item.texture && item.quad.blend == BlendMode::Normal && everyCorner(item.quad, 255);
}

// How many times the frame's area the quads cover on the screen (the software rasteriser's work
// grows with it), in all, blended and copied.
struct Coverage {
    double all = 0, blended = 0, copied = 0;
};

Coverage coverage(const std::vector<PreparedQuad>& prepared, Size design) {
    Coverage cover;
    const double frame = static_cast<double>(design.width) * design.height;
    for (const PreparedQuad& item : prepared) {
        const double area = areaOnScreen(item.quad, design) / frame;
        cover.all += area;
        (copiedQuad(item) ? cover.copied : cover.blended) += area;
    }
    return cover;
}

// The area the quads cover counted without clipping to the screen (what the floor used to count).
double coverageUnclipped(const std::vector<PreparedQuad>& prepared, Size design) {
    double area = 0;
    for (const PreparedQuad& item : prepared) {
        const Vertex* c = item.quad.corners;
        const auto cross = [](Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
        area += std::fabs(cross(c[0].position, c[1].position, c[2].position)) / 2 +
                std::fabs(cross(c[1].position, c[3].position, c[2].position)) / 2;
    }
    return area / (design.width * design.height);
}

// Pixels that differ between two frames of the same size (all of them when the sizes differ
// or a frame could not be read).
std::size_t differingPixels(const std::optional<Image>& a, const std::optional<Image>& b) {
    if (!a || !b || a->width != b->width || a->height != b->height)
        return a ? static_cast<std::size_t>(a->width) * static_cast<std::size_t>(a->height) : 0;
    std::size_t differing = 0;
    for (std::size_t p = 0; p < a->rgba.size(); p += 4)
        if (std::memcmp(&a->rgba[p], &b->rgba[p], 4) != 0) ++differing;
    return differing;
}

Json compareRenderers(SdlRenderer& renderer, const Snapshot& snapshot, Size design) {
    const Size output = renderer.outputSize();
    std::map<const Texture*, PictureFacts> facts;
    for (const Quad& quad : snapshot.list.quads())
        if (quad.texture && !facts.count(quad.texture)) facts[quad.texture] = examinePicture(*quad.texture);
    const auto asListed = prepareQuads(renderer, snapshot.list, facts, {false, false});
    const auto cropped = prepareQuads(renderer, snapshot.list, facts, {true, false});
    const auto sameWork = prepareQuads(renderer, snapshot.list, facts, {true, true});
    const auto wholeRuns = rawRuns(asListed, design, output, false);
    const auto croppedRuns = rawRuns(cropped, design, output, false);
    const auto sameRuns = rawRuns(sameWork, design, output, false);
    const auto copyRuns = rawRuns(sameWork, design, output, true);
    std::size_t copied = 0;
    for (const RawRun& run : copyRuns) copied += run.copy ? 1 : 0;
    std::size_t opaqueCopies = 0;
    for (const PreparedQuad& item : sameWork) opaqueCopies += item.blend == SDL_BLENDMODE_NONE ? 1 : 0;

    // The like-for-like check: both drew the very same pixels.
    renderer.drawFrame(snapshot.list, design);
    const std::size_t batches = renderer.lastBatchCount();
    const auto oursFrame = renderer.readFrame();
    drawRaw(renderer.sdlRenderer(), sameRuns);
    const auto rawFrame = renderer.readFrame();

    constexpr int kDraws = 10;
    SDL_Renderer* sdl = renderer.sdlRenderer();
    // The busiest frame drawn the earlier ways: every picture through pixman's composites (as
    // before the raster sampled pictures itself), and of those, turned quads as one composite of
    // their whole box, tints in two composites, or both.
    auto throughPixman = [&](bool bands, bool keptTints) {
        renderer.setOwnSampling(false);
        renderer.setTurnedBands(bands);
        renderer.setTintCache(keptTints);
        renderer.drawFrame(snapshot.list, design);
        renderer.setOwnSampling(true);
        renderer.setTurnedBands(true);
        renderer.setTintCache(true);
    };
    auto oursWholeBoxes = [&] { throughPixman(false, true); };
    auto oursTwoCompositeTints = [&] { throughPixman(true, false); };
    auto oursAsBefore = [&] { throughPixman(false, false); };
    auto oursThroughPixman = [&] { throughPixman(true, true); };
    const std::vector<double> times = medianDrawMs(
        {[&] { renderer.drawFrame(snapshot.list, design); }, [&] { drawRaw(sdl, sameRuns); },
         [&] { drawRaw(sdl, croppedRuns); }, [&] { drawRaw(sdl, wholeRuns); }, [&] { drawRaw(sdl, copyRuns); },
         oursWholeBoxes, oursTwoCompositeTints, oursAsBefore, oursThroughPixman},
        kDraws);
    const double ours = times[0], raw = times[1], rawCropped = times[2], rawWhole = times[3], rawCopy = times[4];
    const double oursWhole = times[5], oursTwoTints = times[6], oursBefore = times[7], oursPixman = times[8];
    const Coverage drawn = coverage(sameWork, design);
    return {{"quads", snapshot.list.size()},
            {"quads_drawn", sameWork.size()},
            {"opaque_copies", opaqueCopies},
            {"overdraw", coverage(asListed, design).all},
            {"overdraw_drawn", drawn.all},
            {"overdraw_drawn_blended", drawn.blended},
            {"overdraw_drawn_copied", drawn.copied},
            {"overdraw_drawn_unclipped", coverageUnclipped(sameWork, design)},
            {"batches", batches},
            {"raw_batches", sameRuns.size()},
            {"ours_ms", ours},
            {"ours_turned_as_whole_boxes_ms", oursWhole},
            {"ours_tints_in_two_composites_ms", oursTwoTints},
            {"ours_without_bands_and_kept_tints_ms", oursBefore},
            {"ours_through_pixman_alone_ms", oursPixman},
            {"raw_same_work_ms", raw},
            {"ratio", raw > 0 ? ours / raw : 0},
            {"differing_pixels", differingPixels(oursFrame, rawFrame)},
            {"raw_as_listed_ms", rawWhole},
            {"raw_cropped_blended_ms", rawCropped},
            {"cropping_saves_ms", rawWhole - rawCropped},
            {"opaque_copies_save_ms", rawCropped - raw},
            {"plain_rectangles", copied},
            {"raw_with_rectangle_copies_ms", rawCopy}};
}

// The floor of software drawing: one full frame of straight-alpha pixels blended over an
// opaque frame with a plain C loop (two channels per multiply, no vector instructions), the
// cost a frame's blended area is measured against. The layer has every alpha from 0 to 255.
struct BlendLayers {
    std::vector<std::uint32_t> layer, frame;
};

BlendLayers blendLayers(int width, int height) {
    BlendLayers layers;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    layers.layer.resize(count);
    layers.frame.resize(count);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        layers.layer[i] = seed;
        layers.frame[i] = 0xff000000u | (seed >> 8);
    }
    return layers;
}

__attribute__((noinline, optimize("no-tree-vectorize"))) void plainBlend(const std::uint32_t* layer,
                                                                         std::uint32_t* frame, std::size_t count) {
    // The usual scalar blend: red and blue in one multiply, green in another, over 256.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t s = layer[i], d = frame[i];
        const std::uint32_t a = (s >> 24) + (s >> 31), keep = 256 - a; // 0..256
        const std::uint32_t rb = (((s & 0xff00ffu) * a + (d & 0xff00ffu) * keep) >> 8) & 0xff00ffu;
        const std::uint32_t g = (((s & 0x00ff00u) * a + (d & 0x00ff00u) * keep) >> 8) & 0x00ff00u;
        frame[i] = 0xff000000u | rb | g;
    }
}

// The copy an opaque picture costs, in plain C: one word a pixel, alpha set, no vector instructions.
__attribute__((noinline, optimize("no-tree-vectorize", "no-tree-loop-distribute-patterns"))) void
plainCopy(const std::uint32_t* layer, std::uint32_t* frame, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) frame[i] = 0xff000000u | layer[i];
}

// pixman's own one-layer composites of a full frame: a premultiplied layer OVER the frame, and
// an opaque one copied (what our renderer's quads come down to at best).
struct PixmanLayers {
    std::vector<std::uint32_t> layer, frame;
    pixman_image_t* source = nullptr;
    pixman_image_t* opaque = nullptr;
    pixman_image_t* target = nullptr;
    int width = 0, height = 0;
    PixmanLayers(int w, int h) : width(w), height(h) {
        BlendLayers straight = blendLayers(w, h);
        layer = std::move(straight.layer);
        frame = std::move(straight.frame);
        for (std::uint32_t& p : layer) { // premultiplied, as our pictures are
            const std::uint32_t a = p >> 24;
            auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            p = (a << 24) | (mul((p >> 16) & 0xff) << 16) | (mul((p >> 8) & 0xff) << 8) | mul(p & 0xff);
        }
        source = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, layer.data(), w * 4);
        opaque = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, layer.data(), w * 4);
        target = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, frame.data(), w * 4);
    }
    ~PixmanLayers() {
        pixman_image_unref(source);
        pixman_image_unref(opaque);
        pixman_image_unref(target);
    }
    PixmanLayers(const PixmanLayers&) = delete;
    PixmanLayers& operator=(const PixmanLayers&) = delete;
    void over() { pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, 0, 0, 0, 0, 0, 0, width, height); }
    void copy() { pixman_image_composite32(PIXMAN_OP_SRC, opaque, nullptr, target, 0, 0, 0, 0, 0, 0, width, height); }
};

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Options {
    fs::path stages;
    std::string assets = SALON_BENCH_ASSETS;
    std::string json;
    std::size_t frames = 300;
    int width = 640, height = 960;
    bool sdlDrawing = false; // draw the frames with SDL's software renderer instead of pixman
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--sdl-drawing") {
            options.sdlDrawing = true;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (argument == "--stages") options.stages = value;
        else if (argument == "--assets") options.assets = value;
        else if (argument == "--json") options.json = value;
        else if (argument == "--frames") options.frames = std::stoul(value);
        else if (argument == "--size" && std::sscanf(value.c_str(), "%dx%d", &options.width, &options.height) == 2)
            continue;
        else return std::nullopt;
    }
    if (options.stages.empty()) return std::nullopt;
    return options;
}

const SetUp* setUpOf(const StageResult& result, int pass, const std::string& layerClass) {
    const SetUp* found = nullptr;
    for (const SetUp& setUp : result.setUps[pass])
        if (setUp.layerClass == layerClass) found = &setUp;
    return found;
}
} // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(
            stderr,
            "usage: bench_salon --stages DIR [--assets DIR] [--json FILE] [--frames N] [--size WxH] [--sdl-drawing]\n");
        return 2;
    }
    std::string error;
    const auto stages = bench::readStageScripts(options->stages, error);
    if (!stages) {
        std::fprintf(stderr, "bench_salon: %s\n", error.c_str());
        return 2;
    }

    setLogToStderr(false);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const auto launchStart = Clock::now();
    const fs::path data = fs::temp_directory_path() / ("salon-bench-" + std::to_string(::getpid()));
    fs::create_directories(data);
    setAppIdentity(salon::identity());
    FileUtils::instance().setAssetRoot(options->assets);
    FileUtils::instance().setWritableFolder(data);
    UserDefault::instance().openAt(data);
    Random::seed(1);
    Platform::setUrlOpener({});
    AudioEngine::install(nullptr);

    automation::TraceWriter trace;
    trace.setRecording(true);
    trace.install();

    salon::startupHook(nullptr);
    Application* app = Application::instance();
    if (!app) {
        std::fprintf(stderr, "bench_salon: the game made no application\n");
        return 1;
    }
    app->onContextAttributes();
    desktop::DesktopSession session;
    if (!session.open({true, options->width, options->height, "bench", options->sdlDrawing}, error)) {
        std::fprintf(stderr, "bench_salon: %s\n", error.c_str());
        return 1;
    }
    SdlRenderer& renderer = *session.renderer();
    TimedHost host(renderer, trace);
    std::vector<StageResult> results(stages->size());
    Json failures = Json::array();
    double startUpMs = 0, sceneBuiltMs = 0;
    double playthroughGameSeconds = 0, playthroughUpdateMs = 0, playthroughInputMs = 0, playthroughRasterMs = 0;

    for (int pass = 0; pass < 2; ++pass) {
        host.setPass(pass);
        host.setUpsInto(&results.front());
        Director& director = Director::instance();
        if (pass == 1) director.reset(); // the textures stay in the cache: the warm pass
        const auto launch = Clock::now();
        Trace::emit("app", {{"event", "launch"}});
        app->onLaunch();
        if (!director.view()) {
            View* view = View::create("bench");
            view->setDesignResolution({640, 960}, FitPolicy::ExactFit);
            director.setView(view);
        }
        session.syncViewSize();
        host.noteSetUp("launch", msSince(launch));
        host.resetGap();
        const long framesBefore = host.frames();
        const double updateBefore = host.updateMs(), inputBefore = host.inputMs(), rasterBefore = host.rasterMs();
        for (std::size_t s = 0; s < stages->size(); ++s) {
            const bench::StageScript& stage = (*stages)[s];
            StageResult& result = results[s];
            host.setUpsInto(&result);
            automation::ScriptPlayer player(host);
            automation::PlayOutcome outcome = player.play(stage.enter);
            if (pass == 0 && s == 0) sceneBuiltMs = msSince(launchStart);
            if (outcome.end == automation::PlayOutcome::End::Done ||
                outcome.end == automation::PlayOutcome::End::Quit) {
                host.measureInto(pass == 0 ? &result : nullptr);
                outcome = player.play(stage.busy);
                while (pass == 0 && result.total.size() < options->frames &&
                       outcome.end == automation::PlayOutcome::End::Done)
                    if (!host.frame()) outcome.end = automation::PlayOutcome::End::HostStopped;
                host.measureInto(nullptr);
            }
            if (outcome.end == automation::PlayOutcome::End::Failed ||
                outcome.end == automation::PlayOutcome::End::HostStopped) {
                std::string why = outcome.message;
                for (const AssetError& asset : AssetErrors::all())
                    why += " missing or damaged asset " + asset.file + ": " + asset.reason;
                if (why.empty()) why = "the game ended";
                std::fprintf(stderr, "bench_salon: pass %d, stage %s: %s\n", pass + 1, stage.label.c_str(),
                             why.c_str());
                failures.push_back({{"pass", pass + 1}, {"stage", stage.label}, {"reason", why}});
                break;
            }
        }
        if (pass == 0) {
            if (auto drawn = host.firstFrameDrawn())
                startUpMs = std::chrono::duration<double, std::milli>(*drawn - launchStart).count();
            playthroughGameSeconds = static_cast<double>(host.frames() - framesBefore) *
                                     desktop::DesktopSession::kHeadlessFrameSeconds;
            playthroughUpdateMs = host.updateMs() - updateBefore;
            playthroughInputMs = host.inputMs() - inputBefore;
            playthroughRasterMs = host.rasterMs() - rasterBefore;
        }
    }

    // --- report ---
    const Size design = Director::instance().designSize();
    Json report;
    report["frame_size"] = std::to_string(options->width) + "x" + std::to_string(options->height);
    // To the end of the first frame drawn (its pictures decoded, rasterised and presented), and,
    // before that, to the title's scene built.
    report["start_up_to_first_title_frame_ms"] = startUpMs;
    report["start_up_to_title_scene_built_ms"] = sceneBuiltMs;
    // The plain C blend of one full layer at the frame size: the median of nine runs of ten.
    BlendLayers layers = blendLayers(options->width, options->height);
    const double blendMs = medianDrawMs(
        {[&] { plainBlend(layers.layer.data(), layers.frame.data(), layers.layer.size()); }}, 10)[0];
    report["plain_c_full_layer_blend_ms"] = blendMs;
    std::vector<std::uint32_t> copyTarget(layers.layer.size());
    const double copyMs = medianDrawMs(
        {[&] { plainCopy(layers.layer.data(), copyTarget.data(), layers.layer.size()); }}, 10)[0];
    report["plain_c_full_layer_copy_ms"] = copyMs;
    PixmanLayers pixmanLayers(options->width, options->height);
    const std::vector<double> pixmanMs = medianDrawMs({[&] { pixmanLayers.over(); }, [&] { pixmanLayers.copy(); }}, 10);
    report["pixman_full_layer_over_ms"] = pixmanMs[0];
    report["pixman_full_layer_copy_ms"] = pixmanMs[1];
    Json stageReports = Json::array();
    std::printf("one full %dx%d layer: blended in plain C %.3f ms, copied in plain C %.3f ms; pixman OVER %.3f ms, "
                "copy %.3f ms\n",
                options->width, options->height, blendMs, copyMs, pixmanMs[0], pixmanMs[1]);
    std::printf("%-12s %-30s %8s %8s %8s %8s %7s %9s %9s %9s %7s %9s %7s %9s\n", "stage", "layer", "frames", "med ms",
                "p99 ms", "raster99", "ratio", "cold ms", "warm ms", "change", "floor", "p99/floor", "pixman",
                "p99/pixman");
    for (std::size_t s = 0; s < stages->size(); ++s) {
        const bench::StageScript& stage = (*stages)[s];
        StageResult& result = results[s];
        Json entry;
        entry["stage"] = stage.label;
        entry["layer"] = stage.layerClass;
        const Percentiles total = percentiles(result.total);
        entry["frame"] = {{"update_and_render_list", toJson(percentiles(result.update))},
                          {"rasterise", toJson(percentiles(result.raster))},
                          {"total", toJson(total)}};
        Json ratio = nullptr;
        if (!result.busiest.list.quads().empty()) ratio = compareRenderers(renderer, result.busiest, design);
        entry["renderer_vs_raw_sdl"] = ratio;
        Json setUps = Json::object();
        for (int pass = 0; pass < 2; ++pass) {
            const SetUp* setUp = setUpOf(result, pass, stage.layerClass);
            // The scene change's worst frame: a fade frame, or the first one with the set-up
            // that ran in its input before it.
            const double worst = setUp ? std::max(setUp->fadeInPeakMs,
                                                  setUp->firstFrameMs + (setUp->where == "touch" ? setUp->ms : 0))
                                       : 0;
            setUps[pass == 0 ? "cold" : "warm"] = setUp ? Json{{"ms", setUp->ms},
                                                               {"where", setUp->where},
                                                               {"fade_in_peak_frame_ms", setUp->fadeInPeakMs},
                                                               {"scene_change_worst_frame_ms", worst}}
                                                        : Json(nullptr);
        }
        // The floors: the busiest frame's drawn quads, clipped to the screen, their blended area
        // at the cost of one full layer's blend and their copied area at that of a copy; in
        // plain C, and in pixman's own one-layer composites.
        double floorMs = NAN, pixmanFloorMs = NAN;
        if (ratio.is_object()) {
            const double blended = ratio["overdraw_drawn_blended"].get<double>();
            const double copied = ratio["overdraw_drawn_copied"].get<double>();
            floorMs = blendMs * blended + copyMs * copied;
            pixmanFloorMs = pixmanMs[0] * blended + pixmanMs[1] * copied;
        }
        entry["floor_ms"] = ratio.is_object() ? Json(floorMs) : Json(nullptr);
        entry["p99_over_floor"] = ratio.is_object() && floorMs > 0 ? Json(total.p99 / floorMs) : Json(nullptr);
        entry["pixman_floor_ms"] = ratio.is_object() ? Json(pixmanFloorMs) : Json(nullptr);
        entry["p99_over_pixman_floor"] = ratio.is_object() && pixmanFloorMs > 0 ? Json(total.p99 / pixmanFloorMs)
                                                                                : Json(nullptr);
        entry["set_up"] = setUps;
        stageReports.push_back(entry);
        auto number = [](const Json& value, const char* key) {
            return value.is_object() && value.contains(key) ? value[key].get<double>() : NAN;
        };
        std::printf("%-12s %-30s %8zu %8.2f %8.2f %8.2f %7.3f %9.2f %9.2f %9.2f %7.2f %9.2f %7.2f %9.2f\n",
                    stage.label.c_str(), stage.layerClass.c_str(), total.count, total.median, total.p99,
                    percentiles(result.raster).p99, number(ratio, "ratio"), number(setUps["cold"], "ms"),
                    number(setUps["warm"], "ms"), number(setUps["cold"], "scene_change_worst_frame_ms"), floorMs,
                    total.p99 / floorMs, pixmanFloorMs, total.p99 / pixmanFloorMs);
    }
    report["stages"] = stageReports;
    const double outsideRaster = (playthroughUpdateMs + playthroughInputMs) / 1000.0;
    const double withRaster = outsideRaster + playthroughRasterMs / 1000.0;
    report["playthrough"] = {
        {"game_seconds", playthroughGameSeconds},
        {"update_and_input_seconds", outsideRaster},
        {"rasterise_seconds", playthroughRasterMs / 1000.0},
        {"speed_with_rasterising", withRaster > 0 ? playthroughGameSeconds / withRaster : 0},
        {"speed_without_rasterising", outsideRaster > 0 ? playthroughGameSeconds / outsideRaster : 0},
    };
    report["peak_resident_kb_in_process"] = peakResidentKb();
    report["failures"] = failures;
    std::printf("start-up to the end of the title's first drawn frame: %.1f ms (its scene built at %.1f ms); "
                "playthrough %.1f s of game time: %.1f x real time with rasterising, %.1f x without\n",
                startUpMs, sceneBuiltMs, playthroughGameSeconds,
                report["playthrough"]["speed_with_rasterising"].get<double>(),
                report["playthrough"]["speed_without_rasterising"].get<double>());
    if (!options->json.empty()) std::ofstream(options->json) << report.dump(2) << "\n";

    trace.uninstall();
    Director::instance().reset();
    TextureCache::instance().removeAll();
    AudioEngine::install(nullptr);
    UserDefault::instance().reset();
    std::error_code ec;
    fs::remove_all(data, ec);
    return failures.empty() ? 0 : 1;
}
