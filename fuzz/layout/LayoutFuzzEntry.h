// The one entry the layout fuzzer and its corpus replay both feed: read the bytes as a layout
// file, and when they are accepted, build the tree and play every animation of the timeline on it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

void readLayoutBytes(const std::uint8_t* data, std::size_t size);

} // namespace fuzz
