// A scene: the root of what the director shows, the size of the design area; optionally with
// a physics world that is stepped with the frame while the scene runs.
#pragma once

#include <memory>
#include <string>

#include "engine/scene/Node.h"

namespace engine {

class PhysicsWorld;

class Scene : public Node {
public:
    static Scene* create();
    static Scene* createWithPhysics();
    bool init() override;
    ~Scene() override;
    const char* kindName() const override { return "scene"; }

    PhysicsWorld* physicsWorld() const { return m_physics.get(); }

    void onEnter() override;
    void onExit() override;

    // The class name of the scene's first layer of a game class (what the trace calls the scene).
    std::string layerClassName() const;

private:
    std::unique_ptr<PhysicsWorld> m_physics;
    bool m_wantsPhysics = false;
};

// The readable class name of an object's dynamic type, without namespaces.
std::string readableTypeName(const std::type_info& type);

} // namespace engine
