// The hint hand of the stages played by taps.
#include "game/app/TapHint.h"

#include "engine/actions/Actions.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace salon {
namespace {
// The ring starts small at the fingertip and spreads as it fades.
constexpr float kRingStartScale = 0.4f;
constexpr float kRingEndScale = 1.3f;
constexpr float kRingSeconds = 0.35f;

// Whether the node and every parent of it are shown, and its centre lies on the design's screen.
bool canBeSeen(const engine::Node* node, engine::Vec2& world) {
    // One hidden ancestor is enough to fail; `world` is then left unwritten, so callers read it
    // only after a true result.
    for (const engine::Node* n = node; n; n = n->parent())
        if (!n->isVisible()) return false;
    const engine::Rect box = node->boundingBox();
    // A bounding box is in the parent's space, so the parent does the conversion; without a parent
    // the centre is used as it is.
    world = node->parent() ? node->parent()->convertToWorldSpace(box.center()) : box.center();
    const engine::Size design = engine::Director::instance().designSize();
    return world.x >= 0 && world.y >= 0 && world.x <= design.width && world.y <= design.height;
}
} // namespace

void TapHint::build(engine::Node* parent, int zOrder) {
    // `m_parent` doubles as the mark that the hint is built, so a second call adds no second pair
    // of sprites.
    if (!parent || m_parent) return;
    m_parent = parent;
    m_ring = engine::Sprite::create(kRingPicture);
    if (m_ring) {
        m_ring->setName("tapHintRing");
        m_ring->setVisible(false);
        parent->addChild(m_ring, zOrder);
    }
    m_pointer = engine::Sprite::create(kPointerPicture);
    if (m_pointer) {
        m_pointer->setName("tapHint");
        m_pointer->setAnchorPoint(kFingertip);
        m_pointer->setVisible(false);
        parent->addChild(m_pointer, zOrder);
    }
}

void TapHint::pointAt(const engine::Node* target) {
    // The same target alone is not enough to skip: the tagged action must still be on the pointer,
    // otherwise the showing is set up again.
    if (target == m_target && (target == nullptr || (m_pointer && m_pointer->getActionByTag(kShowingTag)))) return;
    // Kept as a bare pointer and read again at each round, so the target must outlive its time as
    // target.
    m_target = target;
    restart();
}

void TapHint::hold(bool held) {
    if (held == m_held) return;
    m_held = held;
    restart();
}

void TapHint::restart() {
    if (!m_pointer) return;
    m_pointer->stopActionByTag(kShowingTag);
    m_pointer->setVisible(false);
    if (m_ring) {
        m_ring->stopAllActions();
        m_ring->setVisible(false);
    }
    // Both sprites are already stopped and hidden here, so returning is what hides the hint for no
    // target or a hold.
    if (!m_target || m_held) return;
    engine::Sprite* ring = m_ring;
    // One round lasts 0.2 + 0.15 + 0.15 + 0.5 + 0.2 + 0.9 = 2.1 s, and a moved target is noticed
    // only when the next begins.
    engine::Action* showing = engine::RepeatForever::create(engine::Sequence::create({
        engine::CallBack::create([this] { placeOnTarget(); }),
        engine::FadeIn::create(kComeSeconds),
        engine::ScaleBy::create(kPressSeconds, kPressedScale),
        engine::CallBack::create([this, ring] {
            // A round for an unseen target still runs its full time with the pointer hidden, so
            // the ring must be skipped too.
            if (!ring || !m_pointer->isVisible()) return;
            ring->stopAllActions();
            // The pointer is anchored at its fingertip and shares the ring's parent, so its
            // position is the fingertip's spot unconverted.
            ring->setPosition(m_pointer->position());
            ring->setScale(kRingStartScale);
            ring->setOpacity(255);
            ring->setVisible(true);
            ring->runAction(engine::Sequence::create({
                engine::Spawn::create(
                    {engine::ScaleTo::create(kRingSeconds, kRingEndScale), engine::FadeOut::create(kRingSeconds)}),
                engine::Hide::create(),
            }));
        }),
        engine::ScaleBy::create(kPressSeconds, 1.0f / kPressedScale),
        engine::Wait::create(kHoldSeconds),
        engine::FadeOut::create(kComeSeconds),
        engine::Wait::create(kPauseSeconds),
    }));
    showing->setTag(kShowingTag);
    m_pointer->runAction(showing);
}

void TapHint::placeOnTarget() {
    engine::Vec2 world;
    const bool seen = m_target && canBeSeen(m_target, world);
    m_pointer->setVisible(seen);
    // The glove's hand lies right of its fingertip: near the right edge it comes from the left
    // instead, so all of it stays on the screen.
    const bool fromLeft = seen && world.x > engine::Director::instance().designSize().width * kMirrorFrom;
    // With a design 640 wide the limit is 448: a target at x = 500 gets -1, one at 400 gets 1.
    // Setting it every round also clears a press cut short by a restart.
    m_pointer->setScale(fromLeft ? -1.0f : 1.0f, 1.0f);
    m_pointer->setOpacity(0);
    if (seen && m_parent) m_pointer->setPosition(m_parent->convertToNodeSpace(world));
}

} // namespace salon
