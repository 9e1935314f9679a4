// The physics world of a scene (Box2D underneath), stepped with the frame while the scene
// runs. Bodies join it through their nodes; contact listeners hear when two bodies touch.
// Units: design points, points per second, points per second squared; y up.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/scene/NodeServices.h"

namespace engine {

class Node;
class PhysicsBody;

struct PhysicsContact {
    PhysicsBody* bodyA = nullptr;
    PhysicsBody* bodyB = nullptr;
    Node* nodeA = nullptr;
    Node* nodeB = nullptr;
};

struct PhysicsContactListener {
    // When two bodies start touching. False: the pair passes through each other until they part.
    std::function<bool(const PhysicsContact&)> onBegin;
    // Before each solve of a touching pair. False: the pair is not solved in this step.
    std::function<bool(const PhysicsContact&)> onPreSolve;
    std::function<void(const PhysicsContact&)> onPostSolve;
    // When they stop touching.
    std::function<void(const PhysicsContact&)> onSeparate;
};

class PhysicsWorld : public SceneWorld {
public:
    // Box2D works in metres; this many design points make one.
    static constexpr float kPointsPerMeter = 100.0f;

    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Default (0, -980): one "metre" is 100 points, so things fall as on earth.
    void setGravity(Vec2 gravity);
    Vec2 gravity() const;
    // Advances by dt in sub-steps of at most 1/60 s, then moves the nodes of dynamic bodies.
    void step(float dt) override;
    long stepCount() const { return m_steps; }
    std::size_t bodyCount() const;

    // A listener owned by a node hears only while that node runs (and keeps the node alive
    // while registered); with no owner it always hears. Returns an id for removal.
    int addContactListener(PhysicsContactListener listener, Node* owner = nullptr);
    void removeContactListener(int id);
    void removeContactListenersFor(const Node* owner);
    std::size_t contactListenerCount() const;

    // --- used by PhysicsBody ---
    void addBody(PhysicsBody* body);
    void removeBody(PhysicsBody* body);

    struct Impl;

private:
    void createBody(PhysicsBody* body);
    void flushPending();
    void syncFromNodes();
    void syncToNodes();

    std::unique_ptr<Impl> m_impl;
    long m_steps = 0;
};

} // namespace engine
