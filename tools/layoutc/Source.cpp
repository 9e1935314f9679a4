// Parsing a JSON layout source into the source model, property by property, with defaults.
#include "tools/layoutc/Source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

namespace layoutc {
namespace {

using Json = nlohmann::json;

// Turns JSON text into a SourceLayout and gathers problems as it goes, so one run can report many
// slips. parseSource drives it: top-level values first, then the node tree through the recursive
// parseNode, then the timeline with parseKeys for each track, then the animations. The timeline
// comes before the animations because their end frames are compared with its length. All steps add
// to the caller's problem list through one Reader, which leaves a default in place when a property
// is absent or wrong. A layout can therefore come back half filled, and only an empty problem list
// means it is fit to use.
std::string lowerFirst(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Compares against kindName, so the spelling accepted here and the one printed in problems come
// from one place. The match is exact, so "Sprite" is refused where "sprite" is accepted.
std::optional<NodeKind> kindByName(std::string_view name) {
    for (int i = 0; i <= static_cast<int>(NodeKind::MAX); ++i) {
        auto kind = static_cast<NodeKind>(i);
        if (name == kindName(kind)) return kind;
    }
    return std::nullopt;
}

std::optional<Property> propertyByName(std::string_view name) {
    for (int i = 0; i <= static_cast<int>(Property::MAX); ++i) {
        auto property = static_cast<Property>(i);
        if (name == propertyName(property)) return property;
    }
    return std::nullopt;
}

// Ease names are matched just as the schema spells them, without the lowered first letter that
// property names get.
std::optional<Ease> easeByName(std::string_view name) {
    for (int i = 0; i <= static_cast<int>(Ease::MAX); ++i) {
        auto ease = static_cast<Ease>(i);
        if (name == engine::layoutfile::EnumNameEase(ease)) return ease;
    }
    return std::nullopt;
}

std::string easeNames() {
    std::string all;
    for (int i = 0; i <= static_cast<int>(Ease::MAX); ++i) {
        if (i) all += ", ";
        all += engine::layoutfile::EnumNameEase(static_cast<Ease>(i));
    }
    return all;
}

// The type test must come first, since get<double> throws on a value that isn't a number or
// boolean. It also keeps true and false from passing as 1 and 0.
bool finite(const Json& value) { return value.is_number() && std::isfinite(value.get<double>()); }

// Reads properties of one JSON object, reporting each slip against one node path.
class Reader {
public:
    // Keeps references to both arguments, so the file name and the problem list must outlive the
    // reader.
    Reader(const std::string& file, Problems& problems) : m_file(file), m_problems(problems) {}

    void fail(const std::string& path, std::string reason) { m_problems.push_back({m_file, path, std::move(reason)}); }

    // The readers below share this contract: an absent key gives false and no problem, a wrong
    // value gives false and one problem, and `out` is written only on true. Callers can so preset
    // `out` with a default and use the result to tell whether the property was given.
    bool number(const Json& object, const char* key, float& out, const std::string& path) {
        auto it = object.find(key);
        if (it == object.end()) return false;
        if (!finite(*it)) {
            fail(path, std::string("'") + key + "' must be a number");
            return false;
        }
        out = it->get<float>();
        return true;
    }

    bool integer(const Json& object, const char* key, int& out, const std::string& path, long lo, long hi) {
        auto it = object.find(key);
        if (it == object.end()) return false;
        // A number written as 3.0 counts as whole because its floor equals itself, while 2.5 does
        // not.
        if (!it->is_number_integer() && !(finite(*it) && std::floor(it->get<double>()) == it->get<double>())) {
            fail(path, std::string("'") + key + "' must be a whole number");
            return false;
        }
        // The range is tested as a double before the cast, because converting a value outside int
        // is undefined. With the tag's range, 3000000000 is refused here and never reaches the
        // cast. `lo` and `hi` must themselves fit an int.
        double value = it->get<double>();
        if (value < static_cast<double>(lo) || value > static_cast<double>(hi)) {
            fail(path, std::string("'") + key + "' must lie in " + std::to_string(lo) + ".." + std::to_string(hi));
            return false;
        }
        out = static_cast<int>(value);
        return true;
    }

    bool boolean(const Json& object, const char* key, bool& out, const std::string& path) {
        auto it = object.find(key);
        if (it == object.end()) return false;
        if (!it->is_boolean()) {
            fail(path, std::string("'") + key + "' must be true or false");
            return false;
        }
        out = it->get<bool>();
        return true;
    }

    bool text(const Json& object, const char* key, std::string& out, const std::string& path) {
        auto it = object.find(key);
        if (it == object.end()) return false;
        if (!it->is_string()) {
            fail(path, std::string("'") + key + "' must be a string");
            return false;
        }
        out = it->get<std::string>();
        return true;
    }

    // Reports nothing itself, so that each caller can word the problem for its own property. Both
    // items are tested before `out` is touched, so a half-good pair changes nothing.
    bool pair(const Json& value, std::array<float, 2>& out) {
        if (!value.is_array() || value.size() != 2 || !finite(value[0]) || !finite(value[1])) return false;
        out = {value[0].get<float>(), value[1].get<float>()};
        return true;
    }

    bool pair(const Json& object, const char* key, std::array<float, 2>& out, const std::string& path) {
        auto it = object.find(key);
        if (it == object.end()) return false;
        if (!pair(*it, out)) {
            fail(path, std::string("'") + key + "' must be a pair of numbers [x, y]");
            return false;
        }
        return true;
    }

private:
    const std::string& m_file;
    Problems& m_problems;
};

// The property names a node may carry. A property newly read in parseNode must be added here too,
// or each source that uses it is refused as having an unknown property.
const std::set<std::string, std::less<>> kNodeKeys = {
    "name", "kind",  "position", "anchor", "size",     "scale", "rotation", "opacity", "visible", "z",
    "tag",  "color", "picture",  "file",   "autoplay", "loop",  "skins",    "skin",    "children"};

// The index keeps nameless siblings apart in problem texts: the third child, if nameless, gets a
// step ending in "#2". A node with an empty parent path starts the path itself.
std::string childPath(const std::string& parent, const SourceNode& node, std::size_t index) {
    std::string step = node.name.empty() ? std::string(kindName(node.kind)) + "#" + std::to_string(index) : node.name;
    return parent.empty() ? step : parent + "/" + step;
}

// Fills `node` from `object` and then recurses into its children. The caller builds `path`
// beforehand and gives the parent's kind, which is empty for the root. Apart from a non-object,
// slips don't stop the reading, so later properties and the children are still looked at.
void parseNode(const Json& object, SourceNode& node, const std::string& path, int depth, Reader& in,
               std::optional<NodeKind> parent) {
    if (!object.is_object()) {
        in.fail(path, "a node must be an object");
        return;
    }
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!kNodeKeys.count(it.key())) in.fail(path, "unknown property '" + it.key() + "'");

    // The callers have already copied a valid name to build the path; this read is the one that
    // reports a name of the wrong type.
    in.text(object, "name", node.name, path);
    std::string kind;
    if (!in.text(object, "kind", kind, path)) {
        // text() also returns false when 'kind' is there but isn't a string, and has then reported
        // it. Testing for the key avoids a second, misleading problem.
        if (!object.contains("kind")) in.fail(path, "the node has no 'kind'");
    } else if (auto known = kindByName(kind)) {
        node.kind = *known;
    } else {
        in.fail(path, "unknown kind '" + kind + "' (node, sprite, particles, layout, skeleton, bone)");
    }
    // For the root `parent` is empty, which compares unequal to both kinds, so a bone can't be the
    // root either.
    if (node.kind == NodeKind::Bone && parent != NodeKind::Skeleton && parent != NodeKind::Bone)
        in.fail(path, "a bone belongs under a skeleton or another bone");
    // The default anchor depends on the kind, so it is set after 'kind' is read and before
    // 'anchor', which then overrides it. Sprites and bones start at their middle, the other kinds
    // at 0, 0.
    bool centred = node.kind == NodeKind::Sprite || node.kind == NodeKind::Bone;
    node.anchor = centred ? std::array<float, 2>{0.5f, 0.5f} : std::array<float, 2>{0, 0};

    in.pair(object, "position", node.position, path);
    in.pair(object, "anchor", node.anchor, path);
    // Remembers that a size was given, so an explicit [0, 0] can still be told from no size at
    // all.
    node.hasSize = in.pair(object, "size", node.size, path);
    if (node.hasSize && (node.size[0] < 0 || node.size[1] < 0)) in.fail(path, "'size' must not be negative");
    // One number scales both axes, so 0.5 becomes {0.5, 0.5}; anything else must be a pair.
    if (auto it = object.find("scale"); it != object.end()) {
        if (finite(*it)) node.scale = {it->get<float>(), it->get<float>()};
        else in.pair(object, "scale", node.scale, path);
    }
    in.number(object, "rotation", node.rotation, path);
    in.integer(object, "opacity", node.opacity, path, 0, 255);
    in.boolean(object, "visible", node.visible, path);
    in.integer(object, "z", node.z, path, -1000000, 1000000);
    // The lower bound is written as a subtraction because 2147483648 doesn't fit a 32-bit long,
    // and the minus sign would be applied only after the literal.
    in.integer(object, "tag", node.tag, path, -2147483647L - 1, 2147483647L);
    if (auto it = object.find("color"); it != object.end()) {
        bool good = it->is_array() && it->size() == 3;
        // Stops at the first bad component, with the ones before it already stored: [255, 300, 0]
        // sets red and then fails. Unlike integer(), this refuses 255.0, as the JSON number itself
        // must be an integer.
        for (std::size_t i = 0; good && i < 3; ++i) {
            good = (*it)[i].is_number_integer() && (*it)[i].get<long>() >= 0 && (*it)[i].get<long>() <= 255;
            if (good) node.color[i] = (*it)[i].get<int>();
        }
        if (!good) in.fail(path, "'color' must be [r, g, b] with each 0..255");
    }

    // These flags feed the kind checks below. A value of the wrong type leaves its flag false, so
    // it isn't also reported as belonging to another kind.
    bool hasPicture = in.text(object, "picture", node.picture, path);
    bool hasFile = in.text(object, "file", node.file, path);
    bool hasAutoplay = in.text(object, "autoplay", node.autoplay, path);
    bool hasLoop = in.boolean(object, "loop", node.loop, path);
    bool hasSkins = false;
    if (auto it = object.find("skins"); it != object.end()) {
        hasSkins = true;
        if (!it->is_array() || !std::all_of(it->begin(), it->end(), [](const Json& s) { return s.is_string(); }))
            in.fail(path, "'skins' must be a list of picture file names");
        else
            for (const Json& skin : *it) node.skins.push_back(skin.get<std::string>());
    }
    bool hasSkin = in.integer(object, "skin", node.skin, path, -1, 1000000);

    // Properties that belong to one kind only are slips anywhere else.
    auto only = [&](bool present, const char* key, bool allowed, const char* kinds) {
        if (present && !allowed) in.fail(path, std::string("'") + key + "' belongs to " + kinds + " nodes only");
    };
    only(hasPicture, "picture", node.kind == NodeKind::Sprite, "sprite");
    only(hasFile, "file", node.kind == NodeKind::Particles || node.kind == NodeKind::Layout, "particles and layout");
    only(hasAutoplay, "autoplay", node.kind == NodeKind::Layout, "layout");
    only(hasLoop, "loop", node.kind == NodeKind::Layout, "layout");
    only(hasSkins, "skins", node.kind == NodeKind::Bone, "bone");
    only(hasSkin, "skin", node.kind == NodeKind::Bone, "bone");
    if (node.kind == NodeKind::Bone) {
        // Without an explicit 'skin' a bone shows its first skin, or none (-1) when its list is
        // empty.
        if (!hasSkin) node.skin = node.skins.empty() ? -1 : 0;
        // The size is cast to int so that -1 compares as a negative number; as an unsigned value
        // it would be huge and be refused. With two skins, -1, 0 and 1 pass and 2 fails.
        if (node.skin >= static_cast<int>(node.skins.size()))
            in.fail(path, "'skin' " + std::to_string(node.skin) + " is past the bone's " +
                              std::to_string(node.skins.size()) + " skins");
    }
    if ((node.kind == NodeKind::Particles || node.kind == NodeKind::Layout) && node.file.empty())
        in.fail(path, std::string("a ") + kindName(node.kind) + " node needs its 'file'");
    // An empty name is left out here because the check above has already reported it.
    if (node.kind == NodeKind::Layout && !node.file.ends_with(".csb") && !node.file.empty())
        in.fail(path, "a nested layout 'file' names a \".csb\" file, not '" + node.file + "'");

    if (auto it = object.find("children"); it != object.end()) {
        if (!it->is_array()) {
            // The depth limit is tested before any child is read, which bounds the recursion
            // however deeply the source nests. The root is at depth 0, and a node at kMaxDepth may
            // not have even an empty 'children' list.
            in.fail(path, "'children' must be a list of nodes");
        } else if (depth >= kMaxDepth) {
            in.fail(path, "the tree is deeper than " + std::to_string(kMaxDepth) + " levels");
        } else {
            // The children are still parsed after this problem, so their own slips show up in the
            // same run.
            if (node.kind == NodeKind::Layout && !it->empty())
                in.fail(path, "a nested layout node takes its children from its file");
            // Sized once before the loop, so the references handed to parseNode stay valid;
            // growing the vector while a child is being read would move the nodes.
            node.children.resize(it->size());
            for (std::size_t i = 0; i < it->size(); ++i) {
                const Json& child = (*it)[i];
                // The name is needed before parseNode runs, because the child's path is built from
                // it. The type tests keep get<std::string> from throwing.
                if (child.is_object() && child.contains("name") && child["name"].is_string())
                    node.children[i].name = child["name"].get<std::string>();
                std::string path2 = childPath(path, node.children[i], i);
                parseNode(child, node.children[i], path2, depth + 1, in, node.kind);
            }
        }
    }
}

// Reads one track's keys, whose value format depends on track.property, so that must be set before
// the call. An absent 'keys' arrives as null and is reported like an empty list. A key that isn't
// an object or has no value is dropped, while one with a bad value is still added beside its
// problem.
void parseKeys(const Json& list, SourceTrack& track, int length, const std::string& where, Reader& in) {
    if (!list.is_array() || list.empty()) {
        in.fail(where, "a track needs a non-empty list of 'keys'");
        return;
    }
    // Starts below the lowest frame allowed, so a first key at frame 0 passes the rising test.
    int previous = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json& k = list[i];
        std::string at = where + " key " + std::to_string(i);
        if (!k.is_object()) {
            in.fail(at, "a key must be an object");
            continue;
        }
        for (auto it = k.begin(); it != k.end(); ++it)
            if (it.key() != "frame" && it.key() != "value" && it.key() != "ease")
                in.fail(at, "unknown key property '" + it.key() + "'");
        SourceKey key;
        if (!k.contains("frame")) in.fail(at, "the key has no 'frame'");
        else if (in.integer(k, "frame", key.frame, at, 0, 10000000)) {
            // Equal frames are refused too, so no two keys of a track share a frame. `previous`
            // moves on even after a slip: for 0, 20, 10, 15 only the 10 is reported, since 15 is
            // then compared with 10.
            if (key.frame <= previous) in.fail(at, "key frames must rise strictly");
            // A key may sit exactly on the last frame: with a length of 60, frame 60 passes and 61
            // doesn't.
            if (key.frame > length)
                in.fail(at, "frame " + std::to_string(key.frame) + " is past the timeline's length " +
                                std::to_string(length));
            previous = key.frame;
        }
        std::string ease;
        if (in.text(k, "ease", ease, at)) {
            if (auto known = easeByName(ease)) key.ease = *known;
            else in.fail(at, "unknown ease '" + ease + "' (" + easeNames() + ")");
        }
        auto value = k.find("value");
        if (value == k.end()) {
            in.fail(at, "the key has no 'value'");
            continue;
        }
        bool good = true;
        std::array<float, 2> xy{};
        // Numbers and flags go into x and y, file names into text. Which field holds the value
        // follows from the track's property, so readers of a key need both.
        switch (track.property) {
        case Property::Position:
            good = in.pair(*value, xy);
            key.x = xy[0], key.y = xy[1];
            if (!good) in.fail(at, "a position value is [x, y]");
            break;
        case Property::Scale:
            if (finite(*value)) key.x = key.y = value->get<float>();
            else if (in.pair(*value, xy)) key.x = xy[0], key.y = xy[1];
            else in.fail(at, "a scale value is a number or [sx, sy]");
            break;
        case Property::Rotation:
            if (finite(*value)) key.x = value->get<float>();
            else in.fail(at, "a rotation value is a number of degrees");
            break;
        case Property::Opacity:
            // Fractions are allowed here, such as 127.5, though a node's own 'opacity' must be
            // whole.
            if (finite(*value) && value->get<double>() >= 0 && value->get<double>() <= 255) key.x = value->get<float>();
            else in.fail(at, "an opacity value is a number 0..255");
            break;
        case Property::Visible:
            if (value->is_boolean()) key.x = value->get<bool>() ? 1.0f : 0.0f;
            else in.fail(at, "a visible value is true or false");
            break;
        case Property::Picture:
            if (value->is_string() && !value->get<std::string>().empty()) key.text = value->get<std::string>();
            else in.fail(at, "a picture value is a picture file name");
            break;
        case Property::Skin:
            // A file name goes into text and an index into x. The index can't be compared with the
            // bone's skins here, because the track knows its node only by path. Indexes below
            // 1000000 are held exactly by a float.
            if (value->is_string() && !value->get<std::string>().empty()) key.text = value->get<std::string>();
            else if (value->is_number_integer() && value->get<long>() >= -1 && value->get<long>() < 1000000)
                key.x = static_cast<float>(value->get<long>());
            else in.fail(at, "a skin value is a skin index (-1 for none) or a picture file name");
            break;
        }
        track.keys.push_back(std::move(key));
    }
}

} // namespace

// The words used for kinds in sources and in problems. A new kind needs its own case: without one
// it would read as "node", and kindByName could not find it by its own name.
const char* kindName(NodeKind kind) {
    switch (kind) {
    case NodeKind::Node: return "node";
    case NodeKind::Sprite: return "sprite";
    case NodeKind::Particles: return "particles";
    case NodeKind::Layout: return "layout";
    case NodeKind::Skeleton: return "skeleton";
    case NodeKind::Bone: return "bone";
    }
    return "node";
}

// The names are built once, on the first call, by lowering the first letter of the schema's names.
// They live in a static array, so the returned pointers stay valid after the call. The 7 is
// written by hand and must grow with the enum, since a property past it gets an empty name.
const char* propertyName(Property property) {
    static const std::array<std::string, 7> names = [] {
        std::array<std::string, 7> all;
        for (int i = 0; i < 7; ++i) all[i] = lowerFirst(engine::layoutfile::EnumNameProperty(static_cast<Property>(i)));
        return all;
    }();
    auto index = static_cast<std::size_t>(property);
    return index < names.size() ? names[index].c_str() : "";
}

// Returns the first match, or nullptr when there is none. The pointer goes into `animations`, so
// adding an animation may invalidate it.
const SourceAnimation* SourceLayout::animation(std::string_view name) const {
    for (const SourceAnimation& a : animations)
        if (a.name == name) return &a;
    return nullptr;
}

// Joins the parts with colons and leaves out an empty path, giving "scenes/Spa.json: Spa/Girl1:
// 'rotation' must be a number" or "scenes/Spa.json: not valid JSON".
std::string Problem::describe() const {
    std::string text = file;
    if (!nodePath.empty()) text += ": " + nodePath;
    return text + ": " + reason;
}

// Returns nothing only when the text isn't JSON or isn't an object. After any other slip it
// returns a layout as well as the problems, so a caller must look at the list and not just at the
// result.
std::optional<SourceLayout> parseSource(std::string_view text, const std::string& file, Problems& problems) {
    // The last argument turns exceptions off, so broken text gives a discarded value to test for.
    Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) {
        problems.push_back({file, "", "not valid JSON"});
        return std::nullopt;
    }
    if (!doc.is_object()) {
        problems.push_back({file, "", "a layout source is a JSON object"});
        return std::nullopt;
    }
    Reader in(file, problems);
    SourceLayout layout;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "format" && it.key() != "fps" && it.key() != "root" && it.key() != "animations" &&
            it.key() != "timeline")
            in.fail("", "unknown top-level property '" + it.key() + "'");
    if (!doc.contains("format")) in.fail("", "the source has no 'format' number");
    else if (in.integer(doc, "format", layout.format, "", 0, 1000000) && layout.format != kSourceFormat)
        in.fail("", "format " + std::to_string(layout.format) + " is not the format " + std::to_string(kSourceFormat) +
                        " this compiler reads");
    // The range is tested only when 'fps' was given and is a number; otherwise the model's default
    // stands. Zero is refused, 1000 is allowed.
    if (in.number(doc, "fps", layout.fps, "") && !(layout.fps > 0 && layout.fps <= 1000))
        in.fail("", "'fps' must lie in (0, 1000]");

    auto root = doc.find("root");
    if (root == doc.end()) {
        in.fail("", "the source has no 'root' node");
    } else {
        // Copied ahead of parseNode so that problems in the tree start with the root's name; a
        // nameless root shows as "(root)".
        if (root->is_object() && root->contains("name") && (*root)["name"].is_string())
            layout.root.name = (*root)["name"].get<std::string>();
        parseNode(*root, layout.root, layout.root.name.empty() ? "(root)" : layout.root.name, 0, in, std::nullopt);
    }

    if (auto timeline = doc.find("timeline"); timeline != doc.end()) {
        if (!timeline->is_object()) {
            in.fail("", "'timeline' must be an object");
        } else {
            for (auto it = timeline->begin(); it != timeline->end(); ++it)
                if (it.key() != "length" && it.key() != "tracks")
                    in.fail("", "unknown timeline property '" + it.key() + "'");
            // Must be read before the tracks and the animations, because key frames and animation
            // ends are measured against it. If it is absent or wrong, they are measured against
            // the model's default.
            in.integer(*timeline, "length", layout.length, "timeline", 0, 10000000);
            if (auto tracks = timeline->find("tracks"); tracks != timeline->end()) {
                if (!tracks->is_array()) in.fail("timeline", "'tracks' must be a list");
                else
                    for (std::size_t i = 0; i < tracks->size(); ++i) {
                        const Json& t = (*tracks)[i];
                        std::string where = "track " + std::to_string(i);
                        if (!t.is_object()) {
                            in.fail(where, "a track must be an object");
                            continue;
                        }
                        SourceTrack track;
                        if (!in.text(t, "node", track.node, where)) in.fail(where, "the track has no 'node'");
                        where = "track " + std::to_string(i) + " (" + track.node;
                        std::string property;
                        if (in.text(t, "property", property, where + ")")) {
                            // Without a known property there is no way to tell what its key values
                            // should look like, so such a track is skipped and its keys go
                            // unchecked.
                            if (auto known = propertyByName(property)) track.property = *known;
                            else {
                                in.fail(where + ")",
                                        "unknown property '" + property +
                                            "' (position, scale, rotation, opacity, visible, picture, skin)");
                                continue;
                            }
                        } else {
                            in.fail(where + ")", "the track has no 'property'");
                            continue;
                        }
                        where += " " + property + ")";
                        for (auto it = t.begin(); it != t.end(); ++it)
                            if (it.key() != "node" && it.key() != "property" && it.key() != "keys")
                                in.fail(where, "unknown track property '" + it.key() + "'");
                        auto keys = t.find("keys");
                        parseKeys(keys == t.end() ? Json() : *keys, track, layout.length, where, in);
                        layout.tracks.push_back(std::move(track));
                    }
            }
        }
    }

    if (auto animations = doc.find("animations"); animations != doc.end()) {
        if (!animations->is_array()) in.fail("", "'animations' must be a list");
        else
            for (std::size_t i = 0; i < animations->size(); ++i) {
                const Json& a = (*animations)[i];
                std::string where = "animation " + std::to_string(i);
                SourceAnimation animation;
                if (!a.is_object() || !in.text(a, "name", animation.name, where) || animation.name.empty()) {
                    in.fail(where, "an animation needs a 'name'");
                    continue;
                }
                where = "animation '" + animation.name + "'";
                for (auto it = a.begin(); it != a.end(); ++it)
                    if (it.key() != "name" && it.key() != "start" && it.key() != "end")
                        in.fail(where, "unknown animation property '" + it.key() + "'");
                // Both ends are read before either result is tested, so slips in both are reported
                // together.
                bool hasStart = in.integer(a, "start", animation.start, where, 0, 10000000);
                bool hasEnd = in.integer(a, "end", animation.end, where, 0, 10000000);
                // A one-frame animation with equal start and end is allowed, and so is an end
                // equal to the timeline's length. With a length of 60, 60 to 60 passes and 50 to
                // 61 doesn't.
                if (!hasStart || !hasEnd) in.fail(where, "an animation needs whole 'start' and 'end' frames");
                else if (animation.start > animation.end) in.fail(where, "'start' is after 'end'");
                else if (animation.end > layout.length)
                    in.fail(where, "'end' " + std::to_string(animation.end) + " is past the timeline's length " +
                                       std::to_string(layout.length));
                // Looked up before the animation is added, or it would find itself. Of two with
                // the same name, the second is the one reported.
                if (layout.animation(animation.name)) in.fail(where, "the animation name is used twice");
                layout.animations.push_back(std::move(animation));
            }
    }
    return layout;
}

} // namespace layoutc
