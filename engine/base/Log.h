// The engine's log: printf-style lines with a tag, written to standard error and to the trace.
#pragma once

#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

// The game's diagnostics: tag "game".
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logTagged(LogLevel level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
// An already formatted line.
void logLine(LogLevel level, std::string_view tag, std::string_view text);

// Standard-error output can be silenced (tests, benchmarks); the trace still gets every line.
void setLogToStderr(bool enabled);

std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace engine
