// A skeleton node and its bones. Bones are nodes (so the game and the timelines find them by name
// and move, turn and fade them like any node); each bone can show one of its skins, a picture
// drawn centred on the bone's anchor under the bone's own children.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace engine {

class Texture;

class Bone : public Node {
public:
    Bone();
    static Bone* create();
    const char* kindName() const override { return "bone"; }
    // The shown skin's picture file, or empty.
    std::string pictureName() const override { return shownSkin(); }

    // The pictures this bone can show, and which one it shows (-1: none).
    void setSkins(std::vector<std::string> pictures, int shown);
    const std::vector<std::string>& skins() const { return m_skins; }
    int shownSkinIndex() const { return m_shown; }
    std::string shownSkin() const;
    // Shows skin `index` (-1 hides the skin); false, and nothing changes, when out of range.
    bool showSkin(int index);
    // Shows the skin with this picture file, adding it to the skins when it is new.
    void showSkin(std::string_view picture);

    // Bones directly below this one, in child order.
    std::vector<Bone*> childBones() const;

    void draw(RenderList& list, const Transform& world) override;

private:
    std::vector<std::string> m_skins;
    int m_shown = -1;
    RefPtr<Texture> m_texture; // of the shown skin
};

class SkeletonNode : public Node {
public:
    static SkeletonNode* create();
    const char* kindName() const override { return "skeleton"; }

    // The first bone of this name, depth-first in child order through the bones.
    Bone* bone(std::string_view name) const;
    // A bone by the names of the bones leading to it: "centerBone/faceBone/hairBone".
    Bone* boneByPath(std::string_view path) const;
    // Every bone, depth-first in child order.
    std::vector<Bone*> bones() const;
};

} // namespace engine
