// Texture records and the shared texture cache.
#include "engine/render/Texture.h"

#include <array>
#include <cstring>
#include <fstream>

#include "engine/base/AssetErrors.h"
#include "engine/io/FileUtils.h"

namespace engine {

Texture::~Texture() {
    if (m_backendHandle && m_destroyHandle) m_destroyHandle(m_backendHandle);
}

TextureCache& TextureCache::instance() {
    static TextureCache cache;
    return cache;
}

bool readPngSize(const std::filesystem::path& path, int& width, int& height) {
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 24> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return false;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(header.data(), signature, 8) != 0) return false;
    if (std::memcmp(header.data() + 12, "IHDR", 4) != 0) return false;
    auto be32 = [&](int at) {
        return (std::uint32_t(header[at]) << 24) | (std::uint32_t(header[at + 1]) << 16) |
               (std::uint32_t(header[at + 2]) << 8) | std::uint32_t(header[at + 3]);
    };
    std::uint32_t w = be32(16), h = be32(20);
    if (w == 0 || h == 0 || w > 16384 || h > 16384) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

Texture* TextureCache::get(std::string_view name) {
    auto it = m_textures.find(std::string(name));
    if (it != m_textures.end()) return it->second.get();
    auto path = FileUtils::instance().resolve(name);
    if (!path) {
        AssetErrors::report(name, "picture file not found");
        return nullptr;
    }
    int width = 0, height = 0;
    if (!readPngSize(*path, width, height)) {
        AssetErrors::report(name, "not a readable PNG picture");
        return nullptr;
    }
    auto* texture = new Texture(std::string(name), *path, width, height);
    m_textures.emplace(std::string(name), RefPtr<Texture>(texture));
    texture->release(); // the cache's RefPtr holds it now
    if (m_onCreated) m_onCreated(*texture);
    return texture;
}

void TextureCache::purgeUnused() {
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->second->referenceCount() == 1) it = m_textures.erase(it);
        else ++it;
    }
}

void TextureCache::removeAll() { m_textures.clear(); }

} // namespace engine
