// A test program for the salon's stages: the desktop program `salon` with its whole script and
// trace interface, but starting at the stage named by SALON_RUNNER_STAGE instead of the title.
// End-to-end tests and screenshots of one stage run on it. Per stage, as each case expects:
//   selection  the touch gate closed, as the title's "Play" leaves it (the exit dialog opens it).
//   spa        SALON_SPA_GIRL (1, 2 or 3), when set, is stored as "selecChar" first.
//   cut        the girl the data folder holds (none: the default girl); the gate as stored.
//   color      the girl the data folder holds (none: the default girl); the gate as stored.
//   makeup     SALON_MAKEUP_GIRL, when set, is stored as "selecChar" first.
//   dressup    SALON_DRESS_GIRL, when set, is stored as "selecChar" first; the gate closed, so
//              the stage's exit dialog must open it as it enters.
// A girl variable left unset keeps the store as it is (a fresh data folder has no choice at all).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/desktop/DesktopRunner.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/Application.h"
#include "engine/runtime/Director.h"
#include "engine/platform/View.h"
#include "game/app/AppDelegate.h"
#include "game/app/Flags.h"
#include "game/app/Identity.h"
#include "game/scenes/GamePlaySceneDressUp.h"
#include "game/scenes/GamePlaySceneHairColor.h"
#include "game/scenes/GamePlaySceneHairCut.h"
#include "game/scenes/GamePlaySceneHairSpa.h"
#include "game/scenes/GamePlaySceneLevelSelection.h"
#include "game/scenes/GamePlaySceneMakeUp.h"

namespace {

// One stage the runner can start at, and how its store is prepared first.
struct StartStage {
    const char* name;
    const char* windowTitle;
    engine::Scene* (*createScene)();
    // The variable whose 1, 2 or 3 is stored as the chosen girl; nullptr: the store decides.
    const char* girlVariable;
    // Whether the touch gate is closed before the stage is made.
    bool closeTouchGate;
};

const StartStage kStages[] = {
    {"selection", "salon-stage-runner", salon::GamePlaySceneLevelSelection::createScene, nullptr, true},
    {"spa", "salon-spa-runner", salon::GamePlaySceneHairSpa::createScene, "SALON_SPA_GIRL", false},
    {"cut", "salon-haircut-runner", salon::GamePlaySceneHairCut::createScene, nullptr, false},
    {"color", "salon-haircolor-runner", salon::GamePlaySceneHairColor::createScene, nullptr, false},
    {"makeup", "salon-makeup-runner", salon::GamePlaySceneMakeUp::createScene, "SALON_MAKEUP_GIRL", false},
    {"dressup", "salon-dressup-runner", salon::GamePlaySceneDressUp::createScene, "SALON_DRESS_GIRL", true},
};

const StartStage* findStage(const char* name) {
    if (name == nullptr) return nullptr;
    for (const StartStage& stage : kStages) {
        if (std::strcmp(stage.name, name) == 0) return &stage;
    }
    return nullptr;
}

class StageFirst : public engine::Application {
public:
    explicit StageFirst(const StartStage& stage) : m_stage(stage) {}

    bool onLaunch() override {
        using salon::AppDelegate;
        engine::Director& director = engine::Director::instance();
        engine::View* view = engine::View::create(AppDelegate::kViewName);
        director.setView(view);
        director.setFrameInterval(AppDelegate::kFrameInterval);
        view->setDesignResolution({AppDelegate::kDesignWidth, AppDelegate::kDesignHeight}, engine::FitPolicy::ExactFit);
        for (const char* folder : AppDelegate::kSearchPaths) engine::FileUtils::instance().addSearchPath(folder);
        if (m_stage.girlVariable != nullptr) {
            if (const char* girl = std::getenv(m_stage.girlVariable)) salon::Flags::selecChar.set(std::atoi(girl));
        }
        if (m_stage.closeTouchGate) salon::Flags::touchState.set(false);
        director.runWithScene(m_stage.createScene());
        return true;
    }

private:
    const StartStage& m_stage;
};

std::unique_ptr<StageFirst>& application() {
    static std::unique_ptr<StageFirst> app;
    return app;
}

} // namespace

int main(int argc, char** argv) {
    const char* name = std::getenv("SALON_RUNNER_STAGE");
    const StartStage* stage = findStage(name);
    if (stage == nullptr) {
        std::fprintf(stderr, "stage_runner: SALON_RUNNER_STAGE must name a stage (got %s); one of:",
                     name != nullptr ? name : "nothing");
        for (const StartStage& known : kStages) std::fprintf(stderr, " %s", known.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    engine::desktop::DesktopGame game;
    game.identity = salon::identity();
    game.title = stage->windowTitle;
    game.defaultAssetRoot = SALON_TEST_ASSETS;
    game.startup = [stage] { application() = std::make_unique<StageFirst>(*stage); };
    return engine::desktop::runDesktop(argc, argv, game);
}
