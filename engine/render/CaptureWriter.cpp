// The capture job and its two runners.
#include "engine/render/CaptureWriter.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#ifndef __EMSCRIPTEN__
#include <thread>
#endif

#include "engine/base/Log.h"
#include "engine/base/ThreadPriority.h"
#include "engine/render/ImageShrink.h"

namespace engine {

struct CaptureWriter::State {
    WriteFile write;
    Runner runner = Runner::Worker;
    std::function<void()> threadEnd;
    mutable std::mutex mutex;
    std::condition_variable wake;     // a job queued, or stopping
    std::condition_variable finished; // a job done
    std::deque<std::unique_ptr<CaptureJob>> queued;
    std::deque<std::unique_ptr<CaptureJob>> done;
    std::vector<std::function<void()>> releases; // of borrowed pixels read, for the main thread
    bool running = false;                        // the worker holds a job
    bool stopping = false;
#ifndef __EMSCRIPTEN__
    std::thread worker;
#endif

    void work() {
        lowerThisThreadToBackground();
        for (;;) {
            std::unique_ptr<CaptureJob> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return stopping || !queued.empty(); });
                if (queued.empty()) break;
                job = std::move(queued.front());
                queued.pop_front();
                running = true;
            }
            run(*job, write, [this](CaptureJob& read) {
                std::lock_guard<std::mutex> lock(mutex);
                releases.push_back(std::move(read.borrowed.release));
            });
            {
                std::lock_guard<std::mutex> lock(mutex);
                done.push_back(std::move(job));
                running = false;
            }
            finished.notify_all();
        }
        if (threadEnd) threadEnd();
    }

    // Main thread: the job queued (the worker started with the first).
    void queue(std::unique_ptr<CaptureJob> job) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queued.push_back(std::move(job));
#ifndef __EMSCRIPTEN__
            if (runner == Runner::Worker && !worker.joinable()) worker = std::thread([this] { work(); });
#endif
        }
        wake.notify_one();
    }

    // Main thread, the inline runner: the oldest queued job, run here.
    bool runOneInline() {
        std::unique_ptr<CaptureJob> job;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (queued.empty()) return false;
            job = std::move(queued.front());
            queued.pop_front();
        }
        run(*job, write);
        std::lock_guard<std::mutex> lock(mutex);
        done.push_back(std::move(job));
        return true;
    }

    // Main thread: borrowed pixels the runner has read are let go.
    void release() {
        std::vector<std::function<void()>> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(releases);
        }
        for (auto& release : taken)
            if (release) release();
    }

    std::deque<std::unique_ptr<CaptureJob>> takeDone() {
        release();
        std::lock_guard<std::mutex> lock(mutex);
        std::deque<std::unique_ptr<CaptureJob>> taken;
        taken.swap(done);
        return taken;
    }
};

namespace {
// One pixel made opaque RGBA from RGBA or BGRA bytes.
inline void opaquePixel(std::uint8_t* out, const std::uint8_t* in, bool bgra) {
    const std::uint8_t r = bgra ? in[2] : in[0], g = in[1], b = bgra ? in[0] : in[2];
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = 255; // the screen has no transparency, whatever the frame's alpha was
}

// The pixels copied out of `in` the right way up and made opaque RGBA: one pass, each read once.
void opaqueRgbaFrom(const std::uint8_t* in, std::uint8_t* out, int width, int height, bool bgra, bool bottomUp) {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = in + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * row;
        std::uint8_t* to = out + static_cast<std::size_t>(y) * row;
        for (std::size_t i = 0; i < row; i += 4) opaquePixel(to + i, from + i, bgra);
    }
}

// The same in the image's own pixels: rows turned in pairs, each pixel of the pair converted on
// the way, so the pixels are gone over once.
void opaqueRgbaInPlace(Image& image, bool bgra, bool bottomUp) {
    std::uint8_t* p = image.rgba.data();
    const std::size_t whole = static_cast<std::size_t>(std::max(0, image.width)) *
                              static_cast<std::size_t>(std::max(0, image.height)) * 4;
    if (!bottomUp || image.width <= 0 || image.rgba.size() < whole) {
        const std::size_t size = image.rgba.size() / 4 * 4;
        for (std::size_t i = 0; i < size; i += 4) opaquePixel(p + i, p + i, bgra);
        return;
    }
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    int top = 0, bottom = image.height - 1;
    for (; top < bottom; ++top, --bottom) {
        std::uint8_t* upper = p + static_cast<std::size_t>(top) * row;
        std::uint8_t* lower = p + static_cast<std::size_t>(bottom) * row;
        for (std::size_t i = 0; i < row; i += 4) {
            std::uint8_t kept[4];
            std::copy(upper + i, upper + i + 4, kept);
            opaquePixel(upper + i, lower + i, bgra);
            opaquePixel(lower + i, kept, bgra);
        }
    }
    if (top == bottom) {
        std::uint8_t* middle = p + static_cast<std::size_t>(top) * row;
        for (std::size_t i = 0; i < row; i += 4) opaquePixel(middle + i, middle + i, bgra);
    }
    // Whole pixels past the rows are converted too, as before (a short last word is left).
    for (std::size_t i = whole; i + 4 <= image.rgba.size(); i += 4) opaquePixel(p + i, p + i, bgra);
}

void handBack(std::deque<std::unique_ptr<CaptureJob>> jobs) {
    for (auto& job : jobs) {
        // Logging reaches the trace, which only the main thread writes.
        if (!job->warning.empty()) logTagged(LogLevel::Warning, "capture", "%s", job->warning.c_str());
        Capture::finish(job->request, job->ok, job->detail);
    }
}
} // namespace

CaptureWriter::Runner CaptureWriter::platformRunner() {
#ifdef __EMSCRIPTEN__
    return Runner::Inline;
#else
    return Runner::Worker;
#endif
}

CaptureWriter::CaptureWriter(WriteFile write, Runner runner, std::function<void()> threadEnd)
    : m_state(std::make_shared<State>()) {
    m_state->write = std::move(write);
#ifdef __EMSCRIPTEN__
    runner = Runner::Inline;
#endif
    m_state->runner = runner;
    m_state->threadEnd = std::move(threadEnd);
}

CaptureWriter::~CaptureWriter() {
    finishAll();
#ifndef __EMSCRIPTEN__
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    if (m_state->worker.joinable()) m_state->worker.join();
#endif
}

CaptureWriter::Runner CaptureWriter::runner() const { return m_state->runner; }

namespace {
std::unique_ptr<CaptureJob> jobFor(Capture::Request request, PixelOrder order, RowOrder rows) {
    auto job = std::make_unique<CaptureJob>();
    job->request = std::move(request);
    job->order = order;
    job->rows = rows;
    return job;
}
} // namespace

void CaptureWriter::submit(Capture::Request request, Image pixels, PixelOrder order, RowOrder rows) {
    auto job = jobFor(std::move(request), order, rows);
    job->pixels = std::move(pixels);
    m_state->queue(std::move(job));
}

void CaptureWriter::submitBorrowed(Capture::Request request, BorrowedPixels pixels, PixelOrder order, RowOrder rows) {
    auto job = jobFor(std::move(request), order, rows);
    job->borrowed = std::move(pixels);
    m_state->queue(std::move(job));
}

void CaptureWriter::submitDrawing(Capture::Request request, std::function<bool(Image&)> draw, PixelOrder order) {
    auto job = std::make_unique<CaptureJob>();
    job->request = std::move(request);
    job->draw = std::move(draw);
    job->order = order;
    m_state->queue(std::move(job));
}

void CaptureWriter::poll() {
    if (m_state->runner == Runner::Inline) m_state->runOneInline();
    handBack(m_state->takeDone());
}

void CaptureWriter::finishAll() {
    if (m_state->runner == Runner::Inline) {
        while (m_state->runOneInline()) {}
    } else {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->finished.wait(lock, [this] { return m_state->queued.empty() && !m_state->running; });
    }
    handBack(m_state->takeDone());
}

std::size_t CaptureWriter::unfinished() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->queued.size() + m_state->done.size() + (m_state->running ? 1 : 0);
}

void CaptureWriter::run(CaptureJob& job, const WriteFile& write, const std::function<void(CaptureJob&)>& read) {
    if (job.draw) {
        const bool drawn = job.draw(job.pixels);
        job.draw = nullptr; // what it holds (the scene's pictures) goes now
        if (!drawn) {
            job.ok = false;
            job.detail = "cannot draw the picture";
            return;
        }
    }
    const bool bgra = job.order == PixelOrder::Bgra;
    const bool bottomUp = job.rows == RowOrder::BottomUp;
    if (job.borrowed.data || job.borrowed.release) {
        const BorrowedPixels& from = job.borrowed;
        if (from.data && from.width > 0 && from.height > 0) {
            job.pixels.width = from.width;
            job.pixels.height = from.height;
            job.pixels.rgba.resize(static_cast<std::size_t>(from.width) * static_cast<std::size_t>(from.height) * 4);
            opaqueRgbaFrom(from.data, job.pixels.rgba.data(), from.width, from.height, bgra, bottomUp);
        }
        job.borrowed.data = nullptr;
        if (read) read(job);
        else if (job.borrowed.release) job.borrowed.release();
        job.borrowed.release = nullptr;
    } else {
        opaqueRgbaInPlace(job.pixels, bgra, bottomUp);
    }
    job.rows = RowOrder::TopDown;
    job.order = PixelOrder::Rgba;
    Image& image = job.pixels;
    std::string reason;
    if (!write(image, job.request.path, reason)) {
        job.ok = false;
        job.detail = reason;
        return;
    }
    if (!job.request.thumbnailPath.empty()) {
        const Image small = shrinkToFit(image, job.request.thumbnailWidth, job.request.thumbnailHeight);
        if (!write(small, job.request.thumbnailPath, reason))
            job.warning = "no small copy of " + job.request.fileName + ": " + reason;
    }
    if (job.request.afterWrite) {
        LogHold hold; // the trace is the main thread's: the lines wait for the outcome
        job.request.afterWrite();
        job.request.afterWrite = nullptr;
        job.request.heldLog = hold.take();
    }
    job.ok = true;
    job.detail = job.request.path.string();
}

} // namespace engine
