// Setting a damaged store file aside under a numbered name, with its companions.
#include "engine/io/UserDefaultFile.h"

#include <system_error>

#include "engine/io/FileOps.h"

namespace engine::storefile {
namespace fs = std::filesystem;

namespace {
// Set-aside files are numbered from 1 and never overwritten; with this many numbers taken the
// store gives up setting aside and runs from memory.
constexpr int kMaxSetAside = 100000;
} // namespace

fs::path withSuffix(const fs::path& path, std::string_view suffix) {
    fs::path result = path;
    result += std::string(suffix);
    return result;
}

std::pair<fs::path, std::string> setAside(const fs::path& path) {
    fs::path aside;
    std::error_code ec;
    bool moved = false;
    for (int n = 1; n <= kMaxSetAside && !moved; ++n) {
        aside = withSuffix(path, ".damaged-" + std::to_string(n));
        bool free = !nameTaken(aside);
        for (const char* suffix : kCompanionSuffixes) free = free && !nameTaken(withSuffix(aside, suffix));
        if (!free) continue;
        moved = renameNoReplace(path, aside, ec);
        if (!moved && ec != std::errc::file_exists) return {fs::path(), ec.message()};
    }
    if (!moved) return {fs::path(), "all " + std::to_string(kMaxSetAside) + " set-aside names are taken"};
    for (const char* suffix : kCompanionSuffixes) {
        std::error_code companionError;
        fs::path companion = withSuffix(path, suffix);
        if (fs::exists(fs::symlink_status(companion, companionError)))
            renameNoReplace(companion, withSuffix(aside, suffix), companionError);
    }
    syncFolder(path.parent_path());
    return {aside, std::string()};
}

} // namespace engine::storefile
