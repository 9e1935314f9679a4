// Eases: stateless functions of progress t, looked up by kind or name, and the action that
// applies one to another action.
#pragma once

#include <optional>
#include <string_view>

#include "engine/actions/Action.h"
#include "engine/base/Ref.h"

namespace engine {

enum class EaseKind {
    Linear,
    Step, // holds 0 until the end
    QuadIn,
    QuadOut,
    QuadInOut,
    CubicIn,
    CubicOut,
    CubicInOut,
    SineInOut,
    ExponentialIn,
    ExponentialOut,
    ExponentialInOut,
    BounceIn,
    BounceOut,
    BounceInOut,
    BackIn,
    BackOut,
    BackInOut,
};

float applyEase(EaseKind kind, float t);
std::optional<EaseKind> easeByName(std::string_view name);

// Runs an interval action (or a composite of them) with its progress shaped by an ease.
class EaseAction : public IntervalAction {
public:
    static EaseAction* create(FiniteTimeAction* inner, EaseKind kind);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    FiniteTimeAction* inner() const { return m_inner.get(); }

private:
    RefPtr<FiniteTimeAction> m_inner;
    EaseKind m_kind = EaseKind::Linear;
};

inline EaseAction* easeCubicInOut(FiniteTimeAction* a) { return EaseAction::create(a, EaseKind::CubicInOut); }
inline EaseAction* easeExponentialInOut(FiniteTimeAction* a) {
    return EaseAction::create(a, EaseKind::ExponentialInOut);
}
inline EaseAction* easeBounceInOut(FiniteTimeAction* a) { return EaseAction::create(a, EaseKind::BounceInOut); }
inline EaseAction* easeBackInOut(FiniteTimeAction* a) { return EaseAction::create(a, EaseKind::BackInOut); }

} // namespace engine
