// The node dump: every field of every node, children in drawing order, the picture as the game
// named it and the named animation a node runs.
#include <gtest/gtest.h>

#include "engine/layout/Timeline.h"
#include "engine/base/AssetErrors.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/automation/TreeDump.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace {
using namespace engine;

// Builds a small node tree by hand, dumps it with dumpTree and reads the JSON fields back.
// Animations come from timelines made in memory, where each name gets ten frames of its own:
// "idle" covers 0 to 9 and "wave" 10 to 19. The fixture holds the root, which holds its children,
// and clears the shared engine state after the test.
Timeline* timelineWith(std::vector<std::string> names) {
    TimelineData data;
    data.file = "test.csb";
    data.length = 60;
    for (std::size_t i = 0; i < names.size(); ++i)
        data.animations.push_back({names[i], static_cast<int>(i) * 10, static_cast<int>(i) * 10 + 9});
    return Timeline::create(std::move(data));
}

class Dump : public ::testing::Test {
protected:
    void TearDown() override {
        // The tree is let go first, then the director is reset, and only then is the pool drained,
        // so objects released along the way go with it. The missing picture may leave an asset
        // error behind, hence the last call.
        m_root.reset();
        Director::instance().reset();
        AutoreleasePool::current().drain();
        AssetErrors::clear();
    }
    RefPtr<Node> m_root = Node::create();
};

TEST_F(Dump, describesEveryNodeWithChildrenInDrawingOrder) {
    m_root->setName("root");
    auto* front = Sprite::create("pictures/front.png"); // missing: still named in the dump
    front->setName("front");
    front->setTag(9);
    front->setPosition(10, 20);
    front->setScale(2, 3);
    front->setOpacity(100);
    // Added first but with z 5, so it must come second in the dump, after the node with z -2.
    m_root->addChild(front, 5);
    auto* back = Node::create();
    back->setName("back");
    back->setVisible(false);
    back->setContentSize({30, 40});
    m_root->addChild(back, -2);
    Timeline* timeline = timelineWith({"idle", "wave"});
    back->runAction(timeline);
    // Running a timeline is not enough to name an animation; play() chooses "wave", and that is
    // the name the dump reports.
    timeline->play("wave", true);
    m_root->runAction(timelineWith({"idle"})); // runs, but plays no animation

    auto dump = automation::dumpTree(m_root.get());
    EXPECT_EQ(dump["name"], "root");
    EXPECT_EQ(dump["kind"], "node");
    EXPECT_TRUE(dump["picture"].is_null());
    // The root does run a timeline, but nothing was played on it, so the field is null and not
    // "idle".
    EXPECT_TRUE(dump["animation"].is_null());
    ASSERT_EQ(dump["children"].size(), 2u);

    const auto& first = dump["children"][0];
    EXPECT_EQ(first["name"], "back") << "z -2 is drawn before z 5";
    EXPECT_EQ(first["visible"], false);
    EXPECT_EQ(first["z"], -2);
    EXPECT_EQ(first["width"], 30);
    EXPECT_EQ(first["height"], 40);
    EXPECT_EQ(first["animation"], "wave");

    const auto& second = dump["children"][1];
    EXPECT_EQ(second["name"], "front");
    EXPECT_EQ(second["tag"], 9);
    EXPECT_EQ(second["kind"], "sprite");
    EXPECT_EQ(second["x"], 10);
    EXPECT_EQ(second["y"], 20);
    EXPECT_EQ(second["scaleX"], 2);
    EXPECT_EQ(second["scaleY"], 3);
    EXPECT_EQ(second["opacity"], 100);
    EXPECT_EQ(second["visible"], true);
    // The name passed to create() is reported even though no such picture could be loaded.
    EXPECT_EQ(second["picture"], "pictures/front.png");
    EXPECT_TRUE(second["children"].is_array());

    // the fields in the order the dump documents them
    std::vector<std::string> keys;
    // Walks the object in its stored order, so the comparison fails if a field is added, dropped
    // or moved, or if the names get sorted.
    for (auto it = second.begin(); it != second.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "tag", "kind", "x", "y", "width", "height", "scaleX", "scaleY",
                                              "opacity", "visible", "z", "picture", "animation", "children"}));
}

} // namespace
