// Decoding pictures ahead of their first draw. A stage's set-up names every picture it will
// show (the texture cache learns of each one there); decoding them all in the first frame that
// shows them made that frame late. The loader decodes them on a few worker threads instead,
// from the set-up on (as many as leave the main thread a core of those the process may use),
// and the renderer takes the results on the main thread, ahead of the first draw where it can.
// Where the platform has no threads there are no workers: the main thread decodes them between
// frames, a few milliseconds a frame. Workers touch nothing but the file and the pixels they
// make: errors travel back as text and are reported on the main thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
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
    // The same box in pixels (the whole picture unless measured smaller).
    int contentX = 0, contentY = 0, contentWidth = 0, contentHeight = 0;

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
    // One picture queued for decoding. Whoever needs it first gets it: a worker, or the main
    // thread, which decodes a picture no worker has started yet itself rather than wait behind
    // the queue.
    class Pending {
    public:
        ~Pending();
        // Decoded (or skipped), so take() returns at once.
        bool ready() const;
        // The decoded picture: decoded here when nobody has started it, else waited for.
        // The same picture on every call.
        std::shared_ptr<DecodedPicture> take();

    private:
        friend class PictureLoader;
        enum class Stage { Queued, Decoding, Done };
        // Moves a queued picture to decoding on the calling thread; false when someone else has.
        bool claim();
        void decodeClaimed();

        std::filesystem::path path;
        int width = 0, height = 0;
        Uint32 format = 0;
        bool premultiply = false;
        std::weak_ptr<const bool> wanted;
        mutable std::mutex mutex;
        std::condition_variable done;
        Stage stage = Stage::Queued;
        std::shared_ptr<DecodedPicture> picture;
        // What a worker's decoding of it counts against the loader's limit (the loader's lock),
        // given back when this goes: the renderer lets it go once the picture is its own.
        std::size_t counted = 0;
        PictureLoader* loader = nullptr;
        std::weak_ptr<char> loaderAlive;
    };
    using Result = std::shared_ptr<Pending>;

    // The program's loader: its workers (platformWorkers()) start with the first request.
    static PictureLoader& instance();
    // A loader of its own with that many workers; zero: every picture is decoded on the main
    // thread, by decodeSome() between frames or by take() when it is needed.
    explicit PictureLoader(std::size_t workers);
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // How many workers leave the main thread a core of the `cores` the process may run on (at
    // most six: more only wait on the disk).
    static std::size_t workersFor(std::size_t cores);
    // The cores this process may run on (its affinity mask, not the machine's count).
    static std::size_t usableCores();
    // Zero where the platform has no threads, else workersFor(usableCores()).
    static std::size_t platformWorkers();

    // Queues the decoding. `wanted` turns false when nobody needs the picture any more: a
    // picture not started by then is skipped (its result is then an empty picture with no error).
    Result request(std::filesystem::path path, int width, int height, Uint32 format, bool premultiply,
                   std::shared_ptr<const bool> wanted);
    // Main thread, between frames: decodes queued pictures here until `budgetMs` has passed (at
    // least one when any is queued). For a loader without workers; with workers it does nothing.
    // How many it decoded.
    std::size_t decodeSome(double budgetMs);
    std::size_t workerCount() const { return m_workerLimit; }
    // Ends the workers (each after the picture it is decoding) and goes on with `workers`:
    // what is queued stays queued. Zero makes a threaded platform decode as one without threads.
    void setWorkers(std::size_t workers);
    // Pictures queued that nobody has started.
    std::size_t queued();
    // The workers start no picture while the pictures they have decoded and nobody has let go
    // of yet hold `bytes` or more (0: no limit, the default). A GL window sets one: its driver
    // keeps a copy of every texture, and a scene's pictures all decoded ahead at once, waiting
    // beside those copies for their turn to be uploaded, made the peak of every scene change.
    void setAheadLimit(std::size_t bytes);
    // The bytes of the pictures the workers have decoded that nobody has let go of.
    std::size_t aheadBytes();

private:
    void work();
    void giveBack(std::size_t bytes);
    void startWorkers(); // lock held
    void stopWorkers();
    // The oldest queued picture nobody has claimed, claimed; nullptr when none. Lock held.
    Result claimNext();

    std::size_t m_workerLimit = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Result> m_jobs;
    std::vector<std::thread> m_workers;
    bool m_stopping = false;
    std::size_t m_aheadLimit = 0, m_aheadBytes = 0;
    std::shared_ptr<char> m_alive = std::make_shared<char>(0); // what a Pending that outlives this sees
};

} // namespace engine
