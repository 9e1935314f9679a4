// Ease functions and the ease action.
#include "engine/actions/Ease.h"

#include <cmath>
#include <string>
#include <utility>

namespace engine {
namespace {
// Maps progress t to eased progress and applies that to a wrapped action. EaseAction takes the
// inner action's length, so the timing stays the same and only the path between start and end
// changes. Its update() passes the eased value straight to the inner action's update(), whose own
// step() and elapsed time are not used. The bounce kinds share one curve, mirrored or halved as
// needed.
constexpr float kPi = 3.14159265358979323846f;

// Four parabolas with low points 0, 0.75, 0.9375 and 0.984375. Since 7.5625 is 2.75 squared, the
// first reaches exactly 1 at t = 1 / 2.75, where the second takes over at the same height.
float bounceOut(float t) {
    if (t < 1 / 2.75f) return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

// Sets how far the back eases overshoot: BackIn at t 0.5 gives about -0.088, so the inner action
// must cope with values outside 0..1.
constexpr float kBack = 1.70158f;
} // namespace

float applyEase(EaseKind kind, float t) {
    switch (kind) {
    case EaseKind::Linear: return t;
    case EaseKind::Step: return t >= 1 ? 1.0f : 0.0f;
    case EaseKind::QuadIn: return t * t;
    case EaseKind::QuadOut: return -t * (t - 2);
    case EaseKind::QuadInOut: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case EaseKind::CubicIn: return t * t * t;
    case EaseKind::CubicOut: {
        float u = t - 1;
        return u * u * u + 1;
    }
    case EaseKind::CubicInOut: {
        if (t < 0.5f) return 4 * t * t * t;
        float u = 2 * t - 2;
        return 0.5f * u * u * u + 1;
    }
    case EaseKind::SineInOut: return -0.5f * (std::cos(kPi * t) - 1);
    // The power alone would give about 0.001 at t 0, so the ends of the exponential eases are set
    // exactly.
    case EaseKind::ExponentialIn: return t <= 0 ? 0.0f : std::pow(2.0f, 10 * (t - 1));
    case EaseKind::ExponentialOut: return t >= 1 ? 1.0f : 1 - std::pow(2.0f, -10 * t);
    case EaseKind::ExponentialInOut:
        if (t <= 0) return 0;
        if (t >= 1) return 1;
        if (t < 0.5f) return 0.5f * std::pow(2.0f, 10 * (2 * t - 1));
        return 0.5f * (2 - std::pow(2.0f, -10 * (2 * t - 1)));
    // An ease-in is the ease-out turned about the centre of the curve: 1 - out(1 - t).
    case EaseKind::BounceIn: return 1 - bounceOut(1 - t);
    case EaseKind::BounceOut: return bounceOut(t);
    case EaseKind::BounceInOut:
        // Each half squeezes a whole curve into half the time and half the height; the two meet at
        // 0.5.
        if (t < 0.5f) return (1 - bounceOut(1 - 2 * t)) * 0.5f;
        return bounceOut(2 * t - 1) * 0.5f + 0.5f;
    case EaseKind::BackIn: return t * t * ((kBack + 1) * t - kBack);
    case EaseKind::BackOut: {
        float u = t - 1;
        return u * u * ((kBack + 1) * u + kBack) + 1;
    }
    case EaseKind::BackInOut: {
        constexpr float s = kBack * 1.525f;
        float u = t * 2;
        if (u < 1) return 0.5f * (u * u * ((s + 1) * u - s));
        u -= 2;
        return 0.5f * (u * u * ((s + 1) * u + s) + 2);
    }
    }
    // Reached only for a value outside the enumeration, which is treated as linear.
    return t;
}

// The match is exact and case-sensitive, and an unknown name gives nullopt, leaving the fallback
// to the caller.
std::optional<EaseKind> easeByName(std::string_view name) {
    static const std::pair<const char*, EaseKind> names[] = {
        {"linear", EaseKind::Linear},
        {"step", EaseKind::Step},
        {"quadIn", EaseKind::QuadIn},
        {"quadOut", EaseKind::QuadOut},
        {"quadInOut", EaseKind::QuadInOut},
        {"cubicIn", EaseKind::CubicIn},
        {"cubicOut", EaseKind::CubicOut},
        {"cubicInOut", EaseKind::CubicInOut},
        {"sineInOut", EaseKind::SineInOut},
        {"exponentialIn", EaseKind::ExponentialIn},
        {"exponentialOut", EaseKind::ExponentialOut},
        {"exponentialInOut", EaseKind::ExponentialInOut},
        {"bounceIn", EaseKind::BounceIn},
        {"bounceOut", EaseKind::BounceOut},
        {"bounceInOut", EaseKind::BounceInOut},
        {"backIn", EaseKind::BackIn},
        {"backOut", EaseKind::BackOut},
        {"backInOut", EaseKind::BackInOut},
    };
    for (const auto& [text, kind] : names)
        if (name == text) return kind;
    return std::nullopt;
}

EaseAction* EaseAction::create(FiniteTimeAction* inner, EaseKind kind) {
    // A null inner action yields null, which the sequence and spawn factories skip.
    if (!inner) return nullptr;
    auto* action = new EaseAction();
    action->initWithDuration(inner->duration());
    action->m_inner = inner;
    action->m_kind = kind;
    action->autorelease();
    return action;
}

void EaseAction::startWithTarget(Node* target) {
    IntervalAction::startWithTarget(target);
    m_inner->startWithTarget(target);
}

void EaseAction::stop() {
    // The inner action does not end by itself, as only its update() is driven, so it is stopped
    // here.
    if (m_inner->isRunning()) m_inner->stop();
    IntervalAction::stop();
}

void EaseAction::update(float t) { m_inner->update(applyEase(m_kind, t)); }

} // namespace engine
