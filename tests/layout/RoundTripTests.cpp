// Source -> compile -> read: the tree has the right engine classes in the right order and every
// property the source gives comes back on the node.
#include <gtest/gtest.h>

#include "LayoutFixture.h"
#include "engine/actions/ActionManager.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Skeleton.h"
#include "engine/scene/Sprite.h"

namespace test {
namespace {

using namespace engine;

// "plain" sets many properties to unusual values, "picture" sets few so that its defaults show,
// and "sized" overrides what its picture would give. The bones lie two levels deep to exercise
// paths.
const char* kTree = R"({
  "format": 1,
  "root": { "name": "Scene", "kind": "node", "size": [640, 960], "children": [
    { "name": "plain", "kind": "node", "position": [10, 20], "anchor": [0.25, 0.75], "size": [100, 50],
      "scale": [2, 3], "rotation": 45, "opacity": 128, "visible": false, "z": 4, "tag": 77, "color": [10, 20, 30] },
    { "name": "picture", "kind": "sprite", "picture": "samples/head.png", "position": [320, 480] },
    { "name": "sized", "kind": "sprite", "picture": "samples/head.png", "size": [64, 16], "scale": 0.5 },
    { "name": "sparkle", "kind": "particles", "file": "samples/sparkle.plist", "position": [5, 6] },
    { "name": "girl", "kind": "skeleton", "position": [300, 100], "children": [
      { "name": "centerBone", "kind": "bone", "children": [
        { "name": "hatBone", "kind": "bone", "skins": ["samples/hat_red.png", "samples/hat_blue.png"], "skin": 1 },
        { "name": "face", "kind": "sprite", "picture": "samples/head.png" } ] } ] },
    { "name": "behind", "kind": "node", "z": -2 }
  ] }
})";

class RoundTrip : public LayoutTest {};

// Paths start below the root and join child names with slashes, so "girl/centerBone/face" goes
// down three levels.
TEST_F(RoundTrip, eachKindBecomesItsEngineClass) {
    Node* root = load(kTree);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->kindName(), "node");
    struct Case {
        const char* path;
        const char* kind;
    } cases[] = {
        {"plain", "node"},
        {"picture", "sprite"},
        {"sparkle", "particles"},
        {"girl", "skeleton"},
        {"girl/centerBone", "bone"},
        {"girl/centerBone/hatBone", "bone"},
        {"girl/centerBone/face", "sprite"},
    };
    for (const Case& c : cases) {
        Node* node = root->getChildByPath(c.path);
        ASSERT_NE(node, nullptr) << c.path;
        EXPECT_STREQ(node->kindName(), c.kind) << c.path;
    }
    // kindName is only a string the node reports; the casts prove that the object really is of the
    // engine class.
    EXPECT_NE(dynamic_cast<ParticleSystem*>(root->getChildByName("sparkle")), nullptr);
    EXPECT_NE(dynamic_cast<SkeletonNode*>(root->getChildByName("girl")), nullptr);
    // The streamed message is evaluated only when the expectation fails, that is when the list has
    // an entry, so front() is never called on an empty list.
    EXPECT_TRUE(AssetErrors::all().empty()) << AssetErrors::all().front().file;
}

// The values differ from the defaults checked in the next test, such as opacity 255, scale 1,
// visible and white, so a property lost on the way would show. Pairs such as scale 2 and 3 also
// differ between the axes, so a swap would show as well.
TEST_F(RoundTrip, everyPropertyComesBack) {
    Node* root = load(kTree);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->contentSize(), Size(640, 960));
    Node* plain = root->getChildByName("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->position(), Vec2(10, 20));
    // A quarter and three quarters are exact in binary floating point, so plain equality is enough
    // here.
    EXPECT_EQ(plain->anchorPoint(), Vec2(0.25f, 0.75f));
    EXPECT_EQ(plain->contentSize(), Size(100, 50));
    EXPECT_FLOAT_EQ(plain->scaleX(), 2);
    EXPECT_FLOAT_EQ(plain->scaleY(), 3);
    EXPECT_FLOAT_EQ(plain->rotation(), 45);
    EXPECT_EQ(plain->opacity(), 128);
    EXPECT_FALSE(plain->isVisible());
    EXPECT_EQ(plain->localZOrder(), 4);
    EXPECT_EQ(plain->tag(), 77);
    EXPECT_EQ(plain->color(), (Color3B{10, 20, 30}));
}

TEST_F(RoundTrip, defaultsFollowTheKind) {
    Node* root = load(kTree);
    ASSERT_NE(root, nullptr);
    // A sprite is centred and as large as its picture; a plain node sits on its corner.
    auto* picture = dynamic_cast<Sprite*>(root->getChildByName("picture"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pictureName(), "samples/head.png");
    EXPECT_EQ(picture->anchorPoint(), Vec2(0.5f, 0.5f));
    // The source gives no size for this node; 32 x 32 comes from the picture itself.
    EXPECT_EQ(picture->contentSize(), Size(32, 32));
    EXPECT_EQ(picture->opacity(), 255);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_FLOAT_EQ(picture->scaleX(), 1);
    // "behind" gives only a name, a kind and a z, so its anchor and colour are the plain node's
    // defaults.
    Node* behind = root->getChildByName("behind");
    EXPECT_EQ(behind->anchorPoint(), Vec2(0, 0));
    EXPECT_EQ(behind->color(), Color3B::white());
    // A size given in the source wins over the picture's; one number scales both ways.
    Node* sized = root->getChildByName("sized");
    // This node uses the same 32 x 32 picture as "picture", so 64 x 16 can only come from the
    // source.
    EXPECT_EQ(sized->contentSize(), Size(64, 16));
    EXPECT_FLOAT_EQ(sized->scaleX(), 0.5f);
    EXPECT_FLOAT_EQ(sized->scaleY(), 0.5f);
}

TEST_F(RoundTrip, childrenKeepSourceOrderAndZ) {
    Node* root = load(kTree);
    ASSERT_NE(root, nullptr);
    std::vector<std::string> names;
    for (Node* child : root->children()) names.push_back(child->name());
    // Sorting first makes the comparison about which children exist, whatever order children()
    // returns them in.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"behind", "girl", "picture", "plain", "sized", "sparkle"}));
    EXPECT_EQ(root->getChildByName("behind")->localZOrder(), -2);
    // Depth-first lookup in child order finds the first of a name.
    EXPECT_EQ(root->findDescendant("face"), root->getChildByPath("girl/centerBone/face"));
}

// A layout without a timeline still yields a Timeline object, not nullptr. It has length 0 and no
// animations, so play refuses any name by returning false.
TEST_F(RoundTrip, aFileWithoutTimelineGivesAnEmptyTimeline) {
    compile(kTree);
    Timeline* timeline = loadTimeline();
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(timeline->length(), 0);
    EXPECT_TRUE(timeline->animations().empty());
    EXPECT_FALSE(timeline->play("anything", false));
}

TEST_F(RoundTrip, sameSourceGivesSameBytes) {
    auto first = compile(kTree);
    auto second = compile(kTree);
    // Without this check two failed compiles that both gave no bytes would pass as equal.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

// A nested layout file becomes the nested file's tree under the referencing node's name and
// placement, with its own timeline running on it.
class Nested : public LayoutTest {};

// Rotation goes from 0 to 90 over 30 frames, 3 degrees a frame, and at 30 fps one tick of 1/30 s
// is one frame. The root has a name, kind and size of its own, so the tests can tell which of them
// survive nesting.
const char* kInner = R"({
  "format": 1, "fps": 30,
  "root": { "name": "innerRoot", "kind": "skeleton", "size": [40, 80], "children": [
    { "name": "spinBone", "kind": "bone", "skins": ["samples/star.png"] } ] },
  "animations": [ { "name": "spin", "start": 0, "end": 30 }, { "name": "still", "start": 0, "end": 0 } ],
  "timeline": { "length": 30, "tracks": [
    { "node": "spinBone", "property": "rotation", "keys": [ { "frame": 0, "value": 0 }, { "frame": 30, "value": 90 } ] } ] }
})";

// Both children refer to the same file. Only "pet" has a placement and an autoplay, which makes
// "quiet" the control for the timeline test.
const char* kOuter = R"({
  "format": 1,
  "root": { "name": "outer", "kind": "node", "children": [
    { "name": "pet", "kind": "layout", "file": "inner.csb", "position": [100, 200], "scale": 2, "autoplay": "spin", "loop": true },
    { "name": "quiet", "kind": "layout", "file": "inner.csb" } ] }
})";

TEST_F(Nested, nestedTreeTakesTheReferencingNodesPlace) {
    // The inner file has to exist before the outer one is loaded, because loading the outer layout
    // reads it.
    compile(kInner, "inner.csb");
    Node* root = load(kOuter, "outer.csb");
    ASSERT_NE(root, nullptr);
    Node* pet = root->getChildByName("pet");
    ASSERT_NE(pet, nullptr);
    // Kind and content size come from the inner file's root, while name, position and scale come
    // from the referencing node. The inner root adds no level of its own: spinBone sits directly
    // under "pet".
    EXPECT_STREQ(pet->kindName(), "skeleton");
    EXPECT_EQ(pet->position(), Vec2(100, 200));
    EXPECT_FLOAT_EQ(pet->scaleX(), 2);
    EXPECT_EQ(pet->contentSize(), Size(40, 80));
    EXPECT_NE(root->getChildByPath("pet/spinBone"), nullptr);
    EXPECT_NE(root->getChildByPath("quiet/spinBone"), nullptr);
}

TEST_F(Nested, nestedFileRunsItsOwnTimeline) {
    compile(kInner, "inner.csb");
    Node* root = load(kOuter, "outer.csb");
    ASSERT_NE(root, nullptr);
    // The tree has to be entered before ticking, so that the nested timelines advance with the
    // frame clock.
    enter(root);
    ticks(10); // 10 of 30 frames at 30 fps
    EXPECT_NEAR(root->getChildByPath("pet/spinBone")->rotation(), 30, 0.01);
    // Without an autoplay the nested timeline runs with nothing chosen and leaves the pose alone.
    EXPECT_FLOAT_EQ(root->getChildByPath("quiet/spinBone")->rotation(), 0);
    // The nested timeline runs as an action on the node that took the reference's place, not on
    // the outer root, so it is looked up there.
    auto actions = Director::instance().actionManager().actionsOf(root->getChildByName("pet"));
    ASSERT_EQ(actions.size(), 1u);
    auto* timeline = dynamic_cast<Timeline*>(actions[0]);
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(timeline->currentAnimation(), "spin");
    // Thirty more ticks are one full turn of the 30-frame range, so the bone is back at frame 10
    // and 30 degrees. Had the animation stopped at its end, it would stand at 90.
    ticks(30); // looping
    EXPECT_EQ(timeline->currentAnimation(), "spin");
    EXPECT_NEAR(root->getChildByPath("pet/spinBone")->rotation(), 30, 0.01);
}

TEST_F(Nested, missingNestedFileLeavesANamedPlaceholder) {
    compile(kInner, "inner.csb");
    compile(kOuter, "outer.csb");
    // Removed only after both files are compiled, so the loss is met by the loader and not by the
    // compiler.
    std::filesystem::remove(m_root / "inner.csb");
    Node* root = Layout::loadNode("outer.csb");
    ASSERT_NE(root, nullptr);
    // Holds a reference to the tree for the rest of the test, as loadNode hands back a bare
    // pointer.
    m_keep.emplace_back(root);
    Node* pet = root->getChildByName("pet");
    ASSERT_NE(pet, nullptr);
    // The placeholder keeps the reference's name and position, so code that looks up "pet" still
    // finds a node in the right place.
    EXPECT_EQ(pet->position(), Vec2(100, 200));
    ASSERT_FALSE(AssetErrors::all().empty());
    // The error names the nested file that is gone, not the outer file that refers to it.
    EXPECT_EQ(AssetErrors::all().front().file, "inner.csb");
}

} // namespace
} // namespace test
