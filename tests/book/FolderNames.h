// The names of the regular files in a folder, sorted: what a book's folder holds after a test.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace booktest {

inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace booktest
