// The layout compiler as a library: a JSON source in, the checked ".csb" bytes or the problems out.
// The `layoutc` program and the tests both call it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/layoutc/Checker.h"

namespace layoutc {

struct CompileResult {
    std::vector<std::uint8_t> bytes; // empty when refused
    Problems problems;
    bool ok() const { return problems.empty(); }
};

// Compiles the source that becomes `csbPath` ("scenes/Spa.csb").
CompileResult compileLayout(std::string_view sourceText, const std::string& csbPath, const CheckContext& context);

} // namespace layoutc
