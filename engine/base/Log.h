// The engine's log: printf-style lines with a tag, written to standard error and to the trace.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

// The game's diagnostics: tag "game".
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logTagged(LogLevel level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
// An already formatted line.
void logLine(LogLevel level, std::string_view tag, std::string_view text);

// Standard-error output can be silenced (tests, benchmarks); the trace still gets every line.
void setLogToStderr(bool enabled);

// Lines logged on the thread that made it, while it lives, are held instead of written: work done
// on a worker logs there, and the main thread (the only one that writes the trace) writes them
// later, in their order, with writeHeld(). Holds on one thread nest; the innermost holds.
class LogHold {
public:
    struct Line {
        LogLevel level;
        std::string tag;
        std::string text;
    };
    LogHold();
    ~LogHold();
    LogHold(const LogHold&) = delete;
    LogHold& operator=(const LogHold&) = delete;
    // The lines held so far, taken out (oldest first).
    std::vector<Line> take();
    // Writes lines held elsewhere (main thread).
    static void writeHeld(const std::vector<Line>& lines);

private:
    friend void logLine(LogLevel level, std::string_view tag, std::string_view text);
    std::vector<Line> m_lines;
    LogHold* m_outer;
};

std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace engine
