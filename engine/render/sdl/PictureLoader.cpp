// Picture decoding (SDL_image, then conversion to the renderer's format) on worker threads.
#include "engine/render/sdl/PictureLoader.h"

#include <chrono>

#include <algorithm>

#include <SDL_image.h>

namespace engine {
namespace {
// Opaque or not, and the rectangle of pixels whose alpha is not zero (32-bit surfaces).
void measure(DecodedPicture& picture) {
    SDL_Surface* surface = picture.surface;
    const Uint32 mask = surface->format->Amask;
    if (!mask) {
        picture.opaque = true;
        return;
    }
    if (surface->format->BytesPerPixel != 4 || surface->w <= 0 || surface->h <= 0) return;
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
    picture.contentU0 = static_cast<float>(std::max(0, x0 - 1)) / w;
    picture.contentV0 = static_cast<float>(std::max(0, y0 - 1)) / h;
    picture.contentU1 = static_cast<float>(std::min(surface->w, x1 + 2)) / w;
    picture.contentV1 = static_cast<float>(std::min(surface->h, y1 + 2)) / h;
}

#ifdef __EMSCRIPTEN__
// The page runs on one thread: the main thread decodes between frames' work.
constexpr std::size_t kMostWorkers = 0;
#else
constexpr std::size_t kMostWorkers = 6;
#endif
} // namespace

DecodedPicture::~DecodedPicture() {
    if (surface) SDL_FreeSurface(surface);
}

std::shared_ptr<DecodedPicture> decodePicture(const std::filesystem::path& path, int width, int height, Uint32 format,
                                              bool premultiply) {
    auto picture = std::make_shared<DecodedPicture>();
    SDL_Surface* loaded = IMG_Load(path.string().c_str());
    if (!loaded) {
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
    measure(*picture);
    if (premultiply && !picture->opaque && native->format->Amask &&
        SDL_PremultiplyAlpha(native->w, native->h, format, native->pixels, native->pitch, format, native->pixels,
                             native->pitch) == 0)
        picture->premultiplied = true;
    else if (premultiply && picture->opaque)
        picture->premultiplied = true; // alpha 255 everywhere: the same pixels either way
    return picture;
}

PictureLoader& PictureLoader::instance() {
    static PictureLoader loader;
    return loader;
}

PictureLoader::~PictureLoader() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) worker.join();
}

PictureLoader::Result PictureLoader::request(std::filesystem::path path, int width, int height, Uint32 format,
                                             bool premultiply, std::shared_ptr<const bool> wanted) {
    Job job{std::move(path), width, height, format, premultiply, wanted, {}};
    Result result = job.promise.get_future().share();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_workers.empty() && kMostWorkers > 0) {
            // SDL_image readies its PNG reader on first use, which is not safe from several
            // threads at once: done here, before any worker runs.
            IMG_Init(IMG_INIT_PNG);
            // Leave a core to the main thread, which goes on running frames meanwhile.
            const std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
            const std::size_t count = std::min(kMostWorkers, cores - 1);
            for (std::size_t i = 0; i < count; ++i) m_workers.emplace_back([this] { work(); });
        }
    }
    m_wake.notify_one();
    return result;
}

bool PictureLoader::decodesOnMainThread() { return kMostWorkers == 0; }

bool PictureLoader::decodeNext() {
    Job job;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_jobs.empty()) return false;
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
    }
    if (job.wanted.expired()) job.promise.set_value(std::make_shared<DecodedPicture>());
    else job.promise.set_value(decodePicture(job.path, job.width, job.height, job.format, job.premultiply));
    return true;
}

void PictureLoader::work(double budgetMs) {
    if (!m_workers.empty()) return;
    const Uint64 began = SDL_GetPerformanceCounter();
    const double perMs = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
    while (static_cast<double>(SDL_GetPerformanceCounter() - began) / perMs < budgetMs)
        if (!decodeNext()) return;
}

void PictureLoader::settle(const Result& result) {
    if (!m_workers.empty()) return;
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        if (!decodeNext()) return;
}

void PictureLoader::work() {
    for (;;) {
        Job job;
        bool stopping = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) {
                // Stopping, nothing left. SDL keeps this thread's error text in thread-local
                // storage that only threads SDL made free by themselves.
                lock.unlock();
                SDL_TLSCleanup();
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            stopping = m_stopping;
        }
        if (stopping || job.wanted.expired()) {
            job.promise.set_value(std::make_shared<DecodedPicture>());
            continue;
        }
        job.promise.set_value(decodePicture(job.path, job.width, job.height, job.format, job.premultiply));
    }
}

} // namespace engine
