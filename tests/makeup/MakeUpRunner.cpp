// A test program for the make-up stage: the desktop program `salon` with its whole script and
// trace interface, but starting at the make-up stage instead of the title. The girl comes from
// the environment (SALON_MAKEUP_GIRL=1, 2 or 3 is stored as "selecChar" before the stage is
// made; unset leaves the store as it is, so the stage reads its default). End-to-end tests of the
// stage run on it while the hair colour stage does not lead there yet.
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
#include "game/scenes/GamePlaySceneMakeUp.h"

namespace {

class MakeUpFirst : public engine::Application {
public:
    bool onLaunch() override {
        using salon::AppDelegate;
        engine::Director& director = engine::Director::instance();
        engine::View* view = engine::View::create(AppDelegate::kViewName);
        director.setView(view);
        director.setFrameInterval(AppDelegate::kFrameInterval);
        view->setDesignResolution({AppDelegate::kDesignWidth, AppDelegate::kDesignHeight}, engine::FitPolicy::ExactFit);
        for (const char* folder : AppDelegate::kSearchPaths) engine::FileUtils::instance().addSearchPath(folder);
        if (const char* girl = std::getenv("SALON_MAKEUP_GIRL")) salon::Flags::selecChar.set(std::atoi(girl));
        director.runWithScene(salon::GamePlaySceneMakeUp::createScene());
        return true;
    }
};

std::unique_ptr<MakeUpFirst>& application() {
    static std::unique_ptr<MakeUpFirst> app;
    return app;
}

} // namespace

int main(int argc, char** argv) {
    engine::desktop::DesktopGame game;
    game.title = "salon-makeup-runner";
    game.defaultAssetRoot = SALON_TEST_ASSETS;
    game.startup = [] { application() = std::make_unique<MakeUpFirst>(); };
    return engine::desktop::runDesktop(argc, argv, game);
}
