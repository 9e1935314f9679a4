// Decoding pictures ahead: the pool leaves the main thread a core of those the process may run
// on; without workers the main thread decodes between frames within a time budget, or when the
// picture is needed; the renderer makes decoded pictures textures ahead of their first draw, and
// a picture that does not decode is still reported only when it is first drawn.
#include <sched.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/AssetErrors.h"
#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"
#include "engine/render/sdl/PictureLoader.h"
#include "tests/render/RenderTestSupport.h"

namespace {
using namespace engine;
namespace fs = std::filesystem;

TEST(PictureLoaderPool, leavesTheMainThreadACoreAndWaitsOnTheDiskWithAtMostSix) {
    const struct { std::size_t cores, workers; } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {7, 6}, {8, 6}, {64, 6}};
    for (const auto& c : cases) EXPECT_EQ(PictureLoader::workersFor(c.cores), c.workers) << c.cores << " cores";
}

// Under `taskset -c 0,1` the machine still says it has all its cores; the pool counts the two.
TEST(PictureLoaderPool, countsTheCoresTheProcessMayRunOn) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE && allowed.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &saved)) allowed.push_back(cpu);
    for (std::size_t count = 1; count <= allowed.size(); ++count) {
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (std::size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &narrow);
        ASSERT_EQ(sched_setaffinity(0, sizeof(narrow), &narrow), 0);
        EXPECT_EQ(PictureLoader::usableCores(), count);
        EXPECT_EQ(PictureLoader::platformWorkers(), PictureLoader::workersFor(count));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
    EXPECT_EQ(PictureLoader::usableCores(), static_cast<std::size_t>(CPU_COUNT(&saved)));
}

class PictureLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i)
            rendertest::writePicture(rendertest::solidPicture(4 + i, 4, {255, 0, 0}), picture(i));
    }
    fs::path picture(int i) const { return m_folder / ("p" + std::to_string(i) + ".png"); }
    PictureLoader::Result request(PictureLoader& loader, int i, std::shared_ptr<const bool> wanted) {
        return loader.request(picture(i), 4 + i, 4, SDL_PIXELFORMAT_ARGB8888, false, std::move(wanted));
    }

    rendertest::TempFolder m_folder;
};

// No workers: nothing is decoded until the main thread gives it time (at least one picture each
// time, however small the budget) or needs the picture; a picture nobody wants any more is skipped.
TEST_F(PictureLoaderTest, withoutWorkersTheMainThreadDecodesWhenGivenTimeOrWhenItNeedsThePicture) {
    PictureLoader loader(0);
    EXPECT_EQ(loader.workerCount(), 0u);
    auto wanted = std::make_shared<const bool>(true);
    auto unwanted = std::make_shared<const bool>(true);
    std::vector<PictureLoader::Result> results;
    for (int i = 0; i < 3; ++i) results.push_back(request(loader, i, i == 1 ? unwanted : wanted));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(loader.queued(), 3u);
    for (const auto& r : results) EXPECT_FALSE(r->ready()) << "no thread decodes behind the main thread's back";

    EXPECT_EQ(loader.decodeSome(0), 1u);
    EXPECT_TRUE(results[0]->ready());
    EXPECT_EQ(loader.queued(), 2u);
    unwanted.reset();

    auto third = results[2]->take(); // needed now: decoded here, out of the queue's order
    ASSERT_TRUE(third->surface) << third->error;
    EXPECT_EQ(third->surface->w, 6);
    EXPECT_EQ(results[2]->take(), third) << "the same picture every time";
    EXPECT_EQ(loader.queued(), 1u);

    EXPECT_EQ(loader.decodeSome(100), 1u);
    auto skipped = results[1]->take();
    EXPECT_EQ(skipped->surface, nullptr);
    EXPECT_TRUE(skipped->error.empty());
    EXPECT_EQ(loader.decodeSome(100), 0u);
    ASSERT_TRUE(results[0]->take()->surface);
    EXPECT_EQ(results[0]->take()->surface->w, 4);
}

TEST_F(PictureLoaderTest, workersDecodeAheadAndDecodeSomeLeavesThemTheWork) {
    PictureLoader loader(2);
    auto wanted = std::make_shared<const bool>(true);
    std::vector<PictureLoader::Result> results;
    for (int i = 0; i < 3; ++i) results.push_back(request(loader, i, wanted));
    EXPECT_EQ(loader.decodeSome(100), 0u) << "with workers the main thread decodes nothing ahead";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(results[0]->ready() && results[1]->ready() && results[2]->ready()) &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(results[static_cast<std::size_t>(i)]->ready()) << i;
        auto decoded = results[static_cast<std::size_t>(i)]->take();
        ASSERT_TRUE(decoded->surface) << decoded->error;
        EXPECT_EQ(decoded->surface->w, 4 + i);
    }
}

// With a limit the workers start no picture while those they decoded and nobody has let go of
// hold that much; each let go (taken or not) lets them go on, and the main thread still decodes
// a picture it needs at once. Pictures 0, 1, 2 are 4, 5 and 6 pixels wide, 4 high.
TEST_F(PictureLoaderTest, aLimitHoldsTheWorkersUntilDecodedPicturesAreLetGo) {
    const auto waitReady = [](const PictureLoader::Result& r) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!r->ready() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return r->ready();
    };
    const std::size_t bytes0 = 4 * 4 * 4, bytes1 = 5 * 4 * 4, bytes2 = 6 * 4 * 4;
    struct Case {
        const char* what;
        std::size_t limit;
        bool secondWaits; // while the first is held
    } cases[] = {
        {"no limit: the worker goes on", 0, false},
        {"room for the first only", bytes0, true},
        {"room for both", bytes0 + bytes1 + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureLoader loader(1);
        loader.setAheadLimit(c.limit);
        auto wanted = std::make_shared<const bool>(true);
        std::vector<PictureLoader::Result> results;
        for (int i = 0; i < 3; ++i) results.push_back(request(loader, i, wanted));
        ASSERT_TRUE(waitReady(results[0]));
        if (c.secondWaits) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(results[1]->ready()) << "started while the first is held";
            EXPECT_EQ(loader.queued(), 2u);
            EXPECT_EQ(loader.aheadBytes(), bytes0);
            // Needed now: decoded by the main thread, not counted, the worker still held.
            auto third = results[2]->take();
            ASSERT_TRUE(third->surface) << third->error;
            EXPECT_EQ(loader.aheadBytes(), bytes0);
            EXPECT_FALSE(results[1]->ready());
            results[0].reset(); // the renderer has made it its own
        } else {
            ASSERT_TRUE(waitReady(results[2]));
            EXPECT_EQ(loader.aheadBytes(), bytes0 + bytes1 + bytes2);
            results[0].reset();
        }
        ASSERT_TRUE(waitReady(results[1]));
        auto second = results[1]->take();
        ASSERT_TRUE(second->surface) << second->error;
        EXPECT_EQ(second->surface->w, 5);
        EXPECT_EQ(loader.aheadBytes(), c.secondWaits ? bytes1 : bytes1 + bytes2);
        results.clear(); // let go untaken too
        EXPECT_EQ(loader.aheadBytes(), 0u);
    }
}

// Workers going to zero leave what is queued for the main thread; going back up, they take it.
TEST_F(PictureLoaderTest, changingTheWorkersKeepsWhatIsQueued) {
    PictureLoader loader(0);
    auto wanted = std::make_shared<const bool>(true);
    auto first = request(loader, 0, wanted);
    loader.setWorkers(1);
    EXPECT_EQ(loader.workerCount(), 1u);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!first->ready() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(first->ready()) << "the new worker takes the picture queued before it started";
    loader.setWorkers(0);
    auto second = request(loader, 1, wanted);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(second->ready());
    ASSERT_TRUE(second->take()->surface);
}

// The renderer and the program's loader, with and without workers: pictures the cache makes are
// made textures between frames, and the frames draw them; a damaged one waits for its first draw
// to be reported, however fast it was found.
class UploadAhead : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override {
        rendertest::writePicture(rendertest::solidPicture(8, 8, {255, 0, 0}), m_assets / "a.png");
        rendertest::writePicture(rendertest::solidPicture(8, 8, {0, 0, 255}), m_assets / "b.png");
        {
            std::ofstream(m_assets / "broken.png", std::ios::binary)
                << std::ifstream(m_assets / "a.png", std::ios::binary).rdbuf();
        }
        fs::resize_file(m_assets / "broken.png", 45); // the header whole, the body cut short
        m_assetRoot.use(m_assets.path());
        m_savedWorkers = PictureLoader::instance().workerCount();
        PictureLoader::instance().setWorkers(GetParam());
    }
    void TearDown() override {
        TextureCache::instance().removeAll();
        PictureLoader::instance().setWorkers(m_savedWorkers);
        AssetErrors::clear();
    }

    rendertest::TempFolder m_assets;
    rendertest::AssetRootSwap m_assetRoot;
    std::size_t m_savedWorkers = 0;
};

TEST_P(UploadAhead, makesDecodedPicturesTexturesBeforeTheirFirstDraw) {
    auto renderer = rendertest::offscreenRenderer(100, 100);
    ASSERT_TRUE(renderer);
    Texture* a = TextureCache::instance().get("a.png");
    Texture* b = TextureCache::instance().get("b.png");
    Texture* broken = TextureCache::instance().get("broken.png");
    ASSERT_TRUE(a && b && broken);
    std::size_t uploaded = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (uploaded < 2 && std::chrono::steady_clock::now() < giveUp) {
        uploaded += renderer->uploadAhead(1.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(uploaded, 2u) << "both whole pictures";
    EXPECT_EQ(renderer->uploadAhead(100), 0u) << "the damaged one is left for its draw";
    EXPECT_FALSE(AssetErrors::any());

    RenderList list;
    list.addRect(a, Transform::identity(), {0, 0, 50, 100}, {0, 0, 1, 1}, {255, 255, 255, 255});
    list.addRect(b, Transform::identity(), {50, 0, 50, 100}, {0, 0, 1, 1}, {255, 255, 255, 255});
    list.addRect(broken, Transform::identity(), {0, 0, 10, 10}, {0, 0, 1, 1}, {255, 255, 255, 255});
    renderer->drawFrame(list, {100, 100});
    auto image = renderer->readFrame();
    ASSERT_TRUE(image);
    EXPECT_TRUE(rendertest::near(rendertest::colourAt(*image, {100, 100}, {25, 50}), {255, 0, 0}, 0));
    EXPECT_TRUE(rendertest::near(rendertest::colourAt(*image, {100, 100}, {75, 50}), {0, 0, 255}, 0));
    ASSERT_EQ(AssetErrors::all().size(), 1u);
    EXPECT_EQ(AssetErrors::all()[0].file, "broken.png");
}

// What the game is told: off-screen (a headless run, whose frames wait for the decoding) a
// picture is always decoded; in a window only once it is, and uploading it ahead changes nothing.
TEST_P(UploadAhead, aWindowsRendererSaysDecodedOnlyOnceThePictureIs) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        auto offscreen = rendertest::offscreenRenderer(100, 100);
        ASSERT_TRUE(offscreen);
        PictureLoader::instance().setWorkers(0);
        Texture* a = TextureCache::instance().get("a.png");
        ASSERT_TRUE(a);
        EXPECT_TRUE(TextureCache::isDecoded(*a)) << "off-screen the frame waits for it";
        PictureLoader::instance().setWorkers(GetParam());
    }
    TextureCache::instance().removeAll();
    SDL_Window* window = SDL_CreateWindow("decoded", 0, 0, 100, 100, SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(window) << SDL_GetError();
    {
        std::string error;
        auto renderer = SdlRenderer::createForWindow(window, error);
        ASSERT_TRUE(renderer) << error;
        Texture* b = TextureCache::instance().get("b.png");
        ASSERT_TRUE(b);
        if (GetParam() == 0) {
            EXPECT_FALSE(TextureCache::isDecoded(*b)) << "nobody has decoded it yet";
        }
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!TextureCache::isDecoded(*b) && std::chrono::steady_clock::now() < giveUp) {
            renderer->uploadAhead(1.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(TextureCache::isDecoded(*b));
        TextureCache::instance().removeAll();
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A window's frame leaves out a picture still decoding instead of waiting for it (and says so,
// so the camera does not take that frame as its picture); a frame that must be whole waits.
TEST_P(UploadAhead, aWindowsFrameLeavesOutAPictureStillDecoding) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("left out", 0, 0, 100, 100, SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(window) << SDL_GetError();
    {
        std::string error;
        auto renderer = SdlRenderer::createForWindow(window, error);
        ASSERT_TRUE(renderer) << error;
        PictureLoader::instance().setWorkers(0); // nothing decodes behind the test's back
        Texture* a = TextureCache::instance().get("a.png");
        ASSERT_TRUE(a);
        RenderList list;
        list.addRect(a, Transform::identity(), {0, 0, 100, 100}, {0, 0, 1, 1}, {255, 255, 255, 255});
        auto centre = [&] {
            auto image = renderer->readFrame();
            return image ? rendertest::colourAt(*image, {100, 100}, {50, 50}) : rendertest::Rgb{1, 2, 3};
        };
        renderer->drawFrameWithoutWaiting(list, {100, 100});
        EXPECT_TRUE(rendertest::near(centre(), {0, 0, 0}, 0)) << "left out";
        EXPECT_TRUE(renderer->lastFrameLeftOut());
        renderer->uploadAhead(100);
        renderer->drawFrameWithoutWaiting(list, {100, 100});
        EXPECT_TRUE(rendertest::near(centre(), {255, 0, 0}, 0)) << "decoded between the frames";
        EXPECT_FALSE(renderer->lastFrameLeftOut());

        Texture* b = TextureCache::instance().get("b.png");
        ASSERT_TRUE(b);
        RenderList whole;
        whole.addRect(b, Transform::identity(), {0, 0, 100, 100}, {0, 0, 1, 1}, {255, 255, 255, 255});
        renderer->drawFrame(whole, {100, 100});
        EXPECT_TRUE(rendertest::near(centre(), {0, 0, 255}, 0)) << "a whole frame waits for its pictures";
        EXPECT_FALSE(renderer->lastFrameLeftOut());
        TextureCache::instance().removeAll();
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

INSTANTIATE_TEST_SUITE_P(Workers, UploadAhead, ::testing::Values(std::size_t{0}, std::size_t{1}, std::size_t{3}),
                         [](const auto& info) { return std::to_string(info.param) + "_workers"; });

} // namespace
