// What a caller of the HTTP client or the downloader says and hears about one transfer: its
// limits (time, speed, size, redirects) and its outcome. The worker that runs transfers is an
// inside of the engine (HttpTransfer.h); these types are what the game may see of it.
#pragma once

#include <cstdint>
#include <string>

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

} // namespace engine
