// Log lines go to standard error and, as "log" events, to the trace.
#include "engine/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/base/Trace.h"

namespace engine {
namespace {
// Formats printf-style messages and passes them to logLine(), which decides where they go. While a
// LogHold lives on the calling thread, the line is stored in it; otherwise it goes to standard
// error, if enabled, and to the trace.
bool g_toStderr = true;
thread_local LogHold* t_hold = nullptr;

std::string vformat(const char* format, va_list args) {
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // second pass.
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) return format;
    // The measured length leaves out the closing zero: "abc" gives 3, needs 4 bytes, and 3 are
    // returned.
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<std::size_t>(needed));
}

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return "D";
    case LogLevel::Info: return "I";
    case LogLevel::Warning: return "W";
    case LogLevel::Error: return "E";
    }
    return "?";
}
} // namespace

void setLogToStderr(bool enabled) { g_toStderr = enabled; }

// Remembers the hold it covers so the destructor can restore it; nested holds must therefore end
// in reverse order, on the same thread.
LogHold::LogHold() : m_outer(t_hold) { t_hold = this; }

LogHold::~LogHold() { t_hold = m_outer; }

std::vector<LogHold::Line> LogHold::take() {
    std::vector<Line> taken;
    taken.swap(m_lines);
    return taken;
}

void LogHold::writeHeld(const std::vector<Line>& lines) {
    // Lines go through logLine() again, so a hold alive on this thread would catch them.
    for (const Line& line : lines) logLine(line.level, line.tag, line.text);
}

void logLine(LogLevel level, std::string_view tag, std::string_view text) {
    if (t_hold) {
        t_hold->m_lines.push_back({level, std::string(tag), std::string(text)});
        return;
    }
    if (g_toStderr) {
        // A string_view need not end in a zero, hence the explicit lengths.
        std::fprintf(stderr, "%s/%.*s: %.*s\n", levelName(level), static_cast<int>(tag.size()), tag.data(),
                     static_cast<int>(text.size()), text.data());
    }
    Trace::emit("log", {{"tag", tag}, {"text", text}});
}

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    logLine(LogLevel::Info, "game", text);
}

void logTagged(LogLevel level, const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    logLine(level, tag, text);
}

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return text;
}

} // namespace engine
