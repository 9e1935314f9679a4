// The edge box that closes a scene's physics world: a static body of four walls around a box of
// the given size, on a node placed at the box's centre (so the box spans 0..size in the layer).
// The title and the two grid stages build it alike.
#pragma once

#include "engine/base/Geometry.h"
#include "engine/physics/PhysicsBody.h"

namespace engine {
class Node;
}

namespace salon {

inline constexpr engine::PhysicsMaterial kEdgeBoxMaterial{0.1f, 0.5f, 0.5f}; // density, restitution, friction
inline constexpr float kEdgeBoxBorder = 3.0f;

// An autoreleased node named "edgeBox" carrying the edge box; add it to the layer.
engine::Node* makeEdgeBoxNode(engine::Size size);

} // namespace salon
