// The hint hand of the stages that are played by taps (make-up, dress-up): the white glove comes
// over the node she should tap, presses it (it dips and a ring spreads from its fingertip), lifts,
// fades and comes again after a pause, for as long as it points there. Each showing starts where
// the node is then, so a node that slides or moves with its tray is followed; a node that is
// hidden or off the screen gets no glove until it is back.
//
//   m_hint.build(layer, 7);
//   m_hint.pointAt(categoryButton);   // she should open a category
//   m_hint.pointAt(nullptr);          // nothing to show: hidden
//
// The nodes carry the names "tapHint" and "tapHintRing" for the automation scripts. Main thread
// only; the scene graph owns the nodes.
#pragma once

#include "engine/base/Geometry.h"

namespace engine {
class Node;
class Sprite;
} // namespace engine

namespace salon {

class TapHint {
public:
    static constexpr const char* kPointerPicture = "misc/hint.png";
    static constexpr const char* kRingPicture = "misc/hintRing.png";
    // The fingertip in the glove's picture (as the hair stages' hint hand holds it).
    static constexpr engine::Vec2 kFingertip{0.19f, 0.85f};
    static constexpr float kComeSeconds = 0.2f;
    static constexpr float kPressSeconds = 0.15f;
    static constexpr float kHoldSeconds = 0.5f;
    static constexpr float kPauseSeconds = 0.9f;
    static constexpr float kPressedScale = 0.86f;
    static constexpr int kShowingTag = 0x5448;
    // Targets beyond this share of the screen's width get the glove mirrored.
    static constexpr float kMirrorFrom = 0.7f;

    // Adds the glove and its ring, hidden, to `parent` at `zOrder`.
    void build(engine::Node* parent, int zOrder);
    // Points at `target` (none hides the hint). Pointing at the node it already shows goes on
    // without a restart.
    void pointAt(const engine::Node* target);
    const engine::Node* target() const { return m_target; }
    // Held (a picture is being taken): hidden, keeping its target for the release.
    void hold(bool held);
    engine::Sprite* pointer() const { return m_pointer; }
    engine::Sprite* ring() const { return m_ring; }

private:
    void restart();
    // One showing's start: to the target's centre, or hidden for this round when it cannot be seen.
    void placeOnTarget();

    engine::Node* m_parent = nullptr;
    engine::Sprite* m_pointer = nullptr;
    engine::Sprite* m_ring = nullptr;
    const engine::Node* m_target = nullptr;
    bool m_held = false;
};

} // namespace salon
