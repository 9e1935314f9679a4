// The texture cache lets the pictures of a scene left behind go once the change is over: the
// ones nobody holds and nobody asked for since the change before. What a sprite holds, and what
// the scene now showing named while the one before still ran, stays.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/AssetErrors.h"
#include "engine/base/Ref.h"
#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "tests/render/RenderTestSupport.h"

namespace {
using namespace engine;

// Each picture a size of its own, so the cache's decoded bytes tell which of them it holds.
const std::map<std::string, int> kSides = {{"a.png", 1}, {"b.png", 2}, {"c.png", 4}, {"d.png", 8}};

class LeftBehind : public ::testing::Test {
protected:
    void SetUp() override {
        TextureCache::instance().removeAll();
        for (const auto& [name, side] : kSides)
            rendertest::writePicture(rendertest::solidPicture(side, side, {10, 20, 30}), m_assets / name);
        m_assetRoot.use(m_assets.path());
    }
    void TearDown() override {
        TextureCache::instance().removeAll();
        AssetErrors::clear();
    }
    static std::size_t bytesOf(const std::string& names) {
        std::size_t bytes = 0;
        for (char n : names) {
            const int side = kSides.at(std::string(1, n) + ".png");
            bytes += static_cast<std::size_t>(side * side * 4);
        }
        return bytes;
    }

    rendertest::TempFolder m_assets;
    rendertest::AssetRootSwap m_assetRoot;
};

TEST_F(LeftBehind, aChangeDropsWhatNobodyHoldsOrAskedForSinceTheChangeBefore) {
    // Steps, one letter each: a lower-case letter asks the cache for that picture, an upper-case
    // one asks and holds it (a sprite), '-' lets every hold go, '|' is a scene change over.
    struct Case {
        const char* what;
        const char* steps;
        const char* kept; // the pictures the cache holds at the end
        std::size_t lastDropped;
    } cases[] = {
        {"the first change keeps what the first scene named", "ab|", "ab", 0},
        {"a scene's pictures go at the change after the one that showed it", "ab|cd|", "cd", 2},
        {"held pictures stay", "Ab|cd|", "acd", 1},
        {"held, then let go: gone at the next change", "Ab|cd|-|", "", 3},
        {"asked for again while the next scene ran: kept", "ab|ca|", "ac", 1},
        {"named ahead of the change: kept through it", "a|b|", "b", 1},
        {"two changes with nothing asked empty the cache", "abcd||", "", 4},
        {"asked for again at every change: never dropped", "a|a|a|a|", "a", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextureCache& cache = TextureCache::instance();
        cache.removeAll();
        std::vector<RefPtr<Texture>> held;
        std::size_t dropped = 0;
        for (const char* step = c.steps; *step; ++step) {
            const char s = *step;
            if (s == '|') {
                dropped = cache.dropLeftBehind();
            } else if (s == '-') {
                held.clear();
            } else {
                const bool hold = s >= 'A' && s <= 'Z';
                const std::string name(1, static_cast<char>(hold ? s - 'A' + 'a' : s));
                Texture* texture = cache.get(name + ".png");
                ASSERT_TRUE(texture);
                if (hold) held.emplace_back(texture);
            }
        }
        EXPECT_EQ(cache.size(), std::string(c.kept).size());
        EXPECT_EQ(cache.decodedBytes(), bytesOf(c.kept));
        EXPECT_EQ(dropped, c.lastDropped);
        EXPECT_FALSE(AssetErrors::any());
    }
}

// A dropped picture asked for again is made anew, from its file.
TEST_F(LeftBehind, aDroppedPictureAskedForAgainIsMadeAnew) {
    TextureCache& cache = TextureCache::instance();
    ASSERT_TRUE(cache.get("c.png"));
    cache.dropLeftBehind();
    cache.dropLeftBehind();
    ASSERT_EQ(cache.size(), 0u);
    Texture* again = cache.get("c.png");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->width(), 4);
    EXPECT_EQ(cache.decodedBytes(), bytesOf("c"));
}

} // namespace

// The director says when a change is over, for every platform: the frame after a plain change,
// the frame a fade ends (not while it runs, when the old scene may still be drawn), never for the
// first scene. Then the scene left behind is gone, its pictures are dropped, and the platform's
// own step (giving freed memory back) runs, once a change.
TEST_F(LeftBehind, theDirectorDropsTheScenesPicturesOnceItsChangeIsOver) {
    Director& director = Director::instance();
    director.reset();
    int over = 0;
    director.setOnSceneChangeOver([&over] { ++over; });
    auto sceneOf = [](const char* picture) {
        Scene* scene = Scene::create();
        scene->addChild(Sprite::create(picture));
        return scene;
    };
    TextureCache& cache = TextureCache::instance();
    director.runWithScene(sceneOf("a.png"));
    director.tick(1.0f / 30);
    director.tick(1.0f / 30);
    EXPECT_EQ(over, 0) << "the first scene is no change";
    EXPECT_EQ(cache.decodedBytes(), bytesOf("a"));

    director.replaceScene(sceneOf("b.png"));
    director.tick(1.0f / 30);
    EXPECT_EQ(over, 1);
    EXPECT_EQ(cache.decodedBytes(), bytesOf("b")) << "the first scene's picture stayed";

    director.replaceSceneWithFade(sceneOf("c.png"), 0.5f);
    int framesFading = 0;
    for (; director.isTransitionRunning() && framesFading < 100; ++framesFading) {
        director.tick(1.0f / 30);
        if (!director.isTransitionRunning()) break;
        EXPECT_EQ(over, 1) << "over while the fade runs";
        EXPECT_EQ(cache.decodedBytes(), bytesOf("bc"));
    }
    EXPECT_GT(framesFading, 5);
    EXPECT_EQ(over, 2);
    EXPECT_EQ(cache.decodedBytes(), bytesOf("c"));
    director.tick(1.0f / 30);
    EXPECT_EQ(over, 2) << "once a change";
    director.setOnSceneChangeOver({});
    director.reset();
}

// At a fade's darkest the scene left behind is hidden for good: the director names, once, the
// pictures it showed that the incoming scene does not show, before that frame's uploads, and
// draws nothing under the cover while it holds there. Until then the leaving scene counts as shown.
TEST_F(LeftBehind, aFadesDarkestNamesThePicturesOnlyTheLeavingSceneShowed) {
    struct Case {
        const char* what;
        bool held; // the incoming scene's pictures not ready at first: the fade holds at its darkest
    };
    const Case cases[] = {{"ready at once", false}, {"held at its darkest", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Director& director = Director::instance();
        director.reset();
        bool ready = !c.held;
        TextureCache::setDecodedProbe(
            [&ready](const Texture& texture) { return ready || texture.name().find("c.png") == std::string::npos; });
        std::vector<std::vector<std::string>> named;
        director.setOnLeavingSceneHidden([&](const std::vector<const Texture*>& hidden) {
            std::vector<std::string> names;
            for (const Texture* texture : hidden) names.push_back(texture->name());
            named.push_back(names);
        });
        auto sceneOf = [](std::initializer_list<const char*> pictures) {
            Scene* scene = Scene::create();
            for (const char* picture : pictures) scene->addChild(Sprite::create(picture));
            return scene;
        };
        auto textured = [&director] {
            std::vector<std::string> names;
            for (const Quad& quad : director.renderList().quads())
                if (quad.texture) names.push_back(quad.texture->name());
            return names;
        };
        director.runWithScene(sceneOf({"a.png", "b.png", "a.png"}));
        director.tick(1.0f / 30);
        EXPECT_FALSE(director.isLeavingSceneShown());
        director.replaceSceneWithFade(sceneOf({"b.png", "c.png"}), 0.5f);
        EXPECT_TRUE(director.isLeavingSceneShown()) << "asked for, not begun";
        int frames = 0, heldFrames = 0;
        for (; named.empty() && frames < 100; ++frames) {
            director.tick(1.0f / 30);
            if (named.empty()) {
                EXPECT_TRUE(director.isLeavingSceneShown());
                EXPECT_EQ(textured(), (std::vector<std::string>{"a.png", "b.png", "a.png"}));
            }
        }
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0], std::vector<std::string>{"a.png"}) << "once each, and not what the next one shows";
        EXPECT_FALSE(director.isLeavingSceneShown());
        EXPECT_TRUE(director.isTransitionRunning());
        if (c.held) {
            for (; heldFrames < 3; ++heldFrames) {
                EXPECT_TRUE(textured().empty()) << "drawn under the cover while held";
                director.tick(1.0f / 30);
            }
            ready = true;
        } else {
            EXPECT_EQ(textured(), (std::vector<std::string>{"b.png", "c.png"}));
        }
        for (; director.isTransitionRunning() && frames < 200; ++frames) director.tick(1.0f / 30);
        EXPECT_FALSE(director.isTransitionRunning());
        EXPECT_EQ(textured(), (std::vector<std::string>{"b.png", "c.png"}));
        EXPECT_EQ(named.size(), 1u);
        director.setOnLeavingSceneHidden({});
        TextureCache::setDecodedProbe({});
        director.reset();
    }
}
