// Scenes and layers.
#include "engine/scene/Scene.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "engine/render/RenderList.h"
#include "engine/scene/Layer.h"
#include "engine/scene/NodeServices.h"

namespace engine {

// Falls back to the mangled name when demangling fails.
std::string readableTypeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    // __cxa_demangle allocates its result with malloc, so it is freed here, after the copy;
    // freeing null is harmless.
    std::free(demangled);
    auto colons = name.rfind("::");
    // "engine::ColorLayer" becomes "ColorLayer".
    if (colons != std::string::npos) name = name.substr(colons + 2);
    return name;
}

Scene* Scene::create() { return createAutoreleased<Scene>(); }

Scene* Scene::createWithPhysics() {
    auto* scene = new Scene();
    // Must be set before init, which reads it to decide whether to make the world.
    scene->m_wantsPhysics = true;
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

// Defined here because the header only declares SceneWorld, and unique_ptr needs the full type to
// delete it.
Scene::~Scene() = default;

bool Scene::init() {
    setContentSize(NodeServices::get().designSize());
    setAnchorPoint({0, 0});
    if (m_wantsPhysics) m_physics = NodeServices::get().newPhysicsWorld();
    return true;
}

void Scene::onEnter() {
    Node::onEnter();
    if (m_physics) {
        SceneWorld* world = m_physics.get();
        // The callback holds a bare pointer to a world the scene owns; onExit unschedules it under
        // the same key.
        schedule([world](float dt) { world->step(dt); }, 0, "__physics");
    }
}

void Scene::onExit() {
    unschedule("__physics");
    Node::onExit();
}

std::string Scene::layerClassName() const {
    // Takes the first child that is a Layer, and typeid on the reference gives its derived class.
    for (const Node* child : children()) {
        if (dynamic_cast<const Layer*>(child)) return readableTypeName(typeid(*child));
    }
    return "Scene";
}

Layer* Layer::create() { return createAutoreleased<Layer>(); }

bool Layer::init() {
    setContentSize(NodeServices::get().designSize());
    setAnchorPoint({0, 0});
    return true;
}

ColorLayer* ColorLayer::create(Color4B color) {
    auto* layer = new ColorLayer();
    layer->m_fill = color;
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

void ColorLayer::draw(RenderList& list, const Transform& world) {
    Color4B c = m_fill;
    // Scales the fill's own alpha: 200 at opacity 128 gives 100.
    c.a = static_cast<std::uint8_t>(c.a * displayedOpacity() / 255);
    list.addRect(nullptr, world, {0, 0, contentSize().width, contentSize().height}, {0, 0, 1, 1}, c);
}

} // namespace engine
