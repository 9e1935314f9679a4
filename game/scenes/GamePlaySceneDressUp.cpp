// The dress-up stage.
#include "game/scenes/GamePlaySceneDressUp.h"

#include <algorithm>
#include <new>

#include "engine/actions/Actions.h"
#include "engine/actions/TimedChain.h"
#include "engine/actions/Ease.h"
#include "engine/scene/Layer.h"
#include "engine/base/Log.h"
#include "engine/layout/Timeline.h"
#include "engine/runtime/Director.h"
#include "engine/render/Texture.h"
#include "engine/scene/Sprite.h"
#include "game/app/Settings.h"
#include "game/app/Flags.h"
#include "game/app/GirlChoice.h"
#include "game/app/Makeover.h"
#include "game/app/PictureBook.h"
#include "game/dialogs/exitMenu.h"
#include "game/scenes/GamePlaySceneLevelSelection.h"
#include "game/scenes/MainMenu.h"
#include "game/scenes/PictureBookScene.h"
#include "layouts/LayoutNames.h"

namespace salon {
namespace {
namespace names = layouts::DressUp;
namespace girlNames = layouts::char1_DressUp;

// The popup's buttons leave at once and silently: listeners, actions and effects go first.
constexpr Leave kPopupLeave{.stopActions = true, .sound = nullptr};
} // namespace

engine::Scene* GamePlaySceneDressUp::createScene() { return physicsSceneOf<GamePlaySceneDressUp>(); }

GamePlaySceneDressUp* GamePlaySceneDressUp::create(engine::PhysicsWorld* world) {
    return initOrDiscard(new (std::nothrow) GamePlaySceneDressUp(), world);
}

GamePlaySceneDressUp::GamePlaySceneDressUp()
    : StageLayer(StageFrames::dressUp, {.home = &GamePlaySceneLevelSelection::createFromHome, .next = nullptr}),
      m_grid(ItemGridRows::dressUp, ItemGridRows::dressUpFoldersOfGirl(selectedGirl().fileNumber)) {}

GamePlaySceneDressUp::~GamePlaySceneDressUp() = default;

// --- set-up ---

bool GamePlaySceneDressUp::init(engine::PhysicsWorld* world) {
    // The texture purge, the listeners, the black cover and the busy flag (this stage makes no
    // ad call of its own: its entry runs the loading step); the edge box; the layout and the girl.
    const DressingSetUp set = setUpDressingStage(world, kLayoutFile, kLayoutZOrder, names::frame::start,
                                                 kGirlFileSuffix, girlNames::anim::Breathing);
    if (!set.made) return false;
    if (!set.root) return true;
    m_girl = set.girl.node;
    m_girlTimeline = set.girl.timeline;
    // She comes with her cut, colour and make-up; her outfit starts anew (also when she is
    // dressed again), so the record keeps only what this visit of the stage puts on her.
    if (Makeover* makeover = Makeover::ofSelectedGirl()) {
        makeover->clearClothes();
        Makeover::dressHair(m_girl, makeover->look(), selectedGirl().fileNumber);
        Makeover::dressMakeUp(m_girl, makeover->look());
    }

    m_gameDone = set.root->getChildByName(names::node::gameDone);
    if (m_gameDone) {
        m_gameDone->setVisible(false);
        m_popupHome = m_gameDone->getChildByName(names::node::home1);
        m_replay = m_gameDone->getChildByName(names::node::replay);
        m_bookButton = engine::Sprite::create(kBookButtonPicture);
        if (m_bookButton) {
            m_bookButton->setPosition(kBookButtonSpot);
            m_bookButton->setName("popupBook");
            m_gameDone->addChild(m_bookButton, 1);
        }
    }
    m_mainGrid = set.root->getChildByName(names::node::mainGrid);
    if (m_mainGrid) m_mainGrid->setVisible(true);
    m_popupHomeEnabled = false;
    m_replayEnabled = false;

    buildItemGrid(
        m_grid, set.root, set.girl, [this] { showEndPopup(); }, &Makeover::recordClothes,
        ItemGridRows::kAccessoryCategory, accessoryChooser());
    LoadButton();
    return true;
}

// --- accessories ---

AccessoryKind GamePlaySceneDressUp::kindOfAccessory(int item) {
    if (item >= 5 && item <= 7) return AccessoryKind::Head;
    if ((item >= 8 && item <= 10) || item == 12) return AccessoryKind::Face;
    return AccessoryKind::Hair;
}

engine::Sprite* GamePlaySceneDressUp::accessorySkin(AccessoryKind kind) const {
    const char* path = Makeover::accessorySkinPath(kind);
    return m_girl && path ? dynamic_cast<engine::Sprite*>(m_girl->getChildByPath(path)) : nullptr;
}

void GamePlaySceneDressUp::keepAccessories() {
    if (Makeover* makeover = Makeover::ofSelectedGirl()) makeover->recordAccessories(m_accessories);
}

ItemGrid::Hooks::Chooser GamePlaySceneDressUp::accessoryChooser() {
    constexpr int category = ItemGridRows::kAccessoryCategory;
    return {
        .target = [this](int item) { return accessorySkin(kindOfAccessory(item)); },
        .takeOff =
            [this](int item) {
                const AccessoryKind kind = kindOfAccessory(item);
                const std::string picture = m_grid.bigPicture(category, item);
                if (m_accessories[static_cast<std::size_t>(kind)] != picture) return false;
                Makeover::tapAccessory(m_accessories, kind, picture);
                if (engine::Sprite* skin = accessorySkin(kind)) skin->setVisible(false);
                keepAccessories();
                return true;
            },
        .landed =
            [this](const std::string& picture) {
                // The grid has put the picture on the skin of its kind, over the one worn before.
                for (int item = 1; item <= kAccessoryItems; ++item) {
                    if (m_grid.bigPicture(category, item) != picture) continue;
                    Makeover::tapAccessory(m_accessories, kindOfAccessory(item), picture);
                    keepAccessories();
                    return;
                }
            },
    };
}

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
    engine::TimedChain::run(this, {
                                      {kGridInDelay,
                                       [this] {
                                           if (mainTimeline()) mainTimeline()->play(names::anim::gridIn, false);
                                       }},
                                      {kGridInDelay + kBlinkDelay,
                                       [this] {
                                           if (mainTimeline()) mainTimeline()->play(names::anim::Blink, true);
                                           m_grid.enableCategories();
                                       }},
                                  });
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
    if (m_popupHomeEnabled && hits(m_bookButton, touch.point)) {
        // Home in the book makes a fresh dress-up stage for the same girl, as replay does.
        leaveFor(&PictureBookScene::createFromDressUp, kPopupLeave);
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
    // The end popup's buttons are controls too: a child would tap them in her photo. Its ribbon
    // stays; the buttons show again only with the popup (they are its children).
    for (engine::Node* button : {m_popupHome, m_replay, static_cast<engine::Node*>(m_bookButton)})
        if (button) button->setVisible(visible);
    m_grid.holdHint(!visible);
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
    // The picture is taken on the next frame, before anything of the flash is drawn.
    PictureBook::takePicture([this, alive](const PictureBook::Taken& taken) {
        if (alive.expired()) return;
        m_keptPicture = taken.kept;
        onScreenShot(taken.ok, taken.detail);
    });
}

void GamePlaySceneDressUp::onScreenShot(bool succeeded, const std::string& detail) {
    if (succeeded) engine::log("the picture is saved: %s", detail.c_str());
    else engine::log("the picture could not be saved (%s): %s", kPictureFile, detail.c_str());
    if (succeeded && !isLeaving() && !m_keptPicture.empty()) {
        showPictureKept(m_keptPicture);
        return;
    }
    // Whatever the outcome, the stage is playable again.
    endCapture();
}

void GamePlaySceneDressUp::endCapture() {
    m_capturing = false;
    // An exit dialog opened meanwhile (a back key during the flash) keeps the gate closed; its own
    // close opens it again.
    const bool dialogOpen = exitDialog() && exitDialog()->isShown();
    if (!dialogOpen) enableSceneTouch();
    setControlsVisible(true);
}

void GamePlaySceneDressUp::showPictureKept(const std::string& picture) {
    playEffect(kFlashSound, false);
    const engine::Size design = engine::Director::instance().designSize();
    const engine::Vec2 middle{design.width / 2, design.height / 2};
    if (engine::ColorLayer* flash = engine::ColorLayer::create({255, 255, 255, Settings::flashOpacity(255)})) {
        flash->setName("cameraFlash");
        addChild(flash, kFlashZOrder);
        flash->runAction(
            engine::Sequence::create({engine::FadeOut::create(kFlashSeconds), engine::RemoveSelf::create()}));
    }
    // The kept picture, in the book's photo frame and as big as the screen, shrinks away to
    // where the book button stands on the end popup (in the layer's coordinates, as the popup
    // lies at the root's origin).
    engine::Sprite* frame = engine::Sprite::create(kFlyingFramePicture);
    engine::Sprite* copy = frame ? engine::Sprite::create(picture) : nullptr;
    if (frame && copy) {
        frame->setName("pictureCopy");
        const engine::Size size = copy->contentSize();
        const engine::Size box = PictureBookScene::kLargeBox;
        copy->setScale(size.width > 0 && size.height > 0 ? std::min(box.width / size.width, box.height / size.height)
                                                         : 1.0f);
        copy->setPosition(PictureBookScene::kLargeSpot);
        frame->addChild(copy, 1);
        // Held at the picture's centre, so the picture fills the screen at the start.
        const engine::Size framed = frame->contentSize();
        if (framed.width > 0 && framed.height > 0)
            frame->setAnchorPoint(
                {PictureBookScene::kLargeSpot.x / framed.width, PictureBookScene::kLargeSpot.y / framed.height});
        const float full = design.width / box.width;
        frame->setScale(full);
        frame->setPosition(middle);
        addChild(frame, kFlashZOrder - 1);
        frame->runAction(engine::Sequence::create({
            engine::Wait::create(kShrinkDelay),
            engine::EaseAction::create(
                engine::Spawn::create({engine::ScaleTo::create(kShrinkSeconds, full * kShrunkScale),
                                       engine::MoveTo::create(kShrinkSeconds, kBookButtonSpot)}),
                engine::EaseKind::CubicIn),
            engine::FadeOut::create(0.1f),
            engine::RemoveSelf::create(),
        }));
    }
    std::weak_ptr<int> alive = m_alive;
    engine::TimedChain::run(this, {
                                      {kShrinkDelay + kShrinkSeconds,
                                       [this, alive] {
                                           if (alive.expired()) return;
                                           if (m_bookButton && m_gameDone && m_gameDone->isVisible())
                                               scaleUpDown(m_bookButton, 0.15f, 1.2f, 1.0f);
                                           endCapture();
                                       }},
                                  });
}

} // namespace salon
