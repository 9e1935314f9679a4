// Layout sources by output path, and the built asset folder.
#include "tools/layoutc/SourceSet.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace layoutc {
namespace fs = std::filesystem;

namespace {
// The candidates for a game file name: as given, then below each search folder.
std::vector<std::string> candidates(std::string_view name, const std::vector<std::string>& folders) {
    // The name as given comes first and the folders keep their order, so an early match hides
    // later ones. "a.png" with folders "ui" and "fx" gives "a.png", "ui/a.png", "fx/a.png".
    std::vector<std::string> all{std::string(name)};
    for (const std::string& folder : folders) all.push_back(folder + "/" + std::string(name));
    return all;
}
} // namespace

SourceSet::SourceSet(std::vector<std::string> searchFolders) : m_searchFolders(std::move(searchFolders)) {}

SourceSet SourceSet::fromFolder(const fs::path& root, std::vector<std::string> searchFolders) {
    SourceSet set(std::move(searchFolders));
    std::error_code ec;
    // The error_code forms end the walk when the folder is missing or cannot be read, where the
    // plain forms would throw.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".json") continue;
        // "<root>/scenes/Spa.json" becomes the key "scenes/Spa.csb". The generic form has forward
        // slashes on each platform, which the lookups by text rely on.
        std::string relative = fs::relative(it->path(), root).replace_extension(".csb").generic_string();
        Entry entry;
        // Only the path is kept here; layout() reads the file when it is first asked for.
        entry.file = it->path();
        set.m_entries.emplace(relative, std::move(entry));
    }
    return set;
}

void SourceSet::add(const std::string& csbPath, std::string text) {
    Entry entry;
    entry.text = std::move(text);
    // Replaces an entry of the same path along with its parsed model, so a pointer that layout()
    // gave out for it earlier must not be used afterwards.
    m_entries[csbPath] = std::move(entry);
}

std::optional<std::string> SourceSet::resolve(std::string_view gameName) const {
    for (const std::string& candidate : candidates(gameName, m_searchFolders))
        if (m_entries.count(candidate)) return candidate;
    return std::nullopt;
}

const SourceLayout* SourceSet::layout(const std::string& csbPath) const {
    auto it = m_entries.find(csbPath);
    if (it == m_entries.end()) return nullptr;
    const Entry& entry = it->second;
    if (!entry.parsed) {
        // Set before the parse, so a source that fails is remembered as failed and later calls
        // return null without reading it again.
        entry.parsed = true;
        std::string text = entry.text;
        // An empty path marks a source given through add(), whose text is already in the entry.
        if (!entry.file.empty()) {
            std::ifstream in(entry.file, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        Problems ignored;
        entry.layout = parseSource(text, sourceName(csbPath), ignored);
    }
    // The pointer leads into the map entry, which stays in place while other entries are added.
    return entry.layout ? &*entry.layout : nullptr;
}

std::string SourceSet::sourceName(const std::string& csbPath) {
    return fs::path(csbPath).replace_extension(".json").generic_string();
}

bool AssetFolder::has(std::string_view gameName) const {
    if (gameName.empty()) return false;
    std::error_code ec;
    for (const std::string& candidate : candidates(gameName, m_searchFolders))
        if (fs::is_regular_file(m_root / candidate, ec)) return true;
    return false;
}

} // namespace layoutc
