// Writing a file durably or not at all: the bytes go to a temporary file beside the target,
// every write, the flush to disk and the close are checked, and only a complete file is
// renamed onto the target (then the folder is flushed too). On any failure the target keeps
// what it held, the temporary file is removed and the caller gets the reason. Captured
// pictures, script screenshots and dumps, and downloads all write through this.
//
// The target must be absent or a regular file. A symbolic link to a regular file is written
// through: the file it leads to is replaced and the link stays. Anything else standing at the
// target (a folder, a FIFO, a device, a socket, a link to one of those, a broken or looping
// link) is refused and left as it is.
//
// Temporary files are named ".NAME.part-PID-N"; those of runs that died before finishing are
// removed by removeAbandonedTemporaries().
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    // Discards an unfinished file.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Checks the target, makes its folder if needed and creates the temporary file.
    bool open(std::string& reason);
    // Appends bytes (opening first if needed); false and the reason when they do not all land.
    bool write(const void* data, std::size_t size, std::string& reason);
    // Flushes the file to disk, closes it and renames it onto the target. False and the reason
    // leave the target as it was and no temporary file, with one exception the reason names:
    // the new file is in place but its folder could not be flushed to disk after the rename.
    bool commit(std::string& reason);
    // Gives up: closes and removes the temporary file; the target is untouched.
    void discard();

    const std::filesystem::path& target() const { return m_target; }
    const std::filesystem::path& temporaryPath() const { return m_temporary; }

    // The whole file in one call.
    static bool writeFile(const std::filesystem::path& path, std::string_view bytes, std::string& reason);

private:
    std::filesystem::path m_target;      // as given
    std::filesystem::path m_destination; // the file that is replaced (the link's target for a link)
    std::filesystem::path m_temporary;
    int m_fd = -1;
    bool m_committed = false;
};

// Why the path cannot be written over, or empty when it is absent or a file that may be
// replaced (the file that would be replaced is put into `destination`).
std::string refusalToReplace(const std::filesystem::path& path, std::filesystem::path& destination);

// Removes, from this folder and its subfolders (a few levels deep), the temporary files that
// runs of this program left when they were killed: ".NAME.part-PID-N" (with the "-wal", "-shm"
// or "-journal" beside a database made under such a name) and the older downloads'
// "NAME.partPID-N", when no process of that PID is alive and it is not this process. Only
// regular files are removed; links (to files or folders) are never followed. Returns how many
// were removed.
std::size_t removeAbandonedTemporaries(const std::filesystem::path& folder);

} // namespace engine
