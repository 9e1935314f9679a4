// The limits of what one layout file may make the reader build. Shared by the reader and the
// layout compiler (which refuses a source past them), and written down in docs/layout-format.md.
// The game's largest layout builds 112 nodes, 7 levels deep, nesting one level of files.
#pragma once

namespace engine::layoutlimits {

// Levels of nodes in one file (the root is level 1).
inline constexpr int kMaxTreeDepth = 32;
// Levels of layout files nested in one another (the loaded file is level 0).
inline constexpr int kMaxNesting = 8;
// Nodes one load may build, counting every nested file's nodes as often as it is nested.
inline constexpr int kMaxNodes = 10000;

} // namespace engine::layoutlimits
