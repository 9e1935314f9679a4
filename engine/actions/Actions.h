// The actions the game builds its timed behaviour from: waits and call-backs, composites
// (sequence, spawn, repeat), and changes of position, scale, rotation, opacity and progress.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/actions/Ease.h"
#include "engine/base/Geometry.h"

namespace engine {

// --- instant ---

class CallBack : public InstantAction {
public:
    static CallBack* create(std::function<void()> fn);
protected:
    void execute() override;
private:
    // May be empty, in which case the action finishes without doing anything.
    std::function<void()> m_fn;
};

// Acts once per start; further updates are ignored until it is started again, as with the other
// instant actions.
class Show : public InstantAction {
public:
    static Show* create();
protected:
    void execute() override;
};

class Hide : public InstantAction {
public:
    static Hide* create();
protected:
    void execute() override;
};

// Removes the target from its parent, with clean-up.
class RemoveSelf : public InstantAction {
public:
    static RemoveSelf* create();
protected:
    void execute() override;
};

// --- interval ---

class Wait : public IntervalAction {
public:
    static Wait* create(float seconds);
    void update(float) override {}
};

// Moves in a straight line, at even speed unless an ease shapes the progress.
class MoveTo : public IntervalAction {
public:
    static MoveTo* create(float seconds, Vec2 to);
    void startWithTarget(Node* target) override;
    void update(float t) override;
protected:
    // m_from is taken at each start; m_to is unused in the relative form.
    Vec2 m_from, m_to, m_delta;
    bool m_relative = false;
};

// Only the factory differs: it sets m_delta and m_relative, and MoveTo does the rest. Repeated, it
// goes on from where the last round ended.
class MoveBy : public MoveTo {
public:
    static MoveBy* create(float seconds, Vec2 delta);
};

class ScaleTo : public IntervalAction {
public:
    static ScaleTo* create(float seconds, float scale) { return create(seconds, scale, scale); }
    static ScaleTo* create(float seconds, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;
protected:
    // The by-factors are read only in the relative form, where they overwrite the goals at each
    // start.
    float m_fromX = 1, m_fromY = 1, m_toX = 1, m_toY = 1, m_byX = 1, m_byY = 1;
    bool m_relative = false;
};

// Multiplies the scale found at the start, so factor 0.5 on scale 3 ends at 1.5.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float seconds, float factor) { return create(seconds, factor, factor); }
    static ScaleBy* create(float seconds, float factorX, float factorY);
};

class RotateTo : public IntervalAction {
public:
    static RotateTo* create(float seconds, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
protected:
    float m_from = 0, m_to = 0, m_by = 0;
    bool m_relative = false;
};

// Adds to the rotation found at the start; a negative angle turns the other way.
class RotateBy : public RotateTo {
public:
    static RotateBy* create(float seconds, float degrees);
};

class FadeTo : public IntervalAction {
public:
    static FadeTo* create(float seconds, std::uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
protected:
    // Held as floats, so that fractions are rounded only when the opacity is written.
    float m_from = 0, m_to = 255;
};

class FadeIn : public FadeTo {
public:
    static FadeIn* create(float seconds);
};

// Leaves the node in place and changes only its opacity; removing or hiding it takes a further
// action.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float seconds);
};

// Changes a progress timer's percentage.
class ProgressTo : public IntervalAction {
public:
    static ProgressTo* create(float seconds, float percentage);
    void startWithTarget(Node* target) override;
    void update(float t) override;
private:
    // Percentages; m_from is replaced at each start.
    float m_from = 0, m_to = 100;
};

// --- composites ---

class Sequence : public IntervalAction {
public:
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
private:
    // Holds references to the children, so they outlive the autorelease of their factories.
    std::vector<RefPtr<FiniteTimeAction>> m_actions;
    // Start of each child in seconds from the start of the sequence, parallel to m_actions.
    std::vector<float> m_starts;
    std::size_t m_next = 0;
    // Whether the child at m_next has been started; reset each time m_next advances.
    bool m_nextStarted = false;
};

// Runs its children side by side and lasts as long as the longest.
class Spawn : public IntervalAction {
public:
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
private:
    std::vector<RefPtr<FiniteTimeAction>> m_actions;
    std::vector<bool> m_finished;
};

// Uses one inner action for all rounds, stopping and starting it between them.
class Repeat : public IntervalAction {
public:
    static Repeat* create(FiniteTimeAction* inner, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
private:
    RefPtr<FiniteTimeAction> m_inner;
    unsigned m_times = 1;
    // Rounds finished since the start, at most m_times.
    unsigned m_completed = 0;
};

// Has no length and is not a FiniteTimeAction, so it cannot be placed in a sequence, spawn, repeat
// or ease. It runs until it is stopped.
class RepeatForever : public Action {
public:
    static RepeatForever* create(IntervalAction* inner);
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
private:
    RefPtr<IntervalAction> m_inner;
};

} // namespace engine
