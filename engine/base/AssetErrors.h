// Missing or damaged asset files the running game needed. The engine goes on without them
// (a sprite with no picture draws nothing); the desktop runner ends with exit code 4 and names them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct AssetError {
    std::string file;
    std::string reason;
};

class AssetErrors {
public:
    // Logs the problem once per file and remembers it.
    static void report(std::string_view file, std::string_view reason);
    static const std::vector<AssetError>& all();
    static bool any() { return !all().empty(); }
    static void clear();
};

} // namespace engine
