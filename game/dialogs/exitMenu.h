// The exit dialog of the back key: a small layer that the selection, make-up and dress-up stages
// add to themselves in their entry. The first back key slides in a question panel over a dim
// overlay and closes the stage's touch gate; a second back key, or "no", takes the panel away and
// reopens the gate 1.5 s later; "yes" ends the application.
//
//   // in the stage's entry:
//   m_exitDialog = exitMenu::createExitMenu(nullptr, this);   // opens the touch gate
//   addChild(m_exitDialog, 30);
//
// The stage never asks the dialog anything: while the dialog is open the stored gate
// ("touchState") is closed, and the stage's own touch handler refuses every touch. The dialog
// claims no touch itself, so each touch also reaches the stage. "yes" and "no" answer only while
// the dialog is open, and opening cancels a gate reopen still pending from an earlier close, so
// the gate never opens under an open dialog. Flags: "touchState", "exitVisible"; read at
// creation: "isOnMain", "isOnLoading", "downloadExitImageComplete", "rulesExitMetaResponce".
// Diagnostics "EM 1" … "EM 14" (creation) and "EM 50" … "EM 55" (default layout). Main thread only.
#pragma once

#include "engine/base/Ref.h"
#include "engine/input/Events.h"
#include "engine/scene/Layer.h"

namespace engine {
class KeyboardListener;
class Menu;
class Node;
class Timeline;
class TouchListener;
} // namespace engine

namespace salon {

class exitMenu : public engine::Layer {
public:
    static constexpr const char* kLayoutFile = "exitMenu.csb";
    static constexpr const char* kDimLayoutFile = "Armatures/black.csb";
    static constexpr int kKeyListenerPriority = 3;
    static constexpr float kGateReopenSeconds = 1.5f;
    static constexpr float kExitVisibleSeconds = 0.1f;
    static constexpr float kInputBlockSeconds = 1.0f;
    // Above every node of the stage that keeps the default global z-order 0.
    static constexpr float kDialogGlobalZOrder = 2.0f;
    static constexpr engine::Vec2 kDialogSpot{320, 480};

    // None when the layer could not be set up; otherwise autoreleased. `menu` (may be none) is
    // disabled while the dialog is open; `layer` is the stage that owns the dialog.
    static exitMenu* createExitMenu(engine::Menu* menu, engine::Layer* layer);
    static exitMenu* create(engine::Menu* menu, engine::Layer* layer);
    ~exitMenu() override;

    bool init(engine::Menu* menu, engine::Layer* layer);
    // The default layout: opens the gate (unless "isOnMain"), the key listener, the dim overlay,
    // the panel and its timeline held on frame 0.
    void loadDefault();

    // The back key opens a closed dialog and closes an open one; other keys are ignored.
    void onKeyReleased(engine::KeyCode key, engine::Event* event);
    // "no" closes, "yes" quits, both only while the dialog is open. Never claims the touch.
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onEnterTransitionDidFinish() override {}
    void exitEventHandler(engine::Node* /*sender*/) {}

    // After every listener was removed by a scene change that could not be made.
    void registerListeners();

    bool isShown() const { return m_dialogShown; }
    bool isInputBlocked() const { return m_inputBlocked; }
    engine::Layer* ownerLayer() const { return m_ownerLayer; }
    engine::Node* dialogRoot() const { return m_dialogRoot; }
    engine::Node* dimOverlay() const { return m_dimOverlay; }
    engine::Node* panel() const { return m_panel; }
    engine::Node* yesButton() const { return m_yesButton; }
    engine::Node* noButton() const { return m_noButton; }
    engine::Timeline* dialogTimeline() const { return m_dialogTimeline; }

private:
    exitMenu() = default;
    using engine::Layer::init;

    void registerTouchListener();
    void registerKeyListener();
    void open();
    // The back key also writes "exitVisible" false at once; "no" only after 0.1 s.
    void close(bool hideAtOnce);
    void quit();
    void cancelPendingWrites();

    engine::Menu* m_ownerMenu = nullptr;
    engine::Layer* m_ownerLayer = nullptr;
    engine::Node* m_dialogRoot = nullptr;
    engine::Timeline* m_dialogTimeline = nullptr;
    engine::Node* m_dimOverlay = nullptr;
    engine::Node* m_panel = nullptr;
    engine::Node* m_yesButton = nullptr;
    engine::Node* m_noButton = nullptr;
    bool m_dialogShown = false;
    bool m_inputBlocked = false;
    bool m_isOnMain = false;
    bool m_defaultBuilt = false;
    engine::RefPtr<engine::TouchListener> m_touchListener;
    // Not tied to a node: removed by hand when the dialog goes.
    engine::RefPtr<engine::KeyboardListener> m_keyListener;
};

} // namespace salon
