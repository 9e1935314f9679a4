// A scene: the root of what the director shows, the size of the design area; optionally with
// a physics world that is stepped with the frame while the scene runs.
#pragma once

#include <memory>
#include <string>

#include "engine/scene/Node.h"

namespace engine {

class PhysicsWorld;
class SceneWorld;

class Scene : public Node {
public:
    static Scene* create();
    static Scene* createWithPhysics();
    bool init() override;
    ~Scene() override;
    const char* kindName() const override { return "scene"; }

    // The world's type is physics' (a module above the scene graph, which sees a SceneWorld):
    // read where engine/physics/PhysicsWorld.h is included.
    template <class World = PhysicsWorld>
    World* physicsWorld() const {
        return static_cast<World*>(m_physics.get());
    }

    void onEnter() override;
    void onExit() override;

    // The class name of the scene's first layer of a game class (what the trace calls the scene).
    std::string layerClassName() const;

private:
    std::unique_ptr<SceneWorld> m_physics;
    bool m_wantsPhysics = false;
};

// The readable class name of an object's dynamic type, without namespaces.
std::string readableTypeName(const std::type_info& type);

} // namespace engine
