// Listeners: a touch listener delivers one touch at a time (it claims a touch by answering
// true on began); a keyboard listener gets key presses; an acceleration listener gets samples.
#pragma once

#include <functional>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/input/Events.h"

namespace engine {

class Node;

class EventListener : public Ref {
public:
    enum class Kind { Touch, Keyboard, Acceleration };
    explicit EventListener(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }

    // Set by the dispatcher.
    Node* node() const { return m_node; }
    int fixedPriority() const { return m_fixedPriority; }
    bool isRegistered() const { return m_registered; }
    bool isPaused() const { return m_paused; }

private:
    friend class EventDispatcher;
    Kind m_kind;
    bool m_enabled = true;
    Node* m_node = nullptr;
    int m_fixedPriority = 0;
    bool m_registered = false;
    bool m_paused = false;
};

class TouchListener : public EventListener {
public:
    static TouchListener* create();
    TouchListener() : EventListener(Kind::Touch) {}

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    // A claimed touch goes to no listener behind this one.
    void setSwallowTouches(bool swallow) { m_swallow = swallow; }
    bool swallowsTouches() const { return m_swallow; }

private:
    friend class EventDispatcher;
    bool m_swallow = false;
    std::vector<int> m_claimed;
};

class KeyboardListener : public EventListener {
public:
    static KeyboardListener* create();
    KeyboardListener() : EventListener(Kind::Keyboard) {}
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
};

class AccelerationListener : public EventListener {
public:
    static AccelerationListener* create(std::function<void(Acceleration*, Event*)> fn);
    AccelerationListener() : EventListener(Kind::Acceleration) {}
    std::function<void(Acceleration*, Event*)> onAcceleration;
};

} // namespace engine
