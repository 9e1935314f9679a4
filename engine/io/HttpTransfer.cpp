// The transfer worker: one thread, one curl multi handle, every job of its owner at once.
#include "engine/io/HttpTransfer.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <vector>

#include <curl/curl.h>

#include "engine/base/AppIdentity.h"

namespace engine {
namespace {
// curl's global set-up is not thread-safe: it runs once, before the first worker starts.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        // The cast keeps bytes above 127 from reaching tolower as negative values, which is
        // undefined behaviour.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

std::string sizeText(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }
} // namespace

bool isHttpAddress(const std::string& url) {
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

// One running transfer. Curl holds raw pointers to this object and to its errorText, so it must
// stay at one address until its easy handle is cleaned up.
struct HttpWorker::Active {
    CURL* easy = nullptr;
    Job job;
    char errorText[CURL_ERROR_SIZE] = {};
    // Kept for the transfer's life: curl reads the header text from this string.
    std::string userAgent = appIdentity().userAgent;
    std::uint64_t bytes = 0;
    bool statusChecked = false;
    std::string abortReason; // set when our own callbacks stop the transfer

    // Curl calls this on the worker thread for each piece of body. Returning a number other than
    // the size offered makes curl fail the transfer with a write error; abortReason then carries
    // the real cause to run.
    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Active*>(user);
        const std::size_t total = size * count;
        if (!self->statusChecked) {
            // A body that is not the answer asked for is not worth receiving.
            long status = 0;
            // The status is known by now because the headers come before the body. One check is
            // enough, as curl does not pass on the body of a redirect it follows.
            curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &status);
            if (status != 200) {
                self->abortReason = "HTTP status " + std::to_string(status);
                return 0;
            }
            self->statusChecked = true;
        }
        // Checked before the sink sees the piece, so the sink is not given more than the cap in
        // total. With 262144 allowed and 262000 received, a piece of 144 bytes fits and one of 145
        // ends the transfer.
        if (self->bytes + total > self->job.limits.maxBodyBytes) {
            self->abortReason = "body larger than " + sizeText(self->job.limits.maxBodyBytes);
            return 0;
        }
        if (self->job.sink && !self->job.sink(data, total, self->abortReason)) {
            // A sink may refuse without giving a reason, but run recognises a stop of our own by a
            // non-empty abortReason.
            if (self->abortReason.empty()) self->abortReason = "the body could not be kept";
            return 0;
        }
        self->bytes += total;
        return total;
    }
};

HttpWorker::HttpWorker() {
    initCurlOnce();
    m_multi = curl_multi_init();
}

HttpWorker::~HttpWorker() {
    shutdown();
    if (m_multi) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

// curl_multi_wakeup may be called from any thread. A wake-up sent while the worker is not polling
// makes its next poll return at once, so it is not lost.
void HttpWorker::wake() {
    if (m_multi) curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

void HttpWorker::submit(Job job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(job));
        // The thread is started under the lock, so two first submits cannot both start one.
        if (!m_thread.joinable() && m_multi) m_thread = std::thread(&HttpWorker::run, this);
    }
    wake();
    if (!m_multi) {
        // No curl at all: every job fails at once, on this thread.
        std::deque<Job> failed;
        {
            // The jobs are taken out under the lock and finished without it, so a finish that
            // submits again does not deadlock.
            std::lock_guard<std::mutex> lock(m_mutex);
            failed.swap(m_queue);
        }
        for (auto& j : failed) {
            HttpOutcome outcome;
            outcome.reason = "the HTTP library could not start";
            if (j.finish) j.finish(outcome);
        }
    }
}

void HttpWorker::shutdown() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Without a thread there is nothing to join; this also covers a failed curl start, where
        // submit has already finished the jobs itself.
        if (!m_thread.joinable()) return;
        m_stopping = true;
    }
    wake();
    // The lock is released before joining, because run needs it to see m_stopping.
    m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_thread = std::thread();
    // Cleared so that the thread started by a later submit does not stop at once.
    m_stopping = false;
}

// The worker's loop: take new jobs, start them, let curl move data, finish what is done, then
// sleep until there is more. Easy handles are created, driven and cleaned up only here, and finish
// calls run without the queue lock.
void HttpWorker::run() {
    auto* multi = static_cast<CURLM*>(m_multi);
    // Held by pointer so that growing or erasing the vector does not move the objects curl points
    // to.
    std::vector<std::unique_ptr<Active>> active;

    auto finish = [](Active& a, const HttpOutcome& outcome) {
        if (a.job.finish) a.job.finish(outcome);
    };
    // The handle leaves the multi handle before it is cleaned up, the order curl requires. The
    // Active itself survives, so its job and byte count can still be read.
    auto release = [&](Active* a) {
        curl_multi_remove_handle(multi, a->easy);
        curl_easy_cleanup(a->easy);
        a->easy = nullptr;
    };

    for (;;) {
        std::deque<Job> fresh;
        bool stopping = false;
        {
            // The queue and the stop flag are read in one step, so jobs queued before the stop was
            // seen are cancelled with the running ones.
            std::lock_guard<std::mutex> lock(m_mutex);
            fresh.swap(m_queue);
            stopping = m_stopping;
        }
        if (stopping) {
            HttpOutcome cancelled;
            cancelled.cancelled = true;
            cancelled.reason = "cancelled";
            for (auto& a : active) {
                release(a.get());
                cancelled.bytes = a->bytes;
                finish(*a, cancelled);
            }
            // Jobs still in the queue received nothing, so the count left from the last running
            // transfer must not carry over.
            cancelled.bytes = 0;
            for (auto& j : fresh)
                if (j.finish) j.finish(cancelled);
            return;
        }

        for (auto& job : fresh) {
            auto a = std::make_unique<Active>();
            a->job = std::move(job);
            a->easy = curl_easy_init();
            if (!a->easy) {
                HttpOutcome outcome;
                outcome.reason = "no transfer handle";
                finish(*a, outcome);
                continue;
            }
            const HttpLimits& limits = a->job.limits;
            CURL* h = a->easy;
            curl_easy_setopt(h, CURLOPT_URL, a->job.url.c_str());
            curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            // Zero or a negative maximum turns redirects off. The switch matters for negative
            // values, since curl reads a maximum of -1 as unlimited.
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, limits.maxRedirects > 0 ? 1L : 0L);
            curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.maxRedirects);
            curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
            curl_easy_setopt(h, CURLOPT_TIMEOUT, limits.totalTimeoutSeconds);
            if (limits.lowSpeedBytesPerSecond > 0 && limits.lowSpeedSeconds > 0) {
                curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
                curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
            }
            // Lets curl refuse a body whose announced length is already too large. A body without
            // an announced length is held to the cap by onWrite.
            curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
            // Keeps curl from using signals for time-outs, which is not safe in a program with
            // several threads.
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(h, CURLOPT_USERAGENT, a->userAgent.c_str());
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Active::onWrite);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, a.get());
            curl_easy_setopt(h, CURLOPT_ERRORBUFFER, a->errorText);
            // Lets the completion loop find the Active from the easy handle alone.
            curl_easy_setopt(h, CURLOPT_PRIVATE, a.get());
            if (curl_multi_add_handle(multi, h) != CURLM_OK) {
                curl_easy_cleanup(h);
                a->easy = nullptr;
                HttpOutcome outcome;
                outcome.reason = "the transfer could not start";
                finish(*a, outcome);
                continue;
            }
            active.push_back(std::move(a));
        }

        int running = 0;
        // Does not block; it moves whatever is ready and runs onWrite from inside this call.
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Active* a = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&a));
            if (!a) continue;
            // Copied out because the message is no longer valid once release has removed the
            // handle.
            const CURLcode result = msg->data.result;
            HttpOutcome outcome;
            curl_easy_getinfo(a->easy, CURLINFO_RESPONSE_CODE, &outcome.status);
            outcome.bytes = a->bytes;
            if (result == CURLE_OK) {
                // Success needs status 200 here as well: an answer without a body, such as a 204,
                // does not reach the check in onWrite.
                if (outcome.status == 200) outcome.ok = true;
                else outcome.reason = "HTTP status " + std::to_string(outcome.status);
            } else if (!a->abortReason.empty()) {
                // Tested before curl's own texts, which would only report a failed write.
                outcome.reason = a->abortReason;
            } else if (result == CURLE_FILESIZE_EXCEEDED) {
                outcome.reason = "body larger than " + sizeText(a->job.limits.maxBodyBytes);
            } else {
                // The error buffer can be empty, and then the general text for the code is used.
                outcome.reason = a->errorText[0] ? a->errorText : curl_easy_strerror(result);
            }
            release(a);
            finish(*a, outcome);
            // Erased last, since finish still uses the job inside; the pointer is dead after this.
            active.erase(std::remove_if(active.begin(), active.end(), [a](const auto& p) { return p.get() == a; }),
                         active.end());
        }
        // Sleeps until a socket is ready, a curl timer is due or wake is called, and for at most
        // 500 ms.
        curl_multi_poll(multi, nullptr, 0, 500, nullptr);
    }
}

} // namespace engine
