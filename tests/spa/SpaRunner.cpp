// A test program for the hair spa stage: the desktop program `salon` with its whole script and
// trace interface, but starting at the hair spa instead of the title. SALON_SPA_GIRL (1, 2 or 3),
// when set, is stored as the chosen girl before the stage's set-up, as the selection stage would;
// without it the store is left as it is (a fresh data folder has no choice at all).
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/desktop/DesktopRunner.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/Application.h"
#include "engine/platform/Director.h"
#include "engine/platform/View.h"
#include "game/app/AppDelegate.h"
#include "game/app/Flags.h"
#include "game/scenes/GamePlaySceneHairSpa.h"

namespace {

class SpaFirst : public engine::Application {
public:
    bool onLaunch() override {
        using salon::AppDelegate;
        engine::Director& director = engine::Director::instance();
        engine::View* view = engine::View::create(AppDelegate::kViewName);
        director.setView(view);
        director.setFrameInterval(AppDelegate::kFrameInterval);
        view->setDesignResolution({AppDelegate::kDesignWidth, AppDelegate::kDesignHeight}, engine::FitPolicy::ExactFit);
        for (const char* folder : AppDelegate::kSearchPaths) engine::FileUtils::instance().addSearchPath(folder);
        if (const char* girl = std::getenv("SALON_SPA_GIRL")) salon::Flags::selecChar.set(std::atoi(girl));
        director.runWithScene(salon::GamePlaySceneHairSpa::createScene());
        return true;
    }
};

std::unique_ptr<SpaFirst>& application() {
    static std::unique_ptr<SpaFirst> app;
    return app;
}

} // namespace

int main(int argc, char** argv) {
    engine::desktop::DesktopGame game;
    game.title = "salon-spa-runner";
    game.defaultAssetRoot = SALON_TEST_ASSETS;
    game.startup = [] { application() = std::make_unique<SpaFirst>(); };
    return engine::desktop::runDesktop(argc, argv, game);
}
