// Reading a window's frame back from a desktop GL driver without waiting for it: the frame just
// drawn is read into one of the driver's pixel buffers (glReadPixels into a bound
// GL_PIXEL_PACK_BUFFER returns at once; the driver copies once its drawing is done), and a frame
// later, when the drawing and the copy have long finished, the buffer is mapped and the camera's
// worker reads the pixels straight from it, while the buffer stays mapped (legal while GL does not
// use that buffer: each read has its own); the main thread unmaps and deletes it once the worker
// is done. The pixels stay as GL holds them: BGRA, rows bottom-up; the worker turns them the
// right way up. SDL's own read-back waits for the drawing, then flips the rows and converts the
// pixels on the calling thread.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "engine/render/CaptureWriter.h"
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
    // The oldest read's buffer mapped, waiting for the driver if need be: its pixels (BGRA, rows
    // bottom-up) for any thread to read until `release` runs, on this thread, with the context
    // current (a release after this object has gone does nothing: its buffers went with it);
    // nullopt when the buffer cannot be mapped.
    std::optional<BorrowedPixels> mapOldest();
    // Buffers mapped and not released yet.
    std::size_t mapped() const { return m_mapped.size(); }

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
    std::vector<unsigned> m_mapped;
    std::shared_ptr<char> m_alive = std::make_shared<char>(0); // the releases' check that this is still here
    void release(unsigned buffer);
};

} // namespace engine
