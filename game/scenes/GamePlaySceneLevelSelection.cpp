// The character selection stage.
#include "game/scenes/GamePlaySceneLevelSelection.h"

#include <new>
#include <utility>

#include "engine/actions/TimedChain.h"
#include "engine/base/Log.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Node.h"
#include "game/app/Flags.h"
#include "game/app/Makeover.h"
#include "game/scenes/GamePlaySceneHairSpa.h"
#include "game/scenes/MainMenu.h"

namespace salon {
namespace {
// Where a chosen girl leads: the hair spa, the first stage of the salon.
engine::Scene* createHairSpaScene() { return GamePlaySceneHairSpa::createScene(); }

// The choice goes on at once: the layer's actions (the intro) are left to the fade.
constexpr Leave kGirlChosenLeave{.stopActions = false, .sound = StageLayer::kSelectionSound};
} // namespace

engine::Scene* GamePlaySceneLevelSelection::createScene() { return plainSceneOf<GamePlaySceneLevelSelection>(); }

engine::Scene* GamePlaySceneLevelSelection::createFromHome() {
    Flags::handPointerPosition.set(1);
    return createScene();
}

GamePlaySceneLevelSelection* GamePlaySceneLevelSelection::create() {
    return initOrDiscard(new (std::nothrow) GamePlaySceneLevelSelection());
}

GamePlaySceneLevelSelection::GamePlaySceneLevelSelection()
    : StageLayer(StageFrames::selection, {.home = &MainMenu::createScene, .next = nullptr}) {}

bool GamePlaySceneLevelSelection::init() {
    if (!initFrame()) return false;
    engine::log("character Selected is  = %i", Flags::characterSelected.get());
    // No animation is chosen until the intro.
    if (engine::Node* selection = loadLayout(kLayoutFile)) {
        m_firstGirl = selection->getChildByName("g1");
        m_secondGirl = selection->getChildByName("g2");
        m_thirdGirl = selection->getChildByName("g3");
    }
    return true;
}

void GamePlaySceneLevelSelection::onEnterTransitionDidFinish() {
    engine::TimedChain::run(this, {
                                      {kIntroDelay,
                                       [this] {
                                           if (mainTimeline()) mainTimeline()->play("ani1", true);
                                           playEffect(kIntroVoice, false);
                                       }},
                                  });
}

bool GamePlaySceneLevelSelection::onStageTouchBegan(const StageTouch& touch) {
    // "g2" shows girl 3 and "g3" girl 2, so the crosswise mapping of the later stages gives the
    // player the girl she touched.
    const std::pair<engine::Node*, int> girls[] = {{m_firstGirl, 1}, {m_secondGirl, 2}, {m_thirdGirl, 3}};
    for (const auto& [girl, choice] : girls) {
        if (hits(girl, touch.glPoint)) {
            chooseGirl(choice);
            break;
        }
    }
    return true;
}

void GamePlaySceneLevelSelection::chooseGirl(int choice) {
    // Written before the change: the next stage's set-up, run in this touch, reads it.
    Flags::selecChar.set(choice);
    // A new visit: her makeover starts empty and lives until the next choice.
    Makeover::current().start(choice);
    leaveFor(&createHairSpaScene, kGirlChosenLeave);
}

} // namespace salon
