// Picture decoding (SDL_image, then conversion to the renderer's format) on worker threads.
#include "engine/render/sdl/PictureLoader.h"

#include <algorithm>
#include <chrono>

#if defined(__linux__)
#include <sched.h>
#endif

#include <SDL_image.h>

namespace engine {
namespace {
// Opaque or not, and the rectangle of pixels whose alpha is not zero (32-bit surfaces).
void measure(DecodedPicture& picture) {
    // The box starts as the whole picture, so the early returns below leave sizes that agree with
    // the default uv of 0 to 1.
    SDL_Surface* surface = picture.surface;
    picture.contentWidth = surface->w;
    picture.contentHeight = surface->h;
    const Uint32 mask = surface->format->Amask;
    if (!mask) {
        picture.opaque = true;
        return;
    }
    if (surface->format->BytesPerPixel != 4 || surface->w <= 0 || surface->h <= 0) return;
    // The edges start inverted, so the first visible pixel sets all four. If x1 is still -1 after
    // the scan, no pixel was visible.
    int x0 = surface->w, y0 = surface->h, x1 = -1, y1 = -1;
    bool opaque = true;
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                          y * surface->pitch);
        int first = -1, last = -1;
        for (int x = 0; x < surface->w; ++x) {
            const Uint32 alpha = row[x] & mask;
            if (alpha != mask) opaque = false;
            if (!alpha) continue;
            if (first < 0) first = x;
            last = x;
        }
        // A row with nothing visible must not reach the min below: its first of -1 would drag x0
        // out of the picture.
        if (first < 0) continue;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    picture.opaque = opaque;
    if (opaque) return;
    if (x1 < 0) {
        picture.empty = true;
        return;
    }
    const float w = static_cast<float>(surface->w), h = static_cast<float>(surface->h);
    // The far edges are exclusive, hence + 2: one to step past the last visible pixel, one for the
    // margin. In a picture 100 wide with visible columns 10 to 19, the box runs from 9 to 21: uv
    // 0.09 to 0.21, contentWidth 12.
    picture.contentU0 = static_cast<float>(std::max(0, x0 - 1)) / w;
    picture.contentV0 = static_cast<float>(std::max(0, y0 - 1)) / h;
    picture.contentU1 = static_cast<float>(std::min(surface->w, x1 + 2)) / w;
    picture.contentV1 = static_cast<float>(std::min(surface->h, y1 + 2)) / h;
    picture.contentX = std::max(0, x0 - 1);
    picture.contentY = std::max(0, y0 - 1);
    picture.contentWidth = std::min(surface->w, x1 + 2) - picture.contentX;
    picture.contentHeight = std::min(surface->h, y1 + 2) - picture.contentY;
}

constexpr std::size_t kMostWorkers = 6;
} // namespace

DecodedPicture::~DecodedPicture() {
    if (surface) SDL_FreeSurface(surface);
}

std::shared_ptr<DecodedPicture> decodePicture(const std::filesystem::path& path, int width, int height, Uint32 format,
                                              bool premultiply) {
    auto picture = std::make_shared<DecodedPicture>();
    SDL_Surface* loaded = IMG_Load(path.string().c_str());
    if (!loaded) {
        // SDL keeps its error text per thread, so it is copied here, on the thread where the load
        // failed.
        picture->error = std::string("damaged PNG picture: ") + IMG_GetError();
        return picture;
    }
    if (loaded->w != width || loaded->h != height) {
        SDL_FreeSurface(loaded);
        picture->error = "damaged PNG picture: its header and its pixels disagree on the size";
        return picture;
    }
    // In the renderer's own pixel format: drawing then needs no conversion of any pixel.
    SDL_Surface* native = SDL_ConvertSurfaceFormat(loaded, format, 0);
    SDL_FreeSurface(loaded);
    if (!native) {
        picture->error = std::string("picture cannot be converted: ") + SDL_GetError();
        return picture;
    }
    picture->surface = native;
    // Measured before premultiplying because `opaque` decides whether that is needed.
    // Premultiplying changes colours and not alpha, so the box still holds afterwards.
    measure(*picture);
    if (premultiply && !picture->opaque && native->format->Amask &&
        SDL_PremultiplyAlpha(native->w, native->h, format, native->pixels, native->pitch, format, native->pixels,
                             native->pitch) == 0)
        picture->premultiplied = true;
    else if (premultiply && picture->opaque)
        picture->premultiplied = true; // alpha 255 everywhere: the same pixels either way
    return picture;
}

PictureLoader::Pending::~Pending() {
    // `counted` is set only for pictures a worker decoded. The raw loader pointer is followed only
    // while the loader's token lives. giveBack() takes the loader's lock, so a counted result must
    // not lose its last reference while that lock is held.
    if (counted && !loaderAlive.expired()) loader->giveBack(counted);
}

bool PictureLoader::Pending::ready() const {
    std::lock_guard<std::mutex> lock(mutex);
    return stage == Stage::Done;
}

bool PictureLoader::Pending::claim() {
    std::lock_guard<std::mutex> lock(mutex);
    // Test and change happen under one lock, so a single caller gets true and only that caller may
    // run decodeClaimed().
    if (stage != Stage::Queued) return false;
    stage = Stage::Decoding;
    return true;
}

void PictureLoader::Pending::decodeClaimed() {
    // Decoding runs without the lock, so ready() does not block for its length; the lock is taken
    // just to publish the picture and the stage together.
    std::shared_ptr<DecodedPicture> decoded = wanted.expired()
                                                  ? std::make_shared<DecodedPicture>()
                                                  : decodePicture(path, width, height, format, premultiply);
    {
        std::lock_guard<std::mutex> lock(mutex);
        picture = std::move(decoded);
        stage = Stage::Done;
    }
    done.notify_all();
}

std::shared_ptr<DecodedPicture> PictureLoader::Pending::take() {
    // A picture claimed here stays in the loader's queue until claimNext() reaches it and drops
    // it.
    if (claim()) decodeClaimed();
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this] { return stage == Stage::Done; });
    return picture;
}

PictureLoader& PictureLoader::instance() {
    static PictureLoader loader(platformWorkers());
    return loader;
}

PictureLoader::PictureLoader(std::size_t workers) : m_workerLimit(workers) {}

// One core gives 0 workers, 4 give 3, 16 give 6. The test on `cores` also keeps 0 - 1 from
// wrapping to a huge count.
std::size_t PictureLoader::workersFor(std::size_t cores) { return std::min(kMostWorkers, cores > 1 ? cores - 1 : 0); }

std::size_t PictureLoader::usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
#endif
    // hardware_concurrency() may return 0 when the count is unknown; that is taken as one core.
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t PictureLoader::platformWorkers() {
#ifdef __EMSCRIPTEN__
    return 0;
#else
    return workersFor(usableCores());
#endif
}

PictureLoader::~PictureLoader() { stopWorkers(); }

void PictureLoader::stopWorkers() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so that a worker about to wait cannot miss both the flag and the
        // wake-up.
        m_stopping = true;
    }
    m_wake.notify_all();
    // Joined without the lock, since each worker needs it to wake and see the flag.
    for (std::thread& worker : m_workers) worker.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_workers.clear();
    // Cleared so that workers started later do not leave at once.
    m_stopping = false;
}

void PictureLoader::startWorkers() {
    // Every request calls this, so it does nothing once workers exist. With a limit of zero the
    // jobs simply stay queued.
    if (!m_workers.empty() || m_workerLimit == 0) return;
    // SDL_image readies its PNG reader on first use, which is not safe from several threads at
    // once: done here, before any worker runs.
    IMG_Init(IMG_INIT_PNG);
    for (std::size_t i = 0; i < m_workerLimit; ++i) m_workers.emplace_back([this] { work(); });
}

void PictureLoader::setWorkers(std::size_t workers) {
    stopWorkers();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_workerLimit = workers;
    // With nothing queued, the next request starts the new workers.
    if (!m_jobs.empty()) startWorkers();
}

PictureLoader::Result PictureLoader::request(std::filesystem::path path, int width, int height, Uint32 format,
                                             bool premultiply, std::shared_ptr<const bool> wanted) {
    auto pending = std::make_shared<Pending>();
    pending->path = std::move(path);
    pending->width = width;
    pending->height = height;
    pending->format = format;
    pending->premultiply = premultiply;
    // Held weakly, and its value is never read: a caller cancels by letting its last shared_ptr
    // go.
    pending->wanted = wanted;
    pending->loader = this;
    pending->loaderAlive = m_alive;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(pending);
        startWorkers();
    }
    m_wake.notify_one();
    return pending;
}

PictureLoader::Result PictureLoader::claimNext() {
    while (!m_jobs.empty()) {
        Result next = std::move(m_jobs.front());
        m_jobs.pop_front();
        if (next->claim()) return next; // else the main thread took it first
    }
    return nullptr;
}

std::size_t PictureLoader::queued() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t count = 0;
    for (const Result& job : m_jobs) {
        // The order is the loader's lock, then the job's, as in claimNext(). Taking them the other
        // way round anywhere could deadlock.
        std::lock_guard<std::mutex> jobLock(job->mutex);
        if (job->stage == Pending::Stage::Queued) ++count;
    }
    return count;
}

std::size_t PictureLoader::decodeSome(double budgetMs) {
    if (m_workerLimit > 0) return 0;
    const auto start = std::chrono::steady_clock::now();
    std::size_t decoded = 0;
    for (;;) {
        Result job;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            job = claimNext();
        }
        if (!job) break;
        job->decodeClaimed();
        ++decoded;
        // The clock is read after each picture, so the last one may overrun: with a budget of 4 ms
        // and pictures of 3 ms, two are decoded in 6 ms.
        if (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() >= budgetMs)
            break;
    }
    return decoded;
}

void PictureLoader::setAheadLimit(std::size_t bytes) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_aheadLimit = bytes;
    }
    m_wake.notify_all();
}

std::size_t PictureLoader::aheadBytes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_aheadBytes;
}

void PictureLoader::giveBack(std::size_t bytes) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_aheadBytes -= bytes;
    }
    // The returned bytes may make room for more than one waiting worker, so all of them check
    // again.
    m_wake.notify_all();
}

void PictureLoader::work() {
    for (;;) {
        Result job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] {
                // Bytes are added after decoding, so several workers can pass this test together
                // and exceed the limit: with 3 MB held of 4 MB, three workers making 2 MB each
                // bring it to 9 MB.
                return m_stopping || (!m_jobs.empty() && (m_aheadLimit == 0 || m_aheadBytes < m_aheadLimit));
            });
            if (m_stopping) {
                // What nobody has started stays queued, for take() to decode if still needed.
                // SDL keeps this thread's error text in thread-local storage that only threads
                // SDL made free by themselves.
                lock.unlock();
                SDL_TLSCleanup();
                return;
            }
            job = claimNext();
        }
        // take() had already claimed everything in the queue; go back to waiting.
        if (!job) continue;
        job->decodeClaimed();
        std::size_t bytes = 0;
        {
            std::lock_guard<std::mutex> jobLock(job->mutex);
            if (job->picture && job->picture->surface)
                bytes = static_cast<std::size_t>(job->picture->surface->pitch) *
                        static_cast<std::size_t>(job->picture->surface->h);
        }
        // Skipped and undecodable pictures have no surface and count nothing. A 640 x 960 picture
        // with a pitch of 2560 counts 2457600 bytes.
        if (bytes) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_aheadBytes += bytes;
            // The lock ends with this block, before `job` goes: this may be the last reference,
            // and ~Pending() would then take the same lock.
            job->counted = bytes;
        }
    }
}

} // namespace engine
