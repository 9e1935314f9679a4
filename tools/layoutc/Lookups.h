// What the game looks up in each layout file, read from the one data file both the layout check
// and the game's names header come from (assets-src/lookups/layouts.json, see docs/layout-format.md).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/layoutc/Problem.h"
#include "tools/layoutc/Source.h"

namespace layoutc {

class SourceSet;

struct NodeRequirement {
    std::string path;             // names through direct children from the root, "a/b/c"
    std::optional<NodeKind> kind; // when the game needs that class (a skeleton, a bone, a sprite)
};

// A tree a layout's timeline is run on: the layout's own root, or a node of another layout.
struct TimelineHost {
    bool self = true;
    std::string layout; // game file name, e.g. "Spa.csb"
    std::string node;   // path in that layout's tree, "" for its root
};

struct LayoutLookups {
    std::string file; // the game's file name, e.g. "Spa.csb" or "Armatures/black.csb"
    std::vector<NodeRequirement> nodes;
    std::vector<std::string> animations;
    std::vector<std::pair<std::string, int>> frames; // frames the game goes to and pauses at, by meaning
    std::vector<TimelineHost> runsOn;
};

struct Lookups {
    std::vector<std::string> searchFolders;
    std::vector<LayoutLookups> layouts;

    // The entry whose file name resolves to this source, or nullptr.
    const LayoutLookups* forSource(const std::string& csbPath, const SourceSet& sources) const;
};

// Parses the data file; problems name `file`.
std::optional<Lookups> parseLookups(std::string_view text, const std::string& file, Problems& problems);

// The C++ header of name constants the game includes.
std::string namesHeader(const Lookups& lookups);

// A C++ identifier for a name ("Armatures/black.csb" -> "Armatures_black").
std::string identifierFor(std::string_view name);

} // namespace layoutc
