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
    bool running = false; // the worker holds a job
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
            run(*job, write);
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

    std::deque<std::unique_ptr<CaptureJob>> takeDone() {
        std::lock_guard<std::mutex> lock(mutex);
        std::deque<std::unique_ptr<CaptureJob>> taken;
        taken.swap(done);
        return taken;
    }
};

namespace {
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

void CaptureWriter::submit(Capture::Request request, Image pixels, PixelOrder order, RowOrder rows) {
    auto job = std::make_unique<CaptureJob>();
    job->request = std::move(request);
    job->pixels = std::move(pixels);
    job->order = order;
    job->rows = rows;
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

void CaptureWriter::run(CaptureJob& job, const WriteFile& write) {
    if (job.draw) {
        const bool drawn = job.draw(job.pixels);
        job.draw = nullptr; // what it holds (the scene's pictures) goes now
        if (!drawn) {
            job.ok = false;
            job.detail = "cannot draw the picture";
            return;
        }
    }
    Image& image = job.pixels;
    std::uint8_t* p = image.rgba.data();
    const std::size_t size = image.rgba.size() / 4 * 4;
    if (job.rows == RowOrder::BottomUp && image.width > 0 &&
        image.rgba.size() >= static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        const std::size_t row = static_cast<std::size_t>(image.width) * 4;
        for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(p + static_cast<std::size_t>(top) * row, p + static_cast<std::size_t>(top + 1) * row,
                             p + static_cast<std::size_t>(bottom) * row);
    }
    job.rows = RowOrder::TopDown;
    // The screen has no transparency: a picture of it is opaque whatever the frame's alpha was.
    if (job.order == PixelOrder::Bgra) {
        for (std::size_t i = 0; i < size; i += 4) {
            std::swap(p[i], p[i + 2]);
            p[i + 3] = 255;
        }
    } else {
        for (std::size_t i = 3; i < size; i += 4) p[i] = 255;
    }
    job.order = PixelOrder::Rgba;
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
