// A window's frame read back through the GL driver's pixel buffers (the camera's way in a window
// with a GPU) gives the pixels SDL's own read-back gives, once the camera's job has turned its
// rows the right way up; reads started in turn are collected oldest first. Textures trimmed to
// their pictures' content draw the pixels whole ones draw. Needs a display with GL (the test runs
// under xvfb-run with Mesa).
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "engine/render/CaptureWriter.h"
#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"
#include "engine/render/sdl/SdlRenderer.h"
#include "tests/render/RenderTestSupport.h"

namespace {
using namespace engine;
namespace fs = std::filesystem;

class GlWindow : public ::testing::Test {
protected:
    // SDL and its connection to the display last for the whole program: a display server may
    // reset itself once its last client has gone, and refuse the next test meanwhile.
    static void SetUpTestSuite() {
        s_started = SDL_Init(SDL_INIT_VIDEO) == 0;
        if (!s_started) s_error = SDL_GetError();
        IMG_Init(IMG_INIT_PNG);
    }
    static void TearDownTestSuite() {
        IMG_Quit();
        if (s_started) SDL_Quit();
    }
    void SetUp() override {
        ASSERT_TRUE(s_started) << s_error;
        rendertest::writePicture(rendertest::splitPicture(16, 16, 8, {0, 200, 0}, {250, 250, 0}, 128),
                                 m_assets / "half.png");
        m_assetRoot.use(m_assets.path());
    }
    void TearDown() override {
        TextureCache::instance().removeAll();
        m_renderer.reset();
        if (m_window) SDL_DestroyWindow(m_window);
    }
    // A window with SDL's GL renderer, which reads through the driver's buffers.
    void open(int width, int height) {
        m_window = SDL_CreateWindow("read-back", 0, 0, width, height, 0);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        std::string error;
        m_renderer = SdlRenderer::createForWindow(m_window, error);
        ASSERT_TRUE(m_renderer) << error;
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(m_renderer->sdlRenderer(), &info);
        ASSERT_STREQ(info.name, "opengl") << "no GL renderer on this display";
    }
    // What the camera's job writes for pixels taken in that order.
    static Image written(Image pixels, RowOrder rows) {
        CaptureJob job;
        job.request.fileName = "photo.png";
        job.request.path = "/pictures/photo.png";
        job.pixels = std::move(pixels);
        job.order = PixelOrder::Bgra;
        job.rows = rows;
        Image out;
        CaptureWriter::run(job, [&](const Image& image, const fs::path&, std::string&) {
            out = image;
            return true;
        });
        return out;
    }

    static inline bool s_started = false;
    static inline std::string s_error;
    rendertest::TempFolder m_assets;
    rendertest::AssetRootSwap m_assetRoot;
    SDL_Window* m_window = nullptr;
    std::unique_ptr<SdlRenderer> m_renderer;
};

// A red band on top, blue below, a half-transparent two-colour picture across both.
RenderList bands(Size design, const Texture* half) {
    RenderList list;
    list.addRect(nullptr, Transform::identity(), {0, design.height / 2, design.width, design.height / 2}, {0, 0, 1, 1},
                 {220, 30, 30, 255});
    list.addRect(nullptr, Transform::identity(), {0, 0, design.width, design.height / 2}, {0, 0, 1, 1},
                 {30, 30, 220, 255});
    list.addRect(half, Transform::identity(),
                 {design.width / 4, design.height / 4, design.width / 2, design.height / 2}, {0, 0, 1, 1},
                 {255, 255, 255, 255});
    return list;
}

TEST_F(GlWindow, theDriversReadBackGivesSdlsPixelsTheRightWayUp) {
    struct Case {
        int width, height;
    };
    const Case cases[] = {{96, 72}, {101, 77}, {64, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        open(c.width, c.height);
        const Size design{static_cast<float>(c.width), static_cast<float>(c.height)};
        RefPtr<Texture> half(TextureCache::instance().get("half.png"));
        ASSERT_TRUE(half);
        const RenderList list = bands(design, half.get());
        m_renderer->drawFrame(list, design);
        ASSERT_TRUE(m_renderer->startFrameRead());
        EXPECT_EQ(m_renderer->framesReading(), 1u);
        std::optional<Image> waited = m_renderer->readFrameBgra();
        m_renderer->present();
        std::optional<Image> read = m_renderer->finishFrameRead();
        EXPECT_EQ(m_renderer->framesReading(), 0u);
        ASSERT_TRUE(waited);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->width, c.width);
        ASSERT_EQ(read->height, c.height);
        const Image fromSdl = written(*waited, RowOrder::TopDown);
        const Image fromDriver = written(*read, RowOrder::BottomUp);
        EXPECT_EQ(fromDriver.rgba, fromSdl.rgba);
        // Red on top, blue at the bottom (so no flip is missing on both sides).
        if (c.height > 1) {
            const std::size_t bottomLeft = static_cast<std::size_t>(c.width) * (c.height - 1) * 4;
            EXPECT_EQ(std::vector<int>(fromDriver.rgba.begin(), fromDriver.rgba.begin() + 3),
                      (std::vector<int>{220, 30, 30}));
            EXPECT_EQ(std::vector<int>(fromDriver.rgba.begin() + bottomLeft, fromDriver.rgba.begin() + bottomLeft + 3),
                      (std::vector<int>{30, 30, 220}));
        }
        half.reset();
        TextureCache::instance().removeAll();
        m_renderer.reset();
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
}

TEST_F(GlWindow, readsStartedInTurnAreCollectedOldestFirst) {
    open(48, 40);
    const Size design{48, 40};
    const Color4B colours[] = {{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}};
    for (const Color4B& colour : colours) {
        RenderList list;
        list.addRect(nullptr, Transform::identity(), {0, 0, 48, 40}, {0, 0, 1, 1}, colour);
        m_renderer->drawFrame(list, design);
        ASSERT_TRUE(m_renderer->startFrameRead());
        m_renderer->present();
    }
    EXPECT_EQ(m_renderer->framesReading(), 3u);
    for (const Color4B& colour : colours) {
        std::optional<Image> read = m_renderer->finishFrameRead();
        ASSERT_TRUE(read);
        const Image picture = written(*read, RowOrder::BottomUp);
        EXPECT_EQ(picture.rgba[0], colour.r);
        EXPECT_EQ(picture.rgba[1], colour.g);
        EXPECT_EQ(picture.rgba[2], colour.b);
    }
    EXPECT_FALSE(m_renderer->finishFrameRead());
}

// The camera's way: the buffer is mapped and read where it lies by the writer's worker while the
// window goes on drawing, reading and presenting other frames; released on this thread after.
TEST_F(GlWindow, aMappedReadIsReadWhereItLiesWhileTheWindowDrawsOn) {
    open(40, 30);
    const Size design{40, 30};
    auto frame = [&](Color4B colour) {
        RenderList list;
        list.addRect(nullptr, Transform::identity(), {0, 15, 40, 15}, {0, 0, 1, 1}, colour);
        list.addRect(nullptr, Transform::identity(), {0, 0, 40, 15}, {0, 0, 1, 1}, {30, 30, 220, 255});
        m_renderer->drawFrame(list, design);
    };
    frame({200, 0, 0, 255});
    ASSERT_TRUE(m_renderer->startFrameRead());
    std::optional<Image> waited = m_renderer->readFrameBgra();
    m_renderer->present();
    std::optional<BorrowedPixels> mapped = m_renderer->mapFrameRead();
    ASSERT_TRUE(mapped);
    ASSERT_TRUE(waited);
    EXPECT_EQ(mapped->width, 40);
    EXPECT_EQ(mapped->height, 30);
    // The next frames, with a read of their own, while the first buffer stays mapped.
    frame({0, 200, 0, 255});
    ASSERT_TRUE(m_renderer->startFrameRead());
    m_renderer->present();
    CaptureJob job;
    job.request.fileName = "photo.png";
    job.request.path = "/pictures/photo.png";
    job.borrowed = std::move(*mapped);
    job.order = PixelOrder::Bgra;
    job.rows = RowOrder::BottomUp;
    Image out;
    std::function<void()> release;
    std::thread worker([&] {
        CaptureWriter::run(
            job,
            [&](const Image& image, const fs::path&, std::string&) {
                out = image;
                return true;
            },
            [&](CaptureJob& read) { release = std::move(read.borrowed.release); });
    });
    worker.join();
    ASSERT_TRUE(release);
    release();
    EXPECT_EQ(out.rgba, written(*waited, RowOrder::TopDown).rgba);
    EXPECT_EQ(std::vector<int>(out.rgba.begin(), out.rgba.begin() + 3), (std::vector<int>{200, 0, 0}));
    std::optional<Image> second = m_renderer->finishFrameRead();
    ASSERT_TRUE(second);
    const Image picture = written(*second, RowOrder::BottomUp);
    EXPECT_EQ(std::vector<int>(picture.rgba.begin(), picture.rgba.begin() + 3), (std::vector<int>{0, 200, 0}));
}

// A picture mostly transparent: a blob of colours and alphas at (x, y), w x h, in a picture of
// width x height whose empty pixels have colours of their own (which must never show).
Image sparsePicture(int width, int height, int x0, int y0, int w, int h) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            p[0] = static_cast<std::uint8_t>(x * 7);
            p[1] = static_cast<std::uint8_t>(y * 11);
            p[2] = static_cast<std::uint8_t>(200 - x);
            p[3] = inside ? static_cast<std::uint8_t>((x + y) % 3 == 0 ? 128 : 255) : 0;
        }
    return image;
}

// Each picture's texture holds only its content box (the pixels not fully transparent, with one
// of margin), and draws exactly what the whole picture draws: upright, scaled, turned, tinted,
// part of the picture, added; the picture's own size is unchanged.
TEST_F(GlWindow, texturesTrimmedToTheirContentDrawTheWholePicturesPixels) {
    rendertest::writePicture(sparsePicture(80, 60, 30, 15, 20, 20), m_assets / "sparse.png");
    rendertest::writePicture(sparsePicture(40, 30, 0, 0, 10, 10), m_assets / "corner.png");
    open(160, 120);
    const Size design{160, 120};
    struct Case {
        const char* what;
        const char* picture;
        Transform world;
        Rect rect, uv;
        Color4B colour;
        BlendMode blend;
    };
    const float turn = 30.0f * 3.14159265f / 180.0f;
    const Transform turned{std::cos(turn), std::sin(turn), -std::sin(turn), std::cos(turn), 70, 10};
    const Color4B white{255, 255, 255, 255};
    const Case cases[] = {
        {"upright", "sparse.png", Transform::identity(), {10, 20, 80, 60}, {0, 0, 1, 1}, white, BlendMode::Normal},
        {"scaled", "sparse.png", Transform::identity(), {-20, -10, 136, 102}, {0, 0, 1, 1}, white, BlendMode::Normal},
        {"shrunk", "sparse.png", Transform::identity(), {33, 17, 51, 37}, {0, 0, 1, 1}, white, BlendMode::Normal},
        {"turned", "sparse.png", turned, {0, 0, 80, 60}, {0, 0, 1, 1}, white, BlendMode::Normal},
        {"tinted",
         "sparse.png",
         Transform::identity(),
         {10, 20, 80, 60},
         {0, 0, 1, 1},
         {255, 120, 60, 170},
         BlendMode::Normal},
        {"a part of it",
         "sparse.png",
         Transform::identity(),
         {40, 30, 60, 50},
         {0.3f, 0.2f, 0.5f, 0.6f},
         white,
         BlendMode::Normal},
        {"added", "sparse.png", Transform::identity(), {10, 20, 80, 60}, {0, 0, 1, 1}, white, BlendMode::Additive},
        {"content at the corner",
         "corner.png",
         Transform::identity(),
         {5, 5, 120, 90},
         {0, 0, 1, 1},
         white,
         BlendMode::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> drawn[2];
        std::pair<int, int> sizes[2];
        for (const bool trim : {false, true}) {
            m_renderer->setTrimmedTextures(trim);
            TextureCache::instance().removeAll();
            RefPtr<Texture> picture(TextureCache::instance().get(c.picture));
            ASSERT_TRUE(picture);
            RenderList list;
            // A background of two colours, so that blending shows.
            list.addRect(nullptr, Transform::identity(), {0, 0, 160, 60}, {0, 0, 1, 1}, {40, 90, 160, 255});
            list.addRect(nullptr, Transform::identity(), {0, 60, 160, 60}, {0, 0, 1, 1}, {230, 220, 30, 255});
            list.addRect(picture.get(), c.world, c.rect, c.uv, c.colour, c.blend);
            m_renderer->drawFrame(list, design);
            std::optional<Image> frame = m_renderer->readFrameBgra();
            m_renderer->present();
            ASSERT_TRUE(frame);
            drawn[trim] = frame->rgba;
            sizes[trim] = m_renderer->textureSize(*picture);
            EXPECT_EQ(picture->width(), std::string(c.picture) == "sparse.png" ? 80 : 40) << "the picture's size";
        }
        // Every pixel the same, except where a pixel's centre falls exactly on the edge between two
        // texels: either of them is the nearest there, and the coordinates mapped into the box
        // may round the other way (a scaled picture's columns and rows at those edges; none
        // upright at its own size, turned or tinted here).
        const int side = std::string(c.picture) == "sparse.png" ? 80 : 40;
        const int tall = side * 3 / 4;
        auto onTexelEdge = [](double texel) { return std::abs(texel - std::round(texel)) < 1e-3; };
        const bool upright = c.world.b == 0 && c.world.c == 0;
        int differing = 0, offEdges = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * 160 + x) * 4;
                if (std::equal(drawn[0].begin() + at, drawn[0].begin() + at + 4, drawn[1].begin() + at)) continue;
                ++differing;
                const double u = (c.uv.minX() + (x + 0.5 - c.rect.minX()) / c.rect.size.width * c.uv.size.width) * side;
                const double v = (c.uv.minY() +
                                  (c.rect.maxY() - (120 - (y + 0.5))) / c.rect.size.height * c.uv.size.height) *
                                 tall;
                if (!upright || !(onTexelEdge(u) || onTexelEdge(v))) ++offEdges;
            }
        EXPECT_EQ(offEdges, 0) << differing << " pixels differ";
        const bool sparse = std::string(c.picture) == "sparse.png";
        EXPECT_EQ(sizes[0], sparse ? std::make_pair(80, 60) : std::make_pair(40, 30));
        EXPECT_EQ(sizes[1], sparse ? std::make_pair(22, 22) : std::make_pair(11, 11));
    }
    m_renderer->setTrimmedTextures(true);
}

// A trimmed texture's coordinates, mapped into its box, stay within [0, 1] wherever the quad lies
// (SDL draws nothing of a call with one coordinate outside, not even the batch's other quads):
// a tall picture with a margin on every side, as a girl's layers are, placed and sized at many
// fractions of a pixel, covers as many pixels trimmed as whole.
TEST_F(GlWindow, aTrimmedPictureDrawsWhereverItIsPlaced) {
    rendertest::writePicture(sparsePicture(156, 332, 5, 5, 146, 316), m_assets / "tall.png");
    open(160, 120);
    const Size design{160, 120};
    const Color4B back{40, 90, 160, 255};
    auto covered = [&](bool trim, const Rect& rect) {
        m_renderer->setTrimmedTextures(trim);
        TextureCache::instance().removeAll();
        RefPtr<Texture> picture(TextureCache::instance().get("tall.png"));
        RenderList list;
        list.addRect(nullptr, Transform::identity(), {0, 0, 160, 120}, {0, 0, 1, 1}, back);
        // Two quads of the same picture: one batch.
        list.addRect(picture.get(), Transform::identity(), rect, {0, 0, 1, 1}, {255, 255, 255, 255});
        list.addRect(picture.get(), Transform::identity(), {rect.minX() + 50, rect.minY(), 20, 40}, {0, 0, 1, 1},
                     {255, 255, 255, 255});
        m_renderer->drawFrame(list, design);
        std::optional<Image> frame = m_renderer->readFrameBgra();
        m_renderer->present();
        int count = 0;
        if (frame)
            for (std::size_t at = 0; at + 3 < frame->rgba.size(); at += 4)
                if (frame->rgba[at] != back.b || frame->rgba[at + 1] != back.g || frame->rgba[at + 2] != back.r)
                    ++count;
        return count;
    };
    for (int i = 0; i < 24; ++i) {
        const float x = 3.0f + static_cast<float>(i) * 1.37f, y = 2.0f + static_cast<float>(i % 7) * 0.61f;
        const float w = 30.0f + static_cast<float>(i) * 0.73f, h = w * 332.0f / 156.0f * 0.5f;
        const Rect rect{x, y, w, h};
        SCOPED_TRACE(testing::Message() << "placed at " << x << ", " << y << ", " << w << " x " << h);
        const int whole = covered(false, rect), trimmed = covered(true, rect);
        ASSERT_GT(whole, 500);
        // The same pixels but for texel edges along the picture's rows and columns.
        EXPECT_NEAR(trimmed, whole, whole / 20);
    }
    m_renderer->setTrimmedTextures(true);
}

// A picture with no pixel to show keeps its size and draws nothing; trimmed, the driver holds one
// pixel of it.
TEST_F(GlWindow, aPictureWithNothingToShowHoldsOnePixelInTheDriver) {
    rendertest::writePicture(sparsePicture(90, 70, 0, 0, 0, 0), m_assets / "clear.png");
    open(160, 120);
    for (const bool trim : {false, true}) {
        SCOPED_TRACE(trim ? "trimmed" : "whole");
        m_renderer->setTrimmedTextures(trim);
        TextureCache::instance().removeAll();
        RefPtr<Texture> picture(TextureCache::instance().get("clear.png"));
        ASSERT_TRUE(picture);
        RenderList list;
        list.addRect(nullptr, Transform::identity(), {0, 0, 160, 120}, {0, 0, 1, 1}, {40, 90, 160, 255});
        list.addRect(picture.get(), Transform::identity(), {10, 10, 90, 70}, {0, 0, 1, 1}, {255, 255, 255, 255});
        m_renderer->drawFrame(list, {160, 120});
        std::optional<Image> frame = m_renderer->readFrameBgra();
        m_renderer->present();
        ASSERT_TRUE(frame);
        int others = 0;
        for (std::size_t at = 0; at + 3 < frame->rgba.size(); at += 4)
            if (frame->rgba[at] != 160 || frame->rgba[at + 1] != 90 || frame->rgba[at + 2] != 40) ++others;
        EXPECT_EQ(others, 0);
        EXPECT_EQ(picture->width(), 90);
        EXPECT_EQ(m_renderer->textureSize(*picture), trim ? std::make_pair(1, 1) : std::make_pair(90, 70));
    }
    m_renderer->setTrimmedTextures(true);
}

// The driver's copies of a scene left behind go at a fade's darkest: the texture is gone from the
// driver, the picture keeps its size, and drawn again after all it is decoded anew and draws the
// same pixels. What was not released stays.
TEST_F(GlWindow, releasedTexturesLeaveTheDriverAndAreMadeAnewIfDrawnAgain) {
    rendertest::writePicture(sparsePicture(80, 60, 30, 15, 20, 20), m_assets / "sparse.png");
    open(160, 120);
    const Size design{160, 120};
    RefPtr<Texture> sparse(TextureCache::instance().get("sparse.png"));
    RefPtr<Texture> half(TextureCache::instance().get("half.png"));
    ASSERT_TRUE(sparse && half);
    RenderList list;
    list.addRect(nullptr, Transform::identity(), {0, 0, 160, 120}, {0, 0, 1, 1}, {40, 90, 160, 255});
    list.addRect(sparse.get(), Transform::identity(), {10, 20, 80, 60}, {0, 0, 1, 1}, {255, 255, 255, 255});
    list.addRect(half.get(), Transform::identity(), {100, 20, 32, 32}, {0, 0, 1, 1}, {255, 255, 255, 255});
    m_renderer->drawFrame(list, design);
    std::optional<Image> before = m_renderer->readFrameBgra();
    m_renderer->present();
    ASSERT_TRUE(before);
    EXPECT_EQ(m_renderer->textureSize(*sparse), std::make_pair(22, 22));
    m_renderer->releaseTextures({sparse.get()});
    EXPECT_EQ(m_renderer->textureSize(*sparse), std::make_pair(0, 0));
    EXPECT_EQ(m_renderer->textureSize(*half), std::make_pair(16, 16)) << "not released";
    EXPECT_EQ(sparse->width(), 80);
    m_renderer->drawFrame(list, design);
    std::optional<Image> after = m_renderer->readFrameBgra();
    m_renderer->present();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->rgba, before->rgba);
    EXPECT_EQ(m_renderer->textureSize(*sparse), std::make_pair(22, 22));
}

} // namespace
