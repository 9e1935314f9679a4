// File downloads through a temporary file that is renamed onto the target when complete.
#include "engine/io/Downloader.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "engine/base/Trace.h"
#include "engine/platform/Director.h"

namespace engine {
namespace fs = std::filesystem;
namespace {
std::atomic<std::uint64_t> g_nextTaskId{1};

// The file being written for one task; touched only by the worker thread.
struct PartFile {
    fs::path target;
    fs::path temp;
    std::FILE* file = nullptr;

    bool open(std::string& reason) {
        std::error_code ec;
        if (!target.parent_path().empty()) fs::create_directories(target.parent_path(), ec);
        file = std::fopen(temp.c_str(), "wbx");
        if (!file) {
            reason = "cannot create " + temp.string() + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    bool write(const char* data, std::size_t size, std::string& reason) {
        if (!file && !open(reason)) return false;
        if (std::fwrite(data, 1, size, file) != size) {
            reason = "cannot write " + temp.string() + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    // Flushes, closes and renames onto the target; false (with the reason) leaves no file.
    bool commit(std::string& reason) {
        if (!file) {
            reason = "empty body";
            return false;
        }
        bool ok = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
        ok = (std::fclose(file) == 0) && ok;
        file = nullptr;
        if (!ok) {
            reason = "cannot finish " + temp.string() + ": " + std::strerror(errno);
            discard();
            return false;
        }
        std::error_code ec;
        fs::rename(temp, target, ec);
        if (ec) {
            reason = "cannot rename onto " + target.string() + ": " + ec.message();
            discard();
            return false;
        }
        return true;
    }
    void discard() {
        if (file) std::fclose(file);
        file = nullptr;
        std::error_code ec;
        fs::remove(temp, ec);
    }
};
} // namespace

HttpLimits Downloader::defaultLimits() {
    HttpLimits limits;
    limits.maxBodyBytes = 4 * 1024 * 1024;
    return limits;
}

std::shared_ptr<Downloader> Downloader::create(HttpLimits limits) {
    // The director must outlive any downloader, whose worker posts to it until it is joined.
    Director::instance();
    return std::shared_ptr<Downloader>(new Downloader(limits));
}

Downloader::Downloader(HttpLimits limits) : m_limits(limits) {}

Downloader::~Downloader() { m_worker.shutdown(); }

void Downloader::cancelAll() {
    m_worker.shutdown();
    m_pending.clear();
}

DownloadTask Downloader::createDownloadFileTask(const std::string& url, const std::string& storagePath,
                                                const std::string& identifier) {
    DownloadTask task;
    task.id = g_nextTaskId++;
    task.identifier = identifier;
    task.requestURL = url;
    task.storagePath = storagePath;
    m_pending.insert(task.id);

    std::weak_ptr<Downloader> weak = weak_from_this();
    auto post = [weak, task](HttpOutcome outcome) {
        Director::instance().postToMainThread([weak, task, outcome] {
            if (auto self = weak.lock()) self->deliver(task, outcome);
        });
    };

    if (!isHttpAddress(url)) {
        HttpOutcome outcome;
        outcome.reason = "only http and https addresses are fetched";
        post(outcome);
        return task;
    }
    if (storagePath.empty() || fs::path(storagePath).filename().empty()) {
        HttpOutcome outcome;
        outcome.reason = "no file name to store into";
        post(outcome);
        return task;
    }

    auto part = std::make_shared<PartFile>();
    part->target = storagePath;
    part->temp = part->target;
    part->temp += ".part" + std::to_string(::getpid()) + "-" + std::to_string(task.id);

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
            if (!part->commit(reason)) {
                outcome.ok = false;
                outcome.reason = reason;
            }
        } else {
            part->discard();
        }
        if (!outcome.cancelled) post(outcome);
    };
    m_worker.submit(std::move(job));
    return task;
}

void Downloader::deliver(const DownloadTask& task, const HttpOutcome& outcome) {
    if (m_pending.erase(task.id) == 0) return; // cancelled before its result arrived
    Trace::emit("http", {{"url", task.requestURL}, {"status", outcome.status}, {"bytes", outcome.bytes}});
    if (outcome.ok) {
        if (m_onSuccess) m_onSuccess(task);
    } else {
        if (m_onError) m_onError(task, outcome.reason);
    }
}

} // namespace engine
