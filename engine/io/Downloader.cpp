// File downloads through a temporary file that is renamed onto the target when complete.
#include "engine/io/Downloader.h"

#include <atomic>
#include <filesystem>

#include "engine/base/MainThreadQueue.h"
#include "engine/base/Trace.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/HttpTransfer.h"

namespace engine {
namespace fs = std::filesystem;
namespace {
// Shared by all downloaders, which makes a task's id unique in the process and not just within one
// object.
std::atomic<std::uint64_t> g_nextTaskId{1};

// The file being written for one task, through the durable file writer; touched only by the
// worker thread.
struct PartFile {
    explicit PartFile(const std::string& target) : file(target) {}
    AtomicFile file;
    bool wrote = false;

    bool write(const char* data, std::size_t size, std::string& reason) {
        wrote = true;
        return file.write(data, size, reason);
    }
    // False (with the reason) leaves no file and the target as it was.
    bool commit(std::string& reason) {
        // AtomicFile::commit() would put an empty file onto the target if nothing had been
        // written, so a transfer that never called write() is turned into an error here.
        if (!wrote) {
            reason = "empty body";
            file.discard();
            return false;
        }
        return file.commit(reason);
    }
    void discard() { file.discard(); }
};
} // namespace

HttpLimits Downloader::defaultLimits() {
    HttpLimits limits;
    // 4,194,304 bytes; the other limits keep the defaults of HttpLimits.
    limits.maxBodyBytes = 4 * 1024 * 1024;
    return limits;
}

std::shared_ptr<Downloader> Downloader::create(HttpLimits limits) {
    // The main-thread queue must outlive any downloader, whose worker posts to it until it is joined.
    MainThreadQueue::instance();
    // The constructor is private, so make_shared cannot reach it. A shared_ptr must own the object
    // for weak_from_this() to work below.
    return std::shared_ptr<Downloader>(new Downloader(limits));
}

Downloader::Downloader(HttpLimits limits) : m_limits(limits), m_worker(std::make_unique<HttpWorker>()) {}

Downloader::~Downloader() { m_worker->shutdown(); }

void Downloader::cancelAll() {
    m_worker->shutdown();
    // Results already waiting in the main-thread queue find their id missing in deliver() and are
    // dropped.
    m_pending.clear();
}

DownloadTask Downloader::createDownloadFileTask(const std::string& url, const std::string& storagePath,
                                                const std::string& identifier) {
    DownloadTask task;
    task.id = g_nextTaskId++;
    task.identifier = identifier;
    task.requestURL = url;
    task.storagePath = storagePath;
    // Registered before anything can be posted, because deliver() ignores ids it does not find
    // here. Refused addresses pass through the same set.
    m_pending.insert(task.id);

    // A queued result must not keep the downloader alive; if it is gone when the result's turn
    // comes, nothing is called.
    std::weak_ptr<Downloader> weak = weak_from_this();
    auto post = [weak, task](HttpOutcome outcome) {
        MainThreadQueue::instance().post([weak, task, outcome] {
            if (auto self = weak.lock()) self->deliver(task, outcome);
        });
    };

    if (!isHttpAddress(url)) {
        HttpOutcome outcome;
        outcome.reason = "only http and https addresses are fetched";
        // Even an immediate refusal goes through the queue, so errors take the same path to
        // deliver() as finished transfers.
        post(outcome);
        return task;
    }
    if (storagePath.empty() || fs::path(storagePath).filename().empty()) {
        HttpOutcome outcome;
        outcome.reason = "no file name to store into";
        post(outcome);
        return task;
    }

    // Both call-backs below share this one file, and std::function needs copyable captures, which
    // PartFile itself is not. Nothing is created on disk until the first write.
    auto part = std::make_shared<PartFile>(storagePath);

    HttpWorker::Job job;
    job.url = url;
    job.limits = m_limits;
    job.sink = [part](const char* data, std::size_t size, std::string& reason) {
        return part->write(data, size, reason);
    };
    job.finish = [part, post](const HttpOutcome& result) {
        HttpOutcome outcome = result;
        if (outcome.ok) {
            std::string reason;
            // A complete transfer still fails if its file cannot be committed; the outcome then
            // carries the file's reason to the error call-back.
            if (!part->commit(reason)) {
                outcome.ok = false;
                outcome.reason = reason;
            }
        } else {
            part->discard();
        }
        // A cancelled task ends silently, its temporary file already discarded above.
        if (!outcome.cancelled) post(outcome);
    };
    m_worker->submit(std::move(job));
    return task;
}

void Downloader::deliver(const DownloadTask& task, const HttpOutcome& outcome) {
    // The id leaves the set before the call-back runs, so pendingCount() read inside it no longer
    // counts this task.
    if (m_pending.erase(task.id) == 0) return; // cancelled before its result arrived
    Trace::emit("http", {{"url", task.requestURL}, {"status", outcome.status}, {"bytes", outcome.bytes}});
    if (outcome.ok) {
        if (m_onSuccess) m_onSuccess(task);
    } else {
        if (m_onError) m_onError(task, outcome.reason);
    }
}

} // namespace engine
