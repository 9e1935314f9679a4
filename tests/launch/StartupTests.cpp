// The start-up hook and the launch: one delegate per process, the view and timing, the search
// paths, the launch flags and the open touch gate, and background / foreground.
#include <string>
#include <vector>

#include "GameFixture.h"
#include "engine/platform/Application.h"
#include "engine/platform/View.h"
#include "engine/scene/Scene.h"
#include "game/app/Flags.h"
#include "game/app/StartupHook.h"

namespace {

class Launch : public test::GameFixture {
protected:
    // The hook, the context attributes and the launch, as a host does them.
    static bool startAndLaunch() {
        // The order is fixed: the hook creates the application object, the context attributes are
        // set next, and the launch comes last. Without an object there is nothing to launch, so
        // the result is false.
        salon::startupHook(nullptr);
        engine::Application* app = engine::Application::instance();
        if (!app) return false;
        app->onContextAttributes();
        return app->onLaunch();
    }
    static std::string runningLayer() {
        engine::Scene* scene = engine::Director::instance().runningScene();
        // With no running scene this gives an empty string, so a test fails on a plain comparison
        // and not on a null pointer.
        return scene ? scene->layerClassName() : std::string();
    }
};

TEST_F(Launch, secondHookCallReplacesTheDelegateAndLeavesOneAlive) {
    salon::startupHook(nullptr);
    engine::Application* first = engine::Application::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(salon::AppDelegate::liveCount(), 1);

    // From here on the first pointer refers to a destroyed object. It may be compared as an
    // address but must not be used for a call.
    salon::startupHook(nullptr);
    engine::Application* second = engine::Application::instance();
    EXPECT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // A new address together with a live count of 1 shows that the old delegate was destroyed, not
    // merely replaced.
    EXPECT_EQ(salon::AppDelegate::liveCount(), 1);
    EXPECT_EQ(countOf("log", {{"tag", "main"}}), 2u);
}

TEST_F(Launch, setsUpANewViewTimingContextAndSearchPaths) {
    ASSERT_TRUE(startAndLaunch());
    engine::Director& director = engine::Director::instance();
    ASSERT_NE(director.view(), nullptr);
    EXPECT_EQ(director.view()->name(), "thisGame");
    EXPECT_EQ(director.view()->designResolution(), (engine::Size{640, 960}));
    EXPECT_EQ(director.view()->fitPolicy(), engine::FitPolicy::ExactFit);
    EXPECT_FALSE(director.isStatsDisplayed());
    EXPECT_DOUBLE_EQ(director.frameInterval(), 1.0 / 30.0);

    const engine::ContextAttributes& context = engine::View::contextAttributes();
    // The seven values are compared as one list, so a failure prints them all and shows which one
    // is off.
    EXPECT_EQ((std::vector<int>{context.redBits, context.greenBits, context.blueBits, context.alphaBits,
                                context.depthBits, context.stencilBits, context.multisamplingCount}),
              (std::vector<int>{8, 8, 8, 8, 24, 8, 0}));
    // The whole list is compared, so the order counts as well as the names: folders are searched
    // from first to last.
    EXPECT_EQ(engine::FileUtils::instance().searchPaths(),
              (std::vector<std::string>{"Armatures", "misc", "scenes", "sounds", "starsPop", "promotion"}));
    EXPECT_EQ(runningLayer(), "MainMenu");
}

TEST_F(Launch, relaunchWithAnExistingViewKeepsItAndStillAppliesTheSettings) {
    // The host's view gets a different name and a different design size from the game's. The name
    // shows later that the view was kept, and the size shows that the settings were applied over
    // it.
    engine::View* hostView = engine::View::create("made-by-host");
    hostView->setDesignResolution({320, 480}, engine::FitPolicy::ExactFit);
    // The view must be in place before the launch, which creates its own only when the director
    // has none.
    engine::Director::instance().setView(hostView);

    ASSERT_TRUE(startAndLaunch());
    engine::Director& director = engine::Director::instance();
    EXPECT_EQ(director.view(), hostView);
    EXPECT_EQ(director.view()->name(), "made-by-host");
    EXPECT_EQ(director.view()->designResolution(), (engine::Size{640, 960}));
    EXPECT_FALSE(director.isStatsDisplayed());
    EXPECT_DOUBLE_EQ(director.frameInterval(), 1.0 / 30.0);
    EXPECT_EQ(runningLayer(), "MainMenu");
}

TEST_F(Launch, resetsTheFourKeysAndOpensTheGateLeftClosedByTheLastRun) {
    // These point to the flags themselves, so the test can write, read and name each one through
    // the same list.
    const salon::BoolFlag* launchFlags[] = {&salon::Flags::downloadBigBanner, &salon::Flags::downloadMoreApps,
                                            &salon::Flags::dDone, &salon::Flags::exitVisible};
    // The flags are set to the opposite of what the launch should leave. Otherwise a launch that
    // did nothing would pass.
    for (const salon::BoolFlag* flag : launchFlags) flag->set(true);
    salon::Flags::touchState.set(false);
    // This key serves as a control: it is written like the others and must come through the launch
    // untouched.
    salon::Flags::selecChar.set(1);
    // Clearing here drops the test's own store writes, so the positions looked up below are those
    // of the launch.
    clearEvents();

    ASSERT_TRUE(startAndLaunch());
    for (const salon::BoolFlag* flag : launchFlags) {
        EXPECT_FALSE(flag->get()) << flag->key;
        // Written after the title's set-up (its first bridge call and its own store write).
        long write = indexOf("store", {{"key", flag->key}, {"value", false}});
        EXPECT_GT(write, indexOf("bridge", {{"method", "hideAd"}})) << flag->key;
        EXPECT_GT(write, indexOf("store", {{"key", "bannerAllowed"}, {"value", true}})) << flag->key;
        EXPECT_LT(write, indexOf("scene", {{"name", "MainMenu"}, {"event", "enter"}})) << flag->key;
    }
    EXPECT_TRUE(salon::Flags::touchState.get());
    EXPECT_EQ(salon::Flags::selecChar.get(), 1) << "no other key is reset";
}

TEST_F(Launch, titleAcceptsTouchesAfterARunThatEndedWithTheGateClosed) {
    salon::Flags::touchState.set(false);
    ASSERT_TRUE(startAndLaunch());
    frames(2);
    clearEvents();
    // The touch is on an open part of the title, and the log line checked next is written only for
    // a touch that was accepted. A gate still closed from the last run would leave it out.
    tap({320, 600});
    EXPECT_TRUE(logged(" _ 1  _ e = 0"));
}

TEST_F(Launch, backgroundAndForegroundKeepTheSceneAndTheMusic) {
    ASSERT_TRUE(startAndLaunch());
    frames(5);
    engine::Director& director = engine::Director::instance();
    engine::Scene* title = director.runningScene();
    // Music has to be playing at this point, or the later check that it is still playing would say
    // nothing.
    ASSERT_TRUE(engine::AudioEngine::instance().isBackgroundMusicPlaying());
    clearEvents();

    engine::Application::instance()->onEnterBackground();
    EXPECT_FALSE(director.isFrameLoopRunning());
    // The frame number is taken after the loop stops. The ten frames asked for next must not move
    // it, since the director ignores them until the foreground call.
    const long frozen = director.frameNumber();
    frames(10);
    EXPECT_EQ(director.frameNumber(), frozen) << "no frame is drawn in the background";

    engine::Application::instance()->onEnterForeground();
    EXPECT_TRUE(director.isFrameLoopRunning());
    frames(3);
    EXPECT_EQ(director.runningScene(), title);
    EXPECT_TRUE(engine::AudioEngine::instance().isBackgroundMusicPlaying());
    EXPECT_FLOAT_EQ(engine::AudioEngine::instance().backgroundMusicVolume(), 1.0f);
    // The trace was cleared before the game went to the background, so these zeros cover both
    // switches as well as the frames after them.
    EXPECT_EQ(countOf("music"), 0u) << "the music is neither stopped nor started again";
    EXPECT_EQ(countOf("scene"), 0u);
    EXPECT_EQ(countOf("store"), 0u);
}

} // namespace
