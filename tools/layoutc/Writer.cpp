// FlatBuffers output of a layout. Every property is written (defaults resolved here), so the
// reader needs no knowledge of the source defaults.
#include "tools/layoutc/Writer.h"

#include <map>

namespace layoutc {
namespace {

namespace lf = engine::layoutfile;
using flatbuffers::FlatBufferBuilder;
using flatbuffers::Offset;

// FlatBuffers cannot start a table while another is open, so children and strings are finished
// first and the node refers to them by offset. The recursion therefore writes the deepest nodes
// before their parents.
Offset<lf::NodeDef> writeNode(FlatBufferBuilder& fb, const SourceNode& node) {
    std::vector<Offset<lf::NodeDef>> children;
    children.reserve(node.children.size());
    for (const SourceNode& child : node.children) children.push_back(writeNode(fb, child));
    std::vector<Offset<flatbuffers::String>> skins;
    for (const std::string& skin : node.skins) skins.push_back(fb.CreateString(skin));
    lf::Vec2f position(node.position[0], node.position[1]);
    lf::Vec2f anchor(node.anchor[0], node.anchor[1]);
    lf::Vec2f size(node.size[0], node.size[1]);
    lf::Vec2f scale(node.scale[0], node.scale[1]);
    // The casts keep the low 8 bits, so the model must hold 0 to 255: a 256 would be written as 0.
    lf::Rgb color(static_cast<std::uint8_t>(node.color[0]), static_cast<std::uint8_t>(node.color[1]),
                  static_cast<std::uint8_t>(node.color[2]));
    // An empty picture, file, autoplay, skin list or child list is passed as null and left out of
    // the table, while the name is written even when empty. The structs are copied into the
    // buffer, so pointers to locals are enough.
    return lf::CreateNodeDefDirect(fb, node.kind, node.name.c_str(), &position, &anchor, &size, &scale, node.rotation,
                                   static_cast<std::uint8_t>(node.opacity), node.visible, node.z, node.tag, &color,
                                   node.picture.empty() ? nullptr : node.picture.c_str(),
                                   node.file.empty() ? nullptr : node.file.c_str(),
                                   node.autoplay.empty() ? nullptr : node.autoplay.c_str(), node.loop,
                                   skins.empty() ? nullptr : &skins, node.skin, children.empty() ? nullptr : &children);
}

// Each different text is stored once per track and keys refer to it by index. Keys with "a", "b",
// no text and "a" give the list "a", "b" and the indices 0, 1, -1, 0.
Offset<lf::Track> writeTrack(FlatBufferBuilder& fb, const SourceTrack& track) {
    std::vector<std::string> texts;
    std::map<std::string, int> indexOf;
    std::vector<lf::Key> keys;
    for (const SourceKey& key : track.keys) {
        int text = -1;
        if (key.text) {
            // The index offered is the slot that push_back fills next. For a text seen before,
            // emplace changes nothing and returns the entry with the earlier index.
            auto [it, added] = indexOf.emplace(*key.text, static_cast<int>(texts.size()));
            if (added) texts.push_back(*key.text);
            text = it->second;
        }
        keys.emplace_back(key.frame, key.x, key.y, text, key.ease);
    }
    std::vector<Offset<flatbuffers::String>> textOffsets;
    for (const std::string& t : texts) textOffsets.push_back(fb.CreateString(t));
    // The list is left out when no key has a text; all keys then hold -1.
    return lf::CreateTrackDirect(fb, track.node.c_str(), track.property, &keys,
                                 textOffsets.empty() ? nullptr : &textOffsets);
}

} // namespace

std::vector<std::uint8_t> writeLayout(const SourceLayout& layout, std::uint32_t version) {
    // 1024 is only the starting size; the builder grows as needed.
    FlatBufferBuilder fb(1024);
    auto root = writeNode(fb, layout.root);
    std::vector<Offset<lf::Track>> tracks;
    for (const SourceTrack& track : layout.tracks) tracks.push_back(writeTrack(fb, track));
    std::vector<Offset<lf::Animation>> animations;
    for (const SourceAnimation& a : layout.animations)
        animations.push_back(lf::CreateAnimationDirect(fb, a.name.c_str(), a.start, a.end));
    // Tracks and animations are passed even when empty, so the file then holds vectors of length
    // zero, not absent ones.
    auto file = lf::CreateLayoutFileDirect(fb, version, layout.fps, root, layout.length, &tracks, &animations);
    // Size-prefixed, so the reader tells a cut-off file from a whole one to the byte.
    lf::FinishSizePrefixedLayoutFileBuffer(fb, file);
    // The bytes are copied out because the builder frees its buffer on return. GetSize counts the
    // size prefix too.
    return {fb.GetBufferPointer(), fb.GetBufferPointer() + fb.GetSize()};
}

} // namespace layoutc
