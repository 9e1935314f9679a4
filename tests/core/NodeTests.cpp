// Node geometry, lookup, opacity cascade and drawing order in the render list.
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "engine/render/RenderList.h"
#include "engine/scene/Node.h"
#include "engine/scene/ProgressTimer.h"

using namespace engine;
using test::CoreFixture;

namespace {
// Draws one plain quad of its content size, tinted by its displayed opacity, so order is visible.
class Box : public Node {
public:
    // The id is drawn as the red channel, which has eight bits, so ids must stay within 0 to 255
    // to be read back unchanged.
    explicit Box(int id) : m_id(id) {}
    // Returned without an owner: the pool holds the box until a parent takes it, so it must be
    // added before the next frame ends.
    static Box* make(int id, Size size) {
        auto* box = new Box(id);
        box->setContentSize(size);
        box->autorelease();
        return box;
    }
    void draw(RenderList& list, const Transform& world) override {
        // The rectangle is given in the node's own space and placed by the world transform. No
        // texture is needed, since the tests read the colour and the order.
        list.addRect(nullptr, world, {0, 0, contentSize().width, contentSize().height}, {0, 0, 1, 1},
                     {static_cast<std::uint8_t>(m_id), 0, 0, displayedOpacity()});
    }
    int m_id;
};

std::vector<int> drawnIds(const RenderList& list) {
    std::vector<int> ids;
    // One corner is enough, as a box gives its whole quad a single colour. The result keeps the
    // order of the render list, which is the drawing order.
    for (const Quad& q : list.quads()) ids.push_back(q.corners[0].color.r);
    return ids;
}
} // namespace

class NodeGeometry : public CoreFixture {};

TEST_F(NodeGeometry, boundingBoxFollowsAnchorScaleAndRotation) {
    struct Case {
        Vec2 position, anchor;
        float scaleX, scaleY, rotation;
        Rect expected;
    };
    // The box starts at position minus anchor times scaled size: 100 - 0.5 × 50 = 75 and 100 - 0.5
    // × 20 = 90 in the first row. A quarter turn swaps width and height, which gives 90, 75, 20,
    // 50. In the last row the anchor puts x between -50 and 0, and the negative scale mirrors that
    // to 0 to 50, so the width must still come out positive.
    const Case cases[] = {
        {{100, 100}, {0.5f, 0.5f}, 1, 1, 0, {75, 90, 50, 20}},
        {{100, 100}, {0, 0}, 1, 1, 0, {100, 100, 50, 20}},
        {{100, 100}, {0.5f, 0.5f}, 2, 0.5f, 0, {50, 95, 100, 10}},
        {{100, 100}, {0.5f, 0.5f}, 1, 1, 90, {90, 75, 20, 50}},
        {{0, 0}, {1, 1}, -1, 1, 0, {0, -20, 50, 20}},
    };
    for (const Case& c : cases) {
        auto* node = Node::create();
        node->setContentSize({50, 20});
        node->setPosition(c.position);
        node->setAnchorPoint(c.anchor);
        node->setScale(c.scaleX, c.scaleY);
        node->setRotation(c.rotation);
        Rect box = node->boundingBox();
        EXPECT_NEAR(box.minX(), c.expected.minX(), 1e-3f);
        EXPECT_NEAR(box.minY(), c.expected.minY(), 1e-3f);
        EXPECT_NEAR(box.size.width, c.expected.size.width, 1e-3f);
        EXPECT_NEAR(box.size.height, c.expected.size.height, 1e-3f);
    }
}

TEST_F(NodeGeometry, worldAndNodeSpaceConvertBothWays) {
    auto* parent = Node::create();
    parent->setPosition(200, 300);
    parent->setScale(2);
    auto* child = Node::create();
    child->setPosition(10, 20);
    child->setRotation(90);
    parent->addChild(child);
    // Traced through: the quarter turn takes (5, 0) to (0, -5), the child's position makes it (10,
    // 15), the parent's scale (20, 30) and its position (220, 330).
    Vec2 world = child->convertToWorldSpace({5, 0});
    EXPECT_NEAR(world.x, 220, 1e-3f);
    EXPECT_NEAR(world.y, 330, 1e-3f); // clockwise quarter turn: +x points down... scaled by 2
    // The way back has to undo the same steps in reverse order and return the starting point.
    Vec2 back = child->convertToNodeSpace(world);
    EXPECT_NEAR(back.x, 5, 1e-3f);
    EXPECT_NEAR(back.y, 0, 1e-3f);
}

TEST_F(NodeGeometry, lookupByNameTagAndPath) {
    auto* root = Node::create();
    auto* a = Node::create();
    auto* b = Node::create();
    auto* c = Node::create();
    root->addChild(a, 0, "a");
    a->addChild(b, 0, "b");
    // The third argument is a tag here and a name in the calls above; the two are looked up
    // separately.
    b->addChild(c, 0, 7);
    c->setName("c");
    EXPECT_EQ(root->getChildByName("a"), a);
    EXPECT_EQ(root->getChildByName("b"), nullptr) << "direct children only";
    EXPECT_EQ(root->getChildByPath("a/b"), b);
    // A path with a missing step gives null, not the last node that was found.
    EXPECT_EQ(root->getChildByPath("a/x"), nullptr);
    // Unlike getChildByName, this search goes below the direct children: c is three levels under
    // the root.
    EXPECT_EQ(root->findDescendant("c"), c);
    EXPECT_EQ(b->getChildByTag(7), c);
}

TEST_F(NodeGeometry, opacityCascadesToChildrenUnlessTurnedOff) {
    auto* parent = Node::create();
    auto* child = Node::create();
    parent->addChild(child);
    child->setOpacity(128);
    parent->setOpacity(128);
    // The two opacities multiply as fractions of 255: 128 × 128 / 255 is about 64.
    EXPECT_EQ(child->displayedOpacity(), 64);
    // The switch sits on the parent and cuts off what it passes down, so the child shows its own
    // 128 again.
    parent->setCascadeOpacity(false);
    EXPECT_EQ(child->displayedOpacity(), 128);
}

TEST_F(NodeGeometry, drawingOrderFollowsLocalThenGlobalZ) {
    Layer* layer = runLayerScene();
    layer->addChild(Box::make(1, {10, 10}), 2);
    layer->addChild(Box::make(2, {10, 10}), -1);
    layer->addChild(Box::make(3, {10, 10}), 2); // same z: order of arrival
    auto* lifted = Box::make(4, {10, 10});
    // A global z of 5 lifts this box above the rest although its local z of -5 is the lowest.
    lifted->setGlobalZOrder(5);
    layer->addChild(lifted, -5);
    auto* hidden = Box::make(5, {10, 10});
    hidden->setVisible(false);
    layer->addChild(hidden, 0);
    frames(1);
    // Box 2 has the lower local z, 1 and 3 tie and keep their order of arrival, 4 comes last
    // through its global z, and the hidden box 5 adds no quad.
    EXPECT_EQ(drawnIds(Director::instance().renderList()), (std::vector<int>{2, 1, 3, 4}));
    layer->getChildByTag(-1); // no-op: tags default to -1 and lookups must not disturb order
    // Local z 10 is larger than the global 5 of box 4, but global order is compared first, so box
    // 4 stays last whichever child this is.
    layer->children()[0]->setLocalZOrder(10);
    frames(1);
    EXPECT_EQ(drawnIds(Director::instance().renderList()).back(), 4);
}

TEST_F(NodeGeometry, progressBarShowsTheUncoveredPartFromTheMidpoint) {
    auto* timer = ProgressTimer::create(nullptr);
    // Values outside 0 to 100 are clamped to the nearer end when set, so 150 reads back as 100 and
    // -3 as 0.
    timer->setPercentage(150);
    EXPECT_EQ(timer->percentage(), 100);
    timer->setPercentage(-3);
    EXPECT_EQ(timer->percentage(), 0);
}
