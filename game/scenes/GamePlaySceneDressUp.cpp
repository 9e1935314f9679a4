// The dress-up stage.
#include "game/scenes/GamePlaySceneDressUp.h"

#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/layout/Timeline.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Director.h"
#include "engine/render/Capture.h"
#include "engine/render/Texture.h"
#include "engine/scene/Sprite.h"
#include "game/app/Flags.h"
#include "game/app/EdgeBox.h"
#include "game/app/GirlChoice.h"
#include "game/app/Makeover.h"
#include "game/scenes/GamePlaySceneLevelSelection.h"
#include "game/scenes/MainMenu.h"
#include "layouts/LayoutNames.h"

namespace salon {
namespace {
namespace names = layouts::DressUp;
namespace girlNames = layouts::char1_DressUp;

// The home button marks the hand pointer's place for the selection stage before leaving.
engine::Scene* createSelectionFromHome() {
    Flags::handPointerPosition.set(1);
    return GamePlaySceneLevelSelection::createScene();
}

// The popup's buttons leave at once and silently: listeners, actions and effects go first.
constexpr Leave kPopupLeave{.stopActions = true, .sound = nullptr};
} // namespace

engine::Scene* GamePlaySceneDressUp::createScene() { return physicsSceneOf<GamePlaySceneDressUp>(); }

GamePlaySceneDressUp* GamePlaySceneDressUp::create(engine::PhysicsWorld* world) {
    auto* layer = new GamePlaySceneDressUp();
    if (!layer->init(world)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

GamePlaySceneDressUp::GamePlaySceneDressUp()
    : StageLayer(StageFrames::dressUp, {.home = &createSelectionFromHome, .next = nullptr}),
      m_grid(ItemGridRows::dressUp, ItemGridRows::dressUpFoldersOfGirl(selectedGirl().fileNumber)) {}

GamePlaySceneDressUp::~GamePlaySceneDressUp() = default;

// --- set-up ---

bool GamePlaySceneDressUp::init(engine::PhysicsWorld* world) {
    // The texture purge, the listeners, the black cover and the busy flag; this stage makes no
    // ad call of its own (its entry runs the loading step).
    if (!initFrame()) return false;
    setPhyWorld(world);
    if (m_world) {
        m_world->addContactListener({.onBegin = [this](const engine::PhysicsContact& c) { return onContactBegin(c); },
                                     .onPreSolve = [this](const engine::PhysicsContact& c) { return onContactPreSolve(c); },
                                     .onPostSolve = [this](const engine::PhysicsContact& c) { onContactPostSolve(c); },
                                     .onSeparate = {}},
                                    this);
    }

    engine::Node* root = loadLayout(kLayoutFile);
    if (!root) return true;
    addChild(root, kLayoutZOrder);
    if (mainTimeline()) mainTimeline()->gotoFrameAndPause(names::frame::start);

    const BreathingGirl girl = showBreathingGirl(root, kGirlFileSuffix, girlNames::anim::Breathing);
    m_girl = girl.node;
    m_girlTimeline = girl.timeline;
    // She comes with her cut, colour and make-up; her outfit starts anew (also when she is
    // dressed again), so the record keeps only what this visit of the stage puts on her.
    if (Makeover* makeover = Makeover::ofSelectedGirl()) {
        makeover->clearClothes();
        Makeover::dressHair(m_girl, makeover->look(), selectedGirl().fileNumber);
        Makeover::dressMakeUp(m_girl, makeover->look());
    }

    m_gameDone = root->getChildByName(names::node::gameDone);
    if (m_gameDone) {
        m_gameDone->setVisible(false);
        m_popupHome = m_gameDone->getChildByName(names::node::home1);
        m_replay = m_gameDone->getChildByName(names::node::replay);
    }
    m_mainGrid = root->getChildByName(names::node::mainGrid);
    if (m_mainGrid) m_mainGrid->setVisible(true);
    m_popupHomeEnabled = false;
    m_replayEnabled = false;

    m_grid.build({.layer = this, .sound = this, .layout = root, .girl = m_girl, .girlTimeline = m_girlTimeline},
                 {.slidingChanged = [this](bool sliding) { setBusy(sliding); },
                  .completed = [this] { showEndPopup(); },
                  .landed = [](int category, const std::string& picture) {
                      if (Makeover* makeover = Makeover::ofSelectedGirl()) makeover->recordClothes(category, picture);
                  }});
    LoadButton();
    return true;
}

void GamePlaySceneDressUp::setPhyWorld(engine::PhysicsWorld* world) {
    m_world = world;
    const engine::Size visible = engine::Director::instance().visibleSize();
    m_edgeBox = makeEdgeBoxNode(visible);
    addChild(m_edgeBox);
}

bool GamePlaySceneDressUp::onContactBegin(const engine::PhysicsContact& /*contact*/) { return false; }
bool GamePlaySceneDressUp::onContactPreSolve(const engine::PhysicsContact& /*contact*/) { return false; }
void GamePlaySceneDressUp::onContactPostSolve(const engine::PhysicsContact& /*contact*/) {}

void GamePlaySceneDressUp::LoadButton() {
    m_captureButton = engine::Sprite::create(kCapturePicture);
    if (m_captureButton) {
        m_captureButton->setPosition(kCaptureSpot);
        m_captureButton->setName("capture");
        addChild(m_captureButton, kCaptureZOrder);
    }
    addHomeButton();
    if (frame().soundButton) addSoundButton(*frame().soundButton, this);
    m_grid.addParticles();
}

// --- intro ---

void GamePlaySceneDressUp::onEnterTransitionDidFinish() {
    playEffect(kIntroSound, false);
    runAction(engine::Sequence::create({
        engine::Wait::create(kGridInDelay),
        engine::CallBack::create([this] {
            if (mainTimeline()) mainTimeline()->play(names::anim::gridIn, false);
        }),
        engine::Wait::create(kBlinkDelay),
        engine::CallBack::create([this] {
            if (mainTimeline()) mainTimeline()->play(names::anim::Blink, true);
            m_grid.enableCategories();
        }),
    }));
    m_grid.startSparkleLoops();
}

// --- touches ---

bool GamePlaySceneDressUp::onStageTouchBegan(const StageTouch& touch) {
    // The frame has tested the home button; the touch goes on here even when it was hit. Once
    // the stage is leaving, nothing more of it starts (no popup path, no picture).
    if (isLeaving()) return false;

    // The popup's buttons lie in "gameDone"'s coordinates, which the layout keeps at the root's
    // origin, unscaled: the layer's point tests them directly.
    if (m_popupHomeEnabled && hits(m_popupHome, touch.point)) {
        leaveFor(&MainMenu::createScene, kPopupLeave);
        return false;
    }
    if (m_replayEnabled && hits(m_replay, touch.point)) {
        // The same girl again: "selecChar" is unchanged, every category unapplied.
        leaveFor(&GamePlaySceneDressUp::createScene, kPopupLeave);
        return false;
    }
    if (!m_capturing && hits(m_captureButton, touch.point)) takePicture();
    // With the category buttons and the grid hidden for a picture, they do not answer.
    return m_grid.onTouchBegan(touch.point, touch.glPoint);
}

void GamePlaySceneDressUp::showEndPopup() {
    if (m_gameDone) m_gameDone->setVisible(true);
    if (mainTimeline()) {
        // "button" is asked for in the same step, so it is what the timeline runs.
        mainTimeline()->play(names::anim::done, false);
        mainTimeline()->play(names::anim::button, true);
    }
    playEffect(kPopupSound, false);
    m_popupHomeEnabled = true;
    m_replayEnabled = true;
}

// --- the finished picture ---

void GamePlaySceneDressUp::setControlsVisible(bool visible) {
    for (int c = 0; c < m_grid.row().categoryCount; ++c)
        if (engine::Node* button = m_grid.categoryButton(c)) button->setVisible(visible);
    if (m_mainGrid) m_mainGrid->setVisible(visible);
    // The items keep their own visibility and go and come with the grid.
    if (engine::Node* grid = m_grid.grid()) grid->setVisible(visible);
    if (homeButton()) homeButton()->setVisible(visible);
    if (m_captureButton) m_captureButton->setVisible(visible);
    if (visible) showSoundBtn();
    else hideSoundBtn();
}

void GamePlaySceneDressUp::takePicture() {
    // No touch reaches the stage until the engine reports back.
    disableSceneTouch();
    m_capturing = true;
    playEffect(kCameraSound, false);
    playEffect(kShutterChime, false);
    setControlsVisible(false);
    setScale(1.0f, 1.0f);
    engine::TextureCache::instance().removeAll();
    std::weak_ptr<int> alive = m_alive;
    engine::Capture::saveScreen(kPictureFile, [this, alive](bool ok, const std::string& detail) {
        if (alive.expired()) return;
        onScreenShot(ok, detail);
    });
}

void GamePlaySceneDressUp::onScreenShot(bool succeeded, const std::string& detail) {
    m_capturing = false;
    if (succeeded) engine::log("the picture is saved: %s", detail.c_str());
    else engine::log("the picture could not be saved (%s): %s", kPictureFile, detail.c_str());
    // Whatever the outcome, the stage is playable again.
    enableSceneTouch();
    setControlsVisible(true);
}

} // namespace salon
