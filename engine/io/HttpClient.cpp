// The shared HTTP client: requests to the transfer worker, responses to the main thread.
#include "engine/io/HttpClient.h"

#include <atomic>

#include "engine/base/MainThreadQueue.h"
#include "engine/base/Trace.h"
#include "engine/io/HttpTransfer.h"

namespace engine {

// What a posted response needs from the client. Outlives a shutdown, so a response that was
// posted before it can see that it belongs to a cancelled round.
struct HttpClient::State {
    // Raised by send and lowered by deliver, which may run on different threads, so it is atomic.
    std::atomic<std::size_t> pending{0};
    std::atomic<bool> cancelled{false};
};

HttpClient& HttpClient::instance() {
    // The main-thread queue must outlive the client, whose worker posts to it until it is joined.
    MainThreadQueue::instance();
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() : m_state(std::make_shared<State>()), m_worker(std::make_unique<HttpWorker>()) {}

HttpClient::~HttpClient() { shutdown(); }

void HttpClient::setTimeoutForConnect(long seconds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limits.connectTimeoutSeconds = seconds;
}
long HttpClient::timeoutForConnect() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_limits.connectTimeoutSeconds;
}
void HttpClient::setTimeoutForRead(long seconds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limits.totalTimeoutSeconds = seconds;
}
long HttpClient::timeoutForRead() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_limits.totalTimeoutSeconds;
}
void HttpClient::setLowSpeedLimit(long bytesPerSecond, long seconds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limits.lowSpeedBytesPerSecond = bytesPerSecond;
    m_limits.lowSpeedSeconds = seconds;
}
void HttpClient::setMaxBodyBytes(std::uint64_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limits.maxBodyBytes = bytes;
}
std::uint64_t HttpClient::maxBodyBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_limits.maxBodyBytes;
}
HttpLimits HttpClient::limits() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_limits;
}
void HttpClient::resetLimits() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limits = HttpLimits{};
}

// The lock guards the m_state pointer, which shutdown swaps for a new one; the count itself is
// atomic.
std::size_t HttpClient::pendingCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state->pending.load();
}

// Runs from the main-thread queue. The count drops before the call-back runs, so a call-back that
// asks pendingCount no longer finds its own request in it, while a request it sends is counted. A
// cancelled round's count is left alone, as shutdown has put a fresh State in its place.
void HttpClient::deliver(const std::shared_ptr<State>& state, HttpRequest& request, HttpResponse& response) {
    if (state->cancelled) return;
    state->pending--;
    Trace::emit("http", {{"url", response.url}, {"status", response.responseCode}, {"bytes", response.body.size()}});
    if (request.responseCallback()) request.responseCallback()(this, response);
}

void HttpClient::send(HttpRequest request) {
    std::shared_ptr<State> state;
    HttpLimits limits;
    {
        // One lock takes the state and the limits together: the request stays tied to this round
        // even if shutdown swaps m_state later, and a setter called afterwards does not reach it.
        std::lock_guard<std::mutex> lock(m_mutex);
        state = m_state;
        limits = m_limits;
    }
    state->pending++;
    auto post = [this, state](std::shared_ptr<HttpRequest> req, std::shared_ptr<HttpResponse> res) {
        MainThreadQueue::instance().post([this, state, req, res] { deliver(state, *req, *res); });
    };

    auto req = std::make_shared<HttpRequest>(std::move(request));
    auto res = std::make_shared<HttpResponse>();
    res->tag = req->tag();
    res->url = req->url();
    // A refused address goes through the same queue as a real answer, so its call-back runs later
    // on the main thread and not inside send; responseCode stays 0.
    if (!isHttpAddress(req->url())) {
        res->errorReason = "only http and https addresses are fetched";
        post(req, res);
        return;
    }

    HttpWorker::Job job;
    job.url = req->url();
    job.limits = limits;
    job.sink = [res](const char* data, std::size_t size, std::string&) {
        res->body.append(data, size);
        return true;
    };
    // Runs on the worker thread. A failed transfer keeps its status but loses what arrived of its
    // body: an outcome with ok false and status 404 becomes responseCode 404 with an empty body.
    job.finish = [post, req, res](const HttpOutcome& outcome) {
        if (outcome.cancelled) return;
        res->responseCode = outcome.status;
        res->succeeded = outcome.ok;
        if (!outcome.ok) {
            res->body.clear();
            res->errorReason = outcome.reason;
        }
        post(req, res);
    };
    m_worker->submit(std::move(job));
}

void HttpClient::shutdown() {
    std::shared_ptr<State> old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = m_state;
        // The flag goes up before the worker is joined, so that deliver drops responses already
        // waiting in the main-thread queue. The new State starts at zero and not cancelled, which
        // lets a later send work.
        old->cancelled = true;
        m_state = std::make_shared<State>();
    }
    m_worker->shutdown();
}

} // namespace engine
