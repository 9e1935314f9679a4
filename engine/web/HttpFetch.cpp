// The HTTP worker in the page: a page opens no socket, so each transfer is the browser's own
// fetch. Its call-backs come on the page's thread, between frames; the sink and the finish call
// run there, and the callers post their results to the main thread as they do on the desktop
// (here that is the same thread, a frame later). The browser follows redirects itself and
// applies its own rules for other sites (a feed on another site must allow this one).
#include <emscripten/fetch.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "engine/io/HttpTransfer.h"

namespace engine {
namespace {

struct FetchTransfer {
    HttpWorker* worker = nullptr;
    HttpWorker::Job job;
    bool finished = false;
};

// The transfers each worker has under way.
std::map<HttpWorker*, std::set<FetchTransfer*>>& activeTransfers() {
    static std::map<HttpWorker*, std::set<FetchTransfer*>> transfers;
    return transfers;
}

void finishOnce(FetchTransfer* active, const HttpOutcome& outcome) {
    if (active->finished) return;
    active->finished = true;
    if (active->job.finish) active->job.finish(outcome);
}

void forget(FetchTransfer* active) {
    auto& all = activeTransfers();
    auto it = all.find(active->worker);
    if (it != all.end()) {
        it->second.erase(active);
        if (it->second.empty()) all.erase(it);
    }
    delete active;
}

void succeeded(emscripten_fetch_t* fetch) {
    auto* active = static_cast<FetchTransfer*>(fetch->userData);
    HttpOutcome outcome;
    outcome.status = fetch->status;
    outcome.bytes = fetch->numBytes;
    if (fetch->numBytes > active->job.limits.maxBodyBytes) {
        outcome.reason = "body larger than " + std::to_string(active->job.limits.maxBodyBytes) + " bytes";
        outcome.bytes = 0;
    } else if (active->job.sink && fetch->numBytes > 0 &&
               !active->job.sink(fetch->data, static_cast<std::size_t>(fetch->numBytes), outcome.reason)) {
        if (outcome.reason.empty()) outcome.reason = "the body could not be kept";
    } else {
        outcome.ok = fetch->status == 200;
        if (!outcome.ok) outcome.reason = "HTTP status " + std::to_string(fetch->status);
    }
    emscripten_fetch_close(fetch);
    finishOnce(active, outcome);
    forget(active);
}

void failed(emscripten_fetch_t* fetch) {
    auto* active = static_cast<FetchTransfer*>(fetch->userData);
    HttpOutcome outcome;
    outcome.status = fetch->status;
    outcome.reason = fetch->status ? "HTTP status " + std::to_string(fetch->status)
                                   : std::string("the page could not fetch it (no network, or the site refused)");
    emscripten_fetch_close(fetch);
    finishOnce(active, outcome);
    forget(active);
}

// A body that grows past the cap is abandoned as it comes.
void progressed(emscripten_fetch_t* fetch) {
    auto* active = static_cast<FetchTransfer*>(fetch->userData);
    if (fetch->totalBytes > active->job.limits.maxBodyBytes || fetch->dataOffset > active->job.limits.maxBodyBytes) {
        HttpOutcome outcome;
        outcome.status = fetch->status;
        outcome.reason = "body larger than " + std::to_string(active->job.limits.maxBodyBytes) + " bytes";
        finishOnce(active, outcome);
        emscripten_fetch_close(fetch); // no further call-back comes for a closed fetch
        forget(active);
    }
}

} // namespace

HttpWorker::HttpWorker() = default;

HttpWorker::~HttpWorker() { shutdown(); }

void HttpWorker::wake() {}
void HttpWorker::run() {}

void HttpWorker::submit(Job job) {
    if (!isHttpAddress(job.url)) {
        HttpOutcome outcome;
        outcome.reason = "only http and https addresses are fetched";
        if (job.finish) job.finish(outcome);
        return;
    }
    auto* active = new FetchTransfer{this, std::move(job)};
    activeTransfers()[this].insert(active);
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(std::max(1L, active->job.limits.totalTimeoutSeconds) * 1000);
    attr.userData = active;
    attr.onsuccess = succeeded;
    attr.onerror = failed;
    attr.onprogress = progressed;
    emscripten_fetch(&attr, active->job.url.c_str());
}

void HttpWorker::shutdown() {
    auto& all = activeTransfers();
    auto it = all.find(this);
    if (it == all.end()) return;
    std::set<FetchTransfer*> transfers = std::move(it->second);
    all.erase(it);
    for (FetchTransfer* active : transfers) {
        HttpOutcome outcome;
        outcome.cancelled = true;
        outcome.reason = "the transfer was cancelled";
        finishOnce(active, outcome);
        // The fetch's own call-backs still come; they find it finished and free nothing twice.
        active->worker = nullptr;
    }
}

} // namespace engine
