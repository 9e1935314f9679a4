// Keeping the store's files in the page's synchronous storage.
#include "engine/web/WebStorage.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/base/Log.h"
#include "engine/web/WebPage.h"

namespace engine::web {
namespace {
// The store and its write-ahead log: together they are the store (the shared-memory index is
// made again on opening).
constexpr const char* kStoreParts[] = {"", "-wal"};

// The low byte goes first whatever the machine's own byte order: 258 becomes 2, 1 and six zero
// bytes.
void putNumber(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}
bool takeNumber(const std::string& in, std::size_t& at, std::uint64_t& value) {
    // With `at` past the end the unsigned subtraction wraps to a huge number, so the second test
    // is what refuses that case.
    if (in.size() - at < 8 || at > in.size()) return false;
    value = 0;
    // Without the cast through unsigned char, a byte of 0x80 or more could be sign-extended and
    // set all the higher bits.
    for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    at += 8;
    return true;
}

bool readWhole(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}
} // namespace

// Lengths stand before the data, so names and bytes may hold any value, zeros included. One file
// named "-wal" with 3 bytes packs to 10 + 8 + 8 + 4 + 8 + 3 = 41 bytes.
std::string WebStorage::pack(const std::vector<File>& files) {
    std::string out = "SALONKEEP1";
    putNumber(out, files.size());
    for (const File& file : files) {
        putNumber(out, file.name.size());
        out += file.name;
        putNumber(out, file.bytes.size());
        out += file.bytes;
    }
    return out;
}

// On false, `files` may still hold the entries read before the damage, so a caller must not use it
// then.
bool WebStorage::unpack(const std::string& packed, std::vector<File>& files) {
    files.clear();
    const std::string magic = "SALONKEEP1";
    if (packed.compare(0, magic.size(), magic) != 0) return false;
    std::size_t at = magic.size();
    std::uint64_t count = 0;
    if (!takeNumber(packed, at, count) || count > 16) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t size = 0;
        File file;
        // Comparing with what remains, rather than adding `size` to `at`, keeps a huge damaged
        // length from overflowing.
        if (!takeNumber(packed, at, size) || size > packed.size() - at) return false;
        file.name = packed.substr(at, size);
        at += size;
        if (!takeNumber(packed, at, size) || size > packed.size() - at) return false;
        file.bytes = packed.substr(at, size);
        at += size;
        // Only the store's own names: nothing kept can name another file.
        bool known = false;
        for (const char* part : kStoreParts) known = known || file.name == part;
        if (!known) return false;
        files.push_back(std::move(file));
    }
    // Bytes left over after the last file also count as damage.
    return at == packed.size();
}

// The paths follow the order of kStoreParts; keepStore pairs the two by index.
std::vector<std::filesystem::path> WebStorage::storeFiles() const {
    std::vector<std::filesystem::path> paths;
    for (const char* part : kStoreParts) paths.push_back(m_folder / (m_storeFileName + part));
    return paths;
}

void WebStorage::open(const std::filesystem::path& folder, const std::string& name, const std::string& storeFileName) {
    m_folder = folder;
    m_key = "salon-store:" + name;
    m_storeFileName = storeFileName;
    std::string packed;
    // The key is already set here, so a first run with nothing kept can still be kept later.
    if (!readKept(m_key, packed)) return;
    std::vector<File> files;
    if (!unpack(packed, files)) {
        logTagged(LogLevel::Warning, "store", "the kept copy of the store is damaged; the database's copy is used");
        return;
    }
    // The kept copy is the newest: what the database holds may be a moment older.
    const auto paths = storeFiles();
    // Both parts go, even one the kept copy lacks: an old log left beside a newer store would not
    // belong to it.
    for (std::size_t i = 0; i < paths.size(); ++i) std::remove(paths[i].c_str());
    for (const File& file : files) {
        std::ofstream out(folder / (storeFileName + file.name), std::ios::binary | std::ios::trunc);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
    }
    // Writing the files gave them new times; this records them in m_seen, so an unchanged store is
    // not packed again at the next call.
    keepStore();
}

void WebStorage::keepStore() {
    if (m_key.empty()) return;
    const auto paths = storeFiles();
    std::vector<Seen> now(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        struct stat info {};
        if (::stat(paths[i].c_str(), &info) == 0) {
            now[i].present = true;
            now[i].size = static_cast<std::uintmax_t>(info.st_size);
            now[i].modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        }
    }
    // m_seen starts empty and `now` has two entries, so the first call never stops here.
    if (now == m_seen) return;
    std::vector<File> files;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!now[i].present) continue;
        File file{kStoreParts[i], {}};
        // m_seen stays as it was, so the next call tries again.
        if (!readWhole(paths[i], file.bytes)) return;
        files.push_back(std::move(file));
    }
    // With no store on disk, the kept copy is left alone rather than replaced by an empty one.
    if (files.empty()) {
        m_seen = now;
        return;
    }
    std::string reason;
    if (!keepSynchronously(m_key, pack(files), reason)) {
        if (!m_refusalLogged)
            logTagged(LogLevel::Warning, "store", "the browser's storage did not keep the store: %s", reason.c_str());
        m_refusalLogged = true;
        // m_seen is not updated, so each later call retries even if the files do not change again.
        return;
    }
    m_refusalLogged = false;
    m_seen = now;
}

} // namespace engine::web
