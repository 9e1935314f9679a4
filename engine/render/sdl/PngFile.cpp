// PNG writing and reading with SDL_image.
#include "engine/render/sdl/PngFile.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cstring>

#include "engine/io/AtomicFile.h"

namespace engine {
namespace fs = std::filesystem;

namespace {
// An SDL stream that appends whatever is written to a byte string, so that the encoder's output
// can be written to disk (and every failure seen) by the durable file writer.
SDL_RWops* memorySink(std::string& bytes) {
    SDL_RWops* stream = SDL_AllocRW();
    if (!stream) return nullptr;
    stream->type = SDL_RWOPS_UNKNOWN;
    // The stream only borrows the string, which must therefore outlive it.
    stream->hidden.unknown.data1 = &bytes;
    stream->size = [](SDL_RWops* self) -> Sint64 {
        return static_cast<Sint64>(static_cast<std::string*>(self->hidden.unknown.data1)->size());
    };
    stream->seek = [](SDL_RWops* self, Sint64 offset, int whence) -> Sint64 {
        // Only asking where the end is: the encoder writes straight through.
        auto size = static_cast<Sint64>(static_cast<std::string*>(self->hidden.unknown.data1)->size());
        // The position is always the end of the string, so a move by 0 from the current place or
        // the end answers with the size. Any real move is an error, as write can only append.
        if ((whence == RW_SEEK_CUR || whence == RW_SEEK_END) && offset == 0) return size;
        if (whence == RW_SEEK_SET && offset == size) return size;
        return SDL_SetError("the picture encoder may only write forward");
    };
    stream->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    stream->write = [](SDL_RWops* self, const void* data, size_t size, size_t count) -> size_t {
        // SDL counts in objects of the given size, so size * count bytes are appended but the
        // number of objects is returned.
        static_cast<std::string*>(self->hidden.unknown.data1)->append(static_cast<const char*>(data), size * count);
        return count;
    };
    // Frees the stream alone; the collected bytes stay with the caller.
    stream->close = [](SDL_RWops* self) -> int {
        SDL_FreeRW(self);
        return 0;
    };
    return stream;
}
} // namespace

bool encodePng(const Image& image, std::string& bytes, std::string& reason) {
    bytes.clear();
    // SDL gets a bare pointer and cannot know the buffer's length, so a short one must be stopped
    // here: 2 x 2 pixels need 16 bytes.
    if (image.empty() ||
        image.rgba.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        reason = "the picture is empty";
        return false;
    }
    // The surface uses the image's pixels without copying them, in rows of width * 4 bytes with no
    // padding. The image must stay alive until the surface is freed, and freeing it leaves the
    // pixels alone.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgba.data()), image.width,
                                                              image.height, 32, image.width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        reason = std::string("cannot wrap the pixels: ") + SDL_GetError();
        return false;
    }
    SDL_RWops* sink = memorySink(bytes);
    // The last argument makes SDL_image close the sink, so it is not closed again here. A sink
    // that could not be made counts as a failed save.
    int saved = sink ? IMG_SavePNG_RW(surface, sink, 1) : -1;
    SDL_FreeSurface(surface);
    if (saved != 0 || bytes.empty()) {
        reason = std::string("cannot encode the picture: ") + IMG_GetError();
        return false;
    }
    return true;
}

bool writePngFile(const Image& image, const fs::path& path, std::string& reason) {
    std::string bytes;
    // The whole picture is encoded before the disk is touched, so an encoding failure leaves an
    // existing file as it was.
    if (!encodePng(image, bytes, reason)) return false;
    return AtomicFile::writeFile(path, bytes, reason);
}

std::optional<Image> readPngFile(const fs::path& path, std::string& reason) {
    SDL_Surface* loaded = IMG_Load(path.string().c_str());
    if (!loaded) {
        reason = IMG_GetError();
        return std::nullopt;
    }
    // Files may hold palette, grey or RGB pixels; converting gives the byte order R, G, B, A that
    // Image promises. The result is a new surface, so the loaded one can go at once, even if
    // converting failed.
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
    // Copied row by row because SDL may pad its rows, making pitch larger than width * 4, while
    // Image keeps its rows packed.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(image.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->w) * 4,
                    static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return image;
}

} // namespace engine
