// Pictures past the engine's limits: wider or taller than the largest side it takes, or more
// decoded pixels than the texture cache holds at once. Each is refused before anything is
// decoded, as an asset error naming the picture, its size and the limit; pictures at the limits
// are taken (and drawn).
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/AssetErrors.h"
#include "engine/base/Ref.h"
#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"
#include "tests/render/RenderTestSupport.h"

namespace {
using namespace engine;

class PictureLimits : public ::testing::Test {
protected:
    void SetUp() override {
        TextureCache::instance().removeAll();
        AssetErrors::clear();
        rendertest::writePicture(rendertest::solidPicture(8, 8, {255, 0, 0}), m_assets / "small.png");
        m_assetRoot.use(m_assets.path());
    }
    void TearDown() override {
        TextureCache::instance().removeAll();
        AssetErrors::clear();
    }

    // A PNG whose header claims `width` x `height` over the pixels of a small picture: the cache
    // reads only the header, so this stands for a picture of that size without writing one.
    void claimed(const std::string& name, std::uint32_t width, std::uint32_t height) {
        std::ifstream in(m_assets / "small.png", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 24u);
        for (int i = 0; i < 4; ++i) {
            bytes[static_cast<std::size_t>(16 + i)] = static_cast<char>(width >> (24 - 8 * i));
            bytes[static_cast<std::size_t>(20 + i)] = static_cast<char>(height >> (24 - 8 * i));
        }
        std::ofstream(m_assets / name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    rendertest::TempFolder m_assets;
    rendertest::AssetRootSwap m_assetRoot;
};

TEST_F(PictureLimits, aPictureWiderOrTallerThanTheLimitIsRefusedNamingItsSize) {
    struct Case {
        const char* what;
        std::uint32_t width, height;
        const char* reason;
    } cases[] = {
        {"16384 on a side", 16384, 16384, "picture 16384 x 16384 is over the limit of 4096 on a side"},
        {"one column too wide", 4097, 1, "picture 4097 x 1 is over the limit of 4096 on a side"},
        {"one row too tall", 1, 4097, "picture 1 x 4097 is over the limit of 4096 on a side"},
        {"30000 on a side", 30000, 30000, "picture 30000 x 30000 is over the limit of 4096 on a side"},
        {"a side of 0 (no picture at all)", 0, 8, "not a readable PNG picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
        claimed(name, c.width, c.height);
        AssetErrors::clear();
        EXPECT_EQ(TextureCache::instance().get(name), nullptr);
        EXPECT_EQ(AssetErrors::all().size(), 1u);
        if (AssetErrors::all().empty()) continue;
        EXPECT_EQ(AssetErrors::all()[0].file, name);
        EXPECT_EQ(AssetErrors::all()[0].reason, c.reason);
    }
}

TEST_F(PictureLimits, picturesAtTheSideLimitAreDecodedAndDrawn) {
    rendertest::writePicture(rendertest::solidPicture(4096, 1, {0, 0, 255}), m_assets / "wide.png");
    rendertest::writePicture(rendertest::solidPicture(1, 4096, {0, 0, 255}), m_assets / "tall.png");
    auto renderer = rendertest::offscreenRenderer(100, 100);
    ASSERT_TRUE(renderer);
    for (const char* name : {"wide.png", "tall.png"}) {
        SCOPED_TRACE(name);
        Texture* texture = TextureCache::instance().get(name);
        ASSERT_NE(texture, nullptr);
        RenderList list;
        list.addRect(texture, Transform::identity(), {0, 0, 100, 100}, {0, 0, 1, 1}, {255, 255, 255, 255},
                     BlendMode::Normal);
        list.finish();
        renderer->drawFrame(list, {100, 100});
        auto image = renderer->readFrame();
        ASSERT_TRUE(image);
        EXPECT_TRUE(rendertest::near(rendertest::colourAt(*image, {100, 100}, {50, 50}), {0, 0, 255}, 2));
    }
    EXPECT_TRUE(AssetErrors::all().empty()) << AssetErrors::all().front().reason;
}

TEST_F(PictureLimits, theCacheHoldsAtMostItsLimitOfDecodedPicturesInUse) {
    // Four pictures of 4096 x 4096 are 256 MB decoded: the whole of the cache's limit.
    for (int i = 0; i < 5; ++i) claimed("big" + std::to_string(i) + ".png", 4096, 4096);
    std::vector<RefPtr<Texture>> held;
    for (int i = 0; i < 4; ++i) {
        held.emplace_back(TextureCache::instance().get("big" + std::to_string(i) + ".png"));
        ASSERT_NE(held.back(), nullptr) << i;
    }
    EXPECT_EQ(TextureCache::instance().get("big4.png"), nullptr);
    ASSERT_EQ(AssetErrors::all().size(), 1u);
    EXPECT_EQ(AssetErrors::all()[0].file, "big4.png");
    EXPECT_EQ(AssetErrors::all()[0].reason, "picture 4096 x 4096 (64 MB decoded) would bring the pictures in use to "
                                            "320 MB, over the texture cache's limit of 256 MB");

    // Once nothing but the cache holds them, they make room for the next picture.
    AssetErrors::clear();
    held.clear();
    EXPECT_NE(TextureCache::instance().get("big4.png"), nullptr);
    EXPECT_TRUE(AssetErrors::all().empty());
    EXPECT_EQ(TextureCache::instance().decodedBytes(), std::size_t{4096} * 4096 * 4);
    EXPECT_EQ(TextureCache::instance().size(), 1u);
}

} // namespace
