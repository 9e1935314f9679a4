// Delivers input to listeners. Scene-graph listeners belong to a node and are asked front-most
// first (the reverse of drawing order) while their node is in the running scene; fixed-priority
// listeners are asked by ascending priority (negative ones before the scene graph, others after).
// Nothing is delivered while the director holds input (a scene change is fading).
#pragma once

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

    void setAccelerometerEnabled(bool enabled) { m_accelerometerEnabled = enabled; }
    bool isAccelerometerEnabled() const { return m_accelerometerEnabled; }

    // Touches currently down (id and state), for cancelling on scene teardown.
    bool hasActiveTouches() const { return !m_touches.empty(); }

private:
    std::vector<RefPtr<EventListener>> orderedListeners(EventListener::Kind kind) const;
    void compact();

    std::vector<RefPtr<EventListener>> m_listeners;
    std::vector<RefPtr<Touch>> m_touches;
    int m_dispatching = 0;
    bool m_accelerometerEnabled = false;
};

} // namespace engine
