// The folder of kept pictures: names, adding, listing, removing, and the checked copy.
#include "engine/io/Gallery.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "engine/base/Log.h"
#include "engine/io/FileOps.h"

namespace engine {
namespace fs = std::filesystem;
namespace {
// nameOf() writes names with these parts and numberOf() accepts no others, so after a change the
// pictures already in a folder would no longer be listed, counted or dropped.
constexpr std::string_view kPrefix = "picture-";
constexpr std::string_view kSuffix = ".png";
// The shortest digit run numberOf() accepts; it has to agree with the "%06d" in nameOf().
constexpr std::size_t kDigits = 6;

// Must be called straight after the failing call, before another library call can change errno.
std::string errnoText() { return std::strerror(errno); }

// Built once, on first use. Each entry is the CRC-32 remainder of one byte value, worked out low
// bit first: 128 is shifted right seven times to 1, and the eighth step turns that into
// 0xEDB88320.
const std::array<std::uint32_t, 256>& crcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Carries a running CRC, so one checksum can span several buffers. The caller starts with all bits
// set and inverts the final value, as isWholePng() does.
std::uint32_t crcUpdate(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    const auto& table = crcTable();
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// PNG stores its numbers high byte first: the bytes 0, 0, 0, 13 give 13 on any processor.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// Writes all of `size` bytes; false (errno set) on a short or failed write, a full disk included.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal arrived before anything was written; the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // A write that makes no progress sets no errno of its own, so one is set here for the
            // caller's message; going round again could loop forever.
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Differs from kPrefix, so numberOf() rejects staged names and a picture still being written is
// not counted, listed or dropped.
constexpr std::string_view kStagedPrefix = ".taking-";

// Whether the path names a regular file itself (not through a link).
bool isRegularFile(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the path names a folder itself (not through a link).
bool isOwnFolder(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The process id in a staged name ".taking-PID-N.png", or nothing for any other name.
std::optional<long> stagedOwner(std::string_view name) {
    // The length test comes before the cuts below, which would otherwise wrap around on a short
    // name.
    if (name.substr(0, kStagedPrefix.size()) != kStagedPrefix || name.size() < kStagedPrefix.size() + kSuffix.size())
        return std::nullopt;
    if (name.substr(name.size() - kSuffix.size()) != kSuffix) return std::nullopt;
    std::string_view middle = name.substr(kStagedPrefix.size(), name.size() - kStagedPrefix.size() - kSuffix.size());
    const std::size_t dash = middle.find('-');
    // Both numbers must be there: ".taking-4321-7.png" has the middle "4321-7" with its dash at 4.
    // At most nine digits are taken before the dash, which keeps the sum below from overflowing.
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == middle.size() || dash > 9) return std::nullopt;
    long pid = 0;
    for (std::size_t i = 0; i < middle.size(); ++i) {
        if (i == dash) continue;
        if (middle[i] < '0' || middle[i] > '9') return std::nullopt;
        // Only the digits before the dash build the process id; those after it are just checked to
        // be digits, so a second dash is refused too.
        if (i < dash) pid = pid * 10 + (middle[i] - '0');
    }
    return pid;
}

// Signal 0 delivers nothing and only asks whether the process exists. Only ESRCH counts as gone: a
// refusal for lack of permission means it is alive. This process's own id is reported as not gone,
// so recover() leaves its staged files alone.
bool processIsGone(long pid) {
    if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Two names are one file when device and inode agree. Links are not followed, and a missing file
// on either side gives false.
bool sameFile(const fs::path& a, const fs::path& b) {
    struct stat first {
    }, second{};
    return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Turns the error code of the engine's rename into a reason, with a wording of its own for a name
// already in use.
bool renameNoReplace(const fs::path& from, const fs::path& to, std::string& reason) {
    std::error_code ec;
    if (engine::renameNoReplace(from, to, ec)) return true;
    reason = ec == std::errc::file_exists
                 ? to.string() + " already exists"
                 : "cannot rename " + from.string() + " to " + to.string() + ": " + ec.message();
    return false;
}
} // namespace

bool copyFileWhole(const fs::path& from, const fs::path& to, bool replace, std::string& reason) {
    // Opening without blocking keeps a FIFO from holding the call until a writer appears; the
    // check on the open descriptor then turns it away.
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        reason = "cannot read " + from.string() + ": " + errnoText();
        return false;
    }
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = from.string() + " is not a regular file";
        ::close(in);
        return false;
    }
    // The temporary file sits in the target's own folder because a rename cannot cross file
    // systems. The process id keeps two running copies of the game from using the same name.
    const fs::path temporary = to.parent_path() /
                               ("." + to.filename().string() + ".part-" + std::to_string(::getpid()));
    ::unlink(temporary.c_str());
    // O_EXCL makes the open fail if anything holds the name again after the unlink, so no other
    // file is written into, not even through a link.
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        reason = "cannot write " + temporary.string() + ": " + errnoText();
        ::close(in);
        return false;
    }
    bool ok = true;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = "cannot read " + from.string() + ": " + errnoText();
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!writeAll(out, buffer.data(), static_cast<std::size_t>(n))) {
            reason = "cannot write " + temporary.string() + ": " + errnoText();
            ok = false;
            break;
        }
    }
    ::close(in);
    // Flushed before the rename, so that after a power cut the final name does not stand for data
    // that never reached the disk.
    if (ok && ::fsync(out) != 0) {
        reason = "cannot flush " + temporary.string() + " to the disk: " + errnoText();
        ok = false;
    }
    // Some file systems report a failed write only on close, so the result counts. An earlier
    // failure keeps its own reason.
    if (::close(out) != 0 && ok) {
        reason = "cannot close " + temporary.string() + ": " + errnoText();
        ok = false;
    }
    if (ok) {
        if (replace) {
            if (::rename(temporary.c_str(), to.c_str()) != 0) {
                reason = "cannot rename " + temporary.string() + " to " + to.string() + ": " + errnoText();
                ok = false;
            }
        } else {
            ok = renameNoReplace(temporary, to, reason);
        }
    }
    // After any failure the partial file is removed; the target has not been touched, since the
    // rename is the last step.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// A capacity of 0 becomes 1; otherwise keep() would delete the very picture it had just stored.
Gallery::Gallery(fs::path folder, fs::path latest, std::size_t capacity)
    : m_folder(std::move(folder)), m_latest(std::move(latest)), m_capacity(std::max<std::size_t>(capacity, 1)) {}

// Pads to six digits and lets longer numbers grow: 42 gives "picture-000042.png", 1000000 gives
// "picture-1000000.png".
std::string Gallery::nameOf(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d", number);
    return std::string(kPrefix) + digits + std::string(kSuffix);
}

// The inverse of nameOf(). An accepted name is prefix, digits and suffix only, so it holds no path
// separator; remove() relies on that when it joins a given name to the folder.
std::optional<int> Gallery::numberOf(std::string_view name) {
    if (name.size() < kPrefix.size() + kDigits + kSuffix.size()) return std::nullopt;
    if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return std::nullopt;
    const std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    // Six digits, or more once the numbers have grown past them: one spelling for each number.
    if (digits.size() > 9 || (digits.size() > kDigits && digits.front() == '0')) return std::nullopt;
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    // Numbers start at 1, so "picture-000000.png" is not a picture name.
    if (number <= 0) return std::nullopt;
    return number;
}

// Only composes paths: nothing is created or reserved, and the folders must exist before a capture
// writes there. Both files get the same name in their two folders, which is how recover() pairs
// them.
Gallery::Staged Gallery::stage() const {
    static std::atomic<unsigned> next{0};
    const std::string name = std::string(kStagedPrefix) + std::to_string(::getpid()) + "-" + std::to_string(next++) +
                             std::string(kSuffix);
    return {m_folder / name, thumbnailFolder() / name};
}

// Missing files are no error, so this works whether both, one or neither was written.
void Gallery::discard(const Staged& staged) {
    for (const fs::path& path : {staged.picture, staged.thumbnail})
        if (!path.empty()) ::unlink(path.c_str());
}

bool Gallery::foldersAreOurs(std::string& reason) const {
    for (const fs::path& folder : {m_folder, thumbnailFolder()}) {
        if (!isOwnFolder(folder)) {
            reason = "the picture folder " + folder.string() + " is not a folder of its own (a link, or missing)";
            return false;
        }
    }
    return true;
}

// Making the thumbnail folder makes the picture folder above it too. The folder test follows
// links, so foldersAreOurs() still has to rule those out.
bool Gallery::prepare(std::string& reason) const {
    std::error_code ec;
    fs::create_directories(thumbnailFolder(), ec);
    if (ec || !fs::is_directory(thumbnailFolder(), ec)) {
        reason = "cannot make the picture folder " + thumbnailFolder().string() + ": " +
                 (ec ? ec.message() : std::string("something else has its name"));
        return false;
    }
    return foldersAreOurs(reason);
}

// Goes by names alone and opens nothing. A missing or unreadable folder gives what was found so
// far, possibly nothing. The order is numeric, so 1000000 comes after 999999, where sorting the
// names as text would put it first.
std::vector<int> Gallery::numbersPresent(const fs::path& folder) const {
    std::vector<int> numbers;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (auto number = numberOf(it->path().filename().string())) numbers.push_back(*number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Small copies count too, so a leftover one is not taken for a new picture's: with pictures up to
// 41 and a small copy 42, the result is 43. The number is not reserved; keep() copes with losing
// it to another process.
int Gallery::nextNumber() const {
    int highest = 0;
    for (const fs::path& folder : {m_folder, thumbnailFolder()}) {
        const std::vector<int> numbers = numbersPresent(folder);
        if (!numbers.empty()) highest = std::max(highest, numbers.back());
    }
    return highest + 1;
}

// An empty latest path means no such file is wanted, which counts as success.
bool Gallery::pointLatestAt(const fs::path& picture, std::string& reason) const {
    if (m_latest.empty()) return true;
    // A link under a temporary name, renamed over the latest file: it is whole at every moment.
    // Of this call alone (two copies of the game may point it at once); a killed run's is swept.
    static std::atomic<unsigned> next{0};
    const fs::path temporary = m_latest.parent_path() / ("." + m_latest.filename().string() + ".part-" +
                                                         std::to_string(::getpid()) + "-" + std::to_string(next++));
    ::unlink(temporary.c_str());
    if (::link(picture.c_str(), temporary.c_str()) == 0) {
        if (::rename(temporary.c_str(), m_latest.c_str()) == 0) return true;
        reason = "cannot rename " + temporary.string() + " to " + m_latest.string() + ": " + errnoText();
        ::unlink(temporary.c_str());
        return false;
    }
    // Where no second name can be made, the copy also arrives by a rename, so a reader still sees
    // either the old file or the new one.
    return copyFileWhole(picture, m_latest, true, reason);
}

Gallery::Kept Gallery::keep(const fs::path& picture, const fs::path& thumbnail) {
    Kept kept;
    if (!prepare(kept.reason)) return kept;
    if (!isRegularFile(picture)) {
        kept.reason = picture.string() + " is not a regular file";
        return kept;
    }
    // Decides whether the source is removed afterwards: only a staged name directly in this folder
    // qualifies, and a caller's own file stays where it is.
    const bool staged = picture.parent_path() == m_folder && stagedOwner(picture.filename().string()).has_value();
    // The same file under a second name when the file system allows it (no copy, no space);
    // otherwise a checked copy. Neither replaces a file of that name: when another copy of the
    // game took the number a moment before, the next one is tried.
    std::string name;
    for (int attempt = 0; attempt < 16 && name.empty(); ++attempt) {
        // Read from the folder again on each try, since a failed try usually means that another
        // process has just added a picture.
        const int number = nextNumber();
        if (number > kLargestNumber) {
            kept.reason = "every picture number is taken";
            return kept;
        }
        const fs::path target = m_folder / nameOf(number);
        if (m_linksAllowed && ::link(picture.c_str(), target.c_str()) == 0) {
            name = nameOf(number);
        } else if (m_linksAllowed && errno == EEXIST) {
            // Recorded in case all sixteen tries meet a taken name; a later success clears it.
            kept.reason = target.string() + " already exists";
        } else if (copyFileWhole(picture, target, false, kept.reason)) {
            name = nameOf(number);
        } else if (nameTaken(target)) {
            continue; // taken meanwhile: the next number
        } else {
            // The copy failed for a reason other than the name, such as a full disk, so another
            // number would not help.
            return kept;
        }
    }
    if (name.empty()) return kept;
    const fs::path target = m_folder / name;
    // From here on the picture is in the book. Trouble with the small copy, the latest file or old
    // pictures is only logged and does not turn the result into a failure.
    kept.ok = true;
    kept.name = name;
    kept.reason.clear();
    // The numbered name now holds the data, so the staged one can go. The code below must use the
    // target, as the source path may no longer exist.
    if (staged) ::unlink(picture.c_str());

    std::error_code ec;
    if (!thumbnail.empty() && isRegularFile(thumbnail)) {
        fs::rename(thumbnail, thumbnailFolder() / name, ec);
        if (ec)
            logTagged(LogLevel::Warning, "gallery", "the small copy of %s is not kept: %s", name.c_str(),
                      ec.message().c_str());
    } else {
        if (!thumbnail.empty() && nameTaken(thumbnail)) {
            logTagged(LogLevel::Warning, "gallery", "the small copy of %s is not a regular file; not kept",
                      name.c_str());
            // Only a staged name in the book's own thumbnail folder is deleted; anything else the
            // caller passed is left alone.
            if (thumbnail.parent_path() == thumbnailFolder() && stagedOwner(thumbnail.filename().string()))
                ::unlink(thumbnail.c_str());
        }
        logTagged(LogLevel::Warning, "gallery", "%s has no small copy; the book shows the picture itself",
                  name.c_str());
    }
    // The latest file follows the newest: a picture another copy kept under a higher number a
    // moment ago stays the latest.
    const std::vector<int> present = numbersPresent(m_folder);
    const bool newest = present.empty() || nameOf(present.back()) == name;
    // When the caller keeps the latest file itself, that file already holds this picture and is
    // not replaced.
    if (newest && fs::absolute(picture, ec) != fs::absolute(m_latest, ec)) {
        std::string reason;
        if (!pointLatestAt(target, reason)) logTagged(LogLevel::Warning, "gallery", "%s", reason.c_str());
    }

    // The oldest go first; damaged files count, so the folder never grows past the capacity.
    std::vector<int> numbers = numbersPresent(m_folder);
    // The list is not shortened; the index counts the tries. With 62 pictures and a capacity of
    // 60, the first two go and the loop ends at 60. A failed removal is counted as well, so the
    // loop still ends and no younger picture goes in its place.
    for (std::size_t i = 0; numbers.size() - i > m_capacity; ++i) {
        const std::string old = nameOf(numbers[i]);
        fs::remove(m_folder / old, ec);
        if (ec) {
            logTagged(LogLevel::Warning, "gallery", "cannot remove %s: %s", old.c_str(), ec.message().c_str());
            continue;
        }
        // The small copy goes after its picture: if the run stops in between, the sweep below
        // removes it next time.
        fs::remove(thumbnailFolder() / old, ec);
        kept.dropped.push_back(old);
    }
    // Small copies whose picture is gone (removed by hand, or a removal cut short).
    numbers = numbersPresent(m_folder);
    for (int thumb : numbersPresent(thumbnailFolder())) {
        if (!std::binary_search(numbers.begin(), numbers.end(), thumb))
            fs::remove(thumbnailFolder() / nameOf(thumb), ec);
    }
    return kept;
}

// Works in stages: collect the staged files of dead processes, keep or discard each one, sweep
// orphaned small copies, then check the latest file. It creates no folders, so a book that does
// not exist yet gives 0.
std::size_t Gallery::recover() {
    std::string reason;
    if (!foldersAreOurs(reason)) return 0;
    std::size_t recovered = 0;
    std::vector<fs::path> staged;
    std::error_code ec;
    for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        auto owner = stagedOwner(it->path().filename().string());
        // Paths are gathered first because keep() and discard() change the folder, which should
        // not happen while it is being walked. Files of running processes, this one included, are
        // left out.
        if (owner && processIsGone(*owner)) staged.push_back(it->path());
    }
    std::sort(staged.begin(), staged.end());
    const std::vector<int> numbers = numbersPresent(m_folder);
    for (const fs::path& picture : staged) {
        const fs::path thumbnail = thumbnailFolder() / picture.filename();
        // Killed between the second name and the removal of the first: it is kept already.
        const bool alreadyKept = std::any_of(numbers.begin(), numbers.end(),
                                             [&](int n) { return sameFile(picture, m_folder / nameOf(n)); });
        std::string why;
        // Checksums are verified here because the writer was killed, so the file cannot be assumed
        // complete. A picture already kept skips these checks and only loses its staged name; the
        // numbered name still holds the data.
        if (alreadyKept || !isRegularFile(picture) || !isShowablePng(picture, true, why)) {
            if (!alreadyKept)
                logTagged(LogLevel::Info, "gallery", "a picture a stopped run left unfinished is not kept: %s",
                          why.c_str());
            discard({picture, thumbnail});
            continue;
        }
        // A damaged small copy must go before keep(), which checks only that it is a regular file
        // and would move it in. The picture is then kept without one.
        if (isRegularFile(thumbnail) && !isShowablePng(thumbnail, true, why)) ::unlink(thumbnail.c_str());
        const Kept kept = keep(picture, thumbnail);
        if (kept.ok) {
            ++recovered;
            logTagged(LogLevel::Info, "gallery", "the picture a stopped run took is kept in the book as %s",
                      kept.name.c_str());
        } else {
            logTagged(LogLevel::Warning, "gallery", "the picture a stopped run took is not kept: %s",
                      kept.reason.c_str());
        }
    }
    // Small copies whose staged picture is gone with its run.
    for (fs::directory_iterator it(thumbnailFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        auto owner = stagedOwner(it->path().filename().string());
        // When keep() failed above, the picture is still staged, so its small copy stays too and
        // both can be tried at another launch.
        if (owner && processIsGone(*owner) && !nameTaken(m_folder / it->path().filename()))
            ::unlink(it->path().c_str());
    }
    // A run killed between keeping a picture and pointing the latest file at it.
    const std::vector<int> present = numbersPresent(m_folder);
    // A cheap comparison first: if the latest file is the highest numbered picture itself, list()
    // need not open every file.
    if (!present.empty() && !sameFile(m_latest, m_folder / nameOf(present.back()))) {
        const std::vector<Entry> whole = list();
        // The highest number may be damaged, so the newest whole picture is compared as well. With
        // links off, the latest file may be a copy that no inode comparison can recognise, so an
        // existing one is left as it is.
        if (!whole.empty() && !sameFile(m_latest, whole.back().picture) && !(nameTaken(m_latest) && !m_linksAllowed)) {
            if (!pointLatestAt(whole.back().picture, reason))
                logTagged(LogLevel::Warning, "gallery", "%s", reason.c_str());
        }
    }
    return recovered;
}

std::vector<Gallery::Entry> Gallery::list(std::vector<std::string>* skipped) const {
    std::vector<Entry> entries;
    std::string why;
    if (!foldersAreOurs(why)) {
        // A folder that is simply missing means no picture was kept yet and is not worth a
        // warning.
        if (nameTaken(m_folder)) logTagged(LogLevel::Warning, "gallery", "%s; the book is left empty", why.c_str());
        return entries;
    }
    for (int number : numbersPresent(m_folder)) {
        Entry entry;
        entry.number = number;
        entry.name = nameOf(number);
        entry.picture = m_folder / entry.name;
        std::string reason;
        // Full pictures are checked without checksums, which reads only the headers of most
        // chunks; damage inside the pixel data is not noticed here. The small copies below get the
        // full check.
        if (!isShowablePng(entry.picture, false, reason)) {
            logTagged(LogLevel::Warning, "gallery", "%s is left out: %s", entry.name.c_str(), reason.c_str());
            if (skipped) skipped->push_back(entry.name);
            continue;
        }
        const fs::path thumbnail = thumbnailFolder() / entry.name;
        if (!nameTaken(thumbnail)) {
            logTagged(LogLevel::Warning, "gallery", "%s has no small copy", entry.name.c_str());
        } else if (!isShowablePng(thumbnail, true, reason)) {
            logTagged(LogLevel::Warning, "gallery", "the small copy of %s is damaged: %s", entry.name.c_str(),
                      reason.c_str());
        } else {
            entry.thumbnail = thumbnail;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool Gallery::remove(std::string_view name, std::string& reason) {
    const auto number = numberOf(name);
    const fs::path picture = m_folder / std::string(name);
    if (!foldersAreOurs(reason)) return false;
    std::error_code ec;
    // The status is taken without following links, so a link with a picture's name is refused.
    if (!number || !fs::is_regular_file(fs::symlink_status(picture, ec))) {
        reason = std::string(name) + " is not a kept picture";
        return false;
    }
    // The removal returns false without an error when the file vanished after the check above;
    // that is reported as a failure too.
    if (!fs::remove(picture, ec) || ec) {
        reason = "cannot remove " + picture.string() + ": " + (ec ? ec.message() : std::string("it is gone"));
        return false;
    }
    fs::remove(thumbnailFolder() / std::string(name), ec);
    const std::vector<int> left = numbersPresent(m_folder);
    // With 40, 41 and 42 present, removing 42 leaves 41 at the end and the latest file moves;
    // removing 40 leaves 42 there and nothing changes.
    if (left.empty() || left.back() < *number) {
        // The newest was removed: the latest file follows the newest whole picture left.
        std::string why;
        if (!pointLatestAtNewest(why)) logTagged(LogLevel::Warning, "gallery", "%s", why.c_str());
    }
    return true;
}

// list() leaves damaged pictures out, so the latest file may fall back past a damaged higher
// number. A latest file that is already missing is no error.
bool Gallery::pointLatestAtNewest(std::string& reason) const {
    const std::vector<Entry> whole = list();
    if (!whole.empty()) return pointLatestAt(whole.back().picture, reason);
    std::error_code ec;
    fs::remove(m_latest, ec);
    if (ec) {
        reason = "cannot remove " + m_latest.string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool Gallery::isShowablePng(const fs::path& path, bool checkSums, std::string& reason, std::uint32_t* widthOut,
                            std::uint32_t* heightOut) {
    std::uint32_t width = 0, height = 0;
    // The size goes into locals first, so the caller's values are set only when the picture
    // passes. A side of exactly 4096 passes and 4097 does not.
    if (!isWholePng(path, checkSums, reason, &width, &height)) return false;
    if (width > kLargestSide || height > kLargestSide) {
        reason = std::to_string(width) + " x " + std::to_string(height) + " pixels, over the " +
                 std::to_string(kLargestSide) + " a side the book shows";
        return false;
    }
    if (widthOut) *widthOut = width;
    if (heightOut) *heightOut = height;
    return true;
}

bool Gallery::isWholePng(const fs::path& path, bool checkSums, std::string& reason, std::uint32_t* width,
                         std::uint32_t* height) {
    // No link followed, no wait on a FIFO's writer: only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = errno == ELOOP ? "a link, not a picture file" : "cannot be read";
        return false;
    }
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    const std::uintmax_t size = static_cast<std::uintmax_t>(info.st_size);
    std::uintmax_t at = 0;
    // Reads exactly `count` bytes at the offset `at` and moves it on only when all have arrived.
    // Reaching the end of the file early is a failure.
    auto readAt = [&](std::uint8_t* into, std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd, into + done, count - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        at += count;
        return true;
    };
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t signature[8];
    if (!readAt(signature, 8) || std::memcmp(signature, kSignature, 8) != 0) {
        reason = "not a PNG picture";
        return false;
    }
    bool first = true;
    std::vector<std::uint8_t> data;
    // Each pass takes one chunk: four bytes of length, four of type, the data and a four-byte CRC.
    // The offset moves on by at least 12 bytes, so the walk ends at the end chunk or at the end of
    // the file.
    for (;;) {
        std::uint8_t head[8];
        if (!readAt(head, 8)) {
            reason = "cut short";
            return false;
        }
        const std::uint32_t length = be32(head);
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        // Tested before the buffer is sized, so a false length cannot ask for more memory than the
        // file is long. For the header chunk the offset is 16 here, and 16 + 4 + 13 needs a file
        // of at least 33 bytes.
        if (length > 0x7FFFFFFFu || at + 4 + length > size) {
            reason = "cut short";
            return false;
        }
        if (first && (type != "IHDR" || length != 13)) {
            reason = "no header chunk";
            return false;
        }
        // The first chunk is read even without checksums, because the picture's size is in it. The
        // four extra bytes are the stored CRC.
        if (checkSums || first) {
            data.resize(length + 4);
            if (!readAt(data.data(), data.size())) {
                reason = "cut short";
                return false;
            }
        } else {
            at += static_cast<std::uintmax_t>(length) + 4;
        }
        if (first) {
            const std::uint32_t w = be32(data.data()), h = be32(data.data() + 4);
            if (w == 0 || h == 0) {
                reason = "a picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
                return false;
            }
            // Set as soon as the header is read, so the caller may find a size here even when a
            // later chunk makes the result false.
            if (width) *width = w;
            if (height) *height = h;
        }
        if (checkSums) {
            // The CRC covers the type and the data but not the length, so it starts at the fifth
            // byte of the chunk's head.
            std::uint32_t crc = crcUpdate(0xFFFFFFFFu, head + 4, 4);
            crc = crcUpdate(crc, data.data(), length) ^ 0xFFFFFFFFu;
            if (crc != be32(data.data() + length)) {
                reason = "damaged " + type + " chunk";
                return false;
            }
        }
        first = false;
        if (type == "IEND") {
            // The offset is already past the end chunk's CRC, so it must equal the file size;
            // anything appended makes the file count as damaged.
            if (at != size) {
                reason = "bytes after its end";
                return false;
            }
            return true;
        }
    }
}

} // namespace engine
