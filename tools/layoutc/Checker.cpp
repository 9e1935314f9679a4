// The asset check. Trees are looked at with nested layout files expanded, because that is the
// tree the reader builds and the game and the timelines address.
#include "tools/layoutc/Checker.h"

#include <algorithm>
#include <set>

#include "engine/layout/LayoutLimits.h"

namespace layoutc {
namespace {

// A node as the running game will see it: nested files expanded in place.
struct TreeNode {
    std::string name;
    NodeKind kind = NodeKind::Node;
    std::size_t skinCount = 0;
    std::string path; // for messages
    std::vector<TreeNode> children;
};

class TreeBuilder {
public:
    explicit TreeBuilder(const CheckContext& context) : m_context(context) {}

    // Expands `node` (of the file `csbPath`); nested files that cannot be expanded are left empty,
    // their problem is reported by the layout that nests them. Past the reader's node limit
    // nothing more is expanded (a tree that large is refused by its own compile).
    TreeNode build(const SourceNode& node, const std::string& path, std::vector<std::string>& stack) {
        TreeNode tree;
        if (++m_built > engine::layoutlimits::kMaxNodes) return tree;
        tree.name = node.name;
        tree.kind = node.kind;
        tree.skinCount = node.skins.size();
        tree.path = path;
        const SourceNode* content = &node;
        if (node.kind == NodeKind::Layout && m_context.sources) {
            auto nested = m_context.sources->resolve(node.file);
            const SourceLayout* layout = nested ? m_context.sources->layout(*nested) : nullptr;
            if (layout && std::find(stack.begin(), stack.end(), *nested) == stack.end() &&
                static_cast<int>(stack.size()) <= engine::layoutlimits::kMaxNesting) {
                stack.push_back(*nested);
                TreeNode inner = build(layout->root, path, stack);
                stack.pop_back();
                tree.kind = inner.kind;
                tree.skinCount = inner.skinCount;
                tree.children = std::move(inner.children);
            }
            content = nullptr;
        }
        if (content)
            for (const SourceNode& child : content->children)
                tree.children.push_back(build(child, path + "/" + (child.name.empty() ? "?" : child.name), stack));
        return tree;
    }

private:
    const CheckContext& m_context;
    int m_built = 0;
};

const TreeNode* childByPath(const TreeNode& root, std::string_view path) {
    const TreeNode* node = &root;
    while (node && !path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        const TreeNode* next = nullptr;
        for (const TreeNode& child : node->children)
            if (child.name == step) {
                next = &child;
                break;
            }
        node = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return node;
}

const TreeNode* findDescendant(const TreeNode& root, std::string_view name) {
    for (const TreeNode& child : root.children) {
        if (child.name == name) return &child;
        if (const TreeNode* found = findDescendant(child, name)) return found;
    }
    return nullptr;
}

// The same rule as the reader's timeline: "" is the root, "a/b" a path of direct children,
// a bare name the root itself or the first match depth-first below it.
const TreeNode* trackTarget(const TreeNode& root, const std::string& spec) {
    if (spec.empty()) return &root;
    if (spec.find('/') != std::string::npos) return childByPath(root, spec);
    if (root.name == spec) return &root;
    return findDescendant(root, spec);
}

std::string trackLabel(std::size_t index, const SourceTrack& track) {
    return "track " + std::to_string(index) + " (" + track.node + " " + propertyName(track.property) + ")";
}

void checkFiles(const SourceNode& node, const std::string& path, const std::string& file, const CheckContext& context,
                Problems& problems) {
    if (context.assets) {
        if (node.kind == NodeKind::Sprite && !node.picture.empty() && !context.assets->has(node.picture))
            problems.push_back({file, path, "picture '" + node.picture + "' is not in the asset set"});
        for (const std::string& skin : node.skins)
            if (!context.assets->has(skin))
                problems.push_back({file, path, "skin picture '" + skin + "' is not in the asset set"});
        if (node.kind == NodeKind::Particles && !context.assets->has(node.file))
            problems.push_back({file, path, "particle list '" + node.file + "' is not in the asset set"});
    }
    if (node.kind == NodeKind::Layout && !node.file.empty()) {
        auto nested = context.sources ? context.sources->resolve(node.file) : std::nullopt;
        bool known = nested.has_value();
        if (!known && context.assets) known = context.assets->has(node.file);
        if (!known) problems.push_back({file, path, "nested layout file '" + node.file + "' does not exist"});
        const SourceLayout* layout = nested ? context.sources->layout(*nested) : nullptr;
        if (layout && !node.autoplay.empty() && !layout->animation(node.autoplay))
            problems.push_back(
                {file, path, "autoplay '" + node.autoplay + "' is not an animation of '" + node.file + "'"});
    }
    for (const SourceNode& child : node.children)
        checkFiles(child, path + "/" + (child.name.empty() ? "?" : child.name), file, context, problems);
}

// The tree with its nested files, as the reader will build it, against the reader's limits
// (engine/layout/LayoutLimits.h): nested files that lead back to a file already being expanded,
// nesting deeper than the reader goes, and more nodes than it builds. Inside a nested file a
// problem is still reported at the node of this file that nests it, once. The walk stops once
// the node limit is passed, so a file that stands for millions of nodes costs no more than one
// at the limit.
class NestingCheck {
public:
    NestingCheck(const std::string& file, const CheckContext& context, Problems& problems)
        : m_file(file), m_context(context), m_problems(problems) {}

    // False when the tree passes the node limit (the other tree checks are then not made).
    bool run(const SourceNode& root, const std::string& rootPath, const std::string& csbPath) {
        std::vector<std::string> stack{csbPath};
        walk(root, rootPath, stack);
        if (m_nodes > engine::layoutlimits::kMaxNodes)
            add(rootPath, "builds more than " + std::to_string(engine::layoutlimits::kMaxNodes) +
                              " nodes with its nested layout files (the reader's limit)");
        return m_nodes <= engine::layoutlimits::kMaxNodes;
    }

private:
    void walk(const SourceNode& node, const std::string& path, std::vector<std::string>& stack) {
        if (++m_nodes > engine::layoutlimits::kMaxNodes) return;
        bool inside = stack.size() > 1;
        if (node.kind == NodeKind::Layout && m_context.sources) {
            auto nested = m_context.sources->resolve(node.file);
            const SourceLayout* layout = nested ? m_context.sources->layout(*nested) : nullptr;
            if (nested && std::find(stack.begin(), stack.end(), *nested) != stack.end()) {
                add(path, "nested layout files form a cycle: " + chain(stack, *nested));
                return;
            }
            if (nested && static_cast<int>(stack.size()) > engine::layoutlimits::kMaxNesting) {
                add(path, "nested layout files go deeper than " + std::to_string(engine::layoutlimits::kMaxNesting) +
                              " levels (the reader's limit): " + chain(stack, *nested));
                return;
            }
            if (layout) {
                // The nested root stands in this node's place: it is this node, not one more.
                --m_nodes;
                stack.push_back(*nested);
                walk(layout->root, path, stack);
                stack.pop_back();
            }
        }
        for (const SourceNode& child : node.children) {
            if (m_nodes > engine::layoutlimits::kMaxNodes) return;
            walk(child, inside ? path : path + "/" + (child.name.empty() ? "?" : child.name), stack);
        }
    }

    static std::string chain(const std::vector<std::string>& stack, const std::string& last) {
        std::string text;
        for (const std::string& s : stack) text += s + " -> ";
        return text + last;
    }

    void add(const std::string& path, std::string reason) {
        for (const Problem& p : m_problems)
            if (p.file == m_file && p.nodePath == path && p.reason == reason) return;
        m_problems.push_back({m_file, path, std::move(reason)});
    }

    const std::string& m_file;
    const CheckContext& m_context;
    Problems& m_problems;
    int m_nodes = 0;
};

void checkTracksOn(const SourceLayout& layout, const TreeNode& host, const std::string& hostLabel,
                   const std::string& file, Problems& problems) {
    for (std::size_t i = 0; i < layout.tracks.size(); ++i) {
        const SourceTrack& track = layout.tracks[i];
        const TreeNode* target = trackTarget(host, track.node);
        std::string where = trackLabel(i, track);
        if (!target) {
            problems.push_back(
                {file, where,
                 "node '" + track.node + "' is not in the tree of " + hostLabel + " that this timeline runs on"});
            continue;
        }
        if (track.property == Property::Picture && target->kind != NodeKind::Sprite)
            problems.push_back(
                {file, where,
                 "node '" + target->path + "' of " + hostLabel + " is not a sprite, so its picture cannot change"});
        if (track.property == Property::Skin) {
            if (target->kind != NodeKind::Bone) {
                problems.push_back({file, where, "node '" + target->path + "' of " + hostLabel + " is not a bone"});
                continue;
            }
            for (const SourceKey& key : track.keys)
                if (!key.text && key.x >= static_cast<float>(target->skinCount))
                    problems.push_back({file, where,
                                        "skin " + std::to_string(static_cast<int>(key.x)) + " at frame " +
                                            std::to_string(key.frame) + " is past the " +
                                            std::to_string(target->skinCount) + " skins of bone '" + target->path +
                                            "' of " + hostLabel});
        }
    }
}

} // namespace

void checkLayout(const SourceLayout& layout, const std::string& csbPath, const CheckContext& context,
                 Problems& problems) {
    const std::string file = SourceSet::sourceName(csbPath);
    std::string rootPath = layout.root.name.empty() ? "(root)" : layout.root.name;

    checkFiles(layout.root, rootPath, file, context, problems);
    bool withinLimits = NestingCheck(file, context, problems).run(layout.root, rootPath, csbPath);
    if (context.assets)
        for (std::size_t i = 0; i < layout.tracks.size(); ++i)
            for (const SourceKey& key : layout.tracks[i].keys)
                if (key.text && !context.assets->has(*key.text))
                    problems.push_back({file, trackLabel(i, layout.tracks[i]),
                                        "picture '" + *key.text + "' at frame " + std::to_string(key.frame) +
                                            " is not in the asset set"});

    // A tree past the node limit is not expanded for the checks below (the reader refuses it anyway).
    if (!withinLimits) return;
    std::vector<std::string> expanding{csbPath};
    TreeNode own = TreeBuilder(context).build(layout.root, rootPath, expanding);

    const LayoutLookups* wanted = context.lookups && context.sources
                                      ? context.lookups->forSource(csbPath, *context.sources)
                                      : nullptr;
    std::string lookupLabel = wanted ? " the game looks up in " + wanted->file : std::string();

    if (wanted) {
        for (const NodeRequirement& need : wanted->nodes) {
            // Walk step by step so the message names the deepest node that is there.
            const TreeNode* node = &own;
            std::string_view rest = need.path;
            std::string reached = rootPath;
            while (node && !rest.empty()) {
                std::size_t slash = rest.find('/');
                std::string step(rest.substr(0, slash));
                const TreeNode* next = childByPath(*node, step);
                if (!next) {
                    bool isBone = need.kind == NodeKind::Bone && slash == std::string_view::npos;
                    problems.push_back({file, reached,
                                        std::string("lacks the ") + (isBone ? "bone" : "node") + " '" + step +
                                            "' (path '" + need.path + "')" + lookupLabel});
                }
                node = next;
                if (node) reached = node->path;
                rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            }
            if (node && need.kind && node->kind != *need.kind)
                problems.push_back({file, node->path,
                                    std::string("is a ") + kindName(node->kind) + " but the game needs a " +
                                        kindName(*need.kind) + " (path '" + need.path + "')"});
        }
        for (const std::string& name : wanted->animations)
            if (!layout.animation(name))
                problems.push_back({file, "", "lacks the animation '" + name + "'" + lookupLabel});
        for (const auto& [meaning, frame] : wanted->frames)
            if (frame > layout.length)
                problems.push_back({file, "",
                                    "the game goes to frame " + std::to_string(frame) + " (" + meaning +
                                        ") but the timeline is " + std::to_string(layout.length) + " frames long"});
    }

    // Where this file's timeline runs: its own root unless the looked-up names say otherwise.
    std::vector<TimelineHost> hosts = wanted ? wanted->runsOn : std::vector<TimelineHost>{TimelineHost{}};
    for (const TimelineHost& host : hosts) {
        if (host.self) {
            checkTracksOn(layout, own, "its own layout", file, problems);
            continue;
        }
        auto hostPath = context.sources ? context.sources->resolve(host.layout) : std::nullopt;
        const SourceLayout* hostLayout = hostPath ? context.sources->layout(*hostPath) : nullptr;
        if (!hostLayout) continue; // that layout is not written yet; it is checked when it exists
        std::vector<std::string> hostStack{*hostPath};
        std::string hostRoot = hostLayout->root.name.empty() ? "(root)" : hostLayout->root.name;
        TreeNode hostTree = TreeBuilder(context).build(hostLayout->root, hostRoot, hostStack);
        const TreeNode* hostNode = host.node.empty() ? &hostTree : childByPath(hostTree, host.node);
        std::string label = "'" + host.layout + "'" + (host.node.empty() ? "" : " node '" + host.node + "'");
        if (!hostNode) {
            problems.push_back({file, "", "its timeline runs on " + label + ", which that layout lacks"});
            continue;
        }
        checkTracksOn(layout, *hostNode, label, file, problems);
    }
}

} // namespace layoutc
