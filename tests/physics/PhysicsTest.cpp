// Physics on nodes: a dynamic box falls under gravity onto a static edge box, begin-contact
// call-backs name the two nodes, a listener can let a pair pass through, bodies join and leave
// with their nodes (also from inside a call-back), static bodies follow their nodes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Scene.h"

using namespace engine;

namespace {

// Steps a physics world by hand and checks what the steps do to node positions, body counts and
// contact call-backs. The fixture enters a physics scene, borrows the world from it and adds a
// room of static edges, so every test starts with one body present. Tests then drop boxes, run
// frames and compare the result with free-fall arithmetic or the resting height. The world pointer
// lives only as long as the scene, so nothing may use it after tear-down.
constexpr float kFrame = 1.0f / 30.0f;
const PhysicsMaterial kWallMaterial{0.1f, 0.5f, 0.5f};
// 23.5 points: half of the 3-point wall, half of a 40-point box and 2 for the two skins. It holds
// for a floor line at y = 0, so a test that moves the floor adds its offset.
constexpr float kRestY = 1.5f + 20 + 2;

class PhysicsTest : public ::testing::Test {
protected:
    // The scene is entered before the room is added, so the room's body joins the world at once.
    void SetUp() override {
        m_scene = Scene::createWithPhysics();
        m_scene->onEnter();
        m_world = m_scene->physicsWorld();
        // The room: 640 x 1160, as the title builds it.
        m_room = Node::create();
        m_room->setPhysicsBody(PhysicsBody::createEdgeBox({640, 1160}, kWallMaterial, 3));
        // The edges are centred on the node, so the floor lies at 580 - 1160 / 2 = 0 and the side
        // walls at x = 0 and x = 640.
        m_room->setPosition(320, 580);
        m_room->setName("room");
        m_scene->addChild(m_room.get());
    }
    // The references go before the drain, so nodes that only the pool still holds are freed here
    // and not during a later test.
    void TearDown() override {
        m_scene->onExit();
        m_room.reset();
        m_scene.reset();
        AutoreleasePool::current().drain();
    }

    // Returns a borrowed pointer: the scene keeps the box alive. The body is attached before
    // addChild, so both enter the world together.
    Node* dropBox(Vec2 at, const char* name = "box", Size size = {40, 40}) {
        Node* box = Node::create();
        box->setName(name);
        box->setContentSize(size);
        box->setAnchorPoint({0.5f, 0.5f});
        box->setPosition(at);
        box->setPhysicsBody(PhysicsBody::createBox(size, {1.0f, 0.0f, 0.5f}));
        m_scene->addChild(box);
        return box;
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i) m_world->step(kFrame);
    }

    RefPtr<Scene> m_scene;
    PhysicsWorld* m_world = nullptr;
    RefPtr<Node> m_room;
};

TEST_F(PhysicsTest, gravityIsInPointsAndADynamicBodyMovesItsNode) {
    EXPECT_EQ(m_world->gravity(), (Vec2{0, -980}));
    Node* box = dropBox({320, 800});
    run(10); // a third of a second: about 0.5 * 980 * 0.11 = 54 points
    EXPECT_NEAR(box->position().x, 320, 0.01);
    // Stepwise integration falls slightly further than the formula: 20 sub-steps of 1/60 s give
    // 980 * 210 / 3600 = 57 points, still inside the tolerance.
    EXPECT_NEAR(box->position().y, 800 - 54, 6);
    EXPECT_LT(box->physicsBody()->velocity().y, -250);
}

TEST_F(PhysicsTest, fallingBoxFiresBeginContactWithBothNodesAndComesToRestOnTheFloor) {
    std::vector<std::pair<std::string, std::string>> begins;
    m_world->addContactListener({[&](const PhysicsContact& c) {
                                     begins.emplace_back(c.nodeA->name(), c.nodeB->name());
                                     return true;
                                 },
                                 nullptr, nullptr, nullptr});
    Node* box = dropBox({320, 200});
    // Three seconds: the fall of 176.5 points takes about 0.6 s and the rest lets the bounces die
    // out.
    run(90);
    ASSERT_FALSE(begins.empty());
    auto [a, b] = begins.front();
    // The order of the two nodes within a contact is not fixed, so both are accepted.
    EXPECT_TRUE((a == "room" && b == "box") || (a == "box" && b == "room")) << a << " / " << b;
    // Resting on the floor wall (centre line y = 0, 3 points thick): box centre at 1.5 + 20,
    // plus the collision skin of each polygon (one point each in Box2D at 100 points a metre).
    EXPECT_NEAR(box->position().y, kRestY, 1.0);
    EXPECT_NEAR(box->physicsBody()->velocity().y, 0, 5);
}

TEST_F(PhysicsTest, beginContactAnsweringFalseLetsThePairPassThrough) {
    int begins = 0;
    m_world->addContactListener({[&](const PhysicsContact&) {
                                     ++begins;
                                     return false;
                                 },
                                 nullptr, nullptr, nullptr});
    Node* box = dropBox({320, 100});
    // One second of free fall is about 490 points, which ends near y = -390; a box the floor had
    // stopped would stay near 23.5.
    run(30);
    EXPECT_GE(begins, 1);
    EXPECT_LT(box->position().y, -20) << "fell through the floor";
}

TEST_F(PhysicsTest, preSolveFalseIgnoresTheContactAndSeparateIsHeard) {
    int separations = 0;
    PhysicsContactListener listener;
    listener.onPreSolve = [](const PhysicsContact&) { return false; };
    listener.onSeparate = [&](const PhysicsContact&) { ++separations; };
    m_world->addContactListener(listener);
    Node* box = dropBox({320, 100});
    run(30);
    EXPECT_LT(box->position().y, -20);
    // An ignored contact still ends, so the separation is reported once the box has dropped clear
    // of the floor.
    EXPECT_GE(separations, 1);
}

TEST_F(PhysicsTest, aListenerOwnedByANodeHearsOnlyWhileItRunsAndCanBeRemoved) {
    int heard = 0;
    RefPtr<Node> owner(Node::create());
    int id = m_world->addContactListener({[&](const PhysicsContact&) {
                                              ++heard;
                                              return true;
                                          },
                                          nullptr, nullptr, nullptr},
                                         owner.get());
    // From 60 the box has 36.5 points to fall, about 0.27 s. It surely lands within 20 frames, so
    // a count of zero means the listener was silent, not that nothing touched.
    dropBox({320, 60});
    run(20);
    EXPECT_EQ(heard, 0) << "its owner is not in the running scene";

    m_scene->addChild(owner.get());
    // The later boxes fall at x = 100 and x = 500, clear of the one at 320, so they meet the floor
    // and not each other.
    dropBox({100, 60}, "second");
    run(20);
    EXPECT_GE(heard, 1);

    int before = heard;
    m_world->removeContactListener(id);
    EXPECT_EQ(m_world->contactListenerCount(), 0u);
    dropBox({500, 60}, "third");
    run(20);
    EXPECT_EQ(heard, before);

    m_world->addContactListener({[&](const PhysicsContact&) { return true; }, nullptr, nullptr, nullptr}, owner.get());
    m_world->removeContactListenersFor(owner.get());
    EXPECT_EQ(m_world->contactListenerCount(), 0u);
}

TEST_F(PhysicsTest, removingTheTouchingNodeInsideTheCallBackIsSafe) {
    int begins = 0;
    m_world->addContactListener({[&](const PhysicsContact& c) {
                                     ++begins;
                                     Node* box = c.nodeA->name() == "box" ? c.nodeA : c.nodeB;
                                     box->removeFromParent(); // its body leaves the world while the world steps
                                     return true;
                                 },
                                 nullptr, nullptr, nullptr});
    dropBox({320, 60});
    EXPECT_EQ(m_world->bodyCount(), 2u);
    run(30);
    AutoreleasePool::current().drain(); // the box node is freed here
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(m_world->bodyCount(), 1u);
    // Stepping on after the node is freed would expose a pointer to it that the world had kept.
    run(5);
}

TEST_F(PhysicsTest, bodiesJoinWithTheirNodeAndLeaveWhenItLeavesOrDrops) {
    EXPECT_EQ(m_world->bodyCount(), 1u);
    // The reference keeps the holder alive while it is out of the scene. The body sits on its
    // child, so joining and leaving must reach descendants too.
    RefPtr<Node> holder(Node::create());
    Node* box = Node::create();
    box->setPhysicsBody(PhysicsBody::createCircle(10));
    holder->addChild(box);
    EXPECT_EQ(box->physicsBody()->world(), nullptr) << "not in a running scene yet";
    m_scene->addChild(holder.get());
    EXPECT_EQ(box->physicsBody()->world(), m_world);
    EXPECT_EQ(m_world->bodyCount(), 2u);
    holder->removeFromParent();
    EXPECT_EQ(m_world->bodyCount(), 1u);
    m_scene->addChild(holder.get());
    EXPECT_EQ(m_world->bodyCount(), 2u);
    box->setPhysicsBody(nullptr);
    EXPECT_EQ(m_world->bodyCount(), 1u);
}

TEST_F(PhysicsTest, aBodyInAPlainSceneStaysOutOfAnyWorld) {
    RefPtr<Scene> plain(Scene::create());
    plain->onEnter();
    Node* node = Node::create();
    node->setPhysicsBody(PhysicsBody::createBox({10, 10}));
    plain->addChild(node);
    EXPECT_EQ(node->physicsBody()->world(), nullptr);
    plain->onExit();
}

TEST_F(PhysicsTest, staticBodyFollowsItsNode) {
    m_room->setPosition(320, 380); // the floor wall now at y = -200
    Node* box = dropBox({320, 100});
    // Four seconds cover the longer fall from 100 to -176.5, about 0.75 s, and the settling.
    run(120);
    EXPECT_NEAR(box->position().y, -200 + kRestY, 1.0);
}

TEST_F(PhysicsTest, worldGoesBeforeTheNodesThatHoldItsBodies) {
    // The scene owns the world; its children (and their bodies) outlive it in the scene's
    // destructor. Nothing may touch the dead world then.
    RefPtr<Scene> scene(Scene::createWithPhysics());
    scene->onEnter();
    RefPtr<Node> keeper(Node::create());
    keeper->setPhysicsBody(PhysicsBody::createBox({10, 10}));
    scene->addChild(keeper.get());
    // A listener without call-backs is enough to tie the node to the world, so the listener's side
    // of the teardown is covered as well.
    scene->physicsWorld()->addContactListener({}, keeper.get());
    scene->onExit();
    scene.reset();
    AutoreleasePool::current().drain();
    EXPECT_EQ(keeper->physicsBody()->world(), nullptr);
}

struct BadStep {
    const char* what;
    float dt;
};

class PhysicsStepInput : public PhysicsTest, public ::testing::WithParamInterface<BadStep> {};

TEST_P(PhysicsStepInput, oddTimeStepsAreIgnored) {
    Node* box = dropBox({320, 500});
    long before = m_world->stepCount();
    m_world->step(GetParam().dt);
    EXPECT_EQ(m_world->stepCount(), before);
    EXPECT_EQ(box->position(), (Vec2{320, 500}));
}

// NaN makes every ordered comparison false, so a bare dt <= 0 test would let it through, as it
// would infinity.
INSTANTIATE_TEST_SUITE_P(Cases, PhysicsStepInput,
                         ::testing::Values(BadStep{"zero", 0.0f}, BadStep{"negative", -0.1f},
                                           BadStep{"nan", std::nanf("")},
                                           BadStep{"infinite", std::numeric_limits<float>::infinity()}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(PhysicsTest, aLongFrameIsCappedNotExploded) {
    Node* box = dropBox({320, 800});
    m_world->step(5.0f); // a hitch: at most eight sub-steps of 1/60 s
    // Eight sub-steps drop the box 980 * 36 / 3600 = 9.8 points, well above the bound of about
    // 781. Five full seconds would have put it on the floor.
    EXPECT_GT(box->position().y, 800 - 0.5 * 980 * (8.0 / 60) * (8.0 / 60) - 10);
}

} // namespace
