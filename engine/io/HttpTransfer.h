// One HTTP transfer's limits and outcome, and the worker thread that runs transfers on libcurl.
// The worker drives every transfer it holds at once from a single thread; callers get the
// body piece by piece through a sink and the outcome through a finish call, both on the
// worker thread. Callers that need the main thread post the outcome there themselves.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

// Bounds of one transfer. Only http and https are fetched, also after a redirect.
struct HttpLimits {
    long connectTimeoutSeconds = 10;
    long totalTimeoutSeconds = 30;
    // The transfer is abandoned when it moves slower than this many bytes a second...
    long lowSpeedBytesPerSecond = 1;
    // ...for this many seconds in a row.
    long lowSpeedSeconds = 10;
    // A longer body is a failure.
    std::uint64_t maxBodyBytes = 256 * 1024;
    long maxRedirects = 5;
};

struct HttpOutcome {
    bool ok = false;
    bool cancelled = false;  // ended by a shutdown, not by the server
    long status = 0;         // the final HTTP status, 0 when none arrived
    std::uint64_t bytes = 0; // body bytes received
    std::string reason;      // why it failed; empty when ok
};

// True for an address whose scheme is http or https (in any letter case).
bool isHttpAddress(const std::string& url);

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
