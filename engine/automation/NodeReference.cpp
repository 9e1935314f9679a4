// Resolving script references to nodes.
#include "engine/automation/NodeReference.h"

#include <charconv>

#include "engine/automation/Script.h"
#include "engine/scene/Node.h"

namespace engine::automation {
namespace {
// Turns a textual node path into steps and looks them up in the scene tree. Parsing cuts the text
// at each slash into name or tag steps and stops at the first bad one. Lookup gathers every match
// of the first step at any depth, narrows that list through direct children step by step, and
// picks a shown node from what is left.
bool matches(const Node* node, const NodeReference::Step& step) {
    return step.byTag ? node->tag() == step.tag : node->name() == step.name;
}

void collectDepthFirst(Node* node, const NodeReference::Step& step, std::vector<Node*>& out) {
    for (Node* child : node->children()) {
        if (matches(child, step)) out.push_back(child);
        collectDepthFirst(child, step, out);
    }
}
} // namespace

std::optional<NodeReference> NodeReference::parse(std::string_view text, std::string& reason) {
    NodeReference reference;
    reference.text = std::string(text);
    if (text.empty()) {
        reason = "a node reference needs a name after '@'";
        return std::nullopt;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t slash = text.find('/', start);
        // For "a/b/#3" the parts are "a", "b" and "#3". A trailing slash, as in "a/", leaves an
        // empty last part, which is refused below.
        std::string_view part = text.substr(start,
                                            slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty()) {
            reason = "empty step in node reference " + quoteWord("@" + std::string(text));
            return std::nullopt;
        }
        Step step;
        if (part.front() == '#') {
            std::string_view digits = part.substr(1);
            int tag = 0;
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), tag);
            if (!digits.empty() && digits.front() == '-') {
                // Untagged nodes carry a negative tag: "#-1" would pick any of them.
                reason = "tag step " + quoteWord(part) + " in " + quoteWord("@" + std::string(text)) +
                         " is negative; tags are whole numbers from 0";
                return std::nullopt;
            }
            // Comparing end with the end of the digits refuses "#3x", where from_chars stops after
            // the 3. A number too large for int is refused here as well.
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
                reason = "tag step " + quoteWord(part) + " in " + quoteWord("@" + std::string(text)) +
                         " is not a whole number";
                return std::nullopt;
            }
            step.byTag = true;
            step.tag = tag;
        } else {
            step.name = std::string(part);
        }
        reference.steps.push_back(std::move(step));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return reference;
}

bool isShown(const Node* node) {
    for (; node; node = node->parent())
        if (!node->isVisible()) return false;
    return true;
}

Node* findNode(Node* root, const NodeReference& reference) {
    if (!root || reference.steps.empty()) return nullptr;
    std::vector<Node*> candidates;
    // The root itself is not tested, only the nodes below it. A parent comes before its children
    // in the list, so the order is that of the tree.
    collectDepthFirst(root, reference.steps.front(), candidates);
    for (std::size_t i = 1; i < reference.steps.size() && !candidates.empty(); ++i) {
        std::vector<Node*> next;
        for (Node* node : candidates)
            for (Node* child : node->children())
                if (matches(child, reference.steps[i])) next.push_back(child);
        candidates.swap(next);
    }
    // When no match is shown, the first hidden one is returned, so a caller can tell a hidden node
    // from a missing one.
    for (Node* node : candidates)
        if (isShown(node)) return node;
    return candidates.empty() ? nullptr : candidates.front();
}

Vec2 worldCentre(const Node* node) {
    // The box runs from 0,0 to the content size in the node's own space; the transform then
    // carries it into world space. The node must not be null.
    Size size = node->contentSize();
    return node->nodeToWorldTransform().applyToRect({0, 0, size.width, size.height}).center();
}

} // namespace engine::automation
