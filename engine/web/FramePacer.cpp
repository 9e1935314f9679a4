// The refreshes that get a frame of the game.
#include "engine/web/FramePacer.h"

#include <algorithm>

namespace engine::web {

double FramePacer::step(double refreshMs) {
    const double since = refreshMs - m_lastMs;
    if (since < m_intervalMs - kEarlyMs) return 0;
    m_lastMs = refreshMs;
    return std::min(since, kLongestStepMs);
}

} // namespace engine::web
