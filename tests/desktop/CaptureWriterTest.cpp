// The camera's job off the frame: the pixels taken in the frame become an opaque RGBA picture and
// its small copy on the disk, run by a worker thread or inline on the main thread; the outcome is
// handed back on the main thread in the order the pictures were taken, only once the picture is
// written, and the worker never makes the frame wait.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/automation/TraceWriter.h"
#include "engine/base/Log.h"
#include "engine/render/CaptureWriter.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"

namespace {
using namespace engine;
namespace fs = std::filesystem;

Capture::Request requestFor(const std::string& name, std::vector<std::string>* heard = nullptr) {
    Capture::Request request;
    request.fileName = name;
    request.path = fs::path("/pictures") / name;
    if (heard) request.done = [heard, name](bool ok, const std::string&) { heard->push_back(name + (ok ? "" : "!")); };
    return request;
}

Image pixels(std::vector<std::uint8_t> bytes, int width) {
    Image image;
    image.width = width;
    image.height = 1;
    image.rgba = std::move(bytes);
    return image;
}

// The main thread's next frame, where posted call-backs run.
void nextFrame() {
    Director& director = Director::instance();
    if (!director.runningScene()) director.runWithScene(Scene::create());
    director.tick(1.0f / 30);
}

// The names of the pictures whose outcome the trace holds, in its order.
std::vector<std::string> capturedInTrace(const automation::TraceWriter& trace) {
    std::vector<std::string> names;
    for (const std::string& line : trace.linesOfKind("capture")) {
        const auto start = line.find("\"file\":\"") + 8;
        names.push_back(line.substr(start, line.find('"', start) - start));
    }
    return names;
}

class CaptureWriterTest : public ::testing::TestWithParam<CaptureWriter::Runner> {
protected:
    void SetUp() override {
        m_trace.setRecording(true);
        m_trace.install();
    }
    void TearDown() override {
        Director::instance().reset();
        m_trace.uninstall();
    }
    // A writer that notes what it wrote (and refuses the names in `refused`).
    CaptureWriter::WriteFile recorder() {
        return [this](const Image& image, const fs::path& path, std::string& reason) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_written.push_back(path.filename().string());
            m_images.push_back(image);
            for (const std::string& name : m_refused)
                if (path.filename() == name) {
                    reason = "refused " + name;
                    return false;
                }
            return true;
        };
    }
    // Polls as a frame would until every job is handed back (or a few seconds have passed).
    void pollUntilDone(CaptureWriter& writer) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (writer.unfinished() > 0 && std::chrono::steady_clock::now() < giveUp) {
            writer.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    automation::TraceWriter m_trace;
    std::mutex m_mutex;
    std::vector<std::string> m_written;
    std::vector<Image> m_images;
    std::vector<std::string> m_refused;
};

TEST_P(CaptureWriterTest, handsBackEveryPictureInTheOrderTakenOnceWritten) {
    m_refused = {"b.png"};
    std::vector<std::string> heard;
    {
        CaptureWriter writer(recorder(), GetParam());
        EXPECT_EQ(writer.runner(), GetParam());
        for (const char* name : {"a.png", "b.png", "c.png"})
            writer.submit(requestFor(name, &heard), pixels({1, 2, 3, 4}, 1), PixelOrder::Rgba);
        EXPECT_TRUE(capturedInTrace(m_trace).empty()) << "nothing is reported inside the request";
        pollUntilDone(writer);
        EXPECT_EQ(writer.unfinished(), 0u);
        EXPECT_TRUE(heard.empty()) << "the call-backs wait for the main thread's next frame";
    }
    EXPECT_EQ(m_written, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_EQ(capturedInTrace(m_trace), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_TRUE(m_trace.contains("capture", "\"file\":\"b.png\",\"ok\":false"));
    nextFrame();
    EXPECT_EQ(heard, (std::vector<std::string>{"a.png", "b.png!", "c.png"}));
}

// finishAll (a headless frame) and the end of the writer leave nothing unanswered.
TEST_P(CaptureWriterTest, finishingAllAndEndingAnswerEveryPictureStillQueued) {
    std::vector<std::string> heard;
    {
        CaptureWriter writer(recorder(), GetParam());
        writer.submit(requestFor("first.png", &heard), pixels({0, 0, 0, 0}, 1), PixelOrder::Rgba);
        writer.finishAll();
        EXPECT_EQ(writer.unfinished(), 0u);
        EXPECT_EQ(capturedInTrace(m_trace), std::vector<std::string>{"first.png"});
        writer.submit(requestFor("second.png", &heard), pixels({0, 0, 0, 0}, 1), PixelOrder::Rgba);
    }
    EXPECT_EQ(capturedInTrace(m_trace), (std::vector<std::string>{"first.png", "second.png"}));
    nextFrame();
    EXPECT_EQ(heard, (std::vector<std::string>{"first.png", "second.png"}));
}

// The caller's own file work after the writing (the book keeping the picture): it runs where the
// picture is written, after the picture and its small copy, never when the picture is not
// written; what it logs reaches the trace on the main thread just before the caller hears back.
TEST_P(CaptureWriterTest, theCallersWorkAfterTheWritingRunsThereAndItsLogComesWithTheOutcome) {
    struct Case {
        const char* what;
        bool refused;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"written", false, {"kept.png", "kept.png", "after"}},
        {"not written", true, {"kept.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_written.clear();
        m_refused = c.refused ? std::vector<std::string>{"kept.png"} : std::vector<std::string>{};
        std::thread::id ranOn;
        std::vector<std::string> heard;
        bool loggedBeforeHeard = false;
        const auto held = [this] {
            const auto lines = m_trace.linesOfKind("log");
            return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                return line.find("kept it (held)") != std::string::npos;
            });
        };
        const auto heldBefore = held();
        Capture::Request request = requestFor("kept.png");
        request.thumbnailPath = "/pictures/thumbs/kept.png";
        request.thumbnailWidth = 1;
        request.thumbnailHeight = 1;
        request.afterWrite = [this, &ranOn] {
            ranOn = std::this_thread::get_id();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_written.push_back("after");
            }
            logTagged(LogLevel::Info, "gallery", "kept it (%s)", "held");
        };
        request.done = [&](bool ok, const std::string&) {
            heard.push_back(ok ? "ok" : "failed");
            loggedBeforeHeard = held() > heldBefore;
        };
        {
            CaptureWriter writer(recorder(), GetParam());
            writer.submit(std::move(request), pixels({1, 2, 3, 4}, 1), PixelOrder::Rgba);
            pollUntilDone(writer);
        }
        EXPECT_EQ(held(), heldBefore) << "logged before the main thread's frame";
        nextFrame();
        EXPECT_EQ(m_written, c.order);
        EXPECT_EQ(heard, (std::vector<std::string>{c.refused ? "failed" : "ok"}));
        EXPECT_EQ(loggedBeforeHeard, !c.refused);
        EXPECT_EQ(held(), heldBefore + (c.refused ? 0 : 1));
        if (!c.refused && GetParam() == CaptureWriter::Runner::Worker) {
            EXPECT_NE(ranOn, std::this_thread::get_id());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runners, CaptureWriterTest,
                         ::testing::Values(CaptureWriter::Runner::Worker, CaptureWriter::Runner::Inline),
                         [](const auto& info) {
                             return std::string(info.param == CaptureWriter::Runner::Worker ? "worker" : "inline");
                         });

// A writer held at its start until the test opens it (bounded, so that a runner that does wait
// fails the test instead of hanging it); `writing` says the worker has reached it.
struct HeldWriter {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> writing{false};
    CaptureWriter::WriteFile writer() {
        return [this](const Image&, const fs::path&, std::string&) {
            writing = true;
            std::unique_lock<std::mutex> lock(mutex);
            opened.wait_for(lock, std::chrono::seconds(5), [&] { return open; });
            return true;
        };
    }
    void letGo() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

// The frame goes on while the worker writes: poll returns at once, and the outcome comes at a
// later poll, after the write has ended.
TEST(CaptureWriterWorker, aFrameNeverWaitsForTheWriting) {
    automation::TraceWriter trace;
    trace.setRecording(true);
    trace.install();
    HeldWriter held;
    {
        CaptureWriter writer(held.writer(), CaptureWriter::Runner::Worker);
        writer.submit(requestFor("photo.png"), pixels({9, 9, 9, 9}, 1), PixelOrder::Rgba);
        const auto before = std::chrono::steady_clock::now();
        for (int frame = 0; frame < 3; ++frame) writer.poll();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2)) << "a frame waited";
        EXPECT_EQ(writer.unfinished(), 1u);
        EXPECT_TRUE(trace.linesOfKind("capture").empty()) << "reported before the picture is on the disk";
        held.letGo();
        writer.finishAll();
        EXPECT_TRUE(held.writing);
        EXPECT_TRUE(trace.contains("capture", "\"file\":\"photo.png\",\"ok\":true"));
    }
    Director::instance().reset();
    trace.uninstall();
}

// The writing runs beside the frames at a background priority: on a machine with few cores,
// busy with other programs, the main thread gets its share first.
TEST(CaptureWriterWorker, writesAtABackgroundPriority) {
    const int mainNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    std::atomic<int> writerNice{-100};
    {
        CaptureWriter writer(
            [&](const Image&, const fs::path&, std::string&) {
                writerNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
                return true;
            },
            CaptureWriter::Runner::Worker);
        writer.submit(requestFor("photo.png"), pixels({1, 2, 3, 4}, 1), PixelOrder::Rgba);
        writer.finishAll();
    }
    EXPECT_EQ(writerNice, std::max(mainNice, 10));
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))), mainNice)
        << "the main thread keeps its own";
    Director::instance().reset();
}

// The job itself: whatever the order the pixels were taken in, the picture written is RGBA and
// opaque; the small copy is written after it, and one that cannot be written only warns.
TEST(CaptureJobRun, writesAnOpaqueRgbaPictureAndItsSmallCopy) {
    struct Case {
        const char* what;
        PixelOrder order;
        std::vector<std::uint8_t> taken;
        std::vector<std::uint8_t> written;
    };
    const Case cases[] = {
        {"rgba, half transparent",
         PixelOrder::Rgba,
         {10, 20, 30, 128, 40, 50, 60, 0},
         {10, 20, 30, 255, 40, 50, 60, 255}},
        {"bgra, half transparent",
         PixelOrder::Bgra,
         {30, 20, 10, 128, 60, 50, 40, 0},
         {10, 20, 30, 255, 40, 50, 60, 255}},
        {"bgra, opaque", PixelOrder::Bgra, {1, 2, 3, 255, 4, 5, 6, 255}, {3, 2, 1, 255, 6, 5, 4, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Image> written;
        std::vector<std::string> paths;
        CaptureJob job;
        job.request = requestFor("photo.png");
        job.request.thumbnailPath = "/pictures/thumbs/photo.png";
        job.request.thumbnailWidth = 1;
        job.request.thumbnailHeight = 1;
        job.pixels = pixels(c.taken, 2);
        job.order = c.order;
        CaptureWriter::run(job, [&](const Image& image, const fs::path& path, std::string& reason) {
            written.push_back(image);
            paths.push_back(path.string());
            reason = "no room for the small copy";
            return path.filename() == "photo.png" && path.parent_path().filename() != "thumbs";
        });
        EXPECT_TRUE(job.ok);
        EXPECT_EQ(job.detail, "/pictures/photo.png");
        ASSERT_EQ(paths, (std::vector<std::string>{"/pictures/photo.png", "/pictures/thumbs/photo.png"}));
        EXPECT_EQ(written[0].rgba, c.written);
        EXPECT_EQ(written[1].width, 1);
        EXPECT_EQ(written[1].rgba[3], 255);
        EXPECT_NE(job.warning.find("no room for the small copy"), std::string::npos) << job.warning;
    }
}

// A GL frame read back as GL holds it (bottom row first) is written the right way up, its small
// copy made from the turned picture; pixels taken top-down keep their rows.
TEST(CaptureJobRun, writesRowsTakenBottomUpTheRightWayUp) {
    struct Case {
        const char* what;
        RowOrder rows;
        int width;
        std::vector<std::uint8_t> taken; // BGRA
        std::vector<std::uint8_t> written;
    };
    const Case cases[] = {
        {"one row", RowOrder::BottomUp, 2, {1, 2, 3, 0, 4, 5, 6, 0}, {3, 2, 1, 255, 6, 5, 4, 255}},
        {"two rows", RowOrder::BottomUp, 1, {1, 2, 3, 0, 4, 5, 6, 0}, {6, 5, 4, 255, 3, 2, 1, 255}},
        {"three rows, the middle one stays",
         RowOrder::BottomUp,
         1,
         {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0},
         {9, 8, 7, 255, 6, 5, 4, 255, 3, 2, 1, 255}},
        {"two rows of two",
         RowOrder::BottomUp,
         2,
         {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0},
         {9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255}},
        {"three rows taken top-down",
         RowOrder::TopDown,
         1,
         {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0},
         {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255}},
    };
    // The pixels the job's own, or borrowed where they lie (a driver's mapped buffer): read once,
    // let go before the writing, and never touched after (the release spoils them).
    for (const bool borrowed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (borrowed ? ", borrowed" : ", its own"));
            std::vector<Image> written;
            const int height = static_cast<int>(c.taken.size() / 4) / c.width;
            CaptureJob job;
            job.request = requestFor("photo.png");
            job.request.thumbnailPath = "/pictures/thumbs/photo.png";
            job.request.thumbnailWidth = c.width;
            job.request.thumbnailHeight = height;
            std::vector<std::uint8_t> lent = c.taken;
            int releases = 0;
            std::size_t writtenAtRelease = 99;
            if (borrowed) {
                job.borrowed = {lent.data(), c.width, height, [&] {
                                    ++releases;
                                    writtenAtRelease = written.size();
                                    std::fill(lent.begin(), lent.end(), 0xee);
                                }};
            } else {
                job.pixels = pixels(c.taken, c.width);
                job.pixels.height = height;
            }
            job.order = PixelOrder::Bgra;
            job.rows = c.rows;
            CaptureWriter::run(job, [&](const Image& image, const fs::path&, std::string&) {
                written.push_back(image);
                return true;
            });
            EXPECT_TRUE(job.ok);
            ASSERT_EQ(written.size(), 2u);
            EXPECT_EQ(written[0].width, c.width);
            EXPECT_EQ(written[0].height, height);
            EXPECT_EQ(written[0].rgba, c.written);
            // The small copy, at the picture's own size, has its rows the same way.
            EXPECT_EQ(written[1].rgba, c.written);
            EXPECT_EQ(releases, borrowed ? 1 : 0);
            if (borrowed) {
                EXPECT_EQ(writtenAtRelease, 0u) << "held through the writing";
            }
        }
    }
}

// Pixels borrowed from a GL driver's buffer are let go on the main thread (where the GL context
// is), once, as soon as the runner has read them: the next poll, while the slow writing still
// runs on the worker, not when the picture is on the disk.
TEST(CaptureWriterWorker, borrowedPixelsAreLetGoOnTheMainThreadOnceReadBeforeTheWriting) {
    HeldWriter held;
    std::vector<std::uint8_t> lent{1, 2, 3, 4};
    std::vector<std::thread::id> releasedOn;
    {
        CaptureWriter writer(held.writer(), CaptureWriter::Runner::Worker);
        writer.submitBorrowed(requestFor("photo.png"),
                              {lent.data(), 1, 1, [&] { releasedOn.push_back(std::this_thread::get_id()); }},
                              PixelOrder::Bgra, RowOrder::BottomUp);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!held.writing && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(held.writing);
        EXPECT_TRUE(releasedOn.empty()) << "released off the main thread";
        writer.poll();
        EXPECT_EQ(releasedOn, std::vector<std::thread::id>{std::this_thread::get_id()});
        EXPECT_EQ(writer.unfinished(), 1u) << "the picture is still being written";
        held.letGo();
        writer.finishAll();
    }
    EXPECT_EQ(releasedOn.size(), 1u);
    Director::instance().reset();
}

// A job that draws its pixels itself (pixman on the worker): what it draws is written; a drawing
// that fails fails the job and writes nothing.
TEST(CaptureJobRun, aJobThatDrawsItsPixelsWritesWhatItDrewOrFails) {
    struct Case {
        const char* what;
        bool draws;
        bool ok;
        int writes;
    };
    const Case cases[] = {{"drawn", true, true, 1}, {"cannot draw", false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Image> written;
        CaptureJob job;
        job.request = requestFor("photo.png");
        job.order = PixelOrder::Bgra;
        job.draw = [&c](Image& image) {
            image = pixels({30, 20, 10, 0, 60, 50, 40, 7}, 2);
            return c.draws;
        };
        CaptureWriter::run(job, [&](const Image& image, const fs::path&, std::string&) {
            written.push_back(image);
            return true;
        });
        EXPECT_EQ(job.ok, c.ok);
        EXPECT_FALSE(job.draw); // what the drawing held is let go once it ran
        ASSERT_EQ(static_cast<int>(written.size()), c.writes);
        if (c.ok) {
            EXPECT_EQ(written[0].rgba, (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
        } else {
            EXPECT_EQ(job.detail, "cannot draw the picture");
        }
    }
}

// submitDrawing: the drawing runs on the runner, not in the call, and the outcome comes back.
TEST(CaptureWriterWorker, aDrawingJobIsDrawnOnTheWorker) {
    std::thread::id drewOn;
    std::vector<std::string> heard;
    {
        CaptureWriter writer([](const Image&, const fs::path&, std::string&) { return true; },
                             CaptureWriter::Runner::Worker);
        writer.submitDrawing(
            requestFor("drawn.png", &heard),
            [&drewOn](Image& image) {
                drewOn = std::this_thread::get_id();
                image = pixels({1, 2, 3, 4}, 1);
                return true;
            },
            PixelOrder::Bgra);
        writer.finishAll();
    }
    nextFrame();
    EXPECT_NE(drewOn, std::thread::id());
    EXPECT_NE(drewOn, std::this_thread::get_id());
    EXPECT_EQ(heard, (std::vector<std::string>{"drawn.png"}));
    Director::instance().reset();
}

TEST(CaptureJobRun, aPictureThatCannotBeWrittenFailsWithTheReasonAndMakesNoSmallCopy) {
    int writes = 0;
    CaptureJob job;
    job.request = requestFor("photo.png");
    job.request.thumbnailPath = "/pictures/thumbs/photo.png";
    job.request.thumbnailWidth = 8;
    job.request.thumbnailHeight = 8;
    job.pixels = pixels({0, 0, 0, 0}, 1);
    CaptureWriter::run(job, [&](const Image&, const fs::path&, std::string& reason) {
        ++writes;
        reason = "disk full";
        return false;
    });
    EXPECT_FALSE(job.ok);
    EXPECT_EQ(job.detail, "disk full");
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(job.warning.empty());
}

} // namespace
