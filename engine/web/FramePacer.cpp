// The refreshes that get a frame of the game.
#include "engine/web/FramePacer.h"

#include <algorithm>
#include <iterator>

namespace engine::web {

double FramePacer::step(double refreshMs) {
    const double since = refreshMs - m_lastMs;
    if (since < m_intervalMs - kEarlyMs) return 0;
    m_lastMs = refreshMs;
    return std::min(since, kLongestStepMs);
}

void WorkWindow::drawn(double callEndMs) { m_callEndMs = callEndMs; }

void WorkWindow::called(double refreshMs, double nowMs) {
    if (m_callEndMs <= 0) return;
    // On time: the browser's work ended before this refresh, by how much is not told (the
    // frame's call to this refresh is the most it took). Late: it ran until this call.
    const double share = nowMs > refreshMs + 1.0 ? nowMs - m_callEndMs : std::max(0.0, refreshMs - m_callEndMs);
    m_callEndMs = 0;
    // A call after a long pause (the page hidden, a debugger) says nothing of the drawing.
    if (share > FramePacer::kLongestStepMs) return;
    m_shares[m_next] = share;
    m_next = (m_next + 1) % kRemembered;
}

double WorkWindow::browserShareMs() const { return *std::max_element(std::begin(m_shares), std::end(m_shares)); }

double WorkWindow::endsAfterMs(double intervalMs) const {
    return std::clamp(intervalMs - browserShareMs() - kMarginMs, kLeastMs, kMostMs);
}

} // namespace engine::web
