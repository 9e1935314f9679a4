// The concrete actions.
#include "engine/actions/Actions.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Node.h"
#include "engine/scene/ProgressTimer.h"

namespace engine {
namespace {
// Builds actions that are autoreleased on creation and read their start values from the node only
// when started. From then on, update(t) sets the node to a value computed from the start value and
// t, not from the last frame. Composites hold their children and drive them through update(t),
// starting and stopping them as their own progress passes. A call-back in a child may stop the
// whole composite, so each one looks at its own m_target after updating a child.
template <typename T>
T* finish(T* action) {
    action->autorelease();
    return action;
}
// Slack for float rounding, applied both to seconds and to progress, so a child at progress
// 0.999995 counts as finished.
constexpr float kEpsilon = 1e-5f;
} // namespace

// --- instant ---

CallBack* CallBack::create(std::function<void()> fn) {
    auto* a = new CallBack();
    a->m_fn = std::move(fn);
    return finish(a);
}
void CallBack::execute() {
    // Calling an empty std::function would throw, so an empty one is passed over.
    if (m_fn) {
        // The call-back may stop this very action (and free the closure's owner); keep a copy.
        auto fn = m_fn;
        RefPtr<CallBack> self(this);
        fn();
    }
}

Show* Show::create() { return finish(new Show()); }
void Show::execute() {
    if (m_target) m_target->setVisible(true);
}
Hide* Hide::create() { return finish(new Hide()); }
void Hide::execute() {
    if (m_target) m_target->setVisible(false);
}
RemoveSelf* RemoveSelf::create() { return finish(new RemoveSelf()); }
void RemoveSelf::execute() {
    if (m_target) m_target->removeFromParent(true);
}

// --- interval ---

Wait* Wait::create(float seconds) {
    auto* a = new Wait();
    // A negative length becomes 0, and such a wait is done at its first step.
    a->initWithDuration(seconds);
    return finish(a);
}

MoveTo* MoveTo::create(float seconds, Vec2 to) {
    auto* a = new MoveTo();
    a->initWithDuration(seconds);
    a->m_to = to;
    return finish(a);
}
MoveBy* MoveBy::create(float seconds, Vec2 delta) {
    auto* a = new MoveBy();
    a->initWithDuration(seconds);
    a->m_delta = delta;
    a->m_relative = true;
    return finish(a);
}
// The start position is read here, so a move built in advance begins wherever the node then
// stands. MoveBy arrives with m_delta already set; MoveTo derives it: from x 10 to x 30 gives 20,
// and t 0.5 puts the node at 20.
void MoveTo::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    m_from = target->position();
    if (!m_relative) m_delta = m_to - m_from;
}
// Writes an absolute position, so two moves running on one node do not add up: the later one in
// the frame wins.
void MoveTo::update(float t) {
    if (m_target) m_target->setPosition(m_from + m_delta * t);
}

ScaleTo* ScaleTo::create(float seconds, float scaleX, float scaleY) {
    auto* a = new ScaleTo();
    a->initWithDuration(seconds);
    a->m_toX = scaleX;
    a->m_toY = scaleY;
    return finish(a);
}
ScaleBy* ScaleBy::create(float seconds, float factorX, float factorY) {
    auto* a = new ScaleBy();
    a->initWithDuration(seconds);
    a->m_byX = factorX;
    a->m_byY = factorY;
    a->m_relative = true;
    return finish(a);
}
// A relative scale works out its goal anew at each start, so repeating it compounds: factor 2 on
// scale 1 ends at 2, then at 4.
void ScaleTo::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    m_fromX = target->scaleX();
    m_fromY = target->scaleY();
    if (m_relative) {
        m_toX = m_fromX * m_byX;
        m_toY = m_fromY * m_byY;
    }
}
void ScaleTo::update(float t) {
    if (m_target) m_target->setScale(m_fromX + (m_toX - m_fromX) * t, m_fromY + (m_toY - m_fromY) * t);
}

RotateTo* RotateTo::create(float seconds, float degrees) {
    auto* a = new RotateTo();
    a->initWithDuration(seconds);
    a->m_to = degrees;
    return finish(a);
}
RotateBy* RotateBy::create(float seconds, float degrees) {
    auto* a = new RotateBy();
    a->initWithDuration(seconds);
    a->m_by = degrees;
    a->m_relative = true;
    return finish(a);
}
// The turn is the plain difference in degrees, not the shorter way round: from 350 to 10 it passes
// 180 at the halfway point.
void RotateTo::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    m_from = target->rotation();
    if (m_relative) m_to = m_from + m_by;
}
void RotateTo::update(float t) {
    if (m_target) m_target->setRotation(m_from + (m_to - m_from) * t);
}

FadeTo* FadeTo::create(float seconds, std::uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithDuration(seconds);
    a->m_to = opacity;
    return finish(a);
}
// Starts from the node's present opacity, not from 0, so a node that is already opaque shows no
// change.
FadeIn* FadeIn::create(float seconds) {
    auto* a = new FadeIn();
    a->initWithDuration(seconds);
    a->m_to = 255;
    return finish(a);
}
FadeOut* FadeOut::create(float seconds) {
    auto* a = new FadeOut();
    a->initWithDuration(seconds);
    a->m_to = 0;
    return finish(a);
}
void FadeTo::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    m_from = target->opacity();
}
void FadeTo::update(float t) {
    if (!m_target) return;
    // An ease can push t past 1. From 0 to 255, t 1.02 gives about 260, which would wrap to 4 in
    // eight bits without the clamp.
    float value = std::clamp(m_from + (m_to - m_from) * t, 0.0f, 255.0f);
    m_target->setOpacity(static_cast<std::uint8_t>(std::lround(value)));
}

ProgressTo* ProgressTo::create(float seconds, float percentage) {
    auto* a = new ProgressTo();
    a->initWithDuration(seconds);
    a->m_to = percentage;
    return finish(a);
}
// On a node that is not a ProgressTimer the action still takes its time but changes nothing.
void ProgressTo::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    auto* timer = dynamic_cast<ProgressTimer*>(target);
    m_from = timer ? timer->percentage() : 0;
}
void ProgressTo::update(float t) {
    if (auto* timer = dynamic_cast<ProgressTimer*>(m_target)) timer->setPercentage(m_from + (m_to - m_from) * t);
}

// --- composites ---

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* a = new Sequence();
    float total = 0;
    // Null entries are skipped. Lengths 1, 0 and 2 give the starts 0, 1, 1 and a total of 3; the
    // lengths are read now, so a child must have its final duration before it is added.
    for (FiniteTimeAction* action : actions) {
        if (!action) continue;
        a->m_actions.emplace_back(action);
        a->m_starts.push_back(total);
        total += action->duration();
    }
    a->initWithDuration(total);
    return finish(a);
}

// Starts no child yet. Each is started when its time comes, so it reads the values its predecessor
// left on the node.
void Sequence::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    m_next = 0;
    m_nextStarted = false;
}

void Sequence::stop() {
    // Only the child at m_next can be running, and m_next lies past the end once all have
    // finished.
    if (m_next < m_actions.size() && m_nextStarted && m_actions[m_next]->isRunning()) m_actions[m_next]->stop();
    IntervalAction::stop();
}

// Children run strictly forwards: an ease that swings progress back moves the running child
// back, but finished children (and their call-backs) are never repeated.
void Sequence::update(float t) {
    // In a sequence of length 0 every child starts at 0, so t 1 maps to 0 and runs them all, while
    // a smaller t maps to -1 and runs none.
    const float time = m_duration > 0 ? t * m_duration : (t >= 1 ? 0.0f : -1.0f);
    Node* target = m_target;
    while (m_next < m_actions.size()) {
        FiniteTimeAction* child = m_actions[m_next].get();
        const float start = m_starts[m_next];
        const float length = child->duration();
        if (time + kEpsilon < start) break;
        if (!m_nextStarted) {
            child->startWithTarget(target);
            m_nextStarted = true;
        }
        // With lengths 1, 0 and 2 and t 0.5, time is 1.5: the first child finishes, the instant
        // one runs, and the third gets 0.25, all in one call.
        const float local = length > 0 ? (time - start) / length : 1.0f;
        if (local + kEpsilon >= 1.0f) {
            child->update(1.0f);
            if (!m_target) return; // a call-back stopped this sequence
            if (child->isRunning()) child->stop();
            // Moves on only after the child has ended, so a stop() made from within its update
            // still finds it as the current child.
            ++m_next;
            m_nextStarted = false;
            continue;
        }
        // The slack above lets a child start a touch early, which would make its progress slightly
        // negative.
        child->update(std::max(0.0f, local));
        break;
    }
}

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    auto* a = new Spawn();
    float longest = 0;
    for (FiniteTimeAction* action : actions) {
        if (!action) continue;
        a->m_actions.emplace_back(action);
        longest = std::max(longest, action->duration());
    }
    a->initWithDuration(longest);
    return finish(a);
}

void Spawn::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    // update() and stop() index m_finished, so it must match m_actions before either is called.
    m_finished.assign(m_actions.size(), false);
    for (auto& action : m_actions) action->startWithTarget(target);
}

void Spawn::stop() {
    for (std::size_t i = 0; i < m_actions.size(); ++i)
        if (!m_finished[i] && m_actions[i]->isRunning()) m_actions[i]->stop();
    IntervalAction::stop();
}

void Spawn::update(float t) {
    const float time = t * m_duration;
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        if (m_finished[i]) continue;
        FiniteTimeAction* child = m_actions[i].get();
        // Each child runs at its own pace: with lengths 1 and 2 and t 0.5, the first is at 1 and
        // the second at 0.5. A child of length 0 runs on the first update.
        const float local = child->duration() > 0 ? std::min(1.0f, time / child->duration()) : 1.0f;
        child->update(local);
        // If a call-back stopped this spawn, stop() has already ended the other children.
        if (!m_target) return;
        if (local + kEpsilon >= 1.0f) {
            if (child->isRunning()) child->stop();
            // A finished child gets no more updates, so an ease that swings back does not rewind
            // it.
            m_finished[i] = true;
        }
    }
}

Repeat* Repeat::create(FiniteTimeAction* inner, unsigned times) {
    auto* a = new Repeat();
    a->m_inner = inner;
    // Zero times is raised to one.
    a->m_times = std::max(1u, times);
    a->initWithDuration(inner ? inner->duration() * static_cast<float>(a->m_times) : 0);
    return finish(a);
}

void Repeat::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    m_completed = 0;
    if (m_inner) m_inner->startWithTarget(target);
}

void Repeat::stop() {
    if (m_inner && m_inner->isRunning()) m_inner->stop();
    IntervalAction::stop();
}

void Repeat::update(float t) {
    if (!m_inner) return;
    const float length = m_inner->duration();
    const float time = t * m_duration;
    // The slack keeps a round that ends a rounding error short from being missed. Rounds of length
    // 0 are all due at once, whatever t is.
    const unsigned reached = length > 0
                                 ? std::min(m_times, static_cast<unsigned>(std::floor((time + kEpsilon) / length)))
                                 : m_times;
    Node* target = m_target;
    // A long frame may pass several rounds. With rounds of 1 second and time 2.5, two are
    // completed here, each brought to its end so that its call-backs run, and the third then gets
    // 0.5.
    while (m_completed < reached) {
        m_inner->update(1.0f);
        if (!m_target) return;
        ++m_completed;
        if (m_inner->isRunning()) m_inner->stop();
        // The last round is not started again, which leaves the node at its end values.
        if (m_completed < m_times) m_inner->startWithTarget(target);
    }
    if (m_completed < m_times && length > 0)
        m_inner->update((time - static_cast<float>(m_completed) * length) / length);
}

RepeatForever* RepeatForever::create(IntervalAction* inner) {
    auto* a = new RepeatForever();
    a->m_inner = inner;
    return finish(a);
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    if (m_inner) m_inner->startWithTarget(target);
}

void RepeatForever::stop() {
    if (m_inner && m_inner->isRunning()) m_inner->stop();
    Action::stop();
}

void RepeatForever::step(float dt) {
    if (!m_inner) return;
    Node* target = m_target;
    m_inner->step(dt);
    // A call-back ended this action; restarting the inner one now would leave it running with
    // nobody to stop it.
    if (!m_target) return;
    if (m_inner->isDone()) {
        // Time beyond the end goes into the next round so that the loop does not drift: a 1 second
        // round at 1.25 restarts at 0.25. The overflow can be slightly negative, as isDone()
        // allows a small slack.
        double overflow = m_inner->elapsed() - m_inner->duration();
        if (m_inner->isRunning()) m_inner->stop();
        m_inner->startWithTarget(target);
        if (overflow > 0 && m_inner->duration() > 0) m_inner->step(static_cast<float>(overflow));
    }
}

} // namespace engine
