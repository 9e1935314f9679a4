// The folder of kept pictures: names, adding, listing, removing, and the checked copy.
#include "engine/io/Gallery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "engine/base/Log.h"

namespace engine {
namespace fs = std::filesystem;
namespace {
// Keeps numbered pictures in a folder, with the file names as the only record: each operation
// scans the folder again instead of holding a list in memory. keep() takes the next number, links
// or copies the picture to that name, moves the small copy beside it, repoints the latest file and
// then drops the oldest. list() and remove() work from the same scan, and remove() repoints the
// latest file when the newest picture goes. Copies pass through copyFileWhole(), and isWholePng()
// decides which files are fit to list.
constexpr std::string_view kPrefix = "picture-";
constexpr std::string_view kSuffix = ".png";
// The fixed width makes names sort as text in number order. It must agree with the "%06d" in
// nameOf() and with kLargestNumber, the highest value six digits can hold.
constexpr std::size_t kDigits = 6;

std::string errnoText() { return std::strerror(errno); }

// Lookup table for the reflected CRC-32 that PNG chunks carry, built on the first call. Each entry
// is one byte value put through eight shift steps: 128 shifts down to 1 in seven of them, and the
// eighth makes it 0xEDB88320.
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

// Advances a running CRC without the inversions at its start and end. The caller applies those,
// which lets it feed one checksum from several buffers.
std::uint32_t crcUpdate(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    const auto& table = crcTable();
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// PNG stores its numbers with the highest byte first: 00 00 00 0D gives 13. Each byte is widened
// before the shift so that a high first byte does not land in the sign bit of an int.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// Writes all of `size` bytes; false (errno set) on a short or failed write, a full disk included.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal arrived before any byte was written, so the same range is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // A write of nothing sets no errno; giving it one ends the loop with a reason that
            // errnoText() can report.
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Gives `from` the name `to` only when nothing has it: a hard link (which fails on an existing
// name) and the old name removed; where the file system has no links, a rename after a look.
bool renameNoReplace(const fs::path& from, const fs::path& to, std::string& reason) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) {
        reason = to.string() + " already exists";
        return false;
    }
    std::error_code ec;
    if (fs::exists(to, ec)) {
        reason = to.string() + " already exists";
        return false;
    }
    fs::rename(from, to, ec);
    if (ec) {
        reason = "cannot rename " + from.string() + " to " + to.string() + ": " + ec.message();
        return false;
    }
    return true;
}
} // namespace

bool copyFileWhole(const fs::path& from, const fs::path& to, bool replace, std::string& reason) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        reason = "cannot read " + from.string() + ": " + errnoText();
        return false;
    }
    // A rename cannot cross file systems, so the temporary file sits in the target's own folder.
    // For "a.png" and process 42 it is ".a.png.part-42", a name numberOf() rejects, so a leftover
    // is not counted as a picture.
    const fs::path temporary = to.parent_path() /
                               ("." + to.filename().string() + ".part-" + std::to_string(::getpid()));
    ::unlink(temporary.c_str());
    // O_EXCL makes the open fail if something took the name after the unlink, instead of writing
    // into that file.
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
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on a file with missing contents.
    if (ok && ::fsync(out) != 0) {
        reason = "cannot flush " + temporary.string() + " to the disk: " + errnoText();
        ok = false;
    }
    // The descriptor is closed on every path, but a close error counts only when nothing failed
    // earlier, so the first reason is kept.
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
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// A capacity of 0 becomes 1, so that keep() does not drop the picture it has just added.
Gallery::Gallery(fs::path folder, fs::path latest, std::size_t capacity)
    : m_folder(std::move(folder)), m_latest(std::move(latest)), m_capacity(std::max<std::size_t>(capacity, 1)) {}

// Six digits is a minimum width: 1000000 would give seven, which numberOf() refuses, so keep()
// checks the number against kLargestNumber first.
std::string Gallery::nameOf(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d", number);
    return std::string(kPrefix) + digits + std::string(kSuffix);
}

std::optional<int> Gallery::numberOf(std::string_view name) {
    // The only length accepted is 8 + 6 + 4 = 18, so "picture-42.png" is refused. Checking it
    // first also keeps the substr() calls below within range.
    if (name.size() != kPrefix.size() + kDigits + kSuffix.size()) return std::nullopt;
    if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return std::nullopt;
    int number = 0;
    for (char c : name.substr(kPrefix.size(), kDigits)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    // Numbering starts at 1, so "picture-000000.png" is not a kept picture.
    if (number <= 0) return std::nullopt;
    return number;
}

bool Gallery::prepare(std::string& reason) const {
    std::error_code ec;
    // Creating the inner folder also creates the picture folder above it; folders that already
    // exist are not an error.
    fs::create_directories(thumbnailFolder(), ec);
    if (ec || !fs::is_directory(thumbnailFolder(), ec)) {
        reason = "cannot make the picture folder " + thumbnailFolder().string() + ": " +
                 (ec ? ec.message() : std::string("something else has its name"));
        return false;
    }
    return true;
}

// Goes by names alone and does not open the files. A folder that cannot be read gives an empty
// list, and an error midway ends the scan with what was found so far. The sorted result is relied
// on by callers that take back() as the newest or use a binary search.
std::vector<int> Gallery::numbersPresent(const fs::path& folder) const {
    std::vector<int> numbers;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (auto number = numberOf(it->path().filename().string())) numbers.push_back(*number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

int Gallery::nextNumber() const {
    int highest = 0;
    // Small copies count too, so a new picture does not take the number of one left behind: with
    // pictures up to 41 and a small copy 42, the next number is 43.
    for (const fs::path& folder : {m_folder, thumbnailFolder()}) {
        const std::vector<int> numbers = numbersPresent(folder);
        if (!numbers.empty()) highest = std::max(highest, numbers.back());
    }
    return highest + 1;
}

bool Gallery::pointLatestAt(const fs::path& picture, std::string& reason) const {
    if (m_latest.empty()) return true;
    // A link under a temporary name, renamed over the latest file: it is whole at every moment.
    const fs::path temporary = m_latest.parent_path() / ("." + m_latest.filename().string() + ".link");
    ::unlink(temporary.c_str());
    if (::link(picture.c_str(), temporary.c_str()) == 0) {
        if (::rename(temporary.c_str(), m_latest.c_str()) == 0) return true;
        reason = "cannot rename " + temporary.string() + " to " + m_latest.string() + ": " + errnoText();
        ::unlink(temporary.c_str());
        return false;
    }
    // Linking failed, for instance because the file system has no links, so the latest file
    // becomes a separate copy, also renamed into place.
    return copyFileWhole(picture, m_latest, true, reason);
}

Gallery::Kept Gallery::keep(const fs::path& picture, const fs::path& thumbnail) {
    Kept kept;
    if (!prepare(kept.reason)) return kept;
    const int number = nextNumber();
    if (number > kLargestNumber) {
        kept.reason = "every picture number is taken";
        return kept;
    }
    const std::string name = nameOf(number);
    const fs::path target = m_folder / name;
    // The same file under a second name when the file system allows it (no copy, no space);
    // otherwise a checked copy. Neither replaces a file of that name.
    if (m_linksAllowed && ::link(picture.c_str(), target.c_str()) == 0) {
        // kept
    } else if (m_linksAllowed && errno == EEXIST) {
        // errno belongs to the link call just made, because m_linksAllowed is tested before it.
        // Any other link error falls through to the copy.
        kept.reason = target.string() + " already exists";
        return kept;
    } else if (!copyFileWhole(picture, target, false, kept.reason)) {
        return kept;
    }
    // The picture is in place from here on. Later trouble with the small copy, the latest file or
    // old pictures is only logged and does not turn the result into a failure.
    kept.ok = true;
    kept.name = name;

    std::error_code ec;
    if (!thumbnail.empty() && fs::exists(thumbnail, ec)) {
        fs::rename(thumbnail, thumbnailFolder() / name, ec);
        if (ec)
            logTagged(LogLevel::Warning, "gallery", "the small copy of %s is not kept: %s", name.c_str(),
                      ec.message().c_str());
    } else {
        logTagged(LogLevel::Warning, "gallery", "%s has no small copy; the book shows the picture itself",
                  name.c_str());
    }
    // When the caller passes the latest file itself, it already holds the new picture and needs no
    // repointing.
    if (fs::absolute(picture, ec) != fs::absolute(m_latest, ec)) {
        std::string reason;
        if (!pointLatestAt(target, reason)) logTagged(LogLevel::Warning, "gallery", "%s", reason.c_str());
    }

    // The oldest go first; damaged files count, so the folder never grows past the capacity.
    std::vector<int> numbers = numbersPresent(m_folder);
    // The list is sorted, so the index walks from the oldest. With 62 pictures and a capacity of
    // 60, i = 0 and i = 1 are removed, and the loop stops at 62 - 2 = 60.
    for (std::size_t i = 0; numbers.size() - i > m_capacity; ++i) {
        const std::string old = nameOf(numbers[i]);
        fs::remove(m_folder / old, ec);
        if (ec) {
            logTagged(LogLevel::Warning, "gallery", "cannot remove %s: %s", old.c_str(), ec.message().c_str());
            // The picture stays, so its small copy stays too and it is not reported as dropped.
            continue;
        }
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

std::vector<Gallery::Entry> Gallery::list(std::vector<std::string>* skipped) const {
    std::vector<Entry> entries;
    for (int number : numbersPresent(m_folder)) {
        Entry entry;
        entry.number = number;
        entry.name = nameOf(number);
        entry.picture = m_folder / entry.name;
        std::string reason;
        // Only the chunk layout is checked for the full picture, which skips over its data. The
        // small copy below has its checksums verified as well, which means reading all of it.
        if (!isWholePng(entry.picture, false, reason)) {
            logTagged(LogLevel::Warning, "gallery", "%s is left out: %s", entry.name.c_str(), reason.c_str());
            if (skipped) skipped->push_back(entry.name);
            continue;
        }
        const fs::path thumbnail = thumbnailFolder() / entry.name;
        std::error_code ec;
        if (!fs::exists(thumbnail, ec)) {
            logTagged(LogLevel::Warning, "gallery", "%s has no small copy", entry.name.c_str());
        } else if (!isWholePng(thumbnail, true, reason)) {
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
    std::error_code ec;
    // A name that numberOf() accepts has only the prefix, six digits and the suffix, so it holds
    // no folder separator and the path stays inside m_folder.
    if (!number || !fs::is_regular_file(picture, ec)) {
        reason = std::string(name) + " is not a kept picture";
        return false;
    }
    // fs::remove() returns false without an error when the file has already vanished, hence the
    // two reasons.
    if (!fs::remove(picture, ec) || ec) {
        reason = "cannot remove " + picture.string() + ": " + (ec ? ec.message() : std::string("it is gone"));
        return false;
    }
    fs::remove(thumbnailFolder() / std::string(name), ec);
    const std::vector<int> left = numbersPresent(m_folder);
    // Removing 42 while 41 is the highest left repoints the latest file; removing 40 while 42
    // remains leaves it alone.
    if (left.empty() || left.back() < *number) {
        // The newest was removed: the latest file follows the newest whole picture left.
        std::string why;
        if (!pointLatestAtNewest(why)) logTagged(LogLevel::Warning, "gallery", "%s", why.c_str());
    }
    return true;
}

bool Gallery::pointLatestAtNewest(std::string& reason) const {
    const std::vector<Entry> whole = list();
    // list() has already left out damaged pictures and sorts oldest first, so the last entry is
    // the newest whole one.
    if (!whole.empty()) return pointLatestAt(whole.back().picture, reason);
    std::error_code ec;
    fs::remove(m_latest, ec);
    if (ec) {
        reason = "cannot remove " + m_latest.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Walks the chunks from the signature to IEND, holding each declared length against the real file
// size. The picture data is not decompressed, so true means a sound container, not that the image
// decodes.
bool Gallery::isWholePng(const fs::path& path, bool checkSums, std::string& reason) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "cannot be read";
        return false;
    }
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        reason = "cannot be read: " + ec.message();
        return false;
    }
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t signature[8];
    if (!in.read(reinterpret_cast<char*>(signature), 8) || std::memcmp(signature, kSignature, 8) != 0) {
        reason = "not a PNG picture";
        return false;
    }
    // Offset of the next chunk's head, starting just after the 8-byte signature. It is tracked
    // apart from the stream so that it can be compared with the file size.
    std::uintmax_t at = 8;
    bool first = true;
    std::vector<std::uint8_t> data;
    for (;;) {
        std::uint8_t head[8];
        if (!in.read(reinterpret_cast<char*>(head), 8)) {
            reason = "cut short";
            return false;
        }
        const std::uint32_t length = be32(head);
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        // A chunk takes 12 bytes besides its data: length, type and CRC, 4 each. A header chunk of
        // 13 bytes at offset 8 ends at 33, so a file of 30 bytes is cut short. The test comes
        // before the resize below, so a damaged length cannot ask for more memory than about the
        // file's size.
        if (length > 0x7FFFFFFFu || at + 12 + length > size) {
            reason = "cut short";
            return false;
        }
        if (first && (type != "IHDR" || length != 13)) {
            reason = "no header chunk";
            return false;
        }
        first = false;
        if (checkSums) {
            data.resize(length + 4);
            if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) {
                reason = "cut short";
                return false;
            }
            // The checksum covers the type and the data but not the length field, so the type
            // bytes from the head go in first.
            std::uint32_t crc = crcUpdate(0xFFFFFFFFu, head + 4, 4);
            crc = crcUpdate(crc, data.data(), length) ^ 0xFFFFFFFFu;
            if (crc != be32(data.data() + length)) {
                reason = "damaged " + type + " chunk";
                return false;
            }
        } else {
            // Seeking past the end of a file need not fail, so it is the size test above that
            // catches a missing tail. The extra 4 skips the CRC.
            in.seekg(static_cast<std::streamoff>(length) + 4, std::ios::cur);
        }
        at += 12 + length;
        if (type == "IEND") {
            // The end chunk must finish exactly at the file's size; anything after it makes the
            // file count as damaged.
            if (at != size) {
                reason = "bytes after its end";
                return false;
            }
            return true;
        }
    }
}

} // namespace engine
