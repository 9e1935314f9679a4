// The asset check: a layout must hold what the game looks up in it, name only files the asset
// set has, and every track of its timeline must find its node in each tree it will run on.
#pragma once

#include <optional>
#include <string>

#include "tools/layoutc/Lookups.h"
#include "tools/layoutc/Problem.h"
#include "tools/layoutc/Source.h"
#include "tools/layoutc/SourceSet.h"

namespace layoutc {

struct CheckContext {
    const SourceSet* sources = nullptr; // for nested files and timelines run on other layouts
    const Lookups* lookups = nullptr;   // what the game looks up (none: only the file itself)
    std::optional<AssetFolder> assets;  // the built asset folder (none: file names unchecked)
};

// Checks one parsed source that compiles to `csbPath` ("scenes/Spa.csb").
void checkLayout(const SourceLayout& layout, const std::string& csbPath, const CheckContext& context,
                 Problems& problems);

} // namespace layoutc
