// The stage frame: the parts every stage shares.
#include "game/app/StageLayer.h"

#include <utility>

#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/input/Events.h"
#include "engine/layout/Layout.h"
#include "engine/layout/Timeline.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/runtime/Director.h"
#include "engine/platform/Platform.h"
#include "engine/render/Texture.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "game/app/DragTool.h"
#include "game/app/EdgeBox.h"
#include "game/app/GirlChoice.h"
#include "game/app/ItemGrid.h"
#include "game/app/Makeover.h"
#include "game/app/Root.h"
#include "game/app/Settings.h"
#include "game/dialogs/exitMenu.h"

namespace salon {
namespace {
// The ad kind every stage shows or hides in its set-up.
constexpr int kStageAdKind = 1;

// The black cover lies wholly above the design area: its lower edge on the top edge.
constexpr engine::Vec2 kBlackCoverSpot{0, 960};
constexpr float kBlackCoverScaleX = 9.8f;
constexpr float kBlackCoverScaleY = 10.0f;
} // namespace

// The constructor only takes the row and the targets. Listeners, the ad call and the cover wait
// for initFrame, which can report a failure.
StageLayer::StageLayer(const StageFrame& frame, StageTargets targets) : m_frame(frame), m_targets(targets) {}

// A null scene gives null without a log line, while a missing layer is logged under the name of
// `type`. A null answer matters to leaveFor, which takes a null scene from its target as one that
// could not be made and keeps the current stage.
engine::Scene* StageLayer::holdOrDrop(engine::Scene* scene, engine::Layer* layer, const std::type_info& type) {
    if (!scene) return nullptr;
    if (!layer) {
        engine::log("%s could not be made: no scene", engine::readableTypeName(type).c_str());
        return nullptr;
    }
    scene->addChild(layer);
    return scene;
}

// --- set-up ---

bool StageLayer::initFrame() {
    // Tested first, so a layer whose base set-up fails leaves no listener registered, no ad call
    // made and the texture cache untouched.
    if (!Layer::init()) return false;
    // The previous stage's pictures go before this one loads its own.
    engine::TextureCache::instance().removeAll();
    registerListeners();

    switch (m_frame.adCall) {
    case AdCall::Show: Root::shared()->showAds(kStageAdKind); break;
    case AdCall::Hide: Root::shared()->hideAds(kStageAdKind); break;
    case AdCall::None: break;
    }

    m_blackCover = engine::Sprite::create(kBlackCoverPicture);
    // The cover is placed and scaled from its lower left corner, so the scale stretches it right
    // and up from (0, 960) and none of it reaches down into the design area.
    m_blackCover->setAnchorPoint({0, 0});
    m_blackCover->setScale(kBlackCoverScaleX, kBlackCoverScaleY);
    m_blackCover->setPosition(kBlackCoverSpot);
    m_blackCover->setName("blackCover");
    addChild(m_blackCover, kBlackCoverZOrder);

    m_busy = false;
    // The particle system is only made here; addFingerParticle adds it to the layer on entry. For
    // None the pointer stays empty, which is why later uses test it.
    switch (m_frame.finger) {
    case FingerParticle::Hearts: m_fingerParticle = engine::ParticleSystem::create(kTouchHearts); break;
    case FingerParticle::Sparkle: m_fingerParticle = engine::ParticleSystem::create(kTouchSparkle); break;
    case FingerParticle::None: break;
    }
    if (m_fingerParticle) m_fingerParticle->setName("fingerParticle");
    return true;
}

// Runs in the set-up and again from leaveFor when the next scene could not be made, because
// leaving has by then removed every listener. Whatever a stage needs to hear again after such a
// failed leave belongs here.
void StageLayer::registerListeners() {
    engine::EventDispatcher& dispatcher = engine::Director::instance().eventDispatcher();
    engine::Platform::setAccelerometerEnabled(true);
    dispatcher.addListenerWithSceneGraphPriority(
        engine::AccelerationListener::create(
            [this](engine::Acceleration* acceleration, engine::Event* event) { onAcceleration(acceleration, event); }),
        this);

    // A new listener each time: one that was removed inside a touch may still sit in the
    // dispatcher's list until that touch is delivered.
    m_touchListener = engine::TouchListener::create();
    m_touchListener->setSwallowTouches(true);
    m_touchListener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    m_touchListener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    m_touchListener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    m_touchListener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) { onTouchCancelled(t, e); };
    dispatcher.addListenerWithSceneGraphPriority(m_touchListener.get(), this);
}

// Gives null when the layout cannot be loaded. A missing timeline is no failure: the layout is
// returned standing still and mainTimeline() has to be tested before use. The layout is not added
// to the layer here: the caller does so, or onEnter does it for a layout still without a parent.
// m_layout holds the node, so the returned pointer is only borrowed.
engine::Node* StageLayer::loadLayout(std::string_view file) {
    m_layout = engine::Layout::loadNode(file);
    if (!m_layout) return nullptr;
    m_mainTimeline = engine::Layout::loadTimeline(file);
    if (m_mainTimeline) m_layout->runAction(m_mainTimeline);
    return m_layout.get();
}

// Does nothing when the button exists already or the stage's row gives it no place. In the second
// case m_homeButton stays null, and hits() answers false for it.
void StageLayer::addHomeButton() {
    if (m_homeButton || !m_frame.homeButton) return;
    m_homeButton = engine::Sprite::create(kHomePicture);
    m_homeButton->setPosition(*m_frame.homeButton);
    m_homeButton->setName("home");
    addChild(m_homeButton, kButtonZOrder);
}

void StageLayer::addNextButton() {
    if (m_nextButton || !m_frame.nextButton) return;
    m_nextButton = engine::Sprite::create(kNextPicture);
    m_nextButton->setPosition(*m_frame.nextButton);
    m_nextButton->setName("next");
    addChild(m_nextButton, kButtonZOrder);
}

// --- entry ---

void StageLayer::onEnter() {
    // The layout, the buttons, the finger particle and the exit dialog are tested before they are
    // added, so entering again does not add them twice. The loading overlay and enterStage have no
    // such test here and run at each entry. The base class's entry comes last, once the children
    // are in place.
    if (m_frame.loadingOverlay) loadInterAd(this, nullptr);
    if (m_layout && !m_layout->parent()) addChild(m_layout.get(), m_frame.layoutZOrder);
    addHomeButton();
    addNextButton();
    // After the layout: on the hair stages both sit at z-order 1, and the later one draws on top
    // (the layout's backdrop would hide the button).
    if (m_frame.soundButton && !soundMenu()) addSoundButton(*m_frame.soundButton, this);
    addFingerParticle();
    enterStage();
    addExitDialog();
    Layer::onEnter();
}

void StageLayer::addFingerParticle() {
    if (!m_fingerParticle || m_fingerParticle->parent()) return;
    m_fingerParticle->setPosition(kSparkleSpot);
    addChild(m_fingerParticle.get(), kFingerParticleZOrder);
    // The hearts wait for the first touch; the sparkle plays once at the centre as the stage enters.
    if (m_frame.finger == FingerParticle::Hearts) m_fingerParticle->stopSystem();
}

void StageLayer::addExitDialog() {
    // Called after enterStage, so the stage's own entry work is done before the dialog opens the
    // gate that onTouchBegan tests first.
    if (!m_frame.exitDialog || m_exitDialog) return;
    // Building the dialog opens the touch gate (closed by the title's "Play").
    m_exitDialog = exitMenu::createExitMenu(nullptr, this);
    if (!m_exitDialog) return;
    m_exitDialog->setName("exitDialog");
    // Set only where the row asks for it: the selection and picture book rows give 10, while
    // make-up and dress-up leave the dialog's global order alone.
    if (m_frame.exitDialog->globalZOrder) m_exitDialog->setGlobalZOrder(*m_frame.exitDialog->globalZOrder);
    addChild(m_exitDialog, m_frame.exitDialog->zOrder);
}

// --- touches ---

StageTouch StageLayer::touchAt(engine::Touch* touch, engine::Event* event) const {
    // Without a touch the event is still filled in and both points keep their defaults, so callers
    // need no null test of their own before reading them.
    StageTouch at;
    at.touch = touch;
    at.event = event;
    if (!touch) return at;
    // Touches arrive in design coordinates, y up: the world (GL) point.
    at.glPoint = touch->location();
    // The point in the layer's own space, the one to compare with the boxes of the layer's
    // children and to place the finger particle at. glPoint stays in world space.
    at.point = convertToNodeSpace(at.glPoint);
    return at;
}

// A null node is never hit, so stages without a home or next button need no special case.
// Visibility is not looked at; a caller that cares tests it itself, as wiggleIfIdle does.
bool StageLayer::hits(const engine::Node* node, engine::Vec2 point) {
    return node && node->boundingBox().containsPoint(point);
}

bool StageLayer::wiggleIfIdle(engine::Node* tool, engine::Vec2 point,
                              std::initializer_list<const char*> ownAnimations) const {
    if (!tool || !tool->isVisible() || !hits(tool, point)) return false;
    // A tool whose own animation is the main timeline's current one is not idle, and a wiggle on
    // top would move it twice. Without a main timeline there is nothing to compare and the tool
    // counts as idle.
    if (const engine::Timeline* main = mainTimeline())
        for (const char* own : ownAnimations)
            if (main->currentAnimation() == own) return false;
    return DragTool::wiggle(tool);
}

bool StageLayer::onTouchBegan(engine::Touch* touch, engine::Event* event) {
    if (!isSceneTouchEnable()) return false;
    // Both busy tests refuse the touch; the row only decides whether it is logged first. While the
    // grid slides in make-up, the touch passes this line, is logged, and stops at the second test
    // before any particle, sound or button.
    if (m_busy && !m_frame.busyTestedLate) return false;
    engine::log(" _ %d  _ e = %d", isSceneTouchEnable() ? 1 : 0, m_busy ? 1 : 0);
    const StageTouch at = touchAt(touch, event);
    if (m_busy) return false;

    if (m_fingerParticle) {
        m_fingerParticle->setPosition(at.point);
        Settings::burst(m_fingerParticle.get());
    }
    // Comes before the button tests, so on a button that leaves, stopAllEffect in leaveFor cuts
    // this sound off. The hair stages' home button, whose leave sound is null, therefore leaves in
    // silence.
    if (m_frame.touchSound) playEffect(kSelectionSound, false);

    // The buttons come before the stage's tools: a touch where both lie goes to the button.
    if (hits(m_homeButton, at.point)) {
        leaveFor(m_targets.home, m_frame.homeLeave);
        // Ends the touch even when leaveFor answered false. On the make-up and dress-up rows the
        // touch goes on instead; should it also hit the next button after a successful leave,
        // m_leaving turns the second leave down.
        if (m_frame.buttonsEndTouch) return false;
    }
    if (hits(m_nextButton, at.point)) {
        leaveFor(m_targets.next, m_frame.nextLeave);
        if (m_frame.buttonsEndTouch) return false;
    }
    // Easy touch starts following the finger only for touches that got past the gate, the busy
    // flag and the buttons, so tapped() in onTouchEnded speaks of a touch begun here.
    m_easy.began(at.point);
    return onStageTouchBegan(at);
}

void StageLayer::onTouchMoved(engine::Touch* touch, engine::Event* event) {
    const StageTouch at = touchAt(touch, event);
    // The finger hook and easy touch's own tracking come before the early return, so they see each
    // move even while easy touch is working a tool.
    onFingerMoved(at);
    m_easy.moved(at.point);
    // A tool that easy touch works has no finger to follow.
    if (EasyTouch::isWorking(this)) return;
    onStageTouchMoved(at);
}

void StageLayer::onTouchEnded(engine::Touch* touch, engine::Event* event) {
    const StageTouch at = touchAt(touch, event);
    onFingerLifted(at);
    if (EasyTouch::isWorking(this)) return;
    // The order of the tests matters: easyTap acts on the stage, so it is asked only when the
    // setting is on and the touch was a tap. If it finds nothing to do, the touch ends the
    // ordinary way below.
    if (EasyTouch::isOn() && m_easy.tapped() && easyTap(at.point)) return;
    onStageTouchEnded(at);
}

// --- leaving ---

bool StageLayer::leaveFor(SceneFactory target, const Leave& how) {
    // m_leaving is set only once the next scene exists. A failed leave can thus be tried again,
    // and beforeLeaving may run more than once in a stage's life; after a successful one, further
    // calls do nothing.
    if (m_leaving) return false;
    beforeLeaving();
    // Before the target exists: its set-up registers listeners of its own.
    engine::Director::instance().eventDispatcher().removeAllListeners();
    if (how.stopActions) stopAllActions();
    stopAllEffect();
    if (how.sound) playEffect(how.sound, false);

    // An empty target is treated like a factory that gave no scene: the stage stays and takes its
    // listeners back.
    engine::Scene* next = target ? target() : nullptr;
    if (!next) {
        engine::log("%s: the next scene could not be made; the stage stays",
                    engine::readableTypeName(typeid(*this)).c_str());
        registerListeners();
        // The dialog's listeners went with all the others, so it has to register them again as the
        // layer does, or its buttons would stay deaf.
        if (m_exitDialog) m_exitDialog->registerListeners();
        return false;
    }
    m_leaving = true;
    runScene(next);
    return true;
}

// The timeline runs on `timelineHost` when one is given, even if the girl's node is not found, so
// node and timeline have to be tested separately. No animation is chosen here; that is left to the
// caller.
StageLayer::BreathingGirl StageLayer::findGirl(const std::string& timelineFile, engine::Node* timelineHost) {
    BreathingGirl girl;
    girl.node = layout() ? layout()->getChildByName(selectedGirl().nodeName) : nullptr;
    engine::Node* host = timelineHost ? timelineHost : girl.node;
    if (host) {
        girl.timeline = engine::Layout::loadTimeline(timelineFile);
        if (girl.timeline) host->runAction(girl.timeline);
    }
    if (girl.node) girl.node->setVisible(true);
    return girl;
}

void StageLayer::parkStopped(std::initializer_list<engine::ParticleSystem*> systems, engine::Vec2 spot) {
    for (engine::ParticleSystem* system : systems) {
        // A system that already has a parent is left as it is, neither moved nor stopped, so
        // calling this again does not disturb one in use.
        if (!system || system->parent()) continue;
        system->setPosition(spot);
        addChild(system, kFingerParticleZOrder);
        system->stopSystem();
    }
}

void StageLayer::pulseNextButton() { scaleUpDown(nextButton(), kPulseStep, kPulseScale, kPulseRest); }

// --- the physics world ---

void StageLayer::setPhyWorld(engine::PhysicsWorld* world) {
    // Meant to be called once per stage, as each call adds another edge box. The box is added even
    // without a world; only the contact handlers need one.
    m_world = world;
    const engine::Size visible = engine::Director::instance().visibleSize();
    m_edgeBox = makeEdgeBoxNode(visible);
    addChild(m_edgeBox);
    if (!m_world) return;
    m_world->addContactListener({.onBegin = [this](const engine::PhysicsContact& c) { return onContactBegin(c); },
                                 .onPreSolve = [this](const engine::PhysicsContact& c) { return onContactPreSolve(c); },
                                 .onPostSolve = [this](const engine::PhysicsContact& c) { onContactPostSolve(c); },
                                 .onSeparate = {}},
                                this);
}

bool StageLayer::onContactBegin(const engine::PhysicsContact& /*contact*/) { return false; }
bool StageLayer::onContactPreSolve(const engine::PhysicsContact& /*contact*/) { return false; }
void StageLayer::onContactPostSolve(const engine::PhysicsContact& /*contact*/) {}

StageLayer::BreathingGirl StageLayer::showBreathingGirl(engine::Node* root, const char* fileSuffix,
                                                        std::string_view breathing) {
    BreathingGirl girl;
    const GirlChoice choice = selectedGirl();
    girl.node = root ? root->getChildByName(choice.nodeName) : nullptr;
    // Without the girl's node no timeline is loaded and both fields stay null. With the node but
    // no timeline she is still shown, only without breathing.
    if (!girl.node) return girl;
    girl.timeline = engine::Layout::loadTimeline(choice.girlFile(fileSuffix));
    if (girl.timeline) {
        girl.node->runAction(girl.timeline);
        // Set to the first frame while she may still be hidden, so she does not appear in some
        // other pose before the breathing starts.
        girl.timeline->gotoFrameAndPause(0);
    }
    girl.node->setVisible(true);
    if (girl.timeline) girl.timeline->play(breathing, true);
    return girl;
}

StageLayer::DressingSetUp StageLayer::setUpDressingStage(engine::PhysicsWorld* world, std::string_view layoutFile,
                                                         int zOrder, int startFrame, const char* girlFileSuffix,
                                                         std::string_view breathing) {
    // The result tells two failures apart: `made` false means the base set-up failed, while `made`
    // true with a null root means that only the layout is missing and the edge box and contact
    // handlers are already in place.
    DressingSetUp set;
    if (!initFrame()) return set;
    set.made = true;
    // The edge box and the pass-through contact handlers.
    setPhyWorld(world);
    set.root = loadLayout(layoutFile);
    if (!set.root) return set;
    // Added here at the caller's z-order, so onEnter finds a parent and does not apply the row's
    // layoutZOrder.
    addChild(set.root, zOrder);
    if (mainTimeline()) mainTimeline()->gotoFrameAndPause(startFrame);
    set.girl = showBreathingGirl(set.root, girlFileSuffix, breathing);
    return set;
}

void StageLayer::buildItemGrid(ItemGrid& grid, engine::Node* root, const BreathingGirl& girl,
                               std::function<void()> completed, KeepInMakeover keep, int choosingCategory,
                               ItemGrid::Hooks::Chooser chooser) {
    // The hooks hold this layer's pointer, so the grid must not call them after the layer is gone.
    // Sliding drives the busy flag, which makes onTouchBegan refuse new touches until the grid
    // reports that it has stopped.
    grid.build({.layer = this, .sound = this, .layout = root, .girl = girl.node, .girlTimeline = girl.timeline},
               {.slidingChanged = [this](bool sliding) { setBusy(sliding); },
                .completed = std::move(completed),
                .landed =
                    [keep](int category, const std::string& picture) {
                        // The makeover is looked up at each landing instead of being held from the
                        // build. `keep` names the member function that stores the item, so each
                        // stage can keep its own kind; without a makeover the landing is not
                        // recorded.
                        if (Makeover* makeover = Makeover::ofSelectedGirl()) (makeover->*keep)(category, picture);
                    },
                .choosingCategory = choosingCategory,
                .chooser = std::move(chooser)});
}

} // namespace salon
