// Reading layout files (".csb"): the node tree and the timeline. A file that is missing,
// truncated, not a layout file or of another version is refused: the reader logs it, reports it
// as an asset error (the desktop program then ends with exit code 4) and returns nullptr. So is
// a file past the limits of engine/layout/LayoutLimits.h: nested files that form a cycle or nest
// too deep, a tree too deep or a load of too many nodes; such a refusal ends the whole load.
//
//   Node* root = Layout::loadNode("Spa.csb");           // Node, Sprite, ParticleSystem, nested
//                                                       // layouts (their own timeline running),
//                                                       // SkeletonNode with Bone children
//   Timeline* main = Layout::loadTimeline("Spa.csb");   // an action, not yet running
//   root->runAction(main);
//   main->gotoFrameAndPause(0);
//   main->play("shampo", true);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/layout/LayoutLimits.h"

namespace engine {

class Node;
class Timeline;

class Layout {
public:
    // By file name as the game gives it, through the search paths. Autoreleased.
    static Node* loadNode(std::string_view file);
    static Timeline* loadTimeline(std::string_view file);

    // From bytes already in memory; `file` names them in messages and asset errors.
    static Node* nodeFromBytes(const std::uint8_t* data, std::size_t size, std::string_view file);
    static Timeline* timelineFromBytes(const std::uint8_t* data, std::size_t size, std::string_view file);

    // The binary version this reader reads.
    static constexpr std::uint32_t kVersion = 1;
    // Nested layout files deeper than this are refused.
    static constexpr int kMaxNesting = layoutlimits::kMaxNesting;
};

} // namespace engine
