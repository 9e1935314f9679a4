// Scheduled calls.
#include "engine/runtime/Scheduler.h"

#include <algorithm>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace engine {

// Keeps timers in a vector in the order they were scheduled and fires the due ones from update.
// Removing a timer only flags it: it is skipped from then on and erased by the sweep that ends
// update, so indexes stay valid while callbacks schedule or unschedule. A target and key together
// name one live timer, and a null target marks a system call.
void Scheduler::schedule(Node* target, std::string key, Callback fn, float interval, int repeat, float delay,
                         bool paused) {
    for (Timer& timer : m_timers) {
        // The replaced timer is flagged and the new one goes to the end, so rescheduling also
        // changes its place in the run order.
        if (!timer.removed && timer.target == target && timer.key == key) timer.removed = true;
    }
    Timer timer;
    timer.target = target;
    timer.key = std::move(key);
    timer.fn = std::move(fn);
    timer.interval = std::max(0.0f, interval);
    timer.repeatsLeft = repeat;
    timer.delay = std::max(0.0f, delay);
    timer.paused = paused;
    m_timers.push_back(std::move(timer));
}

void Scheduler::unschedule(Node* target, std::string_view key) {
    for (Timer& timer : m_timers)
        if (timer.target == target && timer.key == key) timer.removed = true;
}

void Scheduler::unscheduleAllForTarget(Node* target) {
    for (Timer& timer : m_timers)
        if (timer.target == target) timer.removed = true;
}

void Scheduler::unscheduleAll() {
    for (Timer& timer : m_timers) timer.removed = true;
}

bool Scheduler::isScheduled(const Node* target, std::string_view key) const {
    return std::any_of(m_timers.begin(), m_timers.end(),
                       [&](const Timer& t) { return !t.removed && t.target == target && t.key == key; });
}

void Scheduler::pauseTarget(const Node* target) {
    // A paused timer gathers no elapsed time, so after resuming it still waits out what was left.
    for (Timer& timer : m_timers)
        if (timer.target == target) timer.paused = true;
}

void Scheduler::resumeTarget(const Node* target) {
    for (Timer& timer : m_timers)
        if (timer.target == target) timer.paused = false;
}

void Scheduler::scheduleSystem(std::string key, Callback fn) {
    schedule(nullptr, std::move(key), std::move(fn), 0, -1, 0, false);
}

void Scheduler::unscheduleSystem(std::string_view key) { unschedule(nullptr, key); }

void Scheduler::update(float dt) {
    m_updating = true;
    // Timers added by a callback lie beyond this count and first run in the next update.
    const std::size_t count = m_timers.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (m_timers[i].removed || m_timers[i].paused) continue;
        // Holds the node through its own callback, which may drop the last other reference to it.
        RefPtr<Node> keep(m_timers[i].target);
        Timer& timer = m_timers[i];
        timer.elapsed += dt;
        // The first run waits for the delay, later ones for the interval. With delay 1, interval 2
        // and repeat 1, the calls come at about 1 and 3 seconds, and the second one removes the
        // timer.
        float due = timer.started ? timer.interval : timer.delay;
        if (timer.interval == 0 && timer.started) due = 0;
        if (timer.elapsed + 1e-5f < due) continue;
        float passed = timer.elapsed;
        // Time beyond the due point is not carried over; the callback receives it in passed. A
        // timer fires at most once per update.
        timer.elapsed = 0;
        timer.started = true;
        bool last = timer.repeatsLeft == 0;
        if (timer.repeatsLeft > 0) --timer.repeatsLeft;
        // Flagged before the call, so isScheduled already answers false inside the last callback.
        if (last) timer.removed = true;
        Callback fn = timer.fn; // the vector may grow during the call
        fn(passed);
    }
    m_updating = false;
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(), [](const Timer& t) { return t.removed; }),
                   m_timers.end());
}

} // namespace engine
