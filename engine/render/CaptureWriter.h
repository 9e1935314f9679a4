// The camera's slow half, kept off the frame: the backend takes the picture's pixels in the frame
// that shows it and hands them here; converting, encoding and writing the picture and its small
// copy (each made durable, which waits for the disk) is one job, run by a runner: a worker thread
// where the platform has threads, or the main thread itself, one job a frame, where it has none.
// Finished jobs are handed back on the main thread (poll), where the capture's outcome is
// recorded and the caller's call-back posted, only once the picture is on the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/render/Capture.h"
#include "engine/render/Renderer.h"

namespace engine {

// The byte order of the pixels taken: RGBA, or BGRA (32-bit ARGB words in a little-endian
// machine's memory, what most backends read back without converting).
enum class PixelOrder { Rgba, Bgra };

// The order of the rows taken: top row first, or bottom row first (a GL frame read back as GL
// holds it); the job turns them the right way up.
enum class RowOrder { TopDown, BottomUp };

// Pixels the job reads where they lie (a GL driver's mapped buffer) instead of a copy of its own:
// `release` lets them go, on the main thread, once the job has read them.
struct BorrowedPixels {
    const std::uint8_t* data = nullptr;
    int width = 0, height = 0;
    std::function<void()> release;
};

struct CaptureJob {
    Capture::Request request;
    Image pixels; // in `order`; made opaque RGBA by the job
    // Set: the job's pixels are read from here (in `order` and `rows`) into `pixels` first.
    BorrowedPixels borrowed;
    // Set: the job first draws the pixels itself (in `order`, top-down); false when it cannot.
    std::function<bool(Image&)> draw;
    PixelOrder order = PixelOrder::Rgba;
    RowOrder rows = RowOrder::TopDown;
    // The outcome, set by the job: ok and the picture's full path, or why not.
    bool ok = false;
    std::string detail;
    std::string warning; // logged when the job is handed back (a small copy not written)
};

class CaptureWriter {
public:
    // Writes the picture durably as a PNG file; false and the reason when it cannot.
    using WriteFile = std::function<bool(const Image& image, const std::filesystem::path& path, std::string& reason)>;
    enum class Runner {
        Worker, // one worker thread, started with the first job
        Inline, // the main thread, one job each poll
    };
    // Inline where the platform has no threads, a worker elsewhere.
    static Runner platformRunner();

    // `threadEnd` runs on the worker just before it ends (a library's per-thread clean-up).
    explicit CaptureWriter(WriteFile write, Runner runner = platformRunner(), std::function<void()> threadEnd = {});
    // Finishes every job still queued or running and hands it back.
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    Runner runner() const;
    // Main thread: queues the job for the runner.
    void submit(Capture::Request request, Image pixels, PixelOrder order, RowOrder rows = RowOrder::TopDown);
    // Main thread: queues a job that reads its pixels from where they lie; their release runs on
    // the main thread (in poll, finishAll) as soon as the runner has read them, before the writing.
    void submitBorrowed(Capture::Request request, BorrowedPixels pixels, PixelOrder order, RowOrder rows);
    // Main thread: queues a job that draws its pixels itself (`draw`, run by the runner) first.
    void submitDrawing(Capture::Request request, std::function<bool(Image&)> draw, PixelOrder order);
    // Main thread, once a frame: the inline runner runs the oldest job; borrowed pixels read are
    // released; every finished job is handed back (Capture::finish), oldest first. Never waits
    // for the worker.
    void poll();
    // Main thread: runs or waits for every job submitted, then hands them all back.
    void finishAll();
    // Jobs submitted and not handed back yet.
    std::size_t unfinished() const;

    // The job's work, on any thread: the pixels drawn (when the job draws them) or read from
    // where they were borrowed, made opaque RGBA top-down in one pass over them, the picture
    // written, then its small copy (a small copy that cannot be written leaves a warning and does
    // not fail the job). `read`, when set, is told as soon as borrowed pixels are no longer needed.
    static void run(CaptureJob& job, const WriteFile& write, const std::function<void(CaptureJob&)>& read = {});

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace engine
