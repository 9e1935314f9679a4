// Node: tree, transform, appearance, life cycle, actions, scheduled calls and visiting.
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/render/RenderList.h"
#include "engine/scene/NodeServices.h"

namespace engine {
namespace {
// Keeps a tree in which each parent retains its children, and carries state through it. Opacity
// and colour are pushed down to descendants as soon as they change, while transforms are only
// flagged and worked out when read. Entering and leaving the running scene walks the tree and sets
// m_running, which decides whether new actions and scheduled calls start paused. Those calls go to
// NodeServices with the node as their key. Drawing sorts the children when needed and visits them
// around the node's own quads.
unsigned g_nextArrival = 1;
constexpr float kPi = 3.14159265358979323846f;
} // namespace

Node::Node() = default;

Node* Node::create() { return createAutoreleased<Node>(); }

Node::~Node() {
    setPhysicsBody(nullptr);
    NodeServices& services = NodeServices::get();
    // Actions, calls and listeners are registered under this pointer, and the update callback
    // captures it, so they must go before the node does.
    services.removeAllActionsFromTarget(this);
    services.unscheduleAllForTarget(this);
    services.removeListenersForNode(this);
    for (Node* child : m_children) {
        // A child may outlive this node through another reference, so its parent pointer is
        // cleared before the release.
        child->setParent(nullptr);
        child->release();
    }
}

// --- tree ---

void Node::addChild(Node* child) { addChild(child, child ? child->m_localZ : 0); }

void Node::addChild(Node* child, int localZOrder, std::string_view name) {
    if (!child) return;
    // The name is set before the child is added, so a child that enters at once already has it in
    // onEnter().
    child->setName(std::string(name));
    addChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!child) return;
    child->setTag(tag);
    addChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder) {
    assert(child != this && "a node cannot be its own child");
    if (!child) return;
    assert(child->m_parent == nullptr && "addChild(): the node already has a parent");
    // Where asserts are compiled out, a child that already has a parent stays where it is and this
    // call does nothing.
    if (child->m_parent) return;
    insertChild(child, localZOrder);
    // A parent that is already running has had its own enter calls, so a late child is given both
    // here.
    if (m_running) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::insertChild(Node* child, int localZOrder) {
    // Balanced by the release in removeChild(), removeAllChildren() or the destructor.
    child->retain();
    child->m_localZ = localZOrder;
    // The counter is shared by all nodes and grows with each insertion, so a node removed and
    // added again is placed after siblings of equal z.
    child->m_arrival = g_nextArrival++;
    child->setParent(this);
    child->markTransformDirty();
    m_children.push_back(child);
    m_childrenDirty = true;
    // The child takes on the parent's current values now, as they are otherwise passed down only
    // when something changes. 255 means no dimming from above.
    child->updateDisplayedOpacity(m_cascadeOpacity ? m_displayedOpacity : 255);
    child->updateDisplayedColor(m_displayedColor);
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    // The child still has its parent during the exit calls and cleanup. The release comes last
    // because it may destroy the child.
    if (m_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    m_children.erase(it);
    child->setParent(nullptr);
    child->release();
}

void Node::removeAllChildren(bool cleanup) {
    std::vector<Node*> children;
    // Emptying the list first keeps the loop steady if a callback changes the children. A child
    // that calls removeFromParent() meanwhile is not found in the list, so it is not released
    // twice.
    children.swap(m_children);
    for (Node* child : children) {
        if (m_running) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->setParent(nullptr);
        child->release();
    }
}

void Node::removeFromParent(bool cleanup) {
    if (m_parent) m_parent->removeChild(this, cleanup);
}

Node* Node::getChildByName(std::string_view name) const {
    for (Node* child : m_children)
        if (child->m_name == name) return child;
    return nullptr;
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : m_children)
        if (child->m_tag == tag) return child;
    return nullptr;
}

// Consumes one name per turn: "a/b" looks up "a", leaves "b", then looks up "b" below it. Empty
// steps are skipped, so "/a//b" gives the same result and an empty path returns this node. A
// missing name ends the loop with nullptr.
Node* Node::getChildByPath(std::string_view path) const {
    const Node* node = this;
    while (node && !path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        if (!step.empty()) node = node->getChildByName(step);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<Node*>(node);
}

Node* Node::findDescendant(std::string_view name) const {
    for (Node* child : m_children) {
        if (child->m_name == name) return child;
        if (Node* found = child->findDescendant(name)) return found;
    }
    return nullptr;
}

// --- transform ---

void Node::setPosition(Vec2 position) {
    m_position = position;
    m_transformDirty = true;
}

void Node::setAnchorPoint(Vec2 anchor) {
    m_anchor = anchor;
    m_transformDirty = true;
}

void Node::setContentSize(Size size) {
    m_contentSize = size;
    m_transformDirty = true;
}

void Node::setScale(float scaleX, float scaleY) {
    m_scaleX = scaleX;
    m_scaleY = scaleY;
    m_transformDirty = true;
}

void Node::setRotation(float degrees) {
    m_rotation = degrees;
    m_transformDirty = true;
}

// Rebuilds the cached matrix only after a setter has flagged it. Parent changes need no flag here,
// because the matrix is relative to the parent. The returned reference is to the cache, so its
// contents change with a later rebuild.
const Transform& Node::nodeToParentTransform() const {
    if (m_transformDirty) {
        // translate(position) * rotate(-rotation) * scale * translate(-anchor in points)
        float radians = -m_rotation * kPi / 180.0f;
        // The angle was negated because a positive mathematical rotation runs anticlockwise with y
        // up, while m_rotation counts clockwise.
        float cosR = std::cos(radians), sinR = std::sin(radians);
        float ax = m_anchor.x * m_contentSize.width, ay = m_anchor.y * m_contentSize.height;
        Transform t;
        t.a = cosR * m_scaleX;
        t.b = sinR * m_scaleX;
        t.c = -sinR * m_scaleY;
        t.d = cosR * m_scaleY;
        // Places the anchor at m_position. With size 100 x 50, anchor (0.5, 0.5), scale 2, no
        // rotation and position (200, 100), the anchor is (50, 25), so the origin lands at (100,
        // 50) and the content spans 100 to 300 by 50 to 150.
        t.tx = m_position.x - (t.a * ax + t.c * ay);
        t.ty = m_position.y - (t.b * ax + t.d * ay);
        m_transform = t;
        m_transformDirty = false;
    }
    return m_transform;
}

Transform Node::nodeToWorldTransform() const {
    Transform t = nodeToParentTransform();
    // Each ancestor is multiplied on the left, so the node's own transform applies first and the
    // root's last. Nothing is cached, so the cost grows with depth.
    for (const Node* p = m_parent; p; p = p->m_parent) t = p->nodeToParentTransform() * t;
    return t;
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const { return worldToNodeTransform().apply(worldPoint); }
Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const { return nodeToWorldTransform().apply(nodePoint); }

Rect Node::boundingBox() const {
    return nodeToParentTransform().applyToRect({0, 0, m_contentSize.width, m_contentSize.height});
}

// --- appearance ---

void Node::setOpacity(std::uint8_t opacity) {
    m_opacity = opacity;
    std::uint8_t parentOpacity = 255;
    if (m_parent && m_parent->m_cascadeOpacity) parentOpacity = m_parent->m_displayedOpacity;
    updateDisplayedOpacity(parentOpacity);
}

void Node::updateDisplayedOpacity(std::uint8_t parentOpacity) {
    // The product is computed as int, so it cannot overflow a byte, and the division rounds down:
    // 128 under a parent at 128 gives 16384 / 255 = 64.
    m_displayedOpacity = static_cast<std::uint8_t>(m_opacity * parentOpacity / 255);
    std::uint8_t passed = m_cascadeOpacity ? m_displayedOpacity : 255;
    for (Node* child : m_children) child->updateDisplayedOpacity(passed);
}

void Node::setCascadeOpacity(bool cascade) {
    m_cascadeOpacity = cascade;
    std::uint8_t passed = m_cascadeOpacity ? m_displayedOpacity : 255;
    for (Node* child : m_children) child->updateDisplayedOpacity(passed);
}

void Node::setColor(Color3B color) {
    m_color = color;
    updateDisplayedColor(m_parent ? m_parent->m_displayedColor : Color3B::white());
}

// Colour is multiplied per channel and, unlike opacity, is passed down with no switch to stop it.
// White (255) leaves the other factor unchanged.
void Node::updateDisplayedColor(Color3B parentColor) {
    m_displayedColor = {static_cast<std::uint8_t>(m_color.r * parentColor.r / 255),
                        static_cast<std::uint8_t>(m_color.g * parentColor.g / 255),
                        static_cast<std::uint8_t>(m_color.b * parentColor.b / 255)};
    for (Node* child : m_children) child->updateDisplayedColor(m_displayedColor);
}

void Node::setLocalZOrder(int z) {
    if (m_localZ == z) return;
    m_localZ = z;
    // Only flags the parent; the list keeps its old order until the next sortChildrenIfNeeded().
    if (m_parent) m_parent->m_childrenDirty = true;
}

// --- life cycle ---

void Node::onEnter() {
    // Set before the children are walked, so a child added by one of their onEnter() calls is
    // entered by addChild(); it is not in the copy and so enters once.
    m_running = true;
    if (m_physicsBody) m_physicsBody->nodeEntered();
    // Children may be added or removed by their own onEnter; walk a retained copy.
    std::vector<RefPtr<Node>> children(m_children.begin(), m_children.end());
    for (auto& child : children)
        if (child->m_parent == this) child->onEnter();
    // Actions and calls added while the node was not running were registered as paused; this sets
    // them going.
    NodeServices::get().resumeTarget(this);
}

void Node::onEnterTransitionDidFinish() {
    std::vector<RefPtr<Node>> children(m_children.begin(), m_children.end());
    for (auto& child : children)
        if (child->m_parent == this) child->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart() {
    std::vector<RefPtr<Node>> children(m_children.begin(), m_children.end());
    for (auto& child : children)
        if (child->m_parent == this) child->onExitTransitionDidStart();
}

void Node::onExit() {
    if (m_physicsBody) m_physicsBody->nodeExited();
    NodeServices::get().pauseTarget(this);
    // From here anything the node starts is registered as paused, until it enters again.
    m_running = false;
    std::vector<RefPtr<Node>> children(m_children.begin(), m_children.end());
    for (auto& child : children)
        if (child->m_parent == this) child->onExit();
}

// Removes the registrations of the whole subtree instead of pausing them, so a node that is kept
// and added again must start its actions and calls anew.
void Node::cleanup() {
    stopAllActions();
    unscheduleAll();
    NodeServices::get().removeListenersForNode(this);
    std::vector<RefPtr<Node>> children(m_children.begin(), m_children.end());
    for (auto& child : children) child->cleanup();
}

// --- physics ---

void Node::setPhysicsBody(NodeBody* body) {
    // Giving the same body again must stop here; otherwise the code below would attach it and then
    // detach it.
    if (body == m_physicsBody) return;
    if (body) {
        body->retain();
        body->attach(this);
    }
    if (m_physicsBody) {
        m_physicsBody->detach();
        m_physicsBody->release();
    }
    m_physicsBody = body;
    // On a node that is not running, onEnter() makes this call later.
    if (m_physicsBody && m_running) m_physicsBody->nodeEntered();
}

// --- actions ---

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    NodeServices::get().addAction(action, this, !m_running);
    return action;
}

void Node::stopAllActions() { NodeServices::get().removeAllActionsFromTarget(this); }
void Node::stopAction(Action* action) { NodeServices::get().removeAction(action); }
void Node::stopActionByTag(int tag) { NodeServices::get().removeActionByTag(tag, this); }
Action* Node::getActionByTag(int tag) const { return NodeServices::get().getActionByTag(tag, this); }
std::size_t Node::runningActionCount() const { return NodeServices::get().runningActionCount(this); }

// --- scheduled calls ---

void Node::scheduleUpdate() {
    // Scheduling an existing key replaces it, so the flag makes repeated calls harmless to the
    // entry already there.
    if (m_updateScheduled) return;
    m_updateScheduled = true;
    NodeServices::get().schedule(
        this, "__update", [this](float dt) { update(dt); }, 0, -1, 0, !m_running);
}

void Node::unscheduleUpdate() {
    if (!m_updateScheduled) return;
    m_updateScheduled = false;
    NodeServices::get().unschedule(this, "__update");
}

void Node::schedule(UpdateFunction fn, float interval, std::string key, int repeat, float delay) {
    NodeServices::get().schedule(this, std::move(key), std::move(fn), interval, repeat, delay, !m_running);
}

void Node::scheduleOnce(UpdateFunction fn, float delay, std::string key) {
    // A repeat of 0 means no runs after the first, so a delay of 2 gives a single call after two
    // seconds.
    schedule(std::move(fn), 0, std::move(key), 0, delay);
}

void Node::unschedule(std::string_view key) { NodeServices::get().unschedule(this, key); }

void Node::unscheduleAll() {
    // Without this reset, a later scheduleUpdate() would return early and update() would not be
    // called again.
    m_updateScheduled = false;
    NodeServices::get().unscheduleAllForTarget(this);
}

// --- drawing ---

void Node::sortChildrenIfNeeded() {
    if (!m_childrenDirty) return;
    std::stable_sort(m_children.begin(), m_children.end(), [](const Node* a, const Node* b) {
        // Arrival breaks ties between equal z. Children with z 0, -1, 0 and arrivals 5, 6, 7 end
        // up in the order 6, 5, 7.
        if (a->m_localZ != b->m_localZ) return a->m_localZ < b->m_localZ;
        return a->m_arrival < b->m_arrival;
    });
    m_childrenDirty = false;
}

void Node::visit(RenderList& list, const Transform& parentTransform, bool parentDirty) {
    // Returning here hides the whole subtree, though the children's own flags stay as they are.
    if (!m_visible) return;
    bool dirty = parentDirty || m_transformDirty;
    (void)dirty;
    Transform world = parentTransform * nodeToParentTransform();
    sortChildrenIfNeeded();
    std::size_t i = 0;
    // Children with negative z go into the list before this node's quads and the rest after. With
    // z -1, 0, 2 this loop stops at index 1 and the last loop carries on from there, which relies
    // on the sort above.
    for (; i < m_children.size() && m_children[i]->m_localZ < 0; ++i) m_children[i]->visit(list, world, dirty);
    // Set right before draw() because the children visited above have put their own values in the
    // list.
    list.setGlobalZ(m_globalZ);
    draw(list, world);
    for (; i < m_children.size(); ++i) m_children[i]->visit(list, world, dirty);
}

} // namespace engine
