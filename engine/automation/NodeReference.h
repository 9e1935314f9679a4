// Script references to nodes: "@name" names the first node of that name in the running scene,
// searched depth-first in child order; "@a/b/c" then follows direct children by name, and a
// step "#N" picks a child by its tag. Among all nodes a reference matches, the first visible
// one (it and every ancestor visible) is preferred over a hidden one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Geometry.h"

namespace engine {
class Node;
}

namespace engine::automation {

struct NodeReference {
    struct Step {
        bool byTag = false;
        std::string name;
        int tag = 0;
    };
    std::vector<Step> steps;
    std::string text; // as written, without the '@'

    // Parses "a/b/#3" (no '@'); nothing (and the reason) when a step is empty or a tag is not a number.
    static std::optional<NodeReference> parse(std::string_view text, std::string& reason);
};

// The node the reference names below root, or nullptr.
Node* findNode(Node* root, const NodeReference& reference);
// The node and all its ancestors are visible.
bool isShown(const Node* node);
// The centre of the node's box in world coordinates.
Vec2 worldCentre(const Node* node);

} // namespace engine::automation
