// Finding asset files: the leading folder (the language's pictures and voices), the asset root,
// then each appended search folder in order; the first match wins. Also the writable folder
// where the store and captured pictures live.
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

    // A folder (relative to the asset root, or absolute) looked in before the asset root and the
    // search folders, with the name as given: "lang/es" holds "lang/es/scenes/exit/panel.png",
    // which a layout asking for "scenes/exit/panel.png" then gets. Empty: none.
    void setLeadingFolder(std::string folder) { m_leadingFolder = std::move(folder); }
    const std::string& leadingFolder() const { return m_leadingFolder; }
    // Whether a folder of that name (relative to the asset root) exists.
    bool hasFolder(std::string_view name) const;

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
    std::string m_leadingFolder;
    std::filesystem::path m_writableFolder;
};

} // namespace engine
