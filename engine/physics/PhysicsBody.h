// A physics body on a node: static (edge boxes, walls), kinematic (moved by the game) or
// dynamic (moved by the world). Its shapes are described when it is made; the Box2D body
// exists only while the node is in the running scene of a scene with a physics world.
// A dynamic body moves its node after each step; a static or kinematic body follows its node.
// Positions and sizes are design points; the world converts to its own units.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/scene/NodeServices.h"

class b2Body;

namespace engine {

class Node;
class PhysicsWorld;

struct PhysicsMaterial {
    float density = 1.0f;
    float restitution = 0.0f;
    float friction = 0.5f;
};

enum class PhysicsBodyType { Static, Kinematic, Dynamic };

class PhysicsBody : public NodeBody {
public:
    // A hollow rectangle of four walls `borderWidth` thick, centred on the node (plus offset).
    // Static.
    static PhysicsBody* createEdgeBox(Size size, PhysicsMaterial material = {}, float borderWidth = 1.0f,
                                      Vec2 offset = {});
    // A solid box / circle centred on the node (plus offset). Dynamic.
    static PhysicsBody* createBox(Size size, PhysicsMaterial material = {}, Vec2 offset = {});
    static PhysicsBody* createCircle(float radius, PhysicsMaterial material = {}, Vec2 offset = {});
    ~PhysicsBody() override;

    PhysicsBodyType type() const { return m_type; }
    void setType(PhysicsBodyType type);
    void setDynamic(bool dynamic) { setType(dynamic ? PhysicsBodyType::Dynamic : PhysicsBodyType::Static); }
    bool isDynamic() const { return m_type == PhysicsBodyType::Dynamic; }

    // Points per second.
    Vec2 velocity() const;
    void setVelocity(Vec2 velocity);
    void setGravityEnabled(bool enabled);
    bool isGravityEnabled() const { return m_gravity; }
    // Collides with bodies whose category has a bit in this body's collision mask and the other way round.
    void setCategoryBitmask(std::uint16_t bits);
    void setCollisionBitmask(std::uint16_t bits);
    std::uint16_t categoryBitmask() const { return m_category; }
    std::uint16_t collisionBitmask() const { return m_collision; }

    Node* node() const { return m_node; }
    // The world the body is in, or nullptr while its node is not in a running physics scene.
    PhysicsWorld* world() const { return m_world; }

    // --- used by Node and PhysicsWorld ---
    void attach(Node* node) override { m_node = node; }
    void detach() override;
    void nodeEntered() override;
    void nodeExited() override;

private:
    friend class PhysicsWorld;
    enum class ShapeKind { Box, Circle };
    struct Shape {
        ShapeKind kind;
        Vec2 center;
        Size size;    // box
        float radius; // circle
        float angle;  // radians, box
    };

    PhysicsBody() = default;
    void addBox(Vec2 center, Size size, float angle = 0);

    PhysicsBodyType m_type = PhysicsBodyType::Dynamic;
    PhysicsMaterial m_material;
    std::vector<Shape> m_shapes;
    Vec2 m_velocity;
    bool m_gravity = true;
    std::uint16_t m_category = 0x0001;
    std::uint16_t m_collision = 0xFFFF;

    Node* m_node = nullptr;          // the node owns the body
    PhysicsWorld* m_world = nullptr; // set while in a world
    b2Body* m_body = nullptr;        // the world's body, while in a world
    bool m_joinPending = false;
};

} // namespace engine
