// What the scene graph asks of the modules above it: the actions a node runs (actions), its
// scheduled calls (the runtime's scheduler), the input listeners it owns (input), the design size
// a scene or layer takes and a scene's physics world (physics). The scene graph knows them only
// through these interfaces, so that the chain of modules runs one way; the runtime installs their
// implementation when the program starts (engine/runtime/SceneServices.cpp).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {

class Action;
class Node;

// A scene's physics world as the scene sees it: made with the scene, stepped with the frame
// while the scene runs.
class SceneWorld {
public:
    virtual ~SceneWorld() = default;
    virtual void step(float dt) = 0;
};

// A node's physics body as the node sees it: told when it is given to a node or taken away, and
// when its node enters or leaves the running scene.
class NodeBody : public Ref {
public:
    virtual void attach(Node* node) = 0;
    virtual void detach() = 0;
    virtual void nodeEntered() = 0;
    virtual void nodeExited() = 0;
};

// The touch handlers of a listener a node owns (a menu's), given the touch's place in design
// points. The listener swallows the touches whose beginning it claims.
struct NodeTouchHandlers {
    std::function<bool(Vec2 location)> began;
    std::function<void(Vec2 location)> moved;
    std::function<void()> ended;
    std::function<void()> cancelled;
};

class NodeServices {
public:
    using Source = NodeServices& (*)();
    // Installed by the runtime before main; every node asks what the source gives at that moment.
    static void install(Source source);
    static NodeServices& get();

    // --- actions ---
    virtual void addAction(Action* action, Node* target, bool paused) = 0;
    virtual void removeAction(Action* action) = 0;
    virtual void removeActionByTag(int tag, const Node* target) = 0;
    virtual void removeAllActionsFromTarget(const Node* target) = 0;
    virtual Action* getActionByTag(int tag, const Node* target) = 0;
    virtual std::size_t runningActionCount(const Node* target) = 0;

    // --- scheduled calls ---
    virtual void schedule(Node* target, std::string key, std::function<void(float dt)> fn, float interval, int repeat,
                          float delay, bool paused) = 0;
    virtual void unschedule(Node* target, std::string_view key) = 0;
    virtual void unscheduleAllForTarget(Node* target) = 0;

    // --- listeners ---
    virtual void removeListenersForNode(const Node* node) = 0;
    // A touch listener (autoreleased, not yet heard): listen() gives it to a node, which hears it
    // in scene-graph order until it is removed or the node cleaned up.
    virtual Ref* newTouchListener(NodeTouchHandlers handlers) = 0;
    virtual void listen(Ref* listener, Node* node) = 0;
    virtual bool isListening(const Ref* listener) = 0;
    virtual void removeListener(Ref* listener) = 0;

    // --- a node entering or leaving the running scene: its actions, calls and listeners ---
    virtual void pauseTarget(const Node* target) = 0;
    virtual void resumeTarget(const Node* target) = 0;

    // --- scenes ---
    virtual Size designSize() = 0;
    virtual std::unique_ptr<SceneWorld> newPhysicsWorld() = 0;

protected:
    ~NodeServices() = default;
};

} // namespace engine
