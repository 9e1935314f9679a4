// The list of asset problems met so far.
#include "engine/base/AssetErrors.h"

#include <algorithm>

#include "engine/base/Log.h"

namespace engine {
namespace {
// Keeps one list of failed files for the whole program; report adds and logs, and the list grows
// until clear empties it.
std::vector<AssetError>& errors() {
    static std::vector<AssetError> list;
    return list;
}
} // namespace

void AssetErrors::report(std::string_view file, std::string_view reason) {
    auto& list = errors();
    // Only the name counts: a second problem with the same file is neither listed nor logged, even
    // if its reason differs.
    bool known = std::any_of(list.begin(), list.end(), [&](const AssetError& e) { return e.file == file; });
    if (known) return;
    list.push_back({std::string(file), std::string(reason)});
    logTagged(LogLevel::Error, "asset", "%.*s: %.*s", static_cast<int>(file.size()), file.data(),
              static_cast<int>(reason.size()), reason.data());
}

const std::vector<AssetError>& AssetErrors::all() { return errors(); }
void AssetErrors::clear() { errors().clear(); }

} // namespace engine
