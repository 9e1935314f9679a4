// Reading a window's frame back from a desktop GL driver without waiting for it: the frame just
// drawn is read into one of the driver's pixel buffers (glReadPixels into a bound
// GL_PIXEL_PACK_BUFFER returns at once; the driver copies once its drawing is done), and a frame
// later, when the drawing and the copy have long finished, the buffer is mapped and its pixels
// copied out. The pixels stay as GL holds them: BGRA, rows bottom-up; the camera's worker turns
// them the right way up. SDL's own read-back waits for the drawing, then flips the rows and
// converts the pixels on the calling thread.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>

#include "engine/render/Renderer.h"

struct SDL_Renderer;

namespace engine {

class GlReadBack {
public:
    // nullptr unless the renderer is SDL's desktop GL one and its driver has pixel buffers.
    static std::unique_ptr<GlReadBack> create(SDL_Renderer* renderer);
    ~GlReadBack();
    GlReadBack(const GlReadBack&) = delete;
    GlReadBack& operator=(const GlReadBack&) = delete;

    // Starts reading the window's frame (width x height, drawn and not presented yet); false
    // when the driver refused (nothing is then pending).
    bool start(int width, int height);
    // Reads started and not finished.
    std::size_t pending() const { return m_reads.size(); }
    // The oldest read's pixels (BGRA, rows bottom-up), waiting for the driver if need be;
    // nullopt when the buffer cannot be mapped.
    std::optional<Image> finishOldest();

    struct Functions; // the GL entry points, looked up once

private:
    GlReadBack(SDL_Renderer* renderer, std::unique_ptr<Functions> gl);
    struct Read {
        unsigned buffer = 0;
        int width = 0, height = 0;
    };
    SDL_Renderer* m_renderer;
    std::unique_ptr<Functions> m_gl;
    std::deque<Read> m_reads;
};

} // namespace engine
