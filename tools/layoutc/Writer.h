// Writes the source model as a binary layout file (".csb").
#pragma once

#include <cstdint>
#include <vector>

#include "tools/layoutc/Source.h"

namespace layoutc {

std::vector<std::uint8_t> writeLayout(const SourceLayout& layout, std::uint32_t version = kBinaryVersion);

} // namespace layoutc
