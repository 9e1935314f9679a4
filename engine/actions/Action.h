// Actions: small objects that change a node over time. An action starts on a target, is
// stepped by the action manager each frame, and stops when done or when the node stops it.
// Interval actions map elapsed time to progress t in 0..1 through update(t), so composites and
// eases can drive them by t.
#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
public:
    virtual void startWithTarget(Node* target);
    // Called when the action ends or is stopped; the target is forgotten.
    virtual void stop();
    // Advances by dt seconds of game time.
    virtual void step(float dt) = 0;
    virtual bool isDone() const = 0;

    Node* target() const { return m_target; }
    // The node the action was first run on (kept after stop, for the manager's book-keeping).
    Node* originalTarget() const { return m_originalTarget; }
    bool isRunning() const { return m_target != nullptr; }
    void setTag(int tag) { m_tag = tag; }
    int tag() const { return m_tag; }

protected:
    Node* m_target = nullptr;
    Node* m_originalTarget = nullptr;
    int m_tag = -1;
};

// An action with a known length (instant actions have length 0).
class FiniteTimeAction : public Action {
public:
    float duration() const { return m_duration; }
    // Progress 0..1 (eases may pass values slightly outside).
    virtual void update(float t) = 0;

protected:
    float m_duration = 0;
};

class IntervalAction : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    float elapsed() const { return m_elapsed; }

protected:
    bool initWithDuration(float duration);
    double m_elapsed = 0;
};

class InstantAction : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return m_done; }
    void update(float t) override;

protected:
    virtual void execute() = 0;
    bool m_done = false;
};

} // namespace engine
