// A test program for the dress-up stage: the desktop program `salon` with its whole script and
// trace interface, starting at the dress-up stage instead of the title. The girl comes from the
// environment variable SALON_DRESS_GIRL (1, 2 or 3, stored as "selecChar" before the stage is
// made); without it, whatever the data folder holds (none: the default girl). The touch gate is
// closed first, so the stage's exit dialog must open it as it enters. Screenshots and end-to-end
// cases of the stage run on it; the full salon runs on `salon` itself.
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
#include "game/scenes/GamePlaySceneDressUp.h"

namespace {

class DressUpFirst : public engine::Application {
public:
    bool onLaunch() override {
        using salon::AppDelegate;
        engine::Director& director = engine::Director::instance();
        engine::View* view = engine::View::create(AppDelegate::kViewName);
        director.setView(view);
        director.setFrameInterval(AppDelegate::kFrameInterval);
        view->setDesignResolution({AppDelegate::kDesignWidth, AppDelegate::kDesignHeight}, engine::FitPolicy::ExactFit);
        for (const char* folder : AppDelegate::kSearchPaths) engine::FileUtils::instance().addSearchPath(folder);
        if (const char* girl = std::getenv("SALON_DRESS_GIRL")) salon::Flags::selecChar.set(std::atoi(girl));
        salon::Flags::touchState.set(false);
        director.runWithScene(salon::GamePlaySceneDressUp::createScene());
        return true;
    }
};

std::unique_ptr<DressUpFirst>& application() {
    static std::unique_ptr<DressUpFirst> app;
    return app;
}

} // namespace

int main(int argc, char** argv) {
    engine::desktop::DesktopGame game;
    game.title = "salon-dressup-runner";
    game.defaultAssetRoot = SALON_TEST_ASSETS;
    game.startup = [] { application() = std::make_unique<DressUpFirst>(); };
    return engine::desktop::runDesktop(argc, argv, game);
}
