// PNG writing and reading with SDL_image.
#include "engine/render/sdl/PngFile.h"

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <system_error>

namespace engine {
namespace fs = std::filesystem;

bool writePngFile(const Image& image, const fs::path& path, std::string& reason) {
    if (image.empty() || image.rgba.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        reason = "the picture is empty";
        return false;
    }
    if (path.filename().empty()) {
        reason = "no file name in " + path.string();
        return false;
    }
    std::error_code ec;
    fs::path folder = path.parent_path();
    if (!folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec) {
            reason = "cannot make the folder " + folder.string() + ": " + ec.message();
            return false;
        }
    }
    static std::atomic<unsigned> counter{0};
    fs::path temporary = folder / ("." + path.filename().string() + ".part-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(counter++));

    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgba.data()), image.width,
                                                              image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        reason = std::string("cannot wrap the pixels: ") + SDL_GetError();
        return false;
    }
    int saved = IMG_SavePNG(surface, temporary.string().c_str());
    SDL_FreeSurface(surface);
    if (saved != 0) {
        reason = "cannot write " + temporary.string() + ": " + IMG_GetError();
        fs::remove(temporary, ec);
        return false;
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        reason = "cannot rename the picture to " + path.string() + ": " + ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

std::optional<Image> readPngFile(const fs::path& path, std::string& reason) {
    SDL_Surface* loaded = IMG_Load(path.string().c_str());
    if (!loaded) {
        reason = IMG_GetError();
        return std::nullopt;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        reason = SDL_GetError();
        return std::nullopt;
    }
    Image image;
    image.width = rgba->w;
    image.height = rgba->h;
    image.rgba.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(image.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->w) * 4,
                    static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return image;
}

} // namespace engine
