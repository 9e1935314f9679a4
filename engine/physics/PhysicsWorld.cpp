// The physics world on Box2D: sub-stepping, bodies joining and leaving (deferred while the
// world is stepping, so a contact call-back may remove its own node), node / body syncing and
// the relay of Box2D's contact events to the game's listeners.
#include "engine/physics/PhysicsWorld.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/physics/PhysicsBody.h"
#include "engine/scene/Node.h"

namespace engine {
namespace {

// Runs a Box2D world for bodies that hang on nodes. A step call splits its time into sub-steps:
// static and kinematic bodies first take the places of their nodes, then Box2D solves, then the
// joins and removals put off during the solve are carried out. After the last sub-step the dynamic
// bodies move their nodes. Contact events reach the listeners while Box2D is inside its solve and
// lets no body be made or destroyed, so changes asked for there are queued or marked and finished
// later.
constexpr float kSubStep = 1.0f / 60.0f;
constexpr int kMaxSubSteps = 8;
constexpr float kRadiansToDegrees = 180.0f / 3.14159265358979f;

b2Vec2 toMeters(Vec2 p) { return {p.x / PhysicsWorld::kPointsPerMeter, p.y / PhysicsWorld::kPointsPerMeter}; }
Vec2 toPoints(b2Vec2 p) { return {p.x * PhysicsWorld::kPointsPerMeter, p.y * PhysicsWorld::kPointsPerMeter}; }

// createBody stores the PhysicsBody here and removeBody sets it to 0, so nullptr means the Box2D
// body is only waiting to be destroyed.
PhysicsBody* bodyOf(b2Fixture* fixture) {
    return reinterpret_cast<PhysicsBody*>(fixture->GetBody()->GetUserData().pointer);
}

// Where the node's anchor point lies in the world, and the node's counter-clockwise world angle.
Vec2 anchorInWorld(const Node* node) {
    Size size = node->contentSize();
    Vec2 anchor = node->anchorPoint();
    return node->convertToWorldSpace({anchor.x * size.width, anchor.y * size.height});
}

// Direction of the transformed x axis: a = 0, b = 1 yields pi/2. The range is -pi to pi, so full
// turns are lost.
float worldAngle(const Node* node) {
    Transform t = node->nodeToWorldTransform();
    return std::atan2(t.b, t.a);
}

} // namespace

struct PhysicsWorld::Impl : public b2ContactListener {
    struct Entry {
        int id;
        PhysicsContactListener listener;
        RefPtr<Node> owner;
        bool owned;
        // A flag instead of an immediate erase, because dispatch may be walking the vector.
        bool removed;
    };

    b2World world{b2Vec2(0.0f, -9.8f)};
    // Not owned: a body has to leave through removeBody before it is freed, as both syncs follow
    // these pointers.
    std::vector<PhysicsBody*> bodies;
    std::vector<PhysicsBody*> pendingJoins;
    std::vector<b2Body*> pendingDestroys;
    // Contacts refused by onBegin, kept until EndContact because Box2D enables a contact again at
    // each update.
    std::set<b2Contact*> rejected;
    std::vector<Entry> listeners;
    int nextListenerId = 1;
    int dispatching = 0;

    Impl() { world.SetContactListener(this); }

    bool hears(const Entry& e) const { return !e.removed && (!e.owned || (e.owner && e.owner->isRunning())); }

    // The two bodies of a contact, or false when one of them has left the world.
    static bool describe(b2Contact* contact, PhysicsContact& out) {
        PhysicsBody* a = bodyOf(contact->GetFixtureA());
        PhysicsBody* b = bodyOf(contact->GetFixtureB());
        if (!a || !b) return false;
        out = {a, b, a->node(), b->node()};
        return true;
    }

    // Calls `member` of every listener that hears; the answers are and-ed.
    template <typename Member>
    bool dispatch(Member member, const PhysicsContact& contact) {
        bool result = true;
        ++dispatching;
        // An index, with the size read afresh on each pass, survives a push_back from a call-back;
        // a listener added that way is reached by this same loop.
        for (std::size_t i = 0; i < listeners.size(); ++i) {
            if (!hears(listeners[i])) continue;
            auto fn = listeners[i].listener.*member; // a copy: a call-back may add listeners
            if (!fn) continue;
            if constexpr (std::is_same_v<decltype(fn(contact)), bool>) {
                if (!fn(contact)) result = false;
            } else {
                fn(contact);
            }
        }
        --dispatching;
        return result;
    }

    void BeginContact(b2Contact* contact) override {
        PhysicsContact c;
        if (!describe(contact, c)) return;
        if (!dispatch(&PhysicsContactListener::onBegin, c)) {
            rejected.insert(contact);
            contact->SetEnabled(false);
        }
    }

    void EndContact(b2Contact* contact) override {
        // Done before describe can return: Box2D reuses the memory of contacts, and a stale
        // pointer here would silence a later pair.
        rejected.erase(contact);
        PhysicsContact c;
        if (!describe(contact, c)) return;
        dispatch(&PhysicsContactListener::onSeparate, c);
    }

    void PreSolve(b2Contact* contact, const b2Manifold*) override {
        if (rejected.count(contact)) {
            contact->SetEnabled(false);
            return;
        }
        PhysicsContact c;
        if (!describe(contact, c)) {
            // One body was removed earlier in this step but its Box2D body still exists; disabling
            // the contact keeps it from pushing the other one.
            contact->SetEnabled(false);
            return;
        }
        if (!dispatch(&PhysicsContactListener::onPreSolve, c)) contact->SetEnabled(false);
    }

    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override {
        PhysicsContact c;
        if (!describe(contact, c)) return;
        dispatch(&PhysicsContactListener::onPostSolve, c);
    }

    void compactListeners() {
        // Erasing now would shift entries that dispatch has yet to visit; step compacts again at
        // its end.
        if (dispatching) return;
        listeners.erase(std::remove_if(listeners.begin(), listeners.end(), [](const Entry& e) { return e.removed; }),
                        listeners.end());
    }
};

PhysicsWorld::PhysicsWorld() : m_impl(std::make_unique<Impl>()) { setGravity({0, -980}); }

PhysicsWorld::~PhysicsWorld() {
    for (PhysicsBody* body : m_impl->bodies) {
        body->m_world = nullptr;
        body->m_body = nullptr;
    }
    for (PhysicsBody* body : m_impl->pendingJoins) {
        body->m_world = nullptr;
        body->m_joinPending = false;
    }
    m_impl->bodies.clear();
    m_impl->pendingJoins.clear();
    // Released last: an owner that only a listener kept alive may free nodes with bodies.
    std::vector<Impl::Entry> listeners = std::move(m_impl->listeners);
    m_impl.reset();
}

void PhysicsWorld::setGravity(Vec2 gravity) { m_impl->world.SetGravity(toMeters(gravity)); }

Vec2 PhysicsWorld::gravity() const { return toPoints(m_impl->world.GetGravity()); }

std::size_t PhysicsWorld::bodyCount() const { return m_impl->bodies.size(); }

void PhysicsWorld::step(float dt) {
    // Written as !(dt > 0) so that NaN is refused too; a refused call does not count in stepCount.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    dt = std::min(dt, kSubStep * kMaxSubSteps); // a long hitch is slowed down, not leapt over
    // For dt = 0.02, 0.02 * 60 = 1.2 rounds up to 2 sub-steps of 0.01 s. The 1e-4 keeps a 1/60 s
    // frame that is a rounding error too long from costing a second sub-step.
    int steps = std::clamp(static_cast<int>(std::ceil(dt / kSubStep - 1e-4f)), 1, kMaxSubSteps);
    float h = dt / static_cast<float>(steps);
    for (int i = 0; i < steps; ++i) {
        // Repeated in each sub-step, since call-backs may have moved nodes and flushPending may
        // have added bodies.
        syncFromNodes();
        m_impl->world.Step(h, 8, 3);
        flushPending();
    }
    syncToNodes();
    m_impl->compactListeners();
    ++m_steps;
}

int PhysicsWorld::addContactListener(PhysicsContactListener listener, Node* owner) {
    int id = m_impl->nextListenerId++;
    m_impl->listeners.push_back({id, std::move(listener), RefPtr<Node>(owner), owner != nullptr, false});
    return id;
}

void PhysicsWorld::removeContactListener(int id) {
    // The mark silences the listener at once, even for the rest of a dispatch under way. An
    // unknown id changes nothing.
    for (auto& e : m_impl->listeners)
        if (e.id == id) e.removed = true;
    m_impl->compactListeners();
}

void PhysicsWorld::removeContactListenersFor(const Node* owner) {
    for (auto& e : m_impl->listeners)
        if (e.owned && e.owner.get() == owner) e.removed = true;
    m_impl->compactListeners();
}

std::size_t PhysicsWorld::contactListenerCount() const {
    return static_cast<std::size_t>(std::count_if(m_impl->listeners.begin(), m_impl->listeners.end(),
                                                  [](const Impl::Entry& e) { return !e.removed; }));
}

void PhysicsWorld::addBody(PhysicsBody* body) {
    if (body->m_world) return;
    // Set even when the join has to wait, so that a second addBody is ignored and removeBody can
    // still cancel the join.
    body->m_world = this;
    if (m_impl->world.IsLocked()) {
        body->m_joinPending = true;
        m_impl->pendingJoins.push_back(body);
        return;
    }
    createBody(body);
}

void PhysicsWorld::removeBody(PhysicsBody* body) {
    if (body->m_world != this) return;
    auto& pending = m_impl->pendingJoins;
    pending.erase(std::remove(pending.begin(), pending.end(), body), pending.end());
    auto& bodies = m_impl->bodies;
    bodies.erase(std::remove(bodies.begin(), bodies.end(), body), bodies.end());
    if (b2Body* b = body->m_body) {
        b->GetUserData().pointer = 0; // contact events of this step skip it from now on
        if (m_impl->world.IsLocked()) m_impl->pendingDestroys.push_back(b);
        else m_impl->world.DestroyBody(b);
    }
    body->m_body = nullptr;
    body->m_world = nullptr;
    body->m_joinPending = false;
}

void PhysicsWorld::createBody(PhysicsBody* body) {
    body->m_joinPending = false;
    Node* node = body->node();
    b2BodyDef def;
    switch (body->m_type) {
    case PhysicsBodyType::Static: def.type = b2_staticBody; break;
    case PhysicsBodyType::Kinematic: def.type = b2_kinematicBody; break;
    case PhysicsBodyType::Dynamic: def.type = b2_dynamicBody; break;
    }
    if (node) {
        def.position = toMeters(anchorInWorld(node));
        def.angle = worldAngle(node);
    }
    def.linearVelocity = toMeters(body->m_velocity);
    def.gravityScale = body->m_gravity ? 1.0f : 0.0f;
    def.userData.pointer = reinterpret_cast<uintptr_t>(body);
    b2Body* b = m_impl->world.CreateBody(&def);
    if (!b) return;

    const float minHalf = 1.0f / kPointsPerMeter; // one point: Box2D refuses slivers
    for (const PhysicsBody::Shape& s : body->m_shapes) {
        b2FixtureDef fixture;
        fixture.density = body->m_material.density;
        fixture.friction = body->m_material.friction;
        fixture.restitution = body->m_material.restitution;
        fixture.filter.categoryBits = body->m_category;
        fixture.filter.maskBits = body->m_collision;
        // Declared outside the branches because fixture.shape points at one of them until
        // CreateFixture has copied it.
        b2PolygonShape box;
        b2CircleShape circle;
        if (s.kind == PhysicsBody::ShapeKind::Box) {
            // SetAsBox takes half sizes in metres: 200 points give 200 / 2 / 100 = 1. The minimum
            // applies to the half size, so a box 1 point wide (0.005) is raised to 0.01 and
            // becomes 2 points wide.
            float hx = std::max(minHalf, s.size.width / 2 / kPointsPerMeter);
            float hy = std::max(minHalf, s.size.height / 2 / kPointsPerMeter);
            box.SetAsBox(hx, hy, toMeters(s.center), s.angle);
            fixture.shape = &box;
        } else {
            circle.m_p = toMeters(s.center);
            circle.m_radius = std::max(minHalf, s.radius / kPointsPerMeter);
            fixture.shape = &circle;
        }
        b->CreateFixture(&fixture);
    }
    body->m_body = b;
    m_impl->bodies.push_back(body);
}

void PhysicsWorld::flushPending() {
    // Needs an unlocked world, so it runs after Step has returned. Destroying comes first: a body
    // that left and rejoined within one step loses its old Box2D body before it gets the new one.
    for (b2Body* b : m_impl->pendingDestroys) m_impl->world.DestroyBody(b);
    m_impl->pendingDestroys.clear();
    std::vector<PhysicsBody*> joins;
    joins.swap(m_impl->pendingJoins);
    for (PhysicsBody* body : joins) createBody(body);
}

void PhysicsWorld::syncFromNodes() {
    for (PhysicsBody* body : m_impl->bodies) {
        if (body->isDynamic() || !body->node() || !body->m_body) continue;
        b2Vec2 target = toMeters(anchorInWorld(body->node()));
        float angle = worldAngle(body->node());
        b2Vec2 now = body->m_body->GetPosition();
        // 1e-5 m is a thousandth of a point; a body whose node has not moved further than that is
        // spared the SetTransform.
        if (std::fabs(now.x - target.x) > 1e-5f || std::fabs(now.y - target.y) > 1e-5f ||
            std::fabs(body->m_body->GetAngle() - angle) > 1e-5f)
            body->m_body->SetTransform(target, angle);
    }
}

void PhysicsWorld::syncToNodes() {
    // A copy: moving a node may not change the list, but stay safe against re-entry.
    std::vector<PhysicsBody*> bodies = m_impl->bodies;
    for (PhysicsBody* body : bodies) {
        if (!body->isDynamic() || !body->node() || !body->m_body) continue;
        Node* node = body->node();
        Vec2 world = toPoints(body->m_body->GetPosition());
        Node* parent = node->parent();
        // GetPosition is the body's origin, where createBody put the node's anchor point, not its
        // centre of mass. A node's position is relative to its parent.
        node->setPosition(parent ? parent->convertToNodeSpace(world) : world);
        float parentAngle = parent ? worldAngle(parent) : 0.0f;
        // Node rotation is in degrees with the opposite sign: a body at pi/2 under a parent at
        // pi/4 gives -45.
        node->setRotation(-(body->m_body->GetAngle() - parentAngle) * kRadiansToDegrees);
    }
}

} // namespace engine
