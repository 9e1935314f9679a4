// Decoding pictures ahead of their first draw. A stage's set-up names every picture it will
// show (the texture cache learns of each one there); decoding them all in the first frame that
// shows them made that frame late. The loader decodes them on a few worker threads instead,
// from the set-up on, and the renderer joins the result on the main thread when it first draws
// the picture (by then it is usually long done). Workers touch nothing but the file and the
// pixels they make: errors travel back as text and are reported on the main thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

namespace engine {

// A decoded picture in 32-bit ARGB (premultiplied when asked), and what the renderer wants to
// know of it: whether every pixel is opaque, and the rectangle of pixels that are not fully
// transparent (with a pixel of margin), in uv.
struct DecodedPicture {
    SDL_Surface* surface = nullptr; // owned; nullptr when the picture does not decode
    std::string error;              // why it does not decode
    bool premultiplied = false;
    bool opaque = false;
    bool empty = false; // every pixel fully transparent
    float contentU0 = 0, contentV0 = 0, contentU1 = 1, contentV1 = 1;

    DecodedPicture() = default;
    DecodedPicture(const DecodedPicture&) = delete;
    DecodedPicture& operator=(const DecodedPicture&) = delete;
    ~DecodedPicture();
};

// Decodes the PNG file at `path`, which must be width x height, into `format` (a 32-bit format
// with alpha; the renderer's own); premultiplies the colours by alpha when asked. Any thread.
std::shared_ptr<DecodedPicture> decodePicture(const std::filesystem::path& path, int width, int height, Uint32 format,
                                              bool premultiply);

class PictureLoader {
public:
    using Result = std::shared_future<std::shared_ptr<DecodedPicture>>;

    // The program's loader; its workers start with the first request.
    static PictureLoader& instance();
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Queues the decoding; the result is ready once a worker has done it. `wanted` turns false
    // when nobody needs the picture any more: a worker that has not started it yet skips it
    // (its result is then an empty picture with no error).
    Result request(std::filesystem::path path, int width, int height, Uint32 format, bool premultiply,
                   std::shared_ptr<const bool> wanted);
    std::size_t workerCount() const { return m_workers.size(); }

    // Where there are no threads (the browser), the queue is worked on the main thread: a little
    // in every frame, and at once for a picture that is about to be drawn.
    static bool decodesOnMainThread();
    // Decodes queued pictures, oldest first, for at most about `budgetMs`.
    void work(double budgetMs);
    // Decodes queued pictures, oldest first, until `result` is ready (no wait with workers).
    void settle(const Result& result);

private:
    PictureLoader() = default;
    struct Job {
        std::filesystem::path path;
        int width = 0, height = 0;
        Uint32 format = 0;
        bool premultiply = false;
        std::weak_ptr<const bool> wanted;
        std::promise<std::shared_ptr<DecodedPicture>> promise;
    };
    void work();
    // Takes the oldest job and decodes it; false when there is none.
    bool decodeNext();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::vector<std::thread> m_workers;
    bool m_stopping = false;
};

} // namespace engine
