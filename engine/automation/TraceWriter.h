// The trace file of a desktop run: every trace event as one JSON line, in the order they
// happened, flushed line by line so a run that dies still leaves what it did. It also keeps
// the events of the run for the script's "expect trace".
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/TraceJson.h"
#include "engine/automation/LineOutput.h"

namespace engine::automation {

class TraceWriter {
public:
    TraceWriter() = default;
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // "-" is standard output. False and the reason when the file cannot be made.
    bool open(const std::string& target, std::string& reason);
    // Keeps events in memory (for "expect trace") even with no file.
    void setRecording(bool recording) { m_recording = recording; }
    // Keeps only events of these kinds (the ones a script's "expect trace" asks about), so a long
    // run does not hold every event in memory.
    void recordOnlyKinds(std::set<std::string, std::less<>> kinds) {
        m_onlyKinds = std::move(kinds);
        m_kindsRestricted = true;
    }
    // Closes the file; false when a line could not be written (already said on standard error).
    bool close() { return m_out.close(); }
    // Makes this the engine's trace sink (and stops being it on destruction).
    void install();
    void uninstall();

    void write(const TraceJson::Json& event);
    // One JSON text for an event, never throwing (bad UTF-8 is replaced).
    static std::string line(const TraceJson::Json& event);

    // Some event so far of that kind whose line, or one of whose field values, contains text.
    bool contains(std::string_view kind, std::string_view text) const;
    // The recorded events of a kind, as lines (for messages).
    std::vector<std::string> linesOfKind(std::string_view kind) const;

private:
    struct Recorded {
        std::string kind;
        std::string line;
        std::vector<std::string> values;
    };
    LineOutput m_out;
    std::set<std::string, std::less<>> m_onlyKinds;
    bool m_kindsRestricted = false;
    bool m_recording = false;
    bool m_installed = false;
    std::vector<Recorded> m_events;
};

} // namespace engine::automation
