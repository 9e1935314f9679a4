// Script node references: depth-first in child order, a visible node (it and its ancestors)
// preferred over a hidden one, paths through direct children by name or tag, and the centre of
// the node's box in world coordinates.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/automation/NodeReference.h"
#include "engine/scene/Node.h"

namespace {
using namespace engine;
using engine::automation::findNode;
using engine::automation::NodeReference;

// root
//   panel (hidden)
//     button "first hidden"
//   box
//     inner
//       button "deep visible"
//     grid
//       cell tag 3 (hidden)   "hidden three"
//       cell tag 3            "visible three"
//       cell tag 4
//   button "late visible"
//   twin (hidden)  "hidden twin"
class ReferenceTree : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = Node::create();
        auto* panel = add(m_root.get(), "panel", "panel");
        panel->setVisible(false);
        add(panel, "button", "first hidden");
        auto* box = add(m_root.get(), "box", "box");
        auto* inner = add(box, "inner", "inner");
        add(inner, "button", "deep visible");
        auto* grid = add(box, "grid", "grid");
        add(grid, "cell", "hidden three", 3)->setVisible(false);
        add(grid, "cell", "visible three", 3);
        add(grid, "cell", "four", 4);
        add(m_root.get(), "button", "late visible");
        add(m_root.get(), "twin", "hidden twin")->setVisible(false);
    }
    void TearDown() override {
        m_root.reset();
        AutoreleasePool::current().drain();
    }
    Node* add(Node* parent, const char* name, const char* label, int tag = -1) {
        auto* node = Node::create();
        node->setName(name);
        node->setTag(tag);
        parent->addChild(node);
        m_labels[node] = label;
        return node;
    }
    std::string find(const std::string& text) {
        std::string reason;
        auto reference = NodeReference::parse(text, reason);
        if (!reference) return "parse error: " + reason;
        Node* node = findNode(m_root.get(), *reference);
        return node ? m_labels[node] : "nothing";
    }

    RefPtr<Node> m_root;
    std::map<Node*, std::string> m_labels;
};

struct LookupCase {
    const char* reference;
    const char* finds;
};

class References : public ReferenceTree, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(References, findTheNodeTheRulesName) { EXPECT_EQ(find(GetParam().reference), GetParam().finds); }

INSTANTIATE_TEST_SUITE_P(Lookups, References,
                         ::testing::Values(
                             // the first in depth-first order is hidden (its parent is): a visible one wins
                             LookupCase{"button", "deep visible"},
                             // only a hidden node has the name: it is still found
                             LookupCase{"twin", "hidden twin"}, LookupCase{"panel/button", "first hidden"},
                             LookupCase{"box/inner/button", "deep visible"},
                             // later steps are direct children only
                             LookupCase{"box/button", "nothing"}, LookupCase{"grid/#3", "visible three"},
                             LookupCase{"grid/#4", "four"}, LookupCase{"grid/#5", "nothing"}, LookupCase{"#4", "four"},
                             LookupCase{"nobody", "nothing"}));

TEST_F(ReferenceTree, centreIsTheMiddleOfTheBoxInWorldCoordinates) {
    auto* parent = Node::create();
    parent->setPosition(100, 200);
    parent->setScale(2);
    m_root->addChild(parent);
    auto* child = Node::create();
    child->setContentSize({30, 10});
    child->setAnchorPoint({0, 0});
    child->setPosition(5, 5);
    parent->addChild(child);
    Vec2 centre = engine::automation::worldCentre(child);
    // (5 + 15, 5 + 5) in the parent, scaled by 2 and moved by (100, 200)
    EXPECT_FLOAT_EQ(centre.x, 140);
    EXPECT_FLOAT_EQ(centre.y, 220);
}

} // namespace
