// Dumping the node tree.
#include "engine/automation/TreeDump.h"

#include "engine/actions/Action.h"
#include "engine/io/AtomicFile.h"
#include "engine/layout/Timeline.h"
#include "engine/runtime/Director.h"
#include "engine/actions/ActionManager.h"
#include "engine/scene/Node.h"

namespace engine::automation {
namespace fs = std::filesystem;

namespace {
// The named animation a layout timeline on the node plays now.
TraceJson::Json runningAnimation(const Node* node) {
    for (Action* action : Director::instance().actionManager().actionsOf(node)) {
        auto* timeline = dynamic_cast<Timeline*>(action);
        // A timeline without a current animation name is passed over, so a later one on the same
        // node can still supply it.
        if (timeline && !timeline->currentAnimation().empty()) return timeline->currentAnimation();
    }
    return nullptr;
}
} // namespace

// Recurses once per child, so the call depth follows the depth of the tree. The node must not be
// null; writeTreeDump() deals with a missing root before calling.
TraceJson::Json dumpTree(Node* node) {
    TraceJson::Json out = TraceJson::Json::object();
    out["name"] = node->name();
    out["tag"] = node->tag();
    out["kind"] = node->kindName();
    out["x"] = node->position().x;
    out["y"] = node->position().y;
    out["width"] = node->contentSize().width;
    out["height"] = node->contentSize().height;
    out["scaleX"] = node->scaleX();
    out["scaleY"] = node->scaleY();
    out["opacity"] = node->opacity();
    out["visible"] = node->isVisible();
    out["z"] = node->localZOrder();
    std::string picture = node->pictureName();
    // No picture gives JSON null, so the key is there for every node.
    out["picture"] = picture.empty() ? TraceJson::Json(nullptr) : TraceJson::Json(picture);
    out["animation"] = runningAnimation(node);
    TraceJson::Json children = TraceJson::Json::array();
    // Comes before the loop because sorting may reorder the list that the loop walks.
    node->sortChildrenIfNeeded(); // drawing order
    for (Node* child : node->children()) children.push_back(dumpTree(child));
    out["children"] = std::move(children);
    return out;
}

bool writeTreeDump(Node* root, const fs::path& path, std::string& reason) {
    // Without a root the file still gets written, holding just null and a newline.
    TraceJson::Json tree = root ? dumpTree(root) : TraceJson::Json(nullptr);
    // The replace handler keeps a node name with bad UTF-8 from making dump() throw.
    return AtomicFile::writeFile(path, tree.dump(2, ' ', false, TraceJson::Json::error_handler_t::replace) + "\n",
                                 reason);
}

} // namespace engine::automation
