// A test program for the stage frame: the desktop program `salon` with its whole script and
// trace interface, but starting at the character selection stage instead of the title, with the
// touch gate closed as the title's "Play" leaves it. End-to-end tests of the selection stage and
// its exit dialog run on it while the title does not lead there yet.
#include <memory>

#include "engine/desktop/DesktopRunner.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/Application.h"
#include "engine/platform/Director.h"
#include "engine/platform/View.h"
#include "game/app/AppDelegate.h"
#include "game/app/Flags.h"
#include "game/scenes/GamePlaySceneLevelSelection.h"

namespace {

class SelectionFirst : public engine::Application {
public:
    bool onLaunch() override {
        using salon::AppDelegate;
        engine::Director& director = engine::Director::instance();
        engine::View* view = engine::View::create(AppDelegate::kViewName);
        director.setView(view);
        director.setFrameInterval(AppDelegate::kFrameInterval);
        view->setDesignResolution({AppDelegate::kDesignWidth, AppDelegate::kDesignHeight}, engine::FitPolicy::ExactFit);
        for (const char* folder : AppDelegate::kSearchPaths) engine::FileUtils::instance().addSearchPath(folder);
        // As the title's "Play" leaves it; the selection's exit dialog opens it as the stage enters.
        salon::Flags::touchState.set(false);
        director.runWithScene(salon::GamePlaySceneLevelSelection::createScene());
        return true;
    }
};

std::unique_ptr<SelectionFirst>& application() {
    static std::unique_ptr<SelectionFirst> app;
    return app;
}

} // namespace

int main(int argc, char** argv) {
    engine::desktop::DesktopGame game;
    game.title = "salon-stage-runner";
    game.defaultAssetRoot = SALON_TEST_ASSETS;
    game.startup = [] { application() = std::make_unique<SelectionFirst>(); };
    return engine::desktop::runDesktop(argc, argv, game);
}
