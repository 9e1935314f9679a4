// What the runtime gives the modules below it, installed before main: the scene graph's node
// services (the director's action manager, scheduler and event dispatcher, the design size, a
// physics world for a scene that asks for one) and platform's accelerometer switch. The lower
// modules never name the director; this file is the one place that joins them to it. Every
// program that links engine_core links the runtime whole (engine/CMakeLists.txt), so this
// installation is always there, and the director is still made at its first use.
#include <utility>

#include "engine/actions/ActionManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Platform.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/Scheduler.h"
#include "engine/scene/NodeServices.h"

namespace engine {
namespace {

class DirectorServices final : public NodeServices {
public:
    void addAction(Action* action, Node* target, bool paused) override { actions().addAction(action, target, paused); }
    void removeAction(Action* action) override { actions().removeAction(action); }
    void removeActionByTag(int tag, const Node* target) override { actions().removeActionByTag(tag, target); }
    void removeAllActionsFromTarget(const Node* target) override { actions().removeAllActionsFromTarget(target); }
    Action* getActionByTag(int tag, const Node* target) override { return actions().getActionByTag(tag, target); }
    std::size_t runningActionCount(const Node* target) override { return actions().runningActionCount(target); }

    void schedule(Node* target, std::string key, std::function<void(float dt)> fn, float interval, int repeat,
                  float delay, bool paused) override {
        Director::instance().scheduler().schedule(target, std::move(key), std::move(fn), interval, repeat, delay,
                                                  paused);
    }
    void unschedule(Node* target, std::string_view key) override {
        Director::instance().scheduler().unschedule(target, key);
    }
    void unscheduleAllForTarget(Node* target) override {
        Director::instance().scheduler().unscheduleAllForTarget(target);
    }

    void removeListenersForNode(const Node* node) override { dispatcher().removeListenersForNode(node, false); }
    Ref* newTouchListener(NodeTouchHandlers handlers) override {
        TouchListener* listener = TouchListener::create();
        listener->setSwallowTouches(true);
        if (handlers.began)
            listener->onTouchBegan = [began = std::move(handlers.began)](Touch* touch, Event*) {
                return began(touch->location());
            };
        if (handlers.moved)
            listener->onTouchMoved = [moved = std::move(handlers.moved)](Touch* touch, Event*) {
                moved(touch->location());
            };
        if (handlers.ended) listener->onTouchEnded = [ended = std::move(handlers.ended)](Touch*, Event*) { ended(); };
        if (handlers.cancelled)
            listener->onTouchCancelled = [cancelled = std::move(handlers.cancelled)](Touch*, Event*) { cancelled(); };
        return listener;
    }
    void listen(Ref* listener, Node* node) override {
        dispatcher().addListenerWithSceneGraphPriority(static_cast<EventListener*>(listener), node);
    }
    bool isListening(const Ref* listener) override {
        return static_cast<const EventListener*>(listener)->isRegistered();
    }
    void removeListener(Ref* listener) override { dispatcher().removeListener(static_cast<EventListener*>(listener)); }

    // The order of the three is the order a node's enter and exit have always had.
    void pauseTarget(const Node* target) override {
        actions().pauseTarget(target);
        Director::instance().scheduler().pauseTarget(target);
        dispatcher().pauseListenersForNode(target);
    }
    void resumeTarget(const Node* target) override {
        actions().resumeTarget(target);
        Director::instance().scheduler().resumeTarget(target);
        dispatcher().resumeListenersForNode(target);
    }

    Size designSize() override { return Director::instance().designSize(); }
    std::unique_ptr<SceneWorld> newPhysicsWorld() override { return std::make_unique<PhysicsWorld>(); }

private:
    static ActionManager& actions() { return Director::instance().actionManager(); }
    static EventDispatcher& dispatcher() { return Director::instance().eventDispatcher(); }
};

NodeServices& directorServices() {
    static DirectorServices services;
    return services;
}

void switchAccelerometer(bool enabled) { Director::instance().eventDispatcher().setAccelerometerEnabled(enabled); }

[[maybe_unused]] const bool g_installed = [] {
    NodeServices::install(&directorServices);
    Platform::setAccelerometerSwitch(&switchAccelerometer);
    return true;
}();

} // namespace
} // namespace engine
