// Folder flushes and the rename that never replaces.
#include "engine/io/FileOps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace engine {
namespace fs = std::filesystem;

std::string syncFolder(const fs::path& folder) {
    // The parent of a bare file name is an empty path, which stands for the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "cannot open the folder " + folder.string() + " to flush it: " + std::strerror(errno);
    std::string reason;
    if (::fsync(fd) != 0 && errno != EINVAL)
        reason = "cannot flush the folder " + folder.string() + ": " + std::strerror(errno);
    ::close(fd);
    return reason;
}

bool nameTaken(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    // Only "no such file" proves the name free; any other error, such as a denied permission,
    // counts as taken so that nothing gets replaced on a guess.
    if (ec) return ec != std::errc::no_such_file_or_directory;
    return fs::exists(status);
}

bool renameNoReplace(const fs::path& from, const fs::path& to, std::error_code& ec) {
    ec.clear();
#if defined(RENAME_NOREPLACE) && !defined(__EMSCRIPTEN__)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These three errors can mean that the kernel or file system lacks the no-replace rename, so
    // the hard link is tried next. Others, such as EEXIST for a taken name, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
#endif
    // A second name (which fails on a taken one), then the first one removed.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    // A taken name is a final answer; other link errors lead on to the look below.
    if (errno == EEXIST) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    // A file system without links: look first.
    if (nameTaken(to)) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    fs::rename(from, to, ec);
    return !ec;
}

} // namespace engine
