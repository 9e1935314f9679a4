// The layout sources of the build and the built asset folder, with file names resolved the way
// the game resolves them: the asset root first, then each search folder in order.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/layoutc/Source.h"

namespace layoutc {

class SourceSet {
public:
    explicit SourceSet(std::vector<std::string> searchFolders = {});

    // Every "*.json" below `root`, known by the ".csb" path it compiles to ("scenes/Spa.csb").
    static SourceSet fromFolder(const std::filesystem::path& root, std::vector<std::string> searchFolders);
    // A source given as text (tests), e.g. add("scenes/Spa.csb", "{...}").
    void add(const std::string& csbPath, std::string text);

    // The ".csb" path a game file name resolves to among the sources, or nothing.
    std::optional<std::string> resolve(std::string_view gameName) const;
    bool contains(const std::string& csbPath) const { return m_entries.count(csbPath) != 0; }
    // The parsed source (parsed once; its own problems are reported when it is compiled itself).
    const SourceLayout* layout(const std::string& csbPath) const;
    // How problems name a source: the JSON path below the layouts folder.
    static std::string sourceName(const std::string& csbPath);
    const std::vector<std::string>& searchFolders() const { return m_searchFolders; }
    void setSearchFolders(std::vector<std::string> folders) { m_searchFolders = std::move(folders); }

private:
    struct Entry {
        std::string text;
        std::filesystem::path file;
        mutable bool parsed = false;
        mutable std::optional<SourceLayout> layout;
    };
    std::map<std::string, Entry> m_entries;
    std::vector<std::string> m_searchFolders;
};

// The built asset folder: does a picture, particle list or sound exist as the game names it?
class AssetFolder {
public:
    AssetFolder(std::filesystem::path root, std::vector<std::string> searchFolders)
        : m_root(std::move(root)), m_searchFolders(std::move(searchFolders)) {}
    bool has(std::string_view gameName) const;
    const std::filesystem::path& root() const { return m_root; }

private:
    std::filesystem::path m_root;
    std::vector<std::string> m_searchFolders;
};

} // namespace layoutc
