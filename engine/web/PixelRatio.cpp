// The page's pixel ratio, stepped down by frame times.
#include "engine/web/PixelRatio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace engine::web {

void PixelRatio::setDevice(double ratio) { m_device = ratio > 0 && std::isfinite(ratio) ? ratio : 1.0; }

void PixelRatio::setLimit(double ratio) {
    m_limit = ratio > 0 && std::isfinite(ratio) ? ratio : 0;
    // The frames judged so far were drawn at another size.
    m_gaps.clear();
    m_skipNext = true;
}

void PixelRatio::setAdaptive(bool adaptive) {
    m_adaptive = adaptive;
    m_gaps.clear();
}

double PixelRatio::ratio() const {
    double ratio = m_device;
    if (m_limit > 0) ratio = std::min(ratio, m_limit);
    if (m_stepped > 0) ratio = std::min(ratio, m_stepped);
    // A device below one pixel a point keeps its own; a limit never goes under the fewest.
    return std::max(ratio, std::min(m_device, kFewest));
}

namespace {
// A number of the kept text, and where it ends; false when there is none.
bool readNumber(const char*& at, double& value) {
    char* end = nullptr;
    value = std::strtod(at, &end);
    if (end == at || !std::isfinite(value)) return false;
    at = end;
    return true;
}
} // namespace

bool PixelRatio::startFrom(const std::string& kept) {
    const char* at = kept.c_str();
    double device = 0, reached = 0;
    if (!readNumber(at, device) || *at != ' ' || !readNumber(at, reached) || *at != '\0') return false;
    // Another screen or zoom: what was reached there says nothing here.
    if (std::fabs(device - m_device) > 1e-3) return false;
    if (!(reached >= kFewest) || !(reached < m_device)) return false;
    m_stepped = reached;
    return true;
}

bool PixelRatio::startForCores(int cores) {
    if (!m_adaptive || m_stepped > 0 || cores <= 0 || cores > kFewCores) return false;
    const double now = ratio();
    if (now <= kFewest) return false;
    m_stepped = std::max(kFewest, now * kSmallestStep);
    return true;
}

std::string PixelRatio::keptText() const {
    if (m_stepped <= 0) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.6g %.6g", m_device, m_stepped);
    return text;
}

bool PixelRatio::frameDrawn(double gapMs) {
    if (!m_adaptive) return false;
    // The first frame after a change of size carries the change's own cost.
    if (m_skipNext) {
        m_skipNext = false;
        return false;
    }
    if (!(gapMs > 0) || gapMs >= kNotADrawingGapMs) return false;
    m_gaps.push_back(gapMs);
    const int judged = static_cast<int>(m_gaps.size());
    if (judged < kFewestJudged) return false;
    const auto slow = std::count_if(m_gaps.begin(), m_gaps.end(), [](double gap) { return gap > kSlowMs; });
    // Before the run's end only a sure step is made.
    if (judged < kJudgedFrames && slow <= kSlowAllowed) return false;
    // The median in place: the run's buffer keeps its room for the next run.
    const auto middle = m_gaps.begin() + judged / 2;
    std::nth_element(m_gaps.begin(), middle, m_gaps.end());
    const double median = *middle;
    m_gaps.clear();
    const double now = ratio();
    if (slow <= kSlowAllowed || now <= kFewest) return false;
    // Mostly slow: a step sized by how slow; a slow tail only: the smallest step.
    const double step = median > kSlowMs ? std::clamp(std::sqrt(kAimMs / median), kLargestStep, kSmallestStep)
                                         : kSmallestStep;
    m_stepped = std::max(kFewest, now * step);
    m_lastStepMedian = median;
    m_lastStepSlow = static_cast<int>(slow);
    m_lastStepJudged = judged;
    m_skipNext = true;
    return ratio() < now;
}

} // namespace engine::web
