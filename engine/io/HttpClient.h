// The engine's shared HTTP client: GET requests run on a worker thread and their responses
// are handed to the request's call-back on the main thread, at the start of a frame. Each
// request takes the client's time-outs and size cap as they stand when it is sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/io/Http.h"

namespace engine {

class HttpClient;
class HttpWorker;

struct HttpResponse {
    std::string tag;
    std::string url;
    bool succeeded = false;  // a complete body with status 200
    long responseCode = 0;   // 0 when no answer arrived
    std::string body;        // the whole body when succeeded, else empty
    std::string errorReason; // why it failed; empty when succeeded
};

class HttpRequest {
public:
    enum class Type { Get };
    using Callback = std::function<void(HttpClient* client, const HttpResponse& response)>;

    void setRequestType(Type type) { m_type = type; }
    Type requestType() const { return m_type; }
    void setUrl(std::string url) { m_url = std::move(url); }
    const std::string& url() const { return m_url; }
    void setTag(std::string tag) { m_tag = std::move(tag); }
    const std::string& tag() const { return m_tag; }
    void setResponseCallback(Callback callback) { m_callback = std::move(callback); }
    const Callback& responseCallback() const { return m_callback; }

private:
    Type m_type = Type::Get;
    std::string m_url;
    std::string m_tag;
    Callback m_callback;
};

class HttpClient {
public:
    static HttpClient& instance();
    ~HttpClient();

    // Sends the request; its call-back runs on the main thread with the response. An address
    // that is not http or https fails without being sent.
    void send(HttpRequest request);

    void setTimeoutForConnect(long seconds);
    long timeoutForConnect() const;
    // The whole transfer, connection included.
    void setTimeoutForRead(long seconds);
    long timeoutForRead() const;
    void setLowSpeedLimit(long bytesPerSecond, long seconds);
    void setMaxBodyBytes(std::uint64_t bytes);
    std::uint64_t maxBodyBytes() const;
    HttpLimits limits() const;
    // Back to the defaults: 10 s to connect, 30 s in all, 256 KB.
    void resetLimits();

    // Requests whose call-back has not run yet (queued, running or waiting for the main thread).
    std::size_t pendingCount() const;

    // Cancels every request (no call-back runs for them) and joins the worker. A later send
    // starts it again.
    void shutdown();

private:
    HttpClient();
    struct State;
    void deliver(const std::shared_ptr<State>& state, HttpRequest& request, HttpResponse& response);

    mutable std::mutex m_mutex;
    HttpLimits m_limits;
    std::shared_ptr<State> m_state;
    std::unique_ptr<HttpWorker> m_worker;
};

} // namespace engine
