// Delivers input to listeners. Scene-graph listeners belong to a node and are asked front-most
// first (the reverse of drawing order) while their node is in the running scene; fixed-priority
// listeners are asked by ascending priority (negative ones before the scene graph, others after).
// Nothing is delivered while input is held (the runtime holds it while a scene change fades).
// The runtime tells the dispatcher which scene runs and whether input is held, through the two
// setters below: input needs nothing of the runtime above it.
#pragma once

#include <functional>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/input/EventListener.h"

namespace engine {

class Node;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class EventDispatcher {
public:
    void addListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void addListenerWithFixedPriority(EventListener* listener, int priority);
    void removeListener(EventListener* listener);
    void removeListenersForNode(const Node* node, bool recursive);
    // Every listener of every kind, the engine's own included.
    void removeAllListeners();
    void pauseListenersForNode(const Node* node);
    void resumeListenersForNode(const Node* node);
    std::size_t listenerCount() const;

    void dispatchTouch(TouchPhase phase, int touchId, Vec2 location);
    void dispatchKey(KeyCode key, bool pressed);
    void dispatchAcceleration(const Acceleration& sample);

    // The root whose tree orders the scene-graph listeners (the running scene), and whether
    // input is held now. Until set: no root (no scene-graph listener hears), never held.
    void setSceneRoot(std::function<Node*()> root) { m_sceneRoot = std::move(root); }
    void setInputHeldCheck(std::function<bool()> held) { m_inputHeld = std::move(held); }

    void setAccelerometerEnabled(bool enabled) { m_accelerometerEnabled = enabled; }
    bool isAccelerometerEnabled() const { return m_accelerometerEnabled; }

    // Touches currently down (id and state), for cancelling on scene teardown.
    bool hasActiveTouches() const { return !m_touches.empty(); }

private:
    std::vector<RefPtr<EventListener>> orderedListeners(EventListener::Kind kind) const;
    void compact();
    bool inputHeld() const { return m_inputHeld && m_inputHeld(); }

    std::vector<RefPtr<EventListener>> m_listeners;
    std::vector<RefPtr<Touch>> m_touches;
    int m_dispatching = 0;
    bool m_accelerometerEnabled = false;
    std::function<Node*()> m_sceneRoot;
    std::function<bool()> m_inputHeld;
};

} // namespace engine
