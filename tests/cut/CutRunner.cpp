// A test program for the hair cut stage: the desktop program `salon` with its whole script and
// trace interface, starting at the hair cut instead of the title. The girl is whatever "selecChar"
// the data folder holds (a run of the selection stage with the same --data stores it; none: the
// default girl). The touch gate is left as stored, open by default, as the selection's exit
// dialog leaves it. End-to-end tests reach the stage through it while the hair spa's next button
// does not lead here yet.
#include <memory>

#include "engine/desktop/DesktopRunner.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/Application.h"
#include "engine/platform/Director.h"
#include "engine/platform/View.h"
#include "game/app/AppDelegate.h"
#include "game/scenes/GamePlaySceneHairCut.h"

namespace {

class HairCutFirst : public engine::Application {
public:
    bool onLaunch() override {
        using salon::AppDelegate;
        engine::Director& director = engine::Director::instance();
        engine::View* view = engine::View::create(AppDelegate::kViewName);
        director.setView(view);
        director.setFrameInterval(AppDelegate::kFrameInterval);
        view->setDesignResolution({AppDelegate::kDesignWidth, AppDelegate::kDesignHeight}, engine::FitPolicy::ExactFit);
        for (const char* folder : AppDelegate::kSearchPaths) engine::FileUtils::instance().addSearchPath(folder);
        director.runWithScene(salon::GamePlaySceneHairCut::createScene());
        return true;
    }
};

std::unique_ptr<HairCutFirst>& application() {
    static std::unique_ptr<HairCutFirst> app;
    return app;
}

} // namespace

int main(int argc, char** argv) {
    engine::desktop::DesktopGame game;
    game.title = "salon-haircut-runner";
    game.defaultAssetRoot = SALON_TEST_ASSETS;
    game.startup = [] { application() = std::make_unique<HairCutFirst>(); };
    return engine::desktop::runDesktop(argc, argv, game);
}
