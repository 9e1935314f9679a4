// Physics bodies: shape descriptions, and the calls that reach the Box2D body while the body
// is in a world.
#include "engine/physics/PhysicsBody.h"

#include <box2d/box2d.h>

#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace engine {
namespace {
// Turns NaN and infinity into 0, so they do not reach the shapes or the simulation.
float clean(float v) { return std::isfinite(v) ? v : 0.0f; }
// Drops the sign as well: a width of -20 becomes 20.
Size cleanSize(Size s) { return {std::fabs(clean(s.width)), std::fabs(clean(s.height))}; }
} // namespace

PhysicsBody* PhysicsBody::createEdgeBox(Size size, PhysicsMaterial material, float borderWidth, Vec2 offset) {
    auto* body = new PhysicsBody();
    body->m_type = PhysicsBodyType::Static;
    body->m_material = material;
    size = cleanSize(size);
    // A border of 0 or NaN becomes 1 and -4 becomes 4, so a wall is at least one point thick.
    float bw = std::max(1.0f, std::fabs(clean(borderWidth)));
    float w = size.width, h = size.height;
    // Each wall is centred on its side of the rectangle, as thick as the border.
    body->addBox(offset + Vec2{0, h / 2}, {w + bw, bw});
    // The added border closes the corners. A 100 by 50 box with border 10 has walls of 110 by 10
    // at y 25 and -25, and of 10 by 60 at x -50 and 50.
    body->addBox(offset + Vec2{0, -h / 2}, {w + bw, bw});
    body->addBox(offset + Vec2{-w / 2, 0}, {bw, h + bw});
    body->addBox(offset + Vec2{w / 2, 0}, {bw, h + bw});
    body->autorelease();
    return body;
}

// Only records the shape; no Box2D call is made here, so a body can be built before there is a
// world.
PhysicsBody* PhysicsBody::createBox(Size size, PhysicsMaterial material, Vec2 offset) {
    auto* body = new PhysicsBody();
    body->m_material = material;
    body->addBox(offset, cleanSize(size));
    body->autorelease();
    return body;
}

PhysicsBody* PhysicsBody::createCircle(float radius, PhysicsMaterial material, Vec2 offset) {
    auto* body = new PhysicsBody();
    body->m_material = material;
    // A circle leaves the box size empty and the angle 0.
    body->m_shapes.push_back({ShapeKind::Circle, offset, {}, std::fabs(clean(radius)), 0});
    body->autorelease();
    return body;
}

// Leaves the world first, so the world is not left with a pointer to a deleted body.
PhysicsBody::~PhysicsBody() { detach(); }

// Takes the full width and height, not the half extents Box2D uses for boxes.
void PhysicsBody::addBox(Vec2 center, Size size, float angle) {
    m_shapes.push_back({ShapeKind::Box, center, size, 0, angle});
}

void PhysicsBody::setType(PhysicsBodyType type) {
    m_type = type;
    // Box2D does not allow a type change while the world is stepping, for example from a contact
    // call-back.
    if (m_body && !m_body->GetWorld()->IsLocked()) {
        m_body->SetType(type == PhysicsBodyType::Static      ? b2_staticBody
                        : type == PhysicsBodyType::Kinematic ? b2_kinematicBody
                                                             : b2_dynamicBody);
    }
}

// In a world the Box2D value counts, since collisions and gravity change it after setVelocity().
// Box2D works in metres, callers in points.
Vec2 PhysicsBody::velocity() const {
    if (!m_body) return m_velocity;
    b2Vec2 v = m_body->GetLinearVelocity();
    return {v.x * PhysicsWorld::kPointsPerMeter, v.y * PhysicsWorld::kPointsPerMeter};
}

void PhysicsBody::setVelocity(Vec2 velocity) {
    m_velocity = {clean(velocity.x), clean(velocity.y)};
    if (m_body)
        m_body->SetLinearVelocity(
            {m_velocity.x / PhysicsWorld::kPointsPerMeter, m_velocity.y / PhysicsWorld::kPointsPerMeter});
}

// Without gravity the body still keeps its velocity and still collides.
void PhysicsBody::setGravityEnabled(bool enabled) {
    m_gravity = enabled;
    if (m_body) m_body->SetGravityScale(enabled ? 1.0f : 0.0f);
}

// Box2D keeps a filter per fixture, so each one is updated. Reading the filter first preserves its
// mask and group.
void PhysicsBody::setCategoryBitmask(std::uint16_t bits) {
    m_category = bits;
    if (!m_body) return;
    for (b2Fixture* f = m_body->GetFixtureList(); f; f = f->GetNext()) {
        b2Filter filter = f->GetFilterData();
        filter.categoryBits = bits;
        f->SetFilterData(filter);
    }
}

// With Box2D's default group, two fixtures collide only if each mask contains a bit of the other's
// category: category 2 against mask 5 does not.
void PhysicsBody::setCollisionBitmask(std::uint16_t bits) {
    m_collision = bits;
    if (!m_body) return;
    for (b2Fixture* f = m_body->GetFixtureList(); f; f = f->GetNext()) {
        b2Filter filter = f->GetFilterData();
        filter.maskBits = bits;
        f->SetFilterData(filter);
    }
}

// Once m_node is null, nodeEntered() does nothing.
void PhysicsBody::detach() {
    nodeExited();
    m_node = nullptr;
}

// A body already in a world is left alone, so a repeated call does not add it twice. The topmost
// ancestor must be a scene with a physics world, otherwise the body stays out.
void PhysicsBody::nodeEntered() {
    if (!m_node || m_world) return;
    const Node* root = m_node;
    while (root->parent()) root = root->parent();
    auto* scene = dynamic_cast<const Scene*>(root);
    if (scene && scene->physicsWorld()) scene->physicsWorld()->addBody(this);
}

// Does nothing outside a world, so detach() may follow an earlier exit. The velocity must be read
// before removeBody(), while the Box2D body is still there.
void PhysicsBody::nodeExited() {
    if (m_world) {
        m_velocity = velocity(); // kept for a later return to a world
        m_world->removeBody(this);
    }
}

} // namespace engine
