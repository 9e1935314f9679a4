// The scene graph's node: owns its children, has a transform, opacity and visibility, runs
// actions and per-frame updates, and adds itself to the render list when visited.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {

class Action;
class NodeBody;
class PhysicsBody;
class RenderList;
class Scene;

class Node : public Ref {
public:
    Node();
    static Node* create();
    virtual bool init() { return true; }
    ~Node() override;

    // What the automation dump calls this node: "node", "sprite", "layer", ...
    virtual const char* kindName() const { return "node"; }
    // The picture file this node shows as the game named it, or empty.
    virtual std::string pictureName() const { return {}; }

    // --- tree ---
    void addChild(Node* child);
    void addChild(Node* child, int localZOrder);
    void addChild(Node* child, int localZOrder, std::string_view name);
    void addChild(Node* child, int localZOrder, int tag);
    // Stops the child's actions and listeners when cleanup is true, then releases it.
    void removeChild(Node* child, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    Node* parent() const { return m_parent; }
    const std::vector<Node*>& children() const { return m_children; }
    std::size_t childCount() const { return m_children.size(); }

    // A direct child by name (first in child order), or nullptr.
    Node* getChildByName(std::string_view name) const;
    Node* getChildByTag(int tag) const;
    // Follows a path of names ("a/b/c") through direct children.
    Node* getChildByPath(std::string_view path) const;
    // Depth-first search in child order below this node (not this node itself).
    Node* findDescendant(std::string_view name) const;

    void setName(std::string name) { m_name = std::move(name); }
    const std::string& name() const { return m_name; }
    void setTag(int tag) { m_tag = tag; }
    int tag() const { return m_tag; }

    // --- transform ---
    void setPosition(Vec2 position);
    void setPosition(float x, float y) { setPosition({x, y}); }
    Vec2 position() const { return m_position; }
    void setPositionX(float x) { setPosition({x, m_position.y}); }
    void setPositionY(float y) { setPosition({m_position.x, y}); }
    void setAnchorPoint(Vec2 anchor);
    Vec2 anchorPoint() const { return m_anchor; }
    virtual void setContentSize(Size size);
    Size contentSize() const { return m_contentSize; }
    void setScale(float scale) { setScale(scale, scale); }
    void setScale(float scaleX, float scaleY);
    void setScaleX(float scaleX) { setScale(scaleX, m_scaleY); }
    void setScaleY(float scaleY) { setScale(m_scaleX, scaleY); }
    float scale() const { return m_scaleX; }
    float scaleX() const { return m_scaleX; }
    float scaleY() const { return m_scaleY; }
    // Degrees, clockwise.
    void setRotation(float degrees);
    float rotation() const { return m_rotation; }

    const Transform& nodeToParentTransform() const;
    Transform nodeToWorldTransform() const;
    Transform worldToNodeTransform() const { return nodeToWorldTransform().inverse(); }
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;
    // The content rectangle in the parent's coordinates (axis-aligned box around the transform).
    Rect boundingBox() const;

    // --- appearance ---
    void setOpacity(std::uint8_t opacity);
    std::uint8_t opacity() const { return m_opacity; }
    // This node's opacity times its ancestors' (when they cascade).
    std::uint8_t displayedOpacity() const { return m_displayedOpacity; }
    void setCascadeOpacity(bool cascade);
    bool cascadesOpacity() const { return m_cascadeOpacity; }
    void setColor(Color3B color);
    Color3B color() const { return m_color; }
    Color3B displayedColor() const { return m_displayedColor; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }
    void setLocalZOrder(int z);
    int localZOrder() const { return m_localZ; }
    void setGlobalZOrder(float z) { m_globalZ = z; }
    float globalZOrder() const { return m_globalZ; }

    // --- life in the running scene ---
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    bool isRunning() const { return m_running; }
    // Stops actions, scheduled calls and event listeners of this node and all below it.
    virtual void cleanup();

    // --- actions ---
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    std::size_t runningActionCount() const;

    // --- scheduled calls ---
    using UpdateFunction = std::function<void(float dt)>;
    // Calls update(dt) every frame while the node is running.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float /*dt*/) {}
    // Calls fn every interval seconds (0 = every frame), repeat extra times (-1 = for ever), after delay.
    void schedule(UpdateFunction fn, float interval, std::string key, int repeat = -1, float delay = 0);
    void scheduleOnce(UpdateFunction fn, float delay, std::string key);
    void unschedule(std::string_view key);
    void unscheduleAll();

    // --- drawing ---
    // Adds this node and its children to the render list, children sorted by local z-order.
    void visit(RenderList& list, const Transform& parentTransform, bool parentDirty);
    // Adds this node's own quads; the transform is node-to-world.
    virtual void draw(RenderList& /*list*/, const Transform& /*worldTransform*/) {}

    // --- physics ---
    // Gives the node a body (retained; nullptr removes it). The body joins the physics world of
    // the scene the node runs in, and leaves it when the node leaves the running scene. The
    // body's type is physics', a module above the scene graph, which sees it only as a NodeBody:
    // physicsBody() is read where engine/physics/PhysicsBody.h is included.
    void setPhysicsBody(NodeBody* body);
    template <class Body = PhysicsBody>
    Body* physicsBody() const {
        return static_cast<Body*>(m_physicsBody);
    }

    // Order of arrival among siblings with equal z (stable sort key).
    unsigned arrivalOrder() const { return m_arrival; }
    void sortChildrenIfNeeded();

protected:
    virtual void updateDisplayedOpacity(std::uint8_t parentOpacity);
    virtual void updateDisplayedColor(Color3B parentColor);
    void markTransformDirty() { m_transformDirty = true; }

private:
    void insertChild(Node* child, int localZOrder);
    void setParent(Node* parent) { m_parent = parent; }

    std::string m_name;
    int m_tag = -1;
    Node* m_parent = nullptr;
    std::vector<Node*> m_children;
    bool m_childrenDirty = false;
    unsigned m_arrival = 0;

    Vec2 m_position;
    Vec2 m_anchor;
    Size m_contentSize;
    float m_scaleX = 1, m_scaleY = 1;
    float m_rotation = 0;
    mutable Transform m_transform;
    mutable bool m_transformDirty = true;

    std::uint8_t m_opacity = 255;
    std::uint8_t m_displayedOpacity = 255;
    bool m_cascadeOpacity = true;
    Color3B m_color;
    Color3B m_displayedColor;
    bool m_visible = true;
    int m_localZ = 0;
    float m_globalZ = 0;

    bool m_running = false;
    bool m_updateScheduled = false;
    NodeBody* m_physicsBody = nullptr; // retained
};

} // namespace engine
