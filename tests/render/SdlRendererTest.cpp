// The SDL backend's own behaviour: quads are batched by texture and blend mode, a picture whose
// header is fine but whose body is damaged is reported as an asset error and drawn as nothing,
// decoded textures survive a change of renderer, and drawing into a separate picture leaves the
// output alone.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/AssetErrors.h"
#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"
#include "tests/render/RenderTestSupport.h"

namespace {
using namespace engine;
using rendertest::Rgb;

constexpr Size kDesign{100, 100};

class SdlBackend : public ::testing::Test {
protected:
    void SetUp() override {
        rendertest::writePicture(rendertest::solidPicture(8, 8, {255, 0, 0}), m_assets / "a.png");
        rendertest::writePicture(rendertest::solidPicture(8, 8, {0, 255, 0}), m_assets / "b.png");
        m_assetRoot.use(m_assets.path());
    }
    void TearDown() override {
        TextureCache::instance().removeAll();
        AssetErrors::clear();
    }
    static void addQuad(RenderList& list, const Texture* texture, BlendMode blend = BlendMode::Normal,
                        Rect where = {40, 40, 20, 20}) {
        list.addRect(texture, Transform::identity(), where, {0, 0, 1, 1}, {255, 255, 255, 255}, blend);
    }

    rendertest::TempFolder m_assets;
    rendertest::AssetRootSwap m_assetRoot;
};

struct BatchCase {
    const char* name;
    std::string quads; // one letter a quad: a, b = textures, n = plain colour, A = texture a additive
    std::size_t batches;
};

void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

class Batching : public SdlBackend, public ::testing::WithParamInterface<BatchCase> {};

// SDL's way of drawing (the window's): one geometry call per run.
TEST_P(Batching, oneGeometryCallPerRunOfTextureAndBlend) {
    auto renderer = rendertest::offscreenRenderer(100, 100, SdlRenderer::SoftwareDrawing::Sdl);
    ASSERT_TRUE(renderer);
    Texture* a = TextureCache::instance().get("a.png");
    Texture* b = TextureCache::instance().get("b.png");
    ASSERT_TRUE(a && b);
    RenderList list;
    for (char q : GetParam().quads) {
        if (q == 'a') addQuad(list, a);
        else if (q == 'b') addQuad(list, b);
        else if (q == 'A') addQuad(list, a, BlendMode::Additive);
        else addQuad(list, nullptr);
    }
    renderer->drawFrame(list, kDesign);
    EXPECT_EQ(renderer->lastBatchCount(), GetParam().batches);
}

const BatchCase kBatchCases[] = {
    {"emptyListDrawsNothing", "", 0},
    {"sameTextureIsOneBatch", std::string(50, 'a'), 1},
    {"alternatingTexturesSplitEveryQuad", "ababababab", 10},
    {"runsOfTexturesMakeOneBatchEach", "aaabbbaa", 3},
    {"blendChangeSplitsOneTexture", "aaAAaa", 3},
    {"plainColourQuadsBatchTogether", "nnnn", 1},
    {"plainColourBetweenTexturesSplits", "anna", 3},
};

INSTANTIATE_TEST_SUITE_P(Quads, Batching, ::testing::ValuesIn(kBatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Damages a good PNG file after its 33-byte signature and header chunk.
struct DamageCase {
    const char* name;
    void (*damage)(std::vector<char>& bytes);
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedPicture : public SdlBackend, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedPicture, isReportedByNameAndDrawsNothing) {
    std::vector<char> bytes;
    {
        std::ifstream in(m_assets / "a.png", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 60u);
    GetParam().damage(bytes);
    {
        std::ofstream out(m_assets / "broken.png", std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Made before the renderer (decoded at its first draw) and after it (decoded ahead on a
    // worker from the moment the cache makes it): either way the first draw reports it.
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "decoded ahead" : "decoded at the first draw");
        TextureCache::instance().removeAll();
        AssetErrors::clear();
        std::unique_ptr<SdlRenderer> renderer;
        if (ahead) renderer = rendertest::offscreenRenderer(100, 100);
        Texture* broken = TextureCache::instance().get("broken.png");
        ASSERT_NE(broken, nullptr) << "the header is intact, so the cache accepts the file";
        EXPECT_EQ(broken->backendHandle() != nullptr, ahead);
        EXPECT_FALSE(AssetErrors::any()) << "reported on the main thread at the first draw, not before";
        if (!ahead) renderer = rendertest::offscreenRenderer(100, 100);
        ASSERT_TRUE(renderer);
        RenderList list;
        addQuad(list, broken);
        renderer->drawFrame(list, kDesign);
        renderer->drawFrame(list, kDesign);

        ASSERT_EQ(AssetErrors::all().size(), 1u);
        EXPECT_EQ(AssetErrors::all()[0].file, "broken.png");
        EXPECT_NE(AssetErrors::all()[0].reason.find("damaged"), std::string::npos) << AssetErrors::all()[0].reason;
        auto image = renderer->readFrame();
        ASSERT_TRUE(image);
        EXPECT_TRUE(rendertest::near(rendertest::colourAt(*image, kDesign, {50, 50}), {0, 0, 0}, 0));
        EXPECT_EQ(renderer->lastBatchCount(), 0u);
    }
}

// Pictures the cache makes while a renderer lives are decoded ahead; a picture dropped before
// anyone drew it costs nothing later, and one made again after the drop draws its own pixels.
TEST_F(SdlBackend, picturesDecodedAheadDrawTheirPixels) {
    auto renderer = rendertest::offscreenRenderer(100, 100);
    ASSERT_TRUE(renderer);
    for (int i = 0; i < 40; ++i) {
        TextureCache::instance().get("b.png");
        TextureCache::instance().removeAll();
    }
    rendertest::writePicture(rendertest::solidPicture(8, 8, {0, 0, 255}), m_assets / "b.png");
    Texture* a = TextureCache::instance().get("a.png");
    Texture* b = TextureCache::instance().get("b.png");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->backendHandle(), nullptr);
    RenderList list;
    addQuad(list, a, BlendMode::Normal, {0, 0, 50, 100});
    addQuad(list, b, BlendMode::Normal, {50, 0, 50, 100});
    renderer->drawFrame(list, kDesign);
    auto image = renderer->readFrame();
    ASSERT_TRUE(image);
    EXPECT_TRUE(rendertest::near(rendertest::colourAt(*image, kDesign, {25, 50}), {255, 0, 0}, 0));
    EXPECT_TRUE(rendertest::near(rendertest::colourAt(*image, kDesign, {75, 50}), {0, 0, 255}, 0));
    EXPECT_FALSE(AssetErrors::any());
}

const DamageCase kDamageCases[] = {
    {"bodyCutShort", [](std::vector<char>& b) { b.resize(45); }},
    {"bodyBytesFlipped",
     [](std::vector<char>& b) {
         for (std::size_t i = 41; i + 12 < b.size(); ++i) b[i] = static_cast<char>(~b[i]);
     }},
    {"bodyZeroed",
     [](std::vector<char>& b) {
         for (std::size_t i = 33; i < b.size(); ++i) b[i] = 0;
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, DamagedPicture, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SdlBackend, textureDecodedByOneRendererIsDecodedAgainByTheNext) {
    Texture* a = TextureCache::instance().get("a.png");
    ASSERT_TRUE(a);
    RenderList list;
    addQuad(list, a);
    {
        auto first = rendertest::offscreenRenderer(100, 100);
        ASSERT_TRUE(first);
        first->drawFrame(list, kDesign);
    }
    auto second = rendertest::offscreenRenderer(100, 100);
    ASSERT_TRUE(second);
    second->drawFrame(list, kDesign);
    auto image = second->readFrame();
    ASSERT_TRUE(image);
    EXPECT_TRUE(rendertest::near(rendertest::colourAt(*image, kDesign, {50, 50}), {255, 0, 0}, 0));
    EXPECT_FALSE(AssetErrors::any());
}

TEST_F(SdlBackend, textureMayOutliveItsRenderer) {
    RefPtr<Texture> kept = TextureCache::instance().get("a.png");
    ASSERT_TRUE(kept);
    {
        auto renderer = rendertest::offscreenRenderer(100, 100);
        ASSERT_TRUE(renderer);
        RenderList list;
        addQuad(list, kept.get());
        renderer->drawFrame(list, kDesign);
        EXPECT_NE(kept->backendHandle(), nullptr);
    }
    TextureCache::instance().removeAll();
    kept.reset(); // frees the handle of a renderer that is gone (the sanitizer build checks this)
}

TEST_F(SdlBackend, drawingIntoAPictureLeavesTheOutputAlone) {
    Texture* a = TextureCache::instance().get("a.png");
    Texture* b = TextureCache::instance().get("b.png");
    auto renderer = rendertest::offscreenRenderer(100, 100);
    ASSERT_TRUE(renderer);
    RenderList shown, captured;
    addQuad(shown, a);
    addQuad(captured, b, BlendMode::Normal, {0, 0, 50, 50});
    renderer->drawFrame(shown, kDesign);

    auto picture = renderer->drawToImage(captured, kDesign, 50, 40);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 50);
    EXPECT_EQ(picture->height, 40);
    EXPECT_TRUE(rendertest::near(rendertest::colourAt(*picture, kDesign, {25, 25}), {0, 255, 0}, 0));
    EXPECT_TRUE(rendertest::near(rendertest::colourAt(*picture, kDesign, {75, 75}), {0, 0, 0}, 0));

    auto output = renderer->readFrame();
    ASSERT_TRUE(output);
    EXPECT_TRUE(rendertest::near(rendertest::colourAt(*output, kDesign, {50, 50}), {255, 0, 0}, 0));
    EXPECT_TRUE(rendertest::near(rendertest::colourAt(*output, kDesign, {25, 25}), {0, 0, 0}, 0));
}

// The camera's picture drawn on its worker: the quads placed on the main thread, drawn later on
// another thread (after the scene let its textures go), give exactly the pixels of the picture
// drawn at once; every kind of quad is in it: opaque and translucent pictures, plain colours, a
// tint drawn twice (the kept tinted copy), a turned picture, an additive one, a scaled one.
TEST_F(SdlBackend, aPictureDrawnLaterOnAnotherThreadHasThePixelsOfOneDrawnAtOnce) {
    rendertest::writePicture(rendertest::splitPicture(10, 6, 4, {250, 120, 0}, {0, 90, 250}, 140), m_assets / "c.png");
    const float turn = 0.4f;
    const Transform turned{std::cos(turn), std::sin(turn), -std::sin(turn), std::cos(turn), 50, 20};
    struct Case {
        const char* what;
        int width, height;
    };
    const Case cases[] = {{"the design's size", 100, 100}, {"larger, another shape", 157, 211}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<Texture> a(TextureCache::instance().get("a.png"));
        RefPtr<Texture> b(TextureCache::instance().get("b.png"));
        RefPtr<Texture> half(TextureCache::instance().get("c.png"));
        auto renderer = rendertest::offscreenRenderer(100, 100);
        ASSERT_TRUE(renderer);
        RenderList list;
        list.addRect(a.get(), Transform::identity(), {0, 0, 100, 100}, {0, 0, 1, 1}, {255, 255, 255, 255});
        list.addRect(nullptr, Transform::identity(), {10, 60, 50, 20}, {0, 0, 1, 1}, {20, 200, 90, 170});
        for (float x : {5.0f, 55.0f})
            list.addRect(half.get(), Transform::identity(), {x, 5, 40, 30}, {0, 0, 1, 1}, {255, 160, 60, 200});
        list.addRect(b.get(), turned, {-15, -10, 30, 20}, {0, 0, 1, 1}, {255, 255, 255, 255});
        list.addRect(half.get(), Transform::identity(), {30, 40, 40, 40}, {0, 0, 1, 1}, {255, 255, 255, 255},
                     BlendMode::Additive);
        list.addRect(half.get(), Transform::identity(), {62, 70, 37, 29}, {0.1f, 0.2f, 0.7f, 0.6f},
                     {255, 255, 255, 128});

        auto atOnce = renderer->drawToImageBgra(list, kDesign, c.width, c.height);
        ASSERT_TRUE(atOnce);
        auto draw = renderer->softwareDrawing(list, kDesign, c.width, c.height);
        ASSERT_TRUE(draw);
        a.reset();
        b.reset();
        half.reset();
        TextureCache::instance().removeAll();
        Image later;
        bool drawn = false;
        std::thread([&] { drawn = draw(later); }).join();
        ASSERT_TRUE(drawn);
        EXPECT_EQ(later.width, c.width);
        EXPECT_EQ(later.height, c.height);
        EXPECT_TRUE(later.rgba == atOnce->rgba);
        // The plain colour over the red picture (BGRA bytes: blue, green, red).
        EXPECT_TRUE(rendertest::near(rendertest::colourAt(later, kDesign, {12, 70}), {60, 133, 98}, 3));
    }
}

// A picture squeezed to almost nothing (a photo flying into its button, a node at a tiny scale)
// maps output pixels to texels with factors past what pixman's fixed-point transform holds: it
// draws nothing there, and what is drawn before and after it is unharmed.
TEST_F(SdlBackend, aPictureSqueezedToAlmostNothingDrawsNothing) {
    Texture* opaque = TextureCache::instance().get("a.png");
    ASSERT_TRUE(opaque);
    RenderList list;
    list.addRect(nullptr, Transform::identity(), {0, 0, 100, 100}, {0, 0, 1, 1}, {0, 0, 255, 255});
    // Turned a little (upright ones smaller than a pixel are dropped whole) and each over a pixel
    // centre, so none is dropped as covering no pixel at all.
    const float c = std::cos(0.2f), s = std::sin(0.2f);
    for (const float scale : {1e-3f, 1e-5f, 1e-7f})
        list.addRect(opaque, Transform{scale * c, scale * s, -scale * s, scale * c, 49.5f, 49.5f}, {-50, -50, 100, 100},
                     {0, 0, 1, 1}, {255, 255, 255, 255});
    list.addRect(opaque, Transform{40.0f * c, 40.0f * s, -1e-6f * s, 1e-6f * c, 10, 29.5f}, {0, -50, 1, 100},
                 {0, 0, 1, 1}, {255, 255, 255, 255});
    list.addRect(nullptr, Transform::identity(), {0, 0, 20, 20}, {0, 0, 1, 1}, {0, 255, 0, 255});
    list.finish();
    auto renderer = rendertest::offscreenRenderer(100, 100);
    ASSERT_TRUE(renderer);
    renderer->drawFrame(list, kDesign);
    auto output = renderer->readFrame();
    ASSERT_TRUE(output);
    EXPECT_TRUE(rendertest::near(rendertest::colourAt(*output, kDesign, {50, 50}), {0, 0, 255}, 0));
    EXPECT_TRUE(rendertest::near(rendertest::colourAt(*output, kDesign, {30, 30}), {0, 0, 255}, 0));
    EXPECT_TRUE(rendertest::near(rendertest::colourAt(*output, kDesign, {10, 10}), {0, 255, 0}, 0));
}

// Drawing in software with pixman against SDL's own software renderer on one list of every
// kind of quad: copies, scaled and turned pictures, part of a picture mirrored, tints, alpha,
// additive sparks, plain colours upright and turned. They may differ only along the quads'
// edges (where a pixel centre falls on the edge) and by rounding inside.
TEST_F(SdlBackend, pixmanDrawsWhatSdlDraws) {
    engine::Image disc;
    disc.width = disc.height = 32;
    disc.rgba.resize(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            std::uint8_t* p = disc.rgba.data() + (y * 32 + x) * 4;
            const float d = std::hypot(static_cast<float>(x) - 15.5f, static_cast<float>(y) - 15.5f);
            p[0] = static_cast<std::uint8_t>(60 + x * 4);
            p[1] = static_cast<std::uint8_t>(60 + y * 4);
            p[2] = static_cast<std::uint8_t>(255 - x * 3);
            p[3] = static_cast<std::uint8_t>(std::clamp(16.0f - d, 0.0f, 1.0f) * std::min(255.0f, 60.0f + 12.0f * d));
        }
    rendertest::writePicture(disc, m_assets / "disc.png");
    Texture* picture = TextureCache::instance().get("disc.png");
    Texture* opaque = TextureCache::instance().get("a.png");
    ASSERT_TRUE(picture && opaque);
    auto turned = [](float degrees, float x, float y) {
        const float r = degrees * 3.14159265f / 180.0f;
        return Transform{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), x, y};
    };
    const Size design{200, 200};
    RenderList list;
    list.addRect(nullptr, Transform::identity(), {0, 0, 200, 200}, {0, 0, 1, 1}, {40, 60, 80, 255});
    list.addRect(opaque, Transform::identity(), {150, 150, 40, 40}, {0, 0, 1, 1}, {255, 255, 255, 255});
    list.addRect(picture, Transform::identity(), {10, 10, 32, 32}, {0, 0, 1, 1}, {255, 255, 255, 255});
    list.addRect(picture, Transform{1.7f, 0, 0, 1.7f, 50.3f, 12.6f}, {0, 0, 32, 32}, {0, 0, 1, 1},
                 {255, 255, 255, 255});
    list.addRect(picture, turned(17, 120, 20), {0, 0, 40, 40}, {0, 0, 1, 1}, {255, 255, 255, 180});
    list.addRect(picture, turned(0.5f, 20, 80), {0, 0, 64, 48}, {0, 0, 1, 1}, {200, 100, 50, 255});
    list.addRect(picture, turned(-30, 100, 110), {0, 0, 50, 50}, {0, 0, 1, 1}, {255, 220, 120, 128},
                 BlendMode::Additive);
    list.addRect(picture, Transform{-1, 0, 0, 1, 190, 80}, {0, 0, 40, 40}, {0.5f, 0, 0.5f, 1}, {255, 255, 255, 255});
    list.addRect(nullptr, turned(30, 60, 140), {0, 0, 40, 20}, {0, 0, 1, 1}, {250, 20, 90, 100});
    list.addRect(nullptr, Transform::identity(), {5.5f, 150.25f, 30, 20}, {0, 0, 1, 1}, {20, 250, 90, 200});
    list.finish();

    auto pixman = rendertest::offscreenRenderer(200, 200);
    auto sdl = rendertest::offscreenRenderer(200, 200, SdlRenderer::SoftwareDrawing::Sdl);
    ASSERT_TRUE(pixman && sdl);
    pixman->drawFrame(list, design);
    sdl->drawFrame(list, design);
    const auto ours = pixman->readFrame(), theirs = sdl->readFrame();
    ASSERT_TRUE(ours && theirs);
    ASSERT_EQ(ours->rgba.size(), theirs->rgba.size());
    // A pixel is out of place when no pixel of the other drawing within two pixels of it has
    // its colour. SDL truncates rectangles to whole pixels and samples magnified pictures from
    // pixel corners, pixman from pixel centres: edges a pixel or two apart are not out of place.
    auto difference = [](const std::uint8_t* a, const std::uint8_t* b) {
        int most = 0;
        for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(a[c] - b[c]));
        return most;
    };
    int largest = 0;
    std::size_t outOfPlace = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            largest = std::max(largest, difference(ours->pixel(x, y), theirs->pixel(x, y)));
            int nearest = 255;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int nx = std::clamp(x + dx, 0, 199), ny = std::clamp(y + dy, 0, 199);
                    nearest = std::min(nearest, difference(ours->pixel(x, y), theirs->pixel(nx, ny)));
                }
            if (nearest > 8) ++outOfPlace;
        }
    EXPECT_GT(largest, 0) << "two ways of drawing that agree to the last bit: is the second one drawing at all?";
    // Along the sharp rims of magnified and turned pictures the two differ by more; a quad
    // missing, misplaced or wrongly coloured (the smallest here is 30 x 20) is far more.
    EXPECT_LT(outOfPlace, 200u) << "pixels whose colour the other drawing has nowhere near them";
    // Inside every shape the two agree: the sampled centres of a few quads.
    for (Vec2 point : {Vec2{26, 26}, Vec2{77, 40}, Vec2{170, 170}, Vec2{45, 100}, Vec2{100, 5}})
        EXPECT_TRUE(rendertest::near(rendertest::colourAt(*ours, design, point),
                                     rendertest::colourAt(*theirs, design, point), 6))
            << point.x << ", " << point.y;
    EXPECT_FALSE(AssetErrors::any());
}

} // namespace
