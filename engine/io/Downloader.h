// The file downloader: each task fetches one http or https address into a file. The body is
// written through AtomicFile (a temporary file beside the target, renamed onto it) only when the
// transfer is complete, had status 200, stayed under the size cap and reached the disk, so a
// target never holds a partial file. Results reach the success or error call-back on the
// main thread, at the start of a frame. Dropping the downloader cancels its unfinished tasks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/io/Http.h"

namespace engine {

struct DownloadTask {
    std::uint64_t id = 0; // unique within the process
    std::string identifier;
    std::string requestURL;
    std::string storagePath;
};

class HttpWorker;

class Downloader : public std::enable_shared_from_this<Downloader> {
public:
    using SuccessCallback = std::function<void(const DownloadTask& task)>;
    using ErrorCallback = std::function<void(const DownloadTask& task, const std::string& reason)>;

    // Pictures: 10 s to connect, 30 s in all, 4 MB at most.
    static HttpLimits defaultLimits();
    static std::shared_ptr<Downloader> create(HttpLimits limits = defaultLimits());
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Starts a task now. The call-backs in place when its result arrives are the ones called.
    DownloadTask createDownloadFileTask(const std::string& url, const std::string& storagePath,
                                        const std::string& identifier = "");
    void setOnFileTaskSuccess(SuccessCallback callback) { m_onSuccess = std::move(callback); }
    void setOnTaskError(ErrorCallback callback) { m_onError = std::move(callback); }

    // Tasks whose result has not been delivered yet.
    std::size_t pendingCount() const { return m_pending.size(); }
    const HttpLimits& limits() const { return m_limits; }

    // Cancels every unfinished task (no call-back runs for them, their temporary files are
    // removed) and joins the worker.
    void cancelAll();

private:
    explicit Downloader(HttpLimits limits);
    void deliver(const DownloadTask& task, const HttpOutcome& outcome);

    HttpLimits m_limits;
    std::unique_ptr<HttpWorker> m_worker;
    SuccessCallback m_onSuccess;
    ErrorCallback m_onError;
    std::set<std::uint64_t> m_pending;
};

} // namespace engine
