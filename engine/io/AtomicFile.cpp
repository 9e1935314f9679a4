// Durable whole-file writes through a checked temporary file, and the removal of temporary
// files that killed runs left behind.
#include "engine/io/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/io/FileOps.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

// Numbers the temporary files of this process: two writers of one target get names ending in -0
// and -1, while the PID in the name keeps other processes apart.
std::atomic<unsigned> g_nextTemporary{0};

std::string errnoText(int error) { return std::strerror(error); }

const char* kindOf(fs::file_type type) {
    switch (type) {
    case fs::file_type::directory: return "a folder";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::character: return "a character device";
    case fs::file_type::block: return "a block device";
    case fs::file_type::socket: return "a socket";
    default: return "not a regular file";
    }
}

// "123" → 123; anything else (empty, signs, other characters, too long) → nothing.
std::optional<long> digitsOnly(std::string_view text) {
    // Nine digits at most keep the sum below 999,999,999, which fits even a 32-bit long.
    if (text.empty() || text.size() > 9) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The process id in one of our temporary file names, or nothing when the name is not one.
std::optional<long> temporaryOwner(std::string name) {
    // The log files SQLite keeps beside a database made under a temporary name.
    for (std::string_view companion : {"-wal", "-shm", "-journal"}) {
        // The name must be longer than the suffix, so something is left to parse; at most one
        // suffix is cut.
        if (name.size() > companion.size() &&
            name.compare(name.size() - companion.size(), companion.size(), companion) == 0) {
            name.resize(name.size() - companion.size());
            break;
        }
    }
    // The last ".part" counts, since the target's own name may hold one too: ".a.part1.part-12-0"
    // still gives the tail "-12-0".
    std::size_t at = name.rfind(".part");
    if (at == std::string::npos || at == 0) return std::nullopt;
    // Skips the five characters of ".part". For ".shot.png.part-812-3" the tail is "-812-3";
    // without its first dash it is "812-3", which gives PID 812 once the 3 has passed as a number.
    std::string_view tail = std::string_view(name).substr(at + 5);
    if (!tail.empty() && tail.front() == '-') {
        // ".NAME.part-PID-N" (and ".NAME.part-PID" of older dumps)
        if (name.front() != '.' || at < 2) return std::nullopt;
        tail.remove_prefix(1);
        std::size_t dash = tail.find('-');
        // With no second dash, substr takes the whole rest, so "812" alone also gives 812.
        auto pid = digitsOnly(tail.substr(0, dash));
        if (!pid || (dash != std::string_view::npos && !digitsOnly(tail.substr(dash + 1)))) return std::nullopt;
        return pid;
    }
    // "NAME.partPID-N" of older downloads
    std::size_t dash = tail.find('-');
    // A bare number after ".part", as in "film.part2", may be anybody's file, so the second number
    // is required here.
    if (dash == std::string_view::npos) return std::nullopt;
    auto pid = digitsOnly(tail.substr(0, dash));
    if (!pid || !digitsOnly(tail.substr(dash + 1))) return std::nullopt;
    return pid;
}

bool processIsGone(long pid) {
    // Zero and negative values would make kill() ask about process groups. Our own PID counts as
    // running because its temporary files may still be in use.
    if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
    // Signal 0 delivers nothing and only asks whether the process exists. Only ESRCH means it is
    // gone; EPERM means it lives under another user, so its files stay.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

std::string refusalToReplace(const fs::path& path, fs::path& destination) {
    destination = path;
    std::error_code ec;
    // Looks at the link itself rather than what it leads to, so that links get their own branch
    // below.
    fs::file_status status = fs::symlink_status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return "cannot look at " + path.string() + ": " + ec.message();
    // An absent path is acceptable too, and `destination` then stays the path as given.
    if (!fs::exists(status) || fs::is_regular_file(status)) return {};
    if (!fs::is_symlink(status)) return path.string() + " is " + kindOf(status.type()) + ", not a file to replace";
    // canonical() needs every step of the path to exist, so a broken or looping link ends here
    // with an error.
    fs::path resolved = fs::canonical(path, ec);
    if (ec) return path.string() + " is a link that leads nowhere usable (" + ec.message() + ")";
    fs::file_status target = fs::status(resolved, ec);
    if (ec) return "cannot look at " + resolved.string() + ": " + ec.message();
    if (!fs::is_regular_file(target))
        return path.string() + " is a link to " + resolved.string() + ", which is " + kindOf(target.type()) +
               ", not a file to replace";
    // Renaming onto the link would replace the link; handing back the resolved file lets the link
    // stay.
    destination = resolved;
    return {};
}

AtomicFile::AtomicFile(fs::path target) : m_target(std::move(target)) {}

AtomicFile::~AtomicFile() {
    if (!m_committed) discard();
}

bool AtomicFile::open(std::string& reason) {
    // Opening twice does nothing, which lets write() and commit() open on demand.
    if (m_fd >= 0) return true;
    if (m_target.filename().empty() || m_target.filename() == "." || m_target.filename() == "..") {
        reason = "no file name in " + m_target.string();
        return false;
    }
    reason = refusalToReplace(m_target, m_destination);
    if (!reason.empty()) return false;
    std::error_code ec;
    // Taken from the resolved destination, not the target as given: rename() cannot cross file
    // systems, so the temporary file must stand beside the file it will replace.
    const fs::path folder = m_destination.parent_path();
    if (!folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec) {
            reason = "cannot make the folder " + folder.string() + ": " + ec.message();
            return false;
        }
    }
    m_temporary = folder / ("." + m_destination.filename().string() + ".part-" + std::to_string(::getpid()) + "-" +
                            std::to_string(g_nextTemporary++));
    // O_EXCL makes an existing name an error instead of writing into that file, O_CLOEXEC keeps
    // the descriptor from programs started meanwhile, and the umask narrows 0666.
    m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        reason = "cannot create " + m_temporary.string() + ": " + errnoText(errno);
        // Forgets the name so that discard() cannot unlink a file this object did not create.
        m_temporary.clear();
        return false;
    }
    // An object opened again after a commit is unfinished once more, so its destructor must
    // discard.
    m_committed = false;
    return true;
}

bool AtomicFile::write(const void* data, std::size_t size, std::string& reason) {
    if (m_fd < 0 && !open(reason)) return false;
    const auto* bytes = static_cast<const char*>(data);
    // write() may take fewer bytes than asked: if 4 of 10 are taken, the next round starts at the
    // fifth byte with 6 left.
    while (size > 0) {
        ssize_t written = ::write(m_fd, bytes, size);
        if (written < 0) {
            // A signal came before anything was written; the same bytes are tried again.
            if (errno == EINTR) continue;
            // The reason is built before discard(), which clears m_temporary and may change errno.
            reason = "cannot write " + m_temporary.string() + ": " + errnoText(errno);
            discard();
            return false;
        }
        if (written == 0) {
            reason = "cannot write " + m_temporary.string() + ": nothing was written";
            discard();
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AtomicFile::commit(std::string& reason) {
    // Without an earlier write this creates an empty file and puts it in place.
    if (m_fd < 0 && !open(reason)) return false;
    // The contents must reach the disk before the rename, or a power cut could leave the target's
    // name on a file whose bytes were lost.
    if (::fsync(m_fd) != 0) {
        reason = "cannot flush " + m_temporary.string() + " to disk: " + errnoText(errno);
        discard();
        return false;
    }
    // The member is reset before close() is checked, because discard() on the failure path would
    // otherwise close the same number again.
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        reason = "cannot close " + m_temporary.string() + ": " + errnoText(errno);
        discard();
        return false;
    }
    // Whatever came to stand at the target while the file was written is looked at again.
    fs::path destination;
    reason = refusalToReplace(m_target, destination);
    // Catches a link that was pointed elsewhere, or a plain file that became a link, since open()
    // chose the folder and the destination.
    if (reason.empty() && destination != m_destination)
        reason = m_target.string() + " changed while it was being written";
    if (!reason.empty()) {
        discard();
        return false;
    }
    if (::rename(m_temporary.c_str(), m_destination.c_str()) != 0) {
        reason = "cannot rename " + m_temporary.string() + " onto " + m_destination.string() + ": " + errnoText(errno);
        discard();
        return false;
    }
    // Set before the folder flush: the rename has happened, so even if the flush fails there is no
    // temporary file left to remove.
    m_committed = true;
    m_temporary.clear();
    // The new file is in place; until its folder is on disk a power cut may still undo it.
    reason = syncFolder(m_destination.parent_path());
    return reason.empty();
}

// May be called repeatedly: the descriptor and the name are reset, so a second call finds nothing
// to do.
void AtomicFile::discard() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

bool AtomicFile::writeFile(const fs::path& path, std::string_view bytes, std::string& reason) {
    AtomicFile file(path);
    // The first step that fails ends the chain with its reason in place, and the destructor clears
    // up whatever is left.
    return file.open(reason) && file.write(bytes.data(), bytes.size(), reason) && file.commit(reason);
}

namespace {
// Subfolders deeper than this are not looked into (the writable folder's are one or two deep).
constexpr int kSweepDepth = 4;

std::size_t sweep(const fs::path& folder, int depth) {
    std::size_t removed = 0;
    std::error_code ec;
    // increment(ec) reports an error where ++ would throw. An error ends this folder's loop only;
    // the caller's loop has its own ec and goes on.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        // Folders of its own only: a link to a folder elsewhere is never followed.
        if (S_ISDIR(info.st_mode)) {
            // The starting folder has depth 0, so a/b/c/d below it is still searched and a/b/c/d/e
            // is not.
            if (depth < kSweepDepth) removed += sweep(path, depth + 1);
            continue;
        }
        auto owner = temporaryOwner(path.filename().string());
        // The name, the dead owner and the file type must all agree before anything is removed.
        if (!owner || !processIsGone(*owner) || !S_ISREG(info.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}
} // namespace

std::size_t removeAbandonedTemporaries(const fs::path& folder) { return sweep(folder, 0); }

} // namespace engine
