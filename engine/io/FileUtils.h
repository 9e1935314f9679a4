// Finding asset files: the asset root, then each appended search folder in order; the first
// match wins. Also the writable folder where the store and captured pictures live.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class FileUtils {
public:
    static FileUtils& instance();

    void setAssetRoot(std::filesystem::path root);
    const std::filesystem::path& assetRoot() const { return m_assetRoot; }

    // Appends a folder (relative to the asset root, or absolute) to the search order.
    void addSearchPath(std::string folder);
    const std::vector<std::string>& searchPaths() const { return m_searchPaths; }
    void clearSearchPaths() { m_searchPaths.clear(); }

    // The full path of a file name as the game gives it, or nothing when no folder holds it.
    std::optional<std::filesystem::path> resolve(std::string_view name) const;
    bool exists(std::string_view name) const { return resolve(name).has_value(); }
    std::optional<std::vector<std::uint8_t>> readBytes(std::string_view name) const;
    std::optional<std::string> readText(std::string_view name) const;

    void setWritableFolder(std::filesystem::path folder);
    // Created when first asked for.
    const std::filesystem::path& writableFolder() const;

private:
    std::filesystem::path m_assetRoot = ".";
    std::vector<std::string> m_searchPaths;
    std::filesystem::path m_writableFolder;
};

} // namespace engine
