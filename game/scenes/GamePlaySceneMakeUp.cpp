// The make-up stage.
#include "game/scenes/GamePlaySceneMakeUp.h"

#include <new>

#include "engine/actions/TimedChain.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/app/Flags.h"
#include "game/app/GirlChoice.h"
#include "game/app/Makeover.h"
#include "game/app/Settings.h"
#include "game/scenes/GamePlaySceneDressUp.h"
#include "game/scenes/GamePlaySceneLevelSelection.h"
#include "layouts/LayoutNames.h"

namespace salon {
namespace {
namespace names = layouts::MakeUp;
} // namespace

engine::Scene* GamePlaySceneMakeUp::createScene() { return physicsSceneOf<GamePlaySceneMakeUp>(); }

GamePlaySceneMakeUp* GamePlaySceneMakeUp::create(engine::PhysicsWorld* world) {
    return initOrDiscard(new (std::nothrow) GamePlaySceneMakeUp(), world);
}

GamePlaySceneMakeUp::GamePlaySceneMakeUp()
    : StageLayer(StageFrames::makeUp,
                 {.home = &GamePlaySceneLevelSelection::createFromHome, .next = &GamePlaySceneDressUp::createScene}),
      m_grid(ItemGridRows::makeUp, ItemGridRows::makeUpFolders) {}

// --- set-up ---

bool GamePlaySceneMakeUp::init(engine::PhysicsWorld* world) {
    // The texture purge, the listeners, showAds(1), the black cover and the busy flag; the edge
    // box; the layout and the girl.
    const DressingSetUp set = setUpDressingStage(world, kLayoutFile, kLayoutZOrder, names::frame::start,
                                                 kGirlFileSuffix, layouts::char1_MakeUp::anim::Breathing);
    if (!set.made) return false;
    if (!set.root) return true;
    m_girl = set.girl.node;
    m_girlTimeline = set.girl.timeline;
    // She comes with the cut and the colour of the hair stages.
    if (const Makeover* makeover = Makeover::ofSelectedGirl())
        Makeover::dressHair(m_girl, makeover->look(), selectedGirl().fileNumber);

    m_up = set.root->getChildByName(names::node::Up);
    m_down = set.root->getChildByName(names::node::Down);
    buildItemGrid(
        m_grid, set.root, set.girl, [this] { celebrate(); }, &Makeover::recordMakeUp);
    LoadButton();
    return true;
}

void GamePlaySceneMakeUp::LoadButton() {
    addNextButton();
    addHomeButton();
    if (frame().soundButton) addSoundButton(*frame().soundButton, this);
    m_grid.addParticles();
    m_completionBurst = engine::ParticleSystem::create(kCompletionBurst);
    m_completionBurst->setName("completionBurst");
    m_completionBurst->setPosition(ItemGrid::kCentre);
    addChild(m_completionBurst, ItemGrid::kSparkleZOrder);
    m_completionBurst->stopSystem();
}

// --- intro ---

void GamePlaySceneMakeUp::onEnterTransitionDidFinish() {
    playEffect(kIntroSound, false);
    engine::TimedChain::run(this, {
                                      {kIntroDelay,
                                       [this] {
                                           if (mainTimeline()) mainTimeline()->play(names::anim::itemIn, false);
                                           m_grid.enableCategories();
                                       }},
                                  });
    m_grid.startSparkleLoops();
}

// --- touches ---

bool GamePlaySceneMakeUp::onStageTouchBegan(const StageTouch& touch) {
    // Home and next have been tested by the frame; the touch goes on here even when one of them
    // was hit.
    if (hits(m_up, touch.point)) moveTray(names::anim::move2);
    if (hits(m_down, touch.point)) moveTray(names::anim::move1);
    return m_grid.onTouchBegan(touch.point, touch.glPoint);
}

void GamePlaySceneMakeUp::moveTray(const char* animation) {
    // Only the grid's slide stops: the intro, a slide's end, a landing's burst and a completion
    // still come when they are due.
    m_grid.stopSlide();
    if (mainTimeline()) mainTimeline()->play(animation, false);
    m_grid.slideTo(ItemGridRows::makeUp.closedPosition);
}

void GamePlaySceneMakeUp::celebrate() {
    Settings::burst(m_completionBurst);
    playEffect(kCompletionSound, false);
    if (engine::Sprite* next = nextButton()) {
        // A later completion starts the pulse afresh rather than running two at once.
        next->stopAllActions();
        next->setScale(1.0f);
        pulseNextButton();
    }
}

} // namespace salon
