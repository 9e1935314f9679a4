// Skeleton nodes and bones.
#include "engine/scene/Skeleton.h"

#include "engine/render/RenderList.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

// Adds each bone before its descendants, so a parent precedes its children in the result. The walk
// descends through bones only: a bone below a plain node is not reached.
void collectBones(const Node& node, std::vector<Bone*>& out) {
    for (Node* child : node.children())
        if (auto* bone = dynamic_cast<Bone*>(child)) {
            out.push_back(bone);
            collectBones(*bone, out);
        }
}

// Searches a bone's whole subtree before its next sibling, so a deep match under the first child
// wins over a direct match further along. Null when no bone has the name.
Bone* findBone(const Node& node, std::string_view name) {
    for (Node* child : node.children())
        if (auto* bone = dynamic_cast<Bone*>(child)) {
            if (bone->name() == name) return bone;
            if (Bone* found = findBone(*bone, name)) return found;
        }
    return nullptr;
}

Bone* directBone(const Node& node, std::string_view name) {
    for (Node* child : node.children())
        if (auto* bone = dynamic_cast<Bone*>(child); bone && bone->name() == name) return bone;
    return nullptr;
}

} // namespace

Bone::Bone() { setAnchorPoint({0.5f, 0.5f}); }

Bone* Bone::create() { return createAutoreleased<Bone>(); }

void Bone::setSkins(std::vector<std::string> pictures, int shown) {
    m_skins = std::move(pictures);
    // Forget the old skin first: showSkin() returns early when the index is unchanged, so going
    // from skin 0 of the old list to skin 0 of the new one would keep the old texture. If shown is
    // out of range, the bone is left with no skin.
    m_shown = -1;
    m_texture.reset();
    showSkin(shown);
}

std::string Bone::shownSkin() const {
    return m_shown >= 0 && m_shown < static_cast<int>(m_skins.size()) ? m_skins[static_cast<std::size_t>(m_shown)]
                                                                      : std::string();
}

// The result tells only whether the index was valid. When the cache gives no texture the skin
// still counts as shown, and draw() skips it.
bool Bone::showSkin(int index) {
    if (index < -1 || index >= static_cast<int>(m_skins.size())) return false;
    if (index == m_shown) return true;
    m_shown = index;
    m_texture = index < 0 ? nullptr : TextureCache::instance().get(m_skins[static_cast<std::size_t>(index)]);
    return true;
}

// Compares names from the front, so the first of two equal entries is chosen. An unknown picture
// is appended and becomes the last index.
void Bone::showSkin(std::string_view picture) {
    for (std::size_t i = 0; i < m_skins.size(); ++i)
        if (m_skins[i] == picture) {
            showSkin(static_cast<int>(i));
            return;
        }
    m_skins.emplace_back(picture);
    showSkin(static_cast<int>(m_skins.size()) - 1);
}

std::vector<Bone*> Bone::childBones() const {
    std::vector<Bone*> out;
    for (Node* child : children())
        if (auto* bone = dynamic_cast<Bone*>(child)) out.push_back(bone);
    return out;
}

void Bone::draw(RenderList& list, const Transform& world) {
    if (!m_texture || displayedOpacity() == 0) return;
    float w = static_cast<float>(m_texture->width()), h = static_cast<float>(m_texture->height());
    // The anchor in the bone's own coordinates. The picture keeps its texture size whatever the
    // content size is: with an empty content size, a 40 x 20 picture covers (-20, -10) to (20,
    // 10).
    Vec2 centre{anchorPoint().x * contentSize().width, anchorPoint().y * contentSize().height};
    Color3B c = displayedColor();
    list.addRect(m_texture.get(), world, {centre.x - w / 2, centre.y - h / 2, w, h}, {0, 0, 1, 1},
                 {c.r, c.g, c.b, displayedOpacity()});
}

SkeletonNode* SkeletonNode::create() { return createAutoreleased<SkeletonNode>(); }

Bone* SkeletonNode::bone(std::string_view name) const { return findBone(*this, name); }

// Takes one step per name, looking only at the direct child bones of the last match. A missing
// step makes node null, which ends the loop and gives null, never a partial match. Empty steps are
// skipped, so "/a//b/" finds the same bone as "a/b"; an empty path gives null.
Bone* SkeletonNode::boneByPath(std::string_view path) const {
    const Node* node = this;
    Bone* bone = nullptr;
    while (node && !path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        if (!step.empty()) {
            bone = directBone(*node, step);
            node = bone;
        }
        // Without a further slash the step was the last one, and the emptied path ends the loop.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return node ? bone : nullptr;
}

std::vector<Bone*> SkeletonNode::bones() const {
    std::vector<Bone*> out;
    collectBones(*this, out);
    return out;
}

} // namespace engine
