// Base behaviour of actions: start, step and stop.
#include "engine/actions/Action.h"

#include <algorithm>

namespace engine {
namespace {
// Elapsed time is summed from 1/30 s steps; treat a hair's breadth short of the end as the end.
constexpr double kTimeEpsilon = 1e-5;
} // namespace

void Action::startWithTarget(Node* target) {
    m_target = target;
    m_originalTarget = target;
}

void Action::stop() { m_target = nullptr; }

bool IntervalAction::initWithDuration(float duration) {
    m_duration = std::max(0.0f, duration);
    return true;
}

void IntervalAction::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    m_elapsed = 0;
}

void IntervalAction::step(float dt) {
    m_elapsed += dt;
    float t = 1.0f;
    if (m_duration > 0 && m_elapsed + kTimeEpsilon < m_duration)
        t = static_cast<float>(std::clamp(m_elapsed / m_duration, 0.0, 1.0));
    update(t);
}

bool IntervalAction::isDone() const { return m_elapsed + kTimeEpsilon >= m_duration; }

void InstantAction::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    m_done = false;
}

void InstantAction::step(float /*dt*/) { update(1); }

void InstantAction::update(float /*t*/) {
    if (m_done) return;
    m_done = true;
    execute();
}

} // namespace engine
