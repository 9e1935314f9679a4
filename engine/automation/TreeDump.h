// The node tree of the running scene as JSON, for the script's "dump": one object per node
// with what a test needs to know (name, tag, kind, position, size, scale, opacity, visibility,
// z, picture, running animation) and its children in drawing order.
#pragma once

#include <filesystem>
#include <string>

#include "engine/base/TraceJson.h"

namespace engine {
class Node;
}

namespace engine::automation {

TraceJson::Json dumpTree(Node* node);
// Writes the dump durably through AtomicFile (whole or not at all; a target that is not a
// regular file is refused); false and the reason on failure.
bool writeTreeDump(Node* root, const std::filesystem::path& path, std::string& reason);

} // namespace engine::automation
