// A picture file known to the engine: its name, resolved path and size. The pixels belong to
// the render backend, which decodes them when first drawn. Sprites share textures through the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/base/Ref.h"

namespace engine {

class Texture : public Ref {
public:
    Texture(std::string name, std::filesystem::path path, int width, int height)
        : m_name(std::move(name)), m_path(std::move(path)), m_width(width), m_height(height) {}
    ~Texture() override;

    const std::string& name() const { return m_name; }
    const std::filesystem::path& path() const { return m_path; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // The backend's decoded copy (e.g. a device texture), created on first draw.
    void* backendHandle() const { return m_backendHandle; }
    void setBackendHandle(void* handle, std::function<void(void*)> destroy) {
        m_backendHandle = handle;
        m_destroyHandle = std::move(destroy);
    }

private:
    std::string m_name;
    std::filesystem::path m_path;
    int m_width = 0, m_height = 0;
    void* m_backendHandle = nullptr;
    std::function<void(void*)> m_destroyHandle;
};

// The limits of pictures (docs/asset-limits.md), far above the game's own: its largest picture is
// 640 x 960, and a run through every stage holds at most 22 MB of pictures decoded in the cache.
inline constexpr int kMaxPictureSide = 4096;
// Decoded size (4 bytes a pixel) of all the pictures the cache holds at once.
inline constexpr std::size_t kMaxCachedPictureBytes = std::size_t{256} << 20;

// A picture that cannot be drawn: an asset error (which ends a desktop run with exit code 4) for
// the game's own files, but only a log line, once per file, for a picture of the writable
// folder (the child's pictures in the book are hers, not assets: left out, never a reason to stop).
void reportPictureProblem(std::string_view name, std::string_view reason);

class TextureCache {
public:
    static TextureCache& instance();

    // The texture for a picture file name, loaded once; nullptr (and an asset error) when the
    // file is missing or not a PNG, is wider or taller than kMaxPictureSide, or would bring the
    // cache past kMaxCachedPictureBytes (after dropping the textures nobody holds).
    Texture* get(std::string_view name);
    // Drops every texture no sprite holds any more.
    void purgeUnused();
    // A scene change is over (the scene left behind is gone): drops every texture nobody holds
    // that nobody has asked the cache for since the change before, so a scene's pictures do not
    // stay decoded (and, in a GL window, in the driver's memory) for the rest of the run. What
    // the scene now showing named ahead while the one before ran is kept. How many it dropped.
    std::size_t dropLeftBehind();
    // Drops the cache's hold on every texture (textures in use live on with their sprites).
    void removeAll();
    std::size_t size() const { return m_textures.size(); }
    // The decoded size of the pictures the cache holds, 4 bytes a pixel.
    std::size_t decodedBytes() const { return m_decodedBytes; }

    // Told of every texture the cache makes, right then (a backend starts decoding it ahead of
    // its first draw); an empty function stops that.
    void setOnCreated(std::function<void(Texture&)> onCreated) { m_onCreated = std::move(onCreated); }
    // Whether the texture can be drawn now without decoding its picture in the frame: the
    // backend's answer (a backend that decodes ahead on other threads says no until that is
    // done), else yes. A game may show something else meanwhile.
    static bool isDecoded(const Texture& texture) { return !decodedProbe() || decodedProbe()(texture); }
    static void setDecodedProbe(std::function<bool(const Texture&)> probe) { decodedProbe() = std::move(probe); }

private:
    struct Entry {
        RefPtr<Texture> texture;
        std::uint64_t askedIn = 0; // the scene change (m_changes) during which it was last asked for
    };
    // Drops the entry's texture when nobody else holds it and `drop` says so.
    template <typename Drop>
    std::size_t dropUnused(Drop drop);
    std::unordered_map<std::string, Entry> m_textures;
    std::size_t m_decodedBytes = 0;
    std::uint64_t m_changes = 0;
    std::function<void(Texture&)> m_onCreated;
    // Static, kept in the header: the director asks it without the cache itself.
    static std::function<bool(const Texture&)>& decodedProbe() {
        static std::function<bool(const Texture&)> probe;
        return probe;
    }
};

// Reads the width and height from a PNG file's header, as the header gives them (also past the
// limits); false when it is not a PNG or a side is 0.
bool readPngSize(const std::filesystem::path& path, std::uint32_t& width, std::uint32_t& height);

} // namespace engine
