// Search-path resolution and the writable folder.
#include "engine/io/FileUtils.h"

#include "engine/base/AppIdentity.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace engine {
namespace fs = std::filesystem;

// Maps the names the game uses to paths on disk and picks the folder for written data. All callers
// share one object, so the asset root, leading folder and search folders must be set before the
// lookups that depend on them. Both read methods and exists() go through resolve(), which looks at
// the disk afresh on each call and caches nothing.
FileUtils& FileUtils::instance() {
    static FileUtils utils;
    return utils;
}

void FileUtils::setAssetRoot(fs::path root) { m_assetRoot = std::move(root); }

void FileUtils::addSearchPath(std::string folder) { m_searchPaths.push_back(std::move(folder)); }

std::optional<fs::path> FileUtils::resolve(std::string_view name) const {
    if (name.empty()) return std::nullopt;
    std::error_code ec;
    fs::path given(name);
    // An absolute name is taken as it stands or refused; it is not tried in the other folders.
    if (given.is_absolute()) {
        if (fs::is_regular_file(given, ec)) return given;
        return std::nullopt;
    }
    // With root "assets" and leading folder "lang/es", "a.png" is tried as "assets/lang/es/a.png",
    // then as "assets/a.png". The error code form does not throw, so a folder that cannot be read
    // just counts as no match.
    if (!m_leadingFolder.empty()) {
        fs::path base = fs::path(m_leadingFolder).is_absolute() ? fs::path(m_leadingFolder)
                                                                : m_assetRoot / m_leadingFolder;
        fs::path candidate = base / given;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    fs::path direct = m_assetRoot / given;
    if (fs::is_regular_file(direct, ec)) return direct;
    for (const std::string& folder : m_searchPaths) {
        fs::path base = fs::path(folder).is_absolute() ? fs::path(folder) : m_assetRoot / folder;
        fs::path candidate = base / given;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

bool FileUtils::hasFolder(std::string_view name) const {
    if (name.empty()) return false;
    std::error_code ec;
    return fs::is_directory(m_assetRoot / fs::path(name), ec);
}

std::optional<std::vector<std::uint8_t>> FileUtils::readBytes(std::string_view name) const {
    auto path = resolve(name);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    // An empty file gives an empty vector, which callers can tell apart from the nullopt of a
    // missing file.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> FileUtils::readText(std::string_view name) const {
    auto path = resolve(name);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void FileUtils::setWritableFolder(fs::path folder) { m_writableFolder = std::move(folder); }

const fs::path& FileUtils::writableFolder() const {
    // The default is worked out on the first call and stored from this const method, so later
    // changes to the environment have no effect.
    auto& folder = const_cast<fs::path&>(m_writableFolder);
    if (folder.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        const std::string name = appIdentity().dataFolderName;
        if (xdg && *xdg) folder = fs::path(xdg) / name;
        else if (home && *home) folder = fs::path(home) / ".local/share" / name;
        else folder = fs::temp_directory_path() / name;
    }
    std::error_code ec;
    // Runs on each call, so a folder deleted meanwhile is made again. A failure is not reported:
    // the path is returned either way.
    fs::create_directories(folder, ec);
    return folder;
}

} // namespace engine
