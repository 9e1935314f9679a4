// Touch delivery: front-most first, claiming, swallowing, moved/ended only to the claimer,
// listeners of removed nodes gone; keyboard by fixed priority; the accelerometer switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreFixture.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/Platform.h"

using namespace engine;
using test::CoreFixture;

// Feeds hand-made touches, keys and acceleration samples into event dispatchers and compares who
// answers, and in what order. The touch tests first build a running layer of nodes whose listeners
// write to a shared log, may then change the nodes or add a listener, send one touch through its
// phases, and read the log. The key and motion tests use the director's dispatcher in the same
// way. The last suite uses a dispatcher of its own instead, so the scene root and the input hold
// come from the test case rather than from the director.
class TouchDelivery : public CoreFixture {
protected:
    struct Probe {
        std::string name;
        bool claims;
        bool swallows;
    };
    // Adds one node per probe to a running layer (later probes in front), each with a listener.
    void build(const std::vector<Probe>& probes, std::vector<int> zOrders = {}) {
        Layer* layer = runLayerScene();
        for (std::size_t i = 0; i < probes.size(); ++i) {
            auto* node = Node::create();
            // Without z orders the nodes all get 0 and the order of adding decides. When given,
            // the list needs one entry per probe, because it is indexed without a check.
            layer->addChild(node, zOrders.empty() ? 0 : zOrders[i]);
            m_nodes.push_back(node);
            auto* listener = TouchListener::create();
            listener->setSwallowTouches(probes[i].swallows);
            std::string name = probes[i].name;
            bool claims = probes[i].claims;
            // Name and claim are captured by value: the loop's locals and the caller's temporary
            // probe list are gone by the time touch() runs.
            listener->onTouchBegan = [this, name, claims](Touch*, Event*) {
                m_log.push_back(name + " began");
                return claims;
            };
            listener->onTouchMoved = [this, name](Touch*, Event*) { m_log.push_back(name + " moved"); };
            listener->onTouchEnded = [this, name](Touch*, Event*) { m_log.push_back(name + " ended"); };
            Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(listener, node);
        }
    }
    // The three phases share id 7, which ties the move and the end to the listener that claimed
    // the beginning.
    void touch() {
        auto& d = Director::instance().eventDispatcher();
        d.dispatchTouch(TouchPhase::Began, 7, {5, 5});
        d.dispatchTouch(TouchPhase::Moved, 7, {6, 6});
        d.dispatchTouch(TouchPhase::Ended, 7, {6, 6});
    }
    // In build order, so index 1 is the second probe. The pointers own nothing; the layer keeps
    // the nodes alive.
    std::vector<Node*> m_nodes;
    std::vector<std::string> m_log;
};

TEST_F(TouchDelivery, frontMostFirstAndASwallowingClaimStopsTheRest) {
    build({{"back", true, false}, {"front", true, true}});
    touch();
    EXPECT_EQ(m_log, (std::vector<std::string>{"front began", "front moved", "front ended"}));
}

TEST_F(TouchDelivery, aClaimWithoutSwallowingLetsTheTouchGoOnAndBothGetTheirMoves) {
    // Each phase goes through both claimers before the next phase starts, front before back, which
    // gives six entries.
    build({{"back", true, false}, {"front", true, false}});
    touch();
    EXPECT_EQ(m_log, (std::vector<std::string>{"front began", "back began", "front moved", "back moved", "front ended",
                                               "back ended"}));
}

TEST_F(TouchDelivery, onlyTheClaimerHearsMovedAndEnded) {
    // The front listener is set to swallow but returns false. Swallowing takes effect only with a
    // claim, so the back one still hears the beginning.
    build({{"back", true, true}, {"front", false, true}});
    touch();
    EXPECT_EQ(m_log, (std::vector<std::string>{"front began", "back began", "back moved", "back ended"}));
}

TEST_F(TouchDelivery, zOrderDecidesWhoIsInFront) {
    // The first probe gets 5 and the second -1, which reverses the default where the later node is
    // in front.
    build({{"raised", true, true}, {"lowered", true, true}}, {5, -1});
    touch();
    EXPECT_EQ(m_log.front(), "raised began");
}

TEST_F(TouchDelivery, listenersOfARemovedNodeAreGone) {
    build({{"back", true, true}, {"front", true, true}});
    m_nodes[1]->removeFromParent(true);
    touch();
    EXPECT_EQ(m_log.front(), "back began");
}

TEST_F(TouchDelivery, removeAllListenersInsideAHandlerIsSafe) {
    build({{"back", true, true}, {"front", false, false}});
    auto& d = Director::instance().eventDispatcher();
    auto* remover = TouchListener::create();
    remover->onTouchBegan = [&](Touch*, Event*) {
        d.removeAllListeners();
        return false;
    };
    // The negative priority puts the remover ahead of the node listeners. The log then stays empty
    // only if listeners still due for this same touch are dropped too.
    d.addListenerWithFixedPriority(remover, -1);
    touch();
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(d.listenerCount(), 0u);
}

class KeysAndMotion : public CoreFixture {};

TEST_F(KeysAndMotion, keyboardListenersAnswerInPriorityOrder) {
    runLayerScene();
    auto& d = Director::instance().eventDispatcher();
    std::vector<int> order;
    // Registered neither ascending nor descending, so the expected -3, 1, 5 cannot come from the
    // order of adding.
    for (int priority : {5, -3, 1}) {
        auto* listener = KeyboardListener::create();
        listener->onKeyPressed = [&order, priority](KeyCode key, Event*) {
            if (key == KeyCode::Back) order.push_back(priority);
        };
        d.addListenerWithFixedPriority(listener, priority);
    }
    d.dispatchKey(KeyCode::Back, true);
    EXPECT_EQ(order, (std::vector<int>{-3, 1, 5}));
}

TEST_F(KeysAndMotion, accelerationArrivesOnlyWhileTheAccelerometerIsOn) {
    Layer* layer = runLayerScene();
    int samples = 0;
    auto* listener = AccelerationListener::create([&](Acceleration*, Event*) { ++samples; });
    Director::instance().eventDispatcher().addListenerWithSceneGraphPriority(listener, layer);
    // Set explicitly, so the first sample does not depend on the state the switch was in. The same
    // sample is sent again later, leaving the switch as the only difference.
    Platform::setAccelerometerEnabled(false);
    Director::instance().eventDispatcher().dispatchAcceleration({0.1, 0.2, -1, 0});
    EXPECT_EQ(samples, 0);
    Platform::setAccelerometerEnabled(true);
    Director::instance().eventDispatcher().dispatchAcceleration({0.1, 0.2, -1, 0});
    EXPECT_EQ(samples, 1);
    Platform::setAccelerometerEnabled(false);
}

// A dispatcher knows the running scene and whether input is held only through what it is given
// (the director gives its own dispatcher both): the given root decides which node listeners
// hear, and while the given check says held nobody hears.
struct GivenCase {
    // Becomes part of the generated test name, so it must be unique and hold no spaces or
    // punctuation.
    const char* name;
    const char* root; // "none", "tree" (the listener's node is below it) or "other"
    bool held;
    std::vector<std::string> heard;
};

class GivenRootAndHold : public CoreFixture, public ::testing::WithParamInterface<GivenCase> {};

TEST_P(GivenRootAndHold, decideWhoHearsAKey) {
    const GivenCase& c = GetParam();
    RefPtr<Node> tree(Node::create()), other(Node::create());
    Node* node = Node::create();
    tree->addChild(node);
    // The director does not run these trees, so the test enters them by hand and pairs that with
    // onExit at the end.
    tree->onEnter();
    other->onEnter();
    std::vector<std::string> heard;
    EventDispatcher dispatcher;
    auto* own = KeyboardListener::create();
    own->onKeyPressed = [&](KeyCode, Event*) { heard.push_back("node"); };
    dispatcher.addListenerWithSceneGraphPriority(own, node);
    auto* fixed = KeyboardListener::create();
    fixed->onKeyPressed = [&](KeyCode, Event*) { heard.push_back("fixed"); };
    dispatcher.addListenerWithFixedPriority(fixed, 1);
    // For "none" the root function is never set at all, which differs from setting one that
    // returns null.
    if (std::string(c.root) != "none")
        dispatcher.setSceneRoot([&]() -> Node* { return std::string(c.root) == "tree" ? tree.get() : other.get(); });
    dispatcher.setInputHeldCheck([&] { return c.held; });
    dispatcher.dispatchKey(KeyCode::Back, true);
    EXPECT_EQ(heard, c.heard);
    // The listeners go while the node and the captured journal still exist, before the trees are
    // exited.
    dispatcher.removeAllListeners();
    tree->onExit();
    other->onExit();
}

INSTANTIATE_TEST_SUITE_P(Cases, GivenRootAndHold,
                         ::testing::Values(GivenCase{"treeGiven", "tree", false, {"node", "fixed"}},
                                           GivenCase{"noRootOnlyTheFixedOne", "none", false, {"fixed"}},
                                           GivenCase{"anotherTreeOnlyTheFixedOne", "other", false, {"fixed"}},
                                           GivenCase{"heldNobody", "tree", true, {}},
                                           GivenCase{"heldWithoutRootNobody", "none", true, {}}),
                         [](const auto& info) { return std::string(info.param.name); });
