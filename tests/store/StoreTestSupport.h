// Helpers shared by the store tests: a scratch folder that cleans up after itself, a trace
// recorder, and small file utilities.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/TraceJson.h"

namespace storetest {
namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed (with write access restored) at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "salon-store-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (char* made = ::mkdtemp(buffer.data())) m_path = made;
        std::error_code ec;
        // Readable by everyone so that a test may look at it with fewer rights.
        fs::permissions(m_path,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec,
                        ec);
    }
    ~TempFolder() {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(m_path, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return m_path; }
    fs::path operator/(std::string_view name) const { return m_path / name; }

private:
    fs::path m_path;
};

// Records every trace event while alive.
class TraceRecorder {
public:
    TraceRecorder() {
        engine::TraceJson::setSink([this](const engine::TraceJson::Json& event) { m_events.push_back(event); });
    }
    ~TraceRecorder() { engine::TraceJson::setSink(nullptr); }
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    std::vector<engine::TraceJson::Json> ofKind(std::string_view kind) const {
        std::vector<engine::TraceJson::Json> found;
        for (const auto& event : m_events)
            if (event.value("kind", "") == kind) found.push_back(event);
        return found;
    }
    std::vector<std::string> logTexts(std::string_view tag) const {
        std::vector<std::string> texts;
        for (const auto& event : ofKind("log"))
            if (event.value("tag", "") == tag) texts.push_back(event.value("text", ""));
        return texts;
    }
    void clear() { m_events.clear(); }

private:
    std::vector<engine::TraceJson::Json> m_events;
};

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Bytes that follow no format, the same on every run.
inline std::string garbage(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 1u;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>((state >> 16) & 0xff);
    }
    return bytes;
}

// Names in the folder that start with the given prefix, sorted.
inline std::vector<std::string> filesStartingWith(const fs::path& folder, std::string_view prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        std::string name = item.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace storetest
