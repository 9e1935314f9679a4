// A text output of a desktop run (the trace, the frame times) whose every write is checked: the
// first failure (a full disk, /dev/full, a pipe whose reader left) is said once on standard error
// and remembered, so the run can end with a failing exit code instead of losing lines in silence.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace engine::automation {

class LineOutput {
public:
    LineOutput() = default;
    ~LineOutput();
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    // "-" is standard output. `what` names the output in the message ("the trace file"). False
    // and the reason when the file cannot be made.
    bool open(const std::string& target, const char* what, std::string& reason);
    bool isOpen() const { return m_file != nullptr; }
    // One line (a newline is added), flushed at once.
    void writeLine(std::string_view text);
    // Flushes and closes (standard output is only flushed); false when any write failed.
    bool close();
    bool failed() const { return m_failed; }

private:
    void fail();

    std::FILE* m_file = nullptr;
    bool m_owned = false;
    bool m_failed = false;
    std::string m_name;
    const char* m_what = "";
};

} // namespace engine::automation
