// Inside the engine's io: the worker thread that runs HTTP transfers on libcurl (the limits and
// outcome of a transfer are public, in Http.h).
// The worker drives every transfer it holds at once from a single thread; callers get the
// body piece by piece through a sink and the outcome through a finish call, both on the
// worker thread. Callers that need the main thread post the outcome there themselves.
#pragma once

#include "engine/io/Http.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

class HttpWorker {
public:
    // Receives body bytes; returns false to abandon the transfer (with the reason given).
    using Sink = std::function<bool(const char* data, std::size_t size, std::string& reason)>;
    // Runs once per job, also for a cancelled one.
    using Finish = std::function<void(const HttpOutcome& outcome)>;

    struct Job {
        std::string url;
        HttpLimits limits;
        Sink sink;
        Finish finish;
    };

    HttpWorker();
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    // Queues a job; the thread starts with the first one.
    void submit(Job job);
    // Cancels every queued and running job (their finish runs with `cancelled`) and joins the
    // thread. A later submit starts a new thread.
    void shutdown();

private:
    struct Active;
    void run();
    void wake();

    std::mutex m_mutex;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    void* m_multi = nullptr; // the curl multi handle, used by the worker; woken from anywhere
    std::thread m_thread;
};

} // namespace engine
