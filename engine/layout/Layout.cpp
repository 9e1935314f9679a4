// The layout reader: verifies the buffer, then builds engine nodes and the timeline from it.
#include "engine/layout/Layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/AssetErrors.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/layout/LayoutFile_generated.h"
#include "engine/layout/LayoutLimits.h"
#include "engine/layout/Timeline.h"
#include "engine/scene/Node.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Skeleton.h"
#include "engine/scene/Sprite.h"

namespace engine {
namespace {

namespace lf = layoutfile;
using layoutlimits::kMaxNesting;
using layoutlimits::kMaxNodes;
using layoutlimits::kMaxTreeDepth;

std::string tooDeep() {
    return "its nodes nest deeper than " + std::to_string(kMaxTreeDepth) + " levels (the limit of a layout file)";
}
std::string tooManyNodes() { return "more than " + std::to_string(kMaxNodes) + " nodes (the limit of a layout file)"; }

void refuse(std::string_view file, const std::string& reason) {
    logTagged(LogLevel::Error, "layout", "refused %.*s: %s", static_cast<int>(file.size()), file.data(),
              reason.c_str());
    AssetErrors::report(file, reason);
}

std::string str(const flatbuffers::String* s) { return s ? s->str() : std::string(); }

// For a buffer the verifier refused: whether it is sound but past a limit, its node tree deeper
// than kMaxTreeDepth levels or larger than kMaxNodes nodes, rather than damaged. Follows the
// node tree alone, every table on the way bounds-checked, without recursion, and stops just
// past a limit, so a tree a million levels deep costs no more than one at the limit.
std::optional<std::string> limitPassed(const std::uint8_t* data, std::size_t size) {
    flatbuffers::Verifier::Options options;
    options.max_depth = std::numeric_limits<flatbuffers::uoffset_t>::max();
    options.max_tables = std::numeric_limits<flatbuffers::uoffset_t>::max();
    flatbuffers::Verifier verifier(data, size, options);
    constexpr std::size_t kPrefix = sizeof(flatbuffers::uoffset_t);
    flatbuffers::uoffset_t rootOffset = verifier.VerifyOffset(kPrefix);
    if (!rootOffset) return std::nullopt;
    // The generated tables hide their table base; the verifying calls go through it.
    auto table = [](const void* t) { return reinterpret_cast<const flatbuffers::Table*>(t); };
    const auto* layout = reinterpret_cast<const lf::LayoutFile*>(data + kPrefix + rootOffset);
    if (!table(layout)->VerifyTableStart(verifier) || !table(layout)->VerifyOffset(verifier, lf::LayoutFile::VT_ROOT) ||
        !layout->root())
        return std::nullopt;
    // Nodes are checked and counted as they are found, so the work stays within the limits
    // even when many children are one shared table.
    std::vector<std::pair<const lf::NodeDef*, int>> pending;
    int nodes = 0;
    enum class Found { Node, Damage, TooDeep, TooMany };
    auto find = [&](const lf::NodeDef* node, int level) {
        if (!table(node)->VerifyTableStart(verifier) ||
            !table(node)->VerifyOffset(verifier, lf::NodeDef::VT_CHILDREN) || !verifier.VerifyVector(node->children()))
            return Found::Damage;
        if (level > kMaxTreeDepth) return Found::TooDeep;
        if (++nodes > kMaxNodes) return Found::TooMany;
        pending.emplace_back(node, level);
        return Found::Node;
    };
    Found found = find(layout->root(), 1);
    while (found == Found::Node && !pending.empty()) {
        auto [node, level] = pending.back();
        pending.pop_back();
        if (const auto* children = node->children())
            for (flatbuffers::uoffset_t i = 0; i < children->size() && found == Found::Node; ++i)
                found = find(children->Get(i), level + 1);
    }
    if (found == Found::TooDeep) return tooDeep();
    if (found == Found::TooMany) return tooManyNodes();
    return std::nullopt;
}

// Counts the nodes of a verified tree (no deeper than the verifier allows), stopping past the limit.
bool moreNodesThan(const lf::NodeDef* node, int& budget) {
    if (--budget < 0) return true;
    if (node->children())
        for (const lf::NodeDef* child : *node->children())
            if (moreNodesThan(child, budget)) return true;
    return false;
}

// The checks the buffer verifier does not make: enum values, indices and numbers the reader
// relies on. Returns the first problem found.
std::optional<std::string> checkNode(const lf::NodeDef* node) {
    if (!node) return "a node is missing";
    if (static_cast<int>(node->kind()) > static_cast<int>(lf::NodeKind::MAX)) return "unknown node kind";
    if (node->kind() == lf::NodeKind::Bone) {
        int count = node->skins() ? static_cast<int>(node->skins()->size()) : 0;
        if (node->skin() < -1 || node->skin() >= count) return "bone skin index out of range";
    }
    if (node->children())
        for (const lf::NodeDef* child : *node->children())
            if (auto problem = checkNode(child)) return problem;
    return std::nullopt;
}

std::optional<std::string> checkTimeline(const lf::LayoutFile* file) {
    if (!std::isfinite(file->fps()) || file->fps() <= 0 || file->fps() > 1000) return "bad frames per second";
    if (file->length() < 0) return "negative timeline length";
    if (file->tracks())
        for (const lf::Track* track : *file->tracks()) {
            if (!track || static_cast<int>(track->property()) > static_cast<int>(lf::Property::MAX))
                return "unknown track property";
            int texts = track->texts() ? static_cast<int>(track->texts()->size()) : 0;
            int previous = -1;
            if (track->keys())
                for (const lf::Key* key : *track->keys()) {
                    if (key->frame() <= previous) return "track key frames do not rise";
                    previous = key->frame();
                    if (static_cast<int>(key->ease()) > static_cast<int>(lf::Ease::MAX)) return "unknown ease";
                    if (key->text() < -1 || key->text() >= texts) return "key text index out of range";
                }
        }
    if (file->animations())
        for (const lf::Animation* a : *file->animations())
            if (!a || a->start() < 0 || a->start() > a->end()) return "bad animation frame range";
    return std::nullopt;
}

// The verified layout file in `data`, or nullptr after refusing it.
const lf::LayoutFile* openLayout(const std::uint8_t* data, std::size_t size, std::string_view file) {
    // A size prefix, the root offset, then the file identifier.
    constexpr std::size_t kHeader = 3 * sizeof(flatbuffers::uoffset_t);
    if (!data || size < kHeader || !flatbuffers::BufferHasIdentifier(data, lf::LayoutFileIdentifier(), true)) {
        refuse(file, "not a layout file");
        return nullptr;
    }
    std::size_t declared = flatbuffers::ReadScalar<flatbuffers::uoffset_t>(data) + sizeof(flatbuffers::uoffset_t);
    if (declared != size) {
        refuse(file, "damaged layout file (" + std::to_string(size) + " bytes where its header says " +
                         std::to_string(declared) + ")");
        return nullptr;
    }
    // One table level for the file itself, one for each level of nodes.
    flatbuffers::Verifier::Options options;
    options.max_depth = kMaxTreeDepth + 1;
    flatbuffers::Verifier verifier(data, size, options);
    if (!lf::VerifySizePrefixedLayoutFileBuffer(verifier)) {
        refuse(file, limitPassed(data, size).value_or("damaged layout file (corrupt)"));
        return nullptr;
    }
    const lf::LayoutFile* layout = lf::GetSizePrefixedLayoutFile(data);
    if (layout->version() != Layout::kVersion) {
        refuse(file, "layout file version " + std::to_string(layout->version()) + ", this reader reads version " +
                         std::to_string(Layout::kVersion));
        return nullptr;
    }
    std::optional<std::string> problem = checkNode(layout->root());
    if (!problem) problem = checkTimeline(layout);
    int budget = kMaxNodes;
    if (!problem && moreNodesThan(layout->root(), budget)) {
        refuse(file, tooManyNodes());
        return nullptr;
    }
    if (problem) {
        refuse(file, "damaged layout file (" + *problem + ")");
        return nullptr;
    }
    return layout;
}

EaseKind easeKind(lf::Ease ease) {
    switch (ease) {
    case lf::Ease::linear: return EaseKind::Linear;
    case lf::Ease::step: return EaseKind::Step;
    case lf::Ease::quadIn: return EaseKind::QuadIn;
    case lf::Ease::quadOut: return EaseKind::QuadOut;
    case lf::Ease::quadInOut: return EaseKind::QuadInOut;
    case lf::Ease::cubicIn: return EaseKind::CubicIn;
    case lf::Ease::cubicOut: return EaseKind::CubicOut;
    case lf::Ease::cubicInOut: return EaseKind::CubicInOut;
    case lf::Ease::sineInOut: return EaseKind::SineInOut;
    case lf::Ease::exponentialIn: return EaseKind::ExponentialIn;
    case lf::Ease::exponentialOut: return EaseKind::ExponentialOut;
    case lf::Ease::exponentialInOut: return EaseKind::ExponentialInOut;
    case lf::Ease::bounceIn: return EaseKind::BounceIn;
    case lf::Ease::bounceOut: return EaseKind::BounceOut;
    case lf::Ease::bounceInOut: return EaseKind::BounceInOut;
    case lf::Ease::backIn: return EaseKind::BackIn;
    case lf::Ease::backOut: return EaseKind::BackOut;
    case lf::Ease::backInOut: return EaseKind::BackInOut;
    }
    return EaseKind::Linear;
}

TimelineData timelineData(const lf::LayoutFile* file, std::string_view name) {
    TimelineData data;
    data.file = std::string(name);
    data.fps = file->fps();
    data.length = file->length();
    if (file->tracks())
        for (const lf::Track* t : *file->tracks()) {
            TimelineTrack track;
            track.node = str(t->node());
            track.property = static_cast<TrackProperty>(t->property());
            if (t->keys())
                for (const lf::Key* k : *t->keys())
                    track.keys.push_back({k->frame(), k->x(), k->y(), k->text(), easeKind(k->ease())});
            if (t->texts())
                for (const flatbuffers::String* text : *t->texts()) track.texts.push_back(str(text));
            data.tracks.push_back(std::move(track));
        }
    if (file->animations())
        for (const lf::Animation* a : *file->animations())
            data.animations.push_back({str(a->name()), a->start(), a->end()});
    return data;
}

// A tree and, for a nested file, the file's own timeline running on it.
struct Tree {
    Node* root = nullptr;
    Timeline* timeline = nullptr;
};

// One load of a layout file with the files it nests: the chain of files being built (the loaded
// file first) and the nodes built so far. A refusal that every copy of a nested file would repeat
// (a cycle, nesting too deep, too many nodes) ends the whole load at once: the loaded file gives
// nullptr and the problem is reported once.
struct Load {
    struct Open {
        std::string name; // as the game or the nesting node gives it
        std::string key;  // the file it resolves to, to know one file by two names
    };
    std::vector<Open> chain;
    std::vector<std::string> refused; // nested files already refused: later copies stay placeholders
    int nodes = 0;
    bool ended = false;

    std::string chainTo(std::string_view last) const {
        std::string text;
        for (const Open& open : chain) text += open.name + " -> ";
        return text + std::string(last);
    }
    void end(std::string_view file, const std::string& reason) {
        refuse(file, reason);
        ended = true;
    }
};

std::string fileKey(std::string_view file) {
    auto path = FileUtils::instance().resolve(file);
    return path ? path->lexically_normal().string() : std::string(file);
}

Tree loadTree(std::string_view file, Load& load);

// The properties every kind shares, as the file gives them.
void applyCommon(Node* node, const lf::NodeDef* def, bool sizeFromPicture) {
    node->setName(str(def->name()));
    if (const lf::Vec2f* p = def->position()) node->setPosition(p->x(), p->y());
    if (const lf::Vec2f* a = def->anchor()) node->setAnchorPoint({a->x(), a->y()});
    if (const lf::Vec2f* s = def->size(); s && !(sizeFromPicture && s->x() == 0 && s->y() == 0))
        node->setContentSize({s->x(), s->y()});
    if (const lf::Vec2f* s = def->scale()) node->setScale(s->x(), s->y());
    node->setRotation(def->rotation());
    node->setOpacity(def->opacity());
    node->setVisible(def->visible());
    node->setTag(def->tag());
    if (const lf::Rgb* c = def->color()) node->setColor({c->r(), c->g(), c->b()});
}

// The node for `def` with its children, or nullptr once the load has ended.
Node* buildNode(const lf::NodeDef* def, std::string_view file, Load& load) {
    if (++load.nodes > kMaxNodes) {
        load.end(load.chain.front().name, "builds more than " + std::to_string(kMaxNodes) +
                                              " nodes with its nested layout files (the limit of a layout file)");
        return nullptr;
    }
    Node* node = nullptr;
    Timeline* nestedTimeline = nullptr;
    bool sizeFromContent = false;
    switch (def->kind()) {
    case lf::NodeKind::Node: node = Node::create(); break;
    case lf::NodeKind::Sprite:
        node = def->picture() && def->picture()->size() ? Sprite::create(def->picture()->string_view())
                                                        : Sprite::create();
        sizeFromContent = true;
        break;
    case lf::NodeKind::Particles:
        node = ParticleSystem::create(def->file() ? def->file()->string_view() : std::string_view());
        break;
    case lf::NodeKind::Layout: {
        Tree nested = loadTree(def->file() ? def->file()->string_view() : std::string_view(), load);
        if (load.ended) return nullptr;
        node = nested.root;
        nestedTimeline = nested.timeline;
        sizeFromContent = true;
        break;
    }
    case lf::NodeKind::Skeleton: node = SkeletonNode::create(); break;
    case lf::NodeKind::Bone: {
        Bone* bone = Bone::create();
        std::vector<std::string> skins;
        if (def->skins())
            for (const flatbuffers::String* s : *def->skins()) skins.push_back(str(s));
        bone->setSkins(std::move(skins), def->skin());
        node = bone;
        break;
    }
    }
    // A part that could not be made (a missing nested file or particle list, already reported)
    // stays in the tree as a plain node, so the names around it are still found.
    if (!node) node = Node::create();
    applyCommon(node, def, sizeFromContent);
    if (nestedTimeline && def->autoplay() && def->autoplay()->size())
        nestedTimeline->play(def->autoplay()->string_view(), def->loop());
    if (def->children())
        for (const lf::NodeDef* child : *def->children()) {
            Node* built = buildNode(child, file, load);
            if (load.ended) return nullptr; // what was built goes with the autorelease pool
            node->addChild(built, child->z());
        }
    return node;
}

std::optional<std::vector<std::uint8_t>> readLayoutBytes(std::string_view file) {
    auto bytes = FileUtils::instance().readBytes(file);
    if (!bytes) refuse(file, "layout file not found");
    return bytes;
}

Tree treeFromBytes(const std::uint8_t* data, std::size_t size, std::string_view file, Load& load) {
    Tree tree;
    const lf::LayoutFile* layout = openLayout(data, size, file);
    if (!layout) return tree;
    bool nested = !load.chain.empty();
    load.chain.push_back({std::string(file), fileKey(file)});
    tree.root = buildNode(layout->root(), file, load);
    load.chain.pop_back();
    if (load.ended) return {};
    // A nested file runs its own timeline on its root.
    bool animated = (layout->tracks() && layout->tracks()->size()) ||
                    (layout->animations() && layout->animations()->size());
    if (nested && animated) {
        tree.timeline = Timeline::create(timelineData(layout, file));
        tree.root->runAction(tree.timeline);
    }
    return tree;
}

Tree loadTree(std::string_view file, Load& load) {
    std::string key = fileKey(file);
    if (!load.chain.empty()) {
        for (const Load::Open& open : load.chain)
            if (open.key == key) {
                load.end(load.chain.back().name, "nested layout files form a cycle: " + load.chainTo(file));
                return {};
            }
        if (static_cast<int>(load.chain.size()) > kMaxNesting) {
            load.end(load.chain.back().name, "nested layout files go deeper than " + std::to_string(kMaxNesting) +
                                                 " levels (the limit): " + load.chainTo(file));
            return {};
        }
    }
    if (std::find(load.refused.begin(), load.refused.end(), key) != load.refused.end()) return {};
    auto bytes = readLayoutBytes(file);
    Tree tree = bytes ? treeFromBytes(bytes->data(), bytes->size(), file, load) : Tree{};
    if (!tree.root && !load.ended) load.refused.push_back(std::move(key));
    return tree;
}

} // namespace

Node* Layout::loadNode(std::string_view file) {
    Load load;
    return loadTree(file, load).root;
}

Timeline* Layout::loadTimeline(std::string_view file) {
    auto bytes = readLayoutBytes(file);
    if (!bytes) return nullptr;
    return timelineFromBytes(bytes->data(), bytes->size(), file);
}

Node* Layout::nodeFromBytes(const std::uint8_t* data, std::size_t size, std::string_view file) {
    Load load;
    return treeFromBytes(data, size, file, load).root;
}

Timeline* Layout::timelineFromBytes(const std::uint8_t* data, std::size_t size, std::string_view file) {
    const lf::LayoutFile* layout = openLayout(data, size, file);
    if (!layout) return nullptr;
    return Timeline::create(timelineData(layout, file));
}

} // namespace engine
