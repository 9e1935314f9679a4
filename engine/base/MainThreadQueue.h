// Work handed to the main thread: worker threads (HTTP, downloads, the picture loader's
// capture) post call-backs here, and the runner drains them at the start of every frame, on
// the main thread, in the order they were posted. It lives in base so that the modules that
// post need nothing of the director that drains it.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace engine {

class MainThreadQueue {
public:
    // The one queue of the program. A module whose worker posts calls this once before
    // starting the worker, so that the queue outlives it (statics die in reverse order).
    static MainThreadQueue& instance();

    // Thread-safe: fn runs on the main thread at the next drain.
    void post(std::function<void()> fn);
    // Runs what was posted before this call; what those call-backs post waits for the next.
    void drain();
    // Drops what is waiting (program end, tests).
    void clear();

private:
    MainThreadQueue() = default;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_work;
};

} // namespace engine
