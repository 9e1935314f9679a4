// The interstitial loading overlay: what each "useCase" lets it do, its timing in frames, the
// fill time that is always 0, and the host menu it disables while it runs.
#include <new>
#include <optional>

#include "GameFixture.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/app/Flags.h"
#include "game/app/loadAd.h"

namespace {

// A stage that starts the step first thing in its entry, as the hair cut and dress-up do.
class LoadingStage : public engine::Layer, public salon::loadAd {
public:
    static LoadingStage* create(engine::Menu* menu) {
        auto* layer = new (std::nothrow) LoadingStage();
        if (!layer || !layer->init()) {
            delete layer;
            return nullptr;
        }
        layer->m_menu = menu;
        if (menu) layer->addChild(menu);
        layer->autorelease();
        return layer;
    }
    void onEnter() override {
        loadInterAd(this, m_menu);
        Layer::onEnter();
    }

private:
    engine::Menu* m_menu = nullptr;
};

class LoadingOverlay : public test::GameFixture {
protected:
    // Enters a stage with the step through a fade from another scene, as the stages are
    // entered; m_entryFrame is the frame of its entry.
    LoadingStage* enterStage(engine::Menu* menu = nullptr) {
        engine::Director& director = engine::Director::instance();
        auto* before = engine::Scene::create();
        before->addChild(engine::Layer::create());
        director.runWithScene(before);
        frames(1);
        auto* scene = engine::Scene::create();
        LoadingStage* stage = LoadingStage::create(menu);
        scene->addChild(stage);
        director.replaceSceneWithFade(scene, 0.5f);
        frames(1);
        long entry = indexOf("scene", {{"name", "LoadingStage"}, {"event", "enter"}});
        m_entryFrame = entry < 0 ? -1 : m_events[static_cast<std::size_t>(entry)]["f"].get<long>();
        return stage;
    }
    // Frames after the entry at which the first matching event came, or -1.
    long framesAfterEntry(const std::string& kind, const test::Json& fields) const {
        long i = indexOf(kind, fields);
        return i < 0 ? -1 : m_events[static_cast<std::size_t>(i)]["f"].get<long>() - m_entryFrame;
    }
    long m_entryFrame = 0;
};

TEST_F(LoadingOverlay, useCaseDecidesWhetherTheAdIsShownAndThePanelTakenDown) {
    struct Case {
        std::optional<int> useCase;
        bool runs;
    };
    for (Case c : {Case{std::nullopt, true}, Case{1, true}, Case{0, false}, Case{3, false}}) {
        engine::Director::instance().reset();
        if (c.useCase) salon::Flags::useCase.set(*c.useCase);
        salon::Flags::bigBannerLoad.set(true);
        clearEvents();
        LoadingStage* stage = enterStage();
        const std::string label = c.useCase ? std::to_string(*c.useCase) : "absent";

        ASSERT_NE(stage->overlayBackground(), nullptr) << label;
        EXPECT_FALSE(stage->overlayBackground()->isVisible()) << label;
        EXPECT_EQ(stage->overlayBackground()->localZOrder(), 11);
        EXPECT_EQ(countOf("bridge", {{"method", "loadAd"}, {"args", {2}}}), 1u) << label;
        EXPECT_TRUE(salon::Flags::isOnLoading.get()) << label;
        EXPECT_FALSE(salon::Flags::bigBannerLoad.get()) << label;

        engine::Sprite* panel = stage->overlayBackground();
        frames(30);
        EXPECT_EQ(countOf("bridge", {{"method", "showAd"}, {"args", {2}}}), c.runs ? 1u : 0u) << label;
        EXPECT_EQ(salon::Flags::isOnLoading.get(), !c.runs) << label;
        EXPECT_EQ(salon::Flags::bigBannerLoad.get(), c.runs) << label;
        EXPECT_EQ(logged("i am back form hell"), c.runs) << label;
        if (c.runs) {
            EXPECT_EQ(stage->overlayBackground(), nullptr) << label;
        } else {
            EXPECT_EQ(panel->parent(), stage) << "the hidden panel stays: " << label;
            EXPECT_FALSE(panel->isVisible());
        }
    }
}

TEST_F(LoadingOverlay, stepsComeInTheirFrames) {
    enterStage();
    frames(12);
    // In the entry: the load request and the loading flags.
    EXPECT_EQ(framesAfterEntry("bridge", {{"method", "loadAd"}}), 0);
    EXPECT_EQ(framesAfterEntry("store", {{"key", "BigBannerload"}, {"value", false}}), 0);
    EXPECT_EQ(framesAfterEntry("store", {{"key", "isOnLoading"}, {"value", true}}), 0);
    EXPECT_LT(indexOf("bridge", {{"method", "loadAd"}}), indexOf("store", {{"key", "isOnLoading"}}));
    // The next action step: the show request; the bar (fill time 0) is full at once.
    EXPECT_EQ(framesAfterEntry("bridge", {{"method", "showAd"}, {"args", {2}}}), 1);
    EXPECT_EQ(framesAfterEntry("store", {{"key", "isOnLoading"}, {"value", false}}), 1);
    EXPECT_EQ(framesAfterEntry("log", {{"text", "i am back form hell"}}), 1);
    // 0.2 s later, six frames of 1/30 s: the panel is taken down.
    EXPECT_EQ(framesAfterEntry("store", {{"key", "BigBannerload"}, {"value", true}}), 7);
}

TEST_F(LoadingOverlay, fillTimeIsZeroWhateverLoadHeld) {
    salon::Flags::load.set(9);
    LoadingStage* stage = enterStage();
    engine::ProgressTimer* bar = stage->progressBar();
    ASSERT_NE(bar, nullptr);
    bar->retain();
    EXPECT_FLOAT_EQ(bar->percentage(), 0.0f);
    EXPECT_EQ(salon::Flags::load.get(), 0);
    frames(1);
    EXPECT_FLOAT_EQ(bar->percentage(), 100.0f);
    bar->release();
}

TEST_F(LoadingOverlay, panelAndBarStandWhereTheyShould) {
    LoadingStage* stage = enterStage();
    EXPECT_FLOAT_EQ(stage->barSpot().x, 320.0f);
    EXPECT_NEAR(stage->barSpot().y, 153.6f, 1e-3f);
    engine::ProgressTimer* bar = stage->progressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parent(), stage->overlayBackground());
    EXPECT_EQ(bar->localZOrder(), 5);
    EXPECT_EQ(bar->midpoint().x, 0.0f);
    EXPECT_EQ(bar->midpoint().y, 0.5f);
    EXPECT_EQ(bar->barChangeRate().x, 1.0f);
    EXPECT_EQ(bar->barChangeRate().y, 0.0f);
    EXPECT_EQ(stage->overlayBackground()->anchorPoint().x, 0.0f);
    EXPECT_EQ(stage->overlayBackground()->anchorPoint().y, 0.0f);
}

TEST_F(LoadingOverlay, hostMenuIsDisabledUntilThePanelGoes) {
    engine::RefPtr<engine::Menu> held(engine::Menu::create());
    engine::Menu* menu = held.get();
    enterStage(menu);
    EXPECT_FALSE(menu->isEnabled());
    frames(3);
    EXPECT_FALSE(menu->isEnabled()) << "still holding";
    frames(6);
    EXPECT_TRUE(menu->isEnabled());
}

} // namespace
