// Input delivery in listener priority order.
#include "engine/input/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "engine/scene/Node.h"

namespace engine {

// The new listener is handed to the autorelease pool, so a caller that keeps it past the pool's
// next drain without registering it must retain it. Registration puts a counted reference in
// m_listeners.
TouchListener* TouchListener::create() {
    auto* listener = new TouchListener();
    listener->autorelease();
    return listener;
}

KeyboardListener* KeyboardListener::create() {
    auto* listener = new KeyboardListener();
    listener->autorelease();
    return listener;
}

// Takes the callback by value and moves it in, so the listener owns whatever the function
// captured.
AccelerationListener* AccelerationListener::create(std::function<void(Acceleration*, Event*)> fn) {
    auto* listener = new AccelerationListener();
    listener->onAcceleration = std::move(fn);
    listener->autorelease();
    return listener;
}

// Ties the listener's place in the order to where the node is drawn. A null argument or a listener
// that is already registered is ignored, so changing its node or priority means removing it first.
void EventDispatcher::addListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node || listener->m_registered) return;
    listener->m_node = node;
    listener->m_fixedPriority = 0;
    listener->m_registered = true;
    // A listener added to a node that is not running starts paused and stays silent until
    // resumeListenersForNode is called for that node.
    listener->m_paused = !node->isRunning();
    m_listeners.emplace_back(listener);
}

// Negative priorities are served before the scene's listeners, zero and above after them. With no
// node to wait for, the listener starts unpaused.
void EventDispatcher::addListenerWithFixedPriority(EventListener* listener, int priority) {
    if (!listener || listener->m_registered) return;
    listener->m_node = nullptr;
    listener->m_fixedPriority = priority;
    listener->m_registered = true;
    listener->m_paused = false;
    m_listeners.emplace_back(listener);
}

// Removal only clears the flag while a dispatch is running; the entry itself goes when the
// outermost dispatch compacts. The dispatch loops test the flag, so a listener removed by an
// earlier callback is skipped in the same event.
void EventDispatcher::removeListener(EventListener* listener) {
    if (!listener) return;
    listener->m_registered = false;
    if (!m_dispatching) compact();
}

void EventDispatcher::removeListenersForNode(const Node* node, bool recursive) {
    for (auto& listener : m_listeners)
        if (listener->m_node == node) listener->m_registered = false;
    // The children come after the loop above has finished, because each inner call may compact
    // m_listeners and that would invalidate an iteration still under way.
    if (recursive && node)
        for (const Node* child : node->children()) removeListenersForNode(child, true);
    if (!m_dispatching) compact();
}

void EventDispatcher::removeAllListeners() {
    for (auto& listener : m_listeners) listener->m_registered = false;
    if (!m_dispatching) compact();
}

// Only this node's own listeners are touched, not its children's. An event already being delivered
// works from a list made earlier, so the pause counts from the next one.
void EventDispatcher::pauseListenersForNode(const Node* node) {
    for (auto& listener : m_listeners)
        if (listener->m_node == node) listener->m_paused = true;
}

void EventDispatcher::resumeListenersForNode(const Node* node) {
    for (auto& listener : m_listeners)
        if (listener->m_node == node) listener->m_paused = false;
}

// Counts by flag, not by list size, since removed entries can linger during a dispatch. Paused and
// disabled listeners count too.
std::size_t EventDispatcher::listenerCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_listeners.begin(), m_listeners.end(), [](const auto& l) { return l->m_registered; }));
}

void EventDispatcher::compact() {
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                     [](const RefPtr<EventListener>& l) { return !l->m_registered; }),
                      m_listeners.end());
}

namespace {
// Drawing order of every node of the running scene: later means nearer the player.
void numberInDrawOrder(Node* node, std::unordered_map<const Node*, int>& order, int& counter) {
    if (!node) return;
    // The first loop stops at the first child with z of 0 or more, so it relies on the children
    // being sorted.
    node->sortChildrenIfNeeded();
    const auto& children = node->children();
    std::size_t i = 0;
    for (; i < children.size() && children[i]->localZOrder() < 0; ++i) numberInDrawOrder(children[i], order, counter);
    order[node] = counter++;
    for (; i < children.size(); ++i) numberInDrawOrder(children[i], order, counter);
}
} // namespace

// Builds a separate list of counted references, so callbacks may add or remove listeners without
// upsetting the loop or freeing one in use. Priorities -5, 3, 0 and -1 with nodes drawn 2nd and
// 7th come out as -5, -1, 7th, 2nd, 0, 3.
std::vector<RefPtr<EventListener>> EventDispatcher::orderedListeners(EventListener::Kind kind) const {
    std::vector<RefPtr<EventListener>> fixedBefore, sceneGraph, fixedAfter;
    for (const auto& listener : m_listeners) {
        if (!listener->m_registered || listener->m_paused || !listener->isEnabled() || listener->kind() != kind)
            continue;
        if (listener->m_node) {
            if (listener->m_node->isRunning()) sceneGraph.push_back(listener);
        } else if (listener->m_fixedPriority < 0) {
            fixedBefore.push_back(listener);
        } else {
            fixedAfter.push_back(listener);
        }
    }
    auto byPriority = [](const RefPtr<EventListener>& a, const RefPtr<EventListener>& b) {
        return a->m_fixedPriority < b->m_fixedPriority;
    };
    // Stable sorting keeps listeners of equal priority in the order they were registered.
    std::stable_sort(fixedBefore.begin(), fixedBefore.end(), byPriority);
    std::stable_sort(fixedAfter.begin(), fixedAfter.end(), byPriority);
    if (!sceneGraph.empty()) {
        std::unordered_map<const Node*, int> order;
        int counter = 0;
        numberInDrawOrder(m_sceneRoot ? m_sceneRoot() : nullptr, order, counter);
        auto rank = [&](const RefPtr<EventListener>& l) {
            auto it = order.find(l->m_node);
            // Rank -1 marks a node outside the tree under the scene root; its listeners are
            // dropped below. With no root, that is every scene listener.
            return it == order.end() ? -1 : it->second;
        };
        sceneGraph.erase(std::remove_if(sceneGraph.begin(), sceneGraph.end(),
                                        [&](const RefPtr<EventListener>& l) { return rank(l) < 0; }),
                         sceneGraph.end());
        // Descending, so the node drawn last, nearest the player, is asked first.
        std::stable_sort(sceneGraph.begin(), sceneGraph.end(),
                         [&](const auto& a, const auto& b) { return rank(a) > rank(b); });
    }
    std::vector<RefPtr<EventListener>> all;
    all.reserve(fixedBefore.size() + sceneGraph.size() + fixedAfter.size());
    all.insert(all.end(), fixedBefore.begin(), fixedBefore.end());
    all.insert(all.end(), sceneGraph.begin(), sceneGraph.end());
    all.insert(all.end(), fixedAfter.begin(), fixedAfter.end());
    return all;
}

// A touch is offered to listeners when it begins, and its later phases go only to those that
// claimed it. Input arriving while inputHeld() is true is dropped, not queued.
void EventDispatcher::dispatchTouch(TouchPhase phase, int touchId, Vec2 location) {
    if (inputHeld()) return;
    RefPtr<Touch> touch;
    auto found = std::find_if(m_touches.begin(), m_touches.end(), [&](const auto& t) { return t->id() == touchId; });
    if (phase == TouchPhase::Began) {
        // An id can still be listed if its end was dropped while input was held; the new touch
        // replaces it.
        if (found != m_touches.end()) m_touches.erase(found);
        touch = RefPtr<Touch>(new Touch(touchId, location));
        // The RefPtr took its own reference, so this gives up the one from new.
        touch->release();
        m_touches.push_back(touch);
    } else {
        if (found == m_touches.end()) return;
        touch = *found;
        touch->moveTo(location);
        // Ended and cancelled touches leave the list before any callback runs; the local reference
        // keeps the object alive until delivery is over.
        if (phase != TouchPhase::Moved) m_touches.erase(found);
    }

    ++m_dispatching;
    Event event(Event::Type::Touch);
    for (auto& base : orderedListeners(EventListener::Kind::Touch)) {
        if (!base->m_registered) continue;
        auto* listener = static_cast<TouchListener*>(base.get());
        auto claimed = std::find(listener->m_claimed.begin(), listener->m_claimed.end(), touchId);
        if (phase == TouchPhase::Began) {
            // A claim can be left from an earlier touch with this id whose end never reached the
            // listener, for example because it was paused.
            if (claimed != listener->m_claimed.end()) listener->m_claimed.erase(claimed);
            bool claims = listener->onTouchBegan && listener->onTouchBegan(touch.get(), &event);
            // The callback may have removed its own listener, which then must not claim or swallow
            // the touch.
            if (claims && listener->m_registered) {
                listener->m_claimed.push_back(touchId);
                if (listener->m_swallow) break;
            }
        } else {
            if (claimed == listener->m_claimed.end()) continue;
            // The claim is dropped before the handler runs, as the iterator may not survive what
            // the handler does.
            if (phase != TouchPhase::Moved) listener->m_claimed.erase(claimed);
            const auto& handler = phase == TouchPhase::Moved   ? listener->onTouchMoved
                                  : phase == TouchPhase::Ended ? listener->onTouchEnded
                                                               : listener->onTouchCancelled;
            if (handler) handler(touch.get(), &event);
            if (listener->m_swallow) break;
        }
        if (event.isStopped()) break;
    }
    --m_dispatching;
    // Callbacks can dispatch further events, so only the outermost call erases removed entries.
    if (!m_dispatching) compact();
}

void EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    if (inputHeld()) return;
    ++m_dispatching;
    Event event(Event::Type::Keyboard);
    for (auto& base : orderedListeners(EventListener::Kind::Keyboard)) {
        if (!base->m_registered) continue;
        auto* listener = static_cast<KeyboardListener*>(base.get());
        const auto& handler = pressed ? listener->onKeyPressed : listener->onKeyReleased;
        if (handler) handler(key, &event);
        if (event.isStopped()) break;
    }
    --m_dispatching;
    if (!m_dispatching) compact();
}

void EventDispatcher::dispatchAcceleration(const Acceleration& sample) {
    if (!m_accelerometerEnabled || inputHeld()) return;
    ++m_dispatching;
    Event event(Event::Type::Acceleration);
    // All listeners share this one copy: a change made by one is seen by the next, while the
    // caller's sample stays as it was.
    Acceleration copy = sample;
    for (auto& base : orderedListeners(EventListener::Kind::Acceleration)) {
        if (!base->m_registered) continue;
        auto* listener = static_cast<AccelerationListener*>(base.get());
        if (listener->onAcceleration) listener->onAcceleration(&copy, &event);
        if (event.isStopped()) break;
    }
    --m_dispatching;
    if (!m_dispatching) compact();
}

} // namespace engine
