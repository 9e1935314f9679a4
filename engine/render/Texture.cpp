// Texture records and the shared texture cache.
#include "engine/render/Texture.h"

#include <array>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "engine/base/AssetErrors.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"

namespace engine {

// Keeps one shared record for each picture name and limits what those records would cost once
// decoded; only PNG headers are read here, not pixels. A lookup resolves the name, reads the size,
// checks it against the limits and only then creates the record and tells the creation hook. The
// byte total must move together with the map: raised on insertion, lowered on a drop, zeroed on a
// full clear. A destroyed texture passes its backend handle to the stored destroy function, which
// must still be callable when the last reference goes.
Texture::~Texture() {
    if (m_backendHandle && m_destroyHandle) m_destroyHandle(m_backendHandle);
}

TextureCache& TextureCache::instance() {
    static TextureCache cache;
    return cache;
}

bool readPngSize(const std::filesystem::path& path, std::uint32_t& width, std::uint32_t& height) {
    std::ifstream in(path, std::ios::binary);
    // 24 bytes reach just past the height: signature 0-7, chunk length 8-11, chunk type 12-15,
    // width 16-19, height 20-23. A shorter file fails the read.
    std::array<unsigned char, 24> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return false;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(header.data(), signature, 8) != 0) return false;
    if (std::memcmp(header.data() + 12, "IHDR", 4) != 0) return false;
    // PNG stores integers high byte first: 00 00 02 80 gives 2 * 256 + 128 = 640 on any machine.
    auto be32 = [&](int at) {
        return (std::uint32_t(header[at]) << 24) | (std::uint32_t(header[at + 1]) << 16) |
               (std::uint32_t(header[at + 2]) << 8) | std::uint32_t(header[at + 3]);
    };
    width = be32(16);
    height = be32(20);
    return width != 0 && height != 0;
}

void reportPictureProblem(std::string_view name, std::string_view reason) {
    const std::string writable = FileUtils::instance().writableFolder().string();
    // The character after the prefix must be a separator, so with the folder "/data/save" the name
    // "/data/save2/a.png" does not count as inside it. The length test comes first and keeps that
    // index in range.
    const bool ours = name.size() > writable.size() && name.substr(0, writable.size()) == writable &&
                      (name[writable.size()] == '/' || writable.back() == '/');
    if (!ours) {
        AssetErrors::report(name, reason);
        return;
    }
    static std::set<std::string, std::less<>> said;
    if (!said.insert(std::string(name)).second) return;
    logTagged(LogLevel::Warning, "picture", "%.*s is not shown: %.*s", static_cast<int>(name.size()), name.data(),
              static_cast<int>(reason.size()), reason.data());
}

namespace {
std::size_t decodedSize(std::uint32_t width, std::uint32_t height) { return std::size_t{width} * height * 4; }
// Adding half a megabyte before the shift rounds to nearest: 640 x 960 is 2457600 bytes, shown as
// "2 MB".
std::string megabytes(std::size_t bytes) { return std::to_string((bytes + (1u << 19)) >> 20) + " MB"; }
} // namespace

Texture* TextureCache::get(std::string_view name) {
    auto it = m_textures.find(std::string(name));
    if (it != m_textures.end()) {
        // A hit renews the stamp, so the texture survives the next dropLeftBehind even if nobody
        // holds it yet.
        it->second.askedIn = m_changes;
        return it->second.texture.get();
    }
    auto path = FileUtils::instance().resolve(name);
    if (!path) {
        reportPictureProblem(name, "picture file not found");
        return nullptr;
    }
    std::uint32_t width = 0, height = 0;
    if (!readPngSize(*path, width, height)) {
        reportPictureProblem(name, "not a readable PNG picture");
        return nullptr;
    }
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        reportPictureProblem(name, "picture " + size + " is over the limit of " + std::to_string(kMaxPictureSide) +
                                       " on a side");
        return nullptr;
    }
    const std::size_t bytes = decodedSize(width, height);
    if (m_decodedBytes + bytes > kMaxCachedPictureBytes) purgeUnused();
    // Tested again because the purge may have lowered the total. The limit itself is allowed: four
    // pictures of 4096 x 4096 take 64 MB each and fill the 256 MB exactly.
    if (m_decodedBytes + bytes > kMaxCachedPictureBytes) {
        reportPictureProblem(name, "picture " + size + " (" + megabytes(bytes) +
                                       " decoded) would bring the pictures in use to " +
                                       megabytes(m_decodedBytes + bytes) + ", over the texture cache's limit of " +
                                       megabytes(kMaxCachedPictureBytes));
        return nullptr;
    }
    auto* texture = new Texture(std::string(name), *path, static_cast<int>(width), static_cast<int>(height));
    m_textures.emplace(std::string(name), Entry{RefPtr<Texture>(texture), m_changes});
    texture->release(); // the cache's RefPtr holds it now
    m_decodedBytes += bytes;
    if (m_onCreated) m_onCreated(*texture);
    return texture;
}

template <typename Drop>
std::size_t TextureCache::dropUnused(Drop drop) {
    std::size_t dropped = 0;
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        const Texture& texture = *it->second.texture;
        // A count of 1 means the map's own reference is the last one.
        if (texture.referenceCount() == 1 && drop(it->second)) {
            // The size must be read before the erase, which destroys the texture this reference
            // points to.
            m_decodedBytes -= decodedSize(static_cast<std::uint32_t>(texture.width()),
                                          static_cast<std::uint32_t>(texture.height()));
            it = m_textures.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    return dropped;
}

void TextureCache::purgeUnused() {
    dropUnused([](const Entry&) { return true; });
}

std::size_t TextureCache::dropLeftBehind() {
    // The old count is kept for comparing while new requests get the next one. With m_changes at
    // 3, entries stamped 3 stay, those stamped 2 or less go if unheld, and later lookups stamp 4.
    const std::uint64_t before = m_changes++;
    return dropUnused([before](const Entry& entry) { return entry.askedIn < before; });
}

void TextureCache::removeAll() {
    m_textures.clear();
    m_decodedBytes = 0;
}

} // namespace engine
