// Small file-system steps the writers of the writable folder share: flushing a folder's entries
// to the disk, and giving a file a name only when nothing has that name yet.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace engine {

// Flushes a folder's entries to disk, so that a rename in it survives a power cut. Empty when
// done, or the reason; folders on file systems that cannot be flushed (EINVAL) count as flushed.
std::string syncFolder(const std::filesystem::path& folder);

// Gives `from` the name `to` without replacing anything that stands there (not even a broken
// link): false with ec = file_exists then, or another error. One atomic rename where the system
// has a no-replace rename; otherwise a hard link (which fails on a taken name) and the old name
// removed; on a file system without links, a rename after a look.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// Whether anything (a file, a folder, a link, even a broken one) has that name.
bool nameTaken(const std::filesystem::path& path);

} // namespace engine
