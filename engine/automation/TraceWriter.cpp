// Writing and remembering trace events.
#include "engine/automation/TraceWriter.h"

namespace engine::automation {

// Turns each trace event into one line of output and, while recording is on, keeps a copy that
// contains() and linesOfKind() search. Events arrive through the sink that install() sets.
// Destruction takes that sink away, because its lambda holds this object's address.
TraceWriter::~TraceWriter() { uninstall(); }

bool TraceWriter::open(const std::string& target, std::string& reason) {
    return m_out.open(target, "the trace file", reason);
}

void TraceWriter::install() {
    TraceJson::setSink([this](const TraceJson::Json& event) { write(event); });
    m_installed = true;
}

void TraceWriter::uninstall() {
    // A writer that was never installed must leave the sink alone, or its destruction would clear
    // one set by somebody else.
    if (!m_installed) return;
    TraceJson::setSink({});
    m_installed = false;
}

std::string TraceWriter::line(const TraceJson::Json& event) {
    return event.dump(-1, ' ', false, TraceJson::Json::error_handler_t::replace);
}

void TraceWriter::write(const TraceJson::Json& event) {
    std::string text = line(event);
    m_out.writeLine(text);
    if (!m_recording) return;
    Recorded recorded;
    auto kind = event.find("kind");
    if (kind != event.end() && kind->is_string()) recorded.kind = kind->get<std::string>();
    // An event without a string kind has an empty kind here, so a restricted set drops it unless
    // it holds the empty string.
    if (m_kindsRestricted && m_onlyKinds.find(recorded.kind) == m_onlyKinds.end()) return;
    for (auto it = event.begin(); it != event.end(); ++it) {
        if (it.key() == "f" || it.key() == "kind") continue;
        // Strings are kept unescaped: a value a"b is found by that text, although the line holds
        // a\"b.
        recorded.values.push_back(it->is_string() ? it->get<std::string>() : line(*it));
    }
    recorded.line = std::move(text);
    m_events.push_back(std::move(recorded));
}

bool TraceWriter::contains(std::string_view kind, std::string_view text) const {
    for (const Recorded& event : m_events) {
        if (event.kind != kind) continue;
        if (event.line.find(text) != std::string::npos) return true;
        for (const std::string& value : event.values)
            if (value.find(text) != std::string::npos) return true;
    }
    return false;
}

std::vector<std::string> TraceWriter::linesOfKind(std::string_view kind) const {
    std::vector<std::string> lines;
    for (const Recorded& event : m_events)
        if (event.kind == kind) lines.push_back(event.line);
    return lines;
}

} // namespace engine::automation
