// The title scene.
#include "game/scenes/MainMenu.h"

#include <new>

#include "engine/actions/TimedChain.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/layout/Layout.h"
#include "engine/layout/Timeline.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/runtime/Director.h"
#include "engine/platform/Platform.h"
#include "engine/render/Texture.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/app/EdgeBox.h"
#include "game/app/Flags.h"
#include "game/app/Root.h"
#include "game/app/Settings.h"
#include "game/dialogs/GrownUpCheck.h"
#include "game/dialogs/ParentsCorner.h"
#include "game/scenes/GamePlaySceneLevelSelection.h"
#include "game/scenes/PictureBookScene.h"

namespace salon {
namespace {
constexpr engine::Vec2 kSoundButtonSpot{65, 100};
constexpr engine::Vec2 kTouchHeartsSpot{480, 320};
// The hearts draw over the layout at 0 and over the cog, which takes this value less one.
constexpr int kTouchHeartsZOrder = 6;
constexpr int kLayoutZOrder = 0;

// Ties a girl's child node in the title layout to the file her idle timeline comes from. Only the
// timeline is read from that file; the node itself is already part of the title layout.
struct GirlSlot {
    const char* node;
    const char* layout;
};
// The order must match the two member arrays in loadTitleLayout, which are filled by the same
// index.
constexpr GirlSlot kGirls[] = {{"girl1", "char1.csb"}, {"FileNode_2", "char2.csb"}, {"FileNode_3", "char3.csb"}};

// Whether a touch point (layer coordinates) falls in a node's box. An empty box (the more-apps
// button at scale 0) holds no point, not even its own corner.
bool hits(const engine::Node* node, engine::Vec2 point) {
    // A button absent from the layout is a null pointer here and simply never hit, so callers need
    // no test of their own.
    if (!node) return false;
    const engine::Rect box = node->boundingBox();
    return box.size.width > 0 && box.size.height > 0 && box.containsPoint(point);
}
} // namespace

const char* MainMenu::moreAppsLink() { return SALON_MORE_APPS_LINK; }

// The result is null only when the scene itself fails. If the layer fails, the caller still gets a
// scene, an empty one.
engine::Scene* MainMenu::createScene() {
    engine::Scene* scene = engine::Scene::createWithPhysics();
    if (!scene) return nullptr;
    // A layer that failed to build is left out rather than added as nothing.
    if (MainMenu* layer = create()) scene->addChild(layer);
    return scene;
}

// Allocation and set-up are separate steps. A layer whose init fails is deleted directly, because
// it has not yet been handed to the autorelease pool; one that succeeds must be added to a parent
// to stay alive.
MainMenu* MainMenu::create() {
    auto* layer = new (std::nothrow) MainMenu();
    if (!layer) return nullptr;
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// Prepares everything, but leaves the layout, the hearts and the cog out of the scene graph until
// onEnter. The purge comes before the title loads its own pictures, and loadTitleLayout must run
// before the buttons are looked up in it.
bool MainMenu::init() {
    if (!Layer::init()) return false;
    engine::TextureCache::instance().removeAll();
    Root::shared()->hideAds(1);
    Flags::bannerAllowed.set(true);
    m_busy = false;
    buildEdgeBox();
    registerListeners();
    m_touchHearts = engine::ParticleSystem::create(kTouchHearts);
    loadTitleLayout();
    playbackGroundMusic(kMusicTrack);

    m_playButton = m_titleLayout ? m_titleLayout->getChildByName("Play") : nullptr;
    m_bookButton = m_titleLayout ? m_titleLayout->getChildByName("book") : nullptr;
    // Neither button has a role on the title yet; no title animation reveals them.
    m_moreAppsButton = m_titleLayout ? m_titleLayout->getChildByName("MoreApps") : nullptr;
    if (m_moreAppsButton) {
        m_moreAppsButton->setVisible(false);
        // The touch test looks at the box and not at visibility, so it is the zero scale, giving
        // an empty box, that keeps a hidden button from being hit.
        m_moreAppsButton->setScale(0);
    }
    m_rateNode = m_titleLayout ? m_titleLayout->getChildByName("rate") : nullptr;
    if (m_rateNode) {
        m_rateNode->setVisible(false);
        m_rateNode->setScale(0);
    }
    return true;
}

// The box is as wide as the visible area and 200 points taller: a visible 640 x 960 gives a box of
// 640 x 1160. The layer owns the holder node, and m_edgeBox only points at its body.
void MainMenu::buildEdgeBox() {
    const engine::Size visible = engine::Director::instance().visibleSize();
    const engine::Size box{visible.width, visible.height + kEdgeBoxExtraHeight};
    engine::Node* holder = makeEdgeBoxNode(box);
    m_edgeBox = holder->physicsBody();
    addChild(holder);
}

// Called by init, and again by onTouchBegan when the book could not be made, since that path has
// already removed every listener. Both listeners are tied to this layer's place in the scene
// graph.
void MainMenu::registerListeners() {
    engine::EventDispatcher& dispatcher = engine::Director::instance().eventDispatcher();
    engine::Platform::setAccelerometerEnabled(true);
    dispatcher.addListenerWithSceneGraphPriority(
        engine::AccelerationListener::create(
            [this](engine::Acceleration* acceleration, engine::Event* event) { onAcceleration(acceleration, event); }),
        this);

    engine::TouchListener* touches = engine::TouchListener::create();
    // A touch that onTouchBegan accepts goes no further to listeners behind this one.
    touches->setSwallowTouches(true);
    touches->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    touches->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    touches->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    touches->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) { onTouchCancelled(t, e); };
    dispatcher.addListenerWithSceneGraphPriority(touches, this);
}

// Without the layout the girls and timelines stay null, and the rest of the title copes with that
// by testing its pointers.
void MainMenu::loadTitleLayout() {
    m_titleLayout = engine::Layout::loadNode(kLayoutFile);
    if (!m_titleLayout) return;
    m_titleLayout->setPosition(0, 0);
    m_titleTimeline = engine::Layout::loadTimeline(kLayoutFile);
    if (m_titleTimeline) {
        m_titleLayout->runAction(m_titleTimeline);
        // The layout waits on its first frame until the intro starts in
        // onEnterTransitionDidFinish.
        m_titleTimeline->gotoFrameAndPause(0);
    }

    // Addresses of the members, so that the loop can fill each girl and her timeline by index.
    engine::Node** girls[] = {&m_firstGirl, &m_secondGirl, &m_thirdGirl};
    engine::Timeline** timelines[] = {&m_firstGirlTimeline, &m_secondGirlTimeline, &m_thirdGirlTimeline};
    for (std::size_t i = 0; i < std::size(kGirls); ++i) {
        engine::Node* girl = m_titleLayout->getChildByName(kGirls[i].node);
        *girls[i] = girl;
        // One missing girl or timeline is passed over, and the others still idle.
        if (!girl) continue;
        engine::Timeline* idle = engine::Layout::loadTimeline(kGirls[i].layout);
        *timelines[i] = idle;
        if (!idle) continue;
        girl->runAction(idle);
        idle->play("ani1", true);
    }
}

// Puts what init prepared into the scene graph, then runs the base entry last, when the children
// are in place.
void MainMenu::onEnter() {
    addSoundButton(kSoundButtonSpot, this);
    if (m_touchHearts) {
        m_touchHearts->setPosition(kTouchHeartsSpot);
        addChild(m_touchHearts.get(), kTouchHeartsZOrder);
        // No hearts show until a touch sets off a burst.
        m_touchHearts->stopSystem();
    }
    if (m_titleLayout) addChild(m_titleLayout.get(), kLayoutZOrder);
    // The test keeps a second entry from making a second cog.
    if (!m_parentsButton) {
        m_parentsButton = engine::Sprite::create(kParentsButtonPicture);
        if (m_parentsButton) {
            m_parentsButton->setPosition(kParentsButtonSpot);
            m_parentsButton->setName("parentsButton");
            addChild(m_parentsButton, kTouchHeartsZOrder - 1);
        }
    }
    Layer::onEnter();
}

void MainMenu::onEnterTransitionDidFinish() {
    // The children are not told: the intro is the title's own.
    engine::Timeline* title = m_titleTimeline;
    // The first step plays "ani1" once and the second leaves "ani2" looping. The steps hold the
    // timeline pointer itself, which may be null if the layout had none.
    engine::TimedChain::run(this, {
                                      {1.0f,
                                       [title] {
                                           if (title) title->play("ani1", false);
                                       }},
                                      {2.0f,
                                       [title] {
                                           if (title) title->play("ani2", true);
                                       }},
                                  });
}

// Tests the gate and the ad flag first, then the buttons in a fixed order, of which the first hit
// wins. Returning false gives the touch up, so no move or end follows for it.
bool MainMenu::onTouchBegan(engine::Touch* touch, engine::Event*) {
    m_busy = Flags::isAdShowing.get();
    if (!isSceneTouchEnable()) return false;
    if (m_busy) return false;
    engine::log(" _ %d  _ e = %d", isSceneTouchEnable() ? 1 : 0, m_busy ? 1 : 0);

    // The hearts are children of this layer, so the screen location has to be turned into layer
    // coordinates before it can place them.
    const engine::Vec2 point = convertToNodeSpace(touch->location());
    if (m_touchHearts) {
        m_touchHearts->setPosition(point);
        Settings::burst(m_touchHearts.get());
    }

    // The order matters: the next scene is built inside the runScene call, and its set-up
    // registers listeners, so clearing them any later would take the new ones away too.
    if (hits(m_playButton, point)) {
        stopAllEffect();
        // The selection stage registers its own listeners in its set-up, below.
        engine::Director::instance().eventDispatcher().removeAllListeners();
        // From here the title refuses further touches, so "Play" cannot start a second change of
        // scene. The selection stage opens the gate again on its entry.
        disableSceneTouch();
        if (m_titleTimeline) m_titleTimeline->play("Play", false);
        playEffect(kButtonSound, false);
        runScene(GamePlaySceneLevelSelection::createScene());
        return true;
    }
    if (hits(m_bookButton, point)) {
        // The book registers its own listeners in its set-up, so the title's go first; the
        // gate stays open. A book that cannot be made leaves the title as it was.
        stopAllEffect();
        engine::Director::instance().eventDispatcher().removeAllListeners();
        // The book is built before the click sound and the scene change, so a null result can
        // still be answered by putting the title's listeners back.
        engine::Scene* book = PictureBookScene::createFromTitle();
        if (!book) {
            registerListeners();
            return false;
        }
        playEffect(kButtonSound, false);
        runScene(book);
        return true;
    }
    if (hits(m_parentsButton, point)) {
        askForParentsCorner();
        return true;
    }
    if (hits(m_moreAppsButton, point)) {
        stopAllEffect();
        playEffect(kButtonSound, false);
        engine::Platform::openUrl(moreAppsLink());
        return true;
    }
    // A touch on no button is accepted as well; otherwise the hearts would not follow the finger
    // or stop when it lifts.
    return true;
}

// The settings are for grown-ups: a child reaches them only by answering the product in words.
void MainMenu::askForParentsCorner() {
    // Only one of the two can be up at a time, so repeated taps on the cog do not stack dialogs.
    if (m_grownUpCheck || m_parentsCorner) return;
    playEffect(kButtonSound, false);
    m_grownUpCheck = GrownUpCheck::create(
        this,
        [this](GrownUpCheck::Outcome outcome) {
            // Cleared for every outcome, so that the cog answers again after a failed or abandoned
            // check. The corner's own callback does the same for m_parentsCorner when it closes.
            m_grownUpCheck = nullptr;
            if (outcome != GrownUpCheck::Outcome::Passed) return;
            m_parentsCorner = ParentsCorner::create(this, [this] { m_parentsCorner = nullptr; });
            if (m_parentsCorner) addChild(m_parentsCorner, ParentsCorner::kZOrder);
        },
        GrownUpCheck::kParentsPanelPicture);
    if (m_grownUpCheck) addChild(m_grownUpCheck, GrownUpCheck::kZOrder);
}

void MainMenu::onTouchMoved(engine::Touch* touch, engine::Event*) {
    if (m_touchHearts) m_touchHearts->setPosition(convertToNodeSpace(touch->location()));
}

// Ends the emission that the touch's burst began. A cancelled touch takes the same path, so the
// hearts do not run on.
void MainMenu::onTouchEnded(engine::Touch*, engine::Event*) {
    if (m_touchHearts) m_touchHearts->stopSystem();
}

void MainMenu::onTouchCancelled(engine::Touch* touch, engine::Event* event) { onTouchEnded(touch, event); }

void MainMenu::onAcceleration(engine::Acceleration*, engine::Event*) {}

} // namespace salon
