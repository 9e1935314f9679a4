// The exit dialog of the back key.
#include "game/dialogs/exitMenu.h"

#include <new>

#include "engine/actions/TimedChain.h"
#include "engine/base/Log.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/layout/Layout.h"
#include "engine/layout/Timeline.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Menu.h"
#include "game/app/Flags.h"
#include "game/app/Language.h"

namespace salon {
namespace {
// Tags of the delayed writes a close leaves behind, so that opening again can cancel them.
constexpr int kGateReopenTag = 0xE1;
constexpr int kExitVisibleTag = 0xE2;
constexpr int kInputBlockTag = 0xE3;

engine::EventDispatcher& dispatcher() { return engine::Director::instance().eventDispatcher(); }

// The dialog draws above the stage's nodes: the global z-order goes on every node of a tree.
void setGlobalZOrderOfTree(engine::Node* node, float z) {
    if (!node) return;
    node->setGlobalZOrder(z);
    for (engine::Node* child : node->children()) setGlobalZOrderOfTree(child, z);
}

void placeCentred(engine::Node* node) {
    node->setPosition(exitMenu::kDialogSpot);
    node->setAnchorPoint({0.5f, 0.5f});
}

void stopEveryActionTagged(engine::Node* node, int tag) {
    while (node->getActionByTag(tag)) node->stopActionByTag(tag);
}
} // namespace

exitMenu* exitMenu::createExitMenu(engine::Menu* menu, engine::Layer* layer) {
    auto* dialog = new (std::nothrow) exitMenu();
    if (!dialog) return nullptr;
    if (!dialog->init(menu, layer)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

exitMenu* exitMenu::create(engine::Menu* menu, engine::Layer* layer) { return createExitMenu(menu, layer); }

exitMenu::~exitMenu() {
    if (m_keyListener && m_keyListener->isRegistered()) dispatcher().removeListener(m_keyListener.get());
}

bool exitMenu::init(engine::Menu* menu, engine::Layer* layer) {
    if (!Layer::init()) return false;
    engine::log("EM 1");
    m_ownerMenu = menu;
    m_ownerLayer = layer;
    engine::log("EM 2");

    m_isOnMain = Flags::isOnMain.get();
    engine::log("EM 3");
    const bool isOnLoading = Flags::isOnLoading.get();
    engine::log("EM 4");
    const bool pictureDownloaded = Flags::downloadExitImageComplete.get();
    engine::log("EM 5");
    engine::log("EM 6");
    if (m_isOnMain || isOnLoading) engine::log("EM 7");

    registerTouchListener();
    engine::log("EM 8");

    // Meant as a short guard after creation; the default layout below lifts it at once.
    m_inputBlocked = true;
    engine::Action* unblock = engine::TimedChain::run(this, {{kInputBlockSeconds, [this] { m_inputBlocked = false; }}});
    unblock->setTag(kInputBlockTag);
    engine::log("EM 9");

    (void)Flags::rulesExitMetaResponce.get();
    engine::log("EM 10");
    engine::log("EM 11");

    if (!pictureDownloaded) {
        engine::log("EM 13");
        loadDefault();
        engine::log("EM 14");
    } else {
        engine::log("EM 12");
    }
    return true;
}

void exitMenu::registerTouchListener() {
    m_touchListener = engine::TouchListener::create();
    m_touchListener->setSwallowTouches(true);
    m_touchListener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    dispatcher().addListenerWithSceneGraphPriority(m_touchListener.get(), this);
}

void exitMenu::registerKeyListener() {
    m_keyListener = engine::KeyboardListener::create();
    m_keyListener->onKeyReleased = [this](engine::KeyCode key, engine::Event* e) { onKeyReleased(key, e); };
    dispatcher().addListenerWithFixedPriority(m_keyListener.get(), kKeyListenerPriority);
}

void exitMenu::registerListeners() {
    // New listener objects: the removed ones may still sit in the dispatcher's list.
    registerTouchListener();
    if (m_defaultBuilt) registerKeyListener();
}

void exitMenu::loadDefault() {
    // The stage that adds the dialog starts with its touch gate open.
    if (!m_isOnMain) Flags::touchState.set(true);
    engine::log("EM 50");
    m_inputBlocked = false;
    m_dialogShown = false;
    engine::log("EM 51");
    registerKeyListener();
    m_defaultBuilt = true;
    engine::log("EM 52");

    m_dimOverlay = engine::Layout::loadNode(kDimLayoutFile);
    if (m_dimOverlay) {
        placeCentred(m_dimOverlay);
        addChild(m_dimOverlay, 0);
        setGlobalZOrderOfTree(m_dimOverlay, kDialogGlobalZOrder);
        m_dimOverlay->setVisible(false);
    }
    engine::log("EM 53");

    m_dialogRoot = engine::Layout::loadNode(kLayoutFile);
    if (m_dialogRoot) {
        placeCentred(m_dialogRoot);
        addChild(m_dialogRoot, 0);
        setGlobalZOrderOfTree(m_dialogRoot, kDialogGlobalZOrder);
    }
    engine::log("EM 54");

    m_dialogTimeline = m_dialogRoot ? engine::Layout::loadTimeline(kLayoutFile) : nullptr;
    if (m_dialogTimeline) {
        m_dialogRoot->runAction(m_dialogTimeline);
        m_dialogTimeline->gotoFrameAndPause(0);
    }
    engine::log("EM 55");

    m_panel = m_dialogRoot ? m_dialogRoot->getChildByName("text") : nullptr;
    m_yesButton = m_panel ? m_panel->getChildByName("yes") : nullptr;
    m_noButton = m_panel ? m_panel->getChildByName("no") : nullptr;
    // Right to left, "yes" and "no" change sides on the panel.
    if (m_panel) Language::mirrorForRightToLeft({m_yesButton, m_noButton}, m_panel->contentSize().width);
}

void exitMenu::onKeyReleased(engine::KeyCode key, engine::Event*) {
    if (key != engine::KeyCode::Back) return;
    if (!m_dialogShown) open();
    else close(true);
}

bool exitMenu::onTouchBegan(engine::Touch* touch, engine::Event*) {
    if (m_inputBlocked || !touch) return false;
    // The closed or closing panel stands off-screen, but its buttons answer only while it is open.
    if (!m_dialogShown || !m_panel) return false;
    const engine::Vec2 point = m_panel->convertToNodeSpace(touch->location());
    if (m_noButton && m_noButton->boundingBox().containsPoint(point)) close(false);
    else if (m_yesButton && m_yesButton->boundingBox().containsPoint(point)) quit();
    return false;
}

void exitMenu::open() {
    m_dialogShown = true;
    // A close just before left its delayed writes pending: they must not land under the open dialog.
    cancelPendingWrites();
    Flags::touchState.set(false);
    if (m_dialogTimeline) m_dialogTimeline->play("exitIn", false);
    if (m_dimOverlay) m_dimOverlay->setVisible(true);
    Flags::exitVisible.set(true);
    if (m_ownerMenu) m_ownerMenu->setEnabled(false);
}

void exitMenu::close(bool hideAtOnce) {
    m_dialogShown = false;
    engine::Action* reopen = engine::TimedChain::run(this, {{kGateReopenSeconds, [] { Flags::touchState.set(true); }}});
    reopen->setTag(kGateReopenTag);
    if (m_dialogTimeline) m_dialogTimeline->play("exitOut", false);
    if (m_dimOverlay) m_dimOverlay->setVisible(false);
    if (hideAtOnce) Flags::exitVisible.set(false);
    engine::Action* hidden = engine::TimedChain::run(this,
                                                     {{kExitVisibleSeconds, [] { Flags::exitVisible.set(false); }}});
    hidden->setTag(kExitVisibleTag);
    if (m_ownerMenu) m_ownerMenu->setEnabled(true);
}

void exitMenu::quit() {
    // The touch gate stays closed in the store; the next launch opens it.
    Flags::exitVisible.set(false);
    engine::Director::instance().end();
}

void exitMenu::cancelPendingWrites() {
    stopEveryActionTagged(this, kGateReopenTag);
    stopEveryActionTagged(this, kExitVisibleTag);
}

} // namespace salon
