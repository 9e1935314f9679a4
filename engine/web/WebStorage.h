// The store's file in the page. The data folder (the store and the picture book) lives in the
// browser's database, which the page writes back a moment after a change; a store write must
// hold at once, so the store's files are also kept, whole, in the page's synchronous storage at
// the end of every frame that changed them, and put back from there when the page starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine::web {

class WebStorage {
public:
    // Puts back the store of the run named `name` before the store opens it.
    void open(const std::filesystem::path& folder, const std::string& name, const std::string& storeFileName);
    // Keeps the store's files when they changed since the last call. A refusal (the browser's
    // quota is full) leaves the kept copy as it was and is logged once until a keep succeeds.
    void keepStore();

    // The kept form of files: for each, its name's length, the name, its size, its bytes.
    struct File {
        std::string name;
        std::string bytes;
    };
    static std::string pack(const std::vector<File>& files);
    static bool unpack(const std::string& packed, std::vector<File>& files);

private:
    struct Seen {
        std::uintmax_t size = 0;
        std::int64_t modified = 0;
        bool present = false;
        bool operator==(const Seen&) const = default;
    };
    std::vector<std::filesystem::path> storeFiles() const;

    std::filesystem::path m_folder;
    std::string m_key;
    std::string m_storeFileName;
    std::vector<Seen> m_seen;
    bool m_refusalLogged = false;
};

} // namespace engine::web
