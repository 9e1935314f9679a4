// The store's file on disk, as its parts share it: the type codes of its rows, the companion
// files SQLite keeps beside it, and the set-aside of a damaged file. Inside the engine's store
// only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace engine::storefile {

// Type codes as stored in the file.
inline constexpr int kTypeBool = 1;
inline constexpr int kTypeInt = 2;
inline constexpr int kTypeString = 3;

inline constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// The path with `suffix` added to its file name.
std::filesystem::path withSuffix(const std::filesystem::path& path, std::string_view suffix);

// Moves the store file and its companions out of the way, to the first numbered name that
// neither it nor any of its companions has; returns the new name, or an error text. No
// earlier set-aside file is ever replaced or removed.
std::pair<std::filesystem::path, std::string> setAside(const std::filesystem::path& path);

} // namespace engine::storefile
