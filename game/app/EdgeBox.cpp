// The edge box node.
#include "game/app/EdgeBox.h"

#include "engine/scene/Node.h"

namespace salon {

// Builds a static box outline and moves its node by half the size: a 640 by 960 box sits at (320,
// 480).
engine::Node* makeEdgeBoxNode(engine::Size size) {
    engine::Node* holder = engine::Node::create();
    holder->setName("edgeBox");
    holder->setPhysicsBody(engine::PhysicsBody::createEdgeBox(size, kEdgeBoxMaterial, kEdgeBoxBorder));
    holder->setPosition(size.width / 2, size.height / 2);
    return holder;
}

} // namespace salon
