// Skeleton nodes: bones by name and by path through bones, the named nodes the game finds under
// bones, and each bone's skins (listed, shown by index or by picture file name, drawn).
#include <gtest/gtest.h>

#include "LayoutFixture.h"
#include "engine/render/RenderList.h"
#include "engine/scene/Skeleton.h"

namespace test {
namespace {

using namespace engine;

// hairBone carries two skins as well as ordinary children, one of them fully transparent, and
// shirtBone starts with skin -1, which shows none. Only Girl1 and faceBone have positions, so the
// place of the drawn skin can be worked out by hand.
const char* kGirl = R"({
  "format": 1,
  "root": { "name": "stage", "kind": "node", "children": [
    { "name": "Girl1", "kind": "skeleton", "position": [320, 200], "children": [
      { "name": "centerBone", "kind": "bone", "children": [
        { "name": "faceBone", "kind": "bone", "position": [0, 100], "children": [
          { "name": "hairBone", "kind": "bone", "skins": ["samples/hat_red.png", "samples/hat_blue.png"], "skin": 0,
            "children": [
              { "name": "soap", "kind": "sprite", "picture": "samples/star.png", "opacity": 0 },
              { "name": "dust", "kind": "node" } ] },
          { "name": "eyeBone", "kind": "bone" } ] },
        { "name": "shirtBone", "kind": "bone", "skins": ["samples/body.png"], "skin": -1 } ] } ] } ] }
})";

class Skeleton : public LayoutTest {
protected:
    // Gives nullptr when loading fails or when Girl1 is missing or no skeleton, so each test
    // asserts the result first. The pointer belongs to the loaded tree, which the fixture keeps
    // alive.
    SkeletonNode* girl() {
        Node* root = load(kGirl);
        return root ? dynamic_cast<SkeletonNode*>(root->getChildByName("Girl1")) : nullptr;
    }
};

TEST_F(Skeleton, bonesByNameAndByPath) {
    SkeletonNode* skeleton = girl();
    ASSERT_NE(skeleton, nullptr);
    struct Case {
        const char* query;
        bool byPath;
        const char* expected; // nullptr: no such bone
    } cases[] = {
        {"centerBone", false, "centerBone"},
        {"hairBone", false, "hairBone"},
        {"shirtBone", false, "shirtBone"},
        {"centerBone/faceBone/hairBone", true, "hairBone"},
        {"centerBone/shirtBone", true, "shirtBone"},
        {"faceBone", true, nullptr},                          // a path starts at the skeleton's own bones
        {"centerBone/faceBone/hairBone/soap", true, nullptr}, // a sprite under a bone is no bone
        {"soap", false, nullptr},
        {"tailBone", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // bone() searches the whole depth under the skeleton, so "hairBone" is found three levels
        // down, while boneByPath() must be given each bone on the way.
        Bone* bone = c.byPath ? skeleton->boneByPath(c.query) : skeleton->bone(c.query);
        if (!c.expected) {
            EXPECT_EQ(bone, nullptr);
            continue;
        }
        ASSERT_NE(bone, nullptr);
        EXPECT_EQ(bone->name(), c.expected);
    }
    std::vector<std::string> all;
    for (Bone* bone : skeleton->bones()) all.push_back(bone->name());
    // The list is depth-first with parents before their children: faceBone and all below it come
    // before its sibling shirtBone. The sprite and the plain node are left out.
    EXPECT_EQ(all, (std::vector<std::string>{"centerBone", "faceBone", "hairBone", "eyeBone", "shirtBone"}));
}

TEST_F(Skeleton, theGameWalksBonesAsNamedChildren) {
    SkeletonNode* skeleton = girl();
    ASSERT_NE(skeleton, nullptr);
    Node* hair = skeleton->getChildByName("centerBone")->getChildByName("faceBone")->getChildByName("hairBone");
    ASSERT_NE(hair, nullptr);
    Node* soap = hair->getChildByName("soap");
    ASSERT_NE(soap, nullptr);
    // A node with opacity 0 is still in the tree and can be found; it is only not drawn.
    EXPECT_EQ(soap->opacity(), 0);
    EXPECT_NE(hair->getChildByName("dust"), nullptr);
    // childBones() counts bones directly below and nothing else. hairBone has two children but
    // neither is a bone, while faceBone has hairBone and eyeBone.
    EXPECT_EQ(skeleton->bone("hairBone")->childBones().size(), 0u);
    EXPECT_EQ(skeleton->bone("faceBone")->childBones().size(), 2u);
}

TEST_F(Skeleton, skinsAreListedAndChangedByIndexOrPicture) {
    SkeletonNode* skeleton = girl();
    ASSERT_NE(skeleton, nullptr);
    Bone* hair = skeleton->bone("hairBone");
    EXPECT_EQ(hair->skins(), (std::vector<std::string>{"samples/hat_red.png", "samples/hat_blue.png"}));
    // With "skin": 0 in the source the first entry shows from the start, and pictureName() reports
    // the same picture as shownSkin().
    EXPECT_EQ(hair->shownSkin(), "samples/hat_red.png");
    EXPECT_EQ(hair->pictureName(), "samples/hat_red.png");

    // The steps run in order on one bone, so each row's expected state builds on the rows before
    // it and they can't be reordered freely. With two skins the valid indices are 0, 1 and -1 for
    // none; 2 and -2 are refused and leave the shown skin as it was.
    struct Step {
        const char* action; // "index" or "picture"
        int index;
        const char* picture;
        bool accepted;
        const char* shown;
        std::size_t skinCount;
    } steps[] = {
        {"index", 1, nullptr, true, "samples/hat_blue.png", 2},
        {"index", 2, nullptr, false, "samples/hat_blue.png", 2},
        {"index", -2, nullptr, false, "samples/hat_blue.png", 2},
        {"index", -1, nullptr, true, "", 2},
        {"picture", 0, "samples/hat_red.png", true, "samples/hat_red.png", 2},
        {"picture", 0, "samples/star.png", true, "samples/star.png", 3}, // a new picture joins the skins
        {"picture", 0, "samples/star.png", true, "samples/star.png", 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.action) + " " + (s.picture ? s.picture : std::to_string(s.index)));
        // Only the index form is checked for its return value. In a picture row "accepted" is not
        // compared, and the outcome is judged by the shown skin and the count.
        if (std::string(s.action) == "index") EXPECT_EQ(hair->showSkin(s.index), s.accepted);
        else hair->showSkin(std::string_view(s.picture));
        EXPECT_EQ(hair->shownSkin(), s.shown);
        EXPECT_EQ(hair->skins().size(), s.skinCount);
    }
    // Comes from the source's -1 and shows that the steps on hairBone touched no other bone.
    EXPECT_EQ(skeleton->bone("shirtBone")->shownSkinIndex(), -1);
}

TEST_F(Skeleton, theShownSkinIsDrawnCentredUnderTheBonesChildren) {
    SkeletonNode* skeleton = girl();
    ASSERT_NE(skeleton, nullptr);
    // Drawing starts at the skeleton's parent so that the skeleton's own position takes part in
    // the transform.
    Node* root = skeleton->parent();
    Bone* hair = skeleton->bone("hairBone");
    // The source gives soap opacity 0, so it has to be made opaque to appear as the second quad.
    hair->getChildByName("soap")->setOpacity(255);
    RenderList list;
    root->visit(list, Transform::identity(), true);
    list.finish();
    // hairBone's skin (36 x 14) first, then soap (16 x 16) on top; shirtBone shows none.
    ASSERT_EQ(list.size(), 2u);
    // Quads are in drawing order, so the bone's own skin at index 0 lies beneath its child at
    // index 1.
    const Quad& skin = list.quads()[0];
    ASSERT_NE(skin.texture, nullptr);
    EXPECT_EQ(skin.texture->name(), "samples/hat_red.png");
    // The skeleton stands at (320, 200), faceBone 100 above it: the skin is centred there.
    EXPECT_NEAR(skin.corners[0].position.x, 320 - 18, 1e-3);
    // Half of 36 x 14 on each side of (320, 300) gives corners from (302, 293) to (338, 307).
    // Corner 0 has the smallest coordinates and corner 3 is diagonally opposite.
    EXPECT_NEAR(skin.corners[0].position.y, 300 - 7, 1e-3);
    EXPECT_NEAR(skin.corners[3].position.x, 320 + 18, 1e-3);
    EXPECT_NEAR(skin.corners[3].position.y, 300 + 7, 1e-3);
    EXPECT_EQ(list.quads()[1].texture->name(), "samples/star.png");

    hair->setOpacity(0); // a faded bone draws nothing, and its children fade with it
    RenderList none;
    root->visit(none, Transform::identity(), true);
    EXPECT_EQ(none.size(), 0u);
}

} // namespace
} // namespace test
