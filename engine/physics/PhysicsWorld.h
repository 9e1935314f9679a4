// The physics world of a scene, stepped with the frame while the scene runs.
#pragma once

#include <memory>

#include "engine/base/Geometry.h"

namespace engine {

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void setGravity(Vec2 gravity);
    Vec2 gravity() const;
    void step(float dt);
    long stepCount() const { return m_steps; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    long m_steps = 0;
};

} // namespace engine
