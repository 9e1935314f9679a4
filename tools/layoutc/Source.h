// The layout source model: what a JSON layout source says, with every default filled in.
// The parser records each slip as a Problem and keeps going, so one run reports them all.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/layout/LayoutFile_generated.h"
#include "tools/layoutc/Problem.h"

namespace layoutc {

using NodeKind = engine::layoutfile::NodeKind;
using Property = engine::layoutfile::Property;
using Ease = engine::layoutfile::Ease;

struct SourceNode {
    NodeKind kind = NodeKind::Node;
    std::string name;
    std::array<float, 2> position{0, 0};
    std::array<float, 2> anchor{0, 0};
    std::array<float, 2> size{0, 0};
    bool hasSize = false;
    std::array<float, 2> scale{1, 1};
    float rotation = 0;
    int opacity = 255;
    bool visible = true;
    int z = 0;
    int tag = -1; // no tag, like a node the code makes
    std::array<int, 3> color{255, 255, 255};
    std::string picture;
    std::string file;
    std::string autoplay;
    bool loop = false;
    std::vector<std::string> skins;
    int skin = 0;
    std::vector<SourceNode> children;
};

struct SourceKey {
    int frame = 0;
    float x = 0, y = 0;
    std::optional<std::string> text; // picture, or skin given by file name
    Ease ease = Ease::linear;
};

struct SourceTrack {
    std::string node;
    Property property = Property::Position;
    std::vector<SourceKey> keys;
};

struct SourceAnimation {
    std::string name;
    int start = 0, end = 0;
};

struct SourceLayout {
    int format = 1;
    float fps = 60;
    SourceNode root;
    int length = 0;
    std::vector<SourceTrack> tracks;
    std::vector<SourceAnimation> animations;

    const SourceAnimation* animation(std::string_view name) const;
};

// The format number this compiler reads and the version of the binary file it writes.
constexpr int kSourceFormat = 1;
constexpr std::uint32_t kBinaryVersion = 1;
// Deeper trees are refused (the reader's verifier has a depth limit too).
constexpr int kMaxDepth = 24;

// Parses a JSON source; `file` names it in problems. Returns nothing when the text is not JSON
// or not an object; otherwise the model, with every slip in `problems`.
std::optional<SourceLayout> parseSource(std::string_view text, const std::string& file, Problems& problems);

const char* kindName(NodeKind kind);
const char* propertyName(Property property);

} // namespace layoutc
