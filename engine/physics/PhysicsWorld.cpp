// The physics world on Box2D.
#include "engine/physics/PhysicsWorld.h"

#include <box2d/box2d.h>

namespace engine {

struct PhysicsWorld::Impl {
    b2World world{b2Vec2(0.0f, -9.8f)};
};

PhysicsWorld::PhysicsWorld() : m_impl(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::setGravity(Vec2 gravity) { m_impl->world.SetGravity(b2Vec2(gravity.x, gravity.y)); }

Vec2 PhysicsWorld::gravity() const {
    b2Vec2 g = m_impl->world.GetGravity();
    return {g.x, g.y};
}

void PhysicsWorld::step(float dt) {
    m_impl->world.Step(dt, 8, 3);
    ++m_steps;
}

} // namespace engine
