// Reading the looked-up-names data and writing the game's names header from it.
#include "tools/layoutc/Lookups.h"

#include <cctype>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/layoutc/SourceSet.h"

namespace layoutc {
namespace {

using Json = nlohmann::ordered_json;

std::optional<NodeKind> kindByName(std::string_view name) {
    for (int i = 0; i <= static_cast<int>(NodeKind::MAX); ++i)
        if (name == kindName(static_cast<NodeKind>(i))) return static_cast<NodeKind>(i);
    return std::nullopt;
}

bool isStringList(const Json& value) {
    if (!value.is_array()) return false;
    for (const Json& item : value)
        if (!item.is_string()) return false;
    return true;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

const std::set<std::string, std::less<>> kCppWords = {
    "alignas", "alignof",   "and",      "asm",     "auto",     "bool",   "break",   "case",      "catch",    "char",
    "class",   "const",     "continue", "default", "delete",   "do",     "double",  "else",      "enum",     "explicit",
    "export",  "extern",    "false",    "float",   "for",      "friend", "goto",    "if",        "inline",   "int",
    "long",    "namespace", "new",      "not",     "operator", "or",     "private", "protected", "public",   "register",
    "return",  "short",     "signed",   "sizeof",  "static",   "struct", "switch",  "template",  "this",     "throw",
    "true",    "try",       "typedef",  "union",   "unsigned", "using",  "virtual", "void",      "volatile", "while",
    "xor",     "file",      "node",     "anim",    "frame"};

} // namespace

std::string identifierFor(std::string_view name) {
    std::string id;
    std::string_view stem = name.ends_with(".csb") ? name.substr(0, name.size() - 4) : name;
    for (char c : stem) id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (id.empty() || std::isdigit(static_cast<unsigned char>(id[0]))) id = "n" + id;
    if (kCppWords.count(id)) id += "_";
    return id;
}

const LayoutLookups* Lookups::forSource(const std::string& csbPath, const SourceSet& sources) const {
    for (const LayoutLookups& entry : layouts)
        if (sources.resolve(entry.file) == csbPath) return &entry;
    return nullptr;
}

std::optional<Lookups> parseLookups(std::string_view text, const std::string& file, Problems& problems) {
    Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
    auto fail = [&](const std::string& where, std::string reason) {
        problems.push_back({file, where, std::move(reason)});
    };
    if (doc.is_discarded() || !doc.is_object()) {
        fail("", "the looked-up names are a JSON object");
        return std::nullopt;
    }
    Lookups lookups;
    std::size_t before = problems.size();
    if (!doc.contains("searchFolders") || !isStringList(doc["searchFolders"]))
        fail("", "'searchFolders' is a list of folder names");
    else lookups.searchFolders = doc["searchFolders"].get<std::vector<std::string>>();
    std::vector<std::string> girls;
    if (doc.contains("girls")) {
        if (!isStringList(doc["girls"])) fail("", "'girls' is a list of node names");
        else girls = doc["girls"].get<std::vector<std::string>>();
    }
    if (!doc.contains("layouts") || !doc["layouts"].is_object()) {
        fail("", "'layouts' maps layout file names to what the game looks up in them");
        return std::nullopt;
    }
    for (auto it = doc["layouts"].begin(); it != doc["layouts"].end(); ++it) {
        const std::string& name = it.key();
        const Json& entry = it.value();
        LayoutLookups layout;
        layout.file = name;
        if (!name.ends_with(".csb")) fail(name, "a layout file name ends in \".csb\"");
        if (!entry.is_object()) {
            fail(name, "the entry is an object");
            continue;
        }
        for (auto key = entry.begin(); key != entry.end(); ++key)
            if (key.key() != "nodes" && key.key() != "animations" && key.key() != "frames" && key.key() != "runsOn")
                fail(name, "unknown entry property '" + key.key() + "'");
        if (entry.contains("nodes")) {
            if (!isStringList(entry["nodes"])) fail(name, "'nodes' is a list of \"path\" or \"path:kind\"");
            else
                for (const std::string& spec : entry["nodes"].get<std::vector<std::string>>()) {
                    std::string path = spec, kind;
                    if (auto colon = spec.find(':'); colon != std::string::npos) {
                        path = spec.substr(0, colon);
                        kind = spec.substr(colon + 1);
                    }
                    NodeRequirement requirement;
                    if (!kind.empty()) {
                        requirement.kind = kindByName(kind);
                        if (!requirement.kind) fail(name, "unknown node kind '" + kind + "' in '" + spec + "'");
                    }
                    // "{girl}" stands for each of the girls' node names.
                    std::vector<std::string> paths;
                    if (path.find("{girl}") != std::string::npos) {
                        if (girls.empty()) fail(name, "'" + spec + "' names {girl} but no 'girls' are listed");
                        for (const std::string& girl : girls) {
                            std::string expanded = path;
                            replaceAll(expanded, "{girl}", girl);
                            paths.push_back(expanded);
                        }
                    } else {
                        paths.push_back(path);
                    }
                    for (const std::string& p : paths) {
                        if (p.empty() || p.front() == '/' || p.back() == '/' || p.find("//") != std::string::npos)
                            fail(name, "'" + spec + "' is not a path of names");
                        layout.nodes.push_back({p, requirement.kind});
                    }
                }
        }
        if (entry.contains("animations")) {
            if (!isStringList(entry["animations"])) fail(name, "'animations' is a list of names");
            else layout.animations = entry["animations"].get<std::vector<std::string>>();
        }
        if (entry.contains("frames")) {
            if (!entry["frames"].is_object()) fail(name, "'frames' maps a meaning to a frame number");
            else
                for (auto f = entry["frames"].begin(); f != entry["frames"].end(); ++f) {
                    if (!f.value().is_number_integer() || f.value().get<long>() < 0 || f.value().get<long>() > 10000000)
                        fail(name, "frame '" + f.key() + "' is a frame number");
                    else layout.frames.emplace_back(f.key(), f.value().get<int>());
                }
        }
        if (entry.contains("runsOn")) {
            if (!isStringList(entry["runsOn"])) fail(name, "'runsOn' is a list of \"self\" or \"File.csb:node/path\"");
            else
                for (const std::string& spec : entry["runsOn"].get<std::vector<std::string>>()) {
                    TimelineHost host;
                    if (spec != "self") {
                        auto colon = spec.find(':');
                        if (colon == std::string::npos || !spec.substr(0, colon).ends_with(".csb")) {
                            fail(name, "'" + spec + "' is not \"self\" or \"File.csb:node/path\"");
                            continue;
                        }
                        host.self = false;
                        host.layout = spec.substr(0, colon);
                        host.node = spec.substr(colon + 1);
                    }
                    layout.runsOn.push_back(host);
                }
        } else {
            layout.runsOn.push_back(TimelineHost{});
        }
        lookups.layouts.push_back(std::move(layout));
    }
    if (problems.size() != before) return std::nullopt;
    return lookups;
}

std::string namesHeader(const Lookups& lookups) {
    std::ostringstream out;
    out << "// The names the game looks up in its layout files, one namespace per file. Generated by the\n"
           "// layout compiler from assets-src/lookups/layouts.json, the same data the build checks every\n"
           "// layout against, so a name used here is a name the layout is known to hold. Do not edit.\n"
           "#pragma once\n\n"
           "namespace layouts {\n\n"
           "// Where the game finds a bare file name: the asset root, then these folders in order.\n"
           "inline constexpr const char* searchFolders[] = {";
    for (std::size_t i = 0; i < lookups.searchFolders.size(); ++i)
        out << (i ? ", " : "") << '"' << lookups.searchFolders[i] << '"';
    out << "};\n";
    for (const LayoutLookups& layout : lookups.layouts) {
        out << "\nnamespace " << identifierFor(layout.file) << " {\n";
        out << "inline constexpr const char* file = \"" << layout.file << "\";\n";
        std::set<std::string> names;
        std::vector<std::string> ordered;
        for (const NodeRequirement& node : layout.nodes) {
            std::string_view path = node.path;
            while (!path.empty()) {
                std::size_t slash = path.find('/');
                std::string step(path.substr(0, slash));
                if (names.insert(step).second) ordered.push_back(step);
                path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
            }
        }
        if (!ordered.empty()) {
            out << "namespace node {\n";
            for (const std::string& n : ordered)
                out << "inline constexpr const char* " << identifierFor(n) << " = \"" << n << "\";\n";
            out << "} // namespace node\n";
        }
        if (!layout.animations.empty()) {
            out << "namespace anim {\n";
            for (const std::string& a : layout.animations)
                out << "inline constexpr const char* " << identifierFor(a) << " = \"" << a << "\";\n";
            out << "} // namespace anim\n";
        }
        if (!layout.frames.empty()) {
            out << "namespace frame {\n";
            for (const auto& [meaning, number] : layout.frames)
                out << "inline constexpr int " << identifierFor(meaning) << " = " << number << ";\n";
            out << "} // namespace frame\n";
        }
        out << "} // namespace " << identifierFor(layout.file) << "\n";
    }
    out << "\n} // namespace layouts\n";
    return out.str();
}

} // namespace layoutc
